// The wait-loop skip of the accessors: the turns it accounts at once leave
// the glue exactly as the same turns run one by one, it stops where the run
// would yield or a watchdog would look, and it stays out of the way where it
// does not apply. Wait loops run by the glue: the slices the scheduler gives
// their turns without switching to the game fiber leave the glue and the
// registers as the turns run on the fiber do.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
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
      {"the cycle count wrapping on the way", {kHv, UINT32_MAX - 150, 0, 1}},
      {"the spin detector's yield near", {kHv, 300000, kSpinReadLimit - 6, 1}},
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
  spin.spin_count = kSpinReadLimit - 1;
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

// ---- wait loops run by the scheduler ----

// Where each step of the loops below ran.
int g_steps_on_fiber = 0, g_steps_elsewhere = 0;

void count_step() { ++(fiber_current() == g_sched.game_fiber ? g_steps_on_fiber : g_steps_elsewhere); }

// MOVE.W $C00008,D7 / ANDI.W #$FF00,D7 / CMPI.W #line,D7 / BNE: a wait for
// the start of a line, as the game waits.
bool line_step(uint16_t hv, uint32_t index, uint32_t line) {
  count_step();
  switch (index) {
    case 0:
      xlat_put<16>(g_cpu.d[7], xlat_move<16>(hv));
      return true;
    case 1:
      xlat_put<16>(g_cpu.d[7], xlat_and<16>(0xFF00, g_cpu.d[7]));
      return true;
    case 2:
      xlat_cmp<16>(uint16_t(line), g_cpu.d[7]);
      return true;
    default:
      return xlat_cond(kCcNe);
  }
}
constexpr uint32_t kLineCharges[] = {16, 8, 8, 10};
constexpr GlueWaitLoop kLineLoop = {kHv, kLineCharges, 4, line_step};

// MOVE.W $FF1234,D3 / CMPI.W #n,D3 / BNE: a wait for a work-RAM word.
bool word_step(uint16_t value, uint32_t index, uint32_t target) {
  count_step();
  switch (index) {
    case 0:
      xlat_put<16>(g_cpu.d[3], xlat_move<16>(value));
      return true;
    case 1:
      xlat_cmp<16>(uint16_t(target), g_cpu.d[3]);
      return true;
    default:
      return xlat_cond(kCcNe);
  }
}
constexpr uint32_t kWordCharges[] = {16, 8, 10};
constexpr GlueWaitLoop kWordLoop = {kRamWord, kWordCharges, 3, word_step};
// The same loop charged a cycle an instruction: over a hundred reads a
// slice, so the spin detector yields every other slice.
constexpr uint32_t kTinyCharges[] = {1, 1, 1};
constexpr GlueWaitLoop kTinyLoop = {kRamWord, kTinyCharges, 3, word_step};

struct LoopCase {
  const char* what;
  const GlueWaitLoop* loop;
  uint32_t frame_cycles;        // at the start
  int slices;                   // slices run after the first
  std::vector<int> lengths;     // slice lengths, over and over
  int target_at;                // the slice from which the word is the target
  bool service = false;         // a service between slices reads another address
  bool scheduler_runs = true;   // the scheduler gives most slices their turns
};

const LoopCase* g_case = nullptr;
bool g_loop_done = false;

// The word the loop reads in slice i (the HV counter's line, or the RAM word).
uint16_t word_in_slice(const LoopCase& c, int i) {
  if (c.loop == &kLineLoop) return uint16_t(i >= c.target_at ? 0xEE : 0x10 + i % 200);
  return uint16_t(i >= c.target_at ? 0x4242 : 0x1000 + i / 3);
}

void loop_routine() {
  const LoopCase& c = *g_case;
  xlat_account(12);  // something before the wait: the turns begin off the slice's start
  glue_run_wait_loop(*c.loop, c.loop == &kLineLoop ? 0xEE00 : 0x4242);
  g_loop_done = true;
  xlat_account(4);
  xlat_rts();
}

struct LoopRun {
  std::vector<std::vector<uint64_t>> counts;  // after each slice
  int done_at = -1;
  int steps_on_fiber = 0, steps_elsewhere = 0;
  std::set<uint64_t> slice_end_registers;  // D7/D3 and the flags at slice ends
};

LoopRun loop_run(const LoopCase& c, int skip) {
  LoopRun out;
  glue_set_wait_skip(skip);
  XlatHarness h;
  h.routine(0x001000, loop_routine);
  h.install();
  g_case = &c;
  g_loop_done = false;
  g_bus_ring = GlueBusRing{};
  frame_cycles = c.frame_cycles;
  g_machine.vdp.hblank = 0;
  auto set_word = [&](int i) {
    const uint16_t w = word_in_slice(c, i);
    if (c.loop == &kLineLoop)
      g_machine.vdp.line = w;
    else
      h.ram16(kRamWord, w);
  };
  set_word(0);
  g_steps_on_fiber = g_steps_elsewhere = 0;
  h.run_on_fiber(0x001000, 1);
  for (int i = 1; i <= c.slices; ++i) {
    if (c.service) {
      // What an interrupt handler's read does between two slices.
      g_sched.in_service = 1;
      glue_read16(0xFF0100);
      g_sched.in_service = 0;
    }
    set_word(i);
    glue_run_slice(c.lengths[size_t(i) % c.lengths.size()]);
    out.counts.push_back(glue_counts());
    if (g_loop_done && out.done_at < 0) out.done_at = i;
    out.slice_end_registers.insert(uint64_t(g_cpu.d[3] ^ g_cpu.d[7]) << 8 | (g_cpu.sr & 0x1F));
  }
  out.steps_on_fiber = g_steps_on_fiber;
  out.steps_elsewhere = g_steps_elsewhere;
  glue_set_wait_skip(-1);
  return out;
}

TEST(WaitLoop, SlicesTheSchedulerRunsLeaveTheGlueAndRegistersAsTheFiberDoes) {
  const std::vector<int> full = {488};
  const std::vector<int> ragged = {488, 37, 5, 300, 1, 488, 90, 41, 42, 43};
  const LoopCase rows[] = {
      {"a line, past the two-frame mark", &kLineLoop, 300000, 80, full, 60},
      {"a line, below the deadline", &kLineLoop, 0, 80, full, 60},
      {"a line, ragged slices past the mark", &kLineLoop, 300000, 120, ragged, 100},
      {"a line, ragged slices below the deadline", &kLineLoop, 0, 120, ragged, 100},
      {"a line, the deadline crossed", &kLineLoop, kVblankDeadlineDefault - 3000, 60, full, 50},
      {"a line, the two-frame mark crossed", &kLineLoop, kSyncBudgetThreshold - 5000, 60, full, 50},
      {"a line, the cycle count wrapping", &kLineLoop, UINT32_MAX - 3000, 60, full, 50},
      {"a line, ragged slices, the cycle count wrapping", &kLineLoop, UINT32_MAX - 3000, 120, ragged, 100},
      {"a line, a service read between slices", &kLineLoop, 300000, 80, full, 60, true},
      {"a line, reached in the first slice", &kLineLoop, 300000, 10, full, 0, false, false},
      {"a work-RAM word, past the mark", &kWordLoop, 300000, 80, ragged, 70},
      {"a work-RAM word, below the deadline", &kWordLoop, 0, 80, full, 70},
      {"a work-RAM word, the cycle count wrapping", &kWordLoop, UINT32_MAX - 3000, 80, ragged, 70},
      {"a work-RAM word, one-cycle instructions past the mark", &kTinyLoop, 300000, 40, ragged, 30},
      {"a work-RAM word, one-cycle instructions below the deadline", &kTinyLoop, 0, 40, ragged, 30},
  };
  for (const LoopCase& row : rows) {
    const LoopRun on = loop_run(row, 1);
    const LoopRun off = loop_run(row, 0);
    ASSERT_EQ(on.counts.size(), off.counts.size()) << row.what;
    for (size_t i = 0; i < on.counts.size(); ++i)
      ASSERT_EQ(on.counts[i], off.counts[i])
          << row.what << ": slice " << i + 1 << ", first difference at "
          << glue_counts_first_difference(on.counts[i], off.counts[i]);
    EXPECT_GE(on.done_at, 0) << row.what << ": the wait ended";
    EXPECT_EQ(on.done_at, off.done_at) << row.what;
    EXPECT_EQ(off.steps_elsewhere, 0) << row.what << ": switched off, every turn runs on the fiber";
    if (row.scheduler_runs) {
      EXPECT_GT(on.steps_elsewhere, 0) << row.what;
      EXPECT_LT(on.steps_on_fiber * 3, off.steps_on_fiber) << row.what << ": most turns were the scheduler's";
    }
  }
}

// The word the loop waits for arriving at every phase of a turn and of
// slices of every length: among them, slices that end on the very account
// of the turn that leaves the loop.
TEST(WaitLoop, TheWordArrivingAtAnyPointOfATurnEndsTheLoopAlike) {
  const std::vector<int> lengths = {488, 3, 29, 488, 17, 41, 11, 488, 7, 23, 5, 19};
  int rows = 0;
  for (const GlueWaitLoop* loop : {&kLineLoop, &kWordLoop}) {
    for (const uint32_t f : {300000u, 0u}) {
      for (int target_at = 10; target_at < 40; ++target_at) {
        const LoopCase row = {"", loop, f, target_at + 4, lengths, target_at};
        const LoopRun on = loop_run(row, 1);
        const LoopRun off = loop_run(row, 0);
        ASSERT_EQ(on.counts, off.counts) << "word arriving in slice " << target_at << ", frame count " << f;
        ASSERT_EQ(on.done_at, off.done_at);
        ASSERT_GE(on.done_at, target_at);
        ++rows;
      }
    }
  }
  EXPECT_EQ(rows, 120);
}

// A wait longer than the spin detector's count (it yields at every read past
// its limit): the fiber runs the wait's first slice and its last, the scheduler
// every slice between, those that end at the detector's yield included.
TEST(WaitLoop, TheSchedulerRunsTheSlicesAcrossTheSpinDetectorsYields) {
  for (const uint32_t f : {300000u, 0u}) {
    const LoopCase row = {"", &kLineLoop, f, 110, {488}, 100};
    const LoopRun first = loop_run({"", &kLineLoop, f, 0, {488}, 100}, 1);
    const LoopRun on = loop_run(row, 1);
    const LoopRun off = loop_run(row, 0);
    ASSERT_EQ(on.counts, off.counts);
    ASSERT_EQ(on.done_at, 100);
    // 488-cycle slices of 42-cycle turns: the detector yields four times.
    EXPECT_GE(off.steps_on_fiber, 4 * int(kSpinReadLimit + 1) * 4);
    // The first slice, then the few turns of the last one (to the line and
    // the turn that leaves the loop).
    EXPECT_LE(on.steps_on_fiber - first.steps_on_fiber, 2 * 4) << "frame count " << f;
  }
}

// The slices end at different instructions of a turn, which leave different
// registers: the comparison above sees them.
TEST(WaitLoop, SlicesEndAtDifferentInstructionsOfATurn) {
  const LoopCase row = {"ragged", &kLineLoop, 300000, 120, {488, 37, 5, 300, 1, 488, 90, 41, 42, 43}, 100};
  EXPECT_GE(loop_run(row, 1).slice_end_registers.size(), 3u);
}

// A fiber reset while it is suspended in a wait loop starts afresh on the
// next slice: the scheduler does not take it for the loop.
TEST(WaitLoop, AFiberResetWhileInTheLoopStartsAfresh) {
  static int starts;
  starts = 0;
  glue_set_wait_skip(1);
  XlatHarness h;
  h.routine(0x001000, [] {
    ++starts;
    glue_run_wait_loop(kWordLoop, 0x4242);
    xlat_rts();
  });
  h.install();
  h.ram16(kRamWord, 0x1000);
  frame_cycles = 300000;
  h.run_on_fiber(0x001000, 3);
  EXPECT_EQ(starts, 1);
  XlatHarness::restart_fiber();
  glue_run_slice(488);
  EXPECT_EQ(starts, 2);
  glue_set_wait_skip(-1);
}

}  // namespace
