// Game speed and what the sound does at other speeds.
//
// A base speed, the fast-forward toggle (toggle_max_speed) and the
// fast-forward hold combine into one effective speed in percent. The host
// paces its frame loop to the target rate derived from it (0 = unpaced), the
// sound device runs or pauses by the speed and audio.fast_forward, and each
// tick's audio is passed on, silenced (rewind ran out), reversed (a rewind
// step) or thinned (Sped Up). The same per-tick call measures the game's
// ticks per second for the overlays.
//
// FrontendSpeedState holds only what this concern needs; the frontend shell
// keeps one instance (frontend_speed_state()) and wraps the host-facing
// entries frontend_audio_hook, frontend_audio_running and frontend_target_fps
// around the functions below, gated by its own initialised flag. The
// settings (audio.muted, audio.fast_forward, speed.max_percent,
// speed.fast_forward_percent) are read from RuntimePrefs.
//
// Everything here runs on the main thread. The per-tick audio path works in
// place in the host's buffers: no allocation, no lock, no logging.
#pragma once
#include <cstddef>
#include <cstdint>

#include "chips/fm.h"
#include "frontend/runtime_prefs.h"

// Flags of frontend_before_tick as the audio hook reads them.
constexpr int kSpeedTickRewound = 1;       // the tick rewound one step
constexpr int kSpeedTickRewindEmpty = 2;   // the rewind buffer ran out
// audio.fast_forward
constexpr int32_t kAudioFastForwardMute = 0;
constexpr int32_t kAudioFastForwardNormalPitch = 1;
constexpr int32_t kAudioFastForwardSpedUp = 2;
// The tick-rate display is recomputed once a window is longer than this.
constexpr uint64_t kSpeedFpsWindowMs = 499;

struct FrontendSpeedState {
  int32_t base_speed_percent = 100;  // 0 or less counts as 100; not persisted
  bool max_speed_on = false;         // toggle_max_speed
  bool fast_forward_held = false;    // the fast_forward hold
  int32_t audio_running_last = -1;   // last value reported to the host
  double frames_per_second = 0.0;    // host's nominal rate; 60 when not positive
  void (*set_audio_running)(int running) = nullptr;  // host callback; may be null
  // Measured ticks per second and the window it is measured over.
  double game_fps = 0.0;
  uint64_t fps_ticks = 0;
  uint64_t fps_window_start_ms = 0;
  bool fps_window_open = false;
};

// The frontend's one instance, and a reset to the start-up values (the host
// callback and rate included).
FrontendSpeedState* frontend_speed_state();
void frontend_speed_reset(FrontendSpeedState* state);

// Effective speed: the base, raised (never lowered) to speed.max_percent while
// the toggle is on and to speed.fast_forward_percent while the hold is held.
// kSpeedUnlimited means unpaced.
int32_t frontend_speed_effective(const FrontendSpeedState& state, const RuntimePrefs& prefs);
// Rate to pace to: host rate (60 when not positive) x speed / 100; 0 when
// the speed is unlimited.
double frontend_speed_target_fps(const FrontendSpeedState& state, const RuntimePrefs& prefs);
// Whether the sound device should run at the current speed (1 or 0), without
// telling the host.
int frontend_speed_audio_wanted(const FrontendSpeedState& state, const RuntimePrefs& prefs);
// The same, and the host's set_audio_running is called when the answer
// differs from the last one reported (always on the first call).
int frontend_speed_audio_running(FrontendSpeedState* state, const RuntimePrefs& prefs);

// Counts one tick for the tick-rate display at the monotonic time now_ms.
void frontend_speed_count_tick(FrontendSpeedState* state, uint64_t now_ms);
// The game is held (paused, or a menu holds it): the measuring window ends
// here, so the rate shown meanwhile stays the one measured while it ran, and
// the first window after the hold does not count the hold's time.
void frontend_speed_fps_hold(FrontendSpeedState* state);
// The per-tick audio treatment. flags: kSpeedTickRewindEmpty zeroes both
// buffers over their counts; else kSpeedTickRewound reverses both (whole FM
// frames, so left and right stay paired); else above 100% (not unlimited)
// with Sped Up both are thinned by speed / 100 and the counts updated. A null
// buffer or count pointer is skipped (a null count is count 0). Counts the
// tick first (frontend_speed_count_tick).
void frontend_speed_audio_hook(FrontendSpeedState* state, const RuntimePrefs& prefs, int flags,
                               FmFrame* fm, size_t* fm_count, int16_t* psg, size_t* psg_count,
                               uint64_t now_ms);

// Keeps every factor-th frame of channels interleaved 16-bit samples, in
// place: n = count / factor (truncated) frames, frame i taken from index
// floor(i x factor). Returns n; returns count unchanged when samples is null,
// count is 0, channels is not positive or factor is not above 1.
size_t audio_decimate(int16_t* samples, size_t count, int channels, double factor);

// Monotonic milliseconds for the tick-rate display.
uint64_t frontend_speed_now_ms();

// The effective speed of the frontend's instance and settings.
int32_t frontend_effective_speed_percent();
