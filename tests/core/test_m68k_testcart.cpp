// The test cartridge's reset path and vertical-blank handler on the
// interpreter over a flat memory with just enough hardware behaviour to get
// through (the Z80 bus grant), watching what it writes to the VDP, PSG and
// FM ports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/m68k_interp_core.h"
#include "tests/core/interp_state.h"

namespace {

struct CartBus : M68kFlatBus {
  static inline std::vector<uint16_t> vdp_control;  // every word to the control port
  static inline int fm_writes = 0;
  static inline int fm_writes_unheld = 0;
  static inline int psg_writes = 0;
  static inline bool z80_held = false;

  static void reset() {
    vdp_control.clear();
    fm_writes = fm_writes_unheld = psg_writes = 0;
    z80_held = false;
  }
  // The Z80 bus is granted at once.
  static uint32_t read8(uint32_t a) {
    a &= 0xFFFFFF;
    if (a == 0xA11100) return 0;
    return M68kFlatBus::read8(a);
  }
  static uint32_t read16(uint32_t a) {
    a &= 0xFFFFFF;
    if (a == 0xA11100) return 0;
    return M68kFlatBus::read16(a);
  }
  static uint32_t read32(uint32_t a) { return read16(a) << 16 | read16(a + 2); }
  static void note(uint32_t a, uint32_t v, int size) {
    a &= 0xFFFFFF;
    if (a >= 0xC00004 && a <= 0xC00007 && size == 2) vdp_control.push_back(static_cast<uint16_t>(v));
    if (a == 0xA11100) z80_held = size == 2 ? (v & 0x100) != 0 : (v & 1) != 0;
    if (a >= 0xA04000 && a <= 0xA04003) {
      ++fm_writes;
      if (!z80_held) ++fm_writes_unheld;
    }
    if (a == 0xC00011) ++psg_writes;
  }
  static void write8(uint32_t a, uint32_t v) {
    note(a, v, 1);
    M68kFlatBus::write8(a, v);
  }
  static void write16(uint32_t a, uint32_t v) {
    note(a, v, 2);
    M68kFlatBus::write16(a, v);
  }
  static void write32(uint32_t a, uint32_t v) {
    write16(a, v >> 16);
    write16(a + 2, v);
  }
};
using Interp = M68kInterp<CartBus>;

std::map<std::string, uint32_t> symbols(const std::string& elf) {
  std::map<std::string, uint32_t> out;
  FILE* p = popen(("m68k-linux-gnu-nm '" + elf + "'").c_str(), "r");
  if (!p) return out;
  char line[256];
  while (std::fgets(line, sizeof line, p)) {
    unsigned value = 0;
    char type = 0;
    char name[200] = {};
    if (std::sscanf(line, "%x %c %199s", &value, &type, name) == 3) out[name] = value;
  }
  pclose(p);
  return out;
}

class M68kTestCart : public ::testing::Test {
 protected:
  void SetUp() override {
    mem_.reset(new uint8_t[1u << 24]());
    CartBus::mem = mem_.get();
    CartBus::reset();
    std::ifstream in(std::string(TVX_FIXTURE_DIR) + "/testcart.bin", std::ios::binary);
    rom_.assign(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(rom_.size(), 0x200u);
    std::memcpy(mem_.get(), rom_.data(), rom_.size());
    syms_ = symbols(std::string(TVX_FIXTURE_DIR) + "/testcart.elf");
    ASSERT_TRUE(syms_.count("idle") && syms_.count("vblank") && syms_.count("reset"));
    reset_interp_state();
    insn_count = 0;
    frame_cycles = tick_cycles = 0;
  }
  void TearDown() override {
    reset_interp_state();
    CartBus::mem = nullptr;
  }

  // The reset path up to the idle loop; the number of instructions it took.
  int run_to_idle() {
    g_cpu = M68kState{};
    g_cpu.sr = 0x2700;
    g_cpu.a[7] = CartBus::read32(0);
    g_cpu.pc = CartBus::read32(4) & 0xFFFFFF;
    int steps = 0;
    while (g_cpu.pc != syms_["idle"] && steps < 100000) {
      const int status = Interp::step();
      if (status != kInterpCompleted) {
        ADD_FAILURE() << "status " << status << " at $" << std::hex << g_m68k_interp.fail_pc;
        return -1;
      }
      ++steps;
    }
    return steps;
  }

  std::unique_ptr<uint8_t[]> mem_;
  std::vector<uint8_t> rom_;
  std::map<std::string, uint32_t> syms_;
};

TEST_F(M68kTestCart, HeaderAndVectors) {
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rom_.data()) + 0x100, 7), "TRALVEN");
  EXPECT_EQ(CartBus::read32(0), 0x01000000u);
  EXPECT_EQ(CartBus::read32(4), syms_["reset"]);
  EXPECT_EQ(CartBus::read32(0x78), syms_["vblank"]);
  EXPECT_EQ(CartBus::read32(0x1A4), rom_.size() - 1) << "ROM end field";
  EXPECT_EQ(CartBus::read32(0x1A8), 0x00FF0000u);
  EXPECT_EQ(CartBus::read32(0x1AC), 0x00FFFFFFu);
}

TEST_F(M68kTestCart, ResetPathReachesTheIdleLoop) {
  const int steps = run_to_idle();
  ASSERT_GT(steps, 0);
  ASSERT_EQ(g_cpu.pc, syms_["idle"]);
  EXPECT_EQ(CartBus::read16(0xFFF004), 0x600Du) << "setup_done";
  EXPECT_EQ(g_cpu.sr & 0x0700, 0) << "interrupts enabled";
  EXPECT_EQ(g_cpu.a[7], 0x01000000u) << "balanced stack";

  // The VDP saw its registers and three DMA commands.
  const std::vector<uint16_t>& c = CartBus::vdp_control;
  auto has_pair = [&](uint16_t first, uint16_t second) {
    for (size_t i = 0; i + 1 < c.size(); ++i) {
      if (c[i] == first && c[i + 1] == second) return true;
    }
    return false;
  };
  EXPECT_TRUE(has_pair(0x8174, 0x8230)) << "display, interrupt and DMA enable";
  EXPECT_TRUE(has_pair(0x4020, 0x0080)) << "tiles by DMA";
  EXPECT_TRUE(has_pair(0xC000, 0x0080)) << "palette by DMA";
  EXPECT_TRUE(has_pair(0x7800, 0x0083)) << "sprite table by DMA";
  // DMA length and source of the tiles: 64 words from the tiles label.
  const uint32_t tiles = syms_["tiles"] >> 1;
  EXPECT_TRUE(has_pair(0x9300 | 64, 0x9400));
  EXPECT_TRUE(has_pair(static_cast<uint16_t>(0x9500 | (tiles & 0xFF)), static_cast<uint16_t>(0x9600 | ((tiles >> 8) & 0xFF))));
  EXPECT_EQ(CartBus::psg_writes, 4);
  EXPECT_EQ(CartBus::fm_writes, 34);
  EXPECT_EQ(CartBus::fm_writes_unheld, 0) << "FM writes only with the Z80 bus held";
  EXPECT_FALSE(CartBus::z80_held) << "Z80 released before idling";

  // It stays in the idle loop while no frame passes.
  for (int i = 0; i < 500; ++i) {
    ASSERT_EQ(Interp::step(), kInterpCompleted);
    ASSERT_GE(g_cpu.pc, syms_["idle"]);
    ASSERT_LT(g_cpu.pc, syms_["dma_to_vdp"]);
  }
  EXPECT_TRUE(m68k_interp_covered(syms_["reset"]));
}

TEST_F(M68kTestCart, VerticalBlankHandlerCountsFramesAndScrolls) {
  ASSERT_GT(run_to_idle(), 0);
  const M68kState idle_state = g_cpu;
  for (int frame = 1; frame <= 3; ++frame) {
    CartBus::vdp_control.clear();
    g_cpu.a[7] = 0x01000000;  // the service stack
    ASSERT_EQ(Interp::run_handler(CartBus::read32(0x78) & 0xFFFFFF), kInterpCompleted);
    EXPECT_EQ(CartBus::read16(0xFFF000), static_cast<uint32_t>(frame));
    EXPECT_EQ(g_cpu.a[7], 0x01000000u) << "handler stack balanced";
    // The flat memory answers the pad port with what was last written
    // there: TH high, then TH low.
    EXPECT_EQ(CartBus::read16(0xFFF002), 0x4000u) << "pad 1 read and stored";
    CartBus::write16(0xFFF002, 0);
    ASSERT_GE(CartBus::vdp_control.size(), 4u);
    EXPECT_EQ(CartBus::vdp_control[0], 0x7000) << "horizontal scroll table write";
    EXPECT_EQ(CartBus::vdp_control[2], 0x4002) << "VSRAM write";
    // Back in the idle loop, the new frame count lets it go round once.
    g_cpu = idle_state;
    g_cpu.d[0] = static_cast<uint32_t>(frame - 1);
  }
  EXPECT_EQ(CartBus::read16(0xFFF006), 0u) << "no horizontal interrupts";
}

}  // namespace
