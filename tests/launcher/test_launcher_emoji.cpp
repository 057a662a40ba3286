// Emoji replacement and restoring, the glyph table's limits and the colour
// emoji provider, without a window: the atlas is built in memory.
#include <gtest/gtest.h>

// GCC 12 misreads the literal + std::string concatenations below as
// overlapping copies (a known false -Wrestrict).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <cstring>
#include <string>

#include "launcher/launcher_emoji.h"
#include "launcher/launcher_flags.h"
#include "launcher/launcher_fonts.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "platform/color_emoji.h"
#include "platform/imgui_compat.h"
#include "tests/support/utf8_text.h"

namespace {

using tvx_test::u8;

std::string replace(const std::string& in, size_t size = 1024) {
  std::string out(size, '\x7F');
  emoji_replace_text(in.c_str(), out.data(), size);
  return std::string(out.c_str());
}

std::string restore(const std::string& in) {
  char out[kEmojiRestoreSize];
  emoji_restore_text(in.c_str(), out);
  return out;
}

// A Dear ImGui context whose atlas the tests build with the built-in font.
// The glyph table lives as long as the process, as in the launcher, so each
// test starts and ends with it (and the flag sheet) emptied.
class EmojiText : public testing::Test {
 protected:
  void SetUp() override {
    emoji_reset_for_tests();
    flag_sheet_reset_for_tests();
    ImGui::CreateContext();
    theme_ = launcher_theme_default();
  }
  void TearDown() override {
    ImGui::DestroyContext();
    emoji_reset_for_tests();
    flag_sheet_reset_for_tests();
  }
  void build(float density = 1.0f) { fonts_build(&theme_, density, "", "", "", ""); }
  LauncherTheme theme_{};
};

TEST_F(EmojiText, BeforeTheFirstBuildTextStaysAsItIs) {
  const std::string text = "hi " + u8({0x1F600, 0x2764, 0xFE0F});
  EXPECT_EQ(emoji_size(), 0);
  EXPECT_EQ(replace(text), text);
  EXPECT_EQ(emoji_glyph_count(), 0);
  EXPECT_EQ(emoji_rasterize_count(), 0);
}

TEST_F(EmojiText, ReplaceAndRestoreRoundTrip) {
  ASSERT_STREQ(emoji_backend_name(), "freetype") << "the colour emoji font (fonts-noto-color-emoji) is missing";
  build();
  EXPECT_EQ(emoji_size(), 18);
  const std::string face = u8({0x1F600}), heart = u8({0x2764, 0xFE0F}), flag = u8({0x1F1EF, 0x1F1F5});
  const std::string text = "a" + face + "b" + heart + flag + face;
  const std::string out = replace(text);
  // Three distinct clusters, in order of first sight; the face's second
  // appearance reuses its glyph.
  EXPECT_EQ(out, "a" + u8({0xE000}) + "b" + u8({0xE001, 0xE002, 0xE000}));
  ASSERT_EQ(emoji_glyph_count(), 3);
  EXPECT_EQ(emoji_rasterize_count(), 3);
  for (int i = 0; i < 3; ++i) {
    const EmojiGlyph* g = emoji_glyph_at(i);
    EXPECT_TRUE(g->ready) << i;
    EXPECT_EQ(g->height, 18) << i;
    EXPECT_GT(g->width, 10) << i;
    EXPECT_EQ(g->codepoint, 0xE000u + uint32_t(i));
  }
  EXPECT_EQ(emoji_glyph_at(1)->cluster, heart);
  EXPECT_TRUE(emoji_dirty());
  EXPECT_EQ(restore(out), text);
  // Code points past the table and text that is not an emoji go through.
  const std::string other = "x" + u8({0xE003, 0xF0000}) + "\xFF" + "y";
  EXPECT_EQ(restore(other), other);

  // A build clears the dirty flag; a new scale keeps the bitmaps, a new
  // font size draws every glyph once more.
  build(2.0f);
  EXPECT_FALSE(emoji_dirty());
  EXPECT_EQ(emoji_rasterize_count(), 3);
  theme_.font_size = 24;
  build(2.0f);
  EXPECT_EQ(emoji_rasterize_count(), 6);
  EXPECT_EQ(emoji_glyph_at(0)->height, 24);
  EXPECT_EQ(emoji_pixel_bytes(), [] {
    int64_t n = 0;
    for (int i = 0; i < emoji_glyph_count(); ++i) n += int64_t(emoji_glyph_at(i)->width) * 24 * 4;
    return n;
  }());
}

TEST_F(EmojiText, FailedClusterIsNotTriedAgainUntilTheSizeChanges) {
  build();
  // An unassigned code point in the emoji range: the font has no glyph.
  const std::string unknown = u8({0x1FAFF});
  EXPECT_EQ(replace("a" + unknown), "a" + unknown);
  EXPECT_EQ(replace(unknown + "b"), unknown + "b");
  EXPECT_EQ(emoji_glyph_count(), 1);
  EXPECT_FALSE(emoji_glyph_at(0)->ready);
  EXPECT_EQ(emoji_rasterize_count(), 1);
  theme_.font_size = 20;
  build();
  EXPECT_EQ(emoji_rasterize_count(), 2);
}

TEST_F(EmojiText, TheTableHoldsAtMost1024Glyphs) {
  build();
  // 1,025 distinct clusters: every letter pair as regional indicators, then
  // single emoji from the pictograph block.
  std::string text;
  int n = 0;
  for (uint32_t a = 0; a < 26 && n < 1025; ++a)
    for (uint32_t b = 0; b < 26 && n < 1025; ++b, ++n) text += u8({0x1F1E6 + a, 0x1F1E6 + b});
  // (Skin-tone modifiers would join the emoji before them.)
  for (uint32_t c = 0x1F300; n < 1025; ++c)
    if (c < 0x1F3FB || c > 0x1F3FF) text += u8({c}), ++n;
  char out[64];
  ptrdiff_t from = 0, start = 0, len = 0;
  int clusters = 0;
  std::string last;
  while (emoji_next_cluster(text.data(), ptrdiff_t(text.size()), from, &start, &len)) {
    last = text.substr(size_t(start), size_t(len));
    emoji_replace_text(last.c_str(), out, sizeof out);
    from = start + len;
    ++clusters;
  }
  ASSERT_EQ(clusters, 1025);
  EXPECT_EQ(emoji_glyph_count(), kEmojiMaxGlyphs);
  EXPECT_EQ(emoji_rasterize_count(), kEmojiMaxGlyphs);
  EXPECT_EQ(std::string(out), last);  // the 1,025th stays plain
  // An earlier one that drew still maps to its glyph.
  const std::string first = u8({0x1F1E6, 0x1F1E6});
  ASSERT_TRUE(emoji_glyph_at(0)->ready);
  EXPECT_EQ(replace(first), u8({0xE000}));
  EXPECT_LE(emoji_pixel_bytes(), kEmojiPixelBudget + 1024 * 18 * 4);
}

TEST_F(EmojiText, CutsNeverSplitACodePoint) {
  build();
  const std::string face = u8({0x1F600});
  struct Case {
    std::string text;
    size_t size;
    std::string want;
  } cases[] = {
      {"ab" + u8({0xE9}) + "c", 4, "ab"},  // the two-byte letter needs room for both bytes
      {"ab" + u8({0xE9}) + "c", 5, "ab" + u8({0xE9})},
      {"abc" + face, 5, "abc"},                    // the glyph's three bytes need room for all three
      {"ab" + face, 6, "ab" + u8({0xE000})},
      {"ab" + face + "cd", 7, "ab" + u8({0xE000}) + "c"},
      {"", 8, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(replace(c.text, c.size), c.want) << c.size;
  // Restoring stops before a cluster that does not fit in 1,023 bytes.
  std::string long_text(1020, 'x');
  const std::string glyph = replace(face);
  EXPECT_EQ(restore(long_text + glyph), long_text);
  EXPECT_EQ(restore(std::string(1019, 'x') + glyph), std::string(1019, 'x') + face);
}

TEST(ColorEmojiProvider, DrawsColourAndUnpremultiplies) {
  ASSERT_STREQ(emoji_backend_name(), "freetype");
  // A flag, a family joined by ZWJ and a keycap each shape to one glyph: about as wide as high.
  const std::string family = u8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
  for (const std::string& s : {u8({0x1F1EF, 0x1F1F5}), family, u8({'#', 0xFE0F, 0x20E3})}) {
    EmojiBitmap b{};
    ASSERT_TRUE(emoji_rasterize_freetype(s.data(), ptrdiff_t(s.size()), 32, &b)) << s;
    EXPECT_EQ(b.height, 32);
    EXPECT_GE(b.width, 24);
    EXPECT_LE(b.width, 44);
    emoji_bitmap_free(&b);
    EXPECT_EQ(b.pixels, nullptr);
  }
  // The red heart is red.
  const std::string heart = u8({0x2764, 0xFE0F});
  EmojiBitmap b{};
  ASSERT_TRUE(emoji_rasterize_freetype(heart.data(), ptrdiff_t(heart.size()), 32, &b));
  const uint8_t* mid = b.pixels + (size_t(16) * size_t(b.width) + size_t(b.width / 2)) * 4;
  EXPECT_GT(mid[0], 180);
  EXPECT_LT(mid[1], 80);
  EXPECT_EQ(mid[3], 255);
  emoji_bitmap_free(&b);
  EXPECT_FALSE(emoji_rasterize_freetype(heart.data(), ptrdiff_t(heart.size()), 0, &b));
  EXPECT_FALSE(emoji_rasterize("", 0, 16, &b));

  // Half-covered premultiplied blue (BGRA) becomes full blue at half alpha.
  uint8_t px[8] = {100, 0, 0, 128, 7, 8, 9, 255};
  color_emoji_unpremultiply_bgra(px, 2);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[2], 199);
  EXPECT_EQ(px[3], 128);
  EXPECT_EQ(px[4], 9);  // opaque: channels swapped only
  EXPECT_EQ(px[6], 7);
}

}  // namespace

namespace {

std::string shown(const std::string& in, size_t size = 1024) {
  std::string out(size, '\x7F');
  emoji_shown_text(in.c_str(), out.data(), size);
  return std::string(out.c_str());
}

std::string unshown(const std::string& in, size_t size = 1024) {
  std::string out(size, '\x7F');
  emoji_restore_shown_text(in.c_str(), out.data(), size);
  return std::string(out.c_str());
}

// What this Dear ImGui keeps of a text unchanged: well-formed UTF-8 of
// characters up to U+FFFF, no surrogates, each in its shortest form.
bool sixteen_bit_clean(const std::string& s) {
  for (size_t at = 0; at < s.size();) {
    uint32_t c = 0;
    const int len = utf8_decode(s.data() + at, ptrdiff_t(s.size() - at), &c);
    if (c > 0xFFFF || (c == 0xFFFD && len == 1) || (c >= 0xD800 && c <= 0xDFFF)) return false;
    char enc[4];
    if (utf8_encode(c, enc) != len || std::memcmp(enc, s.data() + at, size_t(len)) != 0) return false;
    at += size_t(len);
  }
  return true;
}

}  // namespace

// Paths shown in the launcher's text fields: whatever a file name holds
// (emoji, characters past U+FFFF that are no emoji, bytes that are no UTF-8)
// is drawn with 16-bit characters and comes back byte for byte, also after
// an edit of the shown text. Before and after the fonts are built.
TEST_F(EmojiText, ShownTextComesBackByteForByte) {
  const std::string names[] = {
      "/home/pat/" + u8({0x1F3AE}) + " " + u8({0x30B2, 0x30FC, 0x30E0}) + "/" + u8({0x30AB, 0x30BB}) + " " +
          u8({0x1F47E}) + ".bin",
      u8({0x20000, 0x2A6D6}) + ".bin",                     // CJK extension B: no emoji
      "a" + u8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}) + "b",  // one cluster of three people
      std::string("bad\xFF\xFE") + u8({0xFFFD}) + "end",  // stray bytes beside a real U+FFFD
      std::string("over\xC0\xAFlong"),                   // an overlong '/'
      std::string("sur\xED\xA0\x80rogate"),              // a lone surrogate
      std::string("past\xF4\x90\x80\x80max\xF5\x80\x80\x80"),  // past U+10FFFF
  };
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) build();
    for (const std::string& name : names) {
      const std::string s = shown(name);
      EXPECT_TRUE(sixteen_bit_clean(s)) << pass << " " << name;
      EXPECT_EQ(unshown(s), name) << pass;
      EXPECT_EQ(unshown(s + "x"), name + "x") << pass;
      EXPECT_EQ(unshown("/tmp/" + s), "/tmp/" + name) << pass;
    }
  }
  // Text of 16-bit characters alone is shown as it is.
  const std::string plain = "/srv/" + u8({0x30B2, 0x30FC, 0x30E0}) + "/game.bin";
  EXPECT_EQ(shown(plain), plain);
  EXPECT_EQ(unshown(plain), plain);
}

// Private-use characters of a path's own share the range of the glyphs and
// stand-ins; after names above U+FFFF, bytes that are no UTF-8 and emoji
// were shown (so those slots are taken), every path still comes back byte for
// byte, unedited and after edits of its shown text (each edit made on the
// shown text and, as `want`, on the path itself).
TEST_F(EmojiText, PathsComeBackExactlyWhateverWasShownBefore) {
  const std::string pua = u8({0xE400}), glyph_zone = u8({0xE000}), last_pua = u8({0xF8FF});
  const std::string wide = u8({0x20000}), face = u8({0x1F600});
  struct Case {
    const char* name;
    std::string path;
    std::string first_deleted;  // the path without its first character after "/srv/"
  } cases[] = {
      {"above U+FFFF", "/srv/" + wide + ".bin", "/srv/.bin"},
      {"invalid bytes", "/srv/\xFF\xC0\xAF.bin", "/srv/\xC0\xAF.bin"},
      {"emoji", "/srv/" + face + ".bin", "/srv/.bin"},
      {"private use U+E400", "/srv/" + pua + ".bin", "/srv/.bin"},
      {"private use U+E000", "/srv/" + glyph_zone + ".bin", "/srv/.bin"},
      {"private use U+F8FF", "/srv/" + last_pua + ".bin", "/srv/.bin"},
      {"mixed", "/srv/" + pua + wide + "\xFE" + glyph_zone + face + u8({0x30B2}) + ".bin",
       "/srv/" + wide + "\xFE" + glyph_zone + face + u8({0x30B2}) + ".bin"},
  };
  struct Edit {
    const char* name;
    std::string (*apply)(const std::string&);
  } edits[] = {
      {"none", [](const std::string& s) { return s; }},
      {"appended", [](const std::string& s) { return s + "x"; }},
      {"moved", [](const std::string& s) { return "/tmp" + s; }},
      {"renamed", [](const std::string& s) { return s.substr(0, s.size() - 4) + ".gen"; }},
      {"folder removed", [](const std::string& s) { return s.substr(4); }},
  };
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) build();
    // Twice over: the second round finds every slot already taken.
    for (int round = 0; round < 2; ++round) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " pass " + std::to_string(pass) + " round " + std::to_string(round));
        const std::string s = shown(c.path);
        EXPECT_TRUE(sixteen_bit_clean(s));
        for (const Edit& e : edits) EXPECT_EQ(unshown(e.apply(s)), e.apply(c.path)) << e.name;
        // The first shown character after "/srv/" deleted, as Backspace would.
        uint32_t cp = 0;
        const int len = utf8_decode(s.data() + 5, ptrdiff_t(s.size() - 5), &cp);
        EXPECT_EQ(unshown(s.substr(0, 5) + s.substr(5 + size_t(len))), c.first_deleted);
      }
    }
  }
}

TEST_F(EmojiText, ShownTextCutsWholeCharacters) {
  const std::string wide = u8({0x20000});
  for (size_t size = 1; size <= 8; ++size) {
    const std::string s = shown("ab" + wide + "cd", size);
    EXPECT_LT(s.size(), size);
    EXPECT_TRUE(sixteen_bit_clean(s)) << size;
    const std::string back = unshown(s);
    EXPECT_EQ(back, std::string("ab" + wide + "cd").substr(0, back.size())) << size;
  }
  EXPECT_EQ(unshown(shown("ab" + wide), 4), "ab");  // the character's four bytes do not fit
  EXPECT_EQ(shown(""), "");
  EXPECT_EQ(unshown(""), "");
}
