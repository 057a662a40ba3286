// Units 2 and 3: video clears, the sprite-list and VDP-register loaders, the
// packed-data loaders, the text and number printers and the panels, on
// synthetic ROM tables and RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/game_qwimble.h"
#include "tests/game/game_contract.h"
#include "tests/game/game_rig.h"

namespace {

// Sets the VDP's VRAM write address as the game does (two control words).
void vram_at(uint32_t a) {
  // The two words form one command, so they must be sent in this order: the first carries address
  // bits 0 to 13 under the write code $4000, the second bits 14 and 15. For $8400 that is $4400,
  // then $0002.
  GameRig::vdp_reg(uint16_t(0x4000 | (a & 0x3FFF)));
  GameRig::vdp_reg(uint16_t(a >> 14));
}
void fill_vram(uint16_t word) {
  // Covers all 64 KB a word at a time. The tests use $7777 as a marker that differs from every
  // tile they expect, so an untouched word can be told from a written one, even from a blank 0.
  for (uint32_t a = 0; a < 0x10000; a += 2) GameRig::vram_put16(a, word);
}
std::vector<uint16_t> vram_words(uint32_t a, size_t n) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i < n; ++i) out.push_back(GameRig::vram16(a + 2 * uint32_t(i)));
  return out;
}

// ---- clears ----

TEST(Video, ClearsTouchOnlyTheirRange) {
  struct Case {
    uint32_t entry;
    uint32_t first, end;  // VRAM range cleared (empty for CRAM)
  };
  // The last case has first and end both 0, so no address falls inside its range and the whole of
  // VRAM must keep $7777. The same zero end marks it below as the case where CRAM is expected to
  // be cleared.
  for (const Case c : {Case{0x0008F8, 0x8000, 0x9000}, Case{0x000912, 0xE000, 0xF000}, Case{0x00092C, 0, 0}}) {
    GameRig rig;
    rig.units({2});
    rig.install();
    fill_vram(0x7777);
    for (int i = 0; i < 64; ++i) g_machine.vdp.cram[i] = 0x0EEE;
    // A recognisable upper half shows that the routine counts in the low word only. The count ends
    // at $FFFF, as a 68000 DBRA loop leaves it, and $1234 must survive above it.
    g_cpu.d[0] = 0x12340000;
    ASSERT_TRUE(rig.run(c.entry).finished);
    SCOPED_TRACE(game_entry_name(c.entry));
    for (uint32_t a = 0; a < 0x10000; a += 2) {
      const uint16_t want = (a >= c.first && a < c.end) ? 0 : 0x7777;
      if (GameRig::vram16(a) != want) {
        ADD_FAILURE() << std::hex << "VRAM $" << a << " = $" << GameRig::vram16(a);
        // Stops at the first wrong word, since a misplaced clear would otherwise report thousands
        // of them.
        break;
      }
    }
    // The check runs both ways: the VRAM clears must leave every colour at $0EEE, and the CRAM
    // clear must zero all 64.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(GameRig::cram(i), c.end ? 0x0EEEu : 0u) << "CRAM " << i;
    EXPECT_EQ(g_cpu.d[0], 0x1234FFFFu);
  }
}

// ---- sprite list and VDP registers ----

TEST(Video, SpriteListStartsAtSlot43) {
  GameRig rig;
  rig.units({2});
  XlatFake& list = rig.fake(0x002158);
  rig.install();
  ASSERT_TRUE(rig.run(0x000944).finished);
  ASSERT_EQ(list.calls, 1);
  // The fake keeps a copy of the registers as they were when it was called, so this proves that A0
  // was loaded before the call. The next check proves that it still holds the address on return.
  EXPECT_EQ(list.at_entry.a[0], 0xFF247Au);
  EXPECT_EQ(g_cpu.a[0], 0xFF247Au);
}

TEST(Video, RegisterWordsFollowTheRasterWaitUpToTheZeroWord) {
  GameRig rig;
  rig.units({2});
  // A register word is $8000 plus the register number in bits 8 and up, with the value in the low
  // byte: $8B03 puts $03 in register 11. The word after the zero aims at register 7, so reading
  // past the end would show there.
  rig.rom().put_words(rom_vdp_reg_words, {0x8B03, 0x8C81, 0x8D3C, 0x0000, 0x8705});
  uint8_t seen_reg12 = 0xFF;
  XlatFake& wait = rig.fake(0x0004E8, [&seen_reg12] {
    // Register 12 is sampled during the wait. The second table word sets it to $81, so finding the
    // starting 0 here shows that the wait comes before the writes.
    seen_reg12 = g_machine.vdp.reg[12];
    xlat_put<16>(g_cpu.d[7], 0xEF00);
  });
  rig.install();
  g_machine.vdp.reg[12] = 0x00;
  g_machine.vdp.reg[7] = 0x00;
  ASSERT_TRUE(rig.run(0x000952).finished);
  EXPECT_EQ(wait.calls, 1);
  EXPECT_EQ(seen_reg12, 0x00) << "nothing written before the wait";
  EXPECT_EQ(g_machine.vdp.reg[11], 0x03);
  EXPECT_EQ(g_machine.vdp.reg[12], 0x81);
  EXPECT_EQ(g_machine.vdp.reg[13], 0x3C);
  EXPECT_EQ(g_machine.vdp.reg[7], 0x00) << "nothing after the zero word";
  // Three words of two bytes were consumed. Reading the terminator must not move A0 past it, so
  // the offset is 6 and not 8.
  EXPECT_EQ(g_cpu.a[0], rom_vdp_reg_words + 6) << "left on the zero word";
}

// ---- packed-data loaders ----

constexpr uint32_t kUnpackedAt = 0xFF8000;  // the unpacked output's start, as the RAM image gives it

// The pattern depends on both the block and the index, so a wrong block or a shifted copy shows
// up. It wraps at 256: for block $0113F8, byte 0 is $F9 and byte 1 is $16, which makes the first
// word $F916.
uint8_t unpacked_byte(uint32_t block_end, uint32_t i) { return uint8_t(block_end + 29 * i + 1); }

// The decruncher's stand-in: notes the block asked for, writes a known block
// of `length` bytes at the output address and its length to $FF2E6C; with
// move_vdp it leaves the VDP's write address at $C000, so a loader that set
// its own address before the call would be caught.
struct Decruncher {
  // Each request is noted in call order, so one comparison checks both which block was asked for
  // and that it was asked for once.
  std::vector<uint32_t> blocks;
  uint16_t length = 0;
  bool move_vdp = false;
  XlatFake* fake = nullptr;
  // The fake captures this object by pointer, so the Decruncher must stay in place for as long as
  // the rig may run a routine. The length and move_vdp values are read at each call, not at
  // installation.
  void install(GameRig& rig) {
    fake = &rig.fake(0x00FD60, [this] {
      const uint32_t end = glue_read32(ram_pack_end.addr);
      blocks.push_back(end);
      const uint32_t out = glue_read32(ram_pack_out.addr);
      for (uint32_t i = 0; i < length; ++i) glue_poke8(out + i, unpacked_byte(end, i));
      glue_poke16(ram_pack_len.addr, length);
      if (move_vdp) {
        // These two control words select a write to VRAM $C000: the first has no low address bits
        // and the second supplies 3 << 14.
        glue_poke16(hw_vdp_ctrl, 0x4000);
        glue_poke16(hw_vdp_ctrl, 0x0003);
      }
    });
  }
};

struct Loader {
  uint32_t entry;
  uint32_t block_end;
  int32_t vram;  // -1: RAM at $FF2E6E; -2: the VDP's current address
};
const Loader kLoaders[] = {
    {0x000966, 0x0113F8, -1}, {0x00098E, 0x005C16, 0x0000}, {0x0009BE, 0x005F12, -2},
    {0x0009E2, 0x006342, -2}, {0x000A06, 0x007262, -2},    {0x000A2A, 0x012088, 0xA000},
};

TEST(Video, LoadersUnpackTheirBlockToTheirDestinationInWholeWords) {
  for (const Loader& l : kLoaders) {
    // An even length, an odd one and a longer block: 8 bytes give 4 words, 7 give 3, and $0400
    // give 512.
    for (const uint16_t length : {uint16_t(8), uint16_t(7), uint16_t(0x0400)}) {
      GameRig rig;
      rig.units({2});
      Decruncher unpack;
      unpack.length = length;
      // The loaders marked -2 write wherever the VDP already points. Moving the address inside the
      // decruncher would send their output to $C000, so it is moved only for the loaders that set
      // their own address or write to RAM.
      unpack.move_vdp = l.vram != -2;
      unpack.install(rig);
      rig.install();
      rig.set(ram_pack_out, kUnpackedAt);
      fill_vram(0x7777);
      // The low 16 bits of the address are the offset into work RAM. The $800 bytes cover the
      // longest block of $0400 bytes and the guard word behind it, which is checked for $EEEE
      // below.
      std::memset(g_work_ram + (ram_maze_layout.addr & 0xFFFF), 0xEE, 0x800);
      // This is the destination for the -2 loaders. For the ones with a fixed address it is a
      // wrong starting point that they must override.
      vram_at(0x1234);
      ASSERT_TRUE(rig.run(l.entry).finished);
      SCOPED_TRACE(game_entry_name(l.entry) + " length " + std::to_string(length));
      EXPECT_EQ(unpack.blocks, std::vector<uint32_t>{l.block_end});
      const uint32_t words = length / 2u;  // an odd length loses its last byte
      for (uint32_t i = 0; i < words; ++i) {
        // Words are big-endian, with the even byte on top, which matches the byte order of the
        // 68000.
        const uint16_t want = uint16_t(unpacked_byte(l.block_end, 2 * i) << 8 | unpacked_byte(l.block_end, 2 * i + 1));
        uint16_t got;
        if (l.vram == -1)
          got = rig.ram16(ram_maze_layout.addr + 2 * i);
        else
          got = GameRig::vram16((l.vram == -2 ? 0x1234u : uint32_t(l.vram)) + 2 * i);
        if (got != want) {
          ADD_FAILURE() << "word " << i << ": $" << std::hex << got << ", $" << want << " expected";
          break;
        }
      }
      if (l.vram == -1) {
        // With length 7 this looks at offset 6, where the odd seventh byte would have landed if
        // the word count were rounded up.
        EXPECT_EQ(rig.ram16(ram_maze_layout.addr + 2 * words), 0xEEEEu) << "one word too many";
        EXPECT_EQ(g_cpu.a[1], ram_maze_layout.addr + 2 * words);
        EXPECT_EQ(GameRig::vram16(0xC000), 0x7777u) << "nothing to the VDP";
      } else {
        const uint32_t base = l.vram == -2 ? 0x1234u : uint32_t(l.vram);
        EXPECT_EQ(GameRig::vram16(base + 2 * words), 0x7777u) << "one word too many";
        if (l.vram >= 0) {
          EXPECT_EQ(GameRig::vram16(0xC000), 0x7777u) << "the address is set after the decruncher returns";
        }
      }
      // The source pointer advances by whole words too: for length 7 it ends 6 bytes in, not 7.
      EXPECT_EQ(g_cpu.a[0], kUnpackedAt + 2 * words);
      EXPECT_EQ(g_cpu.d[0] & 0xFFFF, 0xFFFFu);
    }
  }
}

TEST(Video, AContinuingLoaderFollowsThePreviousBlockInVram) {
  GameRig rig;
  rig.units({2});
  Decruncher unpack;
  // $20 bytes are 16 words, so each block moves the VDP address on by $20. move_vdp stays false
  // because the second and third loaders depend on the address the previous one left behind.
  unpack.length = 0x20;
  unpack.install(rig);
  rig.install();
  rig.set(ram_pack_out, kUnpackedAt);
  fill_vram(0x7777);
  // Order matters: this loader sets VRAM address $0000 itself, while the next two only carry on
  // from the current address. Nothing between the runs may set the address again.
  ASSERT_TRUE(rig.run(0x00098E).finished);
  ASSERT_TRUE(rig.run(0x0009BE).finished);
  ASSERT_TRUE(rig.run(0x000A06).finished);
  // Three blocks of 16 words each, back to back from VRAM $0000.
  for (const auto& [block, at] : std::map<uint32_t, uint32_t>{{0x005C16, 0x00}, {0x005F12, 0x20}, {0x007262, 0x40}})
    EXPECT_EQ(GameRig::vram16(at), uint16_t(unpacked_byte(block, 0) << 8 | unpacked_byte(block, 1))) << std::hex << at;
  EXPECT_EQ(GameRig::vram16(0x60), 0x7777u);
}

// ---- printers ----

constexpr uint16_t kAttr = 0x2000;

// What the number printer shows for the lowest n digits of value: leading
// zeros as blank tiles (0), the last digit always, digits as $21C + d.
std::vector<uint16_t> bcd_tiles(uint32_t value, int n, uint16_t attr) {
  std::vector<uint16_t> out;
  bool started = false;
  for (int i = n - 1; i >= 0; --i) {
    // Digits above the lowest n are never looked at, so they do not end the blanking either:
    // $00000105 with n = 2 gives a blank and then 5 as $221. Once a nonzero digit has been seen,
    // later zeros are printed as $21C. The attribute is added to blanks as well.
    const uint32_t d = (value >> (4 * i)) & 15;
    if (d) started = true;
    out.push_back(uint16_t(((started || i == 0) ? 0x21C + d : 0) | attr));
  }
  return out;
}

TEST(Printers, NumberPrinterBlanksLeadingZerosAndShowsTheLastDigit) {
  struct Case {
    uint32_t value;
    uint16_t digits;
    std::vector<uint16_t> tiles;  // before the attribute
  };
  const Case kCases[] = {
      {0x00000000, 6, {0, 0, 0, 0, 0, 0x21C}},
      {0x00012340, 6, {0, 0x21D, 0x21E, 0x21F, 0x220, 0x21C}},
      {0x00000105, 2, {0, 0x221}},
      {0x99001234, 4, {0x21D, 0x21E, 0x21F, 0x220}},
      {0x12345678, 6, {0x21F, 0x220, 0x221, 0x222, 0x223, 0x224}},
      {0x00100000, 6, {0x21D, 0x21C, 0x21C, 0x21C, 0x21C, 0x21C}},
  };
  for (const Case& c : kCases) {
    GameRig rig;
    rig.units({3});
    rig.install();
    rig.set(ram_text_attr, kAttr);
    // The value is packed BCD, one decimal digit per four bits. The printer takes its address in
    // A0 and the number of digits in D1.
    rig.ram32(0xFF3000, c.value);
    fill_vram(0x7777);
    vram_at(0x8400);
    g_cpu.a[0] = 0xFF3000;
    g_cpu.d[1] = c.digits;
    ASSERT_TRUE(rig.run(0x0011D6).finished);
    std::vector<uint16_t> want;
    for (const uint16_t t : c.tiles) want.push_back(uint16_t(t | kAttr));
    EXPECT_EQ(vram_words(0x8400, c.tiles.size()), want) << std::hex << c.value << " digits " << c.digits;
    // Checks the helper against the tiles written out by hand, because the score line test relies
    // on the helper alone for its expected digits.
    EXPECT_EQ(want, bcd_tiles(c.value, c.digits, kAttr));
    EXPECT_EQ(GameRig::vram16(0x8400 + 2 * uint32_t(c.tiles.size())), 0x7777u);
    EXPECT_EQ(g_cpu.a[0], 0xFF3000u) << "registers restored";
    EXPECT_EQ(g_cpu.d[1], c.digits);
  }
}

TEST(Printers, TextPrinterWritesCharacterTilesWithTheAttribute) {
  struct Case {
    const char* text;
    std::vector<uint16_t> tiles;
  };
  // A tile number is $1EC plus the character code, so 'A' ($41) gives $22D. '0' gives $21C, the
  // same tile that the number printer uses for a zero. The empty text must draw nothing yet still
  // move A0 past its terminator.
  const Case kCases[] = {{"A ", {0x22D, 0x20C}}, {"", {}}, {"Q9!", {0x1EC + 'Q', 0x1EC + '9', 0x1EC + '!'}}};
  for (const Case& c : kCases) {
    GameRig rig;
    rig.units({3});
    const uint32_t at = 0x00B800;
    rig.rom().put_bytes(at, c.text, std::strlen(c.text) + 1);
    rig.install();
    rig.set(ram_text_attr, 0x6000);
    fill_vram(0x7777);
    vram_at(0x8500);
    g_cpu.a[0] = at;
    ASSERT_TRUE(rig.run(0x0011B0).finished);
    std::vector<uint16_t> want;
    for (const uint16_t t : c.tiles) want.push_back(uint16_t(t | 0x6000));
    EXPECT_EQ(vram_words(0x8500, want.size()), want) << '"' << c.text << '"';
    EXPECT_EQ(GameRig::vram16(0x8500 + 2 * uint32_t(want.size())), 0x7777u) << '"' << c.text << '"';
    EXPECT_EQ(g_cpu.a[0], at + std::strlen(c.text) + 1) << "just past the zero";
  }
}

// ---- options summary row ----

std::vector<uint16_t> summary_label(uint16_t setting, uint16_t base) {
  // A label is always three tiles wide. Settings 8 and 12 have two tiles of their own and are
  // padded on the left with $61F5; 4 and 16 have three. A base thus covers ten tiles, base to base
  // + 9: setting 12 on $61F8 gives $61F5, $61FD, $61FE.
  switch (setting) {
    case 4: return {base, uint16_t(base + 1), uint16_t(base + 2)};
    case 8: return {0x61F5, uint16_t(base + 3), uint16_t(base + 4)};
    case 12: return {0x61F5, uint16_t(base + 5), uint16_t(base + 6)};
    default: return {uint16_t(base + 7), uint16_t(base + 8), uint16_t(base + 9)};
  }
}

TEST(Panels, OptionsSummaryRowIsSixteenTilesForEverySetting) {
  // Two rows written out, the rest from the scheme.
  const std::vector<uint16_t> kAllFour = {0x61F4, 0x61F5, 0x61F5, 0x61F5, 0x61F5, 0x61F5, 0x61F5, 0x61F8,
                                          0x61F9, 0x61FA, 0x61F5, 0x6202, 0x6203, 0x6204, 0x61F5, 0x61F6};
  const std::vector<uint16_t> kMixed = {0x61F4, 0x61F5, 0x61F7, 0x61F5, 0x61F5, 0x61F5, 0x61F5, 0x61F5,
                                        0x61FD, 0x61FE, 0x61F5, 0x6209, 0x620A, 0x620B, 0x61F5, 0x61F6};
  for (const uint16_t s2 : {4, 8, 12, 16}) {
    for (const uint16_t s3 : {4, 8, 12, 16}) {
      for (const uint16_t s4 : {4, 8, 12, 16}) {
        GameRig rig;
        rig.units({2});
        rig.install();
        rig.set(ram_boost_option, s2);
        rig.set(ram_setting3, s3);
        rig.set(ram_maze_set, s4);
        fill_vram(0x7777);
        ASSERT_TRUE(rig.run(0x000D88).finished);
        // This option has only two looks: 4 leaves the background tile, and the other three values
        // all show $61F7.
        std::vector<uint16_t> want = {0x61F4, 0x61F5, uint16_t(s2 == 4 ? 0x61F5 : 0x61F7), 0x61F5, 0x61F5, 0x61F5,
                                      0x61F5};
        for (const uint16_t t : summary_label(s3, 0x61F8)) want.push_back(t);
        want.push_back(0x61F5);
        for (const uint16_t t : summary_label(s4, 0x6202)) want.push_back(t);
        want.push_back(0x61F5);
        want.push_back(0x61F6);
        ASSERT_EQ(want.size(), 16u);
        // The rows built from the scheme are compared with the two literal ones, so a mistake in
        // summary_label cannot pass merely by being repeated in the expectation.
        if (s2 == 4 && s3 == 4 && s4 == 4) {
          EXPECT_EQ(want, kAllFour);
        }
        if (s2 == 8 && s3 == 12 && s4 == 16) {
          EXPECT_EQ(want, kMixed);
        }
        EXPECT_EQ(vram_words(0x8110, 16), want) << s2 << "/" << s3 << "/" << s4;
        // Sixteen tiles from $8110 end at $812E, so the words on either side of the row must still
        // hold the marker.
        EXPECT_EQ(GameRig::vram16(0x8130), 0x7777u);
        EXPECT_EQ(GameRig::vram16(0x810E), 0x7777u);
      }
    }
  }
}

// ---- lives-and-level row ----

struct HudCase {
  // The defaults describe an ordinary one-player level, and each case changes just what it is
  // about. Lives are signed so that a case can go below zero. The high byte of maze_rows is the
  // part that sets the row position: $0D00 means 13.
  const char* what = "";
  uint16_t mode = kModeOnePlayer;
  int16_t lives1 = 0, lives2 = 0;
  uint16_t level = 1;
  uint16_t scene = 0;
  uint16_t maze_set = 8;
  uint16_t maze_rows = 0x0D00;
  std::map<int, uint16_t> top, bottom;  // column -> tile; every other column 0
};

HudCase hud(const char* what, uint16_t mode, int16_t lives1, int16_t lives2 = 0) {
  HudCase c;
  c.what = what;
  c.mode = mode;
  c.lives1 = lives1;
  c.lives2 = lives2;
  return c;
}

void life_icons(HudCase& c, int count, int first_col, int step, uint16_t t0, uint16_t t1, uint16_t b0, uint16_t b1) {
  // Each icon is two columns by two rows, and first_col is the left column of the first one. A
  // step of 2 runs to the right; -2 from column 26 gives 26, 24, 22.
  for (int i = 0; i < count; ++i) {
    const int col = first_col + step * i;
    c.top[col] = t0;
    c.top[col + 1] = t1;
    c.bottom[col] = b0;
    c.bottom[col + 1] = b1;
  }
}
void level_icons(HudCase& c, int k) {
  // Draws k + 1 icons that always end in columns 26 and 27, with the highest-numbered one on the
  // left. For k = 2 the columns are 22, 24, 26 and the first tiles $6160, $615C, $6158. Each
  // icon's four tiles run down its left column and then down its right one.
  for (int i = 0; i <= k; ++i) {
    const uint16_t b = uint16_t(0x6158 + 4 * (k - i));
    const int col = 26 - 2 * k + 2 * i;
    c.top[col] = b;
    c.top[col + 1] = uint16_t(b + 2);
    c.bottom[col] = uint16_t(b + 1);
    c.bottom[col + 1] = uint16_t(b + 3);
  }
}
void level_number(HudCase& c, uint16_t tens, uint16_t units) {
  // The number appears twice, at both ends of the row. In the cases below the tens tile is $61D2
  // plus the digit and the units tile $61D6 plus the digit, so level 12 is $61D3, $61D8. The lower
  // halves do not depend on the digits.
  for (const int col : {2, 28}) {
    c.top[col] = tens;
    c.top[col + 1] = units;
    c.bottom[col] = 0x61E0;
    c.bottom[col + 1] = 0x61E1;
  }
}

std::vector<HudCase> hud_cases() {
  std::vector<HudCase> out;
  HudCase c;
  // At most four icons are drawn for a player, whatever the number of lives.
  c = hud("7 lives: 4 icons; level 1", kModeOnePlayer, 7);
  life_icons(c, 4, 4, 2, 0x285E, 0x2860, 0x285F, 0x2861);
  level_icons(c, 0);
  level_number(c, 0x61D2, 0x61D7);
  out.push_back(c);
  // Player 2's five lives must not appear in this mode; the level icon takes the right-hand side
  // as it does for one player.
  c = hud("2 lives, mode 8", kModeAlternate, 2, 5);
  life_icons(c, 2, 4, 2, 0x285E, 0x2860, 0x285F, 0x2861);
  level_icons(c, 0);
  level_number(c, 0x61D2, 0x61D7);
  out.push_back(c);
  c = hud("no lives", kModeOnePlayer, 0);
  level_icons(c, 0);
  level_number(c, 0x61D2, 0x61D7);
  out.push_back(c);
  // A count of -1 must draw nothing, which it would not if it were taken as the unsigned $FFFF.
  c = hud("negative lives", kModeOnePlayer, -1);
  c.level = 3;
  level_icons(c, 2);
  level_number(c, 0x61D2, 0x61D9);
  out.push_back(c);
  c = hud("level 12: seven icons and its number", kModeOnePlayer, 1);
  c.level = 12;
  life_icons(c, 1, 4, 2, 0x285E, 0x2860, 0x285F, 0x2861);
  level_icons(c, 6);
  level_number(c, 0x61D3, 0x61D8);
  out.push_back(c);
  // Levels 12 and 30 both show seven icons, so the icon row is capped while the number goes on
  // counting.
  c = hud("level 30", kModeOnePlayer, 3);
  c.level = 30;
  life_icons(c, 3, 4, 2, 0x285E, 0x2860, 0x285F, 0x2861);
  level_icons(c, 6);
  level_number(c, 0x61D5, 0x61D6);
  out.push_back(c);
  c = hud("maze set 4: no number", kModeOnePlayer, 1);
  c.maze_set = 4;
  c.level = 2;
  life_icons(c, 1, 4, 2, 0x285E, 0x2860, 0x285F, 0x2861);
  level_icons(c, 1);
  out.push_back(c);
  // Both players have lives here, yet a nonzero scene hides them. The level icons then appear even
  // though this mode otherwise leaves them out.
  c = hud("cut-scene: no lives, no number", kModeTogether, 3, 3);
  c.scene = 2;
  c.level = 4;
  level_icons(c, 3);
  out.push_back(c);
  // Both two-player modes put player 2's icons where the level icons would go, so no level icons
  // are expected here. Player 1's five lives are again cut to four icons.
  for (const uint16_t mode : {kModeTogether, kModeTogetherSum}) {
    c = hud("player 2's icons from the right", mode, 5, 3);
    c.level = 9;
    life_icons(c, 4, 4, 2, 0x285E, 0x2860, 0x285F, 0x2861);
    life_icons(c, 3, 26, -2, 0x2088, 0x208A, 0x2089, 0x208B);
    level_number(c, 0x61D2, 0x61DF);
    out.push_back(c);
  }
  // Having no lives for player 2 does not bring the level icons back: the mode decides. The
  // different maze_rows value also moves the row, from 13 + 24 to 20 + 24.
  c = hud("player 2 without lives", kModeTogether, 1, 0);
  c.maze_rows = 0x1400;
  life_icons(c, 1, 4, 2, 0x285E, 0x2860, 0x285F, 0x2861);
  level_number(c, 0x61D2, 0x61D7);
  out.push_back(c);
  return out;
}

TEST(Panels, LivesAndLevelRowUnderTheMaze) {
  for (const HudCase& c : hud_cases()) {
    GameRig rig;
    rig.units({2});
    rig.install();
    rig.set(ram_game_mode, c.mode);
    rig.set(ram_player_lives.at(0), uint16_t(c.lives1));
    rig.set(ram_player_lives.at(1), uint16_t(c.lives2));
    rig.set(ram_level, c.level);
    rig.set(ram_scene_number, c.scene);
    rig.set(ram_maze_set, c.maze_set);
    rig.set(ram_maze_rows, c.maze_rows);
    // The buffer starts with a value that is neither blank nor a tile, so columns expected to be 0
    // must really have been written.
    for (int i = 0; i < 64; ++i) rig.ram16(ram_hud_rows.addr + 2 * uint32_t(i), 0x5555);
    fill_vram(0x7777);
    ASSERT_TRUE(rig.run(0x000E3E).finished);
    SCOPED_TRACE(c.what);
    // A row is 32 tiles of two bytes, or 64 bytes. With $0D00 the block starts at row 13 + 24 =
    // 37, which is $8940. It is four rows high: blank, top, bottom, blank, so the next untouched
    // word is at + 256.
    const uint32_t row = (c.maze_rows >> 8) + 24u;
    const uint32_t at = 0x8000 + 64 * row;
    EXPECT_EQ(GameRig::vram16(at - 2), 0x7777u);
    EXPECT_EQ(vram_words(at, 32), std::vector<uint16_t>(32, 0)) << "blank row above";
    EXPECT_EQ(vram_words(at + 192, 32), std::vector<uint16_t>(32, 0)) << "blank row below";
    EXPECT_EQ(GameRig::vram16(at + 256), 0x7777u);
    for (int col = 0; col < 32; ++col) {
      // A column without an entry must be blank, so stray tiles between the icons fail as well as
      // missing ones.
      const auto t = c.top.find(col);
      const auto b = c.bottom.find(col);
      EXPECT_EQ(GameRig::vram16(at + 64 + 2 * uint32_t(col)), t == c.top.end() ? 0 : t->second) << "top col " << col;
      EXPECT_EQ(GameRig::vram16(at + 128 + 2 * uint32_t(col)), b == c.bottom.end() ? 0 : b->second)
          << "bottom col " << col;
      EXPECT_EQ(rig.ram16(ram_hud_rows.addr + 2 * uint32_t(col)), GameRig::vram16(at + 64 + 2 * uint32_t(col)))
          << "buffer top col " << col;
    }
  }
}

// ---- banner and score line ----

void put_text(SyntheticRom& rom, uint32_t at, const char* text) { rom.put_bytes(at, text, std::strlen(text) + 1); }
std::vector<uint16_t> text_tiles(const char* text, uint16_t attr) {
  std::vector<uint16_t> out;
  // The cast to uint8_t keeps codes above $7F from turning negative. With attribute $2000, "P1"
  // becomes $223C, $221D.
  for (const char* p = text; *p; ++p) out.push_back(uint16_t((0x1EC + uint8_t(*p)) | attr));
  return out;
}

TEST(Panels, BannerOfEachGameMode) {
  struct Case {
    uint16_t mode;
    const char* text;
  };
  // Mode 0 shows the same banner as 16: it is what remains when the mode is none of 4, 8 and 12.
  for (const Case c : {Case{4, "ONE"}, Case{8, "ALT"}, Case{12, "TOG"}, Case{16, "SUM"}, Case{0, "SUM"}}) {
    GameRig rig;
    rig.units({3});
    put_text(rig.rom(), rom_banner_one, "ONE");
    put_text(rig.rom(), rom_banner_alternate, "ALT");
    put_text(rig.rom(), rom_banner_together, "TOG");
    put_text(rig.rom(), rom_banner_sum, "SUM");
    rig.install();
    rig.set(ram_game_mode, c.mode);
    // Starts from another attribute, so the test shows that the routine sets $2000 itself and
    // leaves it in RAM.
    rig.set(ram_text_attr, 0x4000);
    fill_vram(0x7777);
    ASSERT_TRUE(rig.run(0x001166).finished);
    EXPECT_EQ(rig.get(ram_text_attr), 0x2000u);
    EXPECT_EQ(vram_words(0x8080, 3), text_tiles(c.text, 0x2000)) << "mode " << c.mode;
    EXPECT_EQ(GameRig::vram16(0x8086), 0x7777u);
  }
}

// A null leader means that the middle field holds digits and is checked against middle; otherwise
// middle is ignored. The two start in different columns, the text one tile further left.
struct ScoreCase {
  const char* what;
  uint16_t mode;
  uint32_t p1, p2;
  const char* leader;     // mode 12's text at $80D8
  uint32_t middle;        // the six digits at $80DA otherwise
  bool p2_shown;
};

TEST(Panels, ScoreLineByGameMode) {
  // Four different values, so that a wrong index is visible. Maze set 12, set below, must select
  // the third one, $00070000.
  const uint32_t kHigh[4] = {0x00050000, 0x00061230, 0x00070000, 0x00080000};
  const ScoreCase kCases[] = {
      {"one player: maze set's high score", 4, 0x00001230, 0x00009990, nullptr, 0x00070000, false},
      {"taking turns", 8, 0x00001230, 0x00009990, nullptr, 0x00070000, true},
      {"leader: player 2 lower", 12, 0x00001230, 0x00000990, "P1", 0, true},
      {"leader: player 2 higher", 12, 0x00001230, 0x00009990, "P2", 0, true},
      {"leader: equal", 12, 0x00001230, 0x00001230, "EQ", 0, true},
      {"scores added", 16, 0x00001230, 0x00009990, nullptr, 0x00011220, true},
  };
  for (const ScoreCase& c : kCases) {
    GameRig rig;
    rig.units({3});
    put_text(rig.rom(), rom_leader_p1, "P1");
    put_text(rig.rom(), rom_leader_p2, "P2");
    put_text(rig.rom(), rom_leader_tie, "EQ");
    uint16_t flag_in_adder = 0;
    // Stands in for the score adder with a packed BCD sum of D1 and D2: $1230 + $9990 gives
    // $11220, where a binary sum would give $ABC0. It also samples the flag during the call, since
    // the flag is back to 0 by the time the routine returns.
    XlatFake& adder = rig.fake(0x001310, [&flag_in_adder] {
      flag_in_adder = glue_read16(ram_extra_life_off.addr);
      g_cpu.d[1] = game_bcd_add8(g_cpu.d[1], g_cpu.d[2]);
    });
    rig.install();
    rig.set(ram_game_mode, c.mode);
    rig.set(ram_maze_set, 12);
    rig.set(ram_player_score.at(0), c.p1);
    rig.set(ram_player_score.at(1), c.p2);
    for (uint16_t i = 0; i < 4; ++i) rig.set(ram_high_scores.at(i), kHigh[i]);
    fill_vram(0x7777);
    ASSERT_TRUE(rig.run(0x00123C).finished);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rig.get(ram_text_attr), 0x2000u);
    EXPECT_EQ(vram_words(0x80C4, 6), bcd_tiles(c.p1, 6, 0x2000));
    if (c.leader) {
      EXPECT_EQ(vram_words(0x80D8, 2), text_tiles(c.leader, 0x2000));
      EXPECT_EQ(GameRig::vram16(0x80DC), 0x7777u);
    } else {
      // The first column of the leader text must stay untouched when digits are printed, because
      // they begin one tile later.
      EXPECT_EQ(GameRig::vram16(0x80D8), 0x7777u);
      EXPECT_EQ(vram_words(0x80DA, 6), bcd_tiles(c.middle, 6, 0x2000));
    }
    if (c.p2_shown)
      EXPECT_EQ(vram_words(0x80EE, 6), bcd_tiles(c.p2, 6, 0x2000));
    else
      EXPECT_EQ(vram_words(0x80EE, 6), std::vector<uint16_t>(6, 0x7777));
    EXPECT_EQ(adder.calls, c.mode == 16 ? 1 : 0);
    if (c.mode == 16) {
      EXPECT_EQ(flag_in_adder, 1u) << "the adder skips its extra-life checks";
      EXPECT_EQ(rig.get(ram_extra_life_off), 0u);
      EXPECT_EQ(rig.get(ram_combined_score), c.middle);
    }
  }
}

// ---- register contracts ----

void decruncher_fake(GameRig& r) {
  // Only a length is supplied, as these rows are about registers and not about the data: 6 bytes
  // make the loaders copy three words, enough to change the registers they use.
  r.fake(0x00FD60, [] { glue_poke16(ram_pack_len.addr, 6); });
  r.set(ram_pack_out, kUnpackedAt);
}

// Each row names a routine, its address, a list of registers with their widths, and the setup it
// needs, or null for none. The lists must agree with the tests above: the loaders, for instance,
// leave a count in D0.w and an advanced pointer in A0.
const ContractRow kUnit02Rows[] = {
    {"plane A clear", 0x0008F8, "D0.w", nullptr},
    {"VRAM $E000 clear", 0x000912, "D0.w", nullptr},
    {"CRAM clear", 0x00092C, "D0.w", nullptr},
    {"sprite list", 0x000944, "A0.l", [](GameRig& r) { r.fake(0x002158); }},
    {"VDP registers", 0x000952, "A0.l D7.w",
     [](GameRig& r) {
       r.rom().put_words(rom_vdp_reg_words, {0x8B00, 0x0000});
       r.fake(0x0004E8, [] { xlat_put<16>(g_cpu.d[7], 0xEF00); });
     }},
    {"maze layouts", 0x000966, "D0.w A0.l A1.l", decruncher_fake},
    {"tiles at $0000", 0x00098E, "D0.w A0.l", decruncher_fake},
    {"tiles continuing (1)", 0x0009BE, "D0.w A0.l", decruncher_fake},
    {"tiles continuing (2)", 0x0009E2, "D0.w A0.l", decruncher_fake},
    {"tiles continuing (3)", 0x000A06, "D0.w A0.l", decruncher_fake},
    {"sprite tiles at $A000", 0x000A2A, "D0.w A0.l", decruncher_fake},
    {"options summary", 0x000D88, "",
     [](GameRig& r) {
       // The two settings differ so that both kinds of label are drawn: the padded two-tile one
       // and the three-tile one.
       r.set(ram_setting3, 8);
       r.set(ram_maze_set, 16);
     }},
    {"lives and level, one player", 0x000E3E, "",
     [](GameRig& r) {
       r.set(ram_game_mode, 4);
       r.set(ram_player_lives.at(0), 3);
       r.set(ram_level, 12);
       r.set(ram_maze_set, 8);
     }},
    {"lives and level, together", 0x000E3E, "",
     [](GameRig& r) {
       r.set(ram_game_mode, 12);
       r.set(ram_player_lives.at(0), 3);
       r.set(ram_player_lives.at(1), 2);
     }},
};

const ContractRow kUnit03Rows[] = {
    {"banner", 0x001166, "D0.w A0.l", [](GameRig& r) { r.set(ram_game_mode, 8); }},
    {"text", 0x0011B0, "A0.l",
     [](GameRig& r) {
       // The length of 3 takes in the terminating zero, which the printer needs in order to stop.
       r.rom().put_bytes(0x00B800, "HI", 3);
       g_cpu.a[0] = 0x00B800;
     }},
    {"number", 0x0011D6, "",
     [](GameRig& r) {
       r.ram32(0xFF3000, 0x00012340);
       g_cpu.a[0] = 0xFF3000;
       g_cpu.d[1] = 6;
     }},
    {"score line, mode 12", 0x00123C, "D0.w D1.l D2.l A0.l", [](GameRig& r) { r.set(ram_game_mode, 12); }},
    {"score line, mode 16", 0x00123C, "D0.w D1.l D2.l A0.l",
     [](GameRig& r) {
       r.set(ram_game_mode, 16);
       // Mode 16 is the one that calls the adder, so it needs a fake here; the rows for modes 12
       // and 4 do without.
       r.fake_add_score();
     }},
    {"score line, mode 4", 0x00123C, "D0.w D1.l D2.l A0.l", [](GameRig& r) { r.set(ram_game_mode, 4); }},
};

TEST(Unit02Contract, RegistersAsTheirRowsSay) {
  for (const ContractRow& row : kUnit02Rows) expect_contract(row);
}

TEST(Unit03Contract, RegistersAsTheirRowsSay) {
  for (const ContractRow& row : kUnit03Rows) expect_contract(row);
}

// Every routine of this issue is a row of the game's table, so a dispatch to
// its address runs its native code.
TEST(Units01To03, DispatchReachesEachRoutine) {
  struct Row {
    uint32_t address;
    RoutineFn fn;
  };
  // The pairs are spelled out here rather than derived from the table under test, so an address
  // bound to the wrong function fails.
  const Row kRows[] = {
      {0x000200, rom_000200}, {0x00033E, rom_00033E}, {0x000378, rom_000378}, {0x0003F4, rom_0003F4},
      {0x0004CA, rom_0004CA}, {0x0004E8, rom_0004E8}, {0x0008F8, rom_0008F8}, {0x000912, rom_000912},
      {0x00092C, rom_00092C}, {0x000944, rom_000944}, {0x000952, rom_000952}, {0x000966, rom_000966},
      {0x00098E, rom_00098E}, {0x0009BE, rom_0009BE}, {0x0009E2, rom_0009E2}, {0x000A06, rom_000A06},
      {0x000A2A, rom_000A2A}, {0x000D88, rom_000D88}, {0x000E3E, rom_000E3E}, {0x001166, rom_001166},
      {0x0011B0, rom_0011B0}, {0x0011D6, rom_0011D6}, {0x00123C, rom_00123C},
  };
  size_t count = 0;
  const DispatchEntry* table = game_qwimble_entries(&count);
  for (const Row& r : kRows) {
    const DispatchEntry* hit = nullptr;
    for (size_t i = 0; i < count; ++i)
      if (table[i].address == r.address) hit = &table[i];
    // Must be an ASSERT: the next line reads through hit, which is still null if the address was
    // not found.
    ASSERT_NE(hit, nullptr) << game_entry_name(r.address);
    EXPECT_EQ(hit->routine, r.fn) << game_entry_name(r.address);
  }
  // And through the dispatcher: the CRAM clear's native code runs.
  GameRig rig;
  rig.units({2});
  rig.install();
  // One nonzero colour is enough to show that the native clear ran.
  g_machine.vdp.cram[5] = 0x0EEE;
  dispatch_address(0x00092C);
  EXPECT_EQ(GameRig::cram(5), 0u);
}

}  // namespace
