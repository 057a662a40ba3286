// The figures of a timed run (--benchmark or --measure-runtime) and the one
// line that reports them on standard output:
//   TRALVENOX_BENCHMARK {"game":...,"complete":true,...}
#pragma once
#include <cstddef>
#include <cstdint>

struct HostBenchFigures {
  const char* game;  // short id; null gives "game"
  uint32_t frames;
  double seconds;
  double cpu_seconds;
  uint64_t cpu_cycles;
  uint64_t state_hash;
  uint64_t audio_hash;
  const char* plane_impl;
  const char* workload_scope;  // "uncapped-core", "paced-runtime" or "uncapped-runtime"
  uint32_t requested_frames;
  uint32_t audio_flushes;
  uint64_t mixed_fm_frames;
  uint64_t mixed_psg_frames;
  uint64_t audio_pushed_frames;
  uint64_t audio_overflow_drops;
  uint32_t fm_output_frames;  // frames whose FM output carried sound
};

struct FmFrame;
// 1 when the n frames carry sound: some sample differs from the first (a
// silent chip holds one level, not always 0). Reads only: the frame loop
// asks it once per frame.
int host_bench_fm_audible(const FmFrame* frames, size_t n);

// Workload scope of a timed run.
const char* host_bench_scope(int benchmark, int runtime_uncapped);

// The whole line with its newline into out; the length written, or 0 when
// it does not fit. Rates are 0 when their divisor is not positive.
size_t host_bench_format(char* out, size_t size, const HostBenchFigures* f);
