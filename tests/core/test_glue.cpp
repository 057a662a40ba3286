// The frame loop, the scheduler's slices and interrupts, the accessors and
// the dispatcher, driven by small native routines on the game fiber.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chips/vdp.h"
#include "core/game_spec.h"
#include "core/glue.h"
#include "core/glue_sched.h"
#include "core/machine.h"
#include "tests/host/host_test_util.h"
#include "tests/support/core_hooks_env.h"
#include "tests/support/machine_fixture.h"

namespace {

// ---- a scriptable game ---------------------------------------------------

enum class Mode { kBusy, kLowerMaskAtLine, kSpin, kPoll, kReturn, kStackRunaway };

struct Script {
  Mode mode = Mode::kBusy;
  uint16_t sr = 0x2000;
  uint32_t lower_at_line = 0;
  uint64_t own_cycles = 0;     // cycles the routine charged itself
  int service_cost = 0;        // cycles each vertical interrupt service charges
  std::vector<uint32_t> vint_lines;
  int hints = 0;
  std::vector<int> yields_at;  // spin/poll: iteration numbers that yielded
  uint32_t divisor = 1;
  int poll_result = -1;
};
Script g_script;

void charge(uint32_t c) {
  tick_cycles += c;
  frame_cycles += c;
  g_script.own_cycles += c;
  insn_count++;
}

void game_routine() {
  g_cpu.sr = g_script.sr;
  switch (g_script.mode) {
    case Mode::kBusy:
      for (uint16_t i = 0;; ++i) {
        charge(8);
        glue_write16(0xFF0100, i);
      }
    case Mode::kLowerMaskAtLine:
      for (uint16_t i = 0;; ++i) {
        charge(8);
        if (machine_line >= g_script.lower_at_line) g_cpu.sr = 0x2500;
        glue_write16(0xFF0100, i);
      }
    case Mode::kSpin:
      for (int i = 0; i < 600; ++i) {
        g_sched.yield_reason = 0;
        glue_read16(0xFF0010);
        if (g_sched.yield_reason == kYieldSpinRead) g_script.yields_at.push_back(i);
      }
      for (;;) glue_wait_for_vint();
    case Mode::kPoll:
      g_sched.yield_reason = 0;
      g_script.poll_result = glue_read8(0xA11100);
      if (g_sched.yield_reason == kYieldZ80Poll) g_script.yields_at.push_back(0);
      for (;;) glue_wait_for_vint();
    case Mode::kReturn:
      return;
    case Mode::kStackRunaway: {
      // Pretend the fiber's stack has grown 29 MiB since its entry.
      char here = 0;
      g_sched.stack_origin = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(&here) + (29u << 20));
      for (;;) glue_wait_for_vint();
    }
  }
}

void vblank_entry() {
  g_script.vint_lines.push_back(machine_line);
  tick_cycles += uint32_t(g_script.service_cost);
}
void hblank_entry() { g_script.hints++; }
uint32_t divisor_fn() { return g_script.divisor; }

GameSpec g_spec;
GameProfile g_profile;

class GlueTest : public testing::Test {
 protected:
  void SetUp() override {
    g_script = Script{};
    g_spec = GameSpec{};
    g_spec.title = "Test";
    g_spec.game_id = "TEST";
    g_spec.start_entry = game_routine;
    g_spec.vblank_entry = vblank_entry;
    g_spec.hblank_entry = hblank_entry;
    g_spec.cycle_divisor_fn = divisor_fn;
    g_profile = GameProfile{};
    g_profile.stack_top = 0x1000000;
    g_profile.service_sp = 0x1000000;
    game_spec_install(&g_spec, &g_profile);
    ASSERT_EQ(test_machine_start(), 1);
  }
  void TearDown() override {
    glue_shutdown();
    game_spec_install(nullptr, nullptr);
  }
  void tick(LineCallback cb = nullptr, void* user = nullptr) {
    glue_reset_bus_cost();
    glue_reset_spin_detectors();
    glue_tick_begin();
    machine_run_frame(cb, user);
    glue_frame_end();
    glue_tick_end();
  }
};

struct LineLog {
  int calls = 0;
  int first = -1, last = -1;
  bool ordered = true;
};

void count_lines(void* user, int line, const uint32_t*, int count) {
  auto* log = static_cast<LineLog*>(user);
  if (log->calls == 0) log->first = line;
  if (log->last >= 0 && line != log->last + 1) log->ordered = false;
  log->last = line;
  log->calls++;
  EXPECT_GT(count, 0);
}

TEST_F(GlueTest, LineCallbackAndVintLineFollowTheRowMode) {
  struct Case {
    const char* what;
    uint8_t reg1;
    int lines;
  } cases[] = {{"28 rows", 0x64, 224}, {"30 rows", 0x6C, 240}};
  for (const auto& c : cases) {
    g_machine.vdp.reg[1] = c.reg1;
    g_script.vint_lines.clear();
    LineLog log;
    tick(count_lines, &log);
    EXPECT_EQ(log.calls, c.lines) << c.what;
    EXPECT_EQ(log.first, 0) << c.what;
    EXPECT_EQ(log.last, c.lines - 1) << c.what;
    EXPECT_TRUE(log.ordered) << c.what;
    ASSERT_EQ(g_script.vint_lines.size(), 1u) << c.what;
    EXPECT_EQ(g_script.vint_lines[0], uint32_t(c.lines)) << c.what;
  }
}

TEST_F(GlueTest, MaskedVintIsDeliveredAfterTheFirstSliceWithMaskFiveOrBelow) {
  g_script.mode = Mode::kLowerMaskAtLine;
  g_script.sr = 0x2700;
  g_script.lower_at_line = 230;
  tick();
  ASSERT_EQ(g_script.vint_lines.size(), 1u);
  EXPECT_EQ(g_script.vint_lines[0], 230u);
  EXPECT_EQ(glue_vblank_pending(), 0);
}

TEST_F(GlueTest, HintUnderMaskFourOrAboveIsLost) {
  g_machine.vdp.reg[0] = 0x14;  // HINT enabled
  g_machine.vdp.reg[10] = 0;    // every line
  g_script.sr = 0x2400;
  tick();
  EXPECT_EQ(g_script.hints, 0);
  EXPECT_EQ(glue_vblank_pending(), 0);
  g_script.sr = 0x2300;
  glue_restart_game_fiber(0);
  tick();
  EXPECT_GT(g_script.hints, 200);
}

TEST_F(GlueTest, ServiceCyclesAreOwedByLaterSlices) {
  // Warm up one frame, then measure the game's own cycles in one frame.
  tick();
  g_script.own_cycles = 0;
  tick();
  const uint64_t free_run = g_script.own_cycles;
  EXPECT_EQ(free_run, 262u * 488u);
  g_script.service_cost = 1000;
  tick();  // the cost lands at line 224 and is paid back within the frame
  g_script.own_cycles = 0;
  tick();
  EXPECT_EQ(g_script.own_cycles, free_run - 1000);
}

TEST_F(GlueTest, DivisorTwoLetsTheGameRunTwiceItsSlice) {
  g_script.divisor = 2;
  tick();
  g_script.own_cycles = 0;
  tick();
  const double per_slice = double(g_script.own_cycles) / 262.0;
  EXPECT_NEAR(per_slice, 976.0, 8.0);
}

TEST_F(GlueTest, Z80HeldInResetKeepsItsCarry) {
  g_machine.bus.reset_off = 0;
  g_machine.z80_carry = 5;
  g_machine.z80.pc = 0x123;
  tick();
  EXPECT_EQ(g_machine.z80_carry, 5u);
  EXPECT_EQ(g_machine.z80.pc, 0x123);
  // Releasing reset after asserting it starts the Z80 at 0: 57 NOPs a line.
  g_machine.bus.reset_off = 1;
  g_machine.bus.reset_pending = 1;
  g_machine.z80_carry = 0;
  tick();
  EXPECT_EQ(g_machine.z80.pc, uint16_t(262 * 57));
  EXPECT_EQ(g_machine.z80_carry, 0u);
}

// The detector yields at the read past its limit, and counts afresh from
// there.
TEST_F(GlueTest, SpinReadYieldsAtTheReadPastTheLimitAndAgainAsManyReadsLater) {
  g_script.mode = Mode::kSpin;
  for (int i = 0; i < 3; ++i) tick();
  const int limit = int(kSpinReadLimit);
  EXPECT_EQ(g_script.yields_at, (std::vector<int>{limit, 2 * limit + 1}));
}

TEST_F(GlueTest, Z80PollYieldsInsideASliceAndReadsZeroOutside) {
  g_script.mode = Mode::kPoll;
  g_machine.bus.busreq = 1;
  tick();
  EXPECT_EQ(g_script.yields_at, (std::vector<int>{0}));
  EXPECT_EQ(g_script.poll_result, int(bus_read16(&g_machine.bus, 0xA11100) >> 8));
  uint64_t before = glue_bus_access_count();
  EXPECT_EQ(glue_read8(0xA11100), 0);  // outside a slice
  EXPECT_EQ(glue_bus_access_count(), before + 1);
}

TEST_F(GlueTest, EntryThatReturnsParksWithReasonSeven) {
  g_script.mode = Mode::kReturn;
  testing::internal::CaptureStderr();
  tick();
  tick();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_sched.yield_reason, uint32_t(kYieldParked));
  const std::string line = "[GAME] TEST entry point returned unexpectedly!";
  ASSERT_NE(err.find(line), std::string::npos);
  EXPECT_EQ(err.find(line, err.find(line) + 1), std::string::npos);
}

// ---- accessors without the fiber ----------------------------------------------

TEST_F(GlueTest, Push32ClampsToTheStackTop) {
  struct Case {
    uint32_t a7;
    uint32_t want_a7;
  } cases[] = {{0x1000000, 0xFFFFFC}, {0x1234568, 0xFFFFFC}, {0xFF8000, 0xFF7FFC}};
  for (const auto& c : cases) {
    g_cpu.a[7] = c.a7;
    glue_push32(0xAB123456);
    EXPECT_EQ(g_cpu.a[7], c.want_a7);
    EXPECT_EQ(glue_peek32(c.want_a7), 0x00123456u);  // 24-bit return address
  }
}

TEST_F(GlueTest, PokesFollowTheMemoryMap) {
  glue_poke16(0xA00010, 0xBEEF);
  EXPECT_EQ(g_machine.bus.z80_ram[0x10], 0xBE);
  EXPECT_EQ(g_machine.bus.z80_ram[0x11], 0x00);
  glue_poke16(0xFFFFFF, 0x1122);  // a word at the last byte wraps inside work RAM
  EXPECT_EQ(g_work_ram[0xFFFF], 0x11);
  EXPECT_EQ(g_work_ram[0x0000], 0x22);
  glue_poke32(0xFF8000, 0x11223344);
  EXPECT_EQ(glue_peek32(0xFF8000), 0x11223344u);
  glue_poke8(0xFF0005, 0x7E);
  EXPECT_EQ(glue_peek8(0xFF0005), 0x7E);
}

TEST_F(GlueTest, BusRingDumpListsTheNewest64OldestFirst) {
  const uint64_t before = glue_bus_access_count();
  for (uint32_t i = 0; i < 70; ++i) glue_write16(0xFF0000 + i * 2, 0);
  testing::internal::CaptureStderr();
  glue_dump_bus_ring();
  std::string dump = testing::internal::GetCapturedStderr();
  char head[96];
  std::snprintf(head, sizeof head, "Bus ring (last 64 of %llu accesses):", (unsigned long long)(before + 70));
  EXPECT_NE(dump.find(head), std::string::npos);
  EXPECT_NE(dump.find("    [ 0] W16 $FF000C\n"), std::string::npos);  // access 6 of 0..69
  EXPECT_NE(dump.find("    [63] W16 $FF008A\n"), std::string::npos);  // access 69
  EXPECT_EQ(dump.find("$FF000A"), std::string::npos);
}

// ---- dispatcher -----------------------------------------------------------------

std::vector<std::string> g_calls;
std::vector<uint32_t> g_misses;
void r200() { g_calls.push_back("200"); request_tail_call(0x300); }
void r300() { g_calls.push_back("300"); }
void r400() {
  g_calls.push_back("400");
  *unwind_target = 1;
  request_tail_call(0x300);
}
void r500() { request_tail_call(0x500); }
int miss_hook(uint32_t a) {
  g_misses.push_back(a);
  return 1;
}
const DispatchEntry kTable[] = {{0x200, r200}, {0x300, r300}, {0x400, r400}, {0x500, r500}};

TEST_F(GlueTest, DispatcherRunsTailCallsAndReportsMisses) {
  dispatch_install_table(kTable, 4);
  g_spec.miss_hook = miss_hook;
  g_calls.clear();
  g_misses.clear();
  dispatch_address(0x200);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"200", "300"}));
  EXPECT_EQ(current_dispatch_frame(), nullptr);
  for (uint32_t a : {0x201u, 0x100u, 0x600u, 0xFE12u}) dispatch_address(a);
  EXPECT_EQ(g_misses, (std::vector<uint32_t>{0x201, 0x100, 0x600, 0xFE12}));
  // A pending unwind stops the trampoline even with a tail call requested.
  g_calls.clear();
  dispatch_address(0x400);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"400"}));
  *unwind_target = 0;
  EXPECT_EQ(dispatch_entry_count(), 4u);
  EXPECT_EQ(dispatch_entry_address(3), 0x500u);
  EXPECT_EQ(dispatch_entry_address(4), 0u);
  dispatch_install_table(nullptr, 0);
}

TEST_F(GlueTest, RamJumpStubsResolve) {
  auto put = [](uint32_t a, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
      glue_poke16(a, w);
      a += 2;
    }
  };
  put(0xFF1000, {0x4EF9, 0x00FF, 0x2000});  // JMP $FF2000
  put(0xFF2000, {0x4EB9, 0x0000, 0x14AA});  // JSR $0014AA
  put(0xFF3000, {0x4EF9, 0x00FF, 0x3000});  // jumps to itself
  put(0xFF4000, {0x4EF8, 0x1234});          // JMP $1234.W
  put(0xFF5000, {0x4EF8, 0x9000});          // JMP $9000.W -> $FF9000
  put(0xFF9000, {0x4E75});                  // RTS: not a stub
  struct Case {
    uint32_t from, to;
  } cases[] = {{0xFF1000, 0x0014AA}, {0xFF3000, 0xFF3000}, {0xFF4000, 0x001234}, {0xFF5000, 0xFF9000},
               {0x000200, 0x000200}};
  for (const auto& c : cases) EXPECT_EQ(glue_resolve_ram_jump(c.from), c.to) << std::hex << c.from;
}

using GlueDeathTest = GlueTest;

// -1 when there is no such file.
long long file_size(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 ? (long long)st.st_size : -1;
}

TEST_F(GlueDeathTest, FatalPathsExitWithTheirCodes) {
  const std::string own_log = test_crash_log_path();
  ASSERT_FALSE(own_log.empty());
  const size_t reports_before = host_test::count_of(host_test::slurp(own_log), "========== crash @ ");
  const long long here_before = file_size("last_error.log");
  EXPECT_EXIT(request_tail_call(0x1234), testing::ExitedWithCode(2),
              "recompiled tail call without dispatch frame at \\$001234");
  dispatch_install_table(kTable, 4);
  EXPECT_EXIT(dispatch_address(0x500), testing::ExitedWithCode(2), "recompiled tail-dispatch runaway at \\$000500");
  dispatch_install_table(nullptr, 0);
  EXPECT_EXIT(
      {
        g_sched.bus_since_yield = kBusWatchdogLimit - 1;
        glue_read16(0xFF0000);
      },
      testing::ExitedWithCode(2), "watchdog: 10000000 bus accesses without yield");
  EXPECT_EXIT(
      {
        insn_count = 20000001;
        g_sched.insn_at_yield = 0;
        glue_sync();
      },
      testing::ExitedWithCode(2), "instruction watchdog: 20000001 native insns without yielding");
  EXPECT_EXIT(
      {
        g_script.mode = Mode::kStackRunaway;
        tick();
      },
      testing::ExitedWithCode(2), "game fiber stack runaway: 304[0-9]{5} bytes used at WaitForVint");
  EXPECT_DEATH(glue_illegal(0x1234, 0xA123), "\\[ILLEGAL\\] m68k trap vec=10 pc=001234 opcode=A123");
  EXPECT_DEATH(glue_illegal(0x1234, 0x4AFC), "vec=4 pc=001234 opcode=4AFC");
  // The watchdogs and the stack guard report into the program's own crash
  // log; the folder the tests run from is left alone.
  EXPECT_EQ(host_test::count_of(host_test::slurp(own_log), "========== crash @ "), reports_before + 3);
  EXPECT_EQ(file_size("last_error.log"), here_before);
}

}  // namespace
