// The presenter's arithmetic and files without a window: viewports, the
// frame-skip gate, the pixel conversion, window fitting, the preemptive
// frames override and window shots (decoded by stb_image, a decoder of its
// own).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

// Static, so this decoder stays this file's own and never clashes with the
// launcher's at link time.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "frontend/frontend_shell.h"
#include "host/png.h"

namespace {

struct ViewportCase {
  int mode, dw, dh;
  FrontendRect want;
};

TEST(FrontendViewport, ScalingModes) {
  const ViewportCase cases[] = {
      {kScalingPixelPerfect, 1000, 700, {20, 14, 960, 672}},
      {kScalingAspectFit, 1920, 1080, {188, 0, 1543, 1080}},
      {kScalingAspectFill, 1920, 1080, {0, -132, 1920, 1344}},
      {kScalingStretch, 1920, 1080, {0, 0, 1920, 1080}},
      {kScalingPixelPerfect, 1024, 768, {32, 48, 960, 672}},
      {kScalingAspectFit, 1024, 768, {0, 25, 1024, 717}},
      {kScalingAspectFill, 1024, 768, {-36, 0, 1097, 768}},
      {kScalingStretch, 1024, 768, {0, 0, 1024, 768}},
      {7, 800, 600, {0, 0, 800, 600}},                        // unknown modes stretch
      {kScalingPixelPerfect, 200, 100, {-60, -62, 320, 224}},  // never below 1x
      {kScalingAspectFit, 0, 0, {-160, -112, 320, 224}},       // no drawable: scale 1
  };
  for (const ViewportCase& c : cases) {
    const FrontendRect r = frontend_viewport_compute(c.mode, c.dw, c.dh, 320, 224);
    EXPECT_EQ(r.x, c.want.x) << c.mode << " " << c.dw << "x" << c.dh;
    EXPECT_EQ(r.y, c.want.y) << c.mode << " " << c.dw << "x" << c.dh;
    EXPECT_EQ(r.width, c.want.width) << c.mode << " " << c.dw << "x" << c.dh;
    EXPECT_EQ(r.height, c.want.height) << c.mode << " " << c.dw << "x" << c.dh;
  }
  // An unset native size counts as 320 x 224.
  const FrontendRect r = frontend_viewport_compute(kScalingPixelPerfect, 1000, 700, 0, -1);
  EXPECT_EQ(r.width, 960);
  EXPECT_EQ(r.height, 672);
}

// Ticks at a steady rate through the gate on a 60 Hz display: which frames draw.
std::string gate_pattern(int ticks_per_second, int frames) {
  FrontendGate g;
  const uint64_t step = 1000000 / uint64_t(ticks_per_second);
  uint64_t now = 5000000;
  frontend_gate_reset(&g, now);
  std::string drawn;
  for (int i = 0; i < frames; ++i) {
    now += step;
    drawn += frontend_gate_step(&g, now, frontend_display_period_us(60)) ? 'D' : '.';
  }
  return drawn;
}

TEST(FrontendGate, DrawsAboutOneFramePerRefresh) {
  struct Case {
    int rate;
    size_t cycle;  // frames per repeat
    int drawn;     // of those, drawn
  } cases[] = {{120, 2, 1}, {90, 3, 2}, {150, 3, 1}};
  for (const Case& c : cases) {
    const std::string p = gate_pattern(c.rate, 600);
    EXPECT_EQ(p[0], '.') << c.rate << ": the first gated frame is skipped";
    // After the first few frames the pattern repeats with the cycle.
    for (size_t i = 6; i + c.cycle < p.size(); ++i) ASSERT_EQ(p[i], p[i + c.cycle]) << c.rate << " at " << i << "\n" << p;
    int drawn = 0;
    for (size_t i = 6; i < 6 + c.cycle; ++i) drawn += p[i] == 'D';
    EXPECT_EQ(drawn, c.drawn) << c.rate << "\n" << p;
  }
}

TEST(FrontendGate, CountsSkippedFramesAndResets) {
  FrontendGate g;
  frontend_gate_reset(&g, 0);
  uint64_t now = 0;
  int drawn = 0;
  for (int i = 0; i < 300; ++i) drawn += frontend_gate_step(&g, now += 6666, 16666);
  EXPECT_EQ(g.frames_skipped + uint64_t(drawn), 300u);
  // Frames 4, 7, ..., 298: the first three only build up the first period.
  EXPECT_EQ(drawn, 99);
  frontend_gate_reset(&g, now);
  EXPECT_EQ(g.phase, 0u);
  EXPECT_EQ(g.accum_us, 0);
  EXPECT_FALSE(frontend_gate_step(&g, now + 6666, 16666));
  // A long stall counts as at most 65535 us and carries nothing past a period.
  EXPECT_TRUE(frontend_gate_step(&g, now + 10000000, 16666));
  EXPECT_LE(g.accum_us, 16666);
}

TEST(FrontendGate, DisplayPeriod) {
  EXPECT_EQ(frontend_display_period_us(60), 16666);
  EXPECT_EQ(frontend_display_period_us(144), 6944);
  EXPECT_EQ(frontend_display_period_us(0), 16666);
  EXPECT_EQ(frontend_display_period_us(-5), 16666);
}

TEST(FrontendConvert, BgraRowsToRgbaBytes) {
  // 7 pixels wide (a group of four and three single ones), pitch 9, two rows.
  std::vector<uint32_t> src(9 * 2, 0xDEADBEEF);
  for (int x = 0; x < 7; ++x) {
    src[x] = 0x00112233u + uint32_t(x);
    src[9 + x] = 0x7F000000u | uint32_t(x) << 16 | 0xA0u << 8 | 0x05u;
  }
  std::vector<uint32_t> out(7 * 2, 0);
  frontend_convert_frame(src.data(), 9, 7, 2, out.data());
  const uint8_t* b = reinterpret_cast<const uint8_t*>(out.data());
  for (int x = 0; x < 7; ++x) {
    EXPECT_EQ(b[x * 4 + 0], 0x11);
    EXPECT_EQ(b[x * 4 + 1], 0x22);
    EXPECT_EQ(b[x * 4 + 2], 0x33 + x);
    EXPECT_EQ(b[x * 4 + 3], 0xFF);  // the source's top byte is ignored
    const uint8_t* r = b + 28 + x * 4;
    EXPECT_EQ(r[0], x);
    EXPECT_EQ(r[1], 0xA0);
    EXPECT_EQ(r[2], 0x05);
    EXPECT_EQ(r[3], 0xFF);
  }
}

TEST(FrontendFit, StepsDownToTheUsableArea) {
  struct Case {
    int scale;
    bool bounds;
    int bw, bh, w, h;
  } cases[] = {
      {8, true, 1000, 700, 960, 672},   // room for 3x
      {0, true, 1000, 700, 320, 224},   // scale 0 is 1x
      {1, true, 100, 100, 320, 224},    // 1x even when it does not fit
      {2, false, 0, 0, 640, 448},       // no bounds: the scale as asked
      {12, false, 0, 0, 2560, 1792},    // at most 8x
      {4, true, 1280, 800, 960, 672},   // 4x is 896 tall: one step down
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    frontend_fit_size(320, 224, c.scale, c.bounds, c.bw, c.bh, &w, &h);
    EXPECT_EQ(w, c.w) << c.scale;
    EXPECT_EQ(h, c.h) << c.scale;
  }
  int w = 0, h = 0;
  frontend_fit_size(0, 0, 2, false, 0, 0, &w, &h);  // no native size: 320 x 224
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 448);
}

TEST(FrontendShell, PreemptiveFramesFromTheEnvironment) {
  struct Case {
    const char* text;
    int32_t current, want;
  } cases[] = {{nullptr, 2, 2}, {"7", 2, 2}, {"-1", 2, 2}, {"0", 2, 0},  {"4", -1, 4},
               {"+3", 1, 3},    {"3x", 1, 3}, {"x", 2, 0},  {"99999999999999999999", 2, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(frontend_preemptive_override(c.text, c.current), c.want) << (c.text ? c.text : "(unset)");
}

TEST(FrontendShell, FullscreenModeFromWindowFlags) {
  EXPECT_EQ(frontend_fullscreen_mode_of(0x1001u), 1);
  EXPECT_EQ(frontend_fullscreen_mode_of(0x1001u | 0x2u), 1);
  EXPECT_EQ(frontend_fullscreen_mode_of(0x1u), 2);
  EXPECT_EQ(frontend_fullscreen_mode_of(0x1000u), 0);
  EXPECT_EQ(frontend_fullscreen_mode_of(0x4u), 0);
}

TEST(FrontendShell, EntriesAreInertBeforeInit) {
  const uint32_t px[4] = {};
  frontend_present(px, 2, 2, 2);
  EXPECT_EQ(frontend_state()->frames_presented, 0u);
  EXPECT_EQ(frontend_pause_loop(), 0);
  EXPECT_EQ(frontend_before_tick(nullptr), 0);
  EXPECT_EQ(frontend_handle_event(nullptr), 0);
  EXPECT_EQ(frontend_audio_running(), 0);
  EXPECT_EQ(frontend_target_fps(), 0.0);
  EXPECT_EQ(frontend_init(nullptr, nullptr), 0);
  frontend_shutdown();
  frontend_shutdown();
  EXPECT_FALSE(frontend_state()->initialised);
}

class WindowShot : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tvx_shot_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

TEST_F(WindowShot, BottomUpRowsBecomeAPngOfTopDownRows) {
  // 200 x 120: 120 rows of 601 raw bytes, more than one stored block.
  const int w = 200, h = 120;
  ASSERT_GT(png_raw_size(w, h), kPngStoredBlockMax);
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (int gy = 0; gy < h; ++gy)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(size_t(gy) * w + x) * 4];
      const int top_y = h - 1 - gy;
      p[0] = uint8_t(x);
      p[1] = uint8_t(top_y);
      p[2] = uint8_t((x * 7 + top_y * 3) & 0xFF);
      p[3] = 0x40;  // alpha is not written
    }
  std::string path = dir_ + "/shot.png";
  const std::string want_path = path;
  testing::internal::CaptureStderr();
  EXPECT_EQ(frontend_window_shot_write(&path, rgba.data(), w, h), 1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "[frontend] window shot written to " + want_path + "\n");
  EXPECT_TRUE(path.empty());
  struct stat st {};
  EXPECT_NE(stat((want_path + ".tmp").c_str(), &st), 0);
  int dw = 0, dh = 0, channels = 0;
  unsigned char* img = stbi_load(want_path.c_str(), &dw, &dh, &channels, 3);
  ASSERT_NE(img, nullptr) << stbi_failure_reason();
  EXPECT_EQ(dw, w);
  EXPECT_EQ(dh, h);
  EXPECT_EQ(channels, 3);
  int bad = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = img + (size_t(y) * w + x) * 3;
      bad += p[0] != uint8_t(x) || p[1] != uint8_t(y) || p[2] != uint8_t((x * 7 + y * 3) & 0xFF);
    }
  EXPECT_EQ(bad, 0);
  stbi_image_free(img);
}

TEST_F(WindowShot, UnwritablePathLogsFailedAndClearsTheRequest) {
  const uint8_t rgba[16] = {};
  std::string path = dir_ + "/missing/folder/shot.png";
  const std::string want = "[frontend] window shot FAILED: " + path + "\n";
  testing::internal::CaptureStderr();
  EXPECT_EQ(frontend_window_shot_write(&path, rgba, 2, 2), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
  EXPECT_TRUE(path.empty());
  // No pixels (the read-back buffer could not be had): the same.
  path = dir_ + "/shot.png";
  testing::internal::CaptureStderr();
  EXPECT_EQ(frontend_window_shot_write(&path, nullptr, 2, 2), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("FAILED:"), std::string::npos);
  EXPECT_TRUE(path.empty());
  struct stat st {};
  EXPECT_NE(stat((dir_ + "/shot.png").c_str(), &st), 0);
}

}  // namespace
