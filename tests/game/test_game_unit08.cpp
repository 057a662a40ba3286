// Unit 8 (contact tests) and the proximity test and vertical scroll of unit 9:
// players against the enemies, the bonus item and each other, with the real
// proximity test and reversal and the rig's sound and score fakes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/game/game_contract.h"
#include "tests/game/game_native_rows.h"
#include "tests/game/game_rig.h"

namespace {

// Places players, enemies and the bonus item by pixel coordinates, runs one routine by its ROM
// address and compares the objects, scores, work RAM and logged sounds it leaves. ContactRig
// starts with the enemies and the item out of reach, so a test moves together just the objects it
// is about. A contact is settled one axis at a time at kNear, which counts an axis whose distance
// is within the limit. The routines share work RAM and the global g_cpu, so a test sets its inputs
// after install and before run.
constexpr uint32_t kEnemies = 0x00247C, kOneEnemy = 0x00250C, kBonus = 0x002606, kOneBonus = 0x002682;
constexpr uint32_t kBonusReturn = 0x0026EC, kPlayers = 0x0026EE, kNear = 0x002828, kScroll = 0x002838;

// Position words hold 32 units to the pixel: 150 becomes 4800 (0x12C0), and the contact limit of 4
// pixels is 128 units. Pixels above 2047 would lose their high bits in the word.
uint16_t at(int v) { return uint16_t(v << 5); }  // a test coordinate as a position word

// A one-player game in which no enemy touches a player yet. Fakes and ROM words go in before
// install, work RAM and objects after it. A test that needs another mode or a fright overwrites
// the RAM before its run.
struct ContactRig {
  GameRig rig;
  GameRig::SoundLog* sound = nullptr;
  ContactRig() {
    rig.units({8, 9, 12});
    sound = &rig.fake_sound();
    rig.fake_add_score();
    // The points table holds one long per bonus kind, so kind 5 lies 20 bytes in. The digits are
    // packed decimal: 0x00002000 is 2,000 points. A test that checks the score has to pick kind 3
    // or 5.
    rig.rom().put32(rom_bonus_points + 4 * 3, 0x00002000);
    rig.rom().put32(rom_bonus_points + 4 * 5, 0x00005000);
    rig.rom().put16(rom_bounce_heights, 0x0030);
    rig.rom().put16(rom_bounce_heights + 2, 0x0050);
    rig.install();
    rig.set(ram_game_mode, kModeOnePlayer);
    // Objects are parked at x 300 and 20 pixels apart in y, more than the widest limit tested
    // here, which is 12. Without the spread an idle enemy could be the first one in contact.
    for (uint16_t slot = slot_enemy0; slot <= slot_bonus; ++slot) {
      rig.set_obj(slot, obj_x, at(300));
      rig.set_obj(slot, obj_y, at(100 + 20 * (slot - slot_enemy0)));
    }
    for (uint16_t i = 0; i < 4; ++i) rig.set_obj(slot_enemy0 + i, obj_state, 0);
    rig.set_obj(slot_points, obj_attr, 0xE123);
    rig.set(ram_enemy_points, 0x0200);
    rig.set(ram_points_tile, 0);
  }
  // Player 2 starts two slots after player 1. The position goes into the first slot of the pair;
  // the second one is looked at when a catch has to hide both.
  void player(int p, int x, int y) {
    rig.set_obj(uint16_t(slot_player1 + 2 * p), obj_x, at(x));
    rig.set_obj(uint16_t(slot_player1 + 2 * p), obj_y, at(y));
  }
  void enemy(int i, int x, int y, uint16_t frightened = 0) {
    rig.set_obj(uint16_t(slot_enemy0 + i), obj_x, at(x));
    rig.set_obj(uint16_t(slot_enemy0 + i), obj_y, at(y));
    rig.set_obj(uint16_t(slot_enemy0 + i), obj_flag, frightened);
  }
  void bonus(int x, int y) {
    rig.set_obj(slot_bonus, obj_x, at(x));
    rig.set_obj(slot_bonus, obj_y, at(y));
    rig.set(ram_bonus_active, 1);
  }
  bool caught() const { return rig.get(ram_round_state) == 1; }
};

// ---- the proximity test and the scroll ----

TEST(Unit09Near, DistanceAndCount) {
  // d1 and d2 are the coordinates and d7 the limit. D2 gets the absolute difference, and the count
  // in D4, 7 on entry, becomes 8 when the difference is at most the limit: 10 and 6 give 4,
  // counted; 10 and 5 give 5, not counted. The comparison is signed: 0 and 0x8000 differ by
  // 0x8000, which negation leaves as it is and which is negative as a word, so it counts.
  struct Case {
    uint16_t d1, d2, d7;
    uint16_t distance, count;
  };
  const Case cases[] = {
      {10, 5, 4, 5, 7},       {5, 10, 4, 5, 7},      {10, 14, 4, 4, 8},  {10, 6, 4, 4, 8},
      {0, 0x8000, 4, 0x8000, 8}, {0x8000, 0, 4, 0x8000, 8}, {3, 3, 0, 0, 8}, {0, 13, 12, 13, 7},
  };
  for (const Case& c : cases) {
    GameRig rig;
    rig.units({9});
    rig.install();
    g_cpu.d[1] = 0x11110000u | c.d1;
    g_cpu.d[2] = 0x22220000u | c.d2;
    g_cpu.d[4] = 0x44440007u;
    g_cpu.d[7] = 0x77770000u | c.d7;
    ASSERT_TRUE(rig.run(kNear).finished);
    EXPECT_EQ(g_cpu.d[2], 0x22220000u | c.distance) << c.d1 << " " << c.d2;
    EXPECT_EQ(g_cpu.d[4], 0x44440000u | c.count) << c.d1 << " " << c.d2;
    EXPECT_EQ(g_cpu.d[1], 0x11110000u | c.d1);
  }
}

TEST(Unit09Scroll, BothPlanesGetTheScrollInPixels) {
  GameRig rig;
  rig.units({9});
  rig.install();
  // 0x0123 is 291 units; divided by 32 with the remainder dropped that is 9 pixels.
  rig.set(ram_vscroll, 0x0123);
  ASSERT_TRUE(rig.run(kScroll).finished);
  EXPECT_EQ(GameRig::vsram(0), 9);
  EXPECT_EQ(GameRig::vsram(1), 9);
  EXPECT_EQ(uint16_t(g_cpu.d[0]), 9);
}

// ---- players against enemies ----

TEST(Unit08Enemies, TouchWithinFourOnBothAxes) {
  struct Case {
    int dx, dy;
    bool touch;
  };
  // The limit itself still touches, and both axes have to be within it: 4 and 4 touch, while 5 on
  // one axis misses although the other is 0. The sign of the distance makes no difference.
  for (const Case& c : {Case{4, 4, true}, Case{-4, -4, true}, Case{5, 0, false}, Case{0, -5, false}, Case{0, 0, true}}) {
    ContactRig s;
    s.player(0, 200, 150);
    s.enemy(2, 200 + c.dx, 150 + c.dy);
    ASSERT_TRUE(s.rig.run(kEnemies).finished);
    EXPECT_EQ(s.caught(), c.touch) << c.dx << "," << c.dy;
    if (c.touch) {
      EXPECT_EQ(s.rig.get(ram_caught_delay), 60u);
      EXPECT_EQ(s.rig.obj(slot_player1, obj_flag), 1);
    }
    EXPECT_TRUE(s.sound->commands.empty());
  }
}

TEST(Unit08Enemies, TheLeftTunnelEndMeetsTheRight) {
  // The wrap adds 232 to an x at the left end, for player and enemy alike, before the distance is
  // taken. 147 becomes 379, which is 3 from 376 and touches. Against 150 it is then 229 away,
  // although the two stand 3 pixels apart. 146 becomes 378 and meets a player at 378 exactly.
  struct Case {
    int player_x, enemy_x;
    bool touch;
  };
  // 147 compares as 379; 150 stays 150.
  for (const Case& c : {Case{147, 376, true}, Case{147, 150, false}, Case{150, 147, false}, Case{378, 146, true}}) {
    ContactRig s;
    s.player(0, c.player_x, 150);
    s.enemy(0, c.enemy_x, 150);
    ASSERT_TRUE(s.rig.run(kEnemies).finished);
    EXPECT_EQ(s.caught(), c.touch) << c.player_x << " " << c.enemy_x;
  }
}

// Enemies 1 and 3 both reach the player, but the search stops at the first in slot order. Going on
// would add a second, doubled score; as it is, 0x1230 plus 0x0200 gives 0x1430 and enemy 3 stays
// frightened.
TEST(Unit08Enemies, OnlyTheFirstEnemyInContactIsHandled) {
  ContactRig s;
  s.rig.set(ram_fright_timer, 100);
  s.player(0, 200, 150);
  s.enemy(1, 201, 150, 1);
  s.enemy(3, 200, 151, 1);
  s.rig.set(ram_player_score.at(0), 0x00001230);
  ASSERT_TRUE(s.rig.run(kEnemies).finished);
  EXPECT_EQ(s.rig.obj(slot_enemy0 + 1, obj_state), 2);
  EXPECT_EQ(s.rig.obj(slot_enemy0 + 3, obj_state), 0);
  EXPECT_EQ(s.rig.obj(slot_enemy0 + 3, obj_flag), 1);
  EXPECT_EQ(s.rig.get(ram_player_score.at(0)), 0x00001430u);
  EXPECT_EQ(s.sound->commands, (std::vector<uint8_t>{snd_catch, snd_catch_2}));
}

TEST(Unit08Enemies, AnEnemyNotFrightenedCatchesDuringTheFright) {
  ContactRig s;
  s.rig.set(ram_fright_timer, 100);
  s.player(0, 200, 150);
  s.enemy(0, 200, 150, 0);
  ASSERT_TRUE(s.rig.run(kEnemies).finished);
  EXPECT_TRUE(s.caught());
  EXPECT_EQ(s.rig.obj(slot_enemy0, obj_state), 0);
}

TEST(Unit08Enemies, AFrightenedEnemyCatchesWhenTheTimerIsOut) {
  ContactRig s;
  s.player(0, 200, 150);
  s.enemy(0, 200, 150, 1);
  ASSERT_TRUE(s.rig.run(kEnemies).finished);
  EXPECT_TRUE(s.caught());
}

TEST(Unit08Enemies, SkippedEnemiesAndPlayers) {
  struct Case {
    const char* what;
    uint16_t enemy_state, player_hidden;
    uint8_t flags;
    uint16_t level_complete;
  };
  // Player and enemy share one spot, and each row changes a single field from the all-zero
  // setting, which would end with the player caught. A failing row therefore names the condition
  // that is no longer honoured.
  const Case cases[] = {
      {"enemy going home", 2, 0, 0, 0},
      {"player hidden", 0, 1, 0, 0},
      {"player with the changed look", 0, 0, 1, 0},
      {"level complete", 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    ContactRig s;
    s.player(0, 200, 150);
    s.enemy(0, 200, 150);
    s.rig.set_obj(slot_enemy0, obj_state, c.enemy_state);
    s.rig.set_obj(slot_player1, obj_hidden, c.player_hidden);
    s.rig.set(ram_player_flags.at(0), c.flags);
    s.rig.set(ram_level_complete, c.level_complete);
    ASSERT_TRUE(s.rig.run(kEnemies).finished) << c.what;
    EXPECT_FALSE(s.caught()) << c.what;
  }
}

TEST(Unit08Enemies, FourCatchesScoreDoublingPointsWithTheirTiles) {
  ContactRig s;
  s.rig.set(ram_fright_timer, 100);
  s.rig.set(ram_homing_count, 0);
  s.player(0, 200, 150);
  const uint16_t tiles[] = {0x148, 0x14C, 0x150, 0x154};
  const uint32_t totals[] = {0x0200, 0x0600, 0x1400, 0x3000};
  // The passes build on each other: the points double and the tile offset grows by 4, from tile
  // 0x148 to 0x154. Scores add in packed decimal, so 0x0600 plus 0x0800 is 0x1400. Enemies caught
  // earlier still lie on the same spot but are skipped in state 2, which lets the search reach
  // enemy i.
  for (int i = 0; i < 4; ++i) {
    s.enemy(i, 202, 148, 1);
    s.rig.set_obj(uint16_t(slot_enemy0 + i), obj_frame, 77);
    // The previous catch hid the player, and a hidden player is not tested, so without this the
    // second pass would catch nothing. The freeze of 31 left behind needs no reset, as the contact
    // test runs regardless of it.
    s.rig.set_obj(slot_player1, obj_hidden, 0);
    ASSERT_TRUE(s.rig.run(kEnemies).finished) << i;
    const uint16_t e = uint16_t(slot_enemy0 + i);
    EXPECT_EQ(s.rig.obj(e, obj_state), 2) << i;
    EXPECT_EQ(s.rig.obj(e, obj_flag), 0) << i;
    EXPECT_EQ(s.rig.obj(e, obj_frame), 0) << i;
    EXPECT_EQ(s.rig.obj(e, obj_hidden), 1) << i;
    EXPECT_EQ(s.rig.obj(slot_points, obj_x), at(202)) << i;
    EXPECT_EQ(s.rig.obj(slot_points, obj_y), at(148)) << i;
    EXPECT_EQ(s.rig.obj(slot_points, obj_hidden), 0) << i;
    EXPECT_EQ(s.rig.obj(slot_points, obj_attr), 0xE000 | tiles[i]) << i;
    EXPECT_EQ(s.rig.obj(slot_player1, obj_hidden), 1) << i;
    EXPECT_EQ(s.rig.obj(slot_player1 + 1, obj_hidden), 1) << i;
    EXPECT_EQ(s.rig.get(ram_freeze), 31u) << i;
    EXPECT_EQ(s.rig.get(ram_player_score.at(0)), totals[i]) << i;
    EXPECT_EQ(s.rig.get(ram_homing_count), uint32_t(i + 1)) << i;
    EXPECT_FALSE(s.caught());
  }
  // The points are doubled after the fourth catch too. 0x1600 doubled in plain binary is 0x2C00,
  // which is no packed decimal number, so this checks the raw word and not a score.
  EXPECT_EQ(s.rig.get(ram_enemy_points), 0x2C00u);
  EXPECT_EQ(s.rig.get(ram_points_tile), 16u);
}

TEST(Unit08Enemies, ScoresGoByModeAndTurn) {
  // Each player stands on a frightened enemy. With p1_to_p2 the alternating game is in player 2's
  // turn: player 1's object makes the catch, but player 2 gets the score. With p2_tested the
  // second pair is tested as well, and its catch earns 0x0400 because the first has already
  // doubled the points.
  struct Case {
    uint16_t mode, current;
    bool p1_to_p2;
    bool p2_tested;
  };
  const Case cases[] = {
      {0, 0, false, false},           {kModeOnePlayer, 1, false, false}, {kModeAlternate, 0, false, false},
      {kModeAlternate, 1, true, false}, {kModeTogether, 1, false, true}, {kModeTogetherSum, 0, false, true},
  };
  for (const Case& c : cases) {
    ContactRig s;
    s.rig.set(ram_game_mode, c.mode);
    s.rig.set(ram_current_player, c.current);
    s.rig.set(ram_fright_timer, 50);
    s.player(0, 200, 150);
    s.enemy(0, 200, 150, 1);
    s.player(1, 250, 150);
    s.enemy(1, 250, 150, 1);
    ASSERT_TRUE(s.rig.run(kEnemies).finished) << c.mode;
    const uint32_t p1 = s.rig.get(ram_player_score.at(0)), p2 = s.rig.get(ram_player_score.at(1));
    if (c.p2_tested) {
      EXPECT_EQ(p1, 0x0200u) << c.mode;
      EXPECT_EQ(p2, 0x0400u) << c.mode;
      EXPECT_EQ(s.rig.obj(slot_enemy0 + 1, obj_state), 2) << c.mode;
    } else {
      EXPECT_EQ(p1, c.p1_to_p2 ? 0u : 0x0200u) << c.mode;
      EXPECT_EQ(p2, c.p1_to_p2 ? 0x0200u : 0u) << c.mode;
      EXPECT_EQ(s.rig.obj(slot_enemy0 + 1, obj_state), 0) << c.mode;
    }
  }
}

// The enemy is in reach of both players. The first catch clears its frightened flag, so if state 2
// were not checked, the same enemy would count as a normal one and catch player 2 in the same run.
TEST(Unit08Enemies, PlayerTwoSkipsTheEnemyPlayerOneJustCaught) {
  ContactRig s;
  s.rig.set(ram_game_mode, kModeTogether);
  s.rig.set(ram_fright_timer, 50);
  s.player(0, 200, 150);
  s.player(1, 201, 151);
  s.enemy(0, 200, 150, 1);
  ASSERT_TRUE(s.rig.run(kEnemies).finished);
  EXPECT_EQ(s.rig.get(ram_player_score.at(0)), 0x0200u);
  EXPECT_EQ(s.rig.get(ram_player_score.at(1)), 0u);
  EXPECT_FALSE(s.caught());
  EXPECT_EQ(s.rig.obj(slot_player2, obj_flag), 0);
}

// ---- players against the bonus item ----

TEST(Unit08Bonus, TakingTheItemScoresItsKind) {
  ContactRig s;
  s.rig.set(ram_game_mode, kModeAlternate);
  s.rig.set(ram_current_player, 1);
  s.rig.set(ram_bonus_kind, 5);
  s.rig.set(ram_bounce_ptr, rom_bounce_heights + 2);
  // Four pixels from the item on both axes, just inside the limit. If 147 were wrapped to 379, the
  // item would be out of reach.
  s.player(0, 147, 150);
  s.bonus(151, 146);  // 147 is not taken round the tunnel here
  s.rig.set_obj(slot_bonus, obj_state, 0);
  s.rig.set(ram_player_score.at(1), 0x00990000);
  ASSERT_TRUE(s.rig.run(kBonus).finished);
  EXPECT_EQ(s.sound->commands, (std::vector<uint8_t>{snd_bonus}));
  EXPECT_EQ(s.rig.get(ram_bonus_active), 0u);
  EXPECT_EQ(s.rig.obj(slot_bonus, obj_state), 120);
  EXPECT_EQ(s.rig.obj(slot_bonus, obj_attr), 0x6190 + 4 * 5);
  EXPECT_EQ(s.rig.obj(slot_bonus, obj_y), at(146) + 0x50);
  EXPECT_EQ(s.rig.get(ram_bounce_ptr), rom_bounce_heights + 2);
  EXPECT_EQ(s.rig.get(ram_player_score.at(1)), 0x00995000u);
  EXPECT_EQ(s.rig.get(ram_player_score.at(0)), 0u);
  // Taken once: the next frame tests nothing.
  s.rig.set_obj(slot_bonus, obj_y, at(146));
  ASSERT_TRUE(s.rig.run(kBonus).finished);
  EXPECT_EQ(s.sound->commands.size(), 1u);
}

TEST(Unit08Bonus, NoTunnelWrapAndNoContactBeyondFour) {
  struct Case {
    int player_x, bonus_x, dy;
    bool taken;
  };
  // 147 against 376 would be 3 pixels apart after a wrap, so a miss shows that the item's test has
  // none.
  for (const Case& c : {Case{147, 376, 0, false}, Case{150, 146, 4, true}, Case{150, 145, 0, false}, Case{150, 150, 5, false}}) {
    ContactRig s;
    s.player(0, c.player_x, 150);
    s.bonus(c.bonus_x, 150 + c.dy);
    s.rig.set(ram_bounce_ptr, rom_bounce_heights);
    ASSERT_TRUE(s.rig.run(kBonus).finished);
    EXPECT_EQ(s.rig.get(ram_bonus_active), c.taken ? 0u : 1u) << c.player_x << " " << c.bonus_x;
  }
}

TEST(Unit08Bonus, PlayerTwoTakesItInTheTogetherModes) {
  for (const uint16_t mode : {kModeTogether, kModeTogetherSum}) {
    ContactRig s;
    s.rig.set(ram_game_mode, mode);
    s.rig.set(ram_bonus_kind, 3);
    s.rig.set(ram_bounce_ptr, rom_bounce_heights);
    s.player(0, 300, 300);
    s.player(1, 200, 150);
    s.rig.set(ram_player_flags.at(0), 1);  // changed look: player 1 not tested
    s.bonus(200, 150);
    ASSERT_TRUE(s.rig.run(kBonus).finished);
    EXPECT_EQ(s.rig.get(ram_player_score.at(1)), 0x2000u) << mode;
    EXPECT_EQ(s.rig.get(ram_player_score.at(0)), 0u) << mode;
  }
}

// ---- player against player ----

struct Pair {
  const char* what;
  int dx, dy;
  // Progress runs up to 0x100, the cell boundary. A turn replaces it by 0x100 minus itself, so
  // 0x40 becomes 0xC0 and 0x100 becomes 0. In the flags, 1 is the changed look and 2 means that
  // the player has turned already.
  uint16_t dir1, dir2, progress1, progress2;
  uint8_t flags1, flags2;
  // after
  uint16_t dir1_after, dir2_after, progress1_after, progress2_after;
};

TEST(Unit08Players, TheTurnMatrix) {
  // Up to 12 pixels apart both turn, unless one of them has turned already. Within 4 the boundary
  // decides: player 2 on it turns alone, otherwise player 1 on it turns alone, otherwise both
  // turn. Player 2 is looked at first, so when both are on the boundary and player 2 has turned
  // already, nobody turns.
  const Pair cases[] = {
      {"same direction", 0, 0, dir_left, dir_left, 0x80, 0x40, 0, 0, dir_left, dir_left, 0x80, 0x40},
      {"within 12, both turn", 10, 0, dir_left, dir_right, 0x80, 0x40, 0, 0, dir_right, dir_left, 0x80, 0xC0},
      {"within 12 vertical", 0, -12, dir_up, dir_down, 0x30, 0x100, 0, 0, dir_down, dir_up, 0xD0, 0},
      {"13 apart", 13, 0, dir_left, dir_right, 0x80, 0x40, 0, 0, dir_left, dir_right, 0x80, 0x40},
      {"within 12, player 1 turned already", 10, 0, dir_left, dir_right, 0x80, 0x40, 2, 0, dir_left, dir_right, 0x80,
       0x40},
      {"within 12, player 2 turned already", 10, 0, dir_left, dir_right, 0x80, 0x40, 0, 2, dir_left, dir_right, 0x80,
       0x40},
      {"within 4, player 2 on the boundary", 4, 4, dir_left, dir_right, 0x100, 0x100, 0, 0, dir_left, dir_left, 0x100,
       0},
      {"within 4, player 2 turned already", 4, 4, dir_left, dir_right, 0x100, 0x100, 0, 2, dir_left, dir_right, 0x100,
       0x100},
      {"within 4, player 1 on the boundary", 2, 0, dir_up, dir_right, 0x100, 0x20, 0, 0, dir_down, dir_right, 0, 0x20},
      {"within 4, player 1 turned already", 2, 0, dir_up, dir_right, 0x100, 0x20, 2, 0, dir_up, dir_right, 0x100,
       0x20},
      {"within 4, neither on the boundary", 0, 0, dir_up, dir_down, 0x10, 0x20, 0, 0, dir_down, dir_up, 0xF0, 0xE0},
      {"the changed look does not stop it", 0, 0, dir_up, dir_down, 0x10, 0x20, 1, 1, dir_down, dir_up, 0xF0, 0xE0},
  };
  for (const Pair& c : cases) {
    ContactRig s;
    s.rig.set(ram_game_mode, kModeTogether);
    s.player(0, 200, 150);
    s.player(1, 200 + c.dx, 150 + c.dy);
    s.rig.set(ram_player_dir.at(0), c.dir1);
    s.rig.set(ram_player_dir.at(1), c.dir2);
    s.rig.set(ram_player_progress.at(0), c.progress1);
    s.rig.set(ram_player_progress.at(1), c.progress2);
    s.rig.set(ram_player_flags.at(0), c.flags1);
    s.rig.set(ram_player_flags.at(1), c.flags2);
    ASSERT_TRUE(s.rig.run(kPlayers).finished) << c.what;
    EXPECT_EQ(s.rig.get(ram_player_dir.at(0)), c.dir1_after) << c.what;
    EXPECT_EQ(s.rig.get(ram_player_dir.at(1)), c.dir2_after) << c.what;
    EXPECT_EQ(s.rig.get(ram_player_progress.at(0)), c.progress1_after) << c.what;
    EXPECT_EQ(s.rig.get(ram_player_progress.at(1)), c.progress2_after) << c.what;
    // Whoever turned gains the 2 and keeps the other bits, so flags of 1 become 3.
    const bool turned1 = c.dir1_after != c.dir1, turned2 = c.dir2_after != c.dir2;
    EXPECT_EQ(s.rig.get(ram_player_flags.at(0)), uint32_t(c.flags1 | (turned1 ? 2 : 0))) << c.what;
    EXPECT_EQ(s.rig.get(ram_player_flags.at(1)), uint32_t(c.flags2 | (turned2 ? 2 : 0))) << c.what;
  }
}

TEST(Unit08Players, OnlyWhenBothPlayAndAreShown) {
  struct Case {
    uint16_t mode, hidden1, hidden2;
  };
  for (const Case& c : {Case{kModeAlternate, 0, 0}, Case{kModeTogether, 1, 0}, Case{kModeTogether, 0, 1}}) {
    ContactRig s;
    s.rig.set(ram_game_mode, c.mode);
    s.player(0, 200, 150);
    s.player(1, 200, 150);
    s.rig.set_obj(slot_player1, obj_hidden, c.hidden1);
    s.rig.set_obj(slot_player2, obj_hidden, c.hidden2);
    s.rig.set(ram_player_dir.at(0), dir_left);
    s.rig.set(ram_player_dir.at(1), dir_right);
    ASSERT_TRUE(s.rig.run(kPlayers).finished);
    EXPECT_EQ(s.rig.get(ram_player_dir.at(0)), dir_left);
    EXPECT_EQ(s.rig.get(ram_player_dir.at(1)), dir_right);
  }
  // Across the tunnel: 147 is 379.
  ContactRig s;
  s.rig.set(ram_game_mode, kModeTogether);
  // 379 is 9 pixels from 370, inside the limit of 12; unwrapped, the gap would be 223.
  s.player(0, 147, 150);
  s.player(1, 370, 150);
  s.rig.set(ram_player_dir.at(0), dir_left);
  s.rig.set(ram_player_dir.at(1), dir_right);
  ASSERT_TRUE(s.rig.run(kPlayers).finished);
  EXPECT_EQ(s.rig.get(ram_player_dir.at(0)), dir_right);
}

// ---- registers and rows ----

TEST(Unit08Contract, RegistersAsTheirRowsSay) {
  const auto base = [](GameRig& r) {
    r.fake_sound();
    r.fake_add_score();
    r.set(ram_game_mode, kModeTogether);
    for (uint16_t slot = slot_enemy0; slot <= slot_bonus; ++slot) r.set_obj(slot, obj_y, at(20 * slot));
    r.set_obj(slot_player1, obj_x, at(200));
    r.set_obj(slot_player1, obj_y, at(150));
    r.set_obj(slot_player2, obj_x, at(204));
    r.set_obj(slot_player2, obj_y, at(150));
  };
  // A row holds a name, an entry, a register list with sizes and a setup. For kNear the list is
  // D2.w and D4.w, the two words that DistanceAndCount sees change.
  const ContractRow rows[] = {
      {"near", kNear, "D2.w D4.w",
       [](GameRig&) {
         g_cpu.d[1] = (g_cpu.d[1] & 0xFFFF0000) | 5;
         g_cpu.d[2] = (g_cpu.d[2] & 0xFFFF0000) | 7;
         g_cpu.d[7] = (g_cpu.d[7] & 0xFFFF0000) | 4;
       }},
      {"scroll", kScroll, "D0.w", [](GameRig& r) { r.set(ram_vscroll, 0x0180); }},
      {"enemies, no contact", kEnemies, "D0.l D1.l D2.l D3.l D4.l D7.l A0.l A1.l A3.l", base},
      {"enemies, a catch", kEnemies, "D0.l D1.l D2.l D3.l D4.l D7.l A0.l A1.l A2.l A3.l",
       [base](GameRig& r) {
         base(r);
         r.set(ram_fright_timer, 9);
         r.set_obj(slot_enemy0, obj_x, at(200));
         r.set_obj(slot_enemy0, obj_y, at(150));
         r.set_obj(slot_enemy0, obj_flag, 1);
       }},
      {"one player, caught", kOneEnemy, "D1.l D2.l D3.l D4.l A1.l",
       [base](GameRig& r) {
         base(r);
         r.set_obj(slot_enemy0 + 2, obj_x, at(200));
         r.set_obj(slot_enemy0 + 2, obj_y, at(150));
         // Entered on its own, kOneEnemy has to be given its inputs: the player's object in A0, x
         // and y in pixels in the two halves of D0, the limit in D7 and the score's address in A3.
         // 200 and 150 pack into 0x00C80096.
         g_cpu.a[0] = ram_player_obj(0).addr;
         g_cpu.d[0] = 200u << 16 | 150u;
         g_cpu.d[7] = 4;
         g_cpu.a[3] = ram_player_score.at(0).addr;
       }},
      {"bonus idle", kBonus, "", base},
      {"bonus, taken", kBonus, "D0.l D1.l D2.l D3.l D4.l D7.l A0.l A1.l A2.l A3.l",
       [base](GameRig& r) {
         base(r);
         r.set(ram_bonus_active, 1);
         r.set(ram_bounce_ptr, rom_bounce_heights);
         r.set_obj(slot_bonus, obj_x, at(200));
         r.set_obj(slot_bonus, obj_y, at(150));
       }},
      {"one player, no bonus", kOneBonus, "D1.l D2.l D4.l A1.l",
       [base](GameRig& r) {
         base(r);
         g_cpu.d[0] = 200u << 16 | 150u;
         g_cpu.d[7] = 4;
       }},
      {"bare return", kBonusReturn, "", [](GameRig&) {}},
      {"players turn", kPlayers, "D0.l D1.l D2.l D3.l D4.l D5.l D7.l A0.l A1.l",
       [base](GameRig& r) {
         base(r);
         r.set(ram_player_dir.at(0), dir_right);
         r.set(ram_player_dir.at(1), dir_left);
       }},
  };
  for (const ContractRow& row : rows) expect_contract(row);
}

TEST(Unit08Rows, DispatchToNativeCode) {
  expect_native_rows({{kEnemies, rom_00247C},
                      {kOneEnemy, rom_00250C},
                      {kBonus, rom_002606},
                      {kOneBonus, rom_002682},
                      {kBonusReturn, rom_0026EC},
                      {kPlayers, rom_0026EE},
                      {kNear, rom_002828},
                      {kScroll, rom_002838}});
}

}  // namespace
