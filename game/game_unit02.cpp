// Translation unit 2 ($0008F8-$000E3E): video clears, the sprite upload, packed-data loaders, maze selection and layout
// scans, panels.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"
#include "game/game_routines.h"

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    // {0x0008F8, rom_0008F8},
    // {0x000912, rom_000912},
    // {0x00092C, rom_00092C},
    // {0x000944, rom_000944},
    // {0x000952, rom_000952},
    // {0x000966, rom_000966},
    // {0x00098E, rom_00098E},
    // {0x0009BE, rom_0009BE},
    // {0x0009E2, rom_0009E2},
    // {0x000A06, rom_000A06},
    // {0x000A2A, rom_000A2A},
    // {0x000A5A, rom_000A5A},
    // {0x000AB2, rom_000AB2},
    // {0x000B46, rom_000B46},
    // {0x000C8A, rom_000C8A},
    // {0x000D88, rom_000D88},
    // {0x000E3E, rom_000E3E},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit02 = game_unit_rows_of(kRows);
