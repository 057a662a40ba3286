// The Settings window: the frontend's full settings page, a Dear ImGui
// window over the whole game window, drawn by the presenter instead of the
// overlay on every frame while settings_window_open is set. It edits the
// runtime prefs and the host's display, volume and player 1 bindings,
// manages the save slots, shows diagnostics and offers restart, return to
// the launcher and quit, each behind a confirmation popup. Every change
// takes effect at once and, except the base speed, is saved at once.
//
// The pure parts (slider mapping, texts, the bottom row's count, the
// confirmations' effects) are separate functions so they can be checked
// without drawing. Main thread only, inside the ImGui frame.
#pragma once
#include <cstddef>
#include <cstdint>

struct FrontendSpeedState;

// Draws the window into the current ImGui frame; at its end it sets
// settings_text_input and settings_popup_open for the event routing.
void frontend_settings_window();

// ---- the fast-forward speed sliders (range 110 .. 1010) --------------------------------------

constexpr int kSettingsSpeedSliderMin = 110;
constexpr int kSettingsSpeedSliderMax = 1010;
// The slider's position for a stored speed: unlimited (anything above 1009)
// sits at 1010.
int settings_speed_slider_position(int32_t stored);
// The stored speed for a new position: 10 x ((p + 5) / 10) while that is
// below 1010, else unlimited.
int32_t settings_speed_slider_store(int position);
// The slider's text for a position: "Unlimited" above 1009, else "%d".
const char* settings_speed_slider_format(int position);

// "Reset Speed": base speed 100 and the fast-forward toggle off.
void settings_reset_speed(FrontendSpeedState* speed);

// The rewind line: with n states, granularity g, frame rate fps (60 when
// not positive), used and capacity bytes and the buffer's size in MB:
// "Holds %.0f s, room for about %.0f s (%.1f of %d MB)" when bytes are in
// use, the capacity is known and n is above 60; else "Holds %.0f s".
void settings_rewind_line(char* buffer, size_t size, uint32_t states, int32_t granularity, double fps,
                          size_t used_bytes, size_t capacity_bytes, int32_t buffer_mb);

// The native size the window sizes are built on: the host's, or 320 x 224
// when it has none or reports a dimension below 1.
void settings_native_size(int32_t* width, int32_t* height);
// "%dx (%dx%d)": the scale and the native size times it.
void settings_window_size_label(char* buffer, size_t size, int scale, int32_t native_w, int32_t native_h);

// Buttons of the bottom row: 4 with the launcher available and relaunching
// possible ("Return to Launcher" among them), else 3.
int settings_bottom_button_count();

// ---- confirmations ---------------------------------------------------------------------------

enum SettingsConfirm : int {
  kSettingsConfirmNone = 0,
  kSettingsConfirmRestart = 1,
  kSettingsConfirmLauncher = 2,
  kSettingsConfirmQuit = 3,
};
int settings_pending_confirm();
void settings_set_pending_confirm(int which);
// Carries out a confirmed choice: restart (window closed, restart requested
// when there is a power-on state, in-game menu closed), return to the
// launcher (relaunch and quit requested), quit. Clears the pending one.
void settings_confirm(int which);

// "Reset Shortcuts": default bindings, held flags and fast_forward_held
// cleared, prefs saved.
void settings_reset_shortcuts();

// Changing or dropping the rewind buffer's settings.
void settings_rewind_set_enabled(bool on);
void settings_rewind_set_buffer_mb(int32_t mb);

// ---- items of the last drawn frame -------------------------------------------------------------
//
// Every widget the window draws is noted under a name (its visible label;
// binding rows as "bind:ROW:DEVICE:SLOT" and "clear:ROW:DEVICE:SLOT", the
// rewind line under its text, up to 63 characters) with
// its screen rectangle, for the tests that click on them and for layout
// checks. The record is reset at the start of each frame.

struct SettingsItemRect {
  float x0, y0, x1, y1;
};
void settings_note_item(const char* name);
// 1 and the rectangle when the last frame drew an item of that name.
int settings_item_rect(const char* name, SettingsItemRect* out);
int settings_item_count();
