// Translated routines against the interpreter on the game image. Skipped
// unless TVX_TEST_ROM names the image the build is configured for.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/game_qwimble.h"
#include "tests/game/game_cosim.h"

namespace {

struct CosimCase {
  const char* what;
  uint32_t entry;
  std::function<void(GameRig&)> arrange;
};

// Leaf and near-leaf routines from plain states. Each game-code issue adds
// the paths of its routines here.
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
    {"dot count", 0x002114, [](GameRig& r) { r.draw_maze({"#.o.", "o..#"}); }},
    {"Z80 bus request", 0x0004CA, nullptr},
};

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
  if (image.empty()) GTEST_SKIP() << why;
  int compared = 0;
  for (const CosimCase& c : kCases) {
    if (!has_row(c.entry)) continue;  // not translated yet: nothing to compare
    SCOPED_TRACE(game_entry_name(c.entry) + " " + c.what);
    for (const std::string& d : cosim_differences(image, c.entry, c.arrange)) ADD_FAILURE() << d;
    ++compared;
  }
  RecordProperty("compared", compared);
}

}  // namespace
