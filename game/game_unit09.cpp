// Translation unit 9 ($002828-$00284C): the proximity test, the vertical scroll and the bonus item.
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
    // {0x002828, rom_002828},
    // {0x002838, rom_002838},
    // {0x00284C, rom_00284C},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit09 = game_unit_rows_of(kRows);
