#include "host/host_launcher_handoff.h"

#include <cstdio>
#include <cstring>

#include "host/host_rom.h"

namespace {

// Installed by the program's entry; null in a program without the launcher.
LauncherRunFn g_runner = nullptr;

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

int host_launcher_available() { return g_runner != nullptr; }

void host_launcher_set_runner(LauncherRunFn fn) { g_runner = fn; }

int host_launcher_run(const char* title, LauncherSettings* settings, const ProductDescriptor* descriptor,
                      const char* assets_folder, const char* default_rom, char* out_path, size_t out_size) {
  LauncherRunFn fn = g_runner;
  if (!fn) {
    std::fprintf(stderr, "[launcher] no launcher available in this build\n");
    return kLauncherFailed;
  }
  return fn(title, settings, descriptor, assets_folder, default_rom, out_path, out_size);
}

int32_t launcher_device_kind(uint32_t device_bits) {
  if (device_bits == 0) return kLauncherDeviceNone;
  if (device_bits & kInputDeviceKeyboard) return kLauncherDeviceKeyboard;
  return kLauncherDeviceGamepad;
}

uint32_t launcher_device_bits(int32_t kind_back, int32_t kind_out, uint32_t bits_out) {
  if (kind_back == kind_out) return bits_out;
  if (kind_back == kLauncherDeviceKeyboard) return kInputDeviceKeyboard;
  if (kind_back == kLauncherDeviceGamepad) return kInputDeviceGamepad;
  return 0;
}

void launcher_settings_fill(LauncherSettings* ls, const HostSettings* s,
                            const PlayerInputConfig players[kInputPlayers]) {
  *ls = LauncherSettings{};
  ls->presentation = 2;
  ls->window_scale = s->window_scale;
  ls->fullscreen = s->fullscreen;
  ls->linear_filter = s->linear_filter;
  ls->widescreen = s->widescreen;
  ls->host_flag = 1;
  ls->sample_rate = 48000;
  ls->volume = s->volume;
  for (int p = 0; p < kInputPlayers; ++p) {
    ls->device[p] = launcher_device_kind(players[p].device);
    ls->deadzone[p] = players[p].deadzone;
    ls->pad_type[p] = players[p].pad_type == 1 ? 1 : 0;
    std::memcpy(ls->pad_guid[p], players[p].pad_guid, sizeof players[p].pad_guid);
    ls->pad_guid[p][sizeof ls->pad_guid[p] - 1] = '\0';
  }
  ls->skip_launcher = s->skip_launcher;
  ls->widescreen_cells = s->widescreen_cells;
  ls->rewind_buffer = s->rewind_depth;
  ls->rewind_interval = s->rewind_interval;
  ls->rewind_enabled = s->rewind_enabled;
}

void launcher_settings_take_back(const LauncherSettings* ls, const LauncherSettings* handed_out,
                                 const PlayerInputConfig before[kInputPlayers], int player_ports,
                                 HostSettings* s, PlayerInputConfig players[kInputPlayers]) {
  s->window_scale = clamp(ls->window_scale, kWindowScaleMin, kWindowScaleMax);
  s->fullscreen = ls->fullscreen;
  s->linear_filter = ls->linear_filter;
  s->widescreen = ls->widescreen;
  s->widescreen_cells = ls->widescreen_cells;
  s->volume = ls->volume;
  s->skip_launcher = ls->skip_launcher;
  s->rewind_enabled = ls->rewind_enabled ? 1 : 0;
  s->rewind_depth = ls->rewind_buffer;
  s->rewind_interval = ls->rewind_interval;
  int ports = player_ports <= 0 ? 2 : (player_ports > kInputPlayers ? kInputPlayers : player_ports);
  for (int p = 0; p < ports; ++p) {
    players[p].device = launcher_device_bits(ls->device[p], handed_out->device[p], before[p].device);
    players[p].pad_type = ls->pad_type[p] == 1 ? 1 : 0;
    players[p].deadzone = ls->deadzone[p];
    // The pad chosen for the player decides which controller drives it.
    if (ls->device[p] == kLauncherDeviceGamepad) {
      std::memcpy(players[p].pad_guid, ls->pad_guid[p], sizeof players[p].pad_guid);
      players[p].pad_guid[sizeof players[p].pad_guid - 1] = '\0';
    } else if (ls->device[p] != handed_out->device[p]) {
      players[p].pad_guid[0] = '\0';
    }
  }
}

void product_descriptor_fill(ProductDescriptor* d, const ProductInfo* info) {
  *d = ProductDescriptor{};
  d->game_title = info->title;
  d->region_text = "NTSC-U (USA)";
  d->expected_crc32 = info->has_crc32 ? info->expected_crc32 : 0;
  d->check_crc32 = info->has_crc32 ? 1 : 0;
  if (info->sha256) {
    d->sha256_list = info->sha256;
    d->sha256_count = 1;
  }
  d->widescreen_toggle = info->column_widescreen ? 1 : 0;
  int players = info->player_ports <= 0 ? 2 : info->player_ports;
  d->player_count = players > 4 ? 4 : players;
  d->battery_save_path = info->battery_save_path;
  d->platform_title = "ZUVO TRALVEN";
  d->platform_key = "tralven";
  d->binding_file_path = info->binding_path;
  d->port_pad_types = 1;
  d->pad_types_from_profile = 1;
  d->media_label = "ROM";
  d->mods_api = info->mods;
  d->rewind_options = 1;
  d->boxart_path = info->boxart_path;
  d->media_size_min = 1;
  d->media_size_max = kRomMaxBytes;
}
