// The launcher's entry for the host: run_window (of the host's type
// LauncherRunFn, host/host_launcher_handoff.h) opens the window, builds the model,
// runs the frame loop and hands the edited settings and the chosen game path
// back. Also the two small host-facing switches and the hand-back itself,
// kept apart so it can be checked without a window.
#pragma once
#include <cstddef>

#include "host/host_launcher_handoff.h"

struct LauncherModel;

// The launcher's entry point, as host/host_launcher_handoff.h describes it;
// the program's entry hands it to the host (host_launcher_set_runner). C
// linkage keeps its link name plain.
extern "C" int run_window(const char* title, LauncherSettings* settings, const ProductDescriptor* descriptor,
                          const char* assets_folder, const char* default_rom, char* out_path, size_t out_size);

// A host that keeps SDL initialised after the launcher calls this with
// non-zero before run_window.
extern "C" void run_window_keep_sdl(int keep);
// Copies the freshly built program's path of the last restart; 1 when one
// was copied.
extern "C" int run_window_restart_path(char* out, size_t size);
// Clears the restart path as run_window does on entry: for tests, which
// share one process.
void launcher_restart_path_reset_for_tests();

// From the loop's exit code to run_window's result: 1 (play) gives 0 and 3
// (restart) gives 3, both copying the settings and writing the launch path
// (else the default game path, else "") into out; anything else gives 1 and
// touches neither. A path that does not fit in out is never cut: out gets ""
// and the reason is logged.
int launcher_hand_back(const LauncherModel* m, int exit_code, LauncherSettings* host_block,
                       const char* default_rom, char* out, size_t out_size);
