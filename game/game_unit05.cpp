// Translation unit 5 ($001AC0-$001CB2): round flow: next level, round start, maze scroll, player out and the exception
// return.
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
    // {0x001AC0, rom_001AC0},
    // {0x001B0A, rom_001B0A},
    // {0x001C7C, rom_001C7C},
    // {0x001CB0, rom_001CB0},
    // {0x001CB2, rom_001CB2},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit05 = game_unit_rows_of(kRows);
