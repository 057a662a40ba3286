// The list of connected game controllers that the binding pages and the
// capture code read every frame, with an optional gyro sample. A controller
// is opened the first time it is listed and closed when it disappears.
// Launcher thread only.
#pragma once
#include <cstdint>

constexpr int kGamepadSlots = 8;
// An axis beyond this magnitude counts as deflected.
constexpr int kGamepadIdleAxis = 7999;

struct GamepadInfo {
  int32_t instance_id;
  char name[64];
  char guid[40];
  int32_t gyro_valid;
  float gyro_value;  // z axis, radians per second
};

// Fills up to min(capacity, 8) records; returns how many.
int gamepad_refresh(GamepadInfo* list, int capacity, bool want_gyro);
int gamepad_is_idle(int32_t instance_id);
uint32_t gamepad_button_mask(int32_t instance_id);
void gamepad_close_all();
// Number of open slots (for tests and the tear-down check).
int gamepad_open_count();
