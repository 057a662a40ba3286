// The in-game frontend and the settings menu as the host's run calls them.
// The frontend (frontend/frontend_shell.h) defines the frontend_ calls; the
// host starts it through host_frontend_start (host/host_run_frontend.cpp).
// Until frontend_init succeeds every frontend call is inert and the run
// presents through SDL_Renderer with the software settings menu
// (host/host_menu.cpp over host/settings_menu.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/settings_menu.h"

struct SDL_Window;
union SDL_Event;
struct InputState;
struct FmFrame;
struct SettingsMenu;
struct FrontendHost;

// Window flags the frontend needs (OpenGL); sets its GL attributes first.
uint32_t frontend_gl_attributes();
// The shader presets' test-run child (shaders/shader_probe.cpp): main calls
// it first; in a child it judges one preset and ends the process there.
void shader_probe_child_main();
// Fills the frontend's host record and starts it in the window: 1 when the
// frontend presents from now on, 0 when the host must present itself.
int host_frontend_start(SDL_Window* window);
int frontend_init(SDL_Window* window, const FrontendHost* host);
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

// The GL path's sound after a tick: the frontend's audio treatment, then the
// tick's sound goes to the device whenever the frontend wants the device
// running and the target rate is above 0 (the resampling bridge drops what
// cannot be played in time). Answers whether it was pushed.
int host_frontend_push_audio(uint32_t frame_index, int flags, FmFrame* fm, size_t* fm_count, int16_t* psg,
                             size_t* psg_count);

// The software settings menu of the SDL_Renderer path (host/host_menu.cpp).
// host_menu_build makes it for the run (null when there is none); the menu
// calls (host/settings_menu.h) accept null.
SettingsMenu* host_menu_build(int has_view_mod);
void host_menu_free(SettingsMenu* menu);

