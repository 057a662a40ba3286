// Single-step 68000 conformance: every test of every file in the data folder
// (gzip JSON, one array of tests per operation family) runs on the
// interpreter over a flat 16 MiB memory; registers, SR, PC and memory must
// match, except where the test exercises behaviour the interpreter leaves out
// on purpose. Each such category is named below with its reason and counted.
//
// Data folder: --m68k-testdata=DIR on the command line, else the environment
// variable TVX_M68K_TESTDATA, else tests/data/m68000.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/m68k_interp_core.h"

namespace {

// ---- a small JSON reader ----------------------------------------------------
struct Json {
  // The type tells which of the fields below holds the value. There is no boolean type: true and
  // false are stored as kNum with 1 and 0.
  enum Type { kNull, kNum, kStr, kArr, kObj } type = kNull;
  int64_t num = 0;
  std::string str;
  std::vector<Json> arr;
  std::vector<std::pair<std::string, Json>> obj;

  // Linear search in text order, so with a duplicate key the first one wins. Anything but an
  // object has an empty obj and gives null.
  const Json* get(const char* key) const {
    for (const auto& kv : obj) {
      if (kv.first == key) return &kv.second;
    }
    return nullptr;
  }
  // A missing key reads as 0, and so does a key whose value is not a number, because num starts at
  // 0.
  int64_t num_of(const char* key) const {
    const Json* j = get(key);
    return j ? j->num : 0;
  }
};

// Recursive descent over one string. Each value parser starts with pos_ on the first character of
// its value and, on success, leaves it just past the last one. After a false return the output may
// be partly filled.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}
  // The whole text must be one value: anything but white space after it makes the parse fail.
  bool parse(Json* out) {
    if (!value(out)) return false;
    ws();
    return pos_ == s_.size();
  }

 private:
  void ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t')) {
      ++pos_;
    }
  }
  // Chooses the parser by the first character. The word comparisons stop at the end of the text,
  // so a cut-off "nul" is a mismatch and not a read past the end.
  bool value(Json* out) {
    ws();
    if (pos_ >= s_.size()) return false;
    const char c = s_[pos_];
    if (c == '{') return object(out);
    if (c == '[') return array(out);
    if (c == '"') {
      out->type = Json::kStr;
      return string(&out->str);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return number(out);
    if (s_.compare(pos_, 4, "null") == 0) {
      pos_ += 4;
      out->type = Json::kNull;
      return true;
    }
    if (s_.compare(pos_, 4, "true") == 0) {
      pos_ += 4;
      out->type = Json::kNum;
      out->num = 1;
      return true;
    }
    if (s_.compare(pos_, 5, "false") == 0) {
      pos_ += 5;
      out->type = Json::kNum;
      out->num = 0;
      return true;
    }
    return false;
  }
  bool number(Json* out) {
    out->type = Json::kNum;
    bool neg = false;
    if (s_[pos_] == '-') {
      neg = true;
      ++pos_;
    }
    // A minus sign needs a digit after it, so a lone "-" is refused.
    if (pos_ >= s_.size() || s_[pos_] < '0' || s_[pos_] > '9') return false;
    int64_t v = 0;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
      v = v * 10 + (s_[pos_] - '0');
      ++pos_;
    }
    // The data holds integers only; a fraction or exponent is refused.
    if (pos_ < s_.size() && (s_[pos_] == '.' || s_[pos_] == 'e' || s_[pos_] == 'E')) return false;
    out->num = neg ? -v : v;
    return true;
  }
  bool string(std::string* out) {
    ++pos_;  // opening quote
    while (pos_ < s_.size() && s_[pos_] != '"') {
      if (s_[pos_] == '\\') {
        if (++pos_ >= s_.size()) return false;
        const char e = s_[pos_];
        // Only \n and \t are translated; any other escaped character stands for itself, which
        // covers \" and \\.
        out->push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
        ++pos_;
        continue;
      }
      out->push_back(s_[pos_++]);
    }
    if (pos_ >= s_.size()) return false;
    ++pos_;
    return true;
  }
  bool array(Json* out) {
    out->type = Json::kArr;
    ++pos_;
    ws();
    // The empty array is taken here because the loop below demands a value first. For the same
    // reason "[1,]" fails: after the comma, value() meets the bracket.
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      // The element is appended first and parsed in place, which saves copying a finished subtree.
      // The reference stays valid because nested values grow their own vectors, not this one.
      out->arr.emplace_back();
      if (!value(&out->arr.back())) return false;
      ws();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == ']') {
        ++pos_;
        return true;
      }
      return false;
    }
  }
  bool object(Json* out) {
    out->type = Json::kObj;
    ++pos_;
    ws();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      ws();
      if (pos_ >= s_.size() || s_[pos_] != '"') return false;
      std::string key;
      if (!string(&key)) return false;
      ws();
      if (pos_ >= s_.size() || s_[pos_] != ':') return false;
      ++pos_;
      // As in array(), the member is added empty and filled in place. Repeated keys are all kept,
      // and get() finds the first.
      out->obj.emplace_back(std::move(key), Json{});
      if (!value(&out->obj.back().second)) return false;
      ws();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == '}') {
        ++pos_;
        return true;
      }
      return false;
    }
  }

  // A reference, not a copy: the text must outlive the reader. A temporary string works when
  // parse() is called in the same expression, as the test below does.
  const std::string& s_;
  size_t pos_ = 0;
};

TEST(M68kJsonReader, ParsesTheShapesTheDataUses) {
  Json j;
  ASSERT_TRUE(JsonReader(R"([{"name":"001 X 4e71","a":[1,-2,[3]],"b":{}}])").parse(&j));
  ASSERT_EQ(j.type, Json::kArr);
  ASSERT_EQ(j.arr.size(), 1u);
  EXPECT_EQ(j.arr[0].get("name")->str, "001 X 4e71");
  EXPECT_EQ(j.arr[0].get("a")->arr[1].num, -2);
  EXPECT_EQ(j.arr[0].get("a")->arr[2].arr[0].num, 3);
  Json bad;
  // The three refusals are an array that ends before its bracket, a key without a colon, and a
  // fraction.
  EXPECT_FALSE(JsonReader("[1,2").parse(&bad));
  EXPECT_FALSE(JsonReader("{\"a\" 1}").parse(&bad));
  EXPECT_FALSE(JsonReader("[1.5]").parse(&bad));
}

// ---- the data folder ----------------------------------------------------------
std::string data_dir() {
  // The first matching argument wins. sizeof counts the terminating NUL, hence the -1 for both the
  // comparison and the cut: "--m68k-testdata=/x" gives "/x".
  for (const std::string& arg : ::testing::internal::GetArgvs()) {
    static const char kFlag[] = "--m68k-testdata=";
    if (arg.compare(0, sizeof(kFlag) - 1, kFlag) == 0) return arg.substr(sizeof(kFlag) - 1);
  }
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("TVX_M68K_TESTDATA"); env && *env) return env;
  return std::string(TVX_TEST_DATA_DIR) + "/m68000";
}

// Returns bare file names, without the folder. A folder that cannot be opened gives an empty list,
// which FolderHoldsTheTests reports.
std::vector<std::string> data_files() {
  std::vector<std::string> files;
  DIR* dir = opendir(data_dir().c_str());
  if (!dir) return files;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    static const std::string kExt = ".json.gz";
    if (name.size() > kExt.size() && name.compare(name.size() - kExt.size(), kExt.size(), kExt) == 0) {
      files.push_back(name);
    }
  }
  closedir(dir);
  // readdir promises no order; sorting keeps the order of the tests the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// Appends the decompressed text to out. On false, out may already hold part of it, so the caller
// must not parse it.
bool read_gzip(const std::string& path, std::string* out) {
  // The path comes from our own directory listing; quote it for the shell.
  std::string quoted = "'";
  for (char c : path) {
    if (c == '\'') {
      // Inside single quotes the shell has no escape, so a quote closes the string, adds an
      // escaped quote and opens it again: a'b becomes 'a'\''b'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += "'";
  FILE* p = popen(("gzip -dc " + quoted).c_str(), "r");
  if (!p) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  // The exit status of gzip arrives only here, so a missing or damaged file is noticed after the
  // reading loop.
  return pclose(p) == 0;
}

// ---- a flat memory that remembers what was written ------------------------------
struct LoggingBus {
  // Static because the interpreter receives the bus as a type, not as an object. run_one sets both
  // pointers before it decodes; written points to a local of that call and is stale once it
  // returns.
  static inline uint8_t* mem = nullptr;
  static inline std::vector<uint32_t>* written = nullptr;

  // The mask keeps 24 address bits, so 0x1000000 wraps to 0 and no access leaves the 16 MiB
  // buffer.
  static uint32_t read8(uint32_t a) { return mem[a & 0xFFFFFF]; }
  // Big-endian, built from single bytes: 0x4E at a and 0x71 at a + 1 give 0x4E71. An odd address
  // works like an even one.
  static uint32_t read16(uint32_t a) { return read8(a) << 8 | read8(a + 1); }
  static uint32_t read32(uint32_t a) { return read16(a) << 16 | read16(a + 2); }
  // The wider writes all end here, so the log holds one masked address per byte written and can be
  // compared directly with the addresses in the data.
  static void write8(uint32_t a, uint32_t v) {
    a &= 0xFFFFFF;
    mem[a] = static_cast<uint8_t>(v);
    written->push_back(a);
  }
  static void write16(uint32_t a, uint32_t v) {
    write8(a, v >> 8);
    write8(a + 1, v);
  }
  static void write32(uint32_t a, uint32_t v) {
    write16(a, v >> 16);
    write16(a + 2, v);
  }
  static uint32_t fetch16(uint32_t a) { return read16(a); }
  // Stubs: there is nothing to synchronise, and every hook query is answered with 0.
  static void sync() {}
  static int is_hook_pc(uint32_t) { return 0; }
  static int pc_hook(uint32_t) { return 0; }
};
using Interp = M68kInterp<LoggingBus>;

// ---- categories the interpreter leaves out on purpose --------------------------
enum Skip {
  // Must stay 0: the report loop starts at 1 to pass over it. The order of the values must match
  // kSkipReason, which they index.
  kSkipNone,
  kSkipAddressError,
  kSkipRefused,
  kSkipPrivilege,
  kSkipLongBranch,
  kSkipCount,
};
const char* const kSkipReason[kSkipCount] = {
    "",
    "address error (odd word/long access): no exceptions, the accessor gets the odd address",
    "refused kind (TRAP, TRAPV, CHK, MOVEP, RESET, STOP, line A/F, ILLEGAL): no exception; "
    "checked for status 1 with nothing changed",
    "privilege violation (user mode): no privilege checks",
    "8-bit displacement $FF: taken as a 32-bit displacement",
};

// Tally for one data file. A refused instruction that misbehaves is counted both as skipped and as
// failed, so the counts can add up even though a test failed.
struct FileResult {
  int total = 0;
  int passed = 0;
  int failed = 0;
  int skipped[kSkipCount] = {};
  int stack_swap_adjusted = 0;  // S changed: A7 compared with the SP active before
  int bcd_v_masked = 0;         // BCD result whose V differs: compared without V
  std::vector<std::string> failures;
};

// run_one asks for refused kinds before it asks this, so a kind that belongs to both groups is
// counted as refused.
bool is_privileged(const M68kInsn& in) {
  switch (in.kind) {
    case kInsnMoveSr: return in.direction == 0;  // MOVE from SR is not privileged on the 68000
    case kInsnAndiSr:
    case kInsnOriSr:
    case kInsnEoriSr:
    case kInsnMoveUsp:
    case kInsnRte:
    case kInsnReset:
    case kInsnStop: return true;
    default: return false;
  }
}

uint32_t u32(const Json& state, const char* key) { return static_cast<uint32_t>(state.num_of(key)); }

// Expects mem to be all zero and leaves it so, since the tests share one buffer. The four keys it
// dereferences without a check are verified by run_file.
void run_one(const Json& t, uint8_t* mem, FileResult* res) {
  const Json& ini = *t.get("initial");
  const Json& fin = *t.get("final");
  const std::string name = t.get("name")->str;
  ++res->total;

  // Done before memory or registers are touched, so this return needs no cleanup.
  for (const Json& tr : t.get("transactions")->arr) {
    if (!tr.arr.empty() && tr.arr[0].type == Json::kStr && (tr.arr[0].str == "re" || tr.arr[0].str == "we")) {
      ++res->skipped[kSkipAddressError];
      return;
    }
  }

  std::vector<uint32_t> written;
  LoggingBus::mem = mem;
  LoggingBus::written = &written;
  // Each entry is an [address, byte] pair. This must come before decode(), which reads the
  // instruction from this memory.
  for (const Json& p : ini.get("ram")->arr) mem[p.arr[0].num & 0xFFFFFF] = static_cast<uint8_t>(p.arr[1].num);

  const uint16_t sr0 = static_cast<uint16_t>(u32(ini, "sr"));
  const bool super0 = sr0 & kSrS;
  // A reference to the interpreter's global state: execute() changes c itself, while the copy in
  // before keeps the starting values.
  M68kState& c = g_cpu;
  static const char* const kD[8] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"};
  static const char* const kA[7] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6"};
  for (int i = 0; i < 8; ++i) c.d[i] = u32(ini, kD[i]);
  for (int i = 0; i < 7; ++i) c.a[i] = u32(ini, kA[i]);
  c.a[7] = super0 ? u32(ini, "ssp") : u32(ini, "usp");
  c.usp = u32(ini, "usp");
  c.sr = sr0;
  // The data's PC is 4 bytes past the instruction, because the 68000 has already prefetched two
  // words: 0x1004 in the data means an instruction at 0x1000. The comparison at the end adds the 4
  // back.
  const uint32_t pc0 = (u32(ini, "pc") - 4) & 0xFFFFFF;
  c.pc = pc0;
  const M68kState before = c;

  M68kInsn in;
  Interp::decode(pc0, &in);

  // Clears only the bytes this test may have set, which is far cheaper than wiping 16 MiB each
  // time. The write log is needed too, for writes to addresses the data does not list.
  auto cleanup = [&]() {
    for (const Json& p : ini.get("ram")->arr) mem[p.arr[0].num & 0xFFFFFF] = 0;
    for (const Json& p : fin.get("ram")->arr) mem[p.arr[0].num & 0xFFFFFF] = 0;
    for (uint32_t a : written) mem[a] = 0;
  };

  Skip skip = kSkipNone;
  if (m68k_interp_refused(in.kind)) {
    skip = kSkipRefused;
  } else if (is_privileged(in) && !super0) {
    skip = kSkipPrivilege;
  } else if ((in.kind == kInsnBcc || in.kind == kInsnBra || in.kind == kInsnBsr) && (in.words[0] & 0xFF) == 0xFF) {
    // The low byte of the opcode is the displacement. For $60FF the 68000 branches by -1, while
    // the interpreter reads a longer displacement, so the results cannot agree.
    skip = kSkipLongBranch;
  }
  // These two are not executed, as their results would differ by design. Refused kinds do go on,
  // so that the refusal itself is checked.
  if (skip == kSkipPrivilege || skip == kSkipLongBranch) {
    ++res->skipped[skip];
    cleanup();
    return;
  }

  // Cleared so that a flag left by an earlier test is not blamed on this one.
  g_m68k_interp.bad_ea = 0;
  uint32_t next = 0;
  const int r = Interp::execute(in, &next);
  std::string why;
  char buf[160];
  if (skip == kSkipRefused) {
    ++res->skipped[kSkipRefused];
    if (r != 1) why += " refused kind executed;";
    if (std::memcmp(&before, &c, sizeof c) != 0) why += " state changed;";
    if (!written.empty()) why += " memory written;";
    // A refusal must also record where it happened: the address of the instruction and its first
    // word.
    if (g_m68k_interp.fail_pc != pc0 || g_m68k_interp.fail_opcode != in.words[0]) why += " failure record;";
  } else {
    if (r != 0) why += " refused;";
    if (g_m68k_interp.bad_ea) why += " bad EA;";
    for (int i = 0; i < 8; ++i) {
      if (c.d[i] != u32(fin, kD[i])) {
        std::snprintf(buf, sizeof buf, " D%d=%08X want %08X;", i, c.d[i], u32(fin, kD[i]));
        why += buf;
      }
    }
    for (int i = 0; i < 7; ++i) {
      if (c.a[i] != u32(fin, kA[i])) {
        std::snprintf(buf, sizeof buf, " A%d=%08X want %08X;", i, c.a[i], u32(fin, kA[i]));
        why += buf;
      }
    }
    const uint16_t sr1 = static_cast<uint16_t>(u32(fin, "sr"));
    // A7 is always the stack pointer that was active: when S changed, the
    // data's active stack pointer swapped and ours did not.
    const bool super1 = sr1 & kSrS;
    if (super0 != super1) ++res->stack_swap_adjusted;
    // Chosen by the S bit before the instruction. If a supervisor test clears S, A7 is still
    // compared with the final SSP, not with the USP.
    const uint32_t want_a7 = super0 ? u32(fin, "ssp") : u32(fin, "usp");
    if (c.a[7] != want_a7) {
      std::snprintf(buf, sizeof buf, " A7=%08X want %08X;", c.a[7], want_a7);
      why += buf;
    }
    // In user mode the data's USP is A7; our USP field is only MOVE USP's.
    const uint32_t want_usp = super0 ? u32(fin, "usp") : u32(ini, "usp");
    if (c.usp != want_usp) {
      std::snprintf(buf, sizeof buf, " USP=%08X want %08X;", c.usp, want_usp);
      why += buf;
    }
    // ABCD, SBCD and NBCD clear V; the 68000 leaves it undefined.
    const bool bcd = in.kind == kInsnAbcd || in.kind == kInsnSbcd || in.kind == kInsnNbcd;
    // With V forced on in both, equality means V is the only difference: 0x2700 against 0x2702 is
    // accepted, but a wrong carry still fails.
    if (bcd && c.sr != sr1 && (c.sr | kSrV) == (sr1 | kSrV)) {
      ++res->bcd_v_masked;
    } else if (c.sr != sr1) {
      std::snprintf(buf, sizeof buf, " SR=%04X want %04X;", c.sr, sr1);
      why += buf;
    }
    if (((next + 4) & 0xFFFFFF) != (u32(fin, "pc") & 0xFFFFFF)) {
      std::snprintf(buf, sizeof buf, " PC=%06X want %06X;", next & 0xFFFFFF, (u32(fin, "pc") - 4) & 0xFFFFFF);
      why += buf;
    }
    // Memory is checked both ways: each listed byte must have its final value, and each byte
    // written must be listed. The second check catches a stray write that the first would miss.
    std::set<uint32_t> listed;
    for (const Json& p : fin.get("ram")->arr) {
      const uint32_t a = static_cast<uint32_t>(p.arr[0].num) & 0xFFFFFF;
      listed.insert(a);
      if (mem[a] != p.arr[1].num) {
        std::snprintf(buf, sizeof buf, " [%06X]=%02X want %02X;", a, mem[a], static_cast<unsigned>(p.arr[1].num));
        why += buf;
      }
    }
    for (uint32_t a : written) {
      if (!listed.count(a)) {
        std::snprintf(buf, sizeof buf, " wrote unlisted %06X;", a);
        why += buf;
        // One stray address is enough to fail the test; more would only lengthen the message.
        break;
      }
    }
  }
  // Must follow the comparisons, which read mem, and must run for failed tests too, or their bytes
  // would leak into the next test.
  cleanup();
  if (why.empty()) {
    if (skip == kSkipNone) ++res->passed;
    return;
  }
  ++res->failed;
  // Only the first 8 messages are kept, so a broken instruction does not flood the log; failed
  // still counts them all.
  if (res->failures.size() < 8) res->failures.push_back(name + ":" + why);
}

// When error is set the result covers only the tests run before the problem, so the caller checks
// error first.
FileResult run_file(const std::string& file, uint8_t* mem, std::string* error) {
  FileResult res;
  std::string text;
  if (!read_gzip(data_dir() + "/" + file, &text)) {
    *error = "cannot decompress " + file;
    return res;
  }
  Json root;
  if (!JsonReader(text).parse(&root) || root.type != Json::kArr) {
    *error = "cannot parse " + file;
    return res;
  }
  for (const Json& t : root.arr) {
    if (t.type != Json::kObj || !t.get("initial") || !t.get("final") || !t.get("name") ||
        !t.get("transactions")) {
      *error = "malformed test in " + file;
      return res;
    }
    run_one(t, mem, &res);
  }
  return res;
}

// Expects a name from data_files(), which guarantees the ending: "ADD.b.json.gz" gives "ADD.b".
std::string stem_of(const std::string& file) { return file.substr(0, file.size() - std::strlen(".json.gz")); }

class M68kConformance : public ::testing::TestWithParam<std::string> {};

TEST_P(M68kConformance, File) {
  // 1 << 24 bytes, matching the bus mask, and zeroed by the trailing (). It is static so that all
  // files share one allocation, which relies on run_one clearing up after itself.
  static std::unique_ptr<uint8_t[]> mem(new uint8_t[1u << 24]());
  std::string error;
  const FileResult r = run_file(GetParam(), mem.get(), &error);
  ASSERT_TRUE(error.empty()) << error;
  // An empty array parses without error, so a file without tests has to be caught here.
  ASSERT_GT(r.total, 0);
  std::string skipped;
  int skipped_total = 0;
  for (int k = 1; k < kSkipCount; ++k) {
    if (!r.skipped[k]) continue;
    skipped_total += r.skipped[k];
    skipped += "\n    skipped " + std::to_string(r.skipped[k]) + ": " + kSkipReason[k];
  }
  std::string notes;
  if (r.stack_swap_adjusted) {
    notes += "\n    " + std::to_string(r.stack_swap_adjusted) +
             " passed with S changed: A7 never swaps, so it is compared with the stack pointer active before";
  }
  if (r.bcd_v_masked) {
    notes += "\n    " + std::to_string(r.bcd_v_masked) +
             " passed with V not compared: BCD instructions clear V, which the 68000 leaves undefined";
  }
  std::printf("[m68k-conformance] %-14s %3d tests, %3d passed, %3d skipped, %d failed%s%s\n",
              stem_of(GetParam()).c_str(), r.total, r.passed, skipped_total, r.failed, skipped.c_str(),
              notes.c_str());
  EXPECT_EQ(r.total, r.passed + skipped_total) << "every test passes or is in a named category";
  // Needed besides the sum above: a refused kind that changed state is already in the skipped
  // total, and only its message here makes the test fail.
  for (const std::string& f : r.failures) ADD_FAILURE() << f;
}

// googletest calls data_files() while it initialises, after it has saved the command line, so the
// folder flag is already visible to data_dir().
INSTANTIATE_TEST_SUITE_P(Data, M68kConformance, ::testing::ValuesIn(data_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = stem_of(info.param);
                           for (char& ch : n) {
                             // Test names may hold only letters, digits and underscores, so
                             // "ADD.b" becomes "ADD_b". Names must also be unique: two files that
                             // differ only in punctuation would clash.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });
// With no data files the suite has no parameters, which googletest would report as a failure of
// its own. The test below reports it instead and names the folder searched.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(M68kConformance);

TEST(M68kConformanceData, FolderHoldsTheTests) {
  EXPECT_FALSE(data_files().empty()) << "no *.json.gz in " << data_dir();
}

}  // namespace
