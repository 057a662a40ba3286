// The attract screen's text groups ($00F54E) and tile border ($00F5A6 with
// its run writers $00F63E and $00F652).
#include <gtest/gtest.h>

#include <vector>

#include "tests/game/game_rig.h"
#include "tests/game/screen_fakes.h"

namespace {

constexpr uint32_t kTextGroup = 0x00F54E;
constexpr uint32_t kBorder = 0x00F5A6;
constexpr uint32_t kRunDown = 0x00F63E;
constexpr uint32_t kRunUp = 0x00F652;
constexpr uint32_t kPrint = 0x0011B0;

// What the text printer was asked to print.
struct Printed {
  uint16_t vram;  // the VDP write address
  uint32_t text;  // A0
  uint16_t attr;  // ram_text_attr
};

// The printer: records, then leaves A0 after the terminating zero as the
// real one does.
void fake_printer(GameRig& rig, std::vector<Printed>& out) {
  rig.fake(kPrint, [&out] {
    out.push_back(Printed{g_machine.vdp.address, g_cpu.a[0], glue_peek16(ram_text_attr.addr)});
    while (glue_peek8(g_cpu.a[0]) != 0) ++g_cpu.a[0];
    ++g_cpu.a[0];
  });
}

// A text-list entry at a: VDP command long, string address, attribute and
// colour set, more-follows word.
void put_entry(GameRig& rig, uint32_t a, uint32_t command, uint32_t text, uint16_t attr, uint16_t more) {
  rig.rom().put32(a, command);
  rig.rom().put32(a + 4, text);
  rig.rom().put16(a + 8, attr);
  rig.rom().put16(a + 10, more);
}

TEST(TextGroup, PrintsEachEntryOfTheGroupWithItsColours) {
  GameRig rig;
  rig.units({18});
  std::vector<Printed> printed;
  fake_printer(rig, printed);
  constexpr uint32_t kList = 0x01A77E;
  put_entry(rig, kList, hw_cmd_vram_write(0xE800), 0x01B000, 0x8FF2, 1);       // colour set 2
  put_entry(rig, kList + 12, hw_cmd_vram_write(0xE900), 0x01B010, 0x6FF0, 0);  // set 0, last of the group
  put_entry(rig, kList + 24, hw_cmd_vram_write(0xEA00), 0x01B020, 0x2001, 0);  // the next group
  rig.rom().put_bytes(0x01B000, "ABC", 4);
  rig.rom().put_bytes(0x01B010, "DE", 3);
  for (int i = 0; i < 6; ++i) rig.rom().put16(0x01A040 + 2 * i, test_colour(i));
  g_cpu.a[2] = kList;
  g_cpu.a[0] = 0x00ABCDEF;
  rig.install();
  ASSERT_TRUE(rig.run(kTextGroup).finished);
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0].vram, 0xE800);
  EXPECT_EQ(printed[0].text, 0x01B000u);
  EXPECT_EQ(printed[0].attr, 0x8000);
  EXPECT_EQ(printed[1].vram, 0xE900);
  EXPECT_EQ(printed[1].text, 0x01B010u);
  EXPECT_EQ(printed[1].attr, 0x6000);
  // Set 2 replaces palette 1's entries 12 to 14; set 0 leaves CRAM alone.
  EXPECT_EQ(GameRig::cram(0x38 / 2), test_colour(3));
  EXPECT_EQ(GameRig::cram(0x3A / 2), test_colour(4));
  EXPECT_EQ(GameRig::cram(0x3C / 2), test_colour(5));
  EXPECT_EQ(GameRig::cram(0x3E / 2), 0);
  EXPECT_EQ(g_cpu.a[2], kList + 24);  // at the next group
  EXPECT_EQ(g_cpu.a[0], 0x00ABCDEFu);
}

TEST(TextGroup, ColourSetOneAndFifteen) {
  for (const uint16_t set : {1, 15}) {
    GameRig rig;
    rig.units({18});
    std::vector<Printed> printed;
    fake_printer(rig, printed);
    put_entry(rig, 0x01A77E, hw_cmd_vram_write(0xE800), 0x01B000, uint16_t(0x0FF0 | set), 0);
    for (int i = 0; i < 45; ++i) rig.rom().put16(0x01A040 + 2 * i, test_colour(i));
    g_cpu.a[2] = 0x01A77E;
    rig.install();
    ASSERT_TRUE(rig.run(kTextGroup).finished);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(GameRig::cram(0x38 / 2 + i), test_colour(3 * (set - 1) + i)) << set;
  }
}

// The expected ring for a phase: the descending run along the top row and
// down the right column, the ascending run down the left column and along
// the bottom row.
uint16_t wrap(int t) { return uint16_t(0x28E + ((t - 0x28E) % 6 + 6) % 6); }
std::vector<std::pair<uint16_t, uint16_t>> border_cells(int phase) {
  std::vector<std::pair<uint16_t, uint16_t>> cells;  // VRAM address, tile
  const int down = 0x293 - phase;
  const int up = down + 1 >= 0x294 ? 0x28E : down + 1;
  auto at = [](int row, int col) { return uint16_t(0xE000 + 0x80 * row + 2 * col); };
  for (int c = 0; c < 17; ++c) cells.push_back({at(13, 11 + c), wrap(down - c)});
  for (int r = 0; r < 7; ++r) cells.push_back({at(14 + r, 27), wrap(down - 17 - r)});
  for (int r = 0; r < 7; ++r) cells.push_back({at(14 + r, 11), wrap(up + r)});
  for (int c = 0; c < 17; ++c) cells.push_back({at(21, 11 + c), wrap(up + 7 + c)});
  return cells;
}

TEST(Border, AdvancesEverySecondCallThroughSixPhases) {
  GameRig rig;
  rig.units({18});
  rig.set(ram_border_delay, 2);
  rig.set(ram_border_phase, 0);
  rig.install();
  for (int call = 1; call <= 24; ++call) {
    SCOPED_TRACE(call);
    mark_vram();
    g_cpu.d[0] = 0x10101010;
    g_cpu.d[4] = 0x40404040;
    ASSERT_TRUE(rig.run(kBorder).finished);
    EXPECT_EQ(g_cpu.d[0], 0x10101010u);
    EXPECT_EQ(g_cpu.d[4], 0x40404040u);
    if (call % 2 == 1) {
      EXPECT_EQ(rig.get(ram_border_delay), 1u);
      EXPECT_EQ(GameRig::vram16(0xE696), kVramUntouched);
      continue;
    }
    const int phase = (call / 2 - 1) % 6;  // the phase this call drew
    EXPECT_EQ(rig.get(ram_border_delay), 2u);
    EXPECT_EQ(rig.get(ram_border_phase), uint32_t((phase + 1) % 6));
    for (const auto& [a, tile] : border_cells(phase)) ASSERT_EQ(GameRig::vram16(a), tile) << std::hex << a;
    // Inside the ring nothing is drawn.
    EXPECT_EQ(GameRig::vram16(0xE000 + 0x80 * 14 + 2 * 12), kVramUntouched);
  }
}

TEST(Border, RunsInOrderWithTheLeftCellBeforeTheRight) {
  GameRig rig;
  rig.units({18});
  struct Run {
    uint32_t writer;
    uint16_t vram;
    uint16_t cells;
  };
  std::vector<Run> runs;
  for (const uint32_t w : {kRunDown, kRunUp})
    rig.fake(w, [&runs, w] { runs.push_back(Run{w, g_machine.vdp.address, uint16_t((g_cpu.d[1] & 0xFFFF) + 1)}); });
  rig.set(ram_border_delay, 1);
  rig.install();
  ASSERT_TRUE(rig.run(kBorder).finished);
  ASSERT_EQ(runs.size(), 2u + 14u);
  EXPECT_EQ(runs[0].writer, kRunDown);
  EXPECT_EQ(runs[0].vram, 0xE696);
  EXPECT_EQ(runs[0].cells, 17);
  for (int r = 0; r < 7; ++r) {
    EXPECT_EQ(runs[1 + 2 * r].writer, kRunUp);
    EXPECT_EQ(runs[1 + 2 * r].vram, 0xE696 + 0x80 * (r + 1));
    EXPECT_EQ(runs[1 + 2 * r].cells, 1);
    EXPECT_EQ(runs[2 + 2 * r].writer, kRunDown);
    EXPECT_EQ(runs[2 + 2 * r].vram, 0xE696 + 0x80 * (r + 1) + 32);
    EXPECT_EQ(runs[2 + 2 * r].cells, 1);
  }
  EXPECT_EQ(runs[15].writer, kRunUp);
  EXPECT_EQ(runs[15].vram, 0xEA96);
  EXPECT_EQ(runs[15].cells, 17);
}

TEST(BorderRuns, WriteAndWrapBothWays) {
  struct Case {
    uint32_t entry;
    uint16_t start;
    int cells;
    std::vector<uint16_t> tiles;
    uint16_t next;
  } const cases[] = {
      {kRunDown, 0x290, 5, {0x290, 0x28F, 0x28E, 0x293, 0x292}, 0x291},
      {kRunUp, 0x291, 5, {0x291, 0x292, 0x293, 0x28E, 0x28F}, 0x290},
      {kRunDown, 0x28E, 1, {0x28E}, 0x293},
  };
  for (const Case& c : cases) {
    GameRig rig;
    rig.units({18});
    mark_vram();
    GameRig::vdp_reg(0x8F02);
    glue_write32(hw_vdp_ctrl, hw_cmd_vram_write(0xE000));
    const int reg = c.entry == kRunDown ? 2 : 3;
    g_cpu.d[reg] = 0xAAAA0000u | c.start;
    g_cpu.d[1] = 0x11110000u | uint16_t(c.cells - 1);
    rig.install();
    ASSERT_TRUE(rig.run(c.entry).finished);
    for (size_t i = 0; i < c.tiles.size(); ++i) EXPECT_EQ(GameRig::vram16(0xE000 + 2 * i), c.tiles[i]);
    EXPECT_EQ(GameRig::vram16(0xE000 + 2 * c.tiles.size()), kVramUntouched);
    EXPECT_EQ(g_cpu.d[reg], 0xAAAA0000u | c.next);
    EXPECT_EQ(g_cpu.d[1], 0x1111FFFFu);
  }
}

}  // namespace
