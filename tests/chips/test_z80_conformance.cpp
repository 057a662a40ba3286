// Single-instruction conformance of the Z80 core against the SingleStepTests
// data (gzip JSON, one file per opcode). Each case sets the registers and
// RAM, runs one z80_cpu_step and compares registers, flags, WZ, interrupt
// state, every listed RAM byte, the port traffic and the T-states.
//
// The data folder is taken from --z80-testdata=DIR on the command line, else
// from TVX_Z80_TESTDATA, else tests/data/z80. The files are split into
// groups (unprefixed, CB, ED, DD, FD, DD CB, FD CB), one test case each, so
// ctest can run them in parallel; every file of the folder must land in a
// group.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "chips/z80_cpu.h"

namespace {

// ---- A small JSON reader (objects, arrays, numbers, strings) --------------

struct JVal {
  enum Kind { kNull, kNum, kStr, kArr, kObj } kind = kNull;
  long long num = 0;
  std::string str;
  std::vector<JVal> arr;
  std::vector<std::pair<std::string, JVal>> obj;

  const JVal* get(const char* key) const {
    for (const auto& kv : obj)
      if (kv.first == key) return &kv.second;
    return nullptr;
  }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

  // One top-level value; call again for the next one of a concatenation.
  bool next(JVal* out) { return value(out, 0); }
  bool at_end() {
    ws();
    return p_ == end_;
  }

 private:
  const char* p_;
  const char* end_;

  void ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool string(std::string* out) {
    if (p_ >= end_ || *p_ != '"') return false;
    ++p_;
    while (p_ < end_ && *p_ != '"') {
      if (*p_ == '\\') {
        ++p_;
        if (p_ >= end_) return false;
      }
      out->push_back(*p_++);
    }
    if (p_ >= end_) return false;
    ++p_;
    return true;
  }

  bool value(JVal* v, int depth) {
    if (depth > 32) return false;
    ws();
    if (p_ >= end_) return false;
    char ch = *p_;
    if (ch == '{') {
      v->kind = JVal::kObj;
      ++p_;
      ws();
      if (p_ < end_ && *p_ == '}') {
        ++p_;
        return true;
      }
      for (;;) {
        ws();
        std::pair<std::string, JVal> kv;
        if (!string(&kv.first)) return false;
        ws();
        if (p_ >= end_ || *p_ != ':') return false;
        ++p_;
        if (!value(&kv.second, depth + 1)) return false;
        v->obj.push_back(std::move(kv));
        ws();
        if (p_ < end_ && *p_ == ',') {
          ++p_;
          continue;
        }
        if (p_ < end_ && *p_ == '}') {
          ++p_;
          return true;
        }
        return false;
      }
    }
    if (ch == '[') {
      v->kind = JVal::kArr;
      ++p_;
      ws();
      if (p_ < end_ && *p_ == ']') {
        ++p_;
        return true;
      }
      for (;;) {
        JVal e;
        if (!value(&e, depth + 1)) return false;
        v->arr.push_back(std::move(e));
        ws();
        if (p_ < end_ && *p_ == ',') {
          ++p_;
          continue;
        }
        if (p_ < end_ && *p_ == ']') {
          ++p_;
          return true;
        }
        return false;
      }
    }
    if (ch == '"') {
      v->kind = JVal::kStr;
      return string(&v->str);
    }
    if (ch == '-' || (ch >= '0' && ch <= '9')) {
      v->kind = JVal::kNum;
      bool neg = ch == '-';
      if (neg) ++p_;
      if (p_ >= end_ || *p_ < '0' || *p_ > '9') return false;
      long long n = 0;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') n = n * 10 + (*p_++ - '0');
      v->num = neg ? -n : n;
      return true;
    }
    if (end_ - p_ >= 4 && std::strncmp(p_, "null", 4) == 0) {
      p_ += 4;
      return true;
    }
    return false;
  }
};

// Decompresses with the system's gzip (the data stays where it is). Several
// files in one call come out as their JSON arrays back to back, which saves a
// process start per file.
bool read_gz(const std::vector<std::filesystem::path>& paths, std::string* out) {
  std::string cmd = "gzip -dc --";
  for (const auto& path : paths) {
    cmd += " '";
    for (char ch : path.string()) {
      if (ch == '\'')
        cmd += "'\\''";
      else
        cmd += ch;
    }
    cmd += "'";
  }
  cmd += " 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  return pclose(f) == 0;
}

// ---- Where the data lives --------------------------------------------------

std::filesystem::path data_dir() {
  for (const std::string& arg : testing::internal::GetArgvs()) {
    static const char kFlag[] = "--z80-testdata=";
    if (arg.rfind(kFlag, 0) == 0) return arg.substr(sizeof kFlag - 1);
  }
  if (const char* env = std::getenv("TVX_Z80_TESTDATA"); env && *env) return env;
  return std::filesystem::path(TVX_TEST_DATA_DIR) / "z80";
}

enum Group { kMain, kCb, kEd, kDd, kFd, kDdCb, kFdCb, kGroupCount, kUnknown = -1 };
const char* const kGroupNames[kGroupCount] = {"Unprefixed", "CB", "ED", "DD", "FD", "DDCB", "FDCB"};

bool is_hex2(const std::string& s, size_t at) {
  return at + 2 <= s.size() && std::isxdigit(uint8_t(s[at])) && std::isxdigit(uint8_t(s[at + 1]));
}

// File stems look like "00", "cb 00", "ed b0", "dd 21", "dd cb __ 06".
Group classify(const std::string& stem) {
  if (stem.size() == 2 && is_hex2(stem, 0)) return kMain;
  if (stem.size() == 5 && is_hex2(stem, 3) && stem[2] == ' ') {
    std::string p = stem.substr(0, 2);
    if (p == "cb") return kCb;
    if (p == "ed") return kEd;
    if (p == "dd") return kDd;
    if (p == "fd") return kFd;
  }
  if (stem.size() == 11 && stem.substr(2, 7) == " cb __ " && is_hex2(stem, 9)) {
    if (stem.rfind("dd", 0) == 0) return kDdCb;
    if (stem.rfind("fd", 0) == 0) return kFdCb;
  }
  return kUnknown;
}

struct DataFile {
  std::filesystem::path path;
  std::string stem;  // name without ".json.gz"
};

std::vector<DataFile> list_files() {
  std::vector<DataFile> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(data_dir(), ec)) {
    std::string name = e.path().filename().string();
    static const std::string kExt = ".json.gz";
    if (name.size() <= kExt.size() || name.compare(name.size() - kExt.size(), kExt.size(), kExt) != 0) continue;
    files.push_back({e.path(), name.substr(0, name.size() - kExt.size())});
  }
  std::sort(files.begin(), files.end(), [](const DataFile& a, const DataFile& b) { return a.stem < b.stem; });
  return files;
}

// ---- Deviations the core makes on purpose ----------------------------------
//
// The data comes from a core that models more internal state than this one.
// Where this core's documented behaviour differs, the affected field is masked
// for exactly those opcodes; everything else is compared in full. Three
// fields are never compared: `q` and `p` (latches this core does not keep)
// and `ei` (the EI delay runs out inside the step; its effect, IFF1 and IFF2,
// is compared).
struct Mask {
  const char* stems[9];
  uint8_t f_ignore;  // F bits not compared
  bool ignore_im;    // `im` not compared
  bool ignore_iff1;  // `iff1` not compared
  const char* reason;
};

const Mask kMasks[] = {
    {{"37", "3f", "dd 37", "dd 3f", "fd 37", "fd 3f"}, 0x28, false, false,
     "SCF/CCF copy X and Y from A; the data models the Q latch, ((Q xor F) or A)"},
    {{"ed 57", "ed 5f"}, 0x28, false, false, "LD A,I and LD A,R leave X and Y unchanged"},
    {{"ed 40", "ed 48", "ed 50", "ed 58", "ed 60", "ed 68", "ed 70", "ed 78"}, 0x28, false, false,
     "IN r,(C) leaves X and Y unchanged"},
    {{"ed b0", "ed b1", "ed b8", "ed b9"}, 0x28, false, false,
     "a repeating LDIR/LDDR/CPIR/CPDR step takes X and Y from A + value (A - value - H) like the "
     "single forms; the data takes them from the high byte of pc"},
    {{"ed a2", "ed a3", "ed aa", "ed ab", "ed b2", "ed b3", "ed ba", "ed bb"}, 0xBF, false, false,
     "INI/IND/OUTI/OUTD and their repeats set Z and N and keep the other flags; the data derives N "
     "from bit 7 of the byte and H, C, P/V, S, X, Y from internal counters (Z is compared)"},
    {{"ed 4d"}, 0x00, false, true, "RETI leaves IFF1 as it is; the data copies IFF2 into it as RETN does"},
    {{"ed 4e", "ed 6e"}, 0x00, true, false, "ED 4E and ED 6E are unknown ED opcodes here: no-op, IM unchanged"},
};

const Mask* mask_for(const std::string& stem) {
  for (const Mask& m : kMasks)
    for (const char* s : m.stems)
      if (s && stem == s) return &m;
  return nullptr;
}

// ---- The test bus -----------------------------------------------------------

struct Bus {
  uint8_t ram[65536];
  uint8_t listed[65536];  // 1 where the case lists the address
  std::vector<uint16_t> touched;
  int stray = 0;          // accesses to addresses the case does not list
  bool port_hi_from_a = false;
  // Port traffic: the case's expected reads are served, writes recorded.
  std::vector<std::array<int, 3>> port_reads;   // port16, value, used flag
  std::vector<std::pair<int, int>> port_writes;  // port16, value
  int bad_port_reads = 0;
};

uint8_t bus_read(void* user, uint16_t a) {
  Bus* b = static_cast<Bus*>(user);
  if (!b->listed[a]) ++b->stray;
  return b->ram[a];
}

void bus_write(void* user, uint16_t a, uint8_t v) {
  Bus* b = static_cast<Bus*>(user);
  if (!b->listed[a]) {
    ++b->stray;
    b->touched.push_back(a);
  }
  b->ram[a] = v;
}

int port16(Z80State* s, uint8_t port) {
  const Bus* b = static_cast<const Bus*>(s->user);
  return ((b->port_hi_from_a ? s->a : s->b) << 8) | port;
}

uint8_t bus_port_in(Z80State* s, uint8_t port) {
  Bus* b = static_cast<Bus*>(s->user);
  int p = port16(s, port);
  for (auto& r : b->port_reads) {
    if (r[0] == p && !r[2]) {
      r[2] = 1;
      return uint8_t(r[1]);
    }
  }
  ++b->bad_port_reads;
  return 0xFF;
}

void bus_port_out(Z80State* s, uint8_t port, uint8_t v) {
  Bus* b = static_cast<Bus*>(s->user);
  b->port_writes.push_back({port16(s, port), v});
}

int num(const JVal& obj, const char* key) {
  const JVal* v = obj.get(key);
  return v && v->kind == JVal::kNum ? int(v->num) : -1;
}

void load_state(Z80State* s, const JVal& st) {
  s->pc = uint16_t(num(st, "pc"));
  s->sp = uint16_t(num(st, "sp"));
  s->a = uint8_t(num(st, "a"));
  s->b = uint8_t(num(st, "b"));
  s->c = uint8_t(num(st, "c"));
  s->d = uint8_t(num(st, "d"));
  s->e = uint8_t(num(st, "e"));
  s->h = uint8_t(num(st, "h"));
  s->l = uint8_t(num(st, "l"));
  s->flags = z80_cpu_f_to_flags(uint8_t(num(st, "f")));
  s->i = uint8_t(num(st, "i"));
  s->r = uint8_t(num(st, "r"));
  s->ix = uint16_t(num(st, "ix"));
  s->iy = uint16_t(num(st, "iy"));
  s->wz = uint16_t(num(st, "wz"));
  int af = num(st, "af_"), bc = num(st, "bc_"), de = num(st, "de_"), hl = num(st, "hl_");
  s->a_alt = uint8_t(af >> 8);
  s->f_alt = uint8_t(af);
  s->b_alt = uint8_t(bc >> 8);
  s->c_alt = uint8_t(bc);
  s->d_alt = uint8_t(de >> 8);
  s->e_alt = uint8_t(de);
  s->h_alt = uint8_t(hl >> 8);
  s->l_alt = uint8_t(hl);
  s->im = uint8_t(num(st, "im"));
  s->ei_delay = 0;
  s->state_bits = uint8_t((num(st, "iff1") ? kZ80Iff1 : 0) | (num(st, "iff2") ? kZ80Iff2 : 0));
}

struct Result {
  int files = 0;
  int cases = 0;
  int passed = 0;
  int malformed_files = 0;
  std::vector<std::string> failures;  // first cases of each failing file
  std::vector<std::string> failed_files;
};

// Runs one case; returns an empty string on a match, else what differed.
std::string run_case(Bus* bus, const JVal& tc, const Mask* mask) {
  const JVal* init = tc.get("initial");
  const JVal* fin = tc.get("final");
  const JVal* cyc = tc.get("cycles");
  if (!init || !fin || !cyc || cyc->kind != JVal::kNum) return "malformed case";
  const JVal* iram = init->get("ram");
  const JVal* fram = fin->get("ram");
  if (!iram || !fram) return "malformed case";

  for (uint16_t a : bus->touched) {
    bus->ram[a] = 0;
    bus->listed[a] = 0;
  }
  bus->touched.clear();
  bus->stray = 0;
  bus->port_reads.clear();
  bus->port_writes.clear();
  bus->bad_port_reads = 0;
  for (const JVal& e : iram->arr) {
    if (e.arr.size() != 2) return "malformed ram entry";
    uint16_t a = uint16_t(e.arr[0].num);
    bus->ram[a] = uint8_t(e.arr[1].num);
    bus->listed[a] = 1;
    bus->touched.push_back(a);
  }
  std::vector<std::pair<int, int>> want_writes;
  if (const JVal* ports = tc.get("ports")) {
    for (const JVal& p : ports->arr) {
      if (p.arr.size() != 3) return "malformed port entry";
      int port = int(p.arr[0].num), val = int(p.arr[1].num);
      if (p.arr[2].str == "r")
        bus->port_reads.push_back({port, val, 0});
      else
        want_writes.push_back({port, val});
    }
  }

  Z80State s{};
  z80_cpu_init(&s);
  s.read = bus_read;
  s.write = bus_write;
  s.port_in = bus_port_in;
  s.port_out = bus_port_out;
  s.user = bus;
  load_state(&s, *init);
  s.cycles = 0;
  z80_cpu_step(&s);

  std::string diff;
  char buf[160];
  auto check = [&](const char* what, int got, int want) {
    if (got != want) {
      std::snprintf(buf, sizeof buf, " %s=%d(want %d)", what, got, want);
      diff += buf;
    }
  };
  const JVal& f = *fin;
  check("pc", s.pc, num(f, "pc"));
  check("sp", s.sp, num(f, "sp"));
  check("a", s.a, num(f, "a"));
  check("b", s.b, num(f, "b"));
  check("c", s.c, num(f, "c"));
  check("d", s.d, num(f, "d"));
  check("e", s.e, num(f, "e"));
  check("h", s.h, num(f, "h"));
  check("l", s.l, num(f, "l"));
  uint8_t keep = uint8_t(~(mask ? mask->f_ignore : 0));
  check("f", z80_cpu_flags_to_f(s.flags) & keep, num(f, "f") & keep);
  check("i", s.i, num(f, "i"));
  check("r", s.r, num(f, "r"));
  check("ix", s.ix, num(f, "ix"));
  check("iy", s.iy, num(f, "iy"));
  check("wz", s.wz, num(f, "wz"));
  check("af_", s.a_alt << 8 | s.f_alt, num(f, "af_"));
  check("bc_", s.b_alt << 8 | s.c_alt, num(f, "bc_"));
  check("de_", s.d_alt << 8 | s.e_alt, num(f, "de_"));
  check("hl_", s.h_alt << 8 | s.l_alt, num(f, "hl_"));
  if (!(mask && mask->ignore_im)) check("im", s.im, num(f, "im"));
  if (!(mask && mask->ignore_iff1)) check("iff1", (s.state_bits & kZ80Iff1) ? 1 : 0, num(f, "iff1"));
  check("iff2", (s.state_bits & kZ80Iff2) ? 1 : 0, num(f, "iff2"));
  check("cycles", int(s.cycles), int(cyc->num));
  for (const JVal& e : fram->arr) {
    if (e.arr.size() != 2) return "malformed ram entry";
    int a = int(e.arr[0].num);
    if (bus->ram[a] != e.arr[1].num) {
      std::snprintf(buf, sizeof buf, " ram[%04X]=%d(want %d)", a, bus->ram[a], int(e.arr[1].num));
      diff += buf;
    }
  }
  check("stray_accesses", bus->stray, 0);
  check("unserved_port_reads", bus->bad_port_reads, 0);
  for (const auto& r : bus->port_reads) check("port_read_done", r[2], 1);
  if (bus->port_writes != want_writes) {
    diff += " port writes:";
    for (const auto& w : bus->port_writes) {
      std::snprintf(buf, sizeof buf, " %04X=%02X", w.first, w.second);
      diff += buf;
    }
    diff += " want:";
    for (const auto& w : want_writes) {
      std::snprintf(buf, sizeof buf, " %04X=%02X", w.first, w.second);
      diff += buf;
    }
  }
  return diff;
}

void run_file(const DataFile& file, const JVal& root, Bus* bus, Result* res) {
  ++res->files;
  if (root.kind != JVal::kArr || root.arr.empty()) {
    ++res->malformed_files;
    res->failures.push_back("'" + file.stem + "': malformed file");
    return;
  }
  // DB/D3 (also behind DD/FD) put A on the high address lines; every other
  // I/O instruction puts B there.
  const std::string& st = file.stem;
  bus->port_hi_from_a = st == "db" || st == "d3" || st == "dd db" || st == "dd d3" || st == "fd db" ||
                        st == "fd d3";
  const Mask* mask = mask_for(st);
  int failed = 0;
  for (const JVal& tc : root.arr) {
    ++res->cases;
    std::string diff = run_case(bus, tc, mask);
    if (diff.empty()) {
      ++res->passed;
      continue;
    }
    if (++failed <= 2) {  // the first two of each file, for diagnosis
      const JVal* name = tc.get("name");
      res->failures.push_back("'" + (name ? name->str : file.stem) + "':" + diff);
    }
  }
  if (failed) res->failed_files.push_back("'" + st + "': " + std::to_string(failed) + " cases differ");
}

class Z80Conformance : public testing::TestWithParam<int> {};

TEST_P(Z80Conformance, Group) {
  const int group = GetParam();
  std::vector<DataFile> files = list_files();
  ASSERT_FALSE(files.empty()) << "no *.json.gz in " << data_dir();

  static Bus bus;  // 128 KiB, kept off the stack
  std::memset(bus.ram, 0, sizeof bus.ram);
  std::memset(bus.listed, 0, sizeof bus.listed);
  bus.touched.clear();

  Result res;
  std::vector<const DataFile*> mine;
  for (const DataFile& f : files)
    if (classify(f.stem) == group) mine.push_back(&f);
  // Decompress in batches; a batch that does not split into one array per
  // file is retried file by file, so a bad file is named.
  constexpr size_t kBatch = 64;
  for (size_t at = 0; at < mine.size(); at += kBatch) {
    size_t count = std::min(kBatch, mine.size() - at);
    std::vector<std::filesystem::path> paths;
    for (size_t k = 0; k < count; ++k) paths.push_back(mine[at + k]->path);
    std::string text;
    std::vector<JVal> roots(count);
    bool ok = read_gz(paths, &text);
    if (ok) {
      JsonReader reader(text);
      for (size_t k = 0; k < count && ok; ++k) ok = reader.next(&roots[k]);
      ok = ok && reader.at_end();
    }
    for (size_t k = 0; k < count; ++k) {
      if (!ok) {
        std::string one;
        roots[k] = JVal();
        if (read_gz({paths[k]}, &one)) {
          JsonReader reader(one);
          if (!reader.next(&roots[k]) || !reader.at_end()) roots[k] = JVal();
        }
      }
      run_file(*mine[at + k], roots[k], &bus, &res);
    }
  }

  std::printf("[z80 conformance] %s: %d/%d cases passed in %d files (%s)\n", kGroupNames[group], res.passed,
              res.cases, res.files, data_dir().string().c_str());
  RecordProperty("files", res.files);
  RecordProperty("cases", res.cases);
  RecordProperty("passed", res.passed);
  EXPECT_GT(res.files, 0) << "no files of group " << kGroupNames[group];
  EXPECT_EQ(res.malformed_files, 0);
  EXPECT_EQ(res.passed, res.cases);
  size_t shown = std::min<size_t>(res.failures.size(), 60);
  for (size_t k = 0; k < shown; ++k) ADD_FAILURE() << res.failures[k];
  for (const std::string& f : res.failed_files) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(Groups, Z80Conformance, testing::Range(0, int(kGroupCount)),
                         [](const testing::TestParamInfo<int>& info) { return std::string(kGroupNames[info.param]); });

TEST(Z80ConformanceData, EveryFileBelongsToAGroup) {
  std::vector<DataFile> files = list_files();
  ASSERT_FALSE(files.empty()) << "no *.json.gz in " << data_dir();
  int per_group[kGroupCount] = {};
  for (const DataFile& f : files) {
    Group g = classify(f.stem);
    EXPECT_NE(g, kUnknown) << "file '" << f.stem << "' would not be run";
    if (g != kUnknown) ++per_group[g];
  }
  for (int g = 0; g < kGroupCount; ++g) EXPECT_GT(per_group[g], 0) << kGroupNames[g];
}

}  // namespace
