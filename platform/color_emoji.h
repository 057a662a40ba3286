// Colour emoji from the system's colour emoji font: fontconfig finds the font
// once, HarfBuzz shapes the text (joiners, flags, keycaps, skin tones become
// single glyphs where the font has them) and FreeType loads each glyph's
// colour bitmap from the font's largest bitmap strike. This stands in for the
// text-layout service of other desktops.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct ColorEmojiImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // straight alpha, rows top to bottom
};

// The shaped text drawn at the strike's size, cropped vertically to its
// glyphs' ink and horizontally to their advances. False when no colour font
// is found, a glyph is missing from it, or nothing would be drawn.
bool color_emoji_draw(const char* utf8, ptrdiff_t length, ColorEmojiImage* out);

// The glyph ids the font shapes the text into (at most `capacity` stored);
// returns their count, -1 when no colour font is found.
int color_emoji_shape(const char* utf8, ptrdiff_t length, unsigned* glyphs, int capacity);

// Premultiplied BGRA to straight-alpha RGBA in place: channels of a partly
// transparent pixel are divided by its alpha (capped at 255); fully
// transparent and opaque pixels keep theirs.
void color_emoji_unpremultiply_bgra(uint8_t* px, size_t count);
