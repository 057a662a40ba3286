// The launcher's hand-back to the host, the theme choice, and the pieces of a
// frame that need no window: the mouse transform, the key-up hold and the
// script records applied to the model.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/host_launcher_handoff.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_loop.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_script.h"
#include "launcher/launcher_theme.h"

namespace {

// Builds a model whose only marked setting is volume 77, which tests can recognise once the block
// is handed back. The path goes straight into the model after the build, so it is exactly what the
// caller gave, including the empty string that triggers the fallback to the default path.
std::unique_ptr<LauncherModel> model_with_path(const char* path) {
  LauncherSettings s{};
  s.volume = 77;
  auto m = std::make_unique<LauncherModel>();
  launcher_model_build(m.get(), &s, nullptr, nullptr);
  launcher_copy_text(m->game_path, sizeof m->game_path, path);
  return m;
}

// Fills the whole block with one byte pattern, so a bytewise comparison shows whether a hand-back
// replaced it entirely or left it alone.
LauncherSettings marked_block() {
  LauncherSettings b;
  std::memset(&b, 0x5A, sizeof b);
  return b;
}

// Exit code 1 means play: the call returns 0, and both the settings block and the path reach the
// host.
TEST(LauncherHandBack, PlayCopiesBlockAndPath) {
  auto m = model_with_path("/games/q.bin");
  LauncherSettings host = marked_block();
  char out[600];
  EXPECT_EQ(launcher_hand_back(m.get(), 1, &host, "/default.bin", out, sizeof out), 0);
  EXPECT_EQ(std::memcmp(&host, &m->settings, sizeof host), 0);
  EXPECT_STREQ(out, "/games/q.bin");
}

// The order is the model's path, then the host's default, then an empty string. The buffer holds
// "junk" before each call, so an empty result proves that the terminator was written.
TEST(LauncherHandBack, PathFallsBackToTheDefaultThenEmpty) {
  auto m = model_with_path("");
  LauncherSettings host{};
  char out[600] = "junk";
  EXPECT_EQ(launcher_hand_back(m.get(), 1, &host, "/default.bin", out, sizeof out), 0);
  EXPECT_STREQ(out, "/default.bin");
  std::strcpy(out, "junk");
  EXPECT_EQ(launcher_hand_back(m.get(), 1, &host, nullptr, out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  // No buffer: nothing written, the block still comes back.
  LauncherSettings host2 = marked_block();
  // The size still says 600, so the null pointer alone has to stop the write; volume 77 shows that
  // the settings were copied anyway.
  EXPECT_EQ(launcher_hand_back(m.get(), 1, &host2, "/d.bin", nullptr, 600), 0);
  EXPECT_EQ(host2.volume, 77);
}

TEST(LauncherHandBack, RestartWithAndWithoutABuiltProgram) {
  // The restart path is kept outside the model and outlives a single hand-back, so a value left by
  // an earlier test would break the check for an empty one.
  launcher_restart_path_reset_for_tests();  // as run_window does on entry
  auto m = model_with_path("/games/q.bin");
  LauncherSettings host = marked_block();
  char out[600] = "";
  char restart[512] = "unchanged";
  EXPECT_EQ(launcher_hand_back(m.get(), 3, &host, nullptr, out, sizeof out), 3);
  EXPECT_EQ(std::memcmp(&host, &m->settings, sizeof host), 0);
  EXPECT_STREQ(out, "/games/q.bin");
  // No built program: the restart path stays empty.
  EXPECT_EQ(run_window_restart_path(restart, sizeof restart), 0);
  // A return of 0 also means the caller's buffer was not touched.
  EXPECT_STREQ(restart, "unchanged");

  launcher_copy_text(m->built_program_path, sizeof m->built_program_path, "/build/new-program");
  EXPECT_EQ(launcher_hand_back(m.get(), 3, &host, nullptr, out, sizeof out), 3);
  ASSERT_EQ(run_window_restart_path(restart, sizeof restart), 1);
  EXPECT_STREQ(restart, "/build/new-program");
  // Unlike the game path, the restart path is cut to fit: five bytes hold "/bui" and the
  // terminator, and the call still returns 1.
  char small[5];
  ASSERT_EQ(run_window_restart_path(small, sizeof small), 1);
  EXPECT_STREQ(small, "/bui");
  EXPECT_EQ(run_window_restart_path(nullptr, 10), 0);
}

TEST(LauncherHandBack, QuitAndCloseLeaveBlockAndPathAlone) {
  auto m = model_with_path("/games/q.bin");
  // Code 2 is what the script's quit command sets. Every code here returns 1 and must change
  // neither the block nor the path.
  for (int code : {2, 0, 7}) {
    LauncherSettings host = marked_block();
    const LauncherSettings before = host;
    char out[600] = "untouched";
    EXPECT_EQ(launcher_hand_back(m.get(), code, &host, "/d.bin", out, sizeof out), 1) << code;
    EXPECT_EQ(std::memcmp(&host, &before, sizeof host), 0) << code;
    EXPECT_STREQ(out, "untouched") << code;
  }
}

TEST(LauncherHandBack, APathThatDoesNotFitIsNeverCut) {
  // With its terminator, the 599-character path fills the 600-byte buffer exactly; one more
  // character would need 601 bytes.
  const std::string longest(599, 'p'), too_long(600, 'p');
  LauncherSettings host{};
  char out[600];
  // The model's own path holds 511 characters; the default path is the host's.
  auto empty = model_with_path("");
  EXPECT_EQ(launcher_hand_back(empty.get(), 1, &host, longest.c_str(), out, sizeof out), 0);
  EXPECT_EQ(std::strlen(out), 599u);
  testing::internal::CaptureStderr();
  // An oversized path still returns 0: the host gets the settings, an empty path and a message on
  // stderr.
  EXPECT_EQ(launcher_hand_back(empty.get(), 1, &host, too_long.c_str(), out, sizeof out), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(out, "");
  EXPECT_EQ(err.rfind("[launcher] ", 0), 0u) << err;
  EXPECT_NE(err.find("too long"), std::string::npos) << err;
}

TEST(LauncherTheme, ChoiceByPlatformKey) {
  const LauncherTheme def = launcher_theme_default();
  struct Case {
    const char* key;
    // The expected matches ignore case and need just the first two letters: "Tr" and "trx" select
    // this palette, while "t" is too short. Null, empty and unknown keys give the default.
    bool tralven;
  } cases[] = {{"tralven", true}, {"TRALVEN", true}, {"Tr", true}, {"trx", true},
               {"t", false},      {"", false},       {nullptr, false}, {"zzz", false}};
  for (const Case& c : cases) {
    const LauncherTheme t = launcher_theme_for_key(c.key);
    if (c.tralven) {
      EXPECT_FLOAT_EQ(t.bg.r, 0.035f) << (c.key ? c.key : "(null)");
      EXPECT_FLOAT_EQ(t.accent.g, 0.635f);
    } else {
      EXPECT_EQ(std::memcmp(&t, &def, sizeof t), 0) << (c.key ? c.key : "(null)");
    }
  }
  const LauncherTheme from_null = launcher_theme_for_descriptor(nullptr);
  EXPECT_EQ(std::memcmp(&def, &from_null, sizeof def), 0);
  // The default palette and the shared fields.
  EXPECT_FLOAT_EQ(def.bg.b, 0.086f);
  EXPECT_FLOAT_EQ(def.accent.r, 0.604f);
  EXPECT_FLOAT_EQ(def.text_dim.g, 0.565f);
  EXPECT_EQ(def.scanlines, 1);
  EXPECT_EQ(launcher_theme_for_key("tralven").scanlines, 1);
  // Palettes may differ in colours such as background and accent, but these values must be the
  // same in every theme.
  for (int i = 0; i < kLauncherThemeCount; ++i) {
    const LauncherTheme t = launcher_theme_at(i);
    EXPECT_FLOAT_EQ(t.ok.g, 0.89f);
    EXPECT_FLOAT_EQ(t.scanline.a, 0.18f);
    EXPECT_FLOAT_EQ(t.font_size, 18.0f);
    EXPECT_FLOAT_EQ(t.focus_width, 2.5f);
    EXPECT_FLOAT_EQ(t.radius_l, 14.0f);
  }
  // Nine distinct palettes.
  for (int i = 0; i < kLauncherThemeCount; ++i)
    for (int j = i + 1; j < kLauncherThemeCount; ++j) {
      const LauncherTheme a = launcher_theme_at(i), b = launcher_theme_at(j);
      // Two themes may share a background or an accent, but not both.
      const bool same = std::memcmp(&a.bg, &b.bg, sizeof a.bg) == 0 &&
                        std::memcmp(&a.accent, &b.accent, sizeof a.accent) == 0;
      EXPECT_FALSE(same) << i << " " << j;
    }
}

TEST(LauncherFrame, MouseEventsAreDividedByThePixelRatio) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.x = 200;
  e.button.y = 100;
  launcher_scale_mouse_event(&e, 2.0f);
  EXPECT_EQ(e.button.x, 100);
  EXPECT_EQ(e.button.y, 50);
  // SDL_Event is a union, so it is cleared before the type changes; otherwise old button
  // coordinates could show up in the motion fields.
  e = SDL_Event{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 201;
  e.motion.y = -5;
  e.motion.xrel = 3;
  e.motion.yrel = -3;
  launcher_scale_mouse_event(&e, 2.0f);
  // 201 / 2 = 100.5 becomes 100, and -5 / 2 = -2.5 becomes -2, where rounding down would give -3.
  EXPECT_EQ(e.motion.x, 100);
  EXPECT_EQ(e.motion.y, -2);  // toward zero
  EXPECT_EQ(e.motion.xrel, 1);
  EXPECT_EQ(e.motion.yrel, -1);
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONUP;
  e.button.x = 200;
  launcher_scale_mouse_event(&e, 1.0f);
  EXPECT_EQ(e.button.x, 200);
}

// Each command is parsed into the same record and then applied to one model, so later steps see
// the state earlier ones left. The first argument is null throughout, so these commands must work
// without it.
TEST(LauncherFrame, ScriptRecordsApplyToTheModel) {
  auto m = model_with_path("");
  DebugCommand c{};
  debug_parse_command("player:12", &c);
  launcher_apply_script_command(nullptr, m.get(), c, 1);
  // Player numbers are clamped to 0 through 7: 12 becomes 7, and -3 becomes 0.
  EXPECT_EQ(m->controller_player, 7);
  debug_parse_command("player:-3", &c);
  launcher_apply_script_command(nullptr, m.get(), c, 2);
  EXPECT_EQ(m->controller_player, 0);
  debug_parse_command("view:settings", &c);
  launcher_apply_script_command(nullptr, m.get(), c, 3);
  EXPECT_EQ(m->view, 1);
  debug_parse_command("view:nowhere", &c);
  launcher_apply_script_command(nullptr, m.get(), c, 4);
  // An unknown view name keeps the current view instead of returning to the first one.
  EXPECT_EQ(m->view, 1);
  debug_parse_command("capbtn:3", &c);
  launcher_apply_script_command(nullptr, m.get(), c, 5);
  EXPECT_EQ(m->capture.capture_active, 1);
  EXPECT_EQ(m->capture.capture_index, 3);
  debug_parse_command("caphk:2", &c);
  launcher_apply_script_command(nullptr, m.get(), c, 6);
  EXPECT_EQ(m->capture.hotkey_capture_active, 1);
  debug_parse_command("quit", &c);
  launcher_apply_script_command(nullptr, m.get(), c, 7);
  EXPECT_EQ(m->exit_code, 2);
}

}  // namespace
