// Sound device, per-frame flush and delivery rings. The device tests use
// SDL's dummy audio driver (no sound card): it runs the real callback on
// SDL's audio thread at the device's pace, and a tap shows what it delivered.
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chips/audio_out.h"
#include "chips/audio_wav.h"
#include "chips/fm.h"

namespace {

// --- mixing and volume, no device needed -----------------------------------

struct MixCase {
  const char* name;
  std::vector<int16_t> psg;
  std::vector<FmFrame> fm;  // empty = no FM
  int divisor;
  std::vector<int16_t> want;  // interleaved
};

TEST(AudioMix, Table) {
  const MixCase cases[] = {
      {"full-scale PSG at divisor 8 gives 4095", {32767, -32768}, {}, 8, {4095, 4095, -4096, -4096}},
      {"division truncates toward zero", {-7, 7, -1}, {}, 3, {-2, -2, 2, 2, 0, 0}},
      {"FM stretched by repetition",
       {0, 0, 0, 0, 0, 0, 0, 0},
       {{10, -10}, {20, -20}, {30, -30}},
       1,
       {10, -10, 10, -10, 10, -10, 20, -20, 20, -20, 20, -20, 30, -30, 30, -30}},
      {"PSG plus FM per channel", {800, -800}, {{100, 200}, {300, 400}}, 8, {200, 300, 200, 300}},
      {"clamped high and low", {32767, -32768}, {{32767, 100}, {-32768, -100}}, 1, {32767, 32767, -32768, -32768}},
  };
  for (const MixCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::vector<int16_t> out(tc.psg.size() * 2, 0x7777);
    const size_t n = audio_mix_tick(out.data(), tc.fm.empty() ? nullptr : tc.fm.data(), tc.fm.size(),
                                    tc.psg.data(), tc.psg.size(), tc.divisor);
    EXPECT_EQ(n, tc.psg.size());
    EXPECT_EQ(out, tc.want);
  }
  int16_t out[4];
  const int16_t psg[1] = {5};
  EXPECT_EQ(audio_mix_tick(out, nullptr, 0, psg, 0, 8), 0u);
  EXPECT_EQ(audio_mix_tick(out, nullptr, 0, nullptr, 1, 8), 0u);
}

TEST(AudioMix, MoreThan16384PsgSamplesAreCutAndFmSpreadsOverThem) {
  std::vector<int16_t> psg(20000, 0);
  std::vector<FmFrame> fm(889);
  for (int k = 0; k < 889; ++k) fm[k] = FmFrame{static_cast<int16_t>(k), static_cast<int16_t>(-k)};
  std::vector<int16_t> out(20000 * 2, 0x7777);
  ASSERT_EQ(audio_mix_tick(out.data(), fm.data(), 889, psg.data(), psg.size(), 8), 16384u);
  for (size_t i = 0; i < 16384; ++i) {
    ASSERT_EQ(out[2 * i], static_cast<int16_t>(i * 889 / 16384)) << i;
    ASSERT_EQ(out[2 * i + 1], -static_cast<int16_t>(i * 889 / 16384)) << i;
  }
  EXPECT_EQ(out[2 * 16383], 888);
  EXPECT_EQ(out[2 * 16384], 0x7777);  // nothing written past the cut
}

TEST(AudioMix, VolumeSettingAndScaling) {
  const struct {
    int percent, stored;
  } cases[] = {{100, 256}, {50, 128}, {33, 84}, {0, 0}, {150, 256}, {-5, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(audio_set_volume(c.percent), 0);
    EXPECT_EQ(audio_volume_q8(), c.stored) << c.percent;
  }
  int16_t s[] = {-3, 3, 32767, -32768, 1, -1};
  audio_apply_volume(s, 6, 128);
  const int16_t half[] = {-1, 1, 16383, -16384, 0, 0};
  EXPECT_EQ(0, std::memcmp(s, half, sizeof(s)));
  int16_t u[] = {-3, 32767, -32768};
  audio_apply_volume(u, 3, 256);
  EXPECT_EQ(u[0], -3);
  EXPECT_EQ(u[1], 32767);
  EXPECT_EQ(u[2], -32768);
  audio_set_volume(100);
}

TEST(AudioMix, PsgDivisorAcceptsOneToSixtyFour) {
  audio_set_psg_divisor(8);
  for (int bad : {0, -1, 65, 1000}) {
    audio_set_psg_divisor(bad);
    EXPECT_EQ(audio_psg_divisor(), 8) << bad;
  }
  audio_set_psg_divisor(1);
  EXPECT_EQ(audio_psg_divisor(), 1);
  audio_set_psg_divisor(64);
  EXPECT_EQ(audio_psg_divisor(), 64);
  audio_set_psg_divisor(8);
}

// --- the device ------------------------------------------------------------

struct Tap {
  std::mutex m;
  std::vector<int16_t> frames;
  std::vector<int> counts;
  size_t size() {
    std::lock_guard<std::mutex> l(m);
    return frames.size() / 2;
  }
  std::vector<int16_t> copy() {
    std::lock_guard<std::mutex> l(m);
    return frames;
  }
  void clear() {
    std::lock_guard<std::mutex> l(m);
    frames.clear();
    counts.clear();
  }
  static void fn(void* user, const int16_t* f, int n) {
    Tap* t = static_cast<Tap*>(user);
    std::lock_guard<std::mutex> l(t->m);
    t->frames.insert(t->frames.end(), f, f + 2 * n);
    t->counts.push_back(n);
  }
};

// The bound only guards a hang of the device's thread.
bool wait_until(const std::function<bool()>& pred, int timeout_ms = 120000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return pred();
}

RabStats bridge_stats() {
  RabStats s;
  audio_get_bridge_stats(&s);
  return s;
}

// One tick of a 1 kHz PSG tone (3732 samples at 223,721 Hz), phase kept.
struct Tone {
  double amp;
  uint64_t k = 0;
  std::vector<int16_t> tick() {
    std::vector<int16_t> v(3732);
    for (auto& s : v) s = static_cast<int16_t>(std::lrint(amp * std::sin(2 * M_PI * 1000.0 * k++ / 223721.0)));
    return v;
  }
};

class AudioDevice : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
  void TearDown() override {
    audio_close();
    audio_wav_stop();
    audio_test_set_conceal(1);
    audio_set_volume(100);
    audio_set_psg_divisor(8);
    audio_test_reset_stats();
  }
  void open_with_tap() {
    audio_set_output_tap(nullptr, nullptr);
    testing::internal::CaptureStderr();
    const int r = audio_open(kAudioInternalRate);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(r, 0) << log;
    audio_set_output_tap(&Tap::fn, &tap_);
    open_log_ = log;
  }
  Tap tap_;
  std::string open_log_;
};

TEST_F(AudioDevice, OpensAt48kStereoAndDeliversFullBuffers) {
  open_with_tap();
  EXPECT_EQ(audio_is_open(), 1);
  EXPECT_EQ(audio_device_rate(), 48000);
  EXPECT_NE(open_log_.find("[audio] DRC bridge: 223721 Hz internal -> 48000 Hz device (preroll 200 ms, conceal on)\n"),
            std::string::npos)
      << open_log_;
  ASSERT_TRUE(wait_until([&] { return tap_.size() >= 3 * 1024; }));
  {
    std::lock_guard<std::mutex> l(tap_.m);
    for (int c : tap_.counts) EXPECT_EQ(c, 1024);  // 4096 bytes of s16 stereo per callback
  }
  // Nothing queued: the callback plays silence.
  for (int16_t v : tap_.copy()) ASSERT_EQ(v, 0);
  audio_close();
  EXPECT_EQ(audio_is_open(), 0);
  const size_t after_close = tap_.size();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(tap_.size(), after_close);
  uint64_t pushed = 1, drops = 1;
  audio_get_bridge_counts(&pushed, &drops);
  EXPECT_EQ(pushed, 0u);
  EXPECT_EQ(drops, 0u);
}

TEST_F(AudioDevice, SilentUntilPrerollThenFadesInToTheTone) {
  for (int percent : {100, 50}) {
    SCOPED_TRACE(percent);
    audio_set_psg_divisor(1);
    audio_set_volume(percent);
    open_with_tap();
    Tone tone{16000.0};
    uint32_t frame = 0;
    // About 100 ms queued: below the preroll, so the device hears silence.
    for (int t = 0; t < 6; ++t) {
      auto v = tone.tick();
      audio_push_frame(frame++, 1, nullptr, 0, v.data(), v.size());
    }
    ASSERT_TRUE(wait_until([&] { return tap_.size() >= 6 * 1024; }));
    for (int16_t v : tap_.copy()) ASSERT_EQ(v, 0);
    EXPECT_EQ(bridge_stats().frames_pushed, 6u * 3732);
    // Past 200 ms playback starts.
    for (int t = 0; t < 7; ++t) {
      auto v = tone.tick();
      audio_push_frame(frame++, 1, nullptr, 0, v.data(), v.size());
    }
    auto first_sound = [](const std::vector<int16_t>& f) {
      size_t s = 0;
      while (s < f.size() / 2 && f[2 * s] == 0 && f[2 * s + 1] == 0) ++s;
      return s;
    };
    ASSERT_TRUE(wait_until([&] {
      const auto f = tap_.copy();
      return first_sound(f) + 144 + 9600 < f.size() / 2;
    }));
    const std::vector<int16_t> got = tap_.copy();
    const size_t s = first_sound(got);
    EXPECT_GE(s, 6u * 1024);
    const double amp = 16000.0 * audio_volume_q8() / 256.0;
    // Fade-in over 144 frames (3 ms).
    for (size_t j = 0; j < 144; ++j) ASSERT_LE(std::abs(got[2 * (s + j)]), amp * (j + 1) / 144.0 + 2.0) << j;
    // Then the tone at its level and pitch, the same on both channels.
    int peak = 0, crossings = 0;
    for (size_t j = s + 144; j < s + 144 + 9600; ++j) {
      peak = std::max(peak, std::abs(static_cast<int>(got[2 * j])));
      ASSERT_EQ(got[2 * j], got[2 * j + 1]);
      if ((got[2 * j] >= 0) != (got[2 * (j - 1)] >= 0)) ++crossings;
    }
    EXPECT_NEAR(peak, amp, 0.01 * amp);
    EXPECT_NEAR(crossings, 400, 8);  // 200 ms of 1 kHz
    audio_close();
    tap_.clear();
  }
}

TEST_F(AudioDevice, PauseAndResumeEmptyTheBridge) {
  open_with_tap();
  Tone tone{8000.0};
  for (int t = 0; t < 13; ++t) {
    auto v = tone.tick();
    audio_push_frame(t, 1, nullptr, 0, v.data(), v.size());
  }
  ASSERT_TRUE(wait_until([&] { return bridge_stats().frames_pulled > 4 * 1024; }));
  audio_set_running(0);
  uint64_t pushed = 1, drops = 1;
  audio_get_bridge_counts(&pushed, &drops);
  EXPECT_EQ(pushed, 0u);
  const size_t paused_at = tap_.size();
  // Paused: no callbacks, and a realtime flush pushes nothing (but counts).
  AudioFlushStats before;
  audio_get_flush_stats(&before);
  auto v = tone.tick();
  audio_push_frame(100, 1, nullptr, 0, v.data(), v.size());
  AudioFlushStats after;
  audio_get_flush_stats(&after);
  EXPECT_EQ(after.flushes, before.flushes + 1);
  audio_get_bridge_counts(&pushed, &drops);
  EXPECT_EQ(pushed, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(tap_.size(), paused_at);
  audio_set_running(0);  // already paused: nothing happens
  // Resumed: the preroll starts over, so the device hears silence again.
  audio_set_running(1);
  ASSERT_TRUE(wait_until([&] { return tap_.size() >= paused_at + 3 * 1024; }));
  const std::vector<int16_t> got = tap_.copy();
  for (size_t k = paused_at * 2; k < got.size(); ++k) ASSERT_EQ(got[k], 0) << k;
  // audio_reset empties it as well.
  for (int t = 0; t < 3; ++t) {
    auto w = tone.tick();
    audio_push_frame(200 + t, 1, nullptr, 0, w.data(), w.size());
  }
  audio_get_bridge_counts(&pushed, &drops);
  EXPECT_EQ(pushed, 3u * 3732);
  audio_reset();
  audio_get_bridge_counts(&pushed, &drops);
  EXPECT_EQ(pushed, 0u);
}

TEST_F(AudioDevice, FlushBookkeeping) {
  AudioFlushStats s0, s1;
  std::vector<int16_t> psg(20000, 100);
  std::vector<FmFrame> fm(889, FmFrame{5, 5});
  // Closed: nothing happens at all.
  audio_get_flush_stats(&s0);
  audio_push_frame(1, 1, fm.data(), 889, psg.data(), psg.size());
  audio_get_flush_stats(&s1);
  EXPECT_EQ(0, std::memcmp(&s0, &s1, sizeof(s0)));

  open_with_tap();
  // A PSG count of 0 (or no PSG buffer) changes nothing, not even the stats.
  audio_get_flush_stats(&s0);
  audio_push_frame(1, 1, fm.data(), 889, psg.data(), 0);
  audio_push_frame(1, 1, fm.data(), 889, nullptr, 3732);
  audio_get_flush_stats(&s1);
  EXPECT_EQ(0, std::memcmp(&s0, &s1, sizeof(s0)));

  // More than 16,384 PSG samples are cut.
  audio_push_frame(2, 1, fm.data(), 889, psg.data(), psg.size());
  audio_get_flush_stats(&s1);
  EXPECT_EQ(s1.flushes, s0.flushes + 1);
  EXPECT_EQ(s1.psg_samples_last, 16384u);
  EXPECT_EQ(s1.fm_frames_last, 889u);
  EXPECT_EQ(s1.psg_samples_total, s0.psg_samples_total + 16384);
  EXPECT_EQ(s1.fm_frames_total, s0.fm_frames_total + 889);
  EXPECT_EQ(s1.nonrealtime_flushes, s0.nonrealtime_flushes);
  uint64_t pushed = 0, drops = 0;
  audio_get_bridge_counts(&pushed, &drops);
  EXPECT_EQ(pushed, 16384u);

  // A non-realtime flush mixes and counts but pushes nothing.
  audio_push_frame(3, 0, fm.data(), 888, psg.data(), 3732);
  AudioFlushStats s2;
  audio_get_flush_stats(&s2);
  EXPECT_EQ(s2.flushes, s1.flushes + 1);
  EXPECT_EQ(s2.nonrealtime_flushes, s1.nonrealtime_flushes + 1);
  EXPECT_EQ(s2.psg_samples_last, 3732u);
  EXPECT_EQ(s2.fm_frames_total, s1.fm_frames_total + 888);
  audio_get_bridge_counts(&pushed, &drops);
  EXPECT_EQ(pushed, 16384u);
}

TEST_F(AudioDevice, OverfullPushCountsADroppedFlush) {
  open_with_tap();
  audio_test_reset_stats();
  std::vector<int16_t> psg(16384, 1000);
  testing::internal::CaptureStderr();
  for (int t = 0; t < 5; ++t) audio_push_frame(10 + t, 1, nullptr, 0, psg.data(), psg.size());
  const std::string log = testing::internal::GetCapturedStderr();
  uint64_t pushed = 0, drops = 0;
  audio_get_bridge_counts(&pushed, &drops);
  EXPECT_EQ(pushed, 5u * 16384);
  ASSERT_GT(drops, 0u);  // 82k frames into a 53,727-frame ring
  AudioFlushStats s;
  audio_get_flush_stats(&s);
  EXPECT_GE(s.dropped_flushes, 1u);
  EXPECT_EQ(s.underrun_events, 0u);
  AudioDeliveryEvent ev[8];
  const int n = audio_copy_events(ev, 8);
  ASSERT_EQ(n, static_cast<int>(s.dropped_flushes));
  EXPECT_EQ(ev[n - 1].kind, kAudioEventDrop);
  EXPECT_EQ(ev[n - 1].frame, 14u);
  EXPECT_EQ(ev[n - 1].flush, 4u);
  EXPECT_GE(ev[n - 1].value, 200u);  // queued ms at the flush's entry
  EXPECT_NE(log.find("[AUDIO-DELIVERY] DROP frame=14 flush=4 queued="), std::string::npos) << log;
}

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

TEST_F(AudioDevice, UnderrunsBecomeEventsAfterWarmupAndAreDumped) {
  audio_test_set_conceal(0);  // without concealment a dry ring counts underruns
  open_with_tap();
  EXPECT_NE(open_log_.find("conceal off"), std::string::npos);
  audio_test_reset_stats();
  const int16_t one[1] = {0};
  std::vector<int16_t> psg(16384, 500);
  uint32_t frame = 1000;
  testing::internal::CaptureStderr();
  // 220 ms queued: playback starts and then runs dry.
  for (int t = 0; t < 3; ++t) audio_push_frame(frame++, 1, nullptr, 0, psg.data(), psg.size());
  ASSERT_TRUE(wait_until([] { return bridge_stats().underruns > 0; }));
  // Underruns within the first 30 flushes are not reported.
  while (true) {
    AudioFlushStats s;
    audio_get_flush_stats(&s);
    if (s.flushes >= 30) break;
    audio_push_frame(frame++, 1, nullptr, 0, one, 1);
  }
  AudioFlushStats warm;
  audio_get_flush_stats(&warm);
  EXPECT_EQ(warm.underrun_events, 0u);
  EXPECT_EQ(warm.min_queued_ms, 0xFFFFFFFFu);
  // Now every flush that sees a new underrun count records an event.
  const int kEvents = 101;
  for (int e = 0; e < kEvents; ++e) {
    const uint64_t seen = bridge_stats().underruns;
    ASSERT_TRUE(wait_until([&] { return bridge_stats().underruns != seen; }));
    audio_push_frame(frame++, 1, nullptr, 0, one, 1);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  AudioFlushStats s;
  audio_get_flush_stats(&s);
  EXPECT_EQ(s.underrun_events, static_cast<uint32_t>(kEvents));
  EXPECT_EQ(s.min_queued_ms, 0u);
  // Printed for events 1 to 20 and 100.
  int printed = 0;
  for (size_t p = log.find("[AUDIO-DELIVERY] UNDERRUN"); p != std::string::npos;
       p = log.find("[AUDIO-DELIVERY] UNDERRUN", p + 1))
    ++printed;
  EXPECT_EQ(printed, 21) << log;
  EXPECT_NE(log.find("(event 20)\n"), std::string::npos);
  EXPECT_EQ(log.find("(event 21)\n"), std::string::npos);
  EXPECT_NE(log.find("(event 100)\n"), std::string::npos);
  EXPECT_EQ(log.find("(event 101)\n"), std::string::npos);

  AudioDeliveryEvent ev[5];
  ASSERT_EQ(audio_copy_events(ev, 5), 5);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(ev[k].kind, kAudioEventUnderrun);
    EXPECT_EQ(ev[k].frame, frame - 5 + k);  // the newest five, oldest first
    EXPECT_EQ(ev[k].flush, s.flushes - 5 + k);
    EXPECT_GT(ev[k].value, 0u);  // dt_us since the previous flush
  }

  char tmpl[] = "/tmp/tvx_rings_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string path = dir + "/rings.txt";
  ASSERT_EQ(audio_dump_delivery_rings(path.c_str()), 0);
  const auto lines = read_lines(path);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "# audio delivery rings \xE2\x80\x94 queue depth at flush entry + anomaly events");
  char want[256];
  std::snprintf(want, sizeof(want), "# stats: flushes=%u dropped=0 turbo_dropped=0 underruns=%u min_queued=0",
                s.flushes, s.underrun_events);
  EXPECT_EQ(lines[1], want);
  EXPECT_EQ(lines[2], "# events (oldest first, ring holds last 101 of 101 total):");
  ASSERT_EQ(lines.size(), 3u + 101u + 1u + s.flushes);
  std::snprintf(want, sizeof(want), "EVENT UNDERRUN frame=%u flush=%u dt_us=%u", ev[4].frame, ev[4].flush,
                ev[4].value);
  EXPECT_EQ(lines[3 + 100], want);
  std::snprintf(want, sizeof(want), "# depth ring (oldest first, last %u of %u realtime flushes):", s.flushes,
                s.flushes);
  EXPECT_EQ(lines[104], want);
  EXPECT_EQ(lines[105].rfind("DEPTH frame=1000 queued=0 dt_us=0", 0), 0u) << lines[105];
  EXPECT_EQ(lines.back().rfind("DEPTH frame=" + std::to_string(frame - 1) + " queued=", 0), 0u);
  std::remove(path.c_str());
  rmdir(dir.c_str());
  EXPECT_EQ(audio_dump_delivery_rings("/nonexistent-dir/rings.txt"), -1);
}

TEST_F(AudioDevice, OpenFailsCleanlyWithoutAudioSubsystem) {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  testing::internal::CaptureStderr();
  EXPECT_EQ(audio_open(kAudioInternalRate), -1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.rfind("audio: SDL_OpenAudioDevice failed: ", 0), 0u) << log;
  EXPECT_EQ(audio_is_open(), 0);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
  // A rate the bridge cannot use: the device is closed again.
  testing::internal::CaptureStderr();
  EXPECT_EQ(audio_open(0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "audio: rab_init (DRC bridge) failed\n");
  EXPECT_EQ(audio_is_open(), 0);
  audio_set_running(1);  // closed: all of these do nothing
  audio_reset();
  EXPECT_EQ(audio_queued_bytes(), 0u);
}

}  // namespace
