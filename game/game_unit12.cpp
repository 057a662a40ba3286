// Translation unit 12 ($0034F0-$003780): enemy direction state and random choices.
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
    // {0x0034F0, rom_0034F0},
    // {0x003674, rom_003674},
    // {0x00369E, rom_00369E},
    // {0x003752, rom_003752},
    // {0x00375E, rom_00375E},
    // {0x003780, rom_003780},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit12 = game_unit_rows_of(kRows);
