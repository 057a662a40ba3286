// Translation unit 1 ($000200-$00050A): boot and reset, the Z80 bus request, the raster wait and the options screen
// with the game set-up.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include <initializer_list>

#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ops.h"
#include "game/game_ram.h"
#include "game/game_routines.h"

// The 68000's own time for the forms below that no named charge covers.
constexpr uint32_t kChTstL_AbsL = game_charge_tst(32, kEaAbsL);                  // 20
constexpr uint32_t kChMovemW_Pop3 = 12 + 4 * 3;                                 // MOVEM.W (An)+,D5-D7
constexpr uint32_t kChMoveUsp = 4;                                              // MOVE An,USP
constexpr uint32_t kChMoveB_Inc_D16 = game_charge_move(8, kEaInc, kEaD16);       // 16
constexpr uint32_t kChMovemL_Load15 = xlat_movem_pop_charge(15);                // MOVEM.L (A6),D0-D7/A0-A6: 132

// rom_000200: the reset entry. A cold start (no I/O control port set yet)
// programs the VDP, parks the Z80 with the start of its RAM loaded, clears
// work RAM, CRAM and VSRAM and silences the PSG from the set-up table at
// $00028E; both paths then set the base registers, clear CRAM and check the
// four kept high scores before the boot continuation.
void rom_000200() {
  // TST.L $A10008
  xlat_tst<32>(glue_read32(0xA10008));
  xlat_account(kChTstL_AbsL);
  // BNE.S common
  if (xlat_bcc(kCcNe)) goto L_common;
  // TST.W $A1000C
  xlat_tst<16>(glue_read16(0xA1000C));
  xlat_account(kChTstW_AbsL);
  // BNE.S common
  if (xlat_bcc(kCcNe)) goto L_common;
  // LEA $00028E(PC),A5
  g_cpu.a[5] = rom_reset_table;
  xlat_account(kChLea_PcD16);
  // MOVEM.W (A5)+,D5-D7 (words sign-extended)
  for (int r = 5; r <= 7; ++r) {
    g_cpu.d[r] = xlat_sext<16>(glue_read16(g_cpu.a[5]));
    g_cpu.a[5] += 2;
  }
  xlat_account(kChMovemW_Pop3);
  // MOVEM.L (A5)+,A0-A4
  xlat_movem_l_pop(5, 0x1F00);
  xlat_account(xlat_movem_pop_charge(5));
  // MOVE.W (A4),D0 (reading the status clears a half-written command)
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[4])));
  xlat_account(kChMoveW_Ind_Dn);
  // MOVEQ #0,D0
  g_cpu.d[0] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  // MOVEA.L D0,A6
  g_cpu.a[6] = g_cpu.d[0];
  xlat_account(kChMovea_Rn_An);
  // MOVE A6,USP
  g_cpu.usp = g_cpu.a[6];
  xlat_account(kChMoveUsp);
  // MOVEQ #$17,D1
  g_cpu.d[1] = xlat_move<32>(0x17);
  xlat_account(kChMoveq);
L_reg:
  // MOVE.B (A5)+,D5
  xlat_put<8>(g_cpu.d[5], xlat_move<8>(glue_read8(g_cpu.a[5])));
  g_cpu.a[5] += 1;
  xlat_account(kChMoveW_Ind_Dn);
  // MOVE.W D5,(A4)
  glue_write16(g_cpu.a[4], uint16_t(xlat_move<16>(g_cpu.d[5])));
  xlat_account(kChMoveW_Dn_Ind);
  // ADD.W D7,D5
  xlat_put<16>(g_cpu.d[5], xlat_add<16>(g_cpu.d[7], g_cpu.d[5]));
  xlat_account(kChOpW_Dn_Dn);
  // DBF D1,reg
  if (xlat_dbcc(kCcF, 1)) goto L_reg;
  // MOVE.L (A5)+,(A4)
  game_move_l_inc_ind(5, 4);
  // MOVE.W D0,(A3)
  glue_write16(g_cpu.a[3], uint16_t(xlat_move<16>(g_cpu.d[0])));
  xlat_account(kChMoveW_Dn_Ind);
  // MOVE.W D7,(A1): request the Z80 bus
  glue_write16(g_cpu.a[1], uint16_t(xlat_move<16>(g_cpu.d[7])));
  xlat_account(kChMoveW_Dn_Ind);
  // MOVE.W D7,(A2)
  glue_write16(g_cpu.a[2], uint16_t(xlat_move<16>(g_cpu.d[7])));
  xlat_account(kChMoveW_Dn_Ind);
L_grant:
  // BTST D0,(A1)
  xlat_btst<8>(glue_read8(g_cpu.a[1]), g_cpu.d[0]);
  xlat_account(kChBtstReg_Ind);
  // BNE.S grant
  if (xlat_bcc(kCcNe)) goto L_grant;
  // MOVEQ #$25,D2
  g_cpu.d[2] = xlat_move<32>(0x25);
  xlat_account(kChMoveq);
  do {
    // MOVE.B (A5)+,(A0)+
    game_move_b_inc_inc(5, 0);
    // DBF D2,loop
  } while (xlat_dbcc(kCcF, 2));
  // MOVE.W D0,(A2)
  glue_write16(g_cpu.a[2], uint16_t(xlat_move<16>(g_cpu.d[0])));
  xlat_account(kChMoveW_Dn_Ind);
  // MOVE.W D0,(A1): release the bus
  glue_write16(g_cpu.a[1], uint16_t(xlat_move<16>(g_cpu.d[0])));
  xlat_account(kChMoveW_Dn_Ind);
  // MOVE.W D7,(A2)
  glue_write16(g_cpu.a[2], uint16_t(xlat_move<16>(g_cpu.d[7])));
  xlat_account(kChMoveW_Dn_Ind);
L_ram:
  // MOVE.L D0,-(A6): from $FFFFFC down
  g_cpu.a[6] -= 4;
  glue_write32(g_cpu.a[6], xlat_move<32>(g_cpu.d[0]));
  xlat_account(kChMoveL_Dn_Ind);
  // DBF D6,ram
  if (xlat_dbcc(kCcF, 6)) goto L_ram;
  // MOVE.L (A5)+,(A4) twice
  game_move_l_inc_ind(5, 4);
  game_move_l_inc_ind(5, 4);
  // MOVEQ #$1F,D3
  game_moveq(3, 0x1F);
  // MOVE.L D0,(A3) / DBF D3
  game_fill_l(0, 3, 3);
  // MOVE.L (A5)+,(A4)
  game_move_l_inc_ind(5, 4);
  // MOVEQ #$13,D4
  game_moveq(4, 0x13);
  // MOVE.L D0,(A3) / DBF D4
  game_fill_l(0, 3, 4);
  // MOVEQ #3,D5
  g_cpu.d[5] = xlat_move<32>(3);
  xlat_account(kChMoveq);
L_psg:
  {
    // MOVE.B (A5)+,$11(A3)
    const uint32_t v = glue_read8(g_cpu.a[5]);
    g_cpu.a[5] += 1;
    glue_write8(g_cpu.a[3] + 0x11, uint8_t(xlat_move<8>(v)));
    xlat_account(kChMoveB_Inc_D16);
  }
  // DBF D5,psg
  if (xlat_dbcc(kCcF, 5)) goto L_psg;
  // MOVE.W D0,(A2)
  glue_write16(g_cpu.a[2], uint16_t(xlat_move<16>(g_cpu.d[0])));
  xlat_account(kChMoveW_Dn_Ind);
  {
    // MOVEM.L (A6),D0-D7/A0-A6: the bottom of the cleared RAM, all zero
    const uint32_t base = g_cpu.a[6];
    for (int i = 0; i < 15; ++i) {
      const uint32_t v = glue_read32(base + 4u * uint32_t(i));
      if (i < 8)
        g_cpu.d[i] = v;
      else
        g_cpu.a[i - 8] = v;
    }
    xlat_account(kChMovemL_Load15);
  }
  // MOVE #$2700,SR
  g_cpu.sr = 0x2700;
  xlat_account(kChMoveImmSr);
L_common:
  // TST.W $C00004
  xlat_tst<16>(glue_read16(hw_vdp_ctrl));
  xlat_account(kChTstW_AbsL);
  // MOVE #$2700,SR
  g_cpu.sr = 0x2700;
  xlat_account(kChMoveImmSr);
  // LEA $FF0000,A5
  g_cpu.a[5] = kGameRamBase;
  xlat_account(kChLea_AbsL);
  // LEA $C00000,A6
  g_cpu.a[6] = kGameVdpData;
  xlat_account(kChLea_AbsL);
  // BSR.W $00092C
  if (!xlat_bsr_w(0x000310, 0x00092C)) return;
  // Each kept high score through the check, in place.
  for (uint16_t i = 0; i < 4; ++i) {
    const uint32_t site = 0x000314 + 10u * i;
    // MOVE.L $10F4+4i(A5),D1
    g_cpu.d[1] = xlat_move<32>(glue_read32(g_cpu.a[5] + ram_high_scores.at(i).off));
    xlat_account(kChMoveL_D16_Dn);
    // BSR.S $00033E
    if (!xlat_bsr_s(site + 4, 0x00033E, rom_00033E)) return;
    // MOVE.L D1,$10F4+4i(A5)
    glue_write32(g_cpu.a[5] + ram_high_scores.at(i).off, xlat_move<32>(g_cpu.d[1]));
    xlat_account(kChMoveL_Dn_D16);
  }
  // BRA.S $000378
  xlat_goto_entry(0x00033C, 0x000378, kXlatBra);
}

// rom_00033E: a kept high score in D1 passes when it lies in $00010000 to
// $00FFFFFF and its low word holds BCD digits ending in 0; anything else
// becomes $00010000. Only the low word is shifted, so the top digits are
// bounded by the range alone.
void rom_00033E() {
  // CMPI.L #$00010000,D1
  xlat_cmp<32>(0x00010000, g_cpu.d[1]);
  xlat_account(kChCmpiL_Dn);
  // BLT.S fail
  if (xlat_bcc(kCcLt)) goto L_fail;
  // CMPI.L #$01000000,D1
  xlat_cmp<32>(0x01000000, g_cpu.d[1]);
  xlat_account(kChCmpiL_Dn);
  // BGE.S fail
  if (xlat_bcc(kCcGe)) goto L_fail;
  // MOVE.L D1,D2
  g_cpu.d[2] = xlat_move<32>(g_cpu.d[1]);
  xlat_account(kChMove_Dn_Dn);
  // MOVEQ #5,D3
  g_cpu.d[3] = xlat_move<32>(5);
  xlat_account(kChMoveq);
L_digit:
  // MOVE.W D2,D4
  xlat_put<16>(g_cpu.d[4], xlat_move<16>(g_cpu.d[2]));
  xlat_account(kChMove_Dn_Dn);
  // ANDI.W #$000F,D4
  xlat_put<16>(g_cpu.d[4], xlat_and<16>(0x000F, g_cpu.d[4]));
  xlat_account(kChImmW_Dn);
  // CMPI.W #9,D4
  xlat_cmp<16>(9, g_cpu.d[4]);
  xlat_account(kChCmpiW_Dn);
  // BHI.S fail
  if (xlat_bcc(kCcHi)) goto L_fail;
  // CMPI.W #5,D3
  xlat_cmp<16>(5, g_cpu.d[3]);
  xlat_account(kChCmpiW_Dn);
  // BNE.S next
  if (xlat_bcc(kCcNe)) goto L_next;
  // TST.W D4
  xlat_tst<16>(g_cpu.d[4]);
  xlat_account(kChTst_Dn);
  // BNE.S fail
  if (xlat_bcc(kCcNe)) goto L_fail;
L_next:
  // LSR.W #4,D2
  xlat_put<16>(g_cpu.d[2], xlat_lsr<16>(g_cpu.d[2], 4));
  xlat_account(xlat_shift_charge(16, 4));
  // DBF D3,digit
  if (xlat_dbcc(kCcF, 3)) goto L_digit;
  // RTS
  xlat_rts();
  return;
L_fail:
  // MOVE.L #$00010000,D1
  g_cpu.d[1] = xlat_move<32>(0x00010000);
  xlat_account(kChMoveL_Imm_Dn);
  // RTS
  xlat_rts();
}

// rom_000378: the boot continuation. Clears VRAM and work RAM and loads the
// RAM image, each stepping over the kept high-score table at $FF10F4, then
// sets up I/O, sound, sprites and VDP registers and shows the first
// front-end screen before the title screen.
void rom_000378() {
  // MOVE.L #$40000000,4(A6): VRAM write at $0000
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(hw_cmd_vram_write(0x0000)));
  xlat_account(kChMoveL_Imm_D16);
  // MOVEQ #0,D1
  g_cpu.d[1] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  // MOVE.W #$3FFF,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(0x3FFF));
  xlat_account(kChMoveW_Imm_Dn);
  // MOVE.L D1,(A6) / DBF D0
  game_fill_l(1, 6, 0);
  // LEA $FF0000,A1
  g_cpu.a[1] = kGameRamBase;
  xlat_account(kChLea_AbsL);
  // MOVE.W #$7FFF,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(0x7FFF));
  xlat_account(kChMoveW_Imm_Dn);
L_clear:
  // CMPA.L #$FF10F4,A1
  xlat_cmp<32>(ram_high_scores.base.addr, g_cpu.a[1]);
  xlat_account(kChCmpaL_Imm_An);
  // BNE.S clear_word
  if (xlat_bcc(kCcNe)) goto L_clear_word;
  // LEA 16(A1),A1
  g_cpu.a[1] += 16;
  xlat_account(kChLea_D16);
  // SUBQ.W #8,D0
  xlat_put<16>(g_cpu.d[0], xlat_sub<16>(8, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
L_clear_word:
  // CLR.W (A1)+
  glue_read16(g_cpu.a[1]);
  glue_write16(g_cpu.a[1], uint16_t(xlat_clr<16>()));
  g_cpu.a[1] += 2;
  xlat_account(kChClrW_Ind);
  // DBF D0,clear
  if (xlat_dbcc(kCcF, 0)) goto L_clear;
  // LEA $01AF56,A0
  g_cpu.a[0] = rom_ram_image;
  xlat_account(kChLea_AbsL);
  // LEA $FF0000,A1
  g_cpu.a[1] = kGameRamBase;
  xlat_account(kChLea_AbsL);
  // MOVE.W #$1736,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>((kGameRamImageEnd - kGameRamBase) / 2 - 1));
  xlat_account(kChMoveW_Imm_Dn);
L_copy:
  // CMPA.L #$FF10F4,A1
  xlat_cmp<32>(ram_high_scores.base.addr, g_cpu.a[1]);
  xlat_account(kChCmpaL_Imm_An);
  // BNE.S copy_word
  if (xlat_bcc(kCcNe)) goto L_copy_word;
  // LEA 16(A0),A0
  g_cpu.a[0] += 16;
  xlat_account(kChLea_D16);
  // LEA 16(A1),A1
  g_cpu.a[1] += 16;
  xlat_account(kChLea_D16);
  // SUBQ.W #8,D0
  xlat_put<16>(g_cpu.d[0], xlat_sub<16>(8, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
L_copy_word:
  // MOVE.W (A0)+,(A1)+
  game_move_w_inc_inc(0, 1);
  // DBF D0,copy
  if (xlat_dbcc(kCcF, 0)) goto L_copy;
  // BSR.W $0003F4
  if (!xlat_bsr_w(0x0003D8, 0x0003F4)) return;
  // BSR.W $000944
  if (!xlat_bsr_w(0x0003DC, 0x000944)) return;
  // BSR.W $000952
  if (!xlat_bsr_w(0x0003E0, 0x000952)) return;
  // JSR $00EFF4
  if (!xlat_jsr_l(0x0003E4, 0x00EFF4)) return;
  // BSR.W $000A2A
  if (!xlat_bsr_w(0x0003EA, 0x000A2A)) return;
  // JMP $00F086
  xlat_goto_entry(0x0003EE, 0x00F086, kXlatJmpAbsL);
}

// Sprite-piece size: bits 10-11 of the size word are the width - 1, bits
// 8-9 the height - 1.
constexpr uint32_t kChLsrW8 = xlat_shift_charge(16, 8);  // 22
constexpr uint32_t kChLsrW2 = xlat_shift_charge(16, 2);  // 10

// rom_0003F4: I/O ports, the random pointer, the pristine object table, the
// tile numbers of the sprite pieces in the RAM image, and the sound program
// uploaded to the Z80, which is then restarted on it.
void rom_0003F4() {
  // MOVEQ #0,D0
  g_cpu.d[0] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  // MOVE.B D0,$A10003 / $A10005 / $A10007: data ports 1-3
  for (const uint32_t port : {hw_pad1_data, hw_pad2_data, 0xA10007u}) {
    glue_write8(port, uint8_t(xlat_move<8>(g_cpu.d[0])));
    xlat_account(kChMoveW_Dn_AbsL);
  }
  // MOVE.B #$40,$A10009 / $A1000B: TH an output on ports 1 and 2
  for (const uint32_t port : {hw_io_ctrl1, hw_io_ctrl2}) {
    glue_write8(port, uint8_t(xlat_move<8>(kPadThHigh)));
    xlat_account(kChMoveW_Imm_AbsL);
  }
  // MOVE.B D0,$A1000D / $A10013 / $A10019 / $A1001F: port 3 and the serial controls
  for (const uint32_t port : {hw_io_ctrl3, 0xA10013u, 0xA10019u, 0xA1001Fu}) {
    glue_write8(port, uint8_t(xlat_move<8>(g_cpu.d[0])));
    xlat_account(kChMoveW_Dn_AbsL);
  }
  // MOVE.W $C00008,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(hw_hv_counter)));
  xlat_account(kChMoveW_AbsL_Dn);
  // ANDI.W #$007F,D0
  xlat_put<16>(g_cpu.d[0], xlat_and<16>(0x007F, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  // ADDI.L #$01A98A,D0
  g_cpu.d[0] = xlat_add<32>(rom_random_table, g_cpu.d[0]);
  xlat_account(kChImmL_Dn);
  // MOVE.L D0,$2A54(A5)
  glue_write32(g_cpu.a[5] + ram_random_ptr.off, xlat_move<32>(g_cpu.d[0]));
  xlat_account(kChMoveL_Dn_D16);
  // LEA $21CA(A5),A0
  g_cpu.a[0] = g_cpu.a[5] + ram_objects.off;
  xlat_account(kChLea_D16);
  // LEA $274A(A5),A1
  g_cpu.a[1] = g_cpu.a[5] + ram_objects_init.off;
  xlat_account(kChLea_D16);
  // MOVE.W #$015F,D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(kObjSize * kObjCount / 2 - 1));
  xlat_account(kChMoveW_Imm_Dn);
  do {
    // MOVE.W (A0)+,(A1)+
    game_move_w_inc_inc(0, 1);
    // DBF D1,loop
  } while (xlat_dbcc(kCcF, 1));
  // MOVE.W #$0248,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(kSpritePieceFirstTile));
  xlat_account(kChMoveW_Imm_Dn);
  // LEA $2B78(A5),A0
  g_cpu.a[0] = g_cpu.a[5] + ram_scene_title.off + 8;
  xlat_account(kChLea_D16);
L_piece:
  // OR.W D0,4(A0)
  glue_write16(g_cpu.a[0] + 4, uint16_t(xlat_or<16>(g_cpu.d[0], glue_read16(g_cpu.a[0] + 4))));
  xlat_account(kChOpW_Dn_D16);
  // MOVE.W 2(A0),D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[0] + 2)));
  xlat_account(kChMoveW_D16_Dn);
  // LSR.W #8,D1
  xlat_put<16>(g_cpu.d[1], xlat_lsr<16>(g_cpu.d[1], 8));
  xlat_account(kChLsrW8);
  // MOVE.W D1,D2
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(g_cpu.d[1]));
  xlat_account(kChMove_Dn_Dn);
  // ANDI.W #3,D1: height - 1
  xlat_put<16>(g_cpu.d[1], xlat_and<16>(3, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
  // ADDQ.W #1,D1
  xlat_put<16>(g_cpu.d[1], xlat_add<16>(1, g_cpu.d[1]));
  xlat_account(kChQuickW_Dn);
  // LSR.W #2,D2
  xlat_put<16>(g_cpu.d[2], xlat_lsr<16>(g_cpu.d[2], 2));
  xlat_account(kChLsrW2);
  // ANDI.W #3,D2: width - 1
  xlat_put<16>(g_cpu.d[2], xlat_and<16>(3, g_cpu.d[2]));
  xlat_account(kChImmW_Dn);
L_count:
  // ADD.W D1,D0: a column of tiles per turn
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(g_cpu.d[1], g_cpu.d[0]));
  xlat_account(kChOpW_Dn_Dn);
  // DBF D2,count
  if (xlat_dbcc(kCcF, 2)) goto L_count;
  // ADDQ.L #8,A0
  g_cpu.a[0] += 8;
  xlat_account(kChAddqAn);
  // TST.W (A0)
  xlat_tst<16>(glue_read16(g_cpu.a[0]));
  xlat_account(kChTstW_Ind);
  // BPL.S piece
  if (xlat_bcc(kCcPl)) goto L_piece;
  // ADDQ.L #2,A0: past the group's end mark
  g_cpu.a[0] += 2;
  xlat_account(kChAddqAn);
  // TST.W (A0)
  xlat_tst<16>(glue_read16(g_cpu.a[0]));
  xlat_account(kChTstW_Ind);
  // BPL.S piece
  if (xlat_bcc(kCcPl)) goto L_piece;
  // BSR.W $0004CA
  if (!xlat_bsr_w(0x000498, 0x0004CA)) return;
  // LEA $008000,A0
  g_cpu.a[0] = rom_z80_program;
  xlat_account(kChLea_AbsL);
  // LEA $A00000,A1
  g_cpu.a[1] = hw_z80_ram;
  xlat_account(kChLea_AbsL);
  // MOVE.W #$1FFF,D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(kZ80ProgramSize - 1));
  xlat_account(kChMoveW_Imm_Dn);
  do {
    // MOVE.B (A0)+,(A1)+
    game_move_b_inc_inc(0, 1);
    // DBF D1,loop
  } while (xlat_dbcc(kCcF, 1));
  // MOVE.W #0,$A11200: reset the Z80
  glue_write16(hw_z80_reset, uint16_t(xlat_move<16>(0)));
  xlat_account(kChMoveW_Imm_AbsL);
  // MOVE.W #0,$A11100: give the bus back
  glue_write16(hw_z80_busreq, uint16_t(xlat_move<16>(0)));
  xlat_account(kChMoveW_Imm_AbsL);
  // MOVE.W #$0100,$A11200: and let it run
  glue_write16(hw_z80_reset, uint16_t(xlat_move<16>(0x0100)));
  xlat_account(kChMoveW_Imm_AbsL);
  // RTS
  xlat_rts();
}

// rom_0004CA: requests the Z80 bus and waits until it is granted; D0 keeps
// the last word read.
void rom_0004CA() {
  // MOVE.W #$0100,$A11100
  glue_write16(hw_z80_busreq, uint16_t(xlat_move<16>(0x0100)));
  xlat_account(kChMoveW_Imm_AbsL);
  // MOVE.W #$0100,$A11200
  glue_write16(hw_z80_reset, uint16_t(xlat_move<16>(0x0100)));
  xlat_account(kChMoveW_Imm_AbsL);
L_wait:
  // MOVE.W $A11100,D0
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(hw_z80_busreq)));
  xlat_account(kChMoveW_AbsL_Dn);
  // BTST #8,D0
  xlat_btst<32>(g_cpu.d[0], 8);
  xlat_account(kChBtstImm_Dn);
  // BNE.S wait
  if (xlat_bcc(kCcNe)) goto L_wait;
  // RTS
  xlat_rts();
}

// rom_0004E8: waits for the start of line $EF (in the vertical blank): first
// for line $EE, so a call made on line $EF waits a whole frame.
void rom_0004E8() {
  for (const uint16_t line : {0xEE00, 0xEF00}) {
    do {
      // MOVE.W $C00008,D7
      xlat_put<16>(g_cpu.d[7], xlat_move<16>(glue_read16(hw_hv_counter)));
      xlat_account(kChMoveW_AbsL_Dn);
      // ANDI.W #$FF00,D7
      xlat_put<16>(g_cpu.d[7], xlat_and<16>(0xFF00, g_cpu.d[7]));
      xlat_account(kChImmW_Dn);
      // CMPI.W #line,D7
      xlat_cmp<16>(line, g_cpu.d[7]);
      xlat_account(kChCmpiW_Dn);
      // BNE.S back
    } while (xlat_bcc(kCcNe));
  }
  // RTS
  xlat_rts();
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x000200, rom_000200},
    {0x00033E, rom_00033E},
    {0x000378, rom_000378},
    {0x0003F4, rom_0003F4},
    {0x0004CA, rom_0004CA},
    {0x0004E8, rom_0004E8},
    // {0x00050A, rom_00050A},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit01 = game_unit_rows_of(kRows);
