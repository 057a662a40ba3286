// The game's shared state, named once: every work-RAM variable, object slot
// and record field, per-player and per-enemy word, ROM table, hardware
// address, VDP command, sound command, direction and pad bit and maze cell
// class that the translated routines and their tests use.
//
// Work RAM is $FF0000-$FFFFFF; the routines address it as A5 + offset with
// A5 = $FF0000, so every variable carries both forms:
//
//   glue_read16(g_cpu.a[5] + ram_vscroll.off)   // MOVE.W $000E(A5),Dn
//   glue_write16(ram_pause_state.addr, 1)       // MOVE.W #1,$FF1096 (absolute long)
//   h.ram16(ram_vscroll.addr)                   // in a test
//
// The comment of each address gives both spellings in use, "$FFxxxx" and
// "RAM $xxxx". One address has one name here; add new variables to this
// header rather than naming an address a second time elsewhere. Where two
// names share an address (a word that two phases of the game use for
// different things), both are listed together and the comment says so.
//
// Nothing here has state or code beyond constexpr helpers.
#pragma once
#include <cstdint>

// ---- work-RAM variables ---------------------------------------------------------

constexpr uint32_t kGameRamBase = 0xFF0000;  // A5 from the reset entry on
constexpr uint32_t kGameVdpData = 0xC00000;  // A6 from the reset entry on

// A work-RAM variable: its 68000 address, its A5 offset (a d16 displacement:
// every game variable lies below $FF8000) and its width in bytes (1, 2 or 4;
// for a table, the width of one element).
struct RamVar {
  uint32_t addr;
  uint16_t off;
  uint8_t width;
};
constexpr RamVar ram_at(uint16_t off, uint8_t width = 2) { return RamVar{kGameRamBase + off, off, width}; }

// A run of equal variables: element i lies at base + stride x i.
struct RamArray {
  RamVar base;
  uint16_t stride;
  uint16_t count;
  constexpr RamVar at(uint16_t i) const {
    return RamVar{base.addr + uint32_t(stride) * i, uint16_t(base.off + stride * i), base.width};
  }
};

// Timers and sequences.
// $FF0000 / RAM $0000: frame count-down of the current screen or sequence
constexpr RamVar ram_timer = ram_at(0x0000);
// $FF0002 / RAM $0002: 600 after a round reset; enemies wander while it runs
constexpr RamVar ram_opening_countdown = ram_at(0x0002);
// $FF0004 / RAM $0004: the round flow's maze-scroll request (non-zero: scroll
// the maze in before the round starts); the round-start sequence also reads it
// as its phase.
constexpr RamVar ram_scroll_request = ram_at(0x0004);
// $FF0006 / RAM $0006: frames of the level-end flash
constexpr RamVar ram_flash_frames = ram_at(0x0006);
// $FF0008 / RAM $0008: attract border: frames until it advances
constexpr RamVar ram_border_delay = ram_at(0x0008);
// $FF000A / RAM $000A: attract border phase 0-5
constexpr RamVar ram_border_phase = ram_at(0x000A);
// $FF000C / RAM $000C: game-over countdown (600 frames)
constexpr RamVar ram_gameover_countdown = ram_at(0x000C);

// Scroll and speeds.
// $FF000E / RAM $000E: vertical scroll in 1/32 pixel ($100 after a round reset)
constexpr RamVar ram_vscroll = ram_at(0x000E);
// $FF0012 / RAM $0012: (n - 18) x 256 for the maze's row count n, the largest
// vertical scroll position of the maze (the maze drawing sets it).
constexpr RamVar ram_maze_rows = ram_at(0x0012);
// $FF0014 / RAM $0014: upward scroll request of this frame
constexpr RamVar ram_scroll_up = ram_at(0x0014);
// $FF0016 / RAM $0016: downward scroll request of this frame
constexpr RamVar ram_scroll_down = ram_at(0x0016);
// $FF0018 / RAM $0018: base player speed of the level
constexpr RamVar ram_base_speed = ram_at(0x0018);
// $FF001A, $FF001C / RAM $001A, $001C: players' step per frame
constexpr RamArray ram_player_speed{ram_at(0x001A), 2, 2};
// $FF001E-$FF0024 / RAM $001E-$0024: enemies' tile progress per frame
constexpr RamArray ram_enemy_speed{ram_at(0x001E), 2, 4};
// $FF0026 / RAM $0026: class of the cell ahead (1 dot, 2 power dot, else 0)
constexpr RamVar ram_ahead_class = ram_at(0x0026);
// $FF0028-$FF0045 / RAM $0028: 15 words, mirror buffer of the maze row being drawn
constexpr RamVar ram_mirror_row = ram_at(0x0028);
// $FF0046-$FF1045 / RAM $0046: 4,096 bytes, RAM copy of the maze plane (64 rows x 64 bytes)
constexpr RamVar ram_plane_copy = ram_at(0x0046, 1);

// Players, level and round.
// $FF1046 / RAM $1046: current player, 0 or 1 (alternating game)
constexpr RamVar ram_current_player = ram_at(0x1046);
// $FF1048 / RAM $1048: maze number of the current level
constexpr RamVar ram_maze = ram_at(0x1048);
// $FF104A / RAM $104A: level-complete state (1 when every dot is eaten; 2, 3 advanced by the handler)
constexpr RamVar ram_level_complete = ram_at(0x104A);
// $FF104C / RAM $104C: level number, 1-based
constexpr RamVar ram_level = ram_at(0x104C);
// $FF104E / RAM $104E: points for a dot, BCD word
constexpr RamVar ram_dot_points = ram_at(0x104E);
// $FF1050 / RAM $1050: points for a power dot, BCD word
constexpr RamVar ram_power_points = ram_at(0x1050);
// $FF1052 / RAM $1052: kind of the bonus item, 0-based
constexpr RamVar ram_bonus_kind = ram_at(0x1052);
// $FF1054-$FF105B / RAM $1054-$105A: side-passage rows: up to four y words
// (1/32 pixel, for a scroll of $100), 0 after the last; the enemies' slow
// zones and the bonus item's entry rows.
constexpr RamArray ram_side_rows{ram_at(0x1054), 2, 4};
// $FF105C-$FF106B / RAM $105C-$106B: side-passage x bounds in whole pixels:
// for row k a left bound at $105C + 4k and a right bound at $105E + 4k.
constexpr RamArray ram_side_left{ram_at(0x105C), 4, 4};
constexpr RamArray ram_side_right{ram_at(0x105E), 4, 4};
// $FF106C / RAM $106C: bonus item active flag
constexpr RamVar ram_bonus_active = ram_at(0x106C);
// $FF106E, $FF1070 / RAM $106E, $1070: dots-eaten thresholds of the bonus item ($FFFF once used)
constexpr RamArray ram_bonus_threshold{ram_at(0x106E), 2, 2};
// $FF1072 / RAM $1072: x where the bonus item entered
constexpr RamVar ram_bonus_start_x = ram_at(0x1072);
// $FF1074 / RAM $1074: y where the bonus item entered
constexpr RamVar ram_bonus_start_y = ram_at(0x1074);
// $FF1076 / RAM $1076: bonus item's preferred horizontal direction (4 or 8)
constexpr RamVar ram_bonus_pref_h = ram_at(0x1076);
// $FF1078 / RAM $1078: bonus item's preferred vertical direction (1 or 2)
constexpr RamVar ram_bonus_pref_v = ram_at(0x1078);
// $FF107A / RAM $107A: bonus item arrival flag
constexpr RamVar ram_bonus_arrived = ram_at(0x107A);
// $FF107C / RAM $107C: bonus item arrival count
constexpr RamVar ram_bonus_arrivals = ram_at(0x107C);
// $FF107E / RAM $107E: dots and power dots eaten in this level
constexpr RamVar ram_dots_eaten = ram_at(0x107E);
// $FF1080 / RAM $1080: the maze's dot count as the dot count routine sets it;
// the dots left are this minus ram_dots_eaten.
constexpr RamVar ram_dot_count = ram_at(0x1080);
// $FF1082, $FF1084 / RAM $1082, $1084: players' direction words
constexpr RamArray ram_player_dir{ram_at(0x1082), 2, 2};
// $FF1086 / RAM $1086: long, data port the pad reader reads ($A10003 or $A10005)
constexpr RamVar ram_pad_port = ram_at(0x1086, 4);
// $FF108A / RAM $108A: last pad word the player routine read
constexpr RamVar ram_last_pad = ram_at(0x108A);
// $FF108C, $FF108E / RAM $108C, $108E: players' latched pad words (bit 7 Start latch)
constexpr RamArray ram_player_pad{ram_at(0x108C), 2, 2};
// $FF1090, $FF1091 / RAM $1090, $1091: players' boost state bytes
constexpr RamArray ram_player_boost{ram_at(0x1090, 1), 1, 2};
// $FF1092 / RAM $1092: long, address of the current player's boost byte
constexpr RamVar ram_boost_ptr = ram_at(0x1092, 4);
// $FF1096 / RAM $1096: 0 running, 1-4 the pause sequence
constexpr RamVar ram_pause_state = ram_at(0x1096);
// $FF1098-$FF10CD / RAM $1098-$10CD: y words of slots 16-42 saved at pause
constexpr RamArray ram_pause_saved_y{ram_at(0x1098), 2, 27};

// Per-player words, 8 bytes apart (player 1, player 2). In the alternating
// game the player whose turn it is always uses player 1's words.
// $FF10CE, $FF10D6 / RAM $10CE, $10D6: 0 pattern counts up, 1 down
constexpr RamArray ram_player_anim_sense{ram_at(0x10CE), 8, 2};
// $FF10D0, $FF10D8 / RAM $10D0, $10D8: progress in the tile ($100 stopped on a boundary)
constexpr RamArray ram_player_progress{ram_at(0x10D0), 8, 2};
// $FF10D2, $FF10DA / RAM $10D2, $10DA: lives; negative when none are left
constexpr RamArray ram_player_lives{ram_at(0x10D2), 8, 2};
// $FF10D4, $FF10DC / RAM $10D4, $10DC: byte, bit 0 changed look, bit 1 bounce run
constexpr RamArray ram_player_flags{ram_at(0x10D4, 1), 8, 2};
// $FF10D2: player 1's element of ram_player_lives
constexpr RamVar ram_p1_lives = ram_player_lives.at(0);
// $FF10DE / RAM $10DE: death-animation step 0-3
constexpr RamVar ram_death_step = ram_at(0x10DE);
// $FF10E0 / RAM $10E0: death-animation frame counter
constexpr RamVar ram_death_frames = ram_at(0x10E0);
// $FF10E2 / RAM $10E2: the handler's round (life-sequence) state, 0 none,
// 1-5; 1 is "an enemy has caught a player", 4 the start of every game.
constexpr RamVar ram_round_state = ram_at(0x10E2);
// $FF10E4 / RAM $10E4: fright time left in frames
constexpr RamVar ram_fright_timer = ram_at(0x10E4);
// $FF10E6 / RAM $10E6: game-over flag
constexpr RamVar ram_game_over = ram_at(0x10E6);
// $FF10E8, $FF10EC / RAM $10E8, $10EC: scores, eight BCD digits
constexpr RamArray ram_player_score{ram_at(0x10E8, 4), 4, 2};
// $FF10E8: player 1's element of ram_player_score
constexpr RamVar ram_p1_score = ram_player_score.at(0);
// $FF10F4-$FF1103 / RAM $10F4: BCD high score per maze set (the only RAM boot keeps)
constexpr RamArray ram_high_scores{ram_at(0x10F4, 4), 4, 4};
// $FF1104 / RAM $1104: long, both players' score in mode 16, BCD
constexpr RamVar ram_combined_score = ram_at(0x1104, 4);
// $FF110A / RAM $110A: non-zero: the score adder skips its extra-life checks
constexpr RamVar ram_extra_life_off = ram_at(0x110A);
// $FF110C / RAM $110C: counter shown on the options screen while not negative
constexpr RamVar ram_options_counter = ram_at(0x110C);
// $FF110E / RAM $110E: 1 once the first round of a game is set up (per player)
constexpr RamVar ram_round_started = ram_at(0x110E);

// The waiting player's saved level state in the alternating game; the player
// switch exchanges each with its live counterpart.
// $FF1110 / RAM $1110: counterpart of $FF106E
constexpr RamVar ram_wait_threshold1 = ram_at(0x1110);
// $FF1112 / RAM $1112: counterpart of $FF1070
constexpr RamVar ram_wait_threshold2 = ram_at(0x1112);
// $FF1114 / RAM $1114: counterpart of $FF107E
constexpr RamVar ram_wait_dots_eaten = ram_at(0x1114);
// $FF1116 / RAM $1116: counterpart of $FF110E
constexpr RamVar ram_wait_round_started = ram_at(0x1116);
// $FF1118-$FF2117 / RAM $1118: 4,096 bytes, the waiting player's maze plane
constexpr RamVar ram_wait_plane = ram_at(0x1118, 1);
// $FF2118 / RAM $2118: counterpart of $FF10D2
constexpr RamVar ram_wait_lives = ram_at(0x2118);
// $FF211A / RAM $211A: counterpart of $FF104C
constexpr RamVar ram_wait_level = ram_at(0x211A);
// $FF211C / RAM $211C: counterpart of $FF1048
constexpr RamVar ram_wait_maze = ram_at(0x211C);
// $FF211E / RAM $211E: counterpart of $FF0012
constexpr RamVar ram_wait_maze_rows = ram_at(0x211E);
// $FF2120 / RAM $2120: long, counterpart of $FF2A58
constexpr RamVar ram_wait_level_seq = ram_at(0x2120, 4);
// $FF2124 / RAM $2124: lies in the saved set but is not exchanged
constexpr RamVar ram_wait_unswapped = ram_at(0x2124);
// $FF2126 / RAM $2126: counterpart of $FF1080
constexpr RamVar ram_wait_dot_count = ram_at(0x2126);

// Options screen and game settings.
// $FF212C-$FF219B / RAM $212C: 112 bytes of option rows
constexpr RamVar ram_option_rows = ram_at(0x212C, 1);
// $FF2188 / RAM $2188: the starting-level option's row (long +12: its maximum)
constexpr RamVar ram_start_level_row = ram_at(0x2188, 4);
// $FF2194 / RAM $2194: long, highest starting level offered
constexpr RamVar ram_start_level_max = ram_at(0x2194, 4);
// $FF219C-$FF21BF / RAM $219C: 36 bytes of option descriptors
constexpr RamVar ram_option_descs = ram_at(0x219C, 1);
// $FF21B4 / RAM $21B4: numeric descriptor (long +0 BCD copy, long +4 value)
constexpr RamVar ram_start_level_desc = ram_at(0x21B4, 4);
// $FF21B8 / RAM $21B8: long, the numeric descriptor's value (the starting level the screen shows)
constexpr RamVar ram_start_level_value = ram_at(0x21B8, 4);
// $FF21C0-$FF21C7 / RAM $21C0-$21C6: the four settings words
constexpr RamArray ram_game_settings{ram_at(0x21C0), 2, 4};
// $FF21C0 / RAM $21C0: setting 1, the game mode
constexpr RamVar ram_game_mode = ram_game_settings.at(0);
// $FF21C2 / RAM $21C2: setting 2: 4 never boost, 12 always, else by the buttons
constexpr RamVar ram_boost_option = ram_game_settings.at(1);
// $FF21C4 / RAM $21C4: setting 3, adjusts the level's speeds
constexpr RamVar ram_setting3 = ram_game_settings.at(2);
// $FF21C6 / RAM $21C6: setting 4, the maze set
constexpr RamVar ram_maze_set = ram_game_settings.at(3);
// $FF21C8 / RAM $21C8: long, setting 5, the starting level
constexpr RamVar ram_start_level = ram_at(0x21C8, 4);

// Object tables.
// $FF21CA-$FF2489 / RAM $21CA: 44 object records of 16 bytes
constexpr RamVar ram_objects = ram_at(0x21CA, 1);
// $FF248A-$FF2749 / RAM $248A: template copy taken at game set-up
constexpr RamVar ram_objects_b = ram_at(0x248A, 1);
// $FF274A-$FF2A09 / RAM $274A: pristine copy taken at boot
constexpr RamVar ram_objects_init = ram_at(0x274A, 1);

// Enemies and shared actor state.
// $FF2A0A / RAM $2A0A: y of the den door row for a scroll of $100; base of the message sprites
constexpr RamVar ram_door_row = ram_at(0x2A0A);
// $FF2A0C-$FF2A13 / RAM $2A0C: enemies' tile progress 0-$100
constexpr RamArray ram_enemy_progress{ram_at(0x2A0C), 2, 4};
// $FF2A14-$FF2A1B / RAM $2A14: enemies' direction words
constexpr RamArray ram_enemy_dir{ram_at(0x2A14), 2, 4};
// $FF2A1C-$FF2A23 / RAM $2A1C: enemies' animation counters
constexpr RamArray ram_enemy_anim{ram_at(0x2A1C), 2, 4};
// $FF2A1E / RAM $2A1E: in play enemy 1's animation counter
// (ram_enemy_anim.at(1)); during a cut-scene, scene 1 counts its step runs in
// the same word.
constexpr RamVar ram_scene_blink = ram_enemy_anim.at(1);
// $FF2A24-$FF2A2B / RAM $2A24: enemies' den counters
constexpr RamArray ram_enemy_den{ram_at(0x2A24), 2, 4};
// $FF2A2C-$FF2A33 / RAM $2A2C: enemies' wander timers
constexpr RamArray ram_enemy_wander{ram_at(0x2A2C), 2, 4};
// $FF2A34 / RAM $2A34: periodic reversal countdown (1,620 after each reversal)
constexpr RamVar ram_reversal_countdown = ram_at(0x2A34);
// $FF2A36 / RAM $2A36: bonus item direction
constexpr RamVar ram_bonus_dir = ram_at(0x2A36);
// $FF2A38 / RAM $2A38: bonus item tile progress
constexpr RamVar ram_bonus_progress = ram_at(0x2A38);
// $FF2A3A / RAM $2A3A: long, pointer into the bounce table
constexpr RamVar ram_bounce_ptr = ram_at(0x2A3A, 4);
// $FF2A3E / RAM $2A3E: entry direction of the enemy being moved
constexpr RamVar ram_entry_dir = ram_at(0x2A3E);
// $FF2A40 / RAM $2A40: palette blink counter
constexpr RamVar ram_blink_counter = ram_at(0x2A40);
// $FF2A42 / RAM $2A42: palette blink state
constexpr RamVar ram_blink_state = ram_at(0x2A42);
// $FF2A44 / RAM $2A44: freeze counter, 31 when a player catches an enemy
constexpr RamVar ram_freeze = ram_at(0x2A44);
// $FF2A46 / RAM $2A46: delay of the caught sequence (60)
constexpr RamVar ram_caught_delay = ram_at(0x2A46);
// $FF2A48 / RAM $2A48: one-second counter 0-59
constexpr RamVar ram_seconds = ram_at(0x2A48);
// $FF2A4A / RAM $2A4A: tile offset of the next caught enemy's points graphic
constexpr RamVar ram_points_tile = ram_at(0x2A4A);
// $FF2A4C / RAM $2A4C: points for the next caught enemy, BCD
constexpr RamVar ram_enemy_points = ram_at(0x2A4C);
// $FF2A4E / RAM $2A4E: byte, trial or search counter (word-cleared with $2A4F)
constexpr RamVar ram_search_count = ram_at(0x2A4E, 1);
// $FF2A4F / RAM $2A4F: byte, choice flag of the enemy being moved
constexpr RamVar ram_choice_flag = ram_at(0x2A4F, 1);
// $FF2A51 / RAM $2A51: byte, non-zero: steering target to the left
constexpr RamVar ram_target_left = ram_at(0x2A51, 1);
// $FF2A52 / RAM $2A52: byte, non-zero: steering target above
constexpr RamVar ram_target_above = ram_at(0x2A52, 1);
// $FF2A54 / RAM $2A54: long, pointer into the random table
constexpr RamVar ram_random_ptr = ram_at(0x2A54, 4);
// $FF2A58 / RAM $2A58: long, pointer to the level's word in the fright-time table
constexpr RamVar ram_level_seq = ram_at(0x2A58, 4);
// $FF2A5C / RAM $2A5C: cut-scene number, 0 when none runs
constexpr RamVar ram_scene_number = ram_at(0x2A5C);
// $FF2A5E / RAM $2A5E: cut-scene script step
constexpr RamVar ram_scene_step = ram_at(0x2A5E);
// $FF2A64 / RAM $2A64: attribute bits ORed into text and message cells
constexpr RamVar ram_text_attr = ram_at(0x2A64);
// $FF2A66 / RAM $2A66: byte, colour rotation counter
constexpr RamVar ram_rotate_counter = ram_at(0x2A66, 1);
// $FF2A67 / RAM $2A67: byte, background sound state 0-5
constexpr RamVar ram_bg_sound = ram_at(0x2A67, 1);
// $FF2A68 / RAM $2A68: byte, caught enemies still on their way home
constexpr RamVar ram_homing_count = ram_at(0x2A68, 1);
// $FF2A69 / RAM $2A69: byte, index of the enemy being handled x 8
constexpr RamVar ram_enemy_index8 = ram_at(0x2A69, 1);
// $FF2A6A-$FF2AE9 / RAM $2A6A: 64 words, the lives-and-level rows
constexpr RamVar ram_hud_rows = ram_at(0x2A6A);
// $FF2AEA / RAM $2AEA: 0 in a game, 1-3 in the demo, 4 Start pressed in the demo
constexpr RamVar ram_demo_flag = ram_at(0x2AEA);
// $FF2AEC-$FF2AFF / RAM $2AEC: five longs, the demo's read pointers: the
// players' input first, then enemies 0 to 3 (ram_enemy_script).
constexpr RamArray ram_demo_scripts{ram_at(0x2AEC, 4), 4, 5};
// $FF2AF0-$FF2AFF: enemy i's element of ram_demo_scripts
constexpr RamArray ram_enemy_script{ram_demo_scripts.at(1), 4, 4};

// Cut-scene data from the boot-time RAM image.
// $FF2B00 / RAM $2B00: 7 actors of 16 bytes
constexpr RamVar ram_scene_actors = ram_at(0x2B00, 1);
// $FF2B70 / RAM $2B70: sprite entries of the scene title
constexpr RamVar ram_scene_title = ram_at(0x2B70, 1);
// $FF2B74 / RAM $2B74: tile word of the first title sprite
constexpr RamVar ram_scene_title_tile = ram_at(0x2B74);
// $FF2B8A / RAM $2B8A: the intro animation's frames of sprite entries, each
// frame ended by a negative marker word; the frames end at $FF2BE2, where the
// entries shown one per step-4 run begin (ended by a negative first word).
constexpr RamVar ram_scene_frames = ram_at(0x2B8A);
constexpr RamVar ram_scene_frames_end = ram_at(0x2BE2);
// Actor templates the scene scripts copy into ram_scene_actors.
// $FF2C16, $FF2C66 / RAM $2C16, $2C66: scene 1, 5 actors each
constexpr RamVar ram_scene1_actors_a = ram_at(0x2C16, 1);
constexpr RamVar ram_scene1_actors_b = ram_at(0x2C66, 1);
// $FF2CB2 / RAM $2CB2: tile word of the fifth actor of ram_scene1_actors_b
constexpr RamVar ram_scene1_fifth_tile = ram_at(0x2CB2);
// $FF2CB6-$FF2D55 / RAM $2CB6: scene 2, five pairs of actors 32 bytes apart
constexpr RamArray ram_scene2_actors{ram_at(0x2CB6, 1), 32, 5};
// $FF2D56 / RAM $2D56: scene 3, 7 actors
constexpr RamVar ram_scene3_actors = ram_at(0x2D56, 1);
// $FF2DC2 / RAM $2DC2: tile word of the seventh actor of ram_scene3_actors
constexpr RamVar ram_scene3_seventh_tile = ram_at(0x2DC2);
// $FF2DC6 / RAM $2DC6: scene 3's tile words and, at $FF2E00, their tile
// counts; $FF2DE4: 14 more tile words. Scene 3 relocates them once.
constexpr RamVar ram_scene3_tiles = ram_at(0x2DC6);
constexpr RamVar ram_scene3_counts = ram_at(0x2E00);
constexpr RamVar ram_scene3_more_tiles = ram_at(0x2DE4);
// $FF2E1C / RAM $2E1C: scene 4, 4 actors
constexpr RamVar ram_scene4_actors = ram_at(0x2E1C, 1);
// Fields of a 16-byte scene actor (ram_scene_actors); x, y, the hidden flag,
// the tile word and the size/link word lie where an object record has them
// (obj_x, obj_y, obj_hidden, obj_attr, obj_link).
constexpr uint16_t actor_vspeed = 0;  // byte: pixels per move, 0 no vertical move
constexpr uint16_t actor_hspeed = 1;  // byte
constexpr uint16_t actor_vdir = 2;    // byte: 0 adds the speed to y, else subtracts
constexpr uint16_t actor_hdir = 3;    // byte
// Actor i (0-6) of ram_scene_actors, or a field of it (16 bytes a record).
constexpr RamVar ram_actor(uint16_t i, uint16_t field = 0) {
  return RamVar{ram_scene_actors.addr + 16u * i + field, uint16_t(ram_scene_actors.off + 16 * i + field), 2};
}

// Packed-data loaders and the maze layout.
// $FF2E64 / RAM $2E64: long, address just past the packed block
constexpr RamVar ram_pack_end = ram_at(0x2E64, 4);
// $FF2E68 / RAM $2E68: long, start of the unpacked output
constexpr RamVar ram_pack_out = ram_at(0x2E68, 4);
// $FF2E6C / RAM $2E6C: low word of the unpacked length in bytes
constexpr RamVar ram_pack_len = ram_at(0x2E6C);
// $FF2E6E / RAM $2E6E: the unpacked maze layouts (rows of 15 bytes)
constexpr RamVar ram_maze_layout = ram_at(0x2E6E, 1);
constexpr uint32_t kGameRamImageEnd = 0xFF2E6E;  // boot copies the RAM image to $FF0000-$FF2E6D

// ---- object records and slots ---------------------------------------------------

constexpr uint16_t kObjSize = 16;
constexpr uint16_t kObjCount = 44;
// Fields of a 16-byte object record (word offsets).
constexpr uint16_t obj_state = 0;   // enemy state; bonus item's points countdown; roll-call arrived flag
constexpr uint16_t obj_flag = 2;    // enemy frightened flag; player caught mark
constexpr uint16_t obj_x = 4;       // x, 1/32 pixel (>> 5: sprite coordinate, 128 = left edge)
constexpr uint16_t obj_y = 6;       // y, 1/32 pixel
constexpr uint16_t obj_hidden = 8;  // 0 shown, non-zero hidden (writers use 1)
constexpr uint16_t obj_frame = 10;  // enemy frame counter; player's saved attribute word
constexpr uint16_t obj_attr = 12;   // VDP sprite word 2 (pattern, flips, palette, priority)
constexpr uint16_t obj_link = 14;   // high byte the sprite size; 0 ends the list

// Slots with fixed roles.
constexpr uint16_t slot_list_start = 0;  // start of the per-frame sprite list
constexpr uint16_t slot_message = 16;    // message characters from here (pause message: 16-20)
constexpr uint16_t slot_pause_last = 20;
constexpr uint16_t slot_scrolled_first = 16;  // 16-42 move with a one-pixel scroll step, saved at pause
constexpr uint16_t slot_scrolled_last = 42;
constexpr uint16_t slot_points = 33;   // caught enemy's points graphic
constexpr uint16_t slot_enemy0 = 34;   // enemies 0-3 in slots 34-37
constexpr uint16_t slot_player1 = 38;  // player 1, companion sprite 39
constexpr uint16_t slot_player2 = 40;  // player 2, companion sprite 41
constexpr uint16_t slot_bonus = 42;    // bonus item and its points graphic
constexpr uint16_t slot_upload = 43;   // start of the list the sprite upload writes

// Record s of a table (ram_objects by default), and a field of it.
constexpr RamVar ram_obj(uint16_t slot, RamVar table = ram_objects) {
  return RamVar{table.addr + uint32_t(kObjSize) * slot, uint16_t(table.off + kObjSize * slot), 2};
}
constexpr RamVar ram_obj_field(uint16_t slot, uint16_t field, RamVar table = ram_objects) {
  const RamVar r = ram_obj(slot, table);
  return RamVar{r.addr + field, uint16_t(r.off + field), 2};
}
constexpr RamVar ram_enemy_obj(uint16_t i) { return ram_obj(uint16_t(slot_enemy0 + i)); }
constexpr RamVar ram_player_obj(uint16_t p) { return ram_obj(uint16_t(slot_player1 + 2 * p)); }

// ---- game settings values ---------------------------------------------------------

// Game modes the options screen sets. The routines test for more than 8 or
// 12 and up for a simultaneous game, so 16 counts as one too.
constexpr uint16_t kModeOnePlayer = 4;
constexpr uint16_t kModeAlternate = 8;
constexpr uint16_t kModeTogether = 12;     // leader shown
constexpr uint16_t kModeTogetherSum = 16;  // scores added
constexpr uint16_t kBoostNever = 4;
constexpr uint16_t kBoostAlways = 12;
constexpr uint16_t kMazeSetFirst = 4;  // selects the palette table at ROM $1A09E
constexpr uint16_t kMazeSetLast = 16;  // with level 32: the special last level; the long bonus list
// Pattern packs of the players' walking animations: ends of the two walks,
// one byte each.
constexpr uint32_t kPlayerPatternPack[2] = {0x58686C7C, 0x809094A4};

// ---- encodings --------------------------------------------------------------------

// Direction word (one bit set); the players' direction words and pad bits
// 0-3 share it. Below 4 (signed) is vertical.
constexpr uint16_t dir_up = 0x1;
constexpr uint16_t dir_down = 0x2;
constexpr uint16_t dir_left = 0x4;
constexpr uint16_t dir_right = 0x8;

// Pad byte as the pad reader returns it, 1 = pressed.
constexpr uint8_t btn_up = 0x01;
constexpr uint8_t btn_down = 0x02;
constexpr uint8_t btn_left = 0x04;
constexpr uint8_t btn_right = 0x08;
constexpr uint8_t btn_b = 0x10;
constexpr uint8_t btn_c = 0x20;
constexpr uint8_t btn_a = 0x40;
constexpr uint8_t btn_start = 0x80;

// Maze cell classes by name-table pattern index (entry & $7FF).
constexpr uint16_t cell_empty = 0;
constexpr uint16_t cell_dot = 1;
constexpr uint16_t cell_power = 2;
constexpr uint16_t cell_wall_first = 3;
constexpr uint16_t cell_wall_last = 0x1DD;    // 477
constexpr uint16_t cell_open_first = 0x1DE;   // 478 and up: passable for the players
constexpr uint16_t cell_readback_zero = 482;  // the tile read-back answers 0 from here on
constexpr uint16_t kCellPatternMask = 0x7FF;

// Coordinates: $20 units a pixel, $100 a tile.
constexpr uint16_t kUnitsPerPixel = 0x20;
constexpr uint16_t kUnitsPerTile = 0x100;
constexpr uint16_t kScrollHome = 0x100;  // ram_vscroll after a round reset

// ---- VRAM layout ------------------------------------------------------------------

constexpr uint32_t vram_maze_names = 0x8000;  // plane name table: 32 cells x 64 rows, 64 bytes a row
constexpr uint32_t vram_maze_rows = 0x8140;   // first maze row (row 5)
constexpr uint32_t vram_sprites = 0x9000;     // sprite attribute table
constexpr uint32_t kMazeNameRowBytes = 64;
constexpr uint32_t kMazeNameCols = 32;
constexpr uint32_t kMazeNameRows = 64;
constexpr uint32_t vram_name_entry(uint32_t col, uint32_t row) {
  return vram_maze_names + row * kMazeNameRowBytes + col * 2;
}

// ---- hardware addresses and VDP commands ------------------------------------------

constexpr uint32_t hw_vdp_data = 0xC00000;
constexpr uint32_t hw_vdp_ctrl = 0xC00004;
constexpr uint32_t hw_hv_counter = 0xC00008;
constexpr uint32_t hw_pad1_data = 0xA10003;
constexpr uint32_t hw_pad2_data = 0xA10005;
constexpr uint32_t hw_z80_busreq = 0xA11100;
constexpr uint32_t hw_z80_reset = 0xA11200;
constexpr uint32_t hw_z80_ram = 0xA00000;
constexpr uint32_t hw_io_ctrl1 = 0xA10009;     // control ports 1-3 (TH direction)
constexpr uint32_t hw_io_ctrl2 = 0xA1000B;
constexpr uint32_t hw_io_ctrl3 = 0xA1000D;
constexpr uint32_t hw_z80_ring_read = 0xA01F80;   // read index of the sound program's command ring
constexpr uint32_t hw_z80_ring_write = 0xA01F81;  // write index
constexpr uint32_t hw_z80_ring_slots = 0xA01F82;  // 16 command slots
constexpr uint32_t kZ80RingSlots = 16;
constexpr uint8_t kPadThLow = 0x00;
constexpr uint8_t kPadThHigh = 0x40;

// Control-port longs (two words, high first).
constexpr uint32_t hw_cmd_vsram_write0 = 0x40000010;
constexpr uint32_t hw_cmd_cram_write02 = 0xC0020000;
constexpr uint32_t hw_cmd_cram_write04 = 0xC0040000;
constexpr uint32_t hw_cmd_cram_write0e = 0xC00E0000;
constexpr uint32_t hw_cmd_cram_read02 = 0x00020020;
constexpr uint32_t hw_cmd_vram_write_maze = 0x41400002;     // VRAM write at $8140
constexpr uint32_t hw_cmd_vram_write_sprites = 0x50000002;  // VRAM write at $9000
// VRAM read and write commands at any address.
constexpr uint32_t hw_cmd_vram_read(uint32_t a) { return ((a & 0x3FFF) << 16) | (a >> 14); }
constexpr uint32_t hw_cmd_vram_write(uint32_t a) { return 0x40000000 | ((a & 0x3FFF) << 16) | (a >> 14); }
constexpr uint32_t hw_cmd_cram_write(uint32_t a) { return 0xC0000000 | ((a & 0x7F) << 16); }

// ---- sound commands (queued through the sound command routine) --------------------

constexpr uint8_t snd_pause = 0x02;
constexpr uint8_t snd_unpause = 0x03;
constexpr uint8_t snd_bonus = 0x10;  // a player takes the bonus item
constexpr uint8_t snd_catch = 0x11;  // a player catches an enemy, then snd_catch_2
constexpr uint8_t snd_catch_2 = 0x1B;
constexpr uint8_t snd_bounce = 0x12;  // the bonus item ends a bounce cycle
constexpr uint8_t snd_dot = 0x16;
constexpr uint8_t snd_power = 0x19;
constexpr uint8_t snd_fright_end = 0x1A;  // fright timer at 1 or less, no freeze
constexpr uint8_t snd_home = 0x1C;        // the last caught enemy reaches the den
// Cut-scenes: Start pressed, the intros of scenes 1 and 2, scene 1 step 9,
// scene 3 and scene 4.
constexpr uint8_t snd_scene_start = 0x01;
constexpr uint8_t snd_scene1_intro = 0x07;
constexpr uint8_t snd_scene2_intro = 0x0A;
constexpr uint8_t snd_scene1_step9 = 0x25;
constexpr uint8_t snd_scene3 = 0x0D;
constexpr uint8_t snd_scene4 = 0x26;
// Background sound states 1-5: the commands each sends, in order (0 = none).
constexpr uint8_t snd_background[5][2] = {{0x17, 0}, {0x18, 0x1D}, {0x1E, 0x1F}, {0x20, 0x21}, {0x22, 0x23}};

// ---- ROM tables (their contents come from the user's ROM image) --------------------

constexpr uint32_t rom_options_colours = 0x01A040;  // 4 CRAM words: colours 12-15 of the options screen
constexpr uint32_t rom_cursor_bar = 0x01A06A;       // cursor bar colour per scan line, ended by a negative word
constexpr uint32_t rom_palette_index_a = 0x01A09E;   // 32 words by (level - 1) x 2 when the maze set is 4
constexpr uint32_t rom_palette_index_b = 0x01A0DE;   // the same for the other maze sets
constexpr uint32_t rom_colour_set6 = 0x01A11E;       // 12-byte records: CRAM colours 1-6
constexpr uint32_t rom_colour_set9 = 0x01A202;       // 18-byte records: CRAM colours 7-15
constexpr uint32_t rom_attract_palettes = 0x01A280;  // 32 CRAM words: palettes 1 and 2
constexpr uint32_t rom_options_palette = 0x01A2C0;   // 16 CRAM words, the last quarter of the maze palettes at $1A280
constexpr uint32_t rom_maze_table = 0x01A2E0;        // 4 bytes per maze: layout offset, row word
// Maze number by level (word per level from level 1), one table per maze set 4, 8, 12, 16.
constexpr uint32_t rom_maze_by_level[4] = {0x01A370, 0x01A39A, 0x01A3DA, 0x01A41A};
constexpr uint32_t rom_bonus_points = 0x01A45A;      // BCD longs by bonus item kind
constexpr uint32_t rom_bounce_heights = 0x01A492;    // words, ended by a negative word
constexpr uint32_t rom_den_counters[3] = {0x01A4B4, 0x01A4BC, 0x01A4C4};  // 4 words each: enemies 1-3
constexpr uint32_t rom_fright_times = 0x01A4CC;       // the level sequence ram_level_seq points into
constexpr uint32_t rom_level_speed = 0x01A4F4;        // player speed words, one per four levels, the last at $1A512
constexpr uint32_t rom_level_speed_last = 0x01A512;
constexpr uint32_t rom_enemy_speed = 0x01A514;        // enemy speed word per level, the last at $1A52C
constexpr uint32_t rom_enemy_speed_last = 0x01A52C;
constexpr uint32_t rom_target_dx = 0x01A53E;          // 16 words: steering target x offsets
constexpr uint32_t rom_target_dy = 0x01A55E;          // 16 words: steering target y offsets
constexpr uint32_t rom_scene_by_level = 0x01A57E;     // byte per level: cut-scene after it
constexpr uint32_t rom_player_labels = 0x01A5BE;      // three 4-byte zero-terminated labels
constexpr uint32_t rom_pause_text = 0x01A63A;         // zero-terminated pause message
constexpr uint32_t rom_round_texts = 0x01A640;        // round-start and player-out messages ($1A640-$1A666)
constexpr uint32_t rom_option_labels = 0x01A95E;      // options screen labels: {string, VDP command} longs, ended by 0
constexpr uint32_t rom_random_table = 0x01A98A;       // 256 bytes to $1AA89
constexpr uint32_t rom_demo_player_input = 0x01AA8A;  // the players' demo input bytes
constexpr uint32_t rom_demo_enemy_scripts[4] = {0x01ABEE, 0x01AD00, 0x01ADF0, 0x01AEBE};
constexpr uint32_t rom_ram_image = 0x01AF56;  // boot-time work-RAM image
// Cut-scenes.
constexpr uint32_t rom_scene_texts[4] = {0x01A61F, 0x01A629, 0x01A633, 0x01A67A};  // intro text of scene 1-4
constexpr uint32_t rom_scene_step5_text = 0x01A670;  // zero-terminated text of the intro's last step
constexpr uint32_t rom_scene1_tile_steps = 0x00ECD0; // scene 1: words ended by $FFFF
constexpr uint32_t rom_scene3_group_lists = 0x00ED92;  // scene 3: longs ended by a negative long, each a word list
constexpr uint32_t rom_scene3_walk[3] = {0x00EE16, 0x00EE9A, 0x00EF1E};  // scene 3, actor 2: longs, each a tile word
constexpr uint32_t rom_scene4_bytes = 0x00EF62;      // scene 4 step $45: bytes ended by a negative byte
constexpr uint32_t rom_end_colours = rom_attract_palettes;  // end sequence: 48 CRAM words for colours 16-63
// Boot, loaders and panels.
constexpr uint32_t rom_reset_table = 0x00028E;     // cold-start set-up: 3 words, 5 longs, 24 VDP bytes, ... PSG bytes
constexpr uint32_t rom_z80_program = 0x008000;     // the sound program, 8,192 bytes for Z80 RAM
constexpr uint32_t kZ80ProgramSize = 0x2000;
constexpr uint32_t rom_vdp_reg_words = 0x01A018;   // VDP register words, ended by a zero word
constexpr uint16_t kSpritePieceFirstTile = 0x0248;  // tile number boot gives the first sprite piece
constexpr uint32_t rom_pack_mazes_end = 0x0113F8;  // packed maze layouts (end address)
constexpr uint32_t rom_pack_tiles_a_end = 0x005C16;  // packed tiles for VRAM $0000 (end address)
constexpr uint32_t rom_pack_tiles_b_end = 0x005F12;  // the packed blocks that continue after it
constexpr uint32_t rom_pack_tiles_c_end = 0x006342;
constexpr uint32_t rom_pack_tiles_d_end = 0x007262;
constexpr uint32_t rom_pack_sprites_end = 0x012088;  // packed title sprite tiles for VRAM $A000 (end address)
// Banner strings by game mode (zero-terminated).
constexpr uint32_t rom_banner_one = 0x01A5A8;       // mode 4
constexpr uint32_t rom_banner_alternate = 0x01A58B; // mode 8
constexpr uint32_t rom_banner_together = 0x01A5E7;  // mode 12
constexpr uint32_t rom_banner_sum = 0x01A5CA;       // any other mode
// Leader strings of the score line in mode 12 (zero-terminated).
constexpr uint32_t rom_leader_p1 = 0x01A604;  // player 2 lower
constexpr uint32_t rom_leader_p2 = 0x01A60D;  // player 2 higher
constexpr uint32_t rom_leader_tie = 0x01A616; // equal scores

static_assert(ram_hud_rows.off < 0x8000 && kGameRamImageEnd - kGameRamBase < 0x8000,
              "game variables are reached as d16(A5)");
static_assert(ram_obj(slot_bonus).addr == 0xFF246A && ram_obj(slot_upload).addr == 0xFF247A);
static_assert(ram_enemy_script.at(3).addr == 0xFF2AFC && ram_scene_blink.addr == 0xFF2A1E);
static_assert(ram_maze_set.addr == 0xFF21C6 && ram_maze_set.off == 0x21C6 && ram_player_flags.at(1).off == 0x10DC);
static_assert(hw_cmd_vram_read(0x8000) == 0x00000002 && hw_cmd_vram_read(0x8140) == 0x01400002);
static_assert(hw_cmd_vram_write(0x8140) == hw_cmd_vram_write_maze &&
              hw_cmd_vram_write(0x9000) == hw_cmd_vram_write_sprites);
static_assert(hw_cmd_cram_write(0x02) == hw_cmd_cram_write02 && hw_cmd_cram_write(0x0E) == hw_cmd_cram_write0e);
