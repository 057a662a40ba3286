// LAN lobbies on 127.0.0.1 between FakeNetplay tables, for tests: a hosting
// fake binds its UDP endpoint; a guest fake's join_lobby with a
// "lan:127.0.0.1:<port>" id reaches it by datagram; members and chat lines
// travel between the two. No lobby service is involved: two fakes talk to
// each other over the loopback interface, nothing else.
//
// Every exchange is bounded: a join waits at most join_wait_ms for the host's
// answer (running `idle` between tries, so a host in the same thread can
// answer), and one pump reads at most kPumpMax datagrams. The join's bound
// only guards a host that never answers, so it is generous for a loaded
// machine; a test of nobody answering sets it short.
//
// Datagrams (text, one per message):
//   "JOIN <name>"        guest -> host
//   "SAY <text>"         guest -> host: a chat line to relay
//   "MEMBERS <n>|..."    host -> guests: the member names, seat order
//   "CHAT <author>|<text>" host -> guests
//   "DELAY <frames>"     host -> guests: the host's input delay
//   "START"              host -> guests: the match starts
//
// A fake's host_lobby binds the endpoint's port (answering -4 when it is
// taken) and hosts there; its start_match sends "START" and both sides then
// answer match_started with 1 and get_match_data with a match record.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_netplay.h"

class FakeLanLink {
 public:
  static constexpr int kJoinWaitMs = 30000;
  static constexpr int kPumpMax = 32;

  // `fake` answers as this machine; `name` is its player name.
  FakeLanLink(FakeNetplay& fake, std::string name) : fake_(fake), name_(std::move(name)) {
    fake_.on_call = [this](FakeNetplay&, NetSlot s) { on_call(s); };
  }
  ~FakeLanLink() {
    if (fd_ >= 0) close(fd_);
    fake_.on_call = nullptr;
  }
  FakeLanLink(const FakeLanLink&) = delete;
  FakeLanLink& operator=(const FakeLanLink&) = delete;

  // Hosts a lobby on 127.0.0.1:port (0: the kernel picks). The port, or -1.
  int host(int port = 0) {
    if (!open_socket(port)) return -1;
    hosting_ = true;
    in_lobby_ = true;
    members_ = {name_};
    publish_members();
    return port_;
  }
  // Runs between a join's tries (a host in the same thread pumps here).
  std::function<void()> idle;

  // Reads waiting datagrams (at most kPumpMax) and acts on them.
  void pump() {
    if (fd_ < 0) return;
    char buf[1024];
    for (int i = 0; i < kPumpMax; ++i) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = recvfrom(fd_, buf, sizeof buf - 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) return;
      buf[n] = '\0';
      handle(std::string(buf, size_t(n)), from);
    }
  }

  bool in_lobby() const { return in_lobby_; }
  bool hosting() const { return hosting_; }
  bool started() const { return started_; }
  int port() const { return port_; }
  // Runs once the lobby is hosted through host_lobby, with its port.
  std::function<void(int)> on_hosted;
  // The host's input delay, sent to each guest as it joins and on change.
  int32_t delay = 8;
  // A hosting fake's first poll waits (pumping, so guests join and talk)
  // until this file exists, at most kHoldMs: a test lets the host's script
  // go on only once the guest's side is where it wants it, whatever the
  // frame rate of either process. Empty: no wait.
  static constexpr int kHoldMs = 150000;  // beyond the longest wait of a test for the guest
  std::string hold_file;
  // How long a join waits for the host's answer.
  int join_wait_ms = kJoinWaitMs;
  // Every delay a guest heard from its host, in order.
  std::vector<int32_t> delays_heard;
  const std::vector<std::string>& members() const { return members_; }

 private:
  bool open_socket(int port) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
      return false;
    }
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    return true;
  }

  void send_to(const sockaddr_in& to, const std::string& msg) {
    sendto(fd_, msg.data(), msg.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  void broadcast(const std::string& msg) {
    for (const sockaddr_in& g : guests_) send_to(g, msg);
  }

  void publish_members() {
    fake_.members.clear();
    for (size_t i = 0; i < members_.size() && i < 8; ++i) {
      LobbyMember mb{};
      mb.seat = int32_t(i);
      std::snprintf(mb.name, sizeof mb.name, "%s", members_[i].c_str());
      std::snprintf(mb.account_id, sizeof mb.account_id, "lan-%zu", i);
      mb.is_host = i == 0;
      mb.has_mods = 1;  // a LAN lobby's plan is the host's own: nothing to fetch
      mb.is_self = members_[i] == name_;
      mb.latency_ms = mb.is_self ? -1 : 1;
      fake_.members.push_back(mb);
    }
  }

  void add_chat(const std::string& author, const std::string& text) {
    ChatMessage c{};
    std::snprintf(c.author, sizeof c.author, "%s", author.c_str());
    std::snprintf(c.text, sizeof c.text, "%s", text.c_str());
    std::snprintf(c.message_id, sizeof c.message_id, "lan-msg-%zu", fake_.lobby_chat.size());
    c.is_self = author == name_;
    c.serial = int32_t(fake_.lobby_chat.size() + 1);
    fake_.lobby_chat.push_back(c);
  }

  std::string members_message() const {
    std::string m = "MEMBERS ";
    for (size_t i = 0; i < members_.size(); ++i) m += (i ? "|" : "") + members_[i];
    return m;
  }

  void handle(const std::string& msg, const sockaddr_in& from) {
    if (hosting_ && msg.rfind("JOIN ", 0) == 0) {
      if (members_.size() < 8) {
        members_.push_back(msg.substr(5, 63));
        guests_.push_back(from);
        publish_members();
      }
      broadcast(members_message());
      broadcast("DELAY " + std::to_string(delay));
    } else if (hosting_ && msg.rfind("SAY ", 0) == 0) {
      std::string author = "?";
      for (size_t i = 0; i < guests_.size(); ++i)
        if (guests_[i].sin_port == from.sin_port && i + 1 < members_.size()) author = members_[i + 1];
      relay(author, msg.substr(4));
    } else if (!hosting_ && msg.rfind("MEMBERS ", 0) == 0) {
      members_.clear();
      std::string rest = msg.substr(8);
      size_t pos = 0;
      while (pos <= rest.size()) {
        size_t bar = rest.find('|', pos);
        if (bar == std::string::npos) bar = rest.size();
        members_.push_back(rest.substr(pos, bar - pos));
        pos = bar + 1;
      }
      in_lobby_ = true;
      publish_members();
    } else if (!hosting_ && msg.rfind("CHAT ", 0) == 0) {
      const size_t bar = msg.find('|', 5);
      if (bar != std::string::npos) add_chat(msg.substr(5, bar - 5), msg.substr(bar + 1));
    } else if (!hosting_ && msg.rfind("DELAY ", 0) == 0) {
      delay = std::atoi(msg.c_str() + 6);
      delays_heard.push_back(delay);
    } else if (!hosting_ && msg == "START" && in_lobby_) {
      begin_match();
    }
  }

  void relay(const std::string& author, const std::string& text) {
    add_chat(author, text);
    broadcast("CHAT " + author + "|" + text);
  }

  // The guest's join: "JOIN" to the lobby's address, then wait for the
  // member list. 0 joined, -3 nobody answered in time, -1 not a LAN id.
  int32_t join(const std::string& id) {
    if (id.rfind("lan:", 0) != 0) return -1;
    const std::string ep = id.substr(4);
    const size_t colon = ep.rfind(':');
    if (colon == std::string::npos) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(std::atoi(ep.c_str() + colon + 1)));
    if (inet_pton(AF_INET, ep.substr(0, colon).c_str(), &to.sin_addr) != 1) return -3;
    if (fd_ < 0 && !open_socket(0)) return -1;
    host_addr_ = to;
    send_to(to, "JOIN " + name_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(join_wait_ms);
    while (!in_lobby_ && std::chrono::steady_clock::now() < until) {
      if (idle) idle();
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) pump();
    }
    return in_lobby_ ? 0 : -3;
  }

  // The match record both sides hand to the program: valid, the seat count
  // and this side's seat.
  void begin_match() {
    started_ = true;
    NetplayMatchData d{};
    d.valid = 1;
    d.data[0] = uint8_t(members_.size());
    for (size_t i = 0; i < members_.size(); ++i)
      if (members_[i] == name_) d.data[1] = uint8_t(i);
    fake_.match_data = d;
  }

  // host_lobby's endpoint is "<address>:<port>"; the lobby binds that port.
  int32_t host_from(const std::string& arg) {
    // arg: name|endpoint|password|lan_only|max_players
    const size_t a = arg.find('|');
    if (a == std::string::npos) return -1;
    const size_t b = arg.find('|', a + 1);
    const std::string ep = arg.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    const size_t colon = ep.rfind(':');
    if (colon == std::string::npos) return -1;
    const int port = std::atoi(ep.c_str() + colon + 1);
    if (port <= 0 || port > 65535 || hosting_) return -1;
    if (host(port) < 0) return -4;
    if (on_hosted) on_hosted(port_);
    return 0;
  }

  void hold() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHoldMs);
    while (access(hold_file.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) pump();
    }
    pump();
    hold_file.clear();
  }

  void on_call(NetSlot s) {
    switch (s) {
      case NetSlot::host_lobby:
        fake_.script(NetSlot::host_lobby, {host_from(fake_.log.back().arg)});
        break;
      case NetSlot::get_input_delay:
        fake_.script(NetSlot::get_input_delay, {delay});
        break;
      case NetSlot::set_input_delay:
        if (hosting_) {
          delay = std::atoi(fake_.log.back().arg.c_str());
          broadcast("DELAY " + std::to_string(delay));
        }
        break;
      case NetSlot::start_match: {
        const bool ok = hosting_ && members_.size() >= 2;
        if (ok) {
          broadcast("START");
          begin_match();
        }
        fake_.script(NetSlot::start_match, {ok ? 0 : -1});
        break;
      }
      case NetSlot::match_started:
        fake_.script(NetSlot::match_started, {started_ ? 1 : 0});
        break;
      case NetSlot::join_lobby: {
        const std::string arg = fake_.log.back().arg;
        fake_.script(NetSlot::join_lobby, {join(arg.substr(0, arg.find('|')))});
        break;
      }
      case NetSlot::poll:
        if (idle) idle();
        pump();
        if (hosting_ && !hold_file.empty()) hold();
        break;
      case NetSlot::lobby_chat_send: {
        const std::string text = fake_.log.back().arg;
        if (hosting_) relay(name_, text);
        else if (in_lobby_) send_to(host_addr_, "SAY " + text);
        break;
      }
      case NetSlot::in_lobby:
        fake_.script(NetSlot::in_lobby, {in_lobby_ ? 1 : 0});
        break;
      case NetSlot::is_host:
        fake_.script(NetSlot::is_host, {hosting_ ? 1 : 0});
        break;
      default:
        break;
    }
  }

  FakeNetplay& fake_;
  std::string name_;
  int fd_ = -1;
  int port_ = 0;
  bool hosting_ = false;
  bool in_lobby_ = false;
  bool started_ = false;
  sockaddr_in host_addr_{};
  std::vector<std::string> members_;
  std::vector<sockaddr_in> guests_;
};
