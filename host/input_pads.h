// Keyboard and SDL game controllers turned into the console's 12-bit pad
// masks. Up to four controller slots follow hot-plugging; player 1's
// controller also serves as the host's remote (fast-forward, save and load
// requests, menu buttons).
#pragma once
#include <cstdint>

#include "common/pad_bits.h"

union SDL_Event;

constexpr int kPadButtonCount = 12;
constexpr int kInputPlayers = 4;

// Device bits of a player.
constexpr uint32_t kInputDeviceKeyboard = 1;
constexpr uint32_t kInputDeviceGamepad = 2;

// A gamepad source for one button.
enum : int32_t { kPadBindNone = 0, kPadBindButton = 1, kPadBindAxis = 2 };

struct PadBinding {
  int32_t kind;   // kPadBindButton, kPadBindAxis; anything else none
  int32_t index;  // SDL game-controller button or axis
  int32_t sign;   // -1 negative axis direction, +1 positive, 0 for buttons
};

constexpr int kPadGuidSize = 40;

struct PlayerInputConfig {
  uint32_t device;    // kInputDeviceKeyboard | kInputDeviceGamepad
  int32_t pad_type;   // 0 three-button, 1 six-button
  int32_t deadzone;   // percent, 0..100 (clamped where used)
  int32_t key[kPadButtonCount];  // SDL scancode per button, 0 none; 1..511 used
  PadBinding pad[kPadButtonCount];
  // The controller chosen for this player (SDL's GUID text); empty: the
  // controllers go to the players in SDL's order.
  char pad_guid[kPadGuidSize];
};

// The four players' configuration, process-wide (the defaults until
// settings.ini is read). Player 0..3; null above.
PlayerInputConfig* input_config(int player);

// Button index 0..11 (Up, Down, Left, Right, A, B, C, Start, X, Y, Z, Mode).
uint16_t pad_button_bit(int index);    // 0 outside 0..11
const char* pad_button_name(int index);  // "?" outside 0..11
int pad_button_index(const char* name);  // exact name, -1 when none

// The default bindings of the four players.
void input_config_defaults();
void input_config_defaults_into(PlayerInputConfig players[kInputPlayers]);

// The two halves of a player's mask, from explicit sources.
// keys: SDL keyboard state indexed by scancode, key_count entries.
uint16_t input_keyboard_mask(const PlayerInputConfig* cfg, const uint8_t* keys, int key_count);

// A key a window shortcut took (the Return of Alt+Return) stays out of the
// pads until it is released: bound to a button it would press that button
// for as long as it is held. Held back keys that keys shows released are
// forgotten; the mask leaves out the buttons bound to the rest.
void input_keyboard_hold_back(int scancode);
uint16_t input_keyboard_mask_held_back(const PlayerInputConfig* cfg, const uint8_t* keys, int key_count);
void input_keyboard_hold_back_clear();

// A controller as the mapping reads it.
struct PadSource {
  void* user;
  int (*button)(void* user, int button);  // 1 pressed
  int (*axis)(void* user, int axis);      // -32768..32767
};
uint16_t input_gamepad_mask(const PlayerInputConfig* cfg, const PadSource* pad);

// Menu-button mask of player 1's controller.
enum : uint32_t {
  kMenuBack = 0x1,
  kMenuRightStick = 0x2,
  kMenuRightShoulder = 0x4,
  kMenuUp = 0x8,
  kMenuDown = 0x10,
  kMenuLeft = 0x20,
  kMenuRight = 0x40,
  kMenuA = 0x80,
  kMenuB = 0x100,
  kMenuX = 0x200,
};
uint32_t input_menu_mask(const PadSource* pad);

// Controller slots (SDL's game-controller subsystem must be up). A player
// whose pad_guid names a connected controller gets that controller; the
// others are handed out in SDL's order to the free slots.
void pad_init(int slots);  // 0 means 2, more than 4 means 4
void pad_open_all();
void pad_open(int joystick_index);
void pad_close_all();
void pad_handle_event(const SDL_Event* event);
int pad_slot_count();
// The SDL instance id of a player's controller; -1 when none.
int32_t pad_instance(int player);

uint16_t pad_read(int player);
uint16_t pad_read_keyboard(int player);
uint16_t pad_read_keyboard_checked(int player);
uint16_t pad_read_gamepad(int player);
int pad_present(int player);
int pad_attached(int player);
int pad_device_enabled(int player);
int pad_fast_forward_held();
uint32_t pad_menu_buttons();
int pad_take_save_request();
int pad_take_load_request();
const char* pad_name();
