// Translation unit 17 ($00EC20-$00F244): cut-scene actors and frame tick, the first front-end screen, the title and the
// attract screen's loaders.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include <initializer_list>

#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"
#include "game/game_routines.h"
#include "game/game_steps.h"

// ---- packed-data loaders of the front-end screens -------------------------------------

namespace {

constexpr uint32_t kUnpackEntry = 0x00FD60;

// VRAM write command, MOVE.L #end,$FF2E64 and JSR $00FD60 at site: one block
// unpacked. False when an unwind is under way.
inline bool game_loader_unpack(uint16_t hi, uint16_t lo, uint32_t end, uint32_t site) {
  game_ctrl_word(hi);
  game_ctrl_word(lo);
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
  do game_data_from(0);
  while (xlat_dbcc(kCcF, 0));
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

// ---- the first front-end screen and the title ------------------------------------------

namespace {

// MOVE #$2700,SR and JSR $00092C / $000944 / $0008F8 / $0004E8 (abs.L) from
// site on: CRAM, sprites and plane A cleared, then the start of vertical
// blank. False when an unwind is under way.
inline bool game_screen_clear(uint32_t site) {
  game_set_sr(0x2700);
  return xlat_jsr_l(site, 0x00092C) && xlat_jsr_l(site + 6, 0x000944) && xlat_jsr_l(site + 12, 0x0008F8) &&
         xlat_jsr_l(site + 18, 0x0004E8);
}

}  // namespace

// rom_00EFF4: the first front-end screen, shown for 120 frames.
void rom_00EFF4() {
  if (!game_screen_clear(0x00EFF8)) return;
  game_picture_mode();
  if (!xlat_jsr_l(0x00F022, 0x002838)) return;
  if (!xlat_bsr_w(0x00F028, 0x00F186)) return;
  // Name table: 25 rows of 40 cells from VRAM $8100 holding tiles 0 to 999.
  // MOVEQ #0,D0 / MOVEQ #24,D2 / MOVE.L #$41000002,D3
  game_moveq(0, 0);
  game_moveq(2, 24);
  g_cpu.d[3] = xlat_move<32>(hw_cmd_vram_write(0x8100));
  xlat_account(kChMoveL_Imm_Dn);
  do {
    // MOVE.L D3,4(A6) / MOVEQ #39,D1
    game_ctrl_dn(3);
    game_moveq(1, 39);
    do {
      // MOVE.W D0,(A6) / ADDQ.W #1,D0 / DBF D1
      game_data_dn(0);
      xlat_put<16>(g_cpu.d[0], xlat_add<16>(1, g_cpu.d[0]));
      xlat_account(kChQuickW_Dn);
    } while (xlat_dbcc(kCcF, 1));
    // ADDI.L #$00800000,D3 / DBF D2
    g_cpu.d[3] = xlat_add<32>(0x00800000, g_cpu.d[3]);
    xlat_account(kChImmL_Dn);
  } while (xlat_dbcc(kCcF, 2));
  // CRAM from 0: black, white, blue
  game_ctrl_long(hw_cmd_cram_write(0));
  game_data_word(0x0000);
  game_data_word(0x0EEE);
  game_data_word(0x000C);
  // MOVE.W #120,$0000(A5), then one raster wait a frame until it runs out
  game_set_word(ram_timer, 120);
  do {
    if (!xlat_jsr_l(0x00F078, 0x0004E8)) return;
    game_timer_count_down();
  } while (xlat_bcc(kCcNe));
  xlat_rts();
}

// rom_00F086: the title screen. Start on pad 1 leaves for the options screen;
// after 600 frames the attract screen follows.
void rom_00F086() {
  if (!game_screen_clear(0x00F08A)) return;
  game_picture_mode();
  if (!xlat_jsr_l(0x00F0B4, 0x002838)) return;
  if (!xlat_bsr_w(0x00F0BA, 0x00F1B6)) return;
  // Name table from VRAM $8200: tiles $8000 up with the run list's attributes.
  game_run_picture(hw_cmd_vram_write(0x8200), 25, 0x00FC2A, false);
  // CRAM from 0: palettes 0 to 2
  game_ctrl_long(hw_cmd_cram_write(0));
  game_words_to_vdp(0x00FB4A, 48);
  if (!xlat_bsr_w(0x00F12A, 0x00F904)) return;
  // Sprite entries 20 to 22 follow entry 19: the two small title sprites and
  // an empty entry that ends the list.
  for (const uint16_t w : {0x00E8, 0x0E15, 0xA3E8, 0x0140, 0x00E8, 0x0216, 0xA3F4, 0x0160, 0, 0, 0, 0}) game_data_word(w);
  game_set_long(ram_pad_port, hw_pad1_data);
  game_set_word(ram_timer, 600);
  for (;;) {
    if (!xlat_jsr_l(0x00F168, 0x0004E8)) return;
    if (!xlat_jsr_l(0x00F16E, 0x0021D6)) return;
    // BTST #7,D0 / BNE.W $00F8F8
    game_start_test();
    if (xlat_bcc_entry(kCcNe, 0x00F8F8)) return;
    // SUBQ.W #1,$0000(A5) / BNE.S the loop
    game_timer_count_down();
    if (!xlat_bcc(kCcNe)) break;
  }
  // BRA.W $00F244
  xlat_goto_entry(0x00F182, 0x00F244, kXlatBra);
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    // {0x00EC20, rom_00EC20},
    // {0x00EC4A, rom_00EC4A},
    // {0x00EC90, rom_00EC90},
    // {0x00ECCA, rom_00ECCA},
    // {0x00ECCE, rom_00ECCE},
    {0x00EFF4, rom_00EFF4},
    {0x00F086, rom_00F086},
    {0x00F186, rom_00F186},
    {0x00F1B6, rom_00F1B6},
    {0x00F1E6, rom_00F1E6},
    // {0x00F244, rom_00F244},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit17 = game_unit_rows_of(kRows);
