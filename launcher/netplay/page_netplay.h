// The lobby browser (view 3) and its two join dialogs: the lobby list, the
// side list of players online, the server chat, joining a row (with a
// password dialog for locked lobbies) and Join Direct to a LAN lobby by
// address. All network work is a call through the host table; the page
// draws, probes a guest port and keeps the view state. Without a table (this
// product) every function here returns at once and draws nothing.
#pragma once
#include <cstdint>

struct LauncherModel;
struct LauncherTheme;
struct NetplayHostApi;
struct OnlinePlayer;

// View 3.
void page_netplay(LauncherModel* m, const LauncherTheme& theme);
// Joins the lobby at selected_lobby (a locked one opens "Join Lobby").
void netplay_join_selected(LauncherModel* m);
// The "Join Lobby" password dialog and the "Join Direct" dialog, drawn every
// frame in the modal order; open while their flags are set.
void modal_join_lobby(LauncherModel* m, const LauncherTheme& theme);
void modal_join_direct(LauncherModel* m, const LauncherTheme& theme);

// The dialogs' buttons, apart from their drawing.
// "Join" of "Join Lobby": joins selected_lobby with join_password.
void netplay_join_lobby_dialog_join(LauncherModel* m);
// "Join Direct" is enabled: a Host IP and a port 1..65535.
bool netplay_join_direct_enabled(const LauncherModel* m);
// "Join Direct": joins "lan:<ip>:<port>". An id that would not end within
// LobbyInfo's 40-byte id field is refused with a status line and no call.
void netplay_join_direct_join(LauncherModel* m);

// Steps 1 to 5 of every browser frame: the network settings file once per
// process, the one-time name prompt, connecting on entry, poll, error keys,
// the match start and the connection line.
void netplay_browser_begin_frame(LauncherModel* m);

// Where the browser's regions go for an available size.
struct NetplayBrowserLayout {
  bool online_list;  // the side list of players online
  bool server_chat;  // the server chat below the lobby list
  float list_w;      // lobby list size
  float list_h;
};
NetplayBrowserLayout netplay_browser_layout(const LauncherModel* m, float avail_w, float avail_h,
                                            float item_spacing_y);

// An online player is listed when it is this machine or not blocked.
bool netplay_online_player_listed(const OnlinePlayer& p);

constexpr const char* kJoinDirectTooLong =
    "That address is too long for a direct join. Use an IPv4 address or a short IPv6 form.";
