// Password saves: a game whose progress is a 12-digit password keeps it
// either as the first line of a text file or as a 22-byte record inside a
// binary save file. The launcher shows it and lets the user type a new one.
#pragma once
#include <cstddef>
#include <cstdint>

struct LauncherModel;

constexpr size_t kPasswordRecordSize = 22;
constexpr int kPasswordDigits = 12;

// The record file's size the launcher is willing to read and rewrite whole.
constexpr int64_t kPasswordFileLimit = 16 * 1024 * 1024;

// The descriptor's password group as the launcher reads it.
struct PasswordFields {
  const char* text_path;
  const char* label;
  const char* record_path;
  const char* record_label;
  int32_t file_size;  // minimum size of the record file; 0 or less: 2048
  int32_t offset;     // of the record in the record file; negative: 0
};
PasswordFields launcher_password_fields(const LauncherModel* m);
// The descriptor names a text file or a record file.
bool launcher_password_offered(const LauncherModel* m);

// Twelve digits 1..8 in reading order; blanks, tabs, line ends and '-'
// between them are ignored. False for anything else, or for fewer or more
// digits.
bool password_parse(const char* text, uint8_t digits[kPasswordDigits]);
void password_record_encode(const uint8_t digits[kPasswordDigits], uint8_t out[kPasswordRecordSize]);
// Magic, version, digits and check byte; on success the text is the digits
// in three hyphenated groups of four.
bool password_record_decode(const uint8_t record[kPasswordRecordSize], char* text, size_t size);

// Fills the model's password text from the record or text file.
void launcher_password_load(LauncherModel* m);
// Stores a new password and reloads. A record file is rewritten whole: the
// bytes it had stay, it grows with zeros to its minimum size, and the record
// is written at its offset. A text the record cannot hold changes nothing.
void launcher_password_store(LauncherModel* m, const char* text);
