// The host's persistent settings: HostSettings and the four players'
// PlayerInputConfig, the text file settings.ini they live in (shared with the
// launcher, which edits it too), the one-line rom-<id>.cfg that remembers the
// last ROM, and the aspect list of the game's view mod.
#pragma once
#include "core/view_mod.h"
#include <cstddef>
#include <cstdint>

#include "host/input_pads.h"  // the players' PlayerInputConfig

struct HostSettings {
  int32_t window_scale;       // [video] window_scale, 1..8
  int32_t fullscreen;         // 0 windowed, 1 desktop fullscreen, 2 exclusive
  int32_t linear_filter;
  int32_t widescreen;         // column widescreen
  int32_t widescreen_cells;
  int32_t ws_mod_enabled;     // [mods.widescreen] enabled
  int32_t ws_aspect;          // index into the aspect list
  int32_t volume;             // percent
  int32_t skip_launcher;
  int32_t rewind_enabled;
  int32_t rewind_depth;
  int32_t rewind_interval;
};

constexpr int32_t kWindowScaleMin = 1;
constexpr int32_t kWindowScaleMax = 8;

// The labels and choices of the game's view mod as the host shows them.
using HostViewModOptions = ViewModOptions;


// What the host needs of the game's view mod: its set-mode operation (1 when
// the name was accepted) and its labels.
struct HostViewMod {
  int (*set_mode)(const char* name);
  const HostViewModOptions* options;
};

// The process-wide instance.
HostSettings* host_settings();

void host_settings_defaults();
void host_settings_defaults_into(HostSettings* s);

// Reads settings.ini over the current values (keys absent from the file, and
// values that hold no number, keep them). Numbers outside a setting's range
// load as the nearest end of it (volume 0..100, rewind depth and interval as
// the rewind ring takes them, deadzone 0..100, flags 0..1). 0 when the file
// cannot be opened. A file that is there but cannot be read is marked kept
// (atomic_file_keep, told once): the settings stay as they were and no save
// writes the path while it names anything.
int host_settings_load(const char* path);
int host_settings_load_into(const char* path, HostSettings* s, PlayerInputConfig players[kInputPlayers]);
// Writes the whole file atomically; 1 on success, 0 when nothing was replaced.
int host_settings_save(const char* path);
int host_settings_save_from(const char* path, const HostSettings* s,
                            const PlayerInputConfig players[kInputPlayers]);

// The view mod's options record is remembered when it has 1 to 4 choices;
// null (or anything else) forgets it.
void view_mod_register(const HostViewMod* ops);
const HostViewModOptions* view_mod_aspects();
int aspect_count();
// The entry's value; out of range gives the first entry.
const char* aspect_name(int index);
// Exact match, -1 when none; the built-in list also accepts "adaptive" as 0.
int aspect_index(const char* name);
// Hands the mode to the view mod: "off" while the widescreen mod is disabled,
// else the current aspect name.
void view_mod_apply_settings(const HostViewMod* ops);

// First line of the file, trimmed; 1 when not empty. A line longer than the
// buffer is refused rather than cut, so a cut path can never name another file.
int rom_cfg_read(const char* path, char* buffer, size_t size);
// Writes the text and "\n" when the text is not empty; failures are silent.
void rom_cfg_write(const char* path, const char* text);

// The text of a pad source as settings.ini holds it: "button:N",
// "axis:N:+" / "axis:N:-", or "none" for anything else.
void pad_binding_text(const PadBinding& b, char* out, size_t size);

// Skips leading blanks and tabs and cuts trailing blanks, tabs, CR and LF,
// in place; returns the first kept character.
char* ini_trim(char* text);
