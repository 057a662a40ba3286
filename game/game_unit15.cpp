// Translation unit 15 ($0041E2-$0043EC): player movement, animation and scroll routines.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"
#include "game/game_routines.h"

namespace {

// The direction bits in the order every routine here tests them, each with
// its opposite.
struct DirPair {
  uint32_t bit;  // bit number in the direction word
  uint32_t opposite_bit;
  uint32_t opposite;  // the opposite direction word
};
constexpr DirPair kDirOrder[4] = {{3, 2, dir_left}, {2, 3, dir_right}, {0, 1, dir_down}, {1, 0, dir_up}};

}  // namespace

// rom_0041E2: an immediate reversal when the pad asks for the opposite of the
// current direction D1 (only its first set bit counts) and no bounce is
// running; the tile progress at A1 is mirrored into D0 and back.
void rom_0041E2() {
  // BTST #1,(A3) / BNE.S done
  xlat_btst<8>(glue_read8(g_cpu.a[3]), 1);
  xlat_account(game_charge_btst(true, kEaInd));
  if (xlat_bcc(kCcNe)) goto L_done;
  for (const DirPair& d : kDirOrder) {
    // BTST #bit,D1 / BEQ.S next
    xlat_btst<32>(g_cpu.d[1], d.bit);
    xlat_account(kChBtstImm_Dn);
    if (xlat_bcc(kCcEq)) continue;
    // BTST #opposite,D0 / BEQ.S done
    xlat_btst<32>(g_cpu.d[0], d.opposite_bit);
    xlat_account(kChBtstImm_Dn);
    if (xlat_bcc(kCcEq)) goto L_done;
    // MOVEQ #opposite,D1
    g_cpu.d[1] = xlat_move<32>(d.opposite);
    xlat_account(kChMoveq);
    // MOVE.W #$100,D0 / SUB.W (A1),D0 / MOVE.W D0,(A1)
    xlat_put<16>(g_cpu.d[0], xlat_move<16>(kUnitsPerTile));
    xlat_account(kChMoveW_Imm_Dn);
    xlat_put<16>(g_cpu.d[0], xlat_sub<16>(glue_read16(g_cpu.a[1]), g_cpu.d[0]));
    xlat_account(kChOpW_Ind_Dn);
    glue_write16(g_cpu.a[1], uint16_t(xlat_move<16>(g_cpu.d[0])));
    xlat_account(kChMoveW_Dn_Ind);
    break;
  }
L_done:
  xlat_rts();
}

// The pattern ping-pong of rom_004232 (first pair of the pack in A2, clamped
// from above) and rom_00428E (second pair, clamped from below): the pattern
// word at A0+10 or A0+12 steps by 4 between the pair's ends, the sense word
// at A4 telling which way.
static void game_anim_pingpong(bool first_pair) {
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D0-D1/A1,-(A7)
  xlat_movem_l_push(7, 0x0203);
  xlat_account(xlat_movem_push_charge(3));
  // TST.W $2A5C(A5) / BNE.S attr
  xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_scene_number.off));
  xlat_account(kChTstW_D16);
  bool saved_word = false;
  if (!xlat_bcc(kCcNe)) {
    // BTST #0,(A3) / BEQ.S attr
    xlat_btst<8>(glue_read8(g_cpu.a[3]), 0);
    xlat_account(game_charge_btst(true, kEaInd));
    saved_word = !xlat_bcc(kCcEq);
  }
  if (saved_word) {
    // LEA 10(A0),A1 / BRA.S
    g_cpu.a[1] = g_cpu.a[0] + obj_frame;
    xlat_account(kChLea_D16);
    xlat_bra();
  } else {
    // LEA 12(A0),A1
    g_cpu.a[1] = g_cpu.a[0] + obj_attr;
    xlat_account(kChLea_D16);
  }
  // MOVE.L A2,D0 (/ SWAP D0 for the first pair): D0.w = lo:hi
  g_cpu.d[0] = xlat_move<32>(g_cpu.a[2]);
  xlat_account(kChMove_Dn_Dn);
  if (first_pair) {
    g_cpu.d[0] = xlat_swap(g_cpu.d[0]);
    xlat_account(kChSwap);
  }
  // MOVE.W D0,D1 / LSR.W #8,D1: D1 = lo
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(g_cpu.d[0]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_lsr<16>(g_cpu.d[1], 8));
  xlat_account(xlat_shift_charge(16, 8));
  // ANDI.W #$00FF,D0: D0 = hi
  xlat_put<16>(g_cpu.d[0], xlat_and<16>(0x00FF, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  // MOVE.W (A1),D2 / ANDI.W #$07FF,D2 / MOVE.W (A1),D6
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[1])));
  xlat_account(kChMoveW_Ind_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_and<16>(kCellPatternMask, g_cpu.d[2]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[6], xlat_move<16>(glue_read16(g_cpu.a[1])));
  xlat_account(kChMoveW_Ind_Dn);
  {
    // First pair: CMP.W D0,D2 / BLE.S (index not above hi);
    // second pair: CMP.W D1,D2 / BGE.S (index not below lo).
    const int end = first_pair ? 0 : 1;
    xlat_cmp<16>(g_cpu.d[end], g_cpu.d[2]);
    xlat_account(kChOpW_Dn_Dn);
    if (!xlat_bcc(first_pair ? kCcLe : kCcGe)) {
      // ANDI.W #$F800,D6 / MOVE.B Dend,D6 / MOVE.W D6,(A1)
      xlat_put<16>(g_cpu.d[6], xlat_and<16>(0xF800, g_cpu.d[6]));
      xlat_account(kChImmW_Dn);
      xlat_put<8>(g_cpu.d[6], xlat_move<8>(g_cpu.d[end]));
      xlat_account(kChMove_Dn_Dn);
      glue_write16(g_cpu.a[1], uint16_t(xlat_move<16>(g_cpu.d[6])));
      xlat_account(kChMoveW_Dn_Ind);
    }
  }
  // ANDI.W #$07FF,D6
  xlat_put<16>(g_cpu.d[6], xlat_and<16>(kCellPatternMask, g_cpu.d[6]));
  xlat_account(kChImmW_Dn);
  // TST.W (A4) / BEQ.S up
  xlat_tst<16>(glue_read16(g_cpu.a[4]));
  xlat_account(kChTstW_Ind);
  if (xlat_bcc(kCcEq)) goto L_up;
L_down:
  // MOVE.W #1,(A4) / CMP.W D1,D6 / BEQ.S up
  glue_write16(g_cpu.a[4], uint16_t(xlat_move<16>(1)));
  xlat_account(kChMoveW_Imm_Ind);
  xlat_cmp<16>(g_cpu.d[1], g_cpu.d[6]);
  xlat_account(kChOpW_Dn_Dn);
  if (xlat_bcc(kCcEq)) goto L_up;
  // SUBQ.W #4,(A1) / BRA.S out
  glue_write16(g_cpu.a[1], uint16_t(xlat_sub<16>(4, glue_read16(g_cpu.a[1]))));
  xlat_account(game_charge_quick(16, kEaInd));
  xlat_bra();
  goto L_out;
L_up:
  // MOVE.W #0,(A4) / CMP.W D0,D6 / BEQ.S down
  glue_write16(g_cpu.a[4], uint16_t(xlat_move<16>(0)));
  xlat_account(kChMoveW_Imm_Ind);
  xlat_cmp<16>(g_cpu.d[0], g_cpu.d[6]);
  xlat_account(kChOpW_Dn_Dn);
  if (xlat_bcc(kCcEq)) goto L_down;
  // ADDQ.W #4,(A1)
  glue_write16(g_cpu.a[1], uint16_t(xlat_add<16>(4, glue_read16(g_cpu.a[1]))));
  xlat_account(game_charge_quick(16, kEaInd));
L_out:
  // MOVEM.L (A7)+,D0-D1/A1
  xlat_movem_l_pop(7, 0x0203);
  xlat_account(xlat_movem_pop_charge(3));
  xlat_rts_k(k);
}

// rom_004232: the walking animation of the first pair (left and right).
void rom_004232() { game_anim_pingpong(true); }

// rom_00428E: the walking animation of the second pair (up and down).
void rom_00428E() { game_anim_pingpong(false); }

// rom_0042E8: one step of D2 in the direction of D0's first set bit (right,
// left, up, down); no limits.
void rom_0042E8() {
  for (const DirPair& d : kDirOrder) {
    // BTST #bit,D0 / BEQ.S next
    xlat_btst<32>(g_cpu.d[0], d.bit);
    xlat_account(kChBtstImm_Dn);
    if (xlat_bcc(kCcEq)) continue;
    // ADD.W / SUB.W D2,4(A0) or 6(A0)
    const uint32_t at = g_cpu.a[0] + (d.bit >= 2 ? obj_x : obj_y);
    const bool add = d.bit == 3 || d.bit == 1;
    const uint32_t v = glue_read16(at);
    glue_write16(at, uint16_t(add ? xlat_add<16>(g_cpu.d[2], v) : xlat_sub<16>(g_cpu.d[2], v)));
    xlat_account(kChOpW_Dn_D16);
    break;
  }
  xlat_rts();
}

// The whole-pixel tests of rom_004318 (up) and rom_004346 (down): D6 = 1
// when a step of D4 (or, with D4 = 0, D5) stays in the object's pixel row,
// else 0; a speed of 32 or more always leaves it.
static void game_pixel_test(bool up) {
  const int32_t k = xlat_take_unwind();
  // MOVE.L D0,-(A7)
  g_cpu.a[7] -= 4;
  glue_write32(g_cpu.a[7], g_cpu.d[0]);
  xlat_account(kChMoveL_Dn_Ind);
  // CMPI.W #32,D5 / BLT.S test
  xlat_cmp<16>(kUnitsPerPixel, g_cpu.d[5]);
  xlat_account(kChCmpiW_Dn);
  if (!xlat_bcc(kCcLt)) {
    // MOVEQ #0,D6 / BRA.S out
    g_cpu.d[6] = xlat_move<32>(0);
    xlat_account(kChMoveq);
    xlat_bra();
    goto L_out;
  }
  // MOVE.W D5,D0 / TST.W D4 / BEQ.S / MOVE.W D4,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(g_cpu.d[5]));
  xlat_account(kChMove_Dn_Dn);
  xlat_tst<16>(g_cpu.d[4]);
  xlat_account(kChTst_Dn);
  if (!xlat_bcc(kCcEq)) {
    xlat_put<16>(g_cpu.d[0], xlat_move<16>(g_cpu.d[4]));
    xlat_account(kChMove_Dn_Dn);
  }
  // MOVE.W 6(A0),D6
  xlat_put<16>(g_cpu.d[6], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_y)));
  xlat_account(kChMoveW_D16_Dn);
  if (up) {
    // ADDI.W #32,D6 / SUB.W D0,D6
    xlat_put<16>(g_cpu.d[6], xlat_add<16>(kUnitsPerPixel, g_cpu.d[6]));
    xlat_account(kChImmW_Dn);
    xlat_put<16>(g_cpu.d[6], xlat_sub<16>(g_cpu.d[0], g_cpu.d[6]));
    xlat_account(kChOpW_Dn_Dn);
  } else {
    // SUBI.W #32,D6 / ADD.W D0,D6
    xlat_put<16>(g_cpu.d[6], xlat_sub<16>(kUnitsPerPixel, g_cpu.d[6]));
    xlat_account(kChImmW_Dn);
    xlat_put<16>(g_cpu.d[6], xlat_add<16>(g_cpu.d[0], g_cpu.d[6]));
    xlat_account(kChOpW_Dn_Dn);
  }
  // LSR.W #5,D6 / MOVE.W 6(A0),D0 / LSR.W #5,D0
  xlat_put<16>(g_cpu.d[6], xlat_lsr<16>(g_cpu.d[6], 5));
  xlat_account(xlat_shift_charge(16, 5));
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_y)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[0], xlat_lsr<16>(g_cpu.d[0], 5));
  xlat_account(xlat_shift_charge(16, 5));
  // CMP.W D0,D6 / BEQ.S same
  xlat_cmp<16>(g_cpu.d[0], g_cpu.d[6]);
  xlat_account(kChOpW_Dn_Dn);
  if (!xlat_bcc(kCcEq)) {
    // MOVEQ #1,D6 / BRA.S out
    g_cpu.d[6] = xlat_move<32>(1);
    xlat_account(kChMoveq);
    xlat_bra();
  } else {
    // MOVEQ #0,D6
    g_cpu.d[6] = xlat_move<32>(0);
    xlat_account(kChMoveq);
  }
L_out:
  // MOVE.L (A7)+,D0
  g_cpu.d[0] = xlat_move<32>(glue_read32(g_cpu.a[7]));
  g_cpu.a[7] += 4;
  xlat_account(kChMoveL_Ind_Dn);
  xlat_rts_k(k);
}

// rom_004318: does a step up stay in the object's pixel row?
void rom_004318() { game_pixel_test(true); }

// rom_004346: does a step down stay in the object's pixel row?
void rom_004346() { game_pixel_test(false); }

// The scroll followers rom_004374 (view up, objects down) and rom_0043EC
// (view down, objects up). While both players of a simultaneous game have
// lives, a first request of the frame only scrolls towards the middle
// ((RAM $0012 - 256) >> 1); a second request in the same direction always
// scrolls.
static void game_scroll_follow(bool up) {
  const int32_t k = xlat_take_unwind();
  const RamVar requests = up ? ram_scroll_up : ram_scroll_down;
  const int sign = up ? 1 : -1;  // objects' y and RAM $1074 move by sign x step
  // MOVE.L A1,-(A7)
  g_cpu.a[7] -= 4;
  glue_write32(g_cpu.a[7], g_cpu.a[1]);
  xlat_account(kChMoveL_Dn_Ind);
  {
    // CMPI.W #12,$21C0(A5) / BLT.S step
    xlat_cmp<16>(kModeTogether, glue_read16(g_cpu.a[5] + ram_game_mode.off));
    xlat_account(kChCmpiW_D16);
    if (xlat_bcc(kCcLt)) goto L_step;
    // TST.W $10D2(A5) / BMI.S step / TST.W $10DA(A5) / BMI.S step
    for (uint16_t p = 0; p < 2; ++p) {
      xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_player_lives.at(p).off));
      xlat_account(kChTstW_D16);
      if (xlat_bcc(kCcMi)) goto L_step;
    }
    // ADDQ.W #1,requests(A5) / CMPI.W #2,requests(A5) / BEQ.S step
    glue_write16(g_cpu.a[5] + requests.off, uint16_t(xlat_add<16>(1, glue_read16(g_cpu.a[5] + requests.off))));
    xlat_account(kChQuickW_D16);
    xlat_cmp<16>(2, glue_read16(g_cpu.a[5] + requests.off));
    xlat_account(kChCmpiW_D16);
    if (xlat_bcc(kCcEq)) goto L_step;
    // MOVE.W $0012(A5),D2 / SUBI.W #256,D2 / LSR.W #1,D2
    xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_maze_rows.off)));
    xlat_account(kChMoveW_D16_Dn);
    xlat_put<16>(g_cpu.d[2], xlat_sub<16>(256, g_cpu.d[2]));
    xlat_account(kChImmW_Dn);
    xlat_put<16>(g_cpu.d[2], xlat_lsr<16>(g_cpu.d[2], 1));
    xlat_account(xlat_shift_charge(16, 1));
    // MOVE.W $000E(A5),D6 / CMP.W D2,D6 / BLE.S out (up) or BGE.S out (down)
    xlat_put<16>(g_cpu.d[6], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_vscroll.off)));
    xlat_account(kChMoveW_D16_Dn);
    xlat_cmp<16>(g_cpu.d[2], g_cpu.d[6]);
    xlat_account(kChOpW_Dn_Dn);
    if (xlat_bcc(up ? kCcLe : kCcGe)) goto L_out;
  }
L_step:
  // CMPI.W #64,D5 / BLT.S small
  xlat_cmp<16>(2 * kUnitsPerPixel, g_cpu.d[5]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcLt)) goto L_small;
  // MOVE.W $000E(A5),D2 / SUBI.W #256,D2 / CMPI.W #1,D2 / BLE.S small
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_vscroll.off)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(256, g_cpu.d[2]));
  xlat_account(kChImmW_Dn);
  xlat_cmp<16>(1, g_cpu.d[2]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcLe)) goto L_small;
  // MOVEQ #64,D2 / BRA.S apply
  g_cpu.d[2] = xlat_move<32>(2 * kUnitsPerPixel);
  xlat_account(kChMoveq);
  xlat_bra();
  goto L_apply;
L_small:
  // MOVEQ #32,D2
  g_cpu.d[2] = xlat_move<32>(kUnitsPerPixel);
  xlat_account(kChMoveq);
L_apply: {
  const uint32_t scroll = g_cpu.a[5] + ram_vscroll.off;
  const uint32_t entered = g_cpu.a[5] + ram_bonus_start_y.off;
  // SUB.W / ADD.W D2,$000E(A5) and the opposite on $1074(A5)
  glue_write16(scroll, uint16_t(up ? xlat_sub<16>(g_cpu.d[2], glue_read16(scroll))
                                   : xlat_add<16>(g_cpu.d[2], glue_read16(scroll))));
  xlat_account(kChOpW_Dn_D16);
  glue_write16(entered, uint16_t(sign > 0 ? xlat_add<16>(g_cpu.d[2], glue_read16(entered))
                                          : xlat_sub<16>(g_cpu.d[2], glue_read16(entered))));
  xlat_account(kChOpW_Dn_D16);
}
  // LEA $23DA(A5),A1
  g_cpu.a[1] = g_cpu.a[5] + ram_obj(slot_points).off;
  xlat_account(kChLea_D16);
  for (;;) {
    // TST.W 14(A1) / BEQ.S out
    xlat_tst<16>(glue_read16(g_cpu.a[1] + obj_link));
    xlat_account(kChTstW_D16);
    if (xlat_bcc(kCcEq)) break;
    // ADD.W / SUB.W D2,6(A1)
    const uint32_t y = g_cpu.a[1] + obj_y;
    glue_write16(y, uint16_t(sign > 0 ? xlat_add<16>(g_cpu.d[2], glue_read16(y))
                                      : xlat_sub<16>(g_cpu.d[2], glue_read16(y))));
    xlat_account(kChOpW_Dn_D16);
    // LEA 16(A1),A1 / BRA.S loop
    g_cpu.a[1] += kObjSize;
    xlat_account(kChLea_D16);
    xlat_bra();
  }
L_out:
  // MOVEA.L (A7)+,A1
  g_cpu.a[1] = glue_read32(g_cpu.a[7]);
  g_cpu.a[7] += 4;
  xlat_account(kChMoveaL_Ind_An);
  xlat_rts_k(k);
}

// rom_004374: scroll the maze view up (objects down) by 32 or 64.
void rom_004374() { game_scroll_follow(true); }

// rom_0043EC: scroll the maze view down (objects up) by 32 or 64.
void rom_0043EC() { game_scroll_follow(false); }

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x0041E2, rom_0041E2},
    {0x004232, rom_004232},
    {0x00428E, rom_00428E},
    {0x0042E8, rom_0042E8},
    {0x004318, rom_004318},
    {0x004346, rom_004346},
    {0x004374, rom_004374},
    {0x0043EC, rom_0043EC},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit15 = game_unit_rows_of(kRows);
