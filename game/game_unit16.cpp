// Translation unit 16 ($004464-$00E002): eating a cell, the sound command and the cut-scene routine.
//
// The routines follow core/xlat.h, charge through game/game_charge.h and
// name game state through game/game_ram.h. Calls to routines of other units
// go through the dispatcher (xlat_* call forms with no routine pointer), so
// a test can put a fake at the callee's address.
#include <initializer_list>

#include "core/xlat.h"
#include "game/game_actors.h"
#include "game/game_charge.h"
#include "game/game_ops.h"
#include "game/game_ram.h"
#include "game/game_routines.h"

// rom_004464: reads back the plane-A cell a little ahead of the object at A0
// in its direction (D0), and clears it when it is the power dot the player
// just changed look for, or any cell below the players' passable tiles.
// Results: D2 = the cell's name-table address, D3 = its tile number.
void rom_004464() {
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D1/D4-D5,-(A7)
  xlat_movem_l_push(7, 0x0032);
  xlat_account(xlat_movem_push_charge(3));
  // CMPI.W #$0100,(A1): the object stands on a tile boundary
  xlat_cmp<16>(0x0100, glue_read16(g_cpu.a[1]));
  xlat_account(kChCmpiW_Ind);
  if (xlat_bcc(kCcEq)) goto L_boundary;
  // BTST #3,D0 / BNE.S: right
  xlat_btst<32>(g_cpu.d[0], 3);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcNe)) goto L_right;
  // BTST #2,D0 / BNE.S: left
  xlat_btst<32>(g_cpu.d[0], 2);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcNe)) goto L_left;
  // BTST #0,D0 / BNE.S: up
  xlat_btst<32>(g_cpu.d[0], 0);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcNe)) goto L_up;
  // BTST #1,D0 / BNE.S: down
  xlat_btst<32>(g_cpu.d[0], 1);
  xlat_account(kChBtstImm_Dn);
  if (xlat_bcc(kCcNe)) goto L_down;
  // BRA.S: no direction, nothing to look at
  xlat_bra();
  goto L_done;

L_boundary:
  // MOVEQ #4,D4 / MOVEQ #8,D5
  g_cpu.d[4] = xlat_move<32>(4);
  xlat_account(kChMoveq);
  g_cpu.d[5] = xlat_move<32>(8);
  xlat_account(kChMoveq);
  xlat_bra();
  goto L_cell;
L_right:
  g_cpu.d[4] = xlat_move<32>(6);
  xlat_account(kChMoveq);
  g_cpu.d[5] = xlat_move<32>(8);
  xlat_account(kChMoveq);
  xlat_bra();
  goto L_cell;
L_left:
  g_cpu.d[4] = xlat_move<32>(2);
  xlat_account(kChMoveq);
  g_cpu.d[5] = xlat_move<32>(8);
  xlat_account(kChMoveq);
  xlat_bra();
  goto L_cell;
L_up:
L_down : {
  const bool up = (g_cpu.d[0] & 1) != 0;
  // MOVEQ #8,D4
  g_cpu.d[4] = xlat_move<32>(8);
  xlat_account(kChMoveq);
  // MOVE.W $000E(A5),D5 / LSR.W #5,D5 / ANDI.W #7,D5: the scroll's pixel row in the cell
  xlat_put<16>(g_cpu.d[5], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_vscroll.off)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[5], xlat_lsr<16>(g_cpu.d[5], 5));
  xlat_account(xlat_shift_charge(16, 5));
  xlat_put<16>(g_cpu.d[5], xlat_and<16>(7, g_cpu.d[5]));
  xlat_account(kChImmW_Dn);
  // ADDQ.W #7,D5 (up) / ADDQ.W #3,D5 (down)
  xlat_put<16>(g_cpu.d[5], xlat_add<16>(up ? 7 : 3, g_cpu.d[5]));
  xlat_account(kChQuickW_Dn);
}

L_cell:
  // MOVE.W 4(A0),D1 / LSR.W #5,D1 / ADDQ.W #4,D1 / SUB.W D4,D1 / SUBI.W #$80,D1 / LSR.W #2,D1
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_x)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_lsr<16>(g_cpu.d[1], 5));
  xlat_account(xlat_shift_charge(16, 5));
  xlat_put<16>(g_cpu.d[1], xlat_add<16>(4, g_cpu.d[1]));
  xlat_account(kChQuickW_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_sub<16>(g_cpu.d[4], g_cpu.d[1]));
  xlat_account(kChOpW_Dn_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_sub<16>(0x80, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_lsr<16>(g_cpu.d[1], 2));
  xlat_account(xlat_shift_charge(16, 2));
  // MOVE.W 6(A0),D2 / LSR.W #5,D2 / SUBQ.W #1,D2 / ADD.W D5,D2 / SUBI.W #$7C,D2 / LSR.W #3,D2
  xlat_put<16>(g_cpu.d[2], xlat_move<16>(glue_read16(g_cpu.a[0] + obj_y)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_lsr<16>(g_cpu.d[2], 5));
  xlat_account(xlat_shift_charge(16, 5));
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(1, g_cpu.d[2]));
  xlat_account(kChQuickW_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_add<16>(g_cpu.d[5], g_cpu.d[2]));
  xlat_account(kChOpW_Dn_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_sub<16>(0x7C, g_cpu.d[2]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_lsr<16>(g_cpu.d[2], 3));
  xlat_account(xlat_shift_charge(16, 3));
  // MOVE.W $000E(A5),D3 / LSR.W #8,D3 / ADD.W D3,D2: rows scrolled away
  xlat_put<16>(g_cpu.d[3], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_vscroll.off)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_put<16>(g_cpu.d[3], xlat_lsr<16>(g_cpu.d[3], 8));
  xlat_account(xlat_shift_charge(16, 8));
  xlat_put<16>(g_cpu.d[2], xlat_add<16>(g_cpu.d[3], g_cpu.d[2]));
  xlat_account(kChOpW_Dn_Dn);
  // LSL.W #6,D2 / ADD.W D1,D2 / ADDQ.W #2,D2 / ADDI.W #$8000,D2 / ANDI.W #$FFFE,D2
  xlat_put<16>(g_cpu.d[2], xlat_lsl<16>(g_cpu.d[2], 6));
  xlat_account(xlat_shift_charge(16, 6));
  xlat_put<16>(g_cpu.d[2], xlat_add<16>(g_cpu.d[1], g_cpu.d[2]));
  xlat_account(kChOpW_Dn_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_add<16>(2, g_cpu.d[2]));
  xlat_account(kChQuickW_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_add<16>(vram_maze_names, g_cpu.d[2]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[2], xlat_and<16>(0xFFFE, g_cpu.d[2]));
  xlat_account(kChImmW_Dn);
  // MOVE.W D2,D1 / ANDI.W #$3FFF,D1 / SWAP D1 / MOVE.W D2,D1 / ROL.W #2,D1 /
  // ANDI.W #3,D1: the VRAM read command for the cell
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(g_cpu.d[2]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_and<16>(0x3FFF, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
  g_cpu.d[1] = xlat_swap(g_cpu.d[1]);
  xlat_account(kChSwap);
  xlat_put<16>(g_cpu.d[1], xlat_move<16>(g_cpu.d[2]));
  xlat_account(kChMove_Dn_Dn);
  xlat_put<16>(g_cpu.d[1], xlat_rol<16>(g_cpu.d[1], 2));
  xlat_account(xlat_shift_charge(16, 2));
  xlat_put<16>(g_cpu.d[1], xlat_and<16>(3, g_cpu.d[1]));
  xlat_account(kChImmW_Dn);
  // MOVE.L D1,4(A6) / MOVE.W (A6),D3 / ANDI.W #$07FF,D3
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(g_cpu.d[1]));
  xlat_account(kChMoveL_Dn_D16);
  xlat_put<16>(g_cpu.d[3], xlat_move<16>(glue_read16(g_cpu.a[6])));
  xlat_account(kChMoveW_Ind_Dn);
  xlat_put<16>(g_cpu.d[3], xlat_and<16>(kCellPatternMask, g_cpu.d[3]));
  xlat_account(kChImmW_Dn);
  // CMPI.W #2,D3 / BNE.S
  xlat_cmp<16>(cell_power, g_cpu.d[3]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcNe)) goto L_other;
  // BCLR #0,(A3) / BEQ.S: the look was not changed
  glue_write8(g_cpu.a[3], uint8_t(xlat_bclr<8>(glue_read8(g_cpu.a[3]), 0)));
  xlat_account(game_charge_bit_change(true, kEaInd, true));
  if (xlat_bcc(kCcEq)) goto L_threshold;
  // MOVE.W $A(A0),$C(A0): the look back to normal
  glue_write16(g_cpu.a[0] + obj_attr, uint16_t(xlat_move<16>(glue_read16(g_cpu.a[0] + obj_frame))));
  xlat_account(kChMoveW_D16_D16);
  xlat_bra();
  goto L_threshold;
L_other:
  // BTST #0,(A3) / BNE.S: a changed look keeps every other cell
  xlat_btst<8>(glue_read8(g_cpu.a[3]), 0);
  xlat_account(game_charge_btst(true, kEaInd));
  if (xlat_bcc(kCcNe)) goto L_done;
L_threshold:
  // CMPI.W #$01DE,D3 / BCC.S: passable tiles stay
  xlat_cmp<16>(cell_open_first, g_cpu.d[3]);
  xlat_account(kChCmpiW_Dn);
  if (xlat_bcc(kCcCc)) goto L_done;
  // BSET #30,D1: the read command becomes the write command
  g_cpu.d[1] = xlat_bset<32>(g_cpu.d[1], 30);
  xlat_account(kChBsetImm_Dn);
  // NOP x 5
  for (int i = 0; i < 5; ++i) xlat_account(kChNop);
  // MOVE.L D1,4(A6) / MOVE.W #0,(A6)
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(g_cpu.d[1]));
  xlat_account(kChMoveL_Dn_D16);
  glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(0)));
  xlat_account(kChMoveW_Imm_Ind);

L_done:
  // MOVEM.L (A7)+,D1/D4-D5
  xlat_movem_l_pop(7, 0x0032);
  xlat_account(xlat_movem_pop_charge(3));
  xlat_rts_k(k);
}

// rom_00454C: queues the sound command in D2's low byte in the Z80 program's
// ring. Nothing happens during the demo; a full ring drops the command.
void rom_00454C() {
  const int32_t k = xlat_take_unwind();
  // MOVEM.L D0-D1/A0,-(A7)
  xlat_movem_l_push(7, 0x0103);
  xlat_account(32);
  // TST.W $2AEA(A5) / BNE.S to the pop
  xlat_tst<16>(glue_read16(g_cpu.a[5] + ram_demo_flag.off));
  xlat_account(12);
  if (xlat_bcc(kCcNe)) goto L_pop;
  // JSR $0004CA: the Z80 bus
  if (!xlat_jsr_w(0x004556, 0x0004CA)) return;
  // LEA $A01F80,A0
  g_cpu.a[0] = hw_z80_ring_read;
  xlat_account(12);
  // MOVE.B 1(A0),D0 / ADDQ.B #1,D0 / ANDI.W #$000F,D0: the next slot
  xlat_put<8>(g_cpu.d[0], xlat_move<8>(glue_read8(g_cpu.a[0] + 1)));
  xlat_account(12);
  xlat_put<8>(g_cpu.d[0], xlat_add<8>(1, g_cpu.d[0]));
  xlat_account(4);
  xlat_put<16>(g_cpu.d[0], xlat_and<16>(kZ80RingSlots - 1, g_cpu.d[0]));
  xlat_account(8);
  // MOVE.B (A0),D1 / CMP.B D0,D1 / BEQ.S: the ring is full
  xlat_put<8>(g_cpu.d[1], xlat_move<8>(glue_read8(g_cpu.a[0])));
  xlat_account(8);
  xlat_cmp<8>(g_cpu.d[0], g_cpu.d[1]);
  xlat_account(4);
  if (xlat_bcc(kCcEq)) goto L_release;
  // MOVE.B D2,2(A0,D0.W): the command first
  glue_write8(g_cpu.a[0] + 2 + xlat_sext<16>(g_cpu.d[0]), uint8_t(xlat_move<8>(g_cpu.d[2])));
  xlat_account(14);
  // MOVE.B D0,1(A0): then the write index
  glue_write8(g_cpu.a[0] + 1, uint8_t(xlat_move<8>(g_cpu.d[0])));
  xlat_account(12);
L_release:
  // MOVE.W #0,$A11100
  glue_write16(hw_z80_busreq, uint16_t(xlat_move<16>(0)));
  xlat_account(20);
L_pop:
  // MOVEM.L (A7)+,D0-D1/A0
  xlat_movem_l_pop(7, 0x0103);
  xlat_account(36);
  xlat_rts_k(k);
}

// ---- the cut-scenes ---------------------------------------------------------------------

namespace {

constexpr uint32_t kPads = 0x0021B8;
constexpr uint32_t kSound = 0x00454C;
constexpr uint32_t kPrint = 0x0011B0;
constexpr uint32_t kSpriteList = 0x000944;
constexpr uint32_t kWalkA = 0x004232;
constexpr uint32_t kWalkB = 0x00428E;
constexpr uint32_t kRaster = 0x0004E8;
constexpr uint32_t kActorsAnimate = 0x00EC20;
constexpr uint32_t kActorsDraw = 0x00EC4A;
constexpr uint32_t kActorsMove = 0x00EC90;
constexpr uint32_t kFrameTick = 0x00ECCA;
constexpr uint32_t kFrameEnd = 0x00ECCE;
constexpr uint32_t kNextLevel = 0x001AC0;
constexpr uint32_t kOptions = 0x00050A;
constexpr uint32_t kSceneRte = 0x00EBD6;

// BRA $00ECCE: the frame ends with the exception return.
inline void scene_frame_end() { xlat_goto_entry(0, kFrameEnd, kXlatBra); }
// CLR.W $2A5C(A5) / JMP $001AC0: the scene is over, the next level follows.
inline void scene_over() {
  game_clr_w(ram_scene_number);
  xlat_goto_entry(0, kNextLevel, kXlatJmpAbsL);
}
// MOVE.L #$50000002,4(A6): VRAM write at the sprite table.
inline void scene_sprite_table() {
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(hw_cmd_vram_write_sprites));
  xlat_account(kChMoveL_Imm_D16);
}
// MOVE.W #n,$2A5E(A5) / MOVE.W #n,$0000(A5)
inline void scene_step(uint16_t n) { game_move_w_imm(ram_scene_step, n); }
inline void scene_timer(uint16_t n) { game_move_w_imm(ram_timer, n); }
// MOVE.W #v,d16(A5) on a field of actor i.
inline void scene_actor_w(uint16_t i, uint16_t field, uint16_t v) { game_move_w_imm(ram_actor(i, field), v); }
// CMPI.W #v,d16(A5) on a field of actor i, then BNE: true when it holds v.
inline bool scene_actor_at(uint16_t i, uint16_t field, uint16_t v) {
  game_cmpi_w(ram_actor(i, field), v);
  return !xlat_bcc(kCcNe);
}
// CMPI.W #n,D0 / BNE.S: true when D0 holds step n.
inline bool scene_step_is(uint16_t n) {
  game_cmpi_w_d(0, n);
  return !xlat_bcc(kCcNe);
}
// MOVE.W $2A5E(A5),D0
inline void scene_reload_step() { game_load_w(0, ram_scene_step); }
// LEA src(A5),A0 / LEA $2B00(A5),A1 / MOVEQ #4n-1,D1 / MOVE.L (A0)+,(A1)+ and DBF D1: n actors from
// their template.
inline void scene_copy_actors(RamVar src, int n) {
  game_lea_a5(0, src);
  game_lea_a5(1, ram_scene_actors);
  game_moveq(1, int8_t(4 * n - 1));
  do {
    const uint32_t v = glue_read32(g_cpu.a[0]);
    g_cpu.a[0] += 4;
    glue_write32(g_cpu.a[1], v);
    g_cpu.a[1] += 4;
    xlat_move<32>(v);
    xlat_account(kChMoveL_Inc_Inc);
  } while (xlat_dbcc(kCcF, 1));
}
// TST.W (An) / BMI.S out / MOVE.L (An)+,(A6) / BRA.S: longs to the data port up to a negative marker word.
inline void scene_longs_to_marker(int an) {
  for (;;) {
    xlat_tst<16>(glue_read16(g_cpu.a[an]));
    xlat_account(kChTstW_Ind);
    if (xlat_bcc(kCcMi)) return;
    game_move_l_inc_ind(an, 6);
    xlat_bra();
  }
}
// ADDQ.L #n,An / SUBQ.L #n,An
inline void scene_addq_a(int an, int32_t n) {
  g_cpu.a[an] += uint32_t(n);
  xlat_account(kChAddqAn);
}
// CMPA.L #address,An
inline void scene_cmpa(int an, uint32_t address) {
  xlat_cmp<32>(address, g_cpu.a[an]);
  xlat_account(kChCmpaL_Imm_An);
}
// The text position of the intro's texts: R = the maze's rows word >> 8; the
// VRAM write command ((((R + 24) << 6) | $4000) - $0366), $0002 starts at
// plane row R + 10, cell 13.
//   MOVE.W $0012(A5),D0 / LSR.W #8,D0 / ADDI.W #24,D0 / LSL.W #6,D0 /
//   ORI.W #$4000,D0 / SUBI.W #$0366,D0 / MOVE.W D0,4(A6) / MOVE.W #2,4(A6)
inline void scene_text_position() {
  game_load_w(0, ram_maze_rows);
  xlat_put<16>(g_cpu.d[0], xlat_lsr<16>(g_cpu.d[0], 8));
  xlat_account(xlat_shift_charge(16, 8));
  xlat_put<16>(g_cpu.d[0], xlat_add<16>(24, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[0], xlat_lsl<16>(g_cpu.d[0], 6));
  xlat_account(xlat_shift_charge(16, 6));
  xlat_put<16>(g_cpu.d[0], xlat_or<16>(0x4000, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  xlat_put<16>(g_cpu.d[0], xlat_sub<16>(0x0366, g_cpu.d[0]));
  xlat_account(kChImmW_Dn);
  glue_write16(g_cpu.a[6] + 4, uint16_t(xlat_move<16>(g_cpu.d[0])));
  xlat_account(kChMoveW_Dn_D16);
  game_move_w_imm_an(6, 4, 0x0002);
}
// LEA $2B00(A5),A0 / MOVEQ #n-1,D0, then per actor [TST.W 8(A0) / BNE.S next]
// MOVE.W 6(A0),(A6) / MOVE.W 14(A0),(A6) / MOVE.W 12(A0),(A6) /
// MOVE.W 4(A0),(A6) / next: LEA 16(A0),A0 / DBF D0; then the empty entry:
// the sprite entries of actors 0 to n-1 with their size/link words as stored.
inline void scene_draw_plain(int n, bool hidden_test) {
  game_lea_a5(0, ram_scene_actors);
  game_moveq(0, int8_t(n - 1));
  do {
    bool shown = true;
    if (hidden_test) {
      game_tst_an(0, obj_hidden);
      shown = !xlat_bcc(kCcNe);
    }
    if (shown) {
      for (const uint16_t field : {obj_y, obj_link, obj_attr, obj_x}) {
        glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(glue_read16(g_cpu.a[0] + field))));
        xlat_account(kChMoveW_D16_Ind);
      }
    }
    game_next_record(0);
  } while (xlat_dbcc(kCcF, 0));
  game_actor_list_end();
}
// LEA actor(A5),A0 / LEA anim(A5),A4 / MOVEA.L #pack,A2: the walking
// animation's registers for player character p's actor (0 or 1).
inline void scene_walk_registers(uint16_t p) {
  game_lea_a5(0, ram_actor(p));
  game_lea_a5(4, ram_player_anim_sense.at(p));
  g_cpu.a[2] = kPlayerPatternPack[p];
  xlat_account(kChMoveaL_Imm_An);
}

// ---- the intro, steps 1 to 5 ----

// Step 1: the first frame, the plane cleared, the lives row and the scroll,
// then the scene's text (and its sound).
void scene_intro_first() {
  game_lea_a5(2, ram_scene_frames);
  for (int i = 0; i < 4; ++i) game_move_l_inc_ind(2, 6);
  scene_addq_a(2, 2);
  game_actor_list_end();
  if (!xlat_jsr_l(0x00E07E, 0x0008F8)) return;
  if (!xlat_jsr_l(0x00E084, 0x000E3E)) return;
  // MOVE.W $0012(A5),$000E(A5)
  glue_write16(game_a5(ram_vscroll), uint16_t(xlat_move<16>(glue_read16(game_a5(ram_maze_rows)))));
  xlat_account(kChMoveW_D16_D16);
  if (!xlat_jsr_l(0x00E090, 0x002838)) return;
  // MOVE.W $2A5C(A5),D0, then the text (and sound) by scene
  game_load_w(0, ram_scene_number);
  if (scene_step_is(1)) {
    game_lea_abs(0, rom_scene_texts[0]);
    game_moveq(2, int8_t(snd_scene1_intro));
    if (!xlat_jsr_l(0x00E0A8, kSound)) return;
    xlat_bra();
  } else if (scene_step_is(2)) {
    game_lea_abs(0, rom_scene_texts[1]);
    game_moveq(2, int8_t(snd_scene2_intro));
    if (!xlat_jsr_l(0x00E0BE, kSound)) return;
    xlat_bra();
  } else if (scene_step_is(3)) {
    game_lea_abs(0, rom_scene_texts[2]);
    xlat_bra();
  } else {
    game_lea_abs(0, rom_scene_texts[3]);
  }
  scene_text_position();
  if (!xlat_jsr_l(0x00E0F8, kPrint)) return;
  scene_step(2);
  scene_timer(30);
  scene_frame_end();
}

// Step 2: the next frame, until the frames run out.
void scene_intro_frames() {
  scene_longs_to_marker(2);
  scene_addq_a(2, 2);
  game_actor_list_end();
  scene_timer(2);
  scene_cmpa(2, ram_scene_frames_end.addr);
  if (!xlat_bcc(kCcNe)) {
    scene_step(3);
    // LEA -26(A2),A2
    g_cpu.a[2] -= 26;
    xlat_account(kChLea_D16);
  }
  scene_frame_end();
}

// Step 3: the frame at A2 (no end entry), A2 walked back over two frames,
// A3 at the entries of step 4.
void scene_intro_back() {
  scene_longs_to_marker(2);
  // L1: SUBQ.L #2,A2 / TST.W (A2) / BPL.S L1
  do {
    scene_addq_a(2, -2);
    xlat_tst<16>(glue_read16(g_cpu.a[2]));
    xlat_account(kChTstW_Ind);
  } while (xlat_bcc(kCcPl));
  for (;;) {
    // L2: SUBQ.L #2,A2 / CMPA.L #$FF2B8A,A2 / BEQ.S timer / BCS.S done /
    // TST.W (A2) / BPL.S L2 / ADDQ.L #2,A2
    scene_addq_a(2, -2);
    scene_cmpa(2, ram_scene_frames.addr);
    if (xlat_bcc(kCcEq)) break;
    if (xlat_bcc(kCcCs)) goto L_done;
    xlat_tst<16>(glue_read16(g_cpu.a[2]));
    xlat_account(kChTstW_Ind);
    if (xlat_bcc(kCcPl)) continue;
    scene_addq_a(2, 2);
    break;
  }
  scene_timer(2);
L_done:
  game_lea_a5(3, ram_scene_frames_end);
  scene_step(4);
  scene_frame_end();
}

// Step 4: the first frame again and one more entry from A3 each run.
void scene_intro_entries() {
  game_lea_a5(2, ram_scene_frames);
  scene_longs_to_marker(2);
  scene_timer(3);
  for (int i = 0; i < 2; ++i) game_move_l_inc_ind(3, 6);
  game_actor_list_end();
  game_tst_an(3, 0);
  if (!xlat_bcc(kCcPl)) {
    scene_step(5);
    scene_timer(30);
  }
  scene_frame_end();
}

// Step 5: the last text, the game's sprite list, the walks reset.
void scene_intro_last() {
  game_lea_abs(0, rom_scene_step5_text);
  scene_text_position();
  if (!xlat_jsr_l(0x00E200, kPrint)) return;
  if (!xlat_jsr_l(0x00E206, kSpriteList)) return;
  game_clr_w(ram_player_anim_sense.at(0));
  game_clr_w(ram_player_anim_sense.at(1));
  scene_step(6);
  scene_timer(60);
  scene_frame_end();
}

// Every run of steps 1 to 4 writes the title's sprite entries first.
void scene_intro() {
  // MOVE.L #$50000002,4(A6) / LEA $2B70(A5),A0 / MOVEQ #11,D1 / MOVE.W (A0)+,(A6) and DBF D1
  scene_sprite_table();
  game_lea_a5(0, ram_scene_title);
  game_moveq(1, 11);
  game_words_to_port(0, 1);
  if (scene_step_is(1)) return scene_intro_first();
  if (scene_step_is(2)) return scene_intro_frames();
  if (scene_step_is(3)) return scene_intro_back();
  scene_intro_entries();
}

// ---- scene 1 ----

void scene_one() {
  if (scene_step_is(6)) {
    scene_copy_actors(ram_scene1_actors_a, 5);
    // ORI.W #$0281,$2CB2(A5)
    glue_write16(game_a5(ram_scene1_fifth_tile),
                 uint16_t(xlat_or<16>(0x0281, glue_read16(game_a5(ram_scene1_fifth_tile)))));
    xlat_account(kChImmW_D16);
    game_clr_w(ram_scene_blink);
    scene_step(7);
    return scene_frame_end();
  }
  game_cmpi_w_d(0, 16);
  if (xlat_bcc(kCcEq)) {
    // Step 16: the command only; actor 4 shown.
    scene_sprite_table();
    game_clr_w(ram_actor(4, obj_hidden));
    scene_step(17);
    return scene_frame_end();
  }
  if (xlat_bcc(kCcGt)) {
    // Steps 17 and up: actor 4's tile stepped by the word at A1.
    scene_sprite_table();
    // MOVE.W (A1),D1 / BPL.S add / ANDI.W #$7FFF,D1 / SUB.W D1,$2B4C(A5) / BRA.S / add: ADD.W D1,$2B4C(A5)
    xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[1])));
    xlat_account(kChMoveW_Ind_Dn);
    const uint32_t tile = game_a5(ram_actor(4, obj_attr));
    if (!xlat_bcc(kCcPl)) {
      xlat_put<16>(g_cpu.d[1], xlat_and<16>(0x7FFF, g_cpu.d[1]));
      xlat_account(kChImmW_Dn);
      glue_write16(tile, uint16_t(xlat_sub<16>(g_cpu.d[1], glue_read16(tile))));
      xlat_account(kChOpW_Dn_D16);
      xlat_bra();
    } else {
      glue_write16(tile, uint16_t(xlat_add<16>(g_cpu.d[1], glue_read16(tile))));
      xlat_account(kChOpW_Dn_D16);
    }
    scene_draw_plain(5, true);
    scene_reload_step();
    if (scene_step_is(17)) {
      // ADDQ.L #2,A1 / MOVE.W (A1),D1 / BMI.S / MOVE.W 2(A1),D1
      scene_addq_a(1, 2);
      xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[1])));
      xlat_account(kChMoveW_Ind_Dn);
      if (!xlat_bcc(kCcMi)) {
        xlat_put<16>(g_cpu.d[1], xlat_move<16>(glue_read16(g_cpu.a[1] + 2)));
        xlat_account(kChMoveW_D16_Dn);
      }
      // CMPI.W #$FFFF,D1 / BNE.S
      game_cmpi_w_d(1, 0xFFFF);
      if (!xlat_bcc(kCcNe)) {
        scene_actor_w(4, obj_hidden, 1);
        scene_step(18);
        return scene_frame_end();
      }
      // ANDI.W #$7FFF,D1, then the size by it
      xlat_put<16>(g_cpu.d[1], xlat_and<16>(0x7FFF, g_cpu.d[1]));
      xlat_account(kChImmW_Dn);
      struct Place {
        uint16_t x, y, link;
      };
      Place p{0xFB, 0x9C, 0x0005};
      game_cmpi_w_d(1, 4);
      if (!xlat_bcc(kCcNe)) {
        p = Place{0xF8, 0x94, 0x0505};
      } else {
        game_cmpi_w_d(1, 8);
        if (!xlat_bcc(kCcNe)) p = Place{0xF0, 0x94, 0x0D05};
      }
      scene_actor_w(4, obj_x, p.x);
      scene_actor_w(4, obj_y, p.y);
      scene_actor_w(4, obj_link, p.link);
      xlat_bra();
      scene_timer(1);
      return scene_frame_end();
    }
    if (scene_step_is(18)) {
      scene_step(19);
      scene_timer(60);
      return scene_frame_end();
    }
    return scene_over();
  }

  // Steps 7 to 15.
  scene_sprite_table();
  game_moveq(2, 3);
  if (!xlat_bsr_w(0x00E28C, kActorsMove)) return;
  if (!scene_step_is(15)) {
    static const uint32_t kSites[2][2] = {{0x00E2B0, 0x00E2B8}, {0x00E2D8, 0x00E2E0}};
    for (uint16_t p = 0; p < 2; ++p) {
      scene_walk_registers(p);
      // CMPI.W #9,D0 / BLT.S walk / CMPI.W #13,D0 / BGT.S walk: the other pair of tiles at steps 9 to 13
      bool other = false;
      game_cmpi_w_d(0, 9);
      if (!xlat_bcc(kCcLt)) {
        game_cmpi_w_d(0, 13);
        other = !xlat_bcc(kCcGt);
      }
      if (other) {
        if (!xlat_jsr_l(kSites[p][1], kWalkB)) return;
      } else {
        if (!xlat_jsr_l(kSites[p][0], kWalkA)) return;
        xlat_bra();
      }
    }
  }
  // ADDQ.W #1,$2A1E(A5) / CMPI.W #6,$2A1E(A5) / BNE.S / CLR.W $2A1E(A5) / BCHG #2,$2B2D(A5) / BCHG #2,$2B3D(A5)
  game_addq_w(ram_scene_blink, 1);
  game_cmpi_w(ram_scene_blink, 6);
  if (!xlat_bcc(kCcNe)) {
    game_clr_w(ram_scene_blink);
    for (uint16_t i = 2; i <= 3; ++i) {
      const RamVar low = ram_at(uint16_t(ram_actor(i, obj_attr).off + 1), 1);
      game_bchg_b(low, 2);
    }
  }
  scene_draw_plain(5, true);
  scene_reload_step();
  if (scene_step_is(7)) {
    if (!scene_actor_at(0, obj_x, 0x40)) return scene_frame_end();
    scene_copy_actors(ram_scene1_actors_b, 5);
    scene_step(8);
    scene_timer(60);
    return scene_frame_end();
  }
  if (scene_step_is(8)) {
    if (!scene_actor_at(0, obj_x, 0xF0)) return scene_frame_end();
    scene_actor_w(0, obj_attr, 0x206C);
    scene_actor_w(1, obj_attr, 0x2094);
    for (uint16_t i = 0; i < 2; ++i) {
      scene_actor_w(i, actor_vspeed, 0x0200);
      scene_actor_w(i, actor_vdir, 0x0100);
    }
    scene_step(9);
    return scene_frame_end();
  }
  if (scene_step_is(9)) {
    if (!scene_actor_at(2, obj_x, 0xF0)) return scene_frame_end();
    scene_actor_w(2, actor_vspeed, 0x0102);
    scene_actor_w(2, actor_vdir, 0x0101);
    scene_actor_w(3, actor_vspeed, 0x0102);
    scene_actor_w(3, actor_vdir, 0x0100);
    game_moveq(2, int8_t(snd_scene1_step9));
    if (!xlat_jsr_l(0x00E3DE, kSound)) return;
    scene_step(10);
    return scene_frame_end();
  }
  // Steps 10 to 12: actor 2 and 3 turn at the waypoints.
  struct Turn {
    uint16_t step, x, dir2, dir3;
  };
  for (const Turn& t :
       {Turn{10, 0xEA, 0x0001, 0x0000}, Turn{11, 0xE4, 0x0101, 0x0100}, Turn{12, 0xE0, 0x0001, 0x0000}}) {
    if (!scene_step_is(t.step)) continue;
    if (!scene_actor_at(2, obj_x, t.x)) return scene_frame_end();
    scene_actor_w(2, actor_vdir, t.dir2);
    scene_actor_w(3, actor_vdir, t.dir3);
    scene_step(uint16_t(t.step + 1));
    return scene_frame_end();
  }
  if (scene_step_is(13)) {
    if (!scene_actor_at(2, obj_x, 0xDC)) return scene_frame_end();
    scene_actor_w(0, actor_vspeed, 0);
    scene_actor_w(0, obj_attr, 0x2860);
    scene_actor_w(1, actor_vspeed, 0);
    scene_actor_w(1, obj_attr, 0x2088);
    scene_actor_w(2, actor_vspeed, 0x0002);
    scene_actor_w(3, actor_vspeed, 0x0002);
    scene_step(14);
    return scene_frame_end();
  }
  if (scene_step_is(14)) {
    if (!scene_actor_at(2, obj_x, 0xCE)) return scene_frame_end();
    scene_actor_w(2, obj_hidden, 1);
    scene_actor_w(3, obj_hidden, 1);
    scene_step(15);
    return scene_frame_end();
  }
  // Step 15: LEA $00ECD0,A1
  game_lea_abs(1, rom_scene1_tile_steps);
  scene_step(16);
  scene_timer(30);
  scene_frame_end();
}

// ---- scene 2 ----

void scene_two() {
  if (scene_step_is(6)) {
    scene_copy_actors(ram_scene2_actors.at(0), 2);
    scene_step(7);
    scene_timer(110);
    return scene_frame_end();
  }
  scene_sprite_table();
  game_moveq(2, 1);
  if (!xlat_bsr_w(0x00E604, kActorsMove)) return;
  scene_walk_registers(0);
  if (!xlat_jsr_l(0x00E616, kWalkA)) return;
  scene_walk_registers(1);
  if (!xlat_jsr_l(0x00E62A, kWalkA)) return;
  scene_draw_plain(2, false);
  scene_reload_step();
  struct Leg {
    uint16_t step, x, timer;
  };
  const Leg legs[] = {{7, 0x1E0, 70}, {8, 0x70, 70}, {9, 0x1E0, 80}, {10, 0x70, 15}};
  for (uint16_t i = 0; i < 4; ++i) {
    const Leg& l = legs[i];
    if (!scene_step_is(l.step)) continue;
    if (!scene_actor_at(0, obj_x, l.x)) return scene_frame_end();
    scene_copy_actors(ram_scene2_actors.at(uint16_t(i + 1)), 2);
    scene_step(uint16_t(l.step + 1));
    scene_timer(l.timer);
    return scene_frame_end();
  }
  if (scene_step_is(11)) {
    if (!scene_actor_at(0, obj_x, 0x1E0)) return scene_frame_end();
    scene_actor_w(0, actor_vspeed, 0);
    scene_actor_w(1, actor_vspeed, 0);
    scene_step(12);
    scene_timer(180);
    return scene_frame_end();
  }
  scene_over();
}

// ---- scene 3 ----

// ADDQ.L #4,A3 / TST.L (A3) / BPL.S / LEA restart,A3: the next tile of actor 2's walk.
inline void scene_three_walk(uint32_t restart) {
  scene_addq_a(3, 4);
  xlat_tst<32>(glue_read32(g_cpu.a[3]));
  xlat_account(game_charge_tst(32, kEaInd));
  if (!xlat_bcc(kCcPl)) game_lea_abs(3, restart);
}

void scene_three() {
  if (scene_step_is(6)) {
    // CRAM colour 40: MOVE.W #$C050,4(A6) / MOVE.W #0,4(A6) / MOVE.W #$0888,(A6)
    game_move_w_imm_an(6, 4, 0xC050);
    game_move_w_imm_an(6, 4, 0x0000);
    game_put_imm(0x0888);
    // MOVE.W #$02BF,D0 / LEA $2DC6(A5),A0 / LEA $2E00(A5),A1 / MOVEQ #11,D1
    game_move_w_imm(0, 0x02BF);
    game_lea_a5(0, ram_scene3_tiles);
    game_lea_a5(1, ram_scene3_counts);
    game_moveq(1, 11);
    do {
      // OR.W D0,(A0)+ / TST.W (A1) / BNE.S / ADDQ.L #2,A0 / ADDQ.L #2,A1 / ADD.W (A1)+,D0 / DBF D1
      glue_write16(g_cpu.a[0], uint16_t(xlat_or<16>(g_cpu.d[0], glue_read16(g_cpu.a[0]))));
      g_cpu.a[0] += 2;
      xlat_account(kChOpW_Dn_Ind);
      game_tst_an(1, 0);
      if (!xlat_bcc(kCcNe)) {
        scene_addq_a(0, 2);
        scene_addq_a(1, 2);
      }
      xlat_put<16>(g_cpu.d[0], xlat_add<16>(glue_read16(g_cpu.a[1]), g_cpu.d[0]));
      g_cpu.a[1] += 2;
      xlat_account(kChOpW_Ind_Dn);
    } while (xlat_dbcc(kCcF, 1));
    // MOVE.W #$0303,D0 / LEA $2DE4(A5),A0 / MOVEQ #13,D1 / OR.W D0,(A0)+ / ADDQ.W #4,D0 / DBF D1
    game_move_w_imm(0, 0x0303);
    game_lea_a5(0, ram_scene3_more_tiles);
    game_moveq(1, 13);
    do {
      glue_write16(g_cpu.a[0], uint16_t(xlat_or<16>(g_cpu.d[0], glue_read16(g_cpu.a[0]))));
      g_cpu.a[0] += 2;
      xlat_account(kChOpW_Dn_Ind);
      game_addq_w(0, 4);
    } while (xlat_dbcc(kCcF, 1));
    // ORI.W #$033B,$2DC2(A5)
    glue_write16(game_a5(ram_scene3_seventh_tile),
                 uint16_t(xlat_or<16>(0x033B, glue_read16(game_a5(ram_scene3_seventh_tile)))));
    xlat_account(kChImmW_D16);
    scene_copy_actors(ram_scene3_actors, 7);
    game_lea_abs(2, rom_scene3_group_lists);
    game_lea_abs(3, rom_scene3_walk[0]);
    game_moveq(2, int8_t(snd_scene3));
    if (!xlat_jsr_l(0x00E7CC, kSound)) return;
    scene_step(7);
    return scene_frame_end();
  }

  // Every run from step 7 on.
  scene_sprite_table();
  // MOVEA.L (A3),A0 / MOVE.W (A0),$2B2C(A5): actor 2's tile
  g_cpu.a[0] = glue_read32(g_cpu.a[3]);
  xlat_account(kChMoveaL_Ind_An);
  glue_write16(game_a5(ram_actor(2, obj_attr)), uint16_t(xlat_move<16>(glue_read16(g_cpu.a[0]))));
  xlat_account(kChMoveW_Ind_D16);
  // MOVEA.L (A2),A0 / LEA $2B30(A5),A1 / MOVEQ #2,D1, then per actor
  // MOVE.W (A0)+,D0 / BNE.S show / MOVE.W #1,8(A1) / BRA.S next /
  // show: MOVE.W D0,12(A1) / CLR.W 8(A1) / next: LEA 16(A1),A1 / DBF D1
  g_cpu.a[0] = glue_read32(g_cpu.a[2]);
  xlat_account(kChMoveaL_Ind_An);
  game_lea_a5(1, ram_actor(3));
  game_moveq(1, 2);
  do {
    xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[0])));
    g_cpu.a[0] += 2;
    xlat_account(kChMoveW_Ind_Dn);
    if (!xlat_bcc(kCcNe)) {
      game_move_w_imm_an(1, obj_hidden, 1);
      xlat_bra();
    } else {
      game_store_an(0, 1, obj_attr);
      game_clr_an(1, obj_hidden);
    }
    game_next_record(1);
  } while (xlat_dbcc(kCcF, 1));
  game_moveq(2, 5);
  if (!xlat_bsr_w(0x00E81E, kActorsMove)) return;
  game_actors_linked(7);
  game_actor_list_end();
  // ADDQ.L #4,A2 / TST.L (A2) / BPL.S / LEA $00ED92,A2
  scene_addq_a(2, 4);
  xlat_tst<32>(glue_read32(g_cpu.a[2]));
  xlat_account(game_charge_tst(32, kEaInd));
  if (!xlat_bcc(kCcPl)) game_lea_abs(2, rom_scene3_group_lists);
  scene_reload_step();
  game_lea_a5(0, ram_actor(2));

  // CMPI.W #v,field(A0) / BNE.S: true when actor 2 holds v.
  const auto at = [](uint16_t field, uint16_t v) {
    xlat_cmp<16>(v, glue_read16(g_cpu.a[0] + field));
    xlat_account(kChCmpiW_D16);
    return !xlat_bcc(kCcNe);
  };
  if (scene_step_is(7)) {
    if (at(obj_x, 0x11E)) {
      game_lea_abs(3, rom_scene3_walk[1]);
      game_move_w_imm_an(0, actor_vspeed, 0x0101);
      scene_step(8);
      return scene_frame_end();
    }
    scene_three_walk(rom_scene3_walk[0]);
    return scene_frame_end();
  }
  game_cmpi_w_d(0, 10);
  if (!xlat_bcc(kCcGe)) {
    // Steps 8 and 9.
    scene_three_walk(rom_scene3_walk[1]);
    if (scene_step_is(8)) {
      if (at(obj_y, 0xB0)) {
        game_move_w_imm_an(0, actor_vspeed, 0x0201);
        return scene_frame_end();
      }
      if (at(obj_y, 0xD0)) {
        game_move_w_imm_an(0, actor_vspeed, 0x0301);
        return scene_frame_end();
      }
      if (!at(obj_y, 0x130)) return scene_frame_end();
      // On into step 9's tests in this frame.
      scene_step(9);
    }
    if (at(obj_x, 0xE6) || at(obj_x, 0xD8)) {
      // MOVE.L #$01010101,(A0)
      glue_write32(g_cpu.a[0], xlat_move<32>(0x01010101));
      xlat_account(kChMoveL_Imm_Ind);
      return scene_frame_end();
    }
    if (at(obj_x, 0xE0)) {
      game_move_w_imm_an(0, actor_vspeed, 0x0001);
      game_move_w_imm_an(0, actor_vdir, 0x0001);
      return scene_frame_end();
    }
    if (at(obj_x, 0xDE)) {
      game_move_w_imm_an(0, actor_vspeed, 0x0101);
      return scene_frame_end();
    }
    if (at(obj_x, 0xD4)) {
      game_move_w_imm_an(0, actor_vdir, 0x0001);
      return scene_frame_end();
    }
    if (!at(obj_x, 0xD0)) return scene_frame_end();
    game_clr_an(0, actor_vspeed);
    game_clr_w(ram_actor(6, obj_hidden));
    game_lea_abs(3, rom_scene3_walk[2]);
    scene_step(10);
    return scene_frame_end();
  }
  if (scene_step_is(10)) {
    // ADDQ.L #4,A3 / TST.L (A3) / BPL.S / SUBQ.L #4,A3 and step 11
    scene_addq_a(3, 4);
    xlat_tst<32>(glue_read32(g_cpu.a[3]));
    xlat_account(game_charge_tst(32, kEaInd));
    if (!xlat_bcc(kCcPl)) {
      scene_addq_a(3, -4);
      scene_step(11);
    }
    return scene_frame_end();
  }
  if (!scene_actor_at(3, obj_x, 0x10)) return scene_frame_end();
  scene_over();
}

// ---- scene 4 and the end sequence ----

// The end screen, its wait, then either the next round of an alternating
// game whose other player still has lives (back through the exception
// return at $00EBD6) or the options screen.
void scene_end_sequence() {
  if (!xlat_jsr_l(0x00EB44, 0x00F84C)) return;
  scene_timer(0x0600);
  for (;;) {
    if (!xlat_jsr_l(0x00EB50, kPads)) return;
    // BTST #7,D0 / BNE.S: Start
    xlat_btst<32>(g_cpu.d[0], 7);
    xlat_account(kChBtstImm_Dn);
    if (xlat_bcc(kCcNe)) break;
    if (!xlat_jsr_l(0x00EB5C, kRaster)) return;
    game_subq_w(ram_timer, 1);
    if (!xlat_bcc(kCcNe)) break;
  }
  // CMPI.W #8,$21C0(A5) / BNE.S / TST.W $2118(A5) / BMI.S
  game_cmpi_w(ram_game_mode, kModeAlternate);
  if (!xlat_bcc(kCcNe)) {
    game_tst_w(ram_wait_lives);
    if (!xlat_bcc(kCcMi)) {
      static const uint32_t kCalls[7][2] = {{0x00EB76, kSpriteList}, {0x00EB7C, 0x00092C}, {0x00EB82, 0x0008F8},
                                            {0x00EB88, 0x00098E},    {0x00EB8E, 0x0009BE}, {0x00EB94, 0x000A06},
                                            {0x00EB9A, kRaster}};
      for (const auto& c : kCalls)
        if (!xlat_jsr_l(c[0], c[1])) return;
      // MOVE.L #$C0200000,4(A6) / LEA $01A280,A0 / MOVEQ #47,D0 / MOVE.W (A0)+,(A6) and DBF D0
      glue_write32(g_cpu.a[6] + 4, xlat_move<32>(hw_cmd_cram_write(0x20)));
      xlat_account(kChMoveL_Imm_D16);
      game_lea_abs(0, rom_end_colours);
      game_moveq(0, 47);
      game_words_to_port(0, 0);
      game_move_w_imm_an(6, 4, 0x8C00);
      game_move_w_imm_an(6, 4, 0x9010);
      game_move_w_imm(ram_p1_lives, 0xFFFF);
      game_clr_w(ram_scene_number);
      game_move_w_imm(ram_round_state, 4);
      xlat_rte_stub(kSceneRte);
      return;
    }
  }
  for (uint16_t i = 0; i < 4; ++i) game_move_w_imm(ram_at(uint16_t(ram_option_descs.off + 6 * i)), 4);
  for (const RamVar v : {ram_start_level_desc, ram_start_level_value}) {
    glue_write32(game_a5(v), xlat_move<32>(1));
    xlat_account(kChMoveL_Imm_D16);
  }
  game_clr_w(ram_scene_number);
  game_clr_w(ram_level_complete);
  glue_write32(game_a5(ram_start_level_max), xlat_move<32>(7));
  xlat_account(kChMoveL_Imm_D16);
  game_move_w_imm(ram_options_counter, 0xFFFF);
  xlat_goto_entry(0, kOptions, kXlatJmpAbsL);
}

void scene_four() {
  if (scene_step_is(6)) {
    scene_copy_actors(ram_scene4_actors, 4);
    game_moveq(2, int8_t(snd_scene4));
    if (!xlat_jsr_l(0x00E9D2, kSound)) return;
    scene_step(7);
    return scene_frame_end();
  }
  if (scene_step_is(7)) {
    game_moveq(2, 1);
    if (!xlat_bsr_w(0x00E9E4, kActorsMove)) return;
    if (!xlat_bsr_w(0x00E9E8, kActorsAnimate)) return;
    if (!xlat_bsr_w(0x00E9EC, kActorsDraw)) return;
    // CMPI.W #$E8,$2B04(A5) / BLT: signed
    game_cmpi_w(ram_actor(0, obj_x), 0xE8);
    if (xlat_bcc(kCcLt)) return scene_frame_end();
    scene_step(8);
    scene_timer(120);
    return scene_frame_end();
  }
  game_cmpi_w_d(0, 0x44);
  if (xlat_bcc(kCcLt)) {
    // Steps 8 to $43: one step a frame.
    if (!xlat_bsr_w(0x00EA14, kActorsAnimate)) return;
    if (!xlat_bsr_w(0x00EA18, kActorsDraw)) return;
    game_addq_w(ram_scene_step, 1);
    return scene_frame_end();
  }
  if (xlat_bcc(kCcEq)) {
    scene_actor_w(0, obj_attr, 0x233C);
    scene_actor_w(1, obj_attr, 0x2340);
    game_lea_abs(3, rom_scene4_bytes);
    scene_step(0x45);
    return scene_frame_end();
  }
  if (scene_step_is(0x45)) {
    if (!xlat_bsr_w(0x00EA58, kActorsDraw)) return;
    // MOVEQ #0,D1 / MOVE.B (A3)+,D1 / ADDI.W #$2344,D1
    game_moveq(1, 0);
    xlat_put<8>(g_cpu.d[1], xlat_move<8>(glue_read8(g_cpu.a[3])));
    g_cpu.a[3] += 1;
    xlat_account(kChMoveW_Ind_Dn);
    xlat_put<16>(g_cpu.d[1], xlat_add<16>(0x2344, g_cpu.d[1]));
    xlat_account(kChImmW_Dn);
    // MOVE.W D1,$2B2C(A5) / CLR.W $2B28(A5) / ORI.W #$0800,D1 / MOVE.W D1,$2B3C(A5) / CLR.W $2B38(A5)
    game_store_w(1, ram_actor(2, obj_attr));
    game_clr_w(ram_actor(2, obj_hidden));
    xlat_put<16>(g_cpu.d[1], xlat_or<16>(0x0800, g_cpu.d[1]));
    xlat_account(kChImmW_Dn);
    game_store_w(1, ram_actor(3, obj_attr));
    game_clr_w(ram_actor(3, obj_hidden));
    // TST.B (A3) / BPL
    xlat_tst<8>(glue_read8(g_cpu.a[3]));
    xlat_account(kChTstW_Ind);
    if (xlat_bcc(kCcPl)) return scene_frame_end();
    scene_actor_w(0, actor_vspeed, 0x0200);
    scene_actor_w(1, actor_vspeed, 0x0200);
    scene_actor_w(1, obj_attr, 0x2348);
    scene_actor_w(0, obj_attr, 0x2364);
    scene_actor_w(2, obj_hidden, 1);
    scene_actor_w(3, obj_hidden, 1);
    scene_step(0x46);
    return scene_frame_end();
  }
  if (scene_step_is(0x46)) {
    // D2 as the last draw left it.
    if (!xlat_bsr_w(0x00EACE, kActorsMove)) return;
    if (!xlat_bsr_w(0x00EAD2, kActorsDraw)) return;
    game_load_w(0, ram_actor(0, obj_y));
    bool bump = false;
    for (const uint16_t y : {0x110, 0x100, 0xF0, 0xE0, 0xD0, 0xC0}) {
      game_cmpi_w_d(0, y);
      if (xlat_bcc(kCcEq)) {
        bump = true;
        break;
      }
    }
    if (bump) {
      // ADDQ.W #4,$2B0C(A5) / MOVE.W $2B0C(A5),D0 / SUBI.W #$1C,D0 / MOVE.W D0,$2B1C(A5)
      game_addq_w(ram_actor(0, obj_attr), 4);
      game_load_w(0, ram_actor(0, obj_attr));
      xlat_put<16>(g_cpu.d[0], xlat_sub<16>(0x1C, g_cpu.d[0]));
      xlat_account(kChImmW_Dn);
      game_store_w(0, ram_actor(1, obj_attr));
      return scene_frame_end();
    }
    game_cmpi_w_d(0, 0xB0);
    if (xlat_bcc(kCcNe)) return scene_frame_end();
    scene_actor_w(0, obj_hidden, 1);
    scene_actor_w(1, obj_hidden, 1);
    if (!xlat_bsr_w(0x00EB26, kActorsDraw)) return;
    scene_step(0x47);
    return scene_frame_end();
  }
  scene_end_sequence();
}

}  // namespace

// rom_00E002: one frame of the cut-scene the vertical-blank handler hands
// over to while a scene number is set. Start on either pad ends scenes 1 to 3
// (the next level follows) and takes scene 4 to the end sequence; a running
// delay only counts down; otherwise the step of the scene's script runs. The
// scripts keep their pointers in A1, A2 and A3 and the move count in D2 from
// one frame to the next.
void rom_00E002() {
  if (!xlat_jsr_l(0x00E002, kPads)) return;
  // BTST #7,D0 / BEQ.S
  xlat_btst<32>(g_cpu.d[0], 7);
  xlat_account(kChBtstImm_Dn);
  if (!xlat_bcc(kCcEq)) {
    game_moveq(2, int8_t(snd_scene_start));
    if (!xlat_jsr_l(0x00E010, kSound)) return;
    game_cmpi_w(ram_scene_number, 4);
    if (xlat_bcc(kCcEq)) return scene_end_sequence();
    return scene_over();
  }
  // TST.W $0000(A5) / BNE.W $00ECCA
  game_tst_w(ram_timer);
  if (xlat_bcc_entry(kCcNe, kFrameTick)) return;
  // MOVE.W $2A5E(A5),D0 / CMPI.W #5,D0 / BLT intro / BEQ step 5
  scene_reload_step();
  game_cmpi_w_d(0, 5);
  if (xlat_bcc(kCcLt)) return scene_intro();
  if (xlat_bcc(kCcEq)) return scene_intro_last();
  for (const uint16_t n : {4, 3, 2}) {
    game_cmpi_w(ram_scene_number, n);
    if (!xlat_bcc(kCcEq)) continue;
    if (n == 4) return scene_four();
    if (n == 3) return scene_three();
    return scene_two();
  }
  scene_one();
}

namespace {

// Entry table rows of this unit, ascending; one row per routine defined above.
const DispatchEntry kRows[] = {
    {0x004464, rom_004464},
    {0x00454C, rom_00454C},
    {0x00E002, rom_00E002},
    kGameRowsEnd,
};

}  // namespace

const GameUnitRows kGameUnit16 = game_unit_rows_of(kRows);
