// Event routing and the shortcut actions' effects.
#include "frontend/frontend_events.h"

#include <SDL.h>

#include "frontend/frontend_menu.h"
#include "frontend/frontend_notice.h"
#include "frontend/frontend_script.h"
#include "frontend/frontend_shell.h"
#include "frontend/frontend_slots.h"
#include "frontend/frontend_speed.h"
#include "frontend/runtime_prefs.h"
#include "frontend/shortcut_bindings.h"
#include "host/host_settings.h"
#include "host/input_pads.h"
#include "platform/imgui_compat.h"
#include "platform/imgui_key_feed.h"

namespace {

FrontendKeyboardStateFn g_keyboard_state = nullptr;
bool g_pad_nav_held = false;

// settings_menu_input code of a menu key; -1 for any other key.
int menu_key_code(int scancode) {
  switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_SPACE: return kSettingsMenuInputAccept;
    case SDL_SCANCODE_ESCAPE: return kSettingsMenuInputBack;
    case SDL_SCANCODE_UP: return kSettingsMenuInputUp;
    case SDL_SCANCODE_DOWN: return kSettingsMenuInputDown;
    case SDL_SCANCODE_LEFT: return kSettingsMenuInputLeft;
    case SDL_SCANCODE_RIGHT: return kSettingsMenuInputRight;
    default: return -1;
  }
}

// settings_menu_input code of a menu button; -1 for any other button.
int menu_button_code(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return kSettingsMenuInputAccept;
    case SDL_CONTROLLER_BUTTON_B: return kSettingsMenuInputBack;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return kSettingsMenuInputUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return kSettingsMenuInputDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return kSettingsMenuInputLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return kSettingsMenuInputRight;
    default: return -1;
  }
}

bool is_key(const SDL_Event& e) { return e.type == SDL_KEYDOWN || e.type == SDL_KEYUP; }
bool is_button(const SDL_Event& e) { return e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP; }

// The event matches one of toggle_menu's bindings: a key down (not a
// repeat) of a keyboard slot, or a button down of a controller slot.
bool is_toggle_menu_press(const SDL_Event& e) {
  const RuntimePrefs& p = *runtime_prefs();
  for (int slot = 0; slot < kShortcutSlotCount; ++slot) {
    const InputBinding k = p.keyboard[kShortcutToggleMenu][slot];
    const InputBinding b = p.controller[kShortcutToggleMenu][slot];
    if (e.type == SDL_KEYDOWN && !e.key.repeat && k.kind == kBindingKey && k.code == e.key.keysym.scancode)
      return true;
    if (e.type == SDL_CONTROLLERBUTTONDOWN && b.kind == kBindingButton && b.code == e.cbutton.button) return true;
  }
  return false;
}

void close_both(FrontendState& s) {
  s.settings_window_open = false;
  settings_menu_close(s.menu);
}

// Step 4: the in-game menu and the Settings window. 1 consumed, 0 passed
// to the host, -1 go on.
int route_menu(FrontendState& s, const SDL_Event& e) {
  SettingsMenu* menu = s.menu;
  const bool menu_open = settings_menu_is_open(menu) != 0;
  if ((menu_open || s.settings_window_open) && !s.settings_text_input && is_toggle_menu_press(e)) {
    close_both(s);
    return 1;
  }
  const bool escape = e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE;
  const bool pad_b = e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.button == SDL_CONTROLLER_BUTTON_B;
  if ((escape || pad_b) && s.settings_window_open && !menu_open) {
    // Back from the Settings window to the menu, unless the window itself
    // needs the press (a text field or popup) or a capture waits for it.
    const bool repeat = escape && e.key.repeat;
    if (!repeat && !s.settings_text_input && !s.settings_popup_open && !binding_capture_active()) {
      s.settings_window_open = false;
      settings_menu_open(menu);
    }
    return 1;
  }
  if (is_key(e)) {
    if (menu_open && settings_menu_is_editing_text(menu)) return 1;
    const bool down = e.type == SDL_KEYDOWN;
    const int code = menu_key_code(e.key.keysym.scancode);
    if (menu_open) {
      if (code >= 0) settings_menu_input(menu, code, down, e.key.repeat != 0);
      return 1;
    }
    if (code == kSettingsMenuInputBack) {
      if (down && !e.key.repeat && !s.settings_window_open) settings_menu_open(menu);
      return 1;
    }
    return -1;
  }
  if (is_button(e)) {
    const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
    const int button = e.cbutton.button;
    if (button == SDL_CONTROLLER_BUTTON_GUIDE) {
      if (down) {
        if (menu_open) {
          settings_menu_close(menu);
        } else {
          s.settings_window_open = false;
          settings_menu_open(menu);
        }
      }
      return 1;
    }
    if (menu_open) {
      const int code = menu_button_code(button);
      if (code >= 0) settings_menu_input(menu, code, down, 0);
      return 1;
    }
    return -1;
  }
  return -1;
}

bool is_input_event(uint32_t type) {
  switch (type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: return true;
    default: return false;
  }
}

void pause_effect(FrontendState& s, bool paused) {
  s.paused = paused;
  s.frame_advance_count = 0;
  s.held_mask = 0;
  s.held_frames = 0;
  const FrontendHost* host = frontend_host();
  if (host->clear_audio) host->clear_audio();
}

}  // namespace

int frontend_handle_event_inner(const SDL_Event* event) {
  if (!event) return 0;
  FrontendState& s = *frontend_state();
  const SDL_Event& e = *event;
  if (e.type == SDL_QUIT) return 0;
  if (e.type == SDL_WINDOWEVENT) {
    if (e.window.event == SDL_WINDOWEVENT_RESIZED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
      frontend_update_viewport();
    return 0;
  }
  if (binding_capture_handle_event(event)) return 1;
  if (s.menu) {
    const int routed = route_menu(s, e);
    if (routed >= 0) return routed;
  }
  if (frontend_menu_is_open()) return is_input_event(e.type) ? 1 : 0;

  if (e.type == SDL_KEYDOWN && !e.key.repeat) {
    const int sc = e.key.keysym.scancode;
    if (sc == SDL_SCANCODE_F11 || (sc == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT))) {
      const int mode = s.fullscreen_mode != 0 ? 0 : (host_settings()->fullscreen == 2 ? 2 : 1);
      frontend_set_fullscreen(mode);
      // The pads read the whole keyboard, where Return is a button.
      input_keyboard_hold_back(sc);
      return 1;
    }
  }
  const RuntimePrefs& p = *runtime_prefs();
  if (shortcut_held_apply_event(shortcut_held_state(), p.keyboard, p.controller, event)) frontend_run_shortcuts();
  return 0;
}

int frontend_handle_event(const SDL_Event* event) {
  FrontendState& s = *frontend_state();
  if (!s.initialised || !event) return 0;
  if (s.imgui_ready && ImGui::GetCurrentContext() && frontend_event_reaches_imgui(event))
    frontend_imgui_event(event);
  frontend_note_pad_event(event);
  const int consumed = frontend_handle_event_inner(event);
  frontend_sync_menu_state();
  return consumed;
}

void frontend_run_shortcuts() {
  ShortcutHeldState* held = shortcut_held_state();
  const uint32_t fire = shortcut_held_evaluate(held, frontend_script_forced(frontend_script()));
  for (int a = 0; a < kShortcutActionCount; ++a)
    if (fire & (1u << a)) frontend_shortcut_effect(a);
  frontend_speed_state()->fast_forward_held = shortcut_held_fast_forward(*held);
}

void frontend_shortcut_effect(int action) {
  FrontendState& s = *frontend_state();
  RuntimePrefs& p = *runtime_prefs();
  switch (action) {
    case kShortcutFastForward:
    case kShortcutRewind:
      // Hold actions: they act through the held flags, not on the press.
      break;
    case kShortcutToggleMaxSpeed: {
      FrontendSpeedState& speed = *frontend_speed_state();
      speed.max_speed_on = !speed.max_speed_on;
      break;
    }
    case kShortcutSaveState: frontend_slot_save(p.savestate_slot); break;
    case kShortcutLoadState: frontend_slot_load(p.savestate_slot); break;
    case kShortcutPreviousStateSlot: frontend_slot_select(p.savestate_slot - 1); break;
    case kShortcutNextStateSlot: frontend_slot_select(p.savestate_slot + 1); break;
    case kShortcutToggleOverlay:
      p.diag_show_overlay = !p.diag_show_overlay;
      runtime_prefs_save();
      break;
    case kShortcutToggleMute: {
      const bool was_muted = p.audio_muted;
      p.audio_muted = !was_muted;
      frontend_notice(was_muted ? "Audio unmuted." : "Audio muted.", true);
      runtime_prefs_save();
      break;
    }
    case kShortcutToggleMenu: s.settings_window_open = !s.settings_window_open; break;
    case kShortcutPause: pause_effect(s, !s.paused); break;
    case kShortcutFrameAdvance:
      if (s.paused) {
        ++s.frame_advance_count;
      } else {
        pause_effect(s, true);
      }
      break;
    default: break;
  }
}

void frontend_note_pad_event(const SDL_Event* event) {
  if (!event || event->type != SDL_CONTROLLERBUTTONDOWN) return;
  const int button = event->cbutton.button;
  if (button >= 0 && button < 32) frontend_state()->pad_pressed |= 1u << button;
}

bool frontend_pad_pressed(int button) {
  return button >= 0 && button < 32 && (frontend_state()->pad_pressed & (1u << button)) != 0;
}

void frontend_pad_pressed_clear() { frontend_state()->pad_pressed = 0; }

bool frontend_event_reaches_imgui(const SDL_Event* event) {
  if (!event) return false;
  return !binding_capture_active() || imgui_key_feed_capture_passes(event);
}

namespace {
ImguiKeyFeed g_imgui_keys{};
}  // namespace

void frontend_imgui_event(const SDL_Event* event) { imgui_key_feed_event(&g_imgui_keys, event); }
void frontend_imgui_frame_done() { imgui_key_feed_end_frame(&g_imgui_keys); }
void frontend_imgui_keys_reset() { imgui_key_feed_reset(&g_imgui_keys); }

void frontend_hold_pad_nav() {
  if (!ImGui::GetCurrentContext()) return;
  ImGuiIO& io = ImGui::GetIO();
  bool any = false;
  for (float v : io.NavInputs) any = any || v > 0.0f;
  if (binding_capture_active()) {
    g_pad_nav_held = true;
  } else if (!any) {
    g_pad_nav_held = false;
  }
  if (g_pad_nav_held)
    for (float& v : io.NavInputs) v = 0.0f;
}

void frontend_set_keyboard_state(FrontendKeyboardStateFn fn) { g_keyboard_state = fn; }

const uint8_t* frontend_keyboard_state(int* count) {
  if (g_keyboard_state) return g_keyboard_state(count);
  return SDL_GetKeyboardState(count);
}
