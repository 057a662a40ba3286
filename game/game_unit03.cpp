// Translation unit 3 ($000FD0-$00123C): maze drawing, the level palette and the text printers.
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
    // {0x000FD0, rom_000FD0},
    // {0x0010EE, rom_0010EE},
    // {0x001166, rom_001166},
    // {0x0011B0, rom_0011B0},
    // {0x0011D6, rom_0011D6},
    // {0x00123C, rom_00123C},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit03 = game_unit_rows_of(kRows);
