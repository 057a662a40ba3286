// When the launcher may start the game: the system firmware ("BIOS") some
// platforms need, its verification through the product's check callback,
// the two firmware dialogs' state, and the predicates that gate PLAY,
// netplay, the first-run setup and the generate step.
//
// Every operation takes the model first and does nothing (or answers false)
// for a missing model.
#pragma once
#include <cstddef>
#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

// What the product's check answers about one firmware file; the launcher
// zero-fills it before the call.
struct LauncherFirmwareCheck {
  int32_t ok;             // the firmware can be used
  int32_t warning;        // the message is a warning
  char message[160];      // text to show, may be empty
  int32_t needs_rebuild;  // valid, but not compiled into the current build
};
// The descriptor's firmware_probe: path (empty: the open firmware that ships
// with the product) and the record; 0 when the check could not run.
using LauncherFirmwareCheckFn = int (*)(const char* path, LauncherFirmwareCheck* out);

// Texts naming the open firmware the product ships.
extern const char* const kOpenFirmwareName;

void launcher_verify_firmware(LauncherModel* m);
void launcher_set_firmware_path(LauncherModel* m, const char* path);
// A user's choice; an empty path chooses the open firmware.
void launcher_choose_firmware(LauncherModel* m, const char* path);
void launcher_close_firmware_switch(LauncherModel* m);
void launcher_ask_bios_not_ready(LauncherModel* m);
void launcher_not_ready_use_open_firmware(LauncherModel* m);
void launcher_not_ready_cancel(LauncherModel* m);

bool launcher_can_play(const LauncherModel* m);
// Whether the chosen game file is larger than the host can load (a
// single-file product whose descriptor names a largest size), and the words
// the game card and PLAY's tooltip both give for it ("ROM too large for this
// game", with the media label).
bool launcher_game_too_large(const LauncherModel* m);
void launcher_too_large_text(const LauncherModel* m, char* out, size_t size);
bool launcher_play_needs_bios_choice(const LauncherModel* m);
bool launcher_netplay_ready(const LauncherModel* m);
bool launcher_setup_can_continue(const LauncherModel* m);
bool launcher_generate_offered(const LauncherModel* m);
bool launcher_firmware_needs_rebuild(const LauncherModel* m);
// Why generating is not possible now; null when nothing stands in the way
// (or the rebuild question does not arise).
const char* launcher_generate_blocker(const LauncherModel* m);
bool launcher_generate_allowed(const LauncherModel* m);

// Whether the profile is a disc set, and the disc verdict (0 not
// recognised, 1 verified, 2 verified with warnings, 3 failed).
bool launcher_is_disc_platform(const LauncherModel* m);
int launcher_disc_verdict(const LauncherModel* m);
