// Ports and devices of the model, the mouse and gyro options, the
// skip-launcher confirmation and the binding-capture state: which binding the
// next key or pad input fills, including the fixed-order Map All run. The
// capture event itself (which SDL event becomes which code) lives in
// launcher/bindings/binding_capture.
#pragma once
#include <cstdint>

struct LauncherModel;

// Step -> action of a Map All run.
extern const int32_t kLauncherMapAllOrder[24];

void launcher_set_pad_type(LauncherModel* m, int port, int type);
int launcher_button_count(const LauncherModel* m, int port);
void launcher_cycle_device(LauncherModel* m, int port);
void launcher_set_deadzone(LauncherModel* m, int port, int value);
void launcher_step_deadzone(LauncherModel* m, int port, int delta);
// kind < 0: none; 1 keyboard; 2 (and above) gamepad with its id, name, GUID.
void launcher_assign_device(LauncherModel* m, int port, int kind, int32_t instance, const char* name,
                            const char* guid);
void launcher_use_keyboard(LauncherModel* m, bool with_mouse);
void launcher_set_mouse_sensitivity(LauncherModel* m, float value);
void launcher_toggle_mouse_invert_x(LauncherModel* m);
void launcher_toggle_mouse_invert_y(LauncherModel* m);
void launcher_set_mouse_button_bind(LauncherModel* m, int button, int action);
void launcher_set_gyro_sensitivity(LauncherModel* m, float value);

// Skip launcher: turning it off is immediate, turning it on asks first.
void launcher_toggle_skip_launcher(LauncherModel* m);
void launcher_confirm_skip_launcher(LauncherModel* m);
void launcher_cancel_skip_launcher(LauncherModel* m);

// Capture starts: 1 when a capture started, else the capturable count.
int launcher_capture_key(LauncherModel* m, int action);
int launcher_capture_key_slot(LauncherModel* m, int action, int slot);
int launcher_capture_pad_button(LauncherModel* m, int action);
void launcher_capture_camera_bind(LauncherModel* m, int index, bool from_pad);
void launcher_capture_hotkey(LauncherModel* m, int id);
void launcher_capture_hotkey_cancel(LauncherModel* m);
void launcher_capture_camera_key(LauncherModel* m, int key);
void launcher_capture_camera_key_cancel(LauncherModel* m);
void launcher_capture_cancel(LauncherModel* m);
// True while any capture (key, pad, hotkey, camera key) waits.
bool launcher_capture_any(const LauncherModel* m);

// Store a captured input; neither ends the capture.
void launcher_store_captured_key(LauncherModel* m, int32_t code);
void launcher_store_captured_pad(LauncherModel* m, int32_t code);

void launcher_reset_player_binds(LauncherModel* m, int player);
void launcher_reset_camera_binds(LauncherModel* m);

// Map All (the disc platform's profile only).
void launcher_map_all_start(LauncherModel* m);
void launcher_map_all_next(LauncherModel* m);
