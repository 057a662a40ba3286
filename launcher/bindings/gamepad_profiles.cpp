/*
 * Keeps each player's controller choice, button list, deadzone and display name in step between
 * the launcher model and the stored per-pad profiles. Three storage schemes are served: a button
 * list with per-GUID sections in the config file, and two pad stores reached through a shared
 * table of function pointers. Apply calls carry stored values into the model, save calls carry
 * them back, and the sync calls match ports with the connected pads. Nothing is cached here, so
 * each operation reads the file or store again. Most calls do nothing unless their own back end is
 * active. Button list functions count players from 0, while the profile functions count from 1.
 */
#include "launcher/bindings/gamepad_profiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/text_trim.h"
#include "launcher/bindings/altkeys_file.h"
#include "launcher/bindings/binds_dispatch.h"
#include "launcher/bindings/ini_lines.h"
#include "launcher/bindings/pad_forwarders.h"
#include "launcher/launcher_gamepads.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_options.h"
#include "launcher/launcher_ports.h"

namespace {

constexpr const char* kMapSection = "GamepadMap";
// Doubles as the fallback for positions the config line leaves out, so the order here must agree
// with the order of names in that line.
const char* const kDefaultList[kGamepadMapPositions] = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start",
                                                        "B",      "A",        "Y",        "X",         "Lb",   "Rb"};
// Maps an action number to its place in the stored list, which is ordered differently. Action 4
// goes to position 6 (default B), action 10 to position 5 (Start) and action 11 to position 4
// (Back).
constexpr int kActionPosition[kGamepadMapPositions] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

// A null source is stored as an empty string, so callers need no check of their own.
void copy(char* dst, int cap, const char* src) { launcher_copy_text(dst, size_t(cap), src ? src : ""); }

// The generic word "Gamepad" counts as no name, which lets a stored or generated name take its
// place.
bool no_name(const char* name) { return !name || !*name || std::strcmp(name, "Gamepad") == 0; }

bool is_gamepad_port(const LauncherModel* m, int port) {
  return m->settings.device[port] == kLauncherDeviceGamepad;
}

// Takes the 0-based player. Any value but 0 gives the second key, so callers check the range
// first.
const char* list_key(int player) { return player == 0 ? "Controls" : "ControlsP2"; }

std::string join(const char list[kGamepadMapPositions][kGamepadMapNameSize]) {
  std::string out;
  for (int i = 0; i < kGamepadMapPositions; ++i) {
    if (i) out += ", ";
    out += list[i];
  }
  // 767 characters and the terminator just fill the 768-byte buffers the profile functions read
  // lists into.
  if (out.size() > 767) out.resize(767);
  return out;
}

// Readers and writers of a profile both build the section name here, so a GUID too long for the
// buffer is cut the same way on both sides.
void section_of(const char* guid, char out[96]) { std::snprintf(out, 96, "Controller.%s", guid); }

int clamp_deadzone(int v) { return v < 0 ? 0 : (v > 100 ? 100 : v); }

// The result points into the caller's array and lives only as long as it. An empty GUID matches
// nothing, so a port without a pad is never paired with a device that reports no GUID.
const GamepadInfo* listed(const GamepadInfo* pads, int count, const char* guid) {
  if (!pads || !guid || !*guid) return nullptr;
  for (int i = 0; i < count; ++i)
    if (std::strcmp(pads[i].guid, guid) == 0) return &pads[i];
  return nullptr;
}

// Wrapping the path in a struct lets it be returned by value, with no static buffer to share.
struct Ini {
  char path[kPadBindsPathSize];
};
Ini altkeys_ini() {
  Ini i;
  binds_altkeys_pad_ini(i.path, sizeof i.path);
  return i;
}

bool altkeys_on(const LauncherModel* m) { return m && binds_backend(m) == kBindsAltKeys; }

// The 1-based player's port holding a GUID, or -1.
int port_with_guid(const LauncherModel* m, int player, int max_player) {
  // The limit is the caller's: 2 for the button list, which has two players, and kLauncherMaxPorts
  // for the pad stores. Player 2 gives port 1, or -1 if that port has no GUID.
  if (player < 1 || player > max_player) return -1;
  return m->settings.pad_guid[player - 1][0] ? player - 1 : -1;
}

// Several ports can hold the same GUID, so all of them are checked and each gamepad port that
// matches goes back to the keyboard. The GUID is copied first, so the comparison stays valid even
// if the caller passed text from one of the ports being reassigned.
void forget_everywhere(LauncherModel* m, const char* guid_in) {
  const std::string guid = guid_in;
  for (int p = 0; p < kLauncherMaxPorts; ++p)
    if (is_gamepad_port(m, p) && guid == m->settings.pad_guid[p]) launcher_assign_device(m, p, kLauncherDeviceKeyboard, -1, nullptr, nullptr);
  binds_refresh_all_labels(m);
}

// The two back ends whose pads live in an input.ini store share their
// profile operations; only the store they reach differs.
struct PadStoreOps {
  // Operations are refused unless this is the model's active back end, which keeps one back end's
  // page from writing to the other's store.
  BindsBackend backend;
  void (*ini)(char* out, int capacity);
  void (*store)(const char* path, const char* guid, const char* name, int custom, int deadzone);
  void (*rename)(const char* path, const char* guid, const char* name);
  void (*forget)(const char* path, const char* guid);
  int (*has_custom_name)(const char* path, const char* guid);
};

// The initialisers are positional, so their order must follow the fields of PadStoreOps. Several
// of the functions share a signature shape, and a swap of those would still compile.
const PadStoreOps kAltKeysStore = {kBindsAltKeys, binds_altkeys_pad_ini, altkeys_pads_store, altkeys_pads_rename,
                                   altkeys_pads_forget, altkeys_pads_has_custom_name};
const PadStoreOps kInputCfgStore = {kBindsInputCfg, binds_inputcfg_pad_ini, inputcfg_pads_store, inputcfg_pads_rename,
                                    inputcfg_pads_forget, inputcfg_pads_has_custom_name};

// The port of a player (1..8) holding a GUID under the store's back end, or -1.
int store_port(const LauncherModel* m, const PadStoreOps& s, int player) {
  if (!m || binds_backend(m) != s.backend) return -1;
  return port_with_guid(m, player, kLauncherMaxPorts);
}

// Returns true only when something was stored, which tells the caller to refresh its labels. A
// missing or generic name is replaced by one built from the GUID, and that name also goes back
// into the model so screen and store agree.
bool store_profile_save(LauncherModel* m, const PadStoreOps& s, int player) {
  const int port = store_port(m, s, player);
  if (port < 0 || !is_gamepad_port(m, port)) return false;
  char ini[kPadBindsPathSize];
  s.ini(ini, sizeof ini);
  const char* guid = m->settings.pad_guid[port];
  char name[kPadNameSize];
  if (no_name(m->pad_name[port])) controller_fallback_name(guid, name);
  else copy(name, sizeof name, m->pad_name[port]);
  // The custom-name flag is read from the store and written back unchanged, so saving a deadzone
  // does not turn a user's chosen name into an ordinary one.
  s.store(ini, guid, name, s.has_custom_name(ini, guid), clamp_deadzone(m->settings.deadzone[port]));
  copy(m->pad_name[port], kPadNameSize, name);
  return true;
}

void store_profile_rename(LauncherModel* m, const PadStoreOps& s, int player, const char* name) {
  const int port = store_port(m, s, player);
  if (port < 0 || !name || !*name) return;
  char ini[kPadBindsPathSize];
  s.ini(ini, sizeof ini);
  s.rename(ini, m->settings.pad_guid[port], name);
  copy(m->pad_name[port], kPadNameSize, name);
}

void store_profile_forget(LauncherModel* m, const PadStoreOps& s, int player) {
  const int port = store_port(m, s, player);
  if (port < 0) return;
  char ini[kPadBindsPathSize];
  s.ini(ini, sizeof ini);
  // The GUID must be copied before the ports are reassigned, because the model's own field may
  // change while it is still needed for comparison.
  const std::string guid = m->settings.pad_guid[port];
  s.forget(ini, guid.c_str());
  forget_everywhere(m, guid.c_str());
}

}  // namespace

// Uses the last eight characters of the GUID, after an ellipsis, to tell nameless pads apart.
// "030000005e04" ends in "00005e04", "abc12" is short enough to appear whole, and a null or empty
// GUID gives plain "Controller".
void controller_fallback_name(const char* guid, char out[kPadNameSize]) {
  const size_t n = guid ? std::strlen(guid) : 0;
  if (n == 0) std::snprintf(out, kPadNameSize, "Controller");
  else if (n < 8) std::snprintf(out, kPadNameSize, "Controller %s", guid);
  else std::snprintf(out, kPadNameSize, "Controller \xE2\x80\xA6%s", guid + n - 8);
}

// ---- Gamepad map ----

void gamepadmap_load(int player, char list[kGamepadMapPositions][kGamepadMapNameSize]) {
  // Defaults go in first, so an unreadable file, a missing key or a player outside 0..1 still
  // yields a full list.
  for (int i = 0; i < kGamepadMapPositions; ++i) copy(list[i], kGamepadMapNameSize, kDefaultList[i]);
  if (player < 0 || player > 1) return;
  std::vector<std::string> lines;
  if (ini_read_lines(binds_config_file(), &lines) != kIniReadOk) return;
  ini_each_key(lines, kMapSection, false, [&](const char* key, char* value) {
    if (!str_ieq(key, list_key(player))) return true;
    // Cuts a trailing remark off the value before it is split, otherwise it would become part of
    // the last name.
    if (char* hash = std::strchr(value, '#')) *hash = '\0';
    int pos = 0;
    char* piece = value;
    // Splits in place at the commas. An empty piece overwrites the default and means unbound,
    // while positions after the last piece keep theirs: "DpadUp, , A" sets 0 to DpadUp, clears 1,
    // sets 2 to A and leaves 3 to 11 at their defaults. Pieces beyond the twelfth are ignored.
    while (pos < kGamepadMapPositions) {
      char* comma = std::strchr(piece, ',');
      if (comma) *comma = '\0';
      copy(list[pos++], kGamepadMapNameSize, cfg_line_trim(piece));
      if (!comma) break;
      piece = comma + 1;
    }
    return false;  // only the first matching line counts
  });
}

// The list is one config value, so changing a single button means loading all positions, editing
// one and storing them all again.
void gamepadmap_store(int player, const char list[kGamepadMapPositions][kGamepadMapNameSize]) {
  if (player < 0 || player > 1) return;
  ini_set_value(binds_config_file(), kMapSection, list_key(player), join(list).c_str());
}

void gamepadmap_reset(int player) {
  char list[kGamepadMapPositions][kGamepadMapNameSize];
  for (int i = 0; i < kGamepadMapPositions; ++i) copy(list[i], kGamepadMapNameSize, kDefaultList[i]);
  gamepadmap_store(player, list);
}

int gamepadmap_position_of_action(int action) {
  return (action >= 0 && action < kGamepadMapPositions) ? kActionPosition[action] : -1;
}

// Kind 0 unbinds, kind 1 takes a button index from 0 to 14, and kind 2 accepts only index 4 or 5
// with a direction that is not negative, giving L2 or R2. For example, action 4 with kind 1 and
// index 0 writes "A" at list position 6.
void gamepadmap_bind_pad(LauncherModel* m, int player, int action, int kind, int index, int direction) {
  static const char* const kButtons[15] = {"A",  "B",  "X",  "Y",      "Back",     "Guide",    "Start",    "L3",
                                           "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};
  if (!m || player < 0 || player > 1 || action < 0 || action >= kGamepadMapPositions) return;
  // Null means the input cannot be expressed in the list, and the binding is then left alone. An
  // empty string is different: it is a valid result that clears the binding.
  const char* name = nullptr;
  if (kind == 0) name = "";
  else if (kind == 1 && index >= 0 && index < 15) name = kButtons[index];
  else if (kind == 2 && direction >= 0 && index == 4) name = "L2";
  else if (kind == 2 && direction >= 0 && index == 5) name = "R2";
  if (!name) return;
  char list[kGamepadMapPositions][kGamepadMapNameSize];
  gamepadmap_load(player, list);
  copy(list[kActionPosition[action]], kGamepadMapNameSize, name);
  gamepadmap_store(player, list);
  // Updates just this label in the model, so the new binding shows without a full refresh.
  gamepadmap_button_label(name, m->pad_labels[player][action]);
}

// Both spellings of the shoulder buttons, such as "L1" and "Lb", give the same label. A name not
// in the table is shown as written, so a hand-edited entry stays visible.
void gamepadmap_button_label(const char* name, char out[32]) {
  struct Row {
    const char* name;
    const char* label;
  };
  static const Row kRows[] = {{"DpadUp", "D-Pad Up"}, {"DpadDown", "D-Pad Down"}, {"DpadLeft", "D-Pad Left"},
                              {"DpadRight", "D-Pad Right"}, {"Back", "Back"},   {"Guide", "Guide"},
                              {"Start", "Start"},       {"L1", "L1"},           {"Lb", "L1"},
                              {"R1", "R1"},             {"Rb", "R1"},           {"L2", "L2"},
                              {"R2", "R2"},             {"L3", "L3"},           {"R3", "R3"}};
  if (!name || !*name) return copy(out, 32, "(unbound)");
  for (const Row& r : kRows)
    if (str_ieq(name, r.name)) return copy(out, 32, r.label);
  copy(out, 32, name);
}

// Returns 1 only for a value that is not empty, so a blanked key reads the same as a missing one.
// Forgetting a profile depends on this. The output is emptied first and stays a valid string on
// failure.
int gamepadmap_profile_get(const char* guid, const char* key, char* out, int size) {
  if (out && size > 0) out[0] = '\0';
  if (!guid || !*guid || !key || !out || size <= 0) return 0;
  char section[96];
  section_of(guid, section);
  std::vector<std::string> lines;
  if (ini_read_lines(binds_config_file(), &lines) != kIniReadOk) return 0;
  int found = 0;
  ini_each_key(lines, section, true, [&](const char* k, char* value) {
    if (!str_ieq(k, key)) return true;
    copy(out, size, value);
    found = out[0] != '\0';
    return false;
  });
  return found;
}

// Snapshots the player's live button list into the section of the pad held by that port, along
// with the deadzone.
void gamepadmap_profile_save(LauncherModel* m, int player) {
  if (!m || !binds_uses_gamepadmap(m)) return;
  const int port = port_with_guid(m, player, 2);
  if (port < 0) return;
  char section[96], dz[16];
  section_of(m->settings.pad_guid[port], section);
  char list[kGamepadMapPositions][kGamepadMapNameSize];
  gamepadmap_load(port, list);
  ini_set_value(binds_config_file(), section, "Controls", join(list).c_str());
  std::snprintf(dz, sizeof dz, "%d", clamp_deadzone(m->settings.deadzone[port]));
  ini_set_value(binds_config_file(), section, "Deadzone", dz);
  // An empty model name is not written, so it cannot wipe out a name stored earlier.
  if (m->pad_name[port][0]) ini_set_value(binds_config_file(), section, "Name", m->pad_name[port]);
}

void gamepadmap_profile_rename(LauncherModel* m, int player, const char* name) {
  if (!m || !binds_uses_gamepadmap(m) || !name || !*name) return;
  const int port = port_with_guid(m, player, 2);
  if (port < 0) return;
  char section[96];
  section_of(m->settings.pad_guid[port], section);
  ini_set_value(binds_config_file(), section, "Name", name);
  ini_set_value(binds_config_file(), section, "NameCustom", "1");
  copy(m->pad_name[port], kPadNameSize, name);
}

// Blanks the pad's stored values, after which the lookups treat them as absent. The port keeps its
// pad, and the live button list stays as it is.
void gamepadmap_profile_forget(LauncherModel* m, int player) {
  if (!m || !binds_uses_gamepadmap(m)) return;
  const int port = port_with_guid(m, player, 2);
  if (port < 0) return;
  char section[96];
  section_of(m->settings.pad_guid[port], section);
  for (const char* key : {"Controls", "Name", "Deadzone"}) ini_set_value(binds_config_file(), section, key, "");
  ini_set_value(binds_config_file(), section, "NameCustom", "0");
}

// The reverse of saving. The stored list is copied as text into the live line, and without one the
// live line stays unchanged. The deadzone, however, is always set, falling back to the default.
// The labels come last because they must reflect the list just written.
void gamepadmap_profile_apply(LauncherModel* m, int player) {
  if (!m || !binds_uses_gamepadmap(m)) return;
  const int port = port_with_guid(m, player, 2);
  if (port < 0) return;
  const char* guid = m->settings.pad_guid[port];
  char value[768];
  if (gamepadmap_profile_get(guid, "Controls", value, sizeof value))
    ini_set_value(binds_config_file(), kMapSection, list_key(port), value);
  char dz[32];
  m->settings.deadzone[port] = gamepadmap_profile_get(guid, "Deadzone", dz, sizeof dz)
                                   ? clamp_deadzone(std::atoi(dz))
                                   : kGamepadMapDefaultDeadzone;
  char name[kPadNameSize];
  if (gamepadmap_profile_get(guid, "Name", name, sizeof name)) copy(m->pad_name[port], kPadNameSize, name);
  binds_refresh_labels(m, player);
}

// A list or a name is enough to count as a profile; a stored deadzone alone is not.
bool gamepadmap_profile_exists(LauncherModel* m, int player) {
  if (!m || !binds_uses_gamepadmap(m)) return false;
  const int port = port_with_guid(m, player, 2);
  if (port < 0) return false;
  char value[768];
  return gamepadmap_profile_get(m->settings.pad_guid[port], "Controls", value, sizeof value) ||
         gamepadmap_profile_get(m->settings.pad_guid[port], "Name", value, sizeof value);
}

// Works in two passes: gamepad ports without a GUID first receive a connected pad and its profile,
// then names and instance ids are refreshed for both ports, including those just filled.
void gamepadmap_sync_pads(LauncherModel* m, const GamepadInfo* pads, int count) {
  if (!m || !binds_uses_gamepadmap(m)) return;
  if (pads && count > 0) {
    for (int port = 0; port < 2; ++port) {
      if (!is_gamepad_port(m, port) || m->settings.pad_guid[port][0]) continue;
      const int other = 1 - port;
      for (int i = 0; i < count; ++i) {
        if (!pads[i].guid[0]) continue;
        // Skips a pad the other port already holds. The test is by GUID, so two devices reporting
        // the same GUID are not spread over both ports here.
        if (is_gamepad_port(m, other) && std::strcmp(m->settings.pad_guid[other], pads[i].guid) == 0) continue;
        launcher_assign_device(m, port, kLauncherDeviceGamepad, pads[i].instance_id, pads[i].name, pads[i].guid);
        // The profile call counts players from 1, hence the added one.
        gamepadmap_profile_apply(m, port + 1);
        break;
      }
    }
  }
  for (int port = 0; port < 2; ++port) {
    if (!is_gamepad_port(m, port) || !m->settings.pad_guid[port][0]) continue;
    const GamepadInfo* pad = listed(pads, count, m->settings.pad_guid[port]);
    char name[kPadNameSize];
    // A stored name wins over the one the device reports, so a rename survives reconnecting.
    if (gamepadmap_profile_get(m->settings.pad_guid[port], "Name", name, sizeof name)) copy(m->pad_name[port], kPadNameSize, name);
    else if (pad) copy(m->pad_name[port], kPadNameSize, pad->name);
    if (pad) m->pad_instance[port] = pad->instance_id;
  }
}

// ---- Alternate keys ----

void altkeys_load_pad_names(LauncherModel* m) {
  if (!altkeys_on(m)) return;
  const Ini ini = altkeys_ini();
  for (int port = 0; port < kLauncherMaxPorts; ++port) {
    const char* guid = m->settings.pad_guid[port];
    if (!is_gamepad_port(m, port) || !guid[0] || m->pad_name[port][0]) continue;
    char name[kPadNameSize];
    altkeys_pads_name(ini.path, guid, name, sizeof name);
    if (no_name(name)) controller_fallback_name(guid, name);
    copy(m->pad_name[port], kPadNameSize, name);
  }
}

// Handles ports up to the player count. A port without a GUID gets a device and is then left until
// the next call; a port with one has its name and instance id brought up to date.
void altkeys_sync_pads(LauncherModel* m, const GamepadInfo* pads, int count) {
  if (!altkeys_on(m)) return;
  const Ini ini = altkeys_ini();
  const int players = launcher_player_count(m);
  for (int port = 0; port < players && port < kLauncherMaxPorts; ++port) {
    if (!is_gamepad_port(m, port)) continue;
    if (!m->settings.pad_guid[port][0]) {
      if (pads && count > 0) {
        // The first pad is the fallback: if every listed pad is taken or lacks a GUID, the port is
        // still given this one.
        const GamepadInfo* pick = &pads[0];
        for (int i = 0; i < count; ++i) {
          if (pads[i].guid[0] && !binds_gamepad_taken(m, port, pads[i].guid)) {
            pick = &pads[i];
            break;
          }
        }
        launcher_assign_device(m, port, kLauncherDeviceGamepad, pick->instance_id, pick->name, pick->guid);
      } else {
        char guid[kPadBindsGuidSize], name[kPadNameSize];
        // With nothing connected, the port takes the first remembered pad that is not in use, so
        // its saved settings can still be shown and edited.
        for (int i = 0; altkeys_pads_at(ini.path, i, guid, sizeof guid, name, sizeof name); ++i) {
          if (binds_gamepad_taken(m, port, guid)) continue;
          if (no_name(name)) controller_fallback_name(guid, name);
          // A pad known only from the store is not connected.
          launcher_assign_device(m, port, kLauncherDeviceGamepad, -1, name, guid);
          break;
        }
      }
      continue;
    }
    const char* guid = m->settings.pad_guid[port];
    const GamepadInfo* pad = listed(pads, count, guid);
    char stored[kPadNameSize];
    altkeys_pads_name(ini.path, guid, stored, sizeof stored);
    if (pad) {
      m->pad_instance[port] = pad->instance_id;
      // A custom name outranks the device's own. Otherwise the reported name is adopted, unless it
      // is blank or generic.
      if (altkeys_pads_has_custom_name(ini.path, guid)) {
        if (stored[0]) copy(m->pad_name[port], kPadNameSize, stored);
      } else if (!no_name(pad->name)) {
        // Compares only as many characters as the model can hold. Otherwise a longer device name
        // would differ from its shortened copy on each sync and cause a store write every time.
        const bool changed = std::strncmp(m->pad_name[port], pad->name, kPadNameSize - 1) != 0;
        copy(m->pad_name[port], kPadNameSize, pad->name);
        if (changed) altkeys_pads_remember(ini.path, guid, m->pad_name[port], -1);
      }
    } else {
      if (!no_name(stored)) copy(m->pad_name[port], kPadNameSize, stored);
      else if (no_name(m->pad_name[port])) controller_fallback_name(guid, m->pad_name[port]);
      // Clears the instance id so the port does not keep pointing at a device that has gone.
      m->pad_instance[port] = -1;
    }
  }
}

// Unlike the sync, this covers all ports regardless of player count and writes each gamepad port's
// pad to the store, first assigning a device where none is set.
void altkeys_store_pads(LauncherModel* m, const GamepadInfo* pads, int count) {
  if (!altkeys_on(m)) return;
  const Ini ini = altkeys_ini();
  for (int port = 0; port < kLauncherMaxPorts; ++port) {
    if (!is_gamepad_port(m, port)) continue;
    if (!m->settings.pad_guid[port][0]) {
      if (!pads || count <= 0) continue;
      const GamepadInfo* pick = &pads[0];
      // Port 0 takes the first pad. A later port looks for one not held by a lower port, and falls
      // back to the first pad if there is none.
      if (port > 0) {
        for (int i = 0; i < count; ++i) {
          bool held = false;
          for (int q = 0; q < port; ++q)
            held = held || (is_gamepad_port(m, q) && std::strcmp(m->settings.pad_guid[q], pads[i].guid) == 0);
          if (!held) {
            pick = &pads[i];
            break;
          }
        }
      }
      launcher_assign_device(m, port, kLauncherDeviceGamepad, pick->instance_id, pick->name, pick->guid);
      // A device without a GUID leaves nothing to file the profile under.
      if (!m->settings.pad_guid[port][0]) continue;
    }
    const char* guid = m->settings.pad_guid[port];
    const int custom = altkeys_pads_has_custom_name(ini.path, guid);
    char name[kPadNameSize];
    // A custom name is read back from the store and written again rather than taken from the
    // model. Without one, the connected device's name is preferred, then the model's, then one
    // made from the GUID.
    if (custom) {
      altkeys_pads_name(ini.path, guid, name, sizeof name);
      if (!name[0]) controller_fallback_name(guid, name);
    } else {
      if (no_name(m->pad_name[port])) controller_fallback_name(guid, name);
      else copy(name, sizeof name, m->pad_name[port]);
      const GamepadInfo* pad = listed(pads, count, guid);
      if (pad && pad->name[0]) {
        copy(name, sizeof name, pad->name);
        copy(m->pad_name[port], kPadNameSize, pad->name);
        m->pad_instance[port] = pad->instance_id;
      }
    }
    altkeys_pads_store(ini.path, guid, name, custom, clamp_deadzone(m->settings.deadzone[port]));
  }
}

// Takes a port counted from 0, unlike its neighbours, and pulls it into 0..7: -3 acts as 0 and 12
// as 7.
void altkeys_profile_apply(LauncherModel* m, int port) {
  if (!altkeys_on(m)) return;
  port = port < 0 ? 0 : (port > 7 ? 7 : port);
  const char* guid = m->settings.pad_guid[port];
  if (!is_gamepad_port(m, port) || !guid[0]) return;
  const Ini ini = altkeys_ini();
  char name[kPadNameSize];
  altkeys_pads_name(ini.path, guid, name, sizeof name);
  if (!no_name(name)) copy(m->pad_name[port], kPadNameSize, name);
  m->settings.deadzone[port] = altkeys_pads_deadzone(ini.path, guid);
  binds_refresh_labels(m, port + 1);
}

void altkeys_profile_save(LauncherModel* m, int player) {
  if (store_profile_save(m, kAltKeysStore, player)) binds_refresh_labels(m, player);
}

void altkeys_profile_rename(LauncherModel* m, int player, const char* name) {
  store_profile_rename(m, kAltKeysStore, player, name);
}

void altkeys_profile_forget(LauncherModel* m, int player) { store_profile_forget(m, kAltKeysStore, player); }

void altkeys_keys_save(LauncherModel* m, int player) {
  if (!altkeys_on(m)) return;
  // Falls back to a file name relative to the working directory when no binding path is set.
  altkeys_flush(binds_binding_path() && *binds_binding_path() ? binds_binding_path() : "keybinds.ini");
  binds_refresh_labels(m, player);
}

// The temporary holding the path lives until the end of the full expression, so the pointer stays
// valid throughout the call. The active back end is not checked.
int altkeys_known_pad_count() { return altkeys_pads_count(altkeys_ini().path); }

bool altkeys_known_pad_at(int index, char* guid, int guid_size, char* name, int name_size) {
  return altkeys_pads_at(altkeys_ini().path, index, guid, guid_size, name, name_size) != 0;
}

bool altkeys_pad_has_custom_name(const char* guid) {
  return guid && *guid && altkeys_pads_has_custom_name(altkeys_ini().path, guid) != 0;
}

// ---- input.cfg ----

void inputcfg_profile_save(LauncherModel* m, int player) {
  // Refreshes the labels of all players, where the alternate-keys save refreshes only the one
  // concerned.
  if (store_profile_save(m, kInputCfgStore, player)) binds_refresh_all_labels(m);
}

void inputcfg_profile_rename(LauncherModel* m, int player, const char* name) {
  store_profile_rename(m, kInputCfgStore, player, name);
}

void inputcfg_profile_forget(LauncherModel* m, int player) { store_profile_forget(m, kInputCfgStore, player); }
