// The in-game menu's entries and callbacks, its Dear ImGui layout and its
// confirm-twice actions, in-process against a fake host record.
#include <cstring>

#include "frontend/frontend_script.h"
#include "frontend/shortcut_bindings.h"
#include "tests/frontend/frontend_menu_fixture.h"

namespace {

using menu_test::g_fake;
using menu_test::MenuTest;

// The names are read through the menu's own pointer and count, so an added, dropped or moved
// category fails here as well as a renamed one.
TEST_F(MenuTest, CategoriesComeInTheirOrderWithTheHostsModsLast) {
  const SettingsMenu* m = menu();
  std::vector<std::string> names(m->categories, m->categories + m->category_count);
  EXPECT_EQ(names, (std::vector<std::string>{"Display", "Graphics", "Audio", "System", "Notifications", "Mods"}));
  // 8 standard entries, the 14 own ones, the host's 2.
  EXPECT_EQ(m->entry_count, 24u);
  EXPECT_STREQ(m->title, "Qwimble");
  EXPECT_STREQ(m->subtitle, "Runtime settings");
}

TEST_F(MenuTest, VolumeIsClampedAndPassedToTheHost) {
  // A value above the range is accepted (answer 1) and stored at the limit: 150 becomes 100. The
  // host is told the clamped number, once.
  ASSERT_EQ(frontend_menu_item_set(nullptr, "audio.volume", 150), 1);
  EXPECT_EQ(host_settings()->volume, 100);
  EXPECT_EQ(g_fake.volumes, std::vector<int>{100});
  // Through the menu: a stored change saves the prefs and then the host's settings.
  ASSERT_TRUE(select("audio.volume"));
  // One step to the left is worth 5, so 100 becomes 95. The single save counted below belongs to
  // this step: the direct set above changed the volume without saving.
  settings_menu_adjust(menu(), -1, 0, 0);
  EXPECT_EQ(host_settings()->volume, 95);
  EXPECT_STREQ(menu()->status, "Saved");
  EXPECT_EQ(g_fake.saved_settings, 1);
  EXPECT_TRUE(host_test::exists(dir_.file("runtime_prefs.ini")));
}

// Slots are stored from 0 and shown from 1, so the stored 8 steps to 9 and is announced as slot
// 10, the last one. The menu's status line and the frontend's status_text carry different wordings
// of the same change.
TEST_F(MenuTest, StateSlotStepLeavesTheSlotNoticeAndStopsAtTen) {
  runtime_prefs()->savestate_slot = 8;
  ASSERT_TRUE(select("tra.state_slot"));
  settings_menu_adjust(menu(), +1, 0, 0);
  EXPECT_EQ(runtime_prefs()->savestate_slot, 9);
  EXPECT_STREQ(menu()->status, "State slot: 10 (empty)");
  EXPECT_EQ(frontend_state()->status_text, "Selected slot 10");
  EXPECT_EQ(g_fake.saved_settings, 0);  // not a "Saved" change
  // The old notice is cleared first, so the empty status after the next step shows that a step
  // against the end reports nothing.
  settings_menu_set_status(menu(), "");
  settings_menu_adjust(menu(), +1, 0, 0);
  EXPECT_EQ(runtime_prefs()->savestate_slot, 9);
  EXPECT_STREQ(menu()->status, "");
}

// A step that can't change the value must not count as a change: 100 stays 100, no "Saved"
// appears, the host is not asked to save and no prefs file is written.
TEST_F(MenuTest, GameDimmingAtTheTopStoresNothing) {
  runtime_prefs()->ui_menu_dim = 100;
  ASSERT_TRUE(select("tra.menu_dim"));
  settings_menu_adjust(menu(), +1, 0, 0);
  EXPECT_EQ(runtime_prefs()->ui_menu_dim, 100);
  EXPECT_STREQ(menu()->status, "");
  EXPECT_EQ(g_fake.saved_settings, 0);
  EXPECT_FALSE(host_test::exists(dir_.file("runtime_prefs.ini")));
}

// A disabled entry can still be made the current row, but a step on it has no effect. The enabled
// answer is worked out at the time of the call: it changes with fullscreen_mode, with no reopening
// of the menu in between.
TEST_F(MenuTest, WindowScaleIsGreyedOutWhileFullscreen) {
  frontend_state()->fullscreen_mode = 1;
  EXPECT_EQ(frontend_menu_item_enabled(nullptr, "display.window_scale"), 0);
  ASSERT_TRUE(select("display.window_scale"));
  settings_menu_adjust(menu(), +1, 0, 0);
  EXPECT_EQ(host_settings()->window_scale, 2);
  frontend_state()->fullscreen_mode = 0;
  EXPECT_EQ(frontend_menu_item_enabled(nullptr, "display.window_scale"), 1);
}

TEST_F(MenuTest, HostEntriesGoToTheHostAndAreEnabledWithoutItsCallback) {
  EXPECT_EQ(frontend_menu_item_enabled(nullptr, "mods.widescreen.enabled"), 1);
  // The step travels from the menu through the frontend's callbacks to the fake host, and value()
  // reads the result back the same way. The frontend's own prefs play no part in the checks.
  ASSERT_TRUE(select("mods.widescreen.enabled"));
  settings_menu_adjust(menu(), +1, 1, 0);
  EXPECT_EQ(g_fake.widescreen, 1);
  EXPECT_EQ(value("mods.widescreen.enabled"), 1);
  // The host answers 0 for the aspect: unavailable, and refused.
  int32_t v = 0;
  EXPECT_EQ(frontend_menu_item_get(nullptr, "mods.widescreen.aspect", &v), 0);
  EXPECT_EQ(frontend_menu_item_set(nullptr, "mods.widescreen.aspect", 1), 0);
}

// One row of the clamp table: the entry's key, the value asked for and the value read back
// afterwards.
struct ClampCase {
  const char* key;
  int32_t set;
  int32_t got;
};

// Joins the menu fixture with a test parameter. googletest builds a new fixture for each case, so
// a value clamped in one case is not the starting point of the next.
class MenuClamp : public MenuTest, public testing::WithParamInterface<ClampCase> {};

TEST_P(MenuClamp, OutOfRangeValuesAreClampedNotRefused) {
  const ClampCase c = GetParam();
  // The answer 1 means the key was accepted, even though another number than the requested one may
  // be stored. Reading it back is what shows the clamping.
  EXPECT_EQ(frontend_menu_item_set(nullptr, c.key, c.set), 1);
  EXPECT_EQ(value(c.key), c.got);
}

// Window scale is tried past both ends, 12 giving 8 and 0 giving 1, so its range is 1 to 8. On/off
// entries take 1 for anything larger: 5 and 9 both become 1. The audio.enabled case lies within
// its range and passes through unchanged.
INSTANTIATE_TEST_SUITE_P(Keys, MenuClamp,
                         testing::Values(ClampCase{"display.window_scale", 12, 8},
                                         ClampCase{"display.window_scale", 0, 1},
                                         ClampCase{"tra.scaling_mode", 7, 3}, ClampCase{"tra.scaling_mode", -2, 0},
                                         ClampCase{"tra.menu_opacity", -5, 0}, ClampCase{"audio.volume", -1, 0},
                                         ClampCase{"audio.enabled", 0, 0}, ClampCase{"tra.notify_slot", 5, 1},
                                         ClampCase{"graphics.linear_filter", 9, 1}));

TEST_F(MenuTest, UnknownKeysReadAsUnavailable) {
  int32_t v = 7;
  // The answer 0 is how both callbacks say that a key is not theirs. The value text further down
  // depends on it.
  EXPECT_EQ(frontend_menu_item_get(nullptr, "tra.nothing", &v), 0);
  EXPECT_EQ(frontend_menu_item_set(nullptr, "tra.nothing", 1), 0);
  // The menu has no such row, so an entry is made by hand with a key the callbacks don't know. The
  // text function then has to fall back to "Unavailable" instead of printing a number.
  const SettingsMenuEntry e{"tra.nothing", "X", "L", "", kMenuEntryRange, 0, 1, 1, nullptr, 0, nullptr};
  char text[128];
  settings_menu_value_text(menu(), &e, text, sizeof text);
  EXPECT_STREQ(text, "Unavailable");
}

// Action rows show no value: their labels say what they do. Settings show
// theirs.
TEST_F(MenuTest, ActionRowsShowNoValueAndSettingsDo) {
  // Each row pairs a key with the text expected beside its label. Entries that act, including
  // those that open another window, expect an empty string; settings expect some text, whose
  // wording is left open here.
  const struct {
    const char* key;
    const char* shown;  // null: any text but empty
  } cases[] = {{"system.resume", ""},      {"system.save_state", ""},    {"system.load_state", ""},
               {"tra.restart", ""},        {"tra.quit", ""},             {"tra.return_to_launcher", ""},
               {"tra.advanced", ""},       {"tra.shader_preset", ""},    {"tra.pause_in_menu", nullptr},
               {"tra.state_slot", nullptr}, {"tra.scaling_mode", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Selecting sets both the category and the cursor, which the entry lookup below uses to find
    // the row.
    ASSERT_TRUE(select(c.key));
    SettingsMenu* m = menu();
    // The buffer starts with text in it, so an empty result has to be written by the function and
    // can't be a leftover.
    char text[128] = "x";
    settings_menu_value_text(m, settings_menu_entry_at(m, m->current_category, m->cursor), text, sizeof text);
    if (c.shown)
      EXPECT_STREQ(text, c.shown);
    else
      EXPECT_NE(text[0], 0);
  }
}

// The window takes the display less 48 in each direction, up to 780 by 680. At 600 x 500 that
// gives 552 x 452; at 1024 x 768 the remaining 976 x 720 is cut to the limit. Layout 2 is the
// single column, 1 the split view and 0 a closed menu.
TEST_F(MenuTest, NarrowDisplayGivesOneColumnWithBack) {
  ASSERT_TRUE(select("audio.volume"));
  SettingsMenuDrawInfo info = draw(600, 500);
  EXPECT_EQ(info.layout, 2);
  EXPECT_FLOAT_EQ(info.window_w, 552);
  EXPECT_FLOAT_EQ(info.window_h, 452);
  EXPECT_TRUE(info.back_button);
  info = draw(1024, 768);
  EXPECT_EQ(info.layout, 1);
  EXPECT_FLOAT_EQ(info.window_w, 780);
  EXPECT_FLOAT_EQ(info.window_h, 680);
  settings_menu_close(menu());
  EXPECT_EQ(draw(1024, 768).layout, 0);
}

// The pointer resting over the menu (it covers most of the window) must not
// pull the current row back under it every frame: keys move it, and the
// pointer takes over again only when it moves.
TEST_F(MenuTest, RestingPointerLeavesKeyboardNavigationAlone) {
  SettingsMenu* m = menu();
  settings_menu_open(m);
  // 640 x 448 gives the one-column layout: the category list fills the body.
  const ImVec2 p(200, 230);
  draw(640, 448, p);  // the pointer arrives: no movement seen yet
  // One pixel of movement is enough to count as moving, and makes the category under the pointer
  // current.
  draw(640, 448, ImVec2(p.x, p.y + 1));
  const size_t under = m->current_category;
  // The first category could be current without any help from the pointer, so the row under it
  // must be a later one. The next line makes sure there is still a row below for the Down key to
  // reach.
  ASSERT_GT(under, 0u) << "the pointer should rest below the first category";
  ASSERT_LT(under + 1, m->category_count);
  // The third argument is 1 for a press and 0 for the release that follows it.
  settings_menu_input(m, kSettingsMenuInputDown, 1, 0);
  settings_menu_input(m, kSettingsMenuInputDown, 0, 0);
  // Several frames with the pointer in the same place: a menu that followed mere hovering would go
  // back to the row under the pointer on one of them.
  for (int i = 0; i < 3; ++i) draw(640, 448, ImVec2(p.x, p.y + 1));
  EXPECT_EQ(m->current_category, under + 1);
  settings_menu_input(m, kSettingsMenuInputAccept, 1, 0);
  EXPECT_TRUE(m->in_category);
  EXPECT_EQ(m->current_category, under + 1);
  // Moving the pointer again makes the row under it current.
  settings_menu_leave_category(m);
  // Back in the category list, the pointer is still where it was, so this frame must not count as
  // a movement.
  draw(640, 448, ImVec2(p.x, p.y + 1));
  EXPECT_EQ(m->current_category, under + 1);
  // Three pixels sideways stay on the same row, so what changes the current category is the
  // movement and not a new row under the pointer.
  draw(640, 448, ImVec2(p.x + 3, p.y + 1));
  EXPECT_EQ(m->current_category, under);
}

// The same rule for the cursor among a category's rows, in the split layout, with the keys leaving
// the pointer's row in both directions.
TEST_F(MenuTest, RestingPointerLeavesTheRowCursorAlone) {
  ASSERT_TRUE(select("system.resume"));
  SettingsMenu* m = menu();
  // Split layout: the rows column starts right of the 190-wide category list.
  const ImVec2 p(600, 260);
  draw(1024, 768, p);
  draw(1024, 768, ImVec2(p.x + 1, p.y));
  const size_t under = m->cursor;
  // The test later moves to the row above the pointer's, so that row must exist.
  ASSERT_GT(under, 0u);
  settings_menu_input(m, kSettingsMenuInputDown, 1, 0);
  for (int i = 0; i < 3; ++i) draw(1024, 768, ImVec2(p.x + 1, p.y));
  EXPECT_EQ(m->cursor, under + 1);
  // The cursor stands one below the pointer's row; two presses up pass over that row and end one
  // above it, at under - 1.
  settings_menu_input(m, kSettingsMenuInputUp, 1, 0);
  settings_menu_input(m, kSettingsMenuInputUp, 1, 0);
  draw(1024, 768, ImVec2(p.x + 1, p.y));
  EXPECT_EQ(m->cursor, under - 1);
  draw(1024, 768, ImVec2(p.x + 1, p.y + 2));
  EXPECT_EQ(m->cursor, under);
}

// Keys walk the current row out of a list taller than its panel: the list
// scrolls to show it, and back.
TEST_F(MenuTest, CurrentRowIsScrolledIntoView) {
  ASSERT_TRUE(select("system.resume"));
  SettingsMenu* m = menu();
  // Dear ImGui builds a child window's name from its parent's name and an id, hence the search for
  // a part of the name. Without a matching active window the answer is -1, which fails the
  // comparisons with 0 below instead of passing as "not scrolled".
  const auto content_scroll = [] {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (w->Active && std::strstr(w->Name, "##content")) return w->Scroll.y;
    return -1.0f;
  };
  // Dear ImGui applies a requested scroll when the window next begins, so two frames are drawn
  // before each reading.
  draw(640, 448);
  draw(640, 448);
  EXPECT_EQ(content_scroll(), 0.0f);
  const size_t last = settings_menu_category_count(m, m->current_category) - 1;
  for (size_t i = 0; i < last; ++i) settings_menu_input(m, kSettingsMenuInputDown, 1, 0);
  // Confirms that the presses ended on the last row, and with it that the walk began at row 0.
  ASSERT_EQ(m->cursor, last);
  draw(640, 448);
  draw(640, 448);
  EXPECT_GT(content_scroll(), 0.0f);
  for (size_t i = 0; i < last; ++i) settings_menu_input(m, kSettingsMenuInputUp, 1, 0);
  draw(640, 448);
  draw(640, 448);
  EXPECT_EQ(content_scroll(), 0.0f);
}

// The status line stays left of Resume at every width: beside the hints when
// it fits there, in their place when not, cut short with "..." when even
// that is too narrow.
TEST_F(MenuTest, StatusNeverRunsUnderResume) {
  SettingsMenu* m = menu();
  settings_menu_open(m);
  // The gap that must remain between the end of the status text and the Resume button.
  const float spacing = 8;
  // A display size, a status text and what the bottom line should do with them. At 1024 wide
  // "Saved" fits beside the hints, while the longer slot text takes their place; at 320 and 240
  // the text itself is cut.
  struct Case {
    float w, h;
    const char* status;
    bool hints;      // the hints stay on the line
    bool cut;        // the status is shortened
  } cases[] = {
      {1024, 768, "Saved", true, false},
      {1024, 768, "State slot: 10 (saved Dec 28 23:59)", false, false},
      {640, 448, "Saved", false, false},
      {640, 448, "Press again for the launcher", false, false},
      {640, 448, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", false, false},
      {320, 240, "Press again for the launcher", false, true},
      {240, 240, "Press again to quit", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.w)) + " " + c.status);
    settings_menu_set_status(m, c.status);
    // The menu must hold the text whole. If it were shortened on storing, the width measured from
    // c.status below would not be that of the drawn text.
    ASSERT_STREQ(m->status, c.status);
    const SettingsMenuDrawInfo info = draw(c.w, c.h);
    EXPECT_EQ(info.hints_shown, c.hints);
    EXPECT_GT(info.status_right, info.status_left);
    EXPECT_LE(info.status_right, info.resume_left - spacing);
    // Measured with the same font as the menu, so an uncut status must take exactly this width and
    // a cut one less.
    const float full = ImGui::CalcTextSize(c.status).x;
    if (c.cut) {
      EXPECT_LT(info.status_right - info.status_left, full);
    } else {
      EXPECT_FLOAT_EQ(info.status_right - info.status_left, full);
    }
  }
  // Once the status has had its frames the hints come back.
  settings_menu_set_status(m, "Saved");
  for (int i = 0; i < kSettingsMenuStatusFrames; ++i) draw(640, 448);
  // The loop above uses up the frames the status is shown for; this further frame has none left to
  // draw, and status_right reads 0.
  const SettingsMenuDrawInfo info = draw(640, 448);
  EXPECT_TRUE(info.hints_shown);
  EXPECT_EQ(info.status_right, 0.0f);
}

// The cases fit a comparison of the first two letters without regard to case: "TRx" gets theme 0,
// while a lone "t" is too short. A null id gets theme 1 like any other platform.
TEST_F(MenuTest, ThemesFollowThePlatformId) {
  EXPECT_EQ(settings_menu_theme_of("tralven"), 0);
  EXPECT_EQ(settings_menu_theme_of("TRx"), 0);
  EXPECT_EQ(settings_menu_theme_of("other"), 1);
  EXPECT_EQ(settings_menu_theme_of("t"), 1);
  EXPECT_EQ(settings_menu_theme_of(nullptr), 1);
}

// ---- menu state ----------------------------------------------------------------------------

TEST_F(MenuTest, OpeningAndClosingClearHeldShortcutsAndWaitForRelease) {
  ShortcutHeldState* held = shortcut_held_state();
  // Fast forward is marked both as held by a key and as active on the previous pass, so that
  // clearing each mark can be seen.
  held->key_held[kShortcutFastForward][0] = true;
  held->active_prev[kShortcutFastForward] = true;
  runtime_prefs()->ui_pause_in_menu = true;
  settings_menu_open(menu());
  EXPECT_TRUE(frontend_state()->menu_active);
  EXPECT_FALSE(held->key_held[kShortcutFastForward][0]);
  EXPECT_FALSE(held->active_prev[kShortcutFastForward]);
  EXPECT_EQ(g_fake.cleared_audio, 1);
  // Reset by hand, so that the true found after closing was set by the close itself.
  frontend_state()->release_wait = false;
  settings_menu_close(menu());
  EXPECT_FALSE(frontend_state()->menu_active);
  EXPECT_TRUE(frontend_state()->release_wait);
  EXPECT_EQ(g_fake.cleared_audio, 2);
  // Without pause in menu the sound is left alone.
  runtime_prefs()->ui_pause_in_menu = false;
  // A full open and close with the preference off: the count stays at the 2 from the first round.
  settings_menu_open(menu());
  settings_menu_close(menu());
  EXPECT_EQ(g_fake.cleared_audio, 2);
}

TEST_F(MenuTest, ScriptMenuTargets) {
  frontend_menu_show(kScriptMenuMain);
  EXPECT_TRUE(settings_menu_is_open(menu()));
  EXPECT_TRUE(frontend_menu_is_open());
  // One call replaces the menu with the Settings window on its shader part. menu_active covers
  // either of them, so it stays set although the menu itself is closed.
  frontend_menu_show(kScriptMenuShaders);
  EXPECT_FALSE(settings_menu_is_open(menu()));
  EXPECT_TRUE(frontend_state()->settings_window_open);
  EXPECT_TRUE(frontend_state()->settings_window_shaders);
  EXPECT_TRUE(frontend_state()->menu_active);
  frontend_menu_show(kScriptMenuNone);
  EXPECT_FALSE(frontend_state()->settings_window_open);
  EXPECT_FALSE(frontend_state()->menu_active);
}

// ---- confirmations -------------------------------------------------------------------------

TEST_F(MenuTest, QuitNeedsTwoPressesWithinThreeSeconds) {
  settings_menu_open(menu());
  EXPECT_EQ(frontend_menu_item_activate(nullptr, "tra.quit"), 0);
  EXPECT_STREQ(menu()->status, "Press again to quit");
  // 3500 ms is past the limit of three seconds, so the next press counts as a first one and asks
  // again. The time then runs from that press: 2900 ms later the third press confirms.
  advance_ms(3500);
  EXPECT_EQ(frontend_menu_item_activate(nullptr, "tra.quit"), 0);
  EXPECT_FALSE(frontend_state()->quit_requested);
  advance_ms(2900);
  EXPECT_EQ(frontend_menu_item_activate(nullptr, "tra.quit"), 1);
  EXPECT_TRUE(frontend_state()->quit_requested);
  EXPECT_FALSE(frontend_state()->relaunch_requested);
}

TEST_F(MenuTest, AnotherActionInBetweenAsksAgain) {
  // Restart needs a kept power-on state. Here it just has to be non-empty; nothing loads these 16
  // bytes in this test.
  frontend_state()->power_on_state.assign(16, 1);
  settings_menu_open(menu());
  EXPECT_EQ(frontend_menu_item_activate(nullptr, "tra.restart"), 0);
  EXPECT_STREQ(menu()->status, "Press again to restart");
  // Well within the three seconds, so it is the press on another entry, not the time, that cancels
  // the restart.
  advance_ms(500);
  EXPECT_EQ(frontend_menu_item_activate(nullptr, "tra.quit"), 0);
  EXPECT_STREQ(menu()->status, "Press again to quit");
  EXPECT_FALSE(frontend_state()->quit_requested);
  EXPECT_FALSE(frontend_state()->restart_requested);
  // Asking to quit replaced the pending restart, so restart begins again with its own first press
  // and the second one carries it out.
  EXPECT_EQ(frontend_menu_item_activate(nullptr, "tra.restart"), 0);
  EXPECT_EQ(frontend_menu_item_activate(nullptr, "tra.restart"), 1);
  EXPECT_TRUE(frontend_state()->restart_requested);
  EXPECT_FALSE(settings_menu_is_open(menu()));
}

// The entry is greyed out, but calling activate directly goes past that. The confirmation still
// takes two presses, and the second answers 1 and closes the menu without requesting a restart.
TEST_F(MenuTest, RestartWithoutPowerOnStateOnlyClosesTheMenu) {
  EXPECT_EQ(frontend_menu_item_enabled(nullptr, "tra.restart"), 0);
  frontend_state()->settings_window_open = true;
  settings_menu_open(menu());
  frontend_menu_item_activate(nullptr, "tra.restart");
  EXPECT_EQ(frontend_menu_item_activate(nullptr, "tra.restart"), 1);
  EXPECT_FALSE(frontend_state()->restart_requested);
  EXPECT_FALSE(settings_menu_is_open(menu()));
  EXPECT_FALSE(frontend_state()->quit_requested);
}

TEST_F(MenuTest, AdvancedAndShaderPresetsOpenTheSettingsWindow) {
  settings_menu_open(menu());
  EXPECT_EQ(frontend_menu_item_activate(nullptr, "tra.shader_preset"), 1);
  EXPECT_FALSE(settings_menu_is_open(menu()));
  EXPECT_TRUE(frontend_state()->settings_window_open);
  EXPECT_TRUE(frontend_state()->settings_window_shaders);
  // Closed by hand so that the next entry has to open it. The shader flag is left set from before,
  // which shows that the advanced entry clears it.
  frontend_state()->settings_window_open = false;
  settings_menu_open(menu());
  EXPECT_EQ(frontend_menu_item_activate(nullptr, "tra.advanced"), 1);
  EXPECT_TRUE(frontend_state()->settings_window_open);
  EXPECT_FALSE(frontend_state()->settings_window_shaders);
  EXPECT_EQ(frontend_menu_item_activate(nullptr, "tra.unknown"), 0);
}

}  // namespace
