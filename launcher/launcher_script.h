// The launcher's debug script: unattended runs (automated tests,
// documentation screenshots) drive the launcher through QEL_SCRIPT, a list of
// commands separated by ";". The frame loop runs at most one command per
// frame, after drawing and before the swap, so "shot:" captures the frame just
// drawn; when the list runs out the launcher quits.
//
// This module owns the script: loading, the limits, the per-frame stepping and
// its messages. A step yields the due command as a typed record; the frame loop
// applies it to the model and the window (view switch, player, captures,
// resize, quit) and uses the event helpers below for synthetic input, which
// travels the same path as real input (binding capture first, then ImGui).
//
// What the frame loop does with each record (model operations named as in the
// model's own module):
//   View           set the current view to `value` (skip when -1); for view 3
//                  also clear the lobby browser's list-requested flag
//   Player         select player `value` (already clamped to 0..7)
//   CaptureButton  start a keyboard capture for action `value` of the
//                  selected player
//   CaptureHotkey  start capturing hotkey `value`
//   Size           when `valid`: resize the window to width x height and
//                  update the scale
//   Click          when `valid`: debug_push_click(window, x, y)
//   Key            when keycode != 0: debug_push_key(keycode, key_edge)
//   Text           debug_push_text(text)
//   Wait           nothing (the counter is already set)
//   Shot           when the drawable size is positive: debug_screenshot(arg,
//                  drawable w, drawable h, a glReadPixels reader, ...)
//   Quit           set the model's exit code to 2 (also when end_of_script)
//   Unknown        nothing (already logged)
#pragma once
#include <cstddef>
#include <cstdint>

struct SDL_Window;

constexpr int kDebugScriptMaxCommands = 64;
constexpr size_t kDebugScriptBufferSize = 2048;  // 2047 characters kept
constexpr size_t kDebugTextBufferSize = 256;
constexpr size_t kDebugTextEventBytes = 31;      // what one text-input event carries
constexpr int kDebugShotMaxSide = 16384;         // bound on screenshot allocation

// What a key command sends: "key:" a press and its release together (as
// automation tools deliver keys; both reach the window in one frame),
// "keydown:" the press alone and "keyup:" the release alone, so a key can be
// held across frames as a person holds it.
constexpr int kDebugKeyTap = 0, kDebugKeyPress = 1, kDebugKeyRelease = 2;

enum class DebugCommandKind : uint8_t {
  None,  // nothing to do this frame
  View,
  Player,
  CaptureButton,
  CaptureHotkey,
  Size,
  Click,
  Key,
  Text,
  Wait,
  Shot,
  Quit,
  Unknown,
};

struct DebugCommand {
  DebugCommandKind kind;
  bool valid;            // Size / Click: the argument parsed; others true
  bool end_of_script;    // Quit produced because no command remained
  int32_t value;         // View id (-1 unknown name), player, action, hotkey, wait frames
  int32_t width;         // Size
  int32_t height;
  float x, y;            // Click, window coordinates
  int32_t keycode;       // Key: SDL key code, 0 when the name is unknown
  int32_t key_edge;      // Key: kDebugKeyTap, kDebugKeyPress or kDebugKeyRelease
  const char* arg;       // argument text (after the prefix), never null
  const char* text;      // Text: the command's text (at most 255 bytes), never null
};

// Parses one command token (leading blanks already skipped). Never fails:
// unrecognised tokens give Unknown. `arg` and `text` point into `token` or a
// static empty string, except Text, whose `text` points into the module's
// text buffer (so the pointer lives until the next Text command).
void debug_parse_command(const char* token, DebugCommand* out);

// View name to view id: "dashboard" 0, "settings" 1, "controller" 2,
// "netplay" 3, "assist_tools" 5, "credits" 6, "lobby" 7, "netplay_mode" 8;
// -1 for any other name.
int debug_view_from_name(const char* name);

// SDL key code for a "key:" name: "escape" is Escape, others go through SDL's
// key-name lookup; 0 for unknown names.
int32_t debug_key_from_name(const char* name);

// Reads QEL_SCRIPT (once per call; the frame loop calls it once before its
// first frame) and loads it. Returns 1 when a script is active.
int debug_script_load();
// Loads script text directly (same rules as the variable); null or empty
// loads nothing. Returns 1 when at least one command was found.
int debug_script_load_text(const char* text);
bool debug_script_active();
int debug_script_command_count();
// The n-th loaded command token, or null outside 0..count-1.
const char* debug_script_command(int index);
// Forgets the script (inactive, counters cleared).
void debug_script_reset();

// Once per frame. `exit_requested`: the model's exit code is already set.
// Returns the record the frame loop must apply (kind None: nothing due).
// Logs "[dbg] unknown command: %s" and "[dbg] unknown key: %s".
DebugCommand debug_script_next(bool exit_requested);

// Synthetic input through SDL's event queue (SDL's event subsystem must be
// initialised). Each returns 1 when every event was queued.
int debug_push_key(int32_t keycode, int edge = kDebugKeyTap);
// Moves the mouse (when a window is given) and pushes motion, left press with
// one click, left release at the point (rounded toward zero).
int debug_push_click(SDL_Window* window, float x, float y);
// One text-input event with the text's first bytes, cut at a character
// boundary so a multi-byte character is never split.
int debug_push_text(const char* text);

// Writes an 8-bit RGB PNG from an RGBA buffer of w x h pixels (row stride
// 4 * w). `bottom_up`: the first row is the bottom of the image (as GL reads
// it) and is flipped to top-down. Logs "[dbg] shot -> %s (%dx%d)" or
// "[dbg] shot FAILED -> %s". Returns 1 when written.
int debug_write_png_rgba(const char* path, const uint8_t* rgba, int w, int h, bool bottom_up);

// Reads w x h RGBA pixels, byte aligned, from the lower-left corner of the
// current framebuffer into `dst` (the frame loop passes a glReadPixels
// wrapper).
using DebugReadPixelsFn = void (*)(void* user, int w, int h, uint8_t* dst);

// Reads the framebuffer through `read` and writes the PNG; false without a log
// line when the pixel memory cannot be had. Sizes beyond kDebugShotMaxSide
// are refused with the FAILED line.
int debug_write_screenshot(const char* path, int w, int h, DebugReadPixelsFn read, void* user);
// Same, but 0 at once when w or h is not positive.
int debug_screenshot(const char* path, int w, int h, DebugReadPixelsFn read, void* user);
