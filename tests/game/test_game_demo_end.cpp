// The attract demo's set-up ($00F666), the end-of-demo screen ($00F770) and
// the end screen ($00F84C).
#include <gtest/gtest.h>

#include <vector>

#include "core/driver.h"
#include "tests/game/game_rig.h"
#include "tests/game/screen_fakes.h"

namespace {

// Checks three screen routines of the attract sequence by running them with the routines they call
// replaced by logging fakes. The fakes record call order and the state seen on entry; afterwards
// the tests compare RAM, VRAM, CRAM and VDP registers with values seeded beforehand. Seeds, ROM
// contents and fakes have to be in place before install and run. The demo set-up ends by unwinding
// into an idle loop, while the other two run to a return or to a faked next screen.
constexpr uint32_t kDemo = 0x00F666;
constexpr uint32_t kDemoEnd = 0x00F770;
constexpr uint32_t kEndScreen = 0x00F84C;
constexpr uint32_t kTitle = 0x00F086;
constexpr uint32_t kToOptions = 0x00F8F8;

TEST(AttractDemo, SetsUpTheGameAndParksInTheIdleLoop) {
  GameRig rig;
  rig.units({18});
  rig.use_game_pc_hook();
  ScreenLog log;
  fake_screen_neighbours(rig, log, {0x000944, 0x00092C, 0x0008F8, 0x000AB2, 0x000B46, 0x000C8A, 0x000FD0});
  // The maze layout sees the settings already made.
  uint16_t flag_at_maze = 0, mode_at_maze = 0;
  // Has its own fake because it samples RAM as well. It must add itself to the log, or the order
  // checked below would have a gap.
  rig.fake(0x000966, [&] {
    log.calls.push_back(0x000966);
    flag_at_maze = glue_peek16(ram_demo_flag.addr);
    mode_at_maze = glue_peek16(ram_game_mode.addr);
  });
  // The round reset leaves its own values where the demo sets its own after.
  rig.fake(0x002320, [&] {
    log.calls.push_back(0x002320);
    // 0x5555 is a marker: if the demo set its values before the reset and not after, the marker
    // would survive to the checks at the end.
    for (const RamVar v : {ram_round_state, ram_current_player, ram_dots_eaten, ram_round_started, ram_game_over,
                           ram_seconds})
      glue_poke16(v.addr, 0x5555);
    glue_poke32(ram_p1_score.addr, 0x12345678);
    glue_poke16(ram_obj_field(slot_player1, obj_flag).addr, 0x5555);
  });
  for (uint32_t i = 0; i < kObjCount * kObjSize; i += 2) {
    // The three areas start with different patterns. A word left at 0xAAAA or 0xBBBB was never
    // copied, and a misplaced one shows its source offset: offset 6 holds 0x1006.
    rig.ram16(ram_objects_init.addr + i, uint16_t(0x1000 + i));
    rig.ram16(ram_objects.addr + i, 0xAAAA);
    rig.ram16(ram_objects_b.addr + i, 0xBBBB);
  }
  rig.install();
  const uint32_t a7 = g_cpu.a[7];
  const GameRun r = rig.run(kDemo);
  ASSERT_TRUE(r.finished);
  // The routine does not return to its caller; it unwinds and leaves the driver an address at
  // which to go on. The stack pointer must be the one it was entered with.
  EXPECT_EQ(r.unwind, kUnwindAll);
  EXPECT_EQ(driver_state()->resume_pc, 0x00F76Eu);
  EXPECT_EQ(driver_state()->resume_a7, a7);
  // Mask 3 lets the vertical interrupt, level 6, through. With a higher mask of 6 or 7 the idle
  // loop would never be interrupted.
  EXPECT_EQ(g_cpu.sr, 0x2300);
  // The unwind request is shared state outside the rig, so it is cleared before the test goes on.
  GameRig::clear_unwind();
  EXPECT_EQ(log.calls, (std::vector<uint32_t>{0x000944, 0x00092C, 0x0008F8, 0x000966, 0x002320, 0x000FD0, 0x000AB2,
                                              0x000B46, 0x000C8A}));
  EXPECT_EQ(flag_at_maze, 1);
  EXPECT_EQ(mode_at_maze, kModeOnePlayer);
  // Both object tables: the boot image with record 40 hidden; record 38's
  // word +2 set afterwards in the live table only.
  for (uint32_t i = 0; i < kObjCount * kObjSize; i += 2) {
    const uint16_t want = i == 40 * kObjSize + obj_hidden ? 1 : uint16_t(0x1000 + i);
    const bool p1_flag = i == slot_player1 * kObjSize + obj_flag;
    ASSERT_EQ(rig.ram16(ram_objects.addr + i), p1_flag ? 1 : want) << "byte " << i;
    ASSERT_EQ(rig.ram16(ram_objects_b.addr + i), want) << "byte " << i;
  }
  EXPECT_EQ(rig.ram16(ram_objects_b.addr + kObjCount * kObjSize), rig.ram16(ram_objects_init.addr)) << "no overrun";
  for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(rig.get(ram_game_settings.at(i)), 4u);
  EXPECT_EQ(rig.get(ram_level), 1u);
  EXPECT_EQ(rig.get(ram_maze), 0u);
  EXPECT_EQ(rig.get(ram_level_seq), 0x01A4CCu);
  const uint32_t scripts[5] = {0x01AA8A, 0x01ABEE, 0x01AD00, 0x01ADF0, 0x01AEBE};
  for (uint16_t i = 0; i < 5; ++i) EXPECT_EQ(rig.get(ram_demo_scripts.at(i)), scripts[i]);
  EXPECT_EQ(rig.get(ram_demo_flag), 1u);
  EXPECT_EQ(rig.get(ram_p1_lives), 3u);
  EXPECT_EQ(rig.obj(slot_player1, obj_flag), 1);
  EXPECT_EQ(rig.get(ram_round_state), 4u);
  EXPECT_EQ(rig.get(ram_current_player), 0u);
  EXPECT_EQ(rig.get(ram_dots_eaten), 0u);
  EXPECT_EQ(rig.get(ram_game_over), 0u);
  EXPECT_EQ(rig.get(ram_p1_score), 0u);
  EXPECT_EQ(rig.get(ram_seconds), 0u);
  EXPECT_EQ(rig.get(ram_round_started), 1u);
}

// The end of the demo on a synthetic ROM: eleven strings, their positions
// and attributes, colour sets 1 and 2.
struct DemoEndRig {
  GameRig rig;
  ScreenLog log;
  struct Printed {
    uint16_t vram;
    uint32_t a0;
    uint16_t attr;
  };
  std::vector<Printed> printed;
  // The default of -1 means Start is never pressed; 0 has it held from the first pad read.
  explicit DemoEndRig(int start_after = -1) {
    rig.units({18, 19});
    fake_screen_neighbours(rig, log,
                           {0x000944, 0x00092C, 0x0008F8, kRasterWait, 0x002838, kPadRead, kTitle, kToOptions});
    log.start_after = start_after;
    // Records the arguments first, then moves A0 past the string's end byte. The caller does not
    // reload A0 between lines, so without the last increment the next line would start on that
    // zero. The lambda holds this, so the struct must not be moved.
    rig.fake(0x0011B0, [this] {
      printed.push_back(Printed{g_machine.vdp.address, g_cpu.a[0], glue_peek16(ram_text_attr.addr)});
      while (glue_peek8(g_cpu.a[0]) != 0) ++g_cpu.a[0];
      ++g_cpu.a[0];
    });
    uint32_t at = 0x01A682;
    for (int i = 0; i < 11; ++i) {
      // Lengths run 1, 2, 3, 4 and start again, so strings begin at uneven distances: 0x01A682,
      // 0x01A684, 0x01A687. A fixed stride could not find them.
      const std::string text(size_t(1 + i % 4), char('A' + i));
      rig.rom().put_bytes(at, text.c_str(), text.size() + 1);
      starts.push_back(at);
      at += uint32_t(text.size() + 1);
      // The first half of a VDP write command holds the low 14 address bits, so 0x8100 appears as
      // 0x0100; the top two bits belong in the second half.
      rig.rom().put16(0x01A712 + 4 * i, uint16_t(0x4000 | (0x0100 + 0x80 * i)));  // VRAM $8100 + $80i
      rig.rom().put16(0x01A712 + 4 * i + 2, uint16_t(0x1000 * (i % 8)));
    }
    for (int i = 0; i < 6; ++i) rig.rom().put16(0x01A040 + 2 * i, test_colour(i));
    // Neither 0 nor 1, so the later check can tell a flag left alone from one cleared or set
    // again.
    rig.set(ram_demo_flag, 3);
    rig.install();
  }
  std::vector<uint32_t> starts;
};

TEST(DemoEnd, ElevenLinesColoursAndTheTitleAfter600Frames) {
  DemoEndRig d;
  ASSERT_TRUE(d.rig.run(kDemoEnd).finished);
  EXPECT_EQ(g_cpu.sr & 0xFF00, 0x2700);
  EXPECT_EQ(d.log.others(), (std::vector<uint32_t>{0x000944, 0x00092C, 0x0008F8, 0x002838, kTitle}));
  // Eleven waits come before the loop, which then waits and reads the pad once per frame for 600
  // frames.
  EXPECT_EQ(d.log.waits, 1 + 10 + 600);
  EXPECT_EQ(d.log.count(kPadRead), 600);
  ASSERT_EQ(d.printed.size(), 11u);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(d.printed[i].vram, 0x8100 + 0x80 * i) << i;
    EXPECT_EQ(d.printed[i].a0, d.starts[i]) << "A0 carried from string to string";
    EXPECT_EQ(d.printed[i].attr, 0x1000 * (i % 8)) << i;
  }
  for (int i = 0; i < 3; ++i) {
    // CRAM offsets are in bytes and colours are words, so 0x18 is colour 12 of the first palette
    // and 0x38 colour 12 of the second.
    EXPECT_EQ(GameRig::cram(0x18 / 2 + i), test_colour(i));
    EXPECT_EQ(GameRig::cram(0x38 / 2 + i), test_colour(3 + i));
  }
  EXPECT_EQ(sprite_entry(0), (SpriteEntry{0x0088, 0x0F01, 0x6500, 0x008C}));
  EXPECT_EQ(sprite_entry(20), (SpriteEntry{0, 0, 0, 0}));
  EXPECT_EQ(g_machine.vdp.reg[12], 0x81);
  // Selects planes of 64 by 64 cells, which is why text rows are 0x80 bytes apart.
  EXPECT_EQ(g_machine.vdp.reg[16], 0x11);
  EXPECT_EQ(d.rig.get(ram_vscroll), 0x0100u);
  EXPECT_EQ(d.rig.get(ram_pad_port), hw_pad1_data);
  EXPECT_EQ(d.rig.get(ram_demo_flag), 3u) << "kept until the options screen";
}

TEST(DemoEnd, StartHeldLeavesAfterTwelveRasterWaits) {
  DemoEndRig d(0);
  ASSERT_TRUE(d.rig.run(kDemoEnd).finished);
  // The same eleven waits as before plus one pass of the loop. The lines are all printed before
  // Start is looked at.
  EXPECT_EQ(d.log.waits, 12);
  EXPECT_EQ(d.log.count(kToOptions), 1);
  EXPECT_EQ(d.log.count(kTitle), 0);
  EXPECT_EQ(d.printed.size(), 11u);
}

TEST(EndScreen, PictureWithExtraTilesAndPalettes) {
  GameRig rig;
  rig.units({18});
  ScreenLog log;
  fake_screen_neighbours(rig, log, {0x00092C, 0x000944, 0x0008F8, kRasterWait, 0x002838, 0x00F1E6});
  // Runs: 1000 cells of $2000 in runs of 250, then $4000 for 20, then a
  // count of 0: $6000 to the end.
  rig.rom().put_words(0x00FCE0, {0x20FA, 0x20FA, 0x20FA, 0x20FA, 0x4014, 0x6000});
  for (int i = 0; i < 48; ++i) rig.rom().put16(0x00FBCA + 2 * i, test_colour(i));
  // Fills VRAM with a known marker, so the check on row 28 can show that the picture stops after
  // its 28 rows.
  mark_vram();
  g_cpu.sr = 0x2000;
  rig.install();
  ASSERT_TRUE(rig.run(kEndScreen).finished);
  EXPECT_EQ(g_cpu.sr & 0xFF00, 0x2000) << "left as the caller had it";
  EXPECT_EQ(log.calls, (std::vector<uint32_t>{0x00092C, 0x000944, 0x0008F8, kRasterWait, 0x002838, 0x00F1E6}));
  for (int n = 0; n < 28 * 40; ++n) {
    const uint16_t attr = n < 1000 ? 0x2000 : n < 1020 ? 0x4000 : 0x6000;
    // Tile numbers jump after cell 999 to the extra tiles from 0x700; bit 15 is the priority bit.
    // Cell 1119, the last, gets 0x8700 + 119 = 0x8777.
    const uint16_t tile = uint16_t(n < 1000 ? 0x8000 + n : 0x8700 + (n - 1000));
    // Rows are 64 cells wide in memory but 40 are drawn, so cell 1000 is row 25, column 0.
    ASSERT_EQ(GameRig::vram16(0x8080 + 0x80 * (n / 40) + 2 * (n % 40)), tile | attr) << "cell " << n;
  }
  EXPECT_EQ(GameRig::vram16(0x8080 + 0x80 * 25), 0x8700 | 0x4000);
  EXPECT_EQ(GameRig::vram16(0x8080 + 0x80 * 27 + 2 * 39), 0x8777 | 0x6000);
  EXPECT_EQ(GameRig::vram16(0x8080 + 0x80 * 28), kVramUntouched);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(GameRig::cram(i), test_colour(i));
  EXPECT_EQ(g_machine.vdp.reg[12], 0x81);
  EXPECT_EQ(rig.get(ram_vscroll), 0x0100u);
}

}  // namespace
