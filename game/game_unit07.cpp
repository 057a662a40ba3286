// Translation unit 7 ($002114-$002320): pads, pause, messages, the sprite list and the round reset.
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

// rom_002114: counts the dot and power-dot tiles of the maze name table
// (2,048 entries from VRAM $8000) into RAM $1080 and derives the bonus item
// thresholds n - 50 (RAM $1070) and n - 161 (RAM $106E), 16-bit.
void rom_002114() {
  // MOVEQ #0,D2
  g_cpu.d[2] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  // MOVE.W #$0000,4(A6) / MOVE.W #$0002,4(A6): VRAM read at $8000
  game_vdp_command(uint16_t(hw_cmd_vram_read(vram_maze_names) >> 16), uint16_t(hw_cmd_vram_read(vram_maze_names)));
  // MOVE.W #$07FF,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(0x07FF));
  xlat_account(kChMoveW_Imm_Dn);
  do {
    // MOVE.W (A6),D1 / ANDI.W #$07FF,D1
    xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[6])));
    xlat_account(kChMoveW_Ind_Dn);
    xlat_put<16>(g_cpu.d[1], xlat_and<16>(kCellPatternMask, g_cpu.d[1]));
    xlat_account(kChImmW_Dn);
    // CMPI.W #1,D1 / BEQ.S count
    xlat_cmp<16>(cell_dot, g_cpu.d[1]);
    xlat_account(kChCmpiW_Dn);
    bool dot = xlat_bcc(kCcEq);
    if (!dot) {
      // CMPI.W #2,D1 / BNE.S next
      xlat_cmp<16>(cell_power, g_cpu.d[1]);
      xlat_account(kChCmpiW_Dn);
      dot = !xlat_bcc(kCcNe);
    }
    if (dot) {
      // ADDQ.W #1,D2
      xlat_put<16>(g_cpu.d[2], xlat_add<16>(1, g_cpu.d[2]));
      xlat_account(kChQuickW_Dn);
    }
    // DBF D0,loop
  } while (xlat_dbcc(kCcF, 0));
  // MOVE.W D2,$1080(A5)
  glue_write16(g_cpu.a[5] + ram_dot_count.off, uint16_t(xlat_move<16>(g_cpu.d[2])));
  xlat_account(kChMoveW_Dn_D16);
  // SUBI.W #$32,D2 / MOVE.W D2,$1070(A5)
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(0x32, g_cpu.d[2]));
  xlat_account(kChImmW_Dn);
  glue_write16(g_cpu.a[5] + ram_bonus_threshold.at(1).off, uint16_t(xlat_move<16>(g_cpu.d[2])));
  xlat_account(kChMoveW_Dn_D16);
  // SUBI.W #$6F,D2 / MOVE.W D2,$106E(A5)
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(0x6F, g_cpu.d[2]));
  xlat_account(kChImmW_Dn);
  glue_write16(g_cpu.a[5] + ram_bonus_threshold.at(0).off, uint16_t(xlat_move<16>(g_cpu.d[2])));
  xlat_account(kChMoveW_Dn_D16);
  xlat_rts();
}

// rom_002154: the sprite list from slot 0.
void rom_002154() {
  // LEA $21CA(A5),A0
  g_cpu.a[0] = g_cpu.a[5] + ram_obj(slot_list_start).off;
  xlat_account(kChLea_D16);
  xlat_tail(0x002158);
}

// rom_002158: the sprite list from the record at A0, written from the start
// of the sprite attribute table with link number 1.
void rom_002158() {
  // MOVEQ #1,D1
  g_cpu.d[1] = xlat_move<32>(1);
  xlat_account(kChMoveq);
  // MOVE.W #$5000,4(A6) / MOVE.W #$0002,4(A6): VRAM write at $9000
  game_vdp_command(uint16_t(hw_cmd_vram_write_sprites >> 16), uint16_t(hw_cmd_vram_write_sprites));
  xlat_tail(0x002166);
}

// rom_002166: one hardware sprite entry per shown record from A0 on, linked
// in table order from the link number in D1; the first shown record whose
// list word is 0 ends the list. The walk has no count of its own: the
// records the game keeps always hold such a record, and the upload list from
// slot 43 runs on into the copy of the table that follows it in RAM.
void rom_002166() {
  for (;;) {
    // TST.W 8(A0) / BEQ.S shown
    xlat_tst<16>(glue_read16(g_cpu.a[0] + obj_hidden));
    xlat_account(kChTstW_D16);
    if (!xlat_bcc(kCcEq)) {
      // LEA 16(A0),A0 / BRA.S loop
      g_cpu.a[0] += kObjSize;
      xlat_account(kChLea_D16);
      xlat_bra();
      continue;
    }
    // MOVE.W 6(A0),D0 / LSR.W #5,D0 / MOVE.W D0,(A6)
    xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_y)));
    xlat_account(kChMoveW_D16_Dn);
    xlat_put<16>(g_cpu.d[0], xlat_lsr<16>(g_cpu.d[0], 5));
    xlat_account(xlat_shift_charge(16, 5));
    glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(g_cpu.d[0])));
    xlat_account(kChMoveW_Dn_Ind);
    // MOVE.W 14(A0),D0 / BEQ.S last
    xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_link)));
    xlat_account(kChMoveW_D16_Dn);
    if (!xlat_bcc(kCcEq)) {
      // ANDI.W #$FF00,D0 / OR.W D1,D0
      xlat_put<16>(g_cpu.d[0], xlat_and<16>(0xFF00, g_cpu.d[0]));
      xlat_account(kChImmW_Dn);
      xlat_put<16>(g_cpu.d[0], xlat_or<16>(g_cpu.d[1], g_cpu.d[0]));
      xlat_account(kChOpW_Dn_Dn);
    }
    // MOVE.W D0,(A6)
    glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(g_cpu.d[0])));
    xlat_account(kChMoveW_Dn_Ind);
    // MOVE.W 12(A0),(A6)
    glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(glue_read16(g_cpu.a[0] + obj_attr))));
    xlat_account(kChMoveW_D16_Ind);
    // MOVE.W 4(A0),D0 / LSR.W #5,D0 / MOVE.W D0,(A6)
    xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_x)));
    xlat_account(kChMoveW_D16_Dn);
    xlat_put<16>(g_cpu.d[0], xlat_lsr<16>(g_cpu.d[0], 5));
    xlat_account(xlat_shift_charge(16, 5));
    glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(g_cpu.d[0])));
    xlat_account(kChMoveW_Dn_Ind);
    // ADDQ.W #1,D1
    xlat_put<16>(g_cpu.d[1], xlat_add<16>(1, g_cpu.d[1]));
    xlat_account(kChQuickW_Dn);
    // TST.W 14(A0) / BEQ.S done
    xlat_tst<16>(glue_read16(g_cpu.a[0] + obj_link));
    xlat_account(kChTstW_D16);
    if (xlat_bcc(kCcEq)) break;
    // LEA 16(A0),A0 / BRA.S loop
    g_cpu.a[0] += kObjSize;
    xlat_account(kChLea_D16);
    xlat_bra();
  }
  xlat_rts();
}

// rom_00219E: slots 16-42 move up one pixel while the view scrolls by one,
// so they keep their place on the maze.
void rom_00219E() {
  // LEA $22CA(A5),A0
  g_cpu.a[0] = g_cpu.a[5] + ram_obj(slot_scrolled_first).off;
  xlat_account(kChLea_D16);
  // MOVE.W #26,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(slot_scrolled_last - slot_scrolled_first));
  xlat_account(kChMoveW_Imm_Dn);
  do {
    // SUBI.W #$20,6(A0)
    const uint32_t y = g_cpu.a[0] + obj_y;
    glue_write16(y, uint16_t(xlat_sub<16>(kUnitsPerPixel, glue_read16(y))));
    xlat_account(kChImmW_D16);
    // LEA 16(A0),A0
    g_cpu.a[0] += kObjSize;
    xlat_account(kChLea_D16);
    // DBF D0,loop
  } while (xlat_dbcc(kCcF, 0));
  xlat_rts();
}

// rom_0021B8: the buttons held on either pad; RAM $1086 is left on pad 2.
void rom_0021B8() {
  const int32_t k = xlat_take_unwind();
  // MOVE.L D1,-(A7)
  g_cpu.a[7] -= 4;
  glue_write32(g_cpu.a[7], g_cpu.d[1]);
  xlat_account(kChMoveL_Dn_Ind);
  // MOVE.L #$A10003,$1086(A5) / BSR.S $0021D6
  glue_write32(g_cpu.a[5] + ram_pad_port.off, xlat_move<32>(hw_pad1_data));
  xlat_account(kChMoveL_Imm_D16);
  if (!xlat_bsr_s(0x0021C2, 0x0021D6)) return;
  // MOVE.W D0,D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(g_cpu.d[0]));
  xlat_account(kChMove_Dn_Dn);
  // MOVE.L #$A10005,$1086(A5) / BSR.S $0021D6
  glue_write32(g_cpu.a[5] + ram_pad_port.off, xlat_move<32>(hw_pad2_data));
  xlat_account(kChMoveL_Imm_D16);
  if (!xlat_bsr_s(0x0021CE, 0x0021D6)) return;
  // OR.W D1,D0
  xlat_put<16>(g_cpu.d[0], xlat_or<16>(g_cpu.d[1], g_cpu.d[0]));
  xlat_account(kChOpW_Dn_Dn);
  // MOVE.L (A7)+,D1
  g_cpu.d[1] = xlat_move<32>(glue_read32(g_cpu.a[7]));
  g_cpu.a[7] += 4;
  xlat_account(kChMoveL_Ind_Dn);
  xlat_rts_k(k);
}

// rom_0021D6: one 3-button pad through the port RAM $1086 points at, with the
// Z80 stopped; D0's low byte = buttons, 1 = pressed (only Start in the demo).
// A pad whose TH-low read does not hold bits 2 and 3 low reads A and Start as
// released.
void rom_0021D6() {
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D1-D2/A1,-(A7)
  xlat_movem_l_push(7, 0x0206);
  xlat_account(xlat_movem_push_charge(3));
  // JSR $0004CA: the bus request
  if (!xlat_jsr_w(0x0021DA, 0x0004CA)) return;
  // MOVEA.L $1086(A5),A1
  g_cpu.a[1] = glue_read32(g_cpu.a[5] + ram_pad_port.off);
  xlat_account(kChMoveaL_D16_An);
  // MOVE.B #0,(A1): TH low, then three NOPs for the lines to settle
  glue_write8(g_cpu.a[1], uint8_t(xlat_move<8>(kPadThLow)));
  xlat_account(kChMoveW_Imm_Ind);
  for (int i = 0; i < 3; ++i) xlat_account(kChNop);
  // MOVE.B (A1),D1, three NOPs
  xlat_put<8>(g_cpu.d[1], xlat_move<8>(glue_read8(g_cpu.a[1])));
  xlat_account(kChMoveW_Ind_Dn);
  for (int i = 0; i < 3; ++i) xlat_account(kChNop);
  // MOVE.B #$40,(A1): TH high
  glue_write8(g_cpu.a[1], uint8_t(xlat_move<8>(kPadThHigh)));
  xlat_account(kChMoveW_Imm_Ind);
  // ASL.B #2,D1: Start to bit 7, A to bit 6
  xlat_put<8>(g_cpu.d[1], xlat_asl<8>(g_cpu.d[1], 2));
  xlat_account(xlat_shift_charge(8, 2));
  // MOVE.B D1,D2
  xlat_put<8>(g_cpu.d[2], xlat_move<8>(g_cpu.d[1]));
  xlat_account(kChMove_Dn_Dn);
  // MOVE.B (A1),D0
  xlat_put<8>(g_cpu.d[0], xlat_move<8>(glue_read8(g_cpu.a[1])));
  xlat_account(kChMoveW_Ind_Dn);
  // ANDI.B #$30,D2 / BEQ.S pad
  xlat_put<8>(g_cpu.d[2], xlat_and<8>(0x30, g_cpu.d[2]));
  xlat_account(kChImmW_Dn);
  if (!xlat_bcc(kCcEq)) {
    // ORI.B #$FF,D1
    xlat_put<8>(g_cpu.d[1], xlat_or<8>(0xFF, g_cpu.d[1]));
    xlat_account(kChImmW_Dn);
  }
  // ANDI.B #$3F,D0 / ANDI.B #$C0,D1 / OR.B D1,D0 / NOT.B D0
  xlat_put<8>(g_cpu.d[0], xlat_and<8>(0x3F, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  xlat_put<8>(g_cpu.d[1], xlat_and<8>(0xC0, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
  xlat_put<8>(g_cpu.d[0], xlat_or<8>(g_cpu.d[1], g_cpu.d[0]));
  xlat_account(kChOpW_Dn_Dn);
  xlat_put<8>(g_cpu.d[0], xlat_not<8>(g_cpu.d[0]));
  xlat_account(kChClrW_Dn);
  // TST.W $2AEA(A5) / BEQ.S release
  xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_demo_flag.off));
  xlat_account(kChTstW_D16);
  if (!xlat_bcc(kCcEq)) {
    // ANDI.W #$0080,D0: the demo passes Start only
    xlat_put<16>(g_cpu.d[0], xlat_and<16>(btn_start, g_cpu.d[0]));
    xlat_account(kChImmW_Dn);
  }
  // MOVE.W #0,$A11100: the Z80 bus is released
  glue_write16(hw_z80_busreq, uint16_t(xlat_move<16>(0)));
  xlat_account(kChMoveW_Imm_AbsL);
  // MOVEM.L (A7)+,D1-D2/A1
  xlat_movem_l_pop(7, 0x0206);
  xlat_account(xlat_movem_pop_charge(3));
  xlat_rts_k(k);
}

// rom_00222C: each player's latched Start press, by game mode: pad 1 unless
// player 2 has the turn in the alternating game, pad 2 unless the game is
// paused now, the mode is one player, or player 1 has the turn.
void rom_00222C() {
  // MOVE.W $21C0(A5),D2
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_game_mode.off)));
  xlat_account(kChMoveW_D16_Dn);
  {
    // CMPI.W #8,D2 / BNE.S pad1
    xlat_cmp<16>(kModeAlternate, g_cpu.d[2]);
    xlat_account(kChCmpiW_Dn);
    bool pad1 = xlat_bcc(kCcNe);
    if (!pad1) {
      // TST.W $1046(A5) / BNE.S skip
      xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_current_player.off));
      xlat_account(kChTstW_D16);
      pad1 = !xlat_bcc(kCcNe);
    }
    if (pad1) {
      // MOVE.W $108C(A5),D0 / CLR.W $108C(A5) / MOVE.L #$A10003,D1 / BSR.S $00227C
      xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_player_pad.at(0).off)));
      xlat_account(kChMoveW_D16_Dn);
      glue_write16(g_cpu.a[5] + ram_player_pad.at(0).off, uint16_t(xlat_clr<16>()));
      xlat_account(kChClrW_D16);
      g_cpu.d[1] = xlat_move<32>(hw_pad1_data);
      xlat_account(kChMoveL_Imm_Dn);
      if (!xlat_bsr_s(0x00224A, 0x00227C)) return;
    }
  }
  // TST.W $1096(A5) / BNE $0022E4
  xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_pause_state.off));
  xlat_account(kChTstW_D16);
  if (xlat_bcc_entry(kCcNe, 0x0022E4)) return;
  // CMPI.W #4,D2 / BEQ $0022E4
  xlat_cmp<16>(kModeOnePlayer, g_cpu.d[2]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc_entry(kCcEq, 0x0022E4)) return;
  // CMPI.W #8,D2 / BNE.S pad2
  xlat_cmp<16>(kModeAlternate, g_cpu.d[2]);
  xlat_account(kChCmpiW_Dn);
  if (!xlat_bcc(kCcNe)) {
    // TST.W $1046(A5) / BEQ $0022E4
    xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_current_player.off));
    xlat_account(kChTstW_D16);
    if (xlat_bcc_entry(kCcEq, 0x0022E4)) return;
  }
  // MOVE.W $108E(A5),D0 / CLR.W $108E(A5) / MOVE.L #$A10005,D1 / BSR.S $00227C
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_player_pad.at(1).off)));
  xlat_account(kChMoveW_D16_Dn);
  glue_write16(g_cpu.a[5] + ram_player_pad.at(1).off, uint16_t(xlat_clr<16>()));
  xlat_account(kChClrW_D16);
  g_cpu.d[1] = xlat_move<32>(hw_pad2_data);
  xlat_account(kChMoveL_Imm_Dn);
  if (!xlat_bsr_s(0x002278, 0x00227C)) return;
  // BRA.S $0022E4
  xlat_goto_entry(0x00227A, 0x0022E4, kXlatBra);
}

// rom_00227C: a Start press (D0 bit 7) pauses the game on the pad whose port
// is in D1, with sound 2, the pause message and the y words of slots 16-42
// saved; in the demo it asks the handler to leave the demo instead.
void rom_00227C() {
  // BTST #7,D0 / BEQ $0022E4
  xlat_btst<32>(g_cpu.d[0], 7);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc_entry(kCcEq, 0x0022E4)) return;
  // TST.W $2AEA(A5) / BNE.S demo
  xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_demo_flag.off));
  xlat_account(kChTstW_D16);
  if (xlat_bcc(kCcNe)) {
    // MOVE.W #4,$2AEA(A5) / BRA $0022E4
    glue_write16(g_cpu.a[5] + ram_demo_flag.off, uint16_t(xlat_move<16>(4)));
    xlat_account(kChMoveW_Imm_D16);
    xlat_goto_entry(0x0022E0, 0x0022E4, kXlatBra);
    return;
  }
  // MOVEQ #2,D2 / JSR $00454C: the pause sound
  g_cpu.d[2] = xlat_move<32>(snd_pause);
  xlat_account(kChMoveq);
  if (!xlat_jsr_w(0x00228A, 0x00454C)) return;
  // MOVE.W #1,$FF1096
  glue_write16(ram_pause_state.addr, uint16_t(xlat_move<16>(1)));
  xlat_account(kChMoveW_Imm_AbsL);
  // MOVE.L D1,$1086(A5)
  glue_write32(g_cpu.a[5] + ram_pad_port.off, xlat_move<32>(g_cpu.d[1]));
  xlat_account(kChMoveL_Dn_D16);
  // LEA $22CA(A5),A0 / LEA $1A63A,A1 / MOVE.W #$1D80,D0
  g_cpu.a[0] = g_cpu.a[5] + ram_obj(slot_message).off;
  xlat_account(kChLea_D16);
  g_cpu.a[1] = rom_pause_text;
  xlat_account(kChLea_AbsL);
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(0x1D80));
  xlat_account(kChMoveW_Imm_Dn);
  // Y = RAM $2A0A - (RAM $000E - $100) + $380:
  // MOVE.W $000E(A5),D2 / SUBI.W #$100,D2 / MOVE.W $2A0A(A5),D1 /
  // SUB.W D2,D1 / ADDI.W #$380,D1
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_vscroll.off)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(kScrollHome, g_cpu.d[2]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_door_row.off)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_sub<16>(g_cpu.d[2], g_cpu.d[1]));
  xlat_account(kChOpW_Dn_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_add<16>(0x380, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
  // BSR.W $0022E6: the pause message
  if (!xlat_bsr_w(0x0022BE, 0x0022E6)) return;
  // LEA $22CA(A5),A0 / LEA $1098(A5),A1 / MOVE.W #26,D0
  g_cpu.a[0] = g_cpu.a[5] + ram_obj(slot_scrolled_first).off;
  xlat_account(kChLea_D16);
  g_cpu.a[1] = g_cpu.a[5] + ram_pause_saved_y.base.off;
  xlat_account(kChLea_D16);
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(ram_pause_saved_y.count - 1));
  xlat_account(kChMoveW_Imm_Dn);
  do {
    // MOVE.W 6(A0),(A1)+ / LEA 16(A0),A0
    glue_write16(g_cpu.a[1], uint16_t(xlat_move<16>(glue_read16(g_cpu.a[0] + obj_y))));
    g_cpu.a[1] += 2;
    xlat_account(kChMoveW_D16_Ind);
    g_cpu.a[0] += kObjSize;
    xlat_account(kChLea_D16);
    // DBF D0,loop
  } while (xlat_dbcc(kCcF, 0));
  // runs on into $0022E4
  xlat_tail(0x0022E4);
}

// rom_0022E4: the shared return of the Start handling.
void rom_0022E4() { xlat_rts(); }

// rom_0022E6: a zero-terminated text at A1 as sprite characters from the
// record at A0, 8 pixels apart from X D0 at Y D1; a space takes no record.
void rom_0022E6() {
  // MOVE.L #$20C,D2 / MOVE.W $2A64(A5),D4
  g_cpu.d[2] = xlat_move<32>(0x20C);
  xlat_account(kChMoveL_Imm_Dn);
  xlat_put<16>(g_cpu.d[4], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_text_attr.off)));
  xlat_account(kChMoveW_D16_Dn);
  for (;;) {
    // MOVEQ #0,D3 / MOVE.B (A1)+,D3 / BEQ.S done
    g_cpu.d[3] = xlat_move<32>(0);
    xlat_account(kChMoveq);
    xlat_put<8>(g_cpu.d[3], xlat_move<8>(glue_read8(g_cpu.a[1])));
    g_cpu.a[1] += 1;
    xlat_account(kChMoveW_Ind_Dn);
    if (xlat_bcc(kCcEq)) break;
    // CMPI.W #$20,D3 / BEQ.S space
    xlat_cmp<16>(0x20, g_cpu.d[3]);
    xlat_account(kChCmpiW_Dn);
    if (!xlat_bcc(kCcEq)) {
      // ADD.W D2,D3 / SUBI.W #$20,D3 / OR.W D4,D3
      xlat_put<16>(g_cpu.d[3], xlat_add<16>(g_cpu.d[2], g_cpu.d[3]));
      xlat_account(kChOpW_Dn_Dn);
      xlat_put<16>(g_cpu.d[3], xlat_sub<16>(0x20, g_cpu.d[3]));
      xlat_account(kChImmW_Dn);
      xlat_put<16>(g_cpu.d[3], xlat_or<16>(g_cpu.d[4], g_cpu.d[3]));
      xlat_account(kChOpW_Dn_Dn);
      // MOVE.W D3,12(A0) / MOVE.W D0,4(A0) / MOVE.W D1,6(A0) / CLR.W 8(A0)
      glue_write16(g_cpu.a[0] + obj_attr, uint16_t(xlat_move<16>(g_cpu.d[3])));
      xlat_account(kChMoveW_Dn_D16);
      glue_write16(g_cpu.a[0] + obj_x, uint16_t(xlat_move<16>(g_cpu.d[0])));
      xlat_account(kChMoveW_Dn_D16);
      glue_write16(g_cpu.a[0] + obj_y, uint16_t(xlat_move<16>(g_cpu.d[1])));
      xlat_account(kChMoveW_Dn_D16);
      glue_write16(g_cpu.a[0] + obj_hidden, uint16_t(xlat_clr<16>()));
      xlat_account(kChClrW_D16);
      // LEA 16(A0),A0
      g_cpu.a[0] += kObjSize;
      xlat_account(kChLea_D16);
    }
    // ADDI.W #$100,D0 / BRA.S loop
    xlat_put<16>(g_cpu.d[0], xlat_add<16>(0x100, g_cpu.d[0]));
    xlat_account(kChImmW_Dn);
    xlat_bra();
  }
  xlat_rts();
}

// rom_002320: the actors and the round state before a round.
void rom_002320() {
  // LEA $23EA(A5),A0 / CLR.W 8(A0) / CLR.W (A0) / CLR.W 2(A0): enemy 0
  g_cpu.a[0] = g_cpu.a[5] + ram_enemy_obj(0).off;
  xlat_account(kChLea_D16);
  glue_write16(g_cpu.a[0] + obj_hidden, uint16_t(xlat_clr<16>()));
  xlat_account(kChClrW_D16);
  glue_write16(g_cpu.a[0] + obj_state, uint16_t(xlat_clr<16>()));
  xlat_account(kChClrW_Ind);
  glue_write16(g_cpu.a[0] + obj_flag, uint16_t(xlat_clr<16>()));
  xlat_account(kChClrW_D16);
  // MOVEQ #2,D0; three passes: LEA 16(A0),A0 / CLR.W 8(A0) /
  // MOVE.W #1,(A0) / CLR.W 2(A0) / DBF D0: enemies 1-3 wait in the den
  g_cpu.d[0] = xlat_move<32>(2);
  xlat_account(kChMoveq);
  do {
    g_cpu.a[0] += kObjSize;
    xlat_account(kChLea_D16);
    glue_write16(g_cpu.a[0] + obj_hidden, uint16_t(xlat_clr<16>()));
    xlat_account(kChClrW_D16);
    glue_write16(g_cpu.a[0] + obj_state, uint16_t(xlat_move<16>(1)));
    xlat_account(kChMoveW_Imm_Ind);
    glue_write16(g_cpu.a[0] + obj_flag, uint16_t(xlat_clr<16>()));
    xlat_account(kChClrW_D16);
  } while (xlat_dbcc(kCcF, 0));
  // MOVE.W #1,8+slot(A5) for slots 39, 41 and 42: hidden
  for (uint16_t slot : {uint16_t(slot_player1 + 1), uint16_t(slot_player2 + 1), slot_bonus}) {
    glue_write16(g_cpu.a[5] + ram_obj_field(slot, obj_hidden).off, uint16_t(xlat_move<16>(1)));
    xlat_account(kChMoveW_Imm_D16);
  }
  // Players: progress $80, player 1 facing left, player 2 right.
  const struct {
    RamVar var;
    uint16_t value;
  } kPlayers[4] = {{ram_player_progress.at(0), 0x80},
                   {ram_player_dir.at(0), dir_left},
                   {ram_player_progress.at(1), 0x80},
                   {ram_player_dir.at(1), dir_right}};
  for (const auto& p : kPlayers) {
    glue_write16(g_cpu.a[5] + p.var.off, uint16_t(xlat_move<16>(p.value)));
    xlat_account(kChMoveW_Imm_D16);
  }
  // MOVE.W $104C(A5),D0 / SUBQ.W #1,D0 / CMPI.W #4,D0 / BLT.S / MOVEQ #3,D0 / ADD.W D0,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_level.off)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[0], xlat_sub<16>(1, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
  xlat_cmp<16>(4, g_cpu.d[0]);
  xlat_account(kChCmpiW_Dn);
  if (!xlat_bcc(kCcLt)) {
    g_cpu.d[0] = xlat_move<32>(3);
    xlat_account(kChMoveq);
  }
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(g_cpu.d[0], g_cpu.d[0]));
  xlat_account(kChOpW_Dn_Dn);
  // Enemy 0 outside the den; enemies 1-3 in it with their level's den counters.
  for (uint16_t i = 0; i < 4; ++i) {
    // MOVE.W #progress,$2A0C+2i(A5) / MOVE.W #dir,$2A14+2i(A5)
    glue_write16(g_cpu.a[5] + ram_enemy_progress.at(i).off, uint16_t(xlat_move<16>(i == 0 ? 0x80 : 0)));
    xlat_account(kChMoveW_Imm_D16);
    glue_write16(g_cpu.a[5] + ram_enemy_dir.at(i).off, uint16_t(xlat_move<16>(i == 0 ? dir_left : dir_up)));
    xlat_account(kChMoveW_Imm_D16);
    if (i == 0) {
      // CLR.W $2A24(A5)
      glue_write16(g_cpu.a[5] + ram_enemy_den.at(0).off, uint16_t(xlat_clr<16>()));
      xlat_account(kChClrW_D16);
    } else {
      // LEA table,A0 / MOVE.W 0(A0,D0.W),$2A24+2i(A5)
      g_cpu.a[0] = rom_den_counters[i - 1];
      xlat_account(kChLea_AbsL);
      const uint16_t w = glue_read16(g_cpu.a[0] + xlat_sext<16>(g_cpu.d[0]));
      glue_write16(g_cpu.a[5] + ram_enemy_den.at(i).off, uint16_t(xlat_move<16>(w)));
      xlat_account(game_charge_move(16, kEaIdx, kEaD16));
    }
    // MOVE.W #$1E,$2A2C+2i(A5)
    glue_write16(g_cpu.a[5] + ram_enemy_wander.at(i).off, uint16_t(xlat_move<16>(0x1E)));
    xlat_account(kChMoveW_Imm_D16);
  }
  // MOVE.W $1048(A5),D0 / LSL.W #2,D0 / LEA $1A2E0,A0 / ADDA.W D0,A0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_maze.off)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[0], xlat_lsl<16>(g_cpu.d[0], 2));
  xlat_account(xlat_shift_charge(16, 2));
  g_cpu.a[0] = rom_maze_table;
  xlat_account(kChLea_AbsL);
  g_cpu.a[0] += xlat_sext<16>(g_cpu.d[0]);
  xlat_account(kChAddaW_Dn_An);
  // LEA $2E6E(A5),A1 / ADDA.W (A0),A1 / MOVE.W 2(A0),D0
  g_cpu.a[1] = g_cpu.a[5] + ram_maze_layout.off;
  xlat_account(kChLea_D16);
  g_cpu.a[1] += xlat_sext<16>(glue_read16(g_cpu.a[0]));
  xlat_account(game_charge_op_to_a(16, kEaInd));
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[0] + 2)));
  xlat_account(kChMoveW_D16_Dn);
  // MOVEQ #30,D1 / SUB.W D0,D1 / BPL.S / MOVEQ #0,D1
  g_cpu.d[1] = xlat_move<32>(30);
  xlat_account(kChMoveq);
  xlat_put<16>(g_cpu.d[1], xlat_sub<16>(g_cpu.d[0], g_cpu.d[1]));
  xlat_account(kChOpW_Dn_Dn);
  if (!xlat_bcc(kCcPl)) {
    g_cpu.d[1] = xlat_move<32>(0);
    xlat_account(kChMoveq);
  }
  // LSL.W #3,D1 / ADDI.W #$A0,D1 / MOVE.W D1,$0000(A5)
  xlat_put<16>(g_cpu.d[1], xlat_lsl<16>(g_cpu.d[1], 3));
  xlat_account(xlat_shift_charge(16, 3));
  xlat_put<16>(g_cpu.d[1], xlat_add<16>(0xA0, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
  glue_write16(g_cpu.a[5] + ram_timer.off, uint16_t(xlat_move<16>(g_cpu.d[1])));
  xlat_account(kChMoveW_Dn_D16);
  // CLR.W of the round's words
  for (RamVar v : {ram_fright_timer, ram_round_state, ram_level_complete, ram_bonus_active, ram_player_flags.at(0),
                   ram_player_flags.at(1), ram_ahead_class}) {
    glue_write16(g_cpu.a[5] + v.off, uint16_t(xlat_clr<16>()));
    xlat_account(kChClrW_D16);
  }
  // MOVE.W #imm,var(A5)
  const struct {
    RamVar var;
    uint16_t value;
  } kWords[5] = {{ram_blink_counter, 8},
                 {ram_vscroll, kScrollHome},
                 {ram_scroll_request, 1},
                 {ram_opening_countdown, 600},
                 {ram_reversal_countdown, 0x654}};
  for (const auto& w : kWords) {
    glue_write16(g_cpu.a[5] + w.var.off, uint16_t(xlat_move<16>(w.value)));
    xlat_account(kChMoveW_Imm_D16);
  }
  // CLR.B of the round's bytes
  for (RamVar v : {ram_homing_count, ram_bg_sound, ram_player_boost.at(0), ram_player_boost.at(1)}) {
    glue_write8(g_cpu.a[5] + v.off, uint8_t(xlat_clr<8>()));
    xlat_account(kChClrW_D16);
  }
  xlat_rts();
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x002114, rom_002114},
    {0x002154, rom_002154},
    {0x002158, rom_002158},
    {0x002166, rom_002166},
    {0x00219E, rom_00219E},
    {0x0021B8, rom_0021B8},
    {0x0021D6, rom_0021D6},
    {0x00222C, rom_00222C},
    {0x00227C, rom_00227C},
    {0x0022E4, rom_0022E4},
    {0x0022E6, rom_0022E6},
    {0x002320, rom_002320},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit07 = game_unit_rows_of(kRows);
