// The host's side of the in-game frontend: starting it in the game window
// with the host record, and the GL path's sound rule.
#include "host/host_run_frontend.h"

#include "chips/audio_out.h"
#include "host/frontend_host.h"

int host_frontend_start(SDL_Window* window) {
  FrontendHost host;
  host_frontend_fill(&host);
  return frontend_init(window, &host);
}

int host_frontend_push_audio(uint32_t frame_index, int flags, FmFrame* fm, size_t* fm_count, int16_t* psg,
                             size_t* psg_count) {
  frontend_audio_hook(flags, fm, fm_count, psg, psg_count);
  // Away from the start-up rate the sound still plays when the frontend says
  // so (Normal Pitch and Sped Up); only a paused device or an unpaced run
  // keeps it out of the bridge.
  const int push = frontend_audio_running() && frontend_target_fps() > 0;
  audio_push_frame(frame_index, push, fm, fm_count ? *fm_count : 0, psg, psg_count ? *psg_count : 0);
  return push;
}
