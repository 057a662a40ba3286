// Shader presets in the real program on the test cartridge under a private
// Xvfb server: the test-run child before the first load, the remembered
// verdict on later runs, the chain's effect in window shots, a preset that
// does not compile, and the script's "preset off".
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "common/hash.h"
#include "platform/process.h"
#include "tests/frontend/window_shots.h"
#include "tests/host/host_test_util.h"
#include "tests/support/testcart_picture.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb_suite.h"

namespace {

using host_test::lines_with;
using host_test::slurp;
using host_test::TempDir;
using host_test::write_file;

const std::string kProgram = TVX_PROGRAM_PATH;
const std::string kCart = std::string(TVX_FIXTURE_DIR) + "/testcart.bin";
using window_shots::kFallbackQuit;
const std::string kPresetSource = std::string(TVX_TEST_SOURCE_DIR) + "/../assets/shaders/crt";

struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  bool load(const std::string& path) {
    int n = 0;
    unsigned char* p = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!p) return false;
    rgb.assign(p, p + size_t(w) * h * 3);
    stbi_image_free(p);
    return true;
  }
  // Sum of the three channels over the columns [x0, x1) of row y.
  int row_sum(int y, int x0, int x1) const {
    int sum = 0;
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) sum += rgb[(size_t(y) * w + x) * 3 + c];
    return sum;
  }
  uint32_t at(int x, int y) const {
    const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

class ShaderPresetWindow : public tvx_test::XvfbSuite {
 protected:
  void SetUp() override {
    XvfbSuite::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories(shaders());
    std::filesystem::copy(kPresetSource, shaders() + "/crt", std::filesystem::copy_options::recursive);
  }
  std::string shaders() const { return dir_.path() + "/shaders"; }
  std::string preset() const { return shaders() + "/crt/crt-lines.slangp"; }

  // Scale 3 gives three window rows per picture row, so the beam's fall-off
  // between picture rows shows; runs that only wait for a test run take 1,
  // where the chain costs least on a software renderer.
  // fullscreen: the window is granted the whole screen of 1024 x 768.
  // until: lines the run waits for (window_shots::end_when_logged).
  host_test::RunResult run(const std::string& preset_ref, const std::string& script, const std::string& tag,
                           int scale = 1, bool fullscreen = false, const std::vector<std::string>& until = {}) {
    write_file(dir_.file("settings.ini"), "[video]\nwindow_scale = " + std::to_string(scale) +
                                              (fullscreen ? "\nfullscreen = 1\n" : "\n"));
    write_file(dir_.file(tag + ".txt"), script);
    const std::vector<std::string> env = {"TRALVEN_FORCE_INTERP=1",
                                          "SDL_AUDIODRIVER=dummy",
                                          "TRALVEN_HIDDEN_WINDOW=1",
                                          "TRALVEN_STATE_DIR=" + dir_.path() + "/",
                                          "TRALVEN_SHADER_DIR=" + shaders(),
                                          "TRALVEN_SHADER_PRESET=" + preset_ref,
                                          "TRALVEN_FRONTEND_SCRIPT=" + dir_.file(tag + ".txt"),
                                          // The script's ticks wait for a pick's test run in its child.
                                          "TRALVEN_SCRIPT_AWAITS_SHADERS=1",
                                          // Mesa's own cache stays in the test's folder.
                                          "MESA_SHADER_CACHE_DIR=" + dir_.path() + "/mesa",
                                          "DISPLAY=:" + std::to_string(display_)};
    const pid_t pid = tvx_test::spawn_clean(kProgram, {"--no-launcher", kCart}, env, dir_.file(tag + ".out"),
                                            dir_.file(tag + ".err"));
    host_test::RunResult r;
    if (pid < 0) return r;
    if (fullscreen) {
      EXPECT_TRUE(tvx_test::x11_grant_size(display_, "Qwimble", 1024, 768, 60000));
    }
    if (!until.empty()) window_shots::end_when_logged(pid, dir_.file(tag + ".err"), until);
    r.code = process_wait(pid, 120000);
    r.err = slurp(dir_.file(tag + ".err"));
    return r;
  }
  std::string verdicts() const { return slurp(dir_.file("librashader_probe.txt")); }
  std::string verdict_line() const {
    const auto mtime = std::filesystem::last_write_time(preset()).time_since_epoch();
    return "ok " + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(mtime).count()) +
           " crt/crt-lines.slangp\n";
  }
  // Every sprite pixel of the cartridge at its own colour: the plain picture.
  void expect_plain(const Shot& s) {
    const int scale = s.w / 320;
    ASSERT_GE(scale, 1);
    for (const tvx_test::CartCell& cell : tvx_test::kCartSpriteCells)
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          ASSERT_EQ(s.at((cell.x + x) * scale + scale / 2, (cell.y + y) * scale + scale / 2),
                    tvx_test::cart_colour(tvx_test::pattern_pixel(cell.pattern, x, y)))
              << cell.x << "," << cell.y << " pixel " << x << "," << y;
  }

  TempDir dir_;
};

TEST_F(ShaderPresetWindow, TestRunThenLoadThenRememberedUntilTheFileChanges) {
  // First run: a child tests the preset, its verdict is kept, the game loads it.
  const std::string probed = "[SHADER] probe of " + preset() + ": exit 0x00000000\n";
  const std::string loaded = "[SHADER] loaded " + preset() + " (6 parameters) in ";
  host_test::RunResult r = run("crt/crt-lines.slangp", kFallbackQuit, "first", 1, false, {probed, loaded});
  ASSERT_EQ(r.code, 0) << r.err;
  const size_t probe = r.err.find(probed);
  ASSERT_NE(probe, std::string::npos) << r.err;
  // The game process loads it only after the verdict (the child's own
  // load line comes before).
  ASSERT_NE(r.err.find(loaded, probe), std::string::npos) << r.err;
  EXPECT_EQ(verdicts(), verdict_line());

  // Second run: no child; the chain shapes the picture until "preset off".
  const std::string shaded_png = dir_.file("shaded.png"), plain_png = dir_.file("plain.png");
  r = run("crt/crt-lines.slangp",
          "60 shot " + shaded_png + "\n70 preset off\n90 shot " + plain_png + "\n91 quit\n", "second", 3);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("[SHADER] probe of"), std::string::npos) << r.err;
  EXPECT_EQ(lines_with(r.err, "[SHADER] loaded " + preset()).size(), 1u) << r.err;
  Shot shaded, plain;
  ASSERT_TRUE(shaded.load(shaded_png)) << r.err;
  ASSERT_TRUE(plain.load(plain_png)) << r.err;
  ASSERT_EQ(shaded.w, 960) << "window scale 3 expected";
  expect_plain(plain);
  // Sprite 0's first cell is one solid light colour: rows between picture
  // rows (the first and last of each three) fall darker than the plain
  // picture there and than the beam's centre row.
  int darker_rows = 0;
  for (int row = 100; row < 108; ++row) {
    const int top = row * 3, centre = top + 1;
    const int plain_top = plain.row_sum(top, 120, 144), shaded_top = shaded.row_sum(top, 120, 144);
    const int shaded_centre = shaded.row_sum(centre, 120, 144);
    EXPECT_GT(shaded_centre, plain_top / 2) << "row " << row;  // the picture is still there
    if (shaded_top * 10 < plain_top * 9 && shaded_top < shaded_centre) ++darker_rows;
  }
  EXPECT_EQ(darker_rows, 8);

  // The file changes: its verdict is void and the next run tests again.
  std::filesystem::last_write_time(preset(),
                                   std::filesystem::last_write_time(preset()) + std::chrono::seconds(5));
  r = run("crt/crt-lines.slangp", kFallbackQuit, "third", 1, false, {probed, loaded});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find(probed), std::string::npos) << r.err;
  EXPECT_EQ(verdicts(), verdict_line());
}

TEST_F(ShaderPresetWindow, PresetThatDoesNotCompileIsRefusedAndThePictureStaysPlain) {
  write_file(shaders() + "/broken.slang",
             "#version 450\n#pragma stage vertex\nvoid main() { gl_Position = vec4(0.0); }\n"
             "#pragma stage fragment\nlayout(location = 0) out vec4 FragColor;\n"
             "void main() { FragColor = not_declared_anywhere; }\n");
  write_file(shaders() + "/broken.slangp", "shaders = 1\nshader0 = broken.slang\n");
  const std::string path = shaders() + "/broken.slangp";
  const std::string probe_error = "[SHADER] probe load error: ";
  const std::string passed = "[SHADER] probe of " + path + ": exit 0x00000000\n";
  const std::string compile = "[SHADER] " + path + ": compile: ";
  // The child cannot load it either: that counts as passed, and the game
  // process reports the error itself.
  host_test::RunResult r = run("broken.slangp", kFallbackQuit, "broken", 1, false, {probe_error, passed, compile});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find(probe_error), std::string::npos) << r.err;
  const size_t verdict = r.err.find(passed);
  ASSERT_NE(verdict, std::string::npos) << r.err;
  EXPECT_NE(r.err.find(compile, verdict), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("[SHADER] loaded"), std::string::npos);

  // With its verdict kept, the next run refuses it before the first frame
  // and the picture stays plain.
  const std::string shot = dir_.file("broken.png");
  r = run("broken.slangp", "60 shot " + shot + "\n61 quit\n", "broken_again");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("[SHADER] probe of"), std::string::npos) << r.err;
  const size_t refused = r.err.find(compile);
  ASSERT_NE(refused, std::string::npos) << r.err;
  EXPECT_LT(refused, r.err.find("[frontend] window shot written to"));
  EXPECT_EQ(r.err.find("[SHADER] loaded"), std::string::npos);
  Shot s;
  ASSERT_TRUE(s.load(shot)) << r.err;
  expect_plain(s);
}

TEST_F(ShaderPresetWindow, FillWindowDrawsTheChainOverTheWholeDrawable) {
  // A remembered verdict for the file as it is: no test run this time.
  write_file(dir_.file("librashader_probe.txt"), verdict_line());
  // Pixel Perfect on 1024 x 768 leaves bands above and below 960 x 672.
  write_file(dir_.file("runtime_prefs.ini"), "video.scaling_mode=0\nshader.slang_fill_window=1\n");
  const std::string shot = dir_.file("fill.png");
  const host_test::RunResult r = run("crt/crt-lines.slangp", "90 shot " + shot + "\n91 quit\n", "fill", 1, true);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("[SHADER] probe of"), std::string::npos) << r.err;
  Shot s;
  ASSERT_TRUE(s.load(shot)) << r.err;
  ASSERT_EQ(s.w, 1024);
  ASSERT_EQ(s.h, 768);
  // The picture's first line (plane A's row of cells) now reaches into the
  // band above the viewport, which the plain blit leaves black.
  int lit = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 1024; ++x) lit += s.at(x, y) != 0;
  EXPECT_GT(lit, 1000);
}

// The count of programs a load took from the cache and compiled, from the
// "[GL] program cache: N programs loaded, M compiled" lines in order.
std::vector<std::pair<int, int>> cache_lines(const std::string& err) {
  std::vector<std::pair<int, int>> out;
  for (const std::string& line : lines_with(err, "[GL] program cache: ")) {
    int loaded = -1, compiled = -1;
    if (std::sscanf(line.c_str(), "[GL] program cache: %d programs loaded, %d compiled", &loaded, &compiled) == 2)
      out.emplace_back(loaded, compiled);
  }
  return out;
}

TEST_F(ShaderPresetWindow, ProgramCacheServesWhatTheChildAndEarlierLoadsCompiled) {
  // First run: shaders off at start; the pick tests the preset in a child,
  // which compiles its three programs and keeps them; the game's load and a
  // second pick take all three from the cache.
  host_test::RunResult r =
      run("", "10 preset crt/crt-lines.slangp\n430 preset off\n440 preset crt/crt-lines.slangp\n480 quit\n", "first");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string cache = dir_.path() + "/shader_cache";
  // The game process and the child each say which way the cache works.
  EXPECT_EQ(lines_with(r.err, "[GL] program cache: " + cache + " (").size(), 2u) << r.err;
  EXPECT_NE(r.err.find(" MB), through GL program binaries\n"), std::string::npos) << r.err;
  ASSERT_NE(r.err.find("[SHADER] probe of " + preset() + ": exit 0x00000000\n"), std::string::npos) << r.err;
  ASSERT_EQ(lines_with(r.err, "[SHADER] loaded " + preset()).size(), 3u) << r.err;  // child, load, pick
  const std::vector<std::pair<int, int>> first = cache_lines(r.err);
  ASSERT_EQ(first.size(), 3u) << r.err;
  EXPECT_EQ(first[0], std::make_pair(0, 3)) << "the child compiles";
  EXPECT_EQ(first[1], std::make_pair(3, 0)) << "the game loads what the child compiled";
  EXPECT_EQ(first[2], std::make_pair(3, 0)) << "and so does the second pick";

  // The folder holds one file per program in the blob format: the key's
  // length (8 bytes, little-endian), the key, the value; named by the key's
  // hash.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(cache)) {
    const std::string name = entry.path().filename().string();
    ASSERT_EQ(entry.path().extension(), ".blob") << name;
    const std::string bytes = slurp(entry.path().string());
    ASSERT_GT(bytes.size(), 8u) << name;
    uint64_t key_size = 0;
    for (int i = 7; i >= 0; --i) key_size = key_size << 8 | uint8_t(bytes[size_t(i)]);
    ASSERT_LT(8 + key_size + 4, bytes.size()) << name;  // a format word and a binary follow the key
    const std::string key = bytes.substr(8, key_size);
    EXPECT_EQ(key.rfind("tralvenox GL program binary 1\n", 0), 0u) << name;
    char want[32];
    std::snprintf(want, sizeof want, "%016llx.blob",
                  static_cast<unsigned long long>(fnv1a64(key.data(), key.size())));
    EXPECT_EQ(name, want);
    ++files;
  }
  EXPECT_EQ(files, 3);

  // A second run loads the remembered preset at start from the cache alone.
  r = run("crt/crt-lines.slangp", "60 quit\n", "second");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("[SHADER] probe of"), std::string::npos) << r.err;
  const std::vector<std::pair<int, int>> second = cache_lines(r.err);
  ASSERT_EQ(second.size(), 1u) << r.err;
  EXPECT_EQ(second[0], std::make_pair(3, 0));
}

TEST_F(ShaderPresetWindow, HugeRelativeScaleIsRefusedInTheChildAndTheGame) {
  write_file(shaders() + "/pass.slang",
             "#version 450\nlayout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; } global;\n"
             "#pragma stage vertex\nlayout(location = 0) in vec4 Position;\n"
             "layout(location = 1) in vec2 TexCoord;\nlayout(location = 0) out vec2 vTexCoord;\n"
             "void main() { gl_Position = global.MVP * Position; vTexCoord = TexCoord; }\n"
             "#pragma stage fragment\nlayout(location = 0) in vec2 vTexCoord;\n"
             "layout(location = 0) out vec4 FragColor;\n"
             "layout(set = 0, binding = 2) uniform sampler2D Source;\n"
             "void main() { FragColor = texture(Source, vTexCoord); }\n");
  write_file(shaders() + "/huge.slangp",
             "shaders = 2\nshader0 = pass.slang\nscale_type0 = source\nscale0 = 1000\nshader1 = pass.slang\n");
  const std::string shot = dir_.file("huge.png");
  const host_test::RunResult r = run("huge.slangp", "120 shot " + shot + "\n121 quit\n", "huge");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string path = shaders() + "/huge.slangp";
  EXPECT_NE(r.err.find("[SHADER] probe load error: preset: pass 0: scale out of range\n"), std::string::npos)
      << r.err;
  const size_t verdict = r.err.find("[SHADER] probe of " + path + ": exit 0x00000000\n");
  ASSERT_NE(verdict, std::string::npos) << r.err;
  const size_t refused = r.err.find("[SHADER] " + path + ": preset: pass 0: scale out of range\n", verdict);
  ASSERT_NE(refused, std::string::npos) << r.err;
  EXPECT_LT(refused, r.err.find("[frontend] window shot written to"));
  EXPECT_EQ(r.err.find("[SHADER] loaded"), std::string::npos) << r.err;
  Shot s;
  ASSERT_TRUE(s.load(shot)) << r.err;
  expect_plain(s);
}

}  // namespace
