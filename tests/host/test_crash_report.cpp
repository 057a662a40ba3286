// Crash reports: address naming, the annotations file, the report's blocks,
// the log file, and a real watchdog exit in a child process whose report
// must show the machine as it was at the fault.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/m68k_state.h"
#include "core/machine.h"
#include "host/crash_report.h"
#include "host_test_util.h"
#include "tests/support/core_hooks_env.h"

extern char** environ;

namespace {

using host_test::count_of;
using host_test::slurp;
using host_test::TempDir;
using host_test::write_file;

const std::string kProg = std::string(TVX_TEST_PROGS_DIR) + "/crash_watchdog";

std::string format(uint32_t a) {
  char text[kCrashAddressText];
  return crash_format_address(text, a);
}

std::string report_text(const char* reason, const M68kState* regs, uint32_t address, int is_write, uint64_t frame) {
  FILE* f = std::tmpfile();
  crash_report_write(f, reason, regs, address, is_write, frame);
  std::rewind(f);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

void put_long(uint32_t a, uint32_t v) {
  for (int i = 0; i < 4; ++i) g_work_ram[(a + uint32_t(i)) & 0xFFFF] = uint8_t(v >> (24 - 8 * i));
}

class CrashReport : public testing::Test {
 protected:
  void SetUp() override {
    clear_symbols();
    rdb_reset_trail();
    std::memset(g_work_ram, 0, sizeof g_work_ram);
  }
  void TearDown() override {
    clear_symbols();
    rdb_reset_trail();
    const char* log = test_crash_log_path();
    crash_report_set_log(*log ? log : nullptr);
  }
  void clear_symbols() {
    write_file(dir_.file("empty.csv"), "");
    crash_report_load_symbols(dir_.file("empty.csv").c_str());
  }
  int load(const std::string& text) {
    write_file(dir_.file("symbols.csv"), text);
    return crash_report_load_symbols(dir_.file("symbols.csv").c_str());
  }
  TempDir dir_;
};

TEST_F(CrashReport, AddressesAreNamedFromTheNearestSymbol) {
  EXPECT_EQ(format(0x250), "$000250");
  ASSERT_EQ(load("000300,second\n000200,first\n"), 2);  // sorted after loading
  struct Row {
    uint32_t address;
    const char* text;
    const char* lookup;
  } rows[] = {
      {0x000250, "$000250 first+80", "first"},  {0x000300, "$000300 second", "second"},
      {0x000400, "$000400 second+256", "second"}, {0x000401, "$000401 second+257", nullptr},
      {0x000500, "$000500 second+512", nullptr}, {0x000501, "$000501", nullptr},
      {0x000600, "$000600", nullptr},           {0x0001FF, "$0001FF", nullptr},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(format(r.address), r.text);
    const char* name = crash_symbol_lookup(r.address);
    if (r.lookup)
      EXPECT_STREQ(name, r.lookup) << std::hex << r.address;
    else
      EXPECT_EQ(name, nullptr) << std::hex << r.address;
  }
}

TEST_F(CrashReport, AnnotationsFileRules) {
  const std::string text =
      "address,name,kind\n"
      "addr,name\n"
      "# a comment\n"
      "   \t# an indented comment\n"
      "\n"
      "0,reset_vector\n"
      "zz,no_digits\n"
      ",no_address\n"
      "0x,prefix_only\n"
      "\t0x000400,tail_name \t\r\n"
      "0X500,third,col3,col4\n"
      "000600,,empty_name\n"
      "700\n"
      "0800,name_with_cr\r\n"
      "000900," +
      std::string(600, 'n') +
      "\n"
      "000A00,after_long\n";
  ASSERT_EQ(load(text), 6);
  EXPECT_EQ(format(0x0), "$000000 reset_vector");
  EXPECT_EQ(format(0x400), "$000400 tail_name");
  EXPECT_EQ(format(0x500), "$000500 third");
  EXPECT_EQ(format(0x800), "$000800 name_with_cr");
  EXPECT_EQ(format(0xA00), "$000A00 after_long");
  // A name longer than a piece is cut, and the rest of its line is not read
  // as a line of its own; the formatted text stays inside its buffer.
  EXPECT_EQ(format(0x900).size(), kCrashAddressText - 1);
  EXPECT_EQ(crash_report_symbol_count(), 6);

  // A missing file or no path leaves the table as it is.
  EXPECT_EQ(crash_report_load_symbols(dir_.file("missing.csv").c_str()), 0);
  EXPECT_EQ(crash_report_load_symbols(nullptr), 0);
  EXPECT_EQ(crash_report_symbol_count(), 6);
}

TEST_F(CrashReport, SymbolsAreLoadedFromBesideTheRom) {
  write_file(dir_.file("annotations_from_disasm.csv"), "000200,start\n000300,other\n");
  const std::string rom = dir_.file("game.bin");
  testing::internal::CaptureStderr();
  EXPECT_EQ(crash_report_load_symbols_beside(rom.c_str()), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[crash_report] loaded 2 symbols from " + dir_.file("annotations_from_disasm.csv") + "\n");
  EXPECT_EQ(format(0x202), "$000202 start+2");
  // No folder in the path: the bare name, in the working directory (none
  // there), so the table stays and nothing is logged.
  testing::internal::CaptureStderr();
  EXPECT_EQ(crash_report_load_symbols_beside("game.bin"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(crash_report_symbol_count(), 2);
}

TEST_F(CrashReport, WholeReportWithRegistersStackAndEmptyTrail) {
  M68kState r{};
  for (int i = 0; i < 8; ++i) {
    r.d[i] = 0x10000000u + uint32_t(i);
    r.a[i] = 0x20000000u + uint32_t(i);
  }
  r.a[7] = 0x00FFFFF0;
  r.sr = 0x2714;
  put_long(0xFFF0, 0x00000306);
  put_long(0xFFF4, 0x00010001);  // odd, and so is the long straddling it and $FFF0's
  put_long(0xFFF8, 0xFFFFFFFF);
  put_long(0xFFFC, 0xFFFFFFFF);
  const std::string text = report_text("watchdog test", &r, 0xFF801C, 1, 42);
  const std::string rule(73, '=');
  const std::string want = "\n" + rule +
                           "\n"
                           "  CRASH REPORT  frame=42  reason: watchdog test\n" +
                           rule +
                           "\n"
                           "  Last access: WRITE $FF801C\n"
                           "\n"
                           "  Registers:\n"
                           "    D0=$10000000 D1=$10000001 D2=$10000002 D3=$10000003\n"
                           "    D4=$10000004 D5=$10000005 D6=$10000006 D7=$10000007\n"
                           "    A0=$20000000 A1=$20000001 A2=$20000002 A3=$20000003\n"
                           "    A4=$20000004 A5=$20000005 A6=$20000006 A7=$00FFFFF0 (SP)\n"
                           "    SR=$2714\n"
                           "\n"
                           "  Stack walk (A7=$FFFFF0, scanning for return addresses):\n"
                           "    [SP+$000] $000306\n"
                           "\n"
                           "  Recent execution trail: (empty — rdb_on_block hooks not firing;\n"
                           "                            regen with --reverse-debug to populate)\n"
                           "\n"
                           "  Symbol table: 0 entries loaded  (call crash_report_load_symbols at startup)\n" +
                           rule + "\n";
  EXPECT_EQ(text, want);

  const std::string bare = report_text(nullptr, nullptr, 0x1234, 0, 0);
  EXPECT_NE(bare.find("reason: (unspecified)\n"), std::string::npos);
  EXPECT_NE(bare.find("  Last access: READ $001234\n"), std::string::npos);
  EXPECT_EQ(bare.find("Registers"), std::string::npos);
  EXPECT_EQ(bare.find("Stack walk"), std::string::npos);
}

TEST_F(CrashReport, StackWalkLimits) {
  load("000300,caller\n");
  struct Case {
    const char* name;
    uint32_t a7;
    std::vector<std::pair<uint32_t, uint32_t>> longs;  // work-RAM offset, value
    std::vector<std::string> lines;
  } cases[] = {
      {"the end of work RAM: only $FFFC is read", 0xFFFFFC, {{0xFFFC, 0x000306}}, {"[SP+$000] $000306 caller+6"}},
      {"nothing fits above $FFFE", 0xFFFFFE, {{0xFFFC, 0x000306}}, {}},
      {"implausible values are skipped", 0xFF8000,
       {{0x8000, 0}, {0x8004, 0x0001FE}, {0x8008, 0x400000}, {0x800C, 0x0003FF}, {0x8010, 0x01000300}},
       {"[SP+$010] $000300 caller"}},
      // Every even address is read, so the long that straddles an entry and
      // the word above it is looked at too ($0310 then $0000: $100000).
      {"a return address two bytes past a long boundary", 0xFF8000, {{0x8006, 0x00000310}},
       {"[SP+$006] $000310 caller+16", "[SP+$008] $100000"}},
      {"beyond 256 bytes is not scanned", 0xFF8000, {{0x8100, 0x000306}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(g_work_ram, 0, sizeof g_work_ram);
    for (const auto& [offset, value] : c.longs) put_long(offset, value);
    M68kState r{};
    r.a[7] = c.a7;
    const std::string text = report_text("x", &r, 0, 0, 0);
    const size_t from = text.find("scanning for return addresses):\n") + 32;
    const std::string walk = text.substr(from, text.find("\n\n", from) - from + 1);
    std::string want;
    for (const std::string& l : c.lines) want += "    " + l + "\n";
    if (c.lines.empty()) want = "    (no plausible return addresses found in top 256 bytes)\n";
    EXPECT_EQ(walk, want);
  }

  // At most twelve candidates.
  std::memset(g_work_ram, 0, sizeof g_work_ram);
  // (Low bytes of $40 and up keep the straddling longs above $3FFFFF.)
  for (uint32_t i = 0; i < 20; ++i) put_long(0x8000 + 8 * i, 0x000440 + 2 * i);
  M68kState r{};
  r.a[7] = 0xFF8000;
  const std::string text = report_text("x", &r, 0, 0, 0);
  EXPECT_EQ(count_of(text, "    [SP+$"), 12u);
  EXPECT_NE(text.find("    [SP+$058] $000456 caller+342\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("[SP+$060]"), std::string::npos);
}

TEST_F(CrashReport, TrailKeepsTheNewest64OldestFirst) {
  uint32_t out[80];
  uint32_t total = 99;
  EXPECT_EQ(rdb_copy_trail(out, 80, &total), 0u);
  EXPECT_EQ(total, 0u);
  for (uint32_t i = 0; i < 70; ++i) EXPECT_EQ(rdb_on_block(0x1000 + i), i + 1);
  EXPECT_EQ(rdb_copy_trail(out, 80, &total), 64u);
  EXPECT_EQ(total, 70u);
  EXPECT_EQ(out[0], 0x1006u);
  EXPECT_EQ(out[63], 0x1045u);
  EXPECT_EQ(rdb_copy_trail(out, 3, nullptr), 3u);
  EXPECT_EQ(out[0], 0x1043u);
  EXPECT_EQ(out[2], 0x1045u);

  load("001000,block_base\n");
  const std::string text = report_text("x", nullptr, 0, 0, 0);
  EXPECT_NE(text.find("\n  Recent execution trail (last 64 of 70 block transitions):\n"
                      "    [ 0] $001006 block_base+6\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    [63] $001045 block_base+69\n\n  Symbol table: 1 entries loaded\n"), std::string::npos)
      << text;
}

TEST_F(CrashReport, LogGetsOneTimedBlockPerReport) {
  const std::string log = dir_.file("crash.log");
  crash_report_set_log(log.c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(crash_report("first", nullptr, 0x10, 0, 1), 0);
  EXPECT_EQ(crash_report("second", nullptr, 0x20, 1, 2), 0);
  crash_report_set_log(nullptr);
  EXPECT_EQ(crash_report("third", nullptr, 0x30, 0, 3), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "CRASH REPORT"), 3u);  // standard error always gets it
  EXPECT_EQ(count_of(err, "crash @"), 0u);
  const std::string text = slurp(log);
  EXPECT_EQ(count_of(text, "\n\n========== crash @ "), 2u);
  EXPECT_EQ(count_of(text, "CRASH REPORT  frame=1  reason: first\n"), 1u);
  EXPECT_EQ(count_of(text, "CRASH REPORT  frame=2  reason: second\n"), 1u);
  EXPECT_EQ(text.find("third"), std::string::npos);
  EXPECT_LT(text.find("first"), text.find("second"));
}

// ---- a real watchdog exit ---------------------------------------------------

struct ChildResult {
  int code = -1;
  std::string err;
};

// Runs the helper program with its working directory in dir and its
// standard error in dir/stderr.txt.
ChildResult run_in(const std::string& dir, const std::vector<std::string>& args) {
  ChildResult r;
  std::vector<std::string> store = args;
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string err_path = dir + "/stderr.txt";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return r;
  r.code = process_wait(pid, 60000);
  r.err = slurp(err_path);
  return r;
}

// "NAME=$HEX" pairs of the register block, and "NAME=HEX" of the child's
// own record, as one map each.
std::map<std::string, std::string> registers_in_report(const std::string& text) {
  std::map<std::string, std::string> regs;
  const size_t from = text.find("\n  Registers:\n");
  const size_t to = text.find("\n  Stack walk");
  if (from == std::string::npos || to == std::string::npos) return regs;
  const std::string block = text.substr(from, to - from);
  for (size_t at = block.find('$'); at != std::string::npos; at = block.find('$', at + 1)) {
    const size_t eq = at - 1;
    const std::string name = block.substr(eq - 2, 2);
    const std::string value = block.substr(at + 1, block.find_first_of(" \n", at) - at - 1);
    regs[name] = value;
  }
  return regs;
}

std::map<std::string, std::string> registers_recorded(const std::string& text) {
  std::map<std::string, std::string> regs;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) regs[line.substr(0, eq)] = line.substr(eq + 1);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return regs;
}

TEST(CrashReportWatchdog, ExitLeavesAReportOfTheMachineAtTheFault) {
  struct Case {
    const char* mode;
    const char* reason;
    const char* last_access;
    const char* d0;  // the loop's counter when the watchdog fired
  } cases[] = {
      // 8 long writes per pass: the 10,000,000th access is the last write of
      // pass 1,250,000.
      {"bus", "reason: watchdog: 10000000 bus accesses without yield\n", "  Last access: WRITE $FF801C\n",
       "001312D0"},
      // ADDQ and BRA alternate: the 20,000,000th instruction is the BRA of
      // pass 10,000,000.
      {"insn", "reason: instruction watchdog: 20000000 native insns without yielding\n",
       "  Last access: READ $000000\n", "00989680"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    write_file(dir.file("annotations_from_disasm.csv"), "address,name\n000200,busy_loop\n000300,caller_a\n"
                                                         "000400,caller_b\n");
    ChildResult r = run_in(dir.path(), {kProg, c.mode});
    ASSERT_EQ(r.code, 2) << r.err;
    const std::string log = slurp(dir.file("last_error.log"));
    ASSERT_EQ(count_of(log, "\n\n========== crash @ "), 1u) << log;
    EXPECT_EQ(count_of(log, c.reason), 1u) << log;
    EXPECT_EQ(count_of(log, c.last_access), 1u) << log;

    // The register block is the machine as the child saw it at exit.
    const auto reported = registers_in_report(log);
    const auto recorded = registers_recorded(slurp(dir.file("machine_at_exit.txt")));
    ASSERT_EQ(recorded.size(), 17u);
    EXPECT_EQ(reported, recorded);
    EXPECT_EQ(reported.at("D0"), c.d0);
    EXPECT_EQ(reported.at("D7"), "07070707");
    EXPECT_EQ(reported.at("A0"), "00FF8000");
    EXPECT_EQ(reported.at("A7"), "00FFFF00");
    EXPECT_EQ(reported.at("SR"), "2700");  // ADDQ cleared Z

    EXPECT_NE(log.find("  Stack walk (A7=$FFFF00, scanning for return addresses):\n"
                       "    [SP+$000] $000306 caller_a+6\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("    [SP+$004] $000412 caller_b+18\n"), std::string::npos) << log;

    // The trail: the newest 64 of the 70 block entries, oldest first.
    std::string trail = "\n  Recent execution trail (last 64 of 70 block transitions):\n";
    char line[64];
    for (uint32_t i = 0; i < 64; ++i) {
      const uint32_t a = 0x300 + 4 * (i + 6);
      const uint32_t base = a >= 0x400 ? 0x400 : 0x300;
      const char* name = a >= 0x400 ? "caller_b" : "caller_a";
      if (a == base)
        std::snprintf(line, sizeof line, "    [%2u] $%06X %s\n", i, a, name);
      else
        std::snprintf(line, sizeof line, "    [%2u] $%06X %s+%u\n", i, a, name, a - base);
      trail += line;
    }
    EXPECT_NE(log.find(trail + "\n  Symbol table: 3 entries loaded\n"), std::string::npos) << log;

    // The bus ring goes to standard error only.
    EXPECT_EQ(log.find("Bus ring"), std::string::npos);
    EXPECT_EQ(count_of(r.err, "CRASH REPORT"), 1u);
    if (std::string(c.mode) == "bus") {
      // The access that tripped the watchdog never happened: the ring ends
      // with the write before it.
      EXPECT_NE(r.err.find("\n  Bus ring (last 64 of 9999999 accesses):\n"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("    [63] W32 $FF8018\n"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find("Bus ring (last 0 of 0 accesses)"), std::string::npos) << r.err;
    }

    // A second run appends a second timed block.
    r = run_in(dir.path(), {kProg, c.mode});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(count_of(slurp(dir.file("last_error.log")), "\n\n========== crash @ "), 2u);
  }
}

}  // namespace
