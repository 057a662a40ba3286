// The binary interface of our shader preset runtime, librashader.so: the
// opaque handles, the records passed across it, and the type of every entry
// point it exports. One header for both sides: the runtime defines the
// entries (platform/librashader/), the loader looks them up by name
// (shaders/shader_runtime.*), and the fake runtimes of the tests implement a
// few of them.
//
// The records have fixed layouts (checked below); bytes not named are
// reserved and must be zero. Every entry that can fail returns an error
// handle: null means success; otherwise the caller owns the error and
// releases it with libra_error_free.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// ABI this header describes; libra_instance_abi_version answers it.
#define LIBRA_ABI_VERSION 2
// Version of the runtime's behaviour within the ABI, shown in status texts.
#define LIBRA_API_VERSION 1

typedef struct libra_error* libra_error_t;
typedef struct libra_preset_ctx* libra_preset_ctx_t;
typedef struct libra_preset* libra_shader_preset_t;
typedef struct libra_gl_chain* libra_gl_filter_chain_t;

// Resolves a GL entry point by name; every GL call of a chain goes through
// the functions it returns.
typedef const void* (*libra_gl_loader_t)(const char* name);

// Error numbers (libra_error_errno).
enum : int32_t {
  LIBRA_ERRNO_UNKNOWN = 0,
  LIBRA_ERRNO_INVALID_PARAMETER = 1,  // a null handle or record, a bad record version
  LIBRA_ERRNO_PRESET = 2,             // the preset file or one of its shader or image files
  LIBRA_ERRNO_PREPROCESS = 3,         // #include and #pragma handling of a shader source
  LIBRA_ERRNO_COMPILE = 4,            // slang to SPIR-V to GLSL, or the GL compile and link
  LIBRA_ERRNO_REFLECT = 5,            // a uniform or texture the runtime cannot supply
  LIBRA_ERRNO_UNKNOWN_PARAMETER = 6,  // get or set of a parameter the chain does not have
  LIBRA_ERRNO_GL = 7,                 // a missing GL entry point, an incomplete framebuffer
};

// Runtime selector of libra_preset_ctx_set_runtime.
enum : uint32_t { LIBRA_RUNTIME_OPENGL = 1 };

// Options of libra_preset_create_with_options. The two flag bytes are
// accepted and have no effect in this runtime.
struct libra_preset_opt_t {
  uint64_t version;  // 5
  uint8_t flag_8;
  uint8_t flag_9;
  uint8_t reserved[6];
};

// Options of libra_gl_filter_chain_create.
struct libra_gl_chain_opt_t {
  uint64_t version;  // 5
  uint32_t reserved_8;
  uint8_t disable_cache;  // no effect here: compiled programs are never cached by the runtime
  uint8_t reserved_13[3];
};

// A GL texture with its size, for a frame's input and output.
struct libra_image_gl_t {
  uint32_t handle;  // texture name
  uint32_t format;  // internal format (GL_RGBA8)
  uint32_t width;
  uint32_t height;
};

// Where the last pass draws inside the output image; null means all of it.
struct libra_viewport_t {
  float x;
  float y;
  uint32_t width;
  uint32_t height;
};

// Options of libra_gl_filter_chain_frame.
struct libra_frame_opt_t {
  uint64_t version;  // 5
  uint8_t clear_history;  // 1: history and feedback start black this frame
  uint8_t reserved_9[3];
  int32_t frame_direction;  // FrameDirection: 1 forward, -1 rewinding
  uint32_t rotation;
  uint32_t total_subframes;
  uint32_t current_subframe;
  float aspect_ratio;       // 0: not given
  float frames_per_second;  // of the source
  uint32_t frametime_delta_ms;
  uint8_t reserved_40[4];
  float float_44;  // accepted, no effect here
  uint8_t reserved_48[40];
};

// One runtime parameter of a preset. The texts belong to the list.
struct libra_preset_param_t {
  const char* name;
  const char* description;
  float initial;
  float minimum;
  float maximum;
  float step;
};

// The parameters of a preset, in declaration order; released with
// libra_preset_free_runtime_params.
struct libra_preset_param_list_t {
  const libra_preset_param_t* parameters;
  uint64_t length;
};

static_assert(sizeof(libra_preset_opt_t) == 16);
static_assert(offsetof(libra_preset_opt_t, flag_8) == 8 && offsetof(libra_preset_opt_t, flag_9) == 9);
static_assert(sizeof(libra_gl_chain_opt_t) == 16);
static_assert(offsetof(libra_gl_chain_opt_t, disable_cache) == 12);
static_assert(sizeof(libra_image_gl_t) == 16);
static_assert(offsetof(libra_image_gl_t, format) == 4 && offsetof(libra_image_gl_t, width) == 8 &&
              offsetof(libra_image_gl_t, height) == 12);
static_assert(sizeof(libra_frame_opt_t) == 88);
static_assert(offsetof(libra_frame_opt_t, clear_history) == 8 && offsetof(libra_frame_opt_t, frame_direction) == 12 &&
              offsetof(libra_frame_opt_t, rotation) == 16 && offsetof(libra_frame_opt_t, total_subframes) == 20 &&
              offsetof(libra_frame_opt_t, current_subframe) == 24 && offsetof(libra_frame_opt_t, aspect_ratio) == 28 &&
              offsetof(libra_frame_opt_t, frames_per_second) == 32 &&
              offsetof(libra_frame_opt_t, frametime_delta_ms) == 36 && offsetof(libra_frame_opt_t, float_44) == 44);
static_assert(sizeof(libra_preset_param_t) == 32);
static_assert(offsetof(libra_preset_param_t, description) == 8 && offsetof(libra_preset_param_t, initial) == 16 &&
              offsetof(libra_preset_param_t, minimum) == 20 && offsetof(libra_preset_param_t, maximum) == 24 &&
              offsetof(libra_preset_param_t, step) == 28);
static_assert(sizeof(libra_preset_param_list_t) == 16);

// ---- Entry points -----------------------------------------------------------------------------

typedef uint64_t (*PFN_libra_instance_abi_version)(void);
typedef uint64_t (*PFN_libra_instance_api_version)(void);

typedef libra_error_t (*PFN_libra_preset_ctx_create)(libra_preset_ctx_t* out);
typedef libra_error_t (*PFN_libra_preset_ctx_free)(libra_preset_ctx_t* context);
typedef libra_error_t (*PFN_libra_preset_ctx_set_runtime)(libra_preset_ctx_t* context, uint32_t runtime);
// Reads a preset and the sources of its passes. The context is optional and
// stays the caller's.
typedef libra_error_t (*PFN_libra_preset_create_with_options)(const char* path, libra_preset_ctx_t* context,
                                                             const libra_preset_opt_t* options,
                                                             libra_shader_preset_t* out);
typedef libra_error_t (*PFN_libra_preset_free)(libra_shader_preset_t* preset);
typedef libra_error_t (*PFN_libra_preset_get_runtime_params)(libra_shader_preset_t* preset,
                                                            libra_preset_param_list_t* out);
typedef libra_error_t (*PFN_libra_preset_free_runtime_params)(libra_preset_param_list_t list);

typedef int32_t (*PFN_libra_error_errno)(libra_error_t error);
typedef int32_t (*PFN_libra_error_print)(libra_error_t error);
typedef int32_t (*PFN_libra_error_free)(libra_error_t* error);
// 0 and a string the caller releases with libra_error_free_string, or 1.
typedef int32_t (*PFN_libra_error_write)(libra_error_t error, char** out);
typedef int32_t (*PFN_libra_error_free_string)(char** out);

// Compiles the preset into a chain on the current GL context. The preset is
// consumed: *preset is null afterwards, whatever the result. A chain's frame,
// parameter calls and free run with that context current, on its thread.
typedef libra_error_t (*PFN_libra_gl_filter_chain_create)(libra_shader_preset_t* preset, libra_gl_loader_t loader,
                                                         const libra_gl_chain_opt_t* options,
                                                         libra_gl_filter_chain_t* out);
// Runs the chain once from `image` into `out`. Row 0 of both textures is the
// top of the picture. mvp: 16 floats, column-major, or null for the chain's
// own; viewport null: the whole output.
typedef libra_error_t (*PFN_libra_gl_filter_chain_frame)(libra_gl_filter_chain_t* chain, size_t frame_count,
                                                        libra_image_gl_t image, libra_image_gl_t out,
                                                        const libra_viewport_t* viewport, const float* mvp,
                                                        const libra_frame_opt_t* options);
typedef libra_error_t (*PFN_libra_gl_filter_chain_free)(libra_gl_filter_chain_t* chain);
typedef libra_error_t (*PFN_libra_gl_filter_chain_get_param)(libra_gl_filter_chain_t* chain, const char* name,
                                                            float* out);
typedef libra_error_t (*PFN_libra_gl_filter_chain_set_param)(libra_gl_filter_chain_t* chain, const char* name,
                                                            float value);

}  // extern "C"
