/*
 * Checks how key and controller state turn into each player's button mask, and how controllers are
 * shared out between players. The first tests need no SDL device: they pass a hand-filled key
 * array or a FakePad, read through PadSource callbacks, to the mask functions together with a
 * PlayerInputConfig. The PadSlots tests attach SDL virtual controllers, open them with pad_init
 * and read them back per player through the pad_ functions. Those share process-wide state (the
 * live input_config, the open slots, SDL itself), so the fixture resets it around each test. The
 * last test takes a controller GUID through the settings file.
 */
#include <SDL.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/host_launcher_handoff.h"
#include "host/host_settings.h"
#include "host/input_pads.h"

namespace {

// The index is not the bit position: A, B and C are indices 4, 5 and 6 but bits 64, 16 and 32. A
// shift by the index would therefore swap buttons. Names are matched with their case, and an
// unknown name or index gives -1, "?" or 0.
TEST(InputPads, ButtonNamesAndBits) {
  const char* names[] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
  const uint16_t bits[] = {1, 2, 4, 8, 64, 16, 32, 128, 256, 512, 1024, 2048};
  for (int i = 0; i < 12; ++i) {
    EXPECT_STREQ(pad_button_name(i), names[i]);
    EXPECT_EQ(pad_button_bit(i), bits[i]);
    EXPECT_EQ(pad_button_index(names[i]), i);
  }
  EXPECT_STREQ(pad_button_name(12), "?");
  EXPECT_STREQ(pad_button_name(-1), "?");
  EXPECT_EQ(pad_button_bit(12), 0);
  EXPECT_EQ(pad_button_index("up"), -1);
  EXPECT_EQ(pad_button_index(nullptr), -1);
}

TEST(InputPads, DefaultBindings) {
  PlayerInputConfig p[kInputPlayers];
  input_config_defaults_into(p);
  // These are SDL scancodes in button index order, so entry 4 is A on scancode 29, the Z key, and
  // entry 7 is Start on 40, Return.
  const int32_t p1[] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
  const int32_t p2[] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
  // SDL controller buttons in the same order. The pad's A comes from SDL button 1 (B) and the
  // pad's B from SDL button 0 (A), which is why later tests press SDL's B and expect kPadA.
  const int32_t pad[] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};
  for (int b = 0; b < 12; ++b) {
    EXPECT_EQ(p[0].key[b], p1[b]) << b;
    EXPECT_EQ(p[1].key[b], p2[b]) << b;
    EXPECT_EQ(p[2].key[b], 0) << b;
    EXPECT_EQ(p[3].key[b], 0) << b;
    for (int q = 0; q < 4; ++q) {
      EXPECT_EQ(p[q].pad[b].kind, kPadBindButton);
      EXPECT_EQ(p[q].pad[b].index, pad[b]);
      EXPECT_EQ(p[q].pad[b].sign, 0);
    }
  }
  // Device bits per player: 3 lets player 1 use keyboard and gamepad together, while 0 leaves
  // player 2 without input even though keys are bound for it.
  const uint32_t devices[] = {3, 0, 2, 2};
  for (int q = 0; q < 4; ++q) {
    EXPECT_EQ(p[q].device, devices[q]);
    EXPECT_EQ(p[q].pad_type, 0);
    EXPECT_EQ(p[q].deadzone, 25);
  }
}

TEST(InputPads, KeyboardMask) {
  PlayerInputConfig p[kInputPlayers];
  input_config_defaults_into(p);
  uint8_t keys[512] = {};
  keys[SDL_SCANCODE_UP] = 1;
  keys[SDL_SCANCODE_Z] = 1;           // A
  keys[SDL_SCANCODE_BACKSPACE] = 1;   // Mode counts on a three-button pad too
  keys[SDL_SCANCODE_I] = 1;           // player 2's Up
  EXPECT_EQ(input_keyboard_mask(&p[0], keys, 512), kPadUp | kPadA | kPadMode);
  EXPECT_EQ(input_keyboard_mask(&p[1], keys, 512), kPadUp);
  // Scancodes outside 1..511, or beyond the state array, never count.
  p[0].key[0] = 0;
  // 600 is past the last valid scancode and -4 is below the first. Either one used as an index
  // would read outside the 512-byte array.
  p[0].key[1] = 600;
  p[0].key[2] = -4;
  // Entry 0 is marked down on purpose: Up is now bound to 0, which means no key, so a check that
  // let 0 through would show up as kPadUp.
  keys[0] = 1;
  EXPECT_EQ(input_keyboard_mask(&p[0], keys, 512), kPadA | kPadMode);
  // A length of 30 covers scancodes 0 to 29, so Z (29) is the last key that can count. The length
  // passed in sets the limit, not the real size of the array.
  EXPECT_EQ(input_keyboard_mask(&p[0], keys, 30), kPadA) << "Backspace (42) lies beyond 30 keys";
  EXPECT_EQ(input_keyboard_mask(nullptr, keys, 512), 0);
}

// A key held back (the Return of Alt+Return) leaves its button out of the
// mask for as long as the state shows it down; once released it is
// forgotten, and pressed again it counts. Other keys, players without the
// key and scancodes outside 1..511 are not touched.
TEST(InputPads, HeldBackKeyStaysOutOfTheMaskUntilReleased) {
  // The held-back keys belong to the process and not to a player's config, so they are cleared
  // here and again at the end to keep tests apart.
  input_keyboard_hold_back_clear();
  PlayerInputConfig p[kInputPlayers];
  input_config_defaults_into(p);
  p[1].key[7] = SDL_SCANCODE_F11;  // player 2's Start on a key held back too
  uint8_t keys[512] = {};
  keys[SDL_SCANCODE_UP] = 1;
  keys[SDL_SCANCODE_RETURN] = 1;
  keys[SDL_SCANCODE_F11] = 1;
  input_keyboard_hold_back(SDL_SCANCODE_RETURN);
  input_keyboard_hold_back(SDL_SCANCODE_F11);
  // Scancode 0 and 600 are outside 1..511, and holding them back must have no effect on the masks
  // below.
  input_keyboard_hold_back(0);
  input_keyboard_hold_back(600);
  // The steps depend on each other and must run in this order: the third shows the key up, and
  // that is what lets the fourth count as a new press.
  struct Step {
    bool return_down;
    uint16_t p1;
  } steps[] = {
      {true, kPadUp},               // held: Start stays up
      {true, kPadUp},               // still held
      {false, kPadUp},              // released: forgotten
      {true, kPadUp | kPadStart},   // pressed anew: Start
  };
  for (const Step& s : steps) {
    keys[SDL_SCANCODE_RETURN] = s.return_down ? 1 : 0;
    EXPECT_EQ(input_keyboard_mask_held_back(&p[0], keys, 512), s.p1) << s.return_down;
    EXPECT_EQ(input_keyboard_mask_held_back(&p[1], keys, 512), 0) << "F11 is still held back";
  }
  keys[SDL_SCANCODE_F11] = 0;
  // This read is needed between the release and the new press: the key state reaches the hold-back
  // list through the mask call, so a release that no call sees would not end the hold.
  EXPECT_EQ(input_keyboard_mask_held_back(&p[1], keys, 512), 0);
  keys[SDL_SCANCODE_F11] = 1;
  EXPECT_EQ(input_keyboard_mask_held_back(&p[1], keys, 512), kPadStart);
  // A missing config or key array gives an empty mask.
  EXPECT_EQ(input_keyboard_mask_held_back(nullptr, keys, 512), 0);
  EXPECT_EQ(input_keyboard_mask_held_back(&p[0], nullptr, 512), 0);
  input_keyboard_hold_back_clear();
}

// Stands in for a controller. Reading a button or axis that was not set inserts 0 into the map, so
// everything a test leaves alone counts as released or centred.
struct FakePad {
  std::map<int, int> buttons;
  std::map<int, int> axes;
  static int button(void* u, int b) { return static_cast<FakePad*>(u)->buttons[b]; }
  static int axis(void* u, int a) { return static_cast<FakePad*>(u)->axes[a]; }
  // The source points back at this object, so the FakePad must outlive it. Values changed after
  // this call are still seen, which lets the tests take one source and go on editing the pad.
  PadSource source() { return PadSource{this, button, axis}; }
};

// The left stick works as directions next to the bound D-pad buttons, without an axis binding. An
// axis counts once its value is greater than the deadzone share of 32767; a value equal to it does
// not.
TEST(InputPads, GamepadMaskDeadzoneEdge) {
  PlayerInputConfig p[kInputPlayers];
  input_config_defaults_into(p);
  FakePad pad;
  PadSource src = pad.source();
  // Deadzone 25 % is 8191 of 32767.
  pad.axes[SDL_CONTROLLER_AXIS_LEFTX] = 8191;
  EXPECT_EQ(input_gamepad_mask(&p[0], &src), 0);
  // One step past the threshold: 25 * 32767 / 100 is 8191 in whole numbers, and 8192 is the first
  // value above it.
  pad.axes[SDL_CONTROLLER_AXIS_LEFTX] = 8192;
  EXPECT_EQ(input_gamepad_mask(&p[0], &src), kPadRight);
  // The threshold is the same on the negative side, and both axes can count at once, giving a
  // diagonal.
  pad.axes[SDL_CONTROLLER_AXIS_LEFTX] = -8192;
  pad.axes[SDL_CONTROLLER_AXIS_LEFTY] = -30000;
  EXPECT_EQ(input_gamepad_mask(&p[0], &src), kPadLeft | kPadUp);
  // Clearing the map centres the X axis again, so only Down is left to report.
  pad.axes.clear();
  pad.axes[SDL_CONTROLLER_AXIS_LEFTY] = 9000;
  EXPECT_EQ(input_gamepad_mask(&p[0], &src), kPadDown);
  // Deadzone is clamped to 0..100.
  p[0].deadzone = 250;
  // 250 is taken as 100 %, which makes the threshold 32767. Full deflection only equals it, so the
  // stick reports nothing.
  pad.axes[SDL_CONTROLLER_AXIS_LEFTY] = 32767;
  EXPECT_EQ(input_gamepad_mask(&p[0], &src), 0);
  p[0].deadzone = -5;
  // -5 is taken as 0 %, so the threshold is 0 and the smallest movement counts.
  pad.axes[SDL_CONTROLLER_AXIS_LEFTY] = 1;
  EXPECT_EQ(input_gamepad_mask(&p[0], &src), kPadDown);
}

TEST(InputPads, ThreeButtonPadIgnoresTheExtraButtons) {
  PlayerInputConfig p[kInputPlayers];
  input_config_defaults_into(p);
  FakePad pad;
  PadSource src = pad.source();
  for (int b : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
                SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_BACK})
    pad.buttons[b] = 1;
  // Eight controller buttons are down, but pad_type 0 drops X, Y, Z and Mode. This differs from
  // the keyboard mask, which keeps Mode on a three-button pad.
  EXPECT_EQ(input_gamepad_mask(&p[0], &src), kPadA | kPadB | kPadC | kPadStart);
  p[0].pad_type = 1;
  EXPECT_EQ(input_gamepad_mask(&p[0], &src),
            kPadA | kPadB | kPadC | kPadStart | kPadX | kPadY | kPadZ | kPadMode);
}

// The kind of a binding decides how its index is read, as a button or an axis, and the sign picks
// the half of the axis that counts.
TEST(InputPads, AxisAndNoneBindings) {
  PlayerInputConfig p[kInputPlayers];
  input_config_defaults_into(p);
  PlayerInputConfig& c = p[2];
  c.pad[4] = PadBinding{kPadBindAxis, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1};  // A on the right trigger
  c.pad[5] = PadBinding{kPadBindAxis, SDL_CONTROLLER_AXIS_RIGHTX, -1};       // B on right stick left
  // The index still names Start and that button is held below, yet kind None must win and keep
  // Start out of the mask.
  c.pad[7] = PadBinding{kPadBindNone, SDL_CONTROLLER_BUTTON_START, 0};
  FakePad pad;
  PadSource src = pad.source();
  pad.buttons[SDL_CONTROLLER_BUTTON_START] = 1;
  pad.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = 20000;
  pad.axes[SDL_CONTROLLER_AXIS_RIGHTX] = 20000;
  // The right stick is at +20000, well past the deadzone of 8191, but B is bound to the negative
  // half and stays up.
  EXPECT_EQ(input_gamepad_mask(&c, &src), kPadA);
  pad.axes[SDL_CONTROLLER_AXIS_RIGHTX] = -20000;
  EXPECT_EQ(input_gamepad_mask(&c, &src), kPadA | kPadB);
}

// The menu mask takes no player config: it reports the controller's own buttons, so rebinding or
// the pad type cannot change how menus are driven.
TEST(InputPads, MenuMask) {
  FakePad pad;
  PadSource src = pad.source();
  EXPECT_EQ(input_menu_mask(&src), 0u);
  pad.buttons[SDL_CONTROLLER_BUTTON_BACK] = 1;
  pad.buttons[SDL_CONTROLLER_BUTTON_RIGHTSTICK] = 1;
  pad.buttons[SDL_CONTROLLER_BUTTON_X] = 1;
  pad.buttons[SDL_CONTROLLER_BUTTON_DPAD_LEFT] = 1;
  EXPECT_EQ(input_menu_mask(&src), kMenuBack | kMenuRightStick | kMenuX | kMenuLeft);
}

// Controller slots against SDL's virtual controllers.
class PadSlots : public testing::Test {
 protected:
  // The hint comes before SDL_Init because the joystick drivers start there; it turns off SDL's
  // HIDAPI drivers. The live config is reset as well, since tests change it through input_config.
  void SetUp() override {
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
    input_config_defaults();
  }
  // The pads are closed while SDL is still running, then the virtual devices go, then SDL.
  // Detaching runs from the highest index down because removing a device shifts the indices above
  // it.
  void TearDown() override {
    pad_close_all();
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    SDL_Quit();
    input_config_defaults();
  }
  // Returns the new device index, or a negative value on failure. Controllers made this way share
  // the name "Virtual Controller" that the log checks look for.
  static int attach() {
    return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                     SDL_CONTROLLER_BUTTON_MAX, 0);
  }
  // Feeds the pending controller events to the pads.
  static void pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) pad_handle_event(&e);
  }
  // A device index changes when another controller leaves, while the instance id stays with its
  // controller. Events and slots are therefore compared by instance id.
  static SDL_JoystickID id_of(int index) { return SDL_JoystickGetDeviceInstanceID(index); }
  static void set_button(int index, int button, int down) {
    // SDL finds a joystick by instance id only while it is open, so pad_init must have opened this
    // controller before a test sets its buttons.
    SDL_Joystick* j = SDL_JoystickFromInstanceID(id_of(index));
    ASSERT_NE(j, nullptr);
    SDL_JoystickSetVirtualButton(j, button, Uint8(down));
    // A virtual button takes effect at the next update, so without this call a read right after
    // would still see the old state.
    SDL_GameControllerUpdate();
  }
  // Hands over a button-down event without changing the controller's state, so a request made by
  // an event can be tested apart from buttons that read as held.
  static void button_event(SDL_JoystickID id, int button) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = id;
    e.cbutton.button = Uint8(button);
    pad_handle_event(&e);
  }
};

TEST_F(PadSlots, TwoSlotsThirdControllerWaitsForAFreeSlot) {
  ASSERT_GE(attach(), 0);
  ASSERT_GE(attach(), 0);
  ASSERT_GE(attach(), 0);
  testing::internal::CaptureStderr();
  pad_init(0);
  pump();  // the added events of the start-up scan's controllers open nothing twice
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(pad_slot_count(), 2);
  EXPECT_EQ(pad_attached(0), 1);
  EXPECT_EQ(pad_attached(1), 1);
  EXPECT_EQ(pad_attached(2), 0);
  EXPECT_NE(log.find("[gamepad] P1: Virtual Controller\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("[gamepad] P3"), std::string::npos) << log;
  // Two line ends mean exactly two controllers were announced, so nothing was opened twice or
  // logged for the third.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;

  // Removing the first frees its slot; the third is opened on its next added
  // event (plugged in again).
  SDL_JoystickID third = id_of(2);
  testing::internal::CaptureStderr();
  ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
  pump();
  log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[gamepad] P1 removed: Virtual Controller\n"), std::string::npos) << log;
  // The waiting controller does not move into the free slot by itself.
  EXPECT_EQ(pad_attached(0), 0);
  // The real added event was already used up by the first pump, so one is built by hand. For this
  // event type SDL puts the device index in which, not the instance id.
  SDL_Event added{};
  added.type = SDL_CONTROLLERDEVICEADDED;
  added.cdevice.which = 1;  // the third controller's index now
  ASSERT_EQ(id_of(1), third);
  testing::internal::CaptureStderr();
  pad_handle_event(&added);
  log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "[gamepad] P1: Virtual Controller\n");
  EXPECT_EQ(pad_attached(0), 1);
  EXPECT_STREQ(pad_name(), "Virtual Controller");
}

// Opening the same device again must neither fill a second slot nor print a second line, because
// the start-up scan and SDL's added event both report it.
TEST_F(PadSlots, SameControllerReportedTwiceTakesOneSlot) {
  ASSERT_GE(attach(), 0);
  testing::internal::CaptureStderr();
  pad_init(4);
  pad_open(0);
  pad_open(0);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "[gamepad] P1: Virtual Controller\n");
  EXPECT_EQ(pad_attached(0), 1);
  EXPECT_EQ(pad_attached(1), 0);
  pad_close_all();
  // The slot count reads 2 after closing, although pad_init was given 4.
  EXPECT_EQ(pad_slot_count(), 2);
  EXPECT_EQ(pad_attached(0), 0);
}

TEST_F(PadSlots, RemoteRequestsAndReads) {
  ASSERT_GE(attach(), 0);
  testing::internal::CaptureStderr();
  pad_init(0);
  testing::internal::GetCapturedStderr();
  SDL_JoystickID id = id_of(0);

  // Taking a request also clears it, so one press gives one save: the first call returns 1 and the
  // second 0.
  button_event(id, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  EXPECT_EQ(pad_take_save_request(), 1);
  EXPECT_EQ(pad_take_save_request(), 0);
  button_event(id, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  EXPECT_EQ(pad_take_load_request(), 1);
  // Right shoulder while BACK is held is the host's own combination, not a load.
  set_button(0, SDL_CONTROLLER_BUTTON_BACK, 1);
  button_event(id, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  EXPECT_EQ(pad_take_load_request(), 0);
  // BACK was really set on the virtual controller, so reads of the held state see it, unlike the
  // shoulder events, which are only passed in.
  EXPECT_EQ(pad_fast_forward_held(), 1);
  EXPECT_EQ(pad_menu_buttons(), kMenuBack);
  // On a six-button pad the shoulders and BACK are game buttons.
  input_config(0)->pad_type = 1;
  EXPECT_EQ(pad_fast_forward_held(), 0);
  button_event(id, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  EXPECT_EQ(pad_take_save_request(), 0);
  // BACK is still down, but the default binding now makes it Mode instead of fast forward.
  EXPECT_EQ(pad_read_gamepad(0), kPadMode);
  input_config(0)->pad_type = 0;
  set_button(0, SDL_CONTROLLER_BUTTON_BACK, 0);

  set_button(0, SDL_CONTROLLER_BUTTON_B, 1);
  EXPECT_EQ(pad_read_gamepad(0), kPadA);
  // Only the A bit is compared, because pad_read also takes in the keyboard.
  EXPECT_EQ(pad_read(0) & kPadA, kPadA);  // keyboard and gamepad OR-ed
  input_config(0)->device = kInputDeviceKeyboard;
  EXPECT_EQ(pad_read(0) & kPadA, 0);
  input_config(0)->device = 0;
  // With no device chosen neither source is read, so the whole mask can be compared with 0.
  EXPECT_EQ(pad_read(0), 0);
  EXPECT_EQ(pad_device_enabled(0), 0);
  EXPECT_EQ(pad_present(0), 0);
  input_config(0)->device = kInputDeviceGamepad;
  EXPECT_EQ(pad_present(0), 1);
  EXPECT_EQ(pad_present(1), 0) << "player 2 has no device";
  // Players run from 0 to 3; index 4 is out of range and reads as no buttons.
  EXPECT_EQ(pad_read(4), 0);
  EXPECT_EQ(pad_read_keyboard_checked(4), 0);
  EXPECT_EQ(pad_read_gamepad(1), 0);
}

// Two virtual controllers with GUIDs of their own (vendor and product ids).
int attach_named(const char* name, Uint16 product) {
  SDL_VirtualJoystickDesc d{};
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  // The ids go into the GUID that SDL builds, so different product numbers let the two controllers
  // be told apart.
  d.vendor_id = 0x1234;
  d.product_id = product;
  d.name = name;
  return SDL_JoystickAttachVirtualEx(&d);
}

std::string guid_of(int index) {
  // A GUID prints as 32 hexadecimal digits plus the terminator, 33 characters, so 40 is enough.
  char text[40];
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), text, sizeof text);
  return text;
}

TEST_F(PadSlots, ThePadChosenInTheLauncherDrivesItsPlayer) {
  ASSERT_EQ(attach_named("First Pad", 1), 0);
  ASSERT_EQ(attach_named("Second Pad", 2), 1);
  const std::string second = guid_of(1);
  // If both controllers had the same GUID, the choice below would prove nothing.
  ASSERT_NE(guid_of(0), second);

  // The block as the launcher hands it back after PLAY: player 1 on the
  // second pad, player 2 on a gamepad without a choice.
  HostSettings s{};
  PlayerInputConfig before[kInputPlayers];
  for (int p = 0; p < kInputPlayers; ++p) before[p] = *input_config(p);
  LauncherSettings handed{};
  launcher_settings_fill(&handed, &s, before);
  // Starting from a copy of the block handed out means the two blocks differ only in the choices
  // set below.
  LauncherSettings back = handed;
  back.device[0] = kLauncherDeviceGamepad;
  std::snprintf(back.pad_guid[0], sizeof back.pad_guid[0], "%s", second.c_str());
  back.device[1] = kLauncherDeviceGamepad;
  PlayerInputConfig players[kInputPlayers];
  for (int p = 0; p < kInputPlayers; ++p) players[p] = before[p];
  launcher_settings_take_back(&back, &handed, before, 2, &s, players);
  EXPECT_EQ(std::string(players[0].pad_guid), second);
  EXPECT_STREQ(players[1].pad_guid, "");
  // pad_init reads the live config, so the players must be copied into it first.
  for (int p = 0; p < kInputPlayers; ++p) *input_config(p) = players[p];

  testing::internal::CaptureStderr();
  pad_init(2);
  pump();
  const std::string log = testing::internal::GetCapturedStderr();
  // Player 1 gets the controller with the matching GUID although it is second in SDL's order, and
  // player 2 takes the one left over.
  EXPECT_EQ(pad_instance(0), id_of(1)) << log;
  EXPECT_EQ(pad_instance(1), id_of(0)) << log;
  EXPECT_NE(log.find("[gamepad] P1: Second Pad\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[gamepad] P2: First Pad\n"), std::string::npos) << log;
  // The second pad's B is player 1's A; the first pad's is player 2's.
  set_button(1, SDL_CONTROLLER_BUTTON_B, 1);
  EXPECT_EQ(pad_read_gamepad(0), kPadA);
  EXPECT_EQ(pad_read_gamepad(1), 0);
  set_button(1, SDL_CONTROLLER_BUTTON_B, 0);

  // Without a match the usual order holds.
  pad_close_all();
  // This GUID belongs to neither controller, so a remembered pad that is not plugged in must not
  // leave player 1 without one.
  std::snprintf(input_config(0)->pad_guid, kPadGuidSize, "%s", "0300000000000000deadbeef00000000");
  pad_init(2);
  EXPECT_EQ(pad_instance(0), id_of(0));
  EXPECT_EQ(pad_instance(1), id_of(1));
}

TEST(PadGuidSetting, SavedAndReadBackWithSettings) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char tmpl[] = "/tmp/tvx-padguid-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string path = std::string(tmpl) + "/settings.ini";
  HostSettings s{};
  host_settings_defaults_into(&s);
  PlayerInputConfig players[kInputPlayers];
  input_config_defaults_into(players);
  std::snprintf(players[0].pad_guid, kPadGuidSize, "%s", "030000005e0400008e02000010010000");
  ASSERT_EQ(host_settings_save_from(path.c_str(), &s, players), 1);
  PlayerInputConfig again[kInputPlayers];
  // Starting from defaults, which have no GUID, shows that the value checked below came out of the
  // file.
  input_config_defaults_into(again);
  HostSettings s2{};
  ASSERT_EQ(host_settings_load_into(path.c_str(), &s2, again), 1);
  EXPECT_STREQ(again[0].pad_guid, "030000005e0400008e02000010010000");
  EXPECT_STREQ(again[1].pad_guid, "");
  // Text that is not a GUID is not taken.
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Player 1's text has characters that are not hexadecimal digits and is dropped. Player 2's is
  // 36 digits long and is kept whole, so a GUID need not have 32 digits.
  std::fputs("[input.p1]\npad_guid = ../../etc/passwd\n[input.p2]\npad_guid = 0123456789abcdef0123456789abcdef0123\n", f);
  std::fclose(f);
  input_config_defaults_into(again);
  // The file still loads as a whole: a refused GUID costs only that one value.
  ASSERT_EQ(host_settings_load_into(path.c_str(), &s2, again), 1);
  EXPECT_STREQ(again[0].pad_guid, "");
  EXPECT_STREQ(again[1].pad_guid, "0123456789abcdef0123456789abcdef0123");
  // rmdir removes only an empty folder, so the file has to go first.
  std::remove(path.c_str());
  rmdir(tmpl);
}

}  // namespace
