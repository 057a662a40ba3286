/*
 * Connects the software menu and the frontend to the host's settings, window, audio and save
 * files. Both interfaces address a setting by its string key: host_setting_get reads it, and
 * host_setting_set stores the new value and applies it at once. The two fill functions hand out
 * records of callbacks, through which the interfaces come back here to change settings, save or
 * load a state and write the settings file. The current slot, the widescreen entries and the
 * settings path are process-wide state shared by these functions, and the records point into some
 * of it, so that storage has to stay in place.
 */
#include "host/frontend_host.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "chips/audio_out.h"
#include "core/game_spec.h"
#include "core/view_mod.h"
#include "host/host_run_frontend.h"
#include "host/host_settings.h"
#include "host/host_settings_paths.h"
#include "host/host_tick.h"
#include "host/host_video.h"
#include "host/input_pads.h"
#include "host/save_files.h"
#include "platform/file_atomic.h"

namespace {

constexpr int kNativeWidth = 320;
constexpr int kSlotMin = 1;
constexpr int kSlotMax = 9;

// Fallback texts, in use until the view mod's record replaces them; the position in this array is
// the value of mods.widescreen.aspect, so "21:9" is 2.
const char* const kDefaultAspectLabels[4] = {"Adaptive", "16:9", "21:9", "32:9"};

// The two widescreen-mod entries; host_publish_aspect_choices rewrites their
// texts and choices from the view mod's own record.
const SettingsMenuEntry kWidescreenDefaults[2] = {
    {"mods.widescreen.enabled", "Mods", "Widescreen",
     "Opt-in custom scene renderer with expanded objects and screen-anchored HUD.", kMenuEntryToggle, 0, 1, 1,
     nullptr, 0, 0},
    {"mods.widescreen.aspect", "Mods", "Aspect ratio", "Adaptive follows the whole window without a 32:9 cap.",
     kMenuEntryChoice, 0, 3, 1, kDefaultAspectLabels, 4, 0},
};

const SettingsMenuEntry kStateEntries[3] = {
    {"states.slot", "Save states", "Slot", "Separate from campaign files. Shift+F1..F9 saves; F1..F9 loads.",
     kMenuEntryRange, kSlotMin, kSlotMax, 1, nullptr, 0, 0},
    {"states.save", "Save states", "Save state",
     "Capture the next completed gameplay tick in this slot (overwrites its previous quickstate).",
     kMenuEntryAction, 0, 0, 0, nullptr, 0, 0},
    {"states.load", "Save states", "Load state",
     "Restore this build's quickstate. Character/mod/video setup must match. Unsaved gameplay is replaced.",
     kMenuEntryAction, 0, 0, 0, nullptr, 0, 0},
};

// Working copies of the defaults, since publishing overwrites their texts and choices;
// host_frontend_reset copies the defaults back.
SettingsMenuEntry g_ws_entries[2] = {kWidescreenDefaults[0], kWidescreenDefaults[1]};
// Room for exactly the two widescreen entries plus the three state entries; another entry in
// either group needs a larger array, as host_menu_extra_entries does not check the bound.
SettingsMenuEntry g_extra[5];
// Held here and not in HostSettings, so it starts at 1 in each run. The setter keeps it within
// kSlotMin..kSlotMax, and the state file name and thumbnail both follow it.
int32_t g_slot = 1;
// Empty means "not decided yet": host_frontend_settings_path then builds the default.
char g_settings_path[600];

const ViewModOps* view_ops() { return game_spec()->view_mod; }

// The game spec's save-refusal text now, or null.
const char* refusal_text() {
  const GameSpec* spec = game_spec();
  if (!spec->refusal_text) return nullptr;
  const char* text = spec->refusal_text();
  // An empty text counts as no refusal, so callers only have to test for null.
  return text && text[0] ? text : nullptr;
}

HostContext* as_context(void* context) { return static_cast<HostContext*>(context); }

int clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool window_fullscreen(SDL_Window* window) {
  // SDL's desktop fullscreen flag includes the SDL_WINDOW_FULLSCREEN bit, so this one test catches
  // both fullscreen modes.
  return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

// 320 s by s lines of the game's height, unless the window is fullscreen.
void resize_for_scale(SDL_Window* window, int scale) {
  if (!window || window_fullscreen(window)) return;
  // Clamped here as well because apply_mod_settings passes the stored scale unchecked. A scale of
  // 3, if within the limits, gives a window 960 wide and three times the game's height.
  const int s = clamp(scale, kWindowScaleMin, kWindowScaleMax);
  SDL_SetWindowSize(window, kNativeWidth * s, s * host_game_height());
}

// After either widescreen-mod key: hand the mode to the view mod and size
// the window for its picture.
int apply_mod_settings(HostContext* ctx) {
  const ViewModOps* ops = view_ops();
  const HostViewMod host_ops{ops->set_mode, nullptr};
  view_mod_apply_settings(&host_ops);
  // Drops a request left behind by display.view_mode, which raises it for modes 1 and 2.
  host_ws_set_request(0);
  if (ops->height && ctx) resize_for_scale(ctx->window, host_settings()->window_scale);
  return 1;
}

bool is(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

// "native_save_<slot>.bin", resolved against the data folder by the save
// files.
void slot_file(char out[32]) { std::snprintf(out, 32, "native_save_%d.bin", g_slot); }

void close_menu(HostContext* ctx) {
  if (ctx && ctx->menu) settings_menu_close(ctx->menu);
}

// `what` names the save in its failure line, which gives the file (and a
// link's target) and the reason.
void save_to_file(const char* what) {
  const char* path = host_frontend_settings_path();
  if (!path[0]) {
    std::fprintf(stderr, "[NOTE] Could not save %s: no settings file path\n", what);
    return;
  }
  // A kept settings file was named by the writer, once per run.
  if (!host_settings_save(path) && !atomic_file_error_told(errno))
    std::fprintf(stderr, "[NOTE] Could not save %s to %s\n", what, atomic_file_failure());
}

}  // namespace

// ---- settings by key ------------------------------------------------------------------------

int host_setting_get(void* context, const char* key, int32_t* value) {
  if (!key || !value) return 0;
  HostContext* ctx = as_context(context);
  const HostSettings* s = host_settings();
  const ViewModOps* ops = view_ops();
  if (is(key, "display.fullscreen")) {
    *value = s->fullscreen;
  } else if (is(key, "display.window_scale")) {
    *value = s->window_scale;
  } else if (is(key, "display.view_mode")) {
    *value = ctx ? ctx->view_mode : 0;
  } else if (is(key, "graphics.linear_filter")) {
    *value = s->linear_filter;
  } else if (is(key, "audio.volume")) {
    *value = s->volume;
  } else if (is(key, "mods.widescreen.enabled")) {
    *value = (ops && ops->enabled && ops->enabled()) ? 1 : 0;
  } else if (is(key, "mods.widescreen.aspect")) {
    *value = s->ws_aspect;
  } else if (is(key, "states.slot")) {
    *value = g_slot;
  } else {
    // An unknown key leaves *value untouched, so the caller must look at the result first.
    return 0;
  }
  return 1;
}

int host_setting_set(void* context, const char* key, int32_t value) {
  if (!key) return 0;
  HostContext* ctx = as_context(context);
  SDL_Window* window = ctx ? ctx->window : nullptr;
  HostSettings* s = host_settings();
  const ViewModOps* ops = view_ops();
  if (is(key, "display.fullscreen")) {
    // Only the three modes exist; anything else is windowed, as the window shows.
    s->fullscreen = (value == 1 || value == 2) ? value : 0;
    // Without a window the mode is only stored.
    if (window) {
      // Mode 2 is SDL's real fullscreen, which may change the display mode; mode 1 covers the
      // desktop at its present resolution.
      const Uint32 mode = s->fullscreen == 2   ? Uint32(SDL_WINDOW_FULLSCREEN)
                          : s->fullscreen == 1 ? Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP)
                                               : 0u;
      SDL_SetWindowFullscreen(window, mode);
    }
    return 1;
  }
  if (is(key, "display.window_scale")) {
    s->window_scale = clamp(value, kWindowScaleMin, kWindowScaleMax);
    // In fullscreen this does nothing, but the scale has been stored by then.
    resize_for_scale(window, s->window_scale);
    return 1;
  }
  if (is(key, "display.view_mode")) {
    // Out-of-range values are pulled in, so 7 acts as 2. Mode 0 clears the host request and sets
    // the view mod to "off"; mode 1 raises the request with 8 cells and keeps the mod "off"; mode
    // 2 raises the request and sets the mod to "fit".
    const int v = clamp(value, 0, 2);
    if (ctx) ctx->view_mode = v;
    host_ws_set_request(v != 0);
    if (ops && ops->set_mode) ops->set_mode(v == 2 ? "fit" : "off");
    if (v == 1) host_ws_set_cells(8);
    return 1;
  }
  if (is(key, "graphics.linear_filter")) {
    s->linear_filter = value != 0;
    SDL_Texture* texture = ctx ? ctx->texture : nullptr;
    // The update mode follows the filter only when SDL accepted the new scale mode, so the two
    // stay in step. With no texture, or on failure, the setting alone changes.
    if (texture &&
        SDL_SetTextureScaleMode(texture, s->linear_filter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest) == 0)
      host_video_set_whole_texture_update(s->linear_filter);
    return 1;
  }
  if (is(key, "audio.volume")) {
    s->volume = clamp(value, 0, 100);
    audio_set_volume(s->volume);
    return 1;
  }
  if (is(key, "mods.widescreen.enabled")) {
    // Refused before anything is stored; apply_mod_settings also relies on this check, as it uses
    // the view mod without testing it.
    if (!ops) return 0;
    s->ws_mod_enabled = value != 0;
    return apply_mod_settings(ctx);
  }
  if (is(key, "mods.widescreen.aspect")) {
    // An unknown choice is refused, not clamped: with an aspect_count() of 4, values 0 to 3 pass
    // and 4 leaves the old aspect in force.
    if (!ops || value < 0 || value >= aspect_count()) return 0;
    s->ws_aspect = value;
    return apply_mod_settings(ctx);
  }
  if (is(key, "states.slot")) {
    // Refused rather than clamped, so that a wrong number, such as 10, cannot make a later save
    // overwrite slot 9.
    if (value < kSlotMin || value > kSlotMax) return 0;
    g_slot = value;
    return 1;
  }
  return 0;
}

int host_get_setting(const char* key, int32_t* value) { return host_setting_get(host_context(), key, value); }

int host_set_setting(const char* key, int32_t value) {
  // A refused key or value returns before the file is written. After that the result is 1 even
  // when writing fails, since save_to_file only reports the failure on stderr.
  if (!host_setting_set(host_context(), key, value)) return 0;
  host_save_runtime_settings(nullptr);
  return 1;
}

int host_state_slot() { return g_slot; }

// ---- the software menu's actions -------------------------------------------------------------

int host_menu_action(void* context, const char* key) {
  if (!key) return 0;
  HostContext* ctx = as_context(context);
  if (is(key, "system.resume")) {
    close_menu(ctx);
    return 1;
  }
  // The state entries act on the current slot's own-backend file, the same
  // file as the slot hotkeys and the slot picker.
  const bool save = is(key, "states.save");
  // Any other key is turned away here, so below this line "not save" means load.
  if (!save && !is(key, "states.load")) return 0;
  char path[32];
  slot_file(path);
  const int result = save ? state_save_file(path) : state_load_file(path);
  // On failure the menu stays open and the slot's thumbnail is left alone; the thumbnail is
  // written only after its state was saved.
  if (result) {
    if (save) slot_write_thumbnail_checked(g_slot);
    close_menu(ctx);
  }
  return result;
}

// ---- menu entries and the frontend record ---------------------------------------------------

void host_publish_aspect_choices() {
  const HostViewModOptions* o = view_mod_aspects();
  // Without a record the entries keep what they held before.
  if (!o) return;
  SettingsMenuEntry& enabled = g_ws_entries[0];
  SettingsMenuEntry& aspect = g_ws_entries[1];
  if (o->title) enabled.label = o->title;
  if (o->description) enabled.help = o->description;
  if (o->option_label) aspect.label = o->option_label;
  if (o->option_description) aspect.help = o->option_description;
  // The labels are not copied: the entry points at the record's own array, which must outlive it.
  aspect.choices = o->labels;
  aspect.choice_count = uint64_t(o->choice_count);
  // Choices count from 0, so 4 labels give a maximum of 3.
  aspect.maximum = o->choice_count - 1;
}

const SettingsMenuEntry* host_menu_extra_entries(int with_states, uint64_t* count) {
  uint64_t n = 0;
  // The aspect texts are published first because the next lines copy the entries by value; a later
  // publish does not reach g_extra until this function runs again.
  if (view_ops()) {
    host_publish_aspect_choices();
    g_extra[n++] = g_ws_entries[0];
    g_extra[n++] = g_ws_entries[1];
  }
  // The refusal is asked for on each call, so the state entries can come and go between two fills
  // of the menu.
  if (with_states && !refusal_text())
    for (const SettingsMenuEntry& e : kStateEntries) g_extra[n++] = e;
  if (count) *count = n;
  // Points at static storage that the next call overwrites.
  return n ? g_extra : nullptr;
}

void host_menu_spec_fill(SettingsMenuSpec* out, HostContext* context) {
  if (!out) return;
  *out = SettingsMenuSpec{};
  const GameSpec* spec = game_spec();
  out->title = spec->title;
  out->subtitle = "Tralven runtime settings";
  out->user = context;
  out->get = host_setting_get;
  out->set = host_setting_set;
  out->activate = host_menu_action;
  out->changed = host_save_runtime_settings;
  out->platform_id = "tralven";
  const uint64_t standard = kMenuCapFullscreen | kMenuCapWindowScale | kMenuCapLinearFilter | kMenuCapAudioVolume |
                            kMenuCapResume;
  // The plain view mode item is offered only to games without a view mod; the others get the
  // widescreen entries instead.
  out->capabilities = spec->view_mod ? standard : (standard | kMenuCapViewMode);
  out->view_mode_mask = 0x7;
  out->extra_entries = host_menu_extra_entries(1, &out->extra_entry_count);
}

void host_frontend_fill(FrontendHost* out) {
  if (!out) return;
  *out = FrontendHost{};
  const GameSpec* spec = game_spec();
  const bool mod = spec->view_mod != nullptr;
  out->title = spec->title;
  out->state_stem = spec->game_id;
  out->platform_id = "tralven";
  out->frames_per_second = kFrontendFramesPerSecond;
  out->default_preemptive_frames = 1;
  if (mod) {
    // The frontend keeps pointing at these two; they stay put for the run.
    host_publish_aspect_choices();
    out->extra_items = g_ws_entries;
    out->extra_item_count = 2;
  }
  // Without a view mod there are no extra items, and the frontend gets no access by key either.
  out->get_setting = mod ? host_get_setting : nullptr;
  out->set_setting = mod ? host_set_setting : nullptr;
  out->setting_enabled = nullptr;
  out->get_native_size = host_get_native_size;
  out->run_tick = host_run_tick;
  out->save_state_file = host_save_state_file;
  out->load_state_file = host_load_state_file;
  out->save_refused_text = spec->save_hint;
  out->after_state_load = host_after_state_load;
  out->set_audio_running = audio_set_running;
  out->set_volume = host_set_volume;
  out->clear_audio = audio_reset;
  out->save_settings = host_save_settings;
  out->handle_event = pad_handle_event;
  out->launcher_available = 1;
}

// ---- view mode operations nothing in the program calls --------------------------------------

int host_set_widescreen_flag(int flag) {
  host_ws_set_request(flag != 0);
  return flag != 0;
}

int host_apply_view_mode(const char* name, int width, int height) {
  HostContext* ctx = host_context();
  if (!ctx->renderer || width < 0 || height < 0 || width > 65535 || height > 65535) return 0;
  // Both sizes or neither: 0 by 0 keeps the window as it is, while 640 by 0 is refused.
  if ((width == 0) != (height == 0)) return 0;
  const ViewModOps* ops = view_ops();
  if (name && name[0]) {
    // A name the view mod rejects ends the call before the window, the request or the stored mode
    // is touched. A null or empty name skips this and keeps the mod's current mode.
    if (!ops || !ops->set_mode || !ops->set_mode(name)) return 0;
  }
  if (width && ctx->window) SDL_SetWindowSize(ctx->window, width, height);
  host_ws_set_request(0);
  // Read back from the view mod, not derived from the name. It cannot be 1, the mode that rests on
  // the request just cleared.
  ctx->view_mode = (ops && ops->enabled && ops->enabled()) ? 2 : 0;
  return 1;
}

// ---- other callbacks ------------------------------------------------------------------------------

void host_get_native_size(int32_t* width, int32_t* height) {
  if (width) *width = kNativeWidth;
  if (height) *height = host_game_height();
}

int host_after_state_load() {
  audio_reset();
  return 0;
}

void host_set_volume(int percent) { audio_set_volume(percent); }

// Writes the same file as host_save_runtime_settings; only the wording of a failure differs.
void host_save_settings() { save_to_file("settings.ini"); }

void host_save_runtime_settings(void*) { save_to_file("runtime settings.ini"); }

void host_frontend_set_settings_path(const char* path) {
  // Cleared first, so a null path or one of 600 characters or more brings back the default path.
  g_settings_path[0] = 0;
  if (path && std::strlen(path) < sizeof g_settings_path) std::snprintf(g_settings_path, sizeof g_settings_path, "%s", path);
}

const char* host_frontend_settings_path() {
  if (!g_settings_path[0]) {
    // Joined without a separator, so the data folder has to end with one. The result is kept, and
    // a folder that changes later is not noticed until the path is reset.
    const int n = std::snprintf(g_settings_path, sizeof g_settings_path, "%ssettings.ini", host_data_folder());
    // snprintf returns the length it needed, so 600 or more means the name was cut. It is emptied
    // so that save_to_file reports a missing path instead of writing to a truncated one.
    if (n < 0 || size_t(n) >= sizeof g_settings_path) g_settings_path[0] = 0;
  }
  return g_settings_path;
}

// Leaves g_extra alone, because host_menu_extra_entries refills it on each call, and does not
// touch the values in HostSettings.
void host_frontend_reset() {
  g_slot = 1;
  g_ws_entries[0] = kWidescreenDefaults[0];
  g_ws_entries[1] = kWidescreenDefaults[1];
  g_settings_path[0] = 0;
}
