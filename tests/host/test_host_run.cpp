// The run's parts that stand on their own: window size, debug.ini and the
// choices made from it, the pacer on a fake clock, the benchmark line, and
// the host video's line copy, frame hash, logical size and widescreen
// switches.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "chips/fm.h"
#include "common/hash.h"
#include "core/game_spec.h"
#include "core/glue.h"
#include "core/glue_sched.h"
#include "core/machine.h"
#include "core/view_mod.h"
#include "host/host_run.h"
#include "host/host_run_bench.h"
#include "host/host_settings.h"
#include "host/host_video.h"
#include "host_test_util.h"
#include "platform/dirs.h"
#include "host/host_settings_paths.h"

namespace {

using host_test::TempDir;
using host_test::write_file;

// Checks the host's pieces by calling them directly with small tables of inputs and expected
// results, and compares the text they log through captured standard error. Timing runs on a
// counter that moves only when it is read or slept on, so the pacer's deadlines come out as exact
// numbers. The video tests push one frame through a fixed order: host_prepare_frame, one
// host_on_line per row, host_video_finish_frame, then a read or a present. The machine, the host
// video, the installed game spec and the environment are shared by the whole process, so the
// fixtures and tests put them back when they are done.
TEST(HostWindowSize, FromScaleViewModAndWidescreen) {
  struct Case {
    // A view mod that is also enabled takes its width from the height: 224 x 2 = 448 lines, and
    // 448 x 16 / 9 = 796.4, cut to 796. Otherwise columns decide: each cell adds 8 pixels on both
    // sides, so 8 cells give 320 + 128 = 448 pixels, 252 lines at 16:9, doubled to 896x504. Four
    // cells give 384x216, doubled to 768x432.
    int scale, view_mod, enabled, columns, cells, game_height;
    int w, h;
    const char* label;
  } cases[] = {
      {2, 0, 0, 0, 8, 224, 640, 448, "4:3"},
      {0, 0, 0, 0, 8, 224, 320, 224, "4:3"},        // clamped up to 1
      {12, 0, 0, 0, 8, 224, 2560, 1792, "4:3"},     // clamped down to 8
      {2, 1, 1, 0, 8, 224, 796, 448, "16:9 widescreen"},
      {2, 1, 1, 0, 8, 480, 640, 960, "tall custom view"},
      {2, 1, 0, 1, 8, 224, 896, 504, "16:9 widescreen"},  // view mod off: columns
      {1, 0, 0, 1, 8, 224, 448, 252, "16:9 widescreen"},
      {2, 0, 0, 1, 4, 224, 768, 432, "16:9 widescreen"},
  };
  for (const Case& c : cases) {
    const HostWindowSize s = host_window_size(c.scale, c.view_mod, c.enabled, c.columns, c.cells, c.game_height);
    EXPECT_EQ(s.width, c.w) << c.scale << " " << c.game_height;
    EXPECT_EQ(s.height, c.h) << c.scale << " " << c.game_height;
    EXPECT_STREQ(s.label, c.label);
  }
}

TEST(HostRunConfig, DebugIniTrimsAndKeepsKnownKeys) {
  TempDir dir;
  const std::string path = dir.file("debug.ini");
  // Each line tries one parsing rule: a comment, blanks and tabs around both key and value with a
  // CRLF ending, a value too long for its field, a line without an equals sign, an unknown key,
  // and a key 300 characters long. None of the bad lines may stop the good ones from being read.
  write_file(path,
             "# developer settings\n"
             "  port\t=  5000  \r\n"
             "target_fps=50\n"
             "pacing = accurate \t\n"
             "interlace_display=raw-and-then-some-more-text-beyond-31-characters\n"
             "no equals sign here\n"
             "unknown = 1\n" +
                 std::string(300, 'x') + "=overlong line is skipped\n");
  DebugIni ini;
  ASSERT_EQ(debug_ini_read(path.c_str(), &ini), 1);
  EXPECT_EQ(ini.present, 1);
  EXPECT_EQ(ini.port, 5000);
  EXPECT_DOUBLE_EQ(ini.target_fps, 50.0);
  EXPECT_STREQ(ini.pacing, "accurate");
  // The value is cut to its first 31 characters instead of being dropped, which leaves room for
  // the terminator in a 32-byte field.
  EXPECT_STREQ(ini.interlace_display, "raw-and-then-some-more-text-bey");
  // The same struct is used again on purpose: a missing file must return 0 and also clear the
  // values left from the first read, or the old port 5000 would live on.
  EXPECT_EQ(debug_ini_read(dir.file("none.ini").c_str(), &ini), 0);
  EXPECT_EQ(ini.present, 0);
  EXPECT_EQ(ini.port, 0);
}

TEST(HostRunConfig, InterlaceDisplay) {
  // The option wins over the ini value, and an empty option counts as not given, so the ini value
  // is used. "full" and "expanded" are accepted as other words for raw, and "squash" for tv; an
  // unknown word is reported and gives tv.
  struct Case {
    const char* option;
    const char* ini;
    int raw;
    const char* log;
  } cases[] = {
      {nullptr, nullptr, 0, "[display] interlace_display=tv\n"},
      {"full", "tv", 1, "[display] interlace_display=raw\n"},
      {"", "expanded", 1, "[display] interlace_display=raw\n"},
      {"squash", "raw", 0, "[display] interlace_display=tv\n"},
      {"bob", nullptr, 0,
       "[display] unknown interlace_display=bob (use tv|raw); using tv\n[display] interlace_display=tv\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(host_interlace_select(c.option, c.ini), c.raw);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
  }
}

TEST(HostRunConfig, RatePortAndPacing) {
  // Zero means not set: the first argument wins, then the second, then the default, which is 60000
  // / 1001 or about 59.94 frames a second. The port follows the same order.
  EXPECT_DOUBLE_EQ(host_target_rate(0, 50), 50.0);
  EXPECT_DOUBLE_EQ(host_target_rate(30, 50), 30.0);
  EXPECT_DOUBLE_EQ(host_target_rate(0, 0), 60000.0 / 1001.0);
  EXPECT_EQ(host_debug_port(0, 0), 4382u);
  EXPECT_EQ(host_debug_port(0, 7000), 7000u);
  EXPECT_EQ(host_debug_port(9000, 7000), 9000u);

  // An empty ini value leaves the current mode alone. An unknown option does too, and does not
  // fall back to the ini value: with "turbo" given, "accurate" in the ini and 0 as the current
  // mode, the result stays 0.
  struct Case {
    const char* option;
    const char* ini;
    uint32_t current, want;
    const char* log;
  } cases[] = {
      {"accurate", nullptr, 0, 1, "[pacing] mode=accurate\n"},
      {nullptr, "fiber", 1, 0, "[pacing] mode=fiber\n"},
      {nullptr, "", 1, 1, "[pacing] mode=accurate\n"},
      {"turbo", "accurate", 0, 0,
       "[pacing] unknown mode 'turbo' \xE2\x80\x94 using compiled default\n[pacing] mode=fiber\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(host_pacing_select(c.option, c.ini, c.current), c.want);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
  }
}

// ---- pacer -----------------------------------------------------------------------

struct FakeClock {
  // Counter value in ticks. It starts above zero so that an anchor taken from the clock can be
  // told from a zeroed field.
  uint64_t now = 1000;
  uint64_t spin_step = 1;  // each counter read while spinning advances this much
  std::vector<uint32_t> sleeps;
  // Ticks per second: at one million, a tick is a microsecond and 1 ms is 1,000 ticks.
  uint64_t freq = 1000000;
};

uint64_t fake_now(void* user) {
  FakeClock* c = static_cast<FakeClock*>(user);
  // Returns the value from before the step, so the first read gives exactly what the test put in
  // now. The step itself is what lets a spin loop end, since nothing else moves the clock while
  // the pacer spins.
  uint64_t v = c->now;
  c->now += c->spin_step;
  return v;
}

void fake_sleep(void* user, uint32_t ms) {
  FakeClock* c = static_cast<FakeClock*>(user);
  c->sleeps.push_back(ms);
  // A sleep takes exactly the time asked for: 18 ms at 1,000,000 ticks a second adds 18,000. It is
  // widened to 64 bits before the multiplication so the product cannot overflow 32 bits.
  c->now += uint64_t(ms) * c->freq / 1000;
}

TEST(HostPacer, AverageRateCarriesTheFraction) {
  FakeClock clock;
  // A step that does not divide the period makes the spin overshoot the deadline by varying
  // amounts, which would add up if the next deadline were counted from the moment of return.
  clock.spin_step = 7;
  const HostPacerClock hc{fake_now, fake_sleep, &clock};
  HostPacer p;
  pacer_init(&p, 60000.0 / 1001.0, clock.freq);
  EXPECT_EQ(p.period, 16683u);  // 1,000,000 x 1001 / 60000 = 16683.33...
  const uint64_t first = pacer_wait(&p, &hc);
  uint64_t last = first;
  const int frames = 6000;
  for (int i = 1; i <= frames; ++i) {
    last = pacer_wait(&p, &hc);
    // Frame i may not come back before its exact time, give or take one tick for rounding. For i =
    // 3 the exact time is 50,050 ticks, while three whole periods of 16,683 make only 50,049.
    EXPECT_GE(last + 1, first + uint64_t(std::floor(i * 1001000000.0 / 60000.0)));
  }
  // No drift: 6000 frames take 6000 periods (within one spin step), not
  // 6000 whole-tick periods.
  const double expect = frames * 1001000000.0 / 60000.0;
  // The exact total is 100,100,000 ticks. Adding the whole-tick period 6,000 times would give
  // 100,098,000, which is 2,000 short and far outside the margin of 8, one more than the spin
  // step.
  EXPECT_NEAR(double(last - first), expect, 8.0);
  // It slept to within 2 ms and spun the rest.
  ASSERT_FALSE(clock.sleeps.empty());
  for (uint32_t ms : clock.sleeps) EXPECT_LE(ms, 16u);
}

TEST(HostPacer, LateFrameRestartsTheSchedule) {
  FakeClock clock;
  const HostPacerClock hc{fake_now, fake_sleep, &clock};
  HostPacer p;
  pacer_init(&p, 100.0, clock.freq);  // 10,000 ticks per frame
  pacer_wait(&p, &hc);                 // anchors at 1000; next deadline 11000
  clock.now = 25000;                   // 14,000 late: more than one period
  const uint64_t at = pacer_wait(&p, &hc);
  EXPECT_EQ(at, 25000u);               // presented at once
  EXPECT_EQ(p.deadline, 35000u);       // the schedule counts from this frame
  // Less than a period late: waits for nothing and keeps the schedule.
  clock.now = 39000;
  pacer_wait(&p, &hc);
  // The frame came 4,000 ticks after the 35,000 deadline, less than the 10,000 period, so the next
  // deadline is 35,000 + 10,000. Counting from the frame would have given 49,000.
  EXPECT_EQ(p.deadline, 45000u);
  // A frame that is not paced leaves the pacer unstarted.
  pacer_skip(&p);
  // This is before the old deadline of 45,000. Had pacer_skip kept the schedule, the wait would
  // run on to 45,000; instead it returns at once and anchors anew, giving 51,000.
  clock.now = 41000;
  EXPECT_EQ(pacer_wait(&p, &hc), 41000u);
  EXPECT_EQ(p.deadline, 51000u);
}

TEST(HostPacer, WaitsUntilTheDeadline) {
  FakeClock clock;
  const HostPacerClock hc{fake_now, fake_sleep, &clock};
  HostPacer p;
  pacer_init(&p, 50.0, clock.freq);  // 20 ms
  pacer_wait(&p, &hc);
  // Drops whatever the anchoring call may have slept, so the comparison below sees the second wait
  // alone.
  clock.sleeps.clear();
  uint64_t deadline = p.deadline;  // 20,000 ticks after the anchor, read 1 tick later
  EXPECT_GE(pacer_wait(&p, &hc), deadline);
  // Sleeping 18 ms leaves 1,999 ticks, just under 2 ms, to be spun away one tick per read. A
  // longer sleep would leave less room for a real sleep that wakes late.
  EXPECT_EQ(clock.sleeps, std::vector<uint32_t>{18});  // 19.999 ms left: sleep 18, spin the rest
  // 2 ms or less left: spin only.
  deadline = p.deadline;
  // The deadline is read again because the last wait moved it on by a period. With 1,500 ticks, or
  // 1.5 ms, left, no sleep may be asked for.
  clock.now = deadline - 1500;
  clock.sleeps.clear();
  EXPECT_GE(pacer_wait(&p, &hc), deadline);
  EXPECT_TRUE(clock.sleeps.empty());
}

// ---- benchmark line ----------------------------------------------------------------

TEST(HostBench, LineFormat) {
  // The figures are chosen so the derived ones are easy to check: 600 frames in 0.5 s are 1,200
  // fps and 0.833333 ms each, 600 in 0.25 CPU seconds are 2,400, and 1,200 cycles over 600 frames
  // are 2 each.
  HostBenchFigures f{};
  f.game = "QWIMB";
  f.frames = 600;
  f.seconds = 0.5;
  f.cpu_seconds = 0.25;
  f.cpu_cycles = 1200;
  // The leading zero digit checks that the hash is padded to 16 digits.
  f.state_hash = 0x0123456789ABCDEFull;
  f.audio_hash = 0xFEDCBA9876543210ull;
  f.plane_impl = "SCALAR";
  f.workload_scope = host_bench_scope(1, 0);
  f.requested_frames = 600;
  f.audio_flushes = 3;
  f.mixed_fm_frames = 4;
  f.mixed_psg_frames = 5;
  f.audio_pushed_frames = 6;
  f.audio_overflow_drops = 7;
  f.fm_output_frames = 8;
  char line[1024];
  ASSERT_GT(host_bench_format(line, sizeof line, &f), 0u);
  EXPECT_STREQ(line,
               "TRALVENOX_BENCHMARK {\"game\":\"QWIMB\",\"frames\":600,\"seconds\":0.500000000,\"fps\":1200.000,"
               "\"ms_per_frame\":0.833333,\"cpu_seconds\":0.250000000,\"cpu_fps\":2400.000,\"cpu_cycles\":1200,"
               "\"cycles_per_frame\":2.000,\"state_fnv1a64\":\"0123456789ABCDEF\",\"audio_state_fnv1a64\":"
               "\"FEDCBA9876543210\",\"vdp_plane_impl\":\"SCALAR\",\"workload_scope\":\"uncapped-core\","
               "\"requested_frames\":600,\"complete\":true,\"audio_flushes\":3,\"mixed_fm_frames\":4,"
               "\"mixed_psg_frames\":5,\"audio_pushed_frames\":6,\"audio_overflow_drops\":7,\"fm_output_frames\":8}\n");
  // Incomplete, no time, no id.
  f.game = nullptr;
  // requested_frames is still 600 from above, so no frames done makes the line incomplete. Zero
  // frames, zero seconds and negative CPU seconds would each spoil a division; the rates must
  // print as 0.000 instead, because JSON has no way to write infinity or NaN.
  f.frames = 0;
  f.seconds = 0;
  f.cpu_seconds = -1;
  f.workload_scope = host_bench_scope(0, 1);
  ASSERT_GT(host_bench_format(line, sizeof line, &f), 0u);
  const std::string s = line;
  EXPECT_NE(s.find("\"game\":\"game\""), std::string::npos);
  EXPECT_NE(s.find("\"fps\":0.000,\"ms_per_frame\":0.000000"), std::string::npos);
  EXPECT_NE(s.find("\"cpu_fps\":0.000"), std::string::npos);
  EXPECT_NE(s.find("\"workload_scope\":\"uncapped-runtime\""), std::string::npos);
  EXPECT_NE(s.find("\"complete\":false"), std::string::npos);
  EXPECT_STREQ(host_bench_scope(0, 0), "paced-runtime");
  // 40 bytes cannot hold the line. The result is 0 and an empty string, so a caller that prints
  // the buffer never puts out half a JSON object.
  EXPECT_EQ(host_bench_format(line, 40, &f), 0u);
  EXPECT_STREQ(line, "");
}

// A frame counts as FM output when its samples move: a silent chip holds
// one level (0, or its DAC's offset), which is not sound.
TEST(HostBench, FmAudibleTakesAnySampleThatMoves) {
  // Silence at zero, at an equal offset on both sides, and at a different level left and right:
  // being unlike zero, or left unlike right, must not count as movement.
  for (const FmFrame level : {FmFrame{0, 0}, FmFrame{170, 170}, FmFrame{-3, 5}}) {
    const std::vector<FmFrame> held(889, level);
    EXPECT_EQ(host_bench_fm_audible(held.data(), held.size()), 0) << level.left;
    struct Case {
      size_t at;
      FmFrame value;
    };
    // The changes sit in the first frame, the last and in between, on one side at a time, as small
    // as 1 and as large as 16 bits allow. A scan that leaves out either end or either side would
    // miss one of them.
    for (const Case& c : {Case{0, {1, 0}}, Case{888, {0, -1}}, Case{444, {-32768, 0}}, Case{7, {0, 32767}}}) {
      std::vector<FmFrame> f = held;
      // The sum is made in int and cut back to 16 bits, so large changes wrap: 170 + 32767 = 32937
      // becomes -32599. The result still differs from the held level, which is all the test needs.
      f[c.at] = FmFrame{int16_t(level.left + c.value.left), int16_t(level.right + c.value.right)};
      EXPECT_EQ(host_bench_fm_audible(f.data(), f.size()), 1) << c.at;
      // Outside the counted frames it does not count.
      if (c.at > 0) {
        // Passing c.at as the count puts the changed frame just past the end. Index 0 is left out
        // because its count would be an empty buffer, which is tried on its own below.
        EXPECT_EQ(host_bench_fm_audible(f.data(), c.at), 0) << c.at;
      }
    }
  }
  const FmFrame one{9, 9};
  EXPECT_EQ(host_bench_fm_audible(&one, 1), 0) << "one frame does not move";
  EXPECT_EQ(host_bench_fm_audible(nullptr, 0), 0);
}

// ---- host video ------------------------------------------------------------------------

class HostVideo : public testing::Test {
 protected:
  // The video state is global, so it is reset here as well as in TearDown: a test must not start
  // from what another one left.
  void SetUp() override {
    host_video_reset();
    machine_init();
    g_machine.vdp.reg[12] = 0x81;  // H40: 320 pixels
  }
  void TearDown() override {
    // The renderer goes first because a software renderer draws into the surface's pixels and must
    // not outlive them.
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    host_video_reset();
  }
  // Draws into memory, so no window is needed; 640x448 is twice the 320x224 frame. Returns null
  // when either object cannot be made. Both pointers are overwritten without being freed, so a
  // test calls it once or frees the old pair first.
  SDL_Renderer* software_renderer() {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, 640, 448, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    return renderer_;
  }
  // Gives every pixel a colour that names its place: row in bits 12 and up, column in the low 12
  // bits, opaque alpha. Pixel (7, 100) is 0xFF064007. A misplaced row or column therefore shows up
  // as a wrong value.
  void render_lines(int count, int width) {
    std::vector<uint32_t> line(static_cast<size_t>(width));
    for (int y = 0; y < count; ++y) {
      for (int x = 0; x < width; ++x) line[size_t(x)] = 0xFF000000u | uint32_t(y) << 12 | uint32_t(x);
      // One buffer serves all rows and is gone when this returns, so the host has to copy the
      // pixels during the call.
      host_on_line(nullptr, y, line.data(), width);
    }
  }
  // Both are owned by the fixture and freed in TearDown; null means not made.
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

TEST_F(HostVideo, LinesLandInTheFrameAndTheHashCoversTheFrameOnly) {
  host_prepare_frame();
  render_lines(224, 320);
  host_video_finish_frame();
  const HostFrame f = host_video_frame();
  EXPECT_EQ(f.width, 320);
  EXPECT_EQ(f.height, 224);
  EXPECT_EQ(f.pitch, kHostFramePitch);
  EXPECT_EQ(f.pixels[100 * f.pitch + 7], 0xFF000000u | 100u << 12 | 7u);
  uint64_t h = kFnvPublishedBasis;
  // Builds the expected hash row by row, 320 pixels of 4 bytes each, and steps by the pitch so the
  // unused end of a row stays out. Rows are chained in order, so swapped rows would change the
  // result.
  for (int y = 0; y < 224; ++y) h = fnv1a64_update(h, f.pixels + y * f.pitch, 320 * 4);
  EXPECT_EQ(frame_hash(), h);
  // Pixels beyond the frame width (the rest of the pitch) do not count.
  const_cast<uint32_t*>(f.pixels)[5 * f.pitch + 400] ^= 1;
  EXPECT_EQ(frame_hash(), h);
  // Lines past the buffer are ignored.
  std::vector<uint32_t> line(320, 0x12345678);
  // The first row past the end and the one before the start: the hash must not move, which shows
  // that neither was written into the frame.
  host_on_line(nullptr, kHostFrameRows, line.data(), 320);
  host_on_line(nullptr, -1, line.data(), 320);
  EXPECT_EQ(frame_hash(), h);
}

TEST_F(HostVideo, InterlacedFramesHalveTheLogicalHeightOnTheTvDisplay) {
  SDL_Renderer* r = software_renderer();
  ASSERT_NE(r, nullptr) << SDL_GetError();
  // H40, interlace mode 2: 448 lines.
  g_machine.vdp.reg[12] = 0x81 | 0x06;
  g_machine.vdp.reg[1] = 0x40;
  ASSERT_EQ(vdp_screen_height(&g_machine.vdp), 448);
  // The frame keeps all 448 lines in both passes; only the size it is shown at differs. Both
  // passes use the same renderer, so the second must replace the logical height of 224 that the
  // first one set.
  for (int raw : {0, 1}) {
    host_video_set_interlace_raw(raw);
    host_prepare_frame();
    render_lines(448, 320);
    host_video_finish_frame();
    EXPECT_EQ(host_video_frame().height, 448);
    host_set_logical_size(r);
    int w = 0, h = 0;
    SDL_RenderGetLogicalSize(r, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, raw ? 448 : 224);
  }
}

TEST_F(HostVideo, PresentCopiesTheFrameIntoTheTexture) {
  SDL_Renderer* r = software_renderer();
  ASSERT_NE(r, nullptr) << SDL_GetError();
  SDL_Texture* texture =
      SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kHostFramePitch, kHostFrameRows);
  ASSERT_NE(texture, nullptr);
  // The address of the pointer is handed over, not the texture itself, because the host can put a
  // larger texture in its place, as the canvas test below shows.
  host_video_attach(r, &texture);
  host_prepare_frame();
  render_lines(224, 320);
  host_video_finish_frame();
  int calls = 0;
  host_present_frame([](void* user) { ++*static_cast<int*>(user); }, &calls);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(host_video_presented(), host_video_frame().pixels);
  // The logical size is the frame; the window-sized surface shows it scaled
  // by two: pixel (7, 100) of the frame covers (14..15, 200..201).
  const uint32_t* px = static_cast<const uint32_t*>(surface_->pixels);
  // SDL gives the pitch in bytes; the index below counts 4-byte pixels.
  const int pitch = surface_->pitch / 4;
  // Looks at the last of the four surface pixels that frame pixel (7, 100) covers, so a scale
  // other than two would land on a neighbour. The mask leaves alpha out.
  EXPECT_EQ(px[201 * pitch + 15] & 0xFFFFFF, (100u << 12 | 7u) & 0xFFFFFF);
  // Must come before TearDown: destroying a renderer frees its textures too, and this pointer
  // would then be stale.
  SDL_DestroyTexture(texture);
}

TEST_F(HostVideo, WidescreenRequestFromTheEnvironment) {
  // Letter case does not matter, and "1" is the one number that turns it on. Anything else in the
  // table, the empty string included, leaves the request off.
  struct Case {
    const char* value;
    int on;
  } cases[] = {{"on", 1}, {"ON", 1}, {"Yes", 1}, {"1", 1}, {"true", 1}, {"no", 0}, {"off", 0}, {"2", 0}, {"", 0}};
  host_settings_defaults();
  for (const Case& c : cases) {
    // Clears the request of the case before, so an "off" result comes from this value and is not
    // left over.
    host_video_reset();
    setenv("TRALVEN_WIDESCREEN", c.value, 1);
    testing::internal::CaptureStderr();
    host_widescreen_env();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(host_ws_request(), c.on) << c.value;
  }
  unsetenv("TRALVEN_WIDESCREEN");
  host_video_reset();
  setenv("TRALVEN_WIDESCREEN_COLUMNS", "5", 1);
  setenv("TRALVEN_WS_BARS", "stripes", 1);
  testing::internal::CaptureStderr();
  host_widescreen_env();
  // The whole text is compared, so the valid column count beside the bad bar style must log
  // nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[VIDEO-WIDESCREEN] unknown TRALVEN_WS_BARS=stripes (use black|backdrop); using black\n");
  EXPECT_EQ(host_ws_cells(), 5);
  // The environment belongs to the process; left set, these would reach the tests that run later.
  unsetenv("TRALVEN_WIDESCREEN_COLUMNS");
  unsetenv("TRALVEN_WS_BARS");
}

// ---- view mods and column widescreen ------------------------------------------------------

struct ModProbe {
  int height = 0;        // answer of the height operation
  int canvas = 0;        // answer of the canvas-width operation
  // What the compose operation was last called with. The tests compare these with the frame's
  // size, pitch and row count, and the call count shows when it ran.
  int compose_calls = 0;
  int compose_w = 0, compose_h = 0, compose_pitch = 0, compose_n = 0;
  // Pixels asked of the line-copy operation in its last call; 0 after a reset means it was not
  // called.
  int copy_dst_count = 0;
};
ModProbe g_probe;

// The entries are plain function pointers and so cannot capture anything, which is why their
// answers and records go through g_probe. They are given by position: the order must stay that of
// ViewModOps, and a null marks an operation this mod does not have.
const ViewModOps kProbeOps = {
    [](const char*) { return 1; },
    []() { return 1; },
    []() { return g_probe.canvas; },
    [](const VdpState*, int, const uint32_t*, int, uint32_t* dst, int dst_count) {
      g_probe.copy_dst_count = dst_count;
      for (int i = 0; i < dst_count; ++i) dst[i] = 0xFF00FF00u;
    },
    nullptr,
    [](int, int) { return g_probe.height; },
    [](const VdpState*, const uint32_t* src, int, int width, int height, uint32_t* dst, int pitch, int n) {
      ++g_probe.compose_calls;
      g_probe.compose_w = width;
      g_probe.compose_h = height;
      g_probe.compose_pitch = pitch;
      g_probe.compose_n = n;
      // Writes just the first pixel of each row, as the first source pixel plus the row number.
      // render_lines makes that source pixel 0xFF000000, so row 479 must begin with 0xFF000000 +
      // 479.
      for (int y = 0; y < n; ++y) dst[size_t(y) * pitch] = src[0] + uint32_t(y);
    },
    nullptr,
};

class HostVideoMods : public HostVideo {
 protected:
  void SetUp() override {
    HostVideo::SetUp();
    // g_probe outlives each test, so its answers and counts start from zero here.
    g_probe = ModProbe{};
    spec_.view_mod = &kProbeOps;
    profile_.stack_top = profile_.service_sp = 0x1000000;
  }
  void TearDown() override {
    // Uninstalled before the fixture goes away: the installed spec and profile are the fixture's
    // own members, and the host goes on reading them after install().
    game_spec_install(nullptr, nullptr);
    unsetenv("TRALVEN_FORCE_MAX_TEXTURE_W");
    HostVideo::TearDown();
  }
  void install() { game_spec_install(&spec_, &profile_); }
  GameSpec spec_{};
  GameProfile profile_{};
};

TEST_F(HostVideoMods, TallerFrameIsComposedAndCappedAt480) {
  install();
  g_probe.height = 520;
  EXPECT_EQ(host_game_height(), 480);
  host_video_set_gl_path(1);
  host_prepare_frame();
  render_lines(224, 320);
  EXPECT_EQ(g_probe.compose_calls, 1);  // after the last native line
  host_video_finish_frame();
  // Finishing the frame must not compose it a second time; the last native line has already done
  // so.
  EXPECT_EQ(g_probe.compose_calls, 1);
  EXPECT_EQ(g_probe.compose_w, 320);
  EXPECT_EQ(g_probe.compose_h, 224);
  EXPECT_EQ(g_probe.compose_pitch, kHostFramePitch);
  EXPECT_EQ(g_probe.compose_n, 480);
  const HostFrame f = host_video_frame();
  EXPECT_EQ(f.width, 320);
  EXPECT_EQ(f.height, 480);
  EXPECT_EQ(f.pixels[479 * f.pitch], 0xFF000000u + 479u);
  // A height no taller than the screen asks for nothing.
  g_probe.height = 224;
  host_prepare_frame();
  render_lines(224, 320);
  host_video_finish_frame();
  EXPECT_EQ(host_video_frame().height, 224);
  // Still 1 after a second frame: at 224, the native height, the mod's compose is skipped
  // altogether.
  EXPECT_EQ(g_probe.compose_calls, 1);
}

TEST_F(HostVideoMods, CanvasWidthWithTextureLimits) {
  struct Case {
    int canvas;
    const char* force;
    int width, pitch;
  } cases[] = {
      {300, nullptr, 320, 512},  // narrower than the console: the normal path
      {400, nullptr, 400, 512},  // fits the buffers
      {640, nullptr, 640, 640},  // grows the buffers and the texture
      {640, "400", 400, 512},
      {640, "300", 320, 512},    // capped below 320: no custom canvas
  };
  install();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.canvas);
    // Runs before the texture is made and attached, so buffers grown to 640 by one case do not
    // give the next one a pitch of 640.
    host_video_reset();
    if (c.force) {
      setenv("TRALVEN_FORCE_MAX_TEXTURE_W", c.force, 1);
    } else {
      unsetenv("TRALVEN_FORCE_MAX_TEXTURE_W");
    }
    // The renderer is kept for all cases; calling software_renderer again would lose the pointers
    // to the first pair without freeing them.
    if (!renderer_) {
      ASSERT_NE(software_renderer(), nullptr);
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             kHostFramePitch, kHostFrameRows);
    // Remembers the texture handed over, so a change made through the attached address can be
    // seen.
    SDL_Texture* const first = texture;
    host_video_attach(renderer_, &texture);
    g_probe.canvas = c.canvas;
    g_probe.copy_dst_count = 0;
    host_prepare_frame();
    render_lines(224, 320);
    host_video_finish_frame();
    const HostFrame f = host_video_frame();
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.pitch, c.pitch);
    // Copies exactly the final width, after any texture limit: 400 when 640 is capped to 400. At
    // 320 the mod's copy is not called, so the cleared count stays 0.
    EXPECT_EQ(g_probe.copy_dst_count, c.width > 320 ? c.width : 0);
    if (c.pitch != kHostFramePitch) {
      EXPECT_NE(texture, first);  // the old one was destroyed
      int w = 0;
      SDL_QueryTexture(texture, nullptr, nullptr, &w, nullptr);
      EXPECT_EQ(w, c.pitch);
    }
    // Frees whichever texture is current, the first one or its replacement.
    SDL_DestroyTexture(texture);
    // The host was given the address of a variable local to this loop body, so it is made to
    // forget it before the variable goes out of scope.
    host_video_reset();
  }
}

// A cell widens the picture by 16 pixels. At 224 lines a 1920x1080 window is about 398 pixels
// wide, 78 more than 320, which is close to 5 cells. 3440x1440 has room for 13 but gets 12, and
// 640x480 has no room to spare yet still gets 1.
TEST_F(HostVideoMods, FitModeChoosesCellsFromTheWindow) {
  struct Case {
    int w, h, cells;
  } cases[] = {{1920, 1080, 5}, {3440, 1440, 12}, {640, 480, 1}};
  for (const Case& c : cases) {
    host_video_reset();
    // The pair is rebuilt by hand because each case needs its own window size, and the old one has
    // to be freed first.
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    ASSERT_NE(renderer_, nullptr);
    host_video_attach(renderer_, nullptr);
    host_context()->view_mode = 2;
    // The cells are chosen while presenting, from the renderer's size, so no frame has to be
    // rendered beforehand. It also turns the widescreen request on, as nothing else here does.
    host_present_frame(nullptr, nullptr);
    EXPECT_EQ(host_ws_cells(), c.cells) << c.w << "x" << c.h;
    EXPECT_EQ(host_ws_request(), 1);
  }
}

TEST_F(HostVideoMods, ColumnWidescreenFollowsTheProfile) {
  profile_.ws_capable = 1;
  profile_.ws_columns_addr = 0xFF1000;
  profile_.ws_flag_addr = 0xFF1002;
  profile_.mode_addr = 0xFF1004;
  // Mode 3 is the one mode listed as widescreen, so the step with mode 2 below must switch the
  // columns off although they are still requested.
  profile_.ws_modes[0] = 3;
  profile_.ws_mode_count = 1;
  spec_.view_mod = nullptr;
  install();
  host_ws_set_request(1);
  // 8 cells of 8 pixels are the 64 columns expected below.
  host_ws_set_cells(8);
  EXPECT_EQ(host_column_widescreen_active(), 1);
  struct Step {
    uint8_t mode;
    uint16_t columns;
    uint8_t flag;
  } steps[] = {{3, 64, 1}, {2, 0, 0}, {3, 64, 1}};
  for (const Step& s : steps) {
    glue_poke8(0xFF1004, s.mode);
    // Cleared before every frame, so a 1 found afterwards was written by this host_prepare_frame.
    glue_poke8(0xFF1002, 0);
    host_prepare_frame();
    EXPECT_EQ(g_sched.ws_column_count, s.columns);
    EXPECT_EQ(glue_peek16(0xFF1000), s.columns);
    // The flag byte is set when columns come on, not while they stay on.
    EXPECT_EQ(glue_peek8(0xFF1002), s.flag);
  }
  glue_poke8(0xFF1002, 0);
  host_prepare_frame();  // still on: the flag is left alone
  EXPECT_EQ(glue_peek8(0xFF1002), 0);
  // Not capable: nothing, whatever is requested.
  profile_.ws_capable = 0;
  // The profile is changed after install() and not installed again, so the host must read it
  // afresh for each frame.
  host_prepare_frame();
  EXPECT_EQ(g_sched.ws_column_count, 0u);
  EXPECT_EQ(host_column_widescreen_active(), 0);
}

// ---- hotkeys ---------------------------------------------------------------------------

class HostRunKeys : public testing::Test {
 protected:
  void SetUp() override {
    // Points the state folder at the temporary one, so slot files are looked for there and not
    // among the user's own saves.
    DirsSources src{"/opt/tvx/tralvenox", nullptr, dir_.path().c_str(), nullptr};
    dirs_resolve_from(&src);
    host_data_folder_reset();
    run_.running = 1;
  }
  void TearDown() override {
    dirs_reset();
    host_data_folder_reset();
  }
  // Sends one key press through the real event handler and returns what it logged. pending_ is a
  // member and is not cleared between calls, so a request stays until a test resets it or another
  // key replaces it.
  std::string key(SDL_Scancode sc, Uint16 mod, int repeat) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.keysym.mod = mod;
    e.key.repeat = Uint8(repeat);
    testing::internal::CaptureStderr();
    host_run_handle_event(&run_, &e, &pending_);
    return testing::internal::GetCapturedStderr();
  }
  TempDir dir_;
  HostRun run_{};
  int pending_ = 0;
};

TEST_F(HostRunKeys, SlotKeysAndPickerRequests) {
  // The folder is empty, so no slot can really load; the log line naming the slot's path is what
  // shows which slot a key chose.
  const std::string slot1 = dir_.file("native_save_1.bin");
  // F1 loads slot 1, again on every repeat.
  for (int repeat : {0, 1, 1}) {
    const std::string err = key(SDL_SCANCODE_F1, 0, repeat);
    EXPECT_NE(err.find(slot1), std::string::npos) << err;
    EXPECT_NE(err.find("[LOAD]"), std::string::npos) << err;
  }
  EXPECT_EQ(pending_, 0);
  // F7 and F8, first press without Shift or Ctrl: the pickers.
  key(SDL_SCANCODE_F7, 0, 0);
  EXPECT_EQ(pending_, 2);
  key(SDL_SCANCODE_F8, 0, 0);
  EXPECT_EQ(pending_, 1);
  // Cleared so that the zero checked after the next two keys proves they asked for no picker.
  pending_ = 0;
  // Repeated, or with Ctrl: slots 7 and 8.
  EXPECT_NE(key(SDL_SCANCODE_F7, 0, 1).find(dir_.file("native_save_7.bin")), std::string::npos);
  // Ctrl sends even a first press to the slot, where the plain first press above opened a picker.
  EXPECT_NE(key(SDL_SCANCODE_F8, KMOD_LCTRL, 0).find(dir_.file("native_save_8.bin")), std::string::npos);
  EXPECT_EQ(pending_, 0);
  // Keys that are no hotkey do nothing.
  EXPECT_EQ(key(SDL_SCANCODE_F10, 0, 0), "");
  EXPECT_EQ(key(SDL_SCANCODE_A, 0, 0), "");
  // Without a software menu Escape opens nothing and stays quiet.
  EXPECT_EQ(key(SDL_SCANCODE_ESCAPE, 0, 0), "");
  // None of the keys so far may end the run; just the quit event below clears the flag.
  EXPECT_EQ(run_.running, 1);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  testing::internal::CaptureStderr();
  host_run_handle_event(&run_, &quit, &pending_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[session] SDL_QUIT received\n");
  EXPECT_EQ(run_.running, 0);
}

}  // namespace
