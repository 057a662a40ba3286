// Window shots and frame hashes of the program's runs, for the frontend's
// window tests: a shot's RGB pixels, where two shots of one size differ, and
// the [FBHASH] lines of a log.
#pragma once
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <stb/stb_image.h>

#include "platform/process.h"
#include "tests/host/host_test_util.h"
#include "tests/support/wait_for.h"
#include "tests/support/xvfb.h"

namespace window_shots {

struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return rgb.data() + (size_t(y) * w + x) * 3; }
};

// Empty rgb when the file does not load.
inline Shot load(const std::string& path) {
  Shot s;
  int n = 0;
  unsigned char* img = stbi_load(path.c_str(), &s.w, &s.h, &n, 3);
  if (!img) return s;
  s.rgb.assign(img, img + size_t(s.w) * s.h * 3);
  stbi_image_free(img);
  return s;
}

// Where two shots of one size differ: the bounding box and the count.
struct Diff {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  int count = 0;
  int width() const { return count ? x1 - x0 + 1 : 0; }
};
inline Diff diff(const Shot& a, const Shot& b) {
  Diff d;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      if (std::memcmp(a.at(x, y), b.at(x, y), 3) == 0) continue;
      ++d.count;
      d.x0 = std::min(d.x0, x);
      d.y0 = std::min(d.y0, y);
      d.x1 = std::max(d.x1, x);
      d.y1 = std::max(d.y1, y);
    }
  return d;
}

inline std::string describe(const Diff& d) {
  std::ostringstream o;
  o << d.count << " pixels in (" << d.x0 << "," << d.y0 << ")-(" << d.x1 << "," << d.y1 << ")";
  return o.str();
}

// frame -> hash of the [FBHASH] lines.
inline std::map<int, std::string> frame_hashes(const std::string& log) {
  std::map<int, std::string> out;
  const std::regex re("\\[FBHASH\\] frame=(\\d+) .* hash=(0x[0-9A-F]+)");
  for (const std::string& line : host_test::lines_with(log, "[FBHASH] ")) {
    std::smatch m;
    if (std::regex_search(line, m, re)) out[std::stoi(m[1])] = m[2];
  }
  return out;
}

// How long a preset's test run in its child takes depends on the machine's
// load, so a run that waits for one goes on until every line is in the log
// at err_path (120 s at most), then is ended by SIGTERM, which SDL turns into
// a quit. The script's own quit, far later, only bounds the run.
inline const std::string kFallbackQuit = "9000 quit\n";

inline void end_when_logged(pid_t pid, const std::string& err_path, const std::vector<std::string>& lines) {
  const std::string folder = err_path.substr(0, err_path.find_last_of('/') + 1);
  tvx_test::wait_for(folder.empty() ? "." : folder, pid, [&] {
    const std::string err = host_test::slurp(err_path);
    for (const std::string& line : lines)
      if (err.find(line) == std::string::npos) return false;
    return true;
  });
  kill(pid, SIGTERM);
}

// One hidden-window run of the test cartridge (forced interpretation, dummy
// audio, state in dir) on the given X display with the frontend script
// `script`; its output lands in dir as <tag>.out and <tag>.err, the error
// text is added to *err. False when the program failed to start or exit 0.
// `shown`: the window is mapped, so the X pointer can be over it.
// start_cart starts such a run with further program arguments and
// environment and returns its pid (-1 when it did not start).
inline pid_t start_cart(const host_test::TempDir& dir, int display, const std::string& program,
                        const std::string& cart, const std::string& tag, const std::string& script, bool shown,
                        const std::vector<std::string>& more_args = {}, const std::vector<std::string>& more_env = {}) {
  host_test::write_file(dir.file(tag + ".txt"), script);
  std::vector<std::string> env = {"TRALVEN_FORCE_INTERP=1", "SDL_AUDIODRIVER=dummy",
                                  "TRALVEN_STATE_DIR=" + dir.path() + "/", "DISPLAY=:" + std::to_string(display),
                                  "TRALVEN_FRONTEND_SCRIPT=" + dir.file(tag + ".txt")};
  if (!shown) env.push_back("TRALVEN_HIDDEN_WINDOW=1");
  env.insert(env.end(), more_env.begin(), more_env.end());
  std::vector<std::string> args = more_args;
  args.insert(args.end(), {"--no-launcher", cart});
  return tvx_test::spawn_clean(program, args, env, dir.file(tag + ".out"), dir.file(tag + ".err"));
}

inline bool run_cart_script(const host_test::TempDir& dir, int display, const std::string& program,
                            const std::string& cart, const std::string& tag, const std::string& script,
                            std::string* err, bool shown = false) {
  const pid_t pid = start_cart(dir, display, program, cart, tag, script, shown);
  if (pid < 0) return false;
  const int code = process_wait(pid, 60000);
  *err += host_test::slurp(dir.file(tag + ".err"));
  return code == 0;
}

}  // namespace window_shots
