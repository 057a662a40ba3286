// The controller card and the controller configuration page for real: the
// program (and, for virtual game controllers, the pad_launcher test
// program) under a private Xvfb server at a forced scale of 1, driven by
// QEL_SCRIPT and checked on the pixels of their screenshots; then the game
// itself, started with the launcher skipped, reading a key held through the
// X server (XTEST, by Debian's xdotool).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/launcher_theme.h"
#include "tests/host/host_test_util.h"
#include "tests/support/launcher_window_shots.h"

namespace {

const std::string kProgram = TVX_PROGRAM_PATH;
const std::string kPadLauncher = std::string(TVX_TEST_PROGS_DIR) + "/pad_launcher";
const std::string kCart = std::string(TVX_FIXTURE_DIR) + "/testcart.bin";

using tvx_test::brightness;
using tvx_test::load_shot;
using tvx_test::near;
using tvx_test::Rgb;
using tvx_test::Shot;

Rgb rgb(const LauncherColor& c) { return {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)}; }

int count_colour(const Shot& s, Rgb want, int x0, int y0, int x1, int y1, int tol = 14) {
  return s.count(x0, y0, x1, y1, [&](Rgb c) { return near(c, want, tol); });
}

// Thin lines across a row (or down a column): pixels brighter by more than
// 40 than the pixels two to either side, as the 1-pixel borders of cards.
std::vector<int> lines_in_row(const Shot& s, int y, int x0, int x1) {
  std::vector<int> xs;
  for (int x = x0 + 2; x < x1 - 2; ++x) {
    const int here = brightness(s.at(x, y));
    if (here - brightness(s.at(x - 2, y)) > 40 && here - brightness(s.at(x + 2, y)) > 40) xs.push_back(x);
  }
  return xs;
}
std::vector<int> lines_in_column(const Shot& s, int x, int y0, int y1) {
  std::vector<int> ys;
  for (int y = y0 + 2; y < y1 - 2; ++y) {
    const int here = brightness(s.at(x, y));
    if (here - brightness(s.at(x, y - 2)) > 40 && here - brightness(s.at(x, y + 2)) > 40) ys.push_back(y);
  }
  return ys;
}

class ControllerWindow : public tvx_test::LauncherWindowTest {
 protected:
  ControllerWindow() : LauncherWindowTest("tvx_ctrlwin") {}
  void SetUp() override {
    LauncherWindowTest::SetUp();
    if (set_up_stopped()) return;
    theme_ = launcher_theme_for_key("tralven");
  }

  // Starts program under the server in the state folder at scale 1.
  // `during`, when given, runs once `ready` shows on standard error (or
  // once the program has ended, or after 120 s).
  Run run(const std::string& program, const std::vector<std::string>& args, std::vector<std::string> env,
          const std::string& ready = "", const std::function<void()>& during = nullptr) {
    env.push_back("QEL_FORCE_SCALE=1");
    const std::string cmd = "cd '" + dir_ + "' && exec \"$0\" \"$@\"";
    std::vector<std::string> sh_args = {"-c", cmd, program};
    sh_args.insert(sh_args.end(), args.begin(), args.end());
    std::function<void(pid_t)> while_running;
    if (during) while_running = [&](pid_t pid) {
        wait_for_err(ready, pid);
        during();
      };
    return run_under_server("/bin/sh", sh_args, std::move(env), 90000, while_running);
  }

  // xdotool against the server; 0 on success.
  int xdotool(const std::string& args) {
    const std::string cmd = "DISPLAY=:" + std::to_string(xvfb_.display()) + " xdotool " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
  }

  std::string settings() const { return dir_ + "/settings.ini"; }

  LauncherTheme theme_{};
};

// The 1100 x 880 layout at scale 1: the controller card right of the
// 400-wide game card, its cells from x 440; "Configure" of player 1 and the
// configuration page's A button.
constexpr const char* kClickConfigure1 = "click:527,402";
constexpr const char* kClickButtonA = "click:197,404";

TEST_F(ControllerWindow, CardCellsConfigurationPageAndAKeyWrittenToSettings) {
  const std::string user = "# mine\n[video]\nwindow_scale = 3\n[rewind]\nenabled = 1\n";
  put(settings(), user);
  const std::string wide = dir_ + "/wide.png", narrow = dir_ + "/narrow.png", page = dir_ + "/page.png",
                    listening = dir_ + "/listening.png", done = dir_ + "/done.png";
  const std::string script = "wait:6;shot:" + wide + ";size:1000x880;wait:6;shot:" + narrow +
                             ";size:1100x880;wait:6;" + kClickConfigure1 + ";wait:4;shot:" + page + ";" +
                             kClickButtonA + ";wait:2;shot:" + listening + ";key:q;wait:2;shot:" + done;
  Run r = run(kProgram, {}, {"QEL_SCRIPT=" + script});
  ASSERT_EQ(r.code, 0) << r.err;

  // Two bordered cells side by side: four card borders across a row under
  // the pictures (440 and 749, 766 and 1075), one cell's top and bottom
  // down x 458 (inside the cell, left of its content).
  const Shot a = load_shot(wide), b = load_shot(narrow);
  ASSERT_EQ(a.w, 1100);
  ASSERT_EQ(b.w, 1000);
  const std::vector<int> wide_row = lines_in_row(a, 260, 430, 1090);
  ASSERT_EQ(wide_row.size(), 4u) << testing::PrintToString(wide_row);
  EXPECT_NEAR(wide_row[1] - wide_row[0], wide_row[3] - wide_row[2], 1);  // equal cells
  EXPECT_NEAR(wide_row[2] - wide_row[1], 17, 1);  // the 16 gap between the border pixels
  const std::vector<int> wide_col = lines_in_column(a, 458, 110, 760);
  EXPECT_EQ(wide_col.size(), 2u) << testing::PrintToString(wide_col);
  // 1000 wide leaves 536 for the card: the cells are stacked, each the full
  // width (less the column's scroll bar), the second 16 below the first.
  const std::vector<int> narrow_row = lines_in_row(b, 260, 430, 966);
  ASSERT_EQ(narrow_row.size(), 2u) << testing::PrintToString(narrow_row);
  EXPECT_GT(narrow_row[1] - narrow_row[0], wide_row[1] - wide_row[0] + 150);
  const std::vector<int> narrow_col = lines_in_column(b, 458, 110, 760);
  ASSERT_GE(narrow_col.size(), 3u) << testing::PrintToString(narrow_col);
  EXPECT_NEAR(narrow_col[2] - narrow_col[1], 17, 1);
  // Both cells' titles in the highlight colour, stacked in the narrow shot.
  const Rgb highlight = rgb(theme_.highlight);
  EXPECT_GT(count_colour(a, highlight, 770, 140, 1070, 170), 20);   // PLAYER 2 beside
  EXPECT_EQ(count_colour(b, highlight, 770, 140, 990, 170), 0);
  EXPECT_GT(count_colour(b, highlight, 440, narrow_col[2], 700, narrow_col[2] + 50), 20);  // PLAYER 2 below

  // The configuration page, then the A button in the accent colour with the
  // "Listening..." line in warn, then neither.
  const Shot p = load_shot(page), l = load_shot(listening), d = load_shot(done);
  const Rgb accent = rgb(theme_.accent), warn = rgb(theme_.warn);
  const int grid_x0 = 110, grid_x1 = 1050, grid_y0 = 340, grid_y1 = 430;
  EXPECT_EQ(count_colour(p, accent, grid_x0, grid_y0, grid_x1, grid_y1), 0);
  EXPECT_GT(count_colour(l, accent, 118, 390, 278, 420), 2000);  // the A button's face
  EXPECT_EQ(count_colour(l, accent, 372, 390, 532, 420), 0);     // B beside it is not
  EXPECT_EQ(count_colour(p, warn, 40, 470, 600, 530), 0);
  EXPECT_GT(count_colour(l, warn, 40, 470, 600, 530), 20);
  EXPECT_EQ(count_colour(d, accent, grid_x0, grid_y0, grid_x1, grid_y1), 0);
  EXPECT_EQ(count_colour(d, warn, 40, 470, 600, 530), 0);

  // settings.ini: the user's lines as they were, and player 1's A is Q
  // (scancode 20) in [input.p1].
  const std::string ini = slurp(settings());
  EXPECT_EQ(ini.rfind(user, 0), 0u) << ini;
  const size_t p1 = ini.find("[input.p1]\n");
  ASSERT_NE(p1, std::string::npos) << ini;
  const size_t a_line = ini.find("key.A = 20\n", p1);
  ASSERT_NE(a_line, std::string::npos) << ini;
  const size_t next = ini.find("\n[", p1 + 1);
  EXPECT_TRUE(next == std::string::npos || a_line < next) << ini;

  // The next start, launcher skipped, on the test cartridge: the pad-1 word
  // ($FFF002, 0 = pressed) shows A with Q held ($7F23), and with Z, the old
  // key, held with Up only Up ($7E32; with A it would be $7E22).
  struct Case {
    const char* keys;
    const char* word;
  } cases[] = {{"q", "7F23"}, {"z Up", "7E32"}};
  for (const Case& c : cases) {
    const std::string script_file = dir_ + "/pad.txt";
    put(script_file, std::string("WAIT_RAM16 FFF004 600D\nWAIT_RAM16 FFF002 ") + c.word + "\nEXIT 0\n");
    Run game = run(kProgram, {kCart, "--no-launcher", "--max-frames", "1800", "--input-script", script_file},
                   {"TRALVEN_FORCE_INTERP=1"}, "[pacing] mode=", [&] {
                     EXPECT_EQ(xdotool(std::string("search --sync --name Qwimble windowfocus --sync keydown ") + c.keys), 0);
                   });
    xdotool(std::string("keyup ") + c.keys);
    EXPECT_NE(game.err.find("[input_script] exiting per script directive (code=0)"), std::string::npos)
        << c.keys << "\n" << game.err;
  }
}

// Escape ends a binding capture first, and the page stays; the next leaves
// the bindings card the clicked button sits in (the frame on the card);
// only the third, with nothing left to end, goes back to the dashboard,
// where the frame stands on Player 1's Configure button that opened the page.
TEST_F(ControllerWindow, EscapeEndsACaptureBeforeItGoesBack) {
  const std::string user = "# mine\n[video]\nwindow_scale = 3\n";
  put(settings(), user);
  const std::string listening = dir_ + "/listening.png", ended = dir_ + "/ended.png", card = dir_ + "/card.png",
                    back = dir_ + "/back.png";
  const std::string script = std::string("wait:6;") + kClickConfigure1 + ";wait:4;" + kClickButtonA + ";wait:2;shot:" +
                             listening + ";key:escape;wait:3;shot:" + ended + ";key:escape;wait:3;shot:" + card +
                             ";key:escape;wait:4;shot:" + back;
  Run r = run(kProgram, {}, {"QEL_SCRIPT=" + script});
  ASSERT_EQ(r.code, 0) << r.err;
  const Rgb warn = rgb(theme_.warn), highlight = rgb(theme_.highlight), nav = {56, 225, 230};
  const Shot l = load_shot(listening), e = load_shot(ended), b = load_shot(back);
  ASSERT_EQ(b.w, 1100);
  EXPECT_GT(count_colour(l, warn, 40, 470, 600, 530), 20);  // "Listening..."
  // Ended: no "Listening...", the page's binding heading still drawn.
  EXPECT_EQ(count_colour(e, warn, 40, 470, 600, 530), 0);
  EXPECT_GT(count_colour(e, highlight, 40, 310, 400, 335), 20);
  EXPECT_EQ(count_colour(e, highlight, 460, 140, 740, 170), 0);
  // Card: still the page, the frame around the bindings card (its left edge).
  const Shot c = load_shot(card);
  EXPECT_GT(count_colour(c, highlight, 40, 310, 400, 335), 20);
  EXPECT_GT(count_colour(c, nav, 18, 300, 30, 490, 25), 60);
  // Back: Player 1's title on its card, the frame on its Configure button.
  EXPECT_GT(count_colour(b, highlight, 460, 140, 740, 170), 20);
  EXPECT_GT(count_colour(b, nav, 455, 376, 600, 426, 25), 40);
  EXPECT_EQ(slurp(settings()), user);  // the capture ended without a binding
}

// Fifteen rebinds of player 1's A button (as many as a script's 64 commands
// hold), the last to O (scancode 18). With
// a readable settings.ini, the binding lands in it; with one too large to
// be read, it is kept as it is and named when the launcher first reads it,
// and neither the later reads nor the fifteen rebinds add a line: a kept
// file is not read again.
TEST_F(ControllerWindow, AKeptSettingsFileIsNamedOnceAcrossFifteenRebinds) {
  std::string script = std::string("wait:6;") + kClickConfigure1 + ";wait:4";
  const char keys[] = "abcdefghijklmno";
  for (int i = 0; i < 15; ++i) script += std::string(";") + kClickButtonA + ";wait:2;key:" + keys[i] + ";wait:2";
  const std::string big = "# mine\n" + std::string((size_t(1) << 20) + 10, '#') + "\n";
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "too large to be read" : "readable");
    put(settings(), kept ? big : "# mine\n");
    Run r = run(kProgram, {}, {"QEL_SCRIPT=" + script});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string ini = slurp(settings());
    if (!kept) {
      const size_t p1 = ini.find("[input.p1]\n");
      ASSERT_NE(p1, std::string::npos) << ini;
      EXPECT_NE(ini.find("key.A = 18\n", p1), std::string::npos) << ini;
      continue;
    }
    EXPECT_EQ(ini, big);
    size_t naming = 0, refused = 0;
    for (size_t at = 0; (at = r.err.find(settings(), at)) != std::string::npos; at += settings().size()) ++naming;
    for (const char* line : {"cannot read ", "cannot write ", "not writing "}) refused += host_test::count_of(r.err, line);
    // The reader's refusal and the kept notice, once each.
    EXPECT_EQ(host_test::count_of(r.err, "cannot open settings file " + settings() + ": larger than 1048576 bytes\n"), 1u)
        << r.err;
    EXPECT_LE(naming, 2u) << r.err;
    EXPECT_EQ(refused, 0u) << r.err;
  }
}

// A capture on the configuration page by keys alone: Return or Space on
// player 1's A button starts it, a key (Q) or Escape ends it, each key
// tapped or held over frames (the start key then let go while the capture
// runs). The frame stands on the A button while it listens and after; the
// capture took its keys but not their releases, so the next Return acts on
// that button at once: it listens again. Q is written to settings.ini as A's
// key; Escape writes nothing.
TEST_F(ControllerWindow, CaptureByKeysKeepsTheFrameOnItsButtonAndTheNextReturnActs) {
  const std::string user = "# mine\n";
  // Dashboard, Player 1's card, Configure; the bindings card, into it, down to A.
  std::string to_a = "wait:6";
  for (const char* k : {"return", "right", "return", "down", "down", "return", "down", "return", "down"})
    to_a += std::string(";key:") + k + ";wait:2";
  const Rgb accent = rgb(theme_.accent), warn = rgb(theme_.warn);
  constexpr int kX0 = 110, kY0 = 380, kX1 = 286, kY1 = 428;  // the A button and its frame
  auto frame_on_a_only = [&](const Shot& s) {
    EXPECT_GT(tvx_test::nav_frame_pixels(s, kX0, kY0, kX1, kY1), tvx_test::kNavFrameMin);
    EXPECT_EQ(tvx_test::nav_frame_pixels(s, 0, 0, s.w, 780) - tvx_test::nav_frame_pixels(s, kX0, kY0, kX1, kY1), 0)
        << "one frame only";
  };
  auto listening = [&](const Shot& s) {
    return count_colour(s, accent, 118, 390, 278, 420) > 2000 && count_colour(s, warn, 40, 470, 600, 530) > 20;
  };
  for (const char* start : {"return", "space"})
    for (const char* end : {"q", "escape"})
      for (const tvx_test::Press& p : tvx_test::presses) {
        SCOPED_TRACE(std::string(start) + " then " + end + ", " + p.name);
        put(settings(), user);
        const std::string during = dir_ + "/during.png", after = dir_ + "/after.png", again = dir_ + "/again.png";
        const std::string script = to_a + tvx_test::press_key(p, start) + ";wait:2;shot:" + during +
                                   tvx_test::press_key(p, end) + ";wait:3;shot:" + after +
                                   tvx_test::press_key(p, "return") + ";wait:3;shot:" + again;
        Run r = run(kProgram, {}, {"QEL_SCRIPT=" + script});
        ASSERT_EQ(r.code, 0) << r.err;
        const Shot d = load_shot(during), a = load_shot(after), g = load_shot(again);
        ASSERT_EQ(g.w, 1100);
        EXPECT_TRUE(listening(d));
        frame_on_a_only(d);
        EXPECT_FALSE(listening(a));
        EXPECT_EQ(count_colour(a, accent, 118, 390, 278, 420), 0);
        frame_on_a_only(a);
        EXPECT_TRUE(listening(g)) << "the next Return did not act";
        frame_on_a_only(g);
        const std::string ini = slurp(settings());
        if (std::string(end) == "q") EXPECT_NE(ini.find("key.A = 20\n"), std::string::npos) << ini;
        else EXPECT_EQ(ini, user);
      }
}

// ---- Virtual game controllers ----

// The configuration page of player 1 with its source combo opened and the
// first virtual pad chosen (third entry, after "None" and "Keyboard").
constexpr const char* kChoosePad = "view:controller;wait:4;click:246,198;wait:3;click:215,300;wait:3";
constexpr const char* kClickUp = "click:197,366";
constexpr const char* kClickDown = "click:451,366";
constexpr const char* kClickAutoMap = "click:107,456";

class PadWindow : public ControllerWindow {
 protected:
  Run pads(const std::string& script) {
    put(settings(), "# mine\n");
    return run(kPadLauncher, {settings()}, {"QEL_SCRIPT=" + script});
  }
  // The player-1 pad line of a button in settings.ini ("" when missing).
  std::string pad_line(const std::string& button) {
    const std::string ini = slurp(settings());
    const size_t p1 = ini.find("[input.p1]\n");
    if (p1 == std::string::npos) return "";
    const std::string key = "\npad." + button + " = ";
    const size_t at = ini.find(key, p1);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    return ini.substr(from, ini.find('\n', from) - from);
  }
};

TEST_F(PadWindow, SelectorListsThePadAndCapturesItsButtonAndAxis) {
  const std::string combo = dir_ + "/combo.png";
  const std::string script = "view:controller;wait:4;click:246,198;wait:3;shot:" + combo +
                             ";click:215,300;wait:3;" + kClickUp + ";wait:2;key:f5;wait:2;key:f6;wait:2;" +
                             kClickDown + ";wait:2;key:f7;wait:2;key:f8;wait:2";
  Run r = pads(script);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("result=1"), std::string::npos) << r.out;
  // The open combo lists the pad by name: bright text on its third row.
  const Shot c = load_shot(combo);
  ASSERT_EQ(c.w, 1100);
  int text = 0;
  for (int y = 290; y < 310; ++y)
    for (int x = 160; x < 330; ++x) text += brightness(c.at(x, y)) > 450;
  EXPECT_GT(text, 40);
  EXPECT_EQ(pad_line("Up"), "button:0");
  EXPECT_EQ(pad_line("Down"), "axis:0:+");
  EXPECT_EQ(slurp(settings()).rfind("# mine\n", 0), 0u);
}

TEST_F(PadWindow, AutoMapWaitsForTheReleaseThenMapsTheEightButtons) {
  const std::string held = dir_ + "/held.png", first = dir_ + "/first.png", done = dir_ + "/done.png";
  std::string script = std::string(kChoosePad) + ";key:f5;wait:2;" + kClickAutoMap + ";wait:3;shot:" + held +
                       ";key:f6;wait:3;shot:" + first;
  for (int i = 0; i < 8; ++i) script += ";key:f5;wait:2;key:f6;wait:2";
  script += ";wait:2;shot:" + done;
  Run r = pads(script);
  ASSERT_EQ(r.code, 0) << r.err;
  const Rgb accent = rgb(theme_.accent), warn = rgb(theme_.warn);
  const Shot h = load_shot(held), f = load_shot(first), d = load_shot(done);
  ASSERT_EQ(h.w, 1100);
  // Held: the release prompt in warn; released: the progress in accent.
  EXPECT_GT(count_colour(h, warn, 40, 470, 600, 530), 20);
  EXPECT_EQ(count_colour(h, accent, 40, 470, 600, 530), 0);
  EXPECT_EQ(count_colour(f, warn, 40, 470, 600, 530), 0);
  EXPECT_GT(count_colour(f, accent, 40, 470, 600, 530), 20);
  EXPECT_GT(count_colour(f, accent, 118, 350, 278, 380), 2000);  // Up's button is capturing
  // Done: no line under the buttons, and every action on button 0.
  EXPECT_EQ(count_colour(d, accent, 40, 470, 600, 530), 0);
  EXPECT_EQ(count_colour(d, warn, 40, 470, 600, 530), 0);
  for (const char* b : {"Up", "Down", "Left", "Right", "A", "B", "C", "Start"})
    EXPECT_EQ(pad_line(b), "button:0") << b;
}

TEST_F(PadWindow, EscapeBetweenTwoCapturesEndsTheRun) {
  const std::string waiting = dir_ + "/waiting.png", ended = dir_ + "/ended.png";
  // The first capture takes the press; with the button still held the next
  // one waits, and Escape reaches the page.
  const std::string script = std::string(kChoosePad) + ";" + kClickAutoMap + ";wait:3;key:f5;wait:3;shot:" +
                             waiting + ";key:escape;wait:2;key:f6;wait:4;shot:" + ended;
  Run r = pads(script);
  ASSERT_EQ(r.code, 0) << r.err;
  const Rgb accent = rgb(theme_.accent), warn = rgb(theme_.warn);
  const Shot w = load_shot(waiting), e = load_shot(ended);
  ASSERT_EQ(w.w, 1100);
  EXPECT_GT(count_colour(w, warn, 40, 470, 600, 530), 20);
  EXPECT_EQ(count_colour(e, warn, 40, 470, 600, 530), 0);
  EXPECT_EQ(count_colour(e, accent, 40, 470, 600, 530), 0);
  EXPECT_EQ(count_colour(e, accent, 110, 340, 1050, 430), 0);  // no button capturing
  EXPECT_GT(count_colour(e, rgb(theme_.highlight), 40, 310, 400, 335), 20);  // the page stays: the run took the Escape
  EXPECT_EQ(pad_line("Up"), "button:0");
  EXPECT_NE(pad_line("Down"), "button:0");
}

}  // namespace
