// Unit 14's first routine: the maze tile read-back.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/game/game_contract.h"
#include "tests/game/game_native_rows.h"
#include "tests/game/game_rig.h"

namespace {

// Checks the routine at kReadBack, which turns an object's position, the vertical scroll and one
// direction bit of D0 into a name table address, reads that word through the VDP and returns its
// pattern index in D3. ReadBackRig prepares RAM and registers, and probe() makes one call. A call
// clears the direction bit it served, so passing D0 back in steps through several directions.
// Results sit in the globals g_cpu and g_machine and must be read before the next run.
constexpr uint32_t kReadBack = 0x003AC6;

// The object of the worked example: x 4352 (sprite x 136), y 4480 (sprite y
// 140), scroll $0120 (fine 1, coarse 1).
struct ReadBackRig {
  GameRig rig;
  ReadBackRig(uint16_t x, uint16_t y, uint16_t vscroll) {
    rig.units({14});
    rig.install();
    rig.set(ram_vscroll, vscroll);
    rig.set_obj(slot_player1, obj_x, x);
    rig.set_obj(slot_player1, obj_y, y);
    g_cpu.a[0] = ram_player_obj(0).addr;
    g_cpu.d[1] = 0x11111111;
    g_cpu.d[2] = 0x22222222;
    // The marked upper half shows how D3 is written: $ABCD survives a word write and is lost when
    // the whole register is set.
    g_cpu.d[3] = 0xABCD0000;
    g_cpu.d[4] = 0x44444444;
    g_cpu.d[5] = 0x55555555;
  }
  // Runs once with D0 and returns D3.
  uint32_t probe(uint32_t d0) {
    // Only D0 is set anew; RAM and the other registers stay as the last call left them, which lets
    // a test chain calls.
    g_cpu.d[0] = d0;
    EXPECT_TRUE(rig.run(kReadBack).finished);
    return g_cpu.d[3];
  }
};

// Rows are $40 bytes apart from $8000, so $80C4 is row 3, column 2. Left and up both read column 1
// of that row, $80C2, and down reads the row below, $8102.
TEST(Unit14ReadBack, WorkedExampleInAllFourDirections) {
  struct Case {
    uint32_t d0;
    uint32_t address;
    uint32_t command;
  };
  const Case cases[] = {
      {dir_right, 0x80C4, 0x00C40002},
      {dir_left, 0x80C2, 0x00C20002},
      {dir_up, 0x80C2, 0x00C20002},
      {dir_down, 0x8102, 0x01020002},
  };
  for (const Case& c : cases) {
    // The word at $80C4 becomes $100 + $62 = $162. The highest filler is $19F, below 482, so the
    // index rule zeroes none of them.
    ReadBackRig r(4352, 4480, 0x0120);
    // A distinct pattern at every word near the probe: only the right one answers.
    for (uint32_t a = 0x8080; a < 0x8140; a += 2) GameRig::vram_put16(a, uint16_t(0x100 + (a - 0x8000) / 2));
    // A VRAM read command holds the low 14 address bits in its upper word and the top two bits at
    // the bottom: $80C4 gives $00C4 and 2.
    EXPECT_EQ(hw_cmd_vram_read(c.address), c.command);
    EXPECT_EQ(r.probe(c.d0), 0xABCD0000u | (0x100 + (c.address - 0x8000) / 2)) << "D0 " << c.d0;
    // The command set the VDP to read VRAM at the address; the one read
    // advanced it by the auto-increment.
    EXPECT_EQ(g_machine.vdp.code & 0x0F, 0u);
    EXPECT_EQ(g_machine.vdp.address, uint16_t(c.address + 2));
    EXPECT_EQ(g_cpu.d[0], 0u) << "the used bit is cleared";
  }
}

TEST(Unit14ReadBack, AllFourBitsServedInOrderThenThreeWithoutTheVdp) {
  ReadBackRig r(4352, 4480, 0x0120);
  GameRig::vram_put16(0x80C4, 0x0005);
  GameRig::vram_put16(0x80C2, 0x0006);
  GameRig::vram_put16(0x8102, 0x0007);
  // The order is right (8), left (4), up (1), down (2), so $F becomes 7, 3, 2 and 0.
  const uint32_t d0_after[4] = {0x7, 0x3, 0x2, 0x0};
  const uint32_t d3[4] = {0xABCD0005, 0xABCD0006, 0xABCD0006, 0xABCD0007};
  uint32_t d0 = 0x000F;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.probe(d0), d3[i]) << "call " << i;
    EXPECT_EQ(g_cpu.d[0], d0_after[i]) << "call " << i;
    d0 = g_cpu.d[0];
  }
  // Known values, so that a VDP access by the next call would show.
  g_machine.vdp.address = 0x1234;
  g_machine.vdp.code = 0x01;
  EXPECT_EQ(r.probe(0xFFF0), 3u) << "no direction: the whole of D3 is 3";
  EXPECT_EQ(g_cpu.d[0], 0xFFF0u);
  EXPECT_EQ(g_machine.vdp.address, 0x1234u) << "no VDP access";
  EXPECT_EQ(g_machine.vdp.code, 0x01u);
}

// The index is the low 11 bits of the entry: $F9E1 & $7FF = $1E1 = 481, which goes into the low
// word of D3. From 482 on the whole register is cleared, $ABCD included.
TEST(Unit14ReadBack, PatternIndexRule) {
  // Condition codes at the return: those of the comparison with 482 for an
  // index, of the zero load above it.
  constexpr uint16_t kIndexCc = kSrN | kSrC, kZeroCc = kSrZ;
  struct Case {
    uint16_t entry;
    uint32_t d3;
    uint16_t cc;
  };
  const Case cases[] = {
      {0x01E1, 0xABCD01E1, kIndexCc},  // 481
      {0xF9E1, 0xABCD01E1, kIndexCc},  // 481 with priority, palette and both flips
      {0x01E2, 0, kZeroCc},            // 482: the whole register
      {0x99E2, 0, kZeroCc},
      {0x07FF, 0, kZeroCc},
      {0x8001, 0xABCD0001, kIndexCc},
      {0x0000, 0xABCD0000, kIndexCc},
  };
  for (const Case& c : cases) {
    ReadBackRig r(4352, 4480, 0x0120);
    GameRig::vram_put16(0x80C4, c.entry);
    EXPECT_EQ(r.probe(dir_right), c.d3) << "entry $" << std::hex << c.entry;
    EXPECT_EQ(g_cpu.sr & 0x0F, c.cc) << "entry $" << std::hex << c.entry;
  }
  ReadBackRig r(4352, 4480, 0x0120);
  r.probe(0);
  EXPECT_EQ(g_cpu.sr & 0x0F, 0u) << "no direction: N, Z, V and C clear";
}

TEST(Unit14ReadBack, FineScrollMovesOnlyTheVerticalProbes) {
  // Scroll $00E0: fine 7, coarse 0; sprite y 125, sprite x 136.
  struct Case {
    uint32_t d0;
    int row;
  };
  // Left and right stay in row 1 while down reads row 2 and up row 0. In the worked example, with
  // fine 1, up still shared the row of left and right.
  for (const Case c : {Case{dir_right, 1}, Case{dir_left, 1}, Case{dir_down, 2}, Case{dir_up, 0}}) {
    ReadBackRig r(136 << 5, 125 << 5, 0x00E0);
    // Each name is $10 * row + column, so the index >> 4 gives back the row that was read.
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) GameRig::set_name(col, row, uint16_t(0x10 * row + col));
    const uint32_t d3 = r.probe(c.d0) & 0xFFFF;
    EXPECT_EQ(int(d3 >> 4), c.row) << "D0 " << c.d0;
  }
}

// Row 3 starts at $80C0. One column to its left is -2 bytes, which in 14 bits is $3FFE, and $80C0
// + $3FFE = $C0BE rather than $80BE.
TEST(Unit14ReadBack, FarLeftColumnWrapsOutsideTheNameTable) {
  // Sprite x 120, left: k = 16380; row 3 gives $C0BE.
  ReadBackRig r(120 << 5, 4480, 0x0120);
  GameRig::vram_put16(0xC0BE, 0x8105);
  EXPECT_EQ(r.probe(dir_left), 0xABCD0105u);
  EXPECT_EQ(g_machine.vdp.address, 0xC0C0u);
  ReadBackRig r2(120 << 5, 4480, 0x0120);
  GameRig::vram_put16(0xC0BE, 0x0234);
  EXPECT_EQ(r2.probe(dir_left), 0u) << "the word's low 11 bits under the 482 rule";
}

// An unchanged A7 shows that whatever the routine pushes it also takes off again.
TEST(Unit14ReadBack, ScratchRegistersAndA6ComeBack) {
  ReadBackRig r(4352, 4480, 0x0120);
  g_cpu.a[6] = 0x00C00004;  // whatever the caller holds
  const uint32_t a7 = g_cpu.a[7];
  r.probe(dir_down);
  EXPECT_EQ(g_cpu.d[1], 0x11111111u);
  EXPECT_EQ(g_cpu.d[2], 0x22222222u);
  EXPECT_EQ(g_cpu.d[4], 0x44444444u);
  EXPECT_EQ(g_cpu.d[5], 0x55555555u);
  EXPECT_EQ(g_cpu.a[6], 0x00C00004u);
  EXPECT_EQ(g_cpu.a[7], a7);
}

TEST(Unit14ReadBack, MazeCellsBesideAPlacedObject) {
  GameRig rig;
  rig.units({14});
  rig.install();
  rig.draw_maze({"#####", "#.o=#", "#####"});
  rig.set(ram_vscroll, 0x0100);
  rig.place(slot_player1, 2, 6);
  g_cpu.a[0] = ram_player_obj(0).addr;
  // Two directions in one D0: the first run serves right and clears its bit, so the second,
  // started without touching D0, serves up. The object stands on the 'o', with '=' to its right
  // and wall above.
  g_cpu.d[0] = dir_right | dir_up;
  ASSERT_TRUE(rig.run(kReadBack).finished);
  EXPECT_EQ(g_cpu.d[3] & 0xFFFF, uint32_t(cell_open_first)) << "right: the next column";
  ASSERT_TRUE(rig.run(kReadBack).finished);
  EXPECT_EQ(g_cpu.d[3] & 0xFFFF, uint32_t(GameRig::kWallPattern)) << "up: the row above";
}

TEST(Unit14Table, TheEntryDispatchesToItsNativeRoutine) { expect_native_rows({{kReadBack, rom_003AC6}}); }

// The last row lists D3 alone, because a call without a direction bit leaves D0 as it was.
const ContractRow kUnit14Rows[] = {
    {"read-back", kReadBack, "D0.l D3.l",
     [](GameRig& r) {
       r.set(ram_vscroll, 0x0120);
       r.set_obj(slot_player1, obj_x, 4352);
       r.set_obj(slot_player1, obj_y, 4480);
       g_cpu.a[0] = ram_player_obj(0).addr;
       g_cpu.d[0] = dir_up;
     }},
    {"read-back keeps A6", kReadBack, "D0.l D3.l",
     [](GameRig&) {
       g_cpu.a[0] = ram_player_obj(0).addr;
       g_cpu.a[6] = 0x00123456;
       g_cpu.d[0] = dir_left;
     },
     true, 0x00123456},
    {"no direction", kReadBack, "D3.l", [](GameRig&) { g_cpu.d[0] = 0x00F0; }},
};

TEST(Unit14Contract, RegistersAsTheirRowsSay) {
  for (const ContractRow& row : kUnit14Rows) expect_contract(row);
}

}  // namespace
