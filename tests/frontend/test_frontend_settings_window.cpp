// The Settings window on the real program (test cartridge, private Xvfb):
// frontend scripts open and close it, and its window shots are checked on
// their pixels against a run without it (the game is deterministic).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "platform/process.h"
#include "tests/host/host_test_util.h"
#include "tests/frontend/window_shots.h"
#include "tests/support/xvfb_suite.h"

namespace {

using host_test::slurp;
using host_test::TempDir;
using host_test::write_file;

const std::string kProgram = TVX_PROGRAM_PATH;
const std::string kCart = std::string(TVX_FIXTURE_DIR) + "/testcart.bin";

using window_shots::load;
using window_shots::Shot;

class SettingsOnTheCartridge : public tvx_test::XvfbSuite {
 protected:
  bool run(const std::string& tag, const std::string& script) {
    return window_shots::run_cart_script(dir_, display_, kProgram, kCart, tag, script, &err_);
  }
  // The window opened at tick 60 by `open` and shot, closed at 70 by the
  // toggle_menu action and shot on the next game frame; and a run without
  // it shooting the same two game frames.
  bool run_pair(const std::string& open) {
    if (!run("settings", "60 " + open + "\n61 shot " + dir_.file("s.png") + "\n70 press toggle_menu\n71 shot " +
                             dir_.file("p.png") + "\n72 quit\n"))
      return false;
    if (!run("plain", "60 shot " + dir_.file("a.png") + "\n61 shot " + dir_.file("b.png") + "\n62 quit\n"))
      return false;
    window_ = load(dir_.file("s.png"));
    after_ = load(dir_.file("p.png"));
    plain_ = load(dir_.file("a.png"));
    next_ = load(dir_.file("b.png"));
    return !window_.rgb.empty() && !after_.rgb.empty() && !plain_.rgb.empty() && !next_.rgb.empty();
  }
  // Every pixel of the window's top and bottom padding (no widget there;
  // separators cross only the side padding) is the theme's background (0.06
  // grey) at alpha opacity / 100 x 0.96 over the picture darkened by black
  // at alpha 255 x dim / 100 + 0.5.
  void expect_background(int dim, int opacity) {
    const double bg = 0.06 * 255.0;
    const double alpha = opacity / 100.0 * 0.96;
    const double keep = 1.0 - int(255.0 * dim / 100.0 + 0.5) / 255.0;
    int worst = 0, lit = 0, checked = 0;
    for (int y = 0; y < plain_.h; ++y) {
      if (y >= 13 && y < plain_.h - 13) continue;
      for (int x = 0; x < plain_.w; ++x) {
        const unsigned char* p = plain_.at(x, y);
        const unsigned char* q = window_.at(x, y);
        for (int c = 0; c < 3; ++c) {
          const double want = bg * alpha + p[c] * keep * (1.0 - alpha);
          worst = std::max(worst, int(std::ceil(std::fabs(want - q[c]))));
        }
        lit += p[0] + p[1] + p[2] > 60;
        ++checked;
      }
    }
    EXPECT_GT(checked, 10000);
    EXPECT_GT(lit, 500) << "the bands must cross some of the picture";
    EXPECT_LE(worst, 2);
  }
  // The topmost near-white pixel row: the title's text.
  int first_text_row() const {
    for (int y = 0; y < window_.h; ++y)
      for (int x = 0; x < window_.w; ++x) {
        const unsigned char* q = window_.at(x, y);
        if (q[0] > 180 && q[1] > 180 && q[2] > 180) return y;
      }
    return -1;
  }
  TempDir dir_;
  std::string err_;
  Shot window_, after_, plain_, next_;
};

TEST_F(SettingsOnTheCartridge, MenuSettingsCoversTheWindowAndToggleMenuClosesIt) {
  write_file(dir_.file("runtime_prefs.ini"), "ui.menu_opacity=50\n");
  ASSERT_TRUE(run_pair("menu settings")) << err_;
  ASSERT_EQ(window_.w, plain_.w);
  ASSERT_EQ(window_.h, plain_.h);
  expect_background(60, 50);
  // The header's title starts at the window's top padding (16 x the UI
  // scale, 0.95 at this size).
  const int top = first_text_row();
  EXPECT_GE(top, 15) << err_;
  EXPECT_LE(top, 22);
  // Closed by the shortcut: the plain picture of the next game frame.
  EXPECT_TRUE(after_.rgb == next_.rgb);
}

TEST_F(SettingsOnTheCartridge, ToggleMenuOpensItWithoutDimming) {
  write_file(dir_.file("runtime_prefs.ini"), "ui.menu_dim=0\nui.menu_opacity=30\n");
  ASSERT_TRUE(run_pair("press toggle_menu")) << err_;
  ASSERT_EQ(window_.w, plain_.w);
  expect_background(0, 30);
  EXPECT_TRUE(after_.rgb == next_.rgb);
}

}  // namespace
