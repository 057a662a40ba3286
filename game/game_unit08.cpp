// Translation unit 8 ($00247C-$0026EE): contact tests.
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
    // {0x00247C, rom_00247C},
    // {0x00250C, rom_00250C},
    // {0x002606, rom_002606},
    // {0x002682, rom_002682},
    // {0x0026EC, rom_0026EC},
    // {0x0026EE, rom_0026EE},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit08 = game_unit_rows_of(kRows);
