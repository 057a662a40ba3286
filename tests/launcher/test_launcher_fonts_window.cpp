// The launcher's fonts and colour emoji for real: the emoji probe and the
// launcher probe under a private Xvfb server, checked on their screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "launcher/launcher_texture.h"
#include "platform/process.h"
#include "tests/support/text_files.h"
#include "tests/support/xvfb.h"

namespace {

const std::string kProgs = TVX_TEST_PROGS_DIR;

struct Rgb {
  int r, g, b;
};

struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  Rgb at(int x, int y) const {
    const unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }
};

Shot load_shot(const std::string& path) {
  Shot s;
  unsigned char* data = image_load_rgba(path.c_str(), &s.w, &s.h);
  if (data) s.px.assign(data, data + size_t(s.w) * size_t(s.h) * 4);
  image_free(data);
  return s;
}

std::map<std::string, std::string> parse(const std::string& text) {
  std::map<std::string, std::string> kv;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    pos = end + 1;
  }
  return kv;
}

// Bright, strongly coloured: what grey text tinting a bitmap could not give.
bool vivid(Rgb c) {
  const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
  return hi > 200 && hi - lo > 100;
}

class FontsWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb_.start("1920x1080x24", {"-dpi", "96"})) GTEST_SKIP() << "no Xvfb server could be started";
    char tmpl[] = "/tmp/tvx_fonts_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (!dir_.empty()) {
      const std::string cmd = "rm -rf '" + dir_ + "'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
    }
  }

  struct Run {
    int code;
    std::string out, err;
  };
  Run run(const std::string& program, const std::vector<std::string>& args, std::vector<std::string> env) {
    env.push_back(xvfb_.display_env());
    env.push_back("TRALVEN_STATE_DIR=" + dir_);
    env.push_back("SDL_AUDIODRIVER=dummy");
    const std::string out = dir_ + "/out", err = dir_ + "/err";
    const pid_t pid = tvx_test::spawn_clean(program, args, env, out, err);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return {-1, "", ""};
    const int code = process_wait(pid, 60000);
    return {code, slurp(out), slurp(err)};
  }

  tvx_test::XvfbServer xvfb_;
  std::string dir_;
};

// What the shot shows of the emoji line: the rows with vivid pixels, and the
// red heart's pixels.
struct EmojiInk {
  int top = -1, bottom = -1, red = 0, vivid = 0;
};
EmojiInk emoji_ink(const Shot& s) {
  EmojiInk ink;
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) {
      const Rgb c = s.at(x, y);
      if (!vivid(c)) continue;
      ++ink.vivid;
      if (ink.top < 0) ink.top = y;
      ink.bottom = y;
      ink.red += c.r > 200 && c.g < 80 && c.b < 80;
    }
  return ink;
}

TEST_F(FontsWindow, ColourEmojiInLineWithTextAtBothScales) {
  EmojiInk ink[2];
  std::map<std::string, std::string> kv[2];
  for (int i = 0; i < 2; ++i) {
    const std::string shot = dir_ + "/emoji" + std::to_string(i) + ".png";
    std::vector<std::string> env;
    if (i == 1) env.push_back("QEL_FORCE_SCALE=2");
    Run r = run(kProgs + "/emoji_probe", {shot}, env);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[kui] color emoji backend: freetype; flags: provider\n"), std::string::npos) << r.err;
    kv[i] = parse(r.out);
    EXPECT_EQ(kv[i]["backend"], "freetype");
    EXPECT_EQ(kv[i]["glyphs"], "4");
    EXPECT_EQ(kv[i]["ready"], "4");
    // A scale change draws nothing again; a size change draws each glyph once.
    EXPECT_EQ(kv[i]["raster_after_draw"], "4");
    EXPECT_EQ(kv[i]["raster_after_scale"], "4");
    EXPECT_EQ(kv[i]["raster_after_size"], "8");
    const Shot s = load_shot(shot);
    ASSERT_EQ(s.w, 480 * (i + 1));
    ink[i] = emoji_ink(s);
  }
  // The text is grey: vivid pixels come only from untinted colour bitmaps.
  EXPECT_GT(ink[0].vivid, 150);
  EXPECT_GT(ink[0].red, 20);  // the heart
  // About the theme's font size (18) high, on the text line (logical y 60).
  const int h1 = ink[0].bottom - ink[0].top + 1, h2 = ink[1].bottom - ink[1].top + 1;
  EXPECT_GE(h1, 14);
  EXPECT_LE(h1, 19);
  EXPECT_GE(ink[0].top, 58);
  EXPECT_LE(ink[0].bottom, 80);
  // Twice the pixels at scale 2, while the layout stays the same.
  EXPECT_NEAR(h2, 2 * h1, 2);
  EXPECT_NEAR(ink[1].top, 2 * ink[0].top, 2);
  EXPECT_GT(ink[1].red, 3 * ink[0].red);
  // (Glyph advances are snapped at each scale's own pixel size.)
  EXPECT_NEAR(std::atof(kv[0]["line_w"].c_str()), std::atof(kv[1]["line_w"].c_str()), 2.0);
  EXPECT_EQ(kv[0]["line_h"], kv[1]["line_h"]);
  EXPECT_EQ(kv[0]["line_h"], "18");
}

TEST_F(FontsWindow, LauncherDrawsLatoInTheThemeStyle) {
  const std::string settings = dir_ + "/settings.ini";
  put(settings, "");
  const std::string shot = dir_ + "/dash.png";
  Run r = run(kProgs + "/launcher_probe", {"product", settings}, {"QEL_SCRIPT=shot:" + shot});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("[kui] color emoji backend: freetype; flags: provider\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[kui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n"),
            std::string::npos);
  const Shot s = load_shot(shot);
  ASSERT_EQ(s.w, 1100);
  // The "Settings" button (850 .. 960 across, 30 .. 64 down): the theme's
  // `control` fill and its label in `text`.
  const Rgb control{21, 29, 45}, text{233, 237, 245};
  auto near = [](Rgb a, Rgb b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
  };
  EXPECT_TRUE(near(s.at(860, 40), control, 3));
  int left = 10000, right = -1, top = 10000, bottom = -1, full = 0;
  for (int y = 30; y < 64; ++y)
    for (int x = 852; x < 958; ++x)
    {
      const Rgb c = s.at(x, y);
      full += near(c, text, 24);
      if (c.r + c.g + c.b > 300) {  // the label's ink, edges included
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  EXPECT_GT(full, 20);
  // Lato's "Settings" at 18 pixels: about 52 wide, cap-to-descender about 17;
  // the built-in fixed-width font draws it wider than 70.
  EXPECT_GE(right - left + 1, 46) << left << ".." << right;
  EXPECT_LE(right - left + 1, 62) << left << ".." << right;
  EXPECT_GE(bottom - top + 1, 12) << top << ".." << bottom;
  EXPECT_LE(bottom - top + 1, 19) << top << ".." << bottom;
}

}  // namespace
