// The host's software menu as the SDL_Renderer path builds it: the host's
// spec turned into a menu that reads and writes the host settings, saves
// settings.ini after a change, and closes itself on "Resume game".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_spec.h"
#include "host/settings_menu.h"
#include "host/frontend_host.h"
#include "host/host_run_frontend.h"
#include "host/host_settings.h"
#include "host/host_video.h"
#include "tests/host/host_test_util.h"

namespace {

// Checks the host's settings menu from build to use, by feeding it input events and reading back
// the host settings, the context and the menu's own state. The fixture installs a small game spec
// and puts the global host state back to defaults around each test, so neither test depends on the
// other. Each test builds its menu after that and hands it to the host context, which is where
// TearDown looks for it. One test walks through categories and entries; the other checks which
// entries get built.
class HostMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    spec_ = GameSpec{};
    spec_.title = "Bridge";
    spec_.game_id = "BRDG";
    profile_ = GameProfile{};
    profile_.stack_top = 0x1000000;
    game_spec_install(&spec_, &profile_);
    host_settings_defaults();
    host_frontend_reset();
    view_mod_register(nullptr);
    host_video_reset();
    // Saving writes into the temporary folder, so a volume change made here can't overwrite a real
    // settings.ini.
    host_frontend_set_settings_path(dir_.file("settings.ini").c_str());
    *host_context() = HostContext{};
  }
  void TearDown() override {
    // The context holds the pointer used for freeing, so the menu must go before the context is
    // cleared, or it would leak.
    host_menu_free(host_context()->menu);
    *host_context() = HostContext{};
    host_video_reset();
    game_spec_install(nullptr, nullptr);
    host_frontend_reset();
    host_settings_defaults();
  }
  size_t category_index(const SettingsMenu* m, const char* name) {
    for (size_t i = 0; i < m->category_count; ++i)
      if (std::string(m->categories[i]) == name) return i;
    // This failure doesn't stop the test; the caller carries on with index 0.
    ADD_FAILURE() << "no category " << name;
    return 0;
  }

  host_test::TempDir dir_;
  GameSpec spec_;
  GameProfile profile_;
};

TEST_F(HostMenuTest, BuildsAWorkingMenuOverTheHostSettings) {
  SettingsMenu* m = host_menu_build(0);
  ASSERT_NE(m, nullptr);
  // Stored before further checks, so TearDown frees the menu even when an ASSERT leaves the test
  // early.
  host_context()->menu = m;
  EXPECT_STREQ(m->title, "Bridge");
  EXPECT_STREQ(m->subtitle, "Tralven runtime settings");
  std::vector<std::string> keys;
  for (size_t i = 0; i < m->entry_count; ++i) keys.push_back(m->entries[i].key);
  EXPECT_EQ(keys, (std::vector<std::string>{"display.fullscreen", "display.window_scale", "display.view_mode",
                                            "graphics.linear_filter", "audio.volume", "system.resume", "states.slot",
                                            "states.save", "states.load"}));
  EXPECT_EQ(std::vector<std::string>(m->categories, m->categories + m->category_count),
            (std::vector<std::string>{"Display", "Graphics", "Audio", "System", "Save states"}));

  // Escape opens it; Right on the volume steps it by 5 through the host and
  // saves settings.ini.
  host_settings()->volume = 50;
  settings_menu_open(m);
  ASSERT_TRUE(settings_menu_is_open(m));
  // Audio has index 2 in the list checked above, so this sends Down twice from the first category.
  for (size_t i = 0; i < category_index(m, "Audio"); ++i) settings_menu_input(m, kSettingsMenuInputDown, 1, 0);
  settings_menu_input(m, kSettingsMenuInputAccept, 1, 0);
  ASSERT_STREQ(settings_menu_current_entry(m)->key, "audio.volume");
  settings_menu_input(m, kSettingsMenuInputRight, 1, 0);
  EXPECT_EQ(host_settings()->volume, 55);
  EXPECT_STREQ(m->status, "Saved");
  EXPECT_TRUE(host_test::exists(dir_.file("settings.ini")));

  // The slot range stops at 9; the view-mode choice goes through the context.
  settings_menu_input(m, kSettingsMenuInputBack, 1, 0);
  while (m->current_category != category_index(m, "Save states")) settings_menu_input(m, kSettingsMenuInputDown, 1, 0);
  settings_menu_input(m, kSettingsMenuInputAccept, 1, 0);
  // Twelve steps are more than a range ending at 9 can take. Wrapping over ten slots from 0 would
  // end on 2, so a result of 9 shows that it stops.
  for (int i = 0; i < 12; ++i) settings_menu_input(m, kSettingsMenuInputRight, 1, 1);
  EXPECT_EQ(host_state_slot(), 9);
  settings_menu_input(m, kSettingsMenuInputBack, 1, 0);
  while (m->current_category != category_index(m, "Display")) settings_menu_input(m, kSettingsMenuInputUp, 1, 0);
  settings_menu_input(m, kSettingsMenuInputAccept, 1, 0);
  // Two steps pass display.fullscreen and display.window_scale to reach the third Display entry.
  settings_menu_input(m, kSettingsMenuInputDown, 1, 0);
  settings_menu_input(m, kSettingsMenuInputDown, 1, 0);
  ASSERT_STREQ(settings_menu_current_entry(m)->key, "display.view_mode");
  settings_menu_input(m, kSettingsMenuInputLeft, 1, 0);
  EXPECT_EQ(host_context()->view_mode, 2) << "Native wraps back to Adaptive";

  // A picture of it can be drawn.
  std::vector<uint32_t> px(320 * 224, 0xFF000000u);
  // The last argument is the row pitch in bytes, at four bytes per pixel.
  settings_menu_render_software(m, px.data(), 320, 224, 320 * 4);
  EXPECT_NE(px, std::vector<uint32_t>(320 * 224, 0xFF000000u));

  // "Resume game" closes the menu from inside its own input.
  settings_menu_input(m, kSettingsMenuInputBack, 1, 0);
  while (m->current_category != category_index(m, "System")) settings_menu_input(m, kSettingsMenuInputDown, 1, 0);
  settings_menu_input(m, kSettingsMenuInputAccept, 1, 0);
  ASSERT_STREQ(settings_menu_current_entry(m)->key, "system.resume");
  // Closing must not free the menu, since the next check still reads it.
  EXPECT_EQ(settings_menu_input(m, kSettingsMenuInputAccept, 1, 0), 1);
  EXPECT_FALSE(settings_menu_is_open(m));
}

TEST_F(HostMenuTest, ASaveRefusalTextDropsTheStateEntries) {
  spec_.refusal_text = [] { return "Not now"; };
  game_spec_install(&spec_, &profile_);
  SettingsMenu* m = host_menu_build(0);
  ASSERT_NE(m, nullptr);
  host_context()->menu = m;
  // The full menu has nine entries; without the three states entries six remain, and their
  // category goes too.
  EXPECT_EQ(m->entry_count, 6u);
  EXPECT_STREQ(m->categories[m->category_count - 1], "System");
}

}  // namespace
