// Software renderer of the settings menu for the SDL_Renderer path, where
// there is no GPU user interface: a darkened game picture, a framed panel
// with the title, the category or entry rows, a footer with help and a
// status line, all in a built-in 5 x 7 font. Lengths scale with the picture
// height in whole multiples of the native 224 lines. The renderer only reads
// the model, except that it counts the status line's frames down.
#include <cstdio>
#include <cstring>

#include "host/settings_menu.h"

namespace {

// ---- font ---------------------------------------------------------------------------------------

// A glyph from seven rows of five '0'/'1' columns, top row first.
constexpr uint64_t glyph(const char (&rows)[36]) {
  // The accumulator is 64 bits wide because the last row reaches bit 34. The parameter type
  // accepts only a literal of exactly 35 characters plus its terminator, so a glyph with a missing
  // or extra column fails to compile.
  uint64_t g = 0;
  // Column 0 goes to bit 4 of its row and column 4 to bit 0: a top row "10000" gives 16 and
  // "00001" gives 1. settings_menu_draw_text undoes the same mapping, so the two must change
  // together.
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 5; ++c)
      if (rows[r * 5 + c] == '1') g |= uint64_t(1) << (5 * r + (4 - c));
  return g;
}

// Besides filling gaps in the table, this is returned for codes outside it, such as control
// characters and '{', so an unsupported character stays visible and keeps its width.
constexpr uint64_t kFallbackGlyph = glyph("01110"
                                          "10001"
                                          "00010"
                                          "00100"
                                          "00100"
                                          "00000"
                                          "00100");

// Characters 0x20 to 0x5F; those without a design of their own use the
// fallback glyph.
constexpr uint64_t kFont[64] = {
    glyph("00000000000000000000000000000000000"),  // space
    glyph("00100001000010000100001000000000100"),  // !
    kFallbackGlyph,                                // "
    glyph("01010010101111101010111110101001010"),  // #
    kFallbackGlyph,                                // $
    glyph("11000110010001000100010001001100011"),  // %
    kFallbackGlyph,                                // &
    glyph("00100001000100000000000000000000000"),  // '
    glyph("00010001000100001000010000010000010"),  // (
    glyph("01000001000001000010000100010001000"),  // )
    kFallbackGlyph,                                // *
    glyph("00000001000010011111001000010000000"),  // +
    glyph("00000000000000000000011000010001000"),  // ,
    glyph("00000000000000011111000000000000000"),  // -
    glyph("00000000000000000000000000110001100"),  // .
    glyph("00000000010001000100010001000000000"),  // /
    glyph("01110100011001110101110011000101110"),  // 0
    glyph("00100011000010000100001000010001110"),  // 1
    glyph("01110100010000100010001000100011111"),  // 2
    glyph("11111000100010000010000011000101110"),  // 3
    glyph("00010001100101010010111110001000010"),  // 4
    glyph("11111100001111000001000011000101110"),  // 5
    glyph("00110010001000011110100011000101110"),  // 6
    glyph("11111000010001000100010000100001000"),  // 7
    glyph("01110100011000101110100011000101110"),  // 8
    glyph("01110100011000101111000010001001100"),  // 9
    glyph("00000011000110000000011000110000000"),  // :
    kFallbackGlyph,                                // ;
    glyph("00010001000100010000010000010000010"),  // <
    glyph("00000000001111100000111110000000000"),  // =
    glyph("01000001000001000001000100010001000"),  // >
    glyph("01110100010000100010001000000000100"),  // ?
    kFallbackGlyph,                                // @
    glyph("01110100011000111111100011000110001"),  // A
    glyph("11110100011000111110100011000111110"),  // B
    glyph("01110100011000010000100001000101110"),  // C
    glyph("11100100101000110001100011001011100"),  // D
    glyph("11111100001000011110100001000011111"),  // E
    glyph("11111100001000011110100001000010000"),  // F
    glyph("01110100011000010111100011000101111"),  // G
    glyph("10001100011000111111100011000110001"),  // H
    glyph("01110001000010000100001000010001110"),  // I
    glyph("00111000100001000010000101001001100"),  // J
    glyph("10001100101010011000101001001010001"),  // K
    glyph("10000100001000010000100001000011111"),  // L
    glyph("10001110111010110101100011000110001"),  // M
    glyph("10001100011100110101100111000110001"),  // N
    glyph("01110100011000110001100011000101110"),  // O
    glyph("11110100011000111110100001000010000"),  // P
    glyph("01110100011000110001101011001001101"),  // Q
    glyph("11110100011000111110101001001010001"),  // R
    glyph("01111100001000001110000010000111110"),  // S
    glyph("11111001000010000100001000010000100"),  // T
    glyph("10001100011000110001100011000101110"),  // U
    glyph("10001100011000110001100010101000100"),  // V
    glyph("10001100011000110101101011010101010"),  // W
    glyph("10001100010101000100010101000110001"),  // X
    glyph("10001100011000101010001000010000100"),  // Y
    glyph("11111000010001000100010001000011111"),  // Z
    glyph("01110010000100001000010000100001110"),  // [
    kFallbackGlyph,                                // backslash
    glyph("01110000100001000010000100001001110"),  // ]
    kFallbackGlyph,                                // ^
    glyph("00000000000000000000000000000011111"),  // _
};

// ---- palette ------------------------------------------------------------------------------------

struct Palette {
  uint32_t accent;     // title, frame, ">" of the current category, current value, status
  uint32_t rule;       // header and footer separators
  uint32_t highlight;  // bar behind the current row
  uint32_t panel;      // panel background
  uint32_t dim_text;   // subtitle, other rows, greyed rows, footer
  uint32_t bright;     // label of the current row
};

// Initialised by position, so reordering the Palette fields would silently swap colours here and
// in the default palette.
constexpr Palette kTralvenPalette = {0x16A1E6, 0x25344B, 0x1F2C43, 0x111725, 0x7E8AA3, 0xE9ECF5};
constexpr Palette kDefaultPalette = {0x9A5CFF, 0x2B3550, 0x242F46, 0x131A28, 0x8690A8, 0xEBEDF6};

// Palettes by the first two letters of the platform id (case-insensitive).
struct PaletteRow {
  // Two letters and the terminator. Both must be lower case, because palette_for lowers only the
  // platform id before comparing.
  char prefix[3];
  const Palette* palette;
};
constexpr PaletteRow kPalettes[] = {{"tr", &kTralvenPalette}};

// Handles ASCII letters only and ignores the locale, so matching gives the same answer everywhere.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

const Palette& palette_for(const char* platform_id) {
  // The tests run left to right, so an empty id stops at its terminator before the second
  // character is read. Ids shorter than two characters get the default palette, and whatever
  // follows the second letter is ignored.
  if (platform_id && platform_id[0] && platform_id[1])
    for (const PaletteRow& row : kPalettes)
      if (lower(platform_id[0]) == row.prefix[0] && lower(platform_id[1]) == row.prefix[1]) return *row.palette;
  return kDefaultPalette;
}

// ---- pixels -------------------------------------------------------------------------------------

inline uint32_t* row_at(uint32_t* pixels, int pitch_bytes, int y) {
  // The step is in bytes because rows may carry padding beyond width x 4. y must not be negative,
  // since it is converted to an unsigned size; callers clip first.
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch_bytes));
}

// n / 255 for n in 0..65025, exactly.
inline uint32_t div255(uint32_t n) { return (n * 0x8081u) >> 23; }

// Mixes each channel as (new x a + old x (255 - a)) / 255. a must be within 0..255: a larger value
// would wrap inv and break the range div255 relies on, while within it the sum peaks at 255 x 255
// = 65025. Example: old 200 under black at alpha 130 gives 200 x 125 / 255 = 98.
inline uint32_t blend(uint32_t old, uint32_t cr, uint32_t cg, uint32_t cb, uint32_t a) {
  const uint32_t inv = 255 - a;
  const uint32_t r = div255(cr * a + ((old >> 16) & 0xFF) * inv);
  const uint32_t g = div255(cg * a + ((old >> 8) & 0xFF) * inv);
  const uint32_t b = div255(cb * a + (old & 0xFF) * inv);
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Opaque square of one font pixel, clipped to the buffer.
void fill_opaque(uint32_t* pixels, int width, int height, int pitch_bytes, int x, int y, int w, int h,
                 uint32_t colour) {
  // The far edges are taken before x and y are clipped, so cutting the near side does not shift
  // the far one: x = -2 with w = 5 gives x1 = 3 and fills columns 0 to 2. A square wholly outside
  // leaves an empty range and writes nothing.
  int x1 = x + w, y1 = y + h;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x1 > width) x1 = width;
  if (y1 > height) y1 = height;
  const uint32_t c = 0xFF000000u | (colour & 0xFFFFFF);
  for (int yy = y; yy < y1; ++yy) {
    uint32_t* p = row_at(pixels, pitch_bytes, yy);
    for (int xx = x; xx < x1; ++xx) p[xx] = c;
  }
}

int visible_text_width(const char* text, int scale) { return settings_menu_text_width(text, scale); }

// The value column of an entry row (at most 95 characters).
void value_text(const SettingsMenu* menu, const SettingsMenuEntry& e, char (&out)[96]) {
  // Answered before the value is requested, so an action row never shows the "?" of a failed read.
  if (e.kind == kMenuEntryAction) {
    std::snprintf(out, sizeof out, ">");
    return;
  }
  int32_t value = 0;
  if (!settings_menu_get_value(menu, &e, &value)) {
    std::snprintf(out, sizeof out, "?");
    return;
  }
  if (e.kind == kMenuEntryToggle) {
    std::snprintf(out, sizeof out, "%s", value ? "On" : "Off");
    return;
  }
  if (e.kind == kMenuEntryChoice && e.choices && e.choice_count > 0) {
    // Stays -1 when no listed value matches, which the range test below turns into "?". It is 64
    // bits wide so that subtracting the minimum cannot overflow.
    int64_t index = -1;
    if (e.choice_values) {
      // The first match wins if a value is listed twice.
      for (uint64_t i = 0; i < e.choice_count; ++i)
        if (e.choice_values[i] == value) {
          index = int64_t(i);
          break;
        }
    } else {
      // Without a value list the choices are consecutive from the minimum: minimum 1 and value 3
      // select choices[2].
      index = int64_t(value) - e.minimum;
    }
    const char* label = index >= 0 && uint64_t(index) < e.choice_count ? e.choices[index] : nullptr;
    // The label is passed as an argument, not as the format, so a percent sign in it prints
    // literally. Longer labels are cut to fit the buffer.
    std::snprintf(out, sizeof out, "%s", label ? label : "?");
    return;
  }
  std::snprintf(out, sizeof out, "%d", int(value));
}

}  // namespace

uint64_t settings_menu_font_glyph(unsigned char c) {
  // Folding must come before the range test, because the table ends at 0x5F and lower case starts
  // above it.
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  if (c >= 0x20 && c <= 0x5F) return kFont[c - 0x20];
  return kFallbackGlyph;
}

int settings_menu_text_width(const char* text, int scale) {
  if (!text) return 0;
  int n = 0;
  // Skips the same bytes and uses the same advance as settings_menu_draw_text; right alignment
  // depends on the two agreeing. The blank column after the last glyph is counted, so "On" at
  // scale 2 measures 24 pixels.
  for (const char* p = text; *p; ++p)
    if (static_cast<unsigned char>(*p) < 128) ++n;
  return n * 6 * scale;
}

void settings_menu_fill_rect(uint32_t* pixels, int width, int height, int pitch_bytes, int x, int y, int w, int h,
                             uint32_t colour, int alpha) {
  // The width is multiplied in 64 bits so a huge value cannot overflow past the check. This also
  // rejects negative pitches, which row_at could not handle.
  if (!pixels || width <= 0 || height <= 0 || int64_t(pitch_bytes) < int64_t(width) * 4) return;
  // Moving the left edge to 0 shortens the width by the same amount: x = -3, w = 10 becomes x = 0,
  // w = 7. A rectangle entirely to the left ends with w at or below 0 and is dropped further down.
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (x >= width || y >= height) return;
  // Compared with the room left instead of testing x + w, which could overflow for a very large
  // width.
  if (w > width - x) w = width - x;
  if (h > height - y) h = height - y;
  if (w <= 0 || h <= 0) return;
  // Blending at 255 would give the same pixels, so this is just the quicker path, with no reads of
  // the old picture.
  if (alpha >= 255) {
    fill_opaque(pixels, width, height, pitch_bytes, x, y, w, h, colour);
    return;
  }
  // A negative alpha counts as 0, which keeps the colours but still sets each pixel's alpha byte
  // to 0xFF.
  const uint32_t a = alpha < 0 ? 0 : uint32_t(alpha);
  const uint32_t cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
  for (int yy = y; yy < y + h; ++yy) {
    uint32_t* p = row_at(pixels, pitch_bytes, yy) + x;
    int i = 0;
    // Four pixels per step; the compiler keeps the independent blends in
    // vector lanes.
    for (; i + 4 <= w; i += 4) {
      // All four results are computed before any is stored, so no blend depends on an earlier
      // write.
      const uint32_t p0 = blend(p[i], cr, cg, cb, a);
      const uint32_t p1 = blend(p[i + 1], cr, cg, cb, a);
      const uint32_t p2 = blend(p[i + 2], cr, cg, cb, a);
      const uint32_t p3 = blend(p[i + 3], cr, cg, cb, a);
      p[i] = p0;
      p[i + 1] = p1;
      p[i + 2] = p2;
      p[i + 3] = p3;
    }
    // Finishes the 0 to 3 pixels left over: a width of 10 takes two steps of four and then 2 here.
    for (; i < w; ++i) p[i] = blend(p[i], cr, cg, cb, a);
  }
}

void settings_menu_draw_text(uint32_t* pixels, int width, int height, int pitch_bytes, int x, int y, int scale,
                             uint32_t colour, const char* text, int clip_x) {
  if (!pixels || !text || width <= 0 || height <= 0 || scale <= 0) return;
  if (int64_t(pitch_bytes) < int64_t(width) * 4) return;
  for (const char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    // Skipped without advancing x, so a multi-byte UTF-8 character leaves no gap.
    if (c >= 128) continue;
    // Only the five drawn columns must fit, not the blank sixth. At scale 1 from x = 0 with clip_x
    // = 20, glyphs at 0, 6 and 12 are drawn and the one at 18 would end at 23, so drawing stops.
    if (x + 5 * scale > clip_x) break;
    const uint64_t g = settings_menu_font_glyph(c);
    // A space has no bits set, so testing g skips its 35 checks while x still advances below.
    for (int r = 0; r < 7 && g; ++r)
      for (int col = 0; col < 5; ++col)
        if ((g >> (5 * r + 4 - col)) & 1u)
          fill_opaque(pixels, width, height, pitch_bytes, x + col * scale, y + r * scale, scale, scale, colour);
    x += 6 * scale;
  }
}

void settings_menu_render_software(SettingsMenu* menu, uint32_t* pixels, int width, int height, int pitch_bytes) {
  // Leaving early also leaves the status countdown untouched, so a status set while the menu is
  // closed keeps its full time.
  if (!menu || !menu->is_open || !pixels || width <= 0 || height <= 0) return;
  if (int64_t(pitch_bytes) < int64_t(width) * 4) return;
  const Palette& pal = palette_for(menu->platform_id);
  // Integer division rounds down: 448 and 500 lines both give 2. Shorter pictures still use 1, as
  // a scale of 0 would draw nothing.
  const int s = height < 224 ? 1 : height / 224;
  auto fill = [&](int x, int y, int w, int h, uint32_t colour, int alpha) {
    settings_menu_fill_rect(pixels, width, height, pitch_bytes, x, y, w, h, colour, alpha);
  };
  auto text = [&](int x, int y, uint32_t colour, const char* t, int clip) {
    settings_menu_draw_text(pixels, width, height, pitch_bytes, x, y, s, colour, t, clip);
  };

  // 1. Darken the picture: alpha 130 at the default dim.
  double dim_alpha = 130.0 * double(menu->dim) / 0.5882353;
  // Written as a negated test so that NaN also becomes 0.
  if (!(dim_alpha > 0.0)) dim_alpha = 0.0;
  // The cap is applied before the conversion, because converting a double too large for int is
  // undefined.
  fill(0, 0, width, height, 0x000000, dim_alpha >= 255.0 ? 255 : int(dim_alpha));

  // 2.-3. Panel and frame.
  const int pw = 244 * s < width - 12 * s ? 244 * s : width - 12 * s;
  // At 320 x 224 the panel is 244 wide and starts at 38. On narrow pictures it shrinks to keep a
  // margin of 6 x s on each side.
  const int x0 = (width - pw) / 2;
  const int top = 6 * s;
  const int ph = height - 12 * s;
  // The comparisons are arranged so that NaN falls through to 0.
  const float opacity = menu->opacity > 0.0f ? (menu->opacity < 1.0f ? menu->opacity : 1.0f) : 0.0f;
  // Even full opacity stops at alpha 238, so a little of the picture shows through. The frame is
  // drawn afterwards, over the panel's edges.
  fill(x0, top, pw, ph, pal.panel, int(238.0f * opacity));
  fill(x0, top, pw, s, pal.accent, 255);
  // The panel ends at height - 6 x s, so this bar covers its last s lines.
  fill(x0, height - 7 * s, pw, s, pal.accent, 255);
  fill(x0, top, s, ph, pal.accent, 255);
  fill(x0 + pw - s, top, s, ph, pal.accent, 255);

  // 4.-6. Title, subtitle, header rule.
  const int xL = x0 + 8 * s;
  const int xR = x0 + pw - 8 * s;
  const int wI = pw - 16 * s;
  const char* title = menu->title ? menu->title : "Settings";
  text(xL, 14 * s, pal.accent, title, xR);
  int shift = 0;
  if (menu->subtitle && menu->subtitle[0]) {
    const int sw = visible_text_width(menu->subtitle, s);
    int sx = xR - sw;
    // A subtitle too wide for the panel starts at the left margin and loses its end at xR, not its
    // beginning.
    if (sx < xL) sx = xL;
    int sy = 14 * s;
    // Title and subtitle share a line only with a gap of at least 4 x s. At 320 x 224, wI is 228
    // and "Settings" takes 48, so 29 characters (174) fit and 30 (180) move to a second line,
    // pushing the rule and rows down by shift.
    if (visible_text_width(title, s) + 4 * s + sw > wI) {
      sy = 24 * s;
      shift = 10 * s;
    }
    text(sx, sy, pal.dim_text, menu->subtitle, xR);
  }
  fill(xL, 30 * s + shift, wI, s, pal.rule, 255);

  // 7.-10. Rows.
  const int first_y = 38 * s + shift;
  const int row_h = 15 * s;
  const int yF = height - 34 * s;
  // With 224 lines this is (190 - 38) / 15 = 10 rows, or 9 when the subtitle has its own line.
  // Very low pictures can make it zero or negative, hence the minimum of one, which the unsigned
  // scrolling arithmetic below needs.
  int visible = (yF - first_y) / row_h;
  if (visible < 1) visible = 1;
  // The range test guards against a stale category index; if it fails, the category list is drawn
  // instead.
  const bool inside = menu->in_category && menu->current_category < menu->category_count;
  const size_t count = inside ? settings_menu_category_count(menu, menu->current_category) : menu->category_count;
  const size_t current = inside ? menu->cursor : menu->current_category;
  // No scroll position is stored: the window follows the cursor. With 10 visible rows and current
  // 12, the first row is 3 and the current one sits at the bottom.
  const size_t first = current < size_t(visible) ? 0 : current - size_t(visible) + 1;
  for (size_t i = first, row = 0; i < count && row < size_t(visible); ++i, ++row) {
    const int y = first_y + int(row) * row_h;
    const bool is_current = i == current;
    // Drawn before the text so that it lies underneath. It is exactly one row high, with 3 x s
    // above the 7 x s glyphs and 5 x s below.
    if (is_current) fill(x0 + 4 * s, y - 3 * s, pw - 8 * s, row_h, pal.highlight, 255);
    if (!inside) {
      // The name is clipped well short of the ">" so the two cannot touch.
      text(xL, y, is_current ? pal.bright : pal.dim_text, menu->categories[i], xR - 12 * s);
      text(xR - 5 * s, y, is_current ? pal.accent : pal.dim_text, ">", xR);
      continue;
    }
    const SettingsMenuEntry* e = settings_menu_entry_at(menu, menu->current_category, i);
    if (!e) break;
    // Only the current row needs this query, since other rows are dim anyway. A disabled current
    // entry keeps its highlight bar but has dim text.
    const bool lit = is_current && settings_menu_entry_enabled(menu, e);
    const uint32_t colour = lit ? pal.bright : pal.dim_text;
    char value[96];
    value_text(menu, *e, value);
    // The value is placed first because its width decides where the label must stop. For "Off" at
    // 320 x 224, vx is 274 - 18 = 256 and the label is clipped at 248.
    const int vx = xR - visible_text_width(value, s);
    text(xL, y, colour, e->label ? e->label : "", vx - 8 * s);
    text(vx, y, lit ? pal.accent : colour, value, xR);
  }

  // 11. Footer.
  fill(xL, yF - 4 * s, wI, s, pal.rule, 255);
  // Null while the category list is shown, which selects the general key help, as does an entry
  // without help text.
  const SettingsMenuEntry* cur = settings_menu_current_entry(menu);
  const char* help = cur && cur->help && cur->help[0] ? cur->help : "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
  text(xL, yF + 3 * s, pal.dim_text, help, xR);

  // 12. Status line, counted down per drawn frame.
  if (menu->status_frames > 0) {
    text(xR - visible_text_width(menu->status, s), height - 18 * s, pal.accent, menu->status, xR);
    // Decremented after drawing, so a count of 1 is still shown once and a count of 180 lasts
    // exactly 180 drawn frames.
    --menu->status_frames;
  }
}
