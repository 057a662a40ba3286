// Translation unit 6 ($001DB6-$002054): player switching, palette effects and background sound.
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
    // {0x001DB6, rom_001DB6},
    // {0x001EA8, rom_001EA8},
    // {0x001F26, rom_001F26},
    // {0x001FA0, rom_001FA0},
    // {0x001FF2, rom_001FF2},
    // {0x002054, rom_002054},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit06 = game_unit_rows_of(kRows);
