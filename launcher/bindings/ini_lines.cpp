/*
 * Reads a text file into lines, matches keys and names in them, and rewrites the file with one
 * setting changed. ini_set_value ties the parts together: it reads all lines, finds the section,
 * changes or adds a single line and hands the whole list to ini_write_lines. The read result
 * steers it, since a missing file counts as empty and gets created, while a failed read ends the
 * call before anything is written.
 */
#include "launcher/bindings/ini_lines.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_atomic.h"
#include "platform/file_read.h"

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

size_t skip_blanks(const std::string& s, size_t i = 0) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

bool blank_line(const std::string& s) { return skip_blanks(s) == s.size(); }

// "[name]" after blanks: the name up to "]" or to the end of the line.
bool header_name(const std::string& line, std::string* name) {
  const size_t i = skip_blanks(line);
  if (i >= line.size() || line[i] != '[') return false;
  const size_t close = line.find(']', i + 1);
  // Without a "]" the count is npos, so the name runs to the end of the line.
  name->assign(line, i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
  return true;
}

}  // namespace

IniReadResult ini_read_lines(const char* path, std::vector<std::string>* lines) {
  lines->clear();
  if (!path || !*path) return kIniReadFailed;
  struct stat st;
  // Only ENOENT counts as missing; another stat error, such as denied access, must not let a
  // writer replace the file.
  if (stat(path, &st) != 0) return errno == ENOENT ? kIniReadMissing : kIniReadFailed;
  unsigned char* data = nullptr;
  size_t len = 0;
  if (!file_read_all(path, &data, &len, kIniMaxFileBytes)) return kIniReadFailed;
  const char* text = reinterpret_cast<const char*>(data);
  size_t start = 0;
  while (start < len) {
    const void* lf = std::memchr(text + start, '\n', len - start);
    size_t end = lf ? size_t(static_cast<const char*>(lf) - text) : len;
    size_t cut = end;
    if (cut > start && text[cut - 1] == '\r') --cut;
    lines->emplace_back(text + start, cut - start);
    // A final line feed leaves start equal to len, which ends the loop without adding an empty
    // line.
    start = end + 1;
  }
  std::free(data);
  return kIniReadOk;
}

int ini_write_lines(const char* path, const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    out += l;
    out += '\n';
  }
  return file_write_atomic(path, out.data(), out.size());
}

bool ini_line_is_key(const char* line, const char* key, bool allow_comment) {
  if (!line || !key || !*key) return false;
  while (*line == ' ' || *line == '\t') ++line;
  if (*line == '#') {
    if (!allow_comment) return false;
    ++line;
    while (*line == ' ' || *line == '\t') ++line;
  }
  const size_t n = std::strlen(key);
  // A line shorter than the key fails at its terminator, so the loop never reads past it.
  for (size_t i = 0; i < n; ++i)
    if (!line[i] || lower(line[i]) != lower(key[i])) return false;
  line += n;
  while (*line == ' ' || *line == '\t') ++line;
  return *line == '=';
}

bool str_ieq_n(const char* text, size_t length, const char* name) {
  // Equal lengths are checked first so that the loop can index both strings up to length.
  if (!text || !name || std::strlen(name) != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (lower(text[i]) != lower(name[i])) return false;
  return true;
}

bool str_ieq(const char* a, const char* b) { return a && str_ieq_n(a, std::strlen(a), b); }

int ini_set_value(const char* path, const char* section, const char* key, const char* value) {
  if (!path || !*path || !section || !key) return 0;
  std::vector<std::string> lines;
  if (ini_read_lines(path, &lines) == kIniReadFailed) return 0;

  char line_buf[768];
  std::snprintf(line_buf, sizeof line_buf, "%s = %s", key, value ? value : "");
  char header_buf[96];
  std::snprintf(header_buf, sizeof header_buf, "[%s]", section);

  if (lines.empty()) return ini_write_lines(path, {header_buf, line_buf});

  size_t header = lines.size();
  std::string name;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (header_name(lines[i], &name) && str_ieq(name.c_str(), section)) {
      header = i;
      break;
    }
  }
  if (header == lines.size()) {
    if (!lines.back().empty()) lines.emplace_back();
    lines.emplace_back(header_buf);
    lines.emplace_back(line_buf);
    return ini_write_lines(path, lines);
  }
  // The section ends at the next header of whatever name, or at the end of the file.
  size_t end = header + 1;
  while (end < lines.size() && !header_name(lines[end], &name)) ++end;

  for (size_t i = header + 1; i < end; ++i) {
    if (ini_line_is_key(lines[i].c_str(), key, false)) {
      lines[i] = line_buf;
      return ini_write_lines(path, lines);
    }
  }
  // Commented lines get their own pass, so a live line further down wins over a "# key =" line
  // above it.
  for (size_t i = header + 1; i < end; ++i) {
    const size_t b = skip_blanks(lines[i]);
    if (b < lines[i].size() && lines[i][b] == '#' && ini_line_is_key(lines[i].c_str(), key, true)) {
      lines[i] = line_buf;
      return ini_write_lines(path, lines);
    }
  }
  // With the header at 4, a key at 5 and a blank at 6, at becomes 6: the new line goes before the
  // blank that separates the sections. An empty section gets it right below the header.
  size_t at = header + 1;
  for (size_t i = header + 1; i < end; ++i)
    if (!blank_line(lines[i])) at = i + 1;
  lines.insert(lines.begin() + long(at), line_buf);
  return ini_write_lines(path, lines);
}
