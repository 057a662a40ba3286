// The dashboard's "save" page: the memory-card slots of a platform with
// cards, or the SAVES card with the password and battery-save rows, which
// the game card shows too.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void page_save(LauncherModel* m, const LauncherTheme& theme);
void memcard_slot_draw(LauncherModel* m, const LauncherTheme& theme, int slot);
void save_import_draw(LauncherModel* m, const LauncherTheme& theme);

// The card slots' columns for a gap `space_s` and an available width: 2 with
// 300-pixel columns when two fit side by side, else 1 of min(width, 300).
int save_page_columns(float space_s, float width, float* column_width);

// Puts the save rows on the game card (with the running loop's theme).
void launcher_save_rows_install();
