// The real program under a private Xvfb server, with something other than a
// readable file where it reads its frontend script, a shader preset,
// moderation.ini and settings.ini: a FIFO nobody writes, a device, a folder
// or a sparse 4 GiB file. Each is refused at once with one line naming the
// path, and the program goes on to its normal end.
// A refused save is told on standard error as well as on screen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/host_test_util.h"
#include "tests/support/xvfb.h"
#include "tests/support/xvfb_suite.h"

namespace {

namespace fs = std::filesystem;
using host_test::slurp;
using host_test::TempDir;
using host_test::write_file;
using Clock = std::chrono::steady_clock;

const std::string kProgram = TVX_PROGRAM_PATH;
const std::string kCart = std::string(TVX_FIXTURE_DIR) + "/testcart.bin";

enum class Kind { kFifo, kDevice, kFolder, kHuge };

struct KindInfo {
  Kind kind;
  const char* name;
  const char* reason;  // the end of the refusal line
};

const KindInfo kKinds[] = {
    {Kind::kFifo, "fifo", "a FIFO, not a regular file"},
    {Kind::kDevice, "device", "a device, not a regular file"},
    {Kind::kFolder, "folder", "a directory, not a file"},
    {Kind::kHuge, "huge", "larger than "},
};

// A device node needs privileges to make; a link to one is opened as the
// device itself.
bool make(Kind kind, const std::string& path) {
  switch (kind) {
    case Kind::kFifo:
      return ::mkfifo(path.c_str(), 0600) == 0;
    case Kind::kDevice:
      return ::symlink("/dev/zero", path.c_str()) == 0;
    case Kind::kFolder:
      return ::mkdir(path.c_str(), 0700) == 0;
    case Kind::kHuge:
      write_file(path, "# the rest is holes\n");
      return ::truncate(path.c_str(), off_t(4) << 30) == 0;
  }
  return false;
}

// When each needle first appeared on the program's standard error, read
// while it runs; the program's exit code.
struct Watched {
  int code = -1;
  std::string err;
  std::map<std::string, Clock::duration> seen;  // since the start
};

Watched watch(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
              const std::string& err_path, const std::vector<std::string>& needles) {
  Watched w;
  const Clock::time_point start = Clock::now();
  const pid_t pid = tvx_test::spawn_clean(program, args, env, err_path + ".out", err_path);
  if (pid < 0) return w;
  const Clock::time_point limit = start + std::chrono::seconds(90);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    const std::string err = slurp(err_path);
    for (const std::string& n : needles)
      if (!w.seen.count(n) && err.find(n) != std::string::npos) w.seen[n] = Clock::now() - start;
    if (done == pid) {
      w.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      w.err = err;
      return w;
    }
    if (Clock::now() > limit) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      w.err = err;
      return w;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A refusal comes this soon after the read (or, for settings.ini, the
// start), however loaded the machine.
constexpr long long kAtOnceMs = 5000;

long long ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

class RefusedFilesWindow : public tvx_test::XvfbSuite {
 protected:
  std::vector<std::string> env(std::vector<std::string> extra) const {
    std::vector<std::string> e = {"TRALVEN_FORCE_INTERP=1", "SDL_AUDIODRIVER=dummy", "TRALVEN_STATE_DIR=" + dir_.path(),
                                  "DISPLAY=:" + std::to_string(display_)};
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
  }
  TempDir dir_;
};

// A file the program reads, and the reader's word for it in the refusal.
struct Role {
  const char* name;
  const char* what;  // the reader's word for the file
};

TEST_F(RefusedFilesWindow, EachReaderRefusesNamesThePathAtOnceAndGoesOn) {
  // moderation.ini lies beside the executable: a copy of the program in a
  // folder of its own, with the assets it draws with.
  const std::string bin = dir_.file("bin");
  ASSERT_TRUE(fs::create_directory(bin));
  fs::copy_file(kProgram, bin + "/tralvenox");
  ASSERT_EQ(::symlink((fs::path(kProgram).parent_path() / "assets").c_str(), (bin + "/assets").c_str()), 0);

  const Role roles[] = {{"script", "frontend script"},
                        {"preset", "preset file"},
                        {"moderation", "moderation list"},
                        {"settings", "settings file"}};
  for (const Role& role : roles) {
    for (const KindInfo& k : kKinds) {
      SCOPED_TRACE(std::string(role.name) + " as a " + k.name);
      const std::string tag = std::string(role.name) + "_" + k.name;
      std::string path, anchor, program = kProgram, end_line;
      std::vector<std::string> args = {"--no-launcher", "--max-frames", "60", kCart};
      std::vector<std::string> extra = {"TRALVEN_HIDDEN_WINDOW=1"};
      const std::string role_name = role.name;
      if (role_name == "script") {
        path = dir_.file(tag + ".txt");
        extra.push_back("TRALVEN_FRONTEND_SCRIPT=" + path);
        anchor = "[GL] vendor=";  // the frontend is up; its script is read next
        end_line = "[session] loop ended: running=1 frame=60\n";  // the frame limit
      } else if (role_name == "preset") {
        path = dir_.file(tag + ".slangp");
        const std::string script = dir_.file(tag + "_script.txt");
        write_file(script, "2 preset " + path + "\n45 quit\n");
        extra.push_back("TRALVEN_FRONTEND_SCRIPT=" + script);
        anchor = "[frontend] script tick 2: preset " + path + "\n";
        end_line = "[session] loop ended: running=0 frame=45\n";
      } else if (role_name == "moderation") {
        path = bin + "/moderation.ini";
        program = bin + "/tralvenox";
        args.clear();  // no game: the launcher, for three frames
        extra = {"QEL_SMOKE_FRAMES=3", "QEL_BOOT_TIMING=1"};
        anchor = "kui:textures_loaded";  // the launcher reads its list next
        end_line = "kui:first_swap";
      } else {
        path = dir_.file("settings.ini");
        anchor = "";  // read first thing
        end_line = "[session] loop ended: running=1 frame=60\n";
      }
      ASSERT_TRUE(make(k.kind, path)) << path;
      const std::string refusal = std::string("cannot open ") + role.what + " " + path + ": " + k.reason;
      std::vector<std::string> needles = {refusal, end_line};
      if (!anchor.empty()) needles.push_back(anchor);
      const Watched w = watch(program, args, env(extra), dir_.file(tag + ".err"), needles);

      EXPECT_EQ(w.code, 0) << w.err;
      ASSERT_TRUE(w.seen.count(refusal)) << w.err;
      if (!anchor.empty()) {
        ASSERT_TRUE(w.seen.count(anchor)) << w.err;
      }
      const Clock::duration from = anchor.empty() ? Clock::duration::zero() : w.seen.at(anchor);
      // "At once": no wait on the file (a FIFO's open would block for
      // ever); the bound leaves room for a start-up on a loaded machine.
      EXPECT_LT(ms(w.seen.at(refusal) - from), kAtOnceMs) << w.err;
      EXPECT_TRUE(w.seen.count(end_line)) << w.err;
      if (role_name == "script") {
        EXPECT_NE(w.err.find("[frontend] 0 script commands from " + path), std::string::npos) << w.err;
      }

      // What stood there still does.
      struct stat st {};
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      switch (k.kind) {
        case Kind::kFifo: EXPECT_TRUE(S_ISFIFO(st.st_mode)); break;
        case Kind::kDevice: EXPECT_TRUE(S_ISLNK(st.st_mode)); break;
        case Kind::kFolder: EXPECT_TRUE(S_ISDIR(st.st_mode)); break;
        case Kind::kHuge: EXPECT_EQ(st.st_size, off_t(4) << 30); break;
      }
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  }
}

// F5 on the test cartridge is refused (it never reaches a point where a
// state can be taken): a scripted run reads why on standard error, and no
// file appears.
TEST_F(RefusedFilesWindow, RefusedSaveIsToldOnStandardError) {
  const std::string script = dir_.file("save.txt");
  write_file(script, "30 press save_state\n250 quit\n");
  const std::string refused = "[frontend] Save states can be made during play, not on the title or demo screens.\n";
  const Watched w = watch(kProgram, {"--no-launcher", kCart},
                          env({"TRALVEN_HIDDEN_WINDOW=1", "TRALVEN_FRONTEND_SCRIPT=" + script}), dir_.file("save.err"),
                          {refused});
  EXPECT_EQ(w.code, 0) << w.err;
  EXPECT_EQ(host_test::count_of(w.err, refused), 1u) << w.err;
  EXPECT_NE(w.err.find("[session] loop ended: running=0 frame=250\n"), std::string::npos) << w.err;
  EXPECT_FALSE(host_test::exists(dir_.file("QWIMB.state1")));
}

}  // namespace
