// input.cfg: keyboard ("kb") and pad ("pad", all gamepads alike) bindings of
// 18 inputs with two slots each, one "<dev>.<input>.<slot>=<kind>:<code>"
// line per bound slot. Kinds: 0 none (code -1), 1 key, 2 button, 3 axis+,
// 4 axis-, 5 joybtn, 6 joyaxis+, 7 joyaxis-. Devices 0 kb / 1 pad, inputs
// 0..17, slots 0..1. Every setter writes the file at once. Main thread only.
#pragma once
#include <cstdint>

constexpr int kInputCfgDevices = 2;
constexpr int kInputCfgInputs = 18;
constexpr int kInputCfgSlots = 2;

void inputcfg_load(const char* path);
void inputcfg_get(const char* path, int device, int input, int slot, int32_t* kind, int32_t* code);
void inputcfg_set(const char* path, int device, int input, int slot, int32_t kind, int32_t code);
void inputcfg_reset(const char* path, int device);
int inputcfg_save(const char* path);
// The label of a binding for the controller pages.
void inputcfg_label(int32_t kind, int32_t code, char* out, int capacity);
// input.ini beside the binding file (path_sibling).
void input_ini_path(const char* binding_path, char* out, int capacity);
const char* inputcfg_input_name(int input);
// Forgets the loaded flag (tests).
void inputcfg_forget();
