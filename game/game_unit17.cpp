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

// ---- packed-data loaders of the front-end screens -------------------------------------

namespace {

constexpr uint32_t kUnpackEntry = 0x00FD60;

// MOVE.W #hi,4(A6) / MOVE.W #lo,4(A6): a VDP command in two words.
inline void game_vdp_command(uint16_t hi, uint16_t lo) {
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(hi)));
  xlat_account(kChMoveW_Imm_D16);
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(lo)));
  xlat_account(kChMoveW_Imm_D16);
}

// VRAM write command, MOVE.L #end,$FF2E64 and JSR $00FD60 at site: one block
// unpacked. False when an unwind is under way.
inline bool game_loader_unpack(uint16_t hi, uint16_t lo, uint32_t end, uint32_t site) {
  game_vdp_command(hi, lo);
  glue_write32(ram_pack_end.addr, xlat_move<32>(end));
  xlat_account(kChMoveL_Imm_AbsL);
  return xlat_jsr_l(site, kUnpackEntry);
}

// MOVEA.L $2E68(A5),A0 / MOVE.W $2E6C(A5),D0 / LSR.W #1,D0 / SUBQ.W #1,D0,
// then MOVE.W (A0)+,(A6) and DBF D0: the unpacked bytes as words to the VDP
// data port, an odd last byte left out.
inline void game_loader_stream() {
  xlat_put_a<32>(0, glue_read32(g_cpu.a[5] + ram_pack_out.off));
  xlat_account(kChMoveaL_D16_An);
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_pack_len.off)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[0], xlat_lsr<16>(g_cpu.d[0], 1));
  xlat_account(xlat_shift_charge(16, 1));
  xlat_put<16>(g_cpu.d[0], xlat_sub<16>(1, g_cpu.d[0]));
  xlat_account(kChQuickW_Dn);
  do {
    const uint16_t w = uint16_t(xlat_move<16>(glue_read16(g_cpu.a[0])));
    g_cpu.a[0] += 2;
    glue_write16(g_cpu.a[6], w);
    xlat_account(game_charge_move(16, kEaInc, kEaInd));
  } while (xlat_dbcc(kCcF, 0));
}

}  // namespace

// rom_00F186: the first screen's picture tiles to VRAM $0000.
void rom_00F186() {
  if (!game_loader_unpack(0x4000, 0x0000, 0x01A018, 0x00F19C)) return;
  game_loader_stream();
  xlat_rts();
}

// rom_00F1B6: the title's picture tiles to VRAM $0000.
void rom_00F1B6() {
  if (!game_loader_unpack(0x4000, 0x0000, 0x015AF8, 0x00F1CC)) return;
  game_loader_stream();
  xlat_rts();
}

// rom_00F1E6: the end screen's tiles to VRAM $0000 and its extra tiles to
// VRAM $E000.
void rom_00F1E6() {
  if (!game_loader_unpack(0x4000, 0x0000, 0x019810, 0x00F1FC)) return;
  game_loader_stream();
  if (!game_loader_unpack(0x6000, 0x0003, 0x019CB4, 0x00F22A)) return;
  game_loader_stream();
  xlat_rts();
}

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
    {0x00F186, rom_00F186},
    {0x00F1B6, rom_00F1B6},
    {0x00F1E6, rom_00F1E6},
    // {0x00F244, rom_00F244},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit17 = game_unit_rows_of(kRows);
