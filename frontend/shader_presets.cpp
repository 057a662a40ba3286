// Preset pickers, the combined preset list and deletion of user presets.
#include "frontend/shader_presets.h"

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <system_error>

#include "frontend/frontend_shaders.h"
#include "frontend/frontend_shell.h"
#include "frontend/preset_builder.h"
#include "frontend/runtime_prefs.h"
#include "platform/imgui_compat.h"
#include "platform/trash.h"
#include "shaders/shader_probe.h"
#include "shaders/shader_ref.h"

namespace {

ShaderPresetsState g_state;

// Changes ASCII letters alone. The bytes of other UTF-8 characters pass through, so accented
// letters match just in the same case.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string lowered(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = lower(c);
  return out;
}

// With the error code, a failed lookup counts as a missing file instead of throwing.
bool file_exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(std::filesystem::path(path), ec);
}

// Moves the file to the Trash, or removes it where there is none.
bool delete_file(const std::string& path) {
  if (path.empty()) return false;
  // A failed move to the Trash is reported as a failure; it does not fall back to removing the
  // file for good.
  if (trash_available()) return trash_move(path.c_str()) == 1;
  std::error_code ec;
  // A file that is already gone gives false here, so it counts as not deleted.
  return std::filesystem::remove(std::filesystem::path(path), ec) && !ec;
}

}  // namespace

// Hands out the one shared object for direct editing: the settings section fills
// preset_delete_queue through it, and shader_presets_delete empties it.
ShaderPresetsState* shader_presets_state() { return &g_state; }

// Rebuilds the picker's list in the order built preset, saved presets, folder presets. It holds
// copies, so it must run again after either source list changes, and indexes taken before that no
// longer apply.
void shader_preset_list() {
  std::vector<std::string>& list = g_state.preset_list;
  list.clear();
  if (file_exists(shader_preset_ref_to_path(kBuiltPresetRef))) list.push_back(kBuiltPresetRef);
  const PresetBuilderState& b = *preset_builder();
  list.insert(list.end(), b.saved_presets.begin(), b.saved_presets.end());
  list.insert(list.end(), b.folder_presets.begin(), b.folder_presets.end());
}

// Splits at spaces, skipping empty pieces, so "CRT  Royale" with two spaces gives "crt" and
// "royale". A null filter gives no words.
std::vector<std::string> shader_filter_words(const char* filter) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = filter ? filter : ""; *p; ++p) {
    if (*p == ' ') {
      if (!word.empty()) words.push_back(lowered(word));
      word.clear();
    } else {
      word += *p;
    }
  }
  if (!word.empty()) words.push_back(lowered(word));
  return words;
}

// Each word must occur somewhere in the text, in any order and also inside a longer word: "roy
// crt" finds "CRT-Royale". The words must already be in lower case.
bool shader_filter_matches(const std::string& text, const std::vector<std::string>& words) {
  if (words.empty()) return true;
  const std::string low = lowered(text);
  for (const std::string& w : words)
    if (low.find(w) == std::string::npos) return false;
  return true;
}

// visible holds indexes into list, and texts runs parallel to it. selected_row counts visible rows
// instead: for list A, B, C with A filtered out and C current, visible is 1, 2 and selected_row is
// 1. If the list repeats the current entry, the first visible one is marked.
ShaderPickerRows shader_picker_rows(const std::vector<std::string>& list, const std::string& current,
                                    ShaderPickerText display, const char* filter) {
  ShaderPickerRows rows;
  const std::vector<std::string> words = shader_filter_words(filter);
  for (size_t i = 0; i < list.size(); ++i) {
    std::string text = display(list[i]);
    if (!shader_filter_matches(text, words)) continue;
    if (rows.selected_row < 0 && !current.empty() && list[i] == current) rows.selected_row = int(rows.visible.size());
    rows.visible.push_back(int(i));
    rows.texts.push_back(std::move(text));
  }
  return rows;
}

std::string shader_picker_row_label(const std::string& entry, const std::string& text, bool mark_failed) {
  if (!mark_failed) return text;
  const std::string path = shader_preset_ref_to_path(entry);
  if (path.empty()) return text;
  shader_probe_results_load();
  const auto& verdicts = shader_verdicts();
  // The key is made from the path, the same form shader_presets_delete uses to erase a verdict.
  const auto it = verdicts.find(shader_preset_ref_from_path(path));
  if (it != verdicts.end() && it->second.kind == probe_failed) return text + "  (failed a test run)";
  return text;
}

int shader_preset_picker(const char* label, const char* preview, char* filter, const std::vector<std::string>& list,
                         const std::string& current, ShaderPickerText display, bool off_row, bool mark_failed) {
  if (!ImGui::BeginCombo(label, preview, ImGuiComboFlags_HeightLarge)) return -1;
  // Asked inside the popup, so it is true just on the frame the list opens. Focus and scroll are
  // set then and don't fight the user's own scrolling later.
  const bool appearing = ImGui::IsWindowAppearing();
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint("##filter", "Filter, e.g. \"crt\" or \"handheld\"", filter, kShaderFilterSize);
  // Built after the filter field, so a typed letter narrows the rows in the same frame.
  const ShaderPickerRows rows = shader_picker_rows(list, current, display, filter);
  int answer = -1;
  if (off_row && ImGui::Selectable("Off", current.empty())) answer = -2;
  if (off_row && current.empty() && appearing) ImGui::SetItemDefaultFocus();
  ImGuiListClipper clipper;
  clipper.Begin(int(rows.visible.size()));
  // 1.86 has no IncludeItemsByIndex; forcing the one row's range does the same.
  if (rows.selected_row >= 0) clipper.ForceDisplayRangeByIndices(rows.selected_row, rows.selected_row + 1);
  while (clipper.Step()) {
    for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
      // Entries with the same display text would otherwise share one id.
      ImGui::PushID(r);
      const int index = rows.visible[size_t(r)];
      const bool selected = r == rows.selected_row;
      const std::string row = shader_picker_row_label(list[size_t(index)], rows.texts[size_t(r)], mark_failed);
      // Answers with the index into list, not the row number, which shifts with the filter.
      if (ImGui::Selectable(row.c_str(), selected)) answer = index;
      if (selected && appearing) {
        ImGui::SetItemDefaultFocus();
        ImGui::SetScrollHereY(0.5f);
      }
      ImGui::PopID();
    }
  }
  ImGui::EndCombo();
  return answer;
}

// With 2 deleted, a trash named "Trash" and "a" left over: "Deleted 2 presets (in the Trash).
// Could not delete a."
std::string shader_delete_message(int count, bool have_trash, const char* trash, const std::string& not_deleted) {
  std::string msg = "Deleted " + std::to_string(count) + (count == 1 ? " preset" : " presets");
  if (count != 0 && have_trash) msg += std::string(" (in the ") + trash + ")";
  msg += ".";
  if (!not_deleted.empty()) msg += " Could not delete " + not_deleted + ".";
  return msg;
}

// Handles each queued reference by itself: one that is refused or whose file stays is named in the
// message, and the rest go on. The lists, verdicts, selection and builder are updated after the
// file is gone, so a failure leaves them matching the disk.
void shader_presets_delete() {
  FrontendState& s = *frontend_state();
  PresetBuilderState& b = *preset_builder();
  // A reference into the preferences, so clearing it below is stored by the save at the end.
  std::string& built_origin = runtime_prefs()->shader_slang_builder_origin;
  int count = 0;
  std::string not_deleted;
  auto refuse = [&](const std::string& ref) {
    if (!not_deleted.empty()) not_deleted += ", ";
    not_deleted += shader_preset_display_name(ref);
  };
  // A copy: the selection below may touch the state the queue lives in.
  const std::vector<std::string> queue = g_state.preset_delete_queue;
  for (const std::string& ref : queue) {
    // Only plain file names in the user folder: "saved:../x" names no preset
    // of the user's and must never reach the file system.
    if (!shader_ref_is_saved(ref) || shader_ref_refused(ref)) {
      refuse(ref);
      continue;
    }
    const std::string path = shader_preset_ref_to_path(ref);
    // Ends a test run of this preset before its file is taken away.
    if (s.shader_probing_ref == ref) shader_preset_stop_test();
    if (!delete_file(path)) {
      refuse(ref);
      continue;
    }
    b.saved_presets.erase(std::remove(b.saved_presets.begin(), b.saved_presets.end(), ref), b.saved_presets.end());
    shader_probe_results_load();
    // Without this, a new preset saved under the same name would show the old one's failed mark.
    if (shader_verdicts().erase(shader_preset_ref_from_path(path)) != 0) shader_probe_results_save();
    if (runtime_prefs()->shader_slang == ref) shader_preset_select("");
    if (built_origin == ref) built_origin.clear();
    // Changed work in the builder is kept and just loses its link to the deleted file; an
    // unchanged document is replaced by opening an empty reference.
    if (b.source_ref == ref) {
      if (b.changed)
        b.source_ref.clear();
      else
        preset_builder_open("");
    }
    ++count;
  }
  // Waits until the loop is done, as it copies from saved_presets.
  shader_preset_list();
  runtime_prefs_save();
  const int have_trash = trash_available();
  s.shader_status_message = shader_delete_message(count, have_trash != 0, trash_name(), not_deleted);
  // Refused references are dropped as well; otherwise the popup would ask about them again.
  g_state.preset_delete_queue.clear();
}
