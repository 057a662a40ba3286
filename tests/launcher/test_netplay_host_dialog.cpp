// The "Host Lobby" dialog: the seat choice, when Create Lobby is enabled, the
// port search or check against ports held by test sockets on 127.0.0.1, the
// results of host_lobby, and the password that goes to the table only.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "launcher/netplay/net_probe.h"
#include "launcher/netplay/netplay_host_dialog.h"
#include "launcher/netplay/page_netplay.h"
#include "tests/launcher/netplay_dialog_fixture.h"
#include "tests/support/launcher_models.h"

namespace {

// A UDP socket holding a port on 127.0.0.1 for the test's lifetime.
struct HeldPort {
  // Holds -1 while no port is held. Tests assert fd >= 0 after construction, so a failed bind
  // stops the test instead of letting it run against a free port.
  int fd = -1;
  explicit HeldPort(int port) {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed bind closes the socket and puts fd back to -1, so the destructor does not close the
    // same descriptor number a second time.
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~HeldPort() {
    if (fd >= 0) close(fd);
  }
};

// A port p with p and p + 1 both free on the loopback interface now.
int free_pair() {
  // Steps by two, so the candidate pairs never overlap: 42000/42001, 42002/42003, up to
  // 42998/42999. Without a free pair the result is -1, which callers catch with ASSERT_GT(p, 0).
  for (int p = 42000; p < 43000; p += 2)
    if (udp_port_free(p) && udp_port_free(p + 1)) return p;
  return -1;
}

// Reads the whole file as bytes; binary mode keeps line ends as written. A file that cannot be
// opened gives an empty string.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Fixture for the dialog. A test calls ready() first, then overwrites single fields of
// m_->netplay, and either draws frames and clicks or calls host_lobby_create() directly to skip
// the drawing.
class HostDialog : public tvx_test::NetplayDialogTest {
 protected:
  void SetUp() override {
    NetplayDialogTest::SetUp();
    net_probe_test_bind_loopback(1);
    net_probe_test_guest_ports(kTestGuestPorts);
  }
  void TearDown() override {
    net_probe_test_bind_loopback(0);
    net_probe_test_guest_ports(0);
    NetplayDialogTest::TearDown();
  }
  // Fills every field the dialog needs for a valid lobby, so that a test has to break only the one
  // it is about. It may be called again within a test, which puts these fields back to their valid
  // values.
  void ready(int player_count = 2) {
    build(player_count);
    m_->player_count = player_count;  // the effective count, whatever the profile allows
    NetplayViewState& n = m_->netplay;
    std::snprintf(n.advertised_ip, sizeof n.advertised_ip, "127.0.0.1");
    std::snprintf(n.host_port, sizeof n.host_port, "7777");
    std::snprintf(n.host_lobby_name, sizeof n.host_lobby_name, "Pat's Lobby");
    n.host_max_players = 2;
    n.host_lobby_open = 1;
    // The lambda reads m_ anew on each frame, so it follows the model when a later build replaces
    // it.
    dialogs_ = [this] { modal_host_lobby(m_.get(), theme_); };
  }
  // Writes the port as text, the form in which the dialog holds it. Call it after ready(), which
  // puts 7777 there.
  void port(int p) { std::snprintf(m_->netplay.host_port, sizeof m_->netplay.host_port, "%d", p); }
};

TEST(HostSeatChoice, LimitLockAndNote) {
  struct Case {
    int players;
    bool offered;
    int kind;
    int limit;
    bool locked;
    const char* note;
  };
  // Without the link lobby the limit follows the player count, held between 2 and 8: 1 gives 2, 4
  // stays 4, 12 gives 8. A limit of 2 also locks the field. With the link lobby offered, both
  // kinds lock at 4 and only the note differs.
  const Case cases[] = {
      {2, false, 0, 2, true, "(this game is 2-player)"},
      {1, false, 0, 2, true, "(this game is 2-player)"},
      {4, false, 0, 4, false, nullptr},
      {12, false, 0, 8, false, nullptr},
      {4, true, 1, 4, true, "(set by lobby type)"},
      {4, true, 0, 4, true, "(one console seats 2)"},
  };
  for (const Case& c : cases) {
    LauncherModel m{};
    m.player_count = c.players;
    const HostSeatChoice s = host_lobby_seat_choice(&m, c.offered, c.kind);
    SCOPED_TRACE(c.players);
    EXPECT_EQ(s.limit, c.limit);
    EXPECT_EQ(s.locked, c.locked);
    if (c.note) {
      EXPECT_STREQ(s.note, c.note);
    } else {
      EXPECT_EQ(s.note, nullptr);
    }
  }
}

TEST_F(HostDialog, TwoPlayerGameLocksMaxPlayersAtTwo) {
  fake_.answer(NetSlot::link_lobby_available, 0);
  ready(2);
  // 6 is above the limit of a two-player game. Drawing the dialog is what brings the stored value
  // down to 2, so the check on it must come after frames().
  m_->netplay.host_max_players = 6;
  frames(2);
  ASSERT_TRUE(trace_.has("##host_max_players"));
  EXPECT_TRUE(disabled("##host_max_players"));
  EXPECT_TRUE(trace_.has("(this game is 2-player)"));
  EXPECT_EQ(m_->netplay.host_max_players, 2);
  EXPECT_FALSE(trace_.has("Lobby Type"));
}

TEST_F(HostDialog, LinkLobbyTypeSetsFourSeats) {
  fake_.answer(NetSlot::link_lobby_available, 1);
  fake_.answer(NetSlot::get_lobby_kind, 1);
  ready(4);
  frames(2);
  EXPECT_TRUE(trace_.has("P1/P2 on console A, P3/P4 on console B"));
  EXPECT_TRUE(trace_.has("(set by lobby type)"));
  // ready() left 2 here; drawing the dialog with the link type chosen raised it to 4.
  EXPECT_EQ(m_->netplay.host_max_players, 4);
}

TEST_F(HostDialog, CreateLobbyNeedsAPortAndARealAddress) {
  ready();
  // Shows that the values from ready() pass, so each refusal below comes from the one field its
  // row spoils.
  EXPECT_TRUE(host_lobby_can_create(m_.get()));
  struct Case {
    const char* address;
    const char* port;
  };
  // The first three rows have a good port and no usable address, the last three a good address and
  // no usable port. 70000 is beyond 65535, the highest UDP port.
  const Case cases[] = {{"Detecting...", "7777"}, {"Unavailable", "7777"}, {"", "7777"},
                        {"127.0.0.1", ""},        {"127.0.0.1", "0"},        {"127.0.0.1", "70000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + "|" + c.port);
    std::snprintf(m_->netplay.advertised_ip, sizeof m_->netplay.advertised_ip, "%s", c.address);
    std::snprintf(m_->netplay.host_port, sizeof m_->netplay.host_port, "%s", c.port);
    EXPECT_FALSE(host_lobby_can_create(m_.get()));
    frames(2);
    ASSERT_TRUE(trace_.has("Create Lobby"));
    EXPECT_TRUE(disabled("Create Lobby"));
    // The click result is not asserted because the button is disabled; what counts is that
    // host_lobby is not reached.
    click("Create Lobby");
    EXPECT_EQ(fake_.calls(NetSlot::host_lobby), 0);
  }
}

TEST_F(HostDialog, OnlineLobbyMovesToTheNextFreePort) {
  ready();
  fake_.answer(NetSlot::is_connected, 1);
  const int p = free_pair();
  ASSERT_GT(p, 0);
  // The port must be held before the click, since the search runs during creation. With p = 42000
  // the dialog finds 42000 taken, moves to 42001 and hosts there.
  HeldPort held(p);
  ASSERT_GE(held.fd, 0);
  port(p);
  frames(2);
  ASSERT_TRUE(click("Create Lobby"));
  ASSERT_EQ(fake_.calls(NetSlot::host_lobby), 1);
  const std::string want_port = std::to_string(p + 1);
  const std::string arg = fake_.args(NetSlot::host_lobby)[0];
  // The fake joins the arguments with bars: name, endpoint, password (empty here), LAN flag,
  // seats.
  EXPECT_EQ(arg, "Pat's Lobby|127.0.0.1:" + want_port + "||0|2");
  EXPECT_EQ(std::string(m_->netplay.host_port), want_port);
  EXPECT_EQ(std::string(m_->netplay.lobby_endpoint), "127.0.0.1:" + want_port);
  EXPECT_STREQ(m_->netplay.preferred_ip, "127.0.0.1");
  EXPECT_EQ(m_->netplay.local_lobby, 0) << "hosted through the lobby server";
  EXPECT_EQ(m_->netplay.host_lobby_open, 0);
  EXPECT_EQ(m_->netplay.lobby_seats, 2);
  // The port that was really used is saved, not the one typed in, and host_port and lobby_endpoint
  // above agree with it.
  EXPECT_EQ(slurp("saves/netplay/network settings"),
            "lobby_url=\npreferred_ip=127.0.0.1\npreferred_port=" + want_port + "\n");
  frames(2);
  EXPECT_FALSE(popup_open("Host Lobby"));
}

TEST_F(HostDialog, LanLobbyOnAHeldPortIsRefused) {
  ready();
  m_->netplay.host_lan_only = 1;
  const int p = free_pair();
  ASSERT_GT(p, 0);
  HeldPort held(p);
  ASSERT_GE(held.fd, 0);
  port(p);
  // p + 1 is free here as well, yet a LAN lobby does not move to it: the user gets a message and
  // the dialog stays open for another choice.
  host_lobby_create(m_.get());
  EXPECT_EQ(std::string(host_lobby_status()),
            "Port " + std::to_string(p) + " is already in use. Choose a different port for this LAN lobby.");
  EXPECT_EQ(fake_.calls(NetSlot::host_lobby), 0);
  EXPECT_EQ(fake_.calls(NetSlot::connect_server), 0) << "a LAN lobby never connects";
  EXPECT_EQ(m_->netplay.host_lobby_open, 1);
  frames(2);
  EXPECT_TRUE(trace_.has(host_lobby_status()));
}

TEST_F(HostDialog, PortInUseAnswerGivesTheMessageOfTheLobbyKind) {
  const int p = free_pair();
  ASSERT_GT(p, 0);
  for (int lan = 0; lan < 2; ++lan) {
    SCOPED_TRACE(lan);
    // Clears the calls of the previous pass, so that the count of one below holds for each lobby
    // kind.
    fake_.clear_log();
    ready();
    m_->netplay.host_lan_only = static_cast<uint8_t>(lan);
    port(p);
    // Nothing holds p in this test, so the port check passes and the refusal comes from the table
    // itself: -4 is its answer for a port in use.
    fake_.script(NetSlot::host_lobby, {-4});
    host_lobby_create(m_.get());
    EXPECT_EQ(fake_.calls(NetSlot::host_lobby), 1);
    const std::string ps = std::to_string(p);
    EXPECT_EQ(std::string(host_lobby_status()),
              lan ? "Port " + ps + " is already in use. Choose a different port for this LAN lobby."
                  : "No free UDP port near " + ps + ". Try again.");
    EXPECT_EQ(m_->netplay.host_lobby_open, 1);
    // A failed attempt must not save its address and port.
    EXPECT_FALSE(std::filesystem::exists("saves/netplay/network settings"));
  }
  // Any result without a message of its own ends in the general text. The model is still the one
  // from the LAN pass, with the same port.
  fake_.script(NetSlot::host_lobby, {3});
  host_lobby_create(m_.get());
  EXPECT_STREQ(host_lobby_status(), "Could not create lobby.");
}

TEST_F(HostDialog, EmptyNameIsSentAsNetplayLobbyAfterTheMatchSettings) {
  ready(4);
  m_->netplay.host_lan_only = 1;
  m_->netplay.host_lobby_name[0] = '\0';
  // 9 is above the limit of 4 for this game; creation cuts it to 4 even though no frame was drawn.
  m_->netplay.host_max_players = 9;
  m_->netplay.rollback = 1;
  m_->netplay.prediction = 7;
  m_->netplay.input_delay = 3;
  const int p = free_pair();
  ASSERT_GT(p, 0);
  port(p);
  host_lobby_create(m_.get());
  ASSERT_EQ(fake_.calls(NetSlot::host_lobby), 1);
  EXPECT_EQ(fake_.args(NetSlot::host_lobby)[0],
            "Netplay Lobby|127.0.0.1:" + std::to_string(p) + "||1|4");
  EXPECT_EQ(fake_.last_settings, &m_->settings);
  EXPECT_EQ(m_->netplay.host_max_players, 4);
  EXPECT_EQ(m_->netplay.local_lobby, 1);
  // The match settings go first, in this order.
  std::vector<NetSlot> order;
  // Only these four slots are kept, so other calls in between do not disturb the comparison of the
  // order.
  for (const FakeNetplay::Call& c : fake_.log)
    if (c.slot == NetSlot::set_rollback || c.slot == NetSlot::set_prediction ||
        c.slot == NetSlot::set_input_delay || c.slot == NetSlot::host_lobby)
      order.push_back(c.slot);
  const std::vector<NetSlot> want = {NetSlot::set_rollback, NetSlot::set_prediction, NetSlot::set_input_delay,
                                     NetSlot::host_lobby};
  EXPECT_EQ(order, want);
  EXPECT_EQ(fake_.args(NetSlot::set_prediction)[0], "7");
  EXPECT_EQ(fake_.args(NetSlot::set_input_delay)[0], "3");
}

TEST_F(HostDialog, RefusedLobbyNameStopsBeforeTheTable) {
  ready();
  fake_.answer(NetSlot::name_refused, 1);
  host_lobby_create(m_.get());
  // A refused name is reported in the model's own name error field, not through
  // host_lobby_status().
  EXPECT_STREQ(m_->netplay.lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
  EXPECT_EQ(fake_.calls(NetSlot::host_lobby), 0);
  frames(2);
  EXPECT_TRUE(trace_.has("That lobby name can't be used. Please rename the lobby."));
}

TEST_F(HostDialog, PasswordGoesToTheTableOnly) {
  ready();
  m_->netplay.host_lan_only = 1;
  const int p = free_pair();
  ASSERT_GT(p, 0);
  port(p);
  const char* secret = "hunter2-s3cret";
  std::snprintf(m_->netplay.host_password, sizeof m_->netplay.host_password, "%s", secret);
  // Capture starts before the first frame, so output from drawing the dialog is covered as well as
  // output from creating the lobby.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  frames(2);
  ASSERT_TRUE(click("Create Lobby"));
  frames(2);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(fake_.calls(NetSlot::host_lobby), 1);
  // The password must arrive here; otherwise the searches below would find nothing merely because
  // it was never used.
  EXPECT_NE(fake_.args(NetSlot::host_lobby)[0].find(secret), std::string::npos);
  EXPECT_EQ(err.find(secret), std::string::npos);
  EXPECT_EQ(out.find(secret), std::string::npos);
  int files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) {
    if (!e.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(slurp(e.path()).find(secret), std::string::npos) << e.path();
  }
  // Guards the loop above, which would pass without checking anything if the directory held no
  // files.
  EXPECT_GE(files, 1) << "the network settings file was written";
}

TEST_F(HostDialog, JoinPasswordGoesToTheTableOnly) {
  ready();
  const char* secret = "j0in-s3cret";
  NetplayViewState& n = m_->netplay;
  LobbyInfo locked{};
  std::snprintf(locked.id, sizeof locked.id, "srv-1");
  locked.locked = 1;
  fake_.lobbies = {locked};
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // A locked lobby's dialog: refused once, then joined.
  n.selected_lobby = 0;
  std::snprintf(n.join_password, sizeof n.join_password, "%s", secret);
  // The first attempt gets -2, a wrong password, and the second gets 0. The password is not
  // entered again in between, so the check on all join arguments below also shows that a refusal
  // leaves it in the field.
  fake_.script(NetSlot::join_lobby, {-2, 0});
  netplay_join_lobby_dialog_join(m_.get());
  EXPECT_STREQ(n.status, "Incorrect password.");
  netplay_join_lobby_dialog_join(m_.get());
  // Join Direct with a password.
  n.local_lobby = 0;
  std::snprintf(n.direct_ip, sizeof n.direct_ip, "127.0.0.1");
  std::snprintf(n.direct_port, sizeof n.direct_port, "7777");
  // Entered again, so the direct join does not depend on what the successful join left in the
  // field.
  std::snprintf(n.join_password, sizeof n.join_password, "%s", secret);
  netplay_join_direct_join(m_.get());
  frames(2);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  // Three calls: the refused join, the accepted one and the direct one.
  ASSERT_EQ(fake_.calls(NetSlot::join_lobby), 3);
  for (const std::string& a : fake_.args(NetSlot::join_lobby)) EXPECT_NE(a.find(secret), std::string::npos) << a;
  EXPECT_EQ(err.find(secret), std::string::npos);
  EXPECT_EQ(out.find(secret), std::string::npos);
  EXPECT_EQ(std::string(n.status).find(secret), std::string::npos);
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_))
    if (e.is_regular_file()) {
      EXPECT_EQ(slurp(e.path()).find(secret), std::string::npos) << e.path();
    }
}

TEST_F(HostDialog, CancelClosesAndClearsTheStatus) {
  ready();
  m_->netplay.host_lan_only = 1;
  // A failed creation leaves a message behind, which gives Cancel something to clear. The status
  // is read without a model, so it is not part of m_.
  fake_.script(NetSlot::host_lobby, {3});
  host_lobby_create(m_.get());
  ASSERT_STRNE(host_lobby_status(), "");
  frames(2);
  ASSERT_TRUE(click("Cancel"));
  EXPECT_EQ(m_->netplay.host_lobby_open, 0);
  EXPECT_STREQ(host_lobby_status(), "");
}

TEST_F(HostDialog, NothingWithoutATable) {
  const ProductDescriptor d = tvx_test::launcher_product();  // this product: no netplay table
  m_ = std::make_unique<LauncherModel>();
  launcher_model_build(m_.get(), nullptr, &d, nullptr);
  // The open flag is set on purpose: the missing table alone must keep the dialog from drawing,
  // and host_lobby_create() from writing settings under saves.
  m_->netplay.host_lobby_open = 1;
  dialogs_ = [this] { modal_host_lobby(m_.get(), theme_); };
  frames(2);
  EXPECT_TRUE(trace_.items.empty());
  host_lobby_create(m_.get());
  EXPECT_FALSE(std::filesystem::exists("saves"));
}

}  // namespace
