#include "core/core_hooks.h"

#include <cstdio>

#include "core/m68k_state.h"

namespace {

int default_evidence_init(const char*, const char*, const uint8_t*, size_t) { return 1; }
int default_evidence_record(int, uint32_t, uint64_t, const char*) { return 0; }
int default_evidence_contains(int, uint32_t) { return 0; }
void default_evidence_flush(int) {}
void default_evidence_nothing() {}

// Without a host there is no log file: the reason and the registers go to
// standard error, where the host's report would also have started.
int default_crash_report(const char* reason, const M68kState* regs, uint32_t last_address, int last_is_write,
                         uint64_t frame) {
  std::fprintf(stderr, "crash: %s (frame %llu, last %s $%06X)\n", reason ? reason : "(no reason)",
               static_cast<unsigned long long>(frame), last_is_write ? "write" : "read", last_address & 0xFFFFFF);
  if (regs) {
    std::fprintf(stderr, "  PC=$%06X SR=$%04X\n", regs->pc & 0xFFFFFF, regs->sr);
    for (int i = 0; i < 8; ++i)
      std::fprintf(stderr, "  D%d=$%08X A%d=$%08X\n", i, regs->d[i], i, regs->a[i]);
  }
  return -1;
}

constexpr CoreHooks kDefaults{default_evidence_init,   default_evidence_record, default_evidence_contains,
                              default_evidence_flush,  default_evidence_nothing, default_evidence_nothing,
                              default_crash_report};

CoreHooks g_hooks = kDefaults;

template <class F>
void take(F& slot, F given, F fallback) {
  slot = given ? given : fallback;
}

}  // namespace

void core_hooks_install(const CoreHooks* hooks) {
  if (!hooks) {
    g_hooks = kDefaults;
    return;
  }
  take(g_hooks.evidence_init, hooks->evidence_init, kDefaults.evidence_init);
  take(g_hooks.evidence_record, hooks->evidence_record, kDefaults.evidence_record);
  take(g_hooks.evidence_contains, hooks->evidence_contains, kDefaults.evidence_contains);
  take(g_hooks.evidence_flush, hooks->evidence_flush, kDefaults.evidence_flush);
  take(g_hooks.evidence_flush_all, hooks->evidence_flush_all, kDefaults.evidence_flush_all);
  take(g_hooks.evidence_tick, hooks->evidence_tick, kDefaults.evidence_tick);
  take(g_hooks.crash_report, hooks->crash_report, kDefaults.crash_report);
}

const CoreHooks& core_hooks() { return g_hooks; }
