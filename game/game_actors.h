// Instruction steps of the cut-scenes that both the scene script (unit 16)
// and the actor routines (unit 17) run: the actors' sprite entries written
// with linked size words, and the empty entry that ends a sprite list.
#pragma once
#include <cstdint>

#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"

// MOVE.L #0,(A6) twice: an empty sprite entry, the end of the list.
inline void game_actor_list_end() {
  for (int i = 0; i < 2; ++i) {
    glue_write32(g_cpu.a[6], xlat_move<32>(0));
    xlat_account(kChMoveL_Imm_Ind);
  }
}

// LEA $2B00(A5),A0 / MOVEQ #count-1,D1 / MOVEQ #1,D2, then per actor:
//   TST.W 8(A0) / BNE.S next
//   MOVE.W 6(A0),(A6) / MOVE.W 14(A0),D3 / OR.W D2,D3 / MOVE.W D3,(A6)
//   MOVE.W 12(A0),(A6) / MOVE.W 4(A0),(A6) / ADDQ.W #1,D2
//   next: LEA 16(A0),A0 / DBF D1
// The shown actors' sprite entries, each linked to the next one written; D2
// ends one above the number written.
inline void game_actors_linked(int count) {
  g_cpu.a[0] = g_cpu.a[5] + ram_scene_actors.off;
  xlat_account(kChLea_D16);
  g_cpu.d[1] = xlat_move<32>(uint32_t(count - 1));
  xlat_account(kChMoveq);
  g_cpu.d[2] = xlat_move<32>(1);
  xlat_account(kChMoveq);
  do {
    xlat_tst<16>(glue_read16(g_cpu.a[0] + obj_hidden));
    xlat_account(kChTstW_D16);
    if (!xlat_bcc(kCcNe)) {
      glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(glue_read16(g_cpu.a[0] + obj_y))));
      xlat_account(kChMoveW_D16_Ind);
      xlat_put<16>(g_cpu.d[3], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_link)));
      xlat_account(kChMoveW_D16_Dn);
      xlat_put<16>(g_cpu.d[3], xlat_or<16>(g_cpu.d[2], g_cpu.d[3]));
      xlat_account(kChOpW_Dn_Dn);
      glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(g_cpu.d[3])));
      xlat_account(kChMoveW_Dn_Ind);
      glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(glue_read16(g_cpu.a[0] + obj_attr))));
      xlat_account(kChMoveW_D16_Ind);
      glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(glue_read16(g_cpu.a[0] + obj_x))));
      xlat_account(kChMoveW_D16_Ind);
      xlat_put<16>(g_cpu.d[2], xlat_add<16>(1, g_cpu.d[2]));
      xlat_account(kChQuickW_Dn);
    }
    g_cpu.a[0] += kObjSize;
    xlat_account(kChLea_D16);
  } while (xlat_dbcc(kCcF, 1));
}
