// Fakes of the routines the front-end screens call or branch to, logging
// every call in order, with a raster wait that counts frames and a pad reader
// that reports Start from a chosen frame on.
//
//   ScreenLog log;
//   fake_screen_neighbours(rig, log, {0x00092C, 0x0004E8, 0x0021D6, 0x00F8F8});
//   log.start_after = 5;  // Start held in the pad reads after the 5th raster wait
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "tests/game/game_rig.h"

constexpr uint32_t kRasterWait = 0x0004E8;
constexpr uint32_t kPadRead = 0x0021D6;

struct ScreenLog {
  std::vector<uint32_t> calls;  // addresses in the order they were called
  int waits = 0;                // raster waits so far
  int start_after = -1;         // Start is held once this many raster waits have passed (-1: never)
  int count(uint32_t address) const { return int(std::count(calls.begin(), calls.end(), address)); }
  // The calls other than the raster wait and the pad read.
  std::vector<uint32_t> others() const {
    std::vector<uint32_t> out;
    for (uint32_t a : calls)
      if (a != kRasterWait && a != kPadRead) out.push_back(a);
    return out;
  }
};

// A logging fake at each address; the raster wait counts frames and the pad
// reader sets D0's low byte (Start or nothing).
inline void fake_screen_neighbours(GameRig& rig, ScreenLog& log, const std::vector<uint32_t>& addresses) {
  for (uint32_t a : addresses) {
    if (a == kRasterWait) {
      rig.fake(a, [&log] {
        log.calls.push_back(kRasterWait);
        ++log.waits;
      });
    } else if (a == kPadRead) {
      rig.fake(a, [&log] {
        log.calls.push_back(kPadRead);
        const bool start = log.start_after >= 0 && log.waits >= log.start_after;
        g_cpu.d[0] = (g_cpu.d[0] & ~0xFFu) | (start ? btn_start : 0);
      });
    } else {
      rig.fake(a, [&log, a] { log.calls.push_back(a); });
    }
  }
}

// Sprite-table entry k from VRAM $9000: y, size and link, tile, x.
struct SpriteEntry {
  uint16_t y, size_link, tile, x;
  bool operator==(const SpriteEntry& o) const {
    return y == o.y && size_link == o.size_link && tile == o.tile && x == o.x;
  }
};
inline SpriteEntry sprite_entry(int k) {
  const uint32_t a = vram_sprites + 8u * uint32_t(k);
  return SpriteEntry{GameRig::vram16(a), GameRig::vram16(a + 2), GameRig::vram16(a + 4), GameRig::vram16(a + 6)};
}
inline std::ostream& operator<<(std::ostream& os, const SpriteEntry& e) {
  char text[48];
  std::snprintf(text, sizeof text, "{$%04X $%04X $%04X $%04X}", e.y, e.size_link, e.tile, e.x);
  return os << text;
}

// Fills VRAM with a marker word, so untouched cells show.
constexpr uint16_t kVramUntouched = 0xEEEE;
inline void mark_vram() {
  for (uint32_t a = 0; a < 0x10000; a += 2) GameRig::vram_put16(a, kVramUntouched);
}

// A distinct colour for CRAM index i (0-63), inside the 9-bit colour mask.
inline uint16_t test_colour(int i) { return uint16_t(((i & 7) << 1) | (((i >> 3) & 7) << 5) | 0x0800); }
