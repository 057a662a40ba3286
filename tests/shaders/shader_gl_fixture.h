// A real GL ES 3 context for the shader runtime tests: a hidden SDL window on
// a private Xvfb server (Mesa's llvmpipe), the runtime loaded through the
// program's own loader, and helpers that write small presets, run chains
// through the loader's table and read the output back.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "shaders/shader_runtime.h"
#include "tests/support/gl_es_window.h"

// Pixels as read back: r, g, b, a bytes.
struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};

// A slang shader with the usual vertex stage; `ubo` adds members after MVP,
// `decls` goes before the fragment's main, `body` is its statements.
inline std::string slang_shader(const std::string& ubo, const std::string& decls, const std::string& body) {
  return "#version 450\n"
         "layout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; " + ubo + " } global;\n"
         "#pragma stage vertex\n"
         "layout(location = 0) in vec4 Position;\n"
         "layout(location = 1) in vec2 TexCoord;\n"
         "layout(location = 0) out vec2 vTexCoord;\n"
         "void main() { gl_Position = global.MVP * Position; vTexCoord = TexCoord; }\n"
         "#pragma stage fragment\n"
         "layout(location = 0) in vec2 vTexCoord;\n"
         "layout(location = 0) out vec4 FragColor;\n" +
         decls + "\nvoid main() {\n" + body + "\n}\n";
}

inline const std::string kPassthrough =
    slang_shader("", "layout(set = 0, binding = 2) uniform sampler2D Source;",
                 "FragColor = texture(Source, vTexCoord);");

// The few GL calls the tests make themselves.
#define SHADER_GL_TEST_FUNCTIONS(X)                                                                         \
  X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLDELETETEXTURESPROC, DeleteTextures)                          \
  X(PFNGLBINDTEXTUREPROC, BindTexture) X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                   \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri) X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                     \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers) X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)           \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D) X(PFNGLREADPIXELSPROC, ReadPixels)                 \
  X(PFNGLPIXELSTOREIPROC, PixelStorei) X(PFNGLGETERRORPROC, GetError)
struct ShaderTestGl {
#define SHADER_GL_MEMBER(type, name) type name = nullptr;
  SHADER_GL_TEST_FUNCTIONS(SHADER_GL_MEMBER)
#undef SHADER_GL_MEMBER
};


class ShaderGl : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    why_ = window_.open(false);
    if (!why_.empty()) return;
#define SHADER_GL_RESOLVE(type, name) gl_.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));
    SHADER_GL_TEST_FUNCTIONS(SHADER_GL_RESOLVE)
#undef SHADER_GL_RESOLVE
  }

  static void TearDownTestSuite() { window_.close(); }

  void SetUp() override {
    if (!window_.ready()) GTEST_SKIP() << why_;
    shader_runtime_reset_for_tests();
    shader_runtime_set_library_path_for_tests(nullptr);
    shader_runtime_set_gl_resolver_for_tests(nullptr);
    ASSERT_TRUE(librashader_load()) << shader_runtime_error();
    std::string pattern = (std::filesystem::temp_directory_path() / "tvx-shader-gl-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }

  void TearDown() override {
    for (libra_gl_filter_chain_t& c : chains_) api().gl_filter_chain_free(&c);
    for (GLuint t : textures_) gl_.DeleteTextures(1, &t);
    if (!root_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(root_, ec);
    }
  }

  static const LibrashaderApi& api() { return librashader_api(); }

  // Writes a file under the test's folder; returns its path.
  std::string put(const std::string& rel, const std::string& content) {
    const std::filesystem::path p = root_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

  // A preset shipped in the build's shader folder.
  static std::string asset(const std::string& rel) {
    return (std::filesystem::path(TVX_PROGRAM_PATH).parent_path() / "shaders" / rel).string();
  }

  // Reads a preset; "" and a preset, or the error text (stage "preset").
  std::string read_preset(const std::string& path, libra_shader_preset_t& preset) {
    preset = nullptr;
    const libra_preset_opt_t options{5, 1, 1, {}};
    libra_preset_ctx_t ctx = nullptr;
    api().preset_ctx_create(&ctx);
    api().preset_ctx_set_runtime(&ctx, LIBRA_RUNTIME_OPENGL);
    libra_error_t e = api().preset_create_with_options(path.c_str(), &ctx, &options, &preset);
    api().preset_ctx_free(&ctx);
    return e ? shader_error_text("preset", e) : std::string();
  }

  // Reads and compiles a preset into a chain; "" or the error text.
  std::string load(const std::string& path, libra_gl_filter_chain_t& chain) {
    chain = nullptr;
    libra_shader_preset_t preset = nullptr;
    std::string err = read_preset(path, preset);
    if (!err.empty()) return err;
    const libra_gl_chain_opt_t options{5, 0, 0, {}};
    libra_error_t e = api().gl_filter_chain_create(&preset, shader_gl_get_proc, &options, &chain);
    shader_reset_gl_state();
    if (preset) api().preset_free(&preset);
    if (e) return shader_error_text("compile", e);
    chains_.push_back(chain);
    return {};
  }

  // Loads a preset that must compile.
  libra_gl_filter_chain_t chain_of(const std::string& path) {
    libra_gl_filter_chain_t chain = nullptr;
    const std::string err = load(path, chain);
    EXPECT_EQ(err, "");
    return chain;
  }

  // An RGBA8 texture, rows top first.
  GLuint texture(int w, int h, const std::vector<Rgba>& pixels = {}) {
    GLuint t = 0;
    gl_.GenTextures(1, &t);
    gl_.BindTexture(GL_TEXTURE_2D, t);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   pixels.empty() ? nullptr : pixels.data());
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl_.BindTexture(GL_TEXTURE_2D, 0);
    textures_.push_back(t);
    return t;
  }

  std::vector<Rgba> read(GLuint tex, int w, int h) {
    std::vector<Rgba> out(static_cast<size_t>(w) * h);
    GLuint fbo = 0;
    gl_.GenFramebuffers(1, &fbo);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl_.DeleteFramebuffers(1, &fbo);
    return out;
  }

  // One frame from `input` into a fresh w x h output; the output read back.
  std::vector<Rgba> frame(libra_gl_filter_chain_t chain, GLuint input, int in_w, int in_h, int w, int h,
                          size_t frame_count = 0, bool clear_history = false, std::string* error = nullptr) {
    const GLuint out = texture(w, h);
    return frame_into(chain, input, in_w, in_h, out, w, h, frame_count, clear_history, error);
  }

  std::vector<Rgba> frame_into(libra_gl_filter_chain_t chain, GLuint input, int in_w, int in_h, GLuint out, int w,
                               int h, size_t frame_count = 0, bool clear_history = false,
                               std::string* error = nullptr) {
    libra_frame_opt_t options{};
    options.version = 5;
    options.clear_history = clear_history ? 1 : 0;
    options.frame_direction = 1;
    options.total_subframes = 1;
    options.current_subframe = 1;
    options.frames_per_second = 59.922745f;
    options.float_44 = 200.0f;
    const libra_image_gl_t image{input, GL_RGBA8, uint32_t(in_w), uint32_t(in_h)};
    const libra_image_gl_t target{out, GL_RGBA8, uint32_t(w), uint32_t(h)};
    libra_error_t e = api().gl_filter_chain_frame(&chain, frame_count, image, target, nullptr, nullptr, &options);
    shader_reset_gl_state();
    if (e) {
      const std::string text = shader_error_text("frame", e);
      if (error) *error = text;
      else ADD_FAILURE() << text;
      return {};
    }
    EXPECT_EQ(gl_.GetError(), GLenum(GL_NO_ERROR));
    return read(out, w, h);
  }

  static inline tvx_test::GlEsWindow window_;
  static inline std::string why_;
  static inline ShaderTestGl gl_;
  std::filesystem::path root_;
  std::vector<libra_gl_filter_chain_t> chains_;
  std::vector<GLuint> textures_;
};
