// The key feed between SDL's events and Dear ImGui 1.86, on a headless
// context: keys pressed and released between two frames still read as
// pressed, one change per key per frame, in their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/imgui_compat.h"
#include "platform/imgui_key_feed.h"
#include "tests/support/headless_imgui.h"

namespace {

SDL_Event key(bool down, SDL_Scancode sc, Uint16 mod = KMOD_NONE, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event text(const char* t) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", t);
  return e;
}

class KeyFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    imgui_key_feed_reset(&feed_);
    tvx_test::HeadlessImGui::map_sdl_nav_keys();
  }

  // One frame as the windows run it: the events fed before it, the frame
  // (with the Return rule when asked), then the feed's end of frame. Returns
  // the keys of `watch` that read as pressed in it, as their SDL names.
  std::string frame(const std::vector<SDL_Scancode>& watch, bool return_activates = false,
                    bool* button_pressed = nullptr) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    if (return_activates) imgui_key_feed_return_activates();
    ImGui::NewFrame();
    std::string pressed;
    for (SDL_Scancode sc : watch)
      if (ImGui::IsKeyPressed(sc, false)) pressed += std::string(pressed.empty() ? "" : " ") + SDL_GetScancodeName(sc);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("keys", nullptr, ImGuiWindowFlags_NoDecoration);
    const bool clicked = ImGui::Button("Play");
    if (button_pressed) *button_pressed = *button_pressed || clicked;
    if (focus_button_) {
      ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
      ImGui::GetCurrentContext()->NavDisableHighlight = false;
      focus_button_ = false;
    }
    ImGui::End();
    ImGui::Render();
    imgui_key_feed_end_frame(&feed_);
    return pressed;
  }

  void feed(const std::vector<SDL_Event>& events) {
    for (const SDL_Event& e : events) imgui_key_feed_event(&feed_, &e);
  }

  tvx_test::HeadlessImGui imgui_;
  ImguiKeyFeed feed_{};
  bool focus_button_ = false;
};

// Presses and releases that all arrive before one frame come out one change
// per key per frame, in order: every press is seen, and nothing is left over.
TEST_F(KeyFeed, TapsWithinOneFrameAreEachSeenInOrder) {
  const std::vector<SDL_Scancode> watch = {SDL_SCANCODE_DOWN, SDL_SCANCODE_SPACE};
  struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<std::string> frames;  // pressed keys per frame, until nothing waits
  } cases[] = {
      {"one tap", {key(true, SDL_SCANCODE_DOWN), key(false, SDL_SCANCODE_DOWN)}, {"Down"}},
      {"two taps then another key",
       {key(true, SDL_SCANCODE_DOWN), key(false, SDL_SCANCODE_DOWN), key(true, SDL_SCANCODE_DOWN),
        key(false, SDL_SCANCODE_DOWN), key(true, SDL_SCANCODE_SPACE), key(false, SDL_SCANCODE_SPACE)},
       {"Down", "", "Down", "Space"}},
      // Two keys down together reach Dear ImGui in the same frame.
      {"chord", {key(true, SDL_SCANCODE_DOWN), key(true, SDL_SCANCODE_SPACE)}, {"Down Space"}},
      // Repeats of a held key are no change; its release is the second.
      {"repeats",
       {key(true, SDL_SCANCODE_SPACE), key(true, SDL_SCANCODE_SPACE, KMOD_NONE, true),
        key(true, SDL_SCANCODE_SPACE, KMOD_NONE, true), key(false, SDL_SCANCODE_SPACE)},
       {"Space"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    imgui_key_feed_reset(&feed_);
    frame(watch);
    feed(c.events);
    std::vector<std::string> got;
    while (got.size() < 10) {
      got.push_back(frame(watch));
      if (imgui_key_feed_waiting(&feed_) == 0) break;
    }
    // One more frame shows nothing stuck down or pressed again.
    EXPECT_EQ(frame(watch), "");
    EXPECT_EQ(got, c.frames);
    ImGuiIO& io = ImGui::GetIO();
    if (c.events.back().type == SDL_KEYUP) {
      EXPECT_FALSE(io.KeysDown[c.events.back().key.keysym.scancode]);
    }
    io.KeysDown[SDL_SCANCODE_DOWN] = io.KeysDown[SDL_SCANCODE_SPACE] = false;
  }
}

// Without the feed the same tap never shows: Dear ImGui 1.86 compares the
// key-down array between frames only.
TEST_F(KeyFeed, ATapHandedStraightToTheBackendIsLost) {
  const std::vector<SDL_Scancode> watch = {SDL_SCANCODE_DOWN};
  frame(watch);
  const SDL_Event down = key(true, SDL_SCANCODE_DOWN), up = key(false, SDL_SCANCODE_DOWN);
  imgui_key_feed_event(nullptr, &down);
  imgui_key_feed_event(nullptr, &up);
  EXPECT_EQ(frame(watch), "");
}

// Text typed after a key that waits waits with it, so typing order holds;
// the pointer's events pass at once.
TEST_F(KeyFeed, TextWaitsBehindAWaitingKeyAndThePointerDoesNot) {
  const std::vector<SDL_Scancode> watch = {SDL_SCANCODE_BACKSPACE};
  frame(watch);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  feed({key(true, SDL_SCANCODE_BACKSPACE), key(false, SDL_SCANCODE_BACKSPACE), text("x"), wheel});
  ImGuiIO& io = ImGui::GetIO();
  EXPECT_EQ(io.InputQueueCharacters.Size, 0) << "the text came after the waiting release";
  EXPECT_EQ(io.MouseWheel, 1.0f);
  EXPECT_EQ(imgui_key_feed_waiting(&feed_), 2);
  EXPECT_EQ(frame(watch), "Backspace");
  ASSERT_EQ(io.InputQueueCharacters.Size, 1) << "handed over for the next frame";
  EXPECT_EQ(io.InputQueueCharacters[0], ImWchar('x'));
  EXPECT_EQ(imgui_key_feed_waiting(&feed_), 0);
}

// The modifiers Dear ImGui sees are the event's own, also for a key that
// waited a frame (SDL's present state has moved on by then).
TEST_F(KeyFeed, ModifiersComeFromTheEvent) {
  const std::vector<SDL_Scancode> watch = {SDL_SCANCODE_TAB};
  frame(watch);
  feed({key(true, SDL_SCANCODE_TAB, KMOD_LSHIFT), key(false, SDL_SCANCODE_TAB, KMOD_LSHIFT),
        key(true, SDL_SCANCODE_TAB, KMOD_LCTRL), key(false, SDL_SCANCODE_TAB, KMOD_NONE)});
  ImGuiIO& io = ImGui::GetIO();
  EXPECT_TRUE(io.KeyShift);
  EXPECT_FALSE(io.KeyCtrl);
  frame(watch);  // the first release
  EXPECT_TRUE(io.KeyShift);
  frame(watch);  // the second press
  EXPECT_FALSE(io.KeyShift);
  EXPECT_TRUE(io.KeyCtrl);
  frame(watch);
  EXPECT_FALSE(io.KeyCtrl);
}

// Return (and keypad Enter) press the focused button as Space does where
// the window asks for it; without the rule Return leaves a button alone.
TEST_F(KeyFeed, ReturnPressesTheFocusedButtonWhereAsked) {
  struct Case {
    SDL_Scancode sc;
    bool rule;
    bool pressed;
  } cases[] = {{SDL_SCANCODE_RETURN, true, true},
               {SDL_SCANCODE_KP_ENTER, true, true},
               {SDL_SCANCODE_SPACE, false, true},
               {SDL_SCANCODE_RETURN, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(SDL_GetScancodeName(c.sc)) + (c.rule ? " with the rule" : " without"));
    imgui_key_feed_reset(&feed_);
    focus_button_ = true;
    frame({}, c.rule);
    frame({}, c.rule);
    bool pressed = false;
    feed({key(true, c.sc), key(false, c.sc)});
    for (int i = 0; i < 4; ++i) frame({}, c.rule, &pressed);
    EXPECT_EQ(pressed, c.pressed);
  }
}

// While a binding capture runs, what it takes stays away from Dear ImGui:
// presses of keys, mouse and pad buttons, pad axes, text. Releases, motion
// and window events (a loss of focus) pass, so the key that started the
// capture and is let go during it does not stay down after it.
TEST_F(KeyFeed, ACaptureHoldsBackPressesAndPassesReleases) {
  struct Case {
    Uint32 type;
    bool passes;
  } cases[] = {{SDL_KEYDOWN, false},          {SDL_TEXTINPUT, false},         {SDL_TEXTEDITING, false},
               {SDL_MOUSEBUTTONDOWN, false},  {SDL_MOUSEWHEEL, false},        {SDL_CONTROLLERBUTTONDOWN, false},
               {SDL_CONTROLLERAXISMOTION, false}, {SDL_JOYBUTTONDOWN, false}, {SDL_JOYAXISMOTION, false},
               {SDL_JOYHATMOTION, false},     {SDL_KEYUP, true},              {SDL_MOUSEBUTTONUP, true},
               {SDL_CONTROLLERBUTTONUP, true}, {SDL_JOYBUTTONUP, true},       {SDL_MOUSEMOTION, true},
               {SDL_WINDOWEVENT, true},       {SDL_QUIT, true}};
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = c.type;
    EXPECT_EQ(imgui_key_feed_capture_passes(&e), c.passes) << "event type 0x" << std::hex << c.type;
  }
  EXPECT_FALSE(imgui_key_feed_capture_passes(nullptr));
}

// The key that started a capture, let go during it: by the rule its release
// reaches Dear ImGui, and the next press of it reads as a press again (held
// back, the key would stay down and the next press would change nothing).
TEST_F(KeyFeed, AReleaseDuringACaptureLeavesNoKeyDown) {
  const std::vector<SDL_Scancode> watch = {SDL_SCANCODE_RETURN};
  frame(watch);
  feed({key(true, SDL_SCANCODE_RETURN)});
  EXPECT_EQ(frame(watch), "Return");
  // The capture runs: the release passes, a press of another key does not.
  for (const SDL_Event& e : {key(false, SDL_SCANCODE_RETURN), key(true, SDL_SCANCODE_Q), key(false, SDL_SCANCODE_Q)})
    if (imgui_key_feed_capture_passes(&e)) feed({e});
  frame(watch);
  EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_RETURN]);
  EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_Q]);
  feed({key(true, SDL_SCANCODE_RETURN), key(false, SDL_SCANCODE_RETURN)});
  EXPECT_EQ(frame(watch), "Return");
}

}  // namespace
