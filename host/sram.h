// Battery RAM: the cartridge's save RAM (the SRAM window the 68000 bus maps
// from the cartridge header or the game spec) kept in "<ROM name>.srm" in the
// host data folder. The file is exactly the window's bytes. It is read once
// at start-up and written back, atomically, once the game has changed the
// RAM and then left it alone for 30 frames.
//
// Host thread only, between ticks.
#pragma once
#include <cstddef>
#include <cstdint>

// Frames the RAM must stay unchanged after a change before it is written.
constexpr uint32_t kSramSettleFrames = 30;

// "<ROM file name without its last extension>.srm" (at most 255 characters)
// from a ROM path with '/' or '\\' separators, into out (size bytes; empty
// when it does not fit).
void sram_file_name(const char* rom_path, char* out, size_t size);

// Sets up the battery-RAM state for a mapped window and loads the file when
// its size is exactly the window's; nothing at all without a window. A file
// of another size is moved aside (".bad"). A file that is there but cannot
// be read (no permission, a folder in its place) is held: kept as it is,
// and the path not written while it names anything (a file put in its place
// was not read either; told now and at exit), while the game plays with
// fresh RAM; once nothing is there, the run's saves go to the path as
// usual. Returns 0 (nothing depends on the result).
int sram_load(const char* rom_path);
// Writes the window to the .srm file (".tmp" + rename) and clears the dirty
// mark; on failure stays dirty, so the next frame tries again. The first
// failure is logged; retries are quiet until a flush succeeds. 1 when
// written.
int sram_flush();
// The per-frame rule, with frame = frames completed so far: a changed RAM
// marks dirty and remembers the frame; an unchanged dirty RAM 30 or more
// frames after its last change is flushed. 1 when it flushed this frame.
int sram_frame_update(uint32_t frame);
// At shutdown and before a scripted exit: flush when dirty; when that fails,
// one line (once per run) says the battery save was not kept, with the path.
// A held file gets its one line here whether or not the RAM changed.
void sram_flush_if_dirty();

int sram_active();
int sram_dirty();
// 1 while the file that was unreadable at load is there (nothing is written).
int sram_held();
// The .srm path ("" while inactive).
const char* sram_path();

// Forgets everything (tests).
void sram_reset();
