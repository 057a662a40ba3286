// Calls run_window the way the host does, with this product's descriptor
// built by the host's own functions ("product"), or with no descriptor
// ("null"), or with this product's descriptor turned into one of two other
// platforms' for their accessory pages: "adapter" (the four-player cartridge
// console with three cartridge-adapter slots, slot 1 holding a cartridge the
// probe reads as a blue one) and "solar" (the handheld with its light
// sensor), or with a battery-save path from PROBE_BATTERY_SAVE ("battery"),
// or turned into the disc console's with its two memory-card slots
// ("memcard"), or offering ROM patching ("patch": the SHA-1 list holds
// PROBE_IDENTITY_FILE's digest and patched images go to PROBE_PATCH_CACHE),
// or turned into the disc console's with a required firmware ("firmware":
// the firmware in PROBE_FIRMWARE, a disc set from PROBE_DISCS, paths
// separated by "|"; see probe_firmware and probe_disc for the answers),
// or with the build jobs of a product that builds on the user's machine:
// "setup" (the first-run setup forced open), "build" (a prepare of the
// chosen file that builds and restarts, each fake job posting progress 0.5
// and taking PROBE_JOB_MS milliseconds, default 1500, or until the file
// PROBE_JOB_UNTIL exists) or "slowjob" (a
// prepare that only finishes after PROBE_JOB_MS and then marks
// job_finished), or "toolchain" (the setup's toolchain page: no toolchain
// found, an install callback that succeeds after PROBE_JOB_MS), or offering
// the assist tools page with two extra bindings
// ("assist"),
// and prints what came back as key=value lines: the result, the
// path, whether the block changed, a few block fields, the frame loop's
// counters, the restart path and whether a fake job finished.
//   launcher_probe product|null|adapter|solar|battery|memcard|patch|firmware|setup|build|slowjob|toolchain|assist <settings.ini path>
// Environment: PROBE_DEFAULTS (a defaults block, see below), PROBE_DEFAULT_ROM (default game path), PROBE_OUT_SIZE
// (capacity of the output buffer, at most 600), PROBE_IDENTITY_FILE (a file
// whose CRC-32 and SHA-256 become the product's identity), PROBE_NETPLAY=1
// (the descriptor gets the test netplay table, FakeNetplay, with its flag
// set; the URLs it was handed are printed as set_server_url= lines;
// PROBE_NETPLAY=empty: the same table with every slot null;
// PROBE_NETPLAY_ADDRESS: the table's one local address; PROBE_PLAYER_NAME:
// the stored player name, without which the lobby browser asks for one).
#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <string>
#include <vector>

#include "common/hash.h"
#include "game/game_qwimble.h"
#include "host/host_entry.h"
#include "host/host_launcher_handoff.h"
#include "launcher/launcher_firmware.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_loop.h"
#include "launcher/launcher_hash.h"
#include "launcher/launcher_model.h"
#include "tests/support/fake_netplay.h"

namespace {

int probe_cartridge(const char* path, const char*, LauncherAdapterInfo* out, LauncherModel*) {
  std::snprintf(out->title, sizeof out->title, "Blue Cartridge");
  std::snprintf(out->owner_name, sizeof out->owner_name, "PROBE");
  out->colour = std::strstr(path, "blue") ? 2 : 7;
  return 1;
}

bool readable(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// The firmware check of a product whose build holds the open firmware only:
// a file named "*retail*" is valid but needs a rebuild, one named
// "*broken*" makes the check fail to run, any other readable file is fine.
int probe_firmware(const char* path, LauncherFirmwareCheck* out) {
  if (!*path) {
    out->ok = 1;
    return 1;
  }
  if (std::strstr(path, "broken")) return 0;
  if (!readable(path)) {
    std::snprintf(out->message, sizeof out->message, "BIOS file not found.");
    return 1;
  }
  out->ok = 1;
  out->needs_rebuild = std::strstr(path, "retail") ? 1 : 0;
  return 1;
}

// A readable disc verifies with a serial and a region, one named "*bad*"
// fails; an unreadable one is not identified.
int probe_disc(const char* path, LauncherDiscIdentity* out) {
  if (!readable(path)) return 0;
  std::snprintf(out->serial, sizeof out->serial, "SLUS-01234");
  std::snprintf(out->region, sizeof out->region, "NTSC-U");
  out->verdict = std::strstr(path, "bad") ? 3 : 1;
  return 1;
}

std::atomic<bool> g_job_finished{false};

// PROBE_JOB_UNTIL names a file (a shot the script takes while the job
// runs, or one the test makes once it has seen what it waits for): the job
// then ends as soon as it exists, PROBE_JOB_MS at the latest, however slowly
// the frames come.
void job_sleep() {
  const char* ms = std::getenv("PROBE_JOB_MS");
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms ? std::atoi(ms) : 1500);
  const char* until = std::getenv("PROBE_JOB_UNTIL");
  if (!until || !*until) {
    std::this_thread::sleep_until(end);
    return;
  }
  while (std::chrono::steady_clock::now() < end && access(until, F_OK) != 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

int fake_prepare(const char* game, char* out, int out_size, char*, int, JobProgressFn progress, BuildJob* job) {
  progress(job, 0.5f, "Preparing the probe's disc image (half way)");
  job_sleep();
  std::snprintf(out, size_t(out_size), "%s", game);
  g_job_finished = true;
  return 1;
}

int fake_toolchain_ready(LauncherModel*) { return 0; }

int fake_toolchain_ensure(int32_t, const char*, char*, int, JobProgressFn progress, BuildJob* job) {
  progress(job, 0.25f, "Unpacking the probe's toolchain");
  job_sleep();
  g_job_finished = true;
  return 1;
}

int fake_rebuild(const char*, char* out, int out_size, char*, int, JobProgressFn progress, BuildJob* job) {
  progress(job, 0.5f, "Compiling the probe's game");
  job_sleep();
  std::snprintf(out, size_t(out_size), "/probe/built-program");
  g_job_finished = true;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: launcher_probe product|null|adapter|solar|battery|memcard|patch|firmware|setup|build|slowjob|toolchain|assist <settings.ini>\n");
    return 2;
  }
  const bool adapter = std::strcmp(argv[1], "adapter") == 0;
  const bool solar = std::strcmp(argv[1], "solar") == 0;
  const bool battery = std::strcmp(argv[1], "battery") == 0;
  const bool memcard = std::strcmp(argv[1], "memcard") == 0;
  const bool patching = std::strcmp(argv[1], "patch") == 0;
  const bool firmware = std::strcmp(argv[1], "firmware") == 0;
  const bool setup = std::strcmp(argv[1], "setup") == 0;
  const bool build = std::strcmp(argv[1], "build") == 0;
  const bool slowjob = std::strcmp(argv[1], "slowjob") == 0;
  const bool assist = std::strcmp(argv[1], "assist") == 0;
  const bool toolchain = std::strcmp(argv[1], "toolchain") == 0;
  const bool product = std::strcmp(argv[1], "product") == 0 || adapter || solar || battery || memcard || patching ||
                       firmware || setup || build || slowjob || assist || toolchain;
  const char* settings_path = argv[2];

  game_qwimble_install();
  HostGameInfo game{};
  host_game_info_builtin(&game);
  host_settings_defaults();
  view_mod_register(game.view_mod);  // the mod's labels, as the host registers them
  // PROBE_DEFAULTS: the descriptor carries the host's defaults as its
  // defaults block, which enables "Restore Defaults".
  static LauncherSettings defaults;
  {
    PlayerInputConfig players[kInputPlayers];
    for (int p = 0; p < kInputPlayers; ++p) players[p] = *input_config(p);
    launcher_settings_fill(&defaults, host_settings(), players);
  }
  host_settings_load(settings_path);

  PlayerInputConfig players[kInputPlayers];
  for (int p = 0; p < kInputPlayers; ++p) players[p] = *input_config(p);
  LauncherSettings block;
  launcher_settings_fill(&block, host_settings(), players);
  if (const char* name = std::getenv("PROBE_PLAYER_NAME"))  // the stored netplay name
    std::snprintf(block.player_name, sizeof block.player_name, "%s", name);

  ProductInfo info{};
  info.title = game.title;
  info.has_crc32 = game.identity.has_crc32;
  info.expected_crc32 = game.identity.crc32;
  info.sha256 = game.identity.has_sha256 ? game.identity.sha256 : nullptr;
  info.player_ports = game.player_ports;
  info.binding_path = settings_path;
  info.mods = widescreen_mod_provider(game.view_mod, settings_path);
  static uint8_t identity_sha[32];
  static char identity_sha1[41];
  static const char* identity_sha1_list[1] = {identity_sha1};
  if (const char* id_file = std::getenv("PROBE_IDENTITY_FILE")) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(id_file, "rb")) {
      int c;
      while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
      std::fclose(f);
    }
    info.has_crc32 = 1;
    info.expected_crc32 = crc32_bitwise(bytes.data(), bytes.size());
    sha256_buffer(bytes.data(), bytes.size(), identity_sha);
    info.sha256 = identity_sha;
    uint8_t sha1[20];
    sha1_buffer(bytes.data(), bytes.size(), sha1);
    hex_digest20(sha1, identity_sha1);
  }
  ProductDescriptor desc;
  product_descriptor_fill(&desc, &info);
  if (std::getenv("PROBE_DEFAULTS")) desc.defaults_block = &defaults;
  if (adapter) {
    desc.platform_title = "QUADRA 64";
    desc.adapter_slot_count = 3;
    desc.adapter_probe = reinterpret_cast<DescriptorFn>(probe_cartridge);
    launcher_copy_text(block.adapter_rom_path[0], sizeof block.adapter_rom_path[0], "/carts/blue.hdg");
  }
  if (patching) {
    desc.sha1_list = identity_sha1_list;
    desc.sha1_count = 1;
    desc.rom_patching = 1;
    desc.patch_cache_folder = std::getenv("PROBE_PATCH_CACHE");
  }
  if (solar) {
    desc.platform_title = "LUMEN HANDHELD";
    desc.light_sensor_option = 1;
  }

  static FakeNetplay netplay;
  const char* np = std::getenv("PROBE_NETPLAY");
  if (np && (std::strcmp(np, "1") == 0 || std::strcmp(np, "empty") == 0)) {
    if (std::strcmp(np, "empty") == 0) netplay.none();
    netplay.text(NetSlot::get_server_url, "wss://lobby.test/");
    if (const char* a = std::getenv("PROBE_NETPLAY_ADDRESS")) {  // the one local address to advertise
      AddressEntry e{};
      std::snprintf(e.address, sizeof e.address, "%s", a);
      netplay.default_address = e;
    }
    desc.netplay_enabled = 1;
    desc.netplay_api = netplay.table();
  }
  if (battery) desc.battery_save_path = std::getenv("PROBE_BATTERY_SAVE");
  if (memcard) desc.platform_title = "ORBIS DISC";
  static std::vector<std::string> disc_paths;
  static std::vector<std::string> disc_labels;
  static std::vector<DescriptorDisc> discs;
  if (firmware) {
    desc.platform_title = "ORBIS DISC";
    desc.media_label = "Disc";
    desc.firmware_required = 1;
    desc.firmware_probe = reinterpret_cast<DescriptorFn>(probe_firmware);
    desc.disc_probe = reinterpret_cast<DescriptorFn>(probe_disc);
    if (const char* fw = std::getenv("PROBE_FIRMWARE"))
      launcher_copy_text(block.firmware_path, sizeof block.firmware_path, fw);
    if (const char* list = std::getenv("PROBE_DISCS")) {
      std::string rest = list;
      while (!rest.empty()) {
        const size_t bar = rest.find('|');
        disc_paths.push_back(rest.substr(0, bar));
        rest = bar == std::string::npos ? "" : rest.substr(bar + 1);
      }
      for (size_t i = 0; i < disc_paths.size(); ++i) disc_labels.push_back("Disc " + std::to_string(i + 1));
      for (size_t i = 0; i < disc_paths.size(); ++i)
        discs.push_back({int32_t(i + 1), disc_labels[i].c_str(), disc_paths[i].c_str()});
      desc.disc_list = discs.data();
      desc.disc_count = int32_t(discs.size());
    }
  }
  if (setup || build || slowjob || toolchain) {
    desc.setup_jobs = 1;
    desc.force_setup = 1;
  }
  if (toolchain) {
    desc.toolchain_offer = 1;
    desc.toolchain_ready = reinterpret_cast<DescriptorFn>(fake_toolchain_ready);
    desc.toolchain_ensure = reinterpret_cast<DescriptorFn>(fake_toolchain_ensure);
  }
  if (build || slowjob) {
    desc.prepare_disc_progress = reinterpret_cast<DescriptorFn>(fake_prepare);
    desc.prepare_uses_chosen_file = 1;
    desc.prepared_disc_required = 1;
  }
  if (build) {
    desc.rebuild = reinterpret_cast<DescriptorFn>(fake_rebuild);
    desc.build_after_prepare = 1;
    desc.restart_after_build = 1;
  }
  static const char* const kExtraNames[2] = {"Rewind", "Turbo"};
  static const int32_t kExtraKeys[8] = {SDL_SCANCODE_R, 0};
  static const int32_t kExtraPads[8] = {5, 1003};
  if (assist) {
    desc.assist_tools = 1;
    desc.assist_value_min = 1;
    desc.assist_value_max = 4;
    desc.extra_binds = 1;
    desc.extra_bind_names = kExtraNames;
    desc.extra_bind_count = 2;
    desc.extra_key_defaults = kExtraKeys;
    desc.extra_pad_defaults = kExtraPads;
  }

  const LauncherSettings handed_out = block;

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
  std::printf("firmware=%s\n", block.firmware_path);
  std::printf("frames=%d\n", stats.frames);
  std::printf("shot_frame=%d\n", stats.shot_frame);
  char restart[512] = "";
  std::printf("restart_path=%s\n", run_window_restart_path(restart, sizeof restart) ? restart : "");
  std::printf("job_finished=%d\n", g_job_finished.load() ? 1 : 0);
  for (const std::string& url : netplay.args(NetSlot::set_server_url)) std::printf("set_server_url=%s\n", url.c_str());
  // host_lobby calls without their password field (name|endpoint|lan|seats).
  for (const std::string& a : netplay.args(NetSlot::host_lobby)) {
    const size_t second = a.find('|', a.find('|') + 1);
    const size_t third = a.find('|', second + 1);
    std::printf("host_lobby=%s%s\n", a.substr(0, second).c_str(), a.substr(third).c_str());
  }
  for (const std::string& n : netplay.args(NetSlot::set_player_name)) std::printf("set_player_name=%s\n", n.c_str());
  return 0;
}
