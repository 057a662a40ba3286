// The attract screen ($00F244) on a synthetic ROM: picture, palettes, the
// two stages with the roll-call, Start, and the branch to the demo.
#include <gtest/gtest.h>

#include <vector>

#include "tests/game/game_rig.h"
#include "tests/game/screen_fakes.h"

namespace {

constexpr uint32_t kAttract = 0x00F244;
constexpr uint32_t kToOptions = 0x00F8F8;
constexpr uint32_t kDemo = 0x00F666;
constexpr uint32_t kTextList = 0x01A77E;
constexpr uint32_t kTexts = 0x01B000;  // one short string per text entry, 16 bytes apart
constexpr int kGroups = 6;             // the first, one per enemy, one after the first player character

struct Printed {
  int frame;  // raster waits before it
  uint32_t text;
};
struct Animated {  // one call of the enemy animation
  int frame;
  uint16_t d0, d1, d2, d3;
};
struct Walked {  // one call of the player characters' walking animation
  int frame;
  uint32_t a0, a2, a3, a4;
};
struct Uploaded {  // one call of the sprite upload
  int frame;
  uint32_t a0;
  uint16_t d1, vram, timer;
};

struct AttractRig {
  GameRig rig;
  ScreenLog log;
  std::vector<Printed> printed;
  std::vector<Animated> animated;
  std::vector<Walked> walked;
  std::vector<Uploaded> uploads;

  explicit AttractRig(int start_after = -1) {
    rig.units({17, 18, 19});
    fake_screen_neighbours(rig, log,
                           {0x000944, 0x00092C, 0x0008F8, 0x000912, 0x00098E, 0x0009BE, 0x0009E2, 0x002838,
                            kRasterWait, kPadRead, kToOptions, kDemo});
    log.start_after = start_after;
    rig.fake(0x0011B0, [this] {
      printed.push_back(Printed{log.waits, g_cpu.a[0]});
      while (glue_peek8(g_cpu.a[0]) != 0) ++g_cpu.a[0];
      ++g_cpu.a[0];
    });
    rig.fake(0x002FE2, [this] {
      animated.push_back(Animated{log.waits, uint16_t(g_cpu.d[0]), uint16_t(g_cpu.d[1]), uint16_t(g_cpu.d[2]),
                                  uint16_t(g_cpu.d[3])});
      g_cpu.d[1] |= g_cpu.d[3] & 0xFFFF;  // the tile base into the tile bits
      g_cpu.d[3] = 0xDEAD;                // it may change D3
    });
    rig.fake(0x004232, [this] {
      walked.push_back(Walked{log.waits, g_cpu.a[0], g_cpu.a[2], g_cpu.a[3], g_cpu.a[4]});
      g_cpu.d[2] = 0xBAD2;  // it may change D2 and D6
      g_cpu.d[6] = 0xBAD6;
    });
    rig.fake(0x002166, [this] {
      uploads.push_back(Uploaded{log.waits, g_cpu.a[0], uint16_t(g_cpu.d[1]), g_machine.vdp.address,
                                 glue_peek16(ram_timer.addr)});
    });
    SyntheticRom& rom = rig.rom();
    for (int i = 0; i < 16; ++i) rom.put16(0x00FB2A + 2 * i, test_colour(i));
    for (int i = 0; i < 32; ++i) rom.put16(rom_attract_palettes + 2 * i, test_colour(16 + i));
    for (int i = 0; i < 16; ++i) rom.put16(0x00FBAA + 2 * i, test_colour(48 + i));
    // Plane B: 3 cells of tile $249, 256 of $24A (count 0), 1 of $24D.
    const uint8_t runs[] = {1, 3, 2, 0, 5, 1, 0x80};
    rom.put_bytes(0x00F978, runs, sizeof runs);
    // Records 0-3: each enemy two steps right of x $18C0 and two steps below
    // its stop; records 4 and 5 two steps right of theirs; record 6 fixed.
    for (int k = 0; k < 7; ++k) {
      const uint32_t r = 0x01A7EA + 16 * k;
      uint16_t x = 0x1000, y = 0x1000;
      if (k < 4) {
        x = 0x18C0 + 128;
        y = uint16_t(0x1C80 + 0x200 * k + 128);
      } else if (k == 4) {
        x = 0x2140 + 128;
        y = 0x1C00;
      } else if (k == 5) {
        x = 0x2440 + 128;
        y = 0x1C00;
      }
      rom.put_words(r, {0, 0, x, y, 0, 0, uint16_t(0xA8FF), uint16_t(0x0500 + k)});
    }
    for (int g = 0; g < kGroups; ++g) {
      const uint32_t e = kTextList + 12 * g;
      rom.put32(e, hw_cmd_vram_write(uint32_t(0xE800 + 0x80 * g)));
      rom.put32(e + 4, kTexts + 16 * g);
      rom.put16(e + 8, uint16_t(0x8000 | (g == 1 ? 3 : 0)));
      rom.put16(e + 10, 0);
      rom.put_bytes(kTexts + 16 * g, "T", 2);
    }
    for (int i = 0; i < 18; ++i) rom.put16(0x01A040 + 2 * i, test_colour(i));
    // State the screen must set.
    for (const uint32_t a : {0xFF10CEu, 0xFF10D4u, 0xFF10D6u, 0xFF10DCu}) rig.ram16(a, 0x7777);
    rig.set(ram_text_attr, 0x7777);
    rig.set(ram_border_phase, 3);
    mark_vram();
    rig.install();
  }
  int frames() const { return log.waits; }
};

TEST(AttractScreen, PicturePalettesAndFirstStage) {
  AttractRig a(0);  // Start held: leaves after the first frame
  ASSERT_TRUE(a.rig.run(kAttract).finished);
  EXPECT_EQ(g_cpu.sr & 0xFF00, 0x2700);
  EXPECT_EQ(a.log.others(), (std::vector<uint32_t>{0x000944, 0x00092C, 0x0008F8, 0x000912, 0x00098E, 0x0009BE,
                                                   0x0009E2, 0x002838, kToOptions}));
  EXPECT_EQ(a.frames(), 1);
  EXPECT_EQ(g_machine.vdp.reg[4], 0x07);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(GameRig::cram(i), test_colour(i)) << i;
  // Sprite entries 0-19 from the title sprites, entry 20 empty.
  EXPECT_EQ(sprite_entry(0), (SpriteEntry{0x0088, 0x0F01, 0x6500, 0x008C}));
  EXPECT_EQ(sprite_entry(20), (SpriteEntry{0, 0, 0, 0}));
  // The plane-B picture.
  for (int n = 0; n < 260; ++n) {
    const uint16_t tile = n < 3 ? 0x249 : n < 259 ? 0x24A : 0x24D;
    ASSERT_EQ(GameRig::vram16(0xE600 + 0x80 * (n / 40) + 2 * (n % 40)), tile) << "cell " << n;
  }
  EXPECT_EQ(GameRig::vram16(0xE600 + 0x80 * 6 + 2 * 20), kVramUntouched);
  EXPECT_EQ(GameRig::vram16(0xE600 + 80), kVramUntouched);  // only 40 cells a row
  EXPECT_EQ(a.rig.get(ram_vscroll), 0x0100u);
  EXPECT_EQ(a.rig.get(ram_pad_port), hw_pad1_data);
  EXPECT_EQ(a.rig.get(ram_text_attr), 0u);
  for (const uint32_t r : {0xFF10CEu, 0xFF10D4u, 0xFF10D6u, 0xFF10DCu}) EXPECT_EQ(a.rig.ram16(r), 0) << std::hex << r;
  // The border ran once (delay 2 -> 1) and from phase 0.
  EXPECT_EQ(a.rig.get(ram_border_delay), 1u);
  EXPECT_EQ(a.rig.get(ram_border_phase), 0u);
  EXPECT_EQ(a.rig.get(ram_timer), 60u);
  EXPECT_TRUE(a.printed.empty());
}

TEST(AttractScreen, StartInEitherStageLeavesForTheOptionsScreen) {
  for (const int start_after : {30, 60, 61, 200}) {
    SCOPED_TRACE(start_after);
    AttractRig a(start_after);
    ASSERT_TRUE(a.rig.run(kAttract).finished);
    EXPECT_EQ(a.log.count(kToOptions), 1);
    EXPECT_EQ(a.log.count(kDemo), 0);
    EXPECT_EQ(a.frames(), start_after == 0 ? 1 : start_after);
    EXPECT_EQ(a.uploads.size(), size_t(std::max(0, start_after - 61)));
  }
}

TEST(AttractScreen, RollCallThenTheDemo) {
  AttractRig a;
  ASSERT_TRUE(a.rig.run(kAttract).finished);
  EXPECT_EQ(a.log.count(kDemo), 1);
  EXPECT_EQ(a.log.count(kToOptions), 0);
  EXPECT_EQ(g_machine.vdp.reg[4], 0x04);
  // 60 frames of stage 1; 4 per enemy; 2 + 31 for the first player
  // character; 2 + 301 for the second.
  const int first = 60, enemies = first + 16, player_a = enemies + 2 + 31, end = player_a + 2 + 301;
  EXPECT_EQ(a.frames(), end);
  // Text groups: one before stage 2, one as each enemy arrives, one when
  // the first player character's 30 frames are up.
  ASSERT_EQ(a.printed.size(), size_t(kGroups));
  const int at[kGroups] = {first, first + 4, first + 8, first + 12, first + 16, player_a};
  for (int g = 0; g < kGroups; ++g) {
    EXPECT_EQ(a.printed[g].frame, at[g]) << "group " << g;
    EXPECT_EQ(a.printed[g].text, kTexts + 16 * g);
  }
  EXPECT_EQ(GameRig::cram(0x38 / 2), test_colour(6));  // group 1 has colour set 3
  // One upload per stage-2 frame but the last (it branches first), from
  // sprite entry 20 with link 21.
  ASSERT_EQ(a.uploads.size(), size_t(end - first - 1));
  for (const Uploaded& u : a.uploads) {
    EXPECT_EQ(u.vram, vram_sprites + 8 * 20);
    EXPECT_EQ(u.d1, 21);
    EXPECT_EQ(u.a0, ram_objects.addr);
  }
  // The fourth enemy's arrival sets the 30-frame wait in that same frame;
  // it runs only while record 4 stands at its place.
  EXPECT_EQ(a.uploads[enemies - first - 1].timer, 30);
  EXPECT_EQ(a.uploads[enemies - first].timer, 30);
  EXPECT_EQ(a.uploads[enemies - first + 1].timer, 30);
  EXPECT_EQ(a.uploads[enemies - first + 2].timer, 29);
  EXPECT_EQ(a.uploads[player_a - first - 1].timer, 300);
  EXPECT_EQ(a.uploads[player_a - first + 2].timer, 299);
  // Where everyone ended up; arrived flags; record 4 turned round.
  for (uint16_t k = 0; k < 4; ++k) {
    EXPECT_EQ(a.rig.obj(k, obj_x), 0x18C0);
    EXPECT_EQ(a.rig.obj(k, obj_y), 0x1C80 + 0x200 * k);
    EXPECT_EQ(a.rig.obj(k, obj_state), 1);
  }
  EXPECT_EQ(a.rig.obj(4, obj_x), 0x2140);
  EXPECT_EQ(a.rig.obj(5, obj_x), 0x2440);
  EXPECT_EQ(a.rig.obj(4, obj_state), 1);
  EXPECT_EQ(a.rig.obj(5, obj_state), 1);
  EXPECT_EQ(a.rig.obj(4, obj_attr), 0xA8FF | 0x0800);
  EXPECT_EQ(a.rig.obj(5, obj_attr), 0xA8FF);
  EXPECT_EQ(a.rig.obj(6, obj_link), 0x0506);
  // The enemies' animation: four calls a frame, tile bits cleared, base
  // 168 + 32k, the walking direction until arrived, then right.
  ASSERT_EQ(a.animated.size(), 4 * a.uploads.size());
  for (size_t i = 0; i < a.animated.size(); ++i) {
    const Animated& c = a.animated[i];
    const int k = int(i % 4), f = c.frame - first;  // stage-2 frame, from 1
    EXPECT_EQ(c.d3, 168 + 32 * k);
    EXPECT_EQ(c.d2, uint16_t(i / 4 + 1)) << "the counter goes up once a frame";
    // Enemy j walks left in frames 4j+1 and 4j+2, up in 4j+3 and 4j+4, and
    // arrives in 4j+4.
    const bool arrived = f >= 4 * (k + 1);
    const uint16_t walking = (f % 4 == 1 || f % 4 == 2) ? dir_left : dir_up;
    EXPECT_EQ(c.d0, arrived ? dir_right : walking) << "frame " << f << " enemy " << k << " call " << i;
    EXPECT_EQ(c.d1 & ~0xF804, 0);
  }
  EXPECT_EQ(a.rig.obj(0, obj_attr), 0xA804 | 168);
  EXPECT_EQ(a.rig.ram16(ram_enemy_anim.at(3).addr), a.uploads.size());
  // The walking animation of the two player characters, while they walk.
  int calls4 = 0, calls5 = 0;
  for (const Walked& w : a.walked) {
    if (w.a0 == ram_obj(4).addr) {
      ++calls4;
      EXPECT_EQ(w.a2, 0x809094A4u);
      EXPECT_EQ(w.a3, 0xFF10DCu);
      EXPECT_EQ(w.a4, 0xFF10D6u);
    } else {
      ++calls5;
      EXPECT_EQ(w.a0, ram_obj(5).addr);
      EXPECT_EQ(w.a2, 0x58686C7Cu);
      EXPECT_EQ(w.a3, 0xFF10D4u);
      EXPECT_EQ(w.a4, 0xFF10CEu);
    }
  }
  EXPECT_EQ(calls4, 16 + 2);
  EXPECT_EQ(calls5, 16 + 2 + 31 + 2);
}

}  // namespace

namespace {

// Entered with an exception frame pending, the screen hands the count to
// whichever branch it leaves by, so the branch's target returns it.
TEST(AttractScreen, PendingUnwindGoesWithEachBranch) {
  for (const int start_after : {5, -1}) {
    SCOPED_TRACE(start_after < 0 ? "to the demo" : "Start");
    AttractRig a(start_after);
    pending_unwind = 1;
    const GameRun r = a.rig.run(kAttract);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(a.log.count(start_after < 0 ? kDemo : kToOptions), 1);
    EXPECT_EQ(r.unwind, 1);
    EXPECT_EQ(pending_unwind, 0);
    GameRig::clear_unwind();
  }
}

}  // namespace
