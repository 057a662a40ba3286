// The Settings window: its pure tables, and in-process with a Dear ImGui
// context driven by synthetic mouse, key and SDL events (the window's
// widgets are found by the names it notes for each frame).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/frontend_events.h"
#include "frontend/frontend_settings.h"
#include "frontend/settings_shaders.h"
#include "frontend/frontend_speed.h"
#include "frontend/rewind_buffer.h"
#include "frontend/shortcut_bindings.h"
#include "host/frontend_host.h"
#include "host/input_pads.h"
#include "platform/process.h"
#include "tests/frontend/frontend_menu_fixture.h"

namespace {

using menu_test::MenuTest;

// ---- pure tables -------------------------------------------------------------------------------

TEST(SettingsTables, FastForwardSliderSnapsToTensAndTopsOutAtUnlimited) {
  // Position is what the slider hands over while dragged; stored is the value that goes into the
  // preference after snapping.
  struct Case {
    int position;
    int32_t stored;
  };
  // Positions snap to the nearest ten with halves going up: 114 gives 110, 115 gives 120. The top
  // stop is 1010, so 1004 still falls back to 1000 while 1005 rounds up to 1010 and becomes
  // unlimited.
  const Case cases[] = {{1007, kSpeedUnlimited}, {1010, kSpeedUnlimited}, {1004, 1000}, {1005, kSpeedUnlimited},
                        {114, 110},              {115, 120},              {110, 110},   {555, 560}};
  for (const Case& c : cases) EXPECT_EQ(settings_speed_slider_store(c.position), c.stored) << c.position;
  // Unlimited is shown at the top with its word; stored speeds as numbers.
  EXPECT_EQ(settings_speed_slider_position(kSpeedUnlimited), 1010);
  // The format takes a slider position, not a stored speed, so the stored value is mapped to its
  // position first. For ordinary speeds the format stays "%d" and the slider fills in the number
  // itself.
  EXPECT_STREQ(settings_speed_slider_format(settings_speed_slider_position(kSpeedUnlimited)), "Unlimited");
  EXPECT_EQ(settings_speed_slider_position(1000), 1000);
  EXPECT_STREQ(settings_speed_slider_format(1000), "%d");
  EXPECT_EQ(settings_speed_slider_position(250), 250);
}

TEST(SettingsTables, ResetSpeedAlsoTurnsTheToggleOff) {
  FrontendSpeedState speed;
  // Both fields start away from their reset values, so a reset that touched just one of them would
  // be caught.
  speed.base_speed_percent = 340;
  speed.max_speed_on = true;
  settings_reset_speed(&speed);
  EXPECT_EQ(speed.base_speed_percent, 100);
  EXPECT_FALSE(speed.max_speed_on);
}

TEST(SettingsTables, RewindLineHoldsAndRoom) {
  char line[128];
  // 61 states taken every 2 frames at 60 frames a second are 122 / 60 = 2.03 s, shown as 2. They
  // use 10 of 128 MB, so the full buffer would hold about 2.03 * 12.8 = 26 s.
  settings_rewind_line(line, sizeof line, 61, 2, 60.0, 10u << 20, 128u << 20, 128);
  EXPECT_STREQ(line, "Holds 2 s, room for about 26 s (10.0 of 128 MB)");
  // 60 states or fewer, or nothing in use: only what it holds.
  settings_rewind_line(line, sizeof line, 60, 2, 60.0, 10u << 20, 128u << 20, 128);
  EXPECT_STREQ(line, "Holds 2 s");
  // An empty buffer has zero bytes used and zero capacity, which must not lead to a division by
  // zero.
  settings_rewind_line(line, sizeof line, 0, 1, 60.0, 0, 0, 128);
  EXPECT_STREQ(line, "Holds 0 s");
  // No frame rate counts as 60; the room is never below what is held.
  settings_rewind_line(line, sizeof line, 600, 1, 0.0, 128u << 20, 64u << 20, 64);
  // 600 states at the assumed 60 a second are 10 s. Scaling by 64 / 128 MB would promise room for
  // 5 s, less than is already held, so the room is raised to 10 s.
  EXPECT_STREQ(line, "Holds 10 s, room for about 10 s (128.0 of 64 MB)");
}

// The host callback is a plain function pointer and cannot capture, so the size it reports is
// passed through these globals.
int32_t g_native_w = 0, g_native_h = 0;
void fake_native(int32_t* w, int32_t* h) {
  *w = g_native_w;
  *h = g_native_h;
}

TEST(SettingsTables, WindowSizeEntriesFromTheHostsNativeSize) {
  FrontendHost h{};
  h.get_native_size = fake_native;
  frontend_set_host(&h);
  // If either side is zero or negative the whole reported size is dropped, not just the bad side:
  // 400x0 at scale 8 gives 2560x1792, which is 320x224 times 8, and not 3200 wide.
  struct Case {
    int32_t w, h;
    int scale;
    const char* text;
  } cases[] = {{0, 224, 1, "1x (320x224)"},   {400, 0, 8, "8x (2560x1792)"}, {400, 224, 2, "2x (800x448)"},
               {320, 240, 3, "3x (960x720)"}, {-5, -5, 4, "4x (1280x896)"}};
  for (const Case& c : cases) {
    g_native_w = c.w;
    g_native_h = c.h;
    int32_t w = 0, hh = 0;
    settings_native_size(&w, &hh);
    char text[48];
    settings_window_size_label(text, sizeof text, c.scale, w, hh);
    EXPECT_STREQ(text, c.text) << c.w << "x" << c.h;
  }
  // Without the callback: the console's size.
  frontend_set_host(nullptr);
  // Starting from zero shows that the fallback size is really written by the call.
  int32_t w = 0, hh = 0;
  settings_native_size(&w, &hh);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(hh, 224);
}

// ---- in-process, with synthetic events ---------------------------------------------------------

SDL_Event key_down(SDL_Scancode sc) {
  // The event is zero-initialised, so modifiers and the repeat count read 0, and the press is told
  // by its type and scancode alone.
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = sc;
  return e;
}
SDL_Event pad_button(int button) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.button = uint8_t(button);
  return e;
}
// The value has to fit a signed 16-bit axis, -32768 to 32767; sticks use both signs, while
// triggers run from 0 upwards.
SDL_Event pad_axis(int axis, int value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.axis = uint8_t(axis);
  e.caxis.value = int16_t(value);
  return e;
}

// Input reaches the code under test by two separate ways: route() hands an SDL event to the
// frontend's handler, while mouse and keys for the widgets are written straight into ImGuiIO.
// Neither feeds the other, so a test that needs both, such as Escape in a popup, has to do both.
class SettingsWindow : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // Bindings, a running capture, held flags and speed live in shared state that outlasts a
    // single test, so each is put back before the window is first drawn.
    input_config_defaults();
    binding_capture_cancel();
    shortcut_held_clear(shortcut_held_state());
    frontend_speed_reset(frontend_speed_state());
    settings_set_pending_confirm(kSettingsConfirmNone);
    frontend_state()->settings_window_open = true;
    ImGuiIO& io = ImGui::GetIO();
    // Tall enough that every section fits without scrolling.
    io.DisplaySize = ImVec2(1280, 6000);
    // ImGui looks a key up in KeysDown through this map. Mapping to scancodes lets the tests index
    // KeysDown by SDL scancode.
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    // Item rectangles exist only for a frame that has been drawn, so one is drawn here before a
    // test asks for any.
    frame();
  }
  void TearDown() override {
    // Tests place rewind buffers in the shared state themselves, so rewind is reset here. The base
    // class is torn down last, after the state this class touched.
    frontend_rewind_reset();
    binding_capture_cancel();
    settings_set_pending_confirm(kSettingsConfirmNone);
    frontend_state()->settings_window_open = false;
    input_config_defaults();
    MenuTest::TearDown();
  }
  // One drawn frame of the window, as the presenter draws it.
  void frame() {
    ImGuiIO& io = ImGui::GetIO();
    // A fixed step keeps the runs repeatable, and ImGui needs a positive time step between frames.
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    // NewFrame and Render run even with the window closed, so closing it is seen by ImGui as a
    // frame without it and the next opening counts as a fresh appearance.
    if (frontend_state()->settings_window_open) frontend_settings_window();
    ImGui::Render();
    // Pad presses noted before a frame last for that one frame; without the clear, one press would
    // act again in the next.
    frontend_pad_pressed_clear();
  }
  // A missing item is recorded as a failure but the test goes on with an all-zero rectangle, so
  // look for the first failure when several follow. To ask whether an item is there without
  // failing, call settings_item_rect directly.
  SettingsItemRect rect(const char* name) {
    SettingsItemRect r{};
    EXPECT_TRUE(settings_item_rect(name, &r)) << name;
    return r;
  }
  // A left click at a fraction of an item's width: move there, press, release.
  void click(const char* name, float fx = 0.5f) {
    frame();  // where the item is now, after any change to what is shown above it
    const SettingsItemRect r = rect(name);
    ImGuiIO& io = ImGui::GetIO();
    // The rectangle covers the whole item, label included, so wide rows are clicked with a small
    // fx to land near their left end.
    io.MousePos = ImVec2(r.x0 + (r.x1 - r.x0) * fx, (r.y0 + r.y1) * 0.5f);
    io.MouseDown[0] = false;
    frame();
    // Hover, press and release each need their own frame: ImGui compares the button state from one
    // frame to the next, and an ordinary button fires on the release while still hovered.
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    // The pointer is parked outside the window so that nothing stays hovered, and the extra frame
    // refreshes the noted items with the result of the click.
    io.MousePos = ImVec2(-1, -1);
    frame();
  }
  // The same on a slider, at a fraction of its frame (its label is right of it).
  void click_slider(const char* name, float fx) {
    frame();
    const SettingsItemRect r = rect(name);
    // The noted rectangle spans frame, spacing and label, so the fraction is converted. With a 600
    // wide frame in an 800 wide item, fx 0.25 becomes 600 * 0.25 / 800 = 0.1875 of the item, which
    // is 150 from the left, a quarter of the frame.
    const float frame_w = (r.x1 - r.x0) - ImGui::CalcTextSize(name).x - ImGui::GetStyle().ItemInnerSpacing.x;
    click(name, frame_w * fx / (r.x1 - r.x0));
  }
  void open_advanced() {
    // Clicking the header toggles it, so it is clicked only when its contents are not showing; a
    // blind click would close an open section.
    if (!settings_item_rect("Reset Shortcuts", nullptr)) click("Advanced");
    // A fatal assertion in a helper returns from the helper only, so the calling test still runs
    // on after it.
    ASSERT_TRUE(settings_item_rect("Reset Shortcuts", nullptr));
  }
  // The event is taken by value so that a temporary can be passed where the handler wants a
  // pointer. A result of 1 means the frontend used the event up.
  int route(SDL_Event e) { return frontend_handle_event_inner(&e); }
  std::string prefs_file() { return host_test::slurp(dir_.file("runtime_prefs.ini")); }
};

// Opened from the keyboard or the pad, the window is usable without a
// mouse at once: it holds the navigation focus with its first row focused
// and shown so, even when another window had the focus before.
TEST_F(SettingsWindow, OpeningFocusesTheFirstRowForKeysAndPad) {
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
  io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
  // SetUp has already opened and drawn the window, so it is closed here and a frame with another
  // focused window is drawn, which makes the next opening a new one that has to take the focus
  // over.
  frontend_state()->settings_window_open = false;
  ImGui::NewFrame();
  ImGui::SetNextWindowFocus();
  ImGui::Begin("Elsewhere");
  ImGui::Button("Something");
  ImGui::End();
  ImGui::Render();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_NE(g.NavWindow, nullptr);
  ASSERT_STREQ(g.NavWindow->Name, "Elsewhere");

  frontend_state()->settings_window_open = true;
  frame();
  // The focus request made in the first frame is settled by ImGui in the following one, so two
  // frames are drawn before it is checked.
  frame();
  ASSERT_NE(g.NavWindow, nullptr);
  EXPECT_STREQ(g.NavWindow->RootWindow->Name, "Settings");
  const SettingsItemRect first = rect("Speed %");
  // The navigation rectangle is stored relative to its window, so the window position is added and
  // the scroll taken off before it is compared with the noted screen position.
  EXPECT_FLOAT_EQ(g.NavWindow->NavRectRel[0].Min.y + g.NavWindow->Pos.y - g.NavWindow->Scroll.y, first.y0);
  EXPECT_FALSE(g.NavDisableHighlight) << "the focused row is shown";

  // Five Downs reach "Show FPS"; Space turns it on and the prefs are saved.
  const auto tap = [&](int scancode) {
    // Each tap has a frame with the key down and one with it up; without the second, the next tap
    // would look like the same key still being held.
    io.KeysDown[scancode] = true;
    frame();
    io.KeysDown[scancode] = false;
    frame();
  };
  for (int i = 0; i < 5; ++i) tap(SDL_SCANCODE_DOWN);
  ASSERT_FALSE(runtime_prefs()->diag_show_fps);
  tap(SDL_SCANCODE_SPACE);
  EXPECT_TRUE(runtime_prefs()->diag_show_fps);
  EXPECT_NE(prefs_file().find("diag.show_fps=1\n"), std::string::npos);
}

// Opened on its shader presets page, the focus starts on that section's
// header, where the page is scrolled to.
TEST_F(SettingsWindow, OpeningOnTheShaderPageFocusesItsHeader) {
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
  // Opened on the section, and asked for while the window is already open
  // with the first row focused.
  for (const bool already_open : {false, true}) {
    SCOPED_TRACE(already_open ? "already open" : "opened on the section");
    // Each round starts from a frame drawn with the window closed, so the second does not inherit
    // the focus left by the first.
    frontend_state()->settings_window_open = false;
    frame();
    frontend_state()->settings_window_open = true;
    if (already_open) {
      frame();
      frame();
    }
    // The flag is a request that the window picks up while drawing; the frames after it let the
    // scrolling and the focus settle before positions are read.
    frontend_state()->settings_window_shaders = true;
    frame();
    frame();
    frame();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_NE(g.NavWindow, nullptr);
    EXPECT_STREQ(g.NavWindow->RootWindow->Name, "Settings");
    const SettingsShadersLayout& layout = settings_shaders_layout();
    // The header position is only meaningful if the section was drawn, so this is checked before
    // header_y is used.
    ASSERT_TRUE(layout.drawn);
    EXPECT_FLOAT_EQ(g.NavWindow->NavRectRel[0].Min.y + g.NavWindow->Pos.y - g.NavWindow->Scroll.y, layout.header_y);
    EXPECT_FALSE(g.NavDisableHighlight);
  }
}

TEST_F(SettingsWindow, SectionsComeInTheirOrder) {
  const char* order[] = {"Playback", "Audio", "Look", "Savestates", "Notifications", "Game options", "Advanced"};
  // Starting below zero lets the first section pass wherever it sits; from then on each top edge
  // has to be strictly lower than the one before.
  float last = -1;
  for (const char* name : order) {
    const SettingsItemRect r = rect(name);
    EXPECT_GT(r.y0, last) << name;
    last = r.y0;
  }
  // The header sits above them all, and the bottom row below.
  EXPECT_LT(rect("title").y0, rect("Playback").y0);
  EXPECT_GT(rect("Resume").y0, rect("Advanced").y1);
  open_advanced();
  const char* advanced[] = {"Display", "Window Size", "Preemptive Frames", "Rewind (emulation)", "Controls",
                            "Reset Shortcuts", "Diagnostics"};
  // Starting from the header's bottom edge also proves that the contents lie below the header and
  // not beside it.
  last = rect("Advanced").y1;
  for (const char* name : advanced) {
    const SettingsItemRect r = rect(name);
    EXPECT_GT(r.y0, last) << name;
    last = r.y0;
  }
}

TEST_F(SettingsWindow, DeleteSlotOnAnEmptySlotFailsAndTheSlotStaysEmpty) {
  ASSERT_TRUE(settings_item_rect("Slot: Empty", nullptr));
  click("Delete Slot");
  // The stored slot counts from 0, but messages and file names count from 1: slot 0 reads "slot 1"
  // here, and slot 2 below belongs to the file ending in state3.
  EXPECT_EQ(frontend_state()->status_text, "Delete slot 1 failed: slot file does not exist");
  EXPECT_TRUE(settings_item_rect("Slot: Empty", nullptr));
  EXPECT_TRUE(settings_item_rect("status", nullptr));
  // A present slot file is removed.
  runtime_prefs()->savestate_slot = 2;
  host_test::write_file(dir_.file("QWIMB.state3"), "state");
  // The label is worked out while drawing, so the new file shows up only after another frame.
  frame();
  ASSERT_TRUE(settings_item_rect("Slot: Present", nullptr));
  click("Delete Slot");
  EXPECT_EQ(frontend_state()->status_text, "Delete slot 3 succeeded");
  EXPECT_FALSE(host_test::exists(dir_.file("QWIMB.state3")));
  EXPECT_TRUE(settings_item_rect("Slot: Empty", nullptr));
}

TEST_F(SettingsWindow, WithoutTheLauncherTheBottomRowHasThreeEqualButtons) {
  // The fixture's host is copied so that its other callbacks stay in place and only the launcher
  // flag differs.
  FrontendHost h = *frontend_host();
  h.launcher_available = 0;
  frontend_set_host(&h);
  frame();
  EXPECT_EQ(settings_bottom_button_count(), 3);
  EXPECT_FALSE(settings_item_rect("Return to Launcher", nullptr));
  const SettingsItemRect a = rect("Resume"), b = rect("Restart Game"), c = rect("Quit");
  // Widths are compared to within one pixel because dividing the row between the buttons may leave
  // a rounding remainder.
  EXPECT_NEAR(a.x1 - a.x0, b.x1 - b.x0, 1.0f);
  EXPECT_NEAR(a.x1 - a.x0, c.x1 - c.x0, 1.0f);
  EXPECT_EQ(a.y0, c.y0);
  // Together they span the row: window padding 18 each side.
  EXPECT_NEAR(a.x0, 18.0f, 1.0f);
  EXPECT_NEAR(c.x1, 1280.0f - 18.0f, 1.0f);
  // With the launcher (and this program able to start itself again): four.
  h.launcher_available = 1;
  frontend_set_host(&h);
  frame();
  if (process_can_relaunch() == 1) {
    EXPECT_TRUE(settings_item_rect("Return to Launcher", nullptr));
  }
}

TEST_F(SettingsWindow, EscapeInTheQuitPopupClosesItAndTheGameRunsOn) {
  click("Quit");
  EXPECT_EQ(settings_pending_confirm(), kSettingsConfirmQuit);
  ASSERT_TRUE(settings_item_rect("Cancel", nullptr));
  EXPECT_TRUE(frontend_state()->settings_popup_open);
  // The routing leaves Escape to the popup: the window stays.
  EXPECT_EQ(route(key_down(SDL_SCANCODE_ESCAPE)), 1);
  EXPECT_TRUE(frontend_state()->settings_window_open);
  ImGuiIO& io = ImGui::GetIO();
  // The routed event above did not reach ImGui, so the key is also set by hand; it is the popup,
  // while being drawn, that reacts and drops the question.
  io.KeysDown[SDL_SCANCODE_ESCAPE] = true;
  frame();
  io.KeysDown[SDL_SCANCODE_ESCAPE] = false;
  frame();
  EXPECT_EQ(settings_pending_confirm(), kSettingsConfirmNone);
  EXPECT_FALSE(settings_item_rect("Cancel", nullptr));
  EXPECT_FALSE(frontend_state()->settings_popup_open);
  EXPECT_EQ(frontend_quit_requested(), 0);
  EXPECT_TRUE(frontend_state()->settings_window_open);
  // The controller's right face button drops it as well.
  click("Quit");
  ASSERT_TRUE(settings_item_rect("Cancel", nullptr));
  const SDL_Event b = pad_button(SDL_CONTROLLER_BUTTON_B);
  // The press is only noted here and acted on by the next frame, which then clears it; the second
  // frame shows the popup gone.
  frontend_note_pad_event(&b);
  frame();
  frame();
  EXPECT_EQ(settings_pending_confirm(), kSettingsConfirmNone);
  EXPECT_EQ(frontend_quit_requested(), 0);
  // Confirmed, it quits without relaunching.
  click("Quit");
  click("confirm");
  EXPECT_EQ(frontend_quit_requested(), 1);
  EXPECT_FALSE(frontend_state()->relaunch_requested);
}

TEST_F(SettingsWindow, RestartIsGreyedOutWithoutAPowerOnStateAndConfirmedRestarts) {
  click("Restart Game");
  EXPECT_EQ(settings_pending_confirm(), kSettingsConfirmNone);
  // Any non-empty state enables the button. Its contents do not matter here, as the test ends at
  // the request and never loads it.
  frontend_state()->power_on_state.assign(16, 1);
  frame();
  click("Restart Game");
  ASSERT_EQ(settings_pending_confirm(), kSettingsConfirmRestart);
  click("confirm");
  EXPECT_TRUE(frontend_state()->restart_requested);
  EXPECT_FALSE(frontend_state()->settings_window_open);
  // The request sits in shared state and nothing in this test carries it out, so it is taken back
  // by hand.
  frontend_state()->restart_requested = false;
}

TEST_F(SettingsWindow, RewindBufferReleasedAtANewSizeDropsTheBufferAndSaves) {
  FrontendState& st = *frontend_state();
  open_advanced();
  ASSERT_EQ(runtime_prefs()->emulation_rewind_buffer_mb, 128);
  // A small buffer is put in by hand so that there is something to drop; its size does not need to
  // match the preference.
  st.rewind = rewind_buffer_create(2000, 1u << 20);
  ASSERT_NE(st.rewind, nullptr);
  click_slider("Rewind Buffer (MB)", 0.75f);
  const int32_t mb = runtime_prefs()->emulation_rewind_buffer_mb;
  // The exact value depends on pixel rounding, so only a lower bound is checked and the value read
  // back is then looked for in the file.
  EXPECT_GT(mb, 1000);
  EXPECT_EQ(st.rewind, nullptr) << "the next capture makes a buffer of the new size";
  EXPECT_NE(prefs_file().find("emulation.rewind_buffer_mb=" + std::to_string(mb) + "\n"), std::string::npos)
      << prefs_file();
  // Released at the size it had: nothing dropped, nothing written.
  st.rewind = rewind_buffer_create(2000, 1u << 20);
  // Emptying the file makes any write visible, even one that would store the same values again.
  host_test::write_file(dir_.file("runtime_prefs.ini"), "");
  // Called directly with the stored value, so the unchanged size is certain and does not hang on
  // where a click lands.
  settings_rewind_set_buffer_mb(mb);
  EXPECT_NE(st.rewind, nullptr);
  EXPECT_EQ(prefs_file(), "");
  // Turning rewind off drops it too, and its sliders go.
  click("Rewind (emulation)", 0.02f);
  EXPECT_FALSE(runtime_prefs()->emulation_rewind);
  EXPECT_EQ(st.rewind, nullptr);
  EXPECT_NE(prefs_file().find("emulation.rewind=0\n"), std::string::npos);
  EXPECT_FALSE(settings_item_rect("Rewind Buffer (MB)", nullptr));
}

TEST_F(SettingsWindow, RewindLineReadsTheBuffer) {
  FrontendState& st = *frontend_state();
  open_advanced();
  EXPECT_TRUE(settings_item_rect("Holds 0 s", nullptr)) << "no buffer yet";
  st.rewind = rewind_buffer_create(2000, 1u << 20);
  ASSERT_NE(st.rewind, nullptr);
  for (int i = 0; i < 61; ++i) {
    // A push takes two steps: fill the memory handed out for the next state, then commit it. 61
    // pushes is the smallest count for which the line also names the room.
    std::memset(rewind_buffer_next_target(st.rewind), i, 2000);
    rewind_buffer_push(st.rewind);
  }
  frame();
  char want[128];
  // The expected text uses the buffer's own count of used bytes, since that depends on how the
  // states are stored. 61 states, one per frame, are 61 / 60 = 1.02 s, shown as 1.
  settings_rewind_line(want, sizeof want, 61, 1, 60.0, rewind_buffer_used(st.rewind), 1u << 20, 128);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(std::string(want).rfind("Holds 1 s, room for about ", 0), 0u) << want;
  EXPECT_TRUE(settings_item_rect(want, nullptr)) << want;
}

TEST_F(SettingsWindow, DimmingSavesWhenTheSliderIsReleased) {
  click_slider("Game Dimming %", 0.25f);
  const int32_t dim = runtime_prefs()->ui_menu_dim;
  EXPECT_NE(dim, 60);
  EXPECT_NE(prefs_file().find("ui.menu_dim=" + std::to_string(dim) + "\n"), std::string::npos) << prefs_file();
}

TEST_F(SettingsWindow, ResetSpeedButtonRestoresTheBaseAndTurnsTheToggleOff) {
  FrontendSpeedState& speed = *frontend_speed_state();
  speed.base_speed_percent = 300;
  speed.max_speed_on = true;
  click("Reset Speed");
  EXPECT_EQ(speed.base_speed_percent, 100);
  EXPECT_FALSE(speed.max_speed_on);
}

TEST_F(SettingsWindow, FastForwardSliderAtTheRightEndStoresUnlimitedAndSaves) {
  RuntimePrefs& p = *runtime_prefs();
  p.speed_max_percent = 300;
  // Just short of 1 keeps the click inside the slider's frame while still reaching the top stop,
  // 1010. Unlimited is written to the file as 0.
  click_slider("Fast Forward Speed %", 0.999f);
  EXPECT_EQ(p.speed_max_percent, kSpeedUnlimited);
  EXPECT_NE(prefs_file().find("speed.max_percent=0\n"), std::string::npos) << prefs_file();
  click_slider("Fast Forward (Hold) Speed %", 0.001f);
  EXPECT_EQ(p.speed_fast_forward_percent, 110);
}

TEST_F(SettingsWindow, MasterVolumeGoesToTheHostOnEveryChangeAndIsSavedOnRelease) {
  // Saves are counted from here, so ones made during setup do not matter. The click spans several
  // frames, yet it must add exactly one save.
  const int saves = menu_test::g_fake.saved_settings;
  click_slider("Master Volume (%)", 0.25f);
  ASSERT_FALSE(menu_test::g_fake.volumes.empty());
  EXPECT_EQ(menu_test::g_fake.volumes.back(), host_settings()->volume);
  // The tolerance covers the slider's grab width and pixel rounding.
  EXPECT_NEAR(host_settings()->volume, 25, 3);
  EXPECT_EQ(menu_test::g_fake.saved_settings, saves + 1);
}

TEST_F(SettingsWindow, GameOptionsShowTheHostsEntriesThatHaveAValue) {
  // The fixture's host answers for its widescreen toggle only.
  EXPECT_TRUE(settings_item_rect("Widescreen", nullptr));
  EXPECT_FALSE(settings_item_rect("Aspect ratio", nullptr));
  click("Widescreen", 0.02f);
  EXPECT_EQ(menu_test::g_fake.widescreen, 1);
  // Without host entries there is no section.
  FrontendHost h = *frontend_host();
  // The list and its count are cleared together so that the record stays consistent.
  h.extra_items = nullptr;
  h.extra_item_count = 0;
  frontend_set_host(&h);
  frame();
  EXPECT_FALSE(settings_item_rect("Game options", nullptr));
}

TEST_F(SettingsWindow, WindowSizeGivesWayToATextWhileFullscreen) {
  open_advanced();
  EXPECT_TRUE(settings_item_rect("Window Size", nullptr));
  frontend_state()->fullscreen_mode = 1;
  frame();
  EXPECT_FALSE(settings_item_rect("Window Size", nullptr));
  frontend_state()->fullscreen_mode = 0;
}

// ---- capture rows ----------------------------------------------------------------------------

TEST_F(SettingsWindow, KeyboardCaptureCancelledByEscapeKeepsTheBinding) {
  open_advanced();
  // The names read bind:row:device:slot, with device 1 for keyboard and 2 for controller. Rows
  // from 12 on are the gameplay buttons, the earlier ones shortcuts.
  click("bind:3:1:0");  // save_state, keyboard, slot 0
  ASSERT_TRUE(binding_capture_active());
  EXPECT_STREQ(binding_capture_caption(kShortcutSaveState, kCaptureKeyboard, 0, shortcut_keyboard_get_row),
               "Press Input...");
  EXPECT_TRUE(settings_item_rect("waiting", nullptr));
  EXPECT_EQ(route(key_down(SDL_SCANCODE_ESCAPE)), 1);
  EXPECT_FALSE(binding_capture_active());
  EXPECT_TRUE(frontend_state()->settings_window_open) << "Escape went to the capture, not the window";
  const InputBinding b = shortcut_keyboard_binding(kShortcutSaveState, 0);
  EXPECT_EQ(b.kind, kBindingKey);
  EXPECT_EQ(b.code, SDL_SCANCODE_F5);
  // The noted items belong to the last drawn frame, so a new one is needed before the waiting row
  // can be gone.
  frame();
  EXPECT_FALSE(settings_item_rect("waiting", nullptr));
}

TEST_F(SettingsWindow, TriggerHalfWayDoesNotCommitFullyCommitsAxisPositive) {
  open_advanced();
  click("bind:0:2:1");  // fast_forward, controller, slot 1
  ASSERT_TRUE(binding_capture_active());
  // 12000 of 32767 is about 37 percent, too little to commit. The event is still used up, so a
  // trigger on its way down does nothing else meanwhile.
  EXPECT_EQ(route(pad_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 12000)), 1);
  EXPECT_TRUE(binding_capture_active());
  EXPECT_EQ(shortcut_controller_binding(kShortcutFastForward, 1).kind, kBindingNone);
  EXPECT_EQ(route(pad_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767)), 1);
  EXPECT_FALSE(binding_capture_active());
  const InputBinding b = shortcut_controller_binding(kShortcutFastForward, 1);
  EXPECT_EQ(b.kind, kBindingAxisPositive);
  EXPECT_EQ(b.code, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  // The saved form is kind, SDL axis number and direction; the left trigger is axis 4.
  EXPECT_NE(prefs_file().find("controller.fast_forward.1=axis:4:+\n"), std::string::npos) << prefs_file();
}

TEST_F(SettingsWindow, GameplayUpFromTheLeftStickGoesToTheHostsRecordAndSettingsFile) {
  const std::string ini = dir_.file("settings.ini");
  host_frontend_set_settings_path(ini.c_str());
  FrontendHost h = *frontend_host();
  h.save_settings = host_save_settings;
  frontend_set_host(&h);
  frame();
  open_advanced();
  click("bind:12:2:0");  // gameplay Up, controller
  ASSERT_TRUE(binding_capture_active());
  // SDL's vertical stick axis is negative upwards, hence the sign -1 below. A stick at about 61
  // percent is enough to commit.
  EXPECT_EQ(route(pad_axis(SDL_CONTROLLER_AXIS_LEFTY, -20000)), 1);
  EXPECT_FALSE(binding_capture_active());
  const PadBinding& pad = input_config(0)->pad[0];
  EXPECT_EQ(pad.kind, kPadBindAxis);
  EXPECT_EQ(pad.index, 1);
  EXPECT_EQ(pad.sign, -1);
  EXPECT_STREQ(binding_capture_caption(kBindingRowGameplayFirst, kCaptureController, 0, gameplay_button_get_row),
               "Left Stick Up");
  EXPECT_NE(host_test::slurp(ini).find("pad.Up = axis:1:-\n"), std::string::npos) << host_test::slurp(ini);
  // The path is taken back so that a later save does not go to this test's directory.
  host_frontend_set_settings_path(nullptr);
}

TEST_F(SettingsWindow, KeyboardCaptureConsumesControllerPressesAndKeepsWaiting) {
  open_advanced();
  click("bind:12:1:0");  // gameplay Up, keyboard
  ASSERT_TRUE(binding_capture_active());
  const int saves = menu_test::g_fake.saved_settings;
  // Input from the other device returns 1 as well: it is swallowed, neither ending the capture nor
  // acting on the window, and nothing is saved.
  EXPECT_EQ(route(pad_button(SDL_CONTROLLER_BUTTON_A)), 1);
  EXPECT_EQ(route(pad_axis(SDL_CONTROLLER_AXIS_LEFTX, 32767)), 1);
  EXPECT_TRUE(binding_capture_active());
  EXPECT_EQ(menu_test::g_fake.saved_settings, saves);
  EXPECT_EQ(route(key_down(SDL_SCANCODE_I)), 1);
  EXPECT_FALSE(binding_capture_active());
  EXPECT_EQ(input_config(0)->key[0], SDL_SCANCODE_I);
  EXPECT_EQ(menu_test::g_fake.saved_settings, saves + 1) << "the host saves its settings after the change";
}

TEST_F(SettingsWindow, ClearingAnEmptySlotStillRewritesThePrefs) {
  open_advanced();
  // The slot is already empty and no file exists yet, so the file found afterwards can only come
  // from the click.
  ASSERT_EQ(shortcut_keyboard_binding(kShortcutRewind, 1).kind, kBindingNone);
  ASSERT_FALSE(host_test::exists(dir_.file("runtime_prefs.ini")));
  click("clear:1:1:1");  // rewind, keyboard, slot 1
  EXPECT_TRUE(host_test::exists(dir_.file("runtime_prefs.ini")));
  EXPECT_NE(prefs_file().find("keyboard.rewind.1=none\n"), std::string::npos);
  // A gameplay row's Clear empties the host's record and saves the host's settings.
  const int saves = menu_test::g_fake.saved_settings;
  click("clear:13:2:0");  // gameplay Down, controller
  // Row 13 is the second gameplay row, so its index in the record is 13 - 12 = 1.
  EXPECT_EQ(input_config(0)->pad[1].kind, kPadBindNone);
  EXPECT_EQ(menu_test::g_fake.saved_settings, saves + 1);
}

TEST_F(SettingsWindow, ResetShortcutsRestoresDefaultsAndClearsHeldFlags) {
  open_advanced();
  RuntimePrefs& p = *runtime_prefs();
  p.keyboard[kShortcutPause][0] = InputBinding{kBindingKey, SDL_SCANCODE_K};
  p.controller[kShortcutToggleMenu][1] = InputBinding{kBindingNone, 0};
  ShortcutHeldState& held = *shortcut_held_state();
  // Held flags belong to the old bindings. Were they to survive the reset, the release of a key
  // that is no longer bound could not clear them, and fast forward or rewind would stay on.
  held.key_held[kShortcutFastForward][0] = true;
  held.pad_held[kShortcutRewind][0] = true;
  held.active_prev[kShortcutFastForward] = true;
  frontend_speed_state()->fast_forward_held = true;
  click("Reset Shortcuts");
  const ShortcutBindingTable keys = runtime_prefs_default_keyboard(), pads = runtime_prefs_default_controller();
  for (int a = 0; a < kShortcutActionCount; ++a)
    for (int s = 0; s < kShortcutSlotCount; ++s) {
      EXPECT_EQ(p.keyboard[a][s].kind, keys[a][s].kind);
      EXPECT_EQ(p.keyboard[a][s].code, keys[a][s].code);
      EXPECT_EQ(p.controller[a][s].kind, pads[a][s].kind);
      EXPECT_EQ(p.controller[a][s].code, pads[a][s].code);
    }
  EXPECT_FALSE(held.key_held[kShortcutFastForward][0]);
  EXPECT_FALSE(held.pad_held[kShortcutRewind][0]);
  EXPECT_FALSE(held.active_prev[kShortcutFastForward]);
  EXPECT_FALSE(frontend_speed_state()->fast_forward_held);
  // 19 is the SDL scancode of P, so the K set above has been replaced in the file too.
  EXPECT_NE(prefs_file().find("keyboard.pause.0=key:19\n"), std::string::npos);
}

TEST_F(SettingsWindow, CapturedPressesDoNotAlsoReachImGui) {
  open_advanced();
  const SDL_Event down = key_down(SDL_SCANCODE_SPACE);
  SDL_Event up = down;
  up.type = SDL_KEYUP;
  EXPECT_TRUE(frontend_event_reaches_imgui(&down));
  click("bind:10:1:1");  // pause, keyboard, slot 1
  ASSERT_TRUE(binding_capture_active());
  // This has to be asked before the event is routed. Routing commits the binding and ends the
  // capture, after which the same press would be let through, as the last check shows, and Space
  // would also activate the focused widget.
  EXPECT_FALSE(frontend_event_reaches_imgui(&down));
  EXPECT_TRUE(frontend_event_reaches_imgui(&up)) << "a release must never stay away";
  EXPECT_EQ(route(down), 1);
  EXPECT_EQ(shortcut_keyboard_binding(kShortcutPause, 1).code, SDL_SCANCODE_SPACE);
  EXPECT_TRUE(frontend_event_reaches_imgui(&down));
}

TEST_F(SettingsWindow, ControllerNavigationWaitsUntilTheCapturingPressIsLetGo) {
  open_advanced();
  ImGuiIO& io = ImGui::GetIO();
  click("bind:4:2:0");  // load_state, controller, slot 0
  ASSERT_TRUE(binding_capture_active());
  // The navigation input is set by hand in place of a gamepad backend; frontend_hold_pad_nav then
  // zeroes it if navigation has to wait.
  io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
  frontend_hold_pad_nav();
  EXPECT_EQ(io.NavInputs[ImGuiNavInput_Activate], 0.0f) << "no navigation while capturing";
  EXPECT_EQ(route(pad_button(SDL_CONTROLLER_BUTTON_A)), 1);
  ASSERT_FALSE(binding_capture_active());
  // A still held after the commit: the focused button must not take it.
  io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
  frontend_hold_pad_nav();
  EXPECT_EQ(io.NavInputs[ImGuiNavInput_Activate], 0.0f);
  // With the input zeroed, the focused bind button is not activated, so the press that ended the
  // capture does not start another one.
  frame();
  EXPECT_FALSE(binding_capture_active());
  // Let go, then pressed again: navigation as usual.
  for (float& v : io.NavInputs) v = 0.0f;
  frontend_hold_pad_nav();
  io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
  frontend_hold_pad_nav();
  EXPECT_EQ(io.NavInputs[ImGuiNavInput_Activate], 1.0f);
  io.NavInputs[ImGuiNavInput_Activate] = 0.0f;
  EXPECT_EQ(shortcut_controller_binding(kShortcutLoadState, 0).kind, kBindingButton);
}

TEST_F(SettingsWindow, SixButtonPadShowsTwelveGameplayRows) {
  open_advanced();
  // Row numbers are 12 plus the button's index: eight buttons end at row 19, twelve at row 23.
  EXPECT_TRUE(settings_item_rect("bind:19:1:0", nullptr));  // Start
  EXPECT_FALSE(settings_item_rect("bind:20:1:0", nullptr));  // X
  // The rows are chosen while drawing, so the other pad type shows after the next frame, for both
  // the keyboard and the controller column.
  input_config(0)->pad_type = 1;
  frame();
  EXPECT_TRUE(settings_item_rect("bind:23:1:0", nullptr));  // Mode
  EXPECT_TRUE(settings_item_rect("bind:23:2:0", nullptr));
}

}  // namespace
