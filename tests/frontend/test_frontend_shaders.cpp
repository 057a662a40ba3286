// Preset references and the selection's state machine, with a fake probe
// and a fake loader: display texts and verdict keys, test runs before
// loads, remembered verdicts and their write times, the start-up variable,
// and "saved:" references that are no plain file name.
#include <gtest/gtest.h>

#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "frontend/frontend_menu.h"
#include "frontend/frontend_shaders.h"
#include "frontend/frontend_shell.h"
#include "frontend/frontend_slots.h"
#include "frontend/runtime_prefs.h"
#include "platform/dirs.h"
#include "shaders/shader_chain.h"
#include "shaders/shader_ref.h"
#include "shaders/shader_runtime.h"
#include "tests/host/host_test_util.h"
#include "tests/support/scoped_env.h"

namespace {

// Scripted answers and a call record for the fake operations. start_answer is returned by each
// start, polls is consumed from the front with one entry per poll, and started, kills and loads
// are what the tests check afterwards.
struct FakeOps {
  ShaderProbeStatus start_answer = probe_running;
  std::deque<ShaderProbeStatus> polls;
  std::vector<std::string> started;
  int kills = 0;
  std::vector<std::pair<std::string, bool>> loads;
  bool load_answer = true;
};
// The operations are plain function pointers and carry no state, so the fakes reach the current
// fixture's FakeOps through this pointer. It is set in SetUp and null again after TearDown; a fake
// called outside that span would dereference null.
FakeOps* ops = nullptr;

ShaderProbeStatus fake_start(const char* path) {
  ops->started.emplace_back(path);
  return ops->start_answer;
}
// An empty queue means the test is still running, so a test that queues nothing can hold the
// selection in its testing state over several updates.
ShaderProbeStatus fake_poll() {
  if (ops->polls.empty()) return probe_running;
  const ShaderProbeStatus s = ops->polls.front();
  ops->polls.pop_front();
  return s;
}
void fake_kill() { ++ops->kills; }
// Records the path and the optimizer flag and loads nothing, so the preset file's contents do not
// matter to tests that use it.
bool fake_load(const char* path, bool unoptimized) {
  ops->loads.emplace_back(path, unoptimized);
  return ops->load_answer;
}
bool fake_available() { return true; }

// Gives each test its own state and shader folders, cleared global state, and the fakes in place
// of the real operations. The usual path is shader_preset_select(), which queues a pick, then
// shader_preset_update(), called once per step: it starts a test, polls it, or loads. A load
// straight from a remembered verdict skips the first two.
class ShaderSelect : public testing::Test {
 protected:
  void SetUp() override {
    ops = &fake_;
    // The variables are set before the resets below, so that folders looked up afterwards come
    // from the temporary folder.
    env_.set("TRALVEN_STATE_DIR", dir_.path() + "/");
    env_.set("TRALVEN_SHADER_DIR", dir_.path() + "/shaders");
    env_.unset("TRALVEN_SHADER_PRESET");
    dirs_reset();
    runtime_prefs_reset();
    shader_chain_reset_for_tests();
    shader_probe_reset_for_tests();
    // The frontend state is shared by the whole process and outlives a test, so what an earlier
    // test left running, pending or noticed is cleared by hand.
    FrontendState& s = *frontend_state();
    s.shader_running_ref.clear();
    s.shader_probing_ref.clear();
    s.shader_reload_pending = s.shader_reload_picked = false;
    s.shader_status_message.clear();
    const ShaderSelectOps fakes{fake_start, fake_poll, fake_kill, fake_load, fake_available};
    frontend_shaders_set_ops_for_tests(&fakes);
    std::filesystem::create_directories(folder() + "/crt");
    std::ofstream(folder() + "/crt/zfast.slangp") << "shaders = 0\n";
  }
  void TearDown() override {
    // Null takes the fakes out again. That comes first, and ops is cleared last, so the resets in
    // between cannot reach a fake through a null pointer.
    frontend_shaders_set_ops_for_tests(nullptr);
    shader_probe_reset_for_tests();
    shader_chain_reset_for_tests();
    env_.restore();
    dirs_reset();
    runtime_prefs_reset();
    ops = nullptr;
  }
  std::string folder() const { return dir_.path() + "/shaders"; }
  std::string zfast() const { return folder() + "/crt/zfast.slangp"; }
  std::string& selected() { return runtime_prefs()->shader_slang; }
  FrontendState& st() { return *frontend_state(); }
  // A reload of the selection that was not picked (start-up, Reload).
  void reload(const std::string& ref) {
    selected() = ref;
    st().shader_reload_pending = true;
    // Not picked means a remembered failure is obeyed: the preset is refused instead of tested
    // again.
    st().shader_reload_picked = false;
  }
  // Plants a verdict straight in the map, without a test run. The results are loaded first, so the
  // entry goes on top of whatever the file held.
  void verdict(const std::string& key, int64_t mtime, int32_t kind) {
    shader_probe_results_load();
    shader_verdicts()[key] = ShaderProbeVerdict{mtime, kind};
  }

  host_test::TempDir dir_;
  tvx_test::ScopedEnv env_;
  // gtest builds a new fixture object for each test, so the counts start at zero and the queue
  // starts empty.
  FakeOps fake_;
};

// The "saved:" form drops its prefix and the ".slangp" ending, but the ending stays when nothing
// would be left of the name, and it is matched case-sensitively. An origin matters only for the
// built preset, and an origin that is the built reference itself counts as none.
TEST_F(ShaderSelect, DisplayTexts) {
  const struct {
    const char* ref;
    const char* origin;
    const char* shown;
  } cases[] = {
      {"", "", "Off"},
      {"saved:warm.slangp", "", "Saved: warm"},
      {"saved:.slangp", "", "Saved: .slangp"},
      {"saved:warm.SLANGP", "", "Saved: warm.SLANGP"},
      {"crt/zfast.slangp", "", "crt/zfast.slangp"},
      {kBuiltPresetRef, "", "Built in the menu (not saved)"},
      {kBuiltPresetRef, kBuiltPresetRef, "Built in the menu (not saved)"},
      {kBuiltPresetRef, "saved:warm.slangp", "Saved: warm, edited (not saved)"},
  };
  for (const auto& c : cases) {
    runtime_prefs()->shader_slang_builder_origin = c.origin;
    EXPECT_EQ(shader_preset_display_name(c.ref), c.shown) << c.ref << " / " << c.origin;
  }
}

TEST_F(ShaderSelect, PathsAndVerdictKeys) {
  // The backslash form resolves under the shader folder and keys as "/".
  EXPECT_EQ(shader_preset_ref_to_path("crt\\zfast.slangp"), zfast());
  // A round trip gives the verdict key: the path under the shader folder, relative and with "/",
  // so both spellings of a reference share one verdict.
  EXPECT_EQ(shader_preset_ref_from_path(shader_preset_ref_to_path("crt\\zfast.slangp")), "crt/zfast.slangp");
  EXPECT_EQ(shader_preset_ref_to_path("/abs/x.slangp"), "/abs/x.slangp");
  EXPECT_EQ(shader_preset_ref_to_path(""), "");
  const std::string saved = shader_preset_ref_to_path("saved:warm.slangp");
  EXPECT_EQ(saved, dir_.path() + "/shader_presets/warm.slangp");
  EXPECT_EQ(shader_preset_ref_from_path(saved), saved);  // user presets key by full path
  // A path equal to the prefix is not longer than it.
  EXPECT_EQ(shader_preset_ref_from_path(folder() + "/"), folder() + "/");
  // A folder typed with a trailing separator matches no path.
  runtime_prefs()->shader_slang_dir = folder() + "/";
  EXPECT_EQ(shader_preset_ref_from_path(zfast()), zfast());
  runtime_prefs()->shader_slang_dir.clear();
  // Without the setting and the variable: the asset folder's when it
  // exists, else the state folder's, else the asset folder's anyway.
  unsetenv("TRALVEN_SHADER_DIR");
  setenv("TRALVEN_ASSET_DIR", (dir_.path() + "/assets/").c_str(), 1);
  dirs_reset();
  // The asset folder has no "shaders" in it yet, so the state folder's, made in SetUp, is chosen.
  EXPECT_EQ(shader_folder(), folder());
  std::filesystem::create_directories(dir_.path() + "/assets/shaders");
  EXPECT_EQ(shader_folder(), dir_.path() + "/assets/shaders");
  std::filesystem::remove_all(dir_.path() + "/assets");
  std::filesystem::remove_all(folder());
  EXPECT_EQ(shader_folder(), dir_.path() + "/assets/shaders");
  // This variable was set past env_, so it is cleared here by hand before the folders are looked
  // up again.
  unsetenv("TRALVEN_ASSET_DIR");
  dirs_reset();
}

// One pick over three updates: the first starts the test, the second polls an empty queue and
// changes nothing, the third receives the pass, records it and loads. Selecting alone neither
// tests nor loads.
TEST_F(ShaderSelect, PickTestsFirstThenRecordsAndLoads) {
  ASSERT_EQ(shader_preset_select("crt/zfast.slangp"), 1);
  EXPECT_TRUE(fake_.loads.empty());
  shader_preset_update();
  ASSERT_EQ(fake_.started, std::vector<std::string>{zfast()});
  EXPECT_EQ(st().shader_probing_ref, "crt/zfast.slangp");
  shader_preset_update();  // still running: nothing happens
  EXPECT_TRUE(fake_.loads.empty());
  fake_.polls = {probe_passed};
  shader_preset_update();
  ASSERT_EQ(fake_.loads.size(), 1u);
  EXPECT_EQ(fake_.loads[0], std::make_pair(zfast(), false));
  EXPECT_EQ(st().shader_running_ref, "crt/zfast.slangp");
  EXPECT_TRUE(st().shader_probing_ref.empty());
  // The line holds the verdict word, the file's write time and the key. The key is the relative
  // reference, not the full path given to the loader.
  EXPECT_EQ(host_test::slurp(dir_.path() + "/librashader_probe.txt"),
            "ok " + std::to_string(file_mtime(zfast())) + " crt/zfast.slangp\n");
}

TEST_F(ShaderSelect, FailedVerdictIsRetestedWhenPickedAndReloadRevertsWithItsNotice) {
  // An empty running reference makes Off the state to go back to, which is why a refused selection
  // is expected to end as "".
  st().shader_running_ref = "";
  verdict("crt/zfast.slangp", file_mtime(zfast()), probe_failed);
  reload("crt/zfast.slangp");
  shader_preset_update();
  EXPECT_TRUE(fake_.started.empty());
  EXPECT_TRUE(fake_.loads.empty());
  EXPECT_STREQ(shader_notice(),
               "crt/zfast.slangp failed a test run before, so it was not loaded. Pick it again to retest it.");
  EXPECT_EQ(selected(), "");
  // The failure is still remembered here, yet a pick starts a test where the reload above was
  // refused.
  shader_preset_select("crt/zfast.slangp");
  shader_preset_update();
  EXPECT_EQ(fake_.started, std::vector<std::string>{zfast()});
  // A failing test records it again and reverts, without a load.
  fake_.polls = {probe_failed};
  shader_preset_update();
  EXPECT_TRUE(fake_.loads.empty());
  EXPECT_EQ(selected(), "");
  EXPECT_EQ(shader_verdicts()["crt/zfast.slangp"].kind, probe_failed);
}

TEST_F(ShaderSelect, RememberedVerdictHoldsOnlyWhileTheFileIsUnchanged) {
  const int64_t now = file_mtime(zfast());
  ASSERT_NE(now, 0);
  verdict("crt/zfast.slangp", now, probe_passed_unoptimized);
  reload("crt/zfast.slangp");
  shader_preset_update();
  EXPECT_TRUE(fake_.started.empty());
  ASSERT_EQ(fake_.loads.size(), 1u);
  EXPECT_TRUE(fake_.loads[0].second);  // passed with the optimizer off: loaded that way
  // A stored time just one below the file's is enough to void the verdict. The update then starts
  // a test, and the load count stays at 1 while that test runs.
  verdict("crt/zfast.slangp", now - 1, probe_passed);
  reload("crt/zfast.slangp");
  shader_preset_update();
  EXPECT_EQ(fake_.started, std::vector<std::string>{zfast()});
  EXPECT_EQ(fake_.loads.size(), 1u);
}

TEST_F(ShaderSelect, NoTestPossibleLoadsUntested) {
  // The first of two ways to get no verdict: the test cannot even start, so the same update goes
  // on to load.
  fake_.start_answer = probe_no_verdict;
  shader_preset_select("crt/zfast.slangp");
  shader_preset_update();
  EXPECT_EQ(fake_.loads.size(), 1u);
  // The second way: the test starts, then ends without a verdict, and the load follows in the
  // update that polls it.
  fake_.start_answer = probe_running;
  shader_preset_select("crt/zfast.slangp");
  shader_preset_update();
  fake_.polls = {probe_no_verdict};
  shader_preset_update();
  EXPECT_EQ(fake_.loads.size(), 2u);
  EXPECT_TRUE(shader_verdicts().empty());  // nothing recorded
  // Off never starts a test and always loads (the empty path unloads).
  shader_preset_select("");
  shader_preset_update();
  EXPECT_EQ(fake_.started.size(), 2u);  // the two picks above only
  EXPECT_EQ(fake_.loads.back(), std::make_pair(std::string(), false));
}

TEST_F(ShaderSelect, SelectionDuringATestStopsIt) {
  shader_preset_select("crt/zfast.slangp");
  shader_preset_update();
  ASSERT_FALSE(st().shader_probing_ref.empty());
  // Overrides belong to the preset they were set for, so choosing another one must drop them.
  runtime_prefs()->shader_param_overrides["X"] = 1.0f;
  shader_preset_select("");
  EXPECT_EQ(fake_.kills, 1);
  EXPECT_TRUE(st().shader_probing_ref.empty());
  EXPECT_TRUE(runtime_prefs()->shader_param_overrides.empty());
  EXPECT_TRUE(shader_verdicts().empty());
}

TEST_F(ShaderSelect, StartUpVariable) {
  runtime_prefs()->shader_slang = "crt/zfast.slangp";
  runtime_prefs()->shader_param_overrides["X"] = 1.0f;
  // A variable that is set but empty still replaces the saved preset: it selects Off, drops the
  // overrides and leaves no reload pending.
  setenv("TRALVEN_SHADER_PRESET", "", 1);
  frontend_shaders_start();
  EXPECT_EQ(selected(), "");
  EXPECT_TRUE(runtime_prefs()->shader_param_overrides.empty());
  EXPECT_FALSE(st().shader_reload_pending);
  setenv("TRALVEN_SHADER_PRESET", "crt/zfast.slangp", 1);
  frontend_shaders_start();
  EXPECT_EQ(selected(), "crt/zfast.slangp");
  EXPECT_TRUE(st().shader_reload_pending);
  EXPECT_FALSE(st().shader_reload_picked);  // a failed preset is not retested at start
  // Not saved for the variable.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/runtime_prefs.ini"));
}

TEST_F(ShaderSelect, SavedReferencesMustBePlainFileNames) {
  // This is the file "saved:../x" would reach from the shader_presets folder. Since it exists, the
  // refusal must come from the name and not from a missing file.
  std::ofstream(dir_.path() + "/x") << "shaders = 0\n";
  st().shader_running_ref = "crt/zfast.slangp";
  for (const char* ref : {"saved:../x", "saved:/x", "saved:", "saved:..", "saved:.", "saved:a\\b"}) {
    SCOPED_TRACE(ref);
    EXPECT_EQ(shader_preset_ref_to_path(ref), "");
    shader_preset_select(ref);
    shader_preset_update();
    EXPECT_TRUE(fake_.started.empty());
    EXPECT_TRUE(fake_.loads.empty());
    EXPECT_NE(std::string(shader_notice()).find(std::string(ref) + " does not name a preset"), std::string::npos)
        << shader_notice();
    EXPECT_EQ(selected(), "crt/zfast.slangp");  // back to what runs
    // Puts the bad reference back and applies it directly, without select or update. Its path is
    // "", which for Off means an unload, so the empty load record shows that a refused name is not
    // treated as Off.
    selected() = ref;
    shader_preset_apply();
    EXPECT_TRUE(fake_.loads.empty());
  }
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/x"));
  EXPECT_TRUE(shader_saved_name_valid("warm crt.slangp"));
  // Dots are refused only when they are the whole name, as in "." and ".."; a longer name may
  // begin with them.
  EXPECT_TRUE(shader_saved_name_valid("..warm"));
}


// ---- wiring into the frontend ----------------------------------------------------------------

namespace wiring {

// Its address serves as a non-null handle for both the preset and the chain; the fakes never read
// through it.
int g_tag;
std::vector<int> g_clear_flags;

libra_error_t preset_create(const char*, libra_preset_ctx_t*, const libra_preset_opt_t*, libra_shader_preset_t* out) {
  *out = reinterpret_cast<libra_shader_preset_t>(&g_tag);
  return nullptr;
}
// Takes over the preset and nulls the caller's handle, as the library does, so the caller has no
// preset left to free. A null error means success, here and in the other fakes.
libra_error_t chain_create(libra_shader_preset_t* p, libra_gl_loader_t, const libra_gl_chain_opt_t*,
                           libra_gl_filter_chain_t* out) {
  *p = nullptr;
  *out = reinterpret_cast<libra_gl_filter_chain_t>(&g_tag);
  return nullptr;
}
// Draws nothing and keeps only the clear_history flag of each frame, in call order.
libra_error_t chain_frame(libra_gl_filter_chain_t*, size_t, libra_image_gl_t, libra_image_gl_t,
                          const libra_viewport_t*, const float*, const libra_frame_opt_t* o) {
  g_clear_flags.push_back(o->clear_history);
  return nullptr;
}
libra_error_t chain_free(libra_gl_filter_chain_t* c) {
  *c = nullptr;
  return nullptr;
}
// The numbers are initial value, minimum, maximum and step: A runs from 0 to 1, B from 0 to 4.
const libra_preset_param_t kParams[2] = {{"A", "a", 0.5f, 0.0f, 1.0f, 0.1f}, {"B", "b", 2.0f, 0.0f, 4.0f, 1.0f}};
std::vector<std::pair<std::string, float>> g_sets;
libra_error_t get_params(libra_shader_preset_t*, libra_preset_param_list_t* out) {
  out->parameters = kParams;
  out->length = 2;
  return nullptr;
}
libra_error_t set_param(libra_gl_filter_chain_t*, const char* name, float value) {
  g_sets.emplace_back(name, value);
  return nullptr;
}
// Writes a single texture name whatever count is asked for; 9 is just a non-zero name.
void GL_APIENTRY gen(GLsizei, GLuint* t) { *t = 9; }
void GL_APIENTRY nothing_bind(GLenum, GLuint) {}
void GL_APIENTRY nothing_image(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {}
void GL_APIENTRY nothing_param(GLenum, GLenum, GLint) {}
// Resolves the four texture functions by name and answers null for any other.
void* gl(const char* name) {
  const std::string n = name;
  if (n == "glGenTextures") return reinterpret_cast<void*>(gen);
  if (n == "glBindTexture") return reinterpret_cast<void*>(nothing_bind);
  if (n == "glTexImage2D") return reinterpret_cast<void*>(nothing_image);
  if (n == "glTexParameteri") return reinterpret_cast<void*>(nothing_param);
  return nullptr;
}

}  // namespace wiring

TEST_F(ShaderSelect, LinearFilterGreysOutUnderAChainAndStateLoadsClearItsHistory) {
  LibrashaderApi api{};
  api.preset_create_with_options = wiring::preset_create;
  api.gl_filter_chain_create = wiring::chain_create;
  api.gl_filter_chain_frame = wiring::chain_frame;
  api.gl_filter_chain_free = wiring::chain_free;
  shader_runtime_set_gl_resolver_for_tests(wiring::gl);
  shader_runtime_set_api_for_tests(api);
  wiring::g_clear_flags.clear();
  EXPECT_EQ(frontend_menu_item_enabled(nullptr, "graphics.linear_filter"), 1);
  // Calls the loader directly, past the fake operations, so a chain really exists in the runtime
  // and the menu item can react to it.
  ASSERT_TRUE(shader_preset_load(zfast().c_str(), false));
  EXPECT_EQ(frontend_menu_item_enabled(nullptr, "graphics.linear_filter"), 0);
  shader_chain_render(1, 320, 224, 640, 448);
  frontend_after_state_load();
  shader_chain_render(1, 320, 224, 640, 448);
  shader_chain_render(1, 320, 224, 640, 448);
  // The state load marks the history for clearing once: the frame before it has 0, the first after
  // it 1, and the next 0 again.
  EXPECT_EQ(wiring::g_clear_flags, (std::vector<int>{0, 1, 0}));
  shader_unload();
  EXPECT_EQ(frontend_menu_item_enabled(nullptr, "graphics.linear_filter"), 1);
  shader_runtime_reset_for_tests();
  shader_runtime_set_gl_resolver_for_tests(nullptr);
}

TEST_F(ShaderSelect, ApplyReplaysTheOverridesClampedInNameOrder) {
  LibrashaderApi api{};
  api.preset_create_with_options = wiring::preset_create;
  api.preset_get_runtime_params = wiring::get_params;
  api.gl_filter_chain_create = wiring::chain_create;
  api.gl_filter_chain_free = wiring::chain_free;
  api.gl_filter_chain_set_param = wiring::set_param;
  shader_runtime_set_api_for_tests(api);
  // Takes the fakes out so that the load made by shader_preset_apply() reaches the API table set
  // above.
  frontend_shaders_set_ops_for_tests(nullptr);
  wiring::g_sets.clear();
  selected() = "crt/zfast.slangp";
  runtime_prefs()->shader_param_overrides = {{"B", 3.0f}, {"A", 7.0f}, {"GONE", 1.0f}};
  shader_preset_apply();
  EXPECT_EQ(st().shader_running_ref, "crt/zfast.slangp");
  // A is asked for 7 and clamped to its maximum of 1; B's 3 lies within 0 to 4 and passes
  // unchanged. GONE matches no parameter of the chain and is not sent.
  EXPECT_EQ(wiring::g_sets, (std::vector<std::pair<std::string, float>>{{"A", 1.0f}, {"B", 3.0f}}));
  EXPECT_FLOAT_EQ(shader_param_at(shader_param_find("A"))->value, 1.0f);
  // Names the chain lacks stay in the overrides.
  EXPECT_EQ(runtime_prefs()->shader_param_overrides.count("GONE"), 1u);
  // The unload comes before the reset, while the table that holds the chain's free function is
  // still in place.
  shader_unload();
  shader_runtime_reset_for_tests();
}

}  // namespace
