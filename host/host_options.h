// The command line: the options record, its parser with the error messages
// and exit codes of start-up, and the choice of where the ROM comes from.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_settings.h"

struct HostOptions {
  // Counts; 0 = not given.
  uint32_t max_frames;
  uint32_t measure_frames;
  uint32_t benchmark_frames;
  uint32_t hash_frames;
  uint32_t snd_dump_frame;
  uint32_t snd_dump_vint;
  uint32_t port;
  // Flags.
  int32_t runtime_uncapped;
  int32_t turbo;
  int32_t launcher;
  int32_t no_launcher;
  int32_t hash_on_mode;
  int32_t yield_log;
  double target_fps;  // 0 = not given
  // Texts; null = not given. They point into argv.
  const char* framelog;
  const char* mem_write_log;
  const char* wav;
  const char* pacing;
  const char* interlace_display;
  const char* input_script;
  const char* exec_coverage_out;
  const char* widescreen;
  const char* rom_path;  // the last argument not starting with '-'
  int32_t fast_forward_allowed;  // 1 except in a timed run
  // Requests the run's set-up carries out: the PSG divisor (--psg-vol-div) and
  // a fresh start of the evidence files (--fresh-evidence).
  int32_t psg_vol_div_given;
  int32_t psg_vol_div;
  int32_t fresh_evidence;
  // Test presses of player 1 (--script-start, --script-right); 0 = off.
  long script_start;
  long script_right;
};

// Zeroes the record; fast_forward_allowed = 1.
void host_options_init(HostOptions* o);

// Reads argv[1..] into o (initialise it first; yield_log may already be set
// from the environment). view_mod validates --widescreen and may be null.
// 1 when the program goes on; 0 after the error message, exit code 2.
int host_options_parse(int argc, char** argv, const HostViewMod* view_mod, HostOptions* o);

// The test presses the last parse found, for the tick's input.
long host_script_start();
long host_script_right();

// Where the ROM comes from.
enum HostRomSource {
  kRomFromPath = 0,       // the command-line path
  kRomFromDialog = 1,     // the file dialog
  kRomFromLauncher = 2,   // the launcher
  kRomFromMemory = 3,     // rom-<id>.cfg when it names a readable file, else the launcher
};

// env_launcher: TRALVEN_LAUNCHER set; env_no_launcher: TRALVEN_NO_LAUNCHER
// set; skip_launcher: the settings' skip-launcher flag.
HostRomSource host_choose_rom_source(const HostOptions* o, int env_launcher, int env_no_launcher,
                                     int skip_launcher);

// After a wrong ROM: whether the "Wrong ROM" box is shown (an interactive
// run: no timed, benchmark, hash or scripted run, neither TRALVEN_NO_LAUNCHER
// nor TRALVEN_HIDDEN_WINDOW).
int host_wrong_rom_box_wanted(const HostOptions* o, int env_no_launcher, int env_hidden_window);
// Whether a copy started with the same command line, TRALVEN_LAUNCHER set and
// TRALVEN_NO_LAUNCHER removed would show the launcher rather than load the
// same file again.
int host_relaunch_shows_launcher(const HostOptions* o);

// The command line of the copy "Return to launcher" starts (with
// TRALVEN_LAUNCHER set): argv0, the options of o that shape a session without
// choosing what runs (--widescreen, --pacing, --interlace-display,
// --psg-vol-div, --yield-log) and rom_path (the ROM this run loaded, so the
// launcher has it chosen; "./" in front when it starts with '-'). Timed,
// benchmark, scripted, recording and diagnostic-output options and
// --no-launcher are left out: each would skip the launcher or overwrite this
// run's files.
std::vector<std::string> host_relaunch_arguments(const HostOptions* o, const char* argv0, const char* rom_path);
