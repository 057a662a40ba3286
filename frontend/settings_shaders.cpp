// The Settings window's shader presets section.
#include "frontend/settings_shaders.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/frontend_events.h"
#include "frontend/frontend_shaders.h"
#include "frontend/frontend_shell.h"
#include "frontend/preset_builder.h"
#include "frontend/runtime_prefs.h"
#include "frontend/shader_presets.h"
#include "platform/imgui_compat.h"
#include "platform/trash.h"
#include "shaders/shader_chain.h"
#include "shaders/shader_probe.h"
#include "shaders/shader_ref.h"
#include "shaders/shader_runtime.h"

namespace {

constexpr size_t kFolderSize = 512;

// State kept from one frame to the next; the widgets themselves are submitted afresh on each draw.
// settings_shaders_section replaces layout at the start of a draw, while the other fields last
// until code here changes them or settings_shaders_reset replaces the whole object.
struct SectionState {
  bool folder_filled = false;
  char folder[kFolderSize] = {};
  char preset_filter[kShaderFilterSize] = {};
  int scroll_frames = 0;  // frames left that scroll the header to the top
  bool focus_picker = false;  // the next draw focuses the preset picker
  SettingsShadersLayout layout;
};
SectionState g;

const ImVec4 kProgressColour(1.0f, 0.85f, 0.35f, 1.0f);
const ImVec4 kNoticeColour(1.0f, 0.45f, 0.4f, 1.0f);

void muted(const char* text) { ImGui::TextDisabled("%s", text); }

// A button whose label is recorded for the tests (labels are literals).
bool button(const char* label) {
  // The pointer is stored, not the text, so a label must outlive the frame. Past
  // kSettingsShadersMaxButtons the button is still drawn but not recorded, and
  // settings_shaders_drew answers false for it.
  if (g.layout.button_count < kSettingsShadersMaxButtons) g.layout.buttons[g.layout.button_count++] = label;
  return ImGui::Button(label);
}

void tooltip(const char* text) { tvx_imgui::TooltipDelayed(text); }

bool cancel_pressed() {
  // The false turns key repeat off, so a held Escape counts as one press.
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) ||
         frontend_pad_pressed(SDL_CONTROLLER_BUTTON_B);
}

// The queue doubles as the popup's open flag: a button fills it, the popup opens while it holds
// something, and every way out leaves it empty. A way out that left entries behind would open the
// question again on the next frame.
void delete_popup() {
  std::vector<std::string>& queue = shader_presets_state()->preset_delete_queue;
  if (queue.empty()) return;
  char title[160], question[320];
  const std::string one = queue.size() == 1 ? shader_preset_display_name(queue[0]) : "";
  settings_shaders_delete_texts(queue.size(), one.c_str(), title, sizeof title, question, sizeof question);
  // ImGui takes the id from "###" onwards, so this matches the popup whichever title
  // settings_shaders_delete_texts wrote before it.
  const bool opening = !ImGui::IsPopupOpen("###slang_delete");
  if (opening) {
    ImGui::OpenPopup("###slang_delete");
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    // The pivot of 0.5 puts the popup's centre, not its corner, on the middle of the display: 640,
    // 360 on 1280 x 720. It is set on the opening frame alone, so later frames don't force the
    // position.
    ImGui::SetNextWindowPos(ImVec2(d.x * 0.5f, d.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  }
  // Reached when ImGui did not show or has closed the popup without one of the buttons below.
  // EndPopup must not be called in this case.
  if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    queue.clear();
    return;
  }
  ImGui::TextUnformatted(question);
  if (trash_available())
    ImGui::Text("Deleted presets go to the %s, where they can be restored.", trash_name());
  else
    ImGui::TextUnformatted("This can't be undone.");
  muted("The presets in the shader folder stay as they are.");
  if (button("Delete")) {
    // This empties the queue itself, including references it could not delete, so closing the
    // popup is all that is left to do.
    shader_presets_delete();
    ImGui::CloseCurrentPopup();
  } else {
    ImGui::SameLine();
    if (button("Cancel") || cancel_pressed()) {
      queue.clear();
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::EndPopup();
}

void parameters() {
  const int32_t n = shader_param_count();
  if (!shader_chain_active() || n <= 0) return;
  // Recorded before the tree node, so the count is known even while the list is folded. With no
  // active chain or no parameters it stays at the layout's -1.
  g.layout.param_count = n;
  char label[64];
  // The count may change with the preset; the fixed id after "###" keeps the list folded or open
  // as it was.
  std::snprintf(label, sizeof label, "Parameters (%d)###slang_params", int(n));
  if (!ImGui::TreeNode(label)) return;
  RuntimePrefs& p = *runtime_prefs();
  if (button("Reset All")) {
    for (int32_t i = 0; i < n; ++i) shader_param_set(i, shader_param_at(i)->initial);
    p.shader_param_overrides.clear();
    runtime_prefs_save();
  }
  for (int32_t i = 0; i < n; ++i) {
    const ShaderParamView* param = shader_param_at(i);
    if (!param) continue;
    // A range without width, such as 0 to 0, gives a slider nothing to move over, so the
    // description is shown as plain text. Written as a negated "less than", the test also catches
    // a NaN bound.
    if (!(param->minimum < param->maximum)) {
      muted(param->description_text);
      continue;
    }
    // Two parameters may have the same description, and the slider's id is made from it; the index
    // keeps them apart.
    ImGui::PushID(int(i));
    // The slider edits a copy. The running value changes through shader_param_set_saved, after
    // snapping, and just on frames where the slider moved.
    float value = param->value;
    if (ImGui::SliderFloat(param->description_text, &value, param->minimum, param->maximum,
                           shader_param_format(param->step)))
      shader_param_set_saved(i, shader_param_snap(value, param->minimum, param->step), &p.shader_param_overrides);
    // The overrides change throughout a drag, but the preferences are saved once, when the edit
    // ends.
    if (ImGui::IsItemDeactivatedAfterEdit()) runtime_prefs_save();
    if (tvx_imgui::ItemHoveredFor(tvx_imgui::kHoverDelayNormal))
      ImGui::SetTooltip("%s (default %g)", param->name_text, double(param->initial));
    ImGui::PopID();
  }
  ImGui::TreePop();
}

void runtime_usable_part() {
  FrontendState& s = *frontend_state();
  RuntimePrefs& p = *runtime_prefs();
  PresetBuilderState& b = *preset_builder();
  ShaderPresetsState& ps = *shader_presets_state();

  muted("RetroArch .slangp presets. While one is on it replaces the Scale Filter setting.");
  // Scans on the first draw and after the folder changed, not on every frame. Applying the folder
  // field clears scanned, which brings the next draw back here.
  if (!b.scanned || shader_folder() != b.scanned_folder) shader_folder_scan();

  const std::string preview = shader_preset_display_name(p.shader_slang);
  // The answer is an index into preset_list, -2 for the Off row, or -1 when nothing was picked in
  // this frame.
  const int chosen = shader_preset_picker("Preset", preview.c_str(), g.preset_filter, ps.preset_list, p.shader_slang,
                                          shader_preset_display_name, true, true);
  // Has to follow the picker directly, because GetItemID names the last item submitted. The flag
  // was set by Turn Off on an earlier draw.
  if (g.focus_picker) {
    g.focus_picker = false;
    ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
  }
  // Picking the preset already on keeps it as it is (a new pick would drop
  // its tuned parameters).
  if (chosen == -2 && !p.shader_slang.empty())
    shader_preset_select("");
  else if (chosen >= 0 && ps.preset_list[size_t(chosen)] != p.shader_slang)
    shader_preset_select(ps.preset_list[size_t(chosen)]);
  ImGui::TextDisabled("%zu presets in %s%s", b.folder_presets.size(), b.scanned_folder.c_str(),
                      b.saved_presets.empty() ? "" : ", and the ones you saved");

  const std::string selected = p.shader_slang;  // a button below may change it
  if (!selected.empty()) {
    if (button("Edit Preset")) {
      // Edits not yet applied, or a document already opened from it, stay.
      if (!b.changed && !b.pending && b.source_ref != selected) preset_builder_open(selected);
      b.open_request = true;
    }
    tooltip("Open this preset's passes below, to change how it is set up.");
    ImGui::SameLine();
    if (button("Reload")) s.shader_reload_pending = true;
    ImGui::SameLine();
    if (button("Turn Off")) {
      shader_preset_select("");
      // The button goes with the preset: the focus moves to the picker,
      // which stays, so keys go on from a control that shows.
      g.focus_picker = true;
    }
    // The button is for presets the user saved, apart from the built one. shader_presets_delete
    // checks again for a saved and not refused reference before touching a file.
    if (shader_ref_is_saved(selected) && selected != kBuiltPresetRef && !shader_ref_refused(selected)) {
      ImGui::SameLine();
      if (button("Delete Preset")) ps.preset_delete_queue = {selected};
      tooltip("Delete this preset of yours.");
    }
  }
  if (button("Rescan Folder")) shader_folder_scan();
  if (!b.saved_presets.empty()) {
    ImGui::SameLine();
    // The queue gets its own copy of the list, as deleting takes entries out of saved_presets one
    // by one.
    if (button("Delete All My Presets")) ps.preset_delete_queue = b.saved_presets;
    tooltip("Delete every preset you saved, leaving the folder's own.");
  }
  // Comes after the buttons that fill the queue, so the question opens in the same frame. It
  // stands outside their conditions because it must run on each draw while open, even if the
  // buttons are gone.
  delete_popup();
  if (!s.shader_status_message.empty()) muted(s.shader_status_message.c_str());

  if (ImGui::Checkbox("Preset draws the whole window", &p.shader_slang_fill_window)) runtime_prefs_save();
  muted("For bezel presets (Mega Bezel, koko-aio) that draw a television around the picture. Others stretch to the "
        "window with this on.");

  // Copied from the preferences once; doing it on each draw would overwrite what is being typed.
  // Text beyond 511 bytes is cut.
  if (!g.folder_filled) {
    std::snprintf(g.folder, sizeof g.folder, "%s", p.shader_slang_dir.c_str());
    g.folder_filled = true;
  }
  // True on Enter alone, so half-typed paths are neither stored nor scanned.
  if (ImGui::InputTextWithHint("Shader folder", "shaders beside the game", g.folder, sizeof g.folder,
                               ImGuiInputTextFlags_EnterReturnsTrue)) {
    p.shader_slang_dir = g.folder;
    b.scanned = false;
    runtime_prefs_save();
  }
  muted("Any folder of .slangp presets, such as RetroArch's shaders_slang. Press Enter to apply; leave empty for the "
        "default.");

  // Progress comes before any notice: while a test runs, the notice is held back. A null or empty
  // notice draws nothing.
  if (!s.shader_probing_ref.empty() && shader_probe_running()) {
    ImGui::TextColored(kProgressColour,
                       "Compiling %s in the background (%.0f s). The current look stays until it is ready; the largest "
                       "presets take about a minute the first time.",
                       shader_preset_display_name(s.shader_probing_ref).c_str(), shader_probe_elapsed());
  } else if (const char* notice = shader_notice(); notice && *notice) {
    ImGui::TextColored(kNoticeColour, "%s", notice);
  }
  // The optimizer-off line names a compiler this build never uses: not shown.

  parameters();
  preset_builder_section();
}

}  // namespace

// Counts steps from the minimum, not from 0. With minimum 0.5, step 0.25 and value 1.1, the
// distance is 2.4 steps, rounded to 2, giving 1.0. The early return for a step of 0 avoids a
// division by zero.
float shader_param_snap(float value, float minimum, float step) {
  if (step == 0.0f) return value;
  return minimum + step * std::round((value - minimum) / step);
}

// Tested from the largest step down, so the first match wins: 0.05 fails the first two tests and
// gets "%.2f". A step of 0, which is not snapped, ends at three decimals.
const char* shader_param_format(float step) {
  if (step >= 1.0f) return "%.0f";
  if (step >= 0.1f) return "%.1f";
  if (step >= 0.01f) return "%.2f";
  return "%.3f";
}

// Both titles must end in the id that delete_popup opens, or the modal would not be found. Texts
// too long for their buffer are cut and still terminated.
void settings_shaders_delete_texts(size_t n, const char* one_name, char* title, size_t title_size, char* question,
                                   size_t question_size) {
  if (n == 1) {
    std::snprintf(title, title_size, "Delete this preset?###slang_delete");
    std::snprintf(question, question_size, "Delete %s?", one_name);
  } else {
    std::snprintf(title, title_size, "Delete your presets?###slang_delete");
    std::snprintf(question, question_size, "Delete all %zu presets you saved?", n);
  }
}

const SettingsShadersLayout& settings_shaders_layout() { return g.layout; }

bool settings_shaders_drew(const char* label) {
  for (int i = 0; i < g.layout.button_count; ++i)
    if (std::strcmp(g.layout.buttons[i], label) == 0) return true;
  return false;
}

// The filter text and any waiting scroll or focus request go too. The next draw of the folder
// field fills it from the preferences again.
void settings_shaders_reset() { g = SectionState{}; }

void settings_shaders_section() {
  FrontendState& s = *frontend_state();
  // Cleared before anything is drawn, so a folded section reports no buttons from an earlier
  // frame.
  g.layout = SettingsShadersLayout{};
  const bool request = s.settings_window_shaders;
  // Must come before the header, since it applies to the next item submitted.
  if (request) ImGui::SetNextItemOpen(true);
  const bool open = ImGui::CollapsingHeader("Shader Presets (librashader)");
  // Opened on this section: its header, not the window's first row, takes
  // the keyboard and pad focus; a window already open moves its focus there.
  if (request) {
    if (ImGui::IsWindowAppearing())
      ImGui::SetItemDefaultFocus();
    else {
      ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
      ImGui::GetCurrentContext()->NavDisableHighlight = false;  // shown as a key press would
    }
  }
  g.layout.drawn = true;
  g.layout.open = open;
  // Read while the header is still the last item; after another widget this would be that widget's
  // rectangle.
  g.layout.header_y = ImGui::GetItemRectMin().y;
  g.layout.view_top = ImGui::GetWindowPos().y;
  // Mirrors the gap ImGui leaves above an item scrolled to the top, the larger of the two: padding
  // 8 and spacing 4 give 8.
  g.layout.top_gap = std::max(ImGui::GetCurrentWindow()->WindowPadding.y, ImGui::GetStyle().ItemSpacing.y);
  // The scroll is asked for again on the next frame: the view's scroll limit
  // comes from the previous frame's content, which did not hold the opened
  // section yet, so the first request may stop short of the top.
  if (request) {
    s.settings_window_shaders = false;
    // This frame is the first of the two: the block below scrolls now and leaves 1, then scrolls
    // once more on the next draw and leaves 0.
    g.scroll_frames = 2;
  }
  if (g.scroll_frames > 0) {
    // Acts on the last item, so it has to run before the section's contents are drawn.
    ImGui::SetScrollHereY(0.0f);
    --g.scroll_frames;
  }
  // Leaves before the wrap position is pushed, which keeps the push and pop paired.
  if (!open) return;
  ImGui::PushTextWrapPos(0.0f);
  if (!shader_preset_runtime_usable()) {
    ImGui::TextDisabled("%s.", shader_runtime_error());
    ImGui::TextUnformatted("Presets need librashader.so (built with its OpenGL runtime) beside the executable.");
  } else {
    runtime_usable_part();
  }
  ImGui::PopTextWrapPos();
}
