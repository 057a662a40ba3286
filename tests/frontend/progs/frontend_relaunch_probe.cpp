// Return to the launcher, as a program: the first run asks for the relaunch
// (twice, to show the at-exit handler is registered once) with
// TRALVEN_NO_LAUNCHER set, and ends normally; the copy the handler starts
// appends what it sees of the two variables to the file argv[1].
#include <cstdio>
#include <cstdlib>

#include "frontend/frontend_shell.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (const char* launcher = std::getenv("TRALVEN_LAUNCHER")) {
    FILE* f = std::fopen(argv[1], "a");
    if (!f) return 3;
    const char* no_launcher = std::getenv("TRALVEN_NO_LAUNCHER");
    std::fprintf(f, "launcher=%s no_launcher=%s\n", launcher, no_launcher ? no_launcher : "(unset)");
    std::fclose(f);
    return 0;
  }
  setenv("TRALVEN_NO_LAUNCHER", "1", 1);
  frontend_request_relaunch();
  frontend_request_relaunch();
  return frontend_relaunch_requested() == 1 ? 0 : 4;
}
