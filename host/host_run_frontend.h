// The in-game frontend and the settings menu as the host's run calls them.
// The frontend sits above the host, so the host never calls it by name: the
// program's entry (app/app_links.cpp) hands its calls down as a record,
// HostFrontendCalls, before the run starts (the frontend's own declarations
// are in frontend/frontend_shell.h). Without a record, or until its init
// succeeds, the run presents through SDL_Renderer with the software settings
// menu (host/host_menu.cpp over host/settings_menu.h).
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

// The frontend's calls, one for one (frontend/frontend_shell.h says what
// each does). Every member is set in an installed record.
struct HostFrontendCalls {
  // Window flags the frontend needs (OpenGL); sets its GL attributes first.
  uint32_t (*gl_attributes)();
  int (*init)(SDL_Window* window, const FrontendHost* host);
  void (*set_rate)(double rate);
  int (*pause_loop)();
  int (*quit_requested)();
  int (*handle_event)(const SDL_Event* event);
  int (*blocks_game_input)();
  int (*before_tick)(InputState* input);
  void (*audio_hook)(int flags, FmFrame* fm, size_t* fm_count, int16_t* psg, size_t* psg_count);
  int (*audio_running)();
  double (*target_fps)();
  void (*set_native_size)(int width, int height);
  void (*present)(const uint32_t* pixels, int pitch, int width, int height);
  void (*shutdown)();
};

// Installs the frontend's calls for this process (copied); null removes
// them. Call before host_main.
void host_frontend_install(const HostFrontendCalls* calls);
// The installed calls, or null when the program has no frontend.
const HostFrontendCalls* host_frontend_calls();
// Fills the frontend's host record and starts it in the window: 1 when the
// frontend presents from now on, 0 when the host must present itself (also
// without installed calls).
int host_frontend_start(SDL_Window* window);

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

