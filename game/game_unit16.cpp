// Translation unit 16 ($004464-$00E002): eating a cell, the sound command and the cut-scene routine.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"
#include "game/game_routines.h"

// rom_004464: reads back the plane-A cell a little ahead of the object at A0
// in its direction (D0), and clears it when it is the power dot the player
// just changed look for, or any cell below the players' passable tiles.
// Results: D2 = the cell's name-table address, D3 = its tile number.
void rom_004464() {
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D1/D4-D5,-(A7)
  xlat_movem_l_push(7, 0x0032);
  xlat_account(xlat_movem_push_charge(3));
  // CMPI.W #$0100,(A1): the object stands on a tile boundary
  xlat_cmp<16>(0x0100, glue_read16(g_cpu.a[1]));
  xlat_account(kChCmpiW_Ind);
  if (xlat_bcc(kCcEq)) goto L_boundary;
  // BTST #3,D0 / BNE.S: right
  xlat_btst<32>(g_cpu.d[0], 3);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcNe)) goto L_right;
  // BTST #2,D0 / BNE.S: left
  xlat_btst<32>(g_cpu.d[0], 2);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcNe)) goto L_left;
  // BTST #0,D0 / BNE.S: up
  xlat_btst<32>(g_cpu.d[0], 0);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcNe)) goto L_up;
  // BTST #1,D0 / BNE.S: down
  xlat_btst<32>(g_cpu.d[0], 1);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcNe)) goto L_down;
  // BRA.S: no direction, nothing to look at
  xlat_bra();
  goto L_done;

L_boundary:
  // MOVEQ #4,D4 / MOVEQ #8,D5
  g_cpu.d[4] = xlat_move<32>(4);
  xlat_account(kChMoveq);
  g_cpu.d[5] = xlat_move<32>(8);
  xlat_account(kChMoveq);
  xlat_bra();
  goto L_cell;
L_right:
  g_cpu.d[4] = xlat_move<32>(6);
  xlat_account(kChMoveq);
  g_cpu.d[5] = xlat_move<32>(8);
  xlat_account(kChMoveq);
  xlat_bra();
  goto L_cell;
L_left:
  g_cpu.d[4] = xlat_move<32>(2);
  xlat_account(kChMoveq);
  g_cpu.d[5] = xlat_move<32>(8);
  xlat_account(kChMoveq);
  xlat_bra();
  goto L_cell;
L_up:
L_down : {
  const bool up = (g_cpu.d[0] & 1) != 0;
  // MOVEQ #8,D4
  g_cpu.d[4] = xlat_move<32>(8);
  xlat_account(kChMoveq);
  // MOVE.W $000E(A5),D5 / LSR.W #5,D5 / ANDI.W #7,D5: the scroll's pixel row in the cell
  xlat_put<16>(g_cpu.d[5], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_vscroll.off)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[5], xlat_lsr<16>(g_cpu.d[5], 5));
  xlat_account(xlat_shift_charge(16, 5));
  xlat_put<16>(g_cpu.d[5], xlat_and<16>(7, g_cpu.d[5]));
  xlat_account(kChImmW_Dn);
  // ADDQ.W #7,D5 (up) / ADDQ.W #3,D5 (down)
  xlat_put<16>(g_cpu.d[5], xlat_add<16>(up ? 7 : 3, g_cpu.d[5]));
  xlat_account(kChQuickW_Dn);
}

L_cell:
  // MOVE.W 4(A0),D1 / LSR.W #5,D1 / ADDQ.W #4,D1 / SUB.W D4,D1 / SUBI.W #$80,D1 / LSR.W #2,D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_x)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_lsr<16>(g_cpu.d[1], 5));
  xlat_account(xlat_shift_charge(16, 5));
  xlat_put<16>(g_cpu.d[1], xlat_add<16>(4, g_cpu.d[1]));
  xlat_account(kChQuickW_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_sub<16>(g_cpu.d[4], g_cpu.d[1]));
  xlat_account(kChOpW_Dn_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_sub<16>(0x80, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_lsr<16>(g_cpu.d[1], 2));
  xlat_account(xlat_shift_charge(16, 2));
  // MOVE.W 6(A0),D2 / LSR.W #5,D2 / SUBQ.W #1,D2 / ADD.W D5,D2 / SUBI.W #$7C,D2 / LSR.W #3,D2
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_y)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_lsr<16>(g_cpu.d[2], 5));
  xlat_account(xlat_shift_charge(16, 5));
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(1, g_cpu.d[2]));
  xlat_account(kChQuickW_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_add<16>(g_cpu.d[5], g_cpu.d[2]));
  xlat_account(kChOpW_Dn_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(0x7C, g_cpu.d[2]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_lsr<16>(g_cpu.d[2], 3));
  xlat_account(xlat_shift_charge(16, 3));
  // MOVE.W $000E(A5),D3 / LSR.W #8,D3 / ADD.W D3,D2: rows scrolled away
  xlat_put<16>(g_cpu.d[3], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_vscroll.off)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[3], xlat_lsr<16>(g_cpu.d[3], 8));
  xlat_account(xlat_shift_charge(16, 8));
  xlat_put<16>(g_cpu.d[2], xlat_add<16>(g_cpu.d[3], g_cpu.d[2]));
  xlat_account(kChOpW_Dn_Dn);
  // LSL.W #6,D2 / ADD.W D1,D2 / ADDQ.W #2,D2 / ADDI.W #$8000,D2 / ANDI.W #$FFFE,D2
  xlat_put<16>(g_cpu.d[2], xlat_lsl<16>(g_cpu.d[2], 6));
  xlat_account(xlat_shift_charge(16, 6));
  xlat_put<16>(g_cpu.d[2], xlat_add<16>(g_cpu.d[1], g_cpu.d[2]));
  xlat_account(kChOpW_Dn_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_add<16>(2, g_cpu.d[2]));
  xlat_account(kChQuickW_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_add<16>(vram_maze_names, g_cpu.d[2]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_and<16>(0xFFFE, g_cpu.d[2]));
  xlat_account(kChImmW_Dn);
  // MOVE.W D2,D1 / ANDI.W #$3FFF,D1 / SWAP D1 / MOVE.W D2,D1 / ROL.W #2,D1 /
  // ANDI.W #3,D1: the VRAM read command for the cell
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(g_cpu.d[2]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_and<16>(0x3FFF, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
  g_cpu.d[1] = xlat_swap(g_cpu.d[1]);
  xlat_account(kChSwap);
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(g_cpu.d[2]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_rol<16>(g_cpu.d[1], 2));
  xlat_account(xlat_shift_charge(16, 2));
  xlat_put<16>(g_cpu.d[1], xlat_and<16>(3, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
  // MOVE.L D1,4(A6) / MOVE.W (A6),D3 / ANDI.W #$07FF,D3
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(g_cpu.d[1]));
  xlat_account(kChMoveL_Dn_D16);
  xlat_put<16>(g_cpu.d[3], xlat_move<16>(glue_read16(g_cpu.a[6])));
  xlat_account(kChMoveW_Ind_Dn);
  xlat_put<16>(g_cpu.d[3], xlat_and<16>(kCellPatternMask, g_cpu.d[3]));
  xlat_account(kChImmW_Dn);
  // CMPI.W #2,D3 / BNE.S
  xlat_cmp<16>(cell_power, g_cpu.d[3]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcNe)) goto L_other;
  // BCLR #0,(A3) / BEQ.S: the look was not changed
  glue_write8(g_cpu.a[3], uint8_t(xlat_bclr<8>(glue_read8(g_cpu.a[3]), 0)));
  xlat_account(game_charge_bit_change(true, kEaInd, true));
  if (xlat_bcc(kCcEq)) goto L_threshold;
  // MOVE.W $A(A0),$C(A0): the look back to normal
  glue_write16(g_cpu.a[0] + obj_attr, uint16_t(xlat_move<16>(glue_read16(g_cpu.a[0] + obj_frame))));
  xlat_account(kChMoveW_D16_D16);
  xlat_bra();
  goto L_threshold;
L_other:
  // BTST #0,(A3) / BNE.S: a changed look keeps every other cell
  xlat_btst<8>(glue_read8(g_cpu.a[3]), 0);
  xlat_account(game_charge_btst(true, kEaInd));
  if (xlat_bcc(kCcNe)) goto L_done;
L_threshold:
  // CMPI.W #$01DE,D3 / BCC.S: passable tiles stay
  xlat_cmp<16>(cell_open_first, g_cpu.d[3]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcCc)) goto L_done;
  // BSET #30,D1: the read command becomes the write command
  g_cpu.d[1] = xlat_bset<32>(g_cpu.d[1], 30);
  xlat_account(kChBsetImm_Dn);
  // NOP x 5
  for (int i = 0; i < 5; ++i) xlat_account(kChNop);
  // MOVE.L D1,4(A6) / MOVE.W #0,(A6)
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(g_cpu.d[1]));
  xlat_account(kChMoveL_Dn_D16);
  glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(0)));
  xlat_account(kChMoveW_Imm_Ind);

L_done:
  // MOVEM.L (A7)+,D1/D4-D5
  xlat_movem_l_pop(7, 0x0032);
  xlat_account(xlat_movem_pop_charge(3));
  xlat_rts_k(k);
}

// rom_00454C: queues the sound command in D2's low byte in the Z80 program's
// ring. Nothing happens during the demo; a full ring drops the command.
void rom_00454C() {
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D0-D1/A0,-(A7)
  xlat_movem_l_push(7, 0x0103);
  xlat_account(32);
  // TST.W $2AEA(A5) / BNE.S to the pop
  xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_demo_flag.off));
  xlat_account(12);
  if (xlat_bcc(kCcNe)) goto L_pop;
  // JSR $0004CA: the Z80 bus
  if (!xlat_jsr_w(0x004556, 0x0004CA)) return;
  // LEA $A01F80,A0
  g_cpu.a[0] = hw_z80_ring_read;
  xlat_account(12);
  // MOVE.B 1(A0),D0 / ADDQ.B #1,D0 / ANDI.W #$000F,D0: the next slot
  xlat_put<8>(g_cpu.d[0], xlat_move<8>(glue_read8(g_cpu.a[0] + 1)));
  xlat_account(12);
  xlat_put<8>(g_cpu.d[0], xlat_add<8>(1, g_cpu.d[0]));
  xlat_account(4);
  xlat_put<16>(g_cpu.d[0], xlat_and<16>(kZ80RingSlots - 1, g_cpu.d[0]));
  xlat_account(8);
  // MOVE.B (A0),D1 / CMP.B D0,D1 / BEQ.S: the ring is full
  xlat_put<8>(g_cpu.d[1], xlat_move<8>(glue_read8(g_cpu.a[0])));
  xlat_account(8);
  xlat_cmp<8>(g_cpu.d[0], g_cpu.d[1]);
  xlat_account(4);
  if (xlat_bcc(kCcEq)) goto L_release;
  // MOVE.B D2,2(A0,D0.W): the command first
  glue_write8(g_cpu.a[0] + 2 + xlat_sext<16>(g_cpu.d[0]), uint8_t(xlat_move<8>(g_cpu.d[2])));
  xlat_account(14);
  // MOVE.B D0,1(A0): then the write index
  glue_write8(g_cpu.a[0] + 1, uint8_t(xlat_move<8>(g_cpu.d[0])));
  xlat_account(12);
L_release:
  // MOVE.W #0,$A11100
  glue_write16(hw_z80_busreq, uint16_t(xlat_move<16>(0)));
  xlat_account(20);
L_pop:
  // MOVEM.L (A7)+,D0-D1/A0
  xlat_movem_l_pop(7, 0x0103);
  xlat_account(36);
  xlat_rts_k(k);
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x004464, rom_004464},
    {0x00454C, rom_00454C},
    // {0x00E002, rom_00E002},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit16 = game_unit_rows_of(kRows);
