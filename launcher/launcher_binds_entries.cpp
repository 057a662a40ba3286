/*
 * Gives the run loop's binding hooks empty bodies, so calling them changes no state.
 */
#include "launcher/launcher_binds_entries.h"

void binds_load_all(LauncherModel*, const char*, const char*) {}
void altkeys_sync_pads(LauncherModel*, const GamepadInfo*, int) {}
void gamepadmap_sync_pads(LauncherModel*, const GamepadInfo*, int) {}
void altkeys_store_pads(LauncherModel*, const GamepadInfo*, int) {}
