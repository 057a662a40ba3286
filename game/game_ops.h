// Instruction blocks that several translated routines share word for word:
// each function is one 68000 instruction (or one counted loop of them) with
// its accounting, written once so every site behaves and charges alike.
// The forms on a work-RAM variable take its name and address it as d16(A5):
//
//   game_tst_w(ram_pause_state);          // TST.W $1096(A5)
//   if (xlat_bcc(kCcNe)) goto L_pause;    // BNE.W ...
//   game_move_w_imm(ram_timer, 30);       // MOVE.W #30,$0000(A5)
#pragma once
#include <cstdint>

#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"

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

// MOVE.W (An)+,(A6) / DBF Dn,loop: Dn + 1 words from An on to the VDP data port.
inline void game_words_to_port(int an, int dn) {
  do {
    game_move_w_inc_ind(an, 6);
  } while (xlat_dbcc(kCcF, dn));
}
// MOVE.W (An)+,(Am)+ / DBF Dn,loop: Dn + 1 words from An on to Am on.
inline void game_copy_words(int an, int am, int dn) {
  do {
    game_move_w_inc_inc(an, am);
  } while (xlat_dbcc(kCcF, dn));
}
// MOVE.W $1048(A5),D0 / ADD.W D0,D0 / ADD.W D0,D0 / LEA $01A2E0,A0: the
// maze table entry of the current maze is then at 0(A0,D0.W).
inline void game_maze_entry() {
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_maze.off)));
  xlat_account(kChMoveW_D16_Dn);
  for (int i = 0; i < 2; ++i) {
    xlat_put<16>(g_cpu.d[0], xlat_add<16>(g_cpu.d[0], g_cpu.d[0]));
    xlat_account(kChOpW_Dn_Dn);
  }
  g_cpu.a[0] = rom_maze_table;
  xlat_account(kChLea_AbsL);
}

// ---- work-RAM variables through A5, and a few more register forms ----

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

// The way of a direction word as the enemies' movers read it: the first of
// bits 3 (right), 2 (left) and 0 (up) set in D0, else down; the coordinate
// it moves and whether that grows.
struct GameWay {
  uint32_t bit;
  uint16_t field;
  bool grows;
};
constexpr GameWay kGameWays[4] = {{3, obj_x, true}, {2, obj_x, false}, {0, obj_y, false}, {1, obj_y, true}};
constexpr int kGameWayRight = 0;
constexpr int kGameWayLeft = 1;
// BTST #3,D0 / BNE.S right / BTST #2,D0 / BNE.S left / BTST #0,D0 / BNE.S up:
// the index of D0's way in kGameWays.
inline int game_way_of_d0() {
  for (int i = 0; i < 3; ++i) {
    xlat_btst<32>(g_cpu.d[0], kGameWays[i].bit);
    xlat_account(kChBtstImm_Dn);
    if (!xlat_bcc(kCcEq)) return i;
  }
  return 3;
}
// MOVE.W 4(A0),D2 / LSR.W #5,D2: the object's x in whole pixels.
inline void game_obj_column_d2() {
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_x)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_lsr<16>(g_cpu.d[2], 5));
  xlat_account(xlat_shift_charge(16, 5));
}
// After a sideways step: past either tunnel end (x >> 5 at 364 and on
// going right, at 132 and below going left) the object comes out at the
// other end with its progress D6 at 0.
inline void game_enemy_tunnel(bool right) {
  game_obj_column_d2();
  // CMPI.W #364,D2 / BLT.S out, or CMPI.W #132,D2 / BGT.S out
  xlat_cmp<16>(right ? 364 : 132, g_cpu.d[2]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(right ? kCcLt : kCcGt)) return;
  // MOVEQ #0,D6 / MOVE.W #x,4(A0)
  g_cpu.d[6] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  glue_write16(g_cpu.a[0] + obj_x, uint16_t(xlat_move<16>(right ? 0x1080 : 0x2D80)));
  xlat_account(kChMoveW_Imm_D16);
}

// BTST #n,d16(A5) / BSET #n,d16(A5) / BCHG #n,d16(A5) on a byte variable.
inline void game_btst_b(RamVar v, uint32_t bit) {
  xlat_btst<8>(glue_read8(game_a5(v)), bit);
  xlat_account(kChBtstImm_D16);
}
inline void game_bset_b(RamVar v, uint32_t bit) {
  const uint32_t a = game_a5(v);
  glue_write8(a, uint8_t(xlat_bset<8>(glue_read8(a), bit)));
  xlat_account(kChBsetImm_D16);
}
inline void game_bchg_b(RamVar v, uint32_t bit) {
  const uint32_t a = game_a5(v);
  glue_write8(a, uint8_t(xlat_bchg<8>(glue_read8(a), bit)));
  xlat_account(kChBsetImm_D16);
}
// CMPI.B #imm,d16(A5) / MOVE.B #imm,d16(A5)
inline void game_cmpi_b(RamVar v, uint8_t imm) {
  xlat_cmp<8>(imm, glue_read8(game_a5(v)));
  xlat_account(kChCmpiW_D16);
}
inline void game_move_b_imm(RamVar v, uint8_t imm) {
  glue_write8(game_a5(v), uint8_t(xlat_move<8>(imm)));
  xlat_account(kChMoveW_Imm_D16);
}
// MOVE.W a(A5),Dn / MOVE.W b(A5),a(A5) / MOVE.W Dn,b(A5) (MOVE.L for longs):
// the two variables exchanged through Dn.
inline void game_exchange(RamVar a, RamVar b, int dn) {
  if (a.width == 4) {
    g_cpu.d[dn] = xlat_move<32>(glue_read32(game_a5(a)));
    xlat_account(kChMoveL_D16_Dn);
    glue_write32(game_a5(a), xlat_move<32>(glue_read32(game_a5(b))));
    xlat_account(kChMoveL_D16_D16);
    glue_write32(game_a5(b), xlat_move<32>(g_cpu.d[dn]));
    xlat_account(kChMoveL_Dn_D16);
    return;
  }
  game_load_w(dn, a);
  glue_write16(game_a5(a), uint16_t(xlat_move<16>(glue_read16(game_a5(b)))));
  xlat_account(kChMoveW_D16_D16);
  game_store_w(dn, b);
}
// The level's palette index word: LEA $1A0DE,An / CMPI.W #4,$21C6(A5) /
// BNE.S / LEA $1A09E,An / MOVE.W $104C(A5),Dn / SUBQ.W #1,Dn / ADD.W Dn,Dn /
// ADDA.W Dn,An. The word is then at (An): high byte the six-colour record,
// low byte the nine-colour record.
inline void game_palette_index(int an, int dn) {
  game_lea_abs(an, rom_palette_index_b);
  game_cmpi_w(ram_maze_set, kMazeSetFirst);
  if (!xlat_bcc(kCcNe)) game_lea_abs(an, rom_palette_index_a);
  game_load_w(dn, ram_level);
  game_subq_w(dn, 1);
  xlat_put<16>(g_cpu.d[dn], xlat_add<16>(g_cpu.d[dn], g_cpu.d[dn]));
  xlat_account(kChOpW_Dn_Dn);
  g_cpu.a[an] += xlat_sext<16>(g_cpu.d[dn]);
  xlat_account(kChAddaW_Dn_An);
}
// MULU #imm,Dn
inline void game_mulu_imm(int dn, uint16_t imm) {
  g_cpu.d[dn] = xlat_mulu(imm, g_cpu.d[dn]);
  xlat_account(kChMulu);
}
// MOVE.W Dn,d16(An) / MOVE.W d16(An),Dn
inline void game_store_an(int dn, int an, uint16_t disp) {
  glue_write16(g_cpu.a[an] + disp, uint16_t(xlat_move<16>(g_cpu.d[dn])));
  xlat_account(kChMoveW_Dn_D16);
}
inline void game_load_an(int dn, int an, uint16_t disp) {
  xlat_put<16>(g_cpu.d[dn], xlat_move<16>(glue_read16(g_cpu.a[an] + disp)));
  xlat_account(kChMoveW_D16_Dn);
}
// TST.W d16(An) / CLR.W d16(An)
inline void game_tst_an(int an, uint16_t disp) {
  xlat_tst<16>(glue_read16(g_cpu.a[an] + disp));
  xlat_account(disp ? kChTstW_D16 : kChTstW_Ind);
}
inline void game_clr_an(int an, uint16_t disp) {
  glue_read16(g_cpu.a[an] + disp);
  glue_write16(g_cpu.a[an] + disp, uint16_t(xlat_clr<16>()));
  xlat_account(disp ? kChClrW_D16 : kChClrW_Ind);
}
// MOVE.W Ds,Dd
inline void game_move_w_dn(int ds, int dd) {
  xlat_put<16>(g_cpu.d[dd], xlat_move<16>(g_cpu.d[ds]));
  xlat_account(kChMove_Dn_Dn);
}
