// The runtime loader against fake runtimes (tiny shared libraries built for
// the tests) and a fake GL: the version gate, the status texts, loading once
// per process, error texts and the GL state reset.
#include <dlfcn.h>
#include <gtest/gtest.h>

// Drives the runtime loader without a real GL context. The fixture hands it a resolver that
// returns fake GL functions, and a path to a small shared library that plays the runtime. Tests
// choose what the context reports through globals, call librashader_load, then read the status
// text and the entry table. A load result is kept for the process, so a test that wants a fresh
// load must reset first and set its version, units and library path before loading. The last test
// swaps the fake library for the real runtime but keeps the fake GL.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <cstring>
#include <string>
#include <vector>

#include "shaders/shader_runtime.h"

namespace {

// GL entry points are plain functions with no user pointer, so the fakes take their answers from
// globals and leave their records there. A null version stands for a context that reports none.
const char* g_version = nullptr;
GLint g_units = 0;
std::vector<GLuint> g_sampler_units;
std::vector<std::string> g_calls;

const GLubyte* GL_APIENTRY fake_get_string(GLenum name) {
  return name == GL_VERSION ? reinterpret_cast<const GLubyte*>(g_version) : nullptr;
}
// Other queries leave *value untouched, so a caller sees whatever it had stored there.
void GL_APIENTRY fake_get_integerv(GLenum name, GLint* value) {
  if (name == GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS) *value = g_units;
}
// Only unbinding, sampler 0, is recorded, and apart from g_calls, so the long run of units does
// not clutter the ordered list.
void GL_APIENTRY fake_bind_sampler(GLuint unit, GLuint sampler) {
  if (sampler == 0) g_sampler_units.push_back(unit);
}
void GL_APIENTRY fake_bind_framebuffer(GLenum, GLuint fb) { g_calls.push_back("framebuffer " + std::to_string(fb)); }
// The unit is logged relative to GL_TEXTURE0, so selecting the first unit reads "active 0".
void GL_APIENTRY fake_active_texture(GLenum unit) {
  g_calls.push_back("active " + std::to_string(unit - GL_TEXTURE0));
}
void GL_APIENTRY fake_bind_texture(GLenum, GLuint t) { g_calls.push_back("texture " + std::to_string(t)); }
void GL_APIENTRY fake_use_program(GLuint p) { g_calls.push_back("program " + std::to_string(p)); }
void GL_APIENTRY fake_bind_buffer(GLenum, GLuint b) { g_calls.push_back("buffer " + std::to_string(b)); }

// Plays the GL loader. A name outside the table gives null, as for a function the context lacks.
void* fake_gl(const char* name) {
  struct Entry {
    const char* name;
    void* fn;
  };
  static const Entry entries[] = {
      {"glGetString", reinterpret_cast<void*>(fake_get_string)},
      {"glGetIntegerv", reinterpret_cast<void*>(fake_get_integerv)},
      {"glBindSampler", reinterpret_cast<void*>(fake_bind_sampler)},
      {"glBindFramebuffer", reinterpret_cast<void*>(fake_bind_framebuffer)},
      {"glActiveTexture", reinterpret_cast<void*>(fake_active_texture)},
      {"glBindTexture", reinterpret_cast<void*>(fake_bind_texture)},
      {"glUseProgram", reinterpret_cast<void*>(fake_use_program)},
      {"glBindBuffer", reinterpret_cast<void*>(fake_bind_buffer)},
  };
  for (const Entry& e : entries)
    if (std::strcmp(e.name, name) == 0) return e.fn;
  return nullptr;
}

std::string lib(const char* stem) { return std::string(TVX_TEST_LIBS_DIR) + "/" + stem + ".so"; }

class ShaderRuntime : public testing::Test {
 protected:
  void SetUp() override {
    // An earlier test's load result would otherwise answer this test's load.
    shader_runtime_reset_for_tests();
    shader_runtime_set_gl_resolver_for_tests(fake_gl);
    shader_runtime_set_library_path_for_tests(lib("fake_rt_no_api").c_str());
    // These defaults pass the version gate, so a test changes only the value it is about.
    g_version = "OpenGL ES 3.2 Mesa 22.3.6";
    g_units = 16;
    g_sampler_units.clear();
    g_calls.clear();
  }
  void TearDown() override {
    shader_runtime_reset_for_tests();
    shader_runtime_set_gl_resolver_for_tests(nullptr);
    shader_runtime_set_library_path_for_tests(nullptr);
  }
};

TEST_F(ShaderRuntime, StatusBeforeAnyLoad) {
  EXPECT_FALSE(shader_runtime_available());
  EXPECT_STREQ(shader_runtime_error(), "librashader has not been loaded yet");
}

// The minimum depends on the kind of context: "OpenGL ES 3.0" passes, while "3.2.0" without the ES
// prefix counts as desktop GL and falls short of 3.3. Text with no readable version fails as well.
TEST_F(ShaderRuntime, VersionGate) {
  struct Case {
    const char* version;
    bool passes;
  };
  const Case cases[] = {
      {"OpenGL ES 2.0 Mesa 22.3.6", false},
      {"OpenGL ES 3.0 Mesa 22.3.6", true},
      {"OpenGL ES 3.2 Mesa 22.3.6", true},
      {"OpenGL ES-CM 1.1", false},
      {"3.2.0 NVIDIA 535.0", false},
      {"3.3.0 NVIDIA 535.0", true},
      {"4.1 Metal - 83.1", true},
      {"2.1 Mesa", false},
      {"garbage", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Without the reset each row would get the first row's answer, a refusal.
    shader_runtime_reset_for_tests();
    g_version = c.version;
    EXPECT_EQ(librashader_load(), c.passes);
    if (c.passes) {
      // The API number is 0 because the fixture's library exports no API version.
      EXPECT_EQ(std::string(shader_runtime_error()), std::string("librashader API 0 on ") + c.version);
    } else {
      EXPECT_EQ(std::string(shader_runtime_error()),
                std::string("librashader needs OpenGL ES 3.0 or OpenGL 3.3; this context is ") + c.version);
    }
  }
}

TEST_F(ShaderRuntime, NoVersionStringCountsAsUnknown) {
  g_version = nullptr;
  EXPECT_FALSE(librashader_load());
  EXPECT_STREQ(shader_runtime_error(), "librashader needs OpenGL ES 3.0 or OpenGL 3.3; this context is unknown");
}

TEST_F(ShaderRuntime, EachUnusableRuntimeGivesItsText) {
  struct Case {
    std::string path;
    const char* status;
  };
  // Three stages of failure: no file to open, a library with the wrong ABI number, and one with
  // the right ABI but no function to create a chain.
  const Case cases[] = {
      {lib("no_such_runtime"), "librashader is not installed (no librashader library beside the executable)"},
      {lib("fake_rt_abi1"), "librashader was found but its ABI is 1, this build expects 2"},
      {lib("fake_rt_no_chain"), "librashader was built without its OpenGL runtime (feature runtime-opengl)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    shader_runtime_reset_for_tests();
    shader_runtime_set_library_path_for_tests(c.path.c_str());
    EXPECT_FALSE(librashader_load());
    EXPECT_FALSE(shader_runtime_available());
    EXPECT_STREQ(shader_runtime_error(), c.status);
    // Even when the library could be opened, a refused runtime leaves no entry behind, so callers
    // cannot reach into it.
    EXPECT_EQ(librashader_api().gl_filter_chain_create, nullptr);
  }
}

TEST_F(ShaderRuntime, MissingApiVersionLoadsAsApiZeroAndLogs) {
  // Capturing starts before the load, because the line is written during it; the comparison below
  // also shows that nothing else was printed.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(librashader_load());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(shader_runtime_available());
  EXPECT_STREQ(shader_runtime_error(), "librashader API 0 on OpenGL ES 3.2 Mesa 22.3.6");
  EXPECT_EQ(log, "[SHADER] librashader API 0 on OpenGL ES 3.2 Mesa 22.3.6\n");
  EXPECT_NE(librashader_api().gl_filter_chain_create, nullptr);
  EXPECT_EQ(librashader_api().gl_filter_chain_frame, nullptr);  // missing entries stay null
  EXPECT_EQ(librashader_api().instance_api_version, nullptr);
}

TEST_F(ShaderRuntime, SecondLoadAnswersTheFirstResult) {
  ASSERT_TRUE(librashader_load());
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so this is the very
  // copy the loader opened and its counters are the ones the loader moved. The handle adds a
  // reference, which dlclose gives back.
  void* handle = dlopen(lib("fake_rt_no_api").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto* calls = static_cast<int*>(dlsym(handle, "fake_abi_calls"));
  ASSERT_NE(calls, nullptr);
  // The counter lives in the library and may already have moved in earlier tests, so only the
  // difference is meaningful.
  const int before = *calls;
  g_version = "OpenGL ES 2.0";  // the context is not looked at again
  EXPECT_TRUE(librashader_load());
  // An unchanged counter shows that the second call did not ask the library for its ABI again,
  // beyond merely returning the same answer.
  EXPECT_EQ(*calls, before);
  dlclose(handle);

  // A failure is as final: a good runtime later changes nothing.
  shader_runtime_reset_for_tests();
  g_version = "OpenGL ES 3.2 Mesa 22.3.6";
  shader_runtime_set_library_path_for_tests(lib("no_such_runtime").c_str());
  EXPECT_FALSE(librashader_load());
  // The path is now good, but with no reset in between the stored failure and its text must stand.
  shader_runtime_set_library_path_for_tests(lib("fake_rt_no_api").c_str());
  EXPECT_FALSE(librashader_load());
  EXPECT_STREQ(shader_runtime_error(), "librashader is not installed (no librashader library beside the executable)");
}

TEST_F(ShaderRuntime, ErrorTextFallsBackToTheNumberAndReleasesTheError) {
  ASSERT_TRUE(librashader_load());
  void* handle = dlopen(lib("fake_rt_no_api").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto* freed = static_cast<int*>(dlsym(handle, "fake_errors_freed"));
  ASSERT_NE(freed, nullptr);
  const int before = *freed;
  // The error is an opaque pointer, so any non-null address will do; the -7 in the text comes from
  // the fake library.
  int dummy = 0;
  EXPECT_EQ(shader_error_text("preset", reinterpret_cast<libra_error_t>(&dummy)), "preset: librashader error -7");
  // Making the text also frees the error, exactly once, so a caller must not use or free it
  // afterwards.
  EXPECT_EQ(*freed, before + 1);
  dlclose(handle);
}

TEST_F(ShaderRuntime, ResetUnbindsSamplersOnAtMostSixtyFourUnits) {
  struct Case {
    GLint units;
    size_t unbound;
  };
  // 96 units are capped at 64, 16 are all cleared, and a negative count must give no calls rather
  // than wrap to a huge unsigned number.
  for (const Case& c : {Case{96, 64}, Case{16, 16}, Case{-3, 0}}) {
    SCOPED_TRACE(c.units);
    shader_runtime_reset_for_tests();
    g_units = c.units;
    ASSERT_TRUE(librashader_load());
    // Cleared after the load, so that only calls made by the reset itself are counted.
    g_sampler_units.clear();
    g_calls.clear();
    shader_reset_gl_state();
    ASSERT_EQ(g_sampler_units.size(), c.unbound);
    // Units are cleared in rising order from 0 with none skipped.
    for (size_t i = 0; i < c.unbound; ++i) EXPECT_EQ(g_sampler_units[i], i);
    // Order matters for the texture: unit 0 is made active first, because glBindTexture acts on
    // the active unit.
    const std::vector<std::string> want = {"framebuffer 0", "active 0", "texture 0", "program 0", "buffer 0"};
    EXPECT_EQ(g_calls, want);
  }
}

TEST_F(ShaderRuntime, CompileSwitchExchanges) {
  shader_hook_d3d_compile();  // nothing to hook here; must be harmless
  EXPECT_FALSE(shader_d3d_compile_seen());
  // The exchange returns the value it replaces: 0 while setting 1, then 1 while setting 0, which
  // leaves the switch as it was found.
  EXPECT_EQ(shader_compile_unoptimized_exchange(1), 0);
  EXPECT_EQ(shader_compile_unoptimized(), 1);
  EXPECT_EQ(shader_compile_unoptimized_exchange(0), 1);
}

TEST_F(ShaderRuntime, RealRuntimeWritesItsMessages) {
  // The real runtime beside the test program, with no GL needed for a
  // preset that cannot be read.
  shader_runtime_set_library_path_for_tests(nullptr);
  // The fixture's fake GL is still in place, which is why the status names the Mesa version
  // together with the real library's API number.
  ASSERT_TRUE(librashader_load()) << shader_runtime_error();
  EXPECT_STREQ(shader_runtime_error(), "librashader API 1 on OpenGL ES 3.2 Mesa 22.3.6");
  const LibrashaderApi& api = librashader_api();
  ASSERT_NE(api.preset_create_with_options, nullptr);
  libra_shader_preset_t preset = nullptr;
  const libra_preset_opt_t options{5, 1, 1, {}};
  libra_error_t e = api.preset_create_with_options("/nonexistent/x.slangp", nullptr, &options, &preset);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(preset, nullptr);
  // The real runtime supplies its own message, so the text carries that in place of an error
  // number.
  EXPECT_EQ(shader_error_text("preset", e), "preset: could not read /nonexistent/x.slangp");

  // Chain creation takes every GL function from the loader it is handed.
  const std::string path = std::string(TVX_PROGRAM_PATH).substr(0, std::string(TVX_PROGRAM_PATH).rfind('/')) +
                           "/shaders/test/passthrough.slangp";
  // A null error means success, and the preset is now held by this test until chain creation takes
  // it.
  ASSERT_EQ(api.preset_create_with_options(path.c_str(), nullptr, &options, &preset), nullptr);
  libra_gl_filter_chain_t chain = nullptr;
  // This loader finds nothing, so creation stops at glGetString. A lambda without captures
  // converts to the plain function pointer the C interface takes.
  e = api.gl_filter_chain_create(&preset, [](const char*) -> const void* { return nullptr; }, nullptr, &chain);
  // The preset is taken over even though creation failed, so the caller has nothing left to free
  // and needs a new preset to try again.
  EXPECT_EQ(preset, nullptr);  // consumed
  EXPECT_EQ(chain, nullptr);
  EXPECT_EQ(shader_error_text("compile", e), "compile: GL: no glGetString");
}

}  // namespace
