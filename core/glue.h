// The runtime glue between the game fiber and the machine: bus accessors,
// the frame loop and scheduler, yields, interrupts, watchdogs and the
// dispatcher. Translated routines and the interpreter reach memory and
// hardware only through these functions. Addresses are 24-bit.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/m68k_state.h"

struct MachineState;
struct Fiber;

// ---- bus accessors (game fiber; also the interpreter on whichever fiber runs it)
uint8_t glue_read8(uint32_t address);
uint16_t glue_read16(uint32_t address);
uint32_t glue_read32(uint32_t address);
void glue_write8(uint32_t address, uint8_t value);
void glue_write16(uint32_t address, uint16_t value);
void glue_write32(uint32_t address, uint32_t value);
void glue_push32(uint32_t value);
void glue_reset_spin_detectors();
// A wait loop whose every turn reads the word at address, finds `value`
// there and goes round again, a value that only the machine's progress
// between slices can change (the HV counter; work RAM, which nothing but the
// game itself writes while it runs): accounts at once the whole turns that
// would follow without a yield, a watchdog or a chance for the value to
// change, exactly as the turns themselves would (ring, counters, detector,
// cost, budget, instructions and cycles), and returns how many. A turn is
// the read, inside the first of `count` instructions charged `charges`.
// The caller has just run one such turn itself and runs the next one itself.
// Returns 0 whenever the skip does not apply or is switched off.
uint32_t glue_skip_read16_turns(uint32_t address, uint16_t value, const uint32_t* charges, uint32_t count);
// A wait loop of translated code. Each turn reads the word at `address`
// inside its first instruction, then runs `count` instructions (at most
// kGlueWaitLoopMax) charged `charges`. step(value, i, context) makes
// instruction i's register effects for a turn whose read gave `value`; for
// the last instruction it answers whether the loop goes round again. A
// turn's effects depend on the value read alone: run from its first
// instruction, it leaves the same registers whatever the turn before left.
constexpr uint32_t kGlueWaitLoopMax = 8;
struct GlueWaitLoop {
  uint32_t address;
  const uint32_t* charges;
  uint32_t count;
  bool (*step)(uint16_t value, uint32_t index, uint32_t context);
};
// Runs such a loop until a turn does not go round, as the turns would run
// one by one: the read through the accessor's steps, then each instruction
// with its account. Turns that would read the same word again are skipped
// as glue_skip_read16_turns skips them; while the game fiber is suspended in
// the loop, the scheduler gives the next slices their turns itself, without
// switching to the fiber, as long as nothing but the slice's end stops them
// (neither when the wait skip is off).
void glue_run_wait_loop(const GlueWaitLoop& loop, uint32_t context);
// 1 while the game fiber is suspended inside such a loop (as the scheduler
// last saw it: a reset or load forgets the loop until its next turn), else 0.
int glue_in_wait_loop();
// The skip's switch: on unless TRALVEN_WAIT_SKIP starts with '0' (read once);
// glue_set_wait_skip overrides it (1 on, 0 off, -1 back to the environment).
int glue_wait_skip();
void glue_set_wait_skip(int on);

// ---- peeks and pokes (host side: no ring, watchdog, budget, cost or yield)
uint8_t glue_peek8(uint32_t address);
uint16_t glue_peek16(uint32_t address);
uint32_t glue_peek32(uint32_t address);
void glue_poke8(uint32_t address, uint8_t value);
void glue_poke16(uint32_t address, uint16_t value);
void glue_poke32(uint32_t address, uint32_t value);

// ---- access ring and counters
void glue_dump_bus_ring();
uint64_t glue_bus_access_count();
uint32_t glue_indirect_call_count();
void hybrid_jmp(uint32_t address);
void call_interpret(uint32_t address);

// ---- frame and tick
using LineCallback = void (*)(void* user, int line, const uint32_t* pixels, int count);
void machine_run_frame(LineCallback callback, void* user);
void glue_reset_bus_cost();
void glue_tick_begin();
void glue_tick_end();
void glue_frame_end();
void glue_frame_log(uint64_t frame);

// ---- scheduler side
int glue_init(const uint8_t* rom, size_t length);
void glue_shutdown();
int glue_create_game_fiber(uint32_t pc);
void glue_run_slice(int cycles);
int glue_deliver_vblank(MachineState* machine);
void glue_raise_irq(int level, MachineState* machine);
int glue_vblank_pending();
void glue_arm_save_boundary(int flag);
int glue_save_boundary_reached();
void glue_restart_game_fiber(uint32_t pc);

// ---- game fiber side
void glue_sync();
void glue_budget_check();
void glue_add_stall(uint32_t cycles);
void glue_yield_irq_poll();
// The interrupt driver's wait: polls (glue_yield_irq_poll) until ready()
// answers non-zero. While the fiber waits here and ready() answers 0, the
// scheduler gives each slice the poll's bookkeeping without switching to
// the fiber, which would only yield again (unless the wait skip is off).
// ready() is called on the scheduler's side too and only reads state.
void glue_idle_until(int (*ready)());
// Forgets an idle or raster wait the game fiber was suspended in (its reset
// or load).
void glue_forget_idle_wait();
void glue_wait_for_vint();
int glue_pc_hook(uint32_t address);
[[noreturn]] void glue_illegal(uint32_t address, uint16_t opcode);
[[noreturn]] void glue_trap_abort(unsigned vector, uint32_t address, uint16_t opcode);
void glue_floor_coverage(uint32_t address, uint32_t miss);
int glue_force_interp();

// ---- fatal paths
[[noreturn]] void glue_bus_watchdog_abort(uint32_t address, int is_write);
void glue_insn_watchdog();
void glue_stack_guard(const char* reason, const void* stack_address);

// ---- dispatcher
struct DispatchFrame {
  int32_t tail_pending;
  uint32_t tail_target;
  DispatchFrame* next;
};
using RoutineFn = void (*)();
struct DispatchEntry {
  uint32_t address;
  RoutineFn routine;
};
// The translated entry points, sorted ascending by address without
// duplicates. The game code installs its table at start-up; tests install
// their own.
void dispatch_install_table(const DispatchEntry* entries, size_t count);
// Addresses the game adapter's PC hook intercepts, sorted.
void dispatch_install_hook_pcs(const uint32_t* addresses, size_t count);

void call_in_frame(RoutineFn routine);
void request_tail_call(uint32_t address);
void dispatch_address(uint32_t address);
void call_by_address(uint32_t address);
void run_dispatch_frame(DispatchFrame* frame);
DispatchFrame* current_dispatch_frame();
void set_dispatch_frame(DispatchFrame* frame);
void for_each_dispatch_frame(void (*visitor)(int32_t tail_pending, uint32_t tail_target, void* user), void* user);
size_t dispatch_entry_count();
uint32_t dispatch_entry_address(size_t index);
int is_hook_pc(uint32_t address);
uint32_t glue_resolve_ram_jump(uint32_t address);
int glue_run_ram_code(uint32_t address);

// Handles an address with no translated routine (interpreter floor or a
// recorded miss); may leave an unwind pending.
void glue_dispatch_miss(uint32_t address);
