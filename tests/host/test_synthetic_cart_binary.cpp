// The real program on the synthetic cartridge, its routines running natively
// (no forced interpretation), under a private Xvfb server with a hidden
// window, SDL's dummy sound driver and a temporary state folder: the title
// in the exit screenshot, the maze after Start on the title and the options
// screen, no dispatch miss, and two runs alike.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "platform/process.h"
#include "tests/game/play_run.h"
#include "tests/game/synthetic_cart.h"
#include "tests/support/xvfb.h"
#include "tests/support/xvfb_suite.h"
#include "tvx_build_config.h"

namespace {

using host_test::count_of;
using host_test::png_rgb;
using host_test::slurp;
using host_test::TempDir;
using host_test::write_file;

const std::string kProgram = TVX_PROGRAM_PATH;

struct Result {
  int code = -1;
  std::string err;
};

struct Picture {
  uint32_t w = 0, h = 0;
  std::string rgb;
  uint32_t at(int x, int y) const {
    const size_t i = (size_t(y) * w + size_t(x)) * 3;
    return uint32_t(uint8_t(rgb[i])) << 16 | uint32_t(uint8_t(rgb[i + 1])) << 8 | uint8_t(rgb[i + 2]);
  }
  // The 8 x 8 cell at (x, y) in one colour: that colour, else 1 << 31.
  uint32_t cell(int x, int y) const {
    const uint32_t c = at(x, y);
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i)
        if (at(x + i, y + j) != c) return 1u << 31;
    return c;
  }
};

// Where the text stands in the picture drawn with the cartridge's font
// tiles: in each letter's 8 x 8 cell the glyph's pixels share one colour
// that no other pixel of the cell has (the ground may vary: a cursor bar
// behind it, the maze behind a sprite). {-1, -1} when it is nowhere.
std::pair<int, int> find_text(const Picture& p, const std::string& text) {
  std::vector<std::vector<uint8_t>> masks;
  for (char c : text) {
    const std::vector<uint8_t> tile = SyntheticCart::glyph(c);
    std::vector<uint8_t> m(64);
    for (int i = 0; i < 64; ++i) m[size_t(i)] = (tile[size_t(i / 2)] >> (i % 2 ? 0 : 4)) & 0xF ? 1 : 0;
    masks.push_back(m);
  }
  const int w = int(p.w), h = int(p.h), n = int(text.size());
  auto letter_at = [&](int x, int y, const std::vector<uint8_t>& m) {
    int first = -1;
    for (int i = 0; i < 64 && first < 0; ++i)
      if (m[size_t(i)]) first = i;
    if (first < 0) {  // a space: one ground colour
      for (int i = 0; i < 64; ++i)
        if (p.at(x + i % 8, y + i / 8) != p.at(x, y)) return false;
      return true;
    }
    const uint32_t ink = p.at(x + first % 8, y + first / 8);
    for (int i = 0; i < 64; ++i)
      if ((p.at(x + i % 8, y + i / 8) == ink) != (m[size_t(i)] != 0)) return false;
    return true;
  };
  for (int y = 0; y + 8 <= h; ++y)
    for (int x = 0; x + 8 * n <= w; ++x) {
      bool all = true;
      for (int k = 0; k < n && all; ++k) all = letter_at(x + 8 * k, y, masks[size_t(k)]);
      if (all) return {x, y};
    }
  return {-1, -1};
}

// A BCD score as the score line shows it: no leading zeros.
std::string score_text(uint32_t bcd) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", unsigned(bcd));
  return text;
}

class SyntheticCartBinary : public tvx_test::XvfbSuite {
 protected:
  void SetUp() override {
    tvx_test::XvfbSuite::SetUp();
    if (IsSkipped()) return;
    if (std::string(TVX_ROM_CRC32_TEXT).size() || std::string(TVX_ROM_SHA256_TEXT).size())
      GTEST_SKIP() << "this build is configured with the game's ROM identity, whose check refuses a synthetic image";
    SyntheticCart cart(synthetic_cart_z80(TVX_FIXTURE_DIR));
    const std::vector<uint8_t> image = cart.build();
    ASSERT_TRUE(cart.error().empty()) << cart.error();
    cart_ = dir_.file("qwimble_synthetic.bin");
    write_file(cart_, std::string(image.begin(), image.end()));
  }
  Result run(const std::vector<std::string>& args, std::vector<std::string> extra = {}) {
    std::vector<std::string> env = {"TRALVEN_HIDDEN_WINDOW=1", "SDL_AUDIODRIVER=dummy",
                                    "TRALVEN_STATE_DIR=" + dir_.path() + "/", "DISPLAY=:" + std::to_string(display_)};
    env.insert(env.end(), extra.begin(), extra.end());
    const std::string err = dir_.file("run.err");
    Result r;
    std::vector<std::string> full = {"--no-launcher"};
    full.insert(full.end(), args.begin(), args.end());
    full.push_back(cart_);
    const pid_t pid = tvx_test::spawn_clean(kProgram, full, env, dir_.file("run.out"), err);
    if (pid < 0) return r;
    r.code = process_wait(pid, 120000);
    r.err = slurp(err);
    return r;
  }
  // A run with its RUN_DONE line (exit code 0 and one such line, else a
  // failure and ""): the frame count and the state's hash.
  std::string run_done(const std::vector<std::string>& args) {
    const Result r = run(args, {"TRALVEN_RUN_DONE=1"});
    EXPECT_EQ(r.code, 0) << r.err.substr(0, 3000);
    const std::vector<std::string> lines = host_test::lines_with(r.err, "RUN_DONE ");
    EXPECT_EQ(lines.size(), 1u) << r.err.substr(0, 3000);
    return r.code == 0 && lines.size() == 1 ? lines[0] : "";
  }
  Picture shot(const std::string& name) {
    Picture p;
    const std::string path = dir_.file(name);
    if (std::system("command -v pngcheck >/dev/null 2>&1") == 0) {
      EXPECT_EQ(std::system(("pngcheck -q '" + path + "' >/dev/null").c_str()), 0) << path;
    }
    p.rgb = png_rgb(slurp(path), &p.w, &p.h);
    return p;
  }
  // No address in the dispatch-miss evidence.
  void expect_no_misses() {
    const std::string toml = slurp(dir_.file("dispatch_misses.toml"));
    EXPECT_NE(toml.find("# entries:        0\n"), std::string::npos) << toml;
    EXPECT_EQ(toml.find("[functions]\n0"), std::string::npos) << toml;
  }

  TempDir dir_;
  std::string cart_;
};

// The title picture: 40 cells a row from plane row 4 (screen y 24 under the
// scroll of 8 pixels), tile r x 40 + c in colour 1 + (1 + tile) % 15 of
// palette 0. Rows 2 to 4 lie below the title sprites.
TEST_F(SyntheticCartBinary, TitleFrameShowsTheTitleTilesWhereItsNameTablePutsThem) {
  const Result r = run({"--max-frames", "300"}, {"TRALVEN_SCREENSHOT_AT_EXIT=title.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Picture p = shot("title.png");
  ASSERT_EQ(p.w, 320u);
  ASSERT_EQ(p.h, 224u);
  // One RGB per CRAM word (palette 0 is colours 320 to 335 of the cartridge's set).
  std::map<uint16_t, uint32_t> rgb_of;
  std::set<uint32_t> seen;
  for (int row = 2; row < 5; ++row) {
    for (int col = 0; col < 40; ++col) {
      const uint32_t c = p.cell(8 * col, 24 + 8 * row);
      ASSERT_NE(c, 1u << 31) << "cell " << col << "," << row << " is not one colour";
      const uint16_t word = SyntheticCart::colour(320 + 1 + (1 + row * 40 + col) % 15);
      const auto it = rgb_of.find(word);
      if (it == rgb_of.end()) {
        rgb_of[word] = c;
        EXPECT_TRUE(seen.insert(c).second) << "CRAM word " << word << " shares its RGB with another";
      } else {
        EXPECT_EQ(it->second, c) << "cell " << col << "," << row;
      }
    }
  }
  EXPECT_GE(rgb_of.size(), 8u);
  expect_no_misses();
}

// Start on the title and on the options screen: the maze, its walls, dots
// and power dots each in their one colour at every cell of the layout (the
// right half the mirror of the left), wherever the scroll has put it.
TEST_F(SyntheticCartBinary, InputScriptStartsAGameAndTheMazeShowsItsTiles) {
  write_file(dir_.file("script.txt"),
             "WAIT 300\nPRESS START 2\nWAIT 60\nPRESS START 2\nWAIT 300\nSCREENSHOT maze.png\nWAIT 5\n");
  const Result r = run({"--max-frames", "700", "--input-script", dir_.file("script.txt")});
  ASSERT_EQ(r.code, 0) << r.err;
  const Picture p = shot("maze.png");
  ASSERT_EQ(p.w, 256u);
  ASSERT_EQ(p.h, 224u);
  const std::vector<std::string> rows = SyntheticCart::maze_rows();
  auto cell_char = [&rows](int r, int c) {
    return c < 15 ? rows[size_t(r)][size_t(c)] : rows[size_t(r)][size_t(29 - c)];
  };
  // The row the maze's first row lies on: the one where every cell of the
  // rows that fit agrees with the layout.
  int best_y = -1;
  for (int y0 = -8 * int(rows.size()); y0 < 224 && best_y < 0; ++y0) {
    std::map<char, uint32_t> colour;
    std::set<uint32_t> used;
    int rows_checked = 0;
    bool ok = true;
    for (int r = 0; r < int(rows.size()) && ok; ++r) {
      const int y = y0 + 8 * r;
      if (y < 0 || y + 8 > 200) continue;
      ++rows_checked;
      for (int c = 0; c < 30 && ok; ++c) {
        const char k = cell_char(r, c);
        if (k != '#' && k != '.' && k != 'o') continue;
        const uint32_t v = p.cell(8 + 8 * c, y);
        if (v == (1u << 31))
          ok = false;
        else if (!colour.count(k))
          ok = used.insert(v).second, colour[k] = v;
        else
          ok = colour[k] == v;
      }
    }
    if (ok && rows_checked >= 15 && colour.size() == 3) best_y = y0;
  }
  EXPECT_GE(best_y, -8 * int(rows.size())) << "no scroll position shows the layout's walls, dots and power dots";
  EXPECT_LT(best_y, 224);
  expect_no_misses();
}

TEST_F(SyntheticCartBinary, TwoRunsPrintTheSameRunDoneLine) {
  std::vector<std::string> lines;
  for (int i = 0; i < 2; ++i) {
    const Result r = run({"--benchmark", "1500"}, {"TRALVEN_RUN_DONE=1"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> done = host_test::lines_with(r.err, "RUN_DONE ");
    ASSERT_EQ(done.size(), 1u) << r.err;
    lines.push_back(done[0]);
  }
  EXPECT_EQ(lines[0], lines[1]);
  EXPECT_EQ(lines[0].rfind("RUN_DONE frames=1500 state=", 0), 0u) << lines[0];
}

// The benchmark run with the raster wait's turns skipped and run one by one:
// the same machine state, sound state and end line, and the same picture
// every 50 frames.
TEST_F(SyntheticCartBinary, BenchmarkIsAlikeWithTheWaitSkipOnAndOff) {
  struct Seen {
    std::vector<std::string> done, hashes;
    std::string state, audio;
  };
  auto field = [](const std::string& line, const std::string& key) {
    const size_t at = line.find("\"" + key + "\":\"");
    return at == std::string::npos ? std::string() : line.substr(at + key.size() + 4, 16);
  };
  Seen seen[2];
  for (const int skip : {1, 0}) {
    std::vector<std::string> extra = {"TRALVEN_RUN_DONE=1"};
    if (!skip) extra.push_back("TRALVEN_WAIT_SKIP=0");
    const Result r = run({"--benchmark", "3000", "--hash-frames", "50"}, extra);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("[WAIT_SKIP] off") != std::string::npos, skip == 0) << r.err;
    Seen& s = seen[skip];
    s.done = host_test::lines_with(r.err, "RUN_DONE ");
    s.hashes = host_test::lines_with(r.err, "[FBHASH] ");
    const std::vector<std::string> bench = host_test::lines_with(slurp(dir_.file("run.out")), "TRALVENOX_BENCHMARK {");
    ASSERT_EQ(bench.size(), 1u);
    s.state = field(bench[0], "state_fnv1a64");
    s.audio = field(bench[0], "audio_state_fnv1a64");
    ASSERT_EQ(s.state.size(), 16u) << bench[0];
    ASSERT_EQ(s.audio.size(), 16u) << bench[0];
  }
  ASSERT_EQ(seen[1].done.size(), 1u);
  EXPECT_EQ(seen[1].done, seen[0].done);
  EXPECT_EQ(seen[1].hashes.size(), 60u);
  EXPECT_EQ(seen[1].hashes, seen[0].hashes);
  EXPECT_EQ(seen[1].state, seen[0].state);
  EXPECT_EQ(seen[1].audio, seen[0].audio);
}

// A state saved in the game and loaded 100 frames later: the run ends in
// the state of the uninterrupted run 100 frames shorter.
TEST_F(SyntheticCartBinary, SavedAndLoadedStateGivesTheUninterruptedRunsState) {
  const std::string start = "WAIT 300\nPRESS START 2\nWAIT 60\nPRESS START 2\n";
  write_file(dir_.file("plain.txt"), start + "WAIT 2000\n");
  write_file(dir_.file("saved.txt"), start + "WAIT 500\nSAVE_STATE " + dir_.file("game.state") +
                                         "\nWAIT 100\nLOAD_STATE " + dir_.file("game.state") + "\nWAIT 2000\n");
  auto state_of = [this](const std::string& script, const std::string& frames) {
    const Result r = run({"--benchmark", frames, "--input-script", dir_.file(script)}, {"TRALVEN_RUN_DONE=1"});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> done = host_test::lines_with(r.err, "RUN_DONE ");
    EXPECT_EQ(done.size(), 1u) << r.err;
    if (script == "saved.txt") {
      EXPECT_NE(r.err.find("[SAVE] saved " + dir_.file("game.state")), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("[LOAD] loaded " + dir_.file("game.state")), std::string::npos) << r.err;
    }
    const std::string line = done.empty() ? "" : done[0];
    return line.substr(line.find("state="));
  };
  EXPECT_EQ(state_of("saved.txt", "1200"), state_of("plain.txt", "1100"));
}

// The autopilot's one-player game, played in process up to level 2 and
// written down as an input script: the program, given the same pads frame
// for frame, reaches level 2 with the same score (the script's checks), two
// replays end in the same state, and its picture there shows the maze with
// the sprites on it.
TEST_F(SyntheticCartBinary, TheAutopilotsGameReplayedByScriptReachesLevelTwo) {
  const std::vector<uint8_t> image = synthetic_image(1);
  write_file(cart_, std::string(image.begin(), image.end()));
  PlayRun play(image);
  play.start_game();
  std::vector<uint32_t> scores;  // after each piloted frame, by frame
  for (int f = 0; f < 20000 && !play.playing_level(2); ++f) {
    play.piloted();
    scores.resize(play.pads[0].size(), play.g.h.ram32(ram_p1_score.addr));
  }
  play.frames(60);
  ASSERT_EQ(play.word(ram_level), 2u) << "the in-process game reached level 2";
  const uint32_t score = play.g.h.ram32(ram_p1_score.addr);
  ASSERT_GT(score, 0u);
  char checks[200];
  std::snprintf(checks, sizeof checks, "ASSERT_RAM16 FF104C 0002\nASSERT_RAM16 FF10E8 %04X\nASSERT_RAM16 FF10EA %04X\n",
                unsigned(score >> 16), unsigned(score & 0xFFFF));
  // A shot about a third of the way in, with the score of that frame. The
  // score line on screen lags the score word by a frame or two (it is drawn
  // before the frame's eating), so the shot is taken where the score has
  // stood for the last four frames.
  size_t mid = play.pads[0].size() / 3;
  while (mid + 1 < scores.size() && !std::all_of(scores.begin() + long(mid) - 4, scores.begin() + long(mid),
                                                 [&](uint32_t v) { return v == scores[mid - 1]; }))
    ++mid;
  const std::string script = play.script(0, mid) + "SCREENSHOT " + dir_.file("mid.png") + "\n" + play.script(mid) +
                             checks + "SCREENSHOT " + dir_.file("level2.png") + "\nWAIT 3\n";
  write_file(dir_.file("autopilot.txt"), script);
  const size_t frames = play.pads[0].size() + 2;
  const std::vector<std::string> args = {"--benchmark", std::to_string(frames), "--input-script",
                                         dir_.file("autopilot.txt")};
  const std::string done = run_done(args);
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(run_done(args), done) << "two replays end in the same state";
  const Picture p = shot("level2.png");
  ASSERT_EQ(p.w, 256u);
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
    colours.insert(uint32_t(uint8_t(p.rgb[i])) << 16 | uint32_t(uint8_t(p.rgb[i + 1])) << 8 | uint8_t(p.rgb[i + 2]));
  EXPECT_GE(colours.size(), 6u) << "walls, dots, power dots, sprites and panels";
  // The score line in letters: the score of each shot's frame.
  const Picture m = shot("mid.png");
  ASSERT_GT(scores[mid - 1], 0u);
  ASSERT_LT(scores[mid - 1], score);
  EXPECT_GE(find_text(m, score_text(scores[mid - 1])).first, 0) << "score " << score_text(scores[mid - 1]);
  EXPECT_GE(find_text(p, score_text(score)).first, 0) << "score " << score_text(score);
  expect_no_misses();
}

// The benchmark on this cartridge runs with the sound chips busy: its sound
// program's tune gives FM output in most frames from the upload on.
TEST_F(SyntheticCartBinary, BenchmarkRunsWithTheSoundChipsBusy) {
  const Result r = run({"--benchmark", "600"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string out = slurp(dir_.file("run.out"));
  const std::vector<std::string> lines = host_test::lines_with(out, "TRALVENOX_BENCHMARK ");
  ASSERT_EQ(lines.size(), 1u) << out;
  auto number = [&lines](const std::string& key) {
    const std::string tag = "\"" + key + "\":";
    const size_t at = lines[0].find(tag);
    return at == std::string::npos ? -1L : std::strtol(lines[0].c_str() + at + tag.size(), nullptr, 10);
  };
  EXPECT_EQ(number("frames"), 600);
  EXPECT_GT(number("fm_output_frames"), 400);
  EXPECT_LE(number("fm_output_frames"), 600);
}

// The texts the game writes show their letters: the options screen's labels
// and choices, and the pause message over the maze.
TEST_F(SyntheticCartBinary, OptionsAndPauseShowTheirTextInLetters) {
  write_file(dir_.file("script.txt"), "WAIT 300\nPRESS START 2\nWAIT 60\nSCREENSHOT " + dir_.file("options.png") +
                                          "\nWAIT 2\nPRESS START 2\nWAIT 500\nPRESS START 2\nWAIT 40\nSCREENSHOT " +
                                          dir_.file("pause.png") + "\nWAIT 3\n");
  const Result r = run({"--benchmark", "950", "--input-script", dir_.file("script.txt")});
  ASSERT_EQ(r.code, 0) << r.err;
  const Picture options = shot("options.png");
  for (const char* text : {"PLAYERS", "BOOST", "START LEVEL", "ONE", "NEVER", "SET 1"})
    EXPECT_GE(find_text(options, text).first, 0) << text;
  EXPECT_LT(find_text(options, "PAUSE").first, 0) << "no pause message before the game";
  const Picture pause = shot("pause.png");
  EXPECT_GE(find_text(pause, "PAUSE").first, 0);
  expect_no_misses();
}

// Left alone, the program runs the attract cycle: the roll-call with its
// texts, the demo until its player is caught, then the end-of-demo screen's
// lines and the title again; two runs end in the same state.
TEST_F(SyntheticCartBinary, AttractCycleShowsTheRollCallTheEndOfTheDemoAndTheTitleAgain) {
  char script[600];
  std::snprintf(script, sizeof script,
                "WAIT 900\nSCREENSHOT %s\nWAIT_RAM16 FF2AEA 0003\nWAIT 120\nSCREENSHOT %s\n"
                "WAIT 700\nSCREENSHOT %s\nWAIT 3\n",
                dir_.file("roll.png").c_str(), dir_.file("end.png").c_str(), dir_.file("title.png").c_str());
  write_file(dir_.file("script.txt"), script);
  const std::vector<std::string> args = {"--benchmark", "6000", "--input-script", dir_.file("script.txt")};
  const std::string done = run_done(args);
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(run_done(args), done) << "two runs of the cycle end alike";
  EXPECT_GE(find_text(shot("roll.png"), "NAME").first, 0) << "the roll-call's texts";
  const Picture end = shot("end.png");
  EXPECT_GE(find_text(end, "LINE").first, 0) << "the end-of-demo screen's lines";
  const Picture title = shot("title.png");
  EXPECT_LT(find_text(title, "LINE").first, 0) << "the title follows";
  EXPECT_EQ(title.w, 320u);
  expect_no_misses();
}

// Two players taking turns, played in process by the pilot (careless after
// a while each turn, so the enemies catch it) and replayed by script on both
// pads: the program ends with each player's score and the same player's
// turn, twice alike.
TEST_F(SyntheticCartBinary, TwoPlayersTakingTurnsReplayedByScriptKeepTheirScores) {
  const std::vector<uint8_t> image = synthetic_image();
  write_file(cart_, std::string(image.begin(), image.end()));
  PlayRun play(image);
  play.start_game({btn_c});
  ASSERT_EQ(play.word(ram_game_mode), kModeAlternate);
  int switches = 0, turn_frames = 0;
  for (int f = 0; f < 20000 && switches < 2; ++f) {
    const uint16_t player = play.word(ram_current_player);
    play.pilot.careful = turn_frames++ < 600;
    play.piloted();
    if (play.word(ram_current_player) != player) ++switches, turn_frames = 0;
  }
  play.frames(30);
  ASSERT_EQ(switches, 2);
  const uint32_t s1 = play.g.h.ram32(ram_player_score.at(0).addr), s2 = play.g.h.ram32(ram_player_score.at(1).addr);
  ASSERT_GT(s1, 0u);
  ASSERT_GT(s2, 0u);
  char checks[300];
  std::snprintf(checks, sizeof checks,
                "ASSERT_RAM16 FF21C0 0008\nASSERT_RAM16 FF1046 %04X\n"
                "ASSERT_RAM16 FF10EA %04X\nASSERT_RAM16 FF10EE %04X\n",
                play.word(ram_current_player), unsigned(s1 & 0xFFFF), unsigned(s2 & 0xFFFF));
  write_file(dir_.file("turns.txt"), play.script() + checks + "SCREENSHOT " + dir_.file("turns.png") + "\nWAIT 3\n");
  const size_t frames = play.pads[0].size() + 2;
  const std::vector<std::string> args = {"--benchmark", std::to_string(frames), "--input-script",
                                         dir_.file("turns.txt")};
  const std::string done = run_done(args);
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(run_done(args), done);
  EXPECT_GE(find_text(shot("turns.png"), score_text(s1)).first, 0) << "player 1's score " << score_text(s1);
  expect_no_misses();
}

// A game left alone in the program: the enemies take every life, and the
// game's own flow brings the options screen back, its labels in letters.
TEST_F(SyntheticCartBinary, AGameLeftAloneEndsOnTheOptionsScreen) {
  const std::vector<uint8_t> image = synthetic_image();
  write_file(cart_, std::string(image.begin(), image.end()));
  PlayRun play(image);
  play.start_game();
  int frames = 0;
  while (frames < 20000 && !(play.word(ram_game_over) != 0 && cram_is(12, 4, 0))) play.frame(0), ++frames;
  ASSERT_LT(frames, 20000) << "the in-process game ended";
  play.frames(60);
  ASSERT_LT(int16_t(play.word(ram_p1_lives)), 0);
  char checks[100];
  std::snprintf(checks, sizeof checks, "ASSERT_RAM16 FF10D2 %04X\n", play.word(ram_p1_lives));
  write_file(dir_.file("alone.txt"), play.script() + checks + "SCREENSHOT " + dir_.file("over.png") + "\nWAIT 3\n");
  const std::string length = std::to_string(play.pads[0].size() + 2);
  ASSERT_FALSE(run_done({"--benchmark", length, "--input-script", dir_.file("alone.txt")}).empty());
  const Picture over = shot("over.png");
  EXPECT_GE(find_text(over, "PLAYERS").first, 0) << "the options screen";
  EXPECT_GE(find_text(over, "ONE").first, 0);
  expect_no_misses();
}

}  // namespace
