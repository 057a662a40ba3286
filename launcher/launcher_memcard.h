// Memory-card slots of the disc platforms: the two slots' paths and on/off
// flags in the settings block, their used-block masks, and blank card
// images written for the "New" button.
#pragma once
#include <cstddef>
#include <cstdint>

struct LauncherModel;

// A card image: 64 frames of 128 bytes in the first 8 KiB block, then 15
// data blocks of 8 KiB.
constexpr size_t kMemcardImageSize = 131072;
constexpr int kMemcardBlocks = 15;

// The blank image in `out` (kMemcardImageSize bytes).
void memcard_blank_image(uint8_t* out);
// Writes a blank image to path, whole or not at all. 0 on success, -1 on
// failure (null or empty path, or a failed write).
int memcard_write_blank(const char* path);

// Bit n set: block n + 1 of 15 in use. The probe's mask for a probed slot;
// none for a card made here or when a probe exists but could not read it;
// else what the profile's fallback query supplies, or a sample mask.
uint16_t launcher_memcard_blocks(LauncherModel* m, int slot);
int launcher_memcard_used_count(LauncherModel* m, int slot);

void launcher_set_memcard_path(LauncherModel* m, int slot, const char* path);
void launcher_toggle_memcard(LauncherModel* m, int slot);
// Writes a blank card to path and, only when that worked, selects it.
void launcher_create_memcard(LauncherModel* m, int slot, const char* path);
