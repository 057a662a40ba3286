// The flag sheet: loading, presence, the box filter and the flag label's text.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "launcher/launcher_emoji.h"
#include "launcher/launcher_flags.h"

namespace {

// A sheet with one opaque flag at (row, col): left half red, right half blue.
std::vector<uint8_t> sheet(int w, int h, int row, int col) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 0);
  const int cw = w / 26, ch = h / 26;
  for (int y = row * ch; y < (row + 1) * ch; ++y)
    for (int x = col * cw; x < (col + 1) * cw; ++x) {
      uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      const bool left = x - col * cw < cw / 2;
      p[0] = left ? 255 : 0;
      p[2] = left ? 0 : 255;
      p[3] = 255;
    }
  return px;
}

// The sheet is the program's one; each test starts and ends without it.
class FlagSheet : public testing::Test {
 protected:
  void SetUp() override { flag_sheet_reset_for_tests(); }
  void TearDown() override { flag_sheet_reset_for_tests(); }
};

TEST_F(FlagSheet, CellsAndRendering) {
  EXPECT_FALSE(flag_sheet_loaded());
  EXPECT_FALSE(flag_sheet_has('J', 'P'));
  const std::vector<uint8_t> px = sheet(2600, 1950, 'J' - 'A', 'P' - 'A');
  ASSERT_TRUE(flag_sheet_load_rgba(px.data(), 2600, 1950));
  EXPECT_EQ(flag_sheet_cell_width(), 100);
  EXPECT_EQ(flag_sheet_cell_height(), 75);
  EXPECT_TRUE(flag_sheet_has('J', 'P'));
  EXPECT_TRUE(flag_sheet_has('j', 'p'));
  EXPECT_FALSE(flag_sheet_has('P', 'J'));
  EXPECT_FALSE(flag_sheet_has('1', 'P'));

  EmojiBitmap b{};
  ASSERT_TRUE(flag_render('J', 'P', 30, &b));
  EXPECT_EQ(b.width, 40);
  EXPECT_EQ(b.height, 30);
  auto at = [&](int x, int y) { return b.pixels + (size_t(y) * size_t(b.width) + size_t(x)) * 4; };
  EXPECT_EQ(at(5, 15)[0], 255);
  EXPECT_EQ(at(5, 15)[3], 255);
  EXPECT_EQ(at(35, 15)[2], 255);
  // Column 20 straddles the colour edge (source columns 50 .. 52): still opaque.
  EXPECT_EQ(at(20, 15)[3], 255);
  emoji_bitmap_free(&b);
  EXPECT_FALSE(flag_render('U', 'S', 30, &b));
  EXPECT_FALSE(flag_render('J', 'P', 0, &b));

  // Through the emoji path: exactly one indicator pair the sheet has.
  const char jp[] = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5";
  char a = 0, c = 0;
  ASSERT_TRUE(flag_decode_pair(jp, 8, &a, &c));
  EXPECT_EQ(a, 'J');
  EXPECT_EQ(c, 'P');
  EXPECT_FALSE(flag_decode_pair(jp, 7, &a, &c));
  EXPECT_FALSE(flag_decode_pair("\xF0\x9F\x87\xA5\xF0\x9F\x87\xB5", 8, &a, &c));
  ASSERT_TRUE(emoji_rasterize(jp, 8, 15, &b));
  EXPECT_EQ(b.width, 20);
  emoji_bitmap_free(&b);
}

TEST_F(FlagSheet, BadSheetsAreRefusedAndThePreviousStays) {
  const std::vector<uint8_t> good = sheet(52, 52, 0, 1);
  ASSERT_TRUE(flag_sheet_load_rgba(good.data(), 52, 52));
  const std::vector<uint8_t> other = sheet(78, 52, 2, 2);
  EXPECT_FALSE(flag_sheet_load_rgba(other.data(), 77, 52));  // width not a multiple of 26
  EXPECT_FALSE(flag_sheet_load_rgba(other.data(), 26 * 3, 25));
  EXPECT_TRUE(flag_sheet_has('A', 'B'));
  EXPECT_EQ(flag_sheet_cell_width(), 2);

  // From a file: a PNG of the wrong width, then a good one.
  char dir[] = "/tmp/tvx_flags_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string bad_path = std::string(dir) + "/bad.png", good_path = std::string(dir) + "/good.png";
  ASSERT_TRUE(stbi_write_png(bad_path.c_str(), 77, 52, 4, other.data(), 77 * 4));
  EXPECT_FALSE(flag_sheet_load(bad_path.c_str()));
  EXPECT_FALSE(flag_sheet_load((std::string(dir) + "/missing.png").c_str()));
  EXPECT_TRUE(flag_sheet_has('A', 'B'));
  ASSERT_TRUE(stbi_write_png(good_path.c_str(), 78, 52, 4, other.data(), 78 * 4));
  EXPECT_TRUE(flag_sheet_load(good_path.c_str()));
  EXPECT_TRUE(flag_sheet_has('C', 'C'));
  EXPECT_FALSE(flag_sheet_has('A', 'B'));
  unlink(bad_path.c_str());
  unlink(good_path.c_str());
  rmdir(dir);
}

TEST_F(FlagSheet, LabelText) {
  char out[16];
  // Without a provider and without the cell: bracketed letters.
  EXPECT_EQ(flag_label_text("xy", false, out, sizeof out), FlagLabelKind::Letters);
  EXPECT_STREQ(out, "[XY]");
  EXPECT_EQ(flag_label_text("jp", true, out, sizeof out), FlagLabelKind::Emoji);
  EXPECT_STREQ(out, "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5");
  EXPECT_EQ(flag_label_text("j1", true, out, sizeof out), FlagLabelKind::None);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(flag_label_text(nullptr, true, out, sizeof out), FlagLabelKind::None);
  // A sheet with the pair draws it even without a provider; an empty cell does not.
  const std::vector<uint8_t> px = sheet(52, 52, 'X' - 'A', 'Y' - 'A');
  ASSERT_TRUE(flag_sheet_load_rgba(px.data(), 52, 52));
  EXPECT_EQ(flag_label_text("Xy", false, out, sizeof out), FlagLabelKind::Emoji);
  EXPECT_EQ(flag_label_text("XZ", false, out, sizeof out), FlagLabelKind::Letters);
  EXPECT_STREQ(out, "[XZ]");
}

TEST_F(FlagSheet, TheSheetBuiltBesideTheProgram) {
  std::string program = TVX_PROGRAM_PATH;
  const std::string path = program.substr(0, program.rfind('/')) + "/assets/img/flags.png";
  ASSERT_TRUE(flag_sheet_load(path.c_str())) << path;
  EXPECT_EQ(flag_sheet_cell_width(), 40);
  EXPECT_EQ(flag_sheet_cell_height(), 30);
  for (const char* cc : {"JP", "US", "GB", "DE", "BR", "ZA"}) EXPECT_TRUE(flag_sheet_has(cc[0], cc[1])) << cc;
  // Pairs that name no country stay empty, so their labels show the letters.
  for (const char* cc : {"ZZ", "XX", "AA", "QQ"}) EXPECT_FALSE(flag_sheet_has(cc[0], cc[1])) << cc;
  // Japan's flag at the emoji size: red in the middle, white beside it.
  EmojiBitmap b{};
  ASSERT_TRUE(flag_render('J', 'P', 18, &b));
  EXPECT_EQ(b.width, 24);
  const uint8_t* mid = b.pixels + (size_t(9) * size_t(b.width) + 12) * 4;
  EXPECT_GT(mid[0], 150);
  EXPECT_LT(mid[1], 90);
  const uint8_t* side = b.pixels + (size_t(9) * size_t(b.width) + 4) * 4;
  EXPECT_GT(side[1], 200);
  EXPECT_GT(side[2], 200);
  emoji_bitmap_free(&b);
}

}  // namespace
