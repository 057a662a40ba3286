// The host callbacks of the in-game frontend and the software menu: the
// settings-by-key table, the menu's entries and actions, the frontend record
// and the fixed-width FNV helpers.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chips/audio_init.h"
#include "chips/audio_out.h"
#include "chips/audio_queue.h"
#include "common/hash.h"
#include "core/game_spec.h"
#include "core/glue.h"
#include "core/glue_sched.h"
#include "core/machine.h"
#include "core/view_mod.h"
#include "host/frontend_host.h"
#include "host/host_settings.h"
#include "host/host_settings_paths.h"
#include "host/host_tick.h"
#include "host/host_video.h"
#include "host/input_pads.h"
#include "host/save_files.h"
#include "host_test_util.h"
#include "platform/dirs.h"
#include "tests/support/machine_fixture.h"

namespace {

// A view mod that remembers what it was told.
struct FakeMod {
  std::string last_mode;
  // Counts calls as well as keeping the name, so a test can tell "not called at all" from "called
  // again with the same name".
  int set_calls = 0;
  int enabled = 0;
  int height = 0;  // what the height operation answers while enabled
} g_mod;

// A null name is stored as an empty string, because building a std::string from null is undefined.
// Every name but "off" enables the fake, the empty one included. The answer is a constant 1, so
// the tests here do not cover a mod that refuses a mode.
int fake_set_mode(const char* name) {
  ++g_mod.set_calls;
  g_mod.last_mode = name ? name : "";
  g_mod.enabled = g_mod.last_mode != "off";
  return 1;
}
int fake_enabled() { return g_mod.enabled; }
// Answers the height whether or not the fake is enabled; asking only while it is enabled is left
// to the caller.
int fake_height(int, int) { return g_mod.height; }

// The initialisers are positional, so a change to the field order of ViewModOps must be repeated
// here. With the height operation null, the host has to cope with a mod that has none.
const ViewModOps kOpsNoHeight = {fake_set_mode, fake_enabled, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const ViewModOps kOpsWithHeight = {fake_set_mode, fake_enabled, nullptr, nullptr,
                                   nullptr,       fake_height,  nullptr, nullptr};

// The arrays have four places but the count is 3, so the valid aspect values are 0 to 2 and the
// last place stays null.
const HostViewModOptions kThreeAspects = {"Whole maze",
                                          "Shows the whole maze at once.",
                                          "Layout",
                                          "How the maze fits.",
                                          3,
                                          {"fit", "stage", "tall", nullptr},
                                          {"Fit", "Stage", "Tall", nullptr}};

// A text means that saving is refused now; null, as in the function below, means that it is
// allowed.
const char* refuse_now() { return "not here"; }
const char* refuse_never() { return nullptr; }

class FrontendHostTest : public testing::Test {
 protected:
  // The settings, the video state, the registered mod and g_mod are shared by the whole process,
  // so each test puts them back to a known start before it runs.
  void SetUp() override {
    g_mod = FakeMod{};
    spec_ = GameSpec{};
    spec_.title = "Bridge";
    spec_.game_id = "BRDG";
    spec_.save_hint = "Wait for the maze";
    profile_ = GameProfile{};
    profile_.stack_top = 0x1000000;
    game_spec_install(&spec_, &profile_);
    host_settings_defaults();
    host_video_reset();
    host_frontend_reset();
    view_mod_register(nullptr);
    // Saves go to the test's own folder, which lets a test take the existence of settings.ini as
    // proof that a save happened.
    host_frontend_set_settings_path(dir_.file("settings.ini").c_str());
  }
  void TearDown() override {
    // The installed pointers refer to members of this fixture, so they are withdrawn here, before
    // those members are destroyed.
    game_spec_install(nullptr, nullptr);
    view_mod_register(nullptr);
    host_video_reset();
    host_frontend_reset();
    host_settings_defaults();
  }
  // Changing spec_ is not enough: the tests install it again after each change, so they hold
  // whether the host keeps the pointer or works from what it read at install time.
  void use_view_mod(const ViewModOps* ops) {
    spec_.view_mod = ops;
    game_spec_install(&spec_, &profile_);
  }

  host_test::TempDir dir_;
  GameSpec spec_;
  GameProfile profile_;
  // Starts with a null window, so outside the window tests the settings are applied with no window
  // to resize.
  HostContext ctx_{};
};

// The value set and the value read back are separate because an out-of-range value can be accepted
// and adjusted: a volume of 150 is taken and reads back as 100.
struct RoundTrip {
  const char* key;
  int32_t set;
  int32_t got;  // what get answers afterwards
};

TEST_F(FrontendHostTest, EveryKeyRoundTripsWithItsRangeApplied) {
  // The mods.widescreen keys refuse sets when no view mod is present, so the table needs one.
  use_view_mod(&kOpsNoHeight);
  // Out-of-range values are handled differently by key. Fullscreen falls back to 0 (7 gives 0, not
  // 2), scale, view mode and volume go to the nearest bound (12 gives 8, 9 gives 2, -20 gives 0),
  // and toggles turn nonzero into 1 (42 gives 1). The row order matters too: the checks after the
  // loop expect what the last volume and scale rows left behind.
  const RoundTrip cases[] = {
      {"display.fullscreen", 1, 1},       {"display.fullscreen", 2, 2},       {"display.fullscreen", 0, 0},
      {"display.fullscreen", 7, 0},       {"display.fullscreen", -1, 0},      {"display.window_scale", 3, 3},
      {"display.window_scale", 0, 1},     {"display.window_scale", 12, 8},    {"display.window_scale", -4, 1},
      {"display.view_mode", 1, 1},        {"display.view_mode", 2, 2},        {"display.view_mode", 9, 2},
      {"display.view_mode", -3, 0},       {"graphics.linear_filter", 1, 1},   {"graphics.linear_filter", 5, 1},
      {"graphics.linear_filter", 0, 0},   {"audio.volume", 40, 40},           {"audio.volume", 150, 100},
      {"audio.volume", -20, 0},           {"mods.widescreen.enabled", 1, 1},  {"mods.widescreen.enabled", 0, 0},
      {"mods.widescreen.enabled", 42, 1}, {"mods.widescreen.aspect", 2, 2},   {"mods.widescreen.aspect", 0, 0},
      {"states.slot", 9, 9},              {"states.slot", 1, 1},              {"states.slot", 5, 5},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.set));
    ASSERT_EQ(host_setting_set(&ctx_, c.key, c.set), 1);
    // No row expects -999, so a get that answers 1 without writing the value fails the comparison.
    int32_t v = -999;
    ASSERT_EQ(host_setting_get(&ctx_, c.key, &v), 1);
    EXPECT_EQ(v, c.got);
  }
  // The stored settings are the ones settings.ini gets.
  EXPECT_EQ(host_settings()->volume, 0);
  EXPECT_EQ(host_settings()->window_scale, 1);
  EXPECT_EQ(audio_volume_q8(), 0);
  ASSERT_EQ(host_setting_set(&ctx_, "audio.volume", 50), 1);
  // The percentage becomes a fixed-point gain with 256 as full volume, in integer arithmetic: 50 *
  // 256 / 100 is 128.
  EXPECT_EQ(audio_volume_q8(), 50 * 256 / 100);
}

TEST_F(FrontendHostTest, UnknownKeysAndRefusedValuesChangeNothing) {
  // With a mod present, a refusal below comes from the key or the value and not from the lack of a
  // mod.
  use_view_mod(&kOpsNoHeight);
  const HostSettings before = *host_settings();
  // Near misses: a longer key, a bare prefix, an empty key, a bare group name and another letter
  // case. Key matching therefore has to be exact and case-sensitive. "system.resume" is a menu
  // action, not a setting.
  const char* unknown[] = {"display.fullscreen2", "mods.widescreen.", "mods.widescreen.height", "", "states",
                           "system.resume", "graphics.texture_filter", "DISPLAY.FULLSCREEN"};
  for (const char* key : unknown) {
    SCOPED_TRACE(key);
    int32_t v = 1234;
    EXPECT_EQ(host_setting_get(&ctx_, key, &v), 0);
    EXPECT_EQ(v, 1234) << "out value untouched";
    EXPECT_EQ(host_setting_set(&ctx_, key, 1), 0);
  }
  EXPECT_EQ(host_setting_get(&ctx_, nullptr, nullptr), 0);
  EXPECT_EQ(host_setting_set(&ctx_, nullptr, 1), 0);

  // Four built-in aspects: 4 is refused, 3 accepted.
  EXPECT_EQ(host_setting_set(&ctx_, "mods.widescreen.aspect", 4), 0);
  EXPECT_EQ(host_setting_set(&ctx_, "mods.widescreen.aspect", -1), 0);
  EXPECT_EQ(std::memcmp(&before, host_settings(), sizeof before), 0);
  // A refused aspect must be caught before the mod is told, or the picture would change while the
  // stored setting did not.
  EXPECT_EQ(g_mod.set_calls, 0);
  EXPECT_EQ(host_setting_set(&ctx_, "mods.widescreen.aspect", 3), 1);

  // Slots outside 1..9 leave the slot.
  ASSERT_EQ(host_setting_set(&ctx_, "states.slot", 4), 1);
  // The slot is refused rather than moved to the nearest bound: 10 answers 0 and leaves 4, where a
  // volume of 150 would answer 1 and store 100.
  for (int32_t bad : {0, 10, -1}) EXPECT_EQ(host_setting_set(&ctx_, "states.slot", bad), 0);
  EXPECT_EQ(host_state_slot(), 4);

  // A view mod with three aspects takes only 0..2.
  view_mod_register(nullptr);
  // The registered options replace the built-in aspect list, so 3, accepted a moment ago, is now
  // out of range.
  const HostViewMod registered{fake_set_mode, &kThreeAspects};
  view_mod_register(&registered);
  EXPECT_EQ(host_setting_set(&ctx_, "mods.widescreen.aspect", 3), 0);
  EXPECT_EQ(host_setting_set(&ctx_, "mods.widescreen.aspect", 2), 1);
}

TEST_F(FrontendHostTest, WithoutAViewModTheModKeysAreReadOnlyZero) {
  // Written straight into the settings because the setter refuses this key without a mod. The
  // later read of 2 shows that the aspect still reports the stored value, while the enabled key
  // reads 0.
  host_settings()->ws_aspect = 2;
  int32_t v = -1;
  EXPECT_EQ(host_setting_get(&ctx_, "mods.widescreen.enabled", &v), 1);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(host_setting_set(&ctx_, "mods.widescreen.enabled", 1), 0);
  EXPECT_EQ(host_setting_set(&ctx_, "mods.widescreen.aspect", 1), 0);
  EXPECT_EQ(host_setting_get(&ctx_, "mods.widescreen.aspect", &v), 1);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(host_settings()->ws_mod_enabled, 0);
}

TEST_F(FrontendHostTest, ViewModeDrivesTheColumnRequestAndTheMod) {
  // A count other than 8, so the 8 expected below must come from setting view mode 1.
  host_ws_set_cells(3);
  ASSERT_EQ(host_setting_set(&ctx_, "display.view_mode", 1), 1);
  EXPECT_EQ(host_ws_request(), 1);
  EXPECT_EQ(host_ws_cells(), 8);
  EXPECT_EQ(ctx_.view_mode, 1);
  ASSERT_EQ(host_setting_set(&ctx_, "display.view_mode", 0), 1);
  EXPECT_EQ(host_ws_request(), 0);
  EXPECT_EQ(g_mod.set_calls, 0) << "no view mod to tell";

  use_view_mod(&kOpsNoHeight);
  // Mode 2 tells the mod "fit" and raises the column request; going back to mode 1 tells it "off".
  ASSERT_EQ(host_setting_set(&ctx_, "display.view_mode", 2), 1);
  EXPECT_EQ(g_mod.last_mode, "fit");
  EXPECT_EQ(host_ws_request(), 1);
  ASSERT_EQ(host_setting_set(&ctx_, "display.view_mode", 1), 1);
  EXPECT_EQ(g_mod.last_mode, "off");
}

TEST_F(FrontendHostTest, ModKeysApplyTheSettingsAndClearTheColumnRequest) {
  use_view_mod(&kOpsNoHeight);
  // Raised beforehand so that the 0 expected after the aspect set proves a clear and not just an
  // untouched start value.
  host_ws_set_request(1);
  ASSERT_EQ(host_setting_set(&ctx_, "mods.widescreen.aspect", 2), 1);
  EXPECT_EQ(g_mod.last_mode, "off") << "the mod is still disabled";
  EXPECT_EQ(host_ws_request(), 0);
  // The aspect chosen while the mod was off was only stored. Enabling now has to apply it, so the
  // mod receives the name of aspect 2.
  ASSERT_EQ(host_setting_set(&ctx_, "mods.widescreen.enabled", 1), 1);
  EXPECT_EQ(g_mod.last_mode, aspect_name(2));
  EXPECT_EQ(host_settings()->ws_mod_enabled, 1);
  int32_t v = 0;
  ASSERT_EQ(host_setting_get(&ctx_, "mods.widescreen.enabled", &v), 1);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(host_setting_set(&ctx_, "mods.widescreen.enabled", 0), 1);
  EXPECT_EQ(g_mod.last_mode, "off");
}

TEST_F(FrontendHostTest, TheFrontendFormSavesSettingsOnlyForAcceptedSets) {
  const std::string path = dir_.file("settings.ini");
  // This form takes no context and also saves. An unknown key and a slot outside 1 to 9 are both
  // refused, so no file may appear.
  EXPECT_EQ(host_set_setting("no.such.key", 1), 0);
  EXPECT_EQ(host_set_setting("states.slot", 12), 0);
  EXPECT_FALSE(host_test::exists(path));
  // Makes the next set a repeat of the current value. The file must still be written, since saving
  // depends on acceptance and not on a change.
  host_settings()->volume = 100;
  ASSERT_EQ(host_set_setting("audio.volume", 100), 1) << "unchanged value";
  ASSERT_TRUE(host_test::exists(path));
  ASSERT_EQ(host_set_setting("audio.volume", 35), 1);
  // The file is loaded into separate structures, so the check sees what was written and not the
  // live settings.
  HostSettings read{};
  host_settings_defaults_into(&read);
  PlayerInputConfig players[kInputPlayers];
  input_config_defaults_into(players);
  ASSERT_EQ(host_settings_load_into(path.c_str(), &read, players), 1);
  EXPECT_EQ(read.volume, 35);
  int32_t v = 0;
  ASSERT_EQ(host_get_setting("audio.volume", &v), 1);
  EXPECT_EQ(v, 35);

  // A folder that cannot take the file: the note, and the setting stays.
  host_frontend_set_settings_path((dir_.path() + "/missing/settings.ini").c_str());
  // One capture covers both the save inside the set and the explicit save. Their notes are worded
  // differently, so searching for each text shows that neither failed silently.
  testing::internal::CaptureStderr();
  EXPECT_EQ(host_set_setting("audio.volume", 20), 1);
  host_save_settings();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string why = dir_.path() + "/missing/settings.ini: No such file or directory\n";
  EXPECT_NE(err.find("[NOTE] Could not save runtime settings.ini to " + why), std::string::npos) << err;
  EXPECT_NE(err.find("[NOTE] Could not save settings.ini to " + why), std::string::npos) << err;
  EXPECT_EQ(host_settings()->volume, 20);
}

TEST_F(FrontendHostTest, MenuSpecAndExtraEntriesFollowTheGameSpec) {
  SettingsMenuSpec spec{};
  host_menu_spec_fill(&spec, &ctx_);
  EXPECT_STREQ(spec.title, "Bridge");
  EXPECT_STREQ(spec.subtitle, "Tralven runtime settings");
  EXPECT_STREQ(spec.platform_id, "tralven");
  EXPECT_EQ(spec.user, &ctx_);
  // Compared with the 0x1823 expected once a view mod is present, only bit 0x4 differs: it is set
  // without a mod and cleared with one.
  EXPECT_EQ(spec.capabilities, 0x1827u);
  // 7 is bits 0, 1 and 2, which matches the view modes 0 to 2 that the setter stores.
  EXPECT_EQ(spec.view_mode_mask, 7u);
  EXPECT_EQ(spec.get, &host_setting_get);
  EXPECT_EQ(spec.set, &host_setting_set);
  EXPECT_EQ(spec.activate, &host_menu_action);
  EXPECT_EQ(spec.changed, &host_save_runtime_settings);
  ASSERT_EQ(spec.extra_entry_count, 3u);
  EXPECT_STREQ(spec.extra_entries[0].key, "states.slot");
  EXPECT_EQ(spec.extra_entries[0].kind, kMenuEntryRange);
  // These bounds must agree with the setter, which refuses slots outside 1 to 9; a wider range
  // would offer values that cannot be stored.
  EXPECT_EQ(spec.extra_entries[0].minimum, 1);
  EXPECT_EQ(spec.extra_entries[0].maximum, 9);
  EXPECT_STREQ(spec.extra_entries[1].key, "states.save");
  EXPECT_STREQ(spec.extra_entries[2].key, "states.load");
  EXPECT_EQ(spec.extra_entries[2].kind, kMenuEntryAction);

  // A view mod adds its two entries first, with the mod's own texts.
  use_view_mod(&kOpsNoHeight);
  const HostViewMod registered{fake_set_mode, &kThreeAspects};
  view_mod_register(&registered);
  host_menu_spec_fill(&spec, &ctx_);
  EXPECT_EQ(spec.capabilities, 0x1823u);
  ASSERT_EQ(spec.extra_entry_count, 5u);
  EXPECT_STREQ(spec.extra_entries[0].key, "mods.widescreen.enabled");
  EXPECT_STREQ(spec.extra_entries[0].label, "Whole maze");
  EXPECT_STREQ(spec.extra_entries[0].help, "Shows the whole maze at once.");
  EXPECT_STREQ(spec.extra_entries[1].key, "mods.widescreen.aspect");
  EXPECT_STREQ(spec.extra_entries[1].label, "Layout");
  EXPECT_EQ(spec.extra_entries[1].choice_count, 3u);
  // Choice values are indices from zero, so the maximum is the count less one: 3 choices give 2.
  EXPECT_EQ(spec.extra_entries[1].maximum, 2);
  EXPECT_STREQ(spec.extra_entries[1].choices[2], "Tall");
  EXPECT_STREQ(spec.extra_entries[2].key, "states.slot");

  // A save-refusal text removes the state entries; a hook that answers none keeps them.
  spec_.refusal_text = refuse_now;
  game_spec_install(&spec_, &profile_);
  // The refusal hook takes effect when the entries are built, so the menu is filled again after
  // each change. Five entries less slot, save and load leave the two of the mod.
  host_menu_spec_fill(&spec, &ctx_);
  EXPECT_EQ(spec.extra_entry_count, 2u);
  spec_.refusal_text = refuse_never;
  game_spec_install(&spec_, &profile_);
  host_menu_spec_fill(&spec, &ctx_);
  EXPECT_EQ(spec.extra_entry_count, 5u);
}

TEST_F(FrontendHostTest, DefaultWidescreenEntries) {
  use_view_mod(&kOpsNoHeight);
  uint64_t n = 0;
  // With 0 as the first argument the state entries are left out, so only the two mod entries are
  // counted. No options are registered, so the built-in texts and aspects apply.
  const SettingsMenuEntry* e = host_menu_extra_entries(0, &n);
  ASSERT_EQ(n, 2u);
  EXPECT_STREQ(e[0].category, "Mods");
  EXPECT_STREQ(e[0].label, "Widescreen");
  EXPECT_STREQ(e[0].help, "Opt-in custom scene renderer with expanded objects and screen-anchored HUD.");
  EXPECT_EQ(e[0].kind, kMenuEntryToggle);
  EXPECT_EQ(e[0].maximum, 1);
  EXPECT_STREQ(e[1].label, "Aspect ratio");
  EXPECT_EQ(e[1].kind, kMenuEntryChoice);
  ASSERT_EQ(e[1].choice_count, 4u);
  // The order is part of the contract, because the setting stores the index: 0 is "Adaptive" and 3
  // is "32:9".
  const char* want[4] = {"Adaptive", "16:9", "21:9", "32:9"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(e[1].choices[i], want[i]);
  EXPECT_EQ(e[1].maximum, 3);
}

TEST_F(FrontendHostTest, FrontendRecordCarriesTheHostOperations) {
  FrontendHost h{};
  host_frontend_fill(&h);
  EXPECT_STREQ(h.title, "Bridge");
  EXPECT_STREQ(h.state_stem, "BRDG");
  EXPECT_STREQ(h.platform_id, "tralven");
  // This is 60000 / 1001, the NTSC field rate, compared as a double because a rounded 59.94 would
  // drift from it.
  EXPECT_DOUBLE_EQ(h.frames_per_second, 59.94005994005994);
  EXPECT_EQ(h.default_preemptive_frames, 1);
  EXPECT_EQ(h.extra_items, nullptr);
  EXPECT_EQ(h.extra_item_count, 0u);
  // The three setting callbacks stay null until the game has view-mod operations; the second fill
  // below expects get and set to be present.
  EXPECT_EQ(h.get_setting, nullptr) << "only with view-mod operations";
  EXPECT_EQ(h.set_setting, nullptr);
  EXPECT_EQ(h.setting_enabled, nullptr);
  EXPECT_EQ(h.get_native_size, &host_get_native_size);
  EXPECT_EQ(h.run_tick, &host_run_tick);
  EXPECT_EQ(h.save_state_file, &host_save_state_file);
  EXPECT_EQ(h.load_state_file, &host_load_state_file);
  EXPECT_STREQ(h.save_refused_text, "Wait for the maze");
  EXPECT_EQ(h.after_state_load, &host_after_state_load);
  EXPECT_EQ(h.set_audio_running, &audio_set_running);
  EXPECT_EQ(h.clear_audio, &audio_reset);
  EXPECT_EQ(h.save_settings, &host_save_settings);
  EXPECT_EQ(h.handle_event, &pad_handle_event);
  EXPECT_EQ(h.launcher_available, 1);
  h.set_volume(30);
  // Integer division drops the fraction: 30 * 256 / 100 is 76.8, so 76 is expected.
  EXPECT_EQ(audio_volume_q8(), 30 * 256 / 100);
  EXPECT_EQ(h.after_state_load(), 0);

  use_view_mod(&kOpsNoHeight);
  host_frontend_fill(&h);
  ASSERT_EQ(h.extra_item_count, 2u);
  EXPECT_STREQ(h.extra_items[0].key, "mods.widescreen.enabled");
  EXPECT_STREQ(h.extra_items[1].key, "mods.widescreen.aspect");
  EXPECT_EQ(h.get_setting, &host_get_setting);
  EXPECT_EQ(h.set_setting, &host_set_setting);
}

TEST_F(FrontendHostTest, NativeSizeFollowsTheGameHeight) {
  int32_t w = 0, h = 0;
  host_get_native_size(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 224);
  use_view_mod(&kOpsWithHeight);
  g_mod.height = 360;
  host_settings()->ws_mod_enabled = 1;
  // Going through the setter tells the mod its mode, which is what turns the fake on; writing the
  // stored flag alone would leave it off.
  ASSERT_EQ(host_setting_set(&ctx_, "mods.widescreen.enabled", 1), 1);
  host_get_native_size(&w, &h);
  EXPECT_EQ(h, 360);
  // No setting is applied again here, so the height has to be asked for on each call. It is also
  // capped: 360 passes through, 600 comes back as 480.
  g_mod.height = 600;
  host_get_native_size(&w, &h);
  EXPECT_EQ(h, 480);
}

TEST_F(FrontendHostTest, WidescreenFlagAndViewModeNeedARenderer) {
  // The flag is reduced to 0 or 1 and the result is returned, so 5 answers 1.
  EXPECT_EQ(host_set_widescreen_flag(5), 1);
  EXPECT_EQ(host_ws_request(), 1);
  EXPECT_EQ(host_set_widescreen_flag(0), 0);
  EXPECT_EQ(host_ws_request(), 0);
  EXPECT_EQ(host_apply_view_mode("fit", 0, 0), 0) << "no renderer";
}

// ---- with a window ------------------------------------------------------------------------------

class FrontendHostWindowTest : public FrontendHostTest {
 protected:
  void SetUp() override {
    FrontendHostTest::SetUp();
    const char* before = std::getenv("SDL_VIDEODRIVER");
    // Kept apart from the text, so that a variable set to an empty value is restored as such and
    // not removed.
    had_driver_ = before != nullptr;
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (before) driver_ = before;
    // Must come before the video subsystem starts, because SDL chooses its driver then. The dummy
    // driver needs no display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override {
    // The window goes before the video subsystem that owns it is shut down, and the base teardown
    // runs last.
    if (ctx_.window) SDL_DestroyWindow(ctx_.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (had_driver_) {
      setenv("SDL_VIDEODRIVER", driver_.c_str(), 1);
    } else {
      unsetenv("SDL_VIDEODRIVER");
    }
    FrontendHostTest::TearDown();
  }
  bool had_driver_ = false;
  std::string driver_;
  // Keeps the window in the context, where the host finds it and TearDown destroys it. Call it
  // once per test, since a second call would lose the first window. The 640 by 448 start is twice
  // the 320 by 224 picture.
  SDL_Window* open(Uint32 flags) {
    ctx_.window = SDL_CreateWindow("t", 0, 0, 640, 448, SDL_WINDOW_HIDDEN | flags);
    return ctx_.window;
  }
};

TEST_F(FrontendHostWindowTest, WindowScaleResizesAWindowedWindow) {
  ASSERT_NE(open(0), nullptr) << SDL_GetError();
  ASSERT_EQ(host_setting_set(&ctx_, "display.window_scale", 3), 1);
  int w = 0, h = 0;
  SDL_GetWindowSize(ctx_.window, &w, &h);
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 672);
  // 99 is held to a scale of 8, so the window becomes 8 * 320 = 2560 by 8 * 224 = 1792.
  ASSERT_EQ(host_setting_set(&ctx_, "display.window_scale", 99), 1);
  SDL_GetWindowSize(ctx_.window, &w, &h);
  EXPECT_EQ(w, 2560);
  EXPECT_EQ(h, 1792);
}

TEST_F(FrontendHostWindowTest, WindowScaleWhileFullscreenOnlyStores) {
  ASSERT_NE(open(SDL_WINDOW_FULLSCREEN_DESKTOP), nullptr) << SDL_GetError();
  // A video driver may not grant fullscreen, and then the window would rightly be resized, so the
  // test is skipped.
  if (!(SDL_GetWindowFlags(ctx_.window) & SDL_WINDOW_FULLSCREEN)) GTEST_SKIP() << "no fullscreen here";
  int w0 = 0, h0 = 0;
  SDL_GetWindowSize(ctx_.window, &w0, &h0);
  ASSERT_EQ(host_setting_set(&ctx_, "display.window_scale", 4), 1);
  EXPECT_EQ(host_settings()->window_scale, 4);
  int w = 0, h = 0;
  SDL_GetWindowSize(ctx_.window, &w, &h);
  EXPECT_EQ(w, w0);
  EXPECT_EQ(h, h0);
}

TEST_F(FrontendHostWindowTest, ModSettingsResizeForATallerPicture) {
  ASSERT_NE(open(0), nullptr) << SDL_GetError();
  use_view_mod(&kOpsWithHeight);
  g_mod.height = 360;
  // Stored directly, so the window is not resized yet and the change below is due to enabling the
  // mod. At scale 2 the height of 360 gives 720, while the width stays at 640.
  host_settings()->window_scale = 2;
  ASSERT_EQ(host_setting_set(&ctx_, "mods.widescreen.enabled", 1), 1);
  int w = 0, h = 0;
  SDL_GetWindowSize(ctx_.window, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 720);
}

// ---- the state entries' actions -----------------------------------------------------------------


class FrontendHostStateTest : public FrontendHostTest {
 protected:
  void SetUp() override {
    FrontendHostTest::SetUp();
    // The entry point has to be installed before the machine starts, since it is what the machine
    // will run.
    spec_.start_entry = busy_game;
    game_spec_install(&spec_, &profile_);
    DirsSources src{"/opt/tvx/bin/tralvenox", nullptr, dir_.path().c_str(), nullptr};
    dirs_resolve_from(&src);
    host_data_folder_reset();
    ASSERT_EQ(test_machine_start(), 1);
    InputState zero{};
    // Three ticks with no input let the game run before a test saves its state.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(run_one_tick(&zero, nullptr, nullptr), 1);
  }
  void TearDown() override {
    // The machine stops first, while the game spec it runs from is still installed.
    glue_shutdown();
    dirs_reset();
    host_data_folder_reset();
    FrontendHostTest::TearDown();
  }
};

TEST_F(FrontendHostStateTest, StateEntriesSaveAndLoadTheCurrentSlotFile) {
  ASSERT_EQ(host_setting_set(&ctx_, "states.slot", 3), 1);
  const std::string file = dir_.file("native_save_3.bin");
  testing::internal::CaptureStderr();
  EXPECT_EQ(host_menu_action(&ctx_, "states.load"), 0) << "nothing saved yet";
  // The result is kept and asserted only after the capture ends; a failing ASSERT leaves the test
  // at once and would leave stderr captured.
  const int saved_ok = host_menu_action(&ctx_, "states.save");
  const std::string save_log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(saved_ok, 1) << save_log;
  ASSERT_TRUE(host_test::exists(file));
  EXPECT_TRUE(host_test::exists(file + ".thumb")) << "the picker shows the slot like a hotkey save";

  const uint8_t saved = glue_peek8(0xFF0101);
  // Adding one always gives a different byte, as 255 wraps to 0, so finding the old value again
  // proves that the load restored it.
  glue_poke8(0xFF0101, uint8_t(saved + 1));
  // A second address, expected to hold 0 in the saved state, shows that the load also undoes
  // writes made elsewhere in memory.
  glue_poke8(0xFF2000, 0x5A);
  testing::internal::CaptureStderr();
  ASSERT_EQ(host_menu_action(&ctx_, "states.load"), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[LOAD] loaded"), std::string::npos) << err;
  EXPECT_EQ(glue_peek8(0xFF0101), saved);
  EXPECT_EQ(glue_peek8(0xFF2000), 0);
  // Slot 3 was selected, so a file for slot 1 would mean that the actions ignored the setting.
  EXPECT_FALSE(host_test::exists(dir_.file("native_save_1.bin")));

  EXPECT_EQ(host_menu_action(&ctx_, "system.resume"), 1);
  EXPECT_EQ(host_menu_action(&ctx_, "system.reset"), 0);
  EXPECT_EQ(host_menu_action(&ctx_, nullptr), 0);
}

}  // namespace
