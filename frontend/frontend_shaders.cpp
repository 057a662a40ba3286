// Shader preset selection, apply and the preset request step.
#include "frontend/frontend_shaders.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "frontend/frontend_shell.h"
#include "frontend/runtime_prefs.h"
#include "platform/dirs.h"
#include "shaders/shader_chain.h"
#include "shaders/shader_ref.h"
#include "shaders/shader_runtime.h"

namespace {

// Takes a shader preset from selection through a test run to loading, and falls back when a step
// fails. Selecting only stores the reference and raises flags; shader_preset_update, called
// repeatedly, later starts the test, polls it, records the verdict and then applies or reverts.
// shader_probing_ref is non-empty while a test runs, and shader_running_ref names the last preset
// that loaded, which is what a revert restores. Probe and loader calls go through g_ops so that
// tests can replace them.
const ShaderSelectOps kRealOps{shader_probe_start, shader_probe_poll, shader_probe_kill, shader_preset_load,
                               shader_runtime_available};
ShaderSelectOps g_ops = kRealOps;

bool is_directory(const std::string& path) {
  // With an error code the check doesn't throw; a path that can't be examined counts as no
  // directory.
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::path(path), ec);
}

// Returns the preference itself, so assigning to it changes the selection but saves nothing.
std::string& selected() { return runtime_prefs()->shader_slang; }

// A "saved:" reference that is no plain file name is refused outright: it
// could name any file through "..", "/" or an empty name.
bool refuse_if_unsafe(const std::string& ref) {
  if (!shader_ref_refused(ref)) return false;
  // The text is built before the revert because ref may be the selection itself, which the revert
  // overwrites.
  const std::string notice =
      ref + " does not name a preset in the user preset folder (a plain file name is needed), so it was not loaded";
  shader_set_notice(notice.c_str());
  std::fprintf(stderr, "[SHADER] %s\n", notice.c_str());
  shader_revert_selection();
  return true;
}

ShaderProbeVerdict* verdict_for(const std::string& path) {
  // The stored verdicts must be loaded before the lookup. Write times aren't compared here;
  // shader_preset_update does that.
  shader_probe_results_load();
  auto& verdicts = shader_verdicts();
  auto it = verdicts.find(shader_preset_ref_from_path(path));
  return it == verdicts.end() ? nullptr : &it->second;
}

}  // namespace

std::string shader_folder() {
  const RuntimePrefs& prefs = *runtime_prefs();
  if (!prefs.shader_slang_dir.empty()) return prefs.shader_slang_dir;
  if (const char* env = std::getenv("TRALVEN_SHADER_DIR"); env && *env) return env;
  const std::string in_assets = std::string(asset_dir()) + "shaders";
  const std::string in_state = std::string(state_dir()) + "shaders";
  for (const std::string& candidate : {in_assets, in_state})
    if (is_directory(candidate)) return path_to_generic_utf8(candidate);
  // When neither folder exists, the asset one is still returned, so references keep resolving to a
  // definite path.
  return path_to_generic_utf8(in_assets);
}

std::string shader_user_preset_dir() { return path_to_generic_utf8(state_file_path_string("shader_presets")); }

std::string shader_preset_ref_to_path(const std::string& ref) {
  if (ref.empty() || shader_ref_refused(ref)) return "";
  // Each kind of reference gets only its own root folder; the other is passed empty.
  if (shader_ref_is_saved(ref)) return shader_ref_path(ref, "", shader_user_preset_dir());
  return shader_ref_path(ref, shader_folder(), "");
}

std::string shader_preset_ref_from_path(const std::string& path) {
  return shader_ref_from_path_in(path, shader_folder());
}

std::string shader_preset_display_name(const std::string& ref) {
  return shader_ref_display_name(ref, runtime_prefs()->shader_slang_builder_origin);
}

int shader_preset_select(const std::string& ref) {
  FrontendState& s = *frontend_state();
  // A test still running belongs to the old selection. Left alone, its result would later apply or
  // revert the new one.
  if (!s.shader_probing_ref.empty()) {
    g_ops.probe_kill();
    s.shader_probing_ref.clear();
  }
  selected() = ref;
  runtime_prefs()->shader_param_overrides.clear();
  s.shader_reload_pending = true;
  // Marks a deliberate choice, which lets a preset that failed before be tested again.
  s.shader_reload_picked = true;
  s.shader_status_message.clear();
  return runtime_prefs_save();
}

void shader_preset_apply() {
  FrontendState& s = *frontend_state();
  const std::string ref = selected();
  if (refuse_if_unsafe(ref)) return;
  const std::string path = shader_preset_ref_to_path(ref);
  const ShaderProbeVerdict* v = path.empty() ? nullptr : verdict_for(path);
  const bool unoptimized = v && v->kind == probe_passed_unoptimized;
  if (!g_ops.preset_load(path.c_str(), unoptimized)) {
    shader_revert_selection();
    return;
  }
  // Set only after a successful load, so a revert never returns to a preset that failed to load.
  s.shader_running_ref = ref;
  // Overrides are stored by name and need the loaded preset's parameter indices, so they follow
  // the load. Names it doesn't have are skipped but stay in the preferences.
  for (const auto& [name, value] : runtime_prefs()->shader_param_overrides) {
    const int32_t index = shader_param_find(name.c_str());
    if (index >= 0) shader_param_set(index, value);
  }
}

void shader_preset_update() {
  FrontendState& s = *frontend_state();
  if (!s.shader_probing_ref.empty()) {
    const ShaderProbeStatus status = g_ops.probe_poll();
    if (status == probe_running) return;
    // The path is resolved before the reference is cleared, as the verdict below is filed under
    // it.
    const std::string path = shader_preset_ref_to_path(s.shader_probing_ref);
    s.shader_probing_ref.clear();
    // A test that ended without a verdict records nothing, so the preset is loaded untested now
    // and can be tested again next time.
    if (status == probe_no_verdict) {
      shader_preset_apply();
      return;
    }
    shader_probe_results_load();
    shader_verdicts()[shader_preset_ref_from_path(path)] = ShaderProbeVerdict{file_mtime(path), status};
    shader_probe_results_save();
    if (status == probe_failed)
      shader_revert_selection();
    else
      shader_preset_apply();
    return;
  }
  if (!s.shader_reload_pending) return;
  const bool picked = s.shader_reload_picked;
  // Both flags are consumed before any outcome is decided, so one request is handled once even if
  // it is refused.
  s.shader_reload_pending = false;
  s.shader_reload_picked = false;
  if (refuse_if_unsafe(selected())) return;
  const std::string path = shader_preset_ref_to_path(selected());
  // With no path or no shader runtime there is nothing to test, so the request goes straight to
  // the loader.
  if (path.empty() || !g_ops.runtime_available()) {
    shader_preset_apply();
    return;
  }
  // A verdict counts only while the write time matches; an edited preset falls through to a new
  // test.
  if (const ShaderProbeVerdict* v = verdict_for(path); v && v->mtime == file_mtime(path)) {
    if (v->kind == probe_passed || v->kind == probe_passed_unoptimized) {
      shader_preset_apply();
      return;
    }
    // A known failure is refused at start-up, but the same preset picked by hand has picked set
    // and continues to probe_start.
    if (v->kind == probe_failed && !picked) {
      const std::string notice = shader_preset_display_name(selected()) +
                                 " failed a test run before, so it was not loaded. Pick it again to retest it.";
      shader_set_notice(notice.c_str());
      shader_revert_selection();
      return;
    }
  }
  if (g_ops.probe_start(path.c_str()) == probe_running) {
    s.shader_probing_ref = selected();
    return;
  }
  shader_preset_apply();
}

void shader_revert_selection() {
  // Without a runtime no preset can load, so the user's selection is kept rather than replaced.
  if (!g_ops.runtime_available()) return;
  FrontendState& s = *frontend_state();
  if (selected() == s.shader_running_ref) return;
  selected() = s.shader_running_ref;
  auto& overrides = runtime_prefs()->shader_param_overrides;
  overrides.clear();
  // Selecting cleared the overrides, so they are rebuilt from the live parameters: one that starts
  // at 1.0 and now stands at 1.5 is stored as 1.5, one still at its initial value is left out.
  for (int32_t i = 0; i < shader_param_count(); ++i) {
    const ShaderParamView* p = shader_param_at(i);
    if (p->value != p->initial) overrides[p->name_text] = p->value;  // true for NaN too
  }
  runtime_prefs_save();
}

void frontend_shaders_start() {
  FrontendState& s = *frontend_state();
  RuntimePrefs* prefs = runtime_prefs();
  // Unlike the folder variable, an empty value counts here: it clears the selection, and no load
  // is then pending.
  if (const char* env = std::getenv("TRALVEN_SHADER_PRESET")) {
    prefs->shader_slang = env;
    prefs->shader_param_overrides.clear();
  }
  s.shader_reload_pending = !prefs->shader_slang.empty();
  s.shader_reload_picked = false;
}

// The table is copied, so the caller's struct need not outlive the call.
void frontend_shaders_set_ops_for_tests(const ShaderSelectOps* ops) { g_ops = ops ? *ops : kRealOps; }
