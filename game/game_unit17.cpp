// Translation unit 17 ($00EC20-$00F244): cut-scene actors and frame tick, the first front-end screen, the title and the
// attract screen's loaders.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include <initializer_list>

#include "core/xlat.h"
#include "game/game_actors.h"
#include "game/game_charge.h"
#include "game/game_ram.h"
#include "game/game_routines.h"
#include "game/game_steps.h"

// ---- cut-scene actors, frame tick and exception return --------------------------------

// rom_00EC20: one walking-animation step of actors 0 and 1.
void rom_00EC20() {
  // LEA $2B00(A5),A0 / LEA $10CE(A5),A4 / MOVEA.L #$58686C7C,A2 / JSR $004232
  g_cpu.a[0] = g_cpu.a[5] + ram_scene_actors.off;
  xlat_account(kChLea_D16);
  g_cpu.a[4] = g_cpu.a[5] + ram_player_anim_sense.at(0).off;
  xlat_account(kChLea_D16);
  g_cpu.a[2] = kPlayerPatternPack[0];
  xlat_account(kChMoveaL_Imm_An);
  if (!xlat_jsr_l(0x00EC2E, 0x004232)) return;
  // LEA 16(A0),A0 / LEA $10D6(A5),A4 / MOVEA.L #$809094A4,A2 / JSR $004232
  g_cpu.a[0] += kObjSize;
  xlat_account(kChLea_D16);
  g_cpu.a[4] = g_cpu.a[5] + ram_player_anim_sense.at(1).off;
  xlat_account(kChLea_D16);
  g_cpu.a[2] = kPlayerPatternPack[1];
  xlat_account(kChMoveaL_Imm_An);
  if (!xlat_jsr_l(0x00EC42, 0x004232)) return;
  xlat_rts();
}

// rom_00EC4A: actors 0 to 3 into the sprite table from its first entry,
// the shown ones linked in order, then the empty entry.
void rom_00EC4A() {
  // MOVE.W #$5000,4(A6) / MOVE.W #$0002,4(A6)
  for (const uint16_t w : {uint16_t(hw_cmd_vram_write_sprites >> 16), uint16_t(hw_cmd_vram_write_sprites)}) {
    glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(w)));
    xlat_account(kChMoveW_Imm_D16);
  }
  game_actors_linked(4);
  game_actor_list_end();
  xlat_rts();
}

// rom_00EC90: actors 0 to D2.w moved by their speeds; a speed of 0 leaves
// the coordinate (and its direction byte) alone.
void rom_00EC90() {
  // LEA $2B00(A5),A0 / MOVEQ #0,D1
  g_cpu.a[0] = g_cpu.a[5] + ram_scene_actors.off;
  xlat_account(kChLea_D16);
  g_cpu.d[1] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  struct Axis {
    uint16_t speed, dir, coord;
    uint32_t speed_charge;
  };
  // MOVE.B (A0),D1 and MOVE.B 1(A0),D1
  const Axis axes[2] = {{actor_vspeed, actor_vdir, obj_y, kChMoveW_Ind_Dn},
                        {actor_hspeed, actor_hdir, obj_x, kChMoveW_D16_Dn}};
  do {
    for (const Axis& a : axes) {
      // MOVE.B speed(A0),D1 / BEQ.S next axis
      xlat_put<8>(g_cpu.d[1], xlat_move<8>(glue_read8(g_cpu.a[0] + a.speed)));
      xlat_account(a.speed_charge);
      if (xlat_bcc(kCcEq)) continue;
      // TST.B dir(A0) / BEQ.S add
      xlat_tst<8>(glue_read8(g_cpu.a[0] + a.dir));
      xlat_account(kChTstW_D16);
      const uint32_t at = g_cpu.a[0] + a.coord;
      if (xlat_bcc(kCcEq)) {
        // ADD.W D1,coord(A0)
        glue_write16(at, uint16_t(xlat_add<16>(g_cpu.d[1], glue_read16(at))));
        xlat_account(kChOpW_Dn_D16);
      } else {
        // SUB.W D1,coord(A0) / BRA.S next axis
        glue_write16(at, uint16_t(xlat_sub<16>(g_cpu.d[1], glue_read16(at))));
        xlat_account(kChOpW_Dn_D16);
        xlat_bra();
      }
    }
    // LEA 16(A0),A0 / DBF D2
    g_cpu.a[0] += kObjSize;
    xlat_account(kChLea_D16);
  } while (xlat_dbcc(kCcF, 2));
  xlat_rts();
}

// rom_00ECCA: the scene's delay counted down, then the frame's end.
void rom_00ECCA() {
  // SUBQ.W #1,$0000(A5)
  glue_write16(g_cpu.a[5] + ram_timer.off, uint16_t(xlat_sub<16>(1, glue_read16(g_cpu.a[5] + ram_timer.off))));
  xlat_account(kChQuickW_D16);
  // the next entry follows
  xlat_tail(0x00ECCE);
}

// rom_00ECCE: the exception return that ends every cut-scene frame.
void rom_00ECCE() { xlat_rte_stub(0x00ECCE); }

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
  for (const uint16_t w : {0x00E8, 0x0E15, 0xA3E8, 0x0140, 0x00E8, 0x0216, 0xA3F4, 0x0160, 0, 0, 0, 0})
    game_data_word(w);
  if (!game_wait_for_start(0x00F168, 600)) return;
  // BRA.W $00F244
  xlat_goto_entry(0x00F182, 0x00F244, kXlatBra);
}

// ---- the attract screen ------------------------------------------------------------------

namespace {

constexpr uint32_t kToOptions = 0x00F8F8;
constexpr uint32_t kTextGroup = 0x00F54E;
constexpr uint32_t kBorder = 0x00F5A6;
constexpr uint16_t kRollCallX = 0x18C0;   // where the enemies turn up
constexpr uint16_t kRollCallY = 0x1C80;   // where the first enemy stops
constexpr uint16_t kPlayerAX = 0x2140;    // where the first player character stops
constexpr uint16_t kPlayerBX = 0x2440;    // where the second one stops
constexpr uint16_t kWalkStep = 64;        // 2 pixels a frame
constexpr uint16_t kArrived = 1;

// JSR $0004E8 / BSR.W $00F5A6 / JSR $0021D6 / BTST #7,D0 / BNE.W $00F8F8 from
// site on: one frame of either stage. False when the routine must return
// (an unwind, or Start: the branch is requested with k added back).
inline bool game_attract_frame(uint32_t site, int32_t k) {
  if (!xlat_jsr_l(site, 0x0004E8)) return false;
  if (!xlat_bsr_w(site + 6, kBorder)) return false;
  if (!xlat_jsr_l(site + 10, 0x0021D6)) return false;
  game_start_test();
  return !xlat_bcc_entry(kCcNe, kToOptions, k);
}

// MOVE.W #1,(A0): the walking object has arrived.
inline void game_set_arrived() {
  glue_write16(g_cpu.a[0] + obj_state, uint16_t(xlat_move<16>(kArrived)));
  xlat_account(kChMoveW_Imm_Ind);
}

// The sprites of one roll-call frame: the enemies' walking animation, the
// player characters' while they walk, then the upload from sprite entry 20.
// D4 and A2 are saved around it, D6 around the player characters.
inline bool game_roll_call_sprites() {
  static const uint32_t kAnimateSites[4] = {0x00F44A, 0x00F47A, 0x00F4AA, 0x00F4DA};
  // MOVEM.L D4/A2,-(A7) / MOVE.W D0,D4
  xlat_movem_l_push(7, 0x0410);
  xlat_account(xlat_movem_push_charge(2));
  xlat_put<16>(g_cpu.d[4], xlat_move<16>(g_cpu.d[0]));
  xlat_account(kChMove_Dn_Dn);
  for (uint16_t e = 0; e < 4; ++e) {
    const RamVar anim = ram_enemy_anim.at(e);
    // LEA record(A5),A0 / ADDQ.W #1,anim(A5) / MOVE.W anim(A5),D2
    game_lea_ram(0, ram_obj(e));
    glue_write16(g_cpu.a[5] + anim.off, uint16_t(xlat_add<16>(1, glue_read16(g_cpu.a[5] + anim.off))));
    xlat_account(kChQuickW_D16);
    xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[5] + anim.off)));
    xlat_account(kChMoveW_D16_Dn);
    // MOVE.W 12(A0),D1 / ANDI.W #$F804,D1 / MOVE.W #168+32e,D3
    xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_attr)));
    xlat_account(kChMoveW_D16_Dn);
    xlat_put<16>(g_cpu.d[1], xlat_and<16>(0xF804, g_cpu.d[1]));
    xlat_account(kChImmW_Dn);
    xlat_put<16>(g_cpu.d[3], xlat_move<16>(uint16_t(168 + 32 * e)));
    xlat_account(kChMoveW_Imm_Dn);
    // MOVE.W D4,D0 / TST.W (A0) / BEQ.S / MOVEQ #8,D0: an arrived enemy faces right
    xlat_put<16>(g_cpu.d[0], xlat_move<16>(g_cpu.d[4]));
    xlat_account(kChMove_Dn_Dn);
    xlat_tst<16>(glue_read16(g_cpu.a[0] + obj_state));
    xlat_account(kChTstW_Ind);
    if (!xlat_bcc(kCcEq)) game_moveq(0, dir_right);
    // JSR $002FE2 / MOVE.W D1,12(A0) / MOVE.W D2,anim(A5)
    if (!xlat_jsr_l(kAnimateSites[e], 0x002FE2)) return false;
    glue_write16(g_cpu.a[0] + obj_attr, uint16_t(xlat_move<16>(g_cpu.d[1])));
    xlat_account(kChMoveW_Dn_D16);
    glue_write16(g_cpu.a[5] + anim.off, uint16_t(xlat_move<16>(g_cpu.d[2])));
    xlat_account(kChMoveW_Dn_D16);
  }
  // MOVE.L D6,-(A7)
  xlat_movem_l_push(7, 0x0040);
  xlat_account(game_charge_move(32, kEaDn, kEaDec));
  struct Walker {
    uint16_t record;
    uint32_t pattern;
    RamVar flags, sense;
    uint32_t site;
  };
  const Walker walkers[2] = {{4, kPlayerPatternPack[1], ram_player_flags.at(1), ram_player_anim_sense.at(1), 0x00F500},
                             {5, kPlayerPatternPack[0], ram_player_flags.at(0), ram_player_anim_sense.at(0), 0x00F51C}};
  for (const Walker& w : walkers) {
    // TST.W record(A5) / BNE.S: arrived, no walking animation
    xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_obj(w.record).off));
    xlat_account(kChTstW_D16);
    if (xlat_bcc(kCcNe)) continue;
    // LEA record(A5),A0 / MOVEA.L #pattern,A2 / LEA flags(A5),A3 / LEA sense(A5),A4 / JSR $004232
    game_lea_ram(0, ram_obj(w.record));
    g_cpu.a[2] = w.pattern;
    xlat_account(kChMoveaL_Imm_An);
    game_lea_ram(3, w.flags);
    game_lea_ram(4, w.sense);
    if (!xlat_jsr_l(w.site, 0x004232)) return false;
  }
  // MOVE.L (A7)+,D6
  xlat_movem_l_pop(7, 0x0040);
  xlat_account(kChMoveL_Ind_Dn);
  // LEA $21CA(A5),A0 / MOVEQ #21,D1 / MOVE.L #$50A00002,4(A6) / JSR $002166
  game_lea_ram(0, ram_objects);
  game_moveq(1, 21);
  game_ctrl_long(hw_cmd_vram_write(vram_sprites + 8 * 20));
  if (!xlat_jsr_l(0x00F536, 0x002166)) return false;
  // MOVEM.L (A7)+,D4/A2
  xlat_movem_l_pop(7, 0x0410);
  xlat_account(xlat_movem_pop_charge(2));
  return true;
}

}  // namespace

// rom_00F244: the attract screen: the title sprites over a tile picture with
// a moving border, then the roll-call of the enemies and the two player
// characters, then the demo. Start on pad 1 in any frame leaves for the
// options screen.
void rom_00F244() {
  const int32_t k = xlat_take_unwind();
  game_set_sr(0x2700);
  if (!xlat_jsr_l(0x00F248, 0x000944) || !xlat_jsr_l(0x00F24E, 0x00092C) || !xlat_jsr_l(0x00F254, 0x0008F8) ||
      !xlat_jsr_l(0x00F25A, 0x000912) || !xlat_jsr_l(0x00F260, 0x00098E) || !xlat_jsr_l(0x00F266, 0x0009BE) ||
      !xlat_jsr_l(0x00F26C, 0x0009E2))
    return;
  // Plane B's name table at VRAM $E000
  game_ctrl_word(0x8407);
  // CRAM from 0: palette 0, then palettes 1 and 2
  game_ctrl_long(hw_cmd_cram_write(0));
  game_words_to_vdp(0x00FB2A, 16);
  game_words_to_vdp(rom_attract_palettes, 32);
  game_set_word(ram_vscroll, kScrollHome);
  if (!xlat_jsr_l(0x00F2A6, 0x002838)) return;
  if (!xlat_bsr_w(0x00F2AC, 0x00F904)) return;
  // MOVEQ #0,D0 / MOVE.L D0,(A6) x 2: sprite entry 20 empty, the end of the list
  game_moveq(0, 0);
  game_data_long_dn(0);
  game_data_long_dn(0);
  game_set_word(ram_border_delay, 2);
  game_clear_word(ram_border_phase);
  for (const RamVar v : {ram_player_anim_sense.at(0), ram_at(ram_player_flags.at(0).off), ram_player_anim_sense.at(1),
                         ram_at(ram_player_flags.at(1).off)})
    game_clear_word(v);
  game_clear_word(ram_text_attr);
  game_set_long(ram_pad_port, hw_pad1_data);
  game_lea(2, 0x01A77E);
  game_set_word(ram_timer, 60);

  // Plane-B picture from VRAM $E600: (tile, count) byte pairs until a first
  // byte with bit 7 set; 40 cells a row, the address set again at each row.
  // MOVE.L #$66000003,D3 / MOVE.L D3,4(A6) / LEA $00F978,A0 / MOVEQ #39,D1
  g_cpu.d[3] = xlat_move<32>(hw_cmd_vram_write(0xE600));
  xlat_account(kChMoveL_Imm_Dn);
  game_ctrl_dn(3);
  game_lea(0, 0x00F978);
  game_moveq(1, 39);
  for (;;) {
    // MOVEQ #0,D0 / MOVE.B (A0)+,D0 / BMI.S: the end of the list
    game_moveq(0, 0);
    xlat_put<8>(g_cpu.d[0], xlat_move<8>(glue_read8(g_cpu.a[0])));
    g_cpu.a[0] += 1;
    xlat_account(kChMoveW_Ind_Dn);
    if (xlat_bcc(kCcMi)) break;
    // ADDI.W #$0248,D0 / MOVEQ #0,D2 / MOVE.B (A0)+,D2 / SUBQ.B #1,D2: a count of 0 is 256
    xlat_put<16>(g_cpu.d[0], xlat_add<16>(0x0248, g_cpu.d[0]));
    xlat_account(kChImmW_Dn);
    game_moveq(2, 0);
    xlat_put<8>(g_cpu.d[2], xlat_move<8>(glue_read8(g_cpu.a[0])));
    g_cpu.a[0] += 1;
    xlat_account(kChMoveW_Ind_Dn);
    xlat_put<8>(g_cpu.d[2], xlat_sub<8>(1, g_cpu.d[2]));
    xlat_account(kChQuickW_Dn);
    do {
      // MOVE.W D0,(A6) / DBF D1: the row goes on
      game_data_dn(0);
      if (!xlat_dbcc(kCcF, 1)) {
        // MOVEQ #39,D1 / ADDI.L #$00800000,D3 / MOVE.L D3,4(A6)
        game_moveq(1, 39);
        g_cpu.d[3] = xlat_add<32>(0x00800000, g_cpu.d[3]);
        xlat_account(kChImmL_Dn);
        game_ctrl_dn(3);
      }
      // DBF D2
    } while (xlat_dbcc(kCcF, 2));
    xlat_bra();
  }

  // First stage: 60 frames of picture and border.
  do {
    if (!game_attract_frame(0x00F32E, k)) return;
    game_timer_count_down();
  } while (xlat_bcc(kCcNe));

  // The roll-call's records 0 to 6, the first text group.
  // LEA $01A7EA,A0 / LEA $21CA(A5),A1 / MOVEQ #55,D0 / MOVE.W (A0)+,(A1)+ and DBF D0
  game_lea(0, 0x01A7EA);
  game_lea_ram(1, ram_objects);
  game_moveq(0, 55);
  do {
    glue_write16(g_cpu.a[1], uint16_t(xlat_move<16>(glue_read16(g_cpu.a[0]))));
    g_cpu.a[0] += 2;
    g_cpu.a[1] += 2;
    xlat_account(kChMoveW_Inc_Inc);
  } while (xlat_dbcc(kCcF, 0));
  if (!xlat_bsr_w(0x00F35E, kTextGroup)) return;
  // MOVEQ #0,D6 / MOVE.W #$18C0,D4 / MOVE.W #$1C80,D5
  game_moveq(6, 0);
  xlat_put<16>(g_cpu.d[4], xlat_move<16>(kRollCallX));
  xlat_account(kChMoveW_Imm_Dn);
  xlat_put<16>(g_cpu.d[5], xlat_move<16>(kRollCallY));
  xlat_account(kChMoveW_Imm_Dn);

  // Second stage: one object walks to its place at a time.
  for (;;) {
    if (!game_attract_frame(0x00F36C, k)) return;
    // LEA $21CA(A5),A0 / ADDA.W D6,A0
    game_lea_ram(0, ram_objects);
    g_cpu.a[0] += xlat_sext<16>(g_cpu.d[6]);
    xlat_account(kChAddaW_Dn_An);
    // CMP.W 4(A0),D4 / BEQ.S: at the target x
    xlat_cmp<16>(glue_read16(g_cpu.a[0] + obj_x), g_cpu.d[4]);
    xlat_account(kChOpW_D16_Dn);
    if (!xlat_bcc(kCcEq)) {
      // MOVEQ #4,D0 / SUBI.W #64,4(A0): walking left
      game_moveq(0, dir_left);
      glue_write16(g_cpu.a[0] + obj_x, uint16_t(xlat_sub<16>(kWalkStep, glue_read16(g_cpu.a[0] + obj_x))));
      xlat_account(kChImmW_D16);
      xlat_bra();
    } else {
      bool by_target = true;
      // CMPI.W #64,D6 / BCC.S: not an enemy
      xlat_cmp<16>(64, g_cpu.d[6]);
      xlat_account(kChCmpiW_Dn);
      if (!xlat_bcc(kCcCc)) {
        // MOVEQ #1,D0 / SUBI.W #64,6(A0): walking up
        game_moveq(0, dir_up);
        glue_write16(g_cpu.a[0] + obj_y, uint16_t(xlat_sub<16>(kWalkStep, glue_read16(g_cpu.a[0] + obj_y))));
        xlat_account(kChImmW_D16);
        // CMP.W 6(A0),D5 / BNE.S: not there yet
        xlat_cmp<16>(glue_read16(g_cpu.a[0] + obj_y), g_cpu.d[5]);
        xlat_account(kChOpW_D16_Dn);
        by_target = false;
        if (!xlat_bcc(kCcNe)) {
          // BSR.W $00F54E / ADDI.W #$0200,D5 / ADDI.W #16,D6 / MOVE.W #1,(A0)
          if (!xlat_bsr_w(0x00F3B4, kTextGroup)) return;
          xlat_put<16>(g_cpu.d[5], xlat_add<16>(0x0200, g_cpu.d[5]));
          xlat_account(kChImmW_Dn);
          xlat_put<16>(g_cpu.d[6], xlat_add<16>(kObjSize, g_cpu.d[6]));
          xlat_account(kChImmW_Dn);
          game_set_arrived();
          // CMPI.W #64,D6 / BNE.S: the fourth enemy goes on to the tests below
          xlat_cmp<16>(64, g_cpu.d[6]);
          xlat_account(kChCmpiW_Dn);
          by_target = !xlat_bcc(kCcNe);
        }
      }
      if (by_target) {
        // CMPI.W #$2140,D4 / BNE.S
        xlat_cmp<16>(kPlayerAX, g_cpu.d[4]);
        xlat_account(kChCmpiW_Dn);
        if (!xlat_bcc(kCcNe)) {
          // ORI.W #$0800,12(A0) / MOVE.W #1,(A0): turned round, arrived
          glue_write16(g_cpu.a[0] + obj_attr, uint16_t(xlat_or<16>(0x0800, glue_read16(g_cpu.a[0] + obj_attr))));
          xlat_account(kChImmW_D16);
          game_set_arrived();
          // TST.W $0000(A5) / BNE.S: still waiting
          xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_timer.off));
          xlat_account(kChTstW_D16);
          if (xlat_bcc(kCcNe)) {
            game_timer_count_down();
          } else {
            // MOVE.W #$2440,D4 / ADDI.W #16,D6 / MOVE.W #300,$0000(A5) / BSR.W $00F54E
            xlat_put<16>(g_cpu.d[4], xlat_move<16>(kPlayerBX));
            xlat_account(kChMoveW_Imm_Dn);
            xlat_put<16>(g_cpu.d[6], xlat_add<16>(kObjSize, g_cpu.d[6]));
            xlat_account(kChImmW_Dn);
            game_set_word(ram_timer, 300);
            if (!xlat_bsr_w(0x00F40C, kTextGroup)) return;
          }
        } else {
          // CMPI.W #$2440,D4 / BNE.S
          xlat_cmp<16>(kPlayerBX, g_cpu.d[4]);
          xlat_account(kChCmpiW_Dn);
          if (!xlat_bcc(kCcNe)) {
            game_set_arrived();
            xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_timer.off));
            xlat_account(kChTstW_D16);
            if (!xlat_bcc(kCcNe)) {
              // MOVE.W #$8404,4(A6) / BRA.W $00F666: the demo
              game_ctrl_word(0x8404);
              xlat_goto_entry(0x00F434, 0x00F666, kXlatBra, k);
              return;
            }
            game_timer_count_down();
          } else {
            // MOVE.W #$2140,D4 / MOVE.W #30,$0000(A5)
            xlat_put<16>(g_cpu.d[4], xlat_move<16>(kPlayerAX));
            xlat_account(kChMoveW_Imm_Dn);
            game_set_word(ram_timer, 30);
          }
        }
      }
    }
    if (!game_roll_call_sprites()) return;
    xlat_bra();
  }
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x00EC20, rom_00EC20},
    {0x00EC4A, rom_00EC4A},
    {0x00EC90, rom_00EC90},
    {0x00ECCA, rom_00ECCA},
    {0x00ECCE, rom_00ECCE},
    {0x00EFF4, rom_00EFF4},
    {0x00F086, rom_00F086},
    {0x00F186, rom_00F186},
    {0x00F1B6, rom_00F1B6},
    {0x00F1E6, rom_00F1E6},
    {0x00F244, rom_00F244},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit17 = game_unit_rows_of(kRows);
