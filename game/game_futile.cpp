// The stop of an enemy whose every tried way is blocked: one line per
// routine and process, and a count for whoever wants to know how often.
#include "game/game_futile.h"

#include <atomic>
#include <cstdio>

namespace {

// The routines that can stop an enemy.
constexpr uint32_t kEntries[] = {0x003078, 0x0037C6};
constexpr int kEntryCount = int(sizeof kEntries / sizeof kEntries[0]);

std::atomic<uint32_t> g_stops[kEntryCount];
std::atomic<bool> g_told[kEntryCount];

int game_futile_slot(uint32_t entry) {
  for (int i = 0; i < kEntryCount; ++i)
    if (kEntries[i] == (entry & 0xFFFFFF)) return i;
  return -1;
}

}  // namespace

void game_futile_stop(uint32_t entry, int enemy) {
  const int slot = game_futile_slot(entry);
  if (slot < 0) return;
  g_stops[slot].fetch_add(1, std::memory_order_relaxed);
  if (g_told[slot].exchange(true, std::memory_order_relaxed)) return;
  std::fprintf(stderr, "rom_%06X: every way of enemy %d is blocked; it waits where it stands\n",
               unsigned(entry & 0xFFFFFF), enemy);
}

uint32_t game_futile_stops(uint32_t entry) {
  const int slot = game_futile_slot(entry);
  return slot < 0 ? 0 : g_stops[slot].load(std::memory_order_relaxed);
}
