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

// Layouts wherever the maze table points: rows of ten, a row of 'C' bytes,
// seven rows of wall tiles, a blank row and a wall row, so the scans of
// every maze find their rows whatever its offset.
void fill_layouts(GameRig& r) {
  static const uint8_t kRowByte[10] = {67, 5, 5, 5, 5, 5, 5, 5, 0, 5};
  for (uint32_t a = ram_maze_layout.addr; a < 0xFFF000; ++a) {
    const uint32_t row = (a - ram_maze_layout.addr) / 15;
    r.ram8(a, kRowByte[row % 10]);
  }
}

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
