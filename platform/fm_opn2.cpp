// Our own OPN2 (YM2612 / YM3438) FM synthesis core.
//
// The chip: six FM channels of four operators each, clocked at master clock
// / 144 (one output sample per 24 internal operator slots). Each operator is
// a phase generator (20-bit phase accumulator fed by F-number, block,
// detune, multiple and the LFO's pitch modulation) driving a quarter-wave
// log-sine table, an exponential table turns the summed log attenuation
// (sine + envelope + total level + tremolo) back into a 13-bit magnitude.
// Channels sum their carriers into a 14-bit accumulator; the output stage
// keeps the top 9 bits and multiplexes them through a 9-bit DAC.
//
// Quirks kept on purpose, because the music was written against them:
// - the envelope generator runs once every three samples from one global
//   12-bit counter; a rate decides how often (a power-of-two divider of that
//   counter) and by how much (an 8-step pattern) the attenuation moves;
// - the attack is exponential (attenuation += ~attenuation * step / 16) and
//   rates 62 and 63 jump straight to full volume;
// - operators are evaluated in slot order 1, 3, 2, 4, so in algorithms 0 to
//   2 operator 3 hears operator 2's output of the previous sample;
// - F-number high bits written to $A4-$A6 / $AC-$AE wait in a latch until
//   the low byte is written;
// - SSG-EG runs the decay four times faster, stops it at attenuation $200
//   and then repeats, alternates or holds;
// - the YM2612's DAC has a step at zero (the "ladder"): every channel slot,
//   even a silent or muted one, adds a small offset whose sign follows the
//   channel's sample. The YM3438 has a clean DAC.
//
// Layout of this file: tables, register decode, the per-sample engine, the
// output stage, then save/restore.
#include "platform/fm_opn2.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/hash.h"

namespace {

constexpr int kChannels = 6;
constexpr int kOps = 4;
constexpr unsigned kMaxAtt = 0x3FF;  // 10-bit attenuation, 0.09375 dB a step
// From this attenuation on an operator's magnitude is 0 for every phase: the
// magnitude table index (wave + 4 x attenuation) is then at least 13 << 8.
constexpr unsigned kSilentLevel = 0x340;
constexpr unsigned kSsgTop = 0x200;  // SSG-EG cycle boundary (48 dB)

// Largest total log level: the quarter wave's deepest entry (-log2 of
// sin(pi/1024), 2137) plus the largest attenuation, 1023 x 4.
constexpr int kLevels = 2138 + (1023 << 2);

enum EgState : uint8_t { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3 };

// Samples per LFO step for the eight rates of register $22 (the LFO counter
// has 128 steps, so 3.85 Hz .. 83.2 Hz at 53,267 Hz).
constexpr uint8_t kLfoPeriod[8] = {108, 77, 71, 67, 62, 44, 8, 5};

// Detune in phase-increment units by key code (0-31) for DT 1, 2, 3 (the
// application manual's table; DT 0 is no detune, DT 4-7 subtract).
constexpr uint8_t kDetune[3][32] = {
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// Vibrato: F-number offset contributed by F-number bit 9, per PMS and the
// position within a quarter of the LFO wave (0-7), as measured on hardware.
// Bit 10 contributes twice this, bit 8 half, and so on down to bit 4; the
// sum is kept with one extra fractional bit.
constexpr uint8_t kPmBit9[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},     {0, 0, 0, 0, 1, 1, 1, 1},     {0, 0, 0, 1, 1, 1, 2, 2},
    {0, 0, 1, 1, 2, 2, 3, 3},     {0, 0, 1, 2, 2, 2, 3, 4},     {0, 0, 2, 3, 4, 4, 5, 6},
    {0, 0, 4, 6, 8, 8, 10, 12},   {0, 0, 8, 12, 16, 16, 20, 24},
};

// Tremolo: the LFO's 0..126 attenuation is shifted right by this per AMS,
// giving 0, 1.4, 5.9 and 11.8 dB of depth.
constexpr uint8_t kAmShift[4] = {8, 3, 1, 0};

// Register offsets within a channel's operator block run slot 1, 3, 2, 4.
constexpr uint8_t kSlotToOp[4] = {0, 2, 1, 3};

struct Tables {
  uint16_t logsin[256];       // -log2(sin) of a quarter wave, 4.8 fixed point
  uint16_t exp[256];          // 2^(-x/256) with the implicit top bit, 11 bits
  // The two combined for speed: the whole wave by 10-bit phase (bit 15 the
  // sign, the rest the quarter-wave entry), and the 13-bit magnitude by
  // total log level (exp entry << 2, shifted right by level / 256).
  uint16_t wave[1024];
  uint16_t magnitude[kLevels];
  uint8_t eg_inc[64][8];      // attenuation step per rate and counter phase
  uint8_t eg_shift[64];       // the rate's divider of the global counter
  int16_t pm[8][8][128];      // vibrato offset (half F-number units) by PMS, quarter position, F-number >> 4

  Tables() {
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 256; ++i) {
      double s = std::sin((i + 0.5) * pi / 512.0);
      long l = std::lround(-std::log2(s) * 256.0);
      logsin[i] = static_cast<uint16_t>(l < kLevels - 4092 ? l : kLevels - 4093);  // 2137 at i = 0
      // The exponential table holds (2^(x/256) - 1) * 1024 for x = 255 - i;
      // the missing 1024 is the implicit leading bit.
      double e = (std::pow(2.0, (255 - i) / 256.0) - 1.0) * 1024.0;
      exp[i] = static_cast<uint16_t>(std::lround(e) + 1024);
    }
    // Rates below 48: one step every other update, with one, two or three
    // extra steps in eight for rate & 3 = 1, 2, 3. From 48 on the steps grow
    // 1, 2, 4, 8 per update with the same pattern, and 60-63 step by 8.
    static const uint8_t low[4][8] = {
        {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
    static const uint8_t high[4][8] = {
        {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2}, {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2}};
    for (int rate = 0; rate < 64; ++rate) {
      for (int k = 0; k < 8; ++k) {
        uint8_t v;
        if (rate < 2) v = 0;
        else if (rate < 48) v = low[rate & 3][k];
        else if (rate < 60) v = static_cast<uint8_t>(high[rate & 3][k] << ((rate >> 2) - 12));
        else v = 8;
        eg_inc[rate][k] = v;
      }
      eg_shift[rate] = static_cast<uint8_t>(rate < 48 ? 11 - (rate >> 2) : 0);
    }
    for (int p = 0; p < 1024; ++p) {
      int idx = (p & 0x100) ? (~p & 0xFF) : (p & 0xFF);
      wave[p] = static_cast<uint16_t>(logsin[idx] | ((p & 0x200) ? 0x8000 : 0));
    }
    for (int level = 0; level < kLevels; ++level) {
      int shift = level >> 8;
      magnitude[level] = static_cast<uint16_t>(shift < 13 ? (exp[level & 0xFF] << 2) >> shift : 0);
    }
    for (int pms = 0; pms < 8; ++pms) {
      for (int q = 0; q < 8; ++q) {
        int t = kPmBit9[pms][q] << 2;  // bit 10's share in half units
        for (int f = 0; f < 128; ++f) {
          int sum = 0;
          for (int b = 4; b <= 10; ++b) {
            if ((f << 4) & (1 << b)) sum += t >> (10 - b);
          }
          pm[pms][q][f] = static_cast<int16_t>(sum);
        }
      }
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

// Key code: block and the top F-number bits (the application manual's N4,
// N3), used by detune and key scaling.
inline unsigned key_code(unsigned fnum, unsigned block) {
  unsigned f11 = (fnum >> 10) & 1, f10 = (fnum >> 9) & 1, f9 = (fnum >> 8) & 1, f8 = (fnum >> 7) & 1;
  unsigned n3 = f11 ? (f10 | f9 | f8) : (f10 & f9 & f8);
  return (block << 2) | (f11 << 1) | n3;
}

}  // namespace

struct Opn2Op {
  // Register fields.
  uint8_t dt, mul, tl, ks, ar, am_on, d1r, d2r, sl, rr, ssg;
  // Dynamic state.
  uint8_t eg_state;
  uint8_t key;
  uint8_t ssg_inv;
  uint16_t att;
  uint32_t phase;  // 20 bits
  int16_t out;     // latest output, 14-bit signed
  // Derived from the registers; rebuilt, never saved.
  uint16_t fnum;
  uint8_t block;
  uint8_t kc;
  uint8_t rate[4];  // effective envelope rate per state, key scaling included
  uint32_t inc;     // phase increment without vibrato
  uint32_t pm_inc;  // phase increment at the channel's current vibrato position
  uint16_t level;   // envelope output plus total level (before tremolo)
};

struct Opn2Channel {
  uint16_t fnum;
  uint8_t block, fb, alg, pan_l, pan_r, ams, pms;
  int16_t fb_old;  // operator 1's output of the sample before its latest
  // Derived: the (PMS, LFO position) the operators' pm_inc were computed
  // for, -1 when stale.
  int16_t pm_key;
};

struct Opn2Chip {
  int variant;
  uint8_t addr[2];
  uint8_t fn_latch, ch3_fn_latch;
  uint16_t ch3_fnum[3];  // operators 1, 2, 3 of channel 3 in special mode
  uint8_t ch3_block[3];
  uint8_t lfo_on, lfo_rate, lfo_step, lfo_div;
  uint8_t ch3_mode, timer_ctrl;
  uint16_t timer_a;
  uint8_t timer_b;
  uint8_t dac_on, dac_data;
  uint16_t eg_counter;
  uint8_t eg_div;
  Opn2Channel ch[kChannels];
  Opn2Op op[kChannels][kOps];
};

namespace {

// ---------------------------------------------------------------------------
// Derived values

// Effective rate: twice the 5-bit rate (release: 4-bit rate x 2 + 1) plus
// the key-scaling share of the key code; a rate register of 0 stops the
// envelope whatever the key.
void update_rates(Opn2Op& op) {
  const unsigned regs[4] = {op.ar, op.d1r, op.d2r, (op.rr << 1) | 1u};
  unsigned ks = op.kc >> (3 - op.ks);
  for (int i = 0; i < 4; ++i) {
    unsigned rate = regs[i] ? 2 * regs[i] + ks : 0;
    op.rate[i] = static_cast<uint8_t>(rate > 63 ? 63 : rate);
  }
}

inline uint32_t phase_inc(unsigned fnum2, unsigned block, unsigned kc, unsigned dt, unsigned mul) {
  // fnum2 carries one fractional bit (room for the vibrato offset).
  uint32_t base = (fnum2 << block) >> 2;
  unsigned d = (dt & 3) ? kDetune[(dt & 3) - 1][kc] : 0;
  base = ((dt & 4) ? base - d : base + d) & 0x1FFFF;
  return mul ? base * mul : base >> 1;
}

void update_channel_freq(Opn2Chip* chip, int c) {
  Opn2Channel& ch = chip->ch[c];
  bool special = c == 2 && chip->ch3_mode != 0;
  for (int i = 0; i < kOps; ++i) {
    Opn2Op& op = chip->op[c][i];
    if (special && i < 3) {
      op.fnum = chip->ch3_fnum[i];
      op.block = chip->ch3_block[i];
    } else {
      op.fnum = ch.fnum;
      op.block = ch.block;
    }
    op.kc = static_cast<uint8_t>(key_code(op.fnum, op.block));
    op.inc = phase_inc(op.fnum << 1, op.block, op.kc, op.dt, op.mul);
    update_rates(op);
  }
  ch.pm_key = -1;
}

inline unsigned eg_rate(const Opn2Op& op, unsigned state) { return op.rate[state]; }

inline unsigned sustain_att(unsigned sl) { return sl == 15 ? 0x3E0u : sl << 5; }

inline bool ssg_inverted(const Opn2Op& op) {
  return (op.ssg & 8) && op.eg_state != kRelease && (op.ssg_inv ^ ((op.ssg >> 2) & 1));
}

// Envelope output after the SSG-EG inversion, before total level and tremolo.
inline unsigned eg_output(const Opn2Op& op) {
  return ssg_inverted(op) ? ((kSsgTop - op.att) & kMaxAtt) : op.att;
}

// Refreshes the operator's cached level after any change of attenuation,
// envelope state, SSG-EG or total level.
inline void refresh_level(Opn2Op& op) { op.level = static_cast<uint16_t>(eg_output(op) + (op.tl << 3)); }

void update_all_derived(Opn2Chip* chip) {
  for (int c = 0; c < kChannels; ++c) {
    update_channel_freq(chip, c);
    for (int i = 0; i < kOps; ++i) refresh_level(chip->op[c][i]);
  }
}

// ---------------------------------------------------------------------------
// Envelope state changes outside the envelope clock

// Phase changes that follow from the attenuation: an attack that has
// reached full volume decays, a decay that has reached the sustain level
// sustains. Applied whenever the attenuation, the state or SL changes.
inline void settle(Opn2Op& op) {
  if (op.eg_state == kAttack && op.att == 0) op.eg_state = kDecay;
  if (op.eg_state == kDecay && op.att >= sustain_att(op.sl)) op.eg_state = kSustain;
}

// SSG-EG end of cycle: while the key is held and a decay has reached $200,
// repeat (restart the attack, and the phase unless alternating), alternate
// (flip the output inversion) or hold.
inline void ssg_update(Opn2Op& op) {
  if (op.att < kSsgTop || op.eg_state == kRelease || op.eg_state == kAttack) return;
  bool alt = op.ssg & 2, hold = op.ssg & 1;
  if (hold) {
    if (alt) op.ssg_inv = 1;
    // A fast decay step can land past $200 (say $204); the held level is
    // the shape's end whatever the step landed on, or the inversion would
    // turn a held full level into silence.
    op.att = (op.ssg_inv ^ ((op.ssg >> 2) & 1)) ? kSsgTop : kMaxAtt;
    return;
  }
  if (alt) op.ssg_inv ^= 1;
  else op.phase = 0;
  if (eg_rate(op, kAttack) >= 62) {
    op.att = 0;
    op.eg_state = kDecay;
    settle(op);
  } else {
    op.eg_state = kAttack;
    // The restarted attack still stands at or above $200, where an
    // alternating shape flips once more: its attack leg then climbs from
    // where the decay stopped, and every cycle runs its legs as the first.
    if (alt) op.ssg_inv ^= 1;
  }
}

void key_on(Opn2Op& op) {
  if (op.key) return;
  op.key = 1;
  op.phase = 0;
  op.ssg_inv = 0;
  op.eg_state = kAttack;
  if (eg_rate(op, kAttack) >= 62) op.att = 0;
  settle(op);
  refresh_level(op);
}

void key_off(Opn2Op& op) {
  if (!op.key) return;
  op.key = 0;
  // An inverted SSG envelope releases from the level it was sounding at.
  if (ssg_inverted(op)) op.att = static_cast<uint16_t>((kSsgTop - op.att) & kMaxAtt);
  op.eg_state = kRelease;
  refresh_level(op);
}

// ---------------------------------------------------------------------------
// Register decode

void write_global(Opn2Chip* chip, unsigned reg, uint8_t data) {
  switch (reg) {
    case 0x22:
      chip->lfo_on = (data >> 3) & 1;
      chip->lfo_rate = data & 7;
      if (!chip->lfo_on) {
        // A stopped LFO is held at the start of its wave.
        chip->lfo_step = 0;
        chip->lfo_div = 0;
      }
      break;
    case 0x24: chip->timer_a = static_cast<uint16_t>((chip->timer_a & 3) | (data << 2)); break;
    case 0x25: chip->timer_a = static_cast<uint16_t>((chip->timer_a & 0x3FC) | (data & 3)); break;
    case 0x26: chip->timer_b = data; break;
    case 0x27: {
      // Timers live on the bus; only the channel 3 mode matters here.
      uint8_t mode = data >> 6;
      chip->timer_ctrl = data & 0x3F;
      if (mode != chip->ch3_mode) {
        chip->ch3_mode = mode;
        update_channel_freq(chip, 2);
      }
      break;
    }
    case 0x28: {
      unsigned sel = data & 7;
      if ((sel & 3) == 3) break;  // no such channel
      int c = static_cast<int>((sel & 3) + (sel & 4 ? 3 : 0));
      for (int i = 0; i < kOps; ++i) {
        if (data & (0x10 << i)) key_on(chip->op[c][i]);
        else key_off(chip->op[c][i]);
      }
      break;
    }
    case 0x2A: chip->dac_data = data; break;
    case 0x2B: chip->dac_on = data >> 7; break;
    default: break;  // test registers and unused addresses
  }
}

void write_operator(Opn2Chip* chip, unsigned port, unsigned reg, uint8_t data) {
  if ((reg & 3) == 3) return;
  int c = static_cast<int>(port * 3 + (reg & 3));
  Opn2Op& op = chip->op[c][kSlotToOp[(reg >> 2) & 3]];
  switch (reg & 0xF0) {
    case 0x30:
      op.dt = (data >> 4) & 7;
      op.mul = data & 15;
      update_channel_freq(chip, c);
      break;
    case 0x40:
      op.tl = data & 0x7F;
      refresh_level(op);
      break;
    case 0x50:
      op.ks = data >> 6;
      op.ar = data & 31;
      update_rates(op);
      break;
    case 0x60:
      op.am_on = data >> 7;
      op.d1r = data & 31;
      update_rates(op);
      break;
    case 0x70:
      op.d2r = data & 31;
      update_rates(op);
      break;
    case 0x80:
      op.sl = data >> 4;
      op.rr = data & 15;
      update_rates(op);
      settle(op);
      break;
    case 0x90:
      op.ssg = data & 15;
      if (op.ssg & 8) ssg_update(op);
      refresh_level(op);
      break;
    default: break;
  }
}

void write_channel(Opn2Chip* chip, unsigned port, unsigned reg, uint8_t data) {
  unsigned sub = reg & 3;
  if (sub == 3) return;
  int c = static_cast<int>(port * 3 + sub);
  Opn2Channel& ch = chip->ch[c];
  switch (reg & 0xFC) {
    case 0xA0:
      ch.fnum = static_cast<uint16_t>(((chip->fn_latch & 7) << 8) | data);
      ch.block = (chip->fn_latch >> 3) & 7;
      update_channel_freq(chip, c);
      break;
    case 0xA4: chip->fn_latch = data & 0x3F; break;
    case 0xA8:
      if (port == 0) {
        // $A9 operator 1, $AA operator 2, $A8 operator 3.
        static const int idx[3] = {2, 0, 1};
        int i = idx[sub];
        chip->ch3_fnum[i] = static_cast<uint16_t>(((chip->ch3_fn_latch & 7) << 8) | data);
        chip->ch3_block[i] = (chip->ch3_fn_latch >> 3) & 7;
        update_channel_freq(chip, 2);
      }
      break;
    case 0xAC:
      if (port == 0) chip->ch3_fn_latch = data & 0x3F;
      break;
    case 0xB0:
      ch.fb = (data >> 3) & 7;
      ch.alg = data & 7;
      break;
    case 0xB4:
      ch.pan_l = data >> 7;
      ch.pan_r = (data >> 6) & 1;
      ch.ams = (data >> 4) & 3;
      ch.pms = data & 7;
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Per-sample engine

// One envelope update of one operator by `inc` at `rate`.
inline void eg_apply(Opn2Op& op, unsigned rate, unsigned inc) {
  if (op.eg_state == kAttack) {
    if (rate >= 62) {
      op.att = 0;
    } else {
      int a = op.att;
      a += (~a * static_cast<int>(inc)) >> 4;
      op.att = static_cast<uint16_t>(a < 0 ? 0 : a);
    }
  } else {
    unsigned a = op.att;
    if (op.ssg & 8) {
      // SSG-EG: four times the speed, stopping at the cycle boundary; a
      // release that reaches it goes silent at once.
      if (a < kSsgTop) {
        a += 4 * inc;
        if (op.eg_state == kRelease && a >= kSsgTop) a = kMaxAtt;
      }
    } else {
      a += inc;
    }
    op.att = static_cast<uint16_t>(a > kMaxAtt ? kMaxAtt : a);
  }
  settle(op);
}

void eg_clock(Opn2Chip* chip, const Tables& t) {
  unsigned counter = chip->eg_counter;
  for (int c = 0; c < kChannels; ++c) {
    for (int i = 0; i < kOps; ++i) {
      Opn2Op& op = chip->op[c][i];
      if (op.eg_state == kRelease && op.att == kMaxAtt) continue;  // idle
      unsigned rate = eg_rate(op, op.eg_state);
      unsigned shift = t.eg_shift[rate];
      if (counter & ((1u << shift) - 1)) continue;
      unsigned inc = t.eg_inc[rate][(counter >> shift) & 7];
      if (!inc) continue;
      eg_apply(op, rate, inc);
      // The attenuation only moves here, so this is where a cycle ends.
      if (op.ssg & 8) ssg_update(op);
      refresh_level(op);
    }
  }
}

// One operator: phase (with modulation) through the log-sine and
// exponential tables, attenuated by `att` (10 bits, 0 loudest).
inline int op_output(const Tables& t, uint32_t phase, int mod, unsigned att) {
  unsigned w = t.wave[((phase >> 10) + static_cast<unsigned>(mod >> 1)) & 0x3FF];
  int v = t.magnitude[(w & 0x7FFF) + (att << 2)];
  int neg = -static_cast<int>(w >> 15);
  return (v ^ neg) - neg;
}

inline int clamp14(int v) { return v < -8192 ? -8192 : (v > 8191 ? 8191 : v); }

inline int clamp16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

}  // namespace

Opn2Chip* opn2_create(int variant) {
  tables();
  Opn2Chip* chip = new (std::nothrow) Opn2Chip();
  if (!chip) return nullptr;
  chip->variant = variant == kOpn2Ym3438 ? kOpn2Ym3438 : kOpn2Ym2612;
  opn2_reset(chip);
  return chip;
}

void opn2_destroy(Opn2Chip* chip) { delete chip; }

void opn2_reset(Opn2Chip* chip) {
  int variant = chip->variant;
  std::memset(static_cast<void*>(chip), 0, sizeof(*chip));
  chip->variant = variant;
  chip->dac_data = 0x80;  // the DAC's rest level, silence rather than -128
  for (int c = 0; c < kChannels; ++c) {
    // Both outputs of every channel are enabled at power-on.
    chip->ch[c].pan_l = 1;
    chip->ch[c].pan_r = 1;
    for (int i = 0; i < kOps; ++i) {
      chip->op[c][i].att = kMaxAtt;
      chip->op[c][i].eg_state = kRelease;
    }
  }
  update_all_derived(chip);
}

void opn2_write(Opn2Chip* chip, unsigned offset, uint8_t data) {
  if (offset > 3) return;
  unsigned port = offset >> 1;
  if ((offset & 1) == 0) {
    chip->addr[port] = data;
    return;
  }
  unsigned reg = chip->addr[port];
  if (reg < 0x30) {
    if (port == 0) write_global(chip, reg, data);
  } else if (reg < 0xA0) {
    write_operator(chip, port, reg, data);
  } else if (reg < 0xB8) {
    write_channel(chip, port, reg, data);
  }
}

namespace {

// The DAC in place of channel 6, then the output stage, from the channels'
// 14-bit sums.
void output_stage(const Opn2Chip* chip, int acc[kChannels], int32_t out[2]) {
  // The DAC replaces channel 6's output (its operators keep running).
  if (chip->dac_on) acc[5] = (static_cast<int>(chip->dac_data) - 128) << 6;

  // Output stage: the top 9 bits of each channel through the DAC. The
  // YM2612's ladder adds +4 to a non-negative sample and -3 to a negative
  // one; a muted side still outputs that offset (+4 or -4 by the sample's
  // sign). The six 9-bit slots together span the 16-bit range (x 64 / 3).
  int l = 0, r = 0;
  if (chip->variant == kOpn2Ym2612) {
    for (int c = 0; c < kChannels; ++c) {
      int v = acc[c] >> 5;
      int on = v >= 0 ? v + 4 : v - 3;
      int off = v >= 0 ? 4 : -4;
      l += chip->ch[c].pan_l ? on : off;
      r += chip->ch[c].pan_r ? on : off;
    }
  } else {
    for (int c = 0; c < kChannels; ++c) {
      int v = acc[c] >> 5;
      if (chip->ch[c].pan_l) l += v;
      if (chip->ch[c].pan_r) r += v;
    }
  }
  out[0] = clamp16(l * 64 / 3);
  out[1] = clamp16(r * 64 / 3);
}

}  // namespace

void opn2_generate(Opn2Chip* chip, int32_t out[2]) {
  const Tables& t = tables();

  // LFO.
  if (chip->lfo_on) {
    if (++chip->lfo_div >= kLfoPeriod[chip->lfo_rate]) {
      chip->lfo_div = 0;
      chip->lfo_step = (chip->lfo_step + 1) & 127;
    }
  }
  unsigned step = chip->lfo_step;
  // Tremolo: deepest at step 0 (where a stopped LFO rests), none at
  // mid-cycle, then deepening again.
  unsigned am = ((step & 0x40) ? (step & 0x3F) : (~step & 0x3F)) << 1;  // triangle 126..0..126
  unsigned pm_pos = step >> 2;                                          // 32 positions a cycle
  unsigned pm_q = (pm_pos & 8) ? 7 - (pm_pos & 7) : (pm_pos & 7);
  bool pm_neg = pm_pos & 16;

  // Envelope generator: every third sample, one tick of the global counter.
  if (++chip->eg_div >= 3) {
    chip->eg_div = 0;
    chip->eg_counter = (chip->eg_counter + 1) & 0xFFF;
    eg_clock(chip, t);
  }

  int acc[kChannels];
  for (int c = 0; c < kChannels; ++c) {
    Opn2Channel& ch = chip->ch[c];
    Opn2Op* ops = chip->op[c];
    unsigned am_att = am >> kAmShift[ch.ams];
    bool vibrato = chip->lfo_on && ch.pms;

    unsigned att[kOps];
    for (int i = 0; i < kOps; ++i) {
      unsigned a = ops[i].level + (ops[i].am_on ? am_att : 0);
      att[i] = a > kMaxAtt ? kMaxAtt : a;
    }

    // Slot order 1, 3, 2, 4; a modulator not yet computed this sample
    // contributes its previous output.
    Opn2Op& o1 = ops[0];
    Opn2Op& o2 = ops[1];
    Opn2Op& o3 = ops[2];
    Opn2Op& o4 = ops[3];
    int sum;
    if (ops[0].level >= kSilentLevel && ops[1].level >= kSilentLevel && ops[2].level >= kSilentLevel &&
        ops[3].level >= kSilentLevel) {
      // Every operator attenuated past the last non-zero magnitude: each
      // output is exactly 0 whatever its phase and modulation, so the
      // lookups are skipped (the phases still advance below).
      ch.fb_old = o1.out;
      o1.out = o2.out = o3.out = o4.out = 0;
      sum = 0;
      goto L_phase;
    }
    {
    int fb_in = ch.fb ? (o1.out + ch.fb_old) >> (10 - ch.fb) : 0;
    int v1 = op_output(t, o1.phase, fb_in << 1, att[0]);
    ch.fb_old = o1.out;
    o1.out = static_cast<int16_t>(v1);

    switch (ch.alg) {
      case 0:
        o3.out = static_cast<int16_t>(op_output(t, o3.phase, o2.out, att[2]));
        o2.out = static_cast<int16_t>(op_output(t, o2.phase, v1, att[1]));
        o4.out = static_cast<int16_t>(op_output(t, o4.phase, o3.out, att[3]));
        sum = o4.out;
        break;
      case 1:
        o3.out = static_cast<int16_t>(op_output(t, o3.phase, v1 + o2.out, att[2]));
        o2.out = static_cast<int16_t>(op_output(t, o2.phase, 0, att[1]));
        o4.out = static_cast<int16_t>(op_output(t, o4.phase, o3.out, att[3]));
        sum = o4.out;
        break;
      case 2:
        o3.out = static_cast<int16_t>(op_output(t, o3.phase, o2.out, att[2]));
        o2.out = static_cast<int16_t>(op_output(t, o2.phase, 0, att[1]));
        o4.out = static_cast<int16_t>(op_output(t, o4.phase, v1 + o3.out, att[3]));
        sum = o4.out;
        break;
      case 3:
        o3.out = static_cast<int16_t>(op_output(t, o3.phase, 0, att[2]));
        o2.out = static_cast<int16_t>(op_output(t, o2.phase, v1, att[1]));
        o4.out = static_cast<int16_t>(op_output(t, o4.phase, o2.out + o3.out, att[3]));
        sum = o4.out;
        break;
      case 4:
        o3.out = static_cast<int16_t>(op_output(t, o3.phase, 0, att[2]));
        o2.out = static_cast<int16_t>(op_output(t, o2.phase, v1, att[1]));
        o4.out = static_cast<int16_t>(op_output(t, o4.phase, o3.out, att[3]));
        sum = o2.out + o4.out;
        break;
      case 5:
        o3.out = static_cast<int16_t>(op_output(t, o3.phase, v1, att[2]));
        o2.out = static_cast<int16_t>(op_output(t, o2.phase, v1, att[1]));
        o4.out = static_cast<int16_t>(op_output(t, o4.phase, v1, att[3]));
        sum = o2.out + o3.out + o4.out;
        break;
      case 6:
        o3.out = static_cast<int16_t>(op_output(t, o3.phase, 0, att[2]));
        o2.out = static_cast<int16_t>(op_output(t, o2.phase, v1, att[1]));
        o4.out = static_cast<int16_t>(op_output(t, o4.phase, 0, att[3]));
        sum = o2.out + o3.out + o4.out;
        break;
      default:
        o3.out = static_cast<int16_t>(op_output(t, o3.phase, 0, att[2]));
        o2.out = static_cast<int16_t>(op_output(t, o2.phase, 0, att[1]));
        o4.out = static_cast<int16_t>(op_output(t, o4.phase, 0, att[3]));
        sum = v1 + o2.out + o3.out + o4.out;
        break;
    }
    }
  L_phase:
    acc[c] = clamp14(sum);

    // Phase advance, with vibrato applied to each operator's own F-number.
    if (vibrato) {
      int key = static_cast<int>((ch.pms << 5) | pm_pos);
      if (key != ch.pm_key) {
        // The offset only changes when the LFO moves to another position.
        ch.pm_key = static_cast<int16_t>(key);
        for (int i = 0; i < kOps; ++i) {
          Opn2Op& op = ops[i];
          int off = t.pm[ch.pms][pm_q][op.fnum >> 4];
          unsigned f2 = static_cast<unsigned>((op.fnum << 1) + (pm_neg ? -off : off));
          op.pm_inc = phase_inc(f2, op.block, op.kc, op.dt, op.mul);
        }
      }
      for (int i = 0; i < kOps; ++i) ops[i].phase = (ops[i].phase + ops[i].pm_inc) & 0xFFFFF;
    } else {
      for (int i = 0; i < kOps; ++i) ops[i].phase = (ops[i].phase + ops[i].inc) & 0xFFFFF;
    }
  }

  output_stage(chip, acc, out);
}

int opn2_idle_advance(Opn2Chip* chip, uint32_t n, int32_t out[2]) {
  if (chip->lfo_on && chip->lfo_div >= kLfoPeriod[chip->lfo_rate]) return 0;
  for (int c = 0; c < kChannels; ++c) {
    const Opn2Channel& ch = chip->ch[c];
    if (ch.fb_old != 0 || (chip->lfo_on && ch.pms)) return 0;
    for (int i = 0; i < kOps; ++i) {
      const Opn2Op& op = chip->op[c][i];
      if (op.eg_state != kRelease || op.att != kMaxAtt || op.level < kSilentLevel || op.out != 0) return 0;
    }
  }
  // What n calls of opn2_generate would do here: the LFO and the envelope
  // counter move on (no envelope changes: every operator is idle), every
  // phase advances by its increment, and every output stays 0.
  if (chip->lfo_on) {
    const uint32_t period = kLfoPeriod[chip->lfo_rate];
    const uint32_t total = chip->lfo_div + n;
    chip->lfo_step = static_cast<uint8_t>((chip->lfo_step + total / period) & 127);
    chip->lfo_div = static_cast<uint8_t>(total % period);
  }
  const uint32_t eg_total = chip->eg_div + n;
  chip->eg_counter = static_cast<uint16_t>((chip->eg_counter + eg_total / 3) & 0xFFF);
  chip->eg_div = static_cast<uint8_t>(eg_total % 3);
  for (int c = 0; c < kChannels; ++c)
    for (int i = 0; i < kOps; ++i) {
      Opn2Op& op = chip->op[c][i];
      op.phase = (op.phase + static_cast<uint32_t>((uint64_t(op.inc) * n) & 0xFFFFF)) & 0xFFFFF;
    }
  int acc[kChannels] = {0, 0, 0, 0, 0, 0};
  output_stage(chip, acc, out);
  return 1;
}

void opn2_set_variant(Opn2Chip* chip, int variant) {
  chip->variant = variant == kOpn2Ym3438 ? kOpn2Ym3438 : kOpn2Ym2612;
}

int opn2_variant(const Opn2Chip* chip) { return chip->variant; }

int opn2_envelope_level(const Opn2Chip* chip, int channel, int op) {
  if (channel < 0 || channel >= kChannels || op < 0 || op >= kOps) return -1;
  return static_cast<int>(eg_output(chip->op[channel][op]));
}

// ---------------------------------------------------------------------------
// Save / restore
//
// Format (little-endian): "OPN2", version (u16), reserved 0 (u16), body
// length (u32), the body, then the CRC-32 of everything before it. The body
// is the field list below, written and read by the same visitor so the two
// directions cannot drift apart. The output variant is configuration, not
// state, and is not part of it; derived values are rebuilt on restore.

namespace {

constexpr uint16_t kStateVersion = 1;
constexpr size_t kHeaderSize = 12;

struct Writer {
  uint8_t* p;
  void u8(uint8_t& v, unsigned, unsigned) { *p++ = v; }
  void u16(uint16_t& v, unsigned, unsigned) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p += 2;
  }
  void u32(uint32_t& v, uint32_t, uint32_t) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    p += 4;
  }
  void s16(int16_t& v, int, int) {
    uint16_t u = static_cast<uint16_t>(v);
    u16(u, 0, 0xFFFF);
  }
};

struct Reader {
  const uint8_t* p;
  bool ok = true;
  void u8(uint8_t& v, unsigned lo, unsigned hi) {
    v = *p++;
    if (v < lo || v > hi) ok = false;
  }
  void u16(uint16_t& v, unsigned lo, unsigned hi) {
    v = static_cast<uint16_t>(p[0] | (p[1] << 8));
    p += 2;
    if (v < lo || v > hi) ok = false;
  }
  void u32(uint32_t& v, uint32_t lo, uint32_t hi) {
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    p += 4;
    if (v < lo || v > hi) ok = false;
  }
  void s16(int16_t& v, int lo, int hi) {
    uint16_t u = static_cast<uint16_t>(p[0] | (p[1] << 8));
    p += 2;
    v = static_cast<int16_t>(u);
    if (v < lo || v > hi) ok = false;
  }
};

struct Sizer {
  size_t n = 0;
  void u8(uint8_t&, unsigned, unsigned) { n += 1; }
  void u16(uint16_t&, unsigned, unsigned) { n += 2; }
  void u32(uint32_t&, uint32_t, uint32_t) { n += 4; }
  void s16(int16_t&, int, int) { n += 2; }
};

template <class V>
void visit_state(V& v, Opn2Chip& s) {
  v.u8(s.addr[0], 0, 255);
  v.u8(s.addr[1], 0, 255);
  v.u8(s.fn_latch, 0, 63);
  v.u8(s.ch3_fn_latch, 0, 63);
  for (int i = 0; i < 3; ++i) {
    v.u16(s.ch3_fnum[i], 0, 2047);
    v.u8(s.ch3_block[i], 0, 7);
  }
  v.u8(s.lfo_on, 0, 1);
  v.u8(s.lfo_rate, 0, 7);
  v.u8(s.lfo_step, 0, 127);
  v.u8(s.lfo_div, 0, 107);
  v.u8(s.ch3_mode, 0, 3);
  v.u8(s.timer_ctrl, 0, 63);
  v.u16(s.timer_a, 0, 1023);
  v.u8(s.timer_b, 0, 255);
  v.u8(s.dac_on, 0, 1);
  v.u8(s.dac_data, 0, 255);
  v.u16(s.eg_counter, 0, 4095);
  v.u8(s.eg_div, 0, 2);
  for (int c = 0; c < kChannels; ++c) {
    Opn2Channel& ch = s.ch[c];
    v.u16(ch.fnum, 0, 2047);
    v.u8(ch.block, 0, 7);
    v.u8(ch.fb, 0, 7);
    v.u8(ch.alg, 0, 7);
    v.u8(ch.pan_l, 0, 1);
    v.u8(ch.pan_r, 0, 1);
    v.u8(ch.ams, 0, 3);
    v.u8(ch.pms, 0, 7);
    v.s16(ch.fb_old, -8192, 8191);
    for (int i = 0; i < kOps; ++i) {
      Opn2Op& op = s.op[c][i];
      v.u8(op.dt, 0, 7);
      v.u8(op.mul, 0, 15);
      v.u8(op.tl, 0, 127);
      v.u8(op.ks, 0, 3);
      v.u8(op.ar, 0, 31);
      v.u8(op.am_on, 0, 1);
      v.u8(op.d1r, 0, 31);
      v.u8(op.d2r, 0, 31);
      v.u8(op.sl, 0, 15);
      v.u8(op.rr, 0, 15);
      v.u8(op.ssg, 0, 15);
      v.u8(op.eg_state, 0, 3);
      v.u8(op.key, 0, 1);
      v.u8(op.ssg_inv, 0, 1);
      v.u16(op.att, 0, kMaxAtt);
      v.u32(op.phase, 0, 0xFFFFF);
      v.s16(op.out, -8192, 8191);
    }
  }
}

size_t body_size() {
  static const size_t n = [] {
    Sizer s;
    Opn2Chip dummy{};
    visit_state(s, dummy);
    return s.n;
  }();
  return n;
}

inline uint32_t read_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline void write_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int refuse(const char* why) {
  std::fprintf(stderr, "[opn2] state refused: %s\n", why);
  return 0;
}

}  // namespace

size_t opn2_save(const Opn2Chip* chip, uint8_t* buffer, size_t capacity) {
  size_t body = body_size();
  size_t total = kHeaderSize + body + 4;
  if (!buffer) return total;
  if (capacity < total) return 0;
  std::memcpy(buffer, "OPN2", 4);
  buffer[4] = static_cast<uint8_t>(kStateVersion);
  buffer[5] = static_cast<uint8_t>(kStateVersion >> 8);
  buffer[6] = 0;
  buffer[7] = 0;
  write_le32(buffer + 8, static_cast<uint32_t>(body));
  Writer w{buffer + kHeaderSize};
  visit_state(w, const_cast<Opn2Chip&>(*chip));  // the writer only reads
  write_le32(buffer + kHeaderSize + body, crc32_bitwise(buffer, kHeaderSize + body));
  return total;
}

int opn2_restore(Opn2Chip* chip, const uint8_t* data, size_t length) {
  size_t body = body_size();
  if (!chip || !data) return refuse("no data");
  if (length < kHeaderSize) return refuse("shorter than its header");
  if (std::memcmp(data, "OPN2", 4) != 0) return refuse("not an OPN2 state");
  if ((data[4] | (data[5] << 8)) != kStateVersion || data[6] != 0 || data[7] != 0) return refuse("unknown version");
  if (read_le32(data + 8) != body || length != kHeaderSize + body + 4) return refuse("wrong length");
  if (read_le32(data + kHeaderSize + body) != crc32_bitwise(data, kHeaderSize + body)) return refuse("checksum mismatch");

  Opn2Chip scratch = *chip;
  Reader r{data + kHeaderSize};
  visit_state(r, scratch);
  if (!r.ok) return refuse("field out of range");
  // Relations between fields. (The LFO divider may stand beyond a period
  // just shortened by a write: it wraps on the next sample.)
  if (!scratch.lfo_on && (scratch.lfo_step != 0 || scratch.lfo_div != 0)) return refuse("stopped LFO not at rest");
  for (int c = 0; c < kChannels; ++c) {
    for (int i = 0; i < kOps; ++i) {
      const Opn2Op& op = scratch.op[c][i];
      if (op.key != (op.eg_state != kRelease)) return refuse("key and envelope state disagree");
    }
  }
  update_all_derived(&scratch);
  *chip = scratch;
  return 1;
}
