// Shortcut and gameplay bindings of the in-game frontend.
//
// Twelve shortcut actions (fast forward, rewind, save states, menu, ...) can
// each be bound to two keyboard keys and two controller inputs. The binding
// tables themselves are part of the frontend's settings (RuntimePrefs::keyboard
// and ::controller, persisted in runtime_prefs.ini); this module owns the
// types, the defaults, the display texts, the matching of SDL events to held
// bindings, and the capture of a new binding from the next input.
//
// It also edits player 1's gameplay bindings, which belong to the host
// (PlayerInputConfig of player 0): rows 0..11 are shortcut actions, rows
// 12 + i are gameplay button i in the host's order Up, Down, Left, Right, A,
// B, C, Start, X, Y, Z, Mode.
//
// Main thread only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "frontend/runtime_prefs.h"

union SDL_Event;
struct PadBinding;

// The actions, the binding record and the default tables are declared with
// the settings that hold them, in frontend/runtime_prefs.h.

// Label of an action for the Settings window ("Fast Forward (Hold)" ...);
// null when out of range. The settings-file id is runtime_prefs_action_id.
const char* shortcut_action_label(int action);

// Both tables of the frontend's settings back to the defaults (the same as
// runtime_prefs_reset_shortcuts).
void shortcut_bindings_reset();

// The binding of the frontend's tables; none for an action or slot out of range.
InputBinding shortcut_keyboard_binding(int action, int slot);
InputBinding shortcut_controller_binding(int action, int slot);
// Sets that binding to none and rewrites runtime_prefs.ini (even when it was
// none already). Out-of-range arguments change and write nothing.
void shortcut_keyboard_clear(int action, int slot);
void shortcut_controller_clear(int action, int slot);

// The runtime_prefs.ini form of a binding, at most 63 characters:
// "key:%d", "button:%d", "axis:%d:+", "axis:%d:-", else "none".
void binding_to_text(int32_t kind, int16_t code, char* buffer, size_t size);

// Display name of a binding: SDL's scancode name (or "Scancode N"), the
// controller button's or axis direction's name, "Unbound" for none.
// The text is static or lives until the next call.
const char* binding_name(InputBinding binding);

// Display name of the action's first valid binding (keyboard slot 0, 1,
// controller slot 0, 1); "Unbound" when none is valid. Same lifetime as
// binding_name.
const char* shortcut_binding_label(int action);

// ---------------------------------------------------------------------------
// Gameplay bindings of player 1 (rows 12..23).

constexpr int kBindingRowGameplayFirst = kShortcutActionCount;
constexpr int kBindingRowCount = kShortcutActionCount + 12;

InputBinding gameplay_key_binding(int row);
InputBinding gameplay_button_binding(int row);
// Clear player 1's key (scancode 0) or pad binding (none, index 0, sign 0)
// of that row's button, then the host's settings are saved (hook below).
void gameplay_key_clear(int row);
void gameplay_button_clear(int row);
// The binding form of a host pad binding: button -> kind 2, axis -> kind 3
// or 4 by its sign (negative sign gives 4), anything else none.
InputBinding gameplay_pad_to_binding(const PadBinding& pad);

// ---------------------------------------------------------------------------
// What the module calls outside itself. Null callbacks are skipped.

struct ShortcutBindingHooks {
  // Writes the host's settings after a gameplay binding changed.
  void (*save_host_settings)(void* user);
  // After every capture commit, once the held state below was cleared
  // (the event handling drops anything else it tracks per press here).
  void (*after_commit)(void* user);
  void* user;
};
// Copies the record; null removes all hooks.
void shortcut_bindings_set_hooks(const ShortcutBindingHooks* hooks);

// ---------------------------------------------------------------------------
// Held bindings and press edges.

struct ShortcutHeldState {
  bool key_held[kShortcutActionCount][kShortcutSlotCount];
  bool pad_held[kShortcutActionCount][kShortcutSlotCount];
  int16_t axis_values[kBindingAxisCount];  // last value of controller axes 0..5
  bool active_prev[kShortcutActionCount];  // the action was active at the last evaluation
};

// The frontend's instance (cleared by every capture commit).
ShortcutHeldState* shortcut_held_state();
// Clears the held flags and the press memory; axis values stay.
void shortcut_held_clear(ShortcutHeldState* state);

// 1 when the binding is held: a key or button by its flag is not judged
// here; an axis binding by the stored axis value (0 for axes above 5).
int shortcut_axis_binding_held(InputBinding binding, const int16_t axis_values[kBindingAxisCount]);

// Updates the held flags from a key down/up, controller button down/up or
// controller axis motion (repeats count as held). Returns 1 when the
// shortcuts must be evaluated: a key or button matched at least one binding,
// or any axis moved. Other events and null arguments give 0.
int shortcut_held_apply_event(ShortcutHeldState* state, const ShortcutBindingTable& keyboard,
                              const ShortcutBindingTable& controller, const SDL_Event* event);

// One evaluation of the twelve actions: an action is active when forced
// (script_forced may be null) or any of its four held flags is set. Returns
// the mask (bit = action) of the actions that just became active and whose
// effects must run now, lowest id first; active_prev follows.
uint32_t shortcut_held_evaluate(ShortcutHeldState* state, const bool* script_forced);

// Held actions: fast_forward_held and the rewind hold read these.
inline bool shortcut_held_fast_forward(const ShortcutHeldState& s) {
  return s.active_prev[kShortcutFastForward];
}
inline bool shortcut_held_rewind(const ShortcutHeldState& s) { return s.active_prev[kShortcutRewind]; }

// ---------------------------------------------------------------------------
// Capture of a new binding.

enum BindingCaptureDevice : int {
  kCaptureNone = 0,
  kCaptureKeyboard = 1,
  kCaptureController = 2,
};

struct BindingCapture {
  bool active;
  int device;  // BindingCaptureDevice
  int row;     // 0..11 action, 12 + button for gameplay
  int slot;
};

const BindingCapture* binding_capture_state();
int binding_capture_active();
// Starts (or retargets) a capture. 0 when row, device or slot is out of
// range (shortcut rows have 2 slots, gameplay rows 1); nothing changes then.
int binding_capture_start(int row, int device, int slot);
// Ends the capture without a binding.
void binding_capture_cancel();

// Stores the binding in the capture target and ends the capture: shortcut
// rows write the captured device's table and runtime_prefs.ini; gameplay
// rows write player 1's key or pad binding and call save_host_settings.
// Then the held state is cleared and after_commit runs. Returns 0 and
// changes nothing when no capture runs, or when a shortcut row is given a
// binding that does not fit its device or is out of range.
int binding_capture_commit(InputBinding binding);

// Event routing while a capture runs: key down, key up, controller button
// down/up and controller axis motion are consumed (1), committing or
// cancelling where they apply; other events, or any event while no capture
// runs, give 0 (handled normally).
int binding_capture_handle_event(const SDL_Event* event);

// "Waiting for keyboard input; Escape (or Guide) cancels." for the running
// capture; empty when none runs.
const char* binding_capture_waiting_text();

// ---------------------------------------------------------------------------
// A row of binding buttons in the Settings window, without the drawing: the
// widths and the caption of each button.

struct BindingRowLayout {
  float clear_width;    // each "Clear" button
  float button_x;       // where the first binding button starts
  float button_width;   // each binding button
};
BindingRowLayout binding_capture_row_layout(float available_width, float frame_padding_x,
                                            float clear_text_width, float item_spacing_x,
                                            int slot_count);

using BindingGetFn = InputBinding (*)(int row, int slot);
using BindingClearFn = void (*)(int row, int slot);

// Caption of a slot's button: "Press Input..." while that row, device and
// slot is captured, else the binding_name of get(row, slot).
const char* binding_capture_caption(int row, int device, int slot, BindingGetFn get);
// The press of a slot's button and of its "Clear" button.
void binding_capture_row_press(int row, int device, int slot);
void binding_capture_row_clear(int row, int slot, BindingClearFn clear);

// One row of the Settings window, drawn with Dear ImGui in the current
// window: the label, then per slot a binding button (caption above;
// pressing it starts a capture of this row, device and slot) and a "Clear"
// button (calls clear(row, slot)). Identifiers are scoped by row and device.
void binding_capture_row(const char* label, int row, int device, int slot_count, BindingGetFn get,
                         BindingClearFn clear);

// get/clear adapters with the (row, slot) signature, for the rows of the
// Settings window (gameplay ones ignore the slot).
InputBinding shortcut_keyboard_get_row(int row, int slot);
InputBinding shortcut_controller_get_row(int row, int slot);
InputBinding gameplay_key_get_row(int row, int slot);
InputBinding gameplay_button_get_row(int row, int slot);
void shortcut_keyboard_clear_row(int row, int slot);
void shortcut_controller_clear_row(int row, int slot);
void gameplay_key_clear_row(int row, int slot);
void gameplay_button_clear_row(int row, int slot);
