// Reads a preset and builds its chain through the program's GL loader, for
// the shader benchmarks.
#pragma once

#include <string>

#include "shaders/shader_runtime.h"

// The chain, or null with the error text in `why`.
inline libra_gl_filter_chain_t bench_preset_chain(const std::string& path, std::string& why) {
  const LibrashaderApi& api = librashader_api();
  libra_shader_preset_t preset = nullptr;
  const libra_preset_opt_t popt{5, 1, 1, {}};
  if (libra_error_t e = api.preset_create_with_options(path.c_str(), nullptr, &popt, &preset)) {
    why = shader_error_text("preset", e);
    return nullptr;
  }
  libra_gl_filter_chain_t chain = nullptr;
  const libra_gl_chain_opt_t copt{5, 0, 0, {}};
  if (libra_error_t e = api.gl_filter_chain_create(&preset, shader_gl_get_proc, &copt, &chain)) {
    why = shader_error_text("compile", e);
    chain = nullptr;
  }
  shader_reset_gl_state();
  return chain;
}
