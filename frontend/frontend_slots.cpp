// Save slots and restart.
#include "frontend/frontend_slots.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "frontend/frontend_notice.h"
#include "frontend/frontend_script.h"
#include "frontend/frontend_shell.h"
#include "frontend/runtime_prefs.h"
#include "host/rb_state.h"
#include "shaders/shader_chain.h"
#include "platform/dirs.h"

namespace {

// Maps a slot index to a state file and runs save, load, delete and select on it, putting the
// outcome in status_text. A save calls the host at once; when the host answers 2, the index is
// parked in pending_slot and frontend_pending_slot_save asks again on later calls until it gets
// another answer or runs out of tries. Both routes report a finished attempt through report_save.
// Loading a slot and restarting meet in frontend_after_state_load, which drops what was recorded
// before the load. Indices outside the range are clamped: -3 gives slot 1 and 12 gives slot 10.
int slot_number(int index) { return index < 0 ? 1 : (index > 9 ? 10 : index + 1); }

// The buffer cuts the result at 127 bytes, so callers append paths to the returned string instead
// of passing them through here.
std::string text_n(const char* before, int n, const char* after) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%s%d%s", before, n, after);
  return buffer;
}

unsigned long long script_tick() { return (unsigned long long)frontend_script()->tick; }

// Only answer 1 counts as success. The success notice follows the notify_save_load preference,
// while a failure passes true whatever the preference says.
void report_save(int index, int answer, bool deferred) {
  FrontendState& s = *frontend_state();
  const int n = slot_number(index);
  const std::string path = frontend_slot_path(index);
  if (answer == 1) {
    s.status_text = text_n("Save slot ", n, " succeeded: ") + path;
    std::fprintf(stderr, "[frontend] state slot %d saved before tick %llu\n", n, script_tick());
    frontend_notice(text_n("Saved state to slot ", n, ".").c_str(), runtime_prefs()->notify_save_load);
    return;
  }
  const std::string failed = text_n("Failed to save state to slot ", n, ".");
  s.status_text = deferred ? failed : text_n("Save slot ", n, " failed: ") + path;
  frontend_notice(failed.c_str(), true);
}

}  // namespace

// Saving, loading, deleting and labelling all take their path from here, so an index names the
// same file in each of them.
std::string frontend_slot_path(int index) {
  char name[96];
  std::snprintf(name, sizeof name, "%s.state%d", frontend_state()->state_stem.c_str(), slot_number(index));
  std::string path = state_file_path_string(name);
  if (path.size() > 1151) path.resize(1151);
  return path;
}

void frontend_slot_save(int index) {
  FrontendState& s = *frontend_state();
  const FrontendHost* host = frontend_host();
  const std::string path = frontend_slot_path(index);
  // A host without the callback counts as answer 0, which is reported as a failure at once instead
  // of being retried.
  const int answer = host->save_state_file ? host->save_state_file(path.c_str()) : 0;
  if (answer == 2) {
    // Not at a point where the host can take a state: try again each tick.
    s.pending_slot = index;
    // The count starts over for each deferred save, so a newly parked slot gets the full number of
    // tries.
    s.pending_save_retries = 0;
    return;
  }
  report_save(index, answer == 1 ? 1 : 0, false);
}

void frontend_pending_slot_save() {
  FrontendState& s = *frontend_state();
  // A negative pending_slot means that no save is waiting.
  if (s.pending_slot < 0) return;
  const FrontendHost* host = frontend_host();
  const int index = s.pending_slot;
  const std::string path = frontend_slot_path(index);
  const int answer = host->save_state_file ? host->save_state_file(path.c_str()) : 0;
  if (answer == 2) {
    // With a limit of 120, refusals 1 to 119 return here and the 120th goes on to give up.
    if (++s.pending_save_retries < kFrontendSaveRetryTicks) return;
    // Answer 2 can only have come from the callback itself, so it needs no null check here.
    host->save_state_file(nullptr);  // lets the host drop the hold it keeps for the save
    s.pending_slot = -1;
    const std::string text = host->save_refused_text
                                 ? std::string(host->save_refused_text)
                                 : text_n("Failed to save state to slot ", slot_number(index), ".");
    s.status_text = text;
    frontend_notice(text.c_str(), true);
    // A scripted run has no screen to read: it learns here why no file came.
    std::fprintf(stderr, "[frontend] %s\n", text.c_str());
    return;
  }
  // Any answer but 2 ends the wait, whether the save worked or not.
  s.pending_slot = -1;
  report_save(index, answer == 1 ? 1 : 0, true);
}

bool frontend_slot_exists(int index) {
  struct stat st;
  // lstat looks at the entry itself, so a link whose target is gone still counts as an existing
  // slot.
  return ::lstat(frontend_slot_path(index).c_str(), &st) == 0;
}

void frontend_slot_load(int index) {
  FrontendState& s = *frontend_state();
  const FrontendHost* host = frontend_host();
  const int n = slot_number(index);
  const std::string path = frontend_slot_path(index);
  if (!frontend_slot_exists(index)) {
    s.status_text = text_n("Load slot ", n, " failed: Slot is empty");
    frontend_notice(text_n("State slot ", n, " is empty.").c_str(), true);
    return;
  }
  const bool ok = host->load_state_file && host->load_state_file(path.c_str()) != 0;
  if (!ok) {
    s.status_text = text_n("Load slot ", n, " failed: ") + path;
    frontend_notice(text_n("Failed to load state from slot ", n, ".").c_str(), true);
    return;
  }
  // Reached only after a successful load; a failed one leaves the rewind and audio state alone.
  frontend_after_state_load();
  std::fprintf(stderr, "[frontend] state slot %d loaded before tick %llu\n", n, script_tick());
  s.status_text = text_n("Load slot ", n, " succeeded: ") + path;
  frontend_notice(text_n("Loaded state from slot ", n, ".").c_str(), runtime_prefs()->notify_save_load);
}

std::string frontend_slot_label(int index) {
  const int n = slot_number(index);
  const std::string base = text_n("State slot: ", n, "");
  struct stat st;
  // stat follows links to get the target's time. If it fails although the entry exists, the label
  // carries neither a date nor "(empty)".
  if (::stat(frontend_slot_path(index).c_str(), &st) != 0) {
    return frontend_slot_exists(index) ? base : base + " (empty)";
  }
  std::tm local{};
  const time_t t = st.st_mtime;
  char when[64];
  if (!localtime_r(&t, &local) || std::strftime(when, sizeof when, "%b %d %H:%M", &local) == 0) return base;
  return base + " (saved " + when + ")";
}

void frontend_slot_select(int index) {
  FrontendState& s = *frontend_state();
  // The remainder of a negative number is negative in C++, hence the added count: -1 becomes 9
  // (slot 10), and 10 becomes 0 (slot 1).
  const int wrapped = ((index % kFrontendSlotCount) + kFrontendSlotCount) % kFrontendSlotCount;
  runtime_prefs()->savestate_slot = wrapped;
  s.status_text = text_n("Selected slot ", wrapped + 1, "");
  runtime_prefs_save();
  frontend_notice(frontend_slot_label(wrapped).c_str(), runtime_prefs()->notify_slot);
}

void frontend_slot_delete(int index) {
  const int n = slot_number(index);
  const bool removed = ::unlink(frontend_slot_path(index).c_str()) == 0;
  frontend_state()->status_text = text_n("Delete slot ", n, removed ? " succeeded" : " failed: slot file does not exist");
}

void frontend_restart_if_requested() {
  FrontendState& s = *frontend_state();
  if (!s.restart_requested) return;
  // Cleared before the load is tried, so a restart that fails is not repeated on every tick.
  s.restart_requested = false;
  if (s.power_on_state.empty() || !rb_state_load(s.power_on_state.data(), s.power_on_state.size())) return;
  frontend_after_state_load();
  s.status_text = "Restarted the game.";
  std::fprintf(stderr, "[frontend] Restarted the game\n");
}

void frontend_after_state_load() {
  FrontendState& s = *frontend_state();
  const FrontendHost* host = frontend_host();
  // The newest rewind image no longer lies just before the next tick, and
  // the preemptive ring refills from the loaded state. The chain's history
  // holds pictures from before the load.
  s.rewind_just_captured = false;
  s.preempt_count = 0;
  shader_chain_clear_history();
  if (host->clear_audio) host->clear_audio();
  if (host->after_state_load) host->after_state_load();
  // Counted up rather than set, so frame advances already waiting are kept.
  if (s.paused) ++s.frame_advance_count;
}
