// A fresh machine and glue over a tiny synthetic ROM (initial SSP $FFFE00),
// for tests that run native game routines on the game fiber. The caller
// installs its own game spec first.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "chips/audio_init.h"
#include "chips/audio_queue.h"
#include "core/game_spec.h"
#include "core/glue.h"
#include "core/glue_sched.h"
#include "core/machine.h"

// 1 when the glue came up with its game fiber.
inline int test_machine_start() {
  machine_init();
  // Work RAM lives outside the machine block and is zero only at process
  // start; tests that ran before in this program may have written it.
  std::memset(g_work_ram, 0, sizeof g_work_ram);
  g_machine.vdp.reg[1] = 0x64;  // display on, vertical interrupt on, 28 rows
  g_sched = GlueSched{};
  g_sched.cycle_divisor = 1;
  g_cpu = M68kState{};
  tick_cycles = frame_cycles = 0;
  insn_count = 0;
  *unwind_target = 0;
  audio_queue_clear();
  audio_init();
  std::vector<uint8_t> rom(0x400, 0);
  rom[1] = 0xFF;
  rom[2] = 0xFE;
  return glue_init(rom.data(), rom.size());
}

// A game that never waits: it charges 8 cycles per bus write for ever, so
// every slice runs out its budget.
inline void busy_game() {
  g_cpu.sr = 0x2000;
  for (uint16_t i = 0;; ++i) {
    tick_cycles += 8;
    frame_cycles += 8;
    glue_write16(0xFF0100, i);
  }
}
