// What the run loop does with a netplay table: inert without one, the lobby
// tracking and the names with a fake table, and the lobby room's label.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "host/host_launcher_handoff.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_netplay.h"
#include "launcher/netplay/netplay_host_api.h"

namespace {

// The callbacks in fake_table read these fields through user_data on each call, so a test changes
// what the launcher sees by assigning here between two calls. It has to outlive every model whose
// table points at it.
struct FakeHost {
  int in_lobby = 0;
  int account_state = 0;
  const char* account = "";
};

// The lambdas capture nothing, which lets them convert to the table's plain function pointers; the
// host reaches them only as the void pointer. With with_in_lobby false the in_lobby slot stays
// null from the value initialisation.
NetplayHostApi fake_table(FakeHost* h, bool with_in_lobby) {
  NetplayHostApi api{};
  api.user_data = h;
  if (with_in_lobby) api.in_lobby = [](void* u) { return int32_t(static_cast<FakeHost*>(u)->in_lobby); };
  api.account_state = [](void* u) { return int32_t(static_cast<FakeHost*>(u)->account_state); };
  api.account_name = [](void* u) { return static_cast<FakeHost*>(u)->account; };
  return api;
}

// A null api also turns netplay_enabled off. Callers declare their tables before the model, so the
// tables are destroyed after it.
std::unique_ptr<LauncherModel> model(const NetplayHostApi* api, const ModsHostApi* mods = nullptr) {
  ProductDescriptor d{};
  d.netplay_enabled = api ? 1 : 0;
  d.netplay_api = api;
  d.mods_api = mods;
  LauncherSettings s{};
  std::strcpy(s.player_name, "Pat");
  auto m = std::make_unique<LauncherModel>();
  launcher_model_build(m.get(), &s, &d, nullptr);
  return m;
}

// The local lobby flag alone must not move the view when there is no table. A null model gives an
// empty name, not a null pointer.
TEST(LauncherNetplay, InertWithoutATable) {
  auto m = model(nullptr);
  EXPECT_EQ(launcher_netplay_table(m.get()), nullptr);
  m->netplay.local_lobby = 1;
  launcher_track_lobby(m.get());
  EXPECT_EQ(m->view, 0);
  EXPECT_STREQ(netplay_display_name(m.get()), "Pat");
  EXPECT_STREQ(netplay_display_name(nullptr), "");
}

// The last pass sets local_lobby while the table reports 0: the table's answer wins, the view
// returns from 7 to 3, and the room's state is cleared along with the flag.
TEST(LauncherNetplay, LobbyTrackingMovesBetweenBrowserAndRoom) {
  FakeHost host;
  const NetplayHostApi api = fake_table(&host, true);
  auto m = model(&api);
  m->view = 3;
  launcher_track_lobby(m.get());
  EXPECT_EQ(m->view, 3);
  host.in_lobby = 1;
  m->netplay.match_settings_latched = 1;
  launcher_track_lobby(m.get());
  EXPECT_EQ(m->view, 7);
  EXPECT_EQ(m->netplay.match_settings_latched, 0);
  host.in_lobby = 0;
  m->netplay.local_lobby = 1;
  m->netplay.room_flags[0] = m->netplay.room_flags[1] = 1;
  m->netplay.browser_list_requested = 1;
  launcher_track_lobby(m.get());
  EXPECT_EQ(m->view, 3);
  EXPECT_EQ(m->netplay.local_lobby, 0);
  EXPECT_EQ(m->netplay.room_flags[1], 0);
  EXPECT_EQ(m->netplay.browser_list_requested, 0);
}

TEST(LauncherNetplay, LocalLobbyStandsInForAMissingSlot) {
  FakeHost host;
  const NetplayHostApi api = fake_table(&host, false);
  auto m = model(&api);
  m->netplay.local_lobby = 1;
  launcher_track_lobby(m.get());
  EXPECT_EQ(m->view, 7);
}

// Only state 2 with a non-empty account name replaces the player name from the settings.
TEST(LauncherNetplay, DisplayNamePrefersTheSignedInAccount) {
  FakeHost host;
  const NetplayHostApi api = fake_table(&host, true);
  auto m = model(&api);
  host.account = "Sky";
  host.account_state = 1;  // still waiting
  EXPECT_STREQ(netplay_display_name(m.get()), "Pat");
  host.account_state = 2;
  EXPECT_STREQ(netplay_display_name(m.get()), "Sky");
  host.account = "";
  EXPECT_STREQ(netplay_display_name(m.get()), "Pat");
}

// A mods table with three features, some enabled.
int g_enabled_mask = 0;
ModsHostApi mods_table() {
  ModsHostApi t{};
  t.feature_count = [](void*) { return 3; };
  // Bit i of g_enabled_mask enables feature i, so mask 2 enables only index 1, titled "Feature B".
  t.get_feature = [](void*, int i, ModFeatureInfo* out) {
    std::snprintf(out->title, sizeof out->title, "Feature %c", 'A' + i);
    out->enabled = (g_enabled_mask >> i) & 1;
    return 1;
  };
  return t;
}

TEST(LauncherNetplay, LobbyRoomLabel) {
  char label[192];
  auto bare = model(nullptr);
  launcher_lobby_header_label(bare.get(), label, sizeof label);
  EXPECT_STREQ(label, "LOBBY");
  const ModsHostApi mods = mods_table();
  auto m = model(nullptr, &mods);
  struct Case {
    int mask;
    const char* want;
  } cases[] = {{0, "Mods: vanilla match"}, {2, "Mods: Feature B"}, {7, "Mods: Feature A +2 more"}};
  // The label names the first enabled feature and counts the others: mask 7 enables three, giving
  // "Feature A" and 3 - 1 = 2 more.
  for (const Case& c : cases) {
    g_enabled_mask = c.mask;
    launcher_lobby_header_label(m.get(), label, sizeof label);
    EXPECT_STREQ(label, c.want) << c.mask;
  }
  // A table whose callbacks are all null still counts as a mods table, so the label is the vanilla
  // text and not "LOBBY".
  ModsHostApi no_features{};
  auto plain = model(nullptr, &no_features);
  launcher_lobby_header_label(plain.get(), label, sizeof label);
  EXPECT_STREQ(label, "Mods: vanilla match");
}

}  // namespace
