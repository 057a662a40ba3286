// Evidence files: the 68000 addresses that had no translated routine,
// accumulated across launches of one build in the state folder, for the
// people who maintain the translation. Four TOML files, one per kind; a file
// written by another build is moved to "<stem>.prev.toml", one written for
// another game is parked as "<stem>.<game>.toml" and taken back when that
// game runs again. Everything runs on the thread that carries the scheduler
// and the game fiber; nothing is locked.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/core_hooks.h"  // EvidenceKind: the core raises, the host keeps

// A file read back holds at most this many entries; the rest is ignored.
constexpr int32_t kEvidenceMaxEntries = 1 << 20;
// Notes are kept to this many characters.
constexpr size_t kEvidenceNoteMax = 255;
// Game ids are reduced to [A-Za-z0-9_-] and this many characters.
constexpr size_t kEvidenceIdMax = 63;

// Start-up, once per process (later calls do nothing and return 1): reads,
// parks, rotates and rewrites the four files of this game and build.
int evidence_init(const char* game_id, const char* title, const uint8_t* rom, size_t length);
// --fresh-evidence: the next evidence_init starts every file afresh.
void evidence_request_fresh();
// Adds an address (24-bit) with the note "session S frame F[ note]"; 1 when
// it was added, 0 when already present, for a bad kind or without memory.
int evidence_record(int kind, uint32_t address, uint64_t frame, const char* note);
int evidence_contains(int kind, uint32_t address);
// Writes that file now when it changed (after evidence_init only).
void evidence_flush(int kind);
// Writes all four when any changed or frames went by since the last time.
void evidence_flush_all();
// Once per frame: counts the frame and writes everything at the first
// multiple of 600 frames a minute or more after the last write-all.
void evidence_tick();
// Registered with atexit by evidence_init.
void evidence_at_exit();

// Reading back what is held.
int evidence_count(int kind);
uint32_t evidence_address_at(int kind, int index);
const char* evidence_note_at(int kind, int index);  // null when none
uint32_t evidence_session(int kind);
const char* evidence_game_id();
const char* evidence_build_id();

// Keeps only A-Z, a-z, 0-9, '-' and '_' of text, at most kEvidenceIdMax of
// them; "game" when nothing is left. out holds kEvidenceIdMax + 1 bytes.
void evidence_reduce_id(const char* text, char* out);

// Tests: forget everything (not initialised, no entries, no fresh request,
// frame counts 0) so that evidence_init runs again as at a new launch; and a
// clock in seconds since 1970 instead of the real one (null restores it).
void evidence_reset();
void evidence_set_clock(int64_t (*now)());
