// Translation unit 6 ($001DB6-$002054): player switching, palette effects and background sound.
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

namespace {
// The pairs the player switch exchanges, in its order: the current player's
// variable, then the waiting player's saved copy.
constexpr RamVar kSwitchPairs[][2] = {
    {ram_bonus_threshold.at(0), ram_wait_threshold1}, {ram_bonus_threshold.at(1), ram_wait_threshold2},
    {ram_dots_eaten, ram_wait_dots_eaten},             {ram_round_started, ram_wait_round_started},
    {ram_p1_lives, ram_wait_lives},                    {ram_level, ram_wait_level},
    {ram_maze, ram_wait_maze},                         {ram_maze_rows, ram_wait_maze_rows},
    {ram_level_seq, ram_wait_level_seq},               {ram_dot_count, ram_wait_dot_count},
};
constexpr uint16_t kPlaneWords = 2048;
}  // namespace

// rom_001DB6: the turn passes to the waiting player: its maze plane and its
// words are exchanged with the current player's, then its palette is loaded.
// The plane read takes 2,048 words (past the name table into the sprite
// table) and the write back takes (rows + 19) x 32 words from the incoming
// row count, with no bound of its own, as the game does.
void rom_001DB6() {
  // MOVE.W #$0140,4(A6) / MOVE.W #$0002,4(A6): VRAM read at $8140
  game_vdp_command(0x0140, 0x0002);
  // LEA $0046(A5),A0 / MOVE.W #$7FF,D0 / MOVE.W (A6),(A0)+ / DBF D0
  game_lea_a5(0, ram_plane_copy);
  game_move_w_imm(0, kPlaneWords - 1);
  do {
    const uint32_t v = glue_read16(g_cpu.a[6]);
    glue_write16(g_cpu.a[0], uint16_t(xlat_move<16>(v)));
    g_cpu.a[0] += 2;
    xlat_account(game_charge_move(16, kEaInd, kEaInc));
  } while (xlat_dbcc(kCcF, 0));
  // LEA $0046(A5),A0 / LEA $1118(A5),A1 / MOVE.W #$7FF,D0; per word
  // MOVE.W (A0),D1 / MOVE.W (A1),(A0)+ / MOVE.W D1,(A1)+ / DBF D0
  game_lea_a5(0, ram_plane_copy);
  game_lea_a5(1, ram_wait_plane);
  game_move_w_imm(0, kPlaneWords - 1);
  do {
    xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[0])));
    xlat_account(kChMoveW_Ind_Dn);
    glue_write16(g_cpu.a[0], uint16_t(xlat_move<16>(glue_read16(g_cpu.a[1]))));
    g_cpu.a[0] += 2;
    xlat_account(game_charge_move(16, kEaInd, kEaInc));
    glue_write16(g_cpu.a[1], uint16_t(xlat_move<16>(g_cpu.d[1])));
    g_cpu.a[1] += 2;
    xlat_account(kChMoveW_Dn_Ind);
  } while (xlat_dbcc(kCcF, 0));
  // BCHG #0,$1047(A5)
  game_bchg_b(ram_at(ram_current_player.off + 1, 1), 0);
  for (const auto& pair : kSwitchPairs) game_exchange(pair[0], pair[1], 0);
  // MOVE.W #$4140,4(A6) / MOVE.W #$0002,4(A6): VRAM write at $8140
  game_vdp_command(0x4140, 0x0002);
  // MOVE.W $0012(A5),D0 / LSR.W #8,D0 / ADDI.W #$13,D0 / LSL.W #5,D0 / SUBQ.W #1,D0
  game_load_w(0, ram_maze_rows);
  xlat_put<16>(g_cpu.d[0], xlat_lsr<16>(g_cpu.d[0], 8));
  xlat_account(xlat_shift_charge(16, 8));
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(0x13, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[0], xlat_lsl<16>(g_cpu.d[0], 5));
  xlat_account(xlat_shift_charge(16, 5));
  game_subq_w(0, 1);
  // LEA $0046(A5),A0 / MOVE.W (A0)+,(A6) / DBF D0
  game_lea_a5(0, ram_plane_copy);
  game_words_to_port(0, 0);
  // JSR $0010EE
  if (!xlat_jsr_w(0x001EA2, 0x0010EE)) return;
  xlat_rts();
}

// rom_001EA8: every 8th call colours 7 to 12 toggle between the level's
// colours and black.
void rom_001EA8() {
  // SUBQ.W #1,$2A40(A5) / BNE.S out
  game_subq_w(ram_blink_counter, 1);
  if (xlat_bcc(kCcNe)) {
    xlat_rts();
    return;
  }
  // MOVE.W #8,$2A40(A5) / CRAM write at $0E
  game_move_w_imm(ram_blink_counter, 8);
  game_vdp_command(0xC00E, 0x0000);
  // TST.W $2A42(A5) / BEQ.S colours
  game_tst_w(ram_blink_state);
  if (!xlat_bcc(kCcEq)) {
    // MOVEQ #5,D0 / MOVE.W #0,(A6) / DBF D0 / CLR.W $2A42(A5)
    game_moveq(0, 5);
    do game_put_imm(0);
    while (xlat_dbcc(kCcF, 0));
    game_clr_w(ram_blink_state);
    xlat_rts();
    return;
  }
  game_palette_index(0, 0);
  // MOVEQ #0,D0 / MOVE.B 1(A0),D0 / MULU #18,D0 / LEA $1A202,A1 / ADDA.W D0,A1
  game_moveq(0, 0);
  xlat_put<8>(g_cpu.d[0], xlat_move<8>(glue_read8(g_cpu.a[0] + 1)));
  xlat_account(kChMoveW_D16_Dn);
  game_mulu_imm(0, 18);
  game_lea_abs(1, rom_colour_set9);
  g_cpu.a[1] += xlat_sext<16>(g_cpu.d[0]);
  xlat_account(kChAddaW_Dn_An);
  // MOVEQ #5,D1 / MOVE.W (A1)+,(A6) / DBF D1 / MOVE.W #1,$2A42(A5)
  game_moveq(1, 5);
  game_words_to_port(1, 1);
  game_move_w_imm(ram_blink_state, 1);
  xlat_rts();
}

// rom_001F26: the level-end flash of colours 2 to 6, by the frame count in
// D1: black while bit 4 is clear, the level's colours while it is set, and
// nothing after frame 120 or on the special last level.
void rom_001F26() {
  // CMPI.W #$20,$104C(A5) / BNE.S go / CMPI.W #$10,$21C6(A5) / BEQ.S out
  game_cmpi_w(ram_level, 0x20);
  if (!xlat_bcc(kCcNe)) {
    game_cmpi_w(ram_maze_set, kMazeSetLast);
    if (xlat_bcc(kCcEq)) {
      xlat_rts();
      return;
    }
  }
  // CMPI.W #$78,D1 / BGT.S out
  game_cmpi_w_d(1, 0x78);
  if (xlat_bcc(kCcGt)) {
    xlat_rts();
    return;
  }
  game_vdp_command(0xC004, 0x0000);
  // BTST #4,D1 / BNE.S colours
  xlat_btst<32>(g_cpu.d[1], 4);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcEq)) {
    // MOVEQ #4,D2 / MOVE.W #0,(A6) / DBF D2
    game_moveq(2, 4);
    do game_put_imm(0);
    while (xlat_dbcc(kCcF, 2));
    xlat_rts();
    return;
  }
  game_palette_index(0, 1);
  // MOVEQ #0,D1 / MOVE.B (A0),D1 / MOVE.W D1,D2 / MULU #12,D2 / ADDQ.W #2,D2 /
  // LEA $1A11E,A1 / ADDA.W D2,A1
  game_moveq(1, 0);
  xlat_put<8>(g_cpu.d[1], xlat_move<8>(glue_read8(g_cpu.a[0])));
  xlat_account(kChMoveW_Ind_Dn);
  game_move_w_dn(1, 2);
  game_mulu_imm(2, 12);
  game_addq_w(2, 2);
  game_lea_abs(1, rom_colour_set6);
  g_cpu.a[1] += xlat_sext<16>(g_cpu.d[2]);
  xlat_account(kChAddaW_Dn_An);
  // MOVEQ #4,D1 / MOVE.W (A1)+,(A6) / DBF D1
  game_moveq(1, 4);
  game_words_to_port(1, 1);
  xlat_rts();
}

// rom_001FA0: on the special last level colours 1 to 6 turn round by one
// every 4 calls (colour 1 takes colour 2's value, colour 6 colour 1's).
void rom_001FA0() {
  // CMPI.W #$20,$104C(A5) / BNE.S out / CMPI.W #$10,$21C6(A5) / BNE.S out
  game_cmpi_w(ram_level, 0x20);
  if (xlat_bcc(kCcNe)) {
    xlat_rts();
    return;
  }
  game_cmpi_w(ram_maze_set, kMazeSetLast);
  if (xlat_bcc(kCcNe)) {
    xlat_rts();
    return;
  }
  // ADDQ.B #1,$2A66(A5) / CMPI.B #4,$2A66(A5) / BNE.S out / CLR.B $2A66(A5)
  {
    const uint32_t a = game_a5(ram_rotate_counter);
    glue_write8(a, uint8_t(xlat_add<8>(1, glue_read8(a))));
    xlat_account(kChQuickW_D16);
  }
  game_cmpi_b(ram_rotate_counter, 4);
  if (xlat_bcc(kCcNe)) {
    xlat_rts();
    return;
  }
  game_clr_b(ram_rotate_counter);
  // CRAM read at $02; MOVE.W (A6),D0 ... MOVE.W (A6),D5
  game_vdp_command(0x0002, 0x0020);
  for (int i = 0; i < 6; ++i) {
    xlat_put<16>(g_cpu.d[i], xlat_move<16>(glue_read16(g_cpu.a[6])));
    xlat_account(kChMoveW_Ind_Dn);
  }
  // CRAM write at $02; MOVE.W D1,(A6) ... MOVE.W D5,(A6) / MOVE.W D0,(A6)
  game_vdp_command(0xC002, 0x0000);
  for (int i = 1; i <= 6; ++i) game_put_dn(i % 6);
  xlat_rts();
}

// rom_001FF2: a frame of the freeze after a caught enemy (D0.w the count
// before it); the last frame shows the enemies and the players in play
// again and hides the points graphic.
void rom_001FF2() {
  // CMPI.W #1,D0 / BNE.S count
  game_cmpi_w_d(0, 1);
  if (!xlat_bcc(kCcNe)) {
    // MOVE.W #1,$23E2(A5)
    game_move_w_imm(ram_obj_field(slot_points, obj_hidden), 1);
    // LEA $23EA(A5),A0 / MOVEQ #3,D0 / CLR.W 8(A0) / LEA 16(A0),A0 / DBF D0
    game_lea_a5(0, ram_enemy_obj(0));
    game_moveq(0, 3);
    do {
      game_clr_an(0, obj_hidden);
      game_next_record(0);
    } while (xlat_dbcc(kCcF, 0));
    // LEA $242A(A5),A1 / TST.W $10D2(A5) / BMI.S / CLR.W 8(A1)
    game_lea_a5(1, ram_player_obj(0));
    game_tst_w(ram_player_lives.at(0));
    if (!xlat_bcc(kCcMi)) game_clr_an(1, obj_hidden);
    // CMPI.W #12,$21C0(A5) / BLT.S / TST.W $10DA(A5) / BMI.S / CLR.W 40(A1)
    game_cmpi_w(ram_game_mode, kModeTogether);
    if (!xlat_bcc(kCcLt)) {
      game_tst_w(ram_player_lives.at(1));
      if (!xlat_bcc(kCcMi)) game_clr_an(1, 2 * kObjSize + obj_hidden);
    }
  }
  // SUBQ.W #1,$2A44(A5) / JSR $002C7A / JSR $002154
  game_subq_w(ram_freeze, 1);
  if (!xlat_jsr_w(0x00204A, 0x002C7A)) return;
  if (!xlat_jsr_w(0x00204E, 0x002154)) return;
  xlat_rts();
}

// rom_002054: the background sound by the dots left (its commands only when
// the level changes), or the level complete when none are left.
void rom_002054() {
  static constexpr struct {
    int16_t most;  // dots left up to this many (the last row: any more)
    uint8_t state;
    uint32_t site;  // of the first command; the second follows 6 bytes on
  } kLevels[] = {{0x14, 5, 0x00208A}, {0x32, 4, 0x0020AE}, {0x5A, 3, 0x0020D0}, {0x8C, 2, 0x0020F2}, {0, 1, 0x00210E}};
  // MOVE.W $1080(A5),D2 / CMP.W $107E(A5),D2 / BNE.S left
  game_load_w(2, ram_dot_count);
  xlat_cmp<16>(glue_read16(game_a5(ram_dots_eaten)), g_cpu.d[2]);
  xlat_account(kChOpW_D16_Dn);
  if (!xlat_bcc(kCcNe)) {
    // MOVE.W #1,$104A(A5) / MOVE.W #$78,$0000(A5)
    game_move_w_imm(ram_level_complete, 1);
    game_move_w_imm(ram_timer, 0x78);
    xlat_rts();
    return;
  }
  // SUB.W $107E(A5),D2
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(glue_read16(game_a5(ram_dots_eaten)), g_cpu.d[2]));
  xlat_account(kChOpW_D16_Dn);
  for (const auto& level : kLevels) {
    if (level.state != 1) {
      // CMPI.W #most,D2 / BGT.S next
      game_cmpi_w_d(2, uint16_t(level.most));
      if (xlat_bcc(kCcGt)) continue;
    }
    // CMPI.B #state,$2A67(A5) / BEQ.S out / MOVE.B #state,$2A67(A5)
    game_cmpi_b(ram_bg_sound, level.state);
    if (!xlat_bcc(kCcEq)) {
      game_move_b_imm(ram_bg_sound, level.state);
      const uint8_t* commands = snd_background[level.state - 1];
      for (int i = 0; i < 2 && commands[i]; ++i) {
        // MOVEQ #command,D2 / JSR $00454C
        game_moveq(2, int8_t(commands[i]));
        if (!xlat_jsr_w(level.site + 6 * uint32_t(i), 0x00454C)) return;
      }
    }
    xlat_rts();
    return;
  }
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x001DB6, rom_001DB6},
    {0x001EA8, rom_001EA8},
    {0x001F26, rom_001F26},
    {0x001FA0, rom_001FA0},
    {0x001FF2, rom_001FF2},
    {0x002054, rom_002054},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit06 = game_unit_rows_of(kRows);
