// Unit 11: the enemies' frame offsets and one enemy's walk through the maze:
// decision points, the demo script, chase, flee and wander choices, the
// advance, the tunnels, and the wait where every way is blocked.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/game_futile.h"
#include "tests/game/game_contract.h"
#include "tests/game/game_enemy_fixture.h"
#include "tests/game/game_native_rows.h"
#include "tests/game/game_rig.h"

namespace {

// These three addresses choose the routine for rig.run, and the table test below pairs the same
// addresses with their native functions.
constexpr uint32_t kWalkFrame = 0x002FE2;
constexpr uint32_t kCaughtFrame = 0x00304E;
constexpr uint32_t kWalk = 0x003078;

// ---- rom_002FE2 / rom_00304E ----

TEST(Unit11FrameOffset, FirstOfBitsThreeTwoZeroPicksTheOffset) {
  // The bits run right 8, left 4, down 2, up 1. In each case the caught offset is half the walking
  // one, so one direction word serves both entries.
  struct Case {
    uint32_t d0;
    uint16_t walk, caught;
  };
  const Case cases[] = {
      {dir_right, 16, 8}, {dir_left, 8, 4}, {dir_up, 24, 12}, {dir_down, 0, 0}, {0, 0, 0},
      {0x000D, 16, 8},  // right, left and up: right first
      {0x0005, 8, 4},   // left and up: left first
      {0x0003, 24, 12},  // up and down: up
  };
  for (const Case& c : cases) {
    // Both entries run from the same registers, so a mix-up between the two offset tables shows as
    // a factor of two.
    for (const bool walking : {true, false}) {
      GameRig rig;
      rig.units({11});
      rig.install();
      g_cpu.d[0] = c.d0;
      // The upper halves differ per register and must come back unchanged, which proves that D1
      // and D3 are only written as words. Bit 15 of D1 stands for attribute bits that the tile
      // number has to be merged into without loss.
      g_cpu.d[1] = 0xAAAA8000;
      g_cpu.d[2] = 0xBBBB0002;
      g_cpu.d[3] = 0xCCCC0100;
      ASSERT_TRUE(rig.run(walking ? kWalkFrame : kCaughtFrame).finished);
      // For dir_right through the walking entry this is 0x100 + 16 = 0x110, so D3 ends as
      // 0xCCCC0110 and D1 as 0xAAAA8110. The offset is added to D3 first and the sum is then ORed
      // into D1.
      const uint16_t tile = uint16_t(0x100 + (walking ? c.walk : c.caught));
      EXPECT_EQ(g_cpu.d[3], 0xCCCC0000u | tile) << "D0 $" << std::hex << c.d0;
      EXPECT_EQ(g_cpu.d[1], 0xAAAA8000u | tile) << "D0 $" << std::hex << c.d0;
      EXPECT_EQ(g_cpu.d[2], 0xBBBB0002u) << "a count below 6 stays";
    }
  }
}

TEST(Unit11FrameOffset, ACountOfSixOrMoreFlipsTheFrameBitAndRestarts) {
  // D2 is the count on entry. Its low word is compared as a signed number, so 0xFFFF counts as -1
  // and does not reach 6.
  struct Case {
    uint32_t d2, d1_after, d2_after;
  };
  const Case cases[] = {
      {0xBBBB0006, 0x8000 | 0xA8 | 0x10 | 0x4, 0},  // bit 2 set by the flip
      {0xBBBB0005, 0x8000 | 0xA8 | 0x10, 0xBBBB0005},
      {0xBBBB0007, 0x8000 | 0xA8 | 0x10 | 0x4, 0},
      {0xBBBBFFFF, 0x8000 | 0xA8 | 0x10, 0xBBBBFFFF},  // negative: kept
  };
  // Moving right adds 16 to 0xA8, giving 0xB8, in which bit 2 is clear. ORed into 0x8000 that is
  // 0x80B8, and a count of 6 or 7 flips bit 2 to give 0x80BC. The restart clears all of D2,
  // including the 0xBBBB in its upper half.
  for (const Case& c : cases) {
    GameRig rig;
    rig.units({11});
    rig.install();
    g_cpu.d[0] = dir_right;
    g_cpu.d[1] = 0x8000;
    g_cpu.d[2] = c.d2;
    g_cpu.d[3] = 0xA8;
    ASSERT_TRUE(rig.run(kWalkFrame).finished);
    EXPECT_EQ(g_cpu.d[1], c.d1_after) << "D2 $" << std::hex << c.d2;
    EXPECT_EQ(g_cpu.d[2], c.d2_after) << "D2 $" << std::hex << c.d2;
  }
  // The flip toggles: a frame bit already set (from D1 or from the OR) clears.
  GameRig rig;
  // Down adds 0, so the OR gives 0x8004 | 0xA8 = 0x80AC, and the flip then takes bit 2 away again
  // to leave 0x80A8. A routine that merely set the bit would pass the cases above but fail here.
  rig.units({11});
  rig.install();
  g_cpu.d[0] = dir_down;
  g_cpu.d[1] = 0x8004;
  g_cpu.d[2] = 6;
  g_cpu.d[3] = 0xA8;
  ASSERT_TRUE(rig.run(kWalkFrame).finished);
  EXPECT_EQ(g_cpu.d[1] & 0xFFFF, 0x80A8u);
}

// The count of 9 would trigger the flip and the restart in the walking entry. Here the result is
// 0x138 + 12 = 0x144, which has bit 2 set, so a stray flip would show as 0x140.
TEST(Unit11FrameOffset, TheCaughtFrameLeavesTheCountAlone) {
  GameRig rig;
  rig.units({11});
  rig.install();
  g_cpu.d[0] = dir_up;
  g_cpu.d[1] = 0;
  g_cpu.d[2] = 9;
  g_cpu.d[3] = 0x138;
  ASSERT_TRUE(rig.run(kCaughtFrame).finished);
  EXPECT_EQ(g_cpu.d[2], 9u);
  EXPECT_EQ(g_cpu.d[1], 0x138u + 12);
}

// ---- rom_003078 ----

// One enemy (enemy 0) about to take a frame's walk.
struct Walk {
  // The defaults put the enemy on a decision point in cell (10, 10), moving right with the target
  // in the same cell. Each test changes only the fields its case depends on.
  uint16_t d0 = dir_right;
  uint16_t d5 = 0x20;                           // speed
  uint16_t d6 = kUnitsPerTile;                  // progress: on a decision point
  uint16_t x = cell_x(10), y = cell_y(10);      // the enemy
  uint16_t px = cell_x(10), py = cell_y(10);    // player 1, the target
  uint16_t flag = 0;                            // frightened
  uint16_t opening = 0;                         // the opening countdown
  uint16_t timer = 5;                           // the wander timer
  std::vector<uint16_t> blocked;                // walls around cell (10, 10)
  // Zero makes arrange_walk point A6 at kGameVdpData instead. A script address alone does not
  // start the demo: the tests also set ram_demo_flag.
  uint32_t script = 0;                          // A6
};

// Register values the walk must not touch unless it says so.
constexpr uint32_t kD1In = 0x11110000, kD2In = 0x22220000, kD3In = 0x33330000, kD7In = 0x77770000;
// A marker for A4, so that a test can tell whether the steering, which loads A4, has run.
constexpr uint32_t kA4In = 0x00A4A4A4;

// Writes the whole starting state, RAM first and registers last. A test that needs further RAM
// values must set them after this call and then start the routine through rig.run, because
// WalkRig::run would arrange everything again and overwrite values such as the enemy index.
void arrange_walk(GameRig& rig, const Walk& w) {
  enemy_ram(rig);
  // The walls surround cell (10, 10) wherever the enemy is placed, so an enemy that starts one
  // cell away does not meet them on its first step.
  for (uint16_t d : w.blocked) block(10, 10, {d});
  rig.set_obj(slot_enemy0, obj_x, w.x);
  rig.set_obj(slot_enemy0, obj_y, w.y);
  rig.set_obj(slot_enemy0, obj_flag, w.flag);
  rig.set_obj(slot_player1, obj_x, w.px);
  rig.set_obj(slot_player1, obj_y, w.py);
  rig.set(ram_opening_countdown, w.opening);
  rig.set(ram_enemy_wander.at(0), w.timer);
  rig.set(ram_enemy_index8, 0);
  g_cpu.a[0] = ram_enemy_obj(0).addr;
  g_cpu.a[2] = ram_enemy_wander.at(0).addr;
  g_cpu.a[4] = kA4In;
  g_cpu.a[6] = w.script ? w.script : kGameVdpData;
  g_cpu.d[0] = w.d0;
  g_cpu.d[1] = kD1In;
  g_cpu.d[2] = kD2In;
  g_cpu.d[3] = kD3In;
  g_cpu.d[4] = 0x44444444;
  // The upper halves of D5 and D6 are marks. The walk treats speed as a word, and tests check that
  // 0x5555 survives.
  g_cpu.d[5] = 0x55550000 | w.d5;
  g_cpu.d[6] = 0x66660000 | w.d6;
  g_cpu.d[7] = kD7In;
}

// The rig with the walk's units; ROM set-up and fakes go in before.
struct WalkRig {
  GameRig rig;
  // The ROM is prepared here, before run installs the rig, which leaves a test room to patch ROM
  // bytes or add fakes between construction and run.
  explicit WalkRig(uint8_t random_fill = 0) { enemy_rom(rig, random_fill); }
  // Keeps the order install, arrange, run. It suits tests whose whole setup fits in a Walk; the
  // others do the three steps by hand.
  GameRun run(const Walk& w) {
    rig.install();
    arrange_walk(rig, w);
    return rig.run(kWalk);
  }
  uint16_t x() const { return rig.obj(slot_enemy0, obj_x); }
  uint16_t y() const { return rig.obj(slot_enemy0, obj_y); }
};

// Directions and progress are compared as words, since the upper half depends on whether the
// register was loaded afresh in this call.
uint16_t d0w() { return uint16_t(g_cpu.d[0]); }
uint16_t d6w() { return uint16_t(g_cpu.d[6]); }

// The wall ahead and the target far above would make a running walk turn, so an unchanged state
// can only come from the freeze.
TEST(Unit11Walk, AFreezeChangesNothing) {
  WalkRig w;
  w.rig.install();
  Walk in;
  in.blocked = {dir_right};
  in.py = cell_y(2);
  arrange_walk(w.rig, in);
  w.rig.set(ram_freeze, 3);
  // Odd marker values in the scratch variables of a decision show that the walk leaves before it
  // even records the entry direction or resets its search state.
  w.rig.set(ram_entry_dir, 0x0BAD);
  w.rig.set(ram_search_count, 0x55);
  w.rig.set(ram_choice_flag, 0x66);
  // Taken after the last RAM set-up and just before the run, so the loops below compare each data
  // and address register with its value on entry.
  const M68kState before = g_cpu;
  ASSERT_TRUE(w.rig.run(kWalk).finished);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g_cpu.d[i], before.d[i]) << "D" << i;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g_cpu.a[i], before.a[i]) << "A" << i;
  EXPECT_EQ(w.x(), in.x);
  EXPECT_EQ(w.y(), in.y);
  EXPECT_EQ(w.rig.get(ram_enemy_wander.at(0)), in.timer);
  EXPECT_EQ(w.rig.get(ram_entry_dir), 0x0BADu);
  EXPECT_EQ(w.rig.get(ram_search_count), 0x55u);
  EXPECT_EQ(w.rig.get(ram_choice_flag), 0x66u);
}

TEST(Unit11Walk, ProgressDecidesWhereTheEnemyTurns) {
  // Target far above: a chaser on a decision point turns up.
  struct Case {
    // d6 and d5 are progress and speed on entry, x_start the matching position; the rest is
    // expected after one call.
    const char* what;
    uint16_t d6, d5, x_start;
    uint16_t d0, x, y, d6_after;
  };
  const uint16_t x0 = cell_x(10), y0 = cell_y(10);
  const Case cases[] = {
      {"256: decides, then moves", 0x100, 0x20, x0, dir_up, x0, uint16_t(y0 - 0x20), 0x20},
      {"255 + 1: reaches the point, no decision", 0xFF, 1, uint16_t(x0 - 1), dir_right, x0, y0, 0x100},
      {"255 + 2: steps onto the point, turns, stays", 0xFF, 2, uint16_t(x0 - 1), dir_up, x0, y0, 0},
      {"0 + 32: no decision point", 0, 0x20, uint16_t(x0 - 0x100), dir_right, uint16_t(x0 - 0xE0), y0, 0x20},
  };
  // Progress 0x100 on entry means the decision comes first and the full 0x20 is then moved from
  // zero. With 0xFF + 1 the point is reached exactly and the decision is left to the next frame.
  // With 0xFF + 2 the point is passed, so the decision comes now; the leftover 1 is dropped
  // because up is off the old axis, and progress ends at 0.
  for (const Case& c : cases) {
    WalkRig w;
    Walk in;
    in.d6 = c.d6;
    in.d5 = c.d5;
    in.x = c.x_start;
    in.py = cell_y(1);
    in.blocked = {dir_right};  // straight on is a wall: only a decision turns
    ASSERT_TRUE(w.run(in).finished) << c.what;
    EXPECT_EQ(d0w(), c.d0) << c.what;
    EXPECT_EQ(w.x(), c.x) << c.what;
    EXPECT_EQ(w.y(), c.y) << c.what;
    EXPECT_EQ(d6w(), c.d6_after) << c.what;
    EXPECT_EQ(g_cpu.d[5] >> 16, 0x5555u) << c.what;
  }
}

// Progress 255 + 2 = 257 lies 1 past the point at 256. The decision keeps the direction, so the
// leftover 1 is moved as well: x goes from 1 before the centre to 1 after it, and progress
// restarts at 1.
TEST(Unit11Walk, PastThePointTheLeftoverMovesOnOnlyOnTheSameAxis) {
  // 255 + 2 with the target straight ahead: keeps right and moves 1 on.
  WalkRig w;
  Walk in;
  in.d6 = 0xFF;
  in.d5 = 2;
  in.x = cell_x(10) - 1;
  in.px = cell_x(20);
  ASSERT_TRUE(w.run(in).finished);
  EXPECT_EQ(d0w(), dir_right);
  EXPECT_EQ(w.x(), cell_x(10) + 1);
  EXPECT_EQ(d6w(), 1);
  EXPECT_EQ(g_cpu.d[4] & 0xFFFF, 1u) << "D4 holds the leftover";
}

// Covers three rules: a decision consumes one script byte, the byte replaces the direction without
// a wall test, and a frame without a decision leaves A6 where it was.
TEST(Unit11Walk, DemoScriptByteAtEachDecisionOnly) {
  constexpr uint32_t kScript = 0x01ABEE;
  struct Case {
    // byte is what lies at the script address; a6 is the pointer expected afterwards, one further
    // on only if a decision was made.
    uint8_t byte;
    uint16_t d6;
    uint16_t d0;
    uint16_t x, y;
    uint32_t a6;
  };
  const uint16_t x0 = cell_x(10), y0 = cell_y(10);
  const Case cases[] = {
      {0x00, 0x100, 0, x0, uint16_t(y0 + 0x20), kScript + 1},  // no bit of 3, 2, 0: down
      {0x04, 0x100, dir_left, uint16_t(x0 - 0x20), y0, kScript + 1},
      {0x01, 0x100, dir_up, x0, uint16_t(y0 - 0x20), kScript + 1},
      {0x01, 0x40, dir_right, uint16_t(x0 + 0x20), y0, kScript},  // no decision point: not read
  };
  for (const Case& c : cases) {
    WalkRig w;
    // The byte must be in ROM before install, which is why this test does not patch it together
    // with the RAM values below.
    w.rig.rom().put8(kScript, c.byte);
    Walk in;
    in.d6 = c.d6;
    in.script = kScript;
    in.blocked = {dir_right, dir_up, dir_down, dir_left};  // the maze is not asked
    w.rig.install();
    arrange_walk(w.rig, in);
    w.rig.set(ram_demo_flag, 1);
    // Set after arrange_walk, which writes D0 itself. The ones in the upper half vanish if the
    // script byte is loaded into the whole register and stay if no load takes place.
    g_cpu.d[0] = 0xFFFF0000 | dir_right;
    ASSERT_TRUE(w.rig.run(kWalk).finished);
    EXPECT_EQ(g_cpu.a[6], c.a6) << "byte " << int(c.byte) << " d6 " << c.d6;
    EXPECT_EQ(w.x(), c.x) << "byte " << int(c.byte);
    EXPECT_EQ(w.y(), c.y) << "byte " << int(c.byte);
    // The pointer tells the two outcomes apart. A byte of 0x00 leaves D0 at 0, not at dir_down,
    // though the enemy still moves down.
    if (c.a6 != kScript) {
      EXPECT_EQ(g_cpu.d[0], c.d0) << "the byte fills the whole register";
    } else {
      EXPECT_EQ(g_cpu.d[0], 0xFFFF0000u | dir_right) << "no load without a decision";
    }
  }
}

// A right mover keeps its way from column 349 on and a left mover up to column 147. One column
// nearer the middle, 348 or 148, the ordinary decision is back.
TEST(Unit11Walk, SideZonesKeepTheWayWithoutATileTest) {
  struct Case {
    uint16_t d0;
    uint16_t column;  // x >> 5
    uint16_t d0_after;
  };
  const Case cases[] = {
      {dir_right, 349, dir_right}, {dir_right, 348, dir_up}, {dir_left, 147, dir_left}, {dir_left, 148, dir_up},
      {dir_down, 349, dir_left},  // a vertical chaser decides anywhere
      {dir_down, 147, dir_left},
  };
  for (const Case& c : cases) {
    WalkRig w;
    XlatFake* tiles = nullptr;
    // The fake replaces the tile test only where the direction should be kept, to prove that it is
    // not called. The other cases need the real tile test to find their turn.
    if (c.d0_after == c.d0) tiles = &w.rig.fake(0x003AC6, [] { g_cpu.d[3] = 0; });
    Walk in;
    in.d0 = c.d0;
    in.x = uint16_t(c.column << 5);
    in.y = cell_y(10);
    // Horizontal movers: the target far above and a little ahead; the
    // vertical one: far left on its own row.
    in.px = c.d0 < 4 ? uint16_t(in.x - 0x1000) : c.d0 == dir_right ? uint16_t(in.x + 0x100) : uint16_t(in.x - 0x100);
    in.py = c.d0 < 4 ? in.y : cell_y(1);
    ASSERT_TRUE(w.run(in).finished);
    EXPECT_EQ(d0w(), c.d0_after) << "column " << c.column << " D0 " << c.d0;
    if (tiles) {
      EXPECT_EQ(tiles->calls, 0) << "column " << c.column;
    }
  }
}

// A step of 0x20 is one column. 0x2D80 is column 364 and 0x1080 is column 132, so a left mover
// from 133 comes out at the right end and a right mover from 363 at the left end. Both wraps reset
// progress to 0, while one column earlier the step is ordinary and progress becomes 0x20.
TEST(Unit11Walk, TheTunnelEndsWrapWithProgressZero) {
  struct Case {
    uint16_t d0, column, x_after, d6_after;
  };
  const Case cases[] = {
      {dir_left, 133, 0x2D80, 0},
      {dir_left, 134, 133 << 5, 0x20},
      {dir_right, 363, 0x1080, 0},
      {dir_right, 362, 363 << 5, 0x20},
  };
  for (const Case& c : cases) {
    WalkRig w;
    Walk in;
    in.d0 = c.d0;
    in.d6 = 0;
    in.x = uint16_t(c.column << 5);
    ASSERT_TRUE(w.run(in).finished);
    EXPECT_EQ(w.x(), c.x_after) << "column " << c.column;
    EXPECT_EQ(d6w(), c.d6_after) << "column " << c.column;
    EXPECT_EQ(d0w(), c.d0);
  }
}

// The speed passed in D5 is ignored while the enemy is frightened: 0x30 and 4 both give 20. The
// slow zone then halves this fixed speed, not the one passed in.
TEST(Unit11Walk, AFrightenedEnemyMovesAtTwentyAndTenInASlowZone) {
  for (const bool slow : {false, true}) {
    for (const uint16_t speed : {uint16_t(0x30), uint16_t(4)}) {
      WalkRig w;
      Walk in;
      in.flag = 1;
      in.d6 = 0;
      in.d5 = speed;
      w.rig.install();
      arrange_walk(w.rig, in);
      if (slow) {
        // The zone row is the enemy's own y. Column 204 lies left of the bound 300, which counts
        // as slow, just as a column right of the second bound would.
        w.rig.set(ram_side_rows.at(0), in.y);
        w.rig.set(ram_side_left.at(0), 300);  // x >> 5 = 204 is left of it
        w.rig.set(ram_side_right.at(0), 400);
      }
      ASSERT_TRUE(w.rig.run(kWalk).finished);
      const uint16_t step = slow ? 10 : 20;
      EXPECT_EQ(w.x(), in.x + step) << "slow " << slow << " speed " << speed;
      EXPECT_EQ(d6w(), step);
      // The replacement speed stays in D5 after the call, as 0x55550014 or, when slow, 0x5555000A.
      EXPECT_EQ(g_cpu.d[5], 0x55550000u | step) << "only D5's low word";
    }
  }
}

TEST(Unit11Walk, ChaseTriesTheFartherAxisFirstAndTheCrossingOneOnATie) {
  struct Case {
    const char* what;
    uint16_t d0;
    // The enemy stands in cell (10, 10), so 12, 3 means two columns right and seven rows up.
    int pc, pr;  // the target's cell
    uint16_t d0_after;
  };
  const Case cases[] = {
      {"right mover, target farther up", dir_right, 12, 3, dir_up},
      {"right mover, target farther right", dir_right, 17, 8, dir_right},
      {"right mover, target farther down", dir_right, 12, 17, dir_down},
      {"right mover, tie", dir_right, 13, 13, dir_down},
      {"down mover, tie", dir_down, 7, 13, dir_left},
      {"down mover, target farther right", dir_down, 17, 12, dir_right},
      {"down mover, target farther down", dir_down, 9, 17, dir_down},
      {"up mover, target behind below", dir_up, 10, 17, dir_right},
  };
  // With 7 rows against 2 columns the vertical axis is tried first. At 13, 13 both distances are
  // 3, and the axis across the current movement wins: a right mover turns down and a down mover
  // turns sideways. The up mover's target lies straight behind it, and the search settles on right
  // instead of turning back.
  for (const Case& c : cases) {
    WalkRig w;
    Walk in;
    in.d0 = c.d0;
    in.px = cell_x(c.pc);
    in.py = cell_y(c.pr);
    ASSERT_TRUE(w.run(in).finished) << c.what;
    EXPECT_EQ(d0w(), c.d0_after) << c.what;
    EXPECT_EQ(g_cpu.d[0] >> 16, 0u) << c.what << ": a candidate fills the whole register";
    // The walk stores the direction it came in with, not the one it chose, because a later
    // decision in the same call still needs it.
    EXPECT_EQ(w.rig.get(ram_entry_dir), c.d0) << c.what;
  }
}

TEST(Unit11Walk, FirstDecisionsNeverTurnBack) {
  // The target straight behind, or a frightened enemy fleeing from one
  // ahead: every way but back is walled off in turn until one opens.
  struct Case {
    const char* what;
    // A nonzero flag makes the enemy flee. The target is in column pc on the enemy's own row, and
    // the enemy moves right, so left is the way back.
    uint16_t flag;
    int pc;
    std::vector<uint16_t> blocked;
    uint16_t d0_after;
  };
  const Case cases[] = {
      {"chase, target behind", 0, 3, {}, dir_down},
      {"chase, target behind, down walled", 0, 3, {dir_down}, dir_up},
      {"chase, target behind, down and up walled", 0, 3, {dir_down, dir_up}, dir_right},
      {"flee, target ahead", 1, 17, {}, dir_up},
      {"flee, target ahead, up walled", 1, 17, {dir_up}, dir_right},
      {"flee, target ahead, up and right walled", 1, 17, {dir_up, dir_right}, dir_down},
  };
  for (const Case& c : cases) {
    WalkRig w;
    Walk in;
    in.flag = c.flag;
    in.px = cell_x(c.pc);
    in.blocked = c.blocked;
    // The counter runs on for the whole process, so the test compares it with its value before the
    // call and not with zero.
    const uint32_t stops = game_futile_stops(kWalk);
    ASSERT_TRUE(w.run(in).finished) << c.what;
    EXPECT_EQ(d0w(), c.d0_after) << c.what;
    EXPECT_NE(d0w(), dir_left) << c.what;
    EXPECT_EQ(game_futile_stops(kWalk), stops) << c.what << ": an open way ends the search";
  }
}

TEST(Unit11Walk, FleeChoicesUseTheSidesTheLastSteeringLeft) {
  // A fleeing horizontal mover does not steer; it reads $2A51 and $2A52 as
  // whichever enemy's steering left them.
  struct Case {
    // left and above are the side bytes planted before the run: 1 means that the target is left
    // of, or above, the enemy.
    uint8_t left, above;
    uint16_t d0, d0_after;
  };
  const Case cases[] = {
      {1, 0, dir_right, dir_right},  // target left: away is straight on
      {0, 0, dir_right, dir_up},     // target right: skip to the vertical, away from below
      {0, 1, dir_right, dir_down},
      {0, 1, dir_left, dir_left},
      {1, 1, dir_left, dir_down},
  };
  for (const Case& c : cases) {
    WalkRig w;
    // The fake only counts calls. Were the steering to run, it would replace the planted sides and
    // the case would no longer test what it says.
    XlatFake& steer = w.rig.fake(0x0034F0);
    Walk in;
    in.flag = 1;
    in.d0 = c.d0;
    w.rig.install();
    arrange_walk(w.rig, in);
    // Must follow arrange_walk. The player's real position plays no part here; only these two
    // bytes steer the choice.
    w.rig.set(ram_target_left, c.left);
    w.rig.set(ram_target_above, c.above);
    ASSERT_TRUE(w.rig.run(kWalk).finished);
    EXPECT_EQ(d0w(), c.d0_after) << int(c.left) << int(c.above) << " " << c.d0;
    EXPECT_EQ(steer.calls, 0);
    EXPECT_EQ(w.rig.get(ram_target_left), c.left);
    EXPECT_EQ(w.rig.get(ram_target_above), c.above);
    EXPECT_EQ(g_cpu.d[1], kD1In) << "D1 changes only through the steering";
    EXPECT_EQ(g_cpu.a[4], kA4In) << "A4 changes only through the steering";
  }
}

// Unlike a horizontal mover, a vertical one goes straight on if it can, whatever the side bytes
// say. Only a wall ahead brings in the left byte: 0 puts the target on the right and sends the
// enemy left, 1 the reverse.
TEST(Unit11Walk, AFleeingVerticalMoverTriesStraightOnFirst) {
  struct Case {
    std::vector<uint16_t> blocked;
    uint8_t left;
    uint16_t d0_after;
  };
  const Case cases[] = {
      {{}, 0, dir_up},
      {{dir_up}, 0, dir_left},  // straight on walled: the horizontal trial, away from the right
      {{dir_up}, 1, dir_right},
  };
  for (const Case& c : cases) {
    WalkRig w;
    XlatFake& steer = w.rig.fake(0x0034F0);
    Walk in;
    in.flag = 1;
    in.d0 = dir_up;
    in.blocked = c.blocked;
    w.rig.install();
    arrange_walk(w.rig, in);
    w.rig.set(ram_target_left, c.left);
    ASSERT_TRUE(w.rig.run(kWalk).finished);
    EXPECT_EQ(d0w(), c.d0_after);
    EXPECT_EQ(steer.calls, 0) << "the first decision does not steer";
  }
}

TEST(Unit11Walk, ASecondDecisionInOneCallFindsTheFlagSetAndTheEntryDirection) {
  // Speed 384 from a decision point: the first decision (moving up, target
  // far right on the row) turns right; 256 on, the second sees $2A4F = 1
  // and $2A3E still up, skips the vertical trial and, with the count left at
  // 1, takes the even candidate: back left. Left is off the entry's axis, so
  // the enemy stays on the second point with progress 0.
  WalkRig w;
  Walk in;
  in.d0 = dir_up;
  in.d5 = 0x180;
  in.px = cell_x(20);
  in.py = cell_y(10);
  ASSERT_TRUE(w.run(in).finished);
  EXPECT_EQ(d0w(), dir_left);
  // The speed of 384 is 256 to the next point and 128 over. The enemy stops one cell to the right,
  // and the 128 is dropped because of the turn.
  EXPECT_EQ(w.x(), cell_x(11));
  EXPECT_EQ(w.y(), cell_y(10));
  EXPECT_EQ(d6w(), 0);
  EXPECT_EQ(w.rig.get(ram_entry_dir), dir_up);
  EXPECT_EQ(w.rig.get(ram_choice_flag), 1u);
  EXPECT_EQ(w.rig.get(ram_enemy_wander.at(0)), 3u) << "the timer falls on both passes";
}

// The nonzero opening countdown makes the enemy wander instead of chase. Progress 0xF0 + 0x20 =
// 0x110 passes the point by 0x10, and since the direction holds, that rest is moved too. The timer
// falls once before and once after the point, from 10 to 8.
TEST(Unit11Walk, WanderKeepsGoingWhileTheTimerLastsAndTheWayIsOpen) {
  WalkRig w;
  Walk in;
  in.opening = 600;
  in.timer = 10;
  in.d6 = 0xF0;
  in.x = cell_x(10) - 0x10;
  in.py = cell_y(1);  // a chaser would turn up
  ASSERT_TRUE(w.run(in).finished);
  EXPECT_EQ(d0w(), dir_right);
  EXPECT_EQ(w.x(), cell_x(10) + 0x10);
  EXPECT_EQ(d6w(), 0x10);
  EXPECT_EQ(w.rig.get(ram_enemy_wander.at(0)), 8u) << "twice in a frame with a decision point";
  EXPECT_EQ(w.rig.get(ram_random_ptr), rom_random_table) << "no random byte drawn";
}

TEST(Unit11Walk, WanderTurnsAcrossItsPathWithANewTimer) {
  struct Case {
    const char* what;
    // The turn draws both bytes. The low five bits of the first become the new timer, and bit 1 of
    // either one picks the side.
    uint8_t first, second;  // the two random bytes
    uint16_t timer;
    std::vector<uint16_t> blocked;
    uint16_t d0, d0_after;
  };
  const Case cases[] = {
      {"timer out, no bit 1", 0x25, 0x01, 0xFFFF, {}, dir_right, dir_down},
      {"timer out, bit 1 in the second byte", 0x25, 0x02, 0xFFFF, {}, dir_right, dir_up},
      {"timer out, bit 1 in the first byte", 0x3E, 0x01, 0xFFFF, {}, dir_right, dir_up},
      {"blocked ahead", 0x25, 0x01, 7, {dir_right}, dir_right, dir_down},
      {"blocked ahead, down walled", 0x25, 0x01, 7, {dir_right, dir_down}, dir_right, dir_up},
      {"vertical mover", 0x25, 0x01, 0xFFFF, {}, dir_up, dir_right},
      {"vertical mover, bit 1", 0x27, 0x01, 0xFFFF, {}, dir_up, dir_left},
  };
  // Without bit 1 a right mover turns down and an up mover turns right; with it they turn up and
  // left. If the picked side is walled, the opposite side is taken, as in the case with right and
  // down blocked.
  for (const Case& c : cases) {
    WalkRig w;
    w.rig.rom().put8(rom_random_table, c.first);
    w.rig.rom().put8(rom_random_table + 1, c.second);
    Walk in;
    in.opening = 600;
    in.timer = c.timer;
    in.d0 = c.d0;
    in.blocked = c.blocked;
    ASSERT_TRUE(w.run(in).finished) << c.what;
    EXPECT_EQ(d0w(), c.d0_after) << c.what;
    // The new timer has already fallen once when the call ends: 0x25 & 0x1F is 5 and leaves 4, and
    // 0x3E & 0x1F is 30 and leaves 29.
    EXPECT_EQ(w.rig.get(ram_enemy_wander.at(0)), uint16_t((c.first & 0x1F) - 1)) << c.what;
    EXPECT_EQ(w.rig.get(ram_random_ptr), rom_random_table + 2) << c.what;
  }
}

// ---- every way blocked ----

TEST(Unit11Walk, EveryWayBlockedWaitsOnThePointAndSaysSoOnce) {
  struct Case {
    const char* what;
    // A flag of 1 selects fleeing and an opening of 600 wandering; with both at 0 the enemy
    // chases.
    uint16_t flag, opening, d0;
    int pc;
  };
  const Case cases[] = {
      {"chase", 0, 0, dir_right, 3},
      {"flee", 1, 0, dir_right, 17},
      {"wander", 0, 600, dir_right, 3},
      {"chase, vertical mover", 0, 0, dir_up, 17},
  };
  for (const Case& c : cases) {
    WalkRig w;
    Walk in;
    in.flag = c.flag;
    in.opening = c.opening;
    in.d0 = c.d0;
    // A timer that has run out makes the wanderer look for a turn, so its search also meets the
    // four walls.
    in.timer = 0xFFFF;
    in.px = cell_x(c.pc);
    in.blocked = {dir_right, dir_left, dir_up, dir_down};
    const uint32_t stops = game_futile_stops(kWalk);
    // The capture starts just before the run and is collected before the first ASSERT, so a failed
    // run cannot leave stderr redirected for later tests.
    testing::internal::CaptureStderr();
    const GameRun r = w.run(in);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.finished) << c.what;
    // The bound shows that the search gives up after a limited number of instructions instead of
    // trying the same walls over and over.
    EXPECT_LT(r.insns, 20000u) << c.what;
    EXPECT_EQ(game_futile_stops(kWalk), stops + 1) << c.what;
    EXPECT_EQ(d0w(), c.d0) << c.what << ": the direction is kept";
    EXPECT_EQ(d6w(), 0x100) << c.what << ": the next frame decides again";
    EXPECT_EQ(w.x(), cell_x(10)) << c.what;
    EXPECT_EQ(w.y(), cell_y(10)) << c.what;
    // One line per process: the first stop says it, later ones are quiet.
    if (stops == 0) {
      EXPECT_EQ(said, "rom_003078: every way of enemy 0 is blocked; it waits where it stands\n") << c.what;
    } else {
      EXPECT_EQ(said, "") << c.what;
    }
  }
}

// Left stays open but is the way back, so it does not save the enemy from waiting. The step would
// pass the point by 0x10, yet x ends exactly on the cell and progress at 0x100, ready for a new
// decision.
TEST(Unit11Walk, TheWaitReachedOnTheWayNamesTheEnemyAndKeepsTheArrivalDirection) {
  // Reaching the point within the frame: the enemy stands on it and waits.
  WalkRig w;
  Walk in;
  in.d6 = 0xF0;
  in.x = cell_x(10) - 0x10;
  in.px = cell_x(3);
  in.blocked = {dir_right, dir_up, dir_down};
  w.rig.install();
  arrange_walk(w.rig, in);
  // The index variable holds eight times the enemy number, so 16 is reported as enemy 2. It is set
  // after arrange_walk, which writes 0 there.
  w.rig.set(ram_enemy_index8, 16);
  const uint32_t stops = game_futile_stops(kWalk);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(w.rig.run(kWalk).finished);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(game_futile_stops(kWalk), stops + 1);
  EXPECT_EQ(d0w(), dir_right);
  EXPECT_EQ(d6w(), 0x100);
  EXPECT_EQ(w.x(), cell_x(10));
  if (stops == 0) {
    EXPECT_NE(said.find("enemy 2"), std::string::npos);
  }
}

// ---- the table, the register contract and the co-simulation's coverage ----

TEST(Unit11Table, EveryEntryDispatchesToItsNativeRoutine) {
  // Checks the link from each address to its C++ routine. The tests above start routines by
  // address, so they rely on this mapping.
  expect_native_rows({{kWalkFrame, rom_002FE2}, {kCaughtFrame, rom_00304E}, {kWalk, rom_003078}});
}

// The text in each row names the registers a call may change and how wide. D2.l appears only where
// the count of 6 restarts, since that clears the whole register; the other two rows leave D2 out.
const ContractRow kUnit11Rows[] = {
    {"walking frame, count restarts", kWalkFrame, "D1.w D2.l D3.w",
     [](GameRig&) {
       g_cpu.d[0] = dir_up;
       g_cpu.d[2] = 6;
     }},
    {"walking frame", kWalkFrame, "D1.w D3.w", [](GameRig&) { g_cpu.d[2] = 2; }},
    {"caught frame", kCaughtFrame, "D1.w D3.w", [](GameRig&) { g_cpu.d[0] = dir_left; }},
};

TEST(Unit11Contract, RegistersAsTheirRowsSay) {
  for (const ContractRow& row : kUnit11Rows) expect_contract(row);
}

// The walk's rows, one per kind of choice.
Walk contract_walk(uint16_t flag, uint16_t opening, uint32_t script) {
  Walk w;
  w.py = cell_y(2);
  w.flag = flag;
  w.opening = opening;
  w.timer = 0xFFFF;
  w.script = script;
  w.blocked = {dir_up};
  return w;
}

// All five kinds of walk share one register list, the widest one. The demo row also carries
// 0x01ABEF, one past its script byte, because A6 moves on there.
const ContractRow kUnit11WalkRows[] = {
    {"walk, chase", kWalk, "D0.l D1.l D2.l D3.l D4.l D5.w D6.l D7.w A4.l",
     [](GameRig& r) {
       enemy_rom(r);
       arrange_walk(r, contract_walk(0, 0, 0));
     }},
    {"walk, flee", kWalk, "D0.l D1.l D2.l D3.l D4.l D5.w D6.l D7.w A4.l",
     [](GameRig& r) {
       enemy_rom(r);
       arrange_walk(r, contract_walk(1, 0, 0));
     }},
    {"walk, wander", kWalk, "D0.l D1.l D2.l D3.l D4.l D5.w D6.l D7.w A4.l",
     [](GameRig& r) {
       enemy_rom(r, 0x13);
       arrange_walk(r, contract_walk(0, 600, 0));
     }},
    {"walk, demo", kWalk, "D0.l D1.l D2.l D3.l D4.l D5.w D6.l D7.w A4.l",
     [](GameRig& r) {
       enemy_rom(r);
       r.rom().put8(0x01ABEE, dir_left);
       arrange_walk(r, contract_walk(0, 0, 0x01ABEE));
       r.set(ram_demo_flag, 1);
     },
     true, 0x01ABEF},
    {"walk, no decision", kWalk, "D0.l D1.l D2.l D3.l D4.l D5.w D6.l D7.w A4.l",
     [](GameRig& r) {
       enemy_rom(r);
       Walk w = contract_walk(0, 0, 0);
       // Progress 0x10 + 0x20 = 0x30 stays short of 0x100, so this row covers the plain advance
       // without a choice.
       w.d6 = 0x10;
       arrange_walk(r, w);
     }},
};

TEST(Unit11Contract, TheWalkChangesOnlyItsRegisters) {
  for (const ContractRow& row : kUnit11WalkRows) expect_contract(row);
}

}  // namespace
