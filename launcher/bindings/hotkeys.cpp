/*
 * Turns hotkey ids, saved settings and captured keys into text, using one constant table of names
 * and defaults. A caller that wants complete labels runs hotkey_labels_default first and then
 * keymap_read, because a hotkey the section does not mention keeps whatever the labels already
 * held. Nothing is remembered between calls.
 */
#include "launcher/bindings/hotkeys.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/text_trim.h"
#include "launcher/bindings/ini_lines.h"

namespace {

struct HotkeyRow {
  const char* name;
  const char* text;
};

// An id indexes this table directly, so the rows must stay in HotkeyId order.
constexpr HotkeyRow kHotkeys[kHotkeyCount] = {
    {"Fullscreen", "Alt+Return"}, {"Reset", "Ctrl+R"},       {"Pause", "Shift+P"},  {"PauseDimmed", "P"},
    {"Turbo", "Tab"},             {"WindowBigger", ""},      {"WindowSmaller", ""}, {"VolumeUp", "Keypad +"},
    {"VolumeDown", "Keypad -"},   {"DisplayPerf", "F"},      {"ToggleRenderer", "R"}, {"SolarBrighter", ""},
    {"SolarDimmer", ""},          {"SolarLive", ""},         {"Rewind", "F8"},      {"SaveStateMenu", "F7"},
};

// cap must be at least 1, as cap - 1 would otherwise wrap around.
void copy_cut(char* dst, size_t cap, const char* src, size_t n) {
  if (n > cap - 1) n = cap - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

}  // namespace

const char* hotkey_name(int id) { return (id >= 0 && id < kHotkeyCount) ? kHotkeys[id].name : nullptr; }

const char* hotkey_default_text(int id) { return (id >= 0 && id < kHotkeyCount) ? kHotkeys[id].text : ""; }

void hotkey_labels_default(char labels[kHotkeyCount][kHotkeyLabelSize]) {
  for (int i = 0; i < kHotkeyCount; ++i)
    copy_cut(labels[i], kHotkeyLabelSize, kHotkeys[i].text, std::strlen(kHotkeys[i].text));
}

int keymap_read(const char* path, char labels[kHotkeyCount][kHotkeyLabelSize]) {
  std::vector<std::string> lines;
  if (ini_read_lines(path, &lines) != kIniReadOk) return 0;
  ini_each_key(lines, kKeyMapSection, false, [&](const char* key, char* value) {
    // The value is cut at "#" before trimming, so "Ctrl+R # again" becomes "Ctrl+R".
    if (char* hash = std::strchr(value, '#')) *hash = '\0';
    value = cfg_line_trim(value);
    for (int i = 0; i < kHotkeyCount; ++i) {
      if (str_ieq(key, kHotkeys[i].name)) {
        copy_cut(labels[i], kHotkeyLabelSize, value, std::strlen(value));
        break;
      }
    }
    return true;  // a later line for the same hotkey wins
  });
  return 1;
}

void hotkey_text(int32_t keycode, uint16_t mods, char out[kHotkeyTextSize]) {
  out[0] = '\0';
  if (keycode == 0) return;
  const char* name = SDL_GetKeyName(keycode);
  if (!name || !*name) return;
  // Each KMOD mask covers both the left and the right key, so right Ctrl with R also gives
  // "Ctrl+R".
  std::snprintf(out, kHotkeyTextSize, "%s%s%s%s", (mods & KMOD_CTRL) ? "Ctrl+" : "", (mods & KMOD_ALT) ? "Alt+" : "",
                (mods & KMOD_SHIFT) ? "Shift+" : "", name);
}
