// The dashboard's game card: the box art (or a cartridge drawn in the
// theme's colours), the verdict line, the region and file rows, the Browse
// button, the side-file error, the enhancement-patch offer and the place of
// the save rows.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void page_game(LauncherModel* m, const LauncherTheme& theme);

// The enhancement offer's buttons, set by the patching feature; null keeps
// the button inert ("Skip" always marks the offer decided).
using GameCardActionFn = void (*)(LauncherModel* m);
void launcher_game_card_set_patch_action(GameCardActionFn fn);
// The save rows below the separator, set by the saves feature.
void launcher_game_card_set_save_rows(GameCardActionFn fn);
