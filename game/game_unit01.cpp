// Translation unit 1 ($000200-$00050A): boot and reset, the Z80 bus request, the raster wait and the options screen
// with the game set-up.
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
    // {0x000200, rom_000200},
    // {0x00033E, rom_00033E},
    // {0x000378, rom_000378},
    // {0x0003F4, rom_0003F4},
    // {0x0004CA, rom_0004CA},
    // {0x0004E8, rom_0004E8},
    // {0x00050A, rom_00050A},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit01 = game_unit_rows_of(kRows);
