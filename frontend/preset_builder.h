// The preset builder: the selected preset taken apart into its passes, edited
// in the Settings window, run through a working file of its own (the built
// preset, ".builder.slangp" in the user preset folder) and saved under a name
// of the user's into that folder. It never changes the file it opened.
//
// Also here: the preset folder scan that fills the lists the pickers show.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/slang_preset.h"

constexpr size_t kBuilderSaveNameSize = 96;
constexpr size_t kBuilderAliasSize = 64;

struct PresetBuilderState {
  SlangPreset document;
  std::string source_ref;       // the preset the document was opened from; empty: built from nothing
  bool changed = false;         // the document differs from source_ref's preset
  bool pending = false;         // changed since last applied
  uint64_t last_change_ms = 0;  // frontend clock
  bool opened = false;
  bool open_request = false;    // the next draw opens the section and scrolls to it
  int scroll_frames = 0;        // frames left that scroll its header to the top
  std::string status;           // last message; empty hides it
  char save_name[kBuilderSaveNameSize] = {};
  char add_shader_filter[128] = {};
  char append_filter[128] = {};
  char prepend_filter[128] = {};
  bool auto_apply = true;
  bool scanned = false;
  std::string scanned_folder;
  std::vector<std::string> folder_presets;  // ".slangp" under scanned_folder, relative, "/" separators
  std::vector<std::string> folder_shaders;  // ".slang" likewise
  std::vector<std::string> saved_presets;   // "saved:" references of the user preset folder
};
PresetBuilderState* preset_builder();
// Back to the state at start (tests).
void preset_builder_reset();

// Draws the section (the Settings window's shader area, runtime usable).
void preset_builder_section();
void preset_builder_open(const std::string& ref);
// name: already cleaned (preset_builder_clean_name).
void preset_builder_save(const std::string& name);
void preset_builder_save_and_apply();
void preset_builder_mark_changed();
// One check box for a boolean pass option: ticked stores "true", cleared
// removes the option; a click sets *changed.
bool preset_builder_pass_option(SlangPass& pass, bool* changed, const char* label, const char* key,
                                const char* tooltip);
// Applies the document when automatic apply is on, there are passes, an
// edit is pending, at least 400 ms passed since it and no widget is active.
// True when it applied.
bool preset_builder_auto_apply_step(uint64_t now_ms, bool widget_active);
// Is the chain the builder shows the one selected to run?
bool preset_builder_is_on();

void shader_folder_scan();
bool name_less_nocase(const std::string& a, const std::string& b);
// suffix in lower case; false unless it is shorter than the text.
bool ends_with_nocase(const char* text, size_t length, const char* suffix);
std::string preset_builder_copy_string(const std::string& entry);

// ---- pure parts ------------------------------------------------------------------------------

// "Edit Preset (%zu pass%s)###slang_builder"
std::string preset_builder_title(size_t passes);
// The save field's text as a file stem: no control bytes or <>:"/\|?*,
// blanks and full stops trimmed, one ".slangp" dropped; empty disables Save.
std::string preset_builder_clean_name(const char* save_name);
// The pass list's name of a shader path: relative to the folder when inside
// it, else the path itself.
std::string preset_builder_pass_name(const std::string& shader, const std::string& folder);

// The pass controls' tables and their reading and storing.
struct BuilderChoice {
  const char* label;
  const char* value;  // empty: the option is removed
};
extern const BuilderChoice kBuilderFilter[3];
extern const BuilderChoice kBuilderScaleType[4];
extern const BuilderChoice kBuilderWrapMode[5];
int builder_filter_index(const std::string& value);
// The index whose value equals the lower-cased text, else 0.
int builder_choice_index(const BuilderChoice* table, int count, const std::string& value);
int builder_absolute_shown(const std::string& scale);
std::string builder_absolute_stored(int value);
float builder_scale_shown(const std::string& scale);
std::string builder_scale_stored(float value);
int builder_frame_count_mod_shown(const std::string& value);
std::string builder_frame_count_mod_stored(int value);
// Characters the Alias field takes: no blanks, no double quote.
bool builder_alias_char_allowed(unsigned int c);
// A boolean pass option's state: "true" or "1" in any case.
bool builder_option_on(const std::string& value);
