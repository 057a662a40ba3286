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

// The loaders' unpacked output goes where the RAM image would put it, in
// work RAM above the game's variables.
void unpack_to_high_ram(GameRig& r) { r.set(ram_pack_out, 0xFF8000); }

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
    {"dot count", 0x002114, [](GameRig& r) { r.draw_maze({"#.o.", "o..#"}); }},
    {"Z80 bus request", 0x0004CA, nullptr},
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
       r.set(ram_player_score.at(0), 0x00001230);
       r.set(ram_player_score.at(1), 0x00004560);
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
