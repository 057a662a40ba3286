// Unit 7: pads, Start handling and the pause, messages, the sprite list,
// the one-pixel scroll of slots 16-42, the dot count and the round reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/pad_bits.h"
#include "tests/game/game_contract.h"
#include "tests/game/game_native_rows.h"
#include "tests/game/game_rig.h"

namespace {

// Runs the routines entered at 0x002114 to 0x002320 on a simulated console and compares registers,
// RAM, VRAM and recorded calls with worked-out values. The usual test makes a new GameRig, adds
// unit 7 with its ROM bytes and fakes, calls install, fills in RAM and registers, runs one address
// and asserts that it finished before looking at results. The CPU, machine and VRAM are reached
// through globals and static calls, not through the rig object, so they must be read before
// another run changes them. The closing tests check the address-to-function table and the
// registers each entry may change.
constexpr uint32_t kDotCount = 0x002114;
constexpr uint32_t kSprites = 0x002154;
constexpr uint32_t kSpritesFromA0 = 0x002158;
constexpr uint32_t kSpriteWalk = 0x002166;
constexpr uint32_t kScrollObjects = 0x00219E;
constexpr uint32_t kBothPads = 0x0021B8;
constexpr uint32_t kReadPad = 0x0021D6;
constexpr uint32_t kStartHandling = 0x00222C;
constexpr uint32_t kStartPress = 0x00227C;
constexpr uint32_t kBareReturn = 0x0022E4;
constexpr uint32_t kMessage = 0x0022E6;
constexpr uint32_t kRoundReset = 0x002320;

// The pads' TH lines as the game's I/O set-up leaves them.
void pads_ready() {
  // These are the control registers of the two pad ports. TH has to be an output before a write to
  // a port's data register can drive the line and choose which half of the buttons is read.
  glue_write8(0xA10009, kPadThHigh);
  glue_write8(0xA1000B, kPadThHigh);
}

// The four words of hardware sprite entry p.
std::vector<uint16_t> sprite_entry(uint32_t base, int p) {
  // An entry is 8 bytes in the order Y, size and link, attributes, X. Index p counts from base, so
  // with base 0x90A0, p = 0 is the entry at that address and not the first one in the table.
  std::vector<uint16_t> w;
  for (int i = 0; i < 4; ++i) w.push_back(GameRig::vram16(base + 8 * uint32_t(p) + 2 * uint32_t(i)));
  return w;
}

// Writes these five words and nothing else. A test that cares about obj_state or obj_flag must set
// them itself, as the round reset test does.
void put_record(GameRig& rig, RamVar rec, uint16_t x, uint16_t y, uint16_t hidden, uint16_t attr, uint16_t link) {
  rig.ram16(rec.addr + obj_x, x);
  rig.ram16(rec.addr + obj_y, y);
  rig.ram16(rec.addr + obj_hidden, hidden);
  rig.ram16(rec.addr + obj_attr, attr);
  rig.ram16(rec.addr + obj_link, link);
}

// ---- the sprite list ----

TEST(Unit07Sprites, ShownRecordsLinkInOrderUntilAShownRecordEndsTheList) {
  GameRig rig;
  rig.units({7});
  rig.install();
  // Positions are in 1/32 pixel and the walk shifts them right by 5: 0x1000 >> 5 = 128, and 0x101F
  // >> 5 is 128 too, which tells shifting from rounding. The link word keeps its high byte and
  // takes the next entry's number in its low byte, so 0x0500 becomes 0x0501 and 0x0F33 becomes
  // 0x0F02.
  put_record(rig, ram_obj(0), 0x1000, 0x1000, 0, 0x8123, 0x0500);
  put_record(rig, ram_obj(1), 0x2000, 0x2000, 1, 0x0999, 0x0000);  // hidden, +14 = 0: does not end it
  put_record(rig, ram_obj(2), 0x101F, 0x101F, 0, 0x0456, 0x0F33);
  put_record(rig, ram_obj(3), 0x3000, 0x2400, 0, 0x0777, 0x0000);  // shown, +14 = 0: the end
  put_record(rig, ram_obj(4), 0x3000, 0x3000, 0, 0x0888, 0x0500);
  // Marks the fourth entry, 3 * 8 = 24 bytes in. Three records are shown up to the end of the
  // list, so the walk must stop short of this word; record 4 would overwrite it if the walk ran
  // on.
  GameRig::vram_put16(vram_sprites + 24, 0xDEAD);
  ASSERT_TRUE(rig.run(kSprites).finished);
  EXPECT_EQ(sprite_entry(vram_sprites, 0), (std::vector<uint16_t>{128, 0x0501, 0x8123, 128}));
  EXPECT_EQ(sprite_entry(vram_sprites, 1), (std::vector<uint16_t>{128, 0x0F02, 0x0456, 128}))
      << "positions are shifted, not rounded; the size byte keeps, the link replaces the low byte";
  EXPECT_EQ(sprite_entry(vram_sprites, 2), (std::vector<uint16_t>{0x2400 >> 5, 0x0000, 0x0777, 0x3000 >> 5}))
      << "the last entry: link 0 and no size bits";
  EXPECT_EQ(GameRig::vram16(vram_sprites + 24), 0xDEADu);
  // A0 is left on the record that ended the list, not on the one after it.
  EXPECT_EQ(g_cpu.a[0], ram_obj(3).addr);
  // D1 holds the next link number. It starts at 1 and goes up once per entry written, the last one
  // included, so three entries leave 4. The hidden record does not advance it.
  EXPECT_EQ(g_cpu.d[1], 4u);
}

// This entry point sets up neither the VDP address nor D1, so the caller supplies both. That lets
// a list continue part-way into the table.
TEST(Unit07Sprites, AWalkStartedAtEntryTwentyLinksFromTwentyOne) {
  GameRig rig;
  rig.units({7});
  rig.install();
  put_record(rig, ram_obj(0), 0x1100, 0x1200, 0, 0x0101, 0x0500);
  put_record(rig, ram_obj(1), 0x1300, 0x1400, 0, 0x0102, 0x0000);
  // Entry 20 lies 20 * 8 = 0xA0 bytes into the table. The walk only streams words to the VDP, so
  // the write address must be in place before it starts.
  glue_write32(hw_vdp_ctrl, hw_cmd_vram_write(0x90A0));
  g_cpu.a[0] = ram_obj(0).addr;
  // The low word is the first link, 0x15 = 21. The high word is filled with ones to show that the
  // count is kept in 16 bits: two entries later D1 is 0xFFFF0017.
  g_cpu.d[1] = 0xFFFF0015;
  ASSERT_TRUE(rig.run(kSpriteWalk).finished);
  EXPECT_EQ(sprite_entry(0x90A0, 0), (std::vector<uint16_t>{0x1200 >> 5, 0x0515, 0x0101, 0x1100 >> 5}));
  EXPECT_EQ(sprite_entry(0x90A0, 1), (std::vector<uint16_t>{0x1400 >> 5, 0x0000, 0x0102, 0x1300 >> 5}));
  EXPECT_EQ(g_cpu.d[1], 0xFFFF0017u);
}

// The first record has a nonzero link word, so the walk steps on past slot 43 and takes the first
// record of ram_objects_b as the next one. This relies on the two tables being adjacent in RAM.
TEST(Unit07Sprites, TheUploadFromSlot43RunsOnIntoTheCopyAfterTheTable) {
  GameRig rig;
  rig.units({7});
  rig.install();
  put_record(rig, ram_obj(slot_upload), 0x1000, 0x1100, 0, 0x0201, 0x0500);
  put_record(rig, ram_obj(0, ram_objects_b), 0x1200, 0x1300, 0, 0x0202, 0x0000);
  g_cpu.a[0] = ram_obj(slot_upload).addr;
  ASSERT_TRUE(rig.run(kSpritesFromA0).finished);
  EXPECT_EQ(sprite_entry(vram_sprites, 0), (std::vector<uint16_t>{0x1100 >> 5, 0x0501, 0x0201, 0x1000 >> 5}));
  EXPECT_EQ(sprite_entry(vram_sprites, 1), (std::vector<uint16_t>{0x1300 >> 5, 0x0000, 0x0202, 0x1200 >> 5}));
  EXPECT_EQ(g_cpu.a[0], ram_objects_b.addr);
}

// One pixel is 0x20 in object units. Slots 15 and 43 are filled as well, as fences on either side
// of the range that must keep their values.
TEST(Unit07Sprites, SlotsSixteenToFortyTwoMoveUpOnePixel) {
  GameRig rig;
  rig.units({7});
  rig.install();
  for (uint16_t s = 15; s <= 43; ++s) rig.set_obj(s, obj_y, uint16_t(0x1000 + s));
  // Less than one pixel from zero, so the subtraction wraps: 0x0010 - 0x20 = 0xFFF0. The routine
  // must neither clamp nor skip such a slot.
  rig.set_obj(30, obj_y, 0x0010);
  ASSERT_TRUE(rig.run(kScrollObjects).finished);
  for (uint16_t s = 15; s <= 43; ++s) {
    const uint16_t before = s == 30 ? 0x0010 : uint16_t(0x1000 + s);
    const bool moved = s >= slot_scrolled_first && s <= slot_scrolled_last;
    EXPECT_EQ(rig.obj(s, obj_y), moved ? uint16_t(before - 0x20) : before) << "slot " << s;
  }
  // A DBRA-style loop ends with its counter word at -1, and the caller sees that value in D0.
  EXPECT_EQ(g_cpu.d[0] & 0xFFFF, 0xFFFFu);
}

// ---- the pads ----

struct PadCase {
  const char* what;
  uint16_t buttons;  // kPad* bits held on the port read
  bool six_button_late;  // a six-button pad past its third TH edge: TH low reads bits 0-3 set
  // Any nonzero value counts as demo; the cases use 1 and 3. The result is then masked down to the
  // Start bit, which also removes the 0x7E00 left over from the bus request: 0x7E90 becomes
  // 0x0080.
  uint16_t demo;
  uint16_t d0_word;  // D0's low word on return
};

TEST(Unit07Pads, OnePadThroughThePortWithTheZ80Stopped) {
  const PadCase cases[] = {
      {"left, B and Start", kPadLeft | kPadB | kPadStart, false, 0, 0x7E00 | btn_left | btn_b | btn_start},
      {"every button", 0xFF, false, 0, 0x7EFF},
      {"A and Start only", kPadA | kPadStart, false, 0, 0x7E00 | btn_a | btn_start},
      {"demo: Start and B give Start alone", kPadStart | kPadB, false, 1, 0x0080},
      {"demo: B alone gives nothing", kPadB, false, 3, 0x0000},
      // TH low answers with bits 2 and 3 set: A and Start read as released;
      // the rest is the TH-high read as it stands (here B and Z in bits 4 and 0).
      {"TH-low bits 2 and 3 set", kPadStart | kPadA | kPadB | kPadZ, true, 0, 0x7E00 | 0x11},
  };
  for (const PadCase& c : cases) {
    GameRig rig;
    rig.units({7});
    // The bus request leaves the word it last read in D0 ($7E00: bit 8 clear).
    XlatFake& bus = rig.fake(GameRig::kBusRequest, [] {
      // The fake really takes the bus. Without this write, the later check that busreq is 0 would
      // pass even if the routine never released it.
      glue_write16(hw_z80_busreq, 0x0100);
      xlat_put<16>(g_cpu.d[0], 0x7E00);
    });
    rig.install();
    pads_ready();
    if (c.six_button_late) {
      machine_set_pad_type(0, 1);
      // TH is raised first so that the routine's own TH-low write makes a falling edge. The edge
      // count is set last, after this write, so that nothing done here can shift it.
      glue_write8(hw_pad1_data, kPadThHigh);
      machine_set_pad_bits(0, c.buttons);
      g_machine.bus.th_count[0] = 3;  // the routine's TH-low write is the fourth edge
    } else {
      machine_set_pad_bits(0, c.buttons);
    }
    rig.set(ram_pad_port, hw_pad1_data);
    rig.set(ram_demo_flag, c.demo);
    // The patterns show what is preserved: D0 keeps its high word 0x1234 while its low word takes
    // the result, and D1, D2 and A1 must come back whole from the MOVEM pair.
    g_cpu.d[0] = 0x12340000;
    g_cpu.d[1] = 0x11111111;
    g_cpu.d[2] = 0x22222222;
    g_cpu.a[1] = 0x00AAAAAA;
    ASSERT_TRUE(rig.run(kReadPad).finished) << c.what;
    EXPECT_EQ(bus.calls, 1) << c.what;
    EXPECT_EQ(g_cpu.d[0], 0x12340000u | c.d0_word) << c.what;
    EXPECT_EQ(g_machine.bus.busreq, 0) << c.what << ": the Z80 bus is released";
    EXPECT_EQ(g_cpu.d[1], 0x11111111u) << c.what;
    EXPECT_EQ(g_cpu.d[2], 0x22222222u) << c.what;
    EXPECT_EQ(g_cpu.a[1], 0x00AAAAAAu) << c.what;
    // The flags do not depend on the buttons. The last instruction to set them is the move of zero
    // that releases the bus; the MOVEM and RTS after it leave them alone.
    EXPECT_EQ(g_cpu.sr & 0x0F, kSrZ) << c.what << ": Z set, N, V and C clear";
  }
}

// Cycle totals matter as well as results here, since the NOPs give the pad time to settle after TH
// changes. Dropping them or merging them into one instruction would alter both counts.
TEST(Unit07Pads, TheSixNopsAreInstructionsOfFourCycles) {
  GameRig rig;
  rig.units({7});
  rig.fake(GameRig::kBusRequest);
  rig.install();
  pads_ready();
  rig.set(ram_pad_port, hw_pad1_data);
  const GameRun r = rig.run(kReadPad);
  ASSERT_TRUE(r.finished);
  // MOVEM, the fake's RTS and the JSR, MOVEA, the TH-low write, 3 NOPs, the
  // read, 3 NOPs, the TH-high write, ASL, MOVE, the read, ANDI, BEQ, ANDI,
  // ANDI, OR, NOT, TST, BEQ, the bus release, MOVEM, RTS.
  EXPECT_EQ(r.insns, 27u);
  const uint32_t nops = 6 * kXlatNop;
  // The terms follow the order of the instruction list above. NOT on a data register is charged
  // with the CLR constant, as both take the same time.
  EXPECT_EQ(r.cycles, xlat_movem_push_charge(3) + kXlatRts + kXlatJsrAbsW + kChMoveaL_D16_An + kChMoveW_Imm_Ind + nops +
                          kChMoveW_Ind_Dn + kChMoveW_Imm_Ind + xlat_shift_charge(8, 2) + kChMove_Dn_Dn +
                          kChMoveW_Ind_Dn + kChImmW_Dn + kXlatBcc + 2 * kChImmW_Dn + kChOpW_Dn_Dn + kChClrW_Dn +
                          kChTstW_D16 + kXlatBcc + kChMoveW_Imm_AbsL + xlat_movem_pop_charge(3) + kXlatRts);
}

// The pads hold different buttons, left (0x04) and B (0x10), so 0x14 can only come from combining
// two reads. Pad 2 is read last, which is why ram_pad_port ends on its port.
TEST(Unit07Pads, BothPadsOred) {
  GameRig rig;
  rig.units({7});
  rig.fake_bus_request();
  rig.install();
  pads_ready();
  GameRig::pad(0, btn_left);
  GameRig::pad(1, btn_b);
  g_cpu.d[0] = 0xAAAA0000;
  g_cpu.d[1] = 0x5555AAAA;
  ASSERT_TRUE(rig.run(kBothPads).finished);
  EXPECT_EQ(g_cpu.d[0], 0xAAAA0014u);
  EXPECT_EQ(g_cpu.d[1], 0x5555AAAAu);
  EXPECT_EQ(rig.get(ram_pad_port), hw_pad2_data);
  EXPECT_EQ(g_machine.bus.busreq, 0);
}

// ---- Start handling and the pause ----

constexpr uint8_t kPauseText[] = "PAUSE";

// Shared start state for the Start tests: unit 7, a sound fake that logs its commands, and the
// pause text in ROM. Each case builds its own, so latches and logged sounds cannot leak from one
// case to the next.
struct StartRig {
  GameRig rig;
  GameRig::SoundLog* sound = nullptr;
  StartRig() {
    rig.units({7});
    sound = &rig.fake_sound();
    rig.rom().put_bytes(rom_pause_text, kPauseText, sizeof kPauseText);
    rig.install();
    rig.set(ram_door_row, 0x1800);
    rig.set(ram_vscroll, 0x0180);
    rig.set(ram_text_attr, 0xA000);
    // A value that is neither pad's port, so a test can tell whether the routine wrote the port at
    // all.
    rig.set(ram_pad_port, 0x00123456);
    // Each Y word carries its slot number, so a saved word shows which slot it came from. The loop
    // goes one slot beyond the scrolled range to catch a copy that runs too far.
    for (uint16_t s = slot_scrolled_first; s <= slot_scrolled_last + 1; ++s) {
      rig.set_obj(s, obj_y, uint16_t(0x3000 + s));
      rig.set_obj(s, obj_hidden, 1);
    }
  }
};

struct StartCase {
  const char* what;
  // In mode 8 turn picks the pad to examine. In modes 12 and 16 paused_before matters: pad 2 is
  // examined only while the pause state is still zero after pad 1 has been handled.
  uint16_t mode, turn, paused_before;
  uint16_t latch1, latch2;
  // An examined latch is cleared whether or not Start (0x80) was in it; one not examined keeps its
  // value. In mode 4, latches 0x10 and 0x80 end as 0 and 0x80.
  uint16_t latch1_after, latch2_after;
  uint32_t port;  // 0: no pause entered
};

TEST(Unit07Start, LatchesExaminedByModeAndTurn) {
  const StartCase cases[] = {
      {"mode 4: pad 1 only", 4, 0, 0, 0x10, 0x80, 0, 0x80, 0},
      {"mode 4: pad 1 pauses", 4, 0, 0, 0x90, 0x80, 0, 0x80, hw_pad1_data},
      {"mode 8, player 1's turn: pad 1 only", 8, 0, 0, 0x10, 0x80, 0, 0x80, 0},
      {"mode 8, player 2's turn: pad 2 only", 8, 1, 0, 0x80, 0x10, 0x80, 0, 0},
      {"mode 8, player 2's turn: pad 2 pauses", 8, 1, 0, 0x80, 0x80, 0x80, 0, hw_pad2_data},
      {"mode 12: both, no Start", 12, 0, 0, 0x10, 0x20, 0, 0, 0},
      {"mode 12: pad 2 pauses", 12, 1, 0, 0x10, 0x90, 0, 0, hw_pad2_data},
      {"mode 16: pad 2 pauses", 16, 0, 0, 0x10, 0x90, 0, 0, hw_pad2_data},
      {"mode 12: pad 1 pauses, pad 2 not examined", 12, 0, 0, 0x80, 0x80, 0, 0x80, hw_pad1_data},
      {"mode 16: already paused, pad 2 not examined", 16, 0, 3, 0x10, 0x80, 0, 0x80, 0},
  };
  for (const StartCase& c : cases) {
    StartRig s;
    s.rig.set(ram_game_mode, c.mode);
    s.rig.set(ram_current_player, c.turn);
    s.rig.set(ram_pause_state, c.paused_before);
    s.rig.set(ram_player_pad.at(0), c.latch1);
    s.rig.set(ram_player_pad.at(1), c.latch2);
    ASSERT_TRUE(s.rig.run(kStartHandling).finished) << c.what;
    EXPECT_EQ(s.rig.get(ram_player_pad.at(0)), c.latch1_after) << c.what;
    EXPECT_EQ(s.rig.get(ram_player_pad.at(1)), c.latch2_after) << c.what;
    // A pause must set all three together: state 1, the port of the pad that pressed, and a single
    // pause sound. Otherwise state and port keep their starting values and no sound is sent.
    if (c.port) {
      EXPECT_EQ(s.rig.get(ram_pause_state), 1u) << c.what;
      EXPECT_EQ(s.rig.get(ram_pad_port), c.port) << c.what;
      EXPECT_EQ(s.sound->commands, (std::vector<uint8_t>{snd_pause})) << c.what;
    } else {
      EXPECT_EQ(s.rig.get(ram_pause_state), c.paused_before) << c.what;
      EXPECT_EQ(s.rig.get(ram_pad_port), 0x00123456u) << c.what;
      EXPECT_TRUE(s.sound->commands.empty()) << c.what;
    }
  }
}

// Calls the inner entry directly, with the latch in D0 and the pressing pad's port in D1, as the
// Start handling passes them.
TEST(Unit07Start, PauseShowsTheMessageAndSavesTheYWords) {
  StartRig s;
  g_cpu.d[0] = 0x0080;
  g_cpu.d[1] = hw_pad2_data;
  ASSERT_TRUE(s.rig.run(kStartPress).finished);
  EXPECT_EQ(s.sound->commands, (std::vector<uint8_t>{snd_pause}));
  EXPECT_EQ(s.rig.get(ram_pause_state), 1u);
  EXPECT_EQ(s.rig.get(ram_pad_port), hw_pad2_data);
  // Y = $1800 - ($0180 - $100) + $380.
  const uint16_t y = 0x1B00;
  for (uint16_t i = 0; i < 5; ++i) {
    const uint16_t slot = uint16_t(slot_message + i);
    // Tile numbers are the character code less 0x20 plus 0x20C. For P that is 0x50 + 0x1EC =
    // 0x23C, and with the attribute bits 0xA23C. Characters sit 0x100 apart, which is 8 pixels.
    EXPECT_EQ(s.rig.obj(slot, obj_attr), uint16_t(0xA000 | (kPauseText[i] + 0x20C - 0x20))) << "character " << i;
    EXPECT_EQ(s.rig.obj(slot, obj_x), uint16_t(0x1D80 + 0x100 * i));
    EXPECT_EQ(s.rig.obj(slot, obj_y), y);
    EXPECT_EQ(s.rig.obj(slot, obj_hidden), 0u);
  }
  EXPECT_EQ(s.rig.obj(slot_message + 5, obj_hidden), 1u);
  for (uint16_t i = 0; i < ram_pause_saved_y.count; ++i) {
    const uint16_t slot = uint16_t(slot_scrolled_first + i);
    // The message is placed before the Y words are saved, so the first five saved words hold the
    // message's own Y. Slot 21 onwards keep their earlier values, such as 0x3015 for slot 21.
    EXPECT_EQ(s.rig.get(ram_pause_saved_y.at(i)), i < 5 ? y : uint16_t(0x3000 + slot)) << "slot " << slot;
  }
  EXPECT_EQ(s.rig.ram16(ram_pause_saved_y.at(0).addr + 2 * ram_pause_saved_y.count), 0u) << "27 words, no more";
}

// In the demo, Start does not pause: the flag goes from 2 to 4, while the pause state, sound and
// message records stay as they were. The latch is still used up.
TEST(Unit07Start, DemoStartAsksToLeaveTheDemo) {
  StartRig s;
  s.rig.set(ram_demo_flag, 2);
  s.rig.set(ram_game_mode, kModeOnePlayer);
  s.rig.set(ram_player_pad.at(0), 0x80);
  ASSERT_TRUE(s.rig.run(kStartHandling).finished);
  EXPECT_EQ(s.rig.get(ram_demo_flag), 4u);
  EXPECT_EQ(s.rig.get(ram_pause_state), 0u);
  EXPECT_EQ(s.rig.get(ram_player_pad.at(0)), 0u);
  EXPECT_EQ(s.sound->fake->calls, 0);
  EXPECT_EQ(s.rig.obj(slot_message, obj_hidden), 1u);
}

TEST(Unit07Start, StartReleasedChangesNothing) {
  StartRig s;
  // Every bit is set except bit 7, so the routine must test the Start bit alone and not the whole
  // byte, word or long.
  g_cpu.d[0] = 0xFFFFFF7F;
  g_cpu.d[1] = hw_pad1_data;
  g_cpu.d[2] = 0x22222222;
  const M68kState before = g_cpu;
  ASSERT_TRUE(s.rig.run(kStartPress).finished);
  EXPECT_EQ(s.rig.get(ram_pause_state), 0u);
  EXPECT_EQ(s.rig.get(ram_pad_port), 0x00123456u);
  EXPECT_EQ(s.sound->fake->calls, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g_cpu.d[i], before.d[i]) << "D" << i;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g_cpu.a[i], before.a[i]) << "A" << i;
  EXPECT_EQ(s.rig.obj(slot_message, obj_y), 0x3000u + slot_message);
}

// ---- messages ----

TEST(Unit07Message, ASpaceTakesNoRecordButMovesOn) {
  GameRig rig;
  rig.units({7});
  const uint8_t text[] = {0x41, 0x20, 0x42, 0x00};
  rig.rom().put_bytes(0x01B000, text, sizeof text);
  rig.install();
  rig.set(ram_text_attr, 0x6000);
  // The records begin hidden and full of 0x5555, so a field the routine writes can be told from
  // one it leaves. The link word must survive, because the sprite walk takes the size bits and the
  // end of the list from it.
  for (uint16_t s = 16; s < 19; ++s) put_record(rig, ram_obj(s), 0x5555, 0x5555, 1, 0x5555, 0x0500);
  g_cpu.a[0] = ram_obj(16).addr;
  g_cpu.a[1] = 0x01B000;
  g_cpu.d[0] = 0xABCD1D80;
  g_cpu.d[1] = 0x00001234;
  ASSERT_TRUE(rig.run(kMessage).finished);
  EXPECT_EQ(rig.obj(16, obj_attr), 0x622Du);
  EXPECT_EQ(rig.obj(16, obj_x), 0x1D80u);
  EXPECT_EQ(rig.obj(16, obj_y), 0x1234u);
  EXPECT_EQ(rig.obj(16, obj_hidden), 0u);
  EXPECT_EQ(rig.obj(17, obj_attr), 0x622Eu);
  // The space moved X on by 0x100 without using a record: A is at 0x1D80, the gap at 0x1E80 and B
  // at 0x1F80. B therefore lands in slot 17, straight after A.
  EXPECT_EQ(rig.obj(17, obj_x), 0x1F80u);
  EXPECT_EQ(rig.obj(17, obj_hidden), 0u);
  EXPECT_EQ(rig.obj(18, obj_attr), 0x5555u) << "no third record";
  EXPECT_EQ(rig.obj(18, obj_hidden), 1u);
  EXPECT_EQ(rig.obj(16, obj_link), 0x0500u);
  EXPECT_EQ(g_cpu.a[0], ram_obj(18).addr);
  // A1 ends one past the zero terminator and A0 on the first unused record, so a caller could
  // carry on from either. D0 holds the next X in its low word, with its high word untouched.
  EXPECT_EQ(g_cpu.a[1], 0x01B004u);
  EXPECT_EQ(g_cpu.d[0], 0xABCD2080u);
  EXPECT_EQ(g_cpu.d[2], 0x20Cu);
  EXPECT_EQ(g_cpu.d[3], 0u);
}

// ---- the dot count ----

TEST(Unit07Dots, CountAndThresholds) {
  struct Case {
    const char* what;
    std::vector<uint16_t> words;  // name-table words from VRAM $8000 on; the rest 0
    uint16_t count, second, first;
  };
  // 150 dots, 48 power dots, three with flag bits and one in the last word: 202.
  std::vector<uint16_t> maze200;
  for (int i = 0; i < 150; ++i) maze200.push_back(cell_dot);
  for (int i = 0; i < 30; ++i) maze200.push_back(0x0003);
  for (int i = 0; i < 48; ++i) maze200.push_back(cell_power);
  maze200.push_back(0x8001);  // priority bit, tile 1
  maze200.push_back(0x7802);  // palette and flips, tile 2
  // Not a dot tile, and neither are the thirty words of 0x0003. The count compares the tile number
  // with the flag bits masked off, so 0x8001, 0x7802 and 0x0801 count: 150 + 48 + 3 + 1 = 202.
  maze200.push_back(0x01DE);
  maze200.push_back(0x0801);  // horizontal flip, tile 1
  maze200.resize(2048 - 1, 0x0010);
  maze200.push_back(cell_dot);  // the 2,048th word counts too
  const Case cases[] = {
      {"202 dot tiles", maze200, 202, 152, 41},
      {"ten dots: thresholds wrap", std::vector<uint16_t>(10, cell_dot), 10, uint16_t(10 - 50), uint16_t(10 - 161)},
  };
  for (const Case& c : cases) {
    GameRig rig;
    rig.units({7});
    rig.install();
    // All 2,048 words are written, with zeros after the listed ones, so tiles from the previous
    // case cannot add to the count.
    for (uint32_t i = 0; i < 2048; ++i)
      GameRig::vram_put16(vram_maze_names + 2 * i, i < c.words.size() ? c.words[i] : 0);
    GameRig::vram_put16(vram_maze_names + 4096, cell_dot);  // past the table: not counted
    ASSERT_TRUE(rig.run(kDotCount).finished);
    EXPECT_EQ(rig.get(ram_dot_count), c.count) << c.what;
    EXPECT_EQ(rig.get(ram_bonus_threshold.at(1)), c.second) << c.what;
    EXPECT_EQ(rig.get(ram_bonus_threshold.at(0)), c.first) << c.what;
    EXPECT_EQ(g_cpu.d[0] & 0xFFFF, 0xFFFFu);
  }
}

TEST(Unit07Dots, TwoHundredDotsGiveTheThresholds150And39) {
  GameRig rig;
  rig.units({7});
  // Six full rows of 32 dots make 192, and the eight power dots bring the total to 200. The 0x0003
  // tile placed later must not change it.
  rig.draw_maze({std::string(32, '.'), std::string(32, '.'), std::string(32, '.'), std::string(32, '.'),
                 std::string(32, '.'), std::string(32, '.'), std::string(8, 'o') + std::string(24, '#')});
  rig.install();
  GameRig::set_name(31, 20, 0x0003);
  ASSERT_TRUE(rig.run(kDotCount).finished);
  EXPECT_EQ(rig.get(ram_dot_count), 200u);
  EXPECT_EQ(rig.get(ram_bonus_threshold.at(1)), 150u);
  EXPECT_EQ(rig.get(ram_bonus_threshold.at(0)), 39u);
}

// ---- the round reset ----

struct ResetCase {
  const char* what;
  uint16_t level, maze;
  // Signed: it is added to the start of the maze layout, so -0x10 leaves A1 sixteen bytes below
  // it.
  int16_t layout_offset;
  // Compared as a signed number. 0xFFFF counts as -1 and gives the longest timer in these cases,
  // not the 160 that a large unsigned value would give.
  uint16_t w;
  // The level less one, held at 3 from level 4 upwards: level 2 uses entry 1, and levels 4 and 9
  // both use entry 3.
  int den_index;  // entry of the enemy tables
  // 160, plus 8 for each step that w lies below 30. For w = 10 that is 160 + 20 * 8 = 320, for 29
  // it is 168, and for 30 or 40 it stays 160.
  uint16_t timer;
};

TEST(Unit07RoundReset, EveryWordAndByteOfTheRound) {
  const ResetCase cases[] = {
      {"level 1, w 10", 1, 0, 0x0123, 10, 0, 320},
      {"level 2, w 30", 2, 3, 0x0040, 30, 1, 160},
      {"level 4, w 40", 4, 1, -0x10, 40, 3, 160},
      {"level 9, w 29", 9, 2, 0x0000, 29, 3, 168},
      {"level 3, negative w", 3, 0, 0x0010, 0xFFFF, 2, 31 * 8 + 160},
  };
  for (const ResetCase& c : cases) {
    GameRig rig;
    rig.units({7});
    for (int t = 0; t < 3; ++t)
      for (int i = 0; i < 4; ++i) rig.rom().put16(rom_den_counters[t] + 2 * uint32_t(i), uint16_t(0x100 * (t + 1) + i));
    // A maze's table entry is 4 bytes, the layout offset followed by w, hence the factor of 4 on
    // the maze number.
    rig.rom().put16(rom_maze_table + 4 * c.maze, uint16_t(c.layout_offset));
    rig.rom().put16(rom_maze_table + 4 * c.maze + 2, c.w);
    rig.install();
    // Everything the reset writes starts as garbage.
    for (uint32_t a = 0xFF0000; a < 0xFF0030; a += 2) rig.ram16(a, 0x5555);
    for (uint32_t a = 0xFF1040; a < 0xFF10F0; a += 2) rig.ram16(a, 0x5555);
    for (uint32_t a = 0xFF2A00; a < 0xFF2A70; a += 2) rig.ram16(a, 0x5555);
    for (uint16_t s = slot_enemy0; s <= slot_bonus; ++s)
      put_record(rig, ram_obj(s), 0x5555, 0x5555, 0x5555, 0x5555, 0x5555);
    for (uint16_t s = slot_enemy0; s <= slot_bonus; ++s) {
      rig.set_obj(s, obj_state, 0x5555);
      rig.set_obj(s, obj_flag, 0x5555);
    }
    // The inputs are set after the garbage fill, so that the fill cannot overwrite them.
    rig.set(ram_level, c.level);
    rig.set(ram_maze, c.maze);
    ASSERT_TRUE(rig.run(kRoundReset).finished) << c.what;
    SCOPED_TRACE(c.what);
    for (uint16_t i = 0; i < 4; ++i) {
      const uint16_t s = uint16_t(slot_enemy0 + i);
      EXPECT_EQ(rig.obj(s, obj_state), i == 0 ? 0u : 1u) << "slot " << s;
      EXPECT_EQ(rig.obj(s, obj_flag), 0u) << "slot " << s;
      EXPECT_EQ(rig.obj(s, obj_hidden), 0u) << "slot " << s;
      EXPECT_EQ(rig.obj(s, obj_x), 0x5555u) << "slot " << s;
    }
    for (uint16_t s : {39, 41, 42}) EXPECT_EQ(rig.obj(s, obj_hidden), 1u) << "slot " << s;
    // Slots 38 and 40 lie between slots that the reset hides, and it must leave them alone. Hiding
    // the whole run from 39 to 42 in one loop would fail here.
    for (uint16_t s : {38, 40}) EXPECT_EQ(rig.obj(s, obj_hidden), 0x5555u) << "slot " << s;
    EXPECT_EQ(rig.get(ram_player_progress.at(0)), 0x80u);
    EXPECT_EQ(rig.get(ram_player_progress.at(1)), 0x80u);
    EXPECT_EQ(rig.get(ram_player_dir.at(0)), uint32_t(dir_left));
    EXPECT_EQ(rig.get(ram_player_dir.at(1)), uint32_t(dir_right));
    const uint16_t progress[4] = {0x80, 0, 0, 0}, dirs[4] = {dir_left, dir_up, dir_up, dir_up};
    for (uint16_t i = 0; i < 4; ++i) {
      EXPECT_EQ(rig.get(ram_enemy_progress.at(i)), progress[i]) << "enemy " << i;
      EXPECT_EQ(rig.get(ram_enemy_dir.at(i)), dirs[i]) << "enemy " << i;
      // Enemy 0 starts with no den count. Enemies 1 to 3 each read their own table, whose test
      // values hold table and entry: enemy 2 at level 4 gets 0x0203.
      EXPECT_EQ(rig.get(ram_enemy_den.at(i)), i == 0 ? 0u : uint32_t(0x100 * i + c.den_index)) << "enemy " << i;
      EXPECT_EQ(rig.get(ram_enemy_wander.at(i)), 0x1Eu) << "enemy " << i;
    }
    EXPECT_EQ(rig.get(ram_timer), c.timer);
    EXPECT_EQ(g_cpu.a[1], uint32_t(ram_maze_layout.addr + c.layout_offset));
    for (uint32_t a : {0xFF10E4u, 0xFF10E2u, 0xFF104Au, 0xFF106Cu, 0xFF10D4u, 0xFF10DCu, 0xFF0026u})
      EXPECT_EQ(rig.ram16(a), 0u) << std::hex << "word $" << a;
    EXPECT_EQ(rig.get(ram_blink_counter), 8u);
    EXPECT_EQ(rig.get(ram_vscroll), 0x100u);
    EXPECT_EQ(rig.get(ram_scroll_request), 1u);
    EXPECT_EQ(rig.get(ram_opening_countdown), 600u);
    EXPECT_EQ(rig.get(ram_reversal_countdown), 0x654u);
    for (uint32_t a : {0xFF2A68u, 0xFF2A67u, 0xFF1090u, 0xFF1091u}) EXPECT_EQ(rig.ram8(a), 0u) << std::hex << "$" << a;
    // Neighbours of the bytes keep their values.
    EXPECT_EQ(rig.ram8(0xFF2A66), 0x55u);
    EXPECT_EQ(rig.ram8(0xFF2A69), 0x55u);
    // The reset does not touch whose turn it is, so the garbage value is still there.
    EXPECT_EQ(rig.get(ram_current_player), 0x5555u);
  }
}

// ---- the entry table, the bare return, the register contract ----

TEST(Unit07Table, EveryEntryDispatchesToItsNativeRoutine) {
  // Pairs each address with the function that must serve it. A new entry point needs a row here as
  // well as its constant above.
  expect_native_rows({{kDotCount, rom_002114},
                      {kSprites, rom_002154},
                      {kSpritesFromA0, rom_002158},
                      {kSpriteWalk, rom_002166},
                      {kScrollObjects, rom_00219E},
                      {kBothPads, rom_0021B8},
                      {kReadPad, rom_0021D6},
                      {kStartHandling, rom_00222C},
                      {kStartPress, rom_00227C},
                      {kBareReturn, rom_0022E4},
                      {kMessage, rom_0022E6},
                      {kRoundReset, rom_002320}});
}

TEST(Unit07Table, TheSharedReturnIsAPlainReturn) {
  GameRig rig;
  rig.units({7});
  rig.install();
  const GameRun r = rig.run(kBareReturn);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.insns, 1u);
  EXPECT_EQ(r.cycles, kXlatRts);
}

// One list for three entries: a hidden record to skip, one to link and one that ends the list. A0
// and D1 matter just to the entries that take them as input; the others load their own.
void arrange_list(GameRig& r) {
  put_record(r, ram_obj(0), 0x1000, 0x1000, 1, 0x0101, 0x0000);
  put_record(r, ram_obj(1), 0x1000, 0x1000, 0, 0x0101, 0x0500);
  put_record(r, ram_obj(2), 0x1000, 0x1000, 0, 0x0101, 0x0000);
  g_cpu.a[0] = ram_obj(0).addr;
  g_cpu.d[1] = 7;
}
// Bit 7 in a latch is Start, so the rows choose their path by value: 0x10 and 0x20 never pause,
// while 0x80 does if that pad is examined in the given mode.
void arrange_start(GameRig& r, uint16_t mode, uint16_t latch1, uint16_t latch2) {
  r.fake_sound();
  r.rom().put_bytes(rom_pause_text, kPauseText, sizeof kPauseText);
  r.set(ram_game_mode, mode);
  r.set(ram_player_pad.at(0), latch1);
  r.set(ram_player_pad.at(1), latch2);
}

// The third field names the registers an entry may change and how wide the change is; an empty
// string means none. Entries with several paths have a row for each: pausing adds D3, D4, A0 and
// A1 because it goes through the message routine, while the path without Start leaves them alone.
const ContractRow kUnit07Rows[] = {
    {"dot count", kDotCount, "D0.w D1.w D2.l", [](GameRig& r) { r.draw_maze({"#.o."}); }},
    {"sprite list", kSprites, "D0.w D1.l A0.l", arrange_list},
    {"sprite list from A0", kSpritesFromA0, "D0.w D1.l A0.l", arrange_list},
    {"sprite walk", kSpriteWalk, "D0.w D1.w A0.l", arrange_list},
    {"scroll slots 16-42", kScrollObjects, "D0.w A0.l", nullptr},
    {"both pads", kBothPads, "D0.w",
     [](GameRig& r) {
       r.fake_bus_request();
       GameRig::pad(0, btn_up);
     }},
    {"one pad", kReadPad, "D0.w",
     [](GameRig& r) {
       r.fake_bus_request();
       r.set(ram_pad_port, hw_pad1_data);
     }},
    {"one pad, demo", kReadPad, "D0.w",
     [](GameRig& r) {
       r.fake_bus_request();
       r.set(ram_pad_port, hw_pad2_data);
       r.set(ram_demo_flag, 1);
     }},
    {"Start handling, no Start", kStartHandling, "D0.w D1.l D2.w",
     [](GameRig& r) { arrange_start(r, kModeTogether, 0x10, 0x20); }},
    {"Start handling, pause", kStartHandling, "D0.w D1.l D2.l D3.l D4.w A0.l A1.l",
     [](GameRig& r) { arrange_start(r, kModeTogetherSum, 0x00, 0x80); }},
    {"Start handling, mode 4", kStartHandling, "D0.w D1.l D2.w",
     [](GameRig& r) { arrange_start(r, kModeOnePlayer, 0x00, 0x80); }},
    {"Start press, demo", kStartPress, "",
     [](GameRig& r) {
       r.set(ram_demo_flag, 1);
       g_cpu.d[0] = 0x80;
     }},
    {"Start press, released", kStartPress, "", [](GameRig&) { g_cpu.d[0] = 0x7F; }},
    {"bare return", kBareReturn, "", nullptr},
    {"message", kMessage, "D0.w D2.l D3.l D4.w A0.l A1.l",
     [](GameRig& r) {
       r.rom().put_bytes(rom_pause_text, kPauseText, sizeof kPauseText);
       g_cpu.a[0] = ram_obj(slot_message).addr;
       g_cpu.a[1] = rom_pause_text;
     }},
    {"round reset", kRoundReset, "D0.l D1.l A0.l A1.l", [](GameRig& r) { r.set(ram_level, 6); }},
};

TEST(Unit07Contract, RegistersAsTheirRowsSay) {
  for (const ContractRow& row : kUnit07Rows) expect_contract(row);
}

}  // namespace
