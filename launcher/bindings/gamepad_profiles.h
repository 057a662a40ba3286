// Per-pad profiles of the back ends that remember each gamepad by its GUID,
// and the config.ini gamepad map:
// - gamepadmap_: [GamepadMap] Controls / ControlsP2 hold twelve pad-button
//   names per player; [Controller.<GUID>] keeps a pad's list, deadzone and
//   name.
// - altkeys_ and inputcfg_: the input.ini stores beside their keyboard files.
// The per-frame syncs, the hand-over store and every profile operation return
// at once under a profile that does not select their back end.
//
// Main thread only.
#pragma once
#include <cstdint>

struct LauncherModel;
struct GamepadInfo;

constexpr int kGamepadMapPositions = 12;
constexpr int kGamepadMapNameSize = 48;  // 47 characters + terminator
constexpr int kPadNameSize = 64;
constexpr int kGamepadMapDefaultDeadzone = 10;

// "Controller", "Controller <guid>" (shorter than 8) or "Controller …<last 8>".
void controller_fallback_name(const char* guid, char out[kPadNameSize]);

// Players 0 and 1.
void gamepadmap_load(int player, char list[kGamepadMapPositions][kGamepadMapNameSize]);
void gamepadmap_store(int player, const char list[kGamepadMapPositions][kGamepadMapNameSize]);
void gamepadmap_reset(int player);
void gamepadmap_bind_pad(LauncherModel* m, int player, int action, int kind, int index, int direction);
void gamepadmap_button_label(const char* name, char out[32]);
// The list position an action 0..11 uses; -1 outside.
int gamepadmap_position_of_action(int action);
// One key of the pad's [Controller.<GUID>] section; 1 for a non-empty value.
int gamepadmap_profile_get(const char* guid, const char* key, char* out, int size);
// Players 1 and 2.
void gamepadmap_profile_save(LauncherModel* m, int player);
void gamepadmap_profile_rename(LauncherModel* m, int player, const char* name);
void gamepadmap_profile_forget(LauncherModel* m, int player);
void gamepadmap_profile_apply(LauncherModel* m, int player);
bool gamepadmap_profile_exists(LauncherModel* m, int player);
void gamepadmap_sync_pads(LauncherModel* m, const GamepadInfo* pads, int count);

void altkeys_load_pad_names(LauncherModel* m);
void altkeys_sync_pads(LauncherModel* m, const GamepadInfo* pads, int count);
void altkeys_store_pads(LauncherModel* m, const GamepadInfo* pads, int count);
void altkeys_profile_apply(LauncherModel* m, int port);
// Players 1..8.
void altkeys_profile_save(LauncherModel* m, int player);
void altkeys_profile_rename(LauncherModel* m, int player, const char* name);
void altkeys_profile_forget(LauncherModel* m, int player);
void altkeys_keys_save(LauncherModel* m, int player);
int altkeys_known_pad_count();
bool altkeys_known_pad_at(int index, char* guid, int guid_size, char* name, int name_size);
bool altkeys_pad_has_custom_name(const char* guid);

void inputcfg_profile_save(LauncherModel* m, int player);
void inputcfg_profile_rename(LauncherModel* m, int player, const char* name);
void inputcfg_profile_forget(LauncherModel* m, int player);
