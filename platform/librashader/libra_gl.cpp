// GL entry points through the caller's loader, and what the context offers.
#include "platform/librashader/libra_gl.h"

#include <cstdio>
#include <cstring>

#include "platform/librashader/libra_preset.h"

namespace {

// The order matters: libra_format_rgba8 and libra_pass_format pick entries 0, 1 and 7 by index.
// Add new formats at the end or update those indices.
constexpr LibraFormat kFormats[] = {
    {"R8G8B8A8_UNORM", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, 4},
    {"R8G8B8A8_SRGB", GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, false, 4},
    {"A2B10G10R10_UNORM_PACK32", GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, false, 4},
    {"R8_UNORM", GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, 1},
    {"R8G8_UNORM", GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false, 2},
    {"R16_SFLOAT", GL_R16F, GL_RED, GL_HALF_FLOAT, true, 2},
    {"R16G16_SFLOAT", GL_RG16F, GL_RG, GL_HALF_FLOAT, true, 4},
    {"R16G16B16A16_SFLOAT", GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, true, 8},
    {"R32_SFLOAT", GL_R32F, GL_RED, GL_FLOAT, true, 4},
    {"R32G32_SFLOAT", GL_RG32F, GL_RG, GL_FLOAT, true, 8},
    {"R32G32B32A32_SFLOAT", GL_RGBA32F, GL_RGBA, GL_FLOAT, true, 16},
};

// Asks for the extensions one by one and compares whole names, so a name that is a prefix of
// another doesn't match. Needs GetIntegerv and GetStringi to be resolved already.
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

// Matches the exact, case-sensitive name. The result points into the static table, so it stays
// valid and must not be freed.
const LibraFormat* libra_format_find(const std::string& name) {
  for (const LibraFormat& f : kFormats)
    if (name == f.name) return &f;
  return nullptr;
}
const LibraFormat& libra_format_rgba8() { return kFormats[0]; }

// The sRGB option wins over the float option, and both win over the format named in the source.
// With none of them set, the target is RGBA8.
const LibraFormat* libra_pass_format(const LibraPassConfig& config) {
  if (config.srgb_framebuffer) return &kFormats[1];
  if (config.float_framebuffer) return &kFormats[7];  // half floats
  if (config.source.format.empty()) return &kFormats[0];
  return libra_format_find(config.source.format);
}

// Needs the context to be current, since it queries the version after resolving. On failure gl may
// be partly filled and must not be used.
bool libra_gl_load(LibraGl& gl, libra_gl_loader_t loader, std::string& missing) {
  if (!loader) {
    missing = "the GL loader";
    return false;
  }
// #name builds the lookup string, so GetString is looked up as "glGetString". The return inside
// the macro leaves libra_gl_load at the first null pointer.
#define LIBRA_GL_RESOLVE(type, name)                                           \
  gl.name = reinterpret_cast<type>(const_cast<void*>(loader("gl" #name)));    \
  if (!gl.name) {                                                              \
    missing = "gl" #name;                                                      \
    return false;                                                              \
  }
  LIBRA_GL_FUNCTIONS(LIBRA_GL_RESOLVE)
#undef LIBRA_GL_RESOLVE
  const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
  // glGetString returns null when no context is current.
  if (!version) {
    missing = "a current GL context";
    return false;
  }
  gl.es = std::strstr(version, "OpenGL ES") != nullptr;
  int major = 0, minor = 0;
  // 9 is the length of "OpenGL ES". From "OpenGL ES 3.2 Mesa" the loop below skips the space and
  // the scan reads major 3 and minor 2. Desktop strings start with the number itself.
  const char* digits = gl.es ? std::strstr(version, "OpenGL ES") + 9 : version;
  while (*digits && (*digits < '0' || *digits > '9')) ++digits;
  std::sscanf(digits, "%d.%d", &major, &minor);
  if (gl.es) {
    // Border clamping is core from ES 3.2; an older context needs one of the two extensions.
    gl.border_clamp = major > 3 || (major == 3 && minor >= 2) || has_extension(gl, "GL_EXT_texture_border_clamp") ||
                      has_extension(gl, "GL_OES_texture_border_clamp");
    gl.float_targets = major > 3 || (major == 3 && minor >= 2) || has_extension(gl, "GL_EXT_color_buffer_float");
  } else {
    // Desktop contexts are taken to have both features, without a version or extension check.
    gl.border_clamp = true;
    gl.float_targets = true;
  }
  return true;
}
