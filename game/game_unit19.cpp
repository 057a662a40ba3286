// Translation unit 19 ($00F8F8-$00FE12): the hand-over to the options screen, the title sprites and the decruncher.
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

// ---- the hand-over to the options screen and the title sprites -------------------------

// rom_00F8F8: plane B's name table back to VRAM $8000, then the options
// screen.
void rom_00F8F8() {
  // MOVE.W #$8404,4(A6)
  game_ctrl_word(0x8404);
  // JMP $00050A
  xlat_goto_entry(0x00F8FE, 0x00050A, kXlatJmpAbsL);
}

// rom_00F904: palette 3 and sprite-table entries 0 to 19, the big title
// sprites: ten of 4 x 4 cells, then ten of 4 x 3 cells below them.
void rom_00F904() {
  // MOVE.L #$C0600000,4(A6) and the 16 words at $00FBAA
  game_ctrl_long(hw_cmd_cram_write(0x60));
  game_words_to_vdp(0x00FBAA, 16);
  // MOVE.L #$50000002,4(A6)
  game_ctrl_long(hw_cmd_vram_write_sprites);
  // MOVE.W #$0088,D0 / MOVE.W #$0F01,D1 / MOVE.W #$6500,D4 / MOVE.W #$008C,D5 / MOVEQ #16,D6 / MOVEQ #19,D3
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(0x0088));
  xlat_account(kChMoveW_Imm_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(0x0F01));
  xlat_account(kChMoveW_Imm_Dn);
  xlat_put<16>(g_cpu.d[4], xlat_move<16>(0x6500));
  xlat_account(kChMoveW_Imm_Dn);
  xlat_put<16>(g_cpu.d[5], xlat_move<16>(0x008C));
  xlat_account(kChMoveW_Imm_Dn);
  game_moveq(6, 16);
  game_moveq(3, 19);
  do {
    // MOVE.W D0,(A6) / MOVE.W D1,(A6) / MOVE.W D4,(A6) / MOVE.W D5,(A6): y, size and link, tile, x
    game_data_dn(0);
    game_data_dn(1);
    game_data_dn(4);
    game_data_dn(5);
    // ADDQ.W #1,D1 / ADD.W D6,D4 / ADDI.W #$0020,D5
    xlat_put<16>(g_cpu.d[1], xlat_add<16>(1, g_cpu.d[1]));
    xlat_account(kChQuickW_Dn);
    xlat_put<16>(g_cpu.d[4], xlat_add<16>(g_cpu.d[6], g_cpu.d[4]));
    xlat_account(kChOpW_Dn_Dn);
    xlat_put<16>(g_cpu.d[5], xlat_add<16>(0x0020, g_cpu.d[5]));
    xlat_account(kChImmW_Dn);
    // CMPI.W #10,D3 / BNE.S: the second row starts after the entry written with D3 = 10
    xlat_cmp<16>(10, g_cpu.d[3]);
    xlat_account(kChCmpiW_Dn);
    if (!xlat_bcc(kCcNe)) {
      // MOVE.W #$00A8,D0 / MOVE.W #$008C,D5 / MOVEQ #12,D6 / SUBI.W #$0100,D1
      xlat_put<16>(g_cpu.d[0], xlat_move<16>(0x00A8));
      xlat_account(kChMoveW_Imm_Dn);
      xlat_put<16>(g_cpu.d[5], xlat_move<16>(0x008C));
      xlat_account(kChMoveW_Imm_Dn);
      game_moveq(6, 12);
      xlat_put<16>(g_cpu.d[1], xlat_sub<16>(0x0100, g_cpu.d[1]));
      xlat_account(kChImmW_Dn);
    }
    // DBF D3
  } while (xlat_dbcc(kCcF, 3));
  xlat_rts();
}

// ---- the decruncher -------------------------------------------------------------------
//
// A packed block is read backwards from its end, one long at a time: the
// unpacked length, a check long, the first bit-buffer long, then further
// bit-buffer longs as the stream needs them. Output is produced from its end
// downwards. Registers: A0 read pointer, A1 output start, A2 write pointer,
// D0 bit buffer, D1 field width, D2 field value, D3 byte count less one,
// D4 count bias, D5 running check value.

namespace {

constexpr uint32_t kUnpackRefill = 0x00FE06;
constexpr uint32_t kUnpackField = 0x00FE12;
constexpr uint32_t kUnpackBad = 0x00FE04;  // the ILLEGAL after a failed check

// MOVE.L -(A0),D0 / EOR.L D0,D5 / MOVE #$10,CCR / ROXR.L #1,D0: the next long
// below, taken into the check; its bit 0 goes to C and X and bit 31 becomes
// the new end marker.
inline void game_unpack_refill() {
  g_cpu.a[0] -= 4;
  g_cpu.d[0] = xlat_move<32>(glue_read32(g_cpu.a[0]));
  xlat_account(kChMoveL_Dec_Dn);
  g_cpu.d[5] = xlat_eor<32>(g_cpu.d[0], g_cpu.d[5]);
  xlat_account(kChOpL_Dn_Dn);
  g_cpu.sr = uint16_t((g_cpu.sr & 0xFF00) | kSrX);
  xlat_account(kChMoveImmCcr);
  g_cpu.d[0] = xlat_roxr<32>(g_cpu.d[0], 1);
  xlat_account(xlat_shift_charge(32, 1));
}

// LSR.L #1,D0: the next bit in C and X; Z when only the end marker was left.
inline void game_unpack_shift() {
  g_cpu.d[0] = xlat_lsr<32>(g_cpu.d[0], 1);
  xlat_account(xlat_shift_charge(32, 1));
}

// LSR.L #1,D0 / BNE.S past the call / BSR.W $00FE06 at site. False when an
// unwind is under way.
inline bool game_unpack_take_bit(uint32_t site) {
  game_unpack_shift();
  if (xlat_bcc(kCcNe)) return true;
  return xlat_bsr_w(site, kUnpackRefill, rom_00FE06);
}

}  // namespace

// rom_00FE06: one refill of the bit buffer.
void rom_00FE06() {
  game_unpack_refill();
  // RTS
  xlat_rts();
}

// rom_00FE12: D2 = the next D1 bits of the stream, first bit highest; D1's
// low word ends at $FFFF.
void rom_00FE12() {
  // SUBQ.W #1,D1
  xlat_put<16>(g_cpu.d[1], xlat_sub<16>(1, g_cpu.d[1]));
  xlat_account(kChQuickW_Dn);
  // CLR.W D2
  xlat_put<16>(g_cpu.d[2], xlat_clr<16>());
  xlat_account(kChClrW_Dn);
  do {
    // LSR.L #1,D0 / BNE.S / the refill inline
    game_unpack_shift();
    if (!xlat_bcc(kCcNe)) game_unpack_refill();
    // ROXL.L #1,D2
    g_cpu.d[2] = xlat_roxl<32>(g_cpu.d[2], 1);
    xlat_account(xlat_shift_charge(32, 1));
    // DBF D1,the loop
  } while (xlat_dbcc(kCcF, 1));
  // RTS
  xlat_rts();
}

// rom_00FD60: unpacks the block ending at ram_pack_end to ram_pack_out and
// stores the length's low word in ram_pack_len. A check long that does not
// come out zero ends at the ILLEGAL, after the output is written.
void rom_00FD60() {
  // MOVEA.L $2E64(A5),A0
  xlat_put_a<32>(0, glue_read32(g_cpu.a[5] + ram_pack_end.off));
  xlat_account(kChMoveaL_D16_An);
  // MOVEA.L $2E68(A5),A1
  xlat_put_a<32>(1, glue_read32(g_cpu.a[5] + ram_pack_out.off));
  xlat_account(kChMoveaL_D16_An);
  // MOVE.L -(A0),D2
  g_cpu.a[0] -= 4;
  g_cpu.d[2] = xlat_move<32>(glue_read32(g_cpu.a[0]));
  xlat_account(kChMoveL_Dec_Dn);
  // MOVE.W D2,$2E6C(A5)
  glue_write16(g_cpu.a[5] + ram_pack_len.off, uint16_t(xlat_move<16>(g_cpu.d[2])));
  xlat_account(kChMoveW_Dn_D16);
  // MOVEA.L A1,A2 / ADDA.L D2,A2: the write pointer starts at the end
  g_cpu.a[2] = g_cpu.a[1];
  xlat_account(kChMovea_Rn_An);
  g_cpu.a[2] += g_cpu.d[2];
  xlat_account(kChAddaL_Dn_An);
  // MOVE.L -(A0),D5
  g_cpu.a[0] -= 4;
  g_cpu.d[5] = xlat_move<32>(glue_read32(g_cpu.a[0]));
  xlat_account(kChMoveL_Dec_Dn);
  // MOVE.L -(A0),D0
  g_cpu.a[0] -= 4;
  g_cpu.d[0] = xlat_move<32>(glue_read32(g_cpu.a[0]));
  xlat_account(kChMoveL_Dec_Dn);
  // EOR.L D0,D5
  g_cpu.d[5] = xlat_eor<32>(g_cpu.d[0], g_cpu.d[5]);
  xlat_account(kChOpL_Dn_Dn);

L_command:
  if (!game_unpack_take_bit(0x00FD7E)) return;
  // BCS.S to the long forms
  if (xlat_bcc(kCcCs)) goto L_long;
  // MOVEQ #8,D1 / MOVEQ #1,D3: a copy of 2 bytes with an 8-bit offset
  game_moveq(1, 8);
  game_moveq(3, 1);
  if (!game_unpack_take_bit(0x00FD8C)) return;
  // BCS.S to the copy
  if (xlat_bcc(kCcCs)) goto L_copy;
  // MOVEQ #3,D1 / MOVEQ #0,D4: a literal run with a 3-bit count
  game_moveq(1, 3);
  game_moveq(4, 0);
L_literal_count:
  // BSR.W $00FE12
  if (!xlat_bsr_w(0x00FD96, kUnpackField, rom_00FE12)) return;
  // MOVE.W D2,D3
  xlat_put<16>(g_cpu.d[3], xlat_move<16>(g_cpu.d[2]));
  xlat_account(kChMove_Dn_Dn);
  // ADD.W D4,D3
  xlat_put<16>(g_cpu.d[3], xlat_add<16>(g_cpu.d[4], g_cpu.d[3]));
  xlat_account(kChOpW_Dn_Dn);
L_literal_byte:
  // MOVEQ #7,D1
  game_moveq(1, 7);
  do {
    if (!game_unpack_take_bit(0x00FDA4)) return;
    // ROXL.L #1,D2
    g_cpu.d[2] = xlat_roxl<32>(g_cpu.d[2], 1);
    xlat_account(xlat_shift_charge(32, 1));
    // DBF D1,the bit loop
  } while (xlat_dbcc(kCcF, 1));
  // MOVE.B D2,-(A2)
  g_cpu.a[2] -= 1;
  glue_write8(g_cpu.a[2], uint8_t(xlat_move<8>(g_cpu.d[2])));
  xlat_account(kChMoveW_Dn_Ind);
  // DBF D3,the byte loop
  if (xlat_dbcc(kCcF, 3)) goto L_literal_byte;
  // BRA.S to the end test
  xlat_bra();
  goto L_end_test;

L_long:
  // MOVEQ #2,D1 / BSR.W $00FE12: the form n
  game_moveq(1, 2);
  if (!xlat_bsr_w(0x00FDC0, kUnpackField, rom_00FE12)) return;
  // CMPI.B #2,D2
  xlat_cmp<8>(2, g_cpu.d[2]);
  xlat_account(kChCmpiW_Dn);
  // BLT.S to the short copies
  if (xlat_bcc(kCcLt)) goto L_near;
  // BEQ.S to the counted copy
  if (xlat_bcc(kCcEq)) goto L_far;
  // MOVEQ #8,D1 / MOVEQ #8,D4 / BRA.S: a literal run with an 8-bit count
  game_moveq(1, 8);
  game_moveq(4, 8);
  xlat_bra();
  goto L_literal_count;
L_near:
  // MOVEQ #9,D1 / ADD.W D2,D1: offset of 9 + n bits
  game_moveq(1, 9);
  xlat_put<16>(g_cpu.d[1], xlat_add<16>(g_cpu.d[2], g_cpu.d[1]));
  xlat_account(kChOpW_Dn_Dn);
  // ADDQ.W #2,D2 / MOVE.W D2,D3: n + 3 bytes
  xlat_put<16>(g_cpu.d[2], xlat_add<16>(2, g_cpu.d[2]));
  xlat_account(kChQuickW_Dn);
  xlat_put<16>(g_cpu.d[3], xlat_move<16>(g_cpu.d[2]));
  xlat_account(kChMove_Dn_Dn);
  // BRA.S to the copy
  xlat_bra();
  goto L_copy;
L_far:
  // MOVEQ #8,D1 / BSR.W $00FE12: the count
  game_moveq(1, 8);
  if (!xlat_bsr_w(0x00FDD2, kUnpackField, rom_00FE12)) return;
  // MOVE.W D2,D3
  xlat_put<16>(g_cpu.d[3], xlat_move<16>(g_cpu.d[2]));
  xlat_account(kChMove_Dn_Dn);
  // MOVEQ #12,D1
  game_moveq(1, 12);
L_copy:
  // BSR.W $00FE12: the offset
  if (!xlat_bsr_w(0x00FDEA, kUnpackField, rom_00FE12)) return;
  do {
    // SUBQ.L #1,A2
    g_cpu.a[2] -= 1;
    xlat_account(kChAddqAn);
    // MOVE.B 0(A2,D2.W),(A2): byte by byte, so a short offset repeats a pattern
    glue_write8(g_cpu.a[2], uint8_t(xlat_move<8>(glue_read8(g_cpu.a[2] + xlat_sext<16>(g_cpu.d[2])))));
    xlat_account(game_charge_move(8, kEaIdx, kEaInd));
    // DBF D3,the copy loop
  } while (xlat_dbcc(kCcF, 3));

L_end_test:
  // CMPA.L A2,A1 / BLT.S: more output below the write pointer
  xlat_cmp<32>(g_cpu.a[2], g_cpu.a[1]);
  xlat_account(kChCmpa_Rn_An);
  if (xlat_bcc(kCcLt)) goto L_command;
  // TST.L D5 / BNE.S to the ILLEGAL
  xlat_tst<32>(g_cpu.d[5]);
  xlat_account(kChTst_Dn);
  if (xlat_bcc(kCcNe)) xlat_illegal(kUnpackBad);
  // RTS
  xlat_rts();
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x00F8F8, rom_00F8F8},
    {0x00F904, rom_00F904},
    {0x00FD60, rom_00FD60},
    {0x00FE06, rom_00FE06},
    {0x00FE12, rom_00FE12},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit19 = game_unit_rows_of(kRows);
