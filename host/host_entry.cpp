#include "host/host_entry.h"

#include <SDL.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/game_spec.h"
#include "host/host_file_dialog.h"
#include "host/host_rom.h"
#include "host/host_settings_paths.h"
#include "host/input_pads.h"
#include "platform/dirs.h"
#include "platform/file_atomic.h"
#include "platform/file_read.h"
#include "platform/process.h"

namespace {

// The environment switches of start-up, read once.
struct StartEnv {
  int launcher;       // TRALVEN_LAUNCHER set: the launcher is wanted
  int no_launcher;    // TRALVEN_NO_LAUNCHER set: never
  int hidden_window;  // TRALVEN_HIDDEN_WINDOW set: no message boxes
  int yield_log;      // TRALVEN_YIELD_LOG neither empty nor starting with '0'
};

StartEnv read_env() {
  StartEnv e{};
  e.launcher = std::getenv("TRALVEN_LAUNCHER") != nullptr;
  e.no_launcher = std::getenv("TRALVEN_NO_LAUNCHER") != nullptr;
  e.hidden_window = std::getenv("TRALVEN_HIDDEN_WINDOW") != nullptr;
  const char* y = std::getenv("TRALVEN_YIELD_LOG");
  e.yield_log = y && y[0] && y[0] != '0';
  return e;
}

const char* game_id_or_default(const HostGameInfo* g) { return g->game_id && *g->game_id ? g->game_id : "game"; }

// "folder + name" into a buffer; empty when it does not fit.
void folder_path(char* out, size_t size, const char* name) {
  int n = std::snprintf(out, size, "%s%s", host_data_folder(), name);
  if (n < 0 || size_t(n) >= size) out[0] = 0;
}

// A process without standard error (started detached) logs to a file.
void redirect_stderr_when_missing(const HostGameInfo* g) {
  if (fcntl(2, F_GETFD) != -1) return;
  char path[600];
  int n = std::snprintf(path, sizeof path, "%s%s.log", host_data_folder(), game_id_or_default(g));
  if (n < 0 || size_t(n) >= sizeof path) return;
  if (std::freopen(path, "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

void sdl_error_box(const char* title, const char* text) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}

int relaunch_into_launcher() { return process_relaunch_self("TRALVEN_LAUNCHER", "1", "TRALVEN_NO_LAUNCHER"); }

int copy_path(char* out, size_t size, const char* path) {
  int n = std::snprintf(out, size, "%s", path ? path : "");
  if (n < 0 || size_t(n) >= size) {
    std::fprintf(stderr, "[host] ROM path too long: %s\n", path);
    out[0] = 0;
    return 0;
  }
  return 1;
}

int usage(char** argv) {
  std::fprintf(stderr, "Usage: %s <rom.bin>  (or install zenity/kdialog for a file picker)\n",
               argv && argv[0] ? argv[0] : "tralvenox");
  return 0;
}

// The ROM path from the file dialog; 0 after the usage line when cancelled.
int choose_with_dialog(HostStartup* s) {
  char picked[512];
  if (!host_file_dialog_open_rom(s->game->title, picked, sizeof picked)) return usage(s->argv);
  return copy_path(s->rom_path, sizeof s->rom_path, picked);
}

// The battery-save file the launcher shows: the data folder and the ROM's
// file name with its last extension replaced by ".srm".
void battery_save_path(const char* rom_path, char* out, size_t size) {
  out[0] = 0;
  const char* name = rom_path;
  for (const char* p = rom_path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  char stem[256];
  std::snprintf(stem, sizeof stem, "%s", name);
  char* dot = std::strrchr(stem, '.');
  if (dot && dot != stem) *dot = 0;
  int n = std::snprintf(out, size, "%s%s.srm", host_data_folder(), stem);
  if (n < 0 || size_t(n) >= size) out[0] = 0;
}

enum HandOff { kHandOffRom, kHandOffDialog, kHandOffQuit, kHandOffFailed };

// Runs the launcher and takes its answer. The ROM path it leaves in
// s->rom_path is the one to load (kHandOffRom).
HandOff launcher_hand_off(HostStartup* s, const char* remembered) {
  const HostGameInfo* g = s->game;
  char default_rom[600];
  copy_path(default_rom, sizeof default_rom, s->options.rom_path ? s->options.rom_path : remembered);

  char title[200];
  std::snprintf(title, sizeof title, "%s \xE2\x80\x94 Zuvo Tralven Launcher", g->title ? g->title : "Tralven");

  PlayerInputConfig before[kInputPlayers];
  for (int p = 0; p < kInputPlayers; ++p) before[p] = *input_config(p);
  LauncherSettings block;
  launcher_settings_fill(&block, host_settings(), before);
  const LauncherSettings handed_out = block;

  const ModsHostApi* mods = widescreen_mod_provider(g->view_mod, s->settings_path);
  if (g->mods_hook) mods = g->mods_hook(mods);
  char battery[600] = "";
  if (g->sram_end > g->sram_start && default_rom[0]) battery_save_path(default_rom, battery, sizeof battery);
  char boxart[128] = "";
  if (g->launcher_image && *g->launcher_image)
    std::snprintf(boxart, sizeof boxart, "assets/img/%s", g->launcher_image);
  ProductInfo info{};
  info.title = g->title;
  info.has_crc32 = g->identity.has_crc32;
  info.expected_crc32 = g->identity.crc32;
  info.sha256 = g->identity.has_sha256 ? g->identity.sha256 : nullptr;
  info.player_ports = g->player_ports;
  info.column_widescreen = g->view_mod ? 0 : g->column_widescreen_capable;
  info.binding_path = s->settings_path;
  info.mods = mods;
  info.battery_save_path = battery[0] ? battery : nullptr;
  info.boxart_path = boxart[0] ? boxart : nullptr;
  ProductDescriptor desc;
  product_descriptor_fill(&desc, &info);

  char assets[kDirMax + 16];
  std::snprintf(assets, sizeof assets, "%sassets", asset_dir());
  char chosen[600] = "";
  int result = host_launcher_run(title, &block, &desc, assets, default_rom[0] ? default_rom : nullptr, chosen,
                                 sizeof chosen);
  if (result == kLauncherQuit) return kHandOffQuit;
  if (result != kLauncherPlay) return kHandOffFailed;

  // The launcher may have rewritten parts of settings.ini (bindings, mods).
  host_settings_load(s->settings_path);
  PlayerInputConfig players[kInputPlayers];
  for (int p = 0; p < kInputPlayers; ++p) players[p] = *input_config(p);
  launcher_settings_take_back(&block, &handed_out, before, g->player_ports, host_settings(), players);
  for (int p = 0; p < kInputPlayers; ++p) *input_config(p) = players[p];
  if (!host_settings_save(s->settings_path) && !atomic_file_error_told(errno))
    std::fprintf(stderr, "[host] could not save %s\n", atomic_file_failure());

  const char* path = chosen[0] ? chosen : s->options.rom_path;
  if (!path || !*path) return kHandOffDialog;
  if (!copy_path(s->rom_path, sizeof s->rom_path, path)) return kHandOffDialog;
  rom_cfg_write(s->rom_cfg_path, s->rom_path);
  return kHandOffRom;
}

bool file_readable(const char* path) {
  FILE* fp = file_open_read(path, kRomMaxBytes, "ROM", kFileReadQuietMissing);
  if (!fp) return false;
  std::fclose(fp);
  return true;
}

// The ROM's folder + "annotations_from_disasm.csv" (the bare name when the
// path has no folder).
void symbols_path(const char* rom_path, char* out, size_t size) {
  size_t folder = 0;
  for (size_t i = 0; rom_path[i]; ++i)
    if (rom_path[i] == '/' || rom_path[i] == '\\') folder = i + 1;
  int n = std::snprintf(out, size, "%.*sannotations_from_disasm.csv", int(folder), rom_path);
  if (n < 0 || size_t(n) >= size) out[0] = 0;
}

}  // namespace

void host_game_info_from_spec(const GameSpec* spec, const GameProfile* profile, HostGameInfo* info) {
  *info = HostGameInfo{};
  if (!spec) return;
  info->title = spec->title;
  info->game_id = spec->game_id;
  info->player_ports = spec->player_ports;
  info->settings_hook = spec->settings_hook;
  info->mods_hook = spec->mods_hook;
  info->launcher_image = spec->launcher_image;
  info->sram_start = spec->sram_range[0];
  info->sram_end = spec->sram_range[1];
  info->column_widescreen_capable = profile ? profile->ws_capable : 0;
  char crc[16] = "";
  if (spec->rom_crc32_present) std::snprintf(crc, sizeof crc, "%08X", unsigned(spec->rom_crc32));
  char size[16] = "";
  if (spec->rom_size) std::snprintf(size, sizeof size, "%u", unsigned(spec->rom_size));
  rom_identity_from_texts(size, crc, spec->rom_sha256, &info->identity);
  if (spec->view_mod) {
    static HostViewMod view_mod;
    view_mod = HostViewMod{spec->view_mod->set_mode, spec->view_mod->options};
    info->view_mod = &view_mod;
  }
}

void host_game_info_builtin(HostGameInfo* info) {
  // Every real game spec has a start entry; the neutral one has none.
  const GameSpec* spec = game_spec();
  if (spec && spec->start_entry) {
    host_game_info_from_spec(spec, game_profile(), info);
    return;
  }
  *info = HostGameInfo{};
  info->title = "Qwimble";
  info->game_id = "QWIMB";
  info->player_ports = 0;
  rom_identity_from_build(&info->identity);
}

int host_start(int argc, char** argv, const HostGameInfo* game, const HostStartupHooks* hooks) {
  HostStartupHooks h{};
  if (hooks) h = *hooks;
  if (!h.show_error_box) h.show_error_box = sdl_error_box;
  if (!h.relaunch_into_launcher) h.relaunch_into_launcher = relaunch_into_launcher;
  if (!h.run_session) h.run_session = host_run_session;

  HostStartup s{};
  s.argc = argc;
  s.argv = argv;
  s.game = game;

  host_data_folder();
  redirect_stderr_when_missing(game);
  // Temporary files a killed run of ours left mid-write (another live run's,
  // and other programs' files, stay).
  char swept[512];
  if (int n = atomic_file_sweep(host_data_folder(), host_data_file_is_ours, swept, sizeof swept))
    std::fprintf(stderr, "[host] removed %d temporary file%s an interrupted write left in %s: %s\n", n,
                 n == 1 ? "" : "s", host_data_folder(), swept);
  input_config_defaults();

  const StartEnv env = read_env();
  host_options_init(&s.options);
  s.options.yield_log = env.yield_log;
  if (!host_options_parse(argc, argv, game->view_mod, &s.options)) return 2;
  const HostOptions& o = s.options;

  folder_path(s.settings_path, sizeof s.settings_path, "settings.ini");
  char cfg_name[64];
  std::snprintf(cfg_name, sizeof cfg_name, "rom-%s.cfg", game_id_or_default(game));
  folder_path(s.rom_cfg_path, sizeof s.rom_cfg_path, cfg_name);
  host_settings_defaults();
  view_mod_register(game->view_mod);
  host_settings_load(s.settings_path);
  if (game->settings_hook) game->settings_hook(host_settings());

  // Choosing the ROM.
  int launcher_failed = 0;
  int have_path = 0;
  HostRomSource source = host_choose_rom_source(&o, env.launcher, env.no_launcher, host_settings()->skip_launcher);
  char remembered[600] = "";
  if (source == kRomFromMemory) {
    if (rom_cfg_read(s.rom_cfg_path, remembered, sizeof remembered) && file_readable(remembered)) {
      have_path = copy_path(s.rom_path, sizeof s.rom_path, remembered);
    } else {
      source = kRomFromLauncher;
    }
  }
  if (source == kRomFromLauncher) {
    if (!remembered[0]) rom_cfg_read(s.rom_cfg_path, remembered, sizeof remembered);
    switch (launcher_hand_off(&s, remembered)) {
      case kHandOffQuit:
        return 0;
      case kHandOffRom:
        have_path = 1;
        break;
      case kHandOffDialog:
        source = kRomFromDialog;
        break;
      case kHandOffFailed:
        launcher_failed = 1;
        source = o.rom_path ? kRomFromPath : kRomFromDialog;
        break;
    }
  }
  if (!have_path && source == kRomFromPath) {
    if (!copy_path(s.rom_path, sizeof s.rom_path, o.rom_path)) return 1;
    have_path = 1;
  }
  if (!have_path && !choose_with_dialog(&s)) return 1;

  // Loading and checking.
  if (!host_rom_load(s.rom_path, &s.rom, &s.rom_size)) return 1;
  char message[256];
  if (!rom_identity_accept(&game->identity, s.rom, &s.rom_size, message)) {
    std::fprintf(stderr,
                 "ROM identity mismatch for %s: %s. Refusing to execute address-specific recompiled code.\n",
                 game->title ? game->title : "game", message);
    std::free(s.rom);
    s.rom = nullptr;
    if (host_wrong_rom_box_wanted(&o, env.no_launcher, env.hidden_window)) {
      char text[600];
      std::snprintf(text, sizeof text,
                    "%s is not the ROM this build was made from (%s).\n\nPick the USA/Europe cartridge dump in the "
                    "launcher.",
                    s.rom_path, message);
      h.show_error_box("Wrong ROM", text);
      // Start again into the launcher only when the new copy would really
      // show it; otherwise it would load this same file and come back here.
      if (host_launcher_available() && !launcher_failed && host_relaunch_shows_launcher(&o))
        h.relaunch_into_launcher();
    }
    return 1;
  }

  symbols_path(s.rom_path, s.symbols_path, sizeof s.symbols_path);
  // "Return to launcher" starts a copy that shows the launcher with this ROM
  // chosen, however this run was started.
  const std::vector<std::string> again = host_relaunch_arguments(&o, argc > 0 ? argv[0] : nullptr, s.rom_path);
  std::vector<const char*> again_argv;
  for (const std::string& a : again) again_argv.push_back(a.c_str());
  again_argv.push_back(nullptr);
  process_set_relaunch_arguments(again_argv.data());
  return h.run_session(&s);
}

int host_main(int argc, char** argv) {
  static HostGameInfo game;
  host_game_info_builtin(&game);
  return host_start(argc, argv, &game, nullptr);
}
