// The maze drawing and the maze palette, on synthetic layouts and colour
// tables, with the panels around the maze as fakes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/game/game_contract.h"
#include "tests/game/game_rig.h"

namespace {

// A distinct CRAM-representable colour per index below 512.
uint16_t colour(int i) { return uint16_t((i & 7) << 1 | ((i >> 3) & 7) << 5 | ((i >> 6) & 7) << 9); }

// Record tables: colour sets of six and of nine, the 48 colours after them.
void put_colour_tables(GameRig& rig) {
  for (int i = 0; i < 3 * 6; ++i) rig.rom().put16(rom_colour_set6 + 2u * i, colour(i));
  for (int i = 0; i < 6 * 9; ++i) rig.rom().put16(rom_colour_set9 + 2u * i, colour(200 + i));
  for (int i = 0; i < 48; ++i) rig.rom().put16(rom_attract_palettes + 2u * i, colour(300 + i));
}
// Level `level` picks records a, b through the index table of maze set 4
// (first) or the others (second).
void put_palette_index(GameRig& rig, int level, uint8_t a4, uint8_t b4, uint8_t a, uint8_t b) {
  rig.rom().put8(rom_palette_index_a + 2u * (level - 1), a4);
  rig.rom().put8(rom_palette_index_a + 2u * (level - 1) + 1, b4);
  rig.rom().put8(rom_palette_index_b + 2u * (level - 1), a);
  rig.rom().put8(rom_palette_index_b + 2u * (level - 1) + 1, b);
}
void set_cram(int i, uint16_t v) { g_machine.vdp.cram[i] = v; }

TEST(GameMazePalette, ColoursFromTheRecordsTheLevelSelects) {
  struct Case {
    uint16_t set;
    int level;
    int a, b;  // the records expected
  };
  const Case cases[] = {{4, 3, 1, 4}, {8, 3, 2, 5}, {16, 3, 2, 5}, {4, 1, 0, 0}, {12, 1, 2, 2}};
  for (const Case& c : cases) {
    GameRig rig;
    rig.units({3});
    put_colour_tables(rig);
    put_palette_index(rig, 3, 1, 4, 2, 5);
    put_palette_index(rig, 1, 0, 0, 2, 2);
    rig.set(ram_maze_set, c.set);
    rig.set(ram_level, uint16_t(c.level));
    for (int i = 0; i < 64; ++i) set_cram(i, 0x0EEE);
    rig.install();
    ASSERT_TRUE(rig.run(0x0010EE).finished);
    SCOPED_TRACE("set " + std::to_string(c.set) + " level " + std::to_string(c.level));
    EXPECT_EQ(GameRig::cram(0), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(GameRig::cram(1 + i), colour(6 * c.a + i)) << "colour " << 1 + i;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(GameRig::cram(7 + i), colour(200 + 9 * c.b + i)) << "colour " << 7 + i;
    EXPECT_EQ(GameRig::cram(16), 0x0EEE);
  }
}

// ---- the drawing ----

constexpr uint16_t kMaze = 9;
constexpr uint16_t kOffset = 60;
constexpr uint16_t kRowsWord = 19;  // n: n + 1 rows are drawn

// Layout row r, 15 bytes. Row 0 ends in 'C', row 1 has the centre piece 34
// in column 10, row 2 the centre piece 38 in column 12; the rest cycle
// through tiles 3-32.
std::vector<uint8_t> layout_row(int r) {
  if (r == 0) return {5, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 67};
  if (r == 1) return {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 34, 1, 2, 1, 0};
  if (r == 2) return {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 38, 3, 3};
  std::vector<uint8_t> row(15);
  for (int j = 0; j < 15; ++j) row[j] = uint8_t((r + j) % 30 + 3);
  return row;
}

// The maze with the layout above, as maze kMaze.
void put_draw_layout(GameRig& rig) {
  rig.rom().put16(rom_maze_table + 4u * kMaze, kOffset);
  rig.rom().put16(rom_maze_table + 4u * kMaze + 2, kRowsWord);
  for (int r = 0; r <= kRowsWord; ++r) {
    const std::vector<uint8_t> row = layout_row(r);
    for (int j = 0; j < 15; ++j) rig.ram8(ram_maze_layout.addr + kOffset + 15u * r + j, row[j]);
  }
  rig.set(ram_maze, kMaze);
}
// The drawing's callees but the palette.
const uint32_t kDrawCallees[] = {0x0008F8, 0x002114, 0x000D88, 0x000E3E, 0x001166, 0x00123C, 0x002838};

// Level 3 of the given maze set with the colour tables in place.
std::function<void(GameRig&)> palette_case(uint16_t set) {
  return [set](GameRig& r) {
    put_colour_tables(r);
    put_palette_index(r, 3, 1, 4, 2, 5);
    r.set(ram_maze_set, set);
    r.set(ram_level, 3);
  };
}

struct DrawRig {
  GameRig rig;
  std::vector<uint32_t> calls;        // fakes in the order they ran
  std::vector<uint16_t> cram63_at;    // colour 63 when each fake ran
  explicit DrawRig(uint16_t demo_flag) {
    rig.units({3});
    for (const uint32_t a : kDrawCallees)
      rig.fake(a, [this, a] {
        calls.push_back(a);
        cram63_at.push_back(GameRig::cram(63));
      });
    put_draw_layout(rig);
    rig.set(ram_maze_set, 8);
    rig.set(ram_level, 3);
    rig.set(ram_demo_flag, demo_flag);
    put_colour_tables(rig);
    put_palette_index(rig, 3, 1, 4, 2, 5);
    // Plane rows past the maze, and the buffer, hold a marker.
    for (uint32_t a = 0x8000; a < 0x9000; a += 2) GameRig::vram_put16(a, 0xEEEE);
    GameRig::vdp_reg(0x8C81);
    GameRig::vdp_reg(0x9011);
    rig.install();
  }
  static uint16_t cell(int r, int c) { return GameRig::vram16(vram_maze_rows + 64u * r + 2u * c); }
  uint16_t copy(int r, int c) const { return rig.ram16(ram_plane_copy.addr + 64u * r + 2u * c); }
};

TEST(GameMazeDraw, RowsAreTheLayoutAndItsMirror) {
  DrawRig d(1);
  ASSERT_TRUE(d.rig.run(0x000FD0).finished);
  // Row 0: 'C' is drawn with priority, mirrored with the flip bit too.
  const uint16_t row0[32] = {0,      5,      3,      3,      3,      3,      3,      3,      3,      3,      3,
                             3,      3,      3,      3,      0x8043, 0x8843, 0x0803, 0x0803, 0x0803, 0x0803, 0x0803,
                             0x0803, 0x0803, 0x0803, 0x0803, 0x0803, 0x0803, 0x0803, 0x0803, 0x0805, 0};
  // Row 1: the centre piece 34 gives tiles 34-37 at mirror cells 23-26; its
  // own mirror cell (20) keeps row 0's word.
  const uint16_t row1[32] = {0,      1,      2,      1,      2,      1,      2,      1,      2,      1,      2,
                             34,     1,      2,      1,      0,      0x0800, 0x0801, 0x0802, 0x0801, 0x0803, 0x0802,
                             0x0801, 0x0022, 0x0023, 0x0024, 0x0025, 0x0802, 0x0801, 0x0802, 0x0801, 0};
  // Row 2: 38 gives 38, 39, 40 at mirror cells 22-24; its own mirror cell
  // (18) keeps row 1's word.
  const uint16_t row2[32] = {0,      3,      3,      3,      3,      3,      3,      3,      3,      3,      3,
                             3,      3,      38,     3,      3,      0x0803, 0x0803, 0x0802, 0x0803, 0x0803, 0x0803,
                             0x0026, 0x0027, 0x0028, 0x0803, 0x0803, 0x0803, 0x0803, 0x0803, 0x0803, 0};
  for (int c = 0; c < 32; ++c) {
    EXPECT_EQ(DrawRig::cell(0, c), row0[c]) << "row 0 cell " << c;
    EXPECT_EQ(DrawRig::cell(1, c), row1[c]) << "row 1 cell " << c;
    EXPECT_EQ(DrawRig::cell(2, c), row2[c]) << "row 2 cell " << c;
  }
  // Plain rows: the layout on the left, flipped in mirror order on the right.
  for (int r = 3; r <= kRowsWord; ++r) {
    const std::vector<uint8_t> row = layout_row(r);
    for (int j = 0; j < 15; ++j) {
      EXPECT_EQ(DrawRig::cell(r, 1 + j), row[j]) << "row " << r << " column " << j;
      EXPECT_EQ(DrawRig::cell(r, 30 - j), row[j] | 0x0800) << "row " << r << " mirror of column " << j;
    }
    EXPECT_EQ(DrawRig::cell(r, 0), 0);
    EXPECT_EQ(DrawRig::cell(r, 31), 0);
  }
  // The RAM copy holds the same words, row for row; nothing past n + 1 rows.
  for (int r = 0; r <= kRowsWord; ++r)
    for (int c = 0; c < 32; ++c) ASSERT_EQ(d.copy(r, c), DrawRig::cell(r, c)) << "row " << r << " cell " << c;
  EXPECT_EQ(DrawRig::cell(kRowsWord + 1, 0), 0xEEEE);
  EXPECT_EQ(d.rig.ram16(ram_plane_copy.addr + 64u * (kRowsWord + 1)), 0);
  EXPECT_EQ(d.rig.get(ram_maze_rows), uint32_t(kRowsWord - 18) << 8);
  // In the demo no label goes under the maze.
  EXPECT_EQ(GameRig::vram16(0x8596), DrawRig::cell(17, 11));
}

TEST(GameMazeDraw, LabelPaletteCallsAndPlaneSize) {
  DrawRig d(0);
  ASSERT_TRUE(d.rig.run(0x000FD0).finished);
  const uint16_t label[10] = {0x21E2, 0x21E3, 0x21E4, 0x21E5, 0, 0, 0x21E6, 0x21E7, 0x21E8, 0x21E9};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(GameRig::vram16(0x8596 + 2u * i), label[i]) << "label cell " << i;
  EXPECT_EQ(GameRig::vram16(0x8596 + 20), DrawRig::cell(17, 21)) << "the label is ten cells";
  EXPECT_EQ(d.copy(17, 11), layout_row(17)[10]) << "the RAM copy keeps the maze under the label";
  // Colours 0-15 from the level's records, then 16-63 from $1A280.
  EXPECT_EQ(GameRig::cram(0), 0);
  EXPECT_EQ(GameRig::cram(1), colour(12));
  EXPECT_EQ(GameRig::cram(15), colour(200 + 45 + 8));
  for (int i = 0; i < 48; ++i) EXPECT_EQ(GameRig::cram(16 + i), colour(300 + i)) << "colour " << 16 + i;
  // The clear first, then the panels after the palette, in order.
  const std::vector<uint32_t> order = {0x0008F8, 0x002114, 0x000D88, 0x000E3E, 0x001166, 0x00123C, 0x002838};
  EXPECT_EQ(d.calls, order);
  ASSERT_EQ(d.cram63_at.size(), order.size());
  EXPECT_NE(d.cram63_at[0], colour(347));
  for (size_t i = 1; i < order.size(); ++i) EXPECT_EQ(d.cram63_at[i], colour(347)) << "call " << i;
  EXPECT_EQ(g_machine.vdp.reg[12], 0x00);
  EXPECT_EQ(g_machine.vdp.reg[16], 0x10);
}

// ---- register contract ----

const ContractRow kDrawRows[] = {
    {"maze palette, set 4", 0x0010EE, "", palette_case(4)},
    {"maze palette, set 8", 0x0010EE, "", palette_case(8)},
    {"maze drawing", 0x000FD0, "D0.l D1.l D2.w D3.w A0.l A1.l A2.l A3.l",
     [](GameRig& r) {
       for (const uint32_t a : kDrawCallees) r.fake(a);
       put_draw_layout(r);
       r.set(ram_level, 1);
     }},
};

TEST(GameMazeDrawContract, RegistersAsTheirRowsSay) {
  for (const ContractRow& row : kDrawRows) expect_contract(row);
}

}  // namespace
