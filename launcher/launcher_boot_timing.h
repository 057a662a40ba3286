// The launcher's start-up trace: with QEL_BOOT_TIMING set (not "0"), each
// mark writes one "[boot-timing]" line to standard error with the time since
// the previous mark and since the first. Decided once per process.
#pragma once

void boot_timing_mark(const char* label);
// True once the switch was decided on (after the first mark).
bool boot_timing_enabled();
