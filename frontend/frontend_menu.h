// The in-game menu: the SettingsMenu the frontend builds at start-up (its
// standard entries, its own "tra." entries and copies of the host's extra
// entries), the callbacks through which it reads and changes the frontend's
// runtime prefs and the host's HostSettings, and its Dear ImGui drawing.
// Main thread only.
#pragma once
#include <cstdint>

#include "host/settings_menu.h"

constexpr uint64_t kFrontendMenuCapabilities = 0x7c23;
constexpr int kFrontendOwnEntryCount = 14;

// Builds the menu into the frontend state (rebuilding its entries); 1 when built.
int frontend_menu_build();
void frontend_menu_destroy();

int frontend_menu_item_get(void* user, const char* key, int32_t* value);
int frontend_menu_item_set(void* user, const char* key, int32_t value);
int frontend_menu_item_enabled(void* user, const char* key);
int frontend_menu_item_activate(void* user, const char* key);
void frontend_menu_item_changed(void* user);
void frontend_menu_open_changed(void* user, int open);
// Keeps menu_active in step with the in-game menu and the Settings window.
void frontend_sync_menu_state();
// The script's menu command: close both, open the one named, sync.
void frontend_menu_show(int target);

// ---- Dear ImGui drawing (settings_menu_imgui.cpp) ----------------------------------------------

struct SettingsMenuMetrics {
  float unit;
  float item_spacing, row_padding, window_padding;
  float child_rounding, frame_rounding, window_rounding;
  float row_height;
};
// Theme colours: 0 tralven, 1 default.
int settings_menu_theme_of(const char* platform_id);
SettingsMenuMetrics settings_menu_metrics(const SettingsMenu* menu, float display_w, float display_h);
// The window size for a display (centred on it).
void settings_menu_window_size(const SettingsMenu* menu, float display_w, float display_h, float* w, float* h);
// Draws the open menu into the current ImGui frame.
void settings_menu_draw(SettingsMenu* menu);
void settings_menu_draw_sections(SettingsMenu* menu, const SettingsMenuMetrics& m, bool enter_on_click);
void settings_menu_draw_rows(SettingsMenu* menu, const SettingsMenuMetrics& m, bool touch);
// The value text of an entry's row ("On", a choice label, ...; nothing for
// an action, whose label says what it does).
void settings_menu_value_text(const SettingsMenu* menu, const SettingsMenuEntry* entry, char* buffer, size_t size);
// What the last draw did, for tests: 1 split layout, 2 single column, 0 none.
struct SettingsMenuDrawInfo {
  int layout;
  float window_w, window_h;
  bool back_button;
  // Footer, in screen coordinates: the hints' line (false while a status
  // stands in its place), the status text's horizontal extent as drawn
  // (both 0 without one) and the Resume button's left edge.
  bool hints_shown;
  float status_left, status_right;
  float resume_left;
};
SettingsMenuDrawInfo settings_menu_last_draw();
