// This game's adapter records and their installation: the GameSpec and
// GameProfile of Qwimble, the dispatcher's entry table of translated
// routines and the adapter's hook PCs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/game_spec.h"
#include "core/glue.h"

// The ROM window the translation covers: the cartridge's 128 KiB.
constexpr uint32_t kQwimbleRomWindow = 0x20000;

const GameSpec* game_qwimble_spec();
const GameProfile* game_qwimble_profile();

// The translated entry points of every unit, sorted ascending by 68000
// address without duplicates (built on first use; a duplicate address ends
// the process). count receives the number of rows.
constexpr size_t kQwimbleMaxEntries = 160;
const DispatchEntry* game_qwimble_entries(size_t* count);

// Installs the records, the entry table and the hook PCs; the host calls it
// once at start-up, before glue_init.
void game_qwimble_install();
