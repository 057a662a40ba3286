// The frame loop and the scheduler. The main thread, converted into the
// scheduler's fiber, runs 262 scan lines per frame; the game runs on a fiber
// of its own and gives the processor back only at yield points. Interrupts
// are serviced synchronously on the scheduler's side between two lines.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chips/vdp.h"
#include "chips/z80_cpu.h"
#include "core/core_hooks.h"
#include "core/fiber.h"
#include "core/game_spec.h"
#include "core/glue.h"
#include "core/glue_sched.h"
#include "core/glue_state.h"
#include "core/m68k_interp.h"
#include "core/machine.h"
#include "platform/dirs.h"

// Each line of a frame starts with glue_run_slice switching to the game fiber, which runs until
// its wait, its polls or the budget check call glue_yield and switch back. The Z80 then catches
// up, interrupts are raised and the line is drawn. Handlers normally run over registers saved by
// service_irq, and the cycles they use become owed_cycles, repaid out of later slices. g_sched
// holds the flags that tie this together: in_wait and boundary_reached stop slices, while
// in_service stops budget checks and polls inside a handler.
GlueSched g_sched = [] {
  GlueSched s{};
  // The one field that does not start at zero: cycles are charged undivided until glue_run_slice
  // asks the game's hook for a divisor.
  s.cycle_divisor = 1;
  return s;
}();

namespace {

// -1 means the environment has not been read yet; after the first query it holds 0 or 1.
int g_force_interp = -1;
int g_interleave_irq = -1;
// A separate flag, because 0 is also a valid cached result for g_cosim_pc.
int g_cosim_read = 0;
uint32_t g_cosim_pc = 0;

// Unset, empty, or anything beginning with '0' counts as off, so "0" and "01" are off while "no"
// is on.
int env_on(const char* name) {
  const char* v = std::getenv(name);
  return (v && v[0] && v[0] != '0') ? 1 : 0;
}

// Index line and mapped pixels of one rendered line; wide enough for the
// widest widened line the renderer can produce.
uint8_t g_index_line[2048];
uint32_t g_pixel_line[2048];

// The interrupt driver's idle wait, while the game fiber is suspended in it:
// the driver's readiness test and the fiber's snapshot bound at that yield
// (a function of its saved stack pointer, so a fiber reset or loaded since
// no longer matches). Not saved: a load forgets it.
int (*g_idle_ready)() = nullptr;
size_t g_idle_bound = 0;

// A wait loop's slice runner while the game fiber runs one, and the fiber's
// snapshot bound when it was last suspended (not saved either).
bool (*g_wait_slice)() = nullptr;
size_t g_wait_bound = 0;

bool on_game_fiber() {
  return g_sched.thread_fiber && g_sched.game_fiber && fiber_current() == g_sched.game_fiber;
}

// What a handler may disturb and the interrupted game must find unchanged: the registers, a
// pending unwind, and the 256 bytes of work RAM below the service stack pointer.
struct SavedService {
  M68kState regs;
  int32_t pending_unwind;
  uint8_t ram[256];
  uint32_t ram_base;
};

// Moves a7 to the profile's service_sp after the copy, so the handler pushes into the saved window
// and not onto the game's own stack. With service_sp at $FFFF00 the window starts at $FFFE00, work
// RAM offset $FE00. Pushes deeper than 256 bytes fall outside what is put back.
void save_for_service(SavedService* s) {
  s->regs = g_cpu;
  s->pending_unwind = pending_unwind;
  pending_unwind = 0;
  uint32_t sp = game_profile()->service_sp;
  s->ram_base = sp - 256;
  for (uint32_t i = 0; i < 256; ++i) s->ram[i] = g_work_ram[(s->ram_base + i) & 0xFFFF];
  g_cpu.a[7] = sp;
}

// Work RAM outside the window keeps what the handler wrote, which is how its results reach the
// game; its register values are dropped.
void restore_after_service(const SavedService* s) {
  for (uint32_t i = 0; i < 256; ++i) g_work_ram[(s->ram_base + i) & 0xFFFF] = s->ram[i];
  pending_unwind = s->pending_unwind;
  g_cpu = s->regs;
}

void run_irq_handler(int level) {
  const GameSpec* spec = game_spec();
  if (glue_force_interp()) {
    // Autovectors 30 and 28 at four bytes each: level 6 reads its handler address from $78, and
    // any other level reads the level 4 one from $70.
    uint32_t vec = level == 6 ? 0x78 : 0x70;
    m68k_interp_run_handler(glue_rom_long(vec) & 0xFFFFFF);
  } else if (level == 6) {
    if (spec->vblank_entry) spec->vblank_entry();
  } else if (spec->hblank_entry) {
    spec->hblank_entry();
  }
}

// Runs a handler to its end while the game fiber stays suspended. Glue state is changed in pairs
// around run_irq_handler, so an early return between them would leave the clock base, the unwind
// target or in_service wrong for the game.
void service_irq(int level, MachineState* machine) {
  SavedService saved;
  save_for_service(&saved);
  uint32_t clock_base = m68k_clock_base;
  g_sched.in_service = 1;
  // Chosen so that base plus tick_cycles times 7 equals the Z80's present time when the handler
  // starts; the game's own base returns afterwards.
  m68k_clock_base = z80_time_mclk() - tick_cycles * 7;
  *unwind_target = 0;
  uint8_t vblank_flag = machine->vdp.vblank;
  if (level == 6) machine->vdp.vblank = 1;
  uint32_t t0 = tick_cycles;
  // The handler unwinds through a flag of its own, so its unwinding cannot be mistaken for the
  // game's.
  unwind_target = &unwind_service;
  unwind_service = 0;
  run_irq_handler(level);
  // The handler's cycles stay in tick_cycles as well, but they are not charged twice:
  // glue_run_slice takes a fresh budget_mark at the start of the slice.
  g_sched.owed_cycles += tick_cycles - t0;
  if (g_sched.owed_cycles != 0) {
    if (level == 6)
      g_sched.owed_level = 6;
    else if (g_sched.owed_level <= 3)
      g_sched.owed_level = 4;
  }
  unwind_target = &unwind_normal;
  unwind_normal = 0;
  m68k_clock_base = clock_base;
  if (level == 6) machine->vdp.vblank = vblank_flag;
  g_sched.in_service = 0;
  restore_after_service(&saved);
  // Only level 6 ends the game's wait. After a level 4 service a waiting game goes on waiting.
  if (level == 6) g_sched.in_wait = 0;
}


}  // namespace

uint32_t glue_rom_long(uint32_t address) {
  return (uint32_t(bus_peek16(&g_machine.bus, address)) << 16) | bus_peek16(&g_machine.bus, address + 2);
}

// ---- environment switches

int glue_force_interp() {
  if (g_force_interp < 0) {
    g_force_interp = env_on("TRALVEN_FORCE_INTERP");
    if (g_force_interp) std::fprintf(stderr, "[FORCE_INTERP] enabled — m68k_interp drives the game\n");
  }
  return g_force_interp;
}

int glue_interleave_irq() {
  if (g_interleave_irq < 0) g_interleave_irq = env_on("TRALVEN_INTERLEAVE_IRQ");
  return g_interleave_irq;
}

uint32_t glue_cosim_waitvbl_pc() {
  if (!g_cosim_read) {
    g_cosim_read = 1;
    const char* v = std::getenv("TRALVEN_COSIM_WAITVBL_PC");
    // Read as hexadecimal and cut to 24 bits; unset, empty or unparsable text gives 0.
    g_cosim_pc = (v && *v) ? uint32_t(std::strtoul(v, nullptr, 16)) & 0xFFFFFF : 0;
  }
  return g_cosim_pc;
}

// ---- frame loop

void machine_run_frame(LineCallback callback, void* user) {
  MachineState* m = &g_machine;
  // Read once, so a change of display height in mid-frame affects the number of drawn lines from
  // the next frame on. Interlace, in contrast, is read for each line.
  const int active = vdp_active_lines(&m->vdp);
  for (int line = 0; line < int(kMachineLinesPerFrame); ++line) {
    // The line's events are worked out before the processors run, but the interrupts they ask for
    // are raised only after both have had the line.
    int flags = vdp_line_event(&m->vdp, line);
    z80_line_clock = 0;
    machine_line = uint32_t(line);
    line_clock = uint32_t(line) * kMachineMclkPerLine;
    // 488 cycles on each of 262 lines make the 127,856 cycles of a frame.
    glue_run_slice(488);
    // A level 6 interrupt that was masked when raised gets another chance after each slice, since
    // the game may have lowered its mask meanwhile.
    glue_deliver_vblank(m);
    if (m->bus.reset_off && !m->bus.busreq) {
      // A reset takes effect only once the Z80 is free to run, and only once for each request.
      if (m->bus.reset_pending) {
        m->bus.reset_pending = 0;
        machine_z80_reset(&m->z80);
      }
      m->z80.cycles = 0;
      // c is the position in the line in T-states and p the cycle counter at the last look. c
      // starts at the previous line's overrun: an instruction that ended 5 T-states late makes
      // this line start at 5.
      uint32_t c = m->z80_carry, p = 0;
      while (c < kZ80TstatesPerLine) {
        z80_line_clock = c * 15;
        // A halted Z80 waiting for its interrupt: the rest of the line's
        // NOPs at once.
        if (z80_cpu_idle(&m->z80, (kZ80TstatesPerLine - c + 3) / 4)) {
          // A NOP takes 4 T-states and the count is rounded up: with 10 left, (10 + 3) / 4 gives 3
          // NOPs or 12 T-states, and the 2 too many go into z80_carry.
          c += m->z80.cycles - p;
          p = m->z80.cycles;
          continue;
        }
        z80_cpu_step(&m->z80);
        c += m->z80.cycles - p;
        p = m->z80.cycles;
      }
      m->z80_carry = c - kZ80TstatesPerLine;
    }
    if (flags & kVdpEventHint) glue_raise_irq(4, m);
    if (flags & kVdpEventVint) {
      // The Z80's interrupt is marked pending whatever the 68000's mask says; glue_raise_irq
      // decides only for the 68000.
      m->z80.state_bits |= kZ80IntPending;
      glue_raise_irq(6, m);
    }
    if (line < active) {
      int s = vdp_is_interlace2(&m->vdp);
      for (int j = 0; j <= s; ++j) {
        int out_line = (line << s) + j;
        if (callback) {
          // Mapped to pixels as it is composed (extension colours included).
          int n = vdp_render_line_rgb(&m->vdp, out_line, g_index_line, g_pixel_line);
          // The same buffer is filled again for the next line, so a callback that wants to keep
          // pixels must copy them.
          callback(user, out_line, g_pixel_line, n);
        } else {
          vdp_render_line(&m->vdp, out_line, g_index_line);
        }
      }
    }
    m->master_clock += kMachineMclkPerLine;
  }
  machine_frame += 1;
}

void glue_reset_bus_cost() { g_sched.bus_cost = 0; }
void glue_tick_begin() {}

void glue_tick_end() {
  // glue_wait_for_vint sets frame_end_done when it has already done this work; the flag then skips
  // it here once and is cleared for the next tick.
  if (!g_sched.frame_end_done) {
    if (frame_cycles < vblank_deadline) frame_cycles = vblank_deadline;
    glue_insn_watchdog();
    if (g_sched.in_slice && !g_sched.in_service && frame_cycles > kSyncBudgetThreshold) glue_budget_check();
  }
  g_sched.frame_end_done = 0;
  // budget_mark may now be ahead of tick_cycles. The next budget check sees that, charges nothing
  // and takes a new mark.
  tick_cycles = 0;
  glue_sched_reserved_clear_tick();
}

// ---- slices and yields

void glue_run_slice(int cycles) {
  GlueSched& s = g_sched;
  // A waiting game uses no slices until in_wait is cleared, and owed cycles are not repaid in the
  // meantime because this return comes first.
  if (!s.fiber_alive || !s.game_fiber || s.boundary_reached || s.in_wait) return;
  uint32_t n = uint32_t(cycles);
  // Handler time is paid back from whole slices first. A debt of 1000 with slices of 488 leaves
  // 512, then 24, and the third slice runs with 464.
  if (s.owed_cycles >= n) {
    s.owed_cycles -= n;
    if (s.owed_cycles == 0) s.owed_level = 0;
    return;
  }
  if (s.owed_cycles > 0) {
    n -= s.owed_cycles;
    s.owed_cycles = 0;
    s.owed_level = 0;
  }
  s.slice_cycles = n;
  uint32_t d = 1;
  if (game_spec()->cycle_divisor_fn) {
    d = game_spec()->cycle_divisor_fn();
    if (d == 0) d = 1;
  }
  // A remainder is only meaningful for the divisor that produced it.
  if (d != s.cycle_divisor) s.divisor_remainder = 0;
  s.cycle_divisor = d;
  // Set anew for each slice, so cycles the game ran past its last budget are not carried over.
  s.slice_budget = int32_t(n);
  s.budget_mark = tick_cycles;
  s.slice_stall = 0;
  s.insn_at_yield = insn_count;
  s.in_slice = 1;
  // The bound is 0 until the fiber has once suspended in this wait, so the first slice always
  // switches. ready() is called last, when everything else already allows the skip.
  if (g_idle_ready && g_idle_bound && glue_wait_skip() && !g_idle_ready() &&
      fiber_snapshot_bound(s.game_fiber) == g_idle_bound) {
    // The driver would find nothing pending and give the slice straight
    // back: what its poll does, without the two switches. The stack guard
    // it would pass again, at the same stack position, cannot report.
    s.bus_since_yield = 0;
    s.yield_reason = kYieldIrqPoll;
  } else if (!(g_wait_slice && g_wait_bound && fiber_snapshot_bound(s.game_fiber) == g_wait_bound &&
               g_wait_slice())) {
    // Returns when the game fiber yields. Only then is its stack pointer saved, which is why both
    // bounds are taken after the switch and not before it.
    fiber_switch(s.game_fiber);
    if (g_idle_ready) g_idle_bound = fiber_snapshot_bound(s.game_fiber);
    g_wait_bound = g_wait_slice ? fiber_snapshot_bound(s.game_fiber) : 0;
  }
  s.in_slice = 0;
  // Moved forward here too, so instructions run on the scheduler's side are not added to the slice
  // just ended.
  s.insn_at_yield = insn_count;
}

void glue_yield(uint32_t reason, const char* guard_reason) {
  // On the scheduler's side a yield point does nothing, so a handler run by service_irq passes
  // straight through it.
  if (!on_game_fiber()) return;
  int probe;
  // The address of a local variable stands for the current stack depth.
  if (guard_reason) glue_stack_guard(guard_reason, &probe);
  g_sched.yield_reason = reason;
  fiber_switch(g_sched.thread_fiber);
}

namespace {

// The budget check. The undivided case (every game but one with a divisor
// hook) is a subtraction and a compare, inlined into the sync that
// translated code calls after every instruction late in a frame.
inline void budget_check() {
  GlueSched& s = g_sched;
  uint32_t t = tick_cycles, c = s.budget_mark;
  // A deferred handler is charged undivided too, whatever the game's divisor is.
  if (__builtin_expect(s.cycle_divisor <= 1 || s.in_deferred_service, 1)) {
    s.slice_stall = 0;
    // t below c means tick_cycles was restarted since the last mark; subtracting would then wrap
    // to a huge charge.
    if (t > c) s.slice_budget -= int32_t(t - c);
  } else if (t <= c) {
    s.slice_stall = 0;
  } else {
    // Stall cycles count in full, and only the rest is divided. With divisor 2, 11 new cycles, 4
    // of them stall, and no remainder: q is 7, the new remainder 1, and t becomes c + 4 + 3, so 7
    // cycles are charged. The remainder goes into the next check, so no fraction is lost.
    uint32_t delta = t - c;
    uint32_t st = std::min(s.slice_stall, delta);
    uint32_t q = delta - st + s.divisor_remainder;
    s.divisor_remainder = q % s.cycle_divisor;
    t = c + st + q / s.cycle_divisor;
    // The shared count is rewritten to the divided value; otherwise the next check would charge
    // the removed cycles again.
    tick_cycles = t;
    s.slice_stall = 0;
    s.slice_budget -= int32_t(t - c);
  }
  s.budget_mark = t;
  if (s.slice_budget <= 0) {
    // Cleared before the switch, since the count is of bus accesses since the last yield.
    s.bus_since_yield = 0;
    glue_yield(kYieldCycleBudget, "cycle-budget");
  }
}

}  // namespace

void glue_budget_check() { budget_check(); }

void glue_sync() {
  // Translated code calls this after every instruction once the frame count
  // is past the deadline: the watchdog's compare here, its report out of line.
  if (insn_count - g_sched.insn_at_yield > kInsnWatchdogLimit - 1) glue_insn_watchdog();
  // The threshold is one less than 2 × 127,856, so checks begin at exactly 255,712 frame cycles.
  // Below that the game runs on to its next wait or poll without being cut.
  if (g_sched.in_slice && !g_sched.in_service && frame_cycles > kSyncBudgetThreshold) budget_check();
}

void glue_add_stall(uint32_t cycles) {
  tick_cycles += cycles;
  // Remembered separately so that budget_check can exempt these cycles from the divisor.
  if (g_sched.in_slice && !g_sched.in_service) g_sched.slice_stall += cycles;
}

void glue_yield_irq_poll() {
  if (g_sched.in_service || !g_sched.thread_fiber) return;
  g_sched.bus_since_yield = 0;
  glue_yield(kYieldIrqPoll, "irq-poll");
}

void glue_idle_until(int (*ready)()) {
  while (!ready()) {
    // Shared with the scheduler only while the fiber is really suspended here. Elsewhere the yield
    // below does nothing and the loop simply repeats, so ready() has to become true by itself.
    g_idle_ready = on_game_fiber() && !g_sched.in_service ? ready : nullptr;
    g_idle_bound = 0;
    glue_yield_irq_poll();
    g_idle_ready = nullptr;
  }
}

void glue_forget_idle_wait() {
  g_idle_ready = nullptr;
  g_idle_bound = 0;
  g_wait_slice = nullptr;
  g_wait_bound = 0;
}

void glue_share_wait_slice(bool (*run)()) {
  // Without this a later loop could match the stack position of the one that ended.
  if (!run) g_wait_bound = 0;
  g_wait_slice = run;
}

int glue_in_wait_loop() {
  GlueSched& s = g_sched;
  return g_wait_slice && g_wait_bound && s.game_fiber && fiber_snapshot_bound(s.game_fiber) == g_wait_bound ? 1 : 0;
}

void glue_wait_for_vint() {
  GlueSched& s = g_sched;
  // A handler that reaches the wait returns at once; waiting there for the next interrupt would
  // block the one being serviced.
  if (s.in_service || s.in_deferred_service) return;
  s.bus_since_yield = 0;
  const GameProfile* prof = game_profile();
  if (s.yield_log) {
    uint32_t off = prof->vblank_counter_addr & 0xFFFF;
    uint32_t cnt = (uint32_t(g_work_ram[off]) << 24) | (uint32_t(g_work_ram[(off + 1) & 0xFFFF]) << 16) |
                   (uint32_t(g_work_ram[(off + 2) & 0xFFFF]) << 8) | g_work_ram[(off + 3) & 0xFFFF];
    std::fprintf(s.yield_log, "%llu %u %u %u\n", (unsigned long long)glue_frame, frame_cycles, cnt,
                 unsigned(g_work_ram[prof->vblank_routine_addr & 0xFFFF]));
  }
  if (g_cpu.a[7] > prof->stack_top) g_cpu.a[7] = prof->stack_top;
  // Must be set before the yield: it keeps further slices from resuming the game until a vertical
  // interrupt clears it.
  s.in_wait = 1;
  const GameSpec* spec = game_spec();
  // The boundary is tested only here, at a wait. Once reached, no slice runs until
  // glue_arm_save_boundary(0) clears it.
  if (s.boundary_armed && spec->boundary_check && spec->boundary_check()) s.boundary_reached = 1;
  glue_yield(kYieldWaitForVint, "WaitForVint");
  // With interleaving on, glue_raise_irq leaves the handler to be run here, on the game fiber. The
  // level is cleared before the service, so one set in the meantime is seen by the loop.
  while (s.deferred_level) {
    int level = int(s.deferred_level);
    s.deferred_level = 0;
    glue_service_deferred_irq(level);
  }
  if (!s.frame_end_done) {
    if (frame_cycles < vblank_deadline) frame_cycles = vblank_deadline;
    glue_insn_watchdog();
    if (s.in_slice && !s.in_service && frame_cycles > kSyncBudgetThreshold) glue_budget_check();
    s.frame_end_done = 1;
  }
  if (s.pacing_mode == 0) frame_cycles = 0;
  // A gate address of 0 means the hook never runs; otherwise the word there must be nonzero.
  // Registers are put back after the hook, while its memory changes stay.
  if (spec->after_wait && prof->gate_addr && bus_peek16(&g_machine.bus, prof->gate_addr & 0xFFFFFF)) {
    M68kState saved = g_cpu;
    spec->after_wait();
    g_cpu = saved;
  }
}

// ---- interrupts

void glue_raise_irq(int level, MachineState* machine) {
  GlueSched& s = g_sched;
  if (!s.fiber_alive) return;
  // During a deferred handler a new level 6 is kept for later, while a level 4 is dropped.
  if (s.in_deferred_service) {
    if (level == 6) s.vblank_pending = 1;
    return;
  }
  // Bits 8 to 10 of sr: $2300 gives mask 3, which lets level 6 through, and $2700 gives 7, which
  // holds it back as pending.
  int mask = (g_cpu.sr >> 8) & 7;
  if (level == 6) {
    if (mask > 5) {
      s.vblank_pending = 1;
      return;
    }
    s.vblank_pending = 0;
    if (glue_interleave_irq() && s.in_wait) {
      // Clearing in_wait lets the next slice resume the fiber inside glue_wait_for_vint, where it
      // finds this level.
      s.deferred_level = 6;
      s.in_wait = 0;
    } else {
      glue_service_vblank(machine);
    }
  } else if (level == 4) {
    // This bit is set exactly for masks 4 to 7, which block level 4. A blocked one is lost, not
    // kept pending as level 6 is.
    if (g_cpu.sr & 0x0400) return;
    service_irq(4, machine);
  }
}

int glue_deliver_vblank(MachineState* machine) {
  GlueSched& s = g_sched;
  if (s.vblank_pending && s.fiber_alive && ((g_cpu.sr >> 8) & 7) <= 5) {
    // The flag holds one interrupt, so several missed in a row are delivered as one.
    s.vblank_pending = 0;
    glue_service_vblank(machine);
    return 1;
  }
  return 0;
}

int glue_vblank_pending() { return int(g_sched.vblank_pending); }

void glue_service_vblank(MachineState* machine) { service_irq(6, machine); }

// Unlike service_irq, this leaves in_service at 0, so the handler can yield and be cut by the
// budget like game code. Its cycles are charged to the running slices directly, and nothing is
// added to owed_cycles.
void glue_service_deferred_irq(int level) {
  SavedService saved;
  save_for_service(&saved);
  uint8_t vblank_flag = g_machine.vdp.vblank;
  g_machine.vdp.vblank = 1;
  g_sched.in_deferred_service = 1;
  // Raising the mask to the handler's level also keeps glue_deliver_vblank from starting a pending
  // interrupt on top of it, unless the handler lowers the mask.
  g_cpu.sr = uint16_t((g_cpu.sr & ~kSrIntMask) | ((level & 7) << 8));
  *unwind_target = 0;
  unwind_target = &unwind_service;
  unwind_service = 0;
  run_irq_handler(level);
  unwind_target = &unwind_normal;
  unwind_normal = 0;
  g_machine.vdp.vblank = vblank_flag;
  restore_after_service(&saved);
  g_sched.in_deferred_service = 0;
  g_sched.in_wait = 0;
}

void glue_arm_save_boundary(int flag) {
  g_sched.boundary_armed = uint32_t(flag != 0);
  if (!flag) g_sched.boundary_reached = 0;
}

int glue_save_boundary_reached() { return int(g_sched.boundary_reached); }

// ---- access ring

GlueBusRing g_bus_ring{};

namespace {

const char* kind_name(uint8_t kind) {
  static const char* const kNames[] = {"R8", "R16", "R32", "W8", "W16", "W32"};
  return kind <= 5 ? kNames[kind] : "??";
}

}  // namespace

void glue_dump_bus_ring() {
  const GlueBusRing& ring = g_bus_ring;
  uint32_t n = ring.count < 64 ? uint32_t(ring.count) : 64;
  std::fprintf(stderr, "\n  Bus ring (last %u of %llu accesses):\n", n, (unsigned long long)ring.count);
  for (uint32_t i = 0; i < n; ++i) {
    // Oldest first, with index taken as the next slot to be written. When the ring is full and
    // index is 2, the first entry is (2 - 64) & 63, slot 2; the unsigned wrap is harmless because
    // 64 divides the range.
    const BusAccess& e = ring.entries[(ring.index - n + i) & 63];
    std::fprintf(stderr, "    [%2u] %s $%06X\n", i, kind_name(e.kind), e.address);
  }
}

uint64_t glue_bus_access_count() { return g_bus_ring.count; }

// ---- watchdogs and guards

void glue_insn_watchdog() {
  uint64_t count = insn_count - g_sched.insn_at_yield;
  // Tested again because some callers do not test first. The report starts at exactly 20,000,000
  // instructions.
  if (count <= kInsnWatchdogLimit - 1) return;
  char message[128];
  std::snprintf(message, sizeof message, "instruction watchdog: %llu native insns without yielding",
                (unsigned long long)count);
  const BusState& b = g_machine.bus;
  int nz = 0;
  for (uint8_t v : b.z80_ram) nz += v != 0;
  uint32_t zpc = g_machine.z80.pc;
  std::fprintf(stderr,
               "[OWN-DIAG] cpuPC=$%06X z80pc=$%04X z80_run=%d busreq=%d reset_off=%d bank=$%03X nz_z80ram=%d "
               "ram_F00D=$%02X ram_F00A=$%02X%02X\n",
               g_cpu.pc & 0xFFFFFF, zpc, int(b.reset_off && !b.busreq), int(b.busreq), int(b.reset_off), b.bank,
               nz, g_work_ram[0xF00D], g_work_ram[0xF00A], g_work_ram[0xF00B]);
  std::fprintf(stderr, "[OWN-DIAG] z80_ram[0..0x1F]:");
  for (int i = 0; i < 32; ++i) std::fprintf(stderr, " %02X", b.z80_ram[i]);
  std::fprintf(stderr, "  | around z80pc[$%04X-8..+8]:", zpc);
  // Prints only addresses inside the 8 KB of Z80 RAM, so near either end the window is shorter.
  for (int i = int(zpc) - 8; i <= int(zpc) + 8; ++i)
    if (i >= 0 && i < 8192) std::fprintf(stderr, " %02X", b.z80_ram[i]);
  std::fprintf(stderr, "\n");
  core_hooks().crash_report(message, &g_cpu, 0, 0, glue_frame);
  glue_dump_bus_ring();
  std::fflush(stderr);
  std::exit(2);
}

void glue_bus_watchdog_abort(uint32_t address, int is_write) {
  char message[96];
  std::snprintf(message, sizeof message, "watchdog: %u bus accesses without yield", kBusWatchdogLimit);
  core_hooks().crash_report(message, &g_cpu, address, is_write, glue_frame);
  glue_dump_bus_ring();
  std::fflush(stderr);
  std::exit(2);
}

void glue_stack_guard(const char* reason, const void* stack_address) {
  GlueSched& s = g_sched;
  // No origin means no depth can be measured, and the check is skipped.
  if (!s.stack_origin || !on_game_fiber()) return;
  uintptr_t o = uintptr_t(s.stack_origin), a = uintptr_t(stack_address);
  // The absolute distance works whichever way the stack grows.
  uint64_t used = o > a ? o - a : a - o;
  // Reports again only after another 1 MiB of growth, so a deep stack does not flood the log.
  // stack_max_used is therefore the depth last reported. Stopping at 28 of 32 MiB leaves room for
  // the report itself.
  if (used >= s.stack_max_used + (1u << 20) || used >= kStackRunaway) {
    std::fprintf(stderr, "[STACK] reason=%s used=%zu frame=%llu a7=%06X vblank_service=%d\n", reason, size_t(used),
                 (unsigned long long)glue_frame, g_cpu.a[7] & 0xFFFFFF, int(s.in_service));
    s.stack_max_used = used;
    if (used >= kStackRunaway) {
      char message[128];
      std::snprintf(message, sizeof message, "game fiber stack runaway: %zu bytes used at %s", size_t(used), reason);
      core_hooks().crash_report(message, &g_cpu, 0, 0, glue_frame);
      std::fflush(stderr);
      std::exit(2);
    }
  }
}

// ---- hooks and traps

int glue_pc_hook(uint32_t address) {
  const GameSpec* spec = game_spec();
  return spec->pc_hook ? spec->pc_hook(address) : 0;
}

void glue_illegal(uint32_t address, uint16_t opcode) {
  // Opcodes $Axxx and $Fxxx have vectors of their own, 10 and 11; all others, $4AFC for instance,
  // use vector 4.
  unsigned vector = 4;
  if ((opcode & 0xF000) == 0xA000)
    vector = 10;
  else if ((opcode & 0xF000) == 0xF000)
    vector = 11;
  glue_trap_abort(vector, address, opcode);
}

void glue_trap_abort(unsigned vector, uint32_t address, uint16_t opcode) {
  std::fprintf(stderr, "[ILLEGAL] m68k trap vec=%u pc=%06X opcode=%04X — abort\n", vector, address & 0xFFFFFF,
               opcode);
  std::fflush(stderr);
  std::abort();
}

void glue_floor_coverage(uint32_t address, uint32_t miss) {
  address &= 0xFFFFFF;
  uint32_t window = game_spec()->rom_window ? game_spec()->rom_window : 0x400000;
  if (address >= window) return;
  // Each address is recorded once; later visits stop here.
  if (core_hooks().evidence_contains(kEvidenceFloorCoverage, address)) return;
  char note[32] = "";
  // The note is written only when the miss happened at a different address from the one recorded.
  if (address != (miss & 0xFFFFFF)) std::snprintf(note, sizeof note, "floor_entry $%06X", miss & 0xFFFFFF);
  core_hooks().evidence_record(kEvidenceFloorCoverage, address, glue_frame, note);
}
