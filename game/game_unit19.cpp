// Translation unit 19 ($00F8F8-$00FE12): the hand-over to the options screen, the title sprites and the decruncher.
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
    // {0x00F8F8, rom_00F8F8},
    // {0x00F904, rom_00F904},
    // {0x00FD60, rom_00FD60},
    // {0x00FE06, rom_00FE06},
    // {0x00FE12, rom_00FE12},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit19 = game_unit_rows_of(kRows);
