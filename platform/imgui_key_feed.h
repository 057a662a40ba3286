// Keyboard events for Dear ImGui 1.86, which reads its key-down array once
// per frame: a key pressed and released between two frames (as automation
// tools, on-screen keyboards and remote desktops send them, and as a long
// frame on a loaded machine gathers them) would never show as pressed. The
// feed hands Dear ImGui every event in order, but at most one change per key
// per frame: from the first event that would be a key's second change in a
// frame, that event and every keyboard and text event after it wait for the
// next frame (so a release comes one frame after its press, and the order of
// keys is kept). Other events pass at once. The game's windows and the
// launcher each own one feed; what the keys mean in a window (the
// launcher's cards and views: launcher/launcher_nav) is that window's.
#pragma once
#include <SDL.h>

#include <cstdint>

struct ImguiKeyFeed {
  static constexpr int kCapacity = 256;
  SDL_Event waiting[kCapacity];
  int first;  // ring of waiting events
  int count;
  uint8_t changed[SDL_NUM_SCANCODES / 8];  // keys already changed this frame
  uint8_t down[SDL_NUM_SCANCODES / 8];     // keys as Dear ImGui was last told
  uint32_t dropped;                        // events lost to a full ring (counted, not logged)
  // The keyboard is in use: a navigation key (arrow, Return, Space, Escape,
  // Tab) went down since the last mouse button or wheel.
  bool keys_in_use;
};

// Forgets every waiting event and key (a fresh Dear ImGui context).
void imgui_key_feed_reset(ImguiKeyFeed* feed);

// Every SDL event bound for Dear ImGui goes through here instead of straight
// to the SDL2 backend.
void imgui_key_feed_event(ImguiKeyFeed* feed, const SDL_Event* event);

// Once per frame after ImGui::Render (the frame has read its keys): starts
// the next frame's count of changes and hands Dear ImGui what waited, up to
// the first second change of a key.
void imgui_key_feed_end_frame(ImguiKeyFeed* feed);

// Between the backend's NewFrame and ImGui::NewFrame, in windows where Return
// and keypad Enter press the focused control as Space does (Dear ImGui 1.86
// gives them to text input only).
void imgui_key_feed_return_activates();

// While a binding capture runs in a window, the presses it takes (keys and
// text, mouse and pad buttons, pad axes) stay away from Dear ImGui, but
// releases, motion and window events (a loss of focus) still reach it: the
// Return or Space that started a capture is let go during it, and a release
// held back would leave that key down for Dear ImGui after the capture. The
// one rule of both windows (the launcher's and the game's Settings window).
bool imgui_key_feed_capture_passes(const SDL_Event* event);

// Events waiting for a later frame (for tests and the frame loops: a frame is
// due while this is not zero).
int imgui_key_feed_waiting(const ImguiKeyFeed* feed);
