// Shared by the host tests: temporary folders, whole-file reads and writes,
// and running a program with its output captured.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

extern char** environ;

namespace host_test {

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A fresh folder under /tmp, removed by the destructor.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tvx_host_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline size_t count_of(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// The lines of text that start with prefix, without their line ends.
inline std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
    at = end + 1;
  }
  return found;
}

struct RunResult {
  int code = -1;
  std::string out;
  std::string err;
};

// Every variable the host reads, so the caller's environment cannot leak in.
inline std::vector<std::string> host_env_names() {
  return {"TRALVEN_LAUNCHER", "TRALVEN_NO_LAUNCHER", "TRALVEN_HIDDEN_WINDOW", "TRALVEN_YIELD_LOG",
          "TRALVEN_STATE_DIR", "TRALVEN_ASSET_DIR",  "APPIMAGE",              "DISPLAY",
          "WAYLAND_DISPLAY",   "QEL_SCRIPT",         "TRALVEN_SHADER_PROBE"};
}

// Runs argv[0] with argv, the environment changed by set ("NAME=VALUE") and
// unset, and reads standard output and standard error until both close, which
// includes any process the program starts that keeps them open. close_stderr
// starts it with no standard error at all.
inline RunResult run_program(const std::vector<std::string>& argv, const std::vector<std::string>& set,
                             const std::vector<std::string>& unset = host_env_names(),
                             bool close_stderr = false, int timeout_ms = 120000) {
  RunResult r;
  std::vector<std::string> env_store;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const auto& u : unset) drop = drop || name == u;
    for (const auto& s : set) drop = drop || name == s.substr(0, s.find('='));
    if (!drop) env_store.push_back(entry);
  }
  for (const auto& s : set) env_store.push_back(s);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> av;
  for (auto& a : args) av.push_back(a.data());
  av.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  if (close_stderr) {
    posix_spawn_file_actions_addclose(&fa, 2);
  } else {
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  }
  pid_t pid = -1;
  int rc = posix_spawn(&pid, av[0], &fa, nullptr, av.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return r;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_count = 2;
  while (open_count > 0 && std::chrono::steady_clock::now() < deadline) {
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, size_t(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  r.code = process_wait(pid, 30000);
  return r;
}

// What a relaunched copy of a program (no child of ours) writes to path:
// waits for its first text (two minutes at most, against a hang), then as
// long again as that took, at least 200 ms, in which a second copy started
// beside the first would have written too.
inline std::string relaunched_copies_text(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  while (slurp(path).empty() && std::chrono::steady_clock::now() - start < std::chrono::minutes(2))
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  const auto took = std::chrono::steady_clock::now() - start;
  std::this_thread::sleep_for(std::max<std::chrono::steady_clock::duration>(took, std::chrono::milliseconds(200)));
  return slurp(path);
}

// A big-endian 32-bit word of s at `at`.
inline uint32_t be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

// The RGB bytes of a PNG of stored blocks (what the program's writer
// produces); empty when the file is not such a PNG.
inline std::string png_rgb(const std::string& file, uint32_t* width, uint32_t* height) {
  if (file.size() < 8 || file.compare(1, 3, "PNG") != 0) return "";
  std::string idat;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t len = be32(file, at);
    const std::string type = file.substr(at + 4, 4);
    if (type == "IHDR") {
      *width = be32(file, at + 8);
      *height = be32(file, at + 12);
    }
    if (type == "IDAT") idat += file.substr(at + 8, len);
    at += 12 + len;
  }
  std::string raw;
  for (size_t p = 2; p + 5 <= idat.size();) {
    const uint32_t n = uint8_t(idat[p + 1]) | uint32_t(uint8_t(idat[p + 2])) << 8;
    raw += idat.substr(p + 5, n);
    if (idat[p] == 1) break;
    p += 5 + n;
  }
  std::string rgb;
  const size_t row = 1 + 3 * size_t(*width);
  for (uint32_t y = 0; y < *height && (y + 1) * row <= raw.size(); ++y) rgb += raw.substr(y * row + 1, row - 1);
  return rgb;
}

}  // namespace host_test
