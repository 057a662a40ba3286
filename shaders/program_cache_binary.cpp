// The program cache where the driver takes no blob-cache callbacks (GLX, or
// EGL without EGL_ANDROID_blob_cache): the same folder and files, filled and
// read through the GL ES 3 program-binary calls.
//
// The preset runtime builds its programs through the GL functions our loader
// hands it. For a few of them the loader hands out the wrappers below, which
// act as a blob cache inside the driver would: a compile is held back until
// the program is linked or its status is asked; the link first looks for a
// binary kept under the program's content (renderer, GL version and the
// sources of its stages), and only without one (or when the driver refuses
// it) compiles, links and keeps the new binary. Main thread only: GL calls
// come from the thread that owns the context.
#include <SDL.h>

#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/hash.h"
#include "shaders/program_cache.h"

namespace {

struct RealGl {
  PFNGLGETSTRINGPROC GetString;
  PFNGLGETINTEGERVPROC GetIntegerv;
  PFNGLSHADERSOURCEPROC ShaderSource;
  PFNGLCOMPILESHADERPROC CompileShader;
  PFNGLGETSHADERIVPROC GetShaderiv;
  PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog;
  PFNGLDELETESHADERPROC DeleteShader;
  PFNGLATTACHSHADERPROC AttachShader;
  PFNGLDETACHSHADERPROC DetachShader;
  PFNGLLINKPROGRAMPROC LinkProgram;
  PFNGLGETPROGRAMIVPROC GetProgramiv;
  PFNGLDELETEPROGRAMPROC DeleteProgram;
  PFNGLPROGRAMBINARYPROC ProgramBinary;
  PFNGLGETPROGRAMBINARYPROC GetProgramBinary;
  PFNGLPROGRAMPARAMETERIPROC ProgramParameteri;
};

struct ShaderRecord {
  GLenum type = 0;
  std::string source;
  bool held = false;  // compile asked for, not yet done
};

struct BinaryCache {
  bool active = false;
  RealGl gl{};
  std::string context_key;  // renderer and version: a binary is only good for the driver that made it
  std::vector<GLint> formats;
  std::unordered_map<GLuint, ShaderRecord> shaders;
  std::unordered_map<GLuint, std::vector<GLuint>> attached;  // programs not linked since their attaches
  ProgramCacheBinaryCounts counts;
};

BinaryCache g_bin;

template <typename T>
bool resolve(T& fn, const char* name) {
  fn = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
  return fn != nullptr;
}

void compile_held(GLuint shader) {
  auto it = g_bin.shaders.find(shader);
  if (it == g_bin.shaders.end() || !it->second.held) return;
  it->second.held = false;
  g_bin.gl.CompileShader(shader);
}

// The cache key: fixed words, the context, then a digest of every stage's
// type and source in attach order.
bool program_key(const std::vector<GLuint>& stages, std::string& key) {
  std::string content;
  for (GLuint s : stages) {
    auto it = g_bin.shaders.find(s);
    if (it == g_bin.shaders.end()) return false;
    char head[32];
    std::snprintf(head, sizeof head, "%u:%zu:", unsigned(it->second.type), it->second.source.size());
    content += head;
    content += it->second.source;
  }
  uint8_t digest[32];
  char hex[65];
  sha256_buffer(content.data(), content.size(), digest);
  sha256_hex(digest, hex);
  key = "tralvenox GL program binary 1\n" + g_bin.context_key + hex;
  return true;
}

bool load_binary(GLuint program, const std::string& key) {
  const long size = program_cache_get(key.data(), long(key.size()), nullptr, 0);
  if (size <= 4) return false;
  std::vector<uint8_t> value(size_t(size), 0);
  if (program_cache_get(key.data(), long(key.size()), value.data(), size) != size) return false;
  const GLint format = GLint(uint32_t(value[0]) | uint32_t(value[1]) << 8 | uint32_t(value[2]) << 16 |
                             uint32_t(value[3]) << 24);
  // A format this driver does not list would only raise a GL error.
  if (std::find(g_bin.formats.begin(), g_bin.formats.end(), format) == g_bin.formats.end()) return false;
  g_bin.gl.ProgramBinary(program, GLenum(format), value.data() + 4, GLsizei(size - 4));
  GLint ok = 0;
  g_bin.gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
  return ok != 0;
}

void store_binary(GLuint program, const std::string& key) {
  GLint length = 0;
  g_bin.gl.GetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length <= 0 || length > kProgramCacheMaxValue - 4) return;
  std::vector<uint8_t> value(size_t(length) + 4, 0);
  GLenum format = 0;
  GLsizei got = 0;
  g_bin.gl.GetProgramBinary(program, length, &got, &format, value.data() + 4);
  if (got <= 0 || got > length) return;
  for (int i = 0; i < 4; ++i) value[size_t(i)] = uint8_t(uint32_t(format) >> (8 * i));
  program_cache_set(key.data(), long(key.size()), value.data(), long(got) + 4);
}

// ---- The wrappers -------------------------------------------------------------------------------

void GL_APIENTRY cached_shader_source(GLuint shader, GLsizei count, const GLchar* const* strings,
                                      const GLint* lengths) {
  g_bin.gl.ShaderSource(shader, count, strings, lengths);
  GLint type = 0;
  g_bin.gl.GetShaderiv(shader, GL_SHADER_TYPE, &type);
  ShaderRecord& r = g_bin.shaders[shader];
  r.type = GLenum(type);
  r.held = false;
  r.source.clear();
  for (GLsizei i = 0; strings && i < count; ++i) {
    if (!strings[i]) continue;
    if (lengths && lengths[i] >= 0) r.source.append(strings[i], size_t(lengths[i]));
    else r.source.append(strings[i]);
  }
}

void GL_APIENTRY cached_compile_shader(GLuint shader) {
  auto it = g_bin.shaders.find(shader);
  if (it == g_bin.shaders.end()) {
    g_bin.gl.CompileShader(shader);
    return;
  }
  it->second.held = true;
}

void GL_APIENTRY cached_get_shaderiv(GLuint shader, GLenum pname, GLint* params) {
  if (pname == GL_COMPILE_STATUS || pname == GL_INFO_LOG_LENGTH) compile_held(shader);
  g_bin.gl.GetShaderiv(shader, pname, params);
}

void GL_APIENTRY cached_get_shader_info_log(GLuint shader, GLsizei size, GLsizei* length, GLchar* log) {
  compile_held(shader);
  g_bin.gl.GetShaderInfoLog(shader, size, length, log);
}

void GL_APIENTRY cached_attach_shader(GLuint program, GLuint shader) {
  g_bin.gl.AttachShader(program, shader);
  g_bin.attached[program].push_back(shader);
}

void GL_APIENTRY cached_detach_shader(GLuint program, GLuint shader) {
  g_bin.gl.DetachShader(program, shader);
  auto it = g_bin.attached.find(program);
  if (it != g_bin.attached.end()) it->second.erase(std::remove(it->second.begin(), it->second.end(), shader),
                                                   it->second.end());
}

void GL_APIENTRY cached_delete_shader(GLuint shader) {
  // A held shader still waiting in an unlinked program must exist compiled
  // when that program links without us.
  for (const auto& [program, stages] : g_bin.attached)
    if (std::find(stages.begin(), stages.end(), shader) != stages.end()) compile_held(shader);
  g_bin.shaders.erase(shader);
  g_bin.gl.DeleteShader(shader);
}

void GL_APIENTRY cached_delete_program(GLuint program) {
  g_bin.attached.erase(program);
  g_bin.gl.DeleteProgram(program);
}

void GL_APIENTRY cached_link_program(GLuint program) {
  std::vector<GLuint> stages;
  auto it = g_bin.attached.find(program);
  if (it != g_bin.attached.end()) {
    stages = std::move(it->second);
    g_bin.attached.erase(it);
  }
  std::string key;
  const bool keyed = !stages.empty() && program_key(stages, key);
  if (keyed && load_binary(program, key)) {
    ++g_bin.counts.loaded;
    return;
  }
  for (GLuint s : stages) compile_held(s);
  g_bin.gl.ProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  g_bin.gl.LinkProgram(program);
  GLint ok = 0;
  g_bin.gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok || !keyed) return;
  ++g_bin.counts.compiled;
  store_binary(program, key);
}

struct Wrapper {
  const char* name;
  const void* fn;
};

const Wrapper kWrappers[] = {
    {"glShaderSource", reinterpret_cast<const void*>(&cached_shader_source)},
    {"glCompileShader", reinterpret_cast<const void*>(&cached_compile_shader)},
    {"glGetShaderiv", reinterpret_cast<const void*>(&cached_get_shaderiv)},
    {"glGetShaderInfoLog", reinterpret_cast<const void*>(&cached_get_shader_info_log)},
    {"glAttachShader", reinterpret_cast<const void*>(&cached_attach_shader)},
    {"glDetachShader", reinterpret_cast<const void*>(&cached_detach_shader)},
    {"glDeleteShader", reinterpret_cast<const void*>(&cached_delete_shader)},
    {"glDeleteProgram", reinterpret_cast<const void*>(&cached_delete_program)},
    {"glLinkProgram", reinterpret_cast<const void*>(&cached_link_program)},
};

}  // namespace

bool program_cache_binary_init(const char* folder) {
  if (g_bin.active) return true;
  RealGl gl{};
  if (!resolve(gl.GetString, "glGetString") || !resolve(gl.GetIntegerv, "glGetIntegerv") ||
      !resolve(gl.ShaderSource, "glShaderSource") || !resolve(gl.CompileShader, "glCompileShader") ||
      !resolve(gl.GetShaderiv, "glGetShaderiv") || !resolve(gl.GetShaderInfoLog, "glGetShaderInfoLog") ||
      !resolve(gl.DeleteShader, "glDeleteShader") || !resolve(gl.AttachShader, "glAttachShader") ||
      !resolve(gl.DetachShader, "glDetachShader") || !resolve(gl.LinkProgram, "glLinkProgram") ||
      !resolve(gl.GetProgramiv, "glGetProgramiv") || !resolve(gl.DeleteProgram, "glDeleteProgram") ||
      !resolve(gl.ProgramBinary, "glProgramBinary") || !resolve(gl.GetProgramBinary, "glGetProgramBinary") ||
      !resolve(gl.ProgramParameteri, "glProgramParameteri"))
    return false;
  const char* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
  const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
  if (!renderer || !version) return false;  // no current context
  GLint count = 0;
  gl.GetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &count);
  if (count <= 0 || count > 64) return false;
  std::vector<GLint> formats(size_t(count), 0);
  gl.GetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats.data());
  if (!program_cache_open(folder)) return false;
  g_bin.gl = gl;
  g_bin.formats = std::move(formats);
  g_bin.context_key = std::string(renderer) + "\n" + version + "\n";
  g_bin.active = true;
  return true;
}

bool program_cache_binary_active() { return g_bin.active; }

const void* program_cache_gl_proc(const char* name) {
  if (!g_bin.active || !name) return nullptr;
  for (const Wrapper& w : kWrappers)
    if (std::strcmp(w.name, name) == 0) return w.fn;
  return nullptr;
}

ProgramCacheBinaryCounts program_cache_binary_counts() { return g_bin.counts; }

void program_cache_binary_reset_for_tests() {
  g_bin.active = false;
  g_bin.shaders.clear();
  g_bin.attached.clear();
  g_bin.formats.clear();
  g_bin.counts = {};
}
