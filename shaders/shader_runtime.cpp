// Loading the shader preset runtime and deciding whether it can be used.
#include "shaders/shader_runtime.h"

#include <SDL.h>
#include <dlfcn.h>

#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dirs.h"
#include "shaders/program_cache.h"

namespace {

bool g_attempted = false;
bool g_available = false;
std::string g_status = "librashader has not been loaded yet";
LibrashaderApi g_api{};
int32_t g_sampler_units = 0;
PFNGLBINDSAMPLERPROC g_bind_sampler = nullptr;
// The reset's functions, resolved at the load (it runs every frame).
struct ResetGl {
  PFNGLBINDFRAMEBUFFERPROC bind_framebuffer;
  PFNGLACTIVETEXTUREPROC active_texture;
  PFNGLBINDTEXTUREPROC bind_texture;
  PFNGLUSEPROGRAMPROC use_program;
  PFNGLBINDBUFFERPROC bind_buffer;
};
ResetGl g_reset{};
std::atomic<uint8_t> g_compile_unoptimized{0};

std::string g_library_path_override;
void* (*g_gl_resolver)(const char*) = nullptr;

void* gl_proc(const char* name) {
  return g_gl_resolver ? g_gl_resolver(name) : SDL_GL_GetProcAddress(name);
}

ResetGl resolve_reset() {
  return {reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(gl_proc("glBindFramebuffer")),
          reinterpret_cast<PFNGLACTIVETEXTUREPROC>(gl_proc("glActiveTexture")),
          reinterpret_cast<PFNGLBINDTEXTUREPROC>(gl_proc("glBindTexture")),
          reinterpret_cast<PFNGLUSEPROGRAMPROC>(gl_proc("glUseProgram")),
          reinterpret_cast<PFNGLBINDBUFFERPROC>(gl_proc("glBindBuffer"))};
}

// ES: the first number after "OpenGL ES", major 3 or more. Desktop: the
// leading "major.minor", 3.3 or later.
bool version_passes(const char* version) {
  int major = 0, minor = 0;
  if (const char* es = std::strstr(version, "OpenGL ES")) {
    const char* p = es + 9;
    while (*p && (*p < '0' || *p > '9')) ++p;
    return std::sscanf(p, "%d.%d", &major, &minor) >= 1 && major >= 3;
  }
  const int read = std::sscanf(version, "%d.%d", &major, &minor);
  if (read < 1) return false;
  if (read < 2) minor = 0;
  return major > 3 || (major == 3 && minor > 2);
}

template <typename T>
void lookup(void* lib, T& entry, const char* name) {
  entry = lib ? reinterpret_cast<T>(dlsym(lib, name)) : nullptr;
}

// Entries 3 to 36, in the order the runtime's table lists them.
void lookup_rest(void* lib) {
  LibrashaderApi& a = g_api;
  lookup(lib, a.preset_ctx_create, "libra_preset_ctx_create");
  lookup(lib, a.preset_ctx_free, "libra_preset_ctx_free");
  lookup(lib, a.preset_ctx_set_core_name, "libra_preset_ctx_set_core_name");
  lookup(lib, a.preset_ctx_set_content_dir, "libra_preset_ctx_set_content_dir");
  lookup(lib, a.preset_ctx_set_param, "libra_preset_ctx_set_param");
  lookup(lib, a.preset_ctx_set_runtime, "libra_preset_ctx_set_runtime");
  lookup(lib, a.preset_ctx_set_core_rotation, "libra_preset_ctx_set_core_rotation");
  lookup(lib, a.preset_ctx_set_user_rotation, "libra_preset_ctx_set_user_rotation");
  lookup(lib, a.preset_ctx_set_screen_orientation, "libra_preset_ctx_set_screen_orientation");
  lookup(lib, a.preset_ctx_set_allow_rotation, "libra_preset_ctx_set_allow_rotation");
  lookup(lib, a.preset_ctx_set_view_aspect_orientation, "libra_preset_ctx_set_view_aspect_orientation");
  lookup(lib, a.preset_ctx_set_core_aspect_orientation, "libra_preset_ctx_set_core_aspect_orientation");
  lookup(lib, a.preset_create, "libra_preset_create");
  lookup(lib, a.preset_create_with_context, "libra_preset_create_with_context");
  lookup(lib, a.preset_create_with_options, "libra_preset_create_with_options");
  lookup(lib, a.preset_color_space, "libra_preset_color_space");
  lookup(lib, a.preset_free, "libra_preset_free");
  lookup(lib, a.preset_set_param, "libra_preset_set_param");
  lookup(lib, a.preset_get_param, "libra_preset_get_param");
  lookup(lib, a.preset_print, "libra_preset_print");
  lookup(lib, a.preset_get_runtime_params, "libra_preset_get_runtime_params");
  lookup(lib, a.preset_free_runtime_params, "libra_preset_free_runtime_params");
  lookup(lib, a.error_errno, "libra_error_errno");
  lookup(lib, a.error_print, "libra_error_print");
  lookup(lib, a.error_free, "libra_error_free");
  lookup(lib, a.error_write, "libra_error_write");
  lookup(lib, a.error_free_string, "libra_error_free_string");
  lookup(lib, a.gl_filter_chain_create, "libra_gl_filter_chain_create");
  lookup(lib, a.gl_filter_chain_frame, "libra_gl_filter_chain_frame");
  lookup(lib, a.gl_filter_chain_free, "libra_gl_filter_chain_free");
  lookup(lib, a.gl_filter_chain_get_param, "libra_gl_filter_chain_get_param");
  lookup(lib, a.gl_filter_chain_set_param, "libra_gl_filter_chain_set_param");
  lookup(lib, a.gl_filter_chain_get_active_pass_count, "libra_gl_filter_chain_get_active_pass_count");
  lookup(lib, a.gl_filter_chain_set_active_pass_count, "libra_gl_filter_chain_set_active_pass_count");
}

// By full path only: the runtime runs code in this process, so it must be
// the one shipped beside the executable, never one found through the
// working directory or the loader's search path.
void* open_library() {
  std::string path = g_library_path_override;
  if (path.empty()) {
    const char* dir = exe_dir();
    if (!dir || !*dir) return nullptr;
    path = std::string(dir) + kLibrashaderFile;
  }
  if (path.find('/') == std::string::npos) return nullptr;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

bool load() {
  g_attempted = true;
  auto get_string = reinterpret_cast<PFNGLGETSTRINGPROC>(gl_proc("glGetString"));
  const char* version = get_string ? reinterpret_cast<const char*>(get_string(GL_VERSION)) : nullptr;
  if (!version || !version_passes(version)) {
    g_status = std::string("librashader needs OpenGL ES 3.0 or OpenGL 3.3; this context is ") +
               (version ? version : "unknown");
    return false;
  }
  void* lib = open_library();
  lookup(lib, g_api.instance_abi_version, "libra_instance_abi_version");
  lookup(lib, g_api.instance_api_version, "libra_instance_api_version");
  if (!g_api.instance_abi_version) {
    g_api = {};
    g_status = "librashader is not installed (no librashader library beside the executable)";
    return false;
  }
  if (g_api.instance_abi_version() != LIBRA_ABI_VERSION) {
    g_status = "librashader was found but its ABI is " + std::to_string(g_api.instance_abi_version()) +
               ", this build expects " + std::to_string(LIBRA_ABI_VERSION);
    return false;
  }
  lookup_rest(lib);
  if (!g_api.gl_filter_chain_create) {
    g_status = "librashader was built without its OpenGL runtime (feature runtime-opengl)";
    return false;
  }
  g_bind_sampler = reinterpret_cast<PFNGLBINDSAMPLERPROC>(gl_proc("glBindSampler"));
  g_reset = resolve_reset();
  GLint units = 0;
  if (auto get_integer = reinterpret_cast<PFNGLGETINTEGERVPROC>(gl_proc("glGetIntegerv")))
    get_integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  g_sampler_units = units < 0 ? 0 : units > 64 ? 64 : units;
  const uint64_t api = g_api.instance_api_version ? g_api.instance_api_version() : 0;
  g_status = "librashader API " + std::to_string(api) + " on " + version;
  g_available = true;
  std::fprintf(stderr, "[SHADER] %s\n", g_status.c_str());
  return true;
}

}  // namespace

bool librashader_load() {
  if (g_attempted) return g_available;
  return load();
}

bool shader_runtime_available() { return g_available; }
const char* shader_runtime_error() { return g_status.c_str(); }
const LibrashaderApi& librashader_api() { return g_api; }
int32_t shader_runtime_sampler_units() { return g_sampler_units; }

std::string shader_error_text(const char* stage, libra_error_t error) {
  std::string text = stage ? stage : "";
  char* message = nullptr;
  if (g_api.error_write && g_api.error_write(error, &message) == 0 && message) {
    text += ": ";
    text += message;
    if (g_api.error_free_string) g_api.error_free_string(&message);
  } else {
    const int32_t number = g_api.error_errno ? g_api.error_errno(error) : 0;
    text += ": librashader error " + std::to_string(number);
  }
  if (g_api.error_free) g_api.error_free(&error);
  return text;
}

// The program cache's wrappers stand in for the calls a link goes through
// when the cache works by program binaries.
const void* shader_gl_get_proc(const char* name) {
  if (const void* wrapped = program_cache_gl_proc(name)) return wrapped;
  return gl_proc(name);
}

void shader_reset_gl_state() {
  const ResetGl gl = g_available ? g_reset : resolve_reset();
  if (gl.bind_framebuffer) gl.bind_framebuffer(GL_FRAMEBUFFER, 0);
  if (g_bind_sampler)
    for (int32_t unit = 0; unit < g_sampler_units; ++unit) g_bind_sampler(static_cast<GLuint>(unit), 0);
  if (gl.active_texture) gl.active_texture(GL_TEXTURE0);
  if (gl.bind_texture) gl.bind_texture(GL_TEXTURE_2D, 0);
  if (gl.use_program) gl.use_program(0);
  if (gl.bind_buffer) gl.bind_buffer(GL_ARRAY_BUFFER, 0);
}

void shader_hook_d3d_compile() {}
bool shader_d3d_compile_seen() { return false; }

uint8_t shader_compile_unoptimized_exchange(uint8_t value) { return g_compile_unoptimized.exchange(value); }
uint8_t shader_compile_unoptimized() { return g_compile_unoptimized.load(); }

void shader_runtime_set_library_path_for_tests(const char* path) { g_library_path_override = path ? path : ""; }
void shader_runtime_set_gl_resolver_for_tests(void* (*resolver)(const char*)) { g_gl_resolver = resolver; }
void shader_runtime_reset_for_tests() {
  g_attempted = false;
  g_available = false;
  g_status = "librashader has not been loaded yet";
  g_api = {};
  g_sampler_units = 0;
  g_bind_sampler = nullptr;
  g_reset = {};
  g_compile_unoptimized = 0;
}
void shader_runtime_set_api_for_tests(const LibrashaderApi& api) {
  shader_runtime_reset_for_tests();
  g_attempted = true;
  g_available = true;
  g_api = api;
  g_reset = resolve_reset();
  g_status = "fake runtime";
}
