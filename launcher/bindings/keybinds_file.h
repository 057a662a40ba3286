// The generic keybinds.ini: two players, sixteen buttons each (a, b, x, y,
// l, r, start, select, up, down, left, right, l2, r2, l3, r3), keys by SDL
// name. Setters change the tables only; the caller writes with
// keybinds_save_default.
//
// Players are 0-based (0 or 1); anything else is ignored by setters and gives
// 0 from getters. Main thread only.
#pragma once
#include <cstdint>

constexpr int kKeybindsPlayers = 2;
constexpr int kKeybindsButtons = 16;

// Chooses "keybinds.ini" in the hint's folder (the working directory when
// the hint has none or the result would not fit in 511 characters); writes
// the file from the tables when it is missing, else reads it.
void keybinds_load(const char* path_hint);
int32_t keybinds_key_get(int player, int button);
void keybinds_key_set(int player, int button, int32_t key);
void keybinds_reset_player(int player);
// Writes to the chosen path, "keybinds.ini" when none was chosen yet.
int keybinds_save_default();
int keybinds_save();
const char* keybinds_path();

const int32_t (*keybinds_table())[kKeybindsButtons];
int keybinds_button_count();
const char* keybinds_button_name(int index);  // "?" out of range
// 12-bit mask of the player's held buttons from a keyboard state array
// (indexed by scancode): bit 0 r, 1 l, 2 x, 3 a, 4 right, 5 left, 6 down,
// 7 up, 8 start, 9 select, 10 y, 11 b.
uint32_t keybinds_button_mask(const uint8_t* state, int state_count, int player);

// Back to the initial tables and no chosen path (tests).
void keybinds_forget();
