// The synthetic cartridge keeps what the translated routines take for
// granted of its tables, and the checks catch the layouts and tables that
// break it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/synthetic_cart.h"
#include "tests/game/synthetic_cart_rules.h"

namespace {

// Every entry ends in a newline, so a complaint is searched for in one string and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// A builder error is a non-fatal failure here and the image is still returned. The broken layouts
// below pass through this too, so they must build without error and be refused by the rule checks
// alone.
std::vector<uint8_t> built(SyntheticCart& cart) {
  std::vector<uint8_t> image = cart.build();
  EXPECT_TRUE(cart.error().empty()) << cart.error();
  return image;
}

// This is the baseline for the tests below: the unedited cartridge draws no complaint, so one that
// appears after an edit comes from that edit.
TEST(SyntheticCartRules, TheCartridgeKeepsEveryRule) {
  SyntheticCart cart;
  const std::vector<uint8_t> image = built(cart);
  const std::vector<std::string> broken = cart_rules::cart_rule_breaks(image);
  EXPECT_TRUE(broken.empty()) << joined(broken);
}

TEST(SyntheticCartRules, TheMazeHasOneSidePassageAndDotsForBothBonusThresholds) {
  std::vector<uint8_t> layout;
  for (const std::string& row : SyntheticCart::maze_rows())
    for (char c : row) layout.push_back(SyntheticCart::layout_byte(c));
  // The index of the last row, one less than the row count; both side_passages and row_word take
  // it in this form.
  const int n = int(SyntheticCart::maze_rows().size()) - 1;
  EXPECT_EQ(cart_rules::side_passages(layout, n), 1);
  cart_rules::Maze m;
  m.row_word = uint16_t(n);
  m.bytes = layout;
  const std::vector<uint16_t> game = cart_rules::plane(m, true), demo = cart_rules::plane(m, false);
  // Tiles 1 and 2 both count as dots; each comparison adds 0 or 1 to k.
  auto count = [](const std::vector<uint16_t>& p) {
    int k = 0;
    for (uint16_t t : p) k += t == 1 || t == 2;
    return k;
  };
  EXPECT_GT(count(game), cart_rules::kDotThresholdGap);
  EXPECT_EQ(count(demo), count(game)) << "no dot lies under the panel";
}

// A layout edit that breaks one rule, and the words of the complaint.
struct LayoutCase {
  const char* what;
  // Zero-based indexes into maze_rows(); column 15 lies one past a row's end and means append.
  int row, col;
  char c;
  // Only has to occur somewhere in the joined complaints, so an edit may break further rules as
  // well.
  const char* complaint;
};

class BrokenLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(BrokenLayout, IsRefusedWithItsReason) {
  const LayoutCase& k = GetParam();
  std::vector<std::string> rows = SyntheticCart::maze_rows();
  // Columns 0 to 14 overwrite a cell and keep the row's length. Column 15 has no cell to
  // overwrite, so the row has to grow.
  if (k.col < 15)
    rows[size_t(k.row)][size_t(k.col)] = k.c;
  else
    rows[size_t(k.row)].push_back(k.c);  // a sixteenth byte
  SyntheticCart cart;
  cart.maze(rows);
  const std::vector<uint8_t> image = built(cart);
  const std::string text = joined(cart_rules::cart_rule_breaks(image));
  EXPECT_NE(text.find(k.complaint), std::string::npos) << k.what << ":\n" << text;
}

// Tests are named by index because gtest allows no spaces in a parameter name, so reordering the
// cases renames them. The two panel cases edit one cell each yet expect 2 dots in the complaint.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BrokenLayout,
    testing::Values(LayoutCase{"door out of column 14", 10, 14, '#', "no 'C' in column 14"},
                    LayoutCase{"no zero below the door", 17, 14, '#', "no zero in column 14 six or more"},
                    LayoutCase{"a row of 16 bytes", 11, 15, '.', "not whole rows of 15 bytes"},
                    LayoutCase{"a dot in the den", 12, 12, '.', "dots the player cannot reach"},
                    LayoutCase{"the enemies' start row walled", 9, 14, '#', "where the enemies start"},
                    LayoutCase{"a dot under the panel", 17, 11, '.', "2 dots under the panel of row 17"},
                    LayoutCase{"a power dot under the panel", 17, 13, 'o', "2 dots under the panel of row 17"}),
    [](const testing::TestParamInfo<LayoutCase>& i) { return "Case" + std::to_string(i.index); });

TEST(SyntheticCartRules, MoreThanFourSidePassagesAreRefused) {
  std::vector<std::string> rows = SyntheticCart::maze_rows();
  // Six new openings in column 1 join the one passage the maze already has, which gives the 7 in
  // the complaint.
  for (int r : {2, 3, 5, 6, 18, 19}) rows[size_t(r)][1] = '.';
  SyntheticCart cart;
  cart.maze(rows);
  const std::vector<uint8_t> image = built(cart);
  const std::string text = joined(cart_rules::cart_rule_breaks(image));
  EXPECT_NE(text.find("7 side passages, more than the tables' four"), std::string::npos) << text;
}

TEST(SyntheticCartRules, AMazeShorterThanNineteenRowsIsRefused) {
  std::vector<std::string> rows = SyntheticCart::maze_rows();
  // Drops rows 1 to 3 of the 22.
  rows.erase(rows.begin() + 1, rows.begin() + 4);  // 19 rows: the shortest allowed
  SyntheticCart cart;
  cart.maze(rows);
  std::vector<uint8_t> image = built(cart);
  // Only the row-count complaint must be absent; the shortened maze may break other rules.
  EXPECT_EQ(joined(cart_rules::cart_rule_breaks(image)).find("fewer than 19"), std::string::npos);
  // One row fewer makes 18, just under the limit.
  rows.erase(rows.begin() + 1);
  cart.maze(rows);
  image = built(cart);
  const std::string text = joined(cart_rules::cart_rule_breaks(image));
  EXPECT_NE(text.find("fewer than 19 rows"), std::string::npos) << text;
}

// Table edits over the built image, each breaking one of the other rules.
struct TableCase {
  const char* what;
  // Byte offset into the built image; the bytes are written from here on and must all fit inside
  // it.
  uint32_t at;
  std::vector<uint8_t> bytes;
  const char* complaint;
};

class BrokenTable : public testing::TestWithParam<TableCase> {};

TEST_P(BrokenTable, IsRefusedWithItsReason) {
  const TableCase& k = GetParam();
  SyntheticCart cart;
  std::vector<uint8_t> image = built(cart);
  // Patches the finished image, so the builder has no part in the edit and the checks see exactly
  // these bytes.
  for (size_t i = 0; i < k.bytes.size(); ++i) image[k.at + i] = k.bytes[i];
  const std::string text = joined(cart_rules::cart_rule_breaks(image));
  EXPECT_NE(text.find(k.complaint), std::string::npos) << k.what << ":\n" << text;
}

// Words are big-endian: FF F0 is the -16 of its complaint. Offsets select an entry by its size:
// den counts take 2 bytes per level entry, so entry 4 is at + 6; roll-call records take 16, so
// record 4 is at + 64; labels take 4, so the third is at + 8, and four letters leave no room for
// the ending zero. The cut-scene cases subtract kGameRamBase from a RAM address to find the same
// byte in the RAM image held in ROM.
INSTANTIATE_TEST_SUITE_P(
    Tables, BrokenTable,
    testing::Values(
        TableCase{"fright times without their end", rom_fright_times + 38, {0x00, 0x10}, "no negative word"},
        TableCase{"an enemy two pixels off its roll-call path", 0x01A7EA + 16 + 4, {0x1D, 0xC2}, "record 1 never"},
        TableCase{"a player off its roll-call path", 0x01A7EA + 64 + 4, {0x21, 0x30}, "record 4 never"},
        TableCase{"a six-letter pause text", rom_pause_text + 5, {'S'}, "pause text is longer"},
        TableCase{"level 1 enemies faster than the player", rom_enemy_speed, {0x00, 0x40}, "level 1: the player's"},
        TableCase{"a level on maze 20's lower start", rom_maze_by_level[0], {0x00, 20},
                  "maze 20: the player's start lies below"},
        TableCase{"a den count of 60 on level 1", rom_den_counters[0], {0x00, 60}, "enemy 1's den count 60 (level entry 1)"},
        TableCase{"a negative den count from level 4 on", rom_den_counters[2] + 6, {0xFF, 0xF0},
                  "enemy 3's den count -16 (level entry 4)"},
        TableCase{"a third label of two letters", rom_player_labels + 8, {'H', 'I', 0, 0}, "third label is shorter"},
        TableCase{"a label without its end", rom_player_labels, {'1', 'U', 'P', 'S'}, "player label 1 has no end"},
        TableCase{"scene 1's actor 2 past $F0 before step 9",
                  rom_ram_image + (ram_scene1_actors_b.addr - kGameRamBase) + 2 * 16 + 4,
                  {0x01, 0x20},
                  "cut-scene 1 never gets past step 9"},
        TableCase{"scene 1's actor 0 walking away from $40",
                  rom_ram_image + (ram_scene1_actors_a.addr - kGameRamBase) + 3,
                  {0x00},
                  "cut-scene 1 never gets past step 7"},
        TableCase{"scene 2's second leg off its turning point",
                  rom_ram_image + (ram_scene2_actors.at(1).addr - kGameRamBase) + 4,
                  {0x01, 0xE1},
                  "cut-scene 2 never gets past step 8"}),
    [](const testing::TestParamInfo<TableCase>& i) { return "Case" + std::to_string(i.index); });

}  // namespace
