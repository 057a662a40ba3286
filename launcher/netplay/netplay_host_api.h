// The table of host callbacks behind every netplay page. The launcher has no
// network code of its own: a product that offers netplay hands this table
// over in its descriptor; this product hands none, so everything behind it
// stays inert. The user-data pointer comes first in every call; any slot may
// be null and is tested before each call; out-records are zero-filled by the
// launcher first. Integer results are 32-bit; texts returned are owned by the
// host and read at once (null counts as empty).
//
// Unlike the rest of the table, start_match, start_sign_in,
// claim_player_name and report_message return 0 for success.
//
// Mod downloads: the launcher runs nothing it downloads unchecked. A table
// that offers download_mod or download_all_mods must check every package it
// fetched from a lobby host against the SHA-256 digest the lobby's plan
// carries for it (the `key` text of its LobbyModEntry, read with
// netplay_mod_digest below) BEFORE the package is installed or applied. A
// package that fails the check, or whose entry carries no digest, is
// discarded and never installed, and mod_download_percent answers -2 for its
// entry from then on; the Lobby Mods dialog shows that as "download failed"
// and the entry stays missing, so the match cannot start.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/netplay/moderation_dialogs.h"
#include "launcher/netplay/netplay_view_state.h"

struct LauncherSettings;
struct NetplayMatchData;  // host/host_launcher_handoff.h: only its first field is read

// Records that pass through the table. Texts are NUL-terminated inside their
// width by contract, but they come from peers and servers: the launcher
// terminates every text a host call filled before it reads it.

// One row of the server lobby list.
struct LobbyInfo {
  char id[40];  // "lan:<address>:<port>" for a LAN or direct-address lobby
  char name[160];  // empty shows "Unnamed lobby"
  int32_t players;
  int32_t max_players;  // 1 or less: unknown
  int32_t locked;       // has a password
  int32_t latency_ms;   // negative: unknown
  int32_t kind;         // 1 two-console link lobby, else standard
  char country[4];
  int32_t spectators_on;
  int32_t spectator_slots;
  int32_t spectators;
};

struct LobbyMember {
  int32_t seat;  // 0..7 players; spectators count on from spectator_base
  char name[64];  // empty marks the seat empty
  char account_id[40];
  int32_t has_mods;
  int32_t is_host;
  int32_t latency_ms;  // negative: unknown
  int32_t is_self;
  int32_t firmware_known;
  int32_t has_retail_firmware;
  int32_t open_firmware;
  int32_t is_spectator;
  int32_t memcard_capable;
  int32_t has_memcard;
  int32_t memcard_offered;
  char country[4];
};

struct ChatMessage {
  char author[64];  // "?" shown when empty
  char message_id[40];
  char author_account_id[40];
  char text[256];
  int32_t is_self;
  int32_t is_system;  // a server notice without author
  int32_t serial;     // changes when new messages arrive
};

struct OnlinePlayer {
  char name[64];  // "Player" shown when empty
  char account_id[40];
  char country[4];
  char lobby_name[64];
  int32_t in_lobby;
  int32_t hosting;
  int32_t is_self;
};

struct LobbyModEntry {
  char key[96];  // the host's own text, not shown; ends "#sha256=<64 hex>"
  char version[32];
  char title[64];
  int32_t installed;
  char status[96];
  int32_t built_in;
  char detail[192];  // lines describing what the host runs
};

struct AutomatchQueue {
  char name[48];  // passed to automatch_join
  char label[64];  // button text; the name when empty
  char description[128];
  char release[52];
};

struct MatchOffer {
  char opponent[64];
  char opponent_detail[64];
  char country[4];
  char queue[64];
  int32_t latency_ms;    // negative: unknown
  int32_t seconds_left;  // to answer
};

struct NetplayHostApi {
  void* user_data;
  const char* (*get_server_url)(void* u);
  void (*set_server_url)(void* u, const char* url);
  void (*connect_server)(void* u);
  int32_t (*is_connected)(void* u);
  void (*poll)(void* u);
  void (*set_player_name)(void* u, const char* name);
  const char* (*default_player_name)(void* u);
  void (*request_lobbies)(void* u);
  int32_t (*lobby_count)(void* u);
  int32_t (*get_lobby)(void* u, int32_t index, LobbyInfo* out);
  int32_t (*get_default_address)(void* u, AddressEntry* out, int32_t size);
  int32_t (*get_public_address)(void* u, char* out, int32_t size);
  int32_t (*host_lobby)(void* u, const char* name, const char* endpoint, const char* password,
                        LauncherSettings* settings, int32_t lan_only, int32_t max_players);
  int32_t (*join_lobby)(void* u, const LobbyInfo* lobby, const char* password, const char* endpoint);
  void (*leave_lobby)(void* u);
  int32_t (*in_lobby)(void* u);
  int32_t (*is_host)(void* u);
  int32_t (*member_count)(void* u);
  int32_t (*get_member)(void* u, int32_t index, LobbyMember* out);
  int32_t (*move_member)(void* u, int32_t from_seat, int32_t to_seat);
  void (*set_ready)(void* u, int32_t ready);
  int32_t (*start_match)(void* u, LauncherSettings* settings);
  int32_t (*match_started)(void* u);
  void (*match_launched)(void* u);
  int32_t (*get_match_data)(void* u, NetplayMatchData* out);
  int32_t (*get_address)(void* u, int32_t index, AddressEntry* out);
  void (*kick_member)(void* u, int32_t seat);
  const char* (*error_key)(void* u);
  void (*clear_error)(void* u);
  int32_t (*get_input_delay)(void* u);
  void (*set_input_delay)(void* u, int32_t frames);
  int32_t (*max_players)(void* u);
  int32_t (*get_rollback)(void* u);
  void (*set_rollback)(void* u, int32_t on);
  int32_t (*get_prediction)(void* u);
  void (*set_prediction)(void* u, int32_t frames);
  int32_t (*get_multitap_analog)(void* u);
  void (*set_multitap_analog)(void* u, int32_t on);
  int32_t (*is_connecting)(void* u);
  void (*cancel_mod_download)(void* u);
  int32_t (*mod_download_progress)(void* u);
  int32_t (*transfer_error)(void* u, char* out, int32_t size);
  int32_t (*link_lobby_available)(void* u);
  int32_t (*get_lobby_kind)(void* u);
  void (*set_lobby_kind)(void* u, int32_t kind);
  void (*lobby_mods_changed)(void* u);
  int32_t (*lobby_mod_count)(void* u);
  int32_t (*get_lobby_mod)(void* u, int32_t index, LobbyModEntry* out);
  int32_t (*missing_mod_count)(void* u);
  int32_t (*download_all_mods)(void* u);
  int32_t (*can_download_mods)(void* u);
  int32_t (*download_mod)(void* u, int32_t index);
  int32_t (*mod_download_percent)(void* u, int32_t index);
  int32_t (*request_seat)(void* u, int32_t seat);
  int32_t (*request_swap)(void* u, int32_t seat);
  int32_t (*get_swap_request)(void* u, char* name_out, int32_t* seat_out);  // name: 64 bytes
  void (*answer_swap)(void* u, int32_t swap);
  int32_t (*swap_state)(void* u);
  void (*swap_done)(void* u);
  int32_t (*get_allow_spectators)(void* u);
  void (*set_allow_spectators)(void* u, int32_t on);
  int32_t (*spectators_enabled)(void* u);
  int32_t (*spectator_slots)(void* u);
  int32_t (*spectator_base)(void* u, int32_t zero);
  void (*set_memcard_offer)(void* u, int32_t card_state, int32_t offer);
  int32_t (*guest_memcards_allowed)(void* u);
  void (*set_guest_memcards_allowed)(void* u, int32_t on);
  int32_t (*lobby_chat_send)(void* u, const char* text);
  int32_t (*lobby_chat_count)(void* u);
  int32_t (*lobby_chat_get)(void* u, int32_t index, ChatMessage* out);
  int32_t (*host_may_spectate)(void* u);
  int32_t (*online_player_count)(void* u);
  int32_t (*get_online_player)(void* u, int32_t index, OnlinePlayer* out);
  int32_t (*server_chat_send)(void* u, const char* text);
  int32_t (*server_chat_count)(void* u);
  int32_t (*server_chat_get)(void* u, int32_t index, ChatMessage* out);
  int32_t (*name_refused)(void* u, const char* name);
  int32_t (*sign_in_available)(void* u);
  int32_t (*start_sign_in)(void* u);
  int32_t (*account_state)(void* u);
  const char* (*account_name)(void* u);
  const char* (*account_detail)(void* u);
  const char* (*sign_in_message)(void* u);
  void (*sign_out)(void* u);
  int32_t (*claim_player_name)(void* u, const char* name);
  ModerationReportFn report_message;
  void (*set_blocked_ids)(void* u, const char* ids);
  void (*set_browse_mode)(void* u, int32_t mode);
  int32_t (*automatch_available)(void* u);
  int32_t (*automatch_queue_count)(void* u);
  int32_t (*get_automatch_queue)(void* u, int32_t index, AutomatchQueue* out);
  int32_t (*automatch_join)(void* u, const char* queue);
  void (*automatch_leave)(void* u);
  int32_t (*automatch_state)(void* u);
  int32_t (*automatch_queue_seconds)(void* u);
  int32_t (*automatch_waiting)(void* u);
  int32_t (*get_match_offer)(void* u, MatchOffer* out);
  void (*answer_match_offer)(void* u, int32_t accept);
  const char* (*last_error)(void* u);
};

// Ends every text of a record a host call filled within its field, so a peer
// that sent a full-width text cannot make the launcher read past it.
template <size_t N>
inline void netplay_cap(char (&text)[N]) {
  text[N - 1] = '\0';
}
inline void netplay_terminate(AddressEntry& r) {
  netplay_cap(r.address);
  netplay_cap(r.label);
}
inline void netplay_terminate(LobbyInfo& r) {
  netplay_cap(r.id);
  netplay_cap(r.name);
  netplay_cap(r.country);
}
inline void netplay_terminate(LobbyMember& r) {
  netplay_cap(r.name);
  netplay_cap(r.account_id);
  netplay_cap(r.country);
}
inline void netplay_terminate(ChatMessage& r) {
  netplay_cap(r.author);
  netplay_cap(r.message_id);
  netplay_cap(r.author_account_id);
  netplay_cap(r.text);
}
inline void netplay_terminate(OnlinePlayer& r) {
  netplay_cap(r.name);
  netplay_cap(r.account_id);
  netplay_cap(r.country);
  netplay_cap(r.lobby_name);
}
inline void netplay_terminate(LobbyModEntry& r) {
  netplay_cap(r.key);
  netplay_cap(r.version);
  netplay_cap(r.title);
  netplay_cap(r.status);
  netplay_cap(r.detail);
}
inline void netplay_terminate(AutomatchQueue& r) {
  netplay_cap(r.name);
  netplay_cap(r.label);
  netplay_cap(r.description);
  netplay_cap(r.release);
}
inline void netplay_terminate(MatchOffer& r) {
  netplay_cap(r.opponent);
  netplay_cap(r.opponent_detail);
  netplay_cap(r.country);
  netplay_cap(r.queue);
}

// The SHA-256 digest a plan entry's key carries as its last "#sha256=" part
// followed by exactly 64 hex digits. False (out untouched) when there is none
// or it is malformed.
bool netplay_mod_digest(const LobbyModEntry& entry, uint8_t out[32]);
// True only when the entry carries a digest and `size` bytes at `data` have
// it: the check a table runs on a downloaded package before installing it.
bool netplay_mod_package_verified(const LobbyModEntry& entry, const void* data, size_t size);
