// The run's machine side: set-up of the machine, the glue and the sound
// chips with the battery RAM, and the frame loop's diagnostics that read
// machine state. Kept apart from the loop, which deals in pads and SDL.
#include <cstdio>
#include <cstring>

#include "chips/audio_init.h"
#include "chips/audio_queue.h"
#include "common/hash.h"
#include "core/game_spec.h"
#include "core/glue.h"
#include "core/glue_sched.h"
#include "core/m68k_interp.h"
#include "core/machine.h"
#include "host/host_core_hooks.h"
#include "host/host_options.h"
#include "host/host_run.h"
#include "host/host_settings_paths.h"
#include "host/host_video.h"
#include "host/rb_state.h"
#include "host/sram.h"
#include "platform/file_atomic.h"

namespace {

uint32_t g_gameplay_frames = 0;
int g_vint_dump_done = 0;

uint32_t peek32(uint32_t address) {
  return uint32_t(glue_peek16(address)) << 16 | glue_peek16(address + 2);
}

}  // namespace

int host_run_machine_init(const uint8_t* rom, size_t size, const char* rom_path) {
  BusState* bus = machine_init();
  host_core_hooks_install();
  if (!glue_init(rom, size)) {
    std::fprintf(stderr, "[host] the game fiber could not be started\n");
    return 0;
  }
  audio_init();
  host_video_screen_init();
  bus_sram_from_header(bus);
  const GameSpec* spec = game_spec();
  bus_sram_from_range(bus, spec->sram_range[0], spec->sram_range[1]);
  sram_load(rom_path);
  g_gameplay_frames = 0;
  g_vint_dump_done = 0;
  return 1;
}

void host_run_gameplay_count() {
  const GameProfile* p = game_profile();
  if (!p->gameplay_mode_count || !p->mode_addr || !p->object0_addr) return;
  const uint8_t mode = glue_peek8(p->mode_addr) & 0x7F;
  const uint32_t count = p->gameplay_mode_count < 16 ? p->gameplay_mode_count : 16;
  int gameplay = 0;
  for (uint32_t i = 0; i < count; ++i) gameplay |= p->gameplay_modes[i] == mode;
  if (!gameplay || glue_peek8(p->object0_addr) != 1) return;
  if (++g_gameplay_frames != 50) return;
  const char* path = state_dir_path("ramdump_native.bin");
  if (path[0] && file_write_atomic(path, g_work_ram, kWorkRamSize))
    std::fprintf(stderr, "[RAMDUMP] Wrote %s (50 gameplay frames in)\n", path);
}

void host_run_frame_log(FILE* file, uint32_t frame_index) {
  if (!file || frame_index > 9999) return;
  const uint64_t wh = fnv1a64(g_work_ram, kWorkRamSize, kFnvPublishedBasis);
  std::fprintf(file, "F%03u wh=%016llX", frame_index, (unsigned long long)wh);
  const GameProfile* p = game_profile();
  if (p->mode_addr) std::fprintf(file, " mode=%02X", glue_peek8(p->mode_addr));
  if (p->vblank_counter_addr) std::fprintf(file, " vbc=%08X", peek32(p->vblank_counter_addr));
  std::fprintf(file, " a7=%06X sr=%04X\n", g_cpu.a[7] & 0xFFFFFF, g_cpu.sr);
  std::fflush(file);
}

void host_run_chip_traces(const HostOptions* o, uint32_t frame_index) {
  if (o->snd_dump_frame && frame_index == o->snd_dump_frame) {
    chip_trace_dump("chip_ring.txt");
    snd_trace_stub("snd_ring.txt");
    snd_z80_dump_stub("z80_ram.bin");
    std::fprintf(stderr, "[CHIP-TRACE] auto-dumped chip_ring at frame %u\n", frame_index);
  }
  const GameProfile* p = game_profile();
  if (o->snd_dump_vint && !g_vint_dump_done && p->vblank_counter_addr) {
    const uint32_t counter = peek32(p->vblank_counter_addr);
    if (counter >= o->snd_dump_vint) {
      chip_trace_dump("chip_ring.txt");
      std::fprintf(stderr, "[CHIP-TRACE] auto-dumped chip_ring at vint %u (frame %u)\n", counter, frame_index);
      g_vint_dump_done = 1;
    }
  }
}

void host_run_f12_dump() {
  chip_trace_dump("chip_ring.txt");
  snd_trace_stub("snd_ring.txt");
}

int host_run_game_mode() {
  const GameProfile* p = game_profile();
  return p->mode_addr ? glue_peek8(p->mode_addr) : -1;
}

uint64_t host_run_digests(uint64_t* audio_hash) {
  MachineDigest d{};
  const uint64_t state = machine_state_digest(&d);
  if (audio_hash) {
    uint64_t h = kFnvStateBasis;
    const uint64_t parts[3] = {d.fm, d.psg, d.evq};
    for (uint64_t v : parts) {
      uint8_t bytes[8];  // least significant first
      for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(v >> (8 * i));
      h = fnv1a64_update(h, bytes, sizeof bytes);
    }
    *audio_hash = h;
  }
  return state;
}

void host_run_exec_coverage(const char* path) {
  FILE* f = std::fopen(path, "w");
  if (!f) {
    std::fprintf(stderr, "[EXECCOV] cannot open '%s' for writing\n", path);
    return;
  }
  std::fprintf(f, "# executed-PC coverage from the Tier-3 interpreter (m68k_interp). One word-aligned address per line.\n");
  std::fprintf(f,
               "# force_interp=%d \xE2\x80\x94 with TRALVEN_FORCE_INTERP=1 this is the\n# complete set for the run; "
               "otherwise it is floor capsules only.\n",
               glue_force_interp());
  const long n = m68k_interp_dump_coverage(f);
  std::fclose(f);
  if (n < 0) {
    std::fprintf(stderr,
                 "[EXECCOV] nothing was interpreted this run; '%s' has no addresses. Set TRALVEN_FORCE_INTERP=1 to "
                 "interpret the whole program.\n",
                 path);
  } else {
    std::fprintf(stderr, "[EXECCOV] wrote %ld executed PCs to %s\n", n, path);
  }
}

void host_run_set_yield_log(FILE* file) { g_sched.yield_log = file; }

FILE* host_run_take_yield_log() {
  FILE* f = g_sched.yield_log;
  g_sched.yield_log = nullptr;
  return f;
}
uint32_t host_run_pacing_mode() { return g_sched.pacing_mode; }
void host_run_set_pacing_mode(uint32_t mode) { g_sched.pacing_mode = mode; }
