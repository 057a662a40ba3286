// Unit 13: an enemy away from roaming: the den's bob and exit, the way home
// of a caught enemy with its turn rule and frame-counter windows, the way
// into the den and the arrival; the wait where every way is blocked.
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

// Runs the routine at kState for one enemy and checks what a single call leaves in the object's
// fields, shared RAM, the data registers and the sound log. An Enemy holds the inputs,
// arrange_enemy writes them into RAM and g_cpu, and StateRig joins rig, arrangement and run. g_cpu
// is global, so registers have to be read before the next run. The cases follow the state field: 1
// bobs in the den or leaves it, 2 walks home, 3 sinks into the den, 4 has arrived, and 0 is what
// an enemy gets on the door row.
constexpr uint32_t kState = 0x0037C6;
// The door row for the scroll $100 (and so in object coordinates).
constexpr uint16_t kDoorY = cell_y(4);
// Object coordinates carry five fraction bits, so a pixel is $20 units and pixel column 248 is
// $1F00, the x that the leaving test expects at the door.
constexpr uint16_t kDenColumnX = 248 << 5;

// The inputs of one call. By default this is a caught enemy on cell (10, 10), left of the centre
// column and below the door row. Tests override just the fields they study, so changing a default
// moves the expected numbers of many cases.
struct Enemy {
  uint16_t state = 2;
  uint16_t d0 = dir_up;
  // Distance covered within the current tile, $100 units long. A homing enemy adds $40 a step and
  // decides at $100, so $100 on entry forces a decision at once. In the den it measures the bob,
  // in steps of $10.
  uint16_t d6 = 0;
  uint16_t x = cell_x(10), y = cell_y(10);
  uint16_t counter = 0;  // the frame counter (+10)
  uint16_t hidden = 0;
  uint16_t frightened = 0;
  // Falls by one on each downward step of the bob. The enemy leaves when it is zero while the
  // direction is up; a downward step at zero wraps it to $FFFF.
  uint16_t den = 5;  // the den counter
  uint16_t scroll = kScrollHome;
  std::vector<uint16_t> blocked;  // around cell (10, 10)
};

// With both halves of a register marked, a 16-bit write shows as a kept upper half and a 32-bit
// write as a replaced one, so the tests can tell the widths apart.
constexpr uint32_t kD1In = 0x11111111, kD2In = 0x22222222, kD3In = 0x33333333, kD4In = 0x44444444;
constexpr uint32_t kD5In = 0x55555555, kD7In = 0x77777777;

// Call it after install(). It loads the fields and counters into RAM, then points A0 at enemy 0's
// object and A3 at its den counter. A test adds further RAM values, such as the freeze or the
// homing count, after this call.
void arrange_enemy(GameRig& rig, const Enemy& e) {
  enemy_ram(rig);
  rig.set(ram_vscroll, e.scroll);
  rig.set(ram_door_row, kDoorY);
  for (uint16_t d : e.blocked) block(10, 10, {d});
  rig.set_obj(slot_enemy0, obj_state, e.state);
  rig.set_obj(slot_enemy0, obj_flag, e.frightened);
  rig.set_obj(slot_enemy0, obj_x, e.x);
  rig.set_obj(slot_enemy0, obj_y, e.y);
  rig.set_obj(slot_enemy0, obj_hidden, e.hidden);
  rig.set_obj(slot_enemy0, obj_frame, e.counter);
  rig.set(ram_enemy_den.at(0), e.den);
  rig.set(ram_enemy_index8, 0);
  g_cpu.a[0] = ram_enemy_obj(0).addr;
  g_cpu.a[3] = ram_enemy_den.at(0).addr;
  // D0 and D6 get a marker in the upper half as well: an ordinary step of the bob keeps it, the
  // turn at its end clears it.
  g_cpu.d[0] = 0xDDDD0000 | e.d0;
  g_cpu.d[1] = kD1In;
  g_cpu.d[2] = kD2In;
  g_cpu.d[3] = kD3In;
  g_cpu.d[4] = kD4In;
  g_cpu.d[5] = kD5In;
  g_cpu.d[6] = 0x66660000 | e.d6;
  g_cpu.d[7] = kD7In;
}

// Each case builds its own, so its expectations do not depend on the case before. ROM data and the
// sound log are set up here; RAM and registers come with the run.
struct StateRig {
  GameRig rig;
  GameRig::SoundLog* sound = nullptr;
  StateRig() {
    enemy_rom(rig);
    sound = &rig.fake_sound();
  }
  // Install, arrange, run, in that order. A test that must change RAM or save g_cpu between
  // arranging and running makes the three calls itself.
  GameRun run(const Enemy& e) {
    rig.install();
    arrange_enemy(rig, e);
    return rig.run(kState);
  }
  uint16_t field(uint16_t f) const { return rig.obj(slot_enemy0, f); }
};

// The low word alone, for tests that leave the upper half unchecked.
uint16_t d0w() { return uint16_t(g_cpu.d[0]); }
uint16_t d6w() { return uint16_t(g_cpu.d[6]); }

// ---- the den ----

TEST(Unit13Den, AFreezeHoldsOnlyTheDen) {
  for (const uint16_t state : {uint16_t(1), uint16_t(2)}) {
    StateRig s;
    Enemy e;
    e.state = state;
    e.d0 = dir_down;
    // $20 + $40 = $60 stays short of $100, so the caught enemy takes a plain step without a
    // decision.
    e.d6 = 0x20;
    s.rig.install();
    arrange_enemy(s.rig, e);
    s.rig.set(ram_freeze, 31);
    const M68kState before = g_cpu;
    ASSERT_TRUE(s.rig.run(kState).finished);
    if (state == 1) {
      // The held enemy changes only the low word of D2, which receives the state: $22222222
      // becomes $22220001.
      for (int i = 0; i < 8; ++i) EXPECT_EQ(g_cpu.d[i], i == 2 ? 1u | (kD2In & 0xFFFF0000) : before.d[i]) << "D" << i;
      EXPECT_EQ(s.field(obj_y), e.y);
      EXPECT_EQ(s.rig.get(ram_enemy_den.at(0)), e.den);
    } else {
      EXPECT_EQ(s.field(obj_y), e.y + 0x40) << "a caught enemy walks on through the freeze";
      EXPECT_EQ(s.field(obj_frame), 1u);
    }
  }
}

// One call moves y by 16 and adds $10 to D6. The turn needs D6 to be exactly $100: $F0 + $10 turns
// and clears D6, while $F8 + $10 = $108 misses it and goes on. The den counter falls on downward
// steps only.
TEST(Unit13Den, TheBob) {
  struct Case {
    const char* what;
    uint16_t d0, d6, den;
    uint32_t d0_after;
    uint32_t d6_after;
    int dy;
    uint16_t den_after;
  };
  const Case cases[] = {
      {"down", dir_down, 0, 5, 0xDDDD0000 | dir_down, 0x66660010, 16, 4},
      {"down to the turn", dir_down, 0xF0, 5, dir_up, 0, 16, 4},
      {"down through zero keeps bobbing", dir_down, 0x40, 0, 0xDDDD0000 | dir_down, 0x66660050, 16, 0xFFFF},
      {"up", dir_up, 0x20, 3, 0xDDDD0000 | dir_up, 0x66660030, -16, 3},
      {"up to the turn", dir_up, 0xF0, 0xFFFF, dir_down, 0, -16, 0xFFFF},
      {"off the sixteens never turns", dir_up, 0xF8, 3, 0xDDDD0000 | dir_up, 0x66660108, -16, 3},
      {"off the sixteens, down", dir_down, 0xF8, 3, 0xDDDD0000 | dir_down, 0x66660108, 16, 2},
  };
  for (const Case& c : cases) {
    StateRig s;
    Enemy e;
    e.state = 1;
    e.d0 = c.d0;
    e.d6 = c.d6;
    e.den = c.den;
    e.x = kDenColumnX;
    e.y = kDoorY + 0x300;
    ASSERT_TRUE(s.run(e).finished) << c.what;
    EXPECT_EQ(g_cpu.d[0], c.d0_after) << c.what;
    EXPECT_EQ(g_cpu.d[6], c.d6_after) << c.what;
    EXPECT_EQ(s.field(obj_y), uint16_t(e.y + c.dy)) << c.what;
    EXPECT_EQ(s.rig.get(ram_enemy_den.at(0)), c.den_after) << c.what;
    EXPECT_EQ(s.field(obj_x), e.x) << c.what;
    EXPECT_EQ(s.field(obj_frame), 0u) << c.what << ": the den does not count frames";
    EXPECT_EQ(g_cpu.d[5], kD5In) << c.what;
    EXPECT_EQ(g_cpu.d[7], kD7In) << c.what;
  }
}

// With the counter at zero and the direction up, x moves to the centre column first, 16 units a
// call, and y waits until it is there. Then y drops by 16 a call and is compared with the door row
// for equality: from +$10 it lands and the state becomes 0, direction left, D6 $80; from +$08 it
// steps to -$08 and goes on rising in state 1.
TEST(Unit13Den, LeavingSlidesToTheCentreThenRisesToTheDoorExactly) {
  struct Case {
    const char* what;
    uint16_t x, y;
    uint32_t d0_after;
    uint16_t x_after, y_after, state_after;
    uint32_t d6_after;
  };
  const Case cases[] = {
      {"left of the centre", 240 << 5, kDoorY + 0x300, dir_right, (240 << 5) + 16, kDoorY + 0x300, 1, 0x66660000},
      {"right of the centre", 250 << 5, kDoorY + 0x300, dir_left, (250 << 5) - 16, kDoorY + 0x300, 1, 0x66660000},
      {"rising", kDenColumnX, kDoorY + 0x30, dir_up, kDenColumnX, kDoorY + 0x20, 1, 0x66660000},
      {"onto the door row", kDenColumnX, kDoorY + 0x10, dir_left, 0x1F00, kDoorY, 0, 0x66660080},
      {"past the door row: no bound", kDenColumnX, kDoorY + 0x08, dir_up, kDenColumnX, kDoorY - 0x08, 1, 0x66660000},
  };
  for (const Case& c : cases) {
    StateRig s;
    Enemy e;
    e.state = 1;
    e.d0 = dir_up;
    e.den = 0;
    e.x = c.x;
    e.y = c.y;
    ASSERT_TRUE(s.run(e).finished) << c.what;
    EXPECT_EQ(g_cpu.d[0], c.d0_after) << c.what;
    EXPECT_EQ(s.field(obj_x), c.x_after) << c.what;
    EXPECT_EQ(s.field(obj_y), c.y_after) << c.what;
    EXPECT_EQ(s.field(obj_state), c.state_after) << c.what;
    EXPECT_EQ(g_cpu.d[6], c.d6_after) << c.what;
  }
}

TEST(Unit13Den, TheDoorRowFollowsTheScroll) {
  // Scrolled down by $200: the door row is $200 higher in object coordinates.
  StateRig s;
  Enemy e;
  e.state = 1;
  e.d0 = dir_up;
  e.den = 0;
  e.scroll = 0x300;
  e.x = kDenColumnX;
  // The door row in RAM is still kDoorY, so the routine has to take off the scroll difference
  // itself, $300 - $100 = $200. One step of 16 then meets the shifted row exactly.
  e.y = kDoorY - 0x200 + 0x10;
  ASSERT_TRUE(s.run(e).finished);
  EXPECT_EQ(s.field(obj_state), 0u);
  EXPECT_EQ(d0w(), dir_left);
}

// ---- hidden, entering, arriving ----

TEST(Unit13Home, AHiddenEnemyOnlyCountsItsFrames) {
  for (const uint16_t state : {uint16_t(2), uint16_t(3), uint16_t(4)}) {
    StateRig s;
    Enemy e;
    e.state = state;
    e.hidden = 1;
    e.counter = 9;
    e.d6 = 0x100;
    e.y = kDoorY + 0x380;
    s.rig.install();
    arrange_enemy(s.rig, e);
    const M68kState before = g_cpu;
    ASSERT_TRUE(s.rig.run(kState).finished);
    EXPECT_EQ(s.field(obj_frame), 10u) << "state " << state;
    EXPECT_EQ(s.field(obj_x), e.x);
    EXPECT_EQ(s.field(obj_y), e.y);
    EXPECT_EQ(s.field(obj_state), state);
    for (int i = 0; i < 8; ++i) {
      if (i == 2) continue;  // the state word's copy
      EXPECT_EQ(g_cpu.d[i], before.d[i]) << "state " << state << " D" << i;
    }
  }
}

// State 3 adds $40 to y a call, and the exact match with door row + $380 is tested before the
// step: from +$340 the enemy reaches the centre but arrives on the next call, and from +$390 it
// sinks on. Arrival lowers the homing count, and the sound goes out when that gives 0, so for 1
// but not for 2.
TEST(Unit13Home, EnteringGoesDownToTheDenCentreAndArrives) {
  struct Case {
    const char* what;
    uint16_t y;
    uint8_t homing;
    uint16_t state_after, y_after;
    uint8_t homing_after;
    std::vector<uint8_t> sounds;
  };
  const Case cases[] = {
      {"on the way down", kDoorY + 0x300, 2, 3, kDoorY + 0x340, 2, {}},
      {"a step short", kDoorY + 0x340, 1, 3, kDoorY + 0x380, 1, {}},
      {"arrived, others still out", kDoorY + 0x380, 2, 4, kDoorY + 0x380, 1, {}},
      {"arrived, the last one", kDoorY + 0x380, 1, 4, kDoorY + 0x380, 0, {snd_home}},
      {"past the centre: no bound", kDoorY + 0x390, 1, 3, kDoorY + 0x3D0, 1, {}},
  };
  for (const Case& c : cases) {
    StateRig s;
    Enemy e;
    e.state = 3;
    e.frightened = 1;
    e.x = kDenColumnX;
    e.y = c.y;
    e.d0 = dir_left;
    s.rig.install();
    arrange_enemy(s.rig, e);
    s.rig.set(ram_homing_count, c.homing);
    ASSERT_TRUE(s.rig.run(kState).finished) << c.what;
    EXPECT_EQ(s.field(obj_state), c.state_after) << c.what;
    EXPECT_EQ(s.field(obj_y), c.y_after) << c.what;
    EXPECT_EQ(s.rig.get(ram_homing_count), c.homing_after) << c.what;
    EXPECT_EQ(s.sound->commands, c.sounds) << c.what;
    if (c.state_after == 4) {
      // D0 came in with $DDDD in its upper half, so this also checks that the direction is written
      // as a long.
      EXPECT_EQ(g_cpu.d[0], uint32_t(dir_up)) << c.what;
      EXPECT_EQ(s.field(obj_flag), 0u) << c.what << ": no longer frightened";
    } else {
      EXPECT_EQ(g_cpu.d[0], uint32_t(dir_down)) << c.what;
      EXPECT_EQ(s.field(obj_flag), 1u) << c.what;
      EXPECT_EQ(g_cpu.d[3], 0u) << c.what;
      EXPECT_EQ(g_cpu.d[4], 0u) << c.what;
    }
  }
}

// The match is by pixel, the coordinate >> 5. +$1F is still the door's pixel row, so y snaps to
// kDoorY and gains $40 in state 3; +$20 is one row further and stays in state 2. In x, too, one
// pixel aside is enough to miss.
TEST(Unit13Home, TheDoorTurnsACaughtEnemyInOnItsPixelRow) {
  struct Case {
    uint16_t x, y;
    uint16_t state_after, y_after;
  };
  const Case cases[] = {
      {kDenColumnX, kDoorY + 0x1F, 3, kDoorY + 0x40},  // snapped to the row, then 2 pixels down
      {kDenColumnX, kDoorY + 0x20, 2, kDoorY + 0x60},  // the next pixel row: walks on down
      {kDenColumnX + 0x20, kDoorY, 2, kDoorY + 0x40},  // beside the centre
  };
  for (const Case& c : cases) {
    StateRig s;
    Enemy e;
    e.d0 = dir_down;
    e.d6 = 0x20;
    e.x = c.x;
    e.y = c.y;
    ASSERT_TRUE(s.run(e).finished);
    EXPECT_EQ(s.field(obj_state), c.state_after) << std::hex << c.x << " " << c.y;
    EXPECT_EQ(s.field(obj_y), c.y_after) << std::hex << c.x << " " << c.y;
  }
}

// ---- the way home ----

TEST(Unit13Home, CrossingATileBoundaryDecidesThereAndMovesTheRest) {
  // $E0 in: $20 to the boundary, a decision (up, towards the door row), $40 up.
  StateRig s;
  Enemy e;
  e.d0 = dir_right;
  e.d6 = 0xE0;
  e.x = cell_x(10) - 0x20;
  ASSERT_TRUE(s.run(e).finished);
  EXPECT_EQ(s.field(obj_x), cell_x(10));
  EXPECT_EQ(s.field(obj_y), cell_y(10) - 0x40);
  EXPECT_EQ(g_cpu.d[0], uint32_t(dir_up));
  // D6 restarts at the decision, so it holds the $40 walked upwards and not the $20 before the
  // boundary.
  EXPECT_EQ(g_cpu.d[6], 0x40u);
  // RAM keeps the direction the call came in with, although D0 has turned since.
  EXPECT_EQ(s.rig.get(ram_entry_dir), dir_right);
  EXPECT_EQ(s.field(obj_frame), 1u);
}

// The windows differ by axis. Vertical movers reverse from 360 to 479 and from 1080 to 1199, and
// at 1200 their counter restarts at 0. Horizontal movers reverse from 360 to 479 and from 720 to
// 840, with 840 included, and pass 1200 without a restart. The cases sit on both sides of each
// edge.
TEST(Unit13Home, FrameCounterWindowsReverseThePreference) {
  struct Case {
    uint16_t counter;  // as read at the decision (the routine adds 1 first)
    uint16_t d0, d0_after;
    uint16_t counter_after;
  };
  // Vertical movers at x >> 5 = 204 prefer right (the centre column);
  // horizontal movers below the door row prefer up.
  const Case cases[] = {
      {359, dir_up, dir_right, 359},    {360, dir_up, dir_left, 360},     {479, dir_up, dir_left, 479},
      {480, dir_up, dir_right, 480},    {1079, dir_up, dir_right, 1079},  {1080, dir_up, dir_left, 1080},
      {1199, dir_up, dir_left, 1199},   {1200, dir_up, dir_right, 0},     {900, dir_up, dir_right, 900},
      {359, dir_right, dir_up, 359},    {360, dir_right, dir_down, 360},  {479, dir_right, dir_down, 479},
      {480, dir_right, dir_up, 480},    {719, dir_right, dir_up, 719},    {720, dir_right, dir_down, 720},
      {840, dir_right, dir_down, 840},  {841, dir_right, dir_up, 841},    {1200, dir_right, dir_up, 1200},
      {1100, dir_right, dir_up, 1100},
  };
  for (const Case& c : cases) {
    StateRig s;
    Enemy e;
    e.d0 = c.d0;
    e.d6 = 0x100;
    // Stored one lower because the routine adds 1 before it reads: 359 here is 360 at the
    // decision.
    e.counter = uint16_t(c.counter - 1);
    ASSERT_TRUE(s.run(e).finished);
    EXPECT_EQ(d0w(), c.d0_after) << "counter " << c.counter << " moving " << c.d0;
    EXPECT_EQ(s.field(obj_frame), c.counter_after) << "counter " << c.counter << " moving " << c.d0;
  }
}

// The centre column itself counts with the left side and gives right. On the door row the
// preference is still up, but that turn is refused there, so the enemy keeps left. The stored 399
// is 400 at the decision, inside the window from 360 to 479, and the reversed preference, down, is
// allowed.
TEST(Unit13Home, PreferencesOnTheCentreColumnAndTheDoorRow) {
  struct Case {
    const char* what;
    uint16_t x, y, d0, counter;
    uint16_t d0_after;
  };
  const Case cases[] = {
      {"vertical on the centre column: right", kDenColumnX, cell_y(12), dir_down, 0, dir_right},
      {"vertical right of it: left", cell_x(17), cell_y(12), dir_down, 0, dir_left},
      {"horizontal above the door row: down", cell_x(10), cell_y(2), dir_left, 0, dir_down},
      {"horizontal on the door row: the turn up is refused", cell_x(10), kDoorY, dir_left, 0, dir_left},
      {"on the door row, in a window: down", cell_x(10), kDoorY, dir_left, 399, dir_down},
  };
  for (const Case& c : cases) {
    StateRig s;
    Enemy e;
    e.d0 = c.d0;
    e.d6 = 0x100;
    e.x = c.x;
    e.y = c.y;
    e.counter = c.counter;
    ASSERT_TRUE(s.run(e).finished) << c.what;
    EXPECT_EQ(d0w(), c.d0_after) << c.what;
  }
}

// D5 ends as the number of decisions, whatever it held before. With up and right walled, an enemy
// moving right finds neither its preferred turn nor the way ahead; the second decision reverses
// the preference to down and leaves 2.
TEST(Unit13Home, BlockedTurnsKeepTheWayAndRepeatedDecisionsAddToD5) {
  struct Case {
    const char* what;
    uint16_t d0;
    std::vector<uint16_t> blocked;
    uint16_t d0_after;
    int dx, dy;
    uint32_t d5;
  };
  const Case cases[] = {
      {"turn walled: straight on", dir_up, {dir_right}, dir_up, 0, -0x40, 1},
      {"turn and straight walled: decides again, reversed", dir_right, {dir_up, dir_right}, dir_down, 0, 0x40, 2},
      {"outside nothing walled: turns", dir_right, {}, dir_up, 0, -0x40, 1},
  };
  for (const Case& c : cases) {
    StateRig s;
    Enemy e;
    e.d0 = c.d0;
    e.d6 = 0x100;
    e.blocked = c.blocked;
    const uint32_t stops = game_futile_stops(kState);
    ASSERT_TRUE(s.run(e).finished) << c.what;
    EXPECT_EQ(d0w(), c.d0_after) << c.what;
    EXPECT_EQ(s.field(obj_x), uint16_t(e.x + c.dx)) << c.what;
    EXPECT_EQ(s.field(obj_y), uint16_t(e.y + c.dy)) << c.what;
    EXPECT_EQ(g_cpu.d[5], c.d5) << c.what;
    // A repeated decision that finds a way is no stop, so the count must not move.
    EXPECT_EQ(game_futile_stops(kState), stops) << c.what;
  }
}

// The wrap is tested after the step of $40, two pixels: 362 becomes 364 and jumps to $1080, which
// is column 132, and 134 becomes 132 and jumps to $2D80, column 364. The wrap clears D6; one
// column earlier it holds the plain $40.
TEST(Unit13Home, OutsideTheTurnZoneAndThroughTheTunnels) {
  struct Case {
    uint16_t d0, column;
    uint16_t x_after;
    uint32_t d6_after;
  };
  const Case cases[] = {
      {dir_right, 362, 0x1080, 0},          // 364 after the step: wraps
      {dir_right, 361, 363 << 5, 0x40},
      {dir_left, 134, 0x2D80, 0},           // 132 after the step
      {dir_left, 135, 133 << 5, 0x40},
      {dir_right, 349, 351 << 5, 0x40},     // no decision: the way is kept
  };
  for (const Case& c : cases) {
    StateRig s;
    Enemy e;
    e.d0 = c.d0;
    e.d6 = 0x100;
    e.x = uint16_t(c.column << 5);
    ASSERT_TRUE(s.run(e).finished);
    EXPECT_EQ(s.field(obj_x), c.x_after) << "column " << c.column;
    EXPECT_EQ(g_cpu.d[6], c.d6_after) << "column " << c.column;
    EXPECT_EQ(d0w(), c.d0);
  }
}

// With each exit walled no further decision can succeed, so the routine has to give up and keep
// place and direction. It leaves D6 at $100, which makes the next call decide at once, even when
// the enemy came in at $40.
TEST(Unit13Home, EveryWayBlockedWaitsAndSaysSoOnce) {
  struct Case {
    const char* what;
    uint16_t d0, x, d6;
  };
  const Case cases[] = {
      {"in the turn zone", dir_right, cell_x(10), 0x100},
      {"in the turn zone, moving", dir_up, cell_x(10), 0x40},
  };
  for (const Case& c : cases) {
    StateRig s;
    Enemy e;
    e.d0 = c.d0;
    e.d6 = c.d6;
    e.x = c.x;
    e.blocked = {dir_right, dir_left, dir_up, dir_down};
    const uint32_t stops = game_futile_stops(kState);
    testing::internal::CaptureStderr();
    const GameRun r = s.run(e);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.finished) << c.what;
    // Bounds the search: a routine that went on deciding would run past this.
    EXPECT_LT(r.insns, 20000u) << c.what;
    EXPECT_EQ(game_futile_stops(kState), stops + 1) << c.what;
    EXPECT_EQ(d0w(), c.d0) << c.what;
    EXPECT_EQ(d6w(), 0x100) << c.what;
    EXPECT_EQ(s.field(obj_x), e.x) << c.what;
    EXPECT_EQ(s.field(obj_y), e.y) << c.what;
    // The stop count outlives a rig and the message is printed for the first stop only. An earlier
    // case may have caused that one, so the expected text depends on the count before the run.
    if (stops == 0) {
      EXPECT_EQ(said, "rom_0037C6: every way of enemy 0 is blocked; it waits where it stands\n") << c.what;
    } else {
      EXPECT_EQ(said, "") << c.what;
    }
  }
  // Outside the turn zone no decision can change the way: walled ahead, it waits.
  StateRig s;
  s.rig.install();
  Enemy e;
  e.d0 = dir_right;
  e.d6 = 0x100;
  e.x = 352 << 5;
  arrange_enemy(s.rig, e);
  s.rig.set(ram_enemy_index8, 24);
  // Enemy::blocked walls only the surroundings of cell (10, 10), so for column 352 the whole name
  // table is filled with wall instead.
  for (int col = 0; col < 32; ++col)
    for (int row = 0; row < 64; ++row) GameRig::set_name(col, row, GameRig::kWallPattern);
  const uint32_t stops = game_futile_stops(kState);
  ASSERT_TRUE(s.rig.run(kState).finished);
  EXPECT_EQ(game_futile_stops(kState), stops + 1);
  EXPECT_EQ(s.field(obj_x), e.x);
  EXPECT_EQ(d0w(), dir_right);
  EXPECT_EQ(d6w(), 0x100);
}

// ---- the table, the register contract and the co-simulation's coverage ----

TEST(Unit13Table, TheEntryDispatchesToItsNativeRoutine) { expect_native_rows({{kState, rom_0037C6}}); }

// Builds a contract row that arranges e in the rig it is given; changes names the registers the
// call may alter, with their widths. The lambda holds copies of e and homing because it runs after
// this function has returned.
ContractRow state_row(const char* name, const char* changes, Enemy e, uint8_t homing = 2) {
  return ContractRow{name, kState, changes, [e, homing](GameRig& r) {
                       enemy_rom(r);
                       r.fake_sound();
                       arrange_enemy(r, e);
                       r.set(ram_homing_count, homing);
                     }};
}

// Most of these enemies are copied from an earlier one, so a change to bob or home carries over to
// the rows built on it.
TEST(Unit13Contract, RegistersAsTheirRowsSay) {
  Enemy bob;
  bob.state = 1;
  bob.d0 = dir_down;
  bob.d6 = 0xF0;
  Enemy leave = bob;
  leave.d0 = dir_up;
  leave.den = 0;
  leave.x = kDenColumnX;
  leave.y = kDoorY + 0x10;
  Enemy sideways = leave;
  // Left of column 248 the call only slides sideways, so D3, D4 and D6 are not in its list, unlike
  // the row that reaches the door.
  sideways.x = 240 << 5;
  Enemy home;
  home.d0 = dir_right;
  home.d6 = 0xE0;
  Enemy door_row = home;
  door_row.y = kDoorY;
  door_row.d6 = 0x100;
  Enemy arrive;
  // Its row passes a homing count of 1, so this arrival takes the path that sends the sound.
  arrive.state = 3;
  arrive.x = kDenColumnX;
  arrive.y = kDoorY + 0x380;
  Enemy blocked_turn = home;
  blocked_turn.d6 = 0x100;
  // Up is the preferred turn below the door row. With it walled the enemy goes straight on, and D1
  // drops out of the list.
  blocked_turn.blocked = {dir_up};
  Enemy hidden = home;
  hidden.hidden = 1;
  const ContractRow rows[] = {
      state_row("bob", "D0.l D2.w D6.l", bob),
      state_row("leaving at the door", "D0.l D2.w D3.w D4.w D6.w", leave),
      state_row("sliding to the centre", "D0.l D2.w", sideways),
      state_row("homing, an open turn off the door row", "D0.l D1.w D2.l D3.l D4.l D5.l D6.l D7.w", home),
      state_row("homing on the door row", "D0.l D1.w D2.l D3.l D4.l D5.l D6.l D7.w", door_row),
      state_row("homing, the turn walled", "D0.l D2.l D3.l D4.l D5.l D6.l D7.w", blocked_turn),
      state_row("arriving, the last", "D0.l D2.l D3.w D5.l D7.w", arrive, 1),
      state_row("hidden", "D2.w", hidden),
  };
  for (const ContractRow& row : rows) expect_contract(row);
}

}  // namespace
