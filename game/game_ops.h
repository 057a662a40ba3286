// Instruction blocks the game's routines use over and over, one 68000
// instruction each, accounted like any other block of core/xlat.h: the
// work-RAM forms d16(A5) on a named variable, and a few register forms.
//
//   game_tst_w(ram_pause_state);          // TST.W $1096(A5)
//   if (xlat_bcc(kCcNe)) goto L_pause;    // BNE.W ...
//   game_move_w_imm(ram_timer, 30);       // MOVE.W #30,$0000(A5)
//
// Inline and allocation-free like the kit.
#pragma once
#include <cstdint>

#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"

inline uint32_t game_a5(RamVar v) { return g_cpu.a[5] + v.off; }

// TST.W d16(A5)
inline void game_tst_w(RamVar v) {
  xlat_tst<16>(glue_read16(game_a5(v)));
  xlat_account(kChTstW_D16);
}
// MOVE.W #imm,d16(A5)
inline void game_move_w_imm(RamVar v, uint16_t imm) {
  glue_write16(game_a5(v), uint16_t(xlat_move<16>(imm)));
  xlat_account(kChMoveW_Imm_D16);
}
// CLR.W d16(A5)
inline void game_clr_w(RamVar v) {
  glue_read16(game_a5(v));  // the 68000 reads the operand before clearing it
  glue_write16(game_a5(v), uint16_t(xlat_clr<16>()));
  xlat_account(kChClrW_D16);
}
// CLR.B d16(A5)
inline void game_clr_b(RamVar v) {
  glue_read8(game_a5(v));
  glue_write8(game_a5(v), uint8_t(xlat_clr<8>()));
  xlat_account(kChClrW_D16);
}
// ADDQ.W #n,d16(A5)
inline void game_addq_w(RamVar v, uint32_t n) {
  const uint32_t a = game_a5(v);
  glue_write16(a, uint16_t(xlat_add<16>(n, glue_read16(a))));
  xlat_account(kChQuickW_D16);
}
// SUBQ.W #n,d16(A5)
inline void game_subq_w(RamVar v, uint32_t n) {
  const uint32_t a = game_a5(v);
  glue_write16(a, uint16_t(xlat_sub<16>(n, glue_read16(a))));
  xlat_account(kChQuickW_D16);
}
// ADDI.W #imm,d16(A5) / SUBI.W #imm,d16(A5)
inline void game_addi_w(RamVar v, uint16_t imm) {
  const uint32_t a = game_a5(v);
  glue_write16(a, uint16_t(xlat_add<16>(imm, glue_read16(a))));
  xlat_account(kChImmW_D16);
}
inline void game_subi_w(RamVar v, uint16_t imm) {
  const uint32_t a = game_a5(v);
  glue_write16(a, uint16_t(xlat_sub<16>(imm, glue_read16(a))));
  xlat_account(kChImmW_D16);
}
// CMPI.W #imm,d16(A5)
inline void game_cmpi_w(RamVar v, uint16_t imm) {
  xlat_cmp<16>(imm, glue_read16(game_a5(v)));
  xlat_account(kChCmpiW_D16);
}
// MOVE.W d16(A5),Dn / MOVE.W Dn,d16(A5)
inline void game_load_w(int dn, RamVar v) {
  xlat_put<16>(g_cpu.d[dn], xlat_move<16>(glue_read16(game_a5(v))));
  xlat_account(kChMoveW_D16_Dn);
}
inline void game_store_w(int dn, RamVar v) {
  glue_write16(game_a5(v), uint16_t(xlat_move<16>(g_cpu.d[dn])));
  xlat_account(kChMoveW_Dn_D16);
}
// LEA d16(A5),An
inline void game_lea_a5(int an, RamVar v) {
  g_cpu.a[an] = game_a5(v);
  xlat_account(kChLea_D16);
}
// LEA abs.L,An (a ROM table or string)
inline void game_lea_abs(int an, uint32_t address) {
  g_cpu.a[an] = address;
  xlat_account(kChLea_AbsL);
}
// LEA 16(An),An: the next object record.
inline void game_next_record(int an) {
  g_cpu.a[an] += kObjSize;
  xlat_account(kChLea_D16);
}
// MOVEQ #imm,Dn
inline void game_moveq(int dn, int8_t imm) {
  g_cpu.d[dn] = xlat_move<32>(uint32_t(int32_t(imm)));
  xlat_account(kChMoveq);
}
// MOVE.W #imm,Dn
inline void game_move_w_imm_d(int dn, uint16_t imm) {
  xlat_put<16>(g_cpu.d[dn], xlat_move<16>(imm));
  xlat_account(kChMoveW_Imm_Dn);
}
// CMPI.W #imm,Dn
inline void game_cmpi_w_d(int dn, uint16_t imm) {
  xlat_cmp<16>(imm, g_cpu.d[dn]);
  xlat_account(kChCmpiW_Dn);
}
// MOVE.W #imm,d16(An)
inline void game_move_w_imm_an(int an, uint16_t disp, uint16_t imm) {
  glue_write16(g_cpu.a[an] + disp, uint16_t(xlat_move<16>(imm)));
  xlat_account(kChMoveW_Imm_D16);
}
// MOVE.L (A7)+,Dn then MOVE.W (A7)+,Dn: the handler's own exception frame
// taken off the stack before it leaves without returning from the interrupt.
inline void game_pop_exception_frame(int dn) {
  g_cpu.d[dn] = xlat_move<32>(glue_read32(g_cpu.a[7]));
  g_cpu.a[7] += 4;
  xlat_account(kChMoveL_Ind_Dn);
  xlat_put<16>(g_cpu.d[dn], xlat_move<16>(glue_read16(g_cpu.a[7])));
  g_cpu.a[7] += 2;
  xlat_account(kChMoveW_Ind_Dn);
}
