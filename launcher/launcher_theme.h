// The launcher's palette and metrics, one record every page receives
// read-only, and the choice of palette from the descriptor's platform key.
#pragma once
#include <cstdint>

struct ProductDescriptor;

struct LauncherColor {
  float r, g, b, a;
};

struct LauncherTheme {
  LauncherColor bg;
  LauncherColor bg_mid;
  LauncherColor panel;
  LauncherColor card;
  LauncherColor control;
  LauncherColor control_hover;
  LauncherColor border;
  LauncherColor accent;
  LauncherColor accent_deep;
  LauncherColor on_accent;
  LauncherColor highlight;
  LauncherColor text;
  LauncherColor text_dim;
  LauncherColor ok;
  LauncherColor warn;
  LauncherColor nav_cursor;
  LauncherColor scanline;
  float space_xs;
  float space_s;
  float space_m;
  float space_l;
  float radius_s;
  float radius_l;
  float font_size;
  float focus_width;
  int32_t scanlines;
};

constexpr int kLauncherThemeCount = 9;  // the default and eight platform keys

// The palette for a platform key: its first two letters, ASCII case ignored,
// against each themed key; null, short or unknown keys give the default.
LauncherTheme launcher_theme_for_key(const char* key);
LauncherTheme launcher_theme_for_descriptor(const ProductDescriptor* d);
LauncherTheme launcher_theme_default();
// Theme i of the table (0 is the default); the default outside the range.
LauncherTheme launcher_theme_at(int index);
