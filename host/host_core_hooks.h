// Wires what the core raises to the host's evidence files and crash
// reports. Installed before the core starts a run.
#pragma once

void host_core_hooks_install();
