// Translation unit 8 ($00247C-$0026EE): contact tests.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"
#include "game/game_routines.h"
#include <initializer_list>

#include "game/game_ops.h"

namespace {
// Dn = the packed test position of the record at An: X' = x >> 5 in the high
// word (with `wrap`, below 148 it is taken 232 on, the maze's horizontal
// period, so the tunnel ends meet), Y' = y >> 5 in the low word.
//   MOVE.W 4(An),Dn / LSR.W #5,Dn [/ CMPI.W #148,Dn / BGE.S / ADDI.W #232,Dn]
//   SWAP Dn / MOVE.W 6(An),Dn / LSR.W #5,Dn
void pack_position(int dn, int an, bool wrap) {
  game_load_an(dn, an, obj_x);
  xlat_put<16>(g_cpu.d[dn], xlat_lsr<16>(g_cpu.d[dn], 5));
  xlat_account(xlat_shift_charge(16, 5));
  if (wrap) {
    game_cmpi_w_d(dn, 148);
    if (!xlat_bcc(kCcGe)) {
      xlat_put<16>(g_cpu.d[dn], xlat_add<16>(232, g_cpu.d[dn]));
      xlat_account(kChImmW_Dn);
    }
  }
  g_cpu.d[dn] = xlat_swap(g_cpu.d[dn]);
  xlat_account(kChSwap);
  game_load_an(dn, an, obj_y);
  xlat_put<16>(g_cpu.d[dn], xlat_lsr<16>(g_cpu.d[dn], 5));
  xlat_account(xlat_shift_charge(16, 5));
}

// D1.w = the wrapped X' of the record at An (the enemy side of a test):
// MOVE.W 4(An),D1 / LSR.W #5,D1 / CMPI.W #148,D1 / BGE.S / ADDI.W #232,D1
void column_d1(int an, bool wrap) {
  game_load_an(1, an, obj_x);
  xlat_put<16>(g_cpu.d[1], xlat_lsr<16>(g_cpu.d[1], 5));
  xlat_account(xlat_shift_charge(16, 5));
  if (!wrap) return;
  game_cmpi_w_d(1, 148);
  if (!xlat_bcc(kCcGe)) {
    xlat_put<16>(g_cpu.d[1], xlat_add<16>(232, g_cpu.d[1]));
    xlat_account(kChImmW_Dn);
  }
}

// The two axis tests of a player (packed in D0) against the record at A1:
//   [column] SWAP D0 / MOVE.W D0,D2 / JSR $002828 / SWAP D0 / MOVE.W D0,D2 /
//   MOVE.W 6(A1),D1 / LSR.W #5,D1 / JSR $002828
// False when an unwind is under way.
bool test_against_a1(uint32_t site_x, uint32_t site_y, bool wrap) {
  column_d1(1, wrap);
  for (int axis = 0; axis < 2; ++axis) {
    g_cpu.d[0] = xlat_swap(g_cpu.d[0]);
    xlat_account(kChSwap);
    game_move_w_dn(0, 2);
    if (axis == 1) {
      game_load_an(1, 1, obj_y);
      xlat_put<16>(g_cpu.d[1], xlat_lsr<16>(g_cpu.d[1], 5));
      xlat_account(xlat_shift_charge(16, 5));
    }
    if (!xlat_jsr_w(axis == 0 ? site_x : site_y, 0x002828)) return false;
  }
  return true;
}

// A3 = the score player 1's record scores to: player 2's in the alternating
// game on player 2's turn, else player 1's.
//   MOVE.W $21C0(A5),D3 / LEA $10E8(A5),A3 / CMPI.W #8,D3 / BNE.S /
//   TST.W $1046(A5) / BEQ.S / LEA $10EC(A5),A3
void first_score_a3() {
  game_load_w(3, ram_game_mode);
  game_lea_a5(3, ram_player_score.at(0));
  game_cmpi_w_d(3, kModeAlternate);
  if (xlat_bcc(kCcNe)) return;
  game_tst_w(ram_current_player);
  if (xlat_bcc(kCcEq)) return;
  game_lea_a5(3, ram_player_score.at(1));
}

// MOVE.L (A3),D1 / JSR $001310 / MOVE.L D1,(A3): D2 points to the score at A3.
bool score_to_a3(uint32_t site) {
  g_cpu.d[1] = xlat_move<32>(glue_read32(g_cpu.a[3]));
  xlat_account(kChMoveL_Ind_Dn);
  if (!xlat_jsr_w(site, 0x001310)) return false;
  glue_write32(g_cpu.a[3], xlat_move<32>(g_cpu.d[1]));
  xlat_account(kChMoveL_Dn_Ind);
  return true;
}

// Player 1, then player 2 when both play at once, each while shown and
// without the changed look, through `one` (an entry of this unit) with D0
// packed, D7 = 4 and A3 at its score. False when the caller must leave at
// once (an unwind); `wrap` as in pack_position.
bool each_player(uint32_t site1, uint32_t site2, uint32_t one, bool wrap) {
  // MOVEQ #4,D7 / LEA $242A(A5),A0
  game_moveq(7, 4);
  game_lea_a5(0, ram_player_obj(0));
  // TST.W 8(A0) / BNE.S second / BTST #0,$10D4(A5) / BNE.S second
  game_tst_an(0, obj_hidden);
  if (!xlat_bcc(kCcNe)) {
    game_btst_b(ram_player_flags.at(0), 0);
    if (!xlat_bcc(kCcNe)) {
      if (wrap) {
        pack_position(0, 0, true);
        first_score_a3();
      } else {
        first_score_a3();
        pack_position(0, 0, false);
      }
      if (!xlat_bsr_s(site1, one)) return false;
    }
  }
  // MOVE.W $21C0(A5),D0 / CMPI.W #8,D0 / BLE.S out
  game_load_w(0, ram_game_mode);
  game_cmpi_w_d(0, kModeAlternate);
  if (xlat_bcc(kCcLe)) return true;
  // LEA 32(A0),A0 / TST.W 8(A0) / BNE.S out / BTST #0,$10DC(A5) / BNE.S out
  g_cpu.a[0] += 2 * kObjSize;
  xlat_account(kChLea_D16);
  game_tst_an(0, obj_hidden);
  if (xlat_bcc(kCcNe)) return true;
  game_btst_b(ram_player_flags.at(1), 0);
  if (xlat_bcc(kCcNe)) return true;
  // (pack) / LEA $10EC(A5),A3 / BSR.S one
  pack_position(0, 0, wrap);
  game_lea_a5(3, ram_player_score.at(1));
  return xlat_bsr_s(site2, one);
}
}  // namespace

// rom_00247C: each player in play against the four enemies.
void rom_00247C() {
  // TST.W $104A(A5) / BNE.S out
  game_tst_w(ram_level_complete);
  if (!xlat_bcc(kCcNe))
    if (!each_player(0x0024CE, 0x002508, 0x00250C, true)) return;
  xlat_rts();
}

// rom_00250C: the player at A0 (packed in D0, score at A3) against the
// enemies in the maze, first contact only: a frightened enemy is caught
// (points graphic, points, freeze), any other catches the player.
void rom_00250C() {
  // LEA $23EA(A5),A1 / MOVEQ #3,D3 / MOVEQ #0,D4
  game_lea_a5(1, ram_enemy_obj(0));
  game_moveq(3, 3);
  game_moveq(4, 0);
  for (;;) {
    // TST.W (A1) / BNE.S next
    game_tst_an(1, obj_state);
    if (!xlat_bcc(kCcNe)) {
      if (!test_against_a1(0x002530, 0x00253E, true)) return;
      // CMPI.W #2,D4 / BEQ.S touch
      game_cmpi_w_d(4, 2);
      if (xlat_bcc(kCcEq)) break;
    }
    // MOVEQ #0,D4 / LEA 16(A1),A1 / DBF D3,loop
    game_moveq(4, 0);
    game_next_record(1);
    if (!xlat_dbcc(kCcF, 3)) {
      xlat_rts();
      return;
    }
  }
  // TST.W $10E4(A5) / BEQ.S caught / TST.W 2(A1) / BEQ.S caught
  game_tst_w(ram_fright_timer);
  bool catches = !xlat_bcc(kCcEq);
  if (catches) {
    game_tst_an(1, obj_flag);
    catches = !xlat_bcc(kCcEq);
  }
  if (!catches) {
    // MOVE.W #1,$10E2(A5) / MOVE.W #60,$2A46(A5) / MOVE.W #1,2(A0)
    game_move_w_imm(ram_round_state, 1);
    game_move_w_imm(ram_caught_delay, 60);
    game_move_w_imm_an(0, obj_flag, 1);
    xlat_rts();
    return;
  }
  // MOVEQ #$11,D2 / JSR $00454C / ADDQ.B #1,$2A68(A5) / MOVEQ #$1B,D2 / JSR $00454C
  game_moveq(2, snd_catch);
  if (!xlat_jsr_w(0x002568, 0x00454C)) return;
  {
    const uint32_t a = game_a5(ram_homing_count);
    glue_write8(a, uint8_t(xlat_add<8>(1, glue_read8(a))));
    xlat_account(kChQuickW_D16);
  }
  game_moveq(2, snd_catch_2);
  if (!xlat_jsr_w(0x002572, 0x00454C)) return;
  // MOVE.W #2,(A1) / CLR.W 2(A1) / CLR.W 10(A1)
  glue_write16(g_cpu.a[1], uint16_t(xlat_move<16>(2)));
  xlat_account(game_charge_move(16, kEaImm, kEaInd));
  game_clr_an(1, obj_flag);
  game_clr_an(1, obj_frame);
  // LEA $23DA(A5),A2 / MOVE.W 4(A1),4(A2) / MOVE.W 6(A1),6(A2) / CLR.W 8(A2)
  game_lea_a5(2, ram_obj(slot_points));
  for (const uint16_t f : {obj_x, obj_y}) {
    glue_write16(g_cpu.a[2] + f, uint16_t(xlat_move<16>(glue_read16(g_cpu.a[1] + f))));
    xlat_account(kChMoveW_D16_D16);
  }
  game_clr_an(2, obj_hidden);
  // MOVE.W #1,8(A1) / MOVE.W #1,8(A0) / MOVE.W #1,24(A0)
  game_move_w_imm_an(1, obj_hidden, 1);
  game_move_w_imm_an(0, obj_hidden, 1);
  game_move_w_imm_an(0, kObjSize + obj_hidden, 1);
  // MOVE.W 12(A2),D0 / ANDI.W #$F800,D0 / MOVE.W $2A4A(A5),D1 /
  // ADDI.W #$148,D1 / OR.W D1,D0 / MOVE.W D0,12(A2) / ADDQ.W #4,$2A4A(A5)
  game_load_an(0, 2, obj_attr);
  xlat_put<16>(g_cpu.d[0], xlat_and<16>(0xF800, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  game_load_w(1, ram_points_tile);
  xlat_put<16>(g_cpu.d[1], xlat_add<16>(0x148, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[0], xlat_or<16>(g_cpu.d[1], g_cpu.d[0]));
  xlat_account(kChOpW_Dn_Dn);
  game_store_an(0, 2, obj_attr);
  game_addq_w(ram_points_tile, 4);
  // MOVEQ #0,D2 / MOVE.W $2A4C(A5),D2 / MOVE.W D2,D0 / ADD.W D0,D0 /
  // CMPI.W #$1000,D0 / BNE.S / ADDI.W #$600,D0 / MOVE.W D0,$2A4C(A5)
  game_moveq(2, 0);
  game_load_w(2, ram_enemy_points);
  game_move_w_dn(2, 0);
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(g_cpu.d[0], g_cpu.d[0]));
  xlat_account(kChOpW_Dn_Dn);
  game_cmpi_w_d(0, 0x1000);
  if (!xlat_bcc(kCcNe)) {
    xlat_put<16>(g_cpu.d[0], xlat_add<16>(0x600, g_cpu.d[0]));
    xlat_account(kChImmW_Dn);
  }
  game_store_w(0, ram_enemy_points);
  // MOVE.W #31,$2A44(A5)
  game_move_w_imm(ram_freeze, 31);
  if (!score_to_a3(0x0025EA)) return;
  xlat_rts();
}

// rom_002606: each player in play against the bonus item while it can be
// taken.
void rom_002606() {
  // TST.W $106C(A5) / BEQ.W $0026EC
  game_tst_w(ram_bonus_active);
  if (xlat_bcc_entry(kCcEq, 0x0026EC)) return;
  if (!each_player(0x00264E, 0x00267E, 0x002682, false)) return;
  xlat_rts();
}

// rom_002682: the player packed in D0 (score at A3) against the bonus item:
// on contact the item's points are scored and the item shows them.
void rom_002682() {
  // LEA $246A(A5),A1 / MOVEQ #0,D4
  game_lea_a5(1, ram_obj(slot_bonus));
  game_moveq(4, 0);
  if (!test_against_a1(0x002696, 0x0026A4, false)) return;
  // CMPI.W #2,D4 / BLT.W $0026EC
  game_cmpi_w_d(4, 2);
  if (xlat_bcc_entry(kCcLt, 0x0026EC)) return;
  // MOVEQ #$10,D2 / JSR $00454C
  game_moveq(2, snd_bonus);
  if (!xlat_jsr_w(0x0026B2, 0x00454C)) return;
  // MOVE.W #120,(A1) / CLR.W $106C(A5)
  glue_write16(g_cpu.a[1], uint16_t(xlat_move<16>(120)));
  xlat_account(game_charge_move(16, kEaImm, kEaInd));
  game_clr_w(ram_bonus_active);
  // MOVE.W $1052(A5),D2 / LSL.W #2,D2 / MOVE.W #$6190,D0 / ADD.W D2,D0 / MOVE.W D0,12(A1)
  game_load_w(2, ram_bonus_kind);
  xlat_put<16>(g_cpu.d[2], xlat_lsl<16>(g_cpu.d[2], 2));
  xlat_account(xlat_shift_charge(16, 2));
  game_move_w_imm(0, 0x6190);
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(g_cpu.d[2], g_cpu.d[0]));
  xlat_account(kChOpW_Dn_Dn);
  game_store_an(0, 1, obj_attr);
  // MOVEA.L $2A3A(A5),A2 / MOVE.W (A2),D0 / ADD.W D0,6(A1)
  g_cpu.a[2] = glue_read32(game_a5(ram_bounce_ptr));
  xlat_account(kChMoveaL_D16_An);
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[2])));
  xlat_account(kChMoveW_Ind_Dn);
  glue_write16(g_cpu.a[1] + obj_y, uint16_t(xlat_add<16>(g_cpu.d[0], glue_read16(g_cpu.a[1] + obj_y))));
  xlat_account(kChOpW_Dn_D16);
  // LEA $1A45A,A2 / MOVE.L 0(A2,D2.W),D2
  game_lea_abs(2, rom_bonus_points);
  g_cpu.d[2] = xlat_move<32>(glue_read32(g_cpu.a[2] + xlat_sext<16>(g_cpu.d[2])));
  xlat_account(kChMoveL_Idx_Dn);
  if (!score_to_a3(0x0026E6)) return;
  xlat_tail(0x0026EC);
}

// rom_0026EC: the return the bonus tests end in.
void rom_0026EC() { xlat_rts(); }

namespace {
// Turns the player of `p` around: D0.w = its direction (from Dn), D1.w its
// progress; then stores D0 and the new progress D2 back.
//   MOVE.W Dn,D0 / JSR $003752 / MOVE.W D0,dir(A5) / MOVE.W D2,progress(A5)
bool turn_player(int p, int dn, uint32_t site) {
  game_move_w_dn(dn, 0);
  if (!xlat_jsr_w(site, 0x003752)) return false;
  game_store_w(0, ram_player_dir.at(uint16_t(p)));
  game_store_w(2, ram_player_progress.at(uint16_t(p)));
  return true;
}
// MOVEM.L D1-D2,-(A7) ... MOVEM.L (A7)+,D1-D2 around the first pair of tests;
// each pair: JSR $002828 (Y') / SWAP D1 / SWAP D2 / JSR $002828 (X').
bool axis_pair(uint32_t site_y, uint32_t site_x) {
  if (!xlat_jsr_w(site_y, 0x002828)) return false;
  for (const int dn : {1, 2}) {
    g_cpu.d[dn] = xlat_swap(g_cpu.d[dn]);
    xlat_account(kChSwap);
  }
  return xlat_jsr_w(site_x, 0x002828);
}
}  // namespace

// rom_0026EE: the two players against each other when both play at once:
// within 12 a pair with different directions both turn around (unless one
// was turned and not yet cleared); within 4 the one standing on a tile
// boundary turns, player 2 first.
void rom_0026EE() {
  const int32_t k = xlat_take_unwind();
  // MOVE.W $21C0(A5),D0 / CMPI.W #8,D0 / BLE.W out
  game_load_w(0, ram_game_mode);
  game_cmpi_w_d(0, kModeAlternate);
  if (xlat_bcc(kCcLe)) return xlat_rts_k(k);
  // LEA $242A(A5),A0 / LEA $244A(A5),A1 / TST.W 8(A0) / BNE / TST.W 8(A1) / BNE
  game_lea_a5(0, ram_player_obj(0));
  game_lea_a5(1, ram_player_obj(1));
  game_tst_an(0, obj_hidden);
  if (xlat_bcc(kCcNe)) return xlat_rts_k(k);
  game_tst_an(1, obj_hidden);
  if (xlat_bcc(kCcNe)) return xlat_rts_k(k);
  // MOVE.W $1082(A5),D3 / MOVE.W $1084(A5),D5 / CMP.W D3,D5 / BEQ out
  game_load_w(3, ram_player_dir.at(0));
  game_load_w(5, ram_player_dir.at(1));
  xlat_cmp<16>(g_cpu.d[3], g_cpu.d[5]);
  xlat_account(kChOpW_Dn_Dn);
  if (xlat_bcc(kCcEq)) return xlat_rts_k(k);
  // MOVEQ #12,D7 / MOVEQ #0,D4 / (pack D2 from A0, D1 from A1)
  game_moveq(7, 12);
  game_moveq(4, 0);
  pack_position(2, 0, true);
  pack_position(1, 1, true);
  xlat_movem_l_push(7, 0x0006);
  xlat_account(xlat_movem_push_charge(2));
  if (!axis_pair(0x00275C, 0x002764)) return;
  xlat_movem_l_pop(7, 0x0006);
  xlat_account(xlat_movem_pop_charge(2));
  // CMPI.W #2,D4 / BLT.W out
  game_cmpi_w_d(4, 2);
  if (xlat_bcc(kCcLt)) return xlat_rts_k(k);
  // MOVEQ #4,D7 / MOVEQ #0,D4
  game_moveq(7, 4);
  game_moveq(4, 0);
  if (!axis_pair(0x002778, 0x002780)) return;
  // CMPI.W #2,D4 / BLT.S both
  game_cmpi_w_d(4, 2);
  if (!xlat_bcc(kCcLt)) {
    // Within 4: the one on a tile boundary turns, player 2 first.
    //   MOVE.W progress(A5),D1 / CMPI.W #$100,D1 / BNE.S next /
    //   BTST #1,flags(A5) / BNE.S out / (turn) / BSET #1,flags(A5)
    static constexpr struct {
      int p, dn;
      uint32_t site;
    } kOrder[] = {{1, 5, 0x0027A0}, {0, 3, 0x0027CC}};
    for (const auto& o : kOrder) {
      game_load_w(1, ram_player_progress.at(uint16_t(o.p)));
      game_cmpi_w_d(1, kUnitsPerTile);
      if (xlat_bcc(kCcNe)) continue;
      game_btst_b(ram_player_flags.at(uint16_t(o.p)), 1);
      if (xlat_bcc(kCcNe)) return xlat_rts_k(k);
      if (!turn_player(o.p, o.dn, o.site)) return;
      game_bset_b(ram_player_flags.at(uint16_t(o.p)), 1);
      return xlat_rts_k(k);
    }
  }
  // Both turn, unless either was turned already.
  //   BTST #1,$10DC(A5) / BNE out / BTST #1,$10D4(A5) / BNE out
  game_btst_b(ram_player_flags.at(1), 1);
  if (xlat_bcc(kCcNe)) return xlat_rts_k(k);
  game_btst_b(ram_player_flags.at(0), 1);
  if (xlat_bcc(kCcNe)) return xlat_rts_k(k);
  // MOVE.W $10D8(A5),D1 / (turn player 2)
  game_load_w(1, ram_player_progress.at(1));
  if (!turn_player(1, 5, 0x0027FC)) return;
  // MOVE.W $10D0(A5),D1 / MOVE.W D3,D0 / BSET #1,$10DC(A5) / JSR $003752 /
  // MOVE.W D0,$1082(A5) / MOVE.W D2,$10D0(A5) / BSET #1,$10D4(A5)
  game_load_w(1, ram_player_progress.at(0));
  game_move_w_dn(3, 0);
  game_bset_b(ram_player_flags.at(1), 1);
  if (!xlat_jsr_w(0x002814, 0x003752)) return;
  game_store_w(0, ram_player_dir.at(0));
  game_store_w(2, ram_player_progress.at(0));
  game_bset_b(ram_player_flags.at(0), 1);
  xlat_rts_k(k);
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x00247C, rom_00247C},
    {0x00250C, rom_00250C},
    {0x002606, rom_002606},
    {0x002682, rom_002682},
    {0x0026EC, rom_0026EC},
    {0x0026EE, rom_0026EE},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit08 = game_unit_rows_of(kRows);
