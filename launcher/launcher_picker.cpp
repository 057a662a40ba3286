/*
 * Gets a path from the user, through the desktop's file dialog or a browser drawn with Dear ImGui,
 * and passes it on according to the request's kind. picker_request tries the desktop first and
 * turns to the built-in browser when no dialog could be shown. Both routes end in
 * picker_dispatch_result, which reads the kind from the one shared browser state, so that state
 * matters even when the browser stays closed. For the built-in route, picker_open_builtin fills
 * the state and the modal is drawn from it frame by frame until a choice or a cancel closes it.
 * Disc indexes and result handlers must be set before the result arrives.
 */
#include "launcher/launcher_picker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/launcher_emoji.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "platform/file_dialog.h"
#include "platform/imgui_compat.h"

namespace fs = std::filesystem;

namespace {

// window_id is a Dear ImGui name: the part before "##" is shown, while the whole string identifies
// the popup.
struct KindText {
  const char* title;
  const char* window_id;
  const char* error;
};

// Indexed by PickerRequestKind, so the rows must stay in the order of the kind values 0 to 3.
// Kinds 0 and 3 share one popup id.
constexpr KindText kKinds[] = {
    {"Select game file", "Select game file##builtin", "Select an existing file matching this game's file types."},
    {"Select BIOS file", "Select BIOS file##builtin", "Select an existing BIOS image (.bin / .rom)."},
    {"Select toolchain zip", "Select toolchain zip##builtin", "Select an existing toolchain .zip archive."},
    {"Select game file", "Select game file##builtin", "Select an existing file matching this game's file types."},
};

// A kind outside 0 to 3 gets the game file texts instead of reading past the table.
const KindText& kind_text(PickerRequestKind kind) { return kKinds[(kind >= 0 && kind <= 3) ? kind : 0]; }

BuiltinBrowserState* g_browser = nullptr;
int g_pending_disc = -1;
// Indexed by kind. Only entries 1 and 2 can be set; the other kinds are handled directly in
// picker_dispatch_result.
PickerResultFn g_handlers[3] = {nullptr, nullptr, nullptr};
// The native route's answer: a path that does not fit counts as cancelled.
char g_native_result[512];

constexpr const char* kRefusedLine1 = "That file type is not allowed for this picker.";
constexpr const char* kRefusedLine2 =
    "Choose a file that matches the filter. For a console whose games come on discs, select the .cue sheet.";

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void copy_field(char* dst, size_t cap, const std::string& src) { launcher_copy_text(dst, cap, src.c_str()); }

// The error_code overload keeps a missing or unreadable path from throwing; it simply counts as no
// file. Links are followed.
bool is_file(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(fs::path(p), ec);
}

bool is_folder(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(fs::path(p), ec);
}

std::string working_folder() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  return ec ? std::string(".") : cwd.string();
}

std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The start when there is no earlier file to return to: the folder holding KOVEL_APPIMAGE_PATH,
// then HOME, then the working folder. HOME is not checked here, because picker_open_builtin
// replaces a candidate that is not a folder.
std::string fallback_folder() {
  const std::string app = env_text("KOVEL_APPIMAGE_PATH");
  if (!app.empty()) {
    std::error_code ec;
    const fs::path parent = fs::path(app).parent_path();
    const fs::file_status st = fs::status(parent, ec);
    // A parent whose status cannot be read has type none and a missing one not_found; both move on
    // to HOME.
    if (!parent.empty() && st.type() != fs::file_type::none && st.type() != fs::file_type::not_found)
      return parent.string();
  }
  const char* home = std::getenv("HOME");
  if (home) return home;
  return working_folder();
}

// May return a file or a folder; picker_open_builtin tells them apart. A game request prefers the
// current game, then KOVEL_DISC_HINT, and a firmware request its configured file, but only while
// those files exist.
std::string start_candidate(const LauncherModel* m, PickerRequestKind kind) {
  const std::string hint = env_text("KOVEL_DISC_HINT");
  if (kind == kPickerGame) {
    if (m && m->game_path[0] && is_file(m->game_path)) return m->game_path;
    if (is_file(hint)) return hint;
    return fallback_folder();
  }
  if (kind == kPickerFirmware && m && is_file(m->settings.firmware_path)) return m->settings.firmware_path;
  return fallback_folder();
}

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters pass through untouched and the
// locale plays no part.
std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Trailing slashes go first, because parent_path of "/games/" is "/games" and Up would seem to do
// nothing; "/games" gives "/". The size check keeps the root itself from becoming empty.
std::string parent_of(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return fs::path(f).parent_path().string();
}

void list_folder(BuiltinBrowserState& b, std::vector<BrowserEntry>* out) {
  std::error_code ec;
  fs::directory_iterator it(fs::path(b.folder), fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    // This runs on every drawn frame, so a message already showing, such as the one for a mistyped
    // folder, is kept rather than replaced.
    if (!b.error[0]) launcher_copy_text(b.error, sizeof b.error, "Unable to open this folder.");
    return;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code st_ec;
    const fs::file_status st = it->status(st_ec);  // follows links
    // An entry whose status cannot be read is left out without ending the listing.
    if (st_ec) continue;
    BrowserEntry e;
    e.path = it->path().string();
    e.is_directory = fs::is_directory(st);
    // Folders skip the filter, otherwise a pattern such as "*.cue" would leave no way to navigate.
    if (e.is_directory || picker_filter_match(e.path.c_str())) out->push_back(std::move(e));
  }
  std::sort(out->begin(), out->end(), picker_entry_less);
}

// A path field drawn over the shown form of `path` (see emoji_shown_text):
// the path's own bytes change only when the user edits the field, and then
// come back from the shown text with every glyph and stand-in restored.
// An Enter on an unedited field leaves the path alone, even where its shown
// form was cut to fit the field.
bool path_field(const char* id, char* path, size_t size, ImGuiInputTextFlags flags) {
  char shown[kEmojiRestoreSize], before[kEmojiRestoreSize];
  const size_t n = std::min(size, sizeof shown);
  emoji_shown_text(path, shown, n);
  // Kept to tell a real edit from a mere Enter, since the shown text may differ from the path even
  // when nothing was typed.
  std::memcpy(before, shown, n);
  // However the field is entered (Return, a click), its whole text is
  // selected first: typing always starts a new path.
  if (!ImGui::InputText(id, shown, n, flags | ImGuiInputTextFlags_AutoSelectAll)) return false;
  if (std::strcmp(shown, before) != 0) emoji_restore_shown_text(shown, path, size);
  return true;
}

void close_browser(BuiltinBrowserState& b, bool in_popup) {
  b.open = false;
  if (in_popup) ImGui::CloseCurrentPopup();
}

}  // namespace

// Calling it again changes nothing. The object stays at one address for good, and later requests
// assign over it, so references held during a draw remain valid.
void file_picker_static_init() {
  if (!g_browser) g_browser = new BuiltinBrowserState();
}

BuiltinBrowserState* picker_browser() {
  file_picker_static_init();
  return g_browser;
}

bool picker_native_available() { return file_dialog_available() != 0; }

// No patterns at all accepts everything, but a list holding only null or empty patterns accepts
// nothing.
bool picker_native_accepts(const char* path, const char* const* patterns, int count) {
  if (!patterns || count <= 0) return true;
  // The dot is sought in the file name alone, so one in a folder name is not taken for an
  // extension.
  const char* name = launcher_path_file_name(path);
  const char* dot = std::strrchr(name, '.');
  for (int i = 0; i < count; ++i) {
    const char* p = patterns[i];
    if (!p || !*p) continue;
    if (std::strcmp(p, "*") == 0 || std::strcmp(p, "*.*") == 0) return true;
    // p + 1 drops only the star, so both sides keep their dot: "Game.CUE" against "*.cue" compares
    // ".CUE" with ".cue".
    if (p[0] == '*' && p[1] == '.' && p[2] && dot && launcher_str_ieq(dot, p + 1)) return true;
  }
  return false;
}

namespace {

int native_dialog(int dialog_kind, const char* title, const char* const* patterns, int count,
                  const char* description, char* out, size_t size) {
  FileDialogRequest r;
  r.kind = dialog_kind;
  r.title = title;
  r.patterns = count > 0 ? patterns : nullptr;
  r.pattern_count = count > 0 ? count : 0;
  r.description = description;
  return file_dialog_run(r, out, size);
}

}  // namespace

// Unlike picker_open_file, this reports a dialog that could not be shown as 0, the same as a
// cancel.
int picker_open_game_file(char* out, size_t size) {
  if (!out || size == 0) return 0;
  return native_dialog(kFileDialogOpen, "Select game file", nullptr, 0, nullptr, out, size) == 1 ? 1 : 0;
}

bool picker_select_folder(const char* title, char* out, size_t size) {
  if (!out || size == 0) return false;
  const char* t = (title && *title) ? title : "Select folder";
  return native_dialog(kFileDialogFolder, t, nullptr, 0, nullptr, out, size) == 1;
}

int picker_open_file(const char* title, const char* const* patterns, int count, const char* description, char* out,
                     size_t size) {
  if (!out || size == 0) return -1;
  const char* t = (title && *title) ? title : "Select file";
  const int rc = native_dialog(kFileDialogOpen, t, patterns, count, description, out, size);
  // Passes 0 and -1 on unchanged: picker_request needs the difference to decide whether to open
  // the built-in browser.
  if (rc != 1) return rc;
  if (picker_native_accepts(out, patterns, count)) return 1;
  const std::string text = std::string(kRefusedLine1) + "\n" + kRefusedLine2;
  file_dialog_warning(t, text.c_str());
  // The refused path is cleared so a caller that looks only at the buffer does not pick it up.
  out[0] = '\0';
  return 0;
}

bool picker_open_file_ok(const char* title, const char* const* patterns, int count, const char* description,
                         char* out, size_t size) {
  return picker_open_file(title, patterns, count, description, out, size) == 1;
}

int picker_save_file(const char* title, const char* const* patterns, int count, const char* description, char* out,
                     size_t size) {
  if (!out || size == 0) return 0;
  const char* t = (title && *title) ? title : "Save file";
  return native_dialog(kFileDialogSave, t, patterns, count, description, out, size) == 1 ? 1 : 0;
}

void picker_set_pending_disc(int index) { g_pending_disc = index < 0 ? -1 : index; }
int picker_pending_disc() { return g_pending_disc; }

void picker_set_result_handler(PickerRequestKind kind, PickerResultFn fn) {
  // The check also guards the array: kPickerDiscSlot is 3, one past the last entry.
  if (kind == kPickerFirmware || kind == kPickerToolchain) g_handlers[kind] = fn;
}

void picker_request(LauncherModel* m, PickerRequestKind kind, const char* title, const char* const* patterns,
                    int count, const char* description, bool inline_form) {
  if (picker_native_available()) {
    const int rc = picker_open_file(title, patterns, count, description, g_native_result, sizeof g_native_result);
    if (rc == 1) {
      // The dispatch takes the kind from the browser state, so it has to be stored even though the
      // browser was not used.
      picker_browser()->kind = kind;
      picker_dispatch_result(m, g_native_result);
      return;
    }
    // A cancel or a refused file ends the request. Only -1, no dialog shown, goes on to the
    // built-in browser.
    if (rc == 0) return;
  }
  picker_open_builtin(m, kind, title, patterns, count, description, inline_form);
}

void picker_open_builtin(LauncherModel* m, PickerRequestKind kind, const char* title, const char* const* patterns,
                         int count, const char* description, bool inline_form) {
  BuiltinBrowserState& b = *picker_browser();
  // Starts from a fresh state, so no folder, error or pattern of an earlier request carries over.
  b = BuiltinBrowserState();
  b.open = true;
  b.kind = kind;
  b.inline_form = inline_form;
  launcher_copy_text(b.title, sizeof b.title, (title && *title) ? title : kind_text(kind).title);
  for (int i = 0; patterns && i < count; ++i)
    if (patterns[i]) b.patterns.push_back(patterns[i]);
  if (description) b.description = description;

  std::string candidate = start_candidate(m, kind);
  if (is_file(candidate)) {
    copy_field(b.selected, sizeof b.selected, candidate);
    candidate = fs::path(candidate).parent_path().string();
  }
  // A bare file name has an empty parent, which is not a folder, so the browser then opens in the
  // working folder.
  copy_field(b.folder, sizeof b.folder, is_folder(candidate) ? candidate : working_folder());
  // The focus on the list, not in the File field: Escape closes at once,
  // and a path is typed only once the field is entered.
  b.focus_list = true;
}

void picker_dispatch_result(LauncherModel* m, const char* path) {
  if (!m || !path) return;
  const PickerRequestKind kind = picker_browser()->kind;
  switch (kind) {
    case kPickerFirmware:
    case kPickerToolchain:
      if (g_handlers[kind]) g_handlers[kind](m, path);
      break;
    case kPickerDiscSlot: {
      const int index = g_pending_disc;
      // Cleared before the call, so one index serves one result. A result that finds no index set
      // is dropped.
      g_pending_disc = -1;
      if (index >= 0) launcher_set_disc_path(m, index, path);
      break;
    }
    default:
      launcher_select_media(m, path);
      break;
  }
}

// Checks the built-in browser's own patterns, for the listing and again for the final choice. A
// leading star makes the rest a required ending: "*.cue" accepts "Disc 1.CUE". Further stars are
// taken literally, and a pattern without a leading star must equal the whole name. Case is ignored
// for ASCII letters.
bool picker_filter_match(const char* path) {
  const BuiltinBrowserState& b = *picker_browser();
  if (b.patterns.empty()) return true;
  const std::string name = lower_ascii(fs::path(path ? path : "").filename().string());
  for (const std::string& raw : b.patterns) {
    const std::string p = lower_ascii(raw);
    if (p.empty() || p == "*" || p == "*.*") return true;
    if (p[0] == '*') {
      const std::string rest = p.substr(1);
      if (name.size() >= rest.size() && name.compare(name.size() - rest.size(), rest.size(), rest) == 0) return true;
    } else if (name == p) {
      return true;
    }
  }
  return false;
}

// A strict ordering, as std::sort requires: folders first, then names without regard to ASCII
// case. "Game" and "game" count as equivalent, so their relative order is not fixed.
bool picker_entry_less(const BrowserEntry& a, const BrowserEntry& b) {
  if (a.is_directory != b.is_directory) return a.is_directory;
  const std::string na = lower_ascii(fs::path(a.path).filename().string());
  const std::string nb = lower_ascii(fs::path(b.path).filename().string());
  return na < nb;  // byte order; a prefix sorts first
}

// Tries a match from each position of the text; reaching the needle's end means it was found, so
// "Disc One" contains "ONE". An empty needle counts as not found.
int str_icontains(const char* text, const char* needle) {
  if (!text || !needle || !*needle) return 0;
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  for (const char* s = text; *s; ++s) {
    size_t i = 0;
    while (needle[i] && s[i] && fold(s[i]) == fold(needle[i])) ++i;
    if (!needle[i]) return 1;
  }
  return 0;
}

const char* picker_window_id(PickerRequestKind kind) { return kind_text(kind).window_id; }

void modal_file_browser(LauncherModel* m, const LauncherTheme& t, bool in_popup) {
  BuiltinBrowserState& b = *picker_browser();
  // Escape while a path is being edited only ends the edit (Dear ImGui's
  // own); otherwise it closes the browser as Cancel does.
  const bool editing = ImGui::GetActiveID() != 0;
  ImGui::TextColored(vec(t.accent), "%s", b.title);
  ImGui::TextColored(vec(t.text_dim), "%s", ui_text("Built-in browser (no desktop file-picker service required)"));
  if (!b.description.empty()) ImGui::TextColored(vec(t.text_dim), "Showing: %s", b.description.c_str());
  ImGui::Dummy(ImVec2(0, 6));

  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(ui_text("Folder"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(500.0f);
  if (path_field("##builtin_picker_directory", b.folder, sizeof b.folder, ImGuiInputTextFlags_EnterReturnsTrue)) {
    // The typed folder is already stored at this point, valid or not. If it is wrong, the listing
    // below fails too and leaves this message standing.
    if (is_folder(b.folder)) b.error[0] = '\0';
    else launcher_copy_text(b.error, sizeof b.error, "That folder does not exist or cannot be opened.");
  }
  if (ImGui::Button(ui_text("Up"), ImVec2(82, 30))) {
    const std::string parent = parent_of(b.folder);
    if (!parent.empty()) {
      copy_field(b.folder, sizeof b.folder, parent);
      b.selected[0] = b.error[0] = '\0';
    }
  }
  ImGui::SameLine();
  if (ImGui::Button(ui_text("Home"), ImVec2(82, 30))) {
    const char* home = std::getenv("HOME");
    if (home) {
      launcher_copy_text(b.folder, sizeof b.folder, home);
      b.selected[0] = b.error[0] = '\0';
    }
  }

  // Read from disk again on each draw, after the Folder field, Up and Home, so their change shows
  // in the same frame.
  std::vector<BrowserEntry> entries;
  list_folder(b, &entries);
  // Flattened, so the arrows move between the entries and the fields
  // around them as between any other controls.
  tvx_imgui::BeginChild("##builtin_picker_entries", ImVec2(ImGui::GetContentRegionAvail().x, 300),
                        tvx_imgui::ChildFlags_Border | tvx_imgui::ChildFlags_NavFlattened);
  std::string clicked_folder;
  bool first_entry = true;
  // The entry to take the focus: the chosen file's when it is listed (as a
  // combo list opens on its value), else the first.
  bool selected_listed = false;
  for (const BrowserEntry& e : entries) selected_listed = selected_listed || (!e.is_directory && e.path == b.selected);
  for (const BrowserEntry& e : entries) {
    char name[1024];
    emoji_shown_text(fs::path(e.path).filename().c_str(), name, sizeof name);
    // The full path after "##" is hidden but makes the id unique, even when two names have the
    // same shown form.
    const std::string label = (e.is_directory ? std::string("[Folder] ") + name : std::string(name)) + "##" + e.path;
    const bool highlighted = !e.is_directory && e.path == b.selected;
    const bool picked = ImGui::Selectable(label.c_str(), highlighted, ImGuiSelectableFlags_AllowDoubleClick);
    // Not on the frame the list appears: the dialog then makes its own
    // first choice, which would undo this one.
    if (b.focus_list && !ImGui::IsWindowAppearing() && (selected_listed ? highlighted : first_entry)) {
      b.focus_list = false;
      // GetItemID refers to the last item drawn, so this must stay after the Selectable with no
      // other item between.
      ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
      if (first_entry) ImGui::SetScrollY(0.0f);
      else ImGui::SetScrollHereY(0.5f);
    }
    first_entry = false;
    // Picking a folder opens it, while picking a file only fills the File field; nothing is
    // dispatched until the button below is pressed.
    if (picked) {
      if (e.is_directory) {
        clicked_folder = e.path;
      } else {
        copy_field(b.selected, sizeof b.selected, e.path);
        b.error[0] = '\0';
      }
    }
  }
  ImGui::EndChild();
  if (first_entry) b.focus_list = false;  // an empty folder: the focus stays where it is
  // Applied after the loop, so the entries on screen belong to one folder for the whole frame; the
  // new one is listed on the next draw.
  if (!clicked_folder.empty()) {
    copy_field(b.folder, sizeof b.folder, clicked_folder);
    b.selected[0] = b.error[0] = '\0';
    b.focus_list = true;
  }

  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(ui_text("File"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1.0f);
  // Without EnterReturnsTrue, edits reach the path as they are typed, so the button needs no Enter
  // first.
  path_field("##builtin_picker_selected", b.selected, sizeof b.selected, 0);
  if (b.error[0]) ImGui::TextColored(vec(t.warn), "%s", b.error);
  ImGui::Dummy(ImVec2(0, 6));

  if (ImGui::Button(ui_text("Use selected file"), ImVec2(180, 34))) {
    // Checked here as well as in the listing, because the path may have been typed or the file
    // removed since it was picked.
    if (is_file(b.selected) && picker_filter_match(b.selected)) {
      // Copied and closed before the dispatch: a handler that opens the browser again resets the
      // state holding this path, and a later close would undo that opening.
      const std::string chosen = b.selected;
      close_browser(b, in_popup);
      picker_dispatch_result(m, chosen.c_str());
    } else {
      launcher_copy_text(b.error, sizeof b.error, kind_text(b.kind).error);
    }
  }
  ImGui::SameLine();
  // editing was sampled before the fields were drawn, because a field handles Escape itself and
  // may no longer be active by now.
  const bool escape = in_popup && !editing && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
                      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  if (ImGui::Button(ui_text("Cancel"), ImVec2(110, 34)) || (escape && b.open)) close_browser(b, in_popup);
}

void launcher_draw_browser_modal(LauncherModel* m, const LauncherTheme& t) {
  BuiltinBrowserState& b = *picker_browser();
  if (!b.open || b.inline_form) return;
  const char* id = picker_window_id(b.kind);
  // The state's open flag drives the popup, so setting it is enough to make the window appear on
  // the next draw.
  if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(720, 0));
  if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize)) return;
  // Auto-resize follows the content rather than the size set above, so this empty item holds the
  // width: with a padding of 8 it is 704 wide, and 704 + 16 gives 720.
  ImGui::Dummy(ImVec2(720 - 2 * ImGui::GetStyle().WindowPadding.x, 0));
  modal_file_browser(m, t, true);
  ImGui::EndPopup();
}
