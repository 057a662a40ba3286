// Translation unit 14 ($003AC6-$003C5A): the maze tile read-back and the players.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"
#include "game/game_ops.h"
#include "game/game_routines.h"

// rom_003AC6: the maze cell beside the object at A0 in the direction of D0's
// first set bit (right, left, up, down; that bit is cleared), read back from
// the name table in VRAM. D3 = its pattern index, 0 from 482 on, 3 without a
// direction. The address arithmetic wraps at 16 bits and is not clipped to
// the table, as the game's is.
void rom_003AC6() {
  // Probe offsets by direction: h for the column, v for the row (up and down
  // add the fine scroll to v).
  static constexpr struct {
    uint32_t bit;
    uint16_t h, v;
    bool fine;
  } kProbes[4] = {{3, 0, 8, false}, {2, 9, 8, false}, {0, 8, 0, true}, {1, 8, 9, true}};
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D1-D2/D4-D5/A6,-(A7)
  xlat_movem_l_push(7, 0x4036);
  xlat_account(xlat_movem_push_charge(5));
  // MOVEA.L #$C00000,A6
  g_cpu.a[6] = kGameVdpData;
  xlat_account(kChMoveaL_Imm_An);
  bool found = false;
  for (const auto& p : kProbes) {
    // BTST #bit,D0 / BEQ.S next
    xlat_btst<32>(g_cpu.d[0], p.bit);
    xlat_account(kChBtstImm_Dn);
    if (xlat_bcc(kCcEq)) continue;
    // BCLR #bit,D0
    g_cpu.d[0] = xlat_bclr<32>(g_cpu.d[0], p.bit);
    xlat_account(kChBclrImm_Dn);
    // MOVEQ #h,D1
    g_cpu.d[1] = xlat_move<32>(p.h);
    xlat_account(kChMoveq);
    if (p.fine) {
      // MOVE.W $000E(A5),D2 / LSR.W #5,D2 / ANDI.W #7,D2 (/ ADDI.W #9,D2)
      xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_vscroll.off)));
      xlat_account(kChMoveW_D16_Dn);
      xlat_put<16>(g_cpu.d[2], xlat_lsr<16>(g_cpu.d[2], 5));
      xlat_account(xlat_shift_charge(16, 5));
      xlat_put<16>(g_cpu.d[2], xlat_and<16>(7, g_cpu.d[2]));
      xlat_account(kChImmW_Dn);
      if (p.v) {
        xlat_put<16>(g_cpu.d[2], xlat_add<16>(p.v, g_cpu.d[2]));
        xlat_account(kChImmW_Dn);
      }
    } else {
      // MOVEQ #v,D2
      g_cpu.d[2] = xlat_move<32>(p.v);
      xlat_account(kChMoveq);
    }
    // BRA.S probe
    xlat_bra();
    found = true;
    break;
  }
  if (!found) {
    // MOVEQ #3,D3 / BRA.S out
    g_cpu.d[3] = xlat_move<32>(3);
    xlat_account(kChMoveq);
    xlat_bra();
    goto L_out;
  }
  // Column: MOVE.W 4(A0),D4 / LSR.W #5,D4 / ADDQ.W #4,D4 / SUB.W D1,D4 /
  // SUBI.W #128,D4 / LSR.W #2,D4
  xlat_put<16>(g_cpu.d[4], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_x)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[4], xlat_lsr<16>(g_cpu.d[4], 5));
  xlat_account(xlat_shift_charge(16, 5));
  xlat_put<16>(g_cpu.d[4], xlat_add<16>(4, g_cpu.d[4]));
  xlat_account(kChQuickW_Dn);
  xlat_put<16>(g_cpu.d[4], xlat_sub<16>(g_cpu.d[1], g_cpu.d[4]));
  xlat_account(kChOpW_Dn_Dn);
  xlat_put<16>(g_cpu.d[4], xlat_sub<16>(128, g_cpu.d[4]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[4], xlat_lsr<16>(g_cpu.d[4], 2));
  xlat_account(xlat_shift_charge(16, 2));
  // Row: MOVE.W 6(A0),D5 / LSR.W #5,D5 / SUBQ.W #1,D5 / ADD.W D2,D5 /
  // SUBI.W #124,D5 / LSR.W #3,D5
  xlat_put<16>(g_cpu.d[5], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_y)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[5], xlat_lsr<16>(g_cpu.d[5], 5));
  xlat_account(xlat_shift_charge(16, 5));
  xlat_put<16>(g_cpu.d[5], xlat_sub<16>(1, g_cpu.d[5]));
  xlat_account(kChQuickW_Dn);
  xlat_put<16>(g_cpu.d[5], xlat_add<16>(g_cpu.d[2], g_cpu.d[5]));
  xlat_account(kChOpW_Dn_Dn);
  xlat_put<16>(g_cpu.d[5], xlat_sub<16>(124, g_cpu.d[5]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[5], xlat_lsr<16>(g_cpu.d[5], 3));
  xlat_account(xlat_shift_charge(16, 3));
  // MOVE.W $000E(A5),D1 / LSR.W #8,D1 / ADD.W D1,D5
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_vscroll.off)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_lsr<16>(g_cpu.d[1], 8));
  xlat_account(xlat_shift_charge(16, 8));
  xlat_put<16>(g_cpu.d[5], xlat_add<16>(g_cpu.d[1], g_cpu.d[5]));
  xlat_account(kChOpW_Dn_Dn);
  // Address: LSL.W #6,D5 / ADD.W D4,D5 / ADDQ.W #2,D5 / ADDI.W #$8000,D5 /
  // ANDI.W #$FFFE,D5
  xlat_put<16>(g_cpu.d[5], xlat_lsl<16>(g_cpu.d[5], 6));
  xlat_account(xlat_shift_charge(16, 6));
  xlat_put<16>(g_cpu.d[5], xlat_add<16>(g_cpu.d[4], g_cpu.d[5]));
  xlat_account(kChOpW_Dn_Dn);
  xlat_put<16>(g_cpu.d[5], xlat_add<16>(2, g_cpu.d[5]));
  xlat_account(kChQuickW_Dn);
  xlat_put<16>(g_cpu.d[5], xlat_add<16>(vram_maze_names, g_cpu.d[5]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[5], xlat_and<16>(0xFFFE, g_cpu.d[5]));
  xlat_account(kChImmW_Dn);
  // VRAM read command: MOVE.W D5,D4 / ANDI.W #$3FFF,D4 / SWAP D4 /
  // MOVE.W D5,D4 / ROL.W #2,D4 / ANDI.W #3,D4 / MOVE.L D4,4(A6)
  xlat_put<16>(g_cpu.d[4], xlat_move<16>(g_cpu.d[5]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[4], xlat_and<16>(0x3FFF, g_cpu.d[4]));
  xlat_account(kChImmW_Dn);
  g_cpu.d[4] = xlat_swap(g_cpu.d[4]);
  xlat_account(kChSwap);
  xlat_put<16>(g_cpu.d[4], xlat_move<16>(g_cpu.d[5]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[4], xlat_rol<16>(g_cpu.d[4], 2));
  xlat_account(xlat_shift_charge(16, 2));
  xlat_put<16>(g_cpu.d[4], xlat_and<16>(3, g_cpu.d[4]));
  xlat_account(kChImmW_Dn);
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(g_cpu.d[4]));
  xlat_account(kChMoveL_Dn_D16);
  // MOVE.W (A6),D3 / ANDI.W #$07FF,D3
  xlat_put<16>(g_cpu.d[3], xlat_move<16>(glue_read16(g_cpu.a[6])));
  xlat_account(kChMoveW_Ind_Dn);
  xlat_put<16>(g_cpu.d[3], xlat_and<16>(kCellPatternMask, g_cpu.d[3]));
  xlat_account(kChImmW_Dn);
  // CMPI.W #482,D3 / BLT.S out
  xlat_cmp<16>(cell_readback_zero, g_cpu.d[3]);
  xlat_account(kChCmpiW_Dn);
  if (!xlat_bcc(kCcLt)) {
    // MOVEQ #0,D3
    g_cpu.d[3] = xlat_move<32>(0);
    xlat_account(kChMoveq);
  }
L_out:
  // MOVEM.L (A7)+,D1-D2/D4-D5/A6
  xlat_movem_l_pop(7, 0x4036);
  xlat_account(xlat_movem_pop_charge(5));
  xlat_rts_k(k);
}

namespace {
constexpr uint32_t kChBtstImm_Ind = game_charge_btst(true, kEaInd);
constexpr uint32_t kChBsetImm_Ind = game_charge_bit_change(true, kEaInd);
constexpr uint32_t kChBclrImm_Ind = game_charge_bit_change(true, kEaInd, true);

// BTST #n,(An) / BSET #n,(An) / BCLR #n,(An) on a flags or boost byte.
void btst_ind(int an, uint32_t bit) {
  xlat_btst<8>(glue_read8(g_cpu.a[an]), bit);
  xlat_account(kChBtstImm_Ind);
}
void bset_ind(int an, uint32_t bit) {
  glue_write8(g_cpu.a[an], uint8_t(xlat_bset<8>(glue_read8(g_cpu.a[an]), bit)));
  xlat_account(kChBsetImm_Ind);
}
void bclr_ind(int an, uint32_t bit) {
  glue_write8(g_cpu.a[an], uint8_t(xlat_bclr<8>(glue_read8(g_cpu.a[an]), bit)));
  xlat_account(kChBclrImm_Ind);
}
// ADDI.W #imm,Dn
void addi_w(int dn, uint16_t imm) {
  xlat_put<16>(g_cpu.d[dn], xlat_add<16>(imm, g_cpu.d[dn]));
  xlat_account(kChImmW_Dn);
}
// CMPI.W #imm,(An)
void cmpi_ind(int an, uint16_t imm) {
  xlat_cmp<16>(imm, glue_read16(g_cpu.a[an]));
  xlat_account(kChCmpiW_Ind);
}
// MOVE.L #imm,d16(A5)
void move_l_imm(RamVar v, uint32_t imm) {
  glue_write32(game_a5(v), xlat_move<32>(imm));
  xlat_account(kChMoveL_Imm_D16);
}
// MOVEA.L #imm,An
void movea_imm(int an, uint32_t imm) {
  g_cpu.a[an] = imm;
  xlat_account(kChMoveaL_Imm_An);
}
// MOVE.W src(A5),dst(A5)
void copy_w(RamVar from, RamVar to) {
  glue_write16(game_a5(to), uint16_t(xlat_move<16>(glue_read16(game_a5(from)))));
  xlat_account(kChMoveW_D16_D16);
}

// The tile boundary split: MOVE.W (A1),D0 / SUBI.W #$100,D0 / MOVE.W D0,D4 /
// MOVE.W D0,(A1) / MOVE.W D5,D2 / SUB.W D0,D2 / MOVE.W D1,D0 / JSR $0042E8:
// the part of the step up to the boundary is moved in the old direction, the
// overshoot stays in D4 and the progress.
bool step_to_boundary(uint32_t site) {
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[1])));
  xlat_account(kChMoveW_Ind_Dn);
  addi_w(0, uint16_t(-kUnitsPerTile));
  game_move_w_dn(0, 4);
  glue_write16(g_cpu.a[1], uint16_t(xlat_move<16>(g_cpu.d[0])));
  xlat_account(kChMoveW_Dn_Ind);
  game_move_w_dn(5, 2);
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(g_cpu.d[0], g_cpu.d[2]));
  xlat_account(kChOpW_Dn_Dn);
  game_move_w_dn(1, 0);
  return xlat_jsr_w(site, 0x0042E8);
}
// ADD.W D5,(A1) / CMPI.W #$100,(A1): the progress after this frame's step,
// with the flags of its comparison with a whole tile.
void add_speed_to_progress() {
  glue_write16(g_cpu.a[1], uint16_t(xlat_add<16>(g_cpu.d[5], glue_read16(g_cpu.a[1]))));
  xlat_account(kChOpW_Dn_Ind);
  cmpi_ind(1, kUnitsPerTile);
}
// MOVE.W D5,(A1) / MOVEQ #0,D4: a new tile starts with this frame's step.
void restart_progress() {
  glue_write16(g_cpu.a[1], uint16_t(xlat_move<16>(g_cpu.d[5])));
  xlat_account(kChMoveW_Dn_Ind);
  game_moveq(4, 0);
}
// MOVE.W D0,$108A(A5) after a pad read.
void latch_pad() { game_store_w(0, ram_last_pad); }
// D2.w = the object's coordinate at disp in whole pixels:
// MOVE.W disp(A0),D2 / LSR.W #5,D2
void pixels_d2(uint16_t disp) {
  game_load_an(2, 0, disp);
  xlat_put<16>(g_cpu.d[2], xlat_lsr<16>(g_cpu.d[2], 5));
  xlat_account(xlat_shift_charge(16, 5));
}
// ADD.W/SUB.W Dstep,disp(A0) with the step D4 when it is not 0, else D5:
// TST.W D4 / BNE.S / op D5 / BRA.S / op D4. True when D4 was the step.
bool move_by_step(uint16_t disp, bool grows) {
  xlat_tst<16>(g_cpu.d[4]);
  xlat_account(kChTst_Dn);
  const bool by_d4 = xlat_bcc(kCcNe);
  const uint32_t step = g_cpu.d[by_d4 ? 4 : 5];
  const uint32_t a = g_cpu.a[0] + disp;
  const uint32_t v = glue_read16(a);
  glue_write16(a, uint16_t(grows ? xlat_add<16>(step, v) : xlat_sub<16>(step, v)));
  xlat_account(kChOpW_Dn_D16);
  if (!by_d4) xlat_bra();
  return by_d4;
}
// The sprite word the flips go to: +10 while the changed look holds it, else
// +12, then its flip bits set and cleared: MOVEQ #12,D7 / BTST #0,(A3) /
// BEQ.S / MOVEQ #10,D7 / MOVE.W 0(A0,D7.W),D2 / ORI.W #set,D2 /
// ANDI.W #~clear,D2 / MOVE.W D2,0(A0,D7.W)
void flips(uint16_t set, uint16_t clear) {
  game_moveq(7, obj_attr);
  btst_ind(3, 0);
  if (!xlat_bcc(kCcEq)) game_moveq(7, obj_frame);
  const uint32_t a = g_cpu.a[0] + xlat_sext<16>(g_cpu.d[7]);
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(a)));
  xlat_account(kChMoveW_Idx_Dn);
  if (set) {
    xlat_put<16>(g_cpu.d[2], xlat_or<16>(set, g_cpu.d[2]));
    xlat_account(kChImmW_Dn);
  }
  xlat_put<16>(g_cpu.d[2], xlat_and<16>(uint16_t(~clear), g_cpu.d[2]));
  xlat_account(kChImmW_Dn);
  glue_write16(a, uint16_t(xlat_move<16>(g_cpu.d[2])));
  xlat_account(kChMoveW_Dn_Idx);
}
// MOVEQ #0,D2 / MOVE.W points(A5),D2 / MOVEM.L D1/A3,-(A7) / LEA score,A3 /
// MOVE.L (A3),D1 / JSR $001310 / MOVE.L D1,(A3) / MOVEM.L (A7)+,D1/A3: the
// points to the current player's score.
bool score_points(RamVar points, uint32_t site_p1, uint32_t site_p2) {
  game_moveq(2, 0);
  game_load_w(2, points);
  xlat_movem_l_push(7, 0x0802);
  xlat_account(xlat_movem_push_charge(2));
  game_tst_w(ram_current_player);
  const bool second = !xlat_bcc(kCcEq);
  game_lea_a5(3, ram_player_score.at(second ? 1 : 0));
  g_cpu.d[1] = xlat_move<32>(glue_read32(g_cpu.a[3]));
  xlat_account(kChMoveL_Ind_Dn);
  if (!xlat_jsr_w(second ? site_p2 : site_p1, 0x001310)) return false;
  glue_write32(g_cpu.a[3], xlat_move<32>(g_cpu.d[1]));
  xlat_account(kChMoveL_Dn_Ind);
  xlat_movem_l_pop(7, 0x0802);
  xlat_account(xlat_movem_pop_charge(2));
  return true;
}
}  // namespace

// rom_003B88: the players' frame: player 1's record (whoever's turn it is in
// the alternating game, with that player's pad and score), then player 2's
// when both play at once; each while its record is shown.
void rom_003B88() {
  struct PlayerRegs {
    RamVar boost, progress, flags, sense, dir, speed;
    uint32_t pack;
  };
  static constexpr PlayerRegs kRegs[2] = {
      {ram_player_boost.at(0), ram_player_progress.at(0), ram_player_flags.at(0), ram_player_anim_sense.at(0),
       ram_player_dir.at(0), ram_player_speed.at(0), kPlayerPatternPack[0]},
      {ram_player_boost.at(1), ram_player_progress.at(1), ram_player_flags.at(1), ram_player_anim_sense.at(1),
       ram_player_dir.at(1), ram_player_speed.at(1), kPlayerPatternPack[1]},
  };
  // MOVE.L #boost,$1092(A5) / MOVEA.L #progress,A1 / MOVEA.L #pack,A2 /
  // MOVEA.L #flags,A3 / MOVEA.L #sense,A4 / MOVE.W dir(A5),D1 / MOVEQ #0,D4 /
  // MOVE.W speed(A5),D5
  const auto load = [](const PlayerRegs& r) {
    move_l_imm(ram_boost_ptr, r.boost.addr);
    movea_imm(1, r.progress.addr);
    movea_imm(2, r.pack);
    movea_imm(3, r.flags.addr);
    movea_imm(4, r.sense.addr);
    game_load_w(1, r.dir);
    game_moveq(4, 0);
    game_load_w(5, r.speed);
  };
  // CLR.W $0014(A5) / CLR.W $0016(A5) / LEA $242A(A5),A0 / TST.W 8(A0) / BNE.S second
  game_clr_w(ram_scroll_up);
  game_clr_w(ram_scroll_down);
  game_lea_a5(0, ram_player_obj(0));
  game_tst_an(0, obj_hidden);
  if (!xlat_bcc(kCcNe)) {
    load(kRegs[0]);
    // CMPI.W #8,$21C0(A5) / BNE.S one / TST.W $1046(A5) / BEQ.S one
    game_cmpi_w(ram_game_mode, kModeAlternate);
    bool turn2 = !xlat_bcc(kCcNe);
    if (turn2) {
      game_tst_w(ram_current_player);
      turn2 = !xlat_bcc(kCcEq);
    }
    if (turn2) {
      // MOVE.L #$A10005,$1086(A5) / BSR.S $003C5A / MOVE.W $108A(A5),$108E(A5)
      move_l_imm(ram_pad_port, hw_pad2_data);
      if (!xlat_bsr_s(0x003BF2, 0x003C5A)) return;
      copy_w(ram_last_pad, ram_player_pad.at(1));
      xlat_bra();
    } else {
      // MOVE.L #$A10003,$1086(A5) / CLR.W $1046(A5) / BSR.S $003C5A /
      // MOVE.W $108A(A5),$108C(A5)
      move_l_imm(ram_pad_port, hw_pad1_data);
      game_clr_w(ram_current_player);
      if (!xlat_bsr_s(0x003BE0, 0x003C5A)) return;
      copy_w(ram_last_pad, ram_player_pad.at(0));
    }
    // MOVE.W D1,$1082(A5) / MOVE.W D5,$001A(A5)
    game_store_w(1, kRegs[0].dir);
    game_store_w(5, kRegs[0].speed);
  }
  // MOVE.W $21C0(A5),D0 / CMPI.W #8,D0 / BLE.S out
  game_load_w(0, ram_game_mode);
  game_cmpi_w_d(0, kModeAlternate);
  if (xlat_bcc(kCcLe)) return xlat_rts();
  // LEA 32(A0),A0 / TST.W 8(A0) / BNE.S out
  g_cpu.a[0] += 2 * kObjSize;
  xlat_account(kChLea_D16);
  game_tst_an(0, obj_hidden);
  if (xlat_bcc(kCcNe)) return xlat_rts();
  // MOVE.W #1,$1046(A5) / (player 2's registers) / MOVE.L #$A10005,$1086(A5)
  game_move_w_imm(ram_current_player, 1);
  load(kRegs[1]);
  move_l_imm(ram_pad_port, hw_pad2_data);
  // BSR.S $003C5A / MOVE.W D1,$1084(A5) / MOVE.W D5,$001C(A5) / MOVE.W $108A(A5),$108E(A5)
  if (!xlat_bsr_s(0x003C48, 0x003C5A)) return;
  game_store_w(1, kRegs[1].dir);
  game_store_w(5, kRegs[1].speed);
  copy_w(ram_last_pad, ram_player_pad.at(1));
  xlat_rts();
}

// rom_003C5A: one player's frame (record A0, progress at A1, pattern pack A2,
// flags at A3, animation sense at A4, direction D1, speed D5): the boost, the
// step with turns at tile boundaries and reversals at any time, the tunnels,
// the scroll, eating and scoring, the fright and the companion sprite. On
// the tunnel path D6 comes from the caller, and the look given to the other
// player on a power dot is for mode 12 exactly, as the game has them.
void rom_003C5A() {
  const int32_t k = xlat_take_unwind();
  // ---- 1. the boost ----
  // MOVE.L A1,-(A7) / MOVEA.L $1092(A5),A1 / JSR $0021D6
  g_cpu.a[7] -= 4;
  glue_write32(g_cpu.a[7], xlat_move<32>(g_cpu.a[1]));
  xlat_account(kChMoveL_Dn_Ind);
  g_cpu.a[1] = glue_read32(game_a5(ram_boost_ptr));
  xlat_account(kChMoveaL_D16_An);
  if (!xlat_jsr_w(0x003C60, 0x0021D6)) return;
  {
    enum { kNone, kButtonC, kButtonA } request = kNone;
    // CMPI.W #4,$21C2(A5) / BEQ.S none / CMPI.W #12,$21C2(A5) / BEQ.S a /
    // BTST #5,D0 / BNE.S c / BTST #6,D0 / BNE.S a
    game_cmpi_w(ram_boost_option, kBoostNever);
    if (!xlat_bcc(kCcEq)) {
      game_cmpi_w(ram_boost_option, kBoostAlways);
      if (xlat_bcc(kCcEq)) {
        request = kButtonA;
      } else {
        xlat_btst<32>(g_cpu.d[0], 5);
        xlat_account(kChBtstImm_Dn);
        if (xlat_bcc(kCcNe)) {
          request = kButtonC;
        } else {
          xlat_btst<32>(g_cpu.d[0], 6);
          xlat_account(kChBtstImm_Dn);
          if (xlat_bcc(kCcNe)) request = kButtonA;
        }
      }
    }
    if (request == kButtonC) {
      // ADDI.W #$10,D5 / BSET #0,(A1)
      addi_w(5, 0x10);
      bset_ind(1, 0);
    } else if (request == kButtonA) {
      // BTST #2,(A1) / BEQ.S on / BSET #3,(A1)
      btst_ind(1, 2);
      if (!xlat_bcc(kCcEq)) {
        bset_ind(1, 3);
      } else {
        // BTST #1,(A1) / BNE.S boost / BSET #1,(A1) / BCLR #2,(A1) / ADDI.W #$10,D5
        btst_ind(1, 1);
        if (!xlat_bcc(kCcNe)) {
          bset_ind(1, 1);
          bclr_ind(1, 2);
        }
        addi_w(5, 0x10);
      }
    } else {
      // BTST #3,(A1) / BNE.S clear / BTST #1,(A1) / BEQ.S clear /
      // BSET #2,(A1) / ADDI.W #$10,D5 ... clear: CLR.B (A1)
      btst_ind(1, 3);
      bool clear = xlat_bcc(kCcNe);
      if (!clear) {
        btst_ind(1, 1);
        clear = xlat_bcc(kCcEq);
      }
      if (clear) {
        glue_read8(g_cpu.a[1]);
        glue_write8(g_cpu.a[1], uint8_t(xlat_clr<8>()));
        xlat_account(kChClrW_Ind);
      } else {
        bset_ind(1, 2);
        addi_w(5, 0x10);
      }
    }
  }
  // MOVEA.L (A7)+,A1 / BTST #1,(A3) / BEQ.S / ADDI.W #$20,D5
  g_cpu.a[1] = glue_read32(g_cpu.a[7]);
  g_cpu.a[7] += 4;
  xlat_account(kChMoveaL_Ind_An);
  btst_ind(3, 1);
  if (!xlat_bcc(kCcEq)) addi_w(5, 0x20);

  // ---- 2. the zone ----
  // MOVE.W 4(A0),D0 / LSR.W #5,D0 / CMPI.W #348,D0 / BGT tunnel / CMPI.W #148,D0 / BLT tunnel
  game_load_an(0, 0, obj_x);
  xlat_put<16>(g_cpu.d[0], xlat_lsr<16>(g_cpu.d[0], 5));
  xlat_account(xlat_shift_charge(16, 5));
  game_cmpi_w_d(0, 348);
  bool tunnel = xlat_bcc(kCcGt);
  if (!tunnel) {
    game_cmpi_w_d(0, 148);
    tunnel = xlat_bcc(kCcLt);
  }
  if (!tunnel) {
    // CMPI.W #$100,(A1) / BLT.S within / (new tile) / BRA decide
    cmpi_ind(1, kUnitsPerTile);
    if (!xlat_bcc(kCcLt)) {
      restart_progress();
      xlat_bra();
      goto L_decide;
    }
    // ---- 3. within a tile ----
    // JSR $0021D6 / MOVE.W D0,$108A(A5) / JSR $0041E2
    if (!xlat_jsr_w(0x003DB6, 0x0021D6)) return;
    latch_pad();
    if (!xlat_jsr_w(0x003DBE, 0x0041E2)) return;
    add_speed_to_progress();
    if (xlat_bcc(kCcLe)) {
      // MOVE.W D1,D0 / BRA move
      game_move_w_dn(1, 0);
      xlat_bra();
      goto L_move;
    }
    if (!step_to_boundary(0x003DDA)) return;
    xlat_bra();
    goto L_decide;
  }
  // ---- 4. a side tunnel ----
  // JSR $0021D6 / MOVE.W D0,$108A(A5) / MOVEQ #0,D3
  if (!xlat_jsr_w(0x003D30, 0x0021D6)) return;
  latch_pad();
  game_moveq(3, 0);
  // CMPI.W #$100,(A1) / BLT.S mid
  cmpi_ind(1, kUnitsPerTile);
  if (!xlat_bcc(kCcLt)) {
    restart_progress();
    xlat_bra();
  } else {
    // JSR $0041E2 / ADD.W D5,(A1) / MOVE.W D1,D0 / CMPI.W #$100,(A1) / BLE move
    if (!xlat_jsr_w(0x003D8E, 0x0041E2)) return;
    glue_write16(g_cpu.a[1], uint16_t(xlat_add<16>(g_cpu.d[5], glue_read16(g_cpu.a[1]))));
    xlat_account(kChOpW_Dn_Ind);
    game_move_w_dn(1, 0);
    cmpi_ind(1, kUnitsPerTile);
    if (xlat_bcc(kCcLe)) goto L_move;
    if (!step_to_boundary(0x003DB0)) return;
  }
  // MOVE.W 4(A0),D2 / LSR.W #5,D2 / CMPI.W #348,D2 / BEQ.S mouth / CMPI.W #148,D2 / BNE.S inside
  pixels_d2(obj_x);
  game_cmpi_w_d(2, 348);
  {
    bool mouth = xlat_bcc(kCcEq);
    if (!mouth) {
      game_cmpi_w_d(2, 148);
      mouth = xlat_bcc(kCcEq);
    }
    if (mouth) {
      // LSL.W #5,D2 / MOVE.W D2,4(A0): the fraction dropped
      xlat_put<16>(g_cpu.d[2], xlat_lsl<16>(g_cpu.d[2], 5));
      xlat_account(xlat_shift_charge(16, 5));
      game_store_an(2, 0, obj_x);
      // BTST #1,(A3) / BNE.S keep / ANDI.W #$F,D0 / BEQ.S keep
      btst_ind(3, 1);
      if (!xlat_bcc(kCcNe)) {
        xlat_put<16>(g_cpu.d[0], xlat_and<16>(0xF, g_cpu.d[0]));
        xlat_account(kChImmW_Dn);
        if (!xlat_bcc(kCcEq)) {
          // MOVE.W D1,D2 / NOT.W D2 / AND.W D2,D0 / BRA test
          game_move_w_dn(1, 2);
          xlat_put<16>(g_cpu.d[2], xlat_not<16>(g_cpu.d[2]));
          xlat_account(kChClrW_Dn);
          xlat_put<16>(g_cpu.d[0], xlat_and<16>(g_cpu.d[2], g_cpu.d[0]));
          xlat_account(kChOpW_Dn_Dn);
          xlat_bra();
          goto L_test;
        }
      }
    } else {
      // ANDI.W #$C,D0 / BEQ.S keep / MOVE.W D0,D1 / MOVEQ #0,D3 / BRA move
      xlat_put<16>(g_cpu.d[0], xlat_and<16>(0xC, g_cpu.d[0]));
      xlat_account(kChImmW_Dn);
      if (!xlat_bcc(kCcEq)) {
        game_move_w_dn(0, 1);
        game_moveq(3, 0);
        xlat_bra();
        goto L_move;
      }
    }
  }
  // keep: MOVE.W D1,D0 / MOVEQ #0,D3 / BRA test (D6 as the caller left it)
  game_move_w_dn(1, 0);
  game_moveq(3, 0);
  xlat_bra();
  goto L_test;

L_decide:
  // ---- 5. the direction decision at a tile boundary ----
  // MOVEQ #0,D6 / JSR $0021D6 / MOVE.W D0,$108A(A5)
  game_moveq(6, 0);
  if (!xlat_jsr_w(0x003CF2, 0x0021D6)) return;
  latch_pad();
  // TST.W $2AEA(A5) / BEQ.S pad
  game_tst_w(ram_demo_flag);
  if (!xlat_bcc(kCcEq)) {
    // MOVE.L A0,-(A7) / MOVEQ #0,D0 / MOVEA.L $2AEC(A5),A0 / MOVE.B (A0)+,D0 /
    // MOVE.L A0,$2AEC(A5) / MOVE.W D0,D1 / MOVEA.L (A7)+,A0
    g_cpu.a[7] -= 4;
    glue_write32(g_cpu.a[7], xlat_move<32>(g_cpu.a[0]));
    xlat_account(kChMoveL_Dn_Ind);
    game_moveq(0, 0);
    g_cpu.a[0] = glue_read32(game_a5(ram_demo_scripts.at(0)));
    xlat_account(kChMoveaL_D16_An);
    xlat_put<8>(g_cpu.d[0], xlat_move<8>(glue_read8(g_cpu.a[0])));
    g_cpu.a[0] += 1;
    xlat_account(kChMoveW_Ind_Dn);
    glue_write32(game_a5(ram_demo_scripts.at(0)), xlat_move<32>(g_cpu.a[0]));
    xlat_account(kChMoveL_Dn_D16);
    game_move_w_dn(0, 1);
    g_cpu.a[0] = glue_read32(g_cpu.a[7]);
    g_cpu.a[7] += 4;
    xlat_account(kChMoveaL_Ind_An);
    xlat_bra();
  } else {
    // BTST #1,(A3) / BEQ.S ask / MOVE.W D1,D0 / BRA.S test
    btst_ind(3, 1);
    if (!xlat_bcc(kCcEq)) {
      game_move_w_dn(1, 0);
      xlat_bra();
    } else {
      // ask: MOVE.W D1,D2 / NOT.W D2 / AND.W D2,D0 / ANDI.W #$F,D0
      game_move_w_dn(1, 2);
      xlat_put<16>(g_cpu.d[2], xlat_not<16>(g_cpu.d[2]));
      xlat_account(kChClrW_Dn);
      xlat_put<16>(g_cpu.d[0], xlat_and<16>(g_cpu.d[2], g_cpu.d[0]));
      xlat_account(kChOpW_Dn_Dn);
      xlat_put<16>(g_cpu.d[0], xlat_and<16>(0xF, g_cpu.d[0]));
      xlat_account(kChImmW_Dn);
    }
  }
L_test:
  for (;;) {
    // MOVE.W D0,D7 / JSR $003AC6 / CMPI.W #2,D3 / BLE.S open / CMPI.W #$1DE,D3 / BGE.S open
    game_move_w_dn(0, 7);
    if (!xlat_jsr_w(0x003DEA, 0x003AC6)) return;
    game_cmpi_w_d(3, cell_power);
    if (xlat_bcc(kCcLe)) break;
    game_cmpi_w_d(3, cell_open_first);
    if (xlat_bcc(kCcGe)) break;
    // TST.W D0 / BNE.S test
    xlat_tst<16>(g_cpu.d[0]);
    xlat_account(kChTst_Dn);
    if (xlat_bcc(kCcNe)) continue;
    // TST.W D6 / BNE.S stop / MOVE.W D1,D0 / MOVEQ #1,D6 / BRA.S test
    xlat_tst<16>(g_cpu.d[6]);
    xlat_account(kChTst_Dn);
    if (!xlat_bcc(kCcNe)) {
      game_move_w_dn(1, 0);
      game_moveq(6, 1);
      xlat_bra();
      continue;
    }
    // stop: MOVE.W #$100,(A1) / BCLR #1,(A3) / BRA recentre
    glue_write16(g_cpu.a[1], uint16_t(xlat_move<16>(kUnitsPerTile)));
    xlat_account(kChMoveW_Imm_Ind);
    bclr_ind(3, 1);
    xlat_bra();
    goto L_recentre;
  }
  // open: MOVE.W D7,D1 / MOVE.W D7,D0 / MOVE.W D3,$0026(A5) / CMPI.W #$1DE,D3 /
  // BLT.S / CLR.W $0026(A5)
  game_move_w_dn(7, 1);
  game_move_w_dn(7, 0);
  game_store_w(3, ram_ahead_class);
  game_cmpi_w_d(3, cell_open_first);
  if (!xlat_bcc(kCcLt)) game_clr_w(ram_ahead_class);

L_move:
  // ---- 6. the move ----
  {
    static constexpr struct {
      uint32_t bit;
      uint16_t set, clear, companion;
    } kMoves[4] = {{3, 0x0800, 0x1000, 0x29C8}, {2, 0, 0x1800, 0x21C8}, {0, 0, 0x1800, 0x21C9}, {1, 0x1000, 0x0800, 0x31C9}};
    int way = -1;
    for (int i = 0; i < 4 && way < 0; ++i) {
      xlat_btst<32>(g_cpu.d[0], kMoves[i].bit);
      xlat_account(kChBtstImm_Dn);
      if (xlat_bcc(kCcNe)) way = i;
    }
    if (way < 0) goto L_eat;
    const auto& m = kMoves[way];
    // ANDI.W #bit,D1 / (flips) / MOVE.W #companion,28(A0)
    xlat_put<16>(g_cpu.d[1], xlat_and<16>(1u << m.bit, g_cpu.d[1]));
    xlat_account(kChImmW_Dn);
    flips(m.set, m.clear);
    game_move_w_imm_an(0, kObjSize + obj_attr, m.companion);
    if (way <= 1) {
      const bool right = way == 0;
      move_by_step(obj_x, right);
      // MOVE.W 4(A0),D2 / LSR.W #5,D2 / CMPI.W #364,D2 / BLT.S (CMPI.W #132 / BGT.S)
      pixels_d2(obj_x);
      game_cmpi_w_d(2, right ? 364 : 132);
      if (!xlat_bcc(right ? kCcLt : kCcGt)) {
        // CLR.W (A1) / MOVE.W #x,4(A0)
        game_clr_an(1, 0);
        game_move_w_imm_an(0, obj_x, right ? 0x1080 : 0x2D80);
      }
      if (!xlat_jsr_w(right ? 0x003E7E : 0x003ECE, 0x004232)) return;
      xlat_bra();
      goto L_recentre;
    }
    const bool up = way == 2;
    // The scroll follows first: MOVE.W 6(A0),D2 / LSR.W #5,D2 / CMPI.W #232,D2
    pixels_d2(obj_y);
    game_cmpi_w_d(2, 232);
    if (up) {
      // BGE.S go / CMPI.W #$100,$000E(A5) / BLE.S go / JSR $004318 / TST.W D6 /
      // BNE.S go / JSR $004374
      if (!xlat_bcc(kCcGe)) {
        game_cmpi_w(ram_vscroll, kScrollHome);
        if (!xlat_bcc(kCcLe)) {
          if (!xlat_jsr_w(0x003F14, 0x004318)) return;
          xlat_tst<16>(g_cpu.d[6]);
          xlat_account(kChTst_Dn);
          if (!xlat_bcc(kCcNe))
            if (!xlat_jsr_w(0x003F1C, 0x004374)) return;
        }
      }
    } else {
      // BLE.S go / MOVE.W $0012(A5),D6 / CMP.W $000E(A5),D6 / BLE.S go /
      // JSR $004346 / TST.W D6 / BNE.S go / JSR $0043EC
      if (!xlat_bcc(kCcLe)) {
        game_load_w(6, ram_maze_rows);
        xlat_cmp<16>(glue_read16(game_a5(ram_vscroll)), g_cpu.d[6]);
        xlat_account(kChOpW_D16_Dn);
        if (!xlat_bcc(kCcLe)) {
          if (!xlat_jsr_w(0x003F88, 0x004346)) return;
          xlat_tst<16>(g_cpu.d[6]);
          xlat_account(kChTst_Dn);
          if (!xlat_bcc(kCcNe))
            if (!xlat_jsr_w(0x003F90, 0x0043EC)) return;
        }
      }
    }
    const bool by_d4 = move_by_step(obj_y, !up);
    const uint32_t site = up ? (by_d4 ? 0x003F34 : 0x003F28) : (by_d4 ? 0x003FA8 : 0x003F9C);
    if (!xlat_jsr_w(site, 0x00428E)) return;
    xlat_bra();
    goto L_eat;
  }

L_recentre:
  // ---- 7. the scroll re-centres on a player running sideways or stopped ----
  {
    // CMPI.W #3,D3 / BLT.S side / CMPI.W #$1DD,D3 / BLE.S go / side: MOVE.W D0,D2 /
    // ANDI.W #$C,D2 / BEQ.S eat
    game_cmpi_w_d(3, cell_wall_first);
    bool go = false;
    if (!xlat_bcc(kCcLt)) {
      game_cmpi_w_d(3, cell_wall_last);
      go = xlat_bcc(kCcLe);
    }
    if (!go) {
      game_move_w_dn(0, 2);
      xlat_put<16>(g_cpu.d[2], xlat_and<16>(0xC, g_cpu.d[2]));
      xlat_account(kChImmW_Dn);
      go = !xlat_bcc(kCcEq);
    }
    if (go) {
      // MOVE.W 6(A0),D2 / LSR.W #5,D2 / CMPI.W #232,D2 / BEQ.S eat / BLT.S above
      pixels_d2(obj_y);
      game_cmpi_w_d(2, 232);
      if (!xlat_bcc(kCcEq)) {
        const bool above = xlat_bcc(kCcLt);
        bool follow;
        if (above) {
          // CMPI.W #$100,$000E(A5) / BLE.S eat
          game_cmpi_w(ram_vscroll, kScrollHome);
          follow = !xlat_bcc(kCcLe);
        } else {
          // MOVE.W $0012(A5),D6 / CMP.W $000E(A5),D6 / BLE.S eat
          game_load_w(6, ram_maze_rows);
          xlat_cmp<16>(glue_read16(game_a5(ram_vscroll)), g_cpu.d[6]);
          xlat_account(kChOpW_D16_Dn);
          follow = !xlat_bcc(kCcLe);
        }
        if (follow) {
          // MOVE.W D5,-(A7) / MOVEQ #$20,D5 / JSR follower / MOVE.W (A7)+,D5
          g_cpu.a[7] -= 2;
          glue_write16(g_cpu.a[7], uint16_t(xlat_move<16>(g_cpu.d[5])));
          xlat_account(kChMoveW_Dn_Ind);
          game_moveq(5, kUnitsPerPixel);
          if (!(above ? xlat_jsr_w(0x003FE6, 0x004374) : xlat_jsr_w(0x003FFE, 0x0043EC))) return;
          xlat_put<16>(g_cpu.d[5], xlat_move<16>(glue_read16(g_cpu.a[7])));
          g_cpu.a[7] += 2;
          xlat_account(kChMoveW_Ind_Dn);
        }
      }
    }
  }

L_eat:
  // ---- 8. eating, and the speed for the next frame ----
  {
    // TST.W $0026(A5) / BEQ.S plain / BTST #0,(A3) / BNE.S plain
    game_tst_w(ram_ahead_class);
    bool slow = !xlat_bcc(kCcEq);
    if (slow) {
      btst_ind(3, 0);
      slow = xlat_bcc(kCcEq);
    }
    if (slow) {
      // MOVE.W $0018(A5),D2 / SUBQ.W #8,D2 / MOVE.W D2,D5 / JSR $004464
      game_load_w(2, ram_base_speed);
      game_subq_w(2, 8);
      game_move_w_dn(2, 5);
      if (!xlat_jsr_w(0x00401A, 0x004464)) return;
      xlat_bra();
    } else {
      // MOVE.W $0018(A5),D5 / BTST #0,(A3) / BEQ.S eat / MOVE.W #$21CA,12(A0) /
      // TST.W $1046(A5) / BEQ.S / MOVE.W #$21CE,12(A0) / MOVE.W #1,24(A0) / JSR $004464
      game_load_w(5, ram_base_speed);
      btst_ind(3, 0);
      if (!xlat_bcc(kCcEq)) {
        game_move_w_imm_an(0, obj_attr, 0x21CA);
        game_tst_w(ram_current_player);
        if (!xlat_bcc(kCcEq)) game_move_w_imm_an(0, obj_attr, 0x21CE);
        game_move_w_imm_an(0, kObjSize + obj_hidden, 1);
      }
      if (!xlat_jsr_w(0x004044, 0x004464)) return;
    }
    // TST.W $10E4(A5) / BEQ.S / ADDQ.W #8,D5
    game_tst_w(ram_fright_timer);
    if (!xlat_bcc(kCcEq)) game_addq_w(5, 8);
  }

  // ---- 9. a dot or a power dot ----
  game_cmpi_w_d(3, cell_dot);
  if (!xlat_bcc(kCcNe)) {
    // BTST #0,(A3) / BNE.S companion / MOVEQ #$16,D2 / JSR $00454C / ADDQ.W #1,$107E(A5)
    btst_ind(3, 0);
    if (!xlat_bcc(kCcNe)) {
      game_moveq(2, snd_dot);
      if (!xlat_jsr_w(0x004122, 0x00454C)) return;
      game_addq_w(ram_dots_eaten, 1);
      if (!score_points(ram_dot_points, 0x004140, 0x004156)) return;
    }
  } else {
    game_cmpi_w_d(3, cell_power);
    if (!xlat_bcc(kCcNe)) {
      // MOVEQ #$19,D2 / JSR $00454C
      game_moveq(2, snd_power);
      if (!xlat_jsr_w(0x00405A, 0x00454C)) return;
      // CMPI.W #12,$21C0(A5) / BNE.S count / TST.W $10E4(A5) / BNE.S count
      game_cmpi_w(ram_game_mode, kModeTogether);
      if (!xlat_bcc(kCcNe)) {
        game_tst_w(ram_fright_timer);
        if (!xlat_bcc(kCcNe)) {
          // CMPA.L #$FF10D4,A3 / BEQ.S first
          xlat_cmp<32>(ram_player_flags.at(0).addr, g_cpu.a[3]);
          xlat_account(kChCmpaL_Imm_An);
          const bool first = xlat_bcc(kCcEq);
          // The other player: BTST #0,flags(A5) / BNE.S count / BSET #0,flags(A5) /
          // MOVE.W its +12,its +10 (-20(A0) to -22(A0), or 44(A0) to 42(A0))
          const RamVar other = ram_player_flags.at(first ? 1 : 0);
          game_btst_b(other, 0);
          if (!xlat_bcc(kCcNe)) {
            game_bset_b(other, 0);
            const int32_t delta = first ? 2 * kObjSize : -2 * int32_t(kObjSize);
            glue_write16(g_cpu.a[0] + uint32_t(delta + obj_frame),
                         uint16_t(xlat_move<16>(glue_read16(g_cpu.a[0] + uint32_t(delta + obj_attr)))));
            xlat_account(kChMoveW_D16_D16);
          }
        }
      }
      // ADDQ.W #1,$107E(A5) / JSR $00369E
      game_addq_w(ram_dots_eaten, 1);
      if (!xlat_jsr_w(0x0040A4, 0x00369E)) return;
      // MOVEA.L $2A58(A5),A1 / MOVE.W (A1),$10E4(A5) / BEQ.S points
      g_cpu.a[1] = glue_read32(game_a5(ram_level_seq));
      xlat_account(kChMoveaL_D16_An);
      glue_write16(game_a5(ram_fright_timer), uint16_t(xlat_move<16>(glue_read16(g_cpu.a[1]))));
      xlat_account(kChMoveW_Ind_D16);
      if (!xlat_bcc(kCcEq)) {
        // CLR.W $2A4A(A5) / MOVE.W #$200,$2A4C(A5) / LEA $23EA(A5),A4 / MOVEQ #3,D6;
        // per enemy CMPI.W #1,(A4) / BGT.S / MOVE.W #1,2(A4) / LEA 16(A4),A4 / DBF D6
        game_clr_w(ram_points_tile);
        game_move_w_imm(ram_enemy_points, 0x0200);
        game_lea_a5(4, ram_enemy_obj(0));
        game_moveq(6, 3);
        do {
          cmpi_ind(4, 1);
          if (!xlat_bcc(kCcGt)) game_move_w_imm_an(4, obj_flag, 1);
          game_next_record(4);
        } while (xlat_dbcc(kCcF, 6));
      }
      if (!score_points(ram_power_points, 0x0040F2, 0x004108)) return;
    }
  }

  // ---- 10. the companion sprite ----
  // BTST #0,(A3) / BNE.S out / MOVE.W 4(A0),D0 / MOVE.W 6(A0),D2
  btst_ind(3, 0);
  if (!xlat_bcc(kCcNe)) {
    game_load_an(0, 0, obj_x);
    game_load_an(2, 0, obj_y);
    static constexpr struct {
      uint32_t bit;
      uint16_t dx, dy;
    } kOffsets[4] = {{3, uint16_t(-0x80), 0}, {2, 0x180, 0}, {0, 0x100, 0x180}, {1, 0x100, uint16_t(-0x80)}};
    for (const auto& o : kOffsets) {
      // BTST #bit,D1 / BEQ.S next / ADDI.W #dx,D0 [/ ADDI.W #dy,D2] /
      // MOVE.W D0,20(A0) / MOVE.W D2,22(A0) / BRA.S shown
      xlat_btst<32>(g_cpu.d[1], o.bit);
      xlat_account(kChBtstImm_Dn);
      if (xlat_bcc(kCcEq)) continue;
      addi_w(0, o.dx);
      if (o.dy) addi_w(2, o.dy);
      game_store_an(0, 0, kObjSize + obj_x);
      game_store_an(2, 0, kObjSize + obj_y);
      xlat_bra();
      break;
    }
    // MOVEA.L $1092(A5),A1 / TST.B (A1) / BEQ.S hide / BTST #3,(A1) / BNE.S hide /
    // CLR.W 24(A0) / BRA.S out / hide: MOVE.W #1,24(A0)
    g_cpu.a[1] = glue_read32(game_a5(ram_boost_ptr));
    xlat_account(kChMoveaL_D16_An);
    xlat_tst<8>(glue_read8(g_cpu.a[1]));
    xlat_account(kChTstW_Ind);
    bool shown = !xlat_bcc(kCcEq);
    if (shown) {
      btst_ind(1, 3);
      shown = xlat_bcc(kCcEq);
    }
    if (shown) {
      game_clr_an(0, kObjSize + obj_hidden);
      xlat_bra();
    } else {
      game_move_w_imm_an(0, kObjSize + obj_hidden, 1);
    }
  }
  xlat_rts_k(k);
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x003AC6, rom_003AC6},
    {0x003B88, rom_003B88},
    {0x003C5A, rom_003C5A},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit14 = game_unit_rows_of(kRows);
