// Maze selection, the level's speed words, the start positions and the
// side-passage scan, on synthetic ROM tables and layouts.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game_qwimble.h"
#include "tests/game/game_contract.h"
#include "tests/game/game_rig.h"

namespace {

// ---- layouts ----

// Layout rows as text, 15 cells each: '#' a wall tile (5), ' ' blank (0),
// '.' dot (1), 'o' power dot (2), 'x' 31, 'a' 42, 'b' 44, '/' 47, 'C' 67.
uint8_t layout_byte(char c) {
  switch (c) {
    case '#': return 5;
    case ' ': return 0;
    case '.': return 1;
    case 'o': return 2;
    case 'x': return 31;
    case 'a': return 42;
    case 'b': return 44;
    case '/': return 47;
    case 'C': return 67;
    default: ADD_FAILURE() << "unknown layout cell '" << c << "'"; return 0;
  }
}

// Puts the layout at byte offset `offset` of the unpacked block and makes
// it maze `maze` with row word n in the maze table.
void put_layout(GameRig& rig, uint16_t maze, uint16_t offset, const std::vector<std::string>& rows, uint16_t n) {
  rig.rom().put16(rom_maze_table + 4u * maze, offset);
  rig.rom().put16(rom_maze_table + 4u * maze + 2, n);
  for (size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 15u) << "row " << r;
    for (size_t j = 0; j < 15; ++j) rig.ram8(ram_maze_layout.addr + offset + 15 * r + j, layout_byte(rows[r][j]));
  }
  rig.set(ram_maze, maze);
}

// ---- rom_000A5A: maze number of the level ----

// Maze table t (0-3) answers 16 t + level for levels 1-40.
void put_maze_tables(GameRig& rig) {
  for (int t = 0; t < 4; ++t)
    for (int level = 1; level <= 40; ++level)
      rig.rom().put16(rom_maze_by_level[t] + 2u * (level - 1), uint16_t(0x100 * (t + 1) + level));
}

TEST(GameMaze, MazeOfTheLevelComesFromTheMazeSetsTable) {
  struct Case {
    uint16_t set, level, maze;
  };
  const Case cases[] = {
      {4, 1, 0x101},  {4, 21, 0x115}, {4, 22, 0x106}, {4, 23, 0x107}, {4, 37, 0x115},
      {8, 1, 0x201},  {8, 22, 0x216}, {12, 22, 0x316}, {12, 5, 0x305}, {16, 22, 0x416},
      {16, 9, 0x409}, {0, 3, 0x403},  // any other set takes the last table
  };
  for (const Case& c : cases) {
    GameRig rig;
    rig.units({2});
    put_maze_tables(rig);
    rig.set(ram_maze_set, c.set);
    rig.set(ram_level, c.level);
    rig.install();
    ASSERT_TRUE(rig.run(0x000A5A).finished);
    EXPECT_EQ(rig.get(ram_maze), c.maze) << "set " << c.set << " level " << c.level;
  }
}

// ---- rom_000AB2: the level's speed words ----

// Player table word i = $0200 + 16 i (16 words), enemy table word i = $0300 + 16 i (13 words).
void put_speed_tables(GameRig& rig) {
  for (uint32_t i = 0; i * 2 + rom_level_speed <= rom_level_speed_last; ++i)
    rig.rom().put16(rom_level_speed + 2 * i, uint16_t(0x0200 + 16 * i));
  for (uint32_t i = 0; i * 2 + rom_enemy_speed <= rom_enemy_speed_last; ++i)
    rig.rom().put16(rom_enemy_speed + 2 * i, uint16_t(0x0300 + 16 * i));
}

TEST(GameMaze, SpeedWordsFollowLevelAndSetting3) {
  struct Case {
    uint16_t level, setting3, player, enemy;
  };
  const Case cases[] = {
      {1, 4, 0x0200, 0x0300},          // first entries, no adjustment
      {5, 4, 0x0210, 0x0340},          // one player word per four levels
      {70, 8, 0x02F0 - 4, 0x03C0 - 8}, // both past their tables: the last words ($1A512, $1A52C)
      {13, 12, 0x0230 + 12, 0x03C0 + 16},
      {14, 16, 0x0230 + 32, 0x03C0 + 40},  // the last enemy word exactly, then clamped
      {3, 0, 0x0200 + 32, 0x0320 + 40},    // any other setting counts as the fastest
  };
  for (const Case& c : cases) {
    GameRig rig;
    rig.units({2});
    put_speed_tables(rig);
    rig.set(ram_level, c.level);
    rig.set(ram_setting3, c.setting3);
    rig.install();
    ASSERT_TRUE(rig.run(0x000AB2).finished);
    SCOPED_TRACE("level " + std::to_string(c.level) + " setting " + std::to_string(c.setting3));
    EXPECT_EQ(rig.get(ram_base_speed), c.player);
    EXPECT_EQ(rig.get(ram_player_speed.at(0)), c.player);
    EXPECT_EQ(rig.get(ram_player_speed.at(1)), c.player);
    EXPECT_EQ(rig.get(ram_enemy_speed.at(3)), c.enemy);
    EXPECT_EQ(rig.get(ram_enemy_speed.at(2)), c.enemy + 1u);
    EXPECT_EQ(rig.get(ram_enemy_speed.at(1)), c.enemy + 2u);
    EXPECT_EQ(rig.get(ram_enemy_speed.at(0)), c.enemy + 3u);
  }
}

// ---- rom_000B46: start positions ----

// 'C' on row 3; column 14 zero from row 11 on (rows 9 and 10 are walls).
const std::vector<std::string> kStartLayout = {
    "##############.", "#.............#", "#.............#", "#......###....C", "#.............#",
    "#.............#", "#.............#", "#.............#", "#.............#", "#.............#",
    "#.............#", "#............. ", "###############",
};

void put_templates(GameRig& rig) {
  for (uint16_t s = slot_enemy0; s <= slot_bonus; ++s) {
    for (uint16_t f = 0; f < kObjSize; f += 2) {
      rig.ram16(ram_obj_field(s, f, ram_objects_b).addr, uint16_t(0x1000 + 0x100 * (s - slot_enemy0) + f));
      rig.ram16(ram_obj_field(s, f).addr, 0xEEEE);
    }
  }
}

GameRig* start_rig(uint16_t maze, uint16_t mode) {
  GameRig* rig = new GameRig;
  rig->units({2});
  put_layout(*rig, maze, 30, kStartLayout, 12);
  put_templates(*rig);
  rig->set(ram_game_mode, mode);
  rig->install();
  return rig;
}

TEST(GameMaze, EnemiesStartOnTheCRowAndPlayersBelow) {
  std::unique_ptr<GameRig> rig(start_rig(5, kModeOnePlayer));
  ASSERT_TRUE(rig->run(0x000B46).finished);
  // 'C' on row 3: ((($15E + 3 x 64 - 94) >> 3) + 116) << 5.
  const uint16_t enemy_y[4] = {0x1580, 0x1900, 0x1C80, 0x2000};
  for (uint16_t i = 0; i < 4; ++i) {
    const uint16_t s = uint16_t(slot_enemy0 + i);
    EXPECT_EQ(rig->obj(s, obj_y), enemy_y[i]) << "slot " << s;
    EXPECT_EQ(rig->ram16(ram_obj_field(s, obj_y, ram_objects_b).addr), enemy_y[i]) << "template " << s;
    for (const uint16_t f : {obj_x, obj_attr, obj_link})
      EXPECT_EQ(rig->obj(s, f), rig->ram16(ram_obj_field(s, f, ram_objects_b).addr)) << "slot " << s << " +" << f;
    EXPECT_EQ(rig->obj(s, obj_hidden), 0xEEEE) << "slot " << s << " hidden flag untouched";
  }
  EXPECT_EQ(rig->get(ram_door_row), 0x1580u);
  // Zero in column 14 on row 11: ((($15E + 11 x 64 + $40 - 30) >> 3) + 116) << 5 = $1E80.
  for (uint16_t s = slot_player1; s < slot_player1 + 4; ++s) {
    EXPECT_EQ(rig->obj(s, obj_y), 0x1E80) << "slot " << s;
    EXPECT_EQ(rig->ram16(ram_obj_field(s, obj_y, ram_objects_b).addr), 0x1E80) << "template " << s;
    for (const uint16_t f : {obj_attr, obj_link})
      EXPECT_EQ(rig->obj(s, f), rig->ram16(ram_obj_field(s, f, ram_objects_b).addr)) << "slot " << s << " +" << f;
  }
  // Below mode 12 the bonus item's x is set, and player 1 keeps its template x.
  EXPECT_EQ(rig->obj(slot_bonus, obj_x), 0x1F00);
  EXPECT_EQ(rig->obj(slot_player1, obj_x), rig->ram16(ram_obj_field(slot_player1, obj_x, ram_objects_b).addr));
  EXPECT_EQ(rig->obj(slot_player2, obj_x), rig->ram16(ram_obj_field(slot_player2, obj_x, ram_objects_b).addr));
  EXPECT_EQ(rig->obj(slot_bonus, obj_y), 0xEEEE);
}

TEST(GameMaze, Mazes20And34StartThePlayersFiveRowsLower) {
  for (const uint16_t maze : {20, 34, 19, 21}) {
    std::unique_ptr<GameRig> rig(start_rig(maze, kModeAlternate));
    ASSERT_TRUE(rig->run(0x000B46).finished);
    const uint16_t y = (maze == 20 || maze == 34) ? 0x2380 : 0x1E80;
    EXPECT_EQ(rig->obj(slot_player1, obj_y), y) << "maze " << maze;
    EXPECT_EQ(rig->obj(slot_enemy0, obj_y), 0x1580) << "maze " << maze;
    EXPECT_EQ(rig->obj(slot_bonus, obj_x), 0x1F00) << "mode 8 counts as below 12";
  }
}

TEST(GameMaze, SimultaneousModesStartThePlayers16PixelsApart) {
  for (const uint16_t mode : {kModeTogether, kModeTogetherSum}) {
    std::unique_ptr<GameRig> rig(start_rig(5, mode));
    ASSERT_TRUE(rig->run(0x000B46).finished);
    EXPECT_EQ(rig->obj(slot_player1, obj_x), 0x1E00) << "mode " << mode;
    EXPECT_EQ(rig->obj(slot_player2, obj_x), 0x2000) << "mode " << mode;
    EXPECT_EQ(rig->obj(slot_bonus, obj_x), 0xEEEE) << "mode " << mode;
    EXPECT_EQ(rig->ram16(ram_obj_field(slot_player1, obj_x, ram_objects_b).addr),
              0x1000 + 0x400 + obj_x) << "the template keeps its x";
  }
}

// ---- rom_000C8A: side passages ----

struct Passage {
  uint16_t y, left, right;
};
struct PassageCase {
  const char* what;
  std::vector<std::string> rows;
  std::vector<Passage> passages;
};

// Row 2 is a passage candidate: column 1 open, walls above and below. The
// row above stops its walk at column 7 (a blank), the row below at column 5.
const PassageCase kPassageCases[] = {
    {"one passage",
     {"###############", "#######  ......", "#..............", "#####..........", "###############"},
     {{0x1580, 0x00A8, 0x0148}}},
    {"a 47 in the measured stretch",
     {"###############", "#######  ......", "#../...........", "#####..........", "###############"},
     {}},
    {"a 47 past the measured stretch",
     {"###############", "#######  ......", "#...../........", "#####..........", "###############"},
     {{0x1580, 0x00A8, 0x0148}}},
    // The blank cell's own row is no passage: 31 above it.
    {"blank above column 1",
     {"#x#############", "#  ####  ......", "#..............", "#####..........", "###############"},
     {}},
    {"31 below column 1",
     {"###############", "#######  ......", "#..............", "#x###..........", "###############"},
     {}},
    {"31 above column 1",
     {"###############", "#x#####  ......", "#..............", "#####..........", "###############"},
     {}},
    {"blank below column 1",
     {"###############", "#######  ......", "#..............", "# ###..........", "#x#############"},
     {}},
    {"column 1 a wall",
     {"###############", "#######  ......", "##.............", "#####..........", "###############"},
     {}},
    {"power dot in column 1",
     {"###############", "#######  ......", "#o.............", "#####..........", "###############"},
     {{0x1580, 0x00A8, 0x0148}}},
    // Above stops at the 42 in column 4 (D2 9), below at the 44 in column 6 (D2 7).
    {"stops at 42 and 44",
     {"###############", "####a##########", "#..............", "######b########", "###############"},
     {{0x1580, 0x00A0, 0x0150}}},
    // No stop above (D4 0) and only a 44 below: nothing.
    {"44 below without a stop above",
     {"###############", "###############", "#..............", "######b########", "###############"},
     {}},
    {"four passages",
     {"###############", "#######  ......", "#..............", "#######  ......", "#..............",
      "#######  ......", "#..............", "#######  ......", "#..............", "#######  ......"},
     {{0x1580, 0x00B8, 0x0138}, {0x1780, 0x00B8, 0x0138}, {0x1980, 0x00B8, 0x0138}, {0x1B80, 0x00B8, 0x0138}}},
};

TEST(GameMaze, SidePassagesFromTheLayout) {
  for (const PassageCase& c : kPassageCases) {
    SCOPED_TRACE(c.what);
    GameRig rig;
    rig.units({2});
    put_layout(rig, 7, 45, c.rows, uint16_t(c.rows.size()));
    for (uint16_t a = 0x1054; a < 0x106C; a += 2) rig.ram16(kGameRamBase + a, 0xEEEE);
    rig.ram16(ram_bonus_active.addr, 0xEEEE);
    rig.install();
    ASSERT_TRUE(rig.run(0x000C8A).finished);
    const size_t n = c.passages.size();
    for (size_t k = 0; k < 4; ++k) {
      const uint16_t i = uint16_t(k);
      if (k < n) {
        EXPECT_EQ(rig.get(ram_side_rows.at(i)), c.passages[k].y) << "passage " << k;
        EXPECT_EQ(rig.get(ram_side_left.at(i)), c.passages[k].left) << "passage " << k;
        EXPECT_EQ(rig.get(ram_side_right.at(i)), c.passages[k].right) << "passage " << k;
      } else {
        EXPECT_EQ(rig.get(ram_side_rows.at(i)), 0u) << "row word " << k;
      }
    }
    // The bounds table gets one zero word per missing passage after the
    // last pair; its later words keep what they held.
    const uint32_t after = ram_side_left.at(uint16_t(n)).addr;
    for (size_t w = 0; w < 4 - n; ++w) EXPECT_EQ(rig.ram16(after + 2 * w), 0) << "zero word " << w;
    for (uint32_t a = after + 2 * (4 - n); a < ram_bonus_active.addr; a += 2)
      EXPECT_EQ(rig.ram16(a), 0xEEEE) << std::hex << a;
    EXPECT_EQ(rig.get(ram_bonus_active), 0xEEEEu);
  }
}

// One passage, spelled out word by word.
TEST(GameMaze, OnePassageLeavesItsWordsAndZerosAfterThem) {
  GameRig rig;
  rig.units({2});
  put_layout(rig, 7, 45, kPassageCases[0].rows, 5);
  for (uint16_t a = 0x1054; a < 0x106C; a += 2) rig.ram16(kGameRamBase + a, 0xEEEE);
  rig.install();
  ASSERT_TRUE(rig.run(0x000C8A).finished);
  const uint16_t expected[12] = {0x1580, 0, 0, 0, 0x00A8, 0x0148, 0, 0, 0, 0xEEEE, 0xEEEE, 0xEEEE};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(rig.ram16(0xFF1054 + 2 * i), expected[i]) << "word " << i;
}

}  // namespace

namespace {

// ---- register contract ----

const ContractRow kMazeRows[] = {
    {"maze of the level, set 4 folded", 0x000A5A, "",
     [](GameRig& r) {
       put_maze_tables(r);
       r.set(ram_maze_set, 4);
       r.set(ram_level, 30);
     }},
    {"maze of the level, set 12", 0x000A5A, "",
     [](GameRig& r) {
       put_maze_tables(r);
       r.set(ram_maze_set, 12);
       r.set(ram_level, 2);
     }},
    {"speed words, clamped", 0x000AB2, "D0.w D1.w D2.w A0.l A1.l",
     [](GameRig& r) {
       put_speed_tables(r);
       r.set(ram_level, 70);
       r.set(ram_setting3, 8);
     }},
    {"start positions, one player", 0x000B46, "D0.w D1.w D2.l A0.l A1.l A2.l",
     [](GameRig& r) {
       put_layout(r, 20, 30, kStartLayout, 12);
       r.set(ram_game_mode, kModeOnePlayer);
     }},
    {"start positions, together", 0x000B46, "D0.w D1.w D2.l A0.l A1.l A2.l",
     [](GameRig& r) {
       put_layout(r, 5, 30, kStartLayout, 12);
       r.set(ram_game_mode, kModeTogetherSum);
     }},
    {"side passages, four", 0x000C8A, "D0.w D1.w D2.l D3.l D4.w D5.l A0.l A1.l A2.l A3.l A4.l",
     [](GameRig& r) { put_layout(r, 7, 45, kPassageCases[11].rows, 10); }},
    {"side passages, one", 0x000C8A, "D0.w D1.w D2.l D3.l D4.w D5.l A0.l A1.l A2.l A3.l A4.l",
     [](GameRig& r) { put_layout(r, 7, 45, kPassageCases[0].rows, 5); }},
};

TEST(GameMazeContract, RegistersAsTheirRowsSay) {
  for (const ContractRow& row : kMazeRows) expect_contract(row);
}

}  // namespace

namespace {

TEST(GameMazeEntries, EachEntryDispatchesToItsTranslatedRoutine) {
  struct Row {
    uint32_t address;
    RoutineFn routine;
  };
  const Row rows[] = {{0x00050A, rom_00050A}, {0x000A5A, rom_000A5A}, {0x000AB2, rom_000AB2}, {0x000B46, rom_000B46},
                      {0x000C8A, rom_000C8A}, {0x000FD0, rom_000FD0}, {0x0010EE, rom_0010EE}};
  size_t count = 0;
  const DispatchEntry* table = game_qwimble_entries(&count);
  for (const Row& row : rows) {
    const DispatchEntry* found = nullptr;
    for (size_t i = 0; i < count; ++i)
      if (table[i].address == row.address) found = &table[i];
    ASSERT_NE(found, nullptr) << game_entry_name(row.address);
    EXPECT_EQ(found->routine, row.routine) << game_entry_name(row.address);
  }
  // And through the dispatcher: the maze choice runs natively, with no miss.
  GameRig rig;
  rig.all_units();
  put_maze_tables(rig);
  rig.set(ram_maze_set, 8);
  rig.set(ram_level, 4);
  rig.install();
  const GameRun run = rig.run(0x000A5A);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(rig.misses(), 0);
  EXPECT_GT(run.insns, 5u);
  EXPECT_EQ(rig.get(ram_maze), 0x204u);
}

}  // namespace
