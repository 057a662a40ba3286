// The wait-loop skip of the accessors: the turns it accounts at once leave
// the glue exactly as the same turns run one by one, it stops where the run
// would yield or a watchdog would look, and it stays out of the way where it
// does not apply.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/glue.h"
#include "core/glue_sched.h"
#include "core/machine.h"
#include "core/xlat.h"
#include "tests/core/glue_counts.h"
#include "tests/core/xlat_harness.h"

namespace {

constexpr uint32_t kHv = 0xC00008;
constexpr uint32_t kRamWord = 0xFF1234;
// MOVE.W abs.L,D7 / ANDI.W / CMPI.W / BNE: the raster wait's turn.
constexpr uint32_t kTurn[] = {16, 8, 8, 10};

struct WaitCase {
  uint32_t address = kHv;
  uint32_t frame_cycles = 300000;   // past the two-frame mark
  uint32_t spin_count = 0;          // reads of the address counted before the first turn
  int turns_before = 1;             // turns run one by one before the skip
};

struct Outcome {
  uint32_t skipped = 0;
  std::vector<uint64_t> counts;      // right after the skip (or the same turns run one by one)
  std::vector<uint64_t> after_next;  // after one more turn
  int slices = 0;
};

WaitCase g_setup;
Outcome g_out;
int g_mode = 0;  // 0: skip; 1: run g_out.skipped turns one by one instead

// One turn as translated code runs it: the read inside the first
// instruction, then the accounts.
uint16_t turn() {
  const uint16_t v = glue_read16(g_setup.address);
  for (const uint32_t c : kTurn) xlat_account(c);
  return v;
}

void probe() {
  uint16_t v = 0;
  for (int i = 0; i < g_setup.turns_before; ++i) v = turn();
  if (g_mode == 0) {
    g_out.skipped = glue_skip_read16_turns(g_setup.address, v, kTurn, 4);
  } else {
    for (uint32_t i = 0; i < g_out.skipped; ++i) turn();
  }
  g_out.counts = glue_counts();
  turn();
  g_out.after_next = glue_counts();
  xlat_rts();
}

Outcome run(const WaitCase& s, int mode, uint32_t turns = 0) {
  XlatHarness h;
  h.routine(0x001000, probe);
  h.install();
  g_setup = s;
  g_mode = mode;
  g_out = Outcome{};
  g_out.skipped = turns;
  h.ram16(kRamWord, 0x5555);
  g_bus_ring = GlueBusRing{};
  frame_cycles = s.frame_cycles;
  g_sched.spin_addr = s.spin_count ? s.address & 0xFFFFFF : 0;
  g_sched.spin_count = s.spin_count;
  const XlatRun r = h.run_on_fiber(0x001000, 8);
  EXPECT_TRUE(r.finished);
  Outcome out = g_out;
  out.slices = r.slices;
  return out;
}

TEST(WaitSkip, SkippedTurnsLeaveTheGlueAsTheTurnsRunOneByOne) {
  struct Row {
    const char* what;
    WaitCase s;
  };
  const Row rows[] = {
      {"past the two-frame mark", {}},
      {"below the deadline", {kHv, 0, 0, 1}},
      {"between the deadline and the two-frame mark", {kHv, kVblankDeadlineDefault, 0, 1}},
      {"the deadline crossed on the way", {kHv, kVblankDeadlineDefault - 200, 0, 1}},
      {"the two-frame mark crossed on the way", {kHv, kSyncBudgetThreshold - 150, 0, 1}},
      {"the spin detector's yield near", {kHv, 300000, 250, 1}},
      {"a work-RAM word", {kRamWord, 300000, 0, 1}},
      {"three turns into the slice", {kHv, 300000, 0, 3}},
  };
  for (const Row& row : rows) {
    glue_set_wait_skip(1);
    const Outcome skipped = run(row.s, 0);
    glue_set_wait_skip(0);
    const Outcome stepped = run(row.s, 1, skipped.skipped);
    glue_set_wait_skip(-1);
    EXPECT_GT(skipped.skipped, 0u) << row.what;
    EXPECT_EQ(skipped.counts, stepped.counts)
        << row.what << ", first difference at " << glue_counts_first_difference(skipped.counts, stepped.counts);
    EXPECT_EQ(skipped.after_next, stepped.after_next)
        << row.what << ", first difference at "
        << glue_counts_first_difference(skipped.after_next, stepped.after_next);
    EXPECT_EQ(skipped.slices, stepped.slices) << row.what;
  }
}

// The skip stops at the turn that yields: the next turn ends the slice, so
// the run needs a second one.
TEST(WaitSkip, TheTurnAfterTheSkipEndsTheSlice) {
  glue_set_wait_skip(1);
  const Outcome o = run(WaitCase{}, 0);
  glue_set_wait_skip(-1);
  // 42-cycle turns with a check after every instruction in a 488-cycle
  // slice: the first turn and ten skipped end at 462, and the 12th turn's
  // check after its CMPI (494) ends the slice.
  EXPECT_EQ(o.skipped, 10u);
  EXPECT_EQ(o.slices, 2);
}

// A turn more than the skip would take changes what the glue keeps: the
// comparison above would see a wrong count.
TEST(WaitSkip, OneTurnMoreThanTheSkipDiffers) {
  glue_set_wait_skip(1);
  const Outcome skipped = run(WaitCase{}, 0);
  glue_set_wait_skip(0);
  const Outcome more = run(WaitCase{}, 1, skipped.skipped + 1);
  glue_set_wait_skip(-1);
  EXPECT_NE(skipped.counts, more.counts);
}

TEST(WaitSkip, NothingIsSkippedWhereItDoesNotApply) {
  // Switched off.
  glue_set_wait_skip(0);
  EXPECT_EQ(run(WaitCase{}, 0).skipped, 0u);
  glue_set_wait_skip(1);
  // An address whose read has effects (the VDP status port).
  WaitCase status;
  status.address = 0xC00004;
  EXPECT_EQ(run(status, 0).skipped, 0u);
  // The spin detector's yield is the very next read.
  WaitCase spin;
  spin.spin_count = 255;
  EXPECT_EQ(run(spin, 0).skipped, 0u);
  glue_set_wait_skip(-1);
}

// One turn on an address, then the skip asked with the value read XOR
// `flip`, on the game fiber or on the calling thread; what it skipped.
uint32_t skip_after_a_turn(uint32_t address, uint16_t flip, bool on_fiber) {
  XlatHarness h;
  glue_set_wait_skip(1);
  static uint32_t skipped, addr;
  static uint16_t xor_value;
  skipped = 99;
  addr = address;
  xor_value = flip;
  h.routine(0x001000, [] {
    const uint16_t v = glue_read16(addr);
    for (const uint32_t c : kTurn) xlat_account(c);
    skipped = glue_skip_read16_turns(addr, uint16_t(v ^ xor_value), kTurn, 4);
    xlat_rts();
  });
  h.install();
  frame_cycles = 300000;
  if (on_fiber)
    EXPECT_TRUE(h.run_on_fiber(0x001000, 4).finished);
  else
    h.run_direct(0x001000);
  glue_set_wait_skip(-1);
  return skipped;
}

TEST(WaitSkip, AValueThatIsNotThereNowIsNotSkipped) {
  EXPECT_GT(skip_after_a_turn(kHv, 0, true), 0u);
  EXPECT_EQ(skip_after_a_turn(kHv, 0x0100, true), 0u);
}

// Outside a slice (a routine run on the calling thread) nothing ends a wait
// but the value itself: the turns run one by one.
TEST(WaitSkip, OffTheGameFiberNothingIsSkipped) {
  EXPECT_GT(skip_after_a_turn(kRamWord, 0, true), 0u);
  EXPECT_EQ(skip_after_a_turn(kRamWord, 0, false), 0u);
}

// ---- the interrupt driver's idle wait ----

struct IdleProbe {
  int ready = 0;
  int asked_on_fiber = 0, asked_elsewhere = 0;
  bool resumed = false;
  int starts = 0;
};
IdleProbe g_idle;

int idle_ready() {
  const bool on_fiber = fiber_current() == g_sched.game_fiber;
  ++(on_fiber ? g_idle.asked_on_fiber : g_idle.asked_elsewhere);
  return g_idle.ready;
}

void idle_routine() {
  ++g_idle.starts;
  glue_idle_until(idle_ready);
  g_idle.resumed = true;
  xlat_account(4);
  xlat_rts();
}

// Slices in the wait, then the predicate turns: what each slice leaves in
// the glue, and who asked the predicate.
struct IdleRun {
  std::vector<std::vector<uint64_t>> counts;
  IdleProbe probe;
};

IdleRun idle_run(int skip) {
  IdleRun out;
  glue_set_wait_skip(skip);
  XlatHarness h;
  h.routine(0x001000, idle_routine);
  h.install();
  g_bus_ring = GlueBusRing{};
  g_idle = IdleProbe{};
  h.run_on_fiber(0x001000, 1);
  for (int i = 0; i < 20; ++i) {
    if (i == 15) g_idle.ready = 1;
    glue_run_slice(488);
    out.counts.push_back(glue_counts());
  }
  out.probe = g_idle;
  glue_set_wait_skip(-1);
  return out;
}

TEST(IdleSkip, SlicesOfTheIdleWaitLeaveTheGlueAsThePollsDoWithoutSwitching) {
  const IdleRun on = idle_run(1);
  const IdleRun off = idle_run(0);
  ASSERT_EQ(on.counts.size(), off.counts.size());
  for (size_t i = 0; i < on.counts.size(); ++i)
    EXPECT_EQ(on.counts[i], off.counts[i])
        << "slice " << i << ", first difference at " << glue_counts_first_difference(on.counts[i], off.counts[i]);
  EXPECT_TRUE(on.probe.resumed);
  EXPECT_TRUE(off.probe.resumed);
  // Turned off, the fiber asks at every slice; on, the scheduler asks for it
  // and the fiber runs only when the answer has turned.
  EXPECT_EQ(off.probe.asked_elsewhere, 0);
  EXPECT_EQ(off.probe.asked_on_fiber, 17);
  EXPECT_EQ(on.probe.asked_on_fiber, 2);
  EXPECT_EQ(on.probe.asked_elsewhere, 16);
}

// A fiber reset while it waits is started afresh on the next slice, not
// taken for the wait.
TEST(IdleSkip, AFiberResetWhileWaitingStartsAfresh) {
  glue_set_wait_skip(1);
  XlatHarness h;
  h.routine(0x001000, idle_routine);
  h.install();
  g_idle = IdleProbe{};
  h.run_on_fiber(0x001000, 3);
  EXPECT_EQ(g_idle.starts, 1);
  XlatHarness::restart_fiber();
  glue_run_slice(488);
  EXPECT_EQ(g_idle.starts, 2);
  glue_set_wait_skip(-1);
}

}  // namespace
