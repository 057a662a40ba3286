// Translation unit 14 ($003AC6-$003C5A): the maze tile read-back and the players.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"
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

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x003AC6, rom_003AC6},
    // {0x003B88, rom_003B88},
    // {0x003C5A, rom_003C5A},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit14 = game_unit_rows_of(kRows);
