// Colour emoji inside launcher text. Every emoji cluster the launcher shows
// is rasterised once into an RGBA bitmap, given a private-use code point and
// registered as a custom glyph of the main font (see launcher_fonts.h), so
// Dear ImGui draws it in line with the text. Dear ImGui here keeps 16-bit
// glyph code points, so the glyphs live at U+E000 + index (1,024 slots).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// RGBA, 8 bits per channel, straight alpha, rows top to bottom, no padding.
struct EmojiBitmap {
  int32_t width;
  int32_t height;
  uint8_t* pixels;  // owned; release with emoji_bitmap_free
};
void emoji_bitmap_free(EmojiBitmap* b);

struct EmojiGlyph {
  std::string cluster;  // the UTF-8 text it stands for
  uint32_t codepoint;
  int32_t width;
  int32_t height;
  uint8_t* pixels;  // owned
  bool ready;       // pixels hold a bitmap at the current emoji size
  int atlas_rect;   // custom rectangle of the atlas, -1 when not registered
};

constexpr uint32_t kEmojiFirstCodepoint = 0xE000;
constexpr int kEmojiMaxGlyphs = 1024;
constexpr int64_t kEmojiPixelBudget = 0x7FFFFF;

// Copies text into out (out_size bytes with the terminator), replacing each
// emoji cluster by its glyph's code point once the fonts were built.
void emoji_replace_text(const char* text, char* out, size_t out_size);
// Copies text into out (1024 bytes with the terminator), turning the glyph
// table's code points back into their clusters.
constexpr size_t kEmojiRestoreSize = 1024;
void emoji_restore_text(const char* text, char* out);

// Text as this Dear ImGui can draw and edit it (its characters are 16-bit):
// emoji clusters become their glyphs as with emoji_replace_text, and every
// other character above U+FFFF, and every byte that is no UTF-8, becomes a
// stand-in code point of its own (U+E400 on, drawn as the font's fallback
// glyph) that emoji_restore_shown_text turns back, so a path shown in a text
// field comes back byte for byte. Whole code points only; out gets at most
// out_size - 1 bytes and a terminator.
constexpr uint32_t kShownFirstCodepoint = kEmojiFirstCodepoint + kEmojiMaxGlyphs;
constexpr int kShownMaxCodepoints = 0xF900 - int(kShownFirstCodepoint);
void emoji_shown_text(const char* text, char* out, size_t out_size);
// The original text of emoji_shown_text's result, after any edit of it:
// glyphs and stand-ins turned back; other characters kept.
void emoji_restore_shown_text(const char* shown, char* out, size_t out_size);

// The colour-emoji provider: probed once (U+1F600 at 16 pixels).
const char* emoji_backend_name();  // "freetype" or "none"
bool emoji_backend_available();
// A flag from the sheet when the cluster is exactly one regional-indicator
// pair the sheet has, else the provider. `out` is zeroed first.
bool emoji_rasterize(const char* cluster, ptrdiff_t length, int pixel_height, EmojiBitmap* out);
// The provider itself: the cluster shaped and drawn from the system's colour
// emoji font, scaled to pixel_height.
bool emoji_rasterize_freetype(const char* cluster, ptrdiff_t length, int pixel_height, EmojiBitmap* out);

// ---- Module state, for the font builder and for tests ----
int emoji_glyph_count();
EmojiGlyph* emoji_glyph_at(int index);
int emoji_size();             // bitmap height of the last font build; 0 before it
int64_t emoji_pixel_bytes();  // bytes of all bitmaps at the current size
bool emoji_dirty();           // a glyph became ready since the last font build
void emoji_clear_dirty();
// A new emoji size: every glyph is drawn again in table order (nothing when
// the size is unchanged). Returns true when the size changed.
bool emoji_set_size(int pixel_height);
// Rasterisations done through emoji_rasterize since start (the probe excluded).
int64_t emoji_rasterize_count();
// Empties the glyph table and its counters as at start (the provider's probe
// stays): tests of one program share the table the launcher keeps for life.
void emoji_reset_for_tests();
