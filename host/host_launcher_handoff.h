// The exchange with the launcher: the settings block and the product
// descriptor the host fills, the launcher's entry point, and the host's side
// of the hand-off (filling, calling, taking the edited settings back).
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/host_settings.h"
#include "host/host_settings_mods.h"

// Results of run_window.
enum : int {
  kLauncherPlay = 0,
  kLauncherQuit = 1,
  kLauncherFailed = 2,   // window or GL failure; also "no launcher in this build"
  kLauncherRestart = 3,
};

// Port device kinds of the settings block.
enum : int32_t { kLauncherDeviceNone = 0, kLauncherDeviceKeyboard = 1, kLauncherDeviceGamepad = 2 };

constexpr int kLauncherPorts = 8;
constexpr int kLauncherActions = 24;

// Match data a netplay host hands over; this product has no netplay. The
// launcher checks only the first field.
struct NetplayMatchData {
  int32_t valid;
  uint8_t data[252];
};

// The settings block, exchanged by value. Texts hold NUL-terminated strings.
struct LauncherSettings {
  int32_t presentation;
  int32_t window_scale;
  int32_t fullscreen;
  int32_t linear_filter;
  int32_t widescreen;
  int32_t host_flag;  // sound enabled; the host gives 1
  int32_t sample_rate;
  int32_t volume;
  int32_t device[kLauncherPorts];
  int32_t deadzone[kLauncherPorts];
  int32_t skip_launcher;
  int32_t audio_patch_music;
  char audio_patch_folder[512];
  int32_t pad_type[kLauncherPorts];
  int32_t view_mode;
  int32_t window_size;
  int32_t renderer;
  int32_t supersampling;
  int32_t antialiasing;
  int32_t texture_bilinear;
  int32_t screen_model;
  int32_t frame_interpolation;
  int32_t presentation_target;
  int32_t high_quality_audio;
  int32_t skip_fmv;
  int32_t language;
  char firmware_path[512];
  char memcard_path[2][512];
  int32_t memcard_flag[2];
  char audio_device[128];
  char adapter_rom_path[4][512];
  char adapter_save_path[4][512];
  int32_t adapter_flags[4];
  int32_t keyboard_mouse;
  float mouse_sensitivity;
  int32_t mouse_invert_x;
  int32_t mouse_invert_y;
  int32_t mouse_button_action[3];
  int32_t integer_scaling;
  int32_t hd_textures;
  char hd_texture_folder[512];
  int32_t widescreen_cells;
  int32_t adaptive_view;
  char player_name[64];
  NetplayMatchData match_data;
  char pad_guid[kLauncherPorts][40];
  float gyro_sensitivity;
  int32_t sharp_scaling;
  int32_t affine_smoothing;
  char light_sensor_text_a[16];
  char light_sensor_text_b[8];
  int32_t light_sensor_on;
  int32_t light_sensor_level;
  int32_t light_sensor_period;
  int32_t screen_layout;
  int32_t perspective_textures;
  int32_t multitap;
  int32_t multitap_analog;
  int32_t assist_enabled;
  int32_t keys[kLauncherPorts][kLauncherActions];
  int32_t pads[kLauncherPorts][kLauncherActions];
  int32_t assist_value;
  int32_t extra_keys[8];
  int32_t extra_pads[8];
  int32_t rewind_buffer;
  int32_t rewind_interval;
  char identity_name[64];
  char shader_preset_path[512];
  int32_t fmv_filter;
  int32_t vsync;
  int32_t patch_enabled;
  char patch_path[512];
  char patch_source_path[512];
  char patched_sha1[41];
  char patched_crc32[9];
  int32_t rewind_enabled;
  int32_t disc_number;
  int32_t virtual_stylus;
  int32_t frame_blending;
  int32_t run_ahead;
};

// Callbacks of descriptor features this product leaves off; the launcher
// gives them their exact types where it calls them.
using DescriptorFn = void (*)();

struct DescriptorDisc {
  int32_t number;
  const char* label;
  const char* default_path;
};

// What the product is and what it offers; the host zero-fills it, so every
// field it does not set is off.
struct ProductDescriptor {
  const char* game_title;
  const char* region_text;
  uint32_t expected_crc32;
  int32_t check_crc32;
  const uint8_t* sha256_list;  // sha256_count digests of 32 bytes
  uint64_t sha256_count;
  const char* const* sha1_list;
  uint64_t sha1_count;
  int32_t widescreen_toggle;
  int32_t player_count;
  int32_t audio_patch_offer;
  const char* audio_patch_text;
  const char* audio_patch_path;
  const char* battery_save_path;
  const char* platform_title;
  const char* platform_key;
  const char* keymap_config_path;
  const char* binding_file_path;
  int32_t port_pad_types;
  int32_t pad_types_from_profile;
  int32_t default_pad_type;
  int32_t hide_controller_card;
  uint32_t view_mode_mask;
  int32_t window_size_option;
  int32_t renderer_option;
  int32_t supersampling_option;
  int32_t antialiasing_option;
  int32_t texture_filter_option;
  int32_t screen_model_option;
  int32_t frame_interpolation_option;
  int32_t high_quality_audio_option;
  int32_t skip_fmv_option;
  int32_t firmware_required;
  int32_t deadzone_steps;
  const char* media_label;
  const char* const* language_names;
  int32_t language_count;
  DescriptorFn disc_probe;
  DescriptorFn memcard_probe;
  const char* boxart_path;
  const char* const* aspect_names;
  int32_t aspect_count;
  int32_t aspect_row_flag;
  const char* const* audio_device_names;
  int32_t audio_device_count;
  const char* const* renderer_names;
  int32_t renderer_count;
  int32_t adapter_slot_count;
  DescriptorFn adapter_probe;
  int32_t controller_config_flag;
  int32_t keyboard_mouse_option;
  int32_t integer_scaling_option;
  int32_t hd_textures_option;
  const void* password_fields[4];
  int32_t password_counts[2];
  int32_t light_gun_option;
  int32_t light_sensor_option;
  int32_t adaptive_view_option;
  int32_t netplay_enabled;
  const void* netplay_api;
  int32_t netplay_autostart;
  const char* netplay_server_hint;
  int32_t force_setup;
  DescriptorFn firmware_probe;
  DescriptorFn prepare_disc;
  const char* prepare_label;
  const char* prepare_help;
  DescriptorFn media_chosen;
  void* media_user_data;
  const ModsHostApi* mods_api;
  int32_t gyro_option;
  int32_t sharp_scaling_option;
  int32_t affine_smoothing_option;
  const char* const* screen_layout_names;
  int32_t screen_layout_count;
  int32_t prepare_uses_chosen_file;
  const char* prepare_step_name;
  const char* text_preparing;
  const char* text_prepared;
  DescriptorFn prepare_disc_progress;
  DescriptorFn rebuild;
  int32_t build_after_prepare;
  int32_t restart_after_build;
  const char* text_building;
  const char* text_built;
  DescriptorFn fmv_optimize;
  const char* text_fmv_optimizing;
  const char* text_fmv_optimized;
  DescriptorFn fmv_timing;
  const char* text_regenerating;
  const char* text_fmv_timing_done;
  int32_t prepared_disc_required;
  int32_t toolchain_offer;
  DescriptorFn toolchain_ready;
  DescriptorFn toolchain_ensure;
  int32_t perspective_textures_option;
  int32_t rewind_options;
  int32_t vsync_option;
  int32_t setup_jobs;
  DescriptorFn toolchain_status;
  DescriptorFn startup_notice;
  const void* aspect_row_hooks[2];
  const LauncherSettings* defaults_block;
  int32_t assist_tools;
  const char* assist_tools_help;
  const char* credits_text;
  int32_t extra_binds;
  const char* const* extra_bind_names;
  int32_t extra_bind_count;
  int32_t identity_page;
  const char* identity_help;
  int32_t shader_presets;
  int32_t fmv_filter_option;
  const int32_t* extra_key_defaults;
  const int32_t* extra_pad_defaults;
  int32_t assist_value_min;
  int32_t assist_value_max;
  int32_t rom_patching;
  const char* rom_patch_note;
  const char* patch_cache_folder;
  const char* patched_sha1_expected;
  const DescriptorDisc* disc_list;
  int32_t disc_count;
  const char* window_icon_path;
  DescriptorFn disc_set_chosen;
  int32_t virtual_stylus_option;
  DescriptorFn side_file_resolver;
  int32_t frame_blending_option;
  int32_t run_ahead_option;
  // Sizes of game file (and of a patched image) the host can load, in bytes;
  // 0 leaves that end open. PLAY stays off for a file outside them.
  uint64_t media_size_min;
  uint64_t media_size_max;
};

// The launcher's entry point (launcher/launcher_entry.h, run_window): opens
// its window, lets the user choose and returns kLauncherPlay /
// kLauncherRestart with the edited block and the ROM path in out (at most
// out_size - 1 characters), or another result with both untouched. The
// launcher sits above the host, so the host never calls it by name: the
// program's entry (app/app_links.cpp) hands it down with
// host_launcher_set_runner.
using LauncherRunFn = int (*)(const char* title, LauncherSettings* settings,
                              const ProductDescriptor* descriptor, const char* assets_folder,
                              const char* default_rom, char* out_path, size_t out_size);

// 1 when a launcher can be shown: one was installed.
int host_launcher_available();
// Installs the launcher for this process (null: none).
void host_launcher_set_runner(LauncherRunFn fn);
// Calls the launcher; without one reports it and returns kLauncherFailed, the
// result after which start-up goes on without it.
int host_launcher_run(const char* title, LauncherSettings* settings, const ProductDescriptor* descriptor,
                      const char* assets_folder, const char* default_rom, char* out_path, size_t out_size);

// Device kind handed to the launcher for a player's device bits: none, else
// keyboard whenever the keyboard bit is set, else gamepad.
int32_t launcher_device_kind(uint32_t device_bits);
// Device bits for a kind handed back. When the kind equals the one handed out,
// the player's bits stay as they were, so keyboard + gamepad survives a trip
// through the launcher (whose ports know only one device).
uint32_t launcher_device_bits(int32_t kind_back, int32_t kind_out, uint32_t bits_out);

// Fills the block from the settings and the four players.
void launcher_settings_fill(LauncherSettings* ls, const HostSettings* s,
                            const PlayerInputConfig players[kInputPlayers]);
// Takes the edited values back after Play: the display, audio, launcher and
// rewind values, and device, pad type, deadzone and, for a gamepad port, the
// chosen pad's GUID of the first player_ports players. handed_out is the
// block as it was filled.
void launcher_settings_take_back(const LauncherSettings* ls, const LauncherSettings* handed_out,
                                 const PlayerInputConfig before[kInputPlayers], int player_ports,
                                 HostSettings* s, PlayerInputConfig players[kInputPlayers]);

// What the descriptor is built from.
struct ProductInfo {
  const char* title;            // may be null
  uint32_t expected_crc32;
  int32_t has_crc32;
  const uint8_t* sha256;        // 32 bytes, or null
  int32_t player_ports;         // 0 means 2, at most 4
  int32_t column_widescreen;    // the fixed 16:9 switch is offered
  const char* binding_path;     // settings.ini
  const ModsHostApi* mods;      // may be null
  const char* battery_save_path;  // may be null
  const char* boxart_path;      // may be null
};
void product_descriptor_fill(ProductDescriptor* d, const ProductInfo* info);
