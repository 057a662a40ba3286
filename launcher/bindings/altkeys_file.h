// The five-player keyboard file: for players 1..5 and the 24 actions of the
// analogue-pad profile, a primary and an alternate key each ("up = Up, W"),
// mouse buttons allowed ("Mouse1".."Mouse5"). Every setter writes the file at
// once. Players are 0-based (0..4), actions 0..23, slots 0 primary / 1
// alternate. Main thread only.
#pragma once
#include <cstdint>

constexpr int kAltKeysPlayers = 5;
constexpr int kAltKeysActions = 24;

// Defaults first; a missing file is written from them; a file that names none
// of the face, shoulder or stick actions counts as outdated and is rewritten
// from the defaults; a player left with no primary key gets the defaults.
void altkeys_load(const char* path);
int32_t altkeys_key_get(const char* path, int player, int action);
int32_t altkeys_slot_get(const char* path, int player, int action, int slot);
void altkeys_key_set(const char* path, int player, int action, int32_t key);
void altkeys_slot_set(const char* path, int player, int action, int slot, int32_t key);
// Before key is bound to (action, slot): every other slot of the player
// holding it is cleared.
void altkeys_clear_conflicts(int player, int action, int slot, int32_t key);
int altkeys_flush(const char* path);
void altkeys_reset_player(const char* path, int player);
void altkeys_defaults();
int32_t altkeys_key_from_name(const char* name);
// Writes the file from the tables. 1 on success.
int altkeys_save(const char* path);
// Forgets the loaded flag (tests).
void altkeys_forget();
