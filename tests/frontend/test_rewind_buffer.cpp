// The rewind buffer and the rewind image layout, without a machine: sizes,
// deltas, pops, eviction and wrap-around against a plain list of images.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "frontend/rewind_buffer.h"

namespace {

using Image = std::vector<uint8_t>;

uint64_t rd64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

void put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

// A TXB1 blob with sections of these lengths, each byte a function of its
// section and position.
std::vector<uint8_t> make_blob(const std::vector<size_t>& lengths, uint8_t salt = 0) {
  std::vector<uint8_t> b = {'T', 'X', 'B', '1'};
  put32(&b, uint32_t(lengths.size()));
  for (size_t j = 0; j < lengths.size(); ++j) {
    put32(&b, uint32_t(lengths[j]));
    for (size_t i = 0; i < lengths[j]; ++i) b.push_back(uint8_t(j * 31 + i * 7 + salt));
  }
  return b;
}

void push(RewindBuffer* b, const Image& image) {
  std::memcpy(rewind_buffer_next_target(b), image.data(), image.size());
  rewind_buffer_push(b);
}

TEST(RewindBuffer, SizesAndTheSmallestRingAccepted) {
  struct Row {
    size_t image, block, max_entry;
  };
  const Row rows[] = {
      {2000, 2000, 2026},
      {2001, 2002, 2028},
      {1, 2, 28},
      {131068, 131068, 131094},
      {131069, 131070, 131100},  // from 65535 words on, a run may be split once
      {400000, 400000, 400000 + 12 + 26},  // three full runs and a part
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.image);
    EXPECT_EQ(rewind_max_entry_size(r.image), r.max_entry);
    EXPECT_EQ(rewind_buffer_create(r.image, 2 * r.max_entry - 1), nullptr);
    RewindBuffer* b = rewind_buffer_create(r.image, 2 * r.max_entry);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->block_size, r.block);
    EXPECT_EQ(b->max_entry_size, r.max_entry);
    EXPECT_EQ(rewind_buffer_capacity(b), 2 * r.max_entry);
    EXPECT_EQ(rewind_buffer_count(b), 0u);
    EXPECT_EQ(rewind_buffer_used(b), 0u);
    EXPECT_FALSE(rewind_buffer_has_current(b));
    // The two buffers' sentinels differ, and the rest starts zero.
    uint16_t s0, s1;
    std::memcpy(&s0, b->current + b->block_size + 6, 2);
    std::memcpy(&s1, b->next + b->block_size + 6, 2);
    EXPECT_NE(s0, s1);
    EXPECT_EQ(b->current[0], 0);
    rewind_buffer_destroy(b);
  }
  EXPECT_EQ(rewind_buffer_create(2000, 4051), nullptr);
  RewindBuffer* ok = rewind_buffer_create(2000, 4052);
  EXPECT_NE(ok, nullptr);
  rewind_buffer_destroy(ok);
  EXPECT_EQ(rewind_buffer_create(0, 1 << 20), nullptr);
  rewind_buffer_destroy(nullptr);
}

TEST(RewindBuffer, ThreeIdenticalPushesKeepTwoEndOnlyDeltas) {
  RewindBuffer* b = rewind_buffer_create(2000, 1 << 16);
  ASSERT_NE(b, nullptr);
  const uint8_t* out = nullptr;
  EXPECT_FALSE(rewind_buffer_pop(b, &out));  // nothing pushed yet
  EXPECT_EQ(out, nullptr);

  Image image(2000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13 + 5);
  for (int i = 0; i < 3; ++i) push(b, image);
  EXPECT_EQ(rewind_buffer_count(b), 3u);
  // Two entries of a forward link, an end record and a back link each.
  EXPECT_EQ(rewind_buffer_used(b), 2u * (8 + 6 + 8));
  const uint8_t* first = b->data + 8;
  EXPECT_EQ(rd64(first), 8u + 22u);
  static const uint8_t kEnd[6] = {};
  EXPECT_EQ(std::memcmp(first + 8, kEnd, 6), 0);

  for (uint32_t left = 2; left + 1 > 0; --left) {
    SCOPED_TRACE(left);
    ASSERT_TRUE(rewind_buffer_pop(b, &out));
    ASSERT_EQ(out, b->current);
    EXPECT_EQ(std::memcmp(out, image.data(), image.size()), 0);
    EXPECT_EQ(rewind_buffer_count(b), left);
  }
  EXPECT_FALSE(rewind_buffer_pop(b, &out));
  EXPECT_EQ(out, b->current);
  EXPECT_EQ(std::memcmp(out, image.data(), image.size()), 0);
  EXPECT_TRUE(rewind_buffer_has_current(b));
  EXPECT_EQ(rewind_buffer_used(b), 0u);
  // The next capture counts the state last returned again.
  rewind_buffer_next_target(b);
  EXPECT_EQ(rewind_buffer_count(b), 1u);
  rewind_buffer_destroy(b);
}

TEST(RewindBuffer, DeltaRecordsOfTypicalChanges) {
  // Changes of the newer image against the older one, and the records expected.
  struct Row {
    const char* name;
    std::vector<std::pair<size_t, size_t>> changed;  // word ranges [first, last]
    size_t words;
    size_t delta_bytes;
  };
  const Row rows[] = {
      {"nothing", {}, 1000, 6},
      {"one word", {{10, 10}}, 1000, 4 + 2 + 6},
      {"first word", {{0, 0}}, 1000, 4 + 2 + 6},
      {"last word", {{999, 999}}, 1000, 4 + 2 + 6},
      {"two words one apart", {{10, 10}, {12, 12}}, 1000, 4 + 6 + 6},
      {"two words three apart", {{10, 10}, {14, 14}}, 1000, 2 * (4 + 2) + 6},
      {"a long run", {{0, 69999}}, 70000, 4 + 2 * 65535 + 4 + 2 * 4465 + 6},
      {"a long skip", {{3, 3}, {80000, 80000}}, 90000, 6 + 6 + 6 + 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> older(2 * r.words + 24), newer(2 * r.words + 24);
    older[2 * r.words + 6] = 1;
    for (size_t i = 0; i < 2 * r.words; ++i) older[i] = newer[i] = uint8_t(i);
    for (auto [a, z] : r.changed)
      for (size_t w = a; w <= z; ++w) newer[2 * w] ^= 0x5A;
    std::vector<uint8_t> delta(2 * r.words + 1024);
    const size_t n = rewind_delta_encode(older.data(), newer.data(), r.words, delta.data());
    EXPECT_EQ(n, r.delta_bytes);
    EXPECT_EQ(rewind_delta_apply(delta.data(), newer.data()), n);
    EXPECT_EQ(std::memcmp(newer.data(), older.data(), 2 * r.words), 0);
  }
}

// Sections of a TXB1 blob in the image layout.
TEST(RewindLayout, SlotsOffsetsAndTheImageRoundTrip) {
  struct SlotRow {
    size_t length, slot;
  };
  for (const SlotRow& r : {SlotRow{0, 4096}, SlotRow{100, 4224}, SlotRow{4096, 8192}, SlotRow{4097, 6208},
                           SlotRow{10000, 15040}, SlotRow{65536, 98304}}) {
    EXPECT_EQ(rewind_slot_size(r.length), r.slot) << r.length;
  }
  const std::vector<uint8_t> blob = make_blob({100, 0, 5000, 7});
  RewindLayout layout{};
  ASSERT_TRUE(rewind_layout_compute(blob.data(), blob.size(), &layout));
  EXPECT_EQ(layout.section_count, 4u);
  EXPECT_EQ(layout.offset[0], 64u);  // after the 20-byte header, 64-aligned
  EXPECT_EQ(layout.offset[1], 64u + 4224);
  EXPECT_EQ(layout.offset[2], 64u + 4224 + 4096);
  EXPECT_EQ(layout.offset[3], 64u + 4224 + 4096 + 7552);
  EXPECT_EQ(layout.image_size, 64u + 4224 + 4096 + 7552 + 4160);

  std::vector<uint8_t> image(layout.image_size, 0xEE);
  ASSERT_TRUE(rewind_layout_fits(layout, blob.data(), blob.size()));
  rewind_image_write(layout, blob.data(), blob.size(), image.data());
  EXPECT_EQ(image[0], 4);
  EXPECT_EQ(image[layout.offset[0] + 100], 0xEE);  // the slot's rest is left as it was
  std::vector<uint8_t> back(rewind_layout_blob_bound(layout));
  ASSERT_EQ(rewind_image_to_blob(layout, image.data(), back.data(), back.size()), blob.size());
  back.resize(blob.size());
  EXPECT_EQ(back, blob);
  EXPECT_EQ(rewind_image_to_blob(layout, image.data(), back.data(), blob.size() - 1), 0u);

  // A section grown within its headroom still fits; past it, or another
  // section count, does not.
  EXPECT_TRUE(rewind_layout_fits(layout, make_blob({4224, 0, 5000, 7}).data(), make_blob({4224, 0, 5000, 7}).size()));
  const std::vector<uint8_t> grown = make_blob({4225, 0, 5000, 7});
  EXPECT_FALSE(rewind_layout_fits(layout, grown.data(), grown.size()));
  const std::vector<uint8_t> fewer = make_blob({100, 0, 5000});
  EXPECT_FALSE(rewind_layout_fits(layout, fewer.data(), fewer.size()));

  // An image whose count or a length does not match gives no blob.
  std::vector<uint8_t> scratch(rewind_layout_blob_bound(layout));
  std::vector<uint8_t> bad = image;
  bad[0] = 3;
  EXPECT_EQ(rewind_image_to_blob(layout, bad.data(), scratch.data(), scratch.size()), 0u);
  bad = image;
  const uint32_t too_long = 4225;
  std::memcpy(bad.data() + 4, &too_long, 4);
  EXPECT_EQ(rewind_image_to_blob(layout, bad.data(), scratch.data(), scratch.size()), 0u);
}

TEST(RewindLayout, MalformedBlobsAreRefused) {
  const std::vector<uint8_t> good = make_blob({3, 4});
  struct Row {
    const char* name;
    std::vector<uint8_t> blob;
  };
  std::vector<Row> rows;
  rows.push_back({"seven bytes", std::vector<uint8_t>(good.begin(), good.begin() + 7)});
  std::vector<uint8_t> magic = good;
  magic[3] = '2';
  rows.push_back({"other magic", magic});
  rows.push_back({"no sections", make_blob({})});
  rows.push_back({"65 sections", make_blob(std::vector<size_t>(65, 1))});
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  rows.push_back({"a byte after the last section", longer});
  rows.push_back({"cut in a section", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  rows.push_back({"cut in a length", std::vector<uint8_t>(good.begin(), good.begin() + 17)});
  std::vector<uint8_t> huge = good;
  huge[8 + 4 + 3 + 3] = 0x80;  // the second length's top byte
  rows.push_back({"a length past the end", huge});
  for (const Row& r : rows) {
    RewindLayout layout{};
    EXPECT_FALSE(rewind_blob_check(r.blob.data(), r.blob.size(), nullptr, nullptr)) << r.name;
    EXPECT_FALSE(rewind_layout_compute(r.blob.data(), r.blob.size(), &layout)) << r.name;
  }
  uint32_t count = 0;
  size_t lengths[kRewindMaxSections];
  ASSERT_TRUE(rewind_blob_check(good.data(), good.size(), &count, lengths));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(lengths[1], 4u);
  EXPECT_TRUE(rewind_blob_check(make_blob(std::vector<size_t>(64, 0)).data(), 8 + 64 * 4, nullptr, nullptr));
}

// ---- the seeded property test ----------------------------------------------------------------

struct Model {
  std::deque<Image> kept;  // states the buffer can return, oldest first
  Image last_returned;
  uint64_t wraps = 0;
  uint64_t evictions = 0;
  uint64_t pops = 0;
};

// Walks the ring from tail to head: every entry's records parse, it fits the
// worst case, its back link names it, and the entry count matches.
void check_ring(const RewindBuffer* b) {
  const size_t B = b->capacity;
  size_t entries = 0;
  const uint8_t* h = b->tail;
  while (h != b->head) {
    ASSERT_LT(entries, size_t(b->count) + 1) << "the forward links do not reach head";
    const uint8_t* d = h + 8;
    for (;;) {
      uint16_t n;
      std::memcpy(&n, d, 2);
      if (n == 0) {
        uint32_t skip;
        std::memcpy(&skip, d + 2, 4);
        d += 6;
        if (skip == 0) break;
      } else {
        d += 4 + 2 * size_t(n);
      }
      ASSERT_LT(size_t(d - b->data), B);
    }
    const size_t entry = size_t(d - h) + 8;
    ASSERT_LE(entry, b->max_entry_size);
    const uint8_t* next = b->data + rd64(h);
    const uint8_t* back = next - 8;
    ASSERT_TRUE(back == d || (back == b->data && next == b->data + 8)) << "entry " << entries;
    ASSERT_EQ(rd64(back), size_t(h - b->data));
    h = next;
    ++entries;
  }
  EXPECT_EQ(entries + (b->current_valid ? 1 : 0), b->count);
  EXPECT_LT(rewind_buffer_used(b), B);
}

// A new image from the last one: random runs of changed words, some longer
// than one record can carry, sometimes none, sometimes everything.
Image mutate(const Image& base, std::mt19937_64& rng, size_t long_run) {
  Image out = base;
  const size_t words = out.size() / 2;
  const int kind = int(rng() % 10);
  if (kind == 0) return out;
  if (kind == 1) {
    for (uint8_t& c : out) c = uint8_t(rng());
    return out;
  }
  const int runs = 1 + int(rng() % 6);
  for (int r = 0; r < runs; ++r) {
    size_t len = 1 + rng() % 12;
    if (long_run && rng() % 3 == 0) len = long_run + rng() % long_run;
    const size_t at = rng() % words;
    for (size_t w = at; w < at + len && w < words; ++w) {
      // Now and then a word keeps its value inside a changed stretch.
      if (rng() % 7 == 0) continue;
      out[2 * w] = uint8_t(rng());
      out[2 * w + 1] ^= 0x80;
    }
  }
  if (out.size() & 1) out.back() = uint8_t(rng());
  return out;
}

void run_property(size_t image_size, size_t ring_bytes, int operations, size_t long_run, uint64_t seed,
                  Model* m) {
  RewindBuffer* b = rewind_buffer_create(image_size, ring_bytes);
  ASSERT_NE(b, nullptr);
  std::mt19937_64 rng(seed);
  Image last(image_size);
  for (uint8_t& c : last) c = uint8_t(rng());
  for (int op = 0; op < operations; ++op) {
    if (rng() % 8 == 0 && b->has_state) {
      // Hold rewind for a while.
      const int steps = 1 + int(rng() % 6);
      for (int i = 0; i < steps; ++i) {
        const uint8_t* out = nullptr;
        const bool popped = rewind_buffer_pop(b, &out);
        ++m->pops;
        ASSERT_EQ(popped, !m->kept.empty()) << "op " << op;
        if (popped) {
          m->last_returned = m->kept.back();
          m->kept.pop_back();
        }
        ASSERT_EQ(out, b->current);
        ASSERT_EQ(std::memcmp(out, m->last_returned.data(), image_size), 0) << "op " << op << " step " << i;
        ASSERT_EQ(b->count, m->kept.size());
      }
      last = m->last_returned;
      continue;
    }
    const Image image = mutate(last, rng, long_run);
    if (!b->current_valid && b->has_state) m->kept.push_back(m->last_returned);
    const uint8_t* head_before = b->head;
    push(b, image);
    if (b->head < head_before) ++m->wraps;
    m->kept.push_back(image);
    while (m->kept.size() > b->count) {
      m->kept.pop_front();
      ++m->evictions;
    }
    ASSERT_EQ(m->kept.size(), b->count) << "op " << op;
    ASSERT_EQ(std::memcmp(b->current, image.data(), image_size), 0);
    ASSERT_NO_FATAL_FAILURE(check_ring(b)) << "op " << op;
    last = image;
  }
  // Every kept image comes back, newest first, bit-exact.
  const uint8_t* out = nullptr;
  while (!m->kept.empty()) {
    ASSERT_TRUE(rewind_buffer_pop(b, &out));
    ASSERT_EQ(std::memcmp(out, m->kept.back().data(), image_size), 0) << m->kept.size() << " left";
    m->last_returned = m->kept.back();
    m->kept.pop_back();
  }
  EXPECT_FALSE(rewind_buffer_pop(b, &out));
  EXPECT_EQ(std::memcmp(out, m->last_returned.data(), image_size), 0);
  EXPECT_EQ(rewind_buffer_count(b), 0u);
  rewind_buffer_destroy(b);
}

TEST(RewindBuffer, SeededSmallImagesWrapThousandsOfTimes) {
  Model m;
  // An odd image size, and a ring of a few worst-case entries.
  run_property(1001, 2 * rewind_max_entry_size(1001) + 77, 60000, 0, 0x5EED0001, &m);
  EXPECT_GT(m.wraps, 2000u);
  EXPECT_GT(m.evictions, 10000u);
  EXPECT_GT(m.pops, 5000u);
}

TEST(RewindBuffer, SeededLargeImagesWithLongRunsAndSkips) {
  Model m;
  // 200,000 words: runs over 65,535 words and skips past them.
  run_property(400000, 6u << 20, 800, 70000, 0x5EED0002, &m);
  EXPECT_GT(m.wraps, 10u);
  EXPECT_GT(m.evictions, 100u);
}

}  // namespace
