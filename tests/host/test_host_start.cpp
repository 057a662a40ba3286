// Start-up as a whole, in child processes: the real program for what needs no
// game identity, and the probe program (tests/host/progs) for the paths that
// need one, a launcher, or a look at the message box and the relaunch.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/hash.h"
#include "host/host_rom.h"
#include "host_test_util.h"
#include "tvx_build_config.h"

namespace {

using host_test::count_of;
using host_test::run_program;
using host_test::RunResult;
using host_test::slurp;
using host_test::TempDir;
using host_test::write_file;

const std::string kProbe = std::string(TVX_TEST_PROGS_DIR) + "/host_start_probe";
const std::string kProgram = TVX_PROGRAM_PATH;

const char* kMismatch =
    "ROM identity mismatch for Qwimble: size=5, expected=4. Refusing to execute address-specific recompiled "
    "code.\n";

class HostStart : public testing::Test {
 protected:
  void SetUp() override {
    rom_ = dir_.file("game.bin");
    write_file(rom_, "ROM!!");  // 5 bytes
    record_ = dir_.file("record.txt");
  }
  // The probe with the state folder and record file; the identity expects a
  // 4-byte image unless the caller overrides it.
  RunResult probe(std::vector<std::string> args, std::vector<std::string> env) {
    args.insert(args.begin(), kProbe);
    env.push_back("TRALVEN_STATE_DIR=" + dir_.path());
    env.push_back("PROBE_RECORD=" + record_);
    bool sized = false;
    for (const auto& e : env) sized = sized || e.rfind("PROBE_ROM_", 0) == 0;
    if (!sized) env.push_back("PROBE_ROM_SIZE=4");
    return run_program(args, env);
  }
  std::string record() { return slurp(record_); }
  std::string settings() { return slurp(dir_.file("settings.ini")); }

  TempDir dir_;
  std::string rom_;
  std::string record_;
};

TEST_F(HostStart, WrongRomWithHiddenWindowExitsWithoutBoxOrRelaunch) {
  RunResult r = probe({rom_}, {"TRALVEN_HIDDEN_WINDOW=1", "PROBE_LAUNCHER=play"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(count_of(r.err, kMismatch), 1u) << r.err;
  EXPECT_EQ(record(), "");
}

// The same with the program's own box and relaunch in place: a relaunched
// copy would inherit the output pipes and print the refusal a second time.
TEST_F(HostStart, WrongRomWithHiddenWindowStartsNoSecondCopy) {
  RunResult r = probe({rom_}, {"TRALVEN_HIDDEN_WINDOW=1", "PROBE_LAUNCHER=play", "PROBE_DEFAULT_UI=1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(count_of(r.err, kMismatch), 1u) << r.err;
  EXPECT_EQ(record(), "");
}

TEST_F(HostStart, WrongRomBoxAndRelaunchOnlyWhenTheyHelp) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    bool box, relaunch;
  } cases[] = {
      {"interactive with a launcher", {}, {"PROBE_LAUNCHER=play"}, true, true},
      {"no launcher in the build", {}, {}, true, false},
      {"turbo run would load the file again", {"--turbo"}, {"PROBE_LAUNCHER=play"}, true, false},
      {"--no-launcher", {"--no-launcher"}, {"PROBE_LAUNCHER=play"}, true, false},
      {"--target-fps", {"--target-fps", "30"}, {"PROBE_LAUNCHER=play"}, true, false},
      {"timed run", {"--max-frames", "5"}, {"PROBE_LAUNCHER=play"}, false, false},
      {"TRALVEN_NO_LAUNCHER", {}, {"PROBE_LAUNCHER=play", "TRALVEN_NO_LAUNCHER=1"}, false, false},
      {"launcher just failed here", {}, {"PROBE_LAUNCHER=fail", "TRALVEN_LAUNCHER=1"}, true, false},
  };
  for (const auto& c : cases) {
    std::remove(record_.c_str());
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), rom_);
    RunResult r = probe(args, c.env);
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_EQ(count_of(r.err, kMismatch), 1u) << c.name << "\n" << r.err;
    std::string rec = record();
    std::string box = "box|Wrong ROM|" + rom_ +
                      " is not the ROM this build was made from (size=5, expected=4).\\n\\nPick the USA/Europe "
                      "cartridge dump in the launcher.\n";
    EXPECT_EQ(rec.find(box) != std::string::npos, c.box) << c.name << "\n" << rec;
    EXPECT_EQ(rec.find("relaunch\n") != std::string::npos, c.relaunch) << c.name << "\n" << rec;
    EXPECT_EQ(rec.find("session|"), std::string::npos) << c.name;
  }
}

TEST_F(HostStart, CrcWithoutSizeIsChecked) {
  RunResult r = probe({rom_}, {"TRALVEN_HIDDEN_WINDOW=1", "PROBE_ROM_CRC32=12345678"});
  EXPECT_EQ(r.code, 1);
  char want[160];
  std::snprintf(want, sizeof want, "ROM identity mismatch for Qwimble: CRC32=%08X, expected=12345678.",
                crc32_bitwise("ROM!!", 5));
  EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
}

TEST_F(HostStart, MatchingRomGoesOnToTheRun) {
  uint8_t d[32];
  sha256_buffer("ROM!!", 5, d);
  char sha[65], crc[16];
  sha256_hex(d, sha);
  std::snprintf(crc, sizeof crc, "%08x", crc32_bitwise("ROM!!", 5));
  RunResult r = probe({rom_}, {"PROBE_ROM_SIZE=5", std::string("PROBE_ROM_CRC32=") + crc,
                               std::string("PROBE_ROM_SHA256=") + sha});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(record(), "session|rom=" + rom_ + "|size=5|symbols=" + dir_.file("annotations_from_disasm.csv") + "\n");
}

// A dump with a copier's 512-byte header in front passes when the data after
// it matches, and that data is what runs; the whole-file case stays as it was.
TEST_F(HostStart, CopierHeaderedCartridgeIsAcceptedAndRunsItsData) {
  // Cartridge images are whole kilobytes, which is how the header is told
  // apart: the test cartridge is padded to one.
  std::string cart = slurp(std::string(TVX_FIXTURE_DIR) + "/testcart.bin");
  ASSERT_FALSE(cart.empty());
  cart.resize((cart.size() + 1023) / 1024 * 1024, '\0');
  const std::string headered = dir_.file("headered.bin");
  write_file(headered, std::string(512, '\x33') + cart);
  uint8_t d[32];
  sha256_buffer(cart.data(), cart.size(), d);
  char sha[65], crc[16];
  sha256_hex(d, sha);
  std::snprintf(crc, sizeof crc, "%08x", crc32_bitwise(cart.data(), cart.size()));
  const std::vector<std::string> identity = {"PROBE_ROM_SIZE=" + std::to_string(cart.size()),
                                             std::string("PROBE_ROM_CRC32=") + crc,
                                             std::string("PROBE_ROM_SHA256=") + sha};
  RunResult r = probe({headered}, identity);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(record(), "session|rom=" + headered + "|size=" + std::to_string(cart.size()) +
                          "|symbols=" + dir_.file("annotations_from_disasm.csv") + "\n");

  // The same bytes with a header of another length are still refused.
  const std::string odd = dir_.file("odd.bin");
  write_file(odd, std::string(256, '\x33') + cart);
  std::vector<std::string> env = identity;
  env.push_back("TRALVEN_HIDDEN_WINDOW=1");
  RunResult r2 = probe({odd}, env);
  EXPECT_EQ(r2.code, 1);
  EXPECT_NE(r2.err.find("ROM identity mismatch"), std::string::npos) << r2.err;
}

TEST_F(HostStart, KeyboardAndGamepadSurviveTheLauncher) {
  RunResult r = probe({}, {"PROBE_LAUNCHER=play:" + rom_, "PROBE_ROM_SIZE=5"});
  EXPECT_EQ(r.code, 0) << r.err;
  std::string rec = record();
  EXPECT_NE(rec.find("|dev=1,0,2,2|"), std::string::npos) << rec;  // handed out as keyboard
  EXPECT_NE(rec.find("session|rom=" + rom_ + "|"), std::string::npos) << rec;
  EXPECT_NE(settings().find("[input.p1]\ndevice = 3 "), std::string::npos) << settings();
  EXPECT_EQ(slurp(dir_.file("rom-QWIMB.cfg")), rom_ + "\n");

  // A kind that changed in the launcher is taken as it comes back.
  std::remove(dir_.file("settings.ini").c_str());
  r = probe({}, {"PROBE_LAUNCHER=play:" + rom_, "PROBE_ROM_SIZE=5", "PROBE_LAUNCHER_DEVICE0=2"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(settings().find("[input.p1]\ndevice = 2 "), std::string::npos) << settings();
}

TEST_F(HostStart, LauncherSeesTheProduct) {
  RunResult r = probe({}, {"PROBE_LAUNCHER=quit", "PROBE_ROM_CRC32=0BADF00D"});
  EXPECT_EQ(r.code, 0) << r.err;
  std::string rec = record();
  EXPECT_EQ(rec,
            "launcher|title=Qwimble \xE2\x80\x94 Zuvo Tralven Launcher|default=(null)|dev=1,0,2,2|crc=1:0BADF00D|"
            "sha=0|players=2|binding=" +
                dir_.file("settings.ini") + "|mods=0\n");
  EXPECT_FALSE(host_test::exists(dir_.file("settings.ini"))) << "quit writes nothing";
}

TEST_F(HostStart, WithoutALauncherTheGivenPathIsUsed) {
  RunResult r = probe({rom_}, {"TRALVEN_LAUNCHER=1", "PROBE_ROM_SIZE=5"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("[launcher] no launcher available in this build\n"), std::string::npos) << r.err;
  EXPECT_NE(record().find("session|rom=" + rom_ + "|"), std::string::npos);
}

TEST_F(HostStart, RestartResultFallsBackToTheCommandLinePath) {
  RunResult r = probe({rom_}, {"TRALVEN_LAUNCHER=1", "PROBE_LAUNCHER=restart", "PROBE_ROM_SIZE=5"});
  EXPECT_EQ(r.code, 0) << r.err;
  std::string rec = record();
  EXPECT_NE(rec.find("|default=" + rom_ + "|"), std::string::npos) << rec;
  EXPECT_NE(rec.find("session|rom=" + rom_ + "|"), std::string::npos) << rec;
}

TEST_F(HostStart, SkipLauncherBootsTheRememberedRom) {
  write_file(dir_.file("settings.ini"), "[launcher]\nskip_launcher = 1\n");
  write_file(dir_.file("rom-QWIMB.cfg"), rom_ + "\r\n");
  RunResult r = probe({}, {"PROBE_LAUNCHER=quit", "PROBE_ROM_SIZE=5"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(record(), "session|rom=" + rom_ + "|size=5|symbols=" + dir_.file("annotations_from_disasm.csv") + "\n");

  // --launcher brings it back; a remembered file that is gone does too.
  std::remove(record_.c_str());
  r = probe({"--launcher"}, {"PROBE_LAUNCHER=quit", "PROBE_ROM_SIZE=5"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(record().find("launcher|"), std::string::npos);
  EXPECT_NE(record().find("|default=" + rom_ + "|"), std::string::npos) << record();
  std::remove(record_.c_str());
  write_file(dir_.file("rom-QWIMB.cfg"), dir_.file("gone.bin") + "\n");
  r = probe({}, {"PROBE_LAUNCHER=quit", "PROBE_ROM_SIZE=5"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(record().find("launcher|"), std::string::npos);
}

TEST_F(HostStart, NoRomAndNoPickerPrintsUsage) {
  RunResult r = probe({"--no-launcher"}, {});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Usage: " + kProbe + " <rom.bin>  (or install zenity/kdialog for a file picker)\n");
}

// The real program.

TEST(HostProgram, OptionErrorsExitWithCodeTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--measure-runtime", "5x"}, "--measure-runtime requires 1..1000000 frames\n"},
      {{"--measure-runtime"}, "--measure-runtime requires a positive frame count\n"},
      {{"--benchmark"}, "--benchmark requires a positive frame count\n"},
      {{"--runtime-uncapped"}, "--runtime-uncapped requires --measure-runtime\n"},
      {{"--measure-runtime", "9", "--turbo"},
       "--measure-runtime cannot combine with --benchmark, --turbo or --max-frames\n"},
      {{"--widescreen", "wide"}, "--widescreen requires off, fit, stage, or W:H and a custom renderer\n"},
      {{"--widescreen"}, "--widescreen requires off, fit, stage, or W:H and a custom renderer\n"},
      {{"--max-frames", "abc"}, "--max-frames requires a number, got 'abc'\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), kProgram);
    RunResult r = run_program(args, {"TRALVEN_STATE_DIR=" + dir.path()});
    EXPECT_EQ(r.code, 2) << c.message;
    EXPECT_EQ(r.err, c.message);
  }
}

TEST(HostProgram, UnloadableRomsExitWithCodeOne) {
  TempDir dir;
  write_file(dir.file("empty.bin"), "");
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {dir.file("empty.bin"), "ROM size out of range: 0 bytes (" + dir.file("empty.bin") + ")\n"},
      {dir.file("missing.bin"), "cannot open ROM " + dir.file("missing.bin") + ": No such file or directory\n"},
      {dir.path(), "cannot open ROM " + dir.path() + ": a directory, not a file\n"},
      {dir.file("fifo.bin"), "cannot open ROM " + dir.file("fifo.bin") + ": a FIFO, not a regular file\n"},
  };
  ASSERT_EQ(mkfifo(dir.file("fifo.bin").c_str(), 0666), 0);
  for (const auto& c : cases) {
    // A FIFO with no writer would block an ordinary open for ever: the
    // timeout guard turns a hang into a failure here.
    RunResult r = run_program({kProgram, c.path}, {"TRALVEN_STATE_DIR=" + dir.path()}, host_test::host_env_names(),
                              false, 10000);
    EXPECT_EQ(r.code, 1) << c.message;
    EXPECT_EQ(r.err, c.message);
  }
}

TEST(HostProgram, FifoSettingsFileIsRefusedNotWaitedOn) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("settings.ini").c_str(), 0666), 0);
  RunResult r = run_program({kProgram, "--benchmark", "5", std::string(TVX_FIXTURE_DIR) + "/testcart.bin"},
                            {"TRALVEN_STATE_DIR=" + dir.path(), "TRALVEN_FORCE_INTERP=1"},
                            host_test::host_env_names(), false, 20000);
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string path = dir.file("settings.ini");
  EXPECT_NE(r.err.find("cannot open settings file " + path + ": a FIFO, not a regular file\n"), std::string::npos)
      << r.err;
  // Saving at the end does not replace it either.
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(HostProgram, ScriptedSavesOntoSpecialFilesFailAndLeaveThemAlone) {
  // A save state and a screenshot aimed at a FIFO: both refused, each
  // reported on one line, and the FIFO is still a FIFO; a regular target is
  // written.
  TempDir dir;
  const std::string fifo = dir.file("pipe"), shot = dir.file("shot.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  write_file(dir.file("script.txt"), "WAIT 2\nSAVE_STATE " + fifo + "\nSCREENSHOT " + fifo +
                                         "\nWAIT 1\nSCREENSHOT " + shot + "\nWAIT 2\nEXIT 0\n");
  RunResult r = run_program({kProgram, "--no-launcher", "--input-script", dir.file("script.txt"),
                             std::string(TVX_FIXTURE_DIR) + "/testcart.bin"},
                            {"TRALVEN_STATE_DIR=" + dir.path(), "TRALVEN_FORCE_INTERP=1", "SDL_VIDEODRIVER=dummy",
                             "SDL_AUDIODRIVER=dummy"},
                            host_test::host_env_names(), false, 20000);
  EXPECT_EQ(r.code, 0) << r.err;
  // One line each: the writer names the refusal, and the save adds none.
  EXPECT_EQ(count_of(r.err, "cannot write " + fifo + ": not a regular file\n"), 2u) << r.err;
  EXPECT_EQ(r.err.find("[SAVE] failed while writing " + fifo), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("[SAVE] saved " + fifo), std::string::npos) << r.err;
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat(shot.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_GT(st.st_size, 0);
}

TEST(HostProgram, NoStandardErrorLogsToAFile) {
  TempDir dir;
  RunResult r = run_program({kProgram, "--measure-runtime", "0"}, {"TRALVEN_STATE_DIR=" + dir.path()},
                            host_test::host_env_names(), true);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(slurp(dir.file("QWIMB.log")), "--measure-runtime requires 1..1000000 frames\n");
}

TEST(HostProgram, NoRomWithoutPickerOrLauncherPrintsUsage) {
  TempDir dir;
  RunResult r = run_program({kProgram}, {"TRALVEN_STATE_DIR=" + dir.path()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Usage: " + kProgram + " <rom.bin>  (or install zenity/kdialog for a file picker)\n"),
            std::string::npos)
      << r.err;
}

TEST(HostProgram, WrongRomWithHiddenWindowExitsWithoutRelaunch) {
  RomIdentity id;
  rom_identity_from_build(&id);
  if (!rom_identity_configured(&id)) GTEST_SKIP() << "this build is configured without a ROM identity";
  TempDir dir;
  // An image the configured identity refuses: one byte longer than expected,
  // or, without an expected size, one whose CRC-32 or SHA-256 differs.
  std::string img(id.size ? id.size + 1 : 16, '\0');
  write_file(dir.file("wrong.bin"), img);
  // Any relaunched copy would inherit the output pipes and print the refusal
  // a second time before they close.
  RunResult r = run_program({kProgram, dir.file("wrong.bin")},
                            {"TRALVEN_STATE_DIR=" + dir.path(), "TRALVEN_HIDDEN_WINDOW=1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(count_of(r.err, "ROM identity mismatch for Qwimble: "), 1u) << r.err;
}

}  // namespace
