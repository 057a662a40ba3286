// The filter chain and its parameters against a fake runtime table and a
// fake GL: loads that fail keep what runs, the frame records and their
// counters, one notice for a failing chain, and the parameter list's order,
// clamping and overrides.
#include <gtest/gtest.h>

// Runs the shader chain with no GPU and no shader library: SetUp installs a table of fake runtime
// calls and a fake GL resolver, and the tests then drive the public shader_* functions. The fakes
// read their behaviour from a Fake object and record what they were given in it, so a test sets
// switches, loads or renders, and compares the records. They reach that object through the global
// f, which has to point at the fixture's copy before any of them is called. With prototypes off,
// the GL header gives only types and constants.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shaders/shader_chain.h"
#include "shaders/shader_runtime.h"

namespace {

// ---- fake runtime --------------------------------------------------------------------------

struct Fake {
  // Behaviour.
  std::set<std::string> unreadable;   // preset_create gives no preset and no error
  std::set<std::string> bad_preset;   // preset_create gives an error
  // Makes chain_create return an error. compile_no_chain instead makes it report success and leave
  // the chain null, a failure the caller can only see by looking at the handle.
  bool compile_error = false;
  bool compile_no_chain = false;
  bool frame_error = false;
  // Queues a GL error during the frame while the runtime call itself still succeeds.
  bool gl_error_in_frame = false;
  // get_params hands out a pointer into this vector, so it must not change while a caller still
  // uses that list.
  std::vector<libra_preset_param_t> params;
  // What get_param answers, kept apart from the initial values in params so that a preset can
  // differ from its shader's default. A name that is not here gives an error.
  std::map<std::string, float> chain_values;
  // Names for which set_param returns an error without recording the call.
  std::set<std::string> refuse_set;
  // Records.
  std::vector<uint8_t> preset_opt, chain_opt, frame_opt;
  // Filled before chain_frame decides its result, so failed frames are in these records too.
  std::vector<size_t> frame_numbers;
  std::vector<libra_frame_opt_t> frames;
  uint32_t runtime = 0;
  // The compile setting as seen inside chain_create. It has to be caught there, because a failed
  // load puts the old setting back before it returns.
  uint8_t unoptimized_during_create = 0;
  int chains_made = 0, chains_freed = 0, errors_freed = 0, errors_written = 0;
  std::map<std::string, float> set_calls;
};
// The runtime's callbacks are plain functions with no user pointer, so they find their state here.
// SetUp sets it and TearDown clears it.
Fake* f = nullptr;

// The tags exist for their addresses: cast to handle types they give non-null, distinct values,
// and the fakes do not read through them.
int g_error_tag;
libra_error_t an_error() { return reinterpret_cast<libra_error_t>(&g_error_tag); }
int g_ctx_tag, g_preset_tag;
std::deque<GLenum> g_gl_errors;
// Successive chains get different handles until the index wraps, so chain 17 would share its
// address with chain 1.
int g_chain_tags[16];

libra_error_t ctx_create(libra_preset_ctx_t* out) {
  *out = reinterpret_cast<libra_preset_ctx_t>(&g_ctx_tag);
  return nullptr;
}
libra_error_t ctx_free(libra_preset_ctx_t* c) {
  *c = nullptr;
  return nullptr;
}
libra_error_t ctx_set_runtime(libra_preset_ctx_t*, uint32_t runtime) {
  f->runtime = runtime;
  return nullptr;
}
libra_error_t preset_create(const char* path, libra_preset_ctx_t*, const libra_preset_opt_t* o,
                            libra_shader_preset_t* out) {
  // Copies the raw record, padding included, so that RecordsHaveTheExactBytes can compare its
  // layout and not just its fields.
  f->preset_opt.assign(reinterpret_cast<const uint8_t*>(o), reinterpret_cast<const uint8_t*>(o) + sizeof *o);
  if (f->bad_preset.count(path)) return an_error();
  // Reports no error and leaves *out untouched, so the caller must check the preset handle as well
  // as the error.
  if (f->unreadable.count(path)) return nullptr;
  *out = reinterpret_cast<libra_shader_preset_t>(&g_preset_tag);
  return nullptr;
}
libra_error_t preset_free(libra_shader_preset_t* p) {
  *p = nullptr;
  return nullptr;
}
// Lends the vector's own storage with no copy, which is why free_params has nothing to release.
libra_error_t get_params(libra_shader_preset_t*, libra_preset_param_list_t* out) {
  out->parameters = f->params.data();
  out->length = f->params.size();
  return nullptr;
}
libra_error_t free_params(libra_preset_param_list_t) { return nullptr; }
int32_t error_errno(libra_error_t e) { return e ? 4 : 0; }
int32_t error_free(libra_error_t* e) {
  ++f->errors_freed;
  *e = nullptr;
  return 0;
}
// The text comes from strdup because error_free_string gives it back with std::free. The count
// shows how often the caller asked for a message.
int32_t error_write(libra_error_t, char** out) {
  ++f->errors_written;
  *out = strdup("boom");
  return 0;
}
int32_t error_free_string(char** s) {
  std::free(*s);
  *s = nullptr;
  return 0;
}
// Takes the preset whether or not a chain comes out: the caller's handle is nulled before either
// failure return. The options and the compile setting are also recorded first, so failed creations
// can be checked too.
libra_error_t chain_create(libra_shader_preset_t* p, libra_gl_loader_t, const libra_gl_chain_opt_t* o,
                           libra_gl_filter_chain_t* out) {
  f->chain_opt.assign(reinterpret_cast<const uint8_t*>(o), reinterpret_cast<const uint8_t*>(o) + sizeof *o);
  f->unoptimized_during_create = shader_compile_unoptimized();
  *p = nullptr;
  if (f->compile_error) return an_error();
  if (f->compile_no_chain) return nullptr;
  *out = reinterpret_cast<libra_gl_filter_chain_t>(&g_chain_tags[f->chains_made++ % 16]);
  return nullptr;
}
// Records the number and options of the frame, then queues a GL error and returns a runtime error
// as the switches say. The two are independent, so a test can have one without the other.
libra_error_t chain_frame(libra_gl_filter_chain_t*, size_t n, libra_image_gl_t, libra_image_gl_t,
                          const libra_viewport_t*, const float*, const libra_frame_opt_t* o) {
  f->frame_opt.assign(reinterpret_cast<const uint8_t*>(o), reinterpret_cast<const uint8_t*>(o) + sizeof *o);
  f->frame_numbers.push_back(n);
  f->frames.push_back(*o);
  if (f->gl_error_in_frame) g_gl_errors.push_back(GL_INVALID_OPERATION);
  return f->frame_error ? an_error() : nullptr;
}
libra_error_t chain_free(libra_gl_filter_chain_t* c) {
  ++f->chains_freed;
  *c = nullptr;
  return nullptr;
}
// Answers from chain_values alone. set_param does not write there, so a value that was set does
// not come back through this call.
libra_error_t get_param(libra_gl_filter_chain_t*, const char* name, float* out) {
  auto it = f->chain_values.find(name);
  if (it == f->chain_values.end()) return an_error();
  *out = it->second;
  return nullptr;
}
// A refused name leaves no trace in set_calls, so a count of 0 there means either that no call was
// made or that it was refused.
libra_error_t set_param(libra_gl_filter_chain_t*, const char* name, float value) {
  if (f->refuse_set.count(name)) return an_error();
  f->set_calls[name] = value;
  return nullptr;
}

// The table starts zeroed, so an entry not assigned here stays null.
LibrashaderApi fake_api() {
  LibrashaderApi a{};
  a.preset_ctx_create = ctx_create;
  a.preset_ctx_free = ctx_free;
  a.preset_ctx_set_runtime = ctx_set_runtime;
  a.preset_create_with_options = preset_create;
  a.preset_free = preset_free;
  a.preset_get_runtime_params = get_params;
  a.preset_free_runtime_params = free_params;
  a.error_errno = error_errno;
  a.error_free = error_free;
  a.error_write = error_write;
  a.error_free_string = error_free_string;
  a.gl_filter_chain_create = chain_create;
  a.gl_filter_chain_frame = chain_frame;
  a.gl_filter_chain_free = chain_free;
  a.gl_filter_chain_get_param = get_param;
  a.gl_filter_chain_set_param = set_param;
  return a;
}

// ---- fake GL -------------------------------------------------------------------------------

int g_gl_calls = 0;
// One width and height per glTexImage2D call, which shows when the output texture was made again
// and at what size.
std::vector<std::pair<int, int>> g_tex_sizes;
int g_deleted = 0;

// Hands out one queued error per call, oldest first, as GL callers expect: draining takes a loop
// until GL_NO_ERROR.
GLenum GL_APIENTRY gl_get_error() {
  ++g_gl_calls;
  if (g_gl_errors.empty()) return GL_NO_ERROR;
  const GLenum e = g_gl_errors.front();
  g_gl_errors.pop_front();
  return e;
}
// Writes a single name, 77, whatever count is asked for. A successful render therefore returns 77
// in the tests below, even after the texture is made again.
void GL_APIENTRY gl_gen_textures(GLsizei, GLuint* t) {
  ++g_gl_calls;
  *t = 77;
}
void GL_APIENTRY gl_delete_textures(GLsizei, const GLuint*) {
  ++g_gl_calls;
  ++g_deleted;
}
void GL_APIENTRY gl_bind_texture(GLenum, GLuint) { ++g_gl_calls; }
void GL_APIENTRY gl_tex_image(GLenum, GLint, GLint, GLsizei w, GLsizei h, GLint, GLenum, GLenum, const void*) {
  ++g_gl_calls;
  g_tex_sizes.emplace_back(w, h);
}
void GL_APIENTRY gl_tex_parameteri(GLenum, GLenum, GLint) { ++g_gl_calls; }

// Resolver given to the runtime in place of the real one. A name outside the map gives null.
void* fake_gl(const char* name) {
  static const std::map<std::string, void*> entries = {
      {"glGetError", reinterpret_cast<void*>(gl_get_error)},
      {"glGenTextures", reinterpret_cast<void*>(gl_gen_textures)},
      {"glDeleteTextures", reinterpret_cast<void*>(gl_delete_textures)},
      {"glBindTexture", reinterpret_cast<void*>(gl_bind_texture)},
      {"glTexImage2D", reinterpret_cast<void*>(gl_tex_image)},
      {"glTexParameteri", reinterpret_cast<void*>(gl_tex_parameteri)},
  };
  auto it = entries.find(name);
  return it == entries.end() ? nullptr : it->second;
}

class ShaderChain : public testing::Test {
 protected:
  // The chain, the runtime table, the compile setting and the GL records are global to the
  // process, so each is put back to a known state before a test starts.
  void SetUp() override {
    f = &fake_;
    shader_runtime_set_gl_resolver_for_tests(fake_gl);
    shader_runtime_set_api_for_tests(fake_api());
    shader_chain_reset_for_tests();
    shader_compile_unoptimized_exchange(0);
    g_gl_calls = 0;
    g_gl_errors.clear();
    g_tex_sizes.clear();
    g_deleted = 0;
    // Process id and test name together keep test processes running side by side out of each
    // other's folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("tvx_chain_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  // Chain first, then the table it calls through, and f last: a fake called during the resets
  // would still write through f.
  void TearDown() override {
    shader_chain_reset_for_tests();
    shader_runtime_reset_for_tests();
    shader_runtime_set_gl_resolver_for_tests(nullptr);
    std::filesystem::remove_all(dir_);
    f = nullptr;
  }
  // Makes the parent folders too, so a name such as sub/ref.slang works. The temporary stream
  // closes at the end of its statement, so the file is complete when the path is returned.
  std::string put(const std::string& name, const std::string& text) {
    const std::filesystem::path p = dir_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  // Declares a parameter to the runtime's list and gives the chain the same value. Call it before
  // the load; a test that wants the chain to differ overwrites chain_values afterwards.
  void param(const char* name, float initial, float minimum, float maximum) {
    fake_.params.push_back({name, nullptr, initial, minimum, maximum, 0.1f});
    fake_.chain_values[name] = initial;
  }
  // Names in the order of the parameter list, which is what the ordering tests compare.
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (int32_t i = 0; i < shader_param_count(); ++i) n.emplace_back(shader_param_at(i)->name_text);
    return n;
  }

  Fake fake_;
  std::filesystem::path dir_;
};

// ---- load ----------------------------------------------------------------------------------

TEST_F(ShaderChain, EmptyPathFreesTheChainAndTheNextRenderGivesNothing) {
  param("A", 1.0f, 0.0f, 2.0f);
  ASSERT_TRUE(shader_preset_load("/p/a.slangp", true));
  ASSERT_TRUE(shader_chain_active());
  // The unoptimized setting stays on after a load that asked for it, and goes back to 0 once the
  // chain is dropped below.
  EXPECT_EQ(shader_compile_unoptimized(), 1);
  ASSERT_TRUE(shader_preset_load("", false));
  EXPECT_FALSE(shader_chain_active());
  EXPECT_EQ(fake_.chains_freed, 1);
  EXPECT_EQ(shader_param_count(), 0);
  EXPECT_STREQ(shader_loaded_path(), "");
  EXPECT_EQ(shader_compile_unoptimized(), 0);
  EXPECT_EQ(shader_chain_render(5, 320, 224, 640, 448), 0u);
  EXPECT_TRUE(fake_.frame_numbers.empty());
  // A null path counts as an empty one, and unloading with nothing loaded is still a success.
  EXPECT_TRUE(shader_preset_load(nullptr, false));
}

TEST_F(ShaderChain, FailedPresetReadKeepsTheRunningChain) {
  param("A", 1.0f, 0.0f, 2.0f);
  ASSERT_TRUE(shader_preset_load("/p/good.slangp", false));
  // Two ways to fail: the first gives a null preset with no error, so the notice must name the
  // path; the second gives an error whose text goes into the notice.
  fake_.unreadable.insert("/p/missing.slangp");
  fake_.bad_preset.insert("/p/bad.slangp");
  EXPECT_FALSE(shader_preset_load("/p/missing.slangp", false));
  EXPECT_STREQ(shader_notice(), "preset: could not read /p/missing.slangp");
  EXPECT_FALSE(shader_preset_load("/p/bad.slangp", false));
  EXPECT_STREQ(shader_notice(), "preset: boom");
  EXPECT_TRUE(shader_chain_active());
  EXPECT_STREQ(shader_loaded_path(), "/p/good.slangp");
  EXPECT_EQ(shader_param_count(), 1);
  EXPECT_EQ(fake_.chains_freed, 0);
  EXPECT_EQ(fake_.runtime, LIBRA_RUNTIME_OPENGL);
}

TEST_F(ShaderChain, CompileFailureKeepsTheOldChainItsParametersAndItsCompileSetting) {
  param("A", 1.0f, 0.0f, 2.0f);
  ASSERT_TRUE(shader_preset_load("/p/old.slangp", true));
  // Moves A off its initial 1.0, so the check for 1.5 below shows that the old list was kept and
  // not read again.
  ASSERT_TRUE(shader_param_set(0, 1.5f));
  const struct {
    bool error;
    const char* notice;
  } cases[] = {{true, "compile: boom"}, {false, "compile: librashader returned no chain"}};
  for (const auto& c : cases) {
    // Swaps the runtime's list to B alone; if a failed load took over the new parameters, the name
    // check on entry 0 would catch it.
    fake_.params.clear();
    param("B", 3.0f, 0.0f, 4.0f);
    fake_.compile_error = c.error;
    fake_.compile_no_chain = !c.error;
    EXPECT_FALSE(shader_preset_load("/p/new.slangp", false));
    EXPECT_EQ(fake_.unoptimized_during_create, 0);  // the new load asked for the optimizer
    EXPECT_EQ(shader_compile_unoptimized(), 1);     // back at the running chain's setting
    EXPECT_STREQ(shader_notice(), c.notice);
    EXPECT_TRUE(shader_chain_active());
    EXPECT_TRUE(shader_chain_unoptimized());
    EXPECT_STREQ(shader_loaded_path(), "/p/old.slangp");
    ASSERT_EQ(shader_param_count(), 1);
    EXPECT_STREQ(shader_param_at(0)->name_text, "A");
    EXPECT_FLOAT_EQ(shader_param_at(0)->value, 1.5f);
  }
  // Neither failure may free the running chain, so the count is still zero after both.
  EXPECT_EQ(fake_.chains_freed, 0);
}

// ---- frames --------------------------------------------------------------------------------

TEST_F(ShaderChain, FramesCountFromZeroWithDeltaZeroFirst) {
  ASSERT_TRUE(shader_preset_load("/p/a.slangp", false));
  EXPECT_EQ(shader_chain_render(5, 320, 224, 640, 448), 77u);
  EXPECT_EQ(shader_chain_render(5, 320, 224, 640, 448), 77u);
  ASSERT_EQ(fake_.frame_numbers, (std::vector<size_t>{0, 1}));
  // The first frame after a load has no earlier one to measure from, so its delta is 0.
  EXPECT_EQ(fake_.frames[0].frametime_delta_ms, 0u);
  // The output texture was made once, at the requested size; a new size
  // re-makes it before the frame.
  EXPECT_EQ(g_tex_sizes, (std::vector<std::pair<int, int>>{{640, 448}}));
  EXPECT_EQ(shader_chain_render(5, 320, 224, 800, 600), 77u);
  EXPECT_EQ(g_tex_sizes.back(), std::make_pair(800, 600));
  // A new load starts counting again.
  ASSERT_TRUE(shader_preset_load("/p/b.slangp", false));
  shader_chain_render(5, 320, 224, 800, 600);
  EXPECT_EQ(fake_.frame_numbers.back(), 0u);
  EXPECT_EQ(fake_.frames.back().frametime_delta_ms, 0u);
}

// A clear request is used up by a successful frame only; a failed one leaves it waiting for the
// next try.
TEST_F(ShaderChain, ClearHistoryHoldsUntilAFrameSucceeds) {
  ASSERT_TRUE(shader_preset_load("/p/a.slangp", false));
  shader_chain_render(5, 320, 224, 640, 448);
  shader_chain_clear_history();
  shader_chain_render(5, 320, 224, 640, 448);
  shader_chain_render(5, 320, 224, 640, 448);
  shader_chain_clear_history();
  fake_.frame_error = true;
  EXPECT_EQ(shader_chain_render(5, 320, 224, 640, 448), 0u);
  fake_.frame_error = false;
  shader_chain_render(5, 320, 224, 640, 448);
  shader_chain_render(5, 320, 224, 640, 448);
  std::vector<int> flags;
  for (const libra_frame_opt_t& o : fake_.frames) flags.push_back(o.clear_history);
  // Six renders: a plain one, one after the first request, a plain one, the failure after the
  // second request, its retry with the flag still set, and a plain one.
  EXPECT_EQ(flags, (std::vector<int>{0, 1, 0, 1, 1, 0}));
  // The failed frame did not advance the count.
  EXPECT_EQ(fake_.frame_numbers, (std::vector<size_t>{0, 1, 2, 3, 3, 4}));
}

TEST_F(ShaderChain, ChainFailingEveryFrameGivesOneNoticeUntilTheNextLoad) {
  ASSERT_TRUE(shader_preset_load("/p/a.slangp", false));
  fake_.frame_error = true;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(shader_chain_render(5, 320, 224, 640, 448), 0u);
  EXPECT_STREQ(shader_notice(), "frame: boom");
  EXPECT_EQ(fake_.errors_written, 1);
  EXPECT_EQ(fake_.errors_freed, 5);  // every error released, only the first written
  // Emptying the notice makes the silence visible: three more failures must not fill it again.
  shader_set_notice("");
  for (int i = 0; i < 3; ++i) shader_chain_render(5, 320, 224, 640, 448);
  EXPECT_STREQ(shader_notice(), "");
  // A load lets the next failure be reported again, even for the same path, so the written count
  // goes from 1 to 2.
  ASSERT_TRUE(shader_preset_load("/p/a.slangp", false));
  shader_chain_render(5, 320, 224, 640, 448);
  EXPECT_STREQ(shader_notice(), "frame: boom");
  EXPECT_EQ(fake_.errors_written, 2);
}

TEST_F(ShaderChain, GlErrorAloneDoesNotFailTheFrame) {
  ASSERT_TRUE(shader_preset_load("/p/a.slangp", false));
  fake_.gl_error_in_frame = true;
  EXPECT_EQ(shader_chain_render(5, 320, 224, 640, 448), 77u);
  EXPECT_EQ(shader_chain_render(5, 320, 224, 640, 448), 77u);
  // One report for each of the two frames, though both returned their texture and the frame count
  // moved on.
  EXPECT_EQ(shader_chain_gl_error_reports(), 2u);
  EXPECT_EQ(fake_.frame_numbers, (std::vector<size_t>{0, 1}));
  EXPECT_STREQ(shader_notice(), "");
  // Errors left from before the frame are drained, not blamed on the chain.
  fake_.gl_error_in_frame = false;
  g_gl_errors.push_back(GL_OUT_OF_MEMORY);
  shader_chain_render(5, 320, 224, 640, 448);
  EXPECT_EQ(shader_chain_gl_error_reports(), 2u);
}

TEST_F(ShaderChain, SizeOfZeroTouchesNoGl) {
  ASSERT_TRUE(shader_preset_load("/p/a.slangp", false));
  // The load may have used GL itself, so the count restarts here and covers the render calls
  // alone.
  g_gl_calls = 0;
  // Each row spoils one of the four sizes; the last uses -1, so negative sizes are refused along
  // with zero.
  const int sizes[][4] = {{0, 224, 640, 448}, {320, 0, 640, 448}, {320, 224, 0, 448}, {320, 224, 640, -1}};
  for (const auto& s : sizes) EXPECT_EQ(shader_chain_render(5, s[0], s[1], s[2], s[3]), 0u);
  // An input texture of 0 is turned away in the same manner, before any GL call.
  EXPECT_EQ(shader_chain_render(0, 320, 224, 640, 448), 0u);
  EXPECT_EQ(g_gl_calls, 0);
  EXPECT_TRUE(fake_.frame_numbers.empty());
}

TEST_F(ShaderChain, UnloadDropsChainParametersAndOutputButKeepsTheNotice) {
  param("A", 1.0f, 0.0f, 2.0f);
  ASSERT_TRUE(shader_preset_load("/p/a.slangp", false));
  shader_chain_render(5, 320, 224, 640, 448);
  shader_set_notice("kept");
  shader_unload();
  EXPECT_FALSE(shader_chain_active());
  EXPECT_EQ(shader_param_count(), 0);
  EXPECT_STREQ(shader_loaded_path(), "");
  // The one render made one output texture, so unloading deletes exactly one.
  EXPECT_EQ(g_deleted, 1);
  EXPECT_STREQ(shader_notice(), "kept");
}

TEST_F(ShaderChain, RecordsHaveTheExactBytes) {
  ASSERT_TRUE(shader_preset_load("/p/a.slangp", false));
  shader_chain_render(5, 320, 224, 640, 448);
  // Comparing whole vectors checks the record's size as well as each byte, so a field that moved
  // or grew fails here.
  const std::vector<uint8_t> preset = {5, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(fake_.preset_opt, preset);
  std::vector<uint8_t> chain = {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(fake_.chain_opt, chain);
  std::vector<uint8_t> frame(88, 0);
  // memcpy writes in the machine's own byte order, the same as in the recorded struct.
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&frame[at], &v, 4); };
  auto putf = [&](size_t at, float v) { std::memcpy(&frame[at], &v, 4); };
  // Bytes not set below must be zero in the record too, padding included.
  frame[0] = 5;
  put32(12, 1);
  put32(20, 1);
  put32(24, 1);
  putf(32, 59.922745f);
  putf(44, 200.0f);
  EXPECT_EQ(fake_.frame_opt, frame);
  // The probe child builds its chains without the runtime's cache.
  shader_chain_set_cache_allowed(false);
  ASSERT_TRUE(shader_preset_load("/p/a.slangp", false));
  // Turning the cache off may change this one byte and nothing else in the chain options.
  chain[12] = 1;
  EXPECT_EQ(fake_.chain_opt, chain);
}

// ---- parameters ----------------------------------------------------------------------------

TEST_F(ShaderChain, PassZeroNamesComeFirstWhereverItsLineStands) {
  // SHARED stands in both shaders but must be listed once, at the place where it was first found.
  put("a.slang", "#pragma parameter FIRST \"First\" 0.5 0.0 1.0 0.1\n#pragma parameter SHARED \"S\" 0 0 1 1\n");
  put("b.slang", "#pragma parameter SECOND \"Second\" 0.5 0.0 1.0 0.1\n#pragma parameter SHARED \"S\" 0 0 1 1\n");
  // shader1 stands above shader0, so file order and pass order differ. The quotes and the trailing
  // comment have to be stripped for a.slang to be found.
  const std::string preset = put("p.slangp", "shaders = 2\nshader1 = b.slang\nshader0 = \"a.slang\" # first\n");
  // The runtime lists the names in yet another order, so the expected one can only come from
  // reading the files.
  param("SECOND", 0.5f, 0.0f, 1.0f);
  param("SHARED", 0.0f, 0.0f, 1.0f);
  param("FIRST", 0.5f, 0.0f, 1.0f);
  ASSERT_TRUE(shader_preset_load(preset.c_str(), false));
  EXPECT_EQ(names(), (std::vector<std::string>{"FIRST", "SHARED", "SECOND"}));
}

// The reference is the last line of the preset, yet its names come first. Paths resolve from the
// file that holds them: ref.slang is looked up in sub, not beside p.slangp.
TEST_F(ShaderChain, ReferencedPresetNamesFirstThenUnfoundInByteOrder) {
  put("own.slang", "#pragma parameter OWN \"Own\" 1 0 2 1\n");
  put("sub/ref.slang", "#pragma parameter REF \"Ref\" 1 0 2 1\n");
  put("sub/ref.slangp", "shaders = 1\nshader0 = ref.slang ; comment\n");
  const std::string preset = put("p.slangp", "shaders = 1\nshader0 = own.slang\n#reference \"sub/ref.slangp\"\n");
  for (const char* n : {"zeta", "OWN", "alpha", "REF", "Beta"}) param(n, 1.0f, 0.0f, 2.0f);
  ASSERT_TRUE(shader_preset_load(preset.c_str(), false));
  // Names found in no file follow in byte order, where capitals sort before small letters: B is 66
  // and a is 97, so Beta precedes alpha.
  EXPECT_EQ(names(), (std::vector<std::string>{"REF", "OWN", "Beta", "alpha", "zeta"}));
}

TEST_F(ShaderChain, WalkReadsASelfReferenceOnceAndStopsPastSixteenLevels) {
  put("self.slang", "#pragma parameter SELF \"Self\" 1 0 2 1\n");
  // The preset refers to itself through ./, so the walk has to see that both spellings mean one
  // file or it would go round until the depth limit.
  const std::string self = put("self.slangp", "#reference ./self.slangp\nshader0 = self.slang\n");
  std::vector<std::string> found;
  std::set<std::string> listed, scanned;
  shader_scan_preset_params(self, &found, &listed, &scanned, 0);
  EXPECT_EQ(found, (std::vector<std::string>{"SELF"}));
  // The preset and its shader, once each.
  EXPECT_EQ(scanned.size(), 2u);
  // A chain of references: the preset at depth 16 still walks, its shader
  // (depth 17) is past the limit; the one at depth 15 gets its shader read.
  for (int i = 0; i <= 16; ++i) {
    put("deep" + std::to_string(i) + ".slang", "#pragma parameter D" + std::to_string(i) + " \"d\" 1 0 2 1\n");
    put("deep" + std::to_string(i) + ".slangp", "#reference deep" + std::to_string(i + 1) +
                                                    ".slangp\nshader0 = deep" + std::to_string(i) + ".slang\n");
  }
  // The three containers carry over from call to call, so they are emptied to let the second walk
  // start clean.
  found.clear();
  listed.clear();
  scanned.clear();
  shader_scan_preset_params((dir_ / "deep0.slangp").string(), &found, &listed, &scanned, 0);
  // deepN.slangp is read at depth N and its shader at N + 1. deep15.slang at depth 16 is the last
  // one read and deep16.slang at 17 is not, which leaves D0 to D15, 16 names.
  ASSERT_EQ(found.size(), 16u);
  EXPECT_EQ(found.front(), "D15");  // the deepest that was read comes first
  EXPECT_EQ(found.back(), "D0");
}

TEST_F(ShaderChain, ValuesClampExceptWithAnEmptyRange) {
  param("R", 1.0f, 0.0f, 2.0f);
  param("FLAT", 1.0f, 1.0f, 1.0f);
  param("NOPE", 1.0f, 0.0f, 2.0f);
  fake_.refuse_set.insert("NOPE");
  ASSERT_TRUE(shader_preset_load("/p/a.slangp", false));
  const int32_t r = shader_param_find("R"), flat = shader_param_find("FLAT"), nope = shader_param_find("NOPE");
  ASSERT_GE(r, 0);
  EXPECT_TRUE(shader_param_set(r, -5.0f));
  EXPECT_FLOAT_EQ(shader_param_at(r)->value, 0.0f);
  EXPECT_FLOAT_EQ(fake_.set_calls["R"], 0.0f);
  EXPECT_TRUE(shader_param_set(r, 9.0f));
  EXPECT_FLOAT_EQ(shader_param_at(r)->value, 2.0f);
  // FLAT has minimum and maximum both 1, which counts as no range, so 7 passes unclamped.
  EXPECT_TRUE(shader_param_set(flat, 7.0f));
  EXPECT_FLOAT_EQ(shader_param_at(flat)->value, 7.0f);
  // When the chain refuses, the listed value stays at 1, so list and chain do not drift apart.
  EXPECT_FALSE(shader_param_set(nope, 0.5f));
  EXPECT_FLOAT_EQ(shader_param_at(nope)->value, 1.0f);
  // Three parameters give indexes 0 to 2; 3 is the first one past the end.
  EXPECT_FALSE(shader_param_set(3, 1.0f));
  EXPECT_FALSE(shader_param_set(-1, 1.0f));
  EXPECT_EQ(shader_param_at(3), nullptr);
  // Find is byte-for-byte.
  EXPECT_EQ(shader_param_find("r"), -1);
  EXPECT_EQ(shader_param_find(nullptr), -1);
  EXPECT_EQ(shader_param_find("R "), -1);
}

TEST_F(ShaderChain, LoadClampsValuesOutsideTheirRangeOnTheChain) {
  // The chain's value after the load (the preset's own) against the range.
  struct Case {
    const char* name;
    float chain_value, minimum, maximum;
    float want;
    bool set;  // the chain was given the clamped value
  };
  // An empty or reversed range leaves the value alone. NaN compares false with both bounds, so a
  // plain pair of comparisons would let it through; here it must become the minimum.
  const Case cases[] = {
      {"ABOVE", 5.0f, 0.0f, 1.0f, 1.0f, true},
      {"BELOW", -7.0f, -1.0f, 1.0f, -1.0f, true},
      {"AT_MAX", 1.0f, 0.0f, 1.0f, 1.0f, false},
      {"INSIDE", 0.5f, 0.0f, 1.0f, 0.5f, false},
      {"EMPTY", 9.0f, 2.0f, 2.0f, 9.0f, false},
      {"REVERSED", 9.0f, 3.0f, 1.0f, 9.0f, false},
      {"NAN", std::nanf(""), 0.0f, 1.0f, 0.0f, true},
      {"REFUSED", 5.0f, 0.0f, 1.0f, 5.0f, false},  // the chain refuses: it keeps its value
  };
  for (const Case& c : cases) {
    param(c.name, 0.0f, c.minimum, c.maximum);
    // param() has just stored 0 as the chain's value, so the case's own value must be written
    // after it.
    fake_.chain_values[c.name] = c.chain_value;
  }
  fake_.refuse_set.insert("REFUSED");
  // The capture spans the load alone, so the log holds just the lines that load printed.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(shader_preset_load("/p/a.slangp", false));
  const std::string log = testing::internal::GetCapturedStderr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShaderParamView* p = shader_param_at(shader_param_find(c.name));
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->value, c.want);
    // The clamped value also becomes the initial one, so going back to the initial value stays
    // within the range.
    EXPECT_FLOAT_EQ(p->initial, c.want);
    EXPECT_EQ(fake_.set_calls.count(c.name), c.set ? 1u : 0u);
    // One log line for each value that was clamped, none for the others.
    const bool logged = log.find(std::string(": parameter ") + c.name + " = ") != std::string::npos;
    EXPECT_EQ(logged, c.set) << log;
    if (c.set) {
      // Indexing the map would insert a missing name, so it is read only where a call is expected,
      // after the count check above.
      EXPECT_FLOAT_EQ(fake_.set_calls[c.name], c.want);
    }
  }
  EXPECT_NE(log.find("[SHADER] /p/a.slangp: parameter ABOVE = 5 is outside 0..1; using 1\n"), std::string::npos)
      << log;
}

// Overrides hold only what differs from the preset: setting a value back to its initial one erases
// the entry, and other names are left alone.
TEST_F(ShaderChain, SavedValueBackAtItsInitialLeavesTheOverrides) {
  param("R", 1.0f, 0.0f, 2.0f);
  param("NOPE", 1.0f, 0.0f, 2.0f);
  fake_.chain_values["R"] = 1.25f;  // the preset file's own value: the new initial
  fake_.refuse_set.insert("NOPE");
  ASSERT_TRUE(shader_preset_load("/p/a.slangp", false));
  const int32_t r = shader_param_find("R");
  EXPECT_FLOAT_EQ(shader_param_at(r)->initial, 1.25f);
  std::map<std::string, float> overrides{{"OTHER", 3.0f}};
  // 5 is clamped to 2 before it is stored; 2 differs from the initial 1.25, so an entry is made.
  shader_param_set_saved(r, 5.0f, &overrides);
  EXPECT_FLOAT_EQ(overrides["R"], 2.0f);  // clamped
  shader_param_set_saved(r, 1.25f, &overrides);
  EXPECT_EQ(overrides.count("R"), 0u);
  // The chain refuses this value, so nothing may be saved for it and the map is left with OTHER
  // alone.
  shader_param_set_saved(shader_param_find("NOPE"), 0.5f, &overrides);
  EXPECT_EQ(overrides, (std::map<std::string, float>{{"OTHER", 3.0f}}));
}

TEST_F(ShaderChain, TextUtilities) {
  EXPECT_EQ(text_trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(text_trim(" \t\r\n"), "");
  // Text after the closing quote is dropped, while the space inside the quotes is kept.
  EXPECT_EQ(text_unquote("  \"a b.slang\" # note"), "a b.slang");
  // Without a closing quote the rest of the text is taken, less the opening quote. A lone quote,
  // tested last, comes back unchanged.
  EXPECT_EQ(text_unquote("\"open ended"), "open ended");
  EXPECT_EQ(text_unquote("a.slang ; note"), "a.slang");
  EXPECT_EQ(text_unquote("x # y"), "x");
  EXPECT_EQ(text_unquote("\""), "\"");
}

}  // namespace
