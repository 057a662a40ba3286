// The binding dispatch: the layer between the launcher model and the binding
// files. Each operation looks at the model's platform profile id, forwards
// to exactly one back end (this product's settings.ini input sections, the
// alternate-keys file, input.cfg, the camera keybinds file, runtime_prefs.ini
// or the generic keybinds.ini) and refreshes the labels that changed. The
// sixteen launcher hotkeys are not dispatched: they live in config.ini's
// [KeyMap] section.
//
// Players are 1..8 here and 0-based inside every back end; actions index the
// profile's action list; keys are SDL scancodes (0 unbound, 513..517 mouse
// buttons 1..5).
//
// Main thread only.
#pragma once
#include <cstdint>

#include "launcher/bindings/binding_capture.h"

struct LauncherModel;
struct PlatformProfile;

enum BindsBackend : int32_t {
  kBindsSettings = 0,  // settings.ini [input.p1] / [input.p2]
  kBindsAltKeys,       // five-player keyboard file + input.ini pad store
  kBindsInputCfg,      // input.cfg + input.ini pad store
  kBindsCamKeys,       // camera keybinds file
  kBindsPrefsKeys,     // keyboard lines of runtime_prefs.ini
  kBindsGeneric,       // generic keybinds.ini (no profile, and every other id)
};

// Profile ids of the rows that select a back end (besides "tralven").
extern const char* const kBindsAltKeysId;
extern const char* const kBindsInputCfgId;
extern const char* const kBindsCamKeysId;
extern const char* const kBindsPrefsKeysIds[2];
extern const char* const kBindsGamepadMapId;

BindsBackend binds_backend_of(const PlatformProfile* profile);
BindsBackend binds_backend(const LauncherModel* m);
bool binds_uses_prefskeys(const LauncherModel* m);
// The 12-action generic profile that keeps pad sources in config.ini.
bool binds_uses_gamepadmap(const LauncherModel* m);

// Paths as given to binds_load_all (may be null), and what each resolves to.
const char* binds_binding_path();
const char* binds_config_path();
const char* binds_config_file();  // "config.ini" when none was given
// input.ini beside the alternate-keys file and beside input.cfg.
void binds_altkeys_pad_ini(char* out, int capacity);
void binds_inputcfg_pad_ini(char* out, int capacity);

void binds_load_all(LauncherModel* m, const char* config_path, const char* binding_path);
void binds_refresh_labels(LauncherModel* m, int player);
void binds_refresh_all_labels(LauncherModel* m);
void binds_refresh_camera_labels(LauncherModel* m);

void binds_set_key(LauncherModel* m, int player, int action, int32_t code);
void binds_set_pad(LauncherModel* m, int player, int action, int kind, int index, int direction);
void altkeys_bind_key(LauncherModel* m, int player, int action, int slot, int32_t code);
void inputcfg_bind_key(LauncherModel* m, int player, int input, int slot, int kind, int32_t code);
void binds_reset_defaults(LauncherModel* m, int player);
void binds_set_hotkey(LauncherModel* m, int id, int32_t keycode, uint16_t mods);
void binds_set_camera_key(LauncherModel* m, int camera_action, int32_t scancode);
void binds_reset_camera_keys(LauncherModel* m);
void camkeys_lightgun_store(int mouse, int crosshair);

// True when guid is not empty and another port on a gamepad holds it.
bool binds_gamepad_taken(const LauncherModel* m, int port, const char* guid);

// Forgets the paths (tests: a fresh process).
void binds_dispatch_reset();
