// Save files and slot thumbnails: the portable form, the own-backend form,
// the host-native form, and the slot table the picker shows.
//
// Writers build the whole file in memory and hand it to the atomic writer
// (".tmp", then rename), so a failed save never damages the previous file.
// Readers read the whole file (bounded), check its structure and every
// length and count, then take a rollback blob of the running machine and
// apply; when an owner still refuses its block, the rollback is put back.
#include "host/save_files.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "chips/audio_out.h"
#include "chips/audio_queue.h"
#include "chips/fm.h"
#include "chips/psg.h"
#include "common/bytes.h"
#include "common/hash.h"
#include "core/game_spec.h"
#include "core/glue.h"
#include "core/glue_state.h"
#include "core/machine.h"
#include "host/host_settings_paths.h"
#include "host/rb_state.h"
#include "platform/file_atomic.h"

namespace {

SlotInfo g_slots[kSlotCount + 1];
SaveFilesLink g_link{};
const uint32_t kBlackThumb[kThumbPixels] = {};

// A host-native save waiting for the game's next resumable boundary.
char g_deferred_path[kHostPathMax];
int g_deferred = 0;

// Offsets inside an own-backend file.
constexpr size_t kOwnCpuAt = 8;
constexpr size_t kOwnRamAt = kOwnCpuAt + kOwnCpuHeaderBytes;
constexpr size_t kOwnMachineAt = kOwnRamAt + kOwnRamBytes;
constexpr size_t kOwnFmAt = kOwnMachineAt + kOwnMachineBytes;
// The longest own-backend file a reader looks at; bytes beyond the PSG
// block are ignored.
constexpr size_t kOwnFileMax = kOwnFmAt + kOwnFmFixedBytes + kFmMaxCoreState + kOwnPsgBytes;
static_assert(kOwnCpuHeaderBytes == kCpuHeaderBytes, "the CPU header is the core's legacy header");
static_assert(kOwnMachineBytes == kMachineFileSize, "the machine block is the machine's stream form");


void irq_hold(int flag) {
  if (game_spec()->irq_hold_fn) game_spec()->irq_hold_fn(flag);
}

void notice(const char* text, int ms) {
  if (g_link.notice) g_link.notice(text, ms);
}

// A bytes buffer that grows, for building files in memory.
struct Bytes {
  uint8_t* data = nullptr;
  size_t size = 0;
  ~Bytes() { std::free(data); }
};

// Everything written to a memory stream by fn(stream) into out; 1 / 0.
template <typename Fn>
int to_memory(Bytes* out, Fn fn) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* ms = open_memstream(&buf, &len);
  if (!ms) return 0;
  int ok = fn(ms) && !std::ferror(ms);
  if (std::fclose(ms) != 0) ok = 0;
  std::free(out->data);
  out->data = reinterpret_cast<uint8_t*>(buf);
  out->size = len;
  return ok;
}

// Reads at most max bytes of a file into a buffer sized by the file; 1 when
// it opened and the buffer could be had (out may be empty).
int read_prefix(const char* path, size_t max, Bytes* out) {
  FILE* f = file_open_read(path, SIZE_MAX, "save state", kFileReadQuietMissing);
  if (!f) return 0;
  size_t want = max;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long end = std::ftell(f);
    if (end >= 0 && uint64_t(end) < want) want = size_t(end);
  }
  std::rewind(f);
  out->data = static_cast<uint8_t*>(std::malloc(want ? want : 1));
  out->size = out->data ? std::fread(out->data, 1, want, f) : 0;
  std::fclose(f);
  return out->data != nullptr;
}

// The running machine as a full blob, to undo a load that an owner refused
// half-way. 1 / 0.
int take_rollback(Bytes* out) {
  const size_t need = rb_state_size();
  out->data = static_cast<uint8_t*>(std::malloc(need));
  if (!out->data) return 0;
  out->size = rb_state_save(out->data, need);
  return out->size != 0;
}

// Applies own-backend blocks held in memory, all or nothing.
int apply_blocks(const uint8_t* body, size_t length) {
  Bytes rollback;
  if (!take_rollback(&rollback)) {
    std::fprintf(stderr, "[LOAD] could not capture the running machine; nothing loaded\n");
    return 0;
  }
  FILE* f = fmemopen(const_cast<uint8_t*>(body), length, "rb");
  int ok = f && own_save_read_body(f);
  if (f) std::fclose(f);
  if (!ok) rb_state_restore(rollback.data, rollback.size);
  return ok;
}

// Steps 4 and 5 of a successful own-backend or host-native load.
void after_own_load(const char* shown) {
  audio_queue_clear();
  const GameSpec* spec = game_spec();
  const GameProfile* prof = game_profile();
  uint32_t pc = 0;
  if (spec->mode_restart && prof->mode_addr) pc = spec->mode_restart(glue_peek8(prof->mode_addr));
  if (pc == 0) pc = spec->legacy_restart_pc;
  if (pc != 0) glue_restart_game_fiber(pc);
  std::fprintf(stderr, "[LOAD] loaded %s\n", shown);
  if (g_link.rewind_reset) g_link.rewind_reset();
  if (spec->after_load) spec->after_load();
  audio_reset();
}

// ---- own-backend form ---------------------------------------------------------------

int own_write_file(const char* path) {
  Bytes file;
  const int built = to_memory(&file, [](FILE* f) {
    return std::fwrite(kOwnSaveMagic, 1, 8, f) == 8 && own_save_write_body(f, nullptr);
  });
  if (built && file_write_atomic(path, file.data, file.size)) {
    std::fprintf(stderr, "[SAVE] saved %s\n", path);
    return 1;
  }
  const int err = built ? errno : 0;
  if (!built)
    std::fprintf(stderr, "[SAVE] failed while writing %s\n", path);
  else if (!atomic_file_error_told(err))
    std::fprintf(stderr, "[SAVE] failed while writing %s\n", atomic_file_failure());
  return 0;
}

int own_read_file(const char* path) {
  Bytes file;
  if (!read_prefix(path, kOwnFileMax, &file)) {
    std::fprintf(stderr, "[LOAD] empty/missing %s\n", path);
    return 0;
  }
  if (file.size < 8 || std::memcmp(file.data, kOwnSaveMagic, 8) != 0) {
    std::fprintf(stderr, "[LOAD] %s is not an own-backend save (old format?)\n", path);
    return 0;
  }
  // Structure first: every block present, the machine block sane, the FM
  // block's state length within bounds. Nothing has changed yet.
  bool whole = file.size >= kOwnFmAt + 4 &&
               machine_block_check(file.data + kOwnMachineAt, sizeof(MachineState), nullptr);
  if (whole) {
    const uint32_t core = le_get32(file.data + kOwnFmAt);
    whole = core <= kFmMaxCoreState && file.size >= kOwnFmAt + kOwnFmFixedBytes + core + kOwnPsgBytes;
  }
  if (!whole || !apply_blocks(file.data + kOwnCpuAt, file.size - kOwnCpuAt)) {
    std::fprintf(stderr, "[LOAD] failed/truncated %s\n", path);
    return 0;
  }
  after_own_load(path);
  return 1;
}

// ---- host-native form ----------------------------------------------------------------

void native_notice_queued() {
  const char* title = game_spec()->title ? game_spec()->title : "";
  char text[256];
  std::snprintf(text, sizeof text, "%s - %s", title, "Saving at next gameplay tick...");
  notice(text, 5000);
}

int native_write_file(const char* path) {
  const GameSpec* spec = game_spec();
  const size_t native = spec->native_size();
  Bytes payload;
  OwnSaveSizes sizes{};
  int ok = to_memory(&payload, [&](FILE* f) -> int {
    if (native == 0 || native > kHostPayloadMax) return 0;
    uint8_t* state = static_cast<uint8_t*>(std::malloc(native));
    if (!state) return 0;
    int good = spec->native_fill && spec->native_fill(state, native) == native &&
               std::fwrite(state, 1, native, f) == native;
    std::free(state);
    return good && own_save_write_body(f, &sizes) ? 1 : 0;
  });
  ok = ok && payload.size >= 1 && payload.size <= kHostPayloadMax;
  int err = 0;
  if (ok) {
    HostStateHeader h{};
    std::memcpy(h.magic, kHostStateMagic, 8);
    if (spec->native_tag) std::snprintf(h.tag, 65, "%s", spec->native_tag);
    h.tag[64] = 0;
    h.rom_crc = rom_window_crc();
    h.payload_length = uint32_t(payload.size);
    h.payload_crc = crc32_bitwise(payload.data, payload.size);
    h.native_size = uint32_t(native);
    h.cpu_size = sizes.cpu;
    h.ram_size = sizes.ram;
    h.machine_size = sizes.machine;
    h.fm_size = sizes.fm;
    h.psg_size = sizes.psg;
    AtomicFile f;
    ok = atomic_file_open(&f, path);
    if (ok) {
      ok = atomic_file_write(&f, &h, sizeof h) && atomic_file_write(&f, payload.data, payload.size);
      if (!atomic_file_commit(&f)) ok = 0;
    }
    err = ok ? 0 : errno;
  }
  // A kept slot file was named by the writer, once; the notice still shows.
  if (ok)
    std::fprintf(stderr, "[SAVE] saved %s\n", path);
  else if (!err)
    std::fprintf(stderr, "[SAVE] failed (previous state retained) %s\n", path);
  else if (!atomic_file_error_told(err))
    std::fprintf(stderr, "[SAVE] failed (previous state retained) %s\n", atomic_file_failure());
  notice(ok ? "State saved" : "Save failed: previous state retained", 3000);
  return ok;
}

int native_read_file(const char* path) {
  const GameSpec* spec = game_spec();
  Bytes file;
  HostStateHeader h;
  bool good = read_prefix(path, sizeof h + size_t(kHostPayloadMax) + 1, &file) && file.size >= sizeof h;
  if (good) {
    std::memcpy(&h, file.data, sizeof h);
    const size_t native = spec->native_size();
    const uint64_t parts = uint64_t(h.native_size) + h.cpu_size + h.ram_size + h.machine_size + h.fm_size +
                           h.psg_size;
    good = std::memcmp(h.magic, kHostStateMagic, 8) == 0 && h.tag[64] == 0 &&
           std::strncmp(h.tag, spec->native_tag ? spec->native_tag : "", 64) == 0 &&
           h.rom_crc == rom_window_crc() && h.payload_length >= 1 && h.payload_length <= kHostPayloadMax &&
           h.native_size == native && parts == h.payload_length &&
           file.size == sizeof h + size_t(h.payload_length) &&
           crc32_bitwise(file.data + sizeof h, h.payload_length) == h.payload_crc;
  }
  if (good) {
    // The running build's block sizes must be the file's.
    Bytes running;
    OwnSaveSizes now{};
    good = to_memory(&running, [&](FILE* f) { return own_save_write_body(f, &now); }) &&
           now.cpu == h.cpu_size && now.ram == h.ram_size && now.machine == h.machine_size &&
           now.fm == h.fm_size && now.psg == h.psg_size;
  }
  if (good) {
    const uint8_t* native = file.data + sizeof h;
    const uint8_t* blocks = native + h.native_size;
    Bytes rollback;
    good = take_rollback(&rollback);
    if (good) {
      FILE* f = fmemopen(const_cast<uint8_t*>(blocks), h.payload_length - h.native_size, "rb");
      good = f && own_save_read_body(f) && spec->native_restore && spec->native_restore(native, h.native_size);
      if (f) std::fclose(f);
      if (!good) rb_state_restore(rollback.data, rollback.size);
    }
  }
  if (!good) {
    std::fprintf(stderr, "[LOAD] %s %s\n", "rejected: missing, damaged, incompatible build or configuration", path);
    notice("Load rejected: file missing, damaged, or setup/build mismatch", 3000);
    return 0;
  }
  notice("State loaded", 3000);
  after_own_load(path);
  return 1;
}

bool native_hooks() { return game_spec()->native_size != nullptr; }

}  // namespace

// ---- shared ---------------------------------------------------------------------------------

void save_files_link(const SaveFilesLink* link) { g_link = link ? *link : SaveFilesLink{}; }

uint32_t rom_window_crc() {
  uint32_t window = game_spec()->rom_window ? game_spec()->rom_window : kDefaultRomWindow;
  if (window > kRomBufferSize) window = kRomBufferSize;
  return crc32_bitwise(g_rom, window);
}

// ---- portable form ---------------------------------------------------------------------------

int portable_save_write(const char* path) {
  if (!path) return 0;
  if (!rb_portable_available()) {
    irq_hold(1);
    return 2;
  }
  const size_t capacity = rb_state_size();
  uint8_t* blob = static_cast<uint8_t*>(std::malloc(capacity));
  if (!blob) {
    irq_hold(0);
    return 0;
  }
  const size_t n = rb_portable_save(blob, capacity);
  irq_hold(0);
  if (n == 0 || n > kPortablePayloadMax) {
    std::free(blob);
    return 0;
  }
  PortableSaveHeader h{};
  std::memcpy(h.magic, kPortableSaveMagic, 8);
  h.version = kPortableSaveVersion;
  h.rom_crc = rom_window_crc();
  h.payload_length = uint32_t(n);
  AtomicFile f;
  int ok = atomic_file_open(&f, path);
  if (ok) {
    ok = atomic_file_write(&f, &h, sizeof h) && atomic_file_write(&f, blob, n);
    if (!atomic_file_commit(&f)) ok = 0;
  }
  std::free(blob);
  std::fprintf(stderr, "[SAVE] %s %s (%zu bytes)\n", ok ? "saved" : "failed", path, n);
  return ok;
}

int host_save_state_file(const char* path) {
  if (!path) {
    irq_hold(0);
    return 0;
  }
  if (game_spec()->can_save) return portable_save_write(path);
  return state_save_file(path);
}

int host_load_state_file(const char* path) {
  if (!path) return 0;
  FILE* f = file_open_read(path, SIZE_MAX, "save state", kFileReadQuietMissing);
  if (!f) return 0;
  PortableSaveHeader h;
  if (std::fread(&h, 1, sizeof h, f) != sizeof h || std::memcmp(h.magic, kPortableSaveMagic, 8) != 0) {
    std::fclose(f);
    return state_load_file(path);
  }
  static const char* const kRejected = "rejected (missing, damaged, or another build's)";
  uint8_t* blob = nullptr;
  bool good = h.version == kPortableSaveVersion && h.rom_crc == rom_window_crc() && h.payload_length != 0 &&
              h.payload_length <= kPortablePayloadMax;
  if (good) {
    // Never allocate more than the file can hold.
    const long here = std::ftell(f);
    good = here >= 0 && std::fseek(f, 0, SEEK_END) == 0;
    const long end = good ? std::ftell(f) : -1;
    good = good && end >= here && uint64_t(end - here) >= h.payload_length && std::fseek(f, here, SEEK_SET) == 0;
  }
  if (good) {
    blob = static_cast<uint8_t*>(std::malloc(h.payload_length));
    good = blob && std::fread(blob, 1, h.payload_length, f) == h.payload_length;
  }
  std::fclose(f);
  const int loaded = good ? rb_portable_load(blob, h.payload_length) : 0;
  std::free(blob);
  std::fprintf(stderr, "[LOAD] %s %s\n", loaded ? "loaded" : kRejected, path);
  return loaded;
}

// ---- refusal gate and own-backend files -------------------------------------------------------

int state_save_file(const char* path) {
  const GameSpec* spec = game_spec();
  if (spec->refusal_text) {
    if (const char* text = spec->refusal_text()) {
      std::fprintf(stderr, "[SAVE] unavailable: %s\n", text);
      return 0;
    }
  }
  return own_save_write(path);
}

int state_load_file(const char* path) {
  const GameSpec* spec = game_spec();
  if (spec->refusal_text) {
    if (const char* text = spec->refusal_text()) {
      std::fprintf(stderr, "[LOAD] unavailable: %s\n", text);
      return 0;
    }
  }
  return own_save_read(path);
}

int own_save_write(const char* path) {
  if (!path) return 0;
  char buffer[kHostPathMax];
  const char* resolved = resolve_data_path(path, buffer);
  if (!resolved || !*resolved) {
    std::fprintf(stderr, "[SAVE] failed to open %s\n", path);
    return 0;
  }
  if (!native_hooks()) return own_write_file(resolved);
  if (std::strlen(path) >= sizeof g_deferred_path || g_deferred) {
    std::fprintf(stderr, "[SAVE] busy: a save already waits for its boundary; %s not queued\n", path);
    return 0;
  }
  std::snprintf(g_deferred_path, sizeof g_deferred_path, "%s", path);
  g_deferred = 1;
  glue_arm_save_boundary(1);
  std::fprintf(stderr, "[SAVE] queued for the next completed gameplay tick: %s\n", path);
  native_notice_queued();
  return 1;
}

int own_save_read(const char* path) {
  if (!path) return 0;
  char buffer[kHostPathMax];
  const char* resolved = resolve_data_path(path, buffer);
  if (!resolved || !*resolved) {
    std::fprintf(stderr, "[LOAD] empty/missing %s\n", path);
    return 0;
  }
  return native_hooks() ? native_read_file(resolved) : own_read_file(resolved);
}

int own_save_write_body(FILE* file, OwnSaveSizes* sizes) {
  if (!file) return 0;
  OwnSaveSizes s{};
  long at = std::ftell(file);
  auto mark = [&](uint32_t* field) {
    const long now = std::ftell(file);
    *field = (now >= at && at >= 0) ? uint32_t(now - at) : 0;
    at = now;
  };
  int ok = glue_save_cpu_header(file);
  mark(&s.cpu);
  ok = ok && std::fwrite(g_work_ram, 1, kOwnRamBytes, file) == kOwnRamBytes;
  mark(&s.ram);
  ok = ok && machine_save_file(file);
  mark(&s.machine);
  ok = ok && fm_file_save(file);
  mark(&s.fm);
  ok = ok && psg_file_save(file);
  mark(&s.psg);
  if (sizes) *sizes = s;
  return ok && !std::ferror(file);
}

int own_save_read_body(FILE* file) {
  if (!file) return 0;
  static uint8_t ram[kOwnRamBytes];
  if (!glue_load_cpu_header(file)) return 0;
  if (std::fread(ram, 1, kOwnRamBytes, file) != kOwnRamBytes) return 0;
  std::memcpy(g_work_ram, ram, kOwnRamBytes);
  return machine_load_file(file) && fm_file_load(file) && psg_file_load(file) && !std::ferror(file);
}

int host_native_save_pending() { return g_deferred; }

int host_native_save_poll() {
  if (!g_deferred || !glue_save_boundary_reached()) return 0;
  g_deferred = 0;
  char buffer[kHostPathMax];
  const char* resolved = resolve_data_path(g_deferred_path, buffer);
  int ok = 0;
  if (native_hooks() && resolved && *resolved) {
    ok = native_write_file(resolved);
  } else {
    std::fprintf(stderr, "[SAVE] %s %s\n", "failed (previous state retained)", g_deferred_path);
  }
  glue_arm_save_boundary(0);
  return ok;
}

// ---- slot table and thumbnails ---------------------------------------------------------------

const SlotInfo* slot_info(int slot) { return (slot >= 1 && slot <= kSlotCount) ? &g_slots[slot] : nullptr; }

int slot_path(int slot, const char* suffix, char* out, size_t size) {
  if (!out || size == 0 || slot < 1 || slot > kSlotCount) return 0;
  const int n = std::snprintf(out, size, "%snative_save_%d.bin%s", host_data_folder(), slot, suffix ? suffix : "");
  if (n < 0 || size_t(n) >= size) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

void slot_scan() {
  char path[640];
  for (int n = 1; n <= kSlotCount; ++n) {
    SlotInfo& s = g_slots[n];
    s.exists = 0;
    s.thumb_valid = 0;
    if (slot_path(n, "", path, sizeof path)) {
      if (FILE* f = file_open_read(path, SIZE_MAX, "save slot", kFileReadQuietMissing)) {
        s.exists = 1;
        std::fclose(f);
      }
    }
    if (!slot_path(n, ".thumb", path, sizeof path)) continue;
    FILE* f = file_open_read(path, SIZE_MAX, "slot picture", kFileReadQuietMissing);
    if (!f) continue;
    char magic[8];
    if (std::fread(magic, 1, 8, f) == 8 && std::memcmp(magic, kThumbMagic, 8) == 0) {
      uint8_t raw[kThumbPixels * 4];
      if (std::fread(raw, 1, sizeof raw, f) == sizeof raw) {
        for (size_t i = 0; i < kThumbPixels; ++i) s.thumb[i] = le_get32(raw + i * 4);
        s.thumb_valid = 1;
      }
    }
    std::fclose(f);
  }
}

void slot_write_thumbnail(int slot) {
  char path[640];
  if (slot_path(slot, ".thumb", path, sizeof path)) {
    const uint32_t* pixels = g_link.current_thumbnail ? g_link.current_thumbnail() : nullptr;
    if (!pixels) pixels = kBlackThumb;
    static uint8_t file[kThumbFileBytes];
    std::memcpy(file, kThumbMagic, 8);
    for (size_t i = 0; i < kThumbPixels; ++i) le_put32(file + 8 + i * 4, pixels[i]);
    if (!file_write_atomic(path, file, sizeof file)) {
      const int err = errno;
      if (!atomic_file_error_told(err))
        std::fprintf(stderr, "[SAVE] failed to write thumbnail %s\n", atomic_file_failure());
    }
  }
  slot_scan();
}

void slot_write_thumbnail_checked(int slot) {
  if (slot >= 1 && slot <= kSlotCount) slot_write_thumbnail(slot);
}
