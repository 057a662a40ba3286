// Translation unit 15 ($0041E2-$0043EC): player movement, animation and scroll routines.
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
    // {0x0041E2, rom_0041E2},
    // {0x004232, rom_004232},
    // {0x00428E, rom_00428E},
    // {0x0042E8, rom_0042E8},
    // {0x004318, rom_004318},
    // {0x004346, rom_004346},
    // {0x004374, rom_004374},
    // {0x0043EC, rom_0043EC},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit15 = game_unit_rows_of(kRows);
