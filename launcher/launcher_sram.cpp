#include "launcher/launcher_sram.h"

#include <sys/stat.h>

#include <cstdio>

#include "launcher/launcher_model.h"
#include "platform/file_atomic.h"

namespace {

bool exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// "<save>.bak"; false when the name does not fit.
bool backup_name(const char* save, char (&out)[600]) {
  const int n = std::snprintf(out, sizeof out, "%s.bak", save);
  return n > 0 && size_t(n) < sizeof out;
}

// Copies `from` over `to` through a temporary file renamed into place.
bool copy_whole(const char* from, const char* to) {
  FILE* in = std::fopen(from, "rb");
  if (!in) return false;
  AtomicFile out;
  if (!atomic_file_open(&out, to)) {
    std::fclose(in);
    return false;
  }
  char chunk[8192];
  bool ok = true;
  for (size_t n; ok && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) ok = atomic_file_write(&out, chunk, n) != 0;
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (!ok) {
    atomic_file_abort(&out);
    return false;
  }
  return atomic_file_commit(&out) != 0;
}

}  // namespace

const char* launcher_sram_path(const LauncherModel* m) {
  return m && m->desc.battery_save_path && *m->desc.battery_save_path ? m->desc.battery_save_path : nullptr;
}

bool launcher_sram_exists(const LauncherModel* m) {
  const char* save = launcher_sram_path(m);
  return save && exists(save);
}

void launcher_import_sram(LauncherModel* m, const char* source) {
  const char* save = launcher_sram_path(m);
  char bak[600];
  if (!save || !source || !*source || !backup_name(save, bak)) return;
  if (!exists(source)) return;  // nothing to import: keep the backup as it is too
  if (exists(save) && !copy_whole(save, bak)) return;
  copy_whole(source, save);
}

void launcher_clear_sram(LauncherModel* m) {
  const char* save = launcher_sram_path(m);
  char bak[600];
  if (!save || !backup_name(save, bak) || !exists(save)) return;
  if (!copy_whole(save, bak)) return;  // never remove a save we could not keep a copy of
  std::remove(save);
}
