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
#include "game/game_ram.h"
#include "game/game_routines.h"
#include "game/game_steps.h"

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
  game_step_maze_entry();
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
  game_step_maze_entry();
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

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    // {0x0008F8, rom_0008F8},
    // {0x000912, rom_000912},
    // {0x00092C, rom_00092C},
    // {0x000944, rom_000944},
    // {0x000952, rom_000952},
    // {0x000966, rom_000966},
    // {0x00098E, rom_00098E},
    // {0x0009BE, rom_0009BE},
    // {0x0009E2, rom_0009E2},
    // {0x000A06, rom_000A06},
    // {0x000A2A, rom_000A2A},
    {0x000A5A, rom_000A5A},
    {0x000AB2, rom_000AB2},
    {0x000B46, rom_000B46},
    {0x000C8A, rom_000C8A},
    // {0x000D88, rom_000D88},
    // {0x000E3E, rom_000E3E},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit02 = game_unit_rows_of(kRows);
