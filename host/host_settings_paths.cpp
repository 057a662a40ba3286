#include "host/host_settings_paths.h"

#include <fnmatch.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dirs.h"

namespace {

char g_folder[kHostPathMax];
bool g_resolved = false;
char g_shared[kHostPathMax];

bool is_absolute(const char* p) {
  if (p[0] == '/' || p[0] == '\\') return true;
  bool letter = (p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z');
  return letter && p[1] == ':';
}

// folder + name into out; empty when it does not fit.
void join(const char* name, char* out) {
  int n = std::snprintf(out, kHostPathMax, "%s%s", host_data_folder(), name ? name : "");
  if (n < 0 || size_t(n) >= kHostPathMax) out[0] = 0;
}

// Names this program writes in its data folder, as shell patterns. The
// battery save is not among them: its name comes from the ROM, and its own
// leftovers go when it is loaded.
constexpr const char* kOwnFiles[] = {
    "settings.ini",           "rom-*.cfg",        "runtime_prefs.ini",   "librashader_probe.txt",
    "ramdump_native.bin",     "native_save_[1-9].bin",   "native_save_[1-9].bin.thumb",
    "dispatch_misses.toml", "dispatch_misses.*.toml", "floor_coverage.toml",
    "floor_coverage.*.toml",  "interior_label_misses.toml", "interior_label_misses.*.toml",
    "floor_unsafe.toml",      "floor_unsafe.*.toml",
};

// "<stem>.state<n>" with n the slot number, 1 to 10, and nothing after it.
bool is_state_slot_file(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot || dot == name || std::strncmp(dot, ".state", 6) != 0) return false;
  const char* digits = dot + 6;
  const size_t n = std::strlen(digits);
  if (n == 0 || n > 2 || std::strspn(digits, "0123456789") != n || digits[0] == '0') return false;
  const int slot = std::atoi(digits);
  return slot >= 1 && slot <= 10;
}

}  // namespace

bool host_data_file_is_ours(const char* name) {
  if (!name || !*name) return false;
  for (const char* pattern : kOwnFiles)
    if (fnmatch(pattern, name, FNM_PERIOD) == 0) return true;
  return is_state_slot_file(name);
}

const char* host_data_folder() {
  if (g_resolved) return g_folder;
  g_resolved = true;
  const char* state = state_dir();
  if (state && state[0] && std::strlen(state) < kHostPathMax) {
    std::snprintf(g_folder, sizeof g_folder, "%s", state);
    return g_folder;
  }
  // The module path up to and including its last separator.
  const char* exe = exe_path();
  const char* last = nullptr;
  for (const char* p = exe; p && *p; ++p)
    if (*p == '/' || *p == '\\') last = p;
  size_t n = last ? size_t(last - exe) + 1 : 0;
  if (n > 0 && n < kHostPathMax) {
    std::memcpy(g_folder, exe, n);
    g_folder[n] = 0;
  } else {
    std::snprintf(g_folder, sizeof g_folder, "./");
  }
  return g_folder;
}

void host_data_folder_reset() {
  g_resolved = false;
  g_folder[0] = 0;
}

const char* state_dir_path(const char* name) {
  join(name, g_shared);
  return g_shared;
}

const char* resolve_data_path(const char* path, char* out) {
  if (!path) return path;
  if (is_absolute(path)) return path;
  join(path, out);
  return out;
}
