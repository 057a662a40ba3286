// The preset builder and the preset folder scan.
#include "frontend/preset_builder.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "frontend/frontend_shaders.h"
#include "frontend/frontend_shell.h"
#include "frontend/runtime_prefs.h"
#include "frontend/shader_presets.h"
#include "platform/imgui_compat.h"
#include "shaders/shader_ref.h"

namespace fs = std::filesystem;

// Edits one shader preset in memory and draws the controls for it. preset_builder_section opens
// the document from the selected preset on first use, lets the user change, reorder, add or remove
// passes, and hands the result to preset_builder_save_and_apply (a working copy) or
// preset_builder_save (a named preset). The state is shared in g_builder: edits go through
// preset_builder_mark_changed, which sets "changed" until a save or reopen and "pending" until the
// chain is applied. shader_folder_scan fills the lists of presets and shaders that the section
// offers.
const BuilderChoice kBuilderFilter[3] = {{"Preset default", ""}, {"Nearest", "false"}, {"Linear", "true"}};
// Entry 0 has an empty value, which is what gets stored when the user goes back to the preset's
// default.
const BuilderChoice kBuilderScaleType[4] = {{"Preset default", ""},
                                            {"Source (its input)", "source"},
                                            {"Viewport (the screen)", "viewport"},
                                            {"Absolute (pixels)", "absolute"}};
// The values must be in lower case, because builder_choice_index lowers only the text it compares
// with them.
const BuilderChoice kBuilderWrapMode[5] = {{"Preset default", ""},
                                           {"Clamp to border", "clamp_to_border"},
                                           {"Clamp to edge", "clamp_to_edge"},
                                           {"Repeat", "repeat"},
                                           {"Mirrored repeat", "mirrored_repeat"}};

namespace {

PresetBuilderState g_builder;

constexpr uint64_t kAutoApplyQuietMs = 400;

// Changes only ASCII letters, so the bytes of UTF-8 text pass through untouched whatever the
// locale.
std::string lowered(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

uint64_t now_ms() { return frontend_now_us() / 1000; }

// Returns a reference into the prefs, so assigning to it changes the setting itself;
// runtime_prefs_save must follow to keep it.
std::string& built_origin() { return runtime_prefs()->shader_slang_builder_origin; }

// The error_code overload reports trouble without throwing, and a path that cannot be checked
// counts as absent.
bool path_exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(fs::path(path), ec);
}

// Cuts text that is too long and always terminates it. The size must be at least 1, since size - 1
// would otherwise wrap.
void copy_to_buffer(char* buffer, size_t size, const std::string& text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

void muted(const char* text) { ImGui::TextDisabled("%s", text); }

// A combo over one of the pass tables; the new index, or -1.
int choice_combo(const char* label, const BuilderChoice* table, int count, int current) {
  // Picking the entry that is already current leaves this at -1, so it does not count as an edit.
  int chosen = -1;
  if (ImGui::BeginCombo(label, table[current].label)) {
    for (int i = 0; i < count; ++i) {
      if (ImGui::Selectable(table[i].label, i == current) && i != current) chosen = i;
      if (i == current) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  return chosen;
}

// ImGui drops the character when the callback returns nonzero; this applies to pasted text as well
// as typed.
int alias_filter(ImGuiInputTextCallbackData* data) { return builder_alias_char_allowed(data->EventChar) ? 0 : 1; }

// Makes ref the selected preset after ending any running test. The reload is only requested
// through the two flags; callers must have written the preset file before this.
void stop_test_and_run(const std::string& ref) {
  FrontendState& s = *frontend_state();
  shader_preset_stop_test();
  runtime_prefs()->shader_slang = ref;
  s.shader_reload_pending = true;
  s.shader_reload_picked = true;
}

// Unchecking stores an empty value rather than "false". The changed flag is only ever set, never
// cleared, so several options can share one.
bool pass_option(SlangPass& pass, bool* changed, const char* label, const char* key, const char* tooltip) {
  bool on = builder_option_on(slang_lookup(pass, key));
  const bool clicked = ImGui::Checkbox(label, &on);
  tvx_imgui::TooltipDelayed(tooltip);
  if (clicked) {
    slang_pass_set(pass, key, on ? "true" : "");
    *changed = true;
  }
  return clicked;
}

// The controls of one open pass; true when a value changed.
bool pass_controls(SlangPass& pass) {
  bool changed = false;
  // Storing and flagging go together here, so no control can change the pass without the caller
  // hearing of it.
  auto store = [&](const char* key, const std::string& value) {
    slang_pass_set(pass, key, value);
    changed = true;
  };
  const int filter = choice_combo("Filter", kBuilderFilter, 3, builder_filter_index(slang_lookup(pass, "filter_linear")));
  tvx_imgui::TooltipDelayed("How the next pass samples this pass's output.");
  if (filter >= 0) store("filter_linear", kBuilderFilter[filter].value);

  const int type = choice_combo("Scale Type", kBuilderScaleType, 4,
                                builder_choice_index(kBuilderScaleType, 4, slang_lookup(pass, "scale_type")));
  tvx_imgui::TooltipDelayed("What this pass's output size is relative to. Preset default: its input.");
  if (type >= 0) store("scale_type", kBuilderScaleType[type].value);

  // Read again after the combo above may have stored a new type, so the matching size control
  // appears in the same frame.
  const std::string scale_type = lowered(slang_lookup(pass, "scale_type"));
  if (scale_type == "absolute") {
    int size = builder_absolute_shown(slang_lookup(pass, "scale"));
    if (ImGui::InputInt("Size (pixels)", &size, 1, 16)) store("scale", builder_absolute_stored(size));
  } else if (scale_type.empty()) {
    // With no common type there is no scale field; separate X and Y types are only mentioned, and
    // their values are left alone.
    if (!slang_lookup(pass, "scale_type_x").empty() || !slang_lookup(pass, "scale_type_y").empty())
      muted("Scaled separately in X and Y by its preset (kept as it is).");
  } else {
    // Both size controls use the key "scale". A factor of 1.5 shows as 1 pixel after a switch to
    // Absolute, and the stored text stays 1.5 until the field is edited.
    float scale = builder_scale_shown(slang_lookup(pass, "scale"));
    if (ImGui::InputFloat("Scale", &scale, 0.5f, 1.0f, "%.2f")) store("scale", builder_scale_stored(scale));
  }

  const int wrap = choice_combo("Wrap Mode", kBuilderWrapMode, 5,
                                builder_choice_index(kBuilderWrapMode, 5, slang_lookup(pass, "wrap_mode")));
  tvx_imgui::TooltipDelayed("What the next pass reads outside this pass's output.");
  if (wrap >= 0) store("wrap_mode", kBuilderWrapMode[wrap].value);

  preset_builder_pass_option(pass, &changed, "Float Framebuffer", "float_framebuffer",
                             "Keep this pass's output in floating point.");
  ImGui::SameLine();
  preset_builder_pass_option(pass, &changed, "sRGB Framebuffer", "srgb_framebuffer", "Keep this pass's output in sRGB.");
  ImGui::SameLine();
  preset_builder_pass_option(pass, &changed, "Mipmap Input", "mipmap_input", "Give this pass mipmaps of its input.");

  int mod = builder_frame_count_mod_shown(slang_lookup(pass, "frame_count_mod"));
  if (ImGui::InputInt("Frame Count Mod", &mod, 1, 10)) store("frame_count_mod", builder_frame_count_mod_stored(mod));
  tvx_imgui::TooltipDelayed("The frame count this pass sees wraps at this number (0: never).");

  // Refilled from the pass on every frame; each edit is stored at once, so the pass holds the
  // current text.
  char alias[kBuilderAliasSize];
  copy_to_buffer(alias, sizeof alias, slang_lookup(pass, "alias"));
  if (ImGui::InputText("Alias", alias, sizeof alias, ImGuiInputTextFlags_CallbackCharFilter, alias_filter))
    store("alias", alias);
  tvx_imgui::TooltipDelayed("The name later passes read this pass's output by.");
  return changed;
}

// An entry of the combined list read and merged into the document.
void merge_preset(const std::string& ref, bool front) {
  PresetBuilderState& b = g_builder;
  // Parsed into a preset of its own, so a file that cannot be read leaves the open document as it
  // was.
  SlangPreset other;
  std::string error;
  if (!slang_preset_parse(shader_preset_ref_to_path(ref), other, &error)) {
    b.status = error;
    return;
  }
  slang_preset_insert_passes(&b.document, other, front);
  preset_builder_mark_changed();
}

}  // namespace

// Makes pass_option callable from outside the unnamed namespace.
bool preset_builder_pass_option(SlangPass& pass, bool* changed, const char* label, const char* key,
                                const char* tooltip) {
  return pass_option(pass, changed, label, key, tooltip);
}

PresetBuilderState* preset_builder() { return &g_builder; }

// Replaces everything, the unsaved document and the scanned lists included, with the defaults.
void preset_builder_reset() { g_builder = PresetBuilderState{}; }

// ---- pure parts ------------------------------------------------------------------------------

bool name_less_nocase(const std::string& a, const std::string& b) {
  // Compares byte by byte in lower case. When one name is the start of the other, the shorter
  // comes first: "crt" before "CRT-a". The casts matter because tolower is undefined for negative
  // values.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

// The suffix must be given in lower case, as only the text is lowered. Something has to stand
// before it: a file named just ".slangp" does not match.
bool ends_with_nocase(const char* text, size_t length, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (n >= length) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[length - n + i])) != static_cast<unsigned char>(suffix[i]))
      return false;
  return true;
}

// The picker takes a function that turns an entry into its shown text; shader paths are shown as
// they are.
std::string preset_builder_copy_string(const std::string& entry) { return entry; }

// ImGui takes the ID from the part starting at ###, so the section stays open while the pass count
// in its title changes.
std::string preset_builder_title(size_t passes) {
  char title[96];
  std::snprintf(title, sizeof title, "Edit Preset (%zu pass%s)###slang_builder", passes, passes == 1 ? "" : "es");
  return title;
}

// Turns typed text into a file name without extension, or an empty string when nothing usable is
// left. " a/b:c.slangp " loses the slash and colon, then the outer spaces, then the extension, and
// becomes "abc".
std::string preset_builder_clean_name(const char* save_name) {
  std::string name;
  for (const char* p = save_name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || std::strchr("<>:\"/\\|?*", c)) continue;
    name += char(c);
  }
  // Leading dots must go because shader_folder_scan skips names that start with one, so such a
  // preset would not be listed.
  const size_t first = name.find_first_not_of(" .");
  if (first == std::string::npos) return "";
  name = name.substr(first, name.find_last_not_of(" .") - first + 1);
  // preset_builder_save adds the extension itself; one typed by the user would otherwise appear
  // twice.
  if (ends_with_nocase(name.c_str(), name.size(), ".slangp")) name.resize(name.size() - 7);
  return name;
}

std::string preset_builder_pass_name(const std::string& shader, const std::string& folder) {
  // Works on the path text alone, without touching the disk. With folder /s, /s/crt/a.slang
  // becomes crt/a.slang, while /t/a.slang would start with ".." and is therefore shown in full.
  const std::string rel = path_to_generic_utf8(fs::path(shader).lexically_relative(fs::path(folder)).generic_string());
  if (rel.empty() || rel.rfind("..", 0) == 0) return shader;
  return rel;
}

// The results are positions in kBuilderFilter, so its order must stay as it is. Any text other
// than "true" or "1" counts as Nearest.
int builder_filter_index(const std::string& value) {
  if (value.empty()) return 0;
  const std::string v = lowered(value);
  return (v == "true" || v == "1") ? 2 : 1;
}

// Starts at 1 because entry 0 is the fallback for empty and unknown values. An unknown value shows
// as the default but stays stored until another entry is picked.
int builder_choice_index(const BuilderChoice* table, int count, const std::string& value) {
  const std::string v = lowered(value);
  for (int i = 1; i < count; ++i)
    if (v == table[i].value) return i;
  return 0;
}

// Text without a number reads as 0 and shows as 1; "2.7" shows as 2. The upper bound is applied
// before the cast, so a huge value cannot wrap.
int builder_absolute_shown(const std::string& scale) {
  const long v = std::strtol(scale.c_str(), nullptr, 10);
  return v < 1 ? 1 : int(std::min<long>(v, INT32_MAX));
}

std::string builder_absolute_stored(int value) { return std::to_string(std::max(value, 1)); }

float builder_scale_shown(const std::string& scale) {
  if (scale.empty()) return 1.0f;
  return std::strtof(scale.c_str(), nullptr);
}

std::string builder_scale_stored(float value) {
  // NaN needs its own test because every comparison with it is false. Zero and negative input end
  // up as "0.01".
  if (std::isnan(value) || value < 0.01f) value = 0.01f;
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(value));
  return text;
}

// Empty text reads as 0, the value that stands for no wrapping. Clamping comes first so that the
// cast keeps the sign.
int builder_frame_count_mod_shown(const std::string& value) {
  const long v = std::strtol(value.c_str(), nullptr, 10);
  return int(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// Counterpart of the function above: 0 and below become an empty value, 60 becomes "60".
std::string builder_frame_count_mod_stored(int value) { return value <= 0 ? std::string() : std::to_string(value); }

bool builder_alias_char_allowed(unsigned int c) { return c != ' ' && c != '\t' && c != '"'; }

// Takes "true" in any case and "1"; everything else, empty text included, is off.
bool builder_option_on(const std::string& value) {
  const std::string v = lowered(value);
  return v == "true" || v == "1";
}

// ---- state changes ---------------------------------------------------------------------------

void preset_builder_mark_changed() {
  g_builder.changed = true;
  g_builder.pending = true;
  // Each further edit restarts the quiet time that automatic applying waits for.
  g_builder.last_change_ms = now_ms();
  // Any message from before the edit goes, so a caller with something to report must set status
  // after this call.
  g_builder.status.clear();
}

void preset_builder_open(const std::string& ref) {
  PresetBuilderState& b = g_builder;
  slang_preset_clear(&b.document);
  b.status.clear();
  if (!ref.empty()) {
    std::string error;
    if (!slang_preset_parse(shader_preset_ref_to_path(ref), b.document, &error)) b.status = error;
  }
  // Set even when the preset could not be read; otherwise the section would parse it again on
  // every frame.
  b.opened = true;
  b.pending = false;
  // The working copy is an edit of some other preset. Its remembered origin becomes the source, so
  // the shown name and Undo Changes refer to that preset, and the document counts as changed.
  if (ref == kBuiltPresetRef) {
    b.changed = true;
    b.source_ref = built_origin();
  } else {
    b.changed = false;
    b.source_ref = ref;
  }
  // Suggests a save name from the source: the saved prefix is dropped and only the file's stem is
  // kept, so "crt/foo.slangp" gives "foo".
  std::string rest = b.source_ref;
  if (shader_ref_is_saved(rest)) rest = rest.substr(std::strlen(kSavedPrefix));
  const std::string stem = rest.empty() ? "" : path_to_generic_utf8(fs::path(rest).stem().generic_string());
  copy_to_buffer(b.save_name, sizeof b.save_name, stem);
}

void preset_builder_save_and_apply() {
  PresetBuilderState& b = g_builder;
  std::string error;
  // Written before it is selected, so a failed write leaves the running preset and the pending
  // mark as they were.
  if (!slang_preset_write(shader_preset_ref_to_path(kBuiltPresetRef), b.document, &error)) {
    b.status = error;
    return;
  }
  stop_test_and_run(kBuiltPresetRef);
  // Kept in the prefs so that preset_builder_open can find the source again when it opens the
  // working copy.
  built_origin() = b.source_ref;
  // Only pending ends here. The document still differs from its source, so changed stays set.
  b.pending = false;
  shader_preset_list();
  runtime_prefs_save();
}

// Expects a name already passed through preset_builder_clean_name, since it goes into the ref
// unaltered.
void preset_builder_save(const std::string& name) {
  PresetBuilderState& b = g_builder;
  const std::string ref = std::string(kSavedPrefix) + name + ".slangp";
  const std::string path = shader_preset_ref_to_path(ref);
  // The tuned parameters are added to a copy, so a write that fails leaves the open document
  // untouched.
  SlangPreset copy = b.document;
  for (const auto& [param, value] : runtime_prefs()->shader_param_overrides) {
    char text[32];
    // Nine significant digits are enough to read the same float back.
    std::snprintf(text, sizeof text, "%.9g", double(value));
    slang_preset_set_param(&copy, param, text);
  }
  std::string error;
  if (path.empty()) {
    b.status = "could not write " + ref;
    return;
  }
  if (!slang_preset_write(path, copy, &error)) {
    b.status = error;
    return;
  }
  stop_test_and_run(ref);
  // Cleared only once the write has succeeded, because the saved file now carries these values.
  runtime_prefs()->shader_param_overrides.clear();
  // The saved preset becomes the new source, and with changed cleared Undo Changes has nothing to
  // go back from.
  b.source_ref = ref;
  b.changed = false;
  b.pending = false;
  b.status = "Saved " + path + ".";
  // Overwriting a preset finds its ref here already; a new one is added and sorted in without
  // another folder scan.
  if (std::find(b.saved_presets.begin(), b.saved_presets.end(), ref) == b.saved_presets.end()) {
    b.saved_presets.push_back(ref);
    std::sort(b.saved_presets.begin(), b.saved_presets.end(), name_less_nocase);
    shader_preset_list();
  }
  runtime_prefs_save();
}

bool preset_builder_auto_apply_step(uint64_t now, bool widget_active) {
  const PresetBuilderState& b = g_builder;
  // An active widget, such as a field being typed in, holds the apply back; an empty document is
  // not applied automatically.
  if (!b.auto_apply || !b.pending || b.document.passes.empty() || widget_active) return false;
  // The first test keeps the unsigned subtraction from wrapping if the clock reads earlier than
  // the change. After an edit at 1000 ms, 1399 still waits and 1400 applies.
  if (now < b.last_change_ms || now - b.last_change_ms < kAutoApplyQuietMs) return false;
  preset_builder_save_and_apply();
  return true;
}

bool preset_builder_is_on() {
  const PresetBuilderState& b = g_builder;
  const std::string& selected = runtime_prefs()->shader_slang;
  // The working copy matches the document only while no edit is waiting. Any other selection
  // counts only if it is the source and the document is unchanged.
  if (selected == kBuiltPresetRef) return !b.pending;
  if (!b.changed && !b.source_ref.empty()) return selected == b.source_ref;
  return false;
}

// ---- the folder scan -------------------------------------------------------------------------

void shader_folder_scan() {
  PresetBuilderState& b = g_builder;
  b.folder_presets.clear();
  b.folder_shaders.clear();
  b.saved_presets.clear();
  // Remembered because the listed names are relative to it; the section joins them to this folder,
  // not to whatever the setting says later.
  b.scanned_folder = shader_folder();
  b.scanned = true;

  const fs::path root(b.scanned_folder);
  std::error_code ec;
  // Errors land in ec instead of being thrown. A folder that cannot be opened gives empty lists,
  // and an error on the way keeps what was found so far.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    if (name.rfind('.', 0) == 0) {
      std::error_code dir_ec;
      // Must happen before the iterator moves on, or the walk would go down into the hidden
      // folder.
      if (entry.is_directory(dir_ec)) it.disable_recursion_pending();
      continue;
    }
    std::error_code file_ec;
    // Uses an error code of its own, so one unreadable entry is skipped without ending the whole
    // walk.
    if (!entry.is_regular_file(file_ec)) continue;
    const std::string rel = path_to_generic_utf8(entry.path().lexically_relative(root).generic_string());
    if (ends_with_nocase(name.c_str(), name.size(), ".slangp"))
      b.folder_presets.push_back(rel);
    else if (ends_with_nocase(name.c_str(), name.size(), ".slang"))
      b.folder_shaders.push_back(rel);
  }

  std::error_code list_ec;
  // Looks at the top level of the user's folder only; these entries get the saved prefix, which
  // tells them from presets in the shader folder.
  fs::directory_iterator user(fs::path(shader_user_preset_dir()), list_ec);
  for (; !list_ec && user != fs::directory_iterator(); user.increment(list_ec)) {
    const std::string name = user->path().filename().string();
    if (name.empty() || name[0] == '.' || !ends_with_nocase(name.c_str(), name.size(), ".slangp")) continue;
    b.saved_presets.push_back(kSavedPrefix + name);
  }

  std::sort(b.folder_presets.begin(), b.folder_presets.end(), name_less_nocase);
  std::sort(b.folder_shaders.begin(), b.folder_shaders.end(), name_less_nocase);
  std::sort(b.saved_presets.begin(), b.saved_presets.end(), name_less_nocase);
  // Comes last, when all three lists are complete and sorted.
  shader_preset_list();
}

// ---- the section -----------------------------------------------------------------------------

void preset_builder_section() {
  PresetBuilderState& b = g_builder;
  if (!b.opened) preset_builder_open(runtime_prefs()->shader_slang);

  const std::string title = preset_builder_title(b.document.passes.size());
  const bool request = b.open_request;
  // Applies to the next item, so it has to come before the TreeNode call.
  if (request) ImGui::SetNextItemOpen(true);
  const bool open = ImGui::TreeNode(title.c_str());
  // Asked again on the next frame, when the scroll limit knows the opened
  // section (see the shader presets section).
  if (request) {
    b.open_request = false;
    b.scroll_frames = 2;
  }
  // A request sets this to 2, which scrolls on this frame and the following one.
  if (b.scroll_frames > 0) {
    ImGui::SetScrollHereY(0.0f);
    --b.scroll_frames;
  }
  // A closed node needs no TreePop, and the wrap position has not been pushed yet, so returning
  // here keeps ImGui's stacks balanced.
  if (!open) return;
  ImGui::PushTextWrapPos(0.0f);

  if (!b.source_ref.empty())
    ImGui::Text("Editing: %s%s", shader_preset_display_name(b.source_ref).c_str(), b.changed ? ", changed" : "");
  else
    ImGui::Text("Editing: a preset of your own%s", b.document.passes.empty() ? "" : " (not saved)");
  muted("The passes of the preset you pick. Change their settings, reorder or remove them, or add shader passes and "
        "whole presets. Changes run as a copy, so the preset's own file stays as it is until you save.");

  ImGui::BeginDisabled(!(b.changed && !b.source_ref.empty()));
  if (ImGui::Button("Undo Changes")) {
    // A copy, so the argument stays intact even if the call ends up rewriting source_ref.
    const std::string source = b.source_ref;
    shader_preset_select(source);
  }
  ImGui::EndDisabled();
  tvx_imgui::TooltipDelayed("Go back to the preset as it is saved.", true);
  ImGui::SameLine();
  if (ImGui::Button("Start Empty")) {
    slang_preset_clear(&b.document);
    // Without a source the chain counts as the user's own, and Undo Changes is disabled.
    b.source_ref.clear();
    b.save_name[0] = '\0';
    preset_builder_mark_changed();
  }
  tvx_imgui::TooltipDelayed("Remove every pass, to build a chain from nothing.");

  // Moves and removals wait until the list is drawn.
  int swap_a = -1, swap_b = -1, remove = -1;
  const int count = int(b.document.passes.size());
  for (int k = 0; k < count; ++k) {
    SlangPass& pass = b.document.passes[size_t(k)];
    // The rows use the same labels, so the position is what keeps their ImGui IDs apart.
    ImGui::PushID(k);
    ImGui::BeginDisabled(k == 0);
    if (ImGui::ArrowButton("##up", ImGuiDir_Up)) swap_a = k - 1, swap_b = k;
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(k == count - 1);
    if (ImGui::ArrowButton("##down", ImGuiDir_Down)) swap_a = k, swap_b = k + 1;
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Remove")) remove = k;
    ImGui::SameLine();
    const std::string name = preset_builder_pass_name(pass.shader, b.scanned_folder);
    std::error_code ec;
    const fs::file_status st = fs::status(fs::path(pass.shader), ec);
    // Only adds a note to the row; the pass can still be edited, moved or removed.
    const bool missing = ec || st.type() == fs::file_type::not_found;
    if (ImGui::TreeNode("##pass", "%d. %s%s", k + 1, name.c_str(), missing ? "  (file missing)" : "")) {
      if (pass_controls(pass)) preset_builder_mark_changed();
      ImGui::TreePop();
    }
    ImGui::PopID();
  }
  // Down on row 1 gives the pair 1 and 2. The buttons at both ends are disabled, so neither index
  // leaves the list.
  if (swap_a >= 0) {
    std::swap(b.document.passes[size_t(swap_a)], b.document.passes[size_t(swap_b)]);
    preset_builder_mark_changed();
  }
  if (remove >= 0) {
    b.document.passes.erase(b.document.passes.begin() + remove);
    preset_builder_mark_changed();
  }
  if (b.document.passes.empty()) muted("No passes yet: add a shader pass or a whole preset below.");

  const int shader = shader_preset_picker("Add Shader Pass", "Pick a .slang shader...", b.add_shader_filter,
                                          b.folder_shaders, "", preset_builder_copy_string, false, false);
  if (shader >= 0) {
    SlangPass pass;
    // The list holds names relative to the scanned folder, while a pass needs the joined path.
    pass.shader = path_to_generic_utf8((fs::path(b.scanned_folder) / b.folder_shaders[size_t(shader)]).generic_string());
    b.document.passes.push_back(std::move(pass));
    preset_builder_mark_changed();
  }
  const std::vector<std::string>& list = shader_presets_state()->preset_list;
  const int append = shader_preset_picker("Append Preset", "Add a preset's passes after these...", b.append_filter,
                                          list, "", shader_preset_display_name, false, false);
  if (append >= 0) merge_preset(list[size_t(append)], false);
  const int prepend = shader_preset_picker("Prepend Preset", "Put a preset's passes first...", b.prepend_filter, list,
                                           "", shader_preset_display_name, false, false);
  if (prepend >= 0) merge_preset(list[size_t(prepend)], true);

  ImGui::Spacing();
  const bool on = preset_builder_is_on();
  ImGui::Checkbox("Apply Changes Automatically", &b.auto_apply);
  tvx_imgui::TooltipDelayed(
      "Load the chain a moment after each change. Each one compiles in the\nbackground first; the current look stays "
      "until it is ready.");
  ImGui::SameLine();
  ImGui::BeginDisabled(on || b.document.passes.empty());
  if (ImGui::Button("Apply")) preset_builder_save_and_apply();
  ImGui::EndDisabled();

  // Runs after the edit controls, so a change made in this frame is already seen and restarts the
  // wait.
  preset_builder_auto_apply_step(now_ms(), ImGui::IsAnyItemActive());

  // A waiting edit is mentioned first, as it matters more than whether the chain is on.
  if (b.pending && !b.document.passes.empty())
    muted("Not applied yet.");
  else if (on && b.changed)
    muted("Your changes are on, not saved yet.");
  else if (!on && !b.document.passes.empty())
    muted("Not on now: Apply turns this chain on.");

  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.5f);
  ImGui::InputTextWithHint("##save_name", "Name to save it under", b.save_name, sizeof b.save_name);
  ImGui::SameLine();
  // The field keeps the text as typed; the cleaned name decides the button's label, whether it is
  // enabled and where the file goes.
  const std::string name = preset_builder_clean_name(b.save_name);
  const bool exists =
      !name.empty() && path_exists(shader_preset_ref_to_path(std::string(kSavedPrefix) + name + ".slangp"));
  ImGui::BeginDisabled(name.empty() || b.document.passes.empty());
  // Both labels share the ID after ###, so the button stays the same item when its text switches
  // during typing.
  if (ImGui::Button(exists ? "Overwrite Preset###save_preset" : "Save Preset###save_preset"))
    preset_builder_save(name);
  ImGui::EndDisabled();

  ImGui::TextDisabled("Presets are saved to %s (a folder's own presets are never overwritten) and are listed first "
                      "under Preset.",
                      shader_user_preset_dir().c_str());
  if (!b.status.empty()) ImGui::TextWrapped("%s", b.status.c_str());
  ImGui::PopTextWrapPos();
  ImGui::TreePop();
}
