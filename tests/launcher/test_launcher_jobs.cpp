// Build jobs on models built from fixture descriptors whose callbacks are
// fakes: they post progress from the worker thread, wait for the test's go,
// and report success or failure. Media config files land in a temporary
// working folder.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "launcher/launcher_entry.h"
#include "launcher/launcher_firmware.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_settings_ops.h"
#include "tests/support/launcher_models.h"

namespace {

// ---- Fake callbacks ----

std::atomic<bool> g_go{true};        // a waiting callback goes on when set
// Counts the fakes that bump it, so a test can prove that a second job never started. Atomic
// because the worker thread writes it.
std::atomic<int> g_calls{0};
std::atomic<bool> g_side_effect{false};
std::string g_seen_path;              // written by the worker before done
// Together with g_seen_zip it records what the toolchain callback was given; -1 stands for not
// called yet.
int32_t g_seen_mode = -1;
std::string g_seen_zip;

// Blocks the worker, not the test. A test that closes the gate must open it again before it waits
// for the job to end; TearDown does so for tests that stop early.
void wait_for_go() {
  while (!g_go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A build with a visible middle: the figure and the text are posted before the gate, the result
// path after it. With the gate open, as SetUp leaves it, the fake runs straight through.
int rebuild_half_then_ok(const char* game, char* out, int out_size, char*, int, JobProgressFn progress,
                         BuildJob* job) {
  ++g_calls;
  g_seen_path = game;
  progress(job, 0.5f, "Compiling sources");
  wait_for_go();
  std::snprintf(out, size_t(out_size), "/built/new-program");
  return 1;
}

// Succeeds without posting any progress, so the model keeps its own starting text and the spinner.
// It also fills the FMV slots in tests that need just some callback there.
int rebuild_quiet_ok(const char*, char* out, int out_size, char*, int, JobProgressFn, BuildJob*) {
  ++g_calls;
  wait_for_go();
  std::snprintf(out, size_t(out_size), "/built/other");
  return 1;
}

// Fails without writing a message, so the notice has to come from the job kind's default. It posts
// a text first, to show that a failure clears the status line; the figure -1 means progress of
// unknown extent.
int fail_silently(const char*, char*, int, char*, int, JobProgressFn progress, BuildJob* job) {
  ++g_calls;
  progress(job, -1.0f, "Working hard");
  return 0;
}

// Its text must win over the job kind's default notice.
int fail_with_message(const char*, char*, int, char* message, int message_size, JobProgressFn, BuildJob*) {
  std::snprintf(message, size_t(message_size), "Compiler exploded");
  return 0;
}

// The plain prepare form, which takes neither a progress function nor a job.
int prepare_plain_fail(const char*, char*, int, char*, int) {
  ++g_calls;
  return 0;
}

// The prepare form with progress. It really creates the file it names, next to the game, because
// the result then takes the game's place.
int prepare_to_prepared(const char* game, char* out, int out_size, char*, int, JobProgressFn, BuildJob*) {
  std::snprintf(out, size_t(out_size), "%s.prepared", game);
  std::ofstream(out) << "prepared";
  return 1;
}

// Waits for the go, then takes a little longer before its side effect, so a
// wait that did not join would come back first.
int go_then_mark(const char*, char* out, int out_size, char*, int, JobProgressFn, BuildJob*) {
  wait_for_go();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::snprintf(out, size_t(out_size), "/built/slow");
  // Set as the very last step, so seeing it true means that the callback ran to its end.
  g_side_effect = true;
  return 1;
}

// Records its arguments instead of installing anything. A null zip is stored as "(null)", so a
// test can tell it from an empty path. The progress call passes a null text along with a full bar.
int ensure_records(int32_t mode, const char* zip, char*, int, JobProgressFn progress, BuildJob* job) {
  g_seen_mode = mode;
  g_seen_zip = zip ? zip : "(null)";
  progress(job, 1.0f, nullptr);
  return 1;
}

int ready_no(LauncherModel*) { return 0; }
int ready_yes(LauncherModel*) { return 1; }

// Returns 1 to report an update, with v1 as the installed version and v2 as the latest.
int status_update(char* installed, int, char* latest, int) {
  std::strcpy(installed, "v1");
  std::strcpy(latest, "v2");
  return 1;
}

void notice_text(char* text, int size) { std::snprintf(text, size_t(size), "No build tools found yet."); }

// Firmware check: "old" and "open" are fine, "new" needs a rebuild.
int firmware_check(const char* path, LauncherFirmwareCheck* out) {
  out->ok = 1;
  out->needs_rebuild = std::strstr(path, "new") ? 1 : 0;
  return 1;
}

// ---- Fixture ----

class Jobs : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp puts the folder's final name into it.
    char tmpl[] = "/tmp/tvx-jobs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    // rom.cfg and bios.cfg are written to the working folder, so the test has to be inside its own
    // folder before any model is built.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    game_ = dir_ + "/game.bin";
    std::ofstream(game_) << std::string(1024, 'x');
    g_go = true;
    g_calls = 0;
    g_side_effect = false;
    d_ = tvx_test::launcher_product();
    d_.setup_jobs = 1;
  }
  void TearDown() override {
    // The order matters: the gate opens first, or waiting for a job held at it would never return.
    // The job is then joined before the folder goes, since a callback may still be writing there.
    g_go = true;
    launcher_jobs_wait();
    if (chdir(old_cwd_.c_str()) != 0) std::perror("chdir");
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // Uses d_ as it is at the moment of the call, with no stored settings and the fixture's game.
  // Tests that need settings or no game call launcher_model_build themselves.
  std::unique_ptr<LauncherModel> build() {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_build(m.get(), nullptr, &d_, game_.c_str());
    return m;
  }

  // Polls as the setup dialog does each frame until pred holds (two minutes
  // at most, a bound that only guards a hang).
  static bool poll_until(LauncherModel* m, const std::function<bool()>& pred) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < give_up) {
      job_poll(m);
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Waits for the result to be collected, not just for the callback to return: job_running drops
  // when a poll takes the result over.
  static bool finish(LauncherModel* m) {
    return poll_until(m, [m] { return !m->job_running; });
  }

  std::string dir_, old_cwd_, game_;
  ProductDescriptor d_{};
};

// Descriptor slots hold one general function pointer type, so the cast removes the callback's
// signature and the compiler no longer checks it. Each fake must have exactly the form that its
// slot is called with.
template <typename F>
DescriptorFn fn(F* f) {
  return reinterpret_cast<DescriptorFn>(f);
}

// ---- Progress and collection ----

TEST_F(Jobs, ProgressShowsUntilCollectedThenTheNextJobSpins) {
  d_.rebuild = fn(rebuild_half_then_ok);
  auto m = build();
  // Closed before the request, so the texts and figures of the start can be checked without racing
  // the worker.
  g_go = false;
  job_request_rebuild(m.get());
  ASSERT_TRUE(m->job_running);
  EXPECT_STREQ(m->jobs.status, "Building game\xE2\x80\xA6");
  EXPECT_EQ(m->jobs.progress, -1.0f);
  ASSERT_TRUE(poll_until(m.get(), [&] { return m->jobs.progress == 0.5f; }));
  EXPECT_STREQ(m->jobs.status, "Compiling sources");
  // Frames go by; the figure stays while the job has not been collected.
  for (int i = 0; i < 20; ++i) job_poll(m.get());
  EXPECT_EQ(m->jobs.progress, 0.5f);
  EXPECT_TRUE(m->job_running);
  g_go = true;
  ASSERT_TRUE(finish(m.get()));
  EXPECT_EQ(m->jobs.progress, -1.0f);
  EXPECT_STREQ(m->jobs.status, "Build complete.");
  EXPECT_STREQ(m->built_program_path, "/built/new-program");
  EXPECT_TRUE(m->disc_prepared);
  EXPECT_EQ(m->exit_code, 0);  // no restart asked: the launcher stays open
  EXPECT_EQ(g_seen_path, game_);

  // The next job posts no figure: the bar shows the spinner, which moves
  // and wraps.
  d_.rebuild = fn(rebuild_quiet_ok);
  // The model carries its own descriptor, so changing the fixture's copy alone would run the first
  // callback again.
  m->desc.rebuild = d_.rebuild;
  g_go = false;
  job_request_rebuild(m.get());
  ASSERT_TRUE(m->job_running);
  EXPECT_EQ(m->jobs.progress, -1.0f);
  EXPECT_EQ(m->jobs.spinner, 0.0f);
  // Each poll stands for one frame, and the gate keeps the job running through all sixty.
  for (int i = 0; i < 60; ++i) job_poll(m.get());
  EXPECT_EQ(m->jobs.progress, -1.0f);
  EXPECT_GT(m->jobs.spinner, 0.0f);
  EXPECT_LE(m->jobs.spinner, 1.0f);
  g_go = true;
  ASSERT_TRUE(finish(m.get()));
}

// Follows the result past the model: the finished build sets the exit code, launcher_hand_back
// passes it on, and the path of the built program can then be fetched for the restart.
TEST_F(Jobs, RestartAfterBuildEndsWithResultThreeAndTheBuiltPath) {
  d_.rebuild = fn(rebuild_half_then_ok);
  d_.restart_after_build = 1;
  auto m = build();
  job_request_rebuild(m.get());
  ASSERT_TRUE(finish(m.get()));
  EXPECT_EQ(m->exit_code, 3);
  EXPECT_STREQ(m->jobs.status, "Build complete \xE2\x80\x94 restarting\xE2\x80\xA6");
  LauncherSettings host{};
  char out[600];
  EXPECT_EQ(launcher_hand_back(m.get(), m->exit_code, &host, nullptr, out, sizeof out), 3);
  char restart[512] = "";
  ASSERT_EQ(run_window_restart_path(restart, sizeof restart), 1);
  EXPECT_STREQ(restart, "/built/new-program");
}

// Starts each kind of job with a callback that fails and compares the notice. A failure must also
// leave the launcher open, with exit code 0, and must not mark the disc as prepared.
TEST_F(Jobs, FailuresEndInTheirKindsNoticeWithTheStatusEmptied) {
  struct Case {
    const char* name;
    int32_t kind;
    DescriptorFn callback;
    const char* notice;
  };
  const Case cases[] = {
      {"prepare, plain form", kJobPrepare, fn(prepare_plain_fail), "Disc prepare failed."},
      {"rebuild", kJobRebuild, fn(fail_silently), "Rebuild failed."},
      {"rebuild with a message", kJobRebuild, fn(fail_with_message), "Compiler exploded"},
      {"FMV optimize", kJobFmvOptimize, fn(fail_silently), "FMV optimize failed."},
      {"FMV timing", kJobFmvTiming, fn(fail_silently), "FMV timing apply failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so a callback set for one kind is not still there for the next.
    ProductDescriptor d = d_;
    switch (c.kind) {
      case kJobPrepare: d.prepare_disc = c.callback; break;
      case kJobRebuild: d.rebuild = c.callback; break;
      case kJobFmvOptimize: d.fmv_optimize = c.callback; break;
      default: d.fmv_timing = c.callback; break;
    }
    auto m = std::make_unique<LauncherModel>();
    launcher_model_build(m.get(), nullptr, &d, game_.c_str());
    switch (c.kind) {
      case kJobPrepare: job_start_disc_prepare(m.get(), game_.c_str()); break;
      case kJobRebuild: job_request_rebuild(m.get()); break;
      case kJobFmvOptimize: job_start_fmv_optimize(m.get()); break;
      default: job_start_regenerate(m.get()); break;
    }
    // The fakes return at once, yet this holds: the job counts as running until a poll collects
    // its result.
    ASSERT_TRUE(m->job_running);
    ASSERT_TRUE(finish(m.get()));
    EXPECT_STREQ(m->side_file_error, c.notice);
    EXPECT_STREQ(m->jobs.status, "");
    EXPECT_EQ(m->exit_code, 0);
    EXPECT_FALSE(m->disc_prepared);
    // The next case can start only when no job is left, since there is one job at a time for the
    // whole process.
    launcher_jobs_wait();
  }
}

// Contrasts the two ways to start a build. The start form always launches a job, and the missing
// callback comes back as that job's failure; the request form checks first and starts nothing.
TEST_F(Jobs, AMissingCallbackIsAFailureWithTheWorkersText) {
  auto m = build();  // no rebuild callback at all
  job_start_rebuild(m.get());
  ASSERT_TRUE(finish(m.get()));
  EXPECT_STREQ(m->side_file_error, "No rebuild callback.");
  // The request form checks for the callback and for a game first.
  job_request_rebuild(m.get());
  EXPECT_FALSE(m->job_running);
  d_.rebuild = fn(rebuild_quiet_ok);
  // A callback but no game: this time the refusal leaves a text for the user.
  auto none = std::make_unique<LauncherModel>();
  launcher_model_build(none.get(), nullptr, &d_, nullptr);
  job_request_rebuild(none.get());
  EXPECT_FALSE(none->job_running);
  EXPECT_STREQ(none->side_file_error, "Select a ROM before rebuilding.");
}

TEST_F(Jobs, OnlyOneJobAtATimeAndOnlyItsModelCollects) {
  d_.rebuild = fn(rebuild_quiet_ok);
  d_.fmv_optimize = fn(rebuild_quiet_ok);
  auto m = build();
  auto other = build();
  g_go = false;
  job_request_rebuild(m.get());
  ASSERT_TRUE(m->job_running);
  // With the first job held at the gate, three more attempts follow: a second request, the
  // question before an FMV job, and a direct FMV start. Both slots hold the same counting fake, so
  // any extra worker would raise g_calls above 1.
  job_request_rebuild(m.get());
  launcher_ask_fmv_optimize(m.get());
  EXPECT_FALSE(m->jobs.fmv_optimize_open);  // not while a job runs
  job_start_fmv_optimize(m.get());
  other->job_running = 1;  // as if it believed a job of its own ran
  g_go = true;
  ASSERT_TRUE(poll_until(m.get(), [&] { return !launcher_job_active(); }));
  job_poll(other.get());
  EXPECT_TRUE(other->job_running);  // the result is not its to take
  ASSERT_TRUE(finish(m.get()));
  EXPECT_EQ(g_calls.load(), 1);
  EXPECT_STREQ(m->built_program_path, "/built/other");
}

TEST_F(Jobs, PrepareThenBuildAndRestart) {
  d_.prepare_disc_progress = fn(prepare_to_prepared);
  d_.rebuild = fn(rebuild_quiet_ok);
  d_.build_after_prepare = 1;
  d_.restart_after_build = 1;
  auto m = build();
  job_start_disc_prepare(m.get(), game_.c_str());
  EXPECT_STREQ(m->jobs.status, "Preparing disc image\xE2\x80\xA6");
  // The prepare's result becomes the game file and the build follows at once.
  ASSERT_TRUE(poll_until(m.get(), [&] { return std::strstr(m->game_path, ".prepared") != nullptr; }));
  // Cannot miss the build, however fast it is: poll_until returns right after the poll that
  // changed the path, and only a later poll could collect the second job.
  EXPECT_TRUE(m->job_running);
  ASSERT_TRUE(finish(m.get()));
  EXPECT_EQ(m->exit_code, 3);
  EXPECT_STREQ(m->built_program_path, "/built/other");
  // The prepare fake does not count itself, so the single call is the build.
  EXPECT_EQ(g_calls.load(), 1);
  // rom.cfg names the prepared file.
  std::ifstream cfg(dir_ + "/rom.cfg");
  std::string line;
  std::getline(cfg, line);
  EXPECT_EQ(line, game_ + ".prepared");
}

// The whole way back after a firmware change that needed a rebuild. Choosing the new file keeps
// the old path aside, Generate closes the setup and starts the prepare, and the failure puts the
// old path back and opens the setup again.
TEST_F(Jobs, AFailedJobAfterAFirmwareSwitchInsideTheSetupRestoresTheFirmware) {
  d_.firmware_required = 1;
  d_.firmware_probe = fn(firmware_check);
  d_.prepare_disc = fn(prepare_plain_fail);
  LauncherSettings s{};
  // The names decide the outcome: firmware_check asks for a rebuild when it finds "new" in the
  // path. Neither file has to exist for it.
  const std::string old_fw = dir_ + "/old.rom", new_fw = dir_ + "/new.rom";
  std::snprintf(s.firmware_path, sizeof s.firmware_path, "%s", old_fw.c_str());
  auto m = std::make_unique<LauncherModel>();
  launcher_model_build(m.get(), &s, &d_, game_.c_str());
  // Opened by hand, because a readable game gives the setup no reason to open by itself.
  m->setup_open = 1;
  launcher_choose_firmware(m.get(), new_fw.c_str());
  ASSERT_STREQ(m->settings.firmware_path, new_fw.c_str());
  // The old path is set aside at this point; without it the failed job would have nothing to
  // restore.
  ASSERT_TRUE(m->saved_firmware_set);
  ASSERT_TRUE(launcher_generate_allowed(m.get()));
  launcher_setup_generate(m.get());
  EXPECT_FALSE(m->setup_open);  // closed while the job runs
  ASSERT_TRUE(m->job_running);
  ASSERT_TRUE(finish(m.get()));
  EXPECT_STREQ(m->settings.firmware_path, old_fw.c_str());
  EXPECT_FALSE(m->saved_firmware_set);
  EXPECT_FALSE(m->firmware_needs_rebuild);
  EXPECT_STREQ(m->side_file_error, "Disc prepare failed.");
  // Started from the open setup: it comes back, past the toolchain step.
  EXPECT_TRUE(m->setup_open);
  EXPECT_EQ(m->jobs.toolchain_step_done, 1);
  // The request to reopen is used up, so a later job does not bring the setup back a second time.
  EXPECT_FALSE(m->reopen_setup_after_switch);
}

// The counterpart of the failed job: after a successful build the new firmware stays, the path set
// aside is dropped, and the choice is written to bios.cfg.
TEST_F(Jobs, AFinishedBuildKeepsTheFirmwareTriedInTheSetup) {
  d_.firmware_required = 1;
  d_.firmware_probe = fn(firmware_check);
  d_.rebuild = fn(rebuild_quiet_ok);
  LauncherSettings s{};
  const std::string old_fw = dir_ + "/old.rom", new_fw = dir_ + "/new.rom";
  std::snprintf(s.firmware_path, sizeof s.firmware_path, "%s", old_fw.c_str());
  auto m = std::make_unique<LauncherModel>();
  launcher_model_build(m.get(), &s, &d_, game_.c_str());
  m->setup_open = 1;
  launcher_choose_firmware(m.get(), new_fw.c_str());
  job_request_rebuild(m.get());
  ASSERT_TRUE(finish(m.get()));
  EXPECT_STREQ(m->settings.firmware_path, new_fw.c_str());
  EXPECT_FALSE(m->saved_firmware_set);
  std::ifstream cfg(dir_ + "/bios.cfg");
  std::string line;
  std::getline(cfg, line);
  EXPECT_EQ(line, new_fw);
}

// ---- Quit during a job ----

TEST_F(Jobs, WaitReturnsOnlyAfterTheJobsSideEffect) {
  // The job goes on only once the wait has said on standard error that it
  // waits, so the wait always meets a running job however the threads are
  // scheduled (two minutes at most, against a hang).
  const std::string waiting = "[launcher] waiting for the running build job to finish";
  g_go = false;
  d_.rebuild = fn(go_then_mark);
  auto m = build();
  job_request_rebuild(m.get());
  ASSERT_TRUE(m->job_running);
  EXPECT_TRUE(launcher_job_active());
  // Standard error is sent into a pipe so that the test can read what the wait prints while this
  // thread is blocked in it.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  std::fflush(stderr);
  // Keeps the real standard error, to be put back once the wait has returned.
  const int saved_stderr = dup(2);
  ASSERT_GE(saved_stderr, 0);
  ASSERT_EQ(dup2(pipe_fds[1], 2), 2);
  // Leaves descriptor 2 as the only write end. Putting standard error back then closes the pipe
  // for writing, and the reader sees its end; with this copy still open, the join below would
  // hang.
  close(pipe_fds[1]);
  std::string said;
  // A second thread is needed because launcher_jobs_wait does not return until the job ends, and
  // the job ends only when someone opens the gate. Until the join only this thread touches said.
  std::thread reader([&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
      pollfd p{pipe_fds[0], POLLIN, 0};
      // The 50 ms limit lets the loop come round to the give-up check even when nothing is ever
      // printed.
      if (poll(&p, 1, 50) > 0) {
        char buf[256];
        const ssize_t n = read(pipe_fds[0], buf, sizeof buf);
        if (n <= 0) break;  // standard error is back: the wait has returned
        said.append(buf, size_t(n));
      }
      // Searches all the text so far, since one message may arrive split over several reads.
      if (said.find(waiting) != std::string::npos || std::chrono::steady_clock::now() > give_up) g_go = true;
    }
  });
  const bool waited = launcher_jobs_wait();
  std::fflush(stderr);
  // Replaces the last write end of the pipe, which ends the reader's loop; it has to come before
  // the join.
  dup2(saved_stderr, 2);
  close(saved_stderr);
  reader.join();
  close(pipe_fds[0]);
  // Passes the captured text on, so that it still shows in the test's output.
  std::fputs(said.c_str(), stderr);
  EXPECT_TRUE(waited);
  EXPECT_NE(said.find(waiting), std::string::npos) << said;
  EXPECT_TRUE(g_side_effect.load());
  EXPECT_FALSE(launcher_job_active());
  EXPECT_FALSE(launcher_jobs_wait());  // nothing left to wait for
}

// ---- Toolchain ----

TEST_F(Jobs, ToolchainNextNeedsADownloadOrAZipUnlessInstalled) {
  d_.toolchain_offer = 1;
  d_.toolchain_ready = fn(ready_no);
  d_.toolchain_ensure = fn(ensure_records);
  auto m = build();
  EXPECT_TRUE(m->jobs.auto_download);  // on by default
  EXPECT_TRUE(launcher_toolchain_next_allowed(m.get()));
  launcher_set_toolchain_download(m.get(), false);
  EXPECT_FALSE(launcher_toolchain_next_allowed(m.get()));
  job_start_toolchain(m.get());
  EXPECT_FALSE(m->job_running);  // the button would be disabled
  launcher_set_toolchain_zip(m.get(), "/dl/kilnpack-v1-x.zip");
  EXPECT_TRUE(launcher_toolchain_next_allowed(m.get()));
  // Takes the zip away again, so the next check depends on the installed flag alone.
  launcher_set_toolchain_zip(m.get(), "");
  m->jobs.toolchain_installed = 1;
  EXPECT_TRUE(launcher_toolchain_next_allowed(m.get()));
  m->jobs.update_available = 1;  // an update is wanted: back to the choice
  EXPECT_FALSE(launcher_toolchain_next_allowed(m.get()));
  m->jobs.toolchain_kept = 1;
  EXPECT_TRUE(launcher_toolchain_next_allowed(m.get()));
  // Without the offer the step never blocks.
  ProductDescriptor plain = d_;
  plain.toolchain_offer = 0;
  auto p = std::make_unique<LauncherModel>();
  launcher_model_build(p.get(), nullptr, &plain, game_.c_str());
  launcher_set_toolchain_download(p.get(), false);
  EXPECT_TRUE(launcher_toolchain_next_allowed(p.get()));
  // With nothing to install, starting the step just marks it as done, without a job.
  job_start_toolchain(p.get());
  EXPECT_FALSE(p->job_running);
  EXPECT_EQ(p->jobs.toolchain_step_done, 1);
}

// Four models cover the ways through the step: download, zip, update, and keeping what is there.
// The first three compare the mode that reaches the callback; the last must not start a job at
// all.
TEST_F(Jobs, ToolchainJobModesAndResult) {
  d_.toolchain_offer = 1;
  d_.toolchain_ready = fn(ready_no);
  d_.toolchain_ensure = fn(ensure_records);
  auto m = build();
  job_start_toolchain(m.get());
  ASSERT_TRUE(m->job_running);
  EXPECT_STREQ(m->jobs.title, "Installing build tools\xE2\x80\xA6");
  EXPECT_STREQ(m->jobs.status, "Downloading portable cmake/clang\xE2\x80\xA6");
  ASSERT_TRUE(finish(m.get()));
  EXPECT_EQ(g_seen_mode, kToolchainDownload);
  // A download passes a null zip, not an empty string.
  EXPECT_EQ(g_seen_zip, "(null)");
  EXPECT_STREQ(m->jobs.title, "");
  EXPECT_TRUE(m->jobs.toolchain_installed);
  EXPECT_EQ(m->jobs.toolchain_step_done, 1);
  EXPECT_STREQ(m->jobs.status, "Build tools ready \xE2\x80\x94 continue with BIOS and disc.");

  // From a zip.
  auto z = build();
  // The download is on by default, so it is switched off here to leave the zip as the only source.
  launcher_set_toolchain_download(z.get(), false);
  launcher_set_toolchain_zip(z.get(), "/dl/kilnpack-v1-linux.zip");
  job_start_toolchain(z.get());
  EXPECT_STREQ(z->jobs.status, "Installing toolchain from zip\xE2\x80\xA6");
  ASSERT_TRUE(finish(z.get()));
  EXPECT_EQ(g_seen_mode, kToolchainFromZip);
  EXPECT_EQ(g_seen_zip, "/dl/kilnpack-v1-linux.zip");

  // An update on offer: "Update" downloads it, "Skip for now" keeps the old.
  d_.toolchain_ready = fn(ready_yes);
  d_.toolchain_status = fn(status_update);
  // Ready and status are asked while the model is built, so the update is known before any job
  // runs.
  auto u = build();
  EXPECT_TRUE(u->jobs.toolchain_installed);
  EXPECT_TRUE(u->jobs.update_available);
  EXPECT_STREQ(u->toolchain_text[0], "v1");
  EXPECT_STREQ(u->toolchain_text[1], "v2");
  job_start_toolchain(u.get());
  EXPECT_STREQ(u->jobs.title, "Updating build tools\xE2\x80\xA6");
  EXPECT_STREQ(u->jobs.status, "Downloading toolchain update\xE2\x80\xA6");
  ASSERT_TRUE(finish(u.get()));
  EXPECT_EQ(g_seen_mode, kToolchainUpdate);
  // Built from the same descriptor, so the update is on offer again and skipping it has something
  // to decline.
  auto k = build();
  launcher_toolchain_skip(k.get());
  EXPECT_TRUE(k->jobs.toolchain_kept);
  EXPECT_EQ(k->jobs.toolchain_step_done, 1);
  job_start_toolchain(k.get());  // kept: nothing to download
  EXPECT_FALSE(k->job_running);
  EXPECT_STREQ(k->jobs.status, "Using existing portable toolchain.");
}

// Unlike a missing rebuild callback, this is noticed before any job starts, so the notice is there
// without a poll.
TEST_F(Jobs, ToolchainWithoutAnEnsureCallbackSaysSo) {
  d_.toolchain_offer = 1;
  d_.toolchain_ready = fn(ready_no);
  auto m = build();
  job_start_toolchain(m.get());
  EXPECT_FALSE(m->job_running);
  EXPECT_STREQ(m->side_file_error, "Toolchain install is not available in this build.");
}

// ---- Setup at start ----

TEST_F(Jobs, TheSetupOpensAtStartForAMissingGameOrWhenForced) {
  d_.toolchain_offer = 1;
  d_.toolchain_ready = fn(ready_no);
  d_.startup_notice = fn(notice_text);
  auto m = build();  // a readable game: no reason to open
  EXPECT_FALSE(m->setup_open);
  EXPECT_STREQ(m->jobs.status, "No build tools found yet.");
  EXPECT_STREQ(m->startup_notice, "No build tools found yet.");
  auto none = std::make_unique<LauncherModel>();
  // A null game path stands for no game chosen, which is a reason to open the setup.
  launcher_model_build(none.get(), nullptr, &d_, nullptr);
  EXPECT_TRUE(none->setup_open);
  d_.force_setup = 1;
  EXPECT_TRUE(build()->setup_open);
  // Without setup jobs neither the setup nor the notice exist.
  d_.setup_jobs = 0;
  auto off = std::make_unique<LauncherModel>();
  launcher_model_build(off.get(), nullptr, &d_, nullptr);
  EXPECT_FALSE(off->setup_open);
  EXPECT_STREQ(off->jobs.status, "");
  // The product as it is: nothing of this.
  auto product = tvx_test::launcher_build(tvx_test::launcher_product());
  EXPECT_FALSE(product->setup_open);
}

// Continue closes the setup only when there is a game to play; Quit works without one and reports
// 2.
TEST_F(Jobs, ContinueNeedsAPlayableGameAndQuitEndsWithTwo) {
  auto m = build();
  m->setup_open = 1;
  // A text left from an earlier job, which continuing has to clear.
  std::snprintf(m->jobs.status, sizeof m->jobs.status, "old");
  launcher_setup_continue(m.get());
  EXPECT_FALSE(m->setup_open);
  EXPECT_STREQ(m->jobs.status, "");
  auto none = std::make_unique<LauncherModel>();
  launcher_model_build(none.get(), nullptr, &d_, nullptr);
  launcher_setup_continue(none.get());
  EXPECT_TRUE(none->setup_open);
  launcher_setup_quit(none.get());
  EXPECT_EQ(none->exit_code, 2);
}

// Only the presence of a callback matters here: asking opens the dialog and starts nothing, so the
// fake is never called. Cancelling closes each dialog again.
TEST_F(Jobs, FmvDialogFlagsNeedTheirCallback) {
  auto m = build();
  launcher_ask_fmv_optimize(m.get());
  launcher_ask_fmv_timing(m.get());
  EXPECT_FALSE(m->jobs.fmv_optimize_open);
  EXPECT_FALSE(m->jobs.fmv_timing_open);
  d_.fmv_optimize = fn(rebuild_quiet_ok);
  d_.fmv_timing = fn(rebuild_quiet_ok);
  auto f = build();
  launcher_ask_fmv_optimize(f.get());
  launcher_ask_fmv_timing(f.get());
  EXPECT_TRUE(f->jobs.fmv_optimize_open);
  EXPECT_TRUE(f->jobs.fmv_timing_open);
  launcher_cancel_fmv_optimize(f.get());
  launcher_cancel_fmv_timing(f.get());
  EXPECT_FALSE(f->jobs.fmv_optimize_open);
  EXPECT_FALSE(f->jobs.fmv_timing_open);
}

// ---- Shortening ----

// Fits when the text has at most `limit` code points.
bool fits_code_points(const char* text, void* user) {
  int n = 0;
  // Adds one for each byte that is not a continuation byte, so a character counts once whatever
  // its length: \xC3\xA9 is one and the three-byte ellipsis is one.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) n += (*p & 0xC0) != 0x80;
  return n <= *static_cast<int*>(user);
}

// Uses a count of characters in place of a pixel width, which makes the limit exact and needs no
// font.
TEST(JobShorten, CutsAtACharacterBoundaryAndEndsInAnEllipsis) {
  char out[256];
  int limit = 8;
  // Five characters are within the limit of eight, so the text comes back unchanged and without an
  // ellipsis.
  launcher_job_shorten("short", fits_code_points, &limit, out, sizeof out);
  EXPECT_STREQ(out, "short");
  // Two-byte letters: seven of them and the ellipsis make eight.
  launcher_job_shorten("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", fits_code_points,
                       &limit, out, sizeof out);
  // Nine letters went in; keeping eight would make nine with the ellipsis, so the cut falls after
  // the seventh, on a letter's end and not between its two bytes.
  EXPECT_STREQ(out, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x80\xA6");
  limit = 0;  // nothing fits: the ellipsis alone
  launcher_job_shorten("abc", fits_code_points, &limit, out, sizeof out);
  // Even the ellipsis is over a limit of 0, so it is the least that a shortened text comes down
  // to, not an empty string.
  EXPECT_STREQ(out, "\xE2\x80\xA6");
}

}  // namespace
