// The software menu renderer: guards, blending, the 5 x 7 font, layout at
// several sizes, scrolling, greyed rows, the status countdown and golden
// pictures of a small menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/hash.h"
#include "host/settings_menu.h"
#include "host/png.h"

namespace {

constexpr uint32_t kAccentTralven = 0xFF16A1E6;
constexpr uint32_t kAccentDefault = 0xFF9A5CFF;
constexpr uint32_t kHighlightTralven = 0xFF1F2C43;
constexpr uint32_t kDimTextTralven = 0xFF7E8AA3;
constexpr uint32_t kBrightTralven = 0xFFE9ECF5;

int fake_get(void*, const char* key, int32_t* v) {
  static const struct {
    const char* key;
    int32_t value;
  } kValues[] = {{"audio.volume", 65},
                 {"display.fullscreen", 1},
                 {"display.window_scale", 3},
                 {"graphics.linear_filter", 0},
                 {"display.view_mode", 2}};
  for (const auto& kv : kValues)
    if (std::strcmp(kv.key, key) == 0) {
      *v = kv.value;
      return 1;
    }
  if (key[0] == 'E') {  // the scrolling test's numbered entries
    *v = std::atoi(key + 1);
    return 1;
  }
  return 0;
}
int fake_enabled(void*, const char* key) { return std::strcmp(key, "display.window_scale") != 0; }

// The host's menu, roughly: title, subtitle, the standard entries with the
// view mode, a few values.
SettingsMenu* host_like_menu(const char* platform_id = "tralven") {
  SettingsMenuSpec spec{};
  spec.title = "Qwimble";
  spec.subtitle = "Tralven runtime settings";
  spec.platform_id = platform_id;
  spec.capabilities = 0x1827;
  spec.view_mode_mask = 7;
  spec.get = fake_get;
  SettingsMenu* m = settings_menu_build(&spec);
  settings_menu_open(m);
  return m;
}

// A buffer with a known picture: a colour gradient, one pixel of padding per
// row beyond the width (pitch > width x 4).
struct Canvas {
  int width, height, pitch_px;
  std::vector<uint32_t> px;
  Canvas(int w, int h, int extra = 1) : width(w), height(h), pitch_px(w + extra), px(size_t(pitch_px) * h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < pitch_px; ++x)
        px[size_t(y) * pitch_px + x] = 0xFF000000u | uint32_t((x * 255 / w) & 0xFF) << 16 |
                                       uint32_t((y * 255 / h) & 0xFF) << 8 | 0x80u;
  }
  uint32_t at(int x, int y) const { return px[size_t(y) * pitch_px + x]; }
  int pitch_bytes() const { return pitch_px * 4; }
  void render(SettingsMenu* m) { settings_menu_render_software(m, px.data(), width, height, pitch_bytes()); }
  uint64_t hash() const { return fnv1a64(px.data(), px.size() * sizeof(uint32_t)); }
  void dump(const char* name) const {
    // Set TVX_MENU_DUMP to a folder to look at the pictures.
    if (const char* dir = std::getenv("TVX_MENU_DUMP"))
      png_write_pixels((std::string(dir) + "/" + name).c_str(), px.data(), width, height, pitch_px);
  }
};

// ---- guards -------------------------------------------------------------------------------------

TEST(SettingsMenuRender, GuardsDrawNothing) {
  SettingsMenu* m = host_like_menu();
  Canvas c(64, 48);
  const auto before = c.px;
  struct Case {
    SettingsMenu* menu;
    uint32_t* pixels;
    int w, h, pitch;
  };
  const Case cases[] = {
      {nullptr, c.px.data(), 64, 48, c.pitch_bytes()}, {m, nullptr, 64, 48, c.pitch_bytes()},
      {m, c.px.data(), 0, 48, c.pitch_bytes()},        {m, c.px.data(), 64, 0, c.pitch_bytes()},
      {m, c.px.data(), -64, 48, c.pitch_bytes()},      {m, c.px.data(), 64, -1, c.pitch_bytes()},
      {m, c.px.data(), 64, 48, 64 * 4 - 1},            {m, c.px.data(), 64, 48, 0},
      {m, c.px.data(), 64, 48, -4},
  };
  for (const Case& k : cases) settings_menu_render_software(k.menu, k.pixels, k.w, k.h, k.pitch);
  EXPECT_EQ(c.px, before);
  settings_menu_close(m);
  settings_menu_set_status(m, "kept");
  c.render(m);
  EXPECT_EQ(c.px, before) << "a closed menu draws nothing";
  EXPECT_EQ(m->status_frames, 180) << "and does not count the status down";
  settings_menu_open(m);
  c.render(m);
  EXPECT_NE(c.px, before);
  // Padding beyond the width is never touched.
  for (int y = 0; y < c.height; ++y) EXPECT_EQ(c.at(c.width, y), before[size_t(y) * c.pitch_px + c.width]);
  settings_menu_destroy(m);
}

// ---- blending -----------------------------------------------------------------------------------

TEST(SettingsMenuRender, BlendIsExactForEveryAlphaAndChannel) {
  // Row i holds grey level i in every channel (and an alpha of 0 to check it
  // becomes 0xFF); each alpha blends every colour level over every level.
  std::vector<uint32_t> row(256);
  int bad = 0;
  for (int alpha = 0; alpha < 256 && bad < 5; ++alpha) {
    for (uint32_t colour = 0; colour < 256 && bad < 5; colour += 1) {
      for (uint32_t i = 0; i < 256; ++i) row[i] = (i << 16) | (i << 8) | i;
      settings_menu_fill_rect(row.data(), 256, 1, 256 * 4, 0, 0, 256, 1, (colour << 16) | (255 - colour), alpha);
      for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t r = (colour * alpha + i * (255 - alpha)) / 255;
        const uint32_t b = ((255 - colour) * alpha + i * (255 - alpha)) / 255;
        const uint32_t want = alpha == 255 ? (0xFF000000u | (colour << 16) | (255 - colour))
                                           : (0xFF000000u | (r << 16) | ((i * (255 - alpha)) / 255) << 8 | b);
        if (row[i] != want && ++bad <= 5)
          ADD_FAILURE() << "alpha " << alpha << " colour " << colour << " old " << i << ": " << std::hex << row[i]
                        << " want " << want;
      }
    }
  }
}

TEST(SettingsMenuRender, RectanglesAreClippedToTheBuffer) {
  Canvas c(16, 8);
  const auto before = c.px;
  settings_menu_fill_rect(c.px.data(), 16, 8, c.pitch_bytes(), -3, -2, 5, 4, 0x123456, 255);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = x < 2 && y < 2;
      EXPECT_EQ(c.at(x, y), inside ? 0xFF123456u : before[size_t(y) * c.pitch_px + x]) << x << "," << y;
    }
  auto copy = c.px;
  settings_menu_fill_rect(c.px.data(), 16, 8, c.pitch_bytes(), 14, 6, 10, 10, 0xABCDEF, 255);
  EXPECT_EQ(c.at(15, 7), 0xFFABCDEFu);
  EXPECT_EQ(c.at(13, 7), copy[size_t(7) * c.pitch_px + 13]);
  EXPECT_EQ(c.at(16, 7), copy[size_t(7) * c.pitch_px + 16]) << "padding";
  copy = c.px;
  settings_menu_fill_rect(c.px.data(), 16, 8, c.pitch_bytes(), -5, 0, 5, 8, 0xFFFFFF, 255);
  settings_menu_fill_rect(c.px.data(), 16, 8, c.pitch_bytes(), 16, 0, 5, 8, 0xFFFFFF, 255);
  settings_menu_fill_rect(c.px.data(), 16, 8, c.pitch_bytes(), 0, 0, 0, 8, 0xFFFFFF, 255);
  EXPECT_EQ(c.px, copy) << "nothing left after clipping";
}

// ---- font ---------------------------------------------------------------------------------------

uint64_t rows(const char* r0, const char* r1, const char* r2, const char* r3, const char* r4, const char* r5,
              const char* r6) {
  const char* rs[7] = {r0, r1, r2, r3, r4, r5, r6};
  uint64_t g = 0;
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 5; ++c)
      if (rs[r][c] == '1') g |= uint64_t(1) << (5 * r + 4 - c);
  return g;
}

TEST(SettingsMenuFont, GivenGlyphsAndFallbacks) {
  const uint64_t fallback = rows("01110", "10001", "00010", "00100", "00100", "00000", "00100");
  EXPECT_EQ(settings_menu_font_glyph(' '), 0u);
  EXPECT_EQ(settings_menu_font_glyph('A'), rows("01110", "10001", "10001", "11111", "10001", "10001", "10001"));
  EXPECT_EQ(settings_menu_font_glyph('?'), rows("01110", "10001", "00001", "00010", "00100", "00000", "00100"));
  for (unsigned char c : std::string("\"$&*;@\\^~{|}`\x01\x7f")) EXPECT_EQ(settings_menu_font_glyph(c), fallback) << c;
  EXPECT_EQ(settings_menu_font_glyph(200), fallback);
  // Every character of the set has a design of its own, all different.
  const std::string own = "!#%'()+,-./0123456789:<=>?ABCDEFGHIJKLMNOPQRSTUVWXYZ[]_";
  for (size_t i = 0; i < own.size(); ++i) {
    const uint64_t g = settings_menu_font_glyph(own[i]);
    EXPECT_NE(g, fallback) << own[i];
    EXPECT_NE(g, 0u) << own[i];
    EXPECT_EQ(g >> 35, 0u) << own[i];
    for (size_t j = 0; j < i; ++j) EXPECT_NE(g, settings_menu_font_glyph(own[j])) << own[i] << " vs " << own[j];
  }
  for (char c = 'a'; c <= 'z'; ++c) EXPECT_EQ(settings_menu_font_glyph(c), settings_menu_font_glyph(c - 32));
}

// Draws text on a black buffer and answers the picture.
std::vector<uint32_t> draw(const char* text, int scale = 1, int clip = 64, int x = 1) {
  std::vector<uint32_t> px(64 * 16, 0);
  settings_menu_draw_text(px.data(), 64, 16, 64 * 4, x, 1, scale, 0x00FF00, text, clip);
  return px;
}

TEST(SettingsMenuFont, TextRules) {
  EXPECT_EQ(draw("Menu"), draw("MENU")) << "lower case draws as upper case";
  EXPECT_EQ(draw("~@"), draw("$$")) << "tilde and at sign draw the fallback";
  EXPECT_EQ(draw("A\xC3\xA9Z"), draw("AZ")) << "bytes of 128 and above vanish without a gap";
  EXPECT_EQ(settings_menu_text_width("A\xC3\xA9Z", 2), 24);
  EXPECT_EQ(settings_menu_text_width(nullptr, 1), 0);
  // "ABC" from x 1 at scale 1: glyphs end at 6, 12, 18. A clip of 17 keeps
  // two; 18 keeps all three.
  EXPECT_EQ(draw("ABC", 1, 17), draw("AB"));
  EXPECT_EQ(draw("ABC", 1, 18), draw("ABC"));
  EXPECT_NE(draw("ABC", 1, 18), draw("AB"));
  // Every lit font pixel is a scale x scale square of the colour, alpha 0xFF.
  const auto big = draw("A", 2);
  int lit = 0;
  for (uint32_t p : big) {
    if (p) {
      EXPECT_EQ(p, 0xFF00FF00u);
      ++lit;
    }
  }
  EXPECT_EQ(lit, 4 * __builtin_popcountll(settings_menu_font_glyph('A')));
  // Glyphs partly outside the buffer are clipped, not written out of bounds.
  const auto edge = draw("W", 3, 1000, 60);
  EXPECT_NE(edge, std::vector<uint32_t>(64 * 16, 0));
}

// ---- layout -------------------------------------------------------------------------------------

TEST(SettingsMenuRender, DimPanelAndFrameAtUnitOne) {
  SettingsMenu* m = host_like_menu();
  Canvas c(320, 224);
  const Canvas orig(320, 224);
  c.render(m);
  // Darkening with black at alpha 130 outside the panel.
  for (int p : {0, 5}) {
    const uint32_t o = orig.at(p, p);
    const uint32_t want = 0xFF000000u | (((o >> 16 & 0xFF) * 125 / 255) << 16) | (((o >> 8 & 0xFF) * 125 / 255) << 8) |
                          ((o & 0xFF) * 125 / 255);
    EXPECT_EQ(c.at(p, p), want);
  }
  // Panel 244 wide centred: frame at x 38 and 281, y 6 and 217.
  EXPECT_EQ(c.at(38, 100), kAccentTralven);
  EXPECT_EQ(c.at(281, 100), kAccentTralven);
  EXPECT_EQ(c.at(100, 6), kAccentTralven);
  EXPECT_EQ(c.at(100, 217), kAccentTralven);
  EXPECT_NE(c.at(37, 100), kAccentTralven);
  EXPECT_NE(c.at(100, 218), kAccentTralven);
  // Highlight bar of the first category: x 42 .. 277, y 35 .. 49.
  EXPECT_EQ(c.at(42, 35), kHighlightTralven);
  EXPECT_EQ(c.at(277, 49), kHighlightTralven);
  EXPECT_NE(c.at(42, 50), kHighlightTralven);
  settings_menu_destroy(m);
}

TEST(SettingsMenuRender, SizesScaleTheLayout) {
  struct Case {
    int w, h;
    int left, right, top, bottom;  // frame lines
  };
  const Case cases[] = {
      {640, 448, 76, 563, 12, 435},  // unit 2: every length doubled
      {320, 200, 38, 281, 6, 193},   // below 224: still unit 1
      {250, 224, 6, 243, 6, 217},    // narrower than 256: panel 12 narrower than the buffer
  };
  for (const Case& k : cases) {
    SettingsMenu* m = host_like_menu();
    Canvas c(k.w, k.h);
    c.render(m);
    const int s = k.h < 224 ? 1 : k.h / 224;
    for (int t = 0; t < s; ++t) {
      EXPECT_EQ(c.at(k.left + t, k.h / 2), kAccentTralven) << k.w << "x" << k.h;
      EXPECT_EQ(c.at(k.right - t, k.h / 2), kAccentTralven) << k.w << "x" << k.h;
      EXPECT_EQ(c.at(k.w / 2, k.top + t), kAccentTralven) << k.w << "x" << k.h;
      EXPECT_EQ(c.at(k.w / 2, k.bottom - t), kAccentTralven) << k.w << "x" << k.h;
    }
    EXPECT_NE(c.at(k.left - 1, k.h / 2), kAccentTralven) << k.w << "x" << k.h;
    EXPECT_NE(c.at(k.right + 1, k.h / 2), kAccentTralven) << k.w << "x" << k.h;
    settings_menu_destroy(m);
  }
}

TEST(SettingsMenuRender, PaletteFollowsThePlatformId) {
  const struct {
    const char* id;
    uint32_t accent;
  } cases[] = {{"tralven", kAccentTralven}, {"TRX", kAccentTralven}, {"tR", kAccentTralven},
               {"t", kAccentDefault},       {"other", kAccentDefault}, {nullptr, kAccentDefault}};
  for (const auto& k : cases) {
    SettingsMenu* m = host_like_menu(k.id);
    Canvas c(320, 224);
    c.render(m);
    EXPECT_EQ(c.at(38, 100), k.accent) << (k.id ? k.id : "null");
    settings_menu_destroy(m);
  }
}

TEST(SettingsMenuRender, ZeroDimAndOpacityLeaveThePicture) {
  SettingsMenu* m = host_like_menu();
  settings_menu_set_look(m, 0.0f, 0.0f);
  Canvas c(320, 224);
  const Canvas orig(320, 224);
  c.render(m);
  EXPECT_EQ(c.at(3, 3), orig.at(3, 3)) << "undarkened";
  EXPECT_EQ(c.at(200, 120), orig.at(200, 120)) << "the panel shows the game";
  EXPECT_EQ(c.at(38, 100), kAccentTralven) << "the frame stays";
  settings_menu_destroy(m);
}

// True when text is drawn at (x, y) in colour: every lit font pixel of it
// has the colour, and the cells it leaves dark do not.
bool text_at(const Canvas& c, int x, int y, const char* text, uint32_t colour) {
  for (int i = 0; text[i]; ++i) {
    const uint64_t g = settings_menu_font_glyph(static_cast<unsigned char>(text[i]));
    for (int r = 0; r < 7; ++r)
      for (int col = 0; col < 5; ++col) {
        const bool on = (g >> (5 * r + 4 - col)) & 1u;
        if ((c.at(x + i * 6 + col, y + r) == colour) != on) return false;
      }
  }
  return true;
}

TEST(SettingsMenuRender, ScrollingKeepsTheCurrentRowVisible) {
  std::vector<std::string> names;
  std::vector<SettingsMenuEntry> entries;
  for (int i = 0; i < 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "E%d", i);
    names.push_back(name);
  }
  for (int i = 0; i < 20; ++i)
    entries.push_back({names[i].c_str(), "Many", names[i].c_str(), nullptr, kMenuEntryRange, 0, 99, 1, nullptr, 0,
                       nullptr});
  SettingsMenuSpec spec{};
  spec.entries = entries.data();
  spec.entry_count = entries.size();
  spec.get = fake_get;
  spec.platform_id = "tralven";
  SettingsMenu* m = settings_menu_create(&spec);
  ASSERT_NE(m, nullptr);
  settings_menu_open(m);
  settings_menu_enter_category(m, 0);
  m->cursor = 15;
  // 320 x 240: rows from y 38 to the footer at 206 give 11 visible rows.
  Canvas c(320, 240);
  c.render(m);
  const int xL = 38 + 8;
  EXPECT_TRUE(text_at(c, xL, 38, "E5", kDimTextTralven)) << "first visible row is entry 5";
  EXPECT_TRUE(text_at(c, xL, 38 + 10 * 15, "E15", kBrightTralven)) << "the current entry is the last row";
  EXPECT_EQ(c.at(38 + 4, 38 + 10 * 15 - 3), kHighlightTralven);
  EXPECT_TRUE(text_at(c, 320 - 38 - 8 - 12, 38 + 10 * 15, "15", kAccentTralven)) << "value right-aligned in accent";
  // Back within the first rows the list starts at entry 0 again.
  m->cursor = 10;
  Canvas d(320, 240);
  d.render(m);
  EXPECT_TRUE(text_at(d, xL, 38, "E0", kDimTextTralven));
  settings_menu_destroy(m);
}

TEST(SettingsMenuRender, GreyedCurrentEntryKeepsTheBarButDimsItsText) {
  SettingsMenu* m = host_like_menu();
  m->enabled = fake_enabled;  // greys out the window scale
  settings_menu_enter_category(m, 0);
  m->cursor = 1;
  Canvas c(320, 224);
  c.render(m);
  const int y = 38 + 15;
  EXPECT_EQ(c.at(42, y - 3), kHighlightTralven);
  EXPECT_TRUE(text_at(c, 46, y, "WINDOW SCALE", kDimTextTralven));
  EXPECT_TRUE(text_at(c, 320 - 46 - 6, y, "3", kDimTextTralven));
  // Enabled again: bright label, accent value.
  m->enabled = nullptr;
  Canvas d(320, 224);
  d.render(m);
  EXPECT_TRUE(text_at(d, 46, y, "WINDOW SCALE", kBrightTralven));
  EXPECT_TRUE(text_at(d, 320 - 46 - 6, y, "3", kAccentTralven));
  settings_menu_destroy(m);
}

TEST(SettingsMenuRender, StatusCountsDownPerDrawnFrame) {
  SettingsMenu* m = host_like_menu();
  settings_menu_set_status(m, "Saved");
  Canvas c(320, 224);
  for (int i = 0; i < 179; ++i) c.render(m);
  EXPECT_EQ(m->status_frames, 1);
  Canvas d(320, 224);
  d.render(m);
  EXPECT_EQ(m->status_frames, 0);
  EXPECT_TRUE(text_at(d, 320 - 46 - 30, 224 - 18, "SAVED", kAccentTralven)) << "drawn on its last frame";
  Canvas e(320, 224);
  e.render(m);
  EXPECT_EQ(m->status_frames, 0);
  EXPECT_FALSE(text_at(e, 320 - 46 - 30, 224 - 18, "SAVED", kAccentTralven));
  settings_menu_destroy(m);
}

TEST(SettingsMenuRender, TinyAndOddSizesStayInsideTheBuffer) {
  // Panels wider than the buffer, negative inner widths and rows that do not
  // fit must all be clipped; the padding after each row stays untouched.
  SettingsMenu* m = host_like_menu();
  settings_menu_set_status(m, "Status");
  const int sizes[][2] = {{1, 1}, {5, 300}, {300, 5}, {11, 11}, {12, 40}, {40, 12}, {1000, 224}, {320, 1200}};
  for (const auto& sz : sizes) {
    for (int inside = 0; inside < 2; ++inside) {
      if (inside)
        settings_menu_enter_category(m, 0);
      else
        settings_menu_leave_category(m);
      Canvas c(sz[0], sz[1], 3);
      const auto before = c.px;
      c.render(m);
      for (int y = 0; y < c.height; ++y)
        for (int x = c.width; x < c.pitch_px; ++x)
          ASSERT_EQ(c.at(x, y), before[size_t(y) * c.pitch_px + x]) << sz[0] << "x" << sz[1];
    }
  }
  settings_menu_destroy(m);
}

// ---- golden pictures ----------------------------------------------------------------------------

TEST(SettingsMenuRender, GoldenPictures) {
  // The category list, and the Display entries with the view mode current and
  // a status line (its '@' and '~' use the fallback glyph). Both checked by
  // eye (TVX_MENU_DUMP) before their hashes were recorded.
  SettingsMenu* m = host_like_menu();
  Canvas list(320, 224, 0);
  list.render(m);
  list.dump("menu_list.png");
  settings_menu_enter_category(m, 0);
  m->cursor = 2;
  settings_menu_set_status(m, "Saved slot 3 @ ok ~ lower");
  Canvas entries(320, 224, 0);
  entries.render(m);
  entries.dump("menu_entries.png");
  Canvas doubled(640, 448, 0);
  doubled.render(m);
  doubled.dump("menu_entries_2x.png");
  EXPECT_EQ(list.hash(), 3310072632728488708ull);
  EXPECT_EQ(entries.hash(), 15430435980906284313ull);
  EXPECT_EQ(doubled.hash(), 4636102722025578179ull);
  settings_menu_destroy(m);
}

}  // namespace
