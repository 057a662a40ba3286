// Translation unit 5, the round flow: next level, the round-start
// countdown, the maze scroll, the exception return and the player-out
// decision.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/game_qwimble.h"
#include "tests/game/game_contract.h"
#include "tests/game/game_handler_rig.h"

namespace {

using H = HandlerRig;

// The player-out routine is run by address on the RoundStart rig. It returns like a subroutine and
// must leave A7 where it was, while the handlers tested here end in the exception return.
constexpr uint32_t kPlayerOut = 0x001CB2;
// Text addresses, compared with what the message placer finds in A1. The round start shows one of
// the first three and then kMsgReady; player out shows kMsgOut, alone or after kMsg1 or kMsg2.
constexpr uint32_t kMsg1 = 0x01A640, kMsg2 = 0x01A64B, kMsgBoth = 0x01A656, kMsgReady = 0x01A65E,
                   kMsgOut = 0x01A666;

TEST(Unit05NextLevel, LevelPointerAndTheNineCallsInOrder) {
  // The word after the current sequence entry decides the move. $0123 and $7FFF are positive, so
  // the pointer steps on by two; $8000 has the sign bit set, so the pointer goes back to $01A4CC.
  struct Case {
    uint32_t pointer;
    uint16_t next_word;
    uint32_t pointer_after;
  } cases[] = {{0x01A4CC, 0x0123, 0x01A4CE}, {0x01A4D0, 0x8000, 0x01A4CC}, {0x01A4D0, 0x7FFF, 0x01A4D2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer);
    H h({H::kNextLevel});
    h.rig.set(ram_level, 6);
    // The dot count and sound state start non-zero so that their clearing shows.
    h.rig.set(ram_dots_eaten, 99);
    h.rig.set(ram_bg_sound, 4);
    h.rig.set(ram_level_seq, c.pointer);
    h.rig.rom().put16(c.pointer + 2, c.next_word);
    h.rig.install();
    ASSERT_TRUE(h.run(H::kNextLevel).finished);
    EXPECT_EQ(h.rig.get(ram_level), 7u);
    EXPECT_EQ(h.rig.get(ram_dots_eaten), 0u);
    EXPECT_EQ(h.rig.get(ram_bg_sound), 0u);
    EXPECT_EQ(h.rig.get(ram_level_seq), c.pointer_after);
    // Comparing whole vectors checks the order and the number of calls together. The tenth entry
    // is the exception return that ends the handler.
    EXPECT_EQ(h.log.calls, (std::vector<uint32_t>{H::kLevelMaze, H::kClearCram, H::kUploadFrom43, H::kRound,
                                                  H::kLevelParams, H::kDrawMaze, H::kLivesRow, H::kStarts, H::kSides,
                                                  H::kRte}));
    EXPECT_TRUE(h.returned_from_interrupt());
  }
}

// What the message placer was given at each call.
struct Placed {
  // A1 gives the text, D0 and D1 the position and A0 the first object record. The attribute is not
  // a register argument: it is read from ram_text_attr at the moment of the call.
  uint32_t text;
  uint16_t x, y, attr;
  uint32_t first_record;
  // Vectors of Placed are compared with EXPECT_EQ, which needs this operator; the stream operator
  // below lets gtest print the records in hex when they differ.
  bool operator==(const Placed& o) const {
    return text == o.text && x == o.x && y == o.y && attr == o.attr && first_record == o.first_record;
  }
};
std::ostream& operator<<(std::ostream& os, const Placed& p) {
  return os << std::hex << "{$" << p.text << " x $" << p.x << " y $" << p.y << " attr $" << p.attr << " at $"
            << p.first_record << "}";
}

// Shared by the round-start and player-out tests. The message hook captures this pointer, so an
// instance must stay where it was built: a copy's hook would still append to the first object's
// list.
struct RoundStart {
  H h{H::kRoundStart};
  std::vector<Placed> placed;
  RoundStart() {
    h.also[H::kMessage] = [this] {
      placed.push_back({g_cpu.a[1], uint16_t(g_cpu.d[0]), uint16_t(g_cpu.d[1]),
                        uint16_t(h.rig.get(ram_text_attr)), g_cpu.a[0]});
    };
    // These two values put the first message at y $1800 - ($0100 - $0100) + $80 = $1880 and the
    // second $600 lower, at $1E80.
    h.rig.set(ram_door_row, 0x1800);
    h.rig.set(ram_vscroll, 0x0100);
    // Live hidden flags start at 0, while the template flags differ by slot: slot 34 gets $62,
    // slot 36 gets 0 and slot 38 gets $66. A flag copied from the template can so be told from a
    // plain 1 and from the copy of a neighbour.
    for (uint16_t s = 0; s < kObjCount; ++s) {
      h.rig.set_obj(s, obj_hidden, 0);
      h.rig.ram16(ram_obj_field(s, obj_hidden, ram_objects_b).addr, uint16_t(s % 3 == 0 ? 0 : 0x40 + s));
    }
  }
  // Lives are signed words. 0 still means the player is in, -1 that the player has just run out,
  // and -2 that this has already been dealt with.
  void players(uint16_t mode, uint16_t current, int16_t lives1, int16_t lives2) {
    h.rig.set(ram_game_mode, mode);
    h.rig.set(ram_current_player, current);
    h.rig.set(ram_player_lives.at(0), uint16_t(lives1));
    h.rig.set(ram_player_lives.at(1), uint16_t(lives2));
  }
  // Counts the hidden slots that follow one another from 16 and stops at the first shown one, or
  // at slot 34. A result of 9 means that 16 to 24 are hidden and 25 is not.
  int hidden_run_from_16() const {
    int n = 0;
    while (16 + n < 34 && h.rig.obj(uint16_t(16 + n), obj_hidden)) ++n;
    return n;
  }
  // Expects the live flags to equal the template values planted by the constructor, which shows
  // that the handler copied them and did not just clear them.
  void expect_template_flags(uint16_t first, uint16_t count) const {
    for (uint16_t s = first; s < first + count; ++s)
      EXPECT_EQ(h.rig.obj(s, obj_hidden), s % 3 == 0 ? 0u : 0x40u + s) << "slot " << s;
  }
};

TEST(Unit05RoundStart, WholeRoundStartByMode) {
  // In the alternating mode the current player picks the text. In the two together modes the lives
  // do: kMsgBoth with both players in, otherwise the text of the one whose lives are not negative.
  struct Case {
    const char* what;
    uint16_t mode, current;
    int16_t lives1, lives2;
    uint32_t text;
    uint16_t x;
    // Number of slots from 16 on that are hidden when the first countdown ends. It goes with the
    // text: 7 for kMsgBoth and 9 for the other two.
    int hidden_first_end;
  } cases[] = {
      {"one player", kModeOnePlayer, 0, 2, 2, kMsg1, 0x1B00, 9},
      {"alternating, player 1", kModeAlternate, 0, 2, 2, kMsg1, 0x1B00, 9},
      {"alternating, player 2", kModeAlternate, 1, 2, 2, kMsg2, 0x1B00, 9},
      {"together", kModeTogether, 0, 2, 2, kMsgBoth, 0x1C80, 7},
      {"together, player 2 out", kModeTogether, 0, 2, -2, kMsg1, 0x1B00, 9},
      {"together with sum, player 1 out", kModeTogetherSum, 0, -2, 1, kMsg2, 0x1B00, 9},
      {"together with sum, both in", kModeTogetherSum, 0, 0, 0, kMsgBoth, 0x1C80, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoundStart r;
    H& h = r.h;
    r.players(c.mode, c.current, c.lives1, c.lives2);
    // A set scroll request marks the first countdown, before the maze scroll. The same handler
    // runs the second countdown when the request is clear.
    h.rig.set(ram_timer, 120);
    h.rig.set(ram_scroll_request, 1);
    h.rig.install();
    // First frame: the messages, enemies and players hidden.
    ASSERT_TRUE(h.run(H::kRoundStart).finished);
    // Both lines are given the same first record. The test never sets the attribute, so $2000 and
    // $6000 must come from the handler, written before each call.
    const uint32_t base = ram_obj(slot_message).addr;
    EXPECT_EQ(r.placed, (std::vector<Placed>{{c.text, c.x, 0x1880, 0x2000, base},
                                             {kMsgReady, 0x1C80, 0x1E80, 0x6000, base}}));
    for (uint16_t s = 34; s <= 41; ++s) EXPECT_EQ(h.rig.obj(s, obj_hidden), 1u) << s;
    EXPECT_EQ(h.log.calls, (std::vector<uint32_t>{H::kMessage, H::kMessage, H::kEnemyFrames, H::kUpload, H::kRte}));
    EXPECT_TRUE(h.returned_from_interrupt());
    // The rest of the first countdown: no more messages.
    for (int f = 0; f < 118; ++f) ASSERT_TRUE(h.run(H::kRoundStart).finished);
    // The list of placed messages grows over all frames, unlike the call log, which holds the last
    // run only. Size 2 after 119 frames therefore proves that the messages are placed once.
    EXPECT_EQ(r.placed.size(), 2u);
    EXPECT_EQ(h.rig.get(ram_timer), 1u);
    EXPECT_EQ(r.hidden_run_from_16(), 0);
    // Frame 120 takes the timer from 1 to 0. It hides the message slots and gives slots 34 to 37
    // their template flags back, while 38 to 41 wait for the second countdown.
    ASSERT_TRUE(h.run(H::kRoundStart).finished);
    EXPECT_EQ(h.rig.get(ram_timer), 0u);
    EXPECT_EQ(r.hidden_run_from_16(), c.hidden_first_end);
    r.expect_template_flags(34, 4);
    EXPECT_EQ(h.rig.obj(38, obj_hidden), 1u) << "players still hidden";
    // After the maze scroll: the 120-frame countdown.
    h.rig.set(ram_scroll_request, 0);
    // This is the state in which the maze scroll leaves the two variables. The slots from 16 to 33
    // are shown again so that the hiding at the end of the second countdown can be seen by itself.
    h.rig.set(ram_timer, 120);
    for (uint16_t s = 16; s < 34; ++s) h.rig.set_obj(s, obj_hidden, 0);
    // The timer goes from 120 to 61 here. The log is checked inside the loop because each run
    // starts it afresh.
    for (int f = 0; f < 59; ++f) {
      ASSERT_TRUE(h.run(H::kRoundStart).finished);
      EXPECT_FALSE(h.log.called(H::kLivesRow));
    }
    EXPECT_EQ(h.rig.obj(38, obj_hidden), 1u);
    ASSERT_TRUE(h.run(H::kRoundStart).finished);
    EXPECT_EQ(h.rig.get(ram_timer), 60u);
    // At exactly 60 the lives row is drawn and slots 38 to 41 take their template flags, so the
    // players appear halfway through the countdown.
    EXPECT_EQ(h.log.calls, (std::vector<uint32_t>{H::kLivesRow, H::kEnemyFrames, H::kUpload, H::kRte}));
    r.expect_template_flags(38, 4);
    for (int f = 0; f < 59; ++f) ASSERT_TRUE(h.run(H::kRoundStart).finished);
    EXPECT_EQ(r.hidden_run_from_16(), 0);
    ASSERT_TRUE(h.run(H::kRoundStart).finished);
    EXPECT_EQ(h.rig.get(ram_timer), 0u);
    // The second ending hides slots 16 to 32 whatever the text was; slot 33 stays shown, which is
    // why the run is 17 and not 18.
    EXPECT_EQ(r.hidden_run_from_16(), 17);
    r.expect_template_flags(34, 8);
    EXPECT_EQ(r.placed.size(), 2u);
  }
}

TEST(Unit05RoundStart, MessagesFollowTheScrollAndTheDenRow) {
  RoundStart r;
  r.h.rig.set(ram_door_row, 0x2000);
  r.h.rig.set(ram_vscroll, 0x0400);
  r.h.rig.set(ram_timer, 120);
  r.h.rig.set(ram_scroll_request, 1);
  r.h.rig.set(ram_game_mode, kModeOnePlayer);
  r.h.rig.install();
  ASSERT_TRUE(r.h.run(H::kRoundStart).finished);
  ASSERT_EQ(r.placed.size(), 2u);
  // The view has moved $0400 - $0100 = $0300 from its top position, so the lines move up by as
  // much: $2000 - $0300 + $80 = $1D80, and $2380 for the second.
  EXPECT_EQ(r.placed[0].y, 0x2000 - (0x0400 - 0x0100) + 0x80);
  EXPECT_EQ(r.placed[1].y, 0x2000 - (0x0400 - 0x0100) + 0x80 + 0x600);
}

TEST(Unit05RoundStart, TheDemoShowsNoMessagesAndSkipsTheSecondCountdown) {
  RoundStart r;
  H& h = r.h;
  h.rig.set(ram_demo_flag, 1);
  h.rig.set(ram_timer, 120);
  h.rig.set(ram_scroll_request, 1);
  h.rig.install();
  // In the demo the timer still runs for all 120 frames, but each frame goes straight to the
  // exception return with no message, enemy frame or sprite upload.
  for (int f = 0; f < 120; ++f) {
    ASSERT_TRUE(h.run(H::kRoundStart).finished);
    EXPECT_EQ(h.log.calls, (std::vector<uint32_t>{H::kRte}));
  }
  EXPECT_EQ(h.rig.get(ram_timer), 0u);
  EXPECT_TRUE(r.placed.empty());
  EXPECT_EQ(r.hidden_run_from_16(), 0);
  h.rig.set(ram_scroll_request, 0);
  h.rig.set(ram_timer, 120);
  // With the scroll request clear, one demo frame takes the timer from 120 to 0 instead of
  // counting.
  ASSERT_TRUE(h.run(H::kRoundStart).finished);
  EXPECT_EQ(h.rig.get(ram_timer), 0u) << "ends on its first frame";
  EXPECT_TRUE(h.returned_from_interrupt());
}

// One pixel a frame until the maze's bottom, then the round's countdown; a
// bottom at the top starts it on the first frame without moving the view.
TEST(Unit05MazeScroll, OnePixelAFrameUntilTheBottomThenTheCountdown) {
  for (uint16_t bottom : {0x0140, 0x0100}) {
    SCOPED_TRACE(bottom);
    H h({H::kMazeScroll});
    h.rig.set(ram_vscroll, 0x0100);
    h.rig.set(ram_maze_rows, bottom);
    h.rig.set(ram_scroll_request, 1);
    h.rig.install();
    // One pixel is $20 in the scroll word. For the bottom $0140 the loop runs two frames, $0120
    // and $0140; for $0100 it does not run at all.
    for (uint16_t v = 0x0120; v <= bottom; v += 0x20) {
      ASSERT_TRUE(h.run(H::kMazeScroll).finished);
      EXPECT_EQ(h.rig.get(ram_vscroll), v);
      EXPECT_EQ(h.log.calls, (std::vector<uint32_t>{H::kFollow, H::kEnemyFrames, H::kScroll, H::kUpload,
                                                    H::kPauseReq, H::kRte}));
      EXPECT_EQ(h.rig.get(ram_scroll_request), 1u);
    }
    // Reaching the bottom does not end the scroll in the same frame. The next frame finds the view
    // there, clears the request, loads the timer with 120 and makes no other call than the
    // exception return.
    ASSERT_TRUE(h.run(H::kMazeScroll).finished);
    EXPECT_EQ(h.rig.get(ram_vscroll), bottom);
    EXPECT_EQ(h.rig.get(ram_scroll_request), 0u);
    EXPECT_EQ(h.rig.get(ram_timer), 120u);
    EXPECT_EQ(h.log.calls, (std::vector<uint32_t>{H::kRte}));
    EXPECT_TRUE(h.returned_from_interrupt());
  }
}

TEST(Unit05PlayerOut, DecisionByModeAndLives) {
  enum Outcome { kNothing, kMessage1, kMessage2, kEnd };
  // In the alternating mode lives1 belongs to whoever is playing, and the other player's lives are
  // in the waiting word; current only picks the name in the message. In the together modes lives1
  // and lives2 belong to players 1 and 2.
  struct Case {
    const char* what;
    uint16_t mode, current;
    int16_t lives1, lives2, waiting;
    int16_t lives1_after, lives2_after;
    Outcome outcome;
    // hid is the live hidden flag and tmpl the one in the template. The together modes set both,
    // since the round start copies the template and would otherwise bring the player back while
    // the partner plays on.
    bool hid1, tmpl1, hid2, tmpl2;
  } cases[] = {
      {"one player out", kModeOnePlayer, 0, -1, 0, 0, -2, 0, kEnd, true, false, false, false},
      {"one player in", kModeOnePlayer, 0, 2, -1, 0, 2, -1, kNothing, false, false, false, false},
      {"one player handled before", kModeOnePlayer, 0, -2, 0, 0, -2, 0, kNothing, false, false, false, false},
      {"alternating, both out", kModeAlternate, 0, -1, 0, -1, -2, 0, kEnd, true, false, false, false},
      {"alternating, player 2 waits", kModeAlternate, 0, -1, 0, 2, -2, 0, kMessage1, true, false, false, false},
      {"alternating, player 1 waits", kModeAlternate, 1, -1, 0, 0, -2, 0, kMessage2, true, false, false, false},
      {"alternating, player 2's word unused", kModeAlternate, 0, 2, -1, 0, 2, -1, kNothing, false, false, false,
       false},
      {"together, player 1 out", kModeTogether, 0, -1, 3, 0, -2, 3, kMessage1, true, true, false, false},
      {"together, both out at once", kModeTogether, 0, -1, -1, 0, -2, -1, kEnd, true, true, false, false},
      {"together, player 2 after player 1", kModeTogether, 0, -2, -1, 0, -2, -2, kEnd, false, false, true, true},
      {"sum, player 2 out", kModeTogetherSum, 0, 3, -1, 0, 3, -2, kMessage2, false, false, true, true},
      {"sum, both handled", kModeTogetherSum, 0, -2, -2, 0, -2, -2, kNothing, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One call handles one player. With both at -1 player 1 becomes -2 and player 2 stays at -1,
    // to be taken by a later call, as the row after it shows.
    RoundStart r;
    H& h = r.h;
    r.players(c.mode, c.current, c.lives1, c.lives2);
    h.rig.set(ram_wait_lives, uint16_t(c.waiting));
    h.rig.set(ram_text_attr, 0x4000);
    // The constructor left $66 and $68 in the templates of the two player slots; they are cleared
    // so that the checks below can expect plain 0 or 1.
    for (uint16_t s : {38, 40}) h.rig.ram16(ram_obj_field(s, obj_hidden, ram_objects_b).addr, 0);
    h.rig.install();
    ASSERT_TRUE(h.run(kPlayerOut).finished);
    EXPECT_EQ(int16_t(h.rig.get(ram_player_lives.at(0))), c.lives1_after);
    EXPECT_EQ(int16_t(h.rig.get(ram_player_lives.at(1))), c.lives2_after);
    EXPECT_EQ(h.rig.obj(slot_player1, obj_hidden), c.hid1 ? 1u : 0u);
    EXPECT_EQ(h.rig.obj(slot_player2, obj_hidden), c.hid2 ? 1u : 0u);
    EXPECT_EQ(h.rig.ram16(ram_obj_field(slot_player1, obj_hidden, ram_objects_b).addr), c.tmpl1 ? 1u : 0u);
    EXPECT_EQ(h.rig.ram16(ram_obj_field(slot_player2, obj_hidden, ram_objects_b).addr), c.tmpl2 ? 1u : 0u);
    // The end of the game sets its flag and a countdown of 600. If a partner can go on, neither is
    // touched, and the message object's state is loaded with 120 instead.
    EXPECT_EQ(h.rig.get(ram_game_over), c.outcome == kEnd ? 1u : 0u);
    EXPECT_EQ(h.rig.get(ram_gameover_countdown), c.outcome == kEnd ? 600u : 0u);
    EXPECT_EQ(h.rig.obj(slot_message, obj_state), (c.outcome == kMessage1 || c.outcome == kMessage2) ? 120u : 0u);
    const uint32_t base = ram_obj(slot_message).addr;
    std::vector<Placed> placed;
    // At the end of the game kMsgOut stands alone on the upper line; otherwise the player's text
    // takes that line and kMsgOut moves $600 down.
    if (c.outcome == kEnd) placed = {{kMsgOut, 0x1B80, 0x1880, 0x4000, base}};
    if (c.outcome == kMessage1 || c.outcome == kMessage2)
      placed = {{c.outcome == kMessage1 ? kMsg1 : kMsg2, 0x1B00, 0x1880, 0x4000, base},
                {kMsgOut, 0x1B80, 0x1E80, 0x4000, base}};
    EXPECT_EQ(r.placed, placed);
    EXPECT_EQ(h.log.count(H::kUpload), c.outcome == kNothing ? 0 : 1);
    EXPECT_EQ(g_cpu.a[7], H::kFrameA7);
  }
}

TEST(Unit05Rte, WithoutTheGameHookPopsTheFrameChargesTwentyAndLeavesOneFrame) {
  GameRig rig;
  rig.units({5});
  rig.install();
  // A 68000 exception frame of six bytes: the status word at $FFFEFA and the return address at
  // $FFFEFC. Popping it leaves A7 at $FFFF00.
  g_cpu.a[7] = 0xFFFEFA;
  rig.ram16(0xFFFEFA, 0x2314);
  rig.ram32(0xFFFEFC, 0x0008F6);
  const GameRun r = rig.run(0x001CB0);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(g_cpu.a[7], 0xFFFF00u);
  EXPECT_EQ(g_cpu.sr, 0x2314);
  EXPECT_EQ(g_cpu.pc, 0x0008F6u);
  EXPECT_EQ(r.cycles, 20u);
  EXPECT_EQ(r.insns, 1u);
  // The unwind count is global state, so it is put back to 0 by hand before another test runs.
  EXPECT_EQ(*unwind_target, 1);
  *unwind_target = 0;
}

TEST(Unit05Rte, WithTheGameHookChargesNothingAndTheDriverWaitsAtTheIdlePc) {
  // This harness is given the game's own profile, unlike the rig above. The return then charges no
  // cycles and unwinds everything, and the popped address and stack pointer are kept in the driver
  // state for resuming.
  XlatHarness h(game_qwimble_spec(), game_qwimble_profile());
  h.routine(0x001CB0, rom_001CB0);
  h.install();
  g_cpu.a[7] = 0xFFFEFA;
  h.ram16(0xFFFEFA, 0x2000);
  h.ram32(0xFFFEFC, 0x0008F6);
  const XlatRun r = h.run_direct(0x001CB0);
  EXPECT_EQ(r.cycles, 0u);
  EXPECT_EQ(r.insns, 0u);
  EXPECT_EQ(*unwind_target, kUnwindAll);
  EXPECT_EQ(driver_state()->resume_pc, 0x0008F6u);
  EXPECT_EQ(driver_state()->resume_a7, 0xFFFF00u);
  *unwind_target = 0;
}

// The third field lists the registers that may change and their width: D0.w lets the low word
// change but not the high one.
const ContractRow kUnit05Rows[] = {
    {"player out, nothing", kPlayerOut, "D0.w D1.w D2.w A0.l A1.l A2.l A3.l",
     [](GameRig& r) { r.set(ram_player_lives.at(0), 3); }},
    // The message placer changes D3 and D4 as well (its own contract).
    {"player out, message", kPlayerOut, "D0.l D1.w D2.l D3.l D4.l A0.l A1.l A2.l A3.l",
     [](GameRig& r) {
       // The fake changes the registers on purpose, so the row shows what player out passes on to
       // its caller after a message.
       r.fake(0x0022E6, [] {
         g_cpu.d[0] += 0x100;
         g_cpu.d[2] = 1;
         g_cpu.d[3] = 2;
         g_cpu.d[4] = 3;
         g_cpu.a[0] += 16;
         g_cpu.a[1] += 4;
       });
       r.fake(0x002154);
       r.set(ram_game_mode, kModeTogether);
       // $FFFF is -1: player 1 has just run out while player 2 has lives left, which leads to the
       // message and not to the end of the game.
       r.set(ram_player_lives.at(0), 0xFFFF);
       r.set(ram_player_lives.at(1), 2);
     }},
};

// The round flow's other entries leave by the exception return; a fake
// there keeps the frame.
ContractRow tail_row(const char* name, uint32_t entry, const char* changes, std::function<void(GameRig&)> arrange) {
  // The inner function is captured by value because the row is used after this call has returned
  // and its parameter is gone.
  return {name, entry, changes,
          [arrange](GameRig& r) {
            // One list of fakes serves every tail row, whether or not that entry calls them all;
            // $001CB0 is the exception return itself.
            for (uint32_t a : {0x001CB0, 0x000A5A, 0x00092C, 0x000944, 0x002320, 0x000AB2, 0x000FD0, 0x000E3E,
                               0x000B46, 0x000C8A, 0x0022E6, 0x002ECC, 0x002154, 0x00219E, 0x002838, 0x00222C})
              r.fake(a);
            arrange(r);
          },
          false};
}

TEST(Unit05Contract, RegistersAsTheRowsSay) {
  for (const ContractRow& row : kUnit05Rows) expect_contract(row);
  // Each row arranges one branch. Timer 120 with a scroll request places the messages, timer 1
  // reaches the end of a countdown, and a bottom of $0800 keeps the view moving.
  const ContractRow tails[] = {
      tail_row("next level", 0x001AC0, "A1.l", [](GameRig& r) { r.set(ram_level_seq, 0x01A4CC); }),
      tail_row("round start, messages", 0x001B0A, "D0.w D1.w D2.w D3.l A0.l A1.l",
               [](GameRig& r) {
                 r.set(ram_timer, 120);
                 r.set(ram_scroll_request, 1);
               }),
      tail_row("round start, end", 0x001B0A, "D0.w D2.w D3.l A0.l A1.l A2.l A3.l",
               [](GameRig& r) { r.set(ram_timer, 1); }),
      tail_row("maze scroll", 0x001C7C, "D0.w", [](GameRig& r) { r.set(ram_maze_rows, 0x0800); }),
  };
  for (const ContractRow& row : tails) expect_contract(row);
}

}  // namespace
