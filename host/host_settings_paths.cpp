#include "host/host_settings_paths.h"

#include <fnmatch.h>

#include <cstdio>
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

// Names this program writes in its data folder, as shell patterns.
constexpr const char* kOwnFiles[] = {
    "settings.ini",           "rom-*.cfg",        "runtime_prefs.ini",   "librashader_probe.txt",
    "ramdump_native.bin",     "*.srm",            "native_save_*.bin",   "native_save_*.bin.thumb",
    "*.state[0-9]*",          "dispatch_misses.toml", "dispatch_misses.*.toml", "floor_coverage.toml",
    "floor_coverage.*.toml",  "interior_label_misses.toml", "interior_label_misses.*.toml",
    "floor_unsafe.toml",      "floor_unsafe.*.toml",
};

}  // namespace

bool host_data_file_is_ours(const char* name) {
  if (!name || !*name) return false;
  for (const char* pattern : kOwnFiles)
    if (fnmatch(pattern, name, FNM_PERIOD) == 0) return true;
  return false;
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
