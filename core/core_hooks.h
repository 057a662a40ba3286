// What the core raises for whoever hosts it: addresses the translation
// lacks (evidence for the people who maintain it) and crash reports when
// the runtime gives up on the game. The host installs its record at
// start-up; until then, and for anything left null, a default keeps the
// core's own messages on standard error and records nothing.
#pragma once
#include <cstddef>
#include <cstdint>

struct M68kState;

// The kinds of evidence, one file each on the host side.
enum EvidenceKind : int {
  kEvidenceDispatchMisses = 0,
  kEvidenceFloorCoverage = 1,
  kEvidenceInteriorLabelMisses = 2,
  kEvidenceFloorUnsafe = 3,
};
constexpr int kEvidenceKindCount = 4;

struct CoreHooks {
  // Start of a run, once per process.
  int (*evidence_init)(const char* game_id, const char* title, const uint8_t* rom, size_t length);
  // An address (24-bit) of a kind with its note; 1 when newly added.
  int (*evidence_record)(int kind, uint32_t address, uint64_t frame, const char* note);
  int (*evidence_contains)(int kind, uint32_t address);
  void (*evidence_flush)(int kind);
  void (*evidence_flush_all)();
  // Once per emulated frame.
  void (*evidence_tick)();
  // The runtime gives up: reason, registers, the last bus access. The
  // caller ends the process afterwards.
  int (*crash_report)(const char* reason, const M68kState* regs, uint32_t last_address, int last_is_write,
                      uint64_t frame);
};

// Installs a copy of the record (null members keep the defaults); null
// restores the defaults.
void core_hooks_install(const CoreHooks* hooks);
// The record in force, every member set.
const CoreHooks& core_hooks();
