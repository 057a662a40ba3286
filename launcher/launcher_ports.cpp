/*
 * Edits the launcher model in place for the controller and binding pages. Out-of-range ports and
 * players are clamped, while unknown actions, buttons and ids are refused. A capture start records
 * in the shared BindCaptureState which binding is wanted; the store functions later write the
 * incoming code to that binding, and the capture stays active until it is cancelled or replaced.
 * Map All drives the same state through a fixed sequence of actions. Apart from
 * launcher_button_count, the functions need a non-null model.
 */
#include "launcher/launcher_ports.h"

#include <cstring>

#include "launcher/launcher_model.h"

// A permutation of actions 0 to 23, so a full run visits each action once. On the disc profile
// step 4 gives action 16 (LS Up) and step 8 gives action 6 (Square). Entry 0 must stay 0, because
// launcher_map_all_start begins with action 0 without reading the table.
const int32_t kLauncherMapAllOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4,
                                          20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

namespace {

// Inclusive at both ends; expects lo <= hi.
int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool pad_types_on(const LauncherModel* m) { return m->desc.port_pad_types && m->desc.pad_types_from_profile; }

bool profile_lists_pad_types(const LauncherModel* m) {
  return m->profile && m->profile->pad_types && m->profile->pad_type_count > 0;
}

// Ignores the selected pad type, unlike launcher_button_count, so a capture can start for an
// action the current pad lacks; store_captured then drops the input. The cap of 24 matches the Map
// All table.
int capturable_actions(const LauncherModel* m) {
  return m->profile ? clampi(m->profile->action_count, 0, 24) : 12;
}

// A player capture of `action`: every flag a start sets or clears together.
void start_capture(LauncherModel* m, int action, int slot, bool from_pad) {
  // The Map All fields and capture_wait_release are left alone here, so a run survives each new
  // capture and launcher_map_all_next can set the release flag beforehand.
  BindCaptureState& c = m->capture;
  c.capture_index = action;
  c.capture_active = 1;
  c.capture_alt_slot = slot == 1 ? 1 : 0;
  c.capture_mouse_ok = 1;
  c.camkey_capture_active = 0;
  c.capture_from_pad = from_pad ? 1 : 0;
  c.capture_extra = 0;
  c.hotkey_capture_active = 0;
}

// Compares ids rather than pointers, so a separate record with the disc console's id also
// qualifies. False without a profile, which lets launcher_map_all_start read the profile
// unchecked.
bool map_all_offered(const LauncherModel* m) {
  return m->profile && launcher_str_ieq(m->profile->id, launcher_profile_disc_fallback()->id);
}

}  // namespace

// With a profile list, only a listed id is accepted and others leave the setting unchanged.
// Without one, a keyboard port takes only type 2, and other devices are held to 1 or 2: -1 and 0
// become 1, 5 becomes 2.
void launcher_set_pad_type(LauncherModel* m, int port, int type) {
  if (!pad_types_on(m)) return;
  port = clampi(port, 0, 1);
  LauncherSettings& s = m->settings;
  if (profile_lists_pad_types(m)) {
    for (int i = 0; i < m->profile->pad_type_count; ++i) {
      if (m->profile->pad_types[i].id == type) {
        s.pad_type[port] = type;
        return;
      }
    }
    return;
  }
  if (s.device[port] == kLauncherDeviceKeyboard) {
    if (type == 2) s.pad_type[port] = 2;
    return;
  }
  s.pad_type[port] = type < 0 ? 1 : clampi(type, 1, 2);
}

// Number of actions the port's current pad can bind. A listed pad type overrides the profile's
// action count: on the disc profile type 0 gives 16 and type 1 gives 24. An unlisted type keeps
// the action count. Only two pad types are stored, so ports above 1 use entry 1.
int launcher_button_count(const LauncherModel* m, int port) {
  if (!m) return 0;
  if (!m->profile) return 12;
  int n = m->profile->action_count;
  if (profile_lists_pad_types(m)) {
    const int32_t type = m->settings.pad_type[clampi(port, 0, 1)];
    for (int i = 0; i < m->profile->pad_type_count; ++i)
      if (m->profile->pad_types[i].id == type) n = m->profile->pad_types[i].buttons;
  }
  return clampi(n, 0, 24);
}

void launcher_cycle_device(LauncherModel* m, int port) {
  port = clampi(port, 0, 7);
  int32_t& d = m->settings.device[port];
  // Runs 0, 1, 2 and back to 0; a value outside that range also restarts at 0.
  d = (d >= 0 && d < 2) ? d + 1 : 0;
  if (pad_types_on(m)) launcher_sync_pad_type(m, port);
}

void launcher_set_deadzone(LauncherModel* m, int port, int value) {
  m->settings.deadzone[clampi(port, 0, 7)] = clampi(value, 0, 100);
}

void launcher_step_deadzone(LauncherModel* m, int port, int delta) {
  port = clampi(port, 0, 7);
  m->settings.deadzone[port] = clampi(m->settings.deadzone[port] + delta, 0, 100);
}

void launcher_assign_device(LauncherModel* m, int port, int kind, int32_t instance, const char* name,
                            const char* guid) {
  port = clampi(port, 0, 7);
  LauncherSettings& s = m->settings;
  if (kind >= 2) {
    s.device[port] = kLauncherDeviceGamepad;
    m->pad_instance[port] = instance;
    launcher_copy_text(m->pad_name[port], sizeof m->pad_name[port], name ? name : "Gamepad");
    launcher_copy_text(s.pad_guid[port], sizeof s.pad_guid[port], guid);
  } else {
    s.device[port] = kind < 0 ? kLauncherDeviceNone : kind;
    // A port without a gamepad must not keep the old pad's identity: Map All takes a non-empty
    // GUID as part of its test for a usable pad.
    m->pad_instance[port] = kCapturePadNone;
    m->pad_name[port][0] = '\0';
    s.pad_guid[port][0] = '\0';
  }
  if (pad_types_on(m)) launcher_sync_pad_type(m, port);
}

void launcher_use_keyboard(LauncherModel* m, bool with_mouse) {
  if (!m->desc.keyboard_mouse_option) return;
  LauncherSettings& s = m->settings;
  s.device[0] = kLauncherDeviceKeyboard;
  m->pad_instance[0] = kCapturePadNone;
  m->pad_name[0][0] = '\0';
  s.pad_guid[0][0] = '\0';
  if (pad_types_on(m) && !profile_lists_pad_types(m)) s.pad_type[0] = 2;
  s.keyboard_mouse = with_mouse ? 1 : 0;
}

void launcher_set_mouse_sensitivity(LauncherModel* m, float value) {
  m->settings.mouse_sensitivity = value < 0.01f ? 0.01f : (value > 0.5f ? 0.5f : value);
}

void launcher_toggle_mouse_invert_x(LauncherModel* m) { m->settings.mouse_invert_x = m->settings.mouse_invert_x ? 0 : 1; }
void launcher_toggle_mouse_invert_y(LauncherModel* m) { m->settings.mouse_invert_y = m->settings.mouse_invert_y ? 0 : 1; }

void launcher_set_mouse_button_bind(LauncherModel* m, int button, int action) {
  if (button < 0 || button > 2) return;
  // All negative actions collapse to -1; there is no upper limit.
  m->settings.mouse_button_action[button] = action < 0 ? -1 : action;
}

void launcher_set_gyro_sensitivity(LauncherModel* m, float value) {
  if (!m->desc.gyro_option) return;
  m->settings.gyro_sensitivity = value < 0.25f ? 0.25f : (value > 4.0f ? 4.0f : value);
}

void launcher_toggle_skip_launcher(LauncherModel* m) {
  // Turning it on only opens the confirmation; the setting itself changes in
  // launcher_confirm_skip_launcher.
  if (m->settings.skip_launcher) m->settings.skip_launcher = 0;
  else m->skip_confirm_open = 1;
}

void launcher_confirm_skip_launcher(LauncherModel* m) {
  m->settings.skip_launcher = 1;
  m->skip_confirm_open = 0;
}

void launcher_cancel_skip_launcher(LauncherModel* m) { m->skip_confirm_open = 0; }

int launcher_capture_key(LauncherModel* m, int action) { return launcher_capture_key_slot(m, action, 0); }

int launcher_capture_key_slot(LauncherModel* m, int action, int slot) {
  const int count = capturable_actions(m);
  if (action < 0 || action >= count) return count;
  start_capture(m, action, slot, false);
  return 1;
}

int launcher_capture_pad_button(LauncherModel* m, int action) {
  const int count = capturable_actions(m);
  if (action >= 0 && action < count) {
    start_capture(m, action, 0, true);
    return 1;
  }
  // An action out of range starts nothing, but a capture already waiting switches to pad input and
  // keeps its target binding.
  if (m->capture.capture_active) m->capture.capture_from_pad = 1;
  return count;
}

void launcher_capture_camera_bind(LauncherModel* m, int index, bool from_pad) {
  if (!m->desc.extra_binds || index < 0 || index >= m->desc.extra_bind_count) return;
  BindCaptureState& c = m->capture;
  c.capture_active = 1;
  c.capture_extra = 1;
  c.hotkey_capture_active = 0;
  c.capture_from_pad = from_pad ? 1 : 0;
  c.capture_index = index;
  c.capture_alt_slot = 0;
}

void launcher_capture_hotkey(LauncherModel* m, int id) {
  if (id < 0 || id > 15) return;
  BindCaptureState& c = m->capture;
  c.capture_active = 0;
  c.camkey_capture_active = 0;
  c.hotkey_capture_active = 1;
  c.hotkey_capture_index = id;
}

void launcher_capture_hotkey_cancel(LauncherModel* m) { m->capture.hotkey_capture_active = 0; }

void launcher_capture_camera_key(LauncherModel* m, int key) {
  if (key < 0 || key > 11) return;
  BindCaptureState& c = m->capture;
  c.capture_active = 0;
  c.capture_from_pad = 0;
  c.hotkey_capture_active = 0;
  c.camkey_capture_active = 1;
  c.camkey_capture_index = key;
}

void launcher_capture_camera_key_cancel(LauncherModel* m) { m->capture.camkey_capture_active = 0; }

// Ends a player or extra-list capture and any Map All run. Hotkey and camera-key captures have
// their own cancel calls and are not touched, so launcher_capture_any may still be true
// afterwards.
void launcher_capture_cancel(LauncherModel* m) {
  BindCaptureState& c = m->capture;
  c.capture_active = 0;
  c.capture_extra = 0;
  c.capture_from_pad = 0;
  c.map_all_active = 0;
  c.capture_wait_release = 0;
  c.map_all_step = 0;
}

bool launcher_capture_any(const LauncherModel* m) {
  const BindCaptureState& c = m->capture;
  return c.capture_active || c.hotkey_capture_active || c.camkey_capture_active;
}

namespace {

// One captured input into the binding the capture names: the extra list or
// the controller page's player, keys or pad codes after the capture's kind.
void store_captured(LauncherModel* m, int32_t code, bool pad) {
  const BindCaptureState& c = m->capture;
  // Input of the other kind is ignored: a key press cannot fill a binding that waits for a pad.
  if (!c.capture_active || (c.capture_from_pad != 0) != pad) return;
  const int index = c.capture_index;
  if (index < 0) return;
  if (c.capture_extra) {
    // The extra list is shared, with no player index.
    if (index < m->desc.extra_bind_count) (pad ? m->settings.extra_pads : m->settings.extra_keys)[index] = code;
    return;
  }
  const int player = clampi(m->controller_player, 0, 7);
  // Checked again at store time against the pad type: on the disc profile action 18 can be
  // captured, but with the 16-button type its code is discarded.
  if (index < launcher_button_count(m, player)) (pad ? m->settings.pads : m->settings.keys)[player][index] = code;
}

}  // namespace

void launcher_store_captured_key(LauncherModel* m, int32_t code) { store_captured(m, code, false); }

void launcher_store_captured_pad(LauncherModel* m, int32_t code) { store_captured(m, code, true); }

void launcher_reset_player_binds(LauncherModel* m, int player) {
  if (!m->desc.extra_binds || !m->has_defaults) return;
  player = clampi(player, 0, 7);
  // Sizes come from the destination row, so the defaults must have rows at least as large.
  std::memcpy(m->settings.keys[player], m->defaults.keys[player], sizeof m->settings.keys[player]);
  std::memcpy(m->settings.pads[player], m->defaults.pads[player], sizeof m->settings.pads[player]);
}

void launcher_reset_camera_binds(LauncherModel* m) {
  if (!m->desc.extra_binds) return;
  std::memcpy(m->settings.extra_keys, m->extra_key_defaults, sizeof m->settings.extra_keys);
  std::memcpy(m->settings.extra_pads, m->extra_pad_defaults, sizeof m->settings.extra_pads);
}

void launcher_map_all_start(LauncherModel* m) {
  if (!map_all_offered(m)) return;
  BindCaptureState& c = m->capture;
  c.map_all_active = 1;
  c.capture_wait_release = 0;
  c.map_all_step = 0;
  const int port = clampi(m->controller_player, 0, 7);
  const bool has_actions = m->profile->action_count > 0;
  if (!has_actions) return;
  // A gamepad port needs a stored GUID as well; otherwise no capture starts here.
  if (m->settings.device[port] == kLauncherDeviceGamepad && m->settings.pad_guid[port][0]) {
    start_capture(m, 0, 0, true);
  } else if (m->settings.device[port] == kLauncherDeviceKeyboard) {
    start_capture(m, 0, 0, false);
  }
}

void launcher_map_all_next(LauncherModel* m) {
  BindCaptureState& c = m->capture;
  if (!c.map_all_active) return;
  ++c.map_all_step;
  // Step 23 is the last table entry; moving past it ends the run and its capture, before the table
  // is read out of bounds.
  if (c.map_all_step > 23) {
    c.capture_wait_release = 0;
    c.map_all_step = 0;
    c.capture_active = 0;
    c.capture_from_pad = 0;
    c.map_all_active = 0;
    return;
  }
  const int action = kLauncherMapAllOrder[c.map_all_step];
  const int port = clampi(m->controller_player, 0, 7);
  const int count = launcher_button_count(m, port);
  if (m->settings.device[port] == kLauncherDeviceGamepad && m->settings.pad_guid[port][0]) {
    // Raised for pad steps and cleared for keyboard steps; start_capture does not change it.
    c.capture_wait_release = 1;
    if (action < count) start_capture(m, action, 0, true);
    else if (c.capture_active) c.capture_from_pad = 1;
  } else if (m->settings.device[port] == kLauncherDeviceKeyboard) {
    c.capture_wait_release = 0;
    if (action < count) start_capture(m, action, 0, false);
  }
}
