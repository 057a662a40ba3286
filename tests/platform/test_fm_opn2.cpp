// Known-value tests of the OPN2 core, measured from its output (and, for
// envelope timing, from its envelope monitor) against the chip's documented
// formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "common/hash.h"
#include "platform/fm_opn2.h"

namespace {

constexpr double kRate = 7670453.0 / 144.0;

struct Chip {
  Opn2Chip* c;
  explicit Chip(int variant = kOpn2Ym3438) : c(opn2_create(variant)) {}
  ~Chip() { opn2_destroy(c); }
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;

  void w(int port, int reg, int data) {
    opn2_write(c, static_cast<unsigned>(port * 2), static_cast<uint8_t>(reg));
    opn2_write(c, static_cast<unsigned>(port * 2 + 1), static_cast<uint8_t>(data));
  }
  // Operator register of channel ch (0-5), operator op (0-3 = operators 1-4).
  void opreg(int ch, int op, int base, int data) {
    static const int slot[4] = {0, 8, 4, 12};
    w(ch / 3, base + slot[op] + ch % 3, data);
  }
  void chreg(int ch, int base, int data) { w(ch / 3, base + ch % 3, data); }
  void freq(int ch, int fnum, int block) {
    chreg(ch, 0xA4, (block << 3) | (fnum >> 8));
    chreg(ch, 0xA0, fnum & 0xFF);
  }
  void key(int ch, int mask) { w(0, 0x28, (mask << 4) | (ch < 3 ? ch : ch + 1)); }
  // Algorithm 7, every operator silent (TL 127), instant attack, no decay,
  // fastest release, multiple 1.
  void quiet_voice(int ch) {
    chreg(ch, 0xB0, 7);
    for (int op = 0; op < 4; ++op) {
      opreg(ch, op, 0x30, 0x01);
      opreg(ch, op, 0x40, 127);
      opreg(ch, op, 0x50, 31);
      opreg(ch, op, 0x60, 0);
      opreg(ch, op, 0x70, 0);
      opreg(ch, op, 0x80, 0x0F);
      opreg(ch, op, 0x90, 0);
    }
  }
  // One operator (operator 4) sounding a sine at full level.
  void sine(int ch, int fnum, int block, int tl = 0) {
    quiet_voice(ch);
    opreg(ch, 3, 0x40, tl);
    freq(ch, fnum, block);
    key(ch, 0x8);
  }
  std::vector<int32_t> run(int n, int side = 0) {
    std::vector<int32_t> v(static_cast<size_t>(n));
    int32_t o[2];
    for (int i = 0; i < n; ++i) {
      opn2_generate(c, o);
      v[static_cast<size_t>(i)] = o[side];
    }
    return v;
  }
  void skip(int n) {
    int32_t o[2];
    for (int i = 0; i < n; ++i) opn2_generate(c, o);
  }
  std::vector<uint8_t> save() {
    std::vector<uint8_t> b(opn2_save(c, nullptr, 0));
    EXPECT_EQ(opn2_save(c, b.data(), b.size()), b.size());
    return b;
  }
};

// Cycles per sample from rising zero crossings, interpolated.
double cycles_per_sample(const std::vector<int32_t>& v, size_t from = 0, size_t to = SIZE_MAX) {
  if (to > v.size()) to = v.size();
  double first = -1, last = -1;
  int count = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (v[i - 1] < 0 && v[i] >= 0) {
      double t = static_cast<double>(i - 1) + static_cast<double>(-v[i - 1]) / (v[i] - v[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  if (count < 2) return 0;
  return (count - 1) / (last - first);
}

// The application manual's note formula, F-number = 144 x fnote x 2^20 / fM
// / 2^(block-1), solved for the note and scaled by the multiple (0 = 1/2).
double formula_hz(int fnum, int block, int mul) {
  double f = fnum * kRate * std::ldexp(1.0, block - 1) / 1048576.0;
  return mul ? f * mul : f / 2;
}

int peak(const std::vector<int32_t>& v, size_t from, size_t to) {
  int m = 0;
  for (size_t i = from; i < to && i < v.size(); ++i) m = std::max(m, std::abs(v[i]));
  return m;
}

TEST(FmOpn2, OutputScaleAndSilence) {
  {
    Chip ym3438(kOpn2Ym3438);
    auto v = ym3438.run(100);
    for (int32_t s : v) ASSERT_EQ(s, 0);
    ym3438.sine(0, 1024, 4);
    v = ym3438.run(4000);
    int hi = *std::max_element(v.begin(), v.end()), lo = *std::min_element(v.begin(), v.end());
    EXPECT_NEAR(hi, 5460, 55);
    EXPECT_NEAR(lo, -5460, 55);
  }
  {
    // The YM2612's ladder: every channel slot adds a small positive offset.
    Chip ym2612(kOpn2Ym2612);
    int32_t o[2];
    opn2_generate(ym2612.c, o);
    EXPECT_NEAR(o[0], 500, 20);
    EXPECT_EQ(o[0], o[1]);
    // Same synthesis, other output stage.
    opn2_set_variant(ym2612.c, kOpn2Ym3438);
    EXPECT_EQ(opn2_variant(ym2612.c), kOpn2Ym3438);
    opn2_generate(ym2612.c, o);
    EXPECT_EQ(o[0], 0);
  }
}

TEST(FmOpn2, SixChannelsSpanAndClampTo16Bits) {
  for (int variant : {kOpn2Ym3438, kOpn2Ym2612}) {
    Chip chip(variant);
    for (int ch = 0; ch < 6; ++ch) chip.sine(ch, 1024, 4);
    auto v = chip.run(2000);
    int hi = *std::max_element(v.begin(), v.end()), lo = *std::min_element(v.begin(), v.end());
    if (variant == kOpn2Ym3438) {
      EXPECT_GT(hi, 32000);
      EXPECT_LT(lo, -32000);
    } else {
      // With the ladder offsets the sum exceeds the range and is clamped.
      EXPECT_EQ(hi, 32767);
      EXPECT_EQ(lo, -32768);
    }
  }
}

TEST(FmOpn2, PitchFollowsTheNoteFormula) {
  struct Case {
    int fnum, block, mul;
  } cases[] = {{644, 4, 1}, {1084, 3, 1}, {1500, 5, 1}, {700, 2, 3}, {1024, 4, 0}, {2000, 1, 7}};
  for (const Case& k : cases) {
    Chip chip;
    chip.sine(0, k.fnum, k.block);
    chip.opreg(0, 3, 0x30, k.mul);
    auto v = chip.run(53267);
    double hz = cycles_per_sample(v) * kRate;
    double want = formula_hz(k.fnum, k.block, k.mul);
    EXPECT_NEAR(hz / want, 1.0, 0.001) << "fnum " << k.fnum << " block " << k.block << " mul " << k.mul;
  }
}

TEST(FmOpn2, DetuneShiftsPitchUpAndDown) {
  // Key code 31 (block 7, F-number >= 1024): DT 3 adds 22 phase units, DT 7
  // subtracts them.
  Chip base, up, down;
  base.sine(0, 1100, 7);
  up.sine(0, 1100, 7);
  down.sine(0, 1100, 7);
  up.opreg(0, 3, 0x30, 0x31);
  down.opreg(0, 3, 0x30, 0x71);
  double f0 = cycles_per_sample(base.run(20000)), fu = cycles_per_sample(up.run(20000)),
         fd = cycles_per_sample(down.run(20000));
  EXPECT_NEAR((fu - f0) * 1048576.0, 22.0, 1.0);
  EXPECT_NEAR((f0 - fd) * 1048576.0, 22.0, 1.0);
}

TEST(FmOpn2, TotalLevelStepsAre075dB) {
  Chip ref;
  ref.sine(0, 100, 4);  // slow sine: samples land on the crest
  int p0 = peak(ref.run(4000), 500, 4000);
  for (int tl = 1; tl <= 24; ++tl) {
    Chip chip;
    chip.sine(0, 100, 4, tl);
    int p = peak(chip.run(4000), 500, 4000);
    double db = 20.0 * std::log10(static_cast<double>(p) / p0);
    // 9-bit output resolution limits the precision at low levels.
    double tol = tl <= 8 ? 0.1 : 0.25;
    EXPECT_NEAR(db, -0.75 * tl, tol) << "TL " << tl;
  }
}

// Channel output with the given operators at TL 0 (the others at 127),
// all four keyed, operator 1 at twice the frequency of the others.
std::vector<int32_t> voice(int alg, int loud_mask, int fb = 0) {
  Chip chip;
  chip.quiet_voice(0);
  chip.chreg(0, 0xB0, (fb << 3) | alg);
  for (int op = 0; op < 4; ++op) {
    chip.opreg(0, op, 0x30, op == 0 ? 2 : 1);
    chip.opreg(0, op, 0x40, (loud_mask >> op) & 1 ? 0 : 127);
  }
  chip.freq(0, 644, 4);
  chip.key(0, 0xF);
  return chip.run(3000);
}

TEST(FmOpn2, AlgorithmsConnectOperators) {
  // Carriers per algorithm (bit n = operator n+1) and the direct
  // modulator -> operator links.
  struct Alg {
    int carriers;
    std::vector<std::pair<int, int>> links;
  } algs[8] = {
      {0x8, {{1, 2}, {2, 3}, {3, 4}}}, {0x8, {{1, 3}, {2, 3}, {3, 4}}}, {0x8, {{2, 3}, {1, 4}, {3, 4}}},
      {0x8, {{1, 2}, {2, 4}, {3, 4}}}, {0xA, {{1, 2}, {3, 4}}},         {0xE, {{1, 2}, {1, 3}, {1, 4}}},
      {0xE, {{1, 2}}},                 {0xF, {}},
  };
  for (int a = 0; a < 8; ++a) {
    for (int op = 0; op < 4; ++op) {
      bool carrier = (algs[a].carriers >> op) & 1;
      EXPECT_EQ(peak(voice(a, 1 << op), 0, 3000) > 1000, carrier) << "alg " << a << " op " << op + 1;
    }
    for (int m = 1; m <= 4; ++m) {
      if ((algs[a].carriers >> (m - 1)) & 1) continue;  // a carrier is heard directly
      // Links into carriers are heard alone; links into other modulators
      // through the whole chain below.
      for (int c = 1; c <= 4; ++c) {
        if (c == m || !((algs[a].carriers >> (c - 1)) & 1)) continue;
        bool linked = false;
        for (auto l : algs[a].links) linked |= l.first == m && l.second == c;
        auto alone = voice(a, 1 << (c - 1));
        auto both = voice(a, (1 << (c - 1)) | (1 << (m - 1)));
        EXPECT_EQ(alone != both, linked) << "alg " << a << " op " << m << " -> op " << c;
      }
      // Every modulator reaches the output through its chain.
      EXPECT_NE(voice(a, 0xF), voice(a, 0xF & ~(1 << (m - 1)))) << "alg " << a << " op " << m;
    }
  }
}

TEST(FmOpn2, FeedbackShapesOperator1Only) {
  auto plain = voice(7, 0x1, 0);
  double f0 = cycles_per_sample(plain);
  for (int fb = 1; fb <= 7; ++fb) {
    auto v = voice(7, 0x1, fb);
    EXPECT_NE(v, plain) << "FB " << fb;
  }
  // A moderate feedback keeps the pitch (more harmonics, same period).
  EXPECT_NEAR(cycles_per_sample(voice(7, 0x1, 4)) / f0, 1.0, 0.002);
  // Feedback does not touch the other operators.
  EXPECT_EQ(voice(7, 0x8, 7), voice(7, 0x8, 0));
}

// Samples from key-on until the envelope level satisfies `done`.
template <class F>
int samples_until(Chip& chip, int ch, int op, int limit, F done) {
  int32_t o[2];
  for (int i = 1; i <= limit; ++i) {
    opn2_generate(chip.c, o);
    if (done(opn2_envelope_level(chip.c, ch, op))) return i;
  }
  return -1;
}

// The envelope ticks every 3 samples; below rate 48 a rate r moves every
// 2^(11 - r/4) ticks by an 8-step pattern averaging (4 + r%4)/8, from 48 on
// every tick by (4 + r%4)/4 x 2^(r/4 - 12) on average, from 60 on by 8.
// Samples for `steps` steps of decay, sustain or release at `rate`:
double eg_samples(int rate, double steps) {
  double per_update, ticks;
  if (rate < 48) {
    per_update = (4 + rate % 4) / 8.0;
    ticks = std::ldexp(1.0, 11 - rate / 4);
  } else if (rate < 60) {
    per_update = (4 + rate % 4) / 4.0 * std::ldexp(1.0, rate / 4 - 12);
    ticks = 1;
  } else {
    per_update = 8;
    ticks = 1;
  }
  return steps / per_update * ticks * 3;
}

TEST(FmOpn2, DecayTimingFollowsTheRateTable) {
  // Key code 2 (block 0, F-number 1024): no key scaling at KS 0, so the rate
  // is 2 x D1R. Time to decay 512 steps (48 dB).
  for (int d1r : {12, 16, 20, 21, 23, 24, 25, 27, 30}) {
    Chip chip;
    chip.quiet_voice(0);
    chip.opreg(0, 3, 0x60, d1r);
    chip.opreg(0, 3, 0x80, 0xFF);  // SL 15: the decay runs on down to 93 dB
    chip.freq(0, 1024, 0);
    chip.key(0, 0x8);
    int n = samples_until(chip, 0, 3, 2000000, [](int l) { return l >= 512; });
    EXPECT_NEAR(n / eg_samples(2 * d1r, 512), 1.0, 0.02) << "D1R " << d1r;
  }
}

TEST(FmOpn2, SustainLevelEndsTheFirstDecay) {
  // SL 4 (12 dB = 128 steps): the first decay (D1R 25, rate 50) stops there
  // and the second (D2R 0) holds.
  Chip chip;
  chip.quiet_voice(0);
  chip.opreg(0, 3, 0x60, 25);
  chip.opreg(0, 3, 0x80, 0x4F);
  chip.freq(0, 1024, 0);
  chip.key(0, 0x8);
  int n = samples_until(chip, 0, 3, 100000, [](int l) { return l >= 128; });
  EXPECT_NEAR(n / eg_samples(50, 128), 1.0, 0.05);
  chip.skip(5000);
  int level = opn2_envelope_level(chip.c, 0, 3);
  EXPECT_GE(level, 128);
  EXPECT_LT(level, 128 + 4);
}

TEST(FmOpn2, AttackTimingFollowsTheRateTable) {
  // Attack from silence: attenuation += ~attenuation x step / 16 on each
  // update, so the time halves for every 4 rates; rates 62 and 63 are
  // instant. From silence (1023) the recurrence needs 73 updates with step
  // 1 and 40 with step 2: rate 48 updates every tick (219 samples), rate 52
  // with step 2 every tick (120 samples).
  int t[6];
  const int ars[6] = {16, 18, 20, 22, 24, 26};
  for (int i = 0; i < 6; ++i) {
    Chip chip;
    chip.quiet_voice(0);
    chip.opreg(0, 3, 0x50, ars[i]);
    chip.freq(0, 1024, 0);
    chip.key(0, 0x8);
    t[i] = samples_until(chip, 0, 3, 400000, [](int l) { return l == 0; });
    ASSERT_GT(t[i], 0);
  }
  EXPECT_NEAR(t[4], 73 * 3, 3);
  EXPECT_NEAR(t[5], 40 * 3, 3);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(static_cast<double>(t[i]) / t[i + 1], 2.0, 0.1) << "AR " << ars[i];

  Chip fast;
  fast.quiet_voice(0);
  fast.freq(0, 1024, 0);
  fast.key(0, 0x8);  // AR 31: rate 62
  EXPECT_EQ(opn2_envelope_level(fast.c, 0, 3), 0);
}

TEST(FmOpn2, KeyScalingSpeedsUpHighNotes) {
  // Block 7, F-number 1100: key code 30. KS 0-3 add 30 >> (3 - KS): 3, 7,
  // 15, 30 to the rate 2 x D1R = 16.
  const int added[4] = {3, 7, 15, 30};
  for (int ks = 0; ks < 4; ++ks) {
    Chip chip;
    chip.quiet_voice(0);
    chip.opreg(0, 3, 0x50, (ks << 6) | 31);
    chip.opreg(0, 3, 0x60, 8);
    chip.opreg(0, 3, 0x80, 0xFF);
    chip.freq(0, 1100, 7);
    chip.key(0, 0x8);
    int n = samples_until(chip, 0, 3, 2000000, [](int l) { return l >= 256; });
    EXPECT_NEAR(n / eg_samples(16 + added[ks], 256), 1.0, 0.02) << "KS " << ks;
  }
}

TEST(FmOpn2, KeyOffReleasesToSilence) {
  Chip chip;
  chip.sine(0, 644, 4);
  chip.opreg(0, 3, 0x80, 0x0A);  // RR 10: rate 4 x 10 + 2, +2 for key code 16
  auto held = chip.run(3000);
  EXPECT_GT(peak(held, 2000, 3000), 5000);
  chip.key(0, 0);
  int n = samples_until(chip, 0, 3, 100000, [](int l) { return l >= 1023; });
  EXPECT_NEAR(n / eg_samples(44, 1023), 1.0, 0.02);
  auto after = chip.run(2000);
  for (int32_t s : after) ASSERT_EQ(s, 0);
  // Released, the note is audible for a while, quieter and quieter.
  Chip again;
  again.sine(0, 644, 4);
  again.opreg(0, 3, 0x80, 0x0A);
  again.skip(3000);
  again.key(0, 0);
  auto tail = again.run(8000);
  int a = peak(tail, 0, 1000), b = peak(tail, 2500, 3500), c = peak(tail, 4500, 5500);
  EXPECT_GT(a, b);
  EXPECT_GT(b, c);
  EXPECT_GT(c, 0);
}

TEST(FmOpn2, DacPassesSamplesThrough) {
  const int values[] = {0x00, 0x40, 0x7F, 0x80, 0x81, 0xC0, 0xFF};
  for (int variant : {kOpn2Ym3438, kOpn2Ym2612}) {
    Chip chip(variant);
    chip.sine(5, 644, 4);  // channel 6's FM is replaced, not mixed
    chip.w(0, 0x2B, 0x80);
    for (int d : values) {
      chip.w(0, 0x2A, d);
      int32_t o[2];
      opn2_generate(chip.c, o);
      int v = (d - 128) * 2;  // 9-bit DAC value
      int slots = v;
      if (variant == kOpn2Ym2612) slots = (v >= 0 ? v + 4 : v - 3) + 5 * 4;
      EXPECT_EQ(o[0], slots * 64 / 3) << "data " << d << " variant " << variant;
      EXPECT_EQ(o[1], o[0]);
    }
    chip.w(0, 0x2B, 0x00);  // DAC off: channel 6's FM returns
    auto v = chip.run(2000);
    EXPECT_GT(peak(v, 0, 2000), 5000);
  }
}

TEST(FmOpn2, PanningSelectsSides) {
  Chip chip;
  chip.sine(0, 644, 4);
  chip.chreg(0, 0xB4, 0x80);  // left only
  auto l = chip.run(2000, 0);
  chip.chreg(0, 0xB4, 0x40);  // right only
  int32_t o[2];
  int lmax = 0, rmax = 0;
  for (int i = 0; i < 2000; ++i) {
    opn2_generate(chip.c, o);
    lmax = std::max(lmax, std::abs(o[0]));
    rmax = std::max(rmax, std::abs(o[1]));
  }
  EXPECT_GT(peak(l, 0, 2000), 5000);
  EXPECT_EQ(lmax, 0);
  EXPECT_GT(rmax, 5000);
}

TEST(FmOpn2, Ym2612MutedSideStillCarriesTheLadderOffset) {
  // A channel switched off on one side still puts its +4 / -4 offset (by
  // the sign of its sample) into that side; the five silent channels add
  // +4 each.
  Chip chip(kOpn2Ym2612);
  chip.sine(0, 644, 4);
  chip.chreg(0, 0xB4, 0x80);
  auto r = chip.run(3000, 1);
  bool pos = false, neg = false;
  for (int32_t v : r) {
    ASSERT_TRUE(v == (20 + 4) * 64 / 3 || v == (20 - 4) * 64 / 3) << v;
    pos |= v == (20 + 4) * 64 / 3;
    neg |= v == (20 - 4) * 64 / 3;
  }
  EXPECT_TRUE(pos && neg);
}

TEST(FmOpn2, CarrierSumClampsTo14Bits) {
  // Four carriers in phase at full level sum past the 14-bit accumulator,
  // which saturates: the peak is that of one carrier.
  Chip one, four;
  one.sine(0, 644, 4);
  four.quiet_voice(0);
  for (int op = 0; op < 4; ++op) four.opreg(0, op, 0x40, 0);
  four.freq(0, 644, 4);
  four.key(0, 0xF);
  auto a = one.run(3000), b = four.run(3000);
  EXPECT_EQ(*std::max_element(b.begin(), b.end()), *std::max_element(a.begin(), a.end()));
  EXPECT_EQ(*std::min_element(b.begin(), b.end()), -8192 / 32 * 64 / 3);
  EXPECT_NE(a, b);  // flattened crests
}

// Tremolo depth per AMS 1, 2, 3: 15, 63, 126 steps of 0.09375 dB.
struct AmDepth {
  int ams;
  double db;
};
constexpr AmDepth kAmDepths[] = {{1, 1.40625}, {2, 5.90625}, {3, 11.8125}};

TEST(FmOpn2, LfoAmplitudeModulationDepth) {
  // Sine of exactly 16 samples a period (samples on the crests); LFO rate 0
  // (108 samples a step, 128 steps).
  for (const AmDepth& k : kAmDepths) {
    Chip chip;
    chip.sine(0, 1024, 7);
    chip.opreg(0, 3, 0x60, 0x80);  // AM on
    chip.chreg(0, 0xB4, 0xC0 | (k.ams << 4));
    chip.w(0, 0x22, 0x08);
    auto v = chip.run(128 * 108);
    int hi = 0, lo = 1 << 30;
    for (size_t w = 0; w + 64 <= v.size(); w += 64) {
      int p = peak(v, w, w + 64);
      hi = std::max(hi, p);
      lo = std::min(lo, p);
    }
    EXPECT_NEAR(20.0 * std::log10(static_cast<double>(hi) / lo), k.db, 0.2) << "AMS " << k.ams;
  }
  // AM off for the operator, or LFO stopped: no tremolo.
  Chip off;
  off.sine(0, 1024, 7);
  off.chreg(0, 0xB4, 0xF0);
  off.w(0, 0x22, 0x08);
  auto v = off.run(128 * 108);
  EXPECT_EQ(peak(v, 0, 64), peak(v, 64 * 100, 64 * 101));
}

TEST(FmOpn2, LfoPhaseModulationDepth) {
  // F-number 1024 (bit 10 only), PMS 7: the crest of the vibrato adds 4 x 24
  // half units, i.e. 48/1024 of the pitch (about 80 cents), the trough
  // subtracts as much. LFO rate 0: step k lasts samples 108k-1 .. 108k+106;
  // the crest is steps 28-35, the trough steps 92-99.
  Chip chip;
  chip.sine(0, 1024, 6);
  chip.chreg(0, 0xB4, 0xC7);
  chip.w(0, 0x22, 0x08);
  auto v = chip.run(128 * 108);
  double base = 1024.0 * 32 / 1048576.0;  // (1024 << 6) >> 1 units a sample
  double crest = cycles_per_sample(v, 28 * 108 + 20, 36 * 108 - 20);
  double trough = cycles_per_sample(v, 92 * 108 + 20, 100 * 108 - 20);
  double start = cycles_per_sample(v, 0, 3 * 108);
  EXPECT_NEAR(crest / base, 1.0 + 48.0 / 1024, 0.002);
  EXPECT_NEAR(trough / base, 1.0 - 48.0 / 1024, 0.002);
  EXPECT_NEAR(start / base, 1.0, 0.002);
  // PMS 0: steady pitch.
  Chip flat;
  flat.sine(0, 1024, 6);
  flat.w(0, 0x22, 0x08);
  auto f = flat.run(128 * 108);
  EXPECT_NEAR(cycles_per_sample(f, 28 * 108 + 20, 36 * 108 - 20) / base, 1.0, 0.001);
}

TEST(FmOpn2, Channel3SpecialModeGivesFourPitches) {
  // $A9/$AD operator 1, $AA/$AE operator 2, $A8/$AC operator 3, $A2/$A6
  // operator 4.
  struct Op {
    int lo_reg, fnum, block;
  } ops[4] = {{0xA9, 600, 4}, {0xAA, 800, 4}, {0xA8, 1000, 4}, {0xA2, 1200, 4}};
  for (int special : {1, 0}) {
    for (int i = 0; i < 4; ++i) {
      Chip chip;
      chip.quiet_voice(2);
      chip.w(0, 0x27, special ? 0x40 : 0x00);
      for (const Op& o : ops) {
        chip.w(0, o.lo_reg + 4, (o.block << 3) | (o.fnum >> 8));
        chip.w(0, o.lo_reg, o.fnum & 0xFF);
      }
      chip.opreg(2, i, 0x40, 0);
      chip.key(2, 1 << i);
      double hz = cycles_per_sample(chip.run(20000)) * kRate;
      const Op& want = special ? ops[i] : ops[3];
      EXPECT_NEAR(hz / formula_hz(want.fnum, want.block, 1), 1.0, 0.001) << "op " << i + 1 << " special " << special;
    }
  }
}

TEST(FmOpn2, FrequencyHighByteWaitsForLowByte) {
  Chip chip;
  chip.sine(0, 644, 4);
  chip.chreg(0, 0xA4, (5 << 3) | 2);  // latched only
  double before = cycles_per_sample(chip.run(10000)) * kRate;
  EXPECT_NEAR(before / formula_hz(644, 4, 1), 1.0, 0.001);
  chip.chreg(0, 0xA0, 0x84);
  double after = cycles_per_sample(chip.run(10000)) * kRate;
  EXPECT_NEAR(after / formula_hz(644, 5, 1), 1.0, 0.001);
}

// Envelope level every `step` samples over `n` samples.
std::vector<int> trace(Chip& chip, int n) {
  std::vector<int> t;
  int32_t o[2];
  for (int i = 0; i < n; ++i) {
    opn2_generate(chip.c, o);
    t.push_back(opn2_envelope_level(chip.c, 0, 3));
  }
  return t;
}

TEST(FmOpn2, SsgEgShapes) {
  // AR 31, D1R 20 (rate 40) at four times the speed: 512 steps a cycle.
  const int kCycle = static_cast<int>(eg_samples(40, 512 / 4.0));
  // Per shape, what each of the first three cycles does: +1 the level
  // rises (the sound fades), -1 it falls (the sound swells), or the level
  // it holds.
  constexpr int kUp = 1, kDown = -1, kSilent = 1023, kFull = 0;
  struct Shape {
    int reg;
    int cycle[3];
  } shapes[] = {
      {0x08, {kUp, kUp, kUp}},        {0x09, {kUp, kSilent, kSilent}}, {0x0A, {kUp, kDown, kUp}},
      {0x0B, {kUp, kFull, kFull}},    {0x0C, {kDown, kDown, kDown}},   {0x0D, {kDown, kFull, kFull}},
      {0x0E, {kDown, kUp, kDown}},    {0x0F, {kDown, kSilent, kSilent}},
  };
  for (const Shape& s : shapes) {
    Chip chip;
    chip.quiet_voice(0);
    chip.opreg(0, 3, 0x40, 0);
    chip.opreg(0, 3, 0x60, 20);
    chip.opreg(0, 3, 0x70, 20);
    chip.opreg(0, 3, 0x80, 0xFF);
    chip.opreg(0, 3, 0x90, s.reg);
    chip.freq(0, 644, 1);  // key code 4: no key scaling
    chip.key(0, 0x8);
    auto t = trace(chip, 3 * kCycle + 10);
    for (int c = 0; c < 3; ++c) {
      int a = t[static_cast<size_t>(c * kCycle + kCycle * 3 / 10)];
      int b = t[static_cast<size_t>(c * kCycle + kCycle * 7 / 10)];
      int want = s.cycle[c];
      if (want == kUp) {
        EXPECT_GT(b, a) << "shape " << s.reg << " cycle " << c;
      } else if (want == kDown) {
        EXPECT_LT(b, a) << "shape " << s.reg << " cycle " << c;
      } else {
        EXPECT_EQ(a, want) << "shape " << s.reg << " cycle " << c;
        EXPECT_EQ(b, want) << "shape " << s.reg << " cycle " << c;
      }
    }
    // The first cycle stays within the SSG range.
    for (int i = 0; i < kCycle - 8; ++i) ASSERT_LE(t[static_cast<size_t>(i)], 0x200) << "shape " << s.reg << " at " << i;
  }
}

// One SSG-EG operator (operator 4 of channel 1) with the given envelope.
void ssg_voice(Chip& chip, int shape, int ar, int d1r, int ks, int fnum, int block) {
  chip.quiet_voice(0);
  chip.opreg(0, 3, 0x40, 0);
  chip.opreg(0, 3, 0x50, (ks << 6) | ar);
  chip.opreg(0, 3, 0x60, d1r);
  chip.opreg(0, 3, 0x70, d1r);
  chip.opreg(0, 3, 0x80, 0xFF);
  chip.opreg(0, 3, 0x90, shape);
  chip.freq(0, fnum, block);
}

TEST(FmOpn2, SsgEgHoldKeepsTheEndLevelAtEveryFastRate) {
  // F-number $380 at block 0 is key code 1: KS 3 adds one to the rate, KS 0
  // nothing, so D1R 24-30 reach every effective rate 48-60. Fast decays
  // step past $200; the hold must still sit on the shape's end level.
  struct Hold {
    int shape;
    int level;
  } holds[] = {{0x09, 1023}, {0x0B, 0}, {0x0D, 0}, {0x0F, 1023}};
  for (const Hold& h : holds) {
    for (int rate = 48; rate <= 60; ++rate) {
      for (int offset = 0; offset < 12; ++offset) {
        Chip chip;
        ssg_voice(chip, h.shape, 31, rate / 2, (rate & 1) ? 3 : 0, 0x380, 0);
        chip.skip(offset);  // key-on against another phase of the envelope clock
        chip.key(0, 0x8);
        auto t = trace(chip, 1600);
        for (size_t i = 1200; i < t.size(); ++i) {
          ASSERT_EQ(t[i], h.level) << "shape " << h.shape << " rate " << rate << " offset " << offset;
        }
      }
    }
  }
}

TEST(FmOpn2, SsgEgAlternatingWithSlowAttackKeepsItsTriangle) {
  // With AR 20 every cycle restarts a real attack. Each cycle must run its
  // attack and decay legs as the first cycle did, so the envelope output is
  // one continuous triangle between full level and $200 (no jumps), with
  // the turns at both ends.
  for (int shape : {0x0A, 0x0E}) {
    Chip chip;
    ssg_voice(chip, shape, 20, 20, 0, 644, 1);
    chip.key(0, 0x8);
    auto t = trace(chip, 12000);
    int lows = 0, highs = 0;
    int dir = 0;
    for (size_t i = 1000; i < t.size(); ++i) {
      int d = t[i] - t[i - 1];
      ASSERT_LE(std::abs(d), 40) << "shape " << shape << " jumps at " << i << ": " << t[i - 1] << " -> " << t[i];
      if (d == 0) continue;
      int nd = d > 0 ? 1 : -1;
      if (dir == 1 && nd == -1) {
        EXPECT_GE(t[i - 1], 0x1E0) << "shape " << shape << " turns early at " << i;
        ++highs;
      }
      if (dir == -1 && nd == 1) {
        EXPECT_LE(t[i - 1], 0x20) << "shape " << shape << " turns early at " << i;
        ++lows;
      }
      dir = nd;
    }
    EXPECT_GE(highs, 3) << "shape " << shape;
    EXPECT_GE(lows, 3) << "shape " << shape;
  }
}

TEST(FmOpn2, StoppedLfoLeavesTremoloAtFullDepth) {
  // The LFO rests at step 0, the deepest point of the tremolo: an operator
  // with AM on sounds AMS's full depth below the same operator without it.
  for (const AmDepth& k : kAmDepths) {
    Chip plain, am;
    for (Chip* c : {&plain, &am}) {
      c->sine(0, 1024, 7);
      c->chreg(0, 0xB4, 0xC0 | (k.ams << 4));
    }
    am.opreg(0, 3, 0x60, 0x80);
    auto a = plain.run(3000), b = am.run(3000);
    double db = 20.0 * std::log10(static_cast<double>(peak(a, 2000, 3000)) / peak(b, 2000, 3000));
    EXPECT_NEAR(db, k.db, 0.2) << "AMS " << k.ams;
  }
}

TEST(FmOpn2, NoteKeyedAsTheLfoStartsBeginsAttenuated) {
  // LFO rate 0: 108 samples a step, so mid-cycle (step 64) comes after 6,912
  // samples. The note starts at the full AMS 3 depth and is loudest there.
  Chip chip, plain;
  for (Chip* c : {&chip, &plain}) c->chreg(0, 0xB4, 0xF0);
  chip.w(0, 0x22, 0x08);
  chip.sine(0, 1024, 7);
  chip.opreg(0, 3, 0x60, 0x80);
  plain.sine(0, 1024, 7);
  auto v = chip.run(128 * 108), p = plain.run(64);
  double start = 20.0 * std::log10(static_cast<double>(peak(p, 0, 64)) / peak(v, 0, 64));
  EXPECT_NEAR(start, 11.8125, 0.3);
  int mid = peak(v, 64 * 108 - 32, 64 * 108 + 32);
  EXPECT_EQ(mid, peak(p, 0, 64));
  int end = peak(v, 128 * 108 - 64, 128 * 108);
  EXPECT_LT(end, mid * 3 / 4);
}

TEST(FmOpn2, DacEnabledBeforeAnyDataIsSilent) {
  for (int variant : {kOpn2Ym3438, kOpn2Ym2612}) {
    Chip chip(variant), idle(variant);
    chip.w(0, 0x2B, 0x80);
    int32_t o[2], q[2];
    opn2_generate(chip.c, o);
    opn2_generate(idle.c, q);
    EXPECT_EQ(o[0], q[0]) << "variant " << variant;
    EXPECT_EQ(o[1], q[1]) << "variant " << variant;
    // And again after a reset.
    chip.w(0, 0x2A, 0x00);
    opn2_reset(chip.c);
    chip.w(0, 0x2B, 0x80);
    opn2_generate(chip.c, o);
    EXPECT_EQ(o[0], q[0]) << "variant " << variant;
  }
}

TEST(FmOpn2, TimerAndTestWritesAreHarmless) {
  Chip a, b;
  a.sine(0, 644, 4);
  b.sine(0, 644, 4);
  const int regs[][2] = {{0x24, 0xFF}, {0x25, 0x03}, {0x26, 0x80}, {0x27, 0x3F}, {0x21, 0xFF}, {0x2C, 0xFF}, {0x29, 0x80}};
  for (const auto& r : regs) b.w(0, r[0], r[1]);
  b.w(1, 0x28, 0xF0);  // globals do not exist on port 1
  b.w(1, 0x22, 0x0F);
  opn2_write(b.c, 7, 0x55);  // no such port offset
  auto va = a.run(5000), vb = b.run(5000);
  EXPECT_EQ(va, vb);
}

// A busy chip: every channel playing a different algorithm, LFO on, SSG-EG
// and feedback in use, channel 3 in special mode, the DAC on.
void busy_song(Chip& chip) {
  chip.w(0, 0x22, 0x0B);
  chip.w(0, 0x27, 0x40);
  for (int ch = 0; ch < 6; ++ch) {
    chip.chreg(ch, 0xB0, ((ch + 2) << 3) | (ch + 1));
    chip.chreg(ch, 0xB4, 0xC0 | (ch & 3) << 4 | ch);
    for (int op = 0; op < 4; ++op) {
      chip.opreg(ch, op, 0x30, ((op + ch) & 7) << 4 | (op + 1));
      chip.opreg(ch, op, 0x40, op == 3 ? 8 : 20 + 4 * op);
      chip.opreg(ch, op, 0x50, (op << 6) | (20 + ch));
      chip.opreg(ch, op, 0x60, 0x80 | (8 + op));
      chip.opreg(ch, op, 0x70, 4 + op);
      chip.opreg(ch, op, 0x80, 0x37);
      chip.opreg(ch, op, 0x90, op == 1 ? 0x0A : 0);
    }
    chip.freq(ch, 600 + 100 * ch, 3 + (ch & 1));
    chip.key(ch, 0xF);
  }
  chip.w(0, 0xAD, 0x22);
  chip.w(0, 0xA9, 0x10);
  chip.w(0, 0x2B, 0x80);
  chip.w(0, 0x2A, 0x90);
}

TEST(FmOpn2, RestoreMidNoteIsBitIdentical) {
  for (int variant : {kOpn2Ym2612, kOpn2Ym3438}) {
    Chip a(variant);
    busy_song(a);
    a.skip(12345);
    auto state = a.save();
    std::vector<int32_t> ref;
    int32_t o[2];
    for (int i = 0; i < 20000; ++i) {
      if (i == 7000) a.key(4, 0);
      opn2_generate(a.c, o);
      ref.push_back(o[0]);
      ref.push_back(o[1]);
    }
    Chip b(variant);
    b.sine(1, 300, 2);  // unrelated state, overwritten by the restore
    ASSERT_EQ(opn2_restore(b.c, state.data(), state.size()), 1);
    EXPECT_EQ(b.save(), state);
    std::vector<int32_t> got;
    for (int i = 0; i < 20000; ++i) {
      if (i == 7000) b.key(4, 0);
      opn2_generate(b.c, o);
      got.push_back(o[0]);
      got.push_back(o[1]);
    }
    EXPECT_EQ(got, ref);
  }
}

// Rewrites the trailing CRC so that only the field checks can refuse.
void reseal(std::vector<uint8_t>& s) {
  uint32_t crc = crc32_bitwise(s.data(), s.size() - 4);
  for (int i = 0; i < 4; ++i) s[s.size() - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
}

// Offset of the one byte in which two saves differ.
size_t differing_byte(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t at = SIZE_MAX;
  for (size_t i = 12; i + 4 < a.size(); ++i) {
    if (a[i] != b[i]) {
      EXPECT_EQ(at, SIZE_MAX) << "more than one byte differs";
      at = i;
    }
  }
  return at;
}

TEST(FmOpn2, CorruptOrTruncatedStatesAreRefused) {
  Chip src;
  busy_song(src);
  src.skip(5000);
  auto good = src.save();

  // Locate two fields by saving before and after one register write.
  Chip probe;
  probe.chreg(0, 0xB0, 0x00);
  auto p0 = probe.save();
  probe.chreg(0, 0xB0, 0x05);
  size_t alg_at = differing_byte(p0, probe.save());
  probe.w(0, 0x22, 0x08);
  auto p1 = probe.save();
  probe.w(0, 0x22, 0x0F);
  size_t lfo_rate_at = differing_byte(p1, probe.save());
  probe.w(0, 0x22, 0x00);
  auto p2 = probe.save();
  probe.w(0, 0x22, 0x08);
  size_t lfo_on_at = differing_byte(p2, probe.save());
  ASSERT_NE(alg_at, SIZE_MAX);
  ASSERT_NE(lfo_rate_at, SIZE_MAX);
  ASSERT_NE(lfo_on_at, SIZE_MAX);
  // LFO at rate 0, 50 samples into its step.
  Chip lfo;
  lfo.w(0, 0x22, 0x08);
  lfo.skip(50);
  auto lfo_state = lfo.save();

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)});
  auto longer = good;
  longer.push_back(0);
  cases.push_back({"one byte too long", longer});
  auto magic = good;
  magic[0] = 'X';
  reseal(magic);
  cases.push_back({"magic", magic});
  auto version = good;
  version[4] = 2;
  reseal(version);
  cases.push_back({"version", version});
  auto body_len = good;
  body_len[8] ^= 1;
  reseal(body_len);
  cases.push_back({"body length", body_len});
  auto flipped = good;
  flipped[good.size() / 2] ^= 0x10;
  cases.push_back({"checksum", flipped});
  auto alg = good;
  alg[alg_at] = 8;
  reseal(alg);
  cases.push_back({"algorithm out of range", alg});
  auto stopped = lfo_state;
  stopped[lfo_on_at] = 0;  // a stopped LFO is held at 0, this one stands at 50
  reseal(stopped);
  cases.push_back({"stopped LFO with a running divider", stopped});
  auto rate = lfo_state;
  rate[lfo_rate_at] = 8;
  reseal(rate);
  cases.push_back({"LFO rate out of range", rate});

  Chip victim;
  victim.sine(0, 644, 4);
  victim.skip(100);
  auto before = victim.save();
  for (const Case& k : cases) {
    EXPECT_EQ(opn2_restore(victim.c, k.bytes.empty() ? nullptr : k.bytes.data(), k.bytes.size()), 0) << k.what;
    EXPECT_EQ(victim.save(), before) << k.what;
  }
  EXPECT_EQ(opn2_restore(victim.c, good.data(), good.size()), 1);
}

TEST(FmOpn2, EveryStateTheChipReachesRestores) {
  // Saved between a register write and the next sample: the LFO divider
  // stands beyond the new, shorter period.
  Chip a;
  a.w(0, 0x22, 0x08);
  a.skip(50);
  a.w(0, 0x22, 0x0F);
  auto state = a.save();
  Chip b;
  ASSERT_EQ(opn2_restore(b.c, state.data(), state.size()), 1);
  EXPECT_EQ(a.run(1000), b.run(1000));
}

TEST(FmOpn2, SaveReportsSizeAndRefusesSmallBuffer) {
  Chip chip;
  size_t n = opn2_save(chip.c, nullptr, 0);
  ASSERT_GT(n, 16u);
  std::vector<uint8_t> b(n);
  EXPECT_EQ(opn2_save(chip.c, b.data(), n - 1), 0u);
  EXPECT_EQ(opn2_save(chip.c, b.data(), n), n);
  EXPECT_EQ(std::memcmp(b.data(), "OPN2", 4), 0);
}

TEST(FmOpn2, ResetSilencesAndKeepsVariant) {
  Chip chip(kOpn2Ym3438);
  busy_song(chip);
  chip.skip(1000);
  opn2_reset(chip.c);
  EXPECT_EQ(opn2_variant(chip.c), kOpn2Ym3438);
  auto v = chip.run(100);
  for (int32_t s : v) ASSERT_EQ(s, 0);
  Chip fresh(kOpn2Ym3438);
  fresh.skip(100);
  EXPECT_EQ(chip.save(), fresh.save());
}

// A silent chip advanced at once ends where sample-by-sample generation
// ends (saved state equal), with the same output; a sounding chip refuses.
TEST(FmOpn2, IdleAdvanceMatchesGeneratingEachSample) {
  for (int lfo : {0, 0x08 | 3}) {
    Chip a, b;
    for (Chip* c : {&a, &b}) {
      c->w(0, 0x22, lfo);
      for (int ch = 0; ch < 6; ++ch) {
        c->sine(ch, 0x200 + 37 * ch, 3 + ch % 4);
        c->key(ch, 0xF);
      }
    }
    int32_t out_a[2] = {0, 0}, out_b[2] = {0, 0};
    for (int i = 0; i < 200; ++i) {
      opn2_generate(a.c, out_a);
      opn2_generate(b.c, out_b);
    }
    EXPECT_EQ(opn2_idle_advance(b.c, 10, out_b), 0) << "sounding: refused";
    for (Chip* c : {&a, &b})
      for (int ch = 0; ch < 6; ++ch) c->key(ch, 0);
    // Let the fastest release finish, then one chip per sample, the other at once.
    int guard = 0;
    int32_t idle_out[2];
    while (!opn2_idle_advance(b.c, 0, idle_out) && guard++ < 100000) {
      opn2_generate(a.c, out_a);
      opn2_generate(b.c, out_b);
    }
    ASSERT_LT(guard, 100000);
    for (int i = 0; i < 1234; ++i) opn2_generate(a.c, out_a);
    ASSERT_EQ(opn2_idle_advance(b.c, 1234, out_b), 1);
    EXPECT_EQ(out_a[0], out_b[0]);
    EXPECT_EQ(out_a[1], out_b[1]);
    std::vector<uint8_t> sa(4096), sb(4096);
    const size_t na = opn2_save(a.c, sa.data(), sa.size()), nb = opn2_save(b.c, sb.data(), sb.size());
    ASSERT_GT(na, 0u);
    sa.resize(na);
    sb.resize(nb);
    EXPECT_EQ(sa, sb) << "lfo $" << std::hex << lfo;
  }
}

}  // namespace
