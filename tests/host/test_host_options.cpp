#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host_options.h"

namespace {

struct Parsed {
  int ok;
  HostOptions o;
  std::string err;
};

// A view mod that accepts the modes this game's does.
int fake_set_mode(const char* name) {
  static const char* kOk[] = {"off", "fit", "stage", "maze", "adaptive", "full"};
  for (const char* k : kOk)
    if (std::strcmp(name, k) == 0) return 1;
  return std::strchr(name, ':') != nullptr;
}
const HostViewMod kViewMod{fake_set_mode, nullptr};

Parsed parse(std::vector<std::string> args, const HostViewMod* vm = &kViewMod) {
  static std::vector<std::string> keep;  // argv texts outlive the call for the record's pointers
  keep = args;
  keep.insert(keep.begin(), "tralvenox");
  std::vector<char*> argv;
  for (auto& a : keep) argv.push_back(a.data());
  argv.push_back(nullptr);
  Parsed p{};
  host_options_init(&p.o);
  testing::internal::CaptureStderr();
  p.ok = host_options_parse(int(keep.size()), argv.data(), vm, &p.o);
  p.err = testing::internal::GetCapturedStderr();
  return p;
}

const char* kRangeMsg = "--measure-runtime requires 1..1000000 frames\n";
const char* kCombineMsg = "--measure-runtime cannot combine with --benchmark, --turbo or --max-frames\n";

TEST(HostOptions, RejectedCommandLinesGiveTheirMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--measure-runtime"}, "--measure-runtime requires a positive frame count\n"},
      {{"--measure-runtime", "1000001"}, kRangeMsg},
      {{"--measure-runtime", "5x"}, kRangeMsg},
      {{"--measure-runtime", "-3"}, kRangeMsg},
      {{"--measure-runtime", ""}, kRangeMsg},
      {{"--measure-runtime", "0"}, kRangeMsg},
      {{"--benchmark"}, "--benchmark requires a positive frame count\n"},
      {{"--benchmark", "0"}, "--benchmark requires a positive frame count\n"},
      {{"--measure-runtime", "100", "--max-frames", "5"}, kCombineMsg},
      {{"--measure-runtime", "100", "--turbo"}, kCombineMsg},
      {{"--benchmark", "10", "--measure-runtime", "100"}, kCombineMsg},
      {{"--runtime-uncapped"}, "--runtime-uncapped requires --measure-runtime\n"},
      {{"--widescreen"}, "--widescreen requires off, fit, stage, or W:H and a custom renderer\n"},
      {{"--widescreen", "wide"}, "--widescreen requires off, fit, stage, or W:H and a custom renderer\n"},
      {{"--max-frames", "abc"}, "--max-frames requires a number, got 'abc'\n"},
      {{"--max-frames", "12x"}, "--max-frames requires a number, got '12x'\n"},
      {{"--benchmark", "many"}, "--benchmark requires a number, got 'many'\n"},
      {{"--hash-frames", ""}, "--hash-frames requires a number, got ''\n"},
      {{"--port", "http"}, "--port requires a number, got 'http'\n"},
      {{"--target-fps", "fast"}, "--target-fps requires a number, got 'fast'\n"},
      {{"--script-start", "x"}, "--script-start requires a number, got 'x'\n"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    std::string line;
    for (const auto& a : c.args) line += "[" + a + "]";
    EXPECT_EQ(p.ok, 0) << line;
    EXPECT_EQ(p.err, c.message) << line;
  }
}

TEST(HostOptions, WidescreenNeedsTheGamesViewMod) {
  Parsed without = parse({"--widescreen", "fit"}, nullptr);
  EXPECT_EQ(without.ok, 0);
  Parsed with = parse({"--widescreen", "16:9"});
  EXPECT_EQ(with.ok, 1);
  EXPECT_STREQ(with.o.widescreen, "16:9");
}

TEST(HostOptions, MeasureRuntimeBoundsAndWhatItImplies) {
  Parsed p = parse({"--measure-runtime", "1000000", "--runtime-uncapped"});
  ASSERT_EQ(p.ok, 1) << p.err;
  EXPECT_EQ(p.o.measure_frames, 1000000u);
  EXPECT_EQ(p.o.max_frames, 1000000u);
  EXPECT_EQ(p.o.no_launcher, 1);
  EXPECT_EQ(p.o.turbo, 0);
  EXPECT_EQ(p.o.fast_forward_allowed, 0);
  EXPECT_EQ(parse({"--measure-runtime", "1"}).ok, 1);
}

TEST(HostOptions, BenchmarkRunsTurboWithoutLauncher) {
  Parsed p = parse({"--benchmark", "300"});
  ASSERT_EQ(p.ok, 1);
  EXPECT_EQ(p.o.max_frames, 300u);
  EXPECT_EQ(p.o.no_launcher, 1);
  EXPECT_EQ(p.o.turbo, 1);
  EXPECT_EQ(p.o.fast_forward_allowed, 1);
}

TEST(HostOptions, ValueOptionAtTheEndIsIgnored) {
  for (const char* opt : {"--max-frames", "--framelog", "--port", "--target-fps", "--wav", "--input-script",
                          "--pacing", "--hash-frames"}) {
    Parsed p = parse({"rom.bin", opt});
    ASSERT_EQ(p.ok, 1) << opt;
    EXPECT_EQ(p.err, "") << opt;
    EXPECT_EQ(p.o.max_frames, 0u) << opt;
    EXPECT_EQ(p.o.framelog, nullptr) << opt;
    EXPECT_EQ(p.o.port, 0u) << opt;
    EXPECT_EQ(p.o.target_fps, 0.0) << opt;
    EXPECT_EQ(p.o.wav, nullptr) << opt;
    EXPECT_EQ(p.o.pacing, nullptr) << opt;
    EXPECT_STREQ(p.o.rom_path, "rom.bin") << opt;
  }
}

TEST(HostOptions, PathsUnknownOptionsAndValues) {
  Parsed p = parse({"first.bin", "-x", "--unknown", "second.bin", "--max-frames", "120", "--pacing=fiber",
                    "--interlace-display", "raw", "--target-fps", "50.5", "--hash-on-mode", "--yield-log",
                    "--psg-vol-div", "4", "--script-start", "30", "--script-right", "-2", "--audio-backend=sdl",
                    "--fresh-evidence", "--port", "1234"});
  ASSERT_EQ(p.ok, 1);
  EXPECT_STREQ(p.o.rom_path, "second.bin");
  EXPECT_EQ(p.o.max_frames, 120u);
  EXPECT_STREQ(p.o.pacing, "fiber");
  EXPECT_STREQ(p.o.interlace_display, "raw");
  EXPECT_DOUBLE_EQ(p.o.target_fps, 50.5);
  EXPECT_EQ(p.o.hash_on_mode, 1);
  EXPECT_EQ(p.o.yield_log, 1);
  EXPECT_EQ(p.o.psg_vol_div_given, 1);
  EXPECT_EQ(p.o.psg_vol_div, 4);
  EXPECT_EQ(p.o.fresh_evidence, 1);
  EXPECT_EQ(p.o.port, 1234u);
  EXPECT_EQ(host_script_start(), 30);
  EXPECT_EQ(host_script_right(), -2);
  EXPECT_NE(p.err.find("[audio] PSG vol div = 4\n"), std::string::npos);
  EXPECT_NE(p.err.find("[audio] --audio-backend is obsolete (one backend)\n"), std::string::npos);
}

TEST(HostOptions, NegativeCountsMeanNotGiven) {
  Parsed p = parse({"--max-frames", "-5", "--hash-frames", "-1"});
  ASSERT_EQ(p.ok, 1);
  EXPECT_EQ(p.o.max_frames, 0u);
  EXPECT_EQ(p.o.hash_frames, 0u);
  EXPECT_EQ(parse({"--benchmark", "-5"}).ok, 0);
}

// Where the ROM comes from, for the combinations start-up distinguishes.
TEST(HostOptions, RomSourceTable) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int env_launcher, env_no_launcher, skip;
    HostRomSource want;
  } cases[] = {
      {"nothing", {}, 0, 0, 0, kRomFromLauncher},
      {"path", {"a.bin"}, 0, 0, 0, kRomFromPath},
      {"path + TRALVEN_LAUNCHER", {"a.bin"}, 1, 0, 0, kRomFromLauncher},
      {"path + --launcher", {"a.bin", "--launcher"}, 0, 0, 0, kRomFromPath},
      {"path + --launcher + skip", {"a.bin", "--launcher"}, 0, 0, 1, kRomFromPath},
      {"skip", {}, 0, 0, 1, kRomFromMemory},
      {"skip + --launcher", {"--launcher"}, 0, 0, 1, kRomFromLauncher},
      {"skip + TRALVEN_LAUNCHER", {}, 1, 0, 1, kRomFromLauncher},
      {"path + TRALVEN_LAUNCHER + skip", {"a.bin"}, 1, 0, 1, kRomFromLauncher},
      {"max-frames with path", {"a.bin", "--max-frames", "5"}, 1, 0, 0, kRomFromPath},
      {"max-frames without path", {"--max-frames", "5"}, 1, 0, 0, kRomFromDialog},
      {"hash-on-mode", {"--hash-on-mode"}, 0, 0, 0, kRomFromDialog},
      {"--no-launcher", {"--no-launcher"}, 1, 0, 0, kRomFromDialog},
      {"TRALVEN_NO_LAUNCHER", {}, 1, 1, 0, kRomFromDialog},
      {"--turbo with path", {"a.bin", "--turbo"}, 1, 0, 0, kRomFromPath},
      {"--wav", {"--wav", "o.wav"}, 0, 0, 0, kRomFromDialog},
      {"--target-fps", {"--target-fps", "30"}, 0, 0, 0, kRomFromDialog},
      {"--port", {"--port", "9"}, 0, 0, 0, kRomFromDialog},
      {"--script-start", {"--script-start", "4"}, 0, 0, 0, kRomFromDialog},
      {"--snd-dump-vint", {"--snd-dump-vint", "4"}, 0, 0, 0, kRomFromDialog},
      {"--input-script", {"a.bin", "--input-script", "s.txt"}, 1, 0, 0, kRomFromPath},
      {"--measure-runtime", {"a.bin", "--measure-runtime", "10"}, 1, 0, 0, kRomFromPath},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    ASSERT_EQ(p.ok, 1) << c.name;
    EXPECT_EQ(host_choose_rom_source(&p.o, c.env_launcher, c.env_no_launcher, c.skip), c.want) << c.name;
  }
}

// After a wrong ROM the program starts again into the launcher only when the
// new copy (same command line, TRALVEN_LAUNCHER set) would show it.
TEST(HostOptions, WrongRomRelaunchOnlyWhenTheLauncherWouldShow) {
  struct Case {
    std::vector<std::string> args;
    int relaunch;
  } cases[] = {
      {{"a.bin"}, 1},
      {{"a.bin", "--launcher"}, 1},
      {{"a.bin", "--no-launcher"}, 0},
      {{"a.bin", "--turbo"}, 0},
      {{"a.bin", "--wav", "o.wav"}, 0},
      {{"a.bin", "--target-fps", "50"}, 0},
      {{"a.bin", "--port", "77"}, 0},
      {{"a.bin", "--script-start", "5"}, 0},
      {{"a.bin", "--script-right", "5"}, 0},
      {{"a.bin", "--mem-write-log", "x"}, 0},
      {{"a.bin", "--snd-dump-frame", "3"}, 0},
      {{"a.bin", "--hash-on-mode"}, 0},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(host_relaunch_shows_launcher(&p.o), c.relaunch) << c.args.back();
  }
}

// "Return to launcher": whatever the run's command line, the copy's (with
// TRALVEN_LAUNCHER set, as the relaunch sets it) shows the launcher with the
// loaded ROM chosen, and keeps the options that only shape the session.
TEST(HostOptions, RelaunchArgumentsShowTheLauncherWithTheLoadedRom) {
  struct Case {
    std::vector<std::string> args;
    const char* loaded;
    std::vector<std::string> want;  // after argv[0]
  } cases[] = {
      {{"--no-launcher", "a.bin"}, "a.bin", {"a.bin"}},
      {{"a.bin", "--no-launcher", "--widescreen", "fit", "--pacing=vsync"}, "a.bin",
       {"--widescreen", "fit", "--pacing", "vsync", "a.bin"}},
      {{"--benchmark", "100", "/r/a.bin"}, "/r/a.bin", {"/r/a.bin"}},
      {{"--measure-runtime", "50", "--runtime-uncapped", "a.bin"}, "a.bin", {"a.bin"}},
      {{"--max-frames", "9", "--hash-frames", "3", "--hash-on-mode", "a.bin"}, "a.bin", {"a.bin"}},
      {{"--input-script", "s.txt", "--turbo", "--port", "77", "--target-fps", "50", "a.bin"}, "a.bin", {"a.bin"}},
      {{"--wav", "o.wav", "--mem-write-log", "m", "--snd-dump-frame", "3", "--snd-dump-vint", "2", "a.bin"}, "a.bin",
       {"a.bin"}},
      {{"--script-start", "5", "--script-right", "6", "--framelog", "f", "--exec-coverage-out", "c",
        "--fresh-evidence", "a.bin"},
       "a.bin",
       {"a.bin"}},
      {{"--psg-vol-div", "3", "--interlace-display", "weave", "--yield-log", "--launcher", "a.bin"}, "a.bin",
       {"--interlace-display", "weave", "--psg-vol-div", "3", "--yield-log", "a.bin"}},
      // Started without a path (launcher or file dialog): the ROM it loaded.
      {{}, "/games/chosen.bin", {"/games/chosen.bin"}},
      {{"--no-launcher"}, "-dash.bin", {"./-dash.bin"}},
      {{"--no-launcher", "x y/$(z)'q.bin"}, "x y/$(z)'q.bin", {"x y/$(z)'q.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front() + " ... " + c.args.back());
    Parsed p = parse(c.args);
    ASSERT_EQ(p.ok, 1) << p.err;
    const std::vector<std::string> again = host_relaunch_arguments(&p.o, "/opt/tralvenox", c.loaded);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front(), "/opt/tralvenox");
    EXPECT_EQ(std::vector<std::string>(again.begin() + 1, again.end()), c.want);
    // Read back as the copy reads it: the launcher, with the ROM chosen,
    // also when "skip the launcher" is set.
    Parsed q = parse(std::vector<std::string>(again.begin() + 1, again.end()));
    ASSERT_EQ(q.ok, 1) << q.err;
    EXPECT_EQ(host_choose_rom_source(&q.o, 1, 0, 1), kRomFromLauncher);
    ASSERT_NE(q.o.rom_path, nullptr);
    EXPECT_EQ(std::string(q.o.rom_path), again.back());
  }
}

TEST(HostOptions, WrongRomBoxOnlyInInteractiveRuns) {
  struct Case {
    std::vector<std::string> args;
    int no_launcher, hidden, box;
  } cases[] = {
      {{"a.bin"}, 0, 0, 1},
      {{"a.bin"}, 0, 1, 0},
      {{"a.bin"}, 1, 0, 0},
      {{"a.bin", "--turbo"}, 0, 0, 1},
      {{"a.bin", "--max-frames", "9"}, 0, 0, 0},
      {{"a.bin", "--benchmark", "9"}, 0, 0, 0},
      {{"a.bin", "--measure-runtime", "9"}, 0, 0, 0},
      {{"a.bin", "--hash-frames", "9"}, 0, 0, 0},
      {{"a.bin", "--input-script", "s"}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(host_wrong_rom_box_wanted(&p.o, c.no_launcher, c.hidden), c.box) << c.args.back();
  }
}

}  // namespace
