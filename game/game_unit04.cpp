// Translation unit 4 ($001310-$0014AA): the vertical-blank handler, the score adder, extra lives and the player labels.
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
    // {0x001310, rom_001310},
    // {0x0013D4, rom_0013D4},
    // {0x0013FA, rom_0013FA},
    // {0x00140C, rom_00140C},
    // {0x001454, rom_001454},
    // {0x00149A, rom_00149A},
    // {0x0014A8, rom_0014A8},
    // {0x0014AA, rom_0014AA},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit04 = game_unit_rows_of(kRows);
