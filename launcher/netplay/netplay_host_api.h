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
#pragma once
#include <cstdint>

#include "launcher/netplay/moderation_dialogs.h"
#include "launcher/netplay/netplay_view_state.h"

struct LauncherSettings;
struct NetplayMatchData;
// Records the netplay pages read; their fields belong to those pages.
struct LobbyInfo;
struct LobbyMember;
struct LobbyModEntry;
struct ChatMessage;
struct OnlinePlayer;
struct AutomatchQueue;
struct MatchOffer;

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
