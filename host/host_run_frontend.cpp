// The host's side of the in-game frontend: the calls the program hands down,
// starting the frontend in the game window with the host record, and the GL
// path's sound rule.
#include "host/host_run_frontend.h"

#include "chips/audio_out.h"
#include "host/frontend_host.h"

namespace {

HostFrontendCalls g_calls;
bool g_installed = false;

}  // namespace

void host_frontend_install(const HostFrontendCalls* calls) {
  g_installed = calls != nullptr;
  g_calls = calls ? *calls : HostFrontendCalls{};
}

const HostFrontendCalls* host_frontend_calls() { return g_installed ? &g_calls : nullptr; }

int host_frontend_start(SDL_Window* window) {
  if (!g_installed) return 0;
  FrontendHost host;
  host_frontend_fill(&host);
  return g_calls.init(window, &host);
}

int host_frontend_push_audio(uint32_t frame_index, int flags, FmFrame* fm, size_t* fm_count, int16_t* psg,
                             size_t* psg_count) {
  // Only the GL path, which an installed frontend opened, comes here.
  g_calls.audio_hook(flags, fm, fm_count, psg, psg_count);
  // Away from the start-up rate the sound still plays when the frontend says
  // so (Normal Pitch and Sped Up); only a paused device or an unpaced run
  // keeps it out of the bridge.
  const int push = g_calls.audio_running() && g_calls.target_fps() > 0;
  audio_push_frame(frame_index, push, fm, fm_count ? *fm_count : 0, psg, psg_count ? *psg_count : 0);
  return push;
}
