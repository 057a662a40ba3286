#include "host/host_run_bench.h"

#include <cstdio>
#include <cstring>

#include "chips/fm.h"

int host_bench_fm_audible(const FmFrame* frames, size_t n) {
  if (n == 0) return 0;
  // A silent chip still puts out a constant level (its DAC's offset), so
  // output is a frame whose samples move. The words are compared with the
  // first by XOR and OR, so the loop has no branch and vectorises.
  uint32_t first, any = 0;
  std::memcpy(&first, &frames[0], sizeof first);
  for (size_t i = 1; i < n; ++i) {
    uint32_t w;
    std::memcpy(&w, &frames[i], sizeof w);
    any |= w ^ first;
  }
  return any != 0;
}

const char* host_bench_scope(int benchmark, int runtime_uncapped) {
  if (benchmark) return "uncapped-core";
  return runtime_uncapped ? "uncapped-runtime" : "paced-runtime";
}

size_t host_bench_format(char* out, size_t size, const HostBenchFigures* f) {
  const double fps = f->seconds > 0 ? f->frames / f->seconds : 0.0;
  const double ms = f->frames ? 1000.0 * f->seconds / f->frames : 0.0;
  const double cpu_fps = f->cpu_seconds > 0 ? f->frames / f->cpu_seconds : 0.0;
  const double cycles_per_frame = f->frames ? double(f->cpu_cycles) / f->frames : 0.0;
  int n = std::snprintf(
      out, size,
      "TRALVENOX_BENCHMARK {\"game\":\"%s\",\"frames\":%u,\"seconds\":%.9f,\"fps\":%.3f,\"ms_per_frame\":%.6f,"
      "\"cpu_seconds\":%.9f,\"cpu_fps\":%.3f,\"cpu_cycles\":%llu,\"cycles_per_frame\":%.3f,"
      "\"state_fnv1a64\":\"%016llX\",\"audio_state_fnv1a64\":\"%016llX\",\"vdp_plane_impl\":\"%s\","
      "\"workload_scope\":\"%s\",\"requested_frames\":%u,\"complete\":%s,\"audio_flushes\":%u,"
      "\"mixed_fm_frames\":%llu,\"mixed_psg_frames\":%llu,\"audio_pushed_frames\":%llu,"
      "\"audio_overflow_drops\":%llu,\"fm_output_frames\":%u}\n",
      f->game && f->game[0] ? f->game : "game", f->frames, f->seconds, fps, ms, f->cpu_seconds, cpu_fps,
      (unsigned long long)f->cpu_cycles, cycles_per_frame, (unsigned long long)f->state_hash,
      (unsigned long long)f->audio_hash, f->plane_impl ? f->plane_impl : "", f->workload_scope ? f->workload_scope : "",
      f->requested_frames, f->frames == f->requested_frames ? "true" : "false", f->audio_flushes,
      (unsigned long long)f->mixed_fm_frames, (unsigned long long)f->mixed_psg_frames,
      (unsigned long long)f->audio_pushed_frames, (unsigned long long)f->audio_overflow_drops, f->fm_output_frames);
  if (n < 0 || size_t(n) >= size) {
    if (size) out[0] = 0;
    return 0;
  }
  return size_t(n);
}
