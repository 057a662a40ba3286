// Drives the preset builder inside the in-game frontend on a real GL ES
// window (hidden, under the test's Xvfb), without the game: the shader
// folder and state folder come from the environment, the runtime from
// TVX_TEST_LIBRASHADER. It selects argv[1] (a preset reference), waits for
// its test run and load, shoots argv[2]/before.png, opens it in the builder,
// removes pass argv[3], applies, waits for the built preset's test run and
// load, shoots argv[2]/after.png, then saves it as "mine" with one parameter
// changed, and deletes that to the Trash, which turns shaders off; the last
// shot is argv[2]/plain.png. Prints key=value lines.
//
// Started again by the frontend as the preset's test-run child, it judges
// the preset and exits (shader_probe_child_main).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/frontend_shaders.h"
#include "frontend/frontend_shell.h"
#include "frontend/preset_builder.h"
#include "frontend/runtime_prefs.h"
#include "frontend/settings_shaders.h"
#include "frontend/shader_presets.h"
#include "host/host_run_frontend.h"
#include "shaders/shader_chain.h"
#include "shaders/shader_probe.h"
#include "shaders/shader_ref.h"
#include "shaders/shader_runtime.h"

namespace {

// A 320 x 224 light grey frame with a dark left quarter: flat areas show
// the scanlines of a CRT pass between picture rows.
std::vector<uint32_t> test_frame() {
  std::vector<uint32_t> px(512 * 224, 0);
  for (int y = 0; y < 224; ++y)
    for (int x = 0; x < 320; ++x) px[size_t(y) * 512 + x] = x < 80 ? 0xFF202020u : 0xFFC0C0C0u;
  return px;
}

const std::vector<uint32_t> kFrame = test_frame();

void present() {
  frontend_present(kFrame.data(), 512, 320, 224);
  SDL_Delay(5);
}

// Presents frames until the selection runs (no test run under way); false
// after the time limit.
bool wait_until_running(const std::string& ref) {
  const FrontendState& s = *frontend_state();
  for (uint32_t start = SDL_GetTicks(); SDL_GetTicks() - start < 120000;) {
    present();
    if (s.shader_probing_ref.empty() && !s.shader_reload_pending && s.shader_running_ref == ref &&
        shader_chain_active() == !ref.empty())
      return true;
  }
  return false;
}

void shoot(const std::string& path) {
  frontend_state()->window_shot_path = path;
  present();
}

int verdict_of(const std::string& ref) {
  shader_probe_results_load();
  const auto it = shader_verdicts().find(shader_preset_ref_from_path(shader_preset_ref_to_path(ref)));
  return it == shader_verdicts().end() ? -1 : int(it->second.kind);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* lib = std::getenv("TVX_TEST_LIBRASHADER")) shader_runtime_set_library_path_for_tests(lib);
  shader_probe_child_main();
  if (argc < 4) return 2;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return 2;
  const std::string ref = argv[1], dir = argv[2];
  const int pass = std::atoi(argv[3]);
  SDL_Window* win = SDL_CreateWindow("builder", 0, 0, 960, 672, SDL_WINDOW_HIDDEN | frontend_gl_attributes());
  FrontendHost host{};
  host.frames_per_second = 60;
  host.default_preemptive_frames = 0;
  if (!win || !frontend_init(win, &host)) return 2;
  frontend_set_native_size(320, 224);
  std::printf("runtime=%d\n", shader_runtime_available() ? 1 : 0);

  shader_preset_select(ref);
  std::printf("loaded=%d\n", wait_until_running(ref) ? 1 : 0);
  std::printf("verdict=%d\n", verdict_of(ref));
  shoot(dir + "/before.png");

  // The Settings window opened on its shader presets, as the in-game menu's
  // "Shader presets" entry does.
  FrontendState& fs = *frontend_state();
  fs.settings_window_open = true;
  fs.settings_window_shaders = true;
  const SettingsShadersLayout& layout = settings_shaders_layout();
  for (int i = 0; i < 4; ++i) present();
  std::printf("section_drawn=%d\nsection_open=%d\nheader_below_top=%.1f\ntop_gap=%.1f\nlisted_params=%d\n",
              int(layout.drawn), int(layout.open), double(layout.header_y - layout.view_top), double(layout.top_gap),
              layout.param_count);
  fs.settings_window_open = false;
  present();

  PresetBuilderState& b = *preset_builder();
  std::printf("builder_source=%s\nbuilder_passes=%zu\n", b.source_ref.c_str(), b.document.passes.size());
  if (pass >= 0 && size_t(pass) < b.document.passes.size()) {
    b.document.passes.erase(b.document.passes.begin() + pass);
    preset_builder_mark_changed();
  }
  preset_builder_save_and_apply();
  std::printf("selected=%s\nbuilt_exists=%d\n", runtime_prefs()->shader_slang.c_str(),
              int(std::filesystem::exists(shader_preset_ref_to_path(kBuiltPresetRef))));
  std::printf("built_loaded=%d\n", wait_until_running(kBuiltPresetRef) ? 1 : 0);
  std::printf("built_verdict=%d\n", verdict_of(kBuiltPresetRef));
  std::printf("built_on=%d\n", preset_builder_is_on() ? 1 : 0);
  shoot(dir + "/after.png");

  // One parameter away from its initial value, then saved under a name.
  const int32_t params = shader_param_count();
  std::printf("params=%d\n", int(params));
  if (params > 0) {
    const ShaderParamView* p = shader_param_at(0);
    const float value = p->initial != p->maximum ? p->maximum : p->minimum;
    shader_param_set_saved(0, value, &runtime_prefs()->shader_param_overrides);
    std::printf("param=%s\nparam_value=%.9g\n", p->name_text, double(value));
  }
  preset_builder_save(preset_builder_clean_name("mine"));
  std::printf("status=%s\nsaved_selected=%s\n", b.status.c_str(), runtime_prefs()->shader_slang.c_str());
  std::printf("saved_loaded=%d\n", wait_until_running("saved:mine.slangp") ? 1 : 0);
  std::printf("saved_verdict=%d\n", verdict_of("saved:mine.slangp"));

  // A copy beside it (same folder, so its relative paths still hold) for
  // the test to read after the deletion.
  const std::string mine = shader_preset_ref_to_path("saved:mine.slangp");
  std::error_code ec;
  std::filesystem::copy_file(mine, mine + ".copy", ec);

  // What the delete popup's "Delete" does for "Delete Preset".
  shader_presets_state()->preset_delete_queue = {"saved:mine.slangp"};
  shader_presets_delete();
  std::printf("deleted=%s\noff_selected=%s\n", frontend_state()->shader_status_message.c_str(),
              runtime_prefs()->shader_slang.c_str());
  std::printf("off_loaded=%d\n", wait_until_running("") ? 1 : 0);
  std::printf("chain_active=%d\n", shader_chain_active() ? 1 : 0);
  shoot(dir + "/plain.png");
  frontend_shutdown();
  SDL_DestroyWindow(win);
  std::fflush(stdout);
  SDL_Quit();
  return 0;
}
