// Test programs run the core the way the program does: with the host's
// evidence files and crash reports behind it.
#include <gtest/gtest.h>

#include "host/host_core_hooks.h"

namespace {

class CoreHooksEnvironment : public testing::Environment {
 public:
  void SetUp() override { host_core_hooks_install(); }
};

[[maybe_unused]] testing::Environment* const g_hooks_env =
    testing::AddGlobalTestEnvironment(new CoreHooksEnvironment);

}  // namespace
