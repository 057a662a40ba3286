// Save slots and restart of the in-game frontend against the real host on
// the running test cartridge (forced interpretation, a hidden GL ES window
// under the test's Xvfb). The cartridge's idle loop is made a resumable
// wait so the host can take portable states; the game id stays the real
// game's, so the slot files carry its stem. Prints key=value lines.
//
//   frontend_slots_probe <rom>          the slot calls one by one
//   frontend_slots_probe <rom> ticks N  N frames driven by the frontend
//                                       script alone; tick_<n>=<digest> after each
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chips/audio_init.h"
#include "core/glue.h"
#include "core/machine.h"
#include "frontend/frontend_menu.h"
#include "frontend/frontend_shell.h"
#include "frontend/frontend_slots.h"
#include "frontend/runtime_prefs.h"
#include "game/game_qwimble.h"
#include "host/frontend_host.h"
#include "host/host_core_hooks.h"
#include "host/host_tick.h"
#include "host/input_state.h"
#include "host/rb_state.h"
#include "host/save_files.h"
#include "tests/support/cart_idle_spec.h"
#include "tests/support/read_file.h"

namespace {

int g_host_loads = 0;
int counting_load(const char* path) {
  ++g_host_loads;
  return host_load_state_file(path);
}

// The machine's digest: every part but exec and sched. A portable state
// leaves the fiber's execution context out and restarts it, with its
// scheduler bookkeeping, at the resume point.
unsigned long long digest() {
  RbDigest d;
  rb_state_digest(&d);
  unsigned long long h = 0;
  for (int i = 0; i < kRbPartCount; ++i)
    if (i != 0 && i != 2) h = h * 1099511628211ull ^ d.part[i];
  return h;
}

// One host frame as far as the slots see it: before-tick, then the tick.
void frame() {
  InputState input{};
  frontend_before_tick(&input);
  run_one_tick(&input, nullptr, nullptr);
}

Uint32 push_close(Uint32, void*) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::vector<uint8_t> rom = read_binary_file(argv[1]);
  if (rom.empty()) return 3;
  machine_init();
  host_core_hooks_install();
  audio_init();
  if (!glue_init(rom.data(), rom.size())) return 4;
  const std::string id = game_qwimble_spec()->game_id;
  cart_idle::install(rom, "Qwimble", id.c_str());
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return 5;
  SDL_Window* win = SDL_CreateWindow("slots", 0, 0, 320, 224, SDL_WINDOW_HIDDEN | frontend_gl_attributes());
  FrontendHost host;
  host_frontend_fill(&host);
  host.load_state_file = counting_load;
  if (!win || !frontend_init(win, &host)) return 6;
  FrontendState& s = *frontend_state();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  frontend_set_rate(0);
  if (argc > 3 && std::string(argv[2]) == "ticks") {
    const int n = std::atoi(argv[3]);
    for (int i = 1; i <= n; ++i) {
      frame();
      std::printf("tick_%d=%016llx\n", i, digest());
    }
    frontend_shutdown();
    SDL_DestroyWindow(win);
    SDL_Quit();
    return 0;
  }
  const unsigned long long power_on = digest();
  std::printf("power_on_bytes=%zu\n", s.power_on_state.size());

  for (int i = 0; i < 30; ++i) frame();
  // Saving slot 1: taken at once, or deferred until the cartridge idles.
  frontend_slot_save(0);
  unsigned long long saved = s.pending_slot < 0 ? digest() : 0;
  int deferred_ticks = 0;
  while (s.pending_slot >= 0 && deferred_ticks < 200) {
    InputState input{};
    frontend_before_tick(&input);
    if (s.pending_slot < 0) saved = digest();
    run_one_tick(&input, nullptr, nullptr);
    ++deferred_ticks;
  }
  std::printf("save_status=%s\n", s.status_text.c_str());
  std::printf("slot_path=%s\n", frontend_slot_path(0).c_str());
  for (int i = 0; i < 20; ++i) frame();
  std::printf("moved_on=%d\n", digest() != saved ? 1 : 0);
  frontend_slot_load(0);
  std::printf("load_status=%s\n", s.status_text.c_str());
  std::printf("load_restores=%d\n", digest() == saved ? 1 : 0);

  // An empty slot: reported even with the notices off, and the host not asked.
  runtime_prefs()->notify_save_load = false;
  const int loads_before = g_host_loads;
  frontend_slot_load(4);
  std::printf("empty_notice=%s\nempty_host_loads=%d\n", s.notice_text.c_str(), g_host_loads - loads_before);

  // Restart through the menu's entry: two presses, then the next before-tick.
  settings_menu_open(s.menu);
  frontend_menu_item_activate(nullptr, "tra.restart");
  frontend_menu_item_activate(nullptr, "tra.restart");
  std::printf("restart_requested=%d\n", s.restart_requested ? 1 : 0);
  InputState input{};
  frontend_before_tick(&input);
  std::printf("restart_restores=%d\nrestart_status=%s\n", digest() == power_on ? 1 : 0, s.status_text.c_str());

  // A load while paused lets exactly one tick through.
  for (int i = 0; i < 5; ++i) frame();
  s.paused = true;
  frontend_slot_load(0);
  std::printf("advance_after_load=%d\n", s.frame_advance_count);
  const int first = frontend_pause_loop();
  std::printf("first_pass=%d,%d\n", first, s.frame_advance_count);
  run_one_tick(&input, nullptr, nullptr);
  SDL_AddTimer(200, push_close, nullptr);
  const uint64_t t0 = SDL_GetTicks64();
  frontend_pause_loop();
  std::printf("second_pass_held_ms=%llu\n", (unsigned long long)(SDL_GetTicks64() - t0));

  frontend_shutdown();
  SDL_DestroyWindow(win);
  SDL_Quit();
  return 0;
}
