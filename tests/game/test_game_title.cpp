// The first front-end screen ($00EFF4), the title ($00F086), its sprites
// ($00F904) and the hand-over to the options screen ($00F8F8).
#include <gtest/gtest.h>

#include <vector>

#include "tests/game/game_rig.h"
#include "tests/game/screen_fakes.h"

namespace {

// Runs four front-end routines on a GameRig and checks the screen, registers and calls they leave
// behind. Each test picks the game units, fakes neighbouring routines and fills ROM tables where
// it needs them, installs the rig and only then runs the entry address. ScreenLog counts raster
// waits and pad reads, which stand in for frames, and can hold Start down after a set number of
// waits. Results are read back from the global CPU and machine state.
constexpr uint32_t kFirstScreen = 0x00EFF4;
constexpr uint32_t kTitle = 0x00F086;
constexpr uint32_t kTitleSprites = 0x00F904;
constexpr uint32_t kToOptions = 0x00F8F8;
constexpr uint32_t kOptions = 0x00050A;
constexpr uint32_t kAttract = 0x00F244;

TEST(FirstScreen, PictureCramAndExactly120Frames) {
  GameRig rig;
  rig.units({17});
  ScreenLog log;
  fake_screen_neighbours(rig, log, {0x00092C, 0x000944, 0x0008F8, kRasterWait, 0x002838, 0x00F186});
  mark_vram();
  rig.install();
  ASSERT_TRUE(rig.run(kFirstScreen).finished);
  EXPECT_EQ(g_cpu.sr & 0xFF00, 0x2700);
  EXPECT_EQ(log.others(), (std::vector<uint32_t>{0x00092C, 0x000944, 0x0008F8, 0x002838, 0x00F186}));
  EXPECT_EQ(log.calls[3], kRasterWait);  // the wait before the picture
  EXPECT_EQ(log.waits, 1 + 120);
  EXPECT_EQ(g_machine.vdp.reg[12], 0x81);
  // $11 makes the planes 64 cells wide, so a row takes 64 * 2 = $80 bytes, the stride in the VRAM
  // addresses below. $81 in register 12 shows only 40 of those cells.
  EXPECT_EQ(g_machine.vdp.reg[16], 0x11);
  EXPECT_EQ(rig.get(ram_vscroll), 0x0100u);
  EXPECT_EQ(rig.get(ram_timer), 0u);
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 40; ++c)
      ASSERT_EQ(GameRig::vram16(0x8100 + 0x80 * r + 2 * c), 40 * r + c) << "row " << r << " column " << c;
    // Columns 40 to 63 are outside the 40-cell display; a copy that ran on through the whole plane
    // row would overwrite the mark here.
    for (int c = 40; c < 64; ++c) ASSERT_EQ(GameRig::vram16(0x8100 + 0x80 * r + 2 * c), kVramUntouched);
  }
  EXPECT_EQ(GameRig::vram16(0x8100 + 0x80 * 25), kVramUntouched);
  EXPECT_EQ(GameRig::cram(0), 0x0000);
  EXPECT_EQ(GameRig::cram(1), 0x0EEE);
  EXPECT_EQ(GameRig::cram(2), 0x000C);
}

// The title on a synthetic ROM: run list, palettes.
struct TitleRig {
  GameRig rig;
  ScreenLog log;
  // The default of -1 leaves Start unpressed, so the title runs to its timeout. Both exits are
  // faked, which ends a run at the hand-over.
  explicit TitleRig(int start_after = -1) {
    rig.units({17, 19});
    fake_screen_neighbours(rig, log,
                           {0x00092C, 0x000944, 0x0008F8, kRasterWait, 0x002838, 0x00F1B6, kPadRead, kToOptions,
                            kAttract});
    log.start_after = start_after;
    // Runs: 5 cells of $1000, 3 of $2000, then a count of 0: $3000 to the end.
    rig.rom().put_words(0x00FC2A, {0x1005, 0x2003, 0x3000, 0x4001});
    // These 48 words end at $00FB4A + $60 = $00FBAA, where the last palette begins, so the
    // test_colour index equals the CRAM index from 0 to 63.
    for (int i = 0; i < 48; ++i) rig.rom().put16(0x00FB4A + 2 * i, test_colour(i));
    for (int i = 0; i < 16; ++i) rig.rom().put16(0x00FBAA + 2 * i, test_colour(48 + i));
    mark_vram();
    rig.install();
  }
};

TEST(Title, PictureRunsPalettesAndSprites) {
  TitleRig t;
  ASSERT_TRUE(t.rig.run(kTitle).finished);
  EXPECT_EQ(g_cpu.sr & 0xFF00, 0x2700);
  // Cell 45 is row 1, column 5, at $8200 + $80 + 10 = $828A, and holds $802D | $3000 = $B02D. The
  // unused $4001 run would show if the count of 0 ended early.
  for (int n = 0; n < 1000; ++n) {
    const uint16_t a = n < 5 ? 0x1000 : n < 8 ? 0x2000 : 0x3000;
    ASSERT_EQ(GameRig::vram16(0x8200 + 0x80 * (n / 40) + 2 * (n % 40)), (0x8000 + n) | a) << "cell " << n;
  }
  // The 80 is decimal: 40 cells of two bytes, so this is the first cell right of the picture in
  // row 0.
  EXPECT_EQ(GameRig::vram16(0x8200 + 80), kVramUntouched);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(GameRig::cram(i), test_colour(i));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(GameRig::cram(48 + i), test_colour(48 + i));
  EXPECT_EQ(sprite_entry(0), (SpriteEntry{0x0088, 0x0F01, 0x6500, 0x008C}));
  EXPECT_EQ(sprite_entry(9), (SpriteEntry{0x0088, 0x0F0A, 0x6590, 0x01AC}));
  EXPECT_EQ(sprite_entry(10), (SpriteEntry{0x00A8, 0x0E0B, 0x65A0, 0x008C}));
  EXPECT_EQ(sprite_entry(19), (SpriteEntry{0x00A8, 0x0E14, 0x660C, 0x01AC}));
  EXPECT_EQ(sprite_entry(20), (SpriteEntry{0x00E8, 0x0E15, 0xA3E8, 0x0140}));
  EXPECT_EQ(sprite_entry(21), (SpriteEntry{0x00E8, 0x0216, 0xA3F4, 0x0160}));
  // Entry 21 links to 22, and the zero link there ends the VDP's sprite list.
  EXPECT_EQ(sprite_entry(22), (SpriteEntry{0, 0, 0, 0}));
  for (int k = 0; k < 22; ++k) EXPECT_EQ(sprite_entry(k).size_link & 0xFF, k + 1) << "entry " << k;
  EXPECT_EQ(GameRig::vram16(vram_sprites + 8 * 23), kVramUntouched);
  EXPECT_EQ(t.rig.get(ram_pad_port), hw_pad1_data);
}

TEST(Title, SixHundredFramesThenTheAttractScreen) {
  TitleRig t;
  ASSERT_TRUE(t.rig.run(kTitle).finished);
  EXPECT_EQ(t.log.waits, 1 + 600);  // the one before the picture, then one per frame
  EXPECT_EQ(t.log.count(kPadRead), 600);
  // others() leaves out raster waits and pad reads, so the list fixes the order of the remaining
  // calls and would reveal a stray jump to the options screen.
  EXPECT_EQ(t.log.others(), (std::vector<uint32_t>{0x00092C, 0x000944, 0x0008F8, 0x002838, 0x00F1B6, kAttract}));
  EXPECT_EQ(t.rig.get(ram_timer), 0u);
}

TEST(Title, StartLeavesForTheOptionsScreen) {
  struct Case {
    const char* what;
    int start_after;  // raster waits before Start is held
    int frames;       // title frames run
  } const cases[] = {
      {"held on entry", 0, 1},
      {"in the frame whose decrement would reach 0", 601, 600},
      {"in frame 10", 11, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TitleRig t(c.start_after);
    ASSERT_TRUE(t.rig.run(kTitle).finished);
    EXPECT_EQ(t.log.count(kPadRead), c.frames);
    EXPECT_EQ(t.log.count(kToOptions), 1);
    EXPECT_EQ(t.log.count(kAttract), 0);
    // Start is acted on before that frame's decrement: leaving in frame 10 has counted nine
    // frames, 600 - 9 = 591, and leaving in frame 600 still finds 1.
    EXPECT_EQ(t.rig.get(ram_timer), uint32_t(600 - (c.frames - 1)));
  }
}

TEST(ToOptions, PlaneBBackAtVram8000ThenTheOptionsScreen) {
  GameRig rig;
  rig.units({19});
  XlatFake& options = rig.fake(kOptions);
  // Register 4 holds the plane B address divided by $2000, so 7 puts it at $E000 first and the 4
  // expected below is a real change to $8000.
  GameRig::vdp_reg(0x8407);
  rig.install();
  const GameRun r = rig.run(kToOptions);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(g_machine.vdp.reg[4], 0x04);
  EXPECT_EQ(options.calls, 1);
  // The routine jumps instead of calling, so a single RTS, the one in the fake, ends the run.
  EXPECT_EQ(r.cycles, kChMoveW_Imm_D16 + kXlatJmpAbsL + kXlatRts);  // the fake's return
}

TEST(TitleSprites, PaletteThreeAndTwentyEntries) {
  GameRig rig;
  rig.units({19});
  for (int i = 0; i < 16; ++i) rig.rom().put16(0x00FBAA + 2 * i, test_colour(i));
  mark_vram();
  rig.install();
  ASSERT_TRUE(rig.run(kTitleSprites).finished);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(GameRig::cram(48 + i), test_colour(i));
  EXPECT_EQ(GameRig::cram(47), 0);
  for (int k = 0; k < 20; ++k) {
    // The upper ten sprites are 4 by 4 cells and use 16 tiles each, the lower ten 4 by 3 with 12.
    // Entry 12, for example, has link $0D, tile word $65A0 + 24 = $65B8 and X $008C + 64 = $00CC.
    const SpriteEntry want = k < 10 ? SpriteEntry{0x0088, uint16_t(0x0F00 + k + 1), uint16_t(0x6500 + 16 * k),
                                                  uint16_t(0x008C + 32 * k)}
                                    : SpriteEntry{0x00A8, uint16_t(0x0E00 + k + 1), uint16_t(0x65A0 + 12 * (k - 10)),
                                                  uint16_t(0x008C + 32 * (k - 10))};
    EXPECT_EQ(sprite_entry(k), want) << "entry " << k;
  }
  EXPECT_EQ(GameRig::vram16(vram_sprites + 8 * 20), kVramUntouched);
  // The VDP address is left just after entry 19.
  EXPECT_EQ(g_machine.vdp.address, vram_sprites + 8 * 20);
}

}  // namespace
