/*
 * Applies the changes the launcher pages make to the model's in-memory settings and turns stored
 * values back into label text. Apart from the two view functions, the operations that change
 * something dereference the model without a null check, so callers must pass a live one. Stored
 * numbers may lie outside their range: cycles send them to a chosen entry, and table lookups clamp
 * them first. What a control steps through often depends on the product descriptor or platform
 * profile, with built-in lists where those supply none. A cycle and its label must agree on how an
 * unset value reads, so change the two together.
 */
#include "launcher/launcher_settings_ops.h"

#include <cstdio>
#include <cstring>

#include "host/host_settings.h"
#include "launcher/launcher_model.h"

// The header spells the limit out itself and does not include the host settings, so changing one
// constant alone stops the build here.
static_assert(kLauncherWindowScaleMax == kWindowScaleMax, "the launcher offers every window scale the host accepts");

namespace {

// The lower bound is tested first. For an empty table the call would be clampi(v, 0, -1), which
// gives -1 for any v of 0 or more, so callers rule out a zero count before using the result as an
// index.
int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Next entry of a fixed cycle; `other` for a value that is not in it.
int32_t cycle(int32_t v, const int32_t* list, int n, int32_t other) {
  // The modulo takes the last entry back to the first. Entries must be distinct, because the first
  // match wins and a repeated value would send the cycle back to the earlier position.
  for (int i = 0; i < n; ++i)
    if (list[i] == v) return list[(i + 1) % n];
  return other;
}

// f must consume exactly one int. Output that does not fit is cut to cap - 1 characters and still
// terminated.
const char* fmt(char* buf, size_t cap, const char* f, int v) {
  std::snprintf(buf, cap, f, v);
  return buf;
}

// With names present, view_mode is an index into aspect_names, and counting and cycling ignore
// view_mode_mask.
bool has_names(const LauncherModel* m) { return m->desc.aspect_count > 0; }

// The index is also the bit number in view_mode_mask: entry 1 is offered by bit value 2 and entry
// 2 by bit value 4. Keep the order.
constexpr const char* kBuiltinViewModes[] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
// Used when the profile lists no screen models. The fallback count of 4 in the cycle and the clamp
// to 3 in the label repeat this length.
constexpr const char* kBuiltinScreenModels[] = {"Raw", "CRT", "Composite", "Trinitron"};

}  // namespace

// ---- Views ----

void launcher_set_view(LauncherModel* m, int view) {
  // Views 0 to 9 are accepted, while launcher_view_name has names for 0 to 7 and answers "?" for
  // the other two.
  if (!m || view < 0 || view > 9) return;
  // This compares the old view, so it must run before the assignment below. Selecting view 3 again
  // while it is showing keeps the flag.
  if (m->view == 3 && view != 3) m->netplay.browser_opened_at_start = 0;
  m->view = view;
}

void launcher_open_controller_page(LauncherModel* m, int player) {
  if (!m) return;
  launcher_set_view(m, 2);
  // An out-of-range player goes to the nearest of the eight slots: -1 opens 0 and 9 opens 7.
  m->controller_player = clampi(player, 0, 7);
}

// ---- Display ----

void launcher_cycle_window_scale(LauncherModel* m) {
  int32_t& v = m->settings.window_scale;
  // The maximum wraps to 1. A value below 1 becomes 1, not 2, so a stored 0 first turns into a
  // real scale.
  v = v >= kLauncherWindowScaleMax ? 1 : (v < 1 ? 1 : v + 1);
}

void launcher_set_window_scale(LauncherModel* m, int value) { m->settings.window_scale = clampi(value, 1, kLauncherWindowScaleMax); }

const char* launcher_window_scale_label(const LauncherModel* m) {
  static char buf[16];
  if (!m) return "";
  return fmt(buf, sizeof buf, "%dx", m->settings.window_scale < 1 ? 1 : m->settings.window_scale);
}

void launcher_cycle_fullscreen(LauncherModel* m) {
  int32_t& v = m->settings.fullscreen;
  // A negative value counts as 0, "Off", and moves on to 1; 2 or more wraps to 0.
  v = v < 0 ? 1 : (v >= 2 ? 0 : v + 1);
}

void launcher_set_fullscreen(LauncherModel* m, int value) { m->settings.fullscreen = clampi(value, 0, 2); }

// Either fullscreen kind switches to 0, and switching on picks 1, "Borderless". An earlier
// "Exclusive" is not remembered.
void launcher_toggle_fullscreen(LauncherModel* m) { m->settings.fullscreen = m->settings.fullscreen ? 0 : 1; }

const char* launcher_fullscreen_label(const LauncherModel* m) {
  static const char* const kNames[] = {"Off", "Borderless", "Exclusive"};
  return m ? kNames[clampi(m->settings.fullscreen, 0, 2)] : "";
}

void launcher_toggle_linear_filter(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  s.linear_filter = s.linear_filter ? 0 : 1;
  // The two flags exclude each other where sharp scaling is offered. The label tests sharp_scaling
  // first, so leaving it set would hide the new "Linear" state.
  if (s.linear_filter && m->desc.sharp_scaling_option) s.sharp_scaling = 0;
}

// Three states live in two flags, visited as Nearest, Linear, Sharp fractional, Nearest. The sharp
// test comes first, so a stored state with both flags set counts as sharp and both are cleared.
void launcher_cycle_scaling_filter(LauncherModel* m) {
  if (!m->desc.sharp_scaling_option) return;
  LauncherSettings& s = m->settings;
  if (s.sharp_scaling) {
    s.sharp_scaling = 0;
    s.linear_filter = 0;
  } else if (s.linear_filter) {
    s.linear_filter = 0;
    s.sharp_scaling = 1;
  } else {
    s.linear_filter = 1;
  }
}

const char* launcher_scaling_filter_label(const LauncherModel* m) {
  if (!m) return "";
  if (m->settings.sharp_scaling) return "Sharp fractional";
  return m->settings.linear_filter ? "Linear" : "Nearest";
}

void launcher_toggle_widescreen(LauncherModel* m) {
  if (m->desc.widescreen_toggle) m->settings.widescreen = m->settings.widescreen ? 0 : 1;
}

void launcher_toggle_adaptive_view(LauncherModel* m) {
  if (m->desc.adaptive_view_option) m->settings.adaptive_view = m->settings.adaptive_view ? 0 : 1;
}

int launcher_view_mode_count(const LauncherModel* m) {
  if (!m) return 0;
  if (has_names(m)) return m->desc.aspect_count;
  const uint32_t mask = m->desc.view_mode_mask;
  if (!mask) return 0;
  // Mode 0 counts whenever the mask is not zero, whatever its lowest bit says: mask 1 gives 1,
  // mask 4 gives 2 and mask 6 gives 3.
  return 1 + ((mask & 2u) ? 1 : 0) + ((mask & 4u) ? 1 : 0);
}

// Judges the built-in modes alone and does not look at named aspects, so callers branch on
// has_names first.
bool launcher_view_mode_allowed(const LauncherModel* m, int mode) {
  if (!m) return false;
  if (mode == 0) return true;
  if (mode == 1 || mode == 2) return (m->desc.view_mode_mask & (1u << mode)) != 0;
  return false;
}

// One control walks the whole chain: the view modes, or native and widescreen where there are no
// modes, then adaptive if offered, then back to the first entry.
void launcher_cycle_view_mode(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  const bool adaptive_offer = m->desc.adaptive_view_option != 0;
  const int count = launcher_view_mode_count(m);
  // Adaptive is the last stop, so leaving it resets whichever setting the product uses to its
  // first value.
  if (adaptive_offer && s.adaptive_view) {
    s.adaptive_view = 0;
    if (count > 0) s.view_mode = 0;
    else s.widescreen = 0;
    return;
  }
  if (count > 0) {
    const int next = s.view_mode + 1;
    if (has_names(m)) {
      // The lower test guards a negative stored mode: -1 steps to 0, while -5 gives -4 and falls
      // through to the end-of-list handling.
      if (next >= 0 && next < count) {
        s.view_mode = next;
        return;
      }
    } else {
      // Skips modes the mask leaves out: with mask 4, mode 0 goes straight to 2. The search starts
      // at 1 or higher because mode 0 is reached through the reset, not through this loop.
      for (int mode = next < 1 ? 1 : next; mode <= 2; ++mode) {
        if (launcher_view_mode_allowed(m, mode)) {
          s.view_mode = mode;
          return;
        }
      }
    }
    // Past the last mode, view_mode keeps its value while adaptive is on; the next press resets it
    // to 0.
    if (adaptive_offer) s.adaptive_view = 1;
    else s.view_mode = 0;
    return;
  }
  if (m->desc.widescreen_toggle && !s.widescreen) {
    s.widescreen = 1;
    return;
  }
  // Widescreen is cleared before adaptive goes on, so the two are not left set together. With both
  // offered the presses give native, widescreen, adaptive, native.
  s.widescreen = 0;
  if (adaptive_offer) s.adaptive_view = 1;
}

// Names the stored mode even while adaptive is on; launcher_view_mode_label is the one that
// reports "Adaptive".
const char* launcher_view_mode_name(const LauncherModel* m) {
  if (!m) return "";
  if (has_names(m)) {
    const char* n = m->desc.aspect_names[clampi(m->settings.view_mode, 0, m->desc.aspect_count - 1)];
    return n ? n : "";
  }
  return kBuiltinViewModes[clampi(m->settings.view_mode, 0, 2)];
}

const char* launcher_view_mode_label(const LauncherModel* m) {
  if (!m) return "";
  if (m->desc.adaptive_view_option && m->settings.adaptive_view) return "Adaptive";
  if (launcher_view_mode_count(m) == 0) return m->settings.widescreen ? "16:9 fixed" : "Native";
  return launcher_view_mode_name(m);
}

// Steps through the modes alone and leaves the adaptive and widescreen flags as they are, unlike
// launcher_cycle_view_mode.
void launcher_next_view_mode(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  if (m->desc.adaptive_view_option && s.adaptive_view && s.fullscreen) return;
  if (has_names(m)) {
    const int n = m->desc.aspect_count;
    s.view_mode = ((s.view_mode < 0 ? 0 : s.view_mode) + 1) % n;
    return;
  }
  if (!m->desc.view_mode_mask) return;
  int mode = clampi(s.view_mode, 0, 2);
  // Three tries are enough, since mode 0 is always allowed. With mask 2 and mode 1, mode 2 is
  // refused and 0 accepted.
  for (int i = 0; i < 3; ++i) {
    mode = (mode + 1) % 3;
    if (launcher_view_mode_allowed(m, mode)) break;
  }
  s.view_mode = mode;
}

void launcher_cycle_screen_layout(LauncherModel* m) {
  const int n = m->desc.screen_layout_count;
  if (n <= 0) return;
  int32_t& v = m->settings.screen_layout;
  // A negative value counts as entry 0 and moves to 1; the modulo keeps a one-entry list at 0.
  v = v < 0 ? 1 % n : (v + 1) % n;
}

const char* launcher_screen_layout_label(const LauncherModel* m) {
  if (!m) return "";
  const int n = m->desc.screen_layout_count;
  if (n <= 0) return "Default";
  const char* e = m->desc.screen_layout_names[clampi(m->settings.screen_layout, 0, n - 1)];
  return e ? e : "";
}

int launcher_step_widescreen_cells(LauncherModel* m, int delta) {
  int32_t& v = m->settings.widescreen_cells;
  if (!m->profile || !m->profile->widescreen_cells) return v;
  // 0 stands for the default of 8, so a step of +1 from 0 stores 9. The clamp starts at 1, so
  // stepping does not bring the unset value back.
  v = clampi((v == 0 ? 8 : v) + delta, 1, 16);
  return v;
}

const char* launcher_widescreen_cells_label(const LauncherModel* m) {
  static char buf[24];
  if (!m) return "";
  return fmt(buf, sizeof buf, "%d cells", m->settings.widescreen_cells == 0 ? 8 : m->settings.widescreen_cells);
}

void launcher_cycle_window_size(LauncherModel* m) {
  static constexpr int32_t kSizes[] = {960, 1280, 1600, 1920};
  // An unlisted width goes to 1280, the entry after the 960 that the label shows for an unset
  // width.
  m->settings.window_size = cycle(m->settings.window_size, kSizes, 4, 1280);
}

const char* launcher_window_size_label(const LauncherModel* m) {
  static char buf[40];
  if (!m) return "";
  const int w = m->settings.window_size <= 0 ? 960 : m->settings.window_size;
  const int mode = m->settings.view_mode;
  // Integer division drops the fraction: a width of 1280 gives 960, 720 or 548 for modes 0, 1 and
  // 2. Any mode above 1 uses the last ratio.
  const int h = mode <= 0 ? w * 3 / 4 : (mode == 1 ? w * 9 / 16 : w * 9 / 21);
  std::snprintf(buf, sizeof buf, "%d \xC3\x97 %d", w, h);
  return buf;
}

int launcher_renderer_count(const LauncherModel* m) {
  if (!m) return 0;
  return m->desc.renderer_count > 0 ? m->desc.renderer_count : 2;
}

const char* launcher_renderer_name(const LauncherModel* m, int index) {
  if (!m) return "";
  if (m->desc.renderer_count > 0) {
    if (index < 0 || index >= m->desc.renderer_count || !m->desc.renderer_names[index]) return "";
    return m->desc.renderer_names[index];
  }
  // The profile's pair is consulted when the descriptor lists no renderers, and a null entry in it
  // falls through to the built-in name.
  if (m->profile && (index == 0 || index == 1) && m->profile->renderer_pair[index])
    return m->profile->renderer_pair[index];
  return index == 0 ? "Software" : "OpenGL";
}

int launcher_cycle_renderer(LauncherModel* m) {
  int32_t& v = m->settings.renderer;
  if (m->desc.renderer_count > 0) {
    const int n = m->desc.renderer_count;
    const int next = (v < 0 ? 0 : v) + 1;
    v = next % n;
    // Wrapping is judged on the value before the modulo: with 3 entries, index 2 gives next 3,
    // stores 0 and returns 1. A one-entry list reports a wrap on every call.
    return next >= n ? 1 : 0;
  }
  v = v ? 0 : 1;
  return 0;
}

const char* launcher_renderer_label(const LauncherModel* m) {
  return m ? launcher_renderer_name(m, m->settings.renderer) : "";
}

void launcher_set_renderer(LauncherModel* m, int index) {
  if (m->desc.renderer_option) m->settings.renderer = clampi(index, 0, launcher_renderer_count(m) - 1);
}

void launcher_cycle_supersampling(LauncherModel* m) {
  int32_t& v = m->settings.supersampling;
  // Runs 1 to 4. An unset value counts as 1 and so moves to 2.
  v = v <= 0 ? 2 : (v >= 4 ? 1 : v + 1);
}

const char* launcher_supersampling_label(const LauncherModel* m) {
  static char buf[16];
  if (!m) return "";
  const int v = m->settings.supersampling;
  return fmt(buf, sizeof buf, "%dx", v <= 1 ? 1 : (v > 4 ? 4 : v));
}

void launcher_cycle_antialiasing(LauncherModel* m) {
  static constexpr int32_t kSteps[] = {0, 2, 4, 8};
  m->settings.antialiasing = cycle(m->settings.antialiasing, kSteps, 4, 0);
}

const char* launcher_antialiasing_label(const LauncherModel* m) {
  if (!m) return "";
  switch (m->settings.antialiasing) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    // Catches stored sample counts outside the cycle's steps, which the next press sends to 0.
    default: return "On";
  }
}

void launcher_toggle_texture_filter(LauncherModel* m) {
  m->settings.texture_bilinear = m->settings.texture_bilinear ? 0 : 1;
}

const char* launcher_texture_filter_label(const LauncherModel* m) {
  if (!m) return "";
  return m->settings.texture_bilinear ? "Bilinear" : "Nearest";
}

void launcher_cycle_fmv_filter(LauncherModel* m) {
  if (!m->desc.fmv_filter_option) return;
  int32_t& v = m->settings.fmv_filter;
  // An unset value reads as "Bicubic" in the label, like 4, and so both move on to 1.
  v = (v < 1 || v >= 4) ? 1 : v + 1;
}

const char* launcher_fmv_filter_label(const LauncherModel* m) {
  if (!m) return "";
  switch (m->settings.fmv_filter) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    default: return "Bicubic";
  }
}

void launcher_set_shader_preset(LauncherModel* m, const char* path) {
  if (!m->desc.shader_presets) return;
  launcher_copy_text(m->settings.shader_preset_path, 512, path);
  // Tests the copied text, so an empty path leaves presentation and renderer alone. Clearing the
  // preset later does not restore their former values.
  if (m->settings.shader_preset_path[0]) {
    m->settings.presentation = 2;
    m->settings.renderer = 1;
  }
}

void launcher_clear_shader_preset(LauncherModel* m) {
  if (m->desc.shader_presets) m->settings.shader_preset_path[0] = '\0';
}

void launcher_toggle_perspective_textures(LauncherModel* m) {
  m->settings.perspective_textures = m->settings.perspective_textures ? 0 : 1;
}

int launcher_cycle_screen_model(LauncherModel* m) {
  const int n = (m->profile && m->profile->screen_model_count > 0) ? m->profile->screen_model_count : 4;
  int32_t& v = m->settings.screen_model;
  if (v < 0) {
    v = 1 % n;
    return 0;
  }
  // Kept before the modulo so that the return value can tell a wrap from an ordinary step.
  const int next = v + 1;
  v = next % n;
  return next >= n ? 1 : 0;
}

const char* launcher_screen_model_label(const LauncherModel* m) {
  if (!m) return "";
  if (m->profile && m->profile->screen_model_count > 0) {
    const char* e = m->profile->screen_models[clampi(m->settings.screen_model, 0, m->profile->screen_model_count - 1)];
    return e ? e : "";
  }
  return kBuiltinScreenModels[clampi(m->settings.screen_model, 0, 3)];
}

void launcher_toggle_frame_interpolation(LauncherModel* m) {
  m->settings.frame_interpolation = m->settings.frame_interpolation ? 0 : 1;
}

void launcher_cycle_presentation_target(LauncherModel* m) {
  static constexpr int32_t kTargets[] = {0, 90, 120, 144, 165, 240};
  // An unlisted rate goes to 90, the entry after 0, and 0 is shown as the display's own refresh.
  m->settings.presentation_target = cycle(m->settings.presentation_target, kTargets, 6, 90);
}

const char* launcher_presentation_target_label(const LauncherModel* m) {
  static char buf[24];
  if (!m) return "";
  if (m->settings.presentation_target == 0) return "Display refresh";
  return fmt(buf, sizeof buf, "%d fps", m->settings.presentation_target);
}

void launcher_toggle_high_quality_audio(LauncherModel* m) {
  m->settings.high_quality_audio = m->settings.high_quality_audio ? 0 : 1;
}

void launcher_toggle_skip_fmv(LauncherModel* m) { m->settings.skip_fmv = m->settings.skip_fmv ? 0 : 1; }

void launcher_cycle_vsync(LauncherModel* m) {
  if (!m->desc.vsync_option) return;
  int32_t& v = m->settings.vsync;
  // The order is On (1), Off (2), Adaptive (3). The label shows any other value as "On", so it
  // moves to 2 just as 1 does.
  v = (v < 1 || v > 3) ? 2 : (v == 3 ? 1 : v + 1);
}

const char* launcher_vsync_label(const LauncherModel* m) {
  if (!m) return "";
  return m->settings.vsync == 2 ? "Off" : (m->settings.vsync == 3 ? "Adaptive" : "On");
}

void launcher_set_vsync(LauncherModel* m, int value) {
  if (m->desc.vsync_option && value >= 1 && value <= 3) m->settings.vsync = value;
}

void launcher_toggle_vsync(LauncherModel* m) {
  // Both On and Adaptive switch to Off, and switching back gives On.
  if (m->desc.vsync_option) m->settings.vsync = m->settings.vsync == 2 ? 1 : 2;
}

void launcher_toggle_affine_smoothing(LauncherModel* m) {
  if (m->desc.affine_smoothing_option) m->settings.affine_smoothing = m->settings.affine_smoothing ? 0 : 1;
}

void launcher_toggle_frame_blending(LauncherModel* m) {
  if (m->desc.frame_blending_option) m->settings.frame_blending = m->settings.frame_blending ? 0 : 1;
}

void launcher_set_run_ahead(LauncherModel* m, int value) {
  if (m->desc.run_ahead_option) m->settings.run_ahead = clampi(value, 0, 4);
}

// ---- Audio ----

void launcher_cycle_sample_rate(LauncherModel* m) {
  static constexpr int32_t kRates[] = {32000, 44100, 48000, 32040};
  m->settings.sample_rate = cycle(m->settings.sample_rate, kRates, 4, 32000);
}

const char* launcher_sample_rate_label(const LauncherModel* m) {
  static char buf[24];
  if (!m) return "";
  return fmt(buf, sizeof buf, "%d Hz", m->settings.sample_rate);
}

void launcher_step_volume(LauncherModel* m, int delta) {
  m->settings.volume = clampi(m->settings.volume + delta, 0, 100);
}

void launcher_cycle_language(LauncherModel* m) {
  const int n = m->desc.language_count;
  if (n <= 0) return;
  int32_t& v = m->settings.language;
  v = ((v < 0 ? 0 : v) + 1) % n;
}

const char* launcher_language_label(const LauncherModel* m) {
  if (!m || m->desc.language_count <= 0) return "";
  const char* e = m->desc.language_names[clampi(m->settings.language, 0, m->desc.language_count - 1)];
  return e ? e : "";
}

void launcher_step_shared_deadzone(LauncherModel* m) {
  // Rounds down to a multiple of 5 and then adds one step: 12 becomes 15, and 50 becomes 55, which
  // wraps to 0.
  int32_t v = clampi(m->settings.deadzone[0], 0, 50) / 5 * 5 + 5;
  if (v > 50) v = 0;
  // Both entries take the value derived from the first, so a different second one is overwritten.
  m->settings.deadzone[0] = m->settings.deadzone[1] = v;
}

const char* launcher_shared_deadzone_label(const LauncherModel* m) {
  static char buf[16];
  if (!m) return "";
  return fmt(buf, sizeof buf, "%d%%", clampi(m->settings.deadzone[0], 0, 50));
}

// ---- Rewind ----

void launcher_toggle_rewind(LauncherModel* m) {
  if (m->desc.rewind_options) m->settings.rewind_enabled = m->settings.rewind_enabled ? 0 : 1;
}

void launcher_cycle_rewind_buffer(LauncherModel* m) {
  static constexpr int32_t kBuffers[] = {50, 100, 150, 200};
  // The label shows an unlisted size as 50, and the fallback of 100 is the step after that.
  if (m->desc.rewind_options) m->settings.rewind_buffer = cycle(m->settings.rewind_buffer, kBuffers, 4, 100);
}

const char* launcher_rewind_buffer_label(const LauncherModel* m) {
  static char buf[16];
  if (!m) return "";
  const int v = m->settings.rewind_buffer;
  return fmt(buf, sizeof buf, "%d", (v == 100 || v == 150 || v == 200) ? v : 50);
}

void launcher_cycle_rewind_interval(LauncherModel* m) {
  static constexpr int32_t kIntervals[] = {1, 4, 8, 12, 15, 30};
  if (m->desc.rewind_options)
    m->settings.rewind_interval = cycle(m->settings.rewind_interval, kIntervals, 6, 30);
}

const char* launcher_rewind_interval_label(const LauncherModel* m) {
  static char buf[16];
  if (!m) return "";
  const int v = m->settings.rewind_interval;
  // 15 is left out because the fallback prints 15 anyway. An unlisted interval therefore reads 15
  // and cycles to 30, the next step.
  const bool shown = v == 1 || v == 4 || v == 8 || v == 12 || v == 30;
  return fmt(buf, sizeof buf, "%d", shown ? v : 15);
}

// ---- Name tables ----

const char* launcher_view_name(int view) {
  static const char* const kNames[] = {"Dashboard", "Settings", "Controller", "Netplay",
                                       "Mods",      "Assist Tools", "Credits", "Lobby"};
  // The bound repeats the table's length by hand, as in the two lookups below; change both when
  // adding a name.
  return (view >= 0 && view < 8) ? kNames[view] : "?";
}

const char* launcher_hotkey_name(int id) {
  static const char* const kNames[] = {"Fullscreen",       "Reset",          "Pause",       "Pause (dimmed)",
                                       "Fast-forward",     "Window bigger",  "Window smaller", "Volume up",
                                       "Volume down",      "FPS readout",    "Toggle renderer", "Solar level up",
                                       "Solar level down", "Resume live solar", "Rewind",    "Save states menu"};
  return (id >= 0 && id < 16) ? kNames[id] : "?";
}

const char* launcher_layout_button_name(int index) {
  static const char* const kNames[] = {"Up", "Down", "Left", "Right", "A", "B",
                                       "X",  "Y",    "L",    "R",     "Start", "Select"};
  return (index >= 0 && index < 12) ? kNames[index] : "?";
}

const char* launcher_port_device_label(const LauncherModel* m, int port) {
  if (!m) return "";
  port = clampi(port, 0, 7);
  const int32_t kind = m->settings.device[port];
  if (kind < 0) return "None";
  if (kind >= 2) {
    const char* name = m->pad_name[port];
    // The generic name says nothing about which pad it is, so the stored GUID is preferred when
    // there is one.
    if (name[0] && std::strcmp(name, "Gamepad") != 0) return name;
    if (m->settings.pad_guid[port][0]) return m->settings.pad_guid[port];
    return "Gamepad";
  }
  if (kind == 1) {
    // The mouse can be part of the label on the first port alone; other keyboard ports read
    // "Keyboard".
    if (port == 0 && m->desc.keyboard_mouse_option && m->settings.keyboard_mouse) return "Keyboard + Mouse";
    return "Keyboard";
  }
  return "None";
}
