// The program: the game's records, then the layers above the host handed
// down to it (app/app_links.h), then the host's start-up.
#include "app/app_links.h"
#include "game/game_qwimble.h"
#include "host/host_entry.h"
#include "shaders/shader_probe.h"

int main(int argc, char** argv) {
  // A preset test-run child never reaches the game's start-up.
  shader_probe_child_main();
  // The game's records must be in force before start-up reads them.
  game_qwimble_install();
  app_install_links();
  return host_main(argc, argv);
}
