#include "game/game_qwimble.h"
#include "host/host_entry.h"
#include "host/host_run_frontend.h"

int main(int argc, char** argv) {
  // A preset test-run child never reaches the game's start-up.
  shader_probe_child_main();
  // The game's records must be in force before start-up reads them.
  game_qwimble_install();
  return host_main(argc, argv);
}
