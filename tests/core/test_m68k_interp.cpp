// 68000 interpreter over a flat test memory: runners and statuses, hook PCs,
// the call-target list, coverage, the deviations from a real 68000 that the
// runtime relies on, DIVU/DIVS hand cases and the cost table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/m68k_interp_core.h"
#include "tests/core/interp_state.h"

namespace {

// Flat memory plus a configurable set of hook PCs and a sync counter.
struct TestBus : M68kFlatBus {
  static inline std::vector<uint32_t> hooks;
  static inline int hook_accepts = 1;
  static inline int hook_calls = 0;
  static inline int sync_calls = 0;

  static void sync() { ++sync_calls; }
  static int is_hook_pc(uint32_t a) {
    for (uint32_t h : hooks) {
      if (h == a) return 1;
    }
    return 0;
  }
  static int pc_hook(uint32_t) {
    ++hook_calls;
    return hook_accepts;
  }
};
using Interp = M68kInterp<TestBus>;

constexpr uint32_t kStack = 0xFF8000;

class M68kInterpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mem_.reset(new uint8_t[1u << 24]());
    TestBus::mem = mem_.get();
    TestBus::hooks.clear();
    TestBus::hook_accepts = 1;
    TestBus::hook_calls = 0;
    TestBus::sync_calls = 0;
    reset_interp_state();
    g_cpu = M68kState{};
    g_cpu.sr = 0x2700;
    g_cpu.a[7] = kStack;
    insn_count = 0;
    frame_cycles = 0;
    tick_cycles = 0;
    vblank_deadline = kVblankDeadlineDefault;
    unwind_normal = 0;
    unwind_target = &unwind_normal;
  }
  void TearDown() override { TestBus::mem = nullptr; }

  void put(uint32_t address, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
      TestBus::write16(address, w);
      address += 2;
    }
  }
  uint32_t long_at(uint32_t a) { return TestBus::read32(a); }

  std::unique_ptr<uint8_t[]> mem_;
};

// ---- statuses ---------------------------------------------------------------
TEST_F(M68kInterpTest, PcOutsideRomAndRamEndsEveryRunnerWithStatus3) {
  for (uint32_t pc : {0x400000u, 0xFEFFFFu, 0xA11100u}) {
    SCOPED_TRACE(pc);
    g_cpu.pc = pc;
    EXPECT_EQ(Interp::step(), kInterpOutside);
    EXPECT_EQ(g_m68k_interp.fail_pc, pc);
    g_m68k_interp.fail_pc = 0;
    uint32_t out = 1;
    EXPECT_EQ(Interp::capsule(pc, &out), kInterpOutside);
    EXPECT_EQ(g_m68k_interp.fail_pc, pc);
    EXPECT_EQ(out, 0u);
    g_m68k_interp.fail_pc = 0;
    EXPECT_EQ(Interp::run_ram(pc, nullptr), kInterpOutside);
    EXPECT_EQ(g_m68k_interp.fail_pc, pc);
    g_m68k_interp.fail_pc = 0;
    EXPECT_EQ(Interp::run_handler(pc), kInterpOutside);
    EXPECT_EQ(g_m68k_interp.fail_pc, pc);
  }
  EXPECT_EQ(insn_count, 0u);
}

TEST_F(M68kInterpTest, WorkRamRunsExceptInTheHandlerRunner) {
  put(0xFF0000, {0x7005, 0x4E75});  // MOVEQ #5,D0; RTS
  g_cpu.pc = 0xFF0000;
  EXPECT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(g_cpu.d[0], 5u);
  EXPECT_EQ(g_cpu.pc, 0xFF0002u);
  uint32_t out = 0;
  TestBus::write32(kStack, 0x001234);
  EXPECT_EQ(Interp::capsule(0xFF0000, &out), kInterpCompleted);
  EXPECT_EQ(out, 0x001234u);
  EXPECT_EQ(Interp::run_handler(0xFF0000), kInterpOutside);
  EXPECT_EQ(g_m68k_interp.fail_pc, 0xFF0000u);
  // A handler that jumps into work RAM stops there too.
  put(0x3000, {0x4EF9, 0x00FF, 0x0000});  // JMP $FF0000
  EXPECT_EQ(Interp::run_handler(0x3000), kInterpOutside);
  EXPECT_EQ(g_m68k_interp.fail_pc, 0xFF0000u);
}

TEST_F(M68kInterpTest, CapsuleStopsOnTheFinalRtsAndRunsNestedCalls) {
  put(0x1000, {0x4EB9, 0x0000, 0x1010,  // JSR $1010
               0x7201,                  // MOVEQ #1,D1
               0x4E75});                // RTS (final, not executed)
  put(0x1010, {0x7007, 0x4E75});        // MOVEQ #7,D0; RTS
  TestBus::write32(kStack, 0x00ABCDEF);
  uint32_t out = 0;
  ASSERT_EQ(Interp::capsule(0x1000, &out), kInterpCompleted);
  EXPECT_EQ(out, 0xABCDEFu);
  EXPECT_EQ(g_cpu.a[7], kStack);
  EXPECT_EQ(g_cpu.pc, 0x1008u);
  EXPECT_EQ(g_cpu.d[0], 7u);
  EXPECT_EQ(g_cpu.d[1], 1u);
  EXPECT_EQ(g_m68k_interp.step_count, 4u);
  EXPECT_EQ(insn_count, 4u);
  ASSERT_EQ(g_m68k_interp.call_target_count, 1);
  EXPECT_EQ(g_m68k_interp.call_targets[0], 0x1010u);
  EXPECT_EQ(long_at(kStack - 4), 0x1006u);  // the nested JSR's return address
}

TEST_F(M68kInterpTest, CapsuleEndingInRtrReturnsTheLongAboveTheCcrWord) {
  put(0x1000, {0x4E77});  // RTR
  TestBus::write16(kStack, 0x001F);
  TestBus::write32(kStack + 2, 0x00002468);
  uint32_t out = 0;
  ASSERT_EQ(Interp::capsule(0x1000, &out), kInterpCompleted);
  EXPECT_EQ(out, 0x2468u);
  EXPECT_EQ(g_cpu.sr, 0x2700);  // not executed
  EXPECT_EQ(g_cpu.a[7], kStack);
}

TEST_F(M68kInterpTest, HookAtDepthZeroEndsTheCapsule) {
  TestBus::hooks = {0x2000};
  put(0x1000, {0x4EF9, 0x0000, 0x2000});  // JMP $2000
  TestBus::write32(kStack, 0x00001234);
  uint32_t out = 0;
  ASSERT_EQ(Interp::capsule(0x1000, &out), kInterpCompleted);
  EXPECT_EQ(out, 0x1234u);
  EXPECT_EQ(TestBus::hook_calls, 1);
  EXPECT_EQ(g_cpu.pc, 0x2000u);
  EXPECT_EQ(g_cpu.a[7], kStack);
  ASSERT_EQ(g_m68k_interp.call_target_count, 1);
  EXPECT_EQ(g_m68k_interp.call_targets[0], 0x2000u);
}

TEST_F(M68kInterpTest, HookInsideACallCountsAsAReturnedSubroutine) {
  TestBus::hooks = {0x2000};
  put(0x1000, {0x4EB9, 0x0000, 0x2000,  // JSR $2000 (runs natively)
               0x7403,                  // MOVEQ #3,D2
               0x4E75});                // RTS
  put(0x2000, {0x7063, 0x4E75});        // never interpreted while the hook accepts
  TestBus::write32(kStack, 0x00000ABC);
  uint32_t out = 0;
  ASSERT_EQ(Interp::capsule(0x1000, &out), kInterpCompleted);
  EXPECT_EQ(out, 0xABCu);
  EXPECT_EQ(g_cpu.d[2], 3u);
  EXPECT_EQ(g_cpu.d[0], 0u);
  EXPECT_EQ(g_cpu.a[7], kStack);
  EXPECT_EQ(TestBus::hook_calls, 1);

  // A hook that declines is interpreted like any code.
  TestBus::hook_accepts = 0;
  ASSERT_EQ(Interp::capsule(0x1000, &out), kInterpCompleted);
  EXPECT_EQ(g_cpu.d[0], 0x63u);
}

TEST_F(M68kInterpTest, StepOnAnAcceptedHookPopsTheReturnAddress) {
  TestBus::hooks = {0x2000};
  TestBus::write32(kStack, 0x00FF1234);
  g_cpu.pc = 0x2000;
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(g_cpu.pc, 0xFF1234u);
  EXPECT_EQ(g_cpu.a[7], kStack + 4);
  EXPECT_EQ(insn_count, 0u);
}

TEST_F(M68kInterpTest, EndlessLoopEndsWithStatus2AfterTheCap) {
  put(0x1000, {0x60FE});  // BRA.S *
  ASSERT_EQ(Interp::capsule(0x1000, nullptr), kInterpStepLimit);
  EXPECT_EQ(g_m68k_interp.step_count, kInterpMaxSteps + 1);
  EXPECT_EQ(insn_count, kInterpMaxSteps + 1);
  EXPECT_EQ(g_m68k_interp.fail_pc, 0x1000u);
}

TEST_F(M68kInterpTest, RamRunnerEndsOnRteAtAnyDepth) {
  put(0xFF1000, {0x4EB9, 0x00FF, 0x1010});  // JSR $FF1010
  put(0xFF1010, {0x4E73});                  // RTE: ends the run unexecuted
  TestBus::write16(kStack, 0x0000);         // a frame RTE would pop if it ran
  uint32_t out = 99;
  ASSERT_EQ(Interp::run_ram(0xFF1000, &out), kInterpCompleted);
  EXPECT_EQ(g_cpu.a[7], kStack);  // the open call's return address dropped
  EXPECT_EQ(unwind_normal, 1);
  EXPECT_EQ(g_cpu.sr, 0x2700);
  EXPECT_EQ(insn_count, 2u);                  // JSR and the RTE's charge
  EXPECT_EQ(frame_cycles, 12u + 18u + 20u);   // JSR abs.L, RTE
  EXPECT_EQ(out, 0u);
}

TEST_F(M68kInterpTest, HandlerRunnerEndsOnItsFinalRte) {
  put(0x3000, {0x48E7, 0x8080,        // MOVEM.L D0/A0,-(A7)
               0x5279, 0x00FF, 0x0010,  // ADDQ.W #1,$FF0010
               0x6106,                  // BSR.S $3012
               0x4CDF, 0x0101,          // MOVEM.L (A7)+,D0/A0
               0x4E73,                  // RTE (final, not executed)
               0x7001, 0x4E75});        // $3012: MOVEQ #1,D0; RTS
  g_cpu.d[0] = 0x11111111;
  ASSERT_EQ(Interp::run_handler(0x3000), kInterpCompleted);
  EXPECT_EQ(TestBus::read16(0xFF0010), 1u);
  EXPECT_EQ(g_cpu.d[0], 0x11111111u);
  EXPECT_EQ(g_cpu.a[7], kStack);
  EXPECT_EQ(g_cpu.pc, 0x3010u);
  EXPECT_EQ(g_cpu.sr, 0x2700);
}

TEST_F(M68kInterpTest, CodeRewrittenInRamIsDecodedAgain) {
  put(0xFF0400, {0x303C, 0x1111});  // MOVE.W #$1111,D0
  for (uint16_t imm : {0x1111, 0x2222}) {
    TestBus::write16(0xFF0402, imm);  // the extension word changes
    g_cpu.pc = 0xFF0400;
    ASSERT_EQ(Interp::step(), kInterpCompleted);
    EXPECT_EQ(g_cpu.d[0] & 0xFFFF, imm);
  }
  put(0xFF0400, {0x7005});  // the opcode itself changes: MOVEQ #5,D0
  g_cpu.pc = 0xFF0400;
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(g_cpu.d[0], 5u);
  EXPECT_EQ(g_cpu.pc, 0xFF0402u);
}

// ---- refusals and the EA rules ----------------------------------------------
TEST_F(M68kInterpTest, RefusedInstructionsEndWithStatus1AndLeaveTheirCoverageBit) {
  const struct {
    const char* what;
    std::vector<uint16_t> code;
    bool bad_ea = false;  // ends after executing: flags may have changed
  } kCases[] = {
      {"CLR.W A0 (write through An)", {0x4248}, true},
      {"TRAP #0", {0x4E40}},
      {"TRAPV", {0x4E76}},
      {"STOP", {0x4E72, 0x2700}},
      {"RESET", {0x4E70}},
      {"CHK.W D1,D0", {0x4181}},
      {"MOVEP.W", {0x0108, 0x0010}},
      {"MOVEC", {0x4E7A, 0x0801}},
      {"ILLEGAL", {0x4AFC}},
      {"line A", {0xA123}},
      {"line F", {0xF000}},
      {"invalid $0xxx", {0x00C0, 0x0000}},
      {"invalid MOVEQ form", {0x7180}},
      {"JMP Dn (no control mode)", {0x4EC0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    SetUp();
    uint32_t a = 0x1200;
    for (uint16_t w : c.code) {
      TestBus::write16(a, w);
      a += 2;
    }
    g_cpu.d[0] = 0x12345678;
    const M68kState before = g_cpu;
    EXPECT_EQ(Interp::capsule(0x1200, nullptr), kInterpRefused);
    EXPECT_EQ(g_m68k_interp.fail_pc, 0x1200u);
    EXPECT_EQ(g_m68k_interp.fail_opcode, c.code[0]);
    EXPECT_EQ(m68k_interp_covered(0x1200), 1);
    EXPECT_EQ(insn_count, 0u) << "refused instructions are not charged";
    M68kState after = g_cpu;
    after.pc = before.pc;
    if (c.bad_ea) after.sr = before.sr;
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << "registers changed";
    g_cpu.pc = 0x1200;
    EXPECT_EQ(Interp::step(), kInterpRefused);
  }
}

TEST_F(M68kInterpTest, WritesToPcRelativeOperandsAreDropped) {
  put(0x1000, {0x35C0, 0x0010,  // MOVE.W D0,($10,PC) -> $1012
               0x7201,          // MOVEQ #1,D1
               0x4E75});
  put(0x1012, {0xBEEF});
  g_cpu.d[0] = 0x1234;
  ASSERT_EQ(Interp::capsule(0x1000, nullptr), kInterpCompleted);
  EXPECT_EQ(TestBus::read16(0x1012), 0xBEEFu);
  EXPECT_EQ(g_cpu.d[1], 1u);
}

TEST_F(M68kInterpTest, BytePushAndPopThroughA7MoveTwo) {
  put(0x1000, {0x1F00,    // MOVE.B D0,-(A7)
               0x121F});  // MOVE.B (A7)+,D1
  g_cpu.d[0] = 0xAB;
  TestBus::write16(kStack - 2, 0x0000);
  g_cpu.pc = 0x1000;
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(g_cpu.a[7], kStack - 2);
  EXPECT_EQ(TestBus::read8(kStack - 2), 0xABu);
  EXPECT_EQ(TestBus::read8(kStack - 1), 0x00u);
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(g_cpu.a[7], kStack);
  EXPECT_EQ(g_cpu.d[1] & 0xFF, 0xABu);
}

TEST_F(M68kInterpTest, ReadModifyWriteEvaluatesItsOperandOnce) {
  put(0x1000, {0x5258,    // ADDQ.W #1,(A0)+
               0x5360});  // SUBQ.W #1,-(A0)
  g_cpu.a[0] = 0xFF2000;
  TestBus::write16(0xFF2000, 0x0010);
  g_cpu.pc = 0x1000;
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(TestBus::read16(0xFF2000), 0x0011u);
  EXPECT_EQ(g_cpu.a[0], 0xFF2002u);
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(TestBus::read16(0xFF2000), 0x0010u);
  EXPECT_EQ(g_cpu.a[0], 0xFF2000u);
}

// ---- status register, stack pointer, returns ------------------------------------
TEST_F(M68kInterpTest, StatusRegisterWritesAreMaskedAndNeverSwapA7) {
  struct Case {
    const char* what;
    std::vector<uint16_t> code;
    uint16_t sr_before;
    uint16_t sr_after;
  } const kCases[] = {
      {"MOVE #$FFFF,SR", {0x46FC, 0xFFFF}, 0x2700, 0xA71F},
      {"ANDI #$DFFF,SR clears S", {0x027C, 0xDFFF}, 0x2704, 0x0704},
      {"ORI #$F8E0,SR", {0x007C, 0xF8E0}, 0x0000, 0xA000},
      {"EORI #$2010,SR", {0x0A7C, 0x2010}, 0x2001, 0x0011},
      {"MOVE #$FF,CCR changes bits 0-4", {0x44FC, 0x00FF}, 0x2700, 0x271F},
      {"ORI #$E0,CCR", {0x003C, 0x00E0}, 0x2701, 0x2701},
      {"ANDI #$00,CCR", {0x023C, 0x0000}, 0x271F, 0x2700},
      {"EORI #$1F,CCR", {0x0A3C, 0x001F}, 0x2715, 0x270A},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SetUp();
    uint32_t a = 0x1000;
    for (uint16_t w : c.code) {
      TestBus::write16(a, w);
      a += 2;
    }
    g_cpu.sr = c.sr_before;
    g_cpu.usp = 0x00FF4000;
    g_cpu.pc = 0x1000;
    ASSERT_EQ(Interp::step(), kInterpCompleted);
    EXPECT_EQ(g_cpu.sr, c.sr_after);
    EXPECT_EQ(g_cpu.a[7], kStack);
    EXPECT_EQ(g_cpu.usp, 0x00FF4000u);
  }
}

TEST_F(M68kInterpTest, RtePopsTheShortFrameAndMoveUspUsesTheUspField) {
  put(0x1000, {0x4E73});  // RTE
  TestBus::write16(kStack, 0xFFFF);
  TestBus::write32(kStack + 2, 0x00002000);
  g_cpu.pc = 0x1000;
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(g_cpu.sr, 0xA71F);
  EXPECT_EQ(g_cpu.pc, 0x2000u);
  EXPECT_EQ(g_cpu.a[7], kStack + 6);

  put(0x2000, {0x4E63,    // MOVE A3,USP
               0x4E6C});  // MOVE USP,A4
  g_cpu.a[3] = 0x00FFF000;
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(g_cpu.usp, 0x00FFF000u);
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(g_cpu.a[4], 0x00FFF000u);
  EXPECT_EQ(g_cpu.a[7], kStack + 6);
}

TEST_F(M68kInterpTest, MoveFromCcrRuns) {
  put(0x1000, {0x42C0, 0x42D0});  // MOVE CCR,D0; MOVE CCR,(A0)
  g_cpu.sr = 0x2715;
  g_cpu.d[0] = 0xFFFFFFFF;
  g_cpu.a[0] = 0xFF0100;
  g_cpu.pc = 0x1000;
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(g_cpu.d[0], 0xFFFF0015u);
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(TestBus::read16(0xFF0100), 0x0015u);
}

TEST_F(M68kInterpTest, CallsPushReturnAddressesWithoutClamping) {
  put(0x1000, {0x6100, 0x00FE});  // BSR.W $1100
  g_cpu.a[7] = 0x01000000;        // above work RAM: no clamp here
  g_cpu.pc = 0x1000;
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(g_cpu.a[7], 0x00FFFFFCu);
  EXPECT_EQ(long_at(0xFFFFFC), 0x1004u);
  EXPECT_EQ(g_cpu.pc, 0x1100u);
}

TEST_F(M68kInterpTest, LongBranchDisplacement) {
  put(0x1000, {0x67FF, 0x0001, 0x0000});  // BEQ with a 32-bit displacement
  g_cpu.sr = 0x2704;
  g_cpu.pc = 0x1000;
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(g_cpu.pc, 0x011002u);
}

// ---- division by hand ---------------------------------------------------------
TEST_F(M68kInterpTest, DivisionHandCases) {
  struct Case {
    const char* what;
    bool is_signed;
    uint32_t dividend;
    uint16_t divisor;
    uint16_t sr_before;
    uint32_t want_d0;
    uint16_t want_sr;
  } const kCases[] = {
      {"DIVU by zero keeps D0 and X, clears NZVC", false, 0x12345678, 0, 0x271F, 0x12345678, 0x2710},
      {"DIVS by zero without X", true, 0x12345678, 0, 0x270F, 0x12345678, 0x2700},
      {"DIVU zero quotient sets Z", false, 5, 7, 0x271B, 0x00050000, 0x2714},
      {"DIVS zero quotient, negative remainder", true, 0xFFFFFFFB, 7, 0x2700, 0xFFFB0000, 0x2704},
      {"DIVS -7/2", true, 0xFFFFFFF9, 2, 0x2700, 0xFFFFFFFD, 0x2708},
      {"DIVS 7/-2", true, 7, 0xFFFE, 0x2700, 0x0001FFFD, 0x2708},
      {"DIVS -65536/2 = -32768 fits", true, 0xFFFF0000, 2, 0x2700, 0x00008000, 0x2708},
      {"DIVU 100000/3: N from quotient bit 15", false, 100000, 3, 0x2701, 0x00018235, 0x2708},
      {"DIVU overflow keeps D0, sets N and V", false, 0x00010000, 1, 0x2715, 0x00010000, 0x271A},
      {"DIVS overflow of $80000000/-1", true, 0x80000000, 0xFFFF, 0x2704, 0x80000000, 0x270A},
      {"DIVS 65536/2 overflows", true, 0x00010000, 2, 0x2700, 0x00010000, 0x270A},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    put(0x1000, {static_cast<uint16_t>(c.is_signed ? 0x81C1 : 0x80C1)});  // DIVx.W D1,D0
    g_cpu.d[0] = c.dividend;
    g_cpu.d[1] = 0xABCD0000u | c.divisor;
    g_cpu.sr = c.sr_before;
    g_cpu.pc = 0x1000;
    ASSERT_EQ(Interp::step(), kInterpCompleted);
    EXPECT_EQ(g_cpu.d[0], c.want_d0);
    EXPECT_EQ(g_cpu.sr, c.want_sr);
    EXPECT_EQ(g_cpu.pc, 0x1002u) << "no trap is taken";
  }
}

// ---- costs and counters ----------------------------------------------------------
TEST_F(M68kInterpTest, CostTable) {
  struct Case {
    const char* what;
    std::vector<uint16_t> code;
    uint32_t cycles;
  } const kCases[] = {
      {"MOVE.L abs.L,D0", {0x2039, 0x00FF, 0x8000}, 16 + 0 + 4},
      {"MOVE.W (A0),(A1)", {0x3290}, 4 + 4 + 4},
      {"MOVE.L #imm,abs.L", {0x23FC, 0x1234, 0x5678, 0x00FF, 0x0000}, 8 + 16 + 4},
      {"MOVE.B d8(A0,Xn),-(A1)", {0x1330, 0x0000}, 10 + 6 + 4},
      {"MOVEA.L d16(A6),A2", {0x246E, 0x0008}, 12 + 4},
      {"MOVEQ", {0x7001}, 4},
      {"NOP", {0x4E71}, 4},
      {"LEA (A0),A1 counts as long", {0x43D0}, 8},
      {"LEA d16(PC),A1", {0x43FA, 0x0000}, 12},
      {"PEA abs.W", {0x4878, 0x1234}, 12 + 12},
      {"JSR abs.L counts as word", {0x4EB9, 0x0000, 0x2000}, 12 + 18},
      {"JMP (A0)", {0x4ED0}, 4 + 10},
      {"BSR.S", {0x6100 | 0x10}, 18},
      {"Bcc not taken", {0x6700 | 0x10}, 10},
      {"DBRA", {0x51C8, 0x0010}, 12},
      {"RTS", {0x4E75}, 16},
      {"LINK", {0x4E56, 0xFFF0}, 16},
      {"UNLK", {0x4E5E}, 12},
      {"MOVEM.L D0-D3,-(A7)", {0x48E7, 0xF000}, 10 + 12 + 32},
      {"MOVEM.W (A0)+,D0/D1", {0x4C98, 0x0003}, 4 + 8 + 8},
      {"TST.L abs.L: 6 whatever the operand", {0x4AB9, 0x00FF, 0x0000}, 6},
      {"CLR.B D0", {0x4200}, 4},
      {"ADDI.L #imm,D0", {0x0680, 0x0001, 0x0000}, 16},
      {"CMPI.L #imm,D0", {0x0C80, 0x0001, 0x0000}, 14},
      {"ORI to CCR", {0x003C, 0x0000}, 8},
      {"ADD.W (A0),D0", {0xD050}, 4 + 4},
      {"ADD.L (A0),D0", {0xD090}, 8 + 6},
      {"ADDA.W D0,A0", {0xD0C0}, 8},
      {"ADDA.L D0,A0 (cheaper)", {0xD1C0}, 6},
      {"ADDQ.W #1,A0 counts as long", {0x5248}, 8},
      {"ADDQ.W #1,D0", {0x5240}, 4},
      {"CMPM.W", {0xB348}, 4},
      {"BSET #1,D0", {0x08C0, 0x0001}, 8},
      {"BTST D1,D0", {0x0300}, 6},
      {"MULU", {0xC0C1}, 70},
      {"DIVS", {0x81C1}, 150},
      {"DIVU", {0x80C1}, 140},
      {"LSL.W #2,D0", {0xE548}, 6 + 4},
      {"ASL.B #8,D0 (count field 0)", {0xE100}, 6 + 16},
      {"LSR.L D1,D0", {0xE2A8}, 6 + 8 + 2},
      {"ASR (A0) memory form", {0xE0D0}, 6 + 16},
      {"MOVE to SR", {0x46C0}, 6},
      {"MOVE to CCR (A0)", {0x44D0}, 4 + 12},
      {"Scc", {0x57C0}, 6},
      {"EXG", {0xC141}, 6},
      {"TAS", {0x4AC0}, 4},
      {"SWAP", {0x4840}, 4},
      {"MOVE USP", {0x4E60}, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SetUp();
    uint32_t a = 0x1000;
    for (uint16_t w : c.code) {
      TestBus::write16(a, w);
      a += 2;
    }
    g_cpu.a[0] = g_cpu.a[1] = 0xFF1000;
    g_cpu.d[1] = 1;
    g_cpu.pc = 0x1000;
    ASSERT_EQ(Interp::step(), kInterpCompleted);
    EXPECT_EQ(frame_cycles, c.cycles);
    EXPECT_EQ(tick_cycles, c.cycles);
    EXPECT_EQ(insn_count, 1u);
  }
}

TEST_F(M68kInterpTest, ChargeCallsSyncAtTheDeadline) {
  put(0x1000, {0x4E71, 0x4E71, 0x4E71});
  vblank_deadline = 8;
  g_cpu.pc = 0x1000;
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(TestBus::sync_calls, 0);
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(TestBus::sync_calls, 1);
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(TestBus::sync_calls, 2);
}

TEST_F(M68kInterpTest, CallTargetListKeepsFirstSeenDistinctTargetsUpTo512) {
  put(0x1000, {0x4E90});  // JSR (A0)
  g_cpu.a[7] = 0xFFF000;
  for (int i = 0; i < 600; ++i) {
    g_cpu.a[0] = 0x2000u + 2u * static_cast<uint32_t>(i);
    g_cpu.pc = 0x1000;
    ASSERT_EQ(Interp::step(), kInterpCompleted);
    g_cpu.a[0] = 0x2000;  // a repeat is not recorded twice
    g_cpu.pc = 0x1000;
    ASSERT_EQ(Interp::step(), kInterpCompleted);
    g_cpu.a[7] = 0xFFF000;
  }
  ASSERT_EQ(g_m68k_interp.call_target_count, kInterpMaxCallTargets);
  EXPECT_EQ(m68k_interp_call_target_at(0), 0x2000u);
  EXPECT_EQ(m68k_interp_call_target_at(511), 0x2000u + 2 * 511);
  EXPECT_EQ(m68k_interp_call_target_at(512), 0u);
  EXPECT_EQ(m68k_interp_call_target_at(-1), 0u);
  // A new run starts an empty list.
  put(0x1100, {0x4E75});
  ASSERT_EQ(Interp::capsule(0x1100, nullptr), kInterpCompleted);
  EXPECT_EQ(g_m68k_interp.call_target_count, 0);
}

// ---- coverage -----------------------------------------------------------------
TEST_F(M68kInterpTest, CoverageDump) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(m68k_interp_dump_coverage(f), -1);
  EXPECT_EQ(std::ftell(f), 0);

  put(0x200, {0x4E71, 0x4E71});
  put(0xFF0000, {0x4E71});
  g_cpu.pc = 0x200;
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  g_cpu.pc = 0xFF0000;  // work RAM has no coverage bits
  ASSERT_EQ(Interp::step(), kInterpCompleted);
  EXPECT_EQ(m68k_interp_dump_coverage(f), 2);
  std::rewind(f);
  char buf[64] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "000200\n000202\n");
  EXPECT_EQ(m68k_interp_covered(0x200), 1);
  EXPECT_EQ(m68k_interp_covered(0x204), 0);
}

// ---- instruction fetch from ROM and work RAM -------------------------------------
TEST(M68kInterpFetch, MapsRomAndWorkRamOnly) {
  std::vector<uint8_t> rom(kInterpRomSize, 0);
  std::vector<uint8_t> ram(0x10000, 0);
  rom[0x000100] = 0x4E;
  rom[0x3FFFFF] = 0x75;
  ram[0x1234] = 0xAA;
  ram[0xFFFF] = 0xBB;
  const uint8_t* old_rom = g_m68k_interp.rom;
  const uint8_t* old_ram = g_m68k_interp.ram;
  m68k_interp_set_memory(nullptr, nullptr);
  EXPECT_EQ(m68k_interp_fetch(0x100), -1);
  m68k_interp_set_memory(rom.data(), ram.data());
  EXPECT_EQ(m68k_interp_fetch(0x100), 0x4E);
  EXPECT_EQ(m68k_interp_fetch(0x3FFFFF), 0x75);
  EXPECT_EQ(m68k_interp_fetch(0x400000), -1);
  EXPECT_EQ(m68k_interp_fetch(0xC00000), -1);
  EXPECT_EQ(m68k_interp_fetch(0xFEFFFF), -1);
  EXPECT_EQ(m68k_interp_fetch(0xFF1234), 0xAA);
  EXPECT_EQ(m68k_interp_fetch(0xFFFFFF), 0xBB);
  EXPECT_EQ(m68k_interp_fetch(0x01FF1234), 0xAA);  // 24-bit addresses
  // Word fetches agree with two byte fetches, across region edges too.
  for (uint32_t a : {0x000100u, 0x000101u, 0x3FFFFEu, 0x3FFFFFu, 0x400000u, 0xFEFFFFu, 0xFF0000u,
                     0xFF1233u, 0xFFFFFEu, 0xFFFFFFu, 0x01FF1234u}) {
    const uint32_t want = (static_cast<uint32_t>(m68k_interp_fetch(a)) << 8 |
                           (static_cast<uint32_t>(m68k_interp_fetch(a + 1)) & 0xFF)) & 0xFFFF;
    EXPECT_EQ(m68k_interp_fetch_word(a), want) << std::hex << a;
  }
  EXPECT_EQ(m68k_interp_fetch_word(0xFFFFFF), 0xBB00u);  // then ROM byte 0
  EXPECT_EQ(m68k_interp_fetch_word(0x3FFFFF), 0x75FFu);
  // The decoder context reads through the same fetch.
  M68kInsn in;
  ASSERT_EQ(m68k_decode_instruction(m68k_interp_decoder(), 0x3FFFFE, &in), 1);
  EXPECT_EQ(in.words[0], 0x0075);
  ASSERT_EQ(m68k_decode_instruction(m68k_interp_decoder(), 0xFF1234, &in), 1);
  EXPECT_EQ(in.words[0], 0xAA00);
  m68k_interp_set_memory(old_rom, old_ram);
}

}  // namespace
