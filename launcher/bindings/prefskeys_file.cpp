#include "launcher/bindings/prefskeys_file.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/text_trim.h"
#include "launcher/bindings/ini_lines.h"

namespace {

const char* const kButtons[kPrefsKeysButtons] = {"up", "down", "left", "right", "a", "b", "start", "select"};
constexpr int32_t kDefaults[kPrefsKeysButtons] = {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,
                                                  SDL_SCANCODE_RIGHT, SDL_SCANCODE_Z, SDL_SCANCODE_X,
                                                  SDL_SCANCODE_RETURN, SDL_SCANCODE_BACKSPACE};

int32_t g_keys[kPrefsKeysButtons];
bool g_loaded = false;

void ensure_loaded(const char* path) {
  if (!g_loaded) prefskeys_load(path);
}

void key_of(int button, char out[32]) { std::snprintf(out, 32, "keyboard.%s.0", kButtons[button]); }

void parse(const std::vector<std::string>& lines) {
  for (std::string raw : lines) {
    char* line = raw.data();
    while (*line == ' ' || *line == '\t') ++line;
    if (*line == '#' || *line == ';') continue;
    char* eq = std::strchr(line, '=');
    if (!eq) continue;
    *eq = '\0';
    const char* key = cfg_line_trim(line);
    const char* value = cfg_line_trim(eq + 1);
    for (int b = 0; b < kPrefsKeysButtons; ++b) {
      char want[32];
      key_of(b, want);
      if (std::strcmp(key, want) != 0) continue;
      if (std::strcmp(value, "none") == 0) {
        g_keys[b] = 0;
      } else if (std::strncmp(value, "key:", 4) == 0) {
        char* end = nullptr;
        const long code = std::strtol(value + 4, &end, 10);
        if (end != value + 4 && *end == '\0') g_keys[b] = int32_t(code);
      }
    }
  }
}

}  // namespace

void prefskeys_load(const char* path) {
  std::memcpy(g_keys, kDefaults, sizeof g_keys);
  g_loaded = true;
  if (!path) return;
  std::vector<std::string> lines;
  if (ini_read_lines(path, &lines) == kIniReadOk) parse(lines);
}

int32_t prefskeys_key_get(const char* path, int button) {
  ensure_loaded(path);
  return (button >= 0 && button < kPrefsKeysButtons) ? g_keys[button] : 0;
}

void prefskeys_key_set(const char* path, int button, int32_t key) {
  if (button < 0 || button >= kPrefsKeysButtons) return;
  ensure_loaded(path);
  g_keys[button] = key;
  if (path) prefskeys_save(path);
}

void prefskeys_reset(const char* path) {
  std::memcpy(g_keys, kDefaults, sizeof g_keys);
  g_loaded = true;
  if (path) prefskeys_save(path);
}

int prefskeys_save(const char* path) {
  if (!path || !*path) return 0;
  std::vector<std::string> lines;
  if (ini_read_lines(path, &lines) == kIniReadFailed) return 0;
  for (int b = 0; b < kPrefsKeysButtons; ++b) {
    char key[32], line[64];
    key_of(b, key);
    if (g_keys[b]) std::snprintf(line, sizeof line, "%s=key:%d", key, int(g_keys[b]));
    else std::snprintf(line, sizeof line, "%s=none", key);
    bool replaced = false;
    for (std::string& l : lines) {
      const char* p = l.c_str();
      while (*p == ' ' || *p == '\t') ++p;
      const size_t n = std::strlen(key);
      if (std::strncmp(p, key, n) != 0) continue;
      p += n;
      while (*p == ' ' || *p == '\t') ++p;
      if (*p != '=') continue;
      l = line;
      replaced = true;
      break;
    }
    if (!replaced) lines.emplace_back(line);
  }
  return ini_write_lines(path, lines);
}

void prefskeys_forget() { g_loaded = false; }
