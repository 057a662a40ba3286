#include "host/crash_report.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/m68k_state.h"
#include "core/machine.h"
#include "platform/file_read.h"

namespace {

struct CrashSymbol {
  uint32_t address;
  char* name;  // owned
};

// Bounds what an annotations file can make us allocate.
constexpr int kMaxSymbols = 1 << 20;
constexpr uint32_t kTrailSize = 64;
constexpr const char* kRule = "=========================================================================";

CrashSymbol* g_symbols = nullptr;
int g_symbol_count = 0;
int g_symbol_capacity = 0;

uint32_t g_trail[kTrailSize];
uint32_t g_trail_total = 0;
uint32_t g_trail_write = 0;

char g_log_path[256] = "last_error.log";
int g_log_off = 0;

void free_symbols() {
  for (int i = 0; i < g_symbol_count; ++i) std::free(g_symbols[i].name);
  std::free(g_symbols);
  g_symbols = nullptr;
  g_symbol_count = 0;
  g_symbol_capacity = 0;
}

// Index of the last symbol whose address is <= a, or -1.
int last_at_or_below(uint32_t a) {
  int lo = 0, hi = g_symbol_count;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (g_symbols[mid].address <= a)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo - 1;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One annotations line: 1 and the address and name span when it names a
// symbol.
int parse_symbol_line(char* line, uint32_t* address, char** name) {
  while (*line == ' ' || *line == '\t') ++line;
  if (!*line || *line == '\n' || *line == '\r' || *line == '#') return 0;
  if (std::strncmp(line, "addr,", 5) == 0 || std::strncmp(line, "address,", 8) == 0) return 0;
  const char* p = line;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  uint32_t value = 0;
  int digits = 0;
  for (int d; (d = hex_digit(*p)) >= 0; ++p, ++digits) value = value << 4 | uint32_t(d);
  if (digits == 0 || (value == 0 && line[0] != '0')) return 0;
  char* comma = std::strchr(line, ',');
  if (!comma) return 0;
  char* start = comma + 1;
  char* end = std::strchr(start, ',');
  if (!end) end = start + std::strlen(start);
  while (end > start && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) --end;
  if (end == start) return 0;
  *end = 0;
  *address = value;
  *name = start;
  return 1;
}

int append_symbol(uint32_t address, const char* name) {
  if (g_symbol_count >= kMaxSymbols) return 0;
  if (g_symbol_count == g_symbol_capacity) {
    int cap = g_symbol_capacity ? g_symbol_capacity * 2 : 1024;
    void* grown = std::realloc(g_symbols, size_t(cap) * sizeof(CrashSymbol));
    if (!grown) return 0;
    g_symbols = static_cast<CrashSymbol*>(grown);
    g_symbol_capacity = cap;
  }
  char* copy = strdup(name);
  if (!copy) return 0;
  g_symbols[g_symbol_count++] = CrashSymbol{address, copy};
  return 1;
}

uint32_t work_ram_long(uint32_t offset) {
  return uint32_t(g_work_ram[offset]) << 24 | uint32_t(g_work_ram[offset + 1]) << 16 |
         uint32_t(g_work_ram[offset + 2]) << 8 | g_work_ram[offset + 3];
}

// The 256 bytes above A7 in work RAM, two bytes at a time (the 68000 pushes
// return addresses at any even address), for longwords that look like
// return addresses into the ROM past the vector table.
void stack_walk(FILE* f, uint32_t a7) {
  std::fprintf(f, "\n  Stack walk (A7=$%06X, scanning for return addresses):\n", a7 & 0xFFFFFF);
  const uint32_t s = a7 & 0xFFFF;
  int found = 0;
  for (uint32_t j = 0; j < 256 && found < 12; j += 2) {
    if (s + j + 4 > 0x10000) break;  // the longword would run past the end of work RAM
    const uint32_t l = work_ram_long(s + j);
    if (l == 0 || l == 0xFFFFFFFFu || (l & 1)) continue;
    const uint32_t a = l & 0xFFFFFF;
    if (a < 0x000200 || a > 0x3FFFFF) continue;
    char text[kCrashAddressText];
    std::fprintf(f, "    [SP+$%03X] %s\n", unsigned(j), crash_format_address(text, a));
    ++found;
  }
  if (!found) std::fprintf(f, "    (no plausible return addresses found in top 256 bytes)\n");
}

}  // namespace

void crash_report_write(FILE* f, const char* reason, const M68kState* r, uint32_t last_address, int last_is_write,
                        uint64_t frame) {
  std::fprintf(f, "\n%s\n", kRule);
  std::fprintf(f, "  CRASH REPORT  frame=%llu  reason: %s\n", (unsigned long long)frame,
               reason ? reason : "(unspecified)");
  std::fprintf(f, "%s\n", kRule);
  std::fprintf(f, "  Last access: %s $%06X\n", last_is_write ? "WRITE" : "READ", last_address & 0xFFFFFF);
  if (r) {
    std::fprintf(f, "\n  Registers:\n");
    std::fprintf(f, "    D0=$%08X D1=$%08X D2=$%08X D3=$%08X\n", r->d[0], r->d[1], r->d[2], r->d[3]);
    std::fprintf(f, "    D4=$%08X D5=$%08X D6=$%08X D7=$%08X\n", r->d[4], r->d[5], r->d[6], r->d[7]);
    std::fprintf(f, "    A0=$%08X A1=$%08X A2=$%08X A3=$%08X\n", r->a[0], r->a[1], r->a[2], r->a[3]);
    std::fprintf(f, "    A4=$%08X A5=$%08X A6=$%08X A7=$%08X (SP)\n", r->a[4], r->a[5], r->a[6], r->a[7]);
    std::fprintf(f, "    SR=$%04X\n", r->sr);
    stack_walk(f, r->a[7]);
  }
  uint32_t trail[kTrailSize];
  uint32_t total = 0;
  const uint32_t n = rdb_copy_trail(trail, kTrailSize, &total);
  if (total != 0) {
    std::fprintf(f, "\n  Recent execution trail (last %u of %u block transitions):\n", n, total);
    char text[kCrashAddressText];
    for (uint32_t i = 0; i < n; ++i) std::fprintf(f, "    [%2u] %s\n", i, crash_format_address(text, trail[i]));
  } else {
    std::fprintf(f, "\n  Recent execution trail: (empty — rdb_on_block hooks not firing;\n");
    std::fprintf(f, "                            regen with --reverse-debug to populate)\n");
  }
  std::fprintf(f, "\n  Symbol table: %d entries loaded%s\n", g_symbol_count,
               g_symbol_count == 0 ? "  (call crash_report_load_symbols at startup)" : "");
  std::fprintf(f, "%s\n", kRule);
}

int crash_report(const char* reason, const M68kState* regs, uint32_t last_address, int last_is_write,
                 uint64_t frame) {
  crash_report_write(stderr, reason, regs, last_address, last_is_write, frame);
  std::fflush(stderr);
  if (g_log_off) return -1;
  FILE* log = std::fopen(g_log_path, "a");
  if (!log) return -1;
  char when[64] = "(no time)";
  time_t now = std::time(nullptr);
  struct tm tmv;
  if (now != time_t(-1) && localtime_r(&now, &tmv)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tmv);
  std::fprintf(log, "\n\n========== crash @ %s ==========\n", when);
  crash_report_write(log, reason, regs, last_address, last_is_write, frame);
  return std::fclose(log);
}

void crash_report_set_log(const char* path) {
  if (!path) {
    g_log_off = 1;
    return;
  }
  std::snprintf(g_log_path, sizeof g_log_path, "%s", path);
  g_log_off = 0;
}

int crash_report_load_symbols(const char* path) {
  if (!path) return 0;
  FILE* in = file_open_read(path, 64u << 20, "symbols file", kFileReadQuietMissing);
  if (!in) return 0;
  free_symbols();
  char line[512];
  while (std::fgets(line, sizeof line, in)) {
    size_t n = std::strlen(line);
    const bool cut = n == sizeof line - 1 && line[n - 1] != '\n';
    uint32_t address = 0;
    char* name = nullptr;
    if (parse_symbol_line(line, &address, &name) && !append_symbol(address, name)) break;
    if (cut) {
      // The rest of an overlong line is not a line of its own.
      int c;
      while ((c = std::fgetc(in)) != EOF && c != '\n') {
      }
    }
  }
  std::fclose(in);
  std::stable_sort(g_symbols, g_symbols + g_symbol_count,
                   [](const CrashSymbol& x, const CrashSymbol& y) { return x.address < y.address; });
  return g_symbol_count;
}

int crash_report_symbol_count() { return g_symbol_count; }

int crash_report_load_symbols_beside(const char* rom_path) {
  int folder = 0;
  for (const char* p = rom_path; p && *p; ++p)
    if (*p == '/' || *p == '\\') folder = int(p - rom_path) + 1;
  char path[641];
  const int n = std::snprintf(path, sizeof path, "%.*sannotations_from_disasm.csv", folder, rom_path ? rom_path : "");
  if (n < 0 || size_t(n) >= sizeof path) return 0;  // a cut path could name another file
  const int count = crash_report_load_symbols(path);
  if (count > 0) std::fprintf(stderr, "[crash_report] loaded %d symbols from %s\n", count, path);
  return count;
}

char* crash_format_address(char* buffer, uint32_t a) {
  const int i = last_at_or_below(a);
  if (i >= 0 && g_symbols[i].address == a) {
    std::snprintf(buffer, kCrashAddressText, "$%06X %s", a, g_symbols[i].name);
  } else if (i >= 0 && a - g_symbols[i].address <= 512) {
    std::snprintf(buffer, kCrashAddressText, "$%06X %s+%u", a, g_symbols[i].name, a - g_symbols[i].address);
  } else {
    std::snprintf(buffer, kCrashAddressText, "$%06X", a);
  }
  return buffer;
}

const char* crash_symbol_lookup(uint32_t a) {
  const int i = last_at_or_below(a);
  if (i >= 0 && a - g_symbols[i].address <= 256) return g_symbols[i].name;
  return nullptr;
}

uint32_t rdb_on_block(uint32_t address) {
  g_trail[g_trail_write % kTrailSize] = address;
  ++g_trail_write;
  return ++g_trail_total;
}

uint32_t rdb_copy_trail(uint32_t* out, uint32_t max, uint32_t* total_out) {
  const uint32_t total = g_trail_total;
  if (total_out) *total_out = total;
  uint32_t n = std::min(std::min(max, total), kTrailSize);
  if (!out) return 0;
  for (uint32_t i = 0; i < n; ++i) out[i] = g_trail[(g_trail_write - n + i) % kTrailSize];
  return n;
}

void rdb_reset_trail() {
  g_trail_total = 0;
  g_trail_write = 0;
}
