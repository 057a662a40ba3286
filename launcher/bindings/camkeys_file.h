// The camera keybinds file: two players' eight buttons (up, down, left,
// right, a, b, start, select), the light-gun flags (mouse aims, crosshair),
// twelve camera keys, and gamepad sections the launcher writes once for the
// game's runtime. Each change rewrites only its own lines (ini_set_value).
// Players are 0-based (0..1), buttons 0..7, camera keys 0..11.
// Main thread only.
#pragma once
#include <cstdint>

constexpr int kCamKeysPlayers = 2;
constexpr int kCamKeysButtons = 8;
constexpr int kCamKeysCamera = 12;
constexpr const char* kCamKeysLightGunSection = "lightgun";

// Reads the file (adding the camera lines it lacks) or creates it.
void camkeys_load(const char* path);
int32_t camkeys_key_get(const char* path, int player, int button);
void camkeys_key_set(const char* path, int player, int button, int32_t key);
void camkeys_reset_player(const char* path, int player);
void camkeys_lightgun_get(const char* path, int* mouse, int* crosshair);
void camkeys_lightgun_set(const char* path, int mouse, int crosshair);
int32_t camkeys_camera_key_get(const char* path, int index);
void camkeys_camera_key_set(const char* path, int index, int32_t key);
void camkeys_camera_keys_reset(const char* path);
int32_t camkeys_key_from_name(const char* name);
// Forgets the loaded flag (tests).
void camkeys_forget();
