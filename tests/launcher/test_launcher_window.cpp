// The launcher for real: the program and the launcher probe under a private
// Xvfb server (no window manager), driven by their own scripts and checked
// on the pixels of their screenshots.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launcher_hash.h"
#include "launcher/netplay/net_probe.h"
#include "platform/process.h"
#include "tests/host/host_test_util.h"
#include "tests/support/launcher_window_shots.h"

namespace {

const std::string kProgram = TVX_PROGRAM_PATH;
const std::string kProbe = std::string(TVX_TEST_PROGS_DIR) + "/launcher_probe";
const std::string kEmojiProbe = std::string(TVX_TEST_PROGS_DIR) + "/emoji_probe";
const std::string kCart = std::string(TVX_FIXTURE_DIR) + "/testcart.bin";

using tvx_test::brightness;
using tvx_test::load_shot;
using tvx_test::near;
using tvx_test::parse_key_values;
using tvx_test::Rgb;
using tvx_test::Shot;


// The Tralven theme's colours as 8-bit values.
constexpr Rgb kBg{9, 12, 19};
constexpr Rgb kControl{21, 29, 45};

class LauncherBinary : public tvx_test::LauncherWindowTest {
 protected:
  LauncherBinary() : LauncherWindowTest("tvx_launcher") {}
  void SetUp() override {
    LauncherWindowTest::SetUp();
    if (set_up_stopped()) return;
    settings_ = dir_ + "/settings.ini";
    // The launcher also writes its media choices beside the program: a link
    // to the probe in this test's folder (with the fonts it finds beside
    // itself) keeps them there.
    probe_ = dir_ + "/launcher_probe";
    if (link(kProbe.c_str(), probe_.c_str()) != 0) {  // another file system: a copy
      std::error_code ec;
      ASSERT_TRUE(std::filesystem::copy_file(kProbe, probe_, ec)) << ec.message();
    }
    ASSERT_EQ(symlink((std::string(TVX_TEST_PROGS_DIR) + "/assets").c_str(), (dir_ + "/assets").c_str()), 0);
    // A settings file of the user's; the launcher paths under test must leave it as it is.
    put(settings_, "# mine\n[video]\nwindow_scale = 3\n[rewind]\nenabled = 1\n");
  }

  // Starts a program under the server; `until`, when given, is waited for on
  // standard error and the program then gets SIGTERM.
  Run run(const std::string& program, const std::vector<std::string>& args, std::vector<std::string> env,
          const std::string& until = "") {
    std::function<void(pid_t)> stop;
    if (!until.empty()) stop = [&](pid_t pid) {
        wait_for_err(until, pid);
        kill(pid, SIGTERM);
      };
    return run_under_server(program, args, std::move(env), 60000, stop);
  }

  // The probe works in the temporary folder, where the launcher keeps
  // config.ini and any binding file a profile creates.
  Run probe(const std::string& script, std::vector<std::string> env = {}, const std::string& mode = "product") {
    env.push_back("QEL_SCRIPT=" + script);
    const std::string cmd = "cd '" + dir_ + "' && exec '" + probe_ + "' '" + mode + "' '" + settings_ + "'";
    return run("/bin/sh", {"-c", cmd}, env);
  }

  std::string settings_before() const { return "# mine\n[video]\nwindow_scale = 3\n[rewind]\nenabled = 1\n"; }

  std::string settings_;
  std::string probe_;
};

// The header buttons of the dashboard ("Settings" then "Mods") and of other
// views ("< Back" alone), right-aligned in the 1100-wide layout.
constexpr int kLeftButtonX = 860, kRightButtonX = 975, kButtonY = 40;

TEST_F(LauncherBinary, ScriptedSettingsShotOnFrameFiveQuitOnSix) {
  const std::string shot = dir_ + "/out.png";
  Run r = probe("view:settings;wait:2;shot:" + shot);
  ASSERT_EQ(r.code, 0) << r.err;
  auto kv = parse_key_values(r.out);
  EXPECT_EQ(kv["result"], "1");
  EXPECT_EQ(kv["path"], "(untouched)");
  EXPECT_EQ(kv["block_changed"], "0");
  EXPECT_EQ(kv["frames"], "6");
  EXPECT_EQ(kv["shot_frame"], "5");
  EXPECT_NE(r.err.find("[dbg] shot -> " + shot + " (1100x880)"), std::string::npos) << r.err;

  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  ASSERT_EQ(s.h, 880);
  // The background's end colour at the bottom; scan lines on every third row.
  EXPECT_TRUE(near(s.at(550, 878), kBg, 2)) << s.at(550, 878).r << "," << s.at(550, 878).g << "," << s.at(550, 878).b;
  for (int y = 600; y < 630; ++y) {
    const bool scan = y % 3 == 0;
    const int here = brightness(s.at(550, y)), below = brightness(s.at(550, y + 1));
    if (scan) {
      EXPECT_LT(here, below) << y;
    } else if ((y + 1) % 3 != 0) {
      EXPECT_NEAR(here, below, 2) << y;
    }
  }
  // The accent band tints the top rows blue and ends at row 90; the
  // gradient's middle colour sits at 42 % of the height.
  EXPECT_GT(s.at(700, 4).b, s.at(700, 97).b + 10);
  EXPECT_TRUE(near(s.at(700, 370), Rgb{15, 21, 33}, 2));
  // "< Back" alone on the right.
  EXPECT_TRUE(near(s.at(kRightButtonX, kButtonY), kControl, 3));
  EXPECT_FALSE(near(s.at(kLeftButtonX, kButtonY), kControl, 3));
}

TEST_F(LauncherBinary, KeyboardNavigationActivatesHeaderButtons) {
  // The game card has the focus at start; Up takes it to the first header
  // button, the arrows move it along the header (and show it), space
  // presses it. Tab first changes nothing of that.
  const std::string settings_shot = dir_ + "/settings.png", mods_shot = dir_ + "/mods.png";
  Run r = probe("wait:2;key:tab;wait:1;key:up;wait:1;key:right;wait:1;key:left;wait:1;key:space;wait:2;shot:" + settings_shot);
  ASSERT_EQ(r.code, 0) << r.err;
  Run r2 = probe("wait:2;key:up;wait:1;key:right;wait:1;key:space;wait:2;shot:" + mods_shot);
  ASSERT_EQ(r2.code, 0) << r2.err;
  const Shot settings = load_shot(settings_shot), mods = load_shot(mods_shot);
  ASSERT_EQ(settings.w, 1100);
  ASSERT_EQ(mods.w, 1100);
  for (const Shot* s : {&settings, &mods}) {
    EXPECT_TRUE(near(s->at(kRightButtonX, kButtonY), kControl, 3));  // "< Back"
    EXPECT_FALSE(near(s->at(kLeftButtonX, kButtonY), kControl, 3));
  }
  // The mods view shows its two tabs in bright text at the top of the body;
  // the settings view there shows the DISPLAY card's header in the
  // highlight colour.
  auto count = [](const Shot& s, bool (*pick)(Rgb)) {
    int n = 0;
    for (int y = 110; y < 170; ++y)
      for (int x = 24; x < 400; ++x) n += pick(s.at(x, y));
    return n;
  };
  auto bright = [](Rgb c) { return brightness(c) > 400; };
  auto highlight = [](Rgb c) { return c.b > 180 && c.r < 80; };
  EXPECT_GT(count(settings, highlight), 20);
  EXPECT_GT(count(mods, bright), 20);
  // "DISPLAY" sits in the settings card's first row, where the mods view
  // has no highlight colour (the focus frame's even cyan, round its
  // first control, aside).
  auto title_row = [](const Shot& s) {
    int n = 0;
    for (int y = 148; y < 164; ++y)
      for (int x = 56; x < 144; ++x) n += s.at(x, y).b > 180 && s.at(x, y).r < 80 && s.at(x, y).g + 40 < s.at(x, y).b;
    return n;
  };
  EXPECT_GT(title_row(settings), 20);
  EXPECT_EQ(title_row(mods), 0);

  // Before it is pressed, the focused button wears the navigation frame.
  const std::string focus_shot = dir_ + "/focus.png";
  Run r3 = probe("wait:2;key:up;wait:1;shot:" + focus_shot, {"QEL_NAV_ALWAYS=1"});
  ASSERT_EQ(r3.code, 0) << r3.err;
  const Shot focus = load_shot(focus_shot);
  ASSERT_EQ(focus.w, 1100);
  auto cursor_pixels = [&](int x0, int x1) {
    int n = 0;
    for (int y = 22; y < 72; ++y)
      for (int x = x0; x < x1; ++x) {
        const Rgb c = focus.at(x, y);
        n += c.r < 120 && c.g > 170 && c.b > 170;  // the theme's nav cursor colour
      }
    return n;
  };
  EXPECT_GT(cursor_pixels(840, 964), 50);  // around "Settings"
  EXPECT_EQ(cursor_pixels(968, 1090), 0);  // not around "Mods"
}

TEST_F(LauncherBinary, CreditsViewWithoutCreditsText) {
  const std::string shot = dir_ + "/credits.png";
  Run r = probe("view:credits;shot:" + shot);
  ASSERT_EQ(r.code, 0) << r.err;
  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  // The section title in the highlight colour and a line of body text.
  int title = 0, text = 0;
  for (int y = 140; y < 210; ++y)
    for (int x = 40; x < 520; ++x) {
      const Rgb c = s.at(x, y);
      title += c.b > 180 && c.r < 80;
      text += c.r > 180 && c.g > 180 && c.b > 180;
    }
  EXPECT_GT(title, 20);
  EXPECT_GT(text, 100);
  EXPECT_TRUE(near(s.at(kRightButtonX, kButtonY), kControl, 3));  // "< Back"
}

TEST_F(LauncherBinary, NullDescriptorStillOpensWithTheDefaultTheme) {
  const std::string shot = dir_ + "/null.png";
  Run r = probe("shot:" + shot, {}, "null");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(parse_key_values(r.out)["result"], "1");
  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  // The default theme's background end colour (10, 13, 22).
  EXPECT_TRUE(near(s.at(550, 878), Rgb{10, 13, 22}, 2));
  EXPECT_FALSE(near(s.at(550, 878), kBg, 0));
  // No mods table: "Settings" alone on the dashboard, in the default
  // theme's control colour.
  const Rgb control{27, 35, 53};
  EXPECT_TRUE(near(s.at(kRightButtonX, kButtonY), control, 3));
  EXPECT_FALSE(near(s.at(kLeftButtonX, kButtonY), control, 3));
}

TEST_F(LauncherBinary, ForcedBoundsAndForcedScale) {
  const std::string shot = dir_ + "/bounds.png";
  Run r = probe("shot:" + shot, {"QEL_FORCE_USABLE_BOUNDS=1280x720"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Shot s = load_shot(shot);
  EXPECT_EQ(s.w, 820);
  EXPECT_EQ(s.h, 656);

  tvx_test::XvfbServer big;
  ASSERT_TRUE(big.start("2400x1900x24", {"-dpi", "96"}));
  const std::string shot2 = dir_ + "/scale.png";
  const std::string out = dir_ + "/out2", err = dir_ + "/err2";
  const pid_t pid = tvx_test::spawn_clean(
      probe_, {"product", settings_},
      {big.display_env(), "QEL_FORCE_SCALE=2", "QEL_SCRIPT=shot:" + shot2, "TRALVEN_STATE_DIR=" + dir_}, out, err);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(process_wait(pid, 60000), 0) << slurp(err);
  const Shot s2 = load_shot(shot2);
  EXPECT_EQ(s2.w, 2200);
  EXPECT_EQ(s2.h, 1760);
  // The layout is the same 1100 x 880 one, drawn twice as large.
  EXPECT_TRUE(near(s2.at(kRightButtonX * 2, kButtonY * 2), kControl, 3));
}

TEST_F(LauncherBinary, ProgramWithoutARomOpensTheLauncher) {
  const std::string shot = dir_ + "/dash.png";
  Run r = run(kProgram, {}, {"QEL_SCRIPT=shot:" + shot});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("[dbg] shot -> " + shot + " (1100x880)"), std::string::npos) << r.err;
  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  ASSERT_EQ(s.h, 880);
  EXPECT_NE(r.err.find("[kui] color emoji backend: freetype; flags: bundled sheet\n"), std::string::npos) << r.err;
  // The host hands over its mods table: "Settings" and "Mods".
  EXPECT_TRUE(near(s.at(kLeftButtonX, kButtonY), kControl, 3));
  EXPECT_TRUE(near(s.at(kRightButtonX, kButtonY), kControl, 3));
  // The brand mark beside the title: the accent colour at its middle.
  const Rgb mark = s.at(40, 52);
  EXPECT_GT(mark.b, 150) << mark.r << "," << mark.g << "," << mark.b;
  EXPECT_EQ(slurp(settings_), settings_before());
}

TEST_F(LauncherBinary, EveryWayOutEndsCleanlyWithoutAGame) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    const char* until;
  } cases[] = {
      {"smoke frames", {"QEL_SMOKE_FRAMES=3"}, ""},
      {"quit command", {"QEL_SCRIPT=quit"}, ""},
      {"SIGTERM", {"QEL_BOOT_TIMING=1"}, "kui:first_swap"},
  };
  for (const Case& c : cases) {
    Run r = run(kProgram, {}, c.env, c.until);
    EXPECT_EQ(r.code, 0) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find("[launcher] SDL runtime"), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err.find("[VIDEO]"), std::string::npos) << c.name << "\n" << r.err;  // no game window
    EXPECT_EQ(slurp(settings_), settings_before()) << c.name;
  }
}

// A logout or a service stop: SIGTERM to the launcher as its X server ends
// (both signalled at once), tried six times. The launcher is gone within
// seconds every time, never left spinning in the GL driver on the dead
// connection; it ends as a quit or as a lost display does (status 0 or 1, not
// killed), and the user's settings file is as it was.
TEST_F(LauncherBinary, EndsWhenSignalledAsItsDisplayGoesAway) {
  for (int attempt = 0; attempt < 6; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    ASSERT_TRUE(xvfb_.start("1920x1080x24", {"-dpi", "96"}));
    const pid_t pid = tvx_test::spawn_clean(
        kProgram, {}, {xvfb_.display_env(), "TRALVEN_STATE_DIR=" + dir_, "SDL_AUDIODRIVER=dummy", "QEL_BOOT_TIMING=1"},
        dir_ + "/out", dir_ + "/err");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_err("kui:first_swap", pid)) << slurp(dir_ + "/err");
    kill(pid, SIGTERM);
    xvfb_.stop();
    // The launcher ends within about a second; left spinning in the driver
    // on the dead connection it ran on for 16 s and more. Ten seconds holds
    // on a loaded machine and still tells the two apart.
    const int code = process_wait(pid, 10000);
    EXPECT_TRUE(code == 0 || code == 1) << "status " << code << " (-1: still running, killed)\n" << slurp(dir_ + "/err");
    EXPECT_EQ(slurp(settings_), settings_before());
  }
}

TEST_F(LauncherBinary, BootTimingMarksInOrder) {
  Run on = run(kProgram, {}, {"QEL_SMOKE_FRAMES=2", "QEL_BOOT_TIMING=1"});
  ASSERT_EQ(on.code, 0) << on.err;
  const char* marks[] = {"kui:run_window:enter",  "kui:platform_open:begin", "kui:platform_open:window+gl_ready",
                         "kui:model+binds_ready", "kui:backend_run:begin",   "kui:imgui_gl_ready",
                         "kui:textures_loaded",   "kui:fonts_built",         "kui:first_swap"};
  size_t pos = 0;
  for (const char* m : marks) {
    const size_t at = on.err.find(std::string("ms  ") + m + "\n", pos);
    ASSERT_NE(at, std::string::npos) << m << "\n" << on.err;
    pos = at;
  }
  EXPECT_NE(on.err.find("[boot-timing] +    0.0 ms  total     0.0 ms  kui:run_window:enter\n"), std::string::npos)
      << on.err;
  EXPECT_EQ(on.err.find("kui:first_swap", on.err.find("kui:first_swap") + 1), std::string::npos);  // once

  Run off = run(kProgram, {}, {"QEL_SMOKE_FRAMES=2", "QEL_BOOT_TIMING=0"});
  ASSERT_EQ(off.code, 0) << off.err;
  EXPECT_EQ(off.err.find("[boot-timing]"), std::string::npos) << off.err;
}

TEST_F(LauncherBinary, DummyVideoDriverFailsOverToTheGivenRom) {
  Run p = run(probe_, {"product", settings_}, {"SDL_VIDEODRIVER=dummy", "PROBE_DEFAULT_ROM=/games/q.bin"});
  ASSERT_EQ(p.code, 0) << p.err;
  EXPECT_EQ(parse_key_values(p.out)["result"], "2");
  EXPECT_EQ(parse_key_values(p.out)["path"], "(untouched)");
  EXPECT_NE(p.err.find("[launcher] SDL_CreateWindow failed: "), std::string::npos) << p.err;

  // No display at all: SDL's offscreen fallback would be an invisible window.
  const std::string out = dir_ + "/out3", err = dir_ + "/err3";
  const pid_t pid = tvx_test::spawn_clean(probe_, {"product", settings_}, {"TRALVEN_STATE_DIR=" + dir_}, out, err);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(process_wait(pid, 60000), 0) << slurp(err);
  EXPECT_EQ(parse_key_values(slurp(out))["result"], "2");
  EXPECT_NE(slurp(err).find("[launcher] no display to open a window on\n"), std::string::npos) << slurp(err);

  // The program goes on with the ROM it was given; it runs until told to stop.
  Run r = run(kProgram, {kCart}, {"SDL_VIDEODRIVER=dummy", "TRALVEN_LAUNCHER=1", "TRALVEN_HIDDEN_WINDOW=1",
                                  "TRALVEN_FORCE_INTERP=1"},
              "[pacing] mode=");
  EXPECT_EQ(r.code, 0) << r.err;
  const size_t failed = r.err.find("[launcher] SDL_CreateWindow failed: ");
  ASSERT_NE(failed, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[pacing] mode=", failed), std::string::npos) << r.err;
}

}  // namespace

namespace {

// The binding files a launcher run leaves in its working directory.
class LauncherBindingFiles : public LauncherBinary {
 protected:
  std::set<std::string> binding_files() const {
    std::set<std::string> out;
    for (const char* f : {"settings.ini", "config.ini", "input.ini", "keybinds.ini", "input.cfg", "runtime_prefs.ini"})
      if (exists(dir_ + "/" + f)) out.insert(f);
    return out;
  }
};

TEST_F(LauncherBindingFiles, ARunWritesNoBindingFileAndAHotkeyOnlyConfigIni) {
  Run r = probe("wait:2;quit");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(binding_files(), (std::set<std::string>{"settings.ini"}));
  EXPECT_EQ(slurp(settings_), settings_before());

  // The script's hotkey capture: the next key becomes Reset's text.
  r = probe("caphk:1;wait:1;key:r;wait:2;quit");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(binding_files(), (std::set<std::string>{"settings.ini", "config.ini"}));
  EXPECT_EQ(slurp(dir_ + "/config.ini"), "[KeyMap]\nReset = R\n");
  EXPECT_EQ(slurp(settings_), settings_before());
}

}  // namespace

namespace {

// Horizontal scan of a row: columns where the brightness jumps up by more
// than `step` against the pixel two to the left and drops again within three
// pixels, i.e. thin vertical lines such as card borders.
std::vector<int> vertical_lines(const Shot& s, int y, int x0, int x1, int step) {
  std::vector<int> xs;
  for (int x = x0 + 2; x < x1 - 3; ++x) {
    const int here = brightness(s.at(x, y));
    if (here - brightness(s.at(x - 2, y)) > step && here - brightness(s.at(x + 3, y)) > step) xs.push_back(x);
  }
  return xs;
}

bool has_line_near(const std::vector<int>& xs, int x) {
  for (int v : xs)
    if (std::abs(v - x) <= 1) return true;
  return false;
}

// Text pixels of a row band: anything clearly brighter than the card.
int text_pixels(const Shot& s, int x0, int x1, int y0, int y1, int min_brightness) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += brightness(s.at(x, y)) > min_brightness;
  return n;
}

TEST_F(LauncherBinary, SettingsViewCardsSideBySideAndRewindRowsDim) {
  // The body spans x 24..1076: two columns of (1052 - 16) / 2 = 518, the
  // DISPLAY card at 24..542 and the AUDIO card at 558..1076. The Rewind box
  // sits at the right end of the DISPLAY card's fourth row.
  const std::string before = dir_ + "/before.png", after = dir_ + "/after.png";
  Run r = probe("view:settings;wait:2;shot:" + before + ";click:500,324;wait:2;shot:" + after);
  ASSERT_EQ(r.code, 0) << r.err;
  const Shot a = load_shot(before), b = load_shot(after);
  ASSERT_EQ(a.w, 1100);
  ASSERT_EQ(b.w, 1100);

  // Card borders: DISPLAY's two sides and AUDIO's two sides on a row both
  // cards cover; below the AUDIO card (240 high) only DISPLAY's.
  const std::vector<int> row = vertical_lines(a, 300, 10, 1090, 12);
  for (int x : {24, 541, 558, 1075}) EXPECT_TRUE(has_line_near(row, x)) << x;
  EXPECT_EQ(row.size(), 4u);
  const std::vector<int> low = vertical_lines(a, 420, 10, 1090, 12);
  EXPECT_TRUE(has_line_near(low, 24));
  EXPECT_TRUE(has_line_near(low, 541));
  EXPECT_FALSE(has_line_near(low, 558));
  EXPECT_FALSE(has_line_near(low, 1075));

  // The rewind rows' values ("50"/"100".., "15"..) in the control column:
  // full text colour before, dimmed after rewind is switched off.
  const int lit_before = text_pixels(a, 370, 520, 352, 424, 550);
  const int lit_after = text_pixels(b, 370, 520, 352, 424, 550);
  EXPECT_GT(lit_before, 30);
  EXPECT_LT(lit_after, lit_before / 4) << lit_before << " " << lit_after;
  // The rows above are unchanged.
  EXPECT_EQ(text_pixels(a, 370, 520, 184, 256, 550), text_pixels(b, 370, 520, 184, 256, 550));
}

TEST_F(LauncherBinary, AccessoryPagesOfOtherPlatforms) {
  // The four-player cartridge console with three adapter slots: three cards
  // across the dashboard below the game card, each with its header in the
  // highlight colour.
  const std::string adapter = dir_ + "/adapter.png", solar = dir_ + "/solar.png";
  Run r = probe("wait:2;shot:" + adapter, {}, "adapter");
  ASSERT_EQ(r.code, 0) << r.err;
  const Shot s = load_shot(adapter);
  ASSERT_EQ(s.w, 1100);
  const std::vector<int> cards = vertical_lines(s, 680, 10, 1090, 12);
  EXPECT_EQ(cards.size(), 6u);
  auto header = [](const Shot& sh, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += sh.at(x, y).b > 180 && sh.at(x, y).r < 80;
    return n;
  };
  for (int i = 0; i < 3; ++i) EXPECT_GT(header(s, 48 + 348 * i, 48 + 348 * i + 250, 618, 636), 40) << i;
  // Slot 1 holds the probed cartridge: its title in full text colour, the
  // others read "Empty" in the dim colour.
  EXPECT_GT(text_pixels(s, 40, 355, 726, 746, 600), 40);
  EXPECT_EQ(text_pixels(s, 388, 703, 726, 746, 600), 0);

  // The handheld with a light sensor: the SOLAR SENSOR card below AUDIO in
  // the right column.
  Run r2 = probe("view:settings;wait:2;shot:" + solar, {}, "solar");
  ASSERT_EQ(r2.code, 0) << r2.err;
  const Shot t = load_shot(solar);
  ASSERT_EQ(t.w, 1100);
  EXPECT_GT(header(t, 580, 720, 404, 420), 40);  // "SOLAR SENSOR"
  EXPECT_EQ(header(t, 48, 300, 404, 420), 0);    // nothing of it on the left
}

// The header's brand mark in the program's own window: the blue tile and,
// beside it, the console's name lettered, seven letters standing apart
// rather than one blank bar.
TEST_F(LauncherBinary, BrandMarkLettersTheConsoleName) {
  const std::string shot = dir_ + "/brand.png";
  Run r = run(kProgram, {}, {"QEL_SCRIPT=wait:2;shot:" + shot});
  ASSERT_EQ(r.code, 0) << r.err;
  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  auto ink = [](Rgb c) { return c.r > 180 && c.g > 180 && c.b > 180; };
  auto tile = [](Rgb c) { return c.b > 180 && c.r < 80; };
  EXPECT_GT(s.count(20, 30, 60, 75, tile), 600);
  // Runs of columns right of the tile with lettering in them.
  int runs = 0, first = -1, last = -1;
  bool in_run = false;
  for (int x = 60; x < 160; ++x) {
    const bool inked = s.count(x, 30, x + 1, 75, ink) > 0;
    if (inked && !in_run) ++runs;
    if (inked) {
      if (first < 0) first = x;
      last = x;
    }
    in_run = inked;
  }
  EXPECT_EQ(runs, 7);
  ASSERT_GT(last, first);
  // Letters, not a filled shape: well under half the lettering's box is inked.
  int top = -1, bottom = -1;
  for (int y = 30; y < 75; ++y)
    if (s.count(first, y, last + 1, y + 1, ink) > 0) {
      if (top < 0) top = y;
      bottom = y;
    }
  const int box = (last - first + 1) * (bottom - top + 1);
  EXPECT_LT(s.count(first, top, last + 1, bottom + 1, ink) * 2, box);
  EXPECT_GE(bottom - top, 14);  // as tall as the lettering is drawn
}

// ---- The game card and the pickers ----

// The verdict colours of the Tralven theme and the card's places in the
// 1100 x 880 layout: the status line's band and the "Browse For ROM" and
// "Use selected file" buttons.
constexpr Rgb kOk{70, 227, 155}, kWarn{245, 178, 60};
constexpr const char* kClickBrowse = "click:223,656";
constexpr const char* kClickUse = "click:312,729";

// Pixels of colour c in the status band; the tolerance takes in the
// anti-aliased text, which alone carries the line when no picture stands
// before it.
int colour_pixels(const Shot& s, Rgb c) {
  int n = 0;
  for (int y = 538; y < 562; ++y)
    for (int x = 100; x < 350; ++x) n += near(s.at(x, y), c, 30);
  return n;
}

// The left-most column of the status band holding colour c: the verdict
// picture, which starts further left the longer the centred line is ("ROM
// not recognized" against "No ROM loaded").
int colour_left_edge(const Shot& s, Rgb c) {
  for (int x = 40; x < 400; ++x)
    for (int y = 538; y < 562; ++y)
      if (near(s.at(x, y), c, 6)) return x;
  return -1;
}

class GameCard : public LauncherBinary {
 protected:
  void SetUp() override {
    LauncherBinary::SetUp();
    if (IsSkipped()) return;
    // The picker programs' place on PATH: empty unless a test puts a fake there.
    bin_ = dir_ + "/bin";
    ASSERT_EQ(mkdir(bin_.c_str(), 0755), 0);
    game_ = dir_ + "/game.bin";
    std::string img(128 * 1024, '\0');
    for (size_t i = 0; i < img.size(); ++i) img[i] = char(i * 7 + (i >> 8));
    put(game_, img);
    img[77] ^= 1;
    other_ = dir_ + "/other.bin";
    put(other_, img);
    // The programs started inherit this process's PATH and HOME.
    for (const char* name : {"PATH", "HOME"}) {
      const char* v = std::getenv(name);
      saved_.push_back({name, v ? v : ""});
      setenv(name, bin_.c_str(), 1);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    LauncherBinary::TearDown();
  }
  std::vector<std::string> env(std::vector<std::string> more) {
    more.push_back("PROBE_IDENTITY_FILE=" + game_);
    return more;
  }
  // A zenity that prints `answer` and records its arguments in bin/args.
  void fake_zenity(const std::string& answer) {
    put(bin_ + "/answer", answer + "\n");
    put(bin_ + "/zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + bin_ + "/args'; done\n" +
                              "/bin/cat '" + bin_ + "/answer'\nexit 0\n");
    chmod((bin_ + "/zenity").c_str(), 0755);
  }
  std::string bin_, game_, other_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(GameCard, BuiltinBrowserPreselectsTheHintAndTheCardShowsTheVerdict) {
  struct Case {
    const char* name;
    bool right_image;
  } cases[] = {{"right image", true}, {"wrong image", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = dir_ + "/before.png", open = dir_ + "/open.png", after = dir_ + "/after.png";
    const std::string chosen = c.right_image ? game_ : other_;
    // The browser's dimming fades in over a sixth of a second: 12 frames.
    Run r = probe("wait:2;shot:" + before + ";" + kClickBrowse + ";wait:12;shot:" + open + ";" + kClickUse +
                      ";wait:3;shot:" + after,
                  env({"KOVEL_DISC_HINT=" + chosen}));
    ASSERT_EQ(r.code, 0) << r.err;
    const Shot b = load_shot(before), o = load_shot(open), a = load_shot(after);
    ASSERT_EQ(a.w, 1100);
    // No game: "No ROM loaded" in warn; the browser dims the card while open.
    EXPECT_GT(colour_pixels(b, kWarn), 20);
    EXPECT_EQ(colour_pixels(o, kWarn), 0);
    EXPECT_GT(colour_pixels(a, c.right_image ? kOk : kWarn), 20);
    EXPECT_EQ(colour_pixels(a, c.right_image ? kWarn : kOk), 0);
    if (!c.right_image) {
      EXPECT_LT(colour_left_edge(a, kWarn), colour_left_edge(b, kWarn) - 8) << colour_left_edge(a, kWarn) << " " << colour_left_edge(b, kWarn);
    }
  }
}

// Without the verdict pictures (the probe has none beside it) the status
// line starts with the drawn mark: a cross in warn for a file that is not
// recognised, a tick in ok for a verified one, an empty square in text_dim
// without a file. Each is read off the square left of the text, one text
// line high, from the left-most pixel of its colour.
TEST_F(GameCard, StatusLineDrawsTheTickOrCrossWithoutPictures) {
  constexpr Rgb kTextDim{127, 139, 164};
  struct Case {
    const char* name;
    const char* rom;  // "" none, "right", "wrong"
    Rgb colour;
    const char* shape;
  } cases[] = {{"no file", "", kTextDim, "square"},
               {"wrong image", "wrong", kWarn, "cross"},
               {"right image", "right", kOk, "tick"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shot = dir_ + "/card.png";
    std::vector<std::string> more;
    if (*c.rom) more.push_back("PROBE_DEFAULT_ROM=" + (std::string(c.rom) == "right" ? game_ : other_));
    Run r = probe("wait:2;shot:" + shot, env(more));
    ASSERT_EQ(r.code, 0) << r.err;
    const Shot s = load_shot(shot);
    ASSERT_EQ(s.w, 1100);
    auto hit = [&](int x, int y) { return near(s.at(x, y), c.colour, 40); };
    // The mark's bounding box: the first columns of its colour in the band.
    int x0 = -1;
    for (int x = 60; x < 300 && x0 < 0; ++x)
      for (int y = 536; y < 566; ++y)
        if (hit(x, y)) x0 = x;
    ASSERT_GE(x0, 0);
    int x1 = x0, y0 = 566, y1 = 536;
    for (int x = x0; x < x0 + 20; ++x)
      for (int y = 536; y < 566; ++y)
        if (hit(x, y)) {
          x1 = std::max(x1, x);
          y0 = std::min(y0, y);
          y1 = std::max(y1, y);
        }
    ASSERT_GE(x1 - x0, 8);
    ASSERT_GE(y1 - y0, 6);
    // Any pixel of the colour within 1 of a point given in fractions of the box.
    auto at = [&](float fx, float fy) {
      const int cx = x0 + int(fx * float(x1 - x0) + 0.5f), cy = y0 + int(fy * float(y1 - y0) + 0.5f);
      for (int y = cy - 1; y <= cy + 1; ++y)
        for (int x = cx - 1; x <= cx + 1; ++x)
          if (hit(x, y)) return true;
      return false;
    };
    const std::string shape = c.shape;
    if (shape == "square") {
      EXPECT_TRUE(at(0, 0.5f) && at(1, 0.5f) && at(0.5f, 0) && at(0.5f, 1));  // four sides
      EXPECT_FALSE(at(0.5f, 0.5f));                                           // hollow
    } else if (shape == "cross") {
      EXPECT_TRUE(at(0, 0) && at(1, 0) && at(0, 1) && at(1, 1) && at(0.5f, 0.5f));
      EXPECT_FALSE(at(0.5f, 0) || at(0, 0.5f) || at(1, 0.5f));
    } else {
      EXPECT_TRUE(at(0, 0.5f) && at(1, 0) && at(0.4f, 1));  // short stroke down, long stroke up
      EXPECT_FALSE(at(0, 0) || at(1, 1) || at(0.5f, 0));
    }
  }
}

// The game the host hands over (given on the command line or remembered)
// is on the card from the first frame.
TEST_F(GameCard, DefaultGameIsIdentifiedAtStart) {
  const std::string shot = dir_ + "/start.png";
  Run r = probe("wait:2;shot:" + shot, env({"PROBE_DEFAULT_ROM=" + game_}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_GT(colour_pixels(load_shot(shot), kOk), 20);
}

// "Home" moves to HOME and clears the selection; without HOME it does
// nothing, so the preselected file is still the one used.
TEST_F(GameCard, HomeButtonOnlyWithHome) {
  struct Case {
    const char* name;
    bool home_set;
  } cases[] = {{"HOME unset", false}, {"HOME set", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.home_set) setenv("HOME", bin_.c_str(), 1);
    else unsetenv("HOME");
    const std::string after = dir_ + "/after.png";
    Run r = probe(std::string("wait:2;") + kClickBrowse + ";wait:3;click:352,327;wait:2;" + kClickUse +
                      ";wait:3;shot:" + after,
                  env({"KOVEL_DISC_HINT=" + game_}));
    ASSERT_EQ(r.code, 0) << r.err;
    const Shot a = load_shot(after);
    EXPECT_EQ(colour_pixels(a, kOk) > 20, !c.home_set);
  }
}

// A path typed into the File field replaces what the field showed, however
// the field is entered: with another file preselected and shown in it, by
// a click on the field, or by keys (the browser opens on that file's entry,
// the only one of its folder: Down reaches the field, Return starts the
// edit); or with a click on an empty field. One text command carries at
// most 31 bytes, so the path goes in pieces.
TEST_F(GameCard, TypedPathInTheBuiltinBrowser) {
  const std::string pick = dir_ + "/pick";
  ASSERT_EQ(mkdir(pick.c_str(), 0755), 0);
  put(pick + "/wrong.bin", slurp(other_));
  struct Case {
    const char* name;
    const char* hint;  // the file preselected ("" none)
    std::string enter;
  } cases[] = {{"shown path, clicked", "/pick/wrong.bin", "click:500,673;wait:2"},
               {"shown path, by keys", "/pick/wrong.bin", "key:down;wait:1;key:return;wait:2"},
               {"empty field, clicked", "", "click:500,673;wait:2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string script = std::string("wait:2;") + kClickBrowse + ";wait:3;" + c.enter;
    for (size_t at = 0; at < game_.size(); at += 20) script += ";text:" + game_.substr(at, 20) + ";wait:1";
    const std::string after = dir_ + "/after.png";
    script += std::string(";") + kClickUse + ";wait:3;shot:" + after;
    std::vector<std::string> more;
    if (*c.hint) more.push_back("KOVEL_DISC_HINT=" + dir_ + c.hint);
    Run r = probe(script, env(more));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_GT(colour_pixels(load_shot(after), kOk), 20) << r.err;
  }
}

// A cartridge in a folder and under a file name that hold emoji and
// Japanese, chosen in the built-in browser by clicks on its rows: the names
// are drawn (the alien's purple on the rows, the field and the card), the
// file verifies, and PLAY hands over the path's own bytes.
TEST_F(GameCard, EmojiAndJapaneseNamesChosenInTheBrowserThenPlay) {
  const std::string home = dir_ + "/home";
  const std::string folder = home + "/\xF0\x9F\x8E\xAE \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0";  // controller, "game"
  const std::string cart = folder + "/\xE3\x82\xAB\xE3\x82\xBB\xE3\x83\x83\xE3\x83\x88 \xF0\x9F\x91\xBE.bin";  // "cassette", alien
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  put(cart, slurp(game_));
  setenv("HOME", home.c_str(), 1);  // where the browser starts; put back by TearDown
  const std::string inside = dir_ + "/inside.png", card = dir_ + "/card.png";
  // The first row of the list: the folder, then in it the file.
  constexpr const char* kFirstRow = "click:300,382";
  Run r = probe(std::string("wait:2;") + kClickBrowse + ";wait:3;" + kFirstRow + ";wait:3;" + kFirstRow +
                    ";wait:3;shot:" + inside + ";" + kClickUse + ";wait:3;shot:" + card + ";click:970,818;wait:2",  // PLAY
                env({}));
  ASSERT_EQ(r.code, 0) << r.err;
  const auto kv = parse_key_values(r.out);
  EXPECT_EQ(kv.at("result"), "0") << r.err;
  EXPECT_EQ(kv.at("path"), cart);
  const Shot in = load_shot(inside), c = load_shot(card);
  ASSERT_EQ(c.w, 1100);
  auto purple = [](Rgb p) { return p.b > 120 && p.r > 90 && p.r > p.g + 40 && p.b > p.g + 60; };
  EXPECT_GT(in.count(230, 370, 420, 394, purple), 10);  // the selected row
  EXPECT_GT(in.count(260, 660, 700, 688, purple), 10);  // the File field
  EXPECT_GT(c.count(130, 590, 300, 612, purple), 10);   // the card's File row
  EXPECT_GT(colour_pixels(c, kOk), 20);                  // "ROM verified"
}

// The built-in browser by keys alone, as instant taps (each "key:" is a
// press and release within one frame). It opens on the preselected file's
// entry; Up reaches the folder above it, Return opens the folder, whose
// first entry then holds the focus, so Return picks it; Down, Down and
// Return reach "Use selected file". The card then shows the verified game.
TEST_F(GameCard, BuiltinBrowserByArrowsAndReturn) {
  const std::string pick = dir_ + "/pick", sub = pick + "/sub";
  ASSERT_EQ(mkdir(pick.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  put(pick + "/wrong.bin", slurp(other_));
  put(sub + "/cart.bin", slurp(game_));
  const std::string after = dir_ + "/after.png";
  Run r = probe(std::string("wait:2;") + kClickBrowse +
                    ";wait:3;key:up;wait:1;key:return;wait:2;key:return;wait:1;"
                    "key:down;wait:1;key:down;wait:1;key:return;wait:3;shot:" + after,
                env({"KOVEL_DISC_HINT=" + pick + "/wrong.bin"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_GT(colour_pixels(load_shot(after), kOk), 20) << r.err;
}

// One Escape closes the browser as Cancel does, tapped or held: the focus
// is on the file list when it opens, no field is being edited. The card is
// then as before the browser opened (its "No ROM loaded" line no longer
// dimmed), and nothing was chosen.
TEST_F(GameCard, EscapeClosesTheBuiltinBrowser) {
  struct Case {
    const char* name;
    const char* escape;
  } cases[] = {{"tapped", "key:escape"}, {"held", "keydown:escape;wait:2;keyup:escape"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = dir_ + "/before.png", open = dir_ + "/open.png", after = dir_ + "/after.png";
    Run r = probe(std::string("wait:2;shot:") + before + ";" + kClickBrowse + ";wait:12;shot:" + open + ";" +
                      c.escape + ";wait:3;shot:" + after,
                  env({}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(parse_key_values(r.out)["path"], "(untouched)");
    const Shot b = load_shot(before), o = load_shot(open), a = load_shot(after);
    ASSERT_EQ(a.w, 1100);
    EXPECT_GT(colour_pixels(b, kWarn), 20);
    EXPECT_EQ(colour_pixels(o, kWarn), 0);
    EXPECT_EQ(colour_pixels(a, kWarn), colour_pixels(b, kWarn));
  }
}

using tvx_test::kNavFrameMin;
using tvx_test::nav_frame_pixels;

// From start to PLAY with arrows, Return and Escape alone, the pointer never
// moved: the first Return shows the frame on the game card, the next enters
// it (Browse For ROM) and opens the built-in browser on the preselected
// file; Up reaches the folder, Return opens it and picks its file,
// Down Down Return press "Use selected file"; the focus is back on Browse,
// Escape goes back to the card, Down reaches PLAY, Return plays. Once with
// instant taps, once with each key held over a frame boundary (released the
// next frame, short of the key repeat however slow the frames). A frame
// shows in the shot after every key.
TEST_F(GameCard, FromStartToPlayByKeysAlone) {
  const std::string pick = dir_ + "/pick", sub = pick + "/sub";
  ASSERT_EQ(mkdir(pick.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  put(pick + "/wrong.bin", slurp(other_));
  put(sub + "/cart.bin", slurp(game_));
  const char* const keys[] = {"return", "return", "return", "up",     "return", "return",
                              "down",   "down",   "return", "escape", "down",   "return"};
  constexpr int kKeys = int(sizeof keys / sizeof keys[0]);
  struct Case {
    const char* name;
    const char* press;    // before the key's name
    const char* release;  // after it, or nothing
  } cases[] = {{"instant taps", "key:", ""}, {"held presses", "keydown:", ";keyup:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string script = "wait:2";
    for (int i = 0; i < kKeys; ++i) {
      script += std::string(";") + c.press + keys[i];
      if (*c.release) script += std::string(c.release) + keys[i];
      if (i + 1 < kKeys) script += ";wait:2;shot:" + dir_ + "/k" + std::to_string(i) + ".png";
    }
    script += ";wait:3";
    Run r = probe(script, env({"KOVEL_DISC_HINT=" + pick + "/wrong.bin"}));
    ASSERT_EQ(r.code, 0) << r.err;
    const auto kv = parse_key_values(r.out);
    EXPECT_EQ(kv.at("result"), "0") << r.err;
    EXPECT_EQ(kv.at("path"), sub + "/cart.bin");
    for (int i = 0; i + 1 < kKeys; ++i) {
      const Shot s = load_shot(dir_ + "/k" + std::to_string(i) + ".png");
      ASSERT_EQ(s.w, 1100) << i;
      EXPECT_GT(nav_frame_pixels(s), kNavFrameMin) << "after key " << i << " (" << keys[i] << ")";
    }
    // The card framed after the first Return; PLAY framed before the last.
    EXPECT_GT(nav_frame_pixels(load_shot(dir_ + "/k0.png"), 15, 115, 435, 775), 1000);
    EXPECT_GT(nav_frame_pixels(load_shot(dir_ + "/k" + std::to_string(kKeys - 2) + ".png"), 860, 788, 1082, 848), 400);
  }
}

// Escape closes the "Skip the launcher on boot?" dialog as its Cancel does:
// opened by keys (Return shows the card's frame, Down reaches the check box,
// Return asks), then Escape, or Return on the focused Cancel, or Right and
// Return on "Skip on Boot". The dialog holds the frame while open; closed,
// the frame is back on the check box, and only "Skip on Boot" ticked it.
TEST_F(GameCard, EscapeClosesTheSkipDialogAsCancelDoes) {
  struct Case {
    const char* name;
    const char* keys;
    bool ticked;
  } cases[] = {{"escape", "key:escape", false},
               {"cancel", "key:return", false},
               {"skip on boot", "key:right;wait:2;key:return", true}};
  constexpr int kBoxX0 = 15, kBoxY0 = 790, kBoxX1 = 215, kBoxY1 = 845;  // the check box and its label
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string open = dir_ + "/open.png", closed = dir_ + "/closed.png";
    Run r = probe("wait:2;key:return;wait:2;key:down;wait:2;key:return;wait:3;shot:" + open + ";" + c.keys +
                      ";wait:3;shot:" + closed,
                  env({}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(settings_), settings_before());  // nothing saved without PLAY
    const Shot o = load_shot(open), s = load_shot(closed);
    ASSERT_EQ(o.w, 1100);
    ASSERT_EQ(s.w, 1100);
    EXPECT_GT(nav_frame_pixels(o, 300, 380, 800, 560), kNavFrameMin);  // a dialog button
    EXPECT_EQ(nav_frame_pixels(o, kBoxX0, kBoxY0, kBoxX1, kBoxY1), 0);
    EXPECT_GT(nav_frame_pixels(s, kBoxX0, kBoxY0, kBoxX1, kBoxY1), 200);
    EXPECT_EQ(nav_frame_pixels(s, 300, 380, 800, 560), 0);
    // The tick: bright strokes inside the box.
    const int tick = s.count(28, 804, 54, 834, [](Rgb p) { return brightness(p) > 400; });
    if (c.ticked) EXPECT_GT(tick, 12);
    else EXPECT_LT(tick, 3);
  }
}

using tvx_test::Press;
using tvx_test::presses;

// Escape goes back a view as "< Back" does, from the Settings view and from
// Player 1's Configure page, each opened by keys alone; the frame then
// stands on the control that opened the view (the header's "Settings"
// button, the Configure button inside Player 1's card), nowhere else.
// Tapped and held.
TEST_F(LauncherBinary, EscapeGoesBackAViewToTheControlThatOpenedIt) {
  struct Opener {
    const char* name;
    std::vector<const char*> keys;  // from start to the view
    int x0, y0, x1, y1;             // the opener and its frame
  } openers[] = {{"settings", {"return", "up", "return"}, 842, 22, 968, 72},
                 {"configure", {"return", "right", "return", "down", "down", "return"}, 455, 376, 600, 426}};
  for (const Opener& o : openers)
    for (const Press& p : presses) {
      SCOPED_TRACE(std::string(o.name) + ", " + p.name);
      std::string script = "wait:2";
      for (const char* k : o.keys) script += std::string(";") + p.press + k + (*p.release ? p.release + std::string(k) : "") + ";wait:2";
      const std::string view = dir_ + "/view.png", back = dir_ + "/back.png";
      script += ";wait:2;shot:" + view + ";" + p.press + "escape" + (*p.release ? p.release + std::string("escape") : "") +
                ";wait:4;shot:" + back;
      Run r = probe(script);
      ASSERT_EQ(r.code, 0) << r.err;
      const Shot v = load_shot(view), b = load_shot(back);
      ASSERT_EQ(b.w, 1100);
      // In the view: "< Back" alone in the header. Back: the frame on the
      // opener, which only the dashboard draws there.
      EXPECT_FALSE(near(v.at(kLeftButtonX, kButtonY), kControl, 3));
      EXPECT_GT(nav_frame_pixels(b, o.x0, o.y0, o.x1, o.y1), kNavFrameMin);
      EXPECT_EQ(nav_frame_pixels(b) - nav_frame_pixels(b, o.x0, o.y0, o.x1, o.y1), 0) << "one frame only";
      EXPECT_EQ(slurp(settings_), settings_before());
    }
}

// A button that shows its value and cycles it keeps the frame as the value
// changes: Return on the AUDIO card's sample rate, twice, changes it twice
// (48000, 44100, 32000 Hz), and the frame stays on that button, nowhere else.
// Tapped and held.
TEST_F(LauncherBinary, ACyclingButtonKeepsTheFrameAsItsValueChanges) {
  constexpr int kX0 = 894, kY0 = 174, kX1 = 1060, kY1 = 220;  // the button and its frame
  for (const Press& p : presses) {
    SCOPED_TRACE(p.name);
    std::string script = "wait:2";
    for (const char* k : {"return", "up", "return", "right", "return"})
      script += tvx_test::press_key(p, k) + ";wait:2";
    const std::string shots[3] = {dir_ + "/c0.png", dir_ + "/c1.png", dir_ + "/c2.png"};
    script += ";wait:2;shot:" + shots[0];
    for (int i = 1; i < 3; ++i) script += tvx_test::press_key(p, "return") + ";wait:3;shot:" + shots[i];
    Run r = probe(script);
    ASSERT_EQ(r.code, 0) << r.err;
    Shot s[3];
    for (int i = 0; i < 3; ++i) {
      s[i] = load_shot(shots[i]);
      ASSERT_EQ(s[i].w, 1100);
      EXPECT_GT(nav_frame_pixels(s[i], kX0, kY0, kX1, kY1), kNavFrameMin) << i;
      EXPECT_EQ(nav_frame_pixels(s[i]) - nav_frame_pixels(s[i], kX0, kY0, kX1, kY1), 0) << i << ": one frame only";
    }
    // Each Return changed the value: the button's text is drawn anew.
    for (int i = 1; i < 3; ++i) {
      int changed = 0;
      for (int y = kY0 + 6; y < kY1 - 6; ++y)
        for (int x = kX0 + 8; x < kX1 - 8; ++x) changed += !near(s[i].at(x, y), s[i - 1].at(x, y), 40);
      EXPECT_GT(changed, 20) << "Return " << i << " changed nothing";
    }
  }
}

// After a rebinding by keys the next Return presses PLAY: player 1's A
// captured from its button on the configuration page (started by Return or
// Space, ended by Q), Escape leaves the bindings card, Backspace puts the
// focus on PLAY, Return plays. The key that started the capture was let go
// during it and is not left down. Tapped and held.
TEST_F(LauncherBinary, ReturnPressesPlayAfterARebindByKeys) {
  const std::vector<std::string> env = {"PROBE_IDENTITY_FILE=" + kCart, "PROBE_DEFAULT_ROM=" + kCart};
  std::string to_a = "wait:2";
  for (const char* k : {"return", "right", "return", "down", "down", "return", "down", "return", "down"})
    to_a += std::string(";key:") + k + ";wait:2";
  for (const char* start : {"return", "space"})
    for (const Press& p : presses) {
      SCOPED_TRACE(std::string(start) + ", " + p.name);
      put(settings_, settings_before());
      std::string script = to_a;
      for (const char* k : {start, "q", "escape", "backspace", "return"}) script += tvx_test::press_key(p, k) + ";wait:2";
      Run r = probe(script + ";wait:2", env);
      ASSERT_EQ(r.code, 0) << r.err;
      const auto kv = parse_key_values(r.out);
      EXPECT_EQ(kv.at("result"), "0") << "PLAY was not pressed\n" << r.err;
      EXPECT_EQ(kv.at("path"), kCart);
      const std::string ini = slurp(settings_);
      const size_t p1 = ini.find("[input.p1]\n");
      ASSERT_NE(p1, std::string::npos) << ini;
      EXPECT_NE(ini.find("key.A = 20\n", p1), std::string::npos) << ini;
    }
}

// A quit request (SIGTERM, the display still there) while the desktop's
// file dialog is open and no answer comes: the dialog is closed and the
// launcher ends at once as a quit does, nothing chosen.
TEST_F(GameCard, AQuitRequestClosesAnOpenDesktopDialog) {
  const std::string started = bin_ + "/started";
  put(bin_ + "/zenity", "#!/bin/sh\necho $$ > '" + started + ".tmp' && /bin/mv '" + started + ".tmp' '" + started +
                            "'\nexec /bin/sleep 600\n");
  chmod((bin_ + "/zenity").c_str(), 0755);
  const std::string cmd = "cd '" + dir_ + "' && exec '" + probe_ + "' product '" + settings_ + "'";
  pid_t dialog = -1;
  // The dialog is open once the fake has written its pid (a bound only a hang reaches).
  Run r = run_under_server("/bin/sh", {"-c", cmd}, env({std::string("QEL_SCRIPT=wait:2;") + kClickBrowse + ";wait:600"}),
                           10000, [&](pid_t pid) {
                             tvx_test::wait_for(bin_, pid, [&] { return !slurp(started).empty(); });
                             dialog = std::atoi(slurp(started).c_str());
                             kill(pid, SIGTERM);
                           });
  ASSERT_GT(dialog, 0) << "the dialog never opened\n" << r.err;
  EXPECT_EQ(r.code, 0) << "(-1: still running after 10 s, killed)\n" << r.err;
  EXPECT_EQ(parse_key_values(r.out)["result"], "1");
  EXPECT_EQ(parse_key_values(r.out)["path"], "(untouched)");
  const bool dialog_left = kill(dialog, 0) == 0;
  EXPECT_FALSE(dialog_left) << "the dialog was left open";
  if (dialog_left) kill(dialog, SIGKILL);
}

TEST_F(GameCard, DesktopPickerRouteAndRefusedType) {
  fake_zenity(game_);
  const std::string after = dir_ + "/after.png";
  Run r = probe(std::string("wait:2;") + kClickBrowse + ";wait:3;shot:" + after, env({}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_GT(colour_pixels(load_shot(after), kOk), 20);
  EXPECT_NE(slurp(bin_ + "/args").find("--file-filter=Zuvo Tralven ROM (.bin/.pel/.tra/.spel) | *.bin *.pel *.tra *.spel\n"),
            std::string::npos)
      << slurp(bin_ + "/args");

  const std::string notes = dir_ + "/notes.txt";
  put(notes, "x");
  fake_zenity(notes);
  put(bin_ + "/args", "");
  const std::string refused = dir_ + "/refused.png";
  Run r2 = probe(std::string("wait:2;") + kClickBrowse + ";wait:3;shot:" + refused, env({}));
  ASSERT_EQ(r2.code, 0) << r2.err;
  const std::string args = slurp(bin_ + "/args");
  EXPECT_NE(args.find("--warning\n"), std::string::npos) << args;
  EXPECT_NE(args.find("That file type is not allowed for this picker."), std::string::npos) << args;
  EXPECT_GT(colour_pixels(load_shot(refused), kWarn), 20);  // still "No ROM loaded"
}

TEST_F(GameCard, RealProgramReachesTheTestCartridge) {
  const std::string before = dir_ + "/before.png", after = dir_ + "/after.png";
  Run r = run(kProgram, {}, {"KOVEL_DISC_HINT=" + kCart,
                             "QEL_SCRIPT=wait:2;shot:" + before + ";" + kClickBrowse + ";wait:3;" + kClickUse +
                                 ";wait:3;shot:" + after});
  ASSERT_EQ(r.code, 0) << r.err;
  const Shot b = load_shot(before), a = load_shot(after);
  ASSERT_EQ(a.w, 1100);
  // The program's default build names no identity: "ROM not recognized",
  // longer than the "No ROM loaded" before.
  EXPECT_GT(colour_pixels(a, kWarn), 20);
  EXPECT_EQ(colour_pixels(a, kOk), 0);
  EXPECT_LT(colour_left_edge(a, kWarn), colour_left_edge(b, kWarn) - 8) << colour_left_edge(a, kWarn) << " " << colour_left_edge(b, kWarn);
}

// A file larger than the game loads (8 MiB and one byte) is called too
// large: its warn line is longer, so it starts further left, than the "ROM
// not recognized" of a small unknown file.
TEST_F(GameCard, FileLargerThanTheGameLoadsIsCalledTooLarge) {
  const std::string big = dir_ + "/big.bin", small = dir_ + "/small.bin";
  put(big, std::string((8u << 20) + 1, 'x'));
  put(small, std::string(1024, 'x'));
  int edge[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    const std::string shot = dir_ + "/size" + std::to_string(i) + ".png";
    Run r = run(kProgram, {i == 0 ? big : small}, {"TRALVEN_LAUNCHER=1", "QEL_SCRIPT=wait:2;shot:" + shot});
    ASSERT_EQ(r.code, 0) << r.err;
    const Shot s = load_shot(shot);
    ASSERT_EQ(s.w, 1100);
    EXPECT_GT(colour_pixels(s, kWarn), 20) << i;
    EXPECT_EQ(colour_pixels(s, kOk), 0) << i;
    edge[i] = colour_left_edge(s, kWarn);
  }
  ASSERT_GT(edge[1], 0);
  EXPECT_LT(edge[0], edge[1] - 8) << edge[0] << " " << edge[1];
}

// ---- Fonts and colour emoji ----

// Bright, strongly coloured: what grey text tinting a bitmap could not give.
bool vivid(Rgb c) {
  const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
  return hi > 200 && hi - lo > 100;
}

// What the shot shows of the emoji line: the rows with vivid pixels, and the
// red heart's pixels.
struct EmojiInk {
  int top = -1, bottom = -1, red = 0, vivid = 0;
};
EmojiInk emoji_ink(const Shot& s) {
  EmojiInk ink;
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) {
      const Rgb c = s.at(x, y);
      if (!vivid(c)) continue;
      ++ink.vivid;
      if (ink.top < 0) ink.top = y;
      ink.bottom = y;
      ink.red += c.r > 200 && c.g < 80 && c.b < 80;
    }
  return ink;
}

TEST_F(LauncherBinary, ColourEmojiInLineWithTextAtBothScales) {
  EmojiInk ink[2];
  std::map<std::string, std::string> kv[2];
  for (int i = 0; i < 2; ++i) {
    const std::string shot = dir_ + "/emoji" + std::to_string(i) + ".png";
    std::vector<std::string> env;
    if (i == 1) env.push_back("QEL_FORCE_SCALE=2");
    Run r = run(kEmojiProbe, {shot}, env);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[kui] color emoji backend: freetype; flags: provider\n"), std::string::npos) << r.err;
    kv[i] = parse_key_values(r.out);
    EXPECT_EQ(kv[i]["backend"], "freetype");
    EXPECT_EQ(kv[i]["glyphs"], "4");
    EXPECT_EQ(kv[i]["ready"], "4");
    // A scale change draws nothing again; a size change draws each glyph once.
    EXPECT_EQ(kv[i]["raster_after_draw"], "4");
    EXPECT_EQ(kv[i]["raster_after_scale"], "4");
    EXPECT_EQ(kv[i]["raster_after_size"], "8");
    const Shot s = load_shot(shot);
    ASSERT_EQ(s.w, 480 * (i + 1));
    ink[i] = emoji_ink(s);
  }
  // The text is grey: vivid pixels come only from untinted colour bitmaps.
  EXPECT_GT(ink[0].vivid, 150);
  EXPECT_GT(ink[0].red, 20);  // the heart
  // About the theme's font size (18) high, on the text line (logical y 60).
  const int h1 = ink[0].bottom - ink[0].top + 1, h2 = ink[1].bottom - ink[1].top + 1;
  EXPECT_GE(h1, 14);
  EXPECT_LE(h1, 19);
  EXPECT_GE(ink[0].top, 58);
  EXPECT_LE(ink[0].bottom, 80);
  // Twice the pixels at scale 2, while the layout stays the same.
  EXPECT_NEAR(h2, 2 * h1, 2);
  EXPECT_NEAR(ink[1].top, 2 * ink[0].top, 2);
  EXPECT_GT(ink[1].red, 3 * ink[0].red);
  // (Glyph advances are snapped at each scale's own pixel size.)
  EXPECT_NEAR(std::atof(kv[0]["line_w"].c_str()), std::atof(kv[1]["line_w"].c_str()), 2.0);
  EXPECT_EQ(kv[0]["line_h"], kv[1]["line_h"]);
  EXPECT_EQ(kv[0]["line_h"], "18");
}

TEST_F(LauncherBinary, LauncherDrawsLatoInTheThemeStyle) {
  const std::string shot = dir_ + "/dash.png";
  Run r = probe("shot:" + shot);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("[kui] color emoji backend: freetype; flags: provider\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[kui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n"),
            std::string::npos);
  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  // The "Settings" button (850 .. 960 across, 30 .. 64 down): the theme's
  // `control` fill and its label in `text`.
  const Rgb text{233, 237, 245};
  EXPECT_TRUE(near(s.at(860, 40), kControl, 3));
  int left = 10000, right = -1, top = 10000, bottom = -1, full = 0;
  for (int y = 30; y < 64; ++y)
    for (int x = 852; x < 958; ++x) {
      const Rgb c = s.at(x, y);
      full += near(c, text, 24);
      if (c.r + c.g + c.b > 300) {  // the label's ink, edges included
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  EXPECT_GT(full, 20);
  // Lato's "Settings" at 18 pixels: about 52 wide, cap-to-descender about 17;
  // the built-in fixed-width font draws it wider than 70.
  EXPECT_GE(right - left + 1, 46) << left << ".." << right;
  EXPECT_LE(right - left + 1, 62) << left << ".." << right;
  EXPECT_GE(bottom - top + 1, 12) << top << ".." << bottom;
  EXPECT_LE(bottom - top + 1, 19) << top << ".." << bottom;
}


// ---- The save page and the save rows ----

constexpr Rgb kAccent{23, 162, 230};

// Pixels in the box bright enough to be the theme's `text`, which neither
// `text_dim` nor a disabled button's label reaches.
int bright_text(const Shot& s, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += brightness(s.at(x, y)) > 600;
  return n;
}

// Runs of `accent` along the row with the most of them inside [x0, x1).
int accent_runs(const Shot& s, int x0, int x1, int y0, int y1) {
  int best = 0;
  for (int y = y0; y < y1; ++y) {
    int runs = 0;
    bool in = false;
    for (int x = x0; x < x1; ++x) {
      const bool a = near(s.at(x, y), kAccent, 12);
      runs += a && !in;
      in = a;
    }
    best = std::max(best, runs);
  }
  return best;
}

TEST_F(GameCard, BatterySaveRowsImportThroughThePicker) {
  const std::string save = dir_ + "/game.srm", source = dir_ + "/found.sav";
  put(source, "battery bytes");
  fake_zenity(source);
  const std::string before = dir_ + "/before.png", after = dir_ + "/after.png";
  // Save page (below the controller card, settled after a few frames):
  // "Import" of the SAVES card; the row text and "Clear" beside it.
  Run r = probe("wait:8;shot:" + before + ";click:917,539;wait:3;shot:" + after, env({"PROBE_BATTERY_SAVE=" + save}),
                "battery");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(slurp(save), "battery bytes");
  EXPECT_FALSE(exists(save + ".bak"));  // there was no save to keep
  const std::string args = slurp(bin_ + "/args");
  EXPECT_NE(args.find("--title=Import SRAM save\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--file-filter=Battery save (.srm .sav) | *.srm *.sav\n"), std::string::npos) << args;
  const Shot b = load_shot(before), a = load_shot(after);
  ASSERT_EQ(a.w, 1100);
  struct Row {
    const char* name;
    int text_x0, text_x1, clear_x0, clear_x1, y;
  } rows[] = {{"save page", 530, 860, 972, 1048, 539}, {"game card", 118, 220, 320, 396, 586}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // "no save yet" in `text_dim` and a disabled "Clear"; then the file's
    // name in `text` and an enabled "Clear".
    EXPECT_EQ(bright_text(b, row.text_x0, row.y - 10, row.text_x1, row.y + 10), 0);
    EXPECT_EQ(bright_text(b, row.clear_x0, row.y - 10, row.clear_x1, row.y + 10), 0);
    EXPECT_GT(bright_text(a, row.text_x0, row.y - 10, row.text_x1, row.y + 10), 30);
    EXPECT_GT(bright_text(a, row.clear_x0, row.y - 10, row.clear_x1, row.y + 10), 15);
  }
}

TEST_F(LauncherBinary, MemoryCardProfileShowsTwoSlotsSideBySide) {
  const std::string shot = dir_ + "/cards.png";
  // The slots sit below the controller card, whose nested cells take a few
  // frames to settle on their heights.
  Run r = probe("wait:8;shot:" + shot, {}, "memcard");
  ASSERT_EQ(r.code, 0) << r.err;
  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  // Without a probe the strips show the sample masks: blocks 1, 3 and 6 of
  // slot 1 and blocks 1 and 4 of slot 2, on the same rows.
  EXPECT_EQ(accent_runs(s, 444, 744, 600, 640), 3);
  EXPECT_EQ(accent_runs(s, 744, 1076, 600, 640), 2);
}

}  // namespace

namespace {

// PLAY for real: the footer's button at the lower right of the 1100 x 880
// layout, the dashboard card's status line, and the program's own start-up.
constexpr const char* kClickPlay = "click:970,818";

class LauncherPlay : public LauncherBinary {
 protected:
  // Runs a command line through the shell, so PATH can be the test's own.
  Run sh(const std::string& cmd, std::vector<std::string> env, const std::string& until = "") {
    return run("/bin/sh", {"-c", "cd '" + dir_ + "' && " + cmd}, std::move(env), until);
  }
  std::string bin() {
    const std::string b = dir_ + "/bin";
    mkdir(b.c_str(), 0755);
    return b;
  }
  // The program with PATH holding only the test's folder (no desktop dialog).
  Run program(const std::string& args, const std::string& script, std::vector<std::string> env,
              const std::string& until = "") {
    env.push_back("QEL_SCRIPT=" + script);
    return sh("PATH='" + bin() + "' exec '" + kProgram + "' " + args, std::move(env), until);
  }
  Run patch_probe(const std::string& script, std::vector<std::string> env) {
    env.push_back("QEL_SCRIPT=" + script);
    return sh("PATH='" + bin() + ":/usr/bin:/bin' exec '" + probe_ + "' patch '" + settings_ + "'", std::move(env));
  }
  static std::vector<uint8_t> bytes(const std::string& path) {
    const std::string s = slurp(path);
    return std::vector<uint8_t>(s.begin(), s.end());
  }
  static std::string sha1_of(const std::string& text) {
    uint8_t d[20];
    sha1_buffer(text.data(), text.size(), d);
    char hex[41];
    hex_digest20(d, hex);
    return hex;
  }
  // A click on a disabled PLAY changes nothing: the script runs out and
  // quits, and the card says "ROM not recognized" in warn.
  void expect_play_held_back(const std::vector<std::string>& env) {
    const std::string shot = dir_ + "/held_back.png";
    Run r = probe("wait:1;shot:" + shot + ";" + kClickPlay + ";wait:2", env);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(parse_key_values(r.out)["result"], "1");
    EXPECT_EQ(parse_key_values(r.out)["path"], "(untouched)");
    const Shot s = load_shot(shot);
    ASSERT_EQ(s.w, 1100);
    EXPECT_GT(status_pixels(s, false), 30);
    EXPECT_EQ(status_pixels(s, true), 0);
  }
  // The desktop dialog on the test's PATH: a fake that answers `path`.
  void zenity_answers(const std::string& path) {
    const std::string zenity = bin() + "/zenity";
    put(zenity, "#!/bin/sh\necho '" + path + "'\n");
    chmod(zenity.c_str(), 0755);
  }
  // Pixels of the patch status line on the mods view, in the accent colour,
  // under the patch path.
  static int patch_status_pixels(const Shot& s) {
    int n = 0;
    for (int y = 244; y < 290; ++y)
      for (int x = 40; x < 700; ++x) n += s.at(x, y).b > 180 && s.at(x, y).r < 80;
    return n;
  }
  // Pixels of the ok and warn colours on the dashboard card's status line.
  static int status_pixels(const Shot& s, bool ok) {
    int n = 0;
    for (int y = 540; y < 562; ++y)
      for (int x = 40; x < 400; ++x) {
        const Rgb c = s.at(x, y);
        n += ok ? (c.g > 180 && c.r < 120 && c.b > 110 && c.b < 200) : (c.r > 200 && c.g > 140 && c.b < 100);
      }
    return n;
  }
};

TEST_F(LauncherPlay, NoRomBrowseThenPlayRunsTheGameAndRemembersIt) {
  const std::string rom = dir_ + "/remembered-cartridge.bin";
  put(rom, slurp(kCart));
  // Browse For ROM opens the built-in browser (no desktop dialog on PATH);
  // the file name goes into its File field, clicked (one text event carries
  // at most 31 bytes), then "Use selected file", then PLAY.
  std::string script = "click:224,656;wait:2;click:500,673;wait:2";
  for (size_t at = 0; at < rom.size(); at += 30) script += ";text:" + rom.substr(at, 30);
  script += ";wait:1;click:304,729;wait:2;" + std::string(kClickPlay) + ";wait:400";
  Run r = program("", script, {"TRALVEN_FORCE_INTERP=1", "TRALVEN_RUN_DONE=1"}, "[pacing] mode=");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("[pacing] mode="), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("RUN_DONE "), std::string::npos) << r.err;
  std::string remembered;  // rom-<game id>.cfg in the state folder
  if (DIR* d = opendir(dir_.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.rfind("rom-", 0) == 0 && n.size() > 8 && n.compare(n.size() - 4, 4, ".cfg") == 0) remembered = n;
    }
    closedir(d);
  }
  ASSERT_FALSE(remembered.empty());
  EXPECT_EQ(slurp(dir_ + "/" + remembered), rom + "\n");

  // The next start shows the remembered file on the card: its long name
  // reaches far right in the File row, where "(none)" does not.
  const std::string shot = dir_ + "/card.png";
  Run again = program("", "wait:1;shot:" + shot, {"TRALVEN_LAUNCHER=1"});
  ASSERT_EQ(again.code, 0) << again.err;
  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  EXPECT_GT(text_pixels(s, 260, 400, 590, 610, 600), 20);
}

TEST_F(LauncherPlay, OnlyTheConfiguredImageEnablesPlay) {
  std::string wrong = slurp(kCart);
  wrong[wrong.size() / 2] ^= 0x5a;
  const std::string wrong_path = dir_ + "/wrong.bin";
  put(wrong_path, wrong);
  expect_play_held_back({"PROBE_IDENTITY_FILE=" + kCart, "PROBE_DEFAULT_ROM=" + wrong_path});

  Run ok = probe(std::string(kClickPlay) + ";wait:2", {"PROBE_IDENTITY_FILE=" + kCart, "PROBE_DEFAULT_ROM=" + kCart});
  ASSERT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(parse_key_values(ok.out)["result"], "0");
  EXPECT_EQ(parse_key_values(ok.out)["path"], kCart);
}

// The same through the program's start-up (a test program whose game names
// the test cartridge's identity and whose session writes down the ROM it is
// handed): with a wrong image on the command line the card says "ROM not
// recognized" and a click on PLAY starts nothing; with the right one PLAY
// hands it to the session.
TEST_F(LauncherPlay, HostStartUpGatesPlayOnTheConfiguredIdentity) {
  const std::string cart = slurp(kCart);
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08X", unsigned(crc32_buffer(cart.data(), cart.size())));
  uint8_t sha[32];
  sha256_buffer(cart.data(), cart.size(), sha);
  std::string sha_hex;
  for (uint8_t b : sha) {
    char h[3];
    std::snprintf(h, sizeof h, "%02x", b);
    sha_hex += h;
  }
  std::string wrong = cart;
  wrong[wrong.size() / 2] ^= 0x5a;
  const std::string wrong_path = dir_ + "/wrong.bin", record = dir_ + "/record.txt", shot = dir_ + "/wrong.png";
  put(wrong_path, wrong);
  const std::string probe = std::string(TVX_TEST_PROGS_DIR) + "/host_play_probe";
  auto start = [&](const std::string& rom, const std::string& script) {
    return sh("exec '" + probe + "' '" + rom + "'",
              {"QEL_SCRIPT=" + script, "TRALVEN_LAUNCHER=1", "PROBE_RECORD=" + record,
               "PROBE_ROM_SIZE=" + std::to_string(cart.size()), std::string("PROBE_ROM_CRC32=") + crc,
               "PROBE_ROM_SHA256=" + sha_hex});
  };
  Run r = start(wrong_path, "wait:2;shot:" + shot + ";" + kClickPlay + ";wait:2");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(slurp(record), "");  // no session, no message box
  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  EXPECT_GT(status_pixels(s, false), 30);  // "ROM not recognized"
  EXPECT_EQ(status_pixels(s, true), 0);

  Run ok = start(kCart, "wait:1;" + std::string(kClickPlay) + ";wait:2");
  ASSERT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(slurp(record), "session|rom=" + kCart + "|size=" + std::to_string(cart.size()) + "\n");
}

// "Return to launcher" in a game started with --no-launcher (and --wav, a
// recording run's option that also rules the launcher out): the copy it starts shows the launcher,
// with the game's file chosen, and starts no game. The in-game menu is walked
// by keys: Escape, Down x3 and Return enter "System", Down x7 reach "Return
// to launcher", Return twice confirms. The copy inherits the output pipes,
// so the run is over when the copy has ended too.
TEST_F(LauncherPlay, ReturnToLauncherFromANoLauncherRunShowsTheLauncherWithTheGame) {
  const std::string rom = dir_ + "/relaunched-cartridge-with-a-long-name.bin";
  put(rom, slurp(kCart));
  std::string keys;
  int t = 30;
  for (const char* k : {"Escape", "Down", "Down", "Down", "Return", "Down", "Down", "Down", "Down", "Down", "Down",
                        "Down", "Return", "Return"}) {
    keys += std::to_string(t) + " key " + k + "\n";
    t += 4;
  }
  // Never reached when the relaunch happens; ends the run (without a copy) otherwise.
  keys += std::to_string(t + 600) + " quit\n";
  const std::string script = dir_ + "/frontend.txt", shot = dir_ + "/relaunched.png";
  put(script, keys);
  const host_test::RunResult r = host_test::run_program(
      {kProgram, "--no-launcher", "--wav", dir_ + "/out.wav", rom},
      {xvfb_.display_env(), "TRALVEN_STATE_DIR=" + dir_, "SDL_AUDIODRIVER=dummy", "TRALVEN_FORCE_INTERP=1",
       "TRALVEN_FRONTEND_SCRIPT=" + script, "QEL_SCRIPT=wait:2;shot:" + shot},
      host_test::host_env_names(), false, 180000);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("Could not start the launcher again"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[dbg] shot -> " + shot + " (1100x880)"), std::string::npos) << r.err;
  // One game window: the copy opened the launcher, not the game again.
  EXPECT_EQ(host_test::count_of(r.err, "[VIDEO] window"), 1u) << r.err;
  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  // The file is chosen: its long name reaches far right in the File row, and
  // the status line is the file's verdict ("ROM not recognized": this build
  // names no identity) rather than "No ROM loaded".
  EXPECT_GT(text_pixels(s, 260, 400, 590, 610, 600), 20);
  EXPECT_GT(status_pixels(s, false), 30);
}

// The footer's left side: "Skip launcher on boot" on the dashboard and
// "Restore Defaults" on the settings view (only with a defaults block) each
// ask first; what was confirmed is what PLAY hands back.
TEST_F(LauncherPlay, FooterLeftSideAsksBeforeChanging) {
  put(settings_, "[audio]\nvolume = 50\n");
  const std::vector<std::string> game = {"PROBE_IDENTITY_FILE=" + kCart, "PROBE_DEFAULT_ROM=" + kCart};
  struct Case {
    const char* name;
    const char* script;  // before PLAY
    bool defaults;
    const char* skip_launcher;
    const char* volume;
  } cases[] = {
      {"skip on boot confirmed", "wait:1;click:40,818;wait:2;click:544,492;wait:1", false, "1", "50"},
      {"skip on boot cancelled", "wait:1;click:40,818;wait:2;click:398,492;wait:1", false, "0", "50"},
      {"defaults restored", "view:settings;wait:1;click:99,818;wait:2;click:550,483;wait:1", true, "0", "100"},
      {"restore cancelled", "view:settings;wait:1;click:99,818;wait:2;click:399,483;wait:1", true, "0", "50"},
      {"no defaults block", "view:settings;wait:1;click:99,818;wait:2;click:550,483;wait:1", false, "0", "50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = game;
    if (c.defaults) env.push_back("PROBE_DEFAULTS=1");
    const std::string shot = dir_ + "/footer.png";
    Run r = probe(std::string(c.script) + ";shot:" + shot + ";" + kClickPlay + ";wait:2", env);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto kv = parse_key_values(r.out);
    EXPECT_EQ(kv.at("result"), "0");
    EXPECT_EQ(kv.at("skip_launcher"), c.skip_launcher);
    EXPECT_EQ(kv.at("volume"), c.volume);
    const Shot s = load_shot(shot);
    ASSERT_EQ(s.w, 1100);
    // The footer's left control: the check box's frame or the button's body.
    const bool settings_view = std::string(c.script).rfind("view:settings", 0) == 0;
    const bool control = near(s.at(settings_view ? 60 : 30, settings_view ? 806 : 812), kControl, 4);
    EXPECT_EQ(control, !settings_view || c.defaults);
  }
}

TEST_F(LauncherPlay, SettingsChosenBeforePlayReachTheGameAndTheNextStart) {
  put(settings_, "[video]\nwindow_scale = 2\n[input.p1]\ndevice = 1\nkey.A = 4\n");
  // Volume "-" twice, Window scale 3x, Rewind off, then PLAY.
  const std::string script = "view:settings;wait:1;click:918,240;wait:1;click:918,240;wait:1;click:443,198;wait:1;"
                             "click:393,300;wait:1;click:500,324;wait:1;" + std::string(kClickPlay) + ";wait:400";
  Run r = program("'" + kCart + "'", script, {"TRALVEN_LAUNCHER=1", "TRALVEN_FORCE_INTERP=1", "TRALVEN_RUN_DONE=1"},
                  "[pacing] mode=");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("RUN_DONE "), std::string::npos) << r.err;
  const std::string ini = slurp(settings_);
  EXPECT_NE(ini.find("window_scale = 3\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[audio]\nvolume = 90\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[rewind]\nenabled = 0\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("key.A = 4"), std::string::npos) << ini;  // the launcher's input lines stay

  // The next start: the launcher shows Rewind off, and the game window opens at 3x.
  const std::string shot = dir_ + "/again.png";
  Run again = program("'" + kCart + "'", "view:settings;wait:1;shot:" + shot + ";" + kClickPlay + ";wait:400",
                      {"TRALVEN_LAUNCHER=1", "TRALVEN_FORCE_INTERP=1"}, "[pacing] mode=");
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.err.find("[VIDEO] window 960x"), std::string::npos) << again.err;
  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  int tick = 0;
  for (int y = 312; y < 338; ++y)
    for (int x = 486; x < 516; ++x) tick += s.at(x, y).b > 180 && s.at(x, y).r < 80;
  EXPECT_EQ(tick, 0);  // the Rewind box is empty
}

// Player 1's card by keys alone in the real program: the first Return shows
// the frame on the game card, Right reaches Player 1's card, one Return
// enters it (the pad-type buttons), a setting is changed with the arrows
// and Return, one Escape leaves the card (its frame shows again), Backspace
// and Return play; settings.ini then holds the change. The source list
// opens with the frame on its current value ("Keyboard", under "None"):
// Return at once keeps it, Up and Return choose "None". Instant taps and
// presses held over a frame.
TEST_F(LauncherPlay, PlayerCardEnteredWithOneReturnChangedAndLeftWithOneEscape) {
  struct Case {
    const char* name;
    std::vector<const char*> change;  // in the entered card
    const char* device;
    const char* pad_type;
    bool list;  // the source list is open after change[1]
  } cases[] = {{"six-button pad", {"right", "return"}, "3", "1", false},
               {"list opened, Return at once", {"down", "return", "return"}, "3", "0", true},
               {"list opened, Up and Return", {"down", "return", "up", "return"}, "0", "0", true}};
  for (const Case& c : cases)
    for (const Press& p : presses) {
      SCOPED_TRACE(std::string(c.name) + ", " + p.name);
      put(settings_, "# mine\n");
      auto key = [&](const char* k) { return std::string(";") + p.press + k + (*p.release ? p.release + std::string(k) : "") + ";wait:2"; };
      const std::string list = dir_ + "/list.png", left = dir_ + "/left.png";
      std::string script = "wait:2" + key("return") + key("right") + key("return");
      for (size_t i = 0; i < c.change.size(); ++i) {
        script += key(c.change[i]);
        if (c.list && i == 1) script += ";wait:2;shot:" + list;
      }
      script += key("escape") + ";wait:2;shot:" + left + key("backspace") + key("return") + ";wait:400";
      Run r = program("'" + kCart + "'", script, {"TRALVEN_LAUNCHER=1", "TRALVEN_FORCE_INTERP=1"}, "[pacing] mode=");
      EXPECT_EQ(r.code, 0) << r.err;
      const std::string ini = slurp(settings_);
      const size_t p1 = ini.find("[input.p1]\n");
      ASSERT_NE(p1, std::string::npos) << ini;
      EXPECT_EQ(ini.find(std::string("device = ") + c.device, p1), ini.find("device = ", p1)) << ini;
      EXPECT_EQ(ini.find(std::string("pad_type = ") + c.pad_type, p1), ini.find("pad_type = ", p1)) << ini;
      // Left: the frame around Player 1's whole card again, none on the
      // controls inside it or on the game card.
      const Shot l = load_shot(left);
      ASSERT_EQ(l.w, 1100);
      EXPECT_GT(nav_frame_pixels(l, 430, 112, 760, 458), 300);
      EXPECT_EQ(nav_frame_pixels(l, 452, 130, 738, 438), 0);
      EXPECT_EQ(nav_frame_pixels(l, 15, 112, 430, 775), 0);
      if (c.list) {
        const Shot s = load_shot(list);
        ASSERT_EQ(s.w, 1100);
        EXPECT_GT(nav_frame_pixels(s, 462, 406, 728, 437), 200);  // "Keyboard"
        EXPECT_EQ(nav_frame_pixels(s, 462, 380, 728, 406), 0);    // "None"
      }
    }
}

TEST_F(LauncherPlay, UnwritableSettingsKeepTheLauncherOpen) {
  const std::string before = slurp(settings_);
  // Folders stand at the temporary names the atomic writer would use
  // ("settings.ini.<pid>.<n>.tmp"; the shell's pid is the program's after
  // exec), so settings.ini cannot be replaced; chmod would not stop root.
  const std::string block = "for n in $(seq 0 31); do mkdir \"settings.ini.$$.$n.tmp\"; done; ";
  Run r = sh(block + "PATH='" + bin() + "' exec '" + kProgram + "' '" + kCart + "'",
             {"QEL_SCRIPT=" + std::string(kClickPlay) + ";wait:3", "TRALVEN_LAUNCHER=1", "TRALVEN_FORCE_INTERP=1"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("[launcher] PLAY held back: Unable to save widescreen settings.ini\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("[pacing] mode="), std::string::npos) << r.err;  // no game ran
  EXPECT_EQ(slurp(settings_), before);
}

TEST_F(LauncherPlay, PatchChosenOnTheModsViewIsAppliedIntoTheCache) {
  const std::string cache = dir_ + "/cache", ips = dir_ + "/fix.ips", bps = dir_ + "/other.bps";
  ASSERT_EQ(mkdir(cache.c_str(), 0755), 0);
  const std::string ips_text("PATCH\x00\x00\x10\x00\x03" "ABC" "EOF", 16);
  put(ips, ips_text);
  const std::string cart = slurp(kCart);
  ASSERT_GT(cart.size(), 32u);
  // "Browse..." asks the desktop dialog, here a fake that answers the patch.
  zenity_answers(ips);
  const std::vector<std::string> env = {"PROBE_IDENTITY_FILE=" + kCart, "PROBE_DEFAULT_ROM=" + kCart,
                                        "PROBE_PATCH_CACHE=" + cache};
  const std::string script = "click:1020,47;wait:2;click:926,196;wait:2;" + std::string(kClickPlay) + ";wait:2";
  Run r = patch_probe(script, env);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(parse_key_values(r.out)["result"], "0") << r.err;
  const std::string want_path = cache + "/" + sha1_of(cart) + "-" + sha1_of(ips_text) + ".bin";
  EXPECT_EQ(parse_key_values(r.out)["path"], want_path);
  std::string want = cart;
  want.replace(16, 3, "ABC");
  EXPECT_EQ(slurp(want_path), want);
  EXPECT_EQ(slurp(kCart), cart);

  // A BPS patch made for another source: refused, shown on the mods view.
  std::string b = std::string("BPS1") + char(0x81) + char(0x81) + char(0x80) + char(0x80);
  for (uint32_t c : {0xDEADBEEFu, 0x12345678u})
    for (int i = 0; i < 4; ++i) b += char(uint8_t(c >> (8 * i)));
  const uint32_t own = crc32_buffer(b.data(), b.size());
  for (int i = 0; i < 4; ++i) b += char(uint8_t(own >> (8 * i)));
  put(bps, b);
  zenity_answers(bps);
  const std::string shot = dir_ + "/refused.png";
  Run refused = patch_probe(script + ";shot:" + shot, env);
  ASSERT_EQ(refused.code, 0) << refused.err;
  EXPECT_EQ(parse_key_values(refused.out)["result"], "1");
  EXPECT_NE(refused.err.find("[launcher] PLAY held back: Patch rejected: wrong source, invalid data, or checksum "
                             "failure.\n"),
            std::string::npos)
      << refused.err;
  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  EXPECT_GT(patch_status_pixels(s), 30);
}

// An IPS record at $FFFFF0 would make a 16 MiB image, twice what the game
// loads: PLAY is held back with the patch's message, nothing reaches the
// cache, and the launcher stays open.
TEST_F(LauncherPlay, PatchedImageLargerThanTheGameLoadsIsRefused) {
  const std::string cache = dir_ + "/cache", ips = dir_ + "/huge.ips";
  ASSERT_EQ(mkdir(cache.c_str(), 0755), 0);
  put(ips, std::string("PATCH\xff\xff\xf0\x00\x01Z" "EOF", 14));
  zenity_answers(ips);
  const std::string shot = dir_ + "/refused.png";
  Run r = patch_probe("click:1020,47;wait:2;click:926,196;wait:2;" + std::string(kClickPlay) + ";wait:2;shot:" + shot,
                      {"PROBE_IDENTITY_FILE=" + kCart, "PROBE_DEFAULT_ROM=" + kCart, "PROBE_PATCH_CACHE=" + cache});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(parse_key_values(r.out)["result"], "1");
  EXPECT_NE(r.err.find("[launcher] PLAY held back: Patch rejected: the patched ROM is larger than the game can "
                       "load.\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("launcher: the patched image has 16777201 bytes; the game loads at most 8388608\n"),
            std::string::npos)
      << r.err;
  DIR* d = opendir(cache.c_str());
  ASSERT_NE(d, nullptr);
  int files = 0;
  while (dirent* e = readdir(d)) files += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(files, 0);
  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  EXPECT_GT(patch_status_pixels(s), 30);
}

// A 100 MiB file, far past the 8 MiB the game loads, with no identity
// configured (the program's own build): the card does not call it
// verified, PLAY stays off, and the game is never started.
TEST_F(LauncherPlay, FileLargerThanTheGameLoadsKeepsPlayOff) {
  const std::string big = dir_ + "/big.bin";
  {
    FILE* f = std::fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), off_t(100) << 20), 0);  // sparse
    std::fclose(f);
  }
  expect_play_held_back({"PROBE_DEFAULT_ROM=" + big});

  // The program itself: a click on PLAY starts nothing, so the size check
  // after the launcher never has to refuse the file.
  Run p = program("'" + big + "'", std::string(kClickPlay) + ";wait:3", {"TRALVEN_LAUNCHER=1"});
  EXPECT_EQ(p.code, 0) << p.err;
  EXPECT_EQ(p.err.find("ROM size out of range"), std::string::npos) << p.err;
  EXPECT_EQ(p.err.find("[pacing] mode="), std::string::npos) << p.err;
}

// A hand-edited volume of 1000 reaches the launcher as 100, and PLAY
// hands 100 back.
TEST_F(LauncherPlay, VolumeOutOfRangeLoadsAsItsLargest) {
  put(settings_, "[audio]\nvolume = 1000\n");
  Run r = probe(std::string(kClickPlay) + ";wait:2", {"PROBE_IDENTITY_FILE=" + kCart, "PROBE_DEFAULT_ROM=" + kCart});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto kv = parse_key_values(r.out);
  EXPECT_EQ(kv.at("result"), "0");
  EXPECT_EQ(kv.at("volume"), "100");
}

// ---- Mods view, footer and netplay ----

// "key.X = n" and "pad.X = ..." lines of one settings.ini section.
std::map<std::string, std::string> section_bindings(const std::string& text, const std::string& section) {
  std::map<std::string, std::string> out;
  const size_t at = text.find("[" + section + "]");
  if (at == std::string::npos) return out;
  size_t pos = text.find('\n', at);
  while (pos != std::string::npos && pos + 1 < text.size() && text[pos + 1] != '[') {
    const size_t end = text.find('\n', pos + 1);
    const std::string line = text.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
    const size_t eq = line.find(" = ");
    if (eq != std::string::npos && (line.rfind("key.", 0) == 0 || line.rfind("pad.", 0) == 0))
      out[line.substr(0, eq)] = line.substr(eq + 3);
    pos = end;
  }
  return out;
}

// Pixels of the highlight colour (a clear blue) in a rectangle.
int blue_pixels(const Shot& s, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += s.at(x, y).b > 150 && s.at(x, y).b > s.at(x, y).r + 80;
  return n;
}

TEST_F(LauncherBinary, ModsFeaturesCanvasPerMazeThenPlay) {
  // The user's own player-1 keys, which nothing on the mods view may touch.
  const std::string mine =
      "# mine\n[video]\nwindow_scale = 3\n[input.p1]\ndevice = 1\npad_type = 0\ndeadzone = 25\n"
      "key.Up = 82\nkey.Down = 81\nkey.Left = 80\nkey.Right = 79\nkey.A = 4\nkey.B = 22\nkey.C = 7\n"
      "key.Start = 44\nkey.X = 29\nkey.Y = 27\nkey.Z = 6\nkey.Mode = 43\n"
      "pad.Up = button:11\npad.Down = button:12\npad.Left = button:13\npad.Right = button:14\n"
      "pad.A = button:2\npad.B = button:1\npad.C = button:0\npad.Start = button:6\npad.X = button:3\n"
      "pad.Y = button:9\npad.Z = button:10\npad.Mode = button:4\n";
  put(settings_, mine);
  const std::map<std::string, std::string> before = section_bindings(mine, "input.p1");
  ASSERT_EQ(before.size(), 24u);
  const std::string features = dir_ + "/features.png", packages = dir_ + "/packages.png";
  // Mods (header) -> the Canvas combo -> "Per maze" -> Installed packages -> PLAY.
  Run r = probe("wait:2;click:" + std::to_string(kRightButtonX) + "," + std::to_string(kButtonY) +
                    ";wait:3;click:745,436;wait:3;click:676,512;wait:3;shot:" + features +
                    ";click:153,140;wait:3;shot:" + packages + ";click:970,818;wait:3",
                {"PROBE_IDENTITY_FILE=" + kCart, "PROBE_DEFAULT_ROM=" + kCart});
  ASSERT_EQ(r.code, 0) << r.err;
  auto kv = parse_key_values(r.out);
  EXPECT_EQ(kv["result"], "0") << r.err;
  EXPECT_EQ(kv["path"], kCart);
  const std::string after = slurp(settings_);
  const size_t mods = after.find("[mods.widescreen]");
  ASSERT_NE(mods, std::string::npos) << after;
  EXPECT_NE(after.find("aspect = stage\n", mods), std::string::npos) << after;
  EXPECT_EQ(section_bindings(after, "input.p1"), before) << after;

  const Shot f = load_shot(features), p = load_shot(packages);
  ASSERT_EQ(f.w, 1100);
  ASSERT_EQ(p.w, 1100);
  // Features: the list is 330 wide (its border at x 353), its selected row
  // lit, the detail's title in the highlight colour right of it.
  EXPECT_GT(brightness(f.at(353, 600)), brightness(f.at(362, 600)) + 20);
  EXPECT_LT(std::abs(brightness(f.at(323, 600)) - brightness(f.at(200, 600))), 10);
  EXPECT_GT(brightness(f.at(300, 325)), brightness(f.at(300, 600)) + 30);
  EXPECT_GT(blue_pixels(f, 394, 240, 500, 258), 40);
  EXPECT_EQ(blue_pixels(f, 30, 380, 340, 700), 0);  // the list's empty part holds nothing blue
  // Installed packages: the list is 300 wide, the row lit, the title right.
  EXPECT_GT(brightness(p.at(323, 600)), brightness(p.at(331, 600)) + 20);
  EXPECT_LT(std::abs(brightness(p.at(353, 600)) - brightness(p.at(700, 600))), 10);
  EXPECT_GT(brightness(p.at(250, 280)), brightness(p.at(250, 600)) + 30);
  EXPECT_GT(blue_pixels(p, 364, 240, 470, 258), 40);
}

TEST_F(LauncherBinary, UnsavableWidescreenSettingsKeepTheLauncherOpen) {
  // The settings file's folder is a regular file: nothing can be written.
  put(dir_ + "/notafolder", "x");
  const std::string shot = dir_ + "/status.png";
  const std::string cmd = "cd '" + dir_ + "' && exec '" + probe_ + "' product '" + dir_ + "/notafolder/settings.ini'";
  Run r = run("/bin/sh", {"-c", cmd},
              {"QEL_SCRIPT=wait:2;click:970,818;wait:3;click:" + std::to_string(kRightButtonX) + "," +
                   std::to_string(kButtonY) + ";wait:3;shot:" + shot,
               "PROBE_IDENTITY_FILE=" + kCart, "PROBE_DEFAULT_ROM=" + kCart});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(parse_key_values(r.out)["result"], "1") << r.err;  // the script's end, not a launch
  EXPECT_NE(r.err.find("[launcher] PLAY held back: Unable to save widescreen settings.ini\n"), std::string::npos)
      << r.err;
  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  // The status line in the warning colour under the features toolbar.
  int warm = 0;
  for (int y = 200; y < 226; ++y)
    for (int x = 24; x < 500; ++x) warm += s.at(x, y).r > 170 && s.at(x, y).g > 100 && s.at(x, y).b < 110;
  EXPECT_GT(warm, 60);
}

TEST_F(LauncherBinary, ThisProductHasNoNetplayButton) {
  std::vector<std::string> shots;
  std::string script = "wait:2";
  for (const char* view : {"dashboard", "settings", "controller"}) {
    shots.push_back(dir_ + "/" + view + ".png");
    script += std::string(";view:") + view + ";wait:2;shot:" + shots.back();
  }
  script += ";view:netplay;wait:3";  // a page with nothing behind it here
  Run r = probe(script);
  ASSERT_EQ(r.code, 0) << r.err;
  for (const std::string& path : shots) {
    const Shot s = load_shot(path);
    ASSERT_EQ(s.w, 1100) << path;
    // Left of PLAY, where NETPLAY would sit: the footer's background.
    for (int x : {700, 770, 840}) EXPECT_FALSE(near(s.at(x, 805), kControl, 4)) << path << " x " << x;
    EXPECT_LT(brightness(s.at(770, 805)), brightness(Rgb{21, 29, 45}) - 10) << path;
  }
  EXPECT_FALSE(exists(dir_ + "/saves/netplay"));
  EXPECT_EQ(r.out.find("set_server_url="), std::string::npos);

  // With the test netplay table the same place holds the NETPLAY button.
  const std::string with = dir_ + "/with.png";
  Run n = probe("wait:2;shot:" + with, {"PROBE_NETPLAY=1"});
  ASSERT_EQ(n.code, 0) << n.err;
  const Shot w = load_shot(with);
  ASSERT_EQ(w.w, 1100);
  EXPECT_TRUE(near(w.at(700, 805), kControl, 4));
}

TEST_F(LauncherBinary, LobbyBrowserFooterWideFromSevenHundredEightPixels) {
  const std::string wide = dir_ + "/wide.png", narrow = dir_ + "/narrow.png";
  // The window's padding is 24 on each side: 756 leaves 708 pixels.
  Run r = probe("view:netplay;size:756x880;wait:4;shot:" + wide + ";size:755x880;wait:4;shot:" + narrow,
                {"PROBE_NETPLAY=1", "PROBE_PLAYER_NAME=Pat"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Shot w = load_shot(wide), n = load_shot(narrow);
  ASSERT_EQ(w.w, 756);
  ASSERT_EQ(n.w, 755);
  // Wide: Host Lobby (accent), Network Settings and Refresh (controls), the
  // automatch button at the right edge.
  EXPECT_GT(w.at(60, 805).b, 150);
  EXPECT_TRUE(near(w.at(250, 805), kControl, 4));
  EXPECT_TRUE(near(w.at(480, 805), kControl, 4));
  EXPECT_GT(w.at(700, 805).b, 100);
  // Narrow: one "Actions" button; the rest of the row is background.
  EXPECT_TRUE(near(n.at(60, 805), kControl, 4));
  EXPECT_FALSE(near(n.at(250, 805), kControl, 4));
  EXPECT_FALSE(near(n.at(480, 805), kControl, 4));
  EXPECT_LT(n.at(700, 805).b, 60);
}

TEST_F(LauncherBinary, NetworkSettingsSaveNeedsAUrl) {
  const std::string empty = dir_ + "/empty.png";
  std::string script = "view:netplay;wait:3;click:308,818;wait:3;click:530,449;wait:2;key:end";
  for (int i = 0; i < 20; ++i) script += ";key:backspace;wait:1";  // a frame each: one press per frame
  script += ";wait:2;click:510,491;wait:2;shot:" + empty +
            ";click:530,449;wait:2;text:wss://new.test/lobby;wait:2;click:510,491;wait:3";
  Run r = probe(script, {"PROBE_NETPLAY=1", "PROBE_PLAYER_NAME=Pat"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(parse_key_values(r.out)["set_server_url"], "wss://new.test/lobby");
  size_t lines = 0;
  for (size_t at = r.out.find("set_server_url="); at != std::string::npos; at = r.out.find("set_server_url=", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u);
  EXPECT_EQ(slurp(dir_ + "/saves/netplay/network settings"),
            // The lobby browser found no local address to prefer.
            "lobby_url=wss://new.test/lobby\npreferred_ip=Unavailable\npreferred_port=7777\n");
  // With the field empty, Save's label is dimmer than Cancel's.
  const Shot s = load_shot(empty);
  ASSERT_EQ(s.w, 1100);
  int cancel = 0, save = 0;
  for (int y = 482; y < 500; ++y)
    for (int x = 0; x < 60; ++x) {
      cancel = std::max(cancel, brightness(s.at(344 + x, y)));
      save = std::max(save, brightness(s.at(482 + x, y)));
    }
  EXPECT_GT(cancel, save + 60) << cancel << " " << save;
}

TEST_F(LauncherBinary, AnAllNullNetplayTableDrawsItsEmptyStates) {
  const std::string browser = dir_ + "/browser.png";
  // NETPLAY, the lobby browser's Refresh and Network Settings with Save, the
  // room and the mode page: no slot answers, nothing may crash.
  Run r = probe("wait:2;click:770,818;wait:2;view:netplay;wait:2;click:463,818;wait:2;click:308,818;wait:2;"
                "click:510,491;wait:2;shot:" + browser + ";view:lobby;wait:2;view:netplay_mode;wait:2",
                {"PROBE_NETPLAY=empty"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(parse_key_values(r.out)["result"], "1") << r.err;
  const Shot s = load_shot(browser);
  ASSERT_EQ(s.w, 1100);
  // The wide footer is there; the automatch button is drawn disabled (dim).
  EXPECT_GT(s.at(60, 805).b, 150);
  EXPECT_LT(s.at(980, 805).b, s.at(60, 805).b);
  // No get_server_url: the dialog opened on an empty URL, so Save stayed
  // disabled and nothing was written.
  EXPECT_FALSE(exists(dir_ + "/saves/netplay"));
}

// A free UDP port on every interface now, for a LAN lobby the window hosts.
int free_lan_port() {
  for (int p = 47000; p < 48000; ++p)
    if (udp_port_check(p)) return p;
  return -1;
}

// Every regular file below a folder holds no `secret`.
bool files_free_of(const std::string& dir, const std::string& secret, int* files) {
  bool clean = true;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() == ".png") continue;
    ++*files;
    if (slurp(e.path().string()).find(secret) != std::string::npos) clean = false;
  }
  return clean;
}

TEST_F(LauncherBinary, NetplayModeNameAndHostLobby) {
  const int port = free_lan_port();
  ASSERT_GT(port, 0);
  const std::string secret = "s3cret-pw";
  const std::string mode = dir_ + "/mode.png", name = dir_ + "/name.png", host = dir_ + "/host.png",
                    after = dir_ + "/after.png";
  // The mode page; the LAN card; Host Lobby asks for a name first; the name
  // saved, Host Lobby again opens the dialog; a free port and a password
  // typed; Create Lobby.
  std::string script = "view:netplay_mode;wait:3;shot:" + mode + ";click:250,300;wait:3;click:118,818;wait:3;" +
                       "click:550,445;wait:2;text:Pat;wait:2;shot:" + name + ";click:585,495;wait:3;" +
                       "click:118,818;wait:3;click:735,481;wait:2";  // the port field, cursor at its end
  for (int i = 0; i < 6; ++i) script += ";key:backspace;wait:1";
  script += ";text:" + std::to_string(port) + ";wait:2;click:528,558;wait:2;text:" + secret + ";wait:2;shot:" + host +
            ";click:524,609;wait:3;shot:" + after;
  Run r = probe(script, {"PROBE_NETPLAY=1", "PROBE_NETPLAY_ADDRESS=127.0.0.1"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto kv = parse_key_values(r.out);
  EXPECT_EQ(kv["set_player_name"], "Pat");
  EXPECT_EQ(kv["host_lobby"], "Pat's Lobby|127.0.0.1:" + std::to_string(port) + "|1|2");
  EXPECT_EQ(slurp(dir_ + "/saves/netplay/network settings"),
            "lobby_url=wss://lobby.test/\npreferred_ip=127.0.0.1\npreferred_port=" + std::to_string(port) + "\n");
  // The password reached the table only: not the output, the log or a file.
  EXPECT_EQ(r.out.find(secret), std::string::npos);
  EXPECT_EQ(r.err.find(secret), std::string::npos);
  int files = 0;
  EXPECT_TRUE(files_free_of(dir_, secret, &files));
  EXPECT_GE(files, 2);  // settings.ini and the network settings file at least

  const Shot m = load_shot(mode), n = load_shot(name), h = load_shot(host), a = load_shot(after);
  ASSERT_EQ(m.w, 1100);
  // Two cards of 420 from x 24, 24 apart; only the online card's title is in
  // the highlight colour.
  EXPECT_GT(blue_pixels(m, 488, 228, 600, 246), 30);
  EXPECT_EQ(blue_pixels(m, 44, 228, 160, 246), 0);
  EXPECT_GT(brightness(m.at(150, 236)), 0);
  EXPECT_GT(brightness(m.at(24, 300)), brightness(m.at(18, 300)));   // the LAN card's border
  EXPECT_GT(brightness(m.at(468, 300)), brightness(m.at(458, 300)));  // the online card's border
  // The name dialog and the Host Lobby dialog carry the modal's title bar.
  EXPECT_TRUE(near(n.at(550, 361), Rgb{41, 74, 122}, 30));
  EXPECT_TRUE(near(h.at(550, 247), Rgb{41, 74, 122}, 30));
  // The password field shows masks, not the typed letters: a few dots only.
  int lit = 0;
  for (int y = 548; y < 568; ++y)
    for (int x = 320; x < 420; ++x) lit += brightness(h.at(x, y)) > 400;
  EXPECT_GT(lit, 0);
  // Created: the dialog is gone.
  EXPECT_FALSE(near(a.at(550, 247), Rgb{41, 74, 122}, 30));
}

}  // namespace

namespace {

// The firmware and disc features for real, on the disc console's profile
// with a required firmware (the probe's "firmware" descriptor: a file named
// "*retail*" needs a rebuild, one named "*broken*" makes the check fail, a
// readable disc verifies unless named "*bad*"), in the 1100 x 880 layout.
constexpr const char* kPlay = "click:970,818";
constexpr const char* kSystemBrowse = "click:990,454";
constexpr const char* kUseOpenFirmware = "click:720,496";
constexpr Rgb kTitleBar{41, 74, 122};  // an active modal's title bar

class FirmwareWindow : public LauncherBinary {
 protected:
  void SetUp() override {
    LauncherBinary::SetUp();
    if (IsSkipped()) return;
    bin_ = dir_ + "/bin";
    ASSERT_EQ(mkdir(bin_.c_str(), 0755), 0);
    disc1_ = dir_ + "/Game (Disc 1).cue";
    disc2_ = dir_ + "/Game (Disc 2).cue";
    put(disc1_, std::string(2048, 'a'));
    put(disc2_, std::string(2048, 'b'));
    bios_ = dir_ + "/bios.bin";
    retail_ = dir_ + "/retail.bin";
    broken_ = dir_ + "/broken.bin";
    for (const std::string* f : {&bios_, &retail_, &broken_}) put(*f, std::string(64, 'f'));
  }
  // The firmware probe with the desktop dialog answering `answer` when asked.
  Run firmware_probe(const std::string& script, std::vector<std::string> env, const std::string& answer = "") {
    if (!answer.empty()) {
      put(bin_ + "/zenity", "#!/bin/sh\necho '" + answer + "'\n");
      chmod((bin_ + "/zenity").c_str(), 0755);
    }
    env.push_back("QEL_SCRIPT=" + script);
    const std::string cmd = "cd '" + dir_ + "' && PATH='" + bin_ + ":/usr/bin:/bin' exec '" + probe_ +
                            "' firmware '" + settings_ + "'";
    return run("/bin/sh", {"-c", cmd}, env);
  }
  std::string discs() const { return "PROBE_DISCS=" + disc1_ + "|" + disc2_ + "|" + dir_ + "/Game (Disc 3).cue"; }
  // Rows of a modal's title bar colour down the column x = 550: about 30
  // with a dialog, a stray few without.
  static int title_rows(const Shot& s) {
    int n = 0;
    for (int y = 120; y < 760; ++y) n += near(s.at(550, y), kTitleBar, 25);
    return n;
  }
  static bool bright(Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }
  static bool dim(Rgb c) { return near(c, Rgb{127, 139, 164}, 30); }
  static bool warn(Rgb c) { return c.r > 200 && c.g > 140 && c.g < 210 && c.b < 110; }
  static bool ok(Rgb c) { return c.g > 180 && c.r < 140 && c.b > 110 && c.b < 200; }
  static bool red(Rgb c) { return c.r > 200 && c.g < 120 && c.b < 120; }
  std::string bin_, disc1_, disc2_, bios_, retail_, broken_;
};

// The SYSTEM section on the settings view: the chosen firmware's path in the
// text colour with an enabled "Use included open BIOS", which goes back to
// the open firmware (handed back on PLAY); without a path the open
// firmware's name in text_dim and the button disabled.
TEST_F(FirmwareWindow, SystemPageShowsTheFirmwareAndGoesBackToTheOpenOne) {
  const std::string set = dir_ + "/set.png", unset = dir_ + "/unset.png";
  Run r = firmware_probe("view:settings;wait:2;shot:" + set + ";" + kUseOpenFirmware + ";wait:2;shot:" + unset + ";" +
                             kPlay + ";wait:2",
                         {"PROBE_FIRMWARE=" + bios_, "PROBE_DEFAULT_ROM=" + disc1_});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(parse_key_values(r.out)["result"], "0");
  EXPECT_EQ(parse_key_values(r.out)["firmware"], "");
  EXPECT_EQ(parse_key_values(r.out)["path"], disc1_);
  const Shot a = load_shot(set), b = load_shot(unset);
  ASSERT_EQ(a.w, 1100);
  ASSERT_EQ(b.w, 1100);
  // "SYSTEM" in the highlight colour.
  EXPECT_GT(a.count(585, 404, 680, 422, [](Rgb c) { return c.b > 180 && c.r < 80; }), 20);
  // The path, then the open firmware's name.
  EXPECT_GT(a.count(626, 444, 900, 464, bright), 30);
  EXPECT_EQ(b.count(626, 444, 900, 464, bright), 0);
  EXPECT_GT(b.count(626, 444, 900, 464, dim), 30);
  // The button's label: bright while enabled, dimmed once nothing is chosen.
  EXPECT_GT(a.count(636, 486, 806, 506, bright), 30);
  EXPECT_EQ(b.count(636, 486, 806, 506, bright), 0);
  EXPECT_LT(title_rows(a), 8);
}

// Browsing to a firmware the build cannot use as it stands opens "Switch
// BIOS?" with the firmware's message in warn; "Cancel" keeps the firmware in
// use, "Use open BIOS" goes back to the open one. What PLAY hands back says
// which.
TEST_F(FirmwareWindow, ChoosingAFirmwareThatNeedsARebuildAsksToSwitch) {
  struct Case {
    const char* name;
    const std::string* answer;
    const char* button;        // in the dialog, whose height follows the message
    const std::string* after;  // firmware handed back
    int warn_min, warn_max;    // the message's pixels in warn
  } cases[] = {
      {"retail firmware, cancel", &retail_, "click:730,580", &bios_, 400, 100000},
      {"retail firmware, open firmware", &retail_, "click:600,580", nullptr, 400, 100000},
      {"check cannot run, cancel", &broken_, "click:730,562", &bios_, 40, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string open = dir_ + "/open.png", closed = dir_ + "/closed.png";
    Run r = firmware_probe(std::string("view:settings;wait:2;") + kSystemBrowse + ";wait:3;shot:" + open + ";" +
                               c.button + ";wait:2;shot:" + closed + ";" + kPlay + ";wait:2",
                           {"PROBE_FIRMWARE=" + bios_, "PROBE_DEFAULT_ROM=" + disc1_}, *c.answer);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(parse_key_values(r.out)["result"], "0") << r.err;
    EXPECT_EQ(parse_key_values(r.out)["firmware"], c.after ? *c.after : "");
    const Shot o = load_shot(open), s = load_shot(closed);
    ASSERT_EQ(o.w, 1100);
    EXPECT_GT(title_rows(o), 20);
    EXPECT_LT(title_rows(s), 8);
    const int message = o.count(300, 300, 800, 600, warn);
    EXPECT_GE(message, c.warn_min);
    EXPECT_LT(message, c.warn_max);
  }
}

// A retail firmware that needs a rebuild leaves PLAY enabled, but pressing
// it opens "BIOS not ready to Play" instead of launching; "Cancel" closes it
// and nothing launches, "Use open BIOS" switches and the next PLAY launches.
TEST_F(FirmwareWindow, PlayWithAFirmwareNeedingARebuildAsksFirst) {
  const std::string asked = dir_ + "/asked.png", cancelled = dir_ + "/cancelled.png";
  const std::string script = std::string("wait:2;") + kPlay + ";wait:3;shot:" + asked + ";click:730,538;wait:2;shot:" +
                             cancelled + ";" + kPlay + ";wait:3;click:600,538;wait:2;" + kPlay + ";wait:2";
  Run r = firmware_probe(script, {"PROBE_FIRMWARE=" + retail_, "PROBE_DEFAULT_ROM=" + disc1_});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(parse_key_values(r.out)["result"], "0");
  EXPECT_EQ(parse_key_values(r.out)["firmware"], "");
  EXPECT_EQ(parse_key_values(r.out)["path"], disc1_);
  const Shot a = load_shot(asked), c = load_shot(cancelled);
  ASSERT_EQ(a.w, 1100);
  EXPECT_GT(title_rows(a), 20);
  EXPECT_LT(title_rows(c), 8);

  // Cancel alone: the script runs out with the launcher still open.
  Run kept = firmware_probe(std::string("wait:2;") + kPlay + ";wait:3;click:730,538;wait:2",
                            {"PROBE_FIRMWARE=" + retail_, "PROBE_DEFAULT_ROM=" + disc1_});
  ASSERT_EQ(kept.code, 0) << kept.err;
  EXPECT_EQ(parse_key_values(kept.out)["result"], "1");
  EXPECT_EQ(parse_key_values(kept.out)["path"], "(untouched)");
}

// The game card's disc checklist: the verdict line, the "Disc Selection"
// combo of a three-disc set, and the rows with their ticks and crosses in
// the icon column.
TEST_F(FirmwareWindow, DiscChecklistShowsTheVerdictAndTheRows) {
  const std::string bad = dir_ + "/bad (Disc 1).cue";
  put(bad, std::string(2048, 'c'));
  struct Case {
    const char* name;
    std::string disc;      // "" none
    bool (*line)(Rgb);     // the verdict line's colour
    int ticks, crosses;    // rows in the icon column
  } cases[] = {
      {"verified disc", disc1_, ok, 3, 0},
      {"failed disc", bad, red, 2, 1},
      {"no disc", "", dim, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shot = dir_ + "/card.png";
    std::vector<std::string> env = {discs()};
    if (!c.disc.empty()) env.push_back("PROBE_DEFAULT_ROM=" + c.disc);
    Run r = firmware_probe("wait:2;shot:" + shot, env);
    ASSERT_EQ(r.code, 0) << r.err;
    const Shot s = load_shot(shot);
    ASSERT_EQ(s.w, 1100);
    EXPECT_GT(s.count(100, 418, 350, 444, c.line), 20);
    // "Disc Selection" above the combo, in text_dim.
    EXPECT_GT(s.count(46, 462, 160, 482, dim), 20);
    // Runs of rows holding the icon colour in the icon column.
    auto rows = [&](bool (*pick)(Rgb)) {
      int runs = 0;
      bool in = false;
      for (int y = 556; y < 660; ++y) {
        const bool any = s.count(360, y, 400, y + 1, pick) > 0;
        runs += any && !in;
        in = any;
      }
      return runs;
    };
    EXPECT_EQ(rows(ok), c.ticks);
    EXPECT_EQ(rows(warn), c.crosses);
  }
}

// A disabled PLAY under the mouse says why in a tooltip above it: the
// cartridge without a game asks for a valid ROM, the disc console with a
// failed disc for a verified one (a longer line, so the tooltip reaches
// further left). Before the mouse comes, there is none.
TEST_F(FirmwareWindow, DisabledPlayExplainsItselfUnderTheMouse) {
  const std::string bad = dir_ + "/bad.cue";
  put(bad, std::string(2048, 'c'));
  const std::string before = dir_ + "/before.png", rom = dir_ + "/rom.png", disc = dir_ + "/disc.png";
  const std::string script = std::string("wait:1;shot:") + before + ";" + kPlay + ";wait:2;shot:";
  Run a = probe(script + rom);
  ASSERT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(parse_key_values(a.out)["result"], "1");
  Run b = firmware_probe(script + disc, {"PROBE_DEFAULT_ROM=" + bad});
  ASSERT_EQ(b.code, 0) << b.err;
  EXPECT_EQ(parse_key_values(b.out)["result"], "1");
  // The left-most column of bright text in the band above PLAY; 1100 when none.
  auto text_left = [](const Shot& s) {
    for (int x = 700; x < 1100; ++x)
      for (int y = 760; y < 795; ++y)
        if (bright(s.at(x, y))) return x;
    return 1100;
  };
  const Shot s0 = load_shot(before), s1 = load_shot(rom), s2 = load_shot(disc);
  ASSERT_EQ(s1.w, 1100);
  ASSERT_EQ(s2.w, 1100);
  EXPECT_EQ(text_left(s0), 1100);
  EXPECT_LT(text_left(s1), 960);
  EXPECT_LT(text_left(s2), text_left(s1) - 10);
}

// Backspace, with nothing being typed and no popup open, moves the keyboard
// focus to PLAY: Tab focuses the header's first button, Backspace jumps, and
// Space then presses PLAY instead of "Settings".
TEST_F(LauncherBinary, BackspaceJumpsTheFocusToPlay) {
  const std::vector<std::string> env = {"PROBE_IDENTITY_FILE=" + kCart, "PROBE_DEFAULT_ROM=" + kCart};
  Run jumped = probe("key:tab;wait:1;key:backspace;wait:1;key:space;wait:2", env);
  ASSERT_EQ(jumped.code, 0) << jumped.err;
  EXPECT_EQ(parse_key_values(jumped.out)["result"], "0");
  EXPECT_EQ(parse_key_values(jumped.out)["path"], kCart);

  Run stayed = probe("key:tab;wait:1;key:space;wait:2", env);
  ASSERT_EQ(stayed.code, 0) << stayed.err;
  EXPECT_EQ(parse_key_values(stayed.out)["result"], "1");
  EXPECT_EQ(parse_key_values(stayed.out)["path"], "(untouched)");

  // The focus ring is drawn around PLAY after the jump.
  const std::string shot = dir_ + "/focus.png";
  Run ring = probe("key:tab;wait:1;key:backspace;wait:2;shot:" + shot, {env[0], env[1], "QEL_NAV_ALWAYS=1"});
  ASSERT_EQ(ring.code, 0) << ring.err;
  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  auto cursor = [&](int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const Rgb c = s.at(x, y);
        n += c.r < 120 && c.g > 170 && c.b > 170;
      }
    return n;
  };
  EXPECT_GT(cursor(856, 864, 790, 846), 20);  // left edge of the ring around PLAY
  EXPECT_EQ(cursor(840, 964, 22, 72), 0);      // no longer around "Settings"

  // While the built-in browser is open, Backspace belongs to it.
  Run browsing = probe("click:223,656;wait:3;key:backspace;wait:1;key:space;wait:2", env);
  ASSERT_EQ(browsing.code, 0) << browsing.err;
  EXPECT_EQ(parse_key_values(browsing.out)["path"], "(untouched)");
}

}  // namespace
