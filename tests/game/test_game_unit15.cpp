// Unit 15: the players' reversal, the walking animations, the one-step mover,
// the whole-pixel tests and the scroll followers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/game/game_contract.h"
#include "tests/game/game_native_rows.h"
#include "tests/game/game_rig.h"

namespace {

// Runs the native versions of eight ROM routines by their entry address and compares what they
// leave in the emulated registers and work RAM. A test installs unit 15 in a GameRig, puts inputs
// in RAM and in the global g_cpu, runs an entry and reads both back. Since g_cpu and the rig keep
// their contents between runs, a test that runs an entry twice also checks what the first run
// left. AnimRig and ScrollRig bundle the longer setups, and the closing tests cover the address
// table and the registers declared as changed.
constexpr uint32_t kReverse = 0x0041E2;
constexpr uint32_t kAnimH = 0x004232;
constexpr uint32_t kAnimV = 0x00428E;
constexpr uint32_t kStep = 0x0042E8;
constexpr uint32_t kPixelUp = 0x004318;
constexpr uint32_t kPixelDown = 0x004346;
constexpr uint32_t kScrollUp = 0x004374;
constexpr uint32_t kScrollDown = 0x0043EC;

// ---- rom_0041E2 ----

TEST(Unit15Reverse, OnlyTheOppositeOfTheFirstSetBitReverses) {
  struct Case {
    uint32_t d1;
    uint8_t pad;
    uint8_t flags;
    uint32_t d1_after;
    bool mirrored;
  };
  // D1 holds the current direction and the pad byte the buttons held. A reversal needs the button
  // opposite to the direction and bit 1 of the flags clear: 0x02 blocks it, while 0xFD, with the
  // other seven bits set, does not. 0x000C sets two direction bits and a single one decides, so
  // btn_left turns it into plain dir_left.
  const Case cases[] = {
      {dir_right, btn_left, 0, dir_left, true},
      {dir_right, btn_right, 0, dir_right, false},
      {dir_right, btn_up, 0, dir_right, false},
      {dir_right, btn_left, 0x02, dir_right, false},  // bounce flag
      {dir_right, btn_left, 0xFD, dir_left, true},    // only bit 1 forbids
      {dir_left, btn_right | btn_up, 0, dir_right, true},
      {dir_up, btn_down, 0, dir_down, true},
      {dir_down, btn_up, 0, dir_up, true},
      {dir_down, btn_down | btn_left, 0, dir_down, false},
      {0x000C, btn_right, 0, 0x000C, false},  // acts as right: looks only at left
      {0x000C, btn_left, 0, dir_left, true},
      {0, 0xFF, 0, 0, false},
  };
  for (const Case& c : cases) {
    GameRig rig;
    rig.units({15});
    rig.install();
    // Reversing also mirrors the progress within 0x100: 0x30 becomes 0x100 - 0x30 = 0xD0. Without
    // a reversal it must stay 0x30.
    rig.set(ram_player_progress.at(0), 0x0030);
    rig.set(ram_player_flags.at(0), c.flags);
    g_cpu.a[1] = ram_player_progress.at(0).addr;
    g_cpu.a[3] = ram_player_flags.at(0).addr;
    // The marker 0xABCD in the upper half must survive both outcomes. On a reversal the low word
    // is replaced by the new progress, giving 0xABCD00D0; otherwise the pad value stays.
    g_cpu.d[0] = 0xABCD0000 | c.pad;
    g_cpu.d[1] = c.d1;
    ASSERT_TRUE(rig.run(kReverse).finished);
    EXPECT_EQ(g_cpu.d[1], c.d1_after) << "D1 $" << std::hex << c.d1 << " pad $" << int(c.pad);
    EXPECT_EQ(rig.get(ram_player_progress.at(0)), c.mirrored ? 0x00D0u : 0x0030u);
    EXPECT_EQ(g_cpu.d[0], c.mirrored ? 0xABCD00D0u : (0xABCD0000u | c.pad));
  }
}

// ---- rom_004232 / rom_00428E ----

struct AnimRig {
  GameRig rig;
  // Loads the address registers the animation routines work from: A0 the object, A2 the pattern
  // pack, A3 the flags and A4 the sense. A test that needs other register values must set them
  // after construction and before the run.
  explicit AnimRig(uint16_t word, uint16_t sense, uint8_t flags = 0, uint16_t scene = 0) {
    rig.units({15});
    rig.install();
    rig.set_obj(slot_player1, obj_attr, word);
    // A value unlike the attribute word, so a run that stepped this word by mistake would leave
    // attr() unchanged and fail.
    rig.set_obj(slot_player1, obj_frame, 0x7777);
    rig.set(ram_player_anim_sense.at(0), sense);
    rig.set(ram_player_flags.at(0), flags);
    rig.set(ram_scene_number, scene);
    g_cpu.a[0] = ram_player_obj(0).addr;
    g_cpu.a[2] = kPlayerPatternPack[0];
    g_cpu.a[3] = ram_player_flags.at(0).addr;
    g_cpu.a[4] = ram_player_anim_sense.at(0).addr;
  }
  uint16_t attr() const { return rig.obj(slot_player1, obj_attr); }
  uint32_t sense() const { return rig.get(ram_player_anim_sense.at(0)); }
};

// Index 0x70 lies above the first pair's range of 0x58 to 0x68, so it is cut to 0x68. That is the
// upper end, so the upward sense 0 flips to 1 and the step of 4 goes down to 0x64, with the 0x2000
// bit kept.
TEST(Unit15Anim, FirstPairClampsFromAboveAndTurnsAtItsEnds) {
  AnimRig a(0x2070, 0);
  ASSERT_TRUE(a.rig.run(kAnimH).finished);
  EXPECT_EQ(a.attr(), 0x2064u) << "clamped to $2068, then one step down";
  EXPECT_EQ(a.sense(), 1u);
}

// Index 0x58 belongs to the first pair, so this is the change from one sequence to the other. It
// is raised to 0x6C, the second pair's lower end, and as sense 0 already points up, the step
// reaches 0x70 without a turn.
TEST(Unit15Anim, SecondPairClampsFromBelow) {
  AnimRig a(0x2058, 0);
  ASSERT_TRUE(a.rig.run(kAnimV).finished);
  EXPECT_EQ(a.attr(), 0x2070u) << "clamped to $206C, then one step up";
  EXPECT_EQ(a.sense(), 0u);
}

TEST(Unit15Anim, PingPongSequencesOfBothPacksKeepTheFlagBits) {
  struct Case {
    uint32_t entry;
    uint32_t pack;
    uint16_t start;
    std::vector<uint16_t> indices;
  };
  // A sequence has five indices 4 apart and repeats after eight steps, since its end values are
  // shown once per turn. Nine runs therefore pass both ends and take the first step of the next
  // round.
  const Case cases[] = {
      {kAnimH, kPlayerPatternPack[0], 0x58, {0x5C, 0x60, 0x64, 0x68, 0x64, 0x60, 0x5C, 0x58, 0x5C}},
      {kAnimV, kPlayerPatternPack[0], 0x6C, {0x70, 0x74, 0x78, 0x7C, 0x78, 0x74, 0x70, 0x6C, 0x70}},
      {kAnimH, kPlayerPatternPack[1], 0x80, {0x84, 0x88, 0x8C, 0x90, 0x8C, 0x88, 0x84, 0x80, 0x84}},
      {kAnimV, kPlayerPatternPack[1], 0x94, {0x98, 0x9C, 0xA0, 0xA4, 0xA0, 0x9C, 0x98, 0x94, 0x98}},
  };
  for (const Case& c : cases) {
    AnimRig a(uint16_t(0xE800 | c.start), 0);
    // Replaces the pack 0 address set by the constructor; the clamping range follows A2, so index
    // 0x80 is valid here only with pack 1.
    g_cpu.a[2] = c.pack;
    std::vector<uint16_t> seen;
    for (size_t i = 0; i < c.indices.size(); ++i) {
      // The registers are not reloaded between runs, so the routine must leave its address
      // registers usable and carry the direction of travel in the sense word.
      ASSERT_TRUE(a.rig.run(c.entry).finished);
      EXPECT_EQ(a.attr() & 0xF800, 0xE800u) << "flip, palette and priority ride along";
      seen.push_back(uint16_t(a.attr() & 0x7FF));
    }
    EXPECT_EQ(seen, c.indices) << game_entry_name(c.entry) << " pack $" << std::hex << c.pack;
  }
}

TEST(Unit15Anim, PatternWordChoiceAndSenseNormalised) {
  struct Case {
    uint8_t flags;
    uint16_t scene;
    bool saved_word;
  };
  // The word in obj_frame is stepped when flag bit 0 is set and the scene number is 0. The other
  // cases break one condition at a time: scene 2 with the bit set, or the bit clear, even with the
  // other seven set as in 0xFE. Then the attribute word is stepped.
  for (const Case c : {Case{0x01, 0, true}, Case{0x00, 0, false}, Case{0x01, 2, false}, Case{0xFE, 0, false}}) {
    // Sense 0x0042 is neither 0 nor 1. It must count as downward, taking 0x60 to 0x5C, and be
    // stored back as 1.
    AnimRig a(0x0060, 0x0042, c.flags, c.scene);
    a.rig.set_obj(slot_player1, obj_frame, 0x0060);
    g_cpu.d[0] = 0x10101010;
    g_cpu.d[1] = 0x20202020;
    g_cpu.a[1] = 0x30303030;
    ASSERT_TRUE(a.rig.run(kAnimH).finished);
    // Both words start at 0x0060, so the one that moved shows which was chosen, and the other must
    // be untouched.
    const uint16_t stepped = c.saved_word ? a.rig.obj(slot_player1, obj_frame) : a.attr();
    const uint16_t other = c.saved_word ? a.attr() : a.rig.obj(slot_player1, obj_frame);
    EXPECT_EQ(stepped, 0x005Cu) << "flags $" << std::hex << int(c.flags) << " scene " << c.scene;
    EXPECT_EQ(other, 0x0060u);
    EXPECT_EQ(a.sense(), 1u) << "a non-zero sense becomes 1";
    EXPECT_EQ(g_cpu.d[0], 0x10101010u);
    EXPECT_EQ(g_cpu.d[1], 0x20202020u);
    EXPECT_EQ(g_cpu.a[1], 0x30303030u);
  }
}

// ---- rom_0042E8 ----

TEST(Unit15Step, FirstSetBitMovesByTheStepWithWrapAround) {
  struct Case {
    uint32_t d0;
    uint16_t x, y;
  };
  const uint16_t x0 = 0x1000, y0 = 0xFFF0;
  // With several bits set only one axis moves, by a single step: 0x000F goes right and leaves y
  // alone. 0x0010 has none of the four direction bits and moves nothing. Coordinates wrap at 16
  // bits: 0xFFF0 + 0x30 = 0x10020, stored as 0x0020.
  const Case cases[] = {
      {dir_right, uint16_t(x0 + 0x30), y0},
      {dir_left, uint16_t(x0 - 0x30), y0},
      {dir_up, x0, uint16_t(y0 - 0x30)},
      {dir_down, x0, uint16_t(y0 + 0x30)},  // wraps to $0020
      {0x0005, uint16_t(x0 - 0x30), y0},   // left wins over up
      {0x000F, uint16_t(x0 + 0x30), y0},
      {0x0010, x0, y0},
  };
  for (const Case& c : cases) {
    GameRig rig;
    rig.units({15});
    rig.install();
    rig.set_obj(slot_enemy0, obj_x, x0);
    rig.set_obj(slot_enemy0, obj_y, y0);
    g_cpu.a[0] = ram_enemy_obj(0).addr;
    g_cpu.d[0] = c.d0;
    // The step is the low word, 0x0030. The upper half is filled so that a routine using the whole
    // long would show up.
    g_cpu.d[2] = 0xFFFF0030;
    ASSERT_TRUE(rig.run(kStep).finished);
    EXPECT_EQ(rig.obj(slot_enemy0, obj_x), c.x) << "D0 $" << std::hex << c.d0;
    EXPECT_EQ(rig.obj(slot_enemy0, obj_y), c.y) << "D0 $" << std::hex << c.d0;
  }
}

// ---- rom_004318 / rom_004346 ----

TEST(Unit15Pixel, StepStaysInThePixelRow) {
  struct Case {
    uint32_t entry;
    uint16_t y;
    uint32_t d4, d5;
    uint32_t d6;
  };
  // The cases fit pixel rows 32 high, with D6 = 1 when y moved by the distance stays in its row.
  // Upwards by 8, 72 reaches 64 and stays, while 71 reaches 63 and leaves. Downwards by 8, 87
  // reaches 95 and stays, while 88 reaches 96 and leaves. The distance is D4's low word, or D5
  // when that is zero; with D4 = 0xFFFF0000 the distance is 20, and 80 + 20 = 100 leaves row 64 to
  // 95.
  const Case cases[] = {
      {kPixelUp, 64, 0, 8, 0},  {kPixelUp, 72, 0, 8, 1},  {kPixelUp, 71, 0, 8, 0},
      {kPixelUp, 72, 0, 32, 0}, {kPixelUp, 72, 0, 40, 0}, {kPixelUp, 72, 12, 8, 0},  // D4 = 12 overrides D5 = 8
      {kPixelUp, 76, 12, 8, 1}, {kPixelUp, 64, 0, 0, 1},                           // k = 0: always inside
      {kPixelDown, 88, 0, 8, 0}, {kPixelDown, 87, 0, 8, 1}, {kPixelDown, 10, 0, 8, 1},
      {kPixelDown, 64, 0, 32, 0}, {kPixelDown, 80, 0xFFFF0000, 20, 0},  // only D4's word counts
  };
  for (const Case& c : cases) {
    GameRig rig;
    rig.units({15});
    rig.install();
    rig.set_obj(slot_player1, obj_y, c.y);
    g_cpu.a[0] = ram_player_obj(0).addr;
    g_cpu.d[0] = 0x0BADF00D;
    g_cpu.d[4] = c.d4;
    g_cpu.d[5] = c.d5;
    // Filled in all four bytes because the result is compared as a long: the routine must write
    // the full register, not just its low byte or word.
    g_cpu.d[6] = 0x77777777;
    ASSERT_TRUE(rig.run(c.entry).finished);
    EXPECT_EQ(g_cpu.d[6], c.d6) << game_entry_name(c.entry) << " y " << c.y << " D4 " << c.d4 << " D5 " << c.d5;
    EXPECT_EQ(g_cpu.d[0], 0x0BADF00Du);
  }
}

// ---- rom_004374 / rom_0043EC ----

// Records 33 to 36 listed (non-zero +14), 37 the terminator.
struct ScrollRig {
  GameRig rig;
  static constexpr uint16_t kFirst = slot_points, kTerminator = slot_points + 4;
  // Negative lives mean that a player is out; 0 still counts as playing. D5, which selects the
  // step size, is not set here, so each test must load it before running.
  ScrollRig(uint16_t mode, uint16_t vscroll, int16_t lives1 = 2, int16_t lives2 = 2) {
    rig.units({15});
    rig.install();
    rig.set(ram_game_mode, mode);
    rig.set(ram_vscroll, vscroll);
    rig.set(ram_maze_rows, 0x0A00);  // limit (0x0A00 - 0x100) >> 1 = 0x480
    rig.set(ram_player_lives.at(0), uint16_t(lives1));
    rig.set(ram_player_lives.at(1), uint16_t(lives2));
    rig.set(ram_bonus_start_y, 0x1000);
    rig.set(ram_scroll_up, 0);
    rig.set(ram_scroll_down, 0);
    for (uint16_t s = kFirst; s <= kTerminator; ++s) {
      // A different y for each record, so a write to the wrong record cannot pass as the right
      // one.
      rig.set_obj(s, obj_y, uint16_t(0x1000 + s));
      rig.set_obj(s, obj_link, s == kTerminator ? 0 : 0x0500);
      rig.set_obj(s, obj_hidden, s == kFirst + 1 ? 1 : 0);  // hidden ones move too
    }
    // Guard just before the first record: a walk that starts one too early would move it.
    rig.set_obj(uint16_t(kFirst - 1), obj_y, 0x0123);
    g_cpu.a[1] = 0x5A5A5A5A;
    // Upper halves of D2 and D6 are marked to tell a word write, which keeps them, from a long
    // write, which replaces them.
    g_cpu.d[2] = 0x12340000;
    g_cpu.d[6] = 0x56780000;
  }
  // Checks a scroll by delta (signed, in RAM $000E's sense) from vscroll.
  void expect_scrolled(uint16_t vscroll, int delta, const char* what) {
    // The bonus entry and the objects move against the scroll: with delta -32 their y grows by 32.
    // The check assumes they held their constructor values before the run, so a caller that runs
    // twice must restore them in between.
    EXPECT_EQ(rig.get(ram_vscroll), uint16_t(vscroll + delta)) << what;
    EXPECT_EQ(rig.get(ram_bonus_start_y), uint16_t(0x1000 - delta)) << what;
    for (uint16_t s = kFirst; s < kTerminator; ++s)
      EXPECT_EQ(rig.obj(s, obj_y), uint16_t(0x1000 + s - delta)) << what << ", record " << s;
    EXPECT_EQ(rig.obj(kTerminator, obj_y), uint16_t(0x1000 + kTerminator)) << what << ": the terminator keeps its y";
    EXPECT_EQ(rig.obj(uint16_t(kFirst - 1), obj_y), 0x0123u) << what;
    EXPECT_EQ(g_cpu.d[2], uint32_t(delta < 0 ? -delta : delta)) << what << ": D2 = the step";
    EXPECT_EQ(g_cpu.a[1], 0x5A5A5A5Au) << what;
  }
};

TEST(Unit15Scroll, StepSizesOutsideTheSimultaneousGame) {
  struct Case {
    uint32_t entry;
    uint16_t mode, vscroll;
    uint32_t d5;
    int delta;
  };
  // The step is 32 unless D5 is at least 64 and the scroll is above 257, when it is 64. The pairs
  // 63 and 64, and 257 and 258, sit on either side of these bounds; even D5 = 0x7FFF gives 32 at
  // scroll 0x100.
  const Case cases[] = {
      {kScrollUp, kModeOnePlayer, 0x400, 40, -32},   {kScrollUp, kModeOnePlayer, 257, 64, -32},
      {kScrollUp, kModeOnePlayer, 258, 64, -64},     {kScrollUp, kModeOnePlayer, 0x400, 63, -32},
      {kScrollDown, kModeAlternate, 0x400, 40, 32},  {kScrollDown, kModeOnePlayer, 257, 64, 32},
      {kScrollDown, kModeOnePlayer, 258, 0x40, 64},  {kScrollDown, kModeOnePlayer, 0x100, 0x7FFF, 32},
  };
  for (const Case& c : cases) {
    ScrollRig s(c.mode, c.vscroll);
    g_cpu.d[5] = c.d5;
    ASSERT_TRUE(s.rig.run(c.entry).finished);
    s.expect_scrolled(c.vscroll, c.delta, game_entry_name(c.entry).c_str());
    EXPECT_EQ(s.rig.get(c.entry == kScrollUp ? ram_scroll_up : ram_scroll_down), 0u) << "no request counted";
  }
}

TEST(Unit15Scroll, SimultaneousGameScrollsTowardsTheMiddleOnlyUnlessBothRequest) {
  const uint16_t limit = 0x480;
  struct Case {
    const char* what;
    uint32_t entry;
    uint16_t mode, vscroll;
    int16_t lives2;
    int delta_first, delta_second;
  };
  // A lone request moves only towards the limit 0x480: up from above it, down from below it, and
  // neither at it. A second request scrolls regardless. From 0x481 the first goes up to 0x461,
  // already below the limit, and the second still scrolls. With player 2 at -1 lives the rule is
  // off and nothing is counted.
  const Case cases[] = {
      {"up above the limit", kScrollUp, kModeTogether, uint16_t(limit + 1), 2, -32, -32},
      {"up at the limit", kScrollUp, kModeTogether, limit, 2, 0, -32},
      {"up below the limit", kScrollUp, kModeTogetherSum, 0x200, 0, 0, -32},
      {"down below the limit", kScrollDown, kModeTogether, uint16_t(limit - 1), 2, 32, 32},
      {"down at the limit", kScrollDown, kModeTogetherSum, limit, 2, 0, 32},
      {"player 2 out of lives: every request scrolls", kScrollUp, kModeTogether, 0x200, -1, -32, -32},
  };
  for (const Case& c : cases) {
    ScrollRig s(c.mode, c.vscroll, 2, c.lives2);
    g_cpu.d[5] = 8;
    ASSERT_TRUE(s.rig.run(c.entry).finished);
    if (c.delta_first == 0) {
      EXPECT_EQ(s.rig.get(ram_vscroll), c.vscroll) << c.what;
      EXPECT_EQ(s.rig.get(ram_bonus_start_y), 0x1000u) << c.what;
      EXPECT_EQ(s.rig.obj(ScrollRig::kFirst, obj_y), 0x1000u + ScrollRig::kFirst) << c.what;
      EXPECT_EQ(g_cpu.d[2], 0x12340000u | limit) << c.what << ": D2's low word = the limit";
      EXPECT_EQ(g_cpu.d[6], 0x56780000u | c.vscroll) << c.what << ": D6's low word = the scroll";
    } else {
      s.expect_scrolled(c.vscroll, c.delta_first, c.what);
    }
    const uint16_t after_first = uint16_t(c.vscroll + c.delta_first);
    // Puts the bonus entry and the records back to the values expect_scrolled assumes. The scroll
    // itself is left as it is, so the second check starts from after_first, and the request count
    // must also carry over.
    s.rig.set(ram_bonus_start_y, 0x1000);
    for (uint16_t r = ScrollRig::kFirst; r < ScrollRig::kTerminator; ++r) s.rig.set_obj(r, obj_y, uint16_t(0x1000 + r));
    ASSERT_TRUE(s.rig.run(c.entry).finished);
    s.expect_scrolled(after_first, c.delta_second, c.what);
    const RamVar count = c.entry == kScrollUp ? ram_scroll_up : ram_scroll_down;
    // Both requests are counted, whether the first one scrolled or was refused, and the count is
    // still 2 after the scroll; these routines do not clear it here.
    EXPECT_EQ(s.rig.get(count), c.lives2 < 0 ? 0u : 2u) << c.what;
  }
}

TEST(Unit15Scroll, NoListedObjectChangesOnlyTheScrollAndTheBonusEntry) {
  ScrollRig s(kModeOnePlayer, 0x300);
  // A zero link in the first record ends the walk at once. The records behind it still have
  // non-zero links, so this also shows that the walk stops at the terminator instead of skipping
  // it.
  s.rig.set_obj(ScrollRig::kFirst, obj_link, 0);
  g_cpu.d[5] = 8;
  ASSERT_TRUE(s.rig.run(kScrollDown).finished);
  EXPECT_EQ(s.rig.get(ram_vscroll), 0x320u);
  EXPECT_EQ(s.rig.get(ram_bonus_start_y), 0x1000u - 32);
  for (uint16_t r = ScrollRig::kFirst; r <= ScrollRig::kTerminator; ++r)
    EXPECT_EQ(s.rig.obj(r, obj_y), 0x1000u + r);
}

// ---- the table, the register contract ----

TEST(Unit15Table, EveryEntryDispatchesToItsNativeRoutine) {
  // Ties each address used above to the function expected behind it; an entry added to this unit
  // needs a pair here.
  expect_native_rows({{kReverse, rom_0041E2},
                      {kAnimH, rom_004232},
                      {kAnimV, rom_00428E},
                      {kStep, rom_0042E8},
                      {kPixelUp, rom_004318},
                      {kPixelDown, rom_004346},
                      {kScrollUp, rom_004374},
                      {kScrollDown, rom_0043EC}});
}

// Shared by both animation rows: index 0x70 is above the first pair's range, so that routine
// clamps, while it lies inside the second pair's 0x6C to 0x7C.
void arrange_anim(GameRig& r) {
  r.set_obj(slot_player1, obj_attr, 0x2070);
  g_cpu.a[0] = ram_player_obj(0).addr;
  g_cpu.a[2] = kPlayerPatternPack[0];
  g_cpu.a[3] = ram_player_flags.at(0).addr;
  g_cpu.a[4] = ram_player_anim_sense.at(0).addr;
}
// One state gives both outcomes: 0x300 is below the limit of 0x480, so a first request up is
// refused and a request down scrolls.
void arrange_scroll(GameRig& r) {
  r.set(ram_game_mode, kModeTogether);
  r.set(ram_maze_rows, 0x0A00);
  r.set(ram_vscroll, 0x300);
  r.set_obj(slot_points, obj_link, 0x0500);
  g_cpu.d[5] = 8;
}

// The third field lists the registers a routine changes, with their width. The two scroll rows
// differ because a refusal writes only D2's low word, while a scroll writes the step to the whole
// long.
const ContractRow kUnit15Rows[] = {
    {"reversal", kReverse, "D0.w D1.l",
     [](GameRig&) {
       // Left against a rightward direction takes the reversing path, the one that writes both D0
       // and D1.
       g_cpu.d[0] = btn_left;
       g_cpu.d[1] = dir_right;
       g_cpu.a[1] = ram_player_progress.at(0).addr;
       g_cpu.a[3] = ram_player_flags.at(0).addr;
     }},
    {"animation, first pair", kAnimH, "D2.w D6.w", arrange_anim},
    {"animation, second pair", kAnimV, "D2.w D6.w", arrange_anim},
    {"one step", kStep, "",
     [](GameRig&) {
       g_cpu.a[0] = ram_enemy_obj(0).addr;
       g_cpu.d[0] = dir_down;
       g_cpu.d[2] = 0x40;
     }},
    {"pixel test up", kPixelUp, "D6.l",
     [](GameRig&) {
       g_cpu.a[0] = ram_player_obj(0).addr;
       g_cpu.d[4] = 0;
       g_cpu.d[5] = 8;
     }},
    {"pixel test down", kPixelDown, "D6.l",
     [](GameRig&) {
       g_cpu.a[0] = ram_player_obj(0).addr;
       g_cpu.d[4] = 0;
       g_cpu.d[5] = 8;
     }},
    {"scroll up, limit refuses", kScrollUp, "D2.w D6.w", arrange_scroll},
    {"scroll down, scrolls", kScrollDown, "D2.l D6.w", arrange_scroll},
};

TEST(Unit15Contract, RegistersAsTheirRowsSay) {
  for (const ContractRow& row : kUnit15Rows) expect_contract(row);
}

}  // namespace
