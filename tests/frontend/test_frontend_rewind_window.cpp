// Rewind on the real program (test cartridge, private Xvfb): frame hashes of
// a run that holds rewind through its frontend script, and the rewind
// notices on the pixels of window shots against a run with them switched off.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/frontend/window_shots.h"
#include "tests/host/host_test_util.h"
#include "tests/support/xvfb_suite.h"

namespace {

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

class RewindWindow : public tvx_test::XvfbSuite {
 protected:
  // One run of the cartridge with a script (and runtime_prefs.ini text),
  // frame hashes on; false when it failed.
  bool run(const std::string& tag, const std::string& script, const std::string& prefs = "") {
    TempDir& dir = dirs_[tag];
    write_file(dir.file("script.txt"), script);
    if (!prefs.empty()) write_file(dir.file("runtime_prefs.ini"), prefs);
    const std::vector<std::string> env = {"TRALVEN_FORCE_INTERP=1", "SDL_AUDIODRIVER=dummy",
                                          "TRALVEN_STATE_DIR=" + dir.path() + "/",
                                          "DISPLAY=:" + std::to_string(display_), "TRALVEN_HIDDEN_WINDOW=1",
                                          "TRALVEN_FRONTEND_SCRIPT=" + dir.file("script.txt")};
    const pid_t pid = tvx_test::spawn_clean(kProgram, {"--no-launcher", "--hash-frames", "1", kCart}, env,
                                            dir.file("out"), dir.file("err"));
    if (pid < 0) return false;
    const int code = process_wait(pid, 90000);
    err_ = slurp(dir.file("err"));
    return code == 0;
  }
  std::string file(const std::string& tag, const std::string& name) { return dirs_[tag].file(name); }
  std::map<std::string, TempDir> dirs_;
  std::string err_;
};

// Held from script tick 300 for 60 ticks: each held tick shows the picture
// of one tick further back, starting two ticks back.
TEST_F(RewindWindow, HoldingRewindRepeatsEarlierFramesInReverseOrder) {
  ASSERT_TRUE(run("hold", "300 hold rewind 60\n365 quit\n")) << err_;
  EXPECT_NE(err_.find("[REWIND] "), std::string::npos) << err_;
  const std::map<int, std::string> h = frame_hashes(err_);
  ASSERT_EQ(h.size(), 365u);
  std::set<std::string> distinct;
  for (int j = 0; j < 60; ++j) {
    ASSERT_EQ(h.at(300 + j), h.at(298 - j)) << "frame " << 300 + j;
    distinct.insert(h.at(300 + j));
  }
  // The pictures do change from frame to frame, so the order is checked.
  EXPECT_GT(distinct.size(), 30u);
  // After the release the game runs on from the last rewound state.
  EXPECT_EQ(h.at(360), h.at(240));
  EXPECT_EQ(h.at(364), h.at(244));
}

// While paused, a held rewind still steps back, one tick per step of the
// pause loop; nothing else runs until the pause ends.
TEST_F(RewindWindow, RewindStepsWhilePaused) {
  ASSERT_TRUE(run("paused", "100 press pause\n110 hold rewind 8\n130 press pause\n140 quit\n")) << err_;
  const std::map<int, std::string> h = frame_hashes(err_);
  // Ticks 1..100 ran before the pause and 131..140 after it; the rest are
  // the pause's rewind steps. The script clock also moves with the pause
  // loop's redraws, so the eight held clock steps give fewer rewind steps.
  const int steps = int(h.size()) - 100 - 10;
  ASSERT_GE(steps, 2) << err_;
  ASSERT_LE(steps, 8) << err_;
  // The step that meets the release may run one tick forward instead.
  for (int j = 0; j + 1 < steps; ++j) EXPECT_EQ(h.at(101 + j), h.at(99 - j)) << "step " << j;
}

// The rewind notices: "Rewinding." while stepping back, the longer "Reached
// end of rewind buffer." once the buffer ran out, in the bottom-left corner.
TEST_F(RewindWindow, NoticesShowWhileRewindingAndOnceItRanOut) {
  const std::string script = "30 hold rewind 40\n35 shot a.png\n65 shot b.png\n70 quit\n";
  auto with_paths = [&](const std::string& tag) {
    std::string s = script;
    s.replace(s.find("a.png"), 5, file(tag, "a.png"));
    s.replace(s.find("b.png"), 5, file(tag, "b.png"));
    return s;
  };
  ASSERT_TRUE(run("on", with_paths("on"))) << err_;
  ASSERT_TRUE(run("off", with_paths("off"), "notify.rewind=0\n")) << err_;
  const Shot on_a = load(file("on", "a.png")), off_a = load(file("off", "a.png"));
  const Shot on_b = load(file("on", "b.png")), off_b = load(file("off", "b.png"));
  ASSERT_FALSE(on_a.rgb.empty() || off_a.rgb.empty() || on_b.rgb.empty() || off_b.rgb.empty());
  ASSERT_EQ(on_a.w, off_a.w);
  ASSERT_EQ(on_b.h, off_b.h);
  const Diff rewinding = diff(on_a, off_a), ran_out = diff(on_b, off_b);
  for (const Diff* d : {&rewinding, &ran_out}) {
    EXPECT_GT(d->count, 200) << describe(*d);
    EXPECT_GE(d->x0, 7) << describe(*d);
    EXPECT_LE(d->x0, 9) << describe(*d);
    EXPECT_GE(d->y1, on_a.h - 10) << describe(*d);
    EXPECT_GT(d->y0, on_a.h / 2) << describe(*d);
  }
  // Ten characters against twenty-nine.
  EXPECT_GT(ran_out.width(), 2 * rewinding.width()) << describe(rewinding) << " / " << describe(ran_out);
}

}  // namespace
