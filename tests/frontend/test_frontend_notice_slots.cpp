// Notices and save slots of the in-game frontend against a fake host record.
#include <algorithm>

#include "frontend/shortcut_bindings.h"
#include "tests/frontend/frontend_menu_fixture.h"

namespace {

using menu_test::g_fake;
using menu_test::MenuTest;

// Reads the frontend's own clock, the one advance_ms() moves, and rounds down to whole
// milliseconds.
uint64_t now_ms() { return frontend_now_us() / 1000; }

// ---- notices -------------------------------------------------------------------------------

TEST_F(MenuTest, NoticeFadesOverItsLastHalfSecond) {
  // A notice lasts 3000 ms: full strength up to 2500, then a straight fade. At 2750 there are 250
  // of the last 500 ms left, which gives 0.5.
  frontend_notice("Hello", true);
  EXPECT_EQ(frontend_state()->notice_text, "Hello");
  EXPECT_FLOAT_EQ(frontend_notice_alpha(now_ms()), 1.0f);
  advance_ms(2500);
  EXPECT_FLOAT_EQ(frontend_notice_alpha(now_ms()), 1.0f);
  advance_ms(250);
  EXPECT_FLOAT_EQ(frontend_notice_alpha(now_ms()), 0.5f);
  advance_ms(250);
  EXPECT_FLOAT_EQ(frontend_notice_alpha(now_ms()), 0.0f);
  // At alpha 0 the text is gone too, without a frame having been drawn.
  EXPECT_EQ(frontend_state()->notice_text, "");
}

TEST_F(MenuTest, NoticeRoutes) {
  // The second argument says whether to show the notice. With false and no menu open, the text
  // goes nowhere; a null text is ignored as well.
  frontend_notice("hidden", false);
  EXPECT_EQ(frontend_state()->notice_text, "");
  frontend_notify(nullptr);
  EXPECT_EQ(frontend_state()->notice_text, "");
  // The Settings window drops notices.
  frontend_state()->settings_window_open = true;
  frontend_notify("dropped");
  EXPECT_EQ(frontend_state()->notice_text, "");
  frontend_state()->settings_window_open = false;
  // The open menu takes every notice in its status line, show or not.
  settings_menu_open(menu());
  frontend_notice("to the menu", false);
  EXPECT_STREQ(menu()->status, "to the menu");
  // Taking a notice also starts the status line's countdown in frames.
  EXPECT_EQ(menu()->status_frames, 180);
  EXPECT_EQ(frontend_state()->notice_text, "");
}

// Names are joined in a fixed order. The two masks share one bit, 0x0100, and one name, X. The
// other two bits of 0x0150 are B and A, and neither is in 0x0F8F, whose nine bits give the nine
// names expected.
TEST_F(MenuTest, HeldNamesFollowThePadBits) {
  EXPECT_EQ(frontend_held_line(0x0150), "Held: B + A + X");
  EXPECT_EQ(frontend_held_line(0), "Held: nothing");
  EXPECT_EQ(frontend_held_names(0x0F8F), "Up + Down + Left + Right + Start + X + Y + Z + Mode");
}

TEST_F(MenuTest, OverlaysDrawInAFrame) {
  // Each of the four overlays looked for below needs its own reason to appear: two preferences,
  // the pause and a notice.
  runtime_prefs()->diag_show_fps = true;
  runtime_prefs()->diag_show_overlay = true;
  frontend_state()->paused = true;
  frontend_notice("A notice", true);
  ImGui::NewFrame();
  frontend_draw_overlays();
  // Called directly, between NewFrame and Render as Dear ImGui requires. Its answer must be
  // greater than the 10 passed in last.
  const float above = frontend_overlay_text("##probe_box", "text", 1.0f, 10.0f);
  ImGui::Render();
  EXPECT_GT(above, 10.0f);
  ImGuiContext& g = *ImGui::GetCurrentContext();
  std::vector<std::string> shown;
  // Dear ImGui keeps windows in its list after they stop being drawn; Active picks those begun in
  // this frame.
  for (ImGuiWindow* w : g.Windows)
    if (w->Active) shown.push_back(w->Name);
  for (const char* name : {"Overlay", "##fps_overlay", "##pause_overlay", "##state_notice"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), name), shown.end()) << name;
}

// Paused with the Overlay window on: both in the top-left corner, the pause
// overlay below the Overlay window instead of over it; alone, it keeps its
// own place.
TEST_F(MenuTest, PauseOverlayStandsBelowTheOverlayWindow) {
  frontend_state()->paused = true;
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {  // auto-sized windows take their size on the frames after the first
      // No platform backend runs here, so the frame time is supplied by hand.
      ImGui::GetIO().DeltaTime = 1.0f / 60;
      ImGui::NewFrame();
      frontend_draw_overlays();
      ImGui::Render();
    }
  };
  // The pause overlay's margin of 8 grows with the font scale, while the Overlay window stands at
  // a fixed 10, 10.
  const float s = ImGui::GetIO().FontGlobalScale;
  frames(3);
  // Dear ImGui keeps a window's record for the life of its context, so this pointer is still good
  // after the later frames.
  ImGuiWindow* pause = ImGui::FindWindowByName("##pause_overlay");
  ASSERT_NE(pause, nullptr);
  EXPECT_FLOAT_EQ(pause->Pos.x, 8 * s);
  EXPECT_FLOAT_EQ(pause->Pos.y, 8 * s);

  runtime_prefs()->diag_show_overlay = true;
  // The pause overlay's position depends on the Overlay window's height, which has to settle
  // first.
  frames(3);
  ImGuiWindow* overlay = ImGui::FindWindowByName("Overlay");
  ASSERT_NE(overlay, nullptr);
  ASSERT_TRUE(overlay->Active && pause->Active);
  EXPECT_FLOAT_EQ(overlay->Pos.x, 10);
  EXPECT_FLOAT_EQ(overlay->Pos.y, 10);
  // Makes sure the window has grown to its content; below a collapsed window the position check
  // would mean little.
  EXPECT_GT(overlay->Size.y, 5 * ImGui::GetTextLineHeight());
  EXPECT_FLOAT_EQ(pause->Pos.x, 8 * s);
  EXPECT_FLOAT_EQ(pause->Pos.y, overlay->Pos.y + overlay->Size.y + 8 * s);
  EXPECT_GT(pause->Size.y, 2 * ImGui::GetTextLineHeight());
}

// ---- slots ---------------------------------------------------------------------------------

TEST_F(MenuTest, SaveNoticesFollowNotifySaveLoadButFailuresAlwaysShow) {
  runtime_prefs()->notify_save_load = false;
  // Slots are passed from 0 while files and messages count from 1: index 2 is state3. With the
  // preference off there is no notice, but status_text still records the result and the path.
  frontend_slot_save(2);
  ASSERT_EQ(g_fake.save_paths.size(), 1u);
  EXPECT_EQ(g_fake.save_paths[0], dir_.path() + "/QWIMB.state3");
  EXPECT_EQ(frontend_state()->notice_text, "");
  EXPECT_EQ(frontend_state()->status_text, "Save slot 3 succeeded: " + dir_.path() + "/QWIMB.state3");
  // The answer 0 is a failed save. Its notice appears although the preference is still off.
  g_fake.save_answer = 0;
  frontend_slot_save(2);
  EXPECT_EQ(frontend_state()->notice_text, "Failed to save state to slot 3.");
  EXPECT_EQ(frontend_state()->status_text, "Save slot 3 failed: " + dir_.path() + "/QWIMB.state3");
  runtime_prefs()->notify_save_load = true;
  g_fake.save_answer = 1;
  frontend_slot_save(9);
  EXPECT_EQ(frontend_state()->notice_text, "Saved state to slot 10.");
}

// The missing file is noticed before the host is called, so loads stays at 0. The notice counts as
// a failure and appears with the preference off.
TEST_F(MenuTest, EmptySlotIsReportedWithoutAskingTheHost) {
  runtime_prefs()->notify_save_load = false;
  frontend_slot_load(4);
  EXPECT_EQ(frontend_state()->notice_text, "State slot 5 is empty.");
  EXPECT_EQ(frontend_state()->status_text, "Load slot 5 failed: Slot is empty");
  EXPECT_EQ(g_fake.loads, 0);
}

TEST_F(MenuTest, LoadResultsAndTheStepsAfterALoad) {
  // The file has to exist for the load to get as far as the host. Its content doesn't matter, as
  // the fake host's answer decides the result.
  host_test::write_file(dir_.file("QWIMB.state1"), "x");
  FrontendState& s = *frontend_state();
  // Both are given values that a successful load resets, so the failed load can be seen to leave
  // them.
  s.rewind_just_captured = true;
  s.preempt_count = 2;
  g_fake.load_answer = 0;
  frontend_slot_load(0);
  EXPECT_EQ(frontend_state()->notice_text, "Failed to load state from slot 1.");
  EXPECT_EQ(g_fake.after_loads, 0);
  EXPECT_EQ(g_fake.cleared_audio, 0);
  // A failed load leaves rewind and the preemptive ring alone.
  EXPECT_TRUE(s.rewind_just_captured);
  EXPECT_EQ(s.preempt_count, 2u);
  g_fake.load_answer = 1;
  // While paused no ticks run, so a successful load has to ask for one itself; frame_advance_count
  // shows it.
  frontend_state()->paused = true;
  frontend_slot_load(0);
  EXPECT_EQ(frontend_state()->notice_text, "Loaded state from slot 1.");
  EXPECT_EQ(g_fake.after_loads, 1);
  EXPECT_EQ(g_fake.cleared_audio, 1);
  EXPECT_EQ(frontend_state()->frame_advance_count, 1);  // the loaded state runs once
  // The newest rewind image no longer precedes the next tick, and the
  // preemptive ring refills from the loaded state.
  EXPECT_FALSE(s.rewind_just_captured);
  EXPECT_EQ(s.preempt_count, 0u);
}

TEST_F(MenuTest, RefusedSaveIsRetriedFor120TicksThenReported) {
  // The answer 2 means "not now": the slot index is kept in pending_slot and the save is tried
  // again on each call of frontend_pending_slot_save().
  g_fake.save_answer = 2;
  frontend_slot_save(0);
  EXPECT_EQ(frontend_state()->pending_slot, 0);
  testing::internal::CaptureStderr();
  // With the first attempt this makes 120 refusals, and still nothing is reported and the slot is
  // still pending. The 120th retry, below, is the one that gives up.
  for (int i = 0; i < 119; ++i) frontend_pending_slot_save();
  EXPECT_EQ(frontend_state()->notice_text, "");
  EXPECT_EQ(frontend_state()->pending_slot, 0);
  EXPECT_EQ(std::count(g_fake.save_paths.begin(), g_fake.save_paths.end(), "(null)"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  frontend_pending_slot_save();
  const std::string err = testing::internal::GetCapturedStderr();
  const char* refused = "Save states can be made during play, not on the title or demo screens.";
  // The same line on standard error, for a run nobody watches.
  EXPECT_EQ(err, std::string("[frontend] ") + refused + "\n");
  EXPECT_EQ(frontend_state()->notice_text, refused);
  EXPECT_EQ(frontend_state()->status_text, refused);
  // -1 stands for no pending save, since 0 is a valid slot.
  EXPECT_EQ(frontend_state()->pending_slot, -1);
  ASSERT_EQ(g_fake.save_paths.size(), 122u);  // 121 attempts, then the release
  // The host gets one last call with a null path, which the fake records as "(null)". It comes
  // after giving up; the count further up shows that none was made during the retries.
  EXPECT_EQ(g_fake.save_paths.back(), "(null)");
  frontend_pending_slot_save();  // nothing pending any more
  EXPECT_EQ(g_fake.save_paths.size(), 122u);
}

TEST_F(MenuTest, DeferredSaveTakenLaterReportsLikeASave) {
  g_fake.save_answer = 2;
  frontend_slot_save(1);
  // Still refused, so the save stays pending for the next call.
  frontend_pending_slot_save();
  g_fake.save_answer = 0;
  frontend_pending_slot_save();
  // A failure ends the waiting just as a success would: the slot is released and not tried again.
  // Here status_text has the notice's wording, without the path that an immediate save puts there.
  EXPECT_EQ(frontend_state()->status_text, "Failed to save state to slot 2.");
  EXPECT_EQ(frontend_state()->pending_slot, -1);
}

TEST_F(MenuTest, SlotSelectionWrapsAndLabelsTheSlot) {
  // Selecting goes round at both ends: -1 becomes 9, and 10 becomes 0. The choice is written to
  // the prefs file at once.
  frontend_slot_select(-1);
  EXPECT_EQ(runtime_prefs()->savestate_slot, 9);
  EXPECT_EQ(frontend_state()->notice_text, "State slot: 10 (empty)");
  EXPECT_EQ(frontend_state()->status_text, "Selected slot 10");
  frontend_slot_select(10);
  EXPECT_EQ(runtime_prefs()->savestate_slot, 0);
  EXPECT_NE(host_test::slurp(dir_.file("runtime_prefs.ini")).find("savestate.slot=0"), std::string::npos);
  host_test::write_file(dir_.file("QWIMB.state1"), "x");
  const std::string label = frontend_slot_label(0);
  // The time of saving stands in the middle and varies from run to run, so the test compares the
  // start of the label and its closing bracket.
  EXPECT_EQ(label.rfind("State slot: 1 (saved ", 0), 0u) << label;
  EXPECT_EQ(label.back(), ')');
  // Paths are clamped, not wrapped: -3 gives the first slot's file and 42 the last one's.
  EXPECT_EQ(frontend_slot_path(-3), dir_.path() + "/QWIMB.state1");
  EXPECT_EQ(frontend_slot_path(42), dir_.path() + "/QWIMB.state10");
  runtime_prefs()->notify_slot = false;
  // The earlier selections left a notice behind. It is cleared so that the empty text after the
  // next selection shows that notify_slot was obeyed.
  frontend_state()->notice_text.clear();
  frontend_slot_select(3);
  EXPECT_EQ(frontend_state()->notice_text, "");
}

TEST_F(MenuTest, SaveAndLoadEntriesUseTheSelectedSlot) {
  runtime_prefs()->savestate_slot = 6;
  EXPECT_EQ(frontend_menu_item_activate(nullptr, "system.save_state"), 0);
  ASSERT_EQ(g_fake.save_paths.size(), 1u);
  EXPECT_EQ(g_fake.save_paths[0], dir_.path() + "/QWIMB.state7");
  // The fake host recorded the save but wrote no file, so loading the same slot finds it empty.
  // Both entries answer 0, whatever became of the save or load.
  EXPECT_EQ(frontend_menu_item_activate(nullptr, "system.load_state"), 0);
  EXPECT_EQ(frontend_state()->status_text, "Load slot 7 failed: Slot is empty");
}

}  // namespace

namespace {

// ---- the pause loop's rewind step -------------------------------------------------------------

TEST_F(MenuTest, RewindStepIsDueEvery16MsWhileHeldWithAKeptState) {
  // A step is due when three things hold: the rewind shortcut is active, the buffer has a kept
  // state, and 16 ms have passed since rewind_step_ms. The test adds them one at a time.
  FrontendState& s = *frontend_state();
  ShortcutHeldState& held = *shortcut_held_state();
  held.active_prev[kShortcutRewind] = true;
  EXPECT_FALSE(frontend_rewind_step());  // no buffer
  s.rewind = rewind_buffer_create(64, 4096);
  ASSERT_NE(s.rewind, nullptr);
  EXPECT_FALSE(frontend_rewind_step());  // nothing kept yet
  // Taking a target and pushing it keeps one state. The image is never filled in, as it is enough
  // here that the buffer is not empty.
  rewind_buffer_next_target(s.rewind);
  rewind_buffer_push(s.rewind);
  // Exactly 16 ms ago, so the limit itself already counts as due.
  s.rewind_step_ms = now_ms() - 16;
  EXPECT_TRUE(frontend_rewind_step());
  held.active_prev[kShortcutRewind] = false;
  EXPECT_FALSE(frontend_rewind_step());
  held.active_prev[kShortcutRewind] = true;
  // The time starts afresh: at 0 and 15 ms no step is due, at 16 it is.
  s.rewind_step_ms = now_ms();
  EXPECT_FALSE(frontend_rewind_step());
  advance_ms(15);
  EXPECT_FALSE(frontend_rewind_step());
  advance_ms(1);
  EXPECT_TRUE(frontend_rewind_step());
  held.active_prev[kShortcutRewind] = false;
  // Drops the buffer made above and clears both the pointer and the image size, so no later step
  // can use it.
  frontend_rewind_reset();
  EXPECT_EQ(s.rewind, nullptr);
  EXPECT_EQ(s.rewind_image_size, 0u);
}

}  // namespace
