// Canon FM chip: wraps the OPN2 synthesis core (platform/fm_opn2.h).
//
// The core is stepped one sample at a time so that every register write
// lands on its own sample. Its output is scaled by 195/256 (six full-scale
// channels would otherwise overdrive 16 bits) and passed through a
// first-order bilinear low-pass (46568 + 2 x 9484 = 65536: unity gain at DC,
// corner near 2.84 kHz at 53,267 Hz), the roll-off of the console's output
// stage. Timers and the busy flag are emulated by the buses, not here.
#include "chips/sample_buffer.h"
#include "common/bytes.h"
#include "chips/fm.h"

#include <cstdlib>
#include <cstring>

#include "common/hash.h"
#include "platform/fm_opn2.h"

FmCanon g_fm;

namespace {

constexpr int64_t kGainNum = 195;
constexpr int64_t kGainDen = 256;
constexpr int64_t kPoleCoef = 46568;
constexpr int64_t kZeroCoef = 9484;
constexpr uint32_t kTailBytes = 20;  // residual + x history + y history
// The 68000 clock divided by 24 times the core's prescale of 6.
constexpr uint32_t kM68kClock = 7670453;
constexpr uint32_t kPrescale = 6;

inline void ensure() {
  if (!g_fm.initialised) fm_reset();
}

// One line saying why a section or block was refused; always 0.
int refuse(const char* what, const char* why) {
  std::fprintf(stderr, "[audio] %s refused: %s\n", what, why);
  return 0;
}

struct FmTail {
  uint32_t residual;
  int32_t x_prev[2];
  int32_t y_prev[2];
};

void tail_to_bytes(uint8_t out[kTailBytes]) {
  le_put32(out, g_fm.residual);
  le_put32(out + 4, uint32_t(g_fm.x_prev[0]));
  le_put32(out + 8, uint32_t(g_fm.x_prev[1]));
  le_put32(out + 12, uint32_t(g_fm.y_prev[0]));
  le_put32(out + 16, uint32_t(g_fm.y_prev[1]));
}

// The residual never reaches a whole sample between calls; a larger one is
// a corrupt record.
bool tail_from_bytes(const uint8_t in[kTailBytes], FmTail* t) {
  t->residual = le_get32(in);
  t->x_prev[0] = int32_t(le_get32(in + 4));
  t->x_prev[1] = int32_t(le_get32(in + 8));
  t->y_prev[0] = int32_t(le_get32(in + 12));
  t->y_prev[1] = int32_t(le_get32(in + 16));
  return t->residual < kFmMclkPerSample;
}

void install_tail(const FmTail& t) {
  g_fm.residual = t.residual;
  std::memcpy(g_fm.x_prev, t.x_prev, sizeof(g_fm.x_prev));
  std::memcpy(g_fm.y_prev, t.y_prev, sizeof(g_fm.y_prev));
}

// Core state size, 0 when the core cannot save.
size_t core_size() { return g_fm.chip ? opn2_save(g_fm.chip, nullptr, 0) : 0; }

inline int16_t filter(int ch, int32_t raw) {
  const int32_t x = int32_t(int64_t(raw) * kGainNum / kGainDen);
  const int64_t acc = int64_t(g_fm.y_prev[ch]) * kPoleCoef + (int64_t(g_fm.x_prev[ch]) + x) * kZeroCoef;
  int64_t y = acc / 65536;
  if (y > 32767) y = 32767;
  if (y < -32768) y = -32768;
  g_fm.x_prev[ch] = x;
  g_fm.y_prev[ch] = int32_t(y);
  return int16_t(y);
}

}  // namespace

// ---- register interface ---------------------------------------------------

void fm_reset() {
  if (!g_fm.chip) {
    g_fm.chip = opn2_create(kOpn2Ym2612);
    if (!g_fm.chip) {
      std::fprintf(stderr, "[audio] FM chip could not be created (out of memory)\n");
      std::abort();
    }
  }
  opn2_reset(g_fm.chip);
  g_fm.read = 0;
  g_fm.count = 0;
  g_fm.residual = 0;
  g_fm.x_prev[0] = g_fm.x_prev[1] = 0;
  g_fm.y_prev[0] = g_fm.y_prev[1] = 0;
  g_fm.initialised = 1;
}

void fm_write(unsigned kind, uint8_t value) {
  ensure();
  if (kind > 3) return;
  opn2_write(g_fm.chip, kind, value);
}

// ---- sample engine --------------------------------------------------------

void fm_clock(uint32_t n) {
  ensure();
  uint64_t residual = uint64_t(g_fm.residual) + n;
  // A silent chip: every sample of this call (as far as the buffer takes
  // them; a full buffer stops the chip) at once.
  uint64_t due = residual / kFmMclkPerSample;
  const uint64_t room = kFmBufferFrames - g_fm.count;
  int32_t out[2];
  if (due > room) due = room;
  if (due && opn2_idle_advance(g_fm.chip, uint32_t(due), out)) {
    for (uint64_t k = 0; k < due; ++k) {
      FmFrame& f = g_fm.buffer[g_fm.count++];
      f.left = filter(0, out[0]);
      f.right = filter(1, out[1]);
    }
    residual %= kFmMclkPerSample;
    g_fm.residual = uint32_t(residual);
    return;
  }
  // A full buffer stops the chip rather than overwrite unread output: the
  // samples beyond it are dropped with their time.
  residual %= kFmMclkPerSample;
  g_fm.residual = uint32_t(residual);
  // The chip runs in stretches through a small stack buffer.
  constexpr uint32_t kRun = 256;
  int32_t run[2 * kRun];
  while (due) {
    uint32_t n = due < kRun ? uint32_t(due) : kRun;
    due -= n;
    opn2_generate_n(g_fm.chip, n, run);
    for (uint32_t k = 0; k < n; ++k) {
      FmFrame& f = g_fm.buffer[g_fm.count++];
      f.left = filter(0, run[2 * k]);
      f.right = filter(1, run[2 * k + 1]);
    }
  }
}

uint32_t fm_available() {
  ensure();
  return g_fm.count - g_fm.read;
}

size_t fm_fetch(FmFrame* dest, size_t n) {
  ensure();
  return sample_buffer_fetch(g_fm.buffer, g_fm.read, g_fm.count, dest, n);
}

uint32_t fm_sample_rate() {
  if (!g_fm.chip) return 53267;
  return kM68kClock / (24 * kPrescale);
}

// ---- save and restore -----------------------------------------------------

size_t fm_state_save(uint8_t* buffer, size_t capacity) {
  ensure();
  const size_t core = core_size();
  if (core == 0 || core > kFmMaxCoreState) return 0;
  const uint32_t n = g_fm.count - g_fm.read;
  const size_t need = 28 + core + size_t(n) * 4;
  if (!buffer) return need;
  if (capacity < need) return 0;
  if (opn2_save(g_fm.chip, buffer + 4, core) != core) return 0;
  le_put32(buffer, uint32_t(core));
  uint8_t* p = buffer + 4 + core;
  tail_to_bytes(p);
  le_put32(p + kTailBytes, n);
  p += kTailBytes + 4;
  for (uint32_t i = 0; i < n; ++i, p += 4) {
    const FmFrame& f = g_fm.buffer[g_fm.read + i];
    p[0] = uint8_t(uint16_t(f.left));
    p[1] = uint8_t(uint16_t(f.left) >> 8);
    p[2] = uint8_t(uint16_t(f.right));
    p[3] = uint8_t(uint16_t(f.right) >> 8);
  }
  return need;
}

int fm_state_load(const uint8_t* buffer, size_t length) {
  if (!buffer || length < 4) return refuse("\"fm\" section", "shorter than its header");
  const uint32_t core = le_get32(buffer);
  if (core > kFmMaxCoreState) return refuse("\"fm\" section", "chip state too large");
  if (length < 28 + size_t(core)) return refuse("\"fm\" section", "truncated");
  const uint8_t* tail = buffer + 4 + core;
  FmTail t;
  if (!tail_from_bytes(tail, &t)) return refuse("\"fm\" section", "residual of a whole sample or more");
  const uint32_t n = le_get32(tail + kTailBytes);
  if (n > kFmBufferFrames) return refuse("\"fm\" section", "more frames than the buffer holds");
  if (length != 28 + size_t(core) + size_t(n) * 4) return refuse("\"fm\" section", "length disagrees with the counts");
  // Everything outside the core's bytes has checked out; the core checks
  // its own and either installs all of it or nothing.
  ensure();
  if (!opn2_restore(g_fm.chip, buffer + 4, core)) return refuse("\"fm\" section", "chip state rejected");
  install_tail(t);
  const uint8_t* p = tail + kTailBytes + 4;
  for (uint32_t i = 0; i < n; ++i, p += 4) {
    g_fm.buffer[i].left = int16_t(uint16_t(p[0] | (p[1] << 8)));
    g_fm.buffer[i].right = int16_t(uint16_t(p[2] | (p[3] << 8)));
  }
  g_fm.read = 0;
  g_fm.count = n;
  return 1;
}

int fm_file_save(FILE* f) {
  ensure();
  if (!f) return 0;
  const size_t core = core_size();
  if (core == 0 || core > kFmMaxCoreState) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(4 + core + kTailBytes));
  if (!bytes) return 0;
  int ok = opn2_save(g_fm.chip, bytes + 4, core) == core;
  if (ok) {
    le_put32(bytes, uint32_t(core));
    tail_to_bytes(bytes + 4 + core);
    const size_t total = 4 + core + kTailBytes;
    ok = std::fwrite(bytes, 1, total, f) == total;
  }
  std::free(bytes);
  return ok ? 1 : 0;
}

int fm_file_load(FILE* f) {
  if (!f) return 0;
  uint8_t head[4];
  if (std::fread(head, 1, 4, f) != 4) return refuse("FM block", "truncated");
  const uint32_t core = le_get32(head);
  if (core > kFmMaxCoreState) return refuse("FM block", "chip state too large");
  // Read the whole block first: a short or corrupt block changes nothing.
  const size_t body = size_t(core) + kTailBytes;
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(body));
  if (!bytes) return refuse("FM block", "out of memory");
  FmTail t;
  int ok = 0;
  if (std::fread(bytes, 1, body, f) != body) {
    refuse("FM block", "truncated");
  } else if (!tail_from_bytes(bytes + core, &t)) {
    refuse("FM block", "residual of a whole sample or more");
  } else {
    ensure();
    if (opn2_restore(g_fm.chip, bytes, core)) {
      install_tail(t);
      g_fm.read = 0;
      g_fm.count = 0;
      ok = 1;
    } else {
      refuse("FM block", "chip state rejected");
    }
  }
  std::free(bytes);
  return ok;
}

uint64_t fm_digest() {
  ensure();
  uint64_t h = kFnvStateBasis;
  const size_t core = core_size();
  if (core > 0 && core <= kFmMaxCoreState) {
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(core));
    if (bytes) {
      if (opn2_save(g_fm.chip, bytes, core) == core) h = fnv1a64_update(h, bytes, core);
      std::free(bytes);
    }
  }
  uint8_t tail[kTailBytes];
  tail_to_bytes(tail);
  return fnv1a64_update(h, tail, kTailBytes);
}
