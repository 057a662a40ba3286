// The core save-state sections: the sched record, the exec record and its
// digest, the legacy CPU header, portable-state readiness and reset, and a
// full in-process state taken in the middle of the vertical-blank handler.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/hash.h"
#include "core/driver.h"
#include "core/glue_sched.h"
#include "core/glue_state.h"
#include "core/interp_floor.h"
#include "game/game_qwimble.h"
#include "tests/core/xlat_harness.h"
#include "tests/core/xlat_program.h"

namespace {

using namespace xlat_program;

// The sections a whole in-process state is made of, as far as the
// execution core and the machine are concerned.
struct State {
  std::vector<uint8_t> cpu, sched, exec, ram, machine, driver;
};

State save_state() {
  State s;
  s.cpu.resize(sizeof(M68kState));
  std::memcpy(s.cpu.data(), &g_cpu, sizeof(M68kState));
  s.sched.resize(glue_rb_sched_save(nullptr, 0));
  EXPECT_EQ(glue_rb_sched_save(s.sched.data(), s.sched.size()), kSchedRecordBytes);
  s.exec.resize(glue_rb_exec_save(nullptr, 0));
  const size_t n = glue_rb_exec_save(s.exec.data(), s.exec.size());
  EXPECT_GT(n, 0u);
  s.exec.resize(n);
  s.ram.assign(g_work_ram, g_work_ram + kWorkRamSize);
  s.machine.resize(kMachineSnapshotSize);
  EXPECT_EQ(machine_snapshot_save(s.machine.data(), s.machine.size()), kMachineSnapshotSize);
  s.driver.resize(save_driver_state(nullptr, 0));
  EXPECT_EQ(save_driver_state(s.driver.data(), s.driver.size()), kDriverStateBytes);
  return s;
}

void load_state(const State& s, bool with_exec) {
  ASSERT_EQ(machine_snapshot_load(s.machine.data(), s.machine.size()), 1);
  std::memcpy(g_work_ram, s.ram.data(), kWorkRamSize);
  std::memcpy(&g_cpu, s.cpu.data(), sizeof(M68kState));
  ASSERT_EQ(glue_rb_sched_load(s.sched.data(), s.sched.size()), 1);
  ASSERT_EQ(load_driver_state(s.driver.data(), s.driver.size()), 1);
  if (with_exec) {
    ASSERT_EQ(glue_rb_exec_load(s.exec.data(), s.exec.size()), 1);
  }
}

uint64_t digest() {
  uint64_t h = kFnvStateBasis;
  h = fnv1a64_update(h, &g_cpu, sizeof g_cpu);
  uint8_t sched[kSchedRecordBytes];
  glue_rb_sched_save(sched, sizeof sched);
  h = fnv1a64_update(h, sched, sizeof sched);
  h = glue_rb_exec_digest(h);
  h = fnv1a64_update(h, g_work_ram, kWorkRamSize);
  std::vector<uint8_t> m(kMachineSnapshotSize);
  machine_snapshot_save(m.data(), m.size());
  h = fnv1a64_update(h, m.data(), m.size());
  uint8_t d[kDriverStateBytes];
  save_driver_state(d, sizeof d);
  return fnv1a64_update(h, d, sizeof d);
}

class GlueStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = std::make_unique<XlatHarness>(game_qwimble_spec(), game_qwimble_profile());
    add_program(*h_);
    h_->install();
  }
  void TearDown() override {
    h_.reset();
    glue_sched_reserved_clear_tick();
    floor_active = 0;
  }
  std::unique_ptr<XlatHarness> h_;
};

// ---- sched ---------------------------------------------------------------------------------

// Distinct values in every variable of the record (flags 1).
void fill_sched_variables() {
  GlueSched& s = g_sched;
  glue_frame = 0x0102030405060708ull;
  frame_cycles = 11;
  vblank_deadline = 12;
  tick_cycles = 13;
  m68k_clock_base = 14;
  s.bus_cost = 15;
  s.ws_column_count = 16;
  s.frame_end_done = 1;
  unwind_normal = -17;
  unwind_service = 18;
  unwind_target = &unwind_service;
  s.in_service = 1;
  s.fiber_alive = 1;
  s.restart_pc = 0x00ABCDEF;
  s.yield_reason = 4;
  s.divisor_remainder = 19;
  s.cycle_divisor = 20;
  s.slice_stall = 21;
  s.in_deferred_service = 1;
  s.slice_budget = -22;
  s.in_wait = 1;
  s.owed_cycles = 23;
  s.owed_level = 6;
  s.budget_mark = 24;
  s.in_slice = 1;
  s.slice_cycles = 25;
  s.vblank_pending = 1;
  s.deferred_level = 4;
  s.boundary_armed = 1;
  s.boundary_reached = 1;
  s.spin_addr = 26;
  s.spin_count = 27;
  s.poll_addr = 28;
  s.poll_count = 29;
  s.bus_since_yield = 30;
  pending_unwind = -31;
  s.resume_entry = 1;
  floor_active = 1;
}

void clear_sched_variables() {
  Fiber* t = g_sched.thread_fiber;
  Fiber* g = g_sched.game_fiber;
  g_sched = GlueSched{};
  g_sched.thread_fiber = t;
  g_sched.game_fiber = g;
  glue_frame = 0;
  frame_cycles = tick_cycles = m68k_clock_base = 0;
  vblank_deadline = kVblankDeadlineDefault;
  unwind_normal = unwind_service = 0;
  unwind_target = &unwind_normal;
  pending_unwind = 0;
  floor_active = 0;
}

uint32_t u32_at(const uint8_t* b, size_t off) {
  uint32_t v;
  std::memcpy(&v, b + off, 4);
  return v;
}

TEST_F(GlueStateTest, SchedRecordRoundTripsEveryFieldAndTheUnwindTarget) {
  EXPECT_EQ(glue_rb_sched_save(nullptr, 0), 176u);
  uint8_t small[175];
  EXPECT_EQ(glue_rb_sched_save(small, sizeof small), 0u);

  fill_sched_variables();
  uint8_t a[176];
  std::memset(a, 0xEE, sizeof a);
  ASSERT_EQ(glue_rb_sched_save(a, sizeof a), 176u);
  // A few fields at their offsets, and the zero words.
  uint64_t frame;
  std::memcpy(&frame, a, 8);
  EXPECT_EQ(frame, 0x0102030405060708ull);
  EXPECT_EQ(u32_at(a, 44), uint32_t(-17));
  EXPECT_EQ(u32_at(a, 52), 1u) << "unwind_target selects unwind_service";
  EXPECT_EQ(u32_at(a, 68), 0x00ABCDEFu);
  EXPECT_EQ(u32_at(a, 92), uint32_t(-22));
  EXPECT_EQ(u32_at(a, 164), uint32_t(-31));
  EXPECT_EQ(u32_at(a, 168), 1u);
  EXPECT_EQ(u32_at(a, 156), 1u) << "the floor's capsule flag";
  EXPECT_EQ(a[34], 0);
  EXPECT_EQ(a[35], 0);
  EXPECT_EQ(u32_at(a, 112), 0u);
  EXPECT_EQ(u32_at(a, 172), 0u);

  clear_sched_variables();
  ASSERT_EQ(glue_rb_sched_load(a, sizeof a), 1);
  EXPECT_EQ(unwind_target, &unwind_service);
  EXPECT_EQ(unwind_normal, -17);
  EXPECT_EQ(g_sched.restart_pc, 0x00ABCDEFu);
  EXPECT_EQ(g_sched.deferred_level, 4u);
  EXPECT_EQ(pending_unwind, -31);
  EXPECT_EQ(floor_active, 1);
  uint8_t b[176];
  ASSERT_EQ(glue_rb_sched_save(b, sizeof b), 176u);
  EXPECT_EQ(std::memcmp(a, b, 176), 0);

  // Selector 0 points the target back at the normal counter.
  a[52] = 0;
  ASSERT_EQ(glue_rb_sched_load(a, sizeof a), 1);
  EXPECT_EQ(unwind_target, &unwind_normal);
  clear_sched_variables();
}

TEST_F(GlueStateTest, SchedReservedFieldsCarryToTheNextSaveAndZeroWordsAreIgnored) {
  clear_sched_variables();
  uint8_t a[176];
  ASSERT_EQ(glue_rb_sched_save(a, sizeof a), 176u);
  a[32] = 0xAB;
  a[33] = 0xCD;
  a[34] = 0x77;  // zero bytes: ignored on load
  const uint32_t r40 = 0x11223344, r56 = 0x55667788, junk = 0x99;
  std::memcpy(a + 40, &r40, 4);
  std::memcpy(a + 56, &r56, 4);
  std::memcpy(a + 112, &junk, 4);
  std::memcpy(a + 172, &junk, 4);
  ASSERT_EQ(glue_rb_sched_load(a, sizeof a), 1);
  uint8_t b[176];
  ASSERT_EQ(glue_rb_sched_save(b, sizeof b), 176u);
  EXPECT_EQ(b[32], 0xAB);
  EXPECT_EQ(b[33], 0xCD);
  EXPECT_EQ(b[34], 0);
  EXPECT_EQ(u32_at(b, 40), r40);
  EXPECT_EQ(u32_at(b, 56), r56);
  EXPECT_EQ(u32_at(b, 112), 0u);
  EXPECT_EQ(u32_at(b, 172), 0u);
  glue_sched_reserved_clear_tick();
  ASSERT_EQ(glue_rb_sched_save(b, sizeof b), 176u);
  EXPECT_EQ(u32_at(b, 40), 0u);
  EXPECT_EQ(u32_at(b, 56), r56);
}

TEST_F(GlueStateTest, SchedLoadRefusesBadLengthsFlagsAndLevelsAndChangesNothing) {
  clear_sched_variables();
  uint8_t good[177] = {};
  ASSERT_EQ(glue_rb_sched_save(good, 176), 176u);
  fill_sched_variables();
  unwind_target = &unwind_normal;
  uint8_t before[176];
  glue_rb_sched_save(before, sizeof before);

  testing::internal::CaptureStderr();
  EXPECT_EQ(glue_rb_sched_load(nullptr, 176), 0);
  EXPECT_EQ(glue_rb_sched_load(good, 175), 0);
  EXPECT_EQ(glue_rb_sched_load(good, 177), 0);
  const size_t flag_offsets[] = {36, 52, 60, 64, 88, 96, 116, 124, 132, 136, 156, 168};
  for (size_t off : flag_offsets) {
    for (uint32_t bad : {2u, 0xFFFFFFFFu, 0x100u}) {
      uint8_t b[176];
      std::memcpy(b, good, 176);
      std::memcpy(b + off, &bad, 4);
      EXPECT_EQ(glue_rb_sched_load(b, 176), 0) << "offset " << off << " value " << bad;
    }
  }
  for (uint32_t level : {1u, 5u, 7u}) {
    uint8_t b[176];
    std::memcpy(b, good, 176);
    std::memcpy(b + 128, &level, 4);
    EXPECT_EQ(glue_rb_sched_load(b, 176), 0) << "deferred level " << level;
  }
  testing::internal::GetCapturedStderr();
  uint8_t after[176];
  glue_rb_sched_save(after, sizeof after);
  EXPECT_EQ(std::memcmp(before, after, 176), 0);
  EXPECT_EQ(unwind_target, &unwind_normal);
  clear_sched_variables();
}

// ---- exec ----------------------------------------------------------------------------------

TEST_F(GlueStateTest, ExecRecordWithoutSnapshotCarriesOnlyANullHead) {
  uint8_t rec[13] = {};
  testing::internal::CaptureStderr();
  EXPECT_EQ(glue_rb_exec_load(rec, 12), 1) << "{null, 0} loads";
  EXPECT_EQ(current_dispatch_frame(), nullptr);
  EXPECT_EQ(glue_rb_exec_load(rec, 13), 0) << "a byte more than n + 12";
  EXPECT_EQ(glue_rb_exec_load(rec, 11), 0);
  EXPECT_EQ(glue_rb_exec_load(nullptr, 12), 0);
  DispatchFrame frame{0, 0, nullptr};
  const uint64_t head = uint64_t(uintptr_t(&frame));
  std::memcpy(rec, &head, 8);
  EXPECT_EQ(glue_rb_exec_load(rec, 12), 0) << "frames without a snapshot of the stack they live on";
  // A claimed snapshot longer than the record.
  std::memset(rec, 0, sizeof rec);
  rec[8] = 1;
  EXPECT_EQ(glue_rb_exec_load(rec, 12), 0);
  EXPECT_EQ(glue_rb_exec_load(rec, 13), 0) << "one byte is no snapshot";
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(current_dispatch_frame(), nullptr);
}

TEST_F(GlueStateTest, ExecSaveWithoutAGameFiberIsTwelveBytes) {
  h_.reset();  // shuts the glue down: no game fiber
  ASSERT_EQ(g_sched.game_fiber, nullptr);
  EXPECT_EQ(glue_rb_exec_save(nullptr, 0), 12u);
  uint8_t rec[12];
  std::memset(rec, 0xFF, sizeof rec);
  EXPECT_EQ(glue_rb_exec_save(rec, 11), 0u);
  ASSERT_EQ(glue_rb_exec_save(rec, sizeof rec), 12u);
  const uint8_t zero[12] = {};
  EXPECT_EQ(std::memcmp(rec, zero, 12), 0);
  EXPECT_EQ(glue_rb_exec_load(rec, 12), 1);
}

TEST_F(GlueStateTest, ExecDigestCoversTwelveBytesWithoutFramesAndEachFrameAfter) {
  g_sched.yield_reason = 5;
  g_sched.fiber_alive = 1;
  g_sched.restart_pc = 0x123456;
  set_dispatch_frame(nullptr);
  const uint8_t bytes[12] = {5, 0, 0, 0, 1, 0, 0, 0, 0x56, 0x34, 0x12, 0};
  EXPECT_EQ(glue_rb_exec_digest(kFnvStateBasis), fnv1a64_update(kFnvStateBasis, bytes, 12));
  EXPECT_EQ(glue_rb_exec_digest(7), fnv1a64_update(7, bytes, 12));
  DispatchFrame outer{0, 0x000200, nullptr};
  DispatchFrame inner{1, 0xAB0014AA, &outer};
  set_dispatch_frame(&inner);
  const uint8_t frames[16] = {1, 0, 0, 0, 0xAA, 0x14, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0};
  EXPECT_EQ(glue_rb_exec_digest(kFnvStateBasis),
            fnv1a64_update(fnv1a64_update(kFnvStateBasis, bytes, 12), frames, 16));
  set_dispatch_frame(nullptr);
}

// ---- legacy CPU header ---------------------------------------------------------------------

TEST_F(GlueStateTest, CpuHeaderRoundTripsNinetyThreeBytes) {
  for (int i = 0; i < 8; ++i) g_cpu.d[i] = 0x1000u + i, g_cpu.a[i] = 0x2000u + i;
  g_cpu.sr = 0x2715;
  g_cpu.reserved[0] = 0x5A;
  g_cpu.pc = 0x0014AA;
  g_cpu.usp = 0xFF8000;
  glue_frame = 987654321012ull;
  frame_cycles = 4444;
  vblank_deadline = 5555;
  g_sched.vblank_pending = 1;
  const M68kState saved = g_cpu;
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(glue_save_cpu_header(f), 1);
  EXPECT_EQ(std::ftell(f), 93);
  g_cpu = M68kState{};
  glue_frame = 0;
  frame_cycles = 0;
  vblank_deadline = kVblankDeadlineDefault;
  g_sched.vblank_pending = 0;
  std::rewind(f);
  ASSERT_EQ(glue_load_cpu_header(f), 1);
  EXPECT_EQ(std::memcmp(&g_cpu, &saved, sizeof saved), 0);
  EXPECT_EQ(glue_frame, 987654321012ull);
  EXPECT_EQ(frame_cycles, 4444u);
  EXPECT_EQ(vblank_deadline, 5555u);
  EXPECT_EQ(g_sched.vblank_pending, 1u);
  // A byte of 2 still loads as pending; a short header sets nothing.
  std::fseek(f, 92, SEEK_SET);
  std::fputc(2, f);
  g_sched.vblank_pending = 0;
  std::rewind(f);
  ASSERT_EQ(glue_load_cpu_header(f), 1);
  EXPECT_EQ(g_sched.vblank_pending, 1u);
  std::fclose(f);
  f = std::tmpfile();
  std::fwrite(&saved, 1, 50, f);
  std::rewind(f);
  g_cpu = M68kState{};
  EXPECT_EQ(glue_load_cpu_header(f), 0);
  EXPECT_EQ(g_cpu.pc, 0u);
  std::fclose(f);
  vblank_deadline = kVblankDeadlineDefault;
}

// ---- portable states -----------------------------------------------------------------------

TEST_F(GlueStateTest, PortableReadyOnlyWhileTheDriverWaitsWithNoFrame) {
  h_->ram16(0xFF0106, 1000);  // a handler of about 53 lines: still running at the frame's end
  XlatHarness::tick();
  ASSERT_NE(current_dispatch_frame(), nullptr) << "inside the handler";
  EXPECT_EQ(glue_rb_portable_ready(), 0);
  h_->ram16(0xFF0106, 0);  // the next handlers are short
  XlatHarness::tick();
  ASSERT_EQ(current_dispatch_frame(), nullptr);
  ASSERT_EQ(driver_state()->waiting, 1u);
  EXPECT_EQ(driver_state()->idle_pc, 0x0008F6u);
  EXPECT_EQ(glue_rb_portable_ready(), 1);
  g_sched.in_service = 1;
  EXPECT_EQ(glue_rb_portable_ready(), 0);
  g_sched.in_service = 0;
  h_->spec().can_save = nullptr;
  EXPECT_EQ(glue_rb_portable_ready(), 0);
  h_->spec().can_save = can_save_now;
  h_->spec().state_resume = nullptr;
  EXPECT_EQ(glue_rb_portable_ready(), 0);
  EXPECT_EQ(glue_rb_exec_reset_portable(), 0);
  h_->spec().state_resume = game_resume;
  g_sched.fiber_alive = 0;
  EXPECT_EQ(glue_rb_portable_ready(), 0);
  g_sched.fiber_alive = 1;
}

TEST_F(GlueStateTest, RestartInsideAHandlerForgetsTheDispatchChainOnTheOldStack) {
  h_->ram16(0xFF0106, 1000);  // still inside the handler at the frame's end
  XlatHarness::tick();
  ASSERT_NE(current_dispatch_frame(), nullptr);
  glue_restart_game_fiber(0x000200);
  EXPECT_EQ(current_dispatch_frame(), nullptr);
  // The digest walks the chain: it must not read the replaced stack's frames.
  const uint64_t d = glue_rb_exec_digest(0);
  EXPECT_EQ(glue_rb_exec_digest(0), d);
  h_->ram16(0xFF0106, 0);
}

TEST_F(GlueStateTest, PortableStateResumesThroughTheStateResumeEntry) {
  XlatHarness::ticks(3);
  ASSERT_EQ(glue_rb_portable_ready(), 1);
  const State s = save_state();
  const uint64_t insns = insn_count;
  XlatHarness::ticks(20);
  const uint64_t d1 = digest();
  const uint64_t insns1 = insn_count - insns;
  const uint16_t frames1 = h_->ram16(0xFF0100);

  load_state(s, /*with_exec=*/false);
  ASSERT_EQ(glue_rb_exec_reset_portable(), 1);
  EXPECT_EQ(g_sched.resume_entry, 1u);
  EXPECT_EQ(g_sched.restart_pc, 0u);
  EXPECT_EQ(current_dispatch_frame(), nullptr);
  const uint64_t insns2_start = insn_count;
  XlatHarness::ticks(20);
  EXPECT_EQ(g_sched.resume_entry, 0u);
  EXPECT_EQ(h_->ram16(0xFF0100), frames1);
  EXPECT_EQ(insn_count - insns2_start, insns1);
  EXPECT_EQ(digest(), d1) << "a portable load continues exactly as the original run";
}

void call_reset_on_the_game_fiber() { glue_rb_exec_reset_portable(); }

TEST_F(GlueStateTest, PortableResetOffTheSchedulerFiberAborts) {
  h_.reset();
  GameSpec spec{};
  spec.title = "Harness";
  spec.game_id = "XLATH";
  spec.state_resume = game_resume;
  h_ = std::make_unique<XlatHarness>(&spec);
  h_->routine(0x001000, call_reset_on_the_game_fiber);
  h_->install();
  EXPECT_DEATH(h_->run_on_fiber(0x001000), "glue: glue_rb_exec_reset_portable called off the scheduler fiber");
}

TEST_F(GlueStateTest, StackBoundsOfTheGameFiber) {
  void* low = nullptr;
  void* high = nullptr;
  ASSERT_EQ(glue_game_stack_bounds(&low, &high), 0);
  EXPECT_GE(static_cast<uint8_t*>(high) - static_cast<uint8_t*>(low), ptrdiff_t(kGameFiberStack));
  h_.reset();
  EXPECT_EQ(glue_game_stack_bounds(&low, &high), -1);
}

// ---- a full state in the middle of the handler ------------------------------------------------

TEST_F(GlueStateTest, SaveMidHandlerRunReloadRunGivesIdenticalDigests) {
  h_->ram16(0xFF0106, 1000);
  XlatHarness::ticks(2);
  XlatHarness::tick();
  ASSERT_NE(current_dispatch_frame(), nullptr) << "the handler is running across the frame's end";
  ASSERT_EQ(g_sched.yield_reason, uint32_t(kYieldCycleBudget));
  const uint16_t loop_count = h_->ram16(0xFF0108);
  const State s = save_state();
  const uint64_t d0 = digest();
  ASSERT_GT(s.exec.size(), kExecHeaderBytes) << "the exec section carries the fiber's stack";

  constexpr int kFrames = 7;
  const uint64_t i0 = insn_count;
  XlatHarness::ticks(kFrames);
  const uint64_t d1 = digest();
  const uint64_t run1 = insn_count - i0;
  const uint16_t frames1 = h_->ram16(0xFF0100);
  EXPECT_NE(d1, d0);
  EXPECT_GT(h_->ram16(0xFF0108), loop_count);

  load_state(s, /*with_exec=*/true);
  EXPECT_EQ(digest(), d0) << "the load restores the saved state exactly";
  EXPECT_EQ(current_dispatch_frame(), reinterpret_cast<DispatchFrame*>(
                                          uintptr_t(*reinterpret_cast<const uint64_t*>(s.exec.data()))));
  const uint64_t i1 = insn_count;
  XlatHarness::ticks(kFrames);
  EXPECT_EQ(digest(), d1);
  EXPECT_EQ(insn_count - i1, run1);
  EXPECT_EQ(h_->ram16(0xFF0100), frames1);
}

}  // namespace
