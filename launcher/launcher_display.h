// The settings view's DISPLAY card: one row per display setting the
// descriptor offers, in a compact layout for simple products and a full one
// otherwise, and the list of GLSL shader presets under assets/shaders.
#pragma once
#include <string>

#include "launcher/launcher_settings_ops.h"
#include "launcher/launcher_widgets.h"

struct LauncherModel;
struct LauncherTheme;

extern const EnumEntry kWindowScaleTable[kLauncherWindowScaleMax];
extern const EnumEntry kFullscreenTable[3];
extern const EnumEntry kRunAheadTable[5];
extern const EnumEntry kVsyncTable[3];

void page_video(LauncherModel* m, const LauncherTheme& theme);
void display_settings_draw(LauncherModel* m, const LauncherTheme& theme);
void aspect_row_draw(LauncherModel* m, const LauncherTheme& theme);
void run_ahead_row_draw(LauncherModel* m, const LauncherTheme& theme);
void shader_preset_row_draw(LauncherModel* m, const LauncherTheme& theme);

struct ShaderPreset {
  std::string name;  // "Crt Crt Royale Fast" for crt/crt_royale-fast.glslp
  std::string path;
};
// Rebuilds the list from assets/shaders under the working directory.
void shader_preset_scan();
int shader_preset_count();
const ShaderPreset* shader_preset_at(int index);
// The combo's preview for the model's shader path: the preset's name,
// "Custom" for a path no preset has, "None" without a path.
const char* shader_preset_preview(const LauncherModel* m);
// Creates assets/shaders and asks the system to open it; false on failure.
bool shader_folder_open();
