// Register contracts of the sound command, the tile read-back, the
// decruncher, its loaders and the front-end screens, and their rows in the
// game's entry table.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "game/game_qwimble.h"
#include "tests/game/game_contract.h"
#include "tests/game/pack_encoder.h"
#include "tests/game/screen_fakes.h"

namespace {

// A packed block of n sample bytes ending at end in the rig's ROM, and the
// output area.
void put_block(GameRig& r, uint32_t end, size_t n) {
  std::vector<uint8_t> data(n);
  // Seeding with the end address gives each block its own contents and keeps them the same from
  // run to run.
  std::mt19937 rng{end};
  // Bytes 1 to 4 are 0, 5 and 6 are 1, and byte 7 is random again, so the data has short runs as
  // well as bytes that break them.
  for (size_t i = 0; i < n; ++i) data[i] = uint8_t(i % 7 == 0 ? rng() : i / 5);
  const PackBlock b = pack_encode(data);
  // The end address is one past the last packed byte, so the block occupies the bytes just below
  // it.
  r.rom().put_bytes(end - uint32_t(b.bytes.size()), b.bytes.data(), b.bytes.size());
  r.set(ram_pack_out, 0xFF4000);
}

// Every neighbour the screens call, faked; Start held from the first pad read.
ScreenLog g_log;
// The shared log is reset on each call, so no count passes from one row to the next. 0x00F8F8 is
// not in the list because it has a row of its own; the title, attract and end-of-demo rows fake it
// themselves after this call.
void fake_all_neighbours(GameRig& r) {
  g_log = ScreenLog{};
  g_log.start_after = 0;
  fake_screen_neighbours(r, g_log,
                         {0x000944, 0x00092C, 0x0008F8, 0x000912, 0x00098E, 0x0009BE, 0x0009E2, 0x002838, kRasterWait,
                          kPadRead, 0x0011B0, 0x000966, 0x002320, 0x000FD0, 0x000AB2, 0x000B46, 0x000C8A, 0x00050A,
                          0x00F1B6, 0x00F186, 0x00F1E6});
}

// The loaders carry the same list as the decruncher, so a loader that disturbs D6 or an address
// register beyond A2 breaks its contract.
const char* const kUnpackChanges = "D0.l D1.l D2.l D3.l D4.l D5.l A0.l A1.l A2.l";
const char* const kPictureChanges = "D0.l D1.l D2.l D3.l D4.l D5.l D6.l A0.l A1.l A2.l";

// Each row gives a routine's name, entry address, the registers it may change with their width,
// and its set-up. A trailing false goes with paths that end in a tail instead of an ordinary
// return, as on the handler's rows.
const ContractRow kRows[] = {
    {"sound, stored", 0x00454C, "",
     [](GameRig& r) {
       r.fake_bus_request();
       // Two equal bytes here lead to the stored path; the ring-full row has 0 and 15 in the same
       // two places.
       g_machine.bus.z80_ram[0x1F80] = 3;
       g_machine.bus.z80_ram[0x1F81] = 3;
     }},
    {"sound, ring full", 0x00454C, "",
     [](GameRig& r) {
       r.fake_bus_request();
       g_machine.bus.z80_ram[0x1F80] = 0;
       g_machine.bus.z80_ram[0x1F81] = 15;
     }},
    {"sound, demo", 0x00454C, "", [](GameRig& r) { r.set(ram_demo_flag, 1); }},
    {"tile read-back, power dot cleared", 0x004464, "D2.w D3.w",
     [](GameRig& r) {
       r.set(ram_vscroll, 0x0100);
       r.place(slot_player1, 3, 6);
       GameRig::set_name(3, 6, cell_power);
       r.ram8(ram_player_flags.at(0).addr, 1);
       // The routine takes its object, progress and flags through A0, A1 and A3 and the direction
       // in D0, so the row loads them as a caller would.
       g_cpu.a[0] = ram_obj(slot_player1).addr;
       g_cpu.a[1] = ram_player_progress.at(0).addr;
       g_cpu.a[3] = ram_player_flags.at(0).addr;
       g_cpu.d[0] = dir_right;
     }},
    {"tile read-back, no direction", 0x004464, "",
     [](GameRig& r) {
       g_cpu.a[1] = ram_player_progress.at(0).addr;
       g_cpu.d[0] = 0;
       (void)r;
     }},
    {"decruncher", 0x00FD60, kUnpackChanges,
     [](GameRig& r) {
       // The decruncher row must also set the end address in RAM. The loader rows set none, so
       // their blocks have to end exactly where each loader looks.
       put_block(r, 0x01F000, 700);
       r.set(ram_pack_end, 0x01F000);
     }},
    {"refill", 0x00FE06, "D0.l D5.l A0.l", [](GameRig& r) { g_cpu.a[0] = 0x001004; (void)r; }},
    {"field of 12 bits", 0x00FE12, "D0.l D1.w D2.l D5.l A0.l",
     [](GameRig& r) {
       g_cpu.a[0] = 0x001004;
       // Replacing the low word alone keeps the high word as the rig left it, so a write to all of
       // D1 shows up against the D1.w allowance.
       g_cpu.d[1] = (g_cpu.d[1] & 0xFFFF0000u) | 12;
       // Binary 101 is a marker bit above two data bits, so the 12-bit field takes two bits here
       // and the other ten after the refill.
       g_cpu.d[0] = 0x00000005;  // two bits left, then a refill
       (void)r;
     }},
    {"first screen's loader", 0x00F186, kUnpackChanges, [](GameRig& r) { put_block(r, 0x01A018, 400); }},
    {"title's loader", 0x00F1B6, kUnpackChanges, [](GameRig& r) { put_block(r, 0x015AF8, 400); }},
    {"end screen's loader", 0x00F1E6, kUnpackChanges,
     [](GameRig& r) {
       // This screen unpacks two blocks. Their ends lie 0x4A4, or 1188 bytes, apart, which leaves
       // room for the second without overwriting the first.
       put_block(r, 0x019810, 400);
       put_block(r, 0x019CB4, 300);
     }},
    {"first screen", 0x00EFF4, "D0.l D1.l D2.l D3.l", fake_all_neighbours},
    {"title, Start", 0x00F086, kPictureChanges,
     [](GameRig& r) {
       fake_all_neighbours(r);
       r.fake(0x00F8F8);
     },
     false},
    {"to the options screen", 0x00F8F8, "", fake_all_neighbours, false},
    {"title sprites", 0x00F904, "D0.l D1.l D2.l D3.l D4.l D5.l D6.l A0.l", nullptr},
    {"attract screen, Start", 0x00F244, kPictureChanges,
     [](GameRig& r) {
       fake_all_neighbours(r);
       r.fake(0x00F8F8);
       r.rom().put8(0x00F978, 0x80);  // an empty plane-B picture
     },
     false},
    {"text group", 0x00F54E, "D1.l A2.l",
     [](GameRig& r) {
       fake_all_neighbours(r);
       r.rom().put_words(0x01A77E, {0x6800, 0x0003, 0x0001, 0xB000, 0x8002, 0x0000});
       g_cpu.a[2] = 0x01A77E;
     }},
    {"border, drawn", 0x00F5A6, "", [](GameRig& r) { r.set(ram_border_delay, 1); }},
    {"border, waiting", 0x00F5A6, "", [](GameRig& r) { r.set(ram_border_delay, 2); }},
    {"descending run", 0x00F63E, "D1.w D2.w", [](GameRig& r) { g_cpu.d[1] = (g_cpu.d[1] & ~0xFFFFu) | 4; (void)r; }},
    {"ascending run", 0x00F652, "D1.w D3.w", [](GameRig& r) { g_cpu.d[1] = (g_cpu.d[1] & ~0xFFFFu) | 4; (void)r; }},
    {"attract demo", 0x00F666, "D0.l A0.l A1.l",
     [](GameRig& r) {
       fake_all_neighbours(r);
       r.use_game_pc_hook();
     },
     false},
    {"end of the demo, Start", 0x00F770, kPictureChanges,
     [](GameRig& r) {
       fake_all_neighbours(r);
       r.fake(0x00F8F8);
     },
     false},
    {"end screen", 0x00F84C, kPictureChanges, fake_all_neighbours},
};

TEST(FrontEndContract, RegistersAsTheRowsSay) {
  for (const ContractRow& row : kRows) {
    SCOPED_TRACE(row.name);
    expect_contract(row);
    // A screen that left by a tail may leave an unwind pending; clearing it keeps it from acting
    // on the next row.
    GameRig::clear_unwind();
  }
}

TEST(FrontEndContract, EveryRoutineHasItsRowInTheEntryTable) {
  const struct {
    uint32_t address;
    RoutineFn fn;
  } kRoutines[] = {
      {0x004464, rom_004464}, {0x00454C, rom_00454C}, {0x00EFF4, rom_00EFF4}, {0x00F086, rom_00F086},
      {0x00F186, rom_00F186}, {0x00F1B6, rom_00F1B6}, {0x00F1E6, rom_00F1E6}, {0x00F244, rom_00F244},
      {0x00F54E, rom_00F54E}, {0x00F5A6, rom_00F5A6}, {0x00F63E, rom_00F63E}, {0x00F652, rom_00F652},
      {0x00F666, rom_00F666}, {0x00F770, rom_00F770}, {0x00F84C, rom_00F84C}, {0x00F8F8, rom_00F8F8},
      {0x00F904, rom_00F904}, {0x00FD60, rom_00FD60}, {0x00FE06, rom_00FE06}, {0x00FE12, rom_00FE12},
  };
  size_t count = 0;
  const DispatchEntry* table = game_qwimble_entries(&count);
  for (const auto& r : kRoutines) {
    const DispatchEntry* hit = nullptr;
    for (size_t i = 0; i < count; ++i)
      if (table[i].address == r.address) hit = &table[i];
    // The assertion stops the test before a null entry is dereferenced. The comparison after it
    // then checks that the address leads to this very function and not merely to some entry.
    ASSERT_NE(hit, nullptr) << game_entry_name(r.address);
    EXPECT_EQ(hit->routine, r.fn) << game_entry_name(r.address);
  }
}

}  // namespace
