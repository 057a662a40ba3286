// PSG: register protocol, tone and noise generators, filter, buffer, the
// "psg" section and the legacy block, digest.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "chips/psg.h"
#include "common/hash.h"

namespace {

constexpr uint32_t kStep = 240;

class PsgTest : public ::testing::Test {
 protected:
  void SetUp() override { psg_reset(); }
};

std::vector<int16_t> fetch_all() {
  std::vector<int16_t> out(psg_available());
  EXPECT_EQ(psg_fetch(out.data(), out.size()), out.size());
  return out;
}

std::vector<uint8_t> save_section() {
  std::vector<uint8_t> buf(psg_state_save(nullptr, 0));
  EXPECT_EQ(psg_state_save(buf.data(), buf.size()), buf.size());
  return buf;
}

// A chord, a noise channel and a period change: every part of the engine.
void program_busy_state() {
  const uint8_t writes[] = {0x8E, 0x0F, 0x91,  // tone 0 period 0x0FE, loud
                            0xA5, 0x01, 0xB3,  // tone 1 period 0x015
                            0xC0, 0x00, 0xD6,  // tone 2 period 0 (acts as 1)
                            0xE6, 0xF2};       // white noise, rate 2
  for (uint8_t b : writes) psg_write(b);
}

TEST_F(PsgTest, PowerOnValues) {
  const PsgRegs& r = g_psg.regs;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.period[i], 1);
    EXPECT_EQ(r.tone_counter[i], 1);
    EXPECT_EQ(r.tone_out[i], 0);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.atten[i], 15);
  EXPECT_EQ(r.noise_counter, 16);
  EXPECT_EQ(r.noise_shift, 0x8000);
  EXPECT_EQ(r.latch, 0);
  EXPECT_EQ(psg_available(), 0u);
  EXPECT_EQ(psg_sample_rate(), 223721u);
}

TEST_F(PsgTest, SilentAtPowerOn) {
  psg_clock(895780);
  auto s = fetch_all();
  ASSERT_EQ(s.size(), 3732u);
  for (int16_t v : s) ASSERT_EQ(v, 0);
  EXPECT_EQ(g_psg.residual, 100u);
}

TEST_F(PsgTest, ClockKeepsResidualBelowOneStep) {
  const struct {
    uint32_t n;
    uint32_t samples;
    uint32_t residual;
  } cases[] = {{0, 0, 0}, {239, 0, 239}, {1, 1, 0}, {480, 2, 0}, {1000, 4, 40}};
  for (const auto& c : cases) {
    psg_clock(c.n);
    EXPECT_EQ(psg_available(), c.samples) << c.n;
    EXPECT_EQ(g_psg.residual, c.residual) << c.n;
    fetch_all();
  }
  psg_drop_residual();
  EXPECT_EQ(g_psg.residual, 0u);
}

TEST_F(PsgTest, LatchAndDataProtocol) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int period_ch;  // -1: not checked
    uint16_t period;
    int atten_ch;
    uint8_t atten;
    uint8_t latch;
  };
  const Case cases[] = {
      {"latch tone 0 low bits", {0x8A}, 0, 0x00A, -1, 0, 0},
      {"latch then data: full period", {0x8A, 0x3F}, 0, 0x3FA, -1, 0, 0},
      {"data keeps low bits", {0x85, 0x01, 0x02}, 0, 0x025, -1, 0, 0},
      {"latch low bits keeps high", {0x80, 0x3F, 0x87}, 0, 0x3F7, -1, 0, 0},
      {"tone 2 period", {0xC3, 0x12}, 2, 0x123, -1, 0, 4},
      {"data uses only 6 bits", {0xA0, 0xFF & 0x7F}, 1, 0x3F0, -1, 0, 2},
      {"attenuation by latch", {0xB7}, -1, 0, 1, 7, 3},
      {"attenuation by data", {0xD0, 0x05}, -1, 0, 2, 5, 5},
      {"noise attenuation", {0xF3}, -1, 0, 3, 3, 7},
      {"data after attenuation latch", {0x90, 0x0C}, 0, 1, 0, 12, 1},
  };
  for (const auto& c : cases) {
    psg_reset();
    for (uint8_t b : c.bytes) psg_write(b);
    if (c.period_ch >= 0) {
      EXPECT_EQ(g_psg.regs.period[c.period_ch], c.period) << c.name;
    }
    if (c.atten_ch >= 0) {
      EXPECT_EQ(g_psg.regs.atten[c.atten_ch], c.atten) << c.name;
    }
    EXPECT_EQ(g_psg.regs.latch, c.latch) << c.name;
  }
}

TEST_F(PsgTest, NoiseWriteResetsShiftRegisterEvenWhenUnchanged) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t ctrl;
  } cases[] = {{"latch byte, same value", {0xE0}, 0},
               {"latch byte, white rate 1", {0xE5}, 5},
               {"data byte after noise latch", {0xE0, 0x06}, 6},
               {"data byte, same value", {0xE4, 0x04}, 4}};
  for (const auto& c : cases) {
    psg_reset();
    psg_write(0xF0);  // noise audible
    psg_clock(200 * kStep);
    ASSERT_NE(g_psg.regs.noise_shift, 0x8000) << c.name;
    for (uint8_t b : c.bytes) {
      psg_clock(40 * kStep);
      ASSERT_NE(g_psg.regs.noise_shift, 0x8000) << c.name;
      psg_write(b);
      EXPECT_EQ(g_psg.regs.noise_shift, 0x8000) << c.name;
    }
    EXPECT_EQ(g_psg.regs.noise_ctrl, c.ctrl) << c.name;
  }
}

TEST_F(PsgTest, TonePeriodSetsToggleSpacing) {
  const struct {
    uint16_t period;
    uint32_t spacing;  // steps between flip-flop changes
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}, {1023, 1023}};
  for (const auto& c : cases) {
    psg_reset();
    psg_write(uint8_t(0x80 | (c.period & 15)));
    psg_write(uint8_t(c.period >> 4));
    psg_write(0x90);  // tone 0 at full level
    // The reset counter of 1 expires on the first step; from then on the
    // flip-flop changes every `spacing` steps.
    std::vector<uint8_t> outs;
    for (uint32_t i = 0; i < 3 * c.spacing + 1; ++i) {
      psg_clock(kStep);
      outs.push_back(g_psg.regs.tone_out[0]);
    }
    EXPECT_EQ(outs[0], 1) << c.period;
    for (uint32_t i = 1; i < outs.size(); ++i)
      EXPECT_EQ(outs[i], uint8_t((1 + i / c.spacing) & 1)) << c.period << " step " << i;
    fetch_all();
  }
}

TEST_F(PsgTest, PeriodZeroToneAlternatesAtFullLevel) {
  psg_write(0x80);
  psg_write(0x00);
  psg_write(0x90);
  // x alternates +8191, -8191 (channels 1, 2 and noise silent at level 0).
  // First step: x = 8191: y = (0 + (0 + 8191) * 2517) / 65536 = 314.
  // Second: x = -8191: y = (314 * 60504 + 0) / 65536 = 289.
  // Third: x = 8191: y = (289 * 60504 + 0) / 65536 = 266.
  psg_clock(3 * kStep);
  auto s = fetch_all();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], 314);
  EXPECT_EQ(s[1], 289);
  EXPECT_EQ(s[2], 266);
  EXPECT_EQ(g_psg.regs.filter_x, 8191);
  EXPECT_EQ(g_psg.regs.filter_y, 266);
}

TEST_F(PsgTest, AttenuationTableLevels) {
  const int16_t table[16] = {8191, 6506, 5168, 4105, 3261, 2590, 2057, 1634,
                             1298, 1031, 819,  650,  516,  410,  326,  0};
  for (int a = 0; a < 16; ++a) {
    psg_reset();
    psg_write(uint8_t(0x90 | a));
    psg_clock(kStep);
    // Tone 0 flips to 1 on the first step; the other tones are silent.
    EXPECT_EQ(g_psg.regs.filter_x, table[a]) << a;
    fetch_all();
  }
}

TEST_F(PsgTest, FilterSettlesAtInputLevel) {
  // A period of 1023 holds the tone high for 1023 steps: a DC input.
  psg_write(0x8F);
  psg_write(0x3F);
  psg_write(0x90);
  psg_clock(1000 * kStep);
  auto s = fetch_all();
  // DC gain 1.0004: the output settles within a few counts of the input.
  // Truncation in the recursion leaves it settled a few counts below.
  EXPECT_NEAR(s.back(), 8191, 16);
  EXPECT_EQ(s.back(), s[s.size() - 2]);
  for (size_t i = 1; i < s.size(); ++i) ASSERT_GE(s[i], s[i - 1]);
}

TEST_F(PsgTest, PeriodicNoisePulsesOncePer16Shifts) {
  psg_write(0xE0);  // periodic, rate 0: a shift every 2 x 16 steps
  psg_write(0xF0);
  int ones = 0, shifts = 0;
  uint16_t prev = g_psg.regs.noise_shift;
  for (int i = 0; i < 32 * 64; ++i) {
    psg_clock(kStep);
    if (g_psg.regs.noise_shift != prev) {
      ++shifts;
      prev = g_psg.regs.noise_shift;
      ones += g_psg.regs.noise_out;
      EXPECT_EQ(g_psg.regs.noise_out, g_psg.regs.noise_shift & 1);
    }
    if (psg_available() > 4000) fetch_all();
  }
  EXPECT_EQ(shifts, 64);
  EXPECT_EQ(ones, 4);
  EXPECT_EQ(g_psg.regs.noise_shift, 0x8000);  // a rotation of period 16
}

TEST_F(PsgTest, WhiteNoiseUsesTapsZeroAndThree) {
  psg_write(0xE4);  // white, rate 0
  // From 0x8000 the bit moves down alone until it reaches bit 3; from then
  // on taps 0 and 3 feed back into bit 15.
  const uint16_t expect[] = {0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0x0100, 0x0080,
                             0x0040, 0x0020, 0x0010, 0x0008,
                             0x8004,   // bit 3 set: feedback 1
                             0x4002, 0x2001,
                             0x9000,   // bit 0 set, bit 3 clear: feedback 1
                             0x4800};
  std::vector<uint16_t> seen;
  uint16_t prev = g_psg.regs.noise_shift;
  while (seen.size() < sizeof(expect) / 2) {
    psg_clock(kStep);
    if (g_psg.regs.noise_shift != prev) seen.push_back(prev = g_psg.regs.noise_shift);
  }
  for (size_t k = 0; k < seen.size(); ++k) {
    EXPECT_EQ(seen[k], expect[k]) << k;
  }
  // Periodic noise from the same start only rotates.
  psg_reset();
  psg_write(0xE0);
  for (int i = 0; i < 13 * 32; ++i) psg_clock(kStep);
  EXPECT_EQ(g_psg.regs.noise_shift, 0x0004);
}

TEST_F(PsgTest, NoiseRateThreeFollowsToneTwoFromCallStart) {
  psg_write(0xC4);  // tone 2 period 4
  psg_write(0x00);
  psg_write(0xE3);  // periodic, rate 3
  psg_clock(16 * kStep);  // the power-on count of 16 runs out
  EXPECT_EQ(g_psg.regs.noise_counter, 4);
  // A period written now takes effect at the next call's reloads only.
  psg_write(0xC2);
  psg_write(0x03);  // tone 2 period 0x032 = 50
  psg_clock(4 * kStep);
  EXPECT_EQ(g_psg.regs.noise_counter, 50);

  psg_reset();
  psg_write(0xC0);
  psg_write(0x00);  // tone 2 period 0: rate 3 reloads with 1
  psg_write(0xE3);
  psg_clock(16 * kStep);
  EXPECT_EQ(g_psg.regs.noise_counter, 1);
}

TEST_F(PsgTest, FullBufferStopsTheChip) {
  program_busy_state();
  psg_clock(kPsgBufferSamples * kStep);
  EXPECT_EQ(psg_available(), kPsgBufferSamples);
  const PsgRegs before = g_psg.regs;
  psg_clock(100 * kStep + 17);
  EXPECT_EQ(psg_available(), kPsgBufferSamples);
  EXPECT_EQ(0, std::memcmp(&before, &g_psg.regs, sizeof(PsgRegs)));
  EXPECT_EQ(g_psg.residual, 17u);
}

TEST_F(PsgTest, PartialFetchKeepsTheRest) {
  program_busy_state();
  psg_clock(10 * kStep);
  std::vector<int16_t> all(10);
  {
    // Reference: the same ten samples fetched at once.
    const PsgState copy = g_psg;
    ASSERT_EQ(psg_fetch(all.data(), 10), 10u);
    g_psg = copy;
  }
  int16_t a[4], b[10];
  EXPECT_EQ(psg_fetch(nullptr, 4), 0u);
  EXPECT_EQ(psg_fetch(a, 0), 0u);
  EXPECT_EQ(psg_fetch(a, 4), 4u);
  EXPECT_EQ(psg_available(), 6u);
  EXPECT_EQ(psg_fetch(b, 10), 6u);
  EXPECT_EQ(psg_available(), 0u);
  EXPECT_EQ(g_psg.read, 0u);
  EXPECT_EQ(g_psg.count, 0u);
  EXPECT_EQ(0, std::memcmp(a, all.data(), 8));
  EXPECT_EQ(0, std::memcmp(b, all.data() + 4, 12));
}

TEST_F(PsgTest, SectionLayout) {
  program_busy_state();
  psg_clock(5 * kStep + 33);
  int16_t one;
  psg_fetch(&one, 1);
  auto sec = save_section();
  ASSERT_EQ(sec.size(), 56u + 2 * 4);
  // Block offsets as laid out: periods, counters, flip-flops, levels...
  EXPECT_EQ(sec[0] | (sec[1] << 8), g_psg.regs.period[0]);
  EXPECT_EQ(sec[2] | (sec[3] << 8), 0x015);
  EXPECT_EQ(sec[23], 1);     // tone 0 attenuation
  EXPECT_EQ(sec[26], 2);     // noise attenuation
  EXPECT_EQ(sec[27], 6);     // noise control
  EXPECT_EQ(sec[36], 7);     // latch: noise attenuation
  EXPECT_EQ(sec[48], 33);    // residual
  EXPECT_EQ(sec[52], 4);     // pending samples
  uint8_t small[63];
  EXPECT_EQ(psg_state_save(small, sizeof(small)), 0u);
  int16_t pending[4];
  psg_fetch(pending, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(int16_t(sec[56 + 2 * i] | (sec[57 + 2 * i] << 8)), pending[i]);
}

// Save, continue; load, continue: the same samples, bit for bit.
TEST_F(PsgTest, SaveLoadContinueIsBitIdentical) {
  for (bool with_pending : {false, true}) {
    psg_reset();
    program_busy_state();
    psg_clock(3000 * kStep + 123);
    if (!with_pending) fetch_all();
    auto sec = save_section();
    const uint64_t digest = psg_digest();
    auto run_rest = [] {
      std::vector<int16_t> out;
      for (int t = 0; t < 6; ++t) {
        psg_clock(51234 + t * 17);
        if (t == 2) psg_write(0x8B);
        if (t == 4) psg_write(0xE5);
        auto s = fetch_all();
        out.insert(out.end(), s.begin(), s.end());
      }
      return out;
    };
    auto reference = run_rest();

    psg_reset();
    psg_write(0x9A);
    psg_clock(77777);
    ASSERT_EQ(psg_state_load(sec.data(), sec.size()), 1);
    EXPECT_EQ(psg_digest(), digest);
    auto resumed = run_rest();
    ASSERT_EQ(resumed.size(), reference.size());
    EXPECT_EQ(0, std::memcmp(resumed.data(), reference.data(), reference.size() * 2)) << with_pending;
  }
}

TEST_F(PsgTest, RefusedSectionsLeaveChipUntouched) {
  program_busy_state();
  psg_clock(20 * kStep + 7);
  auto good = save_section();
  auto with = [&](size_t off, uint8_t v) {
    auto b = good;
    b[off] = v;
    return b;
  };
  auto n_big = good;
  n_big[52] = 0x01;
  n_big[53] = 0x20;  // 8193
  n_big.resize(56 + 2 * 8193);
  auto longer = good;
  longer.push_back(0);
  std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"below 56", std::vector<uint8_t>(good.begin(), good.begin() + 55)},
      {"n 8193", n_big},
      {"one byte too many", longer},
      {"one byte too few", shorter},
      {"tone attenuation 16", with(23, 16)},
      {"noise attenuation 255", with(26, 255)},
      {"period above 10 bits", with(1, 0x04)},
      {"flip-flop 2", with(21, 2)},
      {"latch 8", with(36, 8)},
      {"noise control 8", with(27, 8)},
      {"residual 240", with(48, 240)},
  };
  // Change the chip after the save so a wrongful install would show.
  psg_write(0x9F);
  psg_clock(3 * kStep);
  const PsgState before = g_psg;
  EXPECT_EQ(psg_state_load(nullptr, good.size()), 0);
  for (const auto& c : cases) {
    EXPECT_EQ(psg_state_load(c.bytes.data(), c.bytes.size()), 0) << c.name;
    ASSERT_EQ(0, std::memcmp(&before, &g_psg, sizeof(PsgState))) << c.name;
  }
  EXPECT_EQ(psg_state_load(good.data(), good.size()), 1);
}

TEST_F(PsgTest, FileBlockRoundTripAndRefusals) {
  program_busy_state();
  psg_clock(777 * kStep + 99);
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(psg_file_save(f), 1);
  EXPECT_EQ(std::ftell(f), 52);
  const uint64_t digest = psg_digest();
  const PsgRegs regs = g_psg.regs;

  psg_reset();
  psg_clock(5 * kStep);
  std::rewind(f);
  ASSERT_EQ(psg_file_load(f), 1);
  EXPECT_EQ(psg_digest(), digest);
  EXPECT_EQ(0, std::memcmp(&regs, &g_psg.regs, sizeof(PsgRegs)));
  EXPECT_EQ(psg_available(), 0u);  // the buffer starts empty
  EXPECT_EQ(g_psg.residual, 99u);

  // Truncated blocks (register block short, residual short) and a corrupt
  // attenuation change nothing.
  std::rewind(f);
  uint8_t bytes[52];
  ASSERT_EQ(std::fread(bytes, 1, 52, f), 52u);
  std::fclose(f);
  psg_reset();
  psg_write(0x91);
  psg_clock(9 * kStep);
  const PsgState before = g_psg;
  for (size_t len : {size_t(0), size_t(20), size_t(48), size_t(51)}) {
    FILE* t = std::tmpfile();
    std::fwrite(bytes, 1, len, t);
    std::rewind(t);
    EXPECT_EQ(psg_file_load(t), 0) << len;
    std::fclose(t);
    ASSERT_EQ(0, std::memcmp(&before, &g_psg, sizeof(PsgState))) << len;
  }
  uint8_t bad[52];
  std::memcpy(bad, bytes, 52);
  bad[24] = 16;
  FILE* t = std::tmpfile();
  std::fwrite(bad, 1, 52, t);
  std::rewind(t);
  EXPECT_EQ(psg_file_load(t), 0);
  std::fclose(t);
  EXPECT_EQ(0, std::memcmp(&before, &g_psg, sizeof(PsgState)));
  EXPECT_EQ(psg_file_load(nullptr), 0);
}

TEST_F(PsgTest, DigestCoversRegistersAndResidualOnly) {
  program_busy_state();
  psg_clock(100 * kStep + 5);
  const uint64_t d = psg_digest();
  // Buffered samples are not part of it...
  fetch_all();
  EXPECT_EQ(psg_digest(), d);
  // ...nor is padding.
  auto sec = save_section();
  sec[6] = 0xAA;
  sec[38] = 0x55;
  ASSERT_EQ(psg_state_load(sec.data(), sec.size()), 1);
  EXPECT_EQ(psg_digest(), d);
  // The residual and every register are.
  psg_clock(1);
  EXPECT_NE(psg_digest(), d);
  ASSERT_EQ(psg_state_load(sec.data(), sec.size()), 1);
  psg_write(0x81);
  EXPECT_NE(psg_digest(), d);
  // Known answer for the power-on state.
  psg_reset();
  const uint8_t power_on[47] = {1, 0, 1, 0, 1, 0,                    // periods
                                1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,  // counters
                                0, 0, 0,                             // flip-flops
                                15, 15, 15, 15,                      // attenuations
                                0,                                   // noise control
                                16, 0, 0, 0,                         // noise counter
                                0x00, 0x80,                          // shift register
                                0, 0, 0,                             // divider, out, latch
                                0, 0, 0, 0, 0, 0, 0, 0,              // filter y, x
                                0, 0, 0, 0};                         // residual
  EXPECT_EQ(psg_digest(), fnv1a64(power_on, sizeof(power_on), kFnvStateBasis));
}

// With every channel off the counters and the noise register move on in one
// go: they end where a run whose noise is just audible (stepped one by one)
// ends, and the silent run's output settles at 0.
TEST_F(PsgTest, SilentChannelsAdvanceAsStepByStep) {
  constexpr uint32_t kStep = 240;  // master clocks a step
  auto run = [](uint8_t noise_atten, uint32_t calls, uint32_t steps_per_call) {
    psg_reset();
    program_busy_state();
    psg_clock(kStep * 37);
    for (uint8_t b : {0x9F, 0xBF, 0xDF}) psg_write(b);
    psg_write(uint8_t(0xF0 | noise_atten));
    for (uint32_t c = 0; c < calls; ++c) psg_clock(kStep * steps_per_call);
    std::vector<uint8_t> s = save_section();
    fetch_all();
    return s;
  };
  const std::vector<uint8_t> loud = run(14, 1000, 3);   // stepped (noise at 14 is not silent)
  const std::vector<uint8_t> quiet = run(15, 3, 1000);  // all off: in one go
  ASSERT_GE(loud.size(), 48u);
  ASSERT_GE(quiet.size(), 48u);
  // Periods, counters and flip-flops; then the noise state (attenuations and filter differ).
  EXPECT_EQ(std::vector<uint8_t>(loud.begin(), loud.begin() + 23),
            std::vector<uint8_t>(quiet.begin(), quiet.begin() + 23));
  EXPECT_EQ(std::vector<uint8_t>(loud.begin() + 27, loud.begin() + 40),
            std::vector<uint8_t>(quiet.begin() + 27, quiet.begin() + 40));
  EXPECT_EQ(quiet[40] | quiet[41] | quiet[42] | quiet[43], 0) << "the filter has settled";
}

// Some channels off, the others sounding: the ones that are off move on in
// one go and end where the same channels end when barely audible (stepped
// one by one), for every mix of tones and noise.
TEST_F(PsgTest, ChannelsOffAmongSoundingOnesAdvanceAsStepByStep) {
  auto run = [](unsigned off_mask, uint8_t off_atten, uint32_t calls, uint32_t steps_per_call) {
    psg_reset();
    program_busy_state();
    psg_clock(kStep * 37);
    fetch_all();
    for (unsigned ch = 0; ch < 4; ++ch)
      psg_write(uint8_t(0x90 | (ch << 5) | ((off_mask >> ch) & 1 ? off_atten : 3)));
    std::vector<int16_t> out;
    for (uint32_t c = 0; c < calls; ++c) {
      psg_clock(kStep * steps_per_call);
      const std::vector<int16_t> got = fetch_all();
      out.insert(out.end(), got.begin(), got.end());
    }
    std::vector<uint8_t> s = save_section();
    return std::make_pair(s, out);
  };
  for (unsigned mask : {1u, 2u, 4u, 8u, 5u, 10u, 7u, 11u, 14u}) {
    const auto quiet = run(mask, 15, 7, 701);
    const auto heard = run(mask, 14, 7, 701);
    const auto fine = run(mask, 15, 4907, 1);
    ASSERT_GE(quiet.first.size(), 48u);
    ASSERT_EQ(quiet.first.size(), heard.first.size());
    // Periods, counters and flip-flops; the noise state.
    EXPECT_EQ(std::vector<uint8_t>(quiet.first.begin(), quiet.first.begin() + 23),
              std::vector<uint8_t>(heard.first.begin(), heard.first.begin() + 23))
        << "mask " << mask;
    EXPECT_EQ(std::vector<uint8_t>(quiet.first.begin() + 27, quiet.first.begin() + 40),
              std::vector<uint8_t>(heard.first.begin() + 27, heard.first.begin() + 40))
        << "mask " << mask;
    // One step a call gives the same samples and state as long calls.
    EXPECT_EQ(quiet.first, fine.first) << "mask " << mask;
    EXPECT_EQ(quiet.second, fine.second) << "mask " << mask;
    EXPECT_EQ(quiet.second.size(), 4907u);
    EXPECT_NE(quiet.second, heard.second) << "the barely audible channels are heard";
  }
}

}  // namespace
