// The model's setting operations and labels, ports, the skip-launcher
// confirmation and the binding-capture state.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/host_launcher_handoff.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ports.h"
#include "launcher/launcher_settings_ops.h"

namespace {

// The descriptor comes from product_descriptor_fill with a ProductInfo that is zero except for its
// title, so the options offered are the ones the fill itself decides on. Tests of refused options
// depend on that.
std::unique_ptr<LauncherModel> tralven(const LauncherSettings* s = nullptr) {
  ProductInfo info{};
  info.title = "Qwimble";
  ProductDescriptor d;
  product_descriptor_fill(&d, &info);
  auto m = std::make_unique<LauncherModel>();
  launcher_model_build(m.get(), s, &d, nullptr);
  return m;
}

// Takes a descriptor made by hand and skips product_descriptor_fill, so a test starts from zeroed
// fields and switches on just the options it is about.
std::unique_ptr<LauncherModel> with(const ProductDescriptor& d) {
  auto m = std::make_unique<LauncherModel>();
  launcher_model_build(m.get(), nullptr, &d, nullptr);
  return m;
}

// One cycling operation: start value -> value after one step (and its label).
struct CycleCase {
  const char* name;
  // A pointer to member lets one loop set and read back whichever int32_t setting the row names.
  int32_t LauncherSettings::*field;
  // A plain function pointer; the screen model row passes a lambda without captures, which
  // converts to it.
  void (*op)(LauncherModel*);
  // May be null, but then label_after must be null too, because the loop calls label whenever
  // label_after is set.
  const char* (*label)(const LauncherModel*);
  int32_t from, to;
  const char* label_after;  // null: not checked
};

TEST(LauncherSettingsOps, CyclesAndLabels) {
  // Rows marked odd, negative or above start from values outside the option's list, as a settings
  // file might hold. The step must still land on a listed value: 1000 goes to 1280, an
  // antialiasing of 3 to 0, and 22050 to 32000. A rewind interval of 6 goes to 30 because 6 is
  // shown as 15, so the step goes on from what the user sees.
  const CycleCase cases[] = {
      {"scale 6 steps to 7", &LauncherSettings::window_scale, launcher_cycle_window_scale, launcher_window_scale_label, 6, 7, "7x"},
      {"scale 8 wraps", &LauncherSettings::window_scale, launcher_cycle_window_scale, launcher_window_scale_label, 8, 1, "1x"},
      {"scale steps", &LauncherSettings::window_scale, launcher_cycle_window_scale, launcher_window_scale_label, 2, 3, "3x"},
      {"fullscreen", &LauncherSettings::fullscreen, launcher_cycle_fullscreen, launcher_fullscreen_label, 1, 2, "Exclusive"},
      {"fullscreen negative", &LauncherSettings::fullscreen, launcher_cycle_fullscreen, launcher_fullscreen_label, -1, 1, "Borderless"},
      {"fullscreen above", &LauncherSettings::fullscreen, launcher_cycle_fullscreen, launcher_fullscreen_label, 5, 0, "Off"},
      {"window size odd", &LauncherSettings::window_size, launcher_cycle_window_size, nullptr, 1000, 1280, nullptr},
      {"window size wraps", &LauncherSettings::window_size, launcher_cycle_window_size, nullptr, 1920, 960, nullptr},
      {"supersampling 0", &LauncherSettings::supersampling, launcher_cycle_supersampling, launcher_supersampling_label, 0, 2, "2x"},
      {"supersampling 4", &LauncherSettings::supersampling, launcher_cycle_supersampling, launcher_supersampling_label, 4, 1, "1x"},
      {"antialiasing", &LauncherSettings::antialiasing, launcher_cycle_antialiasing, launcher_antialiasing_label, 4, 8, "8x"},
      {"antialiasing odd", &LauncherSettings::antialiasing, launcher_cycle_antialiasing, launcher_antialiasing_label, 3, 0, "Off"},
      {"sample rate odd", &LauncherSettings::sample_rate, launcher_cycle_sample_rate, launcher_sample_rate_label, 22050, 32000, "32000 Hz"},
      {"sample rate", &LauncherSettings::sample_rate, launcher_cycle_sample_rate, launcher_sample_rate_label, 48000, 32040, "32040 Hz"},
      {"target", &LauncherSettings::presentation_target, launcher_cycle_presentation_target, launcher_presentation_target_label, 240, 0, "Display refresh"},
      {"target odd", &LauncherSettings::presentation_target, launcher_cycle_presentation_target, launcher_presentation_target_label, 7, 90, "90 fps"},
      {"rewind buffer", &LauncherSettings::rewind_buffer, launcher_cycle_rewind_buffer, launcher_rewind_buffer_label, 200, 50, "50"},
      {"rewind buffer odd", &LauncherSettings::rewind_buffer, launcher_cycle_rewind_buffer, launcher_rewind_buffer_label, 60, 100, "100"},
      {"rewind interval 15", &LauncherSettings::rewind_interval, launcher_cycle_rewind_interval, launcher_rewind_interval_label, 15, 30, "30"},
      {"rewind interval 6", &LauncherSettings::rewind_interval, launcher_cycle_rewind_interval, launcher_rewind_interval_label, 6, 30, "30"},
      {"rewind interval 30", &LauncherSettings::rewind_interval, launcher_cycle_rewind_interval, launcher_rewind_interval_label, 30, 1, "1"},
      {"texture", &LauncherSettings::texture_bilinear, launcher_toggle_texture_filter, launcher_texture_filter_label, 0, 1, "Bilinear"},
      {"screen model", &LauncherSettings::screen_model, [](LauncherModel* m) { launcher_cycle_screen_model(m); }, launcher_screen_model_label, 3, 0, "Raw"},
  };
  for (const CycleCase& c : cases) {
    // A new model for each row keeps one operation's side effects out of the next row.
    auto m = tralven();
    // The .* operator binds more loosely than -> and the dot, so this reads as
    // (m->settings).*(c.field) without parentheses.
    m->settings.*c.field = c.from;
    c.op(m.get());
    EXPECT_EQ(m->settings.*c.field, c.to) << c.name;
    if (c.label_after) {
      EXPECT_STREQ(c.label(m.get()), c.label_after) << c.name;
    }
  }
}

TEST(LauncherSettingsOps, LabelsOfUnlistedValues) {
  auto m = tralven();
  // The label agrees with the cycle: 6 reads as 15 here, and one step from 6 gives 30.
  m->settings.rewind_interval = 6;
  EXPECT_STREQ(launcher_rewind_interval_label(m.get()), "15");
  m->settings.rewind_buffer = 0;
  EXPECT_STREQ(launcher_rewind_buffer_label(m.get()), "50");
  m->settings.window_scale = 0;
  EXPECT_STREQ(launcher_window_scale_label(m.get()), "1x");
  m->settings.window_size = 0;
  // The view mode decides the height. Width 0 falls back to 960, and mode 1 is 16:9, so the height
  // is 960 * 9 / 16 = 540. The escaped bytes are the UTF-8 multiplication sign; the space after
  // them also ends the hex escape, which would otherwise swallow a following hex digit.
  m->settings.view_mode = 1;
  EXPECT_STREQ(launcher_window_size_label(m.get()), "960 \xC3\x97 540");
  // A sample count without a text of its own still reads as switched on, whereas a cycle from an
  // unlisted count such as 3 goes to Off.
  m->settings.antialiasing = 16;
  EXPECT_STREQ(launcher_antialiasing_label(m.get()), "On");
  m->settings.widescreen_cells = 0;
  EXPECT_STREQ(launcher_widescreen_cells_label(m.get()), "8 cells");
  m->settings.fmv_filter = 9;
  EXPECT_STREQ(launcher_fmv_filter_label(m.get()), "Bicubic");
  m->settings.vsync = 3;
  EXPECT_STREQ(launcher_vsync_label(m.get()), "Adaptive");
  // Null models give neutral texts.
  EXPECT_STREQ(launcher_window_scale_label(nullptr), "");
  // EXPECT_STREQ tells a null pointer from an empty string, so these calls must return a real
  // empty text.
  EXPECT_STREQ(launcher_port_device_label(nullptr, 0), "");
  EXPECT_EQ(launcher_renderer_count(nullptr), 0);
}

TEST(LauncherSettingsOps, OptionsWithoutTheirFlagDoNothing) {
  auto m = tralven();
  // Starting from 1 makes both a cycle and a direct set to 3 visible if either got past the
  // missing option.
  m->settings.vsync = 1;
  launcher_cycle_vsync(m.get());
  launcher_set_vsync(m.get(), 3);
  EXPECT_EQ(m->settings.vsync, 1);
  launcher_set_shader_preset(m.get(), "x.slangp");
  EXPECT_STREQ(m->settings.shader_preset_path, "");
  launcher_set_run_ahead(m.get(), 3);
  EXPECT_EQ(m->settings.run_ahead, 0);
  launcher_toggle_widescreen(m.get());
  EXPECT_EQ(m->settings.widescreen, 0);
  // Rewind is offered by this product.
  launcher_toggle_rewind(m.get());
  // The counterpart to the refusals above: the check is made per option, so an offered one still
  // changes on the same model.
  EXPECT_EQ(m->settings.rewind_enabled, 1);
}

TEST(LauncherSettingsOps, ViewModeOfThisProductStaysNative) {
  auto m = tralven();
  LauncherSettings before = m->settings;
  launcher_cycle_view_mode(m.get());
  // Comparing the whole struct catches a change to any setting, not just to view_mode.
  EXPECT_EQ(std::memcmp(&before, &m->settings, sizeof before), 0);
  EXPECT_STREQ(launcher_view_mode_label(m.get()), "Native");
}

TEST(LauncherSettingsOps, ViewModeCycleWithMaskAndAdaptive) {
  ProductDescriptor d{};
  // Bit n allows view mode n: 4 is 1 << 2, so mode 2 is allowed and mode 1 is not. Native, mode 0,
  // stays reachable although bit 0 is clear.
  d.view_mode_mask = 4;  // only 21:9 besides native
  d.adaptive_view_option = 1;
  auto m = with(d);
  // Adaptive is a stop of its own after the last allowed mode, kept in a separate field. The full
  // round is 0, 2, adaptive, 0, and leaving adaptive has to clear its flag as well as bring the
  // mode back to 0.
  launcher_cycle_view_mode(m.get());
  EXPECT_EQ(m->settings.view_mode, 2);
  EXPECT_STREQ(launcher_view_mode_label(m.get()), "21:9 (Ultrawide)");
  launcher_cycle_view_mode(m.get());
  EXPECT_EQ(m->settings.adaptive_view, 1);
  EXPECT_STREQ(launcher_view_mode_label(m.get()), "Adaptive");
  launcher_cycle_view_mode(m.get());
  EXPECT_EQ(m->settings.adaptive_view, 0);
  EXPECT_EQ(m->settings.view_mode, 0);
  // The hotkey path skips the disallowed 16:9.
  launcher_next_view_mode(m.get());
  EXPECT_EQ(m->settings.view_mode, 2);
  // From mode 2 this path returns straight to native, where launcher_cycle_view_mode would have
  // stopped at adaptive first.
  launcher_next_view_mode(m.get());
  EXPECT_EQ(m->settings.view_mode, 0);
}

TEST(LauncherSettingsOps, SharedDeadzoneSteps) {
  struct Case {
    // A step goes to the next multiple of 5 rather than adding 5, so 3 gives 5 and not 8, and 48
    // gives 50. From 50 it wraps to 0. Values out of range come back in: -7 gives 5, and 90 gives
    // 0.
    int32_t from, to;
  } cases[] = {{48, 50}, {50, 0}, {3, 5}, {-7, 5}, {90, 0}};
  for (const Case& c : cases) {
    auto m = tralven();
    // Setting slot 0 alone shows that the step is worked out from that slot and the result then
    // written to both.
    m->settings.deadzone[0] = c.from;
    launcher_step_shared_deadzone(m.get());
    EXPECT_EQ(m->settings.deadzone[0], c.to) << c.from;
    EXPECT_EQ(m->settings.deadzone[1], c.to) << c.from;
  }
}

TEST(LauncherSettingsOps, ViewsAndNameTables) {
  auto m = tralven();
  // The view is written directly, so that the flag set next is not touched by a view change.
  m->view = 3;
  m->netplay.browser_opened_at_start = 1;
  // Choosing the view that is already open must leave the netplay flag alone; a real change, such
  // as 3 to 8 below, clears it.
  launcher_set_view(m.get(), 3);
  EXPECT_EQ(m->netplay.browser_opened_at_start, 1);
  launcher_set_view(m.get(), 8);
  EXPECT_EQ(m->netplay.browser_opened_at_start, 0);
  EXPECT_EQ(m->view, 8);
  // An unknown view is ignored and not clamped, so the model stays on 8.
  launcher_set_view(m.get(), 10);
  EXPECT_EQ(m->view, 8);
  // Unlike the view, the player number is clamped: 12 becomes 7, the last controller slot.
  launcher_open_controller_page(m.get(), 12);
  EXPECT_EQ(m->view, 2);
  EXPECT_EQ(m->controller_player, 7);
  EXPECT_STREQ(launcher_view_name(4), "Mods");
  // View 8 can be opened, as above, yet has no entry in the name table, so a valid view may still
  // read as "?".
  EXPECT_STREQ(launcher_view_name(8), "?");
  EXPECT_STREQ(launcher_hotkey_name(15), "Save states menu");
  // 15 is the last hotkey, so 16 is the first index past the table. The capture test relies on the
  // same limit.
  EXPECT_STREQ(launcher_hotkey_name(16), "?");
  EXPECT_STREQ(launcher_layout_button_name(11), "Select");
  EXPECT_STREQ(launcher_layout_button_name(-1), "?");
  EXPECT_STREQ(launcher_renderer_name(m.get(), 0), "Software");
  EXPECT_STREQ(launcher_renderer_name(m.get(), 1), "OpenGL");
}

TEST(LauncherPorts, PadTypesAndButtonCounts) {
  auto m = tralven();
  // A bad pad type is refused and the old one kept, while a bad port number is clamped, as the
  // call for port 3 shows.
  launcher_set_pad_type(m.get(), 0, 7);
  EXPECT_EQ(m->settings.pad_type[0], 0);  // refused
  EXPECT_EQ(launcher_button_count(m.get(), 0), 8);
  launcher_set_pad_type(m.get(), 0, 1);
  EXPECT_EQ(launcher_button_count(m.get(), 0), 12);
  launcher_set_pad_type(m.get(), 3, 1);  // ports clamp to 0..1
  EXPECT_EQ(m->settings.pad_type[1], 1);
  EXPECT_EQ(m->settings.pad_type[3], 0);
  EXPECT_EQ(launcher_button_count(nullptr, 0), 0);
}

TEST(LauncherPorts, DevicesAndLabels) {
  auto m = tralven();
  m->settings.device[2] = 0;
  launcher_cycle_device(m.get(), 2);
  EXPECT_EQ(m->settings.device[2], 1);
  launcher_cycle_device(m.get(), 2);
  // Three steps make the full round, so the device that started at 0 is back at 0.
  launcher_cycle_device(m.get(), 2);
  EXPECT_EQ(m->settings.device[2], 0);

  // Without a name or GUID the label falls back to "Gamepad", and the null GUID is stored as an
  // empty string.
  launcher_assign_device(m.get(), 1, 2, 42, nullptr, nullptr);
  EXPECT_EQ(m->settings.device[1], 2);
  EXPECT_EQ(m->pad_instance[1], 42);
  EXPECT_STREQ(launcher_port_device_label(m.get(), 1), "Gamepad");
  EXPECT_STREQ(m->settings.pad_guid[1], "");
  launcher_assign_device(m.get(), 1, 2, 43, "Arcade Stick", "0300abcd");
  EXPECT_STREQ(launcher_port_device_label(m.get(), 1), "Arcade Stick");
  // The generic name "Gamepad" says nothing about which pad it is, so the label prefers the GUID
  // when there is one.
  launcher_assign_device(m.get(), 1, 2, 44, "Gamepad", "0300abcd");
  EXPECT_STREQ(launcher_port_device_label(m.get(), 1), "0300abcd");
  // Assigning the keyboard must wipe the previous pad's name and GUID, and must not store the ones
  // passed in.
  launcher_assign_device(m.get(), 1, 1, 0, "ignored", "ignored");
  EXPECT_STREQ(m->pad_name[1], "");
  EXPECT_STREQ(m->settings.pad_guid[1], "");
  EXPECT_STREQ(launcher_port_device_label(m.get(), 1), "Keyboard");
  launcher_assign_device(m.get(), 1, -1, 0, nullptr, nullptr);
  EXPECT_STREQ(launcher_port_device_label(m.get(), 1), "None");

  // Both arguments are clamped: port 9 to 7 and the value 140 to 100.
  launcher_set_deadzone(m.get(), 9, 140);
  EXPECT_EQ(m->settings.deadzone[7], 100);
  // The step is a signed amount added to the stored value: 100 - 150 = -50, which is clamped to 0.
  launcher_step_deadzone(m.get(), 7, -150);
  EXPECT_EQ(m->settings.deadzone[7], 0);
  launcher_set_mouse_sensitivity(m.get(), 3.0f);
  EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.5f);
  // Negative actions are all folded into -1 here: -5 is stored as -1.
  launcher_set_mouse_button_bind(m.get(), 1, -5);
  EXPECT_EQ(m->settings.mouse_button_action[1], -1);
  launcher_set_mouse_button_bind(m.get(), 3, 4);  // ignored
  launcher_use_keyboard(m.get(), true);           // not offered here
  EXPECT_EQ(m->settings.keyboard_mouse, 0);
}

TEST(LauncherPorts, SkipLauncherNeedsConfirmationOnlyToTurnOn) {
  auto m = tralven();
  // Turning the option on just opens the question; the setting itself changes in
  // launcher_confirm_skip_launcher.
  launcher_toggle_skip_launcher(m.get());
  EXPECT_EQ(m->settings.skip_launcher, 0);
  EXPECT_EQ(m->skip_confirm_open, 1);
  launcher_cancel_skip_launcher(m.get());
  EXPECT_EQ(m->skip_confirm_open, 0);
  EXPECT_EQ(m->settings.skip_launcher, 0);
  launcher_toggle_skip_launcher(m.get());
  launcher_confirm_skip_launcher(m.get());
  EXPECT_EQ(m->settings.skip_launcher, 1);
  EXPECT_EQ(m->skip_confirm_open, 0);
  // Turning it off takes effect at once and opens no question.
  launcher_toggle_skip_launcher(m.get());
  EXPECT_EQ(m->settings.skip_launcher, 0);
  EXPECT_EQ(m->skip_confirm_open, 0);
}

TEST(LauncherCapture, StartsStoresAndCancels) {
  auto m = tralven();
  // A refused call returns 12 and a started capture returns 1. Both are nonzero, so a caller has
  // to compare with 1 and not just test for true.
  EXPECT_EQ(launcher_capture_key(m.get(), 12), 12);  // outside a 12-action profile
  EXPECT_EQ(m->capture.capture_active, 0);
  // Both other captures are marked as running to show that starting a key capture ends them, so
  // one input cannot serve two captures.
  m->capture.hotkey_capture_active = 1;
  m->capture.camkey_capture_active = 1;
  ASSERT_EQ(launcher_capture_key(m.get(), 5), 1);
  EXPECT_EQ(m->capture.capture_active, 1);
  EXPECT_EQ(m->capture.capture_index, 5);
  EXPECT_EQ(m->capture.capture_mouse_ok, 1);
  EXPECT_EQ(m->capture.hotkey_capture_active, 0);
  EXPECT_EQ(m->capture.camkey_capture_active, 0);
  // The player is changed after the capture began, and the key still lands in keys[1]: the slot is
  // chosen when storing, not when starting.
  m->controller_player = 1;
  launcher_store_captured_key(m.get(), 44);
  EXPECT_EQ(m->settings.keys[1][5], 44);
  launcher_store_captured_pad(m.get(), 9);  // not a pad capture
  EXPECT_EQ(m->settings.pads[1][5], 0);
  // An action past a three-button pad's buttons is not stored.
  launcher_capture_key(m.get(), 10);
  // Action 10 is within the profile's 12 actions but past the 8 buttons of pad type 0, so it is
  // the store that drops the key.
  launcher_store_captured_key(m.get(), 45);
  EXPECT_EQ(m->settings.keys[1][10], 0);
  // An invalid action turns the running capture into a pad capture.
  launcher_capture_pad_button(m.get(), 99);
  EXPECT_EQ(m->capture.capture_from_pad, 1);
  launcher_capture_pad_button(m.get(), 2);
  launcher_store_captured_pad(m.get(), 0x1234);
  EXPECT_EQ(m->settings.pads[1][2], 0x1234);
  // Cancelling also clears the pad flag, not just the active one.
  launcher_capture_cancel(m.get());
  EXPECT_EQ(m->capture.capture_active, 0);
  EXPECT_EQ(m->capture.capture_from_pad, 0);
  launcher_capture_hotkey(m.get(), 16);
  EXPECT_EQ(m->capture.hotkey_capture_active, 0);
  // Index 15 is the last hotkey and is accepted, where 16 just above was refused.
  launcher_capture_hotkey(m.get(), 15);
  EXPECT_EQ(m->capture.hotkey_capture_active, 1);
  EXPECT_EQ(m->capture.hotkey_capture_index, 15);
  launcher_capture_hotkey_cancel(m.get());
  launcher_capture_camera_key(m.get(), 11);
  EXPECT_EQ(m->capture.camkey_capture_active, 1);
  launcher_capture_camera_bind(m.get(), 0, false);  // no extra bindings here
  EXPECT_EQ(m->capture.capture_active, 0);
}

TEST(LauncherCapture, MapAllOnlyOnTheDiscProfile) {
  auto m = tralven();
  // With a device assigned to the port, the refusal cannot be put down to a missing one.
  m->settings.device[0] = kLauncherDeviceKeyboard;
  launcher_map_all_start(m.get());
  EXPECT_EQ(m->capture.map_all_active, 0);
}

TEST(LauncherCapture, MapAllVisitsTheOrderAndSkipsMissingButtons) {
  ProductDescriptor d{};
  d.platform_title = "ORBIS DISC";
  d.port_pad_types = 1;
  d.pad_types_from_profile = 1;
  auto m = with(d);
  // The expected orders below hold for this profile alone, so the test stops here if the
  // descriptor selected another.
  ASSERT_EQ(m->profile, launcher_profile_disc_fallback());
  m->settings.device[0] = kLauncherDeviceGamepad;
  std::strcpy(m->settings.pad_guid[0], "03000000");
  m->settings.pad_type[0] = 0;  // the digital pad: 16 buttons
  launcher_map_all_start(m.get());
  ASSERT_EQ(m->capture.map_all_active, 1);
  ASSERT_EQ(m->capture.capture_from_pad, 1);
  // Starting already arms the first action, so it is recorded before the first advance.
  std::vector<int> visited = {m->capture.capture_index};
  while (m->capture.map_all_active) {
    // A step whose button is missing still uses up one call. The order 3, 16, 17, 18, 19, 6
    // therefore shows up as 3 five times and then 6.
    launcher_map_all_next(m.get());
    // The call after the last step ends the run, and the index left behind then must not be
    // recorded as a visit.
    if (!m->capture.map_all_active) break;
    EXPECT_EQ(m->capture.capture_wait_release, 1);
    visited.push_back(m->capture.capture_index);
  }
  // 16..23 are beyond the pad: the capture stays on the previous action.
  EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 3, 3, 3, 3, 6, 5, 7, 4, 4, 4, 4, 4, 8, 9, 10, 11, 14, 15, 12, 13}));
  EXPECT_EQ(m->capture.capture_active, 0);
  // The step counter has to return to 0, or the second run below would not begin at the first
  // action.
  EXPECT_EQ(m->capture.map_all_step, 0);

  // An analogue pad visits every action.
  m->settings.pad_type[0] = 1;
  launcher_map_all_start(m.get());
  visited = {m->capture.capture_index};
  // The start gives one entry and 23 advances give the rest, 24 in all; the further advance after
  // the comparison ends the run.
  for (int i = 1; i < 24; ++i) {
    launcher_map_all_next(m.get());
    visited.push_back(m->capture.capture_index);
  }
  EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13}));
  launcher_map_all_next(m.get());
  EXPECT_EQ(m->capture.map_all_active, 0);
}

}  // namespace
