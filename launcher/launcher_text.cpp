/*
 * Reads and writes UTF-8 and finds emoji in it, using two range tables and a handful of joining
 * code points. emoji_next_cluster walks a text and asks emoji_sequence_length at each position;
 * that function looks ahead through peek, which rests on utf8_decode. Offsets and lengths are
 * counted in bytes, not characters. Nothing is kept between calls, and the text is not modified.
 */
#include "launcher/launcher_text.h"

namespace {

// Both ends are inclusive, so a single code point is written with lo equal to hi.
struct Range {
  uint32_t lo, hi;
};

// Code points shown as emoji by default.
constexpr Range kEmojiPresentation[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};
// Pins the entry count, so a range added or lost by accident stops the build; change the number
// together with the table.
static_assert(sizeof kEmojiPresentation / sizeof kEmojiPresentation[0] == 48);

// Code points shown as text unless U+FE0F asks for the emoji form.
constexpr Range kTextPresentation[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x2328, 0x2328},   {0x23CF, 0x23CF},
    {0x23ED, 0x23EF},   {0x23F1, 0x23F2},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FC},   {0x2600, 0x2604},   {0x260E, 0x260E},
    {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D},   {0x2620, 0x2620},   {0x2622, 0x2623},
    {0x2626, 0x2626},   {0x262A, 0x262A},   {0x262E, 0x262F},   {0x2638, 0x263A},   {0x2640, 0x2640},
    {0x2642, 0x2642},   {0x265F, 0x2660},   {0x2663, 0x2663},   {0x2665, 0x2666},   {0x2668, 0x2668},
    {0x267B, 0x267B},   {0x267E, 0x267E},   {0x2692, 0x2692},   {0x2694, 0x2697},   {0x2699, 0x2699},
    {0x269B, 0x269C},   {0x26A0, 0x26A0},   {0x26A2, 0x26A7},   {0x26B0, 0x26B1},   {0x26C8, 0x26CD},
    {0x26CF, 0x26CF},   {0x26D1, 0x26D1},   {0x26D3, 0x26D3},   {0x26E9, 0x26E9},   {0x26EB, 0x26F1},
    {0x26F4, 0x26F4},   {0x26F7, 0x26F9},   {0x2702, 0x2704},   {0x2708, 0x2709},   {0x270C, 0x270D},
    {0x270F, 0x270F},   {0x2712, 0x2712},   {0x2714, 0x2714},   {0x2716, 0x2716},   {0x271D, 0x271D},
    {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},   {0x2763, 0x2764},
    {0x27A1, 0x27A1},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x3030, 0x3030},   {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202},
    {0x1F237, 0x1F237},
};
static_assert(sizeof kTextPresentation / sizeof kTextPresentation[0] == 76);

// N is deduced from the table, so the scan covers it whole. The scan is linear, so the ranges need
// not stay sorted.
template <size_t N>
bool in(const Range (&set)[N], uint32_t c) {
  for (const Range& r : set)
    if (c >= r.lo && c <= r.hi) return true;
  return false;
}

constexpr uint32_t kVariationEmoji = 0xFE0F;
constexpr uint32_t kKeycap = 0x20E3;
constexpr uint32_t kJoiner = 0x200D;
constexpr uint32_t kCancelTag = 0xE007F;

bool regional(uint32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool skin_tone(uint32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
// Stops one short of kCancelTag, so a loop over tags ends on the cancel tag and can test for it.
bool tag(uint32_t c) { return c >= 0xE0020 && c <= 0xE007E; }
bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code point at bytes[at] (0 past the end) and its length.
uint32_t peek(const char* bytes, ptrdiff_t n, ptrdiff_t at, int* len) {
  // A length of 0 marks the end of the text. A real NUL byte also yields code point 0 but has
  // length 1, which is why callers test the length along with the value.
  uint32_t c = 0;
  *len = at < n ? utf8_decode(bytes + at, n - at, &c) : 0;
  return *len ? c : 0;
}

}  // namespace

const char* ui_text(const char* text) { return text ? text : ""; }

const char* ui_language() { return "en"; }

int utf8_decode(const char* bytes, ptrdiff_t available, uint32_t* out) {
  uint32_t dummy = 0;
  if (!out) out = &dummy;
  *out = 0xFFFD;
  if (!bytes || available <= 0) return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  if (b[0] < 0x80) {
    *out = b[0];
    return 1;
  }
  int len = 0;
  uint32_t c = 0;
  // The lead byte gives the length, and the mask keeps its payload bits. A stray continuation byte
  // or a lead of 0xF8 and above matches no case and leaves U+FFFD with length 1.
  if ((b[0] & 0xE0) == 0xC0) len = 2, c = b[0] & 0x1F;
  else if ((b[0] & 0xF0) == 0xE0) len = 3, c = b[0] & 0x0F;
  else if ((b[0] & 0xF8) == 0xF0) len = 4, c = b[0] & 0x07;
  else return 1;
  // Only one byte is consumed for a cut sequence, so the caller resumes at the very next byte and
  // cannot skip a valid character.
  if (available < len) return 1;
  for (int i = 1; i < len; ++i) {
    if (!continuation(b[i])) return 1;
    // Each continuation byte adds six bits. For E2 80 A6, c goes from 0x2 to 0x80 to 0x2026.
    c = (c << 6) | (b[i] & 0x3F);
  }
  *out = c;
  return len;
}

// Writes no terminator and does not check c; bits above the 21 that four bytes can hold are
// dropped. U+00E9 becomes C3 A9.
int utf8_encode(uint32_t c, char* out) {
  auto* o = reinterpret_cast<unsigned char*>(out);
  if (c < 0x80) {
    o[0] = uint8_t(c);
    return 1;
  }
  if (c < 0x800) {
    o[0] = uint8_t(0xC0 | (c >> 6));
    o[1] = uint8_t(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    o[0] = uint8_t(0xE0 | (c >> 12));
    o[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
    o[2] = uint8_t(0x80 | (c & 0x3F));
    return 3;
  }
  o[0] = uint8_t(0xF0 | ((c >> 18) & 0x07));
  o[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
  o[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
  o[3] = uint8_t(0x80 | (c & 0x3F));
  return 4;
}

// Tries flags, keycaps, emoji by default and text by default in that order, moving `at` past each
// part accepted. `next` holds the code point just after the accepted part.
int emoji_sequence_length(const char* bytes, ptrdiff_t n) {
  if (!bytes || n <= 0) return 0;
  int len = 0;
  const uint32_t b = peek(bytes, n, 0, &len);
  ptrdiff_t at = len;
  int next_len = 0;
  uint32_t next = peek(bytes, n, at, &next_len);

  // Two regional indicators form one flag of 8 bytes; a lone one still counts, with 4 bytes. Three
  // in a row therefore split into a pair and a single.
  if (regional(b)) return int(regional(next) && next_len ? at + next_len : at);

  // A digit, # or * is an emoji only when U+20E3 follows, with or without U+FE0F between. "1" with
  // both takes 1 + 3 + 3 = 7 bytes, while a plain "1" gives 0.
  if (b == '#' || b == '*' || (b >= '0' && b <= '9')) {
    if (next_len && next == kVariationEmoji) {
      at += next_len;
      next = peek(bytes, n, at, &next_len);
    }
    return (next_len && next == kKeycap) ? int(at + next_len) : 0;
  }

  if (in(kEmojiPresentation, b)) {
    if (next_len && next == kVariationEmoji) {
      at += next_len;
      next = peek(bytes, n, at, &next_len);
    }
    // The skin tones lie inside the 0x1F300 to 0x1F64F range and so can be a base themselves; such
    // a base does not take a second tone.
    if (!skin_tone(b) && next_len && skin_tone(next)) {
      at += next_len;
      next = peek(bytes, n, at, &next_len);
    }
    // A tag run counts only when the cancel tag closes it.
    ptrdiff_t run = at;
    // `run` advances alone while `at` stays put, so an unclosed run is left out of the sequence.
    // U+1F3F4 with five tags and the cancel tag measures 4 + 20 + 4 = 28 bytes.
    while (next_len && tag(next)) {
      run += next_len;
      next = peek(bytes, n, run, &next_len);
    }
    if (run > at && next_len && next == kCancelTag) at = run + next_len;
    return int(at);
  }

  if (in(kTextPresentation, b)) {
    // The selector is compulsory here: U+2764 alone gives 0, and followed by U+FE0F it gives 6
    // bytes.
    if (!next_len || next != kVariationEmoji) return 0;
    at += next_len;
    next = peek(bytes, n, at, &next_len);
    if (next_len && skin_tone(next)) at += next_len;
    return int(at);
  }
  return 0;
}

// Either output pointer may be null, and neither output is written when the result is false.
bool emoji_next_cluster(const char* text, ptrdiff_t n, ptrdiff_t from, ptrdiff_t* start, ptrdiff_t* cluster_length) {
  if (!text || from < 0) return false;
  ptrdiff_t at = from;
  while (at < n) {
    const int seq = emoji_sequence_length(text + at, n - at);
    if (seq > 0) {
      ptrdiff_t end = at + seq;
      for (;;) {
        int jl = 0;
        const uint32_t j = peek(text, n, end, &jl);
        // A joiner is taken in only if another sequence follows it, so a trailing one stays
        // outside the cluster. U+1F468, joiner, U+1F469 gives 4 + 3 + 4 = 11 bytes.
        if (!jl || j != kJoiner) break;
        const int more = emoji_sequence_length(text + end + jl, n - end - jl);
        if (more <= 0) break;
        end += jl + more;
      }
      if (start) *start = at;
      if (cluster_length) *cluster_length = end - at;
      return true;
    }
    uint32_t c = 0;
    // Steps over one code point. Inside the text the decoder returns at least 1 even for malformed
    // bytes, so the loop ends.
    at += utf8_decode(text + at, n - at, &c);
  }
  return false;
}
