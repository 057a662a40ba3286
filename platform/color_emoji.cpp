#include "platform/color_emoji.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace {

struct Provider {
  bool tried = false;
  bool ok = false;
  FT_Library ft = nullptr;
  FT_Face face = nullptr;
  hb_font_t* font = nullptr;
  int ppem = 0;
  int upem = 0;
};

Provider g_provider;

// The colour emoji font fontconfig prefers, as a file and face index.
bool find_font(std::string* file, int* index) {
  if (!FcInit()) return false;
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("emoji:color=true"));
  if (!pat) return false;
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  FcPatternDestroy(pat);
  if (!match) return false;
  FcChar8* path = nullptr;
  FcBool color = FcFalse;
  int idx = 0;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path &&
            FcPatternGetBool(match, FC_COLOR, 0, &color) == FcResultMatch && color;
  if (ok) {
    if (FcPatternGetInteger(match, FC_INDEX, 0, &idx) != FcResultMatch) idx = 0;
    *file = reinterpret_cast<const char*>(path);
    *index = idx;
  }
  FcPatternDestroy(match);
  return ok;
}

bool open_provider() {
  Provider& p = g_provider;
  if (p.tried) return p.ok;
  p.tried = true;
  std::string file;
  int index = 0;
  if (!find_font(&file, &index)) return false;
  if (FT_Init_FreeType(&p.ft) != 0) return false;
  if (FT_New_Face(p.ft, file.c_str(), index, &p.face) != 0 || !FT_HAS_COLOR(p.face)) return false;
  if (p.face->num_fixed_sizes > 0) {
    // The largest strike: the launcher only ever scales down.
    int best = 0;
    for (int i = 1; i < p.face->num_fixed_sizes; ++i)
      if (p.face->available_sizes[i].y_ppem > p.face->available_sizes[best].y_ppem) best = i;
    if (FT_Select_Size(p.face, best) != 0) return false;
    p.ppem = int(p.face->available_sizes[best].y_ppem >> 6);
  } else {
    if (FT_Set_Pixel_Sizes(p.face, 0, 128) != 0) return false;
    p.ppem = 128;
  }
  hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
  hb_face_t* face = hb_face_create(blob, unsigned(index));
  hb_blob_destroy(blob);
  p.upem = int(hb_face_get_upem(face));
  p.font = hb_font_create(face);
  hb_face_destroy(face);
  if (p.ppem <= 0 || p.upem <= 0 || !p.font) return false;
  p.ok = true;
  return true;
}

// The text shaped with the font (the provider is open); the caller destroys
// the buffer.
hb_buffer_t* shape(const char* utf8, ptrdiff_t length) {
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_set_flags(buf, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
  hb_buffer_add_utf8(buf, utf8, int(length), 0, int(length));
  hb_buffer_guess_segment_properties(buf);
  hb_shape(g_provider.font, buf, nullptr, 0);
  return buf;
}

struct Placed {
  FT_UInt glyph;
  int x;  // pen position in strike pixels
};

}  // namespace

void color_emoji_unpremultiply_bgra(uint8_t* px, size_t count) {
  for (size_t i = 0; i < count; ++i, px += 4) {
    const int a = px[3];
    if (a > 0 && a < 255)
      for (int c = 0; c < 3; ++c) px[c] = uint8_t(std::min(255, px[c] * 255 / a));
    std::swap(px[0], px[2]);
  }
}

int color_emoji_shape(const char* utf8, ptrdiff_t length, unsigned* glyphs, int capacity) {
  if (!utf8 || length <= 0 || length > INT_MAX || !open_provider()) return -1;
  hb_buffer_t* buf = shape(utf8, length);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
  for (unsigned i = 0; i < count && int(i) < capacity; ++i) glyphs[i] = info[i].codepoint;
  hb_buffer_destroy(buf);
  return int(count);
}

bool color_emoji_draw(const char* utf8, ptrdiff_t length, ColorEmojiImage* out) {
  if (!out) return false;
  *out = ColorEmojiImage{};
  if (!utf8 || length <= 0 || length > INT_MAX || !open_provider()) return false;
  Provider& p = g_provider;

  hb_buffer_t* buf = shape(utf8, length);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);

  std::vector<Placed> glyphs;
  bool ok = count > 0;
  double pen = 0;
  for (unsigned i = 0; ok && i < count; ++i) {
    if (info[i].codepoint == 0) ok = false;  // the font lacks it
    glyphs.push_back({info[i].codepoint, int(std::lround(pen + pos[i].x_offset * double(p.ppem) / p.upem))});
    pen += pos[i].x_advance * double(p.ppem) / p.upem;
  }
  hb_buffer_destroy(buf);
  if (!ok) return false;

  // Extents first, then the drawing.
  int x0 = 0, x1 = int(std::lround(pen)), y0 = INT_MAX, y1 = INT_MIN;
  for (const Placed& g : glyphs) {
    if (FT_Load_Glyph(p.face, g.glyph, FT_LOAD_COLOR) != 0) return false;
    const FT_GlyphSlot s = p.face->glyph;
    if (s->bitmap.rows == 0 || s->bitmap.width == 0) continue;
    if (s->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA) return false;
    x0 = std::min(x0, g.x + s->bitmap_left);
    x1 = std::max(x1, g.x + s->bitmap_left + int(s->bitmap.width));
    y0 = std::min(y0, -s->bitmap_top);
    y1 = std::max(y1, -s->bitmap_top + int(s->bitmap.rows));
  }
  if (y0 >= y1 || x0 >= x1 || x1 - x0 > 8192 || y1 - y0 > 8192) return false;
  const int w = x1 - x0, h = y1 - y0;
  std::vector<uint8_t> canvas(size_t(w) * size_t(h) * 4, 0);
  for (const Placed& g : glyphs) {
    if (FT_Load_Glyph(p.face, g.glyph, FT_LOAD_COLOR) != 0) return false;
    const FT_Bitmap& b = p.face->glyph->bitmap;
    const int left = g.x + p.face->glyph->bitmap_left - x0, top = -p.face->glyph->bitmap_top - y0;
    for (unsigned r = 0; r < b.rows; ++r) {
      const uint8_t* src = b.buffer + ptrdiff_t(r) * b.pitch;
      uint8_t* dst = &canvas[(size_t(top + int(r)) * size_t(w) + size_t(left)) * 4];
      for (unsigned c = 0; c < b.width; ++c, src += 4, dst += 4) {
        // Premultiplied "over".
        const int inv = 255 - src[3];
        for (int k = 0; k < 4; ++k) dst[k] = uint8_t(std::min(255, src[k] + (dst[k] * inv + 127) / 255));
      }
    }
  }
  color_emoji_unpremultiply_bgra(canvas.data(), size_t(w) * size_t(h));
  out->width = w;
  out->height = h;
  out->rgba = std::move(canvas);
  return true;
}
