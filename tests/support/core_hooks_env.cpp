// Test programs run the core the way the program does: with the host's
// evidence files and crash reports behind it, the crash log in a folder of
// the program's own.
#include "tests/support/core_hooks_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/crash_report.h"
#include "host/host_core_hooks.h"

namespace {

std::string g_dir;
std::string g_log;

class CoreHooksEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    host_core_hooks_install();
    // A death test's re-executed child keeps writing where its parent does,
    // and leaves the folder to the parent to remove.
    const char* inherited = std::getenv("TVX_TEST_CRASH_LOG");
    if (inherited && *inherited) {
      g_log = inherited;
      crash_report_set_log(g_log.c_str());
      return;
    }
    char tmpl[] = "/tmp/tvx_crash_XXXXXX";
    if (!mkdtemp(tmpl)) {
      // Off rather than into the working folder.
      crash_report_set_log(nullptr);
      return;
    }
    g_dir = tmpl;
    g_log = g_dir + "/last_error.log";
    crash_report_set_log(g_log.c_str());
    setenv("TVX_TEST_CRASH_LOG", g_log.c_str(), 1);
  }
  void TearDown() override {
    if (g_dir.empty()) return;
    std::string cmd = "rm -rf '" + g_dir + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", g_dir.c_str());
    g_dir.clear();
    unsetenv("TVX_TEST_CRASH_LOG");
  }
};

[[maybe_unused]] testing::Environment* const g_hooks_env =
    testing::AddGlobalTestEnvironment(new CoreHooksEnvironment);

}  // namespace

const char* test_crash_log_path() { return g_log.c_str(); }
