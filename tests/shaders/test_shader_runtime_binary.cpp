// The real program loads the shader runtime beside it when its GL frontend
// starts: a short run on the test cartridge under a private Xvfb server.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <regex>
#include <string>
#include <system_error>

#include "platform/process.h"
#include "tests/support/text_files.h"
#include "tests/support/xvfb.h"

namespace {

// Runs the program as a child process and judges it from outside, by its exit code and by the log
// it leaves on stderr. Without an X server, or without the GL vendor line in the log, the test
// skips instead of failing.
TEST(ShaderRuntimeBinary, LogsTheRuntimeAndItsContextAtStart) {
  tvx_test::XvfbServer xvfb;
  if (!xvfb.start()) GTEST_SKIP() << "no Xvfb server could be started";
  std::string pattern = (std::filesystem::temp_directory_path() / "tvx-shader-bin-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const std::string out = (dir / "run.out").string(), err = (dir / "run.err").string();
  const pid_t pid = tvx_test::spawn_clean(
      TVX_PROGRAM_PATH, {"--no-launcher", "--max-frames", "20", std::string(TVX_FIXTURE_DIR) + "/testcart.bin"},
      {"TRALVEN_FORCE_INTERP=1", "TRALVEN_HIDDEN_WINDOW=1", "SDL_AUDIODRIVER=dummy", "TRALVEN_STATE_DIR=" + pattern,
       xvfb.display_env()},
      out, err);
  ASSERT_GT(pid, 0);
  const int code = process_wait(pid, 60000);
  // The log lives inside the directory removed just below, so it has to be in memory before that.
  const std::string log = slurp(err);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  // Checked ahead of the skip below, so a bad exit still fails a run that never reached GL.
  EXPECT_EQ(code, 0) << log;
  if (log.find("[GL] vendor=") == std::string::npos)
    GTEST_SKIP() << "the program presented without its GL frontend:\n" << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(R"((^|\n)\[SHADER\] librashader API 1 on OpenGL ES 3\.\d Mesa )")))
      << log;
}

}  // namespace
