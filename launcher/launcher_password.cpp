#include "launcher/launcher_password.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "platform/file_atomic.h"

namespace {

constexpr char kMagic[8] = {'Z', 'O', 'L', 'P', 'A', 'S', 'S', '\0'};
constexpr uint8_t kVersion = 1;

uint8_t check_byte(const uint8_t* digits) {
  uint8_t c = 90;
  for (int i = 0; i < kPasswordDigits; ++i) c = uint8_t((c * 33) ^ digits[i]);
  return c;
}

const char* text_or_null(const void* p) {
  const char* s = static_cast<const char*>(p);
  return s && *s ? s : nullptr;
}

// The record file as it stands: empty when it does not exist yet. False when
// it exists but cannot be read whole, or is beyond the size we rewrite.
bool read_record_file(const char* path, std::vector<uint8_t>* bytes) {
  bytes->clear();
  struct stat st;
  if (stat(path, &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode) || st.st_size > kPasswordFileLimit) return false;
  uint8_t* data = nullptr;
  size_t size = 0;
  if (!launcher_read_file(path, &data, &size)) return false;
  bytes->assign(data, data + size);
  delete[] data;
  return true;
}

}  // namespace

PasswordFields launcher_password_fields(const LauncherModel* m) {
  PasswordFields f{};
  if (!m) return f;
  const ProductDescriptor& d = m->desc;
  f.text_path = text_or_null(d.password_fields[0]);
  f.label = text_or_null(d.password_fields[1]);
  f.record_path = text_or_null(d.password_fields[2]);
  f.record_label = text_or_null(d.password_fields[3]);
  f.file_size = d.password_counts[0] > 0 ? d.password_counts[0] : 2048;
  f.offset = d.password_counts[1] > 0 ? d.password_counts[1] : 0;
  return f;
}

bool launcher_password_offered(const LauncherModel* m) {
  const PasswordFields f = launcher_password_fields(m);
  return f.text_path || f.record_path;
}

bool password_parse(const char* text, uint8_t digits[kPasswordDigits]) {
  if (!text) return false;
  int n = 0;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '-') continue;
    if (c < '1' || c > '8' || n == kPasswordDigits) return false;
    digits[n++] = uint8_t(c - '0');
  }
  return n == kPasswordDigits;
}

void password_record_encode(const uint8_t digits[kPasswordDigits], uint8_t out[kPasswordRecordSize]) {
  std::memcpy(out, kMagic, sizeof kMagic);
  out[8] = kVersion;
  std::memcpy(out + 9, digits, kPasswordDigits);
  out[21] = check_byte(digits);
}

bool password_record_decode(const uint8_t record[kPasswordRecordSize], char* text, size_t size) {
  if (std::memcmp(record, kMagic, sizeof kMagic) != 0 || record[8] != kVersion) return false;
  const uint8_t* d = record + 9;
  for (int i = 0; i < kPasswordDigits; ++i)
    if (d[i] < 1 || d[i] > 8) return false;
  if (record[21] != check_byte(d)) return false;
  std::snprintf(text, size, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9],
                d[10], d[11]);
  return true;
}

void launcher_password_load(LauncherModel* m) {
  if (!m) return;
  char* text = m->password_text;
  text[0] = '\0';
  const PasswordFields f = launcher_password_fields(m);
  if (f.record_path) {
    FILE* in = std::fopen(f.record_path, "rb");
    if (!in) return;
    uint8_t record[kPasswordRecordSize];
    const bool read = (f.offset == 0 || std::fseek(in, f.offset, SEEK_SET) == 0) &&
                      std::fread(record, 1, sizeof record, in) == sizeof record;
    std::fclose(in);
    if (read) password_record_decode(record, text, sizeof m->password_text);
    return;
  }
  if (!f.text_path) return;
  FILE* in = std::fopen(f.text_path, "r");
  if (!in) return;
  if (!std::fgets(text, int(sizeof m->password_text), in)) text[0] = '\0';
  std::fclose(in);
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = '\0';
}

void launcher_password_store(LauncherModel* m, const char* text) {
  if (!m) return;
  const PasswordFields f = launcher_password_fields(m);
  if (!f.record_path) {
    if (!f.text_path) return;
    std::string line = text ? text : "";
    line += '\n';
    if (file_write_atomic(f.text_path, line.data(), line.size())) launcher_password_load(m);
    return;
  }
  uint8_t digits[kPasswordDigits];
  if (!text || !*text || !password_parse(text, digits)) return;
  const int64_t offset = f.offset;
  int64_t min_size = f.file_size;
  if (offset + int64_t(kPasswordRecordSize) - 1 >= min_size) min_size = offset + int64_t(kPasswordRecordSize);
  if (min_size > kPasswordFileLimit) return;
  std::vector<uint8_t> bytes;
  if (!read_record_file(f.record_path, &bytes)) return;
  if (int64_t(bytes.size()) < min_size) bytes.resize(size_t(min_size), 0);
  password_record_encode(digits, bytes.data() + offset);
  if (file_write_atomic(f.record_path, bytes.data(), bytes.size())) launcher_password_load(m);
}
