// Translation unit 7 ($002114-$002320): pads, pause, messages, the sprite list and the round reset.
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
    // {0x002114, rom_002114},
    // {0x002154, rom_002154},
    // {0x002158, rom_002158},
    // {0x002166, rom_002166},
    // {0x00219E, rom_00219E},
    // {0x0021B8, rom_0021B8},
    // {0x0021D6, rom_0021D6},
    // {0x00222C, rom_00222C},
    // {0x00227C, rom_00227C},
    // {0x0022E4, rom_0022E4},
    // {0x0022E6, rom_0022E6},
    // {0x002320, rom_002320},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit07 = game_unit_rows_of(kRows);
