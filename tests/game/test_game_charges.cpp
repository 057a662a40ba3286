// The named charges of the game code against the interpreter's cost of the
// same instruction, assembled by the GNU assembler into one slot each. Where
// the two differ, the named charge follows the published 68000 tables (or the
// kit's settled charge) and the row says why the interpreter's figure is
// another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/m68k_decode.h"
#include "core/m68k_interp_core.h"
#include "game/game_charge.h"
#include "tests/support/read_file.h"

namespace {

// One row describes one 16-byte slot of the fixture, and its index in kRows gives the slot's
// address. The test decodes the slot, checks kind and interp against it, then compares charge with
// the computed cost. A row and its slot therefore have to change together.
struct ChargeRow {
  // Used as the trace text of a failure. The test doesn't assemble or parse it, so editing it
  // alone leaves the checked instruction as it was.
  const char* insn;       // as assembled
  uint32_t charge;        // the named charge
  // Several rows share a kind: MOVE.W and MOVE.L are both kInsnMove, whatever their operands. Size
  // and address mode show up through the interp figure instead.
  uint32_t kind;          // decoded kind, to keep the table and the slots in step
  // Pinned as a literal, so a change in the interpreter's pricing fails the row even when the
  // named charge still differs from it.
  uint32_t interp;        // the interpreter's cost of the slot
  // Also works as a flag: a non-empty text declares a difference, and the test fails if the two
  // costs then turn out equal.
  const char* why;        // why the two differ (empty when they agree)
};

// Why a named charge differs from the interpreter's.
constexpr const char* kWhyMoveDec =
    "a MOVE to -(An) costs as to (An) in the published tables; the interpreter adds the -(An) EA time";
// For lea (%a0),%a1 the interpreter's 8 less 4 gives 4; for lea 0(%a0,%d0.w),%a1 its 14 less 2
// gives 12.
constexpr const char* kWhyLea =
    "LEA costs the long EA time less 4 (less 2 indexed) in the tables; the interpreter charges the whole "
    "EA time";
// adda.l %d0,%a0 has no EA time, so it is 8 against 6; with the long immediate it is 8 + 8 = 16
// against 14. add.l 0xE(%a5),%d0 reads memory, stays at 6 + 12 = 18 on both sides and carries no
// reason.
constexpr const char* kWhyLongRegSource =
    "ADDA.L and ADD.L with a register or immediate source cost 8 + EA in the tables, 6 + EA otherwise; "
    "the interpreter uses 6 + EA throughout";
// add.w %d0,0xE(%a5) is 8 + 8 = 16 against 12, and its long form 12 + 12 = 24 against 18.
constexpr const char* kWhyToMemory =
    "Dn,<ea> to memory costs 8 + EA (12 + EA long) in the tables; the interpreter prices it as the "
    "<ea>,Dn form";
// The interpreter's figure is the same for register and memory here: clr.w %d0 and clr.w (%a0)
// both cost it 4. In the tables tst.w (%a0) is 4 + 4 = 8, and tst.w 0xFF1096 is 4 + 12 = 16.
constexpr const char* kWhyMemoryOperand =
    "the tables add the memory operand's EA time (and the read-modify-write base) for quick, immediate, "
    "unary, test and bit instructions; the interpreter leaves it out";
// Belongs to the Dn rows with an immediate bit number, where the interpreter has 6, 8 and 8. btst
// %d1,%d0 agrees at 6, and the bit rows on memory take kWhyMemoryOperand instead.
constexpr const char* kWhyBitNumber =
    "a bit number in an extension word costs 10 (BTST), 12 (BSET, BCHG), 14 (BCLR) on Dn in the tables; "
    "the interpreter charges the register-number form";
// MULU takes 38 + 2n, n being the one bits of the source word: 54 stands for n = 8, and the worst
// case n = 16 gives 38 + 32 = 70.
constexpr const char* kWhyMulu =
    "settled at 54 for the program's only multiply; the interpreter takes the worst case, 70";
// The MOVE row is thus 16 against 6, and the ORI row 20 against 8.
constexpr const char* kWhySr =
    "MOVE #imm,SR is 12 + 4 and ORI/ANDI #imm,SR 20 in the tables; the interpreter charges 6 and 8";
// For a word the base is 6, so a count of 3 gives 6 + 2 * 3 = 12 against 6 + 8 = 14. An immediate
// count is in the instruction, so lsr.w #8 agrees at 6 + 16 = 22.
constexpr const char* kWhyShiftCount =
    "a register count costs 2 per bit shifted (3 here); the interpreter charges a fixed 8 for the count";
// With the rows' three registers the push is 8 + 24 = 32 against 46, and the pop 12 + 24 = 36
// against 36 + 8 = 44.
constexpr const char* kWhyMovem =
    "MOVEM.L is 8 + 8n to -(An) and 12 + 8n from (An)+ (settled); the interpreter adds the address mode's "
    "EA time";
constexpr const char* kWhyDbcc =
    "DBcc is settled at 10 in every outcome; the interpreter charges 12";
// For jsr 0x1000.w the interpreter reaches 18 + 8 = 26, although the 18 already covers fetching
// the address.
constexpr const char* kWhyJump =
    "JSR abs.W 18, JSR abs.L 20 and JMP abs.L 12 are totals in the tables; the interpreter adds the EA "
    "time to them";
constexpr const char* kWhyBcdMemory =
    "ABCD/SBCD -(An),-(An) is 18 in the tables; the interpreter charges the register form";

// The order is part of the data: row i is checked against the bytes at 16 * i, so a row inserted
// in the middle moves the expected slot of every row after it. The last row is a one-word
// instruction, which fits the size check's allowance of two bytes for the final slot.
const ChargeRow kRows[] = {
    {"moveq #1,%d0", kChMoveq, kInsnMoveq, 4, ""},
    {"move.w %d1,%d0", kChMove_Dn_Dn, kInsnMove, 4, ""},
    {"movea.l %d1,%a0", kChMovea_Rn_An, kInsnMovea, 4, ""},
    {"ext.w %d0", kChExt, kInsnExt, 4, ""},
    {"swap %d0", kChSwap, kInsnSwap, 4, ""},
    {"exg %d0,%d1", kChExg, kInsnExg, 6, ""},
    {"nop", kChNop, kInsnNop, 4, ""},
    {"move.w #0x1234,%d0", kChMoveW_Imm_Dn, kInsnMove, 8, ""},
    {"move.l #0x12345678,%d0", kChMoveL_Imm_Dn, kInsnMove, 12, ""},
    {"movea.l #0x12345678,%a0", kChMoveaL_Imm_An, kInsnMovea, 12, ""},
    {"move.w #0x1234,0x10(%a5)", kChMoveW_Imm_D16, kInsnMove, 16, ""},
    {"move.l #0x12345678,0x10(%a5)", kChMoveL_Imm_D16, kInsnMove, 24, ""},
    {"move.w #0x1234,0xFF1096", kChMoveW_Imm_AbsL, kInsnMove, 20, ""},
    {"move.l #0x12345678,0xFF1096", kChMoveL_Imm_AbsL, kInsnMove, 28, ""},
    {"move.w #0x1234,(%a0)", kChMoveW_Imm_Ind, kInsnMove, 12, ""},
    {"move.l #0x12345678,(%a0)", kChMoveL_Imm_Ind, kInsnMove, 20, ""},
    {"move.w 0xE(%a5),%d0", kChMoveW_D16_Dn, kInsnMove, 12, ""},
    {"move.l 0xE(%a5),%d0", kChMoveL_D16_Dn, kInsnMove, 16, ""},
    {"movea.l 0x10(%a5),%a0", kChMoveaL_D16_An, kInsnMovea, 16, ""},
    {"move.w %d0,0xE(%a5)", kChMoveW_Dn_D16, kInsnMove, 12, ""},
    {"move.l %d0,0xE(%a5)", kChMoveL_Dn_D16, kInsnMove, 16, ""},
    {"move.w 0xE(%a5),0x10(%a5)", kChMoveW_D16_D16, kInsnMove, 20, ""},
    {"move.l 0xE(%a5),0x10(%a5)", kChMoveL_D16_D16, kInsnMove, 28, ""},
    {"move.w 0xFF1096,%d0", kChMoveW_AbsL_Dn, kInsnMove, 16, ""},
    {"move.l 0xFF1096,%d0", kChMoveL_AbsL_Dn, kInsnMove, 20, ""},
    {"move.w %d0,0xFF1096", kChMoveW_Dn_AbsL, kInsnMove, 16, ""},
    {"move.l %d0,0xFF1096", kChMoveL_Dn_AbsL, kInsnMove, 20, ""},
    {"move.w (%a0),%d0", kChMoveW_Ind_Dn, kInsnMove, 8, ""},
    {"move.l (%a0),%d0", kChMoveL_Ind_Dn, kInsnMove, 12, ""},
    {"move.w %d0,(%a0)", kChMoveW_Dn_Ind, kInsnMove, 8, ""},
    {"move.w %d0,-(%a7)", kChMoveW_Dn_Ind, kInsnMove, 10, kWhyMoveDec},
    {"move.l %d0,(%a0)", kChMoveL_Dn_Ind, kInsnMove, 12, ""},
    {"move.l %d0,-(%a7)", kChMoveL_Dn_Ind, kInsnMove, 14, kWhyMoveDec},
    {"move.w (%a0)+,(%a1)+", kChMoveW_Inc_Inc, kInsnMove, 12, ""},
    {"move.l (%a0)+,(%a1)+", kChMoveL_Inc_Inc, kInsnMove, 20, ""},
    {"move.w 4(%a0),(%a1)", kChMoveW_D16_Ind, kInsnMove, 16, ""},
    {"move.w (%a0),4(%a1)", kChMoveW_Ind_D16, kInsnMove, 16, ""},
    {"move.w 0(%a0,%d1.w),%d0", kChMoveW_Idx_Dn, kInsnMove, 14, ""},
    {"move.l 0(%a0,%d1.w),%d0", kChMoveL_Idx_Dn, kInsnMove, 18, ""},
    {"move.w %d0,0(%a0,%d1.w)", kChMoveW_Dn_Idx, kInsnMove, 14, ""},
    {"movea.l (%a0),%a1", kChMoveaL_Ind_An, kInsnMovea, 12, ""},
    {"movea.w 4(%a0),%a1", kChMoveaW_D16_An, kInsnMovea, 12, ""},
    {"lea (%a0),%a1", kChLea_Ind, kInsnLea, 8, kWhyLea},
    {"lea 0x10(%a5),%a0", kChLea_D16, kInsnLea, 12, kWhyLea},
    {"lea 0(%a0,%d0.w),%a1", kChLea_Idx, kInsnLea, 14, kWhyLea},
    {"lea 0x1000.w,%a0", kChLea_AbsW, kInsnLea, 12, kWhyLea},
    {"lea 0x1A98A,%a0", kChLea_AbsL, kInsnLea, 16, kWhyLea},
    {"lea 8(%pc),%a0", kChLea_PcD16, kInsnLea, 12, kWhyLea},
    {"addq.l #4,%a0", kChAddqAn, kInsnAddq, 8, ""},
    {"adda.w %d0,%a0", kChAddaW_Dn_An, kInsnAdda, 8, ""},
    {"adda.l %d0,%a0", kChAddaL_Dn_An, kInsnAdda, 6, kWhyLongRegSource},
    {"adda.w #0x100,%a0", kChAddaW_Imm_An, kInsnAdda, 12, ""},
    {"adda.l #0x10000,%a0", kChAddaL_Imm_An, kInsnAdda, 14, kWhyLongRegSource},
    {"cmpa.l #0xFF2A00,%a0", kChCmpaL_Imm_An, kInsnCmpa, 14, ""},
    {"cmpa.l %a1,%a0", kChCmpa_Rn_An, kInsnCmpa, 6, ""},
    {"add.w %d1,%d0", kChOpW_Dn_Dn, kInsnAdd, 4, ""},
    {"add.l %d1,%d0", kChOpL_Dn_Dn, kInsnAdd, 6, kWhyLongRegSource},
    {"cmp.l %d1,%d0", kChCmpL_Dn_Dn, kInsnCmp, 6, ""},
    {"add.w 0xE(%a5),%d0", kChOpW_D16_Dn, kInsnAdd, 12, ""},
    {"add.l 0xE(%a5),%d0", kChOpL_D16_Dn, kInsnAdd, 18, ""},
    {"add.w (%a0),%d0", kChOpW_Ind_Dn, kInsnAdd, 8, ""},
    {"cmp.l (%a0),%d0", kChCmpL_Ind_Dn, kInsnCmp, 14, ""},
    {"add.w %d0,0xE(%a5)", kChOpW_Dn_D16, kInsnAdd, 12, kWhyToMemory},
    {"add.l %d0,0xE(%a5)", kChOpL_Dn_D16, kInsnAdd, 18, kWhyToMemory},
    {"add.w %d0,(%a0)", kChOpW_Dn_Ind, kInsnAdd, 8, kWhyToMemory},
    {"addq.w #1,%d0", kChQuickW_Dn, kInsnAddq, 4, ""},
    {"addq.l #1,%d0", kChQuickL_Dn, kInsnAddq, 8, ""},
    {"addq.w #1,0xE(%a5)", kChQuickW_D16, kInsnAddq, 4, kWhyMemoryOperand},
    {"addq.l #1,0xE(%a5)", kChQuickL_D16, kInsnAddq, 8, kWhyMemoryOperand},
    {"subq.w #1,0xFF1096", kChQuickW_AbsL, kInsnSubq, 4, kWhyMemoryOperand},
    {"andi.w #0x7FF,%d0", kChImmW_Dn, kInsnAndi, 8, ""},
    {"addi.l #0x10000,%d0", kChImmL_Dn, kInsnAddi, 16, ""},
    {"addi.w #0x100,0xE(%a5)", kChImmW_D16, kInsnAddi, 8, kWhyMemoryOperand},
    {"addi.l #0x10000,0xE(%a5)", kChImmL_D16, kInsnAddi, 16, kWhyMemoryOperand},
    {"cmpi.w #0x1DE,%d0", kChCmpiW_Dn, kInsnCmpi, 8, ""},
    {"cmpi.l #0xA10003,%d0", kChCmpiL_Dn, kInsnCmpi, 14, ""},
    {"cmpi.w #12,0x21C0(%a5)", kChCmpiW_D16, kInsnCmpi, 8, kWhyMemoryOperand},
    {"cmpi.l #0xA10003,0x1086(%a5)", kChCmpiL_D16, kInsnCmpi, 14, kWhyMemoryOperand},
    {"cmpi.w #1,0xFF1096", kChCmpiW_AbsL, kInsnCmpi, 8, kWhyMemoryOperand},
    {"cmpi.w #1,(%a0)", kChCmpiW_Ind, kInsnCmpi, 8, kWhyMemoryOperand},
    {"clr.w %d0", kChClrW_Dn, kInsnClr, 4, ""},
    {"clr.l %d0", kChClrL_Dn, kInsnClr, 6, ""},
    {"clr.w 0xE(%a5)", kChClrW_D16, kInsnClr, 4, kWhyMemoryOperand},
    {"clr.l 0x2A54(%a5)", kChClrL_D16, kInsnClr, 6, kWhyMemoryOperand},
    {"clr.w (%a0)", kChClrW_Ind, kInsnClr, 4, kWhyMemoryOperand},
    {"clr.l (%a0)", kChClrL_Ind, kInsnClr, 6, kWhyMemoryOperand},
    {"clr.w 0xFF1096", kChClrW_AbsL, kInsnClr, 4, kWhyMemoryOperand},
    {"tst.w %d0", kChTst_Dn, kInsnTst, 4, ""},
    {"tst.w 0x2AEA(%a5)", kChTstW_D16, kInsnTst, 4, kWhyMemoryOperand},
    {"tst.l 0x2A54(%a5)", kChTstL_D16, kInsnTst, 6, kWhyMemoryOperand},
    {"tst.w (%a0)", kChTstW_Ind, kInsnTst, 4, kWhyMemoryOperand},
    {"tst.w 0xFF1096", kChTstW_AbsL, kInsnTst, 4, kWhyMemoryOperand},
    {"btst #8,%d0", kChBtstImm_Dn, kInsnBtst, 6, kWhyBitNumber},
    {"btst %d1,%d0", kChBtstReg_Dn, kInsnBtst, 6, ""},
    {"btst #0,0x10D4(%a5)", kChBtstImm_D16, kInsnBtst, 6, kWhyMemoryOperand},
    {"btst %d1,(%a0)", kChBtstReg_Ind, kInsnBtst, 6, kWhyMemoryOperand},
    {"bset #1,%d0", kChBsetImm_Dn, kInsnBset, 8, kWhyBitNumber},
    {"bclr #1,%d0", kChBclrImm_Dn, kInsnBclr, 8, kWhyBitNumber},
    {"bset #1,0x10D4(%a5)", kChBsetImm_D16, kInsnBset, 8, kWhyMemoryOperand},
    {"abcd %d1,%d0", kChAbcd_Dn, kInsnAbcd, 6, ""},
    {"abcd -(%a0),-(%a1)", kChAbcd_Dec, kInsnAbcd, 6, kWhyBcdMemory},
    {"addx.w %d1,%d0", kChAddxW_Dn, kInsnAddx, 4, ""},
    {"addx.l %d1,%d0", kChAddxL_Dn, kInsnAddx, 8, ""},
    {"mulu.w %d1,%d0", kChMulu, kInsnMulu, 70, kWhyMulu},
    {"divu.w %d1,%d0", kChDivu, kInsnDivu, 140, ""},
    {"move.w #0x2300,%sr", kChMoveImmSr, kInsnMoveSr, 6, kWhySr},
    {"ori.w #0x0700,%sr", kChOriSr, kInsnOriSr, 8, kWhySr},
    {"lsl.w %d1,%d0", game_charge_shift_reg(16, 3), kInsnLsl, 14, kWhyShiftCount},
    {"seq %d0", game_charge_scc_dn(true), kInsnScc, 6, ""},
    {"lsr.w #8,%d0", xlat_shift_charge(16, 8), kInsnLsr, 22, ""},
    {"ror.l #4,%d0", xlat_shift_charge(32, 4), kInsnRor, 16, ""},
    {"movem.l %d0-%d1/%a0,-(%a7)", xlat_movem_push_charge(3), kInsnMovem, 46, kWhyMovem},
    {"movem.l (%a7)+,%d0-%d1/%a0", xlat_movem_pop_charge(3), kInsnMovem, 44, kWhyMovem},
    {"bne.s .+0x10", kXlatBcc, kInsnBcc, 10, ""},
    {"bra.s .+0x10", kXlatBra, kInsnBra, 10, ""},
    {"dbf %d0,.+0x10", kXlatDbcc, kInsnDbcc, 12, kWhyDbcc},
    {"bsr.w .+0x10", kXlatBsr, kInsnBsr, 18, ""},
    {"jsr 0x1000.w", kXlatJsrAbsW, kInsnJsr, 26, kWhyJump},
    {"jsr 0x12000", kXlatJsrAbsL, kInsnJsr, 30, kWhyJump},
    {"jmp 0x12000", kXlatJmpAbsL, kInsnJmp, 22, kWhyJump},
    {"rts", kXlatRts, kInsnRts, 16, ""},
    {"rte", kXlatRte, kInsnRte, 20, ""},
};

// Runs through the slots in table order. A slot that doesn't decode or has the wrong kind ends the
// test at once, while a cost mismatch is recorded and the remaining rows are still checked.
TEST(GameCharges, NamedChargesAgainstTheInterpretersCost) {
  const std::vector<uint8_t> image = read_binary_file(TVX_FIXTURE_DIR "/game_charges.bin");
  // Each slot but the last must be there in full, the last with at least its opcode word: three
  // rows would need 16 * 2 + 2 = 34 bytes. Being an ASSERT, it stops a short image before decoding
  // starts.
  ASSERT_GE(image.size(), 16 * (std::size(kRows) - 1) + 2) << "fixture game_charges.bin missing or short";
  // The decoder is given a pointer into image, so the vector has to stay alive and unresized while
  // d is in use.
  const M68kDecoder d{image.data(), uint32_t(image.size()), nullptr, 0};
  int differences = 0;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const ChargeRow& row = kRows[i];
    SCOPED_TRACE(row.insn);
    M68kInsn in;
    // Decoding starts afresh at each slot's address, so an instruction's length doesn't affect
    // where the next one is looked for.
    ASSERT_EQ(m68k_decode_instruction(&d, uint32_t(16 * i), &in), 1);
    // Fatal because a table out of step with the slots would make the cost checks below compare
    // unrelated instructions.
    ASSERT_EQ(uint32_t(in.kind), row.kind) << "slot " << i << " does not hold the row's instruction";
    const uint32_t cost = m68k_interp_charge(in);
    EXPECT_EQ(cost, row.interp);
    // Taken from the cost just computed rather than row.interp, so the reason is judged against
    // what the interpreter charges now.
    const bool differs = row.charge != cost;
    // Works both ways: an unexplained difference fails, and so does a reason left behind after the
    // two costs have come to agree.
    EXPECT_EQ(differs, std::string(row.why).size() > 0)
        << "named " << row.charge << ", interpreter " << cost << ": a difference needs its reason, agreement none";
    // Adds 1 for a true flag. It counts measured differences, not rows with a reason; the two
    // totals match when every row passes.
    differences += differs;
  }
  // The figure the closing note gives.
  RecordProperty("differences", differences);
}

}  // namespace
