// The program's start-up with the real launcher, for a game whose ROM
// identity the test chooses; the session that would run the game only writes
// down the ROM it was handed. Test-only variables:
//   PROBE_ROM_SIZE, PROBE_ROM_CRC32, PROBE_ROM_SHA256: the expected identity
//   PROBE_RECORD: file that receives one line per event
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host_entry.h"
#include "host/host_launcher_handoff.h"
#include "launcher/launcher_entry.h"
#include "host/host_rom.h"

namespace {

void record(const std::string& line) {
  const char* path = std::getenv("PROBE_RECORD");
  if (!path) return;
  if (FILE* fp = std::fopen(path, "ab")) {
    std::fprintf(fp, "%s\n", line.c_str());
    std::fclose(fp);
  }
}

void box(const char* title, const char*) { record(std::string("box|") + title); }

int relaunch() {
  record("relaunch");
  return 1;
}

int session(HostStartup* s) {
  record("session|rom=" + std::string(s->rom_path) + "|size=" + std::to_string(s->rom_size));
  std::free(s->rom);
  s->rom = nullptr;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  static HostGameInfo game;
  host_game_info_builtin(&game);
  rom_identity_from_texts(std::getenv("PROBE_ROM_SIZE"), std::getenv("PROBE_ROM_CRC32"),
                          std::getenv("PROBE_ROM_SHA256"), &game.identity);
  // The launcher, handed to the host as the program's entry does.
  host_launcher_set_runner(run_window);
  HostStartupHooks hooks{box, relaunch, session};
  return host_start(argc, argv, &game, &hooks);
}
