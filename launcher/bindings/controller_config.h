// The controller configuration page (page id "controller_config"): one
// player's input source and deadzone, the bindings of every action with the
// page's own "Auto Map All" run, and the regions other platforms and
// descriptor flags switch on (profile buttons and rename dialogs,
// alternate-keys grids, mouse, motion, camera, light gun, shortcuts). The
// page writes no file itself: every change goes through the model's capture
// operations and the binding dispatch.
//
// Main thread only, inside the launcher's frame.
#pragma once
#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

// The page table's draw function; forwards to controller_config_draw.
void page_controller_config(LauncherModel* m, const LauncherTheme& theme);
// Draws the regions for the model's controller-page player, once per frame.
void controller_config_draw(LauncherModel* m, const LauncherTheme& theme);

// ---- Module state and pieces, for tests ----

// The Auto Map run: the next step (-1 when none runs) and its player.
int controller_config_auto_map_step();
int controller_config_auto_map_player();
// Ends any run and clears the dialogs and notices (a fresh process).
void controller_config_reset();

// Upper end of the deadzone slider for a value: 50 up to 50, else 100.
int controller_config_deadzone_max(int value);

// Width of one cell of the generic grid for a label width and key slots.
float controller_config_cell_width(float label_width, int key_slots);
// Columns of the generic grid: the layout's when rows x columns equals the
// action count, else width / cell width clamped to 1..4.
int controller_config_grid_columns(const LauncherModel* m, int action_count, float width, float cell_width);

// What a frame drew, for tests: the regions in order (ids such as
// "cfg_src") and the last status line under the bindings (the Auto Map
// progress, "Listening..." or a release prompt) with its colour role.
enum ConfigStatusRole { kConfigStatusNone = 0, kConfigStatusAccent = 1, kConfigStatusWarn = 2 };
struct ConfigRegionLog {
  char ids[12][24];
  int count;
  char status[160];
  int status_role;
};
void controller_config_region_log(ConfigRegionLog* log);
