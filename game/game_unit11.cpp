// Translation unit 11 ($002FE2-$003078): enemy movement and steering.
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
    // {0x002FE2, rom_002FE2},
    // {0x00304E, rom_00304E},
    // {0x003078, rom_003078},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit11 = game_unit_rows_of(kRows);
