// Event routing and shortcut actions of the in-game frontend, in-process:
// synthetic SDL events through frontend_handle_event against the fake host
// record, with a window of SDL's dummy video driver where fullscreen needs
// one and a stand-in keyboard state for the release wait.
#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/frontend_events.h"
#include "frontend/frontend_script.h"
#include "frontend/frontend_speed.h"
#include "frontend/shortcut_bindings.h"
#include "host/host_tick.h"
#include "tests/frontend/frontend_menu_fixture.h"

namespace {

using menu_test::g_fake;
using menu_test::MenuTest;

uint8_t g_keys[SDL_NUM_SCANCODES];
const uint8_t* fake_keyboard(int* count) {
  if (count) *count = SDL_NUM_SCANCODES;
  return g_keys;
}

SDL_Event key(bool down, int scancode, bool repeat = false, uint16_t mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = SDL_Scancode(scancode);
  e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
  e.key.keysym.mod = mod;
  return e;
}
SDL_Event button(bool down, int b) {
  SDL_Event e{};
  e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  e.cbutton.button = uint8_t(b);
  e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
  return e;
}
SDL_Event axis(int a, int value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.axis = uint8_t(a);
  e.caxis.value = int16_t(value);
  return e;
}
SDL_Event text(const char* t) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, t, sizeof e.text.text);
  return e;
}

constexpr int kF5 = SDL_SCANCODE_F5;    // save_state
constexpr int kF9 = SDL_SCANCODE_F9;    // toggle_mute
constexpr int kF10 = SDL_SCANCODE_F10;  // toggle_menu
constexpr int kP = SDL_SCANCODE_P;      // pause
constexpr int kO = SDL_SCANCODE_O;      // frame_advance
constexpr int kEsc = SDL_SCANCODE_ESCAPE;
constexpr int kReturn = SDL_SCANCODE_RETURN;
constexpr int kX = SDL_SCANCODE_X;  // no shortcut: a gameplay key
constexpr int kRightTrigger = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;  // fast_forward

class EventsTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    FrontendState& s = *frontend_state();
    s.initialised = true;
    s.imgui_ready = false;
    s.menu_active = false;
    s.release_wait = false;
    s.settings_text_input = s.settings_popup_open = false;
    s.held_mask = 0;
    s.held_frames = 0;
    s.pad_pressed = 0;
    shortcut_held_clear(shortcut_held_state());
    for (int16_t& v : shortcut_held_state()->axis_values) v = 0;
    binding_capture_cancel();
    frontend_speed_reset(frontend_speed_state());
    frontend_script_clear(frontend_script());
    std::fill(std::begin(g_keys), std::end(g_keys), 0);
    frontend_set_keyboard_state(fake_keyboard);
  }
  void TearDown() override {
    FrontendState& s = *frontend_state();
    if (window_) {
      s.window = nullptr;
      SDL_DestroyWindow(window_);
      SDL_VideoQuit();
      SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    s.initialised = false;
    s.imgui_ready = false;
    frontend_set_keyboard_state(nullptr);
    frontend_script_clear(frontend_script());
    MenuTest::TearDown();
  }
  // A hidden window of the dummy video driver for fullscreen changes.
  bool make_window() {
    // The dummy driver only offers itself when the hint names it.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_VideoInit("dummy") != 0) return false;
    window_ = SDL_CreateWindow("events", 0, 0, 640, 448, SDL_WINDOW_HIDDEN);
    frontend_state()->window = window_;
    frontend_state()->fullscreen_mode = 0;
    return window_ != nullptr;
  }
  bool menu_open() { return settings_menu_is_open(menu()) != 0; }
  SDL_Window* window_ = nullptr;
};

// ---- the routing table -----------------------------------------------------------------------

struct Step {
  SDL_Event event;
  int consumed;                     // frontend_handle_event's answer
  std::function<std::string()> after;  // "" when the state after the event is right
};

struct RoutingCase {
  const char* name;
  std::function<void(EventsTest*)> setup;
  std::vector<Step> steps;
};

std::string want(bool ok, const std::string& what) { return ok ? "" : what; }

size_t saves() { return g_fake.save_paths.size(); }
FrontendState& st() { return *frontend_state(); }

TEST_F(EventsTest, RoutingTable) {
  auto capture = [](int device) {
    return [device](EventsTest*) { ASSERT_EQ(binding_capture_start(kShortcutPause, device, 1), 1); };
  };
  auto capture_left = []() {
    const InputBinding k = shortcut_keyboard_binding(kShortcutPause, 1);
    const InputBinding c = shortcut_controller_binding(kShortcutPause, 1);
    return want(k.kind == kBindingNone && c.kind == kBindingNone, "a binding was committed");
  };
  const std::vector<RoutingCase> cases = {
      {"held save key saves once, again after a release",
       nullptr,
       {{key(true, kF5), 0, [] { return want(saves() == 1, "one save on the press"); }},
        {key(true, kF5, true), 0, [] { return want(saves() == 1, "no save on a repeat"); }},
        {key(true, kF5, true), 0, [] { return want(saves() == 1, "no save on a repeat"); }},
        {key(false, kF5), 0, [] { return want(saves() == 1, "no save on the release"); }},
        {key(true, kF5), 0, [] { return want(saves() == 2, "a second save on the next press"); }}}},
      {"one key bound to two actions fires both, lower id first",
       [](EventsTest*) { runtime_prefs()->keyboard[kShortcutToggleMute][1] = InputBinding{kBindingKey, kF5}; },
       {{key(true, kF5), 0, [] {
           // The save's notice came first, the mute's replaced it.
           return want(saves() == 1 && runtime_prefs()->audio_muted && st().notice_text == "Audio muted.",
                       "save then mute; notice " + st().notice_text);
         }}}},
      {"axis moving below the threshold releases, a trigger at +16000 holds",
       nullptr,
       {{axis(kRightTrigger, 20000), 0, [] { return want(frontend_speed_state()->fast_forward_held, "held"); }},
        {axis(kRightTrigger, 10000), 0, [] { return want(!frontend_speed_state()->fast_forward_held, "released"); }},
        {axis(kRightTrigger, 16000), 0, [] { return want(frontend_speed_state()->fast_forward_held, "held"); }},
        {axis(kRightTrigger, 15999), 0, [] { return want(!frontend_speed_state()->fast_forward_held, "released"); }},
        {axis(SDL_CONTROLLER_AXIS_LEFTX, -32768), 0,
         [] { return want(!frontend_speed_state()->fast_forward_held, "an unbound axis holds nothing"); }}}},
      {"F11 toggles once however long held; Alt+Return toggles; Return alone does not",
       nullptr,
       {{key(true, SDL_SCANCODE_F11), 1, [] { return want(st().fullscreen_mode == 1, "desktop fullscreen"); }},
        {key(true, SDL_SCANCODE_F11, true), 0, [] { return want(st().fullscreen_mode == 1, "repeat: unchanged"); }},
        {key(true, SDL_SCANCODE_F11, true), 0, [] { return want(st().fullscreen_mode == 1, "repeat: unchanged"); }},
        {key(false, SDL_SCANCODE_F11), 0, [] { return want(st().fullscreen_mode == 1, "release: unchanged"); }},
        {key(true, kReturn, false, KMOD_LALT), 1, [] { return want(st().fullscreen_mode == 0, "windowed"); }},
        {key(false, kReturn), 0, nullptr},
        {key(true, kReturn, false, KMOD_RALT), 1, [] { return want(st().fullscreen_mode == 1, "fullscreen"); }},
        {key(true, kReturn, false, KMOD_RALT), 1, [] { return want(st().fullscreen_mode == 0, "windowed"); }},
        {key(true, kReturn), 0, [] { return want(st().fullscreen_mode == 0, "Return alone: unchanged"); }}}},
      {"F11 picks exclusive fullscreen when the host's setting says so",
       [](EventsTest*) { host_settings()->fullscreen = 2; },
       {{key(true, SDL_SCANCODE_F11), 1, [] { return want(st().fullscreen_mode == 2, "exclusive"); }},
        {key(false, SDL_SCANCODE_F11), 0, nullptr},
        {key(true, SDL_SCANCODE_F11), 1, [] { return want(st().fullscreen_mode == 0, "windowed"); }}}},
      {"toggle_menu key types into an active text field of the Settings window",
       [](EventsTest*) {
         runtime_prefs()->keyboard[kShortcutToggleMenu][0] = InputBinding{kBindingKey, SDL_SCANCODE_M};
         st().settings_window_open = true;
         st().imgui_ready = true;  // Dear ImGui sees every event first
         frontend_sync_menu_state();
         st().settings_text_input = true;
       },
       {{key(true, SDL_SCANCODE_M), 1, [] { return want(st().settings_window_open, "window stays open"); }},
        {text("m"), 1, [] {
           const ImVector<ImWchar>& q = ImGui::GetIO().InputQueueCharacters;
           return want(q.Size == 1 && q[0] == 'm', "Dear ImGui got the character");
         }},
        {key(false, SDL_SCANCODE_M), 1, nullptr},
        // Once the field is left (after this press), the same key closes the window.
        {key(true, SDL_SCANCODE_M), 1, [] {
           const bool open = st().settings_window_open;
           st().settings_text_input = false;
           return want(open, "still open");
         }},
        {key(false, SDL_SCANCODE_M), 1, nullptr},
        {key(true, SDL_SCANCODE_M), 1, [] { return want(!st().settings_window_open && !frontend_menu_is_open(),
                                                        "both closed"); }}}},
      {"Escape from the Settings window opens the menu; later Escapes are the menu's back",
       [](EventsTest*) {
         st().settings_window_open = true;
         frontend_sync_menu_state();
       },
       {{key(true, kEsc, true), 1, [] { return want(st().settings_window_open, "a repeat does nothing"); }},
        {key(true, kEsc), 1, [] {
           return want(!st().settings_window_open && settings_menu_is_open(st().menu), "menu instead of window");
         }},
        {key(false, kEsc), 1, nullptr},
        {key(true, kReturn), 1, [] { return want(st().menu->in_category == 1, "entered a category"); }},
        {key(false, kReturn), 1, nullptr},
        {key(true, kEsc), 1, [] {
           return want(st().menu->in_category == 0 && settings_menu_is_open(st().menu), "back to the categories");
         }},
        {key(false, kEsc), 1, nullptr},
        {key(true, kEsc), 1, [] { return want(!frontend_menu_is_open(), "menu closed"); }}}},
      {"Escape or B stay with the Settings window while a popup or text field needs them",
       [](EventsTest*) {
         st().settings_window_open = true;
         frontend_sync_menu_state();
         st().settings_popup_open = true;
       },
       {{key(true, kEsc), 1, [] { return want(st().settings_window_open && !settings_menu_is_open(st().menu),
                                              "popup: window stays"); }},
        {button(true, SDL_CONTROLLER_BUTTON_B), 1, [] {
           st().settings_popup_open = false;
           return want(st().settings_window_open, "popup: window stays");
         }},
        {button(false, SDL_CONTROLLER_BUTTON_B), 1, nullptr},
        {button(true, SDL_CONTROLLER_BUTTON_B), 1, [] {
           return want(!st().settings_window_open && settings_menu_is_open(st().menu), "B: menu instead of window");
         }}}},
      {"keyboard capture: Escape cancels, controller events are ignored",
       capture(kCaptureKeyboard),
       {{button(true, SDL_CONTROLLER_BUTTON_A), 1, [] { return want(binding_capture_active(), "still waiting"); }},
        {button(false, SDL_CONTROLLER_BUTTON_A), 1, nullptr},
        {axis(kRightTrigger, 32767), 1, [] {
           return want(binding_capture_active() && !frontend_speed_state()->fast_forward_held, "still waiting");
         }},
        {key(true, kEsc), 1, [capture_left] { return binding_capture_active() ? "not cancelled" : capture_left(); }},
        // The release reaches the menu routing, which keeps Escape.
        {key(false, kEsc), 1, [] { return want(!frontend_menu_is_open(), "the menu stays closed"); }}}},
      {"controller capture: Guide cancels, key presses are consumed without effect",
       capture(kCaptureController),
       {{key(true, kF5), 1, [] { return want(binding_capture_active() && saves() == 0, "waiting, nothing saved"); }},
        {key(false, kF5), 1, nullptr},
        {key(true, kEsc), 1, [] { return want(binding_capture_active() && !frontend_menu_is_open(),
                                              "Escape neither cancels nor opens the menu"); }},
        {button(true, SDL_CONTROLLER_BUTTON_GUIDE), 1,
         [capture_left] {
           return binding_capture_active() || frontend_menu_is_open() ? "not cancelled, or the menu opened"
                                                                       : capture_left();
         }}}},
      {"frame advance while running pauses without advancing; each further press adds one tick",
       nullptr,
       {{key(true, kO), 0, [] {
           return want(st().paused && st().frame_advance_count == 0 && g_fake.cleared_audio == 1,
                       "paused, nothing to advance, audio cleared");
         }},
        {key(false, kO), 0, nullptr},
        {key(true, kO), 0, [] { return want(st().paused && st().frame_advance_count == 1, "one tick due"); }},
        {key(true, kO, true), 0, [] { return want(st().frame_advance_count == 1, "a repeat adds none"); }},
        {key(false, kO), 0, nullptr},
        {key(true, kO), 0, [] { return want(st().frame_advance_count == 2, "two ticks due"); }},
        {key(true, kP), 0, [] {
           return want(!st().paused && st().frame_advance_count == 0 && g_fake.cleared_audio == 2,
                       "resumed, count cleared, audio cleared");
         }},
        {key(false, kP), 0, nullptr},
        {key(true, kP), 0, [] { return want(st().paused, "paused again"); }}}},
      {"gameplay input is consumed while a menu is open and blocked until every key is up",
       nullptr,
       {{key(true, kX), 0, [] {
           g_keys[kX] = 1;
           return want(frontend_blocks_game_input() == 0, "open play");
         }},
        {key(true, kEsc), 1, [] { return want(frontend_menu_is_open() && frontend_blocks_game_input() == 1, "menu"); }},
        {key(false, kEsc), 1, nullptr},
        {key(true, kF5), 1, [] { return want(saves() == 0, "no save from the menu"); }},
        {key(false, kF5), 1, nullptr},
        {axis(kRightTrigger, 32767), 1, [] { return want(!frontend_speed_state()->fast_forward_held, "no hold"); }},
        {axis(kRightTrigger, 0), 1, nullptr},
        {button(true, SDL_CONTROLLER_BUTTON_X), 1, nullptr},
        {button(false, SDL_CONTROLLER_BUTTON_X), 1, nullptr},
        {text("x"), 1, nullptr},
        {key(true, kEsc), 1, [] { return want(!frontend_menu_is_open(), "menu closed"); }},
        {key(false, kEsc), 1, [] { return want(frontend_blocks_game_input() == 1, "X is still down"); }},
        {key(false, kX), 0, [] {
           g_keys[kX] = 0;
           return want(frontend_blocks_game_input() == 0, "every key is up");
         }},
        {key(true, kF5), 0, [] { return want(saves() == 1, "shortcuts work again"); }}}},
      {"Guide opens and closes the menu; a toggle_menu button closes both",
       nullptr,
       {{button(true, SDL_CONTROLLER_BUTTON_GUIDE), 1, [] { return want(settings_menu_is_open(st().menu), "open"); }},
        {button(false, SDL_CONTROLLER_BUTTON_GUIDE), 1, nullptr},
        {button(true, SDL_CONTROLLER_BUTTON_A), 1, [] { return want(st().menu->in_category == 1, "A accepts"); }},
        {button(true, SDL_CONTROLLER_BUTTON_B), 1, [] { return want(st().menu->in_category == 0, "B goes back"); }},
        {button(true, SDL_CONTROLLER_BUTTON_GUIDE), 1, [] { return want(!frontend_menu_is_open(), "closed"); }},
        // The default toggle_menu button (left stick click) opens the Settings window...
        {button(true, SDL_CONTROLLER_BUTTON_LEFTSTICK), 0, [] { return want(st().settings_window_open, "window"); }},
        {button(false, SDL_CONTROLLER_BUTTON_LEFTSTICK), 1, nullptr},
        // ...Guide trades it for the menu, and the right stick click closes both.
        {button(true, SDL_CONTROLLER_BUTTON_GUIDE), 1, [] {
           return want(!st().settings_window_open && settings_menu_is_open(st().menu), "menu instead");
         }},
        {button(true, SDL_CONTROLLER_BUTTON_RIGHTSTICK), 1, [] { return want(!frontend_menu_is_open(), "closed"); }}}},
      {"quit, window events and other kinds go on to the host",
       nullptr,
       {{[] {
          SDL_Event e{};
          e.type = SDL_QUIT;
          return e;
        }(),
         0, nullptr},
        {[] {
          SDL_Event e{};
          e.type = SDL_WINDOWEVENT;
          e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
          return e;
        }(),
         0, [] { return want(st().viewport.width == 640 && st().viewport.height == 448, "viewport recomputed"); }},
        {text("x"), 0, nullptr},
        {button(true, SDL_CONTROLLER_BUTTON_B), 0, nullptr},
        {key(true, kX), 0, nullptr}}},
  };
  for (const RoutingCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_TRUE(make_window()) << SDL_GetError();
    ImGui::GetIO().InputQueueCharacters.resize(0);
    if (c.setup) c.setup(this);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      EXPECT_EQ(frontend_handle_event(&step.event), step.consumed) << "step " << i;
      if (step.after) {
        EXPECT_EQ(step.after(), "") << "step " << i;
      }
    }
  }
}

// ---- effects -------------------------------------------------------------------------------

TEST_F(EventsTest, OverlayAndMuteAreSavedAndMuteIsAnnounced) {
  const std::string prefs = dir_.path() + "/runtime_prefs.ini";
  SDL_Event e = key(true, SDL_SCANCODE_F1);
  EXPECT_EQ(frontend_handle_event(&e), 0);
  EXPECT_TRUE(runtime_prefs()->diag_show_overlay);
  EXPECT_NE(host_test::slurp(prefs).find("diag.show_overlay=1\n"), std::string::npos);
  e = key(true, kF9);
  frontend_handle_event(&e);
  EXPECT_NE(host_test::slurp(prefs).find("audio.muted=1\n"), std::string::npos);
  EXPECT_EQ(st().notice_text, "Audio muted.");
  e = key(false, kF9);
  frontend_handle_event(&e);
  e = key(true, kF9);
  frontend_handle_event(&e);
  EXPECT_NE(host_test::slurp(prefs).find("audio.muted=0\n"), std::string::npos);
  EXPECT_EQ(st().notice_text, "Audio unmuted.");
  // The mute notice shows even with save and slot notices off.
  runtime_prefs()->notify_save_load = runtime_prefs()->notify_slot = false;
  st().notice_text.clear();
  frontend_shortcut_effect(kShortcutToggleMute);
  EXPECT_EQ(st().notice_text, "Audio muted.");
}

TEST_F(EventsTest, SlotActionsSelectSaveAndLoadTheSelectedSlot) {
  frontend_shortcut_effect(kShortcutPreviousStateSlot);  // wraps from slot 1 to 10
  EXPECT_EQ(runtime_prefs()->savestate_slot, 9);
  frontend_shortcut_effect(kShortcutNextStateSlot);
  frontend_shortcut_effect(kShortcutNextStateSlot);
  EXPECT_EQ(runtime_prefs()->savestate_slot, 1);
  frontend_shortcut_effect(kShortcutSaveState);
  ASSERT_EQ(g_fake.save_paths.size(), 1u);
  EXPECT_EQ(g_fake.save_paths[0], dir_.path() + "/QWIMB.state2");
  host_test::write_file(g_fake.save_paths[0], "state");
  frontend_shortcut_effect(kShortcutLoadState);
  EXPECT_EQ(g_fake.loads, 1);
  EXPECT_EQ(st().status_text, "Load slot 2 succeeded: " + dir_.path() + "/QWIMB.state2");
}

TEST_F(EventsTest, FastForwardToggleAndHoldSetTheSpeed) {
  const FrontendSpeedState& speed = *frontend_speed_state();
  SDL_Event e = key(true, SDL_SCANCODE_GRAVE);  // toggle_max_speed
  frontend_handle_event(&e);
  EXPECT_TRUE(speed.max_speed_on);
  EXPECT_EQ(frontend_effective_speed_percent(), kSpeedUnlimited);
  e = key(false, SDL_SCANCODE_GRAVE);
  frontend_handle_event(&e);
  e = key(true, SDL_SCANCODE_GRAVE);
  frontend_handle_event(&e);
  EXPECT_FALSE(speed.max_speed_on);
  e = key(true, SDL_SCANCODE_TAB);  // fast_forward, held
  frontend_handle_event(&e);
  EXPECT_TRUE(speed.fast_forward_held);
  EXPECT_EQ(frontend_effective_speed_percent(), 250);
  e = key(false, SDL_SCANCODE_TAB);
  frontend_handle_event(&e);
  EXPECT_FALSE(speed.fast_forward_held);
  EXPECT_EQ(frontend_effective_speed_percent(), 100);
}

TEST_F(EventsTest, ScriptPressesFireOnTheirTickAndHoldsLastTheirCount) {
  const std::string text = "2 press save_state\n3 hold fast_forward 3\n7 press toggle_menu\n";
  ASSERT_EQ(frontend_script_parse(text.data(), text.size(), nullptr, frontend_script(), nullptr), 1);
  std::vector<std::string> seen;
  for (int tick = 1; tick <= 8; ++tick) {
    frontend_before_tick(nullptr);
    seen.push_back(std::to_string(saves()) + (frontend_speed_state()->fast_forward_held ? "F" : "-") +
                   (st().settings_window_open ? "W" : "-"));
  }
  // Saved once at 2 and released at 3; the hold spans 3..5; the Settings
  // window opened at 7 and stays open after the release.
  EXPECT_EQ(seen, (std::vector<std::string>{"0--", "1--", "1F-", "1F-", "1F-", "1--", "1-W", "1-W"}));
}

TEST_F(EventsTest, PausedTicksCountTheInputTheyRanWith) {
  st().paused = true;
  InputState in{};
  in.buttons[0] = 0x40;
  frontend_before_tick(&in);
  frontend_before_tick(&in);
  EXPECT_EQ(st().held_mask, 0x40);
  EXPECT_EQ(st().held_frames, 2u);
  in.buttons[0] = 0x50;
  frontend_before_tick(&in);
  EXPECT_EQ(st().held_mask, 0x50);
  EXPECT_EQ(st().held_frames, 1u);
  frontend_shortcut_effect(kShortcutPause);  // resuming clears the count
  EXPECT_EQ(st().held_mask, 0);
  EXPECT_EQ(st().held_frames, 0u);
}

TEST_F(EventsTest, ControllerPressesAreKeptForTheNextFrame) {
  SDL_Event e = button(true, SDL_CONTROLLER_BUTTON_B);
  frontend_handle_event(&e);
  EXPECT_TRUE(frontend_pad_pressed(SDL_CONTROLLER_BUTTON_B));
  EXPECT_FALSE(frontend_pad_pressed(SDL_CONTROLLER_BUTTON_A));
  EXPECT_FALSE(frontend_pad_pressed(-1));
  EXPECT_FALSE(frontend_pad_pressed(40));
  frontend_pad_pressed_clear();
  EXPECT_FALSE(frontend_pad_pressed(SDL_CONTROLLER_BUTTON_B));
}

TEST_F(EventsTest, NothingIsRoutedBeforeInit) {
  st().initialised = false;
  SDL_Event e = key(true, kF5);
  EXPECT_EQ(frontend_handle_event(&e), 0);
  EXPECT_EQ(saves(), 0u);
  st().initialised = true;
  EXPECT_EQ(frontend_handle_event(nullptr), 0);
}

}  // namespace
