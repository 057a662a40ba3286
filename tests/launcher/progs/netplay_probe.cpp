// The launcher with a test netplay table: the product's descriptor plus a
// FakeNetplay table with netplay switched on, driven by QEL_SCRIPT, for the
// window tests of the lobby browser and the lobby room. No lobby service is
// reached: the fake table answers from its own lists, and a LAN lobby is a
// second fake table hosting on 127.0.0.1 in this process.
//
// Usage: netplay_probe <settings.ini path>
// Environment:
//   NP_LOBBIES  "rows" (default: an open and a locked lobby, the second named
//               NP_LOBBY_NAME when given), "none" (no lobby_count slot)
//   NP_ONLINE   "1": two players online (default: none, the slots present)
//   NP_ROOM     "1": this machine is in a lobby of three members with chat
//   NP_LAN_PORT a port on 127.0.0.1 where a second fake hosts a LAN lobby,
//               listed as the third row (a join reaches it by datagram)
//   NP_LAN_ROLE "1": this machine's own table talks LAN: Host Lobby binds
//               the dialog's port on 127.0.0.1 (printing "hosting=<port>"
//               at once), Join Direct reaches another process's lobby; no
//               server rows. NP_NAME names the player (default "Pat"),
//               NP_DELAY sets the input delay a hosted lobby announces, and
//               NP_HOLD names a file the host waits for (pumping, bounded)
//               once a guest is in, before its script goes on.
// Output at exit: result=, lan_port= and one "call=<slot>|<arguments>" line
// per join_lobby, lobby_chat_send, host_lobby, start_match and
// match_launched call, then "chat=<author>|<text>" per
// line of the lobby chat this machine sees, and "match=<valid>,<seats>,<seat>"
// from the match record the launcher handed back; in the LAN role also
// "delays=<frames>,..." (a guest: every input delay its host announced).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "game/game_qwimble.h"
#include "host/host_entry.h"
#include "host/host_launcher_handoff.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "tests/support/fake_netplay_lan.h"

namespace {

LobbyInfo lobby(const char* id, const char* name, int players, int max_players, bool locked, int latency) {
  LobbyInfo l{};
  std::snprintf(l.id, sizeof l.id, "%s", id);
  std::snprintf(l.name, sizeof l.name, "%s", name);
  l.players = players;
  l.max_players = max_players;
  l.locked = locked;
  l.latency_ms = latency;
  return l;
}

OnlinePlayer online(const char* name, const char* account, bool self) {
  OnlinePlayer p{};
  std::snprintf(p.name, sizeof p.name, "%s", name);
  std::snprintf(p.account_id, sizeof p.account_id, "%s", account);
  p.is_self = self;
  return p;
}

bool env_is(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, value) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: netplay_probe <settings.ini>\n");
    return 2;
  }
  const char* settings_path = argv[1];
  game_qwimble_install();
  HostGameInfo game{};
  host_game_info_builtin(&game);
  host_settings_defaults();
  host_settings_load(settings_path);
  PlayerInputConfig players[kInputPlayers];
  for (int p = 0; p < kInputPlayers; ++p) players[p] = *input_config(p);
  LauncherSettings block;
  launcher_settings_fill(&block, host_settings(), players);
  const char* player = std::getenv("NP_NAME");
  std::snprintf(block.player_name, sizeof block.player_name, "%s", player && *player ? player : "Pat");

  ProductInfo info{};
  info.title = game.title;
  info.player_ports = game.player_ports;
  info.binding_path = settings_path;
  ProductDescriptor desc;
  product_descriptor_fill(&desc, &info);

  static FakeNetplay fake;
  fake.answer(NetSlot::is_connected, 1);
  fake.answer(NetSlot::max_players, 4);
  fake.answer(NetSlot::spectators_enabled, 0);
  const bool lan_role = env_is("NP_LAN_ROLE", "1");
  if (lan_role) {
    // No server rows: a LAN machine lists what it hosts or joins only.
  } else if (env_is("NP_LOBBIES", "none")) {
    fake.set_present(NetSlot::lobby_count, false);
  } else {
    const char* name = std::getenv("NP_LOBBY_NAME");
    fake.lobbies = {lobby("srv-1", "Open Room", 1, 2, false, 40),
                    lobby("srv-2", name ? name : "Locked Room", 1, 4, true, -1)};
  }
  if (env_is("NP_ONLINE", "1"))
    fake.online = {online("Pat", "acc-pat", true), online("Kim", "acc-kim", false)};
  std::unique_ptr<FakeLanLink> guest_link, host_link;
  static FakeNetplay lan_host;
  if (lan_role) {
    AddressEntry local{};
    std::snprintf(local.address, sizeof local.address, "127.0.0.1");
    fake.default_address = local;
    fake.answer(NetSlot::max_players, 2);  // this product's lobbies seat two
    fake.set_present(NetSlot::in_lobby, true);
    guest_link = std::make_unique<FakeLanLink>(fake, block.player_name);
    if (const char* d = std::getenv("NP_DELAY")) guest_link->delay = std::atoi(d);
    if (const char* h = std::getenv("NP_HOLD")) guest_link->hold_file = h;
    guest_link->on_hosted = [](int port) {
      std::printf("hosting=%d\n", port);
      std::fflush(stdout);
    };
  } else if (env_is("NP_ROOM", "1")) {
    fake.answer(NetSlot::in_lobby, 1);
    fake.answer(NetSlot::is_host, 1);
    LobbyMember a{}, b{};
    a.seat = 0;
    std::snprintf(a.name, sizeof a.name, "Pat");
    a.is_self = a.is_host = 1;
    b.seat = 1;
    std::snprintf(b.name, sizeof b.name, "Kim");
    b.latency_ms = 30;
    fake.members = {a, b};
    ChatMessage c{};
    std::snprintf(c.author, sizeof c.author, "Kim");
    std::snprintf(c.text, sizeof c.text, "ready when you are");
    c.serial = 1;
    fake.lobby_chat = {c};
  } else if (const char* p = std::getenv("NP_LAN_PORT")) {
    // This machine is a guest; a second table hosts the LAN lobby.
    fake.set_present(NetSlot::in_lobby, true);
    host_link = std::make_unique<FakeLanLink>(lan_host, "Hana");
    guest_link = std::make_unique<FakeLanLink>(fake, "Pat");
    guest_link->idle = [&] { host_link->pump(); };
    const int port = host_link->host(std::atoi(p));
    std::printf("lan_port=%d\n", port);
    // The host announces itself as a LAN row, as a refreshed LAN list shows it.
    char id[40];
    std::snprintf(id, sizeof id, "lan:127.0.0.1:%d", port);
    fake.lobbies.push_back(lobby(id, "Hana's LAN Room", 1, 2, false, 1));
  }
  desc.netplay_enabled = 1;
  desc.netplay_api = fake.table();

  char out[600] = "";
  const int result = run_window("Netplay probe", &block, &desc, "assets", nullptr, out, sizeof out);
  if (host_link) host_link->pump();
  if (guest_link) guest_link->pump();
  std::printf("result=%d\n", result);
  for (const FakeNetplay::Call& c : fake.log)
    if (c.slot == NetSlot::join_lobby || c.slot == NetSlot::lobby_chat_send || c.slot == NetSlot::host_lobby ||
        c.slot == NetSlot::start_match || c.slot == NetSlot::match_launched)
      std::printf("call=%s|%s\n", FakeNetplay::slot_name(c.slot), c.arg.c_str());
  for (const ChatMessage& c : fake.lobby_chat) std::printf("chat=%s|%s\n", c.author, c.text);
  if (lan_role) {
    std::printf("delays=");
    for (size_t i = 0; i < guest_link->delays_heard.size(); ++i)
      std::printf("%s%d", i ? "," : "", int(guest_link->delays_heard[i]));
    std::printf("\n");
  }
  const NetplayMatchData& md = block.match_data;
  std::printf("match=%d,%d,%d\n", int(md.valid), int(md.data[0]), int(md.data[1]));
  return 0;
}
