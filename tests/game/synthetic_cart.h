// The test-only whole synthetic cartridge: a 128 KiB image that holds every
// ROM table the translated game reads, at its address, filled with synthetic
// content, so the whole game runs from reset without the real image.
//
//   SyntheticCart cart;                    // every region laid out
//   cart.scene_after_level(1, 1);          // options before build()
//   std::vector<uint8_t> image = cart.build();
//   if (!cart.error().empty()) ...         // two regions overlapped
//
// Each region is placed once by name; a region that overlaps another is
// refused (build() then answers an empty image and error() says which).
// Tiles are one colour each (tile k of a block in colour 1 + k % 15), so a
// picture shows where its name table puts each tile; the text tiles show
// their letters. The maze is a small
// walled field with dots, power dots, a den row and a side tunnel.
#pragma once
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "game/game_ram.h"
#include "tests/game/pack_encoder.h"

class SyntheticCart {
 public:
  static constexpr uint32_t kSize = 0x20000;
  static constexpr uint32_t kUnpackArea = 0xFF8000;  // ram_pack_out in the RAM image
  static constexpr uint32_t kMazeCount = 36;
  static constexpr uint16_t kPlayerSpeed = 0x28;  // level 1's step per frame, 1/32 pixel
  static constexpr uint16_t kEnemySpeed = 0x18;   // level 1's slowest enemy
  static constexpr uint16_t kDenStep = 16;        // a den counter falls by this much per bob

  // The sound program: the Z80 fixture's bytes (TVX_FIXTURE_DIR/qwimble_sound.bin).
  explicit SyntheticCart(std::vector<uint8_t> z80_program = {}) : z80_(std::move(z80_program)) {}

  // One more region, placed last (a test of the overlap refusal).
  void add(const std::string& name, uint32_t at, std::vector<uint8_t> bytes) {
    extra_.push_back({name, at, std::move(bytes)});
  }
  // Another maze layout in place of maze_rows() (rows as maze_rows() spells them).
  void maze(std::vector<std::string> rows) { rows_ = std::move(rows); }
  // The cut-scene byte of a level (1 to 13): 0 none, 1 to 4 the scene.
  void scene_after_level(int level, uint8_t scene) { scene_bytes_[size_t(level - 1)] = scene; }

  const std::string& error() const { return error_; }
  // Where each region lies, by name: [first, end).
  const std::map<std::string, std::pair<uint32_t, uint32_t>>& regions() const { return regions_; }

  std::vector<uint8_t> build() {
    image_.assign(kSize, 0);
    used_.assign(kSize, 0);
    regions_.clear();
    error_.clear();
    vectors();
    reset_table();
    sound_program();
    packed_blocks();
    vdp_registers();
    tables();
    strings();
    front_end_tables();
    scene_lists();
    demo();
    ram_image();
    for (const Extra& e : extra_) place(e.name, e.at, e.bytes);
    if (!error_.empty()) return {};
    return image_;
  }

  // The maze layout, 15 bytes a row (the left half; the drawing mirrors it,
  // column 14 twice in the middle). Column 0 lies outside the outer wall, so
  // column 1 is open only in the tunnel row (12): the one side passage. The
  // den's door 'C' stands in column 14 of row 10 (the enemies start on row 9
  // above it and in the den below); the player starts on the first zero of
  // column 14 from six rows below the door on (row 17), whose columns 10-13
  // the game covers with its own panel tiles: they hold no dots, since the
  // panel hides them on screen only (and a player switch draws them back).
  // Column 14 holds dots only in rows that cross the middle, where a player
  // going across eats both copies.
  static std::vector<std::string> maze_rows() {
    return {
        " ##############",  //
        " #o...........#",  //
        " #.###.##.###.#",  //
        " #.###.##.###.#",  //
        " #.............",  //
        " #.###.##.#####",  //
        " #.###.##.#####",  //
        " #.....##......",  //
        " #####.##.#####",  //
        " #####.........",  // the enemies' start row
        " #####.##.####C",  // the den's door
        " #####.##.#    ",  //
        "      ....#    ",  // the side tunnel
        " #####.##.#    ",  //
        " #####.##.#####",  //
        " #####.##......",  //
        " #####.##.#####",  //
        " #........     ",  // the player's start row (no dots under the panel)
        " #.###.##.###.#",  //
        " #.###.##.###.#",  //
        " #o...........#",  //
        " ##############",  //
    };
  }
  // Maze numbers the level tables use; 20 and 34 are left out (the game
  // places the players five rows lower in those).
  static constexpr uint16_t kMazesInUse = 4;
  static constexpr uint8_t kWallTile = 5;
  static uint8_t layout_byte(char c) {
    switch (c) {
      case '#':
        return kWallTile;
      case '.':
        return 1;
      case 'o':
        return 2;
      case 'C':
        return 67;
      default:
        return 0;
    }
  }
  // Tiles one colour each: count tiles of 32 bytes, tile k in colour
  // first_colour + k % 15 (1 to 15).
  static std::vector<uint8_t> tiles(int count, int first_colour = 1) {
    std::vector<uint8_t> out;
    for (int k = 0; k < count; ++k) {
      const uint8_t c = uint8_t(1 + (first_colour - 1 + k) % 15);
      out.insert(out.end(), 32, uint8_t(c << 4 | c));
    }
    return out;
  }
  // The text tiles: character k is tile $1EC + k (space to 'Z'), a 5 x 7
  // letter of our own in colour 14 on a clear ground, one pixel in from the
  // cell's top and left; characters without a glyph stay clear.
  static constexpr int kFontFirst = 32, kFontLast = 90;  // ' ' to 'Z'
  static constexpr int kTextTile0 = 0x1EC;
  static constexpr uint8_t kInk = 14;  // a colour every screen that prints text sets
  static std::vector<uint8_t> glyph(char c) {
    static const std::map<char, std::vector<std::string>> kGlyphs = {
        {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
        {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
        {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
        {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
        {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
        {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
        {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
        {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
        {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
        {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
        {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
        {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
        {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
        {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
        {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
        {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
        {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
        {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
        {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
        {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
        {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
        {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
        {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
        {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
        {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
        {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
        {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
        {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
        {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
        {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
        {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
        {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
        {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
        {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
        {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
        {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
        {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
        {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
        {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
        {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    };
    std::vector<uint8_t> tile(32, 0);
    const auto it = kGlyphs.find(c);
    if (it == kGlyphs.end()) return tile;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 5; ++x)
        if (it->second[size_t(y)][size_t(x)] == '#') {
          const int px = x + 1, py = y + 1;
          uint8_t& b = tile[size_t(py * 4 + px / 2)];
          b = uint8_t(px % 2 ? (b & 0xF0) | kInk : (b & 0x0F) | kInk << 4);
        }
    return tile;
  }
  // The first in-game block: one-colour tiles up to the text, then the text
  // tiles, so the letters are there on every screen that loads the block.
  static std::vector<uint8_t> game_tiles() {
    std::vector<uint8_t> out = tiles(kTextTile0 + kFontFirst, 1);
    for (int k = kFontFirst; k <= kFontLast; ++k) {
      const std::vector<uint8_t> t = glyph(char(k));
      out.insert(out.end(), t.begin(), t.end());
    }
    return out;
  }
  static uint16_t colour(int i) { return uint16_t(((i * 3) & 7) << 1 | ((i * 5 + 2) & 7) << 5 | ((i + 1) & 7) << 9); }

  // The options screen: five rows 24 scan lines apart from the cursor bar's
  // first line (87), in plane A's 64-cell rows; a label and its choice.
  static constexpr uint32_t kOptionRows = 5;
  static constexpr uint32_t kOptionChoices[4] = {4, 3, 4, 4};
  static constexpr uint32_t kOptionLabelCol = 6, kOptionChoiceCol = 20;
  static constexpr uint32_t kOptionTexts = 0x01E000;
  static uint32_t option_cell(uint32_t row, uint32_t col) { return 0x8000 + (12 + 3 * row) * 128 + 2 * col; }
  // The labels, then each text row's choices (padded alike, so a shorter
  // choice covers a longer one).
  static const std::vector<std::string>& option_texts() {
    static const std::vector<std::string> kTexts = {
        "PLAYERS",    "BOOST",      "SPEED",      "MAZES",      "START LEVEL", "ONE       ", "ALTERNATE ",
        "TOGETHER  ", "TEAM      ", "NEVER     ", "BUTTONS   ", "ALWAYS    ", "NORMAL    ", "EASY      ",
        "HARD      ", "EXPERT    ", "SET 1     ", "SET 2     ", "SET 3     ", "SET 4     "};
    return kTexts;
  }
  static uint32_t option_text_at(uint32_t i) {
    uint32_t a = kOptionTexts;
    for (uint32_t k = 0; k < i; ++k) a += uint32_t(option_texts()[k].size() + 1);
    return a;
  }

  // The unpacked contents of the blocks, by their end address.
  std::map<uint32_t, std::vector<uint8_t>> unpacked;

 private:
  void place(const std::string& name, uint32_t at, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    if (at + bytes.size() > kSize) {
      error_ += name + " does not fit; ";
      return;
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (used_[at + i]) {
        char text[160];
        std::snprintf(text, sizeof text, "%s at $%06X overlaps another region at $%06X; ", name.c_str(), unsigned(at),
                      unsigned(at + i));
        error_ += text;
        return;
      }
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
      image_[at + i] = bytes[i];
      used_[at + i] = 1;
    }
    regions_[name] = {at, uint32_t(at + bytes.size())};
  }
  static void w16(std::vector<uint8_t>& v, uint16_t w) {
    v.push_back(uint8_t(w >> 8));
    v.push_back(uint8_t(w));
  }
  static void w32(std::vector<uint8_t>& v, uint32_t l) {
    w16(v, uint16_t(l >> 16));
    w16(v, uint16_t(l));
  }
  static std::vector<uint8_t> words(const std::vector<uint16_t>& ws) {
    std::vector<uint8_t> v;
    for (uint16_t w : ws) w16(v, w);
    return v;
  }
  static std::vector<uint8_t> text(const char* s) {
    std::vector<uint8_t> v(s, s + std::char_traits<char>::length(s));
    v.push_back(0);
    return v;
  }

  void vectors() {
    std::vector<uint8_t> v;
    w32(v, 0x00FFFF00);                                                  // initial A7
    w32(v, 0x000200);                                                    // reset
    for (int i = 2; i < 64; ++i) w32(v, i == 30 ? 0x0014AA : 0x000200);  // level 6 at $78
    place("vectors", 0, v);
  }
  // D5-D7, A0-A4, 24 register bytes, a VRAM write at 0, 38 bytes for Z80 RAM
  // (DI, then a loop on itself), registers 1 and 15, a CRAM write, a VSRAM
  // write and four PSG bytes.
  void reset_table() {
    std::vector<uint8_t> v;
    for (uint16_t w : {0x8000, 0x3FFF, 0x0100}) w16(v, w);
    for (uint32_t l : {hw_z80_ram, hw_z80_busreq, hw_z80_reset, hw_vdp_data, hw_vdp_ctrl}) w32(v, l);
    const uint8_t regs[24] = {0x04, 0x04, 0x20, 0x28, 0x07, 0x48, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00,
                              0x81, 0x25, 0x00, 0x02, 0x11, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x80};
    v.insert(v.end(), regs, regs + 24);
    w32(v, hw_cmd_vram_write(0));
    std::vector<uint8_t> z80(38, 0);
    z80[0] = 0xF3;  // DI
    z80[1] = 0x18;  // JR $
    z80[2] = 0xFE;
    v.insert(v.end(), z80.begin(), z80.end());
    w32(v, 0x81048F02);
    w32(v, hw_cmd_cram_write(0));
    w32(v, hw_cmd_vsram_write0);
    for (uint8_t b : {0x9F, 0xBF, 0xDF, 0xFF}) v.push_back(b);
    place("reset table", rom_reset_table, v);
  }
  void sound_program() {
    std::vector<uint8_t> v = z80_;
    v.resize(kZ80ProgramSize, 0);
    place("sound program", rom_z80_program, v);
  }
  void block(const std::string& name, uint32_t end, const std::vector<uint8_t>& data) {
    const PackBlock b = pack_encode(data);
    if (b.bytes.empty()) {
      error_ += name + " does not pack; ";
      return;
    }
    unpacked[end] = data;
    place(name, uint32_t(end - b.bytes.size()), b.bytes);
  }
  void packed_blocks() {
    // The maze's tiles to VRAM $0000 on: the first block, then the three that continue it.
    block("maze tiles", rom_pack_tiles_a_end, game_tiles());
    block("maze tiles 2", rom_pack_tiles_b_end, tiles(32, 4));
    block("maze tiles 3", rom_pack_tiles_c_end, tiles(32, 7));
    block("maze tiles 4", rom_pack_tiles_d_end, tiles(48, 10));
    // The layouts: one layout that every maze uses.
    std::vector<uint8_t> layout;
    for (const std::string& row : rows_)
      for (char c : row) layout.push_back(layout_byte(c));
    block("maze layouts", rom_pack_mazes_end, layout);
    block("title sprite tiles", rom_pack_sprites_end, tiles(64, 3));
    block("title tiles", 0x015AF8, tiles(200, 2));
    block("end screen tiles", 0x019810, tiles(200, 5));
    block("end screen extra tiles", 0x019CB4, tiles(16, 8));
    block("first screen tiles", 0x01A018, tiles(200, 1));
  }
  // VDP registers the boot continuation writes: mode, planes A $8000, window
  // $A000, B $E000, sprites $9000, H scroll $9400, 40 cells, 64 x 64 planes.
  void vdp_registers() {
    place("VDP register words", rom_vdp_reg_words,
          words({0x8004, 0x8164, 0x8220, 0x8328, 0x8407, 0x8548, 0x8700, 0x8AFF, 0x8B00, 0x8C81, 0x8D25, 0x8F02, 0x9011,
                 0x9100, 0x9200, 0x0000}));
  }
  void tables() {
    std::vector<uint16_t> c;
    for (int i = 0; i < 18; ++i) c.push_back(colour(i));
    place("options colours", rom_options_colours, words(c));
    place("cursor bar", rom_cursor_bar,
          words({0x000E, 0x002E, 0x004E, 0x006E, 0x008E, 0x00AE, 0x00CE, 0x00EE, 0xFFFF}));
    std::vector<uint8_t> index_a, index_b;
    for (int l = 0; l < 32; ++l) {
      index_a.push_back(uint8_t(l % 19)), index_a.push_back(uint8_t(l % 7));
      index_b.push_back(uint8_t((l + 3) % 19)), index_b.push_back(uint8_t((l + 2) % 7));
    }
    place("palette index, maze set 4", rom_palette_index_a, index_a);
    place("palette index", rom_palette_index_b, index_b);
    c.clear();
    for (int i = 0; i < 19 * 6; ++i) c.push_back(colour(20 + i));
    place("six-colour records", rom_colour_set6, words(c));
    c.clear();
    for (int i = 0; i < 7 * 9; ++i) c.push_back(colour(140 + i));
    place("nine-colour records", rom_colour_set9, words(c));
    c.clear();
    for (int i = 0; i < 48; ++i) c.push_back(colour(210 + i));
    place("palettes at $1A280", rom_attract_palettes, words(c));
    std::vector<uint16_t> mazes;
    for (uint32_t m = 0; m < kMazeCount; ++m) mazes.push_back(0), mazes.push_back(uint16_t(rows_.size() - 1));
    place("maze table", rom_maze_table, words(mazes));
    const uint32_t by_level_len[4] = {21, 32, 32, 32};
    for (int t = 0; t < 4; ++t) {
      std::vector<uint16_t> m;
      for (uint32_t l = 0; l < by_level_len[t]; ++l) m.push_back(uint16_t((l + uint32_t(t)) % kMazesInUse));
      place("maze by level " + std::to_string(t), rom_maze_by_level[t], words(m));
    }
    std::vector<uint8_t> points;
    for (uint32_t k = 0; k < 14; ++k) w32(points, 0x100 * (k + 1));
    place("bonus points", rom_bonus_points, points);
    std::vector<uint16_t> bounce;
    for (int i = 0; i < 16; ++i) bounce.push_back(uint16_t(i < 8 ? 8 * i : 8 * (15 - i)));
    bounce.push_back(0xFFFF);
    place("bounce heights", rom_bounce_heights, words(bounce));
    // Enemies 1-3 wait in the den for these counts (levels 1, 2, 3, 4 on);
    // the game takes one bob's step off at a time and lets an enemy out at
    // exactly 0, so each is a whole number of steps.
    for (int t = 0; t < 3; ++t) {
      std::vector<uint16_t> den;
      for (int l = 0; l < 4; ++l) den.push_back(uint16_t(kDenStep * (4 + 3 * t - l)));
      place("den counters " + std::to_string(t), rom_den_counters[t], words(den));
    }
    // Fright times shorten level by level; the negative word ends the table.
    std::vector<uint16_t> fright;
    for (int i = 0; i < 19; ++i) fright.push_back(uint16_t(360 - 15 * i));
    fright.push_back(0xFFFF);
    place("fright times", rom_fright_times, words(fright));
    // The player outruns the enemies on the early levels (the enemies' word
    // p is their slowest, p + 3 their fastest).
    std::vector<uint16_t> speed;
    for (int i = 0; i < 16; ++i) speed.push_back(uint16_t(kPlayerSpeed + 2 * i));
    place("player speeds", rom_level_speed, words(speed));
    speed.clear();
    for (int i = 0; i < 13; ++i) speed.push_back(uint16_t(kEnemySpeed + 2 * i));
    place("enemy speeds", rom_enemy_speed, words(speed));
    std::vector<uint16_t> dx, dy;
    for (int i = 0; i < 16; ++i)
      dx.push_back(uint16_t(int16_t((i % 5 - 2) * 0x100))), dy.push_back(uint16_t(int16_t((i % 3 - 1) * 0x100)));
    place("target x offsets", rom_target_dx, words(dx));
    place("target y offsets", rom_target_dy, words(dy));
    place("cut-scene by level", rom_scene_by_level, std::vector<uint8_t>(scene_bytes_, scene_bytes_ + 13));
    std::vector<uint8_t> random;
    for (uint32_t i = 0; i < 256; ++i) random.push_back(uint8_t(i * 167 + 13));
    place("random table", rom_random_table, random);
  }
  void strings() {
    // Banners of three letters: the player label follows them on the line.
    place("banner, alternate", rom_banner_alternate, text("ALT"));
    place("banner, one player", rom_banner_one, text("ONE"));
    // The third label takes turns with a player's on the same cells: as long
    // as theirs, so it covers them.
    place("player labels", rom_player_labels, {'1', 'U', 'P', 0, '2', 'U', 'P', 0, 'H', 'I', ' ', 0});
    place("banner, sum", rom_banner_sum, text("SUM"));
    place("banner, together", rom_banner_together, text("TWO"));
    place("leader 1", rom_leader_p1, text("P1 LEAD"));
    place("leader 2", rom_leader_p2, text("P2 LEAD"));
    place("leader tie", rom_leader_tie, text("TIED"));
    for (int s = 0; s < 3; ++s) place("scene text " + std::to_string(s + 1), rom_scene_texts[s], text("SCENE"));
    place("pause text", rom_pause_text, text("PAUSE"));
    place("round texts", rom_round_texts,
          {'P', 'L', 'A', 'Y', 'E', 'R', ' ', 'O', 'N', 'E', 0,   'P', 'L', 'A', 'Y', 'E', 'R', ' ', 'T', 'W', 'O',
           0,   'P', 'L', 'A', 'Y', 'E', 'R', 'S', 0,   'R', 'E', 'A', 'D', 'Y', '!', ' ', 0,   'O', 'U', 'T', 0});
    place("scene text 5", rom_scene_step5_text, text("READY"));
    place("scene text 4", rom_scene_texts[3], text("FINAL"));
  }
  void front_end_tables() {
    // The title's run list: one run of palette 0 over all cells.
    place("title runs", 0x00FC2A, words({0x0000}));
    place("end screen runs", 0x00FCE0, words({0x2000}));
    std::vector<uint16_t> c;
    for (int i = 0; i < 16; ++i) c.push_back(colour(300 + i));
    place("attract palette 0", 0x00FB2A, words(c));
    c.clear();
    for (int i = 0; i < 48; ++i) c.push_back(colour(320 + i));
    place("title palettes", 0x00FB4A, words(c));
    c.clear();
    for (int i = 0; i < 16; ++i) c.push_back(colour(370 + i));
    place("title sprite palette", 0x00FBAA, words(c));
    c.clear();
    for (int i = 0; i < 48; ++i) c.push_back(colour(390 + i));
    place("end screen palettes", 0x00FBCA, words(c));
    // Plane B of the attract screen: (tile, count) pairs, then the end.
    place("attract picture", 0x00F978, {1, 40, 2, 40, 3, 0, 4, 80, 0x80});
    // The attract text groups: VRAM command, text, attributes.
    std::vector<uint8_t> groups;
    for (int g = 0; g < 6; ++g) {
      w32(groups, hw_cmd_vram_write(uint32_t(0xE800 + 0x100 * g)));
      w32(groups, 0x01A900 + 8u * uint32_t(g));
      w16(groups, uint16_t(0x8000 | (g == 1 ? 3 : 0)));
      w16(groups, 0);
    }
    place("attract text groups", 0x01A77E, groups);
    for (int g = 0; g < 6; ++g) place("attract text " + std::to_string(g), 0x01A900 + 8u * uint32_t(g), text("NAME"));
    // The roll-call records: four enemies, two player characters, one more.
    std::vector<uint8_t> rec;
    for (int k = 0; k < 7; ++k) {
      uint16_t x = 0x1000, y = 0x1000;
      if (k < 4) x = 0x18C0 + 64 * 20, y = uint16_t(0x1C80 + 0x200 * k + 64 * 10);
      if (k == 4) x = 0x2140 + 64 * 20, y = 0x1C00;
      if (k == 5) x = 0x2440 + 64 * 20, y = 0x1C00;
      for (uint16_t w : {uint16_t(0), uint16_t(0), x, y, uint16_t(0), uint16_t(0), uint16_t(0xA8FF), uint16_t(0x0500)})
        w16(rec, w);
    }
    place("roll-call records", 0x01A7EA, rec);
    // The demo-end screen's eleven lines: texts, then (VRAM command, attributes) pairs.
    std::vector<uint8_t> lines;
    for (int i = 0; i < 11; ++i) {
      const std::vector<uint8_t> t = text("LINE");
      lines.insert(lines.end(), t.begin(), t.end());
    }
    lines.resize(0x90, 0);
    place("demo-end texts", 0x01A682, lines);
    std::vector<uint16_t> cmds;
    for (int i = 0; i < 11; ++i) cmds.push_back(uint16_t(0x4000 | (0x0180 + 0x80 * i))), cmds.push_back(0);
    place("demo-end lines", 0x01A712, words(cmds));
    // The options screen: its texts, and the labels as (text, VDP command) pairs.
    std::vector<uint8_t> texts;
    for (const std::string& t : option_texts()) texts.insert(texts.end(), t.c_str(), t.c_str() + t.size() + 1);
    place("option texts", kOptionTexts, texts);
    std::vector<uint8_t> labels;
    for (uint32_t i = 0; i < kOptionRows; ++i) {
      w32(labels, option_text_at(i));
      w32(labels, hw_cmd_vram_write(option_cell(i, kOptionLabelCol)));
    }
    w32(labels, 0);
    place("option labels", rom_option_labels, labels);
  }
  void scene_lists() {
    place("scene 1 tile list", rom_scene1_tile_steps, words({0x0004, 0x8004, 0x0004, 0x0008, 0x8004, 0x0003, 0xFFFF}));
    std::vector<uint8_t> groups;
    w32(groups, 0x00EDA0);
    w32(groups, 0x00EDA8);
    w32(groups, 0xFFFFFFFF);
    place("scene 3 group lists", rom_scene3_group_lists, groups);
    place("scene 3 groups", 0x00EDA0, words({0x2501, 0x0000, 0x2503, 0, 0x2601, 0x2602, 0x0000, 0}));
    for (int w = 0; w < 3; ++w) {
      std::vector<uint8_t> walk;
      w32(walk, 0x00EE00 + 4u * uint32_t(w));
      w32(walk, 0x00EE02 + 4u * uint32_t(w));
      w32(walk, 0xFFFFFFFF);
      place("scene 3 walk " + std::to_string(w), rom_scene3_walk[w], walk);
    }
    place("scene 3 walk tiles", 0x00EE00, words({0x2700, 0x2701, 0x2710, 0x2711, 0x2720, 0x2721}));
    place("scene 4 bytes", rom_scene4_bytes, {0x00, 0x04, 0x08, 0x04, 0x80});
  }
  // The demo: the player runs to and fro along its start row between the
  // two vertical corridors next to the den (cells 10 and 21); every enemy,
  // once out of the den on the row above it, goes left to the corridor,
  // down it to the player's row and then runs to and fro there too, so it
  // meets the player and catches it, which ends the demo. One byte per
  // decision (the enemies' scripts are followed without a look at the maze).
  static std::vector<uint8_t> shuttle(std::vector<uint8_t> lead, size_t size) {
    while (lead.size() < size)
      for (uint8_t way : {btn_right, btn_left})
        for (int i = 0; i < 11 && lead.size() < size; ++i) lead.push_back(way);
    lead.resize(size);
    return lead;
  }
  void demo() {
    place("demo input", rom_demo_player_input,
          shuttle(std::vector<uint8_t>(5, btn_left), rom_demo_enemy_scripts[0] - rom_demo_player_input));
    std::vector<uint8_t> lead(5, btn_left);
    lead.insert(lead.end(), 8, btn_down);
    for (int e = 0; e < 4; ++e) {
      const uint32_t end = e < 3 ? rom_demo_enemy_scripts[e + 1] : rom_ram_image;
      const uint32_t at = rom_demo_enemy_scripts[e];
      place("demo script " + std::to_string(e), at, shuttle(lead, end - at));
    }
  }
  // The boot-time RAM image: the object tables, the unpack pointer and the
  // cut-scene data; everything else zero.
  void ram_image() {
    std::vector<uint8_t> ram(kGameRamImageEnd - kGameRamBase, 0);
    auto r16 = [&ram](uint32_t a, uint16_t w) {
      ram[a - kGameRamBase] = uint8_t(w >> 8);
      ram[a - kGameRamBase + 1] = uint8_t(w);
    };
    auto r32 = [&r16](uint32_t a, uint32_t l) {
      r16(a, uint16_t(l >> 16));
      r16(a + 2, uint16_t(l));
    };
    r32(ram_pack_out.addr, kUnpackArea);
    // Points for a dot and a power dot (BCD); the game never sets them itself.
    r16(ram_dot_points.addr, 0x0010);
    r16(ram_power_points.addr, 0x0050);
    // The option rows: four text rows (their descriptor, their choices' texts,
    // a zero long) and the numeric starting-level row (descriptor, a negative
    // long, minimum 1, maximum 7, a zero long), which end where the
    // descriptors begin. The descriptors at their first choices: one player,
    // boost never, speed normal, maze set 1; starting level 1.
    uint32_t row = ram_option_rows.addr;
    uint32_t choice = kOptionRows;
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t desc = ram_option_descs.addr + 6u * i;
      r32(row, desc), row += 4;
      for (uint32_t c = 0; c < kOptionChoices[i]; ++c) r32(row, option_text_at(choice++)), row += 4;
      r32(row, 0), row += 4;
      r16(desc, 4);
      r32(desc + 2, hw_cmd_vram_write(option_cell(i, kOptionChoiceCol)));
    }
    for (uint32_t l : {ram_start_level_desc.addr, 0xFFFFFFFFu, 1u, 7u, 0u}) r32(row, l), row += 4;
    if (row != ram_option_descs.addr) error_ += "the option rows do not end where the descriptors begin; ";
    r32(ram_start_level_desc.addr, 1);
    r32(ram_start_level_value.addr, 1);
    r32(ram_start_level_desc.addr + 8, hw_cmd_vram_write(option_cell(4, kOptionChoiceCol)));
    // Object records of the three tables (live, template, pristine): slots
    // 0-33 hidden (the sprite list skips them; the message and points slots
    // keep a size word so a shown one does not end the list), then the
    // enemies, players and bonus item as shown 2 x 2-cell sprites on their
    // walking tiles. The game places them on the rows the layout gives; x
    // here: the middle column (15) for the first enemy, the players and the
    // bonus item, columns 13 and 17 for two of the enemies in the den.
    const uint16_t kActorTiles[9] = {0x00A8, 0x00C8, 0x00E8, 0x0108, 0x0058, 0x0000, 0x0080, 0x0000, 0x0020};
    for (const RamVar table : {ram_objects, ram_objects_b, ram_objects_init}) {
      for (uint16_t s = 0; s < slot_enemy0; ++s) {
        r16(ram_obj_field(s, obj_hidden, table).addr, 1);
        r16(ram_obj_field(s, obj_link, table).addr, s == slot_points ? 0x0401 : 0x0001);
      }
      for (uint16_t s = slot_enemy0; s <= slot_bonus; ++s) {
        const int col = s == slot_enemy0 + 1 ? 13 : s == slot_enemy0 + 3 ? 17 : 15;
        r16(ram_obj_field(s, obj_x, table).addr, uint16_t((128 + 8 * col) << 5));
        r16(ram_obj_field(s, obj_y, table).addr, uint16_t(160 << 5));
        r16(ram_obj_field(s, obj_attr, table).addr, kActorTiles[s - slot_enemy0]);
        r16(ram_obj_field(s, obj_frame, table).addr, kActorTiles[s - slot_enemy0]);
        r16(ram_obj_field(s, obj_link, table).addr, 0x0500);
      }
    }
    // Scene title (3 entries), its end mark, the intro frames of 2, 2, 3
    // and 3 entries with their marks, two entries for step 4, and the end.
    uint32_t a = ram_scene_title.addr;
    auto entry = [&](uint16_t y, uint16_t tile, uint16_t x) {
      r16(a, y), r16(a + 2, 0x0500), r16(a + 4, tile), r16(a + 6, x);
      a += 8;
    };
    for (int i = 0; i < 3; ++i) entry(0x100, uint16_t(0x0500 + 4 * i), uint16_t(0xE0 + 16 * i));
    r16(a, 0xFFFF);
    a += 2;
    for (int entries : {2, 2, 3, 3}) {
      for (int i = 0; i < entries; ++i) entry(uint16_t(0x120 + 16 * i), uint16_t(0x0510 + 4 * i), 0x100);
      r16(a, 0xFFFF);
      a += 2;
    }
    for (int i = 0; i < 2; ++i) entry(0x150, uint16_t(0x0520 + 4 * i), uint16_t(0x100 + 16 * i));
    r16(a, 0xFFFF);
    r16(a + 2, 0xFFFF);
    // Actor templates of the four scenes: walkers that reach their waypoints.
    auto actor = [&](uint32_t at, uint8_t vs, uint8_t hs, uint8_t vd, uint8_t hd, uint16_t x, uint16_t y,
                     uint16_t hidden, uint16_t tile) {
      ram[at - kGameRamBase] = vs, ram[at + 1 - kGameRamBase] = hs, ram[at + 2 - kGameRamBase] = vd,
               ram[at + 3 - kGameRamBase] = hd;
      r16(at + 4, x), r16(at + 6, y), r16(at + 8, hidden), r16(at + 12, tile), r16(at + 14, 0x0500);
    };
    // Scene 1: actor 0 walks left to $40, then right to $F0 with actor 1
    // (176 frames); 2 and 3 walk left from off the right edge, reaching $F0
    // only after that (the step that waits for actor 2 at $F0 comes next),
    // then on to $CE.
    for (int i = 0; i < 5; ++i)
      actor(ram_scene1_actors_a.addr + 16u * uint32_t(i), 0, i < 2 ? 1 : 0, 0, 1, uint16_t(0x60 + 16 * i), 0x110,
            i == 4, uint16_t(0x2058 + 4 * i));
    for (int i = 0; i < 5; ++i)
      actor(ram_scene1_actors_b.addr + 16u * uint32_t(i), 0, i < 4 ? 1 : 0, 0, i < 2 ? 0 : 1,
            uint16_t(i < 2 ? 0x40 : i < 4 ? 0x1C0 + 16 * (i - 2) : 0x120), 0x110, i == 4, uint16_t(0x2080 + 4 * i));
    // Scene 2: five legs between $70 and $1E0.
    for (uint16_t leg = 0; leg < 5; ++leg)
      for (uint16_t i = 0; i < 2; ++i)
        actor(ram_scene2_actors.at(leg).addr + 16u * i, 0, 2, 0, uint8_t(leg % 2),
              uint16_t(leg % 2 ? 0x1E0 : 0x70 + 16 * i), 0x110, 0, uint16_t(0x2058 + 4 * i));
    // Scene 3: actor 2 walks left to $11E; actor 3 walks left to $10.
    for (int i = 0; i < 7; ++i)
      actor(ram_scene3_actors.addr + 16u * uint32_t(i), 0, (i == 2 || i == 3) ? 1 : 0, 0, 1, uint16_t(0x130 + 8 * i),
            0xB0, i == 6, uint16_t(0x2100 + 4 * i));
    // Scene 4: actors 0 and 1 walk right to $E8 and on up.
    for (int i = 0; i < 4; ++i)
      actor(ram_scene4_actors.addr + 16u * uint32_t(i), 0, i < 2 ? 1 : 0, 1, 0, uint16_t(0xA0 + 16 * i), 0x110, i >= 2,
            uint16_t(0x2200 + 4 * i));
    place("RAM image", rom_ram_image, ram);
  }

  struct Extra {
    std::string name;
    uint32_t at;
    std::vector<uint8_t> bytes;
  };
  std::vector<Extra> extra_;
  std::vector<uint8_t> z80_;
  std::vector<std::string> rows_ = maze_rows();
  uint8_t scene_bytes_[13] = {};
  std::vector<uint8_t> image_, used_;
  std::map<std::string, std::pair<uint32_t, uint32_t>> regions_;
  std::string error_;
};

// The Z80 fixture's bytes from the fixture folder, or empty.
inline std::vector<uint8_t> synthetic_cart_z80(const std::string& fixture_dir) {
  std::ifstream in(fixture_dir + "/qwimble_sound.bin", std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
