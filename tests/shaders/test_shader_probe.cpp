// The preset test-run child as the game process sees it: what exit codes
// mean, the child's environment, the verdict file, and spawn, poll and kill
// against a stub program that exits, crashes or hangs on request.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dirs.h"
#include "shaders/shader_chain.h"
#include "shaders/shader_probe.h"
#include "tests/support/scoped_env.h"

namespace {

// Checks the preset test run from its pure parts up to real child processes. The exit-code
// decision and the environment builder are called directly with fixed inputs. The fixture then
// gives each of its tests a state directory of its own and names kStub as the program to start,
// with the preset path telling that stub how to behave. Process tests go through start, then
// polling until the answer is no longer probe_running, then the notice. The child, the verdict map
// and the notice are shared by the whole process, so the fixture resets them around each test.
const std::string kStub = std::string(TVX_TEST_PROGS_DIR) + "/shader_probe_stub";

TEST(ShaderProbeDecide, ExitCodesAndTheirNotices) {
  // The space in the path has to come through unchanged in the notices.
  const std::string p = "/s/a b.slangp";
  const std::string crash = p + " crashed a test run (";
  const struct {
    uint32_t code;
    // unoptimized says the run already had the optimizer off; caught says the driver's compiler
    // was seen in it. Together they decide whether a stack overflow earns another run.
    bool unoptimized, caught;
    ShaderProbeStatus status;
    bool retry;
    std::string notice;
  } cases[] = {
      {0, false, false, probe_passed, false, ""},
      {0, true, true, probe_passed_unoptimized, false, ""},
      {3, false, false, probe_no_verdict, false, ""},
      {4, false, false, probe_failed, false,
       p + " cannot be drawn on this renderer (GL rejected one of its passes in a test run), so it was not loaded"},
      {0xDEAD, false, false, probe_failed, false,
       p + " did not finish compiling within five minutes in a test run, so it was not loaded"},
      {0xC000000B, false, false, probe_failed, false, crash + "0xC000000B), so it was not loaded"},
      {0xC0000006, true, false, probe_failed, false, crash + "0xC0000006), so it was not loaded"},
      // Stack overflow: retried without the optimizer only when the driver's
      // compiler was caught (never here), on a run with the optimizer on.
      {0xC00000FD, false, true, probe_failed, true,
       crash + "0xC00000FD, a stack overflow in the shader compiler), so it was not loaded"},
      {0xC00000FD, false, false, probe_failed, false,
       crash + "0xC00000FD, a stack overflow in the shader compiler), so it was not loaded"},
      {0xC00000FD, true, true, probe_failed, false,
       crash + "0xC00000FD, a stack overflow in the shader compiler even with its optimizer off), so it was not loaded"},
      {1, false, false, probe_no_verdict, false, ""},
      {255, false, false, probe_no_verdict, false, ""},
      {0xBFFFFFFF, false, false, probe_no_verdict, false, ""},
  };
  for (const auto& c : cases) {
    // The trace prints the code in decimal, so 0xC00000FD shows up as 3221225725. Three rows share
    // that code and differ in their flags.
    SCOPED_TRACE(c.code);
    const ShaderProbeDecision d = shader_probe_decide(c.code, c.unoptimized, c.caught, p);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.retry_unoptimized, c.retry);
    EXPECT_EQ(d.notice, c.notice);
  }
  // Exit codes are 8 bits here; a signal death counts in the crash range.
  EXPECT_EQ(shader_probe_exit_code(W_EXITCODE(4, 0)), 4u);
  // W_EXITCODE packs the exit code into the second byte of the wait status: exit 4 is 0x0400 and
  // must come back as 4, not 1024.
  EXPECT_EQ(shader_probe_exit_code(W_EXITCODE(0, 0)), 0u);
  // A bare signal number is the wait status of a process killed by that signal. It is added to
  // 0xC0000000, so SIGSEGV, 11, gives 0xC000000B, and SIGKILL, 9, gives 0xC0000009.
  EXPECT_EQ(shader_probe_exit_code(SIGSEGV), 0xC000000Bu);
  EXPECT_EQ(shader_probe_exit_code(SIGKILL), 0xC0000009u);
}

TEST(ShaderProbeEnv, FiveNamesGoCaseInsensitivelyThenFourOrFiveAreAppended) {
  // A null-terminated list in the form of environ. Five entries match a removed name, some in
  // another case; the two marked kept only begin with one, so the whole name up to the equals sign
  // has to be compared.
  const char* parent[] = {"PATH=/bin",
                          "tralven_shader_probe=/old.slangp",
                          "TRALVEN_SHADER_PROBE_UNOPTIMIZED=1",
                          "Sdl_AudioDriver=alsa",
                          "TRALVEN_NO_LAUNCHER=0",
                          "TRALVEN_hidden_WINDOW=0",
                          "TRALVEN_SHADER_PROBEX=kept",
                          "SDL_AUDIODRIVER_EXTRA=kept",
                          "HOME=/h",
                          nullptr};
  // The vectors are compared whole, so the order of the appended names counts as much as their
  // values.
  const std::vector<std::string> tail = {"TRALVEN_SHADER_PROBE=/p/a b.slangp", "TRALVEN_NO_LAUNCHER=1",
                                         "TRALVEN_HIDDEN_WINDOW=1", "SDL_AUDIODRIVER=dummy"};
  // Survivors keep the order they had in the parent.
  std::vector<std::string> want = {"PATH=/bin", "TRALVEN_SHADER_PROBEX=kept", "SDL_AUDIODRIVER_EXTRA=kept",
                                   "HOME=/h"};
  want.insert(want.end(), tail.begin(), tail.end());
  EXPECT_EQ(shader_probe_child_env(parent, "/p/a b.slangp", false), want);
  // The fifth name comes last and only for an optimizer-off run. The parent's own copy was dropped
  // in both calls, so a retry setting cannot leak into a normal run.
  want.push_back("TRALVEN_SHADER_PROBE_UNOPTIMIZED=1");
  EXPECT_EQ(shader_probe_child_env(parent, "/p/a b.slangp", true), want);
}

class ShaderProbeFiles : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test programs running side by side out of each
    // other's directories.
    dir_ = std::filesystem::temp_directory_path() /
           ("tvx_probe_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a directory left by an earlier run that was cut short may still
    // be here.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // The variable is set before dirs_reset, so that directories looked up afterwards come from it
    // and verdict files land in dir_.
    env_.set("TRALVEN_STATE_DIR", dir_.string() + "/");
    dirs_reset();
    shader_probe_reset_for_tests();
    shader_probe_set_program_for_tests(kStub.c_str());
    shader_set_notice("");
  }
  // The child and the test settings outlive a fixture object, so they are put back here; the 0.3
  // second limit of the hang test is one of them. The environment is restored before dirs_reset,
  // or the next lookup would still find the temporary directory.
  void TearDown() override {
    shader_probe_reset_for_tests();
    shader_probe_set_program_for_tests(nullptr);
    shader_probe_set_limit_for_tests(0);
    env_.restore();
    dirs_reset();
    std::filesystem::remove_all(dir_);
  }
  std::string file(const std::string& name) const { return (dir_ / name).string(); }
  // A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
  // comparison in the caller.
  std::string slurp(const std::string& path) const {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Polls like the presenter, once every few milliseconds, until an answer
  // (two minutes at most, a bound that only guards a hang).
  ShaderProbeStatus poll_until_done(int limit_ms = 120000) {
    // Only the sleeps are counted, 24000 rounds of 5 ms by default, so the real wait is somewhat
    // longer than limit_ms.
    for (int waited = 0; waited < limit_ms; waited += 5) {
      const ShaderProbeStatus s = shader_probe_poll();
      if (s != probe_running) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Running out of time returns probe_running, which fails the caller's comparison instead of
    // blocking the whole program.
    return probe_running;
  }
  std::filesystem::path dir_;
  tvx_test::ScopedEnv env_;
};

TEST_F(ShaderProbeFiles, VerdictsSurviveASaveAndALoad) {
  // The reference is used again after the reset and the load below, so shader_verdicts must keep
  // returning the same map object.
  auto& v = shader_verdicts();
  // A negative 64-bit time and a key with a space: the key has to be read as the rest of the line,
  // not as one word.
  v["my presets/warm crt.slangp"] = {-6123456789000000000, probe_passed};
  v["/abs/b.slangp"] = {42, probe_passed_unoptimized};
  v["c.slangp"] = {7, probe_failed};
  // Written raw, this key would split into "failed 1 forged" and "ok 1 evil.slangp", and the
  // second line would load as a pass for another preset.
  v["forged\nok 1 evil.slangp"] = {1, probe_failed};  // a line feed in a key is never written
  v["odd.slangp"] = {1, 9};                           // not a verdict kind
  shader_probe_results_save();
  // Three of the five entries are written, in key order: '/' sorts before 'c', and 'c' before 'm'.
  EXPECT_EQ(slurp(file("librashader_probe.txt")),
            "ok-unoptimized 42 /abs/b.slangp\nfailed 7 c.slangp\nok -6123456789000000000 my presets/warm crt.slangp\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename(), "librashader_probe.txt");  // no temporary left behind
  // The reset empties the map and allows another load. Without it the five entries set above would
  // still be there and the count of three would fail.
  shader_probe_reset_for_tests();
  shader_probe_results_load();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v["my presets/warm crt.slangp"].mtime, -6123456789000000000);
  EXPECT_EQ(v["my presets/warm crt.slangp"].kind, probe_passed);
  EXPECT_EQ(v["/abs/b.slangp"].kind, probe_passed_unoptimized);
  EXPECT_EQ(v.count("evil.slangp"), 0u);
  // Read once per process: a changed file is not read again.
  std::ofstream(file("librashader_probe.txt")) << "ok 1 new.slangp\n";
  shader_probe_results_load();
  EXPECT_EQ(v.count("new.slangp"), 0u);
}

TEST_F(ShaderProbeFiles, UnknownWordsSkipALineAndLaterLinesStillLoad) {
  std::map<std::string, ShaderProbeVerdict> v;
  // "maybe" is no known word, so its line is skipped; three good lines follow, two for the same
  // key, which leaves two entries.
  shader_probe_results_parse("maybe 1 k\nok 5 later key\nfailed 6 x.slangp\nok 7 later key\n", &v);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v["later key"].mtime, 7);  // a later line replaces an earlier one
  EXPECT_EQ(v["x.slangp"].kind, probe_failed);
  // A damaged line ends the reading there.
  v.clear();
  // A bad number is treated more strictly than an unknown word: only a is kept, and the sound line
  // for c is never reached.
  shader_probe_results_parse("ok 1 a\nok notanumber b\nok 2 c\n", &v);
  EXPECT_EQ(v.size(), 1u);
  // A missing file is an empty map.
  shader_probe_results_load();
  EXPECT_TRUE(shader_verdicts().empty());
}

TEST_F(ShaderProbeFiles, ChildrenThatFailCrashOrPassAreJudged) {
  const struct {
    const char* path;
    ShaderProbeStatus status;
    const char* notice;
  } cases[] = {
      {"/p/exit4", probe_failed,
       "/p/exit4 cannot be drawn on this renderer (GL rejected one of its passes in a test run), so it was not loaded"},
      {"/p/segv", probe_failed, "/p/segv crashed a test run (0xC000000B), so it was not loaded"},
      {"/p/exit3", probe_no_verdict, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The exit3 case expects an empty notice, and without this it would find the text left by the
    // crash before it.
    shader_set_notice("");
    ASSERT_EQ(shader_probe_start(c.path), probe_running);
    EXPECT_TRUE(shader_probe_running());
    EXPECT_GE(shader_probe_elapsed(), 0.0);
    EXPECT_EQ(poll_until_done(), c.status);
    EXPECT_STREQ(shader_notice(), c.notice);
    EXPECT_FALSE(shader_probe_running());
    // Elapsed time is exactly zero whenever no child is running, not the length of the last run.
    EXPECT_EQ(shader_probe_elapsed(), 0.0);
  }
  EXPECT_EQ(shader_probe_poll(), probe_no_verdict);  // no child
  EXPECT_EQ(shader_probe_start(""), probe_no_verdict);
}

TEST_F(ShaderProbeFiles, ChildGetsItsEnvironmentAndNoDescriptorsOfOurs) {
  // Both values are planted in the parent so that the checks below can show the child did not
  // inherit them.
  setenv("TRALVEN_SHADER_PROBE_UNOPTIMIZED", "1", 1);
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  const std::string out = file("env.txt");
  // The path is both the preset name and the file where the stub writes what it sees, so the
  // child's view can be read back once it has exited.
  ASSERT_EQ(shader_probe_start(out.c_str()), probe_running);
  EXPECT_EQ(poll_until_done(), probe_passed);
  unsetenv("TRALVEN_SHADER_PROBE_UNOPTIMIZED");
  unsetenv("SDL_AUDIODRIVER");
  const std::string env = slurp(out);
  // One search covers all four lines, so they must stand next to each other in this order.
  EXPECT_NE(env.find("TRALVEN_SHADER_PROBE=" + out + "\nTRALVEN_NO_LAUNCHER=1\nTRALVEN_HIDDEN_WINDOW=1\n"
                     "SDL_AUDIODRIVER=dummy\n"),
            std::string::npos)
      << env;
  EXPECT_EQ(env.find("TRALVEN_SHADER_PROBE_UNOPTIMIZED"), std::string::npos);  // an optimizer-on run
  EXPECT_EQ(env.find("SDL_AUDIODRIVER=alsa"), std::string::npos);
  EXPECT_EQ(env.find("fd "), std::string::npos) << env;
}

TEST_F(ShaderProbeFiles, HungChildIsKilledAtTheLimit) {
  shader_probe_set_limit_for_tests(0.3);
  ASSERT_EQ(shader_probe_start("/p/hang"), probe_running);
  // The pid is taken while the child runs, since the module forgets the child once it has ended.
  const pid_t pid = shader_probe_pid();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(poll_until_done(), probe_failed);
  // The clock starts after the child does, so the measured time can fall a little short of 0.3
  // seconds; 250 ms leaves room for that.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(250));
  // The wording is fixed: it says five minutes even under the shortened limit.
  EXPECT_STREQ(shader_notice(),
               "/p/hang did not finish compiling within five minutes in a test run, so it was not loaded");
  // waitpid gives 0 for a child still running and the pid for one waiting to be reaped; -1 means
  // no such child is left.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);  // reaped
  // A kill stops and forgets a child, recording nothing.
  ASSERT_EQ(shader_probe_start("/p/hang"), probe_running);
  const pid_t second = shader_probe_pid();
  shader_set_notice("");
  shader_probe_kill();
  EXPECT_FALSE(shader_probe_running());
  EXPECT_EQ(waitpid(second, nullptr, WNOHANG), -1);
  EXPECT_EQ(shader_probe_poll(), probe_no_verdict);
  EXPECT_STREQ(shader_notice(), "");
  // A new start kills the child before it.
  ASSERT_EQ(shader_probe_start("/p/hang"), probe_running);
  const pid_t third = shader_probe_pid();
  // No kill and no poll comes between the two starts, so the second start itself has to stop and
  // reap the hanging child.
  ASSERT_EQ(shader_probe_start("/p/exit4"), probe_running);
  EXPECT_EQ(waitpid(third, nullptr, WNOHANG), -1);
  EXPECT_EQ(poll_until_done(), probe_failed);
}

}  // namespace
