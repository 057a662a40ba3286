// SDL sound device, per-frame flush and delivery rings (see audio_out.h).
#include "chips/audio_out.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "chips/audio_wav.h"
#include "chips/fm.h"

namespace {

constexpr double kPrerollMs = 200.0;
// Underruns right after start-up are expected (the device is still filling
// its own buffers); the first flushes are not watched.
constexpr uint32_t kWarmupFlushes = 30;

struct AudioOut {
  SDL_AudioDeviceID dev = 0;
  int bridge_up = 0;  // written under the device lock; read by the callback
  int running = 0;
  int device_rate = 0;
  RabBridge bridge{};
  int volume = 256;  // 0..256
  int psg_divisor = kAudioDefaultPsgDivisor;
  int conceal = 1;
  int16_t mix[kAudioMixFrames * 2]{};
  uint64_t perf_freq = 0;
  uint64_t prev_counter = 0;  // 0 = no realtime flush yet
  uint64_t seen_underruns = 0;
  AudioFlushStats stats{0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu};
  AudioDepthSample depth[kAudioDepthRingSize]{};
  uint32_t depth_count = 0;
  AudioDeliveryEvent events[kAudioEventRingSize]{};
  uint32_t event_count = 0;
  AudioOutputTap tap = nullptr;
  void* tap_user = nullptr;
};

AudioOut g;

struct DeviceLock {
  DeviceLock() { SDL_LockAudioDevice(g.dev); }
  ~DeviceLock() { SDL_UnlockAudioDevice(g.dev); }
};

// Resets the bridge and what the flush remembers of it. Caller holds the lock.
void reset_locked() {
  rab_reset(&g.bridge);
  g.seen_underruns = 0;
  g.prev_counter = 0;
}

void record_event(uint32_t frame, uint32_t value, uint8_t kind) {
  AudioDeliveryEvent& e = g.events[g.event_count % kAudioEventRingSize];
  e.frame = frame;
  e.flush = g.stats.flushes;
  e.value = value;
  e.kind = kind;
  g.event_count += 1;
  if (g.event_count <= 20 || g.event_count % 100 == 0) {
    const bool under = kind == kAudioEventUnderrun;
    std::fprintf(stderr, "[AUDIO-DELIVERY] %s frame=%u flush=%u %s=%u (event %u)\n",
                 under ? "UNDERRUN" : "DROP", frame, g.stats.flushes, under ? "dt_us" : "queued", value,
                 g.event_count);
  }
}

uint32_t clamp_u32(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

}  // namespace

void audio_device_callback(void* /*user*/, uint8_t* stream, int length) {
  if (!stream || length <= 0) return;
  const int frames = length / 4;
  if (g.bridge_up && frames > 0) {
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    rab_pull(&g.bridge, out, static_cast<size_t>(frames));
    if (length > frames * 4) std::memset(stream + frames * 4, 0, static_cast<size_t>(length - frames * 4));
    if (g.tap) g.tap(g.tap_user, out, frames);
  } else {
    std::memset(stream, 0, static_cast<size_t>(length));
  }
}

int audio_open(int internal_rate) {
  if (g.dev) audio_close();
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = kAudioDeviceRate;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = kAudioDeviceFrames;
  want.callback = audio_device_callback;
  want.userdata = nullptr;
  SDL_AudioSpec have;
  SDL_zero(have);
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (dev == 0) {
    std::fprintf(stderr, "audio: SDL_OpenAudioDevice failed: %s\n", SDL_GetError());
    return -1;
  }
  // The device starts paused, so the callback does not run until the bridge
  // is built and bridge_up is set.
  RabConfig cfg;
  rab_config_default(&cfg);
  cfg.channels = 2;
  cfg.in_rate = internal_rate;
  cfg.out_rate = have.freq;
  cfg.preroll_ms = kPrerollMs;
  cfg.conceal = g.conceal;
  std::memset(&g.bridge, 0, sizeof(g.bridge));
  if (rab_build(&g.bridge, &cfg) != kRabOk) {
    std::fprintf(stderr, "audio: rab_init (DRC bridge) failed\n");
    SDL_CloseAudioDevice(dev);
    return -1;
  }
  g.dev = dev;
  g.device_rate = have.freq;
  {
    DeviceLock lock;
    g.bridge_up = 1;
  }
  g.running = 1;
  g.seen_underruns = 0;
  g.prev_counter = 0;
  g.perf_freq = SDL_GetPerformanceFrequency();
  g.stats.min_queued_ms = 0xFFFFFFFFu;
  SDL_PauseAudioDevice(dev, 0);
  std::fprintf(stderr, "[audio] DRC bridge: %d Hz internal -> %d Hz device (preroll %.0f ms, conceal %s)\n",
               internal_rate, have.freq, kPrerollMs, cfg.conceal ? "on" : "off");
  return 0;
}

void audio_close() {
  if (!g.dev) return;
  {
    DeviceLock lock;
    g.bridge_up = 0;
    g.tap = nullptr;
    g.tap_user = nullptr;
  }
  SDL_CloseAudioDevice(g.dev);
  rab_free(&g.bridge);
  g.running = 0;
  g.dev = 0;
  g.device_rate = 0;
}

int audio_is_open() { return g.dev ? 1 : 0; }

int audio_device_rate() { return g.device_rate; }

int audio_is_running() { return g.dev && g.running ? 1 : 0; }

void audio_set_running(int run) {
  run = run ? 1 : 0;
  if (!g.dev || g.running == run) return;
  if (run) {
    {
      DeviceLock lock;
      reset_locked();
    }
    g.running = 1;
    SDL_PauseAudioDevice(g.dev, 0);
  } else {
    SDL_PauseAudioDevice(g.dev, 1);
    {
      DeviceLock lock;
      reset_locked();
    }
    g.running = 0;
  }
}

void audio_reset() {
  if (!g.dev) return;
  DeviceLock lock;
  reset_locked();
}

int audio_set_volume(int percent) {
  percent = std::clamp(percent, 0, 100);
  g.volume = percent * 256 / 100;
  return 0;
}

int audio_volume_q8() { return g.volume; }

void audio_set_psg_divisor(int divisor) {
  if (divisor >= 1 && divisor <= 64) g.psg_divisor = divisor;
}

int audio_psg_divisor() { return g.psg_divisor; }

size_t audio_mix_tick(int16_t* out, const FmFrame* fm, size_t fm_count, const int16_t* psg, size_t psg_count,
                      int divisor) {
  if (!out || !psg || psg_count == 0) return 0;
  if (divisor < 1) divisor = 1;
  const size_t n = std::min(psg_count, kAudioMixFrames);
  if (fm && fm_count) {
    // The FM stream (about 889 frames a tick) is stretched over the PSG's
    // samples by repetition: frame f = i x fm_count / n, kept as a running
    // quotient and remainder.
    size_t f = 0, rem = 0;
    const size_t whole = fm_count / n, part = fm_count % n;
    for (size_t i = 0; i < n; ++i) {
      const int32_t p = psg[i] / divisor;
      const int32_t l = p + fm[f].left;
      const int32_t r = p + fm[f].right;
      out[2 * i] = static_cast<int16_t>(std::clamp(l, -32768, 32767));
      out[2 * i + 1] = static_cast<int16_t>(std::clamp(r, -32768, 32767));
      f += whole;
      rem += part;
      if (rem >= n) {
        rem -= n;
        f += 1;
      }
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      const int16_t p = static_cast<int16_t>(psg[i] / divisor);
      out[2 * i] = p;
      out[2 * i + 1] = p;
    }
  }
  return n;
}

void audio_apply_volume(int16_t* samples, size_t count, int volume_q8) {
  if (!samples || volume_q8 == 256) return;
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(volume_q8 * samples[i] / 256);
}

void audio_push_frame(uint32_t frame, int realtime, const FmFrame* fm, size_t fm_count, const int16_t* psg,
                      size_t psg_count) {
  if (!g.dev || !psg || psg_count == 0) return;
  const size_t n = std::min(psg_count, kAudioMixFrames);

  uint32_t queued_ms = 0;
  if (realtime) {
    const uint64_t now = SDL_GetPerformanceCounter();
    uint32_t dt_us = 0;
    if (g.prev_counter != 0 && g.perf_freq != 0 && now >= g.prev_counter) {
      const uint64_t d = now - g.prev_counter;
      dt_us = clamp_u32(d / g.perf_freq * 1000000ull + (d % g.perf_freq) * 1000000ull / g.perf_freq);
    }
    g.prev_counter = now;
    uint64_t underruns = 0;
    double depth = 0.0;
    {
      DeviceLock lock;
      depth = static_cast<double>(g.bridge.write_pos) - g.bridge.read_pos;
      underruns = g.bridge.stats.underruns;
    }
    const double ms = std::max(0.0, depth) * 1000.0 / g.bridge.cfg.in_rate + 0.5;
    queued_ms = clamp_u32(static_cast<uint64_t>(ms));
    g.depth[g.depth_count % kAudioDepthRingSize] = AudioDepthSample{frame, queued_ms, dt_us};
    g.depth_count += 1;
    if (g.stats.flushes >= kWarmupFlushes) {
      if (queued_ms < g.stats.min_queued_ms) g.stats.min_queued_ms = queued_ms;
      if (underruns != g.seen_underruns) {
        g.stats.underrun_events += 1;
        record_event(frame, dt_us, kAudioEventUnderrun);
      }
    }
    g.seen_underruns = underruns;
  }

  audio_mix_tick(g.mix, fm, fm_count, psg, n, g.psg_divisor);
  audio_wav_append(g.mix, n);  // captures before the volume
  audio_apply_volume(g.mix, n * 2, g.volume);

  if (!realtime) {
    g.stats.nonrealtime_flushes += 1;
  } else if (g.running && g.bridge_up) {
    uint64_t drops_before, drops_after;
    {
      DeviceLock lock;
      drops_before = g.bridge.stats.overflow_drops;
      rab_push(&g.bridge, g.mix, n);
      drops_after = g.bridge.stats.overflow_drops;
    }
    // A push that made the bridge discard frames lost audio: count the
    // flush as dropped.
    if (drops_after != drops_before) {
      g.stats.dropped_flushes += 1;
      record_event(frame, queued_ms, kAudioEventDrop);
    }
  }

  g.stats.fm_frames_total += fm_count;
  g.stats.psg_samples_total += n;
  g.stats.flushes += 1;
  g.stats.fm_frames_last = fm_count;
  g.stats.psg_samples_last = n;
}

void audio_get_flush_stats(AudioFlushStats* out) {
  if (out) *out = g.stats;
}

void audio_get_bridge_counts(uint64_t* pushed, uint64_t* drops) {
  uint64_t p = 0, d = 0;
  if (g.dev && g.bridge_up) {
    DeviceLock lock;
    p = g.bridge.stats.frames_pushed;
    d = g.bridge.stats.overflow_drops;
  }
  if (pushed) *pushed = p;
  if (drops) *drops = d;
}

void audio_get_bridge_stats(RabStats* out) {
  if (!out) return;
  std::memset(out, 0, sizeof(*out));
  if (g.dev && g.bridge_up) {
    DeviceLock lock;
    rab_get_stats(&g.bridge, out);
  }
}

uint32_t audio_queued_bytes() { return g.dev ? SDL_GetQueuedAudioSize(g.dev) : 0; }

int audio_copy_events(AudioDeliveryEvent* out, int n) {
  if (!out || n <= 0) return 0;
  const uint32_t have = std::min<uint32_t>(g.event_count, kAudioEventRingSize);
  const uint32_t take = std::min<uint32_t>(static_cast<uint32_t>(n), have);
  const uint32_t first = g.event_count - take;
  for (uint32_t k = 0; k < take; ++k) out[k] = g.events[(first + k) % kAudioEventRingSize];
  return static_cast<int>(take);
}

int audio_dump_delivery_rings(const char* path) {
  if (!path) return -1;
  FILE* f = std::fopen(path, "w");
  if (!f) return -1;
  const AudioFlushStats& s = g.stats;
  std::fprintf(f, "# audio delivery rings \xE2\x80\x94 queue depth at flush entry + anomaly events\n");
  std::fprintf(f, "# stats: flushes=%u dropped=%u turbo_dropped=%u underruns=%u min_queued=%u\n", s.flushes,
               s.dropped_flushes, s.nonrealtime_flushes, s.underrun_events, s.min_queued_ms);
  const uint32_t ev = std::min<uint32_t>(g.event_count, kAudioEventRingSize);
  std::fprintf(f, "# events (oldest first, ring holds last %u of %u total):\n", ev, g.event_count);
  for (uint32_t k = 0; k < ev; ++k) {
    const AudioDeliveryEvent& e = g.events[(g.event_count - ev + k) % kAudioEventRingSize];
    const bool under = e.kind == kAudioEventUnderrun;
    std::fprintf(f, "EVENT %s frame=%u flush=%u %s=%u\n", under ? "UNDERRUN" : "DROP", e.frame, e.flush,
                 under ? "dt_us" : "queued", e.value);
  }
  const uint32_t dn = std::min<uint32_t>(g.depth_count, kAudioDepthRingSize);
  std::fprintf(f, "# depth ring (oldest first, last %u of %u realtime flushes):\n", dn, g.depth_count);
  for (uint32_t k = 0; k < dn; ++k) {
    const AudioDepthSample& d = g.depth[(g.depth_count - dn + k) % kAudioDepthRingSize];
    std::fprintf(f, "DEPTH frame=%u queued=%u dt_us=%u\n", d.frame, d.queued_ms, d.dt_us);
  }
  const bool ok = !std::ferror(f);
  return (std::fclose(f) == 0 && ok) ? 0 : -1;
}

void audio_set_output_tap(AudioOutputTap tap, void* user) {
  if (g.dev) {
    DeviceLock lock;
    g.tap = tap;
    g.tap_user = user;
  } else {
    g.tap = tap;
    g.tap_user = user;
  }
}

void audio_test_set_conceal(int on) { g.conceal = on ? 1 : 0; }

void audio_test_reset_stats() {
  std::memset(&g.stats, 0, sizeof(g.stats));
  g.stats.min_queued_ms = 0xFFFFFFFFu;
  g.depth_count = 0;
  g.event_count = 0;
  std::memset(g.depth, 0, sizeof(g.depth));
  std::memset(g.events, 0, sizeof(g.events));
}
