// The lobby browser's joins, the lobby room's drops and the chat line against
// the FakeNetplay host table: join results of both dialogs, the seat count a
// join leaves, the refusals (no selection, a vanished row, no guest port, an
// over-long direct id), seat moves and requests, chat sending and which chat
// lines and online players are shown. The fake table stands in for any lobby
// service; nothing here reaches one.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/net_probe.h"
#include "launcher/netplay/page_lobby.h"
#include "launcher/netplay/page_netplay.h"
#include "tests/support/fake_netplay.h"

namespace {

// The model calls back into the fake's table during the tests, so a caller declares the fake
// before the model and it is destroyed after it. The descriptor and settings are locals that end
// with this call, so the built model must not depend on pointers to them.
std::unique_ptr<LauncherModel> model_with(const FakeNetplay& fake, int player_count = 2) {
  ProductDescriptor d{};
  d.netplay_enabled = 1;
  d.netplay_api = fake.table();
  d.player_count = player_count;
  LauncherSettings s{};
  std::snprintf(s.player_name, sizeof s.player_name, "%s", "Pat");
  auto m = std::make_unique<LauncherModel>();
  launcher_model_build(m.get(), &s, &d, nullptr);
  return m;
}

LobbyInfo lobby(const char* id, int max_players = 4, bool locked = false) {
  LobbyInfo l{};
  std::snprintf(l.id, sizeof l.id, "%s", id);
  std::snprintf(l.name, sizeof l.name, "%s", "Room");
  l.max_players = max_players;
  l.locked = locked;
  return l;
}

// Guest ports are probed on the loopback interface only, so the tests hold
// and free ports there without touching other interfaces, and from the tests'
// own range.
class NetplayPages : public testing::Test {
 protected:
  // Both overrides are set before the trial pick, so the pick probes the same loopback range the
  // joins will use. A skip here leaves the test body unrun, but TearDown still runs and puts the
  // overrides back. The range in the message is written out by hand and does not follow the
  // constants.
  void SetUp() override {
    net_probe_test_bind_loopback(1);
    net_probe_test_guest_ports(kTestGuestPorts);
    char ep[32];
    if (udp_port_pick_guest(ep, sizeof ep) != 0) GTEST_SKIP() << "every guest port 46778..46809 is taken";
  }
  // The overrides live outside the fixture object, so without these calls they would carry over
  // into later tests in the same process.
  void TearDown() override {
    net_probe_test_bind_loopback(0);
    net_probe_test_guest_ports(0);
  }
};

// Binds a UDP socket and returns its descriptor. The port stays taken until the caller closes it.
// On failure the result is -1 and no descriptor is left open.
int hold_loopback(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Each row runs one join of an unlocked lobby through the server list, with a fresh fake and model
// so that no row sees what an earlier one left.
TEST_F(NetplayPages, JoinSelectedResults) {
  struct Case {
    const char* id;
    int32_t answer;
    uint8_t local;
    const char* endpoint;
    const char* status;
  };
  // An accepted "lan:" id marks the lobby local and its endpoint is the id without the prefix,
  // while an accepted server id empties the endpoint. Any nonzero answer in the table is a
  // failure, the positive 5 included, and leaves the earlier endpoint alone. Only -3 has its own
  // text here.
  const Case cases[] = {
      {"lan:192.168.1.4:7777", 0, 1, "192.168.1.4:7777", ""},
      {"srv-12", 0, 0, "", ""},
      {"lan:10.0.0.2:7000", -3, 0, "old",
       "No LAN/Direct IP lobby at that address. If the host is online, join from the server list."},
      {"srv-12", -2, 0, "old", "Could not join lobby."},
      {"srv-12", 5, 0, "old", "Could not join lobby."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " answer " + std::to_string(c.answer));
    FakeNetplay fake;
    // The wanted lobby sits at index 1 behind a decoy, so joining the wrong row would show up in
    // the id. Its 6 seats differ from the product's 2 players, which shows that the seat count
    // comes from the lobby.
    fake.lobbies = {lobby("x"), lobby(c.id, 6)};
    fake.answer(NetSlot::join_lobby, c.answer);
    auto m = model_with(fake);
    m->netplay.selected_lobby = 1;
    m->netplay.local_lobby = 0;
    // A recognisable old endpoint tells the three outcomes apart: replaced by a LAN join, emptied
    // by a server join, kept after a failure.
    std::snprintf(m->netplay.lobby_endpoint, sizeof m->netplay.lobby_endpoint, "old");
    netplay_join_selected(m.get());
    // This has to be a fatal check, because the next line indexes the first logged call and the
    // log would be empty if no join was made.
    ASSERT_EQ(fake.calls(NetSlot::join_lobby), 1);
    const std::string arg = fake.args(NetSlot::join_lobby)[0];
    // Searching with rfind from position 0 is a starts-with test. The logged argument reads id,
    // password, guest endpoint, and the comparison stops before the port because that is picked at
    // run time.
    EXPECT_EQ(arg.rfind(std::string(c.id) + "||0.0.0.0:", 0), 0u) << arg;  // empty password, guest endpoint
    EXPECT_EQ(m->netplay.local_lobby, c.local);
    EXPECT_STREQ(m->netplay.lobby_endpoint, c.endpoint);
    EXPECT_STREQ(m->netplay.status, c.status);
    EXPECT_EQ(m->netplay.lobby_seats, c.answer == 0 ? 6 : 0);
  }
}

// A locked lobby takes two steps: joining the selection only opens the password dialog, and the
// dialog's own join makes the call. Success closes the dialog, while each failure keeps it open
// with a status so the player can try again.
TEST_F(NetplayPages, JoinLobbyDialogResults) {
  struct Case {
    const char* id;
    int32_t answer;
    uint8_t open_after;
    uint8_t local;
    const char* status;
  };
  // The answers match those of the server list, but the texts differ: -2 is reported as a wrong
  // password here, and -3 has a shorter message without the advice to use the server list.
  const Case cases[] = {
      {"lan:127.0.0.1:7777", 0, 0, 1, ""},
      {"srv-1", 0, 0, 0, ""},
      {"srv-1", -2, 1, 0, "Incorrect password."},
      {"srv-1", -3, 1, 0, "No LAN/Direct IP lobby at that address."},
      {"srv-1", -9, 1, 0, "Could not join lobby."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " answer " + std::to_string(c.answer));
    FakeNetplay fake;
    fake.lobbies = {lobby(c.id, 3, true)};
    fake.answer(NetSlot::join_lobby, c.answer);
    auto m = model_with(fake);
    m->netplay.selected_lobby = 0;
    // The leftover text makes the empty status expected of the successful rows meaningful, since
    // something on the way to the join has to clear it.
    std::snprintf(m->netplay.status, sizeof m->netplay.status, "earlier");
    netplay_join_selected(m.get());  // locked: the dialog opens, nothing is joined
    EXPECT_EQ(m->netplay.join_lobby_open, 1);
    EXPECT_EQ(fake.calls(NetSlot::join_lobby), 0);
    // Written after the dialog has opened, so whatever opening does to the field cannot affect the
    // password that is sent.
    std::snprintf(m->netplay.join_password, sizeof m->netplay.join_password, "s3cret");
    netplay_join_lobby_dialog_join(m.get());
    ASSERT_EQ(fake.calls(NetSlot::join_lobby), 1);
    EXPECT_EQ(fake.args(NetSlot::join_lobby)[0].rfind(std::string(c.id) + "|s3cret|0.0.0.0:", 0), 0u);
    EXPECT_EQ(m->netplay.join_lobby_open, c.open_after);
    EXPECT_EQ(m->netplay.local_lobby, c.local);
    EXPECT_STREQ(m->netplay.status, c.status);
  }
}

TEST_F(NetplayPages, JoinDirectResults) {
  struct Case {
    int32_t answer;
    uint8_t open_after;
    uint8_t local;
    const char* status;
  };
  const Case cases[] = {
      {0, 0, 1, ""},
      {-2, 1, 0, "Incorrect password."},
      {-3, 1, 0,
       "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, and the firewall "
       "allows the game port."},
      {7, 1, 0, "Could not join (lobby full, already started, or game/version mismatch)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    FakeNetplay fake;
    fake.answer(NetSlot::join_lobby, c.answer);
    auto m = model_with(fake, 1);  // a one-player product still gets two seats
    // The dialog is marked open by hand, so that the value 0 expected after a successful join
    // shows that the join closed it.
    m->netplay.join_direct_open = 1;
    std::snprintf(m->netplay.direct_ip, sizeof m->netplay.direct_ip, "10.1.2.3");
    std::snprintf(m->netplay.direct_port, sizeof m->netplay.direct_port, "7001");
    netplay_join_direct_join(m.get());
    ASSERT_EQ(fake.calls(NetSlot::join_lobby), 1);
    EXPECT_EQ(fake.args(NetSlot::join_lobby)[0].rfind("lan:10.1.2.3:7001||0.0.0.0:", 0), 0u);
    EXPECT_EQ(m->netplay.join_direct_open, c.open_after);
    EXPECT_EQ(m->netplay.local_lobby, c.local);
    EXPECT_STREQ(m->netplay.status, c.status);
    if (c.answer == 0) {
      EXPECT_STREQ(m->netplay.lobby_endpoint, "10.1.2.3:7001");
      EXPECT_EQ(m->netplay.lobby_seats, 2);
    }
  }
}

TEST_F(NetplayPages, SeatCountOfAJoin) {
  // A lobby that does not know its seats, on a one-player product: two seats.
  FakeNetplay fake;
  fake.lobbies = {lobby("srv", 1)};
  auto m = model_with(fake, 1);
  m->netplay.selected_lobby = 0;
  // Both the lobby and the product say 1, yet the join has to leave 2 seats, so neither number is
  // used as it stands.
  netplay_join_selected(m.get());
  EXPECT_EQ(m->netplay.lobby_seats, 2);
  LobbySnapshot s{};
  // With this slot gone the snapshot cannot ask the table for the number of seats, and it still
  // has to report two.
  fake.set_present(NetSlot::max_players, false);
  netplay_snapshot_lobby(m.get(), fake.table(), &s);
  EXPECT_EQ(s.seat_count, 2);
}

TEST_F(NetplayPages, NoSelectionAndVanishedRow) {
  FakeNetplay fake;
  fake.lobbies = {lobby("a")};
  auto m = model_with(fake);
  // A selection of -1 means that no row is chosen, which has its own message, unlike an index that
  // no longer matches a lobby.
  m->netplay.selected_lobby = -1;
  netplay_join_selected(m.get());
  EXPECT_STREQ(m->netplay.status, "Select a lobby from the server list.");
  m->netplay.selected_lobby = 3;  // the row went away since it was selected
  netplay_join_selected(m.get());
  EXPECT_STREQ(m->netplay.status, "Selected lobby is no longer available.");
  // Index 0 is valid again, so this refusal comes from the absent slot alone. It gives the same
  // text as a vanished row.
  fake.set_present(NetSlot::get_lobby, false);
  m->netplay.selected_lobby = 0;
  netplay_join_selected(m.get());
  EXPECT_STREQ(m->netplay.status, "Selected lobby is no longer available.");
  // The log was not cleared in between, so this one count covers all three attempts.
  EXPECT_EQ(fake.calls(NetSlot::join_lobby), 0);
}

TEST_F(NetplayPages, NoFreeGuestPortRefusesEveryJoin) {
  // Guest ports no other test picks, so the tests beside it still find theirs.
  constexpr int kFirst = kTestGuestPorts + 1000;
  // Replaces the range set in SetUp for this test only; TearDown undoes it along with the rest.
  net_probe_test_guest_ports(kFirst);
  std::vector<int> held;
  for (int p = kFirst; p < kFirst + kNetGuestPortCount; ++p) {
    const int fd = hold_loopback(p);
    // A port that cannot be bound is passed over rather than treated as an error, because another
    // process may already hold it, which serves the test just as well.
    if (fd >= 0) held.push_back(fd);
  }
  char ep[32];
  // The real picker decides whether the range is full, since a bind that failed for some other
  // reason would not prove that the port is taken.
  const bool all_taken = udp_port_pick_guest(ep, sizeof ep) != 0;
  if (!all_taken) {
    // GTEST_SKIP returns from the test, so the held sockets have to be closed before it.
    for (int fd : held) close(fd);
    GTEST_SKIP() << "could not hold every guest port";
  }
  FakeNetplay fake;
  fake.lobbies = {lobby("srv"), lobby("locked", 2, true)};
  auto m = model_with(fake);
  const char* kText = "No free UDP port near 7778. Try again.";
  m->netplay.selected_lobby = 0;
  netplay_join_selected(m.get());
  EXPECT_STREQ(m->netplay.status, kText);
  // The same text is expected from all three joins, so the status is emptied between them;
  // otherwise a join that wrote nothing would still pass.
  m->netplay.status[0] = '\0';
  m->netplay.selected_lobby = 1;
  netplay_join_lobby_dialog_join(m.get());
  EXPECT_STREQ(m->netplay.status, kText);
  m->netplay.status[0] = '\0';
  netplay_join_direct_join(m.get());  // 127.0.0.1:7777 by default
  EXPECT_STREQ(m->netplay.status, kText);
  EXPECT_EQ(fake.calls(NetSlot::join_lobby), 0);
  for (int fd : held) close(fd);
}

TEST_F(NetplayPages, JoinDirectEnabledAndTooLongIds) {
  FakeNetplay fake;
  auto m = model_with(fake);
  struct Case {
    const char* ip;
    const char* port;
    bool enabled;
  };
  // A join needs a non-empty address and a port from 1 to 65535. The rows try an empty address,
  // ports 0 and 70000 and an empty port, then accept 7777 and the upper limit 65535. The "::1" row
  // shows that the address need not be in IPv4 form.
  const Case cases[] = {{"", "7777", false},        {"10.0.0.1", "0", false}, {"10.0.0.1", "70000", false},
                        {"10.0.0.1", "", false},     {"10.0.0.1", "7777", true}, {"::1", "65535", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ip) + ":" + c.port);
    std::snprintf(m->netplay.direct_ip, sizeof m->netplay.direct_ip, "%s", c.ip);
    std::snprintf(m->netplay.direct_port, sizeof m->netplay.direct_port, "%s", c.port);
    EXPECT_EQ(netplay_join_direct_enabled(m.get()), c.enabled);
  }
  // A disabled button does nothing even when pressed through the operation.
  std::snprintf(m->netplay.direct_ip, sizeof m->netplay.direct_ip, "%s", "");
  // The port field still holds the valid "65535" from the last row, so the empty address is the
  // only reason to refuse.
  netplay_join_direct_join(m.get());
  EXPECT_EQ(fake.calls(NetSlot::join_lobby), 0);

  // The longest address that fits: "lan:" + 29 + ":" + 5 = 39 characters.
  const std::string fits(29, '1');
  std::snprintf(m->netplay.direct_ip, sizeof m->netplay.direct_ip, "%s", fits.c_str());
  std::snprintf(m->netplay.direct_port, sizeof m->netplay.direct_port, "65535");
  netplay_join_direct_join(m.get());
  ASSERT_EQ(fake.calls(NetSlot::join_lobby), 1);
  EXPECT_EQ(fake.args(NetSlot::join_lobby)[0].rfind("lan:" + fits + ":65535|", 0), 0u);

  // One more character, or a 60-character address: refused without a call.
  for (size_t len : {size_t(30), size_t(60)}) {
    // The log still holds the join that fitted, so it is cleared for the count below to see this
    // attempt alone.
    fake.clear_log();
    m->netplay.status[0] = '\0';
    m->netplay.join_direct_open = 1;
    // The port is still "65535", so 30 characters make an id of 4 + 30 + 1 + 5 = 40, one more than
    // the longest that was accepted. The id has to be refused rather than cut short, as a
    // shortened one would name a different address.
    std::snprintf(m->netplay.direct_ip, sizeof m->netplay.direct_ip, "%s", std::string(len, '2').c_str());
    netplay_join_direct_join(m.get());
    EXPECT_EQ(fake.calls(NetSlot::join_lobby), 0);
    EXPECT_STREQ(m->netplay.status, kJoinDirectTooLong);
    EXPECT_EQ(m->netplay.join_direct_open, 1);
  }
}

// ---- The lobby room's drops

LobbyMember seat(int32_t n, const char* name, bool self = false, bool host = false, bool spectator = false) {
  LobbyMember mb{};
  mb.seat = n;
  std::snprintf(mb.name, sizeof mb.name, "%s", name);
  mb.is_self = self;
  mb.is_host = host;
  mb.is_spectator = spectator;
  return mb;
}

// Holds a lobby room as it stood at one moment. The snapshot and the groups are taken once in the
// constructor and are not refreshed by a drop, so each drop in a test starts from the original
// seating. The fake is declared before the model so that it outlives it.
struct Room {
  FakeNetplay fake;
  std::unique_ptr<LauncherModel> m;
  LobbySnapshot s{};
  LobbySeatGroups groups{};
  // Seats 0..3 and spectator places from seat 8.
  Room(bool host, std::vector<LobbyMember> members) {
    fake.members = std::move(members);
    // The answers have to be in place before the snapshot below, which is what reads the room's
    // shape from the table.
    fake.answer(NetSlot::is_host, host ? 1 : 0);
    fake.answer(NetSlot::max_players, 4);
    fake.answer(NetSlot::spectators_enabled, 1);
    fake.answer(NetSlot::spectator_slots, 2);
    fake.answer(NetSlot::spectator_base, 8);
    m = model_with(fake);
    netplay_snapshot_lobby(m.get(), fake.table(), &s);
    groups = lobby_seat_groups(s);
    // Building the model and the snapshot may log calls of their own; clearing them lets the tests
    // count only what the drops cause.
    fake.clear_log();
  }
  // The source is a seat number, but the target is a group and a row in it: group 0 holds the
  // players and group 1 the spectators. Row 0 of group 1 is therefore seat 8.
  void drop(int32_t source, int group, int row) {
    lobby_member_drop(m.get(), groups, source, group, row, s.is_host != 0);
  }
};

// A guest can only ask the host. The target decides the request: an empty seat gives a seat
// request, a taken one a swap request, and the guest's own seat nothing at all.
TEST(LobbyDrops, GuestRequestsSeatsAndSwaps) {
  Room r(false, {seat(0, "Host", false, true), seat(1, "Me", true), seat(2, "Kim")});
  ASSERT_EQ(r.groups.count, 2);
  r.drop(1, 0, 3);  // onto an empty seat
  r.drop(1, 0, 2);  // onto a taken one
  r.drop(1, 0, 1);  // onto its own
  EXPECT_EQ(r.fake.args(NetSlot::request_seat), std::vector<std::string>{"3"});
  EXPECT_EQ(r.fake.args(NetSlot::request_swap), std::vector<std::string>{"2"});
  EXPECT_EQ(r.fake.calls(NetSlot::move_member), 0);
  EXPECT_STREQ(r.m->netplay.status, "");

  // Refusals and missing slots end in status lines.
  r.fake.answer(NetSlot::request_seat, 1);
  // Slots take seats counted from 0 while the status counts from 1, so seat 3 appears as P4.
  r.drop(1, 0, 3);
  EXPECT_STREQ(r.m->netplay.status, "Could not move to P4 (seat refused by the host).");
  r.fake.answer(NetSlot::request_swap, 1);
  r.drop(1, 0, 2);
  EXPECT_STREQ(r.m->netplay.status, "Could not ask Kim to swap seats.");
  // Without the swap slot a taken seat cannot be asked for, so the drop ends in a plain message
  // about seat 2, shown as P3.
  r.fake.set_present(NetSlot::request_swap, false);
  r.drop(1, 0, 2);
  EXPECT_STREQ(r.m->netplay.status, "P3 is taken.");
  // A guest cannot drag another member's row.
  r.fake.clear_log();
  r.drop(2, 0, 3);
  // The whole log is checked, not one slot, so the refused drag must not reach the table in any
  // way.
  EXPECT_TRUE(r.fake.log.empty());
  // Row 2 of the player group is Kim and row 1 is the guest itself. The last argument says that
  // the local player is not the host.
  EXPECT_FALSE(lobby_row_draggable(r.fake.table(), r.groups, 0, 2, false));
  EXPECT_TRUE(lobby_row_draggable(r.fake.table(), r.groups, 0, 1, false));
}

// A host moves members directly instead of asking. Only moving itself to the spectators first
// depends on host_may_spectate.
TEST(LobbyDrops, HostMovesOthersAndItself) {
  Room r(true, {seat(0, "Me", true, true), seat(1, "Kim"), seat(9, "Lee", false, false, true)});
  r.drop(1, 1, 0);  // another member to the spectators: no question asked
  // The target is row 0 of the spectator group, and the base of 8 plus 0 gives seat 8.
  EXPECT_EQ(r.fake.args(NetSlot::move_member), std::vector<std::string>{"1->8"});
  EXPECT_EQ(r.fake.calls(NetSlot::host_may_spectate), 0);
  r.drop(9, 0, 3);  // a spectator into play
  EXPECT_EQ(r.fake.args(NetSlot::move_member).back(), "9->3");
  r.fake.answer(NetSlot::move_member, 1);
  // Kim is still at seat 1 in the snapshot despite the earlier move to the spectators, so the same
  // source seat works again.
  r.drop(1, 0, 2);
  EXPECT_STREQ(r.m->netplay.status, "Could not move Kim to P3.");

  // Itself to the spectators while the room cannot run that.
  r.fake.clear_log();
  r.m->netplay.status[0] = '\0';
  r.fake.answer(NetSlot::host_may_spectate, 0);
  r.drop(0, 1, 0);
  EXPECT_STREQ(r.m->netplay.status, "This room cannot run the match with the host in the spectator table.");
  EXPECT_EQ(r.fake.calls(NetSlot::move_member), 0);
  // ... and when it can.
  r.fake.answer(NetSlot::host_may_spectate, 1);
  r.fake.answer(NetSlot::move_member, 0);
  // Emptied so that the last check shows the permitted move writes no status, rather than finding
  // the refusal from before.
  r.m->netplay.status[0] = '\0';
  r.drop(0, 1, 0);
  EXPECT_EQ(r.fake.args(NetSlot::move_member), std::vector<std::string>{"0->8"});
  EXPECT_STREQ(r.m->netplay.status, "");
}

// Swapping with the host would put the host in the spectator's place, so a guest's request has to
// pass the same question as the host's own move. A refusal means that no swap request is sent.
TEST(LobbyDrops, GuestSpectatorOntoTheHostNeedsHostMaySpectate) {
  Room r(false, {seat(0, "Host", false, true), seat(8, "Me", true, false, true)});
  r.fake.answer(NetSlot::host_may_spectate, 0);
  r.drop(8, 0, 0);
  EXPECT_STREQ(r.m->netplay.status, "This room cannot run the match with the host in the spectator table.");
  EXPECT_EQ(r.fake.calls(NetSlot::request_swap), 0);
  r.fake.answer(NetSlot::host_may_spectate, 1);
  r.drop(8, 0, 0);
  EXPECT_EQ(r.fake.args(NetSlot::request_swap), std::vector<std::string>{"0"});
}

// ---- Chat

TEST(NetplayChat, SendingTrimsAndKeepsFailedText) {
  FakeNetplay fake;
  auto m = model_with(fake);
  const NetplayChatSlots slots = netplay_lobby_chat_slots(fake.table());
  char input[256];
  // Text of spaces alone trims to nothing: the call returns false, empties the field and sends no
  // message.
  std::snprintf(input, sizeof input, "   ");
  EXPECT_FALSE(netplay_chat_send(m.get(), slots, input, sizeof input, "fail"));
  EXPECT_STREQ(input, "");
  EXPECT_EQ(fake.calls(NetSlot::lobby_chat_send), 0);

  std::snprintf(input, sizeof input, " hi ");
  EXPECT_TRUE(netplay_chat_send(m.get(), slots, input, sizeof input, "fail"));
  EXPECT_EQ(fake.args(NetSlot::lobby_chat_send), std::vector<std::string>{"hi"});
  EXPECT_STREQ(input, "");

  // A nonzero answer is a failed send. The typed text stays in the field for another try, and the
  // text passed by the caller becomes the status.
  fake.answer(NetSlot::lobby_chat_send, 1);
  std::snprintf(input, sizeof input, "still here");
  EXPECT_FALSE(netplay_chat_send(m.get(), slots, input, sizeof input, "Chat is not available in this room."));
  EXPECT_STREQ(input, "still here");
  EXPECT_STREQ(m->netplay.status, "Chat is not available in this room.");

  // Without all three slots nothing is sent.
  fake.set_present(NetSlot::lobby_chat_get, false);
  EXPECT_FALSE(netplay_lobby_chat_slots(fake.table()).present());
}

class ModerationFolder : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so the template has to be a
    // writable array and not a pointer to a literal.
    char tmpl[] = "/tmp/tvx_np_pages_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    moderation_load(dir_.c_str());
  }
  // The list is reset first, then the file is removed and the folder last, because rmdir only
  // removes an empty folder.
  void TearDown() override {
    moderation_reset();
    std::remove((dir_ + "/moderation.ini").c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
};

ChatMessage chat(const char* author, const char* account, const char* text, bool self = false, bool system = false) {
  ChatMessage c{};
  std::snprintf(c.author, sizeof c.author, "%s", author);
  std::snprintf(c.author_account_id, sizeof c.author_account_id, "%s", account);
  std::snprintf(c.text, sizeof c.text, "%s", text);
  c.is_self = self;
  c.is_system = system;
  return c;
}

// Blocked and ignored differ only in the online list: both hide chat lines, but an ignored player
// is still listed there while a blocked one is not. System lines are shown even when they carry a
// blocked account.
TEST_F(ModerationFolder, ChatLinesAndOnlinePlayersFollowTheList) {
  moderation_set("acc-blocked", "Bo", kModerationBlocked);
  moderation_set("acc-ignored", "Ig", kModerationIgnored);
  EXPECT_FALSE(netplay_chat_line_shown(chat("Bo", "acc-blocked", "x")));
  EXPECT_FALSE(netplay_chat_line_shown(chat("Ig", "acc-ignored", "x")));
  EXPECT_TRUE(netplay_chat_line_shown(chat("Al", "acc-other", "x")));
  EXPECT_TRUE(netplay_chat_line_shown(chat("", "", "Server restarts soon", false, true)));
  EXPECT_TRUE(netplay_chat_line_shown(chat("", "acc-blocked", "notice", false, true)));

  OnlinePlayer p{};
  std::snprintf(p.account_id, sizeof p.account_id, "acc-blocked");
  EXPECT_FALSE(netplay_online_player_listed(p));
  p.is_self = 1;  // this machine's own row is always listed
  EXPECT_TRUE(netplay_online_player_listed(p));
  p.is_self = 0;
  std::snprintf(p.account_id, sizeof p.account_id, "acc-ignored");
  EXPECT_TRUE(netplay_online_player_listed(p));
}

}  // namespace

namespace {

TEST(NetplayBrowserLayout, OnlineListAndServerChatPlaces) {
  FakeNetplay fake;
  fake.answer(NetSlot::is_connected, 1);
  auto m = model_with(fake);
  struct Case {
    int browse_mode;
    float w, h, spacing;
    bool online, chat;
    float list_w, list_h;
  };
  // The online list needs a width of 880, where it takes 320 and leaves 560; at 879 the lobby list
  // keeps everything. The gap above the chat is the larger of 10 and twice the spacing. Spacing 4
  // gives 10 and a height of 458, while spacing 8 gives 16 and a height of 452, the same 6 less.
  const Case cases[] = {
      {2, 880, 700, 4, true, true, 560, 458},   // gap at least 10
      {2, 879, 700, 4, false, true, 879, 458},
      {0, 880, 700, 8, true, true, 560, 452},   // any mode but LAN is online; gap twice the spacing
      {2, 880, 430, 4, true, true, 560, 430},   // not above 430: the list fills the height
      {1, 1200, 700, 4, false, false, 1200, 700},  // LAN: the list alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.browse_mode) + " " + std::to_string(int(c.w)) + "x" + std::to_string(int(c.h)));
    m->netplay.browse_mode = c.browse_mode;
    const NetplayBrowserLayout l = netplay_browser_layout(m.get(), c.w, c.h, c.spacing);
    EXPECT_EQ(l.online_list, c.online);
    EXPECT_EQ(l.server_chat, c.chat);
    EXPECT_FLOAT_EQ(l.list_w, c.list_w);
    EXPECT_FLOAT_EQ(l.list_h, c.list_h);
  }
  // Not connected, or a server-chat slot missing: no chat.
  m->netplay.browse_mode = 2;
  // The connection is asked for again at each layout, so the same model and size lose the chat as
  // soon as the answer changes.
  fake.answer(NetSlot::is_connected, 0);
  EXPECT_FALSE(netplay_browser_layout(m.get(), 880, 700, 4).server_chat);
  // Connected again, so that the absent slot alone explains the missing chat in the next check.
  fake.answer(NetSlot::is_connected, 1);
  fake.set_present(NetSlot::server_chat_get, false);
  EXPECT_FALSE(netplay_browser_layout(m.get(), 880, 700, 4).server_chat);
  // The mode and the width would both allow the online list, so only the absent slot can hide it.
  fake.set_present(NetSlot::get_online_player, false);
  EXPECT_FALSE(netplay_browser_layout(m.get(), 880, 700, 4).online_list);
}

}  // namespace
