/*
 * Starts child programs with an edited copy of this process's environment, waits for them, and
 * reads this process's own CPU usage. A relaunch changes the real environment first and then goes
 * through the ordinary spawn, which passes on whatever environ holds at that moment. The
 * replacement arguments and the cycle counter's descriptor are process-wide state kept between
 * calls.
 */
#include "platform/process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <linux/perf_event.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include "platform/dirs.h"

extern char** environ;

namespace {

bool name_matches(const char* entry, const char* name) {
  // Equal prefixes mean entry has at least n characters, so entry[n] can be read; the '=' test
  // keeps PATH from matching PATHEXT=x.
  size_t n = std::strlen(name);
  return std::strncmp(entry, name, n) == 0 && entry[n] == '=';
}

}  // namespace

pid_t process_spawn(const char* exe, const char* const* argv, const char* const* env_set,
                    const char* const* env_unset) {
  if (!exe || !argv || !argv[0]) return -1;
  // Holds borrowed pointers into environ and env_set, which must stay unchanged until posix_spawn
  // returns.
  std::vector<const char*> env;
  for (char** e = environ; e && *e; ++e) {
    bool drop = false;
    for (const char* const* u = env_unset; u && *u && !drop; ++u) drop = name_matches(*e, *u);
    for (const char* const* s = env_set; s && *s && !drop; ++s) {
      const char* eq = std::strchr(*s, '=');
      // The compared length includes the '=': FOO=1 compares four characters, so it replaces
      // FOO=old but leaves FOOBAR=old.
      if (eq && std::strncmp(*e, *s, size_t(eq - *s) + 1) == 0) drop = true;
    }
    if (!drop) env.push_back(*e);
  }
  // Appended after the filtering, so a name in both lists ends up set; an item without '=' is
  // ignored.
  for (const char* const* s = env_set; s && *s; ++s)
    if (std::strchr(*s, '=')) env.push_back(*s);
  env.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, exe, nullptr, nullptr, const_cast<char* const*>(argv),
                       const_cast<char* const*>(env.data()));
  return rc == 0 ? pid : -1;
}

int process_wait(pid_t pid, int timeout_ms) {
  if (pid <= 0) return -1;
  int status = 0;
  if (timeout_ms < 0) {
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
  } else {
    // Counts the 5 ms sleeps, not real time: a timeout of 12 polls at 0, 5, 10 and 15, then kills.
    // A timeout of 0 polls once.
    int waited = 0;
    for (;;) {
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) break;
      if (r < 0 && errno != EINTR) return -1;
      if (waited >= timeout_ms) {
        kill(pid, SIGKILL);
        // Reaps the killed child so that no zombie remains.
        waitpid(pid, &status, 0);
        return -1;
      }
      usleep(5000);
      waited += 5;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int process_can_relaunch() { return 1; }

namespace {
std::vector<std::string> g_relaunch_args;  // empty: this process's command line
}

void process_set_relaunch_arguments(const char* const* argv) {
  g_relaunch_args.clear();
  for (size_t i = 0; argv && argv[i]; ++i) g_relaunch_args.emplace_back(argv[i]);
}

int process_relaunch_self(const char* set_name, const char* set_value, const char* unset_name) {
  const char* exe = exe_path();
  if (!exe[0] || std::strlen(exe) > 259) return 0;
  // Unsetting comes first, so the same name given for both ends up set.
  if (unset_name && *unset_name) unsetenv(unset_name);
  if (set_name && *set_name && set_value) setenv(set_name, set_value, 1);

  std::vector<const char*> argv;
  std::string raw;
  if (!g_relaunch_args.empty()) {
    for (const std::string& a : g_relaunch_args) argv.push_back(a.c_str());
  } else {
    // The command line as the kernel holds it: NUL-separated arguments.
    FILE* fp = std::fopen("/proc/self/cmdline", "rb");
    if (!fp) return 0;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, fp)) > 0) raw.append(chunk, got);
    std::fclose(fp);
    // Pointers are taken only once raw is complete, because appending could move its buffer.
    // Stepping past each NUL also keeps empty arguments.
    for (size_t i = 0; i < raw.size();) {
      argv.push_back(raw.c_str() + i);
      i += std::strlen(raw.c_str() + i) + 1;
    }
  }
  if (argv.empty()) argv.push_back(exe);
  argv.push_back(nullptr);
  pid_t pid = process_spawn(exe, argv.data(), nullptr, nullptr);
  return pid > 0 ? 1 : 0;
}

double process_cpu_seconds() {
  struct rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) != 0) return 0.0;
  // Microseconds are summed before dividing, so 1.7 s user and 0.6 s system give 1 + 1.3 = 2.3.
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

uint64_t process_cpu_cycles() {
  // -2 means not tried yet, -1 refused; either outcome is remembered, so the counter is opened at
  // most once.
  static int fd = -2;
  if (fd == -2) {
    struct perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof attr;
    attr.config = PERF_COUNT_HW_CPU_CYCLES;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    fd = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    if (fd < 0) fd = -1;
  }
  if (fd < 0) return 0;
  uint64_t value = 0;
  if (read(fd, &value, sizeof value) != sizeof value) return 0;
  return value;
}

#if defined(TVX_ASAN)
namespace {
int keep_loaded(dl_phdr_info* info, size_t, void*) {
  // RTLD_NOLOAD only finds a library already present, and RTLD_NODELETE pins it. The main
  // program's empty name is skipped.
  if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}
}  // namespace

void process_keep_libraries_loaded() { dl_iterate_phdr(keep_loaded, nullptr); }
#else
void process_keep_libraries_loaded() {}
#endif
