// Translation unit 14 ($003AC6-$003C5A): the maze tile read-back and the players.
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
    // {0x003AC6, rom_003AC6},
    // {0x003B88, rom_003B88},
    // {0x003C5A, rom_003C5A},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit14 = game_unit_rows_of(kRows);
