#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process.h"

namespace {

const char* kTrickyArgs[] = {"plain", "with space", "\"double quoted\"", "it's", "back\\slash",
                             "$HOME `x` ; |", "", "  lead and trail  "};

std::string expected_dump(const char* var, const char* gone) {
  std::ostringstream os;
  for (const char* a : kTrickyArgs) os << std::strlen(a) << ':' << a << '\n';
  os << "VAR=" << var << "\nGONE=" << gone << '\n';
  return os.str();
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

std::string temp_path(const char* tag) {
  return testing::TempDir() + "tvx_" + tag + "_" + std::to_string(getpid());
}

TEST(Process, SpawnPassesArgumentsAndEnvironmentUnchanged) {
  std::string out = temp_path("spawn");
  std::string exe = std::string(TVX_TEST_PROGS_DIR) + "/argv_dump";
  std::vector<const char*> argv = {exe.c_str(), out.c_str()};
  for (const char* a : kTrickyArgs) argv.push_back(a);
  argv.push_back(nullptr);
  setenv("TVX_GONE", "still here", 1);
  const char* set[] = {"TVX_PROBE_VAR=a b \"c\"", nullptr};
  const char* unset[] = {"TVX_GONE", nullptr};
  pid_t pid = process_spawn(exe.c_str(), argv.data(), set, unset);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(process_wait(pid, 10000), 7);
  EXPECT_EQ(slurp(out), expected_dump("a b \"c\"", "(unset)"));
  // The parent's own environment is untouched.
  EXPECT_STREQ(getenv("TVX_GONE"), "still here");
  unsetenv("TVX_GONE");
  unlink(out.c_str());
}

TEST(Process, SpawnOfMissingProgramFails) {
  const char* argv[] = {"/nonexistent/tvx", nullptr};
  EXPECT_EQ(process_spawn("/nonexistent/tvx", argv, nullptr, nullptr), -1);
  EXPECT_EQ(process_spawn(nullptr, argv, nullptr, nullptr), -1);
}

// The copy gets this process's command line, or the arguments set for it
// (here the command line without the word "--set-args"), byte for byte.
TEST(Process, RelaunchSelfKeepsCommandLineOrTakesTheSetArgumentsAndChangesEnvironment) {
  for (const bool set_args : {false, true}) {
    SCOPED_TRACE(set_args ? "arguments set" : "command line");
    std::string out = temp_path("relaunch");
    unlink(out.c_str());
    std::string exe = std::string(TVX_TEST_PROGS_DIR) + "/relaunch_probe";
    std::vector<const char*> argv = {exe.c_str(), out.c_str()};
    if (set_args) argv.push_back("--set-args");
    for (const char* a : kTrickyArgs) argv.push_back(a);
    argv.push_back(nullptr);
    const char* set[] = {"TVX_GONE=remove me", nullptr};
    const char* unset[] = {"TVX_PROBE_VAR", nullptr};
    pid_t pid = process_spawn(exe.c_str(), argv.data(), set, unset);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(process_wait(pid, 10000), 0);
    // The relaunched copy is not our child; wait for its file (two minutes at
    // most, against a hang).
    std::string got;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
      got = slurp(out);
      if (got.find("GONE=") != std::string::npos || std::chrono::steady_clock::now() > give_up) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(got, expected_dump("child", "(unset)"));
    unlink(out.c_str());
  }
}

TEST(Process, WaitTimesOutAndKills) {
  // The child would sleep far longer than the bound, which leaves room for
  // a loaded machine.
  const char* argv[] = {"/bin/sleep", "120", nullptr};
  pid_t pid = process_spawn("/bin/sleep", argv, nullptr, nullptr);
  ASSERT_GT(pid, 0);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(process_wait(pid, 100), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
}

TEST(Process, CpuTimeAdvances) {
  double t0 = process_cpu_seconds();
  volatile double x = 0;
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(50)) x = x + 1.0;
  EXPECT_GT(process_cpu_seconds(), t0);
  // Cycles are optional (0 when the kernel does not count them) but never go back.
  uint64_t c0 = process_cpu_cycles();
  uint64_t c1 = process_cpu_cycles();
  EXPECT_GE(c1, c0);
}

}  // namespace
