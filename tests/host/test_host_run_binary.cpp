// The real program on the test cartridge, under a private Xvfb server, with
// forced interpretation, a hidden window, SDL's dummy sound driver and a
// temporary state folder: frame limits, the benchmark line, determinism,
// option errors, timed runs, the exit screenshot and battery RAM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host_test_util.h"
#include "tests/support/proc_fds.h"
#include "tests/support/testcart_picture.h"
#include "tests/support/xvfb.h"
#include "tests/support/xvfb_suite.h"

namespace {

using host_test::count_of;
using host_test::png_rgb;
using host_test::lines_with;
using host_test::exists;
using host_test::slurp;
using host_test::TempDir;
using host_test::write_file;

const std::string kProgram = TVX_PROGRAM_PATH;
const std::string kCart = std::string(TVX_FIXTURE_DIR) + "/testcart.bin";

struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out,
            const std::string& err) {
  return tvx_test::spawn_clean(kProgram, args, env, out, err);
}

class HostRunBinary : public tvx_test::XvfbSuite {
 protected:
  std::vector<std::string> env(std::vector<std::string> extra = {}) const {
    std::vector<std::string> e = {"TRALVEN_FORCE_INTERP=1", "TRALVEN_HIDDEN_WINDOW=1", "SDL_AUDIODRIVER=dummy",
                                  "TRALVEN_STATE_DIR=" + dir_.path(), "DISPLAY=:" + std::to_string(display_)};
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
  }

  Result run(const std::vector<std::string>& args, std::vector<std::string> extra = {}, int timeout_ms = 60000) {
    const std::string out = dir_.file("run.out"), err = dir_.file("run.err");
    Result r;
    const pid_t pid = spawn(args, env(std::move(extra)), out, err);
    if (pid < 0) return r;
    r.code = process_wait(pid, timeout_ms);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  TempDir dir_;
};

// A JSON field's raw text ("true", "600", "\"QWIMB\"").
std::string field(const std::string& json, const std::string& key) {
  const std::regex re("\"" + key + "\":(\"[^\"]*\"|[^,}]*)");
  std::smatch m;
  return std::regex_search(json, m, re) ? m[1].str() : "";
}

// 1 when python3's json module accepts the object; -1 without python3.
int json_valid(const std::string& json, const std::string& scratch) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) return -1;
  write_file(scratch, json);
  return std::system(("python3 -c 'import json,sys; json.load(open(sys.argv[1]))' '" + scratch + "'").c_str()) == 0;
}

TEST_F(HostRunBinary, MaxFramesRunsAndExitsZero) {
  const Result r = run({"--max-frames", "120", kCart});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("[VIDEO] window 640x448 (4:3)\n"), std::string::npos) << r.err;
  // The in-game frontend presents on GL ES; the SDL_Renderer path stays unused.
  EXPECT_NE(r.err.find("[GL] vendor="), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("[VIDEO] GL frontend unavailable"), std::string::npos);
  EXPECT_EQ(r.err.find("[VIDEO] renderer name="), std::string::npos);
  EXPECT_NE(r.err.find("[pacer] target frame rate: 59.9401 fps\n"), std::string::npos);
  EXPECT_NE(r.err.find("[session] loop ended: running=1 frame=120\n"), std::string::npos);
  EXPECT_EQ(count_of(r.err, "[DONE] 120 frames completed\n"), 1u);
  EXPECT_EQ(r.out, "");
  // A cartridge without battery RAM: no battery-RAM messages, no file.
  EXPECT_EQ(r.err.find("[SRAM]"), std::string::npos);
  EXPECT_FALSE(exists(dir_.file("testcart.srm")));
}

TEST_F(HostRunBinary, BenchmarkPrintsOneCompleteLine) {
  const Result r = run({"--benchmark", "600", kCart});
  EXPECT_EQ(r.code, 0) << r.err;
  const auto lines = lines_with(r.out, "TRALVENOX_BENCHMARK ");
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_EQ(r.out, lines[0] + "\n");
  const std::string json = lines[0].substr(std::string("TRALVENOX_BENCHMARK ").size());
  EXPECT_NE(json_valid(json, dir_.file("bench.json")), 0) << json;
  EXPECT_EQ(field(json, "complete"), "true");
  EXPECT_EQ(field(json, "frames"), "600");
  EXPECT_EQ(field(json, "requested_frames"), "600");
  EXPECT_EQ(field(json, "workload_scope"), "\"uncapped-core\"");
  EXPECT_EQ(field(json, "game"), "\"QWIMB\"");
  EXPECT_GT(std::stod(field(json, "fps")), 0.0);
  EXPECT_EQ(field(json, "state_fnv1a64").size(), 18u);
  // Hidden, no vertical sync, and the sound device is never opened.
  EXPECT_NE(r.err.find("TRALVENOX_BENCHMARK_RENDERER name="), std::string::npos);
  EXPECT_NE(r.err.find(" vsync=0\n"), std::string::npos);
  EXPECT_EQ(r.err.find("[audio] DRC bridge"), std::string::npos);
  EXPECT_EQ(field(json, "audio_flushes"), "0");
}

// Frames with FM output: the cartridge keys an FM note on at once and
// holds it, so every frame has some.
TEST_F(HostRunBinary, BenchmarkCountsTheFramesWithFmOutput) {
  const Result r = run({"--benchmark", "120", kCart});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(field(r.out, "fm_output_frames"), "120") << r.out;
}

TEST_F(HostRunBinary, IdenticalRunsGiveIdenticalHashes) {
  std::vector<std::string> hashes[2];
  std::string state[2];
  for (int i = 0; i < 2; ++i) {
    const Result r = run({"--benchmark", "300", "--hash-frames", "60", kCart}, {"TRALVEN_RUN_DONE=1"});
    ASSERT_EQ(r.code, 0) << r.err;
    hashes[i] = lines_with(r.err, "[FBHASH] ");
    const auto done = lines_with(r.err, "RUN_DONE ");
    ASSERT_EQ(done.size(), 1u);
    state[i] = done[0] + field(r.out, "state_fnv1a64") + field(r.out, "audio_state_fnv1a64");
  }
  ASSERT_EQ(hashes[0].size(), 5u);
  EXPECT_EQ(hashes[0][0].rfind("[FBHASH] frame=60 w=320 h=224 hash=0x", 0), 0u) << hashes[0][0];
  EXPECT_EQ(hashes[0], hashes[1]);
  EXPECT_EQ(state[0], state[1]);
  // The picture moves (the cartridge scrolls plane A every frame).
  EXPECT_NE(hashes[0][0].substr(hashes[0][0].find("hash=")), hashes[0][1].substr(hashes[0][1].find("hash=")));
}

TEST_F(HostRunBinary, OptionErrorsExitTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"--measure-runtime", "0"},
      {"--measure-runtime", "12x"},
      {"--measure-runtime"},
      {"--benchmark"},
      {"--benchmark", "0"},
      {"--runtime-uncapped", "--max-frames", "5"},
      {"--measure-runtime", "10", "--max-frames", "5"},
      {"--measure-runtime", "10", "--benchmark", "10"},
  };
  for (auto args : cases) {
    args.push_back(kCart);
    const Result r = run(args);
    EXPECT_EQ(r.code, 2) << args[0] << " " << (args.size() > 2 ? args[1] : "") << "\n" << r.err;
    EXPECT_EQ(r.err.find("[VIDEO] window"), std::string::npos);
  }
}

TEST_F(HostRunBinary, MeasuredRuntimeCompletesWithSound) {
  const Result r = run({"--measure-runtime", "30", "--runtime-uncapped", kCart});
  EXPECT_EQ(r.code, 0) << r.err;
  const auto lines = lines_with(r.out, "TRALVENOX_BENCHMARK ");
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_EQ(field(lines[0], "complete"), "true");
  EXPECT_EQ(field(lines[0], "workload_scope"), "\"uncapped-runtime\"");
  EXPECT_EQ(field(lines[0], "audio_flushes"), "30");
  EXPECT_EQ(field(lines[0], "mixed_psg_frames"), std::to_string(30 * 3732));
  EXPECT_NE(r.err.find("[GL] vendor="), std::string::npos) << r.err;
}

TEST_F(HostRunBinary, MeasuredRuntimeCutShortExitsTwo) {
  const std::string out = dir_.file("cut.out"), err = dir_.file("cut.err");
  const pid_t pid = spawn({"--measure-runtime", "100000", kCart}, env(), out, err);
  ASSERT_GT(pid, 0);
  // SDL turns the termination signal into a quit event; wait for the loop
  // (two minutes at most, against a hang).
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (slurp(err).find("[pacing] mode=") == std::string::npos && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGTERM);
  const int code = process_wait(pid, 20000);
  const std::string text = slurp(out), log = slurp(err);
  EXPECT_EQ(code, 2) << log;
  EXPECT_NE(log.find("[session] SDL_QUIT received\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[session] loop ended: running=0 frame="), std::string::npos);
  const auto lines = lines_with(text, "TRALVENOX_BENCHMARK ");
  ASSERT_EQ(lines.size(), 1u) << text;
  EXPECT_EQ(field(lines[0], "complete"), "false");
  EXPECT_EQ(field(lines[0], "workload_scope"), "\"paced-runtime\"");
}

// ---- the screenshot ------------------------------------------------------------------

using tvx_test::cart_colour;
using tvx_test::pattern_pixel;

TEST_F(HostRunBinary, ExitScreenshotShowsTheTilesAndSprites) {
  const Result r = run({"--benchmark", "60", kCart}, {"TRALVEN_SCREENSHOT_AT_EXIT=shot.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string path = dir_.file("shot.png");
  EXPECT_NE(r.err.find("[SCREENSHOT] wrote " + path + "\n"), std::string::npos) << r.err;
  const std::string file = slurp(path);
  EXPECT_EQ(file.size(), 215347u);
  if (std::system("command -v pngcheck >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("pngcheck -q '" + path + "' >/dev/null").c_str()), 0);
  }
  uint32_t w = 0, h = 0;
  const std::string rgb = png_rgb(file, &w, &h);
  ASSERT_EQ(w, 320u);
  ASSERT_EQ(h, 224u);
  ASSERT_EQ(rgb.size(), size_t(320 * 224 * 3));
  auto at = [&](int x, int y) {
    const size_t i = (size_t(y) * 320 + x) * 3;
    return uint32_t(uint8_t(rgb[i])) << 16 | uint32_t(uint8_t(rgb[i + 1])) << 8 | uint8_t(rgb[i + 2]);
  };
  for (const tvx_test::CartCell& c : tvx_test::kCartSpriteCells) {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        ASSERT_EQ(at(c.x + x, c.y + y), cart_colour(pattern_pixel(c.pattern, x, y)))
            << "cell at " << c.x << "," << c.y << " pixel " << x << "," << y;
      }
    }
  }
  // Below plane A's one row of cells, everything else is the backdrop.
  for (int y = 8; y < 224; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (!tvx_test::cart_in_sprite(x, y)) {
        ASSERT_EQ(at(x, y), cart_colour(0)) << x << "," << y;
      }
    }
  }
  // Plane A's row: 16 cells alternating patterns 1 and 3, scrolled but whole
  // on screen after 60 frames: 8 x 64 pixels of colour 1, 8 x 32 of colour 4.
  int colour1 = 0, colour4 = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 320; ++x) {
      colour1 += at(x, y) == cart_colour(1);
      colour4 += at(x, y) == cart_colour(4);
    }
  EXPECT_EQ(colour1, 512);
  EXPECT_EQ(colour4, 256);
}

// ---- battery RAM ---------------------------------------------------------------------

// A cartridge of our own with a 16 KiB battery-RAM window at $200001-$203FFF
// (header "RA" at $1B0): vectors, the header and, from $200,
// code that masks interrupts, enables the window, then runs `program`.
std::string sram_cart_with(std::initializer_list<int> program) {
  std::string rom(0x300, '\0');
  auto put = [&rom](size_t at, std::initializer_list<int> bytes) {
    for (int b : bytes) rom[at++] = char(b);
  };
  put(0x000, {0x01, 0x00, 0x00, 0x00});  // initial SSP
  put(0x004, {0x00, 0x00, 0x02, 0x00});  // initial PC
  put(0x1B0, {'R', 'A', 0xF8, 0x20, 0x00, 0x20, 0x00, 0x01, 0x00, 0x20, 0x3F, 0xFF});
  put(0x200, {
                 0x46, 0xFC, 0x27, 0x00,                          // move.w #$2700,sr
                 0x13, 0xFC, 0x00, 0x01, 0x00, 0xA1, 0x30, 0xF1,  // move.b #1,$A130F1
             });
  put(0x20C, program);
  return rom;
}

// At reset it enables the battery-RAM window, copies its byte
// $200001 to $FF0001, writes $5A there and $A5 at $203FFF, then idles
// reading work RAM.
std::string sram_cart() {
  return sram_cart_with({
                 0x13, 0xF9, 0x00, 0x20, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x01,  // move.b $200001,$FF0001
                 0x13, 0xFC, 0x00, 0x5A, 0x00, 0x20, 0x00, 0x01,              // move.b #$5A,$200001
                 0x13, 0xFC, 0x00, 0xA5, 0x00, 0x20, 0x3F, 0xFF,              // move.b #$A5,$203FFF
                 0x4A, 0x79, 0x00, 0xFF, 0x00, 0x00,                          // idle: tst.w $FF0000
                 0x60, 0xF8,                                                  // bra.s idle
  });
}

TEST_F(HostRunBinary, BatteryRamIsWrittenThirtyFramesAfterTheChangeAndLoadedNextTime) {
  const std::string rom = dir_.file("savecart.bin");
  write_file(rom, sram_cart());
  const std::string srm = dir_.file("savecart.srm");
  const std::vector<std::string> args = {"--measure-runtime", "40", "--runtime-uncapped", "--hash-frames", "1",
                                         "--input-script", dir_.file("check.txt"), rom};

  // First run: fresh RAM (the copied byte is 0), written on frame 1, on disk
  // after frame 31.
  write_file(dir_.file("check.txt"), "WAIT 3\nASSERT_RAM8 FF0001 00\n");
  Result r = run(args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("[SRAM] no save file yet (" + srm + ") \xE2\x80\x94 starting fresh\n"), std::string::npos)
      << r.err;
  const std::string flushed = "[SRAM] flushed 16384 bytes to " + srm + "\n";
  EXPECT_EQ(count_of(r.err, flushed), 1u) << r.err;
  const size_t flush_at = r.err.find(flushed);
  EXPECT_LT(r.err.find("[FBHASH] frame=31 "), flush_at);
  EXPECT_GT(r.err.find("[FBHASH] frame=32 "), flush_at);
  std::string bytes = slurp(srm);
  ASSERT_EQ(bytes.size(), 16384u);
  EXPECT_EQ(uint8_t(bytes[1]), 0x5A);
  EXPECT_EQ(uint8_t(bytes[0x3FFF]), 0xA5);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\0'), 16382);
  EXPECT_FALSE(exists(srm + ".tmp"));

  // Second run: the file is loaded (the cartridge copies $5A), and writing
  // the same values again changes nothing, so nothing is written.
  write_file(dir_.file("check.txt"), "WAIT 3\nASSERT_RAM8 FF0001 5A\n");
  r = run(args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("[SRAM] loaded 16384/16384 bytes from " + srm + "\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("[SRAM] flushed"), std::string::npos) << r.err;

  // A file one byte short is ignored, kept until the first flush, then
  // replaced by a whole one.
  bytes.pop_back();
  write_file(srm, bytes);
  write_file(dir_.file("check.txt"), "WAIT 3\nASSERT_RAM8 FF0001 00\n");
  r = run(args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("[SRAM] IGNORING " + srm + " \xE2\x80\x94 file 16383 B != cart SRAM 16384 B"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(count_of(r.err, flushed), 1u);
  EXPECT_EQ(slurp(srm).size(), 16384u);
}

// ---- files of the player's that cannot be read ------------------------------------------

// What stands at a path, to compare before and after a run: the kind, the
// permission bits, and the bytes (of the file, or of the marker in a folder).
struct Snapshot {
  bool is_dir = false;
  mode_t mode = 0;
  std::string bytes;
  bool operator==(const Snapshot& o) const { return is_dir == o.is_dir && mode == o.mode && bytes == o.bytes; }
};

Snapshot snapshot(const std::string& path) {
  Snapshot s;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return s;
  s.is_dir = S_ISDIR(st.st_mode);
  s.mode = st.st_mode & 07777;
  // Root reads whatever the bits say; as another user the test reads as root.
  s.bytes = slurp(s.is_dir ? path + "/marker" : path);
  return s;
}

// Settings the player wrote by hand, comments and all, and a battery save.
const std::string kUserSettings = "# mine: keep the volume low\n[audio]\nvolume = 37\n";
const std::string kUserPrefs = "# my frontend settings\naudio.muted=0\ndiag.show_fps=1\n";

// settings.ini, runtime_prefs.ini and the .srm are there but cannot be read:
// a folder stands at each path (what stops root too), or, for a user the
// permission bits stop, each is a file of mode 0000 (run as this user) or
// root's mode-0600 file (run as nobody when the test runs as root). A run
// that saves its battery RAM, mutes the sound (which saves the frontend's
// settings) and turns the volume down in the menu (which saves both
// settings files) leaves all three byte for byte as they were, and the log
// says why each was not used. The readable control run shows the same
// script does change all three.
TEST_F(HostRunBinary, FilesThatCannotBeReadAreKeptThroughARunThatChangesSettings) {
  write_file(dir_.file("savecart.bin"), sram_cart());
  const std::string settings = dir_.file("settings.ini"), prefs = dir_.file("runtime_prefs.ini"),
                    srm = dir_.file("savecart.srm");
  const std::string script = dir_.file("script.txt");
  // The cartridge writes its RAM on frame 1: the flush is due on frame 31,
  // before the menu (which pauses the game) opens. Escape, Down, Down,
  // Return enter Audio; Down reaches Volume and Left lowers it by 5.
  write_file(script, "50 press toggle_mute\n"
                     "70 key Escape\n74 key Down\n78 key Down\n82 key Return\n86 key Down\n90 key Left\n"
                     "120 quit\n");
  const std::string srm_bytes(16384, '\x33');
  enum class Kind { kReadable, kFolder, kPermission };
  struct Case {
    const char* name;
    Kind kind;
  } cases[] = {{"readable", Kind::kReadable}, {"folder", Kind::kFolder}, {"permission bits", Kind::kPermission}};
  const bool root = ::geteuid() == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> runner;  // empty: run as this user
    if (c.kind == Kind::kPermission && root) {
      if (::access("/usr/bin/setpriv", X_OK) != 0) {
        std::printf("[ SKIPPED  ] %s: root reads any file and there is no setpriv to run as another user\n", c.name);
        continue;
      }
      runner = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
      ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
      ASSERT_EQ(::chmod(dir_.file("savecart.bin").c_str(), 0644), 0);
      ASSERT_EQ(::chmod(script.c_str(), 0644), 0);
    }
    const std::pair<std::string, std::string> files[] = {{settings, kUserSettings}, {prefs, kUserPrefs}, {srm, srm_bytes}};
    for (const auto& [path, text] : files) {
      if (c.kind == Kind::kFolder) {
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        write_file(path + "/marker", text);
      } else {
        write_file(path, text);
        // The test's own user cannot read mode 0000; nobody cannot read root's 0600.
        if (c.kind == Kind::kPermission) ASSERT_EQ(::chmod(path.c_str(), root ? 0600 : 0), 0);
      }
    }
    const Snapshot before[] = {snapshot(settings), snapshot(prefs), snapshot(srm)};

    std::vector<std::string> args = {"--no-launcher", dir_.file("savecart.bin")};
    std::string program = kProgram;
    if (!runner.empty()) {
      program = runner[0];
      args.insert(args.begin(), kProgram);
      args.insert(args.begin(), runner.begin() + 1, runner.end());
    }
    const std::string out = dir_.file("run.out"), err_path = dir_.file("run.err");
    const pid_t pid = tvx_test::spawn_clean(program, args, env({"TRALVEN_FRONTEND_SCRIPT=" + script}), out, err_path);
    ASSERT_GT(pid, 0);
    const int code = process_wait(pid, 90000);
    const std::string err = slurp(err_path);
    EXPECT_EQ(code, 0) << err;
    // The script's quit ends the run (the open menu pauses the frame count).
    EXPECT_NE(err.find("[session] loop ended: running=0 frame="), std::string::npos) << err;

    if (c.kind == Kind::kReadable) {
      // The script changes all three.
      EXPECT_NE(slurp(settings).find("volume = 32\n"), std::string::npos) << slurp(settings) << err;
      EXPECT_NE(slurp(prefs).find("audio.muted=1\n"), std::string::npos) << slurp(prefs);
      const std::string saved = slurp(srm);
      ASSERT_EQ(saved.size(), 16384u) << err;
      EXPECT_EQ(uint8_t(saved[1]), 0x5A);
      EXPECT_EQ(count_of(err, "[SRAM] flushed 16384 bytes to " + srm + "\n"), 1u) << err;
    } else {
      EXPECT_TRUE(snapshot(settings) == before[0]) << slurp(settings);
      EXPECT_TRUE(snapshot(prefs) == before[1]) << slurp(prefs);
      EXPECT_TRUE(snapshot(srm) == before[2]);
      const std::string why = c.kind == Kind::kFolder ? "a directory, not a file" : "Permission denied";
      EXPECT_NE(err.find("cannot open settings file " + settings + ": " + why + "\n"), std::string::npos) << err;
      EXPECT_EQ(count_of(err, "[settings] " + settings +
                                  " cannot be read: using default settings, and the file is kept as it is\n"),
                1u)
          << err;
      EXPECT_EQ(count_of(err, "[frontend] " + prefs +
                                  " cannot be read: using default settings, and the file is kept as it is\n"),
                1u)
          << err;
      EXPECT_EQ(count_of(err, "[SRAM] " + srm + " is there but cannot be read (" + why +
                                  "): it is kept as it is, the game starts with fresh battery RAM and this run's "
                                  "battery saves are not written while a file is there\n"),
                1u)
          << err;
      EXPECT_EQ(err.find("no save file yet"), std::string::npos) << err;
      EXPECT_EQ(err.find("[SRAM] flushed"), std::string::npos) << err;
      EXPECT_EQ(count_of(err, "[SRAM] " + srm + " was left as it was (it could not be read at start); this run's "
                                  "battery save was not kept\n"),
                1u)
          << err;
      // The saves were tried, and refused.
      if (c.kind == Kind::kPermission) {
        EXPECT_NE(err.find("not writing " + settings + ": it could not be read, so it is kept as it is\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("not writing " + prefs + ": it could not be read, so it is kept as it is\n"),
                  std::string::npos)
            << err;
      }
    }
    for (const std::string& p : {settings, prefs, srm}) std::system(("rm -rf '" + p + "'").c_str());
    std::system(("rm -f '" + dir_.path() + "'/*.tmp").c_str());
  }
}

// A battery-RAM cartridge like sram_cart() whose game goes on saving: it
// counts d0 down from `loops`, adds one to its battery byte $200001, and
// starts over, so the RAM changes, settles and is flushed again and again.
std::string ticking_sram_cart(uint32_t loops) {
  return sram_cart_with({
                 0x20, 0x3C, int(loops >> 24), int((loops >> 16) & 0xFF),     // loop: move.l #loops,d0
                 int((loops >> 8) & 0xFF), int(loops & 0xFF),                 //
                 0x53, 0x80,                                                  // wait: subq.l #1,d0
                 0x66, 0xFC,                                                  // bne.s wait
                 0x52, 0x39, 0x00, 0x20, 0x00, 0x01,                          // addq.b #1,$200001
                 0x60, 0xEE,                                                  // bra.s loop
  });
}

// Reads the program's standard error through a pipe of one page: once the
// test stops reading, the program stops at its next line (every frame
// writes one), so what it does after a point the test chose can be told
// from what it did before, however fast either side runs.
struct ThrottledRun {
  pid_t pid = -1;
  int fd = -1;
  std::string err;
  bool start(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::string& out) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return false;
    ::fcntl(p[0], F_SETPIPE_SZ, 4096);
    // The write end goes to the child as its standard error.
    const int child_end = ::fcntl(p[1], F_DUPFD, 10);
    ::close(p[1]);
    pid = tvx_test::spawn_clean(program, args, env, out, "/proc/self/fd/" + std::to_string(child_end));
    ::close(child_end);
    fd = p[0];
    return pid > 0;
  }
  // Reads until `needles` have all appeared (or the end, or two minutes
  // against a hang); true when they did.
  bool read_until(const std::vector<std::string>& needles) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    auto all_seen = [&] {
      for (const std::string& n : needles)
        if (err.find(n) == std::string::npos) return false;
      return true;
    };
    while (!all_seen() && std::chrono::steady_clock::now() < give_up) {
      pollfd pfd{fd, POLLIN, 0};
      if (::poll(&pfd, 1, 1000) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      err.append(buf, size_t(n));
    }
    return all_seen();
  }
  int finish() {
    read_until({"\x01never"});
    ::close(fd);
    return process_wait(pid, 60000);
  }
};

// Runs the program as an ordinary user: through setpriv as uid 65534 when
// the test runs as root (root reads and writes whatever the bits say), with
// `folder` open to it; as this user otherwise. False when root has no
// setpriv.
bool as_ordinary_user(std::string* program, std::vector<std::string>* args, const std::string& folder) {
  if (::geteuid() != 0) return true;
  if (::access("/usr/bin/setpriv", X_OK) != 0) return false;
  args->insert(args->begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--", *program});
  *program = "/usr/bin/setpriv";
  return ::chmod(folder.c_str(), 0777) == 0;
}

// settings.ini and runtime_prefs.ini are too large to be read, so both are
// kept; while the program runs, the player removes them. From then on the
// program, run as an ordinary user, goes on saving: its state slots, each
// written more than once, and its battery RAM, flush after flush. (Before,
// a new file could take a removed file's inode number and was refused from
// its second write on.)
TEST_F(HostRunBinary, SavesGoOnAfterTheKeptFilesAreRemoved) {
  const std::string rom = dir_.file("tickcart.bin"), srm = dir_.file("tickcart.srm");
  write_file(rom, ticking_sram_cart(0x50000));
  const std::string settings = dir_.file("settings.ini"), prefs = dir_.file("runtime_prefs.ini");
  const std::string big = "# " + std::string((size_t(1) << 20) + 10, '.') + "\n";
  write_file(settings, "[audio]\nvolume = 37\n" + big);
  write_file(prefs, "audio.muted=0\n" + big);
  const std::string slot1 = dir_.file("slot1.state"), slot2 = dir_.file("slot2.state");
  write_file(dir_.file("script.txt"), "WAIT 400\nSAVE_STATE " + slot1 + "\nWAIT 100\nSAVE_STATE " + slot2 +
                                          "\nWAIT 100\nSAVE_STATE " + slot1 + "\nWAIT 100\nSAVE_STATE " + slot1 +
                                          "\nWAIT 400\nEXIT 0\n");
  std::string program = kProgram;
  std::vector<std::string> args = {"--measure-runtime", "3000", "--runtime-uncapped", "--hash-frames", "1",
                                   "--input-script", dir_.file("script.txt"), rom};
  if (!as_ordinary_user(&program, &args, dir_.path())) GTEST_SKIP() << "no setpriv to run as an ordinary user";
  ThrottledRun run;
  ASSERT_TRUE(run.start(program, args, env(), dir_.file("run.out")));
  const std::string kept_settings =
      "[settings] " + settings + " cannot be read: using default settings, and the file is kept as it is\n";
  const std::string kept_prefs =
      "[frontend] " + prefs + " cannot be read: using default settings, and the file is kept as it is\n";
  const bool both = run.read_until({kept_settings, kept_prefs, "[FBHASH] frame=1 "});
  // The player removes both while the program waits on its log.
  ASSERT_EQ(std::remove(settings.c_str()), 0);
  ASSERT_EQ(std::remove(prefs.c_str()), 0);
  const size_t removed_at = run.err.size();
  const int code = run.finish();
  const std::string& err = run.err;
  ASSERT_TRUE(both) << err.substr(0, 4000);
  EXPECT_EQ(code, 0) << err.substr(err.size() > 4000 ? err.size() - 4000 : 0);
  const std::string before = err.substr(0, removed_at), after = err.substr(removed_at);
  EXPECT_EQ(before.find("[SAVE]"), std::string::npos) << "the saves came before the removal";

  EXPECT_EQ(count_of(after, "[SAVE] saved " + slot1 + "\n"), 3u) << after.substr(0, 6000);
  EXPECT_EQ(count_of(after, "[SAVE] saved " + slot2 + "\n"), 1u);
  EXPECT_GE(count_of(after, "[SRAM] flushed 16384 bytes to " + srm + "\n"), 3u) << after.substr(0, 6000);
  for (const char* refusal : {"not writing ", "[SAVE] failed", "[SRAM] flush failed", "it could not be read"})
    EXPECT_EQ(err.find(refusal), std::string::npos) << refusal << "\n" << err.substr(0, 6000);
  EXPECT_TRUE(exists(slot1));
  EXPECT_TRUE(exists(slot2));
  EXPECT_EQ(slurp(srm).size(), 16384u);
}

// A read-only battery save stays read-only when the run writes it.
TEST_F(HostRunBinary, ReadOnlyBatterySaveKeepsItsModeAfterAFlush) {
  const std::string rom = dir_.file("savecart.bin");
  write_file(rom, sram_cart());
  const std::string srm = dir_.file("savecart.srm");
  write_file(srm, std::string(16384, '\0'));
  ASSERT_EQ(::chmod(srm.c_str(), 0444), 0);
  const Result r = run({"--measure-runtime", "40", "--runtime-uncapped", rom});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(count_of(r.err, "[SRAM] flushed 16384 bytes to " + srm + "\n"), 1u) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat(srm.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(uint8_t(slurp(srm)[1]), 0x5A);
}

// The game window's script: mute (saves runtime_prefs.ini) at tick 300, the
// menu's volume down (saves settings.ini) at tick 340, quit at 400 (writes
// imgui.ini when its layout changed).
const char* const kSavingScript =
    "300 press toggle_mute\n"
    "320 key Escape\n324 key Down\n328 key Down\n332 key Return\n336 key Down\n340 key Left\n"
    "400 quit\n";

// Lines of `text` that contain `needle`.
std::vector<std::string> lines_naming(const std::string& text, const std::string& needle) {
  std::vector<std::string> found;
  for (const std::string& line : lines_with(text, ""))
    if (line.find(needle) != std::string::npos) found.push_back(line);
  return found;
}

// settings.ini, runtime_prefs.ini and imgui.ini are links into a folder that
// is missing, or into one the program may not write in (their targets
// there and readable): every save of each fails, and each failure is one
// line naming the link, its target and the reason. Nothing is written
// anywhere.
TEST_F(HostRunBinary, AFailedSaveThroughALinkNamesTheFileItsTargetAndTheReason) {
  write_file(dir_.file("savecart.bin"), sram_cart());
  ASSERT_EQ(::chmod(dir_.file("savecart.bin").c_str(), 0644), 0);
  const std::string script = dir_.file("script.txt");
  write_file(script, kSavingScript);
  ASSERT_EQ(::chmod(script.c_str(), 0644), 0);
  struct Case {
    const char* name;
    const char* folder;  // where the links lead, under the test's folder
    const char* reason;
    bool as_user;        // run as an ordinary user, whom the folder's bits stop
  } cases[] = {{"target's folder missing", "gone", "No such file or directory", false},
               {"target's folder not writable", "readonly", "Permission denied", true}};
  const std::pair<const char*, std::string> files[] = {
      {"settings.ini", kUserSettings}, {"runtime_prefs.ini", kUserPrefs}, {"imgui.ini", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string state = dir_.file(std::string("state_") + c.folder), to = dir_.file(c.folder);
    ASSERT_EQ(::mkdir(state.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(state.c_str(), 0777), 0);
    if (c.as_user) {
      ASSERT_EQ(::mkdir(to.c_str(), 0755), 0);
      for (const auto& [name, text] : files) write_file(to + "/" + name, text);
      ASSERT_EQ(::chmod(to.c_str(), 0555), 0);
    }
    for (const auto& [name, text] : files)
      ASSERT_EQ(::symlink((to + "/" + name).c_str(), (state + "/" + name).c_str()), 0);
    std::string program = kProgram;
    std::vector<std::string> args = {"--no-launcher", dir_.file("savecart.bin")};
    if (c.as_user && !as_ordinary_user(&program, &args, dir_.path())) {
      std::printf("[ SKIPPED  ] %s: root writes anywhere and there is no setpriv to run as another user\n", c.name);
      continue;
    }
    std::vector<std::string> e = env({"TRALVEN_FRONTEND_SCRIPT=" + script});
    e[3] = "TRALVEN_STATE_DIR=" + state;
    const std::string out = dir_.file("run.out"), err_path = dir_.file("run.err");
    const pid_t pid = tvx_test::spawn_clean(program, args, e, out, err_path);
    ASSERT_GT(pid, 0);
    const int code = process_wait(pid, 120000);
    const std::string err = slurp(err_path);
    EXPECT_EQ(code, 0) << err;
    for (const auto& [name, text] : files) {
      SCOPED_TRACE(name);
      const std::string link = state + "/" + name;
      const std::string line = link + " (-> " + to + "/" + name + "): " + c.reason;
      // Every line that names the link says it whole.
      const std::vector<std::string> said = lines_naming(err, link);
      EXPECT_FALSE(said.empty()) << err;
      for (const std::string& l : said) EXPECT_NE(l.find(line), std::string::npos) << l;
      struct stat st {};
      ASSERT_EQ(::lstat(link.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
      if (c.as_user) {
        EXPECT_EQ(slurp(to + "/" + name), text);
      }
    }
    // The three lines as the program's callers word them.
    if (c.as_user) {
      EXPECT_NE(err.find("[frontend] Could not save " + state + "/runtime_prefs.ini (-> "), std::string::npos) << err;
      EXPECT_NE(err.find("[NOTE] Could not save settings.ini to " + state + "/settings.ini (-> "), std::string::npos)
          << err;
      EXPECT_NE(err.find("[frontend] Could not save the window layout to " + state + "/imgui.ini (-> "),
                std::string::npos)
          << err;
    } else {
      EXPECT_FALSE(exists(to));
    }
    for (const std::string& folder : {state, to}) {
      if (!exists(folder)) continue;
      for (const auto& e : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
      }
    }
    ::chmod(to.c_str(), 0755);
  }
}

// settings.ini, runtime_prefs.ini and imgui.ini are link loops: each is
// kept when read, and its saves (the mute twice, the volume twice, the
// layout at quit) are refused without following the link again: named once
// a run, never as a failure of the link.
TEST_F(HostRunBinary, AKeptLinkLoopIsNamedOnceHoweverOftenItIsSaved) {
  const std::string script = dir_.file("script.txt");
  write_file(script, std::string(kSavingScript) + "310 press toggle_mute\n344 key Left\n");
  const char* const names[] = {"settings.ini", "runtime_prefs.ini", "imgui.ini"};
  for (const char* name : names) {
    const std::string link = dir_.file(name), back = link + ".back";
    ASSERT_EQ(::symlink(back.c_str(), link.c_str()), 0);
    ASSERT_EQ(::symlink(link.c_str(), back.c_str()), 0);
  }
  const Result r = run({"--no-launcher", kCart}, {"TRALVEN_FRONTEND_SCRIPT=" + script}, 120000);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(count_of(r.err, "[frontend] script tick 344: key Left\n"), 1u) << r.err;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string link = dir_.file(name);
    EXPECT_LE(count_of(r.err, "not writing " + link + ": it could not be read, so it is kept as it is\n"), 1u) << r.err;
    EXPECT_EQ(r.err.find("cannot write " + link), std::string::npos) << r.err;
    for (const std::string& l : lines_naming(r.err, link)) EXPECT_EQ(l.find("Could not save"), std::string::npos) << l;
    // Read once (the reader's line and the kept notice), refused once at most.
    EXPECT_LE(lines_naming(r.err, link).size(), 3u) << r.err;
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
  EXPECT_EQ(count_of(r.err, "not writing " + dir_.file("runtime_prefs.ini") + ": "), 1u) << r.err;
  EXPECT_EQ(count_of(r.err, "not writing " + dir_.file("settings.ini") + ": "), 1u) << r.err;
}

// settings.ini, runtime_prefs.ini, imgui.ini and the battery save cannot be
// read by the program (run as an ordinary user), so all four are kept.
// While it runs, the player puts another file in each one's place, or
// removes them. A file put in the place was never read: it is left as it
// is, byte for byte. Removed: the next save writes a new one there. Either
// way, once its saves have looked, the program holds no descriptor of the
// kept files it was given. The program's standard error is a one-page pipe,
// so the change comes before the saves, whatever the load.
TEST_F(HostRunBinary, KeptFilesReplacedDuringTheRunAreLeftRemovedOnesWrittenAnew) {
  write_file(dir_.file("savecart.bin"), sram_cart());
  ASSERT_EQ(::chmod(dir_.file("savecart.bin").c_str(), 0644), 0);
  const std::string script = dir_.file("script.txt");
  write_file(script, kSavingScript);
  ASSERT_EQ(::chmod(script.c_str(), 0644), 0);
  const std::string settings = dir_.file("settings.ini"), prefs = dir_.file("runtime_prefs.ini"),
                    imgui = dir_.file("imgui.ini"), srm = dir_.file("savecart.srm");
  const std::string paths[] = {settings, prefs, imgui, srm};
  for (const bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "replaced by other files" : "removed");
    for (const std::string& p : paths) {
      write_file(p, "the user's " + p + "\n");
      // Unreadable to the program: root's mode-0600 file for nobody, or mode 0000 for this user.
      ASSERT_EQ(::chmod(p.c_str(), ::geteuid() == 0 ? 0600 : 0), 0);
    }
    std::string program = kProgram;
    std::vector<std::string> args = {"--no-launcher", "--hash-frames", "1", dir_.file("savecart.bin")};
    if (!as_ordinary_user(&program, &args, dir_.path())) GTEST_SKIP() << "no setpriv to run as an ordinary user";
    ThrottledRun run;
    ASSERT_TRUE(run.start(program, args, env({"TRALVEN_FRONTEND_SCRIPT=" + script}), dir_.file("run.out")));
    const bool kept = run.read_until(
        {"[settings] " + settings + " cannot be read", "[frontend] " + prefs + " cannot be read",
         "[frontend] " + imgui + " cannot be read", "[SRAM] " + srm + " is there but cannot be read",
         "[FBHASH] frame=2 "});
    for (const std::string& p : paths) {
      if (replaced) {
        // A backup renamed into place, readable this time.
        write_file(p + ".backup", "the user's backup of " + p + "\n");
        ASSERT_EQ(::chmod((p + ".backup").c_str(), 0644), 0);
        ASSERT_EQ(::rename((p + ".backup").c_str(), p.c_str()), 0);
      } else {
        ASSERT_EQ(::unlink(p.c_str()), 0);
      }
    }
    struct stat placed[4] {};
    for (int i = 0; i < 4; ++i) ::stat(paths[i].c_str(), &placed[i]);
    // Both settings files have been saved (or refused) once the volume line
    // is past; the program still runs.
    const bool saved = run.read_until({"[frontend] script tick 341: key_up Left\n"});
    int held[4];
    for (int i = 0; i < 4; ++i) held[i] = tvx_test::descriptors_naming(run.pid, paths[i]);
    const int code = run.finish();
    const std::string& err = run.err;
    ASSERT_TRUE(kept) << err.substr(0, 4000);
    ASSERT_TRUE(saved) << err.substr(0, 8000);
    EXPECT_EQ(code, 0) << err.substr(err.size() > 4000 ? err.size() - 4000 : 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(held[i], 0) << paths[i];
    if (replaced) {
      for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(slurp(paths[i]), "the user's backup of " + paths[i] + "\n");
        struct stat now {};
        ASSERT_EQ(::stat(paths[i].c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, placed[i].st_ino);
      }
      EXPECT_EQ(err.find("[SRAM] flushed"), std::string::npos) << err;
      EXPECT_EQ(err.find(" is gone"), std::string::npos) << err;
      EXPECT_EQ(count_of(err, "[SRAM] " + srm + " was left as it was"), 1u) << err;
      // The refused saves are said once a file.
      EXPECT_EQ(count_of(err, "not writing " + settings + ": "), 1u) << err;
      EXPECT_EQ(count_of(err, "not writing " + prefs + ": "), 1u) << err;
    } else {
      EXPECT_NE(slurp(settings).find("volume = 95\n"), std::string::npos) << slurp(settings) << err;
      EXPECT_NE(slurp(prefs).find("audio.muted=1\n"), std::string::npos) << slurp(prefs);
      EXPECT_NE(slurp(imgui).find("[Window][Debug##Default]\n"), std::string::npos) << slurp(imgui);
      const std::string ram = slurp(srm);
      ASSERT_EQ(ram.size(), 16384u) << err;
      EXPECT_EQ(uint8_t(ram[1]), 0x5A);
      EXPECT_EQ(count_of(err, "[SRAM] " + srm + " is gone: this run's battery saves are written there from now on\n"),
                1u)
          << err;
      EXPECT_EQ(err.find("not writing "), std::string::npos) << err;
    }
    for (const std::string& p : paths) ::unlink(p.c_str());
  }
}

}  // namespace
