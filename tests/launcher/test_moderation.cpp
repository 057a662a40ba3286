// The moderation list and moderation.ini: round trip with exact bytes, the
// reading rules on a table of malformed files, changes, limits, the blocked
// id list and failed writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/netplay/moderation.h"
#include "platform/file_atomic.h"

namespace {

// The exact text expected at the top of a written moderation.ini, compared byte for byte, so a
// change of wording in the writer must be matched here. It ends with a single line feed; the blank
// line seen before a section belongs to that section's own "\n[ignored]\n" or "\n[blocked]\n".
const char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

// Gives a test its own folder and removes it at the end of the scope. The moderation functions
// take no handle and share one process-wide table, which outlives this folder, so a test has to
// load or reset before it relies on the contents.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array. If
    // it fails, path stays empty and the destructor skips the removal.
    char tmpl[] = "/tmp/tvx-moderation-XXXXXX";
    const char* p = mkdtemp(tmpl);
    path = p ? p : "";
  }
  ~TempDir() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
  std::string file() const { return path + "/moderation.ini"; }
  // ASSERT_NE needs a function returning void, and on failure it leaves only this function, not
  // the calling test. Binary mode keeps CRLF and control bytes as given.
  void write(const std::string& bytes) const {
    FILE* fp = std::fopen(file().c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::fclose(fp);
  }
  bool exists() const { return access(file().c_str(), F_OK) == 0; }
  // A missing file and an empty one both give an empty string; tests that need to tell them apart
  // use exists().
  std::string read() const {
    std::string out;
    FILE* fp = std::fopen(file().c_str(), "rb");
    if (!fp) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), fp)) > 0) out.append(buf, n);
    std::fclose(fp);
    return out;
  }
};

// One table row in comparable form. In the expected lists, kind 1 is ignored and kind 2 is
// blocked.
struct Entry {
  std::string id;
  std::string label;
  int kind;
  bool operator==(const Entry& o) const {
    return id == o.id && label == o.label && kind == o.kind;
  }
};

// GoogleTest finds this by argument-dependent lookup, so it must share the namespace of Entry; a
// failed comparison then prints readable rows instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.id << ", " << e.label << ", " << e.kind << "}";
}

// Copies the table out in index order, so comparing the result checks the order of entries as well
// as their contents. The buffers hold the longest stored values plus a terminator: 39 + 1 for the
// id and 63 + 1 for the label. Starting kind at -1 exposes a call that leaves it unset.
std::vector<Entry> entries() {
  std::vector<Entry> out;
  for (int i = 0; i < moderation_count(); ++i) {
    char id[40];
    char label[64];
    int kind = -1;
    EXPECT_EQ(moderation_entry(i, id, sizeof(id), label, sizeof(label), &kind), 1);
    out.push_back({id, label, kind});
  }
  return out;
}

std::string rep(char c, size_t n) { return std::string(n, c); }

// Literals holding NUL bytes, taken whole.
template <size_t N>
std::string bytes(const char (&s)[N]) {
  // The array length keeps embedded NUL bytes that a plain const char* conversion would stop at;
  // one is subtracted for the literal's own terminator.
  return std::string(s, N - 1);
}
const char kNulFile[] = "[ignored]\nn\0ul = x\nc\x02tl = y\nok = z\n";
const char kNoiseFile[] = "\xff\xfe\x00\x01[\n]\n===\n\n";

TEST(Moderation, RoundTripWritesExactBytesAndReadsBack) {
  TempDir dir;
  moderation_load(dir.path.c_str());
  EXPECT_EQ(moderation_count(), 0);
  EXPECT_FALSE(dir.exists());

  // No save is called here: each accepted change writes the file itself, which is why it can be
  // read straight afterwards.
  moderation_set("acc-1", "Alice", kModerationIgnored);
  moderation_set("acc-2", "Bob", kModerationBlocked);
  moderation_set("acc-3", "Ünïcode Nàme = yes", kModerationIgnored);
  moderation_set("acc-4", "", kModerationBlocked);

  // Entries are grouped by section and keep their table order within it, so acc-3 comes before
  // acc-2. The label containing " = " needs no escaping because reading splits at the first equals
  // sign, and an empty label still leaves "acc-4 = " with its trailing blank.
  std::string expected = std::string(kHeader) +
                         "\n[ignored]\n"
                         "acc-1 = Alice\n"
                         "acc-3 = Ünïcode Nàme = yes\n"
                         "\n[blocked]\n"
                         "acc-2 = Bob\n"
                         "acc-4 = \n";
  EXPECT_EQ(dir.read(), expected);
  // The temporary file beside the target must be gone once a write has succeeded.
  EXPECT_EQ(access((dir.file() + ".tmp").c_str(), F_OK), -1);

  moderation_load(dir.path.c_str());
  // Reading groups the entries by section.
  std::vector<Entry> want = {{"acc-1", "Alice", 1},
                             {"acc-3", "Ünïcode Nàme = yes", 1},
                             {"acc-2", "Bob", 2},
                             {"acc-4", "", 2}};
  EXPECT_EQ(entries(), want);
  // Loading changed the table order to section order, yet saving gives the same bytes, so repeated
  // load and save cycles do not alter the file.
  ASSERT_EQ(moderation_save(), 0);
  EXPECT_EQ(dir.read(), expected);

  EXPECT_EQ(moderation_kind("acc-2"), 2);
  EXPECT_EQ(moderation_kind("acc-1"), 1);
  EXPECT_EQ(moderation_kind("ACC-1"), 0);  // byte for byte
  EXPECT_EQ(moderation_kind(""), 0);
  EXPECT_EQ(moderation_kind(nullptr), 0);
  EXPECT_EQ(moderation_is_listed("acc-3"), 1);
  EXPECT_EQ(moderation_is_listed("nobody"), 0);
  EXPECT_EQ(moderation_is_blocked("acc-4"), 1);
  EXPECT_EQ(moderation_is_blocked("acc-1"), 0);
}

TEST(Moderation, OnlyBlockedAndEmptyListsWriteTheirSectionsOnly) {
  TempDir dir;
  moderation_load(dir.path.c_str());
  moderation_set("x1", "One", kModerationBlocked);
  moderation_set("x2", "Two", kModerationBlocked);
  EXPECT_EQ(dir.read(), std::string(kHeader) + "\n[blocked]\nx1 = One\nx2 = Two\n");
  // A null label is accepted on removal. Removing the last entry rewrites the file as the header
  // alone, with no section titles, rather than deleting it.
  moderation_set("x1", nullptr, kModerationNone);
  moderation_set("x2", nullptr, kModerationNone);
  EXPECT_EQ(moderation_count(), 0);
  EXPECT_EQ(dir.read(), std::string(kHeader));
}

struct LoadCase {
  const char* name;
  std::string file;
  std::vector<Entry> want;
};

TEST(Moderation, ReadingRulesOnMalformedFiles) {
  const std::string id39 = rep('a', 39);
  const std::string id40 = rep('b', 40);
  // 62 ASCII bytes then a two-byte character: the cut to 63 drops it whole.
  const std::string long_label = rep('n', 62) + "\xC3\xA9" + "tail";
  // Some literals are split, as in "\x01" "b\x7f" "c", because a hex escape takes every hex digit
  // after it and would swallow the b or c.
  const std::vector<LoadCase> cases = {
      {"capital section name selects nothing", "[Ignored]\na = A\n[blocked]\nb = B\n",
       {{"b", "B", 2}}},
      {"comment after the bracket selects nothing", "[ignored] ; mine\na = A\n", {}},
      {"unknown section drops its lines", "[ignored]\na = A\n[friends]\nf = F\n[blocked]\nb = B\n",
       {{"a", "A", 1}, {"b", "B", 2}}},
      {"lines before the first section are dropped", "a = A\n[ignored]\nb = B\n",
       {{"b", "B", 1}}},
      {"split at the first equals sign", "[ignored]\na = x = y\n", {{"a", "x = y", 1}}},
      {"no equals sign gives an empty label", "[blocked]\nlonely\n", {{"lonely", "", 2}}},
      {"id of 39 kept, of 40 dropped",
       "[ignored]\n" + id39 + " = ok\n" + id40 + " = dropped\n", {{id39, "ok", 1}}},
      {"empty id dropped", "[ignored]\n = nobody\n=x\nz = Z\n", {{"z", "Z", 1}}},
      {"blanks, tabs and CRLF trimmed", "\t[ignored] \r\n \t a \t=\t A b \t\r\n",
       {{"a", "A b", 1}}},
      {"comments and blank lines skipped", "[ignored]\n# a = A\n; b = B\n   \n\t\nc = C\n",
       {{"c", "C", 1}}},
      {"duplicates are not merged", "[ignored]\nd = one\n[blocked]\nd = two\n",
       {{"d", "one", 1}, {"d", "two", 2}}},
      {"label cut to 63 bytes at a character boundary", "[ignored]\nl = " + long_label + "\n",
       {{"l", rep('n', 62), 1}}},
      {"control characters in a label become blanks", "[ignored]\nc = a\x01" "b\x7f" "c\n",
       {{"c", "a b c", 1}}},
      {"NUL or control characters in an id drop the line",
       bytes(kNulFile), {{"ok", "z", 1}}},
      {"an id holding ';' is dropped", "[blocked]\na;b = x\nab = y\n", {{"ab", "y", 2}}},
      {"last line without a line feed is read", "[blocked]\nlast = L", {{"last", "L", 2}}},
      {"empty file", "", {}},
      {"binary noise", bytes(kNoiseFile), {}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write(c.file);
    // The table still holds the previous case's entries at this point; loading has to clear them,
    // or they would show up in the comparison.
    moderation_load(dir.path.c_str());
    EXPECT_EQ(entries(), c.want);
  }
}

TEST(Moderation, OverlongLineIsCutAndItsRestIsNotReadAsALine) {
  TempDir dir;
  // The text after character 511 would look like an entry if it were read
  // as a line of its own.
  std::string line = "a = " + rep('y', 507) + "zz = tail";
  // "a = " is 4 characters and the run of y is 507, so exactly 511 are kept and "zz = tail" is the
  // discarded rest. Reading resumes after the line feed, so b is still found, and the 507-byte
  // label is then cut to 63.
  dir.write("[ignored]\n" + line + "\nb = B\n");
  moderation_load(dir.path.c_str());
  std::vector<Entry> want = {{"a", rep('y', 63), 1}, {"b", "B", 1}};
  EXPECT_EQ(entries(), want);
}

TEST(Moderation, MissingFileGivesAnEmptyListAndTheFirstChangeCreatesIt) {
  TempDir dir;
  dir.write("[ignored]\nold = Old\n");
  moderation_load(dir.path.c_str());
  ASSERT_EQ(moderation_count(), 1);
  TempDir other;
  moderation_load(other.path.c_str());  // a load starts from an empty table
  EXPECT_EQ(moderation_count(), 0);
  EXPECT_EQ(moderation_kind("old"), 0);
  // Changes go to the folder loaded last, so the first folder's file must keep its original bytes,
  // without even gaining the header.
  moderation_set("new", "New", kModerationIgnored);
  EXPECT_EQ(other.read(), std::string(kHeader) + "\n[ignored]\nnew = New\n");
  EXPECT_EQ(dir.read(), "[ignored]\nold = Old\n");
}

// A moderation.ini past the size cap (here a sparse 4 GiB one) is refused at
// once with a line naming it; the list starts empty and the file is kept.
TEST(Moderation, FileOverTheCapIsRefusedAtOnceAndKept) {
  TempDir dir;
  dir.write("[ignored]\nacc-1 = Alice\n");
  // Extending with truncate leaves a hole, so the test needs no 4 GiB of disk. The size is 2 to
  // the power 32, which would become 0 if it were held in 32 bits. The cast comes before the shift
  // because 4 << 30 overflows an int.
  ASSERT_EQ(truncate(dir.file().c_str(), off_t(4) << 30), 0);
  // Capture has to begin before the load and end before the checks, so that only the loader's
  // message is collected.
  testing::internal::CaptureStderr();
  moderation_load((dir.path + "/").c_str());  // a folder given with its separator names the same file
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(moderation_count(), 0);
  EXPECT_NE(err.find("cannot open moderation list " + dir.file() + ": larger than " +
                     std::to_string(kModerationMaxFileBytes) + " bytes"),
            std::string::npos)
      << err;
  struct stat st {};
  ASSERT_EQ(stat(dir.file().c_str(), &st), 0);
  // An unchanged size shows that refusing the file did not replace it with an empty list.
  EXPECT_EQ(st.st_size, off_t(4) << 30);
}

TEST(Moderation, NullOrEmptyFolderMeansWorkingDirectory) {
  TempDir dir;
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  // The working directory belongs to the whole process, so it is restored at the end, before
  // TempDir removes the folder. The checks in between are EXPECT, which lets the test run on to
  // that step after a failure.
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  dir.write("[blocked]\nw = W\n");
  moderation_load(nullptr);
  EXPECT_EQ(moderation_kind("w"), 2);
  moderation_load("");
  moderation_set("w2", "W2", kModerationIgnored);
  EXPECT_NE(dir.read().find("w2 = W2\n"), std::string::npos);
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(Moderation, ChangesInPlaceAndRemovalMovesTheLastEntry) {
  TempDir dir;
  moderation_load(dir.path.c_str());
  moderation_set("p1", "First", kModerationIgnored);
  moderation_set("p2", "Second", kModerationIgnored);
  moderation_set("p3", "Third", kModerationIgnored);

  // Blocking an ignored player changes the entry in place; an empty label
  // keeps the old one, a new one replaces it.
  moderation_set("p2", "", kModerationBlocked);
  // The count stays at three and p2 keeps its index: setting a known id updates its row instead of
  // adding a second one.
  std::vector<Entry> want = {{"p1", "First", 1}, {"p2", "Second", 2}, {"p3", "Third", 1}};
  EXPECT_EQ(entries(), want);
  moderation_set("p2", "Renamed", kModerationBlocked);
  EXPECT_EQ(entries()[1], (Entry{"p2", "Renamed", 2}));

  // Removal fills the gap with the last row instead of shifting the others: p1, p2, p3 becomes p3,
  // p2. An index taken before a removal may therefore name another entry afterwards.
  moderation_set("p1", "ignored label", kModerationNone);
  want = {{"p3", "Third", 1}, {"p2", "Renamed", 2}};
  EXPECT_EQ(entries(), want);
  EXPECT_EQ(dir.read(),
            std::string(kHeader) + "\n[ignored]\np3 = Third\n\n[blocked]\np2 = Renamed\n");

  // Removing an unknown id or adding with kind 0 changes nothing.
  moderation_set("nobody", "N", kModerationNone);
  // Kinds outside the known values are ignored even for a listed id; p3 keeps both its label and
  // its kind.
  moderation_set("p3", "T", 7);
  moderation_set("p3", "T", -1);
  EXPECT_EQ(entries(), want);
}

TEST(Moderation, IdsThatCannotRoundTripAreRefusedAndLabelsCleaned) {
  TempDir dir;
  moderation_load(dir.path.c_str());
  // Each of these would read back differently or not at all: a line feed starts a new line, an
  // equals sign moves the split, a leading '#', ';' or '[' makes a comment or a section, and outer
  // blanks are trimmed. A ';' inside an id would also clash with the separator of the blocked id
  // list.
  const char* bad_ids[] = {"",        "id\nx",  "a=b",    "a;b",   "#c",
                           ";c",      "[c]",    " lead",  "trail ", "tab\t",
                           "c\x01tl", nullptr};
  for (const char* id : bad_ids) moderation_set(id, "X", kModerationBlocked);
  std::string id40 = rep('q', 40);
  moderation_set(id40.c_str(), "X", kModerationBlocked);
  EXPECT_EQ(moderation_count(), 0);
  // A refused change does not trigger a write, so no file appears.
  EXPECT_FALSE(dir.exists());

  // A name from the server must not be able to add lines to the file.
  moderation_set("evil", "Eve\n[blocked]\nvictim = V", kModerationIgnored);
  moderation_set("long", (rep('L', 70)).c_str(), kModerationIgnored);
  moderation_set("pad", "  \tPadded\r\n ", kModerationIgnored);
  std::string id39 = rep('r', 39);
  moderation_set(id39.c_str(), "Max", kModerationBlocked);
  // Each line feed in the hostile label became one blank, leaving it on a single line. The three
  // ignored entries come before the blocked one, so the reload below, which groups by section,
  // must give this same order.
  std::vector<Entry> want = {{"evil", "Eve [blocked] victim = V", 1},
                             {"long", rep('L', 63), 1},
                             {"pad", "Padded", 1},
                             {id39, "Max", 2}};
  EXPECT_EQ(entries(), want);
  moderation_load(dir.path.c_str());
  EXPECT_EQ(entries(), want);
  EXPECT_EQ(moderation_kind("victim"), 0);
}

TEST(Moderation, TableLimitWhenReadingAndWhenAdding) {
  TempDir dir;
  std::string file = "[ignored]\n";
  // Ids id0 to id511 fill the 512 places; id512 to id599 and the later blocked section are left
  // out.
  for (int i = 0; i < 600; ++i) file += "id" + std::to_string(i) + " = n\n";
  file += "[blocked]\nlate = L\n";
  dir.write(file);
  moderation_load(dir.path.c_str());
  ASSERT_EQ(moderation_count(), kModerationMaxEntries);
  EXPECT_EQ(moderation_kind("id511"), 1);
  EXPECT_EQ(moderation_kind("id512"), 0);
  EXPECT_EQ(moderation_kind("late"), 0);  // reading stopped

  // Adding to a full table is dropped without pushing out an older entry.
  moderation_set("extra", "E", kModerationBlocked);
  EXPECT_EQ(moderation_count(), kModerationMaxEntries);
  EXPECT_EQ(moderation_kind("extra"), 0);
  moderation_set("id7", "", kModerationBlocked);  // changing still works
  EXPECT_EQ(moderation_kind("id7"), 2);
  // Removing one entry frees exactly one place, so the same add that was dropped above now
  // succeeds.
  moderation_set("id0", "", kModerationNone);
  moderation_set("extra", "E", kModerationBlocked);
  EXPECT_EQ(moderation_kind("extra"), 2);
  EXPECT_EQ(moderation_count(), kModerationMaxEntries);

  // The changes rewrote the file from the table, so the ids beyond the limit are no longer in it.
  // Otherwise id512 and its followers would fill the table again before the blocked section, and
  // extra would not be found.
  moderation_load(dir.path.c_str());
  EXPECT_EQ(moderation_count(), kModerationMaxEntries);
  EXPECT_EQ(moderation_kind("extra"), 2);
  EXPECT_EQ(moderation_kind("id0"), 0);
}

TEST(Moderation, EntryOutputsAreOptionalAndCut) {
  TempDir dir;
  moderation_load(dir.path.c_str());
  moderation_set("abcdef", "L\xC3\xA9on", kModerationBlocked);
  char id[4] = "zz";
  char label[3] = "zz";
  int kind = -1;
  // With one entry only index 0 is valid. Both out-of-range calls return 0 and must leave the
  // outputs as they were.
  EXPECT_EQ(moderation_entry(-1, id, sizeof(id), label, sizeof(label), &kind), 0);
  EXPECT_EQ(moderation_entry(1, id, sizeof(id), label, sizeof(label), &kind), 0);
  EXPECT_STREQ(id, "zz");
  EXPECT_EQ(kind, -1);
  // A null output is skipped whatever size comes with it, and the remaining outputs are still
  // filled.
  EXPECT_EQ(moderation_entry(0, id, 0, nullptr, 10, &kind), 1);
  EXPECT_STREQ(id, "zz");  // zero size: untouched
  EXPECT_EQ(kind, 2);
  // The 4-byte id buffer takes 3 characters and the terminator. The label buffer has room for 2
  // bytes, but the second would be half of the two-byte character, so only "L" is stored.
  EXPECT_EQ(moderation_entry(0, id, sizeof(id), label, sizeof(label), nullptr), 1);
  EXPECT_STREQ(id, "abc");
  EXPECT_STREQ(label, "L");  // the two-byte character does not fit whole
}

TEST(Moderation, BlockedIdsJoinWholeIdsThatFit) {
  TempDir dir;
  moderation_load(dir.path.c_str());
  char buf[32];
  // Filling with 'x' makes a missing terminator or a stray write visible.
  std::memset(buf, 'x', sizeof(buf));
  EXPECT_EQ(moderation_blocked_ids(buf, sizeof(buf)), 0u);
  EXPECT_STREQ(buf, "");

  moderation_set("aaaaa", "A", kModerationBlocked);
  moderation_set("ignored", "I", kModerationIgnored);
  moderation_set("bbbbbbb", "B", kModerationBlocked);
  struct Case {
    size_t size;
    const char* want;
  };
  // The full list is 5 + 1 + 7 = 13 characters, so 14 bytes are needed with the terminator; at 13
  // the second id is left out whole, not cut. Likewise "aaaaa" needs 6 bytes, and 5 give an empty
  // string.
  const Case cases[] = {{12, "aaaaa"}, {13, "aaaaa"}, {14, "aaaaa;bbbbbbb"},
                        {32, "aaaaa;bbbbbbb"}, {5, ""}, {6, "aaaaa"}, {1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::memset(buf, 'x', sizeof(buf));
    // The result is the length of the full list whatever the buffer size, so a caller can compare
    // it with the size to detect a shortened list, or ask with a null buffer first.
    EXPECT_EQ(moderation_blocked_ids(buf, c.size), 13u);
    EXPECT_STREQ(buf, c.want);
  }
  EXPECT_EQ(moderation_blocked_ids(nullptr, 0), 13u);
  EXPECT_EQ(moderation_blocked_ids(nullptr, 100), 13u);
  buf[0] = 'x';
  // With size zero not even a terminator may be written.
  EXPECT_EQ(moderation_blocked_ids(buf, 0), 13u);
  EXPECT_EQ(buf[0], 'x');

  // A later id that would fit is still left out after one that did not.
  moderation_set("c", "C", kModerationBlocked);
  std::memset(buf, 'x', sizeof(buf));
  // The full length is now 13 + 1 + 1 = 15. "aaaaa;c" would need only 8 of the 12 bytes, but
  // joining stops at the first id that does not fit, so the output is always a leading part of the
  // list.
  EXPECT_EQ(moderation_blocked_ids(buf, 12), 15u);
  EXPECT_STREQ(buf, "aaaaa");
}

TEST(Moderation, TrimRemovesTheDocumentedCharacters) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The two ends differ: blanks and tabs go from both, but carriage returns and line feeds only
  // from the end, so "\r\nx" stays as it is.
  const Case cases[] = {{"", ""},           {"  \t a b \t\r\n", "a b"}, {"\r\nx", "\r\nx"},
                        {"x\n\r \t", "x"}, {" \t ", ""},              {"plain", "plain"}};
  for (const Case& c : cases) {
    char buf[64];
    // Trimming works in place, so the literal is copied into a writable buffer first.
    std::snprintf(buf, sizeof(buf), "%s", c.in);
    EXPECT_EQ(moderation_trim(buf), std::strlen(c.out)) << c.in;
    EXPECT_STREQ(buf, c.out);
  }
  EXPECT_EQ(moderation_trim(nullptr), 0u);
}

TEST(Moderation, SaveRefusedBeforeLoadAndWhenTheFileCannotBeWritten) {
  // Earlier tests in the same process leave a folder set; the reset returns to the state where
  // there is nowhere to save.
  moderation_reset();
  EXPECT_EQ(moderation_save(), -1);

  TempDir dir;
  std::string missing = dir.path + "/no/such/folder";
  // Loading from a folder that does not exist just gives an empty list. Saving does not create the
  // missing folders, so it returns -1.
  moderation_load(missing.c_str());
  EXPECT_EQ(moderation_save(), -1);
  moderation_set("kept", "K", kModerationBlocked);  // the table keeps the change
  EXPECT_EQ(moderation_kind("kept"), 2);

  std::string too_long = dir.path + "/" + rep('d', 1100);
  // A folder name of 1100 characters is too long to use. The load still clears the table, which
  // drops "kept", and saving is refused.
  moderation_load(too_long.c_str());
  EXPECT_EQ(moderation_count(), 0);
  EXPECT_EQ(moderation_save(), -1);
}

TEST(Moderation, FailedWriteLeavesThePreviousFileWhole) {
  TempDir dir;
  moderation_load(dir.path.c_str());
  moderation_set("a", "A", kModerationIgnored);
  const std::string before = dir.read();
  // Makes the next write fail partway. The setting is global, so it is switched off with -1 right
  // after the change; otherwise the save below and later tests would be affected.
  atomic_file_test_fail_after(10);
  moderation_set("b", "B", kModerationBlocked);
  atomic_file_test_fail_after(-1);
  // The table and the file now differ: b is blocked in memory while the file still holds only a,
  // and no temporary file is left behind. A later plain save is enough to write b, without
  // repeating the change.
  EXPECT_EQ(moderation_kind("b"), 2);
  EXPECT_EQ(dir.read(), before);
  EXPECT_EQ(access((dir.file() + ".tmp").c_str(), F_OK), -1);
  EXPECT_EQ(moderation_save(), 0);
  EXPECT_NE(dir.read().find("[blocked]\nb = B\n"), std::string::npos);
}

}  // namespace
