// Unit 6: the player switch of the alternating game, the palette blink,
// flash and rotation, the freeze frames and the background sound.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/game/game_contract.h"
#include "tests/game/game_native_rows.h"
#include "tests/game/game_rig.h"

namespace {

// Entry addresses of the routines under test. Freeze takes its counter in D0 and flash its frame
// count in D1; the others work from RAM.
constexpr uint32_t kSwitch = 0x001DB6, kBlink = 0x001EA8, kFlash = 0x001F26, kRotate = 0x001FA0;
constexpr uint32_t kFreeze = 0x001FF2, kBackground = 0x002054;

// Palette tables: level L's index word in table A (maze set 4) is $0102 and
// in table B $0304; colour i of six-colour record r is colour6(r, i), of
// nine-colour record r colour9(r, i) (CRAM keeps bits 1-3, 5-7 and 9-11).
uint16_t colour6(uint32_t r, uint32_t i) { return uint16_t(r << 9 | i << 5); }
// The extra 2 sets bit 1, which colour6 leaves clear, so the two kinds of record cannot be
// confused. Record 4, colour 5 is $0800 + $00A0 + 2 = $08A2, all of it in bits that CRAM keeps.
uint16_t colour9(uint32_t r, uint32_t i) { return uint16_t(r << 9 | i << 5 | 2); }
// Each index word holds two record numbers: the high byte picks the six-colour record and the low
// byte the nine-colour one. Table A therefore gives records 1 and 2, table B records 3 and 4, for
// every level.
void palette_rom(GameRig& rig) {
  for (uint32_t l = 0; l < 32; ++l) {
    rig.rom().put16(rom_palette_index_a + 2 * l, 0x0102);
    rig.rom().put16(rom_palette_index_b + 2 * l, 0x0304);
  }
  for (uint32_t r = 0; r < 5; ++r) {
    for (uint32_t i = 0; i < 6; ++i) rig.rom().put16(rom_colour_set6 + 12 * r + 2 * i, colour6(r, i));
    // Records are 18 bytes apart, nine words, but only the first seven are filled; the tests read
    // no further than colour 5.
    for (uint32_t i = 0; i < 7; ++i) rig.rom().put16(rom_colour_set9 + 18 * r + 2 * i, colour9(r, i));
  }
}
// Writes the emulated CRAM directly. $0EEE has all the kept bits set and matches no colour of the
// tables, so a colour that was not written stands out.
void fill_cram(uint16_t v) {
  for (int i = 0; i < 16; ++i) g_machine.vdp.cram[i] = v;
}
// Both ends are included: 7 to 12 gives six colours.
std::vector<uint16_t> cram_range(int first, int last) {
  std::vector<uint16_t> out;
  for (int i = first; i <= last; ++i) out.push_back(GameRig::cram(i));
  return out;
}
// The colours from one index to another of a record, both included, as the tables above define
// them.
std::vector<uint16_t> record6(uint16_t r, int from, int to) {
  std::vector<uint16_t> out;
  for (int i = from; i <= to; ++i) out.push_back(colour6(r, uint32_t(i)));
  return out;
}
std::vector<uint16_t> record9(uint16_t r, int from, int to) {
  std::vector<uint16_t> out;
  for (int i = from; i <= to; ++i) out.push_back(colour9(r, uint32_t(i)));
  return out;
}

// Unit 6 with the palette tables, CRAM filled with $0EEE.
struct PaletteRig {
  GameRig rig;
  PaletteRig() {
    rig.units({6});
    palette_rom(rig);
    rig.install();
    fill_cram(0x0EEE);
  }
};

// ---- the player switch ----

struct SwitchRig {
  // The palette pointer refers to a fake held by the rig and counts the calls to the level palette
  // routine; it is valid only as long as this rig.
  GameRig rig;
  XlatFake* palette = nullptr;
  SwitchRig() {
    rig.units({6});
    palette = &rig.fake_level_palette();
    rig.install();
  }
};

// The exchange set with distinct values on both sides.
const RamVar kPairs[][2] = {
    {ram_bonus_threshold.at(0), ram_wait_threshold1}, {ram_bonus_threshold.at(1), ram_wait_threshold2},
    {ram_dots_eaten, ram_wait_dots_eaten},             {ram_round_started, ram_wait_round_started},
    {ram_p1_lives, ram_wait_lives},                    {ram_level, ram_wait_level},
    {ram_maze, ram_wait_maze},                         {ram_level_seq, ram_wait_level_seq},
    {ram_dot_count, ram_wait_dot_count},
};

// Fills the shown plane with $A000 + i and the waiting one with $5000 + i, so each word tells both
// its origin and its index. The row counts are in the high byte: $0D00 is 13 rows.
void arrange_switch(GameRig& rig, uint16_t rows_now, uint16_t rows_waiting) {
  for (uint32_t i = 0; i < 2048; ++i) {
    GameRig::vram_put16(vram_maze_rows + 2 * i, uint16_t(0xA000 + i));
    rig.ram16(ram_wait_plane.addr + 2 * i, uint16_t(0x5000 + i));
  }
  // Marks the VRAM behind the 2,048 plane words, so that the end of a long write can be found.
  for (uint32_t i = 2048; i < 4000; ++i) GameRig::vram_put16(vram_maze_rows + 2 * i, 0xEEEE);
  uint16_t v = 0x0100;
  // With v = $0100 a word pair gets $0100 and $0180, a long pair $00011100 and $00022100. The long
  // values differ in both halves, so exchanging only one word would be noticed.
  for (const auto& p : kPairs) {
    rig.set(p[0], p[0].width == 4 ? 0x00011000u + v : v);
    rig.set(p[1], p[1].width == 4 ? 0x00022000u + v : uint16_t(v + 0x80));
    v = uint16_t(v + 0x0101);
  }
  rig.set(ram_maze_rows, rows_now);
  rig.set(ram_wait_maze_rows, rows_waiting);
  // This word must come through the switch unchanged, unlike its neighbours in kPairs.
  rig.set(ram_wait_unswapped, 0x7777);
  rig.set(ram_current_player, 0x0000);
}

TEST(Unit06Switch, WritesTheIncomingRowsAndExchangesEveryPair) {
  SwitchRig s;
  GameRig& rig = s.rig;
  arrange_switch(rig, 0x0D00, 0x1F00);
  GameRig::vram_put16(vram_sprites, 0x5151);  // read along with the plane, never written back
  // Both sides are read before the run: index 0 is the playing side and index 1 the waiting one.
  // Afterwards each must equal the other's old value.
  std::vector<uint32_t> before[2];
  for (const auto& p : kPairs)
    for (int side = 0; side < 2; ++side) before[side].push_back(rig.get(p[side]));
  ASSERT_TRUE(rig.run(kSwitch).finished);
  // 31 rows: (31 + 19) x 32 = 1,600 words of the incoming plane, nothing after.
  EXPECT_EQ(GameRig::vram16(vram_maze_rows), 0x5000);
  // Word 1,599 is the last one written. Word 1,600 still holds the outgoing plane's value, which
  // shows that the length follows the incoming 31 rows and not the outgoing 13.
  EXPECT_EQ(GameRig::vram16(vram_maze_rows + 2 * 1599), 0x5000 + 1599);
  EXPECT_EQ(GameRig::vram16(vram_maze_rows + 2 * 1600), 0xA000 + 1600);
  EXPECT_EQ(rig.ram16(ram_wait_plane.addr), 0xA000);
  EXPECT_EQ(rig.ram16(ram_wait_plane.addr + (vram_sprites - vram_maze_rows)), 0x5151)
      << "the read runs on into the sprite table";
  for (size_t i = 0; i < std::size(kPairs); ++i) {
    EXPECT_EQ(rig.get(kPairs[i][0]), before[1][i]) << i;
    EXPECT_EQ(rig.get(kPairs[i][1]), before[0][i]) << i;
  }
  // The row counts change places too, but are kept out of kPairs because the tests choose them to
  // set the length of the write.
  EXPECT_EQ(rig.get(ram_maze_rows), 0x1F00u);
  EXPECT_EQ(rig.get(ram_wait_maze_rows), 0x0D00u);
  EXPECT_EQ(rig.get(ram_wait_unswapped), 0x7777u);
  EXPECT_EQ(rig.get(ram_current_player), 1u);
  EXPECT_EQ(s.palette->calls, 1);
  // $FFFF is what a 68000 DBF loop leaves in its counter's low word when it has run out.
  EXPECT_EQ(uint16_t(g_cpu.d[0]), 0xFFFF);
}

TEST(Unit06Switch, TwoSwitchesGiveEverythingBack) {
  SwitchRig s;
  GameRig& rig = s.rig;
  arrange_switch(rig, 0x0D00, 0x1F00);
  // $0300 must become $0301 and then $0300 again, so the high byte and the other bits of the low
  // byte are kept.
  rig.set(ram_current_player, 0x0300);  // only bit 0 of the low byte toggles
  std::vector<uint32_t> before;
  for (const auto& p : kPairs)
    for (int side = 0; side < 2; ++side) before.push_back(rig.get(p[side]));
  ASSERT_TRUE(rig.run(kSwitch).finished);
  EXPECT_EQ(rig.get(ram_current_player), 0x0301u);
  ASSERT_TRUE(rig.run(kSwitch).finished);
  std::vector<uint32_t> after;
  for (const auto& p : kPairs)
    for (int side = 0; side < 2; ++side) after.push_back(rig.get(p[side]));
  EXPECT_EQ(after, before);
  EXPECT_EQ(rig.get(ram_maze_rows), 0x0D00u);
  EXPECT_EQ(rig.get(ram_current_player), 0x0300u);
  // The second switch brings back 13 rows, (13 + 19) x 32 = 1,024 words, and only those are
  // compared.
  for (uint32_t i = 0; i < (13 + 19) * 32; ++i)
    ASSERT_EQ(GameRig::vram16(vram_maze_rows + 2 * i), 0xA000 + i) << "word " << i;
  // The first switch put only (31 + 19) x 32 = 1,600 waiting words into VRAM, so no more than
  // these are expected back in the saved plane.
  for (uint32_t i = 0; i < (31 + 19) * 32; ++i)
    ASSERT_EQ(rig.ram16(ram_wait_plane.addr + 2 * i), 0x5000 + i) << "saved word " << i;
  EXPECT_EQ(s.palette->calls, 2);
}

// The write length follows the incoming row count with no bound: 48 rows
// write 2,144 words, the last 96 from the work RAM after the plane copy.
TEST(Unit06Switch, TheWriteLengthHasNoBound) {
  SwitchRig s;
  GameRig& rig = s.rig;
  arrange_switch(rig, 0x0D00, 0x3000);
  ASSERT_TRUE(rig.run(kSwitch).finished);
  EXPECT_EQ(GameRig::vram16(vram_maze_rows + 2 * 2047), 0x5000 + 2047);
  // The word right after the plane copy is the current player. It is compared with its value after
  // the run, so the player must already be toggled when the plane is written.
  EXPECT_EQ(GameRig::vram16(vram_maze_rows + 2 * 2048), rig.ram16(ram_current_player.addr));
  EXPECT_EQ(GameRig::vram16(vram_maze_rows + 2 * 2143), rig.ram16(ram_plane_copy.addr + 2 * 2143));
  // Word 2,144 still has its mark: (48 + 19) x 32 = 2,144 words were written, numbers 0 to 2,143.
  EXPECT_EQ(GameRig::vram16(vram_maze_rows + 2 * 2144), 0xEEEE);
}

// ---- the blink of colours 7 to 12 ----

TEST(Unit06Blink, CountsDownAndToggles) {
  // The toggle happens only when the count reaches exactly 0, and then the counter is loaded with
  // 8. Starting from 0 it wraps to $FFFF and nothing is drawn.
  struct Case {
    const char* what;
    uint16_t counter, state, maze_set, level;
    uint16_t counter_after, state_after;
    std::vector<uint16_t> colours;  // 7 to 12 after
  };
  // State 0 leads to the colours and state 1, any other state to black and state 0. Six entries
  // stand for colours 7 to 12, taken from colours 0 to 5 of the nine-colour record.
  const std::vector<uint16_t> untouched(6, 0x0EEE), black(6, 0);
  const Case cases[] = {
      {"counting", 5, 0, 0, 1, 4, 0, untouched},
      {"zero wraps", 0, 0, 0, 1, 0xFFFF, 0, untouched},
      {"colours, set B by the low byte", 1, 0, 0, 3, 8, 1, record9(4, 0, 5)},
      {"colours, maze set 4 uses table A", 1, 0, kMazeSetFirst, 32, 8, 1, record9(2, 0, 5)},
      {"black", 1, 1, 0, 1, 8, 0, black},
      {"black whatever the non-zero state", 1, 0x8000, 0, 1, 8, 0, black},
  };
  for (const Case& c : cases) {
    PaletteRig p;
    GameRig& rig = p.rig;
    rig.set(ram_blink_counter, c.counter);
    rig.set(ram_blink_state, c.state);
    rig.set(ram_maze_set, c.maze_set);
    rig.set(ram_level, c.level);
    ASSERT_TRUE(rig.run(kBlink).finished) << c.what;
    EXPECT_EQ(rig.get(ram_blink_counter), c.counter_after) << c.what;
    EXPECT_EQ(rig.get(ram_blink_state), c.state_after) << c.what;
    EXPECT_EQ(cram_range(7, 12), c.colours) << c.what;
    // Colours 6 and 13 lie on either side of the range and show that the write neither starts
    // early nor runs over.
    EXPECT_EQ(GameRig::cram(6), 0x0EEE) << c.what;
    EXPECT_EQ(GameRig::cram(13), 0x0EEE) << c.what;
  }
}

TEST(Unit06Blink, EachPhaseLastsEightCalls) {
  GameRig rig;
  rig.units({6});
  palette_rom(rig);
  rig.install();
  // Starting from a full count of 8, the toggles fall on calls 8, 16 and 24. A reload with another
  // value would move the second and third.
  rig.set(ram_blink_counter, 8);
  rig.set(ram_level, 1);
  std::vector<int> toggles;
  for (int call = 1; call <= 24; ++call) {
    const uint16_t state = uint16_t(rig.get(ram_blink_state));
    ASSERT_TRUE(rig.run(kBlink).finished);
    if (rig.get(ram_blink_state) != state) toggles.push_back(call);
  }
  EXPECT_EQ(toggles, (std::vector<int>{8, 16, 24}));
}

// ---- the level-end flash of colours 2 to 6 ----

TEST(Unit06Flash, BlackOrColoursByTheFrameCount) {
  // Bit 4 of the count picks the phase: 15 and 32 have it clear and give black, 16 and 120 have it
  // set and give colours. Above 120 nothing is written. The limit is signed, so $FFF0, or -16,
  // still passes.
  struct Case {
    const char* what;
    uint16_t d1, level, maze_set;
    int writes;  // 0 nothing, 1 black, 2 colours
  };
  const Case cases[] = {
      {"15 black", 15, 1, 0, 1},         {"16 colours", 16, 1, 0, 2},         {"120 colours", 120, 1, 0, 2},
      {"121 nothing", 121, 1, 0, 0},     {"32 black", 32, 1, 0, 1},           {"negative, bit 4 set", 0xFFF0, 1, 0, 2},
      {"negative, bit 4 clear", 0xFFE0, 1, 0, 1}, {"last level", 16, 32, kMazeSetLast, 0},
      {"level 32 of another set", 16, 32, kMazeSetFirst, 2},
  };
  for (const Case& c : cases) {
    PaletteRig p;
    GameRig& rig = p.rig;
    rig.set(ram_level, c.level);
    rig.set(ram_maze_set, c.maze_set);
    // The upper halves hold stray bits; the routine has to judge the count by the low word of D1
    // alone.
    g_cpu.d[1] = 0x12340000u | c.d1;
    g_cpu.d[2] = 0x56780000u;
    ASSERT_TRUE(rig.run(kFlash).finished) << c.what;
    const uint16_t record = c.maze_set == kMazeSetFirst ? 1 : 3;  // the high byte of the index word
    // The colour phase writes colours 1 to 5 of the record to CRAM 2 to 6. CRAM colour 1 is left
    // alone, and on level 32 of the last set nothing is written, as there the rotation turns these
    // colours.
    const std::vector<uint16_t> expect = c.writes == 0   ? std::vector<uint16_t>(5, 0x0EEE)
                                         : c.writes == 1 ? std::vector<uint16_t>(5, 0)
                                                         : record6(record, 1, 5);
    EXPECT_EQ(cram_range(2, 6), expect) << c.what;
    EXPECT_EQ(GameRig::cram(1), 0x0EEE) << c.what;
    EXPECT_EQ(GameRig::cram(7), 0x0EEE) << c.what;
    if (c.writes == 1) {
      EXPECT_EQ(uint16_t(g_cpu.d[2]), 0xFFFF) << c.what;
    }
    if (c.writes == 2) {
      // D2 ends with the byte offset of the record's colour 1: 12 bytes a record plus 2, so 14 for
      // record 1 and 38 for record 3.
      EXPECT_EQ(uint16_t(g_cpu.d[2]), record * 12 + 2) << c.what;
    }
  }
}

// ---- the rotation of colours 1 to 6 ----

TEST(Unit06Rotate, EveryFourthCallOnTheLastLevelOnly) {
  struct Case {
    uint16_t level, maze_set;
    bool rotates;
  };
  // Both conditions are needed, so each of the other two cases breaks just one of them.
  for (const Case& c : {Case{32, kMazeSetLast, true}, Case{31, kMazeSetLast, false}, Case{32, kMazeSetFirst, false}}) {
    GameRig rig;
    rig.units({6});
    rig.install();
    // Colour i holds 2i, which makes the direction of the turn visible: colour 1 goes to place 6
    // and the others move down by one.
    for (int i = 0; i < 16; ++i) g_machine.vdp.cram[i] = uint16_t(i << 1);
    rig.set(ram_level, c.level);
    rig.set(ram_maze_set, c.maze_set);
    rig.set(ram_rotate_counter, 0);
    for (int call = 1; call <= 3; ++call) {
      ASSERT_TRUE(rig.run(kRotate).finished);
      // Calls 1 to 3 only count; the fourth turns the colours and sets the counter back to 0. When
      // the rotation is off, the counter does not move either.
      EXPECT_EQ(rig.get(ram_rotate_counter), c.rotates ? uint32_t(call) : 0u);
      EXPECT_EQ(GameRig::cram(1), 2);
    }
    ASSERT_TRUE(rig.run(kRotate).finished);
    EXPECT_EQ(rig.get(ram_rotate_counter), 0u);
    const std::vector<uint16_t> turned{4, 6, 8, 10, 12, 2};
    const std::vector<uint16_t> kept{2, 4, 6, 8, 10, 12};
    EXPECT_EQ(cram_range(1, 6), c.rotates ? turned : kept) << c.level << "/" << c.maze_set;
    EXPECT_EQ(GameRig::cram(0), 0);
    EXPECT_EQ(GameRig::cram(7), 14);
  }
}

// ---- the freeze frames ----

TEST(Unit06Freeze, CountsDownRunsTheActorsAndShowsThemOnTheLastFrame) {
  // The last freeze frame is the one that enters with D0 = 1. It hides the points and shows the
  // enemies again; earlier frames leave the hidden flags as they are.
  struct Case {
    const char* what;
    uint16_t d0, mode;
    int16_t lives1, lives2;
    bool shown;           // the enemies shown, the points hidden
    // A player is shown again with lives of 0 or more and stays hidden at -1. In the alternating
    // mode only the first player slot is used, so the second stays hidden despite its 3 lives.
    uint16_t p1_hidden, p2_hidden;
  };
  const Case cases[] = {
      {"D0 = 2", 2, kModeTogether, 3, 3, false, 1, 1},
      {"D0 = 1, mode 8", 1, kModeAlternate, 3, 3, true, 0, 1},
      {"D0 = 1, mode 12", 1, kModeTogether, 3, 3, true, 0, 0},
      {"D0 = 1, mode 16", 1, kModeTogetherSum, 3, 2, true, 0, 0},
      {"D0 = 1, player 2 out", 1, kModeTogether, 3, -1, true, 0, 1},
      {"D0 = 1, player 1 out", 1, kModeTogether, -1, 0, true, 1, 0},
  };
  for (const Case& c : cases) {
    GameRig rig;
    rig.units({6});
    XlatFake& enemies = rig.fake(0x002C7A);
    XlatFake& sprites = rig.fake(0x002154);
    rig.install();
    // The scene during a freeze: every slot from the points to the bonus is hidden, then the
    // points are shown.
    for (uint16_t slot = slot_points; slot <= slot_bonus; ++slot) rig.set_obj(slot, obj_hidden, 1);
    rig.set_obj(slot_points, obj_hidden, 0);
    rig.set(ram_game_mode, c.mode);
    rig.set(ram_player_lives.at(0), uint16_t(c.lives1));
    rig.set(ram_player_lives.at(1), uint16_t(c.lives2));
    rig.set(ram_freeze, c.d0);
    // The routine gets the counter in D0 as well as in RAM, so the two must agree, here and in the
    // contract row.
    g_cpu.d[0] = c.d0;
    ASSERT_TRUE(rig.run(kFreeze).finished) << c.what;
    EXPECT_EQ(rig.get(ram_freeze), c.d0 - 1u) << c.what;
    EXPECT_EQ(enemies.calls, 1) << c.what;
    EXPECT_EQ(sprites.calls, 1) << c.what;
    EXPECT_EQ(rig.obj(slot_points, obj_hidden), c.shown ? 1 : 0) << c.what;
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(rig.obj(slot_enemy0 + i, obj_hidden), c.shown ? 0 : 1) << c.what;
    EXPECT_EQ(rig.obj(slot_player1, obj_hidden), c.p1_hidden) << c.what;
    EXPECT_EQ(rig.obj(slot_player2, obj_hidden), c.p2_hidden) << c.what;
    EXPECT_EQ(rig.obj(slot_player1 + 1, obj_hidden), 1) << c.what << ": companions stay";
    EXPECT_EQ(rig.obj(slot_bonus, obj_hidden), 1) << c.what;
  }
}

// ---- the background sound ----

TEST(Unit06Background, ChoosesByTheDotsLeft) {
  // The dots left choose the state: above 140 state 1, 91 to 140 state 2, 51 to 90 state 3, 21 to
  // 50 state 4, and 20 or fewer state 5. Commands are sent only when the state changes, so 140 in
  // state 2 sends none.
  struct Case {
    int16_t left;
    uint8_t state, state_after;
    std::vector<uint8_t> sent;
  };
  const Case cases[] = {
      {141, 0, 1, {0x17}},        {140, 1, 2, {0x18, 0x1D}}, {140, 2, 2, {}},          {91, 1, 2, {0x18, 0x1D}},
      {90, 2, 3, {0x1E, 0x1F}},   {51, 3, 3, {}},            {50, 3, 4, {0x20, 0x21}}, {21, 0, 4, {0x20, 0x21}},
      {20, 4, 5, {0x22, 0x23}},   {1, 5, 5, {}},             {-3, 0, 5, {0x22, 0x23}}, {-32768, 1, 5, {0x22, 0x23}},
      {500, 5, 1, {0x17}},
  };
  for (const Case& c : cases) {
    GameRig rig;
    rig.units({6});
    auto& sound = rig.fake_sound();
    rig.install();
    rig.set(ram_dots_eaten, 300);
    // Dots left are the total minus the eaten ones, as a signed word. For -3 the total is 297; for
    // -32768 it wraps to 33068, and minus 300 gives $8000. Negative results count as few dots, not
    // as a finished level.
    rig.set(ram_dot_count, uint16_t(300 + c.left));
    rig.set(ram_bg_sound, c.state);
    rig.set(ram_level_complete, 0);
    rig.set(ram_timer, 5);
    ASSERT_TRUE(rig.run(kBackground).finished) << c.left;
    EXPECT_EQ(sound.commands, c.sent) << c.left;
    EXPECT_EQ(rig.get(ram_bg_sound), c.state_after) << c.left;
    EXPECT_EQ(rig.get(ram_level_complete), 0u) << c.left;
    EXPECT_EQ(rig.get(ram_timer), 5u) << c.left;
  }
}

// Exactly 0 left takes its own path: the level is marked complete and the timer loaded with 120,
// while no sound is sent and the sound state stays as it was.
TEST(Unit06Background, NoDotsLeftCompletesTheLevel) {
  for (const uint8_t state : {uint8_t(0), uint8_t(3), uint8_t(5)}) {
    GameRig rig;
    rig.units({6});
    auto& sound = rig.fake_sound();
    rig.install();
    rig.set(ram_dots_eaten, 212);
    rig.set(ram_dot_count, 212);
    rig.set(ram_bg_sound, state);
    ASSERT_TRUE(rig.run(kBackground).finished);
    EXPECT_TRUE(sound.commands.empty());
    EXPECT_EQ(rig.get(ram_level_complete), 1u);
    EXPECT_EQ(rig.get(ram_timer), 120u);
    EXPECT_EQ(rig.get(ram_bg_sound), state);
    EXPECT_EQ(uint16_t(g_cpu.d[2]), 212);
  }
}

// ---- registers and rows ----

TEST(Unit06Contract, RegistersAsTheirRowsSay) {
  // An empty register list means that the path must change none. Routines with several paths have
  // a row for each, since a path that returns early touches fewer registers.
  const ContractRow rows[] = {
      {"switch", kSwitch, "D0.l D1.l A0.l A1.l",
       [](GameRig& r) {
         r.fake_level_palette();
         r.set(ram_maze_rows, 0x1000);
         r.set(ram_wait_maze_rows, 0x1200);
       }},
      {"blink counting", kBlink, "", [](GameRig& r) { r.set(ram_blink_counter, 3); }},
      {"blink black", kBlink, "D0.l",
       [](GameRig& r) {
         // A count of 1 makes this call the one that toggles, and state 1 sends it to black, which
         // needs no palette tables.
         r.set(ram_blink_counter, 1);
         r.set(ram_blink_state, 1);
       }},
      {"blink colours", kBlink, "D0.l D1.l A0.l A1.l",
       [](GameRig& r) {
         palette_rom(r);
         r.set(ram_blink_counter, 1);
         r.set(ram_level, 2);
       }},
      {"flash black", kFlash, "D2.l",
       [](GameRig& r) {
         r.set(ram_level, 2);
         // 3 has bit 4 clear and selects black; the next row uses $10, which has it set and
         // selects the colours.
         g_cpu.d[1] = 3;
       }},
      {"flash colours", kFlash, "D1.l D2.l A0.l A1.l",
       [](GameRig& r) {
         palette_rom(r);
         r.set(ram_level, 2);
         g_cpu.d[1] = 0x10;
       }},
      {"flash over", kFlash, "", [](GameRig&) { g_cpu.d[1] = 200; }},
      {"rotation off", kRotate, "", [](GameRig& r) { r.set(ram_level, 3); }},
      {"rotation", kRotate, "D0.w D1.w D2.w D3.w D4.w D5.w",
       [](GameRig& r) {
         r.set(ram_level, 32);
         r.set(ram_maze_set, kMazeSetLast);
         // With 3 already counted, this call is the fourth and turns the colours.
         r.set(ram_rotate_counter, 3);
       }},
      {"freeze", kFreeze, "D0.l A0.l A1.l",
       [](GameRig& r) {
         r.fake(0x002C7A);
         r.fake(0x002154);
         r.set(ram_freeze, 1);
         // Only the low word is replaced, so the upper half keeps what the contract check put
         // there.
         g_cpu.d[0] = (g_cpu.d[0] & 0xFFFF0000) | 1;
       }},
      {"background", kBackground, "D2.l",
       [](GameRig& r) {
         r.fake_sound();
         // With no dots eaten, 100 are left, which falls in the band from 91 to 140 and starts a
         // new sound.
         r.set(ram_dot_count, 100);
       }},
      {"level complete", kBackground, "D2.w", [](GameRig& r) { r.fake_sound(); }},
  };
  for (const ContractRow& row : rows) expect_contract(row);
}

TEST(Unit06Rows, DispatchToNativeCode) {
  // Ties each entry address to the native function that must answer for it.
  expect_native_rows({{kSwitch, rom_001DB6},
                      {kBlink, rom_001EA8},
                      {kFlash, rom_001F26},
                      {kRotate, rom_001FA0},
                      {kFreeze, rom_001FF2},
                      {kBackground, rom_002054}});
}

}  // namespace
