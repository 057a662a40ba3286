// Instruction steps the front-end screens share: each helper is one 68000
// instruction (or the short fixed sequence its comment spells out), with its
// accesses in the instruction's order and its charge. A5 = $FF0000 and
// A6 = $C00000 (4(A6) the control port), as everywhere in the game.
#pragma once
#include <cstdint>

#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"

// MOVE #sr,SR
inline void game_set_sr(uint16_t sr) {
  g_cpu.sr = sr;
  xlat_account(kChMoveImmSr);
}
// MOVEQ #n,Dd
inline void game_moveq(int dn, int32_t n) {
  g_cpu.d[dn] = xlat_move<32>(uint32_t(n));
  xlat_account(kChMoveq);
}
// MOVE.W #w,4(A6)
inline void game_ctrl_word(uint16_t w) {
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(w)));
  xlat_account(kChMoveW_Imm_D16);
}
// MOVE.L #l,4(A6)
inline void game_ctrl_long(uint32_t l) {
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(l));
  xlat_account(kChMoveL_Imm_D16);
}
// MOVE.L Dn,4(A6)
inline void game_ctrl_dn(int dn) {
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(g_cpu.d[dn]));
  xlat_account(kChMoveL_Dn_D16);
}
// MOVE.W #w,(A6)
inline void game_data_word(uint16_t w) {
  glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(w)));
  xlat_account(kChMoveW_Imm_Ind);
}
// MOVE.W Dn,(A6)
inline void game_data_dn(int dn) {
  glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(g_cpu.d[dn])));
  xlat_account(kChMoveW_Dn_Ind);
}
// MOVE.L Dn,(A6)
inline void game_data_long_dn(int dn) {
  glue_write32(g_cpu.a[6], xlat_move<32>(g_cpu.d[dn]));
  xlat_account(kChMoveL_Dn_Ind);
}
// MOVE.W (An)+,(A6)
inline void game_data_from(int an) {
  const uint16_t w = uint16_t(xlat_move<16>(glue_read16(g_cpu.a[an])));
  g_cpu.a[an] += 2;
  glue_write16(g_cpu.a[6], w);
  xlat_account(game_charge_move(16, kEaInc, kEaInd));
}
// MOVE.W #w,d16(A5)
inline void game_set_word(RamVar v, uint16_t w) {
  glue_write16(g_cpu.a[5] + v.off, uint16_t(xlat_move<16>(w)));
  xlat_account(kChMoveW_Imm_D16);
}
// MOVE.L #l,d16(A5)
inline void game_set_long(RamVar v, uint32_t l) {
  glue_write32(g_cpu.a[5] + v.off, xlat_move<32>(l));
  xlat_account(kChMoveL_Imm_D16);
}
// CLR.W d16(A5)
inline void game_clear_word(RamVar v) {
  glue_write16(g_cpu.a[5] + v.off, uint16_t(xlat_clr<16>()));
  xlat_account(kChClrW_D16);
}
// LEA abs.L,An
inline void game_lea(int an, uint32_t address) {
  g_cpu.a[an] = address;
  xlat_account(kChLea_AbsL);
}
// LEA d16(A5),An
inline void game_lea_ram(int an, RamVar v) {
  g_cpu.a[an] = g_cpu.a[5] + v.off;
  xlat_account(kChLea_D16);
}
// SUBQ.W #1,$0000(A5): the screen timer, Z once it reaches 0.
inline void game_timer_count_down() {
  glue_write16(g_cpu.a[5] + ram_timer.off, uint16_t(xlat_sub<16>(1, glue_read16(g_cpu.a[5] + ram_timer.off))));
  xlat_account(kChQuickW_D16);
}
// BTST #7,D0: Start in the pad byte, Z when not pressed.
inline void game_start_test() {
  xlat_btst<32>(g_cpu.d[0], 7);
  xlat_account(kChBtstImm_Dn);
}

// LEA src,A0 / MOVEQ #count-1,D0 / MOVE.W (A0)+,(A6) and DBF D0: count words
// from ROM to the data port (count 1 to 128).
inline void game_words_to_vdp(uint32_t src, int count) {
  game_lea(0, src);
  game_moveq(0, count - 1);
  do game_data_from(0);
  while (xlat_dbcc(kCcF, 0));
}

// MOVE.W #$8C81,4(A6) / MOVE.W #$9011,4(A6) / MOVE.W #$0100,$000E(A5): the
// full-screen pictures' display (40-cell mode, 64 x 64-cell planes) and
// scroll.
inline void game_picture_mode() {
  game_ctrl_word(0x8C81);
  game_ctrl_word(0x9011);
  game_set_word(ram_vscroll, kScrollHome);
}

// One cell of a picture whose attributes come from a run list at A0:
//   TST.W D4 / BNE.S: the run goes on
//   MOVE.W (A0)+,D5 / MOVE.W D5,D4 / ANDI.W #$00FF,D4 / ANDI.W #$F000,D5
//   MOVE.W D0,D6 / OR.W D5,D6 / MOVE.W D6,(A6) / ADDQ.W #1,D0 / SUBQ.W #1,D4
// A run word whose count is 0 carries its attributes on for 65536 cells.
inline void game_run_cell() {
  xlat_tst<16>(g_cpu.d[4]);
  xlat_account(kChTst_Dn);
  if (!xlat_bcc(kCcNe)) {
    xlat_put<16>(g_cpu.d[5], xlat_move<16>(glue_read16(g_cpu.a[0])));
    g_cpu.a[0] += 2;
    xlat_account(kChMoveW_Ind_Dn);
    xlat_put<16>(g_cpu.d[4], xlat_move<16>(g_cpu.d[5]));
    xlat_account(kChMove_Dn_Dn);
    xlat_put<16>(g_cpu.d[4], xlat_and<16>(0x00FF, g_cpu.d[4]));
    xlat_account(kChImmW_Dn);
    xlat_put<16>(g_cpu.d[5], xlat_and<16>(0xF000, g_cpu.d[5]));
    xlat_account(kChImmW_Dn);
  }
  xlat_put<16>(g_cpu.d[6], xlat_move<16>(g_cpu.d[0]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[6], xlat_or<16>(g_cpu.d[5], g_cpu.d[6]));
  xlat_account(kChOpW_Dn_Dn);
  game_data_dn(6);
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(1, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
  xlat_put<16>(g_cpu.d[4], xlat_sub<16>(1, g_cpu.d[4]));
  xlat_account(kChQuickW_Dn);
}

// A picture of `rows` rows of 40 cells from the name-table address whose
// write command is `ctrl`, rows $80 bytes apart; cell values count up from
// $8000, ORed with the attributes of the run list at `runs`. With
// `extra_tiles`, a value of $83E8 at the end of a row (after 1000 cells)
// continues at $8700.
//   MOVE.W #$8000,D0 / MOVEQ #0,D4 / LEA runs,A0 / MOVE.L #ctrl,D3 /
//   MOVEQ #rows-1,D2; per row MOVE.L D3,4(A6) / MOVEQ #39,D1, the cells and
//   DBF D1, [CMPI.W #$83E8,D0 / BNE.S / MOVE.W #$8700,D0],
//   ADDI.L #$00800000,D3 / DBF D2
inline void game_run_picture(uint32_t ctrl, int rows, uint32_t runs, bool extra_tiles) {
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(0x8000));
  xlat_account(kChMoveW_Imm_Dn);
  game_moveq(4, 0);
  game_lea(0, runs);
  g_cpu.d[3] = xlat_move<32>(ctrl);
  xlat_account(kChMoveL_Imm_Dn);
  game_moveq(2, rows - 1);
  do {
    game_ctrl_dn(3);
    game_moveq(1, 39);
    do game_run_cell();
    while (xlat_dbcc(kCcF, 1));
    if (extra_tiles) {
      xlat_cmp<16>(0x83E8, g_cpu.d[0]);
      xlat_account(kChCmpiW_Dn);
      if (!xlat_bcc(kCcNe)) {
        xlat_put<16>(g_cpu.d[0], xlat_move<16>(0x8700));
        xlat_account(kChMoveW_Imm_Dn);
      }
    }
    g_cpu.d[3] = xlat_add<32>(0x00800000, g_cpu.d[3]);
    xlat_account(kChImmL_Dn);
  } while (xlat_dbcc(kCcF, 2));
}

// MOVE.L #$00A10003,$1086(A5) / MOVE.W #frames,$0000(A5), then once a frame
// JSR $0004E8 (at site) / JSR $0021D6 (at site + 6) / BTST #7,D0 /
// BNE.W $00F8F8 / SUBQ.W #1,$0000(A5) / BNE.S: pad 1's Start, tested by level
// after each raster wait, for up to `frames` frames. True when the time ran
// out; false when the routine must return (an unwind under way, or Start:
// the branch to $00F8F8 is requested).
inline bool game_wait_for_start(uint32_t site, uint16_t frames) {
  game_set_long(ram_pad_port, hw_pad1_data);
  game_set_word(ram_timer, frames);
  for (;;) {
    if (!xlat_jsr_l(site, 0x0004E8)) return false;
    if (!xlat_jsr_l(site + 6, 0x0021D6)) return false;
    game_start_test();
    if (xlat_bcc_entry(kCcNe, 0x00F8F8)) return false;
    game_timer_count_down();
    if (!xlat_bcc(kCcNe)) return true;
  }
}
