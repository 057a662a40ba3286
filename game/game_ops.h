// Instruction blocks that several translated routines share word for word:
// each function is one 68000 instruction (or one counted loop of them) with
// its accounting, written once so every site behaves and charges alike.
#pragma once
#include <cstdint>

#include "core/xlat.h"
#include "game/game_charge.h"

// MOVE.W (An)+,(Am)+
inline void game_move_w_inc_inc(int an, int am) {
  const uint32_t v = glue_read16(g_cpu.a[an]);
  g_cpu.a[an] += 2;
  glue_write16(g_cpu.a[am], uint16_t(v));
  g_cpu.a[am] += 2;
  xlat_move<16>(v);
  xlat_account(kChMoveW_Inc_Inc);
}
// MOVE.W (An)+,(Am): a word stream to a port.
inline void game_move_w_inc_ind(int an, int am) {
  const uint32_t v = glue_read16(g_cpu.a[an]);
  g_cpu.a[an] += 2;
  glue_write16(g_cpu.a[am], uint16_t(xlat_move<16>(v)));
  xlat_account(game_charge_move(16, kEaInc, kEaInd));
}
// MOVE.B (An)+,(Am)+
inline void game_move_b_inc_inc(int an, int am) {
  const uint32_t v = glue_read8(g_cpu.a[an]);
  g_cpu.a[an] += 1;
  glue_write8(g_cpu.a[am], uint8_t(v));
  g_cpu.a[am] += 1;
  xlat_move<8>(v);
  xlat_account(kChMoveW_Inc_Inc);
}
// MOVE.L (An)+,(Am)
inline void game_move_l_inc_ind(int an, int am) {
  const uint32_t v = glue_read32(g_cpu.a[an]);
  g_cpu.a[an] += 4;
  glue_write32(g_cpu.a[am], xlat_move<32>(v));
  xlat_account(game_charge_move(32, kEaInc, kEaInd));
}
// The counted fill: MOVE.L Dv,(An) / DBF Dc,loop.
inline void game_fill_l(int dv, int an, int dc) {
  do {
    glue_write32(g_cpu.a[an], xlat_move<32>(g_cpu.d[dv]));
    xlat_account(kChMoveL_Dn_Ind);
  } while (xlat_dbcc(kCcF, dc));
}
// MOVEQ #n,Dn
inline void game_moveq(int dn, int8_t n) {
  g_cpu.d[dn] = xlat_move<32>(uint32_t(int32_t(n)));
  xlat_account(kChMoveq);
}
// An address-set command as two words: MOVE.W #hi,4(A6) / MOVE.W #lo,4(A6).
inline void game_vdp_command(uint16_t hi, uint16_t lo) {
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(hi)));
  xlat_account(kChMoveW_Imm_D16);
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(lo)));
  xlat_account(kChMoveW_Imm_D16);
}
// MOVE.W Dn,(A6): a word to the VDP data port.
inline void game_put_dn(int dn) {
  glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(g_cpu.d[dn])));
  xlat_account(kChMoveW_Dn_Ind);
}
// MOVE.W #imm,(A6)
inline void game_put_imm(uint16_t word) {
  glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(word)));
  xlat_account(kChMoveW_Imm_Ind);
}
// ADDQ.W #n,Dn / SUBQ.W #n,Dn
inline void game_addq_w(int dn, uint32_t n) {
  xlat_put<16>(g_cpu.d[dn], xlat_add<16>(n, g_cpu.d[dn]));
  xlat_account(kChQuickW_Dn);
}
inline void game_subq_w(int dn, uint32_t n) {
  xlat_put<16>(g_cpu.d[dn], xlat_sub<16>(n, g_cpu.d[dn]));
  xlat_account(kChQuickW_Dn);
}
// MOVE.W #imm,Dn
inline void game_move_w_imm(int dn, uint16_t v) {
  xlat_put<16>(g_cpu.d[dn], xlat_move<16>(v));
  xlat_account(kChMoveW_Imm_Dn);
}
