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
#include "game/game_ops.h"

// rom_002828: one axis of a contact test: D2.w = |D2.w - D1.w|, and D4.w + 1
// when that is at most D7.w (signed; -32768 stays negative and counts).
void rom_002828() {
  // SUB.W D1,D2 / BPL.S keep / NOT.W D2 / ADDQ.W #1,D2
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(g_cpu.d[1], g_cpu.d[2]));
  xlat_account(kChOpW_Dn_Dn);
  if (!xlat_bcc(kCcPl)) {
    xlat_put<16>(g_cpu.d[2], xlat_not<16>(g_cpu.d[2]));
    xlat_account(kChClrW_Dn);
    game_addq_w(2, 1);
  }
  // CMP.W D7,D2 / BGT.S far / ADDQ.W #1,D4
  xlat_cmp<16>(g_cpu.d[7], g_cpu.d[2]);
  xlat_account(kChOpW_Dn_Dn);
  if (!xlat_bcc(kCcGt)) game_addq_w(4, 1);
  xlat_rts();
}

// rom_002838: both planes' vertical scroll from the scroll position.
void rom_002838() {
  // MOVE.L #$40000010,4(A6)
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(hw_cmd_vsram_write0));
  xlat_account(kChMoveL_Imm_D16);
  // MOVE.W $000E(A5),D0 / LSR.W #5,D0 / MOVE.W D0,(A6) / MOVE.W D0,(A6)
  game_load_w(0, ram_vscroll);
  xlat_put<16>(g_cpu.d[0], xlat_lsr<16>(g_cpu.d[0], 5));
  xlat_account(xlat_shift_charge(16, 5));
  game_put_dn(0);
  game_put_dn(0);
  xlat_rts();
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x002828, rom_002828},
    {0x002838, rom_002838},
    // {0x00284C, rom_00284C},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit09 = game_unit_rows_of(kRows);
