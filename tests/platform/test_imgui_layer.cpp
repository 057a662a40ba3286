// The shared Dear ImGui layer (Debian's archive with our GL ES 2 renderer)
// draws on a real GL ES context under a private Xvfb server.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/process.h"
#include "tests/support/xvfb.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(ImguiLayer, DrawsAFrameOnGlEs) {
  tvx_test::XvfbServer xvfb;
  if (!xvfb.start()) GTEST_SKIP() << "no Xvfb server could be started";
  char tmpl[] = "/tmp/tvx_imgui_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, out = dir + "/out", err = dir + "/err";
  const pid_t pid = tvx_test::spawn_clean(std::string(TVX_TEST_PROGS_DIR) + "/imgui_layer_probe", {},
                                          {xvfb.display_env()}, out, err);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(process_wait(pid, 60000), 0) << slurp(err);
  const std::string text = slurp(out);
  EXPECT_NE(text.find("gl_version=OpenGL ES"), std::string::npos) << text;
  EXPECT_NE(text.find("check=1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("backends=1\n"), std::string::npos) << text;
  // The window's background where ImGui drew it, the clear colour elsewhere.
  EXPECT_NE(text.find("inside=255,0,0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("outside=0,255,0\n"), std::string::npos) << text;
  std::remove(out.c_str());
  std::remove(err.c_str());
  rmdir(dir.c_str());
}

}  // namespace
