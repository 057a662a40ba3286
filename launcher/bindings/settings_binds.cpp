#include "launcher/bindings/settings_binds.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "host/input_pads.h"
#include "platform/file_atomic.h"

static_assert(kSettingsInputButtons == kPadButtonCount, "the host and the launcher share the button list");
static_assert(kSettingsInputPlayers <= kInputPlayers, "launcher players are a subset of the host's");

namespace {

int32_t g_keys[kSettingsInputPlayers][kSettingsInputButtons];
PadBinding g_pads[kSettingsInputPlayers][kSettingsInputButtons];
bool g_loaded = false;

// The host's defaults are the launcher's: one source of truth for both.
void defaults_of(int player, int32_t keys[kSettingsInputButtons], PadBinding pads[kSettingsInputButtons]) {
  PlayerInputConfig d[kInputPlayers];
  input_config_defaults_into(d);
  for (int b = 0; b < kSettingsInputButtons; ++b) {
    keys[b] = d[player].key[b];
    pads[b] = d[player].pad[b];
  }
}

bool in_range(int player, int button) {
  return player >= 0 && player < kSettingsInputPlayers && button >= 0 && button < kSettingsInputButtons;
}

void ensure_loaded(const char* path) {
  if (!g_loaded) settings_input_load(path);
}

size_t skip_blanks(const std::string& s, size_t i = 0) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

// A section header as the host's reader sees it: "[" first (after blanks)
// and a "]" somewhere; the name is the text between them. A "[" line with
// no "]" is not a header for the host, so it does not end a section here
// either.
bool header_name(const std::string& line, std::string* name) {
  size_t i = skip_blanks(line);
  if (i >= line.size() || line[i] != '[') return false;
  size_t close = line.find(']', i + 1);
  if (close == std::string::npos) return false;
  if (name) name->assign(line, i + 1, close - i - 1);
  return true;
}

// The line sets `key`: the key name after leading blanks, then optional
// blanks, then "=". Comments and longer names ("key.Upper") do not match.
bool is_key_line(const std::string& line, const std::string& key) {
  size_t i = skip_blanks(line);
  if (line.compare(i, key.size(), key) != 0) return false;
  i = skip_blanks(line, i + key.size());
  return i < line.size() && line[i] == '=';
}

bool is_blank(const std::string& line) { return skip_blanks(line) == line.size(); }

// Whole file split at line feeds, trailing CRs dropped; lines of any length
// are kept whole. A missing file is an empty list; any other failure to read
// (or a file over the cap) refuses, so a rewrite can never drop what it could
// not read. A file that cannot be read is kept (the atomic writer refuses
// it) and said once: a kept file is not read again, and every later refusal
// is silent (errno kAtomicFileKeptAgain).
int read_lines(const char* path, std::vector<std::string>* lines) {
  lines->clear();
  if (atomic_file_is_kept(path)) {
    errno = kAtomicFileKeptAgain;
    return 0;
  }
  // The reader's own line says why it refused.
  FILE* fp = file_open_read(path, size_t(kSettingsInputMaxFileBytes), "settings file", kFileReadQuietMissing);
  if (!fp) {
    const int err = errno;
    if (err == ENOENT) return 1;
    atomic_file_keep_unless_missing(path, err);
    errno = kAtomicFileKept;
    return 0;
  }
  std::string data;
  char buf[4096];
  size_t n;
  int ok = 1;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) {
    data.append(buf, n);
    if (long(data.size()) > kSettingsInputMaxFileBytes) {
      ok = 0;
      break;
    }
  }
  const bool read_error = std::ferror(fp) != 0;
  std::fclose(fp);
  if (!ok || read_error) {
    std::fprintf(stderr, "[launcher] cannot read %s to the end (%s): it is kept as it is\n", path,
                 read_error ? "read error" : "it grew past the size limit");
    atomic_file_keep(path);
    errno = kAtomicFileKept;
    return 0;
  }
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    size_t next = end == std::string::npos ? data.size() : end + 1;
    if (end == std::string::npos) end = data.size();
    while (end > start && (data[end - 1] == '\r' || data[end - 1] == '\n')) --end;
    lines->emplace_back(data, start, end - start);
    start = next;
  }
  return 1;
}

}  // namespace

void settings_input_load(const char* path) {
  for (int p = 0; p < kSettingsInputPlayers; ++p) defaults_of(p, g_keys[p], g_pads[p]);
  settings_input_parse(path);
  g_loaded = true;
}

void settings_input_parse(const char* path) {
  if (!path) return;
  // The host's own reader, seeded with the current tables: a line the host
  // would ignore or could not read keeps what was there, exactly as the
  // game will see it.
  HostSettings scratch_settings;
  host_settings_defaults_into(&scratch_settings);
  PlayerInputConfig players[kInputPlayers];
  input_config_defaults_into(players);
  for (int p = 0; p < kSettingsInputPlayers; ++p) {
    for (int b = 0; b < kSettingsInputButtons; ++b) {
      players[p].key[b] = g_keys[p][b];
      players[p].pad[b] = g_pads[p][b];
    }
  }
  if (!host_settings_load_into(path, &scratch_settings, players)) return;
  for (int p = 0; p < kSettingsInputPlayers; ++p) {
    for (int b = 0; b < kSettingsInputButtons; ++b) {
      g_keys[p][b] = players[p].key[b];
      const PadBinding& src = players[p].pad[b];
      // Kinds the host does not know are none, as the file would say.
      g_pads[p][b] = (src.kind == kPadBindButton || src.kind == kPadBindAxis) ? src : PadBinding{kPadBindNone, 0, 0};
    }
  }
}

int32_t settings_input_key_get(const char* path, int player, int button) {
  ensure_loaded(path);
  if (!in_range(player, button)) return 0;
  return g_keys[player][button];
}

void settings_input_pad_get(const char* path, int player, int button, int32_t* kind, int32_t* index,
                            int32_t* sign) {
  ensure_loaded(path);
  PadBinding b{kPadBindNone, 0, 0};
  if (in_range(player, button)) b = g_pads[player][button];
  if (kind) *kind = b.kind;
  if (index) *index = b.index;
  if (sign) *sign = b.sign;
}

void settings_input_key_set(const char* path, int player, int button, int32_t scancode) {
  ensure_loaded(path);
  if (!in_range(player, button)) return;
  g_keys[player][button] = scancode;
  settings_input_save_player(path, player);
}

void settings_input_pad_set(const char* path, int player, int button, int32_t kind, int32_t index,
                            int32_t direction) {
  ensure_loaded(path);
  if (!in_range(player, button)) return;
  PadBinding b{kPadBindNone, 0, 0};
  if (kind == kPadBindButton) b = PadBinding{kPadBindButton, index, 0};
  else if (kind == kPadBindAxis) b = PadBinding{kPadBindAxis, index, direction < 0 ? -1 : 1};
  g_pads[player][button] = b;
  settings_input_save_player(path, player);
}

void settings_input_reset_player(const char* path, int player) {
  ensure_loaded(path);
  if (player < 0 || player >= kSettingsInputPlayers) return;
  defaults_of(player, g_keys[player], g_pads[player]);
  settings_input_save_player(path, player);
}

int settings_input_save_player(const char* path, int player) {
  if (!path || player < 0 || player >= kSettingsInputPlayers) return 0;
  std::vector<std::string> lines;
  // An unreadable file was said once, by the reader; its bindings stay in memory.
  if (!read_lines(path, &lines)) return 0;

  constexpr int kOwn = 2 * kSettingsInputButtons;
  std::string names[kOwn];
  std::string fresh[kOwn];
  char text[64];
  for (int b = 0; b < kSettingsInputButtons; ++b) {
    names[b] = std::string("key.") + pad_button_name(b);
    fresh[b] = names[b] + " = " + std::to_string(g_keys[player][b]);
    pad_binding_text(g_pads[player][b], text, sizeof text);
    names[kSettingsInputButtons + b] = std::string("pad.") + pad_button_name(b);
    fresh[kSettingsInputButtons + b] = names[kSettingsInputButtons + b] + " = " + text;
  }

  const std::string want = "input.p" + std::to_string(player + 1);
  // Replace every own line of every section of this player: the host reads
  // repeated sections and repeated keys too, the last one winning, so a stale
  // copy left anywhere would undo the change.
  bool found[kOwn] = {};
  long first_header = -1;
  bool inside = false;
  std::string name;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (header_name(lines[i], &name)) {
      inside = (name == want);
      if (inside && first_header < 0) first_header = long(i);
      continue;
    }
    if (!inside) continue;
    for (int k = 0; k < kOwn; ++k) {
      if (is_key_line(lines[i], names[k])) {
        lines[i] = fresh[k];
        found[k] = true;
        break;
      }
    }
  }

  if (first_header < 0) {
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.push_back("[" + want + "]");
    for (int k = 0; k < kOwn; ++k) lines.push_back(fresh[k]);
  } else {
    // Missing lines go after the section's last non-blank line, ahead of the
    // blank lines that separate it from the next section.
    size_t end = size_t(first_header) + 1;
    while (end < lines.size() && !header_name(lines[end], nullptr)) ++end;
    size_t at = size_t(first_header) + 1;
    for (size_t i = size_t(first_header) + 1; i < end; ++i)
      if (!is_blank(lines[i])) at = i + 1;
    for (int k = 0; k < kOwn; ++k) {
      if (found[k]) continue;
      lines.insert(lines.begin() + long(at), fresh[k]);
      ++at;
    }
  }

  std::string out;
  for (const std::string& l : lines) {
    out += l;
    out += '\n';
  }
  if (!file_write_atomic(path, out.data(), out.size())) {
    if (!atomic_file_error_told(errno))
      std::fprintf(stderr, "[launcher] cannot write %s; player %d bindings not saved\n", atomic_file_failure(),
                   player + 1);
    return 0;
  }
  return 1;
}
