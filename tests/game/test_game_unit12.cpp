// Unit 12: opposite directions, the random byte source, the all-enemy
// reversal, the slow zones and the steering target with its blocked axis.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/game/game_contract.h"
#include "tests/game/game_native_rows.h"
#include "tests/game/game_rig.h"

namespace {

// Entry addresses for rig.run. kOpposite is also faked in two tests, to count its calls or to
// single out the cost of its caller.
constexpr uint32_t kSteer = 0x0034F0;
constexpr uint32_t kRandom = 0x003674;
constexpr uint32_t kReverseAll = 0x00369E;
constexpr uint32_t kReversedStep = 0x003752;
constexpr uint32_t kOpposite = 0x00375E;
constexpr uint32_t kSlowZone = 0x003780;

// ---- rom_00375E / rom_003752 ----

TEST(Unit12Opposite, EveryDirectionWordTurnsRound) {
  // d0 is the whole register on entry, so a case can put bits in the upper half.
  struct Case {
    uint32_t d0, expected;
  };
  const Case cases[] = {
      {dir_right, dir_left}, {dir_left, dir_right}, {dir_up, dir_down}, {dir_down, dir_up},
      {0, dir_up},           {0x000C, dir_left},    {0x0003, dir_down}, {0x0100, dir_up},
      {0xFFFF0008, dir_left},  // the whole register is loaded
  };
  // The bits are tested in the order right, left, up, and a word with none of them counts as down.
  // So 0x000C is taken as right and gives left, 0x0003 is taken as up and gives down, and both 0
  // and 0x0100 give up.
  for (const Case& c : cases) {
    GameRig rig;
    rig.units({12});
    rig.install();
    g_cpu.d[0] = c.d0;
    // Starting with the five condition flags set makes a cleared flag visible; the final value
    // must be X alone.
    g_cpu.sr = 0x2700 | kSrX | kSrN | kSrZ | kSrV | kSrC;
    ASSERT_TRUE(rig.run(kOpposite).finished);
    EXPECT_EQ(g_cpu.d[0], c.expected) << "D0 in $" << std::hex << c.d0;
    EXPECT_EQ(g_cpu.sr & 0x1F, kSrX) << "N, Z, V and C cleared, X kept";
  }
}

TEST(Unit12ReversedStep, RestOfTheTileAndTheOppositeDirection) {
  struct Case {
    uint32_t d1, d2_after;
  };
  // The low word of D2 becomes 0x100 minus the low word of D1: 0x40 gives 0xC0, and a full tile
  // gives 0. The 0xFFFF above D1's word is ignored, and 0xABCD above D2's word stays.
  for (const Case c : {Case{0, 0xABCD0100}, Case{0x100, 0xABCD0000}, Case{0xFFFF0040, 0xABCD00C0}}) {
    GameRig rig;
    rig.units({12});
    rig.install();
    g_cpu.d[0] = dir_down;
    g_cpu.d[1] = c.d1;
    g_cpu.d[2] = 0xABCD1234;
    ASSERT_TRUE(rig.run(kReversedStep).finished);
    EXPECT_EQ(g_cpu.d[2], c.d2_after);
    EXPECT_EQ(g_cpu.d[0], uint32_t(dir_up));
  }
}

// With the callee faked, its own instructions add no cycles, so the total consists of the caller's
// work and the call itself. Both returns are in the sum, the fake's and the caller's.
TEST(Unit12ReversedStep, TheCallIsChargedAfterTheCalleeReturns) {
  GameRig rig;
  rig.units({12});
  XlatFake& callee = rig.fake(kOpposite);
  rig.install();
  const GameRun r = rig.run(kReversedStep);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(callee.calls, 1);
  // MOVE.W #imm,D2; SUB.W D1,D2; the fake's RTS; the BSR; RTS.
  EXPECT_EQ(r.cycles, kChMoveW_Imm_Dn + kChOpW_Dn_Dn + kXlatRts + kXlatBsr + kXlatRts);
}

// ---- rom_003674 ----

struct RandomRig {
  GameRig rig;
  RandomRig() {
    rig.units({12});
    // Multiplying by 7 keeps the 256 byte values distinct, so a drawn byte tells which table entry
    // it came from. Entry 0x10, for example, holds 0x71.
    for (uint32_t i = 0; i < 256; ++i) rig.rom().put8(rom_random_table + i, uint8_t(i * 7 + 1));
  }
};

// Three draws from entry 0x10 give 0x71, 0x78 and 0x7F and leave the pointer at 0x13. The routine
// may use A2 but has to restore it.
TEST(Unit12Random, SuccessiveCallsDrawSuccessiveBytes) {
  RandomRig r;
  r.rig.install();
  r.rig.set(ram_random_ptr, rom_random_table + 0x10);
  r.rig.set(ram_search_count, 0);
  g_cpu.d[2] = 0x12345600;
  g_cpu.a[2] = 0x00ABCDEF;
  std::vector<uint8_t> drawn;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(r.rig.run(kRandom).finished);
    drawn.push_back(uint8_t(g_cpu.d[2]));
    EXPECT_EQ(g_cpu.d[2] >> 8, 0x123456u) << "only the low byte of D2 changes";
  }
  EXPECT_EQ(drawn, (std::vector<uint8_t>{uint8_t(0x10 * 7 + 1), uint8_t(0x11 * 7 + 1), uint8_t(0x12 * 7 + 1)}));
  EXPECT_EQ(r.rig.get(ram_random_ptr), rom_random_table + 0x13);
  EXPECT_EQ(g_cpu.a[2], 0x00ABCDEFu);
}

// The pointer is compared for equality with the table's end after the step, not checked against a
// range. Code that sets it past the end would therefore read on through the ROM.
TEST(Unit12Random, PointerWrapsOnlyOnTheTablesEnd) {
  struct Case {
    uint32_t ptr, ptr_after;
  };
  const Case cases[] = {
      {rom_random_table + 0xFF, rom_random_table},            // the last byte: back to the start
      {rom_random_table + 0x100, rom_random_table + 0x101},   // already past the end: not brought back
      {rom_random_table + 0xFE, rom_random_table + 0xFF},
  };
  for (const Case& c : cases) {
    RandomRig r;
    // Replaces the table byte with one fixed value. In the second case the address lies beyond the
    // 256 bytes RandomRig fills, so the byte read there has to be supplied.
    r.rig.rom().put8(c.ptr, 0x5C);
    r.rig.install();
    r.rig.set(ram_random_ptr, c.ptr);
    ASSERT_TRUE(r.rig.run(kRandom).finished);
    EXPECT_EQ(g_cpu.d[2] & 0xFF, 0x5Cu);
    EXPECT_EQ(r.rig.get(ram_random_ptr), c.ptr_after);
  }
}

// 0xFD has all bits but bit 1, so it leaves the flag at 0 or 7. 0x03 turns a 7 into 1, which shows
// that the flag is overwritten and not ORed. A caller that draws twice can thus ask whether either
// byte had bit 1.
TEST(Unit12Random, ABytesBitOneRaisesTheFlagAndNothingClearsIt) {
  struct Case {
    uint8_t byte, flag_before, flag_after;
  };
  for (const Case c : {Case{0x02, 0, 1}, Case{0xFD, 0, 0}, Case{0xFD, 7, 7}, Case{0x03, 7, 1}}) {
    RandomRig r;
    r.rig.rom().put8(rom_random_table, c.byte);
    r.rig.install();
    r.rig.set(ram_random_ptr, rom_random_table);
    r.rig.set(ram_search_count, c.flag_before);
    // A second variable with a marker value: a flag write wider than a byte would spill into it.
    r.rig.set(ram_choice_flag, 0x66);
    ASSERT_TRUE(r.rig.run(kRandom).finished);
    EXPECT_EQ(r.rig.get(ram_search_count), c.flag_after) << "byte $" << std::hex << int(c.byte);
    EXPECT_EQ(r.rig.get(ram_choice_flag), 0x66u) << "a byte write";
  }
}

// ---- rom_00369E ----

TEST(Unit12ReverseAll, FreeEnemiesTurnOthersAreLeftAndTheCountdownReloads) {
  GameRig rig;
  rig.units({12});
  rig.install();
  // enemy: state, frightened, progress, direction
  const uint16_t in[4][4] = {{0, 0, 0x0040, dir_left}, {3, 0, 0x0050, dir_up}, {0, 1, 0x0060, dir_right},
                             {0, 0, 0x0000, dir_down}};
  for (uint16_t i = 0; i < 4; ++i) {
    rig.set_obj(uint16_t(slot_enemy0 + i), obj_state, in[i][0]);
    rig.set_obj(uint16_t(slot_enemy0 + i), obj_flag, in[i][1]);
    rig.set(ram_enemy_progress.at(i), in[i][2]);
    rig.set(ram_enemy_dir.at(i), in[i][3]);
  }
  rig.set(ram_reversal_countdown, 5);
  // The routine uses registers for its loop but has to hand them back unchanged, which the last
  // three checks confirm.
  g_cpu.d[0] = 0x11111111;
  g_cpu.d[1] = 0x22222222;
  g_cpu.a[0] = 0x33333333;
  ASSERT_TRUE(rig.run(kReverseAll).finished);
  // The enemy has done 0x40 of its tile, so facing the other way it has 0x100 - 0x40 = 0xC0 behind
  // it. Without this change its progress would no longer match its position.
  EXPECT_EQ(rig.get(ram_enemy_progress.at(0)), 0x00C0u);
  EXPECT_EQ(rig.get(ram_enemy_dir.at(0)), uint32_t(dir_right));
  EXPECT_EQ(rig.get(ram_enemy_progress.at(1)), 0x0050u) << "state 3 is left alone";
  EXPECT_EQ(rig.get(ram_enemy_dir.at(1)), uint32_t(dir_up));
  EXPECT_EQ(rig.get(ram_enemy_progress.at(2)), 0x0060u) << "a frightened enemy is left alone";
  EXPECT_EQ(rig.get(ram_enemy_dir.at(2)), uint32_t(dir_right));
  EXPECT_EQ(rig.get(ram_enemy_progress.at(3)), 0x0100u) << "progress 0 becomes a whole tile";
  EXPECT_EQ(rig.get(ram_enemy_dir.at(3)), uint32_t(dir_up));
  EXPECT_EQ(rig.get(ram_reversal_countdown), 0x654u);
  EXPECT_EQ(g_cpu.d[0], 0x11111111u);
  EXPECT_EQ(g_cpu.d[1], 0x22222222u);
  EXPECT_EQ(g_cpu.a[0], 0x33333333u);
}

// Enemy 0 is skipped for being frightened and the other three for state 2. The reload does not
// depend on a turn having happened.
TEST(Unit12ReverseAll, CountdownReloadsWhenEveryEnemyIsSkipped) {
  GameRig rig;
  rig.units({12});
  XlatFake& opposite = rig.fake(kOpposite);
  rig.install();
  for (uint16_t i = 0; i < 4; ++i) {
    rig.set_obj(uint16_t(slot_enemy0 + i), obj_state, i == 0 ? 0 : 2);
    rig.set_obj(uint16_t(slot_enemy0 + i), obj_flag, i == 0 ? 1 : 0);
    // A touched enemy would show 0x100 - 0x20 = 0xE0 in the last loop.
    rig.set(ram_enemy_progress.at(i), 0x20);
  }
  ASSERT_TRUE(rig.run(kReverseAll).finished);
  EXPECT_EQ(opposite.calls, 0);
  EXPECT_EQ(rig.get(ram_reversal_countdown), 0x654u);
  for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(rig.get(ram_enemy_progress.at(i)), 0x20u);
}

// ---- rom_003780 ----

// Slow-zone rows for a scroll of $100: rows at y $1200 and $1400, with the
// bounds (whole pixels) 140..200 and 150..170.
struct SlowZoneCase {
  // x is given in whole pixels and shifted up by 5 when stored, while y and the rows are in the
  // finer units of the object fields. A zero row ends the list, so the first case does not reach
  // row_a in its second slot.
  const char* what;
  uint16_t rows[4];
  uint16_t enemy_x_px, enemy_y;
  uint16_t vscroll;
  uint32_t d5, d5_after;
};

// Speed is halved when the pixel column is at or below the left bound, or at or above the right
// one. The halving is an unsigned word shift: 0x45 becomes 0x22, 0x8000 becomes 0x4000, and the
// upper half of D5 stays. Rows are matched by whole pixel: 0x121F and 0x1200 both shift down to
// 0x90.
TEST(Unit12SlowZone, HalvedOnOrOutsideTheBoundsOfTheFirstMatchingRow) {
  const uint16_t row_a = 0x1200, row_b = 0x1400;
  const SlowZoneCase cases[] = {
      {"empty list", {0, row_a, 0, 0}, 120, row_a, 0x100, 0x0040, 0x0040},
      {"left of the left bound", {row_a, 0, 0, 0}, 120, row_a, 0x100, 0x0040, 0x0020},
      {"on the left bound", {row_a, 0, 0, 0}, 140, row_a, 0x100, 0x0040, 0x0020},
      {"inside", {row_a, 0, 0, 0}, 141, row_a, 0x100, 0x0040, 0x0040},
      {"just inside the right bound", {row_a, 0, 0, 0}, 199, row_a, 0x100, 0x0040, 0x0040},
      {"on the right bound", {row_a, 0, 0, 0}, 200, row_a, 0x100, 0x0040, 0x0020},
      {"odd speed loses its low bit", {row_a, 0, 0, 0}, 210, row_a, 0x100, 0xFFFF0045, 0xFFFF0022},
      {"a high bit of the word shifts down", {row_a, 0, 0, 0}, 210, row_a, 0x100, 0x00008000, 0x00004000},
      {"another row", {row_a, 0, 0, 0}, 120, row_b, 0x100, 0x0040, 0x0040},
      {"the second row's bounds", {row_a, row_b, 0, 0}, 145, row_b, 0x100, 0x0040, 0x0020},
      {"same pixel row, another y fraction", {row_a, 0, 0, 0}, 120, uint16_t(row_a + 0x1F), 0x100, 0x0040, 0x0020},
      // The list row is moved by the scroll: with the view $200 further
      // down, the row $1400 lies at $1200 on screen.
      {"row moved by the scroll", {row_b, 0, 0, 0}, 120, row_a, 0x300, 0x0040, 0x0020},
      // Both rows match; only the first one's bounds count (140..200: inside).
      {"only the first matching row", {row_a, row_a, 0, 0}, 160, row_a, 0x100, 0x0040, 0x0040},
  };
  for (const SlowZoneCase& c : cases) {
    GameRig rig;
    rig.units({12});
    rig.install();
    for (uint16_t k = 0; k < 4; ++k) rig.set(ram_side_rows.at(k), c.rows[k]);
    // The first two slots have the same bounds in each case. The last two need none, because their
    // rows are zero throughout the table.
    rig.set(ram_side_left.at(0), 140);
    rig.set(ram_side_right.at(0), 200);
    rig.set(ram_side_left.at(1), 150);
    rig.set(ram_side_right.at(1), 170);
    rig.set(ram_vscroll, c.vscroll);
    rig.set_obj(slot_enemy0, obj_x, uint16_t(c.enemy_x_px << 5));
    rig.set_obj(slot_enemy0, obj_y, c.enemy_y);
    g_cpu.a[0] = ram_enemy_obj(0).addr;
    g_cpu.d[5] = c.d5;
    ASSERT_TRUE(rig.run(kSlowZone).finished) << c.what;
    EXPECT_EQ(g_cpu.d[5], c.d5_after) << c.what;
  }
}

// ---- rom_0034F0 ----

// Enemy 0 at (0x1000, 0x1000). Offset tables: dx[j] = 8 j, dy[j] = 4 j.
struct SteerSetup {
  // The defaults describe the simplest search: one player, up and to the right of an enemy that is
  // moving up, so the target is not behind it on either axis.
  uint16_t mode = kModeOnePlayer;
  uint8_t index8 = 8;
  uint32_t d0 = dir_up;
  uint16_t p1x = 0x1100, p1y = 0x0F00, p1_hidden = 0;
  uint16_t p2x = 0x0800, p2y = 0x0800, p2_hidden = 0;
  // Neither 0 nor 1, so a side byte that the routine failed to write stands out.
  uint8_t left_before = 0x33, above_before = 0x44;
  // The value the HV counter will return. The cases vary only bit 7, which replaces a side byte
  // when an axis is blocked.
  uint16_t hv = 0x0000;
};

void arrange_steer(GameRig& rig, const SteerSetup& s) {
  // The two tables grow at different rates, so an expected distance shows both which entry was
  // read and from which table. Sixteen entries cover the largest byte offset used, 0x18 + 6 = 30.
  for (uint32_t j = 0; j < 16; ++j) {
    rig.rom().put16(rom_target_dx + 2 * j, uint16_t(8 * j));
    rig.rom().put16(rom_target_dy + 2 * j, uint16_t(4 * j));
  }
  rig.set(ram_game_mode, s.mode);
  rig.set(ram_enemy_index8, s.index8);
  rig.set_obj(slot_enemy0, obj_x, 0x1000);
  rig.set_obj(slot_enemy0, obj_y, 0x1000);
  rig.set_obj(slot_player1, obj_x, s.p1x);
  rig.set_obj(slot_player1, obj_y, s.p1y);
  rig.set_obj(slot_player1, obj_hidden, s.p1_hidden);
  rig.set_obj(slot_player2, obj_x, s.p2x);
  rig.set_obj(slot_player2, obj_y, s.p2y);
  rig.set_obj(slot_player2, obj_hidden, s.p2_hidden);
  rig.set(ram_target_left, s.left_before);
  rig.set(ram_target_above, s.above_before);
  GameRig::set_hv(s.hv);
  g_cpu.a[0] = ram_enemy_obj(0).addr;
  // The mark in the upper half must be gone afterwards, whereas the direction in the low word has
  // to survive.
  g_cpu.d[0] = 0xABCD0000 | s.d0;
  g_cpu.d[1] = 0x11111111;
  g_cpu.d[2] = 0x22222222;
  g_cpu.d[3] = 0x33333333;
  // Distinct values in D4 to D7 and A1 to A3 let the caller detect a lost register as well as two
  // swapped ones.
  for (int i = 4; i < 8; ++i) g_cpu.d[i] = 0x44444444u * uint32_t(i - 3);
  for (int i = 1; i < 4; ++i) g_cpu.a[i] = 0x00A0A0A0u + uint32_t(i);
}

struct SteerCase {
  const char* what;
  SteerSetup in;
  // d1 is the vertical and d2 the horizontal distance. 0xFFFFFFFF marks a blocked axis, so large
  // that the other axis looks nearer.
  uint32_t d1, d2;
  uint8_t left, above;
};

// The first case in numbers: index 8 and direction up read entry 4, so the aim is moved by 32 and
// 16. The distances are 0x1100 + 32 - 0x1000 = 0x120 across and 0x1000 - 0x0F10 = 0xF0 up. An axis
// is blocked when the target lies behind the enemy on it, and the side byte of the other axis is
// then replaced by bit 7 of the HV counter.
TEST(Unit12Steer, TargetDistancesSidesAndTheBlockedAxis) {
  // With two candidates the first one's sum of both distances is compared with the second one's
  // horizontal distance alone. The second must be strictly smaller: 0x1F0 beats 0x200, but 0x200
  // does not.
  SteerCase cases[] = {
      // Player 1 lies right of and above the enemy. Byte offset = $2A69 +
      // 2 x direction index: up j = 4, down 5, left 6, right 7.
      {"up: nothing blocked", {}, 0x1000 - (0x0F00 + 16), 0x1100 + 32 - 0x1000, 0, 1},
      {"right: nothing blocked", {.d0 = dir_right}, 0x1000 - (0x0F00 + 28), 0x1100 + 56 - 0x1000, 0, 1},
      {"down, HV bit 7 clear: vertical blocked", {.d0 = dir_down}, 0xFFFFFFFF, 0x1100 + 40 - 0x1000, 0x00, 1},
      {"down, HV bit 7 set", {.d0 = dir_down, .hv = 0x0080}, 0xFFFFFFFF, 0x1100 + 40 - 0x1000, 0x80, 1},
      {"left, HV bit 7 clear: horizontal blocked", {.d0 = dir_left}, 0x1000 - (0x0F00 + 24), 0xFFFFFFFF, 0, 0x00},
      {"left, HV bit 7 set", {.d0 = dir_left, .hv = 0x0080}, 0x1000 - (0x0F00 + 24), 0xFFFFFFFF, 0, 0x80},
      // Target left of and below the enemy, moving right: the horizontal
      // block wins; the vertical one is not looked at.
      {"right, target left and below: only the horizontal block",
       {.d0 = dir_right, .p1x = 0x0E00, .p1y = 0x1100, .hv = 0x0080},
       0x1100 + 28 - 0x1000,
       0xFFFFFFFF,
       1,
       0x80},
      {"up, target below: vertical blocked, left from HV",
       {.d0 = dir_up, .p1x = 0x0E00, .p1y = 0x1100, .hv = 0x0080},
       0xFFFFFFFF,
       0x1000 - (0x0E00 + 32),
       0x80,
       0},
      // Game mode 8 or below: player 1 only, hidden or not, player 2 never.
      {"mode 8, player 1 hidden still used",
       {.mode = kModeAlternate, .p1_hidden = 1, .p2x = 0x1000, .p2y = 0x0FF0},
       0x1000 - (0x0F00 + 16),
       0x1100 + 32 - 0x1000,
       0,
       1},
      {"distance 0 is not left",
       {.index8 = 0, .p1x = 0x1000, .left_before = 7},
       0x1000 - 0x0F00,
       0,
       0,
       1},
      // Both candidates (mode 12, offsets 0 with $2A69 = 0 and up). Player 1:
      // $100 right, $100 above (sum $200).
      {"both: second's horizontal $1F0 alone beats the sum $200, its vertical doubled",
       {.mode = kModeTogether, .index8 = 0, .p2x = 0x0E10, .p2y = 0x0F00},
       0x200,
       0x1F0,
       1,
       1},
      {"both: second's horizontal $200 does not",
       {.mode = kModeTogether, .index8 = 0, .p2x = 0x0E00, .p2y = 0x0FF0},
       0x100,
       0x100,
       0,
       1},
      {"both in mode 16",
       {.mode = kModeTogetherSum, .index8 = 0, .p2x = 0x0E10, .p2y = 0x0F00},
       0x200,
       0x1F0,
       1,
       1},
      {"second only: undoubled",
       {.mode = kModeTogether, .index8 = 0, .p1_hidden = 1, .p2x = 0x0E10, .p2y = 0x0F00},
       0x100,
       0x1F0,
       1,
       1},
      {"first only in mode 12",
       {.mode = kModeTogether, .index8 = 0, .p2x = 0x0E10, .p2y = 0x0F00, .p2_hidden = 1},
       0x100,
       0x100,
       0,
       1},
      // Neither: the sides keep their values, D2 its entry value, D1 holds
      // the table index ($18 + 0 for up); steps 8 and 9 run on those.
      {"neither qualifies",
       {.mode = kModeTogether, .index8 = 0x18, .p1_hidden = 1, .p2_hidden = 2, .left_before = 0,
        .above_before = 1},
       0x18,
       0x22222222,
       0,
       1},
      {"neither qualifies, earlier sides block",
       {.mode = kModeTogether, .index8 = 0x18, .d0 = dir_right, .p1_hidden = 1, .p2_hidden = 2, .left_before = 5,
        .above_before = 0, .hv = 0x0080},
       0x18 + 6,
       0xFFFFFFFF,
       5,
       0x80},
  };
  for (const SteerCase& c : cases) {
    GameRig rig;
    rig.units({12});
    arrange_steer(rig, c.in);
    rig.install();
    // Taken after the setup, so the checks on D4 to D7, A1 to A3 and the stack pointer compare
    // with the true entry values.
    const M68kState before = g_cpu;
    ASSERT_TRUE(rig.run(kSteer).finished) << c.what;
    EXPECT_EQ(g_cpu.d[1], c.d1) << c.what;
    // A distance replaces only D2's low word; a block or no candidate leaves the whole register.
    EXPECT_EQ(g_cpu.d[2], c.d2 <= 0xFFFF ? (0x22220000u | c.d2) : c.d2) << c.what;
    EXPECT_EQ(rig.get(ram_target_left), c.left) << c.what;
    EXPECT_EQ(rig.get(ram_target_above), c.above) << c.what;
    EXPECT_EQ(g_cpu.d[0], c.in.d0) << c.what << ": D0's upper word cleared, low word as on entry";
    // A4 ends on the same player object in each case, whichever player was picked, so callers
    // cannot read the chosen target from it.
    EXPECT_EQ(g_cpu.a[4], ram_player_obj(1).addr) << c.what;
    for (int i = 4; i < 8; ++i) EXPECT_EQ(g_cpu.d[i], before.d[i]) << c.what << " D" << i;
    for (int i = 1; i < 4; ++i) EXPECT_EQ(g_cpu.a[i], before.a[i]) << c.what << " A" << i;
    EXPECT_EQ(g_cpu.a[7], before.a[7]) << c.what;
  }
}

// D3 is only written while a candidate is measured, so its entry value survives when both players
// are hidden in a two-player mode.
TEST(Unit12Steer, NeitherQualifyingLeavesD3Alone) {
  GameRig rig;
  rig.units({12});
  SteerSetup s;
  s.mode = kModeTogether;
  s.p1_hidden = 1;
  s.p2_hidden = 1;
  arrange_steer(rig, s);
  rig.install();
  ASSERT_TRUE(rig.run(kSteer).finished);
  EXPECT_EQ(g_cpu.d[3], 0x33333333u);
}

// ---- the table, the register contract and the co-simulation's coverage ----

TEST(Unit12Table, EveryEntryDispatchesToItsNativeRoutine) {
  // Ties each of the six addresses to its C++ routine; the behaviour tests above reach the
  // routines only through these addresses.
  expect_native_rows({{kSteer, rom_0034F0},
                      {kRandom, rom_003674},
                      {kReverseAll, rom_00369E},
                      {kReversedStep, rom_003752},
                      {kOpposite, rom_00375E},
                      {kSlowZone, rom_003780}});
}

// Each row lists the registers its routine may change. The empty list for the reversal is itself a
// promise: callers may keep values in registers across that call.
const ContractRow kUnit12Rows[] = {
    {"steer, both candidates", kSteer, "D0.l D1.l D2.l D3.w A4.l",
     [](GameRig& r) {
       SteerSetup s;
       s.mode = kModeTogether;
       s.index8 = 0;
       // Player 2's horizontal distance of 0x1F0 lets the second candidate win, which takes the
       // row through both measurements and the doubled vertical distance.
       s.p2x = 0x0E10;
       s.p2y = 0x0F00;
       arrange_steer(r, s);
     }},
    {"steer, blocked axis", kSteer, "D0.l D1.l D2.l D3.w A4.l",
     [](GameRig& r) {
       SteerSetup s;
       // The target lies to the right, behind a left mover, so the row goes through the horizontal
       // block and the HV read.
       s.d0 = dir_left;
       s.hv = 0x80;
       arrange_steer(r, s);
     }},
    {"random byte", kRandom, "D2.b",
     [](GameRig& r) {
       // Bit 1 is set, so the row also runs the write to the flag, which must not cost a register.
       r.rom().put8(rom_random_table, 0x02);
       r.set(ram_random_ptr, rom_random_table);
     }},
    {"reverse all", kReverseAll, "", [](GameRig& r) { r.set(ram_enemy_dir.at(0), dir_left); }},
    {"reversed step", kReversedStep, "D0.l D2.w", [](GameRig&) { g_cpu.d[0] = dir_left; }},
    {"opposite", kOpposite, "D0.l", [](GameRig&) { g_cpu.d[0] = dir_up; }},
    {"slow zone", kSlowZone, "D5.w",
     [](GameRig& r) {
       r.set(ram_side_rows.at(0), 0x1200);
       r.set(ram_side_left.at(0), 140);
       r.set(ram_side_right.at(0), 200);
       r.set(ram_vscroll, 0x100);
       // Pixel 100 is left of the bound 140, and the scroll of 0x100 leaves the row where it is,
       // so the row matches and D5 really is halved.
       r.set_obj(slot_enemy0, obj_x, 100 << 5);
       r.set_obj(slot_enemy0, obj_y, 0x1200);
       g_cpu.a[0] = ram_enemy_obj(0).addr;
     }},
};

TEST(Unit12Contract, RegistersAsTheirRowsSay) {
  for (const ContractRow& row : kUnit12Rows) expect_contract(row);
}

}  // namespace
