#include "host/sram.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/hash.h"
#include "core/machine.h"
#include "host/host_settings_paths.h"
#include "platform/file_atomic.h"
#include "platform/file_read.h"

namespace {

struct SramState {
  int active;
  char path[kHostPathMax];
  uint64_t hash;
  int dirty;
  uint32_t last_change;
  int failure_logged;  // a failed flush was reported; retries stay quiet until one succeeds
  int loss_reported;   // the exit line was printed
  int held;            // the file is there but could not be read: it is not written while it is there
  uint64_t held_seen;  // the RAM's hash when the held file was last looked for (once per settled change)
};
SramState g_sram;

uint64_t sram_hash() {
  return fnv1a64(bus_sram_data(&g_machine.bus), bus_sram_size(&g_machine.bus), kFnvPublishedBasis);
}

// The hold lasts while the path names anything: a file the player puts in
// the held one's place (a backup renamed there) was never read by this run
// either. Once nothing is there, this run's saves go there.
bool sram_hold_ended() {
  if (atomic_file_is_kept(g_sram.path)) return false;
  g_sram.held = 0;
  std::fprintf(stderr, "[SRAM] %s is gone: this run's battery saves are written there from now on\n", g_sram.path);
  return true;
}

}  // namespace

void sram_file_name(const char* rom_path, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  const char* name = rom_path ? rom_path : "";
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  char stem[256];
  std::snprintf(stem, sizeof stem, "%s", name);
  // Same rule as the battery-save path the launcher shows: a leading dot is
  // part of the name.
  char* dot = std::strrchr(stem, '.');
  if (dot && dot != stem) *dot = 0;
  // The name keeps at most 255 characters, ".srm" as far as they allow.
  char file[256];
  size_t len = std::strlen(stem);
  std::memcpy(file, stem, len);
  for (const char* e = ".srm"; *e && len < sizeof file - 1; ++e) file[len++] = *e;
  file[len] = 0;
  int n = std::snprintf(out, size, "%s", file);
  if (n < 0 || size_t(n) >= size) out[0] = 0;
}

int sram_load(const char* rom_path) {
  const uint32_t size = bus_sram_size(&g_machine.bus);
  if (size == 0) return 0;
  g_sram.active = 1;
  char name[256];
  sram_file_name(rom_path, name, sizeof name);
  int n = std::snprintf(g_sram.path, sizeof g_sram.path, "%s%s", host_data_folder(), name);
  if (n < 0 || size_t(n) >= sizeof g_sram.path) g_sram.path[0] = 0;

  // Any size passes the reader so that a mismatched file reaches the check
  // below and is moved aside rather than overwritten.
  FILE* fp = g_sram.path[0]
                 ? file_open_read(g_sram.path, size_t(1) << 40, "battery save", kFileReadQuietMissing)
                 : nullptr;
  const int open_errno = fp ? 0 : (g_sram.path[0] ? errno : ENOENT);
  if (g_sram.path[0]) atomic_file_sweep_target(g_sram.path);  // leftovers of a write killed midway
  if (!fp && open_errno == ENOENT) {
    std::fprintf(stderr, "[SRAM] no save file yet (%s) \xE2\x80\x94 starting fresh\n", g_sram.path);
  } else if (!fp) {
    // Someone's save may be in there: it is never written over. The game
    // plays with fresh RAM, and nothing goes to the path while it names a
    // file.
    g_sram.held = 1;
    atomic_file_keep(g_sram.path);
    std::fprintf(stderr,
                 "[SRAM] %s is there but cannot be read (%s): it is kept as it is, the game starts with fresh "
                 "battery RAM and this run's battery saves are not written while a file is there\n",
                 g_sram.path, file_read_failure(open_errno));
  } else {
    bool mismatched = false;
    long file_size = -1;
    if (std::fseek(fp, 0, SEEK_END) == 0) file_size = std::ftell(fp);
    std::rewind(fp);
    uint8_t scratch[kSramMaxSize];
    size_t got = 0;
    if (file_size == long(size)) got = std::fread(scratch, 1, size, fp);
    if (file_size == long(size) && got == size) {
      std::memcpy(bus_sram_data(&g_machine.bus), scratch, size);
      std::fprintf(stderr, "[SRAM] loaded %zu/%zu bytes from %s\n", got, size_t(size), g_sram.path);
    } else {
      std::fprintf(stderr,
                   "[SRAM] IGNORING %s \xE2\x80\x94 file %ld B != cart SRAM %zu B (truncated/oversized/foreign); "
                   "starting fresh\n",
                   g_sram.path, file_size, size_t(size));
      mismatched = true;
    }
    std::fclose(fp);
    // The first flush would replace it: keep it under another name.
    char moved[kHostPathMax + 16];
    if (mismatched && file_move_aside(g_sram.path, moved, sizeof moved))
      std::fprintf(stderr, "[SRAM] kept the ignored file as %s\n", moved);
    else if (mismatched) {
      std::fprintf(stderr, "[SRAM] could not move %s aside; battery saves are off for this run\n", g_sram.path);
      g_sram.active = 0;
    }
  }
  g_sram.hash = sram_hash();
  g_sram.dirty = 0;
  g_sram.last_change = 0;
  return 0;
}

int sram_flush() {
  if (!g_sram.active) return 0;
  const size_t size = bus_sram_size(&g_machine.bus);
  // The frame loop retries every frame: only the first failure is told.
  const bool quiet = g_sram.failure_logged != 0;
  AtomicFile f;
  if (g_sram.held) return 0;  // told at load and at exit
  // The writer is quiet: the line below is the one for a failure, with the
  // file, a link's target and the reason.
  if (!g_sram.path[0] || !atomic_file_open(&f, g_sram.path, kAtomicFileQuiet)) {
    const int err = g_sram.path[0] ? errno : ENOENT;
    // A kept file is named once per run.
    const bool tell = err == kAtomicFileKept || (!quiet && err != kAtomicFileKeptAgain);
    if (tell)
      std::fprintf(stderr, "[SRAM] flush failed to open %s\n", g_sram.path[0] ? atomic_file_failure() : "(no path)");
    g_sram.failure_logged = 1;
    return 0;
  }
  if (!atomic_file_write(&f, bus_sram_data(&g_machine.bus), size) || !atomic_file_commit(&f)) {
    atomic_file_abort(&f);
    if (!quiet) std::fprintf(stderr, "[SRAM] flush failed to write %s\n", atomic_file_failure());
    g_sram.failure_logged = 1;
    return 0;
  }
  g_sram.dirty = 0;
  g_sram.failure_logged = 0;
  g_sram.loss_reported = 0;
  std::fprintf(stderr, "[SRAM] flushed %zu bytes to %s\n", size, g_sram.path);
  return 1;
}

int sram_frame_update(uint32_t frame) {
  if (!g_sram.active) return 0;
  const uint64_t h = sram_hash();
  if (h != g_sram.hash) {
    g_sram.hash = h;
    g_sram.dirty = 1;
    g_sram.last_change = frame;
    return 0;
  }
  if (!g_sram.dirty || frame - g_sram.last_change < kSramSettleFrames) return 0;
  if (g_sram.held) {
    // Looked for once per settled change, not every frame.
    if (g_sram.held_seen == h) return 0;
    g_sram.held_seen = h;
    if (!sram_hold_ended()) return 0;
  }
  return sram_flush();
}

void sram_flush_if_dirty() {
  if (g_sram.active && g_sram.held && !(g_sram.dirty && sram_hold_ended())) {
    if (!g_sram.loss_reported)
      std::fprintf(stderr, "[SRAM] %s was left as it was (it could not be read at start)%s\n", g_sram.path,
                   g_sram.dirty ? "; this run's battery save was not kept" : "");
    g_sram.loss_reported = 1;
    return;
  }
  if (!g_sram.active || !g_sram.dirty || sram_flush()) return;
  // The last chance has passed: say so once, whatever ends the run.
  if (!g_sram.loss_reported)
    std::fprintf(stderr, "[SRAM] battery save not kept: could not write %s\n", g_sram.path[0] ? g_sram.path : "(no path)");
  g_sram.loss_reported = 1;
}

int sram_active() { return g_sram.active; }
int sram_dirty() { return g_sram.dirty; }
int sram_held() { return g_sram.held; }
const char* sram_path() { return g_sram.active ? g_sram.path : ""; }

void sram_reset() { g_sram = SramState{}; }
