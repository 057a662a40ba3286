// The in-game menu, slots and notices in-process, without a window: a fake
// host record whose callbacks count what they are asked, an injected clock,
// a Dear ImGui context with a built font atlas, and a fresh state folder.
#pragma once
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/frontend_events.h"
#include "frontend/frontend_menu.h"
#include "frontend/frontend_notice.h"
#include "frontend/frontend_rewind.h"
#include "frontend/frontend_script.h"
#include "frontend/frontend_shell.h"
#include "frontend/frontend_slots.h"
#include "frontend/frontend_speed.h"
#include "frontend/shortcut_bindings.h"
#include "frontend/runtime_prefs.h"
#include "host/host_settings.h"
#include "platform/dirs.h"
#include "platform/imgui_compat.h"
#include "tests/host/host_test_util.h"
#include "tests/support/scoped_env.h"

namespace menu_test {

struct FakeHost {
  int save_answer = 1;
  std::vector<std::string> save_paths;  // "(null)" for a null path
  int load_answer = 1;
  int loads = 0;
  std::vector<int> volumes;
  int saved_settings = 0;
  int cleared_audio = 0;
  int after_loads = 0;
  int32_t widescreen = 0;
};
inline FakeHost g_fake;
inline uint64_t g_now_us = 1000000000ull;

inline uint64_t fake_now() { return g_now_us; }
inline int fake_hz() { return 60; }
inline int save_state(const char* path) {
  g_fake.save_paths.push_back(path ? path : "(null)");
  return g_fake.save_answer;
}
inline int load_state(const char*) {
  ++g_fake.loads;
  return g_fake.load_answer;
}
inline void set_volume(int v) { g_fake.volumes.push_back(v); }
inline void save_settings() { ++g_fake.saved_settings; }
inline void clear_audio() { ++g_fake.cleared_audio; }
inline int after_load() {
  ++g_fake.after_loads;
  return 0;
}
inline int host_get(const char* key, int32_t* v) {
  if (std::string(key) != "mods.widescreen.enabled") return 0;
  *v = g_fake.widescreen;
  return 1;
}
inline int host_set(const char* key, int32_t v) {
  if (std::string(key) != "mods.widescreen.enabled") return 0;
  g_fake.widescreen = v;
  return 1;
}

inline const SettingsMenuEntry kHostEntries[2] = {
    {"mods.widescreen.enabled", "Mods", "Widescreen", "help", kMenuEntryToggle, 0, 1, 1, nullptr, 0, nullptr},
    {"mods.widescreen.aspect", "Mods", "Aspect ratio", "help", kMenuEntryRange, 0, 3, 1, nullptr, 0, nullptr},
};

// The frontend keeps one state record, one set of held shortcuts, one speed
// state, one script and one Dear ImGui key feed for the process, so every
// test of this program shares them: each starts and ends from the defaults,
// in whatever order they run.
inline void reset_frontend_state() {
  frontend_rewind_reset();
  frontend_menu_destroy();
  *frontend_state() = FrontendState{};
  *shortcut_held_state() = ShortcutHeldState{};
  frontend_speed_reset(frontend_speed_state());
  frontend_script_clear(frontend_script());
  frontend_imgui_keys_reset();
}

class MenuTest : public testing::Test {
 protected:
  void SetUp() override {
    reset_frontend_state();
    g_fake = FakeHost{};
    env_.set("TRALVEN_STATE_DIR", dir_.path() + "/");
    dirs_reset();
    runtime_prefs_reset();
    *host_settings() = HostSettings{};
    host_settings()->window_scale = 2;
    host_settings()->volume = 80;
    FrontendState& s = *frontend_state();
    s.fullscreen_mode = 0;
    s.paused = false;
    s.frame_advance_count = 0;
    s.settings_window_open = false;
    s.quit_requested = s.relaunch_requested = s.restart_requested = false;
    s.notice_text.clear();
    s.confirm_key.clear();
    s.status_text.clear();
    s.pending_slot = -1;
    s.power_on_state.clear();
    // Ticks of an earlier test may have left a rewind buffer behind.
    frontend_rewind_reset();
    FrontendHost h{};
    h.title = "Qwimble";
    h.state_stem = "QWIMB";
    h.platform_id = "tralven";
    h.extra_items = kHostEntries;
    h.extra_item_count = 2;
    h.get_setting = host_get;
    h.set_setting = host_set;
    h.save_state_file = save_state;
    h.load_state_file = load_state;
    h.save_refused_text = "Save states can be made during play, not on the title or demo screens.";
    h.after_state_load = after_load;
    h.set_volume = set_volume;
    h.clear_audio = clear_audio;
    h.save_settings = save_settings;
    h.launcher_available = 1;
    frontend_set_host(&h);
    const FrontendClock clock{fake_now, fake_hz};
    frontend_set_clock(&clock);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini in the working directory
    ImGui::GetIO().DisplaySize = ImVec2(1024, 768);
    unsigned char* px = nullptr;
    int w = 0, hh = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &hh);
    ASSERT_EQ(frontend_menu_build(), 1);
  }
  void TearDown() override {
    frontend_menu_destroy();
    ImGui::DestroyContext();
    frontend_set_clock(nullptr);
    frontend_set_host(nullptr);
    reset_frontend_state();  // also: no quit or relaunch of the test program at exit
    env_.restore();
    dirs_reset();
  }
  SettingsMenu* menu() { return frontend_state()->menu; }
  // Opens the menu with the cursor on the entry with this key; false when none.
  bool select(const char* key) {
    SettingsMenu* m = menu();
    settings_menu_open(m);
    for (size_t c = 0; c < m->category_count; ++c)
      for (size_t n = 0; n < settings_menu_category_count(m, c); ++n)
        if (std::string(settings_menu_entry_at(m, c, n)->key) == key) {
          settings_menu_enter_category(m, c);
          m->cursor = n;
          return true;
        }
    return false;
  }
  int32_t value(const char* key) {
    int32_t v = -999;
    frontend_menu_item_get(nullptr, key, &v);
    return v;
  }
  // One ImGui frame with the menu drawn at a display size, the mouse
  // pointer at `mouse` (by default nowhere).
  SettingsMenuDrawInfo draw(float w, float h, ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX)) {
    ImGui::GetIO().DisplaySize = ImVec2(w, h);
    ImGui::GetIO().MousePos = mouse;
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    settings_menu_draw(menu());
    ImGui::Render();
    return settings_menu_last_draw();
  }
  void advance_ms(uint64_t ms) { g_now_us += ms * 1000; }
  host_test::TempDir dir_;
  tvx_test::ScopedEnv env_;
};

}  // namespace menu_test
