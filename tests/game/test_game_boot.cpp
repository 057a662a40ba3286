// Unit 1: the reset entry, the high-score check, the boot continuation, the
// I/O and sound set-up, the Z80 bus request and the raster wait, on
// synthetic ROM tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "chips/audio_queue.h"
#include "tests/core/glue_counts.h"
#include "tests/game/game_contract.h"
#include "tests/game/game_rig.h"

namespace {

// ---- the reset entry ----

constexpr uint8_t kRegBytes[24] = {0x04, 0x04, 0x30, 0x3C, 0x07, 0x6C, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00,
                                   0x81, 0x37, 0x00, 0x02, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x80};
constexpr uint8_t kPsgBytes[4] = {0x9F, 0xBF, 0xDF, 0xFF};

uint8_t z80_byte(int i) { return uint8_t(0x31 + 5 * i); }

// The set-up table at $00028E: D5-D7, A0-A4, the 24 register bytes, a VRAM
// write at 0, 38 bytes for Z80 RAM, a register pair (1 and 15, as in the
// table) and a CRAM write, a VSRAM write, four PSG bytes.
void put_reset_table(SyntheticRom& rom) {
  uint32_t a = rom_reset_table;
  rom.put_words(a, {0x8000, 0x3FFF, 0x0100});
  a += 6;
  for (const uint32_t l : {hw_z80_ram, hw_z80_busreq, hw_z80_reset, hw_vdp_data, hw_vdp_ctrl}) {
    rom.put32(a, l);
    a += 4;
  }
  for (const uint8_t b : kRegBytes) rom.put8(a++, b);
  rom.put32(a, hw_cmd_vram_write(0));
  a += 4;
  for (int i = 0; i < 38; ++i) rom.put8(a++, z80_byte(i));
  rom.put32(a, 0x81008F00u | uint32_t(kRegBytes[1]) << 16 | kRegBytes[15]);
  rom.put32(a + 4, hw_cmd_cram_write(0));
  rom.put32(a + 8, hw_cmd_vsram_write0);
  a += 12;
  for (const uint8_t b : kPsgBytes) rom.put8(a++, b);
}

std::vector<uint8_t> psg_writes() {
  std::vector<uint8_t> out;
  AudioWrite w;
  while (audio_queue_pop(&w))
    if (w.kind == kAudioPsg) out.push_back(w.value);
  return out;
}

TEST(Boot, ColdStartProgramsTheConsoleFromTheSetUpTable) {
  GameRig rig;
  rig.units({1, 2});
  XlatFake& next = rig.fake(0x000378);
  put_reset_table(rig.rom());
  rig.install();
  std::memset(g_work_ram, 0xA5, kWorkRamSize);
  for (int i = 0; i < 64; ++i) g_machine.vdp.cram[i] = 0x0EEE;
  for (int i = 0; i < 40; ++i) g_machine.vdp.vsram[i] = 0x03FF;
  g_cpu.usp = 0x00123456;
  g_cpu.sr = 0x2000;
  audio_queue_clear();
  ASSERT_TRUE(rig.run(0x000200).finished);
  ASSERT_EQ(next.calls, 1) << "tail to the boot continuation";
  for (int r = 0; r < 24; ++r) EXPECT_EQ(g_machine.vdp.reg[r], kRegBytes[r]) << "register " << r;
  for (int i = 0; i < 38; ++i) EXPECT_EQ(GameRig::z80_ram(uint32_t(i)), z80_byte(i)) << "Z80 RAM " << i;
  for (int i = 0; i < 64; ++i) EXPECT_EQ(GameRig::cram(i), 0u) << "CRAM " << i;
  for (int i = 0; i < 40; ++i) EXPECT_EQ(GameRig::vsram(i), 0u) << "VSRAM " << i;
  EXPECT_EQ(psg_writes(), std::vector<uint8_t>(kPsgBytes, kPsgBytes + 4));
  // Z80 bus released, the Z80 left in reset until its program is loaded.
  EXPECT_EQ(g_machine.bus.busreq, 0);
  EXPECT_EQ(g_machine.bus.reset_off, 0);
  // Work RAM reads zero, except the four high scores the check replaced and
  // the return addresses the calls left below the stack pointer.
  for (uint32_t a = 0xFF0000; a <= 0xFFFFFF; ++a) {
    if (a >= ram_high_scores.base.addr && a < ram_high_scores.base.addr + 16) continue;
    if (a >= 0xFFFEFC && a < 0xFFFF00) continue;
    if (rig.ram8(a) != 0) {
      ADD_FAILURE() << std::hex << "RAM $" << a << " = $" << int(rig.ram8(a));
      break;
    }
  }
  for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(rig.get(ram_high_scores.at(i)), 0x00010000u) << "high score " << i;
  const M68kState& at = next.at_entry;
  EXPECT_EQ(at.usp, 0u);
  EXPECT_EQ(at.a[5], kGameRamBase);
  EXPECT_EQ(at.a[6], kGameVdpData);
  EXPECT_EQ(at.sr & 0xFF00, 0x2700);
  EXPECT_EQ(at.a[7], 0xFFFF00u);
  for (const int r : {5, 6, 7}) EXPECT_EQ(at.d[r], 0u) << "D" << r << " loaded from the cleared RAM";
  for (const int r : {0, 1, 2, 3, 4}) EXPECT_EQ(at.a[r], 0u) << "A" << r;
}

TEST(Boot, WarmStartSkipsTheConsoleSetUpAndKeepsAValidHighScoreTable) {
  struct Port {
    uint32_t address;
    int ctrl;
  };
  for (const Port p : {Port{0xA10009, 0}, Port{0xA1000B, 1}, Port{0xA1000D, 2}}) {
    GameRig rig;
    rig.units({1, 2});
    XlatFake& next = rig.fake(0x000378);
    put_reset_table(rig.rom());
    rig.install();
    g_machine.bus.port_ctrl[p.ctrl] = 0x40;
    for (int i = 0; i < 64; ++i) g_machine.vdp.cram[i] = 0x0EEE;
    g_machine.vdp.reg[12] = 0x00;
    g_cpu.usp = 0x00123456;
    rig.ram16(0xFF0100, 0xBEEF);
    const uint32_t kept[4] = {0x00123450, 0x00A00000, 0x00010000, 0x00999990};
    for (uint16_t i = 0; i < 4; ++i) rig.set(ram_high_scores.at(i), kept[i]);
    audio_queue_clear();
    ASSERT_TRUE(rig.run(0x000200).finished);
    SCOPED_TRACE(p.address);
    ASSERT_EQ(next.calls, 1);
    EXPECT_EQ(g_machine.vdp.reg[12], 0x00) << "no register table";
    EXPECT_EQ(rig.ram16(0xFF0100), 0xBEEFu) << "no RAM clear";
    EXPECT_EQ(GameRig::z80_ram(0), 0u);
    EXPECT_TRUE(psg_writes().empty());
    EXPECT_EQ(next.at_entry.usp, 0x00123456u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(GameRig::cram(i), 0u) << "CRAM is cleared on both paths";
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(rig.get(ram_high_scores.at(i)), kept[i]);
    EXPECT_EQ(next.at_entry.a[5], kGameRamBase);
    EXPECT_EQ(next.at_entry.a[6], kGameVdpData);
    EXPECT_EQ(next.at_entry.sr & 0xFF00, 0x2700);
  }
}

TEST(Boot, WarmStartReplacesAnInvalidHighScore) {
  GameRig rig;
  rig.units({1, 2});
  rig.fake(0x000378);
  rig.install();
  g_machine.bus.port_ctrl[0] = 0x40;
  const uint32_t in[4] = {0x00123450, 0x00012345, 0x00000000, 0x01000000};
  const uint32_t out[4] = {0x00123450, 0x00010000, 0x00010000, 0x00010000};
  for (uint16_t i = 0; i < 4; ++i) rig.set(ram_high_scores.at(i), in[i]);
  ASSERT_TRUE(rig.run(0x000200).finished);
  for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(rig.get(ram_high_scores.at(i)), out[i]) << i;
}

TEST(Boot, HighScoreCheckLooksAtTheRangeAndDigitsZeroToThree) {
  struct Case {
    uint32_t in, out;
  };
  const Case kCases[] = {
      {0x00009990, 0x00010000},  // below the range
      {0x01000000, 0x00010000},  // above it
      {0xFFFFFFF0, 0x00010000},  // negative
      {0x00012345, 0x00010000},  // lowest digit not 0
      {0x0001234A, 0x00010000},  // not a digit
      {0x0001A340, 0x00010000},  // digit 3 not a digit
      {0x00123450, 0x00123450},
      {0x00A00000, 0x00A00000},  // the top two digits are bounded by the range only
      {0x00010000, 0x00010000},
      {0x00FF9990, 0x00FF9990},
  };
  for (const Case& c : kCases) {
    GameRig rig;
    rig.units({1});
    rig.install();
    g_cpu.d[1] = c.in;
    ASSERT_TRUE(rig.run(0x00033E).finished);
    EXPECT_EQ(g_cpu.d[1], c.out) << std::hex << c.in;
  }
}

// ---- the boot continuation ----

uint8_t image_byte(uint32_t i) { return uint8_t(0x11 + 13 * i + (i >> 8)); }

TEST(Boot, ContinuationClearsVideoAndRamLoadsTheImageAroundTheHighScores) {
  GameRig rig;
  rig.units({1});
  std::vector<uint32_t> calls;
  for (const uint32_t callee : {0x0003F4u, 0x000944u, 0x000952u, 0x00EFF4u, 0x000A2Au})
    rig.fake(callee, [&calls, callee] { calls.push_back(callee); });
  XlatFake& title = rig.fake(0x00F086);
  for (uint32_t i = 0; i < kGameRamImageEnd - kGameRamBase; ++i) rig.rom().put8(rom_ram_image + i, image_byte(i));
  rig.install();
  std::memset(g_work_ram, 0x5A, kWorkRamSize);
  for (uint16_t i = 0; i < 4; ++i) rig.set(ram_high_scores.at(i), 0x00120000u + i);
  std::memset(g_machine.vdp.vram, 0x77, sizeof g_machine.vdp.vram);
  ASSERT_TRUE(rig.run(0x000378).finished);
  EXPECT_EQ(calls, (std::vector<uint32_t>{0x0003F4, 0x000944, 0x000952, 0x00EFF4, 0x000A2A}));
  EXPECT_EQ(title.calls, 1);
  for (uint32_t a = 0; a < 0x10000; a += 2) {
    if (GameRig::vram16(a) != 0) {
      ADD_FAILURE() << std::hex << "VRAM $" << a << " not cleared";
      break;
    }
  }
  for (uint32_t a = kGameRamBase; a <= 0xFFFFFF; ++a) {
    uint8_t want = 0;
    if (a >= ram_high_scores.base.addr && a < ram_high_scores.base.addr + 16) continue;
    if (a >= 0xFFFEFC && a < 0xFFFF00) continue;  // the calls' return addresses
    if (a < kGameRamImageEnd) want = image_byte(a - kGameRamBase);
    if (rig.ram8(a) != want) {
      ADD_FAILURE() << std::hex << "RAM $" << a << " = $" << int(rig.ram8(a)) << ", $" << int(want) << " expected";
      break;
    }
  }
  for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(rig.get(ram_high_scores.at(i)), 0x00120000u + i);
}

// ---- I/O and sound set-up ----

// Sprite entries of the RAM image from $FF2B78: y, size/link, pattern, x.
struct Piece {
  uint16_t size;     // second word: bits 10-11 width - 1, 8-9 height - 1
  uint16_t pattern;  // before numbering
  uint16_t numbered;
};

void put_piece(GameRig& rig, uint32_t at, const Piece& p) {
  rig.ram16(at, 0x0080);
  rig.ram16(at + 2, p.size);
  rig.ram16(at + 4, p.pattern);
  rig.ram16(at + 6, 0x0090);
}

TEST(Boot, IoAndSoundSetUp) {
  GameRig rig;
  rig.units({1});
  for (uint32_t i = 0; i < kZ80ProgramSize; ++i) rig.rom().put8(rom_z80_program + i, uint8_t(i * 3 + (i >> 8)));
  rig.install();
  for (int i = 0; i < 3; ++i) g_machine.bus.port_data[i] = 0x7F;
  g_machine.bus.port_ctrl[2] = 0x40;
  GameRig::set_hv(0x4080);  // line $40, outside hblank: the low bits read 0
  for (uint32_t a = ram_objects.addr; a < ram_objects_b.addr; a += 2) rig.ram16(a, uint16_t(a * 7));
  // Two groups: 1 + 4 + 16 tiles, then 6 + 6; the pair of negative words
  // ends the numbering, and the record after it is left alone.
  const Piece group1[] = {{0x0001, 0x2000, 0x2248}, {0x0502, 0x8000, 0x8249}, {0x0F03, 0x0000, 0x024D}};
  const Piece group2[] = {{0x0604, 0x4001, 0x425D}, {0x0900, 0x0000, 0x0263}};
  uint32_t at = ram_scene_title.addr + 8;
  for (const Piece& p : group1) {
    put_piece(rig, at, p);
    at += 8;
  }
  rig.ram16(at, 0xFFFF);
  at += 2;
  const uint32_t group2_at = at;
  for (const Piece& p : group2) {
    put_piece(rig, at, p);
    at += 8;
  }
  rig.ram16(at, 0x8000);
  rig.ram16(at + 2, 0x8000);
  put_piece(rig, at + 4, {0x0000, 0x1000, 0x1000});
  ASSERT_TRUE(rig.run(0x0003F4).finished);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g_machine.bus.port_data[i], 0) << "data port " << i + 1;
  EXPECT_EQ(g_machine.bus.port_ctrl[0], 0x40);
  EXPECT_EQ(g_machine.bus.port_ctrl[1], 0x40);
  EXPECT_EQ(g_machine.bus.port_ctrl[2], 0x00);
  EXPECT_EQ(rig.get(ram_random_ptr), rom_random_table);
  for (uint32_t i = 0; i < kObjSize * kObjCount; i += 2)
    ASSERT_EQ(rig.ram16(ram_objects_init.addr + i), rig.ram16(ram_objects.addr + i)) << "pristine copy at +" << i;
  at = ram_scene_title.addr + 8;
  for (const Piece& p : group1) {
    EXPECT_EQ(rig.ram16(at + 4), p.numbered) << std::hex << at;
    at += 8;
  }
  at = group2_at;
  for (const Piece& p : group2) {
    EXPECT_EQ(rig.ram16(at + 4), p.numbered) << std::hex << at;
    at += 8;
  }
  EXPECT_EQ(rig.ram16(at + 4 + 4), 0x1000u) << "nothing numbered past the end";
  for (uint32_t i = 0; i < kZ80ProgramSize; ++i)
    ASSERT_EQ(GameRig::z80_ram(i), uint8_t(i * 3 + (i >> 8))) << "Z80 RAM " << i;
  // The Z80 was reset with its bus held, then given the bus and let run.
  EXPECT_EQ(g_machine.bus.busreq, 0);
  EXPECT_EQ(g_machine.bus.reset_off, 1);
  EXPECT_EQ(g_machine.bus.reset_pending, 1);
  testing::internal::CaptureStderr();
  glue_dump_bus_ring();
  const std::string ring = testing::internal::GetCapturedStderr();
  const size_t last = ring.rfind("W16 $A11200");
  ASSERT_NE(last, std::string::npos) << ring;
  const size_t bus = ring.rfind("W16 $A11100", last);
  const size_t reset = ring.rfind("W16 $A11200", bus);
  ASSERT_NE(bus, std::string::npos) << ring;
  ASSERT_NE(reset, std::string::npos) << ring;
  EXPECT_EQ(ring.find("$A", last + 11), std::string::npos) << "the three writes end the routine\n" << ring;
  EXPECT_EQ(ring.find("W", bus + 11), last) << ring;
  EXPECT_EQ(ring.find("W", reset + 11), bus) << ring;
}

TEST(Boot, StrictStackLineNamesTheBusRequestSite) {
  EXPECT_EXIT(
      {
        setenv("TRALVEN_STRICT_JSR_STACK", "1", 1);
        GameRig rig;
        rig.units({1});
        rig.fake(0x0004CA, [] { g_cpu.a[7] -= 4; });
        rig.install();
        rig.ram16(ram_scene_title.addr + 16, 0xFFFF);  // one sprite piece, then the end pair
        rig.ram16(ram_scene_title.addr + 18, 0xFFFF);
        rig.run(0x0003F4);
      },
      testing::ExitedWithCode(3),
      "JSR stack mismatch at \\$000498 -> \\$0004CA: pre=\\$00FFFF00 slot=\\$00FFFEFC post=\\$00FFFEF8");
}

TEST(Boot, StrictStackLinesOfTheContinuationsNamedSites) {
  struct Site {
    uint32_t target;
    const char* line;
  };
  const Site kSites[] = {
      {0x00EFF4, "JSR stack mismatch at \\$0003E4 -> \\$00EFF4: pre=\\$00FFFF00 slot=\\$00FFFEFC post=\\$00FFFEF8"},
      {0x000A2A, "JSR stack mismatch at \\$0003EA -> \\$000A2A: pre=\\$00FFFF00 slot=\\$00FFFEFC post=\\$00FFFEF8"},
  };
  for (const Site& site : kSites) {
    EXPECT_EXIT(
        {
          setenv("TRALVEN_STRICT_JSR_STACK", "1", 1);
          GameRig rig;
          rig.units({1});
          for (const uint32_t callee : {0x0003F4u, 0x000944u, 0x000952u, 0x00EFF4u, 0x000A2Au, 0x00F086u}) {
            if (callee == site.target)
              rig.fake(callee, [] { g_cpu.a[7] -= 4; });
            else
              rig.fake(callee);
          }
          rig.install();
          rig.run(0x000378);
        },
        testing::ExitedWithCode(3), site.line);
  }
}

// ---- the waits ----

TEST(Boot, BusRequestReturnsWithTheBusGranted) {
  GameRig rig;
  rig.units({1});
  rig.install();
  g_cpu.d[0] = 0xABCD0000;
  ASSERT_TRUE(rig.run(0x0004CA).finished);
  EXPECT_EQ(g_machine.bus.busreq, 1);
  EXPECT_EQ(g_machine.bus.reset_off, 1);
  EXPECT_EQ(g_cpu.d[0], 0xABCD0000u) << "the granted word read back";
}

// Test routine: waits for the given line as the game's own loops do, then
// calls the raster wait; the lines and frames around the call are noted.
struct WaitProbe {
  uint16_t start_line = 0;
  uint16_t from_line = 0, to_line = 0;
  uint32_t from_frame = 0, to_frame = 0;
  uint32_t d7 = 0;
  M68kState before{}, after{};
  std::vector<uint64_t> counts;  // the glue's counts as the wait returns
  bool done = false;
};
WaitProbe g_probe;

void probe_routine() {
  do {
    xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(hw_hv_counter) & 0xFF00));
    xlat_account(kChMoveW_AbsL_Dn);
    xlat_cmp<16>(uint32_t(g_probe.start_line) << 8, g_cpu.d[0]);
    xlat_account(kChCmpiW_Dn);
  } while (xlat_bcc(kCcNe));
  g_probe.from_line = g_machine.vdp.line;
  g_probe.from_frame = machine_frame;
  g_probe.before = g_cpu;
  if (!xlat_bsr_w(0x00B004, 0x0004E8)) return;
  g_probe.to_line = g_machine.vdp.line;
  g_probe.to_frame = machine_frame;
  g_probe.d7 = g_cpu.d[7];
  g_probe.after = g_cpu;
  g_probe.counts = glue_counts();
  g_probe.done = true;
  xlat_rts();
}

void probe_start() {
  g_cpu.a[7] = 0xFFFF00;
  g_cpu.d[7] = 0x12345678;
  dispatch_address(0x00B000);
  for (;;) glue_yield(kYieldParked, nullptr);
}

// A rig with unit 1 and the probe, the fiber started afresh at the probe.
struct ProbeRig {
  GameRig rig;
  explicit ProbeRig(uint16_t start_line) {
    rig.units({1});
    rig.routine(0x00B000, probe_routine);
    rig.harness().spec().start_entry = probe_start;
    rig.install();
    g_probe = WaitProbe{};
    g_probe.start_line = start_line;
    XlatHarness::restart_fiber();
  }
};

TEST(Boot, RasterWaitEndsOnLineEFOfThisFrameOrTheNext) {
  struct Case {
    uint16_t start_line;
    uint32_t frames_later;
  };
  for (const Case c : {Case{10, 0}, Case{0xEF, 1}}) {
    ProbeRig probe(c.start_line);
    for (int i = 0; i < 4 && !g_probe.done; ++i) XlatHarness::tick();
    ASSERT_TRUE(g_probe.done) << "start line " << c.start_line;
    EXPECT_EQ(g_probe.from_line, c.start_line);
    EXPECT_EQ(g_probe.to_line, 0xEF) << "start line " << c.start_line;
    EXPECT_EQ(g_probe.to_frame - g_probe.from_frame, c.frames_later) << "start line " << c.start_line;
    EXPECT_EQ(g_probe.d7, 0x1234EF00u);
    // Its register row: only D7's low word changes.
    for (int r = 0; r < 7; ++r) EXPECT_EQ(g_probe.after.d[r], g_probe.before.d[r]) << "D" << r;
    for (int r = 0; r < 8; ++r) EXPECT_EQ(g_probe.after.a[r], g_probe.before.a[r]) << "A" << r;
  }
}

// The wait with its turns skipped and run one by one: the glue's counts,
// registers, ring and raster alike as the wait returns and after every
// frame, from a frame count below the deadline (the sync's checks come on
// during the wait), at it, and past the two-frame mark; with the spin
// detector's yield on the way and without.
TEST(Boot, RasterWaitLeavesTheGlueAlikeWithTheSkipOnAndOff) {
  struct Case {
    uint16_t start_line;
    uint32_t frame_cycles;
    uint32_t spin_count;
  };
  const Case cases[] = {{10, 0, 0}, {10, kVblankDeadlineDefault, 0}, {10, 300000, 0},
                        {0xEF, 300000, 0}, {0xEF, 0, 0}, {0xE0, 300000, 250}};
  for (const Case c : cases) {
    std::vector<std::vector<uint64_t>> runs[2];
    for (const int skip : {1, 0}) {
      glue_set_wait_skip(skip);
      ProbeRig probe(c.start_line);
      g_bus_ring = GlueBusRing{};
      frame_cycles = c.frame_cycles;
      g_sched.spin_addr = hw_hv_counter;
      g_sched.spin_count = c.spin_count;
      for (int i = 0; i < 4 && !g_probe.done; ++i) {
        XlatHarness::tick();
        runs[skip].push_back(glue_counts());
      }
      XlatHarness::tick();
      runs[skip].push_back(glue_counts());
      EXPECT_TRUE(g_probe.done);
      EXPECT_EQ(g_probe.to_line, 0xEF);
      runs[skip].push_back(g_probe.counts);
    }
    glue_set_wait_skip(-1);
    ASSERT_EQ(runs[0].size(), runs[1].size()) << "start line " << c.start_line;
    for (size_t i = 0; i < runs[0].size(); ++i)
      EXPECT_EQ(runs[1][i], runs[0][i]) << "start line " << c.start_line << " frame count " << c.frame_cycles
                                        << ", record " << i << ", first difference at "
                                        << glue_counts_first_difference(runs[1][i], runs[0][i]);
  }
}

// ---- register contracts ----

const ContractRow kUnit01Rows[] = {
    {"warm reset", 0x000200, "D0.w D1.l D2.l D3.l D4.w",
     [](GameRig& r) {
       r.fake(0x000378);
       g_machine.bus.port_ctrl[0] = 0x40;
       r.set(ram_high_scores.at(0), 0x00123450);
     },
     false},
    {"high score kept", 0x00033E, "D1.l D2.l D3.l D4.w", [](GameRig&) { g_cpu.d[1] = 0x00123450; }},
    {"high score replaced", 0x00033E, "D1.l D2.l D3.l D4.w", [](GameRig&) { g_cpu.d[1] = 0x00123455; }},
    {"high score out of range", 0x00033E, "D1.l D2.l D3.l D4.w", [](GameRig&) { g_cpu.d[1] = 0x00000010; }},
    {"I/O and sound", 0x0003F4, "D0.l D1.w D2.w A0.l A1.l",
     [](GameRig& r) {
       r.ram16(ram_scene_title.addr + 8, 0x0080);
       r.ram16(ram_scene_title.addr + 16, 0xFFFF);
       r.ram16(ram_scene_title.addr + 18, 0xFFFF);
     }},
    {"bus request", 0x0004CA, "D0.w", nullptr},
    // The raster wait's row is checked in the frame loop above (the rig's
    // runs do not move the raster).
};

TEST(Unit01Contract, RegistersAsTheirRowsSay) {
  for (const ContractRow& row : kUnit01Rows) expect_contract(row);
}

TEST(Unit01Contract, BootContinuationEndsInTheTitleScreen) {
  // It never returns: its path ends in the title screen's tail.
  expect_contract({"boot continuation", 0x000378, "D0.w D1.l A0.l A1.l",
                   [](GameRig& r) {
                     for (const uint32_t callee : {0x0003F4u, 0x000944u, 0x000952u, 0x00EFF4u, 0x000A2Au, 0x00F086u})
                       r.fake(callee);
                   },
                   false});
}

}  // namespace
