// Whole games on the synthetic cartridge played by the autopilot, in
// process: a one-player game eaten through level 1 into level 2, a game lost
// to the enemies, and two players taking turns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/driver.h"
#include "tests/game/play_run.h"

namespace {
// What the one-player run saw.
struct Seen {
  int dots = 0, fright = -1, enemy_eaten = -1, bonus_shown = -1, bonus_eaten = -1, cleared = -1, scene = -1,
      level2 = -1;
  uint32_t score_before_enemy = 0, score_after_enemy = 0;
  std::vector<uint16_t> dots_eaten;
};

TEST(WholeGamePlay, OnePlayerEatsLevelOneAndReachesLevelTwo) {
  PlayRun run(synthetic_image(1));
  testing::internal::CaptureStderr();
  run.start_game();
  ASSERT_EQ(run.word(ram_game_mode), kModeOnePlayer);
  const uint16_t total = run.word(ram_dot_count);
  Seen s;
  uint32_t last_score = 0;
  bool was_active = false;
  for (int f = 0; f < 20000 && s.level2 < 0; ++f) {
    run.piloted_through_scenes();
    const uint16_t eaten = run.word(ram_dots_eaten);
    if (s.cleared < 0) s.dots_eaten.push_back(eaten);
    s.dots = std::max(s.dots, int(eaten));
    const uint32_t score = run.g.h.ram32(ram_p1_score.addr);
    if (s.fright < 0 && run.word(ram_fright_timer) != 0) s.fright = f;
    if (s.enemy_eaten < 0 && run.word(ram_freeze) == 31) {
      s.enemy_eaten = f;
      s.score_before_enemy = last_score;
      s.score_after_enemy = score;
    }
    // Taken: the item stops being active and shows its points for a while.
    const bool active = run.word(ram_bonus_active) != 0;
    if (s.bonus_shown < 0 && active) s.bonus_shown = f;
    if (s.bonus_eaten < 0 && was_active && !active && run.word(ram_obj_field(slot_bonus, obj_state)) > 0)
      s.bonus_eaten = f;
    was_active = active;
    if (s.cleared < 0 && run.word(ram_level_complete) != 0) s.cleared = f;
    if (s.scene < 0 && run.word(ram_scene_number) == 1) s.scene = f;
    if (s.level2 < 0 && run.playing_level(2)) s.level2 = f;
    last_score = score;
  }
  run.frames(200);
  const std::string err = testing::internal::GetCapturedStderr();
  std::printf("dots %d of %u; fright %d, enemy eaten %d, bonus %d/%d, cleared %d, scene %d, level 2 %d, lives %d\n",
              s.dots, total, s.fright, s.enemy_eaten, s.bonus_shown, s.bonus_eaten, s.cleared, s.scene, s.level2,
              int16_t(run.word(ram_p1_lives)));
  expect_clean_run(err);
  EXPECT_GT(total, 200u);
  EXPECT_GE(s.fright, 0) << "a power dot frightened the enemies";
  EXPECT_GE(s.enemy_eaten, 0) << "an enemy was eaten";
  EXPECT_GT(s.score_after_enemy, s.score_before_enemy) << "and scored";
  EXPECT_GE(s.bonus_shown, 0) << "the bonus item came";
  EXPECT_GT(s.bonus_eaten, s.bonus_shown) << "and was eaten";
  ASSERT_GE(s.cleared, 0) << "the level ended";
  // Ended by eating: the count climbed one dot at a time to the maze's total.
  ASSERT_FALSE(s.dots_eaten.empty());
  EXPECT_EQ(s.dots_eaten.back(), total);
  for (size_t i = 1; i < s.dots_eaten.size(); ++i)
    ASSERT_LE(s.dots_eaten[i] - s.dots_eaten[i - 1], 1) << "frame " << i;
  EXPECT_GT(s.scene, s.cleared) << "cut-scene 1 after the level";
  EXPECT_GT(s.level2, s.scene) << "then level 2";
  EXPECT_EQ(run.word(ram_level), 2u);
}

// A player that never moves: the enemies catch it until no life is left,
// and the game's own flow goes back to the options screen.
TEST(WholeGamePlay, CatchesTakeEveryLifeAndTheGameEndsOnTheOptionsScreen) {
  PlayRun run(synthetic_image());
  testing::internal::CaptureStderr();
  run.start_game();
  ASSERT_EQ(run.word(ram_game_mode), kModeOnePlayer);
  std::vector<int> lives = {int16_t(run.word(ram_p1_lives))};
  int game_over = -1, options = -1;
  for (int f = 0; f < 30000 && options < 0; ++f) {
    run.frame(0);
    const int l = int16_t(run.word(ram_p1_lives));
    if (l != lives.back()) lives.push_back(l);
    if (game_over < 0 && run.word(ram_game_over) != 0) game_over = f;
    if (game_over >= 0 && cram_is(12, 4, 0)) options = f;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  expect_clean_run(err);
  std::string seen;
  for (int l : lives) seen += std::to_string(l) + " ";
  std::printf("lives %s; game over %d, options %d\n", seen.c_str(), game_over, options);
  ASSERT_GE(lives.size(), 3u) << seen;
  // One life per catch while lives remain; the last catch leaves the word negative.
  for (size_t i = 1; i + 1 < lives.size(); ++i) EXPECT_EQ(lives[i], lives[i - 1] - 1) << seen;
  for (size_t i = 1; i < lives.size(); ++i) EXPECT_LT(lives[i], lives[i - 1]) << seen;
  EXPECT_LT(lives.back(), 0) << "no life left";
  ASSERT_GE(game_over, 0) << "the game ended";
  EXPECT_GT(options, game_over) << "and the options screen followed";
}

// Two piloted games from reset agree frame by frame (work RAM, VRAM, CRAM,
// VSRAM): the pilot reads only the machine, so the runs cannot part.
TEST(WholeGamePlay, TwoPilotedGamesAgreeFrameByFrame) {
  const std::vector<uint8_t> image = synthetic_image();
  auto digests = [&image] {
    PlayRun run(image);
    run.start_game();
    std::vector<uint64_t> out;
    for (int f = 0; f < 2500; ++f) {
      run.piloted();
      out.push_back(frame_digest());
    }
    EXPECT_GT(run.word(ram_dots_eaten), 50u) << "the pilot played";
    return out;
  };
  const std::vector<uint64_t> a = digests(), b = digests();
  ASSERT_EQ(a.size(), b.size());
  for (size_t f = 0; f < a.size(); ++f) ASSERT_EQ(a[f], b[f]) << "frame " << f;
}

// Two players taking turns (C on the options screen's first row picks
// them): a catch hands the maze to the other player, and each player comes
// back to the lives and score it left with. Each turn the pilot plays with
// care for a while and then without, until an enemy catches the player.
TEST(WholeGamePlay, TwoPlayersTakeTurnsAndKeepTheirLivesAndScores) {
  PlayRun run(synthetic_image());
  testing::internal::CaptureStderr();
  run.start_game({btn_c});
  ASSERT_EQ(run.word(ram_game_mode), kModeAlternate);
  struct Left {
    int lives = -100;
    uint32_t score = 0;
  } left[2];
  int switches = 0, checked = 0, turn_frames = 0;
  uint16_t player = run.word(ram_current_player);
  for (int f = 0; f < 40000 && switches < 4 && run.word(ram_game_over) == 0; ++f) {
    const uint32_t score[2] = {run.g.h.ram32(ram_player_score.at(0).addr), run.g.h.ram32(ram_player_score.at(1).addr)};
    const int lives = int16_t(run.word(ram_p1_lives));
    run.pilot.careful = turn_frames++ < 600;
    run.piloted();
    const uint16_t now = run.word(ram_current_player);
    // The waiting player's score stands still.
    EXPECT_EQ(run.g.h.ram32(ram_player_score.at(uint16_t(1 - now)).addr), score[1 - now]) << "frame " << f;
    if (now == player) continue;
    ++switches;
    turn_frames = 0;
    left[player] = {lives, score[player]};
    if (left[now].lives != -100) {
      EXPECT_EQ(int16_t(run.word(ram_p1_lives)), left[now].lives) << "player " << now + 1 << "'s lives, frame " << f;
      EXPECT_EQ(run.g.h.ram32(ram_player_score.at(now).addr), left[now].score) << "player " << now + 1;
      ++checked;
    }
    player = now;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  expect_clean_run(err);
  std::printf("switches %d, checked %d, scores %X %X\n", switches, checked, run.g.h.ram32(ram_player_score.at(0).addr),
              run.g.h.ram32(ram_player_score.at(1).addr));
  EXPECT_GE(switches, 3);
  EXPECT_GE(checked, 2);
  EXPECT_GT(run.g.h.ram32(ram_player_score.at(0).addr), 0u);
  EXPECT_GT(run.g.h.ram32(ram_player_score.at(1).addr), 0u);
}

}  // namespace
