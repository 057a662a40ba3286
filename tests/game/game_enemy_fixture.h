// Enemies on a maze drawn in VRAM, for the tests of the enemies' walk, state
// and driver.
//
// At the scroll $100 an object at cell_x(c), cell_y(r) reads back, through
// the tile read-back, cell (c + 1, r) to its right, (c - 1, r) to its left,
// (c, r - 1) above and (c, r + 1) below: block() walls those off. The rest
// of the name table is empty, so every other way is open.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "tests/game/game_rig.h"

// x and y of an object standing on cell (c, r), at the scroll $100.
constexpr uint16_t cell_x(int c) { return uint16_t((124 + 8 * c) << 5); }
constexpr uint16_t cell_y(int r) { return uint16_t((116 + 8 * r) << 5); }

// Walls in the given directions around cell (c, r).
inline void block(int c, int r, std::initializer_list<uint16_t> dirs) {
  for (uint16_t d : dirs) {
    const int col = c + (d == dir_right) - (d == dir_left);
    const int row = r + (d == dir_down) - (d == dir_up);
    GameRig::set_name(col, row, GameRig::kWallPattern);
  }
}

// The units an enemy's frame runs through and the ROM tables they read
// (before install): target offsets of 0 (the target is player 1 itself) and
// a random table of the given fill.
inline void enemy_rom(GameRig& rig, uint8_t random_fill = 0) {
  rig.units({10, 11, 12, 13, 14, 15});
  for (uint32_t i = 0; i < 32; ++i) {
    rig.rom().put8(rom_target_dx + i, 0);
    rig.rom().put8(rom_target_dy + i, 0);
  }
  for (uint32_t i = 0; i < 256; ++i) rig.rom().put8(rom_random_table + i, random_fill);
}

// The state around them (after install): the random pointer at the table's
// start, player 1 alone in a one-player game, the scroll $100, the HV
// counter in blank.
inline void enemy_ram(GameRig& rig) {
  rig.set(ram_random_ptr, rom_random_table);
  rig.set(ram_game_mode, kModeOnePlayer);
  rig.set(ram_vscroll, kScrollHome);
  GameRig::set_hv(0x0000);
}
