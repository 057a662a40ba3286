// The four evidence files. Each is a plain TOML file: a comment header that
// says which game and build wrote it and over how many sessions, then one
// array of addresses, each with the session and frame it was first seen in.
// A file's contents are outside input: the game id read from it is reduced
// to [A-Za-z0-9_-] before it becomes part of a file name, and every path is
// built in a buffer of its own.
#include "host/evidence.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/build_stamp.h"
#include "host/host_settings_paths.h"
#include "platform/file_atomic.h"

namespace {

// What we may have written ourselves: the most entries a file holds, each a
// line of at most the read buffer's length. A larger file is not ours.
constexpr size_t kEvidenceFileMaxBytes = size_t(kEvidenceMaxEntries) * 1024 + 4096;

struct EvidenceEntry {
  uint32_t address;
  char* note;  // owned, or null
};

struct EvidenceFile {
  const char* stem;
  const char* evidence_kind;
  const char* table;
  const char* key;
  const char* comment1;
  const char* comment2;
  EvidenceEntry* entries;
  int32_t count;
  uint32_t capacity;
  int32_t* index;  // 0 empty, else entry position + 1
  uint32_t slots;  // power of two
  int32_t dirty;
  uint32_t session;
  uint64_t earlier_frames;
  char first_updated[32];
};

struct EvidenceHeader {
  int found;
  char game[kEvidenceIdMax + 1];
  char build_id[64];
  uint32_t sessions;
  uint64_t frames;
  char first_updated[32];
};

EvidenceFile g_files[kEvidenceKindCount] = {
    {"dispatch_misses", "dispatch_miss", "functions", "extra",
     "Dispatch misses: computed-dispatch targets that had no generated function.",
     "Validate every address against disassembly before adding this file to game.discovery_files.", nullptr, 0, 0,
     nullptr, 0, 0, 0, 0, ""},
    {"floor_coverage", "tier3_floor", "functions", "extra",
     "Tier-3 floor coverage: in-ROM code the interpreter floor ran (missed entry plus its call/jump subtree).",
     "Validate every address against disassembly before adding this file to game.discovery_files.", nullptr, 0, 0,
     nullptr, 0, 0, 0, 0, ""},
    {"interior_label_misses", "interior_label_miss", "interior_labels", "addresses",
     "Interior-label misses: dispatch targets INSIDE an existing function.",
     "Never function seeds (seeding splits the parent); each one is a codegen gap to fix with in-function "
     "dispatch.",
     nullptr, 0, 0, nullptr, 0, 0, 0, 0, ""},
    {"floor_unsafe", "floor_unsafe", "floor_unsafe", "addresses",
     "Floor-declined misses: the interpreter capsule did not return to the native caller (unbalanced stack or "
     "mis-decode).",
     "Root-cause each one; the miss was left as a no-op for that session.", nullptr, 0, 0, nullptr, 0, 0, 0, 0,
     ""},
};

int g_initialised = 0;
int g_fresh = 0;
int g_atexit_registered = 0;
char g_game_id[kEvidenceIdMax + 1] = "game";
char g_title[128] = "";
char g_build_id[64] = "";
char g_build_info[256] = "";
uint64_t g_session_frames = 0;
uint64_t g_frames_at_write_all = 0;
int64_t g_last_write_all = 0;
int64_t (*g_clock)() = nullptr;

int64_t now_seconds() { return g_clock ? g_clock() : int64_t(std::time(nullptr)); }

void utc_timestamp(char* out, size_t size) {
  time_t t = time_t(now_seconds());
  struct tm tmv;
  if (!gmtime_r(&t, &tmv) || !std::strftime(out, size, "%Y-%m-%dT%H:%M:%SZ", &tmv))
    std::snprintf(out, size, "unknown");
}

// Blanks and tabs in front, blanks, tabs, CR and LF behind.
char* evidence_skip_blanks(char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  size_t n = std::strlen(s);
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n')) s[--n] = 0;
  return s;
}

// Characters that would end a comment or break the TOML array become blanks.
void evidence_sanitize(char* s) {
  for (; *s; ++s)
    if (*s == '\n' || *s == '\r' || *s == '#' || *s == ',' || *s == '[' || *s == ']') *s = ' ';
}

void copy_text(char* out, size_t size, const char* text) {
  std::snprintf(out, size, "%s", text ? text : "");
}

bool valid_kind(int kind) { return kind >= 0 && kind < kEvidenceKindCount; }

// folder + name into out (kHostPathMax bytes); 0 when it does not fit, since
// a cut path could name another file.
int folder_path(char* out, const char* fmt, const char* a, const char* b) {
  char name[kHostPathMax];
  int n = std::snprintf(name, sizeof name, fmt, a, b);
  if (n < 0 || size_t(n) >= sizeof name) return 0;
  n = std::snprintf(out, kHostPathMax, "%s%s", host_data_folder(), name);
  if (n < 0 || size_t(n) >= kHostPathMax) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

int main_path(const EvidenceFile& f, char* out) { return folder_path(out, "%s.toml", f.stem, ""); }

uint32_t slot_of(uint32_t a, uint32_t slots) {
  uint32_t h = (a ^ (a >> 13)) * 0x9E3779B1u;
  h ^= h >> 16;
  return h & (slots - 1);
}

int32_t evidence_find(const EvidenceFile& f, uint32_t a) {
  if (!f.slots) return -1;
  for (uint32_t s = slot_of(a, f.slots), probes = 0; probes < f.slots; s = (s + 1) & (f.slots - 1), ++probes) {
    int32_t v = f.index[s];
    if (v == 0) return -1;
    if (f.entries[v - 1].address == a) return v - 1;
  }
  return -1;
}

void index_insert(EvidenceFile& f, int32_t position) {
  uint32_t s = slot_of(f.entries[position].address, f.slots);
  while (f.index[s] != 0) s = (s + 1) & (f.slots - 1);
  f.index[s] = position + 1;
}

void evidence_clear(EvidenceFile& f) {
  for (int32_t i = 0; i < f.count; ++i) std::free(f.entries[i].note);
  std::free(f.entries);
  std::free(f.index);
  f.entries = nullptr;
  f.index = nullptr;
  f.count = 0;
  f.capacity = 0;
  f.slots = 0;
}

// Appends an address the file does not hold yet. 0 when memory ran out or
// the file is full.
int evidence_add(EvidenceFile& f, uint32_t address, const char* note) {
  if (f.count >= kEvidenceMaxEntries) return 0;
  if (uint32_t(f.count) == f.capacity) {
    uint32_t cap = f.capacity ? f.capacity * 2 : 64;
    void* grown = std::realloc(f.entries, size_t(cap) * sizeof(EvidenceEntry));
    if (!grown) return 0;
    f.entries = static_cast<EvidenceEntry*>(grown);
    f.capacity = cap;
  }
  if (f.slots < uint32_t(2 * f.count + 2)) {
    uint32_t slots = f.slots ? f.slots * 2 : 256;
    int32_t* index = static_cast<int32_t*>(std::calloc(slots, sizeof(int32_t)));
    if (!index) return 0;
    std::free(f.index);
    f.index = index;
    f.slots = slots;
    for (int32_t i = 0; i < f.count; ++i) index_insert(f, i);
  }
  char* copy = nullptr;
  if (note && *note) {
    size_t n = std::strlen(note);
    if (n > kEvidenceNoteMax) n = kEvidenceNoteMax;
    copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) return 0;
    std::memcpy(copy, note, n);
    copy[n] = 0;
    evidence_sanitize(copy);
  }
  f.entries[f.count] = EvidenceEntry{address & 0xFFFFFF, copy};
  index_insert(f, f.count);
  ++f.count;
  return 1;
}

// Reads the header and the entries of one file; h->found says whether the
// file could be opened. Lines longer than the buffer are dropped whole.
void evidence_read(EvidenceFile& f, const char* path, EvidenceHeader* h) {
  std::memset(h, 0, sizeof *h);
  evidence_clear(f);
  FILE* in = file_open_read(path, kEvidenceFileMaxBytes, "evidence file", kFileReadQuietMissing);
  if (!in) return;
  h->found = 1;
  char buffer[1024];
  int in_array = 0;
  int truncated_logged = 0;
  while (std::fgets(buffer, sizeof buffer, in)) {
    size_t n = std::strlen(buffer);
    if (n == sizeof buffer - 1 && buffer[n - 1] != '\n') {
      int c;
      while ((c = std::fgetc(in)) != EOF && c != '\n') {
      }
      continue;
    }
    char* line = evidence_skip_blanks(buffer);
    if (line[0] == '#') {
      char* rest = evidence_skip_blanks(line + 1);
      if (std::strncmp(rest, "game:", 5) == 0) {
        char* w = evidence_skip_blanks(rest + 5);
        size_t k = 0;
        while (w[k] && w[k] != ' ' && w[k] != '\t' && k < kEvidenceIdMax) {
          h->game[k] = w[k];
          ++k;
        }
        h->game[k] = 0;
      } else if (std::strncmp(rest, "build_id:", 9) == 0) {
        copy_text(h->build_id, sizeof h->build_id, evidence_skip_blanks(rest + 9));
      } else if (std::strncmp(rest, "first_updated:", 14) == 0) {
        copy_text(h->first_updated, sizeof h->first_updated, evidence_skip_blanks(rest + 14));
      } else if (std::strncmp(rest, "sessions:", 9) == 0) {
        unsigned long long v = std::strtoull(rest + 9, nullptr, 10);
        h->sessions = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v);
      } else if (std::strncmp(rest, "frames:", 7) == 0) {
        h->frames = std::strtoull(rest + 7, nullptr, 10);
      }
      continue;
    }
    if (!in_array) {
      size_t len = std::strlen(line);
      if (len > 0 && line[len - 1] == '[' && std::strchr(line, '=')) in_array = 1;
      continue;
    }
    if (line[0] == ']') {
      in_array = 0;
      continue;
    }
    if (line[0] == '0' && (line[1] == 'x' || line[1] == 'X')) {
      uint32_t a = uint32_t(std::strtoul(line, nullptr, 16)) & 0xFFFFFF;
      if (evidence_find(f, a) >= 0) continue;
      const char* hash = std::strchr(line, '#');
      char* note = hash ? evidence_skip_blanks(const_cast<char*>(hash) + 1) : nullptr;
      if (!evidence_add(f, a, note) && f.count >= kEvidenceMaxEntries && !truncated_logged) {
        truncated_logged = 1;
        std::fprintf(stderr, "[evidence] %s.toml: more than %d entries; the rest is ignored\n", f.stem,
                     int(kEvidenceMaxEntries));
      }
    }
  }
  std::fclose(in);
}

struct Writer {
  AtomicFile file;
  int ok;
};

void put(Writer* w, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void put(Writer* w, const char* fmt, ...) {
  if (!w->ok) return;
  char line[1024];
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  if (n < 0) {
    w->ok = 0;
    return;
  }
  size_t len = size_t(n) < sizeof line ? size_t(n) : sizeof line - 1;
  if (!atomic_file_write(&w->file, line, len)) w->ok = 0;
}

void evidence_write_to(Writer* w, const EvidenceFile& f, const char* last_updated) {
  put(w, "# %s\n", f.comment1);
  put(w, "# %s\n", f.comment2);
  put(w, "# Accumulates across launches of this build only; a different build\n");
  put(w, "# (executable or ROM) starts a fresh file and keeps the old one as\n");
  put(w, "# %s.prev.toml. Each entry comment gives the session and frame it was\n", f.stem);
  put(w, "# first seen in.\n");
  put(w, "#\n");
  put(w, "# game:           %s (%s)\n", g_game_id, g_title);
  put(w, "# build_id:       %s\n", g_build_id);
  put(w, "# build_info:     %s\n", g_build_info);
  put(w, "# sessions:       %u\n", f.session);
  put(w, "# frames:         %llu\n", (unsigned long long)(f.earlier_frames + g_session_frames));
  put(w, "# session_frames: %llu (latest session)\n", (unsigned long long)g_session_frames);
  put(w, "# entries:        %d\n", int(f.count));
  put(w, "# first_updated:  %s\n", f.first_updated);
  put(w, "# last_updated:   %s\n", last_updated);
  put(w, "format_version = 1\n");
  put(w, "evidence_kind = \"%s\"\n", f.evidence_kind);
  put(w, "\n");
  put(w, "[%s]\n", f.table);
  put(w, "%s = [\n", f.key);
  for (int32_t i = 0; i < f.count; ++i) {
    const EvidenceEntry& e = f.entries[i];
    if (e.note)
      put(w, "  0x%06X, # %s\n", e.address, e.note);
    else
      put(w, "  0x%06X,\n", e.address);
  }
  put(w, "]\n");
}

// Writes the file through "<path>.tmp" and a rename, so a reader never sees
// half a file. 1 on success; on failure the old file stays as it was.
int evidence_save(const EvidenceFile& f) {
  char path[kHostPathMax];
  if (!main_path(f, path)) {
    errno = ENAMETOOLONG;
    return 0;
  }
  char last_updated[32];
  utc_timestamp(last_updated, sizeof last_updated);
  Writer w;
  w.ok = atomic_file_open(&w.file, path);
  if (!w.ok) return 0;
  evidence_write_to(&w, f, last_updated);
  if (!w.ok) {
    const int err = errno;
    atomic_file_abort(&w.file);
    errno = err;
    return 0;
  }
  return atomic_file_commit(&w.file);
}

void save_or_keep_dirty(EvidenceFile& f) {
  f.dirty = 0;
  if (!evidence_save(f)) {
    const int err = errno;
    f.dirty = 1;  // tried again at the next write
    if (!atomic_file_error_told(err))
      std::fprintf(stderr, "[evidence] cannot write %s.toml: %s\n", f.stem, atomic_file_error_text(err));
  }
}

void evidence_open(EvidenceFile& f) {
  char path[kHostPathMax];
  if (!main_path(f, path)) {
    std::fprintf(stderr, "[evidence] %s.toml: state folder path too long; kept in memory only\n", f.stem);
    f.session = 1;
    utc_timestamp(f.first_updated, sizeof f.first_updated);
    return;
  }
  EvidenceHeader h;
  evidence_read(f, path, &h);
  if (h.found && h.game[0]) {
    char owner[kEvidenceIdMax + 1];
    evidence_reduce_id(h.game, owner);
    if (std::strcmp(owner, g_game_id) != 0) {
      char parked[kHostPathMax];
      if (folder_path(parked, "%s.%s.toml", f.stem, owner) && file_replace(path, parked))
        std::fprintf(stderr, "[evidence] %s.toml belongs to %s; parked it as %s.%s.toml\n", f.stem, owner, f.stem,
                     owner);
      evidence_clear(f);
      std::memset(&h, 0, sizeof h);
    }
  }
  if (!h.found) {
    char mine[kHostPathMax];
    if (folder_path(mine, "%s.%s.toml", f.stem, g_game_id) && file_replace(mine, path)) evidence_read(f, path, &h);
  }
  const char* reason = nullptr;
  if (h.found) {
    if (g_fresh)
      reason = "fresh evidence requested";
    else if (!h.build_id[0])
      reason = "no build stamp (older runner)";
    else if (std::strcmp(h.build_id, g_build_id) != 0)
      reason = "written by a different build";
  }
  if (!reason) {
    f.session = h.sessions == 0xFFFFFFFFu ? h.sessions : h.sessions + 1;
    f.earlier_frames = h.frames;
    if (h.first_updated[0])
      copy_text(f.first_updated, sizeof f.first_updated, h.first_updated);
    else
      utc_timestamp(f.first_updated, sizeof f.first_updated);
  } else {
    if (f.count > 0) {
      char prev[kHostPathMax];
      if (folder_path(prev, "%s.prev.toml", f.stem, "") && file_replace(path, prev))
        std::fprintf(stderr, "[evidence] %s.toml: %s (%s); moved %d entries to %s.prev.toml\n", f.stem, reason,
                     h.build_id[0] ? h.build_id : "unstamped", int(f.count), f.stem);
    }
    evidence_clear(f);
    f.session = 1;
    f.earlier_frames = 0;
    utc_timestamp(f.first_updated, sizeof f.first_updated);
  }
  save_or_keep_dirty(f);
  if (f.count > 0)
    std::fprintf(stderr, "[evidence] %s.toml: %d entries from %u earlier session(s) of this build\n", f.stem,
                 int(f.count), h.sessions);
}

}  // namespace

void evidence_reduce_id(const char* text, char* out) {
  size_t k = 0;
  for (const char* p = text; p && *p && k < kEvidenceIdMax; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
      out[k++] = char(c);
  }
  out[k] = 0;
  if (k == 0) std::snprintf(out, kEvidenceIdMax + 1, "game");
}

int evidence_init(const char* game_id, const char* title, const uint8_t* rom, size_t length) {
  if (g_initialised) return 1;
  g_initialised = 1;
  const char* fresh = std::getenv("TRALVEN_EVIDENCE_FRESH");
  if (fresh && fresh[0] && fresh[0] != '0') g_fresh = 1;
  evidence_reduce_id(game_id, g_game_id);
  copy_text(g_title, sizeof g_title, (title && *title) ? title : g_game_id);
  evidence_sanitize(g_title);
  std::snprintf(g_build_id, sizeof g_build_id, "exe=%08x rom=%08x", build_fingerprint_exe(),
                build_fingerprint_rom(rom, length));
  copy_text(g_build_info, sizeof g_build_info, build_compile_stamp());
  evidence_sanitize(g_build_info);
  uint32_t session = 0;
  for (EvidenceFile& f : g_files) {
    evidence_open(f);
    if (f.session > session) session = f.session;
  }
  g_last_write_all = now_seconds();
  g_frames_at_write_all = 0;
  if (!g_atexit_registered) {
    g_atexit_registered = 1;
    std::atexit(evidence_at_exit);
  }
  std::fprintf(stderr, "[evidence] build %s (%s); session %u of this build\n", g_build_id, g_build_info, session);
  return 1;
}

void evidence_request_fresh() { g_fresh = 1; }

int evidence_record(int kind, uint32_t address, uint64_t frame, const char* note) {
  if (!valid_kind(kind)) return 0;
  EvidenceFile& f = g_files[kind];
  address &= 0xFFFFFF;
  if (evidence_find(f, address) >= 0) return 0;
  char text[kEvidenceNoteMax + 1];
  const bool has_note = note && *note;
  std::snprintf(text, sizeof text, "session %u frame %llu%s%s", f.session, (unsigned long long)frame,
                has_note ? " " : "", has_note ? note : "");
  if (!evidence_add(f, address, text)) return 0;
  f.dirty = 1;
  return 1;
}

int evidence_contains(int kind, uint32_t address) {
  if (!valid_kind(kind)) return 0;
  return evidence_find(g_files[kind], address & 0xFFFFFF) >= 0 ? 1 : 0;
}

void evidence_flush(int kind) {
  if (!valid_kind(kind) || !g_initialised) return;
  EvidenceFile& f = g_files[kind];
  if (f.dirty) save_or_keep_dirty(f);
}

void evidence_flush_all() {
  if (!g_initialised) return;
  g_last_write_all = now_seconds();
  bool dirty = false;
  for (const EvidenceFile& f : g_files) dirty = dirty || f.dirty;
  if (!dirty && g_session_frames == g_frames_at_write_all) return;
  g_frames_at_write_all = g_session_frames;
  for (EvidenceFile& f : g_files) save_or_keep_dirty(f);
}

void evidence_tick() {
  ++g_session_frames;
  if (g_initialised && g_session_frames % 600 == 0 && now_seconds() - g_last_write_all >= 60) evidence_flush_all();
}

void evidence_at_exit() { evidence_flush_all(); }

int evidence_count(int kind) { return valid_kind(kind) ? int(g_files[kind].count) : 0; }

uint32_t evidence_address_at(int kind, int index) {
  if (!valid_kind(kind) || index < 0 || index >= g_files[kind].count) return 0;
  return g_files[kind].entries[index].address;
}

const char* evidence_note_at(int kind, int index) {
  if (!valid_kind(kind) || index < 0 || index >= g_files[kind].count) return nullptr;
  return g_files[kind].entries[index].note;
}

uint32_t evidence_session(int kind) { return valid_kind(kind) ? g_files[kind].session : 0; }
const char* evidence_game_id() { return g_game_id; }
const char* evidence_build_id() { return g_build_id; }

void evidence_reset() {
  for (EvidenceFile& f : g_files) {
    evidence_clear(f);
    f.dirty = 0;
    f.session = 0;
    f.earlier_frames = 0;
    f.first_updated[0] = 0;
  }
  g_initialised = 0;
  g_fresh = 0;
  std::snprintf(g_game_id, sizeof g_game_id, "game");
  g_title[0] = 0;
  g_build_id[0] = 0;
  g_build_info[0] = 0;
  g_session_frames = 0;
  g_frames_at_write_all = 0;
  g_last_write_all = 0;
}

void evidence_set_clock(int64_t (*now)()) { g_clock = now; }
