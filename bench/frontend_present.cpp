// The in-game frontend's cost per drawn frame on a hidden GL ES window:
// the picture's conversion alone, the whole present (conversion, upload,
// blit, Dear ImGui frame, swap) at window scales 2 and 3, a redraw of the
// last picture, and a bare blit and swap for comparison. Heap allocations per present are counted (C++
// allocations and Dear ImGui's own).
//
// Needs an X display; without DISPLAY it starts a private Xvfb server.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "frontend/frontend_shell.h"
#include "frontend/runtime_prefs.h"
#include "platform/imgui_compat.h"
#include "tests/support/xvfb.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}

// The counting operator new hands out malloc's blocks, so delete frees them;
// the compiler cannot see that pairing once both are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

void* imgui_alloc(size_t n, void*) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n);
}
void imgui_free(void* p, void*) { std::free(p); }

struct Session {
  tvx_test::XvfbServer xvfb;
  SDL_Window* window = nullptr;
  std::vector<uint32_t> frame;
  std::string state_dir_path;
  bool ok = false;

  Session() {
    if (!std::getenv("DISPLAY") || !std::getenv("DISPLAY")[0]) {
      if (!xvfb.start("1920x1080x24")) return;
      char display[32];
      std::snprintf(display, sizeof display, ":%d", xvfb.display());
      setenv("DISPLAY", display, 1);
    }
    // A state folder of its own: no settings of the user's, no imgui.ini left behind.
    char tmpl[] = "/tmp/tvx_bench_frontend_XXXXXX";
    if (!mkdtemp(tmpl)) return;
    state_dir_path = tmpl;
    setenv("TRALVEN_STATE_DIR", state_dir_path.c_str(), 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    window = SDL_CreateWindow("bench", 0, 0, 640, 448, SDL_WINDOW_HIDDEN | frontend_gl_attributes());
    if (!window) return;
    ImGui::SetAllocatorFunctions(imgui_alloc, imgui_free);
    FrontendHost host{};
    host.frames_per_second = 60000.0 / 1001.0;
    if (!frontend_init(window, &host)) return;
    runtime_prefs()->video_scaling_mode = kScalingPixelPerfect;
    frame.assign(512 * 224, 0);
    for (int y = 0; y < 224; ++y)
      for (int x = 0; x < 320; ++x) frame[size_t(y) * 512 + x] = 0xFF000000u | uint32_t(x * 0x10203 + y * 0x30201);
    frontend_set_native_size(320, 224);
    ok = true;
  }
  ~Session() {
    frontend_shutdown();
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    if (!state_dir_path.empty()) std::system(("rm -rf '" + state_dir_path + "'").c_str());
  }
  void scale(int s) {
    SDL_SetWindowSize(window, 320 * s, 224 * s);
    SDL_Event e;
    while (SDL_PollEvent(&e)) frontend_handle_event(&e);
  }
};

Session& session() {
  static Session s;
  return s;
}

// The session at window scale s, or null (the benchmark marked) without one.
Session* session_at(benchmark::State& state) {
  Session& s = session();
  if (!s.ok) {
    state.SkipWithError("no GL ES window");
    return nullptr;
  }
  s.scale(int(state.range(0)));
  return &s;
}

void BM_ConvertFrame(benchmark::State& state) {
  std::vector<uint32_t> src(512 * 224, 0xFF123456u), out(320 * 224);
  for (auto _ : state) {
    frontend_convert_frame(src.data(), 512, 320, 224, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 320 * 224);
}
BENCHMARK(BM_ConvertFrame);

void BM_Present(benchmark::State& state) {
  Session* session = session_at(state);
  if (!session) return;
  Session& s = *session;
  for (int i = 0; i < 10; ++i) frontend_present(s.frame.data(), 512, 320, 224);  // warm up
  const uint64_t before = g_allocations.load();
  for (auto _ : state) frontend_present(s.frame.data(), 512, 320, 224);
  state.counters["allocs_per_frame"] = double(g_allocations.load() - before) / double(state.iterations());
  state.counters["drawable_w"] = frontend_state()->viewport.width;
}
BENCHMARK(BM_Present)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_BareBlitSwap(benchmark::State& state) {
  Session* session = session_at(state);
  if (!session) return;
  Session& s = *session;
  frontend_present(s.frame.data(), 512, 320, 224);
  const int w = 320 * int(state.range(0)), h = 224 * int(state.range(0));
  for (auto _ : state) {
    frontend_blit(frontend_state()->game_texture, 0, 0, w, h, w, h, false);
    SDL_GL_SwapWindow(s.window);
  }
}
BENCHMARK(BM_BareBlitSwap)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// A redraw of the last picture (the pause loop's): all but conversion and upload.
void BM_Redraw(benchmark::State& state) {
  Session* session = session_at(state);
  if (!session) return;
  Session& s = *session;
  frontend_present(s.frame.data(), 512, 320, 224);
  for (auto _ : state) frontend_render(false);
}
BENCHMARK(BM_Redraw)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
}  // namespace
