// Shader preset selection in the frontend: which folders references resolve
// against, the selection (a runtime preference), loading it into the chain,
// and the preset request step the presenter runs once per drawn frame.
//
// A preset is test-run in a child process before the game process loads it
// (shaders/shader_probe.h); the verdict is kept per preset file and trusted
// while the file's write time is unchanged. Only when no test can run is a
// preset loaded untested. Main thread only.
#pragma once

#include <string>

#include "shaders/shader_probe.h"

// The preference shader.slang_dir as typed, else TRALVEN_SHADER_DIR, else
// the first of <asset folder>shaders and <state folder>shaders that exists,
// else the first of them.
std::string shader_folder();
// <state folder>shader_presets, not created here.
std::string shader_user_preset_dir();
std::string shader_preset_ref_to_path(const std::string& ref);
// The verdict key of a path.
std::string shader_preset_ref_from_path(const std::string& path);
std::string shader_preset_display_name(const std::string& ref);

// Makes ref the selection (stopping a test run, clearing the overrides)
// and marks it for loading; answers runtime_prefs_save's result.
int shader_preset_select(const std::string& ref);
// Loads the selection now, untested.
void shader_preset_apply();
// The request step: polls a test run and records its verdict, or handles a
// pending load (test it, load it, or refuse it with a notice).
void shader_preset_update();
// Back to the preset that really runs, with the overrides describing its
// current values; saves the preferences.
void shader_revert_selection();
// Start-up, after the runtime load: TRALVEN_SHADER_PRESET (even empty)
// replaces the selection and its overrides for this run; a non-empty
// selection is marked for loading.
void frontend_shaders_start();

// Test seam: the probe and the loader the selection calls.
struct ShaderSelectOps {
  ShaderProbeStatus (*probe_start)(const char* path);
  ShaderProbeStatus (*probe_poll)();
  void (*probe_kill)();
  bool (*preset_load)(const char* path, bool unoptimized);
  bool (*runtime_available)();
};
// Null: the real ones.
void frontend_shaders_set_ops_for_tests(const ShaderSelectOps* ops);
