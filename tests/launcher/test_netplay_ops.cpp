// The shared netplay operations and the model's netplay start, against the
// FakeNetplay host table: null slots, addresses, error keys, the lobby
// snapshot, the blocked-list push, the match start and the host's start
// sequence. No lobby server is involved: the fake table stands in for one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/host_launcher_handoff.h"
#include "host/host_settings_mods.h"
#include "launcher/launcher_emoji.h"
#include "launcher/launcher_footer.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_netplay.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/netplay_ops.h"
#include "tests/support/fake_netplay.h"
#include "tests/support/headless_imgui.h"
#include "tests/support/text_files.h"

namespace {

// Runs the netplay operations, the footer actions and a few drawn frames on a launcher model, then
// compares what lands in the model with what reached the host table. The tests set the fake's
// answers first, run an operation, and read the call log and the model's status line, flags and
// view. This builder puts the fake's table into the product descriptor; the model goes on using
// that table, so the fake must outlive it. Building the model can itself query the host, which is
// why several tests clear the log before they count calls.
std::unique_ptr<LauncherModel> model_with(const FakeNetplay& fake, int player_count = 2, bool flag = true,
                                          const char* name = "Pat", const ModsHostApi* mods = nullptr) {
  ProductDescriptor d{};
  d.netplay_enabled = flag ? 1 : 0;
  d.netplay_api = fake.table();
  d.player_count = player_count;
  d.mods_api = mods;
  LauncherSettings s{};
  std::snprintf(s.player_name, sizeof s.player_name, "%s", name);
  auto m = std::make_unique<LauncherModel>();
  launcher_model_build(m.get(), &s, &d, nullptr);
  return m;
}

// snprintf cuts and terminates, so entries made here are always well formed. Tests that need a
// field without a terminator fill it with memset instead.
AddressEntry addr(const char* a, const char* label = "") {
  AddressEntry e{};
  std::snprintf(e.address, sizeof e.address, "%s", a);
  std::snprintf(e.label, sizeof e.label, "%s", label);
  return e;
}

// Fields not passed in stay 0, is_spectator among them, so the result is a seated player until a
// test sets that flag by hand.
LobbyMember member(int seat, const char* name, int latency = 0, bool host = false, bool mods = false) {
  LobbyMember mb{};
  mb.seat = seat;
  std::snprintf(mb.name, sizeof mb.name, "%s", name);
  mb.latency_ms = latency;
  mb.is_host = host;
  mb.has_mods = mods;
  return mb;
}

TEST(FakeNetplayTable, PresenceScriptsAndLog) {
  FakeNetplay fake;
  const NetplayHostApi* api = fake.table();
  ASSERT_NE(api->is_connected, nullptr);
  ASSERT_NE(api->report_message, nullptr);
  // Scripted answers are used up first, in order, and the standing answer applies afterwards: the
  // three calls give 1, 0 and then 7, although 7 was set before the first call.
  fake.script(NetSlot::is_connected, {1, 0});
  fake.answer(NetSlot::is_connected, 7);
  EXPECT_EQ(api->is_connected(api->user_data), 1);
  EXPECT_EQ(api->is_connected(api->user_data), 0);
  EXPECT_EQ(api->is_connected(api->user_data), 7);
  EXPECT_EQ(fake.calls(NetSlot::is_connected), 3);
  fake.members.push_back(member(0, "Ann"));
  EXPECT_EQ(api->member_count(api->user_data), 1);
  LobbyMember out{};
  out.seat = 5;  // not zero-filled: the fake notices
  EXPECT_EQ(api->get_member(api->user_data, 0, &out), 1);
  EXPECT_STREQ(out.name, "Ann");
  // The caller must zero an out record before passing it in. The seat of 5 planted above breaks
  // that rule once, and later tests expect this counter to stay 0 for the launcher's own calls.
  EXPECT_EQ(fake.dirty_out_records, 1);
  EXPECT_EQ(api->get_member(api->user_data, 1, &out), 0);
  // The slot goes null through the pointer taken at the top: table() hands out one live table and
  // not a copy, so presence can be changed after a model was built.
  fake.set_present(NetSlot::is_connected, false);
  EXPECT_EQ(api->is_connected, nullptr);
  fake.none();
  EXPECT_EQ(api->get_member, nullptr);
  // none() clears the function slots but leaves user_data, since the model still holds the table
  // itself.
  EXPECT_EQ(api->user_data, &fake);
  fake.only({NetSlot::poll});
  EXPECT_NE(api->poll, nullptr);
  EXPECT_EQ(api->connect_server, nullptr);
}

TEST(NetplayOps, AllNullTableWithTheFlagSet) {
  FakeNetplay fake;
  // A table whose slots are all null is still a table, so netplay stays enabled and each operation
  // has to check a slot before it calls it. A missed check would crash here.
  fake.none();
  auto m = model_with(fake);
  ASSERT_EQ(m->netplay_enabled, 1);
  EXPECT_EQ(m->netplay.status[0], '\0');
  EXPECT_STREQ(m->netplay.advertised_ip, "Detecting...");
  netplay_connect_server(m.get());
  // The flag and the status line are set even though there is no slot to connect with; they record
  // the request and not its success.
  EXPECT_EQ(m->netplay.server_active, 1);
  EXPECT_STREQ(m->netplay.status, "Connecting to lobby server\u2026");
  netplay_refresh_addresses(m.get());
  EXPECT_STREQ(m->netplay.advertised_ip, "Unavailable");
  netplay_error_message(m.get(), fake.table());
  netplay_automatch_join(m.get(), "");
  netplay_start_match(m.get());
  netplay_push_blocklist(m.get());
  EXPECT_FALSE(netplay_name_rejected(m.get(), "Pat"));
  LobbySnapshot snap;
  netplay_snapshot_lobby(m.get(), fake.table(), &snap);
  EXPECT_EQ(snap.seat_count, 2);
  EXPECT_EQ(snap.seated, 0);
  netplay_host_start(m.get());
  // A missing start_match slot is treated like a host that refused, so the player sees the same
  // line in both cases.
  EXPECT_STREQ(m->netplay.status, "Could not start lobby (need at least two players, or server rejected start).");
  EXPECT_EQ(m->exit_code, 0);
  EXPECT_TRUE(fake.log.empty());
}

TEST(NetplayOps, InertWithoutATableOrWithTheFlagClear) {
  FakeNetplay fake;
  fake.text(NetSlot::default_player_name, "Suggested");
  fake.text(NetSlot::get_server_url, "wss://lobby.example/");
  // Flag clear: the build still asks the table for the name and the URL.
  auto m = model_with(fake, 2, false, "");
  EXPECT_EQ(m->netplay_enabled, 0);
  // With no stored name the host's suggestion fills the gap, and the edit field and the default
  // lobby name are then derived from it.
  EXPECT_STREQ(m->settings.player_name, "Suggested");
  EXPECT_STREQ(m->netplay.name_edit, "Suggested");
  EXPECT_STREQ(m->netplay.host_lobby_name, "Suggested's Lobby");
  EXPECT_STREQ(m->netplay.server_url, "wss://lobby.example/");
  // The questions asked by the build are wiped, so the empty log below proves that none of the
  // five operations reached the host with the flag clear.
  fake.clear_log();
  netplay_connect_server(m.get());
  netplay_refresh_addresses(m.get());
  netplay_push_blocklist(m.get());
  netplay_host_start(m.get());
  netplay_start_match(m.get());
  EXPECT_TRUE(fake.log.empty());
  EXPECT_EQ(m->netplay.server_active, 0);
  EXPECT_STREQ(m->netplay.advertised_ip, "Detecting...");
}

TEST(NetplayOps, ConnectHandsTheNameAndSkipsWhileConnectedOrConnecting) {
  FakeNetplay fake;
  auto m = model_with(fake);
  fake.clear_log();
  // While connected, the name is still handed over and the lobby list still asked for; only the
  // connect call and its status line are left out.
  fake.answer(NetSlot::is_connected, 1);
  netplay_connect_server(m.get());
  EXPECT_EQ(fake.args(NetSlot::set_player_name), std::vector<std::string>{"Pat"});
  EXPECT_EQ(fake.calls(NetSlot::connect_server), 0);
  EXPECT_EQ(fake.calls(NetSlot::request_lobbies), 1);
  EXPECT_EQ(m->netplay.status[0], '\0');  // left alone when connected
  EXPECT_EQ(m->netplay.server_active, 1);

  fake.answer(NetSlot::is_connected, 0);
  fake.answer(NetSlot::is_connecting, 1);
  netplay_connect_server(m.get());
  EXPECT_EQ(fake.calls(NetSlot::connect_server), 0);
  fake.answer(NetSlot::is_connecting, 0);
  netplay_connect_server(m.get());
  EXPECT_EQ(fake.calls(NetSlot::connect_server), 1);
  // Three operations, three list requests: the list is asked for whether or not a connect was
  // needed, while connect_server ran only in the last round, with both answers at 0.
  EXPECT_EQ(fake.calls(NetSlot::request_lobbies), 3);
  EXPECT_STREQ(m->netplay.status, "Connecting to lobby server\u2026");
}

TEST(NetplayOps, AddressesSkipEmptyAndRepeatedAndStopAtEight) {
  FakeNetplay fake;
  auto m = model_with(fake);
  fake.addresses = {addr("10.0.0.1", "eth0"), addr("10.0.0.1", "again"), addr(""), addr("10.0.0.2"),
                    addr("10.0.0.3"), addr("10.0.0.4")};
  netplay_refresh_addresses(m.get());
  ASSERT_EQ(m->netplay.address_count, 4);
  EXPECT_STREQ(m->netplay.addresses[0].label, "eth0");
  EXPECT_STREQ(m->netplay.addresses[1].address, "10.0.0.2");
  // preferred empty and advertised "Detecting..." not among them: the first.
  EXPECT_STREQ(m->netplay.advertised_ip, "10.0.0.1");
  EXPECT_STREQ(m->netplay.preferred_ip, "10.0.0.1");
  // The host's default address is only a fallback and is not asked for while the list has an
  // entry.
  EXPECT_EQ(fake.calls(NetSlot::get_default_address), 0);

  // Ten distinct answers: eight kept, no ninth index asked.
  fake.addresses.clear();
  for (int i = 0; i < 10; ++i) fake.addresses.push_back(addr(("192.168.1." + std::to_string(i + 1)).c_str()));
  std::snprintf(m->netplay.preferred_ip, sizeof m->netplay.preferred_ip, "192.168.1.5");
  fake.clear_log();
  netplay_refresh_addresses(m.get());
  EXPECT_EQ(m->netplay.address_count, 8);
  const std::vector<std::string> asked = fake.args(NetSlot::get_address);
  ASSERT_EQ(asked.size(), 8u);
  // The indexes asked are 0 to 7. The loop ends as soon as eight are kept, even though the host
  // has two more to give.
  EXPECT_EQ(asked.back(), "7");
  // The preferred address is in the list, so it wins over the first entry, which was chosen above
  // when nothing was preferred.
  EXPECT_STREQ(m->netplay.advertised_ip, "192.168.1.5");
  EXPECT_EQ(fake.dirty_out_records, 0);

  // A full-width address from the host is ended within its field.
  fake.addresses.assign(1, AddressEntry{});
  // The whole field is filled, so it has no terminator. The copy must give up the last character
  // for one; otherwise the strlen calls below would read on into the neighbouring fields.
  std::memset(fake.addresses[0].address, '7', sizeof fake.addresses[0].address);
  std::memset(fake.addresses[0].label, 'L', sizeof fake.addresses[0].label);
  netplay_refresh_addresses(m.get());
  ASSERT_EQ(m->netplay.address_count, 1);
  EXPECT_EQ(std::strlen(m->netplay.addresses[0].address), 63u);
  EXPECT_EQ(std::strlen(m->netplay.addresses[0].label), 63u);
}

TEST(NetplayOps, AddressFallbackAndUnavailable) {
  FakeNetplay fake;
  auto m = model_with(fake);
  fake.default_address = addr("172.16.0.9", "ignored");
  std::snprintf(m->netplay.preferred_ip, sizeof m->netplay.preferred_ip, "1.2.3.4");
  netplay_refresh_addresses(m.get());
  ASSERT_EQ(m->netplay.address_count, 1);
  // Only the address is taken from the fallback; the entry gets a fixed label, and the host's
  // "ignored" does not show.
  EXPECT_STREQ(m->netplay.addresses[0].label, "Local network");
  // The logged argument is the size of the buffer handed to the host, 64 bytes.
  EXPECT_EQ(fake.args(NetSlot::get_default_address), std::vector<std::string>{"64"});
  EXPECT_STREQ(m->netplay.preferred_ip, "172.16.0.9");

  // Neither addresses nor a fallback: "Unavailable", preferred unchanged.
  fake.default_address.reset();
  std::snprintf(m->netplay.preferred_ip, sizeof m->netplay.preferred_ip, "1.2.3.4");
  netplay_refresh_addresses(m.get());
  EXPECT_EQ(m->netplay.address_count, 0);
  EXPECT_STREQ(m->netplay.advertised_ip, "Unavailable");
  EXPECT_STREQ(m->netplay.preferred_ip, "1.2.3.4");
}

TEST(NetplayOps, EveryErrorKeyBecomesItsText) {
  struct Case {
    const char* key;
    const char* status;
  };
  // The last two rows match no known key and fall through to "Lobby error: " plus the key itself,
  // so an error the launcher has never heard of still shows something.
  const Case cases[] = {
      {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
      {"need_players", "Need two players before starting."},
      {"missing_endpoints", "Peer connection info missing \u2014 have guests rejoin, then retry Play."},
      {"relay_unavailable",
       "Lobby UDP SFU is unavailable. Fix INPUT_RELAY_* on the lobby server (online matches require it)."},
      {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
      {"not_host", "Only the host can start the match."},
      {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy kovel-net-server main."},
      {"connect_timeout_ice",
       "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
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
      {"need_mods",
       "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
      {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
      {"cooldown", "Matchmaking: Cooldown For Declining"},
      {"Need_Players", "Lobby error: Need_Players"},  // keys are case-sensitive
      {"brand_new_key", "Lobby error: brand_new_key"},
  };
  FakeNetplay fake;
  auto m = model_with(fake);
  // The cooldown key shows this text when there is one. It is kept empty during the loop so that
  // the row with the fixed wording applies; the check after the loop sets it.
  fake.text(NetSlot::last_error, "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Cleared for each row, so a key that sets nothing cannot pass on the text of the row before.
    m->netplay.status[0] = '\0';
    fake.clear_log();
    fake.text(NetSlot::error_key, c.key);
    netplay_error_message(m.get(), fake.table());
    EXPECT_STREQ(m->netplay.status, c.status);
    // A shown error has to be cleared at the host exactly once, or the next look at the key would
    // report it again.
    EXPECT_EQ(fake.calls(NetSlot::clear_error), 1);
  }
  fake.text(NetSlot::last_error, "wait 30 s");
  fake.text(NetSlot::error_key, "cooldown");
  netplay_error_message(m.get(), fake.table());
  EXPECT_STREQ(m->netplay.status, "Matchmaking: wait 30 s");

  // No key, or an empty one: nothing is consumed.
  fake.clear_log();
  fake.text(NetSlot::error_key, "");
  netplay_error_message(m.get(), fake.table());
  fake.text(NetSlot::error_key, nullptr);
  netplay_error_message(m.get(), fake.table());
  EXPECT_EQ(fake.calls(NetSlot::clear_error), 0);
}

TEST(NetplayOps, NameErrorsOpenTheirDialogs) {
  FakeNetplay fake;
  auto m = model_with(fake);
  m->netplay.status[0] = '\0';
  fake.text(NetSlot::error_key, "name_rejected");
  netplay_error_message(m.get(), fake.table());
  EXPECT_STREQ(m->netplay.name_error, "That name can't be used. Please pick another one.");
  // A refused name is wiped from the settings and the name dialog opens with the reason in it. The
  // status line stays empty, because the dialog carries the message.
  EXPECT_EQ(m->settings.player_name[0], '\0');
  EXPECT_EQ(m->netplay.player_name_open, 1);
  EXPECT_EQ(m->netplay.name_prompted, 1);
  EXPECT_EQ(m->netplay.status[0], '\0');
  fake.text(NetSlot::error_key, "lobby_name_rejected");
  netplay_error_message(m.get(), fake.table());
  EXPECT_STREQ(m->netplay.lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
  EXPECT_EQ(m->netplay.host_lobby_open, 1);
  EXPECT_EQ(fake.calls(NetSlot::clear_error), 2);

  // One scripted refusal, then the standing answer of 0: "Bad" is refused and "Good" passes. The
  // empty name is settled without asking the host, which leaves two calls for three questions.
  fake.script(NetSlot::name_refused, {1});
  EXPECT_TRUE(netplay_name_rejected(m.get(), "Bad"));
  EXPECT_FALSE(netplay_name_rejected(m.get(), "Good"));
  EXPECT_FALSE(netplay_name_rejected(m.get(), ""));
  EXPECT_EQ(fake.calls(NetSlot::name_refused), 2);
}

TEST(NetplayOps, SnapshotSeatCounts) {
  FakeNetplay fake;
  auto m = model_with(fake);
  LobbySnapshot snap;
  fake.answer(NetSlot::max_players, 12);
  netplay_snapshot_lobby(m.get(), fake.table(), &snap);
  EXPECT_EQ(snap.seat_count, 8);
  fake.answer(NetSlot::max_players, 6);
  netplay_snapshot_lobby(m.get(), fake.table(), &snap);
  EXPECT_EQ(snap.seat_count, 6);
  // A count below two means that the host does not know. The last good count, 6, is held in
  // lobby_seats and used instead, so the room does not shrink while the answer is missing.
  fake.answer(NetSlot::max_players, 1);  // unknown now: the remembered 6
  netplay_snapshot_lobby(m.get(), fake.table(), &snap);
  EXPECT_EQ(snap.seat_count, 6);
  // Now the host's count and the remembered one are both below two, and the snapshot ends at 2.
  m->netplay.lobby_seats = 1;
  netplay_snapshot_lobby(m.get(), fake.table(), &snap);
  EXPECT_EQ(snap.seat_count, 2);

  // Never a count, on a one-player product: 2 seats.
  FakeNetplay quiet;
  // Without the slot and with a product made for one player, no source gives a usable count. Two
  // is the floor, since a lobby needs a second seat.
  quiet.set_present(NetSlot::max_players, false);
  auto solo = model_with(quiet, 1);
  ASSERT_EQ(solo->player_count, 1);
  netplay_snapshot_lobby(solo.get(), quiet.table(), &snap);
  EXPECT_EQ(snap.seat_count, 2);
}

TEST(NetplayOps, SnapshotPlacesMembersAndCountsMissingMods) {
  FakeNetplay fake;
  auto m = model_with(fake);
  fake.answer(NetSlot::max_players, 4);
  fake.answer(NetSlot::is_host, 1);
  fake.answer(NetSlot::spectators_enabled, 1);
  fake.answer(NetSlot::spectator_slots, 9);  // more than 4 counts as 4
  // A spectator's seat number minus this base gives the place: 11 - 10 = 1 is kept, while 14 - 10
  // = 4 lies past the last of the four places, 0 to 3, and is dropped.
  fake.answer(NetSlot::spectator_base, 10);
  LobbyMember spec = member(11, "Watcher");
  spec.is_spectator = 1;
  LobbyMember far = member(14, "TooFar");
  far.is_spectator = 1;
  LobbyMember longname = member(3, "");
  std::memset(longname.name, 'Z', sizeof longname.name);  // unterminated from the peer
  fake.members = {member(0, "Host", 10, true), member(1, "Ann", 20, false, true), member(2, "Bob"),
                  member(9, "Nine"), spec, far, longname};
  LobbySnapshot snap;
  netplay_snapshot_lobby(m.get(), fake.table(), &snap);
  EXPECT_EQ(snap.is_host, 1);
  EXPECT_EQ(snap.seat_count, 4);
  EXPECT_EQ(snap.spectator_count, 4);
  EXPECT_EQ(snap.spectator_base, 10);
  // Seats 0 to 3 hold Host, Ann, Bob and the long name. "Nine" sits at 9, beyond the four seats,
  // and must be left out rather than written past the seat array.
  EXPECT_EQ(snap.seated, 4);
  // Bob and the long name are counted. The host carries no mods flag either but is not counted,
  // and neither are the spectators or the dropped member.
  EXPECT_EQ(snap.missing_mods, 2);
  EXPECT_EQ(std::string(snap.missing_names), "Bob, " + std::string(63, 'Z'));
  EXPECT_EQ(snap.spectator_taken[1], 1);
  EXPECT_STREQ(snap.spectator_places[1].name, "Watcher");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(snap.spectator_taken[i], i == 1 ? 1 : 0);  // 14 - 10 dropped
  EXPECT_EQ(snap.linked, 0);
  EXPECT_EQ(fake.dirty_out_records, 0);

  // A base of 0 turns the spectator table off; link only past 3 seats.
  fake.answer(NetSlot::spectator_base, 0);
  fake.answer(NetSlot::get_lobby_kind, 1);
  netplay_snapshot_lobby(m.get(), fake.table(), &snap);
  EXPECT_EQ(snap.spectator_count, 0);
  // The same record is filled again, so this also shows that a snapshot clears what the one before
  // left in it.
  EXPECT_EQ(snap.spectator_taken[1], 0);
  // Lobby kind 1 alone is not enough: the same answer with four seats is linked and with three,
  // below, is not.
  EXPECT_EQ(snap.linked, 1);
  fake.answer(NetSlot::max_players, 3);
  netplay_snapshot_lobby(m.get(), fake.table(), &snap);
  EXPECT_EQ(snap.linked, 0);
}

// The moderation list and the memory of the last list sent both live outside the model, for the
// whole process. Both are therefore reset before and after a test, or one test's blocked ids would
// show up in the next. The list is loaded from a fresh temporary directory, which is removed at
// the end.
class BlocklistPush : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tvx-blocklist-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    moderation_load(dir_.c_str());
    netplay_blocklist_forget();
  }
  void TearDown() override {
    moderation_reset();
    netplay_blocklist_forget();
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
  }
  std::string dir_;
};

TEST_F(BlocklistPush, SentOncePerConnectionAndAgainAfterReconnecting) {
  FakeNetplay fake;
  auto m = model_with(fake);
  moderation_set("acct-1", "One", kModerationBlocked);
  moderation_set("acct-2", "Two", kModerationIgnored);
  moderation_set("acct-3", "Three", kModerationBlocked);
  fake.answer(NetSlot::is_connected, 1);
  netplay_push_blocklist(m.get());
  netplay_push_blocklist(m.get());
  // Two pushes, one send: the second finds the list unchanged on the same connection. Only blocked
  // accounts go out, joined by semicolons; acct-2 is merely ignored at this point and is left out.
  EXPECT_EQ(fake.args(NetSlot::set_blocked_ids), std::vector<std::string>{"acct-1;acct-3"});
  moderation_set("acct-2", "Two", kModerationBlocked);  // a change goes out at once
  netplay_push_blocklist(m.get());
  EXPECT_EQ(fake.calls(NetSlot::set_blocked_ids), 2);
  fake.answer(NetSlot::is_connected, 0);
  // This push sends nothing, yet it is needed: seeing the connection gone makes the launcher
  // forget what it sent. After the reconnect the very same list then goes out again, once, to a
  // server that may not have it.
  netplay_push_blocklist(m.get());
  fake.answer(NetSlot::is_connected, 1);
  netplay_push_blocklist(m.get());
  netplay_push_blocklist(m.get());
  EXPECT_EQ(fake.args(NetSlot::set_blocked_ids),
            (std::vector<std::string>{"acct-1;acct-3", "acct-1;acct-2;acct-3", "acct-1;acct-2;acct-3"}));
  // Without is_connected nothing is sent.
  fake.set_present(NetSlot::is_connected, false);
  netplay_push_blocklist(m.get());
  EXPECT_EQ(fake.calls(NetSlot::set_blocked_ids), 3);
}

TEST_F(BlocklistPush, FourHundredLongIdsArriveWhole) {
  FakeNetplay fake;
  auto m = model_with(fake);
  std::string expected;
  for (int i = 0; i < 400; ++i) {
    char id[40];
    // Zero padding gives all ids the same length and makes number order equal to text order, so
    // the expected string holds whether the list is sorted or keeps the order of insertion.
    std::snprintf(id, sizeof id, "%039d", i);  // 39 characters, the longest id
    moderation_set(id, "x", kModerationBlocked);
    if (i) expected += ';';
    expected += id;
  }
  // 400 ids of 39 characters and 399 separators make 15,999 characters. A fixed buffer shorter
  // than that would cut the list, and the last ids would silently not be blocked.
  ASSERT_EQ(expected.size(), 400u * 39u + 399u);
  fake.answer(NetSlot::is_connected, 1);
  netplay_push_blocklist(m.get());
  ASSERT_EQ(fake.calls(NetSlot::set_blocked_ids), 1);
  EXPECT_EQ(fake.args(NetSlot::set_blocked_ids)[0], expected);
}

// The mods table takes plain function pointers, which cannot capture test state, so the stubs read
// their answers from these globals. A test has to set them before each call it cares about.
int g_apply_ok = 1;
const char* g_mods_error = "";
int apply_mods(void*, const char*) { return g_apply_ok; }
const char* mods_last_error(void*) { return g_mods_error; }

TEST(NetplayOps, MatchStartAppliesModsThenHandsTheDataOver) {
  ModsHostApi mods{};
  mods.apply_mods = apply_mods;
  mods.mods_last_error = mods_last_error;
  FakeNetplay fake;
  auto m = model_with(fake, 2, true, "Pat", &mods);

  // A first field of 0: nothing happens.
  fake.match_data = NetplayMatchData{};
  netplay_start_match(m.get());
  EXPECT_EQ(m->exit_code, 0);
  EXPECT_EQ(fake.calls(NetSlot::match_launched), 0);

  NetplayMatchData data{};
  // Any first field other than 0 marks the data as present. The odd value and the single byte in
  // the payload show later that the record was copied whole and not rebuilt.
  data.valid = 5;
  data.data[10] = 0xAB;
  fake.match_data = data;
  // Mods are applied before anything else is committed. When that fails, the match data is not
  // stored and the exit code stays 0, so the launcher remains open with the reason on screen.
  g_apply_ok = 0;
  g_mods_error = "missing mod pack";
  netplay_start_match(m.get());
  EXPECT_EQ(m->exit_code, 0);
  EXPECT_STREQ(m->netplay.status, "Cannot start: missing mod pack");
  EXPECT_EQ(m->settings.match_data.valid, 0);
  g_mods_error = "";
  netplay_start_match(m.get());
  // An empty host text gives the generic mods text, which fills the line.
  EXPECT_STREQ(m->netplay.status, "Cannot start: The mod operation failed.");

  g_apply_ok = 1;
  netplay_start_match(m.get());
  // The exit code is what ends the launcher and starts the game; it is set only once the mods are
  // in place and the match data is in the settings.
  EXPECT_EQ(m->exit_code, 1);
  EXPECT_EQ(m->settings.match_data.valid, 5);
  EXPECT_EQ(m->settings.match_data.data[10], 0xAB);
  // One call over all the attempts: the two that failed on mods did not tell the host that a match
  // was launched.
  EXPECT_EQ(fake.calls(NetSlot::match_launched), 1);
  EXPECT_EQ(fake.dirty_out_records, 0);
}

TEST(NetplayOps, AutomatchJoin) {
  FakeNetplay fake;
  auto m = model_with(fake);
  std::snprintf(m->netplay.status, sizeof m->netplay.status, "old");
  // A null queue name is passed on as an empty string, as the first logged argument shows, and a
  // join that works wipes the old status line.
  netplay_automatch_join(m.get(), nullptr);
  EXPECT_EQ(m->netplay.status[0], '\0');
  // A negative answer is a failed join. The host's own error text is shown when it has one, and
  // the fixed line otherwise.
  fake.answer(NetSlot::automatch_join, -1);
  netplay_automatch_join(m.get(), "ranked");
  EXPECT_STREQ(m->netplay.status, "Could not join the automatch queue.");
  fake.text(NetSlot::last_error, "queue closed");
  netplay_automatch_join(m.get(), "ranked");
  EXPECT_STREQ(m->netplay.status, "queue closed");
  EXPECT_EQ(fake.args(NetSlot::automatch_join), (std::vector<std::string>{"", "ranked", "ranked"}));
}

TEST(NetplayOps, StartSequenceDelaysAndPrediction) {
  struct Case {
    bool rollback;
    int latency;
    int delay;
    int prediction;  // -1: none sent
  };
  // The pairs 49 and 50 with rollback, and 33 and 34 without, lie one millisecond on either side
  // of a step in the delay. Where a prediction is sent it is the delay plus 4: 3 gives 7, 4 gives
  // 8 and 10 gives 14.
  const Case cases[] = {{true, 49, 3, 7},   {true, 50, 4, 8},     {true, 300, 10, 14}, {false, 0, 4, -1},
                        {false, 33, 4, -1}, {false, 34, 5, -1},   {false, 700, 20, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rollback " << c.rollback << " latency " << c.latency);
    FakeNetplay fake;
    auto m = model_with(fake);
    m->netplay.rollback = c.rollback;
    // At 900 ms this would be the highest latency in every row. If spectators were counted, the
    // first row could not come out at a delay of 3.
    LobbyMember spectator = member(12, "Far", 900);
    spectator.is_spectator = 1;  // not counted
    fake.members = {member(0, "Host", 5, true), member(1, "Guest", c.latency), spectator};
    fake.script(NetSlot::missing_mod_count, {0});
    netplay_host_start(m.get());
    EXPECT_EQ(fake.args(NetSlot::set_rollback), std::vector<std::string>{c.rollback ? "1" : "0"});
    EXPECT_EQ(fake.args(NetSlot::set_input_delay), std::vector<std::string>{std::to_string(c.delay)});
    EXPECT_EQ(m->netplay.input_delay, c.delay);
    if (c.prediction < 0) {
      // Without rollback there is nothing to predict, so the slot is not called at all, rather
      // than called with 0.
      EXPECT_EQ(fake.calls(NetSlot::set_prediction), 0);
    } else {
      EXPECT_EQ(fake.args(NetSlot::set_prediction), std::vector<std::string>{std::to_string(c.prediction)});
    }
    EXPECT_EQ(fake.args(NetSlot::set_ready), std::vector<std::string>{"1"});
    // The host is given the address of the model's own settings.
    EXPECT_EQ(fake.last_settings, &m->settings);
    EXPECT_STREQ(m->netplay.status, "Starting match\u2026");
  }
}

TEST(NetplayOps, StartSequenceManualDelayReadinessAndRefusal) {
  FakeNetplay fake;
  auto m = model_with(fake);
  m->netplay.manual_delay = 1;
  m->netplay.input_delay = 9;
  fake.answer(NetSlot::missing_mod_count, 2);
  fake.answer(NetSlot::start_match, 3);
  netplay_host_start(m.get());
  // A delay set by hand is neither recalculated nor sent, but the prediction is still derived from
  // it: 9 + 4 = 13.
  EXPECT_EQ(fake.calls(NetSlot::set_input_delay), 0);
  EXPECT_EQ(fake.args(NetSlot::set_prediction), std::vector<std::string>{"13"});
  // Two missing mods make the host not ready. In the second half the slot is absent, and no count
  // is taken to mean that nothing is missing.
  EXPECT_EQ(fake.args(NetSlot::set_ready), std::vector<std::string>{"0"});
  EXPECT_STREQ(m->netplay.status, "Could not start lobby (need at least two players, or server rejected start).");

  // No missing-mods count: ready; the host says the match started: it starts.
  fake.set_present(NetSlot::missing_mod_count, false);
  fake.answer(NetSlot::start_match, 0);
  fake.answer(NetSlot::match_started, 1);
  NetplayMatchData data{};
  data.valid = 1;
  fake.match_data = data;
  // match_started is already 1 when the start is accepted, so the same call goes on to the match
  // start, picks up the data and sets the exit code.
  netplay_host_start(m.get());
  EXPECT_EQ(fake.args(NetSlot::set_ready).back(), "1");
  EXPECT_EQ(m->exit_code, 1);
}

TEST(NetplayModel, StartsEmptyAndAutostartsOnTheLobbyBrowser) {
  FakeNetplay fake;
  // The string is a temporary that ends with this statement, so text() has to copy it. Of its 300
  // characters the model keeps 255 plus a terminator.
  fake.text(NetSlot::get_server_url, std::string(300, 'u').c_str());
  {
    auto m = model_with(fake);
    EXPECT_EQ(m->view, 0);
    EXPECT_EQ(m->netplay.status[0], '\0');
    EXPECT_STREQ(m->netplay.advertised_ip, "Detecting...");
    EXPECT_EQ(std::strlen(m->netplay.server_url), 255u);
  }
  ProductDescriptor d{};
  d.netplay_enabled = 1;
  d.netplay_api = fake.table();
  d.netplay_autostart = 1;
  // The hint is used as the lobby's endpoint only when the host already reports a lobby. The
  // second build, outside a lobby, leaves the endpoint empty.
  d.netplay_server_hint = "192.168.0.4:7777";
  fake.answer(NetSlot::in_lobby, 1);
  fake.answer(NetSlot::get_rollback, 0);
  fake.answer(NetSlot::get_input_delay, 1);  // 1 or less gives 6
  auto m = std::make_unique<LauncherModel>();
  launcher_model_build(m.get(), nullptr, &d, nullptr);
  EXPECT_EQ(m->view, 3);
  EXPECT_EQ(m->netplay.server_active, 1);
  EXPECT_EQ(m->netplay.local_lobby, 1);
  EXPECT_STREQ(m->netplay.lobby_endpoint, "192.168.0.4:7777");
  EXPECT_EQ(m->netplay.rollback, 0);
  EXPECT_EQ(m->netplay.input_delay, 6);

  // Not in a lobby: no endpoint, the sync values stay.
  fake.answer(NetSlot::in_lobby, 0);
  // The same model is built a second time, so values from the first build must not survive. The
  // rollback of 0 read from the lobby is back at 1, the value a build gives when no lobby supplies
  // one.
  launcher_model_build(m.get(), nullptr, &d, nullptr);
  EXPECT_EQ(m->view, 3);
  EXPECT_EQ(m->netplay.local_lobby, 0);
  EXPECT_EQ(m->netplay.lobby_endpoint[0], '\0');
  EXPECT_EQ(m->netplay.rollback, 1);
  // The flag without a usable table does nothing.
  d.netplay_enabled = 0;
  launcher_model_build(m.get(), nullptr, &d, nullptr);
  EXPECT_EQ(m->view, 0);
  EXPECT_EQ(m->netplay.server_active, 0);
}

TEST(NetplayModel, LeavingALobbyClosesItsDialogsAndTheServer) {
  FakeNetplay fake;
  auto m = model_with(fake);
  fake.answer(NetSlot::in_lobby, 1);
  // The first call is needed to bring the model into the room, view 7. The second one can then
  // notice that the host no longer reports a lobby, and it sends the view back to the browser and
  // closes what belonged to the room.
  launcher_track_lobby(m.get());
  ASSERT_EQ(m->view, 7);
  m->netplay.server_active = 1;
  m->netplay.lobby_settings_open = 1;
  m->netplay.lobby_mods_open = 1;
  fake.answer(NetSlot::in_lobby, 0);
  launcher_track_lobby(m.get());
  EXPECT_EQ(m->view, 3);
  EXPECT_EQ(m->netplay.server_active, 0);
  EXPECT_EQ(m->netplay.lobby_settings_open, 0);
  EXPECT_EQ(m->netplay.lobby_mods_open, 0);
}

// ---- Footer actions ----

TEST(NetplayFooter, AutomatchLabelTooltipAndAction) {
  FakeNetplay fake;
  auto m = model_with(fake);
  char label[80];
  fake.answer(NetSlot::automatch_state, 1);
  // 75 seconds are shown as minutes and two-digit seconds, 1:15.
  fake.answer(NetSlot::automatch_queue_seconds, 75);
  // With a colour-emoji provider the lightning sign becomes a glyph of the
  // private-use area once glyphs have a size.
  const bool glyphs = emoji_backend_available();
  // The provider replaces emoji only once a size is set; without this call the lightning sign
  // would stay in the label.
  if (glyphs) emoji_set_size(16);
  netplay_automatch_label(m.get(), label, sizeof label);
  char expected[80];
  // The expected text goes through the same replacement as the label, so the comparison holds on
  // machines with and without a colour-emoji provider.
  emoji_replace_text("\xE2\x9A\xA1 Queued 1:15", expected, sizeof expected);
  EXPECT_STREQ(label, expected);
  EXPECT_NE(std::string(label).find(" Queued 1:15"), std::string::npos);
  if (glyphs) {
    EXPECT_EQ(std::string(label).find("\xE2\x9A\xA1"), std::string::npos);
    // In UTF-8, U+E000 is written EE 80 80, and code points up to U+EFFF share the lead byte EE.
    EXPECT_EQ(static_cast<unsigned char>(label[0]), 0xEE);  // U+E000 and up
  } else {
    EXPECT_EQ(std::string(label).rfind("\xE2\x9A\xA1 ", 0), 0u);
  }
  fake.answer(NetSlot::automatch_state, 0);
  netplay_automatch_label(m.get(), label, sizeof label);
  EXPECT_NE(std::string(label).find("Automatch"), std::string::npos);

  struct Case {
    int available;
    int state;
    int waiting;
    bool enabled;
    const char* tooltip;
  } cases[] = {{0, 0, 0, false, "This lobby server does not offer automatch"},
               {1, 2, 0, false, "Answer the match offer to continue"},
               {1, 3, 0, false, "Answer the match offer to continue"},
               {1, 1, 2, true, "Others are waiting in this queue - click to leave"},
               {1, 1, 0, true, "Nobody else is waiting yet - click to leave"},
               {1, 0, 0, true, "Queue for a match against anyone else waiting"}};
  for (const Case& c : cases) {
    fake.answer(NetSlot::automatch_available, c.available);
    fake.answer(NetSlot::automatch_state, c.state);
    fake.answer(NetSlot::automatch_waiting, c.waiting);
    EXPECT_EQ(netplay_automatch_enabled(m.get()), c.enabled) << c.tooltip;
    EXPECT_STREQ(netplay_automatch_tooltip(m.get()), c.tooltip);
  }
  FakeNetplay off;
  auto none = model_with(off, 2, false);
  EXPECT_STREQ(netplay_automatch_tooltip(none.get()), "This build has no automatch support yet");

  // Queued: leave. Several queues: the choice. Else: the default queue.
  fake.answer(NetSlot::automatch_state, 1);
  netplay_footer_automatch(m.get());
  EXPECT_EQ(fake.calls(NetSlot::automatch_leave), 1);
  fake.answer(NetSlot::automatch_state, 0);
  fake.queues.resize(2);
  netplay_footer_automatch(m.get());
  EXPECT_EQ(m->netplay.automatch_open, 1);
  fake.queues.resize(1);
  netplay_footer_automatch(m.get());
  // The log holds a single join, with the empty name that stands for the default queue. So neither
  // leaving the queue nor opening the choice dialog joined one.
  EXPECT_EQ(fake.args(NetSlot::automatch_join), std::vector<std::string>{""});
}

TEST(NetplayFooter, HostActionPreparesTheForm) {
  FakeNetplay fake;
  fake.addresses = {addr("10.1.1.1")};
  auto m = model_with(fake, 2, true, "");
  m->netplay.host_lobby_name[0] = '\0';
  netplay_footer_host(m.get());
  // Hosting needs a player name. Without one the action opens the name dialog in place of the host
  // form.
  EXPECT_EQ(m->netplay.player_name_open, 1);
  EXPECT_EQ(m->netplay.host_lobby_open, 0);

  auto named = model_with(fake, 2, true, "Kim");
  named->netplay.host_lobby_name[0] = '\0';
  // A password left from an earlier lobby must not carry over into the new form, or the player
  // would lock the lobby without noticing.
  std::snprintf(named->netplay.host_password, sizeof named->netplay.host_password, "old");
  fake.clear_log();
  netplay_footer_host(named.get());
  EXPECT_EQ(named->netplay.host_lobby_open, 1);
  EXPECT_STREQ(named->netplay.host_lobby_name, "Kim's Lobby");
  EXPECT_EQ(named->netplay.host_password[0], '\0');
  EXPECT_EQ(named->netplay.host_lan_only, 0);
  EXPECT_EQ(fake.calls(NetSlot::connect_server), 1);
  // The action also refreshes the addresses, so the form can show one at once instead of
  // "Detecting...".
  EXPECT_STREQ(named->netplay.advertised_ip, "10.1.1.1");

  // LAN mode hosts without the lobby server.
  named->netplay.browse_mode = 1;
  fake.clear_log();
  netplay_footer_host(named.get());
  EXPECT_EQ(named->netplay.host_lan_only, 1);
  EXPECT_EQ(fake.calls(NetSlot::connect_server), 0);
}

TEST(NetplayFooter, LeavingTheLobbyGoesBackToTheBrowser) {
  FakeNetplay fake;
  auto m = model_with(fake);
  m->view = 7;
  m->netplay.local_lobby = 1;
  m->netplay.lobby_seats = 4;
  m->netplay.lobby_mods_open = 1;
  m->netplay.server_active = 1;
  netplay_footer_leave_lobby(m.get());
  EXPECT_EQ(fake.calls(NetSlot::leave_lobby), 1);
  EXPECT_EQ(m->view, 3);
  EXPECT_EQ(m->netplay.local_lobby, 0);
  // The remembered seat count has to go with the lobby. A snapshot falls back on it when the host
  // gives no count, and the next lobby would otherwise show four seats.
  EXPECT_EQ(m->netplay.lobby_seats, 0);
  EXPECT_EQ(m->netplay.lobby_mods_open, 0);
  EXPECT_EQ(m->netplay.server_active, 0);
}

TEST(NetplayNetworkSettings, SaveNeedsAUrlThenReachesTheHostAndTheFile) {
  char tmpl[] = "/tmp/tvx-netsettings-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The settings file is written to a path relative to the working directory, so the test moves
  // into a scratch directory. The working directory belongs to the whole process, hence the saved
  // path and the change back at the end.
  ASSERT_EQ(chdir(dir.c_str()), 0);

  FakeNetplay fake;
  fake.text(NetSlot::get_server_url, "wss://old.example/");
  auto m = model_with(fake);
  netplay_footer_network_settings(m.get());
  EXPECT_EQ(m->netplay.network_settings_open, 1);
  EXPECT_STREQ(m->netplay.server_url, "wss://old.example/");
  // An empty URL stops the save before anything happens: the host is not told, no file appears and
  // the dialog stays open for a correction.
  m->netplay.server_url[0] = '\0';
  EXPECT_FALSE(netplay_network_settings_save(m.get()));
  EXPECT_EQ(fake.calls(NetSlot::set_server_url), 0);
  EXPECT_EQ(m->netplay.network_settings_open, 1);
  EXPECT_FALSE(exists(dir + "/saves/netplay/network settings"));

  std::snprintf(m->netplay.server_url, sizeof m->netplay.server_url, "wss://new.example/lobby");
  EXPECT_TRUE(netplay_network_settings_save(m.get()));
  EXPECT_EQ(fake.args(NetSlot::set_server_url), std::vector<std::string>{"wss://new.example/lobby"});
  EXPECT_EQ(m->netplay.network_settings_open, 0);
  EXPECT_EQ(m->netplay.server_active, 1);
  EXPECT_EQ(slurp(dir + "/saves/netplay/network settings"),
            "lobby_url=wss://new.example/lobby\npreferred_ip=Detecting...\npreferred_port=7777\n");

  // Cancel puts the host's URL back.
  m->netplay.network_settings_open = 1;
  std::snprintf(m->netplay.server_url, sizeof m->netplay.server_url, "typed");
  netplay_network_settings_cancel(m.get());
  // The fake only logs set_server_url and keeps its old answer for get_server_url. Cancel asks the
  // host again, so the old URL comes back and not the one saved a moment ago.
  EXPECT_STREQ(m->netplay.server_url, "wss://old.example/");
  EXPECT_EQ(m->netplay.network_settings_open, 0);

  ASSERT_EQ(chdir(cwd), 0);
  if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}

TEST(NetplayAutomatchDialog, TheCountdownTurnsToTheWarningColourUnderSixSeconds) {
  const LauncherTheme theme = launcher_theme_default();
  const ImU32 warn = ImGui::ColorConvertFloat4ToU32(ImVec4(theme.warn.r, theme.warn.g, theme.warn.b, theme.warn.a));
  const ImU32 text = ImGui::ColorConvertFloat4ToU32(ImVec4(theme.text.r, theme.text.g, theme.text.b, theme.text.a));
  // The test tells the two cases apart by the colour of drawn vertices, so the counts mean nothing
  // unless the theme's two colours differ.
  ASSERT_NE(warn, text);
  // 6 and 5 are the two sides of the limit: six seconds left is still drawn in the normal colour,
  // five is not.
  for (int seconds : {6, 5}) {
    FakeNetplay fake;
    auto m = model_with(fake);
    fake.answer(NetSlot::automatch_state, 2);
    MatchOffer offer{};
    std::snprintf(offer.opponent, sizeof offer.opponent, "Rival");
    offer.latency_ms = 42;
    offer.seconds_left = seconds;
    fake.offer = offer;
    tvx_test::HeadlessImGui ui;
    // Two frames, because a popup opened in the first is only measured there and has its contents
    // drawn in the next. The mouse is kept off the window at -1, -1 so that nothing is hovered.
    ui.frame(ImVec2(-1, -1), false, [&] { modal_automatch(m.get(), theme); });
    ui.frame(ImVec2(-1, -1), false, [&] { modal_automatch(m.get(), theme); });
    EXPECT_EQ(m->netplay.match_found_open, 1);
    const int warned = tvx_test::HeadlessImGui::vertices_of_colour(warn);
    if (seconds < 6) {
      EXPECT_GT(warned, 0);
    } else {
      EXPECT_EQ(warned, 0);
      // The absence of the warning colour would also hold for an empty frame, so this proves that
      // the dialog was drawn.
      EXPECT_GT(tvx_test::HeadlessImGui::vertices_of_colour(text), 0);
    }
    // The offer going away closes the dialog's flag.
    fake.answer(NetSlot::automatch_state, 0);
    ui.frame(ImVec2(-1, -1), false, [&] { modal_automatch(m.get(), theme); });
    EXPECT_EQ(m->netplay.match_found_open, 0);
    EXPECT_EQ(fake.dirty_out_records, 0);
  }
}

TEST(NetplayLobbyRoomFooter, HostPlayNeedsTwoSeatedPlayersThenStarts) {
  const LauncherTheme theme = launcher_theme_default();
  for (int guests : {0, 1}) {
    FakeNetplay fake;
    auto m = model_with(fake);
    m->view = 7;
    fake.answer(NetSlot::in_lobby, 1);
    fake.answer(NetSlot::is_host, 1);
    fake.members = {member(0, "Host", 10, true)};
    // The guest is given the mods flag, so missing mods play no part and the number of seated
    // players is the only difference between the two rounds.
    if (guests) fake.members.push_back(member(1, "Guest", 60, false, true));
    tvx_test::HeadlessImGui ui;
    ImVec2 play;
    auto draw = [&] {
      const ImVec2 origin = ImGui::GetCursorScreenPos();
      const float avail = ImGui::GetContentRegionAvail().x;
      netplay_footer(m.get(), theme);
      // The button is not looked up by its label; a point on it is worked out from where the
      // footer starts: 105 in from the right edge and 1.5 + 22.25 + 23 = 46.75 down. A change to
      // the footer's layout has to be repeated here, or the click misses.
      play = ImVec2(origin.x + avail - 105.0f, origin.y + 1.5f + 22.25f + 23.0f);
    };
    // The first frame only finds the position. The next three hover, press and release, because an
    // ImGui button fires on the release and not on the press.
    ui.frame(ImVec2(-1, -1), false, draw);
    ui.frame(play, false, draw);
    ui.frame(play, true, draw);
    ui.frame(play, false, draw);
    if (guests == 0) {
      EXPECT_EQ(fake.calls(NetSlot::start_match), 0);
    } else {
      EXPECT_EQ(fake.calls(NetSlot::start_match), 1);
      EXPECT_EQ(fake.args(NetSlot::set_input_delay), std::vector<std::string>{"4"});  // highest latency 60
      EXPECT_STREQ(m->netplay.status, "Starting match\u2026");
    }
    // The view stays on the room in both rounds: the start has been asked for, but the host has
    // not yet reported that the match began.
    EXPECT_EQ(m->view, 7);
  }
}

}  // namespace
