#include "launcher/launcher_sram.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "launcher/launcher_model.h"
#include "platform/file_atomic.h"
#include "platform/file_read.h"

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

// Reads a whole regular file of at most max_bytes through the project's
// reader: a FIFO, a device or a file over the cap is refused at once with a
// line naming the path. Missing files are quiet when quiet_missing.
bool read_whole(const char* path, size_t max_bytes, const char* what, bool quiet_missing, std::string& out) {
  FILE* in = file_open_read(path, max_bytes, what, quiet_missing ? unsigned(kFileReadQuietMissing) : 0u);
  if (!in) return false;
  out.clear();
  char chunk[8192];
  bool ok = true;
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
    // The file may have grown since it was opened.
    if (out.size() + n > max_bytes) {
      std::fprintf(stderr, "cannot open %s %s: larger than %zu bytes\n", what, path, max_bytes);
      ok = false;
      break;
    }
    out.append(chunk, n);
  }
  if (ok && std::ferror(in)) {
    std::fprintf(stderr, "cannot read %s %s\n", what, path);
    ok = false;
  }
  std::fclose(in);
  return ok;
}

// Copies the current save over its backup through a temporary file renamed
// into place. An empty save holds nothing to keep: the backup before it
// stays (it may be the last copy of the player's save).
bool back_up(const char* save, const char* bak) {
  std::string data;
  if (!read_whole(save, kLauncherSramBackupMaxBytes, "battery save", false, data)) return false;
  return data.empty() || file_write_atomic(bak, data.data(), data.size()) != 0;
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
  // The source is read whole, within what a battery RAM can hold, before
  // anything is written: a refused one leaves the save and its backup alone.
  std::string data;
  if (!read_whole(source, kLauncherSramMaxBytes, "battery save to import", false, data)) return;
  if (data.empty()) {
    std::fprintf(stderr, "cannot open battery save to import %s: empty, and no battery RAM is 0 bytes\n", source);
    return;
  }
  if (exists(save) && !back_up(save, bak)) return;
  if (!file_write_atomic(save, data.data(), data.size()) && !atomic_file_error_told(errno))
    std::fprintf(stderr, "could not write battery save %s\n", atomic_file_failure());
}

void launcher_clear_sram(LauncherModel* m) {
  const char* save = launcher_sram_path(m);
  char bak[600];
  if (!save || !backup_name(save, bak) || !exists(save)) return;
  if (!back_up(save, bak)) return;  // never remove a save we could not keep a copy of
  std::remove(save);
}
