// File and folder requests of the launcher's pages: the desktop's dialogs
// when it has them (platform/file_dialog.h), else the built-in browser drawn
// with Dear ImGui. A request's kind decides where the chosen path goes, the
// browser's titles and error text, and the folder it starts in. Paths are
// UTF-8 throughout.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;

using PickerRequestKind = int32_t;
constexpr PickerRequestKind kPickerGame = 0;
constexpr PickerRequestKind kPickerFirmware = 1;
constexpr PickerRequestKind kPickerToolchain = 2;
constexpr PickerRequestKind kPickerDiscSlot = 3;

struct BuiltinBrowserState {
  bool open = false;
  bool inline_form = false;
  // The browser opened or a folder was opened: the next draw puts the focus
  // on the list, on the chosen file's entry when it is listed, else on the
  // first entry (an empty folder leaves the focus where it is).
  bool focus_list = false;
  PickerRequestKind kind = kPickerGame;
  char title[96] = "Select game file";
  char folder[1024] = "";
  char selected[1024] = "";
  char error[256] = "";
  std::vector<std::string> patterns;
  std::string description;
};

// Creates the browser state (closed) at start-up.
void file_picker_static_init();
BuiltinBrowserState* picker_browser();

// ---- Native dialogs ----
bool picker_native_available();
int picker_open_game_file(char* out, size_t size);
bool picker_select_folder(const char* title, char* out, size_t size);
// -1 without an output buffer or when no dialog could be shown; 0 cancelled
// or refused by the filter (a warning box says so); 1 accepted.
int picker_open_file(const char* title, const char* const* patterns, int count, const char* description, char* out,
                     size_t size);
bool picker_open_file_ok(const char* title, const char* const* patterns, int count, const char* description,
                         char* out, size_t size);
int picker_save_file(const char* title, const char* const* patterns, int count, const char* description, char* out,
                     size_t size);
// The filter check of a native answer: extension of the file name against
// "*.ext" patterns, case ignored; "*" and "*.*" accept anything.
bool picker_native_accepts(const char* path, const char* const* patterns, int count);

// ---- Requests whose result goes to a model handler ----
void picker_request(LauncherModel* m, PickerRequestKind kind, const char* title, const char* const* patterns,
                    int count, const char* description, bool inline_form);
void picker_open_builtin(LauncherModel* m, PickerRequestKind kind, const char* title, const char* const* patterns,
                         int count, const char* description, bool inline_form);
void picker_dispatch_result(LauncherModel* m, const char* path);
// The disc slot a kind-3 request fills; -1 none. Reset after each result.
void picker_set_pending_disc(int index);
int picker_pending_disc();
// Handlers of the firmware (kind 1) and toolchain (kind 2) results, set by
// the features that own them; null drops the result.
using PickerResultFn = void (*)(LauncherModel* m, const char* path);
void picker_set_result_handler(PickerRequestKind kind, PickerResultFn fn);

// The browser's body; the run loop calls it inside its modal (in_popup).
void modal_file_browser(LauncherModel* m, const LauncherTheme& theme, bool in_popup);
// The run loop's modal window for the browser: opened while the browser is
// open and not inline.
void launcher_draw_browser_modal(LauncherModel* m, const LauncherTheme& theme);
const char* picker_window_id(PickerRequestKind kind);

bool picker_filter_match(const char* path);
struct BrowserEntry {
  std::string path;
  bool is_directory = false;
};
bool picker_entry_less(const BrowserEntry& a, const BrowserEntry& b);
int str_icontains(const char* text, const char* needle);
