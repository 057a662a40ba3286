// Runs a 68000 cartridge under an input script the way the host's frame
// loop does (build the input, run one tick, flush the tick's sound, run the
// script and serve its requests), for tests that need a real process exit.
//
//   script_cart_run <rom> <script> <work folder> <max frames> [wav path]
//
// The work folder becomes the working directory (crash reports land there).
// The caller sets TRALVEN_FORCE_INTERP and TRALVEN_STATE_DIR. Exit codes:
// the script's, 0 when the frame limit is reached, 10-13 for set-up faults.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "chips/audio_init.h"
#include "chips/audio_out.h"
#include "chips/audio_wav.h"
#include "chips/fm.h"
#include "core/glue.h"
#include "core/machine.h"
#include "host/host_core_hooks.h"
#include "host/host_tick.h"
#include "host/input_script.h"
#include "host/input_script_host.h"
#include "host/input_state.h"
#include "tests/support/read_file.h"

namespace {

void note_shutdown(void* user) {
  std::fprintf(stderr, "[probe] shutdown step ran: %s\n", static_cast<const char*>(user));
}

FmFrame g_tick_fm[kTickFmFrames];
int16_t g_tick_psg[kTickPsgSamples];

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: script_cart_run rom script folder frames [wav]\n");
    return 10;
  }
  if (chdir(argv[3]) != 0) return 10;
  std::vector<uint8_t> rom = read_binary_file(argv[1]);
  if (rom.empty()) return 11;

  machine_init();
  audio_init();
  host_core_hooks_install();
  if (!glue_init(rom.data(), rom.size())) return 12;
  if (argc > 5) {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || audio_open(kAudioInternalRate) != 0) return 13;
    if (audio_wav_start(argv[5]) != 0) return 13;
  }
  input_script_add_shutdown_hook(note_shutdown, const_cast<char*>("first"));
  input_script_add_shutdown_hook(note_shutdown, const_cast<char*>("second"));
  if (!input_script_load(argv[2])) return 14;

  const unsigned long limit = std::strtoul(argv[4], nullptr, 0);
  size_t fm_count = 0, psg_count = 0;
  TickAudioSink sink = {g_tick_fm, kTickFmFrames, &fm_count, g_tick_psg, kTickPsgSamples, &psg_count};
  uint32_t frames = 0;
  while (frames < limit) {
    input_set_frame_index(frames);
    InputState input;
    input_build_state_from(&input, nullptr);
    run_one_tick(&input, &sink, nullptr);
    audio_push_frame(frames, 0, g_tick_fm, fm_count, g_tick_psg, psg_count);
    ++frames;
    input_script_host_after_frame(frames);
  }
  std::fprintf(stderr, "[probe] frame limit %u reached; frame counter $%04X\n", frames, glue_peek16(0xFFF000));
  audio_wav_stop();
  audio_close();
  return 0;
}
