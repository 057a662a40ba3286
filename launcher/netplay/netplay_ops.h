// The netplay operations the pages share: name check, the local address
// list, connecting to the lobby server, error keys turned into texts,
// automatch join, the match start, the blocked-list push, the per-frame
// lobby snapshot and the host's start sequence in a lobby room.
//
// Those that take only the model return at once (or give the stated default)
// when netplay is off or the model has no table; the two that take the table
// are called only by pages that checked both. Every slot is tested before it
// is called, out-records are zeroed first and their texts ended within their
// fields before they are read. Nothing here is drawn or logged.
#pragma once
#include <cstdint>

#include "launcher/netplay/netplay_host_api.h"

struct LauncherModel;

// The launcher's record of the current lobby, rebuilt every frame.
struct LobbySnapshot {
  LobbyMember seats[8];  // by seat number
  uint8_t seat_taken[8];  // the seat's member has a non-empty name
  LobbyMember spectator_places[4];  // by seat number minus spectator_base
  uint8_t spectator_taken[4];
  int32_t seat_count;       // 2..8
  int32_t spectator_count;  // 0..4
  int32_t spectator_base;
  int32_t seated;        // taken seats among the first seat_count
  int32_t missing_mods;  // of those, members neither host nor with the mods
  char missing_names[160];  // their names joined by ", "
  uint8_t is_host;
  uint8_t linked;  // two-console link lobby (only with more than 3 seats)
};

// True when the table's name_refused refuses a non-empty name.
bool netplay_name_rejected(const LauncherModel* m, const char* name);
// Rebuilds the local address list (at most 8, no empty or repeated address)
// and chooses the advertised address; "Unavailable" when there is none.
void netplay_refresh_addresses(LauncherModel* m);
// Hands over the player name and connects unless connected or connecting;
// asks for the lobby list and marks the server in use.
void netplay_connect_server(LauncherModel* m);
// Turns a pending error key into its message and consumes it.
void netplay_error_message(LauncherModel* m, const NetplayHostApi* api);
// Joins an automatch queue (null or empty: the default queue).
void netplay_automatch_join(LauncherModel* m, const char* queue);
// Takes the match data, applies the mods and sets exit code 1; a failure
// leaves the launcher open with the reason in status.
void netplay_start_match(LauncherModel* m);
// Sends the blocked account ids once per connection and again whenever the
// list changes.
void netplay_push_blocklist(LauncherModel* m);
// Forgets what the push sent (the state of a fresh process).
void netplay_blocklist_forget();
// Builds the snapshot of the current lobby (zeroed first).
void netplay_snapshot_lobby(LauncherModel* m, const NetplayHostApi* api, LobbySnapshot* out);

// The input delay the host's PLAY sends for the highest member latency:
// with rollback 3..10 by latency bands, without (latency + 32) / 33 + 3, at
// most 20 (4 for no latency).
int32_t netplay_auto_delay(int32_t highest_latency_ms, bool rollback);
// The prediction window for a delay: the larger of delay and 2, plus 4, at
// most 16.
int32_t netplay_auto_prediction(int32_t delay);
// The host's PLAY in the lobby room: sync mode, automatic delay and
// prediction, readiness, then start_match; the outcome lands in status (or
// the match starts at once when the host says so).
void netplay_host_start(LauncherModel* m);
