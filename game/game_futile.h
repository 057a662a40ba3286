// The stop of an enemy whose every tried way is blocked.
//
// The enemies' turn loops repeat until the maze answers with an open way;
// a position where none opens would hold the game there for ever. After
// kGameFutilePasses passes without an open way the routine leaves the
// enemy where it stands, with its direction kept and its progress at a
// full tile, so that the next frame decides again, and reports it here.
#pragma once
#include <cstdint>

// Passes of a turn loop before it gives up. Every loop that can end does so
// within a handful of passes.
constexpr int kGameFutilePasses = 64;

// Notes a stop of the routine at entry (e.g. 0x003078) for enemy 0-3. The
// first stop of each routine in the process prints one line on standard
// error; every stop is counted.
void game_futile_stop(uint32_t entry, int enemy);
// Stops noted so far for that routine (all enemies).
uint32_t game_futile_stops(uint32_t entry);
