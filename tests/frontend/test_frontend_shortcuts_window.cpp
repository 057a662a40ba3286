// Shortcut actions on the real program (test cartridge, private Xvfb): each
// case is a frontend script that presses actions, checked on the log's
// frame hashes, the settings file and the pixels of window shots against a
// run without the action (the game is deterministic).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/frontend/window_shots.h"
#include "tests/host/host_test_util.h"
#include "tests/support/xvfb_suite.h"

namespace {

using host_test::lines_with;
using host_test::slurp;
using host_test::TempDir;
using host_test::write_file;
using window_shots::describe;
using window_shots::diff;
using window_shots::Diff;
using window_shots::frame_hashes;
using window_shots::load;
using window_shots::Shot;

const std::string kProgram = TVX_PROGRAM_PATH;
const std::string kCart = std::string(TVX_FIXTURE_DIR) + "/testcart.bin";

// The tick of a "[frontend] state slot 1 <verb> before tick N" line; -1 when none.
long slot_tick(const std::string& log, const std::string& verb) {
  const std::string head = "[frontend] state slot 1 " + verb + " before tick ";
  const size_t at = log.find(head);
  return at == std::string::npos ? -1 : std::stol(log.substr(at + head.size()));
}

class ShortcutWindow : public tvx_test::XvfbSuite {
 protected:
  // One run of the cartridge with a script, frame hashes on; false when it failed.
  bool run(const std::string& tag, const std::string& script, std::vector<std::string> args = {}) {
    write_file(dir_.file(tag + ".txt"), script);
    const std::vector<std::string> env = {"TRALVEN_FORCE_INTERP=1", "SDL_AUDIODRIVER=dummy",
                                          "TRALVEN_STATE_DIR=" + dir_.path() + "/",
                                          "DISPLAY=:" + std::to_string(display_), "TRALVEN_HIDDEN_WINDOW=1",
                                          "TRALVEN_FRONTEND_SCRIPT=" + dir_.file(tag + ".txt")};
    args.insert(args.end(), {"--no-launcher", "--hash-frames", "1", kCart});
    const pid_t pid = tvx_test::spawn_clean(kProgram, args, env, dir_.file(tag + ".out"), dir_.file(tag + ".err"));
    if (pid < 0) return false;
    const int code = process_wait(pid, 90000);
    err_ = slurp(dir_.file(tag + ".err"));
    out_ = slurp(dir_.file(tag + ".out"));
    return code == 0;
  }
  std::string prefs() { return slurp(dir_.path() + "/runtime_prefs.ini"); }
  TempDir dir_;
  std::string err_, out_;
};

// The program itself cannot take states of the cartridge under forced
// interpretation (its driver never sees the game idle at a save point), so
// the slot shortcuts run in the slots probe, whose cartridge idles where the
// host can take portable states, driven only by the frontend script.
TEST_F(ShortcutWindow, ScriptedSaveThenLoadGoesBackToTheSavedState) {
  write_file(dir_.file("slots.txt"), "100 press save_state\n200 press load_state\n");
  const std::vector<std::string> env = {"TRALVEN_FORCE_INTERP=1", "SDL_AUDIODRIVER=dummy",
                                        "TRALVEN_STATE_DIR=" + dir_.path() + "/",
                                        "DISPLAY=:" + std::to_string(display_),
                                        "TRALVEN_FRONTEND_SCRIPT=" + dir_.file("slots.txt")};
  const pid_t pid = tvx_test::spawn_clean(std::string(TVX_TEST_PROGS_DIR) + "/frontend_slots_probe",
                                          {kCart, "ticks", "210"}, env, dir_.file("out"), dir_.file("err"));
  ASSERT_GT(pid, 0);
  ASSERT_EQ(process_wait(pid, 60000), 0) << slurp(dir_.file("err"));
  const std::string out = slurp(dir_.file("out")), err = slurp(dir_.file("err"));
  std::map<int, std::string> state;
  for (const std::string& line : lines_with(out, "tick_")) {
    const size_t eq = line.find('=');
    state[std::stoi(line.substr(5, eq - 5))] = line.substr(eq + 1);
  }
  ASSERT_EQ(state.size(), 210u) << out;
  // Saved when pressed, or deferred until the cartridge idled; loaded when pressed.
  const long saved = slot_tick(err, "saved"), loaded = slot_tick(err, "loaded");
  ASSERT_GE(saved, 100) << err;
  ASSERT_LT(saved, 199) << err;
  EXPECT_EQ(loaded, 200) << err;
  EXPECT_EQ(host_test::count_of(err, "[frontend] state slot 1 saved"), 1u);
  EXPECT_TRUE(host_test::exists(dir_.path() + "/QWIMB.state1"));
  // The state after the loading tick is the one after the saving tick (the
  // save holds the state before its tick), and the next ones follow alike.
  EXPECT_EQ(state.at(200), state.at(int(saved)));
  EXPECT_EQ(state.at(201), state.at(int(saved) + 1));
  EXPECT_EQ(state.at(210), state.at(int(saved) + 10));
  EXPECT_NE(state.at(199), state.at(int(saved)));
}

// On the program itself the save shortcut reaches the host, which cannot
// take the state now; the frontend retries each tick for 120 ticks, then
// gives up with the host's text in a notice while the game runs on.
TEST_F(ShortcutWindow, SaveTheHostCannotTakeEndsInItsNotice) {
  const std::string on = dir_.file("refused.png"), off = dir_.file("plain.png");
  ASSERT_TRUE(run("refused", "100 press save_state\n225 shot " + on + "\n226 quit\n")) << err_;
  EXPECT_EQ(err_.find("[frontend] state slot 1 saved"), std::string::npos) << err_;
  EXPECT_FALSE(host_test::exists(dir_.path() + "/QWIMB.state1"));
  EXPECT_EQ(frame_hashes(err_).size(), 226u);
  ASSERT_TRUE(run("plain", "225 shot " + off + "\n226 quit\n")) << err_;
  const Shot a = load(on), b = load(off);
  ASSERT_FALSE(a.rgb.empty());
  ASSERT_EQ(a.w, b.w);
  ASSERT_EQ(a.h, b.h);
  const Diff d = diff(a, b);
  EXPECT_GT(d.count, 1000) << describe(d);
  EXPECT_GE(d.x0, 7) << describe(d);
  EXPECT_LE(d.x0, 9) << describe(d);
  EXPECT_GE(d.y1, a.h - 10) << describe(d);
  EXPECT_LE(d.y1, a.h - 8) << describe(d);
  EXPECT_GT(d.y0, a.h / 2) << describe(d);
}

TEST_F(ShortcutWindow, PauseLetsExactlyTheAdvancedTicksRunAndShowsItsBox) {
  const std::string paused_shot = dir_.file("paused.png"), plain_shot = dir_.file("plain.png");
  ASSERT_TRUE(run("pause",
                  "50 press pause\n55 shot " + paused_shot +
                      "\n60 press frame_advance\n70 press frame_advance\n80 press frame_advance\n90 press pause\n"
                      "100 quit\n"))
      << err_;
  // The log in order: script lines and frame hashes.
  std::vector<std::string> events;
  std::istringstream in(err_);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("[FBHASH] ", 0) == 0) events.push_back("F");
    if (line.rfind("[frontend] script tick ", 0) == 0) events.push_back(line.substr(23));
  }
  auto ticks_between = [&](const std::string& from, const std::string& to) {
    const auto a = std::find(events.begin(), events.end(), from);
    const auto b = std::find(events.begin(), events.end(), to);
    if (a == events.end() || b == events.end() || b < a) return -1;
    return int(std::count(a, b, "F"));
  };
  // The pausing tick itself runs; then one tick per frame advance, none otherwise.
  EXPECT_EQ(ticks_between("50: press pause", "55: shot " + paused_shot), 1) << err_;
  EXPECT_EQ(ticks_between("55: shot " + paused_shot, "60: press frame_advance"), 0);
  EXPECT_EQ(ticks_between("60: press frame_advance", "70: press frame_advance"), 1);
  EXPECT_EQ(ticks_between("70: press frame_advance", "80: press frame_advance"), 1);
  EXPECT_EQ(ticks_between("80: press frame_advance", "90: press pause"), 1);
  EXPECT_EQ(ticks_between("60: press frame_advance", "90: press pause"), 3);
  const std::map<int, std::string> paused = frame_hashes(err_);
  // 100 script ticks, 40 of them in the pause, of which three ran the game.
  EXPECT_EQ(paused.rbegin()->first, 100 - 40 + 3);

  // The paused picture is frame 50 with the pause box at the top left.
  ASSERT_TRUE(run("plain", "50 shot " + plain_shot + "\n51 quit\n")) << err_;
  EXPECT_EQ(frame_hashes(err_).at(50), paused.at(50));
  const Shot a = load(paused_shot), b = load(plain_shot);
  ASSERT_FALSE(a.rgb.empty());
  ASSERT_EQ(a.w, b.w);
  ASSERT_EQ(a.h, b.h);
  const Diff d = diff(a, b);
  EXPECT_GT(d.count, 2000) << describe(d);
  EXPECT_GE(d.x0, 7) << describe(d);
  EXPECT_LE(d.x0, 9) << describe(d);
  EXPECT_GE(d.y0, 7) << describe(d);
  EXPECT_LE(d.y0, 9) << describe(d);
  EXPECT_LT(d.x1, a.w - 8) << describe(d);
  EXPECT_LT(d.y1, a.h / 2) << describe(d);
}

TEST_F(ShortcutWindow, ToggleOverlayIsSavedAndShowsTheOverlayWindow) {
  const std::string on = dir_.file("overlay.png"), off = dir_.file("plain.png");
  ASSERT_TRUE(run("overlay", "30 press toggle_overlay\n40 shot " + on + "\n41 quit\n")) << err_;
  EXPECT_NE(prefs().find("diag.show_overlay=1\n"), std::string::npos) << prefs();
  write_file(dir_.path() + "/runtime_prefs.ini", "");
  ASSERT_TRUE(run("plain", "40 shot " + off + "\n41 quit\n")) << err_;
  const Shot a = load(on), b = load(off);
  ASSERT_FALSE(a.rgb.empty());
  ASSERT_EQ(a.w, b.w);
  const Diff d = diff(a, b);
  EXPECT_GT(d.count, 2000) << describe(d);
  EXPECT_EQ(d.x0, 10) << describe(d);
  EXPECT_EQ(d.y0, 10) << describe(d);
  EXPECT_LT(d.y1, a.h / 2) << describe(d);
}

TEST_F(ShortcutWindow, ToggleMuteIsSaved) {
  ASSERT_TRUE(run("mute", "30 press toggle_mute\n31 quit\n")) << err_;
  EXPECT_NE(prefs().find("audio.muted=1\n"), std::string::npos) << prefs();
}

TEST_F(ShortcutWindow, FastForwardToggleShowsItsNoticeAndStopsThePacing) {
  const std::string on = dir_.file("ff.png"), off = dir_.file("plain.png");
  // Every frame drawn, so the shot is of frame 40 at any speed.
  write_file(dir_.path() + "/runtime_prefs.ini", "speed.fast_forward_frameskip=0\n");
  ASSERT_TRUE(run("ff", "30 press toggle_max_speed\n40 shot " + on + "\n41 quit\n")) << err_;
  ASSERT_TRUE(run("plain", "40 shot " + off + "\n41 quit\n")) << err_;
  const Shot a = load(on), b = load(off);
  ASSERT_FALSE(a.rgb.empty());
  ASSERT_EQ(a.w, b.w);
  ASSERT_EQ(a.h, b.h);
  const Diff d = diff(a, b);
  EXPECT_GT(d.count, 1000) << describe(d);
  EXPECT_GE(d.x0, 7) << describe(d);
  EXPECT_LE(d.x0, 9) << describe(d);
  EXPECT_GE(d.y1, a.h - 10) << describe(d);
  EXPECT_LE(d.y1, a.h - 8) << describe(d);
  EXPECT_GT(d.y0, a.h / 2) << describe(d);
  EXPECT_LT(d.x1, a.w / 2) << describe(d);
  RecordProperty("notice_box", describe(d));

  // Timed runs: paced at the game's rate without the toggle, unpaced with it
  // (frames skipped again as usual).
  write_file(dir_.path() + "/runtime_prefs.ini", "");
  auto fps = [&](const std::string& script) {
    if (!run("timed", script, {"--measure-runtime", "240"})) return -1.0;
    const auto lines = lines_with(out_, "TRALVENOX_BENCHMARK ");
    if (lines.size() != 1) return -2.0;
    std::smatch m;
    if (!std::regex_search(lines[0], m, std::regex("\"fps\":([0-9.]+)"))) return -3.0;
    return std::stod(m[1]);
  };
  const double paced = fps("");
  const double unpaced = fps("1 press toggle_max_speed\n");
  RecordProperty("paced_fps", std::to_string(paced));
  RecordProperty("unpaced_fps", std::to_string(unpaced));
  // The pacer never runs ahead of the game's 59.94 a second, so an unpaced
  // run above 61 shows the pacing stopped. Only a machine that kept the
  // paced rate can show that: one too busy for 60 a second says nothing
  // either way, and a loaded sanitizer build may keep little more than 61.
  EXPECT_GT(paced, 20.0) << err_;
  EXPECT_LT(paced, 61.0);
  if (paced >= 50.0) {
    EXPECT_GT(unpaced, 61.0) << err_;
  } else {
    RecordProperty("unpaced_check", "not judged: the machine kept only " + std::to_string(paced) + " paced");
  }
}

}  // namespace
