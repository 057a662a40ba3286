// Rewind steps, preemptive frames and rewind capture.
#include "frontend/frontend_rewind.h"

#include <cstdio>
#include <cstring>

#include "frontend/frontend_shell.h"
#include "frontend/runtime_prefs.h"
#include "frontend/shortcut_bindings.h"
#include "host/host_tick.h"
#include "host/rb_state.h"

namespace {

// Applies only while paused: rewind_step stamps the time and frontend_rewind_step waits this long,
// about 62 steps a second.
constexpr uint64_t kRewindStepMs = 16;
// Bounds the cost of an input change: at most four ticks are run again.
constexpr int32_t kPreemptMax = 4;

// The last refused buffer, so a retry each tick does not repeat its line.
size_t g_refused_image = 0;
int32_t g_refused_mb = 0;

uint64_t now_ms() { return frontend_now_us() / 1000; }

bool rewind_held() { return shortcut_held_rewind(*shortcut_held_state()); }

// Only these three members count as a change; a difference elsewhere in InputState causes no
// replay.
bool input_changed(const InputState& a, const InputState& b) {
  return std::memcmp(a.buttons, b.buttons, sizeof a.buttons) != 0 ||
         std::memcmp(a.six_button, b.six_button, sizeof a.six_button) != 0 || a.active_mask != b.active_mask;
}

// Step 5: -1 when the tick goes on to the preemptive frames and the capture.
int rewind_step(FrontendState& s, const RuntimePrefs& p) {
  if (!p.emulation_rewind) {
    if (s.rewind) frontend_rewind_reset();
    s.rewind_notice = 0;
    return -1;
  }
  if (!s.rewind || !rewind_held()) {
    s.rewind_notice = 0;
    return -1;
  }
  const uint8_t* image = nullptr;
  // A false return with an image set means the buffer has run out and hands back its oldest state,
  // which becomes notice 2 below.
  bool popped = rewind_buffer_pop(s.rewind, &image);
  if (!image) {
    s.rewind_notice = 0;
    return -1;
  }
  // The newest image is the state just before the last tick: loading it
  // would show the present picture again.
  if (popped && s.rewind_just_captured) popped = rewind_buffer_pop(s.rewind, &image);
  // Only the first step after a capture pops twice; later steps pop one state each.
  s.rewind_just_captured = false;
  const size_t n = rewind_image_to_blob(s.rewind_layout, image, s.rewind_blob.data(), s.rewind_blob.size());
  if (n == 0 || !rb_state_load(s.rewind_blob.data(), n)) {
    std::fprintf(stderr, "[REWIND] a kept state did not load; rewind buffer emptied\n");
    frontend_rewind_reset();
    // The same tick still reaches capture, which skips the granularity wait because the buffer is
    // gone and can start a new one.
    return -1;
  }
  // The ring holds states from before this jump. Replaying them on the next input change would
  // undo the rewind, so the ring has to fill again first.
  s.preempt_count = 0;
  if (s.paused) s.rewind_step_ms = now_ms();
  s.rewind_notice = popped ? 1 : 2;
  return s.rewind_notice;
}

// Step 6.
void preemptive_frames(FrontendState& s, const RuntimePrefs& p, const InputState* input) {
  const FrontendHost* host = frontend_host();
  int32_t n = runtime_prefs_preemptive_frames(p, host->default_preemptive_frames);
  // Forgetting the last input too keeps a later restart of the feature from comparing against a
  // stale one.
  if (!input || !host->run_tick || n < 1) {
    s.preempt_ring.clear();
    s.last_input_valid = false;
    return;
  }
  if (n > kPreemptMax) n = kPreemptMax;
  const uint32_t size = uint32_t(n);
  if (s.preempt_ring.size() != size) {
    s.preempt_ring.assign(size, FrontendPreemptEntry{});
    s.preempt_count = s.preempt_index = 0;
  }
  const bool changed = s.last_input_valid && input_changed(*input, s.last_input);
  // Stored even while the ring is still filling, so a change seen then is not replayed later.
  s.last_input = *input;
  s.last_input_valid = true;
  // Once the ring is full, preempt_index is both the next slot to write and the oldest state. With
  // n = 3 and index 1: load slot 1 and run, capture slot 2 and run, capture slot 0 and run. The
  // capture after this block then puts the present state in slot 1 and moves the index to 2.
  if (changed && s.preempt_count >= size) {
    // Back to the state of n ticks ago, then those n ticks again with the
    // new input, refilling the ring with the corrected states.
    const FrontendPreemptEntry& oldest = s.preempt_ring[s.preempt_index];
    bool ok = oldest.length != 0 && rb_state_load(oldest.bytes.data(), oldest.length) && host->run_tick(input);
    for (uint32_t i = (s.preempt_index + 1) % size; ok && i != s.preempt_index; i = (i + 1) % size)
      ok = frontend_capture_state(&s.preempt_ring[i]) && host->run_tick(input);
    ++s.preemptive_replays;
    // A replay that stopped midway leaves old and corrected states mixed, so none of them may be
    // used again.
    if (!ok) {
      s.preempt_count = 0;
      return;
    }
  }
  if (frontend_capture_state(&s.preempt_ring[s.preempt_index])) {
    if (s.preempt_count < size) ++s.preempt_count;
    s.preempt_index = (s.preempt_index + 1) % size;
  } else {
    s.preempt_count = 0;
  }
}

// Step 7.3: a buffer for this blob's layout; false when it cannot be made.
bool ensure_buffer(FrontendState& s, const RuntimePrefs& p, const uint8_t* blob, size_t length) {
  const size_t bytes = size_t(p.emulation_rewind_buffer_mb) * 1048576u;
  // A changed MB setting or a blob the layout no longer fits drops every kept state and starts
  // over.
  if (s.rewind && bytes == s.rewind_buffer_bytes && rewind_layout_fits(s.rewind_layout, blob, length)) return true;
  frontend_rewind_reset();
  RewindLayout layout{};
  if (!rewind_layout_compute(blob, length, &layout)) return false;
  s.rewind = rewind_buffer_create(layout.image_size, bytes);
  if (!s.rewind) {
    if (layout.image_size != g_refused_image || p.emulation_rewind_buffer_mb != g_refused_mb)
      std::fprintf(stderr, "[REWIND] Could not keep %zu-byte states in %d MB\n", layout.image_size,
                   int(p.emulation_rewind_buffer_mb));
    g_refused_image = layout.image_size;
    g_refused_mb = p.emulation_rewind_buffer_mb;
    return false;
  }
  // After a success the next refusal is printed again, even for the same sizes.
  g_refused_image = 0;
  g_refused_mb = 0;
  std::fprintf(stderr, "[REWIND] %zu-byte states (%zu sections) in %d MB\n", layout.image_size,
               size_t(layout.section_count), int(p.emulation_rewind_buffer_mb));
  s.rewind_layout = layout;
  s.rewind_image_size = layout.image_size;
  s.rewind_buffer_bytes = bytes;
  // Rewind steps rebuild blobs in place: room for the largest the layout gives.
  const size_t bound = rewind_layout_blob_bound(layout);
  // The blob argument may point into this very vector, so it must not be used after the resize.
  if (s.rewind_blob.size() < bound) s.rewind_blob.resize(bound);
  return true;
}

void capture(FrontendState& s, const RuntimePrefs& p) {
  s.rewind_just_captured = false;
  if (!p.emulation_rewind) {
    if (s.rewind) frontend_rewind_reset();
    return;
  }
  // With a granularity of 3 the counter goes 0, 1, 2 and the third tick captures. Without a buffer
  // there is no wait.
  if (s.rewind && s.rewind_tick_count + 1 < p.emulation_rewind_granularity) {
    ++s.rewind_tick_count;
    return;
  }
  s.rewind_tick_count = 0;
  const size_t need = rb_state_size();
  // The spare quarter keeps a slowly growing state from forcing a resize at every capture.
  if (s.rewind_blob.size() < need) s.rewind_blob.resize(need + need / 4);
  const size_t length = rb_state_save(s.rewind_blob.data(), s.rewind_blob.size());
  if (!rewind_blob_check(s.rewind_blob.data(), length, nullptr, nullptr)) return;
  if (!ensure_buffer(s, p, s.rewind_blob.data(), length)) return;
  // The blob's address is read again here because ensure_buffer may have moved it.
  rewind_image_write(s.rewind_layout, s.rewind_blob.data(), length, rewind_buffer_next_target(s.rewind));
  rewind_buffer_push(s.rewind);
  s.rewind_just_captured = true;
}

}  // namespace

// A rewind step returns before the capture, so loaded states are not pushed back and holding the
// action keeps going further back. The capture follows the preemptive frames so that it keeps the
// state corrected by a replay.
int frontend_rewind_before_tick(InputState* input) {
  FrontendState& s = *frontend_state();
  const RuntimePrefs& p = *runtime_prefs();
  const int stepped = rewind_step(s, p);
  if (stepped >= 0) return stepped;
  preemptive_frames(s, p, input);
  capture(s, p);
  return 0;
}

// Only answers the question; the pop and the new time stamp happen in rewind_step, in the tick the
// pause loop then lets through.
bool frontend_rewind_step() {
  const FrontendState& s = *frontend_state();
  if (!s.rewind || !rewind_buffer_has_current(s.rewind) || !rewind_held()) return false;
  return now_ms() - s.rewind_step_ms >= kRewindStepMs;
}

// Leaves rewind_blob alone, because ensure_buffer calls this while its blob argument still points
// there.
void frontend_rewind_reset() {
  FrontendState& s = *frontend_state();
  rewind_buffer_destroy(s.rewind);
  s.rewind = nullptr;
  s.rewind_layout = RewindLayout{};
  s.rewind_image_size = 0;
  s.rewind_buffer_bytes = 0;
  s.rewind_just_captured = false;
  s.rewind_notice = 0;
}

bool frontend_capture_state(FrontendPreemptEntry* entry) {
  const size_t need = rb_state_size();
  if (entry->bytes.size() < need) entry->bytes.resize(need + need / 4);
  // A failed save leaves length 0, which marks the entry empty for the replay.
  entry->length = rb_state_save(entry->bytes.data(), entry->bytes.size());
  return entry->length != 0;
}
