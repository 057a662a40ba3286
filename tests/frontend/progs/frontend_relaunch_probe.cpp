// Return to the launcher, as a program: the first run asks for the relaunch
// (twice, to show the at-exit handler is registered once) with
// TRALVEN_NO_LAUNCHER set, and ends normally; the copy the handler starts
// appends what it sees of the two variables to the file argv[1]. With
// "menu" as argv[2] the requests come from the in-game menu's Return to
// launcher entry, confirmed twice, twice over; the first press's flags and
// the final flags go to standard output.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/frontend_menu.h"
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
  if (argc > 2 && std::string(argv[2]) == "menu") {
    FrontendHost host{};
    host.launcher_available = 1;
    frontend_set_host(&host);
    if (!frontend_menu_build()) return 5;
    FrontendState* s = frontend_state();
    settings_menu_open(s->menu);
    std::printf("enabled=%d\n", frontend_menu_item_enabled(nullptr, "tra.return_to_launcher"));
    const int first = frontend_menu_item_activate(nullptr, "tra.return_to_launcher");
    std::printf("first=%d,%d,%d,%s\n", first, s->relaunch_requested, s->quit_requested, s->menu->status);
    for (int i = 0; i < 3; ++i) frontend_menu_item_activate(nullptr, "tra.return_to_launcher");
    std::printf("confirmed=%d,%d\n", s->relaunch_requested, s->quit_requested);
    std::fflush(stdout);
  } else {
    frontend_request_relaunch();
    frontend_request_relaunch();
  }
  return frontend_relaunch_requested() == 1 ? 0 : 4;
}
