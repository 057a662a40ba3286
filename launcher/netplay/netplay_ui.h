// Small drawing helpers the netplay mode, sign-in, host and room dialogs
// share, the clock their timers read, and a trace of what they drew.
//
// The clock is Dear ImGui's frame clock in the program; tests hand in their
// own so the five-second, ten-second and thirty-second waits can be stepped
// without sleeping. The trace is off (null) in the program and costs one
// pointer test per item; tests switch it on to read back each text, button
// and field the dialogs drew, with its rectangle and whether it was disabled.
#pragma once
#include <string>
#include <vector>

#include "platform/imgui_compat.h"

struct LauncherColor;

// Seconds on the clock the netplay timers read.
double netplay_ui_now();
// Test hook: a clock function replaces Dear ImGui's; null restores it.
void netplay_ui_set_clock(double (*clock)());

struct NetplayUiItem {
  std::string text;  // shown text, or the id of a field / checkbox / combo
  ImRect rect;
  bool disabled = false;
};
struct NetplayUiTrace {
  std::vector<NetplayUiItem> items;
  // First item whose text equals `text` (null when none).
  const NetplayUiItem* find(const std::string& text) const {
    for (const NetplayUiItem& i : items)
      if (i.text == text) return &i;
    return nullptr;
  }
  bool has(const std::string& text) const { return find(text) != nullptr; }
  // First item whose text contains `part`.
  const NetplayUiItem* find_part(const std::string& part) const {
    for (const NetplayUiItem& i : items)
      if (i.text.find(part) != std::string::npos) return &i;
    return nullptr;
  }
};
// Test hook: records every item drawn through the helpers below; null stops.
void netplay_ui_trace(NetplayUiTrace* trace);
// Records the last item under `text` (used after fields, combos, checkboxes).
void netplay_ui_note(const char* text);

ImVec4 netplay_ui_vec(const LauncherColor& c);
// A text line in a colour.
void netplay_ui_text(const LauncherColor& c, const char* text);
// A text wrapped `wrap` pixels from the cursor, in a colour.
void netplay_ui_wrapped(const LauncherColor& c, float wrap, const char* text);
// A button; true when pressed.
bool netplay_ui_button(const char* label, ImVec2 size);
// Opens the popup `title` centred on the main viewport while `open` is set
// and the popup is not open yet. With `wait_for_others` it waits while
// another popup of the same level is open: opening one there would close
// that one, and two such dialogs would close each other every frame.
void netplay_ui_open_centred(const char* title, bool open, bool wait_for_others = false);
// Another popup than `title` is open at the current level.
bool netplay_ui_other_popup_open(const char* title);
