// What the chain (shader_chain.cpp) and its parameter list
// (shader_params.cpp) share; nothing else includes this.
#pragma once

#include <string>
#include <vector>

#include "shaders/shader_chain.h"

// Steps 1 to 3 of the list building: the preset's parameters, each value at
// its initial; an error leaves the list empty.
std::vector<ShaderParam> shader_params_from_preset(libra_shader_preset_t* preset);
// Once the new chain exists: each value read back from it, then the list put
// in declaration order (the walk starts at path).
void shader_params_read_back(std::vector<ShaderParam>* list, libra_gl_filter_chain_t* chain, const std::string& path);
// Replaces the loaded list (text views pointed at their own entries).
void shader_params_install(std::vector<ShaderParam>&& list);
void shader_params_clear();
// The loaded chain, or null.
libra_gl_filter_chain_t* shader_chain_handle_for_params();
