// Slang to GLSL: glslang compiles each stage of a prepared source to SPIR-V
// with Vulkan rules, and SPIRV-Cross writes it back as GLSL the context
// understands (ES 3.00, or 3.30 on a desktop context). Uniform blocks and
// push constants become plain struct uniforms, which the chain finds by
// reflection; the varyings are renamed after their locations so the two
// stages meet by location, not by name.
#pragma once

#include <string>

#include "platform/librashader/libra_source.h"

struct LibraGlsl {
  std::string vertex;
  std::string fragment;
};

// On failure: the error number and "file:line: message" for compile errors.
bool libra_compile_glsl(const LibraSource& source, bool es, LibraGlsl& out, int32_t& number, std::string& error);
