// Line-level helpers shared by the launcher's binding files: reading a text
// file into lines (bounded), matching a key line, comparing names without
// regard to case, and the one generic writer of a "key = value" line inside
// a section, which keeps every other line of the file as it is.
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "common/text_trim.h"

// Binding files are small; anything larger is refused rather than read or
// rewritten (and so never cut short).
constexpr size_t kIniMaxFileBytes = 4u << 20;

enum IniReadResult : int {
  kIniReadOk = 0,
  kIniReadMissing = 1,  // no such file: a writer may create it
  kIniReadFailed = 2,   // exists but cannot be read (or is too large): leave it alone
};

// Splits the file at line feeds; a carriage return before a line feed or at
// the very end is removed; the empty piece after a final line feed is not a
// line. `lines` is cleared first.
IniReadResult ini_read_lines(const char* path, std::vector<std::string>* lines);

// Writes every line followed by one line feed, to "<path>.tmp"-style
// temporary file renamed over the target. 1 on success.
int ini_write_lines(const char* path, const std::vector<std::string>& lines);

// True when `line`, after leading blanks and tabs (and, with allow_comment,
// after an optional "#" and the blanks and tabs behind it), begins with key
// (ASCII case ignored) followed by optional blanks and tabs and "=".
bool ini_line_is_key(const char* line, const char* key, bool allow_comment);

// Case-blind equality of a counted string with a name, and of two strings;
// both need equal lengths. Null never equals anything.
bool str_ieq_n(const char* text, size_t length, const char* name);
bool str_ieq(const char* a, const char* b);

// Walks a settings-style text: each line trimmed; empty lines and "#"
// comments (and ";" ones with semicolon_comments) skipped; a "[" line calls
// on_section with the name up to "]" (or the end of the line); a line with
// "=" calls on_pair with the trimmed key and the trimmed value, and stops the
// walk when it returns false. Other lines are ignored. The lines are changed
// in place.
template <typename OnSection, typename OnPair>
void ini_walk(std::vector<std::string>& lines, bool semicolon_comments, OnSection on_section, OnPair on_pair) {
  for (std::string& raw : lines) {
    char* line = cfg_line_trim(raw.data());
    if (!*line || *line == '#' || (semicolon_comments && *line == ';')) continue;
    if (*line == '[') {
      if (char* close = std::strchr(line + 1, ']')) *close = '\0';
      on_section(static_cast<const char*>(line + 1));
      continue;
    }
    char* eq = std::strchr(line, '=');
    if (!eq) continue;
    *eq = '\0';
    if (!on_pair(static_cast<const char*>(cfg_line_trim(line)), cfg_line_trim(eq + 1))) return;
  }
}

// The pairs of every section named `section` (ASCII case ignored); fn(key,
// value) returns false to stop.
template <typename Fn>
void ini_each_key(std::vector<std::string>& lines, const char* section, bool semicolon_comments, Fn fn) {
  bool inside = false;
  ini_walk(
      lines, semicolon_comments, [&](const char* name) { inside = str_ieq(name, section); },
      [&](const char* key, char* value) { return !inside || fn(key, value); });
}

// Sets "key = value" (null value: empty) in `section` of the file: replaces
// the first live line of the key in the first section of that name, else
// uncomments a "# key =" line there, else inserts after the section's last
// non-blank line; a missing section is appended after one empty line. Lines
// end in a line feed afterwards. An existing file that cannot be read is not
// replaced. 1 when the file was written.
int ini_set_value(const char* path, const char* section, const char* key, const char* value);
