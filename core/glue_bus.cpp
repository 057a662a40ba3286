// The accessors through which translated code and the interpreter reach
// memory and hardware. Each access is recorded in a small ring for crash
// reports, counted against the bus watchdog, charged against the slice's
// budget and watched for busy-waits, which give the processor back early.
// Below them, the wait loops: glue_skip_read16_turns and glue_run_wait_loop
// run a translated loop's turns as the accessors would, and plan how many
// can be accounted at once; the plan for a slice the scheduler gives a loop
// while the fiber is suspended in it (run_wait_slice) is made here too, so
// the scheduler reaches it only through the runner the loop hands it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/core_hooks.h"
#include "core/fiber.h"
#include "core/game_spec.h"
#include "core/glue.h"
#include "core/glue_sched.h"
#include "core/glue_state.h"
#include "core/machine.h"
#include "core/xlat.h"

namespace {

uint32_t g_indirect_calls = 0;

int g_wait_skip = -1;

bool g_frame_log_read = false;
FILE* g_frame_log = nullptr;

enum : uint8_t { kR8 = 0, kR16 = 1, kR32 = 2, kW8 = 3, kW16 = 4, kW32 = 5 };

inline void record(uint32_t a, uint8_t kind, int is_write) {
  if (++g_sched.bus_since_yield >= kBusWatchdogLimit) glue_bus_watchdog_abort(a, is_write);
  GlueBusRing& ring = g_bus_ring;
  ++ring.count;
  ring.entries[ring.index & 63] = BusAccess{a, kind};
  ++ring.index;
}

inline void charge() {
  g_sched.bus_cost += kBusAccessCost;
  if (g_sched.in_slice && !g_sched.in_service) glue_budget_check();
}

// Word or long reads of one address over and over are a busy-wait: give the
// rest of the slice away so the machine can change what is being waited on.
inline void spin_detect(uint32_t a) {
  GlueSched& s = g_sched;
  if (s.in_service) {
    s.spin_addr = 0;
    s.spin_count = 0;
    return;
  }
  if (a == s.spin_addr) {
    if (++s.spin_count > kSpinReadLimit) {
      if (s.thread_fiber) glue_yield(kYieldSpinRead, "spin-read");
      s.spin_count = 0;
    }
  } else {
    s.spin_addr = a;
    s.spin_count = 1;
  }
}

inline uint8_t ram_byte(uint32_t a) { return g_work_ram[a & 0xFFFF]; }

bool is_z80_ram(uint32_t a) { return a >= 0xA00000 && a <= 0xA0FFFF && (a & 0xE000) == 0; }

}  // namespace

uint8_t glue_read8(uint32_t address) {
  const uint32_t a = address & 0xFFFFFF;
  record(a, kR8, 0);
  GlueSched& s = g_sched;
  const bool poll = (a | 2) == 0xA01FFF || a == 0xA11100;
  if (!poll) {
    s.poll_addr = 0;
    s.poll_count = 0;
  } else {
    if (!s.in_slice || s.in_service) return 0;
    if (a == s.poll_addr) {
      if (++s.poll_count > kZ80PollLimit) return 0;
    } else {
      s.poll_addr = a;
      s.poll_count = 1;
    }
    glue_yield(kYieldZ80Poll, "z80-poll");
  }
  charge();
  uint16_t w = bus_read16(&g_machine.bus, a & ~1u);
  return (a & 1) ? uint8_t(w) : uint8_t(w >> 8);
}

uint16_t glue_read16(uint32_t address) {
  const uint32_t a = address & 0xFFFFFF;
  record(a, kR16, 0);
  spin_detect(a);
  charge();
  return bus_read16(&g_machine.bus, a);
}

uint32_t glue_read32(uint32_t address) {
  const uint32_t a = address & 0xFFFFFF;
  record(a, kR32, 0);
  spin_detect(a);
  charge();
  uint32_t hi = bus_read16(&g_machine.bus, a);
  return (hi << 16) | bus_read16(&g_machine.bus, (a + 2) & 0xFFFFFF);
}

void glue_write8(uint32_t address, uint8_t value) {
  const uint32_t a = address & 0xFFFFFF;
  record(a, kW8, 1);
  charge();
  bus_write8(&g_machine.bus, a, value);
}

void glue_write16(uint32_t address, uint16_t value) {
  const uint32_t a = address & 0xFFFFFF;
  record(a, kW16, 1);
  charge();
  bus_write16(&g_machine.bus, a, value);
}

void glue_write32(uint32_t address, uint32_t value) {
  const uint32_t a = address & 0xFFFFFF;
  record(a, kW32, 1);
  charge();
  bus_write16(&g_machine.bus, a, uint16_t(value >> 16));
  bus_write16(&g_machine.bus, (a + 2) & 0xFFFFFF, uint16_t(value));
}

void glue_push32(uint32_t value) {
  const uint32_t top = game_profile()->stack_top;
  if (top && g_cpu.a[7] > top) g_cpu.a[7] = top;
  g_cpu.a[7] -= 4;
  glue_write32(g_cpu.a[7], value & 0xFFFFFF);
}

void glue_reset_spin_detectors() {
  g_sched.spin_addr = 0;
  g_sched.spin_count = 0;
  g_sched.poll_addr = 0;
  g_sched.poll_count = 0;
}

// ---- wait loops

int glue_wait_skip() {
  if (g_wait_skip < 0) {
    const char* v = std::getenv("TRALVEN_WAIT_SKIP");
    g_wait_skip = (v && v[0] == '0') ? 0 : 1;
    if (!g_wait_skip) std::fprintf(stderr, "[WAIT_SKIP] off: wait loops run turn by turn\n");
  }
  return g_wait_skip;
}

void glue_set_wait_skip(int on) { g_wait_skip = on < 0 ? -1 : (on ? 1 : 0); }

namespace {

// Reads without side effects whose value only the scheduler's side moves.
inline bool wait_address(uint32_t a) { return (a & 0xFFFFF8) == 0xC00008 || a >= 0xFF0000; }

inline uint64_t turn_cycles(const uint32_t* charges, uint32_t count) {
  uint64_t per_turn = 0;
  for (uint32_t i = 0; i < count; ++i) per_turn += charges[i];
  return per_turn;
}

enum : uint32_t { kWaitRunning = 0, kWaitInAccount = 1, kWaitInReadCheck = 2 };

// A wait loop's progress. It lives on the stack of whoever runs the loop, so
// the game fiber's snapshot carries it; while the fiber is suspended in the
// loop the scheduler reaches it through g_wait and moves it on. Whoever
// runs the loop reads it afresh after every point where it may be suspended.
struct WaitTurns {
  const GlueWaitLoop* loop;
  uint32_t address;
  uint32_t context;
  uint32_t prefix[kGlueWaitLoopMax + 1];  // cycles of the turn's first i instructions
  uint16_t value;    // what the current turn's read gave
  uint32_t next;     // the current turn's next instruction (count: all run)
  uint32_t round;    // its last instruction said go round (once next == count)
  uint32_t reading;  // the next turn's read is made up to its value
  uint32_t spun;     // the next turn's read is recorded and its spin-detector yield made
  uint32_t where;    // the fiber is suspended in an account or a read's check
};
WaitTurns* g_wait = nullptr;
bool run_wait_slice();
// Out of line: the loop's own frame is where its progress lives, and the loop
// takes it back out of g_wait before the frame goes. The scheduler reaches
// it only through the runner it is handed (forgotten on a fiber reset).
[[gnu::noinline]] void share_wait(WaitTurns* w) {
  g_wait = w;
  glue_share_wait_slice(run_wait_slice);
}

// `reads` reads of `a` in the bus ring, as one by one (the last 64 kept).
void record_reads(uint32_t a, uint64_t reads) {
  GlueBusRing& ring = g_bus_ring;
  const uint32_t base = ring.index;
  for (uint64_t j = reads - std::min<uint64_t>(reads, 64); j < reads; ++j)
    ring.entries[(base + j) & 63] = BusAccess{a, kR16};
  ring.index = base + uint32_t(reads);
  ring.count += reads;
}

}  // namespace

// The turns run with nothing between them but their own accounting, so each
// one adds the same counts, and the only events that could end a run of them
// (a yield of the spin detector or of the budget, a watchdog, the frame count
// passing the deadline or the two-frame mark, which switches the sync's
// checks on) lie at positions computed here; the skip stops before the first
// of them and leaves it to the caller's next turn.
uint32_t glue_skip_read16_turns(uint32_t address, uint16_t value, const uint32_t* charges, uint32_t count) {
  const uint32_t a = address & 0xFFFFFF;
  GlueSched& s = g_sched;
  if (!count || !glue_wait_skip()) return 0;
  // Only a budgeted slice on the game fiber ends a wait; elsewhere the turns
  // run one by one.
  if (!s.in_slice || s.in_service || s.in_deferred_service || s.cycle_divisor > 1) return 0;
  if (!s.thread_fiber || !s.game_fiber || fiber_current() != s.game_fiber) return 0;
  if (!wait_address(a)) return 0;
  if (a != s.spin_addr || s.spin_count >= kSpinReadLimit) return 0;
  if (bus_peek16(&g_machine.bus, a) != value) return 0;

  const uint64_t per_turn = turn_cycles(charges, count);
  if (per_turn == 0) return 0;
  const uint64_t f0 = frame_cycles, t0 = tick_cycles, deadline = vblank_deadline;
  // What an instruction's account does at frame count f: 0 nothing more,
  // 1 the sync's watchdog, 2 the watchdog and the budget check.
  auto sync_class = [deadline](uint64_t f) { return f < deadline ? 0 : (f > kSyncBudgetThreshold ? 2 : 1); };
  const int cls = sync_class(f0 + charges[0]);

  uint64_t k = kSpinReadLimit - s.spin_count;
  if (s.bus_since_yield >= kBusWatchdogLimit - 1) return 0;
  k = std::min<uint64_t>(k, kBusWatchdogLimit - 1 - s.bus_since_yield);
  // With the divisor at 1 a budget check keeps budget + mark constant: the
  // slice ends at the first check at or past that tick.
  const int64_t end = int64_t(s.slice_budget) + int64_t(s.budget_mark);
  const int64_t room = end - 1 - int64_t(t0);
  if (room < 0) return 0;
  // The limits counted in cycles, least first and divided once (the least of
  // the quotients is the quotient of the least): the counters' range; the
  // budget, whose checks come at each read, and with class 2 after every
  // instruction as well (floor(room / p) + 1 turns otherwise); and every
  // account of the skipped turns in the first one's class.
  uint64_t cycles = UINT32_MAX - std::max(f0, t0);
  cycles = std::min<uint64_t>(cycles, cls == 2 ? uint64_t(room) : uint64_t(room) + per_turn);
  if (cls == 0) cycles = std::min<uint64_t>(cycles, deadline - 1 - f0);
  if (cls == 1) cycles = std::min<uint64_t>(cycles, kSyncBudgetThreshold - f0);
  k = std::min<uint64_t>(k, cycles / per_turn);
  if (cls >= 1) {
    const uint64_t done = insn_count - s.insn_at_yield;
    if (done > kInsnWatchdogLimit - 1) return 0;
    k = std::min<uint64_t>(k, (kInsnWatchdogLimit - 1 - done) / count);
  }
  if (k == 0) return 0;

  s.bus_since_yield += uint32_t(k);
  record_reads(a, k);
  s.spin_count += uint32_t(k);
  s.bus_cost += uint32_t(kBusAccessCost * k);
  const uint64_t last_check = cls == 2 ? t0 + k * per_turn : t0 + (k - 1) * per_turn;
  s.slice_budget = int32_t(end - int64_t(last_check));
  s.budget_mark = uint32_t(last_check);
  s.slice_stall = 0;
  insn_count += k * count;
  frame_cycles += uint32_t(k * per_turn);
  tick_cycles += uint32_t(k * per_turn);
  return uint32_t(k);
}

void glue_run_wait_loop(const GlueWaitLoop& loop, uint32_t context) {
  const uint32_t a = loop.address & 0xFFFFFF;
  const uint32_t count = loop.count;
  if (count == 0) return;  // no instruction, no turn
  GlueSched& s = g_sched;
  WaitTurns w{};
  w.loop = &loop;
  w.address = a;
  w.context = context;
  for (uint32_t i = 0; i < count && i < kGlueWaitLoopMax; ++i) w.prefix[i + 1] = w.prefix[i] + loop.charges[i];
  // Only the game fiber is suspended inside a slice; elsewhere the loop runs
  // to its end where it is.
  const bool shared = count <= kGlueWaitLoopMax && s.thread_fiber && s.game_fiber && fiber_current() == s.game_fiber;
  if (shared) share_wait(&w);
  // The rest of a read after its spin detector: the cost and the budget.
  auto charge_read = [&] {
    s.bus_cost += kBusAccessCost;
    w.reading = 1;
    if (s.in_slice && !s.in_service) {
      w.where = kWaitInReadCheck;
      glue_budget_check();
      w.where = kWaitRunning;
      if (shared) share_wait(&w);
    }
  };
  // Begin as a turn that went round: with the first read.
  w.next = count;
  w.round = 1;
  bool first = true;
  for (;;) {
    if (w.spun) {
      // The scheduler's slices ended at a read's spin-detector yield.
      w.spun = 0;
      s.spin_count = 0;
      charge_read();
      continue;
    }
    if (w.reading) {
      w.value = bus_read16(&g_machine.bus, a);
      w.reading = 0;
      w.next = 0;
    }
    if (w.next < count) {
      const uint32_t i = w.next;
      const bool round = loop.step(w.value, i, context);
      if (i + 1 == count) w.round = round;
      w.next = i + 1;
      w.where = kWaitInAccount;
      xlat_account(loop.charges[i]);
      w.where = kWaitRunning;
      if (shared) share_wait(&w);
      continue;
    }
    if (!w.round) break;
    // Round again: turns that read the same word skipped, then the next
    // turn's read as glue_read16 makes it.
    if (!first) glue_skip_read16_turns(a, w.value, loop.charges, count);
    first = false;
    record(a, kR16, 0);
    spin_detect(a);
    charge_read();
  }
  if (shared) {
    g_wait = nullptr;
    glue_share_wait_slice(nullptr);
  }
}

namespace {

// Instructions 0..last of a turn that read `value`, on the registers; what
// the last one answered.
bool run_steps(const WaitTurns& w, uint16_t value, uint32_t last) {
  bool round = true;
  for (uint32_t i = 0; i <= last; ++i) round = w.loop->step(value, i, w.context);
  return round;
}

// Whether turns of a loop go round, by the word read: a turn's outcome
// depends on its loop's steps, their count, the context and the value alone,
// and the same words come back frame after frame.
struct RoundNote {
  bool (*step)(uint16_t, uint32_t, uint32_t);
  uint32_t count;
  uint32_t context;
  uint16_t value;
  uint8_t round;
};
RoundNote g_round_notes[256];

// Runs the turn on the registers and puts them back, and notes the outcome.
[[gnu::noinline]] bool find_round(const WaitTurns& w, uint16_t value, RoundNote& note) {
  const GlueWaitLoop& loop = *w.loop;
  const M68kState saved = g_cpu;
  const bool round = run_steps(w, value, loop.count - 1);
  g_cpu = saved;
  note = RoundNote{loop.step, loop.count, w.context, value, uint8_t(round)};
  return round;
}

// Whether a turn that read `value` goes round, the registers untouched.
inline bool goes_round(const WaitTurns& w, uint16_t value) {
  const GlueWaitLoop& loop = *w.loop;
  RoundNote& note = g_round_notes[(value >> 8 ^ value) & 0xFF];
  if (note.step == loop.step && note.count == loop.count && note.context == w.context && note.value == value)
    return note.round != 0;
  return find_round(w, value, note);
}

// The first instruction j >= from whose account brings the turn, taken up at
// instruction `from`, `cycles` or more on (the turn's last one at most).
uint32_t instruction_reaching(const WaitTurns& w, uint32_t from, uint32_t cycles) {
  const uint32_t count = w.loop->count;
  const uint32_t target = w.prefix[from] + cycles;
  uint32_t j = from;
  while (j + 1 < count && w.prefix[j + 1] < target) ++j;
  return j;
}

// What a slice of a wait loop does, as run_wait_slice works it out.
struct SlicePlan {
  uint64_t cycles = 0, insns = 0, reads = 0;
  uint64_t check_at = 0;  // the tick of the slice's last budget check
  uint16_t value_after = 0;
  uint32_t next_after = 0, reading_after = 0, round_after = 1;
  int64_t last = -1;  // the last instruction run of the turn the slice ends in
  bool spin_yield = false;
};

// Before the two-frame mark only reads check the budget: the slice ends at
// the first read at or past its end, after whole turns.
bool plan_reads_check(const WaitTurns& w, SlicePlan& p, uint32_t n, uint32_t rest, uint32_t from, uint16_t v,
                      uint64_t t0) {
  const uint32_t count = w.loop->count, per_turn = w.prefix[count];
  const uint32_t whole = n <= rest ? 0 : (n - rest + per_turn - 1) / per_turn;
  if (whole > 0 && !goes_round(w, v)) return false;
  if (whole > 0) p.value_after = v;
  p.cycles = rest + uint64_t(whole) * per_turn;
  p.insns = (count - from) + uint64_t(whole) * count;
  p.reads = uint64_t(whole) + 1;
  p.reading_after = 1;
  p.next_after = count;
  if (p.insns > 0) p.last = count - 1;
  p.check_at = t0 + p.cycles;
  return true;
}

// The spin detector yields at read `overflow`, before that read's cost and
// check: the slice ends there, after the turns before it.
void end_at_spin_yield(const WaitTurns& w, SlicePlan& p, uint64_t overflow, uint32_t rest, uint32_t from, uint16_t v,
                       uint16_t current, uint64_t t0, bool checks_at_accounts) {
  const uint32_t count = w.loop->count, per_turn = w.prefix[count];
  const uint64_t before = overflow - 1;  // turns of the new word run through
  p.cycles = rest + before * per_turn;
  p.insns = (count - from) + before * count;
  p.reads = overflow;
  p.value_after = before > 0 ? v : current;
  p.next_after = count;
  p.round_after = 1;
  p.reading_after = 0;
  p.last = p.insns > 0 ? int64_t(count) - 1 : -1;
  if (checks_at_accounts)
    p.check_at = t0 + p.cycles;
  else
    p.check_at = before > 0 ? t0 + rest + (before - 1) * per_turn : t0;
  p.spin_yield = true;
}

// What the suspended fiber would do with the slice: run the turns from where
// the loop stands (the read it was suspended in completing with the word
// there now, the same for every read of the slice, the line being fixed)
// until a budget check finds the slice spent. Past the two-frame mark every
// account checks the budget and reads never find it spent (nothing was
// charged since the account before); before it, only reads check it. The
// slice is given to the fiber instead whenever anything else could happen on
// the way: a turn that leaves the loop, the mark crossed within the slice, a
// watchdog, the spin detector's yield, a counter wrap.
bool run_wait_slice() {
  WaitTurns* const wp = g_wait;
  GlueSched& s = g_sched;
  if (!wp || wp->where == kWaitRunning || !glue_wait_skip()) return false;
  if (s.yield_reason != (wp->spun ? kYieldSpinRead : kYieldCycleBudget)) return false;
  if (!s.in_slice || s.in_service || s.in_deferred_service || s.cycle_divisor > 1) return false;
  WaitTurns& w = *wp;
  if (!wait_address(w.address)) return false;
  const uint32_t count = w.loop->count;
  const uint32_t per_turn = w.prefix[count];
  if (per_turn == 0) return false;
  const uint64_t t0 = tick_cycles, f0 = frame_cycles;
  const int64_t end = int64_t(s.slice_budget) + int64_t(s.budget_mark);
  if (end <= int64_t(t0) || end - int64_t(t0) > INT32_MAX) return false;
  const uint32_t n = uint32_t(end - int64_t(t0));
  const uint16_t v = bus_peek16(&g_machine.bus, w.address);
  // After a slice that ended at a read's spin-detector yield, the slice
  // begins with the rest of that read: the detector cleared, the read's cost,
  // and its budget check, which finds the new slice whole.
  const bool spun = w.spun != 0;
  const uint64_t spins = spun ? 0 : (s.spin_addr == w.address ? s.spin_count : 0);
  if (spins > kSpinReadLimit) return false;
  // The current turn: the one whose read completes now, or the one under way.
  const bool reading = spun || w.reading;
  const uint16_t current = reading ? v : w.value;
  const uint32_t from = reading ? 0 : w.next;
  const uint32_t rest = per_turn - w.prefix[from];
  const bool checks_at_accounts = f0 >= vblank_deadline && f0 > kSyncBudgetThreshold;
  // Whether the current turn goes round, once its last instruction has run.
  const bool current_round = from == count ? w.round != 0 : goes_round(w, current);

  SlicePlan p;
  p.value_after = current;
  p.next_after = count;
  if (checks_at_accounts) {
    // The slice ends in the turn whose account reaches its end.
    uint32_t j = 0;
    if (n <= rest) {
      j = instruction_reaching(w, from, n);
      p.cycles = w.prefix[j + 1] - w.prefix[from];
      p.insns = j + 1 - from;
    } else {
      if (!current_round) return false;
      const uint32_t beyond = n - rest;
      const uint32_t whole = (beyond - 1) / per_turn;  // turns of the new word run through
      if (whole > 0 && !goes_round(w, v)) return false;
      j = instruction_reaching(w, 0, beyond - whole * per_turn);
      p.cycles = rest + uint64_t(whole) * per_turn + w.prefix[j + 1];
      p.insns = (count - from) + uint64_t(whole) * count + j + 1;
      p.reads = uint64_t(whole) + 1;
      p.value_after = v;
    }
    p.next_after = j + 1;
    if (p.next_after == count) p.round_after = goes_round(w, p.value_after);
    p.last = j;
    p.check_at = t0 + p.cycles;
  } else if (!current_round || !plan_reads_check(w, p, n, rest, from, v, t0)) {
    return false;
  }
  // The spin detector yields at the read that counts past its limit.
  const uint64_t yield_read = kSpinReadLimit + 1 - spins;
  if (p.reads >= yield_read) end_at_spin_yield(w, p, yield_read, rest, from, v, current, t0, checks_at_accounts);
  const uint64_t cycles = p.cycles, insns = p.insns, reads = p.reads;
  const bool spin_yield = p.spin_yield;
  if (!checks_at_accounts && f0 + cycles > kSyncBudgetThreshold) return false;
  if (f0 + cycles > UINT32_MAX || t0 + cycles > UINT32_MAX) return false;
  if (insns > kInsnWatchdogLimit - 1 - (insn_count - s.insn_at_yield)) return false;
  if (uint64_t(s.bus_since_yield) + reads >= kBusWatchdogLimit) return false;

  if (p.last >= 0) run_steps(w, p.value_after, uint32_t(p.last));
  record_reads(w.address, reads);
  if (reads || spun) {
    s.spin_addr = w.address;
    s.spin_count = uint32_t(spins + reads);
  }
  s.bus_cost += uint32_t(kBusAccessCost * (reads - (spin_yield ? 1 : 0) + (spun ? 1 : 0)));
  insn_count += insns;
  frame_cycles += uint32_t(cycles);
  tick_cycles += uint32_t(cycles);
  s.budget_mark = uint32_t(p.check_at);
  s.slice_budget = int32_t(end - int64_t(p.check_at));
  s.slice_stall = 0;
  if (spin_yield) {
    s.bus_since_yield += uint32_t(reads);
    s.yield_reason = kYieldSpinRead;
  } else {
    s.bus_since_yield = 0;
    s.yield_reason = kYieldCycleBudget;
  }
  w.value = p.value_after;
  w.next = p.next_after;
  w.round = p.round_after;
  w.reading = p.reading_after;
  w.spun = spin_yield;
  return true;
}

}  // namespace

// ---- peeks and pokes

uint8_t glue_peek8(uint32_t address) { return bus_peek8(&g_machine.bus, address & 0xFFFFFF); }
uint16_t glue_peek16(uint32_t address) { return bus_peek16(&g_machine.bus, address & 0xFFFFFF); }
uint32_t glue_peek32(uint32_t address) {
  const uint32_t a = address & 0xFFFFFF;
  return uint32_t(bus_peek16(&g_machine.bus, a)) * 65536u + bus_peek16(&g_machine.bus, (a + 2) & 0xFFFFFF);
}

void glue_poke8(uint32_t address, uint8_t value) {
  const uint32_t a = address & 0xFFFFFF;
  if (a >= 0xFF0000)
    g_work_ram[a & 0xFFFF] = value;
  else if (is_z80_ram(a))
    g_machine.bus.z80_ram[a & 0x1FFF] = value;
  else
    bus_write8(&g_machine.bus, a, value);
}

void glue_poke16(uint32_t address, uint16_t value) {
  const uint32_t a = address & 0xFFFFFF;
  if (a >= 0xFF0000) {
    g_work_ram[a & 0xFFFF] = uint8_t(value >> 8);
    g_work_ram[(a + 1) & 0xFFFF] = uint8_t(value);
  } else if (is_z80_ram(a)) {
    g_machine.bus.z80_ram[a & 0x1FFF] = uint8_t(value >> 8);
  } else {
    bus_write16(&g_machine.bus, a, value);
  }
}

void glue_poke32(uint32_t address, uint32_t value) {
  const uint32_t a = address & 0xFFFFFF;
  glue_poke16(a, uint16_t(value >> 16));
  glue_poke16((a + 2) & 0xFFFFFF, uint16_t(value));
}

// ---- ring and counters

uint32_t glue_indirect_call_count() { return g_indirect_calls; }

void hybrid_jmp(uint32_t address) {
  ++g_indirect_calls;
  call_by_address(address);
}

void call_interpret(uint32_t address) {
  ++g_indirect_calls;
  call_by_address(address);
}

// ---- frame end, frame log, restart

void glue_frame_end() {
  g_sched.bus_cost = 0;
  glue_frame_log(glue_frame);
  glue_frame += 1;
  core_hooks().evidence_tick();
}

void glue_frame_log(uint64_t frame) {
  if (!g_frame_log_read) {
    g_frame_log_read = true;
    const char* name = std::getenv("TRALVEN_FRAME_LOG");
    if (name && *name) g_frame_log = std::fopen(name, "w");
  }
  if (!g_frame_log || frame > 9999) return;
  const GameProfile* p = game_profile();
  auto w16 = [](uint32_t off) { return unsigned((ram_byte(off) << 8) | ram_byte(off + 1)); };
  uint32_t c = p->vblank_counter_addr & 0xFFFF;
  unsigned long cnt = (unsigned long)w16(c) << 16 | w16(c + 2);
  uint32_t o = p->object0_addr & 0xFFFF;
  std::fprintf(g_frame_log, "F%03llu mode=%02X vbl=%02X cnt=%04X scrl=%04X plc=%04X fcnt=%08lX obj0=%02X/%02X\n",
               (unsigned long long)frame, ram_byte(p->mode_addr), ram_byte(p->vblank_routine_addr), w16(0xF628),
               w16(0xF700), w16(0xF680), cnt, ram_byte(o), ram_byte(o + 1));
  std::fflush(g_frame_log);
}

