#include "launcher/launcher_jobs.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "launcher/launcher_firmware.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_system.h"

// The one job record, shared with the worker thread.
struct BuildJob {
  LauncherModel* model;  // cleared when the result is collected
  char path[512];
  char out[kJobOutSize];
  char message[kJobMessageSize];
  char progress_status[256];
  char zip_path[512];
  float progress;
  int32_t kind;
  int32_t toolchain_mode;
  int32_t ok;
  int32_t done;
  int32_t changed;
};

namespace {

BuildJob g_job;

// Never destroyed either: a joinable std::thread's destructor ends the
// process, and a host that never reaches the wait must still exit cleanly.
std::thread& worker() {
  static std::thread* thread = new std::thread;
  return *thread;
}

// Created once and never destroyed: a worker may still post progress while
// static destructors run in a host that skipped the wait.
std::mutex& job_lock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

const char* pick(const char* override_text, const char* builtin) {
  return (override_text && *override_text) ? override_text : builtin;
}

void set_text(char* dst, size_t cap, const char* text) { launcher_copy_text(dst, cap, text); }

void set_status(LauncherModel* m, const char* text) { set_text(m->jobs.status, sizeof m->jobs.status, text); }
void set_notice(LauncherModel* m, const char* text) {
  set_text(m->side_file_error, sizeof m->side_file_error, text);
}

bool has_prepare(const LauncherModel* m) { return m->desc.prepare_disc || m->desc.prepare_disc_progress; }
bool has_game_path(const LauncherModel* m) { return m->game_path_set && m->game_path[0]; }

// A firmware tried inside the setup goes back to what it replaced.
void undo_firmware_switch(LauncherModel* m) {
  if (!m->saved_firmware_set) return;
  set_text(m->settings.firmware_path, sizeof m->settings.firmware_path, m->saved_firmware_path);
  m->pending_firmware_path[0] = '\0';
  m->saved_firmware_set = 0;
  m->saved_firmware_path[0] = '\0';
  launcher_verify_firmware(m);
  launcher_save_media_cfg(m);
}

// A firmware tried inside the setup stays: the build now carries it.
void keep_firmware_switch(LauncherModel* m) {
  if (!m->saved_firmware_set) return;
  m->pending_firmware_path[0] = '\0';
  m->saved_firmware_set = 0;
  m->saved_firmware_path[0] = '\0';
  launcher_save_media_cfg(m);
}

void job_thread_main(BuildJob* job) {
  const ProductDescriptor& d = job->model->desc;  // read-only; the model outlives the job (see wait)
  job->out[0] = '\0';
  job->message[0] = '\0';
  {
    std::lock_guard<std::mutex> hold(job_lock());
    job->ok = 0;
  }
  int result = 0;
  auto progress_form = [&](DescriptorFn fn, const char* missing) {
    if (fn) {
      result = reinterpret_cast<JobProgressFormFn>(fn)(job->path, job->out, kJobOutSize, job->message,
                                                       kJobMessageSize, job_progress, job);
    } else {
      set_text(job->message, sizeof job->message, missing);
    }
  };
  switch (job->kind) {
    case kJobPrepare:
      if (d.prepare_disc_progress) {
        progress_form(d.prepare_disc_progress, "");
      } else if (d.prepare_disc) {
        result = reinterpret_cast<JobPrepareFn>(d.prepare_disc)(job->path, job->out, kJobOutSize, job->message,
                                                                kJobMessageSize);
      } else {
        set_text(job->message, sizeof job->message, "No prepare callback.");
      }
      break;
    case kJobRebuild:
      progress_form(d.rebuild, "No rebuild callback.");
      break;
    case kJobFmvOptimize:
      progress_form(d.fmv_optimize, "No PGO optimize callback.");
      break;
    case kJobFmvTiming:
      progress_form(d.fmv_timing, "No FMV timing optimize callback.");
      break;
    case kJobToolchain:
      if (d.toolchain_ensure) {
        result = reinterpret_cast<JobToolchainEnsureFn>(d.toolchain_ensure)(
            job->toolchain_mode, job->zip_path[0] ? job->zip_path : nullptr, job->message, kJobMessageSize,
            job_progress, job);
        if (result) set_text(job->out, sizeof job->out, "ok");
      } else {
        set_text(job->message, sizeof job->message, "No toolchain ensure callback.");
      }
      break;
    default:
      break;
  }
  // Callbacks may leave their buffers unterminated.
  job->out[kJobOutSize - 1] = '\0';
  job->message[kJobMessageSize - 1] = '\0';
  std::lock_guard<std::mutex> hold(job_lock());
  job->ok = result != 0 ? 1 : 0;
  job->done = 1;
}

void join_finished_worker() {
  if (worker().joinable()) worker().join();
}

// Starts the worker on the record; false (reported) when no thread could be
// created.
bool job_start_thread(LauncherModel* m) {
  try {
    worker() = std::thread(job_thread_main, &g_job);
  } catch (const std::system_error&) {
    m->job_running = 0;
    m->jobs.status[0] = '\0';
    set_notice(m, "Failed to start prepare thread.");
    std::lock_guard<std::mutex> hold(job_lock());
    g_job.model = nullptr;
    return false;
  }
  return true;
}

// The shared start of every job: flags and texts on the model, a fresh
// record, the worker. The caller has checked that no job runs.
void begin_job(LauncherModel* m, int32_t kind, const char* status, int32_t mode = 0, const char* zip = nullptr) {
  // A collected job's worker has finished (done was seen); reap it.
  join_finished_worker();
  m->job_running = 1;
  m->jobs.spinner = 0.0f;
  m->jobs.progress = -1.0f;
  set_notice(m, "");
  set_status(m, status);
  {
    std::lock_guard<std::mutex> hold(job_lock());
    std::memset(&g_job, 0, sizeof g_job);
    g_job.model = m;
    if (kind != kJobToolchain) set_text(g_job.path, sizeof g_job.path, m->game_path);
    g_job.kind = kind;
    g_job.progress = -1.0f;
    g_job.toolchain_mode = mode;
    if (zip) set_text(g_job.zip_path, sizeof g_job.zip_path, zip);
  }
  job_start_thread(m);
}

bool update_wanted(const LauncherModel* m) { return m->jobs.update_available && !m->jobs.toolchain_kept; }

const char* done_text(const LauncherModel* m, int32_t kind, bool restarting) {
  const ProductDescriptor& d = m->desc;
  switch (kind) {
    case kJobFmvOptimize:
      return restarting ? "FMV optimize complete \xE2\x80\x94 restarting\xE2\x80\xA6"
                        : pick(d.text_fmv_optimized, "FMV optimize complete.");
    case kJobFmvTiming:
      return restarting ? "FMV timing applied \xE2\x80\x94 restarting\xE2\x80\xA6"
                        : pick(d.text_fmv_timing_done, "FMV timing applied.");
    default:
      return restarting ? "Build complete \xE2\x80\x94 restarting\xE2\x80\xA6" : pick(d.text_built, "Build complete.");
  }
}

const char* failed_text(int32_t kind) {
  switch (kind) {
    case kJobPrepare:
      return "Disc prepare failed.";
    case kJobFmvOptimize:
      return "FMV optimize failed.";
    case kJobFmvTiming:
      return "FMV timing apply failed.";
    default:
      return "Rebuild failed.";
  }
}

void collect(LauncherModel* m, int32_t kind, bool ok, const char* out, const char* message) {
  const ProductDescriptor& d = m->desc;
  const char* fail = message[0] ? message : nullptr;
  if (kind == kJobToolchain) {
    m->jobs.title[0] = '\0';
    if (ok) {
      m->jobs.toolchain_kept = 0;
      m->jobs.toolchain_installed = 1;
      m->jobs.update_available = 0;
      set_status(m, "Build tools ready \xE2\x80\x94 continue with BIOS and disc.");
      m->jobs.toolchain_step_done = 1;
      set_notice(m, "");
    } else {
      m->jobs.status[0] = '\0';
      set_notice(m, fail ? fail : "Toolchain install failed.");
    }
    return;
  }
  bool failed = false;
  if (kind == kJobPrepare) {
    if (ok && out[0]) {
      launcher_select_media(m, out);
      set_notice(m, "");
      if (d.build_after_prepare && d.rebuild) {
        set_status(m, pick(d.text_prepared, "Sources ready \xE2\x80\x94 starting build\xE2\x80\xA6"));
        job_start_rebuild(m);
      } else {
        keep_firmware_switch(m);
        m->reopen_setup_after_switch = 0;
        m->disc_prepared = 1;
        set_status(m, pick(d.text_prepared, "Disc ready."));
      }
    } else {
      failed = true;
    }
  } else if (ok && out[0]) {
    set_text(m->built_program_path, sizeof m->built_program_path, out);
    keep_firmware_switch(m);
    m->reopen_setup_after_switch = 0;
    launcher_save_media_cfg(m);
    m->disc_prepared = 1;
    set_status(m, done_text(m, kind, false));
    set_notice(m, "");
    if (d.restart_after_build) {
      set_status(m, done_text(m, kind, true));
      m->exit_code = 3;
    }
  } else {
    failed = true;
  }
  if (!failed) return;
  undo_firmware_switch(m);
  m->jobs.status[0] = '\0';
  set_notice(m, fail ? fail : failed_text(kind));
  if (m->reopen_setup_after_switch || d.prepared_disc_required) {
    m->setup_open = 1;
    m->jobs.toolchain_step_done = 1;
  }
  m->reopen_setup_after_switch = 0;
}

}  // namespace

void job_progress(BuildJob* job, float progress, const char* text) {
  if (!job) return;
  std::lock_guard<std::mutex> hold(job_lock());
  job->progress = progress;
  if (text && *text) set_text(job->progress_status, sizeof job->progress_status, text);
  job->changed = 1;
}

void job_poll(LauncherModel* m) {
  if (!m || !m->job_running) return;
  m->jobs.spinner += 0.02f;
  if (m->jobs.spinner > 1.0f) m->jobs.spinner = 0.0f;
  int32_t kind, ok;
  char out[512], message[256];
  {
    std::lock_guard<std::mutex> hold(job_lock());
    if (g_job.model != m) return;
    if (g_job.changed) {
      if (g_job.progress >= 0.0f) m->jobs.progress = g_job.progress;
      if (g_job.progress_status[0]) set_status(m, g_job.progress_status);
      g_job.changed = 0;
    }
    if (!g_job.done) return;
    kind = g_job.kind;
    ok = g_job.ok;
    set_text(out, sizeof out, g_job.out);
    set_text(message, sizeof message, g_job.message);
    g_job.model = nullptr;
  }
  m->job_running = 0;
  m->jobs.progress = -1.0f;
  collect(m, kind, ok != 0, out, message);
}

void job_start_disc_prepare(LauncherModel* m, const char* path) {
  if (!m || m->job_running || !has_prepare(m) || !path || !*path) return;
  if (std::strcmp(path, m->game_path) != 0) {
    launcher_select_media(m, path);
    launcher_save_media_cfg(m);
  }
  m->jobs.title[0] = '\0';
  begin_job(m, kJobPrepare, pick(m->desc.text_preparing, "Preparing disc image\xE2\x80\xA6"));
}

void job_start_rebuild(LauncherModel* m) {
  // Callers check; a second start would take the record from a working job.
  if (!m || m->job_running) return;
  begin_job(m, kJobRebuild, pick(m->desc.text_building, "Building game\xE2\x80\xA6"));
}

void job_request_rebuild(LauncherModel* m) {
  if (!m || m->job_running || !m->desc.rebuild) return;
  if (!has_game_path(m)) {
    set_notice(m, "Select a ROM before rebuilding.");
    return;
  }
  m->jobs.title[0] = '\0';
  job_start_rebuild(m);
}

void job_start_fmv_optimize(LauncherModel* m) {
  if (!m) return;
  m->jobs.fmv_optimize_open = 0;
  if (m->job_running || !m->desc.fmv_optimize) return;
  if (!has_game_path(m)) {
    set_notice(m, "Select a disc image before optimizing FMV.");
    return;
  }
  set_text(m->jobs.title, sizeof m->jobs.title, "Optimize FMV Playback");
  begin_job(m, kJobFmvOptimize,
            pick(m->desc.text_fmv_optimizing,
                 "Optimizing FMV (instrument \xE2\x86\x92 train \xE2\x86\x92 rebuild)\xE2\x80\xA6"));
}

void job_start_regenerate(LauncherModel* m) {
  if (!m) return;
  m->jobs.fmv_timing_open = 0;
  if (m->job_running || !m->desc.fmv_timing) return;
  if (!has_game_path(m)) {
    set_notice(m, "Select a disc image before applying FMV timing.");
    return;
  }
  set_text(m->jobs.title, sizeof m->jobs.title, "Apply FMV Timing Opt");
  begin_job(m, kJobFmvTiming, pick(m->desc.text_regenerating, "Regenerating sources and rebuilding\xE2\x80\xA6"));
}

void job_start_toolchain(LauncherModel* m) {
  if (!m || m->job_running) return;
  LauncherJobView& j = m->jobs;
  if (!m->desc.toolchain_offer) {
    j.toolchain_installed = 1;
    j.toolchain_step_done = 1;
    return;
  }
  const bool update = update_wanted(m);
  const auto ready = reinterpret_cast<JobToolchainReadyFn>(m->desc.toolchain_ready);
  if (!update && (j.toolchain_installed || (ready && ready(m)))) {
    j.toolchain_installed = 1;
    j.toolchain_step_done = 1;
    set_notice(m, "");
    set_status(m, "Using existing portable toolchain.");
    return;
  }
  if (!m->desc.toolchain_ensure) {
    set_notice(m, "Toolchain install is not available in this build.");
    return;
  }
  if (!launcher_toolchain_next_allowed(m)) return;
  int32_t mode;
  const char* status;
  if (j.auto_download) {
    mode = update ? kToolchainUpdate : kToolchainDownload;
    status = update ? "Downloading toolchain update\xE2\x80\xA6" : "Downloading portable cmake/clang\xE2\x80\xA6";
  } else {
    mode = kToolchainFromZip;
    status = "Installing toolchain from zip\xE2\x80\xA6";
  }
  set_text(j.title, sizeof j.title, update ? "Updating build tools\xE2\x80\xA6" : "Installing build tools\xE2\x80\xA6");
  begin_job(m, kJobToolchain, status, mode, mode == kToolchainFromZip ? j.toolchain_zip : nullptr);
}

bool launcher_toolchain_next_allowed(const LauncherModel* m) {
  if (!m) return false;
  if (!m->desc.toolchain_offer) return true;
  if (m->job_running) return false;
  if (m->jobs.toolchain_installed && !update_wanted(m)) return true;
  return m->jobs.auto_download || m->jobs.toolchain_zip[0];
}

void launcher_toolchain_skip(LauncherModel* m) {
  if (!m || !m->desc.toolchain_offer || !m->jobs.toolchain_installed || !m->jobs.update_available) return;
  m->jobs.toolchain_kept = 1;
  m->jobs.toolchain_step_done = 1;
  set_status(m, "Keeping current toolchain \xE2\x80\x94 continue with BIOS and disc.");
  set_notice(m, "");
}

void launcher_set_toolchain_zip(LauncherModel* m, const char* path) {
  if (!m) return;
  set_text(m->jobs.toolchain_zip, sizeof m->jobs.toolchain_zip, path ? path : "");
}

void launcher_set_toolchain_download(LauncherModel* m, bool on) {
  if (!m) return;
  m->jobs.auto_download = on ? 1 : 0;
  if (on) set_notice(m, "");
}

void launcher_toolchain_back(LauncherModel* m) {
  if (!m) return;
  m->jobs.toolchain_step_done = 0;
  m->jobs.toolchain_kept = 0;
  m->jobs.status[0] = '\0';
  set_notice(m, "");
}

void launcher_generate(LauncherModel* m) {
  if (!m || m->job_running) return;
  const ProductDescriptor& d = m->desc;
  if (!d.setup_jobs) {
    undo_firmware_switch(m);
    m->reopen_setup_after_switch = 0;
    return;
  }
  const bool was_open = m->setup_open != 0;
  const bool reopen = m->reopen_setup_after_switch || d.prepared_disc_required;
  m->setup_open = 0;
  m->switch_bios_open = 0;
  m->bios_not_ready_open = 0;
  if (d.toolchain_offer) {
    const auto ready = reinterpret_cast<JobToolchainReadyFn>(d.toolchain_ready);
    if (ready && ready(m)) m->jobs.toolchain_installed = 1;
    if (!m->jobs.toolchain_installed) {
      if (reopen) {
        m->setup_open = 1;
        m->jobs.toolchain_step_done = 0;
      } else {
        undo_firmware_switch(m);
      }
      m->reopen_setup_after_switch = 0;
      return;
    }
  }
  if (has_game_path(m) && has_prepare(m)) {
    launcher_save_media_cfg(m);
    job_start_disc_prepare(m, m->game_path);
    // The job's result decides about the setup (a failure reopens it), so
    // the reopen flag stays with the job.
    if (m->job_running) return;
  } else {
    undo_firmware_switch(m);
    if (reopen || !was_open) {
      m->setup_open = 1;
      m->jobs.toolchain_step_done = 1;
    }
  }
  m->reopen_setup_after_switch = 0;
}

void launcher_switch_and_generate(LauncherModel* m) {
  if (!m) return;
  m->switch_bios_open = 0;
  if (!m->saved_firmware_set) {
    set_text(m->saved_firmware_path, sizeof m->saved_firmware_path, m->settings.firmware_path);
    m->saved_firmware_set = 1;
  }
  if (m->pending_firmware_path[0])
    set_text(m->settings.firmware_path, sizeof m->settings.firmware_path, m->pending_firmware_path);
  launcher_verify_firmware(m);
  launcher_generate(m);
}

void launcher_not_ready_generate(LauncherModel* m) {
  if (!m) return;
  m->bios_not_ready_open = 0;
  launcher_generate(m);
}

void launcher_setup_generate(LauncherModel* m) {
  if (!m || !launcher_generate_allowed(m)) return;
  if (m->setup_open) m->reopen_setup_after_switch = 1;
  launcher_generate(m);
}

void launcher_setup_continue(LauncherModel* m) {
  if (!m || !launcher_setup_can_continue(m)) return;
  launcher_save_media_cfg(m);
  m->setup_open = 0;
  m->jobs.status[0] = '\0';
  set_notice(m, "");
}

void launcher_setup_quit(LauncherModel* m) {
  if (m) m->exit_code = 2;
}

void launcher_ask_fmv_optimize(LauncherModel* m) {
  if (m && !m->job_running && m->desc.fmv_optimize) m->jobs.fmv_optimize_open = 1;
}
void launcher_cancel_fmv_optimize(LauncherModel* m) {
  if (m) m->jobs.fmv_optimize_open = 0;
}
void launcher_ask_fmv_timing(LauncherModel* m) {
  if (m && !m->job_running && m->desc.fmv_timing) m->jobs.fmv_timing_open = 1;
}
void launcher_cancel_fmv_timing(LauncherModel* m) {
  if (m) m->jobs.fmv_timing_open = 0;
}

void launcher_jobs_model_build(LauncherModel* m) {
  if (!m) return;
  LauncherJobView& j = m->jobs;
  j = LauncherJobView{};
  j.progress = -1.0f;
  j.auto_download = 1;
  const ProductDescriptor& d = m->desc;
  if (!d.setup_jobs) return;
  if (const auto ready = reinterpret_cast<JobToolchainReadyFn>(d.toolchain_ready)) j.toolchain_installed = ready(m) ? 1 : 0;
  if (const auto status = reinterpret_cast<JobToolchainStatusFn>(d.toolchain_status)) {
    char installed[64] = "", latest[64] = "";
    j.update_available = status(installed, sizeof installed, latest, sizeof latest) ? 1 : 0;
    installed[63] = latest[63] = '\0';
    set_text(m->toolchain_text[0], sizeof m->toolchain_text[0], installed);
    set_text(m->toolchain_text[1], sizeof m->toolchain_text[1], latest);
  }
  if (!j.toolchain_installed && d.startup_notice) {
    char text[256] = "";
    reinterpret_cast<JobStartupNoticeFn>(d.startup_notice)(text, sizeof text);
    text[255] = '\0';
    set_text(m->startup_notice, sizeof m->startup_notice, text);
    set_status(m, text);
  }
  const bool no_game = !has_game_path(m) || std::strcmp(m->size_text, "--") == 0;
  const bool no_firmware = d.firmware_required && !m->firmware_ok;
  if (no_game || no_firmware || d.force_setup) m->setup_open = 1;
}

void launcher_jobs_install() {
  picker_set_result_handler(kPickerToolchain, launcher_set_toolchain_zip);
  launcher_system_set_generate(launcher_switch_and_generate, launcher_not_ready_generate);
}

bool launcher_job_active() {
  if (!worker().joinable()) return false;
  std::lock_guard<std::mutex> hold(job_lock());
  return !g_job.done;
}

bool launcher_jobs_wait() {
  if (!worker().joinable()) return false;
  const bool unfinished = launcher_job_active();
  if (unfinished) std::fprintf(stderr, "[launcher] waiting for the running build job to finish\n");
  worker().join();
  return unfinished;
}

void launcher_job_shorten(const char* text, bool (*fits)(const char* candidate, void* user), void* user, char* out,
                          int out_size) {
  if (!out || out_size <= 0) return;
  if (!text) text = "";
  out[0] = '\0';
  if (!fits || fits(text, user)) {
    launcher_copy_text(out, size_t(out_size), text);
    return;
  }
  // Room for the ellipsis (3 bytes) and the terminator.
  const int len = int(std::strlen(text));
  const int cap = out_size - 4 < len ? out_size - 4 : len;
  auto boundary = [&](int n) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
  };
  auto build = [&](int n) { std::snprintf(out, size_t(out_size), "%.*s\xE2\x80\xA6", boundary(n), text); };
  int lo = 0, hi = cap < 0 ? 0 : cap;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    build(mid);
    if (fits(out, user)) lo = mid;
    else hi = mid - 1;
  }
  build(lo);
}
