#include "launcher/netplay/moderation.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/text_trim.h"
#include "platform/file_atomic.h"

namespace {

ModerationEntry g_entries[kModerationMaxEntries];
int g_count = 0;
char g_path[1024] = {0};
int g_loaded = 0;

// Scratch table for a load, so a half-read file never shows in the list.
ModerationEntry g_scratch[kModerationMaxEntries];

const char* const kHeader[] = {
    "# Players you have chosen not to hear from, or not to meet.",
    "#",
    "# The key on the left is an opaque account id from the lobby server.",
    "# The name on the right is only a LABEL, so this file is readable --",
    "# it is never matched on, and it is whatever the player was last",
    "# called. Renaming does not escape this list, and nobody inherits an",
    "# entry by taking a name.",
    "#",
    "#   [ignored]  their chat is hidden",
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to",
    "#              pair you",
    "#",
    "# Written by the launcher; safe to edit by hand while it is closed.",
};

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Length of the longest prefix of s[0..len) that fits in `cap` bytes and
// does not end inside a UTF-8 sequence.
size_t utf8_fit(const char* s, size_t len, size_t cap) {
  if (len <= cap) return len;
  size_t n = cap;
  // Step back over continuation bytes to the lead byte of the cut character.
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

// Copies src into dst[size] (size > 0), cut at a character boundary.
void copy_cut(char* dst, size_t size, const char* src) {
  size_t n = utf8_fit(src, std::strlen(src), size - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// An id must survive a write and a read unchanged, and must not split the
// ';'-joined blocked list sent to the server.
bool id_ok(const char* id) {
  if (!id || !*id) return false;
  size_t n = std::strlen(id);
  if (n > kModerationIdMax) return false;
  if (id[0] == '#' || id[0] == ';' || id[0] == '[') return false;
  if (id[0] == ' ' || id[0] == '\t' || id[n - 1] == ' ' || id[n - 1] == '\t') return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(id[i]);
    if (is_control(c) || c == '=' || c == ';') return false;
  }
  return true;
}

// Labels are shown to people and written on one line: control characters
// (a name from the server could hold a line feed) become blanks, the ends
// are trimmed, the text is cut to the field.
void clean_label(char* dst, const char* src) {
  char tmp[kModerationLineMax + 1];
  size_t n = 0;
  for (; src && src[n] && n < kModerationLineMax; ++n) {
    unsigned char c = static_cast<unsigned char>(src[n]);
    tmp[n] = is_control(c) ? ' ' : static_cast<char>(c);
  }
  tmp[n] = '\0';
  // Trim first so the cut keeps as much of the name as fits.
  char* start = tmp;
  while (*start == ' ') ++start;
  size_t len = std::strlen(start);
  while (len > 0 && start[len - 1] == ' ') --len;
  start[len] = '\0';
  copy_cut(dst, sizeof(ModerationEntry::label), start);
  // The cut may have left a blank at the end.
  moderation_trim(dst);
}

int find(const char* id) {
  if (!id || !*id) return -1;
  for (int i = 0; i < g_count; ++i) {
    if (std::strcmp(g_entries[i].id, id) == 0) return i;
  }
  return -1;
}

// Reads one line of at most kModerationLineMax bytes into buf; the rest of a
// longer line is consumed and dropped. NUL bytes become 0x01 so they count
// as control characters. Returns false at the end of the file (nothing read).
bool read_line(FILE* fp, char* buf) {
  size_t n = 0;
  int c;
  bool any = false;
  while ((c = std::getc(fp)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (n < kModerationLineMax) buf[n++] = c == 0 ? '\x01' : static_cast<char>(c);
  }
  buf[n] = '\0';
  return any;
}

// Parses one entry line of the current section into the scratch table.
void parse_entry(char* line, int kind, int* count) {
  char* eq = std::strchr(line, '=');
  const char* label = "";
  if (eq) {
    *eq = '\0';
    label = eq + 1;
  }
  moderation_trim(line);
  char* id = line;
  if (!id_ok(id)) return;
  ModerationEntry& e = g_scratch[*count];
  std::memset(&e, 0, sizeof(e));
  std::memcpy(e.id, id, std::strlen(id) + 1);
  clean_label(e.label, label);
  e.kind = kind;
  ++*count;
}

void append_line(std::string* out, const char* a, const char* b = nullptr) {
  out->append(a);
  if (b) {
    out->append(" = ");
    out->append(b);
  }
  out->push_back('\n');
}

void append_section(std::string* out, int kind, const char* title) {
  bool any = false;
  for (int i = 0; i < g_count; ++i) {
    if (g_entries[i].kind != kind) continue;
    if (!any) {
      out->push_back('\n');
      append_line(out, title);
      any = true;
    }
    append_line(out, g_entries[i].id, g_entries[i].label);
  }
}

}  // namespace

size_t moderation_trim(char* text) {
  if (!text) return 0;
  const char* kept = cfg_line_trim(text);
  const size_t len = std::strlen(kept);
  if (kept != text) std::memmove(text, kept, len + 1);
  return len;
}

void moderation_reset() {
  std::memset(g_entries, 0, sizeof(g_entries));
  g_count = 0;
  g_path[0] = '\0';
  g_loaded = 0;
}

void moderation_load(const char* folder) {
  moderation_reset();
  g_loaded = 1;
  const char* dir = (folder && *folder) ? folder : ".";
  // The executable's folder comes with its separator already.
  const size_t dir_length = std::strlen(dir);
  const char* sep = dir[dir_length - 1] == '/' ? "" : "/";
  int n = std::snprintf(g_path, sizeof(g_path), "%s%s%s", dir, sep, kModerationFileName);
  if (n < 0 || static_cast<size_t>(n) >= sizeof(g_path)) {
    // A cut path would name some other file; keep the list unsaveable.
    g_path[0] = '\0';
    std::fprintf(stderr, "[launcher] moderation list: folder path too long, list not kept\n");
    return;
  }
  FILE* fp = file_open_read(g_path, kModerationMaxFileBytes, "moderation list", kFileReadQuietMissing);
  if (!fp) return;

  int count = 0;
  int kind = kModerationNone;
  char line[kModerationLineMax + 1];
  while (read_line(fp, line)) {
    moderation_trim(line);
    if (line[0] == '\0' || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      if (std::strcmp(line, "[ignored]") == 0) {
        kind = kModerationIgnored;
      } else if (std::strcmp(line, "[blocked]") == 0) {
        kind = kModerationBlocked;
      } else {
        kind = kModerationNone;
      }
      continue;
    }
    if (kind == kModerationNone) continue;
    if (count >= kModerationMaxEntries) break;
    parse_entry(line, kind, &count);
  }
  bool failed = std::ferror(fp) != 0;
  std::fclose(fp);
  if (failed) {
    std::fprintf(stderr, "[launcher] moderation list: read error in %s, list left empty\n", g_path);
    return;
  }
  std::memcpy(g_entries, g_scratch, sizeof(ModerationEntry) * static_cast<size_t>(count));
  g_count = count;
}

int moderation_save() {
  if (!g_loaded || g_path[0] == '\0') return -1;
  std::string out;
  out.reserve(1024 + static_cast<size_t>(g_count) * 112);
  for (const char* h : kHeader) append_line(&out, h);
  append_section(&out, kModerationIgnored, "[ignored]");
  append_section(&out, kModerationBlocked, "[blocked]");
  if (!file_write_atomic(g_path, out.data(), out.size())) {
    if (!atomic_file_error_told(errno))
      std::fprintf(stderr, "[launcher] moderation list: cannot write %s\n", atomic_file_failure());
    return -1;
  }
  return 0;
}

int moderation_kind(const char* id) {
  int i = find(id);
  return i < 0 ? kModerationNone : g_entries[i].kind;
}

int moderation_is_listed(const char* id) { return moderation_kind(id) != kModerationNone ? 1 : 0; }

int moderation_is_blocked(const char* id) {
  return moderation_kind(id) == kModerationBlocked ? 1 : 0;
}

void moderation_set(const char* id, const char* label, int kind) {
  if (!id_ok(id)) return;
  if (kind != kModerationNone && kind != kModerationIgnored && kind != kModerationBlocked) return;
  int i = find(id);
  if (i >= 0) {
    if (kind == kModerationNone) {
      --g_count;
      if (i != g_count) g_entries[i] = g_entries[g_count];
      std::memset(&g_entries[g_count], 0, sizeof(ModerationEntry));
    } else {
      g_entries[i].kind = kind;
      char cleaned[sizeof(ModerationEntry::label)];
      clean_label(cleaned, label);
      if (cleaned[0]) std::memcpy(g_entries[i].label, cleaned, sizeof(cleaned));
    }
    moderation_save();
    return;
  }
  if (kind == kModerationNone || g_count >= kModerationMaxEntries) return;
  ModerationEntry& e = g_entries[g_count];
  std::memset(&e, 0, sizeof(e));
  std::memcpy(e.id, id, std::strlen(id) + 1);
  clean_label(e.label, label);
  e.kind = kind;
  ++g_count;
  moderation_save();
}

int moderation_count() { return g_count; }

int moderation_entry(int index, char* id_out, size_t id_size, char* label_out, size_t label_size,
                     int* kind_out) {
  if (index < 0 || index >= g_count) return 0;
  const ModerationEntry& e = g_entries[index];
  if (id_out && id_size > 0) copy_cut(id_out, id_size, e.id);
  if (label_out && label_size > 0) copy_cut(label_out, label_size, e.label);
  if (kind_out) *kind_out = e.kind;
  return 1;
}

size_t moderation_blocked_ids(char* buffer, size_t size) {
  bool have_buffer = buffer && size > 0;
  if (have_buffer) buffer[0] = '\0';
  size_t total = 0;    // length of the whole joined list
  size_t written = 0;  // bytes in the buffer
  bool stopped = !have_buffer;
  for (int i = 0; i < g_count; ++i) {
    if (g_entries[i].kind != kModerationBlocked) continue;
    size_t len = std::strlen(g_entries[i].id);
    size_t sep = total > 0 ? 1 : 0;
    total += sep + len;
    if (stopped) continue;
    if (written + sep + len + 1 > size) {
      stopped = true;  // this id and every later one are left out
      continue;
    }
    if (sep) buffer[written++] = ';';
    std::memcpy(buffer + written, g_entries[i].id, len);
    written += len;
    buffer[written] = '\0';
  }
  return total;
}
