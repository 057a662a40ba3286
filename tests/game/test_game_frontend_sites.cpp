// The call sites of the sound command, the loaders and the front-end screens
// name themselves in the strict-stack report: a callee that leaves A7 off
// ends the run with the site's own line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "tests/game/screen_fakes.h"

namespace {

// The entry is the routine to run, the site is the address of the call inside it, and the target
// is the callee. In the last case site and entry are equal because the routine begins with the
// call.
struct SiteCase {
  uint32_t entry, site, target;
  std::function<void(GameRig&)> arrange;
};

// Every neighbour faked; Start held, so the screens leave after one frame.
ScreenLog g_sites_log;
void quiet_neighbours(GameRig& r, uint32_t except) {
  g_sites_log = ScreenLog{};
  g_sites_log.start_after = 0;
  std::vector<uint32_t> all = {0x000944, 0x00092C, 0x0008F8, 0x000912, 0x00098E, 0x0009BE, 0x0009E2, 0x002838,
                               kRasterWait, kPadRead,  0x0011B0, 0x000966, 0x002320, 0x000FD0, 0x000AB2, 0x000B46,
                               0x000C8A, 0x00050A, 0x00F8F8, 0x0004CA, 0x00FD60};
  // The target is taken out because the caller puts its own unbalanced fake there. For a target
  // that is not in the list, such as 0x00F63E, nothing is removed.
  all.erase(std::remove(all.begin(), all.end(), except), all.end());
  fake_screen_neighbours(r, g_sites_log, all);
  r.rom().put8(0x00F978, 0x80);
  r.rom().put_words(0x01A77E, {0x6800, 0x0003, 0x0001, 0xB000, 0x8002, 0x0000});
  g_cpu.a[2] = 0x01A77E;
}

void run_with_a_bad_callee(const SiteCase& c) {
  // The death test runs this function in a child process, so the variable does not reach the other
  // tests.
  setenv("TRALVEN_STRICT_JSR_STACK", "1", 1);
  GameRig rig;
  rig.all_units();
  quiet_neighbours(rig, c.target);
  // The two border cases set the delay to 1 here; at 2 the border would still be waiting and its
  // run routines would not be called.
  if (c.arrange) c.arrange(rig);
  rig.fake(c.target, [] { g_cpu.a[7] -= 2; });  // leaves the stack two bytes off
  rig.install();
  rig.run(c.entry);
}

// The run ends at the first mismatch, so each site has to be the first call of its target that the
// run reaches.
TEST(FrontEndSitesDeathTest, EachSiteNamesItselfInTheStrictStackReport) {
  const SiteCase cases[] = {
      {0x00454C, 0x004556, 0x0004CA, nullptr},
      {0x00F186, 0x00F19C, 0x00FD60, nullptr},
      {0x00F1B6, 0x00F1CC, 0x00FD60, nullptr},
      {0x00F1E6, 0x00F1FC, 0x00FD60, nullptr},
      {0x00EFF4, 0x00EFF8, 0x00092C, nullptr},
      {0x00EFF4, 0x00F028, 0x00F186, nullptr},
      {0x00EFF4, 0x00F00A, 0x0004E8, nullptr},
      {0x00F086, 0x00F0BA, 0x00F1B6, nullptr},
      {0x00F086, 0x00F12A, 0x00F904, nullptr},
      {0x00F086, 0x00F16E, 0x0021D6, nullptr},
      {0x00F244, 0x00F260, 0x00098E, nullptr},
      {0x00F244, 0x00F2AC, 0x00F904, nullptr},
      {0x00F244, 0x00F334, 0x00F5A6, nullptr},
      {0x00F54E, 0x00F566, 0x0011B0, nullptr},
      {0x00F5A6, 0x00F5DE, 0x00F63E, [](GameRig& r) { r.set(ram_border_delay, 1); }},
      {0x00F5A6, 0x00F5F8, 0x00F652, [](GameRig& r) { r.set(ram_border_delay, 1); }},
      {0x00F666, 0x00F66A, 0x000944, nullptr},
      {0x00F666, 0x00F736, 0x000C8A, nullptr},
      {0x00F770, 0x00F7B0, 0x00F904, nullptr},
      {0x00F770, 0x00F810, 0x0011B0, nullptr},
      {0x00F84C, 0x00F84C, 0x00092C, nullptr},
      {0x00F84C, 0x00F87C, 0x00F1E6, nullptr},
  };
  for (const SiteCase& c : cases) {
    char pattern[96];
    // The dollar signs are escaped for the regular expression, and the pattern stops at "pre=" so
    // that no stack value is pinned.
    std::snprintf(pattern, sizeof pattern, "JSR stack mismatch at \\$%06X -> \\$%06X: pre=", unsigned(c.site),
                  unsigned(c.target));
    SCOPED_TRACE(pattern);
    EXPECT_EXIT(run_with_a_bad_callee(c), testing::ExitedWithCode(3), pattern);
  }
}

}  // namespace
