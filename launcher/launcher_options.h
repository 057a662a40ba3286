// Options only some platforms of the family offer, as model operations: the
// disc platform's four-port adapter and its analogue option, the player count
// every player list uses, the virtual stylus, the memory-card state a lobby
// reports, the cartridge adapter's slots, the light sensor, and the setters of
// the audio output device, the enhanced music tracks, integer scaling and the
// high-definition texture pack. Each does nothing unless the descriptor or
// profile offers its option; slots outside the adapter's range are ignored.
#pragma once

struct LauncherModel;

bool launcher_multitap_offered(const LauncherModel* m);
bool launcher_multitap_on(const LauncherModel* m);
void launcher_toggle_multitap(LauncherModel* m);
// 1 for a null model; else the effective count clamped to 1..8, and 2 on the
// disc platform while its adapter is off.
int launcher_player_count(const LauncherModel* m);
bool launcher_multitap_analog_offered(const LauncherModel* m);
bool launcher_multitap_analog_on(const LauncherModel* m);
void launcher_toggle_multitap_analog(LauncherModel* m);
bool launcher_virtual_stylus_offered(const LauncherModel* m);
bool launcher_virtual_stylus_on(const LauncherModel* m);
void launcher_toggle_virtual_stylus(LauncherModel* m);

// -1 off the disc platform; else 0 or 1 for memory-card slot 1.
int launcher_memcard_offer_state(const LauncherModel* m);

// Cartridge adapter (slot 0 .. adapter_slot_count - 1).
void launcher_adapter_set_cartridge(LauncherModel* m, int slot, const char* path);
void launcher_adapter_eject(LauncherModel* m, int slot);
void launcher_adapter_set_save(LauncherModel* m, int slot, const char* path);
bool launcher_adapter_slot_on(const LauncherModel* m, int slot);
void launcher_adapter_toggle_slot(LauncherModel* m, int slot);

// Light sensor.
void launcher_set_light_postal_code(LauncherModel* m, const char* text);
void launcher_set_light_country(LauncherModel* m, const char* text);
void launcher_set_light_fixed(LauncherModel* m, int flag);
void launcher_set_light_level(LauncherModel* m, int level);
void launcher_set_light_full_sun(LauncherModel* m, int value);

// Other setters of the settings cards.
void launcher_set_audio_device(LauncherModel* m, const char* name);
const char* launcher_audio_device_label(const LauncherModel* m);
void launcher_toggle_audio_patch_music(LauncherModel* m);
void launcher_set_audio_patch_folder(LauncherModel* m, const char* path);
void launcher_toggle_integer_scaling(LauncherModel* m);
void launcher_toggle_hd_textures(LauncherModel* m);
void launcher_set_hd_texture_folder(LauncherModel* m, const char* path);
