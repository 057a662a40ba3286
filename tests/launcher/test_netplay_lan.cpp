// Join Direct against a LAN lobby that a second fake table hosts on
// 127.0.0.1: the guest's join reaches the host by datagram, both see the
// members, chat lines travel both ways, and a port nobody listens on ends
// in the "no response" line within the join's time bound. Two FakeNetplay
// tables talk over the loopback interface; no lobby service is reached.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "launcher/launcher_model.h"
#include "launcher/netplay/net_probe.h"
#include "launcher/netplay/page_lobby.h"
#include "launcher/netplay/page_netplay.h"
#include "tests/support/fake_netplay_lan.h"

namespace {

std::unique_ptr<LauncherModel> guest_model(const FakeNetplay& fake) {
  ProductDescriptor d{};
  d.netplay_enabled = 1;
  d.netplay_api = fake.table();
  d.player_count = 2;
  LauncherSettings s{};
  std::snprintf(s.player_name, sizeof s.player_name, "Gil");
  auto m = std::make_unique<LauncherModel>();
  launcher_model_build(m.get(), &s, &d, nullptr);
  return m;
}

class NetplayLan : public testing::Test {
 protected:
  void SetUp() override {
    net_probe_test_bind_loopback(1);
    net_probe_test_guest_ports(kTestGuestPorts);
  }
  void TearDown() override {
    net_probe_test_bind_loopback(0);
    net_probe_test_guest_ports(0);
  }
};

TEST_F(NetplayLan, JoinDirectMembersAndChatBothWays) {
  FakeNetplay host_fake, guest_fake;
  FakeLanLink host(host_fake, "Hana"), guest(guest_fake, "Gil");
  const int port = host.host();
  ASSERT_GT(port, 0);
  guest.idle = [&] { host.pump(); };
  auto m = guest_model(guest_fake);
  std::snprintf(m->netplay.direct_ip, sizeof m->netplay.direct_ip, "127.0.0.1");
  std::snprintf(m->netplay.direct_port, sizeof m->netplay.direct_port, "%d", port);
  m->netplay.join_direct_open = 1;
  netplay_join_direct_join(m.get());
  ASSERT_STREQ(m->netplay.status, "");
  EXPECT_EQ(m->netplay.local_lobby, 1);
  EXPECT_EQ(m->netplay.join_direct_open, 0);
  EXPECT_EQ(std::string(m->netplay.lobby_endpoint), "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(host.members(), (std::vector<std::string>{"Hana", "Gil"}));
  EXPECT_EQ(guest.members(), (std::vector<std::string>{"Hana", "Gil"}));

  // The guest's room shows both members; the snapshot marks its own row.
  LobbySnapshot s{};
  netplay_snapshot_lobby(m.get(), guest_fake.table(), &s);
  EXPECT_EQ(s.seated, 2);
  EXPECT_STREQ(s.seats[0].name, "Hana");
  EXPECT_TRUE(s.seats[1].is_self);

  // A guest line goes to the host and comes back to the guest.
  char input[256];
  std::snprintf(input, sizeof input, "hello host");
  EXPECT_TRUE(netplay_chat_send(m.get(), netplay_lobby_chat_slots(guest_fake.table()), input, sizeof input, "x"));
  host.pump();
  guest.pump();
  ASSERT_EQ(host_fake.lobby_chat.size(), 1u);
  EXPECT_STREQ(host_fake.lobby_chat[0].author, "Gil");
  EXPECT_STREQ(host_fake.lobby_chat[0].text, "hello host");
  ASSERT_EQ(guest_fake.lobby_chat.size(), 1u);
  EXPECT_TRUE(guest_fake.lobby_chat[0].is_self);

  // A host line reaches the guest.
  host_fake.table()->lobby_chat_send(host_fake.table()->user_data, "welcome");
  guest.pump();
  ASSERT_EQ(guest_fake.lobby_chat.size(), 2u);
  EXPECT_STREQ(guest_fake.lobby_chat[1].author, "Hana");
  EXPECT_STREQ(guest_fake.lobby_chat[1].text, "welcome");
}

TEST_F(NetplayLan, NobodyListeningEndsInTheNoResponseLine) {
  // A port that was free a moment ago: bind and release it.
  int port = 0;
  {
    FakeNetplay probe_fake;
    FakeLanLink probe(probe_fake, "probe");
    port = probe.host();
  }
  ASSERT_GT(port, 0);
  FakeNetplay guest_fake;
  FakeLanLink guest(guest_fake, "Gil");
  guest.join_wait_ms = 300;  // nobody will answer: no need to wait long for it
  auto m = guest_model(guest_fake);
  std::snprintf(m->netplay.direct_ip, sizeof m->netplay.direct_ip, "127.0.0.1");
  std::snprintf(m->netplay.direct_port, sizeof m->netplay.direct_port, "%d", port);
  const auto t0 = std::chrono::steady_clock::now();
  netplay_join_direct_join(m.get());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // One try, given up when the table's own wait runs out: no retries and
  // no wait of the launcher's own (the bound only leaves room for a loaded
  // machine).
  size_t joins = 0;
  for (const FakeNetplay::Call& c : guest_fake.log) joins += c.slot == NetSlot::join_lobby ? 1 : 0;
  EXPECT_EQ(joins, 1u);
  EXPECT_LT(ms, guest.join_wait_ms + 5000);
  EXPECT_EQ(std::string(m->netplay.status).rfind("No response from that IP:port.", 0), 0u);
  EXPECT_EQ(m->netplay.local_lobby, 0);
}

}  // namespace
