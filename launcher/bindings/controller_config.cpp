/*
 * Draws the configuration page of the selected player as a stack of bordered regions, chosen by
 * the product descriptor, the port's device and the bindings back end. A click on a bind button
 * only starts a capture through the launcher; on later frames the capture state in the model
 * decides which button shows a prompt and which status line appears. Auto Map, rename requests and
 * saved notices outlive a frame in one file-level PageState, while an installed log records the
 * regions and the status of the latest draw.
 */
#include "launcher/bindings/controller_config.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/host_settings_mods.h"
#include "launcher/bindings/binds_dispatch.h"
#include "launcher/bindings/controller_card.h"
#include "launcher/bindings/gamepad_profiles.h"
#include "launcher/bindings/shortcut_code.h"
#include "launcher/launcher_accessories.h"
#include "launcher/launcher_gamepads.h"
#include "launcher/launcher_loop.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_patch_ops.h"
#include "launcher/launcher_ports.h"
#include "launcher/launcher_settings_ops.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "platform/imgui_compat.h"

namespace {

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
ImU32 u32(const LauncherColor& c) { return ImGui::ColorConvertFloat4ToU32(vec(c)); }
int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// How long a saved notice stays up, measured on ImGui's clock.
constexpr double kSavedSeconds = 2.5;
constexpr const char* kListening = "Listening... (Esc cancels, Backspace unbinds)";

// The rename dialogs and saved notices of the other platform rows.
enum Rename { kRenamePadMap = 0, kRenameInputCfg = 1, kRenameAltKeys = 2 };
// The values of both enums index the three-element arrays in PageState, so they must stay within 0
// to 2.
enum Saved { kSavedAltKeyboard = 0, kSavedAltGamepad = 1, kSavedInputCfg = 2 };

struct PageState {
  // Number of captures started so far, or -1 while Auto Map is off. It is raised as soon as a
  // capture starts, so the action being captured is at auto_step - 1.
  int auto_step = -1;
  // The player the run belongs to. Another player's page shows its normal buttons, and the run
  // waits until this player's page is drawn again.
  int auto_player = -1;
  // Edit buffers that ImGui changes in place while a dialog is open, which is why they must
  // survive from frame to frame.
  char rename[3][64] = {};
  // A one-time request: open_rename sets it, and rename_dialog clears it as it opens the popup.
  bool rename_open[3] = {};
  // The time at which each notice disappears; the initial 0 keeps it hidden.
  double saved_until[3] = {};
};
PageState g;
ConfigRegionLog* g_log = nullptr;

void end_auto_map() {
  g.auto_step = -1;
  g.auto_player = -1;
}

double now() { return ImGui::GetTime(); }

// A bordered region whose height follows its content; closed whatever its
// visibility.
struct Region {
  explicit Region(const char* id) {
    // A region is logged even when it is scrolled out of view. After twelve entries further ids
    // are dropped.
    if (g_log && g_log->count < 12) launcher_copy_text(g_log->ids[g_log->count++], sizeof g_log->ids[0], id);
    visible = tvx_imgui::BeginChildFitY(id, 0.0f, true);
  }
  // Closing in the destructor lets the region functions return early and still pair begin with
  // end.
  ~Region() { tvx_imgui::EndChildFitY(); }
  bool visible;
};

// Text goes in as an argument and not as the format, so a percent sign in a translation or a name
// is printed as it stands.
void text_in(const LauncherColor& c, const char* text) { ImGui::TextColored(vec(c), "%s", text); }

// A status line under the bindings, in the accent or warn colour.
void status_line(const LauncherTheme& t, ConfigStatusRole role, const char* text) {
  text_in(role == kConfigStatusWarn ? t.warn : t.accent, text);
  if (!g_log) return;
  // A later status in the same frame overwrites an earlier one, so the log ends up with the last
  // one drawn.
  launcher_copy_text(g_log->status, sizeof g_log->status, text);
  g_log->status_role = role;
}

const char* action_name(const LauncherModel* m, int action) {
  // Callers pass fixed grid indexes and stored values, which can lie beyond the profile's list;
  // those give "?" instead of a read past its end.
  if (!m->profile || action < 0 || action >= m->profile->action_count || !m->profile->actions) return "?";
  return m->profile->actions[action].name;
}

bool gamepad_port(const LauncherModel* m, int p) { return m->settings.device[p] == kLauncherDeviceGamepad; }

// Tells a pad that is in the list now from a port that merely still holds an instance id.
bool pad_present(const LauncherModel* m, int p) {
  if (!gamepad_port(m, p) || m->pad_instance[p] == kCapturePadNone) return false;
  int n = 0;
  const GamepadInfo* pads = launcher_gamepad_list(&n);
  for (int i = 0; i < n; ++i)
    if (pads[i].instance_id == m->pad_instance[p]) return true;
  return false;
}

// A button in the accent colour while `capturing`.
bool bind_button(const LauncherTheme& t, const char* text, bool capturing, float width) {
  if (capturing) {
    ImGui::PushStyleColor(ImGuiCol_Button, vec(t.accent));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, vec(t.accent));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, vec(t.accent));
  }
  // Its prompt while capturing is not its name: the focus stays on it.
  const bool pressed = widget_steady_button(text, "bind", width);
  if (capturing) ImGui::PopStyleColor(3);
  return pressed;
}

const char* or_unbound(const char* label) { return label && *label ? label : ui_text("(unbound)"); }

const char* key_name(int32_t code) {
  // Scancode 0 is SDL's unknown key, and codes outside the range name no key, so all of them read
  // as unbound.
  if (code <= 0 || code >= SDL_NUM_SCANCODES) return ui_text("(unbound)");
  const char* name = SDL_GetScancodeName(SDL_Scancode(code));
  return name && *name ? name : ui_text("(unbound)");
}

// ---- Source region ----

void rename_dialog(int which, const char* title, const char* prompt, const char* input_id, LauncherModel* m, int P) {
  // The button only raises a flag. OpenPopup is called here, next to BeginPopupModal, because
  // ImGui resolves both names against the current id stack and they must agree.
  if (g.rename_open[which]) {
    ImGui::OpenPopup(title);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Set only in the opening frame. The pivot of 0.5 puts the middle of the dialog, not its
    // corner, on the centre of the viewport.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    g.rename_open[which] = false;
  }
  if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted(ui_text(prompt));
  ImGui::SetNextItemWidth(320.0f);
  const bool enter = ImGui::InputText(input_id, g.rename[which], 64, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::Spacing();
  if (ImGui::Button(ui_text("Cancel"), ImVec2(120.0f, 0.0f)) || tvx_imgui::EscapeCancels()) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  const bool empty = g.rename[which][0] == '\0';
  if (empty) ImGui::BeginDisabled();
  const bool ok = ImGui::Button(ui_text("OK"), ImVec2(120.0f, 0.0f));
  if (empty) ImGui::EndDisabled();
  // Enter works even while OK is greyed, so the test for an empty name is needed here as well.
  if ((ok || enter) && !empty) {
    // These calls number players from 1, whereas P counts from 0.
    if (which == kRenamePadMap) gamepadmap_profile_rename(m, P + 1, g.rename[which]);
    else if (which == kRenameInputCfg) inputcfg_profile_rename(m, P + 1, g.rename[which]);
    else altkeys_profile_rename(m, P + 1, g.rename[which]);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void open_rename(int which, const LauncherModel* m, int P) {
  // Starts from the current name, so it can be edited and need not be retyped.
  launcher_copy_text(g.rename[which], sizeof g.rename[which], m->pad_name[P]);
  g.rename_open[which] = true;
}

// The right-hand button sits at the right edge when the line has room.
void place_right(float width) {
  ImGui::SameLine();
  // With the content edge at 500 and a width of 130 the button goes to 370. If the line already
  // reaches past that, it simply follows the last item.
  const float right = ImGui::GetWindowContentRegionMax().x - width;
  if (right > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right);
}

void profile_buttons(LauncherModel* m, const LauncherTheme& t, int P) {
  const BindsBackend backend = binds_backend(m);
  const bool padmap = binds_uses_gamepadmap(m);
  // With other back ends this part of the line stays empty, and no rename dialog is drawn.
  if (!padmap && backend != kBindsInputCfg && backend != kBindsAltKeys) return;
  // Needs a gamepad port with a GUID. Without one the buttons stay in place but are greyed, so the
  // layout doesn't jump.
  const bool usable = gamepad_port(m, P) && m->settings.pad_guid[P][0];
  const char* keep_tip = "Store this controller's mapping, name and deadzone so it comes back next time it is selected";
  if (!usable) ImGui::BeginDisabled();
  if (padmap) {
    ImGui::SameLine();
    if (ImGui::Button("Save Profile")) gamepadmap_profile_save(m, P + 1);
    tvx_imgui::TooltipDelayed(keep_tip, true);
    ImGui::SameLine();
    if (ImGui::Button("Rename")) open_rename(kRenamePadMap, m, P);
    place_right(130.0f);
    if (ImGui::Button("Delete Profile", ImVec2(130.0f, 0.0f))) gamepadmap_profile_forget(m, P + 1);
    tvx_imgui::TooltipDelayed("Forget this controller's saved profile. The mapping in use is not changed.", true);
  } else if (backend == kBindsInputCfg) {
    ImGui::SameLine();
    if (ImGui::Button(ui_text("Save Profile"))) {
      inputcfg_profile_save(m, P + 1);
      g.saved_until[kSavedInputCfg] = now() + kSavedSeconds;
    }
    tvx_imgui::TooltipDelayed(keep_tip, true);
    ImGui::SameLine();
    if (ImGui::Button(ui_text("Rename Gamepad"))) open_rename(kRenameInputCfg, m, P);
    place_right(130.0f);
    if (ImGui::Button(ui_text("Delete Gamepad"), ImVec2(130.0f, 0.0f))) inputcfg_profile_forget(m, P + 1);
    tvx_imgui::TooltipDelayed("Forget this controller's saved mapping, name and deadzone.", true);
  } else {
    ImGui::SameLine();
    if (ImGui::Button(ui_text("Rename Gamepad"))) open_rename(kRenameAltKeys, m, P);
    place_right(130.0f);
    if (ImGui::Button(ui_text("Delete Gamepad"), ImVec2(130.0f, 0.0f))) altkeys_profile_forget(m, P + 1);
  }
  if (!usable) ImGui::EndDisabled();
  // Drawn after EndDisabled, so neither the notice nor the dialog below is greyed along with the
  // buttons.
  if (backend == kBindsInputCfg && g.saved_until[kSavedInputCfg] > now())
    text_in(t.highlight, ui_text("Input Profile Saved!"));
  // Called every frame, not just on a click, since ImGui needs an open popup submitted anew each
  // time. In the titles with ###, only what follows it forms the id, so the visible part can
  // change freely.
  if (padmap)
    rename_dialog(kRenamePadMap, "Rename Controller", "Display name for this controller:", "##rename_ctrl", m, P);
  else if (backend == kBindsInputCfg)
    rename_dialog(kRenameInputCfg, "Rename Gamepad###rename_inputcfg", "Display name for this gamepad:",
                  "##rename_quadra", m, P);
  else
    rename_dialog(kRenameAltKeys, "Rename Gamepad###rename_altkeys", "Display name for this gamepad:", "##rename_pad",
                  m, P);
}

void source_region(LauncherModel* m, const LauncherTheme& t, int P) {
  Region r("cfg_src");
  if (!r.visible) return;
  char title[64];
  std::snprintf(title, sizeof title, "%s %d", ui_text("CONTROLLER - PLAYER"), P + 1);
  text_in(t.highlight, title);
  ImGui::Spacing();
  widget_section_label("Input source", t);
  ImGui::SetNextItemWidth(200.0f);
  if (ImGui::BeginCombo("##csrc", ui_text(launcher_port_device_label(m, P)))) {
    draw_input_source_combo(m, P);
    ImGui::EndCombo();
  }
  profile_buttons(m, t, P);
  widget_section_label("Deadzone", t);
  // The slider edits a copy; the model changes only through the setter, in frames where the value
  // moved.
  int value = m->settings.deadzone[P];
  ImGui::SetNextItemWidth(240.0f);
  if (ImGui::SliderInt("##dz", &value, 0, controller_config_deadzone_max(value), "%d%%",
                       ImGuiSliderFlags_AlwaysClamp))
    launcher_set_deadzone(m, P, value);
}

// ---- Mouse, motion, camera ----

void mouse_region(LauncherModel* m, const LauncherTheme& t) {
  Region r("cfg_mouse");
  if (!r.visible) return;
  widget_section_header("MOUSE");
  LauncherSettings& s = m->settings;
  widget_section_label("Sensitivity", t);
  float sens = s.mouse_sensitivity;
  ImGui::SetNextItemWidth(200.0f);
  if (ImGui::SliderFloat("##msens", &sens, 0.01f, 0.5f, "%.2f")) launcher_set_mouse_sensitivity(m, sens);
  // The checkboxes flip local copies that are then thrown away. A click is passed on as a toggle,
  // and the next frame reads the new state from the settings.
  bool ix = s.mouse_invert_x != 0, iy = s.mouse_invert_y != 0;
  if (ImGui::Checkbox(ui_text("Invert X"), &ix)) launcher_toggle_mouse_invert_x(m);
  ImGui::SameLine();
  if (ImGui::Checkbox(ui_text("Invert Y"), &iy)) launcher_toggle_mouse_invert_y(m);
  static const char* const kButtons[3] = {"Left click", "Right click", "Middle click"};
  const int actions = m->profile ? m->profile->action_count : 0;
  for (int b = 0; b < 3; ++b) {
    ImGui::PushID(b);
    widget_section_label(kButtons[b], t);
    const int bound = s.mouse_button_action[b];
    ImGui::SetNextItemWidth(200.0f);
    // An index outside the profile's actions is previewed as None, so a binding stored under a
    // longer action list doesn't show as "?".
    if (ImGui::BeginCombo("##mbtn", bound < 0 || bound >= actions ? ui_text("None") : action_name(m, bound))) {
      if (tvx_imgui::ComboEntry(ui_text("None"), bound < 0)) launcher_set_mouse_button_bind(m, b, -1);
      for (int a = 0; a < actions; ++a) {
        // Scoped by index so that two actions with the same name don't share an ImGui id.
        ImGui::PushID(a);
        if (tvx_imgui::ComboEntry(action_name(m, a), bound == a)) launcher_set_mouse_button_bind(m, b, a);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    ImGui::PopID();
  }
}

void motion_region(LauncherModel* m, const LauncherTheme& t) {
  Region r("cfg_motion");
  if (!r.visible) return;
  widget_section_header("MOTION");
  widget_section_label("Gyro sensitivity", t);
  float sens = m->settings.gyro_sensitivity;
  ImGui::SetNextItemWidth(200.0f);
  if (ImGui::SliderFloat("##gyrosens", &sens, 0.25f, 4.0f, "%.2fx")) launcher_set_gyro_sensitivity(m, sens);

  const GamepadInfo* pad = nullptr;
  if (gamepad_port(m, 0)) {
    int n = 0;
    const GamepadInfo* pads = launcher_gamepad_list(&n);
    // The exact connection is tried first, by instance id, and the saved GUID second. The !pad
    // condition stops a loop at its first hit and skips the second loop when the first succeeded.
    for (int i = 0; i < n && !pad; ++i)
      if (pads[i].instance_id == m->pad_instance[0]) pad = &pads[i];
    for (int i = 0; i < n && !pad; ++i)
      if (m->settings.pad_guid[0][0] && std::strcmp(pads[i].guid, m->settings.pad_guid[0]) == 0) pad = &pads[i];
  }
  // A selected pad without valid gyro data is kept apart from no pad at all, because each gets its
  // own message.
  const bool gyro = pad && pad->gyro_valid;
  if (gyro) ImGui::TextUnformatted(pad->name);
  else ImGui::TextUnformatted(ui_text(pad ? "Selected controller has no gyro sensor" : "No gyro controller detected"));

  const float w = std::min(360.0f, ImGui::GetContentRegionAvail().x);
  const ImVec2 a = ImGui::GetCursorScreenPos();
  // Reserves the meter's area in the layout; everything below is painted over it by hand. ImGui
  // doesn't accept a zero size here, hence the minimum of 1.
  ImGui::InvisibleButton("##gyro_meter", ImVec2(std::max(w, 1.0f), 26.0f));
  const ImVec2 b(a.x + w, a.y + 26.0f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, u32(t.control), t.radius_s);
  dl->AddRect(a, b, u32(t.border), t.radius_s, 0, 1.0f);
  const float cx = a.x + w * 0.5f;
  // Tick positions as fractions of the full width, measured from the centre: in a width of 360,
  // 0.2 lies 72 to the right.
  for (float f : {-0.4f, -0.2f, 0.0f, 0.2f, 0.4f}) {
    const float x = cx + f * w;
    const bool centre = f == 0.0f;
    dl->AddLine(ImVec2(x, a.y + 7.0f), ImVec2(x, b.y - 7.0f), u32(centre ? t.text_dim : t.border), centre ? 2.0f : 1.0f);
  }
  const float rate = pad ? pad->gyro_value : 0.0f;
  // The sign is flipped, so a positive rate moves the bar left. At sensitivity 1 a rate of 2 gives
  // -256, and a rate of 12 reaches the end at -1536.
  const float output = std::clamp(rate * -128.0f * m->settings.gyro_sensitivity, -1536.0f, 1536.0f);
  if (output != 0.0f) {
    // Scales the full output to half the width: in a width of 360, an output of 768 ends 90 to the
    // right of the centre.
    const float x = cx + output / 1536.0f * w * 0.5f;
    // Min and max keep the corners in order, so the bar can grow to either side of the centre.
    dl->AddRectFilled(ImVec2(std::min(cx, x), a.y + 9.0f), ImVec2(std::max(cx, x), b.y - 9.0f), u32(t.accent), 3.0f);
    dl->AddLine(ImVec2(x, a.y + 3.0f), ImVec2(x, b.y - 3.0f), u32(gyro ? t.ok : t.warn), 3.0f);
  }
  ImGui::Text("Output %+.0f / 1536   Sensor %+.2f rad/s", output, rate);
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t.text_dim));
  ImGui::TextWrapped("%s", ui_text("A compatible controller motion sensor is used automatically. Mouse drag remains "
                                   "available as a fallback."));
  ImGui::PopStyleColor();
}

void camera_region(LauncherModel* m, const LauncherTheme& t) {
  Region r("cfg_camera");
  if (!r.visible) return;
  widget_section_header("3D CAMERA");
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t.text_dim));
  ImGui::TextWrapped("%s", ui_text("Active while the enabled Voxel mod is running. Right-stick look is the gamepad "
                                   "default; keyboard actions use the numpad."));
  ImGui::PopStyleColor();
  ImGui::Spacing();
  // The position in this list is the index used for camera_key_labels and passed to
  // launcher_capture_camera_key, so reordering the names alone would attach them to the wrong
  // keys.
  static const char* const kNames[12] = {"Look up",        "Look down",      "Look left",  "Look right",
                                         "Roll left",      "Roll right",     "Zoom in",    "Zoom out",
                                         "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
  static const char* const kPadDefaults[4] = {"Right stick up", "Right stick down", "Right stick left",
                                              "Right stick right"};
  // A reference and not a copy, so the status line below sees what a click in the table has just
  // changed.
  const BindCaptureState& c = m->capture;
  if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn(ui_text("Action"), ImGuiTableColumnFlags_WidthStretch, 1.2f);
    ImGui::TableSetupColumn(ui_text("Keyboard"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn(ui_text("Gamepad default"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableHeadersRow();
    for (int k = 0; k < 12; ++k) {
      ImGui::PushID(k);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(ui_text(kNames[k]));
      ImGui::TableNextColumn();
      const bool capturing = c.camkey_capture_active && c.camkey_capture_index == k;
      // A width of -FLT_MIN is ImGui's way to fill the column up to its right edge.
      if (bind_button(t, capturing ? "[ press a key... ]" : or_unbound(m->camera_key_labels[k]), capturing, -FLT_MIN))
        launcher_capture_camera_key(m, k);
      ImGui::TableNextColumn();
      // Only the first four rows, the look directions, have a gamepad default; the others show a
      // dash.
      text_in(t.text_dim, k < 4 ? ui_text(kPadDefaults[k]) : "-");
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::Spacing();
  if (ImGui::Button(ui_text("Reset Camera Bindings"))) binds_reset_camera_keys(m);
  if (c.camkey_capture_active) status_line(t, kConfigStatusWarn, ui_text(kListening));
}

bool camera_feature_on(const LauncherModel* m) {
  const ModsHostApi* api = m->desc.mods_api;
  // A host without the mods interface, or with either callback missing, counts as having no camera
  // feature. Below, one enabled feature with camera controls is enough, and a failed query skips
  // just that entry.
  if (!api || !api->feature_count || !api->get_feature) return false;
  const int n = api->feature_count(api->user);
  for (int i = 0; i < n; ++i) {
    ModFeatureInfo info{};
    if (!api->get_feature(api->user, i, &info)) continue;
    if (info.enabled && info.camera_controls) return true;
  }
  return false;
}

// ---- Generic grid ----

int auto_action(const LauncherModel* m, int step, int count) {
  const PlatformProfile* p = m->profile;
  if (p && p->grid_layout && p->grid_rows * p->grid_columns == count && step >= 0 && step < count)
    return p->grid_layout[step];
  return step;
}

// P only decides between pad and keyboard; the capture calls themselves are given no player.
void start_action_capture(LauncherModel* m, int P, int action) {
  if (gamepad_port(m, P)) launcher_capture_pad_button(m, action);
  else launcher_capture_key(m, action);
}

void reset_button(LauncherModel* m, int P) {
  if (!ImGui::Button(ui_text("Reset to Defaults"))) return;
  // This call takes the player counted from 1, the one above counted from 0.
  if (m->desc.extra_binds) launcher_reset_player_binds(m, P);
  else binds_reset_defaults(m, P + 1);
}

// Runs once per frame and starts at most one capture. With three actions auto_step goes 0, 1, 2, 3
// as the captures start, and once the third has finished, the next pass ends the run. A capture
// that ends without a binding also leads on to the next action.
void auto_map_step(LauncherModel* m, const LauncherTheme& t, int P, int count) {
  const bool pad = gamepad_port(m, P);
  const int32_t instance = m->pad_instance[P];
  // Tested before the capture state, so Escape ends the whole run and not just the current step.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
    end_auto_map();
  } else if (!m->capture.capture_active) {
    // A button still held from the last step would be taken as the answer to the next one, so the
    // pad must be idle first. The keyboard, or a port without an instance, has nothing to wait
    // for.
    const bool go = !pad || instance == kCapturePadNone || gamepad_is_idle(instance);
    if (go) {
      if (g.auto_step < count) {
        start_action_capture(m, P, auto_action(m, g.auto_step, count));
        ++g.auto_step;
      } else {
        end_auto_map();
      }
    }
  }
  if (ImGui::Button(ui_text("Cancel Auto Map"))) end_auto_map();
  ImGui::SameLine();
  reset_button(m, P);
  // The step above or the Cancel button may just have ended the run, and then there is no progress
  // left to show.
  if (g.auto_step < 0) return;
  // Asks for a release only while the pad is really present; a port that lost its pad falls
  // through to the progress line.
  if (pad && pad_present(m, P) && !m->capture.capture_active && !gamepad_is_idle(instance)) {
    status_line(t, kConfigStatusWarn, ui_text("Auto Map - release the controller to continue"));
    return;
  }
  // auto_step is already one ahead: at 3 of 12 the prompt names index 2. Before the first capture
  // this is -1, and step 0 is named instead.
  const int shown = g.auto_step - 1;
  const int action = auto_action(m, shown >= 0 && shown < count ? shown : 0, count);
  char line[160];
  std::snprintf(line, sizeof line, ui_text("Auto Map %d/%d - press %s%s"), g.auto_step, count, action_name(m, action),
                pad ? ui_text(" on the controller") : "");
  status_line(t, kConfigStatusAccent, line);
}

// Draws each action in one of three forms: a pad button when the port is on a gamepad and pads can
// be bound, a single key button, or a primary and an alternate key side by side. Below the grid
// come either the Auto Map controls or the normal buttons.
void generic_grid(LauncherModel* m, const LauncherTheme& t, int P) {
  const bool extra = m->desc.extra_binds != 0;
  const PlatformProfile* prof = m->profile;
  // With extra_binds there is one key per action, whatever the profile says.
  const int slots = extra ? 1 : std::max(1, prof ? int(prof->key_slots) : 1);
  const bool pad_inputs = extra || (prof && prof->pad_bindings);
  // The cells below print label text held in the model, so it is rebuilt before any of them is
  // drawn.
  binds_refresh_all_labels(m);
  char heading[64];
  std::snprintf(heading, sizeof heading, ui_text(pad_inputs ? "INPUT BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d"),
                P + 1);
  text_in(t.highlight, heading);
  ImGui::Spacing();

  const int count = launcher_button_count(m, P);
  float label_w = 70.0f;
  // The widest name plus 20 sets the label width, at least 70, so that the buttons line up in
  // every column.
  for (int a = 0; a < count; ++a) label_w = std::max(label_w, ImGui::CalcTextSize(action_name(m, a)).x + 20.0f);
  const float cell = controller_config_cell_width(label_w, slots);
  const int columns = controller_config_grid_columns(m, count, ImGui::GetContentRegionAvail().x, cell);
  const bool layout = prof && prof->grid_layout && prof->grid_rows * prof->grid_columns == count && count > 0;
  const bool show_pad = pad_inputs && gamepad_port(m, P);
  const BindCaptureState& c = m->capture;
  const float bw = slots == 1 ? 160.0f : 118.0f;

  if (count > 0 && ImGui::BeginTable("binds", columns, ImGuiTableFlags_SizingFixedFit)) {
    for (int col = 0; col < columns; ++col) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, cell);
    for (int k = 0; k < count; ++k) {
      // The table fills row by row, while the layout is stored column by column. With 4 rows and 3
      // columns, k = 5 is column 2, row 1, so index 2 * 4 + 1 = 9 is read.
      const int action = layout ? prof->grid_layout[(k % columns) * prof->grid_rows + k / columns] : k;
      ImGui::TableNextColumn();
      ImGui::PushID(action);
      const char* name = action_name(m, action);
      ImGui::AlignTextToFramePadding();
      text_in(t.text_dim, name);
      // The spacing is what is left of the label width: a name 40 wide in a label width of 90 gets
      // 50, and at least 6 remains.
      ImGui::SameLine(0.0f, std::max(6.0f, label_w - ImGui::CalcTextSize(name).x));
      // capture_index also serves the shortcut table, so without the capture_extra test a shortcut
      // capture would light up the action with the same index.
      const bool capture_here = c.capture_active && !c.capture_extra && c.capture_index == action;
      if (show_pad) {
        // The bind buttons all use the id "bind"; the pushed scopes are what keep them apart.
        ImGui::PushID("pad");
        const bool capturing = capture_here && c.capture_from_pad;
        char label[32];
        // With extra_binds the label is built here from the stored code; otherwise the text
        // prepared by the refresh above is used.
        if (extra) shortcut_code_label(ShortcutCode(m->settings.pads[P][action]), label);
        else launcher_copy_text(label, sizeof label, or_unbound(m->pad_labels[P][action]));
        if (bind_button(t, capturing ? ui_text("[ press a button... ]") : label, capturing, bw))
          launcher_capture_pad_button(m, action);
        ImGui::PopID();
      } else if (slots == 1) {
        const bool capturing = capture_here && !c.capture_from_pad;
        const char* label = extra ? key_name(m->settings.keys[P][action]) : or_unbound(m->key_labels[P][action]);
        if (bind_button(t, capturing ? ui_text("[ press a key... ]") : label, capturing, bw))
          launcher_capture_key(m, action);
      } else {
        // Two slots are drawn even if the profile names more; slot 0 is the primary key and slot 1
        // the alternate.
        for (int slot = 0; slot < 2; ++slot) {
          if (slot == 1) ImGui::SameLine(0.0f, 6.0f);
          ImGui::PushID(slot);
          const bool capturing = capture_here && !c.capture_from_pad && c.capture_alt_slot == slot;
          const char* label = or_unbound(slot == 0 ? m->key_labels[P][action] : m->alt_key_labels[P][action]);
          if (bind_button(t, capturing ? ui_text("[ press a key... ]") : label, capturing, bw))
            launcher_capture_key_slot(m, action, slot);
          ImGui::PopID();
        }
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::Spacing();
  // Replaces the normal buttons, but only on the page of the player the run was started for.
  if (g.auto_step >= 0 && g.auto_player == P) {
    auto_map_step(m, t, P, count);
    return;
  }
  if (ImGui::Button(ui_text("Auto Map All"))) {
    // This only arms the run; the first capture starts when auto_map_step is reached in the next
    // frame.
    g.auto_step = 0;
    g.auto_player = P;
  }
  ImGui::SameLine();
  reset_button(m, P);
  if (c.capture_active) status_line(t, kConfigStatusWarn, ui_text(kListening));
}

// ---- Alternate-keys grids ----

// The 24 actions, row by row, in the disc platform's action indexes.
constexpr int kAltGrid[24] = {0,  4,  8,  1,  5,  10, 2,  6,  9,  3,  7,  11,
                              16, 20, 12, 17, 21, 13, 18, 22, 14, 19, 23, 15};

void map_all_button(LauncherModel* m, int P) {
  if (!ImGui::Button(ui_text("Map All Bindings"))) return;
  launcher_map_all_start(m);
  // If a pad button is held as the run starts, the capture has to wait for its release, or that
  // button would be bound to the first action.
  if (m->capture.capture_active && m->capture.capture_from_pad && !gamepad_is_idle(m->pad_instance[P]))
    m->capture.capture_wait_release = 1;
}

void alt_grid(LauncherModel* m, const LauncherTheme& t, int P) {
  // A gamepad port without a GUID gets the keyboard grid.
  const bool pad = gamepad_port(m, P) && m->settings.pad_guid[P][0];
  if (pad && !m->pad_name[P][0]) altkeys_load_pad_names(m);
  binds_refresh_all_labels(m);
  char heading[64];
  std::snprintf(heading, sizeof heading, ui_text(pad ? "GAMEPAD BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d"),
                P + 1);
  text_in(t.highlight, heading);
  if (!pad) {
    ImGui::SameLine();
    text_in(t.text_dim, ui_text("  (right-click a bind for an alternate)"));
  }
  float label_w = 90.0f;
  for (int a : kAltGrid) label_w = std::max(label_w, ImGui::CalcTextSize(action_name(m, a)).x + 20.0f);
  const float cell = label_w + 140.0f + 16.0f;
  const BindCaptureState& c = m->capture;
  char id[48];
  // The profile's id is part of the table id, so ImGui keeps separate table state for each
  // profile.
  std::snprintf(id, sizeof id, "altkeys_%s", m->profile && m->profile->id ? m->profile->id : "grid");
  if (ImGui::BeginTable(id, 3, ImGuiTableFlags_SizingFixedFit)) {
    for (int col = 0; col < 3; ++col) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, cell);
    for (int action : kAltGrid) {
      ImGui::TableNextColumn();
      ImGui::PushID(action);
      const char* name = action_name(m, action);
      ImGui::AlignTextToFramePadding();
      text_in(t.text_dim, name);
      ImGui::SameLine(0.0f, std::max(6.0f, label_w - ImGui::CalcTextSize(name).x));
      const bool here = c.capture_active && !c.capture_extra && c.capture_index == action;
      if (pad) {
        const bool capturing = here && c.capture_from_pad;
        const char* label = capturing ? ui_text(c.capture_wait_release ? "[ release button... ]" : "[ press a button... ]")
                                      : or_unbound(m->pad_labels[P][action]);
        if (bind_button(t, label, capturing, 140.0f)) {
          // Picking one action by hand ends a Map All run. The wait flag is cleared too, so
          // nothing left over from that run affects the new capture.
          m->capture.map_all_active = 0;
          m->capture.capture_wait_release = 0;
          launcher_capture_pad_button(m, action);
          // Set after the call and only if a capture did start. A pad button held at the moment of
          // the click must be released before it can count.
          if (m->capture.capture_active && !gamepad_is_idle(m->pad_instance[P])) m->capture.capture_wait_release = 1;
        }
      } else {
        const bool capturing = here && !c.capture_from_pad;
        const char* label = capturing ? ui_text(c.capture_alt_slot ? "[ press an alt... ]" : "[ press a key... ]")
                                      : or_unbound(m->key_labels[P][action]);
        if (bind_button(t, label, capturing, 140.0f)) {
          m->capture.map_all_active = 0;
          launcher_capture_key_slot(m, action, 0);
        }
        // The same button serves both slots: a left click binds slot 0, a right click, acted on at
        // release, binds slot 1.
        if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
          m->capture.map_all_active = 0;
          launcher_capture_key_slot(m, action, 1);
        }
        const char* alt = m->alt_key_labels[P][action];
        // Either an empty label or the literal "(unbound)" means that there is no alternate.
        const bool has_alt = alt[0] && std::strcmp(alt, "(unbound)") != 0;
        if (has_alt) {
          // The bind button is still the last item here, so both its rectangle and the hover tests
          // refer to it; painting the dot on the draw list doesn't change that.
          const ImVec2 max = ImGui::GetItemRectMax(), min = ImGui::GetItemRectMin();
          ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(max.x - 6.0f, min.y + 6.0f), 2.5f, u32(t.highlight));
          if (ImGui::IsItemHovered()) ImGui::SetTooltip("Alternate: %s\nRight-click to rebind it (key or mouse button)", alt);
        } else if (ImGui::IsItemHovered()) {
          ImGui::SetTooltip("%s", ui_text("No alternate bound\nRight-click to set one (key or mouse button)"));
        }
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  map_all_button(m, P);
  ImGui::SameLine();
  if (ImGui::Button(ui_text("Reset to Defaults"))) binds_reset_defaults(m, P + 1);
  place_right(120.0f);
  // Pads and keys have separate notices, so changing the port's device after a save doesn't show
  // the notice under the other grid.
  const int saved = pad ? kSavedAltGamepad : kSavedAltKeyboard;
  if (ImGui::Button(ui_text("Save Profile"), ImVec2(120.0f, 0.0f))) {
    if (pad) altkeys_profile_save(m, P + 1);
    else altkeys_keys_save(m, P + 1);
    g.saved_until[saved] = now() + kSavedSeconds;
  }
  const char* map_all = c.map_all_active ? " \xE2\x80\x94 Map All" : "";
  // The index is limited to the grid's 24 actions; anything else is shown as "?".
  const char* which = c.capture_index >= 0 && c.capture_index <= 23 ? action_name(m, c.capture_index) : "?";
  char line[192];
  // The line appears only for a capture that fits the grid on show: a pad capture with the pad
  // grid, a key capture with the keyboard grid.
  if (c.capture_active && !c.capture_extra && pad && c.capture_from_pad) {
    if (c.capture_wait_release)
      std::snprintf(line, sizeof line, "Release Button (Esc cancels, Backspace unbinds)%s", map_all);
    else
      std::snprintf(line, sizeof line, "Map an input to %s (Esc cancels, Backspace unbinds)%s", which, map_all);
    status_line(t, kConfigStatusWarn, line);
  } else if (c.capture_active && !c.capture_extra && !pad && !c.capture_from_pad) {
    std::snprintf(line, sizeof line, "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                  c.capture_alt_slot ? "an alternate key / mouse button" : "a key", which, map_all);
    status_line(t, kConfigStatusWarn, line);
  }
  if (g.saved_until[saved] > now()) text_in(t.highlight, ui_text("Input Profile Saved!"));
}

// ---- Light gun and shortcuts ----

void light_gun_region(LauncherModel* m, const LauncherTheme& t) {
  Region r("cfg_lightgun");
  if (!r.visible) return;
  text_in(t.accent, ui_text("LIGHT GUN"));
  ImGui::Spacing();
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t.text_dim));
  ImGui::TextWrapped("%s", ui_text("The mouse is the light gun: move it to aim and left-click to fire."));
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  // Local copies again: the click goes to the model as a toggle, and the boxes show the new state
  // in the next frame.
  bool mouse = m->lightgun_mouse != 0, cross = m->lightgun_crosshair != 0;
  if (ImGui::Checkbox(ui_text("Mouse acts as the light gun"), &mouse)) launcher_toggle_lightgun_mouse(m);
  if (ImGui::Checkbox(ui_text("Show crosshair (hides the OS cursor)"), &cross)) launcher_toggle_lightgun_crosshair(m);
}

void shortcut_region(LauncherModel* m, const LauncherTheme& t) {
  Region r("cfg_assist_binds");
  if (!r.visible) return;
  const bool assist = m->desc.assist_tools != 0;
  text_in(t.highlight, ui_text(assist ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS"));
  ImGui::SameLine();
  text_in(t.text_dim, ui_text(assist ? "(global; requires Assist Tools)" : "(keyboard and controller)"));
  const BindCaptureState& c = m->capture;
  // At most eight shortcuts are listed, even if the descriptor holds more.
  const int n = std::min(m->desc.extra_bind_count, 8);
  if (ImGui::BeginTable("controller_assist_binds", 3, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn(ui_text("Action"), ImGuiTableColumnFlags_WidthStretch, 1.1f);
    ImGui::TableSetupColumn(ui_text("Keyboard"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn(ui_text("Controller"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableHeadersRow();
    for (int i = 0; i < n; ++i) {
      ImGui::PushID(i);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      const char* name = m->desc.extra_bind_names[i];
      ImGui::TextUnformatted(name ? name : "");
      const bool here = c.capture_active && c.capture_extra && c.capture_index == i;
      ImGui::TableNextColumn();
      ImGui::PushID("key");
      // The row is settled by here and the column by capture_from_pad, so just one button in the
      // table shows a prompt.
      if (widget_steady_button(here && !c.capture_from_pad ? "[ key... ]" : key_name(m->settings.extra_keys[i]), "bind",
                               -FLT_MIN))
        launcher_capture_camera_bind(m, i, false);
      ImGui::PopID();
      ImGui::TableNextColumn();
      ImGui::PushID("pad");
      char label[kShortcutLabelSize];
      shortcut_code_label(ShortcutCode(m->settings.extra_pads[i]), label);
      if (widget_steady_button(here && c.capture_from_pad ? "[ button... ]" : label, "bind", -FLT_MIN))
        launcher_capture_camera_bind(m, i, true);
      ImGui::PopID();
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  if (c.capture_active && c.capture_extra) status_line(t, kConfigStatusWarn, ui_text(kListening));
}

}  // namespace

int controller_config_auto_map_step() { return g.auto_step; }
int controller_config_auto_map_player() { return g.auto_player; }
// Drops a running Auto Map, pending rename requests and notices. A capture already active in the
// model and an installed log are not touched.
void controller_config_reset() { g = PageState{}; }
void controller_config_region_log(ConfigRegionLog* log) {
  g_log = log;
  if (log) *log = ConfigRegionLog{};
}

// Chosen from the current value in each frame: a stored 50 gives a range of 0 to 50, a stored 51
// gives 0 to 100. Once the stored value is back at 50 or below, the range is narrow again.
int controller_config_deadzone_max(int value) { return value <= 50 ? 50 : 100; }

// Adds the label, the buttons and a margin of 16. A label width of 90 gives 266 with one button
// and 90 + 118 + 6 + 118 + 16 = 348 with two. These numbers must match the button widths and the
// gap in generic_grid.
float controller_config_cell_width(float label_width, int key_slots) {
  return key_slots >= 2 ? label_width + 118.0f + 6.0f + 118.0f + 16.0f : label_width + 160.0f + 16.0f;
}

int controller_config_grid_columns(const LauncherModel* m, int action_count, float width, float cell_width) {
  const PlatformProfile* p = m ? m->profile : nullptr;
  // A layout that covers exactly these actions fixes the columns whatever the width, because
  // generic_grid indexes the layout with this number.
  if (p && p->grid_layout && p->grid_columns > 0 && p->grid_rows * p->grid_columns == action_count)
    return p->grid_columns;
  // As many whole cells as fit, held between 1 and 4: a width of 900 with cells of 266 gives 3.
  const int n = cell_width > 0.0f ? int(width / cell_width) : 1;
  return clampi(n, 1, 4);
}

void page_controller_config(LauncherModel* m, const LauncherTheme& theme) { controller_config_draw(m, theme); }

void controller_config_draw(LauncherModel* m, const LauncherTheme& t) {
  if (!m) return;
  // Emptied at the start of each draw, so the log describes a single frame.
  if (g_log) {
    g_log->count = 0;
    g_log->status[0] = '\0';
    g_log->status_role = kConfigStatusNone;
  }
  // Comes before the regions, since several of them read the port's pad instance.
  input_source_sync(m);
  // Clamped once here, because the regions below index the per-port arrays with P without checking
  // it.
  const int P = clampi(m->controller_player, 0, kLauncherMaxPorts - 1);
  const ProductDescriptor& d = m->desc;
  source_region(m, t, P);
  if (P < d.adapter_slot_count) {
    Region r("cfg_tpak");
    if (r.visible) tpak_slot_draw(m, t, P);
  }
  if (d.keyboard_mouse_option && m->settings.device[P] == kLauncherDeviceKeyboard) mouse_region(m, t);
  if (d.gyro_option && P == 0) motion_region(m, t);
  // Camera labels are not kept per player, so they appear on the first player's page only. Testing
  // P first also spares the host the feature query on other pages.
  if (P == 0 && camera_feature_on(m)) {
    binds_refresh_camera_labels(m);
    camera_region(m, t);
  }
  // This flag ends the page here: the bindings, the light gun and the shortcuts are all left out.
  if (d.controller_config_flag) return;
  {
    // The inner block closes this region before the next one opens; otherwise the later regions
    // would be nested inside it.
    Region r("cfg_binds");
    if (r.visible) {
      if (binds_backend(m) == kBindsAltKeys) alt_grid(m, t, P);
      else generic_grid(m, t, P);
    }
  }
  if (d.light_gun_option) light_gun_region(m, t);
  if (d.extra_bind_names && d.extra_bind_count >= 1) shortcut_region(m, t);
}
