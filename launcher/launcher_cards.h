// The settings cards built from the setting widgets: audio, input (the
// accessory switches), hotkeys and the online identity card.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void page_audio(LauncherModel* m, const LauncherTheme& theme);
void audio_settings_draw(LauncherModel* m, const LauncherTheme& theme);
void page_input(LauncherModel* m, const LauncherTheme& theme);
void page_hotkeys(LauncherModel* m, const LauncherTheme& theme);
void page_identity(LauncherModel* m, const LauncherTheme& theme);

// The audio card grows past the fixed card height when the descriptor offers
// high-quality sound or languages, or lists output devices.
bool launcher_audio_card_tall(const LauncherModel* m);
// Hotkey table columns for an available width: width / 280, 1 to 3.
int launcher_hotkey_columns(float available_width);
// The hotkey ids the card shows, bit n for id n.
unsigned launcher_hotkey_mask(const LauncherModel* m);
