// Instruction sequences that several translated routines share, written once.
// Each helper is the exact run of 68000 instructions its comment names, with
// their accounting; the registers are parameters where the routines differ.
#pragma once
#include <cstdint>

#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"

// MOVE.W (An)+,(A6) with DBF Dn: Dn + 1 words from An on to the VDP data port.
inline void game_step_words_to_port(int an, int dn) {
  do {
    glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(glue_read16(g_cpu.a[an]))));
    g_cpu.a[an] += 2;
    xlat_account(game_charge_move(16, kEaInc, kEaInd));
  } while (xlat_dbcc(kCcF, dn));
}

// MOVE.W $1048(A5),D0; ADD.W D0,D0 twice; LEA $01A2E0,A0: the maze table
// entry of the current maze is at 0(A0,D0.W).
inline void game_step_maze_entry() {
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_maze.off)));
  xlat_account(kChMoveW_D16_Dn);
  for (int i = 0; i < 2; ++i) {
    xlat_put<16>(g_cpu.d[0], xlat_add<16>(g_cpu.d[0], g_cpu.d[0]));
    xlat_account(kChOpW_Dn_Dn);
  }
  g_cpu.a[0] = rom_maze_table;
  xlat_account(kChLea_AbsL);
}
