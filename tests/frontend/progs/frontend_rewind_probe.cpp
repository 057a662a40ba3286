// Rewind and preemptive frames of the in-game frontend against the real host
// on the running test cartridge (forced interpretation, a hidden GL ES
// window under the test's Xvfb). Each frame is what the host's loop does:
// frontend_before_tick, one tick with the host's own hooks into the window's
// frame, then the sound through the frontend's audio hook to the sound
// device. Rewind is held through the frontend script (TRALVEN_FRONTEND_SCRIPT).
// One unnumbered tick runs before frame 1.
// From frame 5 on the cartridge's FM note plays on the left speaker only.
//
//   frontend_rewind_probe <rom> <frames> [option=value ...]
//     gran=N       emulation.rewind_granularity
//     mb=N         emulation.rewind_buffer_mb
//     preempt=N    emulation.preemptive_frames (default 0: off)
//     change=F     from frame F on, player 1 holds Right
//     toggle=1     player 1's Right flips on every frame
//     grow=F:N     from frame F on, the game's state section is N bytes (else 16)
//     reject=F     from frame F on, the game's state section refuses to load
//
// One line per frame:
//   f=<frame> flags=<before-tick result> cap=<captured> notice=<rewind notice>
//   count=<states kept> replays=<preemptive replays> d=<machine digest as the tick starts>
//   fmrev=<hash of the tick's FM frames in reverse order> fmout=<hash of the FM frames after
//   the audio hook> still=<1: the window's frame and the sound device were untouched by
//   before-tick>
// and at the end fm_frames=<frames of the last tick> fm_asym=<frames whose channels differ,
// over the run>.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_links.h"
#include "chips/audio_init.h"
#include "chips/audio_out.h"
#include "chips/fm.h"
#include "common/hash.h"
#include "core/glue.h"
#include "core/machine.h"
#include "frontend/frontend_shell.h"
#include "frontend/runtime_prefs.h"
#include "game/game_qwimble.h"
#include "host/frontend_host.h"
#include "host/host_core_hooks.h"
#include "host/host_run_frontend.h"
#include "host/host_tick.h"
#include "host/host_video.h"
#include "host/rb_state.h"
#include "tests/support/cart_idle_spec.h"
#include "tests/support/read_file.h"

namespace {

size_t g_game_bytes = 16;
int g_reject = 0;

// The game's state section: a fixed pattern of a chosen length.
size_t game_save(uint8_t* buffer, size_t capacity) {
  if (!buffer) return g_game_bytes;
  if (capacity < g_game_bytes) return 0;
  for (size_t i = 0; i < g_game_bytes; ++i) buffer[i] = uint8_t(i * 3 + 1);
  return g_game_bytes;
}
int game_load(const uint8_t*, size_t) { return g_reject ? 0 : 1; }

unsigned long long hash_fm(const FmFrame* fm, size_t n, bool reversed) {
  uint64_t h = kFnvPublishedBasis;
  for (size_t i = 0; i < n; ++i) {
    const FmFrame& f = fm[reversed ? n - 1 - i : i];
    h = fnv1a64_update(h, &f, sizeof f);
  }
  return h;
}

long option(int argc, char** argv, const char* name, long fallback) {
  const size_t n = std::strlen(name);
  for (int i = 3; i < argc; ++i)
    if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') return std::strtol(argv[i] + n + 1, nullptr, 10);
  return fallback;
}

FmFrame g_tick_fm[kTickFmFrames];
int16_t g_tick_psg[kTickPsgSamples];

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  app_install_links();  // the host's GL path reaches the frontend through them
  std::vector<uint8_t> rom = read_binary_file(argv[1]);
  if (rom.empty()) return 3;
  const int frames = std::atoi(argv[2]);
  machine_init();
  host_core_hooks_install();
  audio_init();
  if (!glue_init(rom.data(), rom.size())) return 4;
  cart_idle::install(rom, "Qwimble", game_qwimble_spec()->game_id);
  cart_idle::g_spec.driver_save = game_save;
  cart_idle::g_spec.driver_load = game_load;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER | SDL_INIT_AUDIO) != 0) return 5;
  audio_open(kAudioInternalRate);
  SDL_Window* win = SDL_CreateWindow("rewind", 0, 0, 320, 224, SDL_WINDOW_HIDDEN | frontend_gl_attributes());
  FrontendHost host;
  host_frontend_fill(&host);
  if (!win || !frontend_init(win, &host)) return 6;
  FrontendState& s = *frontend_state();
  RuntimePrefs& prefs = *runtime_prefs();
  prefs.emulation_rewind_granularity = int32_t(option(argc, argv, "gran", 1));
  prefs.emulation_rewind_buffer_mb = int32_t(option(argc, argv, "mb", 128));
  prefs.emulation_preemptive_frames = int32_t(option(argc, argv, "preempt", 0));
  const long change = option(argc, argv, "change", 0);
  const bool toggle = option(argc, argv, "toggle", 0) != 0;
  const long reject = option(argc, argv, "reject", 0);
  long grow_at = 0, grow_bytes = 0;
  for (int i = 3; i < argc; ++i)
    if (std::strncmp(argv[i], "grow=", 5) == 0) std::sscanf(argv[i] + 5, "%ld:%ld", &grow_at, &grow_bytes);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  frontend_set_rate(0);

  const TickHooks hooks{host_prepare_frame_main, host_on_line, nullptr, nullptr, nullptr};
  size_t fm_count = 0, psg_count = 0;
  const TickAudioSink sink{g_tick_fm, kTickFmFrames, &fm_count, g_tick_psg, kTickPsgSamples, &psg_count};
  unsigned long long asym = 0;
  // One tick before frame 1, so every state the frames keep has a game fiber
  // that has run. A fiber that never ran saves a few hundred bytes of stack;
  // one suspended in a tick saves its stack down to where it yielded, which
  // with large stack frames (a sanitizer build) lies past the first layout's
  // headroom and would start a fresh buffer at frame 2.
  {
    InputState input{};
    input.active_mask = 1;
    run_one_tick(&input, &sink, &hooks);
    host_video_finish_frame();
  }
  for (int f = 1; f <= frames; ++f) {
    if (grow_at && f == grow_at) g_game_bytes = size_t(grow_bytes);
    if (reject && f == reject) g_reject = 1;
    // The cartridge's note on the left speaker only, so a frame whose
    // channels were swapped would show.
    if (f == 5) {
      fm_write(0, 0xB4);
      fm_write(1, 0x80);
    }
    InputState input{};
    input.six_button[0] = 0;
    input.active_mask = 1;
    if ((change && f >= change) || (toggle && (f & 1))) input.buttons[0] = 8;  // Right

    const unsigned long long picture = frame_hash();
    AudioFlushStats before{};
    audio_get_flush_stats(&before);
    const int flags = frontend_before_tick(&input);
    AudioFlushStats after{};
    audio_get_flush_stats(&after);
    const bool still = picture == frame_hash() && before.flushes == after.flushes &&
                       before.fm_frames_total == after.fm_frames_total;
    RbDigest d;
    const unsigned long long digest = rb_state_digest(&d);
    const bool captured = s.rewind_just_captured;

    fm_count = psg_count = 0;
    run_one_tick(&input, &sink, &hooks);
    host_video_finish_frame();
    for (size_t i = 0; i < fm_count; ++i) asym += g_tick_fm[i].left != g_tick_fm[i].right;
    const unsigned long long fmrev = hash_fm(g_tick_fm, fm_count, true);
    host_frontend_push_audio(uint32_t(f), flags, g_tick_fm, &fm_count, g_tick_psg, &psg_count);
    const unsigned long long fmout = hash_fm(g_tick_fm, fm_count, false);
    frontend_present(host_video_frame().pixels, host_video_frame().pitch, host_video_frame().width,
                     host_video_frame().height);
    std::printf("f=%d flags=%d cap=%d notice=%d count=%u replays=%llu d=%016llx fmrev=%016llx fmout=%016llx "
                "still=%d\n",
                f, flags, captured ? 1 : 0, s.rewind_notice, rewind_buffer_count(s.rewind),
                (unsigned long long)s.preemptive_replays, digest, fmrev, fmout, still ? 1 : 0);
  }
  std::printf("fm_frames=%zu fm_asym=%llu\n", fm_count, asym);
  frontend_shutdown();
  SDL_DestroyWindow(win);
  audio_close();
  SDL_Quit();
  return 0;
}
