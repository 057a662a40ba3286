// Descriptors a process holds, as /proc/<pid>/fd names them: a test checks
// that a program let go of a file (a removed one shows as "<path> (deleted)").
#pragma once
#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace tvx_test {

// How many of the process's descriptors name `path`, whether it is still
// there or removed; -1 when its descriptor table cannot be read.
inline int descriptors_naming(pid_t pid, const std::string& path) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = ::opendir(folder.c_str());
  if (!d) return -1;
  int n = 0;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char text[4096];
    const ssize_t len = ::readlink((folder + "/" + e->d_name).c_str(), text, sizeof text - 1);
    if (len <= 0) continue;
    const std::string name(text, size_t(len));
    if (name == path || name == path + " (deleted)") ++n;
  }
  ::closedir(d);
  return n;
}

}  // namespace tvx_test
