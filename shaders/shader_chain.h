// The filter chain the presenter runs on the game picture: loading a preset
// into a new chain (the old one goes only once the new one exists), running
// it once per drawn frame into an output texture, reporting failures once in
// the shader notice, and unloading. Also the loaded chain's runtime
// parameters: their list in declaration order, setting them, and the record
// of values the user changed.
//
// One chain per process, module state. Main thread (the GL context's) only.
// Every runtime call goes through librashader_api(); a missing entry acts
// as a call that returned no error.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/librashader_abi.h"

// One runtime parameter of the loaded chain.
struct ShaderParamView {
  const char* name_text;
  const char* description_text;
  float minimum;
  float maximum;
  float step;
  float initial;  // the chain's value right after the load (the reset value)
  float value;    // the current value in the chain
};

struct ShaderParam {
  std::string name;
  std::string description;  // the name when the runtime gives none
  ShaderParamView view{};   // texts point into this entry; set once the list is final
};

// The console's frame rate, handed to the chain as the source's.
constexpr float kShaderSourceFps = 59.922745f;

// ---- preset load, frame run, unload ----------------------------------------------------------

// Loads a preset (UTF-8 path) into a new chain and makes it current; with
// unoptimized the driver's compiler runs without its optimizer. Null or ""
// unloads and succeeds. On failure the old chain, its parameters and its
// path stay, and the notice says why.
bool shader_preset_load(const char* path, bool unoptimized);
// 0 at once without a chain, without input or for a size of 0 or less;
// else shader_chain_frame.
uint32_t shader_chain_render(uint32_t input, int32_t in_w, int32_t in_h, int32_t out_w, int32_t out_h);
// Runs the chain once into the output texture; its name, or 0 when the
// frame failed (the caller then draws the plain picture).
uint32_t shader_chain_frame(uint32_t input, int32_t in_w, int32_t in_h, int32_t out_w, int32_t out_h);
// The next frame starts the chain's history and feedback afresh.
void shader_chain_clear_history();
bool shader_chain_active();
bool shader_chain_unoptimized();
const char* shader_loaded_path();
const char* shader_notice();
void shader_set_notice(const char* text);
// Frees the chain; the parameter list stays.
void shader_chain_free();
// Shutdown: stops a test run, frees the chain and its parameters, drops the
// output texture. The notice stays.
void shader_unload();

// Off in the probe child: the chain is built without the runtime's cache.
void shader_chain_set_cache_allowed(bool allowed);
// GL errors the loaded chain has produced (the probe child judges by it).
uint32_t shader_chain_gl_error_reports();

// ---- parameters ------------------------------------------------------------------------------

int32_t shader_param_count();
// Null for an index out of range; valid until the next load or unload.
const ShaderParamView* shader_param_at(int32_t index);
// Byte-for-byte, case-sensitive; -1 for null or not found.
int32_t shader_param_find(const char* name);
// Clamps into [minimum, maximum] when maximum > minimum; false without a
// chain, for a bad index or when the runtime refuses (the value stays).
bool shader_param_set(int32_t index, float value);
// Sets and records in overrides: a value back at its initial leaves them.
void shader_param_set_saved(int32_t index, float value, std::map<std::string, float>* overrides);

// The declaration-order walk: names of "#pragma parameter" lines in the
// order a preset's passes (referenced presets first) declare them.
void shader_scan_preset_params(const std::string& path, std::vector<std::string>* names,
                               std::set<std::string>* listed, std::set<std::string>* scanned, int32_t depth);
void shader_scan_slang_params(const std::string& path, std::vector<std::string>* names,
                              std::set<std::string>* listed, std::set<std::string>* scanned, int32_t depth);
std::string text_trim(const std::string& text);
std::string text_unquote(const std::string& text);

// ---- test seams ------------------------------------------------------------------------------

// The records exactly as they are handed to the runtime.
libra_preset_opt_t shader_preset_options();
libra_gl_chain_opt_t shader_chain_options();
libra_frame_opt_t shader_frame_options(bool clear_history, uint32_t delta_ms);
// Forgets every chain, text and counter without calling the runtime.
void shader_chain_reset_for_tests();
