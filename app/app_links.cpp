#include "app/app_links.h"

#include "frontend/frontend_shell.h"
#include "host/host_launcher_handoff.h"
#include "host/host_run_frontend.h"
#include "launcher/launcher_entry.h"

void app_install_links() {
  static const HostFrontendCalls kFrontend{
      .gl_attributes = frontend_gl_attributes,
      .init = frontend_init,
      .set_rate = frontend_set_rate,
      .pause_loop = frontend_pause_loop,
      .quit_requested = frontend_quit_requested,
      .handle_event = frontend_handle_event,
      .blocks_game_input = frontend_blocks_game_input,
      .before_tick = frontend_before_tick,
      .audio_hook = frontend_audio_hook,
      .audio_running = frontend_audio_running,
      .target_fps = frontend_target_fps,
      .set_native_size = frontend_set_native_size,
      .present = frontend_present,
      .shutdown = frontend_shutdown,
  };
  host_frontend_install(&kFrontend);
  host_launcher_set_runner(run_window);
}
