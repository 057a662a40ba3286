// The in-game frontend on the OpenGL ES path: the shell that owns the GL ES
// context, the Dear ImGui context, the game texture and the blit program.
//
// The host creates the game window with frontend_gl_attributes' flag, fills
// a FrontendHost record and calls frontend_init; from then on it drives the
// frontend through the per-frame calls below (pause loop, quit test, events,
// input block, before-tick, audio hook, target rate, native size, present)
// and ends with frontend_shutdown. The host reaches them only through the
// record the program's entry hands it (HostFrontendCalls,
// host/host_run_frontend.h; filled in app/app_links.cpp). Until
// frontend_init succeeds every entry does nothing (0 where it answers), and
// the host presents through SDL_Renderer.
//
// There is one frontend per process: its state is one module record,
// FrontendState, reachable through frontend_state() for the frontend's own
// files and for tests. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/frontend_host.h"
#include "host/host_run_frontend.h"
#include "host/host_tick.h"
#include "frontend/frontend_rewind.h"
#include "frontend/rewind_buffer.h"
#include "host/settings_menu.h"

struct SDL_Window;
union SDL_Event;
struct InputState;
struct FmFrame;

// The game viewport in drawable pixels, origin at the top left.
struct FrontendRect {
  int x, y, width, height;
};

// video.scaling_mode
enum FrontendScalingMode : int32_t {
  kScalingPixelPerfect = 0,
  kScalingAspectFit = 1,
  kScalingAspectFill = 2,
  kScalingStretch = 3,
};

// The frame-skip gate of the presenter above 100 % speed.
struct FrontendGate {
  uint32_t phase = 0;        // 0 after a reset, 255 on the first gated frame, 1 after
  int64_t accum_us = 0;      // display time owed to the next drawn frame
  uint64_t last_us = 0;      // time of the previous frame
  uint64_t frames_skipped = 0;
};

// The clock and display rate the presenter reads; tests put their own in.
struct FrontendClock {
  uint64_t (*now_us)();     // monotonic microseconds
  int (*refresh_hz)();      // the window's display rate; 0 or less when unknown
};

struct FrontendState {
  // Shell.
  bool initialised = false;
  SDL_Window* window = nullptr;
  void* gl_context = nullptr;
  uint32_t game_texture = 0;
  int texture_width = 0;
  int texture_height = 0;
  uint32_t blit_program = 0;
  int loc_a_pos = -1, loc_a_uv = -1, loc_u_tex = -1, loc_u_viewport = -1;
  bool imgui_ready = false;
  bool quit_requested = false;
  bool relaunch_requested = false;
  bool restart_requested = false;
  std::vector<uint8_t> power_on_state;
  int fullscreen_mode = 0;  // 0 windowed, 1 desktop fullscreen, 2 exclusive
  int swap_interval = 0;
  std::string title = "Tralvenox";  // the host's, or the default for null
  std::string state_stem = "game";
  std::string platform_id = "tralven";
  // Dear ImGui's window layout (imgui.ini in the state folder), read and
  // written here rather than by Dear ImGui (frontend_shell.cpp).
  std::string imgui_ini_path;
  std::string imgui_ini_text;       // what the file holds as far as we know: read, or last written
  bool imgui_ini_kept = false;      // there but unreadable: not written while its path names anything
  bool imgui_ini_save_failed = false;  // the last save failed (told once until one succeeds)
  // Presenter.
  const uint32_t* frame_pixels = nullptr;
  int frame_pitch = 0, frame_width = 0, frame_height = 0;
  int native_width = 0, native_height = 0;
  FrontendRect viewport{0, 0, 0, 0};
  std::vector<uint32_t> rgba_frame;
  FrontendGate gate;
  uint64_t frames_presented = 0;
  std::string window_shot_path;
  // Events (frontend_events.cpp).
  bool paused = false;
  int frame_advance_count = 0;
  bool settings_window_open = false;
  bool settings_text_input = false;
  bool settings_popup_open = false;
  bool release_wait = false;
  bool settings_window_shaders = false;  // the Settings window opens on its shader presets
  // Controller buttons (bit = SDL button) pressed since the last drawn Dear
  // ImGui frame (frontend_pad_pressed); the held shortcut bindings are
  // shortcut_held_state().
  uint32_t pad_pressed = 0;
  // In-game menu (frontend_menu.cpp): built by frontend_init, destroyed at shutdown.
  SettingsMenu* menu = nullptr;
  std::vector<SettingsMenuEntry> menu_entries;  // the frontend's own entries, then the host's
  bool menu_active = false;  // a menu or the Settings window holds the game
  // Notices and confirmations (frontend_notice.cpp); times in ms of frontend_now_us.
  std::string notice_text;
  uint64_t notice_time_ms = 0;
  std::string confirm_key;
  uint64_t confirm_time_ms = 0;
  // Pause overlay: the input held for frame advance and how many ticks ran with it.
  uint16_t held_mask = 0;
  uint32_t held_frames = 0;
  // Rewind and preemptive frames (frontend_rewind.cpp).
  int rewind_notice = 0;  // 0 none, 1 rewinding, 2 the buffer ran out
  RewindBuffer* rewind = nullptr;
  RewindLayout rewind_layout{};
  size_t rewind_image_size = 0;
  size_t rewind_buffer_bytes = 0;
  int32_t rewind_tick_count = 0;
  bool rewind_just_captured = false;  // the newest image was taken just before the last tick
  std::vector<uint8_t> rewind_blob;   // scratch TXB1 blob of captures and rewind steps
  uint64_t rewind_step_ms = 0;        // time of the last rewind step while paused
  std::vector<FrontendPreemptEntry> preempt_ring;
  uint32_t preempt_index = 0;
  uint32_t preempt_count = 0;
  InputState last_input{};
  bool last_input_valid = false;
  uint64_t preemptive_replays = 0;
  // Save slots (frontend_slots.cpp).
  int pending_slot = -1;
  int pending_save_retries = 0;
  std::string status_text;
  // Shader preset selection (frontend_shaders.cpp); the selected reference,
  // the folder setting, the builder's origin and the parameter overrides
  // are runtime preferences.
  std::string shader_running_ref;     // what the chain runs; only a successful apply sets it
  bool shader_reload_pending = false;  // load the selection at the next request step
  bool shader_reload_picked = false;   // ... because it was picked: a failed verdict is retested
  std::string shader_probing_ref;     // the reference under test; empty when none
  std::string shader_status_message;  // under the preset list; a selection clears it
};

FrontendState* frontend_state();
// The host record as frontend_init copied it.
const FrontendHost* frontend_host();
// Takes a host record (and its title, stem and platform id) without starting
// the frontend: for running the menu, slots and notices without a window.
void frontend_set_host(const FrontendHost* host);

// ---- shell -----------------------------------------------------------------------------------

// Starts the frontend in window (made with frontend_gl_attributes' flag):
// settings, GL ES context, blit program, Dear ImGui, script. 1 on success;
// 0 (logged, everything inert) without a GL ES context or blit program, or
// for a null argument.
int frontend_init(SDL_Window* window, const FrontendHost* host);
// Window flags the frontend needs (OpenGL); sets its GL attributes first.
uint32_t frontend_gl_attributes();
// The per-frame calls of the host's run (HostFrontendCalls).
void frontend_set_rate(double rate);
int frontend_pause_loop();
int frontend_quit_requested();
int frontend_handle_event(const SDL_Event* event);
int frontend_blocks_game_input();
int frontend_before_tick(InputState* input);
void frontend_audio_hook(int flags, FmFrame* fm, size_t* fm_count, int16_t* psg, size_t* psg_count);
int frontend_audio_running();
double frontend_target_fps();
void frontend_set_native_size(int width, int height);
void frontend_present(const uint32_t* pixels, int pitch, int width, int height);
void frontend_shutdown();
int frontend_relaunch_requested();
bool frontend_menu_is_open();
// GL shader of the type from one source string; 0 (logged) when it does not compile.
uint32_t frontend_compile_shader(uint32_t type, const char* source);
// After each drawn Dear ImGui frame: saves the window layout when Dear ImGui
// asks (io.WantSaveIniSettings) and it changed.
void frontend_imgui_ini_poll();
// Dear ImGui colours: 0 Dark, 1 Light, 2 Classic (anything else Dark), then
// the navigation cursor colour.
void frontend_apply_theme(int theme);
// Window size for the window scale: n x native, stepped down until it fits
// the usable bounds (when known); scale 1 or less gives the native size.
void frontend_fit_window();
void frontend_fit_size(int native_w, int native_h, int scale, bool have_bounds, int bounds_w, int bounds_h,
                       int* out_w, int* out_h);
// 2 exclusive, 1 desktop fullscreen, else windowed (and re-fitted).
void frontend_set_fullscreen(int mode);
// fullscreen_mode for SDL window flags.
int frontend_fullscreen_mode_of(uint32_t window_flags);
// TRALVEN_PREEMPTIVE_FRAMES: the value in force after the variable's text
// (null when unset) is applied over current; only 0..4 replace it.
int32_t frontend_preemptive_override(const char* text, int32_t current);

// Quit, from the script or a close inside the pause loop.
void frontend_request_quit();
// Return to the launcher: quit with relaunch, and the at-exit relaunch
// handler registered (once per process).
void frontend_request_relaunch();
// The at-exit handler: with relaunch requested, starts this program again
// with TRALVEN_LAUNCHER=1 and without TRALVEN_NO_LAUNCHER.
void frontend_relaunch_at_exit();

void frontend_set_clock(const FrontendClock* clock);  // null: the real clock
uint64_t frontend_now_us();
int frontend_refresh_hz();
// One script step from the pause loop (only while commands remain).
void frontend_script_step_paused();

// ---- presenter -------------------------------------------------------------------------------

// The viewport for a drawable, the native size (0 or less: 320 x 224) and a
// scaling mode.
FrontendRect frontend_viewport_compute(int mode, int drawable_w, int drawable_h, int native_w, int native_h);
void frontend_update_viewport();
// One step of the gate at now_us with a display period: true to draw.
bool frontend_gate_step(FrontendGate* gate, uint64_t now_us, int period_us);
void frontend_gate_reset(FrontendGate* gate, uint64_t now_us);
// The display period in microseconds for a refresh rate (16666 when unknown).
int frontend_display_period_us(int refresh_hz);
// 0xAARRGGBB rows (pitch in pixels) to R, G, B, 255 bytes, tightly packed.
void frontend_convert_frame(const uint32_t* pixels, int pitch, int width, int height, uint32_t* out);
// Draws one window frame; without upload the last picture again.
void frontend_render(bool upload);
void frontend_blit(uint32_t texture, int x, int y, int width, int height, int drawable_w, int drawable_h,
                   bool linear);
// A window shot of bottom-up RGBA rows to *path (relative to the working
// directory), logged; the request is cleared either way. 1 when written.
int frontend_window_shot_write(std::string* path, const uint8_t* rgba_bottom_up, int width, int height);
