// The launcher model: profile choice and fallbacks, the build's clamps and
// normalisations, copy-out, restore defaults and the shared file helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "host/host_launcher_handoff.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/netplay_host_api.h"
#include "tests/support/launcher_models.h"
#include "tests/support/text_files.h"

namespace {

// This product's descriptor, as the host builds it.
constexpr auto product = tvx_test::launcher_product;

// Either pointer may be null, which stands for no saved settings or no descriptor. The null path
// means that no game file is chosen, so no file is hashed.
std::unique_ptr<LauncherModel> build(const LauncherSettings* s, const ProductDescriptor* d) {
  auto m = std::make_unique<LauncherModel>();
  launcher_model_build(m.get(), s, d, nullptr);
  return m;
}

// Pins the first row field by field, since a changed order or count here would shift the button
// numbers and pages that other code looks up by position.
TEST(LauncherProfiles, TableHasElevenRowsAndTheTralvenRowFirst) {
  const PlatformProfile* rows = launcher_profiles();
  const PlatformProfile& t = rows[0];
  EXPECT_STREQ(t.id, "tralven");
  EXPECT_STREQ(t.title, "ZUVO TRALVEN");
  EXPECT_STREQ(t.media_label, "ROM");
  // A fatal check, because the loop below indexes twelve actions.
  ASSERT_EQ(t.action_count, 12);
  const char* names[12] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
  for (int i = 0; i < 12; ++i) {
    EXPECT_STREQ(t.actions[i].name, names[i]);
    // An action's index equals its place in the row, so the order of the names above is also the
    // button numbering.
    EXPECT_EQ(t.actions[i].index, i);
  }
  EXPECT_STREQ(t.pad_image, "pad_tralven.tga");
  EXPECT_EQ(t.max_players, 2);
  EXPECT_EQ(t.key_slots, 1);
  // Fatal again, as the second pad type is read below. The first one's 8 buttons reach as far as
  // Start in the list above, the second one's 12 cover all of it.
  ASSERT_EQ(t.pad_type_count, 2);
  EXPECT_EQ(t.pad_types[0].buttons, 8);
  EXPECT_STREQ(t.pad_types[1].name, "6-Button");
  EXPECT_EQ(t.pad_types[1].buttons, 12);
  EXPECT_EQ(t.save_kind, 1);
  EXPECT_EQ(t.widescreen_cells, 1);
  EXPECT_EQ(t.media_kind, 0);
  EXPECT_STREQ(t.dashboard_pages[0], "game");
  EXPECT_STREQ(t.dashboard_pages[1], "controller");
  // The save page is listed; its predicate shows it only with a battery-save path.
  EXPECT_STREQ(t.dashboard_pages[2], "save");
  // The null entry ends the page list; there is no separate count.
  EXPECT_EQ(t.dashboard_pages[3], nullptr);
  EXPECT_STREQ(t.settings_pages[0], "video");
  EXPECT_STREQ(t.settings_pages[1], "audio");
  EXPECT_STREQ(t.controller_pages[0], "controller_config");
  EXPECT_EQ(t.file_pattern_count, 4);
  EXPECT_STREQ(t.file_description, "Zuvo Tralven ROM (.bin/.pel/.tra/.spel)");
  EXPECT_STREQ(t.brand_image, "brand_tralven.tga");
  EXPECT_EQ(t.wordmark_image, nullptr);
  // Every row's maximum player count is one the launcher knows.
  for (int i = 0; i < kLauncherProfileCount; ++i) {
    const int mp = rows[i].max_players;
    EXPECT_TRUE(mp == 1 || mp == 2 || mp == 4 || mp == 8) << rows[i].id;
  }
  EXPECT_EQ(launcher_profile_disc_fallback()->max_players, 8);
  EXPECT_EQ(launcher_profile_disc_fallback()->media_kind, 1);
  EXPECT_EQ(launcher_profile_cart_fallback()->max_players, 2);
}

// A title matches a row as a whole and without regard to case, either in full or in its short
// form. A longer title that merely starts the same does not match and goes to a fallback row.
TEST(LauncherModelBuild, ProfileChoiceAndFallbacks) {
  struct Case {
    const char* name;
    const char* title;
    bool pad_types;
    const PlatformProfile* want;
  } cases[] = {
      {"this product", "ZUVO TRALVEN", true, &launcher_profiles()[0]},
      {"lower case", "zuvo tralven", true, &launcher_profiles()[0]},
      {"short title", "Tralven", true, &launcher_profiles()[0]},
      // Nothing that would send it to the disc row: the cartridge row.
      {"longer title", "ZUVO TRALVEN 2", false, launcher_profile_cart_fallback()},
      {"longer title with pad types", "ZUVO TRALVEN 2", true, launcher_profile_disc_fallback()},
      {"empty title", "", false, launcher_profile_cart_fallback()},
  };
  for (const Case& c : cases) {
    ProductDescriptor d{};
    d.platform_title = c.title;
    // The flag is also on for the rows whose title matches, which shows that the title wins; it
    // steers the choice only when no title fits.
    d.port_pad_types = c.pad_types ? 1 : 0;
    auto m = build(nullptr, &d);
    // Compares addresses, not contents: the model points at the row in the shared table.
    EXPECT_EQ(m->profile, c.want) << c.name;
  }
  // Without a descriptor the texts are filled with defaults, so code that displays them finds no
  // null pointers here.
  auto none = build(nullptr, nullptr);
  EXPECT_EQ(none->profile, launcher_profile_cart_fallback());
  EXPECT_STREQ(none->desc.game_title, "Unknown Game");
  EXPECT_STREQ(none->desc.region_text, "");
  EXPECT_STREQ(none->desc.media_label, "ROM");
  EXPECT_EQ(none->player_count, 2);
  // -1 stands for no disc at all, as index 0 would be the first one.
  EXPECT_EQ(none->disc_index, -1);
}

TEST(LauncherModelBuild, EachFallbackFlagPicksTheDiscRow) {
  // Pointers to members let one loop switch on each flag alone, with the rest of the descriptor
  // zero, so no flag can hide behind another.
  int32_t ProductDescriptor::*flags[] = {&ProductDescriptor::port_pad_types, &ProductDescriptor::window_size_option,
                                         &ProductDescriptor::renderer_option, &ProductDescriptor::firmware_required,
                                         &ProductDescriptor::supersampling_option};
  for (auto f : flags) {
    ProductDescriptor d{};
    d.platform_title = "NO SUCH CONSOLE";
    d.*f = 1;
    EXPECT_EQ(build(nullptr, &d)->profile, launcher_profile_disc_fallback());
  }
}

TEST(LauncherModelBuild, PlayerCountClamps) {
  struct Case {
    int32_t given;
    int32_t want;
  } cases[] = {{0, 2}, {1, 1}, {2, 2}, {9, 2}, {-4, 1}};
  for (const Case& c : cases) {
    ProductDescriptor d = product();
    d.player_count = c.given;
    auto m = build(nullptr, &d);
    EXPECT_EQ(m->player_count, c.want) << c.given;
  }
  ProductDescriptor d = product();
  d.player_count = 9;
  // The descriptor copy in the model shows the value between the two limits, so 8 here and 2 in
  // player_count are both right.
  EXPECT_EQ(build(nullptr, &d)->desc.player_count, 8);  // before the row's maximum
}

// Feeds in settings that are out of range or belong to features this product does not offer, and
// checks that the build corrects each of them before any page sees them.
TEST(LauncherModelBuild, ThisProductsDescriptorAndSettings) {
  LauncherSettings s{};
  s.rewind_buffer = 60;
  s.rewind_interval = 6;
  // The row has two pad types, so only 0 and 1 are valid. 5 falls back to 0, while the valid 1 for
  // the second player is kept.
  s.pad_type[0] = 5;
  s.pad_type[1] = 1;
  s.widescreen_cells = 0;
  std::strcpy(s.patched_sha1, "abc");
  std::strcpy(s.patch_path, "x.ips");
  s.patch_enabled = 1;
  s.match_data.valid = 1;
  // The flags are limited to the range 0 to 1, not tested for being nonzero: -1 becomes 0 and 7
  // becomes 1.
  s.memcard_flag[0] = -1;
  s.memcard_flag[1] = 7;
  ProductDescriptor d = product();
  auto m = build(&s, &d);
  EXPECT_EQ(m->profile, &launcher_profiles()[0]);
  EXPECT_EQ(m->settings.rewind_buffer, 50);
  EXPECT_EQ(m->settings.rewind_interval, 15);
  EXPECT_EQ(m->settings.pad_type[0], 0);  // not a Tralven pad type
  EXPECT_EQ(m->settings.pad_type[1], 1);
  EXPECT_EQ(m->settings.widescreen_cells, 8);
  // The patch fields are wiped together. If only the switch were cleared, a stale path or digest
  // could come back to life later.
  EXPECT_STREQ(m->settings.patched_sha1, "");
  EXPECT_EQ(m->settings.patch_enabled, 0);  // no patching offered
  EXPECT_STREQ(m->settings.patch_path, "");
  EXPECT_EQ(m->settings.match_data.valid, 0);
  EXPECT_EQ(m->settings.memcard_flag[0], 0);
  EXPECT_EQ(m->settings.memcard_flag[1], 1);
  EXPECT_EQ(m->netplay_enabled, 0);
  EXPECT_FALSE(launcher_has_defaults(m.get()));
  EXPECT_STREQ(m->size_text, "--");
  EXPECT_STREQ(m->netplay.host_port, "7777");
  EXPECT_STREQ(m->netplay.direct_ip, "127.0.0.1");
  EXPECT_EQ(m->netplay.selected_lobby, -1);
  EXPECT_EQ(m->netplay.host_max_players, 2);
  // The first index is the player and the second the action's position in the row, so 11 is Mode
  // for player one and 5 is B for the fourth player, who has no key for it.
  EXPECT_STREQ(m->bind_labels[0][0], "Up");
  EXPECT_STREQ(m->bind_labels[0][11], "RShift");
  EXPECT_STREQ(m->bind_labels[3][5], "(unbound)");
  // Options whose flag is off stay as they came.
  EXPECT_EQ(m->desc.window_size_option, 0);
  EXPECT_EQ(m->desc.rewind_options, 1);
}

// The same settings are built twice, with every option off and then on. A value whose option is
// off must pass through untouched, even if it is out of range.
TEST(LauncherModelBuild, OptionClampsOnlyWithTheirFlags) {
  LauncherSettings s{};
  s.window_size = 1000;
  s.supersampling = 9;
  s.vsync = 7;
  s.fmv_filter = 0;
  s.presentation_target = 100;
  s.run_ahead = 9;
  s.deadzone[0] = 37;
  s.gyro_sensitivity = 0;
  s.mouse_sensitivity = 0;
  ProductDescriptor off{};
  auto plain = build(&s, &off);
  EXPECT_EQ(plain->settings.window_size, 1000);
  EXPECT_EQ(plain->settings.supersampling, 9);
  EXPECT_EQ(plain->settings.vsync, 7);
  EXPECT_EQ(plain->settings.run_ahead, 9);
  EXPECT_EQ(plain->settings.deadzone[0], 37);

  ProductDescriptor on{};
  // The assignments run from right to left and set each of these flags to 1.
  on.window_size_option = on.supersampling_option = on.vsync_option = on.fmv_filter_option = 1;
  on.frame_interpolation_option = on.run_ahead_option = on.deadzone_steps = on.gyro_option = 1;
  on.keyboard_mouse_option = 1;
  auto m = build(&s, &on);
  EXPECT_EQ(m->settings.window_size, 960);
  EXPECT_EQ(m->settings.supersampling, 4);
  EXPECT_EQ(m->settings.vsync, 1);
  EXPECT_EQ(m->settings.fmv_filter, 4);
  EXPECT_EQ(m->settings.presentation_target, 0);
  EXPECT_EQ(m->settings.run_ahead, 4);
  // 37 goes to 35, the step of five below it. The second stick was 0 and takes over the first
  // one's value.
  EXPECT_EQ(m->settings.deadzone[0], 35);
  EXPECT_EQ(m->settings.deadzone[1], 35);
  EXPECT_FLOAT_EQ(m->settings.gyro_sensitivity, 1.0f);
  // First use of the mouse.
  EXPECT_EQ(m->settings.device[0], kLauncherDeviceKeyboard);
  EXPECT_EQ(m->settings.keyboard_mouse, 1);
  EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.06f);
  EXPECT_EQ(m->settings.mouse_invert_y, 1);
  EXPECT_EQ(m->settings.mouse_button_action[2], -1);
}

// Bit 1 of the mask allows mode 1 and bit 2 allows mode 2; mode 0 needs no bit. With mask 2 a wish
// for 2 drops to 1, and with mask 4 a wish for 1 drops to 0. An empty mask leaves the value alone,
// even 5.
TEST(LauncherModelBuild, ViewModeFollowsTheMask) {
  struct Case {
    uint32_t mask;
    int32_t given, want;
  } cases[] = {{6, 2, 2}, {2, 2, 1}, {2, 5, 1}, {4, 1, 0}, {4, 2, 2}, {6, -1, 0}, {0, 5, 5}};
  for (const Case& c : cases) {
    ProductDescriptor d{};
    d.view_mode_mask = c.mask;
    LauncherSettings s{};
    s.view_mode = c.given;
    auto m = build(&s, &d);
    EXPECT_EQ(m->settings.view_mode, c.want) << c.mask << " " << c.given;
  }
}

// Counting stops at the first entry without a path. The third is empty here, so the count is 2
// although the fourth and fifth have paths.
TEST(LauncherModelBuild, DiscListCountsLeadingEntriesWithAPath) {
  const DescriptorDisc discs[5] = {{1, "Disc 1", "a.cue"}, {2, "Disc 2", "b.cue"}, {3, "Disc 3", ""},
                                   {4, "Disc 4", "d.cue"}, {5, "Disc 5", "e.cue"}};
  ProductDescriptor d{};
  d.disc_list = discs;
  d.disc_count = 5;
  LauncherSettings s{};
  // A disc number past the end is held to the last usable disc, index 1. Without settings the
  // first disc is taken.
  s.disc_number = 9;
  auto m = build(&s, &d);
  EXPECT_EQ(m->disc_count, 2);
  EXPECT_EQ(m->disc_index, 1);
  EXPECT_EQ(build(nullptr, &d)->disc_index, 0);

  const DescriptorDisc empty_first[1] = {{1, "Disc 1", ""}};
  d.disc_list = empty_first;
  d.disc_count = 1;
  auto none = build(&s, &d);
  EXPECT_EQ(none->disc_count, 0);
  // With no usable entry the list pointer is dropped as well, so later code cannot walk a list
  // whose count is 0.
  EXPECT_EQ(none->desc.disc_list, nullptr);
  EXPECT_EQ(none->disc_index, -1);
}

TEST(LauncherModelBuild, SetupFieldsOnlyWithSetupJobs) {
  ProductDescriptor d{};
  d.prepare_label = "Prepare";
  d.restart_after_build = 1;
  auto m = build(nullptr, &d);
  // The fields are cleared in the model's own copy of the descriptor; d still holds them, which is
  // why setting setup_jobs alone brings them back.
  EXPECT_EQ(m->desc.prepare_label, nullptr);
  EXPECT_EQ(m->desc.restart_after_build, 0);
  d.setup_jobs = 1;
  m = build(nullptr, &d);
  EXPECT_STREQ(m->desc.prepare_label, "Prepare");
  EXPECT_EQ(m->desc.restart_after_build, 1);
}

// The build looks at whether the table is there and not at its slots, so it must get by without
// calling any of them. The flag alone is not enough.
TEST(LauncherModelBuild, NetplayNeedsFlagAndTable) {
  static const NetplayHostApi table{};  // every slot null
  ProductDescriptor d{};
  d.netplay_enabled = 1;
  EXPECT_EQ(build(nullptr, &d)->netplay_enabled, 0);
  d.netplay_api = &table;
  EXPECT_EQ(build(nullptr, &d)->netplay_enabled, 1);
}

TEST(LauncherModel, CopyOutAndRestoreDefaults) {
  // The defaults are out of range on purpose: restoring has to put them through the same limits as
  // loaded settings, giving 50, 15 and 4.
  LauncherSettings defaults{};
  defaults.volume = 80;
  defaults.rewind_buffer = 60;
  defaults.rewind_interval = 30;
  defaults.run_ahead = 9;
  ProductDescriptor d = product();
  LauncherSettings s{};
  s.volume = 20;
  auto without = build(&s, &d);
  // Without a defaults block both calls do nothing, so the confirmation cannot open for something
  // that cannot be carried out.
  launcher_ask_restore_defaults(without.get());
  EXPECT_EQ(without->restore_confirm_open, 0);
  launcher_restore_defaults(without.get());
  EXPECT_EQ(without->settings.volume, 20);

  d.defaults_block = &defaults;
  auto m = build(&s, &d);
  ASSERT_TRUE(launcher_has_defaults(m.get()));
  // Asking only opens the confirmation and leaves the settings alone. The restore call applies the
  // defaults and closes it.
  launcher_ask_restore_defaults(m.get());
  EXPECT_EQ(m->restore_confirm_open, 1);
  launcher_restore_defaults(m.get());
  EXPECT_EQ(m->restore_confirm_open, 0);
  EXPECT_EQ(m->settings.volume, 80);
  EXPECT_EQ(m->settings.rewind_buffer, 50);
  EXPECT_EQ(m->settings.rewind_interval, 15);
  EXPECT_EQ(m->settings.run_ahead, 4);

  LauncherSettings out{};
  launcher_copy_settings_out(m.get(), &out);
  // memcmp also compares the padding between fields, so this holds only if the whole block is
  // copied as bytes.
  EXPECT_EQ(std::memcmp(&out, &m->settings, sizeof out), 0);
  launcher_copy_settings_out(nullptr, &out);  // nothing happens
  launcher_copy_settings_out(m.get(), nullptr);
  // The path getters return an empty text for a null model, never a null pointer, so callers can
  // use the result directly.
  EXPECT_STREQ(launcher_launch_path(nullptr), "");
  EXPECT_STREQ(launcher_game_path(nullptr), "");
}

// The patched copy wins as soon as its path is not empty; game_path itself stays unchanged, so the
// original choice is still known.
TEST(LauncherModel, LaunchPathPrefersThePatchedCopy) {
  auto m = build(nullptr, nullptr);
  std::strcpy(m->game_path, "/games/q.bin");
  EXPECT_STREQ(launcher_launch_path(m.get()), "/games/q.bin");
  std::strcpy(m->patched_rom_path, "/cache/q-patched.bin");
  EXPECT_STREQ(launcher_launch_path(m.get()), "/cache/q-patched.bin");
}

// This product configures both a CRC and a SHA-256, so one passing check is not enough. The flags
// are set by hand here, which keeps file hashing out of the test.
TEST(LauncherModel, IdentityVerdict) {
  ProductDescriptor d = product();
  auto m = build(nullptr, &d);
  EXPECT_FALSE(launcher_identity_ok(m.get()));
  m->crc32_ok = 1;
  EXPECT_FALSE(launcher_identity_ok(m.get()));
  m->sha256_ok = 1;
  EXPECT_TRUE(launcher_identity_ok(m.get()));
  EXPECT_FALSE(launcher_game_verified(m.get()));  // no game file yet
  m->game_path_set = 1;
  std::strcpy(m->game_path, "q.bin");
  EXPECT_TRUE(launcher_game_verified(m.get()));
  auto none = build(nullptr, nullptr);
  // With no check configured the answer is no, and not a yes for lack of anything that failed.
  EXPECT_FALSE(launcher_identity_ok(none.get()));  // nothing configured
}

TEST(LauncherModelHelpers, WriteCfgLine) {
  char tmpl[] = "/tmp/tvx_cfg_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  // A folder with and without its closing slash must lead to the same file, so a separator is
  // added only where one is missing.
  for (const std::string& folder : {dir, dir + "/"}) {
    ASSERT_EQ(launcher_write_cfg_line(folder.c_str(), "rom.cfg", "/games/q.bin"), 1) << folder;
    EXPECT_EQ(slurp(dir + "/rom.cfg"), "/games/q.bin\n") << folder;
  }
  // An empty text deletes the file.
  EXPECT_EQ(launcher_write_cfg_line(dir.c_str(), "rom.cfg", ""), 1);
  EXPECT_EQ(access((dir + "/rom.cfg").c_str(), F_OK), -1);
  // A folder ending in a backslash gets no separator of ours.
  const std::string bs = dir + "/sub\\";
  EXPECT_EQ(launcher_write_cfg_line(bs.c_str(), "rom.cfg", "x"), 1);
  EXPECT_EQ(slurp(dir + "/sub\\rom.cfg"), "x\n");
  std::remove((dir + "/sub\\rom.cfg").c_str());
  // No name, or a path that would reach 1100 characters: nothing.
  EXPECT_EQ(launcher_write_cfg_line(dir.c_str(), "", "x"), 0);
  // The folder alone has 19 + 1 + 1100 = 1120 characters. Writing to a shortened path would hit
  // the wrong place, so the call gives up and returns 0.
  const std::string long_folder = dir + "/" + std::string(1100, 'a');
  EXPECT_EQ(launcher_write_cfg_line(long_folder.c_str(), "rom.cfg", "x"), 0);
  // rmdir removes only an empty folder, which is why each file written above is deleted first.
  rmdir(dir.c_str());
}

TEST(LauncherModelHelpers, TextHelpers) {
  EXPECT_TRUE(launcher_str_ieq("Tralven", "tRALVEN"));
  EXPECT_FALSE(launcher_str_ieq("Tralven", "Tralve"));
  EXPECT_TRUE(launcher_is_side_file("x/Y.SBI"));
  EXPECT_FALSE(launcher_is_side_file("x.sb"));
  char buf[8];
  // Trimmed, the text has 11 characters. The buffer of 8 keeps 7 and the terminator, so "abc def"
  // is left.
  launcher_copy_trimmed(buf, sizeof buf, " \t abc def ghi \t");
  EXPECT_STREQ(buf, "abc def");
  char stem[128];
  struct Case {
    const char* path;
    // Only the last extension goes, both slash kinds end a folder, and a dot at the very start is
    // part of the name and not an extension.
    const char* want;
  } cases[] = {{"/a/b/Game.Name.BIN", "game.name"}, {"C:\\x\\ROM", "rom"}, {".hidden", ".hidden"}, {"", ""}};
  for (const Case& c : cases) {
    launcher_file_stem_lower(c.path, stem);
    EXPECT_STREQ(stem, c.want) << c.path;
  }
}

TEST(LauncherModelHelpers, ReadAndCopyFiles) {
  char tmpl[] = "/tmp/tvx_rf_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, a = dir + "/a", b = dir + "/b", empty = dir + "/e";
  std::string big(20000, 'x');
  // One odd byte far into the file lets the comparison notice blocks that were copied in the wrong
  // order or left out, which a uniform file would hide.
  big[12345] = 'y';
  FILE* f = std::fopen(a.c_str(), "wb");
  std::fwrite(big.data(), 1, big.size(), f);
  std::fclose(f);
  std::fclose(std::fopen(empty.c_str(), "wb"));
  ASSERT_TRUE(launcher_copy_file(a.c_str(), b.c_str()));
  uint8_t* data = nullptr;
  size_t size = 0;
  // On success the buffer belongs to the caller and has to be released with delete[].
  ASSERT_TRUE(launcher_read_file(b.c_str(), &data, &size));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), big);
  delete[] data;
  ASSERT_TRUE(launcher_read_file(empty.c_str(), &data, &size));
  EXPECT_EQ(size, 0u);
  // An empty file still yields a buffer, so null cannot be used to recognise one; the size tells.
  EXPECT_NE(data, nullptr);
  delete[] data;
  EXPECT_FALSE(launcher_read_file((dir + "/missing").c_str(), &data, &size));
  EXPECT_FALSE(launcher_copy_file((dir + "/missing").c_str(), b.c_str()));
  std::remove(a.c_str());
  std::remove(b.c_str());
  std::remove(empty.c_str());
  rmdir(dir.c_str());
}

}  // namespace
