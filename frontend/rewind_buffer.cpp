/*
 * Keeps a history of state images as backward deltas in a byte ring, and converts between state
 * blobs and those images. A blob is measured by rewind_layout_compute or checked by
 * rewind_layout_fits, then rewind_image_write puts it into the buffer that
 * rewind_buffer_next_target returns. rewind_buffer_push encodes the previous image against the new
 * one and swaps the two buffers; rewind_buffer_pop walks back by applying deltas in place to the
 * current image. next_target has to precede each push, because after pops it revalidates the image
 * that the push encodes against.
 */
#include "frontend/rewind_buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Words of a run or a plain skip in one record.
constexpr size_t kMaxRun = 65535;
// Bytes past the block in each image buffer, and where the sentinel sits.
constexpr size_t kImagePad = 24;
// The last 16-byte read of a scan can start as late as the sentinel itself, at block + 6, and so
// ends at block + 22, inside the padding. The three words before the sentinel must stay zero in
// both buffers, since first_equal_unit stops on them.
constexpr size_t kSentinelAt = 6;

uint64_t rd64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
void wr64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
uint32_t rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void wr32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint16_t rd16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void wr16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// The word at which the first differing 32-bit unit starts, counting units
// from word p: 16 bytes at a time while they are equal. The sentinel stops it.
size_t first_diff_unit(const uint8_t* a, const uint8_t* b, size_t p) {
  for (;;) {
    const uint8_t* x = a + 2 * p;
    const uint8_t* y = b + 2 * p;
    const uint64_t d0 = rd64(x) ^ rd64(y);
    const uint64_t d1 = rd64(x + 8) ^ rd64(y + 8);
    if ((d0 | d1) == 0) {
      p += 8;
      continue;
    }
    // The low half of d0 is the lower address only on a little-endian host; the order of these
    // tests relies on that.
    if (uint32_t(d0)) return p;
    if (d0 >> 32) return p + 2;
    if (uint32_t(d1)) return p + 4;
    return p + 6;
  }
}

// The word at which the first equal 32-bit unit starts, counting units from
// word p. The equal words just past the block stop it.
size_t first_equal_unit(const uint8_t* a, const uint8_t* b, size_t p) {
  for (;;) {
    const uint8_t* x = a + 2 * p;
    const uint8_t* y = b + 2 * p;
    const uint64_t d0 = rd64(x) ^ rd64(y);
    const uint64_t d1 = rd64(x + 8) ^ rd64(y + 8);
    if (!uint32_t(d0)) return p;
    if (!(d0 >> 32)) return p + 2;
    if (!uint32_t(d1)) return p + 4;
    if (!(d1 >> 32)) return p + 6;
    p += 8;
  }
}

bool word_equal(const uint8_t* a, const uint8_t* b, size_t w) { return rd16(a + 2 * w) == rd16(b + 2 * w); }

uint8_t* new_image(size_t block_size, uint16_t sentinel) {
  uint8_t* image = static_cast<uint8_t*>(std::calloc(block_size + kImagePad, 1));
  if (image) wr16(image + block_size + kSentinelAt, sentinel);
  return image;
}

}  // namespace

size_t rewind_max_entry_size(size_t image_size) {
  const size_t block = (image_size + 1) & ~size_t(1);
  // 26 is two 8-byte links, one 4-byte run header and the 6-byte end record. A further run costs
  // nothing extra, as the two or more equal words before it save the 4 bytes of its header; only
  // runs cut at 65535 words need the middle term. An image of 100 bytes gives 126.
  return block + 4 * ((image_size + 1) / (2 * kMaxRun)) + 26;
}

size_t rewind_delta_encode(const uint8_t* older, const uint8_t* newer, size_t words, uint8_t* out) {
  uint8_t* o = out;
  size_t p = 0;
  while (p < words) {
    const size_t unit = first_diff_unit(older, newer, p);
    // The unit found may differ only in its second word, so an equal first word joins the skip.
    // With nothing left to change, the scan ends on the sentinel past the block and the skip
    // reaches words - p or more.
    size_t skip = unit - p + (word_equal(older, newer, unit) ? 1 : 0);
    if (skip >= words - p) break;
    p += skip;
    // A skip of 70000 does not fit 16 bits: it becomes a record of its own, and the next pass
    // writes the run there with skip 0.
    if (skip > kMaxRun) {
      wr16(o, 0);
      wr32(o + 2, uint32_t(skip));
      o += 6;
      continue;
    }
    // Word p is known to differ, so the search starts one unit later. A single equal word between
    // changes stays in the run, being cheaper than a new 4-byte header. The result can be one word
    // past the block, but that preceding word is equal, so end falls back to words.
    const size_t e = first_equal_unit(older, newer, p + 2);
    size_t end = word_equal(older, newer, e - 1) ? e - 1 : e;
    size_t run = end - p;
    if (run > kMaxRun) run = kMaxRun;
    wr16(o, uint16_t(run));
    wr16(o + 2, uint16_t(skip));
    std::memcpy(o + 4, older + 2 * p, 2 * run);
    o += 4 + 2 * run;
    p += run;
  }
  std::memset(o, 0, 6);
  return size_t(o + 6 - out);
}

size_t rewind_delta_apply(const uint8_t* delta, uint8_t* image) {
  const uint8_t* d = delta;
  size_t p = 0;
  for (;;) {
    const size_t n = rd16(d);
    if (n == 0) {
      const size_t skip = rd32(d + 2);
      d += 6;
      if (skip == 0) break;
      p += skip;
      continue;
    }
    p += rd16(d + 2);
    std::memcpy(image + 2 * p, d + 4, 2 * n);
    p += n;
    d += 4 + 2 * n;
  }
  return size_t(d - delta);
}

RewindBuffer* rewind_buffer_create(size_t image_size, size_t bytes) {
  if (image_size == 0) return nullptr;
  const size_t max_entry = rewind_max_entry_size(image_size);
  // Room for two worst-case entries guarantees that an entry begun at data + 8 never makes push
  // wrap, so push never follows a forward link that is not yet written.
  if (bytes / 2 < max_entry) return nullptr;
  RewindBuffer* b = new (std::nothrow) RewindBuffer{};
  if (!b) return nullptr;
  b->capacity = bytes;
  b->block_size = (image_size + 1) & ~size_t(1);
  b->max_entry_size = max_entry;
  b->image_size = image_size;
  b->data = static_cast<uint8_t*>(std::malloc(bytes));
  b->current = new_image(b->block_size, 0);
  b->next = new_image(b->block_size, 1);
  if (!b->data || !b->current || !b->next) {
    rewind_buffer_destroy(b);
    return nullptr;
  }
  // The first 8 bytes stay reserved for the back link of an entry that wraps.
  b->head = b->tail = b->data + 8;
  return b;
}

void rewind_buffer_destroy(RewindBuffer* b) {
  if (!b) return;
  std::free(b->data);
  std::free(b->current);
  std::free(b->next);
  delete b;
}

uint8_t* rewind_buffer_next_target(RewindBuffer* b) {
  if (!b->current_valid && b->has_state) {
    b->current_valid = true;
    ++b->count;
  }
  return b->next;
}

void rewind_buffer_push(RewindBuffer* b) {
  // After next_target this holds only for the first push: there is no older image to encode, so
  // the ring stays untouched.
  if (!b->current_valid) {
    b->current_valid = b->has_state = true;
    ++b->count;
    std::swap(b->current, b->next);
    return;
  }
  const size_t B = b->capacity;
  // An empty ring gives B - 8. With B 1000, tail at 8 and head at 208 it gives 792.
  auto free_bytes = [&] { return (size_t(b->tail - b->data) + B - 9 - size_t(b->head - b->data)) % B + 1; };
  while (free_bytes() <= b->max_entry_size && b->head != b->tail) {
    b->tail = b->data + rd64(b->tail);
    --b->count;
  }
  uint8_t* const h = b->head;
  uint8_t* p = h + 8 + rewind_delta_encode(b->current, b->next, b->block_size / 2, h + 8);
  if (size_t(p - b->data) + b->max_entry_size > B) {
    // The new head will be data + 8. A tail left there would equal it and make the full ring look
    // empty, so the oldest entry goes first.
    if (b->tail == b->data + 8) {
      b->tail = b->data + rd64(b->tail);
      --b->count;
    }
    p = b->data;
  }
  wr64(p, uint64_t(h - b->data));
  b->head = p + 8;
  wr64(h, uint64_t(b->head - b->data));
  ++b->count;
  std::swap(b->current, b->next);
}

bool rewind_buffer_pop(RewindBuffer* b, const uint8_t** out) {
  if (out) *out = b->has_state ? b->current : nullptr;
  if (b->current_valid) {
    b->current_valid = false;
    --b->count;
    return true;
  }
  if (b->head == b->tail) return false;
  // The back link sits just before head even after a wrap, where it lies at data. The delta then
  // turns current into the older state in place, so the pointer from an earlier pop now shows this
  // state too.
  b->head = b->data + rd64(b->head - 8);
  rewind_delta_apply(b->head + 8, b->current);
  --b->count;
  return true;
}

bool rewind_buffer_has_current(const RewindBuffer* b) { return b && b->has_state; }
uint32_t rewind_buffer_count(const RewindBuffer* b) { return b ? b->count : 0; }
size_t rewind_buffer_used(const RewindBuffer* b) {
  return b ? (size_t(b->head - b->data) + b->capacity - size_t(b->tail - b->data)) % b->capacity : 0;
}
size_t rewind_buffer_capacity(const RewindBuffer* b) { return b ? b->capacity : 0; }

// ---- the image layout ------------------------------------------------------------------------

bool rewind_blob_check(const uint8_t* blob, size_t length, uint32_t* count, size_t lengths[kRewindMaxSections]) {
  if (!blob || length <= 7 || std::memcmp(blob, "TXB1", 4) != 0) return false;
  const uint32_t n = rd32(blob + 4);
  if (n < 1 || n > kRewindMaxSections) return false;
  size_t at = 8;
  for (uint32_t j = 0; j < n; ++j) {
    // at never exceeds length, so the subtraction cannot wrap, whatever length a section claims.
    if (length - at < 4) return false;
    const size_t len = rd32(blob + at);
    at += 4;
    if (length - at < len) return false;
    if (lengths) lengths[j] = len;
    at += len;
  }
  if (at != length) return false;
  if (count) *count = n;
  return true;
}

size_t rewind_slot_size(size_t length) {
  // Length 100 gives 4196, rounded up to 4224; length 10000 gives 15000, rounded up to 15040.
  const size_t headroom = length <= 4096 ? 4096 : length / 2;
  return (length + headroom + 63) & ~size_t(63);
}

bool rewind_layout_compute(const uint8_t* blob, size_t length, RewindLayout* out) {
  size_t lengths[kRewindMaxSections];
  uint32_t n = 0;
  if (!rewind_blob_check(blob, length, &n, lengths)) return false;
  out->section_count = n;
  // Two sections need a 12-byte header, so the first slot starts at 64; 16 sections need 68 bytes
  // and start at 128.
  size_t at = (4 + 4 * size_t(n) + 63) & ~size_t(63);
  for (uint32_t j = 0; j < n; ++j) {
    out->offset[j] = at;
    out->slot[j] = rewind_slot_size(lengths[j]);
    at += out->slot[j];
  }
  out->image_size = at;
  return true;
}

bool rewind_layout_fits(const RewindLayout& layout, const uint8_t* blob, size_t length) {
  size_t lengths[kRewindMaxSections];
  uint32_t n = 0;
  if (!rewind_blob_check(blob, length, &n, lengths) || n != layout.section_count) return false;
  for (uint32_t j = 0; j < n; ++j)
    if (lengths[j] > layout.slot[j]) return false;
  return true;
}

void rewind_image_write(const RewindLayout& layout, const uint8_t* blob, size_t, uint8_t* image) {
  const uint32_t n = layout.section_count;
  wr32(image, n);
  size_t at = 8;
  for (uint32_t j = 0; j < n; ++j) {
    // Nothing is bounds-checked here: the blob must already have passed rewind_layout_fits for
    // this layout, or the copy could run into the next slot or past the image.
    const uint32_t len = rd32(blob + at);
    wr32(image + 4 + 4 * j, len);
    std::memcpy(image + layout.offset[j], blob + at + 4, len);
    at += 4 + len;
  }
}

size_t rewind_image_to_blob(const RewindLayout& layout, const uint8_t* image, uint8_t* blob, size_t capacity) {
  const uint32_t n = layout.section_count;
  if (rd32(image) != n || capacity < 8) return 0;
  std::memcpy(blob, "TXB1", 4);
  wr32(blob + 4, n);
  size_t at = 8;
  for (uint32_t j = 0; j < n; ++j) {
    const size_t len = rd32(image + 4 + 4 * j);
    // A failure here returns 0 with the earlier sections already written to blob, so its contents
    // count only when the result is not 0.
    if (len > layout.slot[j] || capacity - at < 4 + len) return 0;
    wr32(blob + at, uint32_t(len));
    std::memcpy(blob + at + 4, image + layout.offset[j], len);
    at += 4 + len;
  }
  return at;
}

size_t rewind_layout_blob_bound(const RewindLayout& layout) {
  size_t total = 8;
  for (uint32_t j = 0; j < layout.section_count; ++j) total += 4 + layout.slot[j];
  return total;
}
