#include "launcher/bindings/altkeys_file.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/text_trim.h"
#include "launcher/bindings/ini_lines.h"
#include "launcher/bindings/key_names.h"

namespace {

const char* const kActions[kAltKeysActions] = {
    "up", "down", "left", "right", "triangle", "circle", "cross", "square", "l1", "l2", "r1", "r2",
    "l3", "r3", "start", "select", "ls_up", "ls_down", "ls_left", "ls_right", "rs_up", "rs_down", "rs_left", "rs_right"};

constexpr int32_t kDefaults[kAltKeysActions] = {
    SDL_SCANCODE_UP,   SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,  SDL_SCANCODE_RIGHT,  SDL_SCANCODE_A,      SDL_SCANCODE_S,
    SDL_SCANCODE_X,    SDL_SCANCODE_Z,    SDL_SCANCODE_Q,     SDL_SCANCODE_E,      SDL_SCANCODE_W,      SDL_SCANCODE_R,
    SDL_SCANCODE_T,    SDL_SCANCODE_Y,    SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_UP,    SDL_SCANCODE_DOWN,
    SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, 0,                 0,                   0,                   0};

// Lines naming one of these mark a file of the current layout.
bool is_marker_action(int a) { return a == 4 || a == 5 || a == 6 || a == 7 || a == 8 || a == 10 || a >= 16; }

int32_t g_keys[kAltKeysPlayers][kAltKeysActions][2];
bool g_loaded = false;
// The file exists but could not be read: never replace it.
bool g_unreadable = false;

bool valid(int player, int action) {
  return player >= 0 && player < kAltKeysPlayers && action >= 0 && action < kAltKeysActions;
}

void ensure_loaded(const char* path) {
  if (!g_loaded) altkeys_load(path);
}

void default_primaries(int p) {
  for (int a = 0; a < kAltKeysActions; ++a) g_keys[p][a][0] = kDefaults[a];
}

}  // namespace

void altkeys_defaults() {
  for (int p = 0; p < kAltKeysPlayers; ++p) {
    default_primaries(p);
    for (int a = 0; a < kAltKeysActions; ++a) g_keys[p][a][1] = 0;
  }
}

int32_t altkeys_key_from_name(const char* name) { return key_from_fallback_word(name, true); }

void altkeys_load(const char* path) {
  altkeys_defaults();
  g_loaded = true;
  if (!path || !*path) path = "keybinds.ini";
  std::vector<std::string> lines;
  const IniReadResult r = ini_read_lines(path, &lines);
  g_unreadable = r == kIniReadFailed;
  if (r == kIniReadMissing) {
    altkeys_save(path);
    return;
  }
  if (r != kIniReadOk) return;
  int player = -1;
  int markers = 0;
  ini_walk(
      lines, true,
      [&](const char* name) {
        int n = 0;
        char tail = 0;
        player = (std::sscanf(name, "player%d%c", &n, &tail) == 1 && n >= 1 && n <= kAltKeysPlayers) ? n - 1 : -1;
      },
      [&](const char* key, char* value) {
        int action = -1;
        for (int a = 0; a < kAltKeysActions; ++a)
          if (str_ieq(key, kActions[a])) action = a;
        if (player < 0 || action < 0) return true;
        char* alt = std::strchr(value, ',');
        if (alt) *alt++ = '\0';
        g_keys[player][action][0] = key_from_file_name(cfg_line_trim(value), true);
        g_keys[player][action][1] = alt ? key_from_file_name(cfg_line_trim(alt), true) : 0;
        if (is_marker_action(action)) ++markers;
        return true;
      });
  if (markers == 0) {
    altkeys_defaults();
    altkeys_save(path);
    return;
  }
  for (int p = 0; p < kAltKeysPlayers; ++p) {
    bool any = false;
    for (int a = 0; a < kAltKeysActions; ++a) any = any || g_keys[p][a][0] != 0;
    if (!any) default_primaries(p);
  }
}

int32_t altkeys_key_get(const char* path, int player, int action) { return altkeys_slot_get(path, player, action, 0); }

int32_t altkeys_slot_get(const char* path, int player, int action, int slot) {
  ensure_loaded(path);
  if (!valid(player, action)) return 0;
  return g_keys[player][action][slot == 1 ? 1 : 0];
}

void altkeys_clear_conflicts(int player, int action, int slot, int32_t key) {
  if (key == 0 || !valid(player, action)) return;
  for (int a = 0; a < kAltKeysActions; ++a)
    for (int s = 0; s < 2; ++s)
      if (!(a == action && s == slot) && g_keys[player][a][s] == key) g_keys[player][a][s] = 0;
}

void altkeys_key_set(const char* path, int player, int action, int32_t key) {
  altkeys_slot_set(path, player, action, 0, key);
}

void altkeys_slot_set(const char* path, int player, int action, int slot, int32_t key) {
  ensure_loaded(path);
  if (!valid(player, action)) return;
  slot = slot == 1 ? 1 : 0;
  altkeys_clear_conflicts(player, action, slot, key);
  g_keys[player][action][slot] = key;
  altkeys_save(path);
}

int altkeys_flush(const char* path) { return altkeys_save(path); }

void altkeys_reset_player(const char* path, int player) {
  ensure_loaded(path);
  if (player < 0 || player >= kAltKeysPlayers) return;
  default_primaries(player);
  for (int a = 0; a < kAltKeysActions; ++a) g_keys[player][a][1] = 0;
  altkeys_save(path);
}

int altkeys_save(const char* path) {
  if (g_unreadable) return 0;
  if (!path || !*path) path = "keybinds.ini";
  std::vector<std::string> out = {
      "# Keyboard bindings of the disc console's analogue pad, players 1 to 5.",
      "# The launcher writes this file in the format of the game runtime's own keyboard file;",
      "# the runtime reads it too and regenerates it when it is missing.",
      "# Edit a value and restart the game, or rebind live on the launcher's controls page.",
      "# Values are SDL key names (a second name after a comma is the alternate key); None leaves an input unbound.",
      ""};
  char line[160];
  for (int p = 0; p < kAltKeysPlayers; ++p) {
    std::snprintf(line, sizeof line, "[player%d]", p + 1);
    out.emplace_back(line);
    for (int a = 0; a < kAltKeysActions; ++a) {
      if (g_keys[p][a][1] != 0) {
        // key_file_name may hand back SDL's shared buffer: copy the first name.
        std::string primary = key_file_name(g_keys[p][a][0]);
        std::snprintf(line, sizeof line, "%-9s = %s, %s", kActions[a], primary.c_str(), key_file_name(g_keys[p][a][1]));
      } else {
        std::snprintf(line, sizeof line, "%-9s = %s", kActions[a], key_file_name(g_keys[p][a][0]));
      }
      out.emplace_back(line);
    }
    out.emplace_back();
  }
  return ini_write_lines(path, out);
}

void altkeys_forget() {
  g_loaded = false;
  g_unreadable = false;
}
