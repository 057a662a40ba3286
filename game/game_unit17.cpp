// Translation unit 17 ($00EC20-$00F244): cut-scene actors and frame tick, the first front-end screen, the title and the
// attract screen's loaders.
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
    // {0x00EC20, rom_00EC20},
    // {0x00EC4A, rom_00EC4A},
    // {0x00EC90, rom_00EC90},
    // {0x00ECCA, rom_00ECCA},
    // {0x00ECCE, rom_00ECCE},
    // {0x00EFF4, rom_00EFF4},
    // {0x00F086, rom_00F086},
    // {0x00F186, rom_00F186},
    // {0x00F1B6, rom_00F1B6},
    // {0x00F1E6, rom_00F1E6},
    // {0x00F244, rom_00F244},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit17 = game_unit_rows_of(kRows);
