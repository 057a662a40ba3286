// The Settings window's "Shader Presets (librashader)" section: the preset
// picker, reload, off, edit and delete, the shader folder, the test-run
// progress and notices, the running preset's parameters and the builder.
// Drawn inside the window's scrolling child; main thread only.
#pragma once

#include <cstddef>

// Draws the section. A pending request from the in-game menu
// (settings_window_shaders) opens it and scrolls its header to the top.
void settings_shaders_section();

// A parameter slider's value snapped to its step: minimum + step x the
// rounded (half away from zero) number of steps; a step of 0 leaves it.
float shader_param_snap(float value, float minimum, float step);
// The slider's display format for a step: "%.0f" from 1, "%.1f" from 0.1,
// "%.2f" from 0.01, else "%.3f".
const char* shader_param_format(float step);
// The delete popup's question and title for a queue of n references (the
// display text of the one reference is used when n is 1).
void settings_shaders_delete_texts(size_t n, const char* one_name, char* title, size_t title_size, char* question,
                                   size_t question_size);

// What the last drawn frame showed: the header's screen y and the top of the
// scrolling view it was drawn in, and the buttons drawn (for the tests).
constexpr int kSettingsShadersMaxButtons = 16;
struct SettingsShadersLayout {
  bool drawn = false;
  bool open = false;
  const char* buttons[kSettingsShadersMaxButtons] = {};
  int button_count = 0;
  float header_y = 0.0f;
  float view_top = 0.0f;
  float top_gap = 0.0f;  // how far below view_top a header scrolled to the top sits
  int param_count = -1;  // "Parameters (N)" as last listed; -1 when not listed
};
const SettingsShadersLayout& settings_shaders_layout();
bool settings_shaders_drew(const char* label);
// Forgets the folder field's text and the layout (tests).
void settings_shaders_reset();
