// Translation unit 16 ($004464-$00E002): eating a cell, the sound command and the cut-scene routine.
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
    // {0x004464, rom_004464},
    // {0x00454C, rom_00454C},
    // {0x00E002, rom_00E002},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit16 = game_unit_rows_of(kRows);
