#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/host_settings_paths.h"
#include "platform/dirs.h"

namespace {

class HostPaths : public testing::Test {
 protected:
  void TearDown() override {
    dirs_reset();
    host_data_folder_reset();
  }
  void use_state(const char* state) {
    DirsSources src{"/opt/tvx/bin/tralvenox", nullptr, state, nullptr};
    dirs_resolve_from(&src);
    host_data_folder_reset();
  }
};

TEST_F(HostPaths, DataFolderIsTheStateFolder) {
  use_state("/tmp/tvx-state");
  EXPECT_STREQ(host_data_folder(), "/tmp/tvx-state/");
  EXPECT_STREQ(state_dir_path("settings.ini"), "/tmp/tvx-state/settings.ini");
}

TEST_F(HostPaths, DataFolderFallsBackToTheExecutablesFolder) {
  use_state(nullptr);  // the state folder is then the given executable's folder
  EXPECT_STREQ(host_data_folder(), "/opt/tvx/bin/");
  // Without any state folder the running executable's own folder is used.
  DirsSources none{nullptr, nullptr, nullptr, nullptr};
  dirs_resolve_from(&none);
  host_data_folder_reset();
  std::string exe = exe_path();
  std::string want = exe.substr(0, exe.rfind('/') + 1);
  EXPECT_EQ(host_data_folder(), want);
}

TEST_F(HostPaths, ResolveDataPath) {
  use_state("/data");
  char out[kHostPathMax];
  struct Case {
    const char* path;
    bool unchanged;
    const char* want;
  } cases[] = {
      {"/abs/file.bin", true, nullptr},
      {"\\\\server\\share", true, nullptr},
      {"C:\\saves\\a.bin", true, nullptr},
      {"d:rel", true, nullptr},
      {"native_save_1.bin", false, "/data/native_save_1.bin"},
      {"dumps/x.raw", false, "/data/dumps/x.raw"},
      {"1:odd", false, "/data/1:odd"},
  };
  for (const auto& c : cases) {
    const char* got = resolve_data_path(c.path, out);
    if (c.unchanged) {
      EXPECT_EQ(got, c.path) << c.path;
    } else {
      EXPECT_EQ(got, out) << c.path;
      EXPECT_STREQ(got, c.want) << c.path;
    }
  }
}

TEST_F(HostPaths, OverlongPathsComeBackEmpty) {
  use_state("/data");
  std::string name(600, 'n');
  EXPECT_STREQ(state_dir_path(name.c_str()), "");
  char out[kHostPathMax];
  EXPECT_STREQ(resolve_data_path(name.c_str(), out), "");
  // 505 characters plus "/data/" is 511: the largest that fits.
  std::string fits(kHostPathMax - 1 - 6, 'f');
  EXPECT_EQ(std::strlen(state_dir_path(fits.c_str())), kHostPathMax - 1);
}

// The start-up sweep's notion of our files: what the program writes in its
// data folder, and nothing a user or another program keeps there.
TEST(HostDataFiles, OursAreTheNamesThisProgramWrites) {
  const char* ours[] = {"settings.ini",       "rom-QWIMB.cfg",        "runtime_prefs.ini",
                        "librashader_probe.txt", "native_save_3.bin",  "native_save_9.bin.thumb",
                        "game.state1",        "game.state10",         "QWIMB.state7",
                        "dispatch_misses.toml", "dispatch_misses.prev.toml", "floor_unsafe.QWIMB.toml"};
  // Near misses: a save slot past the nine, a state slot past ten or with
  // more after it, and battery saves (named after whatever ROM, so another
  // program's as likely as ours; the loaded one sweeps its own leftovers).
  const char* not_ours[] = {"notes.txt",        "settings.ini.bak",  "game.bin",          "imgui.ini",
                            "state1",           "game.statex",       "other.toml",        ".srm",
                            "",                 "moderation.ini",    "backup.state2.old", "game.state11",
                            "game.state0",      "game.state01",      ".state1",           "game.state",
                            "Qwimble (W).srm",  "other.srm",         "native_save_10.bin", "native_save_0.bin.thumb"};
  for (const char* n : ours) EXPECT_TRUE(host_data_file_is_ours(n)) << n;
  for (const char* n : not_ours) EXPECT_FALSE(host_data_file_is_ours(n)) << n;
  EXPECT_FALSE(host_data_file_is_ours(nullptr));
}

}  // namespace
