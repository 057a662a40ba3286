// Unit 9's bonus item: waiting for its thresholds, the points countdown, the
// entrance (row, side, kind), the rhythm of its steps and the bounce, its
// steering at tile boundaries and its leaving, with the real random draw,
// tile read-back and mover; the sound command is the rig's fake.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "tests/game/game_contract.h"
#include "tests/game/game_native_rows.h"
#include "tests/game/game_rig.h"

namespace {

// The addresses of the routine that each test runs once per frame and of the tile read-back that
// some tests fake.
constexpr uint32_t kBonus = 0x00284C, kReadBack = 0x003AC6;
// Position words with five fraction bits: the rows lie at 160, 208 and 256 pixels.
constexpr uint16_t kRow0 = 0x1400, kRow1 = 0x1A00, kRow3 = 0x2000;

// Turns whole pixels into a position word of 1/32 pixel units, so at(200) is 0x1900. Values of
// 2048 and up would lose their top bits.
uint16_t at(int v) { return uint16_t(v << 5); }

// Puts the item in its waiting state, hidden and inactive, with thresholds 70 and 170. The fake
// read-back captures this, so a rig built with it must stay where it was constructed.
struct BonusRig {
  GameRig rig;
  GameRig::SoundLog* sound = nullptr;
  // randoms: the random table's first bytes; bounce: the bounce table.
  explicit BonusRig(std::vector<uint8_t> randoms = {0}, std::vector<uint16_t> bounce = {0, 0, 0, 0xFFFF},
                    bool fake_read_back = false) {
    rig.units({9, 12, 14, 15});
    sound = &rig.fake_sound();
    // Bytes after the given list are 1, so a test that draws more often than it lists still gets a
    // fixed, nonzero value.
    for (uint32_t i = 0; i < 256; ++i) rig.rom().put8(rom_random_table + i, i < randoms.size() ? randoms[i] : 1);
    for (size_t i = 0; i < bounce.size(); ++i) rig.rom().put16(rom_bounce_heights + 2 * uint32_t(i), bounce[i]);
    if (fake_read_back)
      rig.fake(kReadBack, [this] {
        // The low nibble of D0 holds the direction asked about. The answer goes into D3, 0 for
        // open and 3 for closed, and the lowest set bit of the nibble is cleared, so the caller
        // does not get D0 back unchanged.
        const uint16_t d = uint16_t(g_cpu.d[0] & 0xF);
        tried.push_back(d);
        g_cpu.d[3] = open.count(d) ? 0 : 3;
        g_cpu.d[0] &= ~uint32_t(d & uint16_t(-int16_t(d)));
      });
    rig.install();
    rig.set(ram_random_ptr, rom_random_table);
    // With this scroll value the entry y equals the side row itself; TheEntryRowAndSide uses
    // another value to show the shift.
    rig.set(ram_vscroll, kScrollHome);
    rig.set(ram_level, 1);
    rig.set(ram_side_rows.at(0), kRow0);
    rig.set(ram_side_rows.at(1), kRow1);
    // An empty row: a draw that picks it falls back to row 0, as the draw of 4 in
    // TheEntryRowAndSide shows.
    rig.set(ram_side_rows.at(2), 0);
    rig.set(ram_side_rows.at(3), kRow3);
    rig.set(ram_bonus_threshold.at(0), 70);
    rig.set(ram_bonus_threshold.at(1), 170);
    // Gives the home cell its y of 200 in the steering tests.
    rig.set(ram_door_row, at(200));
    // Hidden also stops the points countdown. A visible item with a count of 0 would wrap to
    // 0xFFFF and block the entrance.
    rig.set_obj(slot_bonus, obj_hidden, 1);
    rig.set(ram_bounce_ptr, rom_bounce_heights);
  }
  // Directions asked of the fake read-back, in call order, repeats included.
  std::vector<uint16_t> tried;
  // Directions the fake reports as open; left empty, all are closed and the item can only keep its
  // course.
  std::set<uint16_t> open;
  GameRun frame() { return rig.run(kBonus); }
  uint16_t field(uint16_t f) const { return rig.obj(slot_bonus, f); }
  uint32_t active() const { return rig.get(ram_bonus_active); }
  // The item moving at (x, y) in whole pixels with direction dir and tile
  // progress p, the bounce table at its start.
  void moving(int x, int y, uint16_t dir, uint16_t p) {
    // Leaves the bounce pointer alone. A progress of 0x100 means standing on a tile boundary, so
    // the next frame starts with a steering decision.
    rig.set(ram_bonus_active, 1);
    rig.set_obj(slot_bonus, obj_hidden, 0);
    rig.set_obj(slot_bonus, obj_x, at(x));
    rig.set_obj(slot_bonus, obj_y, at(y));
    rig.set(ram_bonus_dir, dir);
    rig.set(ram_bonus_progress, p);
  }
};

// ---- waiting ----

TEST(Unit09Bonus, AThresholdOfZeroMatchesBeforeAnyDot) {
  BonusRig s;
  s.rig.set(ram_bonus_threshold.at(0), 0);
  ASSERT_TRUE(s.frame().finished);
  EXPECT_EQ(s.active(), 1u);
  // 0xFFFF marks a threshold as used up, so the same dot count cannot match it again.
  EXPECT_EQ(s.rig.get(ram_bonus_threshold.at(0)), 0xFFFFu);
  EXPECT_EQ(s.field(obj_hidden), 0);
}

// One waiting frame consumes at most one threshold: with both at 70 the first becomes 0xFFFF and
// the second keeps its 70 for a later frame.
TEST(Unit09Bonus, EqualThresholdsAreUsedUpInTwoWaitingFrames) {
  BonusRig s;
  s.rig.set(ram_dots_eaten, 70);
  s.rig.set(ram_bonus_threshold.at(1), 70);
  ASSERT_TRUE(s.frame().finished);
  EXPECT_EQ(s.rig.get(ram_bonus_threshold.at(0)), 0xFFFFu);
  EXPECT_EQ(s.rig.get(ram_bonus_threshold.at(1)), 70u);
  // The item leaves; the count still says 70 in the next waiting frame.
  s.rig.set(ram_bonus_active, 0);
  s.rig.set_obj(slot_bonus, obj_hidden, 1);
  ASSERT_TRUE(s.frame().finished);
  EXPECT_EQ(s.rig.get(ram_bonus_threshold.at(1)), 0xFFFFu);
  EXPECT_EQ(s.active(), 1u);
  // No third match.
  s.rig.set(ram_bonus_active, 0);
  s.rig.set_obj(slot_bonus, obj_hidden, 1);
  ASSERT_TRUE(s.frame().finished);
  EXPECT_EQ(s.active(), 0u);
}

// The threshold is consumed although the points are still visible, but no entrance follows. The
// frame runs the ordinary movement instead and leaves the count at 50.
TEST(Unit09Bonus, AThresholdReachedWhileThePointsShowMovesThemWithoutAnEntrance) {
  BonusRig s({0}, {0x10, 0x18, 0x20, 0xFFFF});
  s.rig.set(ram_dots_eaten, 170);
  s.rig.set_obj(slot_bonus, obj_hidden, 0);
  s.rig.set_obj(slot_bonus, obj_state, 50);
  s.rig.set_obj(slot_bonus, obj_x, at(140));
  s.rig.set_obj(slot_bonus, obj_y, at(150));
  s.rig.set_obj(slot_bonus, obj_attr, 0x6190);
  s.rig.set(ram_bonus_dir, dir_right);
  s.rig.set(ram_bonus_progress, 0x40);
  s.rig.set(ram_bounce_ptr, rom_bounce_heights + 2);
  ASSERT_TRUE(s.frame().finished);
  EXPECT_EQ(s.active(), 0u);
  EXPECT_EQ(s.rig.get(ram_bonus_threshold.at(1)), 0xFFFFu);
  // One step is 12/32 of a pixel.
  EXPECT_EQ(s.field(obj_x), at(140) + 12);
  // The pointer stands on the second word, so 0x18 is added back and the next word, 0x20, is taken
  // off: a net 8 units up.
  EXPECT_EQ(s.field(obj_y), at(150) + 0x18 - 0x20);
  EXPECT_EQ(s.field(obj_attr), 0x6190);
  EXPECT_EQ(s.field(obj_state), 50);
  EXPECT_EQ(s.rig.get(ram_bonus_progress), 0x4Cu);
}

TEST(Unit09Bonus, ThePointsCountdown) {
  struct Case {
    uint16_t count, hidden;
    uint16_t count_after, hidden_after;
  };
  // Hiding is decided after the decrement: 1 becomes 0 and hides, while 0 wraps to 0xFFFF and
  // stays visible. A hidden item keeps its count of 7.
  for (const Case& c : {Case{120, 0, 119, 0}, Case{1, 0, 0, 1}, Case{0, 0, 0xFFFF, 0}, Case{7, 1, 7, 1}}) {
    BonusRig s;
    s.rig.set(ram_dots_eaten, 5);
    s.rig.set_obj(slot_bonus, obj_state, c.count);
    s.rig.set_obj(slot_bonus, obj_hidden, c.hidden);
    // A marker whose low word, 0x5678, must turn up in the progress word below.
    g_cpu.d[6] = 0x12345678;
    ASSERT_TRUE(s.frame().finished);
    EXPECT_EQ(s.field(obj_state), c.count_after) << c.count;
    EXPECT_EQ(s.field(obj_hidden), c.hidden_after) << c.count;
    // While waiting the direction word takes the dot count and the progress
    // whatever D6 held.
    EXPECT_EQ(s.rig.get(ram_bonus_dir), 5u);
    EXPECT_EQ(s.rig.get(ram_bonus_progress), 0x5678u);
  }
}

// ---- the entrance ----

TEST(Unit09Bonus, TheEntryRowAndSide) {
  struct Case {
    uint8_t random;
    uint16_t row;
    uint16_t x, dir;
  };
  // Bits 1 and 2 of the draw pick the row, so 0xF9 acts like 0. Rows 0 and 2 enter at the left, x
  // 132, heading right; rows 1 and 3 at the right, x 364, heading left.
  const Case cases[] = {{0, kRow0, 0x1080, dir_right}, {2, kRow1, 0x2D80, dir_left}, {4, kRow0, 0x1080, dir_right},
                        {6, kRow3, 0x2D80, dir_left},  {0xF9, kRow0, 0x1080, dir_right}};
  for (const Case& c : cases) {
    BonusRig s({c.random}, {0, 0, 0});
    s.rig.set(ram_vscroll, 0x0300);
    s.rig.set(ram_bonus_threshold.at(0), 0);
    ASSERT_TRUE(s.frame().finished);
    // The scroll beyond 0x100 is taken off the row: 0x1400 - 0x200 gives 0x1200.
    const uint16_t y = uint16_t(c.row - (0x0300 - 0x100));
    EXPECT_EQ(s.rig.get(ram_bonus_start_x), c.x) << int(c.random);
    EXPECT_EQ(s.rig.get(ram_bonus_start_y), y) << int(c.random);
    EXPECT_EQ(s.field(obj_y), y) << int(c.random);
    // The entrance frame already takes the first step, while the stored start point stays without
    // it.
    EXPECT_EQ(s.field(obj_x), c.dir == dir_right ? c.x + 12 : c.x - 12) << int(c.random);
    EXPECT_EQ(s.rig.get(ram_bonus_dir), c.dir) << int(c.random);
    EXPECT_EQ(s.rig.get(ram_bonus_pref_h), c.dir) << int(c.random);
    EXPECT_EQ(s.rig.get(ram_bonus_progress), 12u);
    EXPECT_EQ(s.rig.get(ram_bonus_arrivals), 0u);
  }
}

TEST(Unit09Bonus, TheKinds) {
  struct Case {
    uint16_t level, maze_set;
    std::vector<uint8_t> randoms;  // the first is the entry draw
    uint16_t kind;
  };
  // Levels 1 and 7, and level 12 in the last maze set, give level - 1. Higher levels draw: the low
  // three bits count, or the low four in the last set, zero draws again, and the kind is the draw
  // - 1. So 8 and 0x10 are skipped and 3 gives kind 2; in the last set 15 gives 13, the same as
  // 14.
  const Case cases[] = {
      {1, 0, {0}, 0},           {7, 0, {0}, 6},           {9, 0, {0, 5}, 4},          {9, 0, {0, 8, 0x10, 3}, 2},
      {12, kMazeSetLast, {0}, 11}, {15, kMazeSetLast, {0, 14}, 13}, {20, kMazeSetLast, {0, 15}, 13},
      {15, kMazeSetLast, {0, 0x30, 3}, 2},
  };
  for (const Case& c : cases) {
    BonusRig s(c.randoms, {0, 0, 0});
    s.rig.set(ram_level, c.level);
    s.rig.set(ram_maze_set, c.maze_set);
    s.rig.set(ram_bonus_threshold.at(0), 0);
    ASSERT_TRUE(s.frame().finished) << c.level;
    EXPECT_EQ(s.rig.get(ram_bonus_kind), c.kind) << c.level << "/" << c.maze_set;
    // Each kind's tiles start 4 after the previous kind's, so kind 2 has 0x6160.
    EXPECT_EQ(s.field(obj_attr), 0x6158 + 4 * c.kind) << c.level << "/" << c.maze_set;
  }
}

TEST(Unit09Bonus, TheEntranceFrameAddsTheFirstBounceWordBack) {
  BonusRig s({0}, {0x30, 0x50, 0x20, 0xFFFF});
  s.rig.set(ram_bonus_threshold.at(0), 0);
  ASSERT_TRUE(s.frame().finished);
  // No height was taken off before this frame, yet 0x30 is added before 0x50 comes off: 0x1400
  // becomes 0x13E0.
  EXPECT_EQ(s.field(obj_y), kRow0 + 0x30 - 0x50);
  EXPECT_EQ(s.rig.get(ram_bounce_ptr), rom_bounce_heights + 2);
  EXPECT_EQ(s.rig.get(ram_choice_flag), 0u) << "$2A4E is cleared as a word";
}

// ---- the moving frames ----

TEST(Unit09Bonus, TheRhythmOfTheSteps) {
  BonusRig s({0}, {0, 0, 0, 0, 0, 0, 0, 0});
  s.rig.set(ram_bonus_threshold.at(0), 0);
  std::vector<uint32_t> progress;
  for (int f = 0; f < 66; ++f) {
    // Without this reset 66 frames would run past the eight words of the table.
    s.rig.set(ram_bounce_ptr, rom_bounce_heights);  // a bounce of 0 throughout
    ASSERT_TRUE(s.frame().finished);
    progress.push_back(s.rig.get(ram_bonus_progress));
  }
  // 21 steps of 12 reach 252. The next makes 264, which passes 256 and leaves 8; the following lap
  // leaves 4, and the third lands exactly on 256, which is kept as 0x100.
  for (int f = 0; f < 21; ++f) EXPECT_EQ(progress[size_t(f)], 12u * uint32_t(f + 1)) << f;
  EXPECT_EQ(progress[21], 8u);
  EXPECT_EQ(progress[42], 4u);
  EXPECT_EQ(progress[63], 0x100u) << "a frame ending exactly on the boundary";
  EXPECT_EQ(progress[64], 12u) << "decided at the start of the next frame";
  // Crossing a boundary splits a step but loses none of it: all 66 steps count in full.
  EXPECT_EQ(s.field(obj_x), 0x1080 + 66 * 12);
  EXPECT_EQ(s.rig.get(ram_bonus_dir), dir_right);
}

TEST(Unit09Bonus, NoDecisionOutsideTheMiddle) {
  // Both positions stand on a boundary, where the item would otherwise ask for directions. Near
  // the sides it keeps its course without one read-back.
  for (const int x : {147, 349}) {
    BonusRig s({0}, {0, 0}, true);
    s.moving(x, 200, x < 200 ? dir_left : dir_right, 0x100);
    ASSERT_TRUE(s.frame().finished);
    EXPECT_TRUE(s.tried.empty()) << x;
    EXPECT_EQ(s.rig.get(ram_bonus_dir), x < 200 ? dir_left : dir_right) << x;
  }
}

TEST(Unit09Bonus, TargetsTheHomeCellThenTheStartPoint) {
  struct Case {
    const char* what;
    int x, y;
    uint16_t dir, arrivals, arrived;
    uint16_t dir_after, arrivals_after, arrived_after;
  };
  // The larger distance decides the axis, and turning straight back is not allowed. At (220, 200)
  // heading left, right would be a reversal, so the item goes down, the choice when the rows are
  // equal. Reaching home counts an arrival and sets the flag; the next decision away from home
  // clears it. In the last row both distances are 100, and left would be a reversal, so up follows
  // whichever axis comes first.
  const Case cases[] = {
      // Home at (252, 200): right of the item, same row.
      {"home, turning off a wrong way", 220, 200, dir_left, 0, 0, dir_down, 0, 0},
      {"home, on the way", 220, 200, dir_right, 0, 0, dir_right, 0, 0},
      {"home reached: the preferred left is not tried", 252, 200, dir_right, 2, 0, dir_down, 3, 1},
      {"home row, arrived: vertical first", 220, 200, dir_right, 2, 1, dir_down, 2, 0},
      {"home, far below", 250, 300, dir_left, 0, 0, dir_up, 0, 0},
      // Start point (132, 200) after four arrivals.
      {"start, to the left", 220, 210, dir_left, 4, 0, dir_left, 4, 0},
      {"start, far below", 150, 300, dir_up, 4, 1, dir_up, 4, 0},
      {"start, straight below", 132 + 100, 300, dir_right, 5, 0, dir_up, 5, 0},
  };
  for (const Case& c : cases) {
    BonusRig s({0}, {0, 0});
    s.rig.set(ram_bonus_start_x, 0x1080);
    s.rig.set(ram_bonus_start_y, at(200));
    s.rig.set(ram_bonus_arrivals, c.arrivals);
    s.rig.set(ram_bonus_arrived, c.arrived);
    s.moving(c.x, c.y, c.dir, 0x100);
    ASSERT_TRUE(s.frame().finished) << c.what;
    EXPECT_EQ(s.rig.get(ram_bonus_dir), c.dir_after) << c.what;
    EXPECT_EQ(s.rig.get(ram_bonus_arrivals), c.arrivals_after) << c.what;
    EXPECT_EQ(s.rig.get(ram_bonus_arrived), c.arrived_after) << c.what;
  }
}

// A preferred direction that would reverse the item is not tried; as second choice the current
// direction stands in for it. Then the two directions across the current course are searched,
// higher bit first, until one is open. If none is, the direction stays.
TEST(Unit09Bonus, SearchOrders) {
  struct Case {
    const char* what;
    int x, y;
    uint16_t dir;
    std::set<uint16_t> open;
    std::vector<uint16_t> tried;
    uint16_t dir_after;
  };
  // Home (252, 200). From (220, 200) the item goes horizontally first
  // (preferred right, then down); from (250, 300) vertically first
  // (preferred up, then right).
  const Case cases[] = {
      {"h: preferred, vertical, search", 220, 200, dir_right, {}, {8, 2, 2, 1}, dir_right},
      {"h: preferred, current, search", 220, 200, dir_up, {}, {8, 1, 8, 4}, dir_up},
      {"h: the search finds left", 220, 200, dir_up, {dir_left}, {8, 1, 8, 4}, dir_left},
      {"v: preferred, current, search", 250, 300, dir_left, {}, {1, 4, 2, 1}, dir_left},
      {"v: the search finds down", 250, 300, dir_left, {dir_down}, {1, 4, 2}, dir_down},
      {"v: horizontal, search", 250, 300, dir_down, {}, {8, 8, 4}, dir_down},
  };
  for (const Case& c : cases) {
    BonusRig s({0}, {0, 0}, true);
    s.open = c.open;
    s.moving(c.x, c.y, c.dir, 0x100);
    ASSERT_TRUE(s.frame().finished) << c.what;
    EXPECT_EQ(s.tried, c.tried) << c.what;
    EXPECT_EQ(s.rig.get(ram_bonus_dir), c.dir_after) << c.what;
  }
}

TEST(Unit09Bonus, TheLeavingFrameStillBouncesAndMaySendTheSound) {
  BonusRig s({0}, {0x40, 0xFFFF, 0x30});
  s.moving(0x16B, 200, dir_right, 0x20);
  // 363 pixels and 24/32: the step of 12 carries it to 364, the right edge, where it leaves.
  s.rig.set_obj(slot_bonus, obj_x, uint16_t(at(0x16B) + 0x18));
  ASSERT_TRUE(s.frame().finished);
  EXPECT_EQ(s.active(), 0u);
  EXPECT_EQ(s.field(obj_hidden), 1);
  EXPECT_EQ(s.sound->commands, (std::vector<uint8_t>{snd_bounce}));
  EXPECT_EQ(s.rig.get(ram_bounce_ptr), rom_bounce_heights);
  // The first word is added back, but the next is the end mark, which sends the sound and restarts
  // the table, so nothing is taken off.
  EXPECT_EQ(s.field(obj_y), at(200) + 0x40);
  // Leaving to the left at 132.
  BonusRig l({0}, {0, 0});
  // The step from 133 pixels ends within pixel 132, the left edge. This table has no end mark
  // among the words read, so no sound is sent.
  l.moving(0x85, 200, dir_left, 0x20);
  ASSERT_TRUE(l.frame().finished);
  EXPECT_EQ(l.active(), 0u);
  EXPECT_TRUE(l.sound->commands.empty());
}

// After a restart of the bounce cycle the next frame adds the first word
// back although no height was taken off: the base y creeps by it.
TEST(Unit09Bonus, TheFrameAfterARestartAddsTheFirstWordBack) {
  BonusRig s({0}, {0x10, 0xFFFF});
  s.moving(200, 200, dir_left, 0x20);
  for (int f = 1; f <= 2; ++f) {
    ASSERT_TRUE(s.frame().finished);
    // The end mark follows the only height, so each frame restarts the cycle: y goes from 0x1900
    // to 0x1910 to 0x1920.
    EXPECT_EQ(s.field(obj_y), at(200) + 0x10 * f) << f;
    EXPECT_EQ(s.rig.get(ram_bounce_ptr), rom_bounce_heights) << f;
  }
  EXPECT_EQ(s.sound->commands, (std::vector<uint8_t>{snd_bounce, snd_bounce}));
}

// ---- registers and rows ----

TEST(Unit09BonusContract, RegistersAsTheirRowsSay) {
  // The contract check passes in its own rig, so the tables and pointers that BonusRig sets up
  // must be set here again.
  const auto tables = [](GameRig& r) {
    r.fake_sound();
    for (uint32_t i = 0; i < 256; ++i) r.rom().put8(rom_random_table + i, 3);
    for (uint32_t i = 0; i < 4; ++i) r.rom().put16(rom_bounce_heights + 2 * i, uint16_t(i));
    r.set(ram_random_ptr, rom_random_table);
    r.set(ram_bounce_ptr, rom_bounce_heights);
    r.set(ram_vscroll, kScrollHome);
    // A level high enough for the entrance to draw its kind, so that path is covered too.
    r.set(ram_level, 9);
    r.set(ram_side_rows.at(0), kRow0);
    // Nonzero, so that a dot count of 0 does not start an entrance in the waiting row.
    r.set(ram_bonus_threshold.at(0), 70);
    r.set(ram_bonus_threshold.at(1), 170);
  };
  const ContractRow rows[] = {
      {"waiting", kBonus, "D0.w A0.l A1.l",
       [tables](GameRig& r) {
         tables(r);
         r.set_obj(slot_bonus, obj_hidden, 1);
       }},
      {"entrance", kBonus, "D0.l D1.l D2.l D3.l D4.l D6.l D7.l A0.l A1.l A2.l",
       [tables](GameRig& r) {
         tables(r);
         // Must come after tables, which would put the threshold back to 70.
         r.set(ram_bonus_threshold.at(0), 0);
         r.set_obj(slot_bonus, obj_hidden, 1);
       }},
      {"a boundary", kBonus, "D0.l D1.l D2.l D3.l D4.l D6.l D7.l A0.l A1.l",
       [tables](GameRig& r) {
         tables(r);
         r.set(ram_bonus_active, 1);
         r.set_obj(slot_bonus, obj_x, at(220));
         r.set_obj(slot_bonus, obj_y, at(200));
         // 0xF8 + 12 is 0x104, so the step crosses the boundary within this frame and the steering
         // runs.
         r.set(ram_bonus_progress, 0xF8);
         r.set(ram_bonus_dir, dir_right);
       }},
  };
  for (const ContractRow& row : rows) expect_contract(row);
}

// Checks that the routine's address leads to the native function, not only that the behaviour
// above is right.
TEST(Unit09BonusRows, DispatchToNativeCode) { expect_native_rows({{kBonus, rom_00284C}}); }

}  // namespace
