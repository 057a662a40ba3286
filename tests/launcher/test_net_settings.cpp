// The network settings file: round trip, exact bytes, malformed and hostile
// files, and the Network Settings dialog's save and cancel steps.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/netplay/net_settings.h"

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/tvx-netset-XXXXXX";
    const char* p = mkdtemp(tmpl);
    path = p ? p : "";
  }
  ~TempDir() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
  std::string file() const { return path + "/saves/netplay/network settings"; }
  void write(const std::string& bytes) const {
    mkdir((path + "/saves").c_str(), 0755);
    mkdir((path + "/saves/netplay").c_str(), 0755);
    FILE* fp = std::fopen(file().c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::fclose(fp);
  }
  std::string read() const {
    std::string out;
    FILE* fp = std::fopen(file().c_str(), "rb");
    if (!fp) return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), fp)) > 0) out.append(buf, n);
    std::fclose(fp);
    return out;
  }
};

// The state the lobby browser has before it reads the file: the URL the
// host table gave, the view state's other initial values.
NetSettingsFields base_fields() {
  NetSettingsFields f;
  net_settings_defaults(&f);
  std::strcpy(f.server_url, "wss://table.example/lobby");
  return f;
}

void expect_fields(const NetSettingsFields& f, const char* url, const char* port, const char* adv,
                   const char* pref, const std::string& what) {
  EXPECT_STREQ(f.server_url, url) << what;
  EXPECT_STREQ(f.host_port, port) << what;
  EXPECT_STREQ(f.advertised_ip, adv) << what;
  EXPECT_STREQ(f.preferred_ip, pref) << what;
}

TEST(NetSettings, DefaultsAreTheViewStateInitialValues) {
  NetSettingsFields f;
  std::memset(&f, 0x5a, sizeof(f));
  net_settings_defaults(&f);
  expect_fields(f, "", "7777", "Detecting...", "", "defaults");
}

TEST(NetSettings, SaveWritesThreeExactLinesAndLoadReadsThemBack) {
  TempDir dir;
  NetSettingsFields f = base_fields();
  std::strcpy(f.server_url, "https://lobby.example:8443/api");
  std::strcpy(f.advertised_ip, "192.168.1.4");
  std::strcpy(f.preferred_ip, "10.0.0.7");
  std::strcpy(f.host_port, "7790");
  ASSERT_EQ(netplay_settings_save(&f, dir.path.c_str()), 1);  // creates both folders
  EXPECT_EQ(dir.read(),
            "lobby_url=https://lobby.example:8443/api\npreferred_ip=10.0.0.7\npreferred_port=7790\n");
  EXPECT_NE(access((dir.file() + ".tmp").c_str(), F_OK), 0);

  NetSettingsFields back;
  net_settings_defaults(&back);
  ASSERT_EQ(netplay_settings_load(&back, dir.path.c_str()), 1);
  // The saved address becomes both the advertised and the preferred one.
  expect_fields(back, "https://lobby.example:8443/api", "7790", "10.0.0.7", "10.0.0.7", "round trip");

  // Saving again over existing folders and file works.
  std::strcpy(f.host_port, "7791");
  ASSERT_EQ(netplay_settings_save(&f, dir.path.c_str()), 1);
  EXPECT_NE(dir.read().find("preferred_port=7791\n"), std::string::npos);
}

TEST(NetSettings, EmptyPreferredAddressSavesTheAdvertisedOne) {
  TempDir dir;
  NetSettingsFields f = base_fields();
  std::strcpy(f.advertised_ip, "192.168.1.4");
  ASSERT_EQ(netplay_settings_save(&f, dir.path.c_str()), 1);
  EXPECT_EQ(dir.read(),
            "lobby_url=wss://table.example/lobby\npreferred_ip=192.168.1.4\npreferred_port=7777\n");
}

TEST(NetSettings, SaveKeepsThreeLinesWhateverTheFieldsHold) {
  TempDir dir;
  NetSettingsFields f = base_fields();
  std::strcpy(f.server_url, "http://a\npreferred_port=1");
  std::strcpy(f.preferred_ip, "10.0.0.1\r");
  std::memset(f.host_port, '9', sizeof(f.host_port));  // not terminated
  ASSERT_EQ(netplay_settings_save(&f, dir.path.c_str()), 1);
  EXPECT_EQ(dir.read(), "lobby_url=http://a\npreferred_ip=10.0.0.1\npreferred_port=9999999999999999\n");
}

TEST(NetSettings, UnwritableRootFailsQuietlyAndLeavesNothing) {
  TempDir dir;
  std::string blocker = dir.path + "/not-a-folder";
  FILE* fp = std::fopen(blocker.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  std::fclose(fp);
  NetSettingsFields f = base_fields();
  EXPECT_EQ(netplay_settings_save(&f, blocker.c_str()), 0);
  EXPECT_EQ(netplay_settings_save(nullptr, dir.path.c_str()), 0);
  std::string long_root(1100, 'r');
  EXPECT_EQ(netplay_settings_save(&f, long_root.c_str()), 0);
}

TEST(NetSettings, LoadTable) {
  const std::string long_url(400, 'u');
  struct Case {
    const char* name;
    std::string bytes;
    const char* url;
    const char* port;
    const char* adv;
    const char* pref;
  } cases[] = {
      {"all three", "lobby_url=ws://x\npreferred_ip=10.1.1.1\npreferred_port=8000\n", "ws://x", "8000",
       "10.1.1.1", "10.1.1.1"},
      {"CR LF line ends", "lobby_url=ws://x\r\npreferred_ip=10.1.1.1\r\npreferred_port=8000\r\n",
       "ws://x", "8000", "10.1.1.1", "10.1.1.1"},
      {"no final line feed", "preferred_port=8001", "wss://table.example/lobby", "8001", "Detecting...",
       ""},
      {"empty values keep the current ones", "lobby_url=\npreferred_ip=\npreferred_port=\n",
       "wss://table.example/lobby", "7777", "Detecting...", ""},
      {"lines without '=' and unknown keys", "hello\nlobby_url\nLOBBY_URL=a\n lobby_url=b\nport=1\n",
       "wss://table.example/lobby", "7777", "Detecting...", ""},
      {"later line wins", "lobby_url=first\nlobby_url=second\n", "second", "7777", "Detecting...", ""},
      {"value keeps further '='", "lobby_url=http://h/?a=b&c=d\n", "http://h/?a=b&c=d", "7777",
       "Detecting...", ""},
      {"control characters refuse the value", "lobby_url=a\tb\npreferred_port=80\x1b\n",
       "wss://table.example/lobby", "7777", "Detecting...", ""},
      {"embedded NUL ends the text", std::string("lobby_url=ab\0cd\n", 16), "ab", "7777", "Detecting...",
       ""},
      {"bare carriage returns end the line text", "lobby_url=ab\rcd\n", "ab", "7777", "Detecting...",
       ""},
      {"port cut to 15 characters", "preferred_port=12345678901234567890\n", "wss://table.example/lobby",
       "123456789012345", "Detecting...", ""},
      // The first 319-byte piece carries 309 characters of URL, cut to 255;
      // the rest of the line is a piece without '=' and is ignored.
      {"long line in pieces", "lobby_url=" + long_url + "\n", nullptr, "7777", "Detecting...", ""},
      // The piece after 319 bytes is read as a line of its own.
      {"continuation piece is its own line", "x=" + std::string(317, 'b') + "preferred_port=9\n",
       "wss://table.example/lobby", "9", "Detecting...", ""},
      // A cut never leaves half a UTF-8 character behind.
      {"utf-8 cut on a character boundary", "preferred_ip=" + std::string(62, 'a') + "\xc3\xa9\n",
       "wss://table.example/lobby", "7777", nullptr, nullptr},
      {"empty file", "", "wss://table.example/lobby", "7777", "Detecting...", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write(c.bytes);
    NetSettingsFields f = base_fields();
    ASSERT_EQ(netplay_settings_load(&f, dir.path.c_str()), 1) << c.name;
    if (c.url) {
      EXPECT_STREQ(f.server_url, c.url) << c.name;
    } else {
      EXPECT_EQ(std::string(f.server_url), std::string(255, 'u')) << c.name;
    }
    EXPECT_STREQ(f.host_port, c.port) << c.name;
    if (c.adv) {
      EXPECT_STREQ(f.advertised_ip, c.adv) << c.name;
      EXPECT_STREQ(f.preferred_ip, c.pref) << c.name;
    } else {
      EXPECT_EQ(std::string(f.preferred_ip), std::string(62, 'a')) << c.name;
      EXPECT_EQ(std::string(f.advertised_ip), std::string(62, 'a')) << c.name;
    }
  }
}

TEST(NetSettings, MissingOversizeOrFolderFileChangesNothing) {
  const NetSettingsFields before = base_fields();
  {
    TempDir dir;
    NetSettingsFields f = before;
    EXPECT_EQ(netplay_settings_load(&f, dir.path.c_str()), 0);
    EXPECT_EQ(std::memcmp(&f, &before, sizeof(f)), 0);
  }
  {
    // Valid lines first, but the file is beyond the cap: refused whole.
    TempDir dir;
    std::string big = "lobby_url=ws://big\n";
    big += std::string(kNetSettingsMaxBytes + 10, '#');
    dir.write(big);
    NetSettingsFields f = before;
    EXPECT_EQ(netplay_settings_load(&f, dir.path.c_str()), 0);
    EXPECT_EQ(std::memcmp(&f, &before, sizeof(f)), 0);
  }
  {
    TempDir dir;
    mkdir((dir.path + "/saves").c_str(), 0755);
    mkdir((dir.path + "/saves/netplay").c_str(), 0755);
    mkdir(dir.file().c_str(), 0755);
    NetSettingsFields f = before;
    EXPECT_EQ(netplay_settings_load(&f, dir.path.c_str()), 0);
    EXPECT_EQ(std::memcmp(&f, &before, sizeof(f)), 0);
  }
  EXPECT_EQ(netplay_settings_load(nullptr, "/tmp"), 0);
}

TEST(NetSettings, BinaryGarbageLeavesTerminatedFields) {
  TempDir dir;
  std::string junk;
  unsigned state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1103515245u + 12345u;
    char c = static_cast<char>(state >> 16);
    junk.push_back(c);
    if (i % 97 == 0) junk += "preferred_port=";
  }
  dir.write(junk);
  NetSettingsFields f = base_fields();
  ASSERT_EQ(netplay_settings_load(&f, dir.path.c_str()), 1);
  EXPECT_LT(strnlen(f.server_url, sizeof(f.server_url)), sizeof(f.server_url));
  EXPECT_LT(strnlen(f.host_port, sizeof(f.host_port)), sizeof(f.host_port));
  EXPECT_LT(strnlen(f.advertised_ip, sizeof(f.advertised_ip)), sizeof(f.advertised_ip));
  EXPECT_LT(strnlen(f.preferred_ip, sizeof(f.preferred_ip)), sizeof(f.preferred_ip));
  for (const char* s : {f.server_url, f.host_port, f.advertised_ip, f.preferred_ip}) {
    for (; *s; ++s) EXPECT_GE(static_cast<unsigned char>(*s), 0x20u);
  }
}

TEST(NetSettings, ReadOncePerProcess) {
  netplay_settings_reset_once_for_tests();  // another test of this program may have read it
  TempDir dir;
  dir.write("lobby_url=ws://first\n");
  NetSettingsFields f = base_fields();
  ASSERT_EQ(netplay_settings_load_once(&f, dir.path.c_str()), 1);
  EXPECT_STREQ(f.server_url, "ws://first");
  dir.write("lobby_url=ws://second\n");
  EXPECT_EQ(netplay_settings_load_once(&f, dir.path.c_str()), 0);
  EXPECT_STREQ(f.server_url, "ws://first");
  netplay_settings_reset_once_for_tests();
}

struct UrlSink {
  int calls = 0;
  std::string url;
};
void sink_url(void* user, const char* url) {
  UrlSink* s = static_cast<UrlSink*>(user);
  ++s->calls;
  s->url = url;
}

TEST(NetSettings, DialogSaveNeedsAUrlThenHandsItOverAndWrites) {
  TempDir dir;
  UrlSink sink;
  NetSettingsFields f = base_fields();
  f.server_url[0] = '\0';
  EXPECT_EQ(net_settings_dialog_save(&f, sink_url, &sink, dir.path.c_str()), 0);
  EXPECT_EQ(sink.calls, 0);
  EXPECT_EQ(dir.read(), "<missing>");

  std::strcpy(f.server_url, "wss://new.example");
  EXPECT_EQ(net_settings_dialog_save(&f, sink_url, &sink, dir.path.c_str()), 1);
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(sink.url, "wss://new.example");
  EXPECT_EQ(dir.read(), "lobby_url=wss://new.example\npreferred_ip=Detecting...\npreferred_port=7777\n");

  // Without a host slot the URL is only kept locally (and in the file).
  std::strcpy(f.server_url, "wss://local.example");
  EXPECT_EQ(net_settings_dialog_save(&f, nullptr, nullptr, dir.path.c_str()), 1);
  EXPECT_NE(dir.read().find("lobby_url=wss://local.example\n"), std::string::npos);
}

TEST(NetSettings, DialogCancelRestoresTheHostUrl) {
  NetSettingsFields f = base_fields();
  std::strcpy(f.server_url, "edited");
  net_settings_dialog_cancel(&f, "wss://host.example");
  EXPECT_STREQ(f.server_url, "wss://host.example");
  net_settings_dialog_cancel(&f, nullptr);
  EXPECT_STREQ(f.server_url, "");
  std::string long_url(300, 'L');
  net_settings_dialog_cancel(&f, long_url.c_str());
  EXPECT_EQ(std::string(f.server_url), std::string(255, 'L'));
}

TEST(NetSettings, PathJoining) {
  char out[64];
  ASSERT_EQ(net_settings_path(nullptr, kNetSettingsFile, out, sizeof(out)), 1);
  EXPECT_STREQ(out, "saves/netplay/network settings");
  ASSERT_EQ(net_settings_path("", kNetSettingsDir1, out, sizeof(out)), 1);
  EXPECT_STREQ(out, "saves");
  ASSERT_EQ(net_settings_path("/r", kNetSettingsDir2, out, sizeof(out)), 1);
  EXPECT_STREQ(out, "/r/saves/netplay");
  ASSERT_EQ(net_settings_path("/r/", kNetSettingsDir2, out, sizeof(out)), 1);
  EXPECT_STREQ(out, "/r/saves/netplay");
  char tiny[8];
  EXPECT_EQ(net_settings_path("/root", kNetSettingsFile, tiny, sizeof(tiny)), 0);
  EXPECT_STREQ(tiny, "");
}

}  // namespace
