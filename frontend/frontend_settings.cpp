// The Settings window's drawing: header, the scrolling sections, the
// bottom row and the leave-the-game confirmation.
#include "frontend/frontend_settings.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "frontend/frontend_events.h"
#include "frontend/frontend_rewind.h"
#include "frontend/rewind_buffer.h"
#include "frontend/frontend_shell.h"
#include "frontend/frontend_slots.h"
#include "frontend/frontend_speed.h"
#include "frontend/runtime_prefs.h"
#include "frontend/settings_shaders.h"
#include "frontend/shortcut_bindings.h"
#include "host/host_settings.h"
#include "host/input_pads.h"
#include "platform/imgui_compat.h"
#include "shaders/shader_chain.h"

namespace {

// Draws the Settings window anew each frame: a section reads the live prefs, host settings or
// speed state, shows them as widgets, and passes a change back at once or when a drag ends.
// frontend_settings_window drives this: it empties the table of noted items, lays out a
// full-screen window, runs the sections in a scrolling child, then draws the bottom row and the
// confirmation popup. Widgets note their rectangle right after they are drawn, for lookup by name.
// Leaving the game takes two steps, joined by a pending-confirm value. Last come the flags that
// event routing reads.
constexpr ImGuiSliderFlags kNoTyping = ImGuiSliderFlags_NoInput;

// The items of the last frame (see settings_item_rect); a fixed table, so
// drawing allocates nothing.
struct NotedItem {
  char name[128];  // as long as the longest noted line (the rewind figures)
  SettingsItemRect rect;
};
constexpr int kMaxNotedItems = 384;
NotedItem g_items[kMaxNotedItems];
// Goes back to 0 only when the window is drawn again, so while the window is closed the table
// still describes its last drawn frame.
int g_item_count = 0;

// The rewind buffer's size while its slider is held; -1 when not held.
int g_rewind_mb_work = -1;

// The stored value is the index into its list, so reordering labels changes what saved settings
// mean. The list lengths are passed by hand at the combo calls and must follow a change here.
const char* const kThemeLabels[] = {"Dark", "Light", "Classic"};
const char* const kFastForwardAudioLabels[] = {"Mute", "Normal Pitch", "Sped Up"};
const char* const kFilterLabels[] = {"Nearest", "Linear"};
const char* const kScalingLabels[] = {"Pixel Perfect", "Aspect Fit", "Aspect Fill", "Stretch"};
const char* const kFullscreenLabels[] = {"Off", "Borderless", "Exclusive"};

void heading(const char* text) {
  ImGui::TextDisabled("%s", text);
  settings_note_item(text);
}

// The save callback is optional; with a host that has none, the change lasts only in memory.
void save_host() {
  const FrontendHost* host = frontend_host();
  if (host->save_settings) host->save_settings();
}

bool checkbox(const char* label, bool* value) {
  const bool changed = ImGui::Checkbox(label, value);
  // Must follow the widget directly, because it records the rectangle of ImGui's last item. It
  // draws nothing itself, so a tooltip set after this helper returns still belongs to the
  // checkbox.
  settings_note_item(label);
  if (changed) runtime_prefs_save();
  return changed;
}

// label is the text shown, which may contain the current key binding; name is the fixed text the
// button is noted under, so a lookup keeps working after a rebind. A width of 0 fits the button to
// its text.
bool button(const char* label, const char* name, float width = 0.0f) {
  const bool pressed = ImGui::Button(label, ImVec2(width, 0));
  settings_note_item(name);
  return pressed;
}

// Dear ImGui's Combo opens its list on the current entry; picking that
// entry again changes nothing (and saves nothing).
bool combo(const char* label, int32_t* value, const char* const* items, int count) {
  int v = int(*value);
  const bool picked = ImGui::Combo(label, &v, items, count);
  settings_note_item(label);
  if (!picked || v == int(*value)) return false;
  *value = v;
  // Saving is left to the caller, since some of these values live in the runtime prefs and others
  // in the host settings.
  return true;
}


// A percent slider of the runtime prefs that saves once the drag ends, or
// at once when it changed without being held (keyboard).
void look_slider(const char* label, int32_t* value) {
  int v = int(*value);
  const bool changed = ImGui::SliderInt(label, &v, 0, 100, "%d", kNoTyping);
  settings_note_item(label);
  // Stored during the drag too, so the next frame is already drawn with the new dimming or
  // opacity; only the save waits for the release.
  if (changed) *value = v;
  if ((changed && !ImGui::IsItemActive()) || ImGui::IsItemDeactivatedAfterEdit()) runtime_prefs_save();
}

// One of the two fast-forward speed sliders.
void speed_slider(const char* label, int32_t* stored) {
  // The slider runs over positions, not percents: the stored speed is turned into a position, the
  // position supplies its own display text, and a move is turned back into a stored speed.
  int position = settings_speed_slider_position(*stored);
  const bool changed = ImGui::SliderInt(label, &position, kSettingsSpeedSliderMin, kSettingsSpeedSliderMax,
                                        settings_speed_slider_format(position), kNoTyping);
  settings_note_item(label);
  if (!changed) return;
  const int32_t v = settings_speed_slider_store(position);
  // Compared after the conversion, so a move that ends on the speed already stored writes no file.
  if (v == *stored) return;
  *stored = v;
  runtime_prefs_save();
}

void section_playback(RuntimePrefs& p) {
  FrontendSpeedState& speed = *frontend_speed_state();
  heading("Playback");
  // A base speed of 0 or below is shown as 100, but the stored value stays as it is until the
  // slider is moved. The base speed belongs to the speed state and is not saved here.
  int base = speed.base_speed_percent > 0 ? int(speed.base_speed_percent) : 100;
  if (ImGui::SliderInt("Speed %", &base, 10, 500, "%d", kNoTyping)) speed.base_speed_percent = base;
  settings_note_item("Speed %");
  if (button("Reset Speed", "Reset Speed")) settings_reset_speed(&speed);
  ImGui::SameLine();
  const int32_t effective = frontend_effective_speed_percent();
  // The unlimited speed is a marker value, so it has to be caught before the number is printed as
  // a percent.
  if (effective == kSpeedUnlimited) {
    ImGui::TextDisabled("Effective: Unlimited");
  } else {
    ImGui::TextDisabled("Effective: %d%%", int(effective));
  }
  // The hold is tested first, so with both fast forwards on only the hold is reported.
  if (speed.fast_forward_held) {
    ImGui::TextUnformatted("Fast Forward (Hold) is held.");
  } else if (speed.max_speed_on) {
    ImGui::TextUnformatted("Fast Forward is on.");
  }
  speed_slider("Fast Forward Speed %", &p.speed_max_percent);
  tvx_imgui::SetItemTooltip(
      "Speed while Fast Forward is on; %s turns it on and off.\nUnlimited runs the game as fast as this PC can.",
      shortcut_binding_label(kShortcutToggleMaxSpeed));
  speed_slider("Fast Forward (Hold) Speed %", &p.speed_fast_forward_percent);
  tvx_imgui::SetItemTooltip("Speed while %s is held.\nUnlimited runs the game as fast as this PC can.",
                            shortcut_binding_label(kShortcutFastForward));
  checkbox("Fast-Forward Frame Skip", &p.speed_fast_forward_frameskip);
  tvx_imgui::SetItemTooltip(
      "Above 100%% only as many frames are drawn as the display shows;\nthe game itself still runs every frame.");
  checkbox("Show FPS", &p.diag_show_fps);
  if (combo("Menu Theme", &p.ui_theme, kThemeLabels, 3)) {
    frontend_apply_theme(p.ui_theme);
    runtime_prefs_save();
  }
  checkbox("Pause Game in Menu", &p.ui_pause_in_menu);
  tvx_imgui::SetItemTooltip(
      "Hold the game (and its sound) while this or the Escape menu is open.\nOff, the game keeps running behind the "
      "menu, still without your input.");
  look_slider("Game Dimming %", &p.ui_menu_dim);
  tvx_imgui::SetItemTooltip(
      "How dark the game gets behind a menu. 0 leaves it as it is,\nso a shader preset's effect shows while you tune "
      "it.");
  look_slider("Menu Opacity %", &p.ui_menu_opacity);
  tvx_imgui::SetItemTooltip(
      "How solid the menus' own backgrounds are. Lower it too to\nsee the game through the menu itself.");
}

void section_audio(RuntimePrefs& p) {
  heading("Audio");
  checkbox("Mute", &p.audio_muted);
  HostSettings& hs = *host_settings();
  // Limits only what is shown: a stored volume of 130 appears as 100 and stays 130 until the
  // slider is moved.
  int volume = hs.volume < 0 ? 0 : (hs.volume > 100 ? 100 : int(hs.volume));
  const bool changed = ImGui::SliderInt("Master Volume (%)", &volume, 0, 100, "%d", kNoTyping);
  settings_note_item("Master Volume (%)");
  if (changed) {
    hs.volume = volume;
    const FrontendHost* host = frontend_host();
    // The host hears each step of a drag, so the loudness follows the slider, while the settings
    // are saved once at the end.
    if (host->set_volume) host->set_volume(volume);
  }
  if ((changed && !ImGui::IsItemActive()) || ImGui::IsItemDeactivatedAfterEdit()) save_host();
  if (combo("Fast-Forward Audio", &p.audio_fast_forward, kFastForwardAudioLabels, 3)) runtime_prefs_save();
  tvx_imgui::SetItemTooltip(
      "The sound while the game runs faster than 100%%.\nNormal Pitch drops what cannot be played in time; Sped Up "
      "plays it faster and higher.\nBelow 100%% the sound is muted unless this is Normal Pitch.");
}

void section_look(RuntimePrefs& p) {
  heading("Look");
  HostSettings& hs = *host_settings();
  // A copy reduced to 0 or 1, because the value is used as an index into the two filter labels.
  int32_t filter = hs.linear_filter ? 1 : 0;
  if (combo("Scale Filter", &filter, kFilterLabels, 2)) {
    hs.linear_filter = filter;
    save_host();
  }
  if (combo("Scaling Mode", &p.video_scaling_mode, kScalingLabels, 4)) {
    frontend_update_viewport();
    runtime_prefs_save();
  }
}

void section_savestates(RuntimePrefs& p) {
  FrontendState& s = *frontend_state();
  heading("Savestates");
  // Slots are stored from 0 and shown from 1, so choosing 3 on the slider selects slot 2.
  int slot = int(p.savestate_slot) + 1;
  if (ImGui::SliderInt("Active Slot", &slot, 1, kFrontendSlotCount, "%d", kNoTyping))
    frontend_slot_select(slot - 1);
  settings_note_item("Active Slot");
  char label[96];
  // ImGui builds the widget's identity only from the part after "###", so the button stays the
  // same one when the shortcut text in its label changes.
  std::snprintf(label, sizeof label, "Save State (%s)###save_state", shortcut_binding_label(kShortcutSaveState));
  if (button(label, "Save State")) frontend_slot_save(p.savestate_slot);
  ImGui::SameLine();
  std::snprintf(label, sizeof label, "Load State (%s)###load_state", shortcut_binding_label(kShortcutLoadState));
  if (button(label, "Load State")) frontend_slot_load(p.savestate_slot);
  ImGui::SameLine();
  if (button("Delete Slot", "Delete Slot")) frontend_slot_delete(p.savestate_slot);
  const bool present = frontend_slot_exists(p.savestate_slot);
  ImGui::TextDisabled("Slot %d: %s", int(p.savestate_slot) + 1, present ? "Present" : "Empty");
  // The noted name carries the state, so finding "Slot: Present" by name is enough to learn that
  // the active slot holds a state.
  settings_note_item(present ? "Slot: Present" : "Slot: Empty");
  if (!s.status_text.empty()) {
    ImGui::TextWrapped("%s", s.status_text.c_str());
    settings_note_item("status");
  }
}

void section_notifications(RuntimePrefs& p) {
  heading("Notifications");
  const ImGuiStyle& st = ImGui::GetStyle();
  const float x0 = ImGui::GetCursorPosX();
  // Start of the second column: the width of the "Save/Load" checkbox (box, inner gap and text)
  // plus four item gaps. Both rows use it, so their right-hand checkboxes line up; a longer label
  // in the first column would need this measured from that label.
  const float second = x0 + ImGui::CalcTextSize("Save/Load").x + ImGui::GetFrameHeight() + st.ItemInnerSpacing.x +
                       4.0f * st.ItemSpacing.x;
  checkbox("Save/Load", &p.notify_save_load);
  tvx_imgui::SetItemTooltip("Say on screen when a state is saved or loaded. A failed save or load always shows.");
  ImGui::SameLine(second);
  checkbox("Slot Changes", &p.notify_slot);
  tvx_imgui::SetItemTooltip(
      "Say on screen which state slot the Previous/Next Slot keys picked, and whether it holds a state.");
  checkbox("Rewind", &p.notify_rewind);
  tvx_imgui::SetItemTooltip("Say on screen while rewinding, and when the rewind buffer runs out.");
  ImGui::SameLine(second);
  checkbox("Fast Forward", &p.notify_fast_forward);
  tvx_imgui::SetItemTooltip("Say on screen while either Fast Forward shortcut is on, and at what speed.");
}

// The host's own entries, by kind; entries without a value are skipped.
void section_game_options() {
  const FrontendHost* host = frontend_host();
  if (!host->extra_items || host->extra_item_count == 0) return;
  FrontendState& s = *frontend_state();
  char header[160];
  // The fixed identity after "###" keeps the section's open or closed state when the title in the
  // header differs.
  std::snprintf(header, sizeof header, "%s###game_options", host->title ? s.title.c_str() : "Game");
  const bool open = ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen);
  settings_note_item("Game options");
  if (!open) return;
  // Wraps the help texts at the window's right edge. It comes after the early return for a closed
  // header, so that the matching pop at the end is reached whenever this has run.
  ImGui::PushTextWrapPos(0.0f);
  for (uint64_t i = 0; i < host->extra_item_count; ++i) {
    const SettingsMenuEntry& e = host->extra_items[i];
    int32_t value = 0;
    // The value is read from the host anew each frame. Skipping happens before PushID and
    // BeginDisabled, so no path through the loop leaves one of them open.
    if (!e.key || !host->get_setting || !host->get_setting(e.key, &value)) continue;
    // A choice entry without a list of choices counts as no usable kind and is skipped by the next
    // test.
    const bool choice = e.kind == kMenuEntryChoice && e.choices && e.choice_count > 0;
    if (e.kind != kMenuEntryToggle && e.kind != kMenuEntryRange && !choice) continue;
    const char* label = e.label ? e.label : e.key;
    // Keyed by the setting, so two entries with the same label remain separate widgets.
    ImGui::PushID(e.key);
    // A host without this callback has all its entries enabled.
    const bool enabled = !host->setting_enabled || host->setting_enabled(e.key) != 0;
    ImGui::BeginDisabled(!enabled);
    bool changed = false;
    if (e.kind == kMenuEntryToggle) {
      bool on = value != 0;
      changed = ImGui::Checkbox(label, &on);
      value = on ? 1 : 0;
    } else if (e.kind == kMenuEntryRange) {
      int v = int(value);
      changed = ImGui::SliderInt(label, &v, int(e.minimum), int(e.maximum));
      value = v;
    } else {
      // Choices are numbered from the entry's minimum: with minimum 1, a value of 3 gives index 2,
      // the third choice. The subtraction is done in 64 bits so that it cannot overflow. A value
      // outside the list shows the first choice without being changed.
      const int64_t at = int64_t(value) - e.minimum;
      const int64_t shown = at >= 0 && uint64_t(at) < e.choice_count ? at : 0;
      if (ImGui::BeginCombo(label, e.choices[shown] ? e.choices[shown] : "")) {
        for (uint64_t c = 0; c < e.choice_count; ++c) {
          ImGui::PushID(int(c));
          // Compares with the real value, not with the entry shown. With minimum 1, three choices
          // and a value of 9, the first choice is shown; picking it still stores 1, although it
          // already looked selected.
          if (tvx_imgui::ComboEntry(e.choices[c] ? e.choices[c] : "", int64_t(c) == shown) && value != e.minimum + int32_t(c)) {
            value = e.minimum + int32_t(c);
            changed = true;
          }
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
    }
    settings_note_item(label);
    ImGui::EndDisabled();
    // Sent at once, also during a slider drag. Without a setter the change is dropped, and the
    // next frame shows the host's value again.
    if (changed && host->set_setting) host->set_setting(e.key, value);
    if (e.help && *e.help) ImGui::TextDisabled("%s", e.help);
    ImGui::PopID();
  }
  ImGui::PopTextWrapPos();
}

void section_display() {
  FrontendState& s = *frontend_state();
  HostSettings& hs = *host_settings();
  heading("Display");
  int32_t mode = s.fullscreen_mode;
  if (combo("Fullscreen", &mode, kFullscreenLabels, 3)) {
    frontend_set_fullscreen(mode);
    // Saves the mode the state holds after the call rather than the one picked, so the setting
    // matches the window even if the switch ended in another mode.
    hs.fullscreen = s.fullscreen_mode;
    save_host();
  }
  // Reads the state again, so a switch made just above counts in this frame. While fullscreen,
  // "Window Size" is neither drawn nor noted.
  if (s.fullscreen_mode != 0) {
    ImGui::TextDisabled("Window Size disabled while fullscreen.");
    return;
  }
  int32_t nw = 0, nh = 0;
  settings_native_size(&nw, &nh);
  const int current = hs.window_scale < kWindowScaleMin
                          ? kWindowScaleMin
                          : (hs.window_scale > kWindowScaleMax ? kWindowScaleMax : int(hs.window_scale));
  char preview[48];
  settings_window_size_label(preview, sizeof preview, current, nw, nh);
  if (ImGui::BeginCombo("Window Size", preview)) {
    for (int scale = kWindowScaleMin; scale <= kWindowScaleMax; ++scale) {
      char label[48];
      settings_window_size_label(label, sizeof label, scale, nw, nh);
      if (tvx_imgui::ComboEntry(label, scale == current) && scale != current) {
        // frontend_fit_window takes no argument, so the new scale has to be stored before the
        // call.
        hs.window_scale = scale;
        frontend_fit_window();
        save_host();
      }
    }
    ImGui::EndCombo();
  }
  settings_note_item("Window Size");
}

// The rewind buffer as the holds/room line reads it; zeros without one.
struct RewindFigures {
  uint32_t states;
  size_t used, capacity;
};
RewindFigures rewind_figures() {
  const RewindBuffer* b = frontend_state()->rewind;
  if (!b) return RewindFigures{0, 0, 0};
  return RewindFigures{rewind_buffer_count(b), rewind_buffer_used(b), rewind_buffer_capacity(b)};
}

void section_rewind(RuntimePrefs& p) {
  bool on = p.emulation_rewind;
  // The notifications section has a checkbox labelled "Rewind" in the same scrolling list. The
  // part after "###" gives this one its own identity, and the longer noted name keeps lookups,
  // which return the first match, from mixing the two up.
  const bool changed = ImGui::Checkbox("Rewind###emulation_rewind", &on);
  settings_note_item("Rewind (emulation)");
  if (changed) settings_rewind_set_enabled(on);
  tvx_imgui::SetItemTooltip(
      "Holding %s runs the game backwards through the recent frames kept in memory;\nletting go plays on from there.",
      shortcut_binding_label(kShortcutRewind));
  if (!p.emulation_rewind) return;
  int granularity = int(p.emulation_rewind_granularity);
  if (ImGui::SliderInt("Rewind Frames", &granularity, 1, 32)) {
    p.emulation_rewind_granularity = granularity;
    runtime_prefs_save();
  }
  settings_note_item("Rewind Frames");
  tvx_imgui::SetItemTooltip(
      "Keeps one frame in this many: the buffer reaches back further,\nand rewinding goes back that many frames at a "
      "time.");
  // The slider edits this copy, so the buffer is not resized at each step of a drag. Dragging from
  // 256 to 512 leaves the pref at 256 until the release, when 512 is applied once.
  if (g_rewind_mb_work < 0) g_rewind_mb_work = int(p.emulation_rewind_buffer_mb);
  ImGui::SliderInt("Rewind Buffer (MB)", &g_rewind_mb_work, 16, 2048, "%d", kNoTyping);
  settings_note_item("Rewind Buffer (MB)");
  if (ImGui::IsItemDeactivatedAfterEdit()) settings_rewind_set_buffer_mb(g_rewind_mb_work);
  // Must come after the apply above, which still needs the edited size. Back at -1, the next frame
  // starts again from the pref.
  if (!ImGui::IsItemActive()) g_rewind_mb_work = -1;
  const RewindFigures f = rewind_figures();
  char line[128];
  settings_rewind_line(line, sizeof line, f.states, p.emulation_rewind_granularity,
                       frontend_host()->frames_per_second, f.used, f.capacity, p.emulation_rewind_buffer_mb);
  ImGui::TextUnformatted(line);
  settings_note_item(line);
}

// Draws one capture row per button or shortcut. The device picks the callbacks that read and clear
// a binding; gameplay rows have one slot, shortcut rows kShortcutSlotCount.
void binding_rows(const char* title, int device, bool gameplay) {
  ImGui::TextUnformatted(title);
  if (gameplay) {
    const PlayerInputConfig* cfg = input_config(0);
    // Pad type 1 has 12 buttons; other types, or a missing configuration, get 8.
    const int buttons = cfg && cfg->pad_type == 1 ? 12 : 8;
    for (int i = 0; i < buttons; ++i) {
      // Shortcut rows use the action number itself as row id, so gameplay rows start at their own
      // base to stay apart from them.
      binding_capture_row(pad_button_name(i), kBindingRowGameplayFirst + i, device, 1,
                          device == kCaptureKeyboard ? gameplay_key_get_row : gameplay_button_get_row,
                          device == kCaptureKeyboard ? gameplay_key_clear_row : gameplay_button_clear_row);
    }
    return;
  }
  for (int a = 0; a < kShortcutActionCount; ++a) {
    binding_capture_row(shortcut_action_label(a), a, device, kShortcutSlotCount,
                        device == kCaptureKeyboard ? shortcut_keyboard_get_row : shortcut_controller_get_row,
                        device == kCaptureKeyboard ? shortcut_keyboard_clear_row : shortcut_controller_clear_row);
  }
}

void section_controls() {
  heading("Controls");
  const char* pad = pad_name();
  if (pad && *pad) {
    ImGui::Text("Controller: %s", pad);
  } else {
    ImGui::TextDisabled("No controller detected.");
  }
  binding_rows("Keyboard Gameplay (Player 1)", kCaptureKeyboard, true);
  binding_rows("Controller Gameplay (Player 1)", kCaptureController, true);
  ImGui::TextDisabled("More players, 6-button pads and dead zones are in the launcher's Controllers page.");
  binding_rows("Keyboard Shortcuts", kCaptureKeyboard, false);
  binding_rows("Controller Shortcuts", kCaptureController, false);
  if (binding_capture_active()) {
    ImGui::Separator();
    ImGui::TextUnformatted(binding_capture_waiting_text());
    settings_note_item("waiting");
    if (button("Cancel Capture", "Cancel Capture")) binding_capture_cancel();
  }
  if (button("Reset Shortcuts", "Reset Shortcuts")) settings_reset_shortcuts();
  ImGui::TextDisabled("Shortcuts: fast forward, rewind, save states, overlay, mute, menu, pause.");
}

void section_diagnostics() {
  const FrontendState& s = *frontend_state();
  heading("Diagnostics");
  ImGui::Text("FPS: %.1f  (game %.1f)", ImGui::GetIO().Framerate, frontend_speed_state()->game_fps);
  // The display size stands in when there is no window to ask.
  int ww = int(ImGui::GetIO().DisplaySize.x), wh = int(ImGui::GetIO().DisplaySize.y);
  if (s.window) SDL_GetWindowSize(s.window, &ww, &wh);
  ImGui::Text("Window: %d x %d  -  Viewport: %d x %d", ww, wh, s.viewport.width, s.viewport.height);
  // A chain with fill-window draws over the whole drawable.
  int shown_w = s.viewport.width, shown_h = s.viewport.height;
  if (shader_chain_active() && runtime_prefs()->shader_slang_fill_window) {
    // The display size is in window units; times the framebuffer scale it gives pixels, so a width
    // of 1280 at scale 2 is reported as 2560.
    shown_w = int(ImGui::GetIO().DisplaySize.x * ImGui::GetIO().DisplayFramebufferScale.x);
    shown_h = int(ImGui::GetIO().DisplaySize.y * ImGui::GetIO().DisplayFramebufferScale.y);
  }
  ImGui::Text("Picture: %d x %d (shown as %d x %d)", s.frame_width, s.frame_height, shown_w, shown_h);
  ImGui::Text("Preemptive replays: %llu", (unsigned long long)s.preemptive_replays);
  ImGui::TextDisabled("Toggle menu: %s, or Escape for the main menu.", shortcut_binding_label(kShortcutToggleMenu));
}

void section_advanced(RuntimePrefs& p) {
  ImGui::Separator();
  const bool open = ImGui::CollapsingHeader("Advanced");
  settings_note_item("Advanced");
  // The section starts closed, and while closed none of its items are drawn or noted, so a lookup
  // of "V-Sync", for example, finds nothing.
  if (!open) return;
  section_display();
  checkbox("V-Sync", &p.video_vsync);
  tvx_imgui::SetItemTooltip(
      "Off while the game runs faster than 100%%, so fast forward is not\nheld to the display's refresh rate.");
  checkbox("Show Overlay", &p.diag_show_overlay);
  // Falls back on the host's default through the helper. The pref is written only when the slider
  // moves, so just showing the number does not store the default as the player's choice.
  int frames = int(runtime_prefs_preemptive_frames(p, frontend_host()->default_preemptive_frames));
  frames = frames < 0 ? 0 : (frames > kPreemptiveFramesMax ? kPreemptiveFramesMax : frames);
  if (ImGui::SliderInt("Preemptive Frames", &frames, 0, kPreemptiveFramesMax)) {
    p.emulation_preemptive_frames = frames;
    runtime_prefs_save();
  }
  settings_note_item("Preemptive Frames");
  tvx_imgui::SetItemTooltip(
      "Each input change is replayed into this many past frames, so the game responds this many frames sooner.\nSet "
      "it no higher than the game's own delay, or the first frames of a response are skipped.");
  section_rewind(p);
  section_controls();
  section_diagnostics();
}

// The bottom row and its confirmation popup.
void bottom_row() {
  FrontendState& s = *frontend_state();
  // Has to match the number of buttons drawn below: 4 with the launcher button, otherwise 3.
  const int n = settings_bottom_button_count();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Shares the row equally after taking off the gaps: with 4 buttons, a gap of 10 and 830
  // available, each gets (830 - 30) / 4 = 200.
  const float width = (ImGui::GetContentRegionAvail().x - float(n - 1) * spacing) / float(n);
  if (button("Resume", "Resume", width)) s.settings_window_open = false;
  ImGui::SameLine();
  // Restarting is offered only when a power-on state is held.
  ImGui::BeginDisabled(s.power_on_state.empty());
  if (button("Restart Game", "Restart Game", width)) settings_set_pending_confirm(kSettingsConfirmRestart);
  ImGui::EndDisabled();
  if (n == 4) {
    ImGui::SameLine();
    if (button("Return to Launcher", "Return to Launcher", width)) settings_set_pending_confirm(kSettingsConfirmLauncher);
  }
  ImGui::SameLine();
  if (button("Quit", "Quit", width)) settings_set_pending_confirm(kSettingsConfirmQuit);
}

void confirmation_popup() {
  const int which = settings_pending_confirm();
  if (which == kSettingsConfirmNone) return;
  // Indexed by the pending-confirm value, as is the button text below, so the order must follow
  // those constants; the empty first entries stand for none. All titles share one identity after
  // "###", which is the one the open calls use.
  static const char* const kTitles[] = {"", "Restart the game?###leave_game", "Return to the launcher?###leave_game",
                                        "Quit the game?###leave_game"};
  static const char* const kConfirm[] = {"", "Restart", "Return to Launcher", "Quit"};
  // True only in the frame where a request is pending but the popup is not open yet, so it is
  // opened and centred once.
  const bool opening = !ImGui::IsPopupOpen("###leave_game");
  if (opening) {
    ImGui::OpenPopup("###leave_game");
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(d.x * 0.5f, d.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  }
  if (!ImGui::BeginPopupModal(kTitles[which], nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    // Closed by anything else than its own buttons: nothing is confirmed.
    if (!opening) settings_set_pending_confirm(kSettingsConfirmNone);
    // EndPopup may be called only when the popup was begun, so this path leaves before it.
    return;
  }
  ImGui::TextUnformatted(which == kSettingsConfirmRestart ? "The game starts over from the boot."
                                                          : "Anything the game has not saved is lost.");
  if (button(kConfirm[which], "confirm")) {
    settings_confirm(which);
    ImGui::CloseCurrentPopup();
  } else {
    ImGui::SameLine();
    const bool cancel = button("Cancel", "Cancel");
    // Key repeat is off, so holding Escape counts as one press. Escape and the pad's B button do
    // the same as Cancel.
    if (cancel || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) ||
        frontend_pad_pressed(SDL_CONTROLLER_BUTTON_B)) {
      // The pending value must be cleared along with closing; if it stayed set, the next frame
      // would open the popup again.
      settings_set_pending_confirm(kSettingsConfirmNone);
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::EndPopup();
}

// Just opened (the toggle_menu key or button, or "Advanced settings"): the
// window takes the keyboard and the pad at once, with its first row focused
// and shown so, whatever window or click held ImGui's focus before.
void focus_first_row() {
  // Must run inside the window before its items are drawn, because ImGui answers the focus request
  // with the items submitted afterwards.
  ImGui::SetWindowFocus();
  ImGui::NavInitWindow(ImGui::GetCurrentWindow(), true);
  // ImGui hides the focus frame after mouse use; this shows it even when the window was opened by
  // a click.
  ImGui::GetCurrentContext()->NavDisableHighlight = false;
}

}  // namespace

void settings_note_item(const char* name) {
  // A null name or a full table drops the item silently; the widget itself is still drawn.
  if (!name || g_item_count >= kMaxNotedItems) return;
  NotedItem& item = g_items[g_item_count++];
  // Names are cut to 127 characters, and a cut name no longer matches a lookup by its full text.
  std::snprintf(item.name, sizeof item.name, "%s", name);
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  item.rect = SettingsItemRect{a.x, a.y, b.x, b.y};
}

// Returns the first item noted under the name, so names must differ to be told apart. out may be
// null just to test for presence. Items scrolled out of view are found too, with a rectangle
// outside the visible part of the list.
int settings_item_rect(const char* name, SettingsItemRect* out) {
  for (int i = 0; name && i < g_item_count; ++i) {
    if (std::strcmp(g_items[i].name, name) != 0) continue;
    if (out) *out = g_items[i].rect;
    return 1;
  }
  return 0;
}

int settings_item_count() { return g_item_count; }

void frontend_settings_window() {
  FrontendState& s = *frontend_state();
  RuntimePrefs& p = *runtime_prefs();
  ImGuiIO& io = ImGui::GetIO();
  const float k = io.FontGlobalScale > 0 ? io.FontGlobalScale : 1.0f;
  // Emptied before anything is drawn, so each frame's table holds only that frame's items.
  g_item_count = 0;

  // Percent to an alpha of 0 to 255, rounded: 50 gives 127.5 + 0.5 = 128, and 100 gives 255.
  const int dim = int(255.0f * float(p.ui_menu_dim) / 100.0f + 0.5f);
  // The background list lies behind the windows, so this darkens the game picture and not the
  // menu.
  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), io.DisplaySize, IM_COL32(0, 0, 0, dim));
  ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
  ImGui::SetNextWindowSize(io.DisplaySize, ImGuiCond_Always);
  // Full opacity still lets a little through: 100 gives 0.96 and 50 gives 0.48.
  ImGui::SetNextWindowBgAlpha(float(p.ui_menu_opacity) / 100.0f * 0.96f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(18 * k, 16 * k));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14 * k, 10 * k));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10 * k, 10 * k));
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 18 * k);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin("Settings", nullptr, flags)) {
    // Asked here, before the child begins, because inside it the question would be about the child
    // window.
    const bool appearing = ImGui::IsWindowAppearing();
    if (appearing) focus_first_row();
    ImGui::TextUnformatted(s.title.c_str());
    settings_note_item("title");
    ImGui::SameLine();
    ImGui::TextDisabled("Settings");
    ImGui::Separator();
    // Height kept free under the list for the separator and the bottom row; the negative child
    // height below means all remaining space but this.
    const float reserve = 3.0f * ImGui::GetFrameHeightWithSpacing();
    // Flattened navigation lets the keyboard and pad move between the list and the bottom row as
    // if they were one window.
    if (tvx_imgui::BeginChild("SettingsScroll", ImVec2(0, -reserve), tvx_imgui::ChildFlags_NavFlattened)) {
      // The list keeps its scroll while closed; the focused first row must
      // show (the shader section's own request, further down, wins).
      if (appearing) ImGui::SetScrollY(0.0f);
      section_playback(p);
      section_audio(p);
      section_look(p);
      settings_shaders_section();
      section_savestates(p);
      section_notifications(p);
      section_game_options();
      section_advanced(p);
    }
    // ImGui requires EndChild, and End below, whatever the begin call returned, so both stand
    // outside the conditions.
    ImGui::EndChild();
    ImGui::Separator();
    bottom_row();
    confirmation_popup();
  }
  ImGui::End();
  // Must equal the number of PushStyleVar calls above, or style changes leak into whatever is
  // drawn next.
  ImGui::PopStyleVar(6);

  // For the event routing: whether Escape and the like belong to the window.
  s.settings_text_input = io.WantTextInput || ImGui::GetCurrentContext()->WantTextInputNextFrame == 1;
  // A widget being held or edited counts as an open popup here. Asked after all drawing, so popups
  // opened or closed in this frame are included.
  s.settings_popup_open =
      ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) ||
      ImGui::IsAnyItemActive();
}
