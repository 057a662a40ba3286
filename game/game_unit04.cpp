// Translation unit 4 ($001310-$0014AA): the vertical-blank handler, the score adder, extra lives and the player labels.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ops.h"
#include "game/game_ram.h"
#include "game/game_routines.h"

namespace {

// The label strings: player 1, player 2, and the one shown in the second
// half of every second.
constexpr uint32_t kLabelOwn = rom_player_labels;
constexpr uint32_t kLabelOther = rom_player_labels + 8;
constexpr uint16_t kLabelCtrlP1 = 0x4088;  // VRAM write at $8088
constexpr uint16_t kLabelCtrlP2 = 0x40B2;  // VRAM write at $80B2
constexpr uint16_t kLabelCtrlLow = 0x0002;

// Extra-life thresholds after the first (10,000 points).
constexpr uint32_t kFirstLifeScore = 0x00010000;
constexpr uint32_t kLaterLifeScores[3] = {0x00050000, 0x00100000, 0x00300000};

// CMPI.L #imm,D6 / CMPI.L #imm,D1 against a BCD threshold.
void cmpi_l_d(int dn, uint32_t imm) {
  xlat_cmp<32>(imm, g_cpu.d[dn]);
  xlat_account(kChCmpiL_Dn);
}

}  // namespace

// rom_001310: D1 = D1 + D2 as eight BCD digits; the high score of the maze
// set follows the sum (not in mode 16); passing 10,000 points, and later
// 50,000, 100,000 or 300,000 outside maze set 4, gives one extra life.
// A carry out of the top digit comes back in at the bottom through the
// rotate, as the game has it.
void rom_001310() {
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D3/D4/D6/D7/A0,-(A7)
  xlat_movem_l_push(7, 0x01D8);
  xlat_account(xlat_movem_push_charge(5));
  // MOVE.L D1,D6
  g_cpu.d[6] = xlat_move<32>(g_cpu.d[1]);
  xlat_account(kChMove_Dn_Dn);
  // MOVEQ #7,D7
  game_moveq(7, 7);
L_00131A:
  // MOVE.B D2,D3 / ANDI.B #$0F,D3
  xlat_put<8>(g_cpu.d[3], xlat_move<8>(g_cpu.d[2]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<8>(g_cpu.d[3], xlat_and<8>(0x0F, g_cpu.d[3]));
  xlat_account(kChImmW_Dn);
  // MOVE.B D1,D4 / ANDI.B #$F0,D4
  xlat_put<8>(g_cpu.d[4], xlat_move<8>(g_cpu.d[1]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<8>(g_cpu.d[4], xlat_and<8>(0xF0, g_cpu.d[4]));
  xlat_account(kChImmW_Dn);
  // ADD.B D3,D1
  xlat_put<8>(g_cpu.d[1], xlat_add<8>(g_cpu.d[3], g_cpu.d[1]));
  xlat_account(kChOpW_Dn_Dn);
  // MOVE.B D1,D3 / ANDI.B #$0F,D3
  xlat_put<8>(g_cpu.d[3], xlat_move<8>(g_cpu.d[1]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<8>(g_cpu.d[3], xlat_and<8>(0x0F, g_cpu.d[3]));
  xlat_account(kChImmW_Dn);
  // CMPI.B #10,D3 / BCC.S L_digit_carry
  xlat_cmp<8>(10, g_cpu.d[3]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcCc)) goto L_00134C;
  // MOVE.B D1,D3 / ANDI.B #$F0,D3 / CMP.B D3,D4 / BEQ.S L_next
  xlat_put<8>(g_cpu.d[3], xlat_move<8>(g_cpu.d[1]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<8>(g_cpu.d[3], xlat_and<8>(0xF0, g_cpu.d[3]));
  xlat_account(kChImmW_Dn);
  xlat_cmp<8>(g_cpu.d[3], g_cpu.d[4]);
  xlat_account(kChOpW_Dn_Dn);
  if (xlat_bcc(kCcEq)) goto L_001356;
  // ADDQ.L #6,D1 (the digit passed 15: back into decimal)
  g_cpu.d[1] = xlat_add<32>(6, g_cpu.d[1]);
  xlat_account(kChQuickL_Dn);
  // BRA.S L_next
  xlat_bra();
  goto L_001356;
L_00134C:
  // ADDI.L #$10,D1 / SUBI.B #10,D1: carry into the next digit
  g_cpu.d[1] = xlat_add<32>(0x10, g_cpu.d[1]);
  xlat_account(kChImmL_Dn);
  xlat_put<8>(g_cpu.d[1], xlat_sub<8>(10, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
L_001356:
  // ROR.L #4,D1 / LSR.L #4,D2
  g_cpu.d[1] = xlat_ror<32>(g_cpu.d[1], 4);
  xlat_account(xlat_shift_charge(32, 4));
  g_cpu.d[2] = xlat_lsr<32>(g_cpu.d[2], 4);
  xlat_account(xlat_shift_charge(32, 4));
  // DBF D7,L_digit
  if (xlat_dbcc(kCcF, 7)) goto L_00131A;

  // CMPI.W #16,$21C0(A5) / BEQ.S L_no_high
  game_cmpi_w(ram_game_mode, kModeTogetherSum);
  if (xlat_bcc(kCcEq)) goto L_001384;
  // LEA $10F4(A5),A0 / MOVE.W $21C6(A5),D3 / SUBQ.W #4,D3 / ADDA.W D3,A0
  game_lea_a5(0, ram_high_scores.at(0));
  game_load_w(3, ram_maze_set);
  xlat_put<16>(g_cpu.d[3], xlat_sub<16>(4, g_cpu.d[3]));
  xlat_account(kChQuickW_Dn);
  g_cpu.a[0] += xlat_sext<16>(g_cpu.d[3]);
  xlat_account(kChAddaW_Dn_An);
  // CMP.L (A0),D1 / BLT.S L_no_high
  xlat_cmp<32>(glue_read32(g_cpu.a[0]), g_cpu.d[1]);
  xlat_account(kChCmpL_Ind_Dn);
  if (xlat_bcc(kCcLt)) goto L_001384;
  // MOVE.L D1,(A0)
  glue_write32(g_cpu.a[0], xlat_move<32>(g_cpu.d[1]));
  xlat_account(kChMoveL_Dn_Ind);
L_001384:
  // TST.W $110A(A5) / BNE.S L_done
  game_tst_w(ram_extra_life_off);
  if (xlat_bcc(kCcNe)) goto L_0013CE;
  // CMPI.L #$10000,D6 / BCC.S L_later
  cmpi_l_d(6, kFirstLifeScore);
  if (xlat_bcc(kCcCc)) goto L_00139A;
  // CMPI.L #$10000,D1 / BCS.S L_done / BRA.S L_life
  cmpi_l_d(1, kFirstLifeScore);
  if (xlat_bcc(kCcCs)) goto L_0013CE;
  xlat_bra();
  goto L_0013CA;
L_00139A:
  // CMPI.W #4,$21C6(A5) / BEQ.S L_done
  game_cmpi_w(ram_maze_set, kMazeSetFirst);
  if (xlat_bcc(kCcEq)) goto L_0013CE;
  // Per threshold: CMPI.L #t,D6 / BCC.S next; CMPI.L #t,D1 / BCS.S L_done / BRA.S L_life
  for (int i = 0; i < 3; ++i) {
    cmpi_l_d(6, kLaterLifeScores[i]);
    if (xlat_bcc(kCcCc)) continue;
    cmpi_l_d(1, kLaterLifeScores[i]);
    if (xlat_bcc(kCcCs)) goto L_0013CE;
    if (i < 2) xlat_bra();  // the last test falls into the call
    goto L_0013CA;
  }
  goto L_0013CE;  // the last BCC.S lands on L_done
L_0013CA:
  // BSR.W $0013D4
  if (!xlat_bsr_w(0x0013CA, 0x0013D4)) return;
L_0013CE:
  // MOVEM.L (A7)+,D3/D4/D6/D7/A0
  xlat_movem_l_pop(7, 0x01D8);
  xlat_account(xlat_movem_pop_charge(5));
  // RTS
  xlat_rts_k(k);
}

// rom_0013D4: one more life for the player whose score A3 addresses; in the
// alternating game the counter in use is always player 1's.
void rom_0013D4() {
  // CMPA.L #$FF10E8,A3 / BEQ.S L_p1
  xlat_cmp<32>(ram_p1_score.addr, g_cpu.a[3]);
  xlat_account(kChCmpaL_Imm_An);
  if (xlat_bcc(kCcEq)) goto L_0013EA;
  // CMPI.W #8,$21C0(A5) / BEQ.S L_p1
  game_cmpi_w(ram_game_mode, kModeAlternate);
  if (xlat_bcc(kCcEq)) goto L_0013EA;
  // ADDQ.W #1,$10DA(A5) / BRA.S L_redraw
  game_addq_w(ram_player_lives.at(1), 1);
  xlat_bra();
  goto L_0013EE;
L_0013EA:
  // ADDQ.W #1,$10D2(A5)
  game_addq_w(ram_player_lives.at(0), 1);
L_0013EE:
  // BSR.W $000E3E (lives row) / MOVEQ #$15,D2 / BSR.W $00454C
  if (!xlat_bsr_w(0x0013EE, 0x000E3E)) return;
  game_moveq(2, 0x15);
  if (!xlat_bsr_w(0x0013F4, 0x00454C)) return;
  // RTS
  xlat_rts();
}

// rom_0013FA: D2 (0-99) to two BCD digits in D2's low byte; D3 scratch.
void rom_0013FA() {
  // MOVE.W D2,D3
  xlat_put<16>(g_cpu.d[3], xlat_move<16>(g_cpu.d[2]));
  xlat_account(kChMove_Dn_Dn);
L_0013FC:
  // CMPI.W #9,D3 / BLE.S L_done
  game_cmpi_w_d(3, 9);
  if (xlat_bcc(kCcLe)) goto L_00140A;
  // ADDQ.W #6,D2 / SUBI.W #10,D3 / BRA.S L_loop
  xlat_put<16>(g_cpu.d[2], xlat_add<16>(6, g_cpu.d[2]));
  xlat_account(kChQuickW_Dn);
  xlat_put<16>(g_cpu.d[3], xlat_sub<16>(10, g_cpu.d[3]));
  xlat_account(kChImmW_Dn);
  xlat_bra();
  goto L_0013FC;
L_00140A:
  xlat_rts();
}

// rom_00140C: the player labels (the current player's below mode 12, else
// both, skipping one out of lives outside the life sequence) and the
// one-second counter. D2 is the frame of the second, 0 during game over, so
// the labels stand still then.
void rom_00140C() {
  // MOVE.W #$2000,$2A64(A5) / MOVE.W $2A48(A5),D2
  game_move_w_imm(ram_text_attr, 0x2000);
  game_load_w(2, ram_seconds);
  // TST.W $10E6(A5) / BEQ.S L_mode / MOVEQ #0,D2
  game_tst_w(ram_game_over);
  if (xlat_bcc(kCcEq)) goto L_00141E;
  game_moveq(2, 0);
L_00141E:
  // CMPI.W #8,$21C0(A5) / BGT.S L_both
  game_cmpi_w(ram_game_mode, kModeAlternate);
  if (xlat_bcc(kCcGt)) goto L_00142A;
  // BSR.S $001454 / BRA.S $00149A
  if (!xlat_bsr_s(0x001426, 0x001454)) return;
  xlat_goto_entry(0x001428, 0x00149A, kXlatBra);
  return;
L_00142A:
  // TST.W $10E2(A5) / BNE.S L_p1 / TST.W $10D2(A5) / BMI.S L_p2
  game_tst_w(ram_round_state);
  if (xlat_bcc(kCcNe)) goto L_001436;
  game_tst_w(ram_player_lives.at(0));
  if (xlat_bcc(kCcMi)) goto L_00143C;
L_001436:
  // CLR.W $1046(A5) / BSR.S $001454
  game_clr_w(ram_current_player);
  if (!xlat_bsr_s(0x00143A, 0x001454)) return;
L_00143C:
  // TST.W $10E2(A5) / BNE.S L_p2go / TST.W $10DA(A5) / BMI.S $00149A
  game_tst_w(ram_round_state);
  if (xlat_bcc(kCcNe)) goto L_001448;
  game_tst_w(ram_player_lives.at(1));
  if (xlat_bcc_entry(kCcMi, 0x00149A)) return;
L_001448:
  // MOVE.W #1,$1046(A5) / BSR.S $001454 / BRA.W $00149A
  game_move_w_imm(ram_current_player, 1);
  if (!xlat_bsr_s(0x00144E, 0x001454)) return;
  xlat_goto_entry(0x001450, 0x00149A, kXlatBra);
}

// rom_001454: one player's label at its place in the panel row; the third
// string in the second half of each second (D2 >= 30).
void rom_001454() {
  // LEA $01A5BE,A0 / TST.W $1046(A5) / BEQ.S L_p1
  game_lea_abs(0, kLabelOwn);
  game_tst_w(ram_current_player);
  if (xlat_bcc(kCcEq)) goto L_00146E;
  // MOVE.W #$40B2,4(A6) / MOVE.W #$0002,4(A6) / ADDQ.L #4,A0 / BRA.S L_text
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(kLabelCtrlP2)));
  xlat_account(kChMoveW_Imm_D16);
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(kLabelCtrlLow)));
  xlat_account(kChMoveW_Imm_D16);
  g_cpu.a[0] += 4;
  xlat_account(kChAddqAn);
  xlat_bra();
  goto L_00147A;
L_00146E:
  // MOVE.W #$4088,4(A6) / MOVE.W #$0002,4(A6)
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(kLabelCtrlP1)));
  xlat_account(kChMoveW_Imm_D16);
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(kLabelCtrlLow)));
  xlat_account(kChMoveW_Imm_D16);
L_00147A:
  // CMPI.W #30,D2 / BLT.S L_print / LEA $01A5C6,A0
  game_cmpi_w_d(2, 30);
  if (xlat_bcc(kCcLt)) goto L_001488;
  game_lea_abs(0, kLabelOther);
L_001488:
  // BSR.W $0011B0 (print) / BRA.W $0014A8
  if (!xlat_bsr_w(0x001488, 0x0011B0)) return;
  xlat_goto_entry(0x00148C, 0x0014A8, kXlatBra);
}

// rom_00149A: RAM $2A48 = (D2 + 1) mod 60, then falls into rom_0014A8.
void rom_00149A() {
  // ADDQ.W #1,D2 / CMPI.W #60,D2 / BLT.S L_store / MOVEQ #0,D2
  xlat_put<16>(g_cpu.d[2], xlat_add<16>(1, g_cpu.d[2]));
  xlat_account(kChQuickW_Dn);
  game_cmpi_w_d(2, 60);
  if (xlat_bcc(kCcLt)) goto L_0014A4;
  game_moveq(2, 0);
L_0014A4:
  // MOVE.W D2,$2A48(A5)
  game_store_w(2, ram_seconds);
  xlat_tail(0x0014A8);
}

// rom_0014A8: a lone RTS.
void rom_0014A8() { xlat_rts(); }

namespace {

// Entries the handler leaves to.
constexpr uint32_t kRte = 0x001CB0;
constexpr uint32_t kOptions = 0x00050A;
constexpr uint32_t kDemoEnd = 0x00F770;

constexpr uint16_t kDyingPattern[2] = {0x3074, 0x309C};  // player 1, player 2
constexpr uint16_t kDeathBase[2] = {0x0060, 0x0088};
constexpr uint16_t kDeathSteps[4] = {0x2000, 0x2014, 0x2800, 0x3014};
constexpr uint16_t kDeathFrames = 76;
constexpr uint16_t kScrollStep = 32;       // one pixel
constexpr uint16_t kSequenceWait = 30;     // frames between the life sequence's steps
constexpr uint16_t kLevelEndWait = 180;
constexpr uint16_t kDemoEndFrames = 60;
constexpr uint16_t kLastLevelScene = 4;    // after level 32
constexpr uint16_t kSceneTitleBase = 0x627C;
constexpr uint16_t kObjectTableLongs = kObjSize * kObjCount / 4;  // 704 bytes

constexpr uint8_t kSndSequence = 0x01;     // life sequence and level complete
constexpr uint8_t kSndFirstRound = 0x04;
constexpr uint8_t kSndDeath = 0x14;

// MOVE.W #1,d16(A5) on a record's hidden flag.
void hide(uint16_t slot) { game_move_w_imm(ram_obj_field(slot, obj_hidden), 1); }

// MOVEQ #n-1,Dn / L: MOVE.W #1,8(A0) / LEA 16(A0),A0 / DBF Dn,L, from the
// record A0 points to.
void hide_run(int dn, int count) {
  game_moveq(dn, int8_t(count - 1));
  do {
    game_move_w_imm_an(0, obj_hidden, 1);
    game_next_record(0);
  } while (xlat_dbcc(kCcF, dn));
}

}  // namespace

// rom_0014AA: the vertical-blank handler, the game's per-frame main loop.
// Every return from the interrupt is a branch to the exception-return stub;
// three exits take the handler's own exception frame off the stack first
// and owe their caller one more frame for it.
void rom_0014AA() {
  const int32_t k = xlat_take_unwind();
  // TST.W $2A5C(A5) / BEQ.S L_frame / JMP $00E002 (cut-scene)
  game_tst_w(ram_scene_number);
  if (xlat_bcc(kCcEq)) goto L_0014B6;
  xlat_goto_entry(0x0014B0, 0x00E002, kXlatJmpAbsL, k);
  return;
L_0014B6:
  // Every frame: labels, score panel, power-dot blink, colour cycling, scroll.
  if (!xlat_bsr_w(0x0014B6, 0x00140C)) return;
  if (!xlat_bsr_w(0x0014BA, 0x00123C)) return;
  if (!xlat_bsr_w(0x0014BE, 0x001EA8)) return;
  if (!xlat_bsr_w(0x0014C2, 0x001FA0)) return;
  if (!xlat_bsr_w(0x0014C6, 0x002838)) return;
  // TST.W $1096(A5) / BNE.W L_pause
  game_tst_w(ram_pause_state);
  if (xlat_bcc(kCcNe)) goto L_pause;
  // The first phase word that is set decides the frame.
  game_tst_w(ram_round_state);
  if (xlat_bcc(kCcNe)) goto L_life;
  game_tst_w(ram_game_over);
  if (xlat_bcc(kCcNe)) goto L_game_over;
  game_tst_w(ram_level_complete);
  if (xlat_bcc(kCcNe)) goto L_level_complete;
  game_tst_w(ram_timer);
  if (xlat_bcc_entry(kCcNe, 0x001B0A, k)) return;
  game_tst_w(ram_scroll_request);
  if (xlat_bcc_entry(kCcNe, 0x001C7C, k)) return;
  // MOVE.W $2A44(A5),D0 / BEQ.S L_play / BSR.W $001FF2 / BRA.W $001CB0
  game_load_w(0, ram_freeze);
  if (xlat_bcc(kCcEq)) goto L_001508;
  if (!xlat_bsr_w(0x001500, 0x001FF2)) return;
  xlat_goto_entry(0x001504, kRte, kXlatBra, k);
  return;
L_001508:
  // One frame of play.
  if (!xlat_bsr_w(0x001508, 0x002154)) return;
  if (!xlat_bsr_w(0x00150C, 0x003B88)) return;
  if (!xlat_bsr_w(0x001510, 0x00247C)) return;
  if (!xlat_bsr_w(0x001514, 0x002606)) return;
  if (!xlat_bsr_w(0x001518, 0x0026EE)) return;
  if (!xlat_bsr_w(0x00151C, 0x002C7A)) return;
  if (!xlat_bsr_w(0x001520, 0x00284C)) return;
  if (!xlat_bsr_w(0x001524, 0x002054)) return;
  if (!xlat_bsr_w(0x001528, 0x00222C)) return;
  // CMPI.W #4,$2AEA(A5) / BNE.W $001CB0
  game_cmpi_w(ram_demo_flag, 4);
  if (xlat_bcc_entry(kCcNe, kRte, k)) return;
  // Start pressed in the demo: MOVE.L (A7)+,D0 / MOVE.W (A7)+,D0 / JMP $00050A
  game_pop_exception_frame(0);
  xlat_goto_entry(0x00153A, kOptions, kXlatJmpAbsL, k + 1);
  return;

L_pause:
  // BSR.W $0021D6 (the pausing player's pad into D0)
  if (!xlat_bsr_w(0x001540, 0x0021D6)) return;
  // MOVE.W $1096(A5),D1 / BTST #0,D1 / BEQ.S L_even
  game_load_w(1, ram_pause_state);
  xlat_btst<32>(g_cpu.d[1], 0);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcEq)) goto L_pause_even;
  // States 1 and 3 advance once Start is up: BTST #7,D0 / BNE.S L_check
  xlat_btst<32>(g_cpu.d[0], 7);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcNe)) goto L_pause_check;
  game_addq_w(ram_pause_state, 1);
  xlat_bra();
  goto L_pause_check;
L_pause_even:
  // State 2 advances once Start is down: BTST #7,D0 / BEQ.S L_check
  xlat_btst<32>(g_cpu.d[0], 7);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcEq)) goto L_pause_check;
  game_addq_w(ram_pause_state, 1);
L_pause_check:
  // CMPI.W #4,$1096(A5) / BNE.S L_view
  game_cmpi_w(ram_pause_state, 4);
  if (xlat_bcc(kCcNe)) goto L_pause_view;
  // The pause ends: CLR.W $1096(A5) / MOVEQ #0,D0, the pause message hidden, sound 3.
  game_clr_w(ram_pause_state);
  game_moveq(0, 0);
  game_lea_a5(0, ram_obj_field(slot_message, 0));
  hide_run(1, slot_pause_last - slot_message + 1);
  game_moveq(2, snd_unpause);
  if (!xlat_bsr_w(0x001590, 0x00454C)) return;
L_pause_view:
  // The value shown: $0100 with Up alone, the maze's bottom with Down alone,
  // else the scroll itself. MOVE.W $000E(A5),D1
  game_load_w(1, ram_vscroll);
  // CMPI.B #1,D0 / BNE.S L_not_up / MOVE.W #$0100,D1 / BRA.S L_shown
  xlat_cmp<8>(btn_up, g_cpu.d[0]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcNe)) goto L_pause_not_up;
  game_move_w_imm(1, kScrollHome);
  xlat_bra();
  goto L_pause_shown;
L_pause_not_up:
  // CMPI.B #2,D0 / BNE.S L_shown / MOVE.W $0012(A5),D1
  xlat_cmp<8>(btn_down, g_cpu.d[0]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcNe)) goto L_pause_shown;
  game_load_w(1, ram_maze_rows);
L_pause_shown:
  // MOVE.W $000E(A5),D2 / SUB.W D1,D2: how far the shown view is from the scroll
  game_load_w(2, ram_vscroll);
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(g_cpu.d[1], g_cpu.d[2]));
  xlat_account(kChOpW_Dn_Dn);
  // LEA $1098(A5),A1 / LEA y of slot 16,A0 / MOVEQ #26,D3
  game_lea_a5(1, ram_pause_saved_y.at(0));
  game_lea_a5(0, ram_obj_field(slot_scrolled_first, obj_y));
  game_moveq(3, int8_t(ram_pause_saved_y.count - 1));
  do {
    // MOVE.W (A1)+,D4 / ADD.W D2,D4 / MOVE.W D4,(A0) / LEA 16(A0),A0 / DBF D3,L
    xlat_put<16>(g_cpu.d[4], xlat_move<16>(glue_read16(g_cpu.a[1])));
    g_cpu.a[1] += 2;
    xlat_account(kChMoveW_Ind_Dn);
    xlat_put<16>(g_cpu.d[4], xlat_add<16>(g_cpu.d[2], g_cpu.d[4]));
    xlat_account(kChOpW_Dn_Dn);
    glue_write16(g_cpu.a[0], uint16_t(xlat_move<16>(g_cpu.d[4])));
    xlat_account(kChMoveW_Dn_Ind);
    game_next_record(0);
  } while (xlat_dbcc(kCcF, 3));
  // MOVE.L #$40000010,4(A6) / LSR.W #5,D1 / MOVE.W D1,(A6) / MOVE.W D1,(A6)
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(hw_cmd_vsram_write0));
  xlat_account(kChMoveL_Imm_D16);
  xlat_put<16>(g_cpu.d[1], xlat_lsr<16>(g_cpu.d[1], 5));
  xlat_account(xlat_shift_charge(16, 5));
  for (int plane = 0; plane < 2; ++plane) {
    glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(g_cpu.d[1])));
    xlat_account(kChMoveW_Dn_Ind);
  }
  // BSR.W $002154 / BRA.W $001CB0
  if (!xlat_bsr_w(0x0015D8, 0x002154)) return;
  xlat_goto_entry(0x0015DC, kRte, kXlatBra, k);
  return;

L_life:
  // MOVE.W $10E2(A5),D0, then by state.
  game_load_w(0, ram_round_state);
  game_cmpi_w_d(0, 1);
  if (xlat_bcc(kCcEq)) goto L_life1;
  game_cmpi_w_d(0, 2);
  if (xlat_bcc(kCcEq)) goto L_life2;
  game_cmpi_w_d(0, 3);
  if (xlat_bcc(kCcEq)) goto L_life3;
  game_cmpi_w_d(0, 4);
  if (xlat_bcc(kCcEq)) goto L_life4;
  xlat_bra();
  goto L_life5;

L_life1:
  // A player caught: sound 1, then the wait of $2A46.
  game_moveq(2, kSndSequence);
  if (!xlat_bsr_w(0x001600, 0x00454C)) return;
  game_tst_w(ram_caught_delay);
  if (xlat_bcc(kCcEq)) goto L_life1_go;
  game_subq_w(ram_caught_delay, 1);
  if (xlat_bcc_entry(kCcNe, kRte, k)) return;
L_life1_go:
  for (uint16_t e = 0; e < 4; ++e) hide(uint16_t(slot_enemy0 + e));
  hide(slot_bonus);
  hide(slot_player1 + 1);
  hide(slot_player2 + 1);
  // TST.W +2 of slot 38 / BEQ.S L_p2_dies
  game_tst_w(ram_obj_field(slot_player1, obj_flag));
  if (xlat_bcc(kCcEq)) goto L_life1_p2;
  game_move_w_imm(ram_obj_field(slot_player1, obj_attr), kDyingPattern[0]);
  hide(slot_player2);
  xlat_bra();
  goto L_life1_set;
L_life1_p2:
  game_move_w_imm(ram_obj_field(slot_player2, obj_attr), kDyingPattern[1]);
  hide(slot_player1);
L_life1_set:
  game_move_w_imm(ram_round_state, 2);
  game_clr_w(ram_death_step);
  game_clr_w(ram_death_frames);
  game_move_w_imm(ram_timer, kSequenceWait);
  if (!xlat_bsr_w(0x001668, 0x002154)) return;
  xlat_goto_entry(0x00166C, kRte, kXlatBra, k);
  return;

L_life2:
  // The wait, then sound $14 as it ends; then the death animation.
  game_tst_w(ram_timer);
  if (xlat_bcc(kCcEq)) goto L_life2_anim;
  game_subq_w(ram_timer, 1);
  if (xlat_bcc_entry(kCcNe, kRte, k)) return;
  game_moveq(2, kSndDeath);
  if (!xlat_bsr_w(0x001684, 0x00454C)) return;
L_life2_anim:
  // MOVE.W $10E0(A5),D0 / ANDI.W #7,D0 / BNE.S L_count: a new step every 8 frames
  game_load_w(0, ram_death_frames);
  xlat_put<16>(g_cpu.d[0], xlat_and<16>(7, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  if (xlat_bcc(kCcNe)) goto L_life2_count;
  {
    // The dying record: slot 38 when its caught mark is set, else slot 40.
    game_lea_a5(0, ram_player_obj(0));
    game_move_w_imm(1, kDeathBase[0]);
    xlat_tst<16>(glue_read16(g_cpu.a[0] + obj_flag));
    xlat_account(kChTstW_D16);
    if (xlat_bcc(kCcNe)) goto L_life2_have;
    game_lea_a5(0, ram_player_obj(1));
    game_move_w_imm(1, kDeathBase[1]);
  L_life2_have:
    // MOVE.W $10DE(A5),D0 and the step's attribute added to the base.
    game_load_w(0, ram_death_step);
    int step = 0;
    for (; step < 3; ++step) {
      if (step > 0) {
        game_cmpi_w_d(0, uint16_t(step));
        if (xlat_bcc(kCcEq)) break;
      } else {
        if (xlat_bcc(kCcEq)) break;  // BEQ.S on the load: step 0
      }
    }
    // ADDI.W #step,D1 / MOVE.W D1,12(A0)
    xlat_put<16>(g_cpu.d[1], xlat_add<16>(kDeathSteps[step], g_cpu.d[1]));
    xlat_account(kChImmW_Dn);
    glue_write16(g_cpu.a[0] + obj_attr, uint16_t(xlat_move<16>(g_cpu.d[1])));
    xlat_account(kChMoveW_Dn_D16);
    // ADDQ.W #1,$10DE(A5) / CMPI.W #4,$10DE(A5) / BNE.S L_upload / CLR.W $10DE(A5)
    game_addq_w(ram_death_step, 1);
    game_cmpi_w(ram_death_step, 4);
    if (xlat_bcc(kCcNe)) goto L_life2_upload;
    game_clr_w(ram_death_step);
  L_life2_upload:
    if (!xlat_bsr_w(0x0016E4, 0x002154)) return;
  }
L_life2_count:
  game_addq_w(ram_death_frames, 1);
  game_cmpi_w(ram_death_frames, kDeathFrames);
  if (xlat_bcc_entry(kCcNe, kRte, k)) return;
  game_move_w_imm(ram_round_state, 3);
  game_move_w_imm(ram_timer, kSequenceWait);
  xlat_goto_entry(0x001702, kRte, kXlatBra, k);
  return;

L_life3:
  game_tst_w(ram_timer);
  if (xlat_bcc(kCcEq)) goto L_life3_go;
  game_subq_w(ram_timer, 1);
  if (xlat_bcc_entry(kCcNe, kRte, k)) return;
L_life3_go:
  if (!xlat_bsr_w(0x001716, 0x000944)) return;
  hide(slot_player1);
  hide(slot_player2);
  game_move_w_imm(ram_round_state, 4);
  xlat_goto_entry(0x00172C, kRte, kXlatBra, k);
  return;

L_life4:
  // CMPI.W #$0100,$000E(A5) / BLS.S L_scrolled / SUBI.W #32,$000E(A5) / BRA.W $001CB0
  game_cmpi_w(ram_vscroll, kScrollHome);
  if (xlat_bcc(kCcLs)) goto L_life4_scrolled;
  game_subi_w(ram_vscroll, kScrollStep);
  xlat_goto_entry(0x00173E, kRte, kXlatBra, k);
  return;
L_life4_scrolled:
  // TST.W $2AEA(A5) / BEQ.S L_settle
  game_tst_w(ram_demo_flag);
  if (xlat_bcc(kCcEq)) goto L_life4_settle;
  // The demo starts at 1 and passes here once at its start: it ends at the
  // first life its player loses.
  game_addq_w(ram_demo_flag, 1);
  game_cmpi_w(ram_demo_flag, 3);
  if (xlat_bcc(kCcLt)) goto L_life4_settle;
  // The demo ends: MOVE.L (A7)+,D1 / MOVE.W (A7)+,D1, then a second of pad
  // reads, Start leaving for the options screen.
  game_pop_exception_frame(1);
  game_move_w_imm(2, kDemoEndFrames - 1);
  do {
    if (!xlat_bsr_w(0x001762, 0x0021D6)) return;
    xlat_btst<32>(g_cpu.d[0], 7);
    xlat_account(kChBtstImm_Dn);
    if (xlat_bcc(kCcNe)) {
      xlat_goto_entry(0x001776, kOptions, kXlatJmpAbsL, k + 1);
      return;
    }
    if (!xlat_bsr_w(0x00176A, 0x0004E8)) return;
  } while (xlat_dbcc(kCcF, 2));
  xlat_goto_entry(0x001770, kDemoEnd, kXlatJmpAbsL, k + 1);
  return;
L_life4_settle:
  game_move_w_imm(ram_round_state, 5);
  game_cmpi_w(ram_game_mode, kModeAlternate);
  if (xlat_bcc(kCcNe)) goto L_life4_others;
  // The alternating game: the player-out decision sees the life taken, then
  // the counter is given back (the next turn takes it).
  game_subq_w(ram_player_lives.at(0), 1);
  if (!xlat_bsr_w(0x00178C, 0x001CB2)) return;
  game_addq_w(ram_player_lives.at(0), 1);
  game_tst_w(ram_game_over);
  if (xlat_bcc(kCcNe)) goto L_round_setup;
  xlat_goto_entry(0x001798, kRte, kXlatBra, k);
  return;
L_life4_others:
  for (uint16_t p = 0; p < 2; ++p) {
    game_tst_w(ram_obj_field(uint16_t(slot_player1 + 2 * p), obj_flag));
    if (xlat_bcc(kCcEq)) continue;
    game_subq_w(ram_player_lives.at(p), 1);
    game_clr_w(ram_obj_field(uint16_t(slot_player1 + 2 * p), obj_flag));
  }
  if (!xlat_bsr_w(0x0017BC, 0x001CB2)) return;
  xlat_goto_entry(0x0017C0, kRte, kXlatBra, k);
  return;

L_life5:
  // The message countdown in slot 16's word +0.
  game_tst_w(ram_obj_field(slot_message, obj_state));
  if (xlat_bcc(kCcEq)) goto L_life5_go;
  game_subq_w(ram_obj_field(slot_message, obj_state), 1);
  if (xlat_bcc_entry(kCcNe, kRte, k)) return;
L_life5_go:
  game_lea_a5(0, ram_obj_field(slot_message, 0));
  hide_run(0, 17);
  if (!xlat_bsr_w(0x0017E4, 0x002154)) return;
  // In the alternating game the waiting player takes over while it has lives.
  game_cmpi_w(ram_game_mode, kModeAlternate);
  if (xlat_bcc(kCcNe)) goto L_life5_copy;
  game_tst_w(ram_wait_lives);
  if (xlat_bcc(kCcMi)) goto L_life5_copy;
  if (!xlat_bsr_w(0x0018AE, 0x001DB6)) return;
  if (!xlat_bsr_w(0x0018B2, 0x000E3E)) return;
  game_subq_w(ram_player_lives.at(0), 1);
L_life5_copy:
  // The object table back from its template: LEA $248A(A5),A0 / LEA $21CA(A5),A1
  // / MOVE.W #175,D0 / L: MOVE.L (A0)+,(A1)+ / DBF D0,L
  game_lea_a5(0, ram_objects_b);
  game_lea_a5(1, ram_objects);
  game_move_w_imm(0, kObjectTableLongs - 1);
  do {
    glue_write32(g_cpu.a[1], xlat_move<32>(glue_read32(g_cpu.a[0])));
    g_cpu.a[0] += 4;
    g_cpu.a[1] += 4;
    xlat_account(kChMoveL_Inc_Inc);
  } while (xlat_dbcc(kCcF, 0));
  // The players' start columns.
  game_cmpi_w(ram_game_mode, kModeTogether);
  if (xlat_bcc(kCcGe)) goto L_life5_two;
  game_move_w_imm(ram_obj_field(slot_player1, obj_x), 0x1F00);
  xlat_bra();
  goto L_round_setup;
L_life5_two:
  game_move_w_imm(ram_obj_field(slot_player1, obj_x), 0x1E00);
  game_move_w_imm(ram_obj_field(slot_player2, obj_x), 0x2000);
L_round_setup:
  // Maze cells, side passages, actors, level parameters, banner.
  if (!xlat_bsr_w(0x0018F2, 0x000B46)) return;
  if (!xlat_bsr_w(0x0018F6, 0x000C8A)) return;
  if (!xlat_bsr_w(0x0018FA, 0x002320)) return;
  if (!xlat_bsr_w(0x0018FE, 0x000AB2)) return;
  if (!xlat_bsr_w(0x001902, 0x001166)) return;
  game_tst_w(ram_round_started);
  if (xlat_bcc(kCcNe)) goto L_life5_sound_done;
  game_move_w_imm(ram_round_started, 1);
  game_moveq(2, kSndFirstRound);
  if (!xlat_bsr_w(0x001914, 0x00454C)) return;
L_life5_sound_done:
  game_clr_b(ram_bg_sound);
  xlat_goto_entry(0x00191C, kRte, kXlatBra, k);
  return;

L_game_over:
  // BSR.W $0021B8 (both pads) / BTST #7,D0 / BNE.S L_end
  if (!xlat_bsr_w(0x001920, 0x0021B8)) return;
  xlat_btst<32>(g_cpu.d[0], 7);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcNe)) goto L_game_end;
  game_subq_w(ram_gameover_countdown, 1);
  if (xlat_bcc_entry(kCcNe, kRte, k)) return;
L_game_end:
  // MOVE.L (A7)+,D2 / MOVE.W (A7)+,D2, then the level reached: D2.
  game_pop_exception_frame(2);
  game_load_w(2, ram_level);
  game_cmpi_w(ram_game_mode, kModeAlternate);
  if (xlat_bcc(kCcNe)) goto L_game_end_level;
  // CMP.W $211A(A5),D2 / BGE.S L_level / MOVE.W $211A(A5),D2
  xlat_cmp<16>(glue_read16(game_a5(ram_wait_level)), g_cpu.d[2]);
  xlat_account(kChOpW_D16_Dn);
  if (xlat_bcc(kCcGe)) goto L_game_end_level;
  game_load_w(2, ram_wait_level);
L_game_end_level:
  game_cmpi_w_d(2, 7);
  if (xlat_bcc(kCcLe)) goto L_game_end_low;
  game_tst_w(ram_options_counter);
  if (xlat_bcc(kCcPl)) goto L_game_end_count;
  game_move_w_imm(ram_options_counter, 4);
L_game_end_count:
  game_tst_w(ram_options_counter);
  if (xlat_bcc(kCcNe)) goto L_game_end_dec;
  game_moveq(2, 7);
  game_move_w_imm(ram_options_counter, 0xFFFF);
  xlat_bra();
  goto L_game_end_dec;
L_game_end_low:
  game_move_w_imm(ram_options_counter, 0xFFFF);
L_game_end_dec:
  game_subq_w(ram_options_counter, 1);
  // The starting-level option: CMPI.W #7,D2 / BGE.S L_high
  game_cmpi_w_d(2, 7);
  if (xlat_bcc(kCcGe)) goto L_game_end_high;
  // MOVEQ #7,D0 / MOVE.L D0,$2194(A5) / JMP $00050A
  game_moveq(0, 7);
  glue_write32(game_a5(ram_start_level_max), xlat_move<32>(g_cpu.d[0]));
  xlat_account(kChMoveL_Dn_D16);
  xlat_goto_entry(0x001980, kOptions, kXlatJmpAbsL, k + 1);
  return;
L_game_end_high:
  // EXT.L D2 / MOVE.L D2,$2194(A5) / MOVE.L D2,$21B8(A5) / BSR.W $0013FA / MOVE.L D2,$21B4(A5)
  g_cpu.d[2] = xlat_ext_l(g_cpu.d[2]);
  xlat_account(kChExt);
  glue_write32(game_a5(ram_start_level_max), xlat_move<32>(g_cpu.d[2]));
  xlat_account(kChMoveL_Dn_D16);
  glue_write32(game_a5(ram_start_level_desc) + 4, xlat_move<32>(g_cpu.d[2]));
  xlat_account(kChMoveL_Dn_D16);
  if (!xlat_bsr_w(0x001992, 0x0013FA)) return;
  glue_write32(game_a5(ram_start_level_desc), xlat_move<32>(g_cpu.d[2]));
  xlat_account(kChMoveL_Dn_D16);
  xlat_goto_entry(0x00199A, kOptions, kXlatJmpAbsL, k + 1);
  return;

L_level_complete:
  game_cmpi_w(ram_level_complete, 1);
  if (xlat_bcc(kCcNe)) goto L_level_flash;
  game_moveq(2, kSndSequence);
  if (!xlat_bsr_w(0x0019AA, 0x00454C)) return;
  game_tst_w(ram_timer);
  if (xlat_bcc(kCcEq)) goto L_level1_go;
  game_subq_w(ram_timer, 1);
  xlat_goto_entry(0x0019B6, kRte, kXlatBra, k);
  return;
L_level1_go:
  for (uint16_t s = slot_points; s <= slot_enemy0 + 3; ++s) hide(s);
  game_cmpi_w(ram_game_mode, kModeAlternate);
  if (xlat_bcc(kCcGe)) goto L_level1_bonus;
  hide(slot_player2);
L_level1_bonus:
  hide(slot_bonus);
  game_move_w_imm(ram_level_complete, 2);
  game_clr_w(ram_flash_frames);
  if (!xlat_bsr_w(0x0019F4, 0x002154)) return;
  xlat_goto_entry(0x0019F8, kRte, kXlatBra, k);
  return;
L_level_flash:
  // ADDQ.W #1,$0006(A5) / MOVE.W $0006(A5),D1 / BSR.W $001F26 (maze colours)
  game_addq_w(ram_flash_frames, 1);
  game_load_w(1, ram_flash_frames);
  if (!xlat_bsr_w(0x001A10, 0x001F26)) return;
  game_cmpi_w(ram_level_complete, 2);
  if (xlat_bcc(kCcNe)) goto L_level3;
  // State 2: the view back to the top, the players moving with it.
  game_cmpi_w(ram_vscroll, kScrollHome);
  if (xlat_bcc(kCcLs)) goto L_level2_done;
  game_subi_w(ram_vscroll, kScrollStep);
  game_lea_a5(0, ram_obj_field(slot_player1, obj_y));
  game_moveq(0, 3);
  do {
    // ADDI.W #32,(A0) / LEA 16(A0),A0 / DBF D0,L
    glue_write16(g_cpu.a[0], uint16_t(xlat_add<16>(kScrollStep, glue_read16(g_cpu.a[0]))));
    xlat_account(game_charge_imm(16, kEaInd));
    game_next_record(0);
  } while (xlat_dbcc(kCcF, 0));
  if (!xlat_bsr_w(0x001A3A, 0x002838)) return;
  if (!xlat_bsr_w(0x001A3E, 0x002154)) return;
  xlat_goto_entry(0x001A42, kRte, kXlatBra, k);
  return;
L_level2_done:
  game_move_w_imm(ram_timer, kLevelEndWait);
  game_move_w_imm(ram_level_complete, 3);
  xlat_goto_entry(0x001A52, kRte, kXlatBra, k);
  return;
L_level3:
  game_tst_w(ram_timer);
  if (xlat_bcc(kCcEq)) goto L_level3_go;
  game_subq_w(ram_timer, 1);
  if (xlat_bcc_entry(kCcNe, kRte, k)) return;
L_level3_go:
  // The cut-scene after this level, if any: MOVE.W $104C(A5),D0
  game_load_w(0, ram_level);
  game_cmpi_w_d(0, 32);
  if (xlat_bcc(kCcNe)) goto L_level3_table;
  game_moveq(1, kLastLevelScene);
  xlat_bra();
  goto L_level3_scene;
L_level3_table:
  game_cmpi_w_d(0, 14);
  if (xlat_bcc_entry(kCcGe, 0x001AC0, k)) return;
  // LEA $01A57E,A0 / MOVEQ #0,D1 / MOVE.B -1(A0,D0.W),D1 / BEQ.W $001AC0
  game_lea_abs(0, rom_scene_by_level);
  game_moveq(1, 0);
  xlat_put<8>(g_cpu.d[1], xlat_move<8>(glue_read8(g_cpu.a[0] - 1 + xlat_sext<16>(g_cpu.d[0]))));
  xlat_account(kChMoveW_Idx_Dn);
  if (xlat_bcc_entry(kCcEq, 0x001AC0, k)) return;
L_level3_scene:
  game_move_w_imm(ram_scene_step, 1);
  game_store_w(1, ram_scene_number);
  xlat_put<16>(g_cpu.d[1], xlat_add<16>(kSceneTitleBase, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
  game_store_w(1, ram_scene_title_tile);
  xlat_goto_entry(0x001ABC, kRte, kXlatBra, k);
}


namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x001310, rom_001310},
    {0x0013D4, rom_0013D4},
    {0x0013FA, rom_0013FA},
    {0x00140C, rom_00140C},
    {0x001454, rom_001454},
    {0x00149A, rom_00149A},
    {0x0014A8, rom_0014A8},
    {0x0014AA, rom_0014AA},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit04 = game_unit_rows_of(kRows);
