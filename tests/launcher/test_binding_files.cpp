// The other profiles' binding files and per-pad profiles, on real files in a
// temporary working directory.
#include <SDL.h>

#include <string>

#include "launcher/bindings/gamepad_profiles.h"
#include "launcher/bindings/ini_lines.h"
#include "launcher/bindings/key_names.h"
#include "launcher/bindings/pad_forwarders.h"
#include "launcher/launcher_gamepads.h"
#include "launcher/launcher_ports.h"
#include "tests/launcher/binds_fixture.h"

namespace {

using BindingFiles = BindsFixture;

TEST_F(BindingFiles, AltKeysConflictsAreClearedForThatPlayerOnly) {
  const char* f = "keybinds.ini";
  altkeys_load(f);
  altkeys_slot_set(f, 1, 8, 0, SDL_SCANCODE_Q);  // l1 primary (its default)
  altkeys_slot_set(f, 1, 4, 1, SDL_SCANCODE_Q);  // triangle alternate
  EXPECT_EQ(altkeys_slot_get(f, 1, 8, 0), 0);    // cleared by the alternate
  altkeys_slot_set(f, 1, 8, 0, SDL_SCANCODE_Q);
  EXPECT_EQ(altkeys_slot_get(f, 1, 4, 1), 0);
  altkeys_slot_set(f, 1, 4, 1, SDL_SCANCODE_Q);
  altkeys_slot_set(f, 1, 8, 1, SDL_SCANCODE_Q);  // l1 alternate: clears l1 primary and triangle alt
  altkeys_slot_set(f, 1, 5, 0, SDL_SCANCODE_Q);  // circle primary takes it from everything
  EXPECT_EQ(altkeys_slot_get(f, 1, 5, 0), SDL_SCANCODE_Q);
  EXPECT_EQ(altkeys_slot_get(f, 1, 8, 0), 0);
  EXPECT_EQ(altkeys_slot_get(f, 1, 8, 1), 0);
  EXPECT_EQ(altkeys_slot_get(f, 1, 4, 1), 0);
  EXPECT_EQ(altkeys_slot_get(f, 0, 8, 0), SDL_SCANCODE_Q);  // player 1 untouched
}

TEST_F(BindingFiles, AltKeysFileReadingAndWriting) {
  const char* f = "keybinds.ini";
  // Only the d-pad, l2, r2, l3, r3, start and select: the outdated layout.
  put(f, "[player1]\nup = W\nl2 = F\nr2 = G\nl3 = H\nr3 = J\nstart = K\nselect = L\n");
  altkeys_load(f);
  EXPECT_EQ(altkeys_slot_get(f, 0, 0, 0), SDL_SCANCODE_UP);
  EXPECT_NE(slurp(f).find("triangle  = A"), std::string::npos);

  altkeys_forget();
  std::string p3 = "[player3]\n";
  for (const char* a : {"up", "down", "left", "right", "triangle", "circle", "cross", "square", "l1", "l2", "r1", "r2",
                        "l3", "r3", "start", "select", "ls_up", "ls_down", "ls_left", "ls_right", "rs_up", "rs_down",
                        "rs_left", "rs_right"})
    p3 += std::string(a) + " = None\n";
  put(f,
      "# c\n[player2]\nup = W, Mouse3\ncircle = mmb\ncross=, lmb\nbogus = Q\n[player9]\nup = Z\n"
      "[player1]\nTRIANGLE = none\n" + p3);
  altkeys_load(f);
  EXPECT_EQ(altkeys_slot_get(f, 1, 0, 0), SDL_SCANCODE_W);
  EXPECT_EQ(altkeys_slot_get(f, 1, 0, 1), 515);
  EXPECT_EQ(altkeys_slot_get(f, 1, 5, 0), 514);
  EXPECT_EQ(altkeys_slot_get(f, 1, 6, 0), 0);
  EXPECT_EQ(altkeys_slot_get(f, 1, 6, 1), 513);
  EXPECT_EQ(altkeys_slot_get(f, 0, 4, 0), 0);
  // Player 3 unbound everything: no primary left, so the default primaries.
  EXPECT_EQ(altkeys_slot_get(f, 2, 4, 0), SDL_SCANCODE_A);
  EXPECT_EQ(altkeys_slot_get(f, 3, 0, 0), SDL_SCANCODE_UP);
  altkeys_flush(f);
  const std::string text = slurp(f);
  EXPECT_NE(text.find("[player2]\nup        = W, Mouse3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("circle    = Mouse2\n"), std::string::npos);
  EXPECT_NE(text.find("cross     = None, Mouse1\n"), std::string::npos);
  EXPECT_NE(text.find("rs_up     = None\n"), std::string::npos);
}

TEST_F(BindingFiles, InputCfgLinesSlotsAndTheUnboundSlot) {
  const char* f = "input.cfg";
  put(f,
      "# header\nkb.Z.1=key:7\nkb.Z.0=key:8\nkb.B.0=key:9\nkb.B.1=key:10\npad.L.0=axis+:4\n"
      "kb.A.2=key:1\nmouse.A.0=key:1\nkb.A.0=bogus:3\nkb.A.0=key:x\nkb.A.0 =key:5\n");
  inputcfg_load(f);
  int32_t kind, code;
  inputcfg_get(f, 0, 2, 1, &kind, &code);
  EXPECT_EQ(kind, 0);  // slot 1 read before slot 0 is lost
  inputcfg_get(f, 0, 1, 1, &kind, &code);
  EXPECT_EQ(code, 10);
  inputcfg_get(f, 0, 0, 0, &kind, &code);
  EXPECT_EQ(code, 5);  // the malformed lines skipped; the slot reads "0 " as 0
  inputcfg_get(f, 1, 8, 0, &kind, &code);
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(code, 4);
  inputcfg_get(f, 2, 0, 0, &kind, &code);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(code, -1);

  // Unbinding a slot whose default is bound survives a reload.
  inputcfg_set(f, 0, 3, 0, 0, -1);
  EXPECT_NE(slurp(f).find("kb.START.0=none\n"), std::string::npos);
  inputcfg_forget();
  inputcfg_load(f);
  inputcfg_get(f, 0, 3, 0, &kind, &code);
  EXPECT_EQ(kind, 0);
  inputcfg_get(f, 0, 3, 1, &kind, &code);
  EXPECT_EQ(code, SDL_SCANCODE_KP_ENTER);  // its slot 1 is kept
  // A slot whose default is unbound writes no line.
  EXPECT_EQ(slurp(f).find("kb.A.1"), std::string::npos);
}

TEST_F(BindingFiles, InputCfgLabels) {
  struct Case {
    int32_t kind, code;
    const char* label;
  };
  const Case cases[] = {{3, 4, "LT"},          {4, 1, "L-Stick Up"}, {2, 14, "D-Pad Right"}, {2, 15, "Button"},
                        {5, 7, "Btn 7"},       {6, 2, "Axis 2+"},    {7, 3, "Axis 3-"},      {1, 4, "A"},
                        {1, 511, "Key 511"},   {3, 9, "Axis+"},      {0, -1, "\xE2\x80\x94"}};
  for (const Case& c : cases) {
    char out[32];
    inputcfg_label(c.kind, c.code, out, sizeof out);
    EXPECT_STREQ(out, c.label) << c.kind << " " << c.code;
  }
}

TEST_F(BindingFiles, CamKeysFileLinesAndLightGunWords) {
  const char* f = "keybinds.ini";
  put(f, "[player1]\na = Q\n[LightGun]\nmouse = Yes\ncrosshair = on\n");
  camkeys_load(f);
  EXPECT_EQ(camkeys_key_get(f, 0, 4), SDL_SCANCODE_Q);
  int mouse = -1, crosshair = -1;
  camkeys_lightgun_get(f, &mouse, &crosshair);
  EXPECT_EQ(mouse, 1);
  EXPECT_EQ(crosshair, 0);
  const std::string text = slurp(f);
  EXPECT_NE(text.find("[camera]\nlook_up = Keypad 8\n"), std::string::npos) << text;
  EXPECT_NE(text.find("toggle = Keypad 0\n"), std::string::npos);
  EXPECT_EQ(camkeys_camera_key_get(f, 11), 98);

  // The defaults share backslash between player 1's select and player 2's start.
  camkeys_forget();
  std::remove(f);
  camkeys_load(f);
  EXPECT_EQ(camkeys_key_get(f, 0, 7), SDL_SCANCODE_BACKSLASH);
  EXPECT_EQ(camkeys_key_get(f, 1, 6), SDL_SCANCODE_BACKSLASH);
  EXPECT_NE(slurp(f).find("[gamepad2]\na = a,b\n"), std::string::npos);
  camkeys_lightgun_set(f, 0, 1);
  EXPECT_NE(slurp(f).find("mouse = false\n"), std::string::npos);
}

TEST_F(BindingFiles, RuntimePrefsKeyboardLines) {
  const char* f = "runtime_prefs.ini";
  put(f, "scale=2\r\n   keyboard.a.0 \t=  key:9\r\nkeyboard.b.0=bogus\n\nother=1\n");
  prefskeys_load(f);
  EXPECT_EQ(prefskeys_key_get(f, 4), 9);
  EXPECT_EQ(prefskeys_key_get(f, 5), SDL_SCANCODE_X);
  prefskeys_key_set(f, 7, 0);
  const std::string text = slurp(f);
  EXPECT_EQ(text.rfind("scale=2\nkeyboard.a.0=key:9\nkeyboard.b.0=key:27\n\nother=1\n", 0), 0u) << text;
  EXPECT_NE(text.find("keyboard.select.0=none\n"), std::string::npos);
  EXPECT_NE(text.find("keyboard.up.0=key:82\n"), std::string::npos);
}

TEST_F(BindingFiles, GenericKeybindsPathAndMask) {
  ::testing::internal::CaptureStdout();
  keybinds_load("noslash.ini");
  EXPECT_STREQ(keybinds_path(), "keybinds.ini");
  EXPECT_TRUE(exists("keybinds.ini"));
  EXPECT_EQ(mkdir("sub", 0700), 0);
  keybinds_load("sub/settings.ini");
  EXPECT_STREQ(keybinds_path(), "sub/keybinds.ini");
  ::testing::internal::GetCapturedStdout();
  uint8_t state[SDL_NUM_SCANCODES] = {};
  state[SDL_SCANCODE_Z] = 1;  // b of both players
  EXPECT_EQ(keybinds_button_mask(state, SDL_NUM_SCANCODES, 0), 2048u);
  state[SDL_SCANCODE_Q] = 1;  // l2 has no bit
  EXPECT_EQ(keybinds_button_mask(state, SDL_NUM_SCANCODES, 1), 2048u);
  EXPECT_STREQ(keybinds_button_name(16), "?");
}

TEST_F(BindingFiles, GamepadMapListsNamesAndProfiles) {
  LauncherModel* m = model("sable");
  ::testing::internal::CaptureStdout();
  binds_load_all(m, nullptr, nullptr);
  ::testing::internal::GetCapturedStdout();
  put("config.ini",
      "[gamepadmap]\nControls = A, B,, X, Y  # note\nControls = Start\n"
      "[Controller.abc]\nDeadzone = 250\nName = Pad One\n[Controller.def]\nDeadzone = -5\n[Controller.ghi]\nName = G\n");
  char list[kGamepadMapPositions][kGamepadMapNameSize];
  gamepadmap_load(0, list);
  EXPECT_STREQ(list[0], "A");
  EXPECT_STREQ(list[2], "");
  EXPECT_STREQ(list[4], "Y");
  EXPECT_STREQ(list[5], "Start");  // a default
  EXPECT_STREQ(list[11], "Rb");
  binds_refresh_labels(m, 1);
  EXPECT_STREQ(m->pad_labels[0][2], "(unbound)");

  struct Bind {
    int kind, index, direction;
    const char* stored;  // at position 6 (action 4); null: unchanged
  };
  const Bind binds[] = {{2, 5, 1, "R2"}, {2, 5, -1, nullptr}, {2, 0, 1, nullptr}, {1, 15, 0, nullptr},
                        {1, 9, 0, "Lb"}, {0, 0, 0, ""}};
  for (const Bind& b : binds) {
    gamepadmap_load(0, list);
    const std::string before = list[6];
    gamepadmap_bind_pad(m, 0, 4, b.kind, b.index, b.direction);
    gamepadmap_load(0, list);
    EXPECT_EQ(std::string(list[6]), b.stored ? b.stored : before) << b.kind << " " << b.index;
  }
  char label[32];
  for (auto [name, want] : {std::pair{"Lb", "L1"}, {"dpadup", "D-Pad Up"}, {"A", "A"}, {"", "(unbound)"}}) {
    gamepadmap_button_label(name, label);
    EXPECT_STREQ(label, want);
  }

  struct Dz {
    const char* guid;
    int deadzone;
  };
  for (const Dz& d : {Dz{"abc", 100}, Dz{"def", 0}, Dz{"ghi", 10}}) {
    launcher_assign_device(m, 0, kLauncherDeviceGamepad, -1, "Gamepad", d.guid);
    m->settings.deadzone[0] = 55;
    gamepadmap_profile_apply(m, 1);
    EXPECT_EQ(m->settings.deadzone[0], d.deadzone) << d.guid;
  }
  EXPECT_STREQ(m->pad_name[0], "G");
  gamepadmap_profile_forget(m, 1);
  EXPECT_NE(slurp("config.ini").find("[Controller.ghi]\nName = \nControls = \nDeadzone = \nNameCustom = 0\n"),
            std::string::npos)
      << slurp("config.ini");
}

TEST_F(BindingFiles, FallbackNamesAliasesAndOrder) {
  char out[kPadNameSize];
  controller_fallback_name("", out);
  EXPECT_STREQ(out, "Controller");
  controller_fallback_name("12345", out);
  EXPECT_STREQ(out, "Controller 12345");
  controller_fallback_name("0300000000000000000000000000abcd", out);
  EXPECT_STREQ(out, "Controller \xE2\x80\xA6" "0000abcd");
  EXPECT_STREQ(pad_button_alias("LB"), "leftshoulder");
  EXPECT_STREQ(pad_button_alias("dpadright"), "dpright");
  EXPECT_EQ(pad_button_alias("paddle1"), nullptr);
  EXPECT_EQ(pad_button_alias(""), nullptr);
  EXPECT_EQ(gamepadmap_action_order(4), 6);
  EXPECT_EQ(gamepadmap_action_order(11), 4);
  EXPECT_EQ(gamepadmap_action_order(12), -1);
}

TEST_F(BindingFiles, TwoPortsOnePadAndForget) {
  GamepadInfo pad{};
  pad.instance_id = 0;
  std::snprintf(pad.name, sizeof pad.name, "Pad");
  std::snprintf(pad.guid, sizeof pad.guid, "0300aaaa");

  // Alternate keys: both gamepad ports end up on the one pad.
  LauncherModel* m = model("orbis_disc");
  binds_load_all(m, nullptr, nullptr);
  m->player_count = 2;
  for (int p = 0; p < 2; ++p) launcher_assign_device(m, p, kLauncherDeviceGamepad, -1, nullptr, nullptr);
  altkeys_sync_pads(m, &pad, 1);
  EXPECT_STREQ(m->settings.pad_guid[0], "0300aaaa");
  EXPECT_STREQ(m->settings.pad_guid[1], "0300aaaa");
  EXPECT_EQ(m->pad_instance[1], 0);
  altkeys_store_pads(m, &pad, 1);
  EXPECT_EQ(altkeys_known_pad_count(), 1);
  altkeys_profile_forget(m, 1);
  EXPECT_EQ(m->settings.device[0], kLauncherDeviceKeyboard);
  EXPECT_EQ(m->settings.device[1], kLauncherDeviceKeyboard);
  EXPECT_EQ(altkeys_known_pad_count(), 0);

  // The gamepad map: the second port stays without a pad.
  forget_all();
  LauncherModel* g = model("sable");
  ::testing::internal::CaptureStdout();
  binds_load_all(g, nullptr, nullptr);
  ::testing::internal::GetCapturedStdout();
  for (int p = 0; p < 2; ++p) launcher_assign_device(g, p, kLauncherDeviceGamepad, -1, nullptr, nullptr);
  gamepadmap_sync_pads(g, &pad, 1);
  EXPECT_STREQ(g->settings.pad_guid[0], "0300aaaa");
  EXPECT_STREQ(g->settings.pad_guid[1], "");

  // This product: every per-pad operation returns at once.
  forget_all();
  LauncherModel* t = model();
  binds_load_all(t, nullptr, desc_.binding_file_path);
  const std::set<std::string> before = files();
  const std::string ini = slurp("input.ini");
  launcher_assign_device(t, 0, kLauncherDeviceGamepad, -1, nullptr, nullptr);
  altkeys_sync_pads(t, &pad, 1);
  gamepadmap_sync_pads(t, &pad, 1);
  altkeys_store_pads(t, &pad, 1);
  EXPECT_STREQ(t->settings.pad_guid[0], "");
  EXPECT_EQ(files(), before);
  EXPECT_EQ(slurp("input.ini"), ini);
}

}  // namespace

namespace {

TEST_F(BindingFiles, LongLinesAreReadWholeAndOversizedFilesLeftAlone) {
  const char* f = "keybinds.ini";
  put(f, "[player1]\ntriangle = " + std::string(300, ' ') + "W\n[player2]\nup = " + std::string(400, 'x') + "\nl1 = E\n");
  altkeys_load(f);
  EXPECT_EQ(altkeys_slot_get(f, 0, 4, 0), SDL_SCANCODE_W);
  EXPECT_EQ(altkeys_slot_get(f, 1, 0, 0), 0);  // an unknown name, not a cut one
  EXPECT_EQ(altkeys_slot_get(f, 1, 8, 0), SDL_SCANCODE_E);

  // Beyond the size cap a file is neither read nor replaced, by any writer.
  const std::string big = "[player1]\nup = W\n" + std::string(kIniMaxFileBytes, '#') + "\n";
  for (const char* name : {"keybinds.ini", "input.cfg", "runtime_prefs.ini", "config.ini"}) put(name, big);
  altkeys_forget();
  altkeys_load(f);
  EXPECT_EQ(altkeys_slot_get(f, 0, 0, 0), SDL_SCANCODE_UP);
  altkeys_slot_set(f, 0, 0, 0, SDL_SCANCODE_Q);
  inputcfg_load("input.cfg");
  inputcfg_set("input.cfg", 0, 0, 0, 1, SDL_SCANCODE_Q);
  prefskeys_load("runtime_prefs.ini");
  prefskeys_key_set("runtime_prefs.ini", 0, SDL_SCANCODE_Q);
  EXPECT_EQ(ini_set_value("config.ini", "KeyMap", "Reset", "F1"), 0);
  for (const char* name : {"keybinds.ini", "input.cfg", "runtime_prefs.ini", "config.ini"})
    EXPECT_EQ(slurp(name).size(), big.size()) << name;
}

}  // namespace
