// The launcher's sixteen hotkeys: their names (keys of config.ini's
// [KeyMap] section), their default key texts, the reader of that section
// and the text a captured key with its modifiers is stored as
// ("Ctrl+", "Alt+", "Shift+" in that order, then SDL's key name).
#pragma once
#include <cstdint>

enum HotkeyId : int32_t {
  kHotkeyFullscreen = 0,
  kHotkeyReset,
  kHotkeyPause,
  kHotkeyPauseDimmed,
  kHotkeyTurbo,
  kHotkeyWindowBigger,
  kHotkeyWindowSmaller,
  kHotkeyVolumeUp,
  kHotkeyVolumeDown,
  kHotkeyDisplayPerf,
  kHotkeyToggleRenderer,
  kHotkeySolarBrighter,
  kHotkeySolarDimmer,
  kHotkeySolarLive,
  kHotkeyRewind,
  kHotkeySaveStateMenu,
};
constexpr int kHotkeyCount = 16;
constexpr int kHotkeyLabelSize = 32;  // 31 characters + terminator
constexpr int kHotkeyTextSize = 64;   // 63 characters + terminator
constexpr const char* kKeyMapSection = "KeyMap";

// Name and default text of a hotkey; null / "" outside 0..15.
const char* hotkey_name(int id);
const char* hotkey_default_text(int id);

// The sixteen defaults into labels.
void hotkey_labels_default(char labels[kHotkeyCount][kHotkeyLabelSize]);
// Reads the [KeyMap] section of a config file over labels (a later line for
// the same hotkey wins; an empty value unbinds). 0 when the file cannot be
// read, labels untouched.
int keymap_read(const char* path, char labels[kHotkeyCount][kHotkeyLabelSize]);

// The stored text of a key with SDL modifier bits; empty for keycode 0 or a
// key without an SDL name.
void hotkey_text(int32_t keycode, uint16_t mods, char out[kHotkeyTextSize]);
