// The preset pickers and the deletion of the user's own presets.
//
// One picker serves every list of presets and shaders: a combo box with a
// filter field, its rows drawn through a list clipper. The combined preset
// list it usually shows is the built preset (when its file exists), then the
// user's saved presets, then the shader folder's. Deletion moves user presets
// to the desktop Trash (or removes them when there is none) and clears every
// place that still names them. Main thread only, inside the ImGui frame.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ShaderPresetsState {
  std::vector<std::string> preset_list;          // the combined list the preset pickers show
  std::vector<std::string> preset_delete_queue;  // references confirmed for deletion
};
ShaderPresetsState* shader_presets_state();

// Rebuilds preset_list from the builder's scan lists.
void shader_preset_list();

// The display text of a list entry.
using ShaderPickerText = std::string (*)(const std::string& entry);

constexpr size_t kShaderFilterSize = 128;

// The filter's words: split at runs of blanks (tabs are not separators).
std::vector<std::string> shader_filter_words(const char* filter);
// Every word occurs in text, ASCII letters compared without case.
bool shader_filter_matches(const std::string& text, const std::vector<std::string>& words);

// The rows a filter leaves: indices into the list, and the position among
// them of the entry equal to current (-1 when it is filtered out or absent).
struct ShaderPickerRows {
  std::vector<int> visible;
  std::vector<std::string> texts;
  int selected_row = -1;
};
ShaderPickerRows shader_picker_rows(const std::vector<std::string>& list, const std::string& current,
                                    ShaderPickerText display, const char* filter);

// The combo: -1 nothing chosen this frame, -2 the "Off" row, else the index
// of the chosen entry. filter is the caller's kShaderFilterSize buffer.
int shader_preset_picker(const char* label, const char* preview, char* filter, const std::vector<std::string>& list,
                         const std::string& current, ShaderPickerText display, bool off_row, bool mark_failed);
// The row label: the text, plus "  (failed a test run)" when the entry's
// verdict is a failure.
std::string shader_picker_row_label(const std::string& entry, const std::string& text, bool mark_failed);

// Deletes the queued references, empties the queue, sets the status message.
void shader_presets_delete();
// "Deleted N preset(s)[ (in the <trash>)].[ Could not delete <names>.]"
std::string shader_delete_message(int count, bool have_trash, const char* trash, const std::string& not_deleted);
