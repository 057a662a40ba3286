/*
 * Turns the host's settings block and product descriptor into the one model the launcher works on.
 * launcher_model_build clears the model, copies and normalises the descriptor, then brings the
 * settings into the ranges that descriptor and the chosen platform profile allow. Only after that
 * does it select media, probe cards, verify firmware and start netplay, since those steps read the
 * finished fields. The refresh functions rerun single probes later, and the small text and file
 * helpers at the end serve the rest of the launcher. Most entry points accept a null model, but
 * launcher_model_build needs a real one.
 */
#include "launcher/launcher_model.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "launcher/launcher_firmware.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_password.h"
#include "launcher/netplay/netplay_host_api.h"

namespace {

int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
int32_t flag(int32_t v) { return v ? 1 : 0; }

bool in_list(int32_t v, const int32_t* list, int n) {
  for (int i = 0; i < n; ++i)
    if (list[i] == v) return true;
  return false;
}

// Each use passes the list's length to in_list as a literal (4, 5, 4 and 6), so a change in the
// number of entries needs the matching literal changed too.
constexpr int32_t kRewindBuffers[] = {50, 100, 150, 200};
constexpr int32_t kRewindIntervals[] = {1, 4, 8, 12, 15};
constexpr int32_t kWindowSizes[] = {960, 1280, 1600, 1920};
constexpr int32_t kPresentationTargets[] = {0, 90, 120, 144, 165, 240};

// A value outside the list goes to a fixed fallback, not to its nearest neighbour: a buffer of 120
// becomes 50, an interval of 10 becomes 15. Both the build and a restore of defaults pass through
// here.
void normalise_rewind(LauncherSettings* s) {
  if (!in_list(s->rewind_buffer, kRewindBuffers, 4)) s->rewind_buffer = 50;
  if (!in_list(s->rewind_interval, kRewindIntervals, 5)) s->rewind_interval = 15;
}

// The descriptor as the model keeps it: fallbacks for texts, flags as 0/1,
// counts clamped; the setup-job fields only when setup jobs exist.
void copy_descriptor(LauncherModel* m, const ProductDescriptor* d) {
  ProductDescriptor& c = m->desc;
  if (d) c = *d;
  if (!c.game_title) c.game_title = "Unknown Game";
  if (!c.region_text) c.region_text = "";
  if (!c.media_label) c.media_label = "ROM";
  // Without a descriptor the remaining fields keep the zeros of the build's memset, so there are
  // no discs, options or netplay. player_count also stays 0, which the build later turns into 2.
  if (!d) return;
  // These fields are plain integers filled by the host, where any nonzero value means on; a 7 is
  // stored as 1. Bit masks such as view_mode_mask must stay out of this list, because flattening
  // would lose their bits.
  int32_t* flags[] = {&c.check_crc32, &c.widescreen_toggle, &c.audio_patch_offer, &c.port_pad_types,
                      &c.pad_types_from_profile, &c.hide_controller_card, &c.window_size_option,
                      &c.renderer_option, &c.supersampling_option, &c.antialiasing_option,
                      &c.texture_filter_option, &c.screen_model_option, &c.frame_interpolation_option,
                      &c.high_quality_audio_option, &c.skip_fmv_option, &c.firmware_required,
                      &c.deadzone_steps, &c.aspect_row_flag, &c.controller_config_flag,
                      &c.keyboard_mouse_option, &c.integer_scaling_option, &c.hd_textures_option,
                      &c.light_gun_option, &c.light_sensor_option, &c.adaptive_view_option,
                      &c.netplay_enabled, &c.netplay_autostart, &c.force_setup, &c.gyro_option,
                      &c.sharp_scaling_option, &c.affine_smoothing_option, &c.prepare_uses_chosen_file,
                      &c.build_after_prepare, &c.restart_after_build, &c.prepared_disc_required,
                      &c.toolchain_offer, &c.perspective_textures_option, &c.rewind_options, &c.vsync_option,
                      &c.setup_jobs, &c.assist_tools, &c.extra_binds, &c.identity_page, &c.shader_presets,
                      &c.fmv_filter_option, &c.rom_patching, &c.virtual_stylus_option,
                      &c.frame_blending_option, &c.run_ahead_option};
  for (int32_t* f : flags) *f = flag(*f);
  // Zero means the host gave no count and becomes 2; other values are clamped, so -3 becomes 1 and
  // 12 becomes 8. The profile's own limit is applied later, in the build.
  c.player_count = c.player_count == 0 ? 2 : clampi(c.player_count, 1, 8);
  c.default_pad_type = clampi(c.default_pad_type, 0, 2);
  c.extra_bind_count = clampi(c.extra_bind_count, 0, 8);
  c.adapter_slot_count = clampi(c.adapter_slot_count, 0, 4);
  // Keeps 1 <= min <= max, which the clamp of assist_value relies on. A host pair of 0 and 1 first
  // gets min 2, then max is raised to match, giving 2..2.
  if (c.assist_value_min < 1) c.assist_value_min = 2;
  if (c.assist_value_max < c.assist_value_min) c.assist_value_max = c.assist_value_min;
  if (!c.sha256_list) c.sha256_count = 0;
  if (!c.sha1_list) c.sha1_count = 0;
  // From here on a positive count implies that its name table exists, so later code can test the
  // count alone. Single entries in a table may still be null.
  if (c.language_count < 0 || !c.language_names) c.language_count = 0;
  if (c.aspect_count < 0 || !c.aspect_names) c.aspect_count = 0;
  if (c.audio_device_count < 0 || !c.audio_device_names) c.audio_device_count = 0;
  if (c.renderer_count < 0 || !c.renderer_names) c.renderer_count = 0;
  if (c.screen_layout_count < 0 || !c.screen_layout_names) c.screen_layout_count = 0;
  if (c.extra_bind_count > 0 && !c.extra_bind_names) c.extra_bind_names = nullptr;

  // Discs: the leading entries with a default path, at most disc_count and 8.
  int discs = 0;
  // The scan stops at the first entry without a path, so a gap hides what follows: four entries
  // with the third one empty give a set of two. disc_count is then cut to the same number, keeping
  // descriptor and model in step.
  if (c.disc_list) {
    const int limit = c.disc_count < kLauncherMaxDiscs ? c.disc_count : kLauncherMaxDiscs;
    while (discs < limit && c.disc_list[discs].default_path && c.disc_list[discs].default_path[0]) {
      m->discs[discs] = c.disc_list[discs];
      ++discs;
    }
  }
  m->disc_count = discs;
  if (discs == 0) {
    c.disc_list = nullptr;
    c.disc_count = 0;
  } else {
    c.disc_count = discs;
  }

  // Needs both the flag and the function table. netplay_autostart relies on this when it uses the
  // table without a null test of its own.
  m->netplay_enabled = (c.netplay_enabled && c.netplay_api) ? 1 : 0;

  // Clearing the callbacks together with their flags means that a null or zero field is enough to
  // show a setup step is not offered, without looking at setup_jobs again.
  if (!c.setup_jobs) {
    c.prepare_disc = nullptr;
    c.prepare_label = nullptr;
    c.prepare_help = nullptr;
    c.prepare_uses_chosen_file = 0;
    c.prepare_step_name = nullptr;
    c.text_preparing = nullptr;
    c.text_prepared = nullptr;
    c.prepare_disc_progress = nullptr;
    c.rebuild = nullptr;
    c.build_after_prepare = 0;
    c.restart_after_build = 0;
    c.text_building = nullptr;
    c.text_built = nullptr;
    c.prepared_disc_required = 0;
    c.toolchain_offer = 0;
    c.toolchain_ready = nullptr;
    c.toolchain_ensure = nullptr;
    c.toolchain_status = nullptr;
  } else if (!c.toolchain_offer) {
    c.toolchain_ready = nullptr;
    c.toolchain_ensure = nullptr;
    c.toolchain_status = nullptr;
  }
}

// Step 9: the row the title selects, else a fallback by what the descriptor
// offers.
const PlatformProfile* choose_profile(const ProductDescriptor* d) {
  // Reads the host's own descriptor, so nonzero flags count whether or not they were normalised.
  // The build dereferences the result straight away, so each path has to end in a usable row.
  const PlatformProfile* p = d ? launcher_profile_by_title(d->platform_title) : nullptr;
  if (p) return p;
  if (d && (d->port_pad_types || d->window_size_option || d->renderer_option || d->firmware_required ||
            d->supersampling_option))
    return launcher_profile_disc_fallback();
  return launcher_profile_cart_fallback();
}

bool profile_has_pad_type(const PlatformProfile* p, int32_t id) {
  for (int i = 0; i < p->pad_type_count; ++i)
    if (p->pad_types[i].id == id) return true;
  return false;
}

// Needs m->profile. The three cases are: the descriptor dictates one type for all ports; the
// profile lists its types and an unknown id falls back to the first; or there is no list, and then
// 0 becomes 1 and a keyboard port gets 2.
void normalise_pad_types(LauncherModel* m) {
  const ProductDescriptor& c = m->desc;
  LauncherSettings& s = m->settings;
  if (!c.port_pad_types) return;
  for (int p = 0; p < kLauncherMaxPorts; ++p) {
    if (!c.pad_types_from_profile) {
      s.pad_type[p] = c.default_pad_type;
    } else if (m->profile->pad_types && m->profile->pad_type_count > 0) {
      if (!profile_has_pad_type(m->profile, s.pad_type[p])) s.pad_type[p] = m->profile->pad_types[0].id;
    } else {
      if (s.pad_type[p] == 0) s.pad_type[p] = 1;
      if (s.device[p] == kLauncherDeviceKeyboard) s.pad_type[p] = 2;
    }
  }
}

// Apart from screen_layout, which is reset to 0, a setting whose option is not offered keeps its
// stored value. Needs m->profile and a descriptor that has been through copy_descriptor.
void clamp_options(LauncherModel* m) {
  const ProductDescriptor& c = m->desc;
  LauncherSettings& s = m->settings;
  // Step 12: view mode.
  if (c.aspect_count > 0) {
    s.view_mode = clampi(s.view_mode, 0, c.aspect_count - 1);
  } else if (c.view_mode_mask) {
    const int32_t v = s.view_mode;
    const bool allowed = v == 0 || ((v == 1 || v == 2) && (c.view_mode_mask & (1u << v)));
    // Mode 0 needs no mask bit, modes 1 and 2 need bits 1 and 2. A refused mode of 2 or more drops
    // to 1 if bit 1 is set, otherwise to 0. With a mask of 2, a stored 2 becomes 1; with a mask of
    // 4, a stored 1 becomes 0.
    if (!allowed) s.view_mode = (v >= 2 && (c.view_mode_mask & 2u)) ? 1 : 0;
  }
  // Step 13: each only with its descriptor flag.
  if (c.screen_layout_count > 0) {
    if (s.screen_layout < 0 || s.screen_layout >= c.screen_layout_count) s.screen_layout = 0;
  } else {
    s.screen_layout = 0;
  }
  if (c.window_size_option && !in_list(s.window_size, kWindowSizes, 4)) s.window_size = 960;
  if (c.supersampling_option) s.supersampling = clampi(s.supersampling, 1, 4);
  if (c.screen_model_option) {
    // A profile without its own count of screen models is treated as having four, so the index
    // then runs from 0 to 3.
    const int n = m->profile->screen_model_count > 0 ? m->profile->screen_model_count : 4;
    s.screen_model = clampi(s.screen_model, 0, n - 1);
  }
  if (c.texture_filter_option) s.texture_bilinear = flag(s.texture_bilinear);
  if (c.fmv_filter_option && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
  if (c.renderer_option) {
    if (c.renderer_count > 0) {
      // A stored index can be stale when the host's list changes. The replacement is the first
      // name containing "OpenGL", or entry 0 if there is none; a valid index is left alone
      // whatever its name.
      if (s.renderer < 0 || s.renderer >= c.renderer_count) {
        s.renderer = 0;
        for (int i = 0; i < c.renderer_count; ++i) {
          if (c.renderer_names[i] && std::strstr(c.renderer_names[i], "OpenGL")) {
            s.renderer = i;
            break;
          }
        }
      }
    } else {
      s.renderer = flag(s.renderer);
    }
  }
  if (c.frame_interpolation_option && !in_list(s.presentation_target, kPresentationTargets, 6))
    s.presentation_target = 0;
  if (c.vsync_option && (s.vsync < 1 || s.vsync > 3)) s.vsync = 1;
  if (c.language_count > 0) s.language = clampi(s.language, 0, c.language_count - 1);
  // Step 14.
  if (c.deadzone_steps) {
    // Integer division rounds down to a step of 5 before the clamp: 23 becomes 20, and 58 becomes
    // 55 and then 50. Both entries take the value of the first.
    const int32_t dz = clampi(s.deadzone[0] / 5 * 5, 0, 50);
    s.deadzone[0] = s.deadzone[1] = dz;
  }
  // Step 15.
  if (c.keyboard_mouse_option) {
    // A sensitivity of zero or less marks mouse settings that were never filled in, as in a zeroed
    // block, so the whole group gets its defaults at once. A positive value keeps the user's
    // choices and is merely held to 0.01..0.5.
    if (s.mouse_sensitivity <= 0.0f) {
      s.device[0] = kLauncherDeviceKeyboard;
      s.keyboard_mouse = 1;
      s.mouse_sensitivity = 0.06f;
      s.mouse_invert_x = 0;
      s.mouse_invert_y = 1;
      s.mouse_button_action[0] = 0;
      s.mouse_button_action[1] = 2;
      s.mouse_button_action[2] = -1;
    } else {
      s.mouse_sensitivity = s.mouse_sensitivity < 0.01f ? 0.01f : (s.mouse_sensitivity > 0.5f ? 0.5f : s.mouse_sensitivity);
    }
  }
  if (c.gyro_option) {
    // Zero or less counts as unset and becomes 1.0, rather than being raised to the lower limit of
    // 0.25.
    if (s.gyro_sensitivity <= 0.0f) s.gyro_sensitivity = 1.0f;
    else s.gyro_sensitivity = s.gyro_sensitivity < 0.25f ? 0.25f : (s.gyro_sensitivity > 4.0f ? 4.0f : s.gyro_sensitivity);
  }
  if (m->profile->widescreen_cells)
    s.widescreen_cells = s.widescreen_cells == 0 ? 8 : clampi(s.widescreen_cells, 1, 16);
}

// Step 7. A table is asked for a suggested name and the server URL even when
// the descriptor's flag keeps netplay off.
void init_netplay(LauncherModel* m) {
  NetplayViewState& n = m->netplay;
  LauncherSettings& s = m->settings;
  const NetplayHostApi* api = static_cast<const NetplayHostApi*>(m->desc.netplay_api);
  // The suggested name must be stored before the edit field and lobby name below are derived from
  // it. A saved name takes precedence, and a null suggestion is copied as empty text.
  if (api && !s.player_name[0] && api->default_player_name)
    launcher_copy_text(s.player_name, sizeof s.player_name, api->default_player_name(api->user_data));
  if (api && api->get_server_url)
    launcher_copy_text(n.server_url, sizeof n.server_url, api->get_server_url(api->user_data));
  launcher_copy_text(n.name_edit, sizeof n.name_edit, s.player_name);
  if (s.player_name[0]) std::snprintf(n.host_lobby_name, sizeof n.host_lobby_name, "%s's Lobby", s.player_name);
  launcher_copy_text(n.host_port, sizeof n.host_port, "7777");
  launcher_copy_text(n.advertised_ip, sizeof n.advertised_ip, "Detecting...");
  n.selected_lobby = -1;
  launcher_copy_text(n.direct_ip, sizeof n.direct_ip, "127.0.0.1");
  launcher_copy_text(n.direct_port, sizeof n.direct_port, "7777");
  n.input_delay = 6;
  n.prediction = 10;
  n.rollback = 1;
  // Uses the player count already limited by the profile. A lobby needs two places, so a
  // single-player title still gets 2.
  n.host_max_players = clampi(m->player_count, 2, 8);
}

// Step 17's netplay start: the lobby browser with the server in use; a
// lobby this machine is already in keeps its endpoint and match settings.
void netplay_autostart(LauncherModel* m) {
  if (!m->desc.netplay_autostart || !m->netplay_enabled) return;
  const NetplayHostApi* api = static_cast<const NetplayHostApi*>(m->desc.netplay_api);
  NetplayViewState& n = m->netplay;
  void* u = api->user_data;
  m->view = 3;
  n.server_active = 1;
  n.browser_opened_at_start = 1;
  // Runs after init_netplay, whose defaults for rollback and input delay are replaced here by
  // those of the lobby in progress. Without the optional getters the defaults stay.
  if (api->in_lobby && api->in_lobby(u)) {
    const char* hint = m->desc.netplay_server_hint;
    if (hint && *hint) {
      n.local_lobby = 1;
      launcher_copy_text(n.lobby_endpoint, sizeof n.lobby_endpoint, hint);
    }
    if (api->get_rollback) n.rollback = api->get_rollback(u) ? 1 : 0;
    if (api->get_input_delay) {
      const int32_t d = api->get_input_delay(u);
      // A reported delay of 0 or 1 is taken as not set and becomes the default 6; 2 and above are
      // kept as reported.
      n.input_delay = d <= 1 ? 6 : d;
    }
  }
}

// Row 0 gets default key names and rows 1 to 3 start unbound. There are twelve names, so a profile
// with more actions shows "(unbound)" from the thirteenth on.
void fill_labels(LauncherModel* m) {
  static const char* const kKeyNames[12] = {"Up", "Down", "Left", "Right", "X", "Z",
                                            "S",  "A",    "D",    "C",     "Enter", "RShift"};
  const int count = m->profile ? clampi(m->profile->action_count, 0, kLauncherMaxActions) : 12;
  for (int a = 0; a < count; ++a) {
    launcher_copy_text(m->bind_labels[0][a], 32, a < 12 ? kKeyNames[a] : "(unbound)");
    for (int row = 1; row < 4; ++row) launcher_copy_text(m->bind_labels[row][a], 32, "(unbound)");
  }
  std::memset(m->port_texts, 0, sizeof m->port_texts);
}

}  // namespace

// Copies at most cap - 1 bytes and ends dst with a zero byte, so "Hello" with a cap of 4 gives
// "Hel". A null src gives empty text. The two buffers must not overlap, because memcpy does the
// copying.
void launcher_copy_text(char* dst, size_t cap, const char* src) {
  if (!dst || cap == 0) return;
  size_t n = 0;
  if (src)
    while (n + 1 < cap && src[n]) ++n;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// m is wiped first, so settings, d and default_game_path must not point into it. Null settings
// leave a zeroed block, from which the normalising steps build usable values. The step order
// matters: the descriptor comes before the settings it limits, and the profile before the pad
// types, option ranges and netplay defaults that read it.
void launcher_model_build(LauncherModel* m, const LauncherSettings* settings, const ProductDescriptor* d,
                          const char* default_game_path) {
  std::memset(m, 0, sizeof *m);
  for (int32_t& id : m->pad_instance) id = kCapturePadNone;
  copy_descriptor(m, d);
  const ProductDescriptor& c = m->desc;

  if (settings) m->settings = *settings;
  LauncherSettings& s = m->settings;
  // disc_number counts from 1 and disc_index from 0: a saved 2 selects index 1, while an unset 0
  // gives -1 and is clamped to 0. An index of -1 means there is no disc set.
  if (m->disc_count > 0) m->disc_index = settings ? clampi(s.disc_number - 1, 0, m->disc_count - 1) : 0;
  else m->disc_index = -1;

  normalise_rewind(&s);
  // Patching cannot be on without a patch file, and a title that does not offer patching drops a
  // saved path as well.
  if (c.rom_patching) {
    if (!s.patch_path[0]) s.patch_enabled = 0;
  } else {
    s.patch_enabled = 0;
    s.patch_path[0] = '\0';
  }
  s.patch_source_path[0] = '\0';
  s.patched_sha1[0] = '\0';
  s.patched_crc32[0] = '\0';
  if (s.assist_value < 1) s.assist_value = c.assist_value_min;
  s.assist_value = clampi(s.assist_value, c.assist_value_min, c.assist_value_max);

  // Step 5: extra binding defaults.
  if (c.extra_key_defaults && c.extra_pad_defaults) {
    // Reads eight entries whatever extra_bind_count says, so both host arrays must be that long.
    // Only the bindings in use are filled in, and there 0 means unbound and takes the default.
    for (int i = 0; i < 8; ++i) {
      m->extra_key_defaults[i] = c.extra_key_defaults[i];
      m->extra_pad_defaults[i] = c.extra_pad_defaults[i];
    }
    for (int i = 0; i < c.extra_bind_count; ++i) {
      if (s.extra_keys[i] == 0) s.extra_keys[i] = c.extra_key_defaults[i];
      if (s.extra_pads[i] == 0) s.extra_pads[i] = c.extra_pad_defaults[i];
    }
  } else {
    // Without host defaults, the bindings that were loaded become the defaults themselves.
    for (int i = 0; i < 8; ++i) {
      m->extra_key_defaults[i] = s.extra_keys[i];
      m->extra_pad_defaults[i] = s.extra_pads[i];
    }
  }

  // Step 6.
  if (c.sharp_scaling_option) {
    s.linear_filter = flag(s.linear_filter);
    // The two filters exclude each other, and linear filtering wins when both are saved as on.
    if (s.linear_filter) s.sharp_scaling = 0;
  }
  if (c.frame_blending_option) s.frame_blending = flag(s.frame_blending);
  if (c.run_ahead_option) s.run_ahead = clampi(s.run_ahead, 0, 4);
  s.match_data = NetplayMatchData{};

  // Step 9 comes before the netplay defaults need the player count.
  m->profile = choose_profile(d);
  // The zero case arises when there is no descriptor, because copy_descriptor returns before it
  // sets a count.
  m->player_count = clampi(c.player_count == 0 ? 2 : c.player_count, 1, m->profile->max_players);

  // Step 7.
  init_netplay(m);

  // Step 8.
  s.adaptive_view = c.adaptive_view_option ? flag(s.adaptive_view) : 0;
  for (int i = 0; i < 2; ++i) s.memcard_flag[i] = s.memcard_flag[i] >= 0 ? 1 : 0;
  if (d && d->defaults_block) {
    m->defaults = *d->defaults_block;
    m->has_defaults = 1;
  }

  normalise_pad_types(m);                                 // step 10
  for (int i = 0; i < c.adapter_slot_count; ++i) launcher_refresh_adapter_info(m, i);  // step 11
  clamp_options(m);                                       // steps 12-15

  launcher_select_media(m, default_game_path);           // step 16
  launcher_password_load(m);
  for (int i = 0; i < 2; ++i) launcher_refresh_memcard_info(m, i);
  launcher_verify_firmware(m);                            // step 17
  launcher_jobs_model_build(m);
  netplay_autostart(m);
  fill_labels(m);                                         // step 18
}

void launcher_copy_settings_out(const LauncherModel* m, LauncherSettings* out) {
  if (!m || !out) return;
  *out = m->settings;
}

const char* launcher_game_path(const LauncherModel* m) { return m ? m->game_path : ""; }

// A patched image takes precedence over the file the user chose. The result is empty text, not
// null, when there is no model.
const char* launcher_launch_path(const LauncherModel* m) {
  if (!m) return "";
  return m->patched_rom_path[0] ? m->patched_rom_path : m->game_path;
}

bool launcher_has_defaults(const LauncherModel* m) { return m && m->has_defaults; }

void launcher_ask_restore_defaults(LauncherModel* m) {
  if (m && m->has_defaults) m->restore_confirm_open = 1;
}

void launcher_close_restore_defaults(LauncherModel* m) {
  if (m) m->restore_confirm_open = 0;
}

// Replaces the whole settings block, paths and names included. Only the rewind values and
// run-ahead are brought into range again, so the host's defaults block must hold acceptable values
// for everything else.
void launcher_restore_defaults(LauncherModel* m) {
  if (!m || !m->has_defaults) return;
  m->settings = m->defaults;
  normalise_rewind(&m->settings);
  m->settings.run_ahead = clampi(m->settings.run_ahead, 0, 4);
  m->restore_confirm_open = 0;
}

// Each kind of digest the descriptor asks for must have matched: with the CRC-32 check on and a
// SHA-1 list present, both results are needed. A descriptor that asks for none gives false, since
// nothing was identified.
bool launcher_identity_ok(const LauncherModel* m) {
  if (!m) return false;
  const ProductDescriptor& c = m->desc;
  const bool any = c.check_crc32 || c.sha256_count > 0 || c.sha1_count > 0;
  if (!any) return false;
  if (c.check_crc32 && !m->crc32_ok) return false;
  if (c.sha256_count > 0 && !m->sha256_ok) return false;
  if (c.sha1_count > 0) return m->sha1_ok;
  return true;
}

// Both limits are inclusive and a limit of 0 means none: with min 0 and max 1000, a size of 1000
// passes and 1001 does not.
bool launcher_media_size_ok(const ProductDescriptor& d, uint64_t size) {
  if (d.media_size_min && size < d.media_size_min) return false;
  return !d.media_size_max || size <= d.media_size_max;
}

bool launcher_game_verified(const LauncherModel* m) {
  return m && m->game_path_set && m->game_path[0] && launcher_identity_ok(m);
}

// The result has two meanings: the number of pad types when the profile lists them, in which case
// the port's type is untouched, otherwise the port's device. Keyboard sets type 2, gamepad type 1,
// and other devices leave the type as it was.
int launcher_sync_pad_type(LauncherModel* m, int port) {
  if (!m) return 0;
  port = clampi(port, 0, kLauncherMaxPorts - 1);
  if (m->profile && m->profile->pad_types && m->profile->pad_type_count > 0) return m->profile->pad_type_count;
  LauncherSettings& s = m->settings;
  if (s.device[port] == kLauncherDeviceKeyboard) s.pad_type[port] = 2;
  else if (s.device[port] == kLauncherDeviceGamepad) s.pad_type[port] = 1;
  return s.device[port];
}

void launcher_refresh_memcard_info(LauncherModel* m, int slot) {
  if (!m || slot < 0 || slot > 1) return;
  LauncherMemcardInfo& info = m->memcard[slot];
  // Kept across the reset so that a card made here still counts as blank when no probe can read
  // it. launcher_set_memcard_path clears it before calling, and launcher_create_memcard sets it
  // afterwards.
  const uint8_t created = info.created;
  info = LauncherMemcardInfo{};
  info.created = created;
  if (!m->desc.memcard_probe || !m->settings.memcard_path[slot][0]) return;
  // Record: {valid, used-block mask}.
  int32_t rec[2] = {0, 0};
  // The host's function must have exactly this signature, since the cast removes any check by the
  // compiler.
  auto probe = reinterpret_cast<int (*)(const char*, int32_t*)>(m->desc.memcard_probe);
  if (!probe(m->settings.memcard_path[slot], rec)) return;
  // Bits 0 to 14 stand for the 15 blocks, so 0xFFFF is stored as 0x7FFF. probed says that the
  // probe succeeded, valid what it found; a card can be probed and not valid.
  info.used_mask = uint16_t(rec[1] & 0x7FFF);
  info.probed = 1;
  info.valid = rec[0] ? 1 : 0;
}

void launcher_refresh_adapter_info(LauncherModel* m, int slot) {
  if (!m || slot < 0 || slot > 3) return;
  // Cleared before any early return, so an emptied path or a failed probe does not leave the
  // previous cartridge's details showing.
  m->adapter[slot] = LauncherAdapterInfo{};
  m->adapter_valid[slot] = 0;
  const char* cart = m->settings.adapter_rom_path[slot];
  if (!m->desc.adapter_probe || !cart[0]) return;
  const char* save = m->settings.adapter_save_path[slot][0] ? m->settings.adapter_save_path[slot] : nullptr;
  auto probe = reinterpret_cast<int (*)(const char*, const char*, LauncherAdapterInfo*, LauncherModel*)>(
      m->desc.adapter_probe);
  // The probe fills a local record, so anything it wrote before failing is dropped.
  LauncherAdapterInfo rec{};
  if (!probe(cart, save, &rec, m)) return;
  m->adapter[slot] = rec;
  m->adapter_valid[slot] = 1;
}

// Null equals only null, not empty text. When one text is a prefix of the other, the last
// comparison sees a zero byte against a character and gives false. The casts are needed because
// tolower is undefined for negative char values.
bool launcher_str_ieq(const char* a, const char* b) {
  if (!a || !b) return a == b;
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

bool launcher_is_side_file(const char* path) {
  if (!path) return false;
  const size_t n = std::strlen(path);
  return n >= 4 && launcher_str_ieq(path + n - 4, ".sbi");
}

// Returns 1 when the file was written or removed, otherwise 0; removing a file that does not exist
// therefore gives 0. An empty folder means the working folder. A path that does not fit the buffer
// is refused, since a shortened one would name another file.
int launcher_write_cfg_line(const char* folder, const char* name, const char* text) {
  if (!name || !*name) return 0;
  char path[1100];
  const char* f = folder ? folder : "";
  const size_t fl = std::strlen(f);
  const bool sep = fl > 0 && f[fl - 1] != '/' && f[fl - 1] != '\\';
  const int n = std::snprintf(path, sizeof path, "%s%s%s", f, sep ? "/" : "", name);
  if (n < 0 || size_t(n) >= sizeof path) return 0;
  if (!text || !*text) return std::remove(path) == 0 ? 1 : 0;
  FILE* out = std::fopen(path, "wb");
  if (!out) return 0;
  const bool ok = std::fputs(text, out) >= 0 && std::fputc('\n', out) != EOF;
  // fclose comes first in the condition so that the file is closed even after a failed write, and
  // because buffered data may fail to reach the disk only at that point.
  return (std::fclose(out) == 0 && ok) ? 1 : 0;
}

// On success the caller owns the buffer and must release it with delete[]. On failure the outputs
// are null and 0. An empty file succeeds with a one-byte buffer and size 0, so a non-null pointer
// does not mean there is data.
bool launcher_read_file(const char* path, uint8_t** out, size_t* out_size) {
  if (!out || !out_size) return false;
  *out = nullptr;
  *out_size = 0;
  if (!path) return false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  if (std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return false;
  }
  const long size = std::ftell(f);
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return false;
  }
  uint8_t* buf = new (std::nothrow) uint8_t[size > 0 ? size_t(size) : 1];
  if (!buf) {
    std::fclose(f);
    return false;
  }
  const size_t got = size > 0 ? std::fread(buf, 1, size_t(size), f) : 0;
  std::fclose(f);
  // A short read is a failure, so callers do not get a buffer whose tail was never filled.
  if (got != size_t(size)) {
    delete[] buf;
    return false;
  }
  *out = buf;
  *out_size = size_t(size);
  return true;
}

// The paths must name different files, because opening the target empties it before the first
// read. After a false result the target may exist with only part of the data.
bool launcher_copy_file(const char* from, const char* to) {
  if (!from || !to) return false;
  FILE* in = std::fopen(from, "rb");
  if (!in) return false;
  FILE* out = std::fopen(to, "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  char chunk[8192];
  bool ok = true;
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    if (std::fwrite(chunk, 1, n, out) != n) {
      ok = false;
      break;
    }
  }
  // fread returns 0 both at the end of the file and on an error; only ferror tells a complete copy
  // from a broken one.
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

// Strips spaces and tabs but not line breaks, and trims before cutting to cap: "  Hero  " with a
// cap of 4 gives "Her".
void launcher_copy_trimmed(char* dst, size_t cap, const char* text) {
  if (!dst || cap == 0) return;
  if (!text) text = "";
  while (*text == ' ' || *text == '\t') ++text;
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  if (n > cap - 1) n = cap - 1;
  std::memcpy(dst, text, n);
  dst[n] = '\0';
}

// Takes the name after the last slash of either kind and drops the last extension: "Games\Disc
// 1.CUE" gives "disc 1" and "a.b.bin" gives "a.b". A leading dot is not an extension, so ".cue"
// stays whole. Longer names are cut to 127 characters.
void launcher_file_stem_lower(const char* path, char out[128]) {
  out[0] = '\0';
  if (!path) return;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  const char* dot = std::strrchr(name, '.');
  size_t n = (dot && dot != name) ? size_t(dot - name) : std::strlen(name);
  if (n > 127) n = 127;
  for (size_t i = 0; i < n; ++i) out[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
  out[n] = '\0';
}
