// Translation unit 1 ($000200-$00050A): boot and reset, the Z80 bus request, the raster wait and the options screen
// with the game set-up.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include <initializer_list>

#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ops.h"
#include "game/game_ram.h"
#include "game/game_routines.h"

// ---- the options screen and the game set-up ----

namespace {

// MOVE.W #n,D0 (or MOVEQ for n < 128); the loop count of the two above.
void game_count_d0(uint16_t n) {
  if (n < 128) {
    g_cpu.d[0] = xlat_move<32>(n);
    xlat_account(kChMoveq);
  } else {
    xlat_put<16>(g_cpu.d[0], xlat_move<16>(n));
    xlat_account(kChMoveW_Imm_Dn);
  }
}

// MOVE.L d16(A0),4(A6): a descriptor's VDP command to the control port.
void game_desc_command(uint16_t field) {
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(glue_read32(g_cpu.a[0] + field)));
  xlat_account(kChMoveL_D16_D16);
}

// MOVEA.L A4,A1 then MOVEA.L (A1),A0: the cursor's row and its descriptor.
void game_cursor_row() {
  g_cpu.a[1] = g_cpu.a[4];
  xlat_account(kChMovea_Rn_An);
  g_cpu.a[0] = glue_read32(g_cpu.a[1]);
  xlat_account(kChMoveaL_Ind_An);
}

// TST.L 4(A1): a numeric row has a negative second long.
bool game_row_is_numeric() {
  xlat_tst<32>(glue_read32(g_cpu.a[1] + 4));
  xlat_account(game_charge_tst(32, kEaD16));
  return !xlat_bcc(kCcPl);
}

// MOVE.W #imm,d16(A5).
void game_set_word(RamVar v, uint16_t value) {
  glue_write16(g_cpu.a[5] + v.off, uint16_t(xlat_move<16>(value)));
  xlat_account(kChMoveW_Imm_D16);
}
// CLR.W d16(A5) / CLR.L d16(A5).
void game_clear_word(RamVar v) {
  glue_write16(g_cpu.a[5] + v.off, uint16_t(xlat_clr<16>()));
  xlat_account(kChClrW_D16);
}
void game_clear_long(RamVar v) {
  glue_write32(g_cpu.a[5] + v.off, xlat_clr<32>());
  xlat_account(kChClrL_D16);
}
// MOVE.W d16(A5),d16(A5) / MOVE.L d16(A5),d16(A5).
void game_copy_word(RamVar from, RamVar to) {
  glue_write16(g_cpu.a[5] + to.off, uint16_t(xlat_move<16>(glue_read16(g_cpu.a[5] + from.off))));
  xlat_account(kChMoveW_D16_D16);
}
void game_copy_long(RamVar from, RamVar to) {
  glue_write32(g_cpu.a[5] + to.off, xlat_move<32>(glue_read32(g_cpu.a[5] + from.off)));
  xlat_account(kChMoveL_D16_D16);
}

// The option descriptors the game set-up reads.
constexpr uint16_t kDescStride = 6;  // text descriptors, one per setting word
constexpr uint32_t kOptionRowsEnd = ram_option_descs.addr;  // the rows end where the descriptors begin

}  // namespace

// rom_00050A: the options screen, then the set-up of a new game and the
// idle loop in which the vertical-blank handler runs the game. Entered by a
// branch; leaves to the attract screen when left alone for 1,800 polls.
void rom_00050A() {
  const int32_t k = xlat_take_unwind();
  // MOVE #$2700,SR
  g_cpu.sr = 0x2700;
  xlat_account(kChMoveImmSr);
  // CLR.W $2AEA(A5)
  game_clear_word(ram_demo_flag);
  // JSR $000944, $00092C, $0008F8, $00098E, $0009BE, $000A06; BSR.W $0004E8
  if (!xlat_jsr_w(0x000512, 0x000944)) return;
  if (!xlat_jsr_w(0x000516, 0x00092C)) return;
  if (!xlat_jsr_w(0x00051A, 0x0008F8)) return;
  if (!xlat_jsr_w(0x00051E, 0x00098E)) return;
  if (!xlat_jsr_w(0x000522, 0x0009BE)) return;
  if (!xlat_jsr_w(0x000526, 0x000A06)) return;
  if (!xlat_bsr_w(0x00052A, 0x0004E8)) return;
  // MOVE.W #$8C81,4(A6): 40 cells; MOVE.W #$9011,4(A6): 64 x 64 planes
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(0x8C81)));
  xlat_account(kChMoveW_Imm_D16);
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(0x9011)));
  xlat_account(kChMoveW_Imm_D16);
  // JSR $00F904
  if (!xlat_jsr_l(0x00053A, 0x00F904)) return;
  // MOVEQ #0,D0; MOVE.L D0,(A6) twice: an empty sprite entry after the 20
  g_cpu.d[0] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  for (int i = 0; i < 2; ++i) {
    glue_write32(g_cpu.a[6], xlat_move<32>(g_cpu.d[0]));
    xlat_account(kChMoveL_Dn_Ind);
  }
  // LEA $274A(A5),A0; LEA $21CA(A5),A1; MOVE.W #351,D0; copy: the pristine object table
  g_cpu.a[0] = g_cpu.a[5] + ram_objects_init.off;
  xlat_account(kChLea_D16);
  g_cpu.a[1] = g_cpu.a[5] + ram_objects.off;
  xlat_account(kChLea_D16);
  game_count_d0(kObjCount * kObjSize / 2 - 1);
  game_copy_words(0, 1, 0);
  // MOVE.W #$0100,$000E(A5); JSR $002838
  game_set_word(ram_vscroll, kScrollHome);
  if (!xlat_jsr_w(0x000560, 0x002838)) return;
  // MOVE.L #$C0180000,4(A6): CRAM from colour 12
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(hw_cmd_cram_write(0x18)));
  xlat_account(kChMoveL_Imm_D16);
  // LEA $01A040,A0; MOVEQ #3,D0; copy
  g_cpu.a[0] = rom_options_colours;
  xlat_account(kChLea_AbsL);
  game_count_d0(3);
  game_words_to_port(0, 0);
  // LEA $01A2C0,A0; MOVEQ #15,D0; copy: colours 16-31
  g_cpu.a[0] = rom_options_palette;
  xlat_account(kChLea_AbsL);
  game_count_d0(15);
  game_words_to_port(0, 0);
  // CLR.W $2A64(A5)
  game_clear_word(ram_text_attr);

  // LEA $01A95E,A4: the labels
  g_cpu.a[4] = rom_option_labels;
  xlat_account(kChLea_AbsL);
  do {
    // MOVEA.L (A4)+,A0
    g_cpu.a[0] = glue_read32(g_cpu.a[4]);
    g_cpu.a[4] += 4;
    xlat_account(kChMoveaL_Ind_An);
    // MOVE.L (A4)+,4(A6)
    glue_write32(g_cpu.a[6] + 4, xlat_move<32>(glue_read32(g_cpu.a[4])));
    g_cpu.a[4] += 4;
    xlat_account(game_charge_move(32, kEaInc, kEaD16));
    // JSR $0011B0
    if (!xlat_jsr_w(0x000596, 0x0011B0)) return;
    // TST.L (A4)
    xlat_tst<32>(glue_read32(g_cpu.a[4]));
    xlat_account(game_charge_tst(32, kEaInd));
    // BNE.S loop
  } while (xlat_bcc(kCcNe));

  // LEA $212C(A5),A4: the current value of every option row
  g_cpu.a[4] = g_cpu.a[5] + ram_option_rows.off;
  xlat_account(kChLea_D16);
  do {
    game_cursor_row();
    if (game_row_is_numeric()) {
      game_desc_command(8);
      // MOVEQ #2,D1; JSR $0011D6
      g_cpu.d[1] = xlat_move<32>(2);
      xlat_account(kChMoveq);
      if (!xlat_jsr_w(0x0005B6, 0x0011D6)) return;
      // BRA.S L_skip_row
      xlat_bra();
    } else {
      game_desc_command(2);
      // MOVE.W (A0),D0
      xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[0])));
      xlat_account(kChMoveW_Ind_Dn);
      // MOVEA.L 0(A1,D0.W),A0
      g_cpu.a[0] = glue_read32(g_cpu.a[1] + xlat_sext<16>(g_cpu.d[0]));
      xlat_account(kChMoveL_Idx_Dn);
      // JSR $0011B0
      if (!xlat_jsr_w(0x0005C8, 0x0011B0)) return;
    }
    do {
      // TST.L (A4)+
      xlat_tst<32>(glue_read32(g_cpu.a[4]));
      g_cpu.a[4] += 4;
      xlat_account(game_charge_tst(32, kEaInc));
      // BNE.S loop
    } while (xlat_bcc(kCcNe));
    // CMPA.L #$FF219C,A4
    xlat_cmp<32>(kOptionRowsEnd, g_cpu.a[4]);
    xlat_account(kChCmpaL_Imm_An);
    // BNE.S row
  } while (xlat_bcc(kCcNe));

  // MOVE.W $110C(A5),D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_options_counter.off)));
  xlat_account(kChMoveW_D16_Dn);
  // BMI.S L_no_counter
  if (!xlat_bcc(kCcMi)) {
    // MOVE.L #$4CB80002,4(A6)
    glue_write32(g_cpu.a[6] + 4, xlat_move<32>(hw_cmd_vram_write(0x8CB8)));
    xlat_account(kChMoveL_Imm_D16);
    // MOVE.W #$21EA,D1; MOVEQ #5,D2
    xlat_put<16>(g_cpu.d[1], xlat_move<16>(0x21EA));
    xlat_account(kChMoveW_Imm_Dn);
    g_cpu.d[2] = xlat_move<32>(5);
    xlat_account(kChMoveq);
    do {
      // MOVE.W D1,(A6)
      glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(g_cpu.d[1])));
      xlat_account(kChMoveW_Dn_Ind);
      // ADDQ.W #1,D1
      xlat_put<16>(g_cpu.d[1], xlat_add<16>(1, g_cpu.d[1]));
      xlat_account(kChQuickW_Dn);
      // DBF D2,loop
    } while (xlat_dbcc(kCcF, 2));
    // ADDI.W #$21F0,D0: the counter's digit, palette 1
    xlat_put<16>(g_cpu.d[0], xlat_add<16>(0x21F0, g_cpu.d[0]));
    xlat_account(kChImmW_Dn);
    // MOVE.W D0,(A6)
    glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(g_cpu.d[0])));
    xlat_account(kChMoveW_Dn_Ind);
  }
  // MOVE.L #$A10003,$1086(A5): pad 1
  glue_write32(g_cpu.a[5] + ram_pad_port.off, xlat_move<32>(hw_pad1_data));
  xlat_account(kChMoveL_Imm_D16);

  // LEA $212C(A5),A4; MOVE.W #$5700,D6: the cursor on the first row, its bar from line 87
  g_cpu.a[4] = g_cpu.a[5] + ram_option_rows.off;
  xlat_account(kChLea_D16);
  xlat_put<16>(g_cpu.d[6], xlat_move<16>(0x5700));
  xlat_account(kChMoveW_Imm_Dn);
L_restart:
  // MOVE.W #1800,$0000(A5)
  game_set_word(ram_timer, 1800);
  // MOVEQ #9,D0: ten frames before the next poll
  g_cpu.d[0] = xlat_move<32>(9);
  xlat_account(kChMoveq);
  // MOVE.W D6,D7
  xlat_put<16>(g_cpu.d[7], xlat_move<16>(g_cpu.d[6]));
  xlat_account(kChMove_Dn_Dn);
  // LEA $01A06A,A2
  g_cpu.a[2] = rom_cursor_bar;
  xlat_account(kChLea_AbsL);
L_poll:
  // SUBQ.W #1,$0000(A5)
  glue_write16(g_cpu.a[5] + ram_timer.off, uint16_t(xlat_sub<16>(1, glue_read16(g_cpu.a[5] + ram_timer.off))));
  xlat_account(kChQuickW_D16);
  // BEQ $00F244: the attract screen
  if (xlat_bcc_entry(kCcEq, 0x00F244, k)) return;
  do {
    do {
      // MOVE.L #$C0000000,4(A6): the background colour
      glue_write32(g_cpu.a[6] + 4, xlat_move<32>(hw_cmd_cram_write(0)));
      xlat_account(kChMoveL_Imm_D16);
      do {
        // MOVE.W 8(A6),D1
        xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[6] + 8)));
        xlat_account(kChMoveW_D16_Dn);
        // ANDI.W #$FF00,D1
        xlat_put<16>(g_cpu.d[1], xlat_and<16>(0xFF00, g_cpu.d[1]));
        xlat_account(kChImmW_Dn);
        // CMP.W D7,D1
        xlat_cmp<16>(g_cpu.d[7], g_cpu.d[1]);
        xlat_account(kChOpW_Dn_Dn);
        // BNE.S wait: until the raster reaches the bar's next line
      } while (xlat_bcc(kCcNe));
      // ADDI.W #$0100,D7
      xlat_put<16>(g_cpu.d[7], xlat_add<16>(0x0100, g_cpu.d[7]));
      xlat_account(kChImmW_Dn);
      // MOVE.W (A2)+,(A6)
      glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(glue_read16(g_cpu.a[2]))));
      g_cpu.a[2] += 2;
      xlat_account(game_charge_move(16, kEaInc, kEaInd));
      // TST.W (A2)
      xlat_tst<16>(glue_read16(g_cpu.a[2]));
      xlat_account(kChTstW_Ind);
      // BPL.S line
    } while (xlat_bcc(kCcPl));
    // MOVE.W D6,D7
    xlat_put<16>(g_cpu.d[7], xlat_move<16>(g_cpu.d[6]));
    xlat_account(kChMove_Dn_Dn);
    // LEA $01A06A,A2
    g_cpu.a[2] = rom_cursor_bar;
    xlat_account(kChLea_AbsL);
    // DBF D0,pass: one pass a frame
  } while (xlat_dbcc(kCcF, 0));
  // JSR $0021D6: pad 1 into D0
  if (!xlat_jsr_w(0x000640, 0x0021D6)) return;
  // BTST #7,D0; BNE L_start (Start wins over anything held with it)
  xlat_btst<32>(g_cpu.d[0], 7);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcNe)) goto L_start;
  // BTST #0,D0; BNE.S L_up
  xlat_btst<32>(g_cpu.d[0], 0);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcNe)) goto L_up;
  // BTST #1,D0; BNE.S L_down
  xlat_btst<32>(g_cpu.d[0], 1);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcNe)) goto L_down;
  // BTST #6,D0; BNE.S L_previous
  xlat_btst<32>(g_cpu.d[0], 6);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcNe)) goto L_previous;
  // BTST #5,D0; BNE.S L_next
  xlat_btst<32>(g_cpu.d[0], 5);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcNe)) goto L_next;
  // MOVEQ #0,D0: poll again next frame
  g_cpu.d[0] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  // BRA L_poll
  xlat_bra();
  goto L_poll;

L_up:
  // CMPA.L #$FF212C,A4
  xlat_cmp<32>(ram_option_rows.addr, g_cpu.a[4]);
  xlat_account(kChCmpaL_Imm_An);
  // BEQ L_restart
  if (xlat_bcc(kCcEq)) goto L_restart;
  // SUBI.W #$1800,D6: 24 lines up
  xlat_put<16>(g_cpu.d[6], xlat_sub<16>(0x1800, g_cpu.d[6]));
  xlat_account(kChImmW_Dn);
  // SUBQ.L #4,A4: onto the zero long ending the row above
  g_cpu.a[4] -= 4;
  xlat_account(kChAddqAn);
  do {
    // SUBQ.L #4,A4
    g_cpu.a[4] -= 4;
    xlat_account(kChAddqAn);
    // TST.L -4(A4)
    xlat_tst<32>(glue_read32(g_cpu.a[4] - 4));
    xlat_account(game_charge_tst(32, kEaD16));
    // BNE.S loop
  } while (xlat_bcc(kCcNe));
  // BRA L_restart
  xlat_bra();
  goto L_restart;

L_down:
  // CMPA.L #$FF2188,A4
  xlat_cmp<32>(ram_start_level_row.addr, g_cpu.a[4]);
  xlat_account(kChCmpaL_Imm_An);
  // BEQ L_restart
  if (xlat_bcc(kCcEq)) goto L_restart;
  // ADDI.W #$1800,D6: 24 lines down
  xlat_put<16>(g_cpu.d[6], xlat_add<16>(0x1800, g_cpu.d[6]));
  xlat_account(kChImmW_Dn);
  do {
    // ADDQ.L #4,A4
    g_cpu.a[4] += 4;
    xlat_account(kChAddqAn);
    // TST.L (A4)
    xlat_tst<32>(glue_read32(g_cpu.a[4]));
    xlat_account(game_charge_tst(32, kEaInd));
    // BNE.S loop
  } while (xlat_bcc(kCcNe));
  // ADDQ.L #4,A4
  g_cpu.a[4] += 4;
  xlat_account(kChAddqAn);
  // BRA L_restart
  xlat_bra();
  goto L_restart;

L_next:
  game_cursor_row();
  if (game_row_is_numeric()) {
    game_desc_command(8);
    // MOVE.L 4(A0),D1; ADDQ.L #1,D1
    g_cpu.d[1] = xlat_move<32>(glue_read32(g_cpu.a[0] + 4));
    xlat_account(kChMoveL_D16_Dn);
    g_cpu.d[1] = xlat_add<32>(1, g_cpu.d[1]);
    xlat_account(kChQuickL_Dn);
    // CMP.L 12(A1),D1
    xlat_cmp<32>(glue_read32(g_cpu.a[1] + 12), g_cpu.d[1]);
    xlat_account(kChOpL_D16_Dn);
    // BLE.S L_next_store
    if (!xlat_bcc(kCcLe)) {
      // MOVE.L 8(A1),D1: past the maximum, the minimum
      g_cpu.d[1] = xlat_move<32>(glue_read32(g_cpu.a[1] + 8));
      xlat_account(kChMoveL_D16_Dn);
      // CLR.L (A0): the shown value restarts from 0 (and shows 1)
      glue_write32(g_cpu.a[0], xlat_clr<32>());
      xlat_account(kChClrL_Ind);
    }
    // MOVE.L D1,4(A0)
    glue_write32(g_cpu.a[0] + 4, xlat_move<32>(g_cpu.d[1]));
    xlat_account(kChMoveL_Dn_D16);
    // MOVE.L (A0),D1; MOVEQ #1,D2; JSR $001310: BCD + 1
    g_cpu.d[1] = xlat_move<32>(glue_read32(g_cpu.a[0]));
    xlat_account(kChMoveL_Ind_Dn);
    g_cpu.d[2] = xlat_move<32>(1);
    xlat_account(kChMoveq);
    if (!xlat_jsr_w(0x0006B8, 0x001310)) return;
    // MOVE.L D1,(A0)
    glue_write32(g_cpu.a[0], xlat_move<32>(g_cpu.d[1]));
    xlat_account(kChMoveL_Dn_Ind);
    // MOVEQ #2,D1; JSR $0011D6
    g_cpu.d[1] = xlat_move<32>(2);
    xlat_account(kChMoveq);
    if (!xlat_jsr_w(0x0006C0, 0x0011D6)) return;
  } else {
    for (;;) {
      game_desc_command(2);
      // MOVE.W (A0),D0; ADDQ.W #4,D0
      xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[0])));
      xlat_account(kChMoveW_Ind_Dn);
      xlat_put<16>(g_cpu.d[0], xlat_add<16>(4, g_cpu.d[0]));
      xlat_account(kChQuickW_Dn);
      // TST.L 0(A1,D0.W)
      xlat_tst<32>(glue_read32(g_cpu.a[1] + xlat_sext<16>(g_cpu.d[0])));
      xlat_account(game_charge_tst(32, kEaIdx));
      // BNE.S L_next_text
      if (xlat_bcc(kCcNe)) break;
      // CLR.W (A0): past the last choice, start again from the first
      glue_write16(g_cpu.a[0], uint16_t(xlat_clr<16>()));
      xlat_account(kChClrW_Ind);
      // BRA.S again
      xlat_bra();
    }
    // MOVE.W D0,(A0)
    glue_write16(g_cpu.a[0], uint16_t(xlat_move<16>(g_cpu.d[0])));
    xlat_account(kChMoveW_Dn_Ind);
    // MOVEA.L 0(A1,D0.W),A0; JSR $0011B0
    g_cpu.a[0] = glue_read32(g_cpu.a[1] + xlat_sext<16>(g_cpu.d[0]));
    xlat_account(kChMoveL_Idx_Dn);
    if (!xlat_jsr_w(0x0006E6, 0x0011B0)) return;
  }
  // BRA L_restart
  xlat_bra();
  goto L_restart;

L_previous:
  game_cursor_row();
  if (game_row_is_numeric()) {
    game_desc_command(8);
    // MOVE.L 4(A0),D1; SUBQ.L #1,D1
    g_cpu.d[1] = xlat_move<32>(glue_read32(g_cpu.a[0] + 4));
    xlat_account(kChMoveL_D16_Dn);
    g_cpu.d[1] = xlat_sub<32>(1, g_cpu.d[1]);
    xlat_account(kChQuickL_Dn);
    // CMP.L 8(A1),D1
    xlat_cmp<32>(glue_read32(g_cpu.a[1] + 8), g_cpu.d[1]);
    xlat_account(kChOpL_D16_Dn);
    // BGE.S L_previous_store
    if (!xlat_bcc(kCcGe)) {
      // MOVE.L 12(A1),D1: below the minimum, the maximum
      g_cpu.d[1] = xlat_move<32>(glue_read32(g_cpu.a[1] + 12));
      xlat_account(kChMoveL_D16_Dn);
      // MOVE.L D1,D2; ADDQ.W #1,D2; JSR $0013FA: its BCD, one up (stepped down below)
      g_cpu.d[2] = xlat_move<32>(g_cpu.d[1]);
      xlat_account(kChMove_Dn_Dn);
      xlat_put<16>(g_cpu.d[2], xlat_add<16>(1, g_cpu.d[2]));
      xlat_account(kChQuickW_Dn);
      if (!xlat_jsr_w(0x00071C, 0x0013FA)) return;
      // MOVE.L D2,(A0)
      glue_write32(g_cpu.a[0], xlat_move<32>(g_cpu.d[2]));
      xlat_account(kChMoveL_Dn_Ind);
    }
    // MOVE.L D1,4(A0)
    glue_write32(g_cpu.a[0] + 4, xlat_move<32>(g_cpu.d[1]));
    xlat_account(kChMoveL_Dn_D16);
    // MOVE.L (A0),D0; ANDI.W #$000F,D0
    g_cpu.d[0] = xlat_move<32>(glue_read32(g_cpu.a[0]));
    xlat_account(kChMoveL_Ind_Dn);
    xlat_put<16>(g_cpu.d[0], xlat_and<16>(0x000F, g_cpu.d[0]));
    xlat_account(kChImmW_Dn);
    // BNE.S L_minus_one
    if (xlat_bcc(kCcNe)) {
      // SUBQ.L #1,(A0)
      glue_write32(g_cpu.a[0], xlat_sub<32>(1, glue_read32(g_cpu.a[0])));
      xlat_account(game_charge_quick(32, kEaInd));
    } else {
      // SUBQ.L #7,(A0): $10 becomes $09
      glue_write32(g_cpu.a[0], xlat_sub<32>(7, glue_read32(g_cpu.a[0])));
      xlat_account(game_charge_quick(32, kEaInd));
      // BRA.S L_show
      xlat_bra();
    }
    // MOVEQ #2,D1; JSR $0011D6
    g_cpu.d[1] = xlat_move<32>(2);
    xlat_account(kChMoveq);
    if (!xlat_jsr_w(0x000740, 0x0011D6)) return;
  } else {
    game_desc_command(2);
    // MOVE.W (A0),D0; SUBQ.W #4,D0
    xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[0])));
    xlat_account(kChMoveW_Ind_Dn);
    xlat_put<16>(g_cpu.d[0], xlat_sub<16>(4, g_cpu.d[0]));
    xlat_account(kChQuickW_Dn);
    // BNE.S L_previous_text
    if (!xlat_bcc(kCcNe)) {
      // MOVE.L A1,-(A7)
      g_cpu.a[7] -= 4;
      glue_write32(g_cpu.a[7], xlat_move<32>(g_cpu.a[1]));
      xlat_account(kChMoveL_Dn_Ind);
      do {
        // ADDQ.L #4,A1; TST.L (A1); BNE.S loop: up to the row's zero long
        g_cpu.a[1] += 4;
        xlat_account(kChAddqAn);
        xlat_tst<32>(glue_read32(g_cpu.a[1]));
        xlat_account(game_charge_tst(32, kEaInd));
      } while (xlat_bcc(kCcNe));
      // SUBQ.L #4,A1: the last choice
      g_cpu.a[1] -= 4;
      xlat_account(kChAddqAn);
      // MOVE.L A1,D0
      g_cpu.d[0] = xlat_move<32>(g_cpu.a[1]);
      xlat_account(kChMove_Dn_Dn);
      // SUB.L (A7),D0: its offset in the row
      g_cpu.d[0] = xlat_sub<32>(glue_read32(g_cpu.a[7]), g_cpu.d[0]);
      xlat_account(game_charge_op_to_d(32, kEaInd));
      // MOVEA.L (A7)+,A1
      g_cpu.a[1] = glue_read32(g_cpu.a[7]);
      g_cpu.a[7] += 4;
      xlat_account(kChMoveaL_Ind_An);
    }
    // MOVE.W D0,(A0)
    glue_write16(g_cpu.a[0], uint16_t(xlat_move<16>(g_cpu.d[0])));
    xlat_account(kChMoveW_Dn_Ind);
    // MOVEA.L 0(A1,D0.W),A0; JSR $0011B0
    g_cpu.a[0] = glue_read32(g_cpu.a[1] + xlat_sext<16>(g_cpu.d[0]));
    xlat_account(kChMoveL_Idx_Dn);
    if (!xlat_jsr_w(0x000774, 0x0011B0)) return;
  }
  // BRA L_restart
  xlat_bra();
  goto L_restart;

L_start:
  // The settings from the descriptors: four choice offsets and the level.
  for (uint16_t i = 0; i < 4; ++i)
    game_copy_word(ram_at(uint16_t(ram_option_descs.off + kDescStride * i)), ram_game_settings.at(i));
  game_copy_long(ram_start_level_value, ram_start_level);
  // JSR $000944, $00092C; BSR.W $0004E8
  if (!xlat_jsr_w(0x0007A6, 0x000944)) return;
  if (!xlat_jsr_w(0x0007AA, 0x00092C)) return;
  if (!xlat_bsr_w(0x0007AE, 0x0004E8)) return;
  // MOVE.W #$8C00,4(A6): 32 cells; MOVE.W #$9010,4(A6): 32 x 64 planes
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(0x8C00)));
  xlat_account(kChMoveW_Imm_D16);
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(0x9010)));
  xlat_account(kChMoveW_Imm_D16);
  // CMPI.W #12,$21C0(A5)
  xlat_cmp<16>(kModeTogether, glue_read16(g_cpu.a[5] + ram_game_mode.off));
  xlat_account(kChCmpiW_D16);
  // BGE.S L_p2_shown
  if (!xlat_bcc(kCcGe)) {
    // MOVE.W #1,slot 40 +8(A5): player 2 is on screen only in the simultaneous modes
    game_set_word(ram_obj_field(slot_player2, obj_hidden), 1);
    // BRA.S L_template
    xlat_bra();
  } else {
    // CLR.W slot 40 +8(A5)
    game_clear_word(ram_obj_field(slot_player2, obj_hidden));
  }
  // LEA $21CA(A5),A0; LEA $248A(A5),A1; MOVE.W #351,D0; copy: the template table
  g_cpu.a[0] = g_cpu.a[5] + ram_objects.off;
  xlat_account(kChLea_D16);
  g_cpu.a[1] = g_cpu.a[5] + ram_objects_b.off;
  xlat_account(kChLea_D16);
  game_count_d0(kObjCount * kObjSize / 2 - 1);
  game_copy_words(0, 1, 0);
  // MOVE.L $21C8(A5),D0; MOVE.W D0,$104C(A5): the level is the setting's low word
  g_cpu.d[0] = xlat_move<32>(glue_read32(g_cpu.a[5] + ram_start_level.off));
  xlat_account(kChMoveL_D16_Dn);
  glue_write16(g_cpu.a[5] + ram_level.off, uint16_t(xlat_move<16>(g_cpu.d[0])));
  xlat_account(kChMoveW_Dn_D16);
  // CMPI.W #20,D0
  xlat_cmp<16>(20, g_cpu.d[0]);
  xlat_account(kChCmpiW_Dn);
  // BLT.S L_level_index
  if (!xlat_bcc(kCcLt)) {
    // SUBI.W #19,D0: levels 20 on use the entries of levels 1 on
    xlat_put<16>(g_cpu.d[0], xlat_sub<16>(19, g_cpu.d[0]));
    xlat_account(kChImmW_Dn);
  }
  // SUBQ.W #1,D0; ADD.W D0,D0
  xlat_put<16>(g_cpu.d[0], xlat_sub<16>(1, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(g_cpu.d[0], g_cpu.d[0]));
  xlat_account(kChOpW_Dn_Dn);
  // LEA $01A4CC,A0; ADDA.W D0,A0; MOVE.L A0,$2A58(A5)
  g_cpu.a[0] = rom_fright_times;
  xlat_account(kChLea_AbsL);
  g_cpu.a[0] += xlat_sext<16>(g_cpu.d[0]);
  xlat_account(kChAddaW_Dn_An);
  glue_write32(g_cpu.a[5] + ram_level_seq.off, xlat_move<32>(g_cpu.a[0]));
  xlat_account(kChMoveL_Dn_D16);
  // JSR $000A5A
  if (!xlat_jsr_w(0x0007F8, 0x000A5A)) return;
  // MOVE.W #3,$10D2(A5); MOVE.W #3,$10DA(A5)
  game_set_word(ram_player_lives.at(0), 3);
  game_set_word(ram_player_lives.at(1), 3);
  // JSR $000966, $002320, $000FD0, $000AB2, $000B46, $000C8A
  if (!xlat_jsr_w(0x000808, 0x000966)) return;
  if (!xlat_jsr_w(0x00080C, 0x002320)) return;
  if (!xlat_jsr_w(0x000810, 0x000FD0)) return;
  if (!xlat_jsr_w(0x000814, 0x000AB2)) return;
  if (!xlat_jsr_w(0x000818, 0x000B46)) return;
  if (!xlat_jsr_w(0x00081C, 0x000C8A)) return;
  // MOVE.W #1,slot 38 +2(A5); MOVE.W #1,slot 40 +2(A5)
  game_set_word(ram_obj_field(slot_player1, obj_flag), 1);
  game_set_word(ram_obj_field(slot_player2, obj_flag), 1);
  // MOVE.W #4,$10E2(A5); CLR.W $1046(A5), $107E(A5), $110E(A5)
  game_set_word(ram_round_state, 4);
  game_clear_word(ram_current_player);
  game_clear_word(ram_dots_eaten);
  game_clear_word(ram_round_started);
  // CMPI.W #8,$21C0(A5)
  xlat_cmp<16>(kModeAlternate, glue_read16(g_cpu.a[5] + ram_game_mode.off));
  xlat_account(kChCmpiW_D16);
  // BNE.S L_scores
  if (!xlat_bcc(kCcNe)) {
    // The waiting player's set, as the player switch exchanges it.
    game_set_word(ram_wait_lives, 3);
    game_copy_word(ram_bonus_threshold.at(0), ram_wait_threshold1);
    game_copy_word(ram_bonus_threshold.at(1), ram_wait_threshold2);
    game_clear_word(ram_wait_dots_eaten);
    game_copy_word(ram_dot_count, ram_wait_dot_count);
    game_clear_word(ram_wait_round_started);
    game_copy_word(ram_level, ram_wait_level);
    game_copy_word(ram_maze, ram_wait_maze);
    game_copy_word(ram_maze_rows, ram_wait_maze_rows);
    game_copy_long(ram_level_seq, ram_wait_level_seq);
    // MOVE.W #1,$1046(A5)
    game_set_word(ram_current_player, 1);
    // LEA $0046(A5),A0; LEA $1118(A5),A1; MOVE.W #2047,D0; copy: the waiting player's maze plane
    g_cpu.a[0] = g_cpu.a[5] + ram_plane_copy.off;
    xlat_account(kChLea_D16);
    g_cpu.a[1] = g_cpu.a[5] + ram_wait_plane.off;
    xlat_account(kChLea_D16);
    game_count_d0(2047);
    game_copy_words(0, 1, 0);
  }
  // CLR.W $10E6(A5); CLR.L $10E8(A5); CLR.L $10EC(A5); CLR.W $2A48(A5)
  game_clear_word(ram_game_over);
  game_clear_long(ram_player_score.at(0));
  game_clear_long(ram_player_score.at(1));
  game_clear_word(ram_seconds);
  // MOVE #$2300,SR; BRA.S * at $0008F6: the game runs in the vertical-blank handler
  xlat_idle_loop(0x0008F6, 0x2300);
}

// The 68000's own time for the forms below that no named charge covers.
constexpr uint32_t kChTstL_AbsL = game_charge_tst(32, kEaAbsL);                  // 20
constexpr uint32_t kChMovemW_Pop3 = 12 + 4 * 3;                                 // MOVEM.W (An)+,D5-D7
constexpr uint32_t kChMoveUsp = 4;                                              // MOVE An,USP
constexpr uint32_t kChMoveB_Inc_D16 = game_charge_move(8, kEaInc, kEaD16);       // 16
constexpr uint32_t kChMovemL_Load15 = xlat_movem_pop_charge(15);                // MOVEM.L (A6),D0-D7/A0-A6: 132

// rom_000200: the reset entry. A cold start (no I/O control port set yet)
// programs the VDP, parks the Z80 with the start of its RAM loaded, clears
// work RAM, CRAM and VSRAM and silences the PSG from the set-up table at
// $00028E; both paths then set the base registers, clear CRAM and check the
// four kept high scores before the boot continuation.
void rom_000200() {
  // TST.L $A10008
  xlat_tst<32>(glue_read32(0xA10008));
  xlat_account(kChTstL_AbsL);
  // BNE.S common
  if (xlat_bcc(kCcNe)) goto L_common;
  // TST.W $A1000C
  xlat_tst<16>(glue_read16(0xA1000C));
  xlat_account(kChTstW_AbsL);
  // BNE.S common
  if (xlat_bcc(kCcNe)) goto L_common;
  // LEA $00028E(PC),A5
  g_cpu.a[5] = rom_reset_table;
  xlat_account(kChLea_PcD16);
  // MOVEM.W (A5)+,D5-D7 (words sign-extended)
  for (int r = 5; r <= 7; ++r) {
    g_cpu.d[r] = xlat_sext<16>(glue_read16(g_cpu.a[5]));
    g_cpu.a[5] += 2;
  }
  xlat_account(kChMovemW_Pop3);
  // MOVEM.L (A5)+,A0-A4
  xlat_movem_l_pop(5, 0x1F00);
  xlat_account(xlat_movem_pop_charge(5));
  // MOVE.W (A4),D0 (reading the status clears a half-written command)
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[4])));
  xlat_account(kChMoveW_Ind_Dn);
  // MOVEQ #0,D0
  g_cpu.d[0] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  // MOVEA.L D0,A6
  g_cpu.a[6] = g_cpu.d[0];
  xlat_account(kChMovea_Rn_An);
  // MOVE A6,USP
  g_cpu.usp = g_cpu.a[6];
  xlat_account(kChMoveUsp);
  // MOVEQ #$17,D1
  g_cpu.d[1] = xlat_move<32>(0x17);
  xlat_account(kChMoveq);
L_reg:
  // MOVE.B (A5)+,D5
  xlat_put<8>(g_cpu.d[5], xlat_move<8>(glue_read8(g_cpu.a[5])));
  g_cpu.a[5] += 1;
  xlat_account(kChMoveW_Ind_Dn);
  // MOVE.W D5,(A4)
  glue_write16(g_cpu.a[4], uint16_t(xlat_move<16>(g_cpu.d[5])));
  xlat_account(kChMoveW_Dn_Ind);
  // ADD.W D7,D5
  xlat_put<16>(g_cpu.d[5], xlat_add<16>(g_cpu.d[7], g_cpu.d[5]));
  xlat_account(kChOpW_Dn_Dn);
  // DBF D1,reg
  if (xlat_dbcc(kCcF, 1)) goto L_reg;
  // MOVE.L (A5)+,(A4)
  game_move_l_inc_ind(5, 4);
  // MOVE.W D0,(A3)
  glue_write16(g_cpu.a[3], uint16_t(xlat_move<16>(g_cpu.d[0])));
  xlat_account(kChMoveW_Dn_Ind);
  // MOVE.W D7,(A1): request the Z80 bus
  glue_write16(g_cpu.a[1], uint16_t(xlat_move<16>(g_cpu.d[7])));
  xlat_account(kChMoveW_Dn_Ind);
  // MOVE.W D7,(A2)
  glue_write16(g_cpu.a[2], uint16_t(xlat_move<16>(g_cpu.d[7])));
  xlat_account(kChMoveW_Dn_Ind);
L_grant:
  // BTST D0,(A1)
  xlat_btst<8>(glue_read8(g_cpu.a[1]), g_cpu.d[0]);
  xlat_account(kChBtstReg_Ind);
  // BNE.S grant
  if (xlat_bcc(kCcNe)) goto L_grant;
  // MOVEQ #$25,D2
  g_cpu.d[2] = xlat_move<32>(0x25);
  xlat_account(kChMoveq);
  do {
    // MOVE.B (A5)+,(A0)+
    game_move_b_inc_inc(5, 0);
    // DBF D2,loop
  } while (xlat_dbcc(kCcF, 2));
  // MOVE.W D0,(A2)
  glue_write16(g_cpu.a[2], uint16_t(xlat_move<16>(g_cpu.d[0])));
  xlat_account(kChMoveW_Dn_Ind);
  // MOVE.W D0,(A1): release the bus
  glue_write16(g_cpu.a[1], uint16_t(xlat_move<16>(g_cpu.d[0])));
  xlat_account(kChMoveW_Dn_Ind);
  // MOVE.W D7,(A2)
  glue_write16(g_cpu.a[2], uint16_t(xlat_move<16>(g_cpu.d[7])));
  xlat_account(kChMoveW_Dn_Ind);
L_ram:
  // MOVE.L D0,-(A6): from $FFFFFC down
  g_cpu.a[6] -= 4;
  glue_write32(g_cpu.a[6], xlat_move<32>(g_cpu.d[0]));
  xlat_account(kChMoveL_Dn_Ind);
  // DBF D6,ram
  if (xlat_dbcc(kCcF, 6)) goto L_ram;
  // MOVE.L (A5)+,(A4) twice
  game_move_l_inc_ind(5, 4);
  game_move_l_inc_ind(5, 4);
  // MOVEQ #$1F,D3
  game_moveq(3, 0x1F);
  // MOVE.L D0,(A3) / DBF D3
  game_fill_l(0, 3, 3);
  // MOVE.L (A5)+,(A4)
  game_move_l_inc_ind(5, 4);
  // MOVEQ #$13,D4
  game_moveq(4, 0x13);
  // MOVE.L D0,(A3) / DBF D4
  game_fill_l(0, 3, 4);
  // MOVEQ #3,D5
  g_cpu.d[5] = xlat_move<32>(3);
  xlat_account(kChMoveq);
L_psg:
  {
    // MOVE.B (A5)+,$11(A3)
    const uint32_t v = glue_read8(g_cpu.a[5]);
    g_cpu.a[5] += 1;
    glue_write8(g_cpu.a[3] + 0x11, uint8_t(xlat_move<8>(v)));
    xlat_account(kChMoveB_Inc_D16);
  }
  // DBF D5,psg
  if (xlat_dbcc(kCcF, 5)) goto L_psg;
  // MOVE.W D0,(A2)
  glue_write16(g_cpu.a[2], uint16_t(xlat_move<16>(g_cpu.d[0])));
  xlat_account(kChMoveW_Dn_Ind);
  {
    // MOVEM.L (A6),D0-D7/A0-A6: the bottom of the cleared RAM, all zero
    const uint32_t base = g_cpu.a[6];
    for (int i = 0; i < 15; ++i) {
      const uint32_t v = glue_read32(base + 4u * uint32_t(i));
      if (i < 8)
        g_cpu.d[i] = v;
      else
        g_cpu.a[i - 8] = v;
    }
    xlat_account(kChMovemL_Load15);
  }
  // MOVE #$2700,SR
  g_cpu.sr = 0x2700;
  xlat_account(kChMoveImmSr);
L_common:
  // TST.W $C00004
  xlat_tst<16>(glue_read16(hw_vdp_ctrl));
  xlat_account(kChTstW_AbsL);
  // MOVE #$2700,SR
  g_cpu.sr = 0x2700;
  xlat_account(kChMoveImmSr);
  // LEA $FF0000,A5
  g_cpu.a[5] = kGameRamBase;
  xlat_account(kChLea_AbsL);
  // LEA $C00000,A6
  g_cpu.a[6] = kGameVdpData;
  xlat_account(kChLea_AbsL);
  // BSR.W $00092C
  if (!xlat_bsr_w(0x000310, 0x00092C)) return;
  // Each kept high score through the check, in place.
  for (uint16_t i = 0; i < 4; ++i) {
    const uint32_t site = 0x000314 + 10u * i;
    // MOVE.L $10F4+4i(A5),D1
    g_cpu.d[1] = xlat_move<32>(glue_read32(g_cpu.a[5] + ram_high_scores.at(i).off));
    xlat_account(kChMoveL_D16_Dn);
    // BSR.S $00033E
    if (!xlat_bsr_s(site + 4, 0x00033E, rom_00033E)) return;
    // MOVE.L D1,$10F4+4i(A5)
    glue_write32(g_cpu.a[5] + ram_high_scores.at(i).off, xlat_move<32>(g_cpu.d[1]));
    xlat_account(kChMoveL_Dn_D16);
  }
  // BRA.S $000378
  xlat_goto_entry(0x00033C, 0x000378, kXlatBra);
}

// rom_00033E: a kept high score in D1 passes when it lies in $00010000 to
// $00FFFFFF and its low word holds BCD digits ending in 0; anything else
// becomes $00010000. Only the low word is shifted, so the top digits are
// bounded by the range alone.
void rom_00033E() {
  // CMPI.L #$00010000,D1
  xlat_cmp<32>(0x00010000, g_cpu.d[1]);
  xlat_account(kChCmpiL_Dn);
  // BLT.S fail
  if (xlat_bcc(kCcLt)) goto L_fail;
  // CMPI.L #$01000000,D1
  xlat_cmp<32>(0x01000000, g_cpu.d[1]);
  xlat_account(kChCmpiL_Dn);
  // BGE.S fail
  if (xlat_bcc(kCcGe)) goto L_fail;
  // MOVE.L D1,D2
  g_cpu.d[2] = xlat_move<32>(g_cpu.d[1]);
  xlat_account(kChMove_Dn_Dn);
  // MOVEQ #5,D3
  g_cpu.d[3] = xlat_move<32>(5);
  xlat_account(kChMoveq);
L_digit:
  // MOVE.W D2,D4
  xlat_put<16>(g_cpu.d[4], xlat_move<16>(g_cpu.d[2]));
  xlat_account(kChMove_Dn_Dn);
  // ANDI.W #$000F,D4
  xlat_put<16>(g_cpu.d[4], xlat_and<16>(0x000F, g_cpu.d[4]));
  xlat_account(kChImmW_Dn);
  // CMPI.W #9,D4
  xlat_cmp<16>(9, g_cpu.d[4]);
  xlat_account(kChCmpiW_Dn);
  // BHI.S fail
  if (xlat_bcc(kCcHi)) goto L_fail;
  // CMPI.W #5,D3
  xlat_cmp<16>(5, g_cpu.d[3]);
  xlat_account(kChCmpiW_Dn);
  // BNE.S next
  if (xlat_bcc(kCcNe)) goto L_next;
  // TST.W D4
  xlat_tst<16>(g_cpu.d[4]);
  xlat_account(kChTst_Dn);
  // BNE.S fail
  if (xlat_bcc(kCcNe)) goto L_fail;
L_next:
  // LSR.W #4,D2
  xlat_put<16>(g_cpu.d[2], xlat_lsr<16>(g_cpu.d[2], 4));
  xlat_account(xlat_shift_charge(16, 4));
  // DBF D3,digit
  if (xlat_dbcc(kCcF, 3)) goto L_digit;
  // RTS
  xlat_rts();
  return;
L_fail:
  // MOVE.L #$00010000,D1
  g_cpu.d[1] = xlat_move<32>(0x00010000);
  xlat_account(kChMoveL_Imm_Dn);
  // RTS
  xlat_rts();
}

// rom_000378: the boot continuation. Clears VRAM and work RAM and loads the
// RAM image, each stepping over the kept high-score table at $FF10F4, then
// sets up I/O, sound, sprites and VDP registers and shows the first
// front-end screen before the title screen.
void rom_000378() {
  // MOVE.L #$40000000,4(A6): VRAM write at $0000
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(hw_cmd_vram_write(0x0000)));
  xlat_account(kChMoveL_Imm_D16);
  // MOVEQ #0,D1
  g_cpu.d[1] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  // MOVE.W #$3FFF,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(0x3FFF));
  xlat_account(kChMoveW_Imm_Dn);
  // MOVE.L D1,(A6) / DBF D0
  game_fill_l(1, 6, 0);
  // LEA $FF0000,A1
  g_cpu.a[1] = kGameRamBase;
  xlat_account(kChLea_AbsL);
  // MOVE.W #$7FFF,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(0x7FFF));
  xlat_account(kChMoveW_Imm_Dn);
L_clear:
  // CMPA.L #$FF10F4,A1
  xlat_cmp<32>(ram_high_scores.base.addr, g_cpu.a[1]);
  xlat_account(kChCmpaL_Imm_An);
  // BNE.S clear_word
  if (xlat_bcc(kCcNe)) goto L_clear_word;
  // LEA 16(A1),A1
  g_cpu.a[1] += 16;
  xlat_account(kChLea_D16);
  // SUBQ.W #8,D0
  xlat_put<16>(g_cpu.d[0], xlat_sub<16>(8, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
L_clear_word:
  // CLR.W (A1)+
  glue_read16(g_cpu.a[1]);
  glue_write16(g_cpu.a[1], uint16_t(xlat_clr<16>()));
  g_cpu.a[1] += 2;
  xlat_account(kChClrW_Ind);
  // DBF D0,clear
  if (xlat_dbcc(kCcF, 0)) goto L_clear;
  // LEA $01AF56,A0
  g_cpu.a[0] = rom_ram_image;
  xlat_account(kChLea_AbsL);
  // LEA $FF0000,A1
  g_cpu.a[1] = kGameRamBase;
  xlat_account(kChLea_AbsL);
  // MOVE.W #$1736,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>((kGameRamImageEnd - kGameRamBase) / 2 - 1));
  xlat_account(kChMoveW_Imm_Dn);
L_copy:
  // CMPA.L #$FF10F4,A1
  xlat_cmp<32>(ram_high_scores.base.addr, g_cpu.a[1]);
  xlat_account(kChCmpaL_Imm_An);
  // BNE.S copy_word
  if (xlat_bcc(kCcNe)) goto L_copy_word;
  // LEA 16(A0),A0
  g_cpu.a[0] += 16;
  xlat_account(kChLea_D16);
  // LEA 16(A1),A1
  g_cpu.a[1] += 16;
  xlat_account(kChLea_D16);
  // SUBQ.W #8,D0
  xlat_put<16>(g_cpu.d[0], xlat_sub<16>(8, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
L_copy_word:
  // MOVE.W (A0)+,(A1)+
  game_move_w_inc_inc(0, 1);
  // DBF D0,copy
  if (xlat_dbcc(kCcF, 0)) goto L_copy;
  // BSR.W $0003F4
  if (!xlat_bsr_w(0x0003D8, 0x0003F4)) return;
  // BSR.W $000944
  if (!xlat_bsr_w(0x0003DC, 0x000944)) return;
  // BSR.W $000952
  if (!xlat_bsr_w(0x0003E0, 0x000952)) return;
  // JSR $00EFF4
  if (!xlat_jsr_l(0x0003E4, 0x00EFF4)) return;
  // BSR.W $000A2A
  if (!xlat_bsr_w(0x0003EA, 0x000A2A)) return;
  // JMP $00F086
  xlat_goto_entry(0x0003EE, 0x00F086, kXlatJmpAbsL);
}

// Sprite-piece size: bits 10-11 of the size word are the width - 1, bits
// 8-9 the height - 1.
constexpr uint32_t kChLsrW8 = xlat_shift_charge(16, 8);  // 22
constexpr uint32_t kChLsrW2 = xlat_shift_charge(16, 2);  // 10

// rom_0003F4: I/O ports, the random pointer, the pristine object table, the
// tile numbers of the sprite pieces in the RAM image, and the sound program
// uploaded to the Z80, which is then restarted on it.
void rom_0003F4() {
  // MOVEQ #0,D0
  g_cpu.d[0] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  // MOVE.B D0,$A10003 / $A10005 / $A10007: data ports 1-3
  for (const uint32_t port : {hw_pad1_data, hw_pad2_data, 0xA10007u}) {
    glue_write8(port, uint8_t(xlat_move<8>(g_cpu.d[0])));
    xlat_account(kChMoveW_Dn_AbsL);
  }
  // MOVE.B #$40,$A10009 / $A1000B: TH an output on ports 1 and 2
  for (const uint32_t port : {hw_io_ctrl1, hw_io_ctrl2}) {
    glue_write8(port, uint8_t(xlat_move<8>(kPadThHigh)));
    xlat_account(kChMoveW_Imm_AbsL);
  }
  // MOVE.B D0,$A1000D / $A10013 / $A10019 / $A1001F: port 3 and the serial controls
  for (const uint32_t port : {hw_io_ctrl3, 0xA10013u, 0xA10019u, 0xA1001Fu}) {
    glue_write8(port, uint8_t(xlat_move<8>(g_cpu.d[0])));
    xlat_account(kChMoveW_Dn_AbsL);
  }
  // MOVE.W $C00008,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(hw_hv_counter)));
  xlat_account(kChMoveW_AbsL_Dn);
  // ANDI.W #$007F,D0
  xlat_put<16>(g_cpu.d[0], xlat_and<16>(0x007F, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  // ADDI.L #$01A98A,D0
  g_cpu.d[0] = xlat_add<32>(rom_random_table, g_cpu.d[0]);
  xlat_account(kChImmL_Dn);
  // MOVE.L D0,$2A54(A5)
  glue_write32(g_cpu.a[5] + ram_random_ptr.off, xlat_move<32>(g_cpu.d[0]));
  xlat_account(kChMoveL_Dn_D16);
  // LEA $21CA(A5),A0
  g_cpu.a[0] = g_cpu.a[5] + ram_objects.off;
  xlat_account(kChLea_D16);
  // LEA $274A(A5),A1
  g_cpu.a[1] = g_cpu.a[5] + ram_objects_init.off;
  xlat_account(kChLea_D16);
  // MOVE.W #$015F,D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(kObjSize * kObjCount / 2 - 1));
  xlat_account(kChMoveW_Imm_Dn);
  do {
    // MOVE.W (A0)+,(A1)+
    game_move_w_inc_inc(0, 1);
    // DBF D1,loop
  } while (xlat_dbcc(kCcF, 1));
  // MOVE.W #$0248,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(kSpritePieceFirstTile));
  xlat_account(kChMoveW_Imm_Dn);
  // LEA $2B78(A5),A0
  g_cpu.a[0] = g_cpu.a[5] + ram_scene_title.off + 8;
  xlat_account(kChLea_D16);
L_piece:
  // OR.W D0,4(A0)
  glue_write16(g_cpu.a[0] + 4, uint16_t(xlat_or<16>(g_cpu.d[0], glue_read16(g_cpu.a[0] + 4))));
  xlat_account(kChOpW_Dn_D16);
  // MOVE.W 2(A0),D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[0] + 2)));
  xlat_account(kChMoveW_D16_Dn);
  // LSR.W #8,D1
  xlat_put<16>(g_cpu.d[1], xlat_lsr<16>(g_cpu.d[1], 8));
  xlat_account(kChLsrW8);
  // MOVE.W D1,D2
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(g_cpu.d[1]));
  xlat_account(kChMove_Dn_Dn);
  // ANDI.W #3,D1: height - 1
  xlat_put<16>(g_cpu.d[1], xlat_and<16>(3, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
  // ADDQ.W #1,D1
  xlat_put<16>(g_cpu.d[1], xlat_add<16>(1, g_cpu.d[1]));
  xlat_account(kChQuickW_Dn);
  // LSR.W #2,D2
  xlat_put<16>(g_cpu.d[2], xlat_lsr<16>(g_cpu.d[2], 2));
  xlat_account(kChLsrW2);
  // ANDI.W #3,D2: width - 1
  xlat_put<16>(g_cpu.d[2], xlat_and<16>(3, g_cpu.d[2]));
  xlat_account(kChImmW_Dn);
L_count:
  // ADD.W D1,D0: a column of tiles per turn
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(g_cpu.d[1], g_cpu.d[0]));
  xlat_account(kChOpW_Dn_Dn);
  // DBF D2,count
  if (xlat_dbcc(kCcF, 2)) goto L_count;
  // ADDQ.L #8,A0
  g_cpu.a[0] += 8;
  xlat_account(kChAddqAn);
  // TST.W (A0)
  xlat_tst<16>(glue_read16(g_cpu.a[0]));
  xlat_account(kChTstW_Ind);
  // BPL.S piece
  if (xlat_bcc(kCcPl)) goto L_piece;
  // ADDQ.L #2,A0: past the group's end mark
  g_cpu.a[0] += 2;
  xlat_account(kChAddqAn);
  // TST.W (A0)
  xlat_tst<16>(glue_read16(g_cpu.a[0]));
  xlat_account(kChTstW_Ind);
  // BPL.S piece
  if (xlat_bcc(kCcPl)) goto L_piece;
  // BSR.W $0004CA
  if (!xlat_bsr_w(0x000498, 0x0004CA)) return;
  // LEA $008000,A0
  g_cpu.a[0] = rom_z80_program;
  xlat_account(kChLea_AbsL);
  // LEA $A00000,A1
  g_cpu.a[1] = hw_z80_ram;
  xlat_account(kChLea_AbsL);
  // MOVE.W #$1FFF,D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(kZ80ProgramSize - 1));
  xlat_account(kChMoveW_Imm_Dn);
  do {
    // MOVE.B (A0)+,(A1)+
    game_move_b_inc_inc(0, 1);
    // DBF D1,loop
  } while (xlat_dbcc(kCcF, 1));
  // MOVE.W #0,$A11200: reset the Z80
  glue_write16(hw_z80_reset, uint16_t(xlat_move<16>(0)));
  xlat_account(kChMoveW_Imm_AbsL);
  // MOVE.W #0,$A11100: give the bus back
  glue_write16(hw_z80_busreq, uint16_t(xlat_move<16>(0)));
  xlat_account(kChMoveW_Imm_AbsL);
  // MOVE.W #$0100,$A11200: and let it run
  glue_write16(hw_z80_reset, uint16_t(xlat_move<16>(0x0100)));
  xlat_account(kChMoveW_Imm_AbsL);
  // RTS
  xlat_rts();
}

// rom_0004CA: requests the Z80 bus and waits until it is granted; D0 keeps
// the last word read.
void rom_0004CA() {
  // MOVE.W #$0100,$A11100
  glue_write16(hw_z80_busreq, uint16_t(xlat_move<16>(0x0100)));
  xlat_account(kChMoveW_Imm_AbsL);
  // MOVE.W #$0100,$A11200
  glue_write16(hw_z80_reset, uint16_t(xlat_move<16>(0x0100)));
  xlat_account(kChMoveW_Imm_AbsL);
L_wait:
  // MOVE.W $A11100,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(hw_z80_busreq)));
  xlat_account(kChMoveW_AbsL_Dn);
  // BTST #8,D0
  xlat_btst<32>(g_cpu.d[0], 8);
  xlat_account(kChBtstImm_Dn);
  // BNE.S wait
  if (xlat_bcc(kCcNe)) goto L_wait;
  // RTS
  xlat_rts();
}

namespace {

// One instruction of rom_0004E8's wait for a line, for a turn whose MOVE
// read `hv`; the BNE answers whether the loop goes round.
bool line_wait_step(uint16_t hv, uint32_t index, uint32_t line) {
  switch (index) {
    case 0:  // MOVE.W $C00008,D7
      xlat_put<16>(g_cpu.d[7], xlat_move<16>(hv));
      return true;
    case 1:  // ANDI.W #$FF00,D7
      xlat_put<16>(g_cpu.d[7], xlat_and<16>(0xFF00, g_cpu.d[7]));
      return true;
    case 2:  // CMPI.W #line,D7
      xlat_cmp<16>(uint16_t(line), g_cpu.d[7]);
      return true;
    default:  // BNE.S back to the MOVE
      return xlat_cond(kCcNe);
  }
}

constexpr uint32_t kLineWaitCharges[] = {kChMoveW_AbsL_Dn, kChImmW_Dn, kChCmpiW_Dn, kXlatBcc};
constexpr GlueWaitLoop kLineWait = {hw_hv_counter, kLineWaitCharges, 4, line_wait_step};

}  // namespace

// rom_0004E8: waits for the start of line $EF (in the vertical blank): first
// for line $EE, so a call made on line $EF waits a whole frame. Each wait is
// a loop of four instructions reading the HV counter; the glue runs its
// turns (between two lines the counter cannot move, so it accounts turns
// that would read the same line at once, and while the game is suspended in
// the loop it runs the turns of the lines that follow without switching).
void rom_0004E8() {
  glue_run_wait_loop(kLineWait, 0xEE00);
  glue_run_wait_loop(kLineWait, 0xEF00);
  // RTS
  xlat_rts();
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x000200, rom_000200},
    {0x00033E, rom_00033E},
    {0x000378, rom_000378},
    {0x0003F4, rom_0003F4},
    {0x0004CA, rom_0004CA},
    {0x0004E8, rom_0004E8},
    {0x00050A, rom_00050A},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit01 = game_unit_rows_of(kRows);
