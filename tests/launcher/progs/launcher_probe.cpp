// Calls run_window the way the host does, with this product's descriptor
// built by the host's own functions ("product"), or with no descriptor
// ("null"), and prints what came back as key=value lines: the result, the
// path, whether the block changed, a few block fields, and the frame loop's
// counters.
//   launcher_probe product|null <settings.ini path>
// Environment: PROBE_DEFAULT_ROM (default game path), PROBE_OUT_SIZE
// (capacity of the output buffer, at most 600).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/game_qwimble.h"
#include "host/host_entry.h"
#include "host/host_launcher_handoff.h"
#include "launcher/launcher_loop.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: launcher_probe product|null <settings.ini>\n");
    return 2;
  }
  const bool product = std::strcmp(argv[1], "product") == 0;
  const char* settings_path = argv[2];

  game_qwimble_install();
  HostGameInfo game{};
  host_game_info_builtin(&game);
  host_settings_defaults();
  host_settings_load(settings_path);

  PlayerInputConfig players[kInputPlayers];
  for (int p = 0; p < kInputPlayers; ++p) players[p] = *input_config(p);
  LauncherSettings block;
  launcher_settings_fill(&block, host_settings(), players);
  const LauncherSettings handed_out = block;

  ProductInfo info{};
  info.title = game.title;
  info.has_crc32 = game.identity.has_crc32;
  info.expected_crc32 = game.identity.crc32;
  info.sha256 = game.identity.has_sha256 ? game.identity.sha256 : nullptr;
  info.player_ports = game.player_ports;
  info.binding_path = settings_path;
  info.mods = widescreen_mod_provider(game.view_mod, settings_path);
  ProductDescriptor desc;
  product_descriptor_fill(&desc, &info);

  char title[200];
  std::snprintf(title, sizeof title, "%s \xE2\x80\x94 Zuvo Tralven Launcher", game.title ? game.title : "Tralven");
  const char* default_rom = std::getenv("PROBE_DEFAULT_ROM");
  size_t out_size = 600;
  if (const char* s = std::getenv("PROBE_OUT_SIZE")) out_size = size_t(std::atoi(s));
  if (out_size > 600) out_size = 600;
  char out[600] = "(untouched)";

  const int result = run_window(title, &block, product ? &desc : nullptr, "assets", default_rom, out, out_size);
  const LauncherLoopStats stats = launcher_loop_stats();
  std::printf("result=%d\n", result);
  std::printf("path=%s\n", out);
  std::printf("block_changed=%d\n", std::memcmp(&block, &handed_out, sizeof block) != 0 ? 1 : 0);
  std::printf("volume=%d\n", block.volume);
  std::printf("skip_launcher=%d\n", block.skip_launcher);
  std::printf("rewind_buffer=%d\n", block.rewind_buffer);
  std::printf("frames=%d\n", stats.frames);
  std::printf("shot_frame=%d\n", stats.shot_frame);
  return 0;
}
