// The dispatcher's table of translated entry points: the rows of the 19
// units, merged once into one array sorted ascending by 68000 address.
// Addresses without a row are taken by the interpreter floor.
#include <cstdio>
#include <cstdlib>

#include "game/game_qwimble.h"
#include "game/game_routines.h"

namespace {

const GameUnitRows* const kUnits[kGameUnitCount] = {
    &kGameUnit01, &kGameUnit02, &kGameUnit03, &kGameUnit04, &kGameUnit05, &kGameUnit06, &kGameUnit07,
    &kGameUnit08, &kGameUnit09, &kGameUnit10, &kGameUnit11, &kGameUnit12, &kGameUnit13, &kGameUnit14,
    &kGameUnit15, &kGameUnit16, &kGameUnit17, &kGameUnit18, &kGameUnit19,
};

struct Merged {
  DispatchEntry rows[kQwimbleMaxEntries];
  size_t count = 0;
};

// Insertion into a sorted array: at most a few hundred rows, once per process.
Merged merge_units() {
  Merged m;
  for (const GameUnitRows* u : kUnits) {
    for (size_t i = 0; i < u->count; ++i) {
      const DispatchEntry e = u->rows[i];
      if (m.count == kQwimbleMaxEntries) {
        std::fprintf(stderr, "[dispatch] game entry table overflow at $%06X\n", unsigned(e.address));
        std::exit(2);
      }
      size_t at = m.count;
      while (at > 0 && m.rows[at - 1].address > e.address) {
        m.rows[at] = m.rows[at - 1];
        --at;
      }
      if (at > 0 && m.rows[at - 1].address == e.address) {
        std::fprintf(stderr, "[dispatch] two game routines at $%06X\n", unsigned(e.address));
        std::exit(2);
      }
      m.rows[at] = e;
      ++m.count;
    }
  }
  return m;
}

}  // namespace

GameUnitRows game_unit_rows(int unit) {
  if (unit < 1 || unit > kGameUnitCount) return GameUnitRows{nullptr, 0};
  return *kUnits[unit - 1];
}

const DispatchEntry* game_qwimble_entries(size_t* count) {
  static const Merged merged = merge_units();
  if (count) *count = merged.count;
  return merged.rows;
}
