// Translated routines against the interpreter on the game image. Skipped
// unless TVX_TEST_ROM names the image the build is configured for.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/game_qwimble.h"
#include "tests/game/game_cosim.h"
#include "tests/game/game_enemy_fixture.h"
#include "tests/game/game_player_frame.h"

namespace {

// Runs translated 68000 routines and an interpreter from the same prepared states and reports
// where their results differ. Table rows pair an entry address with an optional function that
// prepares RAM, pads, video state or CPU registers. The first test walks the table, passes over
// addresses the dispatch table lacks and hands the rest to cosim_differences. Preparation goes
// through the GameRig and the globals g_cpu and g_machine, so a row has to supply whatever its
// routine expects from its caller. The second test sends two one-word routines in a built image
// through the same comparison.
struct CosimCase {
  // Tells apart rows that share an entry: 0x003AC6 alone has three, so the address in the failure
  // trace would not identify the case.
  const char* what;
  uint32_t entry;
  // May be empty: rows with nullptr here leave the rig's starting state as it is. Being a
  // std::function, it also takes a named helper such as unpack_to_high_ram directly.
  std::function<void(GameRig&)> arrange;
  bool exception_frame = false;  // entered as the interrupt handler, left by its exception return
};

// Layouts wherever the maze table points: rows of ten, a row of 'C' bytes,
// seven rows of wall tiles, a blank row and a wall row, so the scans of
// every maze find their rows whatever its offset.
void fill_layouts(GameRig& r) {
  // Indexed by row number modulo ten, so the pattern repeats down the whole area: entry 0 is the
  // 'C' row, entry 8 the blank row and entry 9 the closing wall row.
  static const uint8_t kRowByte[10] = {67, 5, 5, 5, 5, 5, 5, 5, 0, 5};
  for (uint32_t a = ram_maze_layout.addr; a < 0xFFF000; ++a) {
    // A layout row is 15 bytes. Offset 151, for example, lies in row 151 / 15 = 10, and 10 % 10 =
    // 0 makes it a 'C' byte.
    const uint32_t row = (a - ram_maze_layout.addr) / 15;
    r.ram8(a, kRowByte[row % 10]);
  }
}

// The loaders' unpacked output goes where the RAM image would put it, in
// work RAM above the game's variables.
void unpack_to_high_ram(GameRig& r) { r.set(ram_pack_out, 0xFF8000); }

// Enemy 0 on cell (10, 10) of an open maze with a wall above it, player 1
// up and to the right.
void cosim_enemy_walk(GameRig& r, uint16_t d0, uint16_t d6, uint16_t frightened, uint16_t opening) {
  r.set(ram_vscroll, kScrollHome);
  r.set(ram_game_mode, kModeOnePlayer);
  // The wall is given relative to the cell: the enemy stands on (10, 10) and cannot go up from
  // there, although the player is in that direction. The choice of direction therefore has an
  // obstacle to work around.
  block(10, 10, {dir_up});
  r.set_obj(slot_enemy0, obj_x, cell_x(10));
  r.set_obj(slot_enemy0, obj_y, cell_y(10));
  // The parameter goes straight into the object's flag word; the flee case passes 1, the others 0.
  r.set_obj(slot_enemy0, obj_flag, frightened);
  r.set_obj(slot_player1, obj_x, cell_x(14));
  r.set_obj(slot_player1, obj_y, cell_y(4));
  r.set(ram_opening_countdown, opening);
  r.set(ram_enemy_wander.at(0), 0xFFFF);
  // A fixed place in the random table makes the wandering choices repeatable, so a difference
  // between the two sides cannot come from chance.
  r.set(ram_random_ptr, rom_random_table + 0x20);
  // A0 and A2 must point at the same enemy's object and wander word, since the walk is entered
  // directly and its caller has not loaded them.
  g_cpu.a[0] = ram_enemy_obj(0).addr;
  g_cpu.a[2] = ram_enemy_wander.at(0).addr;
  g_cpu.d[0] = d0;
  // D5 stays fixed while D6 varies by case. With D6 = 0xF0 the sum is 0x114, past 0x100; the other
  // cases start at 0x100 itself.
  g_cpu.d[5] = 0x24;
  g_cpu.d[6] = d6;
}

// Enemy 0 in a state other than roaming, the door row on cell row 4.
void cosim_enemy_state(GameRig& r, uint16_t state, uint16_t d0, uint16_t d6, uint16_t x, uint16_t y) {
  r.set(ram_vscroll, kScrollHome);
  // The door row is the reference for the vertical positions of the leaving and arriving cases,
  // which pass y as cell_y(4) plus an offset.
  r.set(ram_door_row, cell_y(4));
  r.set_obj(slot_enemy0, obj_state, state);
  r.set_obj(slot_enemy0, obj_x, x);
  r.set_obj(slot_enemy0, obj_y, y);
  r.set_obj(slot_enemy0, obj_frame, 400);
  // A nonzero default. A case that needs the count run out must overwrite it after calling this
  // helper, as the one leaving at the door does.
  r.set(ram_enemy_den.at(0), 3);
  g_cpu.a[0] = ram_enemy_obj(0).addr;
  g_cpu.a[3] = ram_enemy_den.at(0).addr;
  g_cpu.d[0] = d0;
  g_cpu.d[6] = d6;
}

// Leaf and near-leaf routines from plain states. Each game-code issue adds
// the paths of its routines here. Routines that never return (the reset
// entry, the boot continuation) or wait for the raster (which neither side
// moves) have no case: neither side would come back.
const CosimCase kCases[] = {
    {"vertical scroll to VSRAM", 0x002838, [](GameRig& r) { r.set(ram_vscroll, 0x0120); }},
    {"tile read-back, right", 0x003AC6,
     [](GameRig& r) {
       r.draw_maze({"#####", "#.o #", "#####"});
       r.set(ram_vscroll, 0x0100);
       r.place(slot_player1, 1, 6);
       g_cpu.a[0] = ram_player_obj(0).addr;
       g_cpu.d[0] = dir_right;
     }},
    {"tile read-back, down with fine scroll", 0x003AC6,
     [](GameRig& r) {
       r.draw_maze({"#####", "#.o #", "#####"});
       r.set(ram_vscroll, 0x00E0);
       // Positions carry five fraction bits, so a pixel coordinate is shifted left by 5: 136 << 5
       // is 0x1100. Cases that want a position between pixels add to the shifted value.
       r.set_obj(slot_player1, obj_x, 136 << 5);
       r.set_obj(slot_player1, obj_y, 125 << 5);
       g_cpu.a[0] = ram_player_obj(0).addr;
       g_cpu.d[0] = 0x000E;
     }},
    {"tile read-back, no direction", 0x003AC6,
     [](GameRig&) {
       g_cpu.a[0] = ram_player_obj(0).addr;
       // A value outside the four directions, so the routine's way out without a tile to read is
       // compared as well.
       g_cpu.d[0] = 0x0030;
     }},
    {"dot count", 0x002114, [](GameRig& r) { r.draw_maze({"#.o.", "o..#"}); }},
    {"steering target, one player", 0x0034F0,
     [](GameRig& r) {
       r.set(ram_game_mode, kModeOnePlayer);
       // This index matches no enemy 0 state by accident of the rig: the one-player steering row
       // sets it explicitly, while the two-player row below leaves it alone.
       r.set(ram_enemy_index8, 8);
       r.place(slot_enemy0, 10, 12);
       r.place(slot_player1, 14, 9);
       g_cpu.a[0] = ram_enemy_obj(0).addr;
       g_cpu.d[0] = dir_right;
     }},
    {"steering target, two players", 0x0034F0,
     [](GameRig& r) {
       r.set(ram_game_mode, kModeTogether);
       r.place(slot_enemy0, 10, 12);
       r.place(slot_player1, 14, 9);
       r.place(slot_player2, 4, 20);
       // Both players have to be visible here, with one up and to the right of the enemy and the
       // other down and to the left, so that the choice between two targets is a real one.
       r.set_obj(slot_player1, obj_hidden, 0);
       r.set_obj(slot_player2, obj_hidden, 0);
       g_cpu.a[0] = ram_enemy_obj(0).addr;
       g_cpu.d[0] = dir_left;
     }},
    {"random byte", 0x003674, [](GameRig& r) { r.set(ram_random_ptr, rom_random_table + 0xFF); }},
    {"reverse free enemies", 0x00369E,
     [](GameRig& r) {
       r.set(ram_enemy_progress.at(0), 0x40);
       r.set(ram_enemy_dir.at(0), dir_left);
       // Enemy 1 is put in state 1 so that the loop meets an enemy that is not free next to enemy
       // 0, which has a direction and progress to turn round.
       r.set_obj(slot_enemy0 + 1, obj_state, 1);
     }},
    {"reversed step", 0x003752,
     [](GameRig&) {
       g_cpu.d[0] = dir_up;
       g_cpu.d[1] = 0x60;
     }},
    {"opposite direction", 0x00375E, [](GameRig&) { g_cpu.d[0] = 0x000C; }},
    {"slow zone", 0x003780,
     [](GameRig& r) {
       r.set(ram_side_rows.at(0), 0x1200);
       // The zone's edges are whole pixels while the object's x has five fraction bits. The enemy
       // at pixel 130 is left of the edge at 140, and its y equals the side row exactly.
       r.set(ram_side_left.at(0), 140);
       r.set(ram_side_right.at(0), 200);
       r.set_obj(slot_enemy0, obj_x, 130 << 5);
       r.set_obj(slot_enemy0, obj_y, 0x1200);
       g_cpu.a[0] = ram_enemy_obj(0).addr;
       g_cpu.d[5] = 0x45;
     }},
    {"walking frame, count restarts", 0x002FE2,
     [](GameRig&) {
       g_cpu.d[0] = dir_up;
       g_cpu.d[1] = 0x8004;
       g_cpu.d[2] = 6;
       g_cpu.d[3] = 0xC8;
     }},
    {"caught frame", 0x00304E,
     [](GameRig&) {
       g_cpu.d[0] = dir_left;
       g_cpu.d[1] = 0x8000;
       g_cpu.d[3] = 0x138;
     }},
    {"enemy walk, chase at a decision point", 0x003078,
     [](GameRig& r) { cosim_enemy_walk(r, dir_right, 0x100, 0, 0); }},
    {"enemy walk, flee past a decision point", 0x003078,
     [](GameRig& r) { cosim_enemy_walk(r, dir_up, 0xF0, 1, 0); }},
    {"enemy walk, wander", 0x003078, [](GameRig& r) { cosim_enemy_walk(r, dir_left, 0x100, 0, 600); }},
    {"enemy walk, demo", 0x003078,
     [](GameRig& r) {
       cosim_enemy_walk(r, dir_right, 0x100, 0, 0);
       r.set(ram_demo_flag, 1);
       // In the demo, A6 supplies the script for the enemy's directions. The helper does not set
       // it, so this row has to.
       g_cpu.a[6] = rom_demo_enemy_scripts[0];
     }},
    {"enemy state, bobbing down", 0x0037C6,
     [](GameRig& r) { cosim_enemy_state(r, 1, dir_down, 0xF0, 248 << 5, cell_y(12)); }},
    {"enemy state, leaving at the door", 0x0037C6,
     [](GameRig& r) {
       // 0x10 is half a pixel in five-bit fractions, so the enemy is just below the door row and
       // about to reach it.
       cosim_enemy_state(r, 1, dir_up, 0, 248 << 5, cell_y(4) + 0x10);
       // Has to follow the helper call, which would otherwise put the count back to 3.
       r.set(ram_enemy_den.at(0), 0);
     }},
    {"enemy state, homing across a boundary", 0x0037C6,
     [](GameRig& r) { cosim_enemy_state(r, 2, dir_right, 0xE0, cell_x(10) - 0x20, cell_y(10)); }},
    {"enemy state, arriving", 0x0037C6,
     [](GameRig& r) {
       // 0x380 is 28 pixels below the door row, since 0x380 / 32 = 28.
       cosim_enemy_state(r, 3, dir_down, 0, 248 << 5, cell_y(4) + 0x380);
       r.set(ram_homing_count, 1);
     }},
    {"enemies' frame", 0x002C7A,
     [](GameRig& r) {
       cosim_enemy_walk(r, dir_right, 0x100, 0, 0);
       // Enemy 0 keeps roaming from the helper while the others get states 1, 2 and 1, so one run
       // of the frame routine goes through several state branches.
       r.set_obj(slot_enemy0 + 1, obj_state, 1);
       r.set_obj(slot_enemy0 + 2, obj_state, 2);
       r.set_obj(slot_enemy0 + 3, obj_state, 1);
       r.set(ram_enemy_den.at(1), 4);
       // The helper loaded speed and progress into D5 and D6 for the walk alone. The frame routine
       // is entered further up, so the same numbers, 0x24 and 0x100, go into the RAM variables
       // here.
       r.set(ram_enemy_speed.at(0), 0x24);
       r.set(ram_enemy_progress.at(0), 0x100);
       r.set(ram_reversal_countdown, 9);
       r.set(ram_fright_timer, 148);
       r.set_obj(slot_enemy0 + 3, obj_flag, 1);
     }},
    {"enemies' frame, the fright's end", 0x002C7A,
     [](GameRig& r) {
       cosim_enemy_walk(r, dir_left, 0x40, 0, 0);
       // One frame is left on the timer, so the run covers the frame on which it reaches zero.
       r.set(ram_fright_timer, 1);
       r.set(ram_player_flags.at(1), 3);
     }},
    {"enemies' sprite frames", 0x002ECC,
     [](GameRig& r) {
       r.set_obj(slot_enemy0 + 2, obj_state, 2);
       r.set(ram_enemy_anim.at(1), 5);
       r.set(ram_enemy_dir.at(3), dir_up);
       // A recognisable value in a register that is no obvious input, so a wrong use or a missing
       // update of it would show in the comparison.
       g_cpu.d[2] = 0x1234;
     }},
    {"reversal on the pad", 0x0041E2,
     [](GameRig& r) {
       r.set(ram_player_progress.at(0), 0x30);
       g_cpu.a[1] = ram_player_progress.at(0).addr;
       g_cpu.a[3] = ram_player_flags.at(0).addr;
       // The pad asks for left while the player moves right, which is the opposite pair a reversal
       // needs.
       g_cpu.d[0] = btn_left;
       g_cpu.d[1] = dir_right;
     }},
    {"walking animation, first pair", 0x004232,
     [](GameRig& r) {
       r.set_obj(slot_player1, obj_attr, 0x2070);
       g_cpu.a[0] = ram_player_obj(0).addr;
       g_cpu.a[2] = kPlayerPatternPack[0];
       g_cpu.a[3] = ram_player_flags.at(0).addr;
       g_cpu.a[4] = ram_player_anim_sense.at(0).addr;
     }},
    {"walking animation, second pair", 0x00428E,
     [](GameRig& r) {
       r.set_obj(slot_player2, obj_attr, 0x2090);
       g_cpu.a[0] = ram_player_obj(1).addr;
       g_cpu.a[2] = kPlayerPatternPack[1];
       g_cpu.a[3] = ram_player_flags.at(1).addr;
       g_cpu.a[4] = ram_player_anim_sense.at(1).addr;
     }},
    {"one step", 0x0042E8,
     [](GameRig&) {
       g_cpu.a[0] = ram_enemy_obj(0).addr;
       g_cpu.d[0] = 0x0005;
       g_cpu.d[2] = 0x30;
     }},
    {"pixel test up", 0x004318,
     [](GameRig& r) {
       // Given without the shift by 5 used for positions elsewhere. 72 is a multiple of 8 and the
       // 87 of the next case is 7 past one, so the two tests take opposite ends of an eight-step
       // span.
       r.set_obj(slot_player1, obj_y, 72);
       g_cpu.a[0] = ram_player_obj(0).addr;
       g_cpu.d[4] = 0;
       g_cpu.d[5] = 8;
     }},
    {"pixel test down", 0x004346,
     [](GameRig& r) {
       r.set_obj(slot_player1, obj_y, 87);
       g_cpu.a[0] = ram_player_obj(0).addr;
       g_cpu.d[4] = 0;
       g_cpu.d[5] = 8;
     }},
    {"scroll up", 0x004374,
     [](GameRig& r) {
       r.set(ram_game_mode, kModeOnePlayer);
       r.set(ram_vscroll, 0x300);
       r.set_obj(slot_points, obj_link, 0x0500);
       g_cpu.d[5] = 64;
     }},
    {"scroll down, simultaneous game", 0x0043EC,
     [](GameRig& r) {
       r.set(ram_game_mode, kModeTogether);
       r.set(ram_maze_rows, 0x0A00);
       // The scroll value is well below the row limit of 0x0A00, so there is room left to move
       // down.
       r.set(ram_vscroll, 0x300);
       g_cpu.d[5] = 8;
     }},
    {"sprite list", 0x002154,
     [](GameRig& r) {
       r.set_obj(0, obj_link, 0x0500);
       r.set_obj(1, obj_hidden, 1);
       // All five fraction bits are set: 0x101F >> 5 is still pixel 0x80. Rounding in place of
       // truncation would show up as 0x81 in the sprite table.
       r.set_obj(2, obj_x, 0x101F);
     }},
    {"sprite list from slot 43", 0x002158, [](GameRig&) { g_cpu.a[0] = ram_obj(slot_upload).addr; }},
    {"sprite walk from entry 20", 0x002166,
     [](GameRig&) {
       // Entering in the middle of the list means the VRAM write address must already be set. A
       // sprite entry is 8 bytes, so entry 20 is at 20 * 8 = 0xA0 beyond 0x9000.
       glue_write32(hw_vdp_ctrl, hw_cmd_vram_write(0x90A0));
       g_cpu.a[0] = ram_obj(0).addr;
       g_cpu.d[1] = 0x15;
     }},
    {"slots 16-42 up a pixel", 0x00219E, nullptr},
    {"both pads", 0x0021B8,
     [](GameRig&) {
       // Bit 6 of the Mega Drive port's control register makes the TH line an output. The pad read
       // switches TH to select between the two button groups, so the ports need this before they
       // can be read.
       glue_write8(0xA10009, 0x40);
       glue_write8(0xA1000B, 0x40);
       GameRig::pad(0, btn_left);
       GameRig::pad(1, btn_b);
     }},
    {"one pad in the demo", 0x0021D6,
     [](GameRig& r) {
       glue_write8(0xA10009, 0x40);
       GameRig::pad(0, btn_start | btn_b);
       r.set(ram_pad_port, hw_pad1_data);
       r.set(ram_demo_flag, 1);
     }},
    {"Start handling, mode 12", 0x00222C,
     [](GameRig& r) {
       r.set(ram_game_mode, kModeTogether);
       // Bit 7 is Start in the pad byte. It is given to player 2, so the press has to be found on
       // the second pad.
       r.set(ram_player_pad.at(1), 0x80);
       r.set(ram_demo_flag, 1);
     }},
    {"Start press, pause", 0x00227C,
     [](GameRig& r) {
       r.set(ram_door_row, 0x1800);
       r.set(ram_vscroll, 0x180);
       g_cpu.d[0] = 0x80;
       g_cpu.d[1] = hw_pad1_data;
     }},
    {"shared return", 0x0022E4, nullptr},
    {"message", 0x0022E6,
     [](GameRig& r) {
       r.set(ram_text_attr, 0x6000);
       g_cpu.a[0] = ram_obj(slot_message).addr;
       g_cpu.a[1] = rom_pause_text;
       g_cpu.d[0] = 0x1D80;
       g_cpu.d[1] = 0x1234;
     }},
    {"round reset, level 5", 0x002320,
     [](GameRig& r) {
       r.set(ram_level, 5);
       r.set(ram_maze, 1);
     }},
    {"Z80 bus request", 0x0004CA, nullptr},
    {"sound command, ring with room", 0x00454C,
     [](GameRig&) {
       // The two ring positions are written straight into Z80 RAM. Equal values give the ring with
       // room; the next case uses 0 and 15 to reach the full one.
       g_machine.bus.z80_ram[0x1F80] = 5;
       g_machine.bus.z80_ram[0x1F81] = 5;
       g_cpu.d[2] = 0x16;
     }},
    {"sound command, ring full", 0x00454C,
     [](GameRig&) {
       g_machine.bus.z80_ram[0x1F80] = 0;
       g_machine.bus.z80_ram[0x1F81] = 15;
       g_cpu.d[2] = 0x16;
     }},
    {"sound command in the demo", 0x00454C, [](GameRig& r) { r.set(ram_demo_flag, 1); }},
    {"tile read-back and clear, up", 0x004464,
     [](GameRig& r) {
       r.draw_maze({"#####", "#.o #", "#####"});
       r.set(ram_vscroll, 0x0160);
       r.place(slot_player1, 2, 6);
       // Writes just the byte at the variable's address, unlike r.set, which goes by the variable
       // itself.
       r.ram8(ram_player_flags.at(0).addr, 1);
       g_cpu.a[0] = ram_player_obj(0).addr;
       g_cpu.a[1] = ram_player_progress.at(0).addr;
       g_cpu.a[3] = ram_player_flags.at(0).addr;
       g_cpu.d[0] = dir_up;
     }},
    {"decruncher, the title's block", 0x00FD60,
     [](GameRig& r) {
       r.set(ram_pack_end, 0x015AF8);
       unpack_to_high_ram(r);
     }},
    {"bit-buffer refill", 0x00FE06, [](GameRig&) { g_cpu.a[0] = 0x015AF0; }},
    {"12-bit field", 0x00FE12,
     [](GameRig&) {
       g_cpu.a[0] = 0x015AF0;
       g_cpu.d[0] = 0x00000013;
       g_cpu.d[1] = 12;
     }},
    {"first screen's loader", 0x00F186, unpack_to_high_ram},
    {"title's loader", 0x00F1B6, unpack_to_high_ram},
    {"end screen's loader", 0x00F1E6, unpack_to_high_ram},
    {"title sprites", 0x00F904, nullptr},
    {"attract text group", 0x00F54E, [](GameRig&) { g_cpu.a[2] = 0x01A77E; }},
    {"attract border", 0x00F5A6,
     [](GameRig& r) {
       r.set(ram_border_delay, 1);
       r.set(ram_border_phase, 4);
     }},
    {"border run down", 0x00F63E,
     [](GameRig&) {
       g_cpu.d[1] = 7;
       g_cpu.d[2] = 0x290;
     }},
    {"border run up", 0x00F652,
     [](GameRig&) {
       g_cpu.d[1] = 7;
       g_cpu.d[3] = 0x291;
     }},
    {"high-score check, kept", 0x00033E, [](GameRig&) { g_cpu.d[1] = 0x00123450; }},
    {"high-score check, replaced", 0x00033E, [](GameRig&) { g_cpu.d[1] = 0x0001234A; }},
    {"I/O and sound set-up", 0x0003F4,
     [](GameRig& r) {
       r.ram16(ram_scene_title.addr + 16, 0xFFFF);  // one sprite piece, then the end pair
       r.ram16(ram_scene_title.addr + 18, 0xFFFF);
     }},
    {"plane A clear", 0x0008F8, nullptr},
    {"VRAM $E000 clear", 0x000912, nullptr},
    {"CRAM clear", 0x00092C, nullptr},
    {"sprite list", 0x000944, nullptr},
    {"maze layouts", 0x000966, unpack_to_high_ram},
    {"tiles at $0000 then continuing", 0x00098E, unpack_to_high_ram},
    {"tiles continuing", 0x0009BE, unpack_to_high_ram},
    {"tiles continuing, second block", 0x0009E2, unpack_to_high_ram},
    {"tiles continuing, third block", 0x000A06, unpack_to_high_ram},
    {"title sprite tiles", 0x000A2A, unpack_to_high_ram},
    {"cut-scene, a delayed frame", 0x00E002, [](GameRig& r) {
       r.set(ram_scene_number, 1);
       r.set(ram_timer, 4);
     }, true},
    {"cut-scene 1, a step-8 run", 0x00E002, [](GameRig& r) {
       r.set(ram_scene_number, 1);
       r.set(ram_scene_step, 8);
     }, true},
    {"cut-scene 4, a step-7 run", 0x00E002, [](GameRig& r) {
       r.set(ram_scene_number, 4);
       r.set(ram_scene_step, 7);
     }, true},
    {"cut-scene actors' walks", 0x00EC20, [](GameRig& r) { r.set(ram_scene_number, 4); }},
    {"cut-scene actors drawn", 0x00EC4A, [](GameRig& r) { r.ram16(ram_actor(1, obj_hidden).addr, 1); }},
    {"cut-scene actors moved", 0x00EC90, [](GameRig& r) {
       // One 32-bit write fills the first four bytes of an actor, and the two actors get different
       // values so that a mix-up between them shows.
       r.ram32(ram_actor(0).addr, 0x02010001);
       r.ram32(ram_actor(1).addr, 0x01030100);
       g_cpu.d[2] = 1;
     }},
    {"cut-scene frame tick", 0x00ECCA, [](GameRig& r) { r.set(ram_timer, 9); }, true},
    {"cut-scene frame end", 0x00ECCE, nullptr, true},
    {"options summary", 0x000D88,
     [](GameRig& r) {
       r.set(ram_boost_option, 8);
       r.set(ram_setting3, 12);
       r.set(ram_maze_set, 16);
     }},
    {"lives and level row", 0x000E3E,
     [](GameRig& r) {
       r.set(ram_game_mode, kModeTogether);
       r.set(ram_player_lives.at(0), 3);
       r.set(ram_player_lives.at(1), 5);
       r.set(ram_level, 12);
       r.set(ram_maze_set, 8);
       r.set(ram_maze_rows, 0x0D00);
     }},
    {"banner", 0x001166, [](GameRig& r) { r.set(ram_game_mode, kModeAlternate); }},
    {"text", 0x0011B0, [](GameRig&) { g_cpu.a[0] = rom_pause_text; }},
    {"number", 0x0011D6,
     [](GameRig& r) {
       r.set(ram_player_score.at(0), 0x00012340);
       g_cpu.a[0] = ram_player_score.at(0).addr;
       g_cpu.d[1] = 6;
     }},
    {"score line, leader", 0x00123C,
     [](GameRig& r) {
       r.set(ram_game_mode, kModeTogether);
       // Scores are BCD, one digit per nibble. Player 2's 4560 beats player 1's 1230, so the
       // leader is not simply the first player.
       r.set(ram_player_score.at(0), 0x00001230);
       r.set(ram_player_score.at(1), 0x00004560);
     }},
    {"maze of the level, set 4 level 22", 0x000A5A,
     [](GameRig& r) {
       r.set(ram_maze_set, 4);
       r.set(ram_level, 22);
     }},
    {"maze of the level, set 12 level 3", 0x000A5A,
     [](GameRig& r) {
       r.set(ram_maze_set, 12);
       r.set(ram_level, 3);
     }},
    {"speed words, level 70 setting 8", 0x000AB2,
     [](GameRig& r) {
       r.set(ram_level, 70);
       r.set(ram_setting3, 8);
     }},
    {"start positions, maze 20, mode 12", 0x000B46,
     [](GameRig& r) {
       // Must come before the routine scans the layout: the maze table points into work RAM, where
       // the rig has no real maze unpacked.
       fill_layouts(r);
       r.set(ram_maze, 20);
       r.set(ram_game_mode, kModeTogether);
     }},
    {"start positions, maze 3, mode 4", 0x000B46,
     [](GameRig& r) {
       fill_layouts(r);
       r.set(ram_maze, 3);
       r.set(ram_game_mode, kModeOnePlayer);
     }},
    {"side passages, maze 3", 0x000C8A,
     [](GameRig& r) {
       fill_layouts(r);
       r.set(ram_maze, 3);
     }},
    {"maze palette, set 8 level 5", 0x0010EE,
     [](GameRig& r) {
       r.set(ram_maze_set, 8);
       r.set(ram_level, 5);
     }},
    {"maze drawing in the demo, maze 3", 0x000FD0,
     [](GameRig& r) {
       fill_layouts(r);
       r.set(ram_maze, 3);
       r.set(ram_maze_set, 4);
       r.set(ram_level, 1);
       r.set(ram_demo_flag, 1);
     }},
    {"score addition past 10,000", 0x001310,
     [](GameRig& r) {
       r.set(ram_maze_set, 8);
       // In BCD, 9990 + 20 = 10010, so the carry runs into the fifth digit and the 10,000 mark is
       // crossed.
       g_cpu.d[1] = 0x00009990;
       g_cpu.d[2] = 0x00000020;
       g_cpu.a[3] = ram_p1_score.addr;
     }},
    {"score addition overflow, mode 16", 0x001310,
     [](GameRig& r) {
       r.set(ram_game_mode, kModeTogetherSum);
       // The largest eight-digit BCD value plus 1 does not fit in the long word, so the carry out
       // of the top digit is exercised.
       g_cpu.d[1] = 0x99999999;
       g_cpu.d[2] = 0x00000001;
       g_cpu.a[3] = ram_p1_score.addr;
     }},
    {"extra life, player 2", 0x0013D4,
     [](GameRig& r) {
       r.set(ram_game_mode, kModeTogether);
       g_cpu.a[3] = 0xFF10EC;
     }},
    {"binary to BCD", 0x0013FA, [](GameRig&) { g_cpu.d[2] = 59; }},
    {"labels, two players", 0x00140C,
     [](GameRig& r) {
       r.set(ram_game_mode, kModeTogether);
       r.set(ram_seconds, 40);
     }},
    {"label of player 2", 0x001454,
     [](GameRig& r) {
       r.set(ram_current_player, 1);
       g_cpu.d[2] = 12;
     }},
    {"second counter wraps", 0x00149A, [](GameRig&) { g_cpu.d[2] = 59; }},
    {"lone return", 0x0014A8, nullptr},
    {"handler, life sequence state 4 scrolling", 0x0014AA,
     [](GameRig& r) {
       r.set(ram_round_state, 4);
       r.set(ram_vscroll, 0x0400);
     },
     true},
    {"next level", 0x001AC0,
     [](GameRig& r) {
       r.set(ram_level, 3);
       r.set(ram_level_seq, rom_fright_times);
     },
     true},
    {"round-start frame", 0x001B0A,
     [](GameRig& r) {
       r.set(ram_timer, 120);
       r.set(ram_scroll_request, 1);
       r.set(ram_game_mode, kModeOnePlayer);
     },
     true},
    {"maze scroll at the bottom", 0x001C7C,
     [](GameRig& r) {
       // Scroll and limit are equal, which puts the screen exactly on the last position.
       r.set(ram_vscroll, 0x0800);
       r.set(ram_maze_rows, 0x0800);
     },
     true},
    {"exception return", 0x001CB0, nullptr, true},
    {"player out, together", 0x001CB2,
     [](GameRig& r) {
       r.set(ram_game_mode, kModeTogether);
       // 0xFFFF is -1 in a 16-bit word, so player 1 has gone below zero while player 2 still has
       // lives to play on with.
       r.set(ram_player_lives.at(0), 0xFFFF);
       r.set(ram_player_lives.at(1), 2);
     }},
    {"player switch", 0x001DB6,
     [](GameRig& r) {
       // The current and the waiting player have different row counts and levels, so a value
       // copied one way without being exchanged would be visible.
       r.set(ram_maze_rows, 0x0D00);
       r.set(ram_wait_maze_rows, 0x1000);
       r.set(ram_level, 2);
       r.set(ram_wait_level, 3);
     }},
    {"blink, colours", 0x001EA8,
     [](GameRig& r) {
       // A counter of 1 runs out on this call. The blink state decides which half is drawn: it is
       // left alone here and set to 1 in the case for black.
       r.set(ram_blink_counter, 1);
       r.set(ram_level, 5);
     }},
    {"blink, black", 0x001EA8,
     [](GameRig& r) {
       r.set(ram_blink_counter, 1);
       r.set(ram_blink_state, 1);
     }},
    {"level-end flash, colours", 0x001F26,
     [](GameRig& r) {
       r.set(ram_level, 4);
       g_cpu.d[1] = 0x10;
     }},
    {"colour rotation", 0x001FA0,
     [](GameRig& r) {
       r.set(ram_level, 32);
       r.set(ram_maze_set, kMazeSetLast);
       r.set(ram_rotate_counter, 3);
     }},
    {"last freeze frame", 0x001FF2,
     [](GameRig& r) {
       r.set(ram_freeze, 1);
       r.set(ram_game_mode, kModeTogether);
       g_cpu.d[0] = 1;
     }},
    {"background sound", 0x002054,
     [](GameRig& r) {
       r.set(ram_dot_count, 200);
       // With 60 of 200 dots eaten, 140 remain.
       r.set(ram_dots_eaten, 60);
     }},
    {"enemies catch player 1", 0x00247C,
     [](GameRig& r) {
       r.set(ram_game_mode, kModeOnePlayer);
       r.set_obj(slot_player1, obj_x, 200 << 5);
       r.set_obj(slot_player1, obj_y, 150 << 5);
       // Enemy 1 is 2 pixels to the right and 3 up from the player. It is not the first enemy, so
       // the search has to go past enemy 0.
       r.set_obj(slot_enemy0 + 1, obj_x, 202 << 5);
       r.set_obj(slot_enemy0 + 1, obj_y, 147 << 5);
     }},
    {"player catches an enemy", 0x00250C,
     [](GameRig& r) {
       r.set(ram_fright_timer, 40);
       r.set(ram_enemy_points, 0x0400);
       r.set_obj(slot_enemy0, obj_x, 200 << 5);
       r.set_obj(slot_enemy0, obj_y, 150 << 5);
       r.set_obj(slot_enemy0, obj_flag, 1);
       g_cpu.a[0] = ram_player_obj(0).addr;
       g_cpu.a[3] = ram_player_score.at(0).addr;
       // D0 packs the player's whole-pixel position, x in the high word and y in the low one,
       // without the fraction bits kept in the object. D7 is the distance within which a touch
       // counts.
       g_cpu.d[0] = 200u << 16 | 150u;
       g_cpu.d[7] = 4;
     }},
    {"bonus item taken", 0x002606,
     [](GameRig& r) {
       r.set(ram_bonus_active, 1);
       r.set(ram_bonus_kind, 2);
       r.set(ram_bounce_ptr, rom_bounce_heights);
       r.set_obj(slot_player1, obj_x, 200 << 5);
       r.set_obj(slot_player1, obj_y, 150 << 5);
       r.set_obj(slot_bonus, obj_x, 203 << 5);
       r.set_obj(slot_bonus, obj_y, 150 << 5);
     }},
    {"one player against the bonus item, apart", 0x002682,
     [](GameRig& r) {
       // The item is 50 pixels away from the player's x of 200, far outside the distance of 4.
       r.set_obj(slot_bonus, obj_x, 250 << 5);
       g_cpu.d[0] = 200u << 16 | 150u;
       g_cpu.d[7] = 4;
       g_cpu.a[3] = ram_player_score.at(0).addr;
     }},
    {"bonus tests' return", 0x0026EC, nullptr},
    {"players turn each other", 0x0026EE,
     [](GameRig& r) {
       r.set(ram_game_mode, kModeTogether);
       r.set_obj(slot_player1, obj_x, 200 << 5);
       r.set_obj(slot_player1, obj_y, 150 << 5);
       r.set_obj(slot_player2, obj_x, 208 << 5);
       r.set_obj(slot_player2, obj_y, 150 << 5);
       r.set(ram_player_dir.at(0), dir_right);
       r.set(ram_player_dir.at(1), dir_left);
       // The two progress values differ, so an update applied to the wrong player cannot go
       // unnoticed.
       r.set(ram_player_progress.at(0), 0x40);
       r.set(ram_player_progress.at(1), 0xC0);
     }},
    {"proximity, negative difference", 0x002828,
     [](GameRig&) {
       // The values are 5 apart, one more than the limit of 4 in D7, so the sign has to be handled
       // for the result to be right.
       g_cpu.d[1] = 10;
       g_cpu.d[2] = 5;
       g_cpu.d[7] = 4;
     }},
    {"bonus item enters", 0x00284C,
     [](GameRig& r) {
       r.set(ram_random_ptr, rom_random_table);
       r.set(ram_vscroll, kScrollHome);
       r.set(ram_level, 3);
       r.set(ram_side_rows.at(0), 0x1400);
       r.set(ram_bonus_threshold.at(0), 0);
       r.set_obj(slot_bonus, obj_hidden, 1);
     }},
    {"bonus item at a boundary", 0x00284C,
     [](GameRig& r) {
       r.draw_maze({"##########", "#        #", "##########"}, 20);
       r.set(ram_vscroll, kScrollHome);
       r.set(ram_bonus_active, 1);
       r.set(ram_bonus_dir, dir_right);
       // Progress 0xF8 is 8 short of 0x100, so a small step takes the item over the boundary,
       // where the drawn maze is consulted.
       r.set(ram_bonus_progress, 0xF8);
       r.set(ram_bounce_ptr, rom_bounce_heights);
       r.set(ram_door_row, 200 << 5);
       r.set_obj(slot_bonus, obj_x, 200 << 5);
       r.set_obj(slot_bonus, obj_y, 260 << 5);
     }},
    {"players, mode 12", 0x003B88,
     [](GameRig& r) {
       glue_write8(hw_io_ctrl1, kPadThHigh);
       glue_write8(hw_io_ctrl2, kPadThHigh);
       r.set(ram_game_mode, kModeTogether);
       r.set(ram_vscroll, kScrollHome);
       r.set(ram_maze_rows, kScrollHome);
       r.set(ram_base_speed, 0x20);
       r.set(ram_player_speed.at(0), 0x20);
       r.set(ram_player_speed.at(1), 0x20);
       r.set(ram_player_progress.at(0), 0x80);
       // With speed 0x20, player 2 goes from 0xF0 to 0x110 and crosses a cell boundary, while
       // player 1 goes from 0x80 to 0xA0 and stays inside its cell. One run covers both paths.
       r.set(ram_player_progress.at(1), 0xF0);
       r.set(ram_player_dir.at(0), dir_left);
       r.set(ram_player_dir.at(1), dir_right);
       r.set_obj(slot_player1, obj_x, 200 << 5);
       r.set_obj(slot_player1, obj_y, 200 << 5);
       r.set_obj(slot_player2, obj_x, 240 << 5);
       r.set_obj(slot_player2, obj_y, 200 << 5);
     }},
    {"one player's frame at a boundary", 0x003C5A,
     [](GameRig& r) {
       glue_write8(hw_io_ctrl1, kPadThHigh);
       r.set(ram_vscroll, kScrollHome);
       r.set(ram_maze_rows, kScrollHome);
       r.set(ram_base_speed, 0x20);
       r.set(ram_pad_port, hw_pad1_data);
       // The routine handles one player through the pad port and boost pointer. Entered directly,
       // it finds neither chosen for it, so both are set to player 1's.
       r.set(ram_boost_ptr, ram_player_boost.at(0).addr);
       r.set(ram_player_progress.at(0), 0xF0);
       r.set_obj(slot_player1, obj_x, 200 << 5);
       r.set_obj(slot_player1, obj_y, 200 << 5);
       player1_frame_registers(dir_left, 0x20);
     }},
};

// Tells whether the translation covers an address, by a linear search of the dispatch table. An
// empty table gives false for every address, so the comparison test then compares nothing.
bool has_row(uint32_t entry) {
  size_t count = 0;
  const DispatchEntry* table = game_qwimble_entries(&count);
  for (size_t i = 0; i < count; ++i)
    if (table[i].address == entry) return true;
  return false;
}

TEST(GameCosim, TranslatedRoutinesAgreeWithTheInterpreter) {
  std::string why;
  const std::vector<uint8_t> image = cosim_image(&why);
  // A skip, not a failure, when no image can be had; the reason collected in why becomes the skip
  // message.
  if (image.empty()) GTEST_SKIP() << why;
  int compared = 0;
  for (const CosimCase& c : kCases) {
    if (!has_row(c.entry)) continue;  // not translated yet: nothing to compare
    // The trace is attached to the failures reported below it. It carries both the routine's name
    // and the case's text because one entry can have several cases.
    SCOPED_TRACE(game_entry_name(c.entry) + " " + c.what);
    // ADD_FAILURE does not end the test, so one run lists the differences of every case and not
    // just the first.
    for (const std::string& d : cosim_differences(image, c.entry, c.arrange, c.exception_frame)) ADD_FAILURE() << d;
    ++compared;
  }
  // Untranslated rows pass silently, so the count in the test report is what shows how many were
  // really compared.
  RecordProperty("compared", compared);
}

// Without the game image: the two one-instruction routines whose code is
// known (the lone RTS at $0014A8, the RTE stub at $001CB0) in an image that
// holds just them, so both ways of entering a routine are checked here.
TEST(GameCosim, OneInstructionRoutinesAgreeOnASyntheticImage) {
  SyntheticRom rom;
  // The first two long words of a 68000 image are the initial stack pointer and program counter;
  // the stack starts near the top of work RAM.
  rom.set_vectors(0x00FFFF00, 0x000200);
  rom.put16(0x0014A8, 0x4E75);  // RTS
  rom.put16(0x001CB0, 0x4E73);  // RTE
  const std::vector<uint8_t> image = rom.bytes();
  for (const std::string& d : cosim_differences(image, 0x0014A8, nullptr)) ADD_FAILURE() << "RTS: " << d;
  // Status 0x2714 is supervisor mode with interrupt mask 7 and the X and Z flags set. Nonzero
  // flags make a status word that is lost or half restored on the way through RTE visible.
  for (const std::string& d : cosim_differences(image, 0x001CB0, [](GameRig&) { g_cpu.sr = 0x2714; }, true))
    ADD_FAILURE() << "RTE: " << d;
}

}  // namespace
