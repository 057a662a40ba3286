// The launcher's window tests: screenshots read back as RGB pixels, the
// probes' key=value output, and a fixture with a private Xvfb server (1920 x
// 1080 at 96 dpi) and a temporary state folder in which programs run.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launcher_texture.h"
#include "platform/process.h"
#include "tests/support/text_files.h"
#include "tests/support/wait_for.h"
#include "tests/support/xvfb.h"

namespace tvx_test {

struct Rgb {
  int r, g, b;
};

struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  Rgb at(int x, int y) const {
    const unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }
  // Pixels of the rectangle [x0, x1) x [y0, y1) that pick accepts.
  template <typename Pick>
  int count(int x0, int y0, int x1, int y1, Pick pick) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pick(at(x, y)) ? 1 : 0;
    return n;
  }
};

// Empty pixels when the file does not load.
inline Shot load_shot(const std::string& path) {
  Shot s;
  unsigned char* data = image_load_rgba(path.c_str(), &s.w, &s.h);
  if (data) s.px.assign(data, data + size_t(s.w) * size_t(s.h) * 4);
  image_free(data);
  return s;
}

inline bool near(Rgb a, Rgb b, int tol) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

inline int brightness(Rgb c) { return c.r + c.g + c.b; }

// The keyboard focus frame: the theme's navigation colour.
inline int nav_frame_pixels(const Shot& s, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
  auto nav = [](Rgb p) { return near(p, Rgb{56, 225, 230}, 25); };
  return s.count(x0, y0, x1 < 0 ? s.w : x1, y1 < 0 ? s.h : y1, nav);
}
// A button's frame is about 68 pixels, a card's about 1,268.
constexpr int kNavFrameMin = 40;

// The two ways a key reaches the launcher: an instant tap (down and up in
// one event batch) and a press held for two frames.
struct Press {
  const char* name;
  const char* press;
  const char* release;  // with the key's name after it; "" for a tap
};
inline constexpr Press presses[] = {{"instant taps", "key:", ""}, {"held presses", "keydown:", ";wait:2;keyup:"}};
// The script commands of one press of key: ";key:return" or
// ";keydown:return;wait:2;keyup:return".
inline std::string press_key(const Press& p, const std::string& key) {
  return std::string(";") + p.press + key + (*p.release ? p.release + key : "");
}

// Key=value lines of a probe.
inline std::map<std::string, std::string> parse_key_values(const std::string& text) {
  std::map<std::string, std::string> kv;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    pos = end + 1;
  }
  return kv;
}

// Skips the test when no server can be started. The folder is named after
// prefix; keep_env, when set in the environment, keeps it for a look.
class LauncherWindowTest : public testing::Test {
 protected:
  explicit LauncherWindowTest(const char* prefix, const char* keep_env = nullptr)
      : prefix_(prefix), keep_env_(keep_env) {}

  void SetUp() override {
    if (!xvfb_.start("1920x1080x24", {"-dpi", "96"})) GTEST_SKIP() << "no Xvfb server could be started";
    std::string tmpl = "/tmp/" + prefix_ + "_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (dir_.empty() || (keep_env_ && std::getenv(keep_env_))) return;
    if (std::system(("rm -rf '" + dir_ + "'").c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
  }
  // For derived SetUps: whether the base one stopped short.
  static bool set_up_stopped() { return IsSkipped() || HasFatalFailure(); }

  struct Run {
    int code;
    std::string out, err;
  };

  // Starts program under the server with the folder as its state folder and
  // SDL's dummy sound driver (after env), its output in the folder's "out"
  // and "err"; `while_running`, when given, is called with its pid before
  // it is waited for (up to timeout_ms).
  Run run_under_server(const std::string& program, const std::vector<std::string>& args,
                       std::vector<std::string> env, int timeout_ms,
                       const std::function<void(pid_t)>& while_running = nullptr) {
    env.push_back(xvfb_.display_env());
    env.push_back("TRALVEN_STATE_DIR=" + dir_);
    env.push_back("SDL_AUDIODRIVER=dummy");
    const std::string out = dir_ + "/out", err = dir_ + "/err";
    const pid_t pid = spawn_clean(program, args, env, out, err);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return {-1, "", ""};
    if (while_running) while_running(pid);
    const int code = process_wait(pid, timeout_ms);
    return {code, slurp(out), slurp(err)};
  }

  // Waits for text on the running program's standard error; gives up when
  // the program has ended (pid, when given) or after 120 s, a bound that only
  // guards a hang. True when the text came.
  bool wait_for_err(const std::string& text, pid_t pid = -1) const {
    return wait_for(dir_, pid, [&] { return slurp(dir_ + "/err").find(text) != std::string::npos; });
  }

  XvfbServer xvfb_;
  std::string dir_;

 private:
  std::string prefix_;
  const char* keep_env_;
};

}  // namespace tvx_test
