// Translation unit 13 ($0037C6): enemy state.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_futile.h"
#include "game/game_ops.h"
#include "game/game_ram.h"
#include "game/game_routines.h"

namespace {

// The den's centre column and the turn zone's edges, in whole pixels.
constexpr uint16_t kDenColumn = 248;
constexpr uint16_t kTurnZoneLeft = 148;
constexpr uint16_t kTurnZoneRight = 348;

// MOVE.W $000E(A5),D2 / SUBI.W #$100,D2 / MOVE.W $2A0A(A5),Dr / SUB.W D2,Dr:
// the door row in object coordinates at the current scroll.
void game_door_row(int r) {
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_vscroll.off)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(kScrollHome, g_cpu.d[2]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[r], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_door_row.off)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[r], xlat_sub<16>(g_cpu.d[2], g_cpu.d[r]));
  xlat_account(kChOpW_Dn_Dn);
}

// ADDI.W / SUBI.W #n,field(A0)
void game_obj_step(uint16_t field, uint16_t n, bool add) {
  const uint32_t at = g_cpu.a[0] + field;
  const uint32_t v = glue_read16(at);
  glue_write16(at, uint16_t(add ? xlat_add<16>(n, v) : xlat_sub<16>(n, v)));
  xlat_account(kChImmW_D16);
}

// ADDI.W #16,D6 / CMPI.W #$100,D6 / BNE.S out / MOVEQ #turn,D0 / MOVEQ #0,D6:
// one bob step's progress; the bob turns at exactly a tile.
void game_bob_progress(uint16_t turn) {
  xlat_put<16>(g_cpu.d[6], xlat_add<16>(16, g_cpu.d[6]));
  xlat_account(kChImmW_Dn);
  xlat_cmp<16>(kUnitsPerTile, g_cpu.d[6]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcNe)) return;
  g_cpu.d[0] = xlat_move<32>(turn);
  xlat_account(kChMoveq);
  g_cpu.d[6] = xlat_move<32>(0);
  xlat_account(kChMoveq);
}

// BTST #1,D5 / BEQ.S other / MOVEQ #set,D0 / BRA.S / other: MOVEQ #clear,D0
void game_pick_by_d5(uint16_t if_set, uint16_t if_clear) {
  xlat_btst<32>(g_cpu.d[5], 1);
  xlat_account(kChBtstImm_Dn);
  if (!xlat_bcc(kCcEq)) {
    g_cpu.d[0] = xlat_move<32>(if_set);
    xlat_account(kChMoveq);
    xlat_bra();
  } else {
    g_cpu.d[0] = xlat_move<32>(if_clear);
    xlat_account(kChMoveq);
  }
}

// CMPI.W #n,D2
void game_cmp_d2(uint16_t n) {
  xlat_cmp<16>(n, g_cpu.d[2]);
  xlat_account(kChCmpiW_Dn);
}

// MOVE.W D0,$2A3E(A5) / MOVE.W 10(A0),D2: a turn starts from the way in D0
// with the frame counter in hand.
void game_turn_start() {
  glue_write16(g_cpu.a[5] + ram_entry_dir.off, uint16_t(xlat_move<16>(g_cpu.d[0])));
  xlat_account(kChMoveW_Dn_D16);
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_frame)));
  xlat_account(kChMoveW_D16_Dn);
}

// MOVE.W D0,D7 / JSR $3AC6 / CMPI.W #2,D3: the turn in D0 tested, the
// condition codes those of the comparison. False when an unwind is under way.
bool game_turn_test(uint32_t site) {
  xlat_put<16>(g_cpu.d[7], xlat_move<16>(g_cpu.d[0]));
  xlat_account(kChMove_Dn_Dn);
  if (!xlat_jsr_w(site, 0x003AC6)) return false;
  xlat_cmp<16>(2, g_cpu.d[3]);
  xlat_account(kChCmpiW_Dn);
  return true;
}

// MOVE.W $2A3E(A5),D7: the way before the turn is kept.
void game_turn_refused() {
  xlat_put<16>(g_cpu.d[7], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_entry_dir.off)));
  xlat_account(kChMoveW_D16_Dn);
}

}  // namespace

// rom_0037C6: an enemy away from roaming (A0 its record, A3 its den counter,
// D0 direction, D6 progress). State 1 bobs in the den and, once its counter
// is 0, leaves through the door; a caught enemy (2) heads for the door two
// pixels a frame, turning at tile boundaries inside the turn zone; state 3
// goes down into the den and arrives in state 4. Where every way stays
// blocked for kGameFutilePasses decisions the enemy waits with its direction
// and a full tile of progress, and decides again next frame.
void rom_0037C6() {
  const uint16_t entry_direction = uint16_t(g_cpu.d[0]);
  int passes = 0;
  // MOVE.W (A0),D2 / CMPI.W #1,D2 / BNE other
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_state)));
  xlat_account(kChMoveW_Ind_Dn);
  game_cmp_d2(1);
  if (!xlat_bcc(kCcNe)) {
    // In the den. TST.W $2A44(A5) / BNE out
    xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_freeze.off));
    xlat_account(kChTstW_D16);
    if (xlat_bcc(kCcNe)) goto L_out;
    // BTST #1,D0 / BEQ.S up
    xlat_btst<32>(g_cpu.d[0], 1);
    xlat_account(kChBtstImm_Dn);
    if (!xlat_bcc(kCcEq)) {
      // SUBQ.W #1,(A3) / ADDI.W #16,6(A0)
      glue_write16(g_cpu.a[3], uint16_t(xlat_sub<16>(1, glue_read16(g_cpu.a[3]))));
      xlat_account(game_charge_quick(16, kEaInd));
      game_obj_step(obj_y, 16, true);
      game_bob_progress(dir_up);
      goto L_out;
    }
    // TST.W (A3) / BEQ.S leave
    xlat_tst<16>(glue_read16(g_cpu.a[3]));
    xlat_account(kChTstW_Ind);
    if (!xlat_bcc(kCcEq)) {
      game_obj_step(obj_y, 16, false);
      game_bob_progress(dir_down);
      goto L_out;
    }
    // Leaving: sideways to the centre column, then up to the door row.
    game_obj_column_d2();
    game_cmp_d2(kDenColumn);
    if (!xlat_bcc(kCcEq)) {
      // BGT.S right of it
      const bool right_of = xlat_bcc(kCcGt);
      game_obj_step(obj_x, 16, !right_of);
      g_cpu.d[0] = xlat_move<32>(right_of ? dir_left : dir_right);
      xlat_account(kChMoveq);
      goto L_out;
    }
    // MOVEQ #1,D0 / SUBI.W #16,6(A0) / MOVE.W 6(A0),D2
    g_cpu.d[0] = xlat_move<32>(dir_up);
    xlat_account(kChMoveq);
    game_obj_step(obj_y, 16, false);
    xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_y)));
    xlat_account(kChMoveW_D16_Dn);
    // MOVE.W $000E(A5),D4 / SUBI.W #$100,D4 / MOVE.W $2A0A(A5),D3 / SUB.W D4,D3
    xlat_put<16>(g_cpu.d[4], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_vscroll.off)));
    xlat_account(kChMoveW_D16_Dn);
    xlat_put<16>(g_cpu.d[4], xlat_sub<16>(kScrollHome, g_cpu.d[4]));
    xlat_account(kChImmW_Dn);
    xlat_put<16>(g_cpu.d[3], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_door_row.off)));
    xlat_account(kChMoveW_D16_Dn);
    xlat_put<16>(g_cpu.d[3], xlat_sub<16>(g_cpu.d[4], g_cpu.d[3]));
    xlat_account(kChOpW_Dn_Dn);
    // CMP.W D2,D3 / BNE out
    xlat_cmp<16>(g_cpu.d[2], g_cpu.d[3]);
    xlat_account(kChOpW_Dn_Dn);
    if (xlat_bcc(kCcNe)) goto L_out;
    // CLR.W (A0) / MOVE.W #$80,D6 / MOVEQ #4,D0 / MOVE.W #$1F00,4(A0)
    glue_read16(g_cpu.a[0] + obj_state);  // CLR reads its operand first
    glue_write16(g_cpu.a[0] + obj_state, uint16_t(xlat_clr<16>()));
    xlat_account(kChClrW_Ind);
    xlat_put<16>(g_cpu.d[6], xlat_move<16>(0x80));
    xlat_account(kChMoveW_Imm_Dn);
    g_cpu.d[0] = xlat_move<32>(dir_left);
    xlat_account(kChMoveq);
    glue_write16(g_cpu.a[0] + obj_x, uint16_t(xlat_move<16>(0x1F00)));
    xlat_account(kChMoveW_Imm_D16);
    goto L_out;
  }

  // ADDQ.W #1,10(A0) / TST.W 8(A0) / BNE out
  glue_write16(g_cpu.a[0] + obj_frame, uint16_t(xlat_add<16>(1, glue_read16(g_cpu.a[0] + obj_frame))));
  xlat_account(kChQuickW_D16);
  xlat_tst<16>(glue_read16(g_cpu.a[0] + obj_hidden));
  xlat_account(kChTstW_D16);
  if (xlat_bcc(kCcNe)) goto L_out;
  // MOVEQ #0,D5 / MOVE.W D0,D7
  g_cpu.d[5] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  xlat_put<16>(g_cpu.d[7], xlat_move<16>(g_cpu.d[0]));
  xlat_account(kChMove_Dn_Dn);
  // MOVE.W (A0),D2 / CMPI.W #3,D2 / BEQ enter
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_state)));
  xlat_account(kChMoveW_Ind_Dn);
  game_cmp_d2(3);
  if (xlat_bcc(kCcEq)) goto L_enter;
  // The door: on the centre column with y's pixel row on the door's.
  game_obj_column_d2();
  game_cmp_d2(kDenColumn);
  if (!xlat_bcc(kCcNe)) {
    game_door_row(3);
    // MOVE.W 6(A0),D4 / LSR.W #5,D3 / LSR.W #5,D4 / CMP.W D3,D4 / BNE.S
    xlat_put<16>(g_cpu.d[4], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_y)));
    xlat_account(kChMoveW_D16_Dn);
    xlat_put<16>(g_cpu.d[3], xlat_lsr<16>(g_cpu.d[3], 5));
    xlat_account(xlat_shift_charge(16, 5));
    xlat_put<16>(g_cpu.d[4], xlat_lsr<16>(g_cpu.d[4], 5));
    xlat_account(xlat_shift_charge(16, 5));
    xlat_cmp<16>(g_cpu.d[3], g_cpu.d[4]);
    xlat_account(kChOpW_Dn_Dn);
    if (!xlat_bcc(kCcNe)) {
      // LSL.W #5,D4 / MOVE.W D4,6(A0) / MOVE.W #3,(A0) / BRA enter
      xlat_put<16>(g_cpu.d[4], xlat_lsl<16>(g_cpu.d[4], 5));
      xlat_account(xlat_shift_charge(16, 5));
      glue_write16(g_cpu.a[0] + obj_y, uint16_t(xlat_move<16>(g_cpu.d[4])));
      xlat_account(kChMoveW_Dn_D16);
      glue_write16(g_cpu.a[0] + obj_state, uint16_t(xlat_move<16>(3)));
      xlat_account(kChMoveW_Imm_Ind);
      xlat_bra();
      goto L_enter;
    }
  }
  // CMPI.W #$100,D6 / BLT advance / BRA decide
  xlat_cmp<16>(kUnitsPerTile, g_cpu.d[6]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcLt)) goto L_advance;
  xlat_bra();
  goto L_decide;

L_enter:
  // D3 = door row + $380 / MOVE.W 6(A0),D2 / CMP.W D2,D3 / BEQ.S arrive
  game_door_row(3);
  xlat_put<16>(g_cpu.d[3], xlat_add<16>(0x380, g_cpu.d[3]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_y)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_cmp<16>(g_cpu.d[2], g_cpu.d[3]);
  xlat_account(kChOpW_Dn_Dn);
  if (!xlat_bcc(kCcEq)) {
    // MOVEQ #2,D0 / MOVEQ #0,D3 / MOVEQ #0,D4 / BRA move
    g_cpu.d[0] = xlat_move<32>(dir_down);
    xlat_account(kChMoveq);
    g_cpu.d[3] = xlat_move<32>(0);
    xlat_account(kChMoveq);
    g_cpu.d[4] = xlat_move<32>(0);
    xlat_account(kChMoveq);
    xlat_bra();
    goto L_move;
  }
  // Arrived. MOVE.W #4,(A0) / CLR.W 2(A0) / MOVEQ #1,D0 / SUBQ.B #1,$FF2A68
  glue_write16(g_cpu.a[0] + obj_state, uint16_t(xlat_move<16>(4)));
  xlat_account(kChMoveW_Imm_Ind);
  glue_read16(g_cpu.a[0] + obj_flag);
  glue_write16(g_cpu.a[0] + obj_flag, uint16_t(xlat_clr<16>()));
  xlat_account(kChClrW_D16);
  g_cpu.d[0] = xlat_move<32>(dir_up);
  xlat_account(kChMoveq);
  glue_write8(ram_homing_count.addr, uint8_t(xlat_sub<8>(1, glue_read8(ram_homing_count.addr))));
  xlat_account(game_charge_quick(8, kEaAbsL));
  // BNE out / MOVEQ #$1C,D2 / JSR $454C
  if (xlat_bcc(kCcNe)) goto L_out;
  g_cpu.d[2] = xlat_move<32>(snd_home);
  xlat_account(kChMoveq);
  if (!xlat_jsr_w(0x0038E6, 0x00454C)) return;
  goto L_out;

L_advance:
  // MOVEQ #0,D4 / MOVE.W D7,D0 / ADDI.W #$40,D6 / CMPI.W #$100,D6 / BGT.S cross
  g_cpu.d[4] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(g_cpu.d[7]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[6], xlat_add<16>(0x40, g_cpu.d[6]));
  xlat_account(kChImmW_Dn);
  xlat_cmp<16>(kUnitsPerTile, g_cpu.d[6]);
  xlat_account(kChCmpiW_Dn);
  if (!xlat_bcc(kCcGt)) {
    // MOVE.W D0,D7 / JSR $3AC6 / MOVE.W D7,D0 / BRA move
    xlat_put<16>(g_cpu.d[7], xlat_move<16>(g_cpu.d[0]));
    xlat_account(kChMove_Dn_Dn);
    if (!xlat_jsr_w(0x003A16, 0x003AC6)) return;
    xlat_put<16>(g_cpu.d[0], xlat_move<16>(g_cpu.d[7]));
    xlat_account(kChMove_Dn_Dn);
    xlat_bra();
    goto L_move;
  }
  // SUBI.W #$100,D6 / MOVEQ #$40,D2 / SUB.W D6,D2 / JSR $42E8 (to the boundary)
  xlat_put<16>(g_cpu.d[6], xlat_sub<16>(kUnitsPerTile, g_cpu.d[6]));
  xlat_account(kChImmW_Dn);
  g_cpu.d[2] = xlat_move<32>(0x40);
  xlat_account(kChMoveq);
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(g_cpu.d[6], g_cpu.d[2]));
  xlat_account(kChOpW_Dn_Dn);
  if (!xlat_jsr_w(0x003A0C, 0x0042E8)) return;

L_decide:
  if (++passes > kGameFutilePasses) goto L_futile;
  // MOVEQ #0,D6; outside the turn zone no decision
  g_cpu.d[6] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  game_obj_column_d2();
  game_cmp_d2(kTurnZoneRight);
  if (xlat_bcc(kCcGt)) goto L_advance;
  game_cmp_d2(kTurnZoneLeft);
  if (xlat_bcc(kCcLt)) goto L_advance;
  // CMPI.W #4,D0 / BGE vertical turn
  xlat_cmp<16>(4, g_cpu.d[0]);
  xlat_account(kChCmpiW_Dn);
  if (!xlat_bcc(kCcGe)) {
    // A horizontal turn.
    game_turn_start();
    // Frame-counter windows 360-479 and 1080-1199 reverse the preference;
    // from 1200 on the counter starts again.
    game_cmp_d2(360);
    if (!xlat_bcc(kCcLt)) {
      game_cmp_d2(480);
      if (xlat_bcc(kCcLt)) {
        game_addq_w(5, 1);
        xlat_bra();
      } else {
        game_cmp_d2(1080);
        if (!xlat_bcc(kCcLt)) {
          game_cmp_d2(1200);
          if (xlat_bcc(kCcLt)) {
            game_addq_w(5, 1);
            xlat_bra();
          } else {
            glue_read16(g_cpu.a[0] + obj_frame);
            glue_write16(g_cpu.a[0] + obj_frame, uint16_t(xlat_clr<16>()));
            xlat_account(kChClrW_D16);
          }
        }
      }
    }
    // Towards the centre column first.
    game_obj_column_d2();
    game_addq_w(5, 1);
    game_cmp_d2(kDenColumn);
    if (!xlat_bcc(kCcGt)) {
      game_pick_by_d5(dir_left, dir_right);
    } else {
      game_pick_by_d5(dir_right, dir_left);
    }
    // BLE advance, else the way is kept
    if (!game_turn_test(0x0039E6)) return;
    if (xlat_bcc(kCcLe)) goto L_advance;
    game_turn_refused();
    xlat_bra();
    goto L_advance;
  }
  {
    // A vertical turn.
    game_turn_start();
    // Windows 360-479 and 720-840 reverse the preference.
    game_cmp_d2(360);
    if (!xlat_bcc(kCcLt)) {
      game_cmp_d2(480);
      bool reverse = xlat_bcc(kCcLt);
      if (!reverse) {
        game_cmp_d2(720);
        if (!xlat_bcc(kCcLt)) {
          game_cmp_d2(840);
          reverse = !xlat_bcc(kCcGt);
        }
      }
      if (reverse) game_addq_w(5, 1);
    }
    // Towards the door row first.
    game_door_row(3);
    xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_y)));
    xlat_account(kChMoveW_D16_Dn);
    game_addq_w(5, 1);
    xlat_cmp<16>(g_cpu.d[3], g_cpu.d[2]);
    xlat_account(kChOpW_Dn_Dn);
    if (xlat_bcc(kCcLt)) {
      game_pick_by_d5(dir_up, dir_down);
    } else {
      game_pick_by_d5(dir_down, dir_up);
    }
    // BLE.S open, else the way is kept
    if (!game_turn_test(0x003966)) return;
    if (!xlat_bcc(kCcLe)) {
      game_turn_refused();
      xlat_bra();
      goto L_advance;
    }
    // CMPI.W #2,D5 / BGE advance: a reversed preference turns even on the door row
    xlat_cmp<16>(2, g_cpu.d[5]);
    xlat_account(kChCmpiW_Dn);
    if (xlat_bcc(kCcGe)) goto L_advance;
    // On the door row exactly the enemy keeps going sideways.
    game_door_row(1);
    xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_y)));
    xlat_account(kChMoveW_D16_Dn);
    xlat_cmp<16>(g_cpu.d[1], g_cpu.d[2]);
    xlat_account(kChOpW_Dn_Dn);
    if (xlat_bcc(kCcNe)) goto L_advance;
    game_turn_refused();
    xlat_bra();
    goto L_advance;
  }

L_move : {
  const int way = game_way_of_d0();
  // CMPI.W #2,D3 / BGT decide
  xlat_cmp<16>(2, g_cpu.d[3]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcGt)) goto L_decide;
  game_obj_step(kGameWays[way].field, 0x40, kGameWays[way].grows);
  if (way <= kGameWayLeft) game_enemy_tunnel(way == kGameWayRight);
  goto L_out;
}

L_futile:
  // Every way stayed blocked: wait and decide again next frame.
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(entry_direction));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[6], xlat_move<16>(kUnitsPerTile));
  xlat_account(kChMoveW_Imm_Dn);
  game_futile_stop(0x0037C6, glue_read8(g_cpu.a[5] + ram_enemy_index8.off) / 8);

L_out:
  xlat_rts();
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x0037C6, rom_0037C6},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit13 = game_unit_rows_of(kRows);
