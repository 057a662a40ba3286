// The in-game menu on the real program (test cartridge, private Xvfb):
// frontend scripts open and close it, and its window shots are checked on
// their pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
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

class MenuWindow : public tvx_test::XvfbSuite {
 protected:
  // One run of the cartridge with a script; false when it failed.
  bool run(const std::string& tag, const std::string& script) {
    return window_shots::run_cart_script(dir_, display_, kProgram, kCart, tag, script, &err_);
  }
  // The menu opened at tick 60 (the game then waits in the menu) and shot,
  // closed at 70 and shot on the next game frame; and a run without the
  // menu shooting the same two game frames (the game is deterministic).
  bool run_menu_script(const std::string& prefs) {
    if (!prefs.empty()) write_file(dir_.file("runtime_prefs.ini"), prefs);
    if (!run("menu", "60 menu main\n61 shot " + dir_.file("m.png") + "\n70 menu none\n71 shot " +
                         dir_.file("p.png") + "\n72 quit\n"))
      return false;
    if (!run("plain", "60 shot " + dir_.file("a.png") + "\n61 shot " + dir_.file("b.png") + "\n62 quit\n"))
      return false;
    plain_ = load(dir_.file("a.png"));
    next_ = load(dir_.file("b.png"));
    menu_ = load(dir_.file("m.png"));
    after_ = load(dir_.file("p.png"));
    return !plain_.rgb.empty() && !menu_.rgb.empty() && !after_.rgb.empty() && !next_.rgb.empty();
  }
  TempDir dir_;
  std::string err_;
  Shot plain_, next_, menu_, after_;
};

// Largest channel difference between expected and got.
int diff(double r, double g, double b, const unsigned char* p) {
  const double d[3] = {std::fabs(r - p[0]), std::fabs(g - p[1]), std::fabs(b - p[2])};
  return int(std::ceil(std::max(d[0], std::max(d[1], d[2]))));
}

TEST_F(MenuWindow, MenuDimsThePictureAndDrawsItsThemeThenGoesAway) {
  ASSERT_TRUE(run_menu_script("")) << err_;
  ASSERT_EQ(menu_.w, plain_.w);
  ASSERT_EQ(menu_.h, plain_.h);
  const int w = plain_.w, h = plain_.h;
  const int ww = std::min(w - 48, 780), wh = std::min(h - 48, 680);
  const int x0 = (w - ww) / 2, y0 = (h - wh) / 2;
  // Outside the window: the picture at 40 % (black at alpha 153 over it).
  int checked = 0, worst = 0, lit = 0;
  for (int y = 0; y < h; y += 3)
    for (int x = 0; x < w; x += 3) {
      if (x >= x0 - 1 && x <= x0 + ww && y >= y0 - 1 && y <= y0 + wh) continue;
      const unsigned char* p = plain_.at(x, y);
      const double k = 102.0 / 255.0;
      worst = std::max(worst, diff(p[0] * k, p[1] * k, p[2] * k, menu_.at(x, y)));
      lit += p[0] + p[1] + p[2] > 60;
      ++checked;
    }
  EXPECT_GT(checked, 1000);
  EXPECT_GT(lit, 100) << "the margins must hold some of the picture";
  EXPECT_LE(worst, 2);
  // In the window's left padding: the theme's background at 0.98 over the dimmed picture.
  worst = 0;
  for (int y = y0 + 40; y < y0 + wh - 40; y += 5) {
    const int x = x0 + 10;
    const unsigned char* p = plain_.at(x, y);
    const double k = 102.0 / 255.0;
    const double bg[3] = {0.035 * 255, 0.047 * 255, 0.075 * 255};
    const int d = diff(bg[0] * 0.98 + p[0] * k * 0.02, bg[1] * 0.98 + p[1] * k * 0.02,
                       bg[2] * 0.98 + p[2] * k * 0.02, menu_.at(x, y));
    EXPECT_LE(d, 2) << "at " << x << "," << y << ": " << int(menu_.at(x, y)[0]) << " " << int(menu_.at(x, y)[1])
                    << " " << int(menu_.at(x, y)[2]);
    worst = std::max(worst, d);
    if (d > 2) break;
  }
  EXPECT_LE(worst, 2);
  // Closed again: the plain picture of the next game frame.
  EXPECT_TRUE(after_.rgb == next_.rgb);
}

TEST_F(MenuWindow, WithoutDimmingTheMarginsArePlain) {
  ASSERT_TRUE(run_menu_script("ui.menu_dim=0\n")) << err_;
  const int w = plain_.w, h = plain_.h;
  const int ww = std::min(w - 48, 780), wh = std::min(h - 48, 680);
  const int x0 = (w - ww) / 2, y0 = (h - wh) / 2;
  int differing = 0, checked = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (x >= x0 - 1 && x <= x0 + ww && y >= y0 - 1 && y <= y0 + wh) continue;
      differing += std::memcmp(plain_.at(x, y), menu_.at(x, y), 3) != 0;
      ++checked;
    }
  EXPECT_GT(checked, 10000);
  EXPECT_EQ(differing, 0);
}

}  // namespace

namespace {

// key=value lines of a probe.
std::string value_of(const std::string& text, const std::string& key) {
  const std::string k = "\n" + key + "=";
  const std::string t = "\n" + text;
  const size_t at = t.find(k);
  if (at == std::string::npos) return "(missing)";
  const size_t start = at + k.size();
  return t.substr(start, t.find('\n', start) - start);
}

class SlotsOnTheCartridge : public tvx_test::XvfbSuite {
 protected:
  TempDir dir_;
};

TEST_F(SlotsOnTheCartridge, SaveLoadEmptySlotRestartAndAPausedLoad) {
  const std::vector<std::string> env = {"TRALVEN_FORCE_INTERP=1", "SDL_AUDIODRIVER=dummy",
                                        "TRALVEN_STATE_DIR=" + dir_.path() + "/",
                                        "DISPLAY=:" + std::to_string(display_)};
  const pid_t pid = tvx_test::spawn_clean(std::string(TVX_TEST_PROGS_DIR) + "/frontend_slots_probe", {kCart}, env,
                                          dir_.file("out"), dir_.file("err"));
  ASSERT_GT(pid, 0);
  ASSERT_EQ(process_wait(pid, 60000), 0) << slurp(dir_.file("err"));
  const std::string out = slurp(dir_.file("out"));
  const std::string slot1 = dir_.path() + "/QWIMB.state1";
  EXPECT_NE(value_of(out, "power_on_bytes"), "0") << out;
  EXPECT_EQ(value_of(out, "save_status"), "Save slot 1 succeeded: " + slot1) << out;
  EXPECT_EQ(value_of(out, "slot_path"), slot1);
  EXPECT_TRUE(host_test::exists(slot1));
  EXPECT_EQ(value_of(out, "moved_on"), "1");
  EXPECT_EQ(value_of(out, "load_status"), "Load slot 1 succeeded: " + slot1);
  EXPECT_EQ(value_of(out, "load_restores"), "1");
  EXPECT_EQ(value_of(out, "empty_notice"), "State slot 5 is empty.");
  EXPECT_EQ(value_of(out, "empty_host_loads"), "0");
  EXPECT_EQ(value_of(out, "restart_requested"), "1");
  EXPECT_EQ(value_of(out, "restart_restores"), "1");
  EXPECT_EQ(value_of(out, "restart_status"), "Restarted the game.");
  EXPECT_EQ(value_of(out, "advance_after_load"), "1");
  EXPECT_EQ(value_of(out, "first_pass"), "1,0");
  EXPECT_GE(std::stoi(value_of(out, "second_pass_held_ms")), 150) << "a second tick ran";
  const std::string err = slurp(dir_.file("err"));
  EXPECT_NE(err.find("[frontend] state slot 1 saved before tick "), std::string::npos) << err;
  EXPECT_NE(err.find("[frontend] state slot 1 loaded before tick "), std::string::npos);
  EXPECT_NE(err.find("[frontend] Restarted the game\n"), std::string::npos);
}

}  // namespace

namespace {

TEST(MenuRelaunch, ReturnToLauncherSetsBothRequestsAndRegistersTheHandlerOnce) {
  TempDir dir;
  const std::string seen = dir.file("seen.txt");
  const pid_t pid = tvx_test::spawn_clean(std::string(TVX_TEST_PROGS_DIR) + "/frontend_relaunch_probe",
                                          {seen, "menu"}, {"TRALVEN_NO_LAUNCHER=1"}, dir.file("out"),
                                          dir.file("err"));
  ASSERT_GT(pid, 0);
  ASSERT_EQ(process_wait(pid, 30000), 0) << slurp(dir.file("err"));
  const std::string out = slurp(dir.file("out"));
  EXPECT_EQ(value_of(out, "enabled"), "1") << out;
  EXPECT_EQ(value_of(out, "first"), "0,0,0,Press again for the launcher");
  EXPECT_EQ(value_of(out, "confirmed"), "1,1");
  // Confirmed twice over, registered once: one copy, with the launcher asked for.
  EXPECT_EQ(host_test::relaunched_copies_text(seen), "launcher=1 no_launcher=(unset)\n");
}

}  // namespace

namespace {

class MenuRows : public tvx_test::XvfbSuite {
 protected:
  TempDir dir_;
};

// Pixels within 24 of a colour in every channel, in a rectangle.
int count_near(const Shot& s, int x0, int y0, int x1, int y1, int r, int g, int b) {
  int n = 0;
  for (int y = y0; y < y1 && y < s.h; ++y)
    for (int x = x0; x < x1 && x < s.w; ++x) {
      const unsigned char* p = s.at(x, y);
      n += std::abs(p[0] - r) <= 24 && std::abs(p[1] - g) <= 24 && std::abs(p[2] - b) <= 24;
    }
  return n;
}

TEST_F(MenuRows, SplitLayoutShowsTheCurrentRowsValueInTheAccentColour) {
  const std::string shot = dir_.file("rows.png");
  const std::vector<std::string> env = {"TRALVEN_STATE_DIR=" + dir_.path() + "/",
                                        "DISPLAY=:" + std::to_string(display_), "TRALVEN_HIDDEN_WINDOW=1"};
  const pid_t pid = tvx_test::spawn_clean(std::string(TVX_TEST_PROGS_DIR) + "/frontend_probe", {"rows", shot}, env,
                                          dir_.file("out"), dir_.file("err"));
  ASSERT_GT(pid, 0);
  ASSERT_EQ(process_wait(pid, 30000), 0) << slurp(dir_.file("err"));
  EXPECT_EQ(value_of(slurp(dir_.file("out")), "in_category"), "1");
  const Shot s = load(shot);
  ASSERT_EQ(s.w, 1024);
  ASSERT_EQ(s.h, 768);
  // The window spans 122..902 by 44..724; its rows column starts right of the
  // 190-wide category list. The first (current) row's value is in the accent
  // colour, the values below it in the muted colour and never the accent.
  const int accent[3] = {23, 162, 230}, muted[3] = {127, 139, 164};
  EXPECT_GT(count_near(s, 700, 150, 880, 200, accent[0], accent[1], accent[2]), 10);
  EXPECT_EQ(count_near(s, 700, 215, 880, 650, accent[0], accent[1], accent[2]), 0);
  EXPECT_GT(count_near(s, 700, 215, 880, 650, muted[0], muted[1], muted[2]), 50);
  // The picture is dimmed to 40 % around the window: red 255 gives 102.
  EXPECT_EQ(count_near(s, 40, 300, 110, 400, 102, 0, 0), 70 * 100);
}

}  // namespace
