/*
 * Answers whether an option is offered and whether it is on, and changes its stored setting.
 * Offers come from the descriptor or the profile, choices from the settings; the on tests combine
 * the two, so a stored choice has no effect while its option is not offered. Some changes reach
 * past their own setting: switching the multitap can move the controller page to another player,
 * and changing an adapter slot's paths also refreshes that slot's info.
 */
#include "launcher/launcher_options.h"

#include <algorithm>

#include "launcher/launcher_model.h"

namespace {

// Compares addresses, so only the shared fallback profile itself counts, not another one with
// equal contents.
bool on_disc(const LauncherModel* m) { return m && m->profile && m->profile == launcher_profile_disc_fallback(); }

bool adapter_slot_ok(const LauncherModel* m, int slot) {
  return m && slot >= 0 && slot < m->desc.adapter_slot_count;
}

}  // namespace

bool launcher_multitap_offered(const LauncherModel* m) { return on_disc(m) && m->player_count > 2; }

bool launcher_multitap_on(const LauncherModel* m) { return launcher_multitap_offered(m) && m->settings.multitap != 0; }

void launcher_toggle_multitap(LauncherModel* m) {
  if (!launcher_multitap_offered(m)) return;
  m->settings.multitap = m->settings.multitap ? 0 : 1;
  // The controller page may not show a player the adapter no longer seats.
  const int limit = m->settings.multitap ? std::min(m->player_count, 8) : 2;
  // controller_player counts from 0: with 3 selected, switching the adapter off gives a limit of 2
  // and moves the page to 1.
  m->controller_player = std::min(m->controller_player, limit - 1);
}

// On the disc platform a count of 4 gives 4 with the adapter on and 2 with it off; elsewhere 0
// gives 1 and 12 gives 8.
int launcher_player_count(const LauncherModel* m) {
  if (!m) return 1;
  const int n = std::clamp(int(m->player_count), 1, 8);
  if (on_disc(m) && m->player_count > 2 && !m->settings.multitap) return 2;
  return n;
}

// Needs the adapter to be offered, not switched on. A default pad type of 2 rules the option out
// unless pad types come from the profile.
bool launcher_multitap_analog_offered(const LauncherModel* m) {
  if (!launcher_multitap_offered(m)) return false;
  return !(!m->desc.pad_types_from_profile && m->desc.default_pad_type == 2);
}

bool launcher_multitap_analog_on(const LauncherModel* m) {
  return launcher_multitap_analog_offered(m) && m->settings.multitap_analog != 0;
}

void launcher_toggle_multitap_analog(LauncherModel* m) {
  if (launcher_multitap_analog_offered(m)) m->settings.multitap_analog = m->settings.multitap_analog ? 0 : 1;
}

bool launcher_virtual_stylus_offered(const LauncherModel* m) { return m && m->desc.virtual_stylus_option; }

bool launcher_virtual_stylus_on(const LauncherModel* m) {
  return launcher_virtual_stylus_offered(m) && m->settings.virtual_stylus >= 0;
}

// Negative is off and 0 counts as on, so toggling an untouched 0 writes -1; after that it
// alternates between 1 and -1.
void launcher_toggle_virtual_stylus(LauncherModel* m) {
  if (launcher_virtual_stylus_offered(m)) m->settings.virtual_stylus = m->settings.virtual_stylus < 0 ? 1 : -1;
}

// On the disc platform, 0 means the flag is off or a probe found the card invalid. With the flag
// on, a path that is empty or not probed yet still gives 1.
int launcher_memcard_offer_state(const LauncherModel* m) {
  if (!on_disc(m)) return -1;
  if (m->settings.memcard_flag[0] == 0) return 0;
  if (!m->settings.memcard_path[0][0]) return 1;
  return m->memcard[0].probed && !m->memcard[0].valid ? 0 : 1;
}

// A cartridge switches its slot on even after an explicit off, while an empty path leaves the flag
// alone. The refresh comes last because it is handed only the slot, not the new path.
void launcher_adapter_set_cartridge(LauncherModel* m, int slot, const char* path) {
  if (!adapter_slot_ok(m, slot)) return;
  launcher_copy_text(m->settings.adapter_rom_path[slot], sizeof m->settings.adapter_rom_path[slot], path ? path : "");
  if (m->settings.adapter_rom_path[slot][0]) m->settings.adapter_flags[slot] = 1;
  launcher_refresh_adapter_info(m, slot);
}

void launcher_adapter_eject(LauncherModel* m, int slot) {
  if (!adapter_slot_ok(m, slot)) return;
  m->settings.adapter_rom_path[slot][0] = '\0';
  m->settings.adapter_save_path[slot][0] = '\0';
  m->settings.adapter_flags[slot] = 0;
  launcher_refresh_adapter_info(m, slot);
}

void launcher_adapter_set_save(LauncherModel* m, int slot, const char* path) {
  if (!adapter_slot_ok(m, slot)) return;
  launcher_copy_text(m->settings.adapter_save_path[slot], sizeof m->settings.adapter_save_path[slot],
                     path ? path : "");
  launcher_refresh_adapter_info(m, slot);
}

// The flag has three states: 1 is on, -1 is off, and 0 follows whether a cartridge path is set.
bool launcher_adapter_slot_on(const LauncherModel* m, int slot) {
  if (!adapter_slot_ok(m, slot)) return false;
  const int32_t f = m->settings.adapter_flags[slot];
  return f == 1 || (f == 0 && m->settings.adapter_rom_path[slot][0]);
}

// Writes an explicit state from the effective one: 0 with a cartridge reads as on and becomes -1,
// 0 without one becomes 1.
void launcher_adapter_toggle_slot(LauncherModel* m, int slot) {
  if (!adapter_slot_ok(m, slot)) return;
  m->settings.adapter_flags[slot] = launcher_adapter_slot_on(m, slot) ? -1 : 1;
}

void launcher_set_light_postal_code(LauncherModel* m, const char* text) {
  if (!m || !m->desc.light_sensor_option) return;
  launcher_copy_trimmed(m->settings.light_sensor_text_a, sizeof m->settings.light_sensor_text_a, text ? text : "");
}

void launcher_set_light_country(LauncherModel* m, const char* text) {
  if (!m || !m->desc.light_sensor_option) return;
  launcher_copy_trimmed(m->settings.light_sensor_text_b, sizeof m->settings.light_sensor_text_b, text ? text : "");
}

void launcher_set_light_fixed(LauncherModel* m, int flag) {
  if (m && m->desc.light_sensor_option) m->settings.light_sensor_on = flag ? 1 : 0;
}

void launcher_set_light_level(LauncherModel* m, int level) {
  if (m && m->desc.light_sensor_option) m->settings.light_sensor_level = std::clamp(level, 0, 8);
}

void launcher_set_light_full_sun(LauncherModel* m, int value) {
  if (m && m->desc.light_sensor_option) m->settings.light_sensor_period = std::clamp(value, 300, 1200);
}

void launcher_set_audio_device(LauncherModel* m, const char* name) {
  if (!m) return;
  launcher_copy_text(m->settings.audio_device, sizeof m->settings.audio_device, name ? name : "");
}

// An empty stored name stands for the system default; the label is for display and not a name to
// store.
const char* launcher_audio_device_label(const LauncherModel* m) {
  if (!m) return "";
  return m->settings.audio_device[0] ? m->settings.audio_device : "(system default)";
}

void launcher_toggle_audio_patch_music(LauncherModel* m) {
  if (m && m->desc.audio_patch_offer) m->settings.audio_patch_music = m->settings.audio_patch_music ? 0 : 1;
}

void launcher_set_audio_patch_folder(LauncherModel* m, const char* path) {
  if (m) launcher_copy_text(m->settings.audio_patch_folder, sizeof m->settings.audio_patch_folder, path ? path : "");
}

void launcher_toggle_integer_scaling(LauncherModel* m) {
  if (m && m->desc.integer_scaling_option) m->settings.integer_scaling = m->settings.integer_scaling ? 0 : 1;
}

void launcher_toggle_hd_textures(LauncherModel* m) {
  if (m && m->desc.hd_textures_option) m->settings.hd_textures = m->settings.hd_textures ? 0 : 1;
}

void launcher_set_hd_texture_folder(LauncherModel* m, const char* path) {
  if (m) launcher_copy_text(m->settings.hd_texture_folder, sizeof m->settings.hd_texture_folder, path ? path : "");
}
