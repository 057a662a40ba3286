// The launcher's keyboard rules on a headless Dear ImGui, fed through the
// key feed as the launcher's loop feeds it: cards inside layout children
// entered with one Return and left with one Escape, the first Return with
// no frame showing, which Escape is left for the view to take, and where
// that Escape goes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/launcher_nav.h"
#include "platform/imgui_key_feed.h"
#include "tests/support/headless_imgui.h"
#include "tests/support/launcher_models.h"

namespace {

SDL_Event key(bool down, SDL_Scancode sc, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = sc;
  return e;
}

class LauncherNav : public ::testing::Test {
 protected:
  void SetUp() override {
    imgui_key_feed_reset(&feed_);
    launcher_nav_reset();
    tvx_test::HeadlessImGui::map_sdl_nav_keys();
  }
  void TearDown() override { launcher_nav_reset(); }

  // One frame as the launcher's loop runs it: the Return rule and the
  // launcher's rules around NewFrame, draw() in a full-size window, then the
  // feed's end of frame. Returns whether any frame saw a free Escape.
  bool frame(const std::function<void()>& draw) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    imgui_key_feed_return_activates();
    launcher_nav_before(&mark_);
    ImGui::NewFrame();
    launcher_nav_after(&mark_);
    launcher_nav_frame_begun();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("launcher", nullptr, ImGuiWindowFlags_NoDecoration);
    draw();
    ImGui::End();
    ImGui::Render();
    imgui_key_feed_end_frame(&feed_);
    return mark_.escape_free;
  }

  // A key tapped within one frame, or held down over `held` frames; then
  // frames until the feed is empty. True when one of them had a free Escape.
  bool press(SDL_Scancode sc, int held, const std::function<void()>& draw) {
    bool free = false;
    if (held > 0) {
      const SDL_Event d = key(true, sc);
      imgui_key_feed_event(&feed_, &d);
      for (int i = 0; i < held; ++i) free = frame(draw) || free;
      const SDL_Event u = key(false, sc);
      imgui_key_feed_event(&feed_, &u);
    } else {
      const SDL_Event d = key(true, sc), u = key(false, sc);
      imgui_key_feed_event(&feed_, &d);
      imgui_key_feed_event(&feed_, &u);
    }
    for (int i = 0; i < 3; ++i) free = frame(draw) || free;
    return free;
  }

  tvx_test::HeadlessImGui imgui_;
  ImguiKeyFeed feed_{};
  LauncherNavMark mark_{};
};

// The launcher's nesting: a button above, then layout children two deep
// (the body, a column) holding a bordered card with two buttons, as the
// Player cards sit in the dashboard.
struct CardPage {
  ImGuiID top = 0, first = 0, card = 0;
  bool focus_top = false;
  void draw() {
    ImGui::Button("Top", ImVec2(120, 30));
    top = ImGui::GetItemID();
    if (focus_top) {
      ImGui::SetFocusID(top, ImGui::GetCurrentWindow());
      ImGui::GetCurrentContext()->NavDisableHighlight = false;
      focus_top = false;
    }
    launcher_layout_begin("body", ImVec2(0, 400));
    launcher_layout_begin("column", ImVec2(360, 0), true);
    ImGui::BeginChild("card", ImVec2(340, 120), true);
    card = ImGui::GetCurrentWindow()->ChildId;
    ImGui::Button("First", ImVec2(120, 30));
    first = ImGui::GetItemID();
    ImGui::Button("Second", ImVec2(120, 30));
    ImGui::EndChild();
    launcher_layout_end(true);
    launcher_layout_end();
  }
};

// One Return enters a card however many layout children deep it is drawn,
// one Escape leaves it for the card itself, and only the next Escape, with
// nothing left to leave, is free for the view. Tapped within a frame and
// held over frames alike; Space enters as Return does.
TEST_F(LauncherNav, ACardInLayoutChildrenIsEnteredWithOneReturnAndLeftWithOneEscape) {
  struct Case {
    const char* name;
    SDL_Scancode enter;
    int held;
  } cases[] = {{"return tapped", SDL_SCANCODE_RETURN, 0},
               {"return held", SDL_SCANCODE_RETURN, 2},
               {"space tapped", SDL_SCANCODE_SPACE, 0},
               {"keypad enter held", SDL_SCANCODE_KP_ENTER, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CardPage page;
    auto draw = [&] { page.draw(); };
    page.focus_top = true;
    frame(draw);
    frame(draw);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_EQ(g.NavId, page.top);
    EXPECT_FALSE(press(SDL_SCANCODE_DOWN, c.held, draw));
    ASSERT_EQ(g.NavId, page.card) << "the arrow reaches the card itself";
    EXPECT_FALSE(press(c.enter, c.held, draw));
    EXPECT_EQ(g.NavId, page.first) << "one press enters the card";
    EXPECT_FALSE(g.NavDisableHighlight);
    EXPECT_FALSE(press(SDL_SCANCODE_ESCAPE, c.held, draw)) << "leaving the card is the Escape's work";
    EXPECT_EQ(g.NavId, page.card);
    EXPECT_TRUE(press(SDL_SCANCODE_ESCAPE, c.held, draw)) << "nothing left to leave";
    EXPECT_EQ(g.NavId, page.card) << "the focus stays";
    EXPECT_FALSE(g.NavDisableHighlight);
  }
}

// An Escape another thing takes first is not the view's: the edit of a text
// field ends, or a dialog is open (its Cancel takes it).
TEST_F(LauncherNav, EscapeThatEndsSomethingElseIsNotFree) {
  struct Case {
    const char* name;
    bool field;  // a text field being edited, else a modal dialog
  } cases[] = {{"text edit", true}, {"dialog", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static char text[32] = "path";
    int focus = 2;  // on the second frame, after the window's own first choice
    bool open = !c.field;
    ImGuiID field = 0;
    auto draw = [&] {
      ImGui::Button("Top", ImVec2(120, 30));
      if (focus == 1 && !c.field) ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
      ImGui::InputText("##field", text, sizeof text);
      field = ImGui::GetItemID();
      if (focus == 1 && c.field) ImGui::SetFocusID(field, ImGui::GetCurrentWindow());
      --focus;
      if (open && !ImGui::IsPopupOpen("Dialog")) ImGui::OpenPopup("Dialog");
      if (ImGui::BeginPopupModal("Dialog", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::Button("Cancel");
        if (!open) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
      }
    };
    frame(draw);
    frame(draw);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (c.field) {
      press(SDL_SCANCODE_RETURN, 0, draw);
      press(SDL_SCANCODE_RETURN, 0, draw);  // the first may only show the frame
      ASSERT_EQ(g.ActiveId, field) << "the field is being edited";
    } else {
      ASSERT_EQ(g.OpenPopupStack.Size, 1);
    }
    EXPECT_FALSE(press(SDL_SCANCODE_ESCAPE, 0, draw));
    EXPECT_EQ(g.ActiveId, 0u);
    if (!c.field) {
      EXPECT_EQ(g.OpenPopupStack.Size, 1) << "Escape leaves a dialog to its Cancel";
      open = false;
      frame(draw);
    }
  }
}

// A free Escape goes back a view, as "< Back" does, unless something that
// takes Escape first was running as the frame began; the dashboard and the
// lobby room have no way back.
TEST_F(LauncherNav, AFreeEscapeGoesBackAViewUnlessSomethingTookItFirst) {
  struct Case {
    int view;
    bool busy;
    int after;
  } cases[] = {{1, false, 0}, {2, false, 0}, {4, false, 0}, {6, false, 0}, {3, false, 8}, {9, false, 8},
               {8, false, 0}, {0, false, 0}, {7, false, 7}, {2, true, 2}};
  auto m = tvx_test::launcher_build(tvx_test::launcher_product());
  for (const Case& c : cases) {
    SCOPED_TRACE("view " + std::to_string(c.view) + (c.busy ? " busy" : ""));
    m->view = c.view;
    LauncherNavMark free_escape{};
    free_escape.escape_free = true;
    frame([&] { launcher_nav_escape_back(m.get(), free_escape, c.busy); });
    EXPECT_EQ(m->view, c.after);
    // The same Escape not free leaves every view alone.
    m->view = c.view;
    frame([&] { launcher_nav_escape_back(m.get(), LauncherNavMark{}, false); });
    EXPECT_EQ(m->view, c.view);
  }
}

// With the focus frame hidden (as after a click, or at start), the first
// Return or Space only shows it and presses nothing, whether tapped within
// a frame or held over several; the next press presses the button.
TEST_F(LauncherNav, FirstActivationKeyWithNoFrameOnlyShowsIt) {
  struct Case {
    SDL_Scancode sc;
    bool held;
  } cases[] = {{SDL_SCANCODE_RETURN, false}, {SDL_SCANCODE_RETURN, true}, {SDL_SCANCODE_SPACE, false},
               {SDL_SCANCODE_SPACE, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(SDL_GetScancodeName(c.sc)) + (c.held ? " held" : " tapped"));
    imgui_key_feed_reset(&feed_);
    bool focus = true, pressed = false;
    auto draw = [&] {
      pressed = ImGui::Button("Play") || pressed;
      if (focus) {
        ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
        focus = false;
      }
    };
    frame(draw);
    frame(draw);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.NavDisableHighlight = true;
    if (c.held) {
      const SDL_Event d = key(true, c.sc);
      imgui_key_feed_event(&feed_, &d);
      for (int i = 0; i < 30; ++i) frame(draw);  // half a second: past the repeat delay
      const SDL_Event r = key(true, c.sc, true), u = key(false, c.sc);
      imgui_key_feed_event(&feed_, &r);
      imgui_key_feed_event(&feed_, &u);
    } else {
      const SDL_Event d = key(true, c.sc), u = key(false, c.sc);
      imgui_key_feed_event(&feed_, &d);
      imgui_key_feed_event(&feed_, &u);
    }
    for (int i = 0; i < 4; ++i) frame(draw);
    EXPECT_FALSE(pressed);
    EXPECT_FALSE(g.NavDisableHighlight);
    EXPECT_NE(g.NavId, 0u);
    const SDL_Event d = key(true, c.sc), u = key(false, c.sc);
    imgui_key_feed_event(&feed_, &d);
    imgui_key_feed_event(&feed_, &u);
    for (int i = 0; i < 4; ++i) frame(draw);
    EXPECT_TRUE(pressed);
  }
}

}  // namespace
