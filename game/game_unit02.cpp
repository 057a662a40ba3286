// Translation unit 2 ($0008F8-$000E3E): video clears, the sprite upload, packed-data loaders, maze selection and layout
// scans, panels.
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

// ---- maze selection and layout scans ----

// rom_000A5A: the maze number of the level into RAM $1048, from the maze
// set's table; maze set 4 reuses the mazes of levels 6 on from level 22.
// Keeps every register.
void rom_000A5A() {
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D0-D7/A0-A6,-(A7)
  xlat_movem_l_push(7, 0x7FFF);
  xlat_account(xlat_movem_push_charge(15));
  // MOVE.W $104C(A5),D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_level.off)));
  xlat_account(kChMoveW_D16_Dn);
  // MOVE.W $21C6(A5),D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_maze_set.off)));
  xlat_account(kChMoveW_D16_Dn);
  // CMPI.W #4,D1
  xlat_cmp<16>(4, g_cpu.d[1]);
  xlat_account(kChCmpiW_Dn);
  // BNE.S L_set8
  if (xlat_bcc(kCcNe)) goto L_set8;
  // LEA $01A370,A0
  g_cpu.a[0] = rom_maze_by_level[0];
  xlat_account(kChLea_AbsL);
  // CMPI.W #22,D0
  xlat_cmp<16>(22, g_cpu.d[0]);
  xlat_account(kChCmpiW_Dn);
  // BLT.S L_look
  if (xlat_bcc(kCcLt)) goto L_look;
  // SUBI.W #16,D0: levels 22 on use the mazes of levels 6 on
  xlat_put<16>(g_cpu.d[0], xlat_sub<16>(16, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  // BRA.S L_look
  xlat_bra();
  goto L_look;
L_set8:
  // CMPI.W #8,D1
  xlat_cmp<16>(8, g_cpu.d[1]);
  xlat_account(kChCmpiW_Dn);
  // BNE.S L_set12
  if (xlat_bcc(kCcNe)) goto L_set12;
  // LEA $01A39A,A0
  g_cpu.a[0] = rom_maze_by_level[1];
  xlat_account(kChLea_AbsL);
  // BRA.S L_look
  xlat_bra();
  goto L_look;
L_set12:
  // CMPI.W #12,D1
  xlat_cmp<16>(12, g_cpu.d[1]);
  xlat_account(kChCmpiW_Dn);
  // BNE.S L_set16
  if (xlat_bcc(kCcNe)) goto L_set16;
  // LEA $01A3DA,A0
  g_cpu.a[0] = rom_maze_by_level[2];
  xlat_account(kChLea_AbsL);
  // BRA.S L_look
  xlat_bra();
  goto L_look;
L_set16:
  // LEA $01A41A,A0
  g_cpu.a[0] = rom_maze_by_level[3];
  xlat_account(kChLea_AbsL);
L_look:
  // SUBQ.W #1,D0
  xlat_put<16>(g_cpu.d[0], xlat_sub<16>(1, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
  // ADD.W D0,D0
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(g_cpu.d[0], g_cpu.d[0]));
  xlat_account(kChOpW_Dn_Dn);
  // MOVE.W 0(A0,D0.W),$1048(A5)
  glue_write16(g_cpu.a[5] + ram_maze.off,
               uint16_t(xlat_move<16>(glue_read16(g_cpu.a[0] + xlat_sext<16>(g_cpu.d[0])))));
  xlat_account(game_charge_move(16, kEaIdx, kEaD16));
  // MOVEM.L (A7)+,D0-D7/A0-A6
  xlat_movem_l_pop(7, 0x7FFF);
  xlat_account(xlat_movem_pop_charge(15));
  // RTS
  xlat_rts_k(k);
}

// rom_000AB2: the level's speed words. The player speed comes from a table
// with one word per four levels, the enemy speed from one with a word per
// level; both stop at their last word. Setting 3 shifts both.
void rom_000AB2() {
  // MOVE.W $104C(A5),D2
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_level.off)));
  xlat_account(kChMoveW_D16_Dn);
  // SUBQ.W #1,D2
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(1, g_cpu.d[2]));
  xlat_account(kChQuickW_Dn);
  // MOVE.W D2,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(g_cpu.d[2]));
  xlat_account(kChMove_Dn_Dn);
  // LSR.W #2,D0
  xlat_put<16>(g_cpu.d[0], xlat_lsr<16>(g_cpu.d[0], 2));
  xlat_account(xlat_shift_charge(16, 2));
  // ADD.W D0,D0
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(g_cpu.d[0], g_cpu.d[0]));
  xlat_account(kChOpW_Dn_Dn);
  // LEA $01A4F4,A0
  g_cpu.a[0] = rom_level_speed;
  xlat_account(kChLea_AbsL);
  // ADDA.W D0,A0
  g_cpu.a[0] += xlat_sext<16>(g_cpu.d[0]);
  xlat_account(kChAddaW_Dn_An);
  // CMPA.L #$01A514,A0
  xlat_cmp<32>(rom_level_speed_last + 2, g_cpu.a[0]);
  xlat_account(kChCmpaL_Imm_An);
  // BCS.S L_enemy
  if (xlat_bcc(kCcCs)) goto L_enemy;
  // LEA $01A512,A0
  g_cpu.a[0] = rom_level_speed_last;
  xlat_account(kChLea_AbsL);
L_enemy:
  // ADD.W D2,D2
  xlat_put<16>(g_cpu.d[2], xlat_add<16>(g_cpu.d[2], g_cpu.d[2]));
  xlat_account(kChOpW_Dn_Dn);
  // LEA $01A514,A1
  g_cpu.a[1] = rom_enemy_speed;
  xlat_account(kChLea_AbsL);
  // ADDA.W D2,A1
  g_cpu.a[1] += xlat_sext<16>(g_cpu.d[2]);
  xlat_account(kChAddaW_Dn_An);
  // CMPA.L #$01A52E,A1
  xlat_cmp<32>(rom_enemy_speed_last + 2, g_cpu.a[1]);
  xlat_account(kChCmpaL_Imm_An);
  // BCS.S L_read
  if (xlat_bcc(kCcCs)) goto L_read;
  // LEA $01A52C,A1
  g_cpu.a[1] = rom_enemy_speed_last;
  xlat_account(kChLea_AbsL);
L_read:
  // MOVE.W (A0),D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[0])));
  xlat_account(kChMoveW_Ind_Dn);
  // MOVE.W (A1),D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[1])));
  xlat_account(kChMoveW_Ind_Dn);
  // MOVE.W $21C4(A5),D2
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_setting3.off)));
  xlat_account(kChMoveW_D16_Dn);
  // CMPI.W #4,D2
  xlat_cmp<16>(4, g_cpu.d[2]);
  xlat_account(kChCmpiW_Dn);
  // BEQ.S L_store
  if (xlat_bcc(kCcEq)) goto L_store;
  // CMPI.W #8,D2
  xlat_cmp<16>(8, g_cpu.d[2]);
  xlat_account(kChCmpiW_Dn);
  // BNE.S L_not8
  if (xlat_bcc(kCcNe)) goto L_not8;
  // SUBQ.W #4,D0
  xlat_put<16>(g_cpu.d[0], xlat_sub<16>(4, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
  // SUBQ.W #8,D1
  xlat_put<16>(g_cpu.d[1], xlat_sub<16>(8, g_cpu.d[1]));
  xlat_account(kChQuickW_Dn);
  // BRA.S L_store
  xlat_bra();
  goto L_store;
L_not8:
  // CMPI.W #12,D2
  xlat_cmp<16>(12, g_cpu.d[2]);
  xlat_account(kChCmpiW_Dn);
  // BNE.S L_fastest
  if (xlat_bcc(kCcNe)) goto L_fastest;
  // ADDI.W #12,D0
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(12, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  // ADDI.W #16,D1
  xlat_put<16>(g_cpu.d[1], xlat_add<16>(16, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
  // BRA.S L_store
  xlat_bra();
  goto L_store;
L_fastest:
  // ADDI.W #32,D0
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(32, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  // ADDI.W #40,D1
  xlat_put<16>(g_cpu.d[1], xlat_add<16>(40, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
L_store:
  // MOVE.W D0,$0018(A5) / $001A(A5) / $001C(A5)
  for (const RamVar v : {ram_base_speed, ram_player_speed.at(0), ram_player_speed.at(1)}) {
    glue_write16(g_cpu.a[5] + v.off, uint16_t(xlat_move<16>(g_cpu.d[0])));
    xlat_account(kChMoveW_Dn_D16);
  }
  // MOVE.W D1,$0024(A5), then ADDQ.W #1,D1 and MOVE.W D1 to $0022, $0020, $001E
  for (int i = 3; i >= 0; --i) {
    glue_write16(g_cpu.a[5] + ram_enemy_speed.at(uint16_t(i)).off, uint16_t(xlat_move<16>(g_cpu.d[1])));
    xlat_account(kChMoveW_Dn_D16);
    if (i == 0) break;
    xlat_put<16>(g_cpu.d[1], xlat_add<16>(1, g_cpu.d[1]));
    xlat_account(kChQuickW_Dn);
  }
  // RTS
  xlat_rts();
}

namespace {

// A row accumulator (64 a layout row) as an object y in 1/32 pixel:
// LSR.W #3, ADDI.W #116, LSL.W #5 on Dn.
void game_row_to_y(int dn) {
  xlat_put<16>(g_cpu.d[dn], xlat_lsr<16>(g_cpu.d[dn], 3));
  xlat_account(xlat_shift_charge(16, 3));
  xlat_put<16>(g_cpu.d[dn], xlat_add<16>(116, g_cpu.d[dn]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[dn], xlat_lsl<16>(g_cpu.d[dn], 5));
  xlat_account(xlat_shift_charge(16, 5));
}

// Four records from A0 on get x, pattern and size from the template records
// at A1 on, and they and their templates the y in Dy (plus step per record).
// Leaves A0/A1 on the record after the four; the count in D2.
void game_place_four(int dy, uint16_t step) {
  // MOVEQ #3,D2
  g_cpu.d[2] = xlat_move<32>(3);
  xlat_account(kChMoveq);
  for (;;) {
    // MOVE.W 4(A1),4(A0); MOVE.W 12(A1),12(A0); MOVE.W 14(A1),14(A0)
    for (const uint16_t f : {obj_x, obj_attr, obj_link}) {
      glue_write16(g_cpu.a[0] + f, uint16_t(xlat_move<16>(glue_read16(g_cpu.a[1] + f))));
      xlat_account(kChMoveW_D16_D16);
    }
    // MOVE.W Dy,6(A0)
    glue_write16(g_cpu.a[0] + obj_y, uint16_t(xlat_move<16>(g_cpu.d[dy])));
    xlat_account(kChMoveW_Dn_D16);
    // MOVE.W Dy,6(A1)
    glue_write16(g_cpu.a[1] + obj_y, uint16_t(xlat_move<16>(g_cpu.d[dy])));
    xlat_account(kChMoveW_Dn_D16);
    if (step) {
      // ADDI.W #step,Dy
      xlat_put<16>(g_cpu.d[dy], xlat_add<16>(step, g_cpu.d[dy]));
      xlat_account(kChImmW_Dn);
    }
    // LEA 16(A0),A0
    g_cpu.a[0] += kObjSize;
    xlat_account(kChLea_D16);
    // LEA 16(A1),A1
    g_cpu.a[1] += kObjSize;
    xlat_account(kChLea_D16);
    // DBF D2,loop
    if (!xlat_dbcc(kCcF, 2)) break;
  }
}

}  // namespace

// rom_000B46: the start positions. The enemies start on the row whose
// column 14 holds 'C', 28 pixels apart downwards; the players on the first
// row with a zero in column 14 from six rows below that (five rows lower
// still in mazes 20 and 34).
void rom_000B46() {
  game_maze_entry();
  // MOVE.W 0(A0,D0.W),D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[0] + xlat_sext<16>(g_cpu.d[0]))));
  xlat_account(kChMoveW_Idx_Dn);
  // LEA $2E6E(A5),A2
  g_cpu.a[2] = g_cpu.a[5] + ram_maze_layout.off;
  xlat_account(kChLea_D16);
  // ADDA.W D0,A2
  g_cpu.a[2] += xlat_sext<16>(g_cpu.d[0]);
  xlat_account(kChAddaW_Dn_An);
  // LEA 14(A2),A2: column 14
  g_cpu.a[2] += 14;
  xlat_account(kChLea_D16);
  // MOVE.W #$015E,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(0x015E));
  xlat_account(kChMoveW_Imm_Dn);
  for (;;) {
    // CMPI.B #'C',(A2)
    xlat_cmp<8>(67, glue_read8(g_cpu.a[2]));
    xlat_account(game_charge_cmpi(8, kEaInd));
    // BEQ.S found
    if (xlat_bcc(kCcEq)) break;
    // LEA 15(A2),A2
    g_cpu.a[2] += 15;
    xlat_account(kChLea_D16);
    // ADDI.W #64,D0
    xlat_put<16>(g_cpu.d[0], xlat_add<16>(64, g_cpu.d[0]));
    xlat_account(kChImmW_Dn);
    // BRA.S loop
    xlat_bra();
  }
  // MOVE.W D0,D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(g_cpu.d[0]));
  xlat_account(kChMove_Dn_Dn);
  // SUBI.W #94,D1
  xlat_put<16>(g_cpu.d[1], xlat_sub<16>(94, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
  game_row_to_y(1);
  // MOVE.W D1,$2A0A(A5)
  glue_write16(g_cpu.a[5] + ram_door_row.off, uint16_t(xlat_move<16>(g_cpu.d[1])));
  xlat_account(kChMoveW_Dn_D16);
  // LEA slot 34(A5),A0; LEA template slot 34(A5),A1
  g_cpu.a[0] = g_cpu.a[5] + ram_obj(slot_enemy0).off;
  xlat_account(kChLea_D16);
  g_cpu.a[1] = g_cpu.a[5] + ram_obj(slot_enemy0, ram_objects_b).off;
  xlat_account(kChLea_D16);
  game_place_four(1, 0x0380);
  // LEA 90(A2),A2
  g_cpu.a[2] += 90;
  xlat_account(kChLea_D16);
  // ADDI.W #$0180,D0
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(0x0180, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  for (;;) {
    // TST.B (A2)
    xlat_tst<8>(glue_read8(g_cpu.a[2]));
    xlat_account(game_charge_tst(8, kEaInd));
    // BEQ.S found
    if (xlat_bcc(kCcEq)) break;
    // LEA 15(A2),A2
    g_cpu.a[2] += 15;
    xlat_account(kChLea_D16);
    // ADDI.W #64,D0
    xlat_put<16>(g_cpu.d[0], xlat_add<16>(64, g_cpu.d[0]));
    xlat_account(kChImmW_Dn);
    // BRA.S loop
    xlat_bra();
  }
  // CMPI.W #20,$1048(A5)
  xlat_cmp<16>(20, glue_read16(g_cpu.a[5] + ram_maze.off));
  xlat_account(kChCmpiW_D16);
  // BEQ.S L_lower
  if (xlat_bcc(kCcEq)) goto L_lower;
  // CMPI.W #34,$1048(A5)
  xlat_cmp<16>(34, glue_read16(g_cpu.a[5] + ram_maze.off));
  xlat_account(kChCmpiW_D16);
  // BNE.S L_players
  if (xlat_bcc(kCcNe)) goto L_players;
L_lower:
  // ADDI.W #$0140,D0: these two mazes start the players five rows lower
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(0x0140, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
L_players:
  // SUBI.W #30,D0
  xlat_put<16>(g_cpu.d[0], xlat_sub<16>(30, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  game_row_to_y(0);
  game_place_four(0, 0);
  // CMPI.W #12,$21C0(A5)
  xlat_cmp<16>(kModeTogether, glue_read16(g_cpu.a[5] + ram_game_mode.off));
  xlat_account(kChCmpiW_D16);
  // BGE.S L_together
  if (xlat_bcc(kCcGe)) goto L_together;
  // MOVE.W #$1F00,4(A0): A0 is on slot 42 after the four players' records
  glue_write16(g_cpu.a[0] + obj_x, uint16_t(xlat_move<16>(0x1F00)));
  xlat_account(kChMoveW_Imm_D16);
  // RTS
  xlat_rts();
  return;
L_together:
  // MOVE.W #$1E00,slot 38 x(A5)
  glue_write16(g_cpu.a[5] + ram_obj_field(slot_player1, obj_x).off, uint16_t(xlat_move<16>(0x1E00)));
  xlat_account(kChMoveW_Imm_D16);
  // MOVE.W #$2000,slot 40 x(A5)
  glue_write16(g_cpu.a[5] + ram_obj_field(slot_player2, obj_x).off, uint16_t(xlat_move<16>(0x2000)));
  xlat_account(kChMoveW_Imm_D16);
  // RTS
  xlat_rts();
}

// rom_000C8A: the side-passage tables. A row is a passage when its column 1
// is open, the rows above and below are walls there, and no 47 stands in
// the stretch the walls above and below measure out.
void rom_000C8A() {
  game_maze_entry();
  // MOVE.W 2(A0,D0.W),D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[0] + 2 + xlat_sext<16>(g_cpu.d[0]))));
  xlat_account(kChMoveW_Idx_Dn);
  // SUBQ.W #1,D1
  xlat_put<16>(g_cpu.d[1], xlat_sub<16>(1, g_cpu.d[1]));
  xlat_account(kChQuickW_Dn);
  // MOVE.W 0(A0,D0.W),D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[0] + xlat_sext<16>(g_cpu.d[0]))));
  xlat_account(kChMoveW_Idx_Dn);
  // LEA $2E6F(A5),A0: column 1 of row 0
  g_cpu.a[0] = g_cpu.a[5] + ram_maze_layout.off + 1;
  xlat_account(kChLea_D16);
  // ADDA.W D0,A0
  g_cpu.a[0] += xlat_sext<16>(g_cpu.d[0]);
  xlat_account(kChAddaW_Dn_An);
  // LEA $1054(A5),A1
  g_cpu.a[1] = g_cpu.a[5] + ram_side_rows.base.off;
  xlat_account(kChLea_D16);
  // LEA $105C(A5),A4
  g_cpu.a[4] = g_cpu.a[5] + ram_side_left.base.off;
  xlat_account(kChLea_D16);
  // MOVE.W #$0140,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(0x0140));
  xlat_account(kChMoveW_Imm_Dn);
  // MOVEQ #0,D5
  g_cpu.d[5] = xlat_move<32>(0);
  xlat_account(kChMoveq);
L_row:
  // CMPI.B #2,(A0)
  xlat_cmp<8>(2, glue_read8(g_cpu.a[0]));
  xlat_account(game_charge_cmpi(8, kEaInd));
  // BGT.W L_next
  if (xlat_bcc(kCcGt)) goto L_next;
  // LEA -15(A0),A2
  g_cpu.a[2] = g_cpu.a[0] - 15;
  xlat_account(kChLea_D16);
  // LEA 15(A0),A3
  g_cpu.a[3] = g_cpu.a[0] + 15;
  xlat_account(kChLea_D16);
  // Above and below: TST.B; BEQ L_next; CMPI.B #31; BEQ L_next
  for (const int an : {2, 3}) {
    xlat_tst<8>(glue_read8(g_cpu.a[an]));
    xlat_account(game_charge_tst(8, kEaInd));
    if (xlat_bcc(kCcEq)) goto L_next;
    xlat_cmp<8>(31, glue_read8(g_cpu.a[an]));
    xlat_account(game_charge_cmpi(8, kEaInd));
    if (xlat_bcc(kCcEq)) goto L_next;
  }
  // MOVEQ #11,D2
  g_cpu.d[2] = xlat_move<32>(11);
  xlat_account(kChMoveq);
  for (;;) {
    // ADDQ.L #1,A2
    g_cpu.a[2] += 1;
    xlat_account(kChAddqAn);
    // CMPI.B #2,(A2)
    xlat_cmp<8>(2, glue_read8(g_cpu.a[2]));
    xlat_account(game_charge_cmpi(8, kEaInd));
    // BLE.S L_above_end
    if (xlat_bcc(kCcLe)) break;
    // CMPI.B #42,(A2)
    xlat_cmp<8>(42, glue_read8(g_cpu.a[2]));
    xlat_account(game_charge_cmpi(8, kEaInd));
    // BEQ.S L_above_end
    if (xlat_bcc(kCcEq)) break;
    // DBF D2,loop
    if (!xlat_dbcc(kCcF, 2)) break;
  }
  // MOVE.W D2,D4
  xlat_put<16>(g_cpu.d[4], xlat_move<16>(g_cpu.d[2]));
  xlat_account(kChMove_Dn_Dn);
  // ADDQ.W #1,D4
  xlat_put<16>(g_cpu.d[4], xlat_add<16>(1, g_cpu.d[4]));
  xlat_account(kChQuickW_Dn);
  // MOVEQ #11,D2
  g_cpu.d[2] = xlat_move<32>(11);
  xlat_account(kChMoveq);
  for (;;) {
    // ADDQ.L #1,A3
    g_cpu.a[3] += 1;
    xlat_account(kChAddqAn);
    // CMPI.B #2,(A3)
    xlat_cmp<8>(2, glue_read8(g_cpu.a[3]));
    xlat_account(game_charge_cmpi(8, kEaInd));
    // BLE.S L_measure
    if (xlat_bcc(kCcLe)) goto L_measure;
    // CMPI.B #44,(A3)
    xlat_cmp<8>(44, glue_read8(g_cpu.a[3]));
    xlat_account(game_charge_cmpi(8, kEaInd));
    // BEQ.S L_below_end
    if (xlat_bcc(kCcEq)) break;
    // DBF D2,loop
    if (!xlat_dbcc(kCcF, 2)) break;
  }
  // TST.W D4
  xlat_tst<16>(g_cpu.d[4]);
  xlat_account(kChTst_Dn);
  // BEQ.S L_next
  if (xlat_bcc(kCcEq)) goto L_next;
L_measure:
  // SUBQ.W #1,D4
  xlat_put<16>(g_cpu.d[4], xlat_sub<16>(1, g_cpu.d[4]));
  xlat_account(kChQuickW_Dn);
  // BMI.S L_take_d2
  if (xlat_bcc(kCcMi)) goto L_take_d2;
  // CMP.W D2,D4
  xlat_cmp<16>(g_cpu.d[2], g_cpu.d[4]);
  xlat_account(kChOpW_Dn_Dn);
  // BGE.S L_walk
  if (xlat_bcc(kCcGe)) goto L_walk;
L_take_d2:
  // MOVE.W D2,D4
  xlat_put<16>(g_cpu.d[4], xlat_move<16>(g_cpu.d[2]));
  xlat_account(kChMove_Dn_Dn);
L_walk:
  // MOVEQ #12,D3
  g_cpu.d[3] = xlat_move<32>(12);
  xlat_account(kChMoveq);
  // SUB.W D2,D3
  xlat_put<16>(g_cpu.d[3], xlat_sub<16>(g_cpu.d[2], g_cpu.d[3]));
  xlat_account(kChOpW_Dn_Dn);
  // LEA 0(A0,D3.W),A2
  g_cpu.a[2] = g_cpu.a[0] + xlat_sext<16>(g_cpu.d[3]);
  xlat_account(kChLea_Idx);
  for (;;) {
    // CMPI.B #47,(A2)
    xlat_cmp<8>(47, glue_read8(g_cpu.a[2]));
    xlat_account(game_charge_cmpi(8, kEaInd));
    // BEQ.S L_next
    if (xlat_bcc(kCcEq)) goto L_next;
    // SUBQ.L #1,A2
    g_cpu.a[2] -= 1;
    xlat_account(kChAddqAn);
    // CMPA.L A0,A2
    xlat_cmp<32>(g_cpu.a[0], g_cpu.a[2]);
    xlat_account(kChCmpa_Rn_An);
    // BNE.S loop
    if (!xlat_bcc(kCcNe)) break;
  }
  // MOVE.W D0,D3
  xlat_put<16>(g_cpu.d[3], xlat_move<16>(g_cpu.d[0]));
  xlat_account(kChMove_Dn_Dn);
  game_row_to_y(3);
  // MOVE.W D3,(A1)+
  glue_write16(g_cpu.a[1], uint16_t(xlat_move<16>(g_cpu.d[3])));
  g_cpu.a[1] += 2;
  xlat_account(kChMoveW_Dn_Ind);
  // MOVEQ #12,D3
  g_cpu.d[3] = xlat_move<32>(12);
  xlat_account(kChMoveq);
  // SUB.W D4,D3
  xlat_put<16>(g_cpu.d[3], xlat_sub<16>(g_cpu.d[4], g_cpu.d[3]));
  xlat_account(kChOpW_Dn_Dn);
  // ADDQ.W #1,D3
  xlat_put<16>(g_cpu.d[3], xlat_add<16>(1, g_cpu.d[3]));
  xlat_account(kChQuickW_Dn);
  // LSL.W #3,D3
  xlat_put<16>(g_cpu.d[3], xlat_lsl<16>(g_cpu.d[3], 3));
  xlat_account(xlat_shift_charge(16, 3));
  // ADDI.W #128,D3
  xlat_put<16>(g_cpu.d[3], xlat_add<16>(128, g_cpu.d[3]));
  xlat_account(kChImmW_Dn);
  // MOVE.W D3,(A4)+: the left bound
  glue_write16(g_cpu.a[4], uint16_t(xlat_move<16>(g_cpu.d[3])));
  g_cpu.a[4] += 2;
  xlat_account(kChMoveW_Dn_Ind);
  // SUBI.W #132,D3
  xlat_put<16>(g_cpu.d[3], xlat_sub<16>(132, g_cpu.d[3]));
  xlat_account(kChImmW_Dn);
  // NEG.W D3
  xlat_put<16>(g_cpu.d[3], xlat_neg<16>(g_cpu.d[3]));
  xlat_account(kChClrW_Dn);
  // ADDI.W #$016C,D3: the right bound mirrors the left one
  xlat_put<16>(g_cpu.d[3], xlat_add<16>(0x016C, g_cpu.d[3]));
  xlat_account(kChImmW_Dn);
  // MOVE.W D3,(A4)+
  glue_write16(g_cpu.a[4], uint16_t(xlat_move<16>(g_cpu.d[3])));
  g_cpu.a[4] += 2;
  xlat_account(kChMoveW_Dn_Ind);
  // ADDQ.W #1,D5
  xlat_put<16>(g_cpu.d[5], xlat_add<16>(1, g_cpu.d[5]));
  xlat_account(kChQuickW_Dn);
L_next:
  // ADDI.W #64,D0
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(64, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  // LEA 15(A0),A0
  g_cpu.a[0] += 15;
  xlat_account(kChLea_D16);
  // DBF D1,L_row
  if (xlat_dbcc(kCcF, 1)) goto L_row;
  // MOVEQ #3,D3
  g_cpu.d[3] = xlat_move<32>(3);
  xlat_account(kChMoveq);
  // SUB.W D5,D3
  xlat_put<16>(g_cpu.d[3], xlat_sub<16>(g_cpu.d[5], g_cpu.d[3]));
  xlat_account(kChOpW_Dn_Dn);
  // BMI.S L_done
  if (xlat_bcc(kCcMi)) goto L_done;
  do {
    // CLR.W (A1)+ ; CLR.W (A4)+
    glue_write16(g_cpu.a[1], uint16_t(xlat_clr<16>()));
    g_cpu.a[1] += 2;
    xlat_account(game_charge_unary(16, kEaInc));
    glue_write16(g_cpu.a[4], uint16_t(xlat_clr<16>()));
    g_cpu.a[4] += 2;
    xlat_account(game_charge_unary(16, kEaInc));
    // DBF D3,loop
  } while (xlat_dbcc(kCcF, 3));
L_done:
  // RTS
  xlat_rts();
}

// ---- video clears ----

// An address-set command as two words to the control port, then count + 1
// zero words to the data port; D0's low word ends at $FFFF.
static void clear_words(uint16_t command_hi, uint16_t command_lo, uint16_t count) {
  game_vdp_command(command_hi, command_lo);
  // MOVE.W #count,D0
  game_move_w_imm(0, count);
  do {
    // MOVE.W #0,(A6)
    game_put_imm(0);
    // DBF D0,loop
  } while (xlat_dbcc(kCcF, 0));
  // RTS
  xlat_rts();
}

// rom_0008F8: clears plane A's name table, VRAM $8000-$8FFF.
void rom_0008F8() { clear_words(0x4000, 0x0002, 0x07FF); }

// rom_000912: clears VRAM $E000-$EFFF.
void rom_000912() { clear_words(0x6000, 0x0003, 0x07FF); }

// rom_00092C: clears the 64 colours of CRAM.
void rom_00092C() { clear_words(0xC000, 0x0000, 0x003F); }

// rom_000944: the hardware sprite list from object slot 43 on.
void rom_000944() {
  // LEA $21CA(A5),A0
  g_cpu.a[0] = g_cpu.a[5] + ram_objects.off;
  xlat_account(kChLea_D16);
  // LEA $02B0(A0),A0: slot 43
  g_cpu.a[0] += kObjSize * slot_upload;
  xlat_account(kChLea_D16);
  // JSR $2158.W
  if (!xlat_jsr_w(0x00094C, 0x002158)) return;
  // RTS
  xlat_rts();
}

// rom_000952: after the raster wait, the VDP register words at ROM $01A018
// up to their zero word; A0 is left on that word.
void rom_000952() {
  // LEA $01A018,A0
  g_cpu.a[0] = rom_vdp_reg_words;
  xlat_account(kChLea_AbsL);
  // BSR.W $0004E8
  if (!xlat_bsr_w(0x000958, 0x0004E8)) return;
  do {
    {
      // MOVE.W (A0)+,4(A6)
      const uint32_t v = glue_read16(g_cpu.a[0]);
      g_cpu.a[0] += 2;
      glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(v)));
      xlat_account(kChMoveW_Ind_D16);
    }
    // TST.W (A0)
    xlat_tst<16>(glue_read16(g_cpu.a[0]));
    xlat_account(kChTstW_Ind);
    // BNE.S loop
  } while (xlat_bcc(kCcNe));
  // RTS
  xlat_rts();
}

// ---- packed-data loaders ----

constexpr uint32_t kChLsrW1 = xlat_shift_charge(16, 1);                     // 8

// Where a loader puts the unpacked words.
enum class PackDest { kRam, kVdpAt, kVdpOn };

// The loaders' shared shape: the block's end to RAM $2E64, the decruncher
// (JSR at site), then (length / 2) words from the unpacked output to RAM at
// $FF2E6E, or to the data port after an address-set command of its own, or
// wherever the VDP's write address already stands. An odd length drops its
// last byte. Returns false when an unwind left the routine at the call.
static bool load_packed(uint32_t site, uint32_t block_end, PackDest dest, uint16_t command_hi = 0,
                        uint16_t command_lo = 0) {
  // MOVE.L #block_end,$2E64(A5)
  glue_write32(g_cpu.a[5] + ram_pack_end.off, xlat_move<32>(block_end));
  xlat_account(kChMoveL_Imm_D16);
  // JSR $00FD60
  if (!xlat_jsr_l(site, 0x00FD60)) return false;
  if (dest == PackDest::kVdpAt) game_vdp_command(command_hi, command_lo);
  // MOVEA.L $2E68(A5),A0
  g_cpu.a[0] = glue_read32(g_cpu.a[5] + ram_pack_out.off);
  xlat_account(kChMoveaL_D16_An);
  if (dest == PackDest::kRam) {
    // LEA $2E6E(A5),A1
    g_cpu.a[1] = g_cpu.a[5] + ram_maze_layout.off;
    xlat_account(kChLea_D16);
  }
  // MOVE.W $2E6C(A5),D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_pack_len.off)));
  xlat_account(kChMoveW_D16_Dn);
  // LSR.W #1,D0
  xlat_put<16>(g_cpu.d[0], xlat_lsr<16>(g_cpu.d[0], 1));
  xlat_account(kChLsrW1);
  // SUBQ.W #1,D0
  xlat_put<16>(g_cpu.d[0], xlat_sub<16>(1, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
  do {
    if (dest == PackDest::kRam) {
      // MOVE.W (A0)+,(A1)+
      game_move_w_inc_inc(0, 1);
    } else {
      // MOVE.W (A0)+,(A6)
      game_move_w_inc_ind(0, 6);
    }
    // DBF D0,loop
  } while (xlat_dbcc(kCcF, 0));
  // RTS
  xlat_rts();
  return true;
}

// rom_000966: the maze layouts, unpacked and copied to RAM $FF2E6E.
void rom_000966() { load_packed(0x00096E, rom_pack_mazes_end, PackDest::kRam); }

// rom_00098E: tiles to VRAM from $0000.
void rom_00098E() { load_packed(0x000996, rom_pack_tiles_a_end, PackDest::kVdpAt, 0x4000, 0x0000); }

// rom_0009BE, rom_0009E2, rom_000A06: tiles that continue wherever the VDP's
// write address stands (after the previous loader's).
void rom_0009BE() { load_packed(0x0009C6, rom_pack_tiles_b_end, PackDest::kVdpOn); }
void rom_0009E2() { load_packed(0x0009EA, rom_pack_tiles_c_end, PackDest::kVdpOn); }
void rom_000A06() { load_packed(0x000A0E, rom_pack_tiles_d_end, PackDest::kVdpOn); }

// rom_000A2A: the title sprites' tiles to VRAM from $A000.
void rom_000A2A() { load_packed(0x000A32, rom_pack_sprites_end, PackDest::kVdpAt, 0x6000, 0x0002); }

// ---- panels ----

constexpr uint16_t kListD0D3 = 0x000F;        // D0-D3
constexpr uint16_t kListD0D3A0A1 = 0x030F;    // D0-D3/A0-A1

// The three-tile label of one setting in the summary row: D1 = the setting,
// D2 = the label's first tile, D0 = the padding tile. Two-tile labels are
// padded in front.
static void summary_label() {
  struct Choice {
    uint16_t setting;
    uint32_t skip;  // tiles from the label's first to the one written first
  };
  static constexpr Choice kPadded[] = {{8, 3}, {12, 5}};
  // CMPI.W #4,D1
  xlat_cmp<16>(4, g_cpu.d[1]);
  xlat_account(kChCmpiW_Dn);
  // BNE.S not4
  bool done = !xlat_bcc(kCcNe);
  if (done) {
    // MOVE.W D2,(A6) / ADDQ.W #1,D2
    game_put_dn(2);
    game_addq_w(2, 1);
  }
  for (const Choice& c : kPadded) {
    if (done) break;
    // CMPI.W #setting,D1
    xlat_cmp<16>(c.setting, g_cpu.d[1]);
    xlat_account(kChCmpiW_Dn);
    // BNE.S next
    done = !xlat_bcc(kCcNe);
    if (done) {
      // MOVE.W D0,(A6) / ADDQ.W #skip,D2
      game_put_dn(0);
      game_addq_w(2, c.skip);
    }
  }
  const bool other = !done;
  if (other) {
    // ADDQ.W #7,D2 / MOVE.W D2,(A6) / ADDQ.W #1,D2
    game_addq_w(2, 7);
    game_put_dn(2);
    game_addq_w(2, 1);
  }
  // MOVE.W D2,(A6) / ADDQ.W #1,D2 / MOVE.W D2,(A6)
  game_put_dn(2);
  game_addq_w(2, 1);
  game_put_dn(2);
  // BRA.S done (the three matched cases)
  if (!other) xlat_bra();
}

// rom_000D88: the options summary row at VRAM $8110, always 16 tiles: a
// frame of tiles $1F4-$1F6, a mark for setting 2 and labels for settings 3
// and 4 (palette 3).
void rom_000D88() {
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D0-D3,-(A7)
  xlat_movem_l_push(7, kListD0D3);
  xlat_account(xlat_movem_push_charge(4));
  game_vdp_command(0x4110, 0x0002);
  // MOVE.W #$61F4,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(0x61F4));
  xlat_account(kChMoveW_Imm_Dn);
  game_put_dn(0);
  // ADDQ.W #1,D0
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(1, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
  game_put_dn(0);
  // CMPI.W #4,$21C2(A5)
  xlat_cmp<16>(4, glue_read16(g_cpu.a[5] + ram_boost_option.off));
  xlat_account(kChCmpiW_D16);
  // BNE.S mark
  if (!xlat_bcc(kCcNe)) {
    game_put_dn(0);
    // BRA.S marked
    xlat_bra();
  } else {
    // MOVE.W #$61F7,(A6)
    game_put_imm(0x61F7);
  }
  // MOVEQ #3,D3
  g_cpu.d[3] = xlat_move<32>(3);
  xlat_account(kChMoveq);
  do {
    game_put_dn(0);
    // DBF D3,loop
  } while (xlat_dbcc(kCcF, 3));
  // MOVE.W $21C4(A5),D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_setting3.off)));
  xlat_account(kChMoveW_D16_Dn);
  // MOVE.W #$61F8,D2
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(0x61F8));
  xlat_account(kChMoveW_Imm_Dn);
  summary_label();
  game_put_dn(0);
  // MOVE.W $21C6(A5),D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_maze_set.off)));
  xlat_account(kChMoveW_D16_Dn);
  // MOVE.W #$6202,D2
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(0x6202));
  xlat_account(kChMoveW_Imm_Dn);
  summary_label();
  game_put_dn(0);
  // ADDQ.W #1,D0
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(1, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
  game_put_dn(0);
  // MOVEM.L (A7)+,D0-D3
  xlat_movem_l_pop(7, kListD0D3);
  xlat_account(xlat_movem_pop_charge(4));
  // RTS
  xlat_rts_k(k);
}

// Lives-and-level row buffer: a top row of 32 tile words, then the bottom row.
constexpr uint16_t kHudRowBytes = 64;
constexpr uint16_t hud_top(uint16_t col) { return uint16_t(ram_hud_rows.off + 2 * col); }
constexpr uint16_t hud_bottom(uint16_t col) { return uint16_t(ram_hud_rows.off + kHudRowBytes + 2 * col); }

// MOVE.W #imm,d16(A0)
static void put_a0(uint16_t disp, uint16_t tile) {
  glue_write16(g_cpu.a[0] + disp, uint16_t(xlat_move<16>(tile)));
  xlat_account(disp ? kChMoveW_Imm_D16 : kChMoveW_Imm_Ind);
}
// MOVE.W D2,d16(A0)
static void put_a0_d2(uint16_t disp) {
  glue_write16(g_cpu.a[0] + disp, uint16_t(xlat_move<16>(g_cpu.d[2])));
  xlat_account(disp ? kChMoveW_Dn_D16 : kChMoveW_Dn_Ind);
}

// One player's life icons into the buffer: D0 = the lives word already
// loaded (flags set by the load); at most four icons from A0 on, A0 moving
// by step bytes per icon. Returns whether any were drawn.
static bool life_icons(uint16_t top_offset, int32_t step, uint16_t t0, uint16_t t1, uint16_t b0, uint16_t b1) {
  // BLE.S none
  if (xlat_bcc(kCcLe)) return false;
  // CMPI.W #4,D0
  xlat_cmp<16>(4, g_cpu.d[0]);
  xlat_account(kChCmpiW_Dn);
  // BLE.S count
  if (!xlat_bcc(kCcLe)) {
    // MOVEQ #4,D0
    g_cpu.d[0] = xlat_move<32>(4);
    xlat_account(kChMoveq);
  }
  // SUBQ.W #1,D0
  xlat_put<16>(g_cpu.d[0], xlat_sub<16>(1, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
  // LEA top_offset(A5),A0
  g_cpu.a[0] = g_cpu.a[5] + top_offset;
  xlat_account(kChLea_D16);
  do {
    put_a0(0, t0);
    put_a0(2, t1);
    put_a0(kHudRowBytes, b0);
    put_a0(kHudRowBytes + 2, b1);
    // ADDQ.L #4,A0 / SUBQ.L #4,A0
    g_cpu.a[0] += uint32_t(step);
    xlat_account(kChAddqAn);
    // DBF D0,icon
  } while (xlat_dbcc(kCcF, 0));
  return true;
}

// rom_000E3E: the lives-and-level row under the maze, built in the 64-word
// buffer at $FF2A6A and written as a blank row, its two rows and another
// blank row from the plane row (high byte of $FF0012) + 24.
void rom_000E3E() {
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D0-D3/A0-A1,-(A7)
  xlat_movem_l_push(7, kListD0D3A0A1);
  xlat_account(xlat_movem_push_charge(6));
  // LEA $2A6A(A5),A0
  g_cpu.a[0] = g_cpu.a[5] + ram_hud_rows.off;
  xlat_account(kChLea_D16);
  // MOVE.W #$003F,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(0x003F));
  xlat_account(kChMoveW_Imm_Dn);
  do {
    // CLR.W (A0)+
    glue_read16(g_cpu.a[0]);
    glue_write16(g_cpu.a[0], uint16_t(xlat_clr<16>()));
    g_cpu.a[0] += 2;
    xlat_account(kChClrW_Ind);
    // DBF D0,clear
  } while (xlat_dbcc(kCcF, 0));
  // TST.W $2A5C(A5)
  xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_scene_number.off));
  xlat_account(kChTstW_D16);
  // BNE.W level_icons
  if (xlat_bcc(kCcNe)) goto L_level_icons;
  // MOVE.W $10D2(A5),D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_player_lives.at(0).off)));
  xlat_account(kChMoveW_D16_Dn);
  life_icons(hud_top(4), 4, 0x285E, 0x2860, 0x285F, 0x2861);
  // CMPI.W #8,$21C0(A5)
  xlat_cmp<16>(kModeAlternate, glue_read16(g_cpu.a[5] + ram_game_mode.off));
  xlat_account(kChCmpiW_D16);
  // BLE.S level_icons
  if (xlat_bcc(kCcLe)) goto L_level_icons;
  // MOVE.W $10DA(A5),D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_player_lives.at(1).off)));
  xlat_account(kChMoveW_D16_Dn);
  if (life_icons(hud_top(26), -4, 0x2088, 0x208A, 0x2089, 0x208B)) {
    // BRA.S number
    xlat_bra();
  }
  goto L_number;
L_level_icons:
  // MOVE.W $104C(A5),D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_level.off)));
  xlat_account(kChMoveW_D16_Dn);
  // SUBQ.W #1,D0
  xlat_put<16>(g_cpu.d[0], xlat_sub<16>(1, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
  // CMPI.W #6,D0
  xlat_cmp<16>(6, g_cpu.d[0]);
  xlat_account(kChCmpiW_Dn);
  // BLE.S k
  if (!xlat_bcc(kCcLe)) {
    // MOVEQ #6,D0
    g_cpu.d[0] = xlat_move<32>(6);
    xlat_account(kChMoveq);
  }
  // ANDI.W #7,D0
  xlat_put<16>(g_cpu.d[0], xlat_and<16>(7, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  // MOVE.W D0,D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(g_cpu.d[0]));
  xlat_account(kChMove_Dn_Dn);
  // ADD.W D1,D1
  xlat_put<16>(g_cpu.d[1], xlat_add<16>(g_cpu.d[1], g_cpu.d[1]));
  xlat_account(kChOpW_Dn_Dn);
  // ADD.W D1,D1: 4k, two columns a word each
  xlat_put<16>(g_cpu.d[1], xlat_add<16>(g_cpu.d[1], g_cpu.d[1]));
  xlat_account(kChOpW_Dn_Dn);
  // LEA $2A9E(A5),A0: column 26
  g_cpu.a[0] = g_cpu.a[5] + hud_top(26);
  xlat_account(kChLea_D16);
  // SUBA.W D1,A0
  g_cpu.a[0] -= xlat_sext<16>(g_cpu.d[1]);
  xlat_account(kChAddaW_Dn_An);
  // MOVE.W #$6158,D2
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(0x6158));
  xlat_account(kChMoveW_Imm_Dn);
  // ADD.W D1,D2
  xlat_put<16>(g_cpu.d[2], xlat_add<16>(g_cpu.d[1], g_cpu.d[2]));
  xlat_account(kChOpW_Dn_Dn);
  do {
    put_a0_d2(0);
    game_addq_w(2, 2);
    put_a0_d2(2);
    // SUBQ.W #1,D2
    xlat_put<16>(g_cpu.d[2], xlat_sub<16>(1, g_cpu.d[2]));
    xlat_account(kChQuickW_Dn);
    put_a0_d2(kHudRowBytes);
    game_addq_w(2, 2);
    put_a0_d2(kHudRowBytes + 2);
    // SUBQ.W #7,D2: the next icon's base, 4 lower
    xlat_put<16>(g_cpu.d[2], xlat_sub<16>(7, g_cpu.d[2]));
    xlat_account(kChQuickW_Dn);
    // ADDQ.L #4,A0
    g_cpu.a[0] += 4;
    xlat_account(kChAddqAn);
    // DBF D0,icon
  } while (xlat_dbcc(kCcF, 0));
L_number:
  // TST.W $2A5C(A5)
  xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_scene_number.off));
  xlat_account(kChTstW_D16);
  // BNE.S output
  if (xlat_bcc(kCcNe)) goto L_output;
  // CMPI.W #4,$21C6(A5)
  xlat_cmp<16>(kMazeSetFirst, glue_read16(g_cpu.a[5] + ram_maze_set.off));
  xlat_account(kChCmpiW_D16);
  // BEQ.S output
  if (xlat_bcc(kCcEq)) goto L_output;
  // MOVE.W #$61E0,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(0x61E0));
  xlat_account(kChMoveW_Imm_Dn);
  for (const uint16_t col : {2, 28}) {
    // MOVE.W D0,bottom(col)(A5)
    glue_write16(g_cpu.a[5] + hud_bottom(col), uint16_t(xlat_move<16>(g_cpu.d[0])));
    xlat_account(kChMoveW_Dn_D16);
  }
  // ADDQ.W #1,D0
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(1, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
  for (const uint16_t col : {3, 29}) {
    // MOVE.W D0,bottom(col)(A5)
    glue_write16(g_cpu.a[5] + hud_bottom(col), uint16_t(xlat_move<16>(g_cpu.d[0])));
    xlat_account(kChMoveW_Dn_D16);
  }
  // MOVE.W $104C(A5),D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_level.off)));
  xlat_account(kChMoveW_D16_Dn);
  // MOVE.W #$61D2,D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(0x61D2));
  xlat_account(kChMoveW_Imm_Dn);
  for (;;) {
    // CMPI.W #10,D0
    xlat_cmp<16>(10, g_cpu.d[0]);
    xlat_account(kChCmpiW_Dn);
    // BLT.S units
    if (xlat_bcc(kCcLt)) break;
    // SUBI.W #10,D0
    xlat_put<16>(g_cpu.d[0], xlat_sub<16>(10, g_cpu.d[0]));
    xlat_account(kChImmW_Dn);
    // ADDQ.W #1,D1
    xlat_put<16>(g_cpu.d[1], xlat_add<16>(1, g_cpu.d[1]));
    xlat_account(kChQuickW_Dn);
    // BRA.S tens
    xlat_bra();
  }
  for (const uint16_t col : {2, 28}) {
    // MOVE.W D1,top(col)(A5)
    glue_write16(g_cpu.a[5] + hud_top(col), uint16_t(xlat_move<16>(g_cpu.d[1])));
    xlat_account(kChMoveW_Dn_D16);
  }
  // ADDI.W #$61D6,D0
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(0x61D6, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  for (const uint16_t col : {3, 29}) {
    // MOVE.W D0,top(col)(A5)
    glue_write16(g_cpu.a[5] + hud_top(col), uint16_t(xlat_move<16>(g_cpu.d[0])));
    xlat_account(kChMoveW_Dn_D16);
  }
L_output:
  // MOVEQ #0,D0
  g_cpu.d[0] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  // MOVE.B $0012(A5),D0: the maze's extra rows
  xlat_put<8>(g_cpu.d[0], xlat_move<8>(glue_read8(g_cpu.a[5] + ram_maze_rows.off)));
  xlat_account(kChMoveW_D16_Dn);
  // ADDI.W #24,D0
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(24, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  // LSL.W #6,D0
  xlat_put<16>(g_cpu.d[0], xlat_lsl<16>(g_cpu.d[0], 6));
  xlat_account(xlat_shift_charge(16, 6));
  // ORI.W #$4000,D0
  xlat_put<16>(g_cpu.d[0], xlat_or<16>(0x4000, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  // MOVE.W D0,4(A6)
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(g_cpu.d[0])));
  xlat_account(kChMoveW_Dn_D16);
  // MOVE.W #$0002,4(A6)
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(0x0002)));
  xlat_account(kChMoveW_Imm_D16);
  for (int part = 0; part < 3; ++part) {
    if (part == 1) {
      // LEA $2A6A(A5),A0
      g_cpu.a[0] = g_cpu.a[5] + ram_hud_rows.off;
      xlat_account(kChLea_D16);
      // MOVE.W #$003F,D0
      xlat_put<16>(g_cpu.d[0], xlat_move<16>(0x003F));
      xlat_account(kChMoveW_Imm_Dn);
      do {
        // MOVE.W (A0)+,(A6)
        game_move_w_inc_ind(0, 6);
        // DBF D0,row
      } while (xlat_dbcc(kCcF, 0));
      continue;
    }
    // MOVEQ #$1F,D0
    game_moveq(0, 0x1F);
    do {
      // MOVE.W #0,(A6)
      game_put_imm(0);
      // DBF D0,blank
    } while (xlat_dbcc(kCcF, 0));
  }
  // MOVEM.L (A7)+,D0-D3/A0-A1
  xlat_movem_l_pop(7, kListD0D3A0A1);
  xlat_account(xlat_movem_pop_charge(6));
  // RTS
  xlat_rts_k(k);
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x0008F8, rom_0008F8},
    {0x000912, rom_000912},
    {0x00092C, rom_00092C},
    {0x000944, rom_000944},
    {0x000952, rom_000952},
    {0x000966, rom_000966},
    {0x00098E, rom_00098E},
    {0x0009BE, rom_0009BE},
    {0x0009E2, rom_0009E2},
    {0x000A06, rom_000A06},
    {0x000A2A, rom_000A2A},
    {0x000A5A, rom_000A5A},
    {0x000AB2, rom_000AB2},
    {0x000B46, rom_000B46},
    {0x000C8A, rom_000C8A},
    {0x000D88, rom_000D88},
    {0x000E3E, rom_000E3E},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit02 = game_unit_rows_of(kRows);
