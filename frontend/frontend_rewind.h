// Rewind and preemptive frames: the per-tick half of frontend_before_tick
// after the script step, the deferred save, the restart and the held mask.
//
// Rewind: while the rewind action is held, each tick loads the next older
// kept state (the host then runs the tick from it with its sound reversed);
// otherwise every emulation.rewind_granularity-th tick the present state is
// captured into the rewind buffer (frontend/rewind_buffer.h), which is made
// on the first capture for the state's layout and emulation.rewind_buffer_mb
// and made again when either no longer fits.
//
// Preemptive frames: the states of the last n ticks are kept in a small
// ring; when the input changes, the oldest is loaded and the n ticks since
// are run again with the new input through the host's run_tick (headless,
// private sound buffers), so the change takes effect n ticks earlier.
//
// Main thread only. Per tick nothing is allocated once the buffers exist.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct InputState;

// One preemptive ring entry: a TXB1 blob and its length (0: empty).
struct FrontendPreemptEntry {
  std::vector<uint8_t> bytes;
  size_t length = 0;
};

// Steps 5 to 7 of frontend_before_tick: 1 when a rewind step loaded an older
// state, 2 when the buffer ran out (its oldest state was loaded again), else
// 0 after the preemptive frames and the capture.
int frontend_rewind_before_tick(InputState* input);
// Whether the pause loop should let a rewind step run: a buffer that has
// held a state, the rewind action held, and 16 ms since the last step.
bool frontend_rewind_step();
// Destroys the rewind buffer and forgets its layout.
void frontend_rewind_reset();
// Captures the present state into a preemptive ring entry.
bool frontend_capture_state(FrontendPreemptEntry* entry);
