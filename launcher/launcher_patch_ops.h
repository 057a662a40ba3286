// The model's side of ROM patching: choosing, clearing and switching the
// patch, preparing the patched image when PLAY is pressed, the enhancement
// offer's two answers, the light-gun toggles, and the ROM PATCH section of
// the mods view. Each does nothing unless the descriptor offers its feature.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void launcher_set_patch_path(LauncherModel* m, const char* path);
void launcher_clear_patch(LauncherModel* m);
void launcher_toggle_patch(LauncherModel* m);
// 1 ready to launch (launcher_launch_path then names the image to boot), 0
// blocked with the reason in patch_status. A missing model counts as ready.
int launcher_prepare_rom_patch(LauncherModel* m);

void launcher_write_audio_patch_rom(LauncherModel* m);
void launcher_skip_audio_patch(LauncherModel* m);

void launcher_toggle_lightgun_mouse(LauncherModel* m);
void launcher_toggle_lightgun_crosshair(LauncherModel* m);

// The ROM PATCH section (only while patching is offered).
void rom_patch_draw(LauncherModel* m, const LauncherTheme& theme);
