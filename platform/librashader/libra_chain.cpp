// The GL filter chain: one program and one framebuffer per pass, the
// textures the passes read (the original picture, its history, earlier
// passes' outputs, last frame's outputs, LUT images) and the uniforms the
// slang semantics define, all resolved once at creation so a frame is a
// fixed walk over tables.
//
// Textures keep row 0 at the top of the picture throughout: a pass draws a
// quad whose texture coordinate (0,0) lands on row 0 of its target, so no
// pass flips, and the caller's output comes out the way its input went in.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/librashader/libra_compile.h"
#include "platform/librashader/libra_error.h"
#include "platform/librashader/libra_gl.h"
#include "platform/librashader/libra_preset.h"

namespace {

// Where a picture comes from. texture_of turns the kind into a GL texture at each use, because the
// input, the history and the feedback change handle from frame to frame.
enum TexKind : uint8_t { kTexOriginal, kTexHistory, kTexPassOutput, kTexPassFeedback, kTexLut };

// A texture by its role, fixed at creation. A number read from a shader's name fits 16 bits
// because parse_index takes at most four digits.
struct TexRef {
  TexKind kind = kTexOriginal;
  uint16_t index = 0;  // history depth (1-based), pass or LUT number
};

// What set_uniforms has to write for a uniform. A new value needs a case there, and a row in
// kBuiltinUniforms if it is found by a fixed name.
enum Semantic : uint8_t {
  kSemMvp,
  kSemOutputSize,
  kSemFinalViewportSize,
  kSemFrameCount,
  kSemFrameDirection,
  kSemRotation,
  kSemTotalSubFrames,
  kSemCurrentSubFrame,
  kSemFrameTimeDelta,
  kSemOriginalFps,
  kSemOriginalAspect,
  kSemTextureSize,
  kSemParameter,
};

// The uniforms the runtime fills by name, with the GL type they must have.
struct BuiltinUniform {
  const char* name;
  Semantic semantic;
  GLenum type;
};

// reflect looks here before it tries parameters and the "Size" ending, so OutputSize is not taken
// for the size of a texture called Output. In the integer rows the type is only a default: reflect
// accepts int and uint alike.
constexpr BuiltinUniform kBuiltinUniforms[] = {
    {"MVP", kSemMvp, GL_FLOAT_MAT4},
    {"OutputSize", kSemOutputSize, GL_FLOAT_VEC4},
    {"FinalViewportSize", kSemFinalViewportSize, GL_FLOAT_VEC4},
    {"FrameCount", kSemFrameCount, GL_UNSIGNED_INT},
    {"FrameDirection", kSemFrameDirection, GL_INT},
    {"Rotation", kSemRotation, GL_UNSIGNED_INT},
    {"TotalSubFrames", kSemTotalSubFrames, GL_UNSIGNED_INT},
    {"CurrentSubFrame", kSemCurrentSubFrame, GL_UNSIGNED_INT},
    {"FrameTimeDelta", kSemFrameTimeDelta, GL_UNSIGNED_INT},
    {"OriginalFPS", kSemOriginalFps, GL_FLOAT},
    {"OriginalAspect", kSemOriginalAspect, GL_FLOAT},
};

// ref has a meaning only for kSemTextureSize and param only for kSemParameter; other semantics
// leave both at their defaults.
struct UniformBinding {
  GLint location;
  Semantic semantic;
  TexRef ref;
  uint32_t param;
  bool is_signed;  // a counter declared int rather than uint
};

// reflect writes the unit into the program once, and the program keeps it. A frame then only has
// to bind the right texture and sampler to that unit.
struct SamplerBinding {
  GLint unit;
  TexRef ref;
  bool source;  // the pass's Source: mipmapped when the pass asks for it
};

using Format = LibraFormat;
const Format& kFormatRgba8 = libra_format_rgba8();

// The size starts at 0 x 0, so the first size_passes always sees a change and gives the textures
// their storage. The last pass draws into the caller's texture instead of tex[].
struct Pass {
  LibraPassConfig config;
  GLuint program = 0;
  const Format* format = &kFormatRgba8;
  std::vector<UniformBinding> uniforms;
  std::vector<SamplerBinding> samplers;
  bool has_feedback = false;
  GLuint tex[2] = {0, 0};  // output, and last frame's output when the pass has feedback
  // Flips after each complete frame in a pass with feedback, except the last pass; elsewhere it
  // stays 0.
  int current = 0;         // which of tex[] this frame writes
  int width = 0, height = 0;
};

struct Lut {
  std::string name;
  GLuint tex = 0;
  int width = 0, height = 0;
  // Borrowed from the chain's sampler table, which deletes it; only tex belongs to the LUT.
  GLuint sampler = 0;
};

struct Size {
  float v[4];
};

// Deepest OriginalHistoryN a shader may read; each level is a texture of
// the input's size.
constexpr int kMaxHistory = 64;

// Column-major, as GL reads it: x becomes 2x - 1 and y becomes 2y - 1, so the unit quad fills the
// viewport. Corner (0,0) goes to (-1,-1), which is row 0 of the target, and (1,1) stays at (1,1).
const float kDefaultMvp[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};

}  // namespace

// Owns the GL objects made for one preset. Their names start at 0 and are filled in as creation
// proceeds, so a chain that stopped halfway is deleted like a finished one. The GL context must be
// current whenever a chain is used or deleted.
struct libra_gl_chain {
  LibraGl gl;
  std::vector<Pass> passes;
  std::vector<Lut> luts;
  std::vector<std::string> param_names;
  std::vector<float> param_values;
  int history_depth = 0;
  std::vector<GLuint> history;  // ring of earlier inputs
  // Slot of the newest earlier input; OriginalHistoryN lies N - 1 slots after it, wrapping round.
  int history_head = 0;
  int history_width = 0, history_height = 0;
  // Pass 0's Source with mipmap_input: a copy of the caller's picture that
  // gets the mipmaps, so the caller's texture is never changed.
  GLuint original_mip = 0;
  int original_mip_width = 0, original_mip_height = 0;
  GLuint samplers[2][4][2] = {};  // [linear][wrap][mipmapped]
  GLuint vao = 0, vbo = 0, draw_fbo = 0, read_fbo = 0;
  int max_side = kLibraMaxSide;  // the context's largest texture, at most kLibraMaxSide

  // Set once the GL functions are loaded; before that the destructor has nothing to call them
  // with.
  bool gl_loaded = false;

  ~libra_gl_chain() {
    if (!gl_loaded) return;  // nothing was made
    for (Pass& p : passes) {
      if (p.program) gl.DeleteProgram(p.program);
      // GL ignores the name 0 when deleting, so a pass without a second texture, or one never
      // given any, needs no test. The same holds for the deletions below.
      gl.DeleteTextures(2, p.tex);
    }
    for (Lut& l : luts) gl.DeleteTextures(1, &l.tex);
    if (!history.empty()) gl.DeleteTextures(static_cast<GLsizei>(history.size()), history.data());
    if (original_mip) gl.DeleteTextures(1, &original_mip);
    gl.DeleteSamplers(16, &samplers[0][0][0]);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteBuffers(1, &vbo);
    gl.DeleteFramebuffers(1, &draw_fbo);
    gl.DeleteFramebuffers(1, &read_fbo);
  }
};

namespace {

std::string shader_name(const Pass& pass) {
  return pass.config.source.files.empty() ? std::string("?") : pass.config.source.files[0];
}

// ---- Creation ---------------------------------------------------------------------------------

// The info log of a shader that failed to compile, as an error.
libra_error_t compile_error(const LibraGl& gl, GLuint shader, const std::string& file) {
  char log[1024] = {};
  gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
  return libra_error_make(LIBRA_ERRNO_COMPILE, file + ": GL: " + log);
}

// Both stages are compiled and linked before any status is asked: a driver
// (or a program cache in front of it) may then defer compiling and serve the
// linked program from a binary it kept. Statuses are read only when the link
// failed, to name the stage that did.
libra_error_t build_program(const LibraGl& gl, Pass& pass) {
  LibraGlsl glsl;
  int32_t number = 0;
  std::string error;
  if (!libra_compile_glsl(pass.config.source, gl.es, glsl, number, error)) return libra_error_make(number, error);
  const std::string file = shader_name(pass);
  const GLuint vs = gl.CreateShader(GL_VERTEX_SHADER), fs = gl.CreateShader(GL_FRAGMENT_SHADER);
  const char* vs_text = glsl.vertex.c_str();
  const char* fs_text = glsl.fragment.c_str();
  gl.ShaderSource(vs, 1, &vs_text, nullptr);
  gl.ShaderSource(fs, 1, &fs_text, nullptr);
  gl.CompileShader(vs);
  gl.CompileShader(fs);
  // Stored in the pass at once, so the chain's destructor frees the program if this or a later
  // step fails.
  pass.program = gl.CreateProgram();
  gl.AttachShader(pass.program, vs);
  gl.AttachShader(pass.program, fs);
  gl.LinkProgram(pass.program);
  GLint ok = 0;
  gl.GetProgramiv(pass.program, GL_LINK_STATUS, &ok);
  libra_error_t e = nullptr;
  if (!ok) {
    GLint compiled = 0;
    // A stage that did not compile makes the link fail as well, so the stages are asked first,
    // vertex before fragment. The link log is used only when both compiled, for instance when
    // their interfaces do not match.
    gl.GetShaderiv(vs, GL_COMPILE_STATUS, &compiled);
    if (!compiled) e = compile_error(gl, vs, file);
    if (!e) gl.GetShaderiv(fs, GL_COMPILE_STATUS, &compiled);
    if (!e && !compiled) e = compile_error(gl, fs, file);
    if (!e) {
      char log[1024] = {};
      gl.GetProgramInfoLog(pass.program, sizeof log, nullptr, log);
      e = libra_error_make(LIBRA_ERRNO_COMPILE, file + ": GL link: " + log);
    }
  }
  // Both are still attached, so GL only marks them here and frees them along with the program.
  gl.DeleteShader(vs);
  gl.DeleteShader(fs);
  return e;
}

// Accepts the prefix followed by one to four digits and nothing else: "PassOutput12" gives 12,
// while "PassOutput" and "PassOutput1x" give false. The largest result is 9999, so the sum cannot
// overflow. After false, index may hold a partial number and must not be used.
bool parse_index(const std::string& name, const char* prefix, int& index) {
  const size_t n = std::strlen(prefix);
  if (name.size() <= n || name.compare(0, n, prefix) != 0 || name.size() - n > 4) return false;
  index = 0;
  for (size_t i = n; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    index = index * 10 + (name[i] - '0');
  }
  return true;
}

// The texture a pass means by `name`, or false.
bool resolve_texture(const libra_gl_chain& chain, size_t pass, const std::string& name, TexRef& ref) {
  int n = 0;
  const size_t count = chain.passes.size();
  // The fixed names are tried first, so an alias or LUT called "Source" cannot hide the real one.
  if (name == "Original") {
    ref = {kTexOriginal, 0};
  } else if (name == "Source") {
    ref = pass == 0 ? TexRef{kTexOriginal, 0} : TexRef{kTexPassOutput, static_cast<uint16_t>(pass - 1)};
  } else if (parse_index(name, "OriginalHistory", n)) {
    // A known prefix with a number out of range fails outright; it is not tried as an alias or a
    // LUT name.
    if (n > kMaxHistory) return false;
    ref = n == 0 ? TexRef{kTexOriginal, 0} : TexRef{kTexHistory, static_cast<uint16_t>(n)};
  } else if (parse_index(name, "PassOutput", n)) {
    // Only outputs already drawn this frame can be read: pass 3 may name PassOutput0 to
    // PassOutput2. Feedback comes from the frame before, so there a pass may name itself or a
    // later one.
    if (static_cast<size_t>(n) >= pass) return false;
    ref = {kTexPassOutput, static_cast<uint16_t>(n)};
  } else if (parse_index(name, "PassFeedback", n)) {
    if (static_cast<size_t>(n) >= count) return false;
    ref = {kTexPassFeedback, static_cast<uint16_t>(n)};
  } else {
    for (size_t i = 0; i < count; ++i) {
      const std::string& alias = chain.passes[i].config.alias;
      if (alias.empty()) continue;
      // The alias of this pass or a later one does not match here; the search goes on, and a LUT
      // of that name can still be found.
      if (name == alias && i < pass) {
        ref = {kTexPassOutput, static_cast<uint16_t>(i)};
        return true;
      }
      if (name == alias + "Feedback") {
        ref = {kTexPassFeedback, static_cast<uint16_t>(i)};
        return true;
      }
    }
    for (size_t i = 0; i < chain.luts.size(); ++i) {
      if (name == chain.luts[i].name) {
        ref = {kTexLut, static_cast<uint16_t>(i)};
        return true;
      }
    }
    return false;
  }
  return true;
}

// Finds what every active uniform of the pass's program stands for. Block
// members arrive as "libra_ubo.NAME" or "libra_push.NAME".
libra_error_t reflect(libra_gl_chain& chain, size_t index) {
  const LibraGl& gl = chain.gl;
  Pass& pass = chain.passes[index];
  const std::string file = shader_name(pass);
  GLint count = 0;
  gl.GetProgramiv(pass.program, GL_ACTIVE_UNIFORMS, &count);
  // glUniform1i below writes to the program in use, so it must be this one.
  gl.UseProgram(pass.program);
  GLint unit = 0;
  for (GLint i = 0; i < count; ++i) {
    char raw[256] = {};
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    gl.GetActiveUniform(pass.program, static_cast<GLuint>(i), sizeof raw, &length, &size, &type, raw);
    const std::string full(raw, static_cast<size_t>(length));
    // The buffer holds 255 characters and a terminator. A length of 255 may be a name cut short,
    // which would then be looked up wrongly, so it is refused.
    if (static_cast<size_t>(length) + 1 >= sizeof raw)
      return libra_error_make(LIBRA_ERRNO_REFLECT, file + ": uniform name \"" + full + "...\" is too long");
    const GLint location = gl.GetUniformLocation(pass.program, full.c_str());
    if (location < 0) continue;  // a built-in (gl_...) has no location
    std::string name = full;
    if (name.rfind("libra_ubo.", 0) == 0) name = name.substr(10);
    else if (name.rfind("libra_push.", 0) == 0) name = name.substr(11);
    auto wrong_type = [&] {
      return libra_error_make(LIBRA_ERRNO_REFLECT, file + ": uniform \"" + name + "\" has a type this runtime cannot set");
    };
    if (type == GL_SAMPLER_2D) {
      TexRef ref;
      if (!resolve_texture(chain, index, name, ref))
        return libra_error_make(LIBRA_ERRNO_REFLECT, file + ": no texture \"" + name + "\" for pass " +
                                                         std::to_string(index));
      // The flag goes on the pass that is read, not on the reader, and that pass may have been
      // reflected already. Textures can therefore be made only after the last reflect.
      if (ref.kind == kTexPassFeedback) chain.passes[ref.index].has_feedback = true;
      // A shader that reads OriginalHistory3 alone still needs depth 3, because the picture passes
      // through levels 1 and 2 on its way there.
      if (ref.kind == kTexHistory) chain.history_depth = std::max<int>(chain.history_depth, ref.index);
      gl.Uniform1i(location, unit);
      pass.samplers.push_back({unit, ref, name == "Source"});
      ++unit;
      continue;
    }
    UniformBinding b{location, kSemMvp, {}, 0, false};
    GLenum want = GL_FLOAT_VEC4;
    const BuiltinUniform* builtin = nullptr;
    for (const BuiltinUniform& u : kBuiltinUniforms)
      if (name == u.name) builtin = &u;
    if (builtin) {
      b.semantic = builtin->semantic;
      want = builtin->type;
      // Counters may be declared signed or unsigned.
      if ((want == GL_UNSIGNED_INT || want == GL_INT) && (type == GL_UNSIGNED_INT || type == GL_INT)) want = type;
      // set_counter needs this later: GL refuses an unsigned set call on an int uniform, and the
      // reverse.
      b.is_signed = type == GL_INT;
    } else {
      // A parameter wins over a texture size of the same name. Its position serves param_values
      // too, so the two vectors must stay in step.
      const auto it = std::find(chain.param_names.begin(), chain.param_names.end(), name);
      if (it != chain.param_names.end()) {
        b.semantic = kSemParameter;
        b.param = static_cast<uint32_t>(it - chain.param_names.begin());
        want = GL_FLOAT;
      } else if (name.size() > 4 && name.compare(name.size() - 4, 4, "Size") == 0 &&
                 resolve_texture(chain, index, name.substr(0, name.size() - 4), b.ref)) {
        // "SourceSize" loses its last four letters and "Source" is resolved just as for a sampler.
        b.semantic = kSemTextureSize;
        if (b.ref.kind == kTexPassFeedback) chain.passes[b.ref.index].has_feedback = true;
        // Asking for a size counts as use. If a shader read only OriginalHistory1Size and this
        // were left out, the ring would be empty and texture_of would take a remainder by zero.
        if (b.ref.kind == kTexHistory) chain.history_depth = std::max<int>(chain.history_depth, b.ref.index);
      } else {
        return libra_error_make(LIBRA_ERRNO_REFLECT, file + ": no value for uniform \"" + name + "\"");
      }
    }
    // A size above 1 means an array, while a binding sets a single value.
    if (type != want || size != 1) return wrong_type();
    pass.uniforms.push_back(b);
  }
  gl.UseProgram(0);
  return nullptr;
}

// A context without border clamping gets the edge colour instead, as does any value not listed.
GLint wrap_value(const LibraGl& gl, int wrap) {
  switch (wrap) {
    case kLibraWrapBorder: return gl.border_clamp ? GL_CLAMP_TO_BORDER : GL_CLAMP_TO_EDGE;
    case kLibraWrapRepeat: return GL_REPEAT;
    case kLibraWrapMirrored: return GL_MIRRORED_REPEAT;
    default: return GL_CLAMP_TO_EDGE;
  }
}

// Filter and wrap live in sampler objects, so two passes can read one texture in different ways
// and the caller's input keeps its own parameters. All 2 x 4 x 2 = 16 combinations are made at
// once and later picked by index.
void make_samplers(libra_gl_chain& chain) {
  const LibraGl& gl = chain.gl;
  gl.GenSamplers(16, &chain.samplers[0][0][0]);
  for (int linear = 0; linear < 2; ++linear)
    for (int wrap = 0; wrap < 4; ++wrap)
      for (int mip = 0; mip < 2; ++mip) {
        const GLuint s = chain.samplers[linear][wrap][mip];
        const GLint mag = linear ? GL_LINEAR : GL_NEAREST;
        // Without mipmaps the plain filter is needed: a texture that has only level 0 is
        // incomplete under a mipmap filter and would read as black.
        const GLint min = mip ? (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST) : mag;
        gl.SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, mag);
        gl.SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, min);
        gl.SamplerParameteri(s, GL_TEXTURE_WRAP_S, wrap_value(gl, wrap));
        gl.SamplerParameteri(s, GL_TEXTURE_WRAP_T, wrap_value(gl, wrap));
      }
}

// Works through draw_fbo and leaves it bound with tex attached, so whoever draws next must bind a
// target first, as run_frame does for each pass.
void clear_texture(const libra_gl_chain& chain, GLuint tex) {
  const LibraGl& gl = chain.gl;
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, chain.draw_fbo);
  gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  gl.ClearColor(0, 0, 0, 0);
  gl.Clear(GL_COLOR_BUFFER_BIT);
}

// (Re)defines a texture at a size, black.
void define_texture(const libra_gl_chain& chain, GLuint tex, const Format& f, int width, int height) {
  const LibraGl& gl = chain.gl;
  gl.BindTexture(GL_TEXTURE_2D, tex);
  // With null data the contents are undefined, and a feedback or history texture is read before
  // anything is drawn into it; hence the clear at the end.
  gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internal), width, height, 0, f.format, f.type, nullptr);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  clear_texture(chain, tex);
}

// Needs make_samplers to have run, because each LUT copies a handle out of that table.
libra_error_t upload_luts(libra_gl_chain& chain, const libra_preset& preset) {
  const LibraGl& gl = chain.gl;
  chain.luts.resize(preset.luts.size());
  for (size_t i = 0; i < preset.luts.size(); ++i) {
    const LibraLut& src = preset.luts[i];
    Lut& lut = chain.luts[i];
    lut.name = src.name;
    lut.width = src.width;
    lut.height = src.height;
    gl.GenTextures(1, &lut.tex);
    gl.BindTexture(GL_TEXTURE_2D, lut.tex);
    // Rows are tightly packed; afterwards the alignment goes back to 4, GL's default, for other
    // uploads in the same context.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, src.width, src.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, src.rgba.data());
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (src.mipmap) gl.GenerateMipmap(GL_TEXTURE_2D);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    lut.sampler = chain.samplers[src.linear ? 1 : 0][src.wrap][src.mipmap ? 1 : 0];
  }
  return nullptr;
}

const Format* pass_format(const LibraGl& gl, const Pass& pass, std::string& error) {
  const Format* f = libra_pass_format(pass.config);
  if (!f) {
    error = shader_name(pass) + ": #pragma format " + pass.config.source.format + " is not supported";
    return nullptr;
  }
  // Checked at creation, so a context without float targets gives a named error here rather than
  // an incomplete framebuffer in the first frame.
  if (f->needs_float && !gl.float_targets) {
    error = shader_name(pass) + ": the GL context cannot render to " + f->name;
    return nullptr;
  }
  return f;
}

// The order matters. Samplers come before the LUTs that copy their handles; parameters, LUTs and
// all pass settings come before the first reflect, which looks names up in them; textures come
// last, when each reflect has said what feedback and history it needs. An error returns with the
// chain partly filled, and the caller deletes it.
libra_error_t create_chain(libra_gl_chain& chain, const libra_preset& preset, libra_gl_loader_t loader) {
  std::string missing;
  if (!libra_gl_load(chain.gl, loader, missing))
    return libra_error_make(LIBRA_ERRNO_GL, "GL: no " + missing);
  chain.gl_loaded = true;
  const LibraGl& gl = chain.gl;
  // Before anything is made or compiled: the passes must fit this context.
  GLint max_texture = 0;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
  // An answer of 0 leaves kLibraMaxSide in force.
  if (max_texture > 0) chain.max_side = std::min<int>(max_texture, kLibraMaxSide);
  if (libra_error_t e = libra_preset_check_sizes(preset, chain.max_side)) return e;
  gl.GenVertexArrays(1, &chain.vao);
  gl.GenBuffers(1, &chain.vbo);
  gl.GenFramebuffers(1, &chain.draw_fbo);
  gl.GenFramebuffers(1, &chain.read_fbo);
  make_samplers(chain);
  // A quad as a strip: Position (x, y, 0, 1) at location 0, TexCoord at 1.
  const float quad[] = {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1};
  GLint old_vao = 0;
  gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &old_vao);
  gl.BindVertexArray(chain.vao);
  gl.BindBuffer(GL_ARRAY_BUFFER, chain.vbo);
  gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  // A vertex is six floats, so the stride is 24 bytes and TexCoord starts at byte 16. The vertex
  // array remembers the buffer with each pointer, so a frame binds only the vertex array.
  gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(4 * sizeof(float)));
  gl.EnableVertexAttribArray(0);
  gl.EnableVertexAttribArray(1);
  gl.BindVertexArray(static_cast<GLuint>(old_vao));
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);

  for (const LibraParamDecl& p : preset.params) {
    chain.param_names.push_back(p.name);
    chain.param_values.push_back(p.initial);
  }
  if (libra_error_t e = upload_luts(chain, preset)) return e;
  chain.passes.resize(preset.passes.size());
  for (size_t i = 0; i < preset.passes.size(); ++i) chain.passes[i].config = preset.passes[i];
  for (size_t i = 0; i < chain.passes.size(); ++i) {
    Pass& pass = chain.passes[i];
    std::string error;
    if (!(pass.format = pass_format(gl, pass, error))) return libra_error_make(LIBRA_ERRNO_COMPILE, error);
    if (libra_error_t e = build_program(gl, pass)) return e;
    if (libra_error_t e = reflect(chain, i)) return e;
  }
  // The last pass draws into the caller's RGBA8 texture; its feedback copy
  // has that format too.
  chain.passes.back().format = &kFormatRgba8;
  // Only names are made here; storage follows in size_passes, when a frame brings the sizes.
  for (Pass& pass : chain.passes) gl.GenTextures(pass.has_feedback ? 2 : 1, pass.tex);
  chain.history.assign(static_cast<size_t>(chain.history_depth), 0);
  if (chain.history_depth > 0) gl.GenTextures(chain.history_depth, chain.history.data());
  if (chain.passes[0].config.mipmap_input) gl.GenTextures(1, &chain.original_mip);
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  return nullptr;
}

// ---- One frame --------------------------------------------------------------------------------

int scaled(LibraScale type, float scale, int source, int viewport, int max_side) {
  // Clamped as a double before the cast, so a huge result cannot overflow int; the fraction is
  // then dropped. With a max_side of 4096, 0.5 gives 1, 300.75 gives 300 and 9000 gives 4096.
  return static_cast<int>(std::clamp(libra_scaled_side(type, scale, source, viewport), 1.0, double(max_side)));
}

// The arguments of one frame, borrowed for the length of the call. The vp_ fields are the
// rectangle of out that the last pass draws into. opt must not be null, since it is read without a
// test; mvp may be.
struct FrameInput {
  const libra_image_gl_t* image;
  const libra_image_gl_t* out;
  int vp_x, vp_y, vp_w, vp_h;
  const float* mvp;
  const libra_frame_opt_t* opt;
  size_t frame_count;
};

GLuint texture_of(const libra_gl_chain& chain, const FrameInput& in, TexRef ref, int& w, int& h) {
  switch (ref.kind) {
    case kTexOriginal:
      w = static_cast<int>(in.image->width);
      h = static_cast<int>(in.image->height);
      return in.image->handle;
    case kTexHistory: {
      w = chain.history_width;
      h = chain.history_height;
      // With three slots and the head at 2, OriginalHistory1 is slot (2 + 1 - 1) % 3 = 2 and
      // OriginalHistory2 is slot 0.
      const size_t slot = static_cast<size_t>(chain.history_head + ref.index - 1) % chain.history.size();
      return chain.history[slot];
    }
    case kTexPassOutput: {
      const Pass& p = chain.passes[ref.index];
      w = p.width;
      h = p.height;
      // Not reached for the last pass, whose tex[] does not hold its output: resolve_texture
      // admits only passes before the reader.
      return p.tex[p.current];
    }
    case kTexPassFeedback: {
      const Pass& p = chain.passes[ref.index];
      w = p.width;
      h = p.height;
      // In a pass that flips, the slot not written this frame still holds last frame's picture,
      // whether the reader runs before or after that pass. The last pass keeps a single copy in
      // tex[0].
      return &p == &chain.passes.back() ? p.tex[0] : p.tex[p.current ^ 1];
    }
    case kTexLut:
    default: {
      const Lut& l = chain.luts[ref.index];
      w = l.width;
      h = l.height;
      return l.tex;
    }
  }
}

void set_size(const LibraGl& gl, GLint location, int w, int h) {
  // Size and reciprocal together: 320 x 240 becomes (320, 240, 0.003125, 0.004167). A side of 0
  // gives a reciprocal of 0 rather than a division by zero.
  const float v[4] = {float(w), float(h), w ? 1.0f / float(w) : 0.0f, h ? 1.0f / float(h) : 0.0f};
  gl.Uniform4fv(location, 1, v);
}

// 64 bits carry negative values and the whole unsigned range up to the cast. A value of -1 reaches
// a uniform declared uint as 4294967295.
void set_counter(const LibraGl& gl, const UniformBinding& u, int64_t value) {
  if (u.is_signed) gl.Uniform1i(u.location, static_cast<GLint>(value));
  else gl.Uniform1ui(u.location, static_cast<GLuint>(value));
}

void set_uniforms(const libra_gl_chain& chain, const FrameInput& in, const Pass& pass, bool last) {
  const LibraGl& gl = chain.gl;
  for (const UniformBinding& u : pass.uniforms) {
    switch (u.semantic) {
      // The caller's matrix applies to the last pass only; earlier passes must fill their whole
      // target for the next one to read.
      case kSemMvp: gl.UniformMatrix4fv(u.location, 1, GL_FALSE, last && in.mvp ? in.mvp : kDefaultMvp); break;
      case kSemOutputSize: set_size(gl, u.location, pass.width, pass.height); break;
      case kSemFinalViewportSize: set_size(gl, u.location, in.vp_w, in.vp_h); break;
      case kSemFrameCount: {
        const size_t mod = pass.config.frame_count_mod;
        // With a modulus of 60, frame 125 is given as 5; a modulus of 0 leaves the count unwrapped
        // apart from the cut to 32 bits.
        set_counter(gl, u, static_cast<uint32_t>(mod ? in.frame_count % mod : in.frame_count));
        break;
      }
      case kSemFrameDirection: set_counter(gl, u, in.opt->frame_direction); break;
      case kSemRotation: set_counter(gl, u, in.opt->rotation); break;
      // A count of 0 is raised to 1, so a shader that divides by it gets a finite result.
      case kSemTotalSubFrames: set_counter(gl, u, std::max<uint32_t>(in.opt->total_subframes, 1)); break;
      case kSemCurrentSubFrame: set_counter(gl, u, std::max<uint32_t>(in.opt->current_subframe, 1)); break;
      case kSemFrameTimeDelta: set_counter(gl, u, in.opt->frametime_delta_ms); break;
      case kSemOriginalFps: gl.Uniform1f(u.location, in.opt->frames_per_second); break;
      case kSemOriginalAspect: {
        // Not given: the picture's own proportions.
        const float given = in.opt->aspect_ratio;
        gl.Uniform1f(u.location, given > 0.0f ? given : float(in.image->width) / float(in.image->height));
        break;
      }
      case kSemTextureSize: {
        int w = 0, h = 0;
        texture_of(chain, in, u.ref, w, h);
        set_size(gl, u.location, w, h);
        break;
      }
      // Read anew for each draw, so a value changed by the set_param call shows in the next frame
      // without a new chain.
      case kSemParameter: gl.Uniform1f(u.location, chain.param_values[u.param]); break;
    }
  }
}

// Sizes every pass for this frame's input and output, and (re)defines the
// textures whose size changed.
void size_passes(libra_gl_chain& chain, const FrameInput& in) {
  // Each pass scales from the size of the one before it and the first from the input, so the order
  // of the loop matters. The last pass takes the viewport's size whatever its own scale settings
  // say.
  int src_w = static_cast<int>(in.image->width), src_h = static_cast<int>(in.image->height);
  for (size_t i = 0; i < chain.passes.size(); ++i) {
    Pass& p = chain.passes[i];
    int w = in.vp_w, h = in.vp_h;
    if (i + 1 < chain.passes.size()) {
      w = scaled(p.config.scale_type_x, p.config.scale_x, src_w, in.vp_w, chain.max_side);
      h = scaled(p.config.scale_type_y, p.config.scale_y, src_h, in.vp_h, chain.max_side);
    }
    const bool last = i + 1 == chain.passes.size();
    // Redefining a texture wipes it, so this happens only on a change; after a resize the feedback
    // starts again from black. Both halves are redefined together, which lets one width and height
    // describe them.
    if (w != p.width || h != p.height) {
      p.width = w;
      p.height = h;
      // The last pass writes the caller's texture; its own is only the feedback copy.
      if (!last || p.has_feedback) define_texture(chain, p.tex[0], *p.format, w, h);
      if (!last && p.has_feedback) define_texture(chain, p.tex[1], *p.format, w, h);
    }
    src_w = w;
    src_h = h;
  }
  // All slots share one size, so a new input size empties the whole history.
  if (chain.history_depth > 0 && (chain.history_width != int(in.image->width) ||
                                  chain.history_height != int(in.image->height))) {
    chain.history_width = static_cast<int>(in.image->width);
    chain.history_height = static_cast<int>(in.image->height);
    for (GLuint t : chain.history) define_texture(chain, t, kFormatRgba8, chain.history_width, chain.history_height);
  }
}

void clear_history(libra_gl_chain& chain) {
  for (GLuint t : chain.history) clear_texture(chain, t);
  for (Pass& p : chain.passes)
    if (p.has_feedback) {
      clear_texture(chain, p.tex[0]);
      // The last pass has storage in tex[0] only, so its second texture is left alone.
      if (&p != &chain.passes.back()) clear_texture(chain, p.tex[1]);
    }
}

// Copies a w x h block at (x, y) of `from` to the origin of `to`.
void blit(const libra_gl_chain& chain, GLuint from, GLuint to, int x, int y, int w, int h) {
  const LibraGl& gl = chain.gl;
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, chain.read_fbo);
  gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, from, 0);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, chain.draw_fbo);
  gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, to, 0);
  // Both rectangles have the same size and direction, so nothing is scaled or flipped. The draw
  // framebuffer stays bound afterwards.
  gl.BlitFramebuffer(x, y, x + w, y + h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

libra_error_t run_frame(libra_gl_chain& chain, const FrameInput& in) {
  const LibraGl& gl = chain.gl;
  // Comes first: the uniforms read the sizes set here, and clear_history needs textures that
  // already have storage.
  size_passes(chain, in);
  if (in.opt->clear_history) clear_history(chain);

  // State the passes change and the caller's drawing may rely on.
  static constexpr GLenum kCaps[] = {GL_BLEND, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE};
  GLboolean caps[5];
  for (int i = 0; i < 5; ++i) {
    // Left on, blending would mix a pass with the old contents of its target, and the other tests
    // could discard parts of the quad. Only what was on is noted, to be turned on again at the
    // end.
    caps[i] = gl.IsEnabled(kCaps[i]);
    if (caps[i]) gl.Disable(kCaps[i]);
  }
  GLint old_viewport[4] = {}, old_vao = 0;
  gl.GetIntegerv(GL_VIEWPORT, old_viewport);
  gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &old_vao);
  gl.BindVertexArray(chain.vao);

  if (chain.original_mip) {
    const int w = static_cast<int>(in.image->width), h = static_cast<int>(in.image->height);
    if (w != chain.original_mip_width || h != chain.original_mip_height) {
      define_texture(chain, chain.original_mip, kFormatRgba8, w, h);
      chain.original_mip_width = w;
      chain.original_mip_height = h;
    }
    // Copied every frame, since the picture changes even when its size does not. It must precede
    // the passes, because the copy rebinds the framebuffers and pass 0 reads the result.
    blit(chain, in.image->handle, chain.original_mip, 0, 0, w, h);
    gl.BindTexture(GL_TEXTURE_2D, chain.original_mip);
    gl.GenerateMipmap(GL_TEXTURE_2D);
  }

  libra_error_t error = nullptr;
  for (size_t i = 0; i < chain.passes.size() && !error; ++i) {
    Pass& pass = chain.passes[i];
    const bool last = i + 1 == chain.passes.size();
    const GLuint target = last ? in.out->handle : pass.tex[pass.current];
    gl.BindFramebuffer(GL_FRAMEBUFFER, chain.draw_fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    // Stops before drawing but does not return, so the caller's state is still restored below.
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      error = libra_error_make(LIBRA_ERRNO_GL, shader_name(pass) + ": its target texture cannot be drawn to");
      break;
    }
    if (last) gl.Viewport(in.vp_x, in.vp_y, in.vp_w, in.vp_h);
    else gl.Viewport(0, 0, pass.width, pass.height);
    gl.UseProgram(pass.program);
    set_uniforms(chain, in, pass, last);
    for (const SamplerBinding& s : pass.samplers) {
      int w = 0, h = 0;
      GLuint tex = texture_of(chain, in, s.ref, w, h);
      // Only the name Source gets mipmaps: in pass 1 a sampler called PassOutput0 reads the same
      // texture without them. For the input they exist only in original_mip, which replaces the
      // caller's texture on the next line.
      const bool mip = s.source && pass.config.mipmap_input &&
                       (s.ref.kind == kTexPassOutput || (s.ref.kind == kTexOriginal && chain.original_mip));
      if (mip && s.ref.kind == kTexOriginal) tex = chain.original_mip;  // mipmapped before the passes
      gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(s.unit));
      gl.BindTexture(GL_TEXTURE_2D, tex);
      GLuint sampler;
      if (s.ref.kind == kTexLut) {
        sampler = chain.luts[s.ref.index].sampler;
      } else {
        // The earlier pass has just drawn level 0, so the smaller levels are out of date and are
        // rebuilt from it. This acts on the texture bound above.
        if (mip && s.ref.kind == kTexPassOutput) gl.GenerateMipmap(GL_TEXTURE_2D);
        sampler = chain.samplers[pass.config.filter_linear ? 1 : 0][pass.config.wrap][mip ? 1 : 0];
      }
      gl.BindSampler(static_cast<GLuint>(s.unit), sampler);
    }
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }

  // After an error neither history nor feedback moves on, so a failed frame is not recorded as an
  // earlier one.
  if (!error) {
    if (!chain.history.empty()) {
      const int n = static_cast<int>(chain.history.size());
      // Steps back one slot, so the new picture replaces the oldest: with three slots the head
      // goes 0, 2, 1, 0. Doing this after the passes makes OriginalHistory1 the previous input
      // rather than the current one.
      chain.history_head = (chain.history_head + n - 1) % n;
      blit(chain, in.image->handle, chain.history[static_cast<size_t>(chain.history_head)], 0, 0,
           chain.history_width, chain.history_height);
    }
    for (size_t i = 0; i < chain.passes.size(); ++i) {
      Pass& p = chain.passes[i];
      if (!p.has_feedback) continue;
      // The caller may pass another output texture next time, so the last pass copies its viewport
      // rectangle to the origin of tex[0]. Other passes just swap slots, and only now, because
      // texture_of relies on current staying put while the passes run.
      if (i + 1 == chain.passes.size()) blit(chain, in.out->handle, p.tex[0], in.vp_x, in.vp_y, in.vp_w, in.vp_h);
      else p.current ^= 1;
    }
  }

  // A sampler object overrides the filter and wrap of whatever texture is on its unit, so one left
  // bound would alter the caller's later drawing.
  for (const Pass& pass : chain.passes)
    for (const SamplerBinding& s : pass.samplers) gl.BindSampler(static_cast<GLuint>(s.unit), 0);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.UseProgram(0);
  // The program and framebuffer bindings go to 0, not to what they were, so a caller that had its
  // own bound must bind it again. The vertex array, viewport and switched-off tests return to
  // their earlier state.
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.BindVertexArray(static_cast<GLuint>(old_vao));
  gl.Viewport(old_viewport[0], old_viewport[1], old_viewport[2], old_viewport[3]);
  for (int i = 0; i < 5; ++i)
    if (caps[i]) gl.Enable(kCaps[i]);
  return error;
}

}  // namespace

// ---- Exports ----------------------------------------------------------------------------------

LIBRA_EXPORT libra_error_t libra_gl_filter_chain_create(libra_shader_preset_t* preset, libra_gl_loader_t loader,
                                                        const libra_gl_chain_opt_t* options,
                                                        libra_gl_filter_chain_t* out) {
  if (!preset || !*preset || !out)
    return libra_error_make(LIBRA_ERRNO_INVALID_PARAMETER, "chain: no preset or out-value");
  // Null options are accepted, and nothing but the version is read from them.
  if (options && options->version == 0)
    return libra_error_make(LIBRA_ERRNO_INVALID_PARAMETER, "chain: options record version 0");
  *out = nullptr;
  // From here the preset belongs to this call, and the caller's handle becomes null whether
  // creation succeeds or fails. The argument errors above return earlier and leave the preset with
  // the caller.
  libra_shader_preset_t owned = *preset;
  *preset = nullptr;
  libra_error_t error = nullptr;
  try {
    auto* chain = new libra_gl_chain{};
    error = create_chain(*chain, *owned, loader);
    // The destructor copes with a partly built chain, so no step of create_chain has to undo its
    // own work.
    if (error) delete chain;
    else *out = chain;
  } catch (const std::bad_alloc&) {
    error = libra_error_make(LIBRA_ERRNO_UNKNOWN, "out of memory");
  }
  // The chain has copied the settings and names by now, and the LUT pixels are in GL textures.
  delete owned;
  return error;
}

LIBRA_EXPORT libra_error_t libra_gl_filter_chain_frame(libra_gl_filter_chain_t* chain, size_t frame_count,
                                                       libra_image_gl_t image, libra_image_gl_t out,
                                                       const libra_viewport_t* viewport, const float* mvp,
                                                       const libra_frame_opt_t* options) {
  if (!chain || !*chain) return libra_error_make(LIBRA_ERRNO_INVALID_PARAMETER, "frame: no chain");
  // The upper limit also keeps the casts to int below within range, and the test for 0 keeps the
  // aspect ratio from dividing by zero.
  if (!image.handle || !out.handle || !image.width || !image.height || !out.width || !out.height ||
      image.width > 16384 || image.height > 16384 || out.width > 16384 || out.height > 16384)
    return libra_error_make(LIBRA_ERRNO_INVALID_PARAMETER, "frame: bad input or output image");
  static const libra_frame_opt_t kDefaults = {5, 0, {}, 1, 0, 1, 1, 0.0f, 0.0f, 0, {}, 0.0f, {}};
  // Without a viewport the last pass covers the whole output, starting at (0,0).
  FrameInput in{&image, &out, 0, 0, static_cast<int>(out.width), static_cast<int>(out.height), mvp,
                options ? options : &kDefaults, frame_count};
  if (viewport) {
    if (!viewport->width || !viewport->height || viewport->width > 16384 || viewport->height > 16384)
      return libra_error_make(LIBRA_ERRNO_INVALID_PARAMETER, "frame: bad viewport");
    in.vp_x = static_cast<int>(viewport->x);
    in.vp_y = static_cast<int>(viewport->y);
    in.vp_w = static_cast<int>(viewport->width);
    in.vp_h = static_cast<int>(viewport->height);
  }
  return run_frame(**chain, in);
}

LIBRA_EXPORT libra_error_t libra_gl_filter_chain_free(libra_gl_filter_chain_t* chain) {
  if (!chain || !*chain) return libra_error_make(LIBRA_ERRNO_INVALID_PARAMETER, "chain: null");
  // The handle is set to null next, so freeing it a second time returns an error instead of
  // deleting twice.
  delete *chain;
  *chain = nullptr;
  return nullptr;
}

LIBRA_EXPORT libra_error_t libra_gl_filter_chain_get_param(libra_gl_filter_chain_t* chain, const char* name,
                                                           float* out) {
  if (!chain || !*chain || !name || !out)
    return libra_error_make(LIBRA_ERRNO_INVALID_PARAMETER, "parameter: null argument");
  const libra_gl_chain& c = **chain;
  // If a name occurs twice the first entry counts, here, in the set_param call and in reflect's
  // search, so all three mean the same value.
  for (size_t i = 0; i < c.param_names.size(); ++i)
    if (c.param_names[i] == name) {
      *out = c.param_values[i];
      return nullptr;
    }
  return libra_error_make(LIBRA_ERRNO_UNKNOWN_PARAMETER, std::string("no parameter \"") + name + "\"");
}

LIBRA_EXPORT libra_error_t libra_gl_filter_chain_set_param(libra_gl_filter_chain_t* chain, const char* name,
                                                           float value) {
  if (!chain || !*chain || !name) return libra_error_make(LIBRA_ERRNO_INVALID_PARAMETER, "parameter: null argument");
  libra_gl_chain& c = **chain;
  for (size_t i = 0; i < c.param_names.size(); ++i)
    if (c.param_names[i] == name) {
      // Stored as given, without a range check, and handed to the shaders by set_uniforms in the
      // next frame.
      c.param_values[i] = value;
      return nullptr;
    }
  return libra_error_make(LIBRA_ERRNO_UNKNOWN_PARAMETER, std::string("no parameter \"") + name + "\"");
}

// Callers that fetch these functions by name cast them to the PFN types, where a mismatch would go
// unnoticed; these checks turn a changed signature into a compile error.
static_assert(std::is_same_v<decltype(&libra_gl_filter_chain_create), PFN_libra_gl_filter_chain_create>);
static_assert(std::is_same_v<decltype(&libra_gl_filter_chain_frame), PFN_libra_gl_filter_chain_frame>);
static_assert(std::is_same_v<decltype(&libra_gl_filter_chain_free), PFN_libra_gl_filter_chain_free>);
static_assert(std::is_same_v<decltype(&libra_gl_filter_chain_get_param), PFN_libra_gl_filter_chain_get_param>);
static_assert(std::is_same_v<decltype(&libra_gl_filter_chain_set_param), PFN_libra_gl_filter_chain_set_param>);
