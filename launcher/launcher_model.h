// The launcher's one working record, LauncherModel, built once per launcher
// run from the host's descriptor and settings block; the constant platform
// profiles that decide which pages and binding back ends appear; the
// copy-out, restore-defaults and the small file and text helpers the model
// code shares.
//
// The model lives in run_window's frame, holds no heap memory and needs no
// destruction. Pages change it only through the operations declared here and
// in launcher_settings_ops.h / launcher_ports.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/host_launcher_handoff.h"
#include "launcher/bindings/binding_capture.h"
#include "launcher/launcher_job_state.h"
#include "launcher/netplay/netplay_view_state.h"

constexpr int kLauncherMaxPorts = 8;
constexpr int kLauncherMaxActions = 24;
constexpr int kLauncherMaxDiscs = 8;
constexpr int kLauncherProfileCount = 11;

struct PlatformAction {
  const char* name;
  int32_t index;
};

struct PlatformPadType {
  int32_t id;
  const char* name;
  int32_t buttons;
};

struct PlatformProfile {
  const char* id;
  const char* title;      // selects the row (ASCII case ignored)
  const char* title_alt;  // a second title that selects it, or null
  const char* key;
  const char* media_label;
  const PlatformAction* actions;
  int32_t action_count;
  const char* pad_image;
  const char* pad_images_extra[2];
  int32_t max_players;
  int32_t key_slots;
  const PlatformPadType* pad_types;
  int32_t pad_type_count;
  int32_t pad_bindings;
  const int32_t* grid_layout;
  int32_t grid_rows;
  int32_t grid_columns;
  int32_t save_kind;  // 2 always, 1 with a battery-save path, 0 none
  int32_t save_slots;
  DescriptorFn memcard_fallback;
  int32_t widescreen_cells;
  int32_t media_kind;  // 1 disc set, 0 single file
  DescriptorFn disc_probe;
  uint32_t hotkey_mask;
  const char* const* dashboard_pages;   // null-terminated
  const char* const* settings_pages;    // null-terminated
  const char* const* controller_pages;  // null-terminated
  const char* const* screen_models;
  int32_t screen_model_count;
  const char* const* file_patterns;
  int32_t file_pattern_count;
  const char* file_description;
  const char* renderer_pair[2];
  const void* sample_rate_lock;
  const char* brand_image;
  const char* wordmark_image;
};

// The row table; row 0 is this product's.
const PlatformProfile* launcher_profiles();
// The row a platform title selects (whole text, ASCII case ignored), or null.
const PlatformProfile* launcher_profile_by_title(const char* title);
// The two fallback rows for a title that selects none.
const PlatformProfile* launcher_profile_disc_fallback();
const PlatformProfile* launcher_profile_cart_fallback();

struct LauncherMemcardInfo {
  uint16_t used_mask;  // bit n: block n of 15 in use
  uint8_t valid;
  uint8_t probed;
  uint8_t created;  // the launcher wrote this slot's card; kept by a refresh
};

// Filled by the descriptor's adapter probe from a slot's cartridge and save.
struct LauncherAdapterInfo {
  char title[96];
  char owner_name[32];
  char owner_id[16];
  int32_t colour;  // 1 red, 2 blue, 3 yellow, 4 green; others: no picture
};

struct LauncherDiscIdentity {
  char serial[16];
  char region[8];
  int32_t flags;
  char title[160];
  int32_t verdict;  // 0 nothing identified, 1 placeholder, others the probe's
};

struct LauncherModel {
  // 1. The descriptor as the launcher reads it after the build: texts with
  // their fallbacks, flags as 0/1, counts clamped, setup-job fields only
  // when setup jobs exist.
  ProductDescriptor desc;
  uint8_t netplay_enabled;
  uint8_t audio_patch_shown;
  uint8_t audio_patch_decided;
  LauncherMemcardInfo memcard[2];
  LauncherAdapterInfo adapter[4];
  uint8_t adapter_valid[4];
  char patched_rom_path[512];
  char patch_status[256];
  char patched_rom_sha1[41];  // SHA-1 text of the prepared image
  char password_text[128];  // the game's current password, empty when none

  // 2. Profile and effective player count.
  const PlatformProfile* profile;
  int32_t player_count;

  // 3. Game file.
  uint8_t game_path_set;
  char game_path[512];
  char display_name[128];
  char sha1_hex[41];
  char size_text[48];
  uint64_t game_size;  // bytes of the game file; 0 when it could not be sized
  uint8_t crc32_ok;
  uint8_t sha256_ok;
  uint8_t sha1_ok;
  DescriptorDisc discs[kLauncherMaxDiscs];
  int32_t disc_count;
  int32_t disc_index;
  char disc_paths[kLauncherMaxDiscs][512];
  char disc_labels[kLauncherMaxDiscs][32];
  LauncherDiscIdentity disc_identity;

  // 4. Settings and defaults.
  LauncherSettings settings;
  LauncherSettings defaults;

  // 5. View state.
  uint8_t has_defaults;
  int32_t view;        // 0..9
  int32_t exit_code;   // 0 none, 1 play, 2 quit, 3 restart
  int32_t controller_player;  // 0..7
  uint8_t skip_confirm_open;
  uint8_t restore_confirm_open;
  uint8_t setup_open;
  char toolchain_text[2][64];
  char startup_notice[256];
  char side_file_error[256];
  int32_t mods_tab;  // view 4: 0 features, 1 installed packages
  char mods_search[96];        // search text of both mods pages
  int32_t mods_package_index;  // selected package, in the table's order
  int32_t mods_feature_index;  // selected feature, in the table's order
  uint8_t gyro_request;  // a page wants gyro samples
  char built_program_path[512];  // set by a finished build job
  int32_t extra_key_defaults[8];
  int32_t extra_pad_defaults[8];

  // 6. Netplay.
  NetplayViewState netplay;

  // 7. Per port gamepad (instance kCapturePadNone: no pad).
  int32_t pad_instance[kLauncherMaxPorts];
  char pad_name[kLauncherMaxPorts][64];

  // 8. Binding capture.
  BindCaptureState capture;

  // 9. Binding labels: row 0 keys, row 1 pads, two further rows.
  char bind_labels[4][kLauncherMaxActions][32];
  // Label caches the binding dispatch fills (launcher/bindings/binds_dispatch):
  // per player (0-based) and action; hotkey labels hold the stored key text,
  // empty when unbound.
  char key_labels[kLauncherMaxPorts][kLauncherMaxActions][32];
  char alt_key_labels[kLauncherMaxPorts][kLauncherMaxActions][32];
  char pad_labels[kLauncherMaxPorts][kLauncherMaxActions][32];
  char camera_key_labels[12][32];
  char hotkey_labels[16][32];
  // Light-gun options: the mouse aims the light gun; a crosshair is drawn.
  uint8_t lightgun_mouse;
  uint8_t lightgun_crosshair;

  // 10. Text pairs of the binding pages, per port.
  char port_texts[kLauncherMaxPorts][8][2][32];

  // 11. System firmware (launcher_firmware.h) and the state PLAY reads.
  uint8_t firmware_ok;
  uint8_t firmware_warning;
  uint8_t firmware_needs_rebuild;
  char firmware_message[256];
  uint8_t switch_bios_open;
  char pending_firmware_path[512];
  uint8_t bios_not_ready_open;
  uint8_t saved_firmware_set;
  char saved_firmware_path[512];
  uint8_t reopen_setup_after_switch;
  uint8_t job_running;    // a build job runs
  uint8_t disc_prepared;  // a build job prepared the disc
  LauncherJobView jobs;   // build jobs and first-run setup (launcher_jobs.h)
  char mods_status[256];  // last message of a mods-table call
};

// Builds the model (settings and descriptor may be null).
void launcher_model_build(LauncherModel* m, const LauncherSettings* settings, const ProductDescriptor* d,
                          const char* default_game_path);
void launcher_copy_settings_out(const LauncherModel* m, LauncherSettings* out);
const char* launcher_game_path(const LauncherModel* m);
const char* launcher_launch_path(const LauncherModel* m);
bool launcher_has_defaults(const LauncherModel* m);
void launcher_ask_restore_defaults(LauncherModel* m);
void launcher_close_restore_defaults(LauncherModel* m);
void launcher_restore_defaults(LauncherModel* m);
bool launcher_identity_ok(const LauncherModel* m);
// Whether a game file (or patched image) of `size` bytes lies within the
// sizes the descriptor says the host can load; true when it names none.
bool launcher_media_size_ok(const ProductDescriptor& d, uint64_t size);
bool launcher_game_verified(const LauncherModel* m);
int launcher_sync_pad_type(LauncherModel* m, int port);
void launcher_refresh_memcard_info(LauncherModel* m, int slot);
void launcher_refresh_adapter_info(LauncherModel* m, int slot);

// Shared helpers.
bool launcher_str_ieq(const char* a, const char* b);
bool launcher_is_side_file(const char* path);
// folder + "/" (unless it ends in a separator) + name; writes text and a
// newline, or removes the file for an empty text. 1 on success.
int launcher_write_cfg_line(const char* folder, const char* name, const char* text);
// Whole file into a new[] buffer (one byte for an empty file); false on any
// short read. The caller delete[]s *out.
bool launcher_read_file(const char* path, uint8_t** out, size_t* out_size);
bool launcher_copy_file(const char* from, const char* to);
void launcher_copy_trimmed(char* dst, size_t cap, const char* text);
// File name without its last extension, lower-cased, at most 127 characters.
void launcher_file_stem_lower(const char* path, char out[128]);
// Copies at most cap - 1 characters and terminates (nothing for cap 0).
void launcher_copy_text(char* dst, size_t cap, const char* src);
