// The shader preset runtime on this machine's GL ES (a hidden window; a
// private Xvfb server when no display is set): the first compile of the CRT
// preset (Mesa's own shader cache off, so it is really the first), and one
// chain frame from a 320x224 picture at the output sizes of window scales
// 1, 2 and 3, each waited for with glFinish; a plain two-pass chain at scale
// 1 for comparison. Heap allocations made during
// the frames are counted and must be 0.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/preset_chain.h"
#include "platform/dirs.h"
#include "shaders/shader_runtime.h"
#include "tests/support/gl_es_window.h"


namespace {

struct Context {
  tvx_test::GlEsWindow window;
  PFNGLGENTEXTURESPROC gen_textures = nullptr;
  PFNGLBINDTEXTUREPROC bind_texture = nullptr;
  PFNGLTEXIMAGE2DPROC tex_image = nullptr;
  PFNGLFINISHPROC finish = nullptr;
  std::string why;

  Context() {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    why = window.open(true);
    if (!why.empty()) return;
    gen_textures = reinterpret_cast<PFNGLGENTEXTURESPROC>(SDL_GL_GetProcAddress("glGenTextures"));
    bind_texture = reinterpret_cast<PFNGLBINDTEXTUREPROC>(SDL_GL_GetProcAddress("glBindTexture"));
    tex_image = reinterpret_cast<PFNGLTEXIMAGE2DPROC>(SDL_GL_GetProcAddress("glTexImage2D"));
    finish = reinterpret_cast<PFNGLFINISHPROC>(SDL_GL_GetProcAddress("glFinish"));
    // The runtime sits beside the main program, one folder up.
    shader_runtime_set_library_path_for_tests((std::string(exe_dir()) + "../" + kLibrashaderFile).c_str());
    if (!librashader_load()) why = shader_runtime_error();
  }

  GLuint texture(int w, int h, const void* pixels) {
    GLuint t = 0;
    gen_textures(1, &t);
    bind_texture(GL_TEXTURE_2D, t);
    tex_image(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    bind_texture(GL_TEXTURE_2D, 0);
    return t;
  }
};

Context& context() {
  static Context c;
  return c;
}

// The CRT preset, or a plain two-pass chain to compare with.
std::string preset_path(bool simple = false) {
  return std::string(exe_dir()) + (simple ? "../shaders/test/feedback.slangp" : "../shaders/crt/crt-lines.slangp");
}

// Reads and compiles the preset; null with the error in `why`.
libra_gl_filter_chain_t compile(std::string& why, bool simple = false) {
  return bench_preset_chain(preset_path(simple), why);
}

void BM_FirstCompile(benchmark::State& state) {
  Context& c = context();
  if (!c.why.empty()) {
    state.SkipWithError(c.why.c_str());
    return;
  }
  const uint64_t allocs_before = g_allocs.load();
  for (auto _ : state) {
    std::string why;
    libra_gl_filter_chain_t chain = compile(why);
    c.finish();
    if (!chain) {
      state.SkipWithError(why.c_str());
      return;
    }
    state.PauseTiming();
    // Shows the counter sees the runtime's own allocations.
    state.counters["allocs"] = static_cast<double>(g_allocs.load() - allocs_before);
    librashader_api().gl_filter_chain_free(&chain);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstCompile)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ChainFrame(benchmark::State& state) {
  Context& c = context();
  if (!c.why.empty()) {
    state.SkipWithError(c.why.c_str());
    return;
  }
  const int out_w = static_cast<int>(state.range(0)), out_h = static_cast<int>(state.range(1));
  std::vector<uint32_t> picture(320 * 224);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  const GLuint input = c.texture(320, 224, picture.data());
  const GLuint output = c.texture(out_w, out_h, nullptr);
  std::string why;
  libra_gl_filter_chain_t chain = compile(why, state.range(2) != 0);
  if (!chain) {
    state.SkipWithError(why.c_str());
    return;
  }
  const LibrashaderApi& api = librashader_api();
  libra_frame_opt_t opt{};
  opt.version = 5;
  opt.frame_direction = 1;
  opt.total_subframes = 1;
  opt.current_subframe = 1;
  opt.frames_per_second = 59.922745f;
  const libra_image_gl_t in{input, GL_RGBA8, 320, 224};
  const libra_image_gl_t out{output, GL_RGBA8, uint32_t(out_w), uint32_t(out_h)};
  size_t frame = 0;
  // Warm-up: the first frame sizes the chain's textures.
  api.gl_filter_chain_frame(&chain, frame++, in, out, nullptr, nullptr, &opt);
  c.finish();
  const uint64_t allocs_before = g_allocs.load();
  for (auto _ : state) {
    if (libra_error_t e = api.gl_filter_chain_frame(&chain, frame++, in, out, nullptr, nullptr, &opt)) {
      state.SkipWithError(shader_error_text("frame", e).c_str());
      break;
    }
    shader_reset_gl_state();
    c.finish();
  }
  const uint64_t allocs = g_allocs.load() - allocs_before;
  state.counters["allocs"] = static_cast<double>(allocs);
  if (allocs != 0) state.SkipWithError("the chain allocated during frames");
  api.gl_filter_chain_free(&chain);
}
// Arguments: output width and height; 0 for the CRT preset, 1 for the plain chain.
BENCHMARK(BM_ChainFrame)
    ->Args({320, 224, 0})
    ->Args({640, 448, 0})
    ->Args({960, 672, 0})
    ->Args({320, 224, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
