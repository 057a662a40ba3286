// Every switch, cycle and step the pages apply to the model's settings copy,
// the label beside each control, the view switch and the fixed name tables.
// Operations marked "needs" in the comments do nothing unless the descriptor
// flag that offers the option is set. Labels that format numbers return a
// static buffer of their own, valid until the same label runs again; every
// label accepts a null model and returns a neutral text.
#pragma once
#include <cstdint>

// The window scales the launcher offers, 1 to this: every scale the host
// accepts.
constexpr int32_t kLauncherWindowScaleMax = 8;

struct LauncherModel;

// Views.
void launcher_set_view(LauncherModel* m, int view);
void launcher_open_controller_page(LauncherModel* m, int player);

// Display.
void launcher_cycle_window_scale(LauncherModel* m);
void launcher_set_window_scale(LauncherModel* m, int value);
const char* launcher_window_scale_label(const LauncherModel* m);
void launcher_cycle_fullscreen(LauncherModel* m);
void launcher_set_fullscreen(LauncherModel* m, int value);
void launcher_toggle_fullscreen(LauncherModel* m);
const char* launcher_fullscreen_label(const LauncherModel* m);
void launcher_toggle_linear_filter(LauncherModel* m);
void launcher_cycle_scaling_filter(LauncherModel* m);  // needs sharp_scaling_option
const char* launcher_scaling_filter_label(const LauncherModel* m);
void launcher_toggle_widescreen(LauncherModel* m);      // needs widescreen_toggle
void launcher_toggle_adaptive_view(LauncherModel* m);   // needs adaptive_view_option
void launcher_cycle_view_mode(LauncherModel* m);
const char* launcher_view_mode_label(const LauncherModel* m);
void launcher_next_view_mode(LauncherModel* m);
const char* launcher_view_mode_name(const LauncherModel* m);
bool launcher_view_mode_allowed(const LauncherModel* m, int mode);
int launcher_view_mode_count(const LauncherModel* m);
void launcher_cycle_screen_layout(LauncherModel* m);  // needs screen_layout_names
const char* launcher_screen_layout_label(const LauncherModel* m);
int launcher_step_widescreen_cells(LauncherModel* m, int delta);  // needs the profile's widescreen_cells
const char* launcher_widescreen_cells_label(const LauncherModel* m);
void launcher_cycle_window_size(LauncherModel* m);
const char* launcher_window_size_label(const LauncherModel* m);
int launcher_cycle_renderer(LauncherModel* m);  // 1 when it wrapped (with names)
const char* launcher_renderer_label(const LauncherModel* m);
void launcher_set_renderer(LauncherModel* m, int index);  // needs renderer_option
int launcher_renderer_count(const LauncherModel* m);
const char* launcher_renderer_name(const LauncherModel* m, int index);
void launcher_cycle_supersampling(LauncherModel* m);
const char* launcher_supersampling_label(const LauncherModel* m);
void launcher_cycle_antialiasing(LauncherModel* m);
const char* launcher_antialiasing_label(const LauncherModel* m);
void launcher_toggle_texture_filter(LauncherModel* m);
const char* launcher_texture_filter_label(const LauncherModel* m);
void launcher_cycle_fmv_filter(LauncherModel* m);  // needs fmv_filter_option
const char* launcher_fmv_filter_label(const LauncherModel* m);
void launcher_set_shader_preset(LauncherModel* m, const char* path);  // needs shader_presets
void launcher_clear_shader_preset(LauncherModel* m);                  // needs shader_presets
void launcher_toggle_perspective_textures(LauncherModel* m);
int launcher_cycle_screen_model(LauncherModel* m);  // 1 when it wrapped
const char* launcher_screen_model_label(const LauncherModel* m);
void launcher_toggle_frame_interpolation(LauncherModel* m);
void launcher_cycle_presentation_target(LauncherModel* m);
const char* launcher_presentation_target_label(const LauncherModel* m);
void launcher_toggle_high_quality_audio(LauncherModel* m);
void launcher_toggle_skip_fmv(LauncherModel* m);
void launcher_cycle_vsync(LauncherModel* m);  // needs vsync_option (and the two below)
const char* launcher_vsync_label(const LauncherModel* m);
void launcher_set_vsync(LauncherModel* m, int value);
void launcher_toggle_vsync(LauncherModel* m);
void launcher_toggle_affine_smoothing(LauncherModel* m);  // needs affine_smoothing_option
void launcher_toggle_frame_blending(LauncherModel* m);    // needs frame_blending_option
void launcher_set_run_ahead(LauncherModel* m, int value);  // needs run_ahead_option

// Audio.
void launcher_cycle_sample_rate(LauncherModel* m);
const char* launcher_sample_rate_label(const LauncherModel* m);
void launcher_step_volume(LauncherModel* m, int delta);
void launcher_cycle_language(LauncherModel* m);  // needs language_names
const char* launcher_language_label(const LauncherModel* m);
void launcher_step_shared_deadzone(LauncherModel* m);
const char* launcher_shared_deadzone_label(const LauncherModel* m);

// Rewind (each needs rewind_options).
void launcher_toggle_rewind(LauncherModel* m);
void launcher_cycle_rewind_buffer(LauncherModel* m);
const char* launcher_rewind_buffer_label(const LauncherModel* m);
void launcher_cycle_rewind_interval(LauncherModel* m);
const char* launcher_rewind_interval_label(const LauncherModel* m);

// Name tables; "?" outside their ranges.
const char* launcher_view_name(int view);
const char* launcher_hotkey_name(int id);
const char* launcher_layout_button_name(int index);
const char* launcher_port_device_label(const LauncherModel* m, int port);
