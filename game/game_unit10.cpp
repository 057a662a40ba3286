// Translation unit 10 ($002C7A-$002ECC): the enemies' driver and sprite frames.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ops.h"
#include "game/game_ram.h"
#include "game/game_routines.h"

namespace {

// First tile of each enemy's walking frames.
constexpr uint16_t kWalkTile[4] = {0xA8, 0xC8, 0xE8, 0x108};
// What an arriving enemy keeps of its attribute word: enemy 1 drops the
// second-frame bit, the others carry it.
constexpr uint16_t kArrivalMask[4] = {0xF804, 0xF800, 0xF804, 0xF804};
// The walking frames keep priority, palette, flips and the second-frame bit.
constexpr uint16_t kWalkMask = 0xF804;
// A caught enemy's frames: its own tiles from $138, no frame bit.
constexpr uint16_t kCaughtMask = 0xF800;
constexpr uint16_t kCaughtTile = 0x138;
// Fright tints, and the timer from which the tint flashes.
constexpr uint16_t kFrightTile = 0x128;
constexpr uint16_t kFrightFlashTile = 0x130;
constexpr uint16_t kFrightFlashFrom = 150;

// MOVE.W #n,Dr
void game_move_w_imm_d(int r, uint16_t n) {
  xlat_put<16>(g_cpu.d[r], xlat_move<16>(n));
  xlat_account(kChMoveW_Imm_Dn);
}
// ANDI.W #mask,D1
void game_mask_d1(uint16_t mask) {
  xlat_put<16>(g_cpu.d[1], xlat_and<16>(mask, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
}
// MOVE.W Dr,12(A0)
void game_put_attr(int r) {
  glue_write16(g_cpu.a[0] + obj_attr, uint16_t(xlat_move<16>(g_cpu.d[r])));
  xlat_account(kChMoveW_Dn_D16);
}

}  // namespace

// rom_002C7A: the enemies' frame: the reversal countdowns, each enemy's
// walk (state 0) or state logic (the others; an arrival in the den becomes
// state 1 with its walking frame), the sprite frames, then the fright timer:
// tint while it runs, and at 1 or less the fright's end with its sound.
void rom_002C7A() {
  static constexpr uint32_t kEnemyStride = 0x64;  // code bytes per enemy's block
  // TST.W $0002(A5) / BEQ.S periodic / SUBQ.W #1,$0002(A5) / BNE.S periodic
  xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_opening_countdown.off));
  xlat_account(kChTstW_D16);
  bool periodic = xlat_bcc(kCcEq);
  if (!periodic) {
    const uint32_t at = g_cpu.a[5] + ram_opening_countdown.off;
    glue_write16(at, uint16_t(xlat_sub<16>(1, glue_read16(at))));
    xlat_account(kChQuickW_D16);
    periodic = xlat_bcc(kCcNe);
    if (!periodic) {
      // JSR $369E / BRA.S enemies
      if (!xlat_jsr_w(0x002C8A, 0x00369E)) return;
      xlat_bra();
    }
  }
  if (periodic) {
    // SUBQ.W #1,$2A34(A5) / BNE.S enemies / JSR $369E
    const uint32_t at = g_cpu.a[5] + ram_reversal_countdown.off;
    glue_write16(at, uint16_t(xlat_sub<16>(1, glue_read16(at))));
    xlat_account(kChQuickW_D16);
    if (!xlat_bcc(kCcNe)) {
      if (!xlat_jsr_w(0x002C96, 0x00369E)) return;
    }
  }

  for (uint16_t i = 0; i < 4; ++i) {
    const uint32_t step = kEnemyStride * i;
    // MOVE.B #8i,$2A69(A5)
    glue_write8(g_cpu.a[5] + ram_enemy_index8.off, uint8_t(xlat_move<8>(8 * i)));
    xlat_account(kChMoveW_Imm_D16);
    // LEA record(A5),A0 / MOVE.W dir(A5),D0 / MOVE.W speed(A5),D5 /
    // MOVE.W progress(A5),D6 / LEA timer(A5),A2
    g_cpu.a[0] = g_cpu.a[5] + ram_enemy_obj(i).off;
    xlat_account(kChLea_D16);
    xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_enemy_dir.at(i).off)));
    xlat_account(kChMoveW_D16_Dn);
    xlat_put<16>(g_cpu.d[5], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_enemy_speed.at(i).off)));
    xlat_account(kChMoveW_D16_Dn);
    xlat_put<16>(g_cpu.d[6], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_enemy_progress.at(i).off)));
    xlat_account(kChMoveW_D16_Dn);
    g_cpu.a[2] = g_cpu.a[5] + ram_enemy_wander.at(i).off;
    xlat_account(kChLea_D16);
    // TST.W (A0) / BNE.S state
    xlat_tst<16>(glue_read16(g_cpu.a[0] + obj_state));
    xlat_account(kChTstW_Ind);
    if (!xlat_bcc(kCcNe)) {
      // MOVEA.L script(A5),A6 / JSR $3078 / MOVE.L A6,script(A5) /
      // MOVEA.L #$C00000,A6 / BRA.S store
      const uint32_t script = g_cpu.a[5] + ram_enemy_script.at(i).off;
      g_cpu.a[6] = glue_read32(script);
      xlat_account(kChMoveaL_D16_An);
      if (!xlat_jsr_w(0x002CBE + step, 0x003078)) return;
      glue_write32(script, xlat_move<32>(g_cpu.a[6]));
      xlat_account(kChMoveL_Dn_D16);
      g_cpu.a[6] = kGameVdpData;
      xlat_account(kChMoveaL_Imm_An);
      xlat_bra();
    } else {
      // LEA den(A5),A3 / JSR $37C6 / CMPI.W #4,(A0) / BNE.S store
      g_cpu.a[3] = g_cpu.a[5] + ram_enemy_den.at(i).off;
      xlat_account(kChLea_D16);
      if (!xlat_jsr_w(0x002CD2 + step, 0x0037C6)) return;
      xlat_cmp<16>(4, glue_read16(g_cpu.a[0] + obj_state));
      xlat_account(kChCmpiW_Ind);
      if (!xlat_bcc(kCcNe)) {
        // MOVE.W #1,(A0) / MOVE.W anim(A5),D2 / MOVE.W 12(A0),D1 /
        // ANDI.W #mask,D1 / MOVE.W #tile,D3 / JSR $2FE2 / MOVE.W D1,12(A0)
        glue_write16(g_cpu.a[0] + obj_state, uint16_t(xlat_move<16>(1)));
        xlat_account(kChMoveW_Imm_Ind);
        xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_enemy_anim.at(i).off)));
        xlat_account(kChMoveW_D16_Dn);
        xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_attr)));
        xlat_account(kChMoveW_D16_Dn);
        game_mask_d1(kArrivalMask[i]);
        game_move_w_imm_d(3, kWalkTile[i]);
        if (!xlat_jsr_w(0x002CF0 + step, 0x002FE2)) return;
        game_put_attr(1);
      }
    }
    // MOVE.W D0,dir(A5) / MOVE.W D6,progress(A5)
    glue_write16(g_cpu.a[5] + ram_enemy_dir.at(i).off, uint16_t(xlat_move<16>(g_cpu.d[0])));
    xlat_account(kChMoveW_Dn_D16);
    glue_write16(g_cpu.a[5] + ram_enemy_progress.at(i).off, uint16_t(xlat_move<16>(g_cpu.d[6])));
    xlat_account(kChMoveW_Dn_D16);
  }

  // JSR $2ECC
  if (!xlat_jsr_w(0x002E2C, 0x002ECC)) return;
  // TST.W $2A44(A5) / BNE.S out
  xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_freeze.off));
  xlat_account(kChTstW_D16);
  if (xlat_bcc(kCcNe)) {
    xlat_rts();
    return;
  }
  // LEA $23EA(A5),A0 / MOVE.W $10E4(A5),D2 / CMPI.W #1,D2 / BGT.S running
  g_cpu.a[0] = g_cpu.a[5] + ram_enemy_obj(0).off;
  xlat_account(kChLea_D16);
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_fright_timer.off)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_cmp<16>(1, g_cpu.d[2]);
  xlat_account(kChCmpiW_Dn);
  if (!xlat_bcc(kCcGt)) {
    // The fright ends. CLR.W 2(A0), 18(A0), 34(A0), 50(A0) / CLR.W $10E4(A5)
    for (uint16_t i = 0; i < 4; ++i) {
      const uint32_t flag = g_cpu.a[0] + kObjSize * i + obj_flag;
      glue_read16(flag);  // CLR reads its operand first
      glue_write16(flag, uint16_t(xlat_clr<16>()));
      xlat_account(kChClrW_D16);
    }
    game_clr_w(ram_fright_timer);
    // Each player whose look changed gets its saved attribute word back:
    // BTST #0,flags(A5) / BEQ.S / BCLR #0,flags(A5) / MOVE.W +10,+12
    for (uint16_t p = 0; p < 2; ++p) {
      const uint32_t flags = g_cpu.a[5] + ram_player_flags.at(p).off;
      xlat_btst<8>(glue_read8(flags), 0);
      xlat_account(kChBtstImm_D16);
      if (xlat_bcc(kCcEq)) continue;
      glue_write8(flags, uint8_t(xlat_bclr<8>(glue_read8(flags), 0)));
      xlat_account(kChBsetImm_D16);
      const RamVar rec = ram_player_obj(p);
      glue_write16(g_cpu.a[5] + rec.off + obj_attr,
                   uint16_t(xlat_move<16>(glue_read16(g_cpu.a[5] + rec.off + obj_frame))));
      xlat_account(kChMoveW_D16_D16);
    }
    // MOVEQ #$1A,D2 / JSR $454C / RTS
    g_cpu.d[2] = xlat_move<32>(snd_fright_end);
    xlat_account(kChMoveq);
    if (!xlat_jsr_w(0x002E88, 0x00454C)) return;
    xlat_rts();
    return;
  }
  // SUBQ.W #1,$10E4(A5) / MOVE.W $10E4(A5),D0
  {
    const uint32_t at = g_cpu.a[5] + ram_fright_timer.off;
    glue_write16(at, uint16_t(xlat_sub<16>(1, glue_read16(at))));
    xlat_account(kChQuickW_D16);
    xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(at)));
    xlat_account(kChMoveW_D16_Dn);
  }
  // MOVE.W #$128,D2 / CMPI.W #150,D0 / BGT.S tint / BTST #4,D0 / BNE.S tint /
  // MOVE.W #$130,D2
  game_move_w_imm_d(2, kFrightTile);
  xlat_cmp<16>(kFrightFlashFrom, g_cpu.d[0]);
  xlat_account(kChCmpiW_Dn);
  if (!xlat_bcc(kCcGt)) {
    xlat_btst<32>(g_cpu.d[0], 4);
    xlat_account(kChBtstImm_Dn);
    if (!xlat_bcc(kCcNe)) game_move_w_imm_d(2, kFrightFlashTile);
  }
  // MOVEQ #3,D1; per record: TST.W 2(A0) / BEQ.S next / ANDI.W #$F804,12(A0) /
  // OR.W D2,12(A0) / next: LEA 16(A0),A0 / DBF D1,loop
  g_cpu.d[1] = xlat_move<32>(3);
  xlat_account(kChMoveq);
  do {
    xlat_tst<16>(glue_read16(g_cpu.a[0] + obj_flag));
    xlat_account(kChTstW_D16);
    if (!xlat_bcc(kCcEq)) {
      const uint32_t at = g_cpu.a[0] + obj_attr;
      glue_write16(at, uint16_t(xlat_and<16>(kWalkMask, glue_read16(at))));
      xlat_account(kChImmW_D16);
      glue_write16(at, uint16_t(xlat_or<16>(g_cpu.d[2], glue_read16(at))));
      xlat_account(kChOpW_Dn_D16);
    }
    g_cpu.a[0] += kObjSize;
    xlat_account(kChLea_D16);
  } while (xlat_dbcc(kCcF, 1));
  xlat_rts();
}

// rom_002ECC: each enemy's sprite frame. A caught enemy (state 2 and up)
// shows its own tiles by direction and its animation counter gets the D2 it
// found; a walking one, outside a freeze, advances its counter and its
// walking frame.
void rom_002ECC() {
  static constexpr uint32_t kEnemyStride = 0x44;  // code bytes per enemy's block
  // LEA $23EA(A5),A0
  g_cpu.a[0] = g_cpu.a[5] + ram_enemy_obj(0).off;
  xlat_account(kChLea_D16);
  for (uint16_t i = 0; i < 4; ++i) {
    const uint32_t step = kEnemyStride * i;
    const uint32_t anim = g_cpu.a[5] + ram_enemy_anim.at(i).off;
    // MOVE.W dir(A5),D0 / MOVE.W 12(A0),D1 / MOVE.W (A0),D3
    xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_enemy_dir.at(i).off)));
    xlat_account(kChMoveW_D16_Dn);
    xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_attr)));
    xlat_account(kChMoveW_D16_Dn);
    xlat_put<16>(g_cpu.d[3], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_state)));
    xlat_account(kChMoveW_Ind_Dn);
    // CMPI.W #2,D3 / BLT.S walking
    xlat_cmp<16>(2, g_cpu.d[3]);
    xlat_account(kChCmpiW_Dn);
    bool write = true;
    if (!xlat_bcc(kCcLt)) {
      // ANDI.W #$F800,D1 / MOVE.W #$138,D3 / JSR $304E / BRA.S write
      game_mask_d1(kCaughtMask);
      game_move_w_imm_d(3, kCaughtTile);
      if (!xlat_jsr_w(0x002EEC + step, 0x00304E)) return;
      xlat_bra();
    } else {
      // TST.W $2A44(A5) / BNE.S next
      xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_freeze.off));
      xlat_account(kChTstW_D16);
      if (xlat_bcc(kCcNe)) {
        write = false;
      } else {
        // ADDQ.W #1,anim(A5) / MOVE.W anim(A5),D2 / ANDI.W #$F804,D1 /
        // MOVE.W #tile,D3 / JSR $2FE2
        glue_write16(anim, uint16_t(xlat_add<16>(1, glue_read16(anim))));
        xlat_account(kChQuickW_D16);
        xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(anim)));
        xlat_account(kChMoveW_D16_Dn);
        game_mask_d1(kWalkMask);
        game_move_w_imm_d(3, kWalkTile[i]);
        if (!xlat_jsr_w(0x002F08 + step, 0x002FE2)) return;
      }
    }
    if (write) {
      // MOVE.W D1,12(A0) / MOVE.W D2,anim(A5)
      game_put_attr(1);
      glue_write16(anim, uint16_t(xlat_move<16>(g_cpu.d[2])));
      xlat_account(kChMoveW_Dn_D16);
    }
    if (i < 3) {
      // LEA 16(A0),A0
      g_cpu.a[0] += kObjSize;
      xlat_account(kChLea_D16);
    }
  }
  xlat_rts();
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x002C7A, rom_002C7A},
    {0x002ECC, rom_002ECC},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit10 = game_unit_rows_of(kRows);
