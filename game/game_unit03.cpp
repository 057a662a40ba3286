// Translation unit 3 ($000FD0-$00123C): maze drawing, the level palette and the text printers.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include <initializer_list>

#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"
#include "game/game_routines.h"
#include "game/game_steps.h"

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
  game_step_maze_entry();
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
  game_step_words_to_port(1, 1);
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
  game_step_words_to_port(1, 1);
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
  game_step_words_to_port(1, 1);
  // MOVEM.L (A7)+,D0-D1/A0-A1
  xlat_movem_l_pop(7, 0x0303);
  xlat_account(xlat_movem_pop_charge(4));
  // RTS
  xlat_rts_k(k);
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x000FD0, rom_000FD0},
    {0x0010EE, rom_0010EE},
    // {0x001166, rom_001166},
    // {0x0011B0, rom_0011B0},
    // {0x0011D6, rom_0011D6},
    // {0x00123C, rom_00123C},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit03 = game_unit_rows_of(kRows);
