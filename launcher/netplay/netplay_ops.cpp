/*
 * Carries out the netplay steps behind the pages by calling the host's table of optional functions
 * and writing what comes back into the launcher model. Failures end as text in the status line or
 * as a reopened dialog. When a host starts a match, netplay_host_start settles delay, prediction
 * and readiness before it asks for the start, and netplay_start_match then takes the match data
 * and sets the exit code. The blocked-list push keeps its own record for the whole process,
 * outside the model, so a new model does not reset it.
 */
#include "launcher/netplay/netplay_ops.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_launcher_handoff.h"
#include "host/host_settings_mods.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_mods.h"
#include "launcher/launcher_netplay.h"
#include "launcher/netplay/moderation.h"

namespace {

int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

const char* text_or_empty(const char* t) { return t ? t : ""; }

void set_status(LauncherModel* m, const char* text) {
  launcher_copy_text(m->netplay.status, sizeof m->netplay.status, text);
}

// The table's last_error text, or the fallback when it is missing or empty.
const char* last_error_or(const NetplayHostApi* api, const char* fallback) {
  // The result can be the host's own text, so callers use it at once and do not keep the pointer.
  const char* e = api->last_error ? api->last_error(api->user_data) : nullptr;
  return (e && *e) ? e : fallback;
}

// Appends text to a terminated buffer, cutting at its capacity.
void append(char* buf, size_t cap, const char* text) {
  const size_t used = std::strlen(buf);
  // Full already: with a capacity of 160, 159 used characters leave room for the terminator alone.
  if (used + 1 >= cap) return;
  launcher_copy_text(buf + used, cap - used, text);
}

struct ErrorText {
  const char* key;
  const char* text;
};

// Keys whose whole effect is a line in status.
constexpr ErrorText kStatusErrors[] = {
    {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
    {"need_players", "Need two players before starting."},
    {"missing_endpoints", "Peer connection info missing \u2014 have guests rejoin, then retry Play."},
    {"relay_unavailable",
     "Lobby UDP SFU is unavailable. Fix INPUT_RELAY_* on the lobby server (online matches require it)."},
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy kovel-net-server main."},
    {"connect_timeout_ice", "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan",
     "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods",
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
    {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
};

// What the blocked-list push last sent, for the whole process.
struct BlocklistSent {
  // Tells an empty list that was sent from no list sent at all; an empty text alone could not.
  bool sent = false;
  std::string text;
  std::vector<char> scratch;  // grows to the longest list seen, never shrinks
};

BlocklistSent& blocklist_state() {
  static BlocklistSent s;
  return s;
}

}  // namespace

// False also covers the cases where nothing could be asked: no table, no slot or an empty name. It
// is therefore not proof that the host accepted the name.
bool netplay_name_rejected(const LauncherModel* m, const char* name) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api || !api->name_refused || !name || !*name) return false;
  return api->name_refused(api->user_data, name) != 0;
}

void netplay_refresh_addresses(LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  NetplayViewState& n = m->netplay;
  n.address_count = 0;
  if (api->get_address) {
    // Eight indices are asked for, not eight usable addresses: a blank or repeated entry uses up
    // its turn, and the first failed call ends the list.
    for (int32_t i = 0; i < 8 && n.address_count < 8; ++i) {
      AddressEntry e{};
      if (!api->get_address(api->user_data, i, &e)) break;
      netplay_terminate(e);
      if (!e.address[0]) continue;
      bool seen = false;
      // Entries are compared by address alone, so when two share one, the label of the first
      // stays.
      for (int j = 0; j < n.address_count; ++j) seen = seen || std::strcmp(n.addresses[j].address, e.address) == 0;
      if (!seen) n.addresses[n.address_count++] = e;
    }
  }
  if (n.address_count == 0 && api->get_default_address) {
    AddressEntry e{};
    if (api->get_default_address(api->user_data, &e, 64)) {
      netplay_terminate(e);
      if (e.address[0]) {
        launcher_copy_text(e.label, sizeof e.label, "Local network");
        n.addresses[n.address_count++] = e;
      }
    }
  }
  if (n.address_count == 0) {
    // preferred_ip is left as it was, so the user's choice is found again once its address is back
    // in the list.
    launcher_copy_text(n.advertised_ip, sizeof n.advertised_ip, "Unavailable");
    return;
  }
  // The earlier preference comes first, then the address advertised so far. If neither matches,
  // the first entry is picked and also becomes the new preference: with A and B listed and C
  // preferred, both fields end as A.
  const char* want = n.preferred_ip[0] ? n.preferred_ip : n.advertised_ip;
  int pick = 0;
  for (int j = 0; j < n.address_count; ++j) {
    if (std::strcmp(n.addresses[j].address, want) == 0) {
      pick = j;
      break;
    }
  }
  // Copied through a temporary: want may point at one of the two targets.
  char chosen[64];
  launcher_copy_text(chosen, sizeof chosen, n.addresses[pick].address);
  launcher_copy_text(n.advertised_ip, sizeof n.advertised_ip, chosen);
  launcher_copy_text(n.preferred_ip, sizeof n.preferred_ip, chosen);
}

void netplay_connect_server(LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  void* u = api->user_data;
  // Done before the connected check, so a changed name also reaches a connection that is already
  // up. An empty name is not handed over.
  if (api->set_player_name && m->settings.player_name[0]) api->set_player_name(u, m->settings.player_name);
  if (api->is_connected && api->is_connected(u)) {
    if (api->request_lobbies) api->request_lobbies(u);
    m->netplay.server_active = 1;
    return;
  }
  const bool connecting = api->is_connecting && api->is_connecting(u);
  if (!connecting && api->connect_server) api->connect_server(u);
  if (api->request_lobbies) api->request_lobbies(u);
  // Marks that the server is wanted, not that it answered; it is set while the connection is still
  // being made.
  m->netplay.server_active = 1;
  set_status(m, "Connecting to lobby server\u2026");
}

void netplay_error_message(LauncherModel* m, const NetplayHostApi* api) {
  if (!m || !api || !api->error_key) return;
  const char* raw = api->error_key(api->user_data);
  if (!raw || !*raw) return;
  // A copy: the host may release its text once the error is consumed.
  char key[96];
  launcher_copy_text(key, sizeof key, raw);
  NetplayViewState& n = m->netplay;
  bool known = false;
  if (std::strcmp(key, "name_rejected") == 0) {
    launcher_copy_text(n.name_error, sizeof n.name_error, "That name can't be used. Please pick another one.");
    // The refused name is dropped, so netplay_connect_server, which skips an empty name, cannot
    // hand it over again.
    m->settings.player_name[0] = '\0';
    n.player_name_open = 1;
    n.name_prompted = 1;
    known = true;
  } else if (std::strcmp(key, "lobby_name_rejected") == 0) {
    launcher_copy_text(n.lobby_name_error, sizeof n.lobby_name_error,
                       "That lobby name can't be used. Please rename the lobby.");
    n.host_lobby_open = 1;
    known = true;
  }
  for (const ErrorText& e : kStatusErrors) {
    if (known) break;
    if (std::strcmp(key, e.key) == 0) {
      set_status(m, e.text);
      known = true;
    }
  }
  if (!known && std::strcmp(key, "cooldown") == 0) {
    // The detail comes from last_error, so it has to be read before clear_error below.
    std::snprintf(n.status, sizeof n.status, "Matchmaking: %s", last_error_or(api, "Cooldown For Declining"));
    known = true;
  }
  // A key without a text of its own is shown raw, so the user still sees that something failed.
  if (!known) std::snprintf(n.status, sizeof n.status, "Lobby error: %s", key);
  // Reached for every non-empty key. Without it the same error would be reported on the next call
  // and would overwrite newer status text or reopen a dialog the user had closed.
  if (api->clear_error) api->clear_error(api->user_data);
}

void netplay_automatch_join(LauncherModel* m, const char* queue) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api || !api->automatch_join) return;
  if (api->automatch_join(api->user_data, text_or_empty(queue)) == 0) {
    m->netplay.status[0] = '\0';
  } else {
    set_status(m, last_error_or(api, "Could not join the automatch queue."));
  }
}

void netplay_start_match(LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api || !api->get_match_data) return;
  NetplayMatchData data{};
  // No valid match data yet: returns without touching status, the settings or the exit code.
  if (!api->get_match_data(api->user_data, &data) || data.valid == 0) return;
  const ModsHostApi* mods = m->desc.mods_api;
  // The mods are applied before anything is recorded, so a failure leaves the match data and exit
  // code unset and the host is not told of a launch. Having no mods table, or no apply slot,
  // counts as nothing to apply.
  if (mods && mods->apply_mods && !mods->apply_mods(mods->user, launcher_game_path(m))) {
    mods_error_message(m);
    std::string line = "Cannot start: ";
    line += m->mods_status[0] ? m->mods_status : "this lobby's mods could not be applied on this machine.";
    set_status(m, line.c_str());
    return;
  }
  m->settings.match_data = data;
  if (api->match_launched) api->match_launched(api->user_data);
  m->exit_code = 1;
}

void netplay_push_blocklist(LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api || !api->set_blocked_ids) return;
  BlocklistSent& s = blocklist_state();
  if (!api->is_connected || !api->is_connected(api->user_data)) {
    s.sent = false;  // goes out again after the next connection
    return;
  }
  // Sized from the list itself: 512 ids of 39 characters need 20,479.
  const size_t len = moderation_blocked_ids(nullptr, 0);
  // One byte more than the list for the terminator, which also keeps the buffer non-empty when
  // nobody is blocked.
  if (s.scratch.size() < len + 1) s.scratch.resize(len + 1);
  moderation_blocked_ids(s.scratch.data(), s.scratch.size());
  s.scratch[len] = '\0';
  // Same list on the same connection: nothing to send. The flag is checked first, so an empty list
  // still goes out once after each connection.
  if (s.sent && s.text.size() == len && std::memcmp(s.text.data(), s.scratch.data(), len) == 0) return;
  s.text.assign(s.scratch.data(), len);
  s.sent = true;
  api->set_blocked_ids(api->user_data, s.text.c_str());
}

void netplay_blocklist_forget() {
  BlocklistSent& s = blocklist_state();
  s.sent = false;
  s.text.clear();
}

// Besides filling the record, this updates lobby_seats in the model, which serves as the seat
// count when the host later reports none.
void netplay_snapshot_lobby(LauncherModel* m, const NetplayHostApi* api, LobbySnapshot* out) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  if (!m || !api) return;
  void* u = api->user_data;
  NetplayViewState& n = m->netplay;
  out->is_host = (api->is_host && api->is_host(u)) ? 1 : 0;
  const int32_t members = api->member_count ? api->member_count(u) : 0;

  const int32_t told = api->max_players ? api->max_players(u) : 0;
  // A reported count above 1 wins, then the last one remembered, then the game's player count. The
  // remembered value is not limited, but the snapshot is: a report of 12 stores 12 and shows 8
  // seats.
  if (told > 1) {
    n.lobby_seats = told;
    out->seat_count = told > 8 ? 8 : told;
  } else if (n.lobby_seats > 0) {
    out->seat_count = clampi(n.lobby_seats, 2, 8);
  } else {
    out->seat_count = clampi(m->player_count, 2, 8);
  }

  if (api->spectators_enabled && api->spectators_enabled(u)) {
    const int32_t slots = api->spectator_slots ? api->spectator_slots(u) : 0;
    out->spectator_count = clampi(slots, 0, 4);
    out->spectator_base = api->spectator_base ? api->spectator_base(u, 0) : 0;
    // Without a positive base a seat number cannot be turned into a spectator place, so no places
    // are offered.
    if (out->spectator_base <= 0) out->spectator_count = 0;
  }

  for (int32_t i = 0; api->get_member && i < members; ++i) {
    LobbyMember mb{};
    if (!api->get_member(u, i, &mb)) continue;
    netplay_terminate(mb);
    if (mb.is_spectator) {
      // With base 4, seat 5 is place 1. Members outside the offered places are left out of the
      // snapshot.
      const int32_t place = mb.seat - out->spectator_base;
      if (out->spectator_count == 0 || place < 0 || place >= out->spectator_count) continue;
      out->spectator_places[place] = mb;
      out->spectator_taken[place] = mb.name[0] ? 1 : 0;
    } else if (mb.seat >= 0 && mb.seat < 8) {
      out->seats[mb.seat] = mb;
      out->seat_taken[mb.seat] = mb.name[0] ? 1 : 0;
    }
  }

  // Members were stored for seats 0 to 7, but those at or past seat_count do not enter these
  // totals.
  for (int32_t s = 0; s < out->seat_count; ++s) {
    if (!out->seat_taken[s]) continue;
    ++out->seated;
    const LobbyMember& mb = out->seats[s];
    if (mb.is_host || mb.has_mods) continue;
    if (out->missing_mods++ > 0) append(out->missing_names, sizeof out->missing_names, ", ");
    append(out->missing_names, sizeof out->missing_names, mb.name);
  }

  if (out->seat_count > 3) {
    if (api->get_lobby_kind && api->get_lobby_kind(u) == 1) out->linked = 1;
    else if (api->link_lobby_available && api->link_lobby_available(u)) out->linked = 1;
  }
}

// Adding 32 before dividing by 33 rounds up: without rollback, 1 ms gives 1 + 3 = 4, 100 ms gives
// 4 + 3 = 7, and 562 ms gives 21, cut to 20. The rollback limits belong to the higher band, so 50
// ms gives 4 and 80 ms gives 6.
int32_t netplay_auto_delay(int32_t latency, bool rollback) {
  if (!rollback) {
    if (latency <= 0) return 4;
    const int32_t d = (latency + 32) / 33 + 3;
    return d > 20 ? 20 : d;
  }
  if (latency < 50) return 3;
  if (latency < 80) return 4;
  if (latency < 120) return 6;
  if (latency < 160) return 7;
  if (latency < 200) return 8;
  if (latency < 260) return 9;
  return 10;
}

// A delay of 1 counts as 2 and gives 6, 6 gives 10, and from 12 upwards the result stays at 16.
int32_t netplay_auto_prediction(int32_t delay) {
  const int32_t p = (delay > 2 ? delay : 2) + 4;
  return p > 16 ? 16 : p;
}

void netplay_host_start(LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  void* u = api->user_data;
  NetplayViewState& n = m->netplay;
  if (api->set_rollback) api->set_rollback(u, n.rollback ? 1 : 0);

  // Spectators do not count towards the delay. If the members cannot be read this stays 0, which
  // gives a delay of 3 with rollback and 4 without.
  int32_t highest = 0;
  if (api->member_count && api->get_member) {
    const int32_t count = api->member_count(u);
    for (int32_t i = 0; i < count; ++i) {
      LobbyMember mb{};
      if (!api->get_member(u, i, &mb) || mb.is_spectator) continue;
      if (mb.latency_ms > highest) highest = mb.latency_ms;
    }
  }
  if (!n.manual_delay && api->set_input_delay) {
    n.input_delay = netplay_auto_delay(highest, n.rollback != 0);
    api->set_input_delay(u, n.input_delay);
  }
  // Has to follow the delay step because it works from input_delay, whether automatic or manual. A
  // highest latency of 90 ms with rollback gives delay 6 and prediction 10.
  if (n.rollback && !n.manual_prediction && api->set_prediction) {
    n.prediction = netplay_auto_prediction(n.input_delay);
    api->set_prediction(u, n.prediction);
  }
  if (api->set_ready) {
    // The host is not ready while it lacks mods itself; a table that cannot count them is taken as
    // lacking none.
    const bool ready = !api->missing_mod_count || api->missing_mod_count(u) == 0;
    api->set_ready(u, ready ? 1 : 0);
  }
  if (!api->start_match || api->start_match(u, &m->settings) != 0) {
    set_status(m, "Could not start lobby (need at least two players, or server rejected start).");
    return;
  }
  n.status[0] = '\0';
  if (api->match_started && api->match_started(u)) netplay_start_match(m);
  else set_status(m, "Starting match\u2026");
}
