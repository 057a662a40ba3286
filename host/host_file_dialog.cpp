#include "host/host_file_dialog.h"

#include <cstdio>

#include "platform/file_dialog.h"

namespace {

constexpr const char* kPatterns[] = {"*.bin", "*.pel", "*.tra", "*.spel"};
// The dialog's file buffer holds 511 characters and a terminator.
constexpr size_t kFileBuffer = 512;

}  // namespace

int host_file_dialog_open_rom(const char* game_title, char* out, size_t size) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  char title[256];
  std::snprintf(title, sizeof title, "Select %s ROM", game_title && *game_title ? game_title : "Tralven/Pelandor");
  FileDialogRequest r;
  r.kind = kFileDialogOpen;
  r.title = title;
  r.patterns = kPatterns;
  r.pattern_count = 4;
  r.description = "Tralven/Pelandor ROM";
  r.all_files = true;
  return file_dialog_run(r, out, size < kFileBuffer ? size : kFileBuffer) == 1 ? 1 : 0;
}
