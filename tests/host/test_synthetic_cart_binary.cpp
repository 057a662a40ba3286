// The real program on the synthetic cartridge, its routines running natively
// (no forced interpretation), under a private Xvfb server with a hidden
// window, SDL's dummy sound driver and a temporary state folder: the title
// in the exit screenshot, the maze after Start on the title and the options
// screen, no dispatch miss, and two runs alike.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "platform/process.h"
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

}  // namespace
