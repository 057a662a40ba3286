// The launcher's pages: the constant page table (id, view group, column,
// visibility predicate, draw function), the lookup that combines it with the
// profile's page lists, and the two views built from it, the dashboard and
// the settings view.
#pragma once
#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

using PageVisibleFn = int (*)(const LauncherModel* m);
using PageDrawFn = void (*)(LauncherModel* m, const LauncherTheme& theme);

struct PageDef {
  const char* id;
  int32_t group;   // 0 dashboard, 1 settings, 2 controller
  int32_t column;  // 0, 1 or 2
  PageVisibleFn visible;  // null: always
  PageDrawFn draw;        // null: the page's feature is not built yet
};

// The table's row for id when the profile list names it and its predicate
// passes; else null.
const PageDef* launcher_page_lookup(const char* const* list, const char* id, const LauncherModel* m);
// The table's row for id whatever the profile; null when unknown or null.
const PageDef* launcher_find_page(const char* id);
// The table, ended by a row whose id is null.
const PageDef* launcher_page_table();
const char* launcher_backend_name();

// A host callback record whose third pointer-sized field is a callback
// taking a value: 0 for a null record, 1 without a callback, else whether
// the callback returned non-zero.
struct LauncherHostCall {
  void* user;
  void* reserved;
  int (*callback)(int value);
};
int launcher_call_host(const LauncherHostCall* record, int value);

int page_identity_visible(const LauncherModel* m);
int page_save_visible(const LauncherModel* m);
int page_tpak_visible(const LauncherModel* m);
int page_input_visible(const LauncherModel* m);
int page_system_visible(const LauncherModel* m);
int page_solar_visible(const LauncherModel* m);

// Non-zero when the descriptor offers any optional display setting.
int launcher_has_display_options(const LauncherModel* m);

void page_dashboard(LauncherModel* m, const LauncherTheme& theme, float logical_width);
void page_settings(LauncherModel* m, const LauncherTheme& theme);

// Frame state the page parts share: the settings view's column mode (written
// by page_settings every frame), the game card's fill flag and the save
// page's stretch flag.
bool launcher_settings_two_columns();
bool launcher_game_card_fill();
bool launcher_save_page_stretch();

