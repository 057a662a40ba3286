// A preset as the runtime holds it between reading and compiling: every
// pass's prepared source and options, the LUT images decoded, and the
// parameters with the preset's own values applied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/librashader/libra_source.h"
#include "platform/librashader_abi.h"

enum LibraScale : uint8_t { kLibraScaleNone, kLibraScaleSource, kLibraScaleViewport, kLibraScaleAbsolute };
enum LibraWrap : uint8_t { kLibraWrapBorder, kLibraWrapEdge, kLibraWrapRepeat, kLibraWrapMirrored };

struct LibraPassConfig {
  LibraSource source;
  bool filter_linear = false;
  LibraWrap wrap = kLibraWrapBorder;
  bool mipmap_input = false;
  bool float_framebuffer = false;
  bool srgb_framebuffer = false;
  uint32_t frame_count_mod = 0;
  std::string alias;  // the preset's, else the shader's #pragma name
  LibraScale scale_type_x = kLibraScaleNone, scale_type_y = kLibraScaleNone;
  float scale_x = 1.0f, scale_y = 1.0f;
  // Some pass names this one's last output (PassFeedbackN or <alias>Feedback)
  // in its source: the chain keeps a second target for it.
  bool has_feedback = false;
};

struct LibraLut {
  std::string name;
  std::string path;
  bool linear = false;
  bool mipmap = false;
  LibraWrap wrap = kLibraWrapBorder;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first
};

struct libra_preset {
  std::vector<LibraPassConfig> passes;
  std::vector<LibraLut> luts;
  std::vector<LibraParamDecl> params;  // declaration order; `initial` holds the preset's value when it sets one
};

struct libra_preset_ctx {
  uint32_t runtime = 0;
};

// Bounds on what a preset may ask of the runtime.
constexpr size_t kLibraMaxPasses = 64;
// Pass targets are sized at load for the largest frame a chain will see: the
// largest picture the program hands over (512 x 480) drawn into the largest
// window it opens (a 4K screen). No side may pass the largest texture (16384,
// or the context's smaller GL_MAX_TEXTURE_SIZE), and the targets together may
// not pass 256 MiB together with the copies kept for feedback and the LUT
// images (each width x height x 4, a third more with mipmaps): past that a
// chain makes the game crawl or the driver give up, and the user is better
// told at once, before any image is decoded.
constexpr int kLibraPlanSourceWidth = 512, kLibraPlanSourceHeight = 480;
constexpr int kLibraPlanViewportWidth = 3840, kLibraPlanViewportHeight = 2160;
constexpr int kLibraMaxSide = 16384;
constexpr uint64_t kLibraTargetBudget = 256ull << 20;
constexpr size_t kLibraMaxLuts = 64;
constexpr int kLibraMaxLutSide = 8192;
// A LUT image file larger than this is refused unread.
constexpr size_t kLibraMaxLutFileBytes = size_t(320) << 20;

// One side of a pass's target before any bound: rounded, not clamped.
double libra_scaled_side(LibraScale type, float scale, int source, int viewport);
// Null when every pass but the last (which draws into the caller's picture)
// fits the plan above with sides of at most max_side, and the targets, the
// feedback copies and the LUTs (sizes from their headers) stay within the
// budget; else the error "pass N: scale out of range ..." for the first pass
// that does not, or "texture NAME (path, WxH) would take ..." for the first
// LUT past the budget.
libra_error_t libra_preset_check_sizes(const libra_preset& preset, int max_side);
