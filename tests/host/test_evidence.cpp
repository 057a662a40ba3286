// Evidence files across launches: each launch is evidence_init after
// evidence_reset, against a temporary state folder, with the executable's
// fingerprint pinned and a clock the test moves.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/build_stamp.h"
#include "host/evidence.h"
#include "host/host_settings_paths.h"
#include "host_test_util.h"
#include "platform/dirs.h"
#include "platform/file_atomic.h"

namespace {

using host_test::count_of;
using host_test::exists;
using host_test::slurp;
using host_test::TempDir;
using host_test::write_file;

const char* const kStems[] = {"dispatch_misses", "floor_coverage", "interior_label_misses", "floor_unsafe"};
constexpr uint32_t kExe = 0xE1E1E1E1;
const std::string kRomA = "foobar";  // FNV-1a 32: bf9cf968
const std::string kRomB = "a";       // FNV-1a 32: e40c292c

int64_t g_now = 0;
int64_t fake_clock() { return g_now; }

std::set<std::string> listing(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// The text after "# <key>:" and its blanks, up to the end of the line.
std::string header(const std::string& text, const std::string& key) {
  size_t at = text.find("# " + key + ":");
  if (at == std::string::npos) return "(none)";
  at += key.size() + 3;
  while (text[at] == ' ') ++at;
  return text.substr(at, text.find('\n', at) - at);
}

class Evidence : public testing::Test {
 protected:
  void SetUp() override {
    g_now = 1700000000;  // 2023-11-14T22:13:20Z
    use_state(dir_.path());
  }
  void TearDown() override {
    evidence_reset();
    evidence_set_clock(nullptr);
    build_fingerprint_exe_override(0);
    atomic_file_test_fail_after(-1);
    unsetenv("TRALVEN_EVIDENCE_FRESH");
    dirs_reset();
    host_data_folder_reset();
  }
  void use_state(const std::string& folder) {
    state_ = folder;
    DirsSources src{"/opt/tvx/bin/tralvenox", nullptr, state_.c_str(), nullptr};
    dirs_resolve_from(&src);
    host_data_folder_reset();
  }
  // One launch: a new process's evidence_init. Returns its standard error.
  std::string launch(const char* id, const std::string& rom, uint32_t exe = kExe, bool fresh = false) {
    evidence_reset();
    evidence_set_clock(fake_clock);
    build_fingerprint_exe_override(exe);
    if (fresh) evidence_request_fresh();
    testing::internal::CaptureStderr();
    evidence_init(id, "Qwimble", reinterpret_cast<const uint8_t*>(rom.data()), rom.size());
    return testing::internal::GetCapturedStderr();
  }
  std::string file(const std::string& name) { return slurp(state_ + "/" + name); }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) evidence_tick();
  }

  TempDir dir_;
  std::string state_;
};

TEST_F(Evidence, FirstLaunchWritesFourFilesAtSessionOne) {
  std::string err = launch("QWIMB", kRomA);
  EXPECT_EQ(err, std::string("[evidence] build exe=e1e1e1e1 rom=bf9cf968 (") + build_compile_stamp() +
                     "); session 1 of this build\n");
  std::set<std::string> want;
  for (const char* s : kStems) want.insert(std::string(s) + ".toml");
  EXPECT_EQ(listing(state_), want);  // no .tmp left behind
  const std::string expected =
      "# Dispatch misses: computed-dispatch targets that had no generated function.\n"
      "# Validate every address against disassembly before adding this file to game.discovery_files.\n"
      "# Accumulates across launches of this build only; a different build\n"
      "# (executable or ROM) starts a fresh file and keeps the old one as\n"
      "# dispatch_misses.prev.toml. Each entry comment gives the session and frame it was\n"
      "# first seen in.\n"
      "#\n"
      "# game:           QWIMB (Qwimble)\n"
      "# build_id:       exe=e1e1e1e1 rom=bf9cf968\n"
      "# build_info:     " +
      std::string(build_compile_stamp()) +
      "\n"
      "# sessions:       1\n"
      "# frames:         0\n"
      "# session_frames: 0 (latest session)\n"
      "# entries:        0\n"
      "# first_updated:  2023-11-14T22:13:20Z\n"
      "# last_updated:   2023-11-14T22:13:20Z\n"
      "format_version = 1\n"
      "evidence_kind = \"dispatch_miss\"\n"
      "\n"
      "[functions]\n"
      "extra = [\n"
      "]\n";
  EXPECT_EQ(file("dispatch_misses.toml"), expected);
  struct Kind {
    const char* stem;
    const char* lines;
  } kinds[] = {{"floor_coverage", "evidence_kind = \"tier3_floor\"\n\n[functions]\nextra = [\n]\n"},
               {"interior_label_misses",
                "evidence_kind = \"interior_label_miss\"\n\n[interior_labels]\naddresses = [\n]\n"},
               {"floor_unsafe", "evidence_kind = \"floor_unsafe\"\n\n[floor_unsafe]\naddresses = [\n]\n"}};
  for (const Kind& k : kinds) {
    std::string text = file(std::string(k.stem) + ".toml");
    EXPECT_EQ(header(text, "sessions"), "1") << k.stem;
    EXPECT_NE(text.find(k.lines), std::string::npos) << k.stem;
  }
}

TEST_F(Evidence, SecondLaunchOfOneBuildContinuesTheFiles) {
  launch("QWIMB", kRomA);
  ticks(10);
  EXPECT_EQ(evidence_record(kEvidenceDispatchMisses, 0x1000300, 5, "sp_ret $000404"), 1);  // masked to 24 bits
  EXPECT_EQ(evidence_record(kEvidenceDispatchMisses, 0x300, 6, "again"), 0);
  evidence_at_exit();
  const std::string first = file("dispatch_misses.toml");
  EXPECT_NE(first.find("  0x000300, # session 1 frame 5 sp_ret $000404\n"), std::string::npos) << first;
  EXPECT_EQ(header(first, "frames"), "10");

  g_now += 3600;
  std::string err = launch("QWIMB", kRomA);
  EXPECT_EQ(count_of(err, "[evidence] dispatch_misses.toml: 1 entries from 1 earlier session(s) of this build\n"),
            1u)
      << err;
  EXPECT_EQ(count_of(err, "earlier session"), 1u) << err;  // only files with entries say so
  EXPECT_NE(err.find("; session 2 of this build\n"), std::string::npos) << err;
  EXPECT_EQ(evidence_session(kEvidenceDispatchMisses), 2u);
  EXPECT_EQ(evidence_record(kEvidenceDispatchMisses, 0x300, 99, "later"), 0);
  ASSERT_EQ(evidence_count(kEvidenceDispatchMisses), 1);
  EXPECT_STREQ(evidence_note_at(kEvidenceDispatchMisses, 0), "session 1 frame 5 sp_ret $000404");
  EXPECT_EQ(evidence_record(kEvidenceFloorUnsafe, 0x400, 2, nullptr), 1);
  EXPECT_STREQ(evidence_note_at(kEvidenceFloorUnsafe, 0), "session 2 frame 2");
  ticks(3);
  evidence_at_exit();
  const std::string second = file("dispatch_misses.toml");
  EXPECT_EQ(header(second, "sessions"), "2");
  EXPECT_EQ(header(second, "frames"), "13");
  EXPECT_EQ(header(second, "session_frames"), "3 (latest session)");
  EXPECT_EQ(header(second, "first_updated"), "2023-11-14T22:13:20Z");
  EXPECT_EQ(header(second, "last_updated"), "2023-11-14T23:13:20Z");
  EXPECT_NE(file("floor_unsafe.toml").find("  0x000400, # session 2 frame 2\n"), std::string::npos);
  EXPECT_FALSE(exists(state_ + "/dispatch_misses.prev.toml"));
}

TEST_F(Evidence, AFileThatDoesNotContinueMovesToPrev) {
  struct Case {
    const char* name;
    std::string rom;
    uint32_t exe;
    bool fresh;
    const char* env;
    bool strip_build_id;
    std::string message;
  } cases[] = {
      {"other ROM", kRomB, kExe, false, nullptr, false,
       "[evidence] dispatch_misses.toml: written by a different build (exe=e1e1e1e1 rom=bf9cf968); moved 2 "
       "entries to dispatch_misses.prev.toml\n"},
      {"other executable", kRomA, 0x12345678, false, nullptr, false,
       "[evidence] dispatch_misses.toml: written by a different build (exe=e1e1e1e1 rom=bf9cf968); moved 2 "
       "entries to dispatch_misses.prev.toml\n"},
      {"--fresh-evidence", kRomA, kExe, true, nullptr, false,
       "[evidence] dispatch_misses.toml: fresh evidence requested (exe=e1e1e1e1 rom=bf9cf968); moved 2 entries to "
       "dispatch_misses.prev.toml\n"},
      {"TRALVEN_EVIDENCE_FRESH", kRomA, kExe, false, "yes", false,
       "[evidence] dispatch_misses.toml: fresh evidence requested (exe=e1e1e1e1 rom=bf9cf968); moved 2 entries to "
       "dispatch_misses.prev.toml\n"},
      {"no build stamp", kRomA, kExe, false, nullptr, true,
       "[evidence] dispatch_misses.toml: no build stamp (older runner) (unstamped); moved 2 entries to "
       "dispatch_misses.prev.toml\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    use_state(dir.path());
    launch("QWIMB", kRomA);
    evidence_record(kEvidenceDispatchMisses, 0x300, 1, "one");
    evidence_record(kEvidenceDispatchMisses, 0x302, 2, nullptr);
    evidence_at_exit();
    const std::string old = file("dispatch_misses.toml");
    if (c.strip_build_id) {
      std::string text = old;
      size_t at = text.find("# build_id:");
      text.erase(at, text.find('\n', at) + 1 - at);
      write_file(state_ + "/dispatch_misses.toml", text);
    }
    if (c.env) setenv("TRALVEN_EVIDENCE_FRESH", c.env, 1);
    std::string err = launch("QWIMB", c.rom, c.exe, c.fresh);
    unsetenv("TRALVEN_EVIDENCE_FRESH");
    EXPECT_EQ(count_of(err, c.message), 1u) << err;
    EXPECT_EQ(count_of(err, "moved"), 1u) << err;  // files without entries are just rewritten
    EXPECT_EQ(evidence_count(kEvidenceDispatchMisses), 0);
    EXPECT_EQ(evidence_session(kEvidenceDispatchMisses), 1u);
    const std::string prev = file("dispatch_misses.prev.toml");
    EXPECT_NE(prev.find("  0x000300, # session 1 frame 1 one\n  0x000302, # session 1 frame 2\n"),
              std::string::npos)
        << prev;
    const std::string now = file("dispatch_misses.toml");
    EXPECT_EQ(header(now, "sessions"), "1");
    EXPECT_EQ(header(now, "entries"), "0");
    EXPECT_FALSE(exists(state_ + "/floor_coverage.prev.toml"));
  }
}

TEST_F(Evidence, AForeignGamesFileIsParkedAndTheGamesOwnTakenBack) {
  launch("AAA", kRomA);
  evidence_record(kEvidenceDispatchMisses, 0x100, 1, nullptr);
  evidence_at_exit();

  std::string err = launch("BBB", kRomA);
  EXPECT_EQ(count_of(err, "[evidence] dispatch_misses.toml belongs to AAA; parked it as dispatch_misses.AAA.toml\n"),
            1u)
      << err;
  EXPECT_EQ(count_of(err, "parked"), 4u) << err;  // every file was written by AAA
  EXPECT_EQ(evidence_count(kEvidenceDispatchMisses), 0);
  EXPECT_EQ(evidence_session(kEvidenceDispatchMisses), 1u);
  evidence_record(kEvidenceDispatchMisses, 0x200, 1, nullptr);
  evidence_at_exit();
  EXPECT_NE(file("dispatch_misses.AAA.toml").find("0x000100"), std::string::npos);

  err = launch("AAA", kRomA);
  EXPECT_EQ(count_of(err, "[evidence] dispatch_misses.toml belongs to BBB; parked it as dispatch_misses.BBB.toml\n"),
            1u)
      << err;
  EXPECT_EQ(evidence_session(kEvidenceDispatchMisses), 2u);  // AAA's own file continues
  ASSERT_EQ(evidence_count(kEvidenceDispatchMisses), 1);
  EXPECT_EQ(evidence_address_at(kEvidenceDispatchMisses, 0), 0x100u);
  EXPECT_FALSE(exists(state_ + "/dispatch_misses.AAA.toml"));
  EXPECT_NE(file("dispatch_misses.BBB.toml").find("0x000200"), std::string::npos);
}

TEST_F(Evidence, HostileGameIdsStayInsideTheStateFolder) {
  const std::string root = dir_.path();
  const std::string state = root + "/a/b/state";
  ASSERT_EQ(std::system(("mkdir -p '" + state + "'").c_str()), 0);
  use_state(state);
  const auto outside = [&] { return std::make_pair(listing(root), listing(root + "/a")); };
  const auto before = outside();

  // A file on disk that names a game with path characters.
  launch("QWIMB", kRomA);
  evidence_at_exit();
  for (const char* stem : kStems) {
    std::string path = state + "/" + stem + ".toml";
    std::string text = slurp(path);
    size_t at = text.find("QWIMB (");
    text.replace(at, 5, "../../x/..\\evil");
    write_file(path, text);
  }
  std::string err = launch("QWIMB", kRomA);
  EXPECT_EQ(count_of(err, "belongs to xevil; parked it as dispatch_misses.xevil.toml\n"), 1u) << err;
  EXPECT_TRUE(exists(state + "/dispatch_misses.xevil.toml"));

  // An id given at start-up that holds path characters.
  err = launch("../../y", kRomA);
  EXPECT_STREQ(evidence_game_id(), "y");
  EXPECT_TRUE(exists(state + "/dispatch_misses.QWIMB.toml"));
  EXPECT_EQ(outside(), before);
}

TEST(EvidenceId, ReducedToSafeCharacters) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {{"QWIMB", "QWIMB"},     {"../../x", "x"},   {"a b!c", "abc"}, {"--__", "--__"},
              {"..//..\\", "game"},   {"", "game"},       {nullptr, "game"}, {"Ümlaut-1", "mlaut-1"}};
  for (const Row& r : rows) {
    char out[kEvidenceIdMax + 1];
    evidence_reduce_id(r.in, out);
    EXPECT_STREQ(out, r.out) << (r.in ? r.in : "(null)");
  }
  std::string longer(70, 'k');
  char out[kEvidenceIdMax + 1];
  evidence_reduce_id(longer.c_str(), out);
  EXPECT_EQ(std::string(out), std::string(kEvidenceIdMax, 'k'));
}

TEST_F(Evidence, NotesAndTitleReadBackTheSame) {
  evidence_reset();
  evidence_set_clock(fake_clock);
  build_fingerprint_exe_override(kExe);
  testing::internal::CaptureStderr();
  evidence_init("QWIMB", "Q#i,m[b]\nle", reinterpret_cast<const uint8_t*>(kRomA.data()), kRomA.size());
  testing::internal::GetCapturedStderr();
  evidence_record(kEvidenceFloorUnsafe, 0x400, 3, "a#b,c[d]e\r");
  ASSERT_EQ(evidence_count(kEvidenceFloorUnsafe), 1);
  EXPECT_STREQ(evidence_note_at(kEvidenceFloorUnsafe, 0), "session 1 frame 3 a b c d e ");
  evidence_at_exit();
  EXPECT_EQ(header(file("floor_unsafe.toml"), "game"), "QWIMB (Q i m b  le)");
  launch("QWIMB", kRomA);
  ASSERT_EQ(evidence_count(kEvidenceFloorUnsafe), 1);
  // Trailing blanks of a note are trimmed when read back.
  EXPECT_STREQ(evidence_note_at(kEvidenceFloorUnsafe, 0), "session 1 frame 3 a b c d e");
}

TEST_F(Evidence, TicksWriteAtAMultipleOf600FramesAMinuteAfterTheLastWrite) {
  g_now = 1000;
  launch("QWIMB", kRomA);
  const std::string path = state_ + "/dispatch_misses.toml";
  evidence_record(kEvidenceDispatchMisses, 0x300, 1, nullptr);
  ticks(600);  // a multiple of 600, but no minute has gone by
  EXPECT_EQ(header(slurp(path), "entries"), "0");
  g_now = 1059;
  ticks(600);  // 1200: still 59 seconds
  EXPECT_EQ(header(slurp(path), "entries"), "0");
  g_now = 1060;
  ticks(599);  // 1799: a minute, but not a multiple of 600
  EXPECT_EQ(header(slurp(path), "entries"), "0");
  ticks(1);
  EXPECT_EQ(header(slurp(path), "entries"), "1");
  EXPECT_EQ(header(slurp(path), "frames"), "1800");

  // Nothing changed and no frame went by: no write at all.
  std::remove(path.c_str());
  g_now += 61;
  evidence_flush_all();
  EXPECT_FALSE(exists(path));
  ticks(1);
  evidence_flush_all();
  EXPECT_EQ(header(slurp(path), "frames"), "1801");
}

TEST_F(Evidence, AFailedWriteKeepsTheOldFileAndIsRetried) {
  launch("QWIMB", kRomA);
  const std::string path = state_ + "/dispatch_misses.toml";
  const std::string old = slurp(path);
  evidence_record(kEvidenceDispatchMisses, 0x300, 1, nullptr);
  atomic_file_test_fail_after(100);
  testing::internal::CaptureStderr();
  evidence_flush(kEvidenceDispatchMisses);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[evidence] cannot write dispatch_misses.toml: No space left on device\n");
  EXPECT_EQ(slurp(path), old);
  EXPECT_FALSE(exists(path + ".tmp"));
  atomic_file_test_fail_after(-1);
  evidence_flush(kEvidenceDispatchMisses);
  EXPECT_NE(slurp(path).find("  0x000300, # session 1 frame 1\n"), std::string::npos);
}

TEST_F(Evidence, RecordsBeforeStartUpStayInMemory) {
  evidence_reset();
  EXPECT_EQ(evidence_record(kEvidenceDispatchMisses, 0x300, 1, nullptr), 1);
  EXPECT_EQ(evidence_record(4, 0x300, 1, nullptr), 0);
  EXPECT_EQ(evidence_record(-1, 0x300, 1, nullptr), 0);
  EXPECT_EQ(evidence_contains(4, 0x300), 0);
  EXPECT_EQ(evidence_contains(kEvidenceDispatchMisses, 0x300), 1);
  evidence_flush(kEvidenceDispatchMisses);
  evidence_flush_all();
  EXPECT_TRUE(listing(state_).empty());
}

TEST_F(Evidence, ManyEntriesGrowTheTablesAndReadBack) {
  launch("QWIMB", kRomA);
  for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(evidence_record(kEvidenceFloorCoverage, 0x200 + 2 * i, i, nullptr), 1);
  for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(evidence_contains(kEvidenceFloorCoverage, 0x200 + 2 * i), 1);
  EXPECT_EQ(evidence_contains(kEvidenceFloorCoverage, 0x201), 0);
  evidence_at_exit();
  launch("QWIMB", kRomA);
  ASSERT_EQ(evidence_count(kEvidenceFloorCoverage), 5000);
  EXPECT_EQ(evidence_address_at(kEvidenceFloorCoverage, 4999), 0x200u + 2 * 4999);
  EXPECT_STREQ(evidence_note_at(kEvidenceFloorCoverage, 4999), "session 1 frame 4999");
}

}  // namespace
