// The sound command ($00454C) and the plane-tile read-back and clear
// ($004464).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/game_contract.h"
#include "tests/game/game_rig.h"

namespace {

// Runs two game routines by address on an emulated machine and checks the registers, memory, bus
// traffic and cycle counts they leave. Each case builds a fresh rig, plants memory and registers,
// installs, runs the routine, then compares the shared g_cpu and g_machine state. The sound tests
// cover a ring of command bytes in Z80 RAM; the tile tests cover picking a name-table cell from
// position, scroll and direction, then returning its tile and perhaps zeroing it. Where traffic
// matters, the bus access count is taken after setup and just before the run, so planting data is
// not counted.
constexpr uint32_t kSound = 0x00454C;
constexpr uint32_t kCell = 0x004464;

// The bus accesses since the count `since` (at most the last 64) that went
// to the given address range, as "W8 $A01F86" lines, oldest first.
std::vector<std::string> bus_accesses(uint64_t since, uint32_t low, uint32_t high) {
  // Taken before the dump, so the window ends at the last access of the run.
  const uint64_t n = glue_bus_access_count() - since;
  testing::internal::CaptureStderr();
  glue_dump_bus_ring();
  std::istringstream in(testing::internal::GetCapturedStderr());
  std::vector<std::string> lines, out;
  std::string line;
  // Only lines holding "] " count as accesses; other stderr output would shift the tail selected
  // below.
  while (std::getline(in, line))
    if (line.find("] ") != std::string::npos) lines.push_back(line);
  EXPECT_LE(n, lines.size()) << "more accesses than the ring keeps";
  // The newest n lines are the tail: with 64 lines and n = 10 the loop starts at 54. The min keeps
  // the unsigned subtraction from wrapping when n exceeds the lines kept, since EXPECT_LE reports
  // that but does not stop.
  for (size_t i = lines.size() - std::min<size_t>(n, lines.size()); i < lines.size(); ++i) {
    line = lines[i];
    const size_t dollar = line.find('$');
    const size_t close = line.find("] ");
    if (dollar == std::string::npos || close == std::string::npos) continue;
    // stoul stops at the first non-hex character, so text after the address does no harm.
    const uint32_t a = uint32_t(std::stoul(line.substr(dollar + 1), nullptr, 16));
    if (a >= low && a <= high) out.push_back(line.substr(close + 2));
  }
  return out;
}

// Reaches the RAM array directly, without a bus access. The mask folds a 68000 address to an
// offset in the 8 KB: $A01F81 becomes $1F81.
uint8_t& z80(uint32_t a) { return g_machine.bus.z80_ram[a & 0x1FFF]; }

// ---- the sound command ----

struct RingCase {
  const char* what;
  uint8_t write_index, read_index;
  int slot;  // the slot the command lands in, -1 dropped
  uint8_t write_after;
};

TEST(SoundCommand, RingTable) {
  // The write index is advanced first, then used as the slot. 5 gives slot 6; $1F + 1 = $20 folds
  // to 0; 15 + 1 folds to 0, which equals the read index, so the ring is full and the command is
  // dropped. From 13 the next slot is 14, still short of read index 15, so it is stored.
  const RingCase cases[] = {
      {"full: write 15, read 0", 15, 0, -1, 15},
      {"empty: both 5", 5, 5, 6, 6},
      {"write index $1F folded", 0x1F, 3, 0, 0},
      {"one before full", 13, 15, 14, 14},
  };
  for (const RingCase& c : cases) {
    SCOPED_TRACE(c.what);
    GameRig rig;
    rig.units({16});
    XlatFake& bus = rig.fake_bus_request();
    // A filler unlike the command byte, so a store to a wrong slot shows up.
    for (uint32_t i = 0; i < kZ80RingSlots; ++i) z80(hw_z80_ring_slots + i) = 0xEE;
    z80(hw_z80_ring_write) = c.write_index;
    z80(hw_z80_ring_read) = c.read_index;
    g_cpu.d[0] = 0x10203040;
    g_cpu.d[1] = 0x50607080;
    g_cpu.a[0] = 0x00FF1234;
    // Only the low byte $22 may reach the ring; the high word is noise.
    g_cpu.d[2] = 0xAAAA0022;
    rig.install();
    const uint64_t since = glue_bus_access_count();
    ASSERT_TRUE(rig.run(kSound).finished);
    for (uint32_t i = 0; i < kZ80RingSlots; ++i)
      EXPECT_EQ(GameRig::z80_ram(hw_z80_ring_slots + i), int(i) == c.slot ? 0x22 : 0xEE) << "slot " << i;
    EXPECT_EQ(GameRig::z80_ram(hw_z80_ring_write), c.write_after);
    EXPECT_EQ(GameRig::z80_ram(hw_z80_ring_read), c.read_index);  // never written by this side
    EXPECT_EQ(bus.calls, 1);
    EXPECT_EQ(g_machine.bus.busreq, 0);  // given back in every case
    EXPECT_EQ(g_cpu.d[0], 0x10203040u);
    EXPECT_EQ(g_cpu.d[1], 0x50607080u);
    EXPECT_EQ(g_cpu.a[0], 0x00FF1234u);
    // The bus requested, the command before the index, the bus released last.
    std::vector<std::string> expected = {"W16 $A11100"};
    // A dropped command leaves just the request and the release. When stored, the command must
    // precede the index, or the Z80 side could see an index naming a slot not yet filled.
    if (c.slot >= 0) {
      char slot[32];
      std::snprintf(slot, sizeof slot, "W8 $%06X", unsigned(hw_z80_ring_slots + uint32_t(c.slot)));
      expected.push_back(slot);
      expected.push_back("W8 $A01F81");
    }
    expected.push_back("W16 $A11100");
    std::vector<std::string> writes;
    for (const std::string& a : bus_accesses(since, 0xA00000, 0xA11100))
      if (a[0] == 'W') writes.push_back(a);
    EXPECT_EQ(writes, expected);
  }
}

TEST(SoundCommand, DemoTouchesNothingAndCostsExactly106Cycles) {
  GameRig rig;
  rig.units({16});
  XlatFake& bus = rig.fake_bus_request();
  rig.set(ram_demo_flag, 2);
  z80(hw_z80_ring_write) = 5;
  z80(hw_z80_ring_read) = 5;
  g_cpu.d[2] = 0x16;
  rig.install();
  const uint64_t since = glue_bus_access_count();
  const GameRun r = rig.run(kSound);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.cycles, 106u);
  EXPECT_EQ(bus.calls, 0);
  EXPECT_EQ(GameRig::z80_ram(hw_z80_ring_write), 5);
  // Slot 6 is where write index 5 would have put the command.
  EXPECT_EQ(GameRig::z80_ram(hw_z80_ring_slots + 6), 0);
  EXPECT_TRUE(bus_accesses(since, 0xA00000, 0xA1FFFF).empty());
}

TEST(SoundCommand, CyclesWithAFreeBusRequest) {
  struct Case {
    uint8_t write_index, read_index;
    uint32_t cycles;
  } const cases[] = {{5, 5, 228}, {15, 0, 202}};
  for (const Case& c : cases) {
    GameRig rig;
    rig.units({16});
    // With the bus request free, the totals are the routine's own cost: storing takes 26 cycles
    // more than finding the ring full.
    rig.fake(0x0004CA, [] {}, 0);  // costs nothing, returns at once
    z80(hw_z80_ring_write) = c.write_index;
    z80(hw_z80_ring_read) = c.read_index;
    rig.install();
    const GameRun r = rig.run(kSound);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.cycles, c.cycles) << (c.cycles == 228 ? "stored" : "full");
  }
}

// ---- the tile read-back ----

struct CellRig {
  GameRig rig;
  static constexpr uint16_t kSlot = slot_player1;
  uint32_t state = ram_player_progress.at(0).addr;
  uint32_t flags = ram_player_flags.at(0).addr;

  CellRig(uint16_t vscroll, int col, int row, uint16_t dir, uint16_t state_word, uint8_t flag_byte) {
    rig.units({16});
    rig.set(ram_vscroll, vscroll);
    rig.place(kSlot, col, row);
    // Frame and attribute differ, so a copy of the frame word into the attribute can be seen
    // afterwards.
    rig.set_obj(kSlot, obj_frame, 0x1111);
    rig.set_obj(kSlot, obj_attr, 0x2222);
    rig.ram16(state, state_word);
    rig.ram8(flags, flag_byte);
    g_cpu.a[0] = ram_obj(kSlot).addr;
    g_cpu.a[1] = state;
    g_cpu.a[3] = flags;
    // The high word is junk: the direction is a word. The patterns in d1 to d5 reveal any register
    // changed beyond the low words of d2 and d3.
    g_cpu.d[0] = 0xABCD0000u | dir;
    g_cpu.d[1] = 0x11111111;
    g_cpu.d[2] = 0x22222222;
    g_cpu.d[3] = 0x33333333;
    g_cpu.d[4] = 0x44444444;
    g_cpu.d[5] = 0x55555555;
  }
};

TEST(TileReadBack, DirectionsChooseTheCellAhead) {
  struct Case {
    const char* what;
    uint16_t vscroll, dir, state;
    int col, row;          // where the object is placed
    int cell_col, cell_row;  // the cell it reads back
  } const cases[] = {
      // Worked by hand from the look-ahead offsets: x >> 5 = 152, y >> 5 = 160.
      {"state $0100", 0x0100, dir_right, 0x0100, 3, 6, 4, 6},
      {"right", 0x0100, dir_right, 0, 3, 6, 3, 6},
      {"left", 0x0100, dir_left, 0, 3, 6, 4, 6},
      {"up", 0x0100, dir_up, 0, 3, 6, 3, 6},
      {"down", 0x0100, dir_down, 0, 3, 6, 3, 5},
      // Scroll $0160: pixel row 3 in the cell, one row scrolled.
      {"up, scrolled", 0x0160, dir_up, 0, 3, 6, 3, 6},
      {"down, scrolled", 0x0160, dir_down, 0, 3, 6, 3, 6},
      {"up wins over down", 0x0100, dir_up | dir_down, 0, 3, 6, 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CellRig cr(c.vscroll, c.col, c.row, c.dir, c.state, 0);
    // Only the expected cell holds $1DE, so reading another cell fails on the tile as well as on
    // the address in d2.
    GameRig::set_name(c.cell_col, c.cell_row, 0x8000 | 0x1DE);  // kept: no write-back
    cr.rig.install();
    ASSERT_TRUE(cr.rig.run(kCell).finished);
    const uint32_t cell = vram_name_entry(uint32_t(c.cell_col), uint32_t(c.cell_row));
    EXPECT_EQ(g_cpu.d[2], 0x22220000u | cell);
    EXPECT_EQ(g_cpu.d[3], 0x33330000u | 0x1DE);
    // The read command for the cell, one word read.
    EXPECT_EQ(g_machine.vdp.code & 0x0F, 0);
    // The address has moved on by 2 after one word; a second read would leave it at cell + 4.
    EXPECT_EQ(g_machine.vdp.address, uint16_t(cell + 2));
    EXPECT_EQ(g_cpu.d[1], 0x11111111u);
    EXPECT_EQ(g_cpu.d[4], 0x44444444u);
    EXPECT_EQ(g_cpu.d[5], 0x55555555u);
  }
}

TEST(TileReadBack, WhichCellsAreCleared) {
  struct Case {
    const char* what;
    uint16_t tile;
    uint8_t flag;
    bool cleared;
    bool look_restored;
  } const cases[] = {
      {"power dot, look changed", 2, 0x03, true, true},
      {"power dot, look normal", 2, 0x02, true, false},
      {"dot, look changed", 1, 0x01, false, false},
      {"dot, look normal", 1, 0x00, true, false},
      {"last wall tile", 0x1DD, 0, true, false},
      {"first passable tile", 0x1DE, 0, false, false},
  };
  uint32_t cycles_cleared = 0, cycles_kept = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CellRig cr(0x0100, 3, 6, dir_right, 0, c.flag);
    // The high bits must be masked out of the result, $A002 giving 2, yet stay in a cell that is
    // kept.
    GameRig::set_name(3, 6, uint16_t(0xA000 | c.tile));
    cr.rig.install();
    const GameRun r = cr.rig.run(kCell);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(g_cpu.d[3] & 0xFFFF, c.tile);
    EXPECT_EQ(GameRig::name(3, 6), c.cleared ? 0 : 0xA000 | c.tile);
    EXPECT_EQ(cr.rig.obj(CellRig::kSlot, obj_attr), c.look_restored ? 0x1111 : 0x2222);
    // Tile 2 drops bit 0 and keeps the rest, $03 becoming $02; other tiles leave the byte alone.
    const uint8_t flag_after = c.tile == 2 ? uint8_t(c.flag & ~1) : c.flag;
    EXPECT_EQ(cr.rig.ram8(cr.flags), flag_after);
    // These two cases differ only in the tile, so subtracting them isolates the write-back, 60
    // cycles.
    if (c.tile == 0x1DD) cycles_cleared = r.cycles;
    if (c.tile == 0x1DE) cycles_kept = r.cycles;
  }
  // The write-back: BSET 12, five NOPs of 4, the command long 16 and the zero
  // word 12.
  EXPECT_EQ(cycles_cleared - cycles_kept, 12u + 5 * 4 + 16 + 12);
}

TEST(TileReadBack, NoDirectionTouchesNeitherTheVdpNorTheResults) {
  CellRig cr(0x0100, 3, 6, 0, 0, 0);
  // Tile 1 with flag 0 would be cleared if the routine got that far, so its survival proves the
  // early exit.
  GameRig::set_name(3, 6, 1);
  cr.rig.install();
  const uint16_t address = g_machine.vdp.address;
  const uint64_t since = glue_bus_access_count();
  ASSERT_TRUE(cr.rig.run(kCell).finished);
  EXPECT_EQ(g_cpu.d[2], 0x22222222u);
  EXPECT_EQ(g_cpu.d[3], 0x33333333u);
  EXPECT_EQ(g_machine.vdp.address, address);
  EXPECT_TRUE(bus_accesses(since, hw_vdp_data, hw_vdp_ctrl + 3).empty());
  EXPECT_EQ(GameRig::name(3, 6), 1);
}

}  // namespace
