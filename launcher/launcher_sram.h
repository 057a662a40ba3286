// The game's battery save (the descriptor's battery_save_path): importing
// another file in its place and clearing it, each keeping the previous save
// as "<save>.bak".
#pragma once
#include <cstddef>

struct LauncherModel;

// The largest battery save an import takes: the most battery RAM a
// cartridge maps (16 KiB); anything larger is not a save of this game.
constexpr size_t kLauncherSramMaxBytes = 16384;
// The largest current save copied to the backup before an import or a clear.
constexpr size_t kLauncherSramBackupMaxBytes = size_t(64) << 20;

// The battery-save path, or null when the descriptor gives none.
const char* launcher_sram_path(const LauncherModel* m);
bool launcher_sram_exists(const LauncherModel* m);

// Backs the current save up (replacing an older backup, unless the save is
// empty) and copies source in its place. The source must be a regular file
// of 1 to kLauncherSramMaxBytes bytes: a missing or empty file, a FIFO, a
// device or a larger file is refused with a line naming it on standard
// error, and nothing is written. Each file is written whole before it
// replaces the old one; a failure leaves the save as it was.
void launcher_import_sram(LauncherModel* m, const char* source);
// Backs the save up (as above) and removes it; nothing when there is no save.
void launcher_clear_sram(LauncherModel* m);
