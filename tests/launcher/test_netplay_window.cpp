// The lobby browser and the lobby room for real: the netplay probe (the
// launcher with a FakeNetplay table) under a private Xvfb server, driven by
// its own scripts and checked on its output and the pixels of its shots. No
// lobby service is reached: the fake table and, for the LAN lobby, a second
// fake hosting on 127.0.0.1 stand in for one.
//
// The page's available width is the window's less the main window's padding
// of 24 on each side, so a page 880 wide is a window 928 wide.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/launcher_texture.h"
#include "platform/process.h"
#include "tests/support/text_files.h"
#include "tests/support/xvfb.h"

namespace {

const std::string kProbe = std::string(TVX_TEST_PROGS_DIR) + "/netplay_probe";

struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  // Pixels of the rectangle drawn in the theme's blue title colour.
  int blue_text(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1 && y < h; ++y)
      for (int x = x0; x < x1 && x < w; ++x) {
        const unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        if (p[2] > 110 && p[2] > p[0] + 50) ++n;
      }
    return n;
  }
  // Pixels of the rectangle in the theme's green (own names, "Host").
  int green_text(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1 && y < h; ++y)
      for (int x = x0; x < x1 && x < w; ++x) {
        const unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        if (p[1] > 150 && p[1] > p[0] + 50 && p[1] > p[2] + 20) ++n;
      }
    return n;
  }
  // Pixels of the rectangle clearly lighter than the background (any drawing).
  int lit(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1 && y < h; ++y)
      for (int x = x0; x < x1 && x < w; ++x) {
        const unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        if (p[0] + p[1] + p[2] > 120) ++n;
      }
    return n;
  }
  // The brightest pixel's sum of channels in the rectangle.
  int peak(int x0, int y0, int x1, int y1) const {
    int best = 0;
    for (int y = y0; y < y1 && y < h; ++y)
      for (int x = x0; x < x1 && x < w; ++x) {
        const unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        best = std::max(best, p[0] + p[1] + p[2]);
      }
    return best;
  }
  // Pixels of the rectangle both bright and strongly coloured (colour glyphs
  // at full strength).
  int vivid(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1 && y < h; ++y)
      for (int x = x0; x < x1 && x < w; ++x) {
        const unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
        n += hi > 150 && hi - lo > 80;
      }
    return n;
  }
  // Pixels of the rectangle brighter than the dark background (text).
  int bright(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1 && y < h; ++y)
      for (int x = x0; x < x1 && x < w; ++x) {
        const unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        if (p[0] + p[1] + p[2] > 300) ++n;
      }
    return n;
  }
};

Shot load_shot(const std::string& path) {
  Shot s;
  unsigned char* data = image_load_rgba(path.c_str(), &s.w, &s.h);
  if (data) s.px.assign(data, data + size_t(s.w) * size_t(s.h) * 4);
  image_free(data);
  return s;
}

// A loopback UDP port free at this moment (bound by the kernel, released).
int free_loopback_port() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

class NetplayWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb_.start("1920x1080x24", {"-dpi", "96"})) GTEST_SKIP() << "no Xvfb server could be started";
    char tmpl[] = "/tmp/tvx_np_window_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (!dir_.empty()) {
      const std::string cmd = "rm -rf '" + dir_ + "'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
    }
  }
  struct Run {
    int code;
    std::string out, err;
  };
  Run probe(const std::string& script, std::vector<std::string> env = {}) {
    env.push_back(xvfb_.display_env());
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("QEL_SCRIPT=" + script);
    const std::string out = dir_ + "/out", err = dir_ + "/err";
    const std::string cmd = "cd '" + dir_ + "' && exec '" + kProbe + "' '" + dir_ + "/settings.ini'";
    const pid_t pid = tvx_test::spawn_clean("/bin/sh", {"-c", cmd}, env, out, err);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return {-1, "", ""};
    const int code = process_wait(pid, 60000);
    return {code, slurp(out), slurp(err)};
  }
  std::string shot(const char* name) const { return dir_ + "/" + name + ".png"; }

  tvx_test::XvfbServer xvfb_;
  std::string dir_;
};

TEST_F(NetplayWindow, BrowserOnlineListFromAPageWidthOf880) {
  const std::string wide = shot("wide"), narrow = shot("narrow");
  Run r = probe("view:netplay;size:928x700;wait:3;shot:" + wide + ";size:927x700;wait:3;shot:" + narrow + ";quit",
                {"NP_ONLINE=1"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Shot a = load_shot(wide), b = load_shot(narrow);
  ASSERT_EQ(a.w, 928);
  ASSERT_EQ(b.w, 927);
  // "LOBBIES" at the top left in both; "PLAYERS ONLINE" right of a
  // narrowed lobby list only at 880.
  EXPECT_GT(a.blue_text(24, 124, 90, 142), 20);
  EXPECT_GT(b.blue_text(24, 124, 90, 142), 20);
  EXPECT_GT(a.blue_text(604, 124, 730, 142), 40);
  EXPECT_EQ(b.blue_text(604, 124, 730, 142), 0);
  // The online list's two names (own name in blue, the other in text).
  EXPECT_GT(a.blue_text(604, 162, 630, 178), 10);
  EXPECT_GT(a.bright(604, 188, 640, 204), 10);
  // The lobby table's header band crosses the 20-pixel gap before the
  // online list only when there is no list.
  EXPECT_EQ(a.lit(588, 160, 600, 178), 0);
  EXPECT_GT(b.lit(588, 160, 600, 178), 100);
  // The server chat below the lobbies, as wide as the list.
  EXPECT_GT(a.blue_text(24, 350, 130, 372), 20);
}

TEST_F(NetplayWindow, EmptyStateRowWithoutLobbyCount) {
  const std::string s = shot("empty");
  Run r = probe("view:netplay;wait:3;shot:" + s + ";quit", {"NP_LOBBIES=none"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Shot a = load_shot(s);
  ASSERT_EQ(a.w, 1100);
  EXPECT_GT(a.bright(24, 190, 220, 210), 30);  // "No lobbies yet - host one."
  EXPECT_EQ(a.bright(24, 235, 220, 255), 0);   // and no second row
  EXPECT_EQ(a.bright(670, 186, 756, 210), 0);  // no Join button in it
}

TEST_F(NetplayWindow, DoubleClickOnALockedRowOpensJoinLobby) {
  const std::string before = shot("before"), s = shot("locked");
  // A double click is two clicks within 0.3 s of the frame clock, which a
  // scripted run counts in frames: one frame apart is a double click however
  // loaded the machine is. The locked lobby is not joined.
  const std::string dbl = "click:100,245;wait:1;click:100,245;";
  Run r = probe("view:netplay;wait:3;shot:" + before + ";" + dbl + "wait:3;shot:" + s + ";quit");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("call=join_lobby"), std::string::npos) << r.out;
  const Shot a = load_shot(before), b = load_shot(s);
  // The centred dialog's blue title bar, where only background was before.
  EXPECT_EQ(a.blue_text(340, 362, 760, 386), 0);
  const int dialog = b.blue_text(340, 362, 760, 386);
  EXPECT_GT(dialog, 2000);
}

TEST_F(NetplayWindow, LanLobbyJoinLandsInTheRoomAndChatReachesTheHost) {
  const int port = free_loopback_port();
  ASSERT_GT(port, 0);
  const std::string room = shot("room"), chat = shot("chat");
  // The LAN row's Join button, then the chat input; typed text and Enter.
  Run r = probe("view:netplay;wait:3;click:715,287;wait:5;shot:" + room +
                    ";click:845,737;wait:1;text:hello lan;key:return;wait:5;shot:" + chat + ";quit",
                {"NP_LAN_PORT=" + std::to_string(port)});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_NE(r.out.find("lan_port=" + std::to_string(port)), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("call=join_lobby|lan:127.0.0.1:" + std::to_string(port) + "||0.0.0.0:"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("call=lobby_chat_send|hello lan\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("chat=Pat|hello lan\n"), std::string::npos) << r.out;  // relayed back by the host
  const Shot a = load_shot(room), b = load_shot(chat);
  // The room: "PLAYERS" top left, "CHAT" in the side region at the right.
  EXPECT_GT(a.blue_text(24, 124, 90, 142), 20);
  EXPECT_GT(a.blue_text(696, 124, 740, 142), 10);
  EXPECT_GT(a.bright(112, 192, 160, 208), 10);  // the host's name on P1
  // The line shows in the chat log, its own author in green.
  EXPECT_EQ(a.green_text(716, 182, 750, 200), 0);
  EXPECT_GT(b.green_text(716, 182, 750, 200), 10);
}

TEST_F(NetplayWindow, RoomChatBesideFromAPageWidthOf920ElseBelow) {
  const std::string wide = shot("wide"), narrow = shot("narrow");
  Run r = probe("view:lobby;size:968x800;wait:3;shot:" + wide + ";size:967x800;wait:3;shot:" + narrow + ";quit",
                {"NP_ROOM=1"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Shot a = load_shot(wide), b = load_shot(narrow);
  ASSERT_EQ(a.w, 968);
  ASSERT_EQ(b.w, 967);
  // Beside: "CHAT" 20 right of a seats region of 920 - 400.
  EXPECT_GT(a.blue_text(564, 124, 610, 142), 10);
  EXPECT_EQ(b.blue_text(564, 124, 610, 142), 0);
  // Below: "CHAT" at the left under the seats and the drag hint.
  int below_y = -1;
  for (int y = 370; y < 520 && below_y < 0; ++y)
    if (b.blue_text(24, y, 70, y + 1) > 3) below_y = y;
  EXPECT_GT(below_y, 380);
  EXPECT_EQ(a.blue_text(24, 400, 70, 520), 0);
  // The seats table runs across the whole width when the chat is below.
  EXPECT_GT(b.green_text(680, 238, 760, 254), 10);  // Kim's "Connected" in its Status column
  EXPECT_EQ(a.lit(680, 238, 760, 254), 0);
}

// The Kick column of the host's room: Kim's live button shows the boot in
// its own colours; on the host's own row and on the open slots the same
// glyph is dimmed like every disabled button, still there to read.
TEST_F(NetplayWindow, DisabledKickLooksDisabledGlyphIncluded) {
  const std::string s = shot("room");
  Run r = probe("view:lobby;wait:3;shot:" + s + ";quit", {"NP_ROOM=1"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Shot a = load_shot(s);
  ASSERT_EQ(a.w, 1100);
  // Each Kick cell is 32 x 32.
  constexpr int kCellX = 632, kHostRow = 184, kKimRow = 230, kOpenRow = 276;
  EXPECT_GT(a.vivid(kCellX, kKimRow, kCellX + 32, kKimRow + 32), 15);
  const int live_peak = a.peak(kCellX, kKimRow, kCellX + 32, kKimRow + 32);
  for (int row : {kHostRow, kOpenRow}) {
    EXPECT_EQ(a.vivid(kCellX, row, kCellX + 32, row + 32), 0) << row;
    const int peak = a.peak(kCellX + 6, row + 6, kCellX + 26, row + 26);
    EXPECT_LT(peak * 4, live_peak * 3) << row << " " << live_peak;  // dimmed
    EXPECT_GT(peak, a.peak(kCellX + 2, row + 2, kCellX + 4, row + 4) + 60) << row;  // the glyph is drawn
  }
}

TEST_F(NetplayWindow, ThisProductDrawsAnEmptyBody) {
  // The real program's launcher: no netplay table, so both views draw
  // nothing and moderation.ini beside the program is read, never written.
  const std::string browser = shot("browser"), lobby = shot("lobby");
  const std::string cmd = "cd '" + dir_ + "' && exec '" + std::string(TVX_PROGRAM_PATH) + "'";
  std::vector<std::string> env = {xvfb_.display_env(), "SDL_AUDIODRIVER=dummy", "TRALVEN_STATE_DIR=" + dir_,
                                  "QEL_SCRIPT=view:netplay;wait:3;shot:" + browser + ";view:lobby;wait:3;shot:" +
                                      lobby + ";quit"};
  std::string ini = TVX_PROGRAM_PATH;
  ini = ini.substr(0, ini.rfind('/')) + "/moderation.ini";  // the list lives beside the program
  struct stat before {};
  const bool existed = stat(ini.c_str(), &before) == 0;
  const pid_t pid = tvx_test::spawn_clean("/bin/sh", {"-c", cmd}, env, dir_ + "/out", dir_ + "/err");
  ASSERT_GT(pid, 0);
  process_wait(pid, 60000);
  struct stat after {};
  const bool exists = stat(ini.c_str(), &after) == 0;
  EXPECT_EQ(exists, existed);
  if (existed && exists) {
    EXPECT_EQ(after.st_mtime, before.st_mtime);
  }
  const Shot a = load_shot(browser), b = load_shot(lobby);
  ASSERT_GT(a.w, 0) << slurp(dir_ + "/err");
  ASSERT_GT(b.w, 0);
  EXPECT_EQ(a.blue_text(24, 120, a.w - 24, a.h - 120), 0);
  EXPECT_EQ(a.bright(24, 120, a.w - 24, a.h - 120), 0);
  EXPECT_EQ(b.bright(24, 120, b.w - 24, b.h - 120), 0);
}

// Two launchers, each its own process with its own state folder and script,
// meet in a LAN lobby on 127.0.0.1: A hosts through the mode page and the
// Host Lobby dialog, B joins through Join Direct with A's port. Each has its
// own Xvfb server: X gives keyboard focus to one window per server, and the
// launcher reads the mouse of the focused window only.
//
// The scripts count frames, and a loaded machine draws few of them, so A's
// table holds its first frame in the room (pumping datagrams, at most 60 s)
// until the test has seen B's last shot; only then does A's script go on to
// its room shot and PLAY. Every wait is bounded and both children are killed
// on any way out.
class NetplayTwoLaunchers : public testing::Test {
 protected:
  void SetUp() override {
    if (!xa_.start("1920x1080x24", {"-dpi", "96"}) || !xb_.start("1920x1080x24", {"-dpi", "96"}))
      GTEST_SKIP() << "no Xvfb server could be started";
    char tmpl[] = "/tmp/tvx_np_two_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(mkdir((dir_ + "/a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ + "/b").c_str(), 0755), 0);
  }
  void TearDown() override {
    for (pid_t& pid : pids_) {
      if (pid <= 0) continue;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
    if (!dir_.empty()) {
      const std::string cmd = "rm -rf '" + dir_ + "'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
    }
  }
  // Starts the probe in dir_/<who> with its own settings file and script.
  pid_t start(const tvx_test::XvfbServer& x, const std::string& who, const std::string& script,
              std::vector<std::string> env) {
    env.push_back(x.display_env());
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("NP_LAN_ROLE=1");
    env.push_back("QEL_SCRIPT=" + script);
    const std::string home = dir_ + "/" + who;
    const std::string cmd = "cd '" + home + "' && exec '" + kProbe + "' '" + home + "/settings.ini'";
    const pid_t pid = tvx_test::spawn_clean("/bin/sh", {"-c", cmd}, env, home + ".out", home + ".err");
    pids_.push_back(pid);
    return pid;
  }
  // Waits for a child to end (at most ms; killed after that). Its exit code, or -1.
  int finish(pid_t pid, int ms) {
    const int code = process_wait(pid, ms);
    for (pid_t& p : pids_)
      if (p == pid) p = -1;
    return code;
  }
  static bool alive(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
  // Polls until `done` holds or `pid` ends or ms pass.
  template <class F>
  static bool wait_for(pid_t pid, int ms, F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      if (!alive(pid)) return done();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
  }
  std::string shot(const char* name) const { return dir_ + "/" + name + ".png"; }

  tvx_test::XvfbServer xa_, xb_;
  std::string dir_;
  std::vector<pid_t> pids_;
};

TEST_F(NetplayTwoLaunchers, LanLobbyHostedJoinedChattedAndStarted) {
  const int port = free_loopback_port();
  ASSERT_GT(port, 0);
  const std::string ps = std::to_string(port);
  const std::string a_mode = shot("a_mode"), a_browser = shot("a_browser"), a_host = shot("a_host"),
                    a_room = shot("a_room"), b_direct = shot("b_direct"), b_room = shot("b_room"),
                    b_settings = shot("b_settings"), go = dir_ + "/go";
  // A: the mode page, the LAN card, Host Lobby, A's port typed over the
  // dialog's (one key per frame), Create Lobby; in the room, PLAY.
  std::string a = "view:netplay_mode;wait:3;shot:" + a_mode + ";click:250,300;wait:3;shot:" + a_browser +
                  ";click:118,818;wait:3;click:735,481;wait:1";
  for (int i = 0; i < 6; ++i) a += ";key:backspace;wait:1";
  a += ";text:" + ps + ";wait:2;shot:" + a_host + ";click:524,609;wait:3;shot:" + a_room +
       ";wait:2;click:970,818;wait:100;quit";
  // B: the mode page, the LAN card, Join Direct with A's port; in the room a
  // chat line, then Room Info (Lobby Settings), and it waits for the start.
  std::string b = "view:netplay_mode;wait:3;click:250,300;wait:3;click:980,818;wait:3;click:405,494;wait:1";
  for (int i = 0; i < 6; ++i) b += ";key:backspace;wait:1";
  b += ";text:" + ps + ";wait:2;shot:" + b_direct + ";click:530,586;wait:5;shot:" + b_room +
       ";click:845,737;wait:1;text:hi from pat;wait:1;key:return;wait:5;click:248,818;wait:5;shot:" + b_settings +
       ";wait:1500;quit";

  const pid_t pa = start(xa_, "a", a, {"NP_NAME=Hana", "NP_DELAY=6", "NP_HOLD=" + go});
  ASSERT_GT(pa, 0);
  ASSERT_TRUE(wait_for(pa, 60000, [&] { return slurp(dir_ + "/a.out").find("hosting=" + ps) != std::string::npos; }))
      << slurp(dir_ + "/a.out") << slurp(dir_ + "/a.err");
  const pid_t pb = start(xb_, "b", b, {"NP_NAME=Pat"});
  ASSERT_GT(pb, 0);
  // B's last shot, whole (it is written in one go, so it loads only once complete).
  ASSERT_TRUE(wait_for(pb, 90000, [&] { return load_shot(b_settings).w == 1100; })) << slurp(dir_ + "/b.err");
  FILE* f = std::fopen(go.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const int code_a = finish(pa, 60000);
  const int code_b = finish(pb, 60000);
  const std::string out_a = slurp(dir_ + "/a.out"), out_b = slurp(dir_ + "/b.out");
  ASSERT_EQ(code_a, 0) << slurp(dir_ + "/a.err");
  ASSERT_EQ(code_b, 0) << slurp(dir_ + "/b.err");

  // Both launchers ended on play (run_window 0) with the match record copied.
  EXPECT_NE(out_a.find("call=host_lobby|Hana's Lobby|127.0.0.1:" + ps + "||1|2\n"), std::string::npos) << out_a;
  EXPECT_NE(out_a.find("call=start_match|\n"), std::string::npos) << out_a;
  EXPECT_NE(out_a.find("chat=Pat|hi from pat\n"), std::string::npos) << out_a;
  EXPECT_NE(out_a.find("result=0\n"), std::string::npos) << out_a;
  EXPECT_NE(out_a.find("match=1,2,0\n"), std::string::npos) << out_a;
  EXPECT_NE(out_b.find("call=join_lobby|lan:127.0.0.1:" + ps + "||"), std::string::npos) << out_b;
  EXPECT_NE(out_b.find("call=lobby_chat_send|hi from pat\n"), std::string::npos) << out_b;
  EXPECT_EQ(out_b.find("call=start_match"), std::string::npos) << out_b;
  // The host's delay reached B as it joined; PLAY's own pick followed it.
  EXPECT_NE(out_b.find("delays=6,"), std::string::npos) << out_b;
  EXPECT_NE(out_b.find("result=0\n"), std::string::npos) << out_b;
  EXPECT_NE(out_b.find("match=1,2,1\n"), std::string::npos) << out_b;

  const Shot am = load_shot(a_mode), ab = load_shot(a_browser), ah = load_shot(a_host), ar = load_shot(a_room),
             bd = load_shot(b_direct), br = load_shot(b_room), bs = load_shot(b_settings);
  ASSERT_EQ(am.w, 1100);
  ASSERT_EQ(ar.w, 1100);
  ASSERT_EQ(bd.w, 1100);
  ASSERT_EQ(br.w, 1100);
  // The mode page: the online card's title in the highlight colour.
  EXPECT_GT(am.blue_text(488, 228, 600, 246), 30);
  // The LAN browser: "LOBBIES", and the Host Lobby button in the accent.
  EXPECT_GT(ab.blue_text(24, 124, 90, 142), 20);
  EXPECT_GT(ab.blue_text(30, 800, 200, 836), 1000);
  // The Host Lobby and Join Direct dialogs' title bars.
  EXPECT_GT(ah.blue_text(300, 236, 800, 258), 2000);
  EXPECT_GT(bd.blue_text(310, 258, 790, 282), 2000);
  // Both rooms: Hana on P1 and Pat on P2 ("Connected" in green).
  for (const Shot* s : {&ar, &br}) {
    EXPECT_GT(s->bright(112, 192, 160, 208), 10);
    EXPECT_GT(s->bright(112, 238, 150, 254), 10);
    EXPECT_GT(s->green_text(432, 238, 510, 254), 10);
  }
  // A's chat holds B's line (the author in blue, the text in white); A has
  // PLAY, B the waiting line instead.
  EXPECT_GT(ar.blue_text(716, 182, 745, 200), 5);
  EXPECT_GT(ar.bright(746, 182, 830, 200), 10);
  EXPECT_GT(ar.blue_text(866, 796, 1076, 842), 1000);
  EXPECT_LT(br.blue_text(866, 796, 1076, 842), 50);
  // B's Lobby Settings: the title bar; the delay field shows a value, its
  // digit and the - and + signs dimmed (disabled) against Close's label.
  EXPECT_GT(bs.blue_text(292, 190, 808, 214), 2000);
  EXPECT_GT(bs.lit(370, 508, 420, 532), 5);
  EXPECT_LT(bs.peak(364, 506, 504, 536) + 60, bs.peak(330, 645, 420, 665));
  EXPECT_GT(bs.bright(330, 645, 420, 665), 10);
  // No socket is left: A's port is free to bind again.
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
}

}  // namespace
