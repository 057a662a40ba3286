// Everything the glue keeps while the game runs, as one comparable list:
// the scheduler's saved record, the registers, the instruction count, the
// watchdog bases and the bus-access ring with its counts, and where the
// raster is. Two runs that should be alike compare equal here.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/glue.h"
#include "core/glue_sched.h"
#include "core/glue_state.h"
#include "core/machine.h"
#include "core/m68k_state.h"

inline std::vector<uint64_t> glue_counts() {
  std::vector<uint64_t> out;
  std::vector<uint8_t> sched(glue_rb_sched_save(nullptr, 0));
  glue_rb_sched_save(sched.data(), sched.size());
  for (uint8_t b : sched) out.push_back(b);
  uint8_t cpu[sizeof(M68kState)];
  std::memcpy(cpu, &g_cpu, sizeof cpu);
  for (uint8_t b : cpu) out.push_back(b);
  out.push_back(insn_count);
  out.push_back(g_sched.insn_at_yield);
  out.push_back(g_bus_ring.index);
  out.push_back(g_bus_ring.count);
  for (const BusAccess& e : g_bus_ring.entries) out.push_back(uint64_t(e.address) << 8 | e.kind);
  out.push_back(machine_frame);
  out.push_back(uint64_t(g_machine.vdp.line));
  return out;
}

// Where two count lists first differ (for failure messages): the index, or
// -1 when they are equal.
inline long glue_counts_first_difference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return long(i);
  return a.size() == b.size() ? -1 : long(n);
}
