// Preset reading: the preset family through the project's own slang preset
// reader, each pass's shader source, the LUT images, and the parameters.
#include "platform/librashader/libra_preset.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/file_read.h"
#include "platform/librashader/libra_error.h"
#include "platform/librashader/libra_gl.h"
#include "platform/slang_preset.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO_WARNINGS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

// Turns a preset file into a libra_preset and hands it out through exported calls that report
// failure with a non-null libra_error_t. read_preset does the work in a fixed order: pass options
// and shader sources first, then parameter values and feedback flags, which need every pass
// loaded, and last the images, whose header sizes go through the budget check before any pixels
// are decoded. The small parsers and lookup serve that path by turning option strings into typed
// fields. What is handed out belongs to the caller until the matching free call, and the parameter
// list is a copy that does not depend on the preset.
bool parse_bool(const std::string& text) { return text == "true" || text == "1"; }

// The whole text must be one number: from_chars stops at the first character it cannot use, so
// "1.5" passes while "1.5x" and "" fail. A failed call may still have written value ("1.5x" leaves
// 1.5 there), so go by the result.
bool parse_float(const std::string& text, float& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// Writes wrap on an exact match alone, so an unknown word leaves the field as it was and the
// caller can report the text.
bool parse_wrap(const std::string& text, LibraWrap& wrap) {
  if (text == "clamp_to_border") wrap = kLibraWrapBorder;
  else if (text == "clamp_to_edge") wrap = kLibraWrapEdge;
  else if (text == "repeat") wrap = kLibraWrapRepeat;
  else if (text == "mirrored_repeat") wrap = kLibraWrapMirrored;
  else return false;
  return true;
}

// No text maps to kLibraScaleNone: that value stays where the preset gives no type, and
// libra_scaled_side then scales from the source.
bool parse_scale_type(const std::string& text, LibraScale& type) {
  if (text == "source") type = kLibraScaleSource;
  else if (text == "viewport") type = kLibraScaleViewport;
  else if (text == "absolute") type = kLibraScaleAbsolute;
  else return false;
  return true;
}

// The first entry with the key wins. A missing key and an empty value both come back empty, so
// callers treat either as unset and keep the field's default.
std::string lookup(const std::vector<SlangKeyValue>& options, const char* key) {
  for (const SlangKeyValue& kv : options)
    if (kv.key == key) return kv.value;
  return {};
}

// Returns null when the options hold, else an error that starts with the zero-based pass number.
// config must arrive with its defaults, since unset options are left alone.
libra_error_t pass_options(const SlangPass& pass, size_t index, LibraPassConfig& config) {
  const std::string where = "pass " + std::to_string(index) + ": ";
  auto bad = [&](const char* key, const std::string& value) {
    return libra_error_make(LIBRA_ERRNO_PRESET, where + key + " \"" + value + "\" is not valid");
  };
  const std::vector<SlangKeyValue>& o = pass.options;
  std::string v;
  // For the boolean options any text but "true" and "1" counts as false; it is not an error.
  if (!(v = lookup(o, "filter_linear")).empty()) config.filter_linear = parse_bool(v);
  if (!(v = lookup(o, "wrap_mode")).empty() && !parse_wrap(v, config.wrap)) return bad("wrap_mode", v);
  if (!(v = lookup(o, "mipmap_input")).empty()) config.mipmap_input = parse_bool(v);
  if (!(v = lookup(o, "float_framebuffer")).empty()) config.float_framebuffer = parse_bool(v);
  if (!(v = lookup(o, "srgb_framebuffer")).empty()) config.srgb_framebuffer = parse_bool(v);
  if (!(v = lookup(o, "frame_count_mod")).empty()) {
    // The target is unsigned, so "-1" is refused, and the end test below refuses trailing text
    // such as "60x".
    auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), config.frame_count_mod);
    if (ec != std::errc() || ptr != v.data() + v.size()) return bad("frame_count_mod", v);
  }
  config.alias = lookup(o, "alias");
  // The general key sets both axes first and the per-axis keys come after, so they override it:
  // scale_type "source" with scale_type_y "viewport" leaves x on source and y on viewport.
  // Swapping the order would lose the per-axis choice.
  if (!(v = lookup(o, "scale_type")).empty()) {
    if (!parse_scale_type(v, config.scale_type_x)) return bad("scale_type", v);
    config.scale_type_y = config.scale_type_x;
  }
  if (!(v = lookup(o, "scale_type_x")).empty() && !parse_scale_type(v, config.scale_type_x))
    return bad("scale_type_x", v);
  if (!(v = lookup(o, "scale_type_y")).empty() && !parse_scale_type(v, config.scale_type_y))
    return bad("scale_type_y", v);
  // Same order for the factors: scale "2.0" with scale_y "0.5" ends as 2.0 by 0.5.
  if (!(v = lookup(o, "scale")).empty()) {
    if (!parse_float(v, config.scale_x)) return bad("scale", v);
    config.scale_y = config.scale_x;
  }
  if (!(v = lookup(o, "scale_x")).empty() && !parse_float(v, config.scale_x)) return bad("scale_x", v);
  if (!(v = lookup(o, "scale_y")).empty() && !parse_float(v, config.scale_y)) return bad("scale_y", v);
  // Written as !(x > 0) so that NaN, which from_chars can parse, is refused along with zero and
  // negative factors; infinity fails the upper bound.
  if (!(config.scale_x > 0.0f) || !(config.scale_y > 0.0f) || config.scale_x > 16384.0f || config.scale_y > 16384.0f)
    return libra_error_make(LIBRA_ERRNO_PRESET, where + "scale out of range");
  return nullptr;
}

// The image file of a LUT, opened through the project's reader (a FIFO or a
// device is refused at once, never waited on); null with the reason.
FILE* open_image(const LibraLut& lut, std::string& reason) {
  FILE* fp = file_open_read(lut.path.c_str(), kLibraMaxLutFileBytes, "texture image");
  if (!fp) {
    // errno is copied before the string work below, which could change it.
    const int err = errno;
    // The shift by 20 turns the byte limit into MiB, so 320 << 20 reads as 320 in the message.
    reason = err == EFBIG ? "larger than " + std::to_string(kLibraMaxLutFileBytes >> 20) + " MiB"
                          : std::string(file_read_failure(err));
  }
  return fp;
}

// The image reader's own word for a failure, as " (word)", when it has one.
std::string stb_reason() {
  // Ask right after the failing stb call, since the reason is kept as the last one recorded.
  const char* r = stbi_failure_reason();
  return r && *r ? std::string(" (") + r + ")" : std::string();
}

libra_error_t image_error(const LibraLut& lut, const std::string& reason) {
  return libra_error_make(LIBRA_ERRNO_PRESET,
                          "could not read image " + lut.path + " (texture " + lut.name + "): " + reason);
}

// The LUT's options and its size from the image header; nothing is decoded.
libra_error_t lut_header(const SlangTexture& texture, LibraLut& lut) {
  lut.name = texture.name;
  lut.path = texture.path;
  std::string v;
  if (!(v = lookup(texture.options, "linear")).empty()) lut.linear = parse_bool(v);
  if (!(v = lookup(texture.options, "mipmap")).empty()) lut.mipmap = parse_bool(v);
  if (!(v = lookup(texture.options, "wrap_mode")).empty() && !parse_wrap(v, lut.wrap))
    return libra_error_make(LIBRA_ERRNO_PRESET, "texture " + lut.name + ": wrap_mode \"" + v + "\" is not valid");
  std::string reason;
  // The file is opened here for its header and again in decode_lut, so no handle stays open while
  // the other images are checked.
  FILE* fp = open_image(lut, reason);
  if (!fp) return image_error(lut, reason);
  int w = 0, h = 0, n = 0;
  const int ok = stbi_info_from_file(fp, &w, &h, &n);
  std::fclose(fp);
  // The size is tested as well as the result, so later products of width and height start from
  // positive numbers.
  if (!ok || w <= 0 || h <= 0)
    return image_error(lut, "not a PNG image this reader takes" + stb_reason());
  // At the limit, 8192 x 8192 x 4 bytes is 256 MiB, the whole of kLibraTargetBudget for a single
  // image.
  if (w > kLibraMaxLutSide || h > kLibraMaxLutSide)
    return image_error(lut, std::to_string(w) + "x" + std::to_string(h) + " pixels, more than " +
                                std::to_string(kLibraMaxLutSide) + " on a side");
  // The budget check counts with these sizes, and decode_lut holds the decoded image to them.
  lut.width = w;
  lut.height = h;
  return nullptr;
}

// Needs lut_header to have filled path, width and height first.
libra_error_t decode_lut(LibraLut& lut) {
  std::string reason;
  FILE* fp = open_image(lut, reason);
  if (!fp) return image_error(lut, reason);
  int w = 0, h = 0, n = 0;
  // The last argument asks for four channels whatever the file stores; n receives the file's own
  // count and is not used.
  stbi_uc* pixels = stbi_load_from_file(fp, &w, &h, &n, 4);
  std::fclose(fp);
  if (!pixels)
    return image_error(lut, "the image does not decode" + stb_reason());
  // The file may have changed since its header was read.
  if (w != lut.width || h != lut.height) {
    // The budget was approved for the header's size, so another size cannot be accepted here. The
    // pixels are stb's and must be freed on this path too.
    stbi_image_free(pixels);
    return image_error(lut, "the image changed while the preset was read");
  }
  // The casts make the product size_t arithmetic instead of int. The vector takes its own copy, so
  // stb's buffer can go right after.
  lut.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(pixels);
  return nullptr;
}

// Whether any line of the source has `name` as a whole identifier.
bool source_mentions(const LibraSource& source, const std::string& name) {
  // The cast matters: isalnum is undefined for negative char values, which bytes outside ASCII can
  // be.
  auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (const std::string& line : source.lines) {
    // The search resumes one character on after a rejected hit, so a later whole match on the same
    // line is still found.
    for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
      const size_t end = at + name.size();
      // Both neighbours must be outside an identifier: "PassFeedback1" is not found in
      // "PassFeedback10", because the character after the match is '0'.
      if ((at == 0 || !ident(line[at - 1])) && (end == line.size() || !ident(line[end]))) return true;
    }
  }
  return false;
}

// Fills preset step by step and returns at the first error, which leaves it partly filled; the
// caller then has to discard it.
libra_error_t read_preset(const char* path, libra_preset& preset) {
  SlangPreset doc;
  std::string error;
  if (!slang_preset_parse(path, doc, &error)) return libra_error_make(LIBRA_ERRNO_PRESET, error);
  if (doc.passes.empty()) return libra_error_make(LIBRA_ERRNO_PRESET, std::string(path) + ": no shader passes");
  // The counts are bounded before the resize calls and before any shader or image is opened.
  if (doc.passes.size() > kLibraMaxPasses || doc.textures.size() > kLibraMaxLuts)
    return libra_error_make(LIBRA_ERRNO_PRESET, std::string(path) + ": too many passes or textures");
  preset.passes.resize(doc.passes.size());
  for (size_t i = 0; i < doc.passes.size(); ++i) {
    LibraPassConfig& config = preset.passes[i];
    if (libra_error_t e = pass_options(doc.passes[i], i, config)) return e;
    if (doc.passes[i].shader.empty())
      return libra_error_make(LIBRA_ERRNO_PRESET, "pass " + std::to_string(i) + ": no shader");
    int32_t number = 0;
    // Failures keep the number the source reader chose, so an unreadable shader and a bad
    // directive stay distinct to the caller.
    if (!libra_source_prepare(doc.passes[i].shader, config.source, number, error))
      return libra_error_make(number, error);
    // Must be settled before the feedback scan below, which looks for the alias followed by
    // "Feedback".
    if (config.alias.empty()) config.alias = config.source.name;
    for (const LibraParamDecl& p : config.source.params) {
      bool known = false;
      // Passes share one parameter per name. The first pass to declare it supplies description,
      // range and step; later declarations are dropped.
      for (const LibraParamDecl& q : preset.params) known = known || q.name == p.name;
      if (!known) preset.params.push_back(p);
    }
  }
  for (const SlangKeyValue& kv : doc.parameters) {
    float value = 0;
    // A value that is not a number is skipped, leaving the shader's initial value in place, and a
    // name no shader declares matches nothing below.
    if (!parse_float(kv.value, value)) continue;
    for (LibraParamDecl& p : preset.params)
      if (p.name == kv.key) p.initial = value;
  }
  // A pass whose output some shader reads as last frame's keeps a copy of it.
  for (size_t i = 0; i < preset.passes.size(); ++i) {
    // The scan runs over every pair of passes, including a pass reading itself. For pass 2 with
    // alias "Blur" it looks for PassFeedback2 and BlurFeedback.
    const std::string by_number = "PassFeedback" + std::to_string(i);
    const std::string& alias = preset.passes[i].alias;
    for (const LibraPassConfig& reader : preset.passes)
      if (source_mentions(reader.source, by_number) ||
          (!alias.empty() && source_mentions(reader.source, alias + "Feedback")))
        preset.passes[i].has_feedback = true;
  }
  // The images' sizes from their headers; then, before any is decoded, a
  // preset whose textures cannot all be made is refused at once.
  preset.luts.resize(doc.textures.size());
  for (size_t i = 0; i < doc.textures.size(); ++i)
    if (libra_error_t e = lut_header(doc.textures[i], preset.luts[i])) return e;
  // Needs has_feedback, the pass options and the LUT sizes, so it cannot move above the steps that
  // set them.
  if (libra_error_t e = libra_preset_check_sizes(preset, kLibraMaxSide)) return e;
  for (LibraLut& lut : preset.luts)
    if (libra_error_t e = decode_lut(lut)) return e;
  return nullptr;
}

}  // namespace

// Returns a double so the caller can compare it with its limit before converting to int. Halves
// round away from zero: a 481 source at 0.5 gives 240.5, then 241.
double libra_scaled_side(LibraScale type, float scale, int source, int viewport) {
  switch (type) {
    case kLibraScaleViewport: return std::round(double(viewport) * scale);
    case kLibraScaleAbsolute: return std::round(double(scale));
    // Takes in both kLibraScaleSource and kLibraScaleNone.
    default: return std::round(double(source) * scale);
  }
}

libra_error_t libra_preset_check_sizes(const libra_preset& preset, int max_side) {
  // A context cannot show a window larger than its largest texture.
  const int vp_w = std::min(kLibraPlanViewportWidth, max_side), vp_h = std::min(kLibraPlanViewportHeight, max_side);
  // Holds the size the next pass reads. It starts as the planned picture and each accepted target
  // replaces it, so source scales multiply: two passes at 2.0 take 512 to 1024, then 2048.
  int src_w = kLibraPlanSourceWidth, src_h = kLibraPlanSourceHeight;
  uint64_t bytes = 0;
  // Rounds up, so a total one byte past 256 MiB is shown as 257 and not as the limit itself.
  auto mib = [](uint64_t b) { return std::to_string((b + (1u << 20) - 1) >> 20); };
  const std::string past = " MiB, past the " + std::to_string(kLibraTargetBudget >> 20) + " MiB a preset may use";
  for (size_t i = 0; i < preset.passes.size(); ++i) {
    const LibraPassConfig& c = preset.passes[i];
    const bool last = i + 1 == preset.passes.size();
    uint64_t target = 0;
    if (last) {
      // The last pass draws into the caller's picture; only its feedback
      // copy, as large as the window, is the chain's.
      if (c.has_feedback) target = uint64_t(vp_w) * uint64_t(vp_h) * 4;
    } else {
      const double w = libra_scaled_side(c.scale_type_x, c.scale_x, src_w, vp_w);
      const double h = libra_scaled_side(c.scale_type_y, c.scale_y, src_h, vp_h);
      const LibraFormat* f = libra_pass_format(c);
      // When a side is too long this block is skipped and target stays 0, which the test after it
      // reports as out of range.
      if (w <= double(max_side) && h <= double(max_side)) {
        // A tiny factor can round to 0, and a target needs at least one pixel: 512 at 0.0005
        // rounds to 0 and becomes 1.
        src_w = std::max(1, int(w));
        src_h = std::max(1, int(h));
        // For 512 x 480 at 2.0 with 4-byte pixels this is 1024 x 960 x 4 = 3932160 bytes. Feedback
        // doubles it to 7864320, and mipmaps then add 2621440, for 10 MiB in all. The copy is
        // counted first, so the mipmap third covers both.
        target = uint64_t(src_w) * uint64_t(src_h) * uint64_t(f ? f->bytes : 4);
        // A copy of last frame's output when some pass reads it.
        if (c.has_feedback) target *= 2;
        // The next pass's mipmaps of this output add a third.
        if (preset.passes[i + 1].mipmap_input) target += target / 3;
      }
      if (!target) return libra_error_make(LIBRA_ERRNO_PRESET, "pass " + std::to_string(i) + ": scale out of range");
    }
    bytes += target;
    // The total is tested after each addition, so the error names the pass that crosses the limit.
    // Reaching the budget exactly is allowed.
    if (bytes > kLibraTargetBudget)
      return libra_error_make(LIBRA_ERRNO_PRESET,
                              "pass " + std::to_string(i) + ": scale out of range (its target" +
                                  (c.has_feedback ? "s with last frame's copy" : "") + " would take the textures to " +
                                  mib(bytes) + past + ")");
  }
  // Images add to the same running total as the targets, so a LUT may be refused because of what
  // the passes already take.
  for (const LibraLut& lut : preset.luts) {
    uint64_t image = uint64_t(lut.width) * uint64_t(lut.height) * 4;
    if (lut.mipmap) image += image / 3;
    bytes += image;
    if (bytes > kLibraTargetBudget)
      return libra_error_make(LIBRA_ERRNO_PRESET, "texture " + lut.name + " (" + lut.path + ", " +
                                                      std::to_string(lut.width) + "x" + std::to_string(lut.height) +
                                                      ") would take the textures to " + mib(bytes) + past);
  }
  return nullptr;
}

LIBRA_EXPORT libra_error_t libra_preset_ctx_create(libra_preset_ctx_t* out) {
  if (!out) return libra_error_make(LIBRA_ERRNO_INVALID_PARAMETER, "preset context: no out-value");
  *out = new (std::nothrow) libra_preset_ctx{};
  // nothrow makes a failed allocation a null pointer, reported as an error and not thrown at the
  // caller.
  return *out ? nullptr : libra_error_make(LIBRA_ERRNO_UNKNOWN, "out of memory");
}

LIBRA_EXPORT libra_error_t libra_preset_ctx_free(libra_preset_ctx_t* context) {
  if (!context || !*context) return libra_error_make(LIBRA_ERRNO_INVALID_PARAMETER, "preset context: null");
  // Deleting and then clearing the caller's handle means a second call with the same variable gets
  // the null error above.
  delete *context;
  *context = nullptr;
  return nullptr;
}

LIBRA_EXPORT libra_error_t libra_preset_ctx_set_runtime(libra_preset_ctx_t* context, uint32_t runtime) {
  if (!context || !*context) return libra_error_make(LIBRA_ERRNO_INVALID_PARAMETER, "preset context: null");
  // A refused runtime leaves the stored value unchanged.
  if (runtime != LIBRA_RUNTIME_OPENGL)
    return libra_error_make(LIBRA_ERRNO_INVALID_PARAMETER,
                            "preset context: runtime " + std::to_string(runtime) + " is not supported (OpenGL only)");
  (*context)->runtime = runtime;
  return nullptr;
}

LIBRA_EXPORT libra_error_t libra_preset_create_with_options(const char* path, libra_preset_ctx_t* context,
                                                            const libra_preset_opt_t* options,
                                                            libra_shader_preset_t* out) {
  (void)context;  // the context only names the runtime, and OpenGL is the only one
  if (!path || !out) return libra_error_make(LIBRA_ERRNO_INVALID_PARAMETER, "preset: no path or out-value");
  // options may be null; when given, its version is the one field looked at.
  if (options && options->version == 0)
    return libra_error_make(LIBRA_ERRNO_INVALID_PARAMETER, "preset: options record version 0");
  *out = nullptr;
  try {
    auto* preset = new libra_preset{};
    // On an error the half-filled preset is deleted here and *out keeps the null set above, so the
    // caller has nothing to free.
    if (libra_error_t e = read_preset(path, *preset)) {
      delete preset;
      return e;
    }
    *out = preset;
    return nullptr;
  } catch (const std::bad_alloc&) {
    return libra_error_make(LIBRA_ERRNO_UNKNOWN, "out of memory");
  }
}

LIBRA_EXPORT libra_error_t libra_preset_free(libra_shader_preset_t* preset) {
  if (!preset || !*preset) return libra_error_make(LIBRA_ERRNO_INVALID_PARAMETER, "preset: null");
  delete *preset;
  *preset = nullptr;
  return nullptr;
}

// The list is one allocation: the records, then their texts.
LIBRA_EXPORT libra_error_t libra_preset_get_runtime_params(libra_shader_preset_t* preset,
                                                           libra_preset_param_list_t* out) {
  if (!preset || !*preset || !out) return libra_error_make(LIBRA_ERRNO_INVALID_PARAMETER, "parameters: null");
  const std::vector<LibraParamDecl>& params = (*preset)->params;
  // Size of the block: the records, then for each parameter two strings and their two terminators.
  // A name and a description of 5 characters each take 12 bytes.
  size_t bytes = params.size() * sizeof(libra_preset_param_t);
  for (const LibraParamDecl& p : params) bytes += p.name.size() + p.description.size() + 2;
  // malloc pairs with the free in libra_preset_free_runtime_params. Asking for at least 1 byte
  // lets a null result mean failure even when there are no parameters.
  auto* block = static_cast<char*>(std::malloc(bytes ? bytes : 1));
  if (!block) return libra_error_make(LIBRA_ERRNO_UNKNOWN, "out of memory");
  auto* records = reinterpret_cast<libra_preset_param_t*>(block);
  // Texts begin right after the last record; the records come first so that they sit at malloc's
  // alignment.
  char* text = block + params.size() * sizeof(libra_preset_param_t);
  for (size_t i = 0; i < params.size(); ++i) {
    const LibraParamDecl& p = params[i];
    records[i].name = text;
    // The extra byte copies the terminator, and text then moves past it to the next free byte, in
    // step with the sizes summed above.
    std::memcpy(text, p.name.c_str(), p.name.size() + 1);
    text += p.name.size() + 1;
    records[i].description = text;
    std::memcpy(text, p.description.c_str(), p.description.size() + 1);
    text += p.description.size() + 1;
    records[i].initial = p.initial;
    records[i].minimum = p.minimum;
    records[i].maximum = p.maximum;
    records[i].step = p.step;
  }
  // The pointers lead into this block and not into the preset, so the list stays valid after the
  // preset is freed.
  out->parameters = records;
  out->length = params.size();
  return nullptr;
}

LIBRA_EXPORT libra_error_t libra_preset_free_runtime_params(libra_preset_param_list_t list) {
  // One free releases records and texts together, and a null pointer is accepted. The list came by
  // value, so the caller's copy still holds the old pointer and must not be used again.
  std::free(const_cast<libra_preset_param_t*>(list.parameters));
  return nullptr;
}

// These checks stop the build if an exported function's signature drifts from its function pointer
// type, which a caller using that type could not notice.
static_assert(std::is_same_v<decltype(&libra_preset_ctx_create), PFN_libra_preset_ctx_create>);
static_assert(std::is_same_v<decltype(&libra_preset_ctx_free), PFN_libra_preset_ctx_free>);
static_assert(std::is_same_v<decltype(&libra_preset_ctx_set_runtime), PFN_libra_preset_ctx_set_runtime>);
static_assert(std::is_same_v<decltype(&libra_preset_create_with_options), PFN_libra_preset_create_with_options>);
static_assert(std::is_same_v<decltype(&libra_preset_free), PFN_libra_preset_free>);
static_assert(std::is_same_v<decltype(&libra_preset_get_runtime_params), PFN_libra_preset_get_runtime_params>);
static_assert(std::is_same_v<decltype(&libra_preset_free_runtime_params), PFN_libra_preset_free_runtime_params>);
