/*
 * Keeps the two players' keys, the camera keys and the light-gun flags in static arrays backed by
 * an ini file. The first getter or key setter loads the file through ensure_loaded; later reads
 * come from memory, and setters change memory and then rewrite the affected lines. A path
 * therefore matters for the first load and for writes: passing another one later does not reload.
 * camkeys_load reads again on each call, and camkeys_forget makes the next access do so.
 */
#include "launcher/bindings/camkeys_file.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/text_trim.h"
#include "launcher/bindings/ini_lines.h"
#include "launcher/bindings/key_names.h"

namespace {

// The position in this table is the button number used by callers, g_keys and kPlayerDefaults, so
// reordering it would remap all three.
const char* const kButtons[kCamKeysButtons] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// Order of a new file's player lines.
constexpr int kWriteOrder[kCamKeysButtons] = {4, 5, 7, 6, 0, 1, 2, 3};
// Shares its order with g_camera, g_camera_held and kCameraDefaults.
const char* const kCamera[kCamKeysCamera] = {"look_up",   "look_down",  "look_left",      "look_right",
                                             "roll_left", "roll_right", "zoom_in",        "zoom_out",
                                             "sprite_smaller", "sprite_larger", "reset", "toggle"};
constexpr int32_t kPlayerDefaults[kCamKeysPlayers][kCamKeysButtons] = {
    {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_Z, SDL_SCANCODE_X,
     SDL_SCANCODE_RETURN, SDL_SCANCODE_BACKSLASH},
    {SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_D, SDL_SCANCODE_K, SDL_SCANCODE_L,
     SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_RSHIFT}};
// Scancodes in kCamera order: the first, 96, belongs to look_up and the last, 98, to toggle.
constexpr int32_t kCameraDefaults[kCamKeysCamera] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};

int32_t g_keys[kCamKeysPlayers][kCamKeysButtons];
int32_t g_camera[kCamKeysCamera];
// Marks the camera keys that the file itself named, so that camkeys_load can tell which lines to
// add.
bool g_camera_held[kCamKeysCamera];
int g_mouse = 1;
int g_crosshair = 1;
bool g_loaded = false;

const char* path_or_default(const char* path) { return (path && *path) ? path : "keybinds.ini"; }

// The path is used only if nothing is loaded yet.
void ensure_loaded(const char* path) {
  if (!g_loaded) camkeys_load(path);
}

// Runs before parsing, so whatever the file leaves out keeps its default.
void set_defaults() {
  std::memcpy(g_keys, kPlayerDefaults, sizeof g_keys);
  std::memcpy(g_camera, kCameraDefaults, sizeof g_camera);
  std::memset(g_camera_held, 0, sizeof g_camera_held);
  g_mouse = g_crosshair = 1;
}

// Sections count from 1: player 0 is written to [player1].
void write_player_line(const char* path, int player, int button) {
  char section[16];
  std::snprintf(section, sizeof section, "player%d", player + 1);
  ini_set_value(path, section, kButtons[button], key_file_name(g_keys[player][button]));
}

void write_camera_line(const char* path, int index) {
  ini_set_value(path, "camera", kCamera[index], key_file_name(g_camera[index]));
}

// Overlays the file's values on the defaults. The current section is remembered between callbacks;
// any unknown one, such as [gamepad1], sets kNone and its keys are skipped. If a key is repeated,
// the last line wins.
void parse(std::vector<std::string>& lines) {
  enum { kNone, kPlayer1, kPlayer2, kLightGun, kCameraSec } sec = kNone;
  ini_walk(
      lines, true,
      [&](const char* name) {
        sec = str_ieq(name, "player1")                ? kPlayer1
              : str_ieq(name, "player2")              ? kPlayer2
              : str_ieq(name, kCamKeysLightGunSection) ? kLightGun
              : str_ieq(name, "camera")               ? kCameraSec
                                                      : kNone;
      },
      [&](const char* key, const char* value) {
        if (sec == kPlayer1 || sec == kPlayer2) {
          for (int b = 0; b < kCamKeysButtons; ++b)
            if (str_ieq(key, kButtons[b])) g_keys[sec == kPlayer1 ? 0 : 1][b] = key_from_file_name(value, false);
        } else if (sec == kCameraSec) {
          for (int c = 0; c < kCamKeysCamera; ++c) {
            if (str_ieq(key, kCamera[c])) {
              g_camera[c] = key_from_file_name(value, false);
              // Set whatever the value decodes to, so a camera key the file mentions is not
              // replaced by its default afterwards.
              g_camera_held[c] = true;
            }
          }
        } else if (sec == kLightGun) {
          // Any value other than these three words turns the flag off, so "on" reads as false. A
          // missing line leaves the flag at its default of 1.
          const bool on =
              std::strlen(value) <= 15 && (str_ieq(value, "true") || str_ieq(value, "1") || str_ieq(value, "yes"));
          if (str_ieq(key, "mouse")) g_mouse = on;
          else if (str_ieq(key, "crosshair")) g_crosshair = on;
        }
        return true;
      });
}

// Writes a complete new file from the values in memory, which are the defaults because
// camkeys_load has just set them. Key names come from the same tables that parse uses, so the file
// reads back to the same bindings.
void create(const char* path) {
  std::vector<std::string> out = {"# Keyboard controls of the vector console's controller.",
                                  "# Edit key names to customize. Use SDL key names.",
                                  "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right",
                                  "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift",
                                  ""};
  // kWriteOrder puts a, b, select and start ahead of the four directions; it changes the line
  // order only, not the button numbers.
  for (int p = 0; p < kCamKeysPlayers; ++p)
    key_lines_append_player(&out, p + 1, kButtons, g_keys[p], kWriteOrder, kCamKeysButtons, 0);
  char line[128];
  std::snprintf(line, sizeof line, "[%s]", kCamKeysLightGunSection);
  out.emplace_back(line);
  out.emplace_back("# The mouse is the light gun (on by default for light-gun games):");
  out.emplace_back("# left click triggers, the pointer aims; false disables it.");
  out.emplace_back(std::string("mouse = ") + (g_mouse ? "true" : "false"));
  out.emplace_back("# Show a crosshair at the aim point (and hide the OS cursor).");
  out.emplace_back(std::string("crosshair = ") + (g_crosshair ? "true" : "false"));
  out.emplace_back();
  out.emplace_back("[camera]");
  out.emplace_back("# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.");
  for (int c = 0; c < kCamKeysCamera; ++c) {
    std::snprintf(line, sizeof line, "%s = %s", kCamera[c], key_file_name(g_camera[c]));
    out.emplace_back(line);
  }
  out.emplace_back();
  out.emplace_back("# Gamepad bindings use SDL game-controller button names;");
  out.emplace_back("# several buttons may be listed, separated by commas. Valid names:");
  out.emplace_back("# a b x y back start guide leftshoulder rightshoulder leftstick rightstick");
  out.emplace_back("# dpup dpdown dpleft dpright, and none to unbind.");
  out.emplace_back("# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.");
  out.emplace_back("# Names are positional: a bottom, b right, x left, y top.");
  out.emplace_back();
  // Fixed text, the same for both pads. Nothing in memory mirrors these sections, and parse skips
  // them.
  for (int p = 1; p <= 2; ++p) {
    std::snprintf(line, sizeof line, "[gamepad%d]", p);
    out.emplace_back(line);
    for (const char* l : {"a = a,b", "b = x,y", "select = back", "start = start", "up = dpup", "down = dpdown",
                          "left = dpleft", "right = dpright", "deadzone = 16000", "analog = true"})
      out.emplace_back(l);
    out.emplace_back();
  }
  ini_write_lines(path, out);
}

}  // namespace

// Always starts from defaults and discards what was in memory.
void camkeys_load(const char* path) {
  path = path_or_default(path);
  set_defaults();
  // Set before reading, so a failed read is not repeated by every getter; the defaults then serve
  // as the loaded state.
  g_loaded = true;
  std::vector<std::string> lines;
  const IniReadResult r = ini_read_lines(path, &lines);
  if (r == kIniReadMissing) {
    create(path);
    return;
  }
  // A file that exists but cannot be read is not replaced with a new one here.
  if (r != kIniReadOk) return;
  parse(lines);
  // An older file gains the camera keys it lacks.
  for (int c = 0; c < kCamKeysCamera; ++c)
    if (!g_camera_held[c]) write_camera_line(path, c);
}

// Out-of-range requests return 0, the unbound code. The label refresh relies on this, as it also
// asks for players beyond the second.
int32_t camkeys_key_get(const char* path, int player, int button) {
  ensure_loaded(path);
  if (player < 0 || player >= kCamKeysPlayers || button < 0 || button >= kCamKeysButtons) return 0;
  return g_keys[player][button];
}

void camkeys_key_set(const char* path, int player, int button, int32_t key) {
  // Loading has to come before the change; otherwise the next access would load the file and reset
  // the arrays over the new value.
  ensure_loaded(path);
  if (player < 0 || player >= kCamKeysPlayers || button < 0 || button >= kCamKeysButtons) return;
  g_keys[player][button] = key;
  write_player_line(path_or_default(path), player, button);
}

void camkeys_reset_player(const char* path, int player) {
  ensure_loaded(path);
  if (player < 0 || player >= kCamKeysPlayers) return;
  // Each button is written with its own ini_set_value call, leaving the other player's lines
  // alone.
  for (int b = 0; b < kCamKeysButtons; ++b) {
    g_keys[player][b] = kPlayerDefaults[player][b];
    write_player_line(path_or_default(path), player, b);
  }
}

// Either output pointer may be null when the caller wants just one flag.
void camkeys_lightgun_get(const char* path, int* mouse, int* crosshair) {
  ensure_loaded(path);
  if (mouse) *mouse = g_mouse;
  if (crosshair) *crosshair = g_crosshair;
}

// Nonzero counts as on. This setter does not load first: if nothing is loaded yet, the next getter
// loads the file and takes the flags from there.
void camkeys_lightgun_set(const char* path, int mouse, int crosshair) {
  g_mouse = mouse ? 1 : 0;
  g_crosshair = crosshair ? 1 : 0;
  path = path_or_default(path);
  ini_set_value(path, kCamKeysLightGunSection, "mouse", g_mouse ? "true" : "false");
  ini_set_value(path, kCamKeysLightGunSection, "crosshair", g_crosshair ? "true" : "false");
}

int32_t camkeys_camera_key_get(const char* path, int index) {
  ensure_loaded(path);
  return (index >= 0 && index < kCamKeysCamera) ? g_camera[index] : 0;
}

// An index outside 0..11 changes neither memory nor file.
void camkeys_camera_key_set(const char* path, int index, int32_t key) {
  ensure_loaded(path);
  if (index < 0 || index >= kCamKeysCamera) return;
  g_camera[index] = key;
  write_camera_line(path_or_default(path), index);
}

// Restores all twelve keys in memory at once, then writes them line by line.
void camkeys_camera_keys_reset(const char* path) {
  ensure_loaded(path);
  std::memcpy(g_camera, kCameraDefaults, sizeof g_camera);
  for (int c = 0; c < kCamKeysCamera; ++c) write_camera_line(path_or_default(path), c);
}

int32_t camkeys_key_from_name(const char* name) { return key_from_fallback_word(name, false); }

// The arrays keep their values until the next access, which reloads from the path it is given.
void camkeys_forget() { g_loaded = false; }
