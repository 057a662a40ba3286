#include "host/build_stamp.h"

#include <cstdio>
#include <cstring>

#include "platform/dirs.h"
#include "tvx_build_config.h"
#include "platform/file_read.h"

#ifndef TVX_GAME_GIT_REV
#define TVX_GAME_GIT_REV "unknown"
#endif
#ifndef TVX_ENGINE_GIT_REV
#define TVX_ENGINE_GIT_REV "unknown"
#endif

namespace {

constexpr const char* kVersion = "0.2.0";

char g_stamp[256];
bool g_stamp_built = false;
uint32_t g_exe_fingerprint = 0;
uint32_t g_exe_override = 0;

// 0 is "not computed yet"; a real hash of 0 is moved to 1.
uint32_t non_zero(uint32_t h) { return h ? h : 1; }

uint32_t hash_file(const char* path, int* ok) {
  *ok = 0;
  if (!path || !*path) return 0;
  FILE* f = file_open_read(path, size_t(1) << 32, "executable", kFileReadQuietMissing);
  if (!f) return 0;
  static unsigned char buffer[65536];
  uint32_t h = kFnv32Basis;
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) h = build_fnv1a32(buffer, n, h);
  *ok = !std::ferror(f);
  std::fclose(f);
  return h;
}

}  // namespace

const char* build_compile_stamp() {
  if (!g_stamp_built) {
    g_stamp_built = true;
    // __DATE__ is "Mmm dd yyyy" with the day padded by a blank, __TIME__
    // "hh:mm:ss": the forms the stamp keeps.
    std::snprintf(g_stamp, sizeof g_stamp, "game %s git %s; engine git %s; compiled %s %s; %s", kVersion,
                  TVX_GAME_GIT_REV, TVX_ENGINE_GIT_REV, __DATE__, __TIME__, "release");
  }
  return g_stamp;
}

uint32_t build_fingerprint_exe() {
  if (g_exe_override) return g_exe_override;
  if (g_exe_fingerprint) return g_exe_fingerprint;
  int ok = 0;
  uint32_t h = hash_file(exe_path(), &ok);
  if (!ok) {
    std::fprintf(stderr, "[evidence] cannot read the executable for its build fingerprint; using the compile stamp\n");
    const char* stamp = build_compile_stamp();
    h = build_fnv1a32(stamp, std::strlen(stamp));
  }
  g_exe_fingerprint = non_zero(h);
  return g_exe_fingerprint;
}

uint32_t build_fingerprint_rom(const uint8_t* rom, size_t length) {
  return rom ? build_fnv1a32(rom, length) : kFnv32Basis;
}

void build_fingerprint_exe_override(uint32_t value) { g_exe_override = value; }
