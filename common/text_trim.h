// Trimming one line of a settings-style text file in place: every reader of
// key = value files (the host's settings reader, the launcher's binding files,
// the moderation list) cuts the same characters.
#pragma once
#include <cstddef>
#include <cstring>

// Skips leading blanks and tabs and cuts trailing blanks, tabs, carriage
// returns and line feeds in place; returns the first kept character (null for
// null).
inline char* cfg_line_trim(char* text) {
  if (!text) return text;
  while (*text == ' ' || *text == '\t') ++text;
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' || text[n - 1] == '\n'))
    text[--n] = 0;
  return text;
}
