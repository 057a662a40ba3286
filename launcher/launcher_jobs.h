// Build jobs: the product's long-running work (preparing a disc image,
// rebuilding the game, installing a build toolchain, the two FMV rebuilds)
// run one at a time on a worker thread while the launcher keeps drawing.
// The launcher only sequences the product's callbacks, shows their progress
// and reacts to the result; a finished build may end the launcher with
// result 3 so the host restarts into the new program.
//
// Threads: the job record is module state shared with the worker; one mutex
// guards its progress, status and result fields. job_progress runs on the
// worker, everything else on the UI thread.
#pragma once
#include <cstdint>

struct LauncherModel;
struct BuildJob;

// Kinds of job.
enum : int32_t {
  kJobPrepare = 0,
  kJobRebuild = 1,
  kJobToolchain = 2,
  kJobFmvOptimize = 3,
  kJobFmvTiming = 4,
};

// Toolchain modes handed to the ensure callback.
enum : int32_t {
  kToolchainFromZip = 0,
  kToolchainDownload = 1,
  kToolchainUpdate = 2,
};

constexpr int kJobOutSize = 512;
constexpr int kJobMessageSize = 256;

// The callback the launcher hands to every progress-form job callback:
// progress 0..1, or negative for "no figure"; a non-empty text becomes the
// shown status. Safe to call from any thread.
using JobProgressFn = void (*)(BuildJob* job, float progress, const char* text);

// The descriptor's callbacks as the launcher calls them (the descriptor
// stores them untyped). Each returns non-zero on success; out receives the
// result path (kJobOutSize bytes), message a reason (kJobMessageSize bytes).
using JobPrepareFn = int (*)(const char* game_path, char* out, int out_size, char* message, int message_size);
using JobProgressFormFn = int (*)(const char* game_path, char* out, int out_size, char* message, int message_size,
                                  JobProgressFn progress, BuildJob* job);
using JobToolchainEnsureFn = int (*)(int32_t mode, const char* zip_path, char* message, int message_size,
                                     JobProgressFn progress, BuildJob* job);
using JobToolchainReadyFn = int (*)(LauncherModel* m);
// Fills the installed and the latest version texts (64 bytes each); non-zero
// when an update is available.
using JobToolchainStatusFn = int (*)(char* installed, int installed_size, char* latest, int latest_size);
// Writes a text for the setup to show (at most size - 1 characters).
using JobStartupNoticeFn = void (*)(char* text, int size);

// The worker and its record.
void job_progress(BuildJob* job, float progress, const char* text);
void job_poll(LauncherModel* m);

// Job starts.
void job_start_disc_prepare(LauncherModel* m, const char* path);
void job_start_rebuild(LauncherModel* m);
void job_request_rebuild(LauncherModel* m);
void job_start_fmv_optimize(LauncherModel* m);
void job_start_regenerate(LauncherModel* m);
void job_start_toolchain(LauncherModel* m);

// Toolchain page.
bool launcher_toolchain_next_allowed(const LauncherModel* m);
void launcher_toolchain_skip(LauncherModel* m);
// The toolchain zip chosen in a file request (picker kind 2).
void launcher_set_toolchain_zip(LauncherModel* m, const char* path);
// Turns the automatic download on or off; on clears the notice.
void launcher_set_toolchain_download(LauncherModel* m, bool on);
// "Back" of the media page: the toolchain page again.
void launcher_toolchain_back(LauncherModel* m);

// The generate step and its three entries.
void launcher_generate(LauncherModel* m);
void launcher_switch_and_generate(LauncherModel* m);
void launcher_not_ready_generate(LauncherModel* m);
void launcher_setup_generate(LauncherModel* m);

// "Continue to launcher".
void launcher_setup_continue(LauncherModel* m);
// "Quit" of the setup: the launcher ends with exit code 2.
void launcher_setup_quit(LauncherModel* m);

// The two FMV dialogs' flags.
void launcher_ask_fmv_optimize(LauncherModel* m);
void launcher_cancel_fmv_optimize(LauncherModel* m);
void launcher_ask_fmv_timing(LauncherModel* m);
void launcher_cancel_fmv_timing(LauncherModel* m);

// The setup part of the model build: the toolchain's state and texts, the
// startup notice and whether the setup opens at start.
void launcher_jobs_model_build(LauncherModel* m);

// Installs the jobs' handlers in the features that call out to them (the
// firmware dialogs' generate buttons, the toolchain-zip picker). The run
// loop calls it once at start.
void launcher_jobs_install();

// True while a job thread exists that has not finished its callback.
bool launcher_job_active();
// Blocks until a started job's worker has finished and joins it; true when
// it had to wait for an unfinished job. run_window calls it before it
// returns, so the process never ends in the middle of the product's work.
bool launcher_jobs_wait();

// The longest prefix of text (cut at a UTF-8 character boundary) that, with
// "…" appended, fits `fits`; text itself when it fits whole. Found by
// bisection on the byte length. `fits` says whether a candidate fits.
void launcher_job_shorten(const char* text, bool (*fits)(const char* candidate, void* user), void* user, char* out,
                          int out_size);
