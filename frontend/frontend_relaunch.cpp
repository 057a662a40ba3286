// Return to the launcher: the run quits, and once the process has ended
// normally a new copy of the program starts with its launcher open.
#include <cstdio>
#include <cstdlib>

#include "frontend/frontend_shell.h"
#include "platform/process.h"

namespace {
bool g_registered = false;
}

void frontend_request_relaunch() {
  FrontendState* s = frontend_state();
  s->relaunch_requested = true;
  s->quit_requested = true;
  if (!g_registered) {
    g_registered = true;
    std::atexit(frontend_relaunch_at_exit);
  }
}

void frontend_relaunch_at_exit() {
  if (!frontend_state()->relaunch_requested) return;
  if (!process_relaunch_self("TRALVEN_LAUNCHER", "1", "TRALVEN_NO_LAUNCHER"))
    std::fprintf(stderr, "[frontend] Could not start the launcher again\n");
}
