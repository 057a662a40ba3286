#include "launcher/launcher_emoji.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/launcher_flags.h"
#include "launcher/launcher_text.h"
#include "platform/color_emoji.h"

namespace {

struct EmojiState {
  std::deque<EmojiGlyph> table;  // never shrinks or reorders: glyph pointers stay valid
  std::unordered_map<std::string, int> cache;
  // Characters above U+FFFF that are no glyph, private-use characters of a
  // text's own in the range handed out here, and bytes that are no UTF-8
  // (kept as kRawByte + the byte), by stand-in slot.
  std::vector<uint32_t> wide;
  std::unordered_map<uint32_t, int> wide_slot;
  int size = 0;
  int64_t budget = 0;
  bool dirty = false;
  int64_t rasterized = 0;

  EmojiState() = default;
  EmojiState(const EmojiState&) = delete;
  EmojiState& operator=(const EmojiState&) = delete;
  EmojiState& operator=(EmojiState&&) = default;  // the target's pixels must be freed first
  // The table owns its glyphs' pixels: the state kept for the program's life
  // gives them back at exit.
  ~EmojiState() {
    for (EmojiGlyph& g : table) std::free(g.pixels);
  }
};

constexpr uint32_t kRawByte = 0x110000;

EmojiState& state() {
  static EmojiState s;
  return s;
}

// Code points this module hands out: glyphs, then stand-ins.
bool handed_out(uint32_t c) {
  return c >= kEmojiFirstCodepoint && c < kShownFirstCodepoint + uint32_t(kShownMaxCodepoints);
}

// Whether the len bytes at piece are c in its one UTF-8 form (no stray byte,
// overlong form, surrogate or value past U+10FFFF).
bool well_formed(const char* piece, int len, uint32_t c) {
  char enc[4];
  return !(c == 0xFFFD && len == 1) && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) && utf8_encode(c, enc) == len &&
         std::memcmp(enc, piece, size_t(len)) == 0;
}

// The stand-in for c (a code point or kRawByte + a byte), its slot taken on
// first use; U+FFFD once every slot is taken.
uint32_t stand_in(EmojiState& s, uint32_t c) {
  auto it = s.wide_slot.find(c);
  int slot = it == s.wide_slot.end() ? -1 : it->second;
  if (slot < 0 && int(s.wide.size()) < kShownMaxCodepoints) {
    slot = int(s.wide.size());
    s.wide.push_back(c);
    s.wide_slot.emplace(c, slot);
  }
  return slot < 0 ? 0xFFFD : kShownFirstCodepoint + uint32_t(slot);
}

enum class Probe { Unknown, Available, Missing };
Probe g_probe = Probe::Unknown;

bool provider_available() {
  if (g_probe == Probe::Unknown) {
    EmojiBitmap test{};
    g_probe = emoji_rasterize_freetype("\xF0\x9F\x98\x80", 4, 16, &test) ? Probe::Available : Probe::Missing;
    emoji_bitmap_free(&test);
  }
  return g_probe == Probe::Available;
}

void drop_pixels(EmojiGlyph& g) {
  std::free(g.pixels);
  g.pixels = nullptr;
  g.width = g.height = 0;
  g.ready = false;
}

// Draws one glyph at the current size; true when it became ready.
bool draw_glyph(EmojiState& s, EmojiGlyph& g) {
  EmojiBitmap b{};
  if (!emoji_rasterize(g.cluster.data(), ptrdiff_t(g.cluster.size()), s.size, &b)) return false;
  g.width = b.width;
  g.height = b.height;
  g.pixels = b.pixels;
  g.ready = true;
  s.budget += int64_t(b.width) * b.height * 4;
  return true;
}

}  // namespace

void emoji_bitmap_free(EmojiBitmap* b) {
  if (!b) return;
  std::free(b->pixels);
  *b = EmojiBitmap{};
}

const char* emoji_backend_name() { return provider_available() ? "freetype" : "none"; }
bool emoji_backend_available() { return provider_available(); }

bool emoji_rasterize_freetype(const char* cluster, ptrdiff_t length, int height, EmojiBitmap* out) {
  if (!out) return false;
  *out = EmojiBitmap{};
  if (!cluster || length <= 0 || height <= 0) return false;
  ColorEmojiImage img;
  if (!color_emoji_draw(cluster, length, &img)) return false;
  const int w = int(std::floor(double(float(img.width) * float(height) / float(img.height)) + 0.5));
  if (w < 1 || w > 1024 || height > 1024) return false;
  auto* px = static_cast<uint8_t*>(std::malloc(size_t(w) * size_t(height) * 4));
  if (!px) return false;
  image_box_filter(img.rgba.data(), img.width, img.width, img.height, px, w, height);
  out->width = w;
  out->height = height;
  out->pixels = px;
  return true;
}

bool emoji_rasterize(const char* cluster, ptrdiff_t length, int height, EmojiBitmap* out) {
  if (!out) return false;
  *out = EmojiBitmap{};
  if (!cluster || length <= 0 || height <= 0) return false;
  ++state().rasterized;
  char a = 0, b = 0;
  if (flag_decode_pair(cluster, length, &a, &b) && flag_sheet_has(a, b)) return flag_render(a, b, height, out);
  return provider_available() && emoji_rasterize_freetype(cluster, length, height, out);
}

void emoji_replace_text(const char* text, char* out, size_t out_size) {
  if (!out || out_size == 0) return;
  out[0] = '\0';
  if (!text || !*text) return;
  EmojiState& s = state();
  const ptrdiff_t n = ptrdiff_t(std::strlen(text));
  const size_t cap = out_size - 1;
  size_t w = 0;
  bool full = false;
  // Whole code points only, so a cut never leaves half a character.
  auto copy = [&](ptrdiff_t from, ptrdiff_t to) {
    while (!full && from < to) {
      uint32_t c = 0;
      const int len = utf8_decode(text + from, to - from, &c);
      if (w + size_t(len) > cap) {
        full = true;
        break;
      }
      std::memcpy(out + w, text + from, size_t(len));
      w += size_t(len);
      from += len;
    }
  };
  ptrdiff_t at = 0;
  while (!full && at < n) {
    ptrdiff_t start = 0, len = 0;
    if (!emoji_next_cluster(text, n, at, &start, &len)) {
      copy(at, n);
      break;
    }
    copy(at, start);
    if (full) break;
    at = start + len;
    if (s.size <= 0) {
      copy(start, at);
      continue;
    }
    const std::string key(text + start, size_t(len));
    int index = -1;
    auto it = s.cache.find(key);
    if (it != s.cache.end()) {
      index = it->second;
    } else if (int(s.table.size()) < kEmojiMaxGlyphs && s.budget <= kEmojiPixelBudget) {
      index = int(s.table.size());
      s.table.push_back(EmojiGlyph{key, kEmojiFirstCodepoint + uint32_t(index), 0, 0, nullptr, false, -1});
      s.cache.emplace(key, index);
      if (draw_glyph(s, s.table.back())) s.dirty = true;
    }
    if (index < 0 || !s.table[size_t(index)].ready) {
      copy(start, at);
      continue;
    }
    char enc[4];
    const int el = utf8_encode(s.table[size_t(index)].codepoint, enc);
    if (w + size_t(el) > cap) break;
    std::memcpy(out + w, enc, size_t(el));
    w += size_t(el);
  }
  out[w] = '\0';
}

void emoji_restore_text(const char* text, char* out) {
  if (!out) return;
  out[0] = '\0';
  if (!text) return;
  const EmojiState& s = state();
  const size_t cap = kEmojiRestoreSize - 1;
  const ptrdiff_t n = ptrdiff_t(std::strlen(text));
  size_t w = 0;
  for (ptrdiff_t at = 0; at < n;) {
    uint32_t c = 0;
    const int len = utf8_decode(text + at, n - at, &c);
    const char* piece = text + at;
    size_t piece_len = size_t(len);
    if (len == 3 && c >= kEmojiFirstCodepoint && c < kEmojiFirstCodepoint + s.table.size()) {
      const std::string& cluster = s.table[c - kEmojiFirstCodepoint].cluster;
      piece = cluster.data();
      piece_len = cluster.size();
    }
    if (w + piece_len > cap) break;
    std::memcpy(out + w, piece, piece_len);
    w += piece_len;
    at += len;
  }
  out[w] = '\0';
}

void emoji_shown_text(const char* text, char* out, size_t out_size) {
  if (!out || out_size == 0) return;
  out[0] = '\0';
  if (!text || !*text) return;
  EmojiState& s = state();
  // A private-use character of the text's own in the range of glyphs and
  // stand-ins would read back as the glyph or stand-in it collides with, so
  // it gets a stand-in first. No emoji cluster holds one, so the glyph pass
  // leaves these stand-ins alone.
  const size_t text_len = std::strlen(text);
  std::string own;
  own.reserve(text_len);
  for (size_t at = 0; at < text_len;) {
    uint32_t c = 0;
    const int len = utf8_decode(text + at, ptrdiff_t(text_len - at), &c);
    if (well_formed(text + at, len, c) && handed_out(c)) {
      char enc[4];
      own.append(enc, size_t(utf8_encode(stand_in(s, c), enc)));
    } else {
      own.append(text + at, size_t(len));
    }
    at += size_t(len);
  }
  // Glyphs next; what is left above U+FFFF, and any stray byte, gets a
  // stand-in of three bytes. A text of stray bytes can so outgrow out; it is
  // cut there like any other.
  // Drawn every frame for every listed name: the glyph pass on the stack.
  char glyphs[kEmojiRestoreSize];
  emoji_replace_text(own.c_str(), glyphs, std::min(out_size, sizeof glyphs));
  const ptrdiff_t n = ptrdiff_t(std::strlen(glyphs));
  size_t w = 0;
  for (ptrdiff_t at = 0; at < n;) {
    uint32_t c = 0;
    int len = utf8_decode(glyphs + at, n - at, &c);
    char enc[4];
    const char* piece = glyphs + at;
    // Only a well-formed character keeps its bytes; anything else (a file
    // name may hold any bytes) goes byte by byte, so the shown text restores
    // to the very bytes and nothing in it is rewritten by an edit.
    if (!well_formed(piece, len, c)) {
      c = kRawByte + static_cast<unsigned char>(glyphs[size_t(at)]);
      len = 1;
    }
    int piece_len = len;
    if (c > 0xFFFF) {
      piece_len = utf8_encode(stand_in(s, c), enc);
      piece = enc;
    }
    if (w + size_t(piece_len) > out_size - 1) break;
    std::memcpy(out + w, piece, size_t(piece_len));
    w += size_t(piece_len);
    at += len;
  }
  out[w] = '\0';
}

void emoji_restore_shown_text(const char* shown, char* out, size_t out_size) {
  if (!out || out_size == 0) return;
  out[0] = '\0';
  if (!shown) return;
  const EmojiState& s = state();
  // One pass: a glyph's cluster holds no stand-in and a stand-in's original
  // is no glyph, so nothing is turned back twice.
  std::string restored;
  const ptrdiff_t n = ptrdiff_t(std::strlen(shown));
  for (ptrdiff_t at = 0; at < n;) {
    uint32_t c = 0;
    const int len = utf8_decode(shown + at, n - at, &c);
    if (len == 3 && c >= kShownFirstCodepoint && c < kShownFirstCodepoint + s.wide.size()) {
      const uint32_t original = s.wide[c - kShownFirstCodepoint];
      char enc[4];
      if (original >= kRawByte) restored += char(original - kRawByte);
      else restored.append(enc, size_t(utf8_encode(original, enc)));
    } else if (len == 3 && c >= kEmojiFirstCodepoint && c < kEmojiFirstCodepoint + s.table.size()) {
      restored += s.table[c - kEmojiFirstCodepoint].cluster;
    } else {
      restored.append(shown + at, size_t(len));
    }
    at += len;
  }
  // Whole code points only: a cut never leaves half a character.
  const ptrdiff_t m = ptrdiff_t(restored.size());
  size_t w = 0;
  for (ptrdiff_t at = 0; at < m;) {
    uint32_t c = 0;
    const int len = utf8_decode(restored.data() + at, m - at, &c);
    if (w + size_t(len) > out_size - 1) break;
    std::memcpy(out + w, restored.data() + at, size_t(len));
    w += size_t(len);
    at += len;
  }
  out[w] = '\0';
}

int emoji_glyph_count() { return int(state().table.size()); }

EmojiGlyph* emoji_glyph_at(int index) {
  EmojiState& s = state();
  return (index >= 0 && size_t(index) < s.table.size()) ? &s.table[size_t(index)] : nullptr;
}

int emoji_size() { return state().size; }
int64_t emoji_pixel_bytes() { return state().budget; }
bool emoji_dirty() { return state().dirty; }
void emoji_clear_dirty() { state().dirty = false; }
int64_t emoji_rasterize_count() { return state().rasterized; }

void emoji_reset_for_tests() {
  EmojiState& s = state();
  for (EmojiGlyph& g : s.table) drop_pixels(g);
  s = EmojiState{};
}

bool emoji_set_size(int height) {
  EmojiState& s = state();
  if (height == s.size) return false;
  s.size = height;
  s.budget = 0;
  for (EmojiGlyph& g : s.table) drop_pixels(g);
  if (height <= 0) return true;
  for (EmojiGlyph& g : s.table)
    if (s.budget <= kEmojiPixelBudget) draw_glyph(s, g);
  return true;
}
