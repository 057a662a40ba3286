// The record through which the core raises evidence and crash reports: a
// core without a host keeps its messages and records nothing; a host's
// record replaces what it sets and nothing else.
#include <gtest/gtest.h>

#include <string>

#include "core/core_hooks.h"
#include "core/m68k_state.h"

namespace {

class CoreHooksTest : public testing::Test {
 protected:
  void SetUp() override { saved_ = core_hooks(); }
  void TearDown() override { core_hooks_install(&saved_); }
  CoreHooks saved_;
};

TEST_F(CoreHooksTest, DefaultsRecordNothingAndReportOnStandardError) {
  core_hooks_install(nullptr);
  const CoreHooks& h = core_hooks();
  EXPECT_EQ(h.evidence_init("game", "Title", nullptr, 0), 1);
  EXPECT_EQ(h.evidence_record(kEvidenceDispatchMisses, 0x1234, 5, "note"), 0);
  EXPECT_EQ(h.evidence_contains(kEvidenceDispatchMisses, 0x1234), 0);
  h.evidence_flush(kEvidenceFloorCoverage);
  h.evidence_flush_all();
  h.evidence_tick();

  M68kState regs{};
  regs.pc = 0x012345;
  regs.sr = 0x2700;
  regs.d[3] = 0xDEADBEEF;
  regs.a[7] = 0x00FFFE00;
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.crash_report("watchdog: test", &regs, 0xA11100, 1, 42), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("crash: watchdog: test (frame 42, last write $A11100)\n", 0), 0u) << err;
  EXPECT_NE(err.find("PC=$012345 SR=$2700"), std::string::npos) << err;
  EXPECT_NE(err.find("D3=$DEADBEEF"), std::string::npos) << err;
  EXPECT_NE(err.find("A7=$00FFFE00"), std::string::npos) << err;

  testing::internal::CaptureStderr();
  h.crash_report(nullptr, nullptr, 0, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "crash: (no reason) (frame 0, last read $000000)\n");
}

int g_recorded = 0;
int count_record(int, uint32_t, uint64_t, const char*) { return ++g_recorded; }

TEST_F(CoreHooksTest, PartialRecordKeepsDefaultsForTheRest) {
  CoreHooks mine{};
  mine.evidence_record = count_record;
  core_hooks_install(&mine);
  g_recorded = 0;
  EXPECT_EQ(core_hooks().evidence_record(kEvidenceFloorUnsafe, 1, 2, ""), 1);
  EXPECT_EQ(core_hooks().evidence_record(kEvidenceFloorUnsafe, 1, 2, ""), 2);
  ASSERT_NE(core_hooks().evidence_contains, nullptr);
  ASSERT_NE(core_hooks().crash_report, nullptr);
  EXPECT_EQ(core_hooks().evidence_contains(kEvidenceFloorUnsafe, 1), 0);
}

}  // namespace
