// Speed and audio: the effective speed, the target rate, whether the sound
// device runs (and that the host hears of each change once), the per-tick
// audio treatment (silence, reversal, thinning) and the tick-rate display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "frontend/frontend_speed.h"

namespace {

constexpr double kNtscRate = 60000.0 / 1001.0;

// One speed configuration: base, toggle and hold with their settings.
struct SpeedSetup {
  int32_t base;
  bool max_on;
  int32_t max_percent;
  bool held;
  int32_t ff_percent;
};

void apply(const SpeedSetup& s, FrontendSpeedState* st, RuntimePrefs* p) {
  st->base_speed_percent = s.base;
  st->max_speed_on = s.max_on;
  st->fast_forward_held = s.held;
  p->speed_max_percent = s.max_percent;
  p->speed_fast_forward_percent = s.ff_percent;
}

constexpr int32_t U = kSpeedUnlimited;
constexpr SpeedSetup kNormal{100, false, U, false, 250};
constexpr SpeedSetup kHold250{100, false, U, true, 250};
constexpr SpeedSetup kHalf{50, false, U, false, 250};
constexpr SpeedSetup kUnlimited{100, true, U, false, 250};

// --- effective speed --------------------------------------------------------

struct EffectiveCase {
  SpeedSetup setup;
  int32_t expected;
};

TEST(FrontendSpeed, EffectiveSpeedTable) {
  const EffectiveCase cases[] = {
      {{100, false, U, false, 250}, 100},
      {{0, false, U, false, 250}, 100},     // not set counts as 100
      {{-20, false, U, false, 250}, 100},
      {{50, false, U, false, 250}, 50},
      {{500, false, U, false, 250}, 500},
      {{100, true, U, false, 250}, U},      // toggle, unlimited
      {{100, false, U, true, 250}, 250},    // hold
      {{200, false, U, true, 150}, 200},    // hold below the base leaves the base
      {{300, true, 200, false, 250}, 300},  // toggle below the base leaves the base
      {{100, true, 400, true, 250}, 400},   // both: the larger wins
      {{100, true, 150, true, 250}, 250},
      {{100, true, U, true, 250}, U},
      {{50, true, 110, false, 250}, 110},
      {{100, false, 400, false, 1000}, 100},  // settings alone change nothing
  };
  for (const auto& c : cases) {
    FrontendSpeedState st;
    RuntimePrefs p;
    apply(c.setup, &st, &p);
    EXPECT_EQ(frontend_speed_effective(st, p), c.expected)
        << "base " << c.setup.base << " max_on " << c.setup.max_on << " held " << c.setup.held;
  }
}

TEST(FrontendSpeed, InstanceUsesFrontendSettings) {
  FrontendSpeedState* st = frontend_speed_state();
  const RuntimePrefs saved = *runtime_prefs();
  frontend_speed_reset(st);
  EXPECT_EQ(st->base_speed_percent, 100);
  EXPECT_EQ(st->audio_running_last, -1);
  EXPECT_EQ(frontend_effective_speed_percent(), 100);
  runtime_prefs()->speed_fast_forward_percent = 300;
  st->fast_forward_held = true;
  EXPECT_EQ(frontend_effective_speed_percent(), 300);
  frontend_speed_reset(st);
  *runtime_prefs() = saved;
}

// --- target rate ---------------------------------------------------------------

struct TargetCase {
  double host_fps;
  SpeedSetup setup;
  double expected;
};

TEST(FrontendSpeed, TargetFpsTable) {
  const TargetCase cases[] = {
      {kNtscRate, kNormal, 59.94005994005994},
      {kNtscRate, kHold250, 149.85014985014985},
      {kNtscRate, kHalf, 29.97002997002997},
      {kNtscRate, kUnlimited, 0.0},  // unpaced
      {kNtscRate, {100, true, 400, false, 250}, 239.76023976023976},
      {0.0, kNormal, 60.0},           // host gave no rate
      {-5.0, {200, false, U, false, 250}, 120.0},
      {50.0, {10, false, U, false, 250}, 5.0},
      {0.0, kUnlimited, 0.0},
  };
  for (const auto& c : cases) {
    FrontendSpeedState st;
    RuntimePrefs p;
    st.frames_per_second = c.host_fps;
    apply(c.setup, &st, &p);
    EXPECT_NEAR(frontend_speed_target_fps(st, p), c.expected, 1e-9)
        << "host " << c.host_fps << " base " << c.setup.base;
  }
}

// --- sound device running ------------------------------------------------------

struct RunningCase {
  bool muted;
  int32_t mode;
  SpeedSetup setup;
  int expected;
};

TEST(FrontendSpeed, AudioWantedTable) {
  const RunningCase cases[] = {
      {true, 1, kNormal, 0},  // muted: off at any speed
      {true, 1, kHold250, 0},
      {true, 1, kHalf, 0},
      {true, 2, kUnlimited, 0},
      {false, 0, kNormal, 1},  // exactly 100: on whatever the mode
      {false, 1, kNormal, 1},
      {false, 2, kNormal, 1},
      {false, 0, kHold250, 0},  // Mute
      {false, 1, kHold250, 1},
      {false, 2, kHold250, 1},
      {false, 0, kUnlimited, 0},
      {false, 1, kUnlimited, 0},  // unlimited: always paused
      {false, 2, kUnlimited, 0},
      {false, 0, kHalf, 0},
      {false, 1, kHalf, 1},  // slow: Normal Pitch only
      {false, 2, kHalf, 0},
  };
  for (const auto& c : cases) {
    FrontendSpeedState st;
    RuntimePrefs p;
    p.audio_muted = c.muted;
    p.audio_fast_forward = c.mode;
    apply(c.setup, &st, &p);
    EXPECT_EQ(frontend_speed_audio_wanted(st, p), c.expected)
        << "muted " << c.muted << " mode " << c.mode << " base " << c.setup.base;
  }
}

std::vector<int> g_reported;
void record_running(int running) { g_reported.push_back(running); }

TEST(FrontendSpeed, RunningChangesReportedOnce) {
  FrontendSpeedState st;
  RuntimePrefs p;
  st.set_audio_running = record_running;
  g_reported.clear();

  // The first call always reaches the host, then only changes do.
  EXPECT_EQ(frontend_speed_audio_running(&st, p), 1);
  EXPECT_EQ(frontend_speed_audio_running(&st, p), 1);
  EXPECT_EQ(g_reported, (std::vector<int>{1}));

  st.max_speed_on = true;  // unlimited: paused
  EXPECT_EQ(frontend_speed_audio_running(&st, p), 0);
  EXPECT_EQ(frontend_speed_audio_running(&st, p), 0);
  p.audio_muted = true;  // still off: no new report
  EXPECT_EQ(frontend_speed_audio_running(&st, p), 0);
  EXPECT_EQ(g_reported, (std::vector<int>{1, 0}));

  st.max_speed_on = false;
  p.audio_muted = false;
  EXPECT_EQ(frontend_speed_audio_running(&st, p), 1);
  EXPECT_EQ(frontend_speed_audio_running(&st, p), 1);
  EXPECT_EQ(g_reported, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(st.audio_running_last, 1);
}

TEST(FrontendSpeed, FirstReportMayBeOff) {
  FrontendSpeedState st;
  RuntimePrefs p;
  p.audio_muted = true;
  st.set_audio_running = record_running;
  g_reported.clear();
  EXPECT_EQ(frontend_speed_audio_running(&st, p), 0);
  EXPECT_EQ(frontend_speed_audio_running(&st, p), 0);
  EXPECT_EQ(g_reported, (std::vector<int>{0}));
}

TEST(FrontendSpeed, RunningWithoutHostCallback) {
  FrontendSpeedState st;
  RuntimePrefs p;
  g_reported.clear();
  EXPECT_EQ(frontend_speed_audio_running(&st, p), 1);
  EXPECT_EQ(st.audio_running_last, -1);  // nothing was reported
  // Once the callback is there, the host learns the state at the next call.
  st.set_audio_running = record_running;
  EXPECT_EQ(frontend_speed_audio_running(&st, p), 1);
  EXPECT_EQ(g_reported, (std::vector<int>{1}));
  EXPECT_EQ(frontend_speed_audio_running(nullptr, p), 0);
}

// --- audio_decimate ---------------------------------------------------------------

int16_t sample_value(size_t frame, size_t channel) { return int16_t(frame * 10 + channel + 1); }

std::vector<int16_t> make_samples(size_t frames, int channels) {
  std::vector<int16_t> v(frames * size_t(channels > 0 ? channels : 1));
  const size_t ch = size_t(channels > 0 ? channels : 1);
  for (size_t f = 0; f < frames; ++f)
    for (size_t c = 0; c < ch; ++c) v[f * ch + c] = sample_value(f, c);
  return v;
}

struct DecimateCase {
  size_t count;
  int channels;
  double factor;
  std::vector<size_t> kept;  // source frame of each kept frame
};

TEST(FrontendSpeed, DecimateTable) {
  const DecimateCase cases[] = {
      {7, 2, 2.5, {0, 2}},
      {7, 1, 2.5, {0, 2}},
      {10, 2, 2.5, {0, 2, 5, 7}},  // 4 of every 10
      {10, 1, 3.0, {0, 3, 6}},
      {10, 2, 1.01, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {9, 1, 4.5, {0, 4}},
      {3, 1, 4.0, {}},  // fewer frames than one step: nothing kept
      {1, 2, 2.0, {}},
      {20, 2, 10.0, {0, 10}},
  };
  for (const auto& c : cases) {
    std::vector<int16_t> v = make_samples(c.count, c.channels);
    const size_t n = audio_decimate(v.data(), c.count, c.channels, c.factor);
    ASSERT_EQ(n, c.kept.size()) << c.count << " frames at " << c.factor;
    for (size_t i = 0; i < n; ++i)
      for (int ch = 0; ch < c.channels; ++ch)
        EXPECT_EQ(v[i * size_t(c.channels) + size_t(ch)], sample_value(c.kept[i], size_t(ch)))
            << c.count << " frames at " << c.factor << ", kept frame " << i;
  }
}

TEST(FrontendSpeed, DecimateLargeBufferFollowsFactor) {
  const struct {
    size_t count;
    int channels;
    double factor;
    size_t expected_n;
  } cases[] = {{800, 2, 2.5, 320}, {3729, 1, 2.5, 1491}, {3729, 2, 1.5, 2486}, {1000, 1, 10.0, 100}};
  for (const auto& c : cases) {
    std::vector<int16_t> v = make_samples(c.count, c.channels);
    const size_t n = audio_decimate(v.data(), c.count, c.channels, c.factor);
    ASSERT_EQ(n, c.expected_n);
    for (size_t i = 0; i < n; ++i) {
      const size_t src = size_t(std::floor(double(i) * c.factor));
      ASSERT_EQ(v[i * size_t(c.channels)], sample_value(src, 0)) << "kept frame " << i;
      ASSERT_EQ(v[i * size_t(c.channels) + size_t(c.channels - 1)],
                sample_value(src, size_t(c.channels - 1)));
    }
  }
}

TEST(FrontendSpeed, DecimateRefusesAndLeavesBuffer) {
  const std::vector<int16_t> original = make_samples(6, 2);
  const struct {
    bool null_samples;
    size_t count;
    int channels;
    double factor;
  } cases[] = {
      {false, 6, 2, 1.0},  // factor at most 1: unchanged
      {false, 6, 2, 0.5},
      {false, 6, 2, -3.0},
      {false, 6, 2, std::numeric_limits<double>::quiet_NaN()},
      {false, 6, 0, 2.0},  // no channels
      {false, 6, -2, 2.0},
      {false, 0, 2, 2.0},  // nothing to thin
      {true, 6, 2, 2.0},   // no buffer
  };
  for (const auto& c : cases) {
    std::vector<int16_t> v = original;
    const size_t n = audio_decimate(c.null_samples ? nullptr : v.data(), c.count, c.channels, c.factor);
    EXPECT_EQ(n, c.count) << "factor " << c.factor << " channels " << c.channels;
    EXPECT_EQ(v, original);
  }
}

// --- the per-tick audio hook ------------------------------------------------------

std::vector<FmFrame> make_fm(size_t n) {
  std::vector<FmFrame> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = FmFrame{int16_t(100 + i), int16_t(-200 - int(i))};
  return v;
}

std::vector<int16_t> make_psg(size_t n) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = int16_t(7 * i + 3);
  return v;
}

enum class Outcome { kSame, kZero, kReversed, kThinned };

struct HookCase {
  int flags;
  bool muted;
  int32_t mode;
  SpeedSetup setup;
  Outcome outcome;
};

TEST(FrontendSpeed, HookTable) {
  const HookCase cases[] = {
      {2, false, 1, kNormal, Outcome::kZero},
      {2, false, 2, kHold250, Outcome::kZero},  // silence wins over thinning
      {3, false, 1, kNormal, Outcome::kZero},   // ran out wins over a step
      {2, true, 1, kNormal, Outcome::kZero},
      {1, false, 1, kNormal, Outcome::kReversed},
      {1, false, 2, kHold250, Outcome::kReversed},  // no thinning on a rewind step
      {1, false, 0, kUnlimited, Outcome::kReversed},
      {0, false, 2, kHold250, Outcome::kThinned},
      {0, true, 2, kHold250, Outcome::kThinned},  // muting pauses the device, not the hook
      {0, false, 1, kHold250, Outcome::kSame},    // Normal Pitch passes everything on
      {0, false, 0, kHold250, Outcome::kSame},
      {0, false, 2, kUnlimited, Outcome::kSame},
      {0, false, 2, kHalf, Outcome::kSame},
      {0, false, 2, kNormal, Outcome::kSame},
      {4, false, 1, kNormal, Outcome::kSame},  // unknown bits mean nothing
  };
  constexpr size_t kFm = 10, kPsg = 25;
  const std::vector<FmFrame> fm0 = make_fm(kFm);
  const std::vector<int16_t> psg0 = make_psg(kPsg);
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(index++);
    FrontendSpeedState st;
    RuntimePrefs p;
    p.audio_muted = c.muted;
    p.audio_fast_forward = c.mode;
    apply(c.setup, &st, &p);
    std::vector<FmFrame> fm = fm0;
    std::vector<int16_t> psg = psg0;
    size_t fm_count = kFm, psg_count = kPsg;
    frontend_speed_audio_hook(&st, p, c.flags, fm.data(), &fm_count, psg.data(), &psg_count, 1000);
    switch (c.outcome) {
      case Outcome::kSame:
      case Outcome::kZero:
      case Outcome::kReversed:
        ASSERT_EQ(fm_count, kFm);
        ASSERT_EQ(psg_count, kPsg);
        for (size_t i = 0; i < kFm; ++i) {
          const FmFrame want = c.outcome == Outcome::kSame       ? fm0[i]
                               : c.outcome == Outcome::kReversed ? fm0[kFm - 1 - i]
                                                                 : FmFrame{0, 0};
          EXPECT_EQ(fm[i].left, want.left) << "fm " << i;
          EXPECT_EQ(fm[i].right, want.right) << "fm " << i;
        }
        for (size_t i = 0; i < kPsg; ++i) {
          const int16_t want = c.outcome == Outcome::kSame       ? psg0[i]
                               : c.outcome == Outcome::kReversed ? psg0[kPsg - 1 - i]
                                                                 : int16_t(0);
          EXPECT_EQ(psg[i], want) << "psg " << i;
        }
        break;
      case Outcome::kThinned: {
        // 250%: 4 of every 10 frames, frames 0, 2, 5, 7, ...
        ASSERT_EQ(fm_count, 4u);
        const size_t kept_fm[] = {0, 2, 5, 7};
        for (size_t i = 0; i < 4; ++i) {
          EXPECT_EQ(fm[i].left, fm0[kept_fm[i]].left);
          EXPECT_EQ(fm[i].right, fm0[kept_fm[i]].right);
        }
        ASSERT_EQ(psg_count, 10u);  // 25 / 2.5
        for (size_t i = 0; i < 10; ++i) EXPECT_EQ(psg[i], psg0[size_t(std::floor(i * 2.5))]);
        break;
      }
    }
  }
}

TEST(FrontendSpeed, RewindStepSwapsEndsOfThreeFrames) {
  FrontendSpeedState st;
  RuntimePrefs p;
  FmFrame fm[3] = {{1, 2}, {3, 4}, {5, 6}};
  size_t n = 3;
  frontend_speed_audio_hook(&st, p, kSpeedTickRewound, fm, &n, nullptr, nullptr, 0);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(fm[0].left, 5);
  EXPECT_EQ(fm[0].right, 6);  // left and right stay paired
  EXPECT_EQ(fm[1].left, 3);
  EXPECT_EQ(fm[1].right, 4);
  EXPECT_EQ(fm[2].left, 1);
  EXPECT_EQ(fm[2].right, 2);
}

TEST(FrontendSpeed, HookSpeedFactorTable) {
  const struct {
    SpeedSetup setup;
    size_t fm_in;
    size_t fm_out;
  } cases[] = {
      {{100, true, 400, false, 250}, 800, 200},
      {{150, false, U, false, 250}, 800, 533},
      {{100, false, U, true, 110}, 800, 727},
      {{500, false, U, false, 250}, 3729, 745},
      {{100, true, 1000, false, 250}, 800, 80},
  };
  for (const auto& c : cases) {
    FrontendSpeedState st;
    RuntimePrefs p;
    p.audio_fast_forward = kAudioFastForwardSpedUp;
    apply(c.setup, &st, &p);
    std::vector<FmFrame> fm = make_fm(c.fm_in);
    size_t n = c.fm_in;
    frontend_speed_audio_hook(&st, p, 0, fm.data(), &n, nullptr, nullptr, 0);
    EXPECT_EQ(n, c.fm_out) << "base " << c.setup.base;
  }
}

TEST(FrontendSpeed, HookSkipsAbsentBuffersAndCounts) {
  for (int flags : {0, 1, 2}) {
    SCOPED_TRACE(flags);
    FrontendSpeedState st;
    RuntimePrefs p;
    p.audio_fast_forward = kAudioFastForwardSpedUp;
    st.fast_forward_held = true;
    // Buffer absent, count present: count untouched.
    size_t fm_count = 10, psg_count = 10;
    frontend_speed_audio_hook(&st, p, flags, nullptr, &fm_count, nullptr, &psg_count, 0);
    EXPECT_EQ(fm_count, 10u);
    EXPECT_EQ(psg_count, 10u);
    // Buffer present, count absent: treated as empty, buffer untouched.
    std::vector<FmFrame> fm = make_fm(4);
    std::vector<int16_t> psg = make_psg(4);
    frontend_speed_audio_hook(&st, p, flags, fm.data(), nullptr, psg.data(), nullptr, 0);
    EXPECT_EQ(fm[0].left, make_fm(4)[0].left);
    EXPECT_EQ(fm[3].right, make_fm(4)[3].right);
    EXPECT_EQ(psg, make_psg(4));
    // Only one of the two buffers given: the other side is left alone.
    size_t n = 10;
    std::vector<int16_t> psg10 = make_psg(10);
    frontend_speed_audio_hook(&st, p, flags, nullptr, nullptr, psg10.data(), &n, 0);
    EXPECT_EQ(n, flags == 0 ? 4u : 10u);
    // Zero counts stay zero.
    size_t zero_fm = 0, zero_psg = 0;
    frontend_speed_audio_hook(&st, p, flags, fm.data(), &zero_fm, psg.data(), &zero_psg, 0);
    EXPECT_EQ(zero_fm, 0u);
    EXPECT_EQ(zero_psg, 0u);
    EXPECT_EQ(st.fps_ticks, 4u);  // every call counted a tick
  }
}

// --- tick-rate display --------------------------------------------------------------

TEST(FrontendSpeed, TickRateOverWindows) {
  FrontendSpeedState st;
  RuntimePrefs p;
  // A tick every 10 ms from t = 1000.
  for (int k = 0; k <= 49; ++k) frontend_speed_audio_hook(&st, p, 0, nullptr, nullptr, nullptr, nullptr, 1000 + 10 * k);
  EXPECT_EQ(st.game_fps, 0.0);  // 490 ms: not yet
  frontend_speed_audio_hook(&st, p, 0, nullptr, nullptr, nullptr, nullptr, 1500);
  // The window's first tick counts too: 51 ticks over 500 ms.
  EXPECT_DOUBLE_EQ(st.game_fps, 102.0);
  EXPECT_EQ(st.fps_ticks, 0u);
  for (int k = 1; k <= 50; ++k) frontend_speed_count_tick(&st, 1500 + 10 * k);
  EXPECT_DOUBLE_EQ(st.game_fps, 100.0);  // 50 ticks over 500 ms
  // A slower stretch, a tick every 40 ms: the update comes at the first tick
  // past 499 ms, 13 ticks over 520 ms.
  for (int k = 1; k <= 20; ++k) frontend_speed_count_tick(&st, 2000 + 40 * k);
  EXPECT_DOUBLE_EQ(st.game_fps, 13.0 * 1000.0 / 520.0);
}

TEST(FrontendSpeed, TickRateWindowBoundary) {
  FrontendSpeedState st;
  frontend_speed_count_tick(&st, 0);
  frontend_speed_count_tick(&st, 499);
  EXPECT_EQ(st.game_fps, 0.0);
  EXPECT_EQ(st.fps_ticks, 2u);
  frontend_speed_count_tick(&st, 500);
  EXPECT_DOUBLE_EQ(st.game_fps, 6.0);  // 3 ticks over 500 ms
  EXPECT_EQ(st.fps_window_start_ms, 500u);
}

// A hold (pause, or a menu holding the game) keeps the rate measured while
// the game ran, and its time never counts: a minute held after 25 ticks does
// not read as a fraction of a tick a second.
TEST(FrontendSpeed, TickRateIgnoresAHold) {
  FrontendSpeedState st;
  for (int k = 0; k <= 60; ++k) frontend_speed_count_tick(&st, 1000 + 10 * k);
  EXPECT_DOUBLE_EQ(st.game_fps, 102.0);  // 51 ticks over 500 ms
  for (int k = 1; k <= 25; ++k) frontend_speed_count_tick(&st, 1600 + 10 * k);
  frontend_speed_fps_hold(&st);
  EXPECT_DOUBLE_EQ(st.game_fps, 102.0) << "shown while held";
  // A minute later the game runs again at 100 ticks a second.
  frontend_speed_count_tick(&st, 61850);
  EXPECT_DOUBLE_EQ(st.game_fps, 102.0) << "the first tick after the hold starts a window";
  for (int k = 1; k <= 50; ++k) frontend_speed_count_tick(&st, 61850 + 10 * k);
  EXPECT_DOUBLE_EQ(st.game_fps, 102.0);  // 51 ticks over 500 ms, the hold left out
}

TEST(FrontendSpeed, TickRateClockBackwardsRestartsWindow) {
  FrontendSpeedState st;
  frontend_speed_count_tick(&st, 10000);
  frontend_speed_count_tick(&st, 10100);
  frontend_speed_count_tick(&st, 200);  // earlier than the window's start
  EXPECT_EQ(st.game_fps, 0.0);
  EXPECT_EQ(st.fps_window_start_ms, 200u);
  frontend_speed_count_tick(&st, 700);
  EXPECT_DOUBLE_EQ(st.game_fps, 2.0 * 1000.0 / 500.0);  // the fresh window's 2 ticks
}

TEST(FrontendSpeed, MonotonicClockDoesNotGoBack) {
  const uint64_t a = frontend_speed_now_ms();
  const uint64_t b = frontend_speed_now_ms();
  EXPECT_GE(b, a);
}

}  // namespace
