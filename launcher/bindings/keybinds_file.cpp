/*
 * Keeps one table of keys per player in memory and mirrors it in an ini file. The table is filled
 * with defaults on first use, then overlaid by what keybinds_load finds in the file; setters touch
 * only memory until a save writes both players out in full. Loading also decides the path that
 * later saves use, and records whether the file there was unreadable, in which case saving is
 * refused. The button mask is computed from the same table, so a changed key takes effect there at
 * once.
 */
#include "launcher/bindings/keybinds_file.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/text_trim.h"
#include "launcher/bindings/ini_lines.h"
#include "launcher/bindings/key_names.h"

namespace {

// The position is the button index, shared with kDefaults, the columns of g_keys and kBitButton in
// keybinds_button_mask; an entry moved here must move there too.
const char* const kNames[kKeybindsButtons] = {"a",     "b",    "x",  "y",    "l",     "r",  "start", "select",
                                              "up",    "down", "left", "right", "l2",  "r2", "l3",    "r3"};
constexpr int32_t kDefaults[kKeybindsButtons] = {
    SDL_SCANCODE_X,    SDL_SCANCODE_Z,    SDL_SCANCODE_S,    SDL_SCANCODE_A,      SDL_SCANCODE_C, SDL_SCANCODE_V,
    SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,
    SDL_SCANCODE_RIGHT, SDL_SCANCODE_Q,   SDL_SCANCODE_E,    0,                   0};

int32_t g_keys[kKeybindsPlayers][kKeybindsButtons];
bool g_init = false;
std::string g_path;
// The chosen file exists but could not be read: never replace it.
bool g_unreadable = false;

void init_once() {
  if (g_init) return;
  for (auto& p : g_keys) std::memcpy(p, kDefaults, sizeof kDefaults);
  g_init = true;
}

bool valid(int player, int button) {
  return player >= 0 && player < kKeybindsPlayers && button >= 0 && button < kKeybindsButtons;
}

// Overwrites only the buttons the file names, so the others keep the key they had before. Lines
// under a header other than player1 or player2, or before the first header, are skipped.
void parse(std::vector<std::string>& lines) {
  int player = -1;
  ini_walk(
      lines, true,
      [&](const char* name) { player = str_ieq(name, "player1") ? 0 : (str_ieq(name, "player2") ? 1 : -1); },
      [&](const char* key, const char* value) {
        if (player < 0) return true;
        for (int b = 0; b < kKeybindsButtons; ++b) {
          if (str_ieq(key, kNames[b])) {
            g_keys[player][b] = key_from_file_name(value, false);
            break;
          }
        }
        return true;
      });
}

}  // namespace

void keybinds_load(const char* path_hint) {
  init_once();
  g_path = "keybinds.ini";
  if (path_hint) {
    const char* slash = std::strrchr(path_hint, '/');
    const char* back = std::strrchr(path_hint, '\\');
    // Whichever separator comes last ends the folder, so "cfg\pads/input.ini" gives
    // "cfg\pads/keybinds.ini".
    if (back && (!slash || back > slash)) slash = back;
    if (slash) {
      std::string p(path_hint, size_t(slash - path_hint + 1));
      p += "keybinds.ini";
      if (p.size() <= 511) g_path = p;
    }
  }
  std::vector<std::string> lines;
  const IniReadResult r = ini_read_lines(g_path.c_str(), &lines);
  // Set on every load, before any save can run, so a later load of a readable or missing file
  // lifts the block in keybinds_save.
  g_unreadable = r == kIniReadFailed;
  if (r == kIniReadMissing) {
    keybinds_save();
    return;
  }
  if (r != kIniReadOk) return;
  parse(lines);
  std::printf("[Keybinds] Loaded %s\n", g_path.c_str());
}

int32_t keybinds_key_get(int player, int button) {
  init_once();
  return valid(player, button) ? g_keys[player][button] : 0;
}

void keybinds_key_set(int player, int button, int32_t key) {
  init_once();
  if (valid(player, button)) g_keys[player][button] = key;
}

void keybinds_reset_player(int player) {
  init_once();
  if (player >= 0 && player < kKeybindsPlayers) std::memcpy(g_keys[player], kDefaults, sizeof kDefaults);
}

int keybinds_save_default() {
  if (g_path.empty()) g_path = "keybinds.ini";
  return keybinds_save();
}

int keybinds_save() {
  init_once();
  if (g_unreadable) return 0;
  if (g_path.empty()) g_path = "keybinds.ini";
  std::vector<std::string> out = {
      "# Keyboard bindings. Edit a value and restart the game to apply it.",
      "# Values are SDL key names (Z, X, Return, Up, Left Shift, Space, ...);",
      "# None leaves a button unbound.",
      "# l2, r2, l3 and r3 serve only platforms with deeper button sets and are harmless if unused.",
      "# Both players default to the same keys; that is no conflict unless both players use the keyboard.",
      ""};
  for (int p = 0; p < kKeybindsPlayers; ++p)
    key_lines_append_player(&out, p + 1, kNames, g_keys[p], nullptr, kKeybindsButtons, 7);
  if (!ini_write_lines(g_path.c_str(), out)) return 0;
  std::printf("[Keybinds] Wrote %s\n", g_path.c_str());
  return 1;
}

const char* keybinds_path() { return g_path.c_str(); }

// The returned rows are the live table, not a copy: later setters, resets and loads show through
// the pointer.
const int32_t (*keybinds_table())[kKeybindsButtons] {
  init_once();
  return g_keys;
}

int keybinds_button_count() { return kKeybindsButtons; }

const char* keybinds_button_name(int index) { return (index >= 0 && index < kKeybindsButtons) ? kNames[index] : "?"; }

uint32_t keybinds_button_mask(const uint8_t* state, int state_count, int player) {
  init_once();
  if (!state || player < 0 || player >= kKeybindsPlayers) return 0;
  // Bit n of the mask: the button index it reads.
  static const int kBitButton[12] = {5, 4, 2, 0, 11, 10, 9, 8, 6, 7, 3, 1};
  uint32_t mask = 0;
  for (int bit = 0; bit < 12; ++bit) {
    const int32_t key = g_keys[player][kBitButton[bit]];
    // Key 0 means unbound, and a code at or past state_count has no entry in the array, as with
    // mouse code 513 and 512 entries. With the defaults, bit 0 reads button 5 ("r"), so holding V
    // sets 1.
    if (key > 0 && key < state_count && state[key]) mask |= 1u << bit;
  }
  return mask;
}

void keybinds_forget() {
  // Clearing the flag first makes init_once copy the defaults over the tables again.
  g_init = false;
  g_path.clear();
  g_unreadable = false;
  init_once();
}
