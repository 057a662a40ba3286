// Whole games on the synthetic cartridge played by the autopilot, in
// process: a one-player game eaten through level 1 and its cut-scene into
// level 2, every enemy out of the den and four eaten in one fright, a game
// lost to the enemies, and two players taking turns, one of whom ends a
// level by eating.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/driver.h"
#include "tests/game/play_run.h"

namespace {
// What the one-player run saw.
struct Seen {
  int dots = 0, fright = -1, enemy_eaten = -1, bonus_shown = -1, bonus_eaten = -1, cleared = -1, scene = -1,
      scene_end = -1, level2 = -1, start_presses = 0;
  std::vector<uint16_t> scene_steps;  // each step of cut-scene 1 in turn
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
    run.piloted();
    s.start_presses += (run.pads[0].back() | run.pads[1].back()) & btn_start ? 1 : 0;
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
    if (run.word(ram_scene_number) == 1 && (s.scene_steps.empty() || s.scene_steps.back() != run.word(ram_scene_step)))
      s.scene_steps.push_back(run.word(ram_scene_step));
    if (s.scene >= 0 && s.scene_end < 0 && run.word(ram_scene_number) == 0) s.scene_end = f;
    if (s.level2 < 0 && run.playing_level(2)) s.level2 = f;
    last_score = score;
  }
  run.frames(200);
  const std::string err = testing::internal::GetCapturedStderr();
  std::printf(
      "dots %d of %u; fright %d, enemy eaten %d, bonus %d/%d, cleared %d, scene %d to %d, level 2 %d, lives %d\n",
      s.dots, total, s.fright, s.enemy_eaten, s.bonus_shown, s.bonus_eaten, s.cleared, s.scene, s.scene_end, s.level2,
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
  // The cut-scene ends by itself: no Start from the game's start on, every
  // step of its script in turn (the tile list's step 17 runs more than
  // once), and its last step leads to level 2.
  EXPECT_EQ(s.start_presses, 0);
  std::vector<uint16_t> want;
  for (uint16_t k = 1; k <= 19; ++k) want.push_back(k);
  EXPECT_EQ(s.scene_steps, want);
  EXPECT_GT(s.scene_end, s.scene);
  EXPECT_GE(s.level2, s.scene_end) << "then level 2";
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

// An enemy's state: 0 roaming, 1 in the den, 2 caught and going home, 3
// entering the den.
uint16_t enemy_state(const PlayRun& run, int e) { return run.word(ram_obj_field(uint16_t(slot_enemy0 + e), obj_state)); }

// A BCD score as a number.
uint32_t from_bcd(uint32_t v) {
  uint32_t out = 0;
  for (int shift = 28; shift >= 0; shift -= 4) out = out * 10 + ((v >> shift) & 0xF);
  return out;
}

// On level 1 enemy 0 starts out in the maze and enemies 1-3 in the den;
// each of them counts its den count down to 0 and leaves (state 1 to 0),
// one after another, while the autopilot plays.
TEST(WholeGamePlay, AllFourEnemiesLeaveTheDenOnLevelOne) {
  PlayRun run(synthetic_image());
  testing::internal::CaptureStderr();
  run.start_game();
  ASSERT_EQ(run.word(ram_level), 1u);
  int left[4] = {-1, -1, -1, -1};
  bool in_den[4] = {};
  uint16_t den[4] = {};
  auto all_left = [&left] { return left[1] >= 0 && left[2] >= 0 && left[3] >= 0; };
  for (int f = 0; f < 3000 && !all_left() && run.word(ram_level) == 1; ++f) {
    run.piloted();
    if (!run.in_play()) continue;
    for (int e = 0; e < 4; ++e) {
      if (!in_den[e] && enemy_state(run, e) == 1 && left[e] < 0) {
        in_den[e] = true;
        den[e] = run.word(ram_enemy_den.at(uint16_t(e)));
      }
      if (in_den[e] && left[e] < 0 && enemy_state(run, e) == 0) left[e] = f;
    }
  }
  const std::string err = testing::internal::GetCapturedStderr();
  expect_clean_run(err);
  std::printf("left the den at frames %d, %d, %d (counts %u, %u, %u); lives %d\n", left[1], left[2], left[3], den[1],
              den[2], den[3], int16_t(run.word(ram_p1_lives)));
  EXPECT_EQ(run.word(ram_level), 1u);
  EXPECT_EQ(enemy_state(run, 0), 0u) << "enemy 0 roams from the start";
  for (int e = 1; e < 4; ++e) {
    EXPECT_TRUE(in_den[e]) << "enemy " << e << " began in the den";
    EXPECT_GT(den[e], 0u) << "enemy " << e;
    EXPECT_GE(left[e], 0) << "enemy " << e << " left the den";
    EXPECT_EQ(run.word(ram_enemy_den.at(uint16_t(e))), 0u) << "its count ran out";
  }
  // In the order of their counts.
  EXPECT_LT(left[1], left[2]);
  EXPECT_LT(left[2], left[3]);
}

// The autopilot saves the power dots until every enemy is out of the den,
// then eats one and chases the frightened enemies: all four are caught in
// that one fright, scoring 200, 400, 800 and 1600, and each caught enemy
// goes home and leaves the den again.
TEST(WholeGamePlay, FourEnemiesEatenInOneFrightScore200To1600) {
  PlayRun run(synthetic_image());
  testing::internal::CaptureStderr();
  run.start_game();
  run.pilot.power_dots = Autopilot::PowerDots::kSave;
  int all_out = -1, fright = -1, fright_end = -1, frights = 0;
  struct Catch {
    int frame, enemy;
    uint32_t points;
  };
  std::vector<Catch> catches;
  bool home[4] = {}, out_again[4] = {};
  uint32_t last = from_bcd(run.g.h.ram32(ram_p1_score.addr));
  uint16_t states[4] = {};
  for (int e = 0; e < 4; ++e) states[e] = enemy_state(run, e);
  for (int f = 0; f < 6000 && run.word(ram_level) == 1; ++f) {
    const bool was_fright = run.word(ram_fright_timer) != 0;
    run.piloted();
    const uint32_t score = from_bcd(run.g.h.ram32(ram_p1_score.addr));
    bool out = true;
    for (int e = 0; e < 4; ++e) {
      const uint16_t st = enemy_state(run, e);
      out = out && st == 0;
      if (st == 2 && states[e] == 0 && fright >= 0) catches.push_back({f, e, score - last});
      if (fright >= 0 && st == 1) home[e] = true;
      if (home[e] && st == 0) out_again[e] = true;
      states[e] = st;
    }
    last = score;
    if (all_out < 0 && out && run.in_play()) {
      all_out = f;
      run.pilot.power_dots = Autopilot::PowerDots::kSeek;
    }
    const bool now_fright = run.word(ram_fright_timer) != 0;
    if (!was_fright && now_fright) {
      ++frights;
      if (fright < 0) fright = f;
      run.pilot.power_dots = Autopilot::PowerDots::kSave;
    }
    if (fright >= 0 && fright_end < 0 && was_fright && !now_fright) fright_end = f;
    if (fright_end >= 0 && f > fright_end + 600) break;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  expect_clean_run(err);
  std::printf("all out %d, fright %d to %d;", all_out, fright, fright_end);
  for (const Catch& c : catches) std::printf(" enemy %d at %d for %u;", c.enemy, c.frame, c.points);
  std::printf(" lives %d\n", int16_t(run.word(ram_p1_lives)));
  ASSERT_GE(all_out, 0) << "every enemy out of the den";
  ASSERT_GT(fright, all_out) << "a power dot eaten after that";
  EXPECT_EQ(frights, 1) << "one fright only";
  ASSERT_GT(fright_end, fright);
  ASSERT_EQ(catches.size(), 4u);
  const uint32_t points[4] = {200, 400, 800, 1600};
  bool caught[4] = {};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_GT(catches[k].frame, fright);
    EXPECT_LT(catches[k].frame, fright_end) << "within the fright";
    EXPECT_EQ(catches[k].points, points[k]) << "catch " << k + 1;
    caught[catches[k].enemy] = true;
  }
  for (int e = 0; e < 4; ++e) {
    EXPECT_TRUE(caught[e]) << "enemy " << e << " caught";
    EXPECT_TRUE(home[e]) << "enemy " << e << " came home";
    EXPECT_TRUE(out_again[e]) << "and left the den again";
  }
}

// Dots still on the maze as the player sees it (plane A's cells).
int dots_on_screen() {
  int n = 0;
  for (int r = Autopilot::kFirstRow; r < Autopilot::kRows; ++r)
    for (int c = 0; c < Autopilot::kCols; ++c) {
      const uint16_t t = Autopilot::cell(r, c);
      n += t == cell_dot || t == cell_power;
    }
  return n;
}

// Two players taking turns (game mode 8): player 1 eats until 40 dots are
// left and then stands still until caught, player 2 stands still until
// caught, and player 1, back on its own maze (drawn again from its copy,
// with as many dots on screen as it has left to eat), eats every dot left:
// its level ends by eating, with no dot left on screen.
TEST(WholeGamePlay, TwoPlayersTakingTurnsEndALevelByEating) {
  PlayRun run(synthetic_image());
  testing::internal::CaptureStderr();
  run.start_game({btn_c});
  ASSERT_EQ(run.word(ram_game_mode), kModeAlternate);
  int switches = 0, cleared = -1, back = -1, dots_back = -1, left_back = -1;
  bool waiting = false;  // player 1 standing still until caught
  uint16_t player = run.word(ram_current_player);
  ASSERT_EQ(player, 0u);
  for (int f = 0; f < 30000 && cleared < 0 && run.word(ram_game_over) == 0; ++f) {
    // Player 1 stops eating on its first turn with 40 dots left; player 2 only waits.
    if (switches == 0 && run.word(ram_dot_count) - run.word(ram_dots_eaten) <= 40) waiting = true;
    if (player == 0 && !waiting)
      run.piloted();
    else
      run.frame(0, 0);
    const uint16_t now = run.word(ram_current_player);
    if (now != player) {
      ++switches;
      player = now;
      if (now == 0 && back < 0) back = f;
      waiting = false;
    }
    // Player 1's maze once it is back in play: the dots on screen are the dots it has left.
    if (back >= 0 && dots_back < 0 && run.in_play()) {
      dots_back = dots_on_screen();
      left_back = run.word(ram_dot_count) - run.word(ram_dots_eaten);
    }
    if (run.word(ram_level_complete) != 0) cleared = f;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  expect_clean_run(err);
  const uint16_t eaten = run.word(ram_dots_eaten), total = run.word(ram_dot_count);
  std::printf(
      "switches %d, player 1 back at %d with %d dots on screen and %d to eat, cleared %d (%u of %u eaten), "
      "lives %d, score %X\n",
      switches, back, dots_back, left_back, cleared, eaten, total, int16_t(run.word(ram_p1_lives)),
      run.g.h.ram32(ram_player_score.at(0).addr));
  ASSERT_GE(switches, 2) << "player 1's turn, player 2's, then player 1's again";
  ASSERT_GE(back, 0);
  EXPECT_GT(dots_back, 0);
  EXPECT_EQ(dots_back, left_back);
  ASSERT_GE(cleared, 0) << "player 1's level ended";
  EXPECT_EQ(run.word(ram_current_player), 0u);
  EXPECT_EQ(eaten, total);
  EXPECT_EQ(dots_on_screen(), 0) << "by eating every dot on screen";
}

// The player label at the top of the screen takes turns with the third
// label once a second; each covers the other wholly, so the three cells
// read only "1UP" or "HI ".
TEST(WholeGamePlay, ThePlayerLabelAndTheThirdLabelCoverEachOther) {
  PlayRun run(synthetic_image());
  run.start_game();
  std::map<std::string, int> seen;
  for (int f = 0; f < 240; ++f) {
    run.piloted();
    std::string text;
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t a = 0x8088 + 2 * k;  // the current player's label cells
      const uint16_t t = uint16_t((g_machine.vdp.vram[a] << 8 | g_machine.vdp.vram[a + 1]) & kCellPatternMask);
      text += t >= SyntheticCart::kTextTile0 ? char(t - SyntheticCart::kTextTile0) : '?';
    }
    ++seen[text];
  }
  std::string texts;
  for (const auto& [text, frames] : seen) texts += "\"" + text + "\" " + std::to_string(frames) + "; ";
  std::printf("labels: %s\n", texts.c_str());
  ASSERT_EQ(seen.size(), 2u) << texts;
  EXPECT_GE(seen["1UP"], 90) << texts;
  EXPECT_GE(seen["HI "], 90) << texts;
}

}  // namespace
