// Frontend scripts: unattended runs of the in-game frontend.
//
// TRALVEN_FRONTEND_SCRIPT names a text file of tick-stamped commands, one a
// line: "<tick> <command> [<argument> [<count>]]", fields separated by white
// space. Blank lines and lines whose first non-blank character is '#' are
// skipped. Commands:
//
//   press <action>          force a shortcut action for 1 tick
//   hold <action> [count]   force it for count ticks (at least 1)
//   menu main|settings|shaders   close both menus, then open the one named
//                           (any other word leaves both closed)
//   preset <reference>|off  select a shader preset; off selects none
//   shot <path>             window shot of the next drawn frame
//   quit                    end the run without relaunching the launcher
//   key <name> [count]      a key (SDL key name: Escape, Down, Return, F10,
//                           Space, ...) pressed at its tick and released count
//                           ticks later (at least 1), through the event queue;
//                           '_' stands for a space in a name (Keypad_Enter)
//   tap <name> [count]      the key pressed and released count times (1 to
//                           64) within its tick, as automation tools and
//                           remote desktops deliver keys
//   repeat <name> [count]   the key's repeat press (count times, 1 to 64,
//                           within its tick), as the system sends while a
//                           key stays down; for a key a "key" line holds
//   pointer <x>,<y>         moves the mouse pointer to window coordinates
//
// Action names are the runtime_prefs.ini ids of the twelve shortcut actions
// (fast_forward, rewind, ..., frame_advance). Any other command word is kept
// and only logged when its tick comes.
//
// The script clock starts at 0 and advances once per game tick (and once per
// 16 ms redraw while the pause loop holds the game). Commands are sorted by
// tick with a stable sort, so lines of one tick keep their file order; each
// runs once, at the first step whose clock has reached its tick.
//
// The file is outside input: each malformed line is skipped with a message
// naming its line number; a file over kFrontendScriptMaxBytes or with more
// than kFrontendScriptMaxCommands commands is refused whole (empty script).
//
// What this module does not do itself: the frontend polls the step's effects
// and carries them out (see FrontendScriptEffect). Forced shortcut actions
// stay here; the frontend passes frontend_script_forced() to
// shortcut_held_evaluate and evaluates the shortcuts when a step says so.
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/shortcut_bindings.h"

constexpr size_t kFrontendScriptMaxBytes = 4u << 20;      // whole file
constexpr size_t kFrontendScriptMaxCommands = 65536;
constexpr size_t kFrontendScriptMaxLine = 4096;           // one line, without its end
constexpr size_t kFrontendScriptMaxCommandWord = 63;
constexpr size_t kFrontendScriptMaxArgument = 1023;
constexpr int32_t kFrontendScriptMaxTaps = 64;             // presses of one tap line
constexpr size_t kFrontendScriptMaxDiagnostics = 64;      // messages kept and logged per load

enum FrontendScriptCommandKind : int {
  kScriptCommandUnknown = 0,  // kept so its tick line is logged; does nothing
  kScriptCommandPress = 1,
  kScriptCommandHold = 2,
  kScriptCommandMenu = 3,
  kScriptCommandPreset = 4,
  kScriptCommandShot = 5,
  kScriptCommandQuit = 6,
  kScriptCommandKeyDown = 7,  // "key": its release is a separate command
  kScriptCommandKeyUp = 8,
  kScriptCommandPointer = 9,
  kScriptCommandKeyTap = 10,
  kScriptCommandKeyRepeat = 11,
};

enum FrontendScriptMenuTarget : int {
  kScriptMenuNone = 0,      // both closed
  kScriptMenuMain = 1,      // the in-game menu
  kScriptMenuSettings = 2,  // the Settings window on its first page
  kScriptMenuShaders = 3,   // the Settings window on its shader page
};

struct FrontendScriptCommand {
  uint64_t tick;
  int kind;           // FrontendScriptCommandKind
  int line;           // 1-based line in the file
  std::string word;   // the command word as written
  std::string argument;  // as written ("" when absent)
  int32_t count;      // 1 when absent
  int action;         // press/hold: ShortcutAction, -1 when the name matches none
  int menu_target;    // menu: FrontendScriptMenuTarget
  std::string text;   // preset: the reference ("" for off); shot: the resolved path
  int key;            // key: SDL scancode
  int32_t x, y;       // pointer: window coordinates
};

struct FrontendScriptDiagnostic {
  int line;  // 0 for the file as a whole
  std::string message;
};

struct FrontendScript {
  std::vector<FrontendScriptCommand> commands;  // sorted by tick
  size_t next = 0;                                 // script_next
  uint64_t tick = 0;                               // script_tick
  bool forced[kShortcutActionCount] = {};          // script_forced
  uint64_t release_tick[kShortcutActionCount] = {};  // script_release_tick
  size_t effect_first = 0;  // effects of the last step: commands[effect_first, effect_end)
  size_t effect_end = 0;    // that are not press/hold are polled from there
  size_t effect_cursor = 0;
};

// Empty script, clock 0, nothing forced.
void frontend_script_clear(FrontendScript* script);

// Parses script text into *script (cleared first). Malformed lines are
// skipped and described in *diagnostics (may be null; at most
// kFrontendScriptMaxDiagnostics kept, the last one saying how many more).
// Relative shot paths are resolved against `base_dir` (the working
// directory when null or empty). Returns 1 when the text was accepted (even
// with skipped lines), 0 when it was refused whole (script left empty).
int frontend_script_parse(const char* text, size_t length, const char* base_dir,
                          FrontendScript* script,
                          std::vector<FrontendScriptDiagnostic>* diagnostics);

// Reads and parses a file, logging each diagnostic as
// "[frontend] script <label> line N: ..." and then
// "[frontend] %zu script commands from %s" with `label`. A file that does
// not open or is refused gives an empty script (count 0). Returns the count.
size_t frontend_script_load_file(FrontendScript* script, const char* path, const char* label);

// The frontend's script: loads the file named by TRALVEN_FRONTEND_SCRIPT
// (read once and cached; nothing when unset or empty). Called once at the
// end of frontend_init.
size_t frontend_script_load();
FrontendScript* frontend_script();

// One effect the frontend must carry out, in script order:
//   menu:   close the Settings window and the in-game menu; then open the
//           in-game menu (main), the Settings window on its first page
//           (settings) or on its shader page (shaders); then
//           frontend_sync_menu_state().
//   preset: shader_preset_select(text) ("" selects none).
//   shot:   window_shot_path = text; the next drawn frame writes the PNG.
//   quit:   relaunch_requested = false; quit_requested = true.
//   key down / key up / tap / repeat: queue those key events for the window.
//   pointer: warp the mouse pointer to (x, y) in the window.
struct FrontendScriptEffect {
  int kind;             // kScriptCommandMenu, Preset, Shot, Quit, KeyDown, KeyUp, KeyTap, KeyRepeat or Pointer
  int menu_target;      // for menu
  int key;              // key down / up / tap / repeat: SDL scancode
  int32_t count;        // tap, repeat: presses within the tick
  int32_t x, y;         // pointer
  const char* text;     // preset reference or shot path; valid until the next load or clear
  uint64_t tick;        // the clock value it ran at
  int line;
};

struct FrontendScriptStep {
  int shortcuts_changed;  // 1: a forced action began or ended; run frontend_run_shortcuts
                          // (after the effects of this step)
  size_t commands_run;    // commands that came due in this step
};

// One clock step (frontend_before_tick calls it first thing each tick; the
// pause loop on each 16 ms redraw while frontend_script_remaining()):
// advances the clock, releases forced actions whose time is up, runs every
// command now due (logging "[frontend] script tick %llu: %s %s"), forcing
// press/hold actions here and queueing the other effects for
// frontend_script_next_effect.
FrontendScriptStep frontend_script_step(FrontendScript* script);
// Next effect of the last step; 0 when none remains.
int frontend_script_next_effect(FrontendScript* script, FrontendScriptEffect* effect);

// 1 while commands remain to run (the pause loop keeps the clock moving).
int frontend_script_remaining(const FrontendScript* script);
// The per-action forced flags, for shortcut_held_evaluate.
const bool* frontend_script_forced(const FrontendScript* script);

// The frontend's script, stepped: frontend_script_step(frontend_script()).
FrontendScriptStep frontend_script_run_due();
