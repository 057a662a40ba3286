// The Settings window's shader presets section on the real program (test
// cartridge, private Xvfb, the fixture CRT preset selected and tested): the
// script's "menu shaders" opens the window scrolled to the section, which
// the shot shows against the "menu settings" one in the scrolling area only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "platform/process.h"
#include "tests/frontend/window_shots.h"
#include "tests/host/host_test_util.h"
#include "tests/support/xvfb_suite.h"

namespace {

using host_test::slurp;
using host_test::TempDir;
using host_test::write_file;

const std::string kProgram = TVX_PROGRAM_PATH;
const std::string kCart = std::string(TVX_FIXTURE_DIR) + "/testcart.bin";
const std::string kPresetSource = std::string(TVX_TEST_SOURCE_DIR) + "/../assets/shaders/crt";

struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  bool load(const std::string& path) {
    int n = 0;
    unsigned char* p = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!p) return false;
    rgb.assign(p, p + size_t(w) * h * 3);
    stbi_image_free(p);
    return true;
  }
  // Pixels that differ from the other shot in rows [y0, y1).
  int differing(const Shot& o, int y0, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = (size_t(y) * w + x) * 3;
        if (rgb[i] != o.rgb[i] || rgb[i + 1] != o.rgb[i + 1] || rgb[i + 2] != o.rgb[i + 2]) ++n;
      }
    return n;
  }
};

class SettingsShadersWindow : public tvx_test::XvfbSuite {
 protected:
  void SetUp() override {
    XvfbSuite::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories(dir_.path() + "/shaders");
    std::filesystem::copy(kPresetSource, dir_.path() + "/shaders/crt", std::filesystem::copy_options::recursive);
  }
  // until: lines the run waits for (window_shots::end_when_logged).
  bool run(const std::string& tag, const std::string& script, const std::vector<std::string>& until = {}) {
    write_file(dir_.file(tag + ".txt"), script);
    const std::vector<std::string> env = {"TRALVEN_FORCE_INTERP=1",
                                          "SDL_AUDIODRIVER=dummy",
                                          "TRALVEN_HIDDEN_WINDOW=1",
                                          "TRALVEN_STATE_DIR=" + dir_.path() + "/",
                                          "TRALVEN_SHADER_DIR=" + dir_.path() + "/shaders",
                                          "TRALVEN_SHADER_PRESET=crt/crt-lines.slangp",
                                          "TRALVEN_FRONTEND_SCRIPT=" + dir_.file(tag + ".txt"),
                                          "DISPLAY=:" + std::to_string(display_)};
    const pid_t pid = tvx_test::spawn_clean(kProgram, {"--no-launcher", kCart}, env, dir_.file(tag + ".out"),
                                            dir_.file(tag + ".err"));
    if (pid < 0) return false;
    if (!until.empty()) window_shots::end_when_logged(pid, dir_.file(tag + ".err"), until);
    const int code = process_wait(pid, 120000);
    err_ += slurp(dir_.file(tag + ".err"));
    return code == 0;
  }
  // The first run tests the preset in its child; later runs trust its verdict.
  bool test_the_preset() {
    const std::string preset = dir_.path() + "/shaders/crt/crt-lines.slangp";
    return run("test", window_shots::kFallbackQuit,
               {"[SHADER] probe of " + preset + ": exit ", "[SHADER] loaded " + preset});
  }
  TempDir dir_;
  std::string err_;
};

TEST_F(SettingsShadersWindow, MenuShadersScrollsToTheSection) {
  ASSERT_TRUE(test_the_preset()) << err_;
  ASSERT_NE(slurp(dir_.file("librashader_probe.txt")).find("ok "), std::string::npos) << err_;

  ASSERT_TRUE(run("settings", "60 menu settings\n61 shot " + dir_.file("settings.png") + "\n62 quit\n")) << err_;
  ASSERT_TRUE(run("shaders", "60 menu shaders\n61 shot " + dir_.file("shaders.png") + "\n62 quit\n")) << err_;
  Shot settings, shaders;
  ASSERT_TRUE(settings.load(dir_.file("settings.png"))) << err_;
  ASSERT_TRUE(shaders.load(dir_.file("shaders.png"))) << err_;
  ASSERT_EQ(settings.w, shaders.w);
  ASSERT_EQ(settings.h, shaders.h);
  // The title band and the bottom row stay; the scrolling area between
  // shows other rows.
  const int h = settings.h;
  EXPECT_EQ(shaders.differing(settings, 0, h / 20), 0);
  EXPECT_EQ(shaders.differing(settings, h - h / 20, h), 0);
  EXPECT_GT(shaders.differing(settings, h / 6, h * 3 / 4), settings.w * h / 50);
}

// At 640 x 448, the section scrolled to its header: the picker's row and
// the buttons' row under it (Edit Preset, Reload, Turn Off).
constexpr int kPickerY0 = 108, kPickerY1 = 156, kButtonsY0 = 172, kButtonsY1 = 216, kTurnOffX0 = 192,
              kTurnOffX1 = 296;

// Pixels within 8 of a colour in every channel in the box [x0, x1) x [y0, y1).
int pixels_near(const Shot& s, int r, int g, int b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1 && y < s.h; ++y)
    for (int x = x0; x < x1 && x < s.w; ++x) {
      const unsigned char* p = &s.rgb[(size_t(y) * s.w + x) * 3];
      n += std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8;
    }
  return n;
}
// The keyboard focus frame around a control (the menu's navigation colour
// over the window's background), and the bright fill of a focused header.
int focus_frame_pixels(const Shot& s, int x0, int y0, int x1, int y1) {
  return pixels_near(s, 80, 113, 163, x0, y0, x1, y1);
}
int focused_header_pixels(const Shot& s, int x0, int y0, int x1, int y1) {
  return pixels_near(s, 57, 124, 204, x0, y0, x1, y1);
}

// By keys alone in the shader section (opened with the preset on): Down,
// Down, Right, Right reach "Turn Off", which wears the frame; Space turns
// the preset off and its row of buttons goes, the frame with it onto the
// preset picker, which stays. Keys pressed as a person does (released a
// tick later) and as instant taps.
TEST_F(SettingsShadersWindow, TurnOffLeavesTheFrameOnThePresetPicker) {
  ASSERT_TRUE(test_the_preset()) << err_;
  for (const char* press : {"key", "tap"}) {
    SCOPED_TRACE(press);
    const std::string p = press;
    const std::string before = dir_.file(p + "_before.png"), after = dir_.file(p + "_after.png");
    ASSERT_TRUE(run(p, "60 menu shaders\n64 " + p + " Down\n67 " + p + " Down\n70 " + p + " Right\n73 " + p +
                           " Right\n76 shot " + before + "\n78 " + p + " Space\n84 shot " + after + "\n86 quit\n"))
        << err_;
    Shot b, a;
    ASSERT_TRUE(b.load(before)) << err_;
    ASSERT_TRUE(a.load(after)) << err_;
    ASSERT_EQ(a.w, 640);
    EXPECT_GT(focus_frame_pixels(b, kTurnOffX0, kButtonsY0, kTurnOffX1, kButtonsY1), 100);
    EXPECT_EQ(focus_frame_pixels(b, 0, kPickerY0, a.w, kPickerY1), 0);
    EXPECT_GT(focus_frame_pixels(a, 0, kPickerY0, 420, kPickerY1), 400);
    EXPECT_EQ(focus_frame_pixels(a, 0, kButtonsY0, a.w, kButtonsY1), 0);
  }
}

// "Edit Preset" opens the builder's section and scrolls the view to it,
// past the button that had the focus: the focus frame stays in sight (on the
// section's header at the top of the view) instead of leaving with the
// button. By Return held a tick and tapped.
TEST_F(SettingsShadersWindow, EditPresetKeepsTheFocusFrameInSight) {
  ASSERT_TRUE(test_the_preset()) << err_;
  for (const char* press : {"key", "tap"}) {
    SCOPED_TRACE(press);
    const std::string p = press;
    const std::string before = dir_.file(p + "_edit_before.png"), after = dir_.file(p + "_edit_after.png");
    ASSERT_TRUE(run(p + "_edit", "60 menu shaders\n64 key Down\n67 key Down\n72 shot " + before + "\n74 " + p +
                                     " Return\n90 shot " + after + "\n92 quit\n"))
        << err_;
    Shot b, a;
    ASSERT_TRUE(b.load(before)) << err_;
    ASSERT_TRUE(a.load(after)) << err_;
    ASSERT_EQ(a.w, 640);
    ASSERT_EQ(a.h, b.h);
    const int w = a.w, h = a.h;
    // Before: the frame on Edit Preset, the first of the buttons' row.
    EXPECT_GT(focus_frame_pixels(b, 0, kButtonsY0, kTurnOffX0, kButtonsY1), 100);
    // After: the view shows other rows, and the focus is on the section's
    // header at its top (a band across the view), nowhere else.
    EXPECT_GT(b.differing(a, h / 6, h * 3 / 4), w * h / 50);
    EXPECT_GT(focused_header_pixels(a, 0, h / 12, w, h / 4), w * 8);
    EXPECT_EQ(focused_header_pixels(a, 0, h / 4, w, h), 0);
    EXPECT_EQ(focus_frame_pixels(a, 0, 0, w, h), 0);
  }
}

}  // namespace
