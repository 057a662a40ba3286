#include "host/host_core_hooks.h"

#include "core/core_hooks.h"
#include "host/crash_report.h"
#include "host/evidence.h"

void host_core_hooks_install() {
  static const CoreHooks kHooks{evidence_init,      evidence_record, evidence_contains, evidence_flush,
                                evidence_flush_all, evidence_tick,   crash_report};
  core_hooks_install(&kHooks);
}
