// A netplay host table for tests: static thunks on one C++ object, a
// presence switch per slot (a switched-off slot is null in the table),
// scripted answers and a log of every call. Only test programs link it; the
// program itself never sees a netplay table.
//
// Answers of integer slots: the scripted answers first (one per call, in
// order), then the steady answer when one was set, else a computed default:
// counts give the size of their record list, indexed getters answer whether
// the index lies in their list (and copy that record), the rest give 0.
// Text slots answer null until given a text.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "host/host_launcher_handoff.h"
#include "launcher/netplay/netplay_host_api.h"

// Guest ports the launcher's in-process netplay tests pick from (through
// net_probe_test_guest_ports): tests of other programs run beside them hold
// the real range (7778..7809) at times.
constexpr int kTestGuestPorts = 46778;

// Every slot the launcher calls, in table order, with the kind of its
// thunk: V0 void(), I0 int(), T0 text(), VS void(text), VI void(int),
// IS int(text), II int(int), SP written by hand.
#define TVX_NETPLAY_SLOTS(X)                                                                          \
  X(get_server_url, T0) X(set_server_url, VS) X(connect_server, V0) X(is_connected, I0) X(poll, V0)    \
  X(set_player_name, VS) X(default_player_name, T0) X(request_lobbies, V0) X(lobby_count, I0)          \
  X(get_lobby, SP) X(get_default_address, SP) X(get_public_address, SP) X(host_lobby, SP)              \
  X(join_lobby, SP) X(leave_lobby, V0) X(in_lobby, I0) X(is_host, I0) X(member_count, I0)              \
  X(get_member, SP) X(move_member, SP) X(set_ready, VI) X(start_match, SP) X(match_started, I0)        \
  X(match_launched, V0) X(get_match_data, SP) X(get_address, SP) X(kick_member, VI) X(error_key, T0)   \
  X(clear_error, V0) X(get_input_delay, I0) X(set_input_delay, VI) X(max_players, I0)                  \
  X(get_rollback, I0) X(set_rollback, VI) X(get_prediction, I0) X(set_prediction, VI)                  \
  X(get_multitap_analog, I0) X(set_multitap_analog, VI) X(is_connecting, I0)                           \
  X(cancel_mod_download, V0) X(mod_download_progress, I0) X(transfer_error, SP)                        \
  X(link_lobby_available, I0) X(get_lobby_kind, I0) X(set_lobby_kind, VI) X(lobby_mods_changed, V0)    \
  X(lobby_mod_count, I0) X(get_lobby_mod, SP) X(missing_mod_count, SP) X(download_all_mods, SP)        \
  X(can_download_mods, I0) X(download_mod, SP) X(mod_download_percent, SP) X(request_seat, II)         \
  X(request_swap, II) X(get_swap_request, SP) X(answer_swap, VI) X(swap_state, I0) X(swap_done, V0)    \
  X(get_allow_spectators, I0) X(set_allow_spectators, VI) X(spectators_enabled, I0)                    \
  X(spectator_slots, I0) X(spectator_base, II) X(set_memcard_offer, SP) X(guest_memcards_allowed, I0)  \
  X(set_guest_memcards_allowed, VI) X(lobby_chat_send, IS) X(lobby_chat_count, I0)                     \
  X(lobby_chat_get, SP) X(host_may_spectate, I0) X(online_player_count, I0) X(get_online_player, SP)   \
  X(server_chat_send, IS) X(server_chat_count, I0) X(server_chat_get, SP) X(name_refused, IS)          \
  X(sign_in_available, I0) X(start_sign_in, I0) X(account_state, I0) X(account_name, T0)               \
  X(account_detail, T0) X(sign_in_message, T0) X(sign_out, V0) X(claim_player_name, IS)                \
  X(report_message, SP) X(set_blocked_ids, VS) X(set_browse_mode, VI) X(automatch_available, I0)       \
  X(automatch_queue_count, I0) X(get_automatch_queue, SP) X(automatch_join, IS) X(automatch_leave, V0) \
  X(automatch_state, I0) X(automatch_queue_seconds, I0) X(automatch_waiting, I0)                       \
  X(get_match_offer, SP) X(answer_match_offer, VI) X(last_error, T0)

enum class NetSlot : int {
#define TVX_NETPLAY_ENUM(name, kind) name,
  TVX_NETPLAY_SLOTS(TVX_NETPLAY_ENUM)
#undef TVX_NETPLAY_ENUM
      count
};
constexpr int kNetSlotCount = static_cast<int>(NetSlot::count);

class FakeNetplay {
 public:
  struct Call {
    NetSlot slot;
    std::string arg;  // the call's arguments as text ("" for none)
  };

  FakeNetplay();  // every slot present
  FakeNetplay(const FakeNetplay&) = delete;
  FakeNetplay& operator=(const FakeNetplay&) = delete;

  // The table; its address stays the same for the fake's lifetime, so a
  // model keeps seeing presence changes made after it was built.
  const NetplayHostApi* table() const { return &api_; }

  void set_present(NetSlot s, bool on);
  void only(std::initializer_list<NetSlot> slots);  // these present, all others null
  void none();                                     // every slot null
  bool present(NetSlot s) const { return present_[static_cast<int>(s)]; }

  void answer(NetSlot s, int32_t steady);  // the answer after the scripted ones
  void script(NetSlot s, std::initializer_list<int32_t> answers);
  void text(NetSlot s, const char* t);  // null: the slot answers null

  // Records behind the indexed getters and the fill-in slots.
  std::vector<AddressEntry> addresses;
  std::optional<AddressEntry> default_address;
  std::string public_address;
  std::vector<LobbyInfo> lobbies;
  std::vector<LobbyMember> members;
  std::vector<LobbyModEntry> lobby_mods;
  std::vector<ChatMessage> lobby_chat;
  std::vector<ChatMessage> server_chat;
  std::vector<OnlinePlayer> online;
  std::vector<AutomatchQueue> queues;
  std::optional<MatchOffer> offer;
  std::optional<NetplayMatchData> match_data;  // get_match_data answers true only with one
  std::string transfer_error_text;
  // Mod downloads. With packages served (one per lobby_mods entry, by index)
  // download_mod and download_all_mods fetch them at once and check each
  // against the digest its entry's key carries: a package that passes is
  // installed (percent 100), one that fails is dropped (percent -2).
  // missing_mod_count answers the entries not installed.
  std::vector<std::string> mod_packages;
  std::vector<int32_t> mod_percent;  // mod_download_percent by index; 0 past the end
  void fetch_mod(size_t index);
  std::string swap_name;
  int32_t swap_seat = -1;

  // Runs after every call is logged and before it answers, for side effects
  // (a connect that makes is_connected true, and the like).
  std::function<void(FakeNetplay&, NetSlot)> on_call;

  // The log.
  std::vector<Call> log;
  int calls(NetSlot s) const;
  std::vector<std::string> args(NetSlot s) const;  // in call order
  void clear_log() { log.clear(); }
  // Out-records that arrived not zero-filled.
  int dirty_out_records = 0;
  // What start_match and host_lobby were handed last.
  const LauncherSettings* last_settings = nullptr;

  static const char* slot_name(NetSlot s);

  // Used by the thunks.
  void record(NetSlot s, std::string arg = {});
  int32_t int_answer(NetSlot s, int32_t computed);
  const char* text_answer(NetSlot s) const;
  void check_zero(const void* p, size_t n);

 private:
  void rebuild();

  NetplayHostApi api_{};
  bool present_[kNetSlotCount];
  std::deque<int32_t> scripted_[kNetSlotCount];
  std::optional<int32_t> steady_[kNetSlotCount];
  std::optional<std::string> texts_[kNetSlotCount];
};

// ---- implementation (header-only: compiled only where a test includes it)

inline const char* FakeNetplay::slot_name(NetSlot s) {
  static const char* const kNames[] = {
#define TVX_NETPLAY_NAME(name, kind) #name,
      TVX_NETPLAY_SLOTS(TVX_NETPLAY_NAME)
#undef TVX_NETPLAY_NAME
  };
  const int i = static_cast<int>(s);
  return i >= 0 && i < kNetSlotCount ? kNames[i] : "?";
}

inline void FakeNetplay::record(NetSlot s, std::string arg) {
  log.push_back({s, std::move(arg)});
  if (on_call) on_call(*this, s);
}

inline int32_t FakeNetplay::int_answer(NetSlot s, int32_t computed) {
  const int i = static_cast<int>(s);
  if (!scripted_[i].empty()) {
    const int32_t v = scripted_[i].front();
    scripted_[i].pop_front();
    return v;
  }
  return steady_[i] ? *steady_[i] : computed;
}

inline const char* FakeNetplay::text_answer(NetSlot s) const {
  const std::optional<std::string>& t = texts_[static_cast<int>(s)];
  return t ? t->c_str() : nullptr;
}

inline void FakeNetplay::check_zero(const void* p, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i]) {
      ++dirty_out_records;
      return;
    }
  }
}

inline int FakeNetplay::calls(NetSlot s) const {
  int n = 0;
  for (const Call& c : log) n += c.slot == s;
  return n;
}

inline std::vector<std::string> FakeNetplay::args(NetSlot s) const {
  std::vector<std::string> out;
  for (const Call& c : log)
    if (c.slot == s) out.push_back(c.arg);
  return out;
}

inline void FakeNetplay::set_present(NetSlot s, bool on) {
  present_[static_cast<int>(s)] = on;
  rebuild();
}

inline void FakeNetplay::only(std::initializer_list<NetSlot> slots) {
  for (bool& p : present_) p = false;
  for (NetSlot s : slots) present_[static_cast<int>(s)] = true;
  rebuild();
}

inline void FakeNetplay::none() {
  for (bool& p : present_) p = false;
  rebuild();
}

inline void FakeNetplay::answer(NetSlot s, int32_t steady) { steady_[static_cast<int>(s)] = steady; }

inline void FakeNetplay::script(NetSlot s, std::initializer_list<int32_t> answers) {
  for (int32_t a : answers) scripted_[static_cast<int>(s)].push_back(a);
}

inline void FakeNetplay::text(NetSlot s, const char* t) {
  if (t) texts_[static_cast<int>(s)] = std::string(t);
  else texts_[static_cast<int>(s)].reset();
}

namespace tvx_fake_netplay {

inline FakeNetplay& self(void* u) { return *static_cast<FakeNetplay*>(u); }
inline std::string num(int32_t v) { return std::to_string(v); }
inline std::string str(const char* t) { return t ? std::string(t) : std::string("(null)"); }

// An indexed getter: logs the index, checks the out-record arrived zeroed,
// answers (scripted, steady, else whether the index is in the list) and
// copies the record when the answer is true and the index is in the list.
template <class T>
int32_t indexed(void* u, NetSlot s, int32_t index, T* out, const std::vector<T>& list) {
  FakeNetplay& f = self(u);
  f.record(s, num(index));
  if (out) f.check_zero(out, sizeof *out);
  const bool in_list = index >= 0 && static_cast<size_t>(index) < list.size();
  const int32_t a = f.int_answer(s, in_list ? 1 : 0);
  if (a && in_list && out) std::memcpy(out, &list[static_cast<size_t>(index)], sizeof *out);
  return a;
}

#define TVX_THUNK_V0(name) \
  inline void t_##name(void* u) { self(u).record(NetSlot::name); }
#define TVX_THUNK_I0(name) \
  inline int32_t t_##name(void* u) {                    \
    self(u).record(NetSlot::name);                      \
    return self(u).int_answer(NetSlot::name, 0);        \
  }
#define TVX_THUNK_T0(name) \
  inline const char* t_##name(void* u) {                \
    self(u).record(NetSlot::name);                      \
    return self(u).text_answer(NetSlot::name);          \
  }
#define TVX_THUNK_VS(name) \
  inline void t_##name(void* u, const char* t) { self(u).record(NetSlot::name, str(t)); }
#define TVX_THUNK_VI(name) \
  inline void t_##name(void* u, int32_t v) { self(u).record(NetSlot::name, num(v)); }
#define TVX_THUNK_IS(name) \
  inline int32_t t_##name(void* u, const char* t) {     \
    self(u).record(NetSlot::name, str(t));              \
    return self(u).int_answer(NetSlot::name, 0);        \
  }
#define TVX_THUNK_II(name) \
  inline int32_t t_##name(void* u, int32_t v) {         \
    self(u).record(NetSlot::name, num(v));              \
    return self(u).int_answer(NetSlot::name, 0);        \
  }
#define TVX_THUNK_SP(name)
#define TVX_THUNK(name, kind) TVX_THUNK_##kind(name)
TVX_NETPLAY_SLOTS(TVX_THUNK)
#undef TVX_THUNK
#undef TVX_THUNK_V0
#undef TVX_THUNK_I0
#undef TVX_THUNK_T0
#undef TVX_THUNK_VS
#undef TVX_THUNK_VI
#undef TVX_THUNK_IS
#undef TVX_THUNK_II
#undef TVX_THUNK_SP

// Counts whose default is the size of their list.
#define TVX_COUNT_THUNK(name, list)                                           \
  inline int32_t t_##name##_sized(void* u) {                                  \
    self(u).record(NetSlot::name);                                            \
    return self(u).int_answer(NetSlot::name, static_cast<int32_t>(self(u).list.size())); \
  }
TVX_COUNT_THUNK(lobby_count, lobbies)
TVX_COUNT_THUNK(member_count, members)
TVX_COUNT_THUNK(lobby_mod_count, lobby_mods)
TVX_COUNT_THUNK(lobby_chat_count, lobby_chat)
TVX_COUNT_THUNK(server_chat_count, server_chat)
TVX_COUNT_THUNK(online_player_count, online)
TVX_COUNT_THUNK(automatch_queue_count, queues)
#undef TVX_COUNT_THUNK

inline int32_t t_get_lobby(void* u, int32_t i, LobbyInfo* out) {
  return indexed(u, NetSlot::get_lobby, i, out, self(u).lobbies);
}
inline int32_t t_get_member(void* u, int32_t i, LobbyMember* out) {
  return indexed(u, NetSlot::get_member, i, out, self(u).members);
}
inline int32_t t_get_address(void* u, int32_t i, AddressEntry* out) {
  return indexed(u, NetSlot::get_address, i, out, self(u).addresses);
}
inline int32_t t_get_lobby_mod(void* u, int32_t i, LobbyModEntry* out) {
  return indexed(u, NetSlot::get_lobby_mod, i, out, self(u).lobby_mods);
}
inline int32_t t_lobby_chat_get(void* u, int32_t i, ChatMessage* out) {
  return indexed(u, NetSlot::lobby_chat_get, i, out, self(u).lobby_chat);
}
inline int32_t t_server_chat_get(void* u, int32_t i, ChatMessage* out) {
  return indexed(u, NetSlot::server_chat_get, i, out, self(u).server_chat);
}
inline int32_t t_get_online_player(void* u, int32_t i, OnlinePlayer* out) {
  return indexed(u, NetSlot::get_online_player, i, out, self(u).online);
}
inline int32_t t_get_automatch_queue(void* u, int32_t i, AutomatchQueue* out) {
  return indexed(u, NetSlot::get_automatch_queue, i, out, self(u).queues);
}

inline int32_t t_get_default_address(void* u, AddressEntry* out, int32_t size) {
  FakeNetplay& f = self(u);
  f.record(NetSlot::get_default_address, num(size));
  if (out) f.check_zero(out, sizeof *out);
  const int32_t a = f.int_answer(NetSlot::get_default_address, f.default_address ? 1 : 0);
  if (a && f.default_address && out) *out = *f.default_address;
  return a;
}

inline int32_t t_get_public_address(void* u, char* out, int32_t size) {
  FakeNetplay& f = self(u);
  f.record(NetSlot::get_public_address, num(size));
  if (out && size > 0) f.check_zero(out, static_cast<size_t>(size));
  const int32_t a = f.int_answer(NetSlot::get_public_address, f.public_address.empty() ? 0 : 1);
  if (a && out && size > 0) std::snprintf(out, static_cast<size_t>(size), "%s", f.public_address.c_str());
  return a;
}

inline int32_t t_host_lobby(void* u, const char* name, const char* endpoint, const char* password,
                            LauncherSettings* settings, int32_t lan_only, int32_t max_players) {
  FakeNetplay& f = self(u);
  f.last_settings = settings;
  f.record(NetSlot::host_lobby, str(name) + "|" + str(endpoint) + "|" + str(password) + "|" + num(lan_only) +
                                    "|" + num(max_players));
  return f.int_answer(NetSlot::host_lobby, 0);
}

inline int32_t t_join_lobby(void* u, const LobbyInfo* lobby, const char* password, const char* endpoint) {
  FakeNetplay& f = self(u);
  std::string id = lobby ? std::string(lobby->id, strnlen(lobby->id, sizeof lobby->id)) : "(null)";
  f.record(NetSlot::join_lobby, id + "|" + str(password) + "|" + str(endpoint));
  return f.int_answer(NetSlot::join_lobby, 0);
}

inline int32_t t_move_member(void* u, int32_t from, int32_t to) {
  self(u).record(NetSlot::move_member, num(from) + "->" + num(to));
  return self(u).int_answer(NetSlot::move_member, 0);
}

inline int32_t t_start_match(void* u, LauncherSettings* settings) {
  FakeNetplay& f = self(u);
  f.last_settings = settings;
  f.record(NetSlot::start_match);
  return f.int_answer(NetSlot::start_match, 0);
}

inline int32_t t_get_match_data(void* u, NetplayMatchData* out) {
  FakeNetplay& f = self(u);
  f.record(NetSlot::get_match_data);
  if (out) f.check_zero(out, sizeof *out);
  const int32_t a = f.int_answer(NetSlot::get_match_data, f.match_data ? 1 : 0);
  if (a && f.match_data && out) *out = *f.match_data;
  return a;
}

inline int32_t t_transfer_error(void* u, char* out, int32_t size) {
  FakeNetplay& f = self(u);
  f.record(NetSlot::transfer_error, num(size));
  if (out && size > 0) f.check_zero(out, static_cast<size_t>(size));
  const int32_t a = f.int_answer(NetSlot::transfer_error, f.transfer_error_text.empty() ? 0 : 1);
  if (a && out && size > 0) std::snprintf(out, static_cast<size_t>(size), "%s", f.transfer_error_text.c_str());
  return a;
}

inline int32_t t_get_swap_request(void* u, char* name_out, int32_t* seat_out) {
  FakeNetplay& f = self(u);
  f.record(NetSlot::get_swap_request);
  if (name_out) f.check_zero(name_out, 64);
  if (seat_out) f.check_zero(seat_out, sizeof *seat_out);
  const int32_t a = f.int_answer(NetSlot::get_swap_request, f.swap_name.empty() ? 0 : 1);
  if (a) {
    if (name_out) std::snprintf(name_out, 64, "%s", f.swap_name.c_str());
    if (seat_out) *seat_out = f.swap_seat;
  }
  return a;
}

inline void t_set_memcard_offer(void* u, int32_t card_state, int32_t offer) {
  self(u).record(NetSlot::set_memcard_offer, num(card_state) + "," + num(offer));
}

inline int t_report_message(void* u, const char* const* refs, int count, const char* reason, const char* note) {
  FakeNetplay& f = self(u);
  std::string arg;
  for (int i = 0; refs && i < count; ++i) arg += str(refs[i]) + ";";
  f.record(NetSlot::report_message, arg + "|" + str(reason) + "|" + str(note));
  return f.int_answer(NetSlot::report_message, 0);
}

inline int32_t t_get_match_offer(void* u, MatchOffer* out) {
  FakeNetplay& f = self(u);
  f.record(NetSlot::get_match_offer);
  if (out) f.check_zero(out, sizeof *out);
  const int32_t a = f.int_answer(NetSlot::get_match_offer, f.offer ? 1 : 0);
  if (a && f.offer && out) *out = *f.offer;
  return a;
}

}  // namespace tvx_fake_netplay

inline void FakeNetplay::fetch_mod(size_t index) {
  if (index >= lobby_mods.size() || index >= mod_packages.size()) return;
  if (mod_percent.size() < lobby_mods.size()) mod_percent.resize(lobby_mods.size(), 0);
  const std::string& bytes = mod_packages[index];
  if (netplay_mod_package_verified(lobby_mods[index], bytes.data(), bytes.size())) {
    lobby_mods[index].installed = 1;
    mod_percent[index] = 100;
  } else {
    mod_percent[index] = -2;
  }
}

namespace tvx_fake_netplay {

inline int32_t t_missing_mod_count(void* u) {
  FakeNetplay& f = self(u);
  f.record(NetSlot::missing_mod_count);
  int32_t missing = 0;
  for (const LobbyModEntry& e : f.lobby_mods) missing += e.installed ? 0 : 1;
  return f.int_answer(NetSlot::missing_mod_count, missing);
}

inline int32_t t_download_mod(void* u, int32_t index) {
  FakeNetplay& f = self(u);
  f.record(NetSlot::download_mod, num(index));
  const int32_t a = f.int_answer(NetSlot::download_mod, 0);
  if (a == 0 && index >= 0 && !f.mod_packages.empty()) f.fetch_mod(static_cast<size_t>(index));
  return a;
}

inline int32_t t_download_all_mods(void* u) {
  FakeNetplay& f = self(u);
  f.record(NetSlot::download_all_mods);
  const int32_t a = f.int_answer(NetSlot::download_all_mods, 0);
  if (a == 0 && !f.mod_packages.empty())
    for (size_t i = 0; i < f.lobby_mods.size(); ++i)
      if (!f.lobby_mods[i].installed) f.fetch_mod(i);
  return a;
}

inline int32_t t_mod_download_percent(void* u, int32_t index) {
  FakeNetplay& f = self(u);
  f.record(NetSlot::mod_download_percent, num(index));
  const bool known = index >= 0 && static_cast<size_t>(index) < f.mod_percent.size();
  return f.int_answer(NetSlot::mod_download_percent, known ? f.mod_percent[static_cast<size_t>(index)] : 0);
}

}  // namespace tvx_fake_netplay

inline void FakeNetplay::rebuild() {
  using namespace tvx_fake_netplay;
  api_ = NetplayHostApi{};
  api_.user_data = this;
#define TVX_SET(name, kind) api_.name = present_[static_cast<int>(NetSlot::name)] ? &t_##name : nullptr;
  TVX_NETPLAY_SLOTS(TVX_SET)
#undef TVX_SET
#define TVX_SET_SIZED(name) api_.name = present_[static_cast<int>(NetSlot::name)] ? &t_##name##_sized : nullptr;
  TVX_SET_SIZED(lobby_count)
  TVX_SET_SIZED(member_count)
  TVX_SET_SIZED(lobby_mod_count)
  TVX_SET_SIZED(lobby_chat_count)
  TVX_SET_SIZED(server_chat_count)
  TVX_SET_SIZED(online_player_count)
  TVX_SET_SIZED(automatch_queue_count)
#undef TVX_SET_SIZED
}

inline FakeNetplay::FakeNetplay() {
  for (bool& p : present_) p = true;
  rebuild();
}
