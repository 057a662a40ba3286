// The vertical-blank handler: its dispatch, the pause, the life sequence,
// game over and level complete, frame by frame through the rig.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/game/game_contract.h"
#include "tests/game/game_handler_rig.h"

namespace {

using H = HandlerRig;

// These five calls open every frame except a cut-scene's. Tests compare whole call logs with these
// lists, so their order matters as much as their contents.
const std::vector<uint32_t> kEveryFrame = {H::kLabels, H::kPanel, H::kBlink, H::kCycle, H::kScroll};
const std::vector<uint32_t> kPlay = {H::kUpload,         H::kPlayers, H::kContacts, H::kBonusContacts,
                                     H::kPlayerContacts, H::kEnemies, H::kBonus,    H::kBgSound,
                                     H::kPauseReq};

// The first list is taken by value, so the shared constants stay unchanged when calls are nested.
std::vector<uint32_t> concat(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The pause word is set as well, to show that the cut-scene is tested first. A7 still at the
// exception frame means the frame is left for the scene routine to return through.
TEST(Handler, CutSceneTailsAwayBeforeAnythingElse) {
  H h;
  h.rig.set(ram_scene_number, 2);
  h.rig.set(ram_pause_state, 1);
  h.rig.install();
  ASSERT_TRUE(h.run(H::kHandler, 2).finished);
  EXPECT_EQ(h.log.calls, (std::vector<uint32_t>{H::kScene}));
  EXPECT_EQ(h.exit, H::kScene);
  EXPECT_EQ(h.exit_a7, H::kFrameA7);
  EXPECT_EQ(h.exit_pending, 2) << "the taken-over count goes on with the tail";
}

TEST(Handler, PlayFrameRunsTheFrameRoutinesThenThePlayCallsInOrder) {
  H h;
  h.rig.install();
  ASSERT_TRUE(h.run().finished);
  EXPECT_EQ(h.log.calls, concat(concat(kEveryFrame, kPlay), {H::kRte}));
  EXPECT_TRUE(h.returned_from_interrupt());
}

TEST(Handler, TheFirstPhaseWordSetDecidesTheFrame) {
  // Each row sets the word it tests and every word ranked below it, and clears those above. A
  // handler that tested two words in the wrong order would therefore take another exit or miss the
  // marker call.
  struct Case {
    const char* what;
    uint16_t life, over, level, timer, scroll, freeze;
    uint32_t exit;
    uint32_t marker;  // a callee only that phase calls (0: none)
  } cases[] = {
      {"life sequence", 3, 1, 1, 5, 1, 9, H::kRte, 0},
      {"game over", 0, 1, 1, 5, 1, 9, H::kRte, H::kPads},
      {"level complete", 0, 0, 2, 5, 1, 9, H::kRte, H::kFlash},
      {"round start before the maze scroll", 0, 0, 0, 5, 1, 9, H::kRoundStart, 0},
      {"maze scroll", 0, 0, 0, 0, 1, 9, H::kMazeScroll, 0},
      {"freeze", 0, 0, 0, 0, 0, 9, H::kRte, H::kFreeze},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    H h;
    h.rig.set(ram_round_state, c.life);
    h.rig.set(ram_game_over, c.over);
    h.rig.set(ram_level_complete, c.level);
    h.rig.set(ram_timer, c.timer);
    h.rig.set(ram_scroll_request, c.scroll);
    h.rig.set(ram_freeze, c.freeze);
    // A countdown of 100 keeps the game-over row from ending in this single frame, and a scroll of
    // 0x0100 is already at the top, so the level-complete row has nothing left to scroll.
    h.rig.set(ram_gameover_countdown, 100);
    h.rig.set(ram_vscroll, 0x0100);
    h.rig.install();
    ASSERT_TRUE(h.run(H::kHandler, 1).finished);
    EXPECT_EQ(h.exit, c.exit);
    EXPECT_EQ(h.exit_pending, 1);
    // The log is compared only as far as the five common calls, because what follows depends on
    // the phase.
    EXPECT_EQ(std::vector<uint32_t>(h.log.calls.begin(), h.log.calls.begin() + 5), kEveryFrame);
    if (c.marker) {
      EXPECT_TRUE(h.log.called(c.marker));
    }
    EXPECT_FALSE(h.log.called(H::kPlayers)) << "no play frame";
    if (c.life) {
      // The timer also drives the round start, so its step from 5 to 4 shows that the life
      // sequence used it here.
      EXPECT_EQ(h.rig.get(ram_timer), 4u) << "the life sequence counted its wait";
    }
    if (c.marker == H::kFreeze) {
      EXPECT_EQ(h.log.calls, concat(kEveryFrame, {H::kFreeze, H::kRte}));
      EXPECT_EQ(h.log.calls.size(), 7u);
    }
  }
}

TEST(Handler, FreezeCallGetsTheCounterInD0) {
  H h;
  const XlatFake& freeze = *h.fakes[H::kFreeze];
  h.rig.set(ram_freeze, 31);
  h.rig.install();
  g_cpu.d[0] = 0x12345678;
  ASSERT_TRUE(h.run().finished);
  EXPECT_EQ(freeze.calls, 1);
  // The counter 31 is $1F and goes into the low word of D0; the high word $1234 has to survive.
  EXPECT_EQ(freeze.at_entry.d[0], 0x1234001Fu);
  EXPECT_TRUE(h.returned_from_interrupt());
}

TEST(Handler, StartInTheDemoDropsTheExceptionFrameAndGoesToTheOptions) {
  // The pending count is tried at 0 and at 2 because dropping the frame must add one to whatever
  // was there: 0 leaves 1, and 2 leaves 3.
  for (int32_t k : {0, 2}) {
    H h;
    h.rig.set(ram_demo_flag, 4);
    h.rig.install();
    ASSERT_TRUE(h.run(H::kHandler, k).finished);
    EXPECT_EQ(h.log.calls, concat(concat(kEveryFrame, kPlay), {H::kOptions}));
    // A 68000 interrupt frame is a two-byte status register and a four-byte return address. The
    // low word found in D0 below is the end of the idle loop's address, $0008F6.
    EXPECT_EQ(h.exit_a7, H::kFrameA7 + 6) << "six bytes popped";
    EXPECT_EQ(h.exit_pending, k + 1);
    EXPECT_EQ(g_cpu.d[0] & 0xFFFF, 0x08F6u) << "the frame went into D0";
  }
}

// ---- pause ----

TEST(HandlerPause, StartReleasedPressedReleasedEndsThePause) {
  H h;
  h.rig.set(ram_pause_state, 1);
  // The slots start out shown, up to one past the pause slots, so that the hiding at the end and
  // its upper limit can both be seen.
  for (uint16_t s = slot_message; s <= 21; ++s) h.rig.set_obj(s, obj_hidden, 0);
  h.rig.install();
  struct Step {
    uint8_t pad;
    // State 1 waits for the Start that opened the pause to be let go, state 2 for a new press and
    // state 3 for its release. Without the first wait, one long press would open and close the
    // pause.
    uint16_t state_after;
  } steps[] = {{btn_start, 1}, {0, 2}, {0, 2}, {btn_start, 3}, {btn_start, 3}, {0, 0}};
  for (const Step& s : steps) {
    h.pad = s.pad;
    ASSERT_TRUE(h.run().finished);
    EXPECT_EQ(h.rig.get(ram_pause_state), s.state_after);
    EXPECT_TRUE(h.returned_from_interrupt());
    EXPECT_FALSE(h.log.called(H::kPlayers));
    EXPECT_EQ(h.log.calls.back(), H::kRte);
    EXPECT_TRUE(h.log.called(H::kUpload));
    // Calls and commands are logged for each run separately, so the sound must come in the last
    // frame and in no earlier one.
    EXPECT_EQ(h.sound->commands, s.state_after == 0 ? std::vector<uint8_t>{snd_unpause} : std::vector<uint8_t>{});
  }
  for (uint16_t s = slot_message; s <= slot_pause_last; ++s) EXPECT_EQ(h.rig.obj(s, obj_hidden), 1u) << s;
  // Slot 21 lies just past the last pause slot and must remain shown.
  EXPECT_EQ(h.rig.obj(21, obj_hidden), 0u);
}

TEST(HandlerPause, UpAndDownShowTheMazeEndsWithoutMovingTheScroll) {
  // Only Up alone or Down alone moves the view. With any second button, or none, the scroll in
  // force, 0x0500, is shown.
  struct Case {
    uint8_t pad;
    uint16_t shown;
  } cases[] = {{btn_up, 0x0100}, {btn_down, 0x0A00}, {0, 0x0500}, {btn_up | btn_left, 0x0500},
               {btn_up | btn_down, 0x0500}, {btn_down | btn_start, 0x0500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.pad));
    H h;
    h.rig.set(ram_pause_state, 2);
    h.rig.set(ram_vscroll, 0x0500);
    h.rig.set(ram_maze_rows, 0x0A00);
    for (uint16_t i = 0; i < 27; ++i) h.rig.set(ram_pause_saved_y.at(i), uint16_t(0x2000 + 0x40 * i));
    // Slots 15 and 43 border the 27 slots that are moved; the odd value reveals a loop that starts
    // early or runs on.
    h.rig.set_obj(15, obj_y, 0x7777);
    h.rig.set_obj(43, obj_y, 0x7777);
    h.rig.install();
    h.pad = c.pad;
    ASSERT_TRUE(h.run().finished);
    // Sprites shift against the view so that they stay on their maze cells. Slot 16 saved at
    // 0x2000 goes to 0x2400 with Up, which is 0x2000 + 0x0500 - 0x0100, and to 0x1B00 with Down.
    for (uint16_t i = 0; i < 27; ++i)
      EXPECT_EQ(h.rig.obj(uint16_t(16 + i), obj_y), uint16_t(0x2000 + 0x40 * i + 0x0500 - c.shown)) << i;
    EXPECT_EQ(h.rig.obj(15, obj_y), 0x7777u);
    EXPECT_EQ(h.rig.obj(43, obj_y), 0x7777u);
    // The scroll holds 32 units to a pixel: 0x0100 gives 8, 0x0500 gives 40 and 0x0A00 gives 80,
    // in both planes.
    EXPECT_EQ(GameRig::vsram(0), c.shown >> 5);
    EXPECT_EQ(GameRig::vsram(1), c.shown >> 5);
    // The game's own scroll word stays as it was, so letting go of the button brings the old view
    // back.
    EXPECT_EQ(h.rig.get(ram_vscroll), 0x0500u);
  }
}

// ---- life sequence ----

struct LifeCase {
  uint16_t mode;
  // The value is doubled to find the object slot, since the two players' slots are two apart.
  int dying;  // 0 player 1, 1 player 2
};

TEST(HandlerLife, CaughtWaitsThenShowsTheDyingPlayerAlone) {
  for (const LifeCase c : {LifeCase{kModeOnePlayer, 0}, LifeCase{kModeAlternate, 0}, LifeCase{kModeTogether, 1}}) {
    SCOPED_TRACE(c.mode);
    H h;
    h.rig.set(ram_game_mode, c.mode);
    h.rig.set(ram_round_state, 1);
    h.rig.set(ram_caught_delay, 3);
    // The step and frame words begin at non-zero values so that their reset on leaving state 1 can
    // be seen.
    h.rig.set(ram_death_step, 2);
    h.rig.set(ram_death_frames, 9);
    h.rig.set_obj(uint16_t(slot_player1 + 2 * c.dying), obj_flag, 1);
    h.rig.install();
    // A delay of 3 gives two waiting frames, which leave 2 and 1. The third frame reaches 0 and
    // does the change to state 2.
    for (uint16_t left : {2, 1}) {
      ASSERT_TRUE(h.run().finished);
      EXPECT_EQ(h.sound->commands, (std::vector<uint8_t>{1}));
      EXPECT_EQ(h.rig.get(ram_caught_delay), left);
      EXPECT_EQ(h.rig.get(ram_round_state), 1u);
      EXPECT_TRUE(h.returned_from_interrupt());
    }
    ASSERT_TRUE(h.run().finished);
    EXPECT_EQ(h.rig.get(ram_round_state), 2u);
    EXPECT_EQ(h.rig.get(ram_death_step), 0u);
    EXPECT_EQ(h.rig.get(ram_death_frames), 0u);
    EXPECT_EQ(h.rig.get(ram_timer), 30u);
    // Slots 39 and 41 are hidden whoever is dying; of the two player slots, only the one with its
    // flag set stays visible.
    for (uint16_t s : {34, 35, 36, 37, 42, 39, 41}) EXPECT_EQ(h.rig.obj(s, obj_hidden), 1u) << s;
    const uint16_t dying = uint16_t(slot_player1 + 2 * c.dying), other = uint16_t(slot_player2 - 2 * c.dying);
    // Both values are the last animation step, 0x3014, added to the player's base: 0x60 gives
    // 0x3074 and 0x88 gives 0x309C.
    EXPECT_EQ(h.rig.obj(dying, obj_attr), c.dying ? 0x309Cu : 0x3074u);
    EXPECT_EQ(h.rig.obj(dying, obj_hidden), 0u);
    EXPECT_EQ(h.rig.obj(other, obj_hidden), 1u);
    EXPECT_EQ(h.log.count(H::kUpload), 1);
    EXPECT_TRUE(h.returned_from_interrupt());
  }
}

TEST(HandlerLife, DeathAnimationStepsEveryEightFramesTo76) {
  for (int dying : {0, 1}) {
    SCOPED_TRACE(dying);
    H h;
    h.rig.set(ram_round_state, 2);
    h.rig.set(ram_timer, 30);
    const uint16_t slot = uint16_t(slot_player1 + 2 * dying);
    h.rig.set_obj(slot, obj_flag, 1);
    std::vector<uint16_t> patterns;
    std::vector<int> step_frames;
    int frame = 0;
    // An upload follows each change of picture, so hooking it records every step together with its
    // frame number.
    h.also[H::kUpload] = ([&] {
      patterns.push_back(h.rig.obj(slot, obj_attr));
      step_frames.push_back(frame);
    });
    h.rig.install();
    int sound_frame = 0;
    for (frame = 1; frame <= 200 && h.rig.get(ram_round_state) == 2; ++frame) {
      ASSERT_TRUE(h.run().finished);
      if (!h.sound->commands.empty()) {
        EXPECT_EQ(h.sound->commands, (std::vector<uint8_t>{0x14}));
        EXPECT_EQ(sound_frame, 0) << "sound $14 once";
        sound_frame = frame;
      }
      EXPECT_TRUE(h.returned_from_interrupt());
    }
    // The wait starts at 30 and runs out on frame 30, where the sound and the first picture come
    // together.
    EXPECT_EQ(sound_frame, 30) << "when the wait reaches 0";
    const uint16_t base = dying ? 0x88 : 0x60;
    // Four pictures repeat over ten steps. Player 1 gets 0x2060, 0x2074, 0x2860 and 0x3074, then
    // starts again at 0x2060.
    std::vector<uint16_t> expected;
    const uint16_t steps[4] = {0x2000, 0x2014, 0x2800, 0x3014};
    for (int i = 0; i < 10; ++i) expected.push_back(uint16_t(base + steps[i % 4]));
    EXPECT_EQ(patterns, expected);
    std::vector<int> expected_frames;
    // The first step is on frame 30, the second on 38 and the tenth on 102.
    for (int i = 0; i < 10; ++i) expected_frames.push_back(30 + 8 * i);
    EXPECT_EQ(step_frames, expected_frames);
    // The counter is 1 on frame 30 and so 76 on frame 105. The loop has added one more by the time
    // it stops, hence the subtraction.
    EXPECT_EQ(frame - 1, 30 + 75) << "the frame counter reached 76";
    EXPECT_EQ(h.rig.get(ram_death_frames), 76u);
    EXPECT_EQ(h.rig.get(ram_round_state), 3u);
    EXPECT_EQ(h.rig.get(ram_timer), 30u);
    EXPECT_EQ(h.rig.get(ram_death_step), 2u) << "ten steps: 3 wraps to 0 twice";
  }
}

TEST(HandlerLife, State3UploadsFromSlot43AndHidesBothPlayers) {
  H h;
  h.rig.set(ram_round_state, 3);
  // With 2 on the timer, the first frame just waits and the second uploads, hides the players and
  // moves on.
  h.rig.set(ram_timer, 2);
  h.rig.install();
  ASSERT_TRUE(h.run().finished);
  EXPECT_FALSE(h.log.called(H::kUploadFrom43));
  ASSERT_TRUE(h.run().finished);
  EXPECT_TRUE(h.log.called(H::kUploadFrom43));
  EXPECT_EQ(h.rig.obj(slot_player1, obj_hidden), 1u);
  EXPECT_EQ(h.rig.obj(slot_player2, obj_hidden), 1u);
  EXPECT_EQ(h.rig.get(ram_round_state), 4u);
  EXPECT_TRUE(h.returned_from_interrupt());
}

TEST(HandlerLife, State4ScrollsBackThenSettlesTheLivesByMode) {
  struct Case {
    uint16_t mode;
    bool flag1, flag2;
    // The three counts are player 1's lives when the decision routine is called, and both players'
    // lives once the frame is over. Outside the alternating mode, each player whose flag is set
    // loses one.
    int16_t lives1_at_decision, lives1_after, lives2_after;
  } cases[] = {
      {kModeOnePlayer, true, false, 2, 2, 5},
      {kModeTogether, true, true, 2, 2, 4},
      {kModeTogetherSum, false, true, 3, 3, 4},
      {kModeAlternate, true, false, 2, 3, 5},  // taken for the decision, given back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    H h;
    h.rig.set(ram_game_mode, c.mode);
    h.rig.set(ram_round_state, 4);
    h.rig.set(ram_vscroll, 0x0160);
    h.rig.set(ram_player_lives.at(0), 3);
    h.rig.set(ram_player_lives.at(1), 5);
    h.rig.set_obj(slot_player1, obj_flag, c.flag1);
    h.rig.set_obj(slot_player2, obj_flag, c.flag2);
    int16_t at_decision = 0;
    // The fake reads the lives as the decision routine would see them, which is the one moment
    // when the alternating mode's temporary loss is visible.
    h.log.fake(h.rig, 0x001CB2, [&] { at_decision = int16_t(h.rig.get(ram_player_lives.at(0))); });
    h.rig.install();
    // The view goes back 0x20 a frame, so 0x0160 takes three frames to reach 0x0100. The lives are
    // settled only in the frame that finds it already there.
    for (uint16_t v : {0x0140, 0x0120, 0x0100}) {
      ASSERT_TRUE(h.run().finished);
      EXPECT_EQ(h.rig.get(ram_vscroll), v);
      EXPECT_EQ(h.rig.get(ram_round_state), 4u);
      EXPECT_FALSE(h.log.called(0x001CB2));
      EXPECT_TRUE(h.returned_from_interrupt());
    }
    ASSERT_TRUE(h.run().finished);
    EXPECT_EQ(h.log.count(0x001CB2), 1);
    EXPECT_EQ(at_decision, c.lives1_at_decision);
    // In the alternating mode the life comes back here because it is taken for good in state 5,
    // when the players change over.
    EXPECT_EQ(int16_t(h.rig.get(ram_player_lives.at(0))), c.lives1_after);
    EXPECT_EQ(int16_t(h.rig.get(ram_player_lives.at(1))), c.lives2_after);
    EXPECT_EQ(h.rig.get(ram_round_state), 5u);
    if (c.mode != kModeAlternate) {
      EXPECT_EQ(h.rig.obj(slot_player1, obj_flag), 0u);
      EXPECT_EQ(h.rig.obj(slot_player2, obj_flag), 0u);
    }
    EXPECT_FALSE(h.log.called(H::kStarts)) << "the round set-up waits for state 5";
    EXPECT_TRUE(h.returned_from_interrupt());
  }
}

TEST(HandlerLife, AlternatingGameOverRunsTheRoundSetUpAtOnce) {
  H h({0x001CB2});
  h.rig.set(ram_game_mode, kModeAlternate);
  h.rig.set(ram_round_state, 4);
  h.rig.set(ram_vscroll, 0x0100);
  h.rig.set(ram_player_lives.at(0), 0);
  // This is -2, the mark of a player who is already out, so there is nobody left to change over
  // to.
  h.rig.set(ram_wait_lives, 0xFFFE);
  h.rig.install();
  ASSERT_TRUE(h.run().finished);
  EXPECT_EQ(h.rig.get(ram_game_over), 1u);
  EXPECT_EQ(h.rig.get(ram_gameover_countdown), 600u);
  EXPECT_EQ(int16_t(h.rig.get(ram_player_lives.at(0))), -1) << "-1, marked -2, given back";
  const std::vector<uint32_t> tail = {H::kStarts, H::kSides, H::kRound, H::kLevelParams, H::kBanner, H::kRte};
  // The size check has to come first, since stepping six entries back in a shorter log would run
  // off its start.
  ASSERT_GE(h.log.calls.size(), tail.size());
  EXPECT_EQ(std::vector<uint32_t>(h.log.calls.end() - 6, h.log.calls.end()), tail);
  EXPECT_FALSE(h.log.called(H::kSwitch));
  EXPECT_EQ(h.sound->commands, (std::vector<uint8_t>{4})) << "first round flag was 0";
}

TEST(HandlerLife, DemoEndsAtItsFirstLifeLostAfterSixtyPadReads) {
  for (int start_at : {0, 10}) {
    SCOPED_TRACE(start_at);
    H h;
    h.rig.set(ram_round_state, 4);
    h.rig.set(ram_vscroll, 0x0100);
    h.rig.set(ram_demo_flag, 1);
    int reads = 0;
    h.also[H::kPad] = ([&] {
      ++reads;
      // Up stands in for every read before Start, showing that another button does not end the
      // wait. Only the low byte of D0 is replaced.
      g_cpu.d[0] = (g_cpu.d[0] & ~0xFFu) | ((start_at && reads == start_at) ? btn_start : btn_up);
    });
    h.rig.install();
    // The demo's start passes state 4 once and goes on like a game.
    ASSERT_TRUE(h.run(H::kHandler, 1).finished);
    EXPECT_EQ(h.rig.get(ram_demo_flag), 2u);
    EXPECT_EQ(h.rig.get(ram_round_state), 5u);
    EXPECT_EQ(h.log.count(H::kPad), 0);
    EXPECT_TRUE(h.exit == H::kRte && h.exit_pending == 1);
    // Its first life lost.
    h.rig.set(ram_round_state, 4);
    ASSERT_TRUE(h.run(H::kHandler, 1).finished);
    EXPECT_EQ(h.rig.get(ram_demo_flag), 3u);
    EXPECT_EQ(h.log.count(H::kPad), start_at ? start_at : 60);
    // A wait follows each read that finds no Start. Start on the tenth read therefore leaves nine
    // waits, and sixty fruitless reads leave sixty.
    EXPECT_EQ(h.log.count(H::kWait), start_at ? start_at - 1 : 60);
    EXPECT_EQ(h.exit, start_at ? H::kOptions : H::kDemoEnd);
    EXPECT_EQ(h.exit_a7, H::kFrameA7 + 6);
    // The count went in as 1 and grows by one for the exception frame that was dropped.
    EXPECT_EQ(h.exit_pending, 2);
    // The handler leaves before the lives are settled, so the state does not go on to 5.
    EXPECT_EQ(h.rig.get(ram_round_state), 4u);
  }
}

TEST(HandlerLife, State5CountsTheMessageDownThenSetsTheRoundUpAgain) {
  struct Case {
    uint16_t mode;
    int16_t waiting_lives;
    uint16_t round_started;
    // A changeover needs the alternating mode and a waiting player who is not marked out: waiting
    // lives of 2 switch, -2 do not.
    bool switches;
  } cases[] = {{kModeOnePlayer, 0, 0, false}, {kModeAlternate, 2, 1, true}, {kModeAlternate, -2, 0, false},
               {kModeTogether, 0, 1, false}, {kModeTogetherSum, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " waiting " << c.waiting_lives);
    H h;
    h.rig.set(ram_game_mode, c.mode);
    h.rig.set(ram_round_state, 5);
    h.rig.set(ram_wait_lives, uint16_t(c.waiting_lives));
    h.rig.set(ram_round_started, c.round_started);
    h.rig.set(ram_player_lives.at(0), 4);
    h.rig.set(ram_bg_sound, 3);
    h.rig.set_obj(slot_message, obj_state, 3);
    for (uint16_t s = 0; s < kObjCount; ++s) {
      h.rig.set_obj(s, obj_state, 0);
      h.rig.set_obj(s, obj_frame, 0);
      // Frame values differ from slot to slot and the hidden flags alternate, so a copy that is
      // shifted or cut short cannot pass the check below.
      h.rig.ram16(ram_obj_field(s, obj_frame, ram_objects_b).addr, uint16_t(0x100 + s));
      h.rig.ram16(ram_obj_field(s, obj_hidden, ram_objects_b).addr, uint16_t(s & 1));
    }
    // This has to come after the loop, which clears the state of every slot.
    h.rig.set_obj(slot_message, obj_state, 3);
    std::vector<uint16_t> hidden_at_upload;
    // Slots 15 and 33 are recorded along with 16 to 32 to show that the hiding stops at both ends.
    // The upload is the moment to look, because the template copy later overwrites the flags.
    h.also[H::kUpload] = ([&] {
      for (uint16_t s = 15; s <= 33; ++s) hidden_at_upload.push_back(h.rig.obj(s, obj_hidden));
    });
    h.rig.install();
    for (uint16_t left : {2, 1}) {
      ASSERT_TRUE(h.run().finished);
      EXPECT_EQ(h.rig.obj(slot_message, obj_state), left);
      EXPECT_EQ(h.log.calls, concat(kEveryFrame, {H::kRte}));
    }
    ASSERT_TRUE(h.run().finished);
    std::vector<uint32_t> calls = concat(kEveryFrame, {H::kUpload});
    // The changeover comes after the upload and before the round set-up, so the set-up already
    // works for the player coming in.
    if (c.switches) calls = concat(calls, {H::kSwitch, H::kLivesRow});
    calls = concat(calls, {H::kStarts, H::kSides, H::kRound, H::kLevelParams, H::kBanner, H::kRte});
    EXPECT_EQ(h.log.calls, calls);
    std::vector<uint16_t> expected_hidden = {0};
    for (int i = 0; i < 17; ++i) expected_hidden.push_back(1);
    expected_hidden.push_back(0);
    EXPECT_EQ(hidden_at_upload, expected_hidden) << "slots 16-32 hidden before the upload";
    EXPECT_EQ(h.rig.get(ram_player_lives.at(0)), c.switches ? 3u : 4u);
    for (uint16_t s = 0; s < kObjCount; ++s) {
      EXPECT_EQ(h.rig.obj(s, obj_frame), 0x100u + s) << "the table copied back from its template";
      EXPECT_EQ(h.rig.obj(s, obj_hidden), s & 1u);
    }
    // A lone player starts at 0x1F00. Two together start 0x100 to either side of it, at 0x1E00 and
    // 0x2000.
    if (c.mode < kModeTogether) {
      EXPECT_EQ(h.rig.obj(slot_player1, obj_x), 0x1F00u);
      EXPECT_EQ(h.rig.obj(slot_player2, obj_x), 0u);
    } else {
      EXPECT_EQ(h.rig.obj(slot_player1, obj_x), 0x1E00u);
      EXPECT_EQ(h.rig.obj(slot_player2, obj_x), 0x2000u);
    }
    EXPECT_EQ(h.rig.get(ram_round_started), 1u);
    // Sound 4 belongs to the first round; a started flag that is already set keeps it silent.
    EXPECT_EQ(h.sound->commands, c.round_started ? std::vector<uint8_t>{} : std::vector<uint8_t>{4});
    EXPECT_EQ(h.rig.get(ram_bg_sound), 0u);
    EXPECT_TRUE(h.returned_from_interrupt());
  }
}

// ---- game over ----

TEST(HandlerGameOver, CountsDown600FramesOrEndsAtStart) {
  H h;
  h.rig.set(ram_game_over, 1);
  h.rig.set(ram_gameover_countdown, 600);
  h.rig.set(ram_level, 3);
  h.rig.install();
  // The 599 frames leave 1 on the countdown, and the 600th brings it to 0 and leaves for the
  // options.
  for (int f = 1; f < 600; ++f) {
    ASSERT_TRUE(h.run().finished);
    ASSERT_EQ(h.exit, H::kRte) << f;
  }
  EXPECT_EQ(h.rig.get(ram_gameover_countdown), 1u);
  ASSERT_TRUE(h.run(H::kHandler, 3).finished);
  EXPECT_EQ(h.exit, H::kOptions);
  EXPECT_EQ(h.exit_a7, H::kFrameA7 + 6);
  EXPECT_EQ(h.exit_pending, 4);

  H s;
  s.rig.set(ram_game_over, 1);
  s.rig.set(ram_gameover_countdown, 600);
  s.rig.install();
  s.pad = btn_start;
  ASSERT_TRUE(s.run().finished);
  EXPECT_EQ(s.exit, H::kOptions);
  // The pads are looked at before the countdown is lowered, so leaving by Start does not touch it.
  EXPECT_EQ(s.rig.get(ram_gameover_countdown), 600u);
  EXPECT_EQ(s.log.count(H::kPads), 1);
}

TEST(HandlerGameOver, OptionsCounterAndStartingLevelFromTheLevelReached) {
  struct Case {
    uint16_t mode, level, wait_level;
    int16_t counter, counter_after;
    // Level 7 or below gives a maximum of 7 and a counter of -2. Above it the maximum is the level
    // reached while the counter lasts: 2 becomes 1, a negative value becomes 3, and 0 drops back
    // to -2 and 7. Alternating players use the higher of their levels.
    uint32_t max, value, bcd;  // 0xEEEE: left alone
  } cases[] = {
      {kModeOnePlayer, 3, 0, 5, -2, 7, 0xEEEE, 0xEEEE},
      {kModeOnePlayer, 7, 0, 5, -2, 7, 7, 0x07},
      {kModeOnePlayer, 12, 0, -1, 3, 12, 12, 0x12},
      {kModeOnePlayer, 12, 0, -2, 3, 12, 12, 0x12},
      {kModeOnePlayer, 12, 0, 0, -2, 7, 7, 0x07},
      {kModeOnePlayer, 12, 0, 2, 1, 12, 12, 0x12},
      {kModeAlternate, 5, 9, 3, 2, 9, 9, 0x09},
      {kModeAlternate, 9, 5, 3, 2, 9, 9, 0x09},
      {kModeTogether, 5, 9, 3, -2, 7, 0xEEEE, 0xEEEE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " level " << c.level << " counter " << c.counter);
    H h;
    h.rig.set(ram_game_over, 1);
    // One frame left makes the single run below reach the end of the game.
    h.rig.set(ram_gameover_countdown, 1);
    h.rig.set(ram_game_mode, c.mode);
    h.rig.set(ram_level, c.level);
    h.rig.set(ram_wait_level, c.wait_level);
    h.rig.set(ram_options_counter, uint16_t(c.counter));
    // The marker value fills all three places, so a row can tell a value that was left alone from
    // one that was written.
    h.rig.set(ram_start_level_max, 0xEEEE);
    h.rig.set(ram_start_level_desc, 0xEEEE);
    h.rig.ram32(ram_start_level_desc.addr + 4, 0xEEEE);
    h.rig.install();
    ASSERT_TRUE(h.run().finished);
    EXPECT_EQ(h.exit, H::kOptions);
    EXPECT_EQ(int16_t(h.rig.get(ram_options_counter)), c.counter_after);
    EXPECT_EQ(h.rig.get(ram_start_level_max), c.max);
    // The long after the descriptor's first word group holds the level as a plain number, and the
    // first word holds it in decimal digits: level 12 is stored as 12 and as $12.
    EXPECT_EQ(h.rig.ram32(ram_start_level_desc.addr + 4), c.value);
    EXPECT_EQ(h.rig.get(ram_start_level_desc), c.bcd);
  }
}

// ---- level complete ----

TEST(HandlerLevel, State1WaitsThenHidesByMode) {
  for (uint16_t mode : {kModeOnePlayer, kModeAlternate, kModeTogether}) {
    SCOPED_TRACE(mode);
    H h;
    h.rig.set(ram_game_mode, mode);
    h.rig.set(ram_level_complete, 1);
    // The timer is tested before it is lowered, so 2 gives two waiting frames and the third one
    // acts.
    h.rig.set(ram_timer, 2);
    h.rig.set(ram_flash_frames, 9);
    h.rig.install();
    for (uint16_t left : {1, 0}) {
      ASSERT_TRUE(h.run().finished);
      EXPECT_EQ(h.rig.get(ram_timer), left);
      EXPECT_EQ(h.sound->commands, (std::vector<uint8_t>{1}));
      EXPECT_EQ(h.rig.get(ram_level_complete), 1u);
      EXPECT_TRUE(h.returned_from_interrupt());
    }
    ASSERT_TRUE(h.run().finished);
    for (uint16_t s = 33; s <= 37; ++s) EXPECT_EQ(h.rig.obj(s, obj_hidden), 1u) << s;
    EXPECT_EQ(h.rig.obj(slot_bonus, obj_hidden), 1u);
    // Player 2's object is hidden in the one-player mode alone; the other two modes tried here
    // leave it visible.
    EXPECT_EQ(h.rig.obj(slot_player2, obj_hidden), mode < kModeAlternate ? 1u : 0u);
    EXPECT_EQ(h.rig.obj(slot_player1, obj_hidden), 0u);
    EXPECT_EQ(h.rig.get(ram_level_complete), 2u);
    EXPECT_EQ(h.rig.get(ram_flash_frames), 0u);
    EXPECT_EQ(h.log.count(H::kUpload), 1);
  }
}

TEST(HandlerLevel, State2ScrollsUpWithThePlayersThen180Frames) {
  H h;
  h.rig.set(ram_level_complete, 2);
  h.rig.set(ram_vscroll, 0x0140);
  // The positions cover one slot on each side of 38 to 41, to catch a loop that moves a neighbour.
  for (uint16_t s = 37; s <= 42; ++s) h.rig.set_obj(s, obj_y, uint16_t(0x1000 + s));
  std::vector<uint16_t> flash_d1;
  h.also[H::kFlash] = ([&] { flash_d1.push_back(uint16_t(g_cpu.d[1])); });
  h.rig.install();
  for (uint16_t v : {0x0120, 0x0100}) {
    ASSERT_TRUE(h.run().finished);
    EXPECT_EQ(h.rig.get(ram_vscroll), v);
    EXPECT_TRUE(h.log.called(H::kUpload));
    EXPECT_EQ(h.rig.get(ram_level_complete), 2u);
  }
  // Each of the two scroll steps is 0x20, and the players move down by the same 32 each time, 64
  // in all, which keeps them in place in the maze.
  for (uint16_t s = 38; s <= 41; ++s) EXPECT_EQ(h.rig.obj(s, obj_y), 0x1000u + s + 64) << s;
  EXPECT_EQ(h.rig.obj(37, obj_y), 0x1000u + 37);
  EXPECT_EQ(h.rig.obj(42, obj_y), 0x1000u + 42);
  // This frame finds the view already at 0x0100, so it starts the 180-frame wait instead of
  // scrolling.
  ASSERT_TRUE(h.run().finished);
  EXPECT_EQ(h.rig.get(ram_timer), 180u);
  EXPECT_EQ(h.rig.get(ram_level_complete), 3u);
  // The flash routine gets the frame counter in D1 after it has been raised, so its first value is
  // 1.
  EXPECT_EQ(flash_d1, (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(h.rig.get(ram_flash_frames), 3u);
}

TEST(HandlerLevel, State3ChoosesTheCutSceneOrTheNextLevel) {
  // Level 32 gives scene 4 although its table byte is 0, and level 14 goes on to the next level
  // although its byte is 3. The table therefore does not decide alone.
  struct Case {
    uint16_t level;
    uint8_t table_byte;
    uint16_t scene;  // 0: next level
  } cases[] = {{32, 0, 4}, {5, 2, 2}, {6, 0, 0}, {13, 3, 3}, {14, 3, 0}, {1, 1, 1}, {20, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    H h;
    h.rig.set(ram_level_complete, 3);
    h.rig.set(ram_timer, 180);
    h.rig.set(ram_level, c.level);
    // The table starts with level 1, so level 5 reads the byte at offset 4.
    h.rig.rom().put8(rom_scene_by_level + c.level - 1, c.table_byte);
    h.rig.rom().put8(rom_scene_by_level + c.level, 7);  // the next level's byte is not read
    h.rig.install();
    // The run stops at whichever result comes first, and the count of 180 shows that neither came
    // before the timer ran out.
    const int frames = h.run_until([&] { return h.exit != H::kRte || h.rig.get(ram_scene_number) != 0; }, 400);
    EXPECT_EQ(frames, 180);
    if (c.scene) {
      EXPECT_EQ(h.exit, H::kRte);
      EXPECT_EQ(h.rig.get(ram_scene_number), c.scene);
      EXPECT_EQ(h.rig.get(ram_scene_step), 1u);
      // The title tile follows the scene number: scene 1 gives 0x627D and scene 4 gives 0x6280.
      EXPECT_EQ(h.rig.get(ram_scene_title_tile), 0x627Cu + c.scene);
    } else {
      EXPECT_EQ(h.exit, H::kNextLevel);
      // The exception frame is still on the stack here, unlike the exits to the options, which
      // drop its six bytes.
      EXPECT_EQ(h.exit_a7, H::kFrameA7);
      EXPECT_EQ(h.rig.get(ram_scene_number), 0u);
    }
  }
}

// ---- register rows ----

// Handler paths end in a tail; the exception return is a fake that leaves
// the frame alone, so A7 is checked as the handler leaves it.
ContractRow handler_row(const char* name, std::function<void(GameRig&)> arrange) {
  // One list serves every path, so it is the union of what the branches may change; D5 to D7 and
  // A2 upwards must survive all of them.
  return {name, 0x0014AA, "D0.l D1.l D2.l D3.l D4.l A0.l A1.l",
          [arrange](GameRig& r) {
            for (uint32_t a : {0x00140C, 0x00123C, 0x001EA8, 0x001FA0, 0x002838, 0x002154, 0x003B88, 0x00247C,
                               0x002606, 0x0026EE, 0x002C7A, 0x00284C, 0x002054, 0x00222C, 0x001FF2, 0x0021D6,
                               0x0021B8, 0x000944, 0x001F26, 0x001CB0, 0x001B0A, 0x001C7C, 0x00E002, 0x001AC0,
                               0x001CB2})
              r.fake(a);
            r.fake_sound();
            // The row's own set-up runs after the fakes are in place, so it only has to set the
            // words that choose the branch.
            arrange(r);
          },
          false};
}

TEST(HandlerContract, RegistersAsTheRowsSay) {
  const ContractRow rows[] = {
      handler_row("play", [](GameRig&) {}),
      handler_row("pause", [](GameRig& r) { r.set(ram_pause_state, 1); }),
      handler_row("life 2", [](GameRig& r) { r.set(ram_round_state, 2); }),
      handler_row("life 4", [](GameRig& r) { r.set(ram_round_state, 4); }),
      handler_row("level 3",
                  [](GameRig& r) {
                    r.set(ram_level_complete, 3);
                    // Level 32 leads to the final scene without the level table, so this row needs
                    // no table byte in the ROM.
                    r.set(ram_level, 32);
                  }),
      handler_row("cut-scene", [](GameRig& r) { r.set(ram_scene_number, 1); }),
  };
  for (const ContractRow& row : rows) expect_contract(row);
}

}  // namespace
