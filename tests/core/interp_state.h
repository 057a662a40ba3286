// The interpreter's process-wide state back to its start for a test: the
// coverage bitmap it allocates on first use is freed, not dropped.
#pragma once
#include <cstdlib>

#include "core/m68k_interp.h"

inline void reset_interp_state() {
  std::free(g_m68k_interp.coverage);
  g_m68k_interp = M68kInterpState{};
}
