/*
 * Runs one launcher session for the host: opens the window, builds the model from the host's
 * settings and descriptor, loads the bindings, runs the frame loop and turns its exit code into a
 * result. The model lives only as long as run_window, so what the host needs is copied into its
 * own settings block and path buffer before the return. The one thing kept longer is
 * g_restart_path, which run_window empties on entry and the host reads afterwards through
 * run_window_restart_path.
 */
#include "launcher/launcher_entry.h"

#include <cstdio>
#include <cstring>

#include "launcher/bindings/binds_dispatch.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_loop.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_save_page.h"
#include "launcher/launcher_texture.h"
#include "launcher/launcher_theme.h"

namespace {

char g_restart_path[512];

// A cut path would name some other file; hand back nothing instead.
void write_path(char* out, size_t size, const char* path) {
  const size_t n = std::strlen(path);
  // The terminator needs a byte too: a buffer of 260 takes a path of at most 259 characters.
  if (n + 1 > size) {
    std::fprintf(stderr, "[launcher] game path too long for the host's buffer (%zu characters, room for %zu); none handed back\n",
                 n, size - 1);
    out[0] = '\0';
    return;
  }
  std::memcpy(out, path, n + 1);
}

}  // namespace

// The sense is turned round here: a non-zero keep passes false, so SDL is not quit.
extern "C" void run_window_keep_sdl(int keep) { platform_set_quit_sdl(keep == 0); }

extern "C" int run_window_restart_path(char* out, size_t size) {
  // Without a stored path out stays untouched, so the host must look at the result before reading
  // it.
  if (!out || size == 0 || !g_restart_path[0]) return 0;
  launcher_copy_text(out, size, g_restart_path);
  return 1;
}

void launcher_restart_path_reset_for_tests() { g_restart_path[0] = '\0'; }

int launcher_hand_back(const LauncherModel* m, int exit_code, LauncherSettings* host_block,
                       const char* default_rom, char* out, size_t out_size) {
  if (exit_code != 1 && exit_code != 3) return 1;
  launcher_copy_settings_out(m, host_block);
  if (out && out_size > 0) {
    const char* launch = launcher_launch_path(m);
    if (launch[0]) write_path(out, out_size, launch);
    else if (default_rom) write_path(out, out_size, default_rom);
    else out[0] = '\0';
  }
  if (exit_code == 1) return 0;
  // An empty program path still gives 3; g_restart_path then stays as run_window cleared it, and
  // run_window_restart_path answers 0.
  if (m->built_program_path[0]) launcher_copy_text(g_restart_path, sizeof g_restart_path, m->built_program_path);
  return 3;
}

extern "C" int run_window(const char* title, LauncherSettings* settings, const ProductDescriptor* descriptor,
                          const char* assets_folder, const char* default_rom, char* out_path, size_t out_size) {
  (void)assets_folder;  // assets are found beside the executable
  // Cleared before the window opens, so even a failed start leaves no path from an earlier run
  // behind.
  g_restart_path[0] = '\0';
  boot_timing_mark("kui:run_window:enter");

  LauncherWindow window;
  if (!platform_open(&window, title, 1100, 880)) return kLauncherFailed;

  platform_set_image_loader(image_load_rgba, image_free);
  if (descriptor && descriptor->window_icon_path) platform_set_window_icon(&window, descriptor->window_icon_path);
  LauncherModel model;
  launcher_model_build(&model, settings, descriptor, default_rom);
  binds_load_all(&model, descriptor ? descriptor->keymap_config_path : nullptr,
                 descriptor ? descriptor->binding_file_path : nullptr);
  boot_timing_mark("kui:model+binds_ready");

  const LauncherTheme theme = launcher_theme_for_descriptor(descriptor);
  launcher_save_rows_install();
  const int exit_code = backend_run(&window, &model, &theme);
  // The window goes first, so waiting for a job does not leave a frozen window on screen.
  platform_close(&window);
  // A build job may still be at work (Quit or a closed window): the
  // product's job must not be cut off half done when the program ends.
  launcher_jobs_wait();
  return launcher_hand_back(&model, exit_code, settings, default_rom, out_path, out_size);
}
