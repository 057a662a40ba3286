// Capture through the launcher's wiring: SDL events built here and an SDL
// virtual game controller feed the engine, the dispatch writes the files.
#include <SDL.h>

#include <string>

#include "launcher/bindings/capture_wiring.h"
#include "launcher/bindings/hotkeys.h"
#include "launcher/launcher_gamepads.h"
#include "launcher/launcher_ports.h"
#include "tests/launcher/binds_fixture.h"

namespace {

// Holds the model and the pad list, which feed() and poll() turn into a fresh capture context on
// each call. A pad attached between two calls is therefore seen by the next one.
class CaptureWiring : public BindsFixture {
 protected:
  void SetUp() override {
    BindsFixture::SetUp();
    // The hint has to be set before SDL_Init, because SDL picks its joystick drivers while the
    // subsystem starts.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    m = model();
    binds_load_all(m, nullptr, desc_.binding_file_path);
  }
  // Pads are closed and detached while SDL is still running, so SDL_Quit has to come after both
  // steps.
  void TearDown() override {
    gamepad_close_all();
    // Detaching a joystick moves the later ones down one index, so the loop runs from last to
    // first. Going upwards with pads at 0 and 1 would detach 0, then look at index 1 and miss the
    // pad that had moved to 0.
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    SDL_Quit();
    BindsFixture::TearDown();
  }
  // Attaches a virtual controller and lists it; its record.
  GamepadInfo attach() {
    // Six axes, one button per SDL controller button and no hats, so each SDL_CONTROLLER_BUTTON_*
    // value is a valid button index in hold().
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, SDL_CONTROLLER_BUTTON_MAX, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    count = gamepad_refresh(pads, kGamepadSlots, false);
    EXPECT_GE(count, 1);
    return pads[count - 1];
  }
  // SDL_JoystickFromInstanceID finds opened joysticks only, so attach() has to run first.
  void hold(int32_t instance, int button, bool down) {
    SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(instance), button, down ? 1 : 0);
    // Setting a virtual button only records the value; the update applies it to the joystick.
    // Without it poll() would still read the old state.
    SDL_JoystickUpdate();
    SDL_GameControllerUpdate();
  }
  // The result tells whether the capture took the event, not whether something was bound: a key or
  // button that a running capture ignores gives true as well.
  bool feed(const SDL_Event& e) {
    BindCaptureContext ctx = binds_capture_context(m, pads, count);
    return binds_capture_event(&ctx, &e);
  }
  // Checks the pads' current state without an event. This is the call that ends a wait for
  // release.
  void poll() {
    BindCaptureContext ctx = binds_capture_context(m, pads, count);
    binds_capture_pad_poll(&ctx);
  }
  static SDL_Event key(SDL_Keycode sym, SDL_Scancode sc, uint16_t mod = 0, int repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    e.key.repeat = Uint8(repeat);
    return e;
  }
  static SDL_Event button(int32_t which, int b, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = which;
    e.cbutton.button = Uint8(b);
    return e;
  }
  static SDL_Event axis(int32_t which, int a, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = which;
    e.caxis.axis = Uint8(a);
    e.caxis.value = Sint16(value);
    return e;
  }
  std::string p1() const { return m->pad_labels[0][0]; }

  LauncherModel* m = nullptr;
  GamepadInfo pads[kGamepadSlots] = {};
  int count = 0;
};

TEST_F(CaptureWiring, FirstPadIsWaitedForAndBoundLikeAnyOther) {
  if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "real controllers are connected";
  const GamepadInfo pad = attach();
  // In a fresh process SDL numbers this first pad 0.
  if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
    EXPECT_EQ(pad.instance_id, 0);
  }
  // With a pad assigned to the player, the capture expects this instance id and passes over the
  // others.
  launcher_assign_device(m, 0, kLauncherDeviceGamepad, pad.instance_id, pad.name, pad.guid);
  ASSERT_EQ(launcher_capture_pad_button(m, 4), 1);
  m->capture.capture_wait_release = 1;

  // Held at the start: no bind, the wait stays while the pad is not idle.
  hold(pad.instance_id, SDL_CONTROLLER_BUTTON_B, true);
  EXPECT_TRUE(feed(button(pad.instance_id, SDL_CONTROLLER_BUTTON_B)));
  poll();
  // B is still down on the virtual pad, so the poll must not end the wait.
  EXPECT_EQ(m->capture.capture_wait_release, 1);
  hold(pad.instance_id, SDL_CONTROLLER_BUTTON_B, false);
  poll();
  EXPECT_EQ(m->capture.capture_wait_release, 0);
  EXPECT_EQ(m->capture.capture_active, 1);

  // Another pad's events do not count while this one is expected.
  EXPECT_TRUE(feed(button(pad.instance_id + 7, SDL_CONTROLLER_BUTTON_X)));
  EXPECT_EQ(m->capture.capture_active, 1);
  // Action 4 is A in settings.ini and SDL numbers Y as button 3, hence the line "pad.A = button:3"
  // below.
  EXPECT_TRUE(feed(button(pad.instance_id, SDL_CONTROLLER_BUTTON_Y)));
  EXPECT_EQ(m->capture.capture_active, 0);
  EXPECT_STREQ(m->pad_labels[0][4], "y");
  EXPECT_NE(slurp("settings.ini").find("pad.A = button:3"), std::string::npos);
}

TEST_F(CaptureWiring, AxisThresholdsOnAPlayerPadCapture) {
  ASSERT_EQ(launcher_capture_pad_button(m, 0), 1);
  EXPECT_TRUE(feed(key(SDLK_a, SDL_SCANCODE_A)));  // a key does nothing to a pad capture
  // The threshold is 20000 and counts itself: 19999 leaves the capture open, 20000 binds. No pad
  // was attached, so the pad list is empty and the id 3 still counts.
  EXPECT_TRUE(feed(axis(3, SDL_CONTROLLER_AXIS_LEFTX, 19999)));
  EXPECT_EQ(m->capture.capture_active, 1);
  EXPECT_TRUE(feed(axis(3, SDL_CONTROLLER_AXIS_LEFTX, 20000)));
  EXPECT_EQ(m->capture.capture_active, 0);
  EXPECT_EQ(p1(), std::string(SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_LEFTX)) + "+");
  ASSERT_EQ(launcher_capture_pad_button(m, 0), 1);
  EXPECT_TRUE(feed(axis(3, SDL_CONTROLLER_AXIS_LEFTY, -20000)));
  EXPECT_EQ(p1(), std::string(SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_LEFTY)) + "-");
  // Left Y is SDL axis 1, and the sign of the value becomes the direction: -20000 is stored as
  // "axis:1:-".
  EXPECT_NE(slurp("settings.ini").find("pad.Up = axis:1:-"), std::string::npos);
}

TEST_F(CaptureWiring, ExtraListCodesFromAVirtualPad) {
  if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "real controllers are connected";
  const GamepadInfo pad = attach();
  m->desc.extra_binds = 1;
  m->desc.extra_bind_count = 4;
  struct Step {
    int held;  // button held on the pad, or -1
    SDL_Event event;
    int32_t code;  // stored code; 0: still capturing
  };
  // Back alone binds nothing and keeps the capture open. Held while A arrives, it changes the
  // stored code from 1 to 1017. The last row goes past the axis threshold in the negative
  // direction.
  const Step steps[] = {
      {-1, button(pad.instance_id, SDL_CONTROLLER_BUTTON_BACK), 0},
      {SDL_CONTROLLER_BUTTON_BACK, button(pad.instance_id, SDL_CONTROLLER_BUTTON_A), 1017},
      {-1, button(pad.instance_id, SDL_CONTROLLER_BUTTON_A), 1},
      {-1, axis(pad.instance_id, SDL_CONTROLLER_AXIS_LEFTY, -25000), 102},
  };
  for (int i = 0; i < 4; ++i) {
    const Step& s = steps[i];
    // A value that no step stores, so an untouched slot can be told from a written one.
    m->settings.extra_pads[i] = -9;
    launcher_capture_camera_bind(m, i, true);
    // No event is fed for the held button; the capture can learn of it only from the pad's state.
    if (s.held >= 0) hold(pad.instance_id, s.held, true);
    EXPECT_TRUE(feed(s.event));
    // Back has to be up again before the next step, or the plain A there would count as a
    // combination.
    if (s.held >= 0) hold(pad.instance_id, s.held, false);
    if (s.code == 0) {
      EXPECT_EQ(m->capture.capture_active, 1) << i;
      EXPECT_EQ(m->settings.extra_pads[i], -9) << i;
      // Closes the capture left open, so that the next step starts from a clean state.
      launcher_capture_cancel(m);
    } else {
      EXPECT_EQ(m->capture.capture_active, 0) << i;
      EXPECT_EQ(m->settings.extra_pads[i], s.code) << i;
    }
  }
}

TEST_F(CaptureWiring, HotkeyCaptureBuildsOneTextAndBackspaceUnbindsOnce) {
  launcher_capture_hotkey(m, kHotkeyReset);
  // A modifier pressed alone leaves the capture open; the first other key ends it and takes the
  // modifiers from its own event.
  EXPECT_TRUE(feed(key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL)));
  EXPECT_EQ(m->capture.hotkey_capture_active, 1);
  EXPECT_TRUE(feed(key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LCTRL | KMOD_LSHIFT)));
  EXPECT_TRUE(feed(key(SDLK_r, SDL_SCANCODE_R, KMOD_LCTRL | KMOD_LSHIFT)));
  EXPECT_EQ(m->capture.hotkey_capture_active, 0);
  EXPECT_STREQ(m->hotkey_labels[kHotkeyReset], "Ctrl+Shift+R");
  EXPECT_EQ(slurp("config.ini"), "[KeyMap]\nReset = Ctrl+Shift+R\n");

  launcher_capture_hotkey(m, kHotkeyPause);
  EXPECT_TRUE(feed(key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL)));
  EXPECT_EQ(m->capture.hotkey_capture_active, 1);
  // Backspace is the unbind key here and not a bindable one, so it stores an empty text.
  EXPECT_TRUE(feed(key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)));
  EXPECT_EQ(m->capture.hotkey_capture_active, 0);
  EXPECT_STREQ(m->hotkey_labels[kHotkeyPause], "");
  // The repeats of the held key reach no capture.
  EXPECT_FALSE(feed(key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, 1)));
  EXPECT_EQ(slurp("config.ini"), "[KeyMap]\nReset = Ctrl+Shift+R\nPause = \n");
}

TEST_F(CaptureWiring, KeyCaptureWritesThePlayersSectionOnly) {
  ASSERT_EQ(launcher_capture_key(m, 4), 1);
  EXPECT_TRUE(feed(key(SDLK_q, SDL_SCANCODE_Q)));
  EXPECT_STREQ(m->key_labels[0][4], "Q");
  const std::string text = slurp("settings.ini");
  EXPECT_NE(text.find("[input.p1]\n"), std::string::npos);
  // The stored number is the SDL scancode, and Q is 20.
  EXPECT_NE(text.find("key.A = 20\n"), std::string::npos);
  EXPECT_EQ(text.find("[input.p2]"), std::string::npos);

  // Backspace unbinds the key of player 2's Start.
  m->controller_player = 1;
  // controller_player counts from 0, so 1 selects player 2, and action 7 is Start.
  ASSERT_EQ(launcher_capture_key(m, 7), 1);
  EXPECT_TRUE(feed(key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)));
  EXPECT_STREQ(m->key_labels[1][7], "(unbound)");
  // An unbound key is written as 0, which is SDL_SCANCODE_UNKNOWN, and its line stays in the file.
  EXPECT_NE(slurp("settings.ini").find("key.Start = 0\n"), std::string::npos);

  // Only settings.ini: no config.ini without a hotkey capture.
  EXPECT_EQ(files(), (std::set<std::string>{"settings.ini"}));
}

}  // namespace
