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
    {"sound command, ring with room", 0x00454C,
     [](GameRig&) {
       g_machine.bus.z80_ram[0x1F80] = 5;
       g_machine.bus.z80_ram[0x1F81] = 5;
       g_cpu.d[2] = 0x16;
     }},
    {"sound command, ring full", 0x00454C,
     [](GameRig&) {
       g_machine.bus.z80_ram[0x1F80] = 0;
       g_machine.bus.z80_ram[0x1F81] = 15;
       g_cpu.d[2] = 0x16;
     }},
    {"sound command in the demo", 0x00454C, [](GameRig& r) { r.set(ram_demo_flag, 1); }},
    {"tile read-back and clear, up", 0x004464,
     [](GameRig& r) {
       r.draw_maze({"#####", "#.o #", "#####"});
       r.set(ram_vscroll, 0x0160);
       r.place(slot_player1, 2, 6);
       r.ram8(ram_player_flags.at(0).addr, 1);
       g_cpu.a[0] = ram_player_obj(0).addr;
       g_cpu.a[1] = ram_player_progress.at(0).addr;
       g_cpu.a[3] = ram_player_flags.at(0).addr;
       g_cpu.d[0] = dir_up;
     }},
    {"decruncher, the title's block", 0x00FD60,
     [](GameRig& r) {
       r.set(ram_pack_end, 0x015AF8);
       r.set(ram_pack_out, 0xFF3000);
     }},
    {"bit-buffer refill", 0x00FE06, [](GameRig&) { g_cpu.a[0] = 0x015AF0; }},
    {"12-bit field", 0x00FE12,
     [](GameRig&) {
       g_cpu.a[0] = 0x015AF0;
       g_cpu.d[0] = 0x00000013;
       g_cpu.d[1] = 12;
     }},
    {"first screen's loader", 0x00F186, [](GameRig& r) { r.set(ram_pack_out, 0xFF3000); }},
    {"title's loader", 0x00F1B6, [](GameRig& r) { r.set(ram_pack_out, 0xFF3000); }},
    {"end screen's loader", 0x00F1E6, [](GameRig& r) { r.set(ram_pack_out, 0xFF3000); }},
    {"title sprites", 0x00F904, nullptr},
    {"attract text group", 0x00F54E, [](GameRig&) { g_cpu.a[2] = 0x01A77E; }},
    {"attract border", 0x00F5A6,
     [](GameRig& r) {
       r.set(ram_border_delay, 1);
       r.set(ram_border_phase, 4);
     }},
    {"border run down", 0x00F63E,
     [](GameRig&) {
       g_cpu.d[1] = 7;
       g_cpu.d[2] = 0x290;
     }},
    {"border run up", 0x00F652,
     [](GameRig&) {
       g_cpu.d[1] = 7;
       g_cpu.d[3] = 0x291;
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
