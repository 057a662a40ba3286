// The controller card, the input-source selector and the controller
// configuration page under a headless Dear ImGui, in a temporary working
// folder holding the settings.ini the binding writer edits. Captures run
// through the real capture engine with synthetic SDL events.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game_qwimble.h"
#include "host/host_entry.h"
#include "host/host_launcher_handoff.h"
#include "launcher/bindings/altkeys_file.h"
#include "launcher/bindings/binds_dispatch.h"
#include "launcher/bindings/capture_wiring.h"
#include "launcher/bindings/controller_card.h"
#include "launcher/bindings/controller_config.h"
#include "launcher/bindings/gamepad_profiles.h"
#include "launcher/bindings/pad_binds.h"
#include "launcher/bindings/settings_binds.h"
#include "launcher/launcher_gamepads.h"
#include "launcher/launcher_loop.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ports.h"
#include "launcher/launcher_settings_ops.h"
#include "tests/support/fake_netplay.h"
#include "tests/support/launcher_gui.h"
#include "tests/support/launcher_models.h"
#include "tests/support/text_files.h"

namespace {

GamepadInfo pad(const char* guid, const char* name, int32_t instance) {
  GamepadInfo p{};
  p.instance_id = instance;
  std::snprintf(p.name, sizeof p.name, "%s", name);
  std::snprintf(p.guid, sizeof p.guid, "%s", guid);
  return p;
}

ProductDescriptor product_with_players(int players) {
  static const uint8_t sha[32] = {1, 2, 3};
  ProductInfo info{};
  info.title = "Qwimble";
  info.sha256 = sha;
  info.binding_path = "settings.ini";
  info.player_ports = players;
  ProductDescriptor d;
  product_descriptor_fill(&d, &info);
  return d;
}

class ControllerPages : public tvx_test::LauncherGui {
 protected:
  void SetUp() override {
    LauncherGui::SetUp();
    char tmpl[] = "/tmp/tvx-ctrl-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    binds_dispatch_reset();
    controller_config_reset();
    launcher_gamepad_list_set(nullptr, 0);
    controller_config_region_log(&regions_);
  }
  void TearDown() override {
    controller_config_region_log(nullptr);
    input_source_log(nullptr);
    controller_config_reset();
    launcher_gamepad_list_set(nullptr, 0);
    binds_dispatch_reset();
    LauncherGui::TearDown();
    ASSERT_EQ(chdir(old_cwd_), 0);
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
  }

  // This product's model with its bindings loaded from ./settings.ini.
  LauncherModel* model(int players = 2) {
    desc_ = product_with_players(players);
    m_ = tvx_test::launcher_build(desc_);
    binds_load_all(m_.get(), nullptr, "settings.ini");
    return m_.get();
  }

  // One event through the capture engine, as the run loop hands it over.
  bool capture(const SDL_Event& e) {
    BindCaptureContext ctx = binds_capture_context(m_.get(), nullptr, 0);
    return binds_capture_event(&ctx, &e);
  }
  bool key(SDL_Scancode sc) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    return capture(e);
  }

  void config() { controller_config_draw(m_.get(), theme_); }
  std::vector<std::string> region_ids() const {
    std::vector<std::string> ids;
    for (int i = 0; i < regions_.count; ++i) ids.push_back(regions_.ids[i]);
    return ids;
  }

  std::string dir_;
  char old_cwd_[4096] = {};
  ProductDescriptor desc_{};
  std::unique_ptr<LauncherModel> m_;
  ConfigRegionLog regions_{};
};

// ---- Card ----

TEST(ControllerCard, ColumnsFollowTheWidth) {
  struct Case {
    float width, gap;
    int players, columns;
    float cell;
  } cases[] = {
      {616, 16, 2, 2, 300},  // exactly two cells and the gap
      {615, 16, 2, 1, 615},  // one pixel short: stacked
      {700, 16, 3, 2, 342},
      {2000, 16, 3, 3, (2000 - 32) / 3.0f},  // never more columns than players
      {200, 16, 2, 1, 200},
      {0.5f, 16, 2, 1, 0.5f},  // below 1 the cell is the whole width
  };
  for (const Case& c : cases) {
    float cell = -1;
    EXPECT_EQ(controller_card_columns(c.width, c.gap, c.players, &cell), c.columns) << c.width;
    EXPECT_FLOAT_EQ(cell, c.cell) << c.width;
  }
}

TEST_F(ControllerPages, ThreePlayersAt700FillTwoColumnsThenARow16Below) {
  LauncherModel* m = model();
  m->player_count = 3;  // as a profile with more seats would allow
  for (int i = 0; i < 3; ++i) frame([&] { page_controller(m, theme_); }, ImVec2(700, 800));
  ImGuiWindow* c[3] = {child("pc0"), child("pc1"), child("pc2")};
  for (ImGuiWindow* w : c) ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(c[0]->Size.x, 342);
  EXPECT_FLOAT_EQ(c[1]->Pos.x - c[0]->Pos.x, 342 + 16);
  EXPECT_FLOAT_EQ(c[1]->Pos.y, c[0]->Pos.y);
  EXPECT_FLOAT_EQ(c[2]->Pos.x, c[0]->Pos.x);
  EXPECT_FLOAT_EQ(c[2]->Pos.y, c[0]->Pos.y + c[0]->Size.y + 16);
  // The bordered cell inside fills its column and is as high as its content.
  ImGuiWindow* inner = child("player0");
  ASSERT_NE(inner, nullptr);
  EXPECT_FLOAT_EQ(inner->Size.x, 342);
  EXPECT_GT(inner->Size.y, 150);
  EXPECT_FLOAT_EQ(c[0]->Size.y, inner->Size.y);
}

TEST_F(ControllerPages, ConfigureOpensThePageOfThatPlayerAndPadTypeButtonsSetTheType) {
  LauncherModel* m = model();
  for (int i = 0; i < 3; ++i) frame([&] { page_controller(m, theme_); }, ImVec2(616, 800));
  ImGuiWindow* cell = child("player1");
  ASSERT_NE(cell, nullptr);
  // The cell's lowest row holds "Configure" on the left half; the pad-type
  // buttons sit above the combo: find them by clicking along the cell.
  const float left = cell->Pos.x + cell->WindowPadding.x;
  const float bottom = cell->Pos.y + cell->Size.y - cell->WindowPadding.y;
  click(ImVec2(left + 20, bottom - 16), [&] { page_controller(m, theme_); }, ImVec2(616, 800));
  EXPECT_EQ(m->view, 2);
  EXPECT_EQ(m->controller_player, 1);
  // "6-Button" is the right half of the type row (28 high), under the
  // header (a line and two spacings), the 78-high picture and a 6-high gap.
  const float sp = ImGui::GetStyle().ItemSpacing.y;
  const float type_y = cell->Pos.y + cell->WindowPadding.y + ImGui::GetTextLineHeight() + 78 + 6 + 4 * sp + 14;
  ASSERT_EQ(m->settings.pad_type[1], 0);
  click(ImVec2(cell->Pos.x + cell->Size.x - 40, type_y), [&] { page_controller(m, theme_); }, ImVec2(616, 800));
  EXPECT_EQ(m->settings.pad_type[1], 1);
  EXPECT_EQ(launcher_button_count(m, 1), 12);
}

TEST(ControllerCard, NetplayTitleNamesTheLocalSeat) {
  auto member = [](int32_t seat, const char* name) {
    LobbyMember m{};
    m.seat = seat;
    std::snprintf(m.name, sizeof m.name, "%s", name);
    return m;
  };
  auto match = [](int32_t valid, int32_t seat) {
    NetplayMatchData d{};
    d.valid = valid;
    std::memcpy(d.data, &seat, sizeof seat);
    return d;
  };
  struct Case {
    const char* name;
    std::optional<NetplayMatchData> data;
    std::vector<LobbyMember> members;
    const char* player_name;
    const char* title;
  } cases[] = {
      {"match data seat 1", match(1, 1), {}, "", "PLAYER 2 / NETPLAY"},
      {"match data seat 0", match(1, 0), {member(1, "me")}, "me", "PLAYER 1 / NETPLAY"},
      {"match data not valid: the member's seat", match(0, 3), {member(0, "you"), member(2, "me")}, "me",
       "PLAYER 3 / NETPLAY"},
      {"negative seat: the member's seat", match(1, -1), {member(0, "you"), member(1, "me")}, "me",
       "PLAYER 2 / NETPLAY"},
      {"member without a seat: its index", std::nullopt, {member(0, "you"), member(-1, "me")}, "me",
       "PLAYER 2 / NETPLAY"},
      {"the table's default name", std::nullopt, {member(0, "you"), member(4, "host name")}, "",
       "PLAYER 5 / NETPLAY"},
      {"nobody matches", std::nullopt, {member(3, "you")}, "me", "PLAYER 1 / NETPLAY"},
  };
  for (const Case& c : cases) {
    FakeNetplay fake;
    fake.match_data = c.data;
    fake.members = c.members;
    fake.text(NetSlot::default_player_name, "host name");
    ProductDescriptor d = tvx_test::launcher_product();
    d.netplay_enabled = 1;
    d.netplay_api = fake.table();
    auto m = tvx_test::launcher_build(d);
    std::snprintf(m->settings.player_name, sizeof m->settings.player_name, "%s", c.player_name);
    char title[96];
    controller_card_title(m.get(), 0, title, sizeof title);
    EXPECT_STREQ(title, c.title) << c.name;
    controller_card_title(m.get(), 1, title, sizeof title);
    EXPECT_STREQ(title, "PLAYER 2") << c.name;
    EXPECT_EQ(fake.dirty_out_records, 0) << c.name;
  }
  // Without a table: the plain titles.
  auto plain = tvx_test::launcher_build(tvx_test::launcher_product());
  char title[96];
  controller_card_title(plain.get(), 0, title, sizeof title);
  EXPECT_STREQ(title, "PLAYER 1");
}

TEST_F(ControllerPages, WithoutAPadTypeListAKeyboardPortCannotChooseAnalog) {
  LauncherModel* m = model();
  const PlatformProfile* plain = nullptr;
  for (int i = 0; i < kLauncherProfileCount && !plain; ++i)
    if (launcher_profiles()[i].pad_type_count == 0) plain = &launcher_profiles()[i];
  ASSERT_NE(plain, nullptr);
  m->profile = plain;
  launcher_assign_device(m, 0, 1, kCapturePadNone, nullptr, nullptr);
  ASSERT_EQ(m->settings.pad_type[0], 2);
  for (int i = 0; i < 3; ++i) frame([&] { page_controller(m, theme_); }, ImVec2(616, 800));
  ImGuiWindow* cell = child("player0");
  ASSERT_NE(cell, nullptr);
  // "Analog" on the left half of the type row, "D-Pad" on the right.
  const float sp = ImGui::GetStyle().ItemSpacing.y;
  const float y = cell->Pos.y + cell->WindowPadding.y + ImGui::GetTextLineHeight() + 78 + 6 + 4 * sp + 14;
  const ImVec2 analog(cell->Pos.x + 60, y), dpad(cell->Pos.x + cell->Size.x - 60, y);
  click(analog, [&] { page_controller(m, theme_); }, ImVec2(616, 800));
  EXPECT_EQ(m->settings.pad_type[0], 2);
  // On a gamepad port both can be chosen.
  launcher_assign_device(m, 0, 2, 3, "Pad", "guid-p");
  m->settings.pad_type[0] = 2;
  click(analog, [&] { page_controller(m, theme_); }, ImVec2(616, 800));
  EXPECT_EQ(m->settings.pad_type[0], 1);
  click(dpad, [&] { page_controller(m, theme_); }, ImVec2(616, 800));
  EXPECT_EQ(m->settings.pad_type[0], 2);
}

// ---- Selector ----

TEST_F(ControllerPages, SelectorListsOnePadPerGuidAndDisablesPadsOfOtherPlayers) {
  LauncherModel* m = model();
  const GamepadInfo pads[] = {pad("guid-a", "Pad A", 3), pad("guid-b", "Gamepad", 4), pad("guid-a", "Pad A twin", 5),
                              pad("", "No guid", 6), pad("guid-c", "", 7)};
  InputSourceEntry e[32];
  const int n = input_source_entries(m, 0, pads, 5, e, 32);
  ASSERT_EQ(n, 3);
  EXPECT_STREQ(e[0].name, "Pad A");
  EXPECT_EQ(e[0].instance, 3);
  EXPECT_STREQ(e[1].name, "Controller");
  EXPECT_STREQ(e[2].name, "Controller");
  EXPECT_STREQ(e[2].guid, "guid-c");
  for (int i = 0; i < n; ++i) EXPECT_TRUE(e[i].connected);
  EXPECT_EQ(input_source_entries(m, 0, pads, 5, e, 2), 2);  // never beyond the room given

  launcher_gamepad_list_set(pads, 5);
  InputSourceLog log{};
  input_source_log(&log);
  // The log keeps what the last frame drew.
  auto draw = [&](int port) {
    return [&, port] {
      log.count = 0;
      draw_input_source_combo(m, port);
    };
  };
  // Player 1 chooses pad A from its list.
  frame(draw(0));
  ASSERT_EQ(log.count, 5);
  EXPECT_STREQ(log.text[0], "None");
  EXPECT_STREQ(log.text[1], "Keyboard");
  EXPECT_STREQ(log.text[2], "Pad A");
  click(ImVec2(log.x[2], log.y[2]), draw(0));
  EXPECT_EQ(m->settings.device[0], kLauncherDeviceGamepad);
  EXPECT_STREQ(m->settings.pad_guid[0], "guid-a");
  EXPECT_EQ(m->pad_instance[0], 3);
  EXPECT_STREQ(launcher_port_device_label(m, 0), "Pad A");

  // Player 2's list shows pad A disabled; a click on it changes nothing.
  const int32_t device_before = m->settings.device[1];
  frame(draw(1));
  ASSERT_EQ(log.count, 5);
  EXPECT_TRUE(log.disabled[2]);
  EXPECT_FALSE(log.disabled[3]);
  EXPECT_STREQ(log.text[3], "Controller");
  click(ImVec2(log.x[2], log.y[2]), draw(1));
  EXPECT_EQ(m->settings.device[1], device_before);
  EXPECT_STREQ(m->settings.pad_guid[1], "");
  // Player 1's own list keeps it enabled and selected.
  frame(draw(0));
  EXPECT_FALSE(log.disabled[2]);
  EXPECT_TRUE(log.selected[2]);
}

TEST_F(ControllerPages, AlternateKeysProfileListsItsKnownPadsFirst) {
  pad_binds_release_all();
  altkeys_forget();
  LauncherModel* m = model();
  for (int i = 0; i < kLauncherProfileCount; ++i)
    if (std::strcmp(launcher_profiles()[i].id, "orbis_disc") == 0) m->profile = &launcher_profiles()[i];
  binds_load_all(m, nullptr, nullptr);
  // Pad K was seen before (the store keeps it); pad L is connected now.
  const GamepadInfo known = pad("guid-k", "Known Pad", 2), live = pad("guid-l", "Live Pad", 5);
  launcher_assign_device(m, 0, 2, known.instance_id, known.name, known.guid);
  altkeys_store_pads(m, &known, 1);
  ASSERT_EQ(altkeys_known_pad_count(), 1);
  InputSourceEntry e[32];
  int n = input_source_entries(m, 1, &live, 1, e, 32);
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(e[0].guid, "guid-k");
  EXPECT_FALSE(e[0].connected);
  EXPECT_EQ(e[0].instance, 0);
  EXPECT_STREQ(e[1].guid, "guid-l");
  EXPECT_TRUE(e[1].connected);
  // Listed in the combo with "(disconnected)", and disabled for player 2
  // because player 1 holds it.
  launcher_gamepad_list_set(&live, 1);
  InputSourceLog log{};
  input_source_log(&log);
  frame([&] {
    log.count = 0;
    draw_input_source_combo(m, 1);
  });
  ASSERT_EQ(log.count, 4);
  EXPECT_STREQ(log.text[2], "Known Pad (disconnected)");
  EXPECT_TRUE(log.disabled[2]);
  EXPECT_STREQ(log.text[3], "Live Pad");
  // Connected again under a new name: its entry is connected, with that
  // name (the store holds no name of the user's own).
  const GamepadInfo back = pad("guid-k", "Known Pad Mk2", 7);
  n = input_source_entries(m, 1, &back, 1, e, 32);
  ASSERT_EQ(n, 1);
  EXPECT_TRUE(e[0].connected);
  EXPECT_EQ(e[0].instance, 7);
  EXPECT_STREQ(e[0].name, "Known Pad Mk2");
  pad_binds_release_all();
  altkeys_forget();
}

TEST_F(ControllerPages, AStoredGuidFindsItsConnectedPad) {
  LauncherSettings s{};
  s.device[0] = kLauncherDeviceGamepad;
  std::snprintf(s.pad_guid[0], sizeof s.pad_guid[0], "guid-b");
  desc_ = tvx_test::launcher_product();
  m_ = tvx_test::launcher_build(desc_, &s);
  LauncherModel* m = m_.get();
  EXPECT_STREQ(launcher_port_device_label(m, 0), "guid-b");  // no pad listed yet
  frame([&] { page_controller(m, theme_); });
  EXPECT_EQ(m->pad_instance[0], kCapturePadNone);
  const GamepadInfo pads[] = {pad("guid-a", "Pad A", 3), pad("guid-b", "Pad B", 4)};
  launcher_gamepad_list_set(pads, 2);
  frame([&] { page_controller(m, theme_); });
  EXPECT_EQ(m->pad_instance[0], 4);
  EXPECT_STREQ(launcher_port_device_label(m, 0), "Pad B");
  EXPECT_STREQ(m->settings.pad_guid[0], "guid-b");
}

TEST_F(ControllerPages, SelectorWithoutPadsOffersTheKeyboardAndADisabledLine) {
  LauncherModel* m = model();
  InputSourceLog log{};
  input_source_log(&log);
  auto draw = [&] {
    log.count = 0;
    draw_input_source_combo(m, 1);
  };
  frame(draw);
  ASSERT_EQ(log.count, 3);
  EXPECT_STREQ(log.text[2], "(no gamepad connected)");
  EXPECT_TRUE(log.disabled[2]);
  click(ImVec2(log.x[0], log.y[0]), draw);
  EXPECT_EQ(m->settings.device[1], kLauncherDeviceNone);
  click(ImVec2(log.x[1], log.y[1]), draw);
  EXPECT_EQ(m->settings.device[1], kLauncherDeviceKeyboard);
}

// ---- Configuration page ----

TEST(ControllerConfig, GridCellWidthsAndColumns) {
  EXPECT_FLOAT_EQ(controller_config_cell_width(70, 1), 70 + 160 + 16);
  EXPECT_FLOAT_EQ(controller_config_cell_width(90, 2), 90 + 118 + 6 + 118 + 16);
  auto m = tvx_test::launcher_build(tvx_test::launcher_product());
  struct Case {
    float width;
    int columns;
  } cases[] = {{246 * 4 + 50, 4}, {246 * 3, 3}, {246 * 2 - 1, 1}, {5000, 4}, {10, 1}};
  for (const Case& c : cases) EXPECT_EQ(controller_config_grid_columns(m.get(), 8, c.width, 246), c.columns) << c.width;
  // A profile whose grid layout matches the action count keeps its columns.
  for (int i = 0; i < kLauncherProfileCount; ++i) {
    const PlatformProfile& p = launcher_profiles()[i];
    if (!p.grid_layout) continue;
    m->profile = &p;
    EXPECT_EQ(controller_config_grid_columns(m.get(), p.grid_rows * p.grid_columns, 100, 246), p.grid_columns) << p.id;
    EXPECT_EQ(controller_config_grid_columns(m.get(), p.grid_rows * p.grid_columns + 1, 100, 246), 1) << p.id;
  }
}

TEST_F(ControllerPages, DeadzoneSliderRangeFollowsTheValue) {
  LauncherModel* m = model();
  WidgetRowLog rows{};
  widget_row_log(&rows);
  // The slider's start is logged with its "Deadzone" label; it is 240 wide.
  auto slider_at = [&](float fraction) {
    frame([&] { config(); });
    for (int i = 0; i < rows.count; ++i)
      if (std::strcmp(rows.rows[i].label, "Deadzone") == 0)
        return ImVec2(rows.rows[i].control_x + 240 * fraction, rows.rows[i].control_y + rows.rows[i].frame_h / 2);
    ADD_FAILURE() << "no Deadzone row";
    return ImVec2(0, 0);
  };
  struct Case {
    int start;
    int lo, hi;  // what a click at 90 % gives
  } cases[] = {{40, 42, 47}, {60, 84, 94}, {50, 42, 47}, {51, 84, 94}};
  for (const Case& c : cases) {
    launcher_set_deadzone(m, 0, c.start);
    const ImVec2 at = slider_at(0.9f);
    click(at, [&] { config(); });
    EXPECT_GE(m->settings.deadzone[0], c.lo) << c.start;
    EXPECT_LE(m->settings.deadzone[0], c.hi) << c.start;
  }
  // Dragged down from 60 to 50, the next frame's slider is 0..50 again.
  launcher_set_deadzone(m, 0, 60);
  click(slider_at(0.5f), [&] { config(); });
  ASSERT_LE(m->settings.deadzone[0], 50);
  click(slider_at(0.9f), [&] { config(); });
  EXPECT_LE(m->settings.deadzone[0], 47);
  widget_row_log(nullptr);
}

TEST_F(ControllerPages, AutoMapAllOnAKeyboardPortCapturesTheEightActionsInOrder) {
  LauncherModel* m = model();
  m->controller_player = 0;
  launcher_assign_device(m, 0, 1, kCapturePadNone, nullptr, nullptr);
  for (int i = 0; i < 3; ++i) frame([&] { config(); });
  ASSERT_EQ(controller_config_auto_map_step(), -1);
  // "Auto Map All" is the first button under the grid: find it by the
  // bindings region's last lines.
  ImGuiWindow* binds = child("cfg_binds");
  ASSERT_NE(binds, nullptr);
  const float y = binds->Pos.y + binds->Size.y - binds->WindowPadding.y - ImGui::GetFrameHeight() / 2;
  click(ImVec2(binds->Pos.x + binds->WindowPadding.x + 20, y), [&] { config(); });
  EXPECT_EQ(controller_config_auto_map_step(), 0);  // the run's first step comes with the next frame
  frame([&] { config(); });
  ASSERT_EQ(controller_config_auto_map_step(), 1);
  EXPECT_EQ(controller_config_auto_map_player(), 0);
  EXPECT_STREQ(regions_.status, "Auto Map 1/8 - press Up");
  EXPECT_EQ(regions_.status_role, kConfigStatusAccent);
  ASSERT_TRUE(m->capture.capture_active);
  EXPECT_EQ(m->capture.capture_index, 0);
  EXPECT_FALSE(m->capture.capture_from_pad);

  const SDL_Scancode keys[8] = {SDL_SCANCODE_I, SDL_SCANCODE_K, SDL_SCANCODE_J, SDL_SCANCODE_L,
                                SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_RETURN};
  const char* names[8] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start"};
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(m->capture.capture_active) << i;
    EXPECT_EQ(m->capture.capture_index, i);
    EXPECT_EQ(regions_.status, "Auto Map " + std::to_string(i + 1) + "/8 - press " + names[i]);
    EXPECT_TRUE(key(keys[i]));
    EXPECT_FALSE(m->capture.capture_active);
    frame([&] { config(); });
  }
  // After the eighth capture the run has ended and "Auto Map All" is back.
  EXPECT_EQ(controller_config_auto_map_step(), -1);
  EXPECT_FALSE(m->capture.capture_active);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(settings_input_key_get("settings.ini", 0, i), int32_t(keys[i])) << i;
  const std::string ini = slurp("settings.ini");
  EXPECT_NE(ini.find("key.A = 20\n"), std::string::npos) << ini;
}

TEST_F(ControllerPages, EscapeBetweenCapturesEndsTheRunAndEscapeDuringOneEndsOnlyThatCapture) {
  LauncherModel* m = model();
  launcher_assign_device(m, 0, 1, kCapturePadNone, nullptr, nullptr);
  for (int i = 0; i < 3; ++i) frame([&] { config(); });
  ImGuiWindow* binds = child("cfg_binds");
  ASSERT_NE(binds, nullptr);
  const float y = binds->Pos.y + binds->Size.y - binds->WindowPadding.y - ImGui::GetFrameHeight() / 2;
  click(ImVec2(binds->Pos.x + binds->WindowPadding.x + 20, y), [&] { config(); });
  EXPECT_EQ(controller_config_auto_map_step(), 0);  // the run's first step comes with the next frame
  frame([&] { config(); });
  ASSERT_EQ(controller_config_auto_map_step(), 1);
  // During a capture the engine takes Escape: that capture ends, the run
  // goes on with the next action.
  EXPECT_TRUE(key(SDL_SCANCODE_ESCAPE));
  EXPECT_FALSE(m->capture.capture_active);
  frame([&] { config(); });
  EXPECT_EQ(controller_config_auto_map_step(), 2);
  EXPECT_EQ(m->capture.capture_index, 1);
  // Between captures Escape reaches Dear ImGui and ends the run.
  m->capture.capture_active = 0;
  ImGuiIO& io = ImGui::GetIO();
  io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;  // as the SDL backend maps it
  const int esc = ImGui::GetKeyIndex(ImGuiKey_Escape);
  io.KeysDown[esc] = true;
  frame([&] { config(); });
  io.KeysDown[esc] = false;
  EXPECT_EQ(controller_config_auto_map_step(), -1);
  EXPECT_FALSE(m->capture.capture_active);
  frame([&] { config(); });
  EXPECT_EQ(controller_config_auto_map_step(), -1);
}

TEST_F(ControllerPages, ClickingABindingStartsItsCaptureAndShowsListening) {
  LauncherModel* m = model();
  launcher_assign_device(m, 0, 1, kCapturePadNone, nullptr, nullptr);
  for (int i = 0; i < 3; ++i) frame([&] { config(); });
  EXPECT_EQ(regions_.status_role, kConfigStatusNone);
  ImGuiWindow* binds = child("cfg_binds");
  ASSERT_NE(binds, nullptr);
  // The first cell's button: after the label column (at least 70 + 6) on
  // the grid's first row, below the heading.
  const float x = binds->Pos.x + binds->WindowPadding.x + 100;
  const float y = binds->Pos.y + binds->WindowPadding.y + ImGui::GetTextLineHeight() + 2 * theme_.space_s +
                  ImGui::GetStyle().ItemSpacing.y + ImGui::GetFrameHeight() / 2 + 4;
  click(ImVec2(x, y), [&] { config(); });
  ASSERT_TRUE(m->capture.capture_active);
  EXPECT_EQ(m->capture.capture_index, 0);
  EXPECT_FALSE(m->capture.capture_from_pad);
  EXPECT_STREQ(regions_.status, "Listening... (Esc cancels, Backspace unbinds)");
  EXPECT_EQ(regions_.status_role, kConfigStatusWarn);
  EXPECT_TRUE(key(SDL_SCANCODE_Q));
  frame([&] { config(); });
  EXPECT_EQ(regions_.status_role, kConfigStatusNone);
  EXPECT_STREQ(m->key_labels[0][0], "Q");
}

// Every platform row's page draws its regions for a keyboard port and for a
// gamepad port with a GUID (profile buttons, alternate-keys grids), and a
// capture on it shows in the status line.
TEST_F(ControllerPages, EveryRowDrawsItsPageForBothKindsOfPort) {
  const GamepadInfo live = pad("guid-r", "Row Pad", 1);
  launcher_gamepad_list_set(&live, 1);
  for (int i = 0; i < kLauncherProfileCount; ++i) {
    const PlatformProfile* row = &launcher_profiles()[i];
    SCOPED_TRACE(row->id);
    pad_binds_release_all();
    altkeys_forget();
    binds_dispatch_reset();
    LauncherModel* m = model();
    m->profile = row;
    ::testing::internal::CaptureStdout();
    binds_load_all(m, nullptr, nullptr);
    for (int kind : {1, 2}) {
      launcher_assign_device(m, 0, kind, kind == 2 ? live.instance_id : kCapturePadNone, live.name, live.guid);
      for (int f = 0; f < 2; ++f) frame([&] { config(); });
      EXPECT_EQ(region_ids(), (std::vector<std::string>{"cfg_src", "cfg_binds"})) << kind;
      EXPECT_EQ(regions_.status_role, kConfigStatusNone) << kind;
      if (kind == 2) launcher_capture_pad_button(m, 0);
      else launcher_capture_key(m, 0);
      frame([&] { config(); });
      EXPECT_EQ(regions_.status_role, kConfigStatusWarn) << kind << " " << regions_.status;
      launcher_capture_cancel(m);
    }
    ::testing::internal::GetCapturedStdout();
  }
  pad_binds_release_all();
  altkeys_forget();
}

// ---- Regions ----

int g_features = 0;
int feature_count(void*) { return g_features; }
int camera_feature(void*, int index, ModFeatureInfo* out) {
  out->enabled = 1;
  out->camera_controls = index == 1;  // the second feature has camera controls
  return 1;
}

TEST_F(ControllerPages, RegionsFollowTheDescriptorFlags) {
  using Ids = std::vector<std::string>;
  LauncherModel* m = model();
  frame([&] { config(); });
  EXPECT_EQ(region_ids(), (Ids{"cfg_src", "cfg_binds"}));

  // This product's own mods table: its feature has no camera controls.
  game_qwimble_install();
  HostGameInfo game{};
  host_game_info_builtin(&game);
  m->desc.mods_api = widescreen_mod_provider(game.view_mod, "settings.ini");
  ASSERT_NE(m->desc.mods_api, nullptr);
  for (int p = 0; p < 2; ++p) {
    m->controller_player = p;
    frame([&] { config(); });
    EXPECT_EQ(region_ids(), (Ids{"cfg_src", "cfg_binds"})) << p;
  }

  ModsHostApi api{};
  api.feature_count = feature_count;
  api.get_feature = camera_feature;
  m->desc.mods_api = &api;
  g_features = 2;
  m->controller_player = 0;
  frame([&] { config(); });
  EXPECT_EQ(region_ids(), (Ids{"cfg_src", "cfg_camera", "cfg_binds"}));
  m->controller_player = 1;
  frame([&] { config(); });
  EXPECT_EQ(region_ids(), (Ids{"cfg_src", "cfg_binds"}));
  g_features = 1;  // only the feature without camera controls
  m->controller_player = 0;
  frame([&] { config(); });
  EXPECT_EQ(region_ids(), (Ids{"cfg_src", "cfg_binds"}));

  m->desc.controller_config_flag = 1;
  frame([&] { config(); });
  EXPECT_EQ(region_ids(), (Ids{"cfg_src"}));
  g_features = 2;
  m->desc.gyro_option = 1;
  m->desc.keyboard_mouse_option = 1;
  launcher_assign_device(m, 0, 1, kCapturePadNone, nullptr, nullptr);
  frame([&] { config(); });
  EXPECT_EQ(region_ids(), (Ids{"cfg_src", "cfg_mouse", "cfg_motion", "cfg_camera"}));

  m->desc.controller_config_flag = 0;
  m->desc.light_gun_option = 1;
  static const char* const names[] = {"Pause assist"};
  m->desc.extra_bind_names = names;
  m->desc.extra_bind_count = 1;
  frame([&] { config(); });
  EXPECT_EQ(region_ids(),
            (Ids{"cfg_src", "cfg_mouse", "cfg_motion", "cfg_camera", "cfg_binds", "cfg_lightgun", "cfg_assist_binds"}));
}

}  // namespace
