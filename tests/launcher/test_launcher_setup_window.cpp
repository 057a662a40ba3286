// The build jobs' dialogs and the assist tools page for real: the launcher
// probe under a private Xvfb server with a product descriptor that offers
// them (fake job callbacks), driven by its own scripts and checked on the
// pixels of its screenshots and on what run_window handed back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/launcher_window_shots.h"

namespace {

const std::string kProbe = std::string(TVX_TEST_PROGS_DIR) + "/launcher_probe";

using tvx_test::load_shot;
using tvx_test::near;
using tvx_test::Rgb;
using tvx_test::Shot;

// The Tralven theme: highlight (section titles), control (buttons), warn
// (the progress bar's fill in this theme's style).
bool highlight(Rgb c) { return c.b > 170 && c.r < 90 && c.g > 110; }
constexpr Rgb kControl{21, 29, 45};
bool bar_fill(Rgb c) { return c.r > 150 && c.g > 100 && c.b < 120; }

// Where the dialogs' buttons sit in the 1100 x 880 window with this
// descriptor and the launcher's fonts (the setup is centred).
constexpr int kSetupQuitX = 539, kSetupQuitY = 568;        // "setup": Continue, Quit
constexpr int kPrepareX = 373, kPrepareY = 570;            // "build"/"slowjob": "Generate & rebuild…"
// "toolchain": the download box at (270, 532) and "Next" at (323, 596);
// with the box off the page grows and "Next" moves to (323, 665).

class SetupWindow : public tvx_test::LauncherWindowTest {
 protected:
  // KEEP_SETUP_SHOTS keeps the folder with its screenshots for a look.
  SetupWindow() : LauncherWindowTest("tvx_setup", "KEEP_SETUP_SHOTS") {}
  void SetUp() override {
    LauncherWindowTest::SetUp();
    if (set_up_stopped()) return;
    settings_ = dir_ + "/settings.ini";
    game_ = dir_ + "/game.bin";
    put(settings_, "# mine\n");
    put(game_, std::string(2048, 'g'));
  }

  struct Run {
    int code;
    std::map<std::string, std::string> kv;
    std::string err;
  };

  // rom: the default game path (the probe works in the temporary folder, so
  // a bare name there is found too).
  // while_running: as run_under_server's.
  Run probe(const std::string& mode, const std::string& script, std::vector<std::string> env = {},
            const std::string& rom = "", const std::function<void(pid_t)>& while_running = nullptr) {
    env.push_back("QEL_SCRIPT=" + script);
    env.push_back("PROBE_DEFAULT_ROM=" + (rom.empty() ? game_ : rom));
    const std::string cmd = "cd '" + dir_ + "' && exec '" + kProbe + "' '" + mode + "' '" + settings_ + "'";
    const LauncherWindowTest::Run r = run_under_server("/bin/sh", {"-c", cmd}, std::move(env), 60000, while_running);
    return {r.code, tvx_test::parse_key_values(r.out), r.err};
  }

  std::string settings_, game_;
};

TEST_F(SetupWindow, ForcedSetupOpensAtStartAndItsQuitEndsTheLauncher) {
  const std::string shot = dir_ + "/setup.png", plain_shot = dir_ + "/plain.png";
  Run r = probe("setup", "wait:3;shot:" + shot);
  ASSERT_EQ(r.code, 0) << r.err;
  Run plain = probe("product", "wait:3;shot:" + plain_shot);
  ASSERT_EQ(plain.code, 0) << plain.err;
  const Shot s = load_shot(shot), p = load_shot(plain_shot);
  ASSERT_EQ(s.w, 1100);
  ASSERT_EQ(p.w, 1100);
  // The modal's title bar across the middle, in the theme's title colour,
  // and its buttons ("Continue to launcher", "Quit") in the control colour;
  // the dashboard without the setup has no bar there (its cards may show
  // some of that colour in the band, far less than a bar across it).
  auto title_bar = [](Rgb c) { return c.b > 90 && c.b > c.r + 40; };
  const int with_setup = s.count(440, 276, 860, 300, title_bar);
  const int without = p.count(440, 276, 860, 300, title_bar);
  EXPECT_GT(with_setup, 8000) << without;
  EXPECT_GT(with_setup - without, 4000) << with_setup << " vs " << without;
  EXPECT_TRUE(near(s.at(kSetupQuitX - 40, kSetupQuitY), kControl, 4));
  EXPECT_TRUE(near(s.at(300, kSetupQuitY), kControl, 4));
  // The setup's "1. ROM image" step title in the highlight colour.
  EXPECT_GT(s.count(254, 418, 360, 436, highlight), 20);

  // "Quit" ends the launcher at once (result 1), long before the script
  // would have run out.
  Run q = probe("setup", "wait:3;click:" + std::to_string(kSetupQuitX) + "," + std::to_string(kSetupQuitY) + ";wait:60");
  ASSERT_EQ(q.code, 0) << q.err;
  EXPECT_EQ(q.kv["result"], "1");
  EXPECT_LT(std::atoi(q.kv["frames"].c_str()), 30);
  EXPECT_EQ(q.kv["block_changed"], "0");  // a quit hands nothing back
}

TEST_F(SetupWindow, TheBuiltInBrowserFillsTheSetupAndHandsBackTheFile) {
  // Without a desktop file dialog, "Browse ROM" opens the built-in browser
  // inside the setup, which widens to 720; "Use selected file" brings the
  // 640-wide media page back.
  if (std::system("command -v zenity >/dev/null 2>&1 || command -v kdialog >/dev/null 2>&1") == 0)
    GTEST_SKIP() << "a desktop file dialog is installed";
  auto title_bar = [](Rgb c) { return c.b > 90 && c.b > c.r + 40; };
  const std::string browsing = dir_ + "/browsing.png", back = dir_ + "/back.png";
  // The game as a bare name keeps the row's width, and so the button's
  // place, independent of the temporary folder's name.
  Run r = probe("setup", "wait:3;click:410,486;wait:4;shot:" + browsing + ";click:303,725;wait:4;shot:" + back, {},
                "game.bin");
  ASSERT_EQ(r.code, 0) << r.err;
  const Shot b = load_shot(browsing), s = load_shot(back);
  ASSERT_EQ(b.w, 1100);
  ASSERT_EQ(s.w, 1100);
  EXPECT_GT(b.count(195, 120, 225, 140, title_bar), 300);  // the wide dialog's title bar
  EXPECT_GT(b.count(880, 120, 905, 140, title_bar), 300);
  EXPECT_LT(s.count(195, 120, 225, 140, title_bar), 30);  // back to 640 wide
  EXPECT_GT(s.count(440, 276, 860, 300, title_bar), 4000);
  EXPECT_EQ(r.kv["result"], "1");
  EXPECT_EQ(r.kv["path"], "(untouched)");
}

TEST_F(SetupWindow, APrepareFromTheSetupShowsProgressThenRestartsIntoTheBuild) {
  const std::string shot = dir_ + "/progress.png";
  Run r = probe("build",
                "wait:3;click:" + std::to_string(kPrepareX) + "," + std::to_string(kPrepareY) + ";wait:10;shot:" + shot +
                    ";wait:900",
                {"PROBE_JOB_MS=120000", "PROBE_JOB_UNTIL=" + shot});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.kv["result"], "3");
  EXPECT_EQ(r.kv["restart_path"], "/probe/built-program");
  EXPECT_EQ(r.kv["path"], game_);
  EXPECT_EQ(r.kv["job_finished"], "1");
  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  // "Setup progress": the bar, 14 pixels high, filled to one half.
  int filled = 0;
  for (int y = 500; y < 560 && filled == 0; ++y) filled = s.count(300, y, 800, y + 1, bar_fill);
  EXPECT_GT(filled, 190);
  EXPECT_LT(filled, 240);
  // The status line in the accent colour.
  EXPECT_GT(s.count(330, 455, 700, 478, highlight), 100);
}

TEST_F(SetupWindow, QuitDuringAJobWaitsForTheJobToFinish) {
  // The job runs until the launcher says it waits for it (however slowly the
  // frames before the quit come), then ends; two minutes at the latest.
  const std::string waiting = "[launcher] waiting for the running build job to finish";
  const std::string release = dir_ + "/release";
  bool seen = false;
  Run r = probe("slowjob",
                "wait:3;click:" + std::to_string(kPrepareX) + "," + std::to_string(kPrepareY) + ";wait:3;quit",
                {"PROBE_JOB_MS=120000", "PROBE_JOB_UNTIL=" + release}, "", [&](pid_t pid) {
                  seen = wait_for_err(waiting, pid);
                  put(release, "");
                });
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(seen) << r.err;
  EXPECT_EQ(r.kv["result"], "1");
  EXPECT_EQ(r.kv["job_finished"], "1");  // the job's work is complete when run_window returns
  EXPECT_NE(r.err.find(waiting), std::string::npos) << r.err;
}

TEST_F(SetupWindow, ToolchainNextNeedsTheDownloadOrAZip) {
  // The toolchain page first: with the download on, "Next" installs and the
  // media page follows; with it off and no zip, "Next" is disabled and
  // says why.
  auto bright = [](Rgb c) { return c.r + c.g + c.b > 500; };
  const std::string off = dir_ + "/off.png", unhovered = dir_ + "/unhovered.png", done = dir_ + "/done.png";
  Run r = probe("toolchain", "wait:3;click:270,532;wait:4;click:323,665;wait:6;shot:" + off);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.kv["job_finished"], "0");  // the disabled button started nothing
  Run u = probe("toolchain", "wait:3;click:270,532;wait:4;click:700,300;wait:6;shot:" + unhovered);
  ASSERT_EQ(u.code, 0) << u.err;
  const Shot s = load_shot(off), q = load_shot(unhovered);
  ASSERT_EQ(s.w, 1100);
  ASSERT_EQ(q.w, 1100);
  // The tooltip's line under the disabled button.
  EXPECT_GT(s.count(371, 688, 712, 708, bright), 150);
  EXPECT_LT(q.count(371, 688, 712, 708, bright), 20);
  // "Needed" for the missing zip, in the warning colour.
  auto warn = [](Rgb c) { return c.r > 200 && c.g > 130 && c.b < 120; };
  EXPECT_GT(s.count(254, 592, 306, 610, warn), 40);

  // A job with no time of its own: sixty frames are ample for it to end
  // however loaded the machine.
  Run d = probe("toolchain", "wait:3;click:323,596;wait:60;shot:" + done, {"PROBE_JOB_MS=0"});
  ASSERT_EQ(d.code, 0) << d.err;
  EXPECT_EQ(d.kv["job_finished"], "1");
  const Shot m = load_shot(done);
  ASSERT_EQ(m.w, 1100);
  // The media page: the job's status line, "Back" (under the mouse, in the
  // hover colour) and "Continue to launcher".
  EXPECT_GT(m.count(254, 525, 575, 542, bright), 150);
  EXPECT_TRUE(near(m.at(270, 589), Rgb{31, 44, 67}, 4));
  EXPECT_TRUE(near(m.at(380, 589), kControl, 4));
}

TEST_F(SetupWindow, AssistToolsPageByScript) {
  const std::string shot = dir_ + "/assist.png";
  Run r = probe("assist", "view:assist_tools;wait:3;shot:" + shot);
  ASSERT_EQ(r.code, 0) << r.err;
  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  // Section header, the fast-forward title and the bindings' heading in
  // the highlight colour; the binding buttons in the control colour.
  EXPECT_GT(s.count(48, 148, 300, 166, highlight), 40);
  EXPECT_GT(s.count(48, 280, 220, 297, highlight), 40);
  EXPECT_GT(s.count(48, 390, 180, 407, highlight), 40);
  EXPECT_TRUE(near(s.at(215, 482), kControl, 4));
  EXPECT_TRUE(near(s.at(405, 520), kControl, 4));
  // The product itself offers none of it: opened anyway, the page shows
  // only its header, the switch and the help text.
  const std::string plain = dir_ + "/plain.png";
  Run p = probe("product", "view:assist_tools;wait:3;shot:" + plain);
  ASSERT_EQ(p.code, 0) << p.err;
  const Shot q = load_shot(plain);
  EXPECT_GT(q.count(48, 148, 300, 166, highlight), 40);
  EXPECT_LT(q.count(48, 280, 220, 297, highlight), 10);
  EXPECT_LT(q.count(48, 390, 180, 407, highlight), 10);
}

}  // namespace
