// The game file: choosing it, identifying it against the descriptor's
// digests, the disc-set form (up to eight discs, finding a set's other discs
// by name), and the one-line media config files the host reads back.
#pragma once
#include <cstdint>

#include "launcher/launcher_patch.h"

struct LauncherModel;

// Largest file the launcher reads to identify, the largest image it could
// patch or run; bigger files keep their size text and no verdict.
constexpr uint64_t kLauncherMediaMaxBytes = kPatchMaxImageBytes;

// Makes path the game file and identifies it. A side file (".sbi") is
// resolved against the current game instead; a path of 512 characters or
// more is refused (logged) and the previous choice kept.
void launcher_select_media(LauncherModel* m, const char* path);

int launcher_disc_count(const LauncherModel* m);
int launcher_disc_index(const LauncherModel* m);
int launcher_disc_number(const LauncherModel* m, int i);
const char* launcher_disc_label(LauncherModel* m, int i);
const char* launcher_disc_path(const LauncherModel* m, int i);
const char* launcher_disc_file_name(const LauncherModel* m, int i);
bool launcher_disc_exists(const LauncherModel* m, int i);
int launcher_discs_present(const LauncherModel* m);
void launcher_select_disc(LauncherModel* m, int i);
void launcher_set_disc_path(LauncherModel* m, int i, const char* path);
// Fills missing discs of a set from the first existing disc's name ("Disc 1"
// becomes "Disc 2", also "CD", with or without the space). How many found.
int launcher_locate_disc_set(LauncherModel* m);
// Writes rom.cfg, disc.cfg and bios.cfg (removing those without a text) in
// the working folder, beside the executable and beside a built program, and
// tells the host through its media callbacks.
void launcher_save_media_cfg(LauncherModel* m);

// The text after the last "/" or "\".
const char* launcher_path_file_name(const char* path);
