/*
 * Drives the binding-capture engine with hand-built SDL events and checks which bindings it
 * stores; no window or device is opened. A test arms a capture by writing flags into one
 * BindCaptureState, then feeds events through binds_capture_event, whose result says whether the
 * event was swallowed. The engine answers through a table of callbacks that land in a fake, which
 * turns each stored binding into a short text line, so an expected result is a list of strings in
 * call order. Engine, fake and test bodies share that same state object, so the fake can move a
 * map-all run on to its next action.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/bindings/binding_capture.h"

namespace {

// Records every call the engine makes, as text, and answers the gamepad queries.
struct Fake {
  std::vector<std::string> calls;
  // Pad state comes from these two arrays, not from the events: feeding a button press changes
  // neither, so a test that needs a held button or a busy pad must set them itself.
  uint32_t mask[8] = {};  // held buttons per instance
  bool idle[8] = {true, true, true, true, true, true, true, true};
  int32_t guid_pad = -1;  // instance found for any GUID; -1: none
  int map_all_next_calls = 0;
  BindCaptureState* state = nullptr;

  // Takes longs so that one signature serves formats with one to five numbers; printf ignores the
  // surplus zero arguments.
  void log(const char* fmt, long a, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d, e, f);
    calls.push_back(buf);
  }
};

Fake* F(void* u) { return static_cast<Fake*>(u); }

// The lambdas capture nothing and reach the fake through the user pointer, so the Fake must
// outlive the table.
BindCaptureOps make_ops(Fake* f) {
  BindCaptureOps o{};
  o.user = f;
  o.set_key = [](void* u, int p, int a, int32_t sc) { F(u)->log("key %ld %ld %ld", p, a, sc); };
  o.set_pad = [](void* u, int p, int a, int k, int i, int d) { F(u)->log("pad %ld %ld %ld %ld %ld", p, a, k, i, d); };
  o.set_hotkey = [](void* u, int id, int32_t kc, uint16_t m) { F(u)->log("hotkey %ld %ld %ld", id, kc, m); };
  o.set_camera_key = [](void* u, int a, int32_t sc) { F(u)->log("cam %ld %ld", a, sc); };
  o.altkeys_bind_key = [](void* u, int p, int a, int s, int32_t c) { F(u)->log("alt %ld %ld %ld %ld", p, a, s, c); };
  o.inputcfg_bind_key = [](void* u, int p, int a, int s, int k, int32_t c) {
    F(u)->log("cfg %ld %ld %ld %ld %ld", p, a, s, k, c);
  };
  o.store_captured_key = [](void* u, int32_t c) { F(u)->log("xkey %ld", c); };
  o.store_captured_pad = [](void* u, ShortcutCode c) { F(u)->log("xpad %ld", c); };
  // Stands in for the launcher's step to the next action. It is counted rather than logged, so
  // expected lists hold bindings only. A pad run also sets the release wait, otherwise the button
  // still held from one action would bind the next one too.
  o.map_all_next = [](void* u) {
    Fake* f = F(u);
    ++f->map_all_next_calls;
    f->state->capture_index += 1;
    f->state->capture_wait_release = f->state->capture_from_pad;
  };
  o.button_mask = [](void* u, int32_t i) { return (i >= 0 && i < 8) ? F(u)->mask[i] : 0u; };
  o.pad_is_idle = [](void* u, int32_t i) { return (i >= 0 && i < 8) ? F(u)->idle[i] : true; };
  // Ignores the GUID text and reports guid_pad; on failure the output instance is left untouched.
  o.find_pad_by_guid = [](void* u, const char*, int32_t* inst) {
    if (F(u)->guid_pad < 0) return false;
    *inst = F(u)->guid_pad;
    return true;
  };
  return o;
}

// Keycode and scancode are separate arguments because the captures store different ones: hotkeys
// keep the keycode and modifiers, while player, camera and extra keys keep the scancode.
SDL_Event key_down(SDL_Keycode sym, SDL_Scancode sc, uint16_t mod = 0, int repeat = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  e.key.repeat = static_cast<Uint8>(repeat);
  return e;
}
SDL_Event button(int which, int b, bool down = true) {
  SDL_Event e{};
  e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  e.cbutton.which = which;
  e.cbutton.button = static_cast<Uint8>(b);
  return e;
}
SDL_Event axis(int which, int a, int value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = which;
  e.caxis.axis = static_cast<Uint8>(a);
  e.caxis.value = static_cast<Sint16>(value);
  return e;
}
SDL_Event mouse(int b) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = static_cast<Uint8>(b);
  return e;
}

class Capture : public ::testing::Test {
 protected:
  // The defaults describe player 1 on a one-slot profile with no pad on the port. GoogleTest
  // builds a new fixture for each test, so flags never carry over between tests.
  void SetUp() override {
    f.state = &s;
    ops = make_ops(&f);
    ctx.state = &s;
    ctx.selected_player = 0;
    ctx.key_slots = 1;
    ctx.port.pad_instance = kCapturePadNone;
    ctx.backend = kCaptureBackendOther;
    ctx.ops = &ops;
  }
  // Leaves capture_from_pad alone, so after a pad capture this arms a key capture only if the
  // engine cleared that flag when the earlier one ended.
  void start_key(int action) {
    s.capture_active = 1;
    s.capture_index = action;
    s.capture_alt_slot = 0;
    s.capture_mouse_ok = 1;
  }
  void start_pad(int action) {
    start_key(action);
    s.capture_from_pad = 1;
  }
  // Unlike start_key, this leaves capture_mouse_ok unset.
  void start_extra(int index, bool pad) {
    s.capture_active = 1;
    s.capture_extra = 1;
    s.capture_index = index;
    s.capture_from_pad = pad ? 1 : 0;
  }
  // Takes the event by value so that a freshly built temporary can be passed and still have an
  // address for the engine.
  bool feed(SDL_Event e) { return binds_capture_event(&ctx, &e); }
  std::vector<std::string> calls() { return f.calls; }

  BindCaptureState s{};
  Fake f;
  BindCaptureOps ops{};
  BindCaptureContext ctx{};
};

using V = std::vector<std::string>;

TEST_F(Capture, NoCaptureDeclinesEveryEvent) {
  EXPECT_FALSE(feed(key_down(SDLK_a, SDL_SCANCODE_A)));
  EXPECT_FALSE(feed(button(0, 0)));
  EXPECT_FALSE(feed(mouse(1)));
  EXPECT_TRUE(calls().empty());
}

// Stored player numbers start at 1, so selected_player 1 gives "key 2"; 29 is the scancode of Z.
TEST_F(Capture, PlayerKeyBindsScancodeAndEnds) {
  start_key(4);
  ctx.selected_player = 1;
  EXPECT_TRUE(feed(key_down(SDLK_z, SDL_SCANCODE_Z)));
  EXPECT_EQ(calls(), V{"key 2 4 29"});
  EXPECT_FALSE(s.capture_active);
  EXPECT_FALSE(feed(key_down(SDLK_x, SDL_SCANCODE_X)));  // capture over
}

// Swallowed means the call returns true with nothing bound. The mouse is refused here even though
// capture_mouse_ok is set, because the profile has a single key slot.
TEST_F(Capture, PlayerKeyCaptureSwallowsMouseAndPadOnOneSlotProfile) {
  start_key(0);
  EXPECT_TRUE(feed(mouse(1)));
  EXPECT_TRUE(feed(button(0, 0)));
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(s.capture_active);
}

TEST_F(Capture, TwoSlotProfilesRouteKeysAndMouse) {
  ctx.key_slots = 2;
  ctx.backend = kCaptureBackendAltKeys;
  start_key(3);
  s.capture_alt_slot = 1;
  feed(key_down(SDLK_q, SDL_SCANCODE_Q));
  start_key(5);
  feed(mouse(3));
  start_key(5);
  feed(mouse(6));  // not a mouse button we bind
  EXPECT_TRUE(s.capture_active);
  ctx.backend = kCaptureBackendInputCfg;
  start_key(2);
  s.capture_alt_slot = 0;
  feed(key_down(SDLK_w, SDL_SCANCODE_W));
  start_key(2);
  feed(key_down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE));
  // Mouse buttons share the code field with scancodes by adding 512, so button 3 becomes 515. In
  // the cfg lines the fourth number is the kind: 1 with scancode 26 for W, and 0 with code -1 for
  // an unbind.
  EXPECT_EQ(calls(), (V{"alt 1 3 1 20", "alt 1 5 0 515", "cfg 1 2 0 1 26", "cfg 1 2 0 0 -1"}));
}

TEST_F(Capture, ExtraKeyCaptureStoresScancodeAndIgnoresMouse) {
  ctx.key_slots = 2;
  start_extra(3, false);
  feed(mouse(1));
  EXPECT_TRUE(s.capture_active);
  feed(key_down(SDLK_F5, SDL_SCANCODE_F5));
  EXPECT_EQ(calls(), V{"xkey 62"});
  EXPECT_FALSE(s.capture_active);
  EXPECT_FALSE(s.capture_extra);
}

// Arms several kinds of capture at once to show that a single Escape clears all of their flags,
// not just those of the kind that would have handled the key.
TEST_F(Capture, EscapeEndsEveryCaptureWithoutBinding) {
  start_pad(1);
  s.map_all_active = 1;
  s.hotkey_capture_active = 1;
  s.camkey_capture_active = 1;
  EXPECT_TRUE(feed(key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)));
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(s.capture_active || s.capture_from_pad || s.map_all_active || s.hotkey_capture_active ||
               s.camkey_capture_active);
}

// Each capture here starts on the state the previous one left, so the test also relies on every
// unbind clearing its own flags. A pad unbind is kind 0; the other kinds store code 0.
TEST_F(Capture, BackspaceUnbindsPerCaptureKind) {
  const SDL_Event bs = key_down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
  start_pad(6);
  feed(bs);
  start_key(7);
  feed(bs);
  start_extra(2, true);
  feed(bs);
  start_extra(2, false);
  feed(bs);
  s.hotkey_capture_active = 1;
  s.hotkey_capture_index = 9;
  feed(bs);
  s.camkey_capture_active = 1;
  s.camkey_capture_index = 11;
  feed(bs);
  EXPECT_EQ(calls(), (V{"pad 1 6 0 0 0", "key 1 7 0", "xpad 0", "xkey 0", "hotkey 9 0 0", "cam 11 0"}));
  EXPECT_FALSE(s.capture_active || s.hotkey_capture_active || s.camkey_capture_active);
}

TEST_F(Capture, HeldBackspaceUnbindsOnceThenReachesNothing) {
  start_key(0);
  EXPECT_TRUE(feed(key_down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)));
  // The first press already ended the capture, so the repeats are declined and return false.
  EXPECT_FALSE(feed(key_down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, 1)));
  EXPECT_FALSE(feed(key_down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, 1)));
  EXPECT_EQ(calls(), V{"key 1 0 0"});
}

TEST_F(Capture, HotkeyWaitsThroughModifiersAndStoresModState) {
  s.hotkey_capture_active = 1;
  s.hotkey_capture_index = 1;
  EXPECT_TRUE(feed(key_down(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL)));
  EXPECT_TRUE(feed(key_down(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LCTRL | KMOD_LSHIFT)));
  EXPECT_TRUE(s.hotkey_capture_active);
  EXPECT_TRUE(calls().empty());
  // Other events are swallowed while it waits.
  EXPECT_TRUE(feed(mouse(1)));
  EXPECT_TRUE(feed(button(0, 0)));
  EXPECT_TRUE(feed(key_down(SDLK_r, SDL_SCANCODE_R, KMOD_LCTRL | KMOD_LSHIFT)));
  char want[64];
  std::snprintf(want, sizeof want, "hotkey 1 %d %d", static_cast<int>(SDLK_r), KMOD_LCTRL | KMOD_LSHIFT);
  EXPECT_EQ(calls(), V{want});
  EXPECT_FALSE(s.hotkey_capture_active);
}

TEST_F(Capture, HotkeyModifierScancodeRange) {
  s.hotkey_capture_active = 1;
  // Scancodes 224 to 231 are the left and right Ctrl, Shift, Alt and GUI keys. The keycode stays
  // the same throughout, so the range test must be on the scancode; 223, just below, binds and
  // ends the capture.
  for (int sc = 224; sc <= 231; ++sc) feed(key_down(SDLK_LCTRL, static_cast<SDL_Scancode>(sc)));
  EXPECT_TRUE(s.hotkey_capture_active);
  feed(key_down(SDLK_a, static_cast<SDL_Scancode>(223)));
  EXPECT_FALSE(s.hotkey_capture_active);
  EXPECT_EQ(calls().size(), 1u);
}

// Only a fresh Backspace press unbinds. An auto-repeat counts as an ordinary key here and binds
// scancode 42.
TEST_F(Capture, CameraKeyTakesAnyKeyIncludingRepeatedBackspace) {
  s.camkey_capture_active = 1;
  s.camkey_capture_index = 4;
  feed(key_down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, 1));
  EXPECT_EQ(calls(), V{"cam 4 42"});
  EXPECT_FALSE(s.camkey_capture_active);
}

// This product: pad capture with no pad on the port takes any pad.
TEST_F(Capture, PlayerPadAnyPadWhenPortHasNone) {
  start_pad(4);
  EXPECT_TRUE(feed(key_down(SDLK_a, SDL_SCANCODE_A)));  // keys do nothing
  EXPECT_TRUE(feed(button(3, 2, false)));                 // release binds nothing
  EXPECT_TRUE(feed(mouse(1)));
  EXPECT_TRUE(s.capture_active);
  EXPECT_TRUE(feed(button(3, 2)));
  EXPECT_EQ(calls(), V{"pad 1 4 1 2 0"});
  EXPECT_FALSE(s.capture_active);
}

// The threshold is 20000 inclusive in both directions, and the last number is the sign of the
// push. Kind 2 marks an axis, kind 1 a button.
TEST_F(Capture, PlayerPadAxisThreshold) {
  struct Case {
    int value;
    const char* want;  // null: nothing
  } cases[] = {
      {19999, nullptr}, {-19999, nullptr}, {0, nullptr},          {20000, "pad 1 0 2 1 1"},
      {-20000, "pad 1 0 2 1 -1"}, {32767, "pad 1 0 2 1 1"}, {-32768, "pad 1 0 2 1 -1"},
  };
  for (const Case& c : cases) {
    f.calls.clear();
    start_pad(0);
    feed(axis(0, 1, c.value));
    if (c.want) {
      EXPECT_EQ(calls(), V{c.want}) << c.value;
      EXPECT_FALSE(s.capture_active);
    } else {
      EXPECT_TRUE(calls().empty()) << c.value;
      EXPECT_TRUE(s.capture_active);
    }
    // A value under the threshold leaves the capture armed, so it is cancelled before the next
    // case.
    bind_capture_cancel(&s);
  }
}

TEST_F(Capture, PlayerPadExpectedPadFiltersOthers) {
  ctx.port.device = 2;
  ctx.port.pad_instance = 2;
  start_pad(1);
  feed(button(1, 0));
  feed(axis(1, 0, 30000));
  EXPECT_TRUE(calls().empty());
  feed(button(2, 1));
  EXPECT_EQ(calls(), V{"pad 1 1 1 1 0"});
}

// With no instance on the port, the engine looks the pad up by GUID and gets 5, so a press on pad
// 1 is ignored.
TEST_F(Capture, PlayerPadExpectedPadFromGuid) {
  ctx.port.device = 2;
  std::strcpy(ctx.port.pad_guid, "03000000aabbccdd");
  f.guid_pad = 5;
  start_pad(0);
  feed(button(1, 0));
  EXPECT_TRUE(calls().empty());
  feed(button(5, 0));
  EXPECT_EQ(calls(), V{"pad 1 0 1 0 0"});
}

// With these back ends an unknown pad is not replaced by whichever pad moves first: the capture
// stays armed and binds nothing.
TEST_F(Capture, PerGuidBackendsWaitWithoutAKnownPad) {
  for (int32_t backend : {kCaptureBackendAltKeys, kCaptureBackendInputCfg}) {
    ctx.backend = backend;
    start_pad(8);
    feed(button(0, 0));
    feed(axis(0, 4, 30000));
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(s.capture_active);
    bind_capture_cancel(&s);
  }
}

TEST_F(Capture, WaitForReleaseBlocksUntilPadIdle) {
  start_pad(2);
  s.capture_wait_release = 1;
  f.idle[0] = false;
  feed(button(0, 0));
  feed(axis(0, 0, 30000));
  EXPECT_TRUE(s.capture_wait_release);
  f.idle[0] = true;
  feed(button(0, 0, false));  // release passes the idle test: wait cleared, nothing bound
  EXPECT_FALSE(s.capture_wait_release);
  EXPECT_TRUE(calls().empty());
  feed(button(0, 3));
  EXPECT_EQ(calls(), V{"pad 1 2 1 3 0"});
}

// Action 1 accepts only its D-pad button here, action 5 refuses both D-pad and stick but takes a
// trigger, and action 17 accepts a stick axis.
TEST_F(Capture, AltKeysDirectionRules) {
  ctx.backend = kCaptureBackendAltKeys;
  ctx.port.device = 2;
  ctx.port.pad_instance = 1;
  start_pad(1);                     // down
  feed(button(1, 11));              // D-pad up: refused
  feed(button(1, 0));               // face button: refused
  feed(axis(1, 1, 30000));          // stick: not for action 1
  EXPECT_TRUE(calls().empty());
  feed(button(1, 12));
  start_pad(5);
  feed(button(1, 13));              // D-pad refused for other actions
  feed(axis(1, 0, -30000));         // stick refused outside 16..23
  EXPECT_EQ(calls().size(), 1u);
  feed(axis(1, 4, 30000));          // trigger is fine
  start_pad(17);
  feed(axis(1, 2, -30000));
  EXPECT_EQ(calls(), (V{"pad 1 1 1 12 0", "pad 1 5 2 4 1", "pad 1 17 2 2 -1"}));
}

TEST_F(Capture, ExtraPadButtonsAxesAndChords) {
  start_extra(0, true);
  EXPECT_TRUE(feed(key_down(SDLK_a, SDL_SCANCODE_A)));
  EXPECT_TRUE(feed(button(0, 4)));  // Back alone: nothing
  EXPECT_TRUE(s.capture_active);
  f.mask[0] = 1u << 4;              // Back held
  feed(button(0, 0));
  // A chord is stored as 1000 plus the mask of held buttons including the one just pressed: Back
  // is 16 and button 0 is 1, giving 1017.
  EXPECT_EQ(calls(), V{"xpad 1017"});
  EXPECT_FALSE(s.capture_active);

  f.calls.clear();
  f.mask[0] = 0;
  start_extra(0, true);
  feed(button(1, 0));
  start_extra(0, true);
  feed(axis(1, 1, 19999));          // under the threshold
  EXPECT_TRUE(s.capture_active);
  feed(axis(1, 1, -20000));
  start_extra(0, true);
  feed(axis(0, 5, 20000));
  start_extra(0, true);
  f.mask[2] = (1u << 9) | (1u << 10);  // three buttons: both shoulders held, start pressed
  feed(button(2, 6));
  // A lone button is its index plus 1, so button 0 gives 1. An axis is 100 plus twice its index,
  // plus 1 when positive: axis 1 negative gives 102, axis 5 positive 111. The three-button chord
  // is 1000 + 512 + 1024 + 64 = 2600.
  EXPECT_EQ(calls(), (V{"xpad 1", "xpad 102", "xpad 111", "xpad 2600"}));
}

TEST_F(Capture, ExtraPadIgnoresReleasesAndWaitFlag) {
  start_extra(0, true);
  s.capture_wait_release = 1;  // extra-list captures never wait
  f.idle[0] = false;
  feed(button(0, 1, false));
  EXPECT_TRUE(calls().empty());
  feed(button(0, 1));
  EXPECT_EQ(calls(), V{"xpad 2"});
}

// Map-all keeps the capture armed after each binding, so without the repeat check one held key
// would fill the following actions as well.
TEST_F(Capture, MapAllAdvancesAndSwallowsRepeats) {
  start_key(0);
  s.map_all_active = 1;
  feed(key_down(SDLK_a, SDL_SCANCODE_A));
  feed(key_down(SDLK_a, SDL_SCANCODE_A, 0, 1));  // held key: one binding only
  feed(key_down(SDLK_a, SDL_SCANCODE_A, 0, 1));
  EXPECT_EQ(f.map_all_next_calls, 1);
  EXPECT_EQ(calls(), V{"key 1 0 4"});
  EXPECT_TRUE(s.capture_active);
  EXPECT_EQ(s.capture_index, 1);
  feed(key_down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE));  // unbind also moves on
  EXPECT_EQ(f.map_all_next_calls, 2);
  EXPECT_EQ(s.capture_index, 2);
}

TEST_F(Capture, MapAllPadStepWaitsForRelease) {
  ctx.port.device = 2;
  ctx.port.pad_instance = 1;
  start_pad(0);
  s.map_all_active = 1;
  f.idle[1] = false;
  feed(button(1, 0));                // binds action 0; next step waits
  EXPECT_TRUE(s.capture_wait_release);
  feed(button(1, 0));                // still held: ignored
  EXPECT_EQ(calls().size(), 1u);
  f.idle[1] = true;
  // No event is needed to end the wait: the poll sees the idle pad and clears the flag, so the
  // next press binds action 1.
  binds_capture_pad_poll(&ctx);      // the poll clears the wait
  EXPECT_FALSE(s.capture_wait_release);
  feed(button(1, 1));
  EXPECT_EQ(calls(), (V{"pad 1 0 1 0 0", "pad 1 1 1 1 0"}));
}

// The poll can bind without an event, from the held-button mask. That happens here for a direction
// action on the AltKeys back end, once the port has an instance and the release wait is over.
TEST_F(Capture, PadPollRules) {
  ctx.backend = kCaptureBackendAltKeys;
  start_pad(2);
  s.capture_wait_release = 1;
  binds_capture_pad_poll(&ctx);  // no instance on the port: nothing
  EXPECT_TRUE(s.capture_wait_release);
  ctx.port.pad_instance = 3;
  f.idle[3] = false;
  f.mask[3] = 1u << 13;
  binds_capture_pad_poll(&ctx);
  EXPECT_TRUE(s.capture_wait_release);
  EXPECT_TRUE(calls().empty());
  f.idle[3] = true;
  binds_capture_pad_poll(&ctx);  // wait cleared, then the held D-pad left binds
  EXPECT_EQ(calls(), V{"pad 1 2 1 13 0"});
  EXPECT_FALSE(s.capture_active);

  // Other back ends and other actions are not polled.
  f.calls.clear();
  start_pad(4);
  f.mask[3] = 0xFFFF;
  binds_capture_pad_poll(&ctx);
  ctx.backend = kCaptureBackendOther;
  start_pad(0);
  binds_capture_pad_poll(&ctx);
  EXPECT_TRUE(calls().empty());
}

// With no callbacks nothing can be stored, yet the capture must still finish or it would go on
// swallowing input.
TEST_F(Capture, NullOpsTableStillEndsCaptures) {
  ctx.ops = nullptr;
  start_pad(0);
  EXPECT_TRUE(feed(button(0, 0)));
  EXPECT_FALSE(s.capture_active);
  start_extra(0, true);
  feed(button(0, 0));
  EXPECT_FALSE(s.capture_active);
}

}  // namespace
