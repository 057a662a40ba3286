// What the firmware and disc features draw: the SYSTEM page, the "Switch
// BIOS?" and "BIOS not ready to Play" dialogs, the disc checklist with its
// verdict line, and the small drawn tick or cross used where a verdict
// picture is missing.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void system_settings_draw(LauncherModel* m, const LauncherTheme& theme);
void page_system(LauncherModel* m, const LauncherTheme& theme);
void modal_switch_bios(LauncherModel* m, const LauncherTheme& theme);
void modal_bios_not_ready(LauncherModel* m, const LauncherTheme& theme);
void disc_checklist_draw(LauncherModel* m, const LauncherTheme& theme, float width);
void checklist_row_draw(const char* label, const char* value, const LauncherTheme& theme, bool show_icon, bool ok);
// A tick (ok) or a cross in a square one text line high at the cursor.
void verdict_icon_draw(bool ok, const LauncherTheme& theme);
// The mark in front of a verdict line: verdict picture `picture` (0 ok,
// 1 warn, 2 bad, 3 none) `height` high and as wide as its aspect ratio asks;
// when the picture is missing, the drawn tick or cross for a chosen file and
// an empty square without one. The width is what the mark will take.
float verdict_mark_width(int picture, float height);
void verdict_mark_draw(int picture, bool chosen, bool ok, const LauncherTheme& theme, float height);

// The generate step of the build jobs, set by that feature; while none is
// set, "Generate & rebuild…" stays disabled.
using FirmwareGenerateFn = void (*)(LauncherModel* m);
void launcher_system_set_generate(FirmwareGenerateFn switch_and_generate, FirmwareGenerateFn not_ready_generate);
