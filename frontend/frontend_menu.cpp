// The in-game menu's spec, its entries and the callbacks behind them.
#include "frontend/frontend_menu.h"

#include <cstring>

#include "frontend/frontend_notice.h"
#include "frontend/frontend_script.h"
#include "frontend/frontend_shell.h"
#include "frontend/frontend_slots.h"
#include "frontend/frontend_speed.h"
#include "frontend/runtime_prefs.h"
#include "frontend/shortcut_bindings.h"
#include "host/host_settings.h"
#include "platform/process.h"
#include "shaders/shader_chain.h"

namespace {

// The position in this table is the stored scaling mode, so the order must not change: 2 is Aspect
// Fill. A fifth mode also needs the entry's range and label count, the bounds in
// frontend_menu_item_set and kScalingNames of the notice overlay to grow.
const char* const kScalingLabels[] = {"Pixel Perfect", "Aspect Fit", "Aspect Fill", "Stretch"};

// For entries without choice labels: the last three fields stay empty, so a choice entry is
// written out in full as the scaling mode is. The help text comes last here but fourth in the
// struct.
constexpr SettingsMenuEntry entry(const char* key, const char* category, const char* label, int32_t kind,
                                  int32_t lo, int32_t hi, int32_t step, const char* help) {
  return SettingsMenuEntry{key, category, label, help, kind, lo, hi, step, nullptr, 0, nullptr};
}

// Each key needs its counterpart below: a toggle in pref_flag, another value in both get and set,
// an action in activate. The array length is fixed by kFrontendOwnEntryCount; with fewer rows than
// that, the rest would be zeroed entries with null keys.
const SettingsMenuEntry kOwnEntries[kFrontendOwnEntryCount] = {
    {"tra.scaling_mode", "Graphics", "Scaling mode", "Choose integer pixels, preserve/fill aspect, or stretch.",
     kMenuEntryChoice, 0, 3, 1, kScalingLabels, 4, nullptr},
    entry("tra.shader_preset", "Graphics", "Shader presets", kMenuEntryAction, 0, 0, 0,
          "Pick, build and tune RetroArch .slangp presets."),
    entry("tra.menu_dim", "Display", "Game dimming", kMenuEntryRange, 0, 100, 10,
          "How dark the game gets behind a menu."),
    entry("tra.menu_opacity", "Display", "Menu opacity", kMenuEntryRange, 0, 100, 10,
          "How solid the menus' backgrounds are."),
    entry("tra.state_slot", "System", "State slot", kMenuEntryRange, 1, 10, 1,
          "The slot Save state and Load state use."),
    entry("tra.advanced", "System", "Advanced settings", kMenuEntryAction, 0, 0, 0,
          "Speed, rewind, preemptive frames, controls and shortcuts."),
    entry("tra.pause_in_menu", "System", "Pause in menu", kMenuEntryToggle, 0, 1, 1,
          "Hold the game while a menu is open."),
    entry("tra.restart", "System", "Restart game", kMenuEntryAction, 0, 0, 0, "Back to the boot. Press twice."),
    entry("tra.return_to_launcher", "System", "Return to launcher", kMenuEntryAction, 0, 0, 0,
          "Close the game, open the launcher. Press twice."),
    entry("tra.quit", "System", "Quit game", kMenuEntryAction, 0, 0, 0, "Close the game. Press twice."),
    entry("tra.notify_save_load", "Notifications", "Save and load", kMenuEntryToggle, 0, 1, 1,
          "A state saved or loaded. Failures always show."),
    entry("tra.notify_slot", "Notifications", "State slot", kMenuEntryToggle, 0, 1, 1,
          "The slot picked, and whether it holds a state."),
    entry("tra.notify_rewind", "Notifications", "Rewind", kMenuEntryToggle, 0, 1, 1,
          "Rewinding, and the buffer running out."),
    entry("tra.notify_fast_forward", "Notifications", "Fast forward", kMenuEntryToggle, 0, 1, 1,
          "Fast forward on, and its speed."),
};

bool is(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The host's own extra entries, found by exact key.
bool host_key(const char* key) {
  // Get, set and enabled ask this before their own keys, so a host entry that reuses a frontend
  // key takes that key over. Items with a null key never match, and a null table counts as empty.
  const FrontendHost* h = frontend_host();
  for (uint64_t i = 0; h->extra_items && i < h->extra_item_count; ++i)
    if (h->extra_items[i].key && std::strcmp(h->extra_items[i].key, key) == 0) return true;
  return false;
}

// A runtime pref that is a plain flag, by key; null when the key is none.
bool* pref_flag(const char* key) {
  // Returns a pointer into the live prefs, so get and set share this one list and cannot disagree
  // about which keys are flags.
  RuntimePrefs& p = *runtime_prefs();
  if (is(key, "tra.pause_in_menu")) return &p.ui_pause_in_menu;
  if (is(key, "tra.notify_save_load")) return &p.notify_save_load;
  if (is(key, "tra.notify_slot")) return &p.notify_slot;
  if (is(key, "tra.notify_rewind")) return &p.notify_rewind;
  if (is(key, "tra.notify_fast_forward")) return &p.notify_fast_forward;
  return nullptr;
}

void close_menu() { settings_menu_close(frontend_state()->menu); }

}  // namespace

int frontend_menu_build() {
  FrontendState& s = *frontend_state();
  // The old menu was handed a pointer into menu_entries, which the assign below may reallocate, so
  // it goes first.
  frontend_menu_destroy();
  // Own entries come first, the host's after them. The copies are shallow: the key, label and help
  // strings of the host's items remain the host's and have to outlive the menu.
  s.menu_entries.assign(kOwnEntries, kOwnEntries + kFrontendOwnEntryCount);
  const FrontendHost* host = frontend_host();
  for (uint64_t i = 0; host->extra_items && i < host->extra_item_count; ++i)
    s.menu_entries.push_back(host->extra_items[i]);
  SettingsMenuSpec spec{};
  spec.title = s.title.c_str();
  spec.subtitle = "Runtime settings";
  spec.user = nullptr;
  spec.get = frontend_menu_item_get;
  spec.set = frontend_menu_item_set;
  spec.activate = frontend_menu_item_activate;
  spec.enabled = frontend_menu_item_enabled;
  spec.changed = frontend_menu_item_changed;
  spec.open_changed = frontend_menu_open_changed;
  spec.platform_id = s.platform_id.c_str();
  spec.accept_hint = "A / Enter";
  spec.back_hint = "B / Esc";
  spec.layout_flags = 0;
  spec.capabilities = kFrontendMenuCapabilities;
  spec.view_mode_mask = 0;
  spec.max_window_scale = kWindowScaleMax;
  // Taken only after the last push_back, since growing the vector can move its storage. From here
  // on menu_entries must not change without a rebuild.
  spec.extra_entries = s.menu_entries.data();
  spec.extra_entry_count = s.menu_entries.size();
  s.menu = settings_menu_build(&spec);
  return s.menu ? 1 : 0;
}

void frontend_menu_destroy() {
  FrontendState& s = *frontend_state();
  SettingsMenu* menu = s.menu;
  s.menu = nullptr;  // the close it reports must not reach a half-destroyed menu
  settings_menu_destroy(menu);
  // Cleared by hand, because frontend_sync_menu_state would also count an open Settings window as
  // active.
  s.menu_active = false;
}

// Answers 1 with the value written, 0 for a null argument or an unknown key. Some values are
// converted on the way: audio.enabled is the inverse of audio_muted, and the slot is stored from 0
// but shown from 1, so a stored 2 reads as 3.
int frontend_menu_item_get(void*, const char* key, int32_t* value) {
  if (!key || !value) return 0;
  const FrontendHost* host = frontend_host();
  if (host_key(key)) return host->get_setting ? host->get_setting(key, value) : 0;
  const FrontendState& s = *frontend_state();
  const RuntimePrefs& p = *runtime_prefs();
  const HostSettings& hs = *host_settings();
  if (bool* flag = pref_flag(key)) {
    *value = *flag ? 1 : 0;
  } else if (is(key, "display.fullscreen")) {
    *value = s.fullscreen_mode;
  } else if (is(key, "display.window_scale")) {
    *value = clamp(hs.window_scale, kWindowScaleMin, kWindowScaleMax);
  } else if (is(key, "graphics.linear_filter")) {
    *value = hs.linear_filter ? 1 : 0;
  } else if (is(key, "audio.enabled")) {
    *value = p.audio_muted ? 0 : 1;
  } else if (is(key, "audio.volume")) {
    *value = hs.volume;
  } else if (is(key, "tra.scaling_mode")) {
    *value = p.video_scaling_mode;
  } else if (is(key, "tra.menu_dim")) {
    *value = p.ui_menu_dim;
  } else if (is(key, "tra.menu_opacity")) {
    *value = p.ui_menu_opacity;
  } else if (is(key, "tra.state_slot")) {
    *value = p.savestate_slot + 1;
  } else {
    // Action entries such as tra.quit end here too: they have no value to show.
    return 0;
  }
  return 1;
}

// Out-of-range values are pulled into range, not refused: volume 130 is stored as 100, and slot 0
// becomes 1 and selects index 0. Nothing is saved here; that is left to
// frontend_menu_item_changed.
int frontend_menu_item_set(void*, const char* key, int32_t v) {
  if (!key) return 0;
  const FrontendHost* host = frontend_host();
  if (host_key(key)) return host->set_setting ? host->set_setting(key, v) : 0;
  FrontendState& s = *frontend_state();
  RuntimePrefs& p = *runtime_prefs();
  HostSettings& hs = *host_settings();
  if (bool* flag = pref_flag(key)) {
    *flag = v != 0;
  } else if (is(key, "display.fullscreen")) {
    frontend_set_fullscreen(v);
    // Takes the mode the state holds after the switch, not v, so the setting agrees with what get
    // reports.
    hs.fullscreen = s.fullscreen_mode;
  } else if (is(key, "display.window_scale")) {
    hs.window_scale = clamp(v, kWindowScaleMin, kWindowScaleMax);
    // In fullscreen, or before there is a window, the new scale is only stored.
    if (s.window && s.fullscreen_mode == 0) frontend_fit_window();
  } else if (is(key, "graphics.linear_filter")) {
    hs.linear_filter = v != 0 ? 1 : 0;
  } else if (is(key, "audio.enabled")) {
    p.audio_muted = v == 0;
  } else if (is(key, "audio.volume")) {
    hs.volume = clamp(v, 0, 100);
    if (host->set_volume) host->set_volume(hs.volume);
  } else if (is(key, "tra.scaling_mode")) {
    // Keeps the mode a valid index into the label table: 7 becomes 3, -2 becomes 0.
    p.video_scaling_mode = v >= 4 ? 3 : (v < 1 ? 0 : v);
    frontend_update_viewport();
  } else if (is(key, "tra.menu_dim")) {
    p.ui_menu_dim = clamp(v, 0, 100);
  } else if (is(key, "tra.menu_opacity")) {
    p.ui_menu_opacity = clamp(v, 0, 100);
  } else if (is(key, "tra.state_slot")) {
    // The selection posts its own notice; answering 0 keeps it in the status line.
    frontend_slot_select(clamp(v, 1, kFrontendSlotCount) - 1);
    return 0;
  } else {
    return 0;
  }
  return 1;
}

// Anything not named here counts as enabled, a null key included.
int frontend_menu_item_enabled(void*, const char* key) {
  if (!key) return 1;
  const FrontendHost* host = frontend_host();
  if (host_key(key)) return host->setting_enabled ? host->setting_enabled(key) : 1;
  const FrontendState& s = *frontend_state();
  if (is(key, "display.window_scale")) return s.fullscreen_mode == 0 ? 1 : 0;
  // The chain's output is drawn unfiltered: the setting has no effect then.
  if (is(key, "graphics.linear_filter")) return shader_chain_active() ? 0 : 1;
  // Restart depends on the power-on state; activate tests it again before raising
  // restart_requested.
  if (is(key, "tra.restart")) return s.power_on_state.empty() ? 0 : 1;
  if (is(key, "tra.return_to_launcher")) return host->launcher_available && process_can_relaunch() == 1 ? 1 : 0;
  return 1;
}

// Answers 1 when an action went through. Saving and loading answer 0 whatever their outcome, as do
// an unknown key and a first press that still waits for its confirmation.
int frontend_menu_item_activate(void*, const char* key) {
  if (!key) return 0;
  FrontendState& s = *frontend_state();
  if (is(key, "system.resume")) {
    close_menu();
    return 1;
  }
  if (is(key, "system.save_state")) {
    frontend_slot_save(runtime_prefs()->savestate_slot);
    return 0;
  }
  if (is(key, "system.load_state")) {
    frontend_slot_load(runtime_prefs()->savestate_slot);
    return 0;
  }
  if (is(key, "tra.advanced") || is(key, "tra.shader_preset")) {
    close_menu();
    s.settings_window_open = true;
    s.settings_window_shaders = is(key, "tra.shader_preset");
    // If the close above was reported through open_changed, menu_active went false before
    // settings_window_open was set; this call makes it true again.
    frontend_sync_menu_state();
    return 1;
  }
  if (is(key, "tra.restart")) {
    // The first press leaves here with the menu still open, so the message can stand in its status
    // line.
    if (!frontend_confirm_twice(key, "Press again to restart")) return 0;
    // Cleared before close_menu, so that a sync caused by the close already finds both windows
    // shut.
    s.settings_window_open = false;
    s.restart_requested = !s.power_on_state.empty();
    close_menu();
    return 1;
  }
  if (is(key, "tra.return_to_launcher")) {
    if (!frontend_confirm_twice(key, "Press again for the launcher")) return 0;
    frontend_request_relaunch();
    return 1;
  }
  if (is(key, "tra.quit")) {
    if (!frontend_confirm_twice(key, "Press again to quit")) return 0;
    frontend_request_quit();
    return 1;
  }
  return 0;
}

// Values live in two stores, the runtime prefs and the host's settings, and an entry may belong to
// either, so both are saved.
void frontend_menu_item_changed(void*) {
  runtime_prefs_save();
  const FrontendHost* host = frontend_host();
  if (host->save_settings) host->save_settings();
}

// The reported open value is ignored: with the Settings window open the frontend stays active even
// when the menu closes, so the state is worked out afresh.
void frontend_menu_open_changed(void*, int) { frontend_sync_menu_state(); }

void frontend_sync_menu_state() {
  FrontendState& s = *frontend_state();
  const bool active = (s.menu && settings_menu_is_open(s.menu)) || s.settings_window_open;
  // Only a real change goes further. Without this, every repeated call would drop shortcuts that
  // are being held.
  if (active == s.menu_active) return;
  s.menu_active = active;
  // Presses that began before the change must not fire or keep holding after it.
  shortcut_held_clear(shortcut_held_state());
  frontend_speed_state()->fast_forward_held = false;
  // The text input and popup flags go with the windows that just closed. release_wait is raised on
  // closing only, never on opening.
  if (!active) {
    s.settings_text_input = false;
    s.settings_popup_open = false;
    s.release_wait = true;
  }
  const FrontendHost* host = frontend_host();
  // Runs on opening and on closing alike, but only when the menu pauses the game.
  if (runtime_prefs()->ui_pause_in_menu && host->clear_audio) host->clear_audio();
}

// Everything is closed first, so a target other than the three known ones simply leaves both
// windows shut. The flags are reset before close_menu for the same reason as in the restart
// action.
void frontend_menu_show(int target) {
  FrontendState& s = *frontend_state();
  s.settings_window_open = false;
  s.settings_window_shaders = false;
  close_menu();
  if (target == kScriptMenuMain) {
    settings_menu_open(s.menu);
  } else if (target == kScriptMenuSettings || target == kScriptMenuShaders) {
    s.settings_window_open = true;
    s.settings_window_shaders = target == kScriptMenuShaders;
  }
  // Opening the Settings window is just a flag and reports nothing by itself, so the sync has to
  // be called here.
  frontend_sync_menu_state();
}
