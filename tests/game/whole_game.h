// The whole translated game from reset on a cartridge image, in process:
// the real frame loop and tick runner with the game's spec and entry table,
// and what every whole-game run checks.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/interp_floor.h"
#include "game/game_qwimble.h"
#include "game/game_routines.h"
#include "tests/core/xlat_harness.h"
#include "tests/game/synthetic_cart.h"

// The image in the harness's ROM and the game's entry table installed (with
// the routines of `replaced` in place of the game's at their addresses), from
// reset with a fresh interpreter floor.
inline void install_whole_game(XlatHarness& h, const std::vector<uint8_t>& image,
                               const std::vector<DispatchEntry>& replaced = {}) {
  h.rom().put_bytes(0, image.data(), image.size());
  size_t count = 0;
  const DispatchEntry* table = game_qwimble_entries(&count);
  for (size_t i = 0; i < count; ++i) {
    RoutineFn fn = table[i].routine;
    for (const DispatchEntry& r : replaced)
      if (r.address == table[i].address) fn = r.routine;
    h.routine(table[i].address, fn);
  }
  h.install();
  glue_floor_reset();
}

struct WholeGame {
  XlatHarness h{game_qwimble_spec(), game_qwimble_profile()};
  // The strict stack check for the run's length; as it was afterwards.
  struct StrictStack {
    std::string before;
    bool was_set;
    StrictStack() : was_set(std::getenv("TRALVEN_STRICT_JSR_STACK") != nullptr) {
      if (was_set) before = std::getenv("TRALVEN_STRICT_JSR_STACK");
      setenv("TRALVEN_STRICT_JSR_STACK", "1", 1);
    }
    ~StrictStack() {
      if (was_set)
        setenv("TRALVEN_STRICT_JSR_STACK", before.c_str(), 1);
      else
        unsetenv("TRALVEN_STRICT_JSR_STACK");
    }
  } strict;
  explicit WholeGame(const std::vector<uint8_t>& image, const std::vector<DispatchEntry>& replaced = {}) {
    install_whole_game(h, image, replaced);
  }
};

inline bool cram_is(int first, int count, int colour_base) {
  for (int i = 0; i < count; ++i)
    if (g_machine.vdp.cram[first + i] != SyntheticCart::colour(colour_base + i)) return false;
  return true;
}
// Everything the run must not print or count.
inline void expect_clean_run(const std::string& err) {
  for (const char* bad : {"dispatch miss", "[FLOOR]", "[QWIMB]", "watchdog", "JSR stack mismatch"})
    EXPECT_EQ(err.find(bad), std::string::npos) << bad << " in:\n" << err.substr(0, 4000);
  EXPECT_EQ(glue_miss_event_count(), 0u);
}

// FNV-1a over work RAM, VRAM, CRAM and VSRAM.
inline uint64_t frame_digest() {
  uint64_t h = 0xCBF29CE484222325ull;
  auto bytes = [&h](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
  };
  bytes(g_work_ram, kWorkRamSize);
  bytes(g_machine.vdp.vram, sizeof g_machine.vdp.vram);
  bytes(g_machine.vdp.cram, sizeof g_machine.vdp.cram);
  bytes(g_machine.vdp.vsram, sizeof g_machine.vdp.vsram);
  return h;
}

