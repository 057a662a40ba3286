// The top of the glue: the game fiber's entry paths (state resume, restart
// PC, cold start, forced interpretation from the reset vector), creating and
// restarting that fiber, and start-up and shutdown. It sits above both the
// scheduler and the accessors; neither of those calls into it except through
// the fiber's entry pointer.
#include <cstdio>
#include <cstdlib>

#include "core/core_hooks.h"
#include "core/fiber.h"
#include "core/game_spec.h"
#include "core/glue.h"
#include "core/glue_sched.h"
#include "core/glue_state.h"
#include "core/m68k_interp.h"
#include "core/machine.h"
#include "platform/dirs.h"

namespace {

[[noreturn]] void park() {
  for (;;) {
    g_sched.yield_reason = kYieldParked;
    fiber_switch(g_sched.thread_fiber);
  }
}

}  // namespace

// ---- game fiber entry

void glue_game_fiber_entry(void*) {
  GlueSched& s = g_sched;
  int origin_marker = 0;
  s.stack_max_used = 0;
  s.stack_origin = &origin_marker;
  const GameSpec* spec = game_spec();
  const char* id = spec->game_id ? spec->game_id : "";
  if (s.resume_entry && spec->state_resume) {
    s.resume_entry = 0;
    spec->state_resume();
    std::fprintf(stderr, "[GAME] %s state resume returned unexpectedly!\n", id);
    park();
  }
  if (s.restart_pc) {
    uint32_t pc = s.restart_pc;
    s.restart_pc = 0;
    g_cpu.a[7] = game_profile()->stack_top;
    dispatch_address(pc);
    if (spec->continue_pc) {
      std::fprintf(stderr, "[GAME] %s resume loop returned at $%06X; continuing at dispatcher $%06X\n", id, pc,
                   spec->continue_pc);
      dispatch_address(spec->continue_pc);
    }
    std::fprintf(stderr, "[GAME] %s resume/dispatch returned unexpectedly!\n", id);
    park();
  }
  g_cpu.sr = 0x2700;
  g_cpu.a[7] = glue_rom_long(0);
  if (!glue_force_interp()) {
    if (spec->start_entry) spec->start_entry();
    std::fprintf(stderr, "[GAME] %s entry point returned unexpectedly!\n", id);
    park();
  }
  g_cpu.pc = glue_read32(4) & 0xFFFFFF;
  std::fprintf(stderr, "[FORCE_INTERP] driving from reset PC $%06X\n", g_cpu.pc);
  const uint32_t w = glue_cosim_waitvbl_pc();
  int status = 0;
  for (;;) {
    while (w && g_cpu.pc == w) {
      g_cpu.sr = 0x2300;
      glue_wait_for_vint();
      g_cpu.pc = glue_read32(g_cpu.a[7]) & 0xFFFFFF;
      g_cpu.a[7] += 4;
    }
    status = m68k_interp_step();
    if (status != 0) break;
  }
  std::fprintf(stderr,
               "[FORCE_INTERP] HALT st=%d at PC=$%06X op=$%04X — parking (unimplemented instruction: complete the "
               "interpreter)\n",
               status, m68k_interp_last_pc(), m68k_interp_last_opcode());
  park();
}


void glue_restart_game_fiber(uint32_t pc) {
  GlueSched& s = g_sched;
  if (!s.thread_fiber) return;
  if (fiber_current() != s.thread_fiber) {
    std::fprintf(stderr, "glue: glue_restart_game_fiber called off the scheduler fiber\n");
    std::fflush(stderr);
    std::abort();
  }
  frame_cycles = 0;
  tick_cycles = 0;
  s.fiber_alive = 0;
  s.in_wait = 0;
  s.in_slice = 0;
  s.slice_budget = 0;
  s.slice_stall = 0;
  s.divisor_remainder = 0;
  s.slice_cycles = 0;
  s.owed_cycles = 0;
  s.owed_level = 0;
  s.bus_since_yield = 0;
  s.frame_end_done = 0;
  s.stack_origin = nullptr;
  s.stack_max_used = 0;
  *unwind_target = 0;
  s.yield_reason = 0;
  s.cycle_divisor = 1;
  glue_sched_reserved_clear_tick();
  // The dispatch chain lives on the game fiber's stack: a new start must not
  // walk frames of the stack it replaces.
  set_dispatch_frame(nullptr);
  if (s.game_fiber) {
    glue_forget_idle_wait();
    if (fiber_reset(s.game_fiber, glue_game_fiber_entry, nullptr) != 0) {
      std::fprintf(stderr, "glue: game fiber reset failed\n");
      return;
    }
    s.fiber_alive = 1;
    s.restart_pc = pc & 0xFFFFFF;
  } else if (!glue_create_game_fiber(pc)) {
    return;
  }
  std::fprintf(stderr, "[fiber] restarted game fiber at $%06X\n", pc & 0xFFFFFF);
}

// ---- start-up and shutdown

int glue_create_game_fiber(uint32_t pc) {
  glue_forget_idle_wait();
  set_dispatch_frame(nullptr);
  g_sched.restart_pc = pc & 0xFFFFFF;
  g_sched.game_fiber = fiber_create(kGameFiberStack, kGameFiberStack, glue_game_fiber_entry, nullptr);
  if (!g_sched.game_fiber) {
    std::fprintf(stderr, "glue: fiber_create failed\n");
    g_sched.restart_pc = 0;
    g_sched.fiber_alive = 0;
    return 0;
  }
  g_sched.fiber_alive = 1;
  return 1;
}

int glue_init(const uint8_t* rom, size_t length) {
  const GameSpec* spec = game_spec();
  core_hooks().evidence_init(spec->game_id, spec->title, rom, length);
  char path[1152];
  std::remove(state_file_path("interp_fallbacks.log", path, sizeof path));
  if (rom) machine_rom_load(rom, length);
  m68k_interp_set_memory(g_rom, g_work_ram);
  g_sched.thread_fiber = fiber_convert_thread();
  if (!g_sched.thread_fiber) {
    std::fprintf(stderr, "glue: fiber_convert_thread failed\n");
    return 0;
  }
  if (!glue_create_game_fiber(0)) return 0;
  void* low = nullptr;
  void* high = nullptr;
  fiber_stack_bounds(g_sched.game_fiber, &low, &high);
  std::fprintf(stderr, "[fiber] game stack %zu bytes (engine-owned, committed, guard page)\n",
               size_t(static_cast<uint8_t*>(high) - static_cast<uint8_t*>(low)));
  return 1;
}

void glue_shutdown() {
  core_hooks().evidence_flush_all();
  glue_forget_idle_wait();
  if (g_sched.game_fiber) fiber_destroy(g_sched.game_fiber);
  g_sched.game_fiber = nullptr;
  set_dispatch_frame(nullptr);  // its frames went with the fiber's stack
  if (g_sched.thread_fiber) fiber_free_thread();
  g_sched.thread_fiber = nullptr;
  g_sched.fiber_alive = 0;
}

