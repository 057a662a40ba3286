// The assist tools page and the build jobs' dialogs under a headless Dear
// ImGui (a context with a built font atlas, frames without a renderer), on
// models built from fixture descriptors.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "launcher/launcher_assist.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ports.h"
#include "launcher/launcher_setup.h"
#include "launcher/launcher_theme.h"
#include "platform/imgui_compat.h"
#include "tests/support/launcher_gui.h"
#include "tests/support/launcher_models.h"

namespace {

// Gives each test a fresh ImGui context and a way to run whole frames around a piece of drawing
// code. The layout tests compare the heights that frames() returns for two models, so whatever
// both pages have in common cancels out and only the block under test remains.
class Headless : public testing::Test {
 protected:
  // A bare context: ImGui's own style, not the launcher's spacing.
  void SetUp() override {
    tvx_test::launcher_imgui_context();
    theme_ = launcher_theme_for_key("tralven");
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // Frames with body in a full-display window; returns the cursor height
  // after body on the last one (children fitted to their content settle on
  // the second frame).
  float frames(const std::function<void()>& body, int n = 3) {
    // Overwritten on every pass, so only the last frame's height is returned; with n = 1 that
    // height may not have settled yet.
    float y = 0.0f;
    for (int i = 0; i < n; ++i) {
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("##root", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize);
      // Taken after Begin, so the window's own padding is not part of the measured height.
      const float start = ImGui::GetCursorPosY();
      body();
      y = ImGui::GetCursorPosY() - start;
      ImGui::End();
      ImGui::Render();
    }
    return y;
  }

  LauncherTheme theme_{};
};

// The fixture product with the assist tools switched on. The value bounds stay as the fixture has
// them, and tests that want a slider set their own.
ProductDescriptor assist_product() {
  ProductDescriptor d = tvx_test::launcher_product();
  d.assist_tools = 1;
  return d;
}

// Covers both ends of the bounds handling: a product that gives none gets the range 2 to 2, which
// leaves nothing to slide, and a product with a real range has the stored setting pulled into it,
// here 20 down to 8.
TEST(AssistTools, ZeroBoundsBecomeTwoAndHideTheSlider) {
  auto m = tvx_test::launcher_build(tvx_test::launcher_product());
  EXPECT_EQ(m->desc.assist_value_min, 2);
  EXPECT_EQ(m->desc.assist_value_max, 2);
  EXPECT_FALSE(assist_fast_forward_shown(m.get()));
  ProductDescriptor d = assist_product();
  d.assist_value_min = 1;
  d.assist_value_max = 8;
  LauncherSettings s{};
  s.assist_value = 20;
  auto r = tvx_test::launcher_build(d, &s);
  EXPECT_TRUE(assist_fast_forward_shown(r.get()));
  EXPECT_EQ(r->settings.assist_value, 8);  // kept within the bounds
}

// Codes that cannot be looked up, negative or past SDL_NUM_SCANCODES, must give the same label as
// 0 and never index SDL's table.
TEST(AssistTools, KeyLabels) {
  struct Case {
    int32_t code;
    const char* label;
  };
  const Case cases[] = {
      {0, "(unbound)"},
      {SDL_SCANCODE_A, "A"},
      {SDL_SCANCODE_F5, "F5"},
      {3, "(unbound)"},   // a code SDL has no name for
      {-4, "(unbound)"},
      {SDL_NUM_SCANCODES + 7, "(unbound)"},
  };
  for (const Case& c : cases) {
    char out[64];
    assist_key_label(c.code, out, sizeof out);
    EXPECT_STREQ(out, c.label) << c.code;
  }
}

// Three models of the same page are measured one after the other: no list, a list with no entries,
// and a list with two. Each expected height is a difference from the one before it.
TEST_F(Headless, AnEmptyExtraListShowsOnlyTheGap) {
  ProductDescriptor plain = assist_product();
  auto without = tvx_test::launcher_build(plain);
  ProductDescriptor listed = plain;
  listed.extra_binds = 1;
  listed.extra_bind_count = 0;
  auto empty = tvx_test::launcher_build(listed);
  EXPECT_FALSE(assist_binds_shown(empty.get()));
  const float h_without = frames([&] { page_assist_tools(without.get(), theme_); });
  const float h_empty = frames([&] { page_assist_tools(empty.get(), theme_); });
  // The empty list still costs a gap of 8 pixels and the item spacing after it, but no header,
  // table or button.
  EXPECT_FLOAT_EQ(h_empty - h_without, 8.0f + ImGui::GetStyle().ItemSpacing.y);

  // Two named bindings: the table and the reset button follow.
  static const char* const kNames[2] = {"Rewind", "Turbo"};
  listed.extra_bind_count = 2;
  listed.extra_bind_names = kNames;
  auto two = tvx_test::launcher_build(listed);
  EXPECT_TRUE(assist_binds_shown(two.get()));
  const float h_two = frames([&] { page_assist_tools(two.get(), theme_); });
  // Only a lower bound, since the table's padding is not worked out here: two binding rows and the
  // button should take more than three frame heights.
  EXPECT_GT(h_two, h_empty + 3.0f * ImGui::GetFrameHeight());
  // A capture of row 1 for the keyboard adds the listening line.
  launcher_capture_camera_bind(two.get(), 1, false);
  EXPECT_TRUE(two->capture.capture_active);
  EXPECT_EQ(two->capture.capture_index, 1);
  const float h_listening = frames([&] { page_assist_tools(two.get(), theme_); });
  // The same model is drawn before and after the capture starts, so the listening line is the only
  // thing that can change the height.
  EXPECT_FLOAT_EQ(h_listening - h_two, ImGui::GetTextLineHeightWithSpacing());
}

// The first model keeps the default bounds, which end up equal and hide the slider; the second
// gets 2 to 6. The rest of the page is the same, so the difference is the slider block.
TEST_F(Headless, TheSliderBlockAppearsOnlyWithRoom) {
  ProductDescriptor d = assist_product();
  auto fixed = tvx_test::launcher_build(d);
  d.assist_value_min = 2;
  d.assist_value_max = 6;
  auto ranged = tvx_test::launcher_build(d);
  const float h_fixed = frames([&] { page_assist_tools(fixed.get(), theme_); });
  const float h_ranged = frames([&] { page_assist_tools(ranged.get(), theme_); });
  // The gap, the two text lines and the slider.
  EXPECT_FLOAT_EQ(h_ranged - h_fixed, 8.0f + ImGui::GetStyle().ItemSpacing.y + 2.0f * ImGui::GetTextLineHeightWithSpacing() +
                                          ImGui::GetFrameHeightWithSpacing());
}

// Valid UTF-8 and nothing but whole characters.
bool valid_utf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length: 110 means two bytes, 1110 three and 11110 four.
    // 0xE2 starts a three-byte character, for example, while a stray continuation byte such as
    // 0xB6 matches none and gives 0.
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + size_t(n) > s.size()) return false;
    // Each byte after the lead has to be a continuation byte, 10 in its top two bits. A text cut
    // in the middle of a character fails here or at the length check above.
    for (int k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + size_t(k)]) & 0xC0) != 0x80) return false;
    i += size_t(n);
  }
  return true;
}

TEST_F(Headless, AThreeLineStatusShowsAsTwoLinesEndingInAnEllipsis) {
  std::string status;
  for (int line = 0; line < 3; ++line) {
    // The literal is split after \xB6 because a hex escape takes in as many hex digits as follow,
    // and the d of "dule" is one. The two-byte and three-byte characters give a careless cut
    // plenty of places to go wrong.
    for (int i = 0; i < 12; ++i) status += "Compiling m\xC3\xB6" "dule \xE2\x86\x92 ";
    status += "\n";
  }
  const float width = 432.0f;
  // The measuring needs a current font, which exists only inside a frame. A failed ASSERT leaves
  // just this lambda, so frames() still ends the window and the frame properly.
  frames([&] {
    const float line = ImGui::GetTextLineHeight();
    char out[256];
    setup_status_fit(status.c_str(), width, out, sizeof out);
    const std::string shown = out;
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
    EXPECT_TRUE(valid_utf8(shown)) << shown;
    EXPECT_EQ(status.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0);  // a prefix
    EXPECT_LE(ImGui::CalcTextSize(out, nullptr, false, width).y, 2.0f * line + 0.5f);
    // The longest such prefix: one more character no longer fits.
    size_t next = shown.size() - 3;
    do ++next;
    while (next < status.size() && (static_cast<unsigned char>(status[next]) & 0xC0) == 0x80);
    const std::string longer = status.substr(0, next) + "\xE2\x80\xA6";
    EXPECT_GT(ImGui::CalcTextSize(longer.c_str(), nullptr, false, width).y, 2.0f * line + 0.5f);
    // A short status stays as it is.
    setup_status_fit("Building game\xE2\x80\xA6", width, out, sizeof out);
    EXPECT_STREQ(out, "Building game\xE2\x80\xA6");
  });
}

// Every shape of the setup draws with balanced style stacks and leaves its
// own popup open (and no other).
TEST_F(Headless, TheSetupDrawsInEveryShape) {
  static const DescriptorDisc kDiscs[2] = {{1, "Disc 1", "/nowhere/game (Disc 1).cue"},
                                           {2, "Disc 2", "/nowhere/game (Disc 2).cue"}};
  struct Shape {
    const char* name;
    std::function<void(ProductDescriptor&)> set;
    std::function<void(LauncherModel&)> after;
  };
  // The fakes capture nothing, so the unary plus below can turn them into plain function pointers,
  // which is what the cast to DescriptorFn needs.
  auto prepare = [](const char*, char*, int, char*, int) { return 0; };
  auto ready_no = [](LauncherModel*) { return 0; };
  auto status = [](char* a, int, char* b, int) {
    std::strcpy(a, "v1");
    std::strcpy(b, "v2");
    return 1;
  };
  // Each shape has two hooks: set changes the descriptor before the model is built from it, and
  // after changes the finished model, for state that a build does not produce by itself.
  const Shape shapes[] = {
      {"media page", [](ProductDescriptor&) {}, nullptr},
      {"firmware and prepare step",
       [&](ProductDescriptor& d) {
         d.firmware_required = 1;
         d.prepare_disc = reinterpret_cast<DescriptorFn>(+prepare);
         d.prepared_disc_required = 1;
       },
       nullptr},
      {"disc set",
       [&](ProductDescriptor& d) {
         d.platform_title = "ORBIS DISC";
         d.disc_list = kDiscs;
         d.disc_count = 2;
         d.firmware_required = 1;
       },
       nullptr},
      {"toolchain page with an update",
       [&](ProductDescriptor& d) {
         d.toolchain_offer = 1;
         d.toolchain_ready = reinterpret_cast<DescriptorFn>(+ready_no);
         d.toolchain_status = reinterpret_cast<DescriptorFn>(+status);
       },
       [](LauncherModel& m) { launcher_set_toolchain_download(&m, false); }},
      {"firmware that needs a rebuild",
       [&](ProductDescriptor& d) {
         d.firmware_required = 1;
         d.prepare_disc = reinterpret_cast<DescriptorFn>(+prepare);
       },
       [](LauncherModel& m) { m.firmware_needs_rebuild = 1; std::strcpy(m.settings.firmware_path, "/fw/new.rom"); }},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    ProductDescriptor d = tvx_test::launcher_product();
    d.setup_jobs = 1;
    d.force_setup = 1;
    shape.set(d);
    auto m = tvx_test::launcher_build(d);
    ASSERT_TRUE(m->setup_open);
    if (shape.after) shape.after(*m);
    bool open = false, progress_open = false;
    // Starts at an impossible size, so the checks for 0 below also fail if the body never ran.
    int style_vars = -1, colours = -1;
    frames([&] {
      modal_first_run_setup(m.get(), theme_);
      // ImGui resolves a popup name against the current window's ID stack, so the question has to
      // be asked inside the body, in the window that drew the dialog.
      open = ImGui::IsPopupOpen("First-run setup");
      progress_open = ImGui::IsPopupOpen("Setup progress");
      style_vars = ImGui::GetCurrentContext()->StyleVarStack.Size;
      colours = ImGui::GetCurrentContext()->ColorStack.Size;
    });
    EXPECT_TRUE(open);
    EXPECT_FALSE(progress_open);
    EXPECT_EQ(style_vars, 0);
    EXPECT_EQ(colours, 0);
  }
}

// Holds the worker in rebuild_when_told until the test has seen the progress dialog.
std::atomic<bool> g_go{false};

// Runs on the job's worker thread. It posts its progress before it waits, so the test can see a
// job that is half done for as long as it likes.
int rebuild_when_told(const char*, char* out, int out_size, char*, int, JobProgressFn progress, BuildJob* job) {
  progress(job, 0.5f, "WARNING: DO NOT unplug anything");
  while (!g_go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::snprintf(out, size_t(out_size), "/built/program");
  return 1;
}

TEST_F(Headless, TheProgressDialogStandsInForTheSetupWhileAJobRuns) {
  ProductDescriptor d = tvx_test::launcher_product();
  d.setup_jobs = 1;
  d.force_setup = 1;
  d.rebuild = reinterpret_cast<DescriptorFn>(rebuild_when_told);
  auto m = tvx_test::launcher_build(d);
  // Closed before the job starts; otherwise the worker could run through before a frame is drawn.
  g_go = false;
  job_start_rebuild(m.get());  // no game chosen: the request form would refuse
  ASSERT_TRUE(m->job_running);
  // Both start as the opposite of what the first check expects, so a draw that never happens
  // cannot pass.
  bool setup = true, progress = false;
  auto draw = [&] {
    modal_first_run_setup(m.get(), theme_);
    setup = ImGui::IsPopupOpen("First-run setup");
    progress = ImGui::IsPopupOpen("Setup progress");
  };
  // Frames until the worker's progress arrives (two minutes at most, against
  // a hang), then until it ends once told to.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // The figure is posted by the worker but reaches the model through the dialog's drawing, so
  // frames have to keep running. 0.5 is exact in binary, which makes the comparison reliable.
  while (m->jobs.progress != 0.5f && std::chrono::steady_clock::now() < give_up) {
    frames(draw, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(m->jobs.progress, 0.5f);
  EXPECT_FALSE(setup);
  EXPECT_TRUE(progress);
  g_go = true;
  while (m->job_running && std::chrono::steady_clock::now() < give_up) {
    frames(draw, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Two more frames let the popups change over after the frame that collected the result.
  frames(draw, 2);
  EXPECT_FALSE(m->job_running);
  EXPECT_TRUE(setup);  // the setup was open before the job and comes back
  EXPECT_FALSE(progress);
  EXPECT_STREQ(m->jobs.status, "Build complete.");
  launcher_jobs_wait();
}

}  // namespace
