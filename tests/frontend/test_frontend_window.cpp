// The in-game frontend on real GL ES windows under a private Xvfb server
// (Mesa's llvmpipe): the probe program's scenarios, the relaunch at exit,
// and the real program on the test cartridge driven by frontend scripts and
// checked on the pixels of its window shots.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <stb/stb_image.h>

#include "frontend/frontend_shell.h"
#include "platform/process.h"
#include "tests/host/host_test_util.h"
#include "tests/support/testcart_picture.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb_suite.h"

namespace {

using host_test::count_of;
using host_test::lines_with;
using host_test::slurp;
using host_test::TempDir;
using host_test::write_file;

const std::string kProgram = TVX_PROGRAM_PATH;
const std::string kCart = std::string(TVX_FIXTURE_DIR) + "/testcart.bin";
const std::string kProbe = std::string(TVX_TEST_PROGS_DIR) + "/frontend_probe";

using Result = host_test::RunResult;

// key=value lines of the probe.
std::string value_of(const std::string& text, const std::string& key) {
  const std::regex re("(^|\n)" + key + "=([^\n]*)");
  std::smatch m;
  return std::regex_search(text, m, re) ? m[2].str() : "";
}

// Screens of 1024 x 768: the scaling cases below are worked out for it.
class FrontendWindow : public tvx_test::XvfbSuite {
 protected:
  std::vector<std::string> env(std::vector<std::string> extra = {}) const {
    std::vector<std::string> e = {"TRALVEN_FORCE_INTERP=1", "SDL_AUDIODRIVER=dummy",
                                  "TRALVEN_STATE_DIR=" + dir_.path(), "DISPLAY=:" + std::to_string(display_)};
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
  }

  pid_t start(const std::string& program, const std::vector<std::string>& args, std::vector<std::string> extra,
              const std::string& tag) {
    return tvx_test::spawn_clean(program, args, env(std::move(extra)), dir_.file(tag + ".out"),
                                 dir_.file(tag + ".err"));
  }

  Result finish(pid_t pid, const std::string& tag, int timeout_ms = 60000) {
    Result r;
    if (pid < 0) return r;
    r.code = process_wait(pid, timeout_ms);
    r.out = slurp(dir_.file(tag + ".out"));
    r.err = slurp(dir_.file(tag + ".err"));
    return r;
  }

  Result run(const std::string& program, const std::vector<std::string>& args, std::vector<std::string> extra = {},
             const std::string& tag = "run") {
    return finish(start(program, args, std::move(extra), tag), tag);
  }

  Result probe(const std::string& mode, std::vector<std::string> extra = {}) {
    extra.push_back("TRALVEN_HIDDEN_WINDOW=1");
    return run(kProbe, {mode}, std::move(extra), "probe_" + mode);
  }

  TempDir dir_;
};

// ---- the probe ---------------------------------------------------------------------------

TEST_F(FrontendWindow, InitWithNullTextsAndRateZero) {
  write_file(dir_.file("runtime_prefs.ini"), "emulation.preemptive_frames=2\n");
  const Result r = probe("init", {"TRALVEN_PREEMPTIVE_FRAMES=0"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(value_of(r.out, "init"), "1");
  EXPECT_EQ(value_of(r.out, "title"), "Tralvenox");
  EXPECT_EQ(value_of(r.out, "stem"), "game");
  EXPECT_EQ(value_of(r.out, "platform"), "tralven");
  EXPECT_EQ(value_of(r.out, "target_fps"), "60.000");  // rate 0 counts as 60
  EXPECT_EQ(value_of(r.out, "preemptive"), "0");        // 0 overrides the file's 2
  EXPECT_EQ(value_of(r.out, "gl_version").rfind("OpenGL ES 3", 0), 0u) << r.out;
  EXPECT_EQ(value_of(r.out, "presented_bad"), "0");
  EXPECT_EQ(value_of(r.out, "presented"), "1");
  EXPECT_EQ(value_of(r.out, "viewport"), "0,0,640,448");
  EXPECT_EQ(value_of(r.out, "after_shutdown"), "0");
  EXPECT_EQ(value_of(r.out, "after_second"), "1,0");  // nothing drawn or held after shutdown
  EXPECT_NE(r.err.find("[GL] vendor="), std::string::npos) << r.err;
}

TEST_F(FrontendWindow, PreemptiveFramesOutOfRangeAreIgnored) {
  write_file(dir_.file("runtime_prefs.ini"), "emulation.preemptive_frames=2\n");
  for (const char* v : {"7", "-1"}) {
    const Result r = probe("init", {std::string("TRALVEN_PREEMPTIVE_FRAMES=") + v});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(value_of(r.out, "preemptive"), "2") << v;
  }
}

TEST_F(FrontendWindow, WindowWithoutOpenGlLeavesTheFrontendInert) {
  const Result r = probe("fallback");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(value_of(r.out, "init"), "0");
  EXPECT_NE(r.err.find("[frontend] SDL_GL_CreateContext failed: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("[GL] vendor="), std::string::npos);
  // Nothing drawn, no hold, no flags, no events taken, no sound, no rate.
  EXPECT_EQ(value_of(r.out, "inert"), "0,0,0,0,0,0.0");
}

TEST_F(FrontendWindow, GateDrawsOneFrameInThreeAt250Percent) {
  const Result r = probe("gate");
  ASSERT_EQ(r.code, 0) << r.err;
  // 60 ticks at 150 a second on a 60 Hz display: every third frame from the
  // fourth on (the first three build up the first period).
  EXPECT_EQ(value_of(r.out, "drawn_on"), "19");
  EXPECT_EQ(value_of(r.out, "drawn_off"), "60");
  EXPECT_EQ(value_of(r.out, "swap_interval"), "0");
}

TEST_F(FrontendWindow, PauseLoopHoldsRedrawsStepsTheScriptAndEndsOnClose) {
  write_file(dir_.file("late.txt"), "100000 quit\n");
  const Result r = probe("pause", {"TRALVEN_FRONTEND_SCRIPT=" + dir_.file("late.txt")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(value_of(r.out, "not_paused"), "0");
  EXPECT_EQ(value_of(r.out, "advance"), "1,0");  // one tick, the advance consumed
  EXPECT_EQ(value_of(r.out, "key_advance"), "1,1,0");  // the key's advance, still paused
  EXPECT_EQ(value_of(r.out, "key_host_events"), "2");
  EXPECT_EQ(value_of(r.out, "held"), "1");
  EXPECT_EQ(value_of(r.out, "quit"), "1");
  EXPECT_EQ(value_of(r.out, "host_events"), "1");  // the unconsumed user event
  const int elapsed = std::stoi(value_of(r.out, "elapsed_ms"));
  const int redraws = std::stoi(value_of(r.out, "redraws"));
  // Held until the close, which comes after twelve redraws; a redraw every
  // 16 ms (a loaded machine may draw fewer, never more).
  EXPECT_GE(redraws, 12);
  EXPECT_LE(redraws, elapsed / 16 + 1);
  // One script step per redraw, none without one.
  EXPECT_EQ(value_of(r.out, "script_steps"), value_of(r.out, "redraws"));
}

TEST_F(FrontendWindow, GlPathSoundFollowsTheSpeedSetting) {
  const Result r = probe("audio");
  ASSERT_EQ(r.code, 0) << r.err;
  auto field = [&](const std::string& key, int i) {
    std::string v = value_of(r.out, key) + ",";
    for (int k = 0; k < i; ++k) v = v.substr(v.find(',') + 1);
    return v.substr(0, v.find(','));
  };
  // Pushed frames grow, the device runs, the target rate follows the speed.
  EXPECT_GT(std::stoull(field("base50_normal", 0)), 0u) << r.out;
  EXPECT_EQ(field("base50_normal", 1), "1");
  EXPECT_EQ(field("base50_normal", 2), "29.97");
  EXPECT_GT(std::stoull(field("base250_spedup", 0)), 0u) << r.out;
  EXPECT_EQ(field("base250_spedup", 1), "1");
  EXPECT_EQ(field("base250_spedup", 2), "149.85");
  // Muted, Mute away from 100 %, and Sped Up below 100 %: nothing pushed, paused.
  for (const char* key : {"base100_muted", "base50_mute", "base250_mute", "base50_spedup"}) {
    EXPECT_EQ(field(key, 0), "0") << key << "\n" << r.out;
    EXPECT_EQ(field(key, 1), "0") << key;
  }
}

TEST_F(FrontendWindow, RelaunchAtExitStartsACopyWithTheLauncher) {
  const std::string seen = dir_.file("seen.txt");
  const Result r = run(std::string(TVX_TEST_PROGS_DIR) + "/frontend_relaunch_probe", {seen},
                       {"TRALVEN_NO_LAUNCHER=1"}, "relaunch");
  ASSERT_EQ(r.code, 0) << r.err;
  // Registered once however often it was asked for: one copy.
  EXPECT_EQ(host_test::relaunched_copies_text(seen), "launcher=1 no_launcher=(unset)\n");
}

// ---- the real program ----------------------------------------------------------------------

TEST_F(FrontendWindow, ScriptShotAndQuitOnTheGlPath) {
  const std::string shot = dir_.file("a.png");
  write_file(dir_.file("script.txt"), "120 shot " + shot + "\n180 quit\n");
  const Result r = run(kProgram, {"--no-launcher", kCart},
                       {"TRALVEN_HIDDEN_WINDOW=1", "TRALVEN_FRONTEND_SCRIPT=" + dir_.file("script.txt")});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto gl = lines_with(r.err, "[GL] vendor=");
  ASSERT_EQ(gl.size(), 1u) << r.err;
  EXPECT_NE(gl[0].find(" | version=OpenGL ES 3"), std::string::npos) << gl[0];
  EXPECT_EQ(r.err.find("[VIDEO] GL frontend unavailable"), std::string::npos);
  EXPECT_NE(r.err.find("[frontend] 2 script commands from " + dir_.file("script.txt") + "\n"), std::string::npos);
  EXPECT_NE(r.err.find("[frontend] window shot written to " + shot + "\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[session] loop ended: running=0 frame=180\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("launcher again"), std::string::npos);
  // Dear ImGui keeps its layout in the state folder. A GLX context has no EGL
  // blob cache: the program cache works through program binaries when Mesa
  // offers a binary format, and says so; it makes its folder only then.
  EXPECT_TRUE(host_test::exists(dir_.file("imgui.ini")));
  const auto cache = lines_with(r.err, "[GL] program cache: ");
  ASSERT_EQ(cache.size(), 1u) << r.err;
  const bool cache_on = cache[0].find(" MB), through GL program binaries") != std::string::npos;
  if (!cache_on) {
    EXPECT_EQ(cache[0], "[GL] program cache: off (no EGL blob cache and no GL program binary format)");
  }
  EXPECT_EQ(host_test::exists(dir_.file("shader_cache")), cache_on);
  int w = 0, h = 0, n = 0;
  unsigned char* img = stbi_load(shot.c_str(), &w, &h, &n, 3);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 448);
  // Sprite 0's first cell (pattern 1) at twice its place.
  const unsigned char* p = img + (size_t(101 * 2) * 640 + 41 * 2) * 3;
  EXPECT_EQ(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2], tvx_test::cart_colour(1));
  stbi_image_free(img);
  // No relaunch: a copy would inherit the log and start its own window.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(count_of(slurp(dir_.file("run.err")), "[VIDEO] window"), 1u);
}

struct ScalingCase {
  int mode;
  FrontendRect rect;
};

class FrontendScaling : public FrontendWindow, public testing::WithParamInterface<ScalingCase> {};

TEST_P(FrontendScaling, ShotShowsThePictureInItsViewport) {
  const ScalingCase c = GetParam();
  write_file(dir_.file("settings.ini"), "[video]\nfullscreen = 1\n");
  write_file(dir_.file("runtime_prefs.ini"), "video.scaling_mode=" + std::to_string(c.mode) + "\n");
  const std::string shot = dir_.file("mode.png");
  write_file(dir_.file("script.txt"), "90 shot " + shot + "\n91 quit\n");
  const pid_t pid = start(kProgram, {"--no-launcher", kCart}, {"TRALVEN_FRONTEND_SCRIPT=" + dir_.file("script.txt")},
                          "scaling");
  ASSERT_GT(pid, 0);
  // The private server has no window manager to carry out the fullscreen
  // request; the test does, as soon as the window exists.
  EXPECT_TRUE(tvx_test::x11_grant_size(display_, "Qwimble", 1024, 768, 60000));
  const Result r = finish(pid, "scaling");
  ASSERT_EQ(r.code, 0) << r.err;
  int w = 0, h = 0, n = 0;
  unsigned char* img = stbi_load(shot.c_str(), &w, &h, &n, 3);
  ASSERT_NE(img, nullptr) << r.err;
  ASSERT_EQ(w, 1024);
  ASSERT_EQ(h, 768);
  auto at = [&](int x, int y) {
    const unsigned char* p = img + (size_t(y) * 1024 + x) * 3;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  };
  const FrontendRect v = c.rect;
  // Every sprite pixel's centre lands on its colour.
  int checked = 0;
  for (const tvx_test::CartCell& cell : tvx_test::kCartSpriteCells) {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const int dx = v.x + int((cell.x + x + 0.5) * v.width / 320.0);
        const int dy = v.y + int((cell.y + y + 0.5) * v.height / 224.0);
        if (dx < 0 || dx >= w || dy < 0 || dy >= h) continue;
        ASSERT_EQ(at(dx, dy), tvx_test::cart_colour(tvx_test::pattern_pixel(cell.pattern, x, y)))
            << "mode " << c.mode << " cell " << cell.x << "," << cell.y << " pixel " << x << "," << y;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 5 * 64);
  // Black outside the viewport; plane A's row of cells starts on its first line.
  int outside = 0, first_line = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inside = x >= v.x && x < v.x + v.width && y >= v.y && y < v.y + v.height;
      if (!inside) outside += at(x, y) != 0;
      if (y == (v.y > 0 ? v.y : 0)) first_line += at(x, y) != 0;
    }
  EXPECT_EQ(outside, 0) << "mode " << c.mode;
  EXPECT_GT(first_line, 0) << "mode " << c.mode;
  stbi_image_free(img);
}

std::string scaling_name(const testing::TestParamInfo<ScalingCase>& info) {
  static const char* const kNames[] = {"PixelPerfect", "AspectFit", "AspectFill", "Stretch"};
  return kNames[info.param.mode];
}

const ScalingCase kScalingCases[] = {
    {kScalingPixelPerfect, {32, 48, 960, 672}},
    {kScalingAspectFit, {0, 25, 1024, 717}},
    {kScalingAspectFill, {-36, 0, 1097, 768}},
    {kScalingStretch, {0, 0, 1024, 768}},
};
INSTANTIATE_TEST_SUITE_P(Modes, FrontendScaling, testing::ValuesIn(kScalingCases), scaling_name);

// The ES context may come from GLX or from EGL: with neither library there
// is no GL window at all.
TEST_F(FrontendWindow, WithoutGlLibrariesTheProgramFallsBackWithTheSameFrames) {
  const std::vector<std::string> args = {"--no-launcher", "--max-frames", "120", "--hash-frames", "30", kCart};
  const Result gl = run(kProgram, args, {"TRALVEN_HIDDEN_WINDOW=1"}, "gl");
  const Result sw = run(kProgram, args,
                        {"TRALVEN_HIDDEN_WINDOW=1", "SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so.1",
                         "SDL_OPENGL_LIBRARY=/nonexistent/libGL.so.1"},
                        "sw");
  ASSERT_EQ(gl.code, 0) << gl.err;
  ASSERT_EQ(sw.code, 0) << sw.err;
  EXPECT_NE(gl.err.find("[GL] vendor="), std::string::npos);
  EXPECT_EQ(sw.err.find("[GL] vendor="), std::string::npos);
  EXPECT_NE(sw.err.find("[VIDEO] GL frontend unavailable; using SDL_Renderer\n"), std::string::npos) << sw.err;
  EXPECT_NE(sw.err.find("[VIDEO] renderer name="), std::string::npos);
  EXPECT_NE(sw.err.find("[DONE] 120 frames completed\n"), std::string::npos);
  const auto a = lines_with(gl.err, "[FBHASH] "), b = lines_with(sw.err, "[FBHASH] ");
  EXPECT_EQ(a.size(), 4u);
  EXPECT_EQ(a, b);
  // The benchmark's hidden SDL_Renderer path gives them too.
  const Result bench = run(kProgram, {"--benchmark", "120", "--hash-frames", "30", kCart}, {}, "bench");
  ASSERT_EQ(bench.code, 0) << bench.err;
  EXPECT_EQ(lines_with(bench.err, "[FBHASH] "), a);
  EXPECT_NE(bench.err.find("TRALVENOX_BENCHMARK_RENDERER name="), std::string::npos);
}

}  // namespace
