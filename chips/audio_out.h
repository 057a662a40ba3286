// The host-facing end of the sound path: the SDL sound device (48 kHz,
// signed 16-bit stereo, 1024-frame buffer) with the one DRC bridge in front
// of it, the per-frame flush that mixes a tick's FM frames and PSG samples
// at the PSG rate, and the delivery statistics and rings behind the
// benchmark line and the delivery dump.
//
// Threads: the device callback runs on SDL's audio thread and touches only
// the bridge. Everything else here is main-thread only, and every main-thread
// access to the bridge holds SDL_LockAudioDevice.
#pragma once
#include <cstddef>
#include <cstdint>

#include "chips/rab.h"

struct FmFrame;  // chips/fm.h: signed 16-bit left, then right

constexpr int kAudioInternalRate = 223721;  // the PSG's sample rate
constexpr int kAudioDeviceRate = 48000;
constexpr int kAudioDeviceFrames = 1024;
constexpr size_t kAudioMixFrames = 16384;   // PSG samples taken per flush, at most
constexpr int kAudioDefaultPsgDivisor = 8;
constexpr int kAudioDepthRingSize = 4096;
constexpr int kAudioEventRingSize = 256;

struct AudioFlushStats {
  uint64_t fm_frames_last;       // FM frames of the last flush
  uint64_t psg_samples_last;     // PSG samples of the last flush (after the cut)
  uint64_t fm_frames_total;
  uint64_t psg_samples_total;
  uint32_t flushes;
  uint32_t dropped_flushes;      // realtime flushes whose push overflowed the bridge
  uint32_t nonrealtime_flushes;  // mixed (and captured) but not played
  uint32_t underrun_events;
  uint32_t min_queued_ms;        // 0xFFFFFFFF until measured
};

struct AudioDepthSample {
  uint32_t frame;
  uint32_t queued_ms;
  uint32_t dt_us;  // since the previous realtime flush
};

enum : uint8_t { kAudioEventUnderrun = 0, kAudioEventDrop = 1 };

struct AudioDeliveryEvent {
  uint32_t frame;
  uint32_t flush;
  uint32_t value;  // underrun: dt_us; drop: queued ms at the flush
  uint8_t kind;
};

// Opens the default output device and builds the bridge from internal_rate
// to the device's rate. 0, or -1 (with a message) when the device or the
// bridge cannot be had; the module then stays closed.
int audio_open(int internal_rate);
void audio_close();
int audio_is_open();
// The obtained device rate (0 while closed).
int audio_device_rate();

// Pause (0) or run (non-zero). Either change empties the bridge, so playback
// restarts with the preroll and a fade-in.
void audio_set_running(int run);
// 1 while the device plays (open and not paused).
int audio_is_running();
// Empties the bridge (after a state load, by the slot picker).
void audio_reset();
// 0..100 percent (clamped), stored as percent x 256 / 100. Returns 0.
int audio_set_volume(int percent);
int audio_volume_q8();
// 1..64; other values are ignored.
void audio_set_psg_divisor(int divisor);
int audio_psg_divisor();

// The per-frame flush: mixes the tick's FM frames and PSG samples, captures
// to WAV when a capture runs, applies the volume and, for a realtime flush
// while running, pushes into the bridge. FM may be null or empty.
void audio_push_frame(uint32_t frame, int realtime, const FmFrame* fm, size_t fm_count, const int16_t* psg,
                      size_t psg_count);

void audio_get_flush_stats(AudioFlushStats* out);
// Frames pushed into and overflow drops of the bridge (0, 0 while closed).
void audio_get_bridge_counts(uint64_t* pushed, uint64_t* drops);
// All bridge counters (zeroed while closed).
void audio_get_bridge_stats(RabStats* out);
uint32_t audio_queued_bytes();
// The newest min(n, events, 256) events, oldest first; returns how many.
int audio_copy_events(AudioDeliveryEvent* out, int n);
// The depth ring and the events as text. 0, or -1 when the file cannot be
// opened or written.
int audio_dump_delivery_rings(const char* path);

// The device callback (SDL_AudioCallback).
void audio_device_callback(void* user, uint8_t* stream, int length);

// Mixing at the PSG rate, exposed for tests and benchmarks: n = min(psg
// count, 16384) frames into out (2n samples); each PSG sample divided by the
// divisor, each FM frame repeated over the PSG samples it spans. Returns n.
size_t audio_mix_tick(int16_t* out, const FmFrame* fm, size_t fm_count, const int16_t* psg, size_t psg_count,
                      int divisor);
// Scales interleaved samples by volume / 256 (0..256), truncating toward 0.
void audio_apply_volume(int16_t* samples, size_t count, int volume_q8);

// Diagnostics: a function that sees every buffer the callback delivered
// (called on the audio thread, inside the device lock). Null removes it.
typedef void (*AudioOutputTap)(void* user, const int16_t* frames, int count);
void audio_set_output_tap(AudioOutputTap tap, void* user);

// Test hooks: concealment for the next audio_open (the device default is
// on); clearing the run-long statistics and rings.
void audio_test_set_conceal(int on);
void audio_test_reset_stats();
