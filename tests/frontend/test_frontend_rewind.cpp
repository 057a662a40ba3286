// Rewind and preemptive frames on the running test cartridge: the rewind
// probe (tests/frontend/progs/frontend_rewind_probe.cpp) drives the real host
// callbacks frame by frame under a private Xvfb and prints what each frame
// did; the cases compare its lines, and runs against each other.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/host/host_test_util.h"
#include "tests/support/xvfb_suite.h"

namespace {

using host_test::count_of;
using host_test::lines_with;
using host_test::slurp;
using host_test::TempDir;
using host_test::write_file;

const std::string kCart = std::string(TVX_FIXTURE_DIR) + "/testcart.bin";

struct Frame {
  int flags = -1, cap = -1, notice = -1, still = -1;
  unsigned count = 0;
  unsigned long long replays = 0;
  std::string d, fmrev, fmout;
};

class RewindProbe : public tvx_test::XvfbSuite {
 protected:
  // Frames 1..n of one probe run (index 0 unused); empty when the run failed.
  std::vector<Frame> run(const std::string& tag, int frames, const std::vector<std::string>& options,
                         const std::string& script = "") {
    std::vector<std::string> env = {"TRALVEN_FORCE_INTERP=1", "SDL_AUDIODRIVER=dummy",
                                    "TRALVEN_STATE_DIR=" + dir_.path() + "/",
                                    "DISPLAY=:" + std::to_string(display_)};
    if (!script.empty()) {
      write_file(dir_.file(tag + ".txt"), script);
      env.push_back("TRALVEN_FRONTEND_SCRIPT=" + dir_.file(tag + ".txt"));
    }
    std::vector<std::string> args = {kCart, std::to_string(frames)};
    args.insert(args.end(), options.begin(), options.end());
    const pid_t pid = tvx_test::spawn_clean(std::string(TVX_TEST_PROGS_DIR) + "/frontend_rewind_probe", args, env,
                                            dir_.file(tag + ".out"), dir_.file(tag + ".err"));
    if (pid < 0) return {};
    const int code = process_wait(pid, 120000);
    out_ = slurp(dir_.file(tag + ".out"));
    err_ = slurp(dir_.file(tag + ".err"));
    if (code != 0) return {};
    std::vector<Frame> result(size_t(frames) + 1);
    const std::regex re(
        "f=(\\d+) flags=(\\d+) cap=(\\d) notice=(\\d) count=(\\d+) replays=(\\d+) d=(\\w+) fmrev=(\\w+) "
        "fmout=(\\w+) still=(\\d)");
    int seen = 0;
    for (const std::string& line : lines_with(out_, "f=")) {
      std::smatch m;
      if (!std::regex_match(line, m, re)) continue;
      const int f = std::stoi(m[1]);
      if (f < 1 || f > frames) continue;
      Frame& fr = result[size_t(f)];
      fr.flags = std::stoi(m[2]);
      fr.cap = std::stoi(m[3]);
      fr.notice = std::stoi(m[4]);
      fr.count = unsigned(std::stoul(m[5]));
      fr.replays = std::stoull(m[6]);
      fr.d = m[7];
      fr.fmrev = m[8];
      fr.fmout = m[9];
      fr.still = std::stoi(m[10]);
      ++seen;
    }
    if (seen != frames) return {};
    return result;
  }
  unsigned long long asymmetric_fm_frames() {
    const size_t at = out_.find("fm_asym=");
    return at == std::string::npos ? 0 : std::stoull(out_.substr(at + 8));
  }
  TempDir dir_;
  std::string out_, err_;
};

// Held from the 300th frame: each held frame loads the state captured one
// frame further back, skipping the one captured just before the hold; its
// sound is the original tick's, reversed frame by frame.
TEST_F(RewindProbe, HoldingRewindStepsBackThroughTheCapturedStates) {
  const std::vector<Frame> f = run("hold", 370, {}, "300 hold rewind 60\n");
  ASSERT_FALSE(f.empty()) << err_;
  EXPECT_EQ(count_of(err_, "[REWIND] "), 1u) << err_;
  for (int i = 1; i < 300; ++i) {
    ASSERT_EQ(f[i].flags, 0) << i;
    ASSERT_EQ(f[i].cap, 1) << i;
    ASSERT_EQ(f[i].count, unsigned(i)) << i;
  }
  // The cartridge's note plays on one side only: a frame whose channels
  // came apart would not match.
  EXPECT_GT(asymmetric_fm_frames(), 1000u);
  for (int j = 0; j < 60; ++j) {
    const Frame& r = f[300 + j];
    const Frame& original = f[298 - j];
    SCOPED_TRACE(300 + j);
    EXPECT_EQ(r.flags, 1);
    EXPECT_EQ(r.notice, 1);
    EXPECT_EQ(r.cap, 0);
    EXPECT_EQ(r.d, original.d);
    EXPECT_EQ(r.fmout, original.fmrev);
    EXPECT_NE(original.fmout, original.fmrev);  // forward ticks play as they came
  }
  // On release capture resumes from the state the last rewound tick left.
  EXPECT_EQ(f[360].flags, 0);
  EXPECT_EQ(f[360].cap, 1);
  EXPECT_EQ(f[360].d, f[240].d);
  EXPECT_EQ(f[361].d, f[241].d);
  EXPECT_EQ(f[360].count, 240u);
}

// Held longer than the run: after the oldest state the buffer runs out; the
// oldest state is loaded again with silence while the action stays held.
TEST_F(RewindProbe, RunningOutLoadsTheOldestStateWithSilence) {
  const std::vector<Frame> f = run("out", 55, {}, "20 hold rewind 30\n");
  ASSERT_FALSE(f.empty()) << err_;
  for (int i = 20; i <= 37; ++i) {
    EXPECT_EQ(f[i].flags, 1) << i;
    EXPECT_EQ(f[i].d, f[38 - i].d) << i;
  }
  for (int i = 38; i <= 49; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f[i].flags, 2);
    EXPECT_EQ(f[i].notice, 2);
    EXPECT_EQ(f[i].d, f[1].d);
    EXPECT_EQ(f[i].count, 0u);
    EXPECT_EQ(f[i].fmout, f[38].fmout);  // the same silence every time
    EXPECT_NE(f[i].fmout, f[i].fmrev);
  }
  EXPECT_EQ(f[50].flags, 0);
  EXPECT_EQ(f[50].notice, 0);
  EXPECT_EQ(f[50].d, f[2].d);
  EXPECT_EQ(f[50].count, 2u);
}

TEST_F(RewindProbe, GranularityThreeCapturesOnEveryThirdTick) {
  const std::vector<Frame> f = run("gran", 30, {"gran=3"});
  ASSERT_FALSE(f.empty()) << err_;
  for (int i = 1; i <= 30; ++i) {
    EXPECT_EQ(f[i].cap, i % 3 == 1 ? 1 : 0) << i;
    EXPECT_EQ(f[i].count, unsigned((i + 2) / 3)) << i;
  }
}

// The game's section grows at frame 20: within its slot's headroom the
// buffer goes on; past it a new layout and a fresh buffer are logged.
TEST_F(RewindProbe, ASectionPastItsHeadroomStartsAFreshBuffer) {
  struct Row {
    const char* grow;
    size_t lines;
    unsigned count_at_20;
  };
  for (const Row& r : {Row{"grow=20:4000", 1, 20}, Row{"grow=20:6000", 2, 1}}) {
    SCOPED_TRACE(r.grow);
    const std::vector<Frame> f = run("grow", 40, {r.grow});
    ASSERT_FALSE(f.empty()) << err_;
    const std::vector<std::string> lines = lines_with(err_, "[REWIND] ");
    ASSERT_EQ(lines.size(), r.lines) << err_;
    for (const std::string& line : lines)
      EXPECT_TRUE(std::regex_match(line, std::regex("\\[REWIND\\] \\d+-byte states \\(10 sections\\) in 128 MB")))
          << line;
    if (r.lines == 2) {
      EXPECT_NE(lines[0], lines[1]);
    }
    EXPECT_EQ(f[20].count, r.count_at_20);
    EXPECT_EQ(f[40].cap, 1);
    EXPECT_EQ(f[40].count, r.count_at_20 + 20);
  }
}

// A kept state that the machine refuses empties the buffer; the frame goes
// on from the present state as if nothing had been held.
TEST_F(RewindProbe, ARejectedLoadEmptiesTheBufferAndPlayGoesOn) {
  const std::vector<Frame> plain = run("plain", 40, {});
  ASSERT_FALSE(plain.empty()) << err_;
  const std::vector<Frame> f = run("reject", 40, {"reject=25"}, "30 hold rewind 3\n");
  ASSERT_FALSE(f.empty()) << err_;
  EXPECT_EQ(count_of(err_, "[REWIND] a kept state did not load; rewind buffer emptied\n"), 3u) << err_;
  for (int i = 30; i <= 32; ++i) {
    EXPECT_EQ(f[i].flags, 0) << i;
    EXPECT_EQ(f[i].notice, 0) << i;
    EXPECT_EQ(f[i].count, 1u) << i;  // a fresh buffer with this tick's state
  }
  for (int i = 1; i <= 40; ++i) EXPECT_EQ(f[i].d, plain[i].d) << i;
  EXPECT_EQ(f[40].count, 9u);
}

// A buffer too small for two states is refused, once in the log, and the
// game runs on without captures.
TEST_F(RewindProbe, ABufferTooSmallForTwoStatesIsRefusedOnce) {
  const std::vector<Frame> f = run("small", 30, {"mb=1", "grow=10:600000"});
  ASSERT_FALSE(f.empty()) << err_;
  EXPECT_EQ(count_of(err_, "[REWIND] Could not keep "), 1u) << err_;
  EXPECT_TRUE(std::regex_search(err_, std::regex("\\[REWIND\\] Could not keep \\d+-byte states in 1 MB\n")));
  EXPECT_EQ(f[9].count, 9u);
  for (int i = 10; i <= 30; ++i) {
    EXPECT_EQ(f[i].cap, 0) << i;
    EXPECT_EQ(f[i].count, 0u) << i;
  }
}

// With two preemptive frames an input change at frame 100 takes effect as
// a change at frame 98 does without them.
TEST_F(RewindProbe, PreemptiveFramesMoveAChangeTwoTicksEarlier) {
  const std::vector<Frame> early = run("early", 110, {"change=98"});
  const std::vector<Frame> late = run("late", 110, {"change=100"});
  const std::vector<Frame> pre = run("pre", 110, {"preempt=2", "change=100"});
  ASSERT_FALSE(early.empty() || late.empty() || pre.empty()) << err_;
  for (int i = 1; i <= 110; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pre[i].d, i < 100 ? late[i].d : early[i].d);
    EXPECT_EQ(pre[i].replays, i < 100 ? 0u : 1u);
    EXPECT_EQ(pre[i].still, 1);
  }
  // The change is seen by the machine: without preemption the two runs differ.
  EXPECT_NE(late[100].d, early[100].d);
}

// A change on every frame replays every frame once the ring holds two
// states; the replayed ticks leave the window's picture and the sound
// device alone.
TEST_F(RewindProbe, AChangeEveryTickReplaysEveryTick) {
  const std::vector<Frame> f = run("toggle", 30, {"preempt=2", "toggle=1"});
  ASSERT_FALSE(f.empty()) << err_;
  for (int i = 1; i <= 30; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f[i].replays, unsigned(i > 2 ? i - 2 : 0));
    EXPECT_EQ(f[i].still, 1);
  }
}

}  // namespace
