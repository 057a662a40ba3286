// The run after a checked ROM: the window and renderer, the sound device, the
// machine with its battery RAM, the frame loop with hotkeys, pacing and
// diagnostics, and the shutdown in reverse order. host_run_session (declared
// in host_entry.h) is the entry; the pieces below are shared by the files of
// the run (host_run*.cpp).
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "host/host_run_config.h"
#include "host/host_run_pacer.h"

struct HostStartup;
struct HostOptions;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

// Everything the loop and the shutdown share.
struct HostRun {
  HostStartup* startup;
  const HostOptions* options;
  int32_t benchmark;    // --benchmark N
  int32_t timed;        // --benchmark or --measure-runtime
  uint32_t frame_limit;  // 0 = none
  int32_t gl_path;
  int32_t has_view_mod;
  char title[256];         // the window's own title
  uint64_t notice_until;   // SDL ticks when a title notice ends; 0 = none
  SDL_Window* window;
  SDL_Renderer* renderer;
  SDL_Texture* texture;
  DebugIni debug_ini;
  double target_rate;
  HostPacer pacer;
  int32_t digest_every;  // TRALVEN_RB_DIGEST_EVERY
  FILE* framelog;
  // Timed-run start values.
  uint64_t start_counter;
  double start_cpu_seconds;
  uint64_t start_cpu_cycles;
  // Loop state.
  uint32_t frames;
  uint32_t fm_output_frames;  // frames whose FM output carried sound
  int32_t running;
};

// ---- machine side (host_run_machine.cpp) ----------------------------------------

// machine_init, glue_init with the image, the sound chips, the colour model
// and the battery RAM (header window, then the game spec's range, then the
// .srm file). 1 when the machine runs; 0 after a message when it cannot.
int host_run_machine_init(const uint8_t* rom, size_t size, const char* rom_path);
// The frame loop's per-frame diagnostics after a tick.
void host_run_gameplay_count();  // the 50-gameplay-frames RAM dump
void host_run_frame_log(FILE* file, uint32_t frame_index);
void host_run_chip_traces(const HostOptions* o, uint32_t frame_index);
// F12: the chip-write ring and the sound trace.
void host_run_f12_dump();
// The game-mode byte for --hash-on-mode; -1 when the profile names none.
int host_run_game_mode();
// The machine digest and the audio digest (fm, psg, evq sub-digests) of the
// benchmark line.
uint64_t host_run_digests(uint64_t* audio_hash);
// The --exec-coverage-out file.
void host_run_exec_coverage(const char* path);
// The yield-log file handed to the scheduler (null closes it).
void host_run_set_yield_log(FILE* file);
// Takes the file back from the scheduler (null when none) for closing.
FILE* host_run_take_yield_log();
// The scheduler's pacing mode.
uint32_t host_run_pacing_mode();
void host_run_set_pacing_mode(uint32_t mode);

// ---- the loop (host_run_loop.cpp) ------------------------------------------------

// One SDL event: the frontend or the pads, the software menu, and the host
// hotkeys (slots, fullscreen, F12 dump); F7 and F8 set *picker_pending to 2
// (slot page) or 1 (rewind strip) for the loop to serve.
void host_run_handle_event(HostRun* run, const SDL_Event* event, int* picker_pending);
// Runs frames until a quit, a stopped tick or the frame limit.
void host_run_loop(HostRun* run);
