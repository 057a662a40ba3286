// Stands in for the program as a preset test-run child: what it does is
// chosen by the end of the preset path it is handed, so the parent's spawn,
// poll and kill can be tested without a GL driver.
//   ...exit4  ends with 4        ...exit3  ends with 3
//   ...segv   dies of SIGSEGV    ...hang   never ends
//   anything else: writes its environment, one entry a line, to that path
//   and ends with 0
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {
bool ends_with(const std::string& s, const char* tail) {
  const std::string t = tail;
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}
}  // namespace

int main() {
  const char* p = std::getenv("TRALVEN_SHADER_PROBE");
  const std::string path = p ? p : "";
  if (ends_with(path, "exit4")) return 4;
  if (ends_with(path, "exit3")) return 3;
  if (ends_with(path, "segv")) {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // The default action, as a plain crash has it, whatever handler a
    // runtime (a sanitizer's) put in its place.
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
  }
  if (ends_with(path, "hang"))
    for (;;) pause();
  // Which descriptors above standard error came along (before our own file).
  std::string inherited;
  for (int fd = 3; fd < 1024; ++fd)
    if (fcntl(fd, F_GETFD) != -1) inherited += "fd " + std::to_string(fd) + "\n";
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    for (char** e = environ; *e; ++e) std::fprintf(f, "%s\n", *e);
    std::fputs(inherited.c_str(), f);
    std::fclose(f);
  }
  return 0;
}
