// Dear ImGui's window layout, imgui.ini in the state folder, on the real
// program (test cartridge, private Xvfb): read through the program's own
// reader with a cap and written with the atomic writer. A FIFO, a folder or
// a huge file in its place is kept as it is and the game runs to its normal
// end; an ordinary layout is read and written back, and a save Dear ImGui
// asks for during a run is on disk before the run ends.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/host/host_test_util.h"
#include "tests/support/xvfb.h"
#include "tests/support/xvfb_suite.h"

namespace {

namespace fs = std::filesystem;
using host_test::count_of;
using host_test::slurp;
using host_test::TempDir;
using host_test::write_file;

const std::string kProgram = TVX_PROGRAM_PATH;
const std::string kCart = std::string(TVX_FIXTURE_DIR) + "/testcart.bin";
const std::string kProbe = std::string(TVX_TEST_PROGS_DIR) + "/frontend_probe";

// The end of a run whose script quits at tick 60.
const char* const kEndLine = "[session] loop ended: running=0 frame=60\n";

struct GameRun {
  int code = -1;  // -1: still running at the hang guard, killed
  std::string err;
  long peak_kib = 0;  // the process's peak resident memory (ru_maxrss)
};

class ImguiIniWindow : public tvx_test::XvfbSuite {
 protected:
  // The program on the cartridge with `state` as its state folder, driven by
  // `script`.
  pid_t start(const std::string& state, const std::string& tag, const std::string& script_text) {
    const std::string script = dir_.file(tag + "_script.txt");
    write_file(script, script_text);
    return tvx_test::spawn_clean(kProgram, {"--no-launcher", kCart},
                                 env(state, {"TRALVEN_FRONTEND_SCRIPT=" + script}), dir_.file(tag + ".out"),
                                 dir_.file(tag + ".err"));
  }

  std::vector<std::string> env(const std::string& state, std::vector<std::string> extra) const {
    std::vector<std::string> e = {"TRALVEN_FORCE_INTERP=1", "SDL_AUDIODRIVER=dummy", "TRALVEN_STATE_DIR=" + state,
                                  "DISPLAY=:" + std::to_string(display_), "TRALVEN_HIDDEN_WINDOW=1"};
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
  }

  // A run quitting at tick 60, waited for until it ends (a hang guard of two
  // minutes kills it), its peak memory taken from its own resource usage.
  GameRun run(const std::string& state, const std::string& tag) {
    GameRun r;
    const pid_t pid = start(state, tag, "60 quit\n");
    if (pid < 0) return r;
    // The child's end is the event waited for: its pidfd becomes readable.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    bool ended = pidfd < 0;  // without a pidfd, wait4 below blocks
    if (pidfd >= 0) {
      pollfd pfd{pidfd, POLLIN, 0};
      const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        const int n = ::poll(&pfd, 1, int(left.count()));
        if (n > 0) {
          ended = true;
          break;
        }
        if (n < 0 && errno != EINTR) break;
      }
      ::close(pidfd);
    }
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0) {
      if (errno != EINTR) return r;
    }
    if (!ended) {
      r.err = slurp(dir_.file(tag + ".err"));
      return r;
    }
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = slurp(dir_.file(tag + ".err"));
    r.peak_kib = usage.ru_maxrss;
    return r;
  }

  // Names in `folder` that start with "imgui.ini." (a writer's temporaries).
  static std::vector<std::string> leftovers(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("imgui.ini.", 0) == 0) found.push_back(name);
    }
    return found;
  }

  TempDir dir_;
};

bool same_mtime(const struct stat& a, const struct stat& b) {
  return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

enum class Kind { kFifo, kFolder, kHuge };

struct RefusedCase {
  Kind kind;
  const char* name;
  const char* reason;  // the frontend's words, from the file reader
};

// 300 MB of holes: read whole, they would show in the peak memory.
constexpr off_t kHugeBytes = off_t(300) << 20;

const RefusedCase kRefused[] = {
    {Kind::kFifo, "fifo", "not a regular file"},
    {Kind::kFolder, "folder", "a directory, not a file"},
    {Kind::kHuge, "huge", "too large"},
};

TEST_F(ImguiIniWindow, UnreadableLayoutIsKeptAndTheGameEndsNormally) {
  // The largest peak of the runs whose file holds nothing to read (the huge
  // file comes last): the program's own footprint in this build, which a
  // sanitizer build makes hundreds of megabytes larger.
  long baseline_kib = 0;
  for (const RefusedCase& c : kRefused) {
    SCOPED_TRACE(c.name);
    const std::string state = dir_.file(c.name);
    ASSERT_TRUE(fs::create_directory(state));
    const std::string path = state + "/imgui.ini";
    switch (c.kind) {
      case Kind::kFifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
      case Kind::kFolder: ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); break;
      case Kind::kHuge:
        write_file(path, "[Window][Debug##Default]\nPos=1,2\n");
        ASSERT_EQ(::truncate(path.c_str(), kHugeBytes), 0);
        break;
    }
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    // Opened as Dear ImGui opens it, a FIFO nobody writes would hold the
    // game for ever: the hang guard would end this run with -1.
    const GameRun r = run(state, c.name);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find(kEndLine), std::string::npos) << r.err;
    // Why, once, on the frontend's line; nothing tried to write it.
    EXPECT_EQ(count_of(r.err, "[frontend] " + path + " cannot be read (" + c.reason +
                                  "): the windows start from their default layout, and the file is kept as it is\n"),
              1u)
        << r.err;
    EXPECT_EQ(r.err.find("not writing " + path), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Could not save the window layout"), std::string::npos) << r.err;

    // What stood there still does, untouched.
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (c.kind == Kind::kHuge) {
      EXPECT_EQ(after.st_size, kHugeBytes);
      EXPECT_TRUE(same_mtime(after, before));
      // Read whole, its holes would have been resident at least once (the
      // old reader peaked 700 MB above the others): the peak stays within
      // half the file's size of the runs that read nothing.
      ASSERT_GT(baseline_kib, 0);
      EXPECT_LT(r.peak_kib, baseline_kib + long(kHugeBytes / 1024 / 2))
          << "peak " << r.peak_kib << " KiB, without the file " << baseline_kib << " KiB";
    } else {
      EXPECT_GT(r.peak_kib, 0);
      baseline_kib = std::max(baseline_kib, r.peak_kib);
    }
    if (c.kind == Kind::kFolder) {
      EXPECT_TRUE(fs::is_empty(path));
    }
    EXPECT_TRUE(leftovers(state).empty());
  }
}

// A layout as Dear ImGui writes it: one block a window.
std::string block(const std::string& window, const std::string& pos, const std::string& size, int collapsed) {
  return "[Window][" + window + "]\nPos=" + pos + "\nSize=" + size + "\nCollapsed=" + std::to_string(collapsed) +
         "\n\n";
}

TEST_F(ImguiIniWindow, LayoutIsReadAndWrittenBack) {
  const std::string state = dir_.file("state");
  ASSERT_TRUE(fs::create_directory(state));
  const std::string path = state + "/imgui.ini";

  // A window this build does not draw: Dear ImGui keeps what it read of it
  // and writes it back at quit with the window it made itself, by renaming
  // a new file over the old one.
  const std::string kept = block("Kept layout", "123,77", "222,111", 1);
  write_file(path, kept);
  struct stat first {};
  ASSERT_EQ(::stat(path.c_str(), &first), 0);
  const GameRun r1 = run(state, "first");
  ASSERT_EQ(r1.code, 0) << r1.err;
  EXPECT_NE(r1.err.find(kEndLine), std::string::npos) << r1.err;
  const std::string saved = slurp(path);
  EXPECT_NE(saved.find(kept), std::string::npos) << saved;
  EXPECT_NE(saved.find(block("Debug##Default", "60,60", "400,400", 0)), std::string::npos) << saved;
  struct stat written {};
  ASSERT_EQ(::stat(path.c_str(), &written), 0);
  EXPECT_NE(written.st_ino, first.st_ino);
  EXPECT_TRUE(leftovers(state).empty());

  // The next run places its window where the file says: had it not read the
  // file, it would write its defaults over it. The layout it read is the
  // one it has, so the file is not written at all.
  const std::string moved = kept + block("Debug##Default", "300,200", "222,111", 0);
  write_file(path, moved);
  struct stat second {};
  ASSERT_EQ(::stat(path.c_str(), &second), 0);
  const GameRun r2 = run(state, "second");
  ASSERT_EQ(r2.code, 0) << r2.err;
  EXPECT_NE(r2.err.find(kEndLine), std::string::npos) << r2.err;
  EXPECT_EQ(slurp(path), moved);
  struct stat again {};
  ASSERT_EQ(::stat(path.c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, second.st_ino);
  EXPECT_TRUE(same_mtime(again, second));
  EXPECT_EQ(r1.err.find("imgui.ini cannot be read"), std::string::npos) << r1.err;
  EXPECT_EQ(r2.err.find("imgui.ini cannot be read"), std::string::npos) << r2.err;
}

// Dear ImGui asks for a save some time after a change of layout (none of
// the program's own windows keeps one: the probe marks its settings changed
// and shortens the delay): the layout is on disk, whole, while the frontend
// still runs, and shutdown has nothing more to write.
TEST_F(ImguiIniWindow, LayoutIsSavedDuringTheRunWhenDearImguiAsks) {
  const std::string path = dir_.file("imgui.ini");
  const pid_t pid = tvx_test::spawn_clean(kProbe, {"layout"}, env(dir_.path(), {}), dir_.file("layout.out"),
                                          dir_.file("layout.err"));
  const int code = process_wait(pid, 120000);
  const std::string out = slurp(dir_.file("layout.out"));
  ASSERT_EQ(code, 0) << out << slurp(dir_.file("layout.err"));
  EXPECT_NE(out.find("on_disk_before=0\n"), std::string::npos) << out;
  // Asked, and written, at the next frame.
  EXPECT_NE(out.find("saved_after_frames=1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("rewritten_at_shutdown=0\n"), std::string::npos) << out;
  EXPECT_EQ(slurp(path), block("Debug##Default", "60,60", "400,400", 0));
  EXPECT_TRUE(leftovers(dir_.path()).empty());
}

}  // namespace
