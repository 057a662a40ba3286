// A game spec for the test cartridge whose idle loop is a resumable wait, so
// that portable saves become possible once the cartridge idles: the hook
// turns the idle loop into a polling wait which a restarted fiber can enter
// again exactly where the old one waited. For helper programs that run the
// cartridge under forced interpretation.
#pragma once
#include <cstdint>
#include <vector>

#include "core/game_spec.h"
#include "core/glue.h"

namespace cart_idle {

inline uint32_t g_idle_pc = 0;
inline int g_waiting = 0;
inline int g_hold = 0;
inline GameSpec g_spec;
inline GameProfile g_profile;
inline uint32_t g_hook_pcs[1];

[[noreturn]] inline void idle_wait() {
  for (;;) {
    g_waiting = 1;
    glue_yield_irq_poll();
  }
}

inline int pc_hook(uint32_t address) {
  if ((address & 0xFFFFFF) != g_idle_pc) return 0;
  idle_wait();
}
inline int can_save() { return g_waiting; }
inline void resume() { idle_wait(); }
inline int irq_hold(int flag) {
  g_hold = flag ? 1 : 0;
  return g_hold;
}

// The idle loop follows the reset path: the first "move.w (abs).w,d0" after
// "move.w #$2000,sr" (opcode $46FC $2000).
inline uint32_t find_idle(const std::vector<uint8_t>& rom) {
  for (size_t i = 0x200; i + 4 < rom.size(); i += 2)
    if (rom[i] == 0x46 && rom[i + 1] == 0xFC && rom[i + 2] == 0x20 && rom[i + 3] == 0x00) return uint32_t(i + 4);
  return 0;
}

// Installs the spec with this title and id over the current profile.
inline void install(const std::vector<uint8_t>& rom, const char* title, const char* id) {
  g_idle_pc = find_idle(rom);
  g_spec = GameSpec{};
  g_spec.title = title;
  g_spec.game_id = id;
  g_spec.pc_hook = pc_hook;
  g_spec.can_save = can_save;
  g_spec.state_resume = resume;
  g_spec.irq_hold_fn = irq_hold;
  g_profile = *game_profile();
  game_spec_install(&g_spec, &g_profile);
  g_hook_pcs[0] = g_idle_pc;
  dispatch_install_hook_pcs(g_hook_pcs, 1);
}

}  // namespace cart_idle
