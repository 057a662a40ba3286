// PSG: three tone generators and a noise generator sharing one write port.
//
// Each tone channel counts its 10-bit period down once per output step (the
// chip's clock / 16) and toggles a flip-flop when it runs out; a period of 0
// behaves as 1. The noise channel counts down from 16, 32 or 64 steps (or
// tone 2's period), and every second expiry shifts a 16-bit LFSR: taps 0 and
// 3 for white noise, tap 0 only for the periodic buzz. Writing the noise
// register restarts the LFSR at 0x8000. Volume is 2 dB per attenuation step
// with 15 meaning off. The mix runs through a first-order low-pass with its
// corner near 2.8 kHz.
#include "chips/sample_buffer.h"
#include "common/bytes.h"
#include "chips/psg.h"

#include <algorithm>
#include <cstring>

#include "common/hash.h"

PsgState g_psg;

namespace {

constexpr uint32_t kMclkPerStep = 240;
constexpr uint32_t kSectionHead = 56;  // block + residual + n
constexpr uint32_t kFileBlock = 52;    // block + residual

// Output level per attenuation step (2 dB each, 15 = off).
constexpr int16_t kAttenTable[16] = {8191, 6506, 5168, 4105, 3261, 2590, 2057, 1634,
                                     1298, 1031, 819,  650,  516,  410,  326,  0};
// Noise counter reloads for rates 0-2; rate 3 follows tone channel 2.
constexpr int32_t kNoiseReload[3] = {16, 32, 64};

// Filter: y = (y_prev * 60504 + (x_prev + x) * 2517) / 65536.
constexpr int64_t kPoleCoef = 60504;
constexpr int64_t kZeroCoef = 2517;

inline void ensure() {
  if (!g_psg.initialised) psg_reset();
}

// One line saying why a section or block was refused; always 0.
int refuse(const char* what, const char* why) {
  std::fprintf(stderr, "[audio] %s refused: %s\n", what, why);
  return 0;
}

// The block in its save layout (little-endian, padding as held).
void regs_to_bytes(const PsgRegs& r, uint8_t out[48]) {
  std::memset(out, 0, 48);
  for (int i = 0; i < 3; ++i) {
    out[i * 2] = uint8_t(r.period[i]);
    out[i * 2 + 1] = uint8_t(r.period[i] >> 8);
    le_put32(out + 8 + i * 4, uint32_t(r.tone_counter[i]));
    out[20 + i] = r.tone_out[i];
  }
  std::memcpy(out + 6, r.pad0, 2);
  std::memcpy(out + 23, r.atten, 4);
  out[27] = r.noise_ctrl;
  le_put32(out + 28, uint32_t(r.noise_counter));
  out[32] = uint8_t(r.noise_shift);
  out[33] = uint8_t(r.noise_shift >> 8);
  out[34] = r.noise_div;
  out[35] = r.noise_out;
  out[36] = r.latch;
  std::memcpy(out + 37, r.pad1, 3);
  le_put32(out + 40, uint32_t(r.filter_y));
  le_put32(out + 44, uint32_t(r.filter_x));
}

// Parses and range-checks a block. Every field our chip produces stays in
// these ranges; anything else is a corrupt block (an attenuation above 15
// would index past the level table).
bool regs_from_bytes(const uint8_t in[48], PsgRegs* r) {
  PsgRegs t;
  for (int i = 0; i < 3; ++i) {
    t.period[i] = uint16_t(in[i * 2] | (in[i * 2 + 1] << 8));
    t.tone_counter[i] = int32_t(le_get32(in + 8 + i * 4));
    t.tone_out[i] = in[20 + i];
    if (t.period[i] > 0x3FF || t.tone_out[i] > 1) return false;
  }
  std::memcpy(t.pad0, in + 6, 2);
  std::memcpy(t.atten, in + 23, 4);
  for (int i = 0; i < 4; ++i)
    if (t.atten[i] > 15) return false;
  t.noise_ctrl = in[27];
  t.noise_counter = int32_t(le_get32(in + 28));
  t.noise_shift = uint16_t(in[32] | (in[33] << 8));
  t.noise_div = in[34];
  t.noise_out = in[35];
  t.latch = in[36];
  std::memcpy(t.pad1, in + 37, 3);
  t.filter_y = int32_t(le_get32(in + 40));
  t.filter_x = int32_t(le_get32(in + 44));
  if (t.noise_ctrl > 7 || t.noise_div > 1 || t.noise_out > 1 || t.latch > 7) return false;
  *r = t;
  return true;
}

// Commits a checked block and residual; the buffer starts empty.
void install(const PsgRegs& regs, uint32_t residual) {
  g_psg.regs = regs;
  g_psg.residual = residual;
  g_psg.read = 0;
  g_psg.count = 0;
  g_psg.initialised = 1;
}

void write_noise_ctrl(uint8_t v) {
  g_psg.regs.noise_ctrl = v & 7;
  g_psg.regs.noise_shift = 0x8000;
}

}  // namespace

// ---- register interface ---------------------------------------------------

void psg_reset() {
  PsgRegs& r = g_psg.regs;
  std::memset(&r, 0, sizeof(r));
  for (int i = 0; i < 3; ++i) {
    r.period[i] = 1;
    r.tone_counter[i] = 1;
  }
  for (int i = 0; i < 4; ++i) r.atten[i] = 15;
  r.noise_counter = 16;
  r.noise_shift = 0x8000;
  g_psg.residual = 0;
  g_psg.read = 0;
  g_psg.count = 0;
  g_psg.initialised = 1;
}

void psg_write(uint8_t v) {
  ensure();
  PsgRegs& r = g_psg.regs;
  if (v & 0x80) {
    r.latch = (v >> 4) & 7;
    const unsigned ch = (v >> 5) & 3;
    if (v & 0x10) {
      r.atten[ch] = v & 15;
    } else if (ch < 3) {
      r.period[ch] = uint16_t((r.period[ch] & 0x3F0) | (v & 15));
    } else {
      write_noise_ctrl(v);
    }
    return;
  }
  const unsigned ch = (r.latch >> 1) & 3;
  if (r.latch & 1) {
    r.atten[ch] = v & 15;
  } else if (ch < 3) {
    r.period[ch] = uint16_t((r.period[ch] & 0x00F) | ((v & 0x3F) << 4));
  } else {
    write_noise_ctrl(v);
  }
}

// ---- sample engine --------------------------------------------------------

// What n steps of "--counter; if it is 0 or less, reload it with period"
// do to counter; answers the number of reloads.
static uint32_t advance_counter(int32_t& counter, int32_t period, uint32_t n) {
  const uint32_t first = counter >= 1 ? uint32_t(counter) : 1u;  // steps to the first reload
  if (n < first) {
    counter -= int32_t(n);
    return 0;
  }
  const uint32_t after = n - first;
  counter = period - int32_t(after % uint32_t(period));
  return 1 + after / uint32_t(period);
}

// One expiry of the noise counter: every second one shifts the register.
static inline void noise_shift_step(PsgRegs& r, bool white) {
  if (r.noise_div) {
    r.noise_div = 0;
    return;
  }
  r.noise_div = 1;
  const unsigned s = r.noise_shift;
  const unsigned fb = white ? ((s ^ (s >> 3)) & 1) : (s & 1);
  r.noise_shift = uint16_t((s >> 1) | (fb << 15));
  r.noise_out = r.noise_shift & 1;
}

// m steps of the noise channel in one go.
static void advance_noise(PsgRegs& r, int32_t reload, bool white, uint32_t m) {
  for (uint32_t k = advance_counter(r.noise_counter, reload, m); k > 0; --k) noise_shift_step(r, white);
}

void psg_clock(uint32_t n) {
  ensure();
  const uint64_t total = uint64_t(n) + g_psg.residual;
  g_psg.residual = uint32_t(total % kMclkPerStep);
  uint64_t steps = total / kMclkPerStep;
  if (steps == 0) return;

  PsgRegs& r = g_psg.regs;
  // Rate 3 follows tone 2's period as it stands when the call begins.
  const int32_t noise_reload = (r.noise_ctrl & 3) == 3 ? (r.period[2] ? r.period[2] : 1)
                                                       : kNoiseReload[r.noise_ctrl & 3];
  const bool white = (r.noise_ctrl & 4) != 0;

  if ((r.atten[0] & r.atten[1] & r.atten[2] & r.atten[3] & 15) == 15) {
    // Every channel off: each step mixes 0 whatever the flip-flops do, so
    // the counters and the noise register move on in one go and only the
    // output filter runs step by step (until it has settled at 0).
    const uint32_t m = uint32_t(std::min<uint64_t>(steps, kPsgBufferSamples - g_psg.count));
    for (int ch = 0; ch < 3; ++ch) {
      const int32_t period = r.period[ch] ? r.period[ch] : 1;
      const uint32_t toggles = advance_counter(r.tone_counter[ch], period, m);
      r.tone_out[ch] = uint8_t(r.tone_out[ch] ^ (toggles & 1));
    }
    advance_noise(r, noise_reload, white, m);
    uint32_t k = 0;
    for (; k < m && (r.filter_y != 0 || r.filter_x != 0); ++k) {
      const int64_t acc = int64_t(r.filter_y) * kPoleCoef + int64_t(r.filter_x) * kZeroCoef;
      int64_t y = acc / 65536;
      if (y > 32767) y = 32767;
      if (y < -32768) y = -32768;
      g_psg.buffer[g_psg.count++] = int16_t(y);
      r.filter_x = 0;
      r.filter_y = int32_t(y);
    }
    std::memset(g_psg.buffer + g_psg.count, 0, sizeof(int16_t) * (m - k));
    g_psg.count += m - k;
    return;
  }

  // A channel that is off adds 0 to every step whatever its flip-flop does,
  // so its counter (and the noise register) moves on in one go; only the
  // audible channels run step by step.
  const uint32_t m = uint32_t(std::min<uint64_t>(steps, kPsgBufferSamples - g_psg.count));
  int audible[3];
  int n_audible = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const int32_t period = r.period[ch] ? r.period[ch] : 1;
    if ((r.atten[ch] & 15) != 15) {
      audible[n_audible++] = ch;
      continue;
    }
    const uint32_t toggles = advance_counter(r.tone_counter[ch], period, m);
    r.tone_out[ch] = uint8_t(r.tone_out[ch] ^ (toggles & 1));
  }
  const bool noise_audible = (r.atten[3] & 15) != 15;
  if (!noise_audible) advance_noise(r, noise_reload, white, m);

  for (uint32_t k = 0; k < m; ++k) {
    int32_t x = 0;
    for (int i = 0; i < n_audible; ++i) {
      const int ch = audible[i];
      if (--r.tone_counter[ch] <= 0) {
        r.tone_counter[ch] = r.period[ch] ? r.period[ch] : 1;
        r.tone_out[ch] ^= 1;
      }
      const int32_t level = kAttenTable[r.atten[ch] & 15];
      x += r.tone_out[ch] ? level : -level;
    }
    if (noise_audible) {
      if (--r.noise_counter <= 0) {
        r.noise_counter = noise_reload;
        noise_shift_step(r, white);
      }
      const int32_t nl = kAttenTable[r.atten[3] & 15];
      x += r.noise_out ? nl : -nl;
    }

    const int64_t acc = int64_t(r.filter_y) * kPoleCoef + (int64_t(r.filter_x) + x) * kZeroCoef;
    int64_t y = acc / 65536;
    if (y > 32767) y = 32767;
    if (y < -32768) y = -32768;
    g_psg.buffer[g_psg.count++] = int16_t(y);
    r.filter_x = x;
    r.filter_y = int32_t(y);
  }
}

uint32_t psg_available() {
  ensure();
  return g_psg.count - g_psg.read;
}

size_t psg_fetch(int16_t* dest, size_t n) {
  ensure();
  return sample_buffer_fetch(g_psg.buffer, g_psg.read, g_psg.count, dest, n);
}

uint32_t psg_sample_rate() { return kPsgSampleRate; }

void psg_drop_residual() {
  ensure();
  g_psg.residual = 0;
}

// ---- save and restore -----------------------------------------------------

size_t psg_state_save(uint8_t* buffer, size_t capacity) {
  ensure();
  const uint32_t n = g_psg.count - g_psg.read;
  const size_t need = kSectionHead + size_t(n) * 2;
  if (!buffer) return need;
  if (capacity < need) return 0;
  regs_to_bytes(g_psg.regs, buffer);
  le_put32(buffer + 48, g_psg.residual);
  le_put32(buffer + 52, n);
  uint8_t* p = buffer + kSectionHead;
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t s = uint16_t(g_psg.buffer[g_psg.read + i]);
    p[i * 2] = uint8_t(s);
    p[i * 2 + 1] = uint8_t(s >> 8);
  }
  return need;
}

int psg_state_load(const uint8_t* buffer, size_t length) {
  if (!buffer || length < kSectionHead) return refuse("\"psg\" section", "truncated");
  PsgRegs regs;
  if (!regs_from_bytes(buffer, &regs)) return refuse("\"psg\" section", "register out of range");
  const uint32_t residual = le_get32(buffer + 48);
  const uint32_t n = le_get32(buffer + 52);
  if (residual >= kMclkPerStep) return refuse("\"psg\" section", "residual of a whole step or more");
  if (n > kPsgBufferSamples) return refuse("\"psg\" section", "more samples than the buffer holds");
  if (length != kSectionHead + size_t(n) * 2) return refuse("\"psg\" section", "length disagrees with the count");
  install(regs, residual);
  const uint8_t* p = buffer + kSectionHead;
  for (uint32_t i = 0; i < n; ++i) g_psg.buffer[i] = int16_t(uint16_t(p[i * 2] | (p[i * 2 + 1] << 8)));
  g_psg.count = n;
  return 1;
}

int psg_file_save(FILE* f) {
  ensure();
  if (!f) return 0;
  uint8_t block[kFileBlock];
  regs_to_bytes(g_psg.regs, block);
  le_put32(block + 48, g_psg.residual);
  return std::fwrite(block, 1, kFileBlock, f) == kFileBlock ? 1 : 0;
}

int psg_file_load(FILE* f) {
  if (!f) return 0;
  uint8_t block[kFileBlock];
  if (std::fread(block, 1, kFileBlock, f) != kFileBlock) return refuse("PSG block", "truncated");
  PsgRegs regs;
  if (!regs_from_bytes(block, &regs)) return refuse("PSG block", "register out of range");
  const uint32_t residual = le_get32(block + 48);
  if (residual >= kMclkPerStep) return refuse("PSG block", "residual of a whole step or more");
  install(regs, residual);
  return 1;
}

uint64_t psg_digest() {
  ensure();
  const PsgRegs& r = g_psg.regs;
  uint8_t b[47];
  size_t o = 0;
  for (int i = 0; i < 3; ++i) {
    b[o++] = uint8_t(r.period[i]);
    b[o++] = uint8_t(r.period[i] >> 8);
  }
  for (int i = 0; i < 3; ++i, o += 4) le_put32(b + o, uint32_t(r.tone_counter[i]));
  for (int i = 0; i < 3; ++i) b[o++] = r.tone_out[i];
  for (int i = 0; i < 4; ++i) b[o++] = r.atten[i];
  b[o++] = r.noise_ctrl;
  le_put32(b + o, uint32_t(r.noise_counter));
  o += 4;
  b[o++] = uint8_t(r.noise_shift);
  b[o++] = uint8_t(r.noise_shift >> 8);
  b[o++] = r.noise_div;
  b[o++] = r.noise_out;
  b[o++] = r.latch;
  le_put32(b + o, uint32_t(r.filter_y));
  o += 4;
  le_put32(b + o, uint32_t(r.filter_x));
  o += 4;
  le_put32(b + o, g_psg.residual);
  o += 4;
  return fnv1a64(b, o);
}
