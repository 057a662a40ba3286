// Return and keypad Enter in the game's Settings window on the real program
// (test cartridge, private Xvfb, 640 x 448 window), driven by key events
// alone: they press the focused checkbox, button, popup button and list
// entry as Space does, every combo list opens with the focus frame on its
// current value, and a binding capture Return started hands Return back.
// Checked on the window shots and on the files written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// Ways a key reaches the window: held for a tick as a person presses it, or
// pressed and released within one tick as automation tools send it.
struct Press {
  const char* how;  // "key" or "tap"
  const char* key;  // SDL name, '_' for a space
};
const Press kPresses[] = {{"key", "Return"}, {"tap", "Return"}, {"key", "Keypad_Enter"}, {"tap", "Keypad_Enter"}};

std::string line(int tick, const std::string& rest) { return std::to_string(tick) + " " + rest + "\n"; }
std::string press(int tick, const Press& p) { return line(tick, std::string(p.how) + " " + p.key); }
std::string trace(const Press& p) { return std::string(p.how) + " " + p.key; }

// A pixel within `tolerance` of a colour in every channel.
bool near(const unsigned char* p, int r, int g, int b, int tolerance) {
  return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
  bool empty() const { return count == 0; }
  void add(int x, int y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
    ++count;
  }
};

// Pixels of the keyboard focus frame drawn over the window's background, in
// [x0, x1) x [y0, y1).
Box focus_frame(const Shot& s, int x0, int y0, int x1, int y1) {
  Box b;
  for (int y = std::max(y0, 0); y < y1 && y < s.h; ++y)
    for (int x = std::max(x0, 0); x < x1 && x < s.w; ++x)
      if (near(s.at(x, y), 80, 113, 163, 8)) b.add(x, y);
  return b;
}

// Where two shots differ within [x0, x1) x [0, h).
Box changed(const Shot& a, const Shot& b, int x0, int x1) {
  Box d;
  for (int y = 0; y < a.h; ++y)
    for (int x = x0; x < x1; ++x)
      if (!near(a.at(x, y), b.at(x, y)[0], b.at(x, y)[1], b.at(x, y)[2], 0)) d.add(x, y);
  return d;
}

// An open combo list's rows as filled bands: the entry with the keyboard
// focus is filled bright blue; the current entry, when it is another one,
// in the dim selection blue. Each band: its rows, and the columns of its
// widest run.
struct Band {
  int y0, y1, x0, x1;
};
std::vector<Band> bands(const Shot& s, bool (*colour)(const unsigned char*), int min_run) {
  std::vector<Band> out;
  for (int y = 0; y < s.h; ++y) {
    int run = 0, best = 0, best_end = 0;
    for (int x = 0; x < s.w; ++x) {
      run = colour(s.at(x, y)) ? run + 1 : 0;
      if (run > best) best = run, best_end = x;
    }
    if (best < min_run) continue;
    if (!out.empty() && out.back().y1 == y - 1) {
      out.back().y1 = y;
    } else {
      out.push_back(Band{y, y, best_end - best + 1, best_end});
    }
  }
  return out;
}
bool focused_fill(const unsigned char* p) { return near(p, 57, 124, 204, 8); }
bool selected_fill(const unsigned char* p) { return near(p, 37, 64, 98, 6); }

class ReturnInTheGameSettings : public tvx_test::XvfbSuite {
 protected:
  bool run(const std::string& tag, const std::string& script) {
    return window_shots::run_cart_script(dir_, display_, kProgram, kCart, tag, script, &err_);
  }
  Shot shot(const std::string& name) { return load(dir_.file(name)); }
  std::string file(const char* name) { return slurp(dir_.file(name)); }
  // The Settings window opened by its key, then `downs` Downs a few ticks
  // apart from its first row; the tick after.
  static std::string open_and_walk(int downs, int* next) {
    std::string s = line(30, "key F10");
    int t = 36;
    for (int i = 0; i < downs; ++i, t += 4) s += line(t, "key Down");
    *next = t + 2;
    return s;
  }
  // The Settings window opened, then Down past the end of its list onto the
  // bottom row of buttons (one change per frame: the taps take their time).
  static std::string to_bottom_row(int* next) {
    *next = 130;
    return line(30, "key F10") + line(36, "tap Down 40");
  }
  TempDir dir_;
  std::string err_;
};

// Five Downs reach "Show FPS"; one Return (or keypad Enter) ticks it: the
// file says so, and the shot changes only inside the checkbox the focus
// frame marks.
TEST_F(ReturnInTheGameSettings, ReturnTicksTheFocusedCheckbox) {
  for (const Press& p : kPresses) {
    SCOPED_TRACE(trace(p));
    write_file(dir_.file("runtime_prefs.ini"), "diag.show_fps=0\n");
    int t = 0;
    std::string script = open_and_walk(5, &t);
    script += line(t, "shot " + dir_.file("before.png"));
    script += press(t + 2, p);
    script += line(t + 8, "shot " + dir_.file("after.png")) + line(t + 10, "quit");
    ASSERT_TRUE(run("checkbox", script)) << err_;
    EXPECT_NE(file("runtime_prefs.ini").find("diag.show_fps=1\n"), std::string::npos) << file("runtime_prefs.ini");
    const Shot before = shot("before.png"), after = shot("after.png");
    ASSERT_EQ(before.w, 640);
    ASSERT_EQ(after.rgb.size(), before.rgb.size());
    // The left half holds the list's controls (the FPS box comes up in the
    // top-right corner).
    const Box frame = focus_frame(before, 0, 0, before.w / 2, before.h);
    const Box tick = changed(before, after, 0, before.w / 2);
    ASSERT_FALSE(frame.empty());
    ASSERT_GT(tick.count, 40) << "the tick mark";
    EXPECT_LE(frame.y1 - frame.y0, 40) << "one row framed";
    EXPECT_GE(tick.x0, frame.x0);
    EXPECT_LE(tick.x1, frame.x1);
    EXPECT_GE(tick.y0, frame.y0);
    EXPECT_LE(tick.y1, frame.y1);
    EXPECT_LE(tick.x1 - tick.x0, 30) << "only the box's mark changed";
  }
}

// Quit on the bottom row by Return opens its confirmation with the focus on
// its own Quit; Return there ends the program at once (the script's own
// quit, far later, never comes).
TEST_F(ReturnInTheGameSettings, ReturnOpensTheQuitConfirmationAndConfirmsIt) {
  for (const Press& p : kPresses) {
    SCOPED_TRACE(trace(p));
    int t = 0;
    std::string script = to_bottom_row(&t);
    script += line(t, "tap Right 5");
    script += line(t + 14, "shot " + dir_.file("row.png"));
    script += press(t + 16, p);
    script += line(t + 22, "shot " + dir_.file("popup.png"));
    script += press(t + 24, p);
    script += line(t + 30, "shot " + dir_.file("gone.png")) + line(t + 300, "quit");
    std::remove(dir_.file("gone.png").c_str());
    ASSERT_TRUE(run("quit", script)) << err_;
    const std::string log = file("quit.err");
    EXPECT_EQ(log.find(": quit"), std::string::npos) << "the confirmation ended the run";
    EXPECT_EQ(log.find("written to " + dir_.file("gone.png")), std::string::npos);
    const Shot row = shot("row.png"), popup = shot("popup.png");
    ASSERT_EQ(row.w, 640);
    ASSERT_EQ(popup.rgb.size(), row.rgb.size());
    // The frame on the rightmost button of the bottom row, then on the
    // popup's first button in the middle of the window.
    const int w = row.w, h = row.h;
    EXPECT_GT(focus_frame(row, 3 * w / 4, 3 * h / 4, w, h).count, 100);
    EXPECT_EQ(focus_frame(row, 0, h / 4, w, 2 * h / 3).count, 0);
    const Box in_popup = focus_frame(popup, w / 4, h / 3, 3 * w / 4, 2 * h / 3);
    EXPECT_GT(in_popup.count, 100);
    EXPECT_LT(in_popup.x1, 248) << "on Quit, which ends where Cancel begins";
  }
}

// A combo list opened by Return, moved by Down and chosen by Return: the
// choice is in its file. Menu Theme is Dear ImGui's own list, the game's
// Canvas one drawn entry by entry.
TEST_F(ReturnInTheGameSettings, ReturnOpensAComboListAndChoosesInIt) {
  struct Case {
    const char* name;
    int downs;  // from the first row; -1: up from the bottom row
    const char* file;
    const char* chosen;
  } cases[] = {
      {"theme", 6, "runtime_prefs.ini", "ui.theme=1\n"},
      {"canvas", -1, "settings.ini", "aspect = stage\n"},
  };
  for (const Case& c : cases) {
    for (const Press& p : kPresses) {
      SCOPED_TRACE(std::string(c.name) + ", " + trace(p));
      std::remove(dir_.file("runtime_prefs.ini").c_str());
      std::remove(dir_.file("settings.ini").c_str());
      int t = 0;
      std::string script;
      if (c.downs >= 0) {
        script = open_and_walk(c.downs, &t);
      } else {
        script = to_bottom_row(&t);
        script += line(t, "key Up") + line(t + 4, "key Up");
        t += 8;
      }
      script += press(t, p) + line(t + 6, "key Down") + press(t + 10, p);
      script += line(t + 16, "shot " + dir_.file("chosen.png")) + line(t + 18, "quit");
      ASSERT_TRUE(run("combo", script)) << err_;
      EXPECT_NE(file(c.file).find(c.chosen), std::string::npos) << file(c.file);
      // The list closed with the choice.
      const Shot s = shot("chosen.png");
      ASSERT_EQ(s.w, 640);
      EXPECT_TRUE(bands(s, focused_fill, 150).empty());
    }
  }
}

// Each combo list opens with the focus frame on its current value (not its
// first entry), so an immediate Return leaves the setting and its file as
// they were. The shot of the open list holds one bright focused entry and
// no other entry marked current beside it.
TEST_F(ReturnInTheGameSettings, ComboListOpensOnItsCurrentValue) {
  enum From { kFirstRow, kBottomRow, kShaderSection };
  struct Case {
    const char* name;
    From from;
    std::vector<std::string> walk;  // keys from there
    const char* prefs;
    const char* settings;
  } cases[] = {
      {"ff_audio", kFirstRow, std::vector<std::string>(12, "Down"), "audio.fast_forward=2\n", nullptr},
      {"scaling", kFirstRow, std::vector<std::string>(14, "Down"), "video.scaling_mode=2\n", nullptr},
      {"canvas", kBottomRow, {"Up", "Up"}, nullptr, "[mods.widescreen]\naspect = stage\n"},
      // Advanced opened, then Fullscreen and Window Size (2x, the second).
      {"window_size", kBottomRow, {"Up", "Return", "Down", "Down"}, nullptr, nullptr},
      // The preset picker, off: its "Off" row, below the filter field.
      {"preset_off", kShaderSection, {"Down"}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    for (const Press& p : {kPresses[0], kPresses[1]}) {
      SCOPED_TRACE(std::string(c.name) + ", " + trace(p));
      const std::string prefs = c.prefs ? c.prefs : "ui.menu_dim=60\n";
      const std::string settings = c.settings ? c.settings : "[video]\nwindow_scale = 2\n";
      write_file(dir_.file("runtime_prefs.ini"), prefs);
      write_file(dir_.file("settings.ini"), settings);
      int t = 0;
      std::string script;
      if (c.from == kFirstRow) {
        script = open_and_walk(0, &t);
      } else if (c.from == kBottomRow) {
        script = to_bottom_row(&t);
      } else {
        script = line(60, "menu shaders");
        t = 64;
      }
      for (const std::string& k : c.walk) script += line(t, "key " + k), t += 4;
      script += press(t + 1, p) + line(t + 7, "shot " + dir_.file("open.png"));
      script += press(t + 9, p) + line(t + 15, "shot " + dir_.file("closed.png")) + line(t + 17, "quit");
      ASSERT_TRUE(run("current", script)) << err_;
      EXPECT_TRUE(file("runtime_prefs.ini") == prefs) << "runtime_prefs.ini was written";
      EXPECT_TRUE(file("settings.ini") == settings) << "settings.ini was written";
      const Shot open = shot("open.png"), closed = shot("closed.png");
      ASSERT_EQ(open.w, 640);
      const std::vector<Band> focused = bands(open, focused_fill, 150);
      ASSERT_EQ(focused.size(), 1u) << "one entry framed";
      EXPECT_GE(focused[0].y1 - focused[0].y0, 12) << "a whole entry";
      const Band f = focused[0];
      int other_current = 0;
      for (const Band& b : bands(open, selected_fill, (f.x1 - f.x0) * 4 / 5))
        other_current += b.x1 >= f.x0 && b.x0 <= f.x1;  // in the list's columns
      EXPECT_EQ(other_current, 0) << "an entry other than the framed one is current";
      EXPECT_TRUE(bands(closed, focused_fill, 150).empty()) << "the list closed";
    }
  }
}

// A text field being edited keeps Return as its own: on the shader folder
// field the first Return starts the edit and the second ends it, applying
// the (unchanged) folder, which saves the runtime prefs; one Return alone
// leaves the edit open and nothing saved.
TEST_F(ReturnInTheGameSettings, TextFieldKeepsReturnWhileEditing) {
  for (const Press& p : {kPresses[0], kPresses[1]}) {
    for (int presses : {1, 2}) {
      SCOPED_TRACE(trace(p) + " x" + std::to_string(presses));
      write_file(dir_.file("runtime_prefs.ini"), "ui.menu_dim=60\n");
      // Preset, Rescan Folder, the fill checkbox, the folder field.
      std::string script = line(60, "menu shaders");
      int t = 64;
      for (int i = 0; i < 4; ++i, t += 4) script += line(t, "key Down");
      for (int i = 0; i < presses; ++i, t += 6) script += press(t, p);
      script += line(t + 6, "quit");
      ASSERT_TRUE(run("field", script)) << err_;
      const std::string prefs = file("runtime_prefs.ini");
      if (presses == 1) {
        EXPECT_EQ(prefs, "ui.menu_dim=60\n");
      } else {
        EXPECT_NE(prefs.find("shader.slang_fill_window=0\n"), std::string::npos) << "saved, the checkbox untouched";
      }
    }
  }
}

// The in-game menu reads its keys itself (Dear ImGui's navigation is off in
// it): one Return or keypad Enter enters the System page and one turns
// "Pause in menu" off, each acting once (a second action would turn it back
// on). "Quit game" asks for a second press: one leaves the game running
// until the script's own quit, two end it at once.
TEST_F(ReturnInTheGameSettings, InGameMenuTakesEachReturnOnce) {
  for (const Press& p : kPresses) {
    for (int quit_presses : {1, 2}) {
      SCOPED_TRACE(trace(p) + ", " + std::to_string(quit_presses) + " on Quit game");
      write_file(dir_.file("runtime_prefs.ini"), "ui.pause_in_menu=1\n");
      // Escape, three Downs to System, in, five Downs to "Pause in menu".
      std::string script = line(30, "key Escape");
      int t = 34;
      for (int i = 0; i < 3; ++i, t += 4) script += line(t, "key Down");
      script += press(t, p), t += 6;
      for (int i = 0; i < 5; ++i, t += 4) script += line(t, "key Down");
      script += press(t, p), t += 6;
      // Three more Downs to "Quit game".
      for (int i = 0; i < 3; ++i, t += 4) script += line(t, "key Down");
      for (int i = 0; i < quit_presses; ++i, t += 6) script += press(t, p);
      script += line(t + 30, "quit");
      ASSERT_TRUE(run("menu", script)) << err_;
      EXPECT_NE(file("runtime_prefs.ini").find("ui.pause_in_menu=0\n"), std::string::npos)
          << file("runtime_prefs.ini");
      const bool script_quit = file("menu.err").find(": quit") != std::string::npos;
      EXPECT_EQ(script_quit, quit_presses == 1);
    }
  }
}

// A binding capture started by Return, held (its repeat and its release
// come during the capture) or tapped, and ended by a key or by Escape,
// leaves Return to the window: the next Return, held a tick or tapped,
// presses the focused binding button again and the capture it starts takes
// W. The focus frame stands on the same button before, during and after the
// first capture. Player 1's Up is the first gameplay row under Advanced.
TEST_F(ReturnInTheGameSettings, NextReturnActsAfterACaptureReturnStarted) {
  struct Start {
    const char* name;
    std::vector<std::string> lines;  // at ticks from the start's tick
  } starts[] = {
      {"held", {"0 key Return 12", "4 repeat Return", "8 repeat Return"}},
      {"tapped", {"0 tap Return"}},
  };
  for (const Start& start : starts) {
    for (const char* end : {"Q", "Escape"}) {
      for (const Press& next : {kPresses[0], kPresses[1]}) {
        SCOPED_TRACE(std::string(start.name) + " start, ended by " + end + ", then " + trace(next));
        std::remove(dir_.file("settings.ini").c_str());
        int t = 0;
        std::string script = to_bottom_row(&t);
        script += line(t, "key Up") + line(t + 4, "key Return");  // Advanced, opened
        t += 10;
        for (int i = 0; i < 9; ++i, t += 4) script += line(t, "key Down");
        script += line(t, "shot " + dir_.file("before.png"));
        const int s0 = t + 2;
        for (const std::string& l : start.lines) {
          const size_t gap = l.find(' ');
          script += line(s0 + std::stoi(l.substr(0, gap)), l.substr(gap + 1));
        }
        script += line(s0 + 6, "shot " + dir_.file("during.png"));
        script += line(s0 + 16, std::string("key ") + end);
        script += line(s0 + 22, "shot " + dir_.file("after.png"));
        script += press(s0 + 26, next);
        script += line(s0 + 32, "key W") + line(s0 + 38, "quit");
        ASSERT_TRUE(run("capture", script)) << err_;
        const std::string ini = file("settings.ini");
        const size_t p1 = ini.find("[input.p1]\n");
        ASSERT_NE(p1, std::string::npos) << ini;
        EXPECT_NE(ini.find("key.Up = 26\n", p1), std::string::npos) << ini;  // W
        const Shot before = shot("before.png"), during = shot("during.png"), after = shot("after.png");
        ASSERT_EQ(before.w, 640);
        ASSERT_EQ(during.rgb.size(), before.rgb.size());
        ASSERT_EQ(after.rgb.size(), before.rgb.size());
        const Box b = focus_frame(before, 0, 0, before.w, before.h);
        ASSERT_FALSE(b.empty());
        EXPECT_LE(b.y1 - b.y0, 40) << "one button framed";
        for (const Shot* s : {&during, &after}) {
          const Box f = focus_frame(*s, 0, 0, s->w, s->h);
          EXPECT_EQ(f.x0, b.x0);
          EXPECT_EQ(f.y0, b.y0);
          EXPECT_EQ(f.x1, b.x1);
          EXPECT_EQ(f.y1, b.y1);
        }
      }
    }
  }
}

}  // namespace
