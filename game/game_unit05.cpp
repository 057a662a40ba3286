// Translation unit 5 ($001AC0-$001CB2): round flow: next level, round start, maze scroll, player out and the exception
// return.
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

constexpr uint32_t kRte = 0x001CB0;

// Round-start and player-out messages.
constexpr uint32_t kMsgPlayer1 = 0x01A640;
constexpr uint32_t kMsgPlayer2 = 0x01A64B;
constexpr uint32_t kMsgBoth = 0x01A656;
constexpr uint32_t kMsgReady = 0x01A65E;  // the round start's second line
constexpr uint32_t kMsgOut = 0x01A666;    // the player-out line
static_assert(kMsgPlayer1 == rom_round_texts);
constexpr uint16_t kMsgX = 0x1B00;
constexpr uint16_t kMsgBothX = 0x1C80;
constexpr uint16_t kMsgOutX = 0x1B80;
constexpr uint16_t kMsgLineGap = 0x600;
// First line's y: the den door row for the current scroll, plus $80.
constexpr uint16_t kMsgYBias = kScrollHome + 0x80;

constexpr uint16_t kScrollStep = 32;
constexpr uint16_t kRoundCountdown = 120;
constexpr uint16_t kFirstMessageFrame = 119;
constexpr uint16_t kPlayersBackFrame = 60;
constexpr uint16_t kMessageFrames = 120;
constexpr uint16_t kGameOverFrames = 600;

// MOVE.W $2A0A(A5),D1 / SUB.W $000E(A5),D1 / ADDI.W #$0180,D1: the first
// message line's y.
void message_y() {
  game_load_w(1, ram_door_row);
  xlat_put<16>(g_cpu.d[1], xlat_sub<16>(glue_read16(game_a5(ram_vscroll)), g_cpu.d[1]));
  xlat_account(kChOpW_D16_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_add<16>(kMsgYBias, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
}
// ADDI.W #$600,D1: the second line.
void next_line() {
  xlat_put<16>(g_cpu.d[1], xlat_add<16>(kMsgLineGap, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
}
// MOVE.W (An),(Am) / LEA 16(An),An / LEA 16(Am),Am over count records:
// hidden flags from the template table.
void copy_hidden_flags(int dn, int count) {
  game_moveq(dn, int8_t(count - 1));
  do {
    glue_write16(g_cpu.a[3], uint16_t(xlat_move<16>(glue_read16(g_cpu.a[2]))));
    xlat_account(game_charge_move(16, kEaInd, kEaInd));
    game_next_record(2);
    game_next_record(3);
  } while (xlat_dbcc(kCcF, dn));
}

}  // namespace

// rom_001AC0: the next level: level + 1, the level sequence pointer on by
// one word (back to the start of the table on a negative word), the maze and
// the actors set up afresh, then back from the interrupt.
void rom_001AC0() {
  game_addq_w(ram_level, 1);
  game_clr_w(ram_dots_eaten);
  // MOVEA.L $2A58(A5),A1 / ADDQ.L #2,A1 / TST.W (A1) / BPL.S L_keep / LEA $01A4CC,A1
  g_cpu.a[1] = glue_read32(game_a5(ram_level_seq));
  xlat_account(kChMoveaL_D16_An);
  g_cpu.a[1] += 2;
  xlat_account(kChAddqAn);
  xlat_tst<16>(glue_read16(g_cpu.a[1]));
  xlat_account(kChTstW_Ind);
  if (xlat_bcc(kCcPl)) goto L_001AD8;
  game_lea_abs(1, rom_fright_times);
L_001AD8:
  // MOVE.L A1,$2A58(A5)
  glue_write32(game_a5(ram_level_seq), g_cpu.a[1]);
  xlat_account(kChMoveL_Dn_D16);
  game_clr_b(ram_bg_sound);
  if (!xlat_bsr_w(0x001AE0, 0x000A5A)) return;  // the level's maze
  if (!xlat_bsr_w(0x001AE4, 0x00092C)) return;  // CRAM cleared
  if (!xlat_bsr_w(0x001AE8, 0x000944)) return;  // sprite list from slot 43
  if (!xlat_bsr_w(0x001AEC, 0x002320)) return;  // actors and round state
  if (!xlat_bsr_w(0x001AF0, 0x000AB2)) return;  // level parameters
  if (!xlat_bsr_w(0x001AF4, 0x000FD0)) return;  // the maze drawn
  if (!xlat_bsr_w(0x001AF8, 0x000E3E)) return;  // lives and level row
  if (!xlat_bsr_w(0x001AFC, 0x000B46)) return;  // actor start positions
  if (!xlat_bsr_w(0x001B00, 0x000C8A)) return;  // side passages
  xlat_goto_entry(0x001B04, kRte, kXlatBra);
}

// rom_001B0A: one frame of a round-start countdown: the messages on its
// first frame before the maze scroll, the players back a second before the
// end, the records sorted out at the end.
void rom_001B0A() {
  game_subq_w(ram_timer, 1);
  // TST.W $2AEA(A5) / BEQ.S L_game
  game_tst_w(ram_demo_flag);
  if (xlat_bcc(kCcEq)) goto L_game;
  // The demo shows no messages and skips the second countdown.
  game_tst_w(ram_scroll_request);
  if (xlat_bcc_entry(kCcNe, kRte)) return;
  game_clr_w(ram_timer);
  xlat_goto_entry(0x001B22, kRte, kXlatBra);
  return;
L_game:
  // The player message: A1 = the string, D0 = x; MOVE.W $21C0(A5),D2
  game_load_w(2, ram_game_mode);
  game_lea_abs(1, kMsgPlayer1);
  game_move_w_imm(0, kMsgX);
  game_cmpi_w_d(2, kModeOnePlayer);
  if (xlat_bcc(kCcEq)) goto L_chosen;
  game_cmpi_w_d(2, kModeAlternate);
  if (xlat_bcc(kCcNe)) goto L_together;
  game_tst_w(ram_current_player);
  if (xlat_bcc(kCcEq)) goto L_chosen;
  game_lea_abs(1, kMsgPlayer2);
  xlat_bra();
  goto L_chosen;
L_together:
  game_tst_w(ram_player_lives.at(0));
  if (xlat_bcc(kCcMi)) goto L_p1_out;
  game_tst_w(ram_player_lives.at(1));
  if (xlat_bcc(kCcMi)) goto L_chosen;
  game_lea_abs(1, kMsgBoth);
  game_move_w_imm(0, kMsgBothX);
  xlat_bra();
  goto L_chosen;
L_p1_out:
  game_lea_abs(1, kMsgPlayer2);
L_chosen:
  game_lea_a5(0, ram_obj(slot_message));
  // TST.W $0000(A5) / BNE.S L_running
  game_tst_w(ram_timer);
  if (xlat_bcc(kCcNe)) goto L_running;
  {
    // The end: message records hidden (17, or before the maze scroll 7 for
    // the both-players message and 9 for the others), then the enemies as
    // the template has them.
    game_moveq(3, 16);
    game_tst_w(ram_scroll_request);
    if (xlat_bcc(kCcEq)) goto L_hide;
    game_moveq(3, 8);
    xlat_cmp<32>(kMsgBoth, g_cpu.a[1]);
    xlat_account(kChCmpaL_Imm_An);
    if (xlat_bcc(kCcNe)) goto L_hide;
    game_moveq(3, 6);
  L_hide:
    do {
      game_move_w_imm_an(0, obj_hidden, 1);
      game_next_record(0);
    } while (xlat_dbcc(kCcF, 3));
    game_lea_a5(2, ram_obj_field(slot_enemy0, obj_hidden, ram_objects_b));
    game_lea_a5(3, ram_obj_field(slot_enemy0, obj_hidden));
    copy_hidden_flags(3, 4);
    xlat_bra();
    goto L_every;
  }
L_running:
  // CMPI.W #119,$0000(A5) / BNE.S L_hold / TST.W $0004(A5) / BEQ.S L_hold
  game_cmpi_w(ram_timer, kFirstMessageFrame);
  if (xlat_bcc(kCcNe)) goto L_hold;
  game_tst_w(ram_scroll_request);
  if (xlat_bcc(kCcEq)) goto L_hold;
  game_move_w_imm(ram_text_attr, 0x2000);
  message_y();
  if (!xlat_bsr_w(0x001BCA, 0x0022E6)) return;
  game_lea_abs(1, kMsgReady);
  game_move_w_imm(0, kMsgBothX);
  next_line();
  game_move_w_imm(ram_text_attr, 0x6000);
  if (!xlat_bsr_w(0x001BE4, 0x0022E6)) return;
L_hold:
  // While the maze scroll is to come, enemies and players stay hidden.
  game_tst_w(ram_scroll_request);
  if (xlat_bcc(kCcEq)) goto L_players;
  game_lea_a5(0, ram_obj(slot_enemy0));
  game_moveq(3, 7);
  do {
    game_move_w_imm_an(0, obj_hidden, 1);
    game_next_record(0);
  } while (xlat_dbcc(kCcF, 3));
  xlat_bra();
  goto L_every;
L_players:
  // A second before the end the players come back, with the lives row.
  game_cmpi_w(ram_timer, kPlayersBackFrame);
  if (xlat_bcc(kCcNe)) goto L_every;
  game_lea_a5(2, ram_obj_field(slot_player1, obj_hidden, ram_objects_b));
  game_lea_a5(3, ram_obj_field(slot_player1, obj_hidden));
  copy_hidden_flags(3, 4);
  if (!xlat_bsr_w(0x001C6C, 0x000E3E)) return;
L_every:
  if (!xlat_bsr_w(0x001C70, 0x002ECC)) return;
  if (!xlat_bsr_w(0x001C74, 0x002154)) return;
  xlat_goto_entry(0x001C78, kRte, kXlatBra);
}

// rom_001C7C: one frame of the maze scroll before a round, one pixel down
// until the maze's bottom; there the round's own countdown starts.
void rom_001C7C() {
  // MOVE.W $000E(A5),D0 / CMP.W $0012(A5),D0 / BNE.S L_scroll
  game_load_w(0, ram_vscroll);
  xlat_cmp<16>(glue_read16(game_a5(ram_maze_rows)), g_cpu.d[0]);
  xlat_account(kChOpW_D16_Dn);
  if (xlat_bcc(kCcNe)) goto L_scroll;
  game_clr_w(ram_scroll_request);
  game_move_w_imm(ram_timer, kRoundCountdown);
  xlat_goto_entry(0x001C90, kRte, kXlatBra);
  return;
L_scroll:
  game_addi_w(ram_vscroll, kScrollStep);
  if (!xlat_bsr_w(0x001C9A, 0x00219E)) return;
  if (!xlat_bsr_w(0x001C9E, 0x002ECC)) return;
  if (!xlat_bsr_w(0x001CA2, 0x002838)) return;
  if (!xlat_bsr_w(0x001CA6, 0x002154)) return;
  if (!xlat_bsr_w(0x001CAA, 0x00222C)) return;
  xlat_goto_entry(0x001CAE, kRte, kXlatBra);
}

// rom_001CB0: the handler's exception return.
void rom_001CB0() { xlat_rte_stub(0x001CB0); }

// rom_001CB2: after a life is taken, a player whose lives word has just
// gone to -1 is marked -2 (handled once) and either ends the game or gets
// the player-out message.
void rom_001CB2() {
  game_load_w(0, ram_player_lives.at(0));
  game_load_w(1, ram_player_lives.at(1));
  game_load_w(2, ram_game_mode);
  game_lea_a5(0, ram_obj(slot_message));
  game_lea_a5(1, ram_objects);
  // MOVEA.L A1,A2 / LEA $248A(A5),A3
  g_cpu.a[2] = g_cpu.a[1];
  xlat_account(kChMovea_Rn_An);
  game_lea_a5(3, ram_objects_b);
  // TST.W D0 / BPL.S L_second / CMPI.W #-2,D0 / BEQ.S L_second
  xlat_tst<16>(g_cpu.d[0]);
  xlat_account(kChTst_Dn);
  if (xlat_bcc(kCcPl)) goto L_second;
  game_cmpi_w_d(0, 0xFFFE);
  if (xlat_bcc(kCcEq)) goto L_second;
  // Player 1 has just run out.
  game_subq_w(ram_player_lives.at(0), 1);
  game_move_w_imm_an(1, uint16_t(kObjSize * slot_player1 + obj_hidden), 1);
  game_cmpi_w_d(2, kModeTogether);
  if (xlat_bcc(kCcLt)) goto L_p1_mode;
  game_move_w_imm_an(3, uint16_t(kObjSize * slot_player1 + obj_hidden), 1);
L_p1_mode:
  game_cmpi_w_d(2, kModeOnePlayer);
  if (xlat_bcc(kCcEq)) goto L_end;
  game_cmpi_w_d(2, kModeAlternate);
  if (xlat_bcc(kCcNe)) goto L_p1_together;
  game_tst_w(ram_wait_lives);
  if (xlat_bcc(kCcMi)) goto L_end;
  game_lea_abs(1, kMsgPlayer1);
  game_tst_w(ram_current_player);
  if (xlat_bcc(kCcEq)) goto L_message;
  game_lea_abs(1, kMsgPlayer2);
  xlat_bra();
  goto L_message;
L_p1_together:
  xlat_tst<16>(g_cpu.d[1]);
  xlat_account(kChTst_Dn);
  if (xlat_bcc(kCcMi)) goto L_end;
  game_lea_abs(1, kMsgPlayer1);
  xlat_bra();
  goto L_message;
L_second:
  // Below mode 12 nothing more; else player 2 may just have run out.
  game_cmpi_w_d(2, kModeTogether);
  if (xlat_bcc(kCcLt)) goto L_return;
  xlat_tst<16>(g_cpu.d[1]);
  xlat_account(kChTst_Dn);
  if (xlat_bcc(kCcPl)) goto L_return;
  game_cmpi_w_d(1, 0xFFFE);
  if (xlat_bcc(kCcEq)) goto L_return;
  game_subq_w(ram_player_lives.at(1), 1);
  game_move_w_imm_an(2, uint16_t(kObjSize * slot_player2 + obj_hidden), 1);
  game_move_w_imm_an(3, uint16_t(kObjSize * slot_player2 + obj_hidden), 1);
  game_cmpi_w_d(0, 0xFFFE);
  if (xlat_bcc(kCcEq)) goto L_end;
  game_lea_abs(1, kMsgPlayer2);
L_message:
  // The countdown of the life sequence's last state, the player message and
  // the line under it.
  glue_write16(g_cpu.a[0] + obj_state, uint16_t(xlat_move<16>(kMessageFrames)));
  xlat_account(kChMoveW_Imm_Ind);
  game_move_w_imm(0, kMsgX);
  message_y();
  if (!xlat_bsr_w(0x001D6E, 0x0022E6)) return;
  game_lea_abs(1, kMsgOut);
  game_move_w_imm(0, kMsgOutX);
  next_line();
  if (!xlat_bsr_w(0x001D82, 0x0022E6)) return;
  xlat_bra();
  goto L_upload;
L_end:
  game_move_w_imm(ram_game_over, 1);
  game_move_w_imm(ram_gameover_countdown, kGameOverFrames);
  game_lea_abs(1, kMsgOut);
  game_move_w_imm(0, kMsgOutX);
  message_y();
  if (!xlat_bsr_w(0x001DA6, 0x0022E6)) return;
L_upload:
  if (!xlat_bsr_w(0x001DAA, 0x002154)) return;
L_return:
  xlat_rts();
}


namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x001AC0, rom_001AC0},
    {0x001B0A, rom_001B0A},
    {0x001C7C, rom_001C7C},
    {0x001CB0, rom_001CB0},
    {0x001CB2, rom_001CB2},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit05 = game_unit_rows_of(kRows);
