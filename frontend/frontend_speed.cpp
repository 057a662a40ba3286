// Game speed, sound at other speeds and the tick-rate display
// (see frontend_speed.h).
#include "frontend/frontend_speed.h"

#include <algorithm>
#include <chrono>

namespace {

FrontendSpeedState g_speed;

constexpr double kDefaultFramesPerSecond = 60.0;

}  // namespace

FrontendSpeedState* frontend_speed_state() { return &g_speed; }

void frontend_speed_reset(FrontendSpeedState* state) {
  if (state) *state = FrontendSpeedState{};
}

int32_t frontend_speed_effective(const FrontendSpeedState& state, const RuntimePrefs& prefs) {
  int32_t speed = state.base_speed_percent > 0 ? state.base_speed_percent : 100;
  // A toggle or hold speed below the base leaves the base: they only speed up.
  if (state.max_speed_on) speed = std::max(speed, prefs.speed_max_percent);
  if (state.fast_forward_held) speed = std::max(speed, prefs.speed_fast_forward_percent);
  return speed;
}

double frontend_speed_target_fps(const FrontendSpeedState& state, const RuntimePrefs& prefs) {
  const int32_t speed = frontend_speed_effective(state, prefs);
  if (speed == kSpeedUnlimited) return 0.0;
  const double fps =
      state.frames_per_second > 0.0 ? state.frames_per_second : kDefaultFramesPerSecond;
  return fps * double(speed) / 100.0;
}

int frontend_speed_audio_wanted(const FrontendSpeedState& state, const RuntimePrefs& prefs) {
  if (prefs.audio_muted) return 0;
  const int32_t speed = frontend_speed_effective(state, prefs);
  if (speed == 100) return 1;
  if (prefs.audio_fast_forward == kAudioFastForwardMute) return 0;
  // Unpaced, the device could never keep up: silence rather than stutter.
  if (speed > 100) return speed != kSpeedUnlimited ? 1 : 0;
  // Slowed down, only Normal Pitch has something sensible to play.
  return prefs.audio_fast_forward == kAudioFastForwardNormalPitch ? 1 : 0;
}

int frontend_speed_audio_running(FrontendSpeedState* state, const RuntimePrefs& prefs) {
  if (!state) return 0;
  const int running = frontend_speed_audio_wanted(*state, prefs);
  if (state->set_audio_running && running != state->audio_running_last) {
    state->set_audio_running(running);
    state->audio_running_last = running;
  }
  return running;
}

void frontend_speed_count_tick(FrontendSpeedState* state, uint64_t now_ms) {
  if (!state) return;
  ++state->fps_ticks;
  // A clock that went backwards starts a fresh window instead of a bogus rate.
  if (!state->fps_window_open || now_ms < state->fps_window_start_ms) {
    state->fps_window_open = true;
    state->fps_window_start_ms = now_ms;
    state->fps_ticks = 1;
    return;
  }
  const uint64_t elapsed = now_ms - state->fps_window_start_ms;
  if (elapsed > kSpeedFpsWindowMs) {
    state->game_fps = double(state->fps_ticks) * 1000.0 / double(elapsed);
    state->fps_window_start_ms = now_ms;
    state->fps_ticks = 0;
  }
}

void frontend_speed_fps_hold(FrontendSpeedState* state) {
  if (state) state->fps_window_open = false;
}

void frontend_speed_audio_hook(FrontendSpeedState* state, const RuntimePrefs& prefs, int flags,
                               FmFrame* fm, size_t* fm_count, int16_t* psg, size_t* psg_count,
                               uint64_t now_ms) {
  if (!state) return;
  frontend_speed_count_tick(state, now_ms);
  const size_t nfm = (fm && fm_count) ? *fm_count : 0;
  const size_t npsg = (psg && psg_count) ? *psg_count : 0;

  if (flags & kSpeedTickRewindEmpty) {
    // The oldest state was loaded again: a repeated tick would buzz.
    std::fill(fm, fm + nfm, FmFrame{0, 0});
    std::fill(psg, psg + npsg, int16_t(0));
    return;
  }
  if (flags & kSpeedTickRewound) {
    // The picture runs backwards, so does the sound.
    std::reverse(fm, fm + nfm);
    std::reverse(psg, psg + npsg);
    return;
  }
  const int32_t speed = frontend_speed_effective(*state, prefs);
  if (speed <= 100 || speed == kSpeedUnlimited ||
      prefs.audio_fast_forward != kAudioFastForwardSpedUp) {
    // Normal Pitch passes everything on; the sound path drops what cannot be
    // played in time.
    return;
  }
  const double factor = double(speed) / 100.0;
  if (nfm) *fm_count = audio_decimate(reinterpret_cast<int16_t*>(fm), nfm, 2, factor);
  if (npsg) *psg_count = audio_decimate(psg, npsg, 1, factor);
}

size_t audio_decimate(int16_t* samples, size_t count, int channels, double factor) {
  // !(factor > 1) also refuses NaN.
  if (!samples || count == 0 || channels <= 0 || !(factor > 1.0)) return count;
  const size_t n = size_t(double(count) / factor);
  const size_t ch = size_t(channels);
  // Ascending order keeps the copy in place: the source index floor(i x
  // factor) is never below the destination index i.
  for (size_t i = 0; i < n; ++i) {
    size_t src = size_t(double(i) * factor);
    if (src >= count) src = count - 1;  // guard against rounding at the end
    if (src == i) continue;
    for (size_t c = 0; c < ch; ++c) samples[i * ch + c] = samples[src * ch + c];
  }
  return n;
}

uint64_t frontend_speed_now_ms() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

int32_t frontend_effective_speed_percent() {
  return frontend_speed_effective(g_speed, *runtime_prefs());
}
