// Player 1's registers as rom_003B88 hands them to one player's frame
// rom_003C5A: record, progress, pattern pack, flags, animation sense,
// direction, sub-step 0 and speed.
#pragma once
#include <cstdint>

#include "tests/game/game_rig.h"

inline void player1_frame_registers(uint16_t dir, uint16_t speed) {
  g_cpu.a[0] = ram_player_obj(0).addr;
  g_cpu.a[1] = ram_player_progress.at(0).addr;
  g_cpu.a[2] = kPlayerPatternPack[0];
  g_cpu.a[3] = ram_player_flags.at(0).addr;
  g_cpu.a[4] = ram_player_anim_sense.at(0).addr;
  g_cpu.d[1] = dir;
  g_cpu.d[4] = 0;
  g_cpu.d[5] = speed;
}
