// Translation unit 11 ($002FE2-$003078): enemy movement and steering.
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

// The tile offset of a direction: the first of bits 3 (right), 2 (left) and
// 0 (up) that is set picks one of three; down adds nothing. D3 += offset,
// D1 |= D3.
void game_frame_offset(const uint16_t (&offsets)[3]) {
  static constexpr uint32_t kBits[3] = {3, 2, 0};
  for (int i = 0; i < 3; ++i) {
    // BTST #bit,D0 / BEQ.S next
    xlat_btst<32>(g_cpu.d[0], kBits[i]);
    xlat_account(kChBtstImm_Dn);
    if (xlat_bcc(kCcEq)) continue;
    // ADDI.W #offset,D3 / BRA.S or
    xlat_put<16>(g_cpu.d[3], xlat_add<16>(offsets[i], g_cpu.d[3]));
    xlat_account(kChImmW_Dn);
    if (i < 2) xlat_bra();
    break;
  }
  // OR.W D3,D1
  xlat_put<16>(g_cpu.d[1], xlat_or<16>(g_cpu.d[3], g_cpu.d[1]));
  xlat_account(kChOpW_Dn_Dn);
}

}  // namespace

// rom_002FE2: the walking frame's first tile (base D3 plus 16 right, 8 left,
// 24 up) merged into D1; an animation count D2 of 6 or more flips the
// second-frame bit and starts the count again.
void rom_002FE2() {
  static constexpr uint16_t kOffsets[3] = {16, 8, 24};
  game_frame_offset(kOffsets);
  // CMPI.W #6,D2 / BLT.S done
  xlat_cmp<16>(6, g_cpu.d[2]);
  xlat_account(kChCmpiW_Dn);
  if (!xlat_bcc(kCcLt)) {
    // BCHG #2,D1
    g_cpu.d[1] = xlat_bchg<32>(g_cpu.d[1], 2);
    xlat_account(kChBsetImm_Dn);
    // MOVEQ #0,D2
    g_cpu.d[2] = xlat_move<32>(0);
    xlat_account(kChMoveq);
  }
  xlat_rts();
}

// rom_00304E: the caught enemy's frame (base D3 plus 8 right, 4 left, 12 up)
// merged into D1.
void rom_00304E() {
  static constexpr uint16_t kOffsets[3] = {8, 4, 12};
  game_frame_offset(kOffsets);
  xlat_rts();
}

namespace {

// The four trials of the chase and flee choices. A trial reads its side
// byte P, skips to its partner when the entry direction is the one its first
// candidate would reverse, and tries its two candidates by the trial count's
// bit 0.
struct EnemyTrial {
  RamVar side;              // P
  uint16_t skip[2];         // by P == 0, P != 0
  uint16_t odd[2];
  uint16_t even[2];
  int distance;             // the other axis's distance register (chase), -1 none (flee)
  bool vertical;            // its candidates are up and down
  bool flee;
  uint32_t site_candidate;  // JSR sites of the tile tests
  uint32_t site_straight;
};

constexpr EnemyTrial kChaseVertical{ram_target_above, {dir_up, dir_down}, {dir_down, dir_up}, {dir_up, dir_down},
                                    2, true, false, 0x003128, 0x003144};
constexpr EnemyTrial kChaseHorizontal{ram_target_left, {dir_left, dir_right}, {dir_right, dir_left},
                                      {dir_left, dir_right}, 1, false, false, 0x0031B6, 0x0031D2};
constexpr EnemyTrial kFleeVertical{ram_target_above, {dir_down, dir_up}, {dir_up, dir_down}, {dir_down, dir_up},
                                   -1, true, true, 0x003348, 0x003358};
constexpr EnemyTrial kFleeHorizontal{ram_target_left, {dir_right, dir_left}, {dir_left, dir_right},
                                     {dir_right, dir_left}, -1, false, true, 0x0033D2, 0x0033E2};

const EnemyTrial& game_trial_partner(const EnemyTrial* t) {
  if (t == &kChaseVertical) return kChaseHorizontal;
  if (t == &kChaseHorizontal) return kChaseVertical;
  if (t == &kFleeVertical) return kFleeHorizontal;
  return kFleeVertical;
}

// MOVE.W 4(A0),D3 / LSR.W #5,D3 / CMPI.W #348,D3 / BGT / CMPI.W #148,D3 /
// BLT: true when the enemy is in a side zone (no choice there).
bool game_enemy_side_zone() {
  xlat_put<16>(g_cpu.d[3], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_x)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[3], xlat_lsr<16>(g_cpu.d[3], 5));
  xlat_account(xlat_shift_charge(16, 5));
  xlat_cmp<16>(348, g_cpu.d[3]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcGt)) return true;
  xlat_cmp<16>(148, g_cpu.d[3]);
  xlat_account(kChCmpiW_Dn);
  return xlat_bcc(kCcLt);
}

// CMPI.W #2,D3 / BLE: the tile just tested is passable.
bool game_tile_open() {
  xlat_cmp<16>(2, g_cpu.d[3]);
  xlat_account(kChCmpiW_Dn);
  return xlat_bcc(kCcLe);
}

// ADDQ.B #1,$2A4E(A5) / BTST #0,$2A4E(A5) / BEQ.S even / MOVEQ #odd,D0 /
// BRA.S / even: MOVEQ #even,D0 / MOVE.W D0,D7: the next candidate.
void game_next_candidate(uint16_t odd, uint16_t even) {
  const uint32_t at = g_cpu.a[5] + ram_search_count.off;
  glue_write8(at, uint8_t(xlat_add<8>(1, glue_read8(at))));
  xlat_account(kChQuickW_D16);
  xlat_btst<8>(glue_read8(at), 0);
  xlat_account(kChBtstImm_D16);
  if (!xlat_bcc(kCcEq)) {
    g_cpu.d[0] = xlat_move<32>(odd);
    xlat_account(kChMoveq);
    xlat_bra();
  } else {
    g_cpu.d[0] = xlat_move<32>(even);
    xlat_account(kChMoveq);
  }
  xlat_put<16>(g_cpu.d[7], xlat_move<16>(g_cpu.d[0]));
  xlat_account(kChMove_Dn_Dn);
}

// MOVE.W $2A3E(A5),D0 / JSR $3AC6 / MOVE.W D7,D0 / MOVE.W $2A3E(A5),D7:
// the entry direction's tile test, the candidate kept in D0. False when an
// unwind is under way.
bool game_test_straight(uint32_t site) {
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_entry_dir.off)));
  xlat_account(kChMoveW_D16_Dn);
  if (!xlat_jsr_w(site, 0x003AC6)) return false;
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(g_cpu.d[7]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[7], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_entry_dir.off)));
  xlat_account(kChMoveW_D16_Dn);
  return true;
}

// MOVE.B #1,$2A4F(A5)
void game_set_choice_flag() {
  glue_write8(g_cpu.a[5] + ram_choice_flag.off, uint8_t(xlat_move<8>(1)));
  xlat_account(kChMoveW_Imm_D16);
}

}  // namespace

// rom_003078: one frame of an enemy's walk (A0 its record, D0 direction, D5
// speed, D6 progress, A2 its wander timer, A6 its demo script). At each
// decision point (a tile on) it picks the way: from the demo script, away
// from its target while frightened, at random during the opening countdown,
// towards its target otherwise. Where every tried way stays blocked for
// kGameFutilePasses passes it waits on the decision point with its direction
// and a full tile of progress, and decides again next frame.
void rom_003078() {
  const RamVar entry_dir = ram_entry_dir;
  const EnemyTrial* trial = nullptr;
  uint16_t arrival = 0;  // the direction the enemy had reaching this decision
  int passes = 0;
  bool skip_to_test = false;  // a fleeing vertical mover tries straight on first

  // TST.W $2A44(A5) / BEQ.S go / RTS
  xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_freeze.off));
  xlat_account(kChTstW_D16);
  if (!xlat_bcc(kCcEq)) {
    xlat_rts();
    return;
  }
  // CLR.W $2A4E(A5): the trial count and the choice flag
  game_clr_w(ram_search_count);
  // MOVE.W D0,D7 / MOVE.W D0,$2A3E(A5) / MOVEQ #0,D4
  xlat_put<16>(g_cpu.d[7], xlat_move<16>(g_cpu.d[0]));
  xlat_account(kChMove_Dn_Dn);
  glue_write16(g_cpu.a[5] + entry_dir.off, uint16_t(xlat_move<16>(g_cpu.d[0])));
  xlat_account(kChMoveW_Dn_D16);
  g_cpu.d[4] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  // CMPI.W #$100,D6 / BLT advance
  xlat_cmp<16>(kUnitsPerTile, g_cpu.d[6]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcLt)) goto L_advance;
  // MOVEQ #0,D6
  g_cpu.d[6] = xlat_move<32>(0);
  xlat_account(kChMoveq);

L_decide:
  arrival = uint16_t(g_cpu.d[7]);
  passes = 0;
  // TST.W $2AEA(A5) / BEQ.S
  xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_demo_flag.off));
  xlat_account(kChTstW_D16);
  if (!xlat_bcc(kCcEq)) {
    // MOVEQ #0,D0 / MOVE.B (A6)+,D0 / MOVE.W D0,D7 / BRA advance
    g_cpu.d[0] = xlat_move<32>(0);
    xlat_account(kChMoveq);
    xlat_put<8>(g_cpu.d[0], xlat_move<8>(glue_read8(g_cpu.a[6])));
    g_cpu.a[6] += 1;
    xlat_account(kChMoveW_Ind_Dn);
    xlat_put<16>(g_cpu.d[7], xlat_move<16>(g_cpu.d[0]));
    xlat_account(kChMove_Dn_Dn);
    xlat_bra();
    goto L_advance;
  }
  // TST.W 2(A0) / BNE flee
  xlat_tst<16>(glue_read16(g_cpu.a[0] + obj_flag));
  xlat_account(kChTstW_D16);
  if (xlat_bcc(kCcNe)) goto L_flee;
  // TST.W $0002(A5) / BNE wander
  xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_opening_countdown.off));
  xlat_account(kChTstW_D16);
  if (xlat_bcc(kCcNe)) goto L_wander;

  // Chase. CMPI.W #4,D0 / BLT vertical mover
  xlat_cmp<16>(4, g_cpu.d[0]);
  xlat_account(kChCmpiW_Dn);
  if (!xlat_bcc(kCcLt)) {
    if (game_enemy_side_zone()) goto L_advance;
    if (!xlat_jsr_w(0x0030D8, 0x0034F0)) return;
    // TST.B $2A4F(A5) / BNE vertical trial / CMP.W D1,D2 / BLE vertical trial
    xlat_tst<8>(glue_read8(g_cpu.a[5] + ram_choice_flag.off));
    xlat_account(kChTstW_D16);
    trial = &kChaseVertical;
    if (!xlat_bcc(kCcNe)) {
      xlat_cmp<16>(g_cpu.d[1], g_cpu.d[2]);
      xlat_account(kChOpW_Dn_Dn);
      if (!xlat_bcc(kCcLe)) {
        xlat_bra();  // BRA horizontal trial
        trial = &kChaseHorizontal;
      }
    }
  } else {
    if (!xlat_jsr_w(0x003166, 0x0034F0)) return;
    // TST.B $2A4F(A5) / BNE horizontal trial / CMP.W D1,D2 / BLT vertical trial
    xlat_tst<8>(glue_read8(g_cpu.a[5] + ram_choice_flag.off));
    xlat_account(kChTstW_D16);
    trial = &kChaseHorizontal;
    if (!xlat_bcc(kCcNe)) {
      xlat_cmp<16>(g_cpu.d[1], g_cpu.d[2]);
      xlat_account(kChOpW_Dn_Dn);
      if (xlat_bcc(kCcLt)) {
        trial = &kChaseVertical;
      } else {
        xlat_bra();  // BRA horizontal trial
      }
    }
  }
  goto L_trial;

L_flee:
  if (game_enemy_side_zone()) goto L_advance;
  // CMPI.W #4,D0 / BLT.S vertical mover
  xlat_cmp<16>(4, g_cpu.d[0]);
  xlat_account(kChCmpiW_Dn);
  if (!xlat_bcc(kCcLt)) {
    trial = &kFleeHorizontal;
    goto L_trial;
  }
  // TST.B $2A4F(A5) / BNE.S
  xlat_tst<8>(glue_read8(g_cpu.a[5] + ram_choice_flag.off));
  xlat_account(kChTstW_D16);
  if (!xlat_bcc(kCcNe)) {
    // MOVE.W D0,D7: straight on first, as the vertical trial's candidate
    xlat_put<16>(g_cpu.d[7], xlat_move<16>(g_cpu.d[0]));
    xlat_account(kChMove_Dn_Dn);
    trial = &kFleeVertical;
    skip_to_test = true;
    goto L_trial;
  }
  if (!xlat_jsr_w(0x0032FE, 0x0034F0)) return;
  // CMP.W D2,D1 / BLT vertical trial
  xlat_cmp<16>(g_cpu.d[2], g_cpu.d[1]);
  xlat_account(kChOpW_Dn_Dn);
  trial = &kFleeHorizontal;
  if (xlat_bcc(kCcLt)) trial = &kFleeVertical;
  goto L_trial;

L_trial:
  for (;;) {
    const EnemyTrial& t = *trial;
    if (!skip_to_test) {
      if (++passes > kGameFutilePasses) goto L_futile;
      game_set_choice_flag();
      // TST.B P(A5) / BNE.S set
      xlat_tst<8>(glue_read8(g_cpu.a[5] + t.side.off));
      xlat_account(kChTstW_D16);
      const int p = xlat_bcc(kCcNe) ? 1 : 0;
      // CMPI.W #skip,$2A3E(A5) / BEQ partner
      xlat_cmp<16>(t.skip[p], glue_read16(g_cpu.a[5] + entry_dir.off));
      xlat_account(kChCmpiW_D16);
      if (xlat_bcc(kCcEq)) {
        trial = &game_trial_partner(trial);
        continue;
      }
      game_next_candidate(t.odd[p], t.even[p]);
    }
    skip_to_test = false;
    // JSR $3AC6 (the candidate) / CMPI.W #2,D3 / BLE advance
    if (!xlat_jsr_w(t.site_candidate, 0x003AC6)) return;
    if (game_tile_open()) goto L_advance;
    if (t.distance >= 0) {
      // TST.W Dd / BPL.S straight / CMPI.B #2,$2A4E(A5) / BLT trial
      xlat_tst<16>(g_cpu.d[t.distance]);
      xlat_account(kChTst_Dn);
      if (!xlat_bcc(kCcPl)) {
        xlat_cmp<8>(2, glue_read8(g_cpu.a[5] + ram_search_count.off));
        xlat_account(kChCmpiW_D16);
        if (xlat_bcc(kCcLt)) continue;
      }
    }
    if (!game_test_straight(t.site_straight)) return;
    if (game_tile_open()) goto L_advance;
    // CMP.W $2A3E(A5),D0 / BEQ.S give up / CMPI.W #4,$2A3E(A5) / Bcc trial
    xlat_cmp<16>(glue_read16(g_cpu.a[5] + entry_dir.off), g_cpu.d[0]);
    xlat_account(kChOpW_D16_Dn);
    if (!xlat_bcc(kCcEq)) {
      xlat_cmp<16>(4, glue_read16(g_cpu.a[5] + entry_dir.off));
      xlat_account(kChCmpiW_D16);
      if (xlat_bcc(t.vertical ? kCcGe : kCcLt)) continue;
    }
    // CLR.B $2A4E(A5) (/ MOVE.B #1,$2A4F(A5)) / BRA partner
    game_clr_b(ram_search_count);
    if (t.flee) game_set_choice_flag();
    xlat_bra();
    trial = &game_trial_partner(trial);
  }

L_wander : {
  // TST.W (A2) / BMI.S turn
  xlat_tst<16>(glue_read16(g_cpu.a[2]));
  xlat_account(kChTstW_Ind);
  if (!xlat_bcc(kCcMi)) {
    // MOVE.W D0,D7 / JSR $3AC6 / CMPI.W #2,D3 / BLE advance / MOVE.W D7,D0
    xlat_put<16>(g_cpu.d[7], xlat_move<16>(g_cpu.d[0]));
    xlat_account(kChMove_Dn_Dn);
    if (!xlat_jsr_w(0x0031FC, 0x003AC6)) return;
    if (game_tile_open()) goto L_advance;
    xlat_put<16>(g_cpu.d[0], xlat_move<16>(g_cpu.d[7]));
    xlat_account(kChMove_Dn_Dn);
  }
  // JSR $3674 / ANDI.W #$1F,D2 / MOVE.W D2,(A2)
  if (!xlat_jsr_w(0x00320A, 0x003674)) return;
  xlat_put<16>(g_cpu.d[2], xlat_and<16>(0x1F, g_cpu.d[2]));
  xlat_account(kChImmW_Dn);
  glue_write16(g_cpu.a[2], uint16_t(xlat_move<16>(g_cpu.d[2])));
  xlat_account(kChMoveW_Dn_Ind);
  if (game_enemy_side_zone()) goto L_advance;
  // CMPI.W #4,D0 / BLT.S vertical mover
  xlat_cmp<16>(4, g_cpu.d[0]);
  xlat_account(kChCmpiW_Dn);
  const bool vertical_mover = xlat_bcc(kCcLt);
  // JSR $3674 (horizontal movers turn up or down, vertical ones sideways)
  if (!xlat_jsr_w(vertical_mover ? 0x003290 : 0x003232, 0x003674)) return;
  const uint16_t odd = vertical_mover ? dir_right : dir_down;
  const uint16_t even = vertical_mover ? dir_left : dir_up;
  const uint32_t site_candidate = vertical_mover ? 0x0032B4 : 0x003256;
  const uint32_t site_straight = vertical_mover ? 0x0032C4 : 0x003266;
  for (;;) {
    if (++passes > kGameFutilePasses) goto L_futile;
    game_next_candidate(odd, even);
    if (!xlat_jsr_w(site_candidate, 0x003AC6)) return;
    if (game_tile_open()) goto L_advance;
    if (!game_test_straight(site_straight)) return;
    if (game_tile_open()) goto L_advance;
    xlat_bra();  // BRA loop
  }
}

L_advance:
  // SUBQ.W #1,(A2)
  glue_write16(g_cpu.a[2], uint16_t(xlat_sub<16>(1, glue_read16(g_cpu.a[2]))));
  xlat_account(game_charge_quick(16, kEaInd));
  // MOVE.W D7,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(g_cpu.d[7]));
  xlat_account(kChMove_Dn_Dn);
  // TST.W D4 / BNE final
  xlat_tst<16>(g_cpu.d[4]);
  xlat_account(kChTst_Dn);
  if (xlat_bcc(kCcNe)) goto L_final;
  // TST.W 2(A0) / BEQ.S / MOVE.W #20,D5
  xlat_tst<16>(glue_read16(g_cpu.a[0] + obj_flag));
  xlat_account(kChTstW_D16);
  if (!xlat_bcc(kCcEq)) {
    xlat_put<16>(g_cpu.d[5], xlat_move<16>(20));
    xlat_account(kChMoveW_Imm_Dn);
  }
  // JSR $3780: the slow zones halve D5
  if (!xlat_jsr_w(0x00341E, 0x003780)) return;
  // ADD.W D5,D6 / CMPI.W #$100,D6 / BLE final
  xlat_put<16>(g_cpu.d[6], xlat_add<16>(g_cpu.d[5], g_cpu.d[6]));
  xlat_account(kChOpW_Dn_Dn);
  xlat_cmp<16>(kUnitsPerTile, g_cpu.d[6]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcLe)) goto L_final;
  // SUBI.W #$100,D6 / MOVE.W D6,D4 / MOVE.W D5,D2 / SUB.W D6,D2
  xlat_put<16>(g_cpu.d[6], xlat_sub<16>(kUnitsPerTile, g_cpu.d[6]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[4], xlat_move<16>(g_cpu.d[6]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(g_cpu.d[5]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(g_cpu.d[6], g_cpu.d[2]));
  xlat_account(kChOpW_Dn_Dn);
  // JSR $42E8: onto the decision point / BRA decide
  if (!xlat_jsr_w(0x003434, 0x0042E8)) return;
  xlat_bra();
  goto L_decide;

L_final : {
  const int way = game_way_of_d0();
  const bool horizontal = way <= kGameWayLeft;
  int step = 5;  // the register that moves the enemy, or -1: it stays
  // TST.W D4 / BEQ.S by speed
  xlat_tst<16>(g_cpu.d[4]);
  xlat_account(kChTst_Dn);
  if (!xlat_bcc(kCcEq)) {
    // CMPI.W #4,$2A3E(A5) / Bcc turned: the leftover only on the entry's axis
    xlat_cmp<16>(4, glue_read16(g_cpu.a[5] + entry_dir.off));
    xlat_account(kChCmpiW_D16);
    const bool same_axis = !xlat_bcc(horizontal ? kCcLt : kCcGe);
    if (same_axis) {
      step = 4;
    } else {
      // MOVEQ #0,D6
      g_cpu.d[6] = xlat_move<32>(0);
      xlat_account(kChMoveq);
      step = -1;
    }
  }
  if (step >= 0) {
    // ADD.W / SUB.W Dstep,field(A0)
    const uint32_t at = g_cpu.a[0] + kGameWays[way].field;
    const uint32_t v = glue_read16(at);
    glue_write16(at, uint16_t(kGameWays[way].grows ? xlat_add<16>(g_cpu.d[step], v) : xlat_sub<16>(g_cpu.d[step], v)));
    xlat_account(kChOpW_Dn_D16);
  }
  if (horizontal) game_enemy_tunnel(way == kGameWayRight);
  xlat_rts();
  return;
}

L_futile:
  // Every way stayed blocked: wait on the decision point and decide again
  // next frame.
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(arrival));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[6], xlat_move<16>(kUnitsPerTile));
  xlat_account(kChMoveW_Imm_Dn);
  game_futile_stop(0x003078, glue_read8(g_cpu.a[5] + ram_enemy_index8.off) / 8);
  xlat_rts();
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x002FE2, rom_002FE2},
    {0x00304E, rom_00304E},
    {0x003078, rom_003078},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit11 = game_unit_rows_of(kRows);
