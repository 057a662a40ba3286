/*
 * Builds complete LauncherTheme records from a compact table of palettes. A lookup by index,
 * platform key or descriptor picks a table entry, and make expands it by adding the colours and
 * metrics common to all themes. Themes are returned by value, so a caller may change its copy
 * without touching the table. Input that matches nothing ends at entry 0, the default.
 */
#include "launcher/launcher_theme.h"

#include <cctype>

#include "host/host_launcher_handoff.h"

namespace {

// What the palettes vary: bg .. text_dim. Everything from `ok` on is shared.
struct Palette {
  // Read as two characters without a null check by launcher_theme_for_key, so entries after the
  // first must have one.
  const char* prefix;  // two letters of the platform key, null for the default
  // The order is fixed by the dst list in make: a colour moved here lands in another field without
  // any compile error.
  LauncherColor c[13];
  int32_t scanlines;
};

// Entry 0 has to stay the default, since the fallbacks use it and the key search skips it. A new
// palette needs kLauncherThemeCount raised as well; a count larger than the list would leave
// zeroed entries whose null prefix the search would read through. In each entry the highlight
// colour repeats the accent, and on_accent is plain white or black.
constexpr Palette kPalettes[kLauncherThemeCount] = {
    {nullptr,
     {{0.039f, 0.051f, 0.086f, 1}, {0.071f, 0.09f, 0.145f, 1}, {0.078f, 0.102f, 0.157f, 1},
      {0.125f, 0.165f, 0.243f, 1}, {0.106f, 0.137f, 0.208f, 1}, {0.145f, 0.188f, 0.278f, 1},
      {0.169f, 0.208f, 0.314f, 1}, {0.604f, 0.361f, 1, 1}, {0.431f, 0.247f, 0.812f, 1}, {1, 1, 1, 1},
      {0.604f, 0.361f, 1, 1}, {0.925f, 0.933f, 0.965f, 1}, {0.529f, 0.565f, 0.659f, 1}},
     1},
    {"tr",
     {{0.035f, 0.047f, 0.075f, 1}, {0.059f, 0.082f, 0.129f, 1}, {0.067f, 0.094f, 0.149f, 1},
      {0.106f, 0.153f, 0.235f, 1}, {0.082f, 0.114f, 0.176f, 1}, {0.122f, 0.173f, 0.263f, 1},
      {0.149f, 0.204f, 0.298f, 1}, {0.09f, 0.635f, 0.902f, 1}, {0.055f, 0.451f, 0.702f, 1}, {1, 1, 1, 1},
      {0.09f, 0.635f, 0.902f, 1}, {0.914f, 0.929f, 0.961f, 1}, {0.498f, 0.545f, 0.643f, 1}},
     1},
    {"or",
     {{0.043f, 0.043f, 0.051f, 1}, {0.078f, 0.078f, 0.094f, 1}, {0.09f, 0.09f, 0.106f, 1},
      {0.137f, 0.137f, 0.161f, 1}, {0.114f, 0.114f, 0.133f, 1}, {0.165f, 0.165f, 0.192f, 1},
      {0.204f, 0.204f, 0.235f, 1}, {0.18f, 0.49f, 0.965f, 1}, {0.11f, 0.337f, 0.741f, 1}, {1, 1, 1, 1},
      {0.18f, 0.49f, 0.965f, 1}, {0.93f, 0.93f, 0.95f, 1}, {0.55f, 0.55f, 0.6f, 1}},
     0},
    {"pi",
     {{0.086f, 0.039f, 0.059f, 1}, {0.137f, 0.063f, 0.098f, 1}, {0.149f, 0.071f, 0.106f, 1},
      {0.212f, 0.098f, 0.149f, 1}, {0.18f, 0.086f, 0.129f, 1}, {0.243f, 0.118f, 0.176f, 1},
      {0.298f, 0.141f, 0.212f, 1}, {1, 0.302f, 0.51f, 1}, {0.78f, 0.192f, 0.369f, 1}, {1, 1, 1, 1},
      {1, 0.302f, 0.51f, 1}, {0.965f, 0.925f, 0.941f, 1}, {0.643f, 0.541f, 0.58f, 1}},
     0},
    {"lu",
     {{0.031f, 0.067f, 0.043f, 1}, {0.055f, 0.106f, 0.071f, 1}, {0.063f, 0.118f, 0.078f, 1},
      {0.094f, 0.176f, 0.118f, 1}, {0.078f, 0.149f, 0.098f, 1}, {0.114f, 0.204f, 0.137f, 1},
      {0.145f, 0.251f, 0.173f, 1}, {0.345f, 0.839f, 0.435f, 1}, {0.231f, 0.62f, 0.302f, 1}, {0, 0, 0, 1},
      {0.345f, 0.839f, 0.435f, 1}, {0.91f, 0.957f, 0.925f, 1}, {0.51f, 0.6f, 0.541f, 1}},
     1},
    {"qu",
     {{0.051f, 0.043f, 0.031f, 1}, {0.09f, 0.075f, 0.051f, 1}, {0.102f, 0.086f, 0.059f, 1},
      {0.153f, 0.125f, 0.086f, 1}, {0.129f, 0.106f, 0.071f, 1}, {0.18f, 0.149f, 0.102f, 1},
      {0.224f, 0.184f, 0.125f, 1}, {0.949f, 0.722f, 0.149f, 1}, {0.761f, 0.541f, 0.086f, 1}, {0, 0, 0, 1},
      {0.949f, 0.722f, 0.149f, 1}, {0.961f, 0.945f, 0.91f, 1}, {0.631f, 0.596f, 0.529f, 1}},
     0},
    {"ve",
     {{0.055f, 0.031f, 0.031f, 1}, {0.098f, 0.051f, 0.051f, 1}, {0.11f, 0.059f, 0.059f, 1},
      {0.165f, 0.086f, 0.086f, 1}, {0.137f, 0.071f, 0.071f, 1}, {0.192f, 0.102f, 0.102f, 1},
      {0.239f, 0.125f, 0.125f, 1}, {0.902f, 0.224f, 0.204f, 1}, {0.702f, 0.141f, 0.125f, 1}, {1, 1, 1, 1},
      {0.902f, 0.224f, 0.204f, 1}, {0.961f, 0.925f, 0.925f, 1}, {0.643f, 0.549f, 0.549f, 1}},
     0},
    {"ni",
     {{0.039f, 0.055f, 0.067f, 1}, {0.063f, 0.094f, 0.114f, 1}, {0.071f, 0.106f, 0.129f, 1},
      {0.106f, 0.157f, 0.192f, 1}, {0.086f, 0.129f, 0.157f, 1}, {0.125f, 0.184f, 0.224f, 1},
      {0.153f, 0.224f, 0.271f, 1}, {0.22f, 0.882f, 0.902f, 1}, {0.137f, 0.647f, 0.663f, 1}, {0, 0, 0, 1},
      {0.22f, 0.882f, 0.902f, 1}, {0.918f, 0.949f, 0.957f, 1}, {0.518f, 0.588f, 0.612f, 1}},
     0},
    {"ha",
     {{0.047f, 0.039f, 0.067f, 1}, {0.078f, 0.063f, 0.114f, 1}, {0.09f, 0.071f, 0.129f, 1},
      {0.133f, 0.106f, 0.192f, 1}, {0.11f, 0.086f, 0.157f, 1}, {0.157f, 0.125f, 0.224f, 1},
      {0.192f, 0.153f, 0.271f, 1}, {0.78f, 0.51f, 0.976f, 1}, {0.58f, 0.341f, 0.8f, 1}, {1, 1, 1, 1},
      {0.78f, 0.51f, 0.976f, 1}, {0.941f, 0.925f, 0.965f, 1}, {0.584f, 0.549f, 0.647f, 1}},
     0},
};

// Value-initialises the record first, then fills the palette part through pointers and the shared
// part by name.
LauncherTheme make(const Palette& p) {
  LauncherTheme t{};
  // Maps palette positions to theme fields: c[0] goes to bg, c[7] to accent, c[12] to text_dim.
  // The 13 appears here, in Palette and in the loop, and the three must change together.
  LauncherColor* dst[13] = {&t.bg,     &t.bg_mid,      &t.panel,     &t.card,      &t.control,
                            &t.control_hover, &t.border, &t.accent,  &t.accent_deep, &t.on_accent,
                            &t.highlight, &t.text,     &t.text_dim};
  for (int i = 0; i < 13; ++i) *dst[i] = p.c[i];
  // From here on the values do not depend on the palette, except for the scanlines setting at the
  // end.
  t.ok = {0.275f, 0.89f, 0.608f, 1};
  t.warn = {0.961f, 0.698f, 0.235f, 1};
  t.nav_cursor = {0.22f, 0.882f, 0.902f, 1};
  // Black at 18 percent opacity, so what lies beneath stays visible.
  t.scanline = {0, 0, 0, 0.18f};
  t.space_xs = 4;
  t.space_s = 8;
  t.space_m = 16;
  t.space_l = 24;
  t.radius_s = 6;
  t.radius_l = 14;
  t.font_size = 18;
  t.focus_width = 2.5f;
  t.scanlines = p.scanlines;
  return t;
}

bool same_letter(char a, char b) {
  // tolower is undefined for negative values other than EOF, and a plain char may be negative,
  // hence the casts.
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

LauncherTheme launcher_theme_default() { return make(kPalettes[0]); }

LauncherTheme launcher_theme_at(int index) {
  // An index outside the table is turned into the default instead of being clamped to the nearest
  // end, so 9 gives entry 0 and not entry 8.
  if (index < 0 || index >= kLauncherThemeCount) index = 0;
  return make(kPalettes[index]);
}

LauncherTheme launcher_theme_for_key(const char* key) {
  // Tests run left to right, so a one-letter key stops at its terminator and nothing beyond it is
  // read.
  if (key && key[0] && key[1]) {
    // Starts at 1 because the default's prefix is null. The first match wins, so two entries must
    // not share a prefix.
    for (int i = 1; i < kLauncherThemeCount; ++i) {
      const char* p = kPalettes[i].prefix;
      // Only two letters count: "TR" and "tr5" both select the "tr" entry.
      if (same_letter(key[0], p[0]) && same_letter(key[1], p[1])) return make(kPalettes[i]);
    }
  }
  return launcher_theme_default();
}

LauncherTheme launcher_theme_for_descriptor(const ProductDescriptor* d) {
  // A null descriptor passes on a null key, which yields the default theme.
  return launcher_theme_for_key(d ? d->platform_key : nullptr);
}
