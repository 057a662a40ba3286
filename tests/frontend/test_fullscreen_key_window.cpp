// Alt+Return on the real program (test cartridge, private Xvfb, mapped
// window) with real key events from the X server, on the OpenGL ES window
// and on the SDL_Renderer one: it toggles fullscreen, and its Return, which
// is player 1's Start, stays out of the game while it is held. Return alone
// still presses Start. The cartridge keeps pad 1's last reading in RAM
// ($FFF002, 0 = pressed; $7F13 is Start alone), which an input script
// watches: seeing Start it ends the run with code 7.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/frontend/window_shots.h"
#include "tests/host/host_test_util.h"
#include "tests/support/xdotool.h"
#include "tests/support/xvfb_suite.h"

namespace {

using host_test::count_of;
using host_test::slurp;
using host_test::TempDir;
using host_test::write_file;
using tvx_test::xdotool;

const std::string kProgram = TVX_PROGRAM_PATH;
const std::string kCart = std::string(TVX_FIXTURE_DIR) + "/testcart.bin";
const std::string kStartSeen = "[input_script] exiting per script directive (code=7)";

struct Path {
  const char* name;
  std::vector<std::string> env;
  const char* marker;  // a line of its log
};
const Path kPaths[] = {
    {"gl", {}, "[GL] vendor="},
    {"renderer",
     {"SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so.1", "SDL_OPENGL_LIBRARY=/nonexistent/libGL.so.1"},
     "[VIDEO] GL frontend unavailable; using SDL_Renderer"},
};

class FullscreenKeyWindow : public tvx_test::XvfbSuite {
 protected:
  void SetUp() override {
    XvfbSuite::SetUp();
    if (IsSkipped()) return;
    if (!tvx_test::xdotool_available()) GTEST_SKIP() << "no xdotool";
    write_file(dir_.file("start.txt"), "WAIT_RAM16 FFF004 600D\nWAIT_RAM16 FFF002 7F13\nEXIT 7\n");
  }
  // The cartridge on `path`, its window mapped and given the keyboard; the
  // frame log in <tag>.frames.
  pid_t start(const Path& path, const std::string& tag) {
    const std::vector<std::string> args = {"--input-script", dir_.file("start.txt"), "--framelog",
                                           dir_.file(tag + ".frames")};
    const pid_t pid = window_shots::start_cart(dir_, display_, kProgram, kCart, tag, "", true, args, path.env);
    if (pid > 0) {
      EXPECT_EQ(xdotool(display_, "search --sync --name Qwimble windowfocus --sync"), 0);
    }
    return pid;
  }
  size_t frames(const std::string& tag) { return count_of(slurp(dir_.file(tag + ".frames")), "\n"); }
  // Waits (while the run lasts) until `count` more frames than `from` ran.
  bool frames_past(pid_t pid, const std::string& tag, size_t from, size_t count) {
    return tvx_test::wait_for(dir_.path(), pid, [&] { return frames(tag) >= from + count; });
  }
  bool logged(pid_t pid, const std::string& tag, const std::string& line) {
    return tvx_test::wait_for(dir_.path(), pid, [&] { return slurp(dir_.file(tag + ".err")).find(line) != std::string::npos; });
  }
  TempDir dir_;
};

// Alt+Return pressed twice, each held through ten frames: fullscreen on,
// then off, each once, and the game never saw Start (the run ends by the
// test's SIGTERM with code 0).
TEST_F(FullscreenKeyWindow, AltReturnTogglesFullscreenAndStartStaysUp) {
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    const std::string tag = std::string("alt_") + path.name;
    const pid_t pid = start(path, tag);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(frames_past(pid, tag, 0, 30));
    for (const char* state : {"on", "off"}) {
      EXPECT_EQ(xdotool(display_, "keydown alt+Return"), 0);
      EXPECT_TRUE(logged(pid, tag, std::string("[VIDEO] fullscreen ") + state)) << state;
      EXPECT_TRUE(frames_past(pid, tag, frames(tag), 10));
      EXPECT_EQ(xdotool(display_, "keyup alt+Return"), 0);
      EXPECT_TRUE(frames_past(pid, tag, frames(tag), 5));
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(process_wait(pid, 60000), 0);
    const std::string err = slurp(dir_.file(tag + ".err"));
    EXPECT_NE(err.find(path.marker), std::string::npos) << err;
    EXPECT_EQ(count_of(err, "[VIDEO] fullscreen on\n"), 1u) << err;
    EXPECT_EQ(count_of(err, "[VIDEO] fullscreen off\n"), 1u) << err;
    EXPECT_EQ(err.find(kStartSeen), std::string::npos) << err;
  }
}

// Return alone is Start: the script sees it and ends the run with code 7.
TEST_F(FullscreenKeyWindow, ReturnAlonePressesStart) {
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    const std::string tag = std::string("return_") + path.name;
    const pid_t pid = start(path, tag);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(frames_past(pid, tag, 0, 30));
    EXPECT_EQ(xdotool(display_, "keydown Return"), 0);
    EXPECT_TRUE(logged(pid, tag, kStartSeen));
    xdotool(display_, "keyup Return");
    kill(pid, SIGTERM);  // only if the script did not end it
    EXPECT_EQ(process_wait(pid, 60000), 7);
    const std::string err = slurp(dir_.file(tag + ".err"));
    EXPECT_NE(err.find(path.marker), std::string::npos) << err;
    EXPECT_EQ(err.find("[VIDEO] fullscreen"), std::string::npos) << err;
  }
}

}  // namespace
