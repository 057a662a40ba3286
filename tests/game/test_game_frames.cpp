// The handler and the round flow in the game's own adapter: 300 frames of
// play under the interrupt driver, and the entry table reaching each of
// their routines natively.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/driver.h"
#include "game/game_qwimble.h"
#include "game/game_routines.h"
#include "tests/game/game_rig.h"

namespace {

// $000200 for the test: the base registers, then the idle routine.
void reset_for_test() {
  g_cpu.a[5] = kGameRamBase;
  xlat_account(12);
  g_cpu.a[6] = kGameVdpData;
  xlat_account(12);
  xlat_goto_entry(0x000208, 0x00050A, kXlatBra);
}
// $00050A for the test: straight to the idle loop.
void idle_for_test() {
  const int32_t k = xlat_take_unwind();
  (void)k;  // left through the adapter's hook
  xlat_idle_loop(0x0008F6);
}

TEST(GameFrames, ThreeHundredFramesOfPlayUnderTheDriver) {
  XlatHarness h(game_qwimble_spec(), game_qwimble_profile());
  h.routine(0x000200, reset_for_test);
  h.routine(0x00050A, idle_for_test);
  for (int u : {4, 5}) {
    const GameUnitRows rows = game_unit_rows(u);
    for (size_t i = 0; i < rows.count; ++i) h.routine(rows.rows[i].address, rows.rows[i].routine);
  }
  XlatFake& print = h.fake(0x0011B0);
  XlatFake& upload = h.fake(0x002154);
  XlatFake& pause_requests = h.fake(0x00222C);
  for (uint32_t a : {0x00123C, 0x001EA8, 0x001FA0, 0x002838, 0x003B88, 0x00247C, 0x002606, 0x0026EE, 0x002C7A,
                     0x00284C, 0x002054})
    h.fake(a);
  h.install();
  // Display and vertical interrupt on, auto-increment 2, as the game's boot leaves them.
  for (uint16_t r : {0x8164, 0x8F02}) GameRig::vdp_reg(r);
  testing::internal::CaptureStderr();
  XlatHarness::ticks(300);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("RTE at"), std::string::npos) << err;
  EXPECT_EQ(err.find("without reaching an idle loop"), std::string::npos) << err;
  // One handler run a frame, each a whole play frame.
  EXPECT_EQ(upload.calls, 300);
  EXPECT_EQ(pause_requests.calls, 300);
  EXPECT_EQ(print.calls, 300) << "one label a frame outside the simultaneous modes";
  EXPECT_EQ(h.ram16(ram_seconds.addr), 300u % 60u);
  const DriverState* d = driver_state();
  EXPECT_EQ(d->waiting, 1u);
  EXPECT_EQ(d->idle_pc, 0x0008F6u);
  EXPECT_EQ(g_cpu.a[7], 0xFFFF00u) << "the stack balanced after every frame";
  EXPECT_EQ(*unwind_target, 0);
  EXPECT_EQ(can_save_now(), 1);
}

TEST(GameFrames, EachRoutineOfUnits4And5IsItsEntryInTheTable) {
  const struct {
    uint32_t address;
    RoutineFn fn;
  } expected[] = {{0x001310, rom_001310}, {0x0013D4, rom_0013D4}, {0x0013FA, rom_0013FA}, {0x00140C, rom_00140C},
                  {0x001454, rom_001454}, {0x00149A, rom_00149A}, {0x0014A8, rom_0014A8}, {0x0014AA, rom_0014AA},
                  {0x001AC0, rom_001AC0}, {0x001B0A, rom_001B0A}, {0x001C7C, rom_001C7C}, {0x001CB0, rom_001CB0},
                  {0x001CB2, rom_001CB2}};
  size_t count = 0;
  const DispatchEntry* table = game_qwimble_entries(&count);
  for (const auto& e : expected) {
    const DispatchEntry* found = nullptr;
    for (size_t i = 0; i < count; ++i)
      if (table[i].address == e.address) found = &table[i];
    ASSERT_NE(found, nullptr) << std::hex << e.address;
    EXPECT_EQ(found->routine, e.fn) << std::hex << e.address;
  }
}

}  // namespace
