// Scheduler and glue variables shared by the frame loop, the accessors, the
// interrupt services and the save-state sections.
#pragma once
#include <cstdint>
#include <cstdio>

struct Fiber;

enum YieldReason : uint32_t {
  kYieldNone = 0,
  kYieldWaitForVint = 1,
  kYieldCycleBudget = 2,
  kYieldSpinRead = 3,
  kYieldZ80Poll = 4,
  kYieldIrqPoll = 5,
  kYieldParked = 7,
};

struct GlueSched {
  Fiber* thread_fiber;
  Fiber* game_fiber;
  uint32_t fiber_alive;
  uint32_t restart_pc;
  uint32_t resume_entry;
  uint32_t in_slice;
  uint32_t slice_cycles;
  int32_t slice_budget;
  uint32_t budget_mark;
  uint32_t slice_stall;
  uint32_t cycle_divisor;
  uint32_t divisor_remainder;
  uint32_t owed_cycles;
  uint32_t owed_level;
  uint32_t vblank_pending;
  uint32_t deferred_level;
  uint32_t in_wait;
  uint32_t in_service;
  uint32_t in_deferred_service;
  uint32_t frame_end_done;
  uint32_t boundary_armed;
  uint32_t boundary_reached;
  uint32_t bus_since_yield;
  uint64_t insn_at_yield;  // not saved
  uint32_t bus_cost;
  uint32_t spin_addr;
  uint32_t spin_count;
  uint32_t poll_addr;
  uint32_t poll_count;
  uint32_t ws_column_count;
  uint32_t pacing_mode;  // 0 "fiber", 1 "accurate"; set by the host, not saved
  FILE* yield_log;       // set by the host, not saved
  const void* stack_origin;  // not saved
  uint64_t stack_max_used;   // not saved
  uint32_t yield_reason;
};
extern GlueSched g_sched;

struct BusAccess {
  uint32_t address;
  uint8_t kind;  // 0 R8, 1 R16, 2 R32, 3 W8, 4 W16, 5 W32
};

// The last bus accesses, for crash reports: the accessors record, the
// scheduler's watchdogs dump.
struct GlueBusRing {
  BusAccess entries[64];
  uint32_t index;
  uint64_t count;
};
extern GlueBusRing g_bus_ring;

// A long word of the cartridge image, read without bus effects.
uint32_t glue_rom_long(uint32_t address);

// Switches cached from the environment on first use.
int glue_interleave_irq();
uint32_t glue_cosim_waitvbl_pc();

// Game fiber entry (never returns).
void glue_game_fiber_entry(void* arg);
// Interrupt services.
void glue_service_vblank(struct MachineState* machine);
void glue_service_deferred_irq(int level);
// Gives the processor back to the scheduler with a reason (game fiber only;
// nothing elsewhere).
void glue_yield(uint32_t reason, const char* guard_reason);

// A wait loop the game fiber runs (glue_run_wait_loop, in the accessors)
// hands the scheduler `run`: while the fiber is suspended in the loop, at the
// stack position it was last suspended at, each slice first asks run(),
// which gives the slice the loop's turns without a switch and returns true,
// or returns false for the fiber to run it. nullptr when the loop ends; a
// reset or load of the fiber forgets it (glue_forget_idle_wait).
void glue_share_wait_slice(bool (*run)());

// Bytes the game fiber's stack is given.
constexpr size_t kGameFiberStack = 32u * 1024 * 1024;
constexpr uint64_t kStackRunaway = 28u * 1024 * 1024;
constexpr uint32_t kBusWatchdogLimit = 10000000;
// Reads of one address in a row (outside a service) that the spin detector
// lets pass: the next one gives the slice away (kYieldSpinRead).
constexpr uint32_t kSpinReadLimit = 256;
// Polls of one Z80 bus address in a row that yield; those past it read 0.
constexpr uint32_t kZ80PollLimit = 256;
// What each bus access adds to the frame's bus cost.
constexpr uint32_t kBusAccessCost = 10;
constexpr uint64_t kInsnWatchdogLimit = 20000000;
// Two frames of 127,856 cycles: past this the budget is checked at sync.
constexpr uint32_t kSyncBudgetThreshold = 255711;
