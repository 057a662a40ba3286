#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/host_launcher_handoff.h"
#include "host/input_pads.h"

namespace {

struct HandOffFixture : testing::Test {
  void SetUp() override {
    host_settings_defaults_into(&s);
    input_config_defaults_into(p);
  }
  HostSettings s;
  PlayerInputConfig p[kInputPlayers];
};

TEST_F(HandOffFixture, BlockFilledFromTheSettings) {
  s = HostSettings{3, 1, 1, 1, 12, 1, 1, 80, 1, 0, 150, 4};
  p[1].device = kInputDeviceGamepad;
  p[1].pad_type = 1;
  p[1].deadzone = 40;
  p[2].device = 0;
  p[3].pad_type = 5;  // not the six-button id
  LauncherSettings ls;
  std::memset(&ls, 0xAB, sizeof ls);
  launcher_settings_fill(&ls, &s, p);
  EXPECT_EQ(ls.presentation, 2);
  EXPECT_EQ(ls.window_scale, 3);
  EXPECT_EQ(ls.fullscreen, 1);
  EXPECT_EQ(ls.linear_filter, 1);
  EXPECT_EQ(ls.widescreen, 1);
  EXPECT_EQ(ls.host_flag, 1);
  EXPECT_EQ(ls.sample_rate, 48000);
  EXPECT_EQ(ls.volume, 80);
  EXPECT_EQ(ls.skip_launcher, 1);
  EXPECT_EQ(ls.widescreen_cells, 12);
  EXPECT_EQ(ls.rewind_enabled, 0);
  EXPECT_EQ(ls.rewind_buffer, 150);
  EXPECT_EQ(ls.rewind_interval, 4);
  EXPECT_EQ(ls.device[0], kLauncherDeviceKeyboard);  // keyboard + gamepad goes out as keyboard
  EXPECT_EQ(ls.device[1], kLauncherDeviceGamepad);
  EXPECT_EQ(ls.device[2], kLauncherDeviceNone);
  EXPECT_EQ(ls.device[3], kLauncherDeviceGamepad);
  EXPECT_EQ(ls.pad_type[1], 1);
  EXPECT_EQ(ls.pad_type[3], 0);
  EXPECT_EQ(ls.deadzone[1], 40);
  // Everything else starts zeroed.
  EXPECT_EQ(ls.device[4], 0);
  EXPECT_EQ(ls.view_mode, 0);
  EXPECT_EQ(ls.keys[0][0], 0);
  EXPECT_EQ(ls.patch_path[0], 0);
  EXPECT_EQ(ls.run_ahead, 0);
}

TEST(HandOffDevices, KindsOutAndBitsBack) {
  EXPECT_EQ(launcher_device_kind(0), kLauncherDeviceNone);
  EXPECT_EQ(launcher_device_kind(1), kLauncherDeviceKeyboard);
  EXPECT_EQ(launcher_device_kind(2), kLauncherDeviceGamepad);
  EXPECT_EQ(launcher_device_kind(3), kLauncherDeviceKeyboard);
  struct Case {
    uint32_t bits_out;
    int32_t kind_back;
    uint32_t want;
  } cases[] = {
      {3, 1, 3},  // unchanged in the launcher: both devices stay
      {3, 2, 2},  // switched to the gamepad
      {3, 0, 0},
      {1, 1, 1},
      {2, 1, 1},
      {0, 2, 2},
      {2, 7, 0},  // unknown kinds mean none
  };
  for (const auto& c : cases) {
    int32_t out = launcher_device_kind(c.bits_out);
    EXPECT_EQ(launcher_device_bits(c.kind_back, out, c.bits_out), c.want) << c.bits_out << "->" << c.kind_back;
  }
}

TEST_F(HandOffFixture, DeviceThreeThroughTheLauncherStaysKeyboardAndGamepad) {
  ASSERT_EQ(p[0].device, 3u);
  LauncherSettings out;
  launcher_settings_fill(&out, &s, p);
  const LauncherSettings handed = out;
  PlayerInputConfig before[kInputPlayers];
  std::memcpy(before, p, sizeof before);
  launcher_settings_take_back(&out, &handed, before, 0, &s, p);
  EXPECT_EQ(p[0].device, 3u);
}

TEST_F(HandOffFixture, TakeBackCopiesTheEditedValues) {
  LauncherSettings ls;
  launcher_settings_fill(&ls, &s, p);
  const LauncherSettings handed = ls;
  PlayerInputConfig before[kInputPlayers];
  std::memcpy(before, p, sizeof before);
  ls.window_scale = 6;
  ls.fullscreen = 2;
  ls.linear_filter = 1;
  ls.widescreen = 1;
  ls.widescreen_cells = 14;
  ls.volume = 30;
  ls.skip_launcher = 1;
  ls.rewind_enabled = 5;
  ls.rewind_buffer = 200;
  ls.rewind_interval = 2;
  ls.device[1] = kLauncherDeviceKeyboard;
  ls.pad_type[1] = 1;
  ls.deadzone[1] = 10;
  ls.device[2] = kLauncherDeviceKeyboard;  // beyond the game's two ports
  ls.deadzone[2] = 90;
  launcher_settings_take_back(&ls, &handed, before, 0, &s, p);
  EXPECT_EQ(s.window_scale, 6);
  EXPECT_EQ(s.fullscreen, 2);
  EXPECT_EQ(s.linear_filter, 1);
  EXPECT_EQ(s.widescreen, 1);
  EXPECT_EQ(s.widescreen_cells, 14);
  EXPECT_EQ(s.volume, 30);
  EXPECT_EQ(s.skip_launcher, 1);
  EXPECT_EQ(s.rewind_enabled, 1);
  EXPECT_EQ(s.rewind_depth, 200);
  EXPECT_EQ(s.rewind_interval, 2);
  EXPECT_EQ(p[1].device, kInputDeviceKeyboard);
  EXPECT_EQ(p[1].pad_type, 1);
  EXPECT_EQ(p[1].deadzone, 10);
  EXPECT_EQ(p[2].device, kInputDeviceGamepad);
  EXPECT_EQ(p[2].deadzone, 25);
  // The widescreen mod's values are not part of the block.
  EXPECT_EQ(s.ws_mod_enabled, 0);

  ls.window_scale = 40;
  launcher_settings_take_back(&ls, &handed, before, 4, &s, p);
  EXPECT_EQ(s.window_scale, 8);
  EXPECT_EQ(p[2].device, kInputDeviceKeyboard);
}

TEST(HandOffDescriptor, FilledAsThisProductDoes) {
  uint8_t sha[32] = {1, 2, 3};
  ModsHostApi table{};
  ProductInfo info{};
  info.title = "Qwimble";
  info.has_crc32 = 1;
  info.expected_crc32 = 0x12345678;
  info.sha256 = sha;
  info.player_ports = 0;
  info.binding_path = "/state/settings.ini";
  info.mods = &table;
  ProductDescriptor d;
  std::memset(&d, 0x5C, sizeof d);
  product_descriptor_fill(&d, &info);
  EXPECT_STREQ(d.game_title, "Qwimble");
  EXPECT_STREQ(d.region_text, "NTSC-U (USA)");
  EXPECT_EQ(d.expected_crc32, 0x12345678u);
  EXPECT_EQ(d.check_crc32, 1);
  EXPECT_EQ(d.sha256_list, sha);
  EXPECT_EQ(d.sha256_count, 1u);
  EXPECT_EQ(d.player_count, 2);
  EXPECT_STREQ(d.platform_title, "ZUVO TRALVEN");
  EXPECT_STREQ(d.platform_key, "tralven");
  EXPECT_STREQ(d.binding_file_path, "/state/settings.ini");
  EXPECT_EQ(d.port_pad_types, 1);
  EXPECT_EQ(d.pad_types_from_profile, 1);
  EXPECT_EQ(d.rewind_options, 1);
  EXPECT_STREQ(d.media_label, "ROM");
  EXPECT_EQ(d.mods_api, &table);
  EXPECT_EQ(d.widescreen_toggle, 0);
  EXPECT_EQ(d.netplay_api, nullptr);
  EXPECT_EQ(d.netplay_enabled, 0);
  EXPECT_EQ(d.keymap_config_path, nullptr);
  EXPECT_EQ(d.battery_save_path, nullptr);
  EXPECT_EQ(d.boxart_path, nullptr);
  EXPECT_EQ(d.defaults_block, nullptr);
  EXPECT_EQ(d.run_ahead_option, 0);

  info.has_crc32 = 0;
  info.sha256 = nullptr;
  info.player_ports = 9;
  product_descriptor_fill(&d, &info);
  EXPECT_EQ(d.check_crc32, 0);
  EXPECT_EQ(d.sha256_list, nullptr);
  EXPECT_EQ(d.sha256_count, 0u);
  EXPECT_EQ(d.player_count, 4);
}

int g_calls = 0;
int fake_launcher(const char* title, LauncherSettings*, const ProductDescriptor*, const char*, const char*,
                  char* out, size_t size) {
  ++g_calls;
  std::snprintf(out, size, "%s", title);
  return kLauncherRestart;
}

TEST(HandOffRun, WithoutALauncherReportsAndFails) {
  host_launcher_set_runner(nullptr);
  char out[16] = "unchanged";
  LauncherSettings ls{};
  testing::internal::CaptureStderr();
  EXPECT_EQ(host_launcher_run("t", &ls, nullptr, "", nullptr, out, sizeof out), kLauncherFailed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[launcher] no launcher available in this build\n");
  EXPECT_STREQ(out, "unchanged");
}

TEST(HandOffRun, InstalledRunnerIsCalled) {
  g_calls = 0;
  char out[16] = "";
  LauncherSettings ls{};
  host_launcher_set_runner(fake_launcher);
  EXPECT_EQ(host_launcher_available(), 1);
  EXPECT_EQ(host_launcher_run("title", &ls, nullptr, "", nullptr, out, sizeof out), kLauncherRestart);
  EXPECT_EQ(g_calls, 1);
  EXPECT_STREQ(out, "title");
  host_launcher_set_runner(nullptr);
}

}  // namespace
