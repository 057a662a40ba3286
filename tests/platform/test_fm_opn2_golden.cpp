// Output pins of the OPN2 core: digests of long runs recorded from the
// core as it stood before its speed work, so that any change in how it
// computes (caching, skipping silent work, table layout) is proven not to
// move a single sample. A failure here means the output changed: find out
// why before touching the expected values.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/hash.h"
#include "platform/fm_opn2.h"

namespace {

struct Chip {
  Opn2Chip* c;
  explicit Chip(int variant) : c(opn2_create(variant)) {}
  ~Chip() { opn2_destroy(c); }
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;
  void w(int port, int reg, int data) {
    opn2_write(c, static_cast<unsigned>(port * 2), static_cast<uint8_t>(reg));
    opn2_write(c, static_cast<unsigned>(port * 2 + 1), static_cast<uint8_t>(data));
  }
};

// Digest of the stereo output and, every 97th sample, of every operator's
// envelope monitor.
struct Digest {
  uint64_t h = kFnvStateBasis;
  void sample(Opn2Chip* c, int i) {
    int32_t o[2];
    opn2_generate(c, o);
    add(c, o, i);
  }
  // Samples i .. i + n - 1 through the batch entry; none but the last may
  // be a monitor sample (a multiple of 97).
  void run(Opn2Chip* c, int i, int n) {
    std::vector<int32_t> o(2 * static_cast<size_t>(n));
    opn2_generate_n(c, static_cast<uint32_t>(n), o.data());
    for (int k = 0; k < n; ++k) add(c, &o[2 * static_cast<size_t>(k)], i + k);
  }
  void add(Opn2Chip* c, const int32_t* o, int i) {
    h = fnv1a64_u32(h, static_cast<uint32_t>(o[0]));
    h = fnv1a64_u32(h, static_cast<uint32_t>(o[1]));
    if (i % 97 == 0) {
      for (int ch = 0; ch < 6; ++ch) {
        for (int op = 0; op < 4; ++op) h = fnv1a64_u16(h, static_cast<uint16_t>(opn2_envelope_level(c, ch, op)));
      }
    }
  }
};

// The benchmark's patch: six channels, each its own algorithm with
// feedback, LFO on, tremolo and vibrato on odd channels, SSG-EG on one
// operator.
void benchmark_patch(Chip& chip) {
  static const int slot[4] = {0, 8, 4, 12};
  chip.w(0, 0x22, 0x0A);
  for (int ch = 0; ch < 6; ++ch) {
    int port = ch / 3, sub = ch % 3;
    chip.w(port, 0xB0 + sub, ((ch + 1) << 3) | (ch + 2) % 8);
    chip.w(port, 0xB4 + sub, 0xC0 | ((ch & 1) ? 0x33 : 0));
    for (int op = 0; op < 4; ++op) {
      int base = slot[op] + sub;
      chip.w(port, 0x30 + base, ((op + ch) & 7) << 4 | (op + 1));
      chip.w(port, 0x40 + base, op == 3 ? 4 : 16 + 4 * op);
      chip.w(port, 0x50 + base, 0x9F);
      chip.w(port, 0x60 + base, 0x80 | 2);
      chip.w(port, 0x70 + base, 1);
      chip.w(port, 0x80 + base, 0x24);
      chip.w(port, 0x90 + base, ch == 2 && op == 1 ? 0x0A : 0);
    }
    chip.w(port, 0xA4 + sub, (4 << 3) | ((600 + 97 * ch) >> 8));
    chip.w(port, 0xA0 + sub, (600 + 97 * ch) & 0xFF);
    chip.w(0, 0x28, 0xF0 | (ch < 3 ? ch : ch + 1));
  }
}

TEST(FmOpn2Golden, BenchmarkPatchOutputIsPinned) {
  struct Case {
    int variant;
    uint64_t digest;
  };
  const Case cases[] = {
      {kOpn2Ym2612, 0x95fc753ad98d5f62ull},
      {kOpn2Ym3438, 0xc89d079673972cc6ull},
  };
  for (const Case& k : cases) {
    Chip chip(k.variant);
    benchmark_patch(chip);
    Digest d;
    // One second of the held notes, then every key released.
    for (int i = 0; i < 53267; ++i) d.sample(chip.c, i);
    for (int ch = 0; ch < 6; ++ch) chip.w(0, 0x28, ch < 3 ? ch : ch + 1);
    for (int i = 0; i < 30000; ++i) d.sample(chip.c, i);
    EXPECT_EQ(d.h, k.digest) << "variant " << k.variant << std::hex << " digest 0x" << d.h;
  }
}

// A deterministic stream of register writes over the whole map: key-ons
// and key-offs, every operator and channel register, LFO rates, channel 3's
// special mode, the DAC, mid-note changes of every kind; and partway
// through, the state moves to a second chip by save and restore.
// With `batch`, the samples between two writes go through the batch entry
// in runs (cut at the monitor samples and the save and restore): the digest
// must not change.
uint64_t random_song(int variant, uint32_t seed, int samples, bool batch = false) {
  uint32_t s = seed;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  };
  Chip a(variant), b(variant);
  Chip* cur = &a;
  Digest d;
  int gap = 0;
  for (int i = 0; i < samples;) {
    if (i == samples / 2) {
      std::vector<uint8_t> st(opn2_save(a.c, nullptr, 0));
      EXPECT_EQ(opn2_save(a.c, st.data(), st.size()), st.size());
      EXPECT_EQ(opn2_restore(b.c, st.data(), st.size()), 1);
      cur = &b;
    }
    while (gap == 0) {
      uint32_t r = next();
      int port = static_cast<int>(r & 1);
      uint32_t kind = (r >> 1) % 16;
      uint8_t data = static_cast<uint8_t>(next());
      if (kind < 4) {
        // Key on or off of some operators of a channel (3 and 7 select none).
        cur->w(0, 0x28, data);
      } else if (kind < 11) {
        int base = 0x30 + 0x10 * static_cast<int>((r >> 5) % 7);
        int reg = base + static_cast<int>((r >> 8) & 15);
        // Keep most total levels audible so the carriers are heard.
        if (base == 0x40 && (r & 0x1000)) data &= 0x1F;
        cur->w(port, reg, data);
      } else if (kind < 14) {
        static const int chregs[] = {0xA0, 0xA4, 0xA8, 0xAC, 0xB0, 0xB4};
        int reg = chregs[(r >> 5) % 6] + static_cast<int>((r >> 9) & 3);
        if ((reg & 0xFC) == 0xB4) data |= 0x80;  // mostly audible on the left
        cur->w(port, reg, data);
      } else {
        static const int globals[] = {0x22, 0x22, 0x27, 0x2A, 0x2A, 0x2B, 0x24, 0x21};
        cur->w(0, globals[(r >> 5) & 7], data);
      }
      gap = static_cast<int>(next() % 160);
    }
    if (!batch) {
      --gap;
      d.sample(cur->c, i++);
      continue;
    }
    // Samples i .. i + gap - 1 come before the next write.
    int n = gap;
    if (samples - i < n) n = samples - i;
    if (i < samples / 2 && samples / 2 - i < n) n = samples / 2 - i;
    int to_monitor = (97 - i % 97) % 97 + 1;  // through the next multiple of 97
    if (to_monitor < n) n = to_monitor;
    gap -= n;
    d.run(cur->c, i, n);
    i += n;
  }
  std::vector<uint8_t> st(opn2_save(cur->c, nullptr, 0));
  EXPECT_EQ(opn2_save(cur->c, st.data(), st.size()), st.size());
  return fnv1a64_update(d.h, st.data(), st.size());
}

TEST(FmOpn2Golden, RandomRegisterStreamsArePinned) {
  struct Case {
    int variant;
    uint32_t seed;
    uint64_t digest;
  };
  const Case cases[] = {
      {kOpn2Ym2612, 1, 0x77ecca9701d10a3cull},
      {kOpn2Ym3438, 2, 0xb7f1d4d238440fc2ull},
      {kOpn2Ym2612, 3, 0x476d190af74592d6ull},
      {kOpn2Ym3438, 4, 0x6419a9d37af4b661ull},
  };
  for (const Case& k : cases) {
    uint64_t h = random_song(k.variant, k.seed, 150000);
    EXPECT_EQ(h, k.digest) << "seed " << k.seed << std::hex << " digest 0x" << h;
    uint64_t hb = random_song(k.variant, k.seed, 150000, true);
    EXPECT_EQ(hb, k.digest) << "seed " << k.seed << " in batches" << std::hex << " digest 0x" << hb;
  }
}

// The batch entry gives exactly what one call a sample gives, whatever the
// run lengths (one sample, odd lengths, long runs) and across a key-off and
// writes between runs; the chips end in the same state.
TEST(FmOpn2Golden, BatchMatchesOneCallASample) {
  const uint32_t runs[] = {1, 7, 3, 997, 64, 4096, 2, 1500};
  for (int variant : {kOpn2Ym2612, kOpn2Ym3438}) {
    Chip one(variant), batch(variant);
    benchmark_patch(one);
    benchmark_patch(batch);
    std::vector<int32_t> got, want;
    int r = 0;
    for (int round = 0; round < 24; ++round) {
      uint32_t n = runs[r++ % 8];
      std::vector<int32_t> buf(2 * n, 0x5A5A5A5A);
      opn2_generate_n(batch.c, n, buf.data());
      got.insert(got.end(), buf.begin(), buf.end());
      for (uint32_t i = 0; i < n; ++i) {
        int32_t o[2];
        opn2_generate(one.c, o);
        want.push_back(o[0]);
        want.push_back(o[1]);
      }
      if (round == 12) {
        for (Chip* c : {&one, &batch}) {
          c->w(0, 0x28, 0x01);  // channel 2 released
          c->w(1, 0xA4, 0x22);  // channel 4 retuned
          c->w(1, 0xA0, 0x10);
        }
      }
    }
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(got, want) << "variant " << variant;
    std::vector<uint8_t> sa(opn2_save(one.c, nullptr, 0)), sb(sa.size());
    ASSERT_EQ(opn2_save(one.c, sa.data(), sa.size()), sa.size());
    ASSERT_EQ(opn2_save(batch.c, sb.data(), sb.size()), sb.size());
    EXPECT_EQ(sa, sb) << "variant " << variant;
  }
  // No samples: nothing written, nothing moved.
  Chip a(kOpn2Ym2612), b(kOpn2Ym2612);
  benchmark_patch(a);
  benchmark_patch(b);
  int32_t guard[2] = {7, 9};
  opn2_generate_n(a.c, 0, guard);
  EXPECT_EQ(guard[0], 7);
  EXPECT_EQ(guard[1], 9);
  int32_t oa[2], ob[2];
  opn2_generate(a.c, oa);
  opn2_generate(b.c, ob);
  EXPECT_EQ(oa[0], ob[0]);
  EXPECT_EQ(oa[1], ob[1]);
}

// Channels silenced mid-note by their total levels (outputs and feedback
// still non-zero at that moment), run through single samples and batches of
// every length, then brought back and keyed again: output, envelopes and the
// saved state at three points are pinned.
TEST(FmOpn2Golden, ChannelsSilencedMidNoteArePinned) {
  static const int slot[4] = {0, 8, 4, 12};
  auto total_level = [](Chip& chip, int ch, int tl) {
    for (int op = 0; op < 4; ++op) chip.w(ch / 3, 0x40 + slot[op] + ch % 3, tl);
  };
  struct Case {
    int variant;
    uint64_t digest;
  };
  const Case cases[] = {
      {kOpn2Ym2612, 0xa250d84e96510ce2ull},
      {kOpn2Ym3438, 0x9d7920378b685896ull},
  };
  for (const Case& k : cases) {
    Chip chip(k.variant);
    benchmark_patch(chip);
    Digest d;
    int i = 0;
    auto state = [&] {
      std::vector<uint8_t> st(opn2_save(chip.c, nullptr, 0));
      EXPECT_EQ(opn2_save(chip.c, st.data(), st.size()), st.size());
      d.h = fnv1a64_update(d.h, st.data(), st.size());
    };
    auto play = [&](int n) {
      const int runs[] = {1, 2, 5, 64, 96, 3, 200};
      for (int r = 0; n > 0; ++r) {
        int m = runs[r % 7] < n ? runs[r % 7] : n;
        if (m == 1) {
          d.sample(chip.c, i);
        } else {
          d.run(chip.c, i, m);  // the monitor samples fall inside: the digest still pins them all
        }
        i += m;
        n -= m;
      }
    };
    play(4000);
    for (int ch : {0, 2, 3, 5}) total_level(chip, ch, ch == 3 ? 104 : 127);  // 104: the first silent level
    play(1);
    state();
    play(20000);
    state();
    total_level(chip, 0, 10);
    total_level(chip, 3, 20);
    chip.w(0, 0x28, 0x00);
    chip.w(0, 0x28, 0xF0);
    chip.w(0, 0x28, 0x04);
    chip.w(0, 0x28, 0xF4);
    play(6000);
    state();
    EXPECT_EQ(d.h, k.digest) << "variant " << k.variant << std::hex << " digest 0x" << d.h;
  }
}

}  // namespace
