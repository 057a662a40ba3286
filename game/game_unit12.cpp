// Translation unit 12 ($0034F0-$003780): enemy direction state and random choices.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"
#include "game/game_routines.h"

// rom_0034F0: the steering target of the enemy at A0 (a player object plus
// the offsets of two tables by enemy and direction), the distances to it in
// D2 (horizontal) and D1 (vertical), its sides in RAM $2A51/$2A52; the axis
// whose preferred way would reverse the enemy is blocked ($FFFFFFFF) and the
// other axis's side byte replaced by HV counter bit 7.
void rom_0034F0() {
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D4-D7/A1-A3,-(A7)
  xlat_movem_l_push(7, 0x0EF0);
  xlat_account(xlat_movem_push_charge(7));
  // MOVE.W D0,-(A7)
  g_cpu.a[7] -= 2;
  glue_write16(g_cpu.a[7], uint16_t(xlat_move<16>(g_cpu.d[0])));
  xlat_account(kChMoveW_Dn_Ind);
  // MOVEQ #0,D1
  g_cpu.d[1] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  // MOVE.B $2A69(A5),D1
  xlat_put<8>(g_cpu.d[1], xlat_move<8>(glue_read8(g_cpu.a[5] + ram_enemy_index8.off)));
  xlat_account(kChMoveW_D16_Dn);
  // LSR.W #1,D0
  xlat_put<16>(g_cpu.d[0], xlat_lsr<16>(g_cpu.d[0], 1));
  xlat_account(xlat_shift_charge(16, 1));
  // BEQ.S (no direction index to add)
  if (!xlat_bcc(kCcEq)) {
    // ADDQ.W #2,D0
    xlat_put<16>(g_cpu.d[0], xlat_add<16>(2, g_cpu.d[0]));
    xlat_account(kChQuickW_Dn);
    // ANDI.W #$FFFE,D0
    xlat_put<16>(g_cpu.d[0], xlat_and<16>(0xFFFE, g_cpu.d[0]));
    xlat_account(kChImmW_Dn);
    // ADD.W D0,D1
    xlat_put<16>(g_cpu.d[1], xlat_add<16>(g_cpu.d[0], g_cpu.d[1]));
    xlat_account(kChOpW_Dn_Dn);
  }
  // MOVEA.W D1,A3
  xlat_put_a<16>(3, g_cpu.d[1]);
  xlat_account(kChMovea_Rn_An);
  // MOVEQ #0,D0
  g_cpu.d[0] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  // LEA $1A53E,A1 / LEA $1A55E,A2
  g_cpu.a[1] = rom_target_dx;
  xlat_account(kChLea_AbsL);
  g_cpu.a[2] = rom_target_dy;
  xlat_account(kChLea_AbsL);
  // LEA $242A(A5),A4
  g_cpu.a[4] = g_cpu.a[5] + ram_player_obj(0).off;
  xlat_account(kChLea_D16);
  // MOVE.W $21C0(A5),D4
  xlat_put<16>(g_cpu.d[4], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_game_mode.off)));
  xlat_account(kChMoveW_D16_Dn);

  // One axis of a candidate: Dr = the distance from the enemy (A0) to player
  // object A4 plus the table offset at An + A3, on the record field at
  // `field`; put_side(1) when the target lies at the smaller coordinate.
  auto axis = [](int r, int an, uint16_t field, auto&& put_side) {
    // MOVE.W 0(An,A3.W),Dr
    xlat_put<16>(g_cpu.d[r], xlat_move<16>(glue_read16(g_cpu.a[an] + xlat_sext<16>(g_cpu.a[3]))));
    xlat_account(kChMoveW_Idx_Dn);
    // ADD.W field(A4),Dr
    xlat_put<16>(g_cpu.d[r], xlat_add<16>(glue_read16(g_cpu.a[4] + field), g_cpu.d[r]));
    xlat_account(kChOpW_D16_Dn);
    // CMP.W field(A0),Dr
    xlat_cmp<16>(glue_read16(g_cpu.a[0] + field), g_cpu.d[r]);
    xlat_account(kChOpW_D16_Dn);
    // BGE.S (target not at the smaller coordinate)
    if (!xlat_bcc(kCcGe)) {
      // MOVE.W field(A0),D3 / SUB.W Dr,D3 / MOVE.W D3,Dr
      xlat_put<16>(g_cpu.d[3], xlat_move<16>(glue_read16(g_cpu.a[0] + field)));
      xlat_account(kChMoveW_D16_Dn);
      xlat_put<16>(g_cpu.d[3], xlat_sub<16>(g_cpu.d[r], g_cpu.d[3]));
      xlat_account(kChOpW_Dn_Dn);
      xlat_put<16>(g_cpu.d[r], xlat_move<16>(g_cpu.d[3]));
      xlat_account(kChMove_Dn_Dn);
      put_side(1);
      // BRA.S
      xlat_bra();
    } else {
      // SUB.W field(A0),Dr
      xlat_put<16>(g_cpu.d[r], xlat_sub<16>(glue_read16(g_cpu.a[0] + field), g_cpu.d[r]));
      xlat_account(kChOpW_D16_Dn);
      put_side(0);
    }
  };
  // One candidate: horizontal distance into D<rx> (offsets at A1), vertical
  // into D<ry> (offsets at A2).
  auto measure = [&axis](int rx, int ry, auto&& put_left, auto&& put_above) {
    axis(rx, 1, obj_x, put_left);
    axis(ry, 2, obj_y, put_above);
  };
  // MOVE.B #n,$2A51(A5) / $2A52(A5)
  auto ram_side = [](RamVar v) {
    return [v](uint8_t n) {
      glue_write8(g_cpu.a[5] + v.off, uint8_t(xlat_move<8>(n)));
      xlat_account(kChMoveW_Imm_D16);
    };
  };
  // MOVE.B #n,Dn (the second candidate's sides)
  auto reg_side = [](int dn) {
    return [dn](uint8_t n) {
      xlat_put<8>(g_cpu.d[dn], xlat_move<8>(n));
      xlat_account(kChMoveW_Imm_Dn);
    };
  };

  // First candidate: player 1's object, unless a simultaneous game hides it.
  // CMPI.W #8,D4 / BLE.S
  xlat_cmp<16>(8, g_cpu.d[4]);
  xlat_account(kChCmpiW_Dn);
  bool first = xlat_bcc(kCcLe);
  if (!first) {
    // TST.W 8(A4) / BNE.S
    xlat_tst<16>(glue_read16(g_cpu.a[4] + obj_hidden));
    xlat_account(kChTstW_D16);
    first = !xlat_bcc(kCcNe);
  }
  if (first) {
    // ADDQ.W #1,D0
    xlat_put<16>(g_cpu.d[0], xlat_add<16>(1, g_cpu.d[0]));
    xlat_account(kChQuickW_Dn);
    measure(2, 1, ram_side(ram_target_left), ram_side(ram_target_above));
  }
  // Second candidate: player 2's object, only in a simultaneous game.
  // LEA $244A(A5),A4
  g_cpu.a[4] = g_cpu.a[5] + ram_player_obj(1).off;
  xlat_account(kChLea_D16);
  // CMPI.W #8,D4 / BLE.S pop
  xlat_cmp<16>(8, g_cpu.d[4]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcLe)) goto L_pop;
  // TST.W 8(A4) / BNE.S pop
  xlat_tst<16>(glue_read16(g_cpu.a[4] + obj_hidden));
  xlat_account(kChTstW_D16);
  if (xlat_bcc(kCcNe)) goto L_pop;
  // ADDQ.W #2,D0
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(2, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
  measure(4, 5, reg_side(6), reg_side(7));
  // CMPI.W #1,D0 / BEQ.S pop
  xlat_cmp<16>(1, g_cpu.d[0]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcEq)) goto L_pop;
  // CMPI.W #2,D0 / BEQ.S take_second
  xlat_cmp<16>(2, g_cpu.d[0]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcEq)) goto L_second;
  // Both qualify. MOVE.W D1,D0 / ADD.W D2,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(g_cpu.d[1]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(g_cpu.d[2], g_cpu.d[0]));
  xlat_account(kChOpW_Dn_Dn);
  // MOVE.W D4,D3
  xlat_put<16>(g_cpu.d[3], xlat_move<16>(g_cpu.d[4]));
  xlat_account(kChMove_Dn_Dn);
  // ADD.W D5,D5
  xlat_put<16>(g_cpu.d[5], xlat_add<16>(g_cpu.d[5], g_cpu.d[5]));
  xlat_account(kChOpW_Dn_Dn);
  // CMP.W D0,D3 / BLT.S take_second
  xlat_cmp<16>(g_cpu.d[0], g_cpu.d[3]);
  xlat_account(kChOpW_Dn_Dn);
  if (xlat_bcc(kCcLt)) goto L_second;
  // BRA.S pop
  xlat_bra();
  goto L_pop;
L_second:
  // MOVE.W D4,D2 / MOVE.B D6,$2A51(A5) / MOVE.W D5,D1 / MOVE.B D7,$2A52(A5)
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(g_cpu.d[4]));
  xlat_account(kChMove_Dn_Dn);
  glue_write8(g_cpu.a[5] + ram_target_left.off, uint8_t(xlat_move<8>(g_cpu.d[6])));
  xlat_account(kChMoveW_Dn_D16);
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(g_cpu.d[5]));
  xlat_account(kChMove_Dn_Dn);
  glue_write8(g_cpu.a[5] + ram_target_above.off, uint8_t(xlat_move<8>(g_cpu.d[7])));
  xlat_account(kChMoveW_Dn_D16);
L_pop:
  // MOVE.W (A7)+,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[7])));
  g_cpu.a[7] += 2;
  xlat_account(kChMoveW_Ind_Dn);
  // One axis's block test: when the side byte `side` is set and D0 has
  // bit_if_set, or it is clear and D0 has bit_if_clear, Dr = $FFFFFFFF and
  // the other axis's side byte gets HV counter bit 7. Returns whether it
  // blocked; charges the branch that leaves the test when it did not block
  // on the set side.
  auto block = [](RamVar side, uint32_t bit_if_set, uint32_t bit_if_clear, int r, RamVar other) {
    // TST.B side(A5) / BEQ.S; BTST #bit,D0 / BNE.S block (BEQ.S on the clear side)
    xlat_tst<8>(glue_read8(g_cpu.a[5] + side.off));
    xlat_account(kChTstW_D16);
    const bool set = !xlat_bcc(kCcEq);
    xlat_btst<32>(g_cpu.d[0], set ? bit_if_set : bit_if_clear);
    xlat_account(kChBtstImm_Dn);
    if (!xlat_bcc(kCcNe)) {
      if (set) xlat_bra();  // BRA.S past the block
      return false;
    }
    // MOVEQ #-1,Dr
    g_cpu.d[r] = xlat_move<32>(0xFFFFFFFF);
    xlat_account(kChMoveq);
    // MOVE.W $C00008,D4 / ANDI.W #$0080,D4 / MOVE.B D4,other(A5)
    xlat_put<16>(g_cpu.d[4], xlat_move<16>(glue_read16(hw_hv_counter)));
    xlat_account(kChMoveW_AbsL_Dn);
    xlat_put<16>(g_cpu.d[4], xlat_and<16>(0x0080, g_cpu.d[4]));
    xlat_account(kChImmW_Dn);
    glue_write8(g_cpu.a[5] + other.off, uint8_t(xlat_move<8>(g_cpu.d[4])));
    xlat_account(kChMoveW_Dn_D16);
    return true;
  };
  // Horizontal first (target left while moving right, or not left while
  // moving left); at most one axis is blocked.
  if (block(ram_target_left, 3, 2, 2, ram_target_above)) {
    xlat_bra();  // BRA.S restore
  } else {
    block(ram_target_above, 1, 0, 1, ram_target_left);
  }
  // MOVEM.L (A7)+,D4-D7/A1-A3
  xlat_movem_l_pop(7, 0x0EF0);
  xlat_account(xlat_movem_pop_charge(7));
  xlat_rts_k(k);
}

// rom_003674: the next byte of the random table into D2's low byte; the
// pointer wraps only when it lands exactly on the table's end. A byte with
// bit 1 set raises RAM $2A4E.
void rom_003674() {
  const int32_t k = xlat_take_unwind();
  // MOVE.L A2,-(A7)
  g_cpu.a[7] -= 4;
  glue_write32(g_cpu.a[7], g_cpu.a[2]);
  xlat_account(kChMoveL_Dn_Ind);
  // MOVEA.L $2A54(A5),A2
  g_cpu.a[2] = glue_read32(g_cpu.a[5] + ram_random_ptr.off);
  xlat_account(kChMoveaL_D16_An);
  // MOVE.B (A2)+,D2
  xlat_put<8>(g_cpu.d[2], xlat_move<8>(glue_read8(g_cpu.a[2])));
  g_cpu.a[2] += 1;
  xlat_account(kChMoveW_Ind_Dn);
  // CMPA.L #$1AA8A,A2 / BNE.S
  xlat_cmp<32>(rom_random_table + 0x100, g_cpu.a[2]);
  xlat_account(kChCmpaL_Imm_An);
  if (!xlat_bcc(kCcNe)) {
    // LEA $1A98A,A2
    g_cpu.a[2] = rom_random_table;
    xlat_account(kChLea_AbsL);
  }
  // MOVE.L A2,$2A54(A5)
  glue_write32(g_cpu.a[5] + ram_random_ptr.off, g_cpu.a[2]);
  xlat_account(kChMoveL_Dn_D16);
  // BTST #1,D2 / BEQ.S
  xlat_btst<32>(g_cpu.d[2], 1);
  xlat_account(kChBtstImm_Dn);
  if (!xlat_bcc(kCcEq)) {
    // MOVE.B #1,$2A4E(A5)
    glue_write8(g_cpu.a[5] + ram_search_count.off, uint8_t(xlat_move<8>(1)));
    xlat_account(kChMoveW_Imm_D16);
  }
  // MOVEA.L (A7)+,A2
  g_cpu.a[2] = glue_read32(g_cpu.a[7]);
  g_cpu.a[7] += 4;
  xlat_account(kChMoveaL_Ind_An);
  xlat_rts_k(k);
}

// rom_00369E: every enemy in state 0 that is not frightened turns round
// (mirrored tile progress, opposite direction); the reversal countdown is
// reloaded whether or not any enemy turned.
void rom_00369E() {
  static constexpr uint32_t kSites[4] = {0x0036C6, 0x0036EE, 0x003716, 0x00373E};
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D0-D1/A0,-(A7)
  xlat_movem_l_push(7, 0x0103);
  xlat_account(xlat_movem_push_charge(3));
  // LEA $23EA(A5),A0
  g_cpu.a[0] = g_cpu.a[5] + ram_enemy_obj(0).off;
  xlat_account(kChLea_D16);
  for (uint16_t i = 0; i < 4; ++i) {
    const RamVar progress = ram_enemy_progress.at(i);
    const RamVar dir = ram_enemy_dir.at(i);
    // TST.W (A0) / BNE.S next
    xlat_tst<16>(glue_read16(g_cpu.a[0]));
    xlat_account(kChTstW_Ind);
    if (!xlat_bcc(kCcNe)) {
      // TST.W 2(A0) / BNE.S next
      xlat_tst<16>(glue_read16(g_cpu.a[0] + obj_flag));
      xlat_account(kChTstW_D16);
      if (!xlat_bcc(kCcNe)) {
        // MOVE.W #$100,D1 / SUB.W progress(A5),D1 / MOVE.W D1,progress(A5)
        xlat_put<16>(g_cpu.d[1], xlat_move<16>(0x100));
        xlat_account(kChMoveW_Imm_Dn);
        xlat_put<16>(g_cpu.d[1], xlat_sub<16>(glue_read16(g_cpu.a[5] + progress.off), g_cpu.d[1]));
        xlat_account(kChOpW_D16_Dn);
        glue_write16(g_cpu.a[5] + progress.off, uint16_t(xlat_move<16>(g_cpu.d[1])));
        xlat_account(kChMoveW_Dn_D16);
        // MOVE.W dir(A5),D0 / BSR.W $00375E / MOVE.W D0,dir(A5)
        xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + dir.off)));
        xlat_account(kChMoveW_D16_Dn);
        if (!xlat_bsr_w(kSites[i], 0x00375E)) return;
        glue_write16(g_cpu.a[5] + dir.off, uint16_t(xlat_move<16>(g_cpu.d[0])));
        xlat_account(kChMoveW_Dn_D16);
      }
    }
    if (i < 3) {
      // LEA 16(A0),A0
      g_cpu.a[0] += kObjSize;
      xlat_account(kChLea_D16);
    }
  }
  // MOVE.W #$654,$2A34(A5)
  glue_write16(g_cpu.a[5] + ram_reversal_countdown.off, uint16_t(xlat_move<16>(0x654)));
  xlat_account(kChMoveW_Imm_D16);
  // MOVEM.L (A7)+,D0-D1/A0
  xlat_movem_l_pop(7, 0x0103);
  xlat_account(xlat_movem_pop_charge(3));
  xlat_rts_k(k);
}

// rom_003752: D2 = $100 - D1 (the rest of a tile step) and D0 turned to the
// opposite direction.
void rom_003752() {
  // MOVE.W #$100,D2 / SUB.W D1,D2
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(0x100));
  xlat_account(kChMoveW_Imm_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(g_cpu.d[1], g_cpu.d[2]));
  xlat_account(kChOpW_Dn_Dn);
  // BSR.W $00375E
  if (!xlat_bsr_w(0x003758, 0x00375E)) return;
  xlat_rts();
}

// rom_00375E: the opposite of the direction word in D0 (whole register);
// bits 3, 2 and 0 are tested in that order, anything else turns up.
void rom_00375E() {
  static constexpr struct {
    uint32_t bit, opposite;
  } kTests[3] = {{3, dir_left}, {2, dir_right}, {0, dir_down}};
  for (const auto& t : kTests) {
    // BTST #bit,D0 / BEQ.S next
    xlat_btst<32>(g_cpu.d[0], t.bit);
    xlat_account(kChBtstImm_Dn);
    if (!xlat_bcc(kCcEq)) {
      // MOVEQ #opposite,D0 / RTS
      g_cpu.d[0] = xlat_move<32>(t.opposite);
      xlat_account(kChMoveq);
      xlat_rts();
      return;
    }
  }
  // MOVEQ #1,D0 / RTS
  g_cpu.d[0] = xlat_move<32>(dir_up);
  xlat_account(kChMoveq);
  xlat_rts();
}

// rom_003780: an enemy on a slow-zone row at or outside that row's bounds
// moves at half speed (D5's low word halved); only the first list row that
// matches the enemy's row is looked at.
void rom_003780() {
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D0-D1/A1-A2,-(A7)
  xlat_movem_l_push(7, 0x0603);
  xlat_account(xlat_movem_push_charge(4));
  // LEA $1054(A5),A1 / LEA $105C(A5),A2
  g_cpu.a[1] = g_cpu.a[5] + ram_side_rows.base.off;
  xlat_account(kChLea_D16);
  g_cpu.a[2] = g_cpu.a[5] + ram_side_left.base.off;
  xlat_account(kChLea_D16);
  for (;;) {
    // MOVE.W (A1)+,D0 / BEQ.S out
    xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[1])));
    g_cpu.a[1] += 2;
    xlat_account(kChMoveW_Ind_Dn);
    if (xlat_bcc(kCcEq)) goto L_out;
    // MOVE.W $000E(A5),D1 / SUBI.W #$100,D1
    xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_vscroll.off)));
    xlat_account(kChMoveW_D16_Dn);
    xlat_put<16>(g_cpu.d[1], xlat_sub<16>(kScrollHome, g_cpu.d[1]));
    xlat_account(kChImmW_Dn);
    // SUB.W D1,D0 / LSR.W #5,D0
    xlat_put<16>(g_cpu.d[0], xlat_sub<16>(g_cpu.d[1], g_cpu.d[0]));
    xlat_account(kChOpW_Dn_Dn);
    xlat_put<16>(g_cpu.d[0], xlat_lsr<16>(g_cpu.d[0], 5));
    xlat_account(xlat_shift_charge(16, 5));
    // MOVE.W 6(A0),D1 / LSR.W #5,D1
    xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_y)));
    xlat_account(kChMoveW_D16_Dn);
    xlat_put<16>(g_cpu.d[1], xlat_lsr<16>(g_cpu.d[1], 5));
    xlat_account(xlat_shift_charge(16, 5));
    // CMP.W D1,D0 / BEQ.S match
    xlat_cmp<16>(g_cpu.d[1], g_cpu.d[0]);
    xlat_account(kChOpW_Dn_Dn);
    if (xlat_bcc(kCcEq)) break;
    // ADDQ.W #4,A2 / BRA.S loop
    g_cpu.a[2] += 4;
    xlat_account(kChAddqAn);
    xlat_bra();
  }
  // MOVE.W 4(A0),D0 / LSR.W #5,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_x)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[0], xlat_lsr<16>(g_cpu.d[0], 5));
  xlat_account(xlat_shift_charge(16, 5));
  // CMP.W (A2)+,D0 / BLE.S slow
  xlat_cmp<16>(glue_read16(g_cpu.a[2]), g_cpu.d[0]);
  g_cpu.a[2] += 2;
  xlat_account(kChOpW_Ind_Dn);
  if (!xlat_bcc(kCcLe)) {
    // CMP.W (A2),D0 / BLT.S out
    xlat_cmp<16>(glue_read16(g_cpu.a[2]), g_cpu.d[0]);
    xlat_account(kChOpW_Ind_Dn);
    if (xlat_bcc(kCcLt)) goto L_out;
  }
  // LSR.W #1,D5
  xlat_put<16>(g_cpu.d[5], xlat_lsr<16>(g_cpu.d[5], 1));
  xlat_account(xlat_shift_charge(16, 1));
L_out:
  // MOVEM.L (A7)+,D0-D1/A1-A2
  xlat_movem_l_pop(7, 0x0603);
  xlat_account(xlat_movem_pop_charge(4));
  xlat_rts_k(k);
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x0034F0, rom_0034F0},
    {0x003674, rom_003674},
    {0x00369E, rom_00369E},
    {0x003752, rom_003752},
    {0x00375E, rom_00375E},
    {0x003780, rom_003780},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit12 = game_unit_rows_of(kRows);
