// The frontend's rewind on the test cartridge's machine state (interpreted):
// one capture (save the state, write its image, push the delta) and one
// rewind step (pop, rebuild the blob, load it), through the frontend's own
// per-tick entry. Consecutive states of a recorded stretch of play are put
// back between iterations (outside the timing), so the deltas are those of
// real play. Heap allocations inside the timed part are counted.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "chips/audio_init.h"
#include "core/glue.h"
#include "core/machine.h"
#include "frontend/frontend_rewind.h"
#include "frontend/frontend_shell.h"
#include "frontend/runtime_prefs.h"
#include "frontend/shortcut_bindings.h"
#include "host/host_core_hooks.h"
#include "host/host_tick.h"
#include "host/rb_state.h"
#include "tests/support/read_file.h"

namespace {

constexpr int kRecorded = 60;

// The states of kRecorded consecutive ticks, after a start-up stretch.
std::vector<std::vector<uint8_t>>& recorded() {
  static std::vector<std::vector<uint8_t>> states;
  if (!states.empty()) return states;
  char dir[] = "/tmp/tvx_bench_rewind_XXXXXX";
  if (!mkdtemp(dir)) return states;
  setenv("TRALVEN_STATE_DIR", (std::string(dir) + "/").c_str(), 1);
  setenv("TRALVEN_FORCE_INTERP", "1", 1);
  const std::vector<uint8_t> rom = read_binary_file(TVX_FIXTURE_DIR "/testcart.bin");
  machine_init();
  host_core_hooks_install();
  audio_init();
  if (rom.empty() || !glue_init(rom.data(), rom.size())) return states;
  for (int i = 0; i < 60; ++i) run_one_tick(nullptr, nullptr, nullptr);
  for (int i = 0; i < kRecorded; ++i) {
    std::vector<uint8_t> blob(rb_state_size());
    blob.resize(rb_state_save(blob.data(), blob.size()));
    states.push_back(blob);
    run_one_tick(nullptr, nullptr, nullptr);
  }
  return states;
}

void put_back(int i) {
  const std::vector<uint8_t>& s = recorded()[size_t(i % kRecorded)];
  rb_state_load(s.data(), s.size());
}

void set_rewind_held(bool held) { shortcut_held_state()->active_prev[kShortcutRewind] = held; }

void BM_RewindCapture(benchmark::State& state) {
  if (recorded().size() != kRecorded) {
    state.SkipWithError("the test cartridge did not run");
    return;
  }
  frontend_rewind_reset();
  set_rewind_held(false);
  put_back(0);
  frontend_rewind_before_tick(nullptr);  // the buffer is made here, once
  uint64_t allocs = 0;
  int i = 1;
  for (auto _ : state) {
    state.PauseTiming();
    put_back(i++);
    const uint64_t before = g_allocs.load();
    state.ResumeTiming();
    frontend_rewind_before_tick(nullptr);
    allocs += g_allocs.load() - before;
  }
  state.counters["image_bytes"] = double(frontend_state()->rewind_image_size);
  state.counters["states_kept"] = double(rewind_buffer_count(frontend_state()->rewind));
  state.counters["MB_used"] = double(rewind_buffer_used(frontend_state()->rewind)) / 1048576.0;
  state.counters["allocs"] = double(allocs);
  frontend_rewind_reset();
}
BENCHMARK(BM_RewindCapture)->Unit(benchmark::kMicrosecond);

void BM_RewindStep(benchmark::State& state) {
  if (recorded().size() != kRecorded) {
    state.SkipWithError("the test cartridge did not run");
    return;
  }
  uint64_t allocs = 0;
  int i = 0;
  auto refill = [&] {
    set_rewind_held(false);
    for (int k = 0; k < 4 * kRecorded; ++k) {
      put_back(i++);
      frontend_rewind_before_tick(nullptr);
    }
    set_rewind_held(true);
  };
  frontend_rewind_reset();
  refill();
  for (auto _ : state) {
    if (rewind_buffer_count(frontend_state()->rewind) < 2) {
      state.PauseTiming();
      refill();
      state.ResumeTiming();
    }
    const uint64_t before = g_allocs.load();
    benchmark::DoNotOptimize(frontend_rewind_before_tick(nullptr));
    allocs += g_allocs.load() - before;
  }
  state.counters["allocs"] = double(allocs);
  set_rewind_held(false);
  frontend_rewind_reset();
}
BENCHMARK(BM_RewindStep)->Unit(benchmark::kMicrosecond);

}  // namespace
