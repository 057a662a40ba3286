// The atomic writer's kept marks (files a reader could not read, left alone
// while their path names anything) live in the process, and any reader in
// the product may set one, so no fixture can know it touched them. A test is
// one run: every test starts with none, whatever ran before it. Other
// process-wide state stays with the fixtures that touch it.
#include <gtest/gtest.h>

#include "platform/file_atomic.h"

namespace {

class KeptMarksListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { atomic_file_keep_reset(); }
};

[[maybe_unused]] const bool g_kept_marks_listener = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new KeptMarksListener);
  return true;
}();

}  // namespace
