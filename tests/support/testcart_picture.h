// What the test cartridge (tests/fixtures/m68k/testcart.s) shows once it is
// set up: its palette, its four patterns and the cells of its two sprites.
// Shared by the tests that check its picture in screenshots.
#pragma once
#include <cstdint>

#include "chips/palette.h"

namespace tvx_test {

// The cartridge's colour n as the console shows it (0xRRGGBB).
inline uint32_t cart_colour(int n) {
  static const uint16_t kCram[16] = {0x0000, 0x0EEE, 0x000E, 0x00E0, 0x0E00, 0x00EE, 0x0E0E, 0x0EE0,
                                     0x0444, 0x0888, 0x0008, 0x0080, 0x0800, 0x0088, 0x0808, 0x0880};
  const uint16_t w = kCram[n];
  return uint32_t(kPaletteLevelNormal[(w >> 1) & 7]) << 16 | uint32_t(kPaletteLevelNormal[(w >> 5) & 7]) << 8 |
         kPaletteLevelNormal[(w >> 9) & 7];
}

// The colour index of pattern 1..4 at (x, y) in its cell.
inline int pattern_pixel(int pattern, int x, int y) {
  switch (pattern) {
    case 1: return 1;
    case 2: return ((x + y) & 1) ? 3 : 2;
    case 3: return (y & 1) ? 5 : 4;
    default: return (x == 0 || x == 7 || y == 0 || y == 7) ? 6 : 7;
  }
}

// Sprite 0: 2 x 2 cells of patterns 1-4 (column by column) at (40, 100);
// sprite 1: pattern 3 at (200, 60). Picture coordinates of 320 x 224.
struct CartCell {
  int x, y, pattern;
};
constexpr CartCell kCartSpriteCells[5] = {{40, 100, 1}, {40, 108, 2}, {48, 100, 3}, {48, 108, 4}, {200, 60, 3}};

// 1 when (x, y) lies in a sprite cell.
inline bool cart_in_sprite(int x, int y) {
  return (x >= 40 && x < 56 && y >= 100 && y < 116) || (x >= 200 && x < 208 && y >= 60 && y < 68);
}

}  // namespace tvx_test
