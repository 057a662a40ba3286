// Translation unit 3 ($000FD0-$00123C): maze drawing, the level palette and the text printers.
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

// ---- maze drawing and the maze palette ----

namespace {

// MOVE.W Dn,(A6) and MOVE.W Dn,(A3)+: a plane word to the VDP and to the
// RAM copy of the plane.
void game_plane_word(int dn) {
  glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(g_cpu.d[dn])));
  xlat_account(kChMoveW_Dn_Ind);
  glue_write16(g_cpu.a[3], uint16_t(xlat_move<16>(g_cpu.d[dn])));
  g_cpu.a[3] += 2;
  xlat_account(kChMoveW_Dn_Ind);
}

}  // namespace

// rom_000FD0: draws the maze into plane A and its RAM copy, the left half
// from the layout and the right half mirrored, then the label under it, the
// palette, the panels and the scroll.
void rom_000FD0() {
  // JSR $0008F8: clear plane A
  if (!xlat_jsr_w(0x000FD0, 0x0008F8)) return;
  // MOVE.L #$41400002,4(A6)
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(hw_cmd_vram_write_maze));
  xlat_account(kChMoveL_Imm_D16);
  // LEA $0046(A5),A3
  g_cpu.a[3] = g_cpu.a[5] + ram_plane_copy.off;
  xlat_account(kChLea_D16);
  game_maze_entry();
  // LEA $2E6E(A5),A1
  g_cpu.a[1] = g_cpu.a[5] + ram_maze_layout.off;
  xlat_account(kChLea_D16);
  // ADDA.W 0(A0,D0.W),A1
  g_cpu.a[1] += xlat_sext<16>(glue_read16(g_cpu.a[0] + xlat_sext<16>(g_cpu.d[0])));
  xlat_account(game_charge_op_to_a(16, kEaIdx));
  // MOVE.W 2(A0,D0.W),D2: n, and n + 1 rows below
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[0] + 2 + xlat_sext<16>(g_cpu.d[0]))));
  xlat_account(kChMoveW_Idx_Dn);
  // MOVE.W D2,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(g_cpu.d[2]));
  xlat_account(kChMove_Dn_Dn);
  // SUBI.W #18,D0
  xlat_put<16>(g_cpu.d[0], xlat_sub<16>(18, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  // LSL.W #8,D0
  xlat_put<16>(g_cpu.d[0], xlat_lsl<16>(g_cpu.d[0], 8));
  xlat_account(xlat_shift_charge(16, 8));
  // MOVE.W D0,$0012(A5)
  glue_write16(g_cpu.a[5] + ram_maze_rows.off, uint16_t(xlat_move<16>(g_cpu.d[0])));
  xlat_account(kChMoveW_Dn_D16);
  do {
    // MOVEQ #0,D0
    g_cpu.d[0] = xlat_move<32>(0);
    xlat_account(kChMoveq);
    game_plane_word(0);
    // LEA $0028(A5),A2
    g_cpu.a[2] = g_cpu.a[5] + ram_mirror_row.off;
    xlat_account(kChLea_D16);
    // MOVEQ #14,D1
    g_cpu.d[1] = xlat_move<32>(14);
    xlat_account(kChMoveq);
    do {
      // MOVEQ #0,D0
      g_cpu.d[0] = xlat_move<32>(0);
      xlat_account(kChMoveq);
      // MOVE.B (A1)+,D0
      xlat_put<8>(g_cpu.d[0], xlat_move<8>(glue_read8(g_cpu.a[1])));
      g_cpu.a[1] += 1;
      xlat_account(kChMoveW_Ind_Dn);
      // CMPI.B #'C',D0
      xlat_cmp<8>(67, g_cpu.d[0]);
      xlat_account(kChCmpiW_Dn);
      // BNE.S L_plain_tile
      if (!xlat_bcc(kCcNe)) {
        // ORI.W #$8000,D0: 'C' is drawn over the sprites
        xlat_put<16>(g_cpu.d[0], xlat_or<16>(0x8000, g_cpu.d[0]));
        xlat_account(kChImmW_Dn);
      }
      game_plane_word(0);
      // CMPI.B #34,D0
      xlat_cmp<8>(34, g_cpu.d[0]);
      xlat_account(kChCmpiW_Dn);
      // BCS.S L_mirror
      if (xlat_bcc(kCcCs)) goto L_mirror;
      // CMPI.B #37,D0
      xlat_cmp<8>(37, g_cpu.d[0]);
      xlat_account(kChCmpiW_Dn);
      // BHI.S L_centre38
      if (xlat_bcc(kCcHi)) goto L_centre38;
      // MOVE.L #$00220023,14(A2); MOVE.L #$00240025,18(A2): the centre
      // pieces have mirror tiles of their own
      glue_write32(g_cpu.a[2] + 14, xlat_move<32>(0x00220023));
      xlat_account(kChMoveL_Imm_D16);
      glue_write32(g_cpu.a[2] + 18, xlat_move<32>(0x00240025));
      xlat_account(kChMoveL_Imm_D16);
      // BRA.S L_next_cell
      xlat_bra();
      goto L_next_cell;
    L_centre38:
      // CMPI.B #40,D0
      xlat_cmp<8>(40, g_cpu.d[0]);
      xlat_account(kChCmpiW_Dn);
      // BHI.S L_mirror
      if (xlat_bcc(kCcHi)) goto L_mirror;
      // MOVE.L #$00260027,12(A2)
      glue_write32(g_cpu.a[2] + 12, xlat_move<32>(0x00260027));
      xlat_account(kChMoveL_Imm_D16);
      // MOVE.W #$0028,16(A2)
      glue_write16(g_cpu.a[2] + 16, uint16_t(xlat_move<16>(0x0028)));
      xlat_account(kChMoveW_Imm_D16);
      // BRA.S L_next_cell
      xlat_bra();
      goto L_next_cell;
    L_mirror:
      // ORI.W #$0800,D0: flipped horizontally
      xlat_put<16>(g_cpu.d[0], xlat_or<16>(0x0800, g_cpu.d[0]));
      xlat_account(kChImmW_Dn);
      // MOVE.W D1,D3
      xlat_put<16>(g_cpu.d[3], xlat_move<16>(g_cpu.d[1]));
      xlat_account(kChMove_Dn_Dn);
      // ADD.W D3,D3
      xlat_put<16>(g_cpu.d[3], xlat_add<16>(g_cpu.d[3], g_cpu.d[3]));
      xlat_account(kChOpW_Dn_Dn);
      // MOVE.W D0,0(A2,D3.W)
      glue_write16(g_cpu.a[2] + xlat_sext<16>(g_cpu.d[3]), uint16_t(xlat_move<16>(g_cpu.d[0])));
      xlat_account(kChMoveW_Dn_Idx);
    L_next_cell:;
      // DBF D1,cell
    } while (xlat_dbcc(kCcF, 1));
    // MOVEQ #14,D1
    g_cpu.d[1] = xlat_move<32>(14);
    xlat_account(kChMoveq);
    do {
      // MOVE.W (A2)+,D0
      xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[2])));
      g_cpu.a[2] += 2;
      xlat_account(kChMoveW_Ind_Dn);
      game_plane_word(0);
      // DBF D1,out
    } while (xlat_dbcc(kCcF, 1));
    // MOVEQ #0,D0
    g_cpu.d[0] = xlat_move<32>(0);
    xlat_account(kChMoveq);
    game_plane_word(0);
    // DBF D2,row
  } while (xlat_dbcc(kCcF, 2));
  // TST.W $2AEA(A5)
  xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_demo_flag.off));
  xlat_account(kChTstW_D16);
  // BNE.S L_palette
  if (!xlat_bcc(kCcNe)) {
    // MOVE.L #$45960002,4(A6): plane row 22, cell 11
    glue_write32(g_cpu.a[6] + 4, xlat_move<32>(hw_cmd_vram_write(0x8596)));
    xlat_account(kChMoveL_Imm_D16);
    // Five MOVE.L #imm,(A6): the label tiles with a gap of two cells
    for (const uint32_t pair : {0x21E221E3u, 0x21E421E5u, 0x00000000u, 0x21E621E7u, 0x21E821E9u}) {
      glue_write32(g_cpu.a[6], xlat_move<32>(pair));
      xlat_account(kChMoveL_Imm_Ind);
    }
  }
  // JSR $0010EE: colours 0-15
  if (!xlat_jsr_w(0x001002, 0x0010EE)) return;
  // LEA $01A280,A1
  g_cpu.a[1] = rom_attract_palettes;
  xlat_account(kChLea_AbsL);
  // MOVEQ #47,D1
  g_cpu.d[1] = xlat_move<32>(47);
  xlat_account(kChMoveq);
  // the 48 words go on as colours 16-63
  game_words_to_port(1, 1);
  // JSR $002114, $000D88, $000E3E, $001166, $00123C, $002838
  if (!xlat_jsr_w(0x001010, 0x002114)) return;
  if (!xlat_jsr_w(0x001014, 0x000D88)) return;
  if (!xlat_jsr_w(0x001018, 0x000E3E)) return;
  if (!xlat_jsr_w(0x00101C, 0x001166)) return;
  if (!xlat_jsr_w(0x001020, 0x00123C)) return;
  if (!xlat_jsr_w(0x001024, 0x002838)) return;
  // MOVE.W #$8C00,4(A6): 32 cells wide
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(0x8C00)));
  xlat_account(kChMoveW_Imm_D16);
  // MOVE.W #$9010,4(A6): 32 x 64-cell planes
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(0x9010)));
  xlat_account(kChMoveW_Imm_D16);
  // RTS
  xlat_rts();
}

// rom_0010EE: the maze palette. The level's two bytes pick a record of six
// colours (1-6) and one of nine (7-15); colour 0 is black.
void rom_0010EE() {
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D0-D1/A0-A1,-(A7)
  xlat_movem_l_push(7, 0x0303);
  xlat_account(xlat_movem_push_charge(4));
  // LEA $01A09E,A0
  g_cpu.a[0] = rom_palette_index_a;
  xlat_account(kChLea_AbsL);
  // CMPI.W #4,$21C6(A5)
  xlat_cmp<16>(kMazeSetFirst, glue_read16(g_cpu.a[5] + ram_maze_set.off));
  xlat_account(kChCmpiW_D16);
  // BEQ.S L_index
  if (!xlat_bcc(kCcEq)) {
    // LEA $01A0DE,A0
    g_cpu.a[0] = rom_palette_index_b;
    xlat_account(kChLea_AbsL);
  }
  // MOVE.W $104C(A5),D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_level.off)));
  xlat_account(kChMoveW_D16_Dn);
  // SUBQ.W #1,D0
  xlat_put<16>(g_cpu.d[0], xlat_sub<16>(1, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
  // ADD.W D0,D0
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(g_cpu.d[0], g_cpu.d[0]));
  xlat_account(kChOpW_Dn_Dn);
  // ADDA.W D0,A0
  g_cpu.a[0] += xlat_sext<16>(g_cpu.d[0]);
  xlat_account(kChAddaW_Dn_An);
  // MOVE.L #$C0000000,4(A6): CRAM from colour 0
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(hw_cmd_cram_write(0)));
  xlat_account(kChMoveL_Imm_D16);
  // MOVE.W #0,(A6): black
  glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(0)));
  xlat_account(kChMoveW_Imm_Ind);
  // MOVEQ #0,D0
  g_cpu.d[0] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  // MOVE.B (A0)+,D0
  xlat_put<8>(g_cpu.d[0], xlat_move<8>(glue_read8(g_cpu.a[0])));
  g_cpu.a[0] += 1;
  xlat_account(kChMoveW_Ind_Dn);
  // LSL.W #2,D0; MOVE.W D0,D1; ADD.W D0,D0; ADD.W D1,D0: 12 bytes a record
  xlat_put<16>(g_cpu.d[0], xlat_lsl<16>(g_cpu.d[0], 2));
  xlat_account(xlat_shift_charge(16, 2));
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(g_cpu.d[0]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(g_cpu.d[0], g_cpu.d[0]));
  xlat_account(kChOpW_Dn_Dn);
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(g_cpu.d[1], g_cpu.d[0]));
  xlat_account(kChOpW_Dn_Dn);
  // LEA $01A11E,A1
  g_cpu.a[1] = rom_colour_set6;
  xlat_account(kChLea_AbsL);
  // ADDA.W D0,A1
  g_cpu.a[1] += xlat_sext<16>(g_cpu.d[0]);
  xlat_account(kChAddaW_Dn_An);
  // MOVEQ #5,D1
  g_cpu.d[1] = xlat_move<32>(5);
  xlat_account(kChMoveq);
  game_words_to_port(1, 1);
  // MOVEQ #0,D0
  g_cpu.d[0] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  // MOVE.B (A0),D0
  xlat_put<8>(g_cpu.d[0], xlat_move<8>(glue_read8(g_cpu.a[0])));
  xlat_account(kChMoveW_Ind_Dn);
  // ADD.W D0,D0; MOVE.W D0,D1; LSL.W #3,D0; ADD.W D1,D0: 18 bytes a record
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(g_cpu.d[0], g_cpu.d[0]));
  xlat_account(kChOpW_Dn_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(g_cpu.d[0]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[0], xlat_lsl<16>(g_cpu.d[0], 3));
  xlat_account(xlat_shift_charge(16, 3));
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(g_cpu.d[1], g_cpu.d[0]));
  xlat_account(kChOpW_Dn_Dn);
  // LEA $01A202,A1
  g_cpu.a[1] = rom_colour_set9;
  xlat_account(kChLea_AbsL);
  // ADDA.W D0,A1
  g_cpu.a[1] += xlat_sext<16>(g_cpu.d[0]);
  xlat_account(kChAddaW_Dn_An);
  // MOVEQ #8,D1
  g_cpu.d[1] = xlat_move<32>(8);
  xlat_account(kChMoveq);
  game_words_to_port(1, 1);
  // MOVEM.L (A7)+,D0-D1/A0-A1
  xlat_movem_l_pop(7, 0x0303);
  xlat_account(xlat_movem_pop_charge(4));
  // RTS
  xlat_rts_k(k);
}

// ---- text ----

constexpr uint16_t kListPrintText = 0x1E07;   // D0-D2/A1-A4
constexpr uint16_t kListPrintNumber = 0x1FFF; // D0-D7/A0-A4
constexpr uint16_t kTextTileBase = 0x020C;    // a space; character k is tile $1EC + k
constexpr uint16_t kDigitTileBase = 0x021C;   // BCD digit 0
constexpr uint32_t kChLsrB4 = xlat_shift_charge(8, 4);  // 14

// An address-set command as two words to the control port (VRAM in the
// plane-A name table).
static void vdp_address(uint16_t command_hi) { game_vdp_command(command_hi, 0x0002); }

// MOVE.W #$2000,$2A64(A5): text in palette 1
static void text_attr_palette1() {
  glue_write16(g_cpu.a[5] + ram_text_attr.off, uint16_t(xlat_move<16>(0x2000)));
  xlat_account(kChMoveW_Imm_D16);
}

// LEA address,A0
static void lea_a0(uint32_t address) {
  g_cpu.a[0] = address;
  xlat_account(kChLea_AbsL);
}

// rom_001166: the banner line of the game mode at VRAM $8080.
void rom_001166() {
  text_attr_palette1();
  vdp_address(0x4080);
  // MOVE.W $21C0(A5),D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_game_mode.off)));
  xlat_account(kChMoveW_D16_Dn);
  struct Banner {
    uint16_t mode;
    uint32_t text;
  };
  static constexpr Banner kBanners[] = {
      {kModeOnePlayer, rom_banner_one}, {kModeAlternate, rom_banner_alternate}, {kModeTogether, rom_banner_together}};
  uint32_t text = rom_banner_sum;
  for (const Banner& b : kBanners) {
    // CMPI.W #mode,D0
    xlat_cmp<16>(b.mode, g_cpu.d[0]);
    xlat_account(kChCmpiW_Dn);
    // BNE.S next
    if (!xlat_bcc(kCcNe)) {
      text = b.text;
      break;
    }
  }
  lea_a0(text);
  // BRA.S print (from the three matched cases)
  if (text != rom_banner_sum) xlat_bra();
  // BSR.S $0011B0
  if (!xlat_bsr_s(0x0011AC, 0x0011B0, rom_0011B0)) return;
  // RTS
  xlat_rts();
}

// rom_0011B0: prints the zero-terminated string at A0 at the VDP's current
// write address, each character as tile $1EC + k ORed with the attribute at
// $FF2A64; A0 ends just past the zero.
void rom_0011B0() {
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D0-D2/A1-A4,-(A7)
  xlat_movem_l_push(7, kListPrintText);
  xlat_account(xlat_movem_push_charge(7));
  // MOVE.W #$020C,D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(kTextTileBase));
  xlat_account(kChMoveW_Imm_Dn);
  // MOVE.W $2A64(A5),D2
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_text_attr.off)));
  xlat_account(kChMoveW_D16_Dn);
  for (;;) {
    // MOVEQ #0,D0
    g_cpu.d[0] = xlat_move<32>(0);
    xlat_account(kChMoveq);
    // MOVE.B (A0)+,D0
    xlat_put<8>(g_cpu.d[0], xlat_move<8>(glue_read8(g_cpu.a[0])));
    g_cpu.a[0] += 1;
    xlat_account(kChMoveW_Ind_Dn);
    // BEQ.S done
    if (xlat_bcc(kCcEq)) break;
    // ADD.W D1,D0
    xlat_put<16>(g_cpu.d[0], xlat_add<16>(g_cpu.d[1], g_cpu.d[0]));
    xlat_account(kChOpW_Dn_Dn);
    // SUBI.W #32,D0
    xlat_put<16>(g_cpu.d[0], xlat_sub<16>(32, g_cpu.d[0]));
    xlat_account(kChImmW_Dn);
    // OR.W D2,D0
    xlat_put<16>(g_cpu.d[0], xlat_or<16>(g_cpu.d[2], g_cpu.d[0]));
    xlat_account(kChOpW_Dn_Dn);
    // MOVE.W D0,(A6)
    game_put_dn(0);
    // BRA.S next
    xlat_bra();
  }
  // MOVEM.L (A7)+,D0-D2/A1-A4
  xlat_movem_l_pop(7, kListPrintText);
  xlat_account(xlat_movem_pop_charge(7));
  // RTS
  xlat_rts_k(k);
}

// One digit of the number printer: Dn holds it in its low nibble (already
// isolated, flags set from it). A non-zero digit is shown and marks the
// number as started (D4); a zero is digit 0 once started or when it must
// show, else a blank tile 0. Then ORed with the attribute (D7) and written.
static void print_digit(int dn, bool zero_if_last) {
  // BEQ.S zero
  if (!xlat_bcc(kCcEq)) {
    // ADD.W D0,Dn
    xlat_put<16>(g_cpu.d[dn], xlat_add<16>(g_cpu.d[0], g_cpu.d[dn]));
    xlat_account(kChOpW_Dn_Dn);
    // MOVEQ #1,D4
    g_cpu.d[4] = xlat_move<32>(1);
    xlat_account(kChMoveq);
    // BRA.S put
    xlat_bra();
  } else {
    // TST.W D4
    xlat_tst<16>(g_cpu.d[4]);
    xlat_account(kChTst_Dn);
    bool show;
    if (zero_if_last) {
      // BNE.S show
      show = xlat_bcc(kCcNe);
      if (!show) {
        // TST.W D1: the last digit always shows
        xlat_tst<16>(g_cpu.d[1]);
        xlat_account(kChTst_Dn);
        // BNE.S put
        show = !xlat_bcc(kCcNe);
      }
    } else {
      // BEQ.S put
      show = !xlat_bcc(kCcEq);
    }
    if (show) {
      // MOVE.W D0,Dn
      xlat_put<16>(g_cpu.d[dn], xlat_move<16>(g_cpu.d[0]));
      xlat_account(kChMove_Dn_Dn);
    }
  }
  // OR.W D7,Dn
  xlat_put<16>(g_cpu.d[dn], xlat_or<16>(g_cpu.d[7], g_cpu.d[dn]));
  xlat_account(kChOpW_Dn_Dn);
  // MOVE.W Dn,(A6)
  game_put_dn(dn);
}

// rom_0011D6: prints the lowest D1 (2, 4 or 6) digits of the BCD long at A0
// at the VDP's current write address: leading zeros as blank tiles, the
// last digit always; every register it uses is restored.
void rom_0011D6() {
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D0-D7/A0-A4,-(A7)
  xlat_movem_l_push(7, kListPrintNumber);
  xlat_account(xlat_movem_push_charge(13));
  // MOVE.W #$021C,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(kDigitTileBase));
  xlat_account(kChMoveW_Imm_Dn);
  // MOVEQ #8,D4
  g_cpu.d[4] = xlat_move<32>(8);
  xlat_account(kChMoveq);
  // SUB.W D1,D4
  xlat_put<16>(g_cpu.d[4], xlat_sub<16>(g_cpu.d[1], g_cpu.d[4]));
  xlat_account(kChOpW_Dn_Dn);
  // ANDI.W #$FFFE,D4
  xlat_put<16>(g_cpu.d[4], xlat_and<16>(0xFFFE, g_cpu.d[4]));
  xlat_account(kChImmW_Dn);
  // LSR.W #1,D4: bytes to skip
  xlat_put<16>(g_cpu.d[4], xlat_lsr<16>(g_cpu.d[4], 1));
  xlat_account(xlat_shift_charge(16, 1));
  // ADDA.W D4,A0
  g_cpu.a[0] += xlat_sext<16>(g_cpu.d[4]);
  xlat_account(kChAddaW_Dn_An);
  // SUBQ.W #1,D1
  xlat_put<16>(g_cpu.d[1], xlat_sub<16>(1, g_cpu.d[1]));
  xlat_account(kChQuickW_Dn);
  // MOVEQ #0,D4: no significant digit yet
  g_cpu.d[4] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  // MOVE.W $2A64(A5),D7
  xlat_put<16>(g_cpu.d[7], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_text_attr.off)));
  xlat_account(kChMoveW_D16_Dn);
  do {
    // MOVE.B (A0),D2
    xlat_put<8>(g_cpu.d[2], xlat_move<8>(glue_read8(g_cpu.a[0])));
    xlat_account(kChMoveW_Ind_Dn);
    // MOVE.B (A0)+,D3
    xlat_put<8>(g_cpu.d[3], xlat_move<8>(glue_read8(g_cpu.a[0])));
    g_cpu.a[0] += 1;
    xlat_account(kChMoveW_Ind_Dn);
    // TST.W D1
    xlat_tst<16>(g_cpu.d[1]);
    xlat_account(kChTst_Dn);
    // BEQ.S low: the last digit has no high partner
    if (!xlat_bcc(kCcEq)) {
      // LSR.B #4,D2
      xlat_put<8>(g_cpu.d[2], xlat_lsr<8>(g_cpu.d[2], 4));
      xlat_account(kChLsrB4);
      // ANDI.W #$000F,D2
      xlat_put<16>(g_cpu.d[2], xlat_and<16>(0x000F, g_cpu.d[2]));
      xlat_account(kChImmW_Dn);
      print_digit(2, false);
      // SUBQ.W #1,D1
      xlat_put<16>(g_cpu.d[1], xlat_sub<16>(1, g_cpu.d[1]));
      xlat_account(kChQuickW_Dn);
    }
    // ANDI.W #$000F,D3
    xlat_put<16>(g_cpu.d[3], xlat_and<16>(0x000F, g_cpu.d[3]));
    xlat_account(kChImmW_Dn);
    print_digit(3, true);
    // DBF D1,byte
  } while (xlat_dbcc(kCcF, 1));
  // MOVEM.L (A7)+,D0-D7/A0-A4
  xlat_movem_l_pop(7, kListPrintNumber);
  xlat_account(xlat_movem_pop_charge(13));
  // RTS
  xlat_rts_k(k);
}

// ---- score line ----

// LEA d16(A5),A0 / MOVEQ #6,D1 / BSR.W $0011D6: six digits of a BCD long.
static bool print_six(uint32_t site, uint16_t offset) {
  g_cpu.a[0] = g_cpu.a[5] + offset;
  xlat_account(kChLea_D16);
  g_cpu.d[1] = xlat_move<32>(6);
  xlat_account(kChMoveq);
  return xlat_bsr_w(site, 0x0011D6, rom_0011D6);
}

// MOVE.L $10E8(A5),D1 / MOVE.L $10EC(A5),D2: both players' scores.
static void load_scores() {
  g_cpu.d[1] = xlat_move<32>(glue_read32(g_cpu.a[5] + ram_player_score.at(0).off));
  xlat_account(kChMoveL_D16_Dn);
  g_cpu.d[2] = xlat_move<32>(glue_read32(g_cpu.a[5] + ram_player_score.at(1).off));
  xlat_account(kChMoveL_D16_Dn);
}

// rom_00123C: the score line (plane row 3): player 1's score; then by mode
// the leader text (12), the summed score (16) or the maze set's high score;
// then player 2's score unless one player plays.
void rom_00123C() {
  text_attr_palette1();
  vdp_address(0x40C4);
  if (!print_six(0x001252, ram_player_score.at(0).off)) return;
  // MOVE.W $21C0(A5),D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_game_mode.off)));
  xlat_account(kChMoveW_D16_Dn);
  // CMPI.W #12,D0
  xlat_cmp<16>(kModeTogether, g_cpu.d[0]);
  xlat_account(kChCmpiW_Dn);
  // BNE.S not12
  if (!xlat_bcc(kCcNe)) {
    load_scores();
    // CMP.L D1,D2
    xlat_cmp<32>(g_cpu.d[1], g_cpu.d[2]);
    xlat_account(kChCmpL_Dn_Dn);
    uint32_t text;
    // BLT.S lower
    if (xlat_bcc(kCcLt)) {
      text = rom_leader_p1;
    } else if (xlat_bcc(kCcGt)) {  // BGT.S higher
      text = rom_leader_p2;
    } else {
      text = rom_leader_tie;
    }
    lea_a0(text);
    // BRA.S leader (from the two unequal cases)
    if (text != rom_leader_tie) xlat_bra();
    vdp_address(0x40D8);
    // BSR.W $0011B0
    if (!xlat_bsr_w(0x001290, 0x0011B0, rom_0011B0)) return;
    // BRA.S player2
    xlat_bra();
  } else {
    // CMPI.W #16,D0
    xlat_cmp<16>(kModeTogetherSum, g_cpu.d[0]);
    xlat_account(kChCmpiW_Dn);
    // BNE.S high
    if (!xlat_bcc(kCcNe)) {
      load_scores();
      // MOVE.W #1,$110A(A5): the adder leaves extra lives alone
      glue_write16(g_cpu.a[5] + ram_extra_life_off.off, uint16_t(xlat_move<16>(1)));
      xlat_account(kChMoveW_Imm_D16);
      // JSR $1310.W
      if (!xlat_jsr_w(0x0012A6, 0x001310)) return;
      // CLR.W $110A(A5)
      glue_read16(g_cpu.a[5] + ram_extra_life_off.off);
      glue_write16(g_cpu.a[5] + ram_extra_life_off.off, uint16_t(xlat_clr<16>()));
      xlat_account(kChClrW_D16);
      // MOVE.L D1,$1104(A5)
      glue_write32(g_cpu.a[5] + ram_combined_score.off, xlat_move<32>(g_cpu.d[1]));
      xlat_account(kChMoveL_Dn_D16);
      vdp_address(0x40DA);
      if (!print_six(0x0012C2, ram_combined_score.off)) return;
      // BRA.S player2
      xlat_bra();
    } else {
      vdp_address(0x40DA);
      // LEA $10F4(A5),A0
      g_cpu.a[0] = g_cpu.a[5] + ram_high_scores.base.off;
      xlat_account(kChLea_D16);
      // MOVE.W $21C6(A5),D0
      xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_maze_set.off)));
      xlat_account(kChMoveW_D16_Dn);
      // SUBQ.W #4,D0
      xlat_put<16>(g_cpu.d[0], xlat_sub<16>(4, g_cpu.d[0]));
      xlat_account(kChQuickW_Dn);
      // ADDA.W D0,A0
      g_cpu.a[0] += xlat_sext<16>(g_cpu.d[0]);
      xlat_account(kChAddaW_Dn_An);
      // MOVEQ #6,D1
      g_cpu.d[1] = xlat_move<32>(6);
      xlat_account(kChMoveq);
      // BSR.W $0011D6
      if (!xlat_bsr_w(0x0012E4, 0x0011D6, rom_0011D6)) return;
    }
  }
  // CMPI.W #4,$21C0(A5)
  xlat_cmp<16>(kModeOnePlayer, glue_read16(g_cpu.a[5] + ram_game_mode.off));
  xlat_account(kChCmpiW_D16);
  // BEQ.S done
  if (!xlat_bcc(kCcEq)) {
    vdp_address(0x40EE);
    if (!print_six(0x001302, ram_player_score.at(1).off)) return;
  }
  // RTS
  xlat_rts();
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x000FD0, rom_000FD0},
    {0x0010EE, rom_0010EE},
    {0x001166, rom_001166},
    {0x0011B0, rom_0011B0},
    {0x0011D6, rom_0011D6},
    {0x00123C, rom_00123C},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit03 = game_unit_rows_of(kRows);
