// The binding rows of the Settings window, drawn from the layout and
// caption helpers of shortcut_bindings.cpp.
#include <cstdio>

#include "frontend/frontend_settings.h"
#include "frontend/shortcut_bindings.h"
#include "platform/imgui_compat.h"

void binding_capture_row(const char* label, int row, int device, int slot_count, BindingGetFn get,
                         BindingClearFn clear) {
  ImGui::PushID(row);
  ImGui::PushID(device);
  const ImGuiStyle& st = ImGui::GetStyle();
  const float x0 = ImGui::GetCursorPosX();
  const BindingRowLayout layout = binding_capture_row_layout(
      ImGui::GetContentRegionAvail().x, st.FramePadding.x, ImGui::CalcTextSize("Clear").x, st.ItemSpacing.x,
      slot_count);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label ? label : "");
  ImGui::SameLine(x0 + layout.button_x);
  for (int slot = 0; slot < slot_count; ++slot) {
    ImGui::PushID(slot);
    char name[48];
    char caption[96];
    std::snprintf(caption, sizeof caption, "%s###bind", binding_capture_caption(row, device, slot, get));
    if (ImGui::Button(caption, ImVec2(layout.button_width, 0))) binding_capture_row_press(row, device, slot);
    std::snprintf(name, sizeof name, "bind:%d:%d:%d", row, device, slot);
    settings_note_item(name);
    ImGui::SameLine();
    if (ImGui::Button("Clear", ImVec2(layout.clear_width, 0))) binding_capture_row_clear(row, slot, clear);
    std::snprintf(name, sizeof name, "clear:%d:%d:%d", row, device, slot);
    settings_note_item(name);
    if (slot + 1 < slot_count) ImGui::SameLine();
    ImGui::PopID();
  }
  ImGui::PopID();
  ImGui::PopID();
}
