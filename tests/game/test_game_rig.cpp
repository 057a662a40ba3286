// The game routines' test rig: the instruction cap, dispatch misses, the
// standard fakes and their register rows, the contract table's negative
// controls, the utilities, and the units' entry rows.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/game_qwimble.h"
#include "tests/game/game_contract.h"
#include "tests/game/game_rig.h"

namespace {

// Test routines live where the game has no entry: in the gap between the
// program's two code blocks.
constexpr uint32_t kEndless = 0x00B000;
constexpr uint32_t kReturns = 0x00B040;
constexpr uint32_t kCallsNowhere = 0x00B080;
constexpr uint32_t kNowhere = 0x00B0C0;

// MOVEQ #1,D0 / BRA.S to itself.
void endless() {
  for (;;) {
    g_cpu.d[0] = xlat_move<32>(1);
    xlat_account(kChMoveq);
    xlat_bra();
  }
}
// ADDQ.W #1,$0100(A5) / RTS.
void returns() {
  glue_write16(g_cpu.a[5] + 0x0100, uint16_t(xlat_add<16>(1, glue_read16(g_cpu.a[5] + 0x0100))));
  xlat_account(kChQuickW_D16);
  xlat_rts();
}
// JSR $00B0C0 (no routine there) / RTS.
void calls_nowhere() {
  if (!xlat_jsr_l(kCallsNowhere, kNowhere)) return;
  xlat_rts();
}

TEST(GameRig, AnEndlessRoutineFailsNamingItsEntryAndTheNextRunGoesOn) {
  GameRig rig;
  rig.routine(kEndless, endless);
  rig.routine(kReturns, returns);
  rig.install();
  GameRun r;
  EXPECT_NONFATAL_FAILURE(r = rig.run(kEndless, 100000), "rom_00B000 did not return within 100000 instructions");
  EXPECT_FALSE(r.finished);
  EXPECT_GT(r.insns, 100000u);
  // The fiber is fresh again: the next routine runs and returns normally.
  const GameRun next = rig.run(kReturns);
  EXPECT_TRUE(next.finished);
  EXPECT_EQ(rig.ram16(0xFF0100), 1u);
  EXPECT_EQ(next.insns, 2u);
  EXPECT_EQ(next.cycles, kChQuickW_D16 + kXlatRts);
}

TEST(GameRig, TheTestAfterAnEndlessRunStartsClean) {
  GameRig rig;
  rig.routine(kReturns, returns);
  rig.install();
  const GameRun r = rig.run(kReturns);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(rig.ram16(0xFF0100), 1u);
  EXPECT_EQ(*unwind_target, 0);
}

TEST(GameRig, ADispatchMissFailsWithItsAddress) {
  GameRig rig;
  rig.routine(kCallsNowhere, calls_nowhere);
  rig.install();
  GameRun r;
  EXPECT_NONFATAL_FAILURE(r = rig.run(kCallsNowhere), "dispatch miss at $00B0C0");
  EXPECT_TRUE(r.finished);  // the miss counts as a return; the caller went on
  EXPECT_EQ(rig.misses(), 1);
}

TEST(GameRig, AFakeReplacesTheRowAtItsAddress) {
  GameRig rig;
  rig.routine(kReturns, returns);
  XlatFake& f = rig.fake(kReturns, [] { g_cpu.d[5] = 0x55; });
  rig.install();
  EXPECT_TRUE(rig.run(kReturns).finished);
  EXPECT_EQ(f.calls, 1);
  EXPECT_EQ(g_cpu.d[5], 0x55u);
  EXPECT_EQ(rig.ram16(0xFF0100), 0u) << "the row under the fake must not run";
}

// ---- the standard fakes ----

// The fakes' own register rows, run through the contract machinery.
const ContractRow kFakeRows[] = {
    {"bus request", GameRig::kBusRequest, "D0.w", [](GameRig& r) { r.fake_bus_request(); }},
    {"level palette", GameRig::kLevelPalette, "", [](GameRig& r) { r.fake_level_palette(); }},
    {"score sum", GameRig::kAddScore, "D1.l D2.l",
     [](GameRig& r) {
       r.fake_add_score();
       g_cpu.d[1] = 0x00001230;
       g_cpu.d[2] = 0x00000050;
       g_cpu.a[3] = ram_player_score.at(0).addr;
     }},
    {"sound command", GameRig::kSoundCommand, "",
     [](GameRig& r) {
       r.fake_sound();
       g_cpu.d[2] = snd_dot;
     }},
    {"eat cell", GameRig::kEatCell, "D2.l D3.l",
     [](GameRig& r) {
       r.fake_eat_cell();
       r.eat_d3 = cell_dot;
     }},
};

TEST(GameRig, TheFakesKeepTheirRegisterRows) {
  for (const ContractRow& row : kFakeRows) expect_contract(row);
}

TEST(GameRig, BusRequestFakeRequestsTheZ80BusAsTheGameDoes) {
  GameRig rig;
  rig.fake_bus_request();
  rig.install();
  g_cpu.d[0] = 0x12345678;
  EXPECT_TRUE(rig.run(GameRig::kBusRequest).finished);
  EXPECT_EQ(g_machine.bus.busreq, 1);
  EXPECT_EQ(g_cpu.d[0] & 0x0100, 0u) << "left holding the granted word";
  EXPECT_EQ(g_cpu.d[0] >> 16, 0x1234u);
}

TEST(GameRig, ScoreFakeAddsEightBcdDigits) {
  struct Case {
    uint32_t score, points, sum;
  };
  const Case kCases[] = {
      {0x00009990, 0x00000020, 0x00010010},
      {0x99999999, 0x00000001, 0x00000000},  // the ninth digit is dropped
      {0x12345678, 0x11111111, 0x23456789},
      {0x00000005, 0x00000005, 0x00000010},
      {0x00099950, 0x00000050, 0x00100000},
  };
  for (const Case& c : kCases) {
    GameRig rig;
    XlatFake& f = rig.fake_add_score();
    rig.install();
    g_cpu.d[1] = c.score;
    g_cpu.d[2] = c.points;
    g_cpu.a[3] = ram_player_score.at(0).addr;
    EXPECT_TRUE(rig.run(GameRig::kAddScore).finished);
    EXPECT_EQ(g_cpu.d[1], c.sum) << std::hex << c.score << " + " << c.points;
    EXPECT_EQ(f.calls, 1);
  }
}

TEST(GameRig, SoundFakeRecordsCommandsOnlyOutsideTheDemo) {
  for (const uint16_t demo : {0, 1, 4}) {
    GameRig rig;
    GameRig::SoundLog& sound = rig.fake_sound();
    rig.install();
    rig.set(ram_demo_flag, demo);
    for (const uint8_t command : {snd_dot, snd_power}) {
      g_cpu.d[2] = 0xABCD0000u | command;
      EXPECT_TRUE(rig.run(GameRig::kSoundCommand).finished);
    }
    EXPECT_EQ(sound.fake->calls, 2);
    if (demo == 0)
      EXPECT_EQ(sound.commands, (std::vector<uint8_t>{snd_dot, snd_power}));
    else
      EXPECT_TRUE(sound.commands.empty()) << "demo state " << demo;
  }
}

TEST(GameRig, EatCellFakeReportsTheTestsD3AndRecordsItsInputs) {
  GameRig rig;
  XlatFake& f = rig.fake_eat_cell();
  rig.install();
  rig.eat_d3 = cell_power;
  g_cpu.a[0] = ram_player_obj(0).addr;
  g_cpu.d[0] = dir_left;
  EXPECT_TRUE(rig.run(GameRig::kEatCell).finished);
  EXPECT_EQ(g_cpu.d[3], uint32_t(cell_power));
  EXPECT_EQ(f.at_entry.a[0], 0xFF242Au);
  EXPECT_EQ(f.at_entry.d[0], uint32_t(dir_left));
}

TEST(GameRig, TakeoverFakesHandAPendingUnwindOnAtTheirReturn) {
  for (const uint32_t entry : {GameRig::kLevelPalette, GameRig::kAddScore, GameRig::kSoundCommand,
                               GameRig::kEatCell}) {
    GameRig rig;
    rig.fake_level_palette();
    rig.fake_add_score();
    rig.fake_sound();
    rig.fake_eat_cell();
    rig.install();
    pending_unwind = 2;
    EXPECT_TRUE(rig.run(entry).finished);
    EXPECT_EQ(*unwind_target, 2) << game_entry_name(entry);
    EXPECT_EQ(pending_unwind, 0);
    *unwind_target = 0;
  }
}

// ---- the contract table's negative controls ----

constexpr uint32_t kChangesD4 = 0x00B100;
constexpr uint32_t kWritesD0Whole = 0x00B140;
constexpr uint32_t kTakeoverPlainReturn = 0x00B180;
constexpr uint32_t kTakeoverHandsOn = 0x00B1C0;
constexpr uint32_t kCallsAndReturns = 0x00B200;

// MOVE.W $000E(A5),D0 / MOVEQ #0,D4 / RTS: D4 is outside a "D0.w" row.
void changes_d4() {
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_vscroll.off)));
  xlat_account(kChMoveW_D16_Dn);
  g_cpu.d[4] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  xlat_rts();
}
// MOVEQ #0,D0 / MOVE.W $000E(A5),D0 / RTS: the MOVEQ writes all of D0.
void writes_d0_whole() {
  g_cpu.d[0] = xlat_move<32>(0);
  xlat_account(kChMoveq);
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(g_cpu.a[5] + ram_vscroll.off)));
  xlat_account(kChMoveW_D16_Dn);
  xlat_rts();
}
// Takes the pending count over, then returns with a plain RTS: the count is lost.
void takeover_plain_return() {
  const int32_t k = xlat_take_unwind();
  (void)k;
  xlat_rts();
}
// The same, handing the count on as it must.
void takeover_hands_on() {
  const int32_t k = xlat_take_unwind();
  xlat_rts_k(k);
}
// BSR to the well-behaved routine above, then RTS.
void calls_and_returns() {
  if (!xlat_bsr_w(kCallsAndReturns, kTakeoverHandsOn)) return;
  xlat_rts();
}

void arrange_controls(GameRig& rig) {
  rig.routine(kChangesD4, changes_d4);
  rig.routine(kWritesD0Whole, writes_d0_whole);
  rig.routine(kTakeoverPlainReturn, takeover_plain_return);
  rig.routine(kTakeoverHandsOn, takeover_hands_on);
  rig.routine(kCallsAndReturns, calls_and_returns);
  rig.set(ram_vscroll, 0x0120);
}

bool any_contains(const std::vector<std::string>& list, const std::string& part) {
  for (const std::string& s : list)
    if (s.find(part) != std::string::npos) return true;
  return false;
}

TEST(GameContract, CatchesARegisterChangedOutsideItsRow) {
  const auto v = contract_violations({"changes D4", kChangesD4, "D0.w", arrange_controls});
  EXPECT_TRUE(any_contains(v, "D4 changed outside its row")) << ::testing::PrintToString(v);
  EXPECT_EQ(v.size(), 1u);
}

TEST(GameContract, CatchesAWholeRegisterWriteOnAWordRow) {
  const auto v = contract_violations({"writes D0 whole", kWritesD0Whole, "D0.w", arrange_controls});
  EXPECT_TRUE(any_contains(v, "D0 changed above its word width")) << ::testing::PrintToString(v);
  // As a long row the same routine keeps its contract.
  EXPECT_TRUE(contract_violations({"writes D0 whole", kWritesD0Whole, "D0.l", arrange_controls}).empty());
}

TEST(GameContract, CatchesATakeoverRoutineEndingWithAPlainReturn) {
  const auto v = contract_violations({"plain return", kTakeoverPlainReturn, "", arrange_controls});
  EXPECT_TRUE(any_contains(v, "unwind counter 0")) << ::testing::PrintToString(v);
  EXPECT_TRUE(contract_violations({"hands on", kTakeoverHandsOn, "", arrange_controls}).empty());
}

TEST(GameContract, ARoutineThatCallsKeepsThePendingCountUntilItsReturn) {
  EXPECT_TRUE(contract_violations({"calls then returns", kCallsAndReturns, "", arrange_controls}).empty());
}

TEST(GameContract, CatchesAChangedBaseRegisterAndAnUnrestoredStack) {
  const auto v = contract_violations({"moves A6 and A7", kReturns, "",
                                      [](GameRig& rig) {
                                        rig.fake(kReturns, [] {
                                          g_cpu.a[6] = 0x00FF2AEC;
                                          g_cpu.a[7] -= 2;
                                        });
                                      }});
  EXPECT_TRUE(any_contains(v, "A6 is $00FF2AEC")) << ::testing::PrintToString(v);
  EXPECT_TRUE(any_contains(v, "A7 not restored")) << ::testing::PrintToString(v);
}

TEST(GameContract, RefusesAMalformedChangeList) {
  for (const char* bad : {"D8.w", "D0", "A0.w", "D0.q", "X1.l"}) {
    const auto v = contract_violations({"bad list", kReturns, bad, nullptr});
    EXPECT_TRUE(any_contains(v, "bad")) << bad;
  }
}

// ---- utilities ----

TEST(GameRig, MazePictureGoesToTheNameTableFromRowFive) {
  GameRig rig;
  rig.draw_maze({"#.o ", "=X"}, 5, 0x8000);
  EXPECT_EQ(GameRig::vram16(0x8140), 0x8000 | GameRig::kWallPattern);
  EXPECT_EQ(GameRig::vram16(0x8142), 0x8001u);
  EXPECT_EQ(GameRig::vram16(0x8144), 0x8002u);
  EXPECT_EQ(GameRig::vram16(0x8146), 0x8000u);
  EXPECT_EQ(GameRig::vram16(0x8180), 0x8000u | cell_open_first);
  EXPECT_EQ(GameRig::name(1, 6), 0x8000u | cell_readback_zero);
  EXPECT_NONFATAL_FAILURE(rig.draw_maze({"?"}), "unknown maze cell '?'");
}

TEST(GameRig, PlacementFollowsTheReadBacksCellArithmetic) {
  // The read-back's worked example: x >> 5 = 136 is column 1 for a vertical
  // probe; y >> 5 = 136 or 140 with the scroll $0120 is row 3 for a
  // horizontal probe.
  GameRig rig;
  rig.set(ram_vscroll, 0x0120);
  rig.place(slot_enemy0, 1, 3);
  EXPECT_EQ(rig.obj(slot_enemy0, obj_x), 4352u);
  const uint16_t y = rig.obj(slot_enemy0, obj_y);
  EXPECT_EQ((((y >> 5) - 1 + 8 - 124) >> 3) + (0x0120 >> 8), 3);
  EXPECT_EQ(((((4352 >> 5) + 4 - 8 - 128) & 0xFFFF) >> 3) + 1, 1);
}

// MOVE.W $C00008,D0 / RTS.
void reads_hv() {
  xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(hw_hv_counter)));
  xlat_account(kChMoveW_AbsL_Dn);
  xlat_rts();
}
// Reads pad 1 as the game does: TH high, read; TH low, read. D0 = high read,
// D1 = low read.
void reads_pad() {
  glue_write8(hw_pad1_data, kPadThHigh);
  xlat_account(20);
  xlat_put<8>(g_cpu.d[0], xlat_move<8>(glue_read8(hw_pad1_data)));
  xlat_account(16);
  glue_write8(hw_pad1_data, kPadThLow);
  xlat_account(20);
  xlat_put<8>(g_cpu.d[1], xlat_move<8>(glue_read8(hw_pad1_data)));
  xlat_account(16);
  xlat_rts();
}

TEST(GameRig, HvCounterWordIsSettable) {
  GameRig rig;
  rig.routine(0x00B240, reads_hv);
  rig.install();
  for (const uint16_t hv : {0x0080, 0x0000, 0xE080, 0x7F00}) {
    GameRig::set_hv(hv);
    EXPECT_TRUE(rig.run(0x00B240).finished);
    EXPECT_EQ(g_cpu.d[0] & 0xFF80, hv) << std::hex << hv;
  }
}

TEST(GameRig, PadButtonsReachThePadPort) {
  GameRig rig;
  rig.routine(0x00B280, reads_pad);
  rig.install();
  glue_write8(0xA10009, 0x40);  // TH an output, as the game sets it up
  GameRig::pad(0, btn_right | btn_b | btn_start);
  EXPECT_TRUE(rig.run(0x00B280).finished);
  // 0 = pressed. TH high: Right is bit 3, B bit 4; TH low: Start bit 5.
  EXPECT_EQ(g_cpu.d[0] & 0x3F, 0x3Fu & ~uint32_t(0x08 | 0x10));
  EXPECT_EQ(g_cpu.d[1] & 0x20, 0u);
  EXPECT_EQ(g_cpu.d[1] & 0x0C, 0u) << "a 3-button pad reads bits 2 and 3 low with TH low";
}

// The options screen's ending: MOVE #$2300,SR / BRA.S to itself at $0008F6.
void idles() { xlat_idle_loop(0x0008F6); }
// The handler's exception return at $001CB0.
void returns_from_exception() { xlat_rte_stub(0x001CB0); }

TEST(GameRig, TheGamesPcHookEndsIdleLoopsAndExceptionReturns) {
  GameRig rig;
  rig.use_game_pc_hook();
  rig.routine(0x00B2C0, idles);
  rig.routine(0x001CB0, returns_from_exception);
  rig.install();
  const uint32_t a7 = g_cpu.a[7];
  GameRun r = rig.run(0x00B2C0);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.unwind, kUnwindAll);
  EXPECT_EQ(g_cpu.sr, 0x2300);
  EXPECT_EQ(driver_state()->resume_pc, 0x0008F6u);
  EXPECT_EQ(driver_state()->resume_a7, a7);
  GameRig::clear_unwind();
  // An interrupt frame returning to the idle loop: SR word, then the PC long.
  g_cpu.a[7] = a7 - 6;
  rig.ram16(g_cpu.a[7], 0x2000);
  rig.ram32(g_cpu.a[7] + 2, 0x0008F6);
  r = rig.run(0x001CB0);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.unwind, kUnwindAll);
  EXPECT_EQ(g_cpu.a[7], a7) << "the hook pops the 6-byte frame";
  EXPECT_EQ(g_cpu.sr, 0x2000);
  GameRig::clear_unwind();
}

// ---- the units' entry rows ----

TEST(GameUnits, RowsLieInTheirUnitAscendingAndTheTableHoldsThemAll) {
  std::set<uint32_t> all;
  for (int u = 1; u <= kGameUnitCount; ++u) {
    const GameUnitRows rows = game_unit_rows(u);
    const GameUnitRange range = kGameUnitRanges[u - 1];
    ASSERT_NE(rows.rows, nullptr) << "unit " << u;
    EXPECT_EQ(rows.rows[rows.count].address, kGameRowsEnd.address) << "unit " << u << " rows end with kGameRowsEnd";
    for (size_t i = 0; i < rows.count; ++i) {
      const DispatchEntry& e = rows.rows[i];
      EXPECT_NE(e.routine, nullptr) << "unit " << u;
      EXPECT_GE(e.address, range.first) << "unit " << u << " row " << game_entry_name(e.address);
      EXPECT_LE(e.address, range.last) << "unit " << u << " row " << game_entry_name(e.address);
      if (i > 0) {
        EXPECT_LT(rows.rows[i - 1].address, e.address) << "unit " << u << " rows ascending";
      }
      EXPECT_TRUE(all.insert(e.address).second) << game_entry_name(e.address) << " in two units";
    }
  }
  size_t count = 0;
  const DispatchEntry* table = game_qwimble_entries(&count);
  ASSERT_EQ(count, all.size());
  size_t i = 0;
  for (const uint32_t a : all) EXPECT_EQ(table[i++].address, a);
  EXPECT_EQ(game_unit_rows(0).count, 0u);
  EXPECT_EQ(game_unit_rows(20).count, 0u);
}

// The whole translated program: 119 entries, units of the sizes the unit
// table gives, each unit's first and last row at its range's ends.
TEST(GameUnits, TheTableHoldsAllOneHundredNineteenEntriesByUnit) {
  constexpr size_t kCounts[kGameUnitCount] = {7, 17, 6, 8, 5, 6, 12, 6, 3, 2, 3, 6, 1, 3, 8, 3, 11, 7, 5};
  size_t total = 0;
  for (int u = 1; u <= kGameUnitCount; ++u) {
    const GameUnitRows rows = game_unit_rows(u);
    EXPECT_EQ(rows.count, kCounts[u - 1]) << "unit " << u;
    if (rows.count == 0) continue;
    EXPECT_EQ(rows.rows[0].address, kGameUnitRanges[u - 1].first) << "unit " << u;
    EXPECT_EQ(rows.rows[rows.count - 1].address, kGameUnitRanges[u - 1].last) << "unit " << u;
    total += rows.count;
  }
  EXPECT_EQ(total, 119u);
  size_t count = 0;
  const DispatchEntry* table = game_qwimble_entries(&count);
  ASSERT_EQ(count, 119u);
  for (size_t i = 0; i < count; ++i) {
    EXPECT_NE(table[i].routine, nullptr) << game_entry_name(table[i].address);
    if (i > 0) {
      EXPECT_LT(table[i - 1].address, table[i].address);
    }
  }
}

}  // namespace
