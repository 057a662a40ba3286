// The shader preset runtime as the program sees it: librashader.so, opened
// once per process from the executable's folder, its entry points in one
// table, and the answer to whether presets can be rendered on the current
// GL context, with a status text saying why not.
//
// Every entry of the table may be missing: a caller checks the entry and,
// when it is missing, carries on as if the call had returned no error (an
// out-value it would have filled stays as the caller set it). Only the ABI
// entry and chain creation decide whether the runtime is usable.
//
// Also here: the text of a runtime error, the GL loader handed to chain
// creation, and the reset of the GL bindings a chain may leave behind.
//
// Main thread (the GL context's thread) only, except the compile switch.
#pragma once

#include <cstdint>
#include <string>

#include "platform/librashader_abi.h"

// An entry the program looks up but never calls.
typedef void (*PFN_libra_unused)(void);

struct LibrashaderApi {
  PFN_libra_instance_abi_version instance_abi_version;
  PFN_libra_instance_api_version instance_api_version;
  PFN_libra_preset_ctx_create preset_ctx_create;
  PFN_libra_preset_ctx_free preset_ctx_free;
  PFN_libra_unused preset_ctx_set_core_name;
  PFN_libra_unused preset_ctx_set_content_dir;
  PFN_libra_unused preset_ctx_set_param;
  PFN_libra_preset_ctx_set_runtime preset_ctx_set_runtime;
  PFN_libra_unused preset_ctx_set_core_rotation;
  PFN_libra_unused preset_ctx_set_user_rotation;
  PFN_libra_unused preset_ctx_set_screen_orientation;
  PFN_libra_unused preset_ctx_set_allow_rotation;
  PFN_libra_unused preset_ctx_set_view_aspect_orientation;
  PFN_libra_unused preset_ctx_set_core_aspect_orientation;
  PFN_libra_unused preset_create;
  PFN_libra_unused preset_create_with_context;
  PFN_libra_preset_create_with_options preset_create_with_options;
  PFN_libra_unused preset_color_space;
  PFN_libra_preset_free preset_free;
  PFN_libra_unused preset_set_param;
  PFN_libra_unused preset_get_param;
  PFN_libra_unused preset_print;
  PFN_libra_preset_get_runtime_params preset_get_runtime_params;
  PFN_libra_preset_free_runtime_params preset_free_runtime_params;
  PFN_libra_error_errno error_errno;
  PFN_libra_error_print error_print;
  PFN_libra_error_free error_free;
  PFN_libra_error_write error_write;
  PFN_libra_error_free_string error_free_string;
  PFN_libra_gl_filter_chain_create gl_filter_chain_create;
  PFN_libra_gl_filter_chain_frame gl_filter_chain_frame;
  PFN_libra_gl_filter_chain_free gl_filter_chain_free;
  PFN_libra_unused gl_filter_chain_get_active_pass_count;
  PFN_libra_unused gl_filter_chain_set_active_pass_count;
  PFN_libra_gl_filter_chain_get_param gl_filter_chain_get_param;
  PFN_libra_gl_filter_chain_set_param gl_filter_chain_set_param;
};

// File name of the runtime, looked for in the executable's folder only.
constexpr const char* kLibrashaderFile = "librashader.so";

// Opens the runtime and decides usability on the current GL context (first
// call only; later calls answer the first result at once). Logs
// "[SHADER] <status>" on success.
bool librashader_load();
bool shader_runtime_available();
// Why the runtime is not usable, or after a successful load its version
// line ("librashader API 1 on <GL version>").
const char* shader_runtime_error();
// The table (all entries null before the load and after a failed one).
const LibrashaderApi& librashader_api();

// "<stage>: <message>", or "<stage>: librashader error <number>" when the
// runtime cannot write its message. Releases the error.
std::string shader_error_text(const char* stage, libra_error_t error);

// The GL loader handed to chain creation.
const void* shader_gl_get_proc(const char* name);

// Framebuffer 0, no sampler on the units the context has (at most 64),
// texture unit 0 with no texture, no program, no array buffer.
void shader_reset_gl_state();

// Hook into a driver's shader compiler to compile presets without its
// optimizer. Only drivers that look their HLSL compiler up at run time can
// be hooked; Mesa compiles on its own, so this does nothing here and the
// switch below has no effect. Kept so callers read the same everywhere.
void shader_hook_d3d_compile();
// The "compile without the optimizer" switch: exchange answers the previous
// value. Safe from any thread.
uint8_t shader_compile_unoptimized_exchange(uint8_t value);
uint8_t shader_compile_unoptimized();
// Whether the hooked driver has looked its shader compiler up yet (a
// compile has reached the hook); never here.
bool shader_d3d_compile_seen();

// ---- Test seams -----------------------------------------------------------------------------
// The full path of the runtime to open (null: the executable's folder), and
// the GL resolver the loader uses (null: SDL_GL_GetProcAddress). Reset forgets
// the load (the library itself stays open, as always) and turns the compile
// switch off.
void shader_runtime_set_library_path_for_tests(const char* path);
void shader_runtime_set_gl_resolver_for_tests(void* (*resolver)(const char* name));
void shader_runtime_reset_for_tests();
// Installs a table of fake entries as a successful load would (status
// "fake runtime"); the GL resolver above still applies.
void shader_runtime_set_api_for_tests(const LibrashaderApi& api);
// Combined texture units as read at the load, after clamping to 0..64.
int32_t shader_runtime_sampler_units();
