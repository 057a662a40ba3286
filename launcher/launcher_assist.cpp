#include "launcher/launcher_assist.h"

#include <SDL.h>

#include <cstdio>

#include "launcher/bindings/shortcut_code.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ports.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "platform/imgui_compat.h"

namespace {

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

bool capturing_row(const LauncherModel* m, int row, bool pad) {
  const BindCaptureState& c = m->capture;
  return c.capture_active && c.capture_extra && c.capture_index == row && (c.capture_from_pad != 0) == pad;
}

void binds_table(LauncherModel* m, const LauncherTheme& t) {
  const ProductDescriptor& d = m->desc;
  const bool assist = d.assist_tools != 0;
  ImGui::TextColored(vec(t.highlight), "%s", ui_text(assist ? "ASSIST CONTROLS" : "HOST SHORTCUTS"));
  ImGui::TextColored(vec(t.text_dim), "%s",
                     ui_text(assist ? "Global controls; they only operate while Assist Tools is enabled."
                                    : "Press a controller button or chord."));
  const ImGuiTableFlags flags = ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg;
  if (ImGui::BeginTable("assist_binds", 3, flags)) {
    ImGui::TableSetupColumn(ui_text("Action"), ImGuiTableColumnFlags_WidthFixed, 150.0f);
    ImGui::TableSetupColumn(ui_text("Keyboard"), ImGuiTableColumnFlags_WidthFixed, 180.0f);
    ImGui::TableSetupColumn(ui_text("Controller"), ImGuiTableColumnFlags_WidthFixed, 180.0f);
    ImGui::TableHeadersRow();
    for (int i = 0; i < d.extra_bind_count; ++i) {
      ImGui::PushID(i);
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::AlignTextToFramePadding();
      const char* name = d.extra_bind_names[i];
      ImGui::TextUnformatted(name ? name : "");
      ImGui::TableSetColumnIndex(1);
      char label[64];
      if (capturing_row(m, i, false)) launcher_copy_text(label, sizeof label, ui_text("[ press a key... ]"));
      else assist_key_label(m->settings.extra_keys[i], label, sizeof label);
      ImGui::PushID("key");
      if (widget_steady_button(label, "bind", 170.0f)) launcher_capture_camera_bind(m, i, false);
      ImGui::PopID();
      ImGui::TableSetColumnIndex(2);
      if (capturing_row(m, i, true)) launcher_copy_text(label, sizeof label, ui_text("[ press a button... ]"));
      else shortcut_code_label(m->settings.extra_pads[i], label);
      ImGui::PushID("pad");
      if (widget_steady_button(label, "bind", 170.0f)) launcher_capture_camera_bind(m, i, true);
      ImGui::PopID();
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  if (ImGui::Button(ui_text(assist ? "Reset Assist Controls" : "Reset Host Shortcuts"))) launcher_reset_camera_binds(m);
  if (m->capture.capture_active && m->capture.capture_extra)
    ImGui::TextColored(vec(t.warn), "%s", ui_text("Listening... (Esc cancels, Backspace unbinds)"));
}

}  // namespace

bool assist_fast_forward_shown(const LauncherModel* m) {
  return m && m->desc.assist_value_min < m->desc.assist_value_max;
}

bool assist_binds_shown(const LauncherModel* m) {
  return m && m->desc.extra_binds && m->desc.extra_bind_count > 0 && m->desc.extra_bind_names;
}

void assist_key_label(int32_t scancode, char* out, size_t size) {
  const char* name = scancode > 0 && scancode < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(scancode)) : "";
  launcher_copy_text(out, size, (name && *name) ? name : "(unbound)");
}

void page_assist_tools(LauncherModel* m, const LauncherTheme& t) {
  if (!m) return;
  LauncherSettings& s = m->settings;
  const ProductDescriptor& d = m->desc;
  tvx_imgui::BeginChildFitY("assist_tools_page", 0.0f, true);
  widget_section_header("ASSIST TOOLS / CHEATS");
  bool on = s.assist_enabled != 0;
  if (ImGui::Checkbox(ui_text("Enable Assist Tools / Cheats"), &on)) s.assist_enabled = on ? 1 : 0;
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t.text_dim));
  ImGui::TextWrapped("%s", (d.assist_tools_help && *d.assist_tools_help)
                               ? d.assist_tools_help
                               : ui_text("This optional host mode enables game-specific convenience features. The "
                                         "game window should disclose when it is active."));
  ImGui::PopStyleColor();
  if (assist_fast_forward_shown(m)) {
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    ImGui::TextColored(vec(t.highlight), "%s", ui_text("FAST-FORWARD SPEED"));
    ImGui::TextColored(vec(t.text_dim), "%s", ui_text("Target emulation speed while Fast-forward is held or latched."));
    ImGui::SetNextItemWidth(360.0f);
    int value = s.assist_value;
    if (ImGui::SliderInt("##assist_fast_forward_speed", &value, d.assist_value_min, d.assist_value_max, "%dx"))
      s.assist_value = value < d.assist_value_min ? d.assist_value_min
                                                  : (value > d.assist_value_max ? d.assist_value_max : value);
  }
  if (d.extra_binds) {
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    if (assist_binds_shown(m)) binds_table(m, t);
  }
  tvx_imgui::EndChildFitY();
}
