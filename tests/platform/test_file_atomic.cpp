#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_atomic.h"
#include "tests/support/proc_fds.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

// Names in a folder, "." and ".." left out.
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.insert(e->d_name);
    }
    closedir(d);
  }
  return out;
}

class AtomicFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tvx_atomic_XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/settings.ini";
  }
  void TearDown() override {
    atomic_file_test_fail_after(-1);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string dir_, path_;
};

TEST_F(AtomicFileTest, WritesNewFileAndReplacesOld) {
  ASSERT_EQ(file_write_atomic(path_.c_str(), "first", 5), 1);
  EXPECT_EQ(slurp(path_), "first");
  ASSERT_EQ(file_write_atomic(path_.c_str(), "second!", 7), 1);
  EXPECT_EQ(slurp(path_), "second!");
  EXPECT_EQ(entries(dir_), std::set<std::string>{"settings.ini"});  // no temporary file left
}

TEST_F(AtomicFileTest, FailureMidWriteKeepsOldFileIntact) {
  ASSERT_EQ(file_write_atomic(path_.c_str(), "old contents", 12), 1);
  AtomicFile f;
  ASSERT_EQ(atomic_file_open(&f, path_.c_str()), 1);
  atomic_file_test_fail_after(4);
  EXPECT_EQ(atomic_file_write(&f, "new contents that fail", 22), 0);
  EXPECT_EQ(atomic_file_write(&f, "more", 4), 0);  // stays failed
  errno = 0;
  EXPECT_EQ(atomic_file_commit(&f), 0);
  // The commit tells why the write failed, as a full disk would.
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_STREQ(atomic_file_error_text(errno), std::strerror(ENOSPC));
  EXPECT_EQ(atomic_file_error_told(ENOSPC), 0);
  EXPECT_EQ(slurp(path_), "old contents");
  EXPECT_EQ(entries(dir_), std::set<std::string>{"settings.ini"});
}

TEST_F(AtomicFileTest, AbortLeavesTargetAlone) {
  ASSERT_EQ(file_write_atomic(path_.c_str(), "keep", 4), 1);
  AtomicFile f;
  ASSERT_EQ(atomic_file_open(&f, path_.c_str()), 1);
  ASSERT_EQ(atomic_file_write(&f, "partial", 7), 1);
  atomic_file_abort(&f);
  EXPECT_EQ(slurp(path_), "keep");
  EXPECT_EQ(entries(dir_), std::set<std::string>{"settings.ini"});
}

TEST_F(AtomicFileTest, UnwritableFolderFails) {
  std::string bad = dir_ + "/missing/sub/file";
  EXPECT_EQ(file_write_atomic(bad.c_str(), "x", 1), 0);
  EXPECT_EQ(file_write_atomic(nullptr, "x", 1), 0);
  EXPECT_EQ(file_write_atomic("", "x", 1), 0);
}

TEST_F(AtomicFileTest, ReadAllHonoursCap) {
  ASSERT_EQ(file_write_atomic(path_.c_str(), "0123456789", 10), 1);
  unsigned char* buf = nullptr;
  size_t len = 0;
  ASSERT_EQ(file_read_all(path_.c_str(), &buf, &len, 10), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), "0123456789");
  std::free(buf);
  // The refusals leave why in errno, for the caller's own line.
  EXPECT_EQ(file_read_all(path_.c_str(), &buf, &len, 9), 0);
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(buf, nullptr);
  EXPECT_EQ(file_read_all((dir_ + "/nope").c_str(), &buf, &len, 100), 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(file_read_all(dir_.c_str(), &buf, &len, 100), 0);
  EXPECT_EQ(errno, EISDIR);
}

// What stands at the path before a write or a read.
enum class Kind { kRegular, kDevice, kFifo, kDirectory, kSocket };

// Makes `kind` at `path`; false when the machine does not allow it (mknod
// needs root).
bool make(Kind kind, const std::string& path) {
  switch (kind) {
    case Kind::kRegular: return file_write_atomic(path.c_str(), "regular", 7) == 1;
    case Kind::kDevice: return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;  // like /dev/zero
    case Kind::kFifo: return mkfifo(path.c_str(), 0666) == 0;
    case Kind::kDirectory: return mkdir(path.c_str(), 0777) == 0;
    case Kind::kSocket: {
      int s = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
      bool ok = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      if (s >= 0) close(s);
      return ok;
    }
  }
  return false;
}

mode_t type_at(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

TEST_F(AtomicFileTest, OnlyRegularFilesAreReplacedOrRead) {
  struct Case {
    Kind kind;
    const char* name;
    mode_t type;
  } cases[] = {
      {Kind::kRegular, "regular", S_IFREG}, {Kind::kDevice, "device", S_IFCHR}, {Kind::kFifo, "fifo", S_IFIFO},
      {Kind::kDirectory, "directory", S_IFDIR}, {Kind::kSocket, "socket", S_IFSOCK},
  };
  int made = 0;
  for (const Case& c : cases) {
    std::string p = dir_ + "/" + c.name;
    if (!make(c.kind, p)) {
      ASSERT_EQ(c.kind, Kind::kDevice) << "cannot make " << c.name;
      continue;  // not root: no device node here
    }
    ++made;
    bool regular = c.kind == Kind::kRegular;

    // Reading: refused at once, nothing blocks (a FIFO without writer would).
    auto t0 = std::chrono::steady_clock::now();
    unsigned char* buf = nullptr;
    size_t len = 0;
    EXPECT_EQ(file_read_all(p.c_str(), &buf, &len, 1 << 20), regular ? 1 : 0) << c.name;
    std::free(buf);
    errno = 0;
    FILE* fp = file_open_read(p.c_str(), 1 << 20, "test file");
    EXPECT_EQ(fp != nullptr, regular) << c.name;
    if (fp) {
      std::fclose(fp);
    } else if (c.kind != Kind::kSocket) {  // a socket already fails to open (ENXIO)
      EXPECT_EQ(errno, c.kind == Kind::kDirectory ? EISDIR : EINVAL) << c.name;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10)) << c.name;  // room for a loaded machine

    // Writing: only the regular file is replaced; the rest stay what they were.
    EXPECT_EQ(file_write_atomic(p.c_str(), "new", 3), regular ? 1 : 0) << c.name;
    EXPECT_EQ(type_at(p), c.type) << c.name;
    if (regular) {
      EXPECT_EQ(slurp(p), "new");
    }
  }
  EXPECT_GE(made, 4);
  // Nothing left behind beside the five names.
  for (const std::string& e : entries(dir_)) EXPECT_EQ(e.find(".tmp"), std::string::npos) << e;
}

std::string link_text(const std::string& path) {
  char buf[4096];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// A target that is a symbolic link is written through: the link stays as
// it was and the file at the end of its chain gets the change, its
// temporary made beside it. What the chain ends in is held to the same
// rules as a plain target.
TEST_F(AtomicFileTest, LinksAreWrittenThroughToTheirTarget) {
  const std::string real = dir_ + "/real";
  ASSERT_EQ(::mkdir(real.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir_ + "/links").c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link path (under dir_), its text
    std::string target;                                       // where the bytes land ("" when refused)
    int err;                                                  // errno when refused
  } cases[] = {
      {"absolute", {{"links/a.ini", real + "/a.ini"}}, real + "/a.ini", 0},
      {"relative", {{"links/b.ini", "../real/b.ini"}}, real + "/b.ini", 0},
      {"chain", {{"links/c.ini", "c2.ini"}, {"links/c2.ini", real + "/c.ini"}}, real + "/c.ini", 0},
      {"dangling, folder there", {{"links/d.ini", "../real/new.ini"}}, real + "/new.ini", 0},
      {"dangling, no folder", {{"links/e.ini", "../nowhere/e.ini"}}, "", ENOENT},
      {"to a folder", {{"links/f.ini", "../real"}}, "", EISDIR},
      {"loop", {{"links/g.ini", "g2.ini"}, {"links/g2.ini", "g.ini"}}, "", ELOOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [link, text] : c.links) ASSERT_EQ(::symlink(text.c_str(), (dir_ + "/" + link).c_str()), 0);
    if (!c.target.empty() && std::string(c.name) != "dangling, folder there") {
      ASSERT_EQ(file_write_atomic(c.target.c_str(), "old", 3), 1);
    }
    const std::string path = dir_ + "/" + c.links[0].first;
    for (const char* bytes : {"first change", "second"}) {
      errno = 0;
      testing::internal::CaptureStderr();
      const int ok = file_write_atomic(path.c_str(), bytes, std::strlen(bytes));
      const int err = errno;
      const std::string said = testing::internal::GetCapturedStderr();
      if (c.target.empty()) {
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(err, c.err);
        // One line, naming the link and where it leads.
        EXPECT_EQ(said.rfind("cannot write " + path + " (-> ", 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      } else {
        EXPECT_EQ(ok, 1) << said;
        EXPECT_EQ(slurp(c.target), bytes);
      }
    }
    // Every link is still the link it was.
    for (const auto& [link, text] : c.links) {
      EXPECT_EQ(type_at(dir_ + "/" + link), mode_t(S_IFLNK)) << link;
      EXPECT_EQ(link_text(dir_ + "/" + link), text) << link;
    }
  }
  EXPECT_EQ(type_at(real), mode_t(S_IFDIR));
  // A save through a dangling link that fails (the disk full) leaves the
  // link dangling: no empty file stands at its target.
  const std::string full = dir_ + "/links/full.ini";
  ASSERT_EQ(::symlink("../real/full.ini", full.c_str()), 0);
  atomic_file_test_fail_after(0);
  EXPECT_EQ(file_write_atomic(full.c_str(), "lost", 4), 0);
  EXPECT_EQ(errno, ENOSPC);
  atomic_file_test_fail_after(-1);
  EXPECT_EQ(std::string(atomic_file_failure()), full + " (-> " + real + "/full.ini): No space left on device");
  EXPECT_NE(::access((real + "/full.ini").c_str(), F_OK), 0);
  EXPECT_EQ(link_text(full), "../real/full.ini");
  for (const std::string& folder : {dir_, dir_ + "/links", real})
    for (const std::string& e : entries(folder)) EXPECT_EQ(e.find(".tmp"), std::string::npos) << folder << "/" << e;
}

// One save as the program's callers make one: their own line after a
// failure the writer did not name itself.
struct Saved {
  int ok = -1;
  int err = 0;
  std::string said;
};

void save_and_report(const std::string& path, Saved* out) {
  errno = 0;
  out->ok = file_write_atomic(path.c_str(), "change", 6);
  out->err = errno;
  if (!out->ok && !atomic_file_error_told(out->err))
    std::fprintf(stderr, "[caller] could not save %s\n", atomic_file_failure());
}

// The save made by an ordinary user (uid 65534), in a child process when
// this one runs as root (root writes in any folder): 0 when that cannot be
// done here.
bool save_as_ordinary_user(const std::string& path, Saved* out) {
  if (::geteuid() != 0) {
    testing::internal::CaptureStderr();
    save_and_report(path, out);
    out->said = testing::internal::GetCapturedStderr();
    return true;
  }
  int lines[2], result[2];
  if (::pipe(lines) != 0) return false;
  if (::pipe(result) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(lines[0]);
    ::close(result[0]);
    ::dup2(lines[1], 2);
    const gid_t none[1] = {65534};
    if (::setgroups(1, none) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
      ::_exit(3);
    Saved s;
    save_and_report(path, &s);
    const int words[2] = {s.ok, s.err};
    const bool sent = ::write(result[1], words, sizeof words) == ssize_t(sizeof words);
    ::_exit(sent ? 0 : 4);
  }
  ::close(lines[1]);
  ::close(result[1]);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(lines[0], buf, sizeof buf)) > 0) out->said.append(buf, size_t(n));
  int words[2] = {-1, 0};
  const bool got = ::read(result[0], words, sizeof words) == ssize_t(sizeof words);
  ::close(lines[0]);
  ::close(result[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !got)
    return false;
  out->ok = words[0];
  out->err = words[1];
  return true;
}

// Whether the system refuses to follow a link another user left in a sticky
// world-writable folder (Debian's default; scripts/test turns it on where it
// may).
bool protected_symlinks_on() { return slurp("/proc/sys/fs/protected_symlinks").rfind("1", 0) == 0; }

// A save through a link that fails says, on one line, which file, where
// its link leads and why: the writer's own line or its caller's, never
// both. The system follows the link, so its own rules apply: a loop, and a
// link another user planted in a sticky world-writable folder (followed by
// none but its owner while fs.protected_symlinks is on), are refused
// without a byte written anywhere.
TEST_F(AtomicFileTest, AFailedSaveThroughALinkNamesTheFileItsTargetAndTheReason) {
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);  // an ordinary user reaches what is inside
  const std::string links = dir_ + "/links", ro = dir_ + "/ro", sticky = dir_ + "/sticky";
  const std::string victim = dir_ + "/victim.ini";
  ASSERT_EQ(::mkdir(links.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(ro.c_str(), 0755), 0);
  ASSERT_EQ(file_write_atomic((ro + "/there.ini").c_str(), "old", 3), 1);
  ASSERT_EQ(::chmod((ro + "/there.ini").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
  ASSERT_EQ(::mkdir(sticky.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  ASSERT_EQ(file_write_atomic(victim.c_str(), "victim's", 8), 1);
  ASSERT_EQ(::symlink("loop2.ini", (links + "/loop1.ini").c_str()), 0);
  ASSERT_EQ(::symlink("loop1.ini", (links + "/loop2.ini").c_str()), 0);
  const std::string planted = sticky + "/planted";
  ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);

  struct Case {
    const char* name;
    std::string link_text;  // what the link at links/<n>.ini says
    std::string target;     // the target its line names
    int err;
    bool as_user;   // saved by an ordinary user, whom permission bits stop
    bool planted;   // needs another user's link and the system's rule
  } cases[] = {
      {"target's folder missing", dir_ + "/nowhere/a.ini", dir_ + "/nowhere/a.ini", ENOENT, false, false},
      {"target's folder not writable", ro + "/there.ini", ro + "/there.ini", EACCES, true, false},
      {"missing target, its folder not writable", ro + "/new.ini", ro + "/new.ini", EACCES, true, false},
      {"a loop", "loop1.ini", links + "/loop1.ini", ELOOP, false, false},
      {"another user's link in a sticky world-writable folder", planted, planted, EACCES, false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = links + "/" + std::to_string(n++) + ".ini";
    ASSERT_EQ(::symlink(c.link_text.c_str(), link.c_str()), 0);
    if (c.planted) {
      if (::geteuid() != 0) {
        std::printf("[ SKIPPED  ] %s: only root can give a link to another user\n", c.name);
        continue;
      }
      if (!protected_symlinks_on()) {
        std::printf("[ SKIPPED  ] %s: fs.protected_symlinks is off on this machine\n", c.name);
        continue;
      }
      ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(attempt);
      Saved s;
      if (c.as_user) {
        if (!save_as_ordinary_user(link, &s)) {
          std::printf("[ SKIPPED  ] %s: cannot save as an ordinary user here\n", c.name);
          break;
        }
      } else {
        testing::internal::CaptureStderr();
        save_and_report(link, &s);
        s.said = testing::internal::GetCapturedStderr();
      }
      EXPECT_EQ(s.ok, 0);
      EXPECT_EQ(s.err, c.err);
      const std::string line = link + " (-> " + c.target + "): " + std::strerror(c.err) + "\n";
      EXPECT_TRUE(s.said == "cannot write " + line || s.said == "[caller] could not save " + line) << s.said;
    }
    EXPECT_EQ(link_text(link), c.link_text);
  }
  // Nothing was written anywhere.
  EXPECT_EQ(slurp(ro + "/there.ini"), "old");
  EXPECT_EQ(slurp(victim), "victim's");
  EXPECT_EQ(entries(ro), std::set<std::string>{"there.ini"});
  EXPECT_EQ(entries(sticky), std::set<std::string>{"planted"});
  EXPECT_EQ(entries(dir_), (std::set<std::string>{"links", "ro", "sticky", "victim.ini"}));
  ASSERT_EQ(::chmod(ro.c_str(), 0755), 0);
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// The new file takes the old one's permission bits; a file that was not
// there gets the process's ordinary new-file mode.
TEST_F(AtomicFileTest, ReplacementKeepsTheModeOfTheFileItReplaces) {
  const mode_t old_mask = ::umask(022);
  for (mode_t mode : {mode_t(0444), mode_t(0600), mode_t(0640), mode_t(0755)}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(file_write_atomic(path_.c_str(), "old", 3), 1);
    ASSERT_EQ(::chmod(path_.c_str(), mode), 0);
    ASSERT_EQ(file_write_atomic(path_.c_str(), "new", 3), 1);
    EXPECT_EQ(slurp(path_), "new");
    EXPECT_EQ(mode_of(path_), mode);
    ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);
    ASSERT_EQ(::unlink(path_.c_str()), 0);
  }
  ASSERT_EQ(file_write_atomic(path_.c_str(), "fresh", 5), 1);
  EXPECT_EQ(mode_of(path_), mode_t(0644));
  // Through a link, the file it points at is replaced and keeps its mode.
  const std::string other = dir_ + "/other";
  ASSERT_EQ(file_write_atomic(other.c_str(), "x", 1), 1);
  ASSERT_EQ(::chmod(other.c_str(), 0400), 0);
  const std::string link = dir_ + "/link";
  ASSERT_EQ(::symlink(other.c_str(), link.c_str()), 0);
  ASSERT_EQ(file_write_atomic(link.c_str(), "y", 1), 1);
  EXPECT_EQ(type_at(link), mode_t(S_IFLNK));
  EXPECT_EQ(slurp(other), "y");
  EXPECT_EQ(mode_of(other), mode_t(0400));
  ::umask(old_mask);
}

// A file marked kept (its reader could not read it) is never replaced, by
// its own path or another spelling of it, until the marks are forgotten.
TEST_F(AtomicFileTest, KeptFilesAreNeverReplaced) {
  ASSERT_EQ(file_write_atomic(path_.c_str(), "user's", 6), 1);
  EXPECT_EQ(atomic_file_keep_unless_missing(path_.c_str(), ENOENT), 0);
  EXPECT_EQ(atomic_file_is_kept(path_.c_str()), 0);
  EXPECT_EQ(atomic_file_keep_unless_missing(path_.c_str(), EACCES), 1);
  EXPECT_EQ(atomic_file_keep_unless_missing(path_.c_str(), EACCES), 0);  // marked once
  const std::string other_spelling = dir_ + "/./settings.ini";
  EXPECT_EQ(atomic_file_is_kept(other_spelling.c_str()), 1);
  // Refused by either spelling, with its own reason; said once per run.
  const std::string tries[] = {path_, other_spelling, path_};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    testing::internal::CaptureStderr();
    AtomicFile f;
    EXPECT_EQ(atomic_file_open(&f, tries[i].c_str()), 0);
    const int err = errno;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              i == 0 ? "not writing " + path_ + ": it could not be read, so it is kept as it is\n" : "");
    EXPECT_EQ(err, i == 0 ? kAtomicFileKept : kAtomicFileKeptAgain);
    EXPECT_EQ(atomic_file_error_told(err), 1);
    EXPECT_STREQ(atomic_file_error_text(err), "it could not be read, so it is kept as it is");
  }
  AtomicFile quiet;
  testing::internal::CaptureStderr();
  EXPECT_EQ(atomic_file_open(&quiet, path_.c_str(), kAtomicFileQuiet), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(slurp(path_), "user's");
  EXPECT_EQ(entries(dir_), std::set<std::string>{"settings.ini"});
  // Other files in the folder are written as ever.
  EXPECT_EQ(file_write_atomic((dir_ + "/other.ini").c_str(), "x", 1), 1);
  atomic_file_keep_reset();
  EXPECT_EQ(file_write_atomic(path_.c_str(), "mine", 4), 1);
  EXPECT_EQ(slurp(path_), "mine");
}

// A folder where a file of ours should be is kept by its reader like any
// unreadable file: every later save is refused, and told once a run.
TEST_F(AtomicFileTest, AKeptFolderIsToldOnceAsAKeptFile) {
  ASSERT_EQ(::mkdir(path_.c_str(), 0755), 0);
  EXPECT_EQ(atomic_file_keep_unless_missing(path_.c_str(), EISDIR), 1);
  testing::internal::CaptureStderr();
  int errs[3];
  for (int& err : errs) {
    EXPECT_EQ(file_write_atomic(path_.c_str(), "x", 1), 0);
    err = errno;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "not writing " + path_ + ": it could not be read, so it is kept as it is\n");
  EXPECT_EQ(errs[0], kAtomicFileKept);
  EXPECT_EQ(errs[1], kAtomicFileKeptAgain);
  EXPECT_EQ(errs[2], kAtomicFileKeptAgain);
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

ino_t inode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A kept mark lasts while something is there. A file the user puts in the
// kept file's place was never read by this run either: it is left as it
// is. Once the path names nothing, the next save writes a new file there,
// and so is every file made afterwards written: the mark held the kept file
// open, so none of them could take its inode number while it was compared
// (on a file system that hands freed numbers out again, they did, and were
// refused from their second write on). The held descriptor goes with the
// file's last name, so a removed kept file's space is freed. A kept file
// renamed stays refused under its new name. Whatever is refused is said
// once.
TEST_F(AtomicFileTest, KeptMarkLastsWhileSomethingIsThere) {
  enum class Then { kRemoved, kReplaced, kReplacedThenRemoved, kRenamed, kStays };
  struct Case {
    const char* name;
    Then then;
    bool path_refused;  // the kept path is still refused after `then`
  } cases[] = {{"removed", Then::kRemoved, false},
               {"replaced by another file", Then::kReplaced, true},
               {"replaced, and that file removed", Then::kReplacedThenRemoved, false},
               {"renamed", Then::kRenamed, false},
               {"still there", Then::kStays, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    atomic_file_keep_reset();
    const std::string kept = dir_ + "/kept" + std::to_string(int(c.then)) + ".ini";
    const std::string moved = kept + ".moved", alias = kept + ".alias";
    const std::string replacement = "the user's backup";
    ASSERT_EQ(file_write_atomic(kept.c_str(), "user's", 6), 1);
    ASSERT_EQ(::link(kept.c_str(), alias.c_str()), 0);  // another name of the same file
    ASSERT_EQ(atomic_file_keep_unless_missing(kept.c_str(), EACCES), 1);
    const ino_t kept_inode = inode_of(kept);
    ASSERT_NE(kept_inode, ino_t(0));
    ASSERT_EQ(::unlink(alias.c_str()), 0);
    EXPECT_EQ(tvx_test::descriptors_naming(::getpid(), kept), 1);  // the mark holds the file
    testing::internal::CaptureStderr();
    switch (c.then) {
      case Then::kRemoved: ASSERT_EQ(::unlink(kept.c_str()), 0); break;
      case Then::kReplaced:
      case Then::kReplacedThenRemoved:
        ASSERT_EQ(::unlink(kept.c_str()), 0);
        { std::ofstream(kept) << replacement; }
        if (c.then == Then::kReplacedThenRemoved) {
          EXPECT_EQ(file_write_atomic(kept.c_str(), "new", 3), 0);
          EXPECT_EQ(slurp(kept), replacement);
          ASSERT_EQ(::unlink(kept.c_str()), 0);
        }
        break;
      case Then::kRenamed: ASSERT_EQ(::rename(kept.c_str(), moved.c_str()), 0); break;
      case Then::kStays: break;
    }
    // The kept path, then files made after it, each written twice.
    const bool held = c.then == Then::kStays || c.then == Then::kRenamed;
    std::vector<std::string> paths = {kept};
    for (int i = 0; i < 16; ++i) paths.push_back(dir_ + "/new" + std::to_string(i) + ".srm");
    for (const std::string& p : paths) {
      for (const char* bytes : {"one", "two"}) {
        const int ok = file_write_atomic(p.c_str(), bytes, 3);
        if (c.path_refused && p == kept) {
          EXPECT_EQ(ok, 0);
          EXPECT_TRUE(atomic_file_error_told(errno));
        } else {
          EXPECT_EQ(ok, 1) << p;
          EXPECT_EQ(slurp(p), bytes) << p;
          // While the kept file is held, no new file can take its number;
          // once it is let go, the mark no longer compares by it.
          if (held) {
            EXPECT_NE(inode_of(p), kept_inode) << p;
          }
        }
      }
    }
    const std::string said = testing::internal::GetCapturedStderr();
    const bool told = c.path_refused || c.then == Then::kReplacedThenRemoved;
    EXPECT_EQ(said, told ? "not writing " + kept + ": it could not be read, so it is kept as it is\n" : "");
    EXPECT_EQ(atomic_file_is_kept(kept.c_str()), c.path_refused ? 1 : 0);
    if (c.then == Then::kStays) {
      EXPECT_EQ(slurp(kept), "user's");
    }
    if (c.then == Then::kReplaced) {
      EXPECT_EQ(slurp(kept), replacement);
    }
    // The kept file is held while it has a name, and only then.
    EXPECT_EQ(tvx_test::descriptors_naming(::getpid(), c.then == Then::kRenamed ? moved : kept), held ? 1 : 0);
    if (c.then == Then::kRenamed) {
      EXPECT_EQ(atomic_file_is_kept(moved.c_str()), 1);
      EXPECT_EQ(file_write_atomic(moved.c_str(), "x", 1), 0);
      EXPECT_EQ(slurp(moved), "user's");
      // Its last name removed, the file is let go at the next look.
      ASSERT_EQ(::unlink(moved.c_str()), 0);
      EXPECT_EQ(atomic_file_is_kept(moved.c_str()), 0);
      EXPECT_EQ(tvx_test::descriptors_naming(::getpid(), moved), 0);
    }
    for (size_t i = 1; i < paths.size(); ++i) ::unlink(paths[i].c_str());
  }
}

// A link loop its reader kept is refused before the link is followed, so it
// is named once a run, not at every save.
TEST_F(AtomicFileTest, AKeptLinkLoopIsToldOnce) {
  const std::string loop = dir_ + "/loop.ini", back = dir_ + "/back.ini";
  ASSERT_EQ(::symlink("back.ini", loop.c_str()), 0);
  ASSERT_EQ(::symlink("loop.ini", back.c_str()), 0);
  ASSERT_EQ(atomic_file_keep_unless_missing(loop.c_str(), ELOOP), 1);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(file_write_atomic(loop.c_str(), "x", 1), 0);
    const int err = errno;
    EXPECT_EQ(err, i == 0 ? kAtomicFileKept : kAtomicFileKeptAgain);
    if (!atomic_file_error_told(err)) std::fprintf(stderr, "[caller] could not save %s\n", atomic_file_failure());
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "not writing " + loop + ": it could not be read, so it is kept as it is\n");
  EXPECT_EQ(link_text(loop), "back.ini");
  EXPECT_EQ(link_text(back), "loop.ini");
}

TEST_F(AtomicFileTest, ReadOfAnOverCapFileIsRefused) {
  ASSERT_EQ(file_write_atomic(path_.c_str(), "0123456789", 10), 1);
  errno = 0;
  EXPECT_EQ(file_open_read(path_.c_str(), 9, "test file"), nullptr);
  EXPECT_EQ(errno, EFBIG);
  errno = 0;
  EXPECT_EQ(file_open_read((dir_ + "/nope").c_str(), 9, "test file", kFileReadQuietMissing), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(AtomicFileTest, TwoProcessesSavingToOneFolderNeverFail) {
  // Each process writes its own payload over the same target in a loop.
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    ASSERT_GE(kids[k], 0);
    if (kids[k] == 0) {
      std::string payload(4096, static_cast<char>('a' + k));
      int failed = 0;
      for (int i = 0; i < 300; ++i) failed += file_write_atomic(path_.c_str(), payload.data(), payload.size()) ? 0 : 1;
      _exit(failed > 255 ? 255 : failed);
    }
  }
  for (pid_t kid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed saves";
  }
  std::string last = slurp(path_);
  EXPECT_EQ(last.size(), 4096u);
  EXPECT_TRUE(last == std::string(4096, 'a') || last == std::string(4096, 'b'));
  EXPECT_EQ(entries(dir_), std::set<std::string>{"settings.ini"});
}

bool state_files_only(const char* target) { return std::strncmp(target, "state_", 6) == 0; }

// A pid that belonged to a process that has ended.
pid_t gone_pid() {
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  if (gone > 0) waitpid(gone, nullptr, 0);
  return gone;
}

TEST_F(AtomicFileTest, SweepRemovesOnlyOurLeftoversOfGoneProcesses) {
  const pid_t gone = gone_pid();
  ASSERT_GT(gone, 0);
  std::string dead = "state_1.bin." + std::to_string(gone) + ".7.tmp";
  std::string alive = "state_2.bin." + std::to_string(getppid()) + ".0.tmp";
  std::string mine = "state_3.bin." + std::to_string(getpid()) + ".3.tmp";
  // Another program's temporary of the same shape, whose writer is gone too.
  std::string foreign = "notes.txt." + std::to_string(gone) + ".1.tmp";
  const char* others[] = {"notes.tmp", "state_4.bin.tmp", "x.12a.3.tmp", "settings.ini"};
  for (const std::string& n : {dead, alive, mine, foreign}) ASSERT_TRUE(make(Kind::kRegular, dir_ + "/" + n));
  for (const char* n : others) ASSERT_TRUE(make(Kind::kRegular, dir_ + "/" + n));
  char removed[64];
  EXPECT_EQ(atomic_file_sweep(dir_.c_str(), state_files_only, removed, sizeof removed), 1);
  EXPECT_EQ(removed, dead);
  auto left = entries(dir_);
  EXPECT_EQ(left.count(dead), 0u);
  EXPECT_EQ(left.count(alive), 1u);
  EXPECT_EQ(left.count(mine), 1u);
  EXPECT_EQ(left.count(foreign), 1u);
  for (const char* n : others) EXPECT_EQ(left.count(n), 1u) << n;
  EXPECT_EQ(atomic_file_sweep((dir_ + "/missing").c_str(), state_files_only, removed, sizeof removed), 0);
  EXPECT_STREQ(removed, "");
  EXPECT_EQ(atomic_file_sweep(dir_.c_str(), nullptr), 0);
}

// The names of what went, in one list; a list too long for its buffer ends
// in "...".
TEST_F(AtomicFileTest, SweepListsWhatItRemoved) {
  const pid_t gone = gone_pid();
  ASSERT_GT(gone, 0);
  std::set<std::string> made;
  for (int i = 0; i < 3; ++i) {
    const std::string n = "state_" + std::to_string(i) + ".bin." + std::to_string(gone) + ".1.tmp";
    ASSERT_TRUE(make(Kind::kRegular, dir_ + "/" + n));
    made.insert(n);
  }
  char removed[256];
  ASSERT_EQ(atomic_file_sweep(dir_.c_str(), state_files_only, removed, sizeof removed), 3);
  std::set<std::string> listed;
  std::stringstream in(removed);
  for (std::string n; std::getline(in, n, ',');) listed.insert(n[0] == ' ' ? n.substr(1) : n);
  EXPECT_EQ(listed, made) << removed;

  for (const std::string& n : made) ASSERT_TRUE(make(Kind::kRegular, dir_ + "/" + n));
  char small[40];
  ASSERT_EQ(atomic_file_sweep(dir_.c_str(), state_files_only, small, sizeof small), 3);
  const std::string text = small;
  EXPECT_LT(text.size(), sizeof small);
  EXPECT_EQ(text.substr(text.size() - 3), "...") << text;
}

// Writing a target clears its own leftovers beside it, wherever it lives,
// and nothing else: not another target's, not a longer name's, not a live
// writer's.
TEST_F(AtomicFileTest, WritingATargetSweepsItsOwnLeftoversBesideIt) {
  const pid_t gone = gone_pid();
  ASSERT_GT(gone, 0);
  const std::string g = std::to_string(gone);
  const std::string own = "game.srm." + g + ".4.tmp";
  const std::string kept[] = {"other.srm." + g + ".4.tmp", "game.srm.bak." + g + ".4.tmp",
                              "xgame.srm." + g + ".4.tmp", "game.srm." + std::to_string(getppid()) + ".1.tmp"};
  ASSERT_TRUE(make(Kind::kRegular, dir_ + "/" + own));
  for (const std::string& n : kept) ASSERT_TRUE(make(Kind::kRegular, dir_ + "/" + n));
  ASSERT_TRUE(file_write_atomic((dir_ + "/game.srm").c_str(), "abc", 3));
  auto left = entries(dir_);
  EXPECT_EQ(left.count(own), 0u);
  for (const std::string& n : kept) EXPECT_EQ(left.count(n), 1u) << n;
  EXPECT_EQ(left.count("game.srm"), 1u);
  EXPECT_EQ(slurp(dir_ + "/game.srm"), "abc");
}

}  // namespace
