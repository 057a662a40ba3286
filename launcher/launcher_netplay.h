// The netplay table as the run loop reaches it: the table of a model with
// netplay on, the name other players see, the lobby tracking that moves
// between the lobby browser and the lobby room, and the room's header label.
// Everything here is inert without a table (this product passes none).
#pragma once
#include <cstddef>

struct LauncherModel;
struct NetplayHostApi;
struct LauncherTheme;

// The host table when netplay is usable, else null.
const NetplayHostApi* launcher_netplay_table(const LauncherModel* m);
// The signed-in account's name when there is one, else the stored player
// name (possibly empty). Never null.
const char* netplay_display_name(const LauncherModel* m);
// Once per frame: in a lobby and not in the room, go to the room (view 7);
// out of a lobby while in the room, back to the lobby browser (view 3).
void launcher_track_lobby(LauncherModel* m);
// The lobby room's header label: "LOBBY" without a mods table, else the
// enabled mod features ("Mods: vanilla match", "Mods: %s", "Mods: %s +%d more").
void launcher_lobby_header_label(const LauncherModel* m, char* out, size_t size);
// A read-only, selectable one-line field so the user can copy the text (the
// lobby room's addresses): dimmed text on a darkened control colour.
bool styled_input_text(const char* id, char* text, size_t size, const LauncherTheme& theme);

// The Network Settings dialog: the lobby server URL, Save disabled while it
// is empty. Save (or Enter) hands the URL to the host, writes the network
// settings file in the working directory, connects and closes; Cancel puts
// the host's URL back.
void modal_network_settings(LauncherModel* m, const LauncherTheme& theme);
bool netplay_network_settings_save(LauncherModel* m);
void netplay_network_settings_cancel(LauncherModel* m);
