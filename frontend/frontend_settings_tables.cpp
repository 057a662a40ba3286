// The Settings window's pure parts: slider mapping, texts, the bottom
// row's count, the confirmations' effects and the settings changes that do
// more than store a value.
#include <cstdio>

#include "frontend/frontend_settings.h"
#include "frontend/frontend_rewind.h"
#include "frontend/frontend_shell.h"
#include "frontend/frontend_speed.h"
#include "frontend/runtime_prefs.h"
#include "frontend/shortcut_bindings.h"
#include "platform/process.h"

namespace {

// Computes what the Settings window shows and carries out the choices that do more than store a
// value, without drawing anything. The slider functions form a pair, one turning a stored speed
// into a position and the other rounding a position back to a storable speed. A confirmation is
// held as a single pending value, which settings_confirm clears before it acts through the shared
// frontend state. Changes to rewind or shortcuts first update the live state and then save the
// preferences.
int g_pending_confirm = kSettingsConfirmNone;

// Drops the frontend's rewind buffer; the next capture builds a new one.
void drop_rewind() { frontend_rewind_reset(); }

}  // namespace

int settings_speed_slider_position(int32_t stored) {
  if (stored > kSettingsSpeedSliderMax - 1) return kSettingsSpeedSliderMax;
  return stored < kSettingsSpeedSliderMin ? kSettingsSpeedSliderMin : int(stored);
}

int32_t settings_speed_slider_store(int position) {
  // Rounds to the nearest ten with halves going up: 114 gives 110, 115 gives 120. 1004 still
  // stores 1000, while 1005 reaches 101 tens and becomes unlimited.
  const int tens = (position + 5) / 10;
  return tens < 101 ? int32_t(10 * tens) : kSpeedUnlimited;
}

const char* settings_speed_slider_format(int position) {
  return position > kSettingsSpeedSliderMax - 1 ? "Unlimited" : "%d";
}

void settings_reset_speed(FrontendSpeedState* speed) {
  speed->base_speed_percent = 100;
  speed->max_speed_on = false;
}

void settings_rewind_line(char* buffer, size_t size, uint32_t states, int32_t granularity, double fps,
                          size_t used, size_t capacity, int32_t buffer_mb) {
  if (!buffer || size == 0) return;
  const double r = fps > 0 ? fps : 60.0;
  const double g = granularity > 0 ? granularity : 1;
  const double held = double(states) * g / r;
  // The estimate divides by used and needs enough states for a steady average, so short recordings
  // show only the held time.
  if (used > 0 && capacity > 0 && states > 60) {
    // The states so far took `used` bytes; at that rate the whole buffer
    // holds this much more, never less than what it holds now.
    double room = double(capacity) / double(used) * double(states - 1) * g / r;
    // With 601 states, granularity 1, 60 fps and a quarter of the capacity used, held is about 10
    // s and room is 4 x 600 / 60 = 40 s. In a full buffer the states - 1 factor would put room
    // just under held, hence this floor.
    if (room < held) room = held;
    std::snprintf(buffer, size, "Holds %.0f s, room for about %.0f s (%.1f of %d MB)", held, room,
                  double(used) / 1048576.0, int(buffer_mb));
  } else {
    std::snprintf(buffer, size, "Holds %.0f s", held);
  }
}

void settings_native_size(int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  const FrontendHost* host = frontend_host();
  if (host->get_native_size) host->get_native_size(&w, &h);
  // Both values are replaced together, so 256 x 0 becomes 320 x 224 and never a mix.
  if (w < 1 || h < 1) {
    w = 320;
    h = 224;
  }
  *width = w;
  *height = h;
}

void settings_window_size_label(char* buffer, size_t size, int scale, int32_t native_w, int32_t native_h) {
  std::snprintf(buffer, size, "%dx (%dx%d)", scale, int(native_w * scale), int(native_h * scale));
}

int settings_bottom_button_count() {
  return frontend_host()->launcher_available && process_can_relaunch() == 1 ? 4 : 3;
}

int settings_pending_confirm() { return g_pending_confirm; }

void settings_set_pending_confirm(int which) {
  // Values outside the enum fall back to none, so 4 or -1 leaves nothing pending.
  g_pending_confirm = which >= kSettingsConfirmNone && which <= kSettingsConfirmQuit ? which : kSettingsConfirmNone;
}

void settings_confirm(int which) {
  FrontendState& s = *frontend_state();
  g_pending_confirm = kSettingsConfirmNone;
  if (which == kSettingsConfirmRestart) {
    s.settings_window_open = false;
    // Without a power-on state there is nothing to restart from: the window and menu still close,
    // but no restart is requested.
    s.restart_requested = !s.power_on_state.empty();
    settings_menu_close(s.menu);
  } else if (which == kSettingsConfirmLauncher) {
    frontend_request_relaunch();
  } else if (which == kSettingsConfirmQuit) {
    frontend_request_quit();
  }
}

void settings_reset_shortcuts() {
  shortcut_bindings_reset();
  // A key held during the reset may no longer be bound, so its release could go unmatched;
  // clearing the flags keeps no shortcut stuck on.
  shortcut_held_clear(shortcut_held_state());
  frontend_speed_state()->fast_forward_held = false;
  runtime_prefs_save();
}

void settings_rewind_set_enabled(bool on) {
  RuntimePrefs& p = *runtime_prefs();
  p.emulation_rewind = on;
  if (!on) drop_rewind();
  runtime_prefs_save();
}

void settings_rewind_set_buffer_mb(int32_t mb) {
  RuntimePrefs& p = *runtime_prefs();
  // Choosing the current size again returns early, which keeps the recorded rewind history.
  if (mb == p.emulation_rewind_buffer_mb) return;
  p.emulation_rewind_buffer_mb = mb;
  drop_rewind();
  runtime_prefs_save();
}
