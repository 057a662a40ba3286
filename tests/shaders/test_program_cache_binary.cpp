// The program cache's program-binary way against a real GL ES 3 context
// (Mesa on a private Xvfb server): the wrappers our GL loader hands out keep
// a linked program's binary under its content and serve the next link of the
// same sources from it without compiling; a binary the driver refuses, or a
// damaged file, falls back to compiling; a failing shader still reports its
// own compile log.
#include <gtest/gtest.h>
#include <stdlib.h>

#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "shaders/program_cache.h"
#include "tests/support/gl_es_window.h"

namespace fs = std::filesystem;

namespace {

// The calls as the preset runtime makes them: every name through the cache
// first, then SDL.
struct LinkGl {
  PFNGLCREATESHADERPROC CreateShader;
  PFNGLSHADERSOURCEPROC ShaderSource;
  PFNGLCOMPILESHADERPROC CompileShader;
  PFNGLGETSHADERIVPROC GetShaderiv;
  PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog;
  PFNGLDELETESHADERPROC DeleteShader;
  PFNGLCREATEPROGRAMPROC CreateProgram;
  PFNGLATTACHSHADERPROC AttachShader;
  PFNGLLINKPROGRAMPROC LinkProgram;
  PFNGLGETPROGRAMIVPROC GetProgramiv;
  PFNGLDELETEPROGRAMPROC DeleteProgram;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
};

template <typename T>
void resolve(T& fn, const char* name) {
  const void* wrapped = program_cache_gl_proc(name);
  fn = reinterpret_cast<T>(wrapped ? const_cast<void*>(wrapped) : SDL_GL_GetProcAddress(name));
}

const char* const kVertex =
    "#version 300 es\nin vec4 p;\nvoid main() { gl_Position = p; }\n";
const char* const kFragment =
    "#version 300 es\nprecision mediump float;\nuniform vec4 tint;\nout vec4 o;\n"
    "void main() { o = tint * 0.5; }\n";

class ProgramCacheBinary : public testing::Test {
 protected:
  static void SetUpTestSuite() { why_ = window_.open(false); }
  static void TearDownTestSuite() { window_.close(); }

  void SetUp() override {
    if (!window_.ready()) GTEST_SKIP() << why_;
    std::string pattern = (fs::temp_directory_path() / "tvx-progbin-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dir_ = (root_ / "shader_cache").string();
    if (!program_cache_binary_init(dir_.c_str())) GTEST_SKIP() << "this context offers no program binary format";
#define RESOLVE(name) resolve(gl_.name, "gl" #name);
    RESOLVE(CreateShader) RESOLVE(ShaderSource) RESOLVE(CompileShader) RESOLVE(GetShaderiv)
    RESOLVE(GetShaderInfoLog) RESOLVE(DeleteShader) RESOLVE(CreateProgram) RESOLVE(AttachShader)
    RESOLVE(LinkProgram) RESOLVE(GetProgramiv) RESOLVE(DeleteProgram) RESOLVE(GetUniformLocation)
#undef RESOLVE
  }

  void TearDown() override {
    program_cache_binary_reset_for_tests();
    program_cache_reset_for_tests();
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }

  // Compiles and links as the runtime does (no status before the link);
  // true when linked. `log` gets the fragment stage's log when it failed.
  bool build(const char* fragment, std::string* log = nullptr) {
    const GLuint vs = gl_.CreateShader(GL_VERTEX_SHADER), fs = gl_.CreateShader(GL_FRAGMENT_SHADER);
    gl_.ShaderSource(vs, 1, &kVertex, nullptr);
    gl_.ShaderSource(fs, 1, &fragment, nullptr);
    gl_.CompileShader(vs);
    gl_.CompileShader(fs);
    const GLuint program = gl_.CreateProgram();
    gl_.AttachShader(program, vs);
    gl_.AttachShader(program, fs);
    gl_.LinkProgram(program);
    GLint linked = 0;
    gl_.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked && log) {
      GLint compiled = 1;
      gl_.GetShaderiv(fs, GL_COMPILE_STATUS, &compiled);
      char text[1024] = {};
      if (!compiled) gl_.GetShaderInfoLog(fs, sizeof text, nullptr, text);
      *log = text;
    }
    // A program from a binary still knows its uniforms.
    if (linked) {
      EXPECT_GE(gl_.GetUniformLocation(program, "tint"), 0);
    }
    gl_.DeleteShader(vs);
    gl_.DeleteShader(fs);
    gl_.DeleteProgram(program);
    return linked != 0;
  }

  std::vector<fs::path> blobs() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().extension() == ".blob") out.push_back(e.path());
    return out;
  }

  static tvx_test::GlEsWindow window_;
  static std::string why_;
  LinkGl gl_{};
  fs::path root_;
  std::string dir_;
};

tvx_test::GlEsWindow ProgramCacheBinary::window_;
std::string ProgramCacheBinary::why_;

TEST_F(ProgramCacheBinary, SecondLinkOfTheSameSourcesComesFromTheKeptBinary) {
  const ProgramCacheBinaryCounts start = program_cache_binary_counts();
  ASSERT_TRUE(build(kFragment));
  ProgramCacheBinaryCounts now = program_cache_binary_counts();
  EXPECT_EQ(now.compiled - start.compiled, 1u);
  EXPECT_EQ(now.loaded - start.loaded, 0u);
  ASSERT_EQ(blobs().size(), 1u);
  EXPECT_EQ(program_cache_total_bytes(), fs::file_size(blobs()[0]));

  ASSERT_TRUE(build(kFragment));
  now = program_cache_binary_counts();
  EXPECT_EQ(now.compiled - start.compiled, 1u);
  EXPECT_EQ(now.loaded - start.loaded, 1u);

  // Other sources are another program.
  const std::string other = std::string(kFragment) + "// another\n";
  ASSERT_TRUE(build(other.c_str()));
  now = program_cache_binary_counts();
  EXPECT_EQ(now.compiled - start.compiled, 2u);
  EXPECT_EQ(blobs().size(), 2u);
}

TEST_F(ProgramCacheBinary, DamagedOrRefusedBinaryIsCompiledAgainAndReplaced) {
  ASSERT_TRUE(build(kFragment));
  ASSERT_EQ(blobs().size(), 1u);
  const fs::path blob = blobs()[0];
  std::string bytes;
  {
    std::ifstream in(blob, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  uint64_t key_size = 0;
  for (int i = 7; i >= 0; --i) key_size = key_size << 8 | uint8_t(bytes[size_t(i)]);
  ASSERT_GT(bytes.size(), 8 + key_size + 4 + 16);
  const size_t value = 8 + key_size;
  struct Case {
    const char* what;
    std::string content;
  };
  std::string unknown_format = bytes, garbled = bytes;
  unknown_format[value] = char(unknown_format[value] ^ 0x5a);  // a format the driver does not list
  for (size_t i = value + 4; i < garbled.size(); ++i) garbled[i] = char(0xA5);
  const Case cases[] = {
      {"unknown format", unknown_format},
      {"garbled binary", garbled},
      {"cut after the key", bytes.substr(0, value + 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(blob, std::ios::binary | std::ios::trunc) << c.content;
    const ProgramCacheBinaryCounts before = program_cache_binary_counts();
    ASSERT_TRUE(build(kFragment));
    const ProgramCacheBinaryCounts after = program_cache_binary_counts();
    EXPECT_EQ(after.loaded, before.loaded);
    EXPECT_EQ(after.compiled, before.compiled + 1);
    // The good binary is back under the same name, and serves the next link.
    std::ifstream in(blob, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).size(), bytes.size());
    ASSERT_TRUE(build(kFragment));
    EXPECT_EQ(program_cache_binary_counts().loaded, after.loaded + 1);
  }
}

TEST_F(ProgramCacheBinary, FailingShaderReportsItsCompileLogAndKeepsNothing) {
  const char* broken =
      "#version 300 es\nprecision mediump float;\nout vec4 o;\nvoid main() { o = not_declared; }\n";
  std::string log;
  EXPECT_FALSE(build(broken, &log));
  EXPECT_NE(log.find("not_declared"), std::string::npos) << log;
  EXPECT_TRUE(blobs().empty());
}

TEST_F(ProgramCacheBinary, StatusAskedBeforeTheLinkCompilesAtOnce) {
  const GLuint fs = gl_.CreateShader(GL_FRAGMENT_SHADER);
  gl_.ShaderSource(fs, 1, &kFragment, nullptr);
  gl_.CompileShader(fs);
  GLint compiled = 0;
  gl_.GetShaderiv(fs, GL_COMPILE_STATUS, &compiled);
  EXPECT_EQ(compiled, GL_TRUE);
  gl_.DeleteShader(fs);
}

TEST(ProgramCacheBinaryOff, LoaderGetsNoWrappersWhileTheWayIsOff) {
  program_cache_binary_reset_for_tests();
  EXPECT_FALSE(program_cache_binary_active());
  EXPECT_EQ(program_cache_gl_proc("glLinkProgram"), nullptr);
}

}  // namespace
