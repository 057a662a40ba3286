// Binding capture: turns the next suitable SDL event into a binding while the
// launcher waits for one (a player's key or pad source, an entry of the extra
// shortcut list, a hotkey or a camera key). The run loop feeds every event to
// binds_capture_event before Dear ImGui (of what a capture took, the releases
// still go on to Dear ImGui: imgui_key_feed_capture_passes), and runs
// binds_capture_pad_poll once per frame.
//
// The launcher model does not exist yet, so the capture-state fields the
// engine reads and clears live in BindCaptureState (field names as the model
// will carry them), and everything it needs from the model, the binding
// dispatch and the gamepad list comes through a table of function pointers
// with a user pointer. Empty slots are skipped.
//
// Main thread only.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "launcher/bindings/shortcut_code.h"

// An axis counts as moved at a magnitude of 20000 or more.
constexpr int kCaptureAxisThreshold = 20000;
constexpr int kCaptureGuidSize = 40;
// SDL numbers its first pad 0, so "no pad" is negative.
constexpr int32_t kCapturePadNone = -1;

struct BindCaptureState {
  uint8_t capture_active;        // a key or pad capture waits
  int32_t capture_index;         // action (or extra-list entry) to fill
  int32_t capture_alt_slot;      // 1: the alternate key slot
  uint8_t capture_from_pad;      // wants a gamepad input, else a key
  uint8_t map_all_active;        // a Map All run is in progress
  uint8_t capture_wait_release;  // wait until the pad is let go first
  int32_t map_all_step;
  uint8_t capture_mouse_ok;       // mouse buttons may answer a key capture
  uint8_t camkey_capture_active;  // camera-key capture waits
  int32_t camkey_capture_index;   // 0..11
  uint8_t capture_extra;          // fills the extra binding list
  uint8_t hotkey_capture_active;  // hotkey capture waits
  int32_t hotkey_capture_index;   // HotkeyId 0..15
};

// Which binding back end the profile selects, as far as capture cares.
enum BindCaptureBackend : int32_t {
  kCaptureBackendOther = 0,  // settings file and the rest (this product)
  kCaptureBackendAltKeys = 1,
  kCaptureBackendInputCfg = 2,
};

// The selected player's port, read at each call.
struct BindCapturePort {
  int32_t device;       // 0 none, 1 keyboard, 2 gamepad
  int32_t pad_instance;  // SDL instance id; kCapturePadNone when none is stored
  char pad_guid[kCaptureGuidSize];
};

struct BindCaptureOps {
  void* user;
  // Binding dispatch; player is 1-based.
  void (*set_key)(void* user, int player, int action, int32_t scancode);
  void (*set_pad)(void* user, int player, int action, int kind, int index, int direction);
  void (*set_hotkey)(void* user, int id, int32_t keycode, uint16_t mods);
  void (*set_camera_key)(void* user, int camera_action, int32_t scancode);
  void (*altkeys_bind_key)(void* user, int player, int action, int slot, int32_t code);
  void (*inputcfg_bind_key)(void* user, int player, int action, int slot, int kind, int32_t code);
  // Model: write into the extra-list entry being captured.
  void (*store_captured_key)(void* user, int32_t scancode);
  void (*store_captured_pad)(void* user, ShortcutCode code);
  // Model: move Map All to its next action (or end it). Empty: cancel.
  void (*map_all_next)(void* user);
  // Gamepad list.
  uint32_t (*button_mask)(void* user, int32_t instance);  // buttons 0..20 held; 0 when not open
  bool (*pad_is_idle)(void* user, int32_t instance);      // true when not open
  // First listed pad with this GUID; false when none is connected.
  bool (*find_pad_by_guid)(void* user, const char* guid, int32_t* instance);
};

struct BindCaptureContext {
  BindCaptureState* state;
  int32_t selected_player;  // 0-based
  BindCapturePort port;     // the selected player's port
  int32_t key_slots;        // profile's key slots per action (1 or 2)
  int32_t backend;          // BindCaptureBackend
  const BindCaptureOps* ops;
};

// True when the event was taken by a capture (every event is while one is
// active), false when no capture is active.
bool binds_capture_event(BindCaptureContext* ctx, const SDL_Event* event);
// Once per frame during a player pad capture: clears a pending release wait
// and, under the alternate-keys back end, binds a held D-pad direction.
void binds_capture_pad_poll(BindCaptureContext* ctx);

// Ends of a capture, on the state record.
void bind_capture_cancel(BindCaptureState* s);  // player/extra capture and Map All
void bind_capture_hotkey_cancel(BindCaptureState* s);
void bind_capture_camera_cancel(BindCaptureState* s);
