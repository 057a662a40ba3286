// The capture engine wired to the launcher: its context for the model's
// selected player, with the binding dispatch, the model's extra-list and
// Map All operations and the gamepad list behind its callback table.
#pragma once
#include <cstdint>

#include "launcher/bindings/binding_capture.h"

struct LauncherModel;
struct GamepadInfo;

// The dispatch entries of the table (user = the model).
void binds_capture_ops_fill(BindCaptureOps* ops, LauncherModel* m);
// The capture engine's view of the model's back end.
int32_t binds_capture_backend(const LauncherModel* m);
// The whole context for this frame; pads is the run loop's gamepad list
// (kept until the next call). Main thread only.
BindCaptureContext binds_capture_context(LauncherModel* m, const GamepadInfo* pads, int count);
