// What the program cache saves when the CRT preset is loaded again, on this
// machine's GL ES (a hidden window; a private Xvfb server when no display is
// set) through program binaries: the chain built with an empty cache (its
// three programs compiled and kept), then built again and again with every
// program taken from the cache. The shader translator is warmed up on
// another preset first, so both measure the chain and its programs only.
// Mesa's own cache goes to a fresh folder, so the first build really compiles.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "bench/preset_chain.h"
#include "platform/dirs.h"
#include "shaders/program_cache.h"
#include "shaders/shader_runtime.h"
#include "tests/support/gl_es_window.h"

namespace {

struct Context {
  tvx_test::GlEsWindow window;
  std::string root;
  std::string why;

  Context() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tvx-bench-progcache-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      why = "no temporary folder";
      return;
    }
    root = pattern;
    setenv("MESA_SHADER_CACHE_DIR", (root + "/mesa").c_str(), 1);
    why = window.open(true);
    if (!why.empty()) return;
    // The runtime sits beside the main program, one folder up.
    shader_runtime_set_library_path_for_tests((std::string(exe_dir()) + "../" + kLibrashaderFile).c_str());
    if (!librashader_load()) {
      why = shader_runtime_error();
      return;
    }
    if (!program_cache_binary_init((root + "/shader_cache").c_str()))
      why = "this context offers no program binary format";
  }

  ~Context() {
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
};

Context& context() {
  static Context c;
  return c;
}

// Builds and frees the chain of a shipped preset; false with the error.
bool build(const char* rel, std::string& why) {
  libra_gl_filter_chain_t chain = bench_preset_chain(std::string(exe_dir()) + "../shaders/" + rel, why);
  if (!chain) return false;
  librashader_api().gl_filter_chain_free(&chain);
  return true;
}

bool ready(benchmark::State& state) {
  Context& c = context();
  if (!c.why.empty()) {
    state.SkipWithError(c.why.c_str());
    return false;
  }
  static bool warmed = false;
  std::string why;
  if (!warmed && !build("test/feedback.slangp", why)) {
    state.SkipWithError(why.c_str());
    return false;
  }
  warmed = true;
  return true;
}

void run(benchmark::State& state) {
  const ProgramCacheBinaryCounts before = program_cache_binary_counts();
  for (auto _ : state) {
    std::string why;
    if (!build("crt/crt-lines.slangp", why)) {
      state.SkipWithError(why.c_str());
      return;
    }
  }
  const ProgramCacheBinaryCounts after = program_cache_binary_counts();
  state.counters["compiled"] = double(after.compiled - before.compiled);
  state.counters["from_cache"] = double(after.loaded - before.loaded);
}

void BM_CrtChainCompiled(benchmark::State& state) {
  if (ready(state)) run(state);
}
BENCHMARK(BM_CrtChainCompiled)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CrtChainFromCache(benchmark::State& state) {
  if (ready(state)) run(state);
}
BENCHMARK(BM_CrtChainFromCache)->Unit(benchmark::kMillisecond);

}  // namespace
