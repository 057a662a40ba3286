/*
 * Keeps a few network fields in a small key=value text file and carries out the save and cancel
 * steps of a dialog that edits them. Loading reads the whole file, cuts it into pieces and lets
 * apply_line fill a scratch copy that replaces the caller's fields at the end. Saving cuts each
 * value at its first control character, the same characters apply_line refuses. The only state
 * shared between calls is the read-once flag.
 */
#include "launcher/netplay/net_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_atomic.h"

namespace {

// A line is taken in pieces of at most this many bytes; the rest of a longer
// line is read as further lines.
constexpr size_t kLinePiece = 319;

int g_settings_read_once = 0;

int has_control_char(const char* s) {
  for (; *s; ++s) {
    // Without the cast, UTF-8 bytes would be negative where char is signed, and 0xC3 would count
    // as below 0x20.
    unsigned char c = static_cast<unsigned char>(*s);
    if (c < 0x20 || c == 0x7f) return 1;
  }
  return 0;
}

// Length of a field's text up to its first control character (or the end
// of its buffer when it is not terminated).
size_t clean_length(const char* s, size_t cap) {
  size_t n = 0;
  // The limit is tested before the byte is read, so an unterminated field is not read past its
  // end.
  while (n < cap && s[n]) {
    unsigned char c = static_cast<unsigned char>(s[n]);
    if (c < 0x20 || c == 0x7f) break;
    ++n;
  }
  return n;
}

void apply_line(NetSettingsFields* f, char* line) {
  line[std::strcspn(line, "\n")] = '\0';
  // Lets files with CR LF line ends load: "preferred_port=7000\r\n" gives "7000".
  line[std::strcspn(line, "\r")] = '\0';
  // Splits at the first '=', so a value may hold more of them: "lobby_url=x?a=b" gives "x?a=b".
  // Blanks are not trimmed, so a key followed by a space matches nothing.
  char* eq = std::strchr(line, '=');
  if (!eq) return;
  *eq = '\0';
  const char* key = line;
  const char* value = eq + 1;
  if (!*value || has_control_char(value)) return;
  if (std::strcmp(key, "lobby_url") == 0) {
    net_settings_copy_text(f->server_url, sizeof(f->server_url), value);
  } else if (std::strcmp(key, "preferred_ip") == 0) {
    net_settings_copy_text(f->advertised_ip, sizeof(f->advertised_ip), value);
    // With both addresses set, a later save, which looks at preferred_ip first, writes the same
    // address back.
    net_settings_copy_text(f->preferred_ip, sizeof(f->preferred_ip), value);
  } else if (std::strcmp(key, "preferred_port") == 0) {
    net_settings_copy_text(f->host_port, sizeof(f->host_port), value);
  }
}

}  // namespace

void net_settings_copy_text(char* dst, size_t size, const char* src) {
  if (!dst || size == 0) return;
  if (!src) src = "";
  size_t n = std::strlen(src);
  // Example: "ab" plus a two-byte character is 4 bytes. With size 4, n starts at 3, src[3] is a
  // continuation byte, n drops to 2 and the result is "ab".
  if (n >= size) {
    n = size - 1;
    // src[n] is the first byte left out; while it continues a character,
    // that character would be split, so leave it out whole.
    while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
  }
  // memmove allows src to overlap dst.
  std::memmove(dst, src, n);
  dst[n] = '\0';
}

void net_settings_defaults(NetSettingsFields* f) {
  if (!f) return;
  std::memset(f, 0, sizeof(*f));
  std::strcpy(f->host_port, "7777");
  std::strcpy(f->advertised_ip, "Detecting...");
}

int net_settings_path(const char* root, const char* relative, char* out, size_t out_size) {
  if (!relative || !out || out_size == 0) return 0;
  int n;
  if (!root || !*root) {
    n = std::snprintf(out, out_size, "%s", relative);
  } else {
    size_t rl = std::strlen(root);
    // The root is not empty here, so rl - 1 is a valid index. Roots "data" and "data/" both give
    // "data/saves".
    const char* sep = root[rl - 1] == '/' ? "" : "/";
    n = std::snprintf(out, out_size, "%s%s%s", root, sep, relative);
  }
  // snprintf returns the length it needed without the terminator, so a result equal to out_size
  // was already cut. The output is emptied so that a cut path cannot be used by mistake.
  if (n < 0 || static_cast<size_t>(n) >= out_size) {
    out[0] = '\0';
    return 0;
  }
  return 1;
}

int netplay_settings_load(NetSettingsFields* f, const char* root) {
  if (!f) return 0;
  char path[1024];
  if (!net_settings_path(root, kNetSettingsFile, path, sizeof(path))) return 0;
  unsigned char* data = nullptr;
  size_t len = 0;
  if (!file_read_all(path, &data, &len, kNetSettingsMaxBytes)) {
    // A file that does not exist is the normal first run and stays silent; only one that is there
    // but could not be read is reported.
    if (access(path, F_OK) == 0) {
      std::fprintf(stderr, "[launcher] network settings unreadable or over %zu bytes; defaults kept\n",
                   kNetSettingsMaxBytes);
    }
    return 0;
  }
  // Starting from the caller's values means that keys missing from the file keep what they had.
  NetSettingsFields scratch = *f;
  size_t pos = 0;
  char line[kLinePiece + 1];
  // Each pass takes at least one byte, so the loop ends. A 400 byte line is parsed as pieces of
  // 319 and 81 bytes.
  while (pos < len) {
    size_t n = 0;
    while (n < kLinePiece && pos + n < len) {
      char c = static_cast<char>(data[pos + n]);
      line[n++] = c;
      if (c == '\n') break;
    }
    line[n] = '\0';  // an embedded NUL ends the piece's text early, as in C
    pos += n;
    apply_line(&scratch, line);
  }
  std::free(data);
  *f = scratch;
  return 1;
}

int netplay_settings_load_once(NetSettingsFields* f, const char* root) {
  if (g_settings_read_once) return 0;
  // Set before the read, so a failed first load is not tried again either.
  g_settings_read_once = 1;
  return netplay_settings_load(f, root);
}

void netplay_settings_reset_once_for_tests() { g_settings_read_once = 0; }

int netplay_settings_save(const NetSettingsFields* f, const char* root) {
  if (!f) return 0;
  char dir1[1024], dir2[1024], path[1024];
  // All three paths are built before the disk is touched, so a root that is too long creates no
  // folders.
  if (!net_settings_path(root, kNetSettingsDir1, dir1, sizeof(dir1)) ||
      !net_settings_path(root, kNetSettingsDir2, dir2, sizeof(dir2)) ||
      !net_settings_path(root, kNetSettingsFile, path, sizeof(path))) {
    return 0;
  }
  mkdir(dir1, 0755);  // an existing folder is fine
  // mkdir does not create parents, so the order matters. Its result is ignored because a missing
  // folder makes the file write fail.
  mkdir(dir2, 0755);
  const char* ip = f->preferred_ip[0] ? f->preferred_ip : f->advertised_ip;
  // The limit must follow the same choice as ip, since clean_length relies on it to stay inside
  // the chosen field.
  size_t ip_cap = f->preferred_ip[0] ? sizeof(f->preferred_ip) : sizeof(f->advertised_ip);
  std::string text;
  text.reserve(512);
  text += "lobby_url=";
  text.append(f->server_url, clean_length(f->server_url, sizeof(f->server_url)));
  text += "\npreferred_ip=";
  text.append(ip, clean_length(ip, ip_cap));
  text += "\npreferred_port=";
  text.append(f->host_port, clean_length(f->host_port, sizeof(f->host_port)));
  text += "\n";
  return file_write_atomic(path, text.data(), text.size());
}

int net_settings_dialog_save(NetSettingsFields* f, NetSetServerUrlFn set_url, void* user,
                             const char* root) {
  if (!f || !f->server_url[0]) return 0;
  // The host gets the URL before the file is written, so it takes effect for this run even if the
  // write fails.
  if (set_url) set_url(user, f->server_url);
  netplay_settings_save(f, root);  // a file that cannot be written is skipped
  return 1;
}

void net_settings_dialog_cancel(NetSettingsFields* f, const char* table_url) {
  if (!f) return;
  // Only the URL is put back; the port and address fields keep their present values.
  net_settings_copy_text(f->server_url, sizeof(f->server_url), table_url ? table_url : "");
}
