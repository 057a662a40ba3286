// The model's part of the build jobs and the first-run setup (see
// launcher_jobs.h): what the dialogs show and the toolchain page's choices.
// The job running flag, the setup's open flag, the toolchain texts, the
// prepared flag and path and the firmware switch the jobs undo stay in the
// model's own sections, where the other features read them.
#pragma once
#include <cstdint>

struct LauncherJobView {
  float spinner;      // 0..1, advanced each frame while a job runs
  float progress;     // shown progress, -1 while there is no figure
  char title[128];    // job title of the progress dialog
  char status[256];   // job status text (also the startup notice)
  int32_t toolchain_step_done;
  uint8_t auto_download;        // "Download latest portable toolchain"
  uint8_t toolchain_installed;
  uint8_t update_available;
  uint8_t toolchain_kept;       // the installed toolchain is kept this session
  char toolchain_zip[512];
  uint8_t fmv_optimize_open;
  uint8_t fmv_timing_open;
};
