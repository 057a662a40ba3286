// Translation unit 9 ($002828-$00284C): the proximity test, the vertical scroll and the bonus item.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"
#include "game/game_routines.h"
#include "game/game_ops.h"

// rom_002828: one axis of a contact test: D2.w = |D2.w - D1.w|, and D4.w + 1
// when that is at most D7.w (signed; -32768 stays negative and counts).
void rom_002828() {
  // SUB.W D1,D2 / BPL.S keep / NOT.W D2 / ADDQ.W #1,D2
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(g_cpu.d[1], g_cpu.d[2]));
  xlat_account(kChOpW_Dn_Dn);
  if (!xlat_bcc(kCcPl)) {
    xlat_put<16>(g_cpu.d[2], xlat_not<16>(g_cpu.d[2]));
    xlat_account(kChClrW_Dn);
    game_addq_w(2, 1);
  }
  // CMP.W D7,D2 / BGT.S far / ADDQ.W #1,D4
  xlat_cmp<16>(g_cpu.d[7], g_cpu.d[2]);
  xlat_account(kChOpW_Dn_Dn);
  if (!xlat_bcc(kCcGt)) game_addq_w(4, 1);
  xlat_rts();
}

// rom_002838: both planes' vertical scroll from the scroll position.
void rom_002838() {
  // MOVE.L #$40000010,4(A6)
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(hw_cmd_vsram_write0));
  xlat_account(kChMoveL_Imm_D16);
  // MOVE.W $000E(A5),D0 / LSR.W #5,D0 / MOVE.W D0,(A6) / MOVE.W D0,(A6)
  game_load_w(0, ram_vscroll);
  xlat_put<16>(g_cpu.d[0], xlat_lsr<16>(g_cpu.d[0], 5));
  xlat_account(xlat_shift_charge(16, 5));
  game_put_dn(0);
  game_put_dn(0);
  xlat_rts();
}

namespace {
// MOVE.W d16(An),Dn / LSR.W #5,Dn: a coordinate in whole pixels.
void pixels(int dn, int an, uint16_t disp) {
  game_load_an(dn, an, disp);
  xlat_put<16>(g_cpu.d[dn], xlat_lsr<16>(g_cpu.d[dn], 5));
  xlat_account(xlat_shift_charge(16, 5));
}
void pixels_ram(int dn, RamVar v) {
  game_load_w(dn, v);
  xlat_put<16>(g_cpu.d[dn], xlat_lsr<16>(g_cpu.d[dn], 5));
  xlat_account(xlat_shift_charge(16, 5));
}
// SUB.W Ds,Dd / BPL.S / NEG.W Dd / MOVE.W #far,pref(A5): the distance on one
// axis and the preferred direction toward the target.
void distance(int dd, int ds, RamVar pref, uint16_t far) {
  xlat_put<16>(g_cpu.d[dd], xlat_sub<16>(g_cpu.d[ds], g_cpu.d[dd]));
  xlat_account(kChOpW_Dn_Dn);
  if (xlat_bcc(kCcPl)) return;
  xlat_put<16>(g_cpu.d[dd], xlat_neg<16>(g_cpu.d[dd]));
  xlat_account(kChClrW_Dn);
  game_move_w_imm(pref, far);
}
// MOVE.W D0,D7 / JSR $003AC6 / CMPI.W #2,D3 / BLE.S open: the direction in
// D0 tried. *open tells whether the way is free; false on an unwind.
bool try_way(uint32_t site, bool* open) {
  game_move_w_dn(0, 7);
  if (!xlat_jsr_w(site, 0x003AC6)) return false;
  game_cmpi_w_d(3, cell_power);
  *open = xlat_bcc(kCcLe);
  return true;
}
// MOVE.W v(A5),D0 then try_way.
bool try_ram(RamVar v, uint32_t site, bool* open) {
  game_load_w(0, v);
  return try_way(site, open);
}
// The searches: ADDQ.B #1,$2A4E(A5) / BTST #0,$2A4E(A5) / (first or second) /
// try / CMPI.B #2,$2A4E(A5) / BLT.S again / MOVE.W $2A36(A5),D7 / MOVEQ #0,D3:
// `odd` on the odd attempts, `even` on the even ones, then the current
// direction untested.
bool search(uint16_t odd, uint16_t even, uint32_t site) {
  for (;;) {
    const uint32_t a = game_a5(ram_search_count);
    glue_write8(a, uint8_t(xlat_add<8>(1, glue_read8(a))));
    xlat_account(kChQuickW_D16);
    game_btst_b(ram_search_count, 0);
    game_moveq(0, int8_t(xlat_bcc(kCcNe) ? odd : even));
    bool open = false;
    if (!try_way(site, &open)) return false;
    if (open) return true;
    game_cmpi_b(ram_search_count, 2);
    if (!xlat_bcc(kCcLt)) break;
  }
  game_load_w(7, ram_bonus_dir);
  game_moveq(3, 0);
  return true;
}
// One rule set of a decision: the preferred direction of its first axis is
// tried when the current direction already is it or runs along the other
// axis, then the current direction, then the other axis's preferred one;
// each failure ends in the search of the axis it was on.
struct BonusRules {
  RamVar first, second;           // preferred directions
  bool first_on_horizontal;       // the current direction counts as crossing when on this axis
  uint32_t site_first, site_current, site_second;
  bool first_clears_arrived;      // CLR.W $107A(A5) when the first try is open
};
constexpr BonusRules kHorizontalFirst{ram_bonus_pref_h, ram_bonus_pref_v, false, 0x002B68, 0x002B7C, 0x002B90, false};
constexpr BonusRules kVerticalFirst{ram_bonus_pref_v, ram_bonus_pref_h, true, 0x002AC4, 0x002AE0, 0x002AF6, true};
// The search along the axis of a direction word's kind.
bool search_axis(bool horizontal) {
  return horizontal ? search(dir_right, dir_left, 0x002B24) : search(dir_down, dir_up, 0x002A82);
}
// MOVE.W first(A5),D0 / MOVE.W $2A36(A5),D7 / CMP.W D0,D7 / BEQ.S try /
// CMPI.W #4,D7 / Bcc second, then the tries as the struct says.
bool bonus_rules(const BonusRules& r) {
  const bool first_horizontal = !r.first_on_horizontal;
  game_load_w(0, r.first);
  game_load_w(7, ram_bonus_dir);
  xlat_cmp<16>(g_cpu.d[0], g_cpu.d[7]);
  xlat_account(kChOpW_Dn_Dn);
  bool first = xlat_bcc(kCcEq);
  if (!first) {
    game_cmpi_w_d(7, 4);
    first = r.first_on_horizontal ? !xlat_bcc(kCcLt) : xlat_bcc(kCcLt);
  }
  bool open = false;
  if (first) {
    if (!try_way(r.site_first, &open)) return false;
    if (open) {
      if (r.first_clears_arrived) game_clr_w(ram_bonus_arrived);
      return true;
    }
    // MOVE.W $2A36(A5),D0 / CMP.W first(A5),D0 / BEQ.S second / (try it)
    game_load_w(0, ram_bonus_dir);
    xlat_cmp<16>(glue_read16(game_a5(r.first)), g_cpu.d[0]);
    xlat_account(kChOpW_D16_Dn);
    if (!xlat_bcc(kCcEq)) {
      if (!try_way(r.site_current, &open)) return false;
      if (open) return true;
      return search_axis(first_horizontal);
    }
  }
  if (!try_ram(r.second, r.site_second, &open)) return false;
  if (open) return true;
  return search_axis(!first_horizontal);
}
// The bonus item's decision at a tile boundary (A0 its record): D7 = the
// direction to go on in. False on an unwind.
bool bonus_decide() {
  // MOVE.W 4(A0),D3 / LSR.W #5,D3 / CMPI.W #$15C,D3 / BGT.S out / CMPI.W #$94,D3 / BLT.S out
  pixels(3, 0, obj_x);
  game_cmpi_w_d(3, 0x15C);
  if (xlat_bcc(kCcGt)) return true;
  game_cmpi_w_d(3, 0x94);
  if (xlat_bcc(kCcLt)) return true;
  // MOVE.W $107C(A5),D1 / CMPI.W #4,D1 / BLT.S home
  game_load_w(1, ram_bonus_arrivals);
  game_cmpi_w_d(1, 4);
  bool vertical_first;
  if (!xlat_bcc(kCcLt)) {
    // The start point.
    game_move_w_imm(ram_bonus_pref_h, dir_left);
    pixels(2, 0, obj_x);
    pixels_ram(1, ram_bonus_start_x);
    distance(2, 1, ram_bonus_pref_h, dir_right);
    game_move_w_imm(ram_bonus_pref_v, dir_up);
    pixels(3, 0, obj_y);
    pixels_ram(1, ram_bonus_start_y);
    distance(3, 1, ram_bonus_pref_v, dir_down);
    // CMP.W D2,D3 / BGT vertical
    xlat_cmp<16>(g_cpu.d[2], g_cpu.d[3]);
    xlat_account(kChOpW_Dn_Dn);
    vertical_first = xlat_bcc(kCcGt);
  } else {
    // The home cell: MOVE.W $2A0A(A5),D1 / LSR.W #5,D1 / MOVE.W $000E(A5),D2 /
    // SUBI.W #$100,D2 / LSR.W #5,D2 / SUB.W D2,D1
    pixels_ram(1, ram_door_row);
    game_load_w(2, ram_vscroll);
    xlat_put<16>(g_cpu.d[2], xlat_sub<16>(kScrollHome, g_cpu.d[2]));
    xlat_account(kChImmW_Dn);
    xlat_put<16>(g_cpu.d[2], xlat_lsr<16>(g_cpu.d[2], 5));
    xlat_account(xlat_shift_charge(16, 5));
    xlat_put<16>(g_cpu.d[1], xlat_sub<16>(g_cpu.d[2], g_cpu.d[1]));
    xlat_account(kChOpW_Dn_Dn);
    // MOVE.W #4,$1076(A5) / (x >> 5) - $FC
    game_move_w_imm(ram_bonus_pref_h, dir_left);
    pixels(2, 0, obj_x);
    xlat_put<16>(g_cpu.d[2], xlat_sub<16>(0xFC, g_cpu.d[2]));
    xlat_account(kChImmW_Dn);
    if (!xlat_bcc(kCcPl)) {
      xlat_put<16>(g_cpu.d[2], xlat_neg<16>(g_cpu.d[2]));
      xlat_account(kChClrW_Dn);
      game_move_w_imm(ram_bonus_pref_h, dir_right);
    }
    game_move_w_imm(ram_bonus_pref_v, dir_up);
    pixels(3, 0, obj_y);
    distance(3, 1, ram_bonus_pref_v, dir_down);
    // TST.W D3 / BNE.S compare / MOVE.W #2,$1078(A5) / TST.W $107A(A5) / BNE vertical
    xlat_tst<16>(g_cpu.d[3]);
    xlat_account(kChTst_Dn);
    bool decided = false;
    vertical_first = false;
    if (!xlat_bcc(kCcNe)) {
      game_move_w_imm(ram_bonus_pref_v, dir_down);
      game_tst_w(ram_bonus_arrived);
      if (!xlat_bcc(kCcEq)) vertical_first = decided = true;
    }
    if (!decided) {
      xlat_cmp<16>(g_cpu.d[2], g_cpu.d[3]);
      xlat_account(kChOpW_Dn_Dn);
      vertical_first = xlat_bcc(kCcGt);
    }
  }
  // The arrival bookkeeping of each rule set:
  //   horizontal: TST.W D2 / BNE.S / TST.W D3 / BNE.S / MOVE.W #1,$107A(A5) / ADDQ.W #1,$107C(A5)
  //   vertical:   TST.W D2 / BNE.S / TST.W $107C(A5) / BEQ.S / ADDQ.W #1,$107C(A5)
  xlat_tst<16>(g_cpu.d[2]);
  xlat_account(kChTst_Dn);
  if (xlat_bcc(kCcEq)) {
    if (vertical_first) {
      game_tst_w(ram_bonus_arrivals);
      if (!xlat_bcc(kCcEq)) game_addq_w(ram_bonus_arrivals, 1);
    } else {
      xlat_tst<16>(g_cpu.d[3]);
      xlat_account(kChTst_Dn);
      if (xlat_bcc(kCcEq)) {
        game_move_w_imm(ram_bonus_arrived, 1);
        game_addq_w(ram_bonus_arrivals, 1);
      }
    }
  }
  return bonus_rules(vertical_first ? kVerticalFirst : kHorizontalFirst);
}
// JSR $003674 / ANDI.W #mask,D2 / BEQ.S again: a random kind of 1 to mask.
// No guard: a random table without a usable byte loops for ever, as the game
// does.
bool random_kind(uint32_t site, uint16_t mask) {
  do {
    if (!xlat_jsr_w(site, 0x003674)) return false;
    xlat_put<16>(g_cpu.d[2], xlat_and<16>(mask, g_cpu.d[2]));
    xlat_account(kChImmW_Dn);
  } while (xlat_bcc(kCcEq));
  game_move_w_dn(2, 0);
  return true;
}
}  // namespace

// rom_00284C: the bonus item's frame: waiting for a threshold of eaten dots
// (and counting down the points shown after it was eaten), the entrance at a
// side of an entry row, then 12 units a frame with a bounce, steering at each
// tile boundary toward the home cell and, after four arrivals, back toward
// the start point, until it leaves through a side.
void rom_00284C() {
  // TST.W $106C(A5) / BNE.S enter
  game_tst_w(ram_bonus_active);
  if (xlat_bcc(kCcEq)) {
    // MOVE.W $107E(A5),D0 / LEA $106E(A5),A1 / CMP.W (A1),D0 / BEQ.S hit /
    // LEA $1070(A5),A1 / CMP.W (A1),D0 / BEQ.S hit
    game_load_w(0, ram_dots_eaten);
    bool hit = false;
    for (uint16_t i = 0; i < 2 && !hit; ++i) {
      game_lea_a5(1, ram_bonus_threshold.at(i));
      xlat_cmp<16>(glue_read16(g_cpu.a[1]), g_cpu.d[0]);
      xlat_account(kChOpW_Ind_Dn);
      hit = xlat_bcc(kCcEq);
    }
    if (hit) {
      // MOVE.W #$FFFF,(A1)
      glue_write16(g_cpu.a[1], uint16_t(xlat_move<16>(0xFFFF)));
      xlat_account(kChMoveW_Imm_Ind);
    } else {
      // The points countdown: LEA $246A(A5),A0 / TST.W 8(A0) / BNE.S end /
      // SUBQ.W #1,(A0) / BNE.S end / MOVE.W #1,8(A0)
      game_lea_a5(0, ram_obj(slot_bonus));
      game_tst_an(0, obj_hidden);
      if (!xlat_bcc(kCcNe)) {
        glue_write16(g_cpu.a[0], uint16_t(xlat_sub<16>(1, glue_read16(g_cpu.a[0]))));
        xlat_account(game_charge_quick(16, kEaInd));
        if (!xlat_bcc(kCcNe)) game_move_w_imm_an(0, obj_hidden, 1);
      }
      goto L_end;
    }
  }
  // LEA $246A(A5),A0 / TST.W 8(A0) / BEQ.S move
  game_lea_a5(0, ram_obj(slot_bonus));
  game_tst_an(0, obj_hidden);
  if (!xlat_bcc(kCcEq)) {
    // ---- the entrance ----
    // MOVE.W #1,$106C(A5) / LEA $1A492,A1 / MOVE.L A1,$2A3A(A5)
    game_move_w_imm(ram_bonus_active, 1);
    game_lea_abs(1, rom_bounce_heights);
    glue_write32(game_a5(ram_bounce_ptr), xlat_move<32>(g_cpu.a[1]));
    xlat_account(kChMoveL_Dn_D16);
    // LEA $1054(A5),A1 / JSR $003674 / ANDI.W #6,D2 / LEA 0(A1,D2.W),A2 /
    // TST.W (A2) / BNE.S / MOVEA.L A1,A2
    game_lea_a5(1, ram_side_rows.at(0));
    if (!xlat_jsr_w(0x0028AE, 0x003674)) return;
    xlat_put<16>(g_cpu.d[2], xlat_and<16>(6, g_cpu.d[2]));
    xlat_account(kChImmW_Dn);
    g_cpu.a[2] = g_cpu.a[1] + xlat_sext<16>(g_cpu.d[2]);
    xlat_account(kChLea_Idx);
    game_tst_an(2, 0);
    if (xlat_bcc(kCcEq)) {
      g_cpu.a[2] = g_cpu.a[1];
      xlat_account(kChMovea_Rn_An);
    }
    // BTST #1,D2 / BEQ.S left: the side by the random bit
    xlat_btst<32>(g_cpu.d[2], 1);
    xlat_account(kChBtstImm_Dn);
    const bool right = !xlat_bcc(kCcEq);
    const uint16_t x = right ? 0x2D80 : 0x1080, dir = right ? dir_left : dir_right;
    game_move_w_imm_an(0, obj_x, x);
    game_move_w_imm(ram_bonus_start_x, x);
    game_move_w_imm(ram_bonus_dir, dir);
    game_move_w_imm(ram_bonus_pref_h, dir);
    if (right) xlat_bra();
    // MOVE.W $000E(A5),D4 / SUBI.W #$100,D4 / MOVE.W (A2),D0 / SUB.W D4,D0 /
    // MOVE.W D0,6(A0) / MOVE.W D0,$1074(A5) / CLR.W 8(A0)
    game_load_w(4, ram_vscroll);
    xlat_put<16>(g_cpu.d[4], xlat_sub<16>(kScrollHome, g_cpu.d[4]));
    xlat_account(kChImmW_Dn);
    xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[2])));
    xlat_account(kChMoveW_Ind_Dn);
    xlat_put<16>(g_cpu.d[0], xlat_sub<16>(g_cpu.d[4], g_cpu.d[0]));
    xlat_account(kChOpW_Dn_Dn);
    game_store_an(0, 0, obj_y);
    game_store_w(0, ram_bonus_start_y);
    game_clr_an(0, obj_hidden);
    // The kind: MOVE.W $104C(A5),D0 / CMPI.W #8,D0 / BLT.S kind / MOVE.W $21C6(A5),D1 /
    // CMPI.W #16,D1 / BEQ.S long / (1 to 7) ... long: CMPI.W #15,D0 / BLT.S kind /
    // (1 to 15) / CMPI.W #15,D0 / BLT.S kind / SUBQ.W #1,D0
    game_load_w(0, ram_level);
    game_cmpi_w_d(0, 8);
    if (!xlat_bcc(kCcLt)) {
      game_load_w(1, ram_maze_set);
      game_cmpi_w_d(1, kMazeSetLast);
      if (xlat_bcc(kCcNe)) {
        if (!random_kind(0x002940, 7)) return;
      } else {
        game_cmpi_w_d(0, 15);
        if (!xlat_bcc(kCcLt)) {
          if (!random_kind(0x00292A, 15)) return;
          game_cmpi_w_d(0, 15);
          if (!xlat_bcc(kCcLt)) game_subq_w(0, 1);
        }
      }
    }
    // SUBQ.W #1,D0 / MOVE.W D0,$1052(A5) / LSL.W #2,D0 / ADDI.W #$6158,D0 / MOVE.W D0,12(A0)
    game_subq_w(0, 1);
    game_store_w(0, ram_bonus_kind);
    xlat_put<16>(g_cpu.d[0], xlat_lsl<16>(g_cpu.d[0], 2));
    xlat_account(xlat_shift_charge(16, 2));
    xlat_put<16>(g_cpu.d[0], xlat_add<16>(0x6158, g_cpu.d[0]));
    xlat_account(kChImmW_Dn);
    game_store_an(0, 0, obj_attr);
    // CLR.W $2A38(A5) / CLR.W $107A(A5) / CLR.W $107C(A5)
    game_clr_w(ram_bonus_progress);
    game_clr_w(ram_bonus_arrived);
    game_clr_w(ram_bonus_arrivals);
  }
  // ---- the moving frame ----
  // MOVE.W $2A38(A5),D6 / MOVE.W $2A36(A5),D0 / MOVE.W D0,D7 / CLR.W $2A4E(A5) / MOVEQ #0,D4
  game_load_w(6, ram_bonus_progress);
  game_load_w(0, ram_bonus_dir);
  game_move_w_dn(0, 7);
  game_clr_w(ram_at(ram_search_count.off));
  game_moveq(4, 0);
  // The bounce height comes off: MOVEA.L $2A3A(A5),A1 / MOVE.W (A1),D1 /
  // ADD.W D1,6(A0) / ADDQ.L #2,$2A3A(A5)
  g_cpu.a[1] = glue_read32(game_a5(ram_bounce_ptr));
  xlat_account(kChMoveaL_D16_An);
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[1])));
  xlat_account(kChMoveW_Ind_Dn);
  glue_write16(g_cpu.a[0] + obj_y, uint16_t(xlat_add<16>(g_cpu.d[1], glue_read16(g_cpu.a[0] + obj_y))));
  xlat_account(kChOpW_Dn_D16);
  glue_write32(game_a5(ram_bounce_ptr), xlat_add<32>(2, glue_read32(game_a5(ram_bounce_ptr))));
  xlat_account(kChQuickL_D16);
  // CMPI.W #$100,D6 / BLT.S step / MOVEQ #0,D6 / (decide)
  game_cmpi_w_d(6, kUnitsPerTile);
  if (!xlat_bcc(kCcLt)) {
    game_moveq(6, 0);
    if (!bonus_decide()) return;
  }
  for (;;) {
    // MOVE.W D7,D0 / TST.W D4 / BNE.S rest
    game_move_w_dn(7, 0);
    xlat_tst<16>(g_cpu.d[4]);
    xlat_account(kChTst_Dn);
    if (!xlat_bcc(kCcEq)) {
      // MOVE.W D4,D2: the overshoot after the decision
      game_move_w_dn(4, 2);
      break;
    }
    // ADDI.W #12,D6 / CMPI.W #$100,D6 / BLE.S whole
    xlat_put<16>(g_cpu.d[6], xlat_add<16>(12, g_cpu.d[6]));
    xlat_account(kChImmW_Dn);
    game_cmpi_w_d(6, kUnitsPerTile);
    if (xlat_bcc(kCcLe)) {
      game_moveq(2, 12);
      break;
    }
    // SUBI.W #$100,D6 / MOVE.W D6,D4 / MOVEQ #12,D2 / SUB.W D6,D2 / JSR $0042E8 / (decide)
    xlat_put<16>(g_cpu.d[6], xlat_sub<16>(kUnitsPerTile, g_cpu.d[6]));
    xlat_account(kChImmW_Dn);
    game_move_w_dn(6, 4);
    game_moveq(2, 12);
    xlat_put<16>(g_cpu.d[2], xlat_sub<16>(g_cpu.d[6], g_cpu.d[2]));
    xlat_account(kChOpW_Dn_Dn);
    if (!xlat_jsr_w(0x002BB8, 0x0042E8)) return;
    if (!bonus_decide()) return;
  }
  // The step, by the first of bits 3, 2 and 0 of D0, else down.
  {
    const int way = game_way_of_d0();
    const GameWay& w = kGameWays[way];
    const uint32_t a = g_cpu.a[0] + w.field;
    const uint32_t v = glue_read16(a);
    glue_write16(a, uint16_t(w.grows ? xlat_add<16>(g_cpu.d[2], v) : xlat_sub<16>(g_cpu.d[2], v)));
    xlat_account(kChOpW_Dn_D16);
    if (way <= kGameWayLeft) {
      // MOVE.W 4(A0),D1 / LSR.W #5,D1 / CMPI.W #$16C,D1 / BLT.S (CMPI.W #$84,D1 / BGT.S) /
      // CLR.W $106C(A5) / MOVE.W #1,8(A0)
      const bool right = way == kGameWayRight;
      pixels(1, 0, obj_x);
      game_cmpi_w_d(1, right ? 0x16C : 0x84);
      if (!xlat_bcc(right ? kCcLt : kCcGt)) {
        game_clr_w(ram_bonus_active);
        game_move_w_imm_an(0, obj_hidden, 1);
      }
    }
  }
  // The bounce height goes on: MOVEA.L $2A3A(A5),A1 / MOVE.W (A1),D1 / BPL.S /
  // LEA $1A492,A1 / MOVE.L A1,$2A3A(A5) / MOVEQ #$12,D2 / JSR $00454C / MOVEQ #0,D1 /
  // SUB.W D1,6(A0)
  g_cpu.a[1] = glue_read32(game_a5(ram_bounce_ptr));
  xlat_account(kChMoveaL_D16_An);
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[1])));
  xlat_account(kChMoveW_Ind_Dn);
  if (!xlat_bcc(kCcPl)) {
    game_lea_abs(1, rom_bounce_heights);
    glue_write32(game_a5(ram_bounce_ptr), xlat_move<32>(g_cpu.a[1]));
    xlat_account(kChMoveL_Dn_D16);
    game_moveq(2, snd_bounce);
    if (!xlat_jsr_w(0x002C66, 0x00454C)) return;
    game_moveq(1, 0);
  }
  glue_write16(g_cpu.a[0] + obj_y, uint16_t(xlat_sub<16>(g_cpu.d[1], glue_read16(g_cpu.a[0] + obj_y))));
  xlat_account(kChOpW_Dn_D16);
L_end:
  // MOVE.W D6,$2A38(A5) / MOVE.W D0,$2A36(A5)
  game_store_w(6, ram_bonus_progress);
  game_store_w(0, ram_bonus_dir);
  xlat_rts();
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x002828, rom_002828},
    {0x002838, rom_002838},
    {0x00284C, rom_00284C},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit09 = game_unit_rows_of(kRows);
