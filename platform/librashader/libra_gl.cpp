// GL entry points through the caller's loader, and what the context offers.
#include "platform/librashader/libra_gl.h"

#include <cstdio>
#include <cstring>

namespace {

bool has_extension(const LibraGl& gl, const char* name) {
  GLint count = 0;
  gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const char* ext = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (ext && std::strcmp(ext, name) == 0) return true;
  }
  return false;
}

}  // namespace

bool libra_gl_load(LibraGl& gl, libra_gl_loader_t loader, std::string& missing) {
  if (!loader) {
    missing = "the GL loader";
    return false;
  }
#define LIBRA_GL_RESOLVE(type, name)                                           \
  gl.name = reinterpret_cast<type>(const_cast<void*>(loader("gl" #name)));    \
  if (!gl.name) {                                                              \
    missing = "gl" #name;                                                      \
    return false;                                                              \
  }
  LIBRA_GL_FUNCTIONS(LIBRA_GL_RESOLVE)
#undef LIBRA_GL_RESOLVE
  const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
  if (!version) {
    missing = "a current GL context";
    return false;
  }
  gl.es = std::strstr(version, "OpenGL ES") != nullptr;
  int major = 0, minor = 0;
  const char* digits = gl.es ? std::strstr(version, "OpenGL ES") + 9 : version;
  while (*digits && (*digits < '0' || *digits > '9')) ++digits;
  std::sscanf(digits, "%d.%d", &major, &minor);
  if (gl.es) {
    gl.border_clamp = major > 3 || (major == 3 && minor >= 2) || has_extension(gl, "GL_EXT_texture_border_clamp") ||
                      has_extension(gl, "GL_OES_texture_border_clamp");
    gl.float_targets = major > 3 || (major == 3 && minor >= 2) || has_extension(gl, "GL_EXT_color_buffer_float");
  } else {
    gl.border_clamp = true;
    gl.float_targets = true;
  }
  return true;
}
