// Where the run loop reaches the binding layer: loading every binding file at
// start, the per-frame pad synchronisations and the pad record at hand-over.
// They do nothing yet: this product's settings-file bindings are read and
// written by the host around the launcher, and the binding back ends fill
// these entries in as they arrive.
#pragma once

struct LauncherModel;
struct GamepadInfo;

void binds_load_all(LauncherModel* m, const char* config_path, const char* binding_path);
void altkeys_sync_pads(LauncherModel* m, const GamepadInfo* pads, int count);
void gamepadmap_sync_pads(LauncherModel* m, const GamepadInfo* pads, int count);
void altkeys_store_pads(LauncherModel* m, const GamepadInfo* pads, int count);
