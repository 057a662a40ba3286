#include "host/input_pads.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kButtonNames[kPadButtonCount] = {"Up", "Down", "Left", "Right", "A", "B",
                                                       "C",  "Start", "X", "Y", "Z", "Mode"};
constexpr uint16_t kButtonBits[kPadButtonCount] = {kPadUp, kPadDown, kPadLeft, kPadRight,
                                                   kPadA,  kPadB,    kPadC,    kPadStart,
                                                   kPadX,  kPadY,    kPadZ,    kPadMode};

// Default keys (SDL scancodes) of players 1 and 2, in button order.
constexpr int32_t kKeysP1[kPadButtonCount] = {
    SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,
    SDL_SCANCODE_Z,  SDL_SCANCODE_X,    SDL_SCANCODE_C,    SDL_SCANCODE_RETURN,
    SDL_SCANCODE_A,  SDL_SCANCODE_S,    SDL_SCANCODE_D,    SDL_SCANCODE_BACKSPACE};
constexpr int32_t kKeysP2[kPadButtonCount] = {
    SDL_SCANCODE_I, SDL_SCANCODE_K, SDL_SCANCODE_J,     SDL_SCANCODE_L,
    SDL_SCANCODE_N, SDL_SCANCODE_M, SDL_SCANCODE_COMMA, SDL_SCANCODE_RSHIFT,
    SDL_SCANCODE_U, SDL_SCANCODE_O, SDL_SCANCODE_P,     SDL_SCANCODE_SLASH};
// Default controller buttons of every player, in button order: the console's
// A, B and C sit on the controller's B, A and X; X on Y; Y and Z on the
// shoulders; Mode on BACK.
constexpr int32_t kPadDefaults[kPadButtonCount] = {
    SDL_CONTROLLER_BUTTON_DPAD_UP,      SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    SDL_CONTROLLER_BUTTON_B,            SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_X,            SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_Y,            SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_BACK};

// A three-button pad has Up..Start; the six-button pad adds X, Y, Z, Mode.
constexpr int kThreeButtonCount = 8;

constexpr int kMaxSlots = 4;
int g_slot_count = 2;
SDL_GameController* g_pads[kMaxSlots] = {};
SDL_JoystickID g_ids[kMaxSlots] = {-1, -1, -1, -1};
int g_save_request = 0;
int g_load_request = 0;

int sdl_button(void* user, int button) {
  if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return 0;
  return SDL_GameControllerGetButton(static_cast<SDL_GameController*>(user),
                                     static_cast<SDL_GameControllerButton>(button)) != 0;
}

int sdl_axis(void* user, int axis) {
  if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return 0;
  return SDL_GameControllerGetAxis(static_cast<SDL_GameController*>(user),
                                   static_cast<SDL_GameControllerAxis>(axis));
}

PadSource sdl_source(SDL_GameController* pad) { return PadSource{pad, sdl_button, sdl_axis}; }

int six_button(const PlayerInputConfig* cfg) { return cfg->pad_type == 1; }

SDL_GameController* slot_pad(int player) {
  if (player < 0 || player >= kMaxSlots) return nullptr;
  return g_pads[player];
}

const char* controller_name(SDL_GameController* pad) {
  const char* n = pad ? SDL_GameControllerName(pad) : nullptr;
  return n ? n : "";
}

}  // namespace

uint16_t pad_button_bit(int index) {
  return (index >= 0 && index < kPadButtonCount) ? kButtonBits[index] : 0;
}

const char* pad_button_name(int index) {
  return (index >= 0 && index < kPadButtonCount) ? kButtonNames[index] : "?";
}

int pad_button_index(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kPadButtonCount; ++i)
    if (std::strcmp(name, kButtonNames[i]) == 0) return i;
  return -1;
}

void input_config_defaults_into(PlayerInputConfig players[kInputPlayers]) {
  std::memset(players, 0, sizeof(PlayerInputConfig) * kInputPlayers);
  for (int p = 0; p < kInputPlayers; ++p) {
    PlayerInputConfig& c = players[p];
    c.pad_type = 0;
    c.deadzone = 25;
    for (int b = 0; b < kPadButtonCount; ++b) c.pad[b] = PadBinding{kPadBindButton, kPadDefaults[b], 0};
  }
  players[0].device = kInputDeviceKeyboard | kInputDeviceGamepad;
  players[1].device = 0;
  players[2].device = kInputDeviceGamepad;
  players[3].device = kInputDeviceGamepad;
  for (int b = 0; b < kPadButtonCount; ++b) {
    players[0].key[b] = kKeysP1[b];
    players[1].key[b] = kKeysP2[b];
  }
}

PlayerInputConfig* input_config(int player) {
  static PlayerInputConfig players[kInputPlayers];
  static bool ready = false;
  if (!ready) {
    ready = true;
    input_config_defaults_into(players);
  }
  if (player < 0 || player >= kInputPlayers) return nullptr;
  return &players[player];
}

void input_config_defaults() {
  PlayerInputConfig tmp[kInputPlayers];
  input_config_defaults_into(tmp);
  for (int p = 0; p < kInputPlayers; ++p) *input_config(p) = tmp[p];
}

uint16_t input_keyboard_mask(const PlayerInputConfig* cfg, const uint8_t* keys, int key_count) {
  if (!cfg || !keys) return 0;
  uint16_t mask = 0;
  for (int b = 0; b < kPadButtonCount; ++b) {
    int sc = cfg->key[b];
    if (sc >= 1 && sc <= 511 && sc < key_count && keys[sc]) mask |= kButtonBits[b];
  }
  return mask;
}

namespace {
// The keys held back from the pads; a few at most (one per shortcut key).
constexpr int kHeldBackMax = 4;
int g_held_back[kHeldBackMax];
int g_held_back_count = 0;
}  // namespace

void input_keyboard_hold_back(int scancode) {
  if (scancode < 1 || scancode > 511) return;
  for (int i = 0; i < g_held_back_count; ++i)
    if (g_held_back[i] == scancode) return;
  if (g_held_back_count == kHeldBackMax) --g_held_back_count;  // the key taken now counts most
  g_held_back[g_held_back_count++] = scancode;
}

void input_keyboard_hold_back_clear() { g_held_back_count = 0; }

uint16_t input_keyboard_mask_held_back(const PlayerInputConfig* cfg, const uint8_t* keys, int key_count) {
  if (!keys) return 0;
  for (int i = 0; i < g_held_back_count;) {
    const int sc = g_held_back[i];
    if (sc < key_count && keys[sc]) {
      ++i;
    } else {
      g_held_back[i] = g_held_back[--g_held_back_count];
    }
  }
  if (!cfg) return 0;
  uint16_t mask = input_keyboard_mask(cfg, keys, key_count);
  for (int i = 0; i < g_held_back_count; ++i)
    for (int b = 0; b < kPadButtonCount; ++b)
      if (cfg->key[b] == g_held_back[i]) mask &= uint16_t(~kButtonBits[b]);
  return mask;
}

uint16_t input_gamepad_mask(const PlayerInputConfig* cfg, const PadSource* pad) {
  if (!cfg || !pad || !pad->button || !pad->axis) return 0;
  int dz_percent = cfg->deadzone < 0 ? 0 : (cfg->deadzone > 100 ? 100 : cfg->deadzone);
  int dz = dz_percent * 32767 / 100;
  int count = six_button(cfg) ? kPadButtonCount : kThreeButtonCount;
  uint16_t mask = 0;
  for (int b = 0; b < count; ++b) {
    const PadBinding& bind = cfg->pad[b];
    int pressed = 0;
    if (bind.kind == kPadBindButton) {
      pressed = pad->button(pad->user, bind.index);
    } else if (bind.kind == kPadBindAxis) {
      int v = pad->axis(pad->user, bind.index);
      pressed = bind.sign < 0 ? (v < -dz) : (v > dz);
    }
    if (pressed) mask |= kButtonBits[b];
  }
  // The left stick works as a d-pad as well.
  int x = pad->axis(pad->user, SDL_CONTROLLER_AXIS_LEFTX);
  int y = pad->axis(pad->user, SDL_CONTROLLER_AXIS_LEFTY);
  if (x < -dz) mask |= kPadLeft;
  if (x > dz) mask |= kPadRight;
  if (y < -dz) mask |= kPadUp;
  if (y > dz) mask |= kPadDown;
  return mask;
}

uint32_t input_menu_mask(const PadSource* pad) {
  if (!pad || !pad->button) return 0;
  static constexpr struct {
    int button;
    uint32_t bit;
  } kMenu[] = {
      {SDL_CONTROLLER_BUTTON_BACK, kMenuBack},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kMenuRightStick},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kMenuRightShoulder},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, kMenuUp},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kMenuDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kMenuLeft},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kMenuRight},
      {SDL_CONTROLLER_BUTTON_A, kMenuA},
      {SDL_CONTROLLER_BUTTON_B, kMenuB},
      {SDL_CONTROLLER_BUTTON_X, kMenuX},
  };
  uint32_t mask = 0;
  for (const auto& m : kMenu)
    if (pad->button(pad->user, m.button)) mask |= m.bit;
  return mask;
}

namespace {

// The GUID text SDL gives the joystick at index (empty when there is none).
void device_guid(int joystick_index, char out[kPadGuidSize]) {
  out[0] = '\0';
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(joystick_index), out, kPadGuidSize);
}

bool already_open(SDL_JoystickID id) {
  for (int s = 0; s < kMaxSlots; ++s)
    if (g_pads[s] && g_ids[s] == id) return true;
  return false;
}

// Opens the controller at joystick_index into slot (free, in range).
void open_into(int joystick_index, int slot) {
  if (already_open(SDL_JoystickGetDeviceInstanceID(joystick_index))) return;
  SDL_GameController* pad = SDL_GameControllerOpen(joystick_index);
  if (!pad) {
    std::fprintf(stderr, "[gamepad] SDL_GameControllerOpen(%d): %s\n", joystick_index, SDL_GetError());
    return;
  }
  SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
  if (already_open(id)) {
    // Already ours (the start-up scan and its added event both report it);
    // this only drops the extra reference the open took.
    SDL_GameControllerClose(pad);
    return;
  }
  g_pads[slot] = pad;
  g_ids[slot] = id;
  std::fprintf(stderr, "[gamepad] P%d: %s\n", slot + 1, controller_name(pad));
}

// The free slot whose player chose this controller, else -1.
int chosen_slot(int joystick_index) {
  char guid[kPadGuidSize];
  device_guid(joystick_index, guid);
  if (!guid[0]) return -1;
  for (int s = 0; s < g_slot_count && s < kMaxSlots; ++s) {
    const PlayerInputConfig* cfg = input_config(s);
    if (!g_pads[s] && cfg && cfg->pad_guid[0] && std::strcmp(cfg->pad_guid, guid) == 0) return s;
  }
  return -1;
}

}  // namespace

void pad_init(int slots) {
  g_slot_count = slots <= 0 ? 2 : (slots > kMaxSlots ? kMaxSlots : slots);
  const int n = SDL_NumJoysticks();
  // Chosen controllers first, then the rest in SDL's order.
  for (int i = 0; i < n; ++i) {
    if (!SDL_IsGameController(i)) continue;
    const int slot = chosen_slot(i);
    if (slot >= 0) open_into(i, slot);
  }
  for (int i = 0; i < n; ++i)
    if (SDL_IsGameController(i)) pad_open(i);
}

void pad_open_all() { pad_init(2); }

int pad_slot_count() { return g_slot_count; }

int32_t pad_instance(int player) {
  if (player < 0 || player >= kMaxSlots || !g_pads[player]) return -1;
  return g_ids[player];
}

void pad_open(int joystick_index) {
  if (already_open(SDL_JoystickGetDeviceInstanceID(joystick_index))) return;
  int slot = chosen_slot(joystick_index);
  for (int s = 0; s < g_slot_count && s < kMaxSlots && slot < 0; ++s)
    if (!g_pads[s]) slot = s;
  if (slot < 0) return;
  open_into(joystick_index, slot);
}

void pad_close_all() {
  for (int s = 0; s < kMaxSlots; ++s) {
    if (g_pads[s]) SDL_GameControllerClose(g_pads[s]);
    g_pads[s] = nullptr;
    g_ids[s] = -1;
  }
  g_save_request = 0;
  g_load_request = 0;
  g_slot_count = 2;
}

void pad_handle_event(const SDL_Event* e) {
  if (!e) return;
  switch (e->type) {
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_IsGameController(e->cdevice.which)) pad_open(e->cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      for (int s = 0; s < kMaxSlots; ++s) {
        if (g_pads[s] && g_ids[s] == e->cdevice.which) {
          std::fprintf(stderr, "[gamepad] P%d removed: %s\n", s + 1, controller_name(g_pads[s]));
          SDL_GameControllerClose(g_pads[s]);
          g_pads[s] = nullptr;
          g_ids[s] = -1;
        }
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      if (g_pads[0] && e->cbutton.which == g_ids[0] && !six_button(input_config(0))) {
        if (e->cbutton.button == SDL_CONTROLLER_BUTTON_LEFTSHOULDER) {
          g_save_request = 1;
        } else if (e->cbutton.button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER &&
                   !SDL_GameControllerGetButton(g_pads[0], SDL_CONTROLLER_BUTTON_BACK)) {
          g_load_request = 1;
        }
      }
      break;
    default:
      break;
  }
}

uint16_t pad_read_keyboard(int player) {
  const PlayerInputConfig* cfg = input_config(player);
  if (!cfg) return 0;
  int n = 0;
  const Uint8* keys = SDL_GetKeyboardState(&n);
  return input_keyboard_mask_held_back(cfg, keys, n);
}

uint16_t pad_read_keyboard_checked(int player) {
  if (player < 0 || player > 3) return 0;
  return pad_read_keyboard(player);
}

uint16_t pad_read_gamepad(int player) {
  const PlayerInputConfig* cfg = input_config(player);
  SDL_GameController* pad = slot_pad(player);
  if (!cfg || !pad) return 0;
  PadSource src = sdl_source(pad);
  return input_gamepad_mask(cfg, &src);
}

uint16_t pad_read(int player) {
  const PlayerInputConfig* cfg = input_config(player);
  if (!cfg) return 0;
  uint16_t mask = 0;
  if (cfg->device & kInputDeviceKeyboard) mask |= pad_read_keyboard(player);
  if (cfg->device & kInputDeviceGamepad) mask |= pad_read_gamepad(player);
  return mask;
}

int pad_attached(int player) {
  SDL_GameController* pad = slot_pad(player);
  return pad && SDL_GameControllerGetAttached(pad) ? 1 : 0;
}

int pad_present(int player) {
  const PlayerInputConfig* cfg = input_config(player);
  if (!cfg) return 0;
  if (cfg->device & kInputDeviceKeyboard) return 1;
  if (cfg->device & kInputDeviceGamepad) return pad_attached(player);
  return 0;
}

int pad_device_enabled(int player) {
  const PlayerInputConfig* cfg = input_config(player);
  return cfg && cfg->device != 0 ? 1 : 0;
}

int pad_fast_forward_held() {
  if (!g_pads[0] || six_button(input_config(0))) return 0;
  return SDL_GameControllerGetButton(g_pads[0], SDL_CONTROLLER_BUTTON_BACK) ? 1 : 0;
}

uint32_t pad_menu_buttons() {
  if (!g_pads[0]) return 0;
  PadSource src = sdl_source(g_pads[0]);
  return input_menu_mask(&src);
}

int pad_take_save_request() {
  if (!g_save_request) return 0;
  g_save_request = 0;
  return 1;
}

int pad_take_load_request() {
  if (!g_load_request) return 0;
  g_load_request = 0;
  return 1;
}

const char* pad_name() { return controller_name(g_pads[0]); }
