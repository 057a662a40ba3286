// The lobby room's three dialogs, drawn by the room page every frame after
// its seat tables and chat: Lobby Settings (the room's addresses and the
// match settings: read from the host table once per opening for the host,
// every frame for guests), the seat-swap question with its decline cooldown,
// and Lobby Mods (the host picks the lobby's mod features; guests see the
// lobby's plan and fetch what they lack: the table installs a fetched package
// only after it passed the plan's digest, see netplay_host_api.h).
// Everything is inert without a netplay table; Lobby Mods also needs the
// product's mods table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/netplay/netplay_ops.h"

struct LauncherModel;
struct LauncherTheme;

// All three, in their order. `s` is this frame's lobby snapshot.
void netplay_room_dialogs(LauncherModel* m, const LauncherTheme& theme, const LobbySnapshot& s);

// Seat requests that arrive within this many seconds after "Keep my seat"
// are declined without asking.
constexpr double kSwapDeclineSeconds = 30.0;
// While the decline cooldown runs: the whole seconds left plus 1; else 0.
int netplay_swap_decline_seconds();
// The room's line "Declining seat requests for another %d s." while the
// cooldown runs; nothing otherwise.
void netplay_swap_cooldown_note(const LauncherTheme& theme);
// The cooldown and the public address query forgotten (a fresh process).
void netplay_room_dialogs_reset();

// The match settings as Lobby Settings reads them: every call for a guest,
// for the host only while the latch is clear (then it is set). Answers are
// clamped (delay 2..20, prediction 2..16); missing slots keep local values.
void netplay_lobby_settings_fetch(LauncherModel* m, bool is_host);

// A plan row's dimmed line: version, then "  — " and the state when there is
// one ("download failed" for percent -2, else the entry's status, else
// "not installed" unless installed), then "  [built-in]" for a built-in mod.
void lobby_mod_row_text(const LobbyModEntry& e, int32_t percent, char* out, size_t size);
