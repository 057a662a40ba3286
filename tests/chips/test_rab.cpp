// DRC bridge: build results, filter bank, preroll and fades, rate control,
// overflow, concealment, hold-and-fade, and the quality of a sine through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "chips/rab.h"

namespace {

constexpr double kInternal = 223721.0;

RabConfig device_config() {
  RabConfig c;
  rab_config_default(&c);
  c.in_rate = kInternal;
  c.out_rate = 48000.0;
  c.preroll_ms = 200.0;
  return c;
}

struct Bridge {
  RabBridge b{};
  explicit Bridge(const RabConfig& c) { EXPECT_EQ(rab_init(&b, &c), kRabOk); }
  ~Bridge() { rab_free(&b); }
  RabStats stats() const {
    RabStats s;
    rab_get_stats(&b, &s);
    return s;
  }
};

std::vector<int16_t> constant_frames(size_t n, int16_t v) { return std::vector<int16_t>(n * 2, v); }

// Pushes until the queue holds at least `frames` input frames.
void top_up(RabBridge* b, double frames, const std::function<int16_t(uint64_t, int)>& gen) {
  const double have = static_cast<double>(b->write_pos) - b->read_pos;
  if (have >= frames) return;
  const size_t need = static_cast<size_t>(std::ceil(frames - have));
  std::vector<int16_t> buf(need * 2);
  for (size_t k = 0; k < need; ++k) {
    buf[2 * k] = gen(b->write_pos + k, 0);
    buf[2 * k + 1] = gen(b->write_pos + k, 1);
  }
  rab_push(b, buf.data(), need);
}

TEST(Rab, DefaultsAndDeviceRingLength) {
  RabConfig c;
  rab_config_default(&c);
  EXPECT_EQ(c.channels, 2);
  EXPECT_EQ(c.in_rate, 48000.0);
  EXPECT_EQ(c.out_rate, 48000.0);
  EXPECT_EQ(c.taps, 32);
  EXPECT_EQ(c.phases, 512);
  EXPECT_EQ(c.target_ms, 50.0);
  EXPECT_EQ(c.min_ring_ms, 150.0);
  EXPECT_EQ(c.gain, 0.02);
  EXPECT_EQ(c.trim_limit, 0.005);
  EXPECT_EQ(c.smoothing_ms, 75.0);
  EXPECT_EQ(c.slew, 0.75);
  EXPECT_EQ(c.deadband_ms, 1.0);
  EXPECT_EQ(c.preroll_ms, 0.0);
  EXPECT_EQ(c.conceal, 1);
  EXPECT_EQ(c.period_min_ms, 5.0);
  EXPECT_EQ(c.period_max_ms, 25.0);
  EXPECT_EQ(c.crossfade_ms, 4.0);

  // 240 ms at the internal rate plus taps + 2.
  Bridge br(device_config());
  EXPECT_EQ(br.b.ring_frames, 53727);
  EXPECT_EQ(br.b.half, 16);
  EXPECT_DOUBLE_EQ(br.b.start_ms, 200.0);
  EXPECT_DOUBLE_EQ(br.b.read_pos, 15.0);
}

struct InitCase {
  const char* name;
  std::function<void(RabConfig&)> edit;
  int fail_alloc;
  int expected;
};

TEST(Rab, InitResultCodes) {
  const InitCase cases[] = {
      {"ok", [](RabConfig&) {}, 0, kRabOk},
      {"mono", [](RabConfig& c) { c.channels = 1; }, 0, kRabOk},
      {"channels 0", [](RabConfig& c) { c.channels = 0; }, 0, kRabBadChannels},
      {"channels 3", [](RabConfig& c) { c.channels = 3; }, 0, kRabBadChannels},
      {"taps 2", [](RabConfig& c) { c.taps = 2; }, 0, kRabBadTaps},
      {"taps odd", [](RabConfig& c) { c.taps = 33; }, 0, kRabBadTaps},
      {"phases 15", [](RabConfig& c) { c.phases = 15; }, 0, kRabBadPhases},
      {"in_rate 0", [](RabConfig& c) { c.in_rate = 0; }, 0, kRabBadRate},
      {"out_rate negative", [](RabConfig& c) { c.out_rate = -48000; }, 0, kRabBadRate},
      {"in_rate NaN", [](RabConfig& c) { c.in_rate = NAN; }, 0, kRabBadRate},
      {"bank allocation", [](RabConfig&) {}, 1, kRabNoBank},
      {"ring allocation", [](RabConfig&) {}, 2, kRabNoRing},
      {"absurd ring length", [](RabConfig& c) { c.min_ring_ms = 1e12; }, 0, kRabNoRing},
  };
  for (const InitCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    RabConfig c;
    rab_config_default(&c);
    tc.edit(c);
    for (int via_build = 0; via_build < 2; ++via_build) {
      RabBridge b{};
      rab_test_fail_alloc(tc.fail_alloc);
      const int r = via_build ? rab_build(&b, &c) : rab_init(&b, &c);
      rab_test_fail_alloc(0);
      EXPECT_EQ(r, tc.expected) << (via_build ? "rab_build" : "rab_init");
      if (r == kRabOk) {
        EXPECT_NE(b.bank, nullptr);
        EXPECT_NE(b.ring, nullptr);
      } else {
        // A refused build leaves the bridge as it was.
        EXPECT_EQ(b.bank, nullptr);
        EXPECT_EQ(b.ring, nullptr);
      }
      rab_free(&b);
    }
  }
  RabConfig c;
  rab_config_default(&c);
  RabBridge b{};
  EXPECT_EQ(rab_init(nullptr, &c), kRabNullPointer);
  EXPECT_EQ(rab_init(&b, nullptr), kRabNullPointer);
  EXPECT_EQ(rab_build(nullptr, &c), kRabNullPointer);
}

TEST(Rab, EveryPhaseHasUnityGainAtDc) {
  Bridge br(device_config());
  const RabConfig& c = br.b.cfg;
  for (int p = 0; p < c.phases; ++p) {
    double sum = 0;
    for (int k = 0; k < c.taps; ++k) sum += br.b.bank[p * c.taps + k];
    ASSERT_NEAR(sum, 1.0, 1e-5) << "phase " << p;
  }
  // Phase 0 is centred on tap half - 1 and symmetric around it.
  const float* row = br.b.bank;
  for (int d = 1; d < br.b.half; ++d) EXPECT_NEAR(row[15 - d], row[15 + d], 1e-7);
}

TEST(Rab, SilentUntilPrerollThenFadesIn) {
  Bridge br(device_config());
  const auto tick = constant_frames(3729, 16384);  // one tick at the internal rate, DC 0.5
  std::vector<int16_t> out(800 * 2);
  int pulls_silent = 0;
  bool started = false;
  for (int t = 0; t < 20 && !started; ++t) {
    rab_push(&br.b, tick.data(), 3729);
    rab_pull(&br.b, out.data(), 800);
    const RabStats s = br.stats();
    if (s.queued_ms < 200.0) {
      for (int16_t v : out) ASSERT_EQ(v, 0) << "pull " << t;
      ++pulls_silent;
      continue;
    }
    started = true;
    // The gain ramps from 0 to 1 over 144 output frames (3 ms at 48 kHz).
    for (int j = 0; j < 800; ++j) {
      const double g = std::min(1.0, (j + 1) / 144.0);
      const double want = std::nearbyint(0.5 * g * 32768.0);
      ASSERT_NEAR(out[2 * j], want, 1.0) << "frame " << j;
      ASSERT_EQ(out[2 * j], out[2 * j + 1]);
    }
  }
  EXPECT_TRUE(started);
  // The queue counts from the read position (frame 15): 12 ticks of 3729
  // frames hold 199.95 ms, the 13th passes 200 ms.
  EXPECT_EQ(pulls_silent, 12);
  EXPECT_EQ(br.stats().underruns, 0u);
}

// Holds the queue at a depth (ms, at 48 kHz in and out) for a number of
// one-frame pulls and returns the trims seen after each pull.
std::vector<double> hold_depth(Bridge& br, double ms, int pulls) {
  std::vector<double> trims;
  int16_t out[2 * 64];
  for (int p = 0; p < pulls; ++p) {
    top_up(&br.b, ms * 48.0, [](uint64_t, int) { return int16_t(1000); });
    rab_pull(&br.b, out, 64);
    trims.push_back(br.stats().trim);
  }
  return trims;
}

TEST(Rab, DepthInsideDeadbandLeavesRateAlone) {
  for (double ms : {49.2, 50.0, 50.8}) {
    SCOPED_TRACE(ms);
    RabConfig c;
    rab_config_default(&c);
    Bridge br(c);
    for (double t : hold_depth(br, ms, 300)) ASSERT_EQ(t, 0.0);
    EXPECT_EQ(br.b.step, 1.0);
    EXPECT_EQ(br.b.err_smoothed, 0.0);
  }
  // Outside the deadband the control does move.
  RabConfig c;
  rab_config_default(&c);
  Bridge br(c);
  const auto trims = hold_depth(br, 60.0, 10);
  EXPECT_GT(trims.back(), 0.0);
  EXPECT_NEAR(br.b.step, 1.0 + trims.back(), 1e-15);
}

TEST(Rab, TrimDecaysBySlewInsideDeadband) {
  RabConfig c;
  rab_config_default(&c);
  Bridge br(c);
  // Far above target the trim climbs by the slew limit to its limit.
  const auto up = hold_depth(br, 150.0, 80);
  for (size_t k = 1; k < up.size(); ++k) ASSERT_LE(up[k] - up[k - 1], 0.00009 + 1e-12);
  EXPECT_DOUBLE_EQ(up.back(), 0.005);
  // Back at the target it only decays, never faster than the slew limit.
  const auto down = hold_depth(br, 50.0, 400);
  double prev = up.back();
  for (double t : down) {
    ASSERT_LE(t, prev);
    ASSERT_LE(prev - t, 0.00009 + 1e-12);
    prev = t;
  }
  EXPECT_LT(std::fabs(down.back()), 1e-6);
}

TEST(Rab, OverflowDropsOldestFrames) {
  RabConfig c;
  rab_config_default(&c);
  Bridge br(c);
  const int64_t rf = br.b.ring_frames;
  EXPECT_EQ(rf, 150 * 48 + 34);
  const int64_t extra = 500;
  // The read position starts at frame 15; frames may run ring_frames - 1
  // ahead of it, every further frame pushes it on by one.
  const int64_t n = rf + 14 + extra;
  std::vector<int16_t> ramp(n * 2);
  for (int64_t k = 0; k < n; ++k) ramp[2 * k] = ramp[2 * k + 1] = static_cast<int16_t>(k);
  rab_push(&br.b, ramp.data(), static_cast<size_t>(n));
  const RabStats s = br.stats();
  EXPECT_EQ(s.overflow_drops, static_cast<uint64_t>(extra));
  EXPECT_EQ(s.frames_pushed, static_cast<uint64_t>(n));
  EXPECT_DOUBLE_EQ(br.b.read_pos, 15.0 + extra);
  // The frames around the new read position are intact (a linear ramp comes
  // back exactly through the symmetric filter), and so are the newest.
  for (double x : {br.b.read_pos, br.b.read_pos + 0.5, static_cast<double>(n - 17)}) {
    float v[2];
    rab_sample_at(&br.b, x, v);
    EXPECT_NEAR(v[0] * 32768.0, x, 2e-3) << x;
    EXPECT_NEAR(v[1] * 32768.0, x, 2e-3) << x;
  }
}

// An uncapped run pushes several frames' worth of input between pulls, so the
// ring overflows again and again. Every pulled frame must equal the filter
// over the frames that were pushed at those positions, never over newer
// frames that have since taken their place in the ring.
TEST(Rab, UncappedRunNeverReadsOverwrittenFrames) {
  Bridge br(device_config());
  RabBridge* b = &br.b;
  // Noise-like input: a frame overwritten by a newer one differs from it.
  auto value = [](uint64_t k, int ch) {
    return static_cast<int16_t>(int64_t((k * 7919u + uint64_t(ch) * 104729u) % 20001u) - 10000);
  };
  std::vector<int16_t> history;  // channel-interleaved, every frame ever pushed
  const size_t push_frames = 3729 * 6;  // six video frames of input per pull
  std::vector<int16_t> burst(push_frames * 2);
  const int taps = b->cfg.taps;
  uint64_t checked = 0, mismatches = 0;
  for (int round = 0; round < 30; ++round) {
    for (size_t k = 0; k < push_frames; ++k) {
      const uint64_t f = b->write_pos + k;
      burst[2 * k] = value(f, 0);
      burst[2 * k + 1] = value(f, 1);
    }
    history.insert(history.end(), burst.begin(), burst.end());
    rab_push(b, burst.data(), push_frames);
    for (int n = 0; n < 800; ++n) {
      const double x = b->read_pos;
      int16_t out[2];
      rab_pull(b, out, 1);
      if (!(b->read_pos > x) || b->out_gain < 0.05) continue;  // not a read of the ring, or faded nearly out
      const double fl = std::floor(x);
      const int phase = std::clamp(static_cast<int>((x - fl) * b->cfg.phases), 0, b->cfg.phases - 1);
      const int64_t base = static_cast<int64_t>(fl) - b->half + 1;
      ASSERT_GE(base, 0);
      const float* coef = b->bank + static_cast<size_t>(phase) * static_cast<size_t>(taps);
      for (int c = 0; c < 2; ++c) {
        double ref = 0.0;
        for (int t = 0; t < taps; ++t) ref += coef[t] * (history[size_t(base + t) * 2 + size_t(c)] / 32768.0);
        const double want = ref * b->out_gain * 32768.0;
        ++checked;
        if (std::fabs(out[c] - want) > 2.0) ++mismatches;
      }
    }
  }
  EXPECT_GT(br.stats().overflow_drops, 100000u);
  EXPECT_GT(checked, 40000u);
  EXPECT_EQ(mismatches, 0u);
}

// A waveform that repeats every kPeriod input frames exactly.
constexpr int kPeriod = 2237;
int16_t periodic(uint64_t k, int ch) {
  const double ph = 2.0 * M_PI * static_cast<double>(k % kPeriod) / kPeriod;
  const double v = 0.3 * std::sin(ph) + 0.15 * std::sin(3.0 * ph + 0.5) + 0.05 * std::sin(7.0 * ph);
  return static_cast<int16_t>(std::lrint((ch ? -v : v) * 32767.0));
}

TEST(Rab, DryRingIsConcealedWithTheInputsPeriod) {
  Bridge br(device_config());
  top_up(&br.b, 46000, periodic);  // 205 ms: past the preroll
  std::vector<int16_t> out(1024 * 2);
  std::vector<int16_t> concealed;
  double read_at_dry = -1;
  for (int p = 0; p < 40 && concealed.size() < 4096 * 2; ++p) {
    const uint64_t before = br.stats().concealed_frames;
    rab_pull(&br.b, out.data(), 1024);
    const uint64_t now = br.stats().concealed_frames;
    if (now > before) {
      if (read_at_dry < 0) read_at_dry = br.b.read_pos;
      // The concealed frames are the last ones of the pull.
      concealed.insert(concealed.end(), out.end() - static_cast<long>(now - before) * 2, out.end());
    }
  }
  const RabStats s = br.stats();
  ASSERT_GE(concealed.size(), 4096u * 2);
  EXPECT_EQ(s.period_searches, 1u);
  EXPECT_EQ(s.underruns, 0u);
  EXPECT_EQ(br.b.conceal_period, kPeriod);
  EXPECT_EQ(br.b.read_pos, read_at_dry);  // reading stopped where the data did

  // Loud (full gain), and periodic with the input's period in output frames.
  const size_t n = concealed.size() / 2;
  double e = 0;
  for (size_t k = 0; k < n; ++k) e += double(concealed[2 * k]) * concealed[2 * k];
  double in_e = 0;
  for (int k = 0; k < kPeriod; ++k) in_e += double(periodic(k, 0)) * periodic(k, 0);
  EXPECT_NEAR(std::sqrt(e / n), std::sqrt(in_e / kPeriod), 0.1 * std::sqrt(in_e / kPeriod));
  int best_lag = 0;
  double best = -1;
  for (int lag = 300; lag <= 700; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t k = lag; k < n; ++k) {
      const double a = concealed[2 * k], b = concealed[2 * (k - lag)];
      ab += a * b;
      aa += a * a;
      bb += b * b;
    }
    const double c = ab / std::sqrt(aa * bb);
    if (c > best) best = c, best_lag = lag;
  }
  const double expected = kPeriod * 48000.0 / kInternal / (1.0 + br.b.trim);
  EXPECT_NEAR(best_lag, expected, 3.0);
  EXPECT_GT(best, 0.98);
  // The right channel (the negated waveform) is concealed along with it.
  for (size_t k = 0; k < n; ++k) ASSERT_NEAR(concealed[2 * k + 1], -concealed[2 * k], 1.0);

  // New data: the next frame is interpolated from the real data at the old
  // read position, at full gain.
  float want[2];
  top_up(&br.b, 20000, periodic);
  rab_sample_at(&br.b, read_at_dry, want);
  int16_t one[2];
  rab_pull(&br.b, one, 1);
  EXPECT_NEAR(one[0], want[0] * 32768.0, 1.0);
  EXPECT_NEAR(one[1], want[1] * 32768.0, 1.0);
  EXPECT_EQ(br.b.conceal_active, 0);
  EXPECT_EQ(br.stats().concealed_frames, s.concealed_frames);
}

TEST(Rab, WithoutConcealmentHoldsAndFadesAndCountsUnderruns) {
  RabConfig c = device_config();
  c.conceal = 0;
  Bridge br(c);
  top_up(&br.b, 46000, [](uint64_t, int) { return int16_t(16384); });
  std::vector<int16_t> all;
  std::vector<int16_t> out(1024 * 2);
  for (int p = 0; p < 12; ++p) {
    rab_pull(&br.b, out.data(), 1024);
    all.insert(all.end(), out.begin(), out.end());
  }
  const RabStats s = br.stats();
  ASSERT_GT(s.underruns, 300u);
  EXPECT_EQ(s.concealed_frames, 0u);
  EXPECT_EQ(s.period_searches, 0u);
  const size_t total = all.size() / 2;
  const size_t first_held = total - s.underruns;
  // The last real frame at full level, then the held frame fading over 3 ms.
  EXPECT_NEAR(all[2 * (first_held - 1)], 16384, 1);
  for (size_t k = 0; k < s.underruns; ++k) {
    const double g = std::max(0.0, 1.0 - (k + 1) / 144.0);
    ASSERT_NEAR(all[2 * (first_held + k)], std::nearbyint(0.5 * g * 32768.0), 1.0) << k;
  }
  EXPECT_EQ(all[2 * (first_held + 143)], 0);
  EXPECT_EQ(all.back(), 0);
}

TEST(Rab, TooLittleInputHoldsEvenWithConcealment) {
  RabConfig c;
  rab_config_default(&c);
  c.target_ms = 0.1;  // starts after 5 frames
  Bridge br(c);
  const auto f = constant_frames(30, 8000);
  rab_push(&br.b, f.data(), 30);  // not more than taps + 4
  int16_t out[2 * 50];
  rab_pull(&br.b, out, 50);
  const RabStats s = br.stats();
  EXPECT_EQ(s.concealed_frames, 0u);
  EXPECT_EQ(s.underruns, 50u);
  for (int16_t v : out) EXPECT_EQ(v, 0);
}

TEST(Rab, MonoBridgeWritesOneSamplePerFrame) {
  RabConfig c;
  rab_config_default(&c);
  c.channels = 1;
  Bridge br(c);
  std::vector<int16_t> in(4000, -12000);
  rab_push(&br.b, in.data(), in.size());
  std::vector<int16_t> out(400 + 8, 0x5A5A);
  rab_pull(&br.b, out.data(), 400);
  for (int k = 300; k < 400; ++k) EXPECT_NEAR(out[k], -12000, 1) << k;
  for (int k = 400; k < 408; ++k) EXPECT_EQ(out[k], 0x5A5A);
}

TEST(Rab, UnbuiltBridgePullsSilence) {
  RabBridge b{};
  b.cfg.channels = 2;
  int16_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  rab_pull(&b, out, 4);
  for (int16_t v : out) EXPECT_EQ(v, 0);
  const int16_t in[2] = {1, 1};
  rab_push(&b, in, 1);  // ignored, no crash
  rab_free(&b);
  rab_free(&b);
}

TEST(Rab, ResetEmptiesAndRestartsThePreroll) {
  Bridge br(device_config());
  top_up(&br.b, 46000, periodic);
  int16_t out[2 * 256];
  rab_pull(&br.b, out, 256);
  ASSERT_TRUE(br.b.started);
  rab_reset(&br.b);
  const RabStats s = br.stats();
  EXPECT_EQ(s.frames_pushed, 0u);
  EXPECT_EQ(s.frames_pulled, 0u);
  EXPECT_EQ(br.b.write_pos, 0u);
  EXPECT_EQ(br.b.read_pos, 15.0);
  EXPECT_EQ(br.b.out_gain, 0.0);
  EXPECT_FALSE(br.b.started);
  rab_pull(&br.b, out, 256);
  for (int16_t v : out) EXPECT_EQ(v, 0);
}

// Least-squares fit of a x sin + b x cos + c at a known frequency; returns
// signal power over residual power in dB.
double sine_snr_db(const std::vector<double>& x, double freq, double rate) {
  const size_t n = x.size();
  double m[3][3] = {}, v[3] = {};
  std::vector<double> s(n), co(n);
  for (size_t k = 0; k < n; ++k) {
    s[k] = std::sin(2 * M_PI * freq * k / rate);
    co[k] = std::cos(2 * M_PI * freq * k / rate);
    const double basis[3] = {s[k], co[k], 1.0};
    for (int i = 0; i < 3; ++i) {
      v[i] += basis[i] * x[k];
      for (int j = 0; j < 3; ++j) m[i][j] += basis[i] * basis[j];
    }
  }
  // Gaussian elimination on the 3x3 normal equations.
  for (int i = 0; i < 3; ++i) {
    for (int r = i + 1; r < 3; ++r) {
      const double f = m[r][i] / m[i][i];
      for (int j = 0; j < 3; ++j) m[r][j] -= f * m[i][j];
      v[r] -= f * v[i];
    }
  }
  double coef[3];
  for (int i = 2; i >= 0; --i) {
    double t = v[i];
    for (int j = i + 1; j < 3; ++j) t -= m[i][j] * coef[j];
    coef[i] = t / m[i][i];
  }
  double sig = 0, noise = 0;
  for (size_t k = 0; k < n; ++k) {
    const double fit = coef[0] * s[k] + coef[1] * co[k];
    const double r = x[k] - fit - coef[2];
    sig += fit * fit;
    noise += r * r;
  }
  return 10.0 * std::log10(sig / noise);
}

TEST(Rab, SineThroughBridgeKeepsSnrAbove60Db) {
  RabConfig c;
  rab_config_default(&c);
  c.in_rate = kInternal;
  c.out_rate = 48000.0;
  Bridge br(c);
  auto sine = [](uint64_t k, int ch) {
    const double ph = 2.0 * M_PI * 1000.0 * static_cast<double>(k) / kInternal;
    return static_cast<int16_t>(std::lrint(16384.0 * (ch ? std::cos(ph) : std::sin(ph))));
  };
  // Keep the queue at the target so the rate stays nominal and 1 kHz in is
  // exactly 1 kHz out.
  const double target_frames = 50.0 * kInternal / 1000.0 + 1.0;
  std::vector<double> left, right;
  int16_t out[2 * 512];
  for (int p = 0; p < 120; ++p) {
    top_up(&br.b, target_frames, sine);
    rab_pull(&br.b, out, 512);
    if (p < 20) continue;  // fade-in
    for (int k = 0; k < 512; ++k) {
      left.push_back(out[2 * k]);
      right.push_back(out[2 * k + 1]);
    }
  }
  EXPECT_EQ(br.stats().trim, 0.0);
  EXPECT_EQ(br.stats().underruns + br.stats().concealed_frames, 0u);
  const double snr_l = sine_snr_db(left, 1000.0, 48000.0);
  const double snr_r = sine_snr_db(right, 1000.0, 48000.0);
  EXPECT_GT(snr_l, 60.0);
  EXPECT_GT(snr_r, 60.0);
  RecordProperty("snr_left_db", std::to_string(snr_l));
}

}  // namespace
