// The keyboard lines of runtime_prefs.ini ("keyboard.<button>.0=key:N" or
// "=none") for the eight buttons up, down, left, right, a, b, start, select
// of one player. A save replaces those lines in place and keeps every other
// line. Main thread only.
#pragma once
#include <cstdint>

constexpr int kPrefsKeysButtons = 8;

// Defaults, then the file when a path is given.
void prefskeys_load(const char* path);
int32_t prefskeys_key_get(const char* path, int button);
void prefskeys_key_set(const char* path, int button, int32_t key);
void prefskeys_reset(const char* path);
int prefskeys_save(const char* path);
// Forgets the loaded flag (tests).
void prefskeys_forget();
