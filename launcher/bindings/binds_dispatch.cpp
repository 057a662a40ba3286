/*
 * Routes key, pad, hotkey and reset requests from the launcher model to the file store chosen by
 * the profile id, and keeps the label texts in the model in step with what was stored.
 * binds_load_all has to run first: it keeps the two path pointers from which the file helpers work
 * out their names on each call, loads the chosen store and fills the labels. After that, a change
 * is written to the store first and its label is then read back or formatted from the same value.
 * Callers pass 1-based players, while the stores and label arrays take player - 1.
 */
#include "launcher/bindings/binds_dispatch.h"

#include <cstdio>
#include <cstring>

#include "launcher/bindings/altkeys_file.h"
#include "launcher/bindings/camkeys_file.h"
#include "launcher/bindings/gamepad_profiles.h"
#include "launcher/bindings/hotkeys.h"
#include "launcher/bindings/ini_lines.h"
#include "launcher/bindings/inputcfg_file.h"
#include "launcher/bindings/key_names.h"
#include "launcher/bindings/keybinds_file.h"
#include "launcher/bindings/pad_forwarders.h"
#include "launcher/bindings/prefskeys_file.h"
#include "launcher/bindings/settings_binds.h"
#include "launcher/launcher_model.h"

// Ids are compared with strcmp, so they must match the profile's id exactly. An id that matches
// none of the back ends falls through to the generic one.
const char* const kBindsAltKeysId = "orbis_disc";
const char* const kBindsInputCfgId = "quadra";
const char* const kBindsCamKeysId = "vesta";
const char* const kBindsPrefsKeysIds[2] = {"emberlink", "corvid"};
const char* const kBindsGamepadMapId = "sable";

namespace {

constexpr const char* kSettingsId = "tralven";
constexpr int kLabel = 32;

// Borrowed pointers, not copies: the strings given to binds_load_all must outlive every later call
// here, until the next load or binds_dispatch_reset.
const char* g_binding_path = nullptr;
const char* g_config_path = nullptr;

// Generic keybinds buttons behind the actions of a 12- and a 10-action profile.
constexpr int kGeneric12[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// Same as kGeneric12 without buttons 2 and 3, so the two tables part at action 6: it means button
// 2 with twelve actions and button 4 with ten.
constexpr int kGeneric10[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

// Null and the empty string both count as no path given.
const char* or_default(const char* path, const char* fallback) { return (path && *path) ? path : fallback; }

// One binding path serves every back end; only the fallback name differs. Each helper resolves it
// anew, so a new path takes effect on the next call.
const char* settings_file() { return or_default(g_binding_path, "settings.ini"); }
const char* keybinds_file() { return or_default(g_binding_path, "keybinds.ini"); }
const char* inputcfg_file() { return or_default(g_binding_path, "input.cfg"); }
const char* prefs_file() { return or_default(g_binding_path, "runtime_prefs.ini"); }

// input.ini beside the keyboard file of the two back ends with pad stores.
struct PadIni {
  // Wrapping the buffer in a struct lets the helpers return the path by value. A pointer into an
  // unnamed result is valid only until the end of the full expression, which is why callers that
  // use it more than once keep a local.
  char path[kPadBindsPathSize];
};
// Derived from the resolved keyboard file name, so the default "keybinds.ini" is used when no path
// was given. inputcfg_ini instead hands over the raw path, which may be null.
PadIni altkeys_ini() {
  PadIni p;
  path_sibling(keybinds_file(), "input.ini", p.path, sizeof p.path);
  return p;
}
PadIni inputcfg_ini() {
  PadIni p;
  input_ini_path(g_binding_path, p.path, sizeof p.path);
  return p;
}

// Both ends are inclusive. Callers pass 1..2 for the two-player stores and 1..kLauncherMaxPorts
// for the rest.
bool player_ok(int p, int lo, int hi) { return p >= lo && p <= hi; }

// The port of a 1-based player: its GUID ("" unless on a gamepad when
// gamepad_only), its device.
const char* port_guid(const LauncherModel* m, int player, bool gamepad_only) {
  // Neither m nor player is checked here, so callers validate both first. The result points into
  // the model's settings unless it is the empty literal.
  const int port = player - 1;
  if (gamepad_only && m->settings.device[port] != kLauncherDeviceGamepad) return "";
  return m->settings.pad_guid[port];
}

// Generic keybinds: action table and count of the profile.
const int* generic_table(const LauncherModel* m, int* count) {
  // Only a count of exactly 10 selects the shorter table. Other counts use kGeneric12 and are
  // clamped to 0..12 so that the caller's loop stays inside it: 8 stays 8, 20 becomes 12 and -1
  // becomes 0. Without a profile the count is 12.
  if (m->profile && m->profile->action_count == 10) {
    *count = 10;
    return kGeneric10;
  }
  *count = m->profile ? (m->profile->action_count < 12 ? m->profile->action_count : 12) : 12;
  if (*count < 0) *count = 0;
  return kGeneric12;
}

// Indexes the label array unchecked; player and action must already be in range.
void set_key_label(LauncherModel* m, int player, int action, int32_t code) {
  binds_key_label(code, m->key_labels[player - 1][action]);
}

// Reads the source back from the store instead of formatting the caller's arguments, so the label
// shows what the store now holds.
void set_settings_pad_label(LauncherModel* m, int player, int action) {
  int32_t kind = 0, index = 0, sign = 0;
  settings_input_pad_get(settings_file(), player - 1, action, &kind, &index, &sign);
  pad_source_label(kind, index, sign, m->pad_labels[player - 1][action]);
}

// Fills three texts per action: key slot 0, key slot 1 and the pad source. The pad text is looked
// up by the port's GUID whatever device the port is set to, and the loop is also capped by the
// size of the model's label rows.
void altkeys_labels(LauncherModel* m, int player) {
  const PadIni ini = altkeys_ini();
  for (int a = 0; a < kAltKeysActions && a < kLauncherMaxActions; ++a) {
    binds_key_label(altkeys_slot_get(keybinds_file(), player - 1, a, 0), m->key_labels[player - 1][a]);
    binds_key_label(altkeys_slot_get(keybinds_file(), player - 1, a, 1), m->alt_key_labels[player - 1][a]);
    altkeys_pads_label(ini.path, port_guid(m, player, false), a, m->pad_labels[player - 1][a], kLabel);
  }
}

}  // namespace

// A missing profile or id means the generic back end. The gamepad map id is not tested here, so
// that profile also gets kBindsGeneric and binds_uses_gamepadmap tells it apart.
BindsBackend binds_backend_of(const PlatformProfile* profile) {
  if (!profile || !profile->id) return kBindsGeneric;
  const char* id = profile->id;
  if (std::strcmp(id, kSettingsId) == 0) return kBindsSettings;
  if (std::strcmp(id, kBindsAltKeysId) == 0) return kBindsAltKeys;
  if (std::strcmp(id, kBindsInputCfgId) == 0) return kBindsInputCfg;
  if (std::strcmp(id, kBindsCamKeysId) == 0) return kBindsCamKeys;
  for (const char* p : kBindsPrefsKeysIds)
    if (std::strcmp(id, p) == 0) return kBindsPrefsKeys;
  return kBindsGeneric;
}

BindsBackend binds_backend(const LauncherModel* m) { return binds_backend_of(m ? m->profile : nullptr); }

bool binds_uses_prefskeys(const LauncherModel* m) { return binds_backend(m) == kBindsPrefsKeys; }

bool binds_uses_gamepadmap(const LauncherModel* m) {
  return m && m->profile && m->profile->id && std::strcmp(m->profile->id, kBindsGamepadMapId) == 0;
}

const char* binds_binding_path() { return g_binding_path; }
const char* binds_config_path() { return g_config_path; }
const char* binds_config_file() { return or_default(g_config_path, "config.ini"); }

// Must name the same file as altkeys_ini, or outside callers and the dispatch would work on
// different pad stores. The same holds for binds_inputcfg_pad_ini and inputcfg_ini.
void binds_altkeys_pad_ini(char* out, int capacity) { path_sibling(keybinds_file(), "input.ini", out, capacity); }

void binds_inputcfg_pad_ini(char* out, int capacity) { input_ini_path(g_binding_path, out, capacity); }

// The paths are stored before the null check, so a call without a model still sets them. The store
// must be loaded before the refresh calls, because labels are read from it.
void binds_load_all(LauncherModel* m, const char* config_path, const char* binding_path) {
  g_config_path = config_path;
  g_binding_path = binding_path;
  if (!m) return;
  switch (binds_backend(m)) {
    case kBindsSettings:
      settings_input_load(settings_file());
      break;
    case kBindsAltKeys:
      altkeys_load(keybinds_file());
      // The temporary returned by altkeys_ini lives until the call ends, so the path is valid only
      // during altkeys_pads_open.
      altkeys_pads_open(altkeys_ini().path);
      altkeys_load_pad_names(m);
      break;
    case kBindsInputCfg:
      inputcfg_load(inputcfg_file());
      inputcfg_pads_open(inputcfg_ini().path);
      break;
    case kBindsCamKeys: {
      camkeys_load(keybinds_file());
      int mouse = 0, crosshair = 0;
      camkeys_lightgun_get(keybinds_file(), &mouse, &crosshair);
      m->lightgun_mouse = mouse ? 1 : 0;
      m->lightgun_crosshair = crosshair ? 1 : 0;
      break;
    }
    case kBindsPrefsKeys:
      prefskeys_load(prefs_file());
      break;
    case kBindsGeneric:
      // The generic store is not given the binding path, unlike the other back ends.
      keybinds_load(nullptr);
      break;
  }
  binds_refresh_all_labels(m);
  binds_refresh_camera_labels(m);
  // Defaults go in first and keymap_read then works on the same array, so the order of these two
  // calls matters.
  hotkey_labels_default(m->hotkey_labels);
  keymap_read(binds_config_file(), m->hotkey_labels);
}

// Rebuilds one player's texts from the store. Players outside 1..kLauncherMaxPorts are ignored,
// and some back ends narrow the range further.
void binds_refresh_labels(LauncherModel* m, int player) {
  if (!m || !player_ok(player, 1, kLauncherMaxPorts)) return;
  const int p0 = player - 1;
  switch (binds_backend(m)) {
    case kBindsSettings:
      for (int a = 0; a < kSettingsInputButtons; ++a) {
        set_key_label(m, player, a, settings_input_key_get(settings_file(), p0, a));
        set_settings_pad_label(m, player, a);
      }
      break;
    case kBindsAltKeys:
      altkeys_labels(m, player);
      break;
    case kBindsCamKeys:
      for (int a = 0; a < kCamKeysButtons; ++a) set_key_label(m, player, a, camkeys_key_get(keybinds_file(), p0, a));
      break;
    case kBindsPrefsKeys:
      // prefskeys_key_get takes no player, so this store has one set of keys and only player 1
      // gets labels from it.
      if (player != 1) break;
      for (int a = 0; a < kPrefsKeysButtons; ++a) set_key_label(m, player, a, prefskeys_key_get(prefs_file(), a));
      break;
    case kBindsInputCfg: {
      const PadIni ini = inputcfg_ini();
      // The key text comes from set 0, slot 0 with no player involved, so every player row shows
      // the same keys. The pad text depends on the GUID of the player's port.
      for (int a = 0; a < kInputCfgInputs; ++a) {
        int32_t kind = 0, code = -1;
        inputcfg_get(inputcfg_file(), 0, a, 0, &kind, &code);
        inputcfg_label(kind, code, m->key_labels[p0][a], kLabel);
        inputcfg_pads_label(ini.path, port_guid(m, player, false), a, m->pad_labels[p0][a], kLabel);
      }
      break;
    }
    case kBindsGeneric: {
      if (!player_ok(player, 1, 2)) break;
      int count = 0;
      const int* table = generic_table(m, &count);
      // Labels are indexed by action but the store by button: with twelve actions, action 0 shows
      // button 8 and action 4 shows button 0.
      for (int a = 0; a < count; ++a) set_key_label(m, player, a, keybinds_key_get(p0, table[a]));
      if (binds_uses_gamepadmap(m)) {
        // The player's whole pad list is loaded once, then each action picks its entry through
        // gamepadmap_position_of_action, since list order and action order are separate.
        char list[kGamepadMapPositions][kGamepadMapNameSize];
        gamepadmap_load(p0, list);
        for (int a = 0; a < count && a < kGamepadMapPositions; ++a)
          gamepadmap_button_label(list[gamepadmap_position_of_action(a)], m->pad_labels[p0][a]);
      }
      break;
    }
  }
}

void binds_refresh_all_labels(LauncherModel* m) {
  for (int p = 1; p <= kLauncherMaxPorts; ++p) binds_refresh_labels(m, p);
}

void binds_refresh_camera_labels(LauncherModel* m) {
  if (!m || binds_backend(m) != kBindsCamKeys) return;
  for (int c = 0; c < kCamKeysCamera; ++c)
    binds_key_label(camkeys_camera_key_get(keybinds_file(), c), m->camera_key_labels[c]);
}

// Writes one key and updates its label. The input.cfg and alternate-key stores are forwarded first
// because they accept players up to kLauncherMaxPorts, while the rest stop at player 2. A rejected
// player or action returns before the label is touched, so store and label stay in agreement.
void binds_set_key(LauncherModel* m, int player, int action, int32_t code) {
  if (!m) return;
  const BindsBackend b = binds_backend(m);
  if (b == kBindsInputCfg) return inputcfg_bind_key(m, player, action, 0, 1, code);
  if (b == kBindsAltKeys) return altkeys_bind_key(m, player, action, 0, code);
  if (!player_ok(player, 1, 2) || action < 0) return;
  switch (b) {
    case kBindsCamKeys:
      if (action >= kCamKeysButtons) return;
      camkeys_key_set(keybinds_file(), player - 1, action, code);
      break;
    case kBindsSettings:
      if (action >= kSettingsInputButtons) return;
      settings_input_key_set(settings_file(), player - 1, action, code);
      break;
    case kBindsPrefsKeys:
      if (player != 1 || action >= kPrefsKeysButtons) return;
      prefskeys_key_set(prefs_file(), action, code);
      break;
    // Only the generic store arrives here, the two others not listed having returned above. Its
    // setter takes no path, and the change is saved by a separate call.
    default: {
      int count = 0;
      const int* table = generic_table(m, &count);
      if (action >= count) return;
      keybinds_key_set(player - 1, table[action], code);
      keybinds_save_default();
      break;
    }
  }
  set_key_label(m, player, action, code);
}

void altkeys_bind_key(LauncherModel* m, int player, int action, int slot, int32_t code) {
  if (!m || !player_ok(player, 1, kLauncherMaxPorts) || action < 0 || action >= kAltKeysActions) return;
  altkeys_slot_set(keybinds_file(), player - 1, action, slot, code);
  const int p0 = player - 1;
  // Rereads both slots of every action, not just the one set, so the player's whole row matches
  // the store afterwards.
  for (int a = 0; a < kAltKeysActions; ++a) {
    binds_key_label(altkeys_slot_get(keybinds_file(), p0, a, 0), m->key_labels[p0][a]);
    binds_key_label(altkeys_slot_get(keybinds_file(), p0, a, 1), m->alt_key_labels[p0][a]);
  }
}

void inputcfg_bind_key(LauncherModel* m, int player, int input, int slot, int kind, int32_t code) {
  if (!m || !player_ok(player, 1, kLauncherMaxPorts) || input < 0 || input >= kInputCfgInputs) return;
  // Kind 1 always goes to set 0. Other kinds go to set 1 only if the player's device is a gamepad,
  // so kind 2 from a keyboard player still lands in set 0.
  const bool pad = kind != 1 && m->settings.device[player - 1] == kLauncherDeviceGamepad;
  inputcfg_set(inputcfg_file(), pad ? 1 : 0, input, slot, kind, code);
  // The key set is shared between players, so one change can alter the text in every row.
  binds_refresh_all_labels(m);
}

// Stores one pad source. The two back ends with an input.ini file it under the port's GUID, so
// with an empty GUID they return without writing.
void binds_set_pad(LauncherModel* m, int player, int action, int kind, int index, int direction) {
  if (!m || !player_ok(player, 1, kLauncherMaxPorts) || action < 0) return;
  const int p0 = player - 1;
  switch (binds_backend(m)) {
    case kBindsAltKeys: {
      const char* guid = port_guid(m, player, false);
      if (action >= kAltKeysActions || !*guid) return;
      const PadIni ini = altkeys_ini();
      altkeys_pads_set_source(ini.path, guid, action, kind, index, direction);
      altkeys_pads_remember(ini.path, guid, m->pad_name[p0], -1);
      altkeys_pads_label(ini.path, guid, action, m->pad_labels[p0][action], kLabel);
      return;
    }
    case kBindsInputCfg: {
      const char* guid = port_guid(m, player, false);
      if (action >= kInputCfgInputs || !*guid) return;
      const PadIni ini = inputcfg_ini();
      inputcfg_pads_set_source(ini.path, guid, action, kind, index, direction);
      inputcfg_pads_remember(ini.path, guid, m->pad_name[p0], -1);
      // Translates the source for input.cfg, which folds the direction into the kind. Kind 1
      // becomes 2; kind 2 becomes 4 for a negative direction and 3 otherwise, so kind 2, index 1,
      // direction -1 is stored as 4 with code 1. Any other kind keeps 0 and -1.
      int32_t cfg_kind = 0, cfg_code = -1;
      if (kind == 1) {
        cfg_kind = 2;
        cfg_code = index;
      } else if (kind == 2) {
        cfg_kind = direction < 0 ? 4 : 3;
        cfg_code = index;
      }
      inputcfg_set(inputcfg_file(), 1, action, 0, cfg_kind, cfg_code);
      inputcfg_pads_label(ini.path, guid, action, m->pad_labels[p0][action], kLabel);
      return;
    }
    case kBindsSettings:
      if (!player_ok(player, 1, 2) || action >= kSettingsInputButtons) return;
      settings_input_pad_set(settings_file(), p0, action, kind, index, direction);
      set_settings_pad_label(m, player, action);
      return;
    case kBindsGeneric:
      // Other generic profiles have no pad store here, so the request is dropped.
      if (binds_uses_gamepadmap(m) && player_ok(player, 1, 2)) gamepadmap_bind_pad(m, p0, action, kind, index, direction);
      return;
    default:
      return;
  }
}

// Restores defaults for one player, or for the whole key set where the store does not separate
// players, then rereads the labels.
void binds_reset_defaults(LauncherModel* m, int player) {
  if (!m || !player_ok(player, 1, kLauncherMaxPorts)) return;
  const int p0 = player - 1;
  const BindsBackend b = binds_backend(m);
  if (b == kBindsInputCfg) {
    // Passing true yields a GUID only while the port is set to a gamepad. That decides which half
    // is reset: the pad store and set 1, or set 0 alone, never both.
    const char* guid = port_guid(m, player, true);
    if (*guid) {
      inputcfg_pads_reset(inputcfg_ini().path, guid);
      inputcfg_reset(inputcfg_file(), 1);
    } else {
      inputcfg_reset(inputcfg_file(), 0);
    }
    binds_refresh_all_labels(m);
    return;
  }
  if (b == kBindsAltKeys) {
    const char* guid = port_guid(m, player, false);
    // A port with a GUID resets its pad sources and leaves the keys alone; without one the
    // player's keys are reset. The device setting plays no part here.
    if (*guid) altkeys_pads_reset(altkeys_ini().path, guid);
    else altkeys_reset_player(keybinds_file(), p0);
    binds_refresh_labels(m, player);
    return;
  }
  if (!player_ok(player, 1, 2)) return;
  switch (b) {
    case kBindsCamKeys:
      camkeys_reset_player(keybinds_file(), p0);
      break;
    case kBindsSettings:
      settings_input_reset_player(settings_file(), p0);
      break;
    case kBindsPrefsKeys:
      // Player 2 must not trigger this, as the reset covers the single key set that belongs to
      // player 1.
      if (player == 1) prefskeys_reset(prefs_file());
      break;
    default:
      keybinds_reset_player(p0);
      keybinds_save_default();
      if (binds_uses_gamepadmap(m)) gamepadmap_reset(p0);
      break;
  }
  binds_refresh_labels(m, player);
}

// The same text goes to the config file and to the label, so both agree without a reread. This
// works for every back end, as hotkeys lie outside the dispatch.
void binds_set_hotkey(LauncherModel* m, int id, int32_t keycode, uint16_t mods) {
  if (!m || id < 0 || id >= kHotkeyCount) return;
  char text[kHotkeyTextSize];
  hotkey_text(keycode, mods, text);
  ini_set_value(binds_config_file(), kKeyMapSection, hotkey_name(id), text);
  // An empty label is an unbound hotkey; the hotkey card shows "(unbound)".
  launcher_copy_text(m->hotkey_labels[id], sizeof m->hotkey_labels[id], text);
}

void binds_set_camera_key(LauncherModel* m, int camera_action, int32_t scancode) {
  if (!m || binds_backend(m) != kBindsCamKeys || camera_action < 0 || camera_action >= kCamKeysCamera) return;
  camkeys_camera_key_set(keybinds_file(), camera_action, scancode);
  binds_key_label(scancode, m->camera_key_labels[camera_action]);
}

void binds_reset_camera_keys(LauncherModel* m) {
  if (!m || binds_backend(m) != kBindsCamKeys) return;
  camkeys_camera_keys_reset(keybinds_file());
  binds_refresh_camera_labels(m);
}

// Takes no model, so the caller keeps lightgun_mouse and lightgun_crosshair in step itself.
void camkeys_lightgun_store(int mouse, int crosshair) { camkeys_lightgun_set(keybinds_file(), mouse, crosshair); }

// port is 0-based here, unlike the player arguments elsewhere. The port itself is skipped, so a
// pad never counts as taken by its own holder, and ports set to another device are ignored even if
// they still carry the GUID.
bool binds_gamepad_taken(const LauncherModel* m, int port, const char* guid) {
  if (!m || !guid || !*guid) return false;
  for (int p = 0; p < kLauncherMaxPorts; ++p) {
    if (p == port || m->settings.device[p] != kLauncherDeviceGamepad) continue;
    if (std::strcmp(m->settings.pad_guid[p], guid) == 0) return true;
  }
  return false;
}

// Clears only the paths, after which the default file names apply. What the stores have already
// loaded stays in memory.
void binds_dispatch_reset() {
  g_binding_path = nullptr;
  g_config_path = nullptr;
}
