// The game's battery save (the descriptor's battery_save_path): importing
// another file in its place and clearing it, each keeping the previous save
// as "<save>.bak".
#pragma once

struct LauncherModel;

// The battery-save path, or null when the descriptor gives none.
const char* launcher_sram_path(const LauncherModel* m);
bool launcher_sram_exists(const LauncherModel* m);

// Backs the current save up (replacing an older backup) and copies source in
// its place. Each file is written whole before it replaces the old one; a
// failure leaves the save as it was.
void launcher_import_sram(LauncherModel* m, const char* source);
// Backs the save up and removes it; nothing when there is no save.
void launcher_clear_sram(LauncherModel* m);
