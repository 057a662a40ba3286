// Translation unit 18 ($00F54E-$00F84C): attract texts and tile border, the attract demo and the end of the demo.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"
#include "game/game_routines.h"
#include "game/game_steps.h"

// ---- attract texts and the tile border ---------------------------------------------------

namespace {

// Colour set n (1-15) of the texts: three CRAM words at rom_options_colours + 6 x (n - 1).
constexpr uint32_t kColourSets = rom_options_colours;
constexpr uint16_t kBorderFirst = 0x028E;   // the border's six tiles
constexpr uint16_t kBorderLast = 0x0293;

// MOVEQ #cells-1,D1 / BSR.W writer at site: a run of border cells.
inline bool game_border_run(int cells, uint32_t site, uint32_t writer) {
  game_moveq(1, cells - 1);
  return xlat_bsr_w(site, writer);
}
// ADDI.L #offset << 16,D0 / MOVE.L D0,4(A6): the next run's VRAM address.
inline void game_border_address(uint32_t offset) {
  g_cpu.d[0] = xlat_add<32>(offset << 16, g_cpu.d[0]);
  xlat_account(kChImmL_Dn);
  game_ctrl_dn(0);
}

}  // namespace

// rom_00F54E: one group of the attract texts from the list at A2; A2 is left
// at the entry after the group. Only D1 and A2 change: the attract screen
// keeps the walking direction in D0 across it.
void rom_00F54E() {
  const int32_t k = xlat_take_unwind();
  // MOVE.L A0,-(A7)
  xlat_movem_l_push(7, 0x0100);
  xlat_account(game_charge_move(32, kEaAn, kEaDec));
  for (;;) {
    // MOVE.L (A2),4(A6): where the text goes
    glue_write32(g_cpu.a[6] + 4, xlat_move<32>(glue_read32(g_cpu.a[2])));
    xlat_account(game_charge_move(32, kEaInd, kEaD16));
    // MOVEA.L 4(A2),A0
    g_cpu.a[0] = glue_read32(g_cpu.a[2] + 4);
    xlat_account(kChMoveaL_D16_An);
    // MOVE.W 8(A2),D1 / ANDI.W #$F000,D1 / MOVE.W D1,$2A64(A5)
    xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[2] + 8)));
    xlat_account(kChMoveW_D16_Dn);
    xlat_put<16>(g_cpu.d[1], xlat_and<16>(0xF000, g_cpu.d[1]));
    xlat_account(kChImmW_Dn);
    glue_write16(g_cpu.a[5] + ram_text_attr.off, uint16_t(xlat_move<16>(g_cpu.d[1])));
    xlat_account(kChMoveW_Dn_D16);
    // JSR $0011B0: the text
    if (!xlat_jsr_l(0x00F566, 0x0011B0)) return;
    // MOVE.W 8(A2),D1 / ANDI.W #$000F,D1 / BEQ.S: no colour change
    xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[2] + 8)));
    xlat_account(kChMoveW_D16_Dn);
    xlat_put<16>(g_cpu.d[1], xlat_and<16>(0x000F, g_cpu.d[1]));
    xlat_account(kChImmW_Dn);
    if (!xlat_bcc(kCcEq)) {
      // SUBQ.W #1,D1 / MULU #6,D1 / LEA $01A040,A0 / ADDA.W D1,A0
      xlat_put<16>(g_cpu.d[1], xlat_sub<16>(1, g_cpu.d[1]));
      xlat_account(kChQuickW_Dn);
      g_cpu.d[1] = xlat_mulu(6, g_cpu.d[1]);
      xlat_account(kChMulu);
      game_lea(0, kColourSets);
      g_cpu.a[0] += xlat_sext<16>(g_cpu.d[1]);
      xlat_account(kChAddaW_Dn_An);
      // MOVE.L #$C0380000,4(A6): palette 1, entries 12 to 14
      game_ctrl_long(hw_cmd_cram_write(0x38));
      for (int i = 0; i < 3; ++i) game_data_from(0);
    }
    // TST.W 10(A2) / LEA 12(A2),A2 / BNE.S: more in this group
    xlat_tst<16>(glue_read16(g_cpu.a[2] + 10));
    xlat_account(kChTstW_D16);
    g_cpu.a[2] += 12;
    xlat_account(kChLea_D16);
    if (!xlat_bcc(kCcNe)) break;
  }
  // MOVEA.L (A7)+,A0
  g_cpu.a[0] = glue_read32(g_cpu.a[7]);
  g_cpu.a[7] += 4;
  xlat_account(kChMoveaL_Ind_An);
  xlat_rts_k(k);
}

// rom_00F5A6: every second call, the ring of border tiles around the
// attract picture moves on by one phase.
void rom_00F5A6() {
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D0-D4,-(A7)
  xlat_movem_l_push(7, 0x001F);
  xlat_account(xlat_movem_push_charge(5));
  // SUBQ.W #1,$0008(A5) / BNE.S: not this frame
  glue_write16(g_cpu.a[5] + ram_border_delay.off,
               uint16_t(xlat_sub<16>(1, glue_read16(g_cpu.a[5] + ram_border_delay.off))));
  xlat_account(kChQuickW_D16);
  if (xlat_bcc(kCcNe)) goto L_done;
  game_set_word(ram_border_delay, 2);
  // MOVE.W #$0293,D2 / SUB.W $000A(A5),D2: the descending run
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(kBorderLast));
  xlat_account(kChMoveW_Imm_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(glue_read16(g_cpu.a[5] + ram_border_phase.off), g_cpu.d[2]));
  xlat_account(kChOpW_D16_Dn);
  // MOVE.W D2,D3 / ADDQ.W #1,D3 / CMPI.W #$0294,D3 / BCS.S / MOVE.W #$028E,D3: the ascending run
  xlat_put<16>(g_cpu.d[3], xlat_move<16>(g_cpu.d[2]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[3], xlat_add<16>(1, g_cpu.d[3]));
  xlat_account(kChQuickW_Dn);
  xlat_cmp<16>(kBorderLast + 1, g_cpu.d[3]);
  xlat_account(kChCmpiW_Dn);
  if (!xlat_bcc(kCcCs)) {
    xlat_put<16>(g_cpu.d[3], xlat_move<16>(kBorderFirst));
    xlat_account(kChMoveW_Imm_Dn);
  }
  // Top row: MOVE.L #$66960003,D0 / MOVE.L D0,4(A6), 17 cells descending
  g_cpu.d[0] = xlat_move<32>(hw_cmd_vram_write(0xE696));
  xlat_account(kChMoveL_Imm_Dn);
  game_ctrl_dn(0);
  if (!game_border_run(17, 0x00F5DE, 0x00F63E)) return;
  // Rows 14 to 20: the left cell ascending, then the right cell descending
  game_moveq(4, 6);
  game_border_address(0x80);
  do {
    if (!game_border_run(1, 0x00F5F8, 0x00F652)) return;
    game_border_address(0x20);
    if (!game_border_run(1, 0x00F60C, 0x00F63E)) return;
    game_border_address(0x60);
  } while (xlat_dbcc(kCcF, 4));
  // Bottom row (row 21), 17 cells ascending
  if (!game_border_run(17, 0x00F624, 0x00F652)) return;
  // ADDQ.W #1,$000A(A5) / CMPI.W #6,$000A(A5) / BCS.S / CLR.W $000A(A5)
  glue_write16(g_cpu.a[5] + ram_border_phase.off,
               uint16_t(xlat_add<16>(1, glue_read16(g_cpu.a[5] + ram_border_phase.off))));
  xlat_account(kChQuickW_D16);
  xlat_cmp<16>(6, glue_read16(g_cpu.a[5] + ram_border_phase.off));
  xlat_account(kChCmpiW_D16);
  if (!xlat_bcc(kCcCs)) game_clear_word(ram_border_phase);
L_done:
  // MOVEM.L (A7)+,D0-D4
  xlat_movem_l_pop(7, 0x001F);
  xlat_account(xlat_movem_pop_charge(5));
  xlat_rts_k(k);
}

// rom_00F63E: D1 + 1 border cells from D2 down, $028E wrapping to $0293.
void rom_00F63E() {
  do {
    // MOVE.W D2,(A6) / SUBQ.W #1,D2 / CMPI.W #$028E,D2 / BCC.S / MOVE.W #$0293,D2
    game_data_dn(2);
    xlat_put<16>(g_cpu.d[2], xlat_sub<16>(1, g_cpu.d[2]));
    xlat_account(kChQuickW_Dn);
    xlat_cmp<16>(kBorderFirst, g_cpu.d[2]);
    xlat_account(kChCmpiW_Dn);
    if (!xlat_bcc(kCcCc)) {
      xlat_put<16>(g_cpu.d[2], xlat_move<16>(kBorderLast));
      xlat_account(kChMoveW_Imm_Dn);
    }
    // DBF D1
  } while (xlat_dbcc(kCcF, 1));
  xlat_rts();
}

// rom_00F652: D1 + 1 border cells from D3 up, $0293 wrapping to $028E.
void rom_00F652() {
  do {
    // MOVE.W D3,(A6) / ADDQ.W #1,D3 / CMPI.W #$0293,D3 / BLS.S / MOVE.W #$028E,D3
    game_data_dn(3);
    xlat_put<16>(g_cpu.d[3], xlat_add<16>(1, g_cpu.d[3]));
    xlat_account(kChQuickW_Dn);
    xlat_cmp<16>(kBorderLast, g_cpu.d[3]);
    xlat_account(kChCmpiW_Dn);
    if (!xlat_bcc(kCcLs)) {
      xlat_put<16>(g_cpu.d[3], xlat_move<16>(kBorderFirst));
      xlat_account(kChMoveW_Imm_Dn);
    }
    // DBF D1
  } while (xlat_dbcc(kCcF, 1));
  xlat_rts();
}

// ---- the attract demo, the end of the demo and the end screen ----------------------------

namespace {

// LEA src(A5),A0 / LEA dst(A5),A1 / MOVE.W #351,D0 / MOVE.W (A0)+,(A1)+ and
// DBF D0: one whole object table onto another.
inline void game_copy_objects(RamVar src, RamVar dst) {
  game_lea_ram(0, src);
  game_lea_ram(1, dst);
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(kObjCount * kObjSize / 2 - 1));
  xlat_account(kChMoveW_Imm_Dn);
  do {
    glue_write16(g_cpu.a[1], uint16_t(xlat_move<16>(glue_read16(g_cpu.a[0]))));
    g_cpu.a[0] += 2;
    g_cpu.a[1] += 2;
    xlat_account(kChMoveW_Inc_Inc);
  } while (xlat_dbcc(kCcF, 0));
}

}  // namespace

// rom_00F666: a one-player game with fixed settings and recorded input; the
// vertical-blank handler plays it from the idle loop on.
void rom_00F666() {
  game_set_sr(0x2700);
  if (!xlat_jsr_l(0x00F66A, 0x000944) || !xlat_jsr_l(0x00F670, 0x00092C) || !xlat_jsr_l(0x00F676, 0x0008F8)) return;
  game_copy_objects(ram_objects_init, ram_objects);
  // MOVE.W #1,$2452(A5): record 40 hidden
  game_set_word(ram_obj_field(40, obj_hidden), 1);
  game_copy_objects(ram_objects, ram_objects_b);
  for (uint16_t i = 0; i < 4; ++i) game_set_word(ram_game_settings.at(i), kModeOnePlayer);
  game_set_word(ram_level, 1);
  game_clear_word(ram_maze);
  game_set_long(ram_level_seq, rom_fright_times);
  game_set_long(ram_demo_scripts.at(0), rom_demo_player_input);
  for (uint16_t i = 0; i < 4; ++i) game_set_long(ram_enemy_script.at(i), rom_demo_enemy_scripts[i]);
  game_set_word(ram_demo_flag, 1);
  game_set_word(ram_p1_lives, 3);
  if (!xlat_jsr_l(0x00F718, 0x000966) || !xlat_jsr_l(0x00F71E, 0x002320) || !xlat_jsr_l(0x00F724, 0x000FD0) ||
      !xlat_jsr_l(0x00F72A, 0x000AB2) || !xlat_jsr_l(0x00F730, 0x000B46) || !xlat_jsr_l(0x00F736, 0x000C8A))
    return;
  game_set_word(ram_obj_field(slot_player1, obj_flag), 1);
  game_set_word(ram_round_state, 4);
  game_clear_word(ram_current_player);
  game_clear_word(ram_dots_eaten);
  game_set_word(ram_round_started, 1);
  game_clear_word(ram_game_over);
  // CLR.L $10E8(A5)
  glue_write32(g_cpu.a[5] + ram_p1_score.off, xlat_clr<32>());
  xlat_account(kChClrL_D16);
  game_clear_word(ram_seconds);
  // MOVE #$2300,SR / BRA.S to itself: the handler runs the demo from here
  xlat_idle_loop(0x00F76E, 0x2300);
}

// rom_00F770: the end-of-demo screen: eleven lines of text under the title
// sprites for up to 600 frames, then the title again; Start leaves for the
// options screen.
void rom_00F770() {
  game_set_sr(0x2700);
  if (!xlat_jsr_l(0x00F774, 0x000944) || !xlat_jsr_l(0x00F77A, 0x00092C) || !xlat_jsr_l(0x00F780, 0x0008F8) ||
      !xlat_jsr_l(0x00F786, 0x0004E8))
    return;
  game_picture_mode();
  if (!xlat_jsr_l(0x00F79E, 0x002838)) return;
  // MOVEQ #9,D0 / JSR $0004E8 / DBF D0: ten frames of blank screen
  game_moveq(0, 9);
  do {
    if (!xlat_jsr_l(0x00F7A6, 0x0004E8)) return;
  } while (xlat_dbcc(kCcF, 0));
  if (!xlat_bsr_w(0x00F7B0, 0x00F904)) return;
  // MOVEQ #0,D0 / MOVE.L D0,(A6) x 2: sprite entry 20 empty
  game_moveq(0, 0);
  game_data_long_dn(0);
  game_data_long_dn(0);
  // Colour sets 1 and 2: palette 0 then palette 1, entries 12 to 14.
  game_ctrl_long(hw_cmd_cram_write(0x18));
  game_lea(0, kColourSets);
  for (int i = 0; i < 3; ++i) game_data_from(0);
  game_ctrl_long(hw_cmd_cram_write(0x38));
  for (int i = 0; i < 3; ++i) game_data_from(0);
  // LEA $01A682,A0 / LEA $01A712,A1 / MOVEQ #10,D1: the eleven lines
  game_lea(0, 0x01A682);
  game_lea(1, 0x01A712);
  game_moveq(1, 10);
  do {
    // MOVE.W (A1)+,4(A6) / MOVE.W #$0002,4(A6) / MOVE.W (A1)+,$2A64(A5) / JSR $0011B0
    glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(glue_read16(g_cpu.a[1]))));
    g_cpu.a[1] += 2;
    xlat_account(game_charge_move(16, kEaInc, kEaD16));
    game_ctrl_word(0x0002);
    glue_write16(g_cpu.a[5] + ram_text_attr.off, uint16_t(xlat_move<16>(glue_read16(g_cpu.a[1]))));
    g_cpu.a[1] += 2;
    xlat_account(game_charge_move(16, kEaInc, kEaD16));
    if (!xlat_jsr_l(0x00F810, 0x0011B0)) return;
  } while (xlat_dbcc(kCcF, 1));
  if (!game_wait_for_start(0x00F82E, 600)) return;
  // BRA.W $00F086: the title again
  xlat_goto_entry(0x00F848, 0x00F086, kXlatBra);
}

// rom_00F84C: the end screen's picture for the cut-scene routine: 28 rows,
// the last three from the extra tiles at $700.
void rom_00F84C() {
  if (!xlat_jsr_l(0x00F84C, 0x00092C) || !xlat_jsr_l(0x00F852, 0x000944) || !xlat_jsr_l(0x00F858, 0x0008F8) ||
      !xlat_jsr_l(0x00F85E, 0x0004E8))
    return;
  game_picture_mode();
  if (!xlat_jsr_l(0x00F876, 0x002838)) return;
  if (!xlat_bsr_w(0x00F87C, 0x00F1E6)) return;
  game_run_picture(hw_cmd_vram_write(0x8080), 28, 0x00FCE0, true);
  game_ctrl_long(hw_cmd_cram_write(0));
  game_words_to_vdp(0x00FBCA, 48);
  xlat_rts();
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x00F54E, rom_00F54E},
    {0x00F5A6, rom_00F5A6},
    {0x00F63E, rom_00F63E},
    {0x00F652, rom_00F652},
    {0x00F666, rom_00F666},
    {0x00F770, rom_00F770},
    {0x00F84C, rom_00F84C},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit18 = game_unit_rows_of(kRows);
