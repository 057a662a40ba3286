// Save slots and restart of the in-game frontend. Ten slots, files
// "<stem>.state<N>" (N = 1..10) in the state folder, written and read
// through the host's save_state_file / load_state_file callbacks, so the
// file format is the host's. A save the host cannot take at the moment
// (answer 2) is retried once per tick for 120 ticks, then reported with the
// host's refusal text after a last call with a null path that lets the host
// drop its hold. Restart goes back to the power-on state captured by
// frontend_set_rate. Main thread only.
#pragma once
#include <string>

constexpr int kFrontendSlotCount = 10;
constexpr int kFrontendSaveRetryTicks = 120;

// The slot file's full path for an index (below 0 counts as slot 1, above 9
// as slot 10).
std::string frontend_slot_path(int index);
void frontend_slot_save(int index);
// Retries a deferred save (first thing in every frontend_before_tick).
void frontend_pending_slot_save();
void frontend_slot_load(int index);
bool frontend_slot_exists(int index);
// "State slot: N (saved Mon DD HH:MM)", "... (empty)" or "State slot: N".
std::string frontend_slot_label(int index);
// Selects index wrapped into 0..9, saves the prefs, posts the label.
void frontend_slot_select(int index);
// Removes the slot's file; status_text says "Delete slot N succeeded", or
// "... failed: slot file does not exist" when nothing was removed.
void frontend_slot_delete(int index);
// A requested restart, run at the start of frontend_before_tick.
void frontend_restart_if_requested();
// After any successful state load: audio cleared, the host told, and while
// paused one tick let through so the loaded state is shown.
void frontend_after_state_load();
// The same function under the name other callers know it by.
inline constexpr auto& frontend_state_loaded = frontend_after_state_load;
