// The dialogs of the build jobs: the first-run setup (toolchain page and
// media page, with the built-in browser inline), the setup progress dialog
// shown while a job runs, and the two FMV rebuild questions. The run loop
// draws them at their places in its modal order; each decides itself
// whether it is open (launcher_jobs.h holds the operations they run).
#pragma once
#include <cstddef>

struct LauncherModel;
struct LauncherTheme;

// Place 2: the setup, or the progress dialog while a job runs. Polls the
// job first.
void modal_first_run_setup(LauncherModel* m, const LauncherTheme& theme);
void modal_setup_progress(LauncherModel* m, const LauncherTheme& theme);
// Places 5 and 6 (disc platforms).
void modal_fmv_optimize(LauncherModel* m, const LauncherTheme& theme);
void modal_fmv_timing(LauncherModel* m, const LauncherTheme& theme);

// The progress dialog's status as shown in a box of two lines of `width`
// with the current font: the text itself when it fits, else its longest
// prefix (cut between characters) that fits with "…".
void setup_status_fit(const char* text, float width, char* out, size_t out_size);

// Where the toolchain page's two links lead.
extern const char* const kToolchainRepositoryUrl;
extern const char* const kToolchainReleasesUrl;
