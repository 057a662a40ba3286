// Qwimble's adapter records and their installation, and the routine harness
// as the game's translation units use it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/driver.h"
#include "core/game_spec.h"
#include "core/view_mod.h"
#include "game/game_qwimble.h"
#include "tests/core/xlat_harness.h"
#include "tvx_build_config.h"

namespace {

TEST(GameQwimble, SpecCarriesTheAdapterHooksAndTexts) {
  const GameSpec* s = game_qwimble_spec();
  EXPECT_STREQ(s->title, "Qwimble");
  EXPECT_STREQ(s->game_id, "QWIMB");
  EXPECT_STREQ(s->save_hint, "Save states can be made during play, not on the title or demo screens.");
  EXPECT_EQ(s->view_mod, view_mod_maze_ops());
  EXPECT_EQ(s->player_ports, 0);
  EXPECT_EQ(s->start_entry, &game_start);
  EXPECT_EQ(s->state_resume, &game_resume);
  EXPECT_EQ(s->vblank_entry, &raise_vblank);
  EXPECT_EQ(s->hblank_entry, nullptr);
  EXPECT_EQ(s->pc_hook, &game_pc_hook);
  EXPECT_EQ(s->can_save, &can_save_now);
  EXPECT_EQ(s->irq_hold_fn, &set_irq_hold);
  EXPECT_EQ(s->driver_save, &save_driver_state);
  EXPECT_EQ(s->driver_load, &load_driver_state);
  EXPECT_EQ(s->floor_default, 1);
  EXPECT_EQ(s->rom_window, 0x20000u);
  EXPECT_EQ(s->sram_range[0], 0u);
  EXPECT_EQ(s->sram_range[1], 0u);
  EXPECT_EQ(s->legacy_restart_pc, 0u);
  EXPECT_EQ(s->continue_pc, 0u);
  // The casts bring hooks of different types into one list; as soon as the spec sets one of them,
  // it fails here and needs an expectation of its own.
  for (auto hook : {(void*)s->settings_hook, (void*)s->mods_hook, (void*)s->refusal_text, (void*)s->native_size,
                    (void*)s->boundary_check, (void*)s->mode_restart, (void*)s->after_wait, (void*)s->after_load,
                    (void*)s->miss_hook, (void*)s->cycle_divisor_fn})
    EXPECT_EQ(hook, nullptr);
  const GameProfile* p = game_qwimble_profile();
  // 0x1000000 is one past the end of work RAM, 0xFFFFFF; the 68000 lowers SP before it writes, so
  // the first push lands inside RAM.
  EXPECT_EQ(p->stack_top, 0x1000000u);
  EXPECT_EQ(p->service_sp, 0x1000000u);
  EXPECT_EQ(p->mode_addr, 0u);
  EXPECT_EQ(p->gameplay_mode_count, 0u);
  EXPECT_EQ(p->ws_capable, 0);
}

TEST(GameQwimble, IdentityFollowsTheBuildConfiguration) {
  const GameSpec* s = game_qwimble_spec();
  const std::string crc = TVX_ROM_CRC32_TEXT, size = TVX_ROM_SIZE_TEXT, sha = TVX_ROM_SHA256_TEXT;
  // The texts come from the build configuration and may be empty; the spec must then mark the CRC
  // as absent, because 0 could also be a real CRC.
  if (crc.empty()) {
    EXPECT_EQ(s->rom_crc32_present, 0);
  } else {
    EXPECT_EQ(s->rom_crc32_present, 1);
    EXPECT_EQ(s->rom_crc32, uint32_t(std::strtoul(crc.c_str(), nullptr, 16)));
  }
  if (size.empty()) {
    EXPECT_EQ(s->rom_size, 0u);
  } else {
    // Base 0 lets the size be written in decimal or as 0x hex; the CRC above is read as hex in any
    // case.
    EXPECT_EQ(s->rom_size, uint32_t(std::strtoul(size.c_str(), nullptr, 0)));
  }
  // Only a text of exactly 64 characters, a SHA-256 in hex, is expected in the spec; any other
  // length must give a null pointer.
  if (sha.size() == 64) {
    ASSERT_NE(s->rom_sha256, nullptr);
    EXPECT_EQ(std::string(s->rom_sha256), sha);
  } else {
    EXPECT_EQ(s->rom_sha256, nullptr);
  }
}

TEST(GameQwimble, InstallPutsTheRecordsTheTableAndTheHookPcsInForce) {
  game_qwimble_install();
  EXPECT_EQ(game_spec(), game_qwimble_spec());
  EXPECT_EQ(game_profile(), game_qwimble_profile());
  size_t count = 0;
  const DispatchEntry* entries = game_qwimble_entries(&count);
  EXPECT_EQ(dispatch_entry_count(), count);
  for (size_t i = 1; i < count; ++i)
    EXPECT_LT(entries[i - 1].address, entries[i].address) << "sorted without duplicates";
  for (uint32_t a : kDriverHookPcs) EXPECT_EQ(is_hook_pc(a), 1) << a;
  EXPECT_EQ(is_hook_pc(0x0014AA), 0);
  EXPECT_EQ(driver_state()->waiting, 0u);
  // The table, the hook PCs and the records are global state, so they are taken out again before
  // another test runs.
  dispatch_install_table(nullptr, 0);
  dispatch_install_hook_pcs(nullptr, 0);
  game_spec_install(nullptr, nullptr);
}

// A routine in the shape the translation units use, with a callee that is
// not written yet and a table in ROM: copies three table words to VRAM
// through the data port after calling the callee.
void sample_000952() {
  // LEA $001000,A0
  g_cpu.a[0] = 0x001000;
  // Cycles are entered by hand next to each instruction and end up in the totals that the test
  // below checks, so a changed instruction changes both.
  xlat_account(12);
  // BSR.W $00098E (not translated yet: through the table)
  if (!xlat_bsr_w(0x000956, 0x00098E)) return;
  // MOVE.L #$40000000,4(A6)
  glue_write32(g_cpu.a[6] + 4, xlat_move<32>(0x40000000));
  xlat_account(24);
  // MOVEQ #2,D1
  g_cpu.d[1] = xlat_move<32>(2);
  // D1 = 2 gives three passes, with the counter at 2, 1 and 0, because the loop ends only when it
  // drops to -1.
  xlat_account(4);
L_000966:
  // MOVE.W (A0)+,(A6)
  glue_write16(g_cpu.a[6], uint16_t(xlat_move<16>(glue_read16(g_cpu.a[0]))));
  g_cpu.a[0] += 2;
  xlat_account(12);
  // kCcF is the condition that is never true, which makes this a DBF: only the counter in D1 ends
  // the loop.
  if (xlat_dbcc(kCcF, 1)) goto L_000966;
  xlat_rts();
}

TEST(GameQwimble, HarnessRunsARoutineWithARomTableAndAFakeCallee) {
  XlatHarness h(game_qwimble_spec(), game_qwimble_profile());
  h.rom().put_words(0x001000, {0x1111, 0x2222, 0x3333});
  h.routine(0x000952, sample_000952);
  XlatFake& callee = h.fake(0x00098E, [] { g_cpu.d[0] = 0xBEEF; });
  h.install();
  // The VDP needs its auto-increment for the data-port writes.
  glue_write16(0xC00004, 0x8F02);
  const uint32_t a7 = g_cpu.a[7];
  const XlatRun r = h.run_direct(0x000952);
  EXPECT_EQ(callee.calls, 1);
  // The snapshot is taken on entry to the callee, so it shows that LEA ran before the call.
  EXPECT_EQ(callee.at_entry.a[0], 0x001000u);
  EXPECT_EQ(g_cpu.d[0], 0xBEEFu);
  EXPECT_EQ(g_cpu.a[7], a7);
  EXPECT_EQ(XlatHarness::vram16(0), 0x1111u);
  EXPECT_EQ(XlatHarness::vram16(2), 0x2222u);
  EXPECT_EQ(XlatHarness::vram16(4), 0x3333u);
  EXPECT_EQ(r.insns, 1u + 2u + 1u + 1u + 3u * 2u + 1u);  // LEA, fake RTS + BSR, MOVE.L, MOVEQ, 3 x (MOVE, DBF), RTS
  // LEA 12, the fake's RTS 16, BSR 18, MOVE.L 24, MOVEQ 4, three loop passes of 22 and the closing
  // RTS 16 make 156.
  EXPECT_EQ(r.cycles, 12u + 16u + 18u + 24u + 4u + 3u * (12u + 10u) + 16u);
}

}  // namespace
