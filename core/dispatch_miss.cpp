// Handling of an address with no translated routine. The dispatcher carries
// on after this call as if a routine at the address had returned, so the
// floor only keeps a capsule run that ended on a final RTS/RTR returning to
// the very address the native caller left on the stack; anything else is
// rolled back (registers only: memory and hardware writes stay) and the
// address is never run again. ROM-window misses are reported once each and
// recorded as evidence; work-RAM misses are never reported.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core_hooks.h"
#include "core/game_spec.h"
#include "core/glue.h"
#include "core/interp_floor.h"
#include "core/m68k_interp.h"
#include "core/machine.h"

int32_t floor_active = 0;

namespace {

constexpr uint32_t kWorkRamBase = 0xFF0000;
constexpr uint32_t kIoEnd = 0xFEFFFF;
constexpr uint16_t kBraW = 0x6000;
constexpr const char* kUnsafeReason = "capsule exit_pc != native loose-A7 return";

int g_setting = -1;  // -1 not read yet, else 0 off / 1 on
uint32_t g_blacklist[kFloorBlacklistMax];
int g_blacklist_count = 0;
uint32_t g_printed[kFloorPrintedMax];
int g_printed_count = 0;
uint32_t g_miss_set[kFloorMissSetMax];
int g_miss_set_count = 0;
uint32_t g_miss_events = 0;

bool in_list(const uint32_t* list, int count, uint32_t a) {
  for (int i = 0; i < count; ++i)
    if (list[i] == a) return true;
  return false;
}

void add_to(uint32_t* list, int* count, int max, uint32_t a) {
  if (*count < max) list[(*count)++] = a;
}

uint32_t rom_window() {
  const uint32_t w = game_spec()->rom_window;
  return w ? w : 0x400000;
}

// The long at A7, read without any bus side effect.
uint32_t stack_return_address() {
  const uint32_t sp = g_cpu.a[7] & 0xFFFFFF;
  const uint32_t hi = bus_peek16(&g_machine.bus, sp);
  const uint32_t lo = bus_peek16(&g_machine.bus, (sp + 2) & 0xFFFFFF);
  return (hi << 16 | lo) & 0xFFFFFF;
}

bool floor_enabled() {
  if (g_setting >= 0) return g_setting != 0;
  const char* value = std::getenv("TRALVEN_FLOOR");
  if (value) {
    const int parsed = floor_parse_setting(value);
    if (parsed >= 0) {
      g_setting = parsed;
      std::fprintf(stderr, "[FLOOR] %s via TRALVEN_FLOOR=%s\n", parsed ? "ENABLED" : "DISABLED", value);
      return parsed != 0;
    }
    std::fprintf(stderr,
                 "[FLOOR] ignoring TRALVEN_FLOOR=%s (expected 1/y/yes/on/true or 0/n/no/off/false); using the game "
                 "spec default\n",
                 value);
  }
  g_setting = game_spec()->floor_default ? 1 : 0;
  if (g_setting) std::fprintf(stderr, "[FLOOR] ENABLED by game spec default\n");
  return g_setting != 0;
}

void blacklist(uint32_t m) { add_to(g_blacklist, &g_blacklist_count, kFloorBlacklistMax, m); }

// The run address for a miss at m: 0 when nothing is to be run; *silent set
// when the miss is dropped without any report.
uint32_t run_address(uint32_t m, uint32_t window, bool* silent) {
  *silent = false;
  if (m >= kWorkRamBase) {
    const uint32_t t = glue_resolve_ram_jump(m);
    if (t == 0) {
      *silent = true;
      return 0;
    }
    if ((t & 1) || (t >= window && t <= kIoEnd)) {
      if (m & 1) {
        *silent = true;
        return 0;
      }
      return m;
    }
    return t;
  }
  if (m == 0 || (m & 1) || (m >= window && m <= kIoEnd)) return 0;
  return m;
}

// Runs the missed subroutine. 1 when the run is kept (the miss is then
// handled); 0 when it was declined and the registers were put back.
int try_capsule(uint32_t m, uint32_t r, uint32_t window) {
  const uint32_t expected = stack_return_address();
  const M68kState saved = g_cpu;
  floor_active = 1;
  uint32_t exit_pc = 0;
  const int status = m68k_interp_capsule(r, &exit_pc);
  floor_active = 0;
  if (status != kInterpCompleted) {
    g_cpu = saved;
    blacklist(m);
    std::fprintf(stderr,
                 "[FLOOR] declined miss $%06X (ran $%06X, status %d, opcode $%04X at $%06X) — target not runnable "
                 "code; blacklisted\n",
                 m, r, status, m68k_interp_last_opcode(), m68k_interp_last_pc());
    return 0;
  }
  const bool returns_home = exit_pc != 0 && !(exit_pc & 1) && (exit_pc < window || exit_pc > kIoEnd) &&
                            exit_pc == expected;
  if (returns_home) {
    glue_floor_coverage(m, m);
    const int n = m68k_interp_call_target_count();
    for (int i = 0; i < n; ++i) glue_floor_coverage(m68k_interp_call_target_at(i), m);
    core_hooks().evidence_flush(kEvidenceFloorCoverage);
    return 1;
  }
  const uint32_t a7 = g_cpu.a[7] & 0xFFFFFF;
  std::fprintf(stderr,
               "[FLOOR][UNSAFE] miss $%06X (ran $%06X): %s — exit_pc=$%06X expected_ret=$%06X A7=$%06X frame=%llu "
               "— declined\n",
               m, r, kUnsafeReason, exit_pc, expected, a7, (unsigned long long)glue_frame);
  char note[200];
  std::snprintf(note, sizeof note,
                "run_at $%06X exit_pc $%06X expected_ret $%06X A7 $%06X D0 $%08X D1 $%08X A0 $%08X A1 $%08X SR "
                "$%04X: %s",
                r, exit_pc, expected, a7, g_cpu.d[0], g_cpu.d[1], g_cpu.a[0], g_cpu.a[1], g_cpu.sr, kUnsafeReason);
  if (core_hooks().evidence_record(kEvidenceFloorUnsafe, m, glue_frame, note))
    core_hooks().evidence_flush(kEvidenceFloorUnsafe);
  g_cpu = saved;
  blacklist(m);
  return 0;
}

// The last translated entry at or below m, when m lies inside it (and is
// not a BRA.W, which jump tables of entries use); else -1.
long interior_owner(uint32_t m) {
  const size_t n = dispatch_entry_count();
  if (n == 0) return -1;
  size_t lo = 0, hi = n;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (dispatch_entry_address(mid) <= m)
      lo = mid + 1;
    else
      hi = mid;
  }
  const size_t owner = lo == 0 ? 0 : lo - 1;
  const uint32_t entry = dispatch_entry_address(owner);
  if (entry >= m || glue_read16(m) == kBraW) return -1;
  return long(owner);
}

void report(uint32_t m, uint32_t window) {
  if (m >= window) return;
  const long owner = interior_owner(m);
  if (owner >= 0) {
    if (in_list(g_printed, g_printed_count, m)) return;
    add_to(g_printed, &g_printed_count, kFloorPrintedMax, m);
    std::fprintf(stderr,
                 "[dispatch] interior-label miss: $%06X inside func $%06X at frame %llu — likely JMP-table into "
                 "uniform instruction sequence (e.g. Duff's device). Recompiler should emit an in-function switch, "
                 "not call_by_address.\n",
                 m, dispatch_entry_address(size_t(owner)), (unsigned long long)glue_frame);
    if (core_hooks().evidence_record(kEvidenceInteriorLabelMisses, m, glue_frame, ""))
      core_hooks().evidence_flush(kEvidenceInteriorLabelMisses);
    return;
  }
  if (in_list(g_printed, g_printed_count, m)) return;
  std::fprintf(stderr, "dispatch miss: $%06X (frame %llu)\n", m, (unsigned long long)glue_frame);
  add_to(g_printed, &g_printed_count, kFloorPrintedMax, m);
  if (in_list(g_miss_set, g_miss_set_count, m)) return;
  add_to(g_miss_set, &g_miss_set_count, kFloorMissSetMax, m);
  char note[32];
  std::snprintf(note, sizeof note, "sp_ret $%06X", stack_return_address());
  if (core_hooks().evidence_record(kEvidenceDispatchMisses, m, glue_frame, note))
    core_hooks().evidence_flush(kEvidenceDispatchMisses);
}

bool word_is(const char* s, size_t n, const char* word) {
  if (std::strlen(word) != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

int floor_parse_setting(const char* value) {
  if (!value) return -1;
  while (*value == ' ' || *value == '\t') ++value;
  size_t n = std::strlen(value);
  while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == '\t' || value[n - 1] == '\r' || value[n - 1] == '\n')) --n;
  static const char* const kOn[] = {"1", "y", "yes", "on", "true"};
  static const char* const kOff[] = {"0", "n", "no", "off", "false"};
  for (const char* w : kOn)
    if (word_is(value, n, w)) return 1;
  for (const char* w : kOff)
    if (word_is(value, n, w)) return 0;
  return -1;
}

void glue_dispatch_miss(uint32_t address) {
  const uint32_t m = address & 0xFFFFFF;
  ++g_miss_events;
  const uint32_t window = rom_window();
  if (floor_enabled() && !floor_active && !in_list(g_blacklist, g_blacklist_count, m)) {
    bool silent = false;
    const uint32_t r = run_address(m, window, &silent);
    if (silent) return;
    if (r != 0 && try_capsule(m, r, window)) return;
  }
  report(m, window);
}

uint32_t glue_unique_miss_count() { return uint32_t(g_miss_set_count); }

uint32_t glue_unique_miss_at(int index) {
  return (index >= 0 && index < g_miss_set_count) ? g_miss_set[index] : 0;
}

uint32_t glue_miss_event_count() { return g_miss_events; }

int floor_is_blacklisted(uint32_t address) {
  return in_list(g_blacklist, g_blacklist_count, address & 0xFFFFFF) ? 1 : 0;
}

void glue_floor_reset() {
  g_setting = -1;
  g_blacklist_count = 0;
  g_printed_count = 0;
  g_miss_set_count = 0;
  g_miss_events = 0;
  floor_active = 0;
}
