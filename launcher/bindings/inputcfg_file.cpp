/*
 * Keeps the keyboard and pad bindings of one controller layout in a table in memory and mirrors it
 * to a text file. The table is filled on first use, with the defaults first and the file's lines
 * laid over them; inputcfg_set and inputcfg_reset change it and write the whole file again. Two
 * flags guard this: one says the table is filled, the other blocks saving after a failed read. The
 * loaded table serves later calls whatever path they pass, until inputcfg_forget or another
 * inputcfg_load.
 */
#include "launcher/bindings/inputcfg_file.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/bindings/ini_lines.h"
#include "launcher/bindings/pad_binds.h"

namespace {

// The position here is the input index used throughout; the default lists in defaults_of follow
// the same order, so a change must be made in all three.
const char* const kInputs[kInputCfgInputs] = {"A",         "B",          "Z",          "START",     "DPAD_UP",
                                              "DPAD_DOWN", "DPAD_LEFT",  "DPAD_RIGHT", "L",         "R",
                                              "C_UP",      "C_DOWN",     "C_LEFT",     "C_RIGHT",   "STICK_UP",
                                              "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};
const char* const kDevices[kInputCfgDevices] = {"kb", "pad"};
// The index is the stored kind number, so reordering these words would change the meaning of
// bindings already held as numbers.
const char* const kKinds[8] = {"none", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};

// The kind selects how code is read: an SDL scancode for kind 1, a button number for 2 and 5, an
// axis number for 3, 4, 6 and 7.
struct Binding {
  int32_t kind;
  int32_t code;
};

constexpr Binding kNone = {0, -1};
Binding K(int32_t sc) { return {1, sc}; }
Binding B(int32_t b) { return {2, b}; }
Binding AP(int32_t a) { return {3, a}; }
Binding AM(int32_t a) { return {4, a}; }

Binding g_table[kInputCfgDevices][kInputCfgInputs][kInputCfgSlots];
bool g_loaded = false;
bool g_unreadable = false;  // the file exists but could not be read: never replace it

void defaults_of(int device, Binding out[kInputCfgInputs][kInputCfgSlots]) {
  for (int i = 0; i < kInputCfgInputs; ++i) out[i][0] = out[i][1] = kNone;
  if (device == 0) {
    const int32_t keys[kInputCfgInputs] = {SDL_SCANCODE_X,     SDL_SCANCODE_Z,    SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RETURN,
                                           SDL_SCANCODE_UP,    SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,   SDL_SCANCODE_RIGHT,
                                           SDL_SCANCODE_Q,     SDL_SCANCODE_E,    SDL_SCANCODE_I,      SDL_SCANCODE_K,
                                           SDL_SCANCODE_J,     SDL_SCANCODE_L,    SDL_SCANCODE_W,      SDL_SCANCODE_S,
                                           SDL_SCANCODE_A,     SDL_SCANCODE_D};
    for (int i = 0; i < kInputCfgInputs; ++i) out[i][0] = K(keys[i]);
    // Slot 1 is empty by default except for Z (Space) and START (keypad Enter); on the pad only Z
    // has a second binding, axis 5.
    out[2][1] = K(SDL_SCANCODE_SPACE);
    out[3][1] = K(SDL_SCANCODE_KP_ENTER);
    return;
  }
  const Binding pad[kInputCfgInputs] = {B(0),  B(1),  AP(4), B(6),  B(11), B(12), B(13), B(14), B(9),
                                        B(10), AM(3), AP(3), AM(2), AP(2), AM(1), AP(1), AM(0), AP(0)};
  for (int i = 0; i < kInputCfgInputs; ++i) out[i][0] = pad[i];
  out[2][1] = AP(5);
}

bool valid(int device, int input, int slot) {
  return device >= 0 && device < kInputCfgDevices && input >= 0 && input < kInputCfgInputs && slot >= 0 &&
         slot < kInputCfgSlots;
}

const char* path_or_default(const char* path) { return (path && *path) ? path : "input.cfg"; }

void ensure_loaded(const char* path) {
  if (!g_loaded) inputcfg_load(path);
}

// "<dev>.<input>.<slot>=<value>"; false for lines to skip.
bool parse_line(const std::string& line, int* device, int* input, int* slot, Binding* b) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  const std::string name = line.substr(0, eq);
  const size_t first = name.find('.');
  const size_t last = name.rfind('.');
  // Two separate dots are needed. "pad.Z.1=axis+:5" gives device 1, input 2, slot 1 and the
  // binding {3, 5}.
  if (first == std::string::npos || first == last) return false;
  const std::string dev = name.substr(0, first);
  *device = dev == "kb" ? 0 : (dev == "pad" ? 1 : -1);
  if (*device < 0) return false;
  const std::string in = name.substr(first + 1, last - first - 1);
  *input = -1;
  for (int i = 0; i < kInputCfgInputs; ++i)
    if (in == kInputs[i]) *input = i;
  if (*input < 0) return false;
  if (std::sscanf(name.c_str() + last + 1, "%d", slot) != 1 || (*slot != 0 && *slot != 1)) return false;
  const std::string value = line.substr(eq + 1);
  if (value == "none") {
    *b = kNone;
    return true;
  }
  const size_t colon = value.find(':');
  if (colon == std::string::npos) return false;
  const std::string word = value.substr(0, colon);
  int kind = -1;
  // The search starts at 1 because "none" is valid only as a whole value; "none:3" is rejected.
  for (int k = 1; k < 8; ++k)
    if (word == kKinds[k]) kind = k;
  if (kind < 0) return false;
  const char* num = value.c_str() + colon + 1;
  char* end = nullptr;
  const long code = std::strtol(num, &end, 10);
  // At least one digit must follow the colon and nothing may come after the number, so "key:" and
  // "key:29x" are both skipped.
  if (end == num || *end != '\0') return false;
  *b = {kind, int32_t(code)};
  return true;
}

}  // namespace

void inputcfg_load(const char* path) {
  // Defaults go in before the file is read, so a missing file, a skipped line or an input without
  // lines leaves them in force.
  defaults_of(0, g_table[0]);
  defaults_of(1, g_table[1]);
  // Set before reading, so a failed read is not repeated on each later call.
  g_loaded = true;
  std::vector<std::string> lines;
  const IniReadResult r = ini_read_lines(path_or_default(path), &lines);
  g_unreadable = r == kIniReadFailed;
  if (r != kIniReadOk) return;
  for (std::string line : lines) {
    if (line.empty() || line[0] == '#') continue;
    int device, input, slot;
    Binding b;
    if (!parse_line(line, &device, &input, &slot, &b)) continue;
    // Line order matters: "kb.Z.0=key:29" also drops the default Space from slot 1, so a slot-1
    // line has to follow its slot-0 line. inputcfg_save writes them in that order.
    g_table[device][input][slot] = b;
    // A slot-0 line starts the input afresh.
    if (slot == 0) g_table[device][input][1] = kNone;
  }
}

void inputcfg_get(const char* path, int device, int input, int slot, int32_t* kind, int32_t* code) {
  // The outputs are set to unbound first, so an index out of range still yields kind 0 and code
  // -1. Either pointer may be null.
  if (kind) *kind = 0;
  if (code) *code = -1;
  ensure_loaded(path);
  if (!valid(device, input, slot)) return;
  if (kind) *kind = g_table[device][input][slot].kind;
  if (code) *code = g_table[device][input][slot].code;
}

void inputcfg_set(const char* path, int device, int input, int slot, int32_t kind, int32_t code) {
  ensure_loaded(path);
  if (!valid(device, input, slot)) return;
  // A kind outside 1..7 unbinds the slot, whatever code came with it; the code itself is stored
  // unchecked.
  g_table[device][input][slot] = (kind <= 0 || kind > 7) ? kNone : Binding{kind, code};
  inputcfg_save(path);
}

void inputcfg_reset(const char* path, int device) {
  ensure_loaded(path);
  if (device < 0 || device >= kInputCfgDevices) return;
  // Only this device's half of the table changes; the save that follows writes the other half as
  // it stands.
  defaults_of(device, g_table[device]);
  inputcfg_save(path);
}

int inputcfg_save(const char* path) {
  // After a failed read the table holds defaults, and writing those would wipe out the bindings
  // still in the file. Changes then live in memory only.
  if (g_unreadable) return 0;
  // The file is rebuilt from this header and the table, so comments or unknown lines added by hand
  // do not survive a save.
  std::vector<std::string> out = {
      "# Controls of the handheld-era console's pad, kept by the launcher.",
      "# The launcher's per-controller rebinding menu manages this file.",
      "# Format: <dev>.<input>.<idx>=<field>; dev kb (keyboard) or pad (controller, shared by all gamepads);",
      "# field key:N, button:N, axis+:N, axis-:N, or none."};
  char line[96];
  for (int d = 0; d < kInputCfgDevices; ++d) {
    Binding defaults[kInputCfgInputs][kInputCfgSlots];
    defaults_of(d, defaults);
    for (int i = 0; i < kInputCfgInputs; ++i) {
      for (int s = 0; s < kInputCfgSlots; ++s) {
        const Binding& b = g_table[d][i][s];
        if (b.kind <= 0 || b.kind > 7) {
          // An unbound slot whose default is bound says so, or the next load
          // would bring the default back.
          if (defaults[i][s].kind == 0) continue;
          std::snprintf(line, sizeof line, "%s.%s.%d=none", kDevices[d], kInputs[i], s);
        } else {
          std::snprintf(line, sizeof line, "%s.%s.%d=%s:%d", kDevices[d], kInputs[i], s, kKinds[b.kind], int(b.code));
        }
        out.emplace_back(line);
      }
    }
  }
  return ini_write_lines(path_or_default(path), out);
}

void inputcfg_label(int32_t kind, int32_t code, char* out, int capacity) {
  if (!out || capacity <= 0) return;
  static const char* const kButtons[15] = {"A",  "B",  "X",  "Y",        "Back",       "Guide",      "Start",      "L3",
                                           "R3", "LB", "RB", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right"};
  static const char* const kAxisPlus[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down", "LT", "RT"};
  // Axes 4 and 5 are triggers with no opposite direction, so both tables name them alike. For a
  // stick the sign matters: axis 1 is "L-Stick Down" for kind 3 and "L-Stick Up" for kind 4.
  static const char* const kAxisMinus[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};
  const size_t cap = size_t(capacity);
  switch (kind) {
    case 1: {
      // The range check keeps a code read from the file inside SDL's scancodes; codes outside it,
      // and keys without a name, show as "Key N".
      const char* name = (code > 0 && code < SDL_NUM_SCANCODES) ? SDL_GetScancodeName(SDL_Scancode(code)) : nullptr;
      if (name && *name) std::snprintf(out, cap, "%s", name);
      else std::snprintf(out, cap, "Key %d", int(code));
      return;
    }
    case 2:
      std::snprintf(out, cap, "%s", (code >= 0 && code < 15) ? kButtons[code] : "Button");
      return;
    case 3:
      std::snprintf(out, cap, "%s", (code >= 0 && code < 6) ? kAxisPlus[code] : "Axis+");
      return;
    case 4:
      std::snprintf(out, cap, "%s", (code >= 0 && code < 6) ? kAxisMinus[code] : "Axis-");
      return;
    case 5:
      std::snprintf(out, cap, "Btn %d", int(code));
      return;
    case 6:
      std::snprintf(out, cap, "Axis %d+", int(code));
      return;
    case 7:
      std::snprintf(out, cap, "Axis %d-", int(code));
      return;
    default:
      // Kind 0 and unknown kinds show an em dash, spelled out as UTF-8 bytes.
      std::snprintf(out, cap, "%s", "\xE2\x80\x94");
  }
}

void input_ini_path(const char* binding_path, char* out, int capacity) {
  path_sibling(path_or_default(binding_path), "input.ini", out, capacity);
}

const char* inputcfg_input_name(int input) { return (input >= 0 && input < kInputCfgInputs) ? kInputs[input] : ""; }

// Drops only the flags; the old table stays until the next get, set or reset loads the file again
// over it.
void inputcfg_forget() {
  g_loaded = false;
  g_unreadable = false;
}
