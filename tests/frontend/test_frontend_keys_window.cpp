// The in-game menu, the Settings window and the overlays driven as a player
// without a mouse would, on the real program (test cartridge, private Xvfb,
// 640 x 448 window): scripts press keys through the event queue and move
// the real X pointer over the mapped window, and the window shots are
// checked on their pixels.
#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tests/frontend/window_shots.h"
#include "tests/host/host_test_util.h"
#include "tests/support/xvfb_suite.h"

namespace {

using host_test::slurp;
using host_test::TempDir;
using host_test::write_file;
using window_shots::load;
using window_shots::Shot;

const std::string kProgram = TVX_PROGRAM_PATH;
const std::string kCart = std::string(TVX_FIXTURE_DIR) + "/testcart.bin";

class KeysOnTheCartridge : public tvx_test::XvfbSuite {
 protected:
  bool run(const std::string& tag, const std::string& script, bool shown = false) {
    return window_shots::run_cart_script(dir_, display_, kProgram, kCart, tag, script, &err_, shown);
  }
  Shot shot(const std::string& name) { return load(dir_.file(name)); }
  // "<first> key <k>" for each key, `step` ticks apart; the tick after the last.
  static std::string keys(int first, int step, const std::vector<std::string>& names, int* next) {
    std::string out;
    int t = first;
    for (const std::string& k : names) {
      out += std::to_string(t) + " key " + k + "\n";
      t += step;
    }
    *next = t;
    return out;
  }
  std::string prefs() { return slurp(dir_.file("runtime_prefs.ini")); }
  TempDir dir_;
  std::string err_;
};

// Largest channel difference over two shots of one size.
int max_difference(const Shot& a, const Shot& b) {
  int worst = 0;
  for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) worst = std::max(worst, std::abs(a.rgb[i] - b.rgb[i]));
  return worst;
}

// Escape opens the menu on its category list while the pointer rests over
// the fourth category; Down, Down, Return must enter the third ("Audio"),
// as it does with no pointer over the window at all. The pointer then rests
// on the empty part of the Audio page, so the two shots match throughout.
TEST_F(KeysOnTheCartridge, RestingPointerLeavesDownDownReturnOnTheThirdRow) {
  int t = 0;
  const std::string open_and_walk = keys(30, 4, {"Escape", "Down", "Down", "Return"}, &t);
  const std::string end = std::to_string(t + 8) + " shot %s\n" + std::to_string(t + 10) + " quit\n";
  auto with_shot = [&](std::string script, const std::string& file) {
    const size_t at = end.find("%s");
    return script + end.substr(0, at) + dir_.file(file) + end.substr(at + 2);
  };
  ASSERT_TRUE(run("keys", with_shot(open_and_walk, "keys.png"))) << err_;
  ASSERT_TRUE(run("resting", with_shot("10 pointer 150,330\n20 pointer 150,280\n" + open_and_walk, "resting.png"),
                  true))
      << err_;
  // The control: moving the pointer onto the fourth category after the menu
  // opened makes it current, so Return enters "System" instead.
  ASSERT_TRUE(run("moved",
                  with_shot("10 pointer 150,330\n30 key Escape\n34 pointer 150,285\n36 pointer 150,280\n"
                            "42 key Return\n",
                            "moved.png"),
                  true))
      << err_;
  const Shot keys_only = shot("keys.png"), resting = shot("resting.png"), moved = shot("moved.png");
  ASSERT_EQ(keys_only.w, 640);
  ASSERT_EQ(keys_only.h, 448);
  ASSERT_EQ(resting.rgb.size(), keys_only.rgb.size());
  ASSERT_EQ(moved.rgb.size(), keys_only.rgb.size());
  EXPECT_LE(max_difference(resting, keys_only), 2) << window_shots::describe(window_shots::diff(resting, keys_only));
  EXPECT_GT(window_shots::diff(moved, keys_only).count, 500) << "the pointer must reach the menu in these runs";
}

// F10 (the toggle_menu key), or "Advanced settings" in the menu, opens the
// Settings window ready for keys: five Downs from its first row reach "Show
// FPS" and Space turns it on, with the pointer resting over the window and
// no click anywhere.
TEST_F(KeysOnTheCartridge, SettingsWindowIsDrivenByArrowsAndSpaceWithoutAClick) {
  struct Case {
    const char* name;
    std::vector<std::string> open;
  } cases[] = {
      {"f10", {"F10"}},
      {"advanced", {"Escape", "Down", "Down", "Down", "Return", "Down", "Down", "Down", "Down", "Return"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir_.file("runtime_prefs.ini"), "diag.show_fps=0\n");
    int t = 0;
    std::string script = "10 pointer 300,200\n" + keys(30, 4, c.open, &t);
    script += keys(t + 6, 4, {"Down", "Down", "Down", "Down", "Down"}, &t);
    script += std::to_string(t) + " shot " + dir_.file(std::string(c.name) + "_before.png") + "\n";
    script += keys(t + 4, 4, {"Space"}, &t);
    script += std::to_string(t + 6) + " quit\n";
    ASSERT_TRUE(run(c.name, script, true)) << err_;
    EXPECT_NE(prefs().find("diag.show_fps=1\n"), std::string::npos) << prefs();
    EXPECT_FALSE(shot(std::string(c.name) + "_before.png").rgb.empty());
  }
}

// The same walk by instant taps (press and release within one tick, as
// automation tools and remote desktops send keys): one tap a few ticks
// apart, and all five Downs and the Space within a single tick. Every press
// must count.
TEST_F(KeysOnTheCartridge, SettingsWindowTakesInstantTaps) {
  struct Case {
    const char* name;
    std::string walk;
  } cases[] = {
      {"apart", "40 tap Down\n44 tap Down\n48 tap Down\n52 tap Down\n56 tap Down\n62 tap Space\n"},
      {"together", "40 tap Down 5\n40 tap Space\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir_.file("runtime_prefs.ini"), "diag.show_fps=0\n");
    ASSERT_TRUE(run(c.name, "10 pointer 300,200\n30 tap F10\n" + c.walk + "90 quit\n", true)) << err_;
    EXPECT_NE(prefs().find("diag.show_fps=1\n"), std::string::npos) << prefs();
  }
}

// Rows of `s` in [y0, y1) whose pixels differ from `t` by more than 40 in
// some channel, counted.
int far_pixels(const Shot& s, const Shot& t, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1 && y < s.h; ++y)
    for (int x = 0; x < s.w; ++x)
      for (int c = 0; c < 3; ++c)
        if (std::abs(s.at(x, y)[c] - t.at(x, y)[c]) > 40) {
          ++n;
          break;
        }
  return n;
}

// The Settings window closed after its list was scrolled down opens again
// at its top with the first row focused and framed, as on its first
// opening; the scrolled view itself looks quite different.
TEST_F(KeysOnTheCartridge, SettingsWindowReopensWithItsFocusedFirstRowInView) {
  int t = 0;
  std::string script = "30 key F10\n" + std::to_string(36) + " shot " + dir_.file("first.png") + "\n";
  script += keys(40, 3, std::vector<std::string>(14, "Down"), &t);
  script += std::to_string(t + 2) + " shot " + dir_.file("scrolled.png") + "\n";
  script += std::to_string(t + 4) + " key F10\n";
  script += std::to_string(t + 10) + " key F10\n";
  script += std::to_string(t + 16) + " shot " + dir_.file("again.png") + "\n";
  script += std::to_string(t + 18) + " quit\n";
  ASSERT_TRUE(run("reopen", script)) << err_;
  const Shot first = shot("first.png"), scrolled = shot("scrolled.png"), again = shot("again.png");
  ASSERT_EQ(first.w, 640);
  ASSERT_EQ(again.rgb.size(), first.rgb.size());
  ASSERT_EQ(scrolled.rgb.size(), first.rgb.size());
  // Above the bottom row of buttons (which does not scroll).
  const int list_end = first.h - 80;
  EXPECT_GT(far_pixels(scrolled, first, 0, list_end), 2000) << "the list must have scrolled";
  EXPECT_LT(far_pixels(again, first, 0, list_end), 60);
}

// Pixels within `tolerance` of a colour in every channel.
bool near(const unsigned char* p, int r, int g, int b, int tolerance) {
  return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
  void add(int x, int y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
};

// The longest status the menu gives in play (a slot label with its date)
// at 640 x 448, where the hints leave it no room: it is drawn, and the
// Resume button's pixels are the same as with no status at all.
TEST_F(KeysOnTheCartridge, LongestStatusLeavesTheResumeButtonUntouched) {
  // A state in slot 10 with a fixed time, so its label reads
  // "State slot: 10 (saved Dec 28 23:59)" in this zone.
  const std::string slot = dir_.file("QWIMB.state10");
  write_file(slot, "not read: only its time shows");
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 28;
  when.tm_hour = 23;
  when.tm_min = 59;
  when.tm_isdst = -1;
  const utimbuf times{std::mktime(&when), std::mktime(&when)};
  ASSERT_EQ(utime(slot.c_str(), &times), 0);

  int t = 0;
  std::string script = keys(20, 2, {"Escape"}, &t);
  script += std::to_string(t + 2) + " shot " + dir_.file("plain.png") + "\n";
  script += keys(t + 4, 2, {"Down", "Down", "Down", "Return", "Down", "Down", "Down"}, &t);
  script += keys(t, 2, std::vector<std::string>(9, "Right"), &t);
  script += std::to_string(t + 2) + " shot " + dir_.file("status.png") + "\n";
  script += std::to_string(t + 4) + " quit\n";
  ASSERT_TRUE(run("status", script)) << err_;
  const Shot plain = shot("plain.png"), status = shot("status.png");
  ASSERT_EQ(plain.w, 640);
  ASSERT_EQ(plain.h, 448);
  ASSERT_EQ(status.rgb.size(), plain.rgb.size());

  // Resume: the rows of the bottom-right quarter that hold a long run of
  // the button colour (the panels' edges come near it only in short bits).
  Box resume;
  for (int y = plain.h / 2; y < plain.h; ++y) {
    Box row;
    int run = 0;
    for (int x = plain.w / 2; x < plain.w; ++x)
      if (near(plain.at(x, y), 21, 29, 45, 2)) {
        row.add(x, y);
        ++run;
      }
    if (run < 40) continue;
    resume.add(row.x0, y);
    resume.add(row.x1, y);
  }
  ASSERT_FALSE(resume.empty());
  ASSERT_GT(resume.x1 - resume.x0, 40);
  ASSERT_GT(resume.y1 - resume.y0, 10);
  int changed = 0;
  for (int y = resume.y0 - 3; y <= resume.y1 + 3; ++y)
    for (int x = resume.x0 - 3; x <= resume.x1 + 3 && x < plain.w; ++x)
      changed += std::memcmp(plain.at(x, y), status.at(x, y), 3) != 0;
  EXPECT_EQ(changed, 0);

  // The status: accent-coloured text on the button's line, all of it left
  // of the button, and as wide as a long label.
  Box text;
  for (int y = resume.y0; y <= resume.y1; ++y)
    for (int x = 0; x < plain.w; ++x)
      if (near(status.at(x, y), 23, 162, 230, 40)) text.add(x, y);
  ASSERT_FALSE(text.empty()) << "no status drawn";
  EXPECT_LT(text.x1, resume.x0 - 1);
  EXPECT_GT(text.x1 - text.x0, 200);
}

// Where the shot holds unbroken vertical runs of at least `run` pixels of
// the menu's accent colour: groups of adjacent columns, each with the rows
// of its longest run. The row the keys act on has an accent bar down its
// left edge and an accent outline (whose right edge is a second group).
struct AccentGroup {
  int x0, x1, y0, y1;
};
std::vector<AccentGroup> accent_groups(const Shot& s, int run) {
  std::vector<AccentGroup> out;
  for (int x = 0; x < s.w; ++x) {
    int n = 0, best = 0, best_end = 0;
    for (int y = 0; y < s.h; ++y) {
      n = near(s.at(x, y), 23, 162, 230, 12) ? n + 1 : 0;
      if (n > best) best = n, best_end = y;
    }
    if (best < run) continue;
    if (!out.empty() && out.back().x1 == x - 1) {
      out.back().x1 = x;
      out.back().y0 = std::min(out.back().y0, best_end - best + 1);
      out.back().y1 = std::max(out.back().y1, best_end);
    } else {
      out.push_back(AccentGroup{x, x, best_end - best + 1, best_end});
    }
  }
  return out;
}

// The row the keys act on is marked in the accent colour, on the category
// list and then on the entered category's rows: one marked row at a time,
// the pointer's row never.
TEST_F(KeysOnTheCartridge, CurrentMenuRowIsMarkedInTheAccentColour) {
  int t = 0;
  std::string script = "10 pointer 300,300\n" + keys(20, 3, {"Escape", "Down", "Down"}, &t);
  script += std::to_string(t + 2) + " shot " + dir_.file("list.png") + "\n";
  script += keys(t + 4, 3, {"Return", "Down"}, &t);
  script += std::to_string(t + 2) + " shot " + dir_.file("rows.png") + "\n";
  script += std::to_string(t + 4) + " quit\n";
  ASSERT_TRUE(run("marks", script, true)) << err_;
  for (const char* name : {"list.png", "rows.png"}) {
    SCOPED_TRACE(name);
    const Shot s = shot(name);
    ASSERT_EQ(s.w, 640);
    const std::vector<AccentGroup> g = accent_groups(s, 24);
    // The bar, and the outline's right edge where the list's clipping
    // leaves it: both of one row.
    ASSERT_GE(g.size(), 1u);
    ASSERT_LE(g.size(), 2u);
    EXPECT_LE(g[0].x1 - g[0].x0, 6) << "a narrow bar";
    EXPECT_GE(g[0].y1 - g[0].y0, 30) << "as tall as a row";
    if (g.size() == 2) {
      EXPECT_GT(g[1].x0 - g[0].x1, 200) << "across the row";
      EXPECT_LE(std::abs(g[0].y0 - g[1].y0), 8) << "on one row (the corners are rounded)";
    }
  }
  const std::vector<AccentGroup> list = accent_groups(shot("list.png"), 24), rows = accent_groups(shot("rows.png"), 24);
  ASSERT_FALSE(list.empty());
  ASSERT_FALSE(rows.empty());
  EXPECT_NE(list[0].y0, rows[0].y0) << "the mark moved to the second setting";
}

// With Show FPS on, the FPS box stays away while the in-game menu is open
// (it would sit on the menu's border, and the game is held): the shot is
// the one taken with Show FPS off. Once the menu closes the box is back.
TEST_F(KeysOnTheCartridge, FpsBoxStaysOffTheMenu) {
  const std::string script = "20 key Escape\n40 shot " + dir_.file("%s_menu.png") + "\n44 key Escape\n" +
                             "60 shot " + dir_.file("%s_game.png") + "\n62 quit\n";
  auto named = [&](const std::string& tag) {
    std::string out = script;
    for (size_t at; (at = out.find("%s")) != std::string::npos;) out.replace(at, 2, tag);
    return out;
  };
  write_file(dir_.file("runtime_prefs.ini"), "diag.show_fps=0\n");
  ASSERT_TRUE(run("off", named("off"))) << err_;
  write_file(dir_.file("runtime_prefs.ini"), "diag.show_fps=1\n");
  ASSERT_TRUE(run("on", named("on"))) << err_;
  const Shot off_menu = shot("off_menu.png"), on_menu = shot("on_menu.png");
  const Shot off_game = shot("off_game.png"), on_game = shot("on_game.png");
  ASSERT_EQ(off_menu.w, 640);
  ASSERT_EQ(on_menu.rgb.size(), off_menu.rgb.size());
  ASSERT_EQ(on_game.rgb.size(), off_game.rgb.size());
  EXPECT_LE(max_difference(on_menu, off_menu), 2) << window_shots::describe(window_shots::diff(on_menu, off_menu));
  const window_shots::Diff box = window_shots::diff(on_game, off_game);
  EXPECT_GT(box.count, 50) << "the FPS box shows in play";
  EXPECT_GT(box.x0, on_game.w / 2) << "in the top-right corner";
  EXPECT_LT(box.y1, 60);
}

// White text pixels (all channels 200 or more) in a rectangle.
std::vector<bool> text_mask(const Shot& s, int x0, int y0, int x1, int y1) {
  std::vector<bool> m(size_t(s.w) * s.h, false);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const unsigned char* p = s.at(x, y);
      m[size_t(y) * s.w + x] = p[0] >= 200 && p[1] >= 200 && p[2] >= 200;
    }
  return m;
}

// Paused with the Overlay window on: both stand in the top-left corner, the
// pause overlay's text exactly as when it is alone, only lower, and the
// Overlay's text wholly above it.
TEST_F(KeysOnTheCartridge, PauseOverlayAndOverlayWindowAreBothReadable) {
  auto with_shot = [&](const std::string& file) {
    return std::string("3 press pause\n10 shot ") + dir_.file(file) + "\n12 quit\n";
  };
  write_file(dir_.file("runtime_prefs.ini"), "diag.show_overlay=0\n");
  ASSERT_TRUE(run("alone", with_shot("alone.png"))) << err_;
  write_file(dir_.file("runtime_prefs.ini"), "diag.show_overlay=1\n");
  ASSERT_TRUE(run("both", with_shot("both.png"))) << err_;
  const Shot alone = shot("alone.png"), both = shot("both.png");
  ASSERT_EQ(alone.w, 640);
  ASSERT_EQ(both.rgb.size(), alone.rgb.size());
  // Below the picture's top band and left of its other bright tiles the
  // cartridge's picture is dark, so the white pixels there are the texts.
  const int x_end = 380, y_top = 17;
  const std::vector<bool> pause = text_mask(alone, 0, y_top, x_end, 195);
  const std::vector<bool> all = text_mask(both, 0, y_top, x_end, both.h);
  Box pb;
  for (int y = 0; y < alone.h; ++y)
    for (int x = 0; x < alone.w; ++x)
      if (pause[size_t(y) * alone.w + x]) pb.add(x, y);
  ASSERT_FALSE(pb.empty());
  ASSERT_GT(pb.x1 - pb.x0, 150) << "the pause overlay's lines";
  // The pause text, shifted down by dy, with nothing else inside its box.
  int found = -1;
  for (int dy = 0; found < 0 && pb.y1 + dy + 1 < both.h; ++dy) {
    bool same = true;
    for (int y = pb.y0; same && y <= pb.y1; ++y)
      for (int x = pb.x0; same && x <= pb.x1; ++x)
        same = pause[size_t(y) * alone.w + x] == all[size_t(y + dy) * both.w + x];
    if (same) found = dy;
  }
  ASSERT_GT(found, 0) << "the pause overlay's text must appear whole, below where it stands alone";
  // Every other text pixel (the Overlay window's lines) lies above it.
  Box ob;
  for (int y = y_top; y < 195; ++y)
    for (int x = 0; x < x_end; ++x) {
      const bool in_pause = y >= pb.y0 + found && y <= pb.y1 + found && x >= pb.x0 && x <= pb.x1;
      if (all[size_t(y) * both.w + x] && !in_pause) ob.add(x, y);
    }
  ASSERT_FALSE(ob.empty());
  EXPECT_LT(ob.y1, pb.y0 + found);
  EXPECT_GT(ob.y1 - ob.y0, 4 * 12) << "the Overlay window's lines";
}

}  // namespace
