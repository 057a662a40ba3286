// The frontend's rewind buffer: many whole-machine states in a fixed amount
// of memory.
//
// A state is kept as a rewind image: a fixed layout of the host's TXB1 blob
// in which every section has a slot of its own, so a section whose length
// changes does not shift the bytes of the others:
//
//   0            u32 section count S
//   4 + 4 x j    u32 length of section j
//   offset(j)    the bytes of section j; the rest of its slot keeps whatever
//                the image buffer held
//
// A slot is the section's length plus headroom (4096 bytes up to 4096, half
// the length above), rounded up to 64; slots start 64-aligned after the
// header, one after the other. All integers are little-endian.
//
// The buffer keeps the newest image uncompressed (`current`) and every older
// one as a delta of 16-bit words against the next newer one, in a ring of
// entries that is allocated once and evicts from its oldest end:
//
//   H            u64 forward link: offset (from data) of the following entry
//   H + 8        delta records
//   end          u64 back link: H as an offset from data
//
// Delta records (u16 words, little-endian), positions in image words:
//   n (1..65535), skip, n words   pass skip words, then n words take these values
//   0, u32 skip (above 0)         pass skip words
//   0, u32 0                      end of the delta
//
// An entry begins right after the previous entry's back link, so entries are
// generally not 8-aligned: the links are read and written with unaligned-safe
// copies. When the worst-case next entry would not fit before the ring's end,
// the back link goes to the ring's first 8 bytes and the next entry starts at
// data + 8.
//
// The two image buffers are block_size + 24 bytes each, with a 16-bit
// sentinel at byte block_size + 6 that is 0 in one and 1 in the other; they
// swap roles, so the sentinels always differ and every scan for a difference
// stops there without a bounds check.
//
// Pushing and popping allocate nothing, lock nothing and log nothing.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kRewindMaxSections = 64;

struct RewindBuffer {
  uint8_t* data;          // the ring of `capacity` bytes
  size_t capacity;
  uint8_t* head;          // where the next entry starts
  uint8_t* tail;          // start of the oldest entry
  uint8_t* current;       // image buffer holding the newest state uncompressed
  uint8_t* next;          // image buffer the caller fills with a new state
  size_t block_size;      // image size rounded up to even
  size_t max_entry_size;  // worst-case size of one ring entry
  uint32_t count;         // states that can be returned
  bool current_valid;     // `current` holds a state that is not yet in the ring
  bool has_state;         // a state was ever pushed
  size_t image_size;
};

// The worst-case ring entry for an image size: the block plus a run header
// per 65535 words and the links, first header and end record.
size_t rewind_max_entry_size(size_t image_size);

// Null when image_size is 0, bytes is below two worst-case entries, or an
// allocation fails.
RewindBuffer* rewind_buffer_create(size_t image_size, size_t bytes);
void rewind_buffer_destroy(RewindBuffer* buffer);  // null is fine
// The image buffer to write the next state into (image_size bytes). After
// pops it first counts the state last popped (still in `current`) again, so
// capture resumes from it.
uint8_t* rewind_buffer_next_target(RewindBuffer* buffer);
// Takes the image written into next_target as the newest state.
void rewind_buffer_push(RewindBuffer* buffer);
// The newest state not yet returned into *out (the `current` buffer; null
// before the first push). False when no older state is kept: `current` then
// still holds the oldest state returned.
bool rewind_buffer_pop(RewindBuffer* buffer, const uint8_t** out);
bool rewind_buffer_has_current(const RewindBuffer* buffer);
uint32_t rewind_buffer_count(const RewindBuffer* buffer);
size_t rewind_buffer_used(const RewindBuffer* buffer);  // (head - tail + B) mod B
size_t rewind_buffer_capacity(const RewindBuffer* buffer);

// Encodes the delta that turns `newer` into `older` (over `words` 16-bit
// words; both buffers must hold the sentinel pair past them) at out, end
// record included. Returns the bytes written (at most
// rewind_max_entry_size(words x 2) - 16).
size_t rewind_delta_encode(const uint8_t* older, const uint8_t* newer, size_t words, uint8_t* out);
// Applies a delta to image (turning the newer image into the older one);
// returns the bytes read, end record included.
size_t rewind_delta_apply(const uint8_t* delta, uint8_t* image);

// ---- the image layout ------------------------------------------------------------------------

struct RewindLayout {
  uint32_t section_count;
  size_t offset[kRewindMaxSections];  // where each section's bytes start in the image
  size_t slot[kRewindMaxSections];    // bytes each section may take
  size_t image_size;                  // end of the last slot
};

// A well-formed TXB1 blob: longer than 7 bytes, the magic, 1 to 64 sections
// whose lengths fit and end exactly at the blob's end. *count and lengths[]
// (when not null) get the sections.
bool rewind_blob_check(const uint8_t* blob, size_t length, uint32_t* count, size_t lengths[kRewindMaxSections]);
// The layout for a blob's sections (false for a malformed blob).
bool rewind_layout_compute(const uint8_t* blob, size_t length, RewindLayout* out);
// The slot size for one section length.
size_t rewind_slot_size(size_t length);
// Whether a blob's sections fit the layout (same count, each within its slot).
bool rewind_layout_fits(const RewindLayout& layout, const uint8_t* blob, size_t length);
// Writes a blob (that fits) into an image: count, lengths, each section at
// its offset. Slot bytes past a section's length keep what the image held.
void rewind_image_write(const RewindLayout& layout, const uint8_t* blob, size_t length, uint8_t* image);
// The TXB1 blob of an image: its length, or 0 when the image's count or a
// length does not match the layout, or the blob would exceed capacity.
size_t rewind_image_to_blob(const RewindLayout& layout, const uint8_t* image, uint8_t* blob, size_t capacity);
// The largest blob any image of the layout can give.
size_t rewind_layout_blob_bound(const RewindLayout& layout);
