// Translation unit 18 ($00F54E-$00F84C): attract texts and tile border, the attract demo and the end of the demo.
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
    // {0x00F54E, rom_00F54E},
    // {0x00F5A6, rom_00F5A6},
    // {0x00F63E, rom_00F63E},
    // {0x00F652, rom_00F652},
    // {0x00F666, rom_00F666},
    // {0x00F770, rom_00F770},
    // {0x00F84C, rom_00F84C},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit18 = game_unit_rows_of(kRows);
