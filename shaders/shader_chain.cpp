// The filter chain: preset load, per-frame run, unload.
#include "shaders/shader_chain.h"

#include <SDL.h>

// Turns a preset path into a librashader filter chain and runs that chain once per frame into one
// RGBA8 output texture. Both halves share one file-level state. A load builds the new chain
// completely before it frees the old one, so a failed load leaves the running chain drawing and
// puts the reason in the notice. A frame sizes the output texture, passes the elapsed time and any
// pending history clear to the runtime, and returns the texture name, or 0 when it has no picture.
// Loading, rendering and unloading need the GL context current.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shaders/program_cache.h"
#include "shaders/shader_chain_internal.h"
#include "shaders/shader_probe.h"
#include "shaders/shader_runtime.h"

namespace {

struct ChainGl {
  PFNGLGETERRORPROC get_error;
  PFNGLGENTEXTURESPROC gen_textures;
  PFNGLDELETETEXTURESPROC delete_textures;
  PFNGLBINDTEXTUREPROC bind_texture;
  PFNGLTEXIMAGE2DPROC tex_image_2d;
  PFNGLTEXPARAMETERIPROC tex_parameteri;
};

struct ChainState {
  libra_gl_filter_chain_t handle = nullptr;
  bool unoptimized = false;
  std::string loaded_path;
  std::string notice;
  GLuint output_texture = 0;
  // Both are zero while the texture has no usable storage, which makes the next frame allocate it.
  int32_t output_width = 0, output_height = 0;
  uint64_t frame_count = 0;
  // Zero means no earlier frame for this chain, so the next one reports a delta of 0 ms.
  uint64_t last_frame_ticks = 0;
  uint32_t gl_error_reports = 0, frame_error_reports = 0;
  bool clear_history_pending = false;
  bool cache_allowed = true;
  ChainGl gl{};
  bool gl_resolved = false;
};

ChainState g;

template <typename T>
void resolve(T& fn, const char* name) {
  // The loader returns a const pointer and reinterpret_cast cannot drop const, hence the inner
  // cast.
  fn = reinterpret_cast<T>(const_cast<void*>(shader_gl_get_proc(name)));
}

// Resolved once per successful load (and before the first use), so a frame
// looks nothing up.
void resolve_gl() {
  resolve(g.gl.get_error, "glGetError");
  resolve(g.gl.gen_textures, "glGenTextures");
  resolve(g.gl.delete_textures, "glDeleteTextures");
  resolve(g.gl.bind_texture, "glBindTexture");
  resolve(g.gl.tex_image_2d, "glTexImage2D");
  resolve(g.gl.tex_parameteri, "glTexParameteri");
  g.gl_resolved = true;
}

// Takes over an error returned by the runtime and frees it; null means success and is ignored. The
// caller's own copy of the handle is stale afterwards.
void release(libra_error_t e) {
  const LibrashaderApi& api = librashader_api();
  if (e && api.error_free) api.error_free(&e);
}

// GL keeps error flags until they are read, so old ones must go before a check can blame the calls
// that follow. The limit of 64 keeps a driver that reports errors without end from hanging the
// frame.
void drain_gl_errors() {
  if (!g.gl.get_error) return;
  for (int i = 0; i < 64 && g.gl.get_error() != GL_NO_ERROR; ++i) {
  }
}

// Goes through the caller's handle, so a preset that was never created, or whose handle is already
// null, is skipped.
void free_preset(libra_shader_preset_t* preset) {
  const LibrashaderApi& api = librashader_api();
  if (*preset && api.preset_free) release(api.preset_free(preset));
}

bool fail_load(const char* path) {
  std::fprintf(stderr, "[SHADER] %s: %s\n", path, g.notice.c_str());
  return false;
}

// Gives the output texture the requested size; false (size forgotten) when
// GL refuses, so the next frame tries again.
bool ensure_output(int32_t w, int32_t h) {
  if (g.output_texture && w == g.output_width && h == g.output_height) return true;
  const ChainGl& gl = g.gl;
  if (!gl.gen_textures || !gl.bind_texture || !gl.tex_image_2d || !gl.tex_parameteri) return false;
  drain_gl_errors();
  // The texture name survives a resize or a refused allocation; just its storage is specified
  // again.
  if (!g.output_texture) gl.gen_textures(1, &g.output_texture);
  gl.bind_texture(GL_TEXTURE_2D, g.output_texture);
  gl.tex_image_2d(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl.tex_parameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.tex_parameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.tex_parameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.tex_parameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // There is a single level, so without this limit a mipmapping sampler would find the texture
  // incomplete.
  gl.tex_parameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl.bind_texture(GL_TEXTURE_2D, 0);
  if (gl.get_error && gl.get_error() != GL_NO_ERROR) {
    g.output_width = g.output_height = 0;
    return false;
  }
  g.output_width = w;
  g.output_height = h;
  return true;
}

}  // namespace

libra_preset_opt_t shader_preset_options() {
  libra_preset_opt_t o{};
  o.version = 5;
  o.flag_8 = 1;
  o.flag_9 = 1;
  return o;
}

libra_gl_chain_opt_t shader_chain_options() {
  libra_gl_chain_opt_t o{};
  o.version = 5;
  // Read while a chain is being created, so a change of the setting takes effect at the next load.
  o.disable_cache = g.cache_allowed ? 0 : 1;
  return o;
}

libra_frame_opt_t shader_frame_options(bool clear_history, uint32_t delta_ms) {
  libra_frame_opt_t o{};
  o.version = 5;
  o.clear_history = clear_history ? 1 : 0;
  o.frame_direction = 1;
  o.rotation = 0;
  o.total_subframes = 1;
  o.current_subframe = 1;
  o.aspect_ratio = 0.0f;
  o.frames_per_second = kShaderSourceFps;
  o.frametime_delta_ms = delta_ms;
  o.float_44 = 200.0f;
  return o;
}

// An empty or null path counts as success and leaves no chain, but keeps the output texture for a
// later preset.
bool shader_preset_load(const char* path, bool unoptimized) {
  if (!path || !*path) {
    shader_chain_free();
    shader_params_clear();
    g.unoptimized = false;
    g.loaded_path.clear();
    g.notice.clear();
    shader_compile_unoptimized_exchange(0);
    return true;
  }
  if (!librashader_load()) {
    g.notice = shader_runtime_error();
    return fail_load(path);
  }
  const LibrashaderApi& api = librashader_api();
  const uint64_t start = SDL_GetPerformanceCounter();

  libra_preset_ctx_t context = nullptr;
  if (api.preset_ctx_create) release(api.preset_ctx_create(&context));
  if (context && api.preset_ctx_set_runtime) release(api.preset_ctx_set_runtime(&context, LIBRA_RUNTIME_OPENGL));
  libra_shader_preset_t preset = nullptr;
  libra_error_t error = nullptr;
  const libra_preset_opt_t preset_options = shader_preset_options();
  if (api.preset_create_with_options)
    error = api.preset_create_with_options(path, context ? &context : nullptr, &preset_options, &preset);
  // The handle is tested again after the create call, so a context that call has set to null is
  // not freed a second time.
  if (context && api.preset_ctx_free) release(api.preset_ctx_free(&context));
  if (error || !preset) {
    g.notice = error ? shader_error_text("preset", error) : std::string("preset: could not read ") + path;
    free_preset(&preset);
    return fail_load(path);
  }

  // The parameters must be collected here, because the preset is gone once the chain has been
  // built.
  std::vector<ShaderParam> params = shader_params_from_preset(&preset);

  const libra_gl_chain_opt_t chain_options = shader_chain_options();
  // Must be set before the chain is created, since the shaders are compiled during that call.
  shader_compile_unoptimized_exchange(unoptimized ? 1 : 0);
  if (unoptimized) std::fprintf(stderr, "[SHADER] %s: compiling without the HLSL optimizer\n", path);
  libra_gl_filter_chain_t chain = nullptr;
  // The counters run since start, so the log shows a difference: 12 loaded before and 20 after is
  // reported as 8.
  const ProgramCacheBinaryCounts cached_before = program_cache_binary_counts();
  error = api.gl_filter_chain_create(&preset, shader_gl_get_proc, &chain_options, &chain);
  const ProgramCacheBinaryCounts cached_after = program_cache_binary_counts();
  free_preset(&preset);
  // Comes before the error check so that a failed build also hands back reset GL state.
  shader_reset_gl_state();
  if (error || !chain) {
    // The old chain stays in use, so the switch goes back to the value that chain was built with.
    shader_compile_unoptimized_exchange(g.unoptimized ? 1 : 0);
    g.notice = error ? shader_error_text("compile", error) : std::string("compile: librashader returned no chain");
    return fail_load(path);
  }

  // Must precede the assignment below: it frees whatever the state holds, which would otherwise be
  // the new chain.
  shader_chain_free();
  g.handle = chain;
  g.unoptimized = unoptimized;
  resolve_gl();
  shader_params_read_back(&params, &g.handle, path);
  shader_params_install(std::move(params));
  g.loaded_path = path;
  g.frame_count = 0;
  g.frame_error_reports = 0;
  g.gl_error_reports = 0;
  // Keeps the time spent loading out of the first frame's delta.
  g.last_frame_ticks = 0;
  g.clear_history_pending = false;
  g.notice.clear();
  const double ms = double(SDL_GetPerformanceCounter() - start) * 1000.0 / double(SDL_GetPerformanceFrequency());
  std::fprintf(stderr, "[SHADER] loaded %s (%zu parameters) in %.0f ms\n", path, size_t(shader_param_count()), ms);
  if (program_cache_binary_active())
    std::fprintf(stderr, "[GL] program cache: %u programs loaded, %u compiled\n",
                 unsigned(cached_after.loaded - cached_before.loaded),
                 unsigned(cached_after.compiled - cached_before.compiled));
  return true;
}

// The checked entry: shader_chain_frame itself tests just the handle and relies on a valid input
// texture and positive sizes.
uint32_t shader_chain_render(uint32_t input, int32_t in_w, int32_t in_h, int32_t out_w, int32_t out_h) {
  if (!g.handle || !input || in_w <= 0 || in_h <= 0 || out_w <= 0 || out_h <= 0) return 0;
  return shader_chain_frame(input, in_w, in_h, out_w, out_h);
}

uint32_t shader_chain_frame(uint32_t input, int32_t in_w, int32_t in_h, int32_t out_w, int32_t out_h) {
  if (!g.handle) return 0;
  if (!g.gl_resolved) resolve_gl();
  if (!ensure_output(out_w, out_h)) return 0;
  const ChainGl& gl = g.gl;
  gl.bind_texture(GL_TEXTURE_2D, input);
  // Changes the caller's texture, and the setting stays on it after the frame.
  gl.tex_parameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl.bind_texture(GL_TEXTURE_2D, 0);

  const uint64_t now = SDL_GetPerformanceCounter();
  uint32_t delta = 0;
  // Whole milliseconds, rounded down: 16,700,000 ticks at 1,000,000,000 per second give 16.
  if (g.last_frame_ticks) delta = uint32_t((now - g.last_frame_ticks) * 1000 / SDL_GetPerformanceFrequency());
  g.last_frame_ticks = now;
  const libra_frame_opt_t options = shader_frame_options(g.clear_history_pending, delta);
  drain_gl_errors();

  const LibrashaderApi& api = librashader_api();
  libra_error_t error = nullptr;
  if (api.gl_filter_chain_frame) {
    const libra_image_gl_t in{input, GL_RGBA8, uint32_t(in_w), uint32_t(in_h)};
    const libra_image_gl_t out{g.output_texture, GL_RGBA8, uint32_t(out_w), uint32_t(out_h)};
    error = api.gl_filter_chain_frame(&g.handle, size_t(g.frame_count), in, out, nullptr, nullptr, &options);
  }
  const GLenum gl_error = gl.get_error ? gl.get_error() : GLenum(GL_NO_ERROR);
  // A GL error alone does not fail the frame; the first one after a load is logged and later ones
  // are counted.
  if (gl_error != GL_NO_ERROR) {
    if (g.gl_error_reports == 0)
      std::fprintf(stderr, "[SHADER] GL error 0x%04X during frame %zu of %s\n", unsigned(gl_error),
                   size_t(g.frame_count), g.loaded_path.c_str());
    ++g.gl_error_reports;
  }
  shader_reset_gl_state();
  if (!error) {
    ++g.frame_count;
    // Cleared after success only, so a failed frame leaves the request for the next one. The frame
    // number likewise does not advance.
    g.clear_history_pending = false;
    return g.output_texture;
  }
  // A good frame does not reset this count, so a chain that fails now and then is logged once per
  // load, not once per failure.
  if (g.frame_error_reports == 0) {
    g.notice = shader_error_text("frame", error);
    std::fprintf(stderr, "[SHADER] %s\n", g.notice.c_str());
  } else {
    release(error);
  }
  ++g.frame_error_reports;
  return 0;
}

void shader_chain_clear_history() { g.clear_history_pending = true; }
bool shader_chain_active() { return g.handle != nullptr; }
bool shader_chain_unoptimized() { return g.handle && g.unoptimized; }
// The pointer goes into the state's string, so copy the text if it must outlive the next load or
// unload.
const char* shader_loaded_path() { return g.loaded_path.c_str(); }
const char* shader_notice() { return g.notice.c_str(); }
void shader_set_notice(const char* text) { g.notice = text ? text : ""; }
uint32_t shader_chain_gl_error_reports() { return g.gl_error_reports; }
void shader_chain_set_cache_allowed(bool allowed) { g.cache_allowed = allowed; }

// Leaves the path, parameters and output texture alone. The handle ends up null, so a second call
// does nothing.
void shader_chain_free() {
  if (!g.handle) return;
  const LibrashaderApi& api = librashader_api();
  if (api.gl_filter_chain_free) release(api.gl_filter_chain_free(&g.handle));
  g.handle = nullptr;
}

void shader_unload() {
  shader_probe_kill();
  shader_chain_free();
  shader_params_clear();
  g.loaded_path.clear();
  if (g.output_texture) {
    if (!g.gl_resolved) resolve_gl();
    if (g.gl.delete_textures) g.gl.delete_textures(1, &g.output_texture);
    g.output_texture = 0;
  }
  // Forgets the size together with the texture, so the next frame creates both anew.
  g.output_width = g.output_height = 0;
}

// Makes no runtime or GL call for the chain and texture: their handles are forgotten, not freed.
void shader_chain_reset_for_tests() {
  g = ChainState{};
  shader_params_clear();
}

// Points at the state's own handle, so it sees a later load's chain and reads null after a free.
libra_gl_filter_chain_t* shader_chain_handle_for_params() { return g.handle ? &g.handle : nullptr; }
