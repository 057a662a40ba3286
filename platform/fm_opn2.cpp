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
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/hash.h"

namespace {

constexpr int kChannels = 6;
constexpr int kOps = 4;
constexpr unsigned kMaxAtt = 0x3FF;  // 10-bit attenuation, 0.09375 dB a step
// From this attenuation on an operator's output is 0 for every phase: the
// log level (wave + 4 x attenuation) is then at least 13 << 8.
constexpr unsigned kSilentLevel = 0x340;
constexpr unsigned kSsgTop = 0x200;  // SSG-EG cycle boundary (48 dB)
constexpr uint8_t kEgNever = 0xFF;   // a divider no counter value matches
constexpr uint8_t kAmStale = 0xFF;   // not an LFO step
constexpr uint8_t kPmStale = 0xFF;   // not an LFO position
constexpr int16_t kNoVibrato = 0x7FFF;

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
  // The two combined for speed: the whole wave by 10-bit phase (the
  // quarter-wave entry, plus kLevels on the negative half), and the signed
  // 13-bit output by that plus the attenuation x 4 (exp entry << 2, shifted
  // right by level / 256, negated in the upper half). One add and two loads
  // an operator.
  uint16_t wave[1024];
  int16_t output[2 * kLevels];
  uint8_t eg_inc[64][8];      // attenuation step per rate and counter phase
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
    }
    for (int p = 0; p < 1024; ++p) {
      int idx = (p & 0x100) ? (~p & 0xFF) : (p & 0xFF);
      wave[p] = static_cast<uint16_t>(logsin[idx] + ((p & 0x200) ? kLevels : 0));
    }
    for (int level = 0; level < kLevels; ++level) {
      int shift = level >> 8;
      int m = shift < 13 ? (exp[level & 0xFF] << 2) >> shift : 0;
      output[level] = static_cast<int16_t>(m);
      output[kLevels + level] = static_cast<int16_t>(-m);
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
  int16_t out;     // latest output, 14-bit signed (the phase is kept by the channel)
  // Derived from the registers; rebuilt, never saved.
  uint16_t fnum;
  uint8_t block;
  uint8_t kc;
  uint8_t rate[4];  // effective envelope rate per state, key scaling included
  uint32_t inc;     // phase increment without vibrato
  uint16_t level;   // envelope output plus total level (before tremolo)
  const int16_t* out_at;  // the output table from (level plus tremolo, clamped to 10 bits) x 4 on
  uint8_t am_now;   // this operator's tremolo attenuation at the current LFO step
  uint8_t eg_shift_now;  // the current state's counter divider; kEgNever when the envelope cannot move
  uint8_t eg_rate_now;   // the current state's effective rate
};

struct Opn2Channel {
  // The operators' 20-bit phases, and (derived) the increments in use: inc,
  // or inc at the channel's vibrato position. Side by side so one vector add
  // advances all four.
  alignas(16) uint32_t phase[kOps];
  alignas(16) uint32_t step[kOps];
  uint16_t fnum;
  uint8_t block, fb, alg, pan_l, pan_r, ams, pms;
  int16_t fb_old;  // operator 1's output of the sample before its latest
  // Derived: the (PMS, LFO position) the operators' step was computed for,
  // kNoVibrato for none, -1 when stale.
  int16_t pm_key;
  // Derived: feedback as a shift and a mask, so the per-sample path does
  // not branch on it.
  uint8_t fb_shift;
  int32_t fb_mask;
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
  // Derived: the LFO step the operators' am_now were computed for, kAmStale
  // after a change of AM enable or AMS.
  uint8_t am_step_seen;
  // Derived: the LFO position the channels' vibrato was last checked at,
  // kPmStale after a change of frequency, PMS or LFO enable.
  uint8_t pm_pos_seen;
  // Derived: no envelope's divider is below this (0 after any register
  // write, when it is unknown), so ticks that match none skip the scan.
  uint8_t eg_min_shift;
  Opn2Channel ch[kChannels];
  Opn2Op op[kChannels][kOps];
  // Derived: the channels' output enables as all-ones or zero masks, two
  // lanes of padding (zero) so the output stage works on two vectors.
  alignas(16) int32_t pan_lm[8];
  alignas(16) int32_t pan_rm[8];
};

namespace {

// ---------------------------------------------------------------------------
// Derived values

// What the envelope clock needs of the current state: its rate and that
// rate's divider of the global counter (rates below 11 x 4 + 4 = 48 move
// every 2^(11 - rate / 4) ticks, faster ones every tick). An envelope that
// cannot move (released to silence, or a rate whose steps are all zero)
// gets a divider no tick matches. Refreshed whenever the state, the rates
// or the attenuation change.
inline void refresh_eg(Opn2Op& op) {
  unsigned rate = op.rate[op.eg_state];
  op.eg_rate_now = static_cast<uint8_t>(rate);
  bool still = (op.eg_state == kRelease && op.att == kMaxAtt) || rate < 2;
  op.eg_shift_now = still ? kEgNever : static_cast<uint8_t>(rate < 48 ? 11 - (rate >> 2) : 0);
}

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
  refresh_eg(op);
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
  chip->pm_pos_seen = kPmStale;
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

inline void refresh_att(Opn2Op& op) {
  unsigned a = op.level + op.am_now;
  op.out_at = tables().output + ((a > kMaxAtt ? kMaxAtt : a) << 2);
}

// Refreshes the operator's cached level and envelope clock after any change
// of attenuation, envelope state, SSG-EG or total level.
inline void refresh_level(Opn2Op& op) {
  op.level = static_cast<uint16_t>(eg_output(op) + (op.tl << 3));
  refresh_att(op);
  refresh_eg(op);
}

// Tremolo: deepest at LFO step 0 (where a stopped LFO rests), none at
// mid-cycle, then deepening again. Recomputed only when the step, an AM
// enable or an AMS changes.
void refresh_tremolo(Opn2Chip* chip) {
  unsigned step = chip->lfo_step;
  unsigned am = ((step & 0x40) ? (step & 0x3F) : (~step & 0x3F)) << 1;  // triangle 126..0..126
  for (int c = 0; c < kChannels; ++c) {
    unsigned am_att = am >> kAmShift[chip->ch[c].ams];
    for (int i = 0; i < kOps; ++i) {
      Opn2Op& op = chip->op[c][i];
      op.am_now = static_cast<uint8_t>(op.am_on ? am_att : 0);
      refresh_att(op);
    }
  }
  chip->am_step_seen = static_cast<uint8_t>(step);
}

void update_channel_masks(Opn2Chip* chip, int c) {
  Opn2Channel& ch = chip->ch[c];
  ch.fb_shift = static_cast<uint8_t>(ch.fb ? 10 - ch.fb : 0);
  ch.fb_mask = ch.fb ? -1 : 0;
  chip->pan_lm[c] = ch.pan_l ? -1 : 0;
  chip->pan_rm[c] = ch.pan_r ? -1 : 0;
}

void update_all_derived(Opn2Chip* chip) {
  for (int c = 0; c < kChannels; ++c) {
    update_channel_freq(chip, c);
    update_channel_masks(chip, c);
    for (int i = 0; i < kOps; ++i) refresh_level(chip->op[c][i]);
  }
  refresh_tremolo(chip);
  chip->eg_min_shift = 0;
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
inline void ssg_update(Opn2Op& op, uint32_t& phase) {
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
  else phase = 0;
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

void key_on(Opn2Op& op, uint32_t& phase) {
  if (op.key) return;
  op.key = 1;
  phase = 0;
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
      chip->pm_pos_seen = kPmStale;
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
        if (data & (0x10 << i)) key_on(chip->op[c][i], chip->ch[c].phase[i]);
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
  int slot = kSlotToOp[(reg >> 2) & 3];
  Opn2Op& op = chip->op[c][slot];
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
      chip->am_step_seen = kAmStale;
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
      refresh_level(op);
      break;
    case 0x90:
      op.ssg = data & 15;
      if (op.ssg & 8) ssg_update(op, chip->ch[c].phase[slot]);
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
      update_channel_masks(chip, c);
      break;
    case 0xB4:
      ch.pan_l = data >> 7;
      ch.pan_r = (data >> 6) & 1;
      ch.ams = (data >> 4) & 3;
      ch.pms = data & 7;
      update_channel_masks(chip, c);
      chip->am_step_seen = kAmStale;
      chip->pm_pos_seen = kPmStale;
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

[[gnu::noinline]] void eg_step(Opn2Chip* chip, int c, int i, unsigned counter, const Tables& t) {
  Opn2Op& op = chip->op[c][i];
  unsigned rate = op.eg_rate_now;
  unsigned inc = t.eg_inc[rate][(counter >> op.eg_shift_now) & 7];
  if (!inc) return;
  eg_apply(op, rate, inc);
  // The attenuation only moves here, so this is where a cycle ends.
  if (op.ssg & 8) ssg_update(op, chip->ch[c].phase[i]);
  refresh_level(op);
}

void eg_clock(Opn2Chip* chip, const Tables& t) {
  unsigned counter = chip->eg_counter;
  // A divider of 2^shift matches when the counter's low `shift` bits are
  // zero, i.e. shift <= the counter's trailing zeros (0 matches them all).
  unsigned tz = counter ? static_cast<unsigned>(__builtin_ctz(counter)) : 31u;
  if (tz < chip->eg_min_shift) return;
  // Most ticks move few envelopes: the test is unrolled, the step is not.
  unsigned lowest = kEgNever;
#pragma GCC unroll 24
  for (int k = 0; k < kChannels * kOps; ++k) {
    const Opn2Op& op = chip->op[k >> 2][k & 3];
    // kEgNever for an envelope that cannot move.
    if (op.eg_shift_now <= tz) eg_step(chip, k >> 2, k & 3, counter, t);
    lowest = op.eg_shift_now < lowest ? op.eg_shift_now : lowest;
  }
  chip->eg_min_shift = static_cast<uint8_t>(lowest);
}

// All four phases of a channel by their increments, 20 bits wrapping.
inline void advance_phases(Opn2Channel& ch) {
#if defined(__SSE2__)
  __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(ch.phase));
  __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(ch.step));
  p = _mm_and_si128(_mm_add_epi32(p, d), _mm_set1_epi32(0xFFFFF));
  _mm_store_si128(reinterpret_cast<__m128i*>(ch.phase), p);
#else
  for (int i = 0; i < kOps; ++i) ch.phase[i] = (ch.phase[i] + ch.step[i]) & 0xFFFFF;
#endif
}

inline int clamp14(int v) { return v < -8192 ? -8192 : (v > 8191 ? 8191 : v); }

// One operator: the phase's top 10 bits plus the modulation offset through
// the wave table, then through the output table from the operator's
// attenuation on.
inline int op_output(const Tables& t, uint32_t phase, int offset, const int16_t* out_at) {
  return out_at[t.wave[((phase >> 10) + static_cast<unsigned>(offset)) & 0x3FF]];
}

// One channel's sample for algorithm kAlg. Operators run in slot order 1,
// 3, 2, 4, so a modulator not yet computed this sample contributes its
// previous output (operator 2 into operator 3 in algorithms 0 to 2).
template <int kAlg>
inline int channel_sample(const Tables& t, Opn2Channel& ch, Opn2Op* ops) {
  constexpr bool k1to3 = kAlg == 1 || kAlg == 5, k2to3 = kAlg <= 2;
  constexpr bool k1to2 = kAlg == 0 || (kAlg >= 3 && kAlg <= 6);
  constexpr bool k1to4 = kAlg == 2 || kAlg == 5, k2to4 = kAlg == 3, k3to4 = kAlg <= 4;
  constexpr bool sum1 = kAlg == 7, sum2 = kAlg >= 4, sum3 = kAlg >= 5;
  int prev1 = ops[0].out, prev2 = ops[1].out;
  int fb_in = ((prev1 + ch.fb_old) >> ch.fb_shift) & ch.fb_mask;
  int v1 = op_output(t, ch.phase[0], fb_in, ops[0].out_at);
  int v3 = op_output(t, ch.phase[2], ((k1to3 ? v1 : 0) + (k2to3 ? prev2 : 0)) >> 1, ops[2].out_at);
  int v2 = op_output(t, ch.phase[1], (k1to2 ? v1 : 0) >> 1, ops[1].out_at);
  int v4 = op_output(t, ch.phase[3], ((k1to4 ? v1 : 0) + (k2to4 ? v2 : 0) + (k3to4 ? v3 : 0)) >> 1, ops[3].out_at);
  ch.fb_old = static_cast<int16_t>(prev1);
  ops[0].out = static_cast<int16_t>(v1);
  ops[1].out = static_cast<int16_t>(v2);
  ops[2].out = static_cast<int16_t>(v3);
  ops[3].out = static_cast<int16_t>(v4);
  advance_phases(ch);
  // One carrier's output (at most 8,168 either way) needs no clamping.
  if constexpr (kAlg < 4) return v4;
  return clamp14((sum1 ? v1 : 0) + (sum2 ? v2 : 0) + (sum3 ? v3 : 0) + v4);
}

// One channel for m samples in a row, its outputs into acc[j * 8] for
// sample j: exactly m channel_sample calls, with the channel's state held
// in registers for the whole run. Only valid while nothing else changes
// the channel (no envelope step, LFO step or register write in the run).
template <int kAlg>
[[gnu::noinline]] void channel_run(const Tables& t, Opn2Channel& ch, Opn2Op* ops, uint32_t m, int32_t* acc) {
  constexpr bool k1to3 = kAlg == 1 || kAlg == 5, k2to3 = kAlg <= 2;
  constexpr bool k1to2 = kAlg == 0 || (kAlg >= 3 && kAlg <= 6);
  constexpr bool k1to4 = kAlg == 2 || kAlg == 5, k2to4 = kAlg == 3, k3to4 = kAlg <= 4;
  constexpr bool sum1 = kAlg == 7, sum2 = kAlg >= 4, sum3 = kAlg >= 5;
  uint32_t p0 = ch.phase[0], p1 = ch.phase[1], p2 = ch.phase[2], p3 = ch.phase[3];
  const uint32_t d0 = ch.step[0], d1 = ch.step[1], d2 = ch.step[2], d3 = ch.step[3];
  const int16_t *o0 = ops[0].out_at, *o1 = ops[1].out_at, *o2 = ops[2].out_at, *o3 = ops[3].out_at;
  const int fb_shift = ch.fb_shift, fb_mask = ch.fb_mask;
  int prev1 = ops[0].out, prev2 = ops[1].out, v3 = ops[2].out, v4 = ops[3].out, old = ch.fb_old;
  for (uint32_t j = 0; j < m; ++j) {
    int fb_in = ((prev1 + old) >> fb_shift) & fb_mask;
    int v1 = op_output(t, p0, fb_in, o0);
    v3 = op_output(t, p2, ((k1to3 ? v1 : 0) + (k2to3 ? prev2 : 0)) >> 1, o2);
    int v2 = op_output(t, p1, (k1to2 ? v1 : 0) >> 1, o1);
    v4 = op_output(t, p3, ((k1to4 ? v1 : 0) + (k2to4 ? v2 : 0) + (k3to4 ? v3 : 0)) >> 1, o3);
    old = prev1;
    prev1 = v1;
    prev2 = v2;
    p0 = (p0 + d0) & 0xFFFFF;
    p1 = (p1 + d1) & 0xFFFFF;
    p2 = (p2 + d2) & 0xFFFFF;
    p3 = (p3 + d3) & 0xFFFFF;
    if constexpr (kAlg < 4) acc[j * 8] = v4;
    else acc[j * 8] = clamp14((sum1 ? v1 : 0) + (sum2 ? v2 : 0) + (sum3 ? v3 : 0) + v4);
  }
  ch.phase[0] = p0;
  ch.phase[1] = p1;
  ch.phase[2] = p2;
  ch.phase[3] = p3;
  ch.fb_old = static_cast<int16_t>(old);
  ops[0].out = static_cast<int16_t>(prev1);
  ops[1].out = static_cast<int16_t>(prev2);
  ops[2].out = static_cast<int16_t>(v3);
  ops[3].out = static_cast<int16_t>(v4);
}

// Every operator of the channel outputs 0 whatever its phase and input:
// its attenuation (level plus tremolo) is at or past the silent level.
// Within a run the attenuations hold, so the whole run is silence.
inline bool channel_silent(const Tables& t, const Opn2Op* ops) {
  const int16_t* silent = t.output + (kSilentLevel << 2);
  return ops[0].out_at >= silent && ops[1].out_at >= silent && ops[2].out_at >= silent && ops[3].out_at >= silent;
}

// What channel_run gives for a silent channel, without the table walks:
// outputs of 0, the phases moved on by m increments, the operators' latest
// outputs 0 and the feedback history operator 1's previous output for one
// sample, 0 after two.
void silent_run(Opn2Channel& ch, Opn2Op* ops, uint32_t m, int32_t* acc) {
  for (uint32_t j = 0; j < m; ++j) acc[j * 8] = 0;
  for (int i = 0; i < kOps; ++i)
    ch.phase[i] = (ch.phase[i] + static_cast<uint32_t>((uint64_t(ch.step[i]) * m) & 0xFFFFF)) & 0xFFFFF;
  if (m == 0) return;
  ch.fb_old = m == 1 ? ops[0].out : 0;
  for (int i = 0; i < kOps; ++i) ops[i].out = 0;
}

// Phase increments of a channel's operators for the LFO's vibrato position
// (`key` holds PMS and the position), or without vibrato.
void update_steps(Opn2Channel& ch, Opn2Op* ops, int key, const Tables& t) {
  ch.pm_key = static_cast<int16_t>(key);
  if (key == kNoVibrato) {
    for (int i = 0; i < kOps; ++i) ch.step[i] = ops[i].inc;
    return;
  }
  unsigned pm_pos = static_cast<unsigned>(key) & 31;
  unsigned pm_q = (pm_pos & 8) ? 7 - (pm_pos & 7) : (pm_pos & 7);
  bool pm_neg = pm_pos & 16;
  for (int i = 0; i < kOps; ++i) {
    Opn2Op& op = ops[i];
    int off = t.pm[ch.pms][pm_q][op.fnum >> 4];
    unsigned f2 = static_cast<unsigned>((op.fnum << 1) + (pm_neg ? -off : off));
    ch.step[i] = phase_inc(f2, op.block, op.kc, op.dt, op.mul);
  }
}

inline int clamp16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

// The output stage's settings, which only a register write changes: read
// once for a whole run of samples.
struct OutputSetup {
  int ladder;  // -1 on the YM2612 (the ladder's offsets), 0 on the YM3438
  bool dac;
  int32_t dac_v;
  const int32_t *pan_lm, *pan_rm;
#if defined(__SSE2__)
  __m128i lad, lm0, lm1, rm0, rm1;
#endif
  explicit OutputSetup(const Opn2Chip* chip)
      : ladder(chip->variant == kOpn2Ym2612 ? -1 : 0),
        dac(chip->dac_on != 0),
        dac_v((static_cast<int>(chip->dac_data) - 128) << 6),
        pan_lm(chip->pan_lm),
        pan_rm(chip->pan_rm) {
#if defined(__SSE2__)
    lad = _mm_set1_epi32(ladder);
    lm0 = _mm_load_si128(reinterpret_cast<const __m128i*>(chip->pan_lm));
    lm1 = _mm_load_si128(reinterpret_cast<const __m128i*>(chip->pan_lm + 4));
    rm0 = _mm_load_si128(reinterpret_cast<const __m128i*>(chip->pan_rm));
    rm1 = _mm_load_si128(reinterpret_cast<const __m128i*>(chip->pan_rm + 4));
#endif
  }
};

// The DAC in place of channel 6, then the output stage, from the channels'
// 14-bit sums (ch: the six channels' outputs of one sample).
inline void output_sample(const OutputSetup& o, const int32_t* ch, int32_t out[2]) {
  // The DAC replaces channel 6's output (its operators keep running).
  const int32_t c6 = o.dac ? o.dac_v : ch[5];

  // Output stage: the top 9 bits of each channel through the DAC. The
  // YM2612's ladder adds +4 to a non-negative sample and -3 to a negative
  // one; a muted side still outputs that offset (+4 or -4 by the sample's
  // sign). The six 9-bit slots together span the 16-bit range (x 64 / 3).
  // Branch-free: with the sign s (0 or -1) a muted side gives 4 + 8s and
  // an enabled one v + 4 + 7s, i.e. 4 + 8s + ((v - s) & enable); the
  // YM3438 has neither offset. The six 4s are added at the end, so the two
  // padding lanes (v = 0) add nothing.
  int l = 0, r = 0;
#if defined(__SSE2__)
  __m128i lsum, rsum;
  {
    __m128i v = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ch)), 5);
    __m128i s = _mm_and_si128(_mm_srai_epi32(v, 31), o.lad);
    __m128i off = _mm_slli_epi32(s, 3);
    __m128i on = _mm_sub_epi32(v, s);
    lsum = _mm_add_epi32(off, _mm_and_si128(on, o.lm0));
    rsum = _mm_add_epi32(off, _mm_and_si128(on, o.rm0));
  }
  {
    __m128i v = _mm_srai_epi32(_mm_set_epi32(0, 0, c6, ch[4]), 5);
    __m128i s = _mm_and_si128(_mm_srai_epi32(v, 31), o.lad);
    __m128i off = _mm_slli_epi32(s, 3);
    __m128i on = _mm_sub_epi32(v, s);
    lsum = _mm_add_epi32(lsum, _mm_add_epi32(off, _mm_and_si128(on, o.lm1)));
    rsum = _mm_add_epi32(rsum, _mm_add_epi32(off, _mm_and_si128(on, o.rm1)));
  }
  // [l0+l2, r0+r2, l1+l3, r1+r3], then the two halves added.
  __m128i x = _mm_add_epi32(_mm_unpacklo_epi32(lsum, rsum), _mm_unpackhi_epi32(lsum, rsum));
  x = _mm_add_epi32(x, _mm_srli_si128(x, 8));
  l = _mm_cvtsi128_si32(x);
  r = _mm_cvtsi128_si32(_mm_srli_si128(x, 4));
#else
  for (int c = 0; c < kChannels; ++c) {
    int v = (c == 5 ? c6 : ch[c]) >> 5;
    int s = (v >> 31) & o.ladder;
    int on = v - s;
    l += s * 8 + (on & o.pan_lm[c]);
    r += s * 8 + (on & o.pan_rm[c]);
  }
#endif
  l += (4 * kChannels) & o.ladder;
  r += (4 * kChannels) & o.ladder;
  out[0] = clamp16(l * 64 / 3);
  out[1] = clamp16(r * 64 / 3);
}

inline void output_stage(const Opn2Chip* chip, const int32_t acc[8], int32_t out[2]) {
  output_sample(OutputSetup(chip), acc, out);
}

// The output stage for m samples of a run (acc[j * 8] the six channels of
// sample j), the settings read once.
void output_run(const Opn2Chip* chip, const int32_t* __restrict acc, uint32_t m, int32_t* __restrict out) {
  const OutputSetup o(chip);
  for (uint32_t j = 0; j < m; ++j) output_sample(o, acc + j * 8, out + 2 * j);
}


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
  chip->eg_min_shift = 0;  // an envelope may have changed
  if (reg < 0x30) {
    if (port == 0) write_global(chip, reg, data);
  } else if (reg < 0xA0) {
    write_operator(chip, port, reg, data);
  } else if (reg < 0xB8) {
    write_channel(chip, port, reg, data);
  }
}

namespace {

// One sample period; the single and the batch entries share it, so the two
// cannot drift apart.
[[gnu::always_inline]] inline void generate_one(Opn2Chip* chip, const Tables& t, int32_t out[2]) {

  // LFO.
  if (chip->lfo_on) {
    if (++chip->lfo_div >= kLfoPeriod[chip->lfo_rate]) {
      chip->lfo_div = 0;
      chip->lfo_step = (chip->lfo_step + 1) & 127;
    }
  }
  unsigned step = chip->lfo_step;
  if (step != chip->am_step_seen) refresh_tremolo(chip);
  // Vibrato moves the increments only when the LFO reaches another
  // position (or PMS, a frequency or the LFO enable change).
  unsigned pm_pos = step >> 2;  // 32 positions a cycle
  if (pm_pos != chip->pm_pos_seen) {
    chip->pm_pos_seen = static_cast<uint8_t>(pm_pos);
    for (int c = 0; c < kChannels; ++c) {
      Opn2Channel& ch = chip->ch[c];
      int key = chip->lfo_on && ch.pms ? (ch.pms << 5) | static_cast<int>(pm_pos) : kNoVibrato;
      if (key != ch.pm_key) update_steps(ch, chip->op[c], key, t);
    }
  }

  // Envelope generator: every third sample, one tick of the global counter.
  if (++chip->eg_div >= 3) {
    chip->eg_div = 0;
    chip->eg_counter = (chip->eg_counter + 1) & 0xFFF;
    eg_clock(chip, t);
  }

  alignas(16) int32_t acc[8] = {};  // two lanes of padding for the output stage
#pragma GCC unroll 6
  for (int c = 0; c < kChannels; ++c) {
    Opn2Channel& ch = chip->ch[c];
    Opn2Op* ops = chip->op[c];
    if (channel_silent(t, ops)) {
      silent_run(ch, ops, 1, acc + c);
      continue;
    }
    switch (ch.alg) {
      case 0: acc[c] = channel_sample<0>(t, ch, ops); break;
      case 1: acc[c] = channel_sample<1>(t, ch, ops); break;
      case 2: acc[c] = channel_sample<2>(t, ch, ops); break;
      case 3: acc[c] = channel_sample<3>(t, ch, ops); break;
      case 4: acc[c] = channel_sample<4>(t, ch, ops); break;
      case 5: acc[c] = channel_sample<5>(t, ch, ops); break;
      case 6: acc[c] = channel_sample<6>(t, ch, ops); break;
      default: acc[c] = channel_sample<7>(t, ch, ops); break;
    }
  }

  output_stage(chip, acc, out);
}

}  // namespace

void opn2_generate(Opn2Chip* chip, int32_t out[2]) { generate_one(chip, tables(), out); }

namespace {

constexpr uint32_t kRunMax = 64;

// How many of the next samples (up to `limit`) leave every channel's
// parameters alone: no LFO step, no pending tremolo or vibrato refresh, no
// envelope tick that can move an envelope. Those samples only count the
// LFO and envelope clocks on.
inline uint32_t quiet_samples(const Opn2Chip* chip, uint32_t limit) {
  if (chip->lfo_step != chip->am_step_seen || (chip->lfo_step >> 2) != chip->pm_pos_seen) return 0;
  if (chip->lfo_on) {
    const unsigned period = kLfoPeriod[chip->lfo_rate];
    if (chip->lfo_div + 1u >= period) return 0;
    const uint32_t lfo_quiet = period - 1u - chip->lfo_div;
    if (lfo_quiet < limit) limit = lfo_quiet;
  }
  const unsigned min_shift = chip->eg_min_shift;
  unsigned div = chip->eg_div, counter = chip->eg_counter;
  for (uint32_t j = 0; j < limit; ++j) {
    if (++div >= 3) {
      div = 0;
      counter = (counter + 1) & 0xFFF;
      unsigned tz = counter ? static_cast<unsigned>(__builtin_ctz(counter)) : 31u;
      if (tz >= min_shift) return j;
    }
  }
  return limit;
}

}  // namespace

void opn2_generate_n(Opn2Chip* chip, uint32_t n, int32_t* out) {
  const Tables& t = tables();
  alignas(16) int32_t acc[kRunMax * 8];
  while (n) {
    const uint32_t m = quiet_samples(chip, n < kRunMax ? n : kRunMax);
    if (m < 2) {
      generate_one(chip, t, out);
      out += 2;
      --n;
      continue;
    }
    // m samples in which only the clocks move: count them on, then run
    // each channel through all of them, then the output stage.
    if (chip->lfo_on) chip->lfo_div = static_cast<uint8_t>(chip->lfo_div + m);
    const unsigned eg_total = chip->eg_div + m;
    chip->eg_counter = static_cast<uint16_t>((chip->eg_counter + eg_total / 3) & 0xFFF);
    chip->eg_div = static_cast<uint8_t>(eg_total % 3);
    for (int c = 0; c < kChannels; ++c) {
      Opn2Channel& ch = chip->ch[c];
      Opn2Op* ops = chip->op[c];
      int32_t* a = acc + c;
      if (channel_silent(t, ops)) {
        silent_run(ch, ops, m, a);
        continue;
      }
      switch (ch.alg) {
        case 0: channel_run<0>(t, ch, ops, m, a); break;
        case 1: channel_run<1>(t, ch, ops, m, a); break;
        case 2: channel_run<2>(t, ch, ops, m, a); break;
        case 3: channel_run<3>(t, ch, ops, m, a); break;
        case 4: channel_run<4>(t, ch, ops, m, a); break;
        case 5: channel_run<5>(t, ch, ops, m, a); break;
        case 6: channel_run<6>(t, ch, ops, m, a); break;
        default: channel_run<7>(t, ch, ops, m, a); break;
      }
    }
    output_run(chip, acc, m, out);
    out += 2 * m;
    n -= m;
  }
}

int opn2_idle_advance(Opn2Chip* chip, uint32_t n, int32_t out[2]) {
  for (int c = 0; c < kChannels; ++c) {
    const Opn2Channel& ch = chip->ch[c];
    // No vibrato, and the increments in use are the plain ones.
    if (ch.fb_old != 0 || (chip->lfo_on && ch.pms) || ch.pm_key != kNoVibrato) return 0;
    for (int i = 0; i < kOps; ++i) {
      const Opn2Op& op = chip->op[c][i];
      if (op.eg_state != kRelease || op.att != kMaxAtt || op.level < kSilentLevel || op.out != 0) return 0;
    }
  }
  // What n calls of opn2_generate would do here: the LFO and the envelope
  // counter move on (no envelope can move: every operator is released to
  // silence), every phase advances by its increment, every output stays 0.
  if (chip->lfo_on) {
    const uint32_t period = kLfoPeriod[chip->lfo_rate];
    const uint32_t total = chip->lfo_div + n;
    chip->lfo_step = static_cast<uint8_t>((chip->lfo_step + total / period) & 127);
    chip->lfo_div = static_cast<uint8_t>(total % period);
  }
  if (n) {
    if (chip->lfo_step != chip->am_step_seen) refresh_tremolo(chip);
    chip->pm_pos_seen = static_cast<uint8_t>(chip->lfo_step >> 2);
  }
  const uint32_t eg_total = chip->eg_div + n;
  chip->eg_counter = static_cast<uint16_t>((chip->eg_counter + eg_total / 3) & 0xFFF);
  chip->eg_div = static_cast<uint8_t>(eg_total % 3);
  for (int c = 0; c < kChannels; ++c) {
    Opn2Channel& ch = chip->ch[c];
    for (int i = 0; i < kOps; ++i)
      ch.phase[i] = (ch.phase[i] + static_cast<uint32_t>((uint64_t(ch.step[i]) * n) & 0xFFFFF)) & 0xFFFFF;
  }
  alignas(16) int32_t acc[8] = {};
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
      v.u32(ch.phase[i], 0, 0xFFFFF);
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
  write_le32(buffer + kHeaderSize + body, crc32_table(buffer, kHeaderSize + body));
  return total;
}

int opn2_restore(Opn2Chip* chip, const uint8_t* data, size_t length) {
  size_t body = body_size();
  if (!chip || !data) return refuse("no data");
  if (length < kHeaderSize) return refuse("shorter than its header");
  if (std::memcmp(data, "OPN2", 4) != 0) return refuse("not an OPN2 state");
  if ((data[4] | (data[5] << 8)) != kStateVersion || data[6] != 0 || data[7] != 0) return refuse("unknown version");
  if (read_le32(data + 8) != body || length != kHeaderSize + body + 4) return refuse("wrong length");
  if (read_le32(data + kHeaderSize + body) != crc32_table(data, kHeaderSize + body)) return refuse("checksum mismatch");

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
