// Pages of the accessories some platforms offer: the cartridge adapter's slot
// cards and its per-slot dialog, and the light sensor's page.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// The accessory's name as the pages and the dialog show it.
extern const char* const kCartridgeAdapterName;

void page_tpak(LauncherModel* m, const LauncherTheme& theme);
void tpak_slot_draw(LauncherModel* m, const LauncherTheme& theme, int slot);
// Drawn every frame by the run loop when the model has adapter slots.
void modal_cartridge_adapter(LauncherModel* m, const LauncherTheme& theme);
void page_solar(LauncherModel* m, const LauncherTheme& theme);

// The picture index a slot shows (0 empty, 1..4 the cartridge's colour).
int tpak_picture_index(const LauncherModel* m, int slot);
// The slot's label: "Empty" without a cartridge, else the probed title or
// the cartridge file's name.
const char* tpak_slot_label(const LauncherModel* m, int slot);
// The dialog's pending and current slot (-1: none).
int tpak_dialog_pending_slot();
int tpak_dialog_current_slot();
