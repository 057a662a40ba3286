// The top of the program: the one place that joins the host with the layers
// above it. The host's run calls the in-game frontend and the launcher, both
// above it, only through what is handed down here: the frontend's calls as a
// HostFrontendCalls record (host/host_run_frontend.h) and the launcher's
// entry as the launcher runner (host/host_launcher_handoff.h). So each
// library links against the ones below it only.
#pragma once

// Hands the frontend's calls and the launcher's entry to the host. Before
// host_main (or host_start); also for test programs that run the host's GL
// path with the real frontend.
void app_install_links();
