// The cycle charge of each translated instruction, written once so every
// unit charges an instruction form alike.
//
// A routine is written step by step; each step becomes the 68000
// instruction(s) it names or plainly stands for (a quick load, a counted loop,
// a register push, a d16(A5) access, an absolute long address, a NOP), and is
// charged the constant of that form from here, at its site:
//
//   // MOVE.W $000E(A5),D0
//   xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_vscroll.off)));
//   xlat_account(kChMoveW_D16_Dn);
//
// The values are the 68000's execution times from the published tables, with
// the settled charges of the kit (core/xlat.h: branches, DBcc, calls, RTS,
// MULU, shifts by an immediate count, MOVEM). Where a routine's own
// description prints a charge, that charge holds at that site. Nothing here is
// decided at run time except the two forms whose time the 68000 itself takes
// from the data (a shift by a register count, Scc), which have functions.
//
// A call's form (and with it its return address and charge) follows from
// the address of the step after it when nothing else gives it: 2 bytes on is
// a BSR.S (xlat_bsr_s), 4 a BSR.W or JSR abs.W, 6 a JSR abs.L.
//
// The times are reconstructed from each step's instruction form, so cycle
// totals are close to, not equal to, the original program's.
#pragma once
#include <cstdint>

#include "core/xlat.h"

// Addressing modes, for the table functions below.
enum GameEa : int {
  kEaDn = 0,  // Dn
  kEaAn,      // An
  kEaInd,     // (An)
  kEaInc,     // (An)+
  kEaDec,     // -(An)
  kEaD16,     // d16(An), the work-RAM form d16(A5)
  kEaIdx,     // d8(An,Xn)
  kEaAbsW,    // abs.W
  kEaAbsL,    // abs.L
  kEaPcD16,   // d16(PC)
  kEaPcIdx,   // d8(PC,Xn)
  kEaImm,     // #imm
};

// Effective-address calculation time (byte/word, long).
constexpr uint32_t game_ea_time(int bits, GameEa ea) {
  constexpr uint8_t kWord[] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
  constexpr uint8_t kLong[] = {0, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8};
  return bits == 32 ? kLong[ea] : kWord[ea];
}
constexpr bool game_ea_is_reg(GameEa ea) { return ea == kEaDn || ea == kEaAn; }

// MOVE (and MOVEA with an An destination, whose time is the Dn column's).
// The destination's write costs its EA time, except -(An), which costs as (An).
constexpr uint32_t game_charge_move(int bits, GameEa src, GameEa dst) {
  const GameEa d = dst == kEaDec ? kEaInd : dst == kEaAn ? kEaDn : dst;
  return 4 + game_ea_time(bits, src) + game_ea_time(bits, d);
}
// ADD, SUB, AND, OR, CMP <ea>,Dn (CMP: cmp = true).
constexpr uint32_t game_charge_op_to_d(int bits, GameEa src, bool cmp = false) {
  if (bits != 32) return 4 + game_ea_time(bits, src);
  if (cmp) return 6 + game_ea_time(bits, src);
  return 6 + game_ea_time(bits, src) + ((game_ea_is_reg(src) || src == kEaImm) ? 2 : 0);
}
// ADD, SUB, AND, OR, EOR Dn,<ea> (EOR Dn,Dn as well).
constexpr uint32_t game_charge_op_from_d(int bits, GameEa dst) {
  if (dst == kEaDn) return bits == 32 ? 8 : 4;
  return (bits == 32 ? 12 : 8) + game_ea_time(bits, dst);
}
// ADDA, SUBA (and CMPA: cmp = true) <ea>,An.
constexpr uint32_t game_charge_op_to_a(int bits, GameEa src, bool cmp = false) {
  if (cmp) return 6 + game_ea_time(bits, src);
  if (bits != 32) return 8 + game_ea_time(bits, src);
  return 6 + game_ea_time(bits, src) + ((game_ea_is_reg(src) || src == kEaImm) ? 2 : 0);
}
// ADDI, SUBI, ANDI, ORI, EORI #imm,<ea>.
constexpr uint32_t game_charge_imm(int bits, GameEa dst) {
  if (dst == kEaDn) return bits == 32 ? 16 : 8;
  return (bits == 32 ? 20 : 12) + game_ea_time(bits, dst);
}
// CMPI #imm,<ea>.
constexpr uint32_t game_charge_cmpi(int bits, GameEa dst) {
  if (dst == kEaDn) return bits == 32 ? 14 : 8;
  return (bits == 32 ? 12 : 8) + game_ea_time(bits, dst);
}
// ADDQ, SUBQ #n,<ea>.
constexpr uint32_t game_charge_quick(int bits, GameEa dst) {
  if (dst == kEaAn) return 8;
  if (dst == kEaDn) return bits == 32 ? 8 : 4;
  return (bits == 32 ? 12 : 8) + game_ea_time(bits, dst);
}
// CLR, NEG, NEGX, NOT <ea>.
constexpr uint32_t game_charge_unary(int bits, GameEa dst) {
  if (dst == kEaDn) return bits == 32 ? 6 : 4;
  return (bits == 32 ? 12 : 8) + game_ea_time(bits, dst);
}
// TST <ea>.
constexpr uint32_t game_charge_tst(int bits, GameEa src) { return 4 + game_ea_time(bits, src); }
// LEA <ea>,An.
// (the long EA time less 4, less 2 for the indexed modes)
constexpr uint32_t game_charge_lea(GameEa src) {
  return game_ea_time(32, src) - ((src == kEaIdx || src == kEaPcIdx) ? 2 : 4);
}
// BTST #n (imm_bit) or BTST Dn on a data register or a byte in memory.
constexpr uint32_t game_charge_btst(bool imm_bit, GameEa dst) {
  if (dst == kEaDn) return imm_bit ? 10 : 6;
  return (imm_bit ? 8 : 4) + game_ea_time(8, dst);
}
// BSET, BCHG (bclr = false) and BCLR (bclr = true).
constexpr uint32_t game_charge_bit_change(bool imm_bit, GameEa dst, bool bclr = false) {
  if (dst == kEaDn) return (imm_bit ? 12 : 8) + (bclr ? 2 : 0);
  return (imm_bit ? 12 : 8) + game_ea_time(8, dst);
}

// The named forms. Suffixes: size, then source and destination modes.
// Quick loads, register moves, exchanges.
constexpr uint32_t kChMoveq = 4;
constexpr uint32_t kChMove_Dn_Dn = game_charge_move(16, kEaDn, kEaDn);   // B, W or L: 4
constexpr uint32_t kChMovea_Rn_An = game_charge_move(32, kEaDn, kEaAn);  // MOVEA.W/L Rn,An: 4
constexpr uint32_t kChExt = 4;
constexpr uint32_t kChSwap = 4;
constexpr uint32_t kChExg = 6;
constexpr uint32_t kChNop = kXlatNop;
// Immediates.
constexpr uint32_t kChMoveW_Imm_Dn = game_charge_move(16, kEaImm, kEaDn);      // 8
constexpr uint32_t kChMoveL_Imm_Dn = game_charge_move(32, kEaImm, kEaDn);      // 12
constexpr uint32_t kChMoveaL_Imm_An = game_charge_move(32, kEaImm, kEaAn);     // 12
constexpr uint32_t kChMoveW_Imm_D16 = game_charge_move(16, kEaImm, kEaD16);    // 16 (also .B)
constexpr uint32_t kChMoveL_Imm_D16 = game_charge_move(32, kEaImm, kEaD16);    // 24
constexpr uint32_t kChMoveW_Imm_AbsL = game_charge_move(16, kEaImm, kEaAbsL);  // 20
constexpr uint32_t kChMoveL_Imm_AbsL = game_charge_move(32, kEaImm, kEaAbsL);  // 28
constexpr uint32_t kChMoveW_Imm_Ind = game_charge_move(16, kEaImm, kEaInd);    // 12
constexpr uint32_t kChMoveL_Imm_Ind = game_charge_move(32, kEaImm, kEaInd);    // 20
// Work RAM through A5 (and any d16(An)).
constexpr uint32_t kChMoveW_D16_Dn = game_charge_move(16, kEaD16, kEaDn);    // 12 (also .B)
constexpr uint32_t kChMoveL_D16_Dn = game_charge_move(32, kEaD16, kEaDn);    // 16
constexpr uint32_t kChMoveaL_D16_An = game_charge_move(32, kEaD16, kEaAn);   // 16
constexpr uint32_t kChMoveW_Dn_D16 = game_charge_move(16, kEaDn, kEaD16);    // 12 (also .B)
constexpr uint32_t kChMoveL_Dn_D16 = game_charge_move(32, kEaDn, kEaD16);    // 16
constexpr uint32_t kChMoveW_D16_D16 = game_charge_move(16, kEaD16, kEaD16);  // 20
constexpr uint32_t kChMoveL_D16_D16 = game_charge_move(32, kEaD16, kEaD16);  // 28
// Absolute long addresses.
constexpr uint32_t kChMoveW_AbsL_Dn = game_charge_move(16, kEaAbsL, kEaDn);  // 16 (also .B)
constexpr uint32_t kChMoveL_AbsL_Dn = game_charge_move(32, kEaAbsL, kEaDn);  // 20
constexpr uint32_t kChMoveW_Dn_AbsL = game_charge_move(16, kEaDn, kEaAbsL);  // 16 (also .B)
constexpr uint32_t kChMoveL_Dn_AbsL = game_charge_move(32, kEaDn, kEaAbsL);  // 20
// Through an address register.
constexpr uint32_t kChMoveW_Ind_Dn = game_charge_move(16, kEaInd, kEaDn);    // 8 (also (An)+, .B)
constexpr uint32_t kChMoveL_Ind_Dn = game_charge_move(32, kEaInd, kEaDn);    // 12 (also (An)+)
constexpr uint32_t kChMoveL_Dec_Dn = game_charge_move(32, kEaDec, kEaDn);    // 14
constexpr uint32_t kChMoveW_Dn_Ind = game_charge_move(16, kEaDn, kEaInd);    // 8 (also (An)+, -(An), .B)
constexpr uint32_t kChMoveL_Dn_Ind = game_charge_move(32, kEaDn, kEaInd);    // 12 (also (An)+, -(An))
constexpr uint32_t kChMoveW_Inc_Inc = game_charge_move(16, kEaInc, kEaInc);  // 12
constexpr uint32_t kChMoveL_Inc_Inc = game_charge_move(32, kEaInc, kEaInc);  // 20
constexpr uint32_t kChMoveW_D16_Ind = game_charge_move(16, kEaD16, kEaInd);  // 16
constexpr uint32_t kChMoveW_Ind_D16 = game_charge_move(16, kEaInd, kEaD16);  // 16
constexpr uint32_t kChMoveW_Idx_Dn = game_charge_move(16, kEaIdx, kEaDn);    // 14 (also .B)
constexpr uint32_t kChMoveL_Idx_Dn = game_charge_move(32, kEaIdx, kEaDn);    // 18
constexpr uint32_t kChMoveW_Dn_Idx = game_charge_move(16, kEaDn, kEaIdx);    // 14
constexpr uint32_t kChMoveaL_Ind_An = game_charge_move(32, kEaInd, kEaAn);   // 12
constexpr uint32_t kChMoveaW_D16_An = game_charge_move(16, kEaD16, kEaAn);   // MOVEA.W d16(An),An: 12
// Address arithmetic.
constexpr uint32_t kChLea_Ind = game_charge_lea(kEaInd);                     // 4
constexpr uint32_t kChLea_D16 = game_charge_lea(kEaD16);                     // 8
constexpr uint32_t kChLea_Idx = game_charge_lea(kEaIdx);                     // 12
constexpr uint32_t kChLea_AbsW = game_charge_lea(kEaAbsW);                   // 8
constexpr uint32_t kChLea_AbsL = game_charge_lea(kEaAbsL);                   // 12
constexpr uint32_t kChLea_PcD16 = game_charge_lea(kEaPcD16);                 // 8
constexpr uint32_t kChAddqAn = game_charge_quick(32, kEaAn);                 // ADDQ/SUBQ #n,An: 8
constexpr uint32_t kChAddaW_Dn_An = game_charge_op_to_a(16, kEaDn);          // 8
constexpr uint32_t kChAddaL_Dn_An = game_charge_op_to_a(32, kEaDn);          // 8
constexpr uint32_t kChAddaW_Imm_An = game_charge_op_to_a(16, kEaImm);        // 12
constexpr uint32_t kChAddaL_Imm_An = game_charge_op_to_a(32, kEaImm);        // 16
constexpr uint32_t kChCmpaL_Imm_An = game_charge_op_to_a(32, kEaImm, true);  // 14
constexpr uint32_t kChCmpa_Rn_An = game_charge_op_to_a(32, kEaDn, true);     // 6
// Arithmetic and logic on data registers.
constexpr uint32_t kChOpW_Dn_Dn = game_charge_op_to_d(16, kEaDn);           // ADD/SUB/AND/OR/CMP/EOR .B/.W: 4
constexpr uint32_t kChOpL_Dn_Dn = game_charge_op_to_d(32, kEaDn);           // ADD/SUB/AND/OR/EOR .L: 8
constexpr uint32_t kChCmpL_Dn_Dn = game_charge_op_to_d(32, kEaDn, true);    // 6
constexpr uint32_t kChOpW_D16_Dn = game_charge_op_to_d(16, kEaD16);         // 12 (CMP too)
constexpr uint32_t kChOpL_D16_Dn = game_charge_op_to_d(32, kEaD16);         // 18 (CMP too)
constexpr uint32_t kChOpW_Ind_Dn = game_charge_op_to_d(16, kEaInd);         // 8
constexpr uint32_t kChCmpL_Ind_Dn = game_charge_op_to_d(32, kEaInd, true);  // 14
constexpr uint32_t kChOpW_Dn_D16 = game_charge_op_from_d(16, kEaD16);       // ADD/SUB/AND/OR/EOR Dn,d16(An): 16
constexpr uint32_t kChOpL_Dn_D16 = game_charge_op_from_d(32, kEaD16);       // 24
constexpr uint32_t kChOpW_Dn_Ind = game_charge_op_from_d(16, kEaInd);       // 12
constexpr uint32_t kChQuickW_Dn = game_charge_quick(16, kEaDn);             // ADDQ/SUBQ .B/.W #n,Dn: 4
constexpr uint32_t kChQuickL_Dn = game_charge_quick(32, kEaDn);             // 8
constexpr uint32_t kChQuickW_D16 = game_charge_quick(16, kEaD16);           // 16 (also .B)
constexpr uint32_t kChQuickL_D16 = game_charge_quick(32, kEaD16);           // 24
constexpr uint32_t kChQuickW_AbsL = game_charge_quick(16, kEaAbsL);         // 20
constexpr uint32_t kChImmW_Dn = game_charge_imm(16, kEaDn);                 // ADDI/SUBI/ANDI/ORI/EORI .B/.W #,Dn: 8
constexpr uint32_t kChImmL_Dn = game_charge_imm(32, kEaDn);                 // 16
constexpr uint32_t kChImmW_D16 = game_charge_imm(16, kEaD16);               // 20 (also .B)
constexpr uint32_t kChImmL_D16 = game_charge_imm(32, kEaD16);               // 32
constexpr uint32_t kChCmpiW_Dn = game_charge_cmpi(16, kEaDn);               // 8 (also .B)
constexpr uint32_t kChCmpiL_Dn = game_charge_cmpi(32, kEaDn);               // 14
constexpr uint32_t kChCmpiW_D16 = game_charge_cmpi(16, kEaD16);             // 16 (also .B)
constexpr uint32_t kChCmpiL_D16 = game_charge_cmpi(32, kEaD16);             // 24
constexpr uint32_t kChCmpiW_AbsL = game_charge_cmpi(16, kEaAbsL);           // 20
constexpr uint32_t kChCmpiW_Ind = game_charge_cmpi(16, kEaInd);             // 12
constexpr uint32_t kChClrW_Dn = game_charge_unary(16, kEaDn);               // CLR/NEG/NOT .B/.W Dn: 4
constexpr uint32_t kChClrL_Dn = game_charge_unary(32, kEaDn);               // 6
constexpr uint32_t kChClrW_D16 = game_charge_unary(16, kEaD16);             // 16 (also .B)
constexpr uint32_t kChClrL_D16 = game_charge_unary(32, kEaD16);             // 24
constexpr uint32_t kChClrW_Ind = game_charge_unary(16, kEaInd);             // 12
constexpr uint32_t kChClrL_Ind = game_charge_unary(32, kEaInd);             // 20
constexpr uint32_t kChClrW_AbsL = game_charge_unary(16, kEaAbsL);           // 20
constexpr uint32_t kChTst_Dn = game_charge_tst(16, kEaDn);                  // 4 (any size)
constexpr uint32_t kChTstW_D16 = game_charge_tst(16, kEaD16);               // 12 (also .B)
constexpr uint32_t kChTstL_D16 = game_charge_tst(32, kEaD16);               // 16
constexpr uint32_t kChTstW_Ind = game_charge_tst(16, kEaInd);               // 8
constexpr uint32_t kChTstW_AbsL = game_charge_tst(16, kEaAbsL);             // 16
// Bits.
constexpr uint32_t kChBtstImm_Dn = game_charge_btst(true, kEaDn);              // 10
constexpr uint32_t kChBtstReg_Dn = game_charge_btst(false, kEaDn);             // 6
constexpr uint32_t kChBtstImm_D16 = game_charge_btst(true, kEaD16);            // 16
constexpr uint32_t kChBtstReg_Ind = game_charge_btst(false, kEaInd);           // 8
constexpr uint32_t kChBsetImm_Dn = game_charge_bit_change(true, kEaDn);        // BSET/BCHG #n,Dn: 12
constexpr uint32_t kChBclrImm_Dn = game_charge_bit_change(true, kEaDn, true);  // 14
constexpr uint32_t kChBsetImm_D16 = game_charge_bit_change(true, kEaD16);      // BSET/BCLR/BCHG #n,d16(An): 20
// Decimal and extended arithmetic.
constexpr uint32_t kChAbcd_Dn = 6;    // ABCD/SBCD Dn,Dn
constexpr uint32_t kChAbcd_Dec = 18;  // ABCD/SBCD -(An),-(An)
constexpr uint32_t kChAddxW_Dn = 4;   // ADDX/SUBX .B/.W Dn,Dn
constexpr uint32_t kChAddxL_Dn = 8;
// Multiply and divide.
constexpr uint32_t kChMulu = kXlatMulu;
constexpr uint32_t kChDivu = 140;
// Status register.
constexpr uint32_t kChMoveImmSr = kXlatMoveSr;  // 16
constexpr uint32_t kChOriSr = 20;               // ORI/ANDI #imm,SR
constexpr uint32_t kChMoveImmCcr = 12;          // MOVE #imm,CCR

// Shifts and rotates by an immediate count come from the kit
// (xlat_shift_charge); by a register count the 68000 takes 2 per bit
// actually shifted (count modulo 64).
constexpr uint32_t game_charge_shift_reg(int bits, uint32_t count) {
  return (bits == 32 ? 8u : 6u) + 2u * (count & 63);
}
// Scc on a data register takes 6 when the condition holds, 4 otherwise.
constexpr uint32_t game_charge_scc_dn(bool set) { return set ? 6 : 4; }

// Charges a routine's description prints for these forms.
static_assert(kChMoveW_D16_Dn == 12 && kChMoveW_Dn_D16 == 12 && kChMoveW_Imm_D16 == 16);
static_assert(kChMoveL_Dn_Ind == 12 && kChMoveL_Ind_Dn == 12 && kChMoveW_Ind_Dn == 8 && kChMoveW_Inc_Inc == 12);
static_assert(kChTstW_Ind == 8 && kChTstW_D16 == 12 && kChClrW_D16 == 16 && kChClrL_Ind == 20);
static_assert(kChOpW_Dn_Dn == 4 && kChCmpL_Ind_Dn == 14 && kChCmpiW_Dn == 8 && kChCmpiL_Dn == 14);
static_assert(kChCmpiW_D16 == 16 && kChCmpaL_Imm_An == 14 && kChQuickW_Dn == 4 && kChAddqAn == 8);
static_assert(kChQuickW_D16 == 16 && kChImmL_Dn == 16 && kChImmW_Dn == 8 && kChBtstReg_Ind == 8);
static_assert(kChBtstImm_Dn == 10 && kChLea_D16 == 8 && kChLea_Idx == 12 && kChLea_AbsL == 12);
static_assert(kChMoveaL_Imm_An == 12 && kChMoveW_Imm_Dn == 8 && kChMoveq == 4 && kChMove_Dn_Dn == 4);
static_assert(xlat_shift_charge(16, 8) == 22 && xlat_shift_charge(16, 2) == 10 && xlat_shift_charge(32, 4) == 16);
static_assert(xlat_movem_push_charge(3) == 32 && xlat_movem_pop_charge(3) == 36);
