// Unit 10: the enemies' frame (reversal countdowns, each enemy's walk or
// state logic with its registers handed over and stored back, the fright
// timer and its end) and the enemies' sprite frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/game/game_contract.h"
#include "tests/game/game_enemy_fixture.h"
#include "tests/game/game_native_rows.h"
#include "tests/game/game_rig.h"

namespace {

// Runs the enemies' driver for one frame at a time and checks what it leaves in the objects, the
// per-enemy RAM and the registers. The driver counts down to reversals, calls the walk or the
// state routine for each enemy in turn, calls the sprite frames and then or in between keeps the
// fright timer. Most driver tests fake those neighbours, so that values in RAM can be traced to
// the driver itself, and one runs the real routines together. The frame tests enter kFrames
// directly, where D2 is an input as well.
constexpr uint32_t kDriver = 0x002C7A;
constexpr uint32_t kFrames = 0x002ECC;
constexpr uint32_t kReverseAll = 0x00369E;
constexpr uint32_t kWalk = 0x003078;
constexpr uint32_t kState = 0x0037C6;


// The driver's rig: its units, the sound command recorded.
struct DriverRig {
  GameRig rig;
  GameRig::SoundLog* sound = nullptr;
  // Stops short of install on purpose: a test adds its own fakes first, then installs, then calls
  // enemy_ram and enemies(). The later calls overwrite the general world with the values the test
  // needs.
  DriverRig() {
    enemy_rom(rig);
    sound = &rig.fake_sound();
  }
  // The walk, the state logic and the sprite frames faked (they return at
  // once); then installed with the enemies' world around them.
  void quiet_neighbours() {
    rig.fake(kWalk);
    rig.fake(kState);
    rig.fake(kFrames);
    rig.install();
    enemy_ram(rig);
  }
  // Enemies i in the given states, each with its own direction, progress,
  // speed and den counter.
  void enemies(std::initializer_list<uint16_t> states) {
    // The values differ from enemy to enemy, so a driver that mixed up its indexes would show:
    // enemy 2 gets progress 0x30, speed 0x22 and den counter 9. The list may hold up to four
    // states, one per enemy.
    uint16_t i = 0;
    for (uint16_t s : states) {
      rig.set_obj(uint16_t(slot_enemy0 + i), obj_state, s);
      rig.set(ram_enemy_dir.at(i), uint16_t(dir_left));
      rig.set(ram_enemy_progress.at(i), uint16_t(0x10 * (i + 1)));
      rig.set(ram_enemy_speed.at(i), uint16_t(0x20 + i));
      rig.set(ram_enemy_den.at(i), uint16_t(7 + i));
      rig.set(ram_enemy_script.at(i), rom_demo_enemy_scripts[i]);
      ++i;
    }
  }
};

// ---- the countdowns ----

TEST(Unit10Driver, ReversalCountdowns) {
  // The opening countdown stops at 0, while the periodic one goes on. Opening 5 and periodic 77
  // become 4 and 76. A periodic count of 1 reaches 0, reverses the enemies and is reloaded with
  // 1620. A count already at 0 is decremented to 0xFFFF without a reversal, because the reversal
  // belongs to the step from 1 to 0.
  struct Case {
    const char* what;
    uint16_t opening, periodic;
    uint16_t opening_after, periodic_after;
    uint16_t dir_after;  // enemy 0's, left before
  };
  const Case cases[] = {
      {"opening runs out: reversal, periodic left alone", 1, 77, 0, 1620, dir_right},
      {"opening runs: both count", 5, 77, 4, 76, dir_left},
      {"periodic runs out: reversal and reload", 0, 1, 0, 1620, dir_right},
      {"periodic at 0 wraps, no reversal", 0, 0, 0, 0xFFFF, dir_left},
      {"opening and periodic both at 1", 1, 1, 0, 1620, dir_right},
  };
  for (const Case& c : cases) {
    DriverRig d;
    // With the walk faked, nothing but the reversal can turn enemy 0, so its direction tells
    // whether one took place. It is the one enemy in state 0, hence the single walk call expected
    // below.
    XlatFake& walk = d.rig.fake(kWalk);
    d.rig.fake(kFrames);
    d.rig.install();
    enemy_ram(d.rig);
    d.enemies({0, 1, 1, 1});
    d.rig.set(ram_opening_countdown, c.opening);
    d.rig.set(ram_reversal_countdown, c.periodic);
    ASSERT_TRUE(d.rig.run(kDriver).finished) << c.what;
    EXPECT_EQ(d.rig.get(ram_opening_countdown), c.opening_after) << c.what;
    // The reversal reloads the periodic countdown (so 1,620 also after the
    // opening's reversal, which leaves it uncounted).
    EXPECT_EQ(d.rig.get(ram_reversal_countdown), c.periodic_after) << c.what;
    EXPECT_EQ(d.rig.get(ram_enemy_dir.at(0)), c.dir_after) << c.what;
    EXPECT_EQ(walk.calls, 1) << c.what;
  }
}

TEST(Unit10Driver, TheOpeningsReversalSkipsThePeriodicCount) {
  DriverRig d;
  // The real reversal would reload the periodic countdown and hide whether it had been counted.
  // With the fake in place a 1 that stays 1 proves the skip; counting it would also have called
  // the reversal a second time.
  XlatFake& reverse = d.rig.fake(kReverseAll);
  d.rig.fake(kWalk);
  d.rig.fake(kState);
  d.rig.fake(kFrames);
  d.rig.install();
  enemy_ram(d.rig);
  d.rig.set(ram_opening_countdown, 1);
  d.rig.set(ram_reversal_countdown, 1);
  ASSERT_TRUE(d.rig.run(kDriver).finished);
  EXPECT_EQ(reverse.calls, 1);
  EXPECT_EQ(d.rig.get(ram_reversal_countdown), 1u) << "not counted on the opening's last frame";
}

// ---- the enemies: registers handed over and stored back ----

struct Call {
  uint32_t entry;
  uint16_t index8;
  M68kState regs;
};

// The fakes copy g_cpu on entry, which shows what the driver loaded, and then change D0, D6 and
// A6, which shows what it stores back. States 0 go to the walk, states 1 and 2 to the state
// routine.
TEST(Unit10Driver, EachEnemyGoesToItsRoutineWithItsRegisters) {
  DriverRig d;
  std::vector<Call> calls;
  // The walk: moves the script pointer on, answers a new direction and progress.
  d.rig.fake(kWalk, [&calls] {
    calls.push_back({kWalk, uint8_t(glue_read8(ram_enemy_index8.addr)), g_cpu});
    // A6 holds the script pointer just for the walk, and the advance by 3 has to end up in
    // ram_enemy_script. The state routine gets the VDP data address in A6, and its enemy's script
    // pointer has to stay as it was.
    g_cpu.a[6] += 3;
    xlat_put<16>(g_cpu.d[0], dir_up);
    xlat_put<16>(g_cpu.d[6], 0x77);
  });
  d.rig.fake(kState, [&calls] {
    calls.push_back({kState, uint8_t(glue_read8(ram_enemy_index8.addr)), g_cpu});
    xlat_put<16>(g_cpu.d[0], dir_down);
    xlat_put<16>(g_cpu.d[6], 0x55);
  });
  XlatFake& frames = d.rig.fake(kFrames, [&calls] { calls.push_back({kFrames, 0, g_cpu}); });
  d.rig.install();
  enemy_ram(d.rig);
  d.enemies({0, 1, 0, 2});
  d.rig.set(ram_fright_timer, 50);
  // Markers in the high halves show that the driver loads words: direction, speed and progress
  // replace the low halves alone.
  g_cpu.d[0] = 0xDDDD0000;
  g_cpu.d[5] = 0x55550000;
  g_cpu.d[6] = 0x66660000;
  ASSERT_TRUE(d.rig.run(kDriver).finished);
  ASSERT_EQ(calls.size(), 5u);
  const uint32_t order[5] = {kWalk, kState, kWalk, kState, kFrames};
  for (uint16_t i = 0; i < 4; ++i) {
    const Call& c = calls[i];
    EXPECT_EQ(c.entry, order[i]) << "enemy " << i;
    EXPECT_EQ(c.index8, 8 * i) << "enemy " << i;
    EXPECT_EQ(c.regs.a[0], ram_enemy_obj(i).addr) << "enemy " << i;
    EXPECT_EQ(c.regs.d[0], 0xDDDD0000u | dir_left) << "enemy " << i << ": the word only";
    EXPECT_EQ(c.regs.d[5], 0x55550000u | (0x20 + i)) << "enemy " << i;
    EXPECT_EQ(c.regs.d[6], 0x66660000u | (0x10 * (i + 1))) << "enemy " << i;
    EXPECT_EQ(c.regs.a[2], ram_enemy_wander.at(i).addr) << "enemy " << i;
    if (c.entry == kWalk) {
      EXPECT_EQ(c.regs.a[6], rom_demo_enemy_scripts[i]) << "enemy " << i << ": A6 lent to the script";
      EXPECT_EQ(d.rig.get(ram_enemy_script.at(i)), rom_demo_enemy_scripts[i] + 3) << "enemy " << i;
      EXPECT_EQ(d.rig.get(ram_enemy_dir.at(i)), dir_up) << "enemy " << i;
      EXPECT_EQ(d.rig.get(ram_enemy_progress.at(i)), 0x77u) << "enemy " << i;
    } else {
      EXPECT_EQ(c.regs.a[3], ram_enemy_den.at(i).addr) << "enemy " << i;
      EXPECT_EQ(c.regs.a[6], kGameVdpData) << "enemy " << i;
      EXPECT_EQ(d.rig.get(ram_enemy_script.at(i)), rom_demo_enemy_scripts[i]) << "enemy " << i;
      EXPECT_EQ(d.rig.get(ram_enemy_dir.at(i)), dir_down) << "enemy " << i;
      EXPECT_EQ(d.rig.get(ram_enemy_progress.at(i)), 0x55u) << "enemy " << i;
    }
  }
  EXPECT_EQ(calls[2].regs.a[6], rom_demo_enemy_scripts[2]) << "A6 is the VDP's again between enemies";
  EXPECT_EQ(calls[4].regs.a[6], kGameVdpData);
  EXPECT_EQ(frames.calls, 1);
  EXPECT_EQ(g_cpu.a[6], kGameVdpData);
}

TEST(Unit10Driver, AnArrivalBecomesStateOneWithItsWalkingFrame) {
  struct Case {
    uint16_t enemy, dir, attr, anim;
    uint16_t attr_after;
  };
  // The walking tile is 0xA8 plus 0x20 per enemy, plus 0 for down, 8 for left, 16 for right and 24
  // for up. Enemy 2 facing left thus gets 0xE8 + 8. The attribute's top bits stay. Bit 2 is the
  // frame bit: enemy 1 has it cleared first, then a count of 6 or 7 flips it, which is why its
  // last case ends with the bit set.
  const Case cases[] = {
      {0, dir_up, 0x8004 | 0x138, 2, 0x8004 | (0xA8 + 24)},
      {1, dir_up, 0x8004 | 0x138, 2, 0x8000 | (0xC8 + 24)},   // enemy 1 drops the frame bit
      {2, dir_left, 0xE004 | 0x13C, 2, 0xE004 | (0xE8 + 8)},
      {3, dir_down, 0x8000 | 0x138, 6, 0x8004 | 0x108},      // a count of 6 flips the bit
      {1, dir_right, 0x8000, 7, 0x8004 | (0xC8 + 16)},
  };
  for (const Case& c : cases) {
    DriverRig d;
    d.rig.fake(kWalk);
    const uint16_t slot = uint16_t(slot_enemy0 + c.enemy);
    // Plays the arrival for one enemy: it writes state 4 to the start of the object, where the
    // state word lies, and answers a direction in D0. The others return untouched in state 2, so
    // the driver has one arrival to turn into state 1.
    d.rig.fake(kState, [c] {
      if (g_cpu.a[0] != ram_enemy_obj(c.enemy).addr) return;
      glue_write16(g_cpu.a[0], 4);
      xlat_put<16>(g_cpu.d[0], c.dir);
    });
    d.rig.fake(kFrames);
    d.rig.install();
    enemy_ram(d.rig);
    d.enemies({2, 2, 2, 2});
    d.rig.set_obj(slot, obj_attr, c.attr);
    d.rig.set(ram_enemy_anim.at(c.enemy), c.anim);
    d.rig.set(ram_fright_timer, 50);
    ASSERT_TRUE(d.rig.run(kDriver).finished);
    EXPECT_EQ(d.rig.obj(slot, obj_state), 1u) << "enemy " << c.enemy;
    EXPECT_EQ(d.rig.obj(slot, obj_attr), c.attr_after) << "enemy " << c.enemy;
    EXPECT_EQ(d.rig.get(ram_enemy_anim.at(c.enemy)), c.anim) << "the counter is only read";
    EXPECT_EQ(d.rig.get(ram_enemy_dir.at(c.enemy)), c.dir);
  }
}

// ---- the fright ----

TEST(Unit10Driver, FrightTints) {
  struct Case {
    uint16_t timer, timer_after, tint;
  };
  // The timer is decremented first and the tint follows from the new value. 159 (0x9F) and 150
  // (0x96) have bit 4 set and give 0x128; 143, 15 and 1 have it clear and give 0x130. 160 has bit
  // 4 clear too, yet gives 0x128, so the alternation has not begun there.
  const Case cases[] = {{2, 1, 0x130}, {151, 150, 0x128}, {144, 143, 0x130}, {161, 160, 0x128}, {160, 159, 0x128},
                        {16, 15, 0x130}};
  for (const Case& c : cases) {
    DriverRig d;
    d.quiet_neighbours();
    d.enemies({0, 0, 0, 0});
    for (uint16_t i = 0; i < 4; ++i) {
      // Enemies 0 and 2 are frightened and 1 and 3 are not. The latter have to keep tile 0x3F0,
      // and the tinted ones their bits 0xE804.
      d.rig.set_obj(uint16_t(slot_enemy0 + i), obj_flag, i % 2 == 0);
      d.rig.set_obj(uint16_t(slot_enemy0 + i), obj_attr, uint16_t(0xE804 | 0x3F0));
    }
    d.rig.set(ram_fright_timer, c.timer);
    ASSERT_TRUE(d.rig.run(kDriver).finished);
    EXPECT_EQ(d.rig.get(ram_fright_timer), c.timer_after);
    for (uint16_t i = 0; i < 4; ++i) {
      const uint16_t expected = i % 2 == 0 ? uint16_t(0xE804 | c.tint) : uint16_t(0xE804 | 0x3F0);
      EXPECT_EQ(d.rig.obj(uint16_t(slot_enemy0 + i), obj_attr), expected) << "timer " << c.timer << " enemy " << i;
      EXPECT_EQ(d.rig.obj(uint16_t(slot_enemy0 + i), obj_flag), i % 2 == 0 ? 1u : 0u);
    }
    EXPECT_TRUE(d.sound->commands.empty());
    EXPECT_EQ(g_cpu.d[0] & 0xFFFF, c.timer_after);
    EXPECT_EQ(g_cpu.d[1] & 0xFFFF, 0xFFFFu) << "the count ran out";
  }
}

TEST(Unit10Driver, TheFrightEndsAtOneOrLessEveryUnfrozenFrame) {
  struct Case {
    const char* what;
    uint16_t timer, freeze;
    uint8_t flags1, flags2;
    bool ends;
    uint8_t flags1_after, flags2_after;
    bool p1_restored, p2_restored;
  };
  // The end is a signed test, so 1, 0 and 0xFFF0 all qualify, and a timer left at 0 sends the
  // sound again. Players with bit 1 of value 1 in their flags get their attribute back and lose
  // that bit; the 2 stays, so 0x03 becomes 0x02. A freeze holds everything, including a timer of
  // 1.
  const Case cases[] = {
      {"timer 1, player 1 changed", 1, 0, 0x03, 0x02, true, 0x02, 0x02, true, false},
      {"timer 0, both changed", 0, 0, 0x01, 0x01, true, 0x00, 0x00, true, true},
      {"timer 0, neither", 0, 0, 0x00, 0x02, true, 0x00, 0x02, false, false},
      {"negative timer", 0xFFF0, 0, 0x00, 0x00, true, 0, 0, false, false},
      {"frozen: nothing", 1, 5, 0x01, 0x01, false, 0x01, 0x01, false, false},
  };
  for (const Case& c : cases) {
    DriverRig d;
    d.quiet_neighbours();
    d.enemies({0, 1, 2, 3});
    for (uint16_t i = 0; i < 4; ++i) d.rig.set_obj(uint16_t(slot_enemy0 + i), obj_flag, 1);
    d.rig.set(ram_fright_timer, c.timer);
    d.rig.set(ram_freeze, c.freeze);
    d.rig.set(ram_player_flags.at(0), c.flags1);
    d.rig.set(ram_player_flags.at(1), c.flags2);
    for (uint16_t p = 0; p < 2; ++p) {
      // For a changed player this word supplies the attribute to restore. Different values, 0x1111
      // and 0x2222, show that each player gets its own.
      d.rig.set_obj(uint16_t(slot_player1 + 2 * p), obj_frame, uint16_t(0x1111 * (p + 1)));
      d.rig.set_obj(uint16_t(slot_player1 + 2 * p), obj_attr, 0x8000);
    }
    ASSERT_TRUE(d.rig.run(kDriver).finished) << c.what;
    EXPECT_EQ(d.sound->commands, c.ends ? std::vector<uint8_t>{snd_fright_end} : std::vector<uint8_t>{}) << c.what;
    for (uint16_t i = 0; i < 4; ++i) {
      EXPECT_EQ(d.rig.obj(uint16_t(slot_enemy0 + i), obj_flag), c.ends ? 0u : 1u) << c.what << " enemy " << i;
    }
    EXPECT_EQ(d.rig.get(ram_fright_timer), c.ends ? 0u : c.timer) << c.what;
    EXPECT_EQ(d.rig.get(ram_player_flags.at(0)), c.flags1_after) << c.what;
    EXPECT_EQ(d.rig.get(ram_player_flags.at(1)), c.flags2_after) << c.what;
    EXPECT_EQ(d.rig.obj(slot_player1, obj_attr), c.p1_restored ? 0x1111u : 0x8000u) << c.what;
    EXPECT_EQ(d.rig.obj(slot_player2, obj_attr), c.p2_restored ? 0x2222u : 0x8000u) << c.what;
    if (c.ends) {
      EXPECT_EQ(g_cpu.d[2], uint32_t(snd_fright_end)) << c.what;
    }
  }
}

// ---- the sprite frames ----

struct FrameEnemy {
  uint16_t state, dir, attr, anim;
};

TEST(Unit10Frames, WalkingAndCaughtFrames) {
  struct Case {
    const char* what;
    uint16_t freeze;
    FrameEnemy e[4];
    uint32_t d2_in;
    uint16_t attr_after[4];
    uint16_t anim_after[4];
  };
  // Walking enemies load their counter into D2, add 1 and store it; at 6 or more it returns to 0
  // and the frame bit flips, as with 5 and 9 in the first case. Enemies in states 2 to 4 store D2
  // as they find it: in the second case enemy 0 gets the 0x0033 passed in, then enemies 2 and 3
  // get the 3 left by enemy 1. Their tiles are 0x138 plus 0, 4, 8 or 12 for down, left, right and
  // up.
  const Case cases[] = {
      {"all walking",
       0,
       {{0, dir_right, 0x8004 | 0xB8, 0}, {1, dir_up, 0x8000 | 0xE0, 4}, {0, dir_left, 0xE004, 5}, {0, dir_down, 0, 9}},
       0x12345678,
       {0x8004 | (0xA8 + 16), 0x8000 | (0xC8 + 24), 0xE000 | (0xE8 + 8), 0x0004 | 0x108},
       {1, 5, 0, 0}},
      {"caught ones take the D2 they find",
       0,
       {{2, dir_right, 0x8004 | 0xB8, 0}, {0, dir_up, 0x8000, 2}, {3, dir_left, 0xE004, 40}, {4, dir_up, 0x6000, 41}},
       0xABCD0033,
       {0x8000 | (0x138 + 8), 0x8000 | (0xC8 + 24), 0xE000 | (0x138 + 4), 0x6000 | (0x138 + 12)},
       {0x0033, 3, 3, 3}},
      {"frozen: walking left alone, caught rewritten with the stale D2",
       5,
       {{0, dir_right, 0x8004 | 0xB8, 0}, {2, dir_up, 0x8004, 2}, {1, dir_left, 0xE004, 40}, {2, dir_down, 0x6000, 41}},
       0xABCD0033,
       {0x8004 | 0xB8, 0x8000 | (0x138 + 12), 0xE004, 0x6000 | 0x138},
       {0, 0x0033, 40, 0x0033}},
  };
  for (const Case& c : cases) {
    GameRig rig;
    rig.units({10, 11});
    rig.install();
    rig.set(ram_freeze, c.freeze);
    for (uint16_t i = 0; i < 4; ++i) {
      rig.set_obj(uint16_t(slot_enemy0 + i), obj_state, c.e[i].state);
      rig.set_obj(uint16_t(slot_enemy0 + i), obj_attr, c.e[i].attr);
      rig.set(ram_enemy_dir.at(i), c.e[i].dir);
      rig.set(ram_enemy_anim.at(i), c.e[i].anim);
    }
    g_cpu.d[2] = c.d2_in;
    ASSERT_TRUE(rig.run(kFrames).finished) << c.what;
    for (uint16_t i = 0; i < 4; ++i) {
      EXPECT_EQ(rig.obj(uint16_t(slot_enemy0 + i), obj_attr), c.attr_after[i]) << c.what << " enemy " << i;
      EXPECT_EQ(rig.get(ram_enemy_anim.at(i)), c.anim_after[i]) << c.what << " enemy " << i;
    }
  }
}

TEST(Unit10Frames, AWalkingEnemyChangesFrameEverySixthFrame) {
  GameRig rig;
  rig.units({10, 11});
  rig.install();
  rig.set(ram_enemy_dir.at(0), dir_down);
  rig.set_obj(slot_enemy0, obj_attr, 0x8000);
  // The counter starts at 0 and reaches 6 on the sixth run, which flips the bit and starts again.
  // The next flip comes on the twelfth run, so thirteen runs show five 0s, six 1s and two 0s.
  std::vector<int> bits;
  for (int frame = 0; frame < 13; ++frame) {
    ASSERT_TRUE(rig.run(kFrames).finished);
    bits.push_back((rig.obj(slot_enemy0, obj_attr) >> 2) & 1);
  }
  EXPECT_EQ(bits, (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(rig.obj(slot_enemy0, obj_attr) & ~4u, 0x8000u | 0xA8) << "down adds nothing to the first tile";
}

// ---- a whole frame on the real routines ----

TEST(Unit10Driver, AWholeFrameOnTheRealRoutines) {
  // Enemy 0 roams in the demo, 1 bobs in the den, 2 heads home, 3 arrives.
  DriverRig d;
  d.rig.rom().put8(rom_demo_enemy_scripts[0], dir_up);
  d.rig.install();
  enemy_ram(d.rig);
  // One enemy per state, so that a single run passes through four different paths. The demo flag
  // makes enemy 0 take its direction from the script, and the homing count of 2 covers enemies 2
  // and 3, of which one arrives and leaves 1.
  d.enemies({0, 1, 2, 3});
  d.rig.set(ram_demo_flag, 1);
  d.rig.set(ram_door_row, cell_y(4));
  d.rig.set(ram_homing_count, 2);
  d.rig.set(ram_fright_timer, 30);
  const uint16_t xs[4] = {cell_x(10), 248 << 5, cell_x(8), 248 << 5};
  const uint16_t ys[4] = {cell_y(10), cell_y(12), cell_y(10), uint16_t(cell_y(4) + 0x380)};
  for (uint16_t i = 0; i < 4; ++i) {
    d.rig.set_obj(uint16_t(slot_enemy0 + i), obj_x, xs[i]);
    d.rig.set_obj(uint16_t(slot_enemy0 + i), obj_y, ys[i]);
  }
  // 0x100 puts enemy 0 on a cell boundary, where it reads its next script byte. The progress then
  // starts again and takes in the speed of 0x20, which gives the 0x20 expected below.
  d.rig.set(ram_enemy_progress.at(0), 0x100);
  d.rig.set(ram_enemy_dir.at(1), dir_down);
  d.rig.set(ram_enemy_progress.at(1), 0);
  d.rig.set(ram_enemy_dir.at(2), dir_right);
  d.rig.set(ram_enemy_progress.at(2), 0);
  ASSERT_TRUE(d.rig.run(kDriver).finished);
  EXPECT_EQ(g_cpu.a[6], kGameVdpData);
  // 0: the script's byte, up by its speed; the script long moved on by one.
  EXPECT_EQ(d.rig.get(ram_enemy_dir.at(0)), dir_up);
  EXPECT_EQ(d.rig.obj(slot_enemy0, obj_y), ys[0] - 0x20);
  EXPECT_EQ(d.rig.get(ram_enemy_script.at(0)), rom_demo_enemy_scripts[0] + 1);
  EXPECT_EQ(d.rig.get(ram_enemy_progress.at(0)), 0x20u);
  // 1: half a pixel down, its den counter one less.
  EXPECT_EQ(d.rig.obj(slot_enemy0 + 1, obj_y), ys[1] + 16);
  EXPECT_EQ(d.rig.get(ram_enemy_den.at(1)), 7u);
  EXPECT_EQ(d.rig.get(ram_enemy_progress.at(1)), 16u);
  // 2: two pixels on.
  EXPECT_EQ(d.rig.obj(slot_enemy0 + 2, obj_x), xs[2] + 0x40);
  EXPECT_EQ(d.rig.get(ram_enemy_progress.at(2)), 0x40u);
  // 3: arrived, turned into state 1 heading up, with its walking frame.
  EXPECT_EQ(d.rig.obj(slot_enemy0 + 3, obj_state), 1u);
  EXPECT_EQ(d.rig.get(ram_enemy_dir.at(3)), dir_up);
  EXPECT_EQ(d.rig.get(ram_homing_count), 1u);
  EXPECT_EQ(d.rig.obj(slot_enemy0 + 3, obj_attr) & 0x7FF, 0x108u + 24);
  EXPECT_EQ(d.rig.get(ram_fright_timer), 29u);
  EXPECT_TRUE(d.sound->commands.empty());
}

// ---- the table, the register contract and the co-simulation's coverage ----

TEST(Unit10Table, EveryEntryDispatchesToItsNativeRoutine) {
  expect_native_rows({{kDriver, rom_002C7A}, {kFrames, rom_002ECC}});
}

// The starting world for the contract rows. The enemies stand in one row, three cells apart, with
// progress at the boundary. The timer picks the branch: 40 just counts down, while 1 ends the
// fright.
void driver_world(GameRig& r, std::initializer_list<uint16_t> states, uint16_t timer) {
  enemy_rom(r);
  r.fake_sound();
  enemy_ram(r);
  uint16_t i = 0;
  for (uint16_t s : states) {
    r.set_obj(uint16_t(slot_enemy0 + i), obj_state, s);
    r.set_obj(uint16_t(slot_enemy0 + i), obj_x, cell_x(6 + 3 * i));
    r.set_obj(uint16_t(slot_enemy0 + i), obj_y, cell_y(10));
    r.set(ram_enemy_dir.at(i), dir_left);
    r.set(ram_enemy_progress.at(i), 0x100);
    r.set(ram_enemy_speed.at(i), 0x24);
    r.set(ram_enemy_script.at(i), rom_demo_enemy_scripts[i]);
    r.set(ram_enemy_den.at(i), 3);
    ++i;
  }
  r.set(ram_door_row, cell_y(4));
  r.set(ram_fright_timer, timer);
}

// The driver's lists leave out A6, in line with the tests above, where it is the VDP data address
// again on return. The frozen frames row also leaves out D2: no walking enemy loads a counter
// then, and the caught one merely stores what D2 holds.
const ContractRow kUnit10Rows[] = {
    {"driver, roaming and homing", kDriver, "D0.l D1.l D2.l D3.l D4.l D5.l D6.l D7.l A0.l A2.l A3.l A4.l",
     [](GameRig& r) { driver_world(r, {0, 1, 2, 0}, 40); }},
    {"driver, the fright's end", kDriver, "D0.l D1.l D2.l D3.l D4.l D5.l D6.l D7.l A0.l A2.l A3.l A4.l",
     [](GameRig& r) {
       driver_world(r, {0, 0, 0, 0}, 1);
       r.set(ram_player_flags.at(0), 1);
     }},
    {"driver, frozen", kDriver, "D0.l D1.l D2.l D3.l D4.l D5.l D6.l D7.l A0.l A2.l A3.l A4.l",
     [](GameRig& r) {
       driver_world(r, {0, 1, 2, 3}, 40);
       r.set(ram_freeze, 3);
     }},
    {"frames, walking", kFrames, "D0.w D1.w D2.l D3.w A0.l",
     [](GameRig& r) {
       // With 5 the counter reaches 6 in this run, so the row also passes through the flip and the
       // return to 0.
       r.set(ram_enemy_anim.at(2), 5);
       r.set_obj(slot_enemy0 + 1, obj_state, 2);
     }},
    {"frames, frozen", kFrames, "D0.w D1.w D3.w A0.l",
     [](GameRig& r) {
       r.set(ram_freeze, 3);
       r.set_obj(slot_enemy0 + 1, obj_state, 2);
     }},
};

TEST(Unit10Contract, RegistersAsTheirRowsSay) {
  for (const ContractRow& row : kUnit10Rows) expect_contract(row);
}

}  // namespace
