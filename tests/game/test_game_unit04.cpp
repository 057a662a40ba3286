// Translation unit 4 without the handler: the score adder with its high
// score and extra lives, the extra life itself, binary to BCD, the player
// labels and the one-second counter.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/game/game_call_log.h"
#include "tests/game/game_contract.h"
#include "tests/game/game_rig.h"

namespace {

// Runs the score, lives and label routines of unit 4 with CPU registers and work RAM as their
// inputs and outputs. The score adder takes the old score in D1, the points in D2 and the score's
// address in A3; crossing a threshold leads into the extra life, which redraws the lives row and
// sends a sound. The label routine ends by storing the counter that chooses its strings. Fakes
// stand in for the redraw, the printer and the sound command, so the tests can count those calls,
// and a table at the end checks register use by routine.
constexpr uint32_t kAddScore = 0x001310;
constexpr uint32_t kExtraLife = 0x0013D4;
constexpr uint32_t kToBcd = 0x0013FA;
constexpr uint32_t kLabels = 0x00140C;
constexpr uint32_t kSecondStore = 0x00149A;
constexpr uint32_t kLivesRow = 0x000E3E;
constexpr uint32_t kPrint = 0x0011B0;

// Scores, points and sums are packed BCD, one decimal digit per nibble: $00009990 is 9,990. A
// nonzero extra_off turns extra lives off, and maze_set decides which thresholds count and which
// high score is updated.
struct ScoreCase {
  const char* what;
  uint32_t score, points;
  uint16_t extra_off, maze_set, mode;
  uint32_t sum;
  int lives_added;
};

// A life is due when the old score is below a threshold and the sum reaches it: 299,999 + 1 gives
// exactly 300,000 and counts. In maze set 4 passing 50,000 gives nothing. A carry out of the top
// digit is added back at the bottom, so 99,999,999 + 1 leaves 1, not 0.
const ScoreCase kScoreCases[] = {
    {"10,000 passed", 0x00009990, 0x00000020, 0, 4, kModeOnePlayer, 0x00010010, 1},
    {"10,000 passed, extra lives off", 0x00009990, 0x00000020, 1, 4, kModeOnePlayer, 0x00010010, 0},
    {"plain digits", 0x00001234, 0x00000765, 0, 4, kModeOnePlayer, 0x00001999, 0},
    {"carry over every digit", 0x09999999, 0x00000001, 0, 8, kModeOnePlayer, 0x10000000, 0},
    {"overflow back in at the lowest digit", 0x99999999, 0x00000001, 0, 8, kModeOnePlayer, 0x00000001, 0},
    {"50,000 in maze set 4", 0x00049990, 0x00000020, 0, 4, kModeOnePlayer, 0x00050010, 0},
    {"50,000 in maze set 8", 0x00049990, 0x00000020, 0, 8, kModeOnePlayer, 0x00050010, 1},
    {"100,000 in maze set 12", 0x00099950, 0x00000100, 0, 12, kModeOnePlayer, 0x00100050, 1},
    {"300,000 in maze set 16", 0x00299999, 0x00000001, 0, 16, kModeOnePlayer, 0x00300000, 1},
    {"below the next threshold", 0x00040000, 0x00005000, 0, 8, kModeOnePlayer, 0x00045000, 0},
    // Only the first threshold the old score is below is tested: passing
    // 50,000 and 100,000 at once is one life.
    {"two thresholds at once", 0x00040000, 0x00070000, 0, 8, kModeOnePlayer, 0x00110000, 1},
    {"10,000 and 50,000 at once", 0x00009000, 0x00050000, 0, 8, kModeOnePlayer, 0x00059000, 1},
    {"past 300,000 nothing more", 0x00350000, 0x00700000, 0, 8, kModeOnePlayer, 0x01050000, 0},
};

TEST(Unit04Score, AddsBcdKeepsTheHighScoreAndGivesExtraLives) {
  for (const ScoreCase& c : kScoreCases) {
    SCOPED_TRACE(c.what);
    GameRig rig;
    rig.units({4});
    CallLog log;
    log.fake(rig, kLivesRow);
    auto& sound = rig.fake_sound();
    rig.set(ram_extra_life_off, c.extra_off);
    rig.set(ram_maze_set, c.maze_set);
    rig.set(ram_game_mode, c.mode);
    rig.set(ram_player_lives.at(0), 3);
    // Maze sets 4, 8, 12 and 16 map to slots 0 to 3. Starting from 0 makes each case's sum a new
    // high score, whether or not it earns a life.
    rig.set(ram_high_scores.at((c.maze_set - 4) / 4), 0);
    g_cpu.d[1] = c.score;
    g_cpu.d[2] = c.points;
    g_cpu.a[3] = ram_p1_score.addr;
    rig.install();
    ASSERT_TRUE(rig.run(kAddScore).finished);
    EXPECT_EQ(g_cpu.d[1], c.sum);
    EXPECT_EQ(rig.get(ram_player_lives.at(0)), 3u + c.lives_added);
    // A life brings exactly one redraw and one sound; a case without a life must cause neither.
    EXPECT_EQ(log.count(kLivesRow), c.lives_added);
    EXPECT_EQ(sound.commands.size(), size_t(c.lives_added));
    EXPECT_EQ(rig.get(ram_high_scores.at((c.maze_set - 4) / 4)), c.sum) << "the high score follows";
  }
}

TEST(Unit04Score, HighScoreOfTheMazeSetFollowsASumAtOrAboveItExceptInMode16) {
  struct Case {
    uint16_t mode;
    uint32_t high, score, points, high_after;
  } cases[] = {
      {kModeOnePlayer, 0x00001000, 0x00000990, 0x00000010, 0x00001000},  // equal: stored again
      {kModeTogether, 0x00001000, 0x00000900, 0x00000010, 0x00001000},   // below: kept
      {kModeAlternate, 0x00001000, 0x00000995, 0x00000010, 0x00001005},
      {kModeTogetherSum, 0x00001000, 0x00005000, 0x00000010, 0x00001000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    GameRig rig;
    rig.units({4});
    rig.fake(kLivesRow);
    rig.fake_sound();
    rig.set(ram_extra_life_off, 1);
    rig.set(ram_game_mode, c.mode);
    rig.set(ram_maze_set, 12);
    // Each slot gets a different value, so a store into the wrong maze set's slot is noticed.
    for (uint16_t i = 0; i < 4; ++i) rig.set(ram_high_scores.at(i), c.high + i);
    g_cpu.d[1] = c.score;
    g_cpu.d[2] = c.points;
    g_cpu.a[3] = ram_p1_score.addr;
    rig.install();
    ASSERT_TRUE(rig.run(kAddScore).finished);
    // Maze set 12 uses slot 2, which began at high + 2; a row that expects no new high score must
    // therefore find $1002. In the third row 995 + 10 = 1,005 beats 1,002 and replaces it.
    EXPECT_EQ(rig.get(ram_high_scores.at(2)), c.high_after + (c.high_after == c.high ? 2 : 0));
    for (uint16_t i : {0, 1, 3}) EXPECT_EQ(rig.get(ram_high_scores.at(i)), c.high + i) << "other maze sets kept";
  }
}

// 9,990 + 20 passes 10,000, so the registers are checked on the longer path, through the extra
// life and its calls.
TEST(Unit04Score, KeepsTheSavedRegistersAndHandsTheUnwindOn) {
  GameRig rig;
  rig.units({4});
  rig.fake(kLivesRow);
  rig.fake_sound();
  rig.set(ram_maze_set, 4);
  g_cpu.d[1] = 0x00009990;
  g_cpu.d[2] = 0x20;
  g_cpu.d[3] = 0x33333333;
  g_cpu.d[4] = 0x44444444;
  g_cpu.d[5] = 0x55555555;
  g_cpu.d[6] = 0x66666666;
  g_cpu.d[7] = 0x77777777;
  g_cpu.a[0] = 0x00ABCDEF;
  g_cpu.a[3] = ram_p1_score.addr;
  rig.install();
  const GameRun r = rig.run(kAddScore);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(g_cpu.d[3], 0x33333333u);
  EXPECT_EQ(g_cpu.d[4], 0x44444444u);
  EXPECT_EQ(g_cpu.d[5], 0x55555555u);
  EXPECT_EQ(g_cpu.d[6], 0x66666666u);
  EXPECT_EQ(g_cpu.d[7], 0x77777777u);
  EXPECT_EQ(g_cpu.a[0], 0x00ABCDEFu);
  EXPECT_EQ(g_cpu.a[3], ram_p1_score.addr);
  // The stack pointer must be level again after the return, with the saved registers and the
  // return address popped.
  EXPECT_EQ(g_cpu.a[7], 0xFFFF00u);
}

// A3 tells the players apart by score address: $FF10E8 is the first, $FF10EC the second. Alternate
// mode is the exception, where the first counter is used for either address. Unequal starting
// counts, 2 and 5, show which one moved.
TEST(Unit04ExtraLife, CounterByScoreAddressAndModeThenRedrawAndSound) {
  struct Case {
    uint32_t a3;
    uint16_t mode;
    int player;
  } cases[] = {
      {0xFF10E8, kModeAlternate, 0}, {0xFF10EC, kModeAlternate, 0}, {0xFF10E8, kModeTogether, 0},
      {0xFF10EC, kModeTogether, 1},  {0xFF10EC, kModeTogetherSum, 1}, {0xFF10EC, kModeOnePlayer, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.a3 << " mode " << std::dec << c.mode);
    GameRig rig;
    rig.units({4});
    CallLog log;
    log.fake(rig, kLivesRow);
    auto& sound = rig.fake_sound();
    rig.set(ram_game_mode, c.mode);
    rig.set(ram_player_lives.at(0), 2);
    rig.set(ram_player_lives.at(1), 5);
    g_cpu.a[3] = c.a3;
    rig.install();
    ASSERT_TRUE(rig.run(kExtraLife).finished);
    EXPECT_EQ(rig.get(ram_player_lives.at(0)), c.player == 0 ? 3u : 2u);
    EXPECT_EQ(rig.get(ram_player_lives.at(1)), c.player == 1 ? 6u : 5u);
    EXPECT_EQ(log.calls, (std::vector<uint32_t>{kLivesRow}));
    EXPECT_EQ(sound.commands, (std::vector<uint8_t>{0x15}));
    // The sound number is still in the low byte of D2 on return, so a caller cannot count on its
    // old D2.
    EXPECT_EQ(g_cpu.d[2] & 0xFF, 0x15u);
  }
}

TEST(Unit04ToBcd, EveryValueFrom0To99) {
  GameRig rig;
  rig.units({4});
  rig.install();
  for (uint32_t v = 0; v < 100; ++v) {
    // The marked high word must survive, as only the low word is converted: 42 comes in as $002A
    // and leaves as $0042.
    g_cpu.d[2] = 0xABCD0000u | v;
    ASSERT_TRUE(rig.run(kToBcd).finished);
    EXPECT_EQ(g_cpu.d[2], 0xABCD0000u | (v / 10) << 4 | (v % 10)) << v;
  }
}

// The printer fake writes the low word of A0 (the string) where the VDP
// address points, so the VRAM word shows which string went where.
struct LabelRig {
  GameRig rig;
  CallLog log;
  LabelRig(uint16_t mode, uint16_t seconds) {
    rig.units({4});
    log.fake(rig, kPrint, [] { glue_write16(hw_vdp_data, uint16_t(g_cpu.a[0])); });
    rig.set(ram_game_mode, mode);
    // Despite its name, ram_seconds counts the frames within a second, from 0 to 59.
    rig.set(ram_seconds, seconds);
  }
  // The two positions share a row, $2A bytes or 21 cells apart.
  static constexpr uint32_t kAt1 = 0x8088, kAt2 = 0x80B2;
};

// In alternate mode only the current player's label is printed: its own string in frames 0 to 29,
// the third string in 30 to 59.
TEST(Unit04Labels, OwnStringForHalfASecondThenTheThird) {
  for (uint16_t frame = 0; frame < 60; ++frame) {
    for (uint16_t player : {0, 1}) {
      LabelRig l(kModeAlternate, frame);
      l.rig.set(ram_current_player, player);
      l.rig.install();
      ASSERT_TRUE(l.rig.run(kLabels).finished);
      const uint16_t own = player ? 0xA5C2 : 0xA5BE;
      EXPECT_EQ(GameRig::vram16(player ? LabelRig::kAt2 : LabelRig::kAt1), frame < 30 ? own : 0xA5C6) << frame;
      // The other player's place keeps the 0 it started with, so nothing was printed there.
      EXPECT_EQ(GameRig::vram16(player ? LabelRig::kAt1 : LabelRig::kAt2), 0u);
      EXPECT_EQ(l.rig.get(ram_seconds), frame == 59 ? 0u : frame + 1u);
      EXPECT_EQ(l.rig.get(ram_text_attr), 0x2000u);
      EXPECT_EQ(l.log.calls.size(), 1u);
    }
  }
}

TEST(Unit04Labels, GameOverShowsTheOwnStringAndHoldsTheCounterAtOne) {
  // A count of 45 would normally choose the third string and move on to 46; game over has to
  // override both.
  LabelRig l(kModeTogether, 45);
  l.rig.set(ram_game_over, 1);
  l.rig.install();
  ASSERT_TRUE(l.rig.run(kLabels).finished);
  EXPECT_EQ(GameRig::vram16(LabelRig::kAt1), 0xA5BEu);
  EXPECT_EQ(GameRig::vram16(LabelRig::kAt2), 0xA5C2u);
  EXPECT_EQ(l.rig.get(ram_seconds), 1u);
}

// A negative life count means the player is out. The label is then skipped in the two simultaneous
// modes, but not in round state 3 or in one-player mode, which never prints the second label.
TEST(Unit04Labels, SimultaneousModesSkipAPlayerOutOfLivesOutsideTheLifeSequence) {
  struct Case {
    uint16_t mode, round_state;
    int16_t lives1, lives2;
    bool p1, p2;
  } cases[] = {
      {kModeTogether, 0, 2, 2, true, true},     {kModeTogether, 0, -1, 2, false, true},
      {kModeTogetherSum, 0, 2, -2, true, false}, {kModeTogetherSum, 0, -2, -1, false, false},
      {kModeTogether, 3, -2, -1, true, true},   {kModeOnePlayer, 0, -1, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " state " << c.round_state << " lives " << c.lives1
                                    << "/" << c.lives2);
    LabelRig l(c.mode, 10);
    l.rig.set(ram_round_state, c.round_state);
    // The casts store negative counts as 16-bit two's complement, -1 as $FFFF, so the routine must
    // compare them as signed.
    l.rig.set(ram_player_lives.at(0), uint16_t(c.lives1));
    l.rig.set(ram_player_lives.at(1), uint16_t(c.lives2));
    l.rig.install();
    ASSERT_TRUE(l.rig.run(kLabels).finished);
    EXPECT_EQ(GameRig::vram16(LabelRig::kAt1), c.p1 ? 0xA5BEu : 0u);
    EXPECT_EQ(GameRig::vram16(LabelRig::kAt2), c.p2 ? 0xA5C2u : 0u);
    // The counter advances from 10 to 11 even in the row where both labels are skipped.
    EXPECT_EQ(l.rig.get(ram_seconds), 11u);
  }
}

TEST(Unit04Labels, TheFallThroughIntoTheLoneReturnAddsNothing) {
  GameRig rig;
  rig.units({4});
  rig.install();
  g_cpu.d[2] = 5;
  const GameRun r = rig.run(kSecondStore);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(rig.get(ram_seconds), 6u);
  // ADDQ.W, CMPI.W, BLT.S, MOVE.W, then rom_0014A8's RTS.
  EXPECT_EQ(r.insns, 5u);
  EXPECT_EQ(r.cycles, kChQuickW_Dn + kChCmpiW_Dn + kXlatBcc + kChMoveW_Dn_D16 + kXlatRts);
  // 59 + 1 reaches 60, so BLT is not taken and one extra instruction clears the count, giving six
  // instead of five.
  g_cpu.d[2] = 59;
  const GameRun wrap = rig.run(kSecondStore);
  EXPECT_EQ(rig.get(ram_seconds), 0u);
  EXPECT_EQ(wrap.insns, 6u);
}

// The register lists agree with the tests above: the score rows name D1 and D2 but none of the
// registers found unchanged there, and the BCD row names only the word of D2, whose high half
// survives.
const ContractRow kUnit04Rows[] = {
    {"score, extra life", kAddScore, "D1.l D2.l",
     [](GameRig& r) {
       r.fake(kLivesRow);
       r.fake_sound();
       r.set(ram_maze_set, 4);
       g_cpu.d[1] = 0x00009990;
       g_cpu.d[2] = 0x20;
       g_cpu.a[3] = ram_p1_score.addr;
     }},
    {"score, mode 16", kAddScore, "D1.l D2.l",
     [](GameRig& r) {
       r.set(ram_game_mode, kModeTogetherSum);
       // With extra lives off the redraw and the sound are not reached, so this row needs no
       // fakes.
       r.set(ram_extra_life_off, 1);
       g_cpu.d[1] = 0x100;
       g_cpu.d[2] = 0x5;
     }},
    {"extra life", kExtraLife, "D2.l",
     [](GameRig& r) {
       r.fake(kLivesRow);
       r.fake_sound();
       g_cpu.a[3] = 0xFF10EC;
     }},
    {"to BCD", kToBcd, "D2.w D3.w", [](GameRig&) { g_cpu.d[2] = 0x0042; }},
    {"labels, two players", kLabels, "D2.w A0.l",
     [](GameRig& r) {
       r.fake(kPrint);
       r.set(ram_game_mode, kModeTogether);
     }},
    {"label", 0x001454, "A0.l",
     [](GameRig& r) {
       r.fake(kPrint);
       g_cpu.d[2] = 31;
     }},
    {"second counter", kSecondStore, "D2.w", [](GameRig&) { g_cpu.d[2] = 3; }},
    {"lone return", 0x0014A8, "", nullptr},
};

TEST(Unit04Contract, RegistersAsTheRowsSay) {
  for (const ContractRow& row : kUnit04Rows) expect_contract(row);
}

}  // namespace
