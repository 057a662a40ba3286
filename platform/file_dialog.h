// The desktop's own file dialogs, run as programs: zenity, else kdialog.
// Each is started with an argument vector through posix_spawn and its answer
// read from a pipe; no shell ever sees a title or a path, so any text
// arrives as one argument. Used by the host's ROM picker and the launcher's
// pickers.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

enum FileDialogKind { kFileDialogOpen = 0, kFileDialogSave = 1, kFileDialogFolder = 2 };

struct FileDialogRequest {
  int kind = kFileDialogOpen;
  const char* title = nullptr;
  const char* const* patterns = nullptr;  // "*.bin" and the like; nulls and empties skipped
  int pattern_count = 0;
  const char* description = nullptr;  // the filter's name; the patterns when empty
  bool all_files = false;             // also offer an "All Files" filter
};

// 1 when a dialog can be shown: a display (DISPLAY or WAYLAND_DISPLAY) and
// zenity or kdialog on PATH.
int file_dialog_available();

// The arguments after the program name for "zenity" or "kdialog"; empty for
// any other program.
std::vector<std::string> file_dialog_args(const char* program, const FileDialogRequest& r);

// Runs the request. 1 with the chosen path in out; 0 when cancelled or when
// the answer does not fit out (a cut path would name another file; logged);
// -1 when no program could show it (no display, none installed, or the
// program failed), so the caller can fall back to its own browser.
int file_dialog_run(const FileDialogRequest& r, char* out, size_t size);

// A warning box with an OK button. 1 when shown, -1 when no program could.
int file_dialog_warning(const char* title, const char* text);

// While a dialog is open the caller's window draws nothing; with a check
// set, it is asked every kFileDialogQuitCheckMs whether the program was
// asked to quit (a signal, a session's end), and when so the dialog is
// closed and counts as cancelled. Null: the dialog waits for its answer.
constexpr int kFileDialogQuitCheckMs = 100;
void file_dialog_set_quit_check(bool (*quit_requested)());
