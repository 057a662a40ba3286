// Waiting for what a child program does, without a clock tick: woken by a
// change in a folder (a log line written, a file created) and by the child's
// end, and bounded only against a hang.
#pragma once
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

namespace tvx_test {

// Waits until `done` holds, the child `pid` has ended (it is not reaped; -1
// for no child) or `bound` has passed; whether `done` holds at the end.
// `folder` holds the files `done` reads.
inline bool wait_for(const std::string& folder, pid_t pid, const std::function<bool()>& done,
                     std::chrono::seconds bound = std::chrono::seconds(120)) {
  const auto give_up = std::chrono::steady_clock::now() + bound;
  const int changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (changes >= 0) inotify_add_watch(changes, folder.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
  const int ended_fd = pid > 0 ? int(syscall(SYS_pidfd_open, pid, 0)) : -1;
  bool result = false;
  for (;;) {
    if (done()) {
      result = true;
      break;
    }
    siginfo_t info{};
    const bool ended = pid > 0 && waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (ended || left.count() <= 0) {
      result = done();
      break;
    }
    pollfd fds[2] = {{changes, POLLIN, 0}, {ended_fd, POLLIN, 0}};
    // Without inotify or a pidfd (an old kernel) a short timeout stands in.
    const bool watched = changes >= 0 && (pid <= 0 || ended_fd >= 0);
    poll(fds, 2, watched ? int(std::min<long long>(left.count(), 60000)) : 20);
    char drain[4096];
    while (changes >= 0 && read(changes, drain, sizeof drain) > 0) {
    }
  }
  if (changes >= 0) close(changes);
  if (ended_fd >= 0) close(ended_fd);
  return result;
}

}  // namespace tvx_test
