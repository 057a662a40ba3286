// A private Xvfb server for window tests, and a way to start a program under
// it with a clean environment. Shared by every test program that opens real
// windows (host, frontend, launcher).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace tvx_test {

// Starts "Xvfb -displayfd": the server picks a free display itself and writes
// its number to fd 3, so parallel test processes never race for one.
class XvfbServer {
 public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer() { stop(); }

  // extra: further server arguments (for example {"-dpi", "96"}).
  bool start(const std::string& screen = "1024x768x24", const std::vector<std::string>& extra = {}) {
    stop();
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "Xvfb", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      return false;
    }
    // A loaded machine may take a while to start the server; a minute only
    // guards a hang (a failed start skips the window tests).
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&pfd, 1, 60000) > 0) {
      char buf[16];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, size_t(n));
    }
    close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      return false;
    }
    display_ = std::atoi(number.c_str());
    pid_ = pid;
    return true;
  }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    display_ = -1;
  }

  bool running() const { return display_ >= 0; }
  int display() const { return display_; }
  std::string display_env() const { return "DISPLAY=:" + std::to_string(display_); }

 private:
  pid_t pid_ = -1;
  int display_ = -1;
};

// Starts program with args, stdin from /dev/null and stdout/stderr going to
// files. Nothing the program reads may leak in from the caller's environment:
// TRALVEN*, QEL_*, SDL_*, DISPLAY and WAYLAND_DISPLAY are dropped, then env is
// added. Returns the pid, or -1.
inline pid_t spawn_clean(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& out, const std::string& err) {
  std::vector<std::string> store;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name.rfind("TRALVEN", 0) == 0 || name.rfind("QEL_", 0) == 0 || name.rfind("SDL_", 0) == 0 ||
        name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "APPIMAGE")
      continue;
    store.push_back(entry);
  }
  for (const auto& e : env) store.push_back(e);
  std::vector<char*> envp;
  for (auto& e : store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_store = args;
  argv_store.insert(argv_store.begin(), program);
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

}  // namespace tvx_test
