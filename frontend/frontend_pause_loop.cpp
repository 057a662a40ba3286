// The pause loop: while the game is paused, or a menu holds it, the host's
// frame loop waits here. The window stays alive: events are served and the
// last picture is redrawn with fresh overlays every 16 ms, and the frontend
// script's clock keeps moving once per redraw. Each return of 1 while paused
// lets the host run exactly one tick (frame advance, rewind step or the end
// of the pause).
#include <SDL.h>

#include "frontend/frontend_events.h"
#include "frontend/frontend_menu.h"
#include "frontend/frontend_shell.h"
#include "frontend/frontend_speed.h"
#include "frontend/runtime_prefs.h"
#include "platform/imgui_compat.h"

namespace {

constexpr uint64_t kRedrawMs = 16;

bool menu_hold() {
  return runtime_prefs()->ui_pause_in_menu && frontend_menu_is_open();
}

// Without a menu hold: leave when no longer paused, or when a frame advance
// or a rewind step is due.
bool should_leave(const FrontendState& s) {
  if (menu_hold()) return false;
  if (!s.paused) return true;
  return s.frame_advance_count > 0 || frontend_rewind_step();
}

void consume_advance(FrontendState& s) {
  if (s.paused && s.frame_advance_count > 0) --s.frame_advance_count;
}

// 1: the event ends the host's loop.
bool serve_event(FrontendState& s, const SDL_Event& e) {
  // Held back from Dear ImGui as frontend_handle_event does: the presses a
  // capture takes (its Escape would end the window's keyboard focus).
  if (s.imgui_ready && ImGui::GetCurrentContext() && frontend_event_reaches_imgui(&e)) frontend_imgui_event(&e);
  frontend_note_pad_event(&e);
  const int consumed = frontend_handle_event_inner(&e);
  frontend_sync_menu_state();
  if (consumed) return false;
  const bool close = e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
  if (close) {
    frontend_request_quit();
    return true;
  }
  const FrontendHost* host = frontend_host();
  if (host->handle_event) host->handle_event(&e);
  return false;
}

}  // namespace

int frontend_pause_loop() {
  FrontendState& s = *frontend_state();
  if (!s.initialised) return 0;
  if (!s.paused && !menu_hold()) return 0;
  if (s.quit_requested) {
    consume_advance(s);
    return 1;
  }
  frontend_speed_fps_hold(frontend_speed_state());
  uint64_t last_redraw = 0;
  for (;;) {
    if (should_leave(s)) break;
    const uint64_t now = SDL_GetTicks64();
    const uint64_t due = last_redraw + kRedrawMs;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, due > now ? int(due - now) : 0)) {
      if (serve_event(s, e)) return 1;
      while (SDL_PollEvent(&e))
        if (serve_event(s, e)) return 1;
    }
    if (should_leave(s)) break;
    const uint64_t t = SDL_GetTicks64();
    if (t >= last_redraw + kRedrawMs) {
      frontend_script_step_paused();
      frontend_render(false);
      last_redraw = t;
    }
    if (s.quit_requested) break;
  }
  consume_advance(s);
  return 1;
}
