// The translation contract on routines written with the kit: accounting and
// charges, calls and the stack check, RTS and the pending unwind, tail
// branches, exception-return stubs, idle loops, the sync point; and the
// condition-code helpers against the interpreter, which implements the
// 68000's rules independently.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "core/driver.h"
#include "core/m68k_interp_core.h"
#include "core/xlat.h"
#include "platform/process.h"
#include "tests/core/interp_state.h"
#include "tests/core/xlat_harness.h"

namespace {

// What the routines below observed.
struct Probe {
  uint64_t callee_insns_at_rts = 0;
  uint32_t slot = 0;
  int after_call_ran = 0;
};
Probe g_probe;

// ---- routines written with the kit ----------------------------------------------------

// $001000: MOVEQ #0,D1 / BNE.S (not taken) / DBF D1 (expires) / RTS
void rom_001000() {
  g_cpu.d[1] = xlat_move<32>(0);
  xlat_account(4);
  if (xlat_bcc(kCcNe)) goto out;
  if (xlat_dbcc(kCcF, 1)) goto out;
  xlat_rts();
  return;
out:
  g_cpu.d[7] = 0xBAD;
  xlat_rts();
}

// $001040: MOVEQ #2,D1 / L: ADDQ.W #1,D2 / DBF D1,L / DBEQ D3,L (Z set: falls out) / RTS
void rom_001040() {
  g_cpu.d[1] = xlat_move<32>(2);
  xlat_account(4);
L_001042:
  xlat_put<16>(g_cpu.d[2], xlat_add<16>(1, g_cpu.d[2]));
  xlat_account(4);
  if (xlat_dbcc(kCcF, 1)) goto L_001042;
  xlat_tst<16>(0);
  xlat_account(4);
  if (xlat_dbcc(kCcEq, 3)) goto L_001042;
  xlat_rts();
}

// $001100: MOVEQ #5,D0 / RTS (the callee of the BSR cases)
void rom_001100() {
  g_cpu.d[0] = xlat_move<32>(5);
  xlat_account(4);
  g_probe.callee_insns_at_rts = insn_count;
  g_probe.slot = g_cpu.a[7];
  xlat_rts();
}

// $001200: takes its own return address off (as interpreted code does).
void rom_001200() {
  g_cpu.a[7] += 4;
  xlat_account(8);
}

// $001300: pushes two longs and returns without popping them.
void rom_001300() {
  g_cpu.a[7] -= 8;
  xlat_account(8);
  xlat_rts();
}

// $001080: BSR.W $001100 / MOVEQ #1,D4 / RTS
void rom_001080() {
  if (!xlat_bsr_w(0x001080, 0x001100, rom_001100)) return;
  g_probe.after_call_ran++;
  g_cpu.d[4] = xlat_move<32>(1);
  xlat_account(4);
  xlat_rts();
}
// $001090: JSR $001200 (abs.L)
void rom_001090() {
  if (!xlat_jsr_l(0x001090, 0x001200, rom_001200)) return;
  g_probe.after_call_ran++;
  xlat_rts();
}
// $0010A0: BSR.S $001300
void rom_0010A0() {
  if (!xlat_bsr_s(0x0010A0, 0x001300, rom_001300)) return;
  g_probe.after_call_ran++;
  xlat_rts();
}

// Two levels of call sites over a routine whose RTS carries a pending unwind
// of 2: both sites return at once.
void rom_002200() {  // leaf
  pending_unwind = 2;
  xlat_rts();
}
void rom_002100() {  // middle: BSR leaf, MOVEQ #1,D6, RTS
  if (!xlat_bsr_w(0x002100, 0x002200, rom_002200)) return;
  g_cpu.d[6] = 1;
  xlat_account(4);
  xlat_rts();
}
void rom_002000() {  // top: JSR middle (abs.L), MOVEQ #1,D7, RTS
  if (!xlat_jsr_l(0x002000, 0x002100, rom_002100)) return;
  g_cpu.d[7] = 1;
  xlat_account(4);
  xlat_rts();
}

// $003000: MOVEQ #1,D0, then straight on into the entry at $003002.
void rom_003002();
void rom_003000() {
  g_cpu.d[0] = xlat_move<32>(1);
  xlat_account(4);
  xlat_tail(0x003002);
}
void rom_003002() {
  g_cpu.d[1] = xlat_move<32>(2);
  xlat_account(4);
  xlat_rts();
}

// A routine that takes over the pending unwind count.
void rom_004000() {
  const int32_t k = xlat_take_unwind();
  g_cpu.d[0] = uint32_t(pending_unwind);  // 0 after the take-over
  xlat_account(4);
  xlat_rts_k(k);
}
void rom_004100() {  // takes over k and branches to another entry
  const int32_t k = xlat_take_unwind();
  if (xlat_bcc_entry(kCcT, 0x004200, k)) return;
  xlat_rts();
}
void rom_004200() {
  g_cpu.d[1] = uint32_t(pending_unwind);
  xlat_account(4);
  xlat_rts();
}

// Exception-return stub.
void rom_001CB0() { xlat_rte_stub(0x001CB0); }

// ---- fixture -----------------------------------------------------------------------------

class XlatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("TRALVEN_STRICT_JSR_STACK");
    g_probe = Probe{};
    h_ = std::make_unique<XlatHarness>();
  }
  void TearDown() override { h_.reset(); }
  std::unique_ptr<XlatHarness> h_;
};

TEST_F(XlatTest, UntakenBccAndExpiringDbccChargeTenAndCountOne) {
  h_->routine(0x001000, rom_001000);
  h_->install();
  const XlatRun r = h_->run_direct(0x001000);
  EXPECT_EQ(r.insns, 4u);  // MOVEQ, BNE, DBF, RTS
  EXPECT_EQ(r.cycles, 4u + 10u + 10u + 16u);
  EXPECT_EQ(r.tick, r.cycles);
  EXPECT_EQ(g_cpu.d[1], 0x0000FFFFu) << "the expired count wraps the low word only";
  EXPECT_EQ(g_cpu.d[7], 0u);
}

TEST_F(XlatTest, DbccLoopsUntilExpiryAndFallsOutOnATrueCondition) {
  h_->routine(0x001040, rom_001040);
  h_->install();
  g_cpu.d[1] = 0xABCD0000;
  g_cpu.d[3] = 7;
  const XlatRun r = h_->run_direct(0x001040);
  // MOVEQ, 3 x (ADDQ, DBF), TST, DBEQ (condition true: no decrement), RTS
  EXPECT_EQ(r.insns, 1u + 6u + 1u + 1u + 1u);
  EXPECT_EQ(r.cycles, 4u + 3u * (4u + 10u) + 4u + 10u + 16u);
  EXPECT_EQ(g_cpu.d[2] & 0xFFFF, 3u);
  EXPECT_EQ(g_cpu.d[1], 0x0000FFFFu);
  EXPECT_EQ(g_cpu.d[3], 7u) << "a true condition leaves the counter alone";
}

TEST_F(XlatTest, BsrToAnRtsRoutineRestoresA7AndCountsAfterTheCallee) {
  h_->routine(0x001080, rom_001080);
  h_->install();
  const uint32_t a7 = g_cpu.a[7];
  const XlatRun r = h_->run_direct(0x001080);
  EXPECT_EQ(g_cpu.a[7], a7);
  EXPECT_EQ(g_probe.slot, a7 - 4);
  EXPECT_EQ(h_->ram32(a7 - 4), 0x001084u) << "the return address is pushed by the site";
  // At the callee's RTS only the callee's MOVEQ had been counted: the BSR
  // counts after the callee returned.
  EXPECT_EQ(g_probe.callee_insns_at_rts, 1u);
  EXPECT_EQ(r.insns, 5u);  // callee MOVEQ + RTS, BSR, MOVEQ, RTS
  EXPECT_EQ(r.cycles, 4u + 16u + 18u + 4u + 16u);
  EXPECT_EQ(g_cpu.d[4], 1u);
}

TEST_F(XlatTest, CalleeThatAlreadyPoppedLeavesA7AndChargesNormally) {
  h_->routine(0x001090, rom_001090);
  h_->install();
  const uint32_t a7 = g_cpu.a[7];
  const XlatRun r = h_->run_direct(0x001090);
  EXPECT_EQ(g_cpu.a[7], a7);
  EXPECT_EQ(g_probe.after_call_ran, 1);
  EXPECT_EQ(r.insns, 3u);
  EXPECT_EQ(r.cycles, 8u + 20u + 16u);
  EXPECT_EQ(h_->ram32(a7 - 4), 0x001096u);
}

TEST_F(XlatTest, StackMismatchWithoutTheStrictVariableCorrectsA7ByFour) {
  h_->routine(0x0010A0, rom_0010A0);
  h_->install();
  const uint32_t a7 = g_cpu.a[7];
  const XlatRun r = h_->run_direct(0x0010A0);
  // The callee left A7 at slot - 8; the site adds 4 to that.
  EXPECT_EQ(g_cpu.a[7], (a7 - 4 - 8) + 4);
  EXPECT_EQ(g_probe.after_call_ran, 1);
  EXPECT_EQ(r.cycles, 8u + 16u + 18u + 16u);
  EXPECT_EQ(h_->ram32(a7 - 4), 0x0010A2u) << "BSR.S returns 2 bytes on";
}

TEST_F(XlatTest, StrictStackMismatchPrintsTheSiteLineAndExitsWithThree) {
  char dir[] = "/tmp/tvx_xlat_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string out = std::string(dir) + "/stderr.txt";
  const std::string exe = std::string(TVX_TEST_PROGS_DIR) + "/xlat_strict_mismatch";
  const char* argv[] = {exe.c_str(), out.c_str(), nullptr};
  struct Case {
    const char* set;
    int code;
  } cases[] = {{"TRALVEN_STRICT_JSR_STACK=1", 3}, {"TRALVEN_STRICT_JSR_STACK=", 3}, {nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set ? c.set : "(unset)");
    const char* set[] = {c.set, nullptr};
    const char* unset[] = {"TRALVEN_STRICT_JSR_STACK", nullptr};
    const pid_t pid = process_spawn(exe.c_str(), argv, c.set ? set : nullptr, c.set ? nullptr : unset);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(process_wait(pid, 30000), c.code);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    if (c.code == 3) {
      EXPECT_EQ(text.str(), "JSR stack mismatch at $000498 -> $0004CA: pre=$00FFFF00 slot=$00FFFEFC post=$00FFFEF4\n");
    } else {
      EXPECT_EQ(text.str(), "continued a7=$00FFFEF8\n");
    }
  }
  std::remove(out.c_str());
  rmdir(dir);
}

TEST_F(XlatTest, RtsWithPendingUnwindTwoLeavesThroughTwoCallSites) {
  h_->routine(0x002000, rom_002000);
  h_->install();
  g_cpu.d[6] = g_cpu.d[7] = 0;
  const XlatRun r = h_->run_direct(0x002000);
  EXPECT_EQ(g_cpu.d[6], 0u) << "nothing after the inner call site runs";
  EXPECT_EQ(g_cpu.d[7], 0u) << "nothing after the outer call site runs";
  EXPECT_EQ(*unwind_target, 0);
  EXPECT_EQ(pending_unwind, 0);
  EXPECT_EQ(r.insns, 3u);                   // leaf RTS, BSR, JSR
  EXPECT_EQ(r.cycles, 16u + 18u + 20u);     // each site still charges
}

TEST_F(XlatTest, FallingIntoTheNextEntryAddsNothing) {
  h_->routine(0x003000, rom_003000);
  h_->routine(0x003002, rom_003002);
  h_->install();
  const XlatRun r = h_->run_direct(0x003000);
  EXPECT_EQ(g_cpu.d[0], 1u);
  EXPECT_EQ(g_cpu.d[1], 2u);
  EXPECT_EQ(r.insns, 3u);
  EXPECT_EQ(r.cycles, 4u + 4u + 16u);
}

TEST_F(XlatTest, TakenOverUnwindGoesToRtsOrTheTailCall) {
  h_->routine(0x004000, rom_004000);
  h_->routine(0x004100, rom_004100);
  h_->routine(0x004200, rom_004200);
  h_->install();
  // RTS with k = 3: the unwind counter gets k; pending_unwind stays as it is.
  pending_unwind = 3;
  h_->run_direct(0x004000);
  EXPECT_EQ(g_cpu.d[0], 0u);
  EXPECT_EQ(*unwind_target, 3);
  EXPECT_EQ(pending_unwind, 0);
  *unwind_target = 0;
  // A branch to another entry hands k back to pending_unwind, where the
  // target's RTS turns it into the unwind count.
  pending_unwind = 2;
  const XlatRun r = h_->run_direct(0x004100);
  EXPECT_EQ(g_cpu.d[1], 2u);
  EXPECT_EQ(*unwind_target, 2);
  EXPECT_EQ(r.insns, 3u);
  EXPECT_EQ(r.cycles, 10u + 4u + 16u);
  *unwind_target = 0;
}

TEST_F(XlatTest, RteStubWithoutTheHookPopsChargesAndUnwindsOne) {
  h_->routine(0x001CB0, rom_001CB0);
  h_->install();
  g_cpu.a[7] = 0xFFFEFA;
  h_->ram16(0xFFFEFA, 0x2714);
  h_->ram32(0xFFFEFC, 0xAB0008F6);
  const XlatRun r = h_->run_direct(0x001CB0);
  EXPECT_EQ(g_cpu.sr, 0x2714);
  EXPECT_EQ(g_cpu.pc, 0x0008F6u);
  EXPECT_EQ(g_cpu.a[7], 0xFFFF00u);
  EXPECT_EQ(r.insns, 1u);
  EXPECT_EQ(r.cycles, 20u);
  EXPECT_EQ(*unwind_target, 1);
  *unwind_target = 0;
}

TEST_F(XlatTest, RteStubWithTheHookChargesNothing) {
  h_.reset();
  GameSpec spec{};
  spec.title = "Harness";
  spec.game_id = "XLATH";
  spec.pc_hook = game_pc_hook;
  h_ = std::make_unique<XlatHarness>(&spec);
  h_->routine(0x001CB0, rom_001CB0);
  h_->install();
  g_cpu.a[7] = 0xFFFEFA;
  h_->ram16(0xFFFEFA, 0x2300);
  h_->ram32(0xFFFEFC, 0x0008F6);
  const XlatRun r = h_->run_direct(0x001CB0);
  EXPECT_EQ(r.insns, 0u);
  EXPECT_EQ(r.cycles, 0u);
  EXPECT_EQ(g_cpu.a[7], 0xFFFF00u) << "the adapter popped the frame";
  EXPECT_EQ(*unwind_target, kUnwindAll);
  EXPECT_EQ(driver_state()->resume_pc, 0x0008F6u);
  *unwind_target = 0;
}

TEST_F(XlatTest, SyncRunsAtTheFirstChargeThatReachesTheDeadlineAndAfter) {
  // glue_sync's budget check (above 255,711 frame cycles inside a slice)
  // moves budget_mark to tick_cycles: that is how its calls show.
  vblank_deadline = 300000;
  frame_cycles = 299990;
  tick_cycles = 0;
  g_sched.in_slice = 1;
  g_sched.slice_budget = 1 << 30;
  g_sched.budget_mark = 0;
  xlat_account(4);  // 299,994: below the deadline
  EXPECT_EQ(g_sched.budget_mark, 0u);
  xlat_account(6);  // 300,000: reaches it
  EXPECT_EQ(g_sched.budget_mark, 10u);
  xlat_account(4);  // past it: again
  EXPECT_EQ(g_sched.budget_mark, 14u);
  EXPECT_EQ(insn_count, 3u);
  g_sched.in_slice = 0;
}

TEST_F(XlatTest, IdleLoopTurnsUntilTheHookIntercepts) {
  static int turns;
  turns = 0;
  h_.reset();
  GameSpec spec{};
  spec.title = "Harness";
  spec.game_id = "XLATH";
  spec.pc_hook = [](uint32_t a) { return (a == 0x0008F6 && ++turns == 4) ? 1 : 0; };
  h_ = std::make_unique<XlatHarness>(&spec);
  const uint64_t i0 = insn_count;
  const uint32_t c0 = frame_cycles;
  g_cpu.sr = 0x2719;
  xlat_idle_loop(0x0008F6);
  EXPECT_EQ(turns, 4);
  EXPECT_EQ(g_cpu.sr, 0x2300);
  EXPECT_EQ(insn_count - i0, 1u + 3u);  // MOVE #$2300,SR and three turns of the branch
  EXPECT_EQ(frame_cycles - c0, 16u + 3u * 10u);
}

TEST_F(XlatTest, IllegalIsAccountedThenTraps) {
  EXPECT_DEATH(xlat_illegal(0x00FE04), "\\[ILLEGAL\\] m68k trap vec=4 pc=00FE04 opcode=4AFC");
}

TEST_F(XlatTest, RunOnTheFiberYieldsForTheBudgetAndCountsTheSameAsDirect) {
  // A long DBF loop: the routine spans several slices.
  struct Loop {
    static void run() {
      g_cpu.d[1] = xlat_move<32>(999);
      xlat_account(4);
    L:
      glue_write16(0xFF0100, uint16_t(g_cpu.d[1]));
      xlat_account(12);
      if (xlat_dbcc(kCcF, 1)) goto L;
      xlat_rts();
    }
  };
  h_->routine(0x005000, Loop::run);
  h_->install();
  const XlatRun r = h_->run_on_fiber(0x005000);
  ASSERT_TRUE(r.finished);
  EXPECT_GT(r.slices, 40);  // 22,020 cycles in 488-cycle slices
  EXPECT_EQ(r.insns, 1u + 2000u + 1u);
  EXPECT_EQ(r.cycles, 4u + 1000u * 22u + 16u);
  EXPECT_EQ(h_->ram16(0xFF0100), 0u);
}

TEST_F(XlatTest, FakesCountCallsAndKeepTheirEntryRegisters) {
  auto& fake = h_->fake(0x001100, [] { g_cpu.d[0] = 0x77; });
  struct Caller {
    static void run() {
      g_cpu.d[2] = 0x1234;
      xlat_account(4);
      if (!xlat_bsr_w(0x006000, 0x001100)) return;  // through the table
      if (!xlat_bsr_w(0x006004, 0x001100)) return;
      xlat_rts();
    }
  };
  h_->routine(0x006000, Caller::run);
  h_->install();
  const uint32_t a7 = g_cpu.a[7];
  const XlatRun r = h_->run_direct(0x006000);
  EXPECT_EQ(fake.calls, 2);
  EXPECT_EQ(fake.at_entry.d[2], 0x1234u);
  EXPECT_EQ(fake.at_entry.a[7], a7 - 4);
  EXPECT_EQ(g_cpu.d[0], 0x77u);
  EXPECT_EQ(g_cpu.a[7], a7);
  EXPECT_EQ(r.cycles, 4u + 2u * (16u + 18u) + 16u);
}

// ---- MOVEM ---------------------------------------------------------------------------------

TEST_F(XlatTest, MovemPushesHighestRegisterFirstAndPopsLowestFirst) {
  g_cpu.a[7] = 0xFF8000;
  g_cpu.d[0] = 0x11111111;
  g_cpu.d[3] = 0x33333333;
  g_cpu.a[2] = 0xAAAA2222;
  const uint16_t list = 1u << 0 | 1u << 3 | 1u << (8 + 2);  // D0/D3/A2
  xlat_movem_l_push(7, list);
  EXPECT_EQ(g_cpu.a[7], 0xFF8000u - 12);
  EXPECT_EQ(h_->ram32(0xFF8000 - 12), 0x11111111u) << "lowest register at the lowest address";
  EXPECT_EQ(h_->ram32(0xFF8000 - 8), 0x33333333u);
  EXPECT_EQ(h_->ram32(0xFF8000 - 4), 0xAAAA2222u);
  // The longs were written from the highest address down.
  g_cpu.d[0] = g_cpu.d[3] = g_cpu.a[2] = 0;
  xlat_movem_l_pop(7, list);
  EXPECT_EQ(g_cpu.a[7], 0xFF8000u);
  EXPECT_EQ(g_cpu.d[0], 0x11111111u);
  EXPECT_EQ(g_cpu.d[3], 0x33333333u);
  EXPECT_EQ(g_cpu.a[2], 0xAAAA2222u);
  EXPECT_EQ(xlat_movem_push_charge(3), 32u);
  EXPECT_EQ(xlat_movem_pop_charge(3), 36u);
  EXPECT_EQ(xlat_shift_charge(16, 8), 22u);
  EXPECT_EQ(xlat_shift_charge(32, 4), 16u);
  EXPECT_EQ(xlat_shift_charge(16, 2), 10u);
}

TEST_F(XlatTest, ByteAndWordResultsKeepTheUpperBitsOfDataRegisters) {
  g_cpu.d[2] = 0x12345678;
  xlat_put<16>(g_cpu.d[2], 0xABCD);
  EXPECT_EQ(g_cpu.d[2], 0x1234ABCDu);
  xlat_put<8>(g_cpu.d[2], 0x1EF);
  EXPECT_EQ(g_cpu.d[2], 0x1234ABEFu);
  xlat_put_a<16>(3, 0x8000);
  EXPECT_EQ(g_cpu.a[3], 0xFFFF8000u);
  const uint16_t sr = g_cpu.sr;
  xlat_put_a<32>(3, 0x00FF0000);
  EXPECT_EQ(g_cpu.sr, sr) << "address register writes leave SR alone";
}

// ---- condition codes against the interpreter ---------------------------------------------

struct FlatBus : M68kFlatBus {};
using Interp = M68kInterp<FlatBus>;

class XlatFlagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mem_.reset(new uint8_t[1u << 24]());
    FlatBus::mem = mem_.get();
    reset_interp_state();
    g_cpu = M68kState{};
    vblank_deadline = 0xFFFFFFFF;
    frame_cycles = 0;
  }
  void TearDown() override {
    reset_interp_state();
    FlatBus::mem = nullptr;
    vblank_deadline = kVblankDeadlineDefault;
    frame_cycles = 0;
  }
  // Runs one instruction word at $1000 in the interpreter over D0 = s,
  // D1 = d and the given SR; returns {D1, SR}.
  std::pair<uint32_t, uint16_t> interp(uint16_t opcode, uint32_t s, uint32_t d, uint16_t sr) {
    FlatBus::write16(0x1000, opcode);
    g_cpu = M68kState{};
    g_cpu.d[0] = s;
    g_cpu.d[1] = d;
    g_cpu.sr = sr;
    g_cpu.pc = 0x1000;
    EXPECT_EQ(Interp::step(), kInterpCompleted) << std::hex << opcode;
    return {g_cpu.d[1], g_cpu.sr};
  }
  std::unique_ptr<uint8_t[]> mem_;
};

template <int B>
uint32_t put_result(uint32_t d, uint32_t r) {
  xlat_put<B>(d, r);
  return d;
}

// The kit's helper for one instruction family at one size, as D1 = f(D0, D1).
using KitOp = uint32_t (*)(uint32_t s, uint32_t d);

template <int B>
struct Ops {
  static uint32_t add(uint32_t s, uint32_t d) { return put_result<B>(d, xlat_add<B>(s, d)); }
  static uint32_t sub(uint32_t s, uint32_t d) { return put_result<B>(d, xlat_sub<B>(s, d)); }
  static uint32_t cmp(uint32_t s, uint32_t d) { return xlat_cmp<B>(s, d), d; }
  static uint32_t neg(uint32_t, uint32_t d) { return put_result<B>(d, xlat_neg<B>(d)); }
  static uint32_t addx(uint32_t s, uint32_t d) { return put_result<B>(d, xlat_addx<B>(s, d)); }
  static uint32_t subx(uint32_t s, uint32_t d) { return put_result<B>(d, xlat_subx<B>(s, d)); }
  static uint32_t negx(uint32_t, uint32_t d) { return put_result<B>(d, xlat_negx<B>(d)); }
  static uint32_t and_(uint32_t s, uint32_t d) { return put_result<B>(d, xlat_and<B>(s, d)); }
  static uint32_t or_(uint32_t s, uint32_t d) { return put_result<B>(d, xlat_or<B>(s, d)); }
  static uint32_t eor(uint32_t s, uint32_t d) { return put_result<B>(d, xlat_eor<B>(s, d)); }
  static uint32_t not_(uint32_t, uint32_t d) { return put_result<B>(d, xlat_not<B>(d)); }
  static uint32_t tst(uint32_t, uint32_t d) { return xlat_tst<B>(d), d; }
  static uint32_t asl(uint32_t s, uint32_t d) { return put_result<B>(d, xlat_asl<B>(d, s)); }
  static uint32_t asr(uint32_t s, uint32_t d) { return put_result<B>(d, xlat_asr<B>(d, s)); }
  static uint32_t lsl(uint32_t s, uint32_t d) { return put_result<B>(d, xlat_lsl<B>(d, s)); }
  static uint32_t lsr(uint32_t s, uint32_t d) { return put_result<B>(d, xlat_lsr<B>(d, s)); }
  static uint32_t rol(uint32_t s, uint32_t d) { return put_result<B>(d, xlat_rol<B>(d, s)); }
  static uint32_t ror(uint32_t s, uint32_t d) { return put_result<B>(d, xlat_ror<B>(d, s)); }
  static uint32_t roxl(uint32_t s, uint32_t d) { return put_result<B>(d, xlat_roxl<B>(d, s)); }
  static uint32_t roxr(uint32_t s, uint32_t d) { return put_result<B>(d, xlat_roxr<B>(d, s)); }
};

struct FamilyCase {
  const char* name;
  uint16_t opcode;  // operating on D0 (source or count) and D1 (destination)
  KitOp op;
  bool shift;       // D0 is a shift count
};

template <int B, int SS>
void add_family(std::vector<FamilyCase>& out) {
  using O = Ops<B>;
  const uint16_t ss = uint16_t(SS << 6);
  const FamilyCase cases[] = {
      {"ADD", uint16_t(0xD200 | ss), O::add, false},   {"SUB", uint16_t(0x9200 | ss), O::sub, false},
      {"CMP", uint16_t(0xB200 | ss), O::cmp, false},   {"NEG", uint16_t(0x4401 | ss), O::neg, false},
      {"ADDX", uint16_t(0xD300 | ss), O::addx, false}, {"SUBX", uint16_t(0x9300 | ss), O::subx, false},
      {"NEGX", uint16_t(0x4001 | ss), O::negx, false}, {"AND", uint16_t(0xC200 | ss), O::and_, false},
      {"OR", uint16_t(0x8200 | ss), O::or_, false},    {"EOR", uint16_t(0xB101 | ss), O::eor, false},
      {"NOT", uint16_t(0x4601 | ss), O::not_, false},  {"TST", uint16_t(0x4A01 | ss), O::tst, false},
      {"ASL", uint16_t(0xE121 | ss), O::asl, true},    {"ASR", uint16_t(0xE021 | ss), O::asr, true},
      {"LSL", uint16_t(0xE129 | ss), O::lsl, true},    {"LSR", uint16_t(0xE029 | ss), O::lsr, true},
      {"ROXL", uint16_t(0xE131 | ss), O::roxl, true},  {"ROXR", uint16_t(0xE031 | ss), O::roxr, true},
      {"ROL", uint16_t(0xE139 | ss), O::rol, true},    {"ROR", uint16_t(0xE039 | ss), O::ror, true},
  };
  for (const FamilyCase& c : cases) out.push_back(c);
}

TEST_F(XlatFlagsTest, EveryFamilyMatchesTheInterpreterAtEverySize) {
  std::vector<FamilyCase> families;
  add_family<8, 0>(families);
  add_family<16, 1>(families);
  add_family<32, 2>(families);
  const uint32_t edges[] = {0,          1,          2,          0x7F,       0x80,       0x81,      0xFF,
                            0x100,      0x7FFF,     0x8000,     0x8001,     0xFFFF,     0x10000,   0x7FFFFFFF,
                            0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF, 0x12345678, 0xC0DE8001};
  std::mt19937 rng(12345);
  std::vector<uint32_t> values(std::begin(edges), std::end(edges));
  for (int i = 0; i < 12; ++i) values.push_back(rng());
  const uint16_t srs[] = {0x2700, 0x271F, 0x2704, 0x2710, 0x270B};
  int checked = 0;
  for (const FamilyCase& f : families) {
    for (uint32_t s : values) {
      for (uint32_t d : values) {
        const uint32_t src = f.shift ? (s % 40) : s;  // counts 0-39 cover every size and beyond
        for (uint16_t sr : srs) {
          const auto [want_d, want_sr] = interp(f.opcode, src, d, sr);
          g_cpu = M68kState{};
          g_cpu.sr = sr;
          const uint32_t got_d = f.op(src, d);
          ASSERT_EQ(got_d, want_d) << f.name << std::hex << " op=" << f.opcode << " s=" << src << " d=" << d
                                   << " sr=" << sr;
          ASSERT_EQ(g_cpu.sr, want_sr) << f.name << std::hex << " op=" << f.opcode << " s=" << src << " d=" << d
                                       << " sr=" << sr;
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 50000);
}

TEST_F(XlatFlagsTest, MultiplyExtendSwapBitTestAndSccMatchTheInterpreter) {
  struct Case {
    const char* name;
    uint16_t opcode;
    KitOp op;
  } cases[] = {
      {"MULU", 0xC2C0, [](uint32_t s, uint32_t) { return xlat_mulu(s, g_cpu.d[1]); }},
      {"MULS", 0xC3C0, [](uint32_t s, uint32_t) { return xlat_muls(s, g_cpu.d[1]); }},
      {"EXT.W", 0x4881, [](uint32_t, uint32_t d) { return put_result<16>(d, xlat_ext_w(d)); }},
      {"EXT.L", 0x48C1, [](uint32_t, uint32_t d) { return xlat_ext_l(d); }},
      {"SWAP", 0x4841, [](uint32_t, uint32_t d) { return xlat_swap(d); }},
      {"BTST", 0x0101, [](uint32_t s, uint32_t d) { return xlat_btst<32>(d, s), d; }},
      {"BCHG", 0x0141, [](uint32_t s, uint32_t d) { return xlat_bchg<32>(d, s); }},
      {"BCLR", 0x0181, [](uint32_t s, uint32_t d) { return xlat_bclr<32>(d, s); }},
      {"BSET", 0x01C1, [](uint32_t s, uint32_t d) { return xlat_bset<32>(d, s); }},
  };
  const uint32_t values[] = {0, 1, 5, 0x1F, 0x20, 0x7FFF, 0x8000, 0xFFFF, 0x12345678, 0x80000000, 0xFFFFFFFF};
  for (const Case& c : cases) {
    for (uint32_t s : values) {
      for (uint32_t d : values) {
        for (uint16_t sr : {uint16_t(0x2700), uint16_t(0x271F)}) {
          const auto [want_d, want_sr] = interp(c.opcode, s, d, sr);
          g_cpu = M68kState{};
          g_cpu.d[1] = d;
          g_cpu.sr = sr;
          EXPECT_EQ(c.op(s, d), want_d) << c.name << std::hex << " s=" << s << " d=" << d;
          EXPECT_EQ(g_cpu.sr, want_sr) << c.name << std::hex << " s=" << s << " d=" << d << " sr=" << sr;
        }
      }
    }
  }
  // Scc D1 and the condition table, for every condition and flag pattern.
  for (int cc = 0; cc < 16; ++cc) {
    for (uint16_t flags = 0; flags < 32; ++flags) {
      const uint16_t sr = uint16_t(0x2700 | flags);
      const auto [want_d, want_sr] = interp(uint16_t(0x50C1 | cc << 8), 0, 0xAAAAAA00, sr);
      g_cpu = M68kState{};
      g_cpu.sr = sr;
      uint32_t d = 0xAAAAAA00;
      xlat_put<8>(d, xlat_scc(cc));
      EXPECT_EQ(d, want_d) << "cc=" << cc << " flags=" << flags;
      EXPECT_EQ(xlat_cond(cc), m68k_interp_cond(uint32_t(cc), sr));
    }
  }
}

TEST_F(XlatFlagsTest, MoveFamilyKeepsXAndArithmeticSetsXFromCarry) {
  g_cpu.sr = 0x2710;  // X set
  xlat_move<16>(0x8000);
  EXPECT_EQ(g_cpu.sr, 0x2718) << "N set, V and C cleared, X kept";
  xlat_clr<8>();
  EXPECT_EQ(g_cpu.sr, 0x2714);
  g_cpu.sr = 0x2700;
  EXPECT_EQ(xlat_add<8>(0x01, 0xFF), 0u);
  EXPECT_EQ(g_cpu.sr, 0x2715) << "X equals C, Z from the byte";
  g_cpu.sr = 0x2710;
  xlat_cmp<16>(1, 0);
  EXPECT_EQ(g_cpu.sr, 0x2719) << "CMP keeps X and borrows into C";
}

}  // namespace
