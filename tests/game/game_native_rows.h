// Checks that the game's entry table sends each listed address to its
// translated routine:
//
//   expect_native_rows({{0x00375E, rom_00375E}, {0x003752, rom_003752}});
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "game/game_qwimble.h"
#include "tests/game/game_rig.h"

struct NativeRow {
  uint32_t entry;
  RoutineFn fn;
};

inline void expect_native_rows(std::initializer_list<NativeRow> rows) {
  size_t count = 0;
  const DispatchEntry* table = game_qwimble_entries(&count);
  for (const NativeRow& r : rows) {
    const DispatchEntry* hit = nullptr;
    for (size_t i = 0; i < count && !hit; ++i)
      if (table[i].address == r.entry) hit = &table[i];
    if (!hit) {
      ADD_FAILURE() << game_entry_name(r.entry) << " has no row in the game's table";
      continue;
    }
    EXPECT_EQ(hit->routine, r.fn) << game_entry_name(r.entry) << " dispatches elsewhere";
  }
}
