// The launcher's font atlas and style: the main font, the Japanese and
// symbol fonts merged into it, the colour emoji as custom glyphs, and the
// theme's colours and metrics on the Dear ImGui style.
#pragma once

struct ImFont;
struct LauncherTheme;

// The four font files, in the order they enter the atlas, under the asset folder.
extern const char* const kLauncherFontFiles[4];

// Merges one font file into the atlas when it can be read; null otherwise.
// Fonts are built at size x density and drawn at 1/density (see fonts_build).
ImFont* font_load_file(const char* path, float pixel_size, float density, const unsigned short* ranges);

// Rebuilds the atlas for the UI scale `density` (<= 0 counts as 1), the
// emoji glyphs when the theme's font size changed, the renderer's font
// texture when it had one, and the style from the theme. Needs a Dear ImGui
// context.
void fonts_build(const LauncherTheme* theme, float density, const char* main_path, const char* japanese_path,
                 const char* symbols_path, const char* outline_emoji_path);

// The theme on a fresh dark style; replaces the current style.
void fonts_apply_theme(const LauncherTheme& t);
