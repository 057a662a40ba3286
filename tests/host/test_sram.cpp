// Battery RAM: the .srm name, loading only a file of exactly the window's
// size, the 30-frame settle rule and atomic, retried flushes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/machine.h"
#include "host/host_settings_paths.h"
#include "host/sram.h"
#include "host_test_util.h"
#include "platform/dirs.h"
#include "platform/file_atomic.h"
#include "tests/support/proc_fds.h"

namespace {

using host_test::exists;
using host_test::slurp;
using host_test::TempDir;
using host_test::write_file;

TEST(SramName, FromTheRomPath) {
  struct Case {
    const char* rom;
    const char* want;
  } cases[] = {
      {"title.final.bin", "title.final.srm"},
      {"/roms/sub/title.final.bin", "title.final.srm"},
      {"C:\\roms\\game", "game.srm"},
      {"game", "game.srm"},
      {"a/b\\c.BIN", "c.srm"},
      {"dir.d/rom", "rom.srm"},
      {".bin", ".bin.srm"},
      {"", ".srm"},
  };
  for (const Case& c : cases) {
    char out[256];
    sram_file_name(c.rom, out, sizeof out);
    EXPECT_STREQ(out, c.want) << c.rom;
  }
  // 300 characters of name: cut to 255 in all.
  const std::string long_name = std::string(300, 'n') + ".bin";
  char out[300];
  sram_file_name(long_name.c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out).size(), 255u);
}

class Sram : public testing::Test {
 protected:
  void SetUp() override { use_folder(dir_.path()); }
  void TearDown() override {
    atomic_file_test_fail_after(-1);
    sram_reset();
    dirs_reset();
    host_data_folder_reset();
  }
  void use_folder(const std::string& folder) {
    DirsSources src{"/opt/tvx/tralvenox", nullptr, folder.c_str(), nullptr};
    dirs_resolve_from(&src);
    host_data_folder_reset();
    sram_reset();
    atomic_file_keep_reset();  // each case of a test is a run of its own
    machine_init();
  }
  // A 1 KiB window at $200000 (odd-byte header form of its start).
  void map_window() { bus_sram_from_range(&g_machine.bus, 0x200001, 0x2003FF); }
  uint8_t* ram() { return bus_sram_data(&g_machine.bus); }
  std::string load(const char* rom) {
    testing::internal::CaptureStderr();
    sram_load(rom);
    return testing::internal::GetCapturedStderr();
  }
  // Runs frames first..last, returning those on which a flush happened.
  std::vector<uint32_t> run(uint32_t first, uint32_t last, uint32_t write_frame_a, uint32_t write_frame_b) {
    std::vector<uint32_t> flushed;
    testing::internal::CaptureStderr();
    for (uint32_t f = first; f <= last; ++f) {
      if (f == write_frame_a) ram()[3] = 0x11;
      if (f == write_frame_b) ram()[1023] = 0x22;
      if (sram_frame_update(f)) flushed.push_back(f);
    }
    testing::internal::GetCapturedStderr();
    return flushed;
  }
  TempDir dir_;
};

TEST_F(Sram, NoWindowMeansNothingAtAll) {
  EXPECT_EQ(load("game.bin"), "");
  EXPECT_EQ(sram_active(), 0);
  ram()[0] = 1;
  EXPECT_EQ(sram_frame_update(100), 0);
  sram_flush_if_dirty();
  EXPECT_FALSE(exists(dir_.file("game.srm")));
  EXPECT_STREQ(sram_path(), "");
}

TEST_F(Sram, FlushesThirtyFramesAfterTheLastChangeOnce) {
  map_window();
  EXPECT_EQ(load("/roms/game.bin"), "[SRAM] no save file yet (" + dir_.file("game.srm") +
                                        ") \xE2\x80\x94 starting fresh\n");
  EXPECT_EQ(sram_active(), 1);
  EXPECT_EQ(run(1, 300, 100, 110), std::vector<uint32_t>{140});
  EXPECT_EQ(sram_dirty(), 0);
  const std::string file = slurp(dir_.file("game.srm"));
  ASSERT_EQ(file.size(), 1024u);
  EXPECT_EQ(uint8_t(file[3]), 0x11);
  EXPECT_EQ(uint8_t(file[1023]), 0x22);
  EXPECT_FALSE(exists(dir_.file("game.srm.tmp")));
}

TEST_F(Sram, ExactSizeFileIsLoadedAndUnchangedRamIsNotRewritten) {
  std::string bytes(1024, '\0');
  bytes[0] = 0x5A;
  bytes[1023] = char(0xA5);
  write_file(dir_.file("game.srm"), bytes);
  map_window();
  EXPECT_EQ(load("game.bin"), "[SRAM] loaded 1024/1024 bytes from " + dir_.file("game.srm") + "\n");
  EXPECT_EQ(ram()[0], 0x5A);
  EXPECT_EQ(ram()[1023], 0xA5);
  // The game writing the same values changes nothing.
  ram()[0] = 0x5A;
  EXPECT_TRUE(run(1, 100, 0, 0).empty());
  EXPECT_EQ(sram_dirty(), 0);
}

TEST_F(Sram, WrongSizeFilesAreMovedAsideNeverOverwritten) {
  // Each ignored file is kept beside the save under a name of its own; an
  // earlier one is never replaced.
  struct Case {
    size_t size;
    const char* kept;
  } cases[] = {{1023, "game.srm.bad"}, {1025, "game.srm.bad.2"}, {0, "game.srm.bad.3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    use_folder(dir_.path());
    const std::string foreign(c.size, static_cast<char>('\x70' + c.size % 7));
    write_file(dir_.file("game.srm"), foreign);
    map_window();
    EXPECT_EQ(load("game.bin"), "[SRAM] IGNORING " + dir_.file("game.srm") + " \xE2\x80\x94 file " +
                                    std::to_string(c.size) +
                                    " B != cart SRAM 1024 B (truncated/oversized/foreign); starting fresh\n"
                                    "[SRAM] kept the ignored file as " + dir_.file(c.kept) + "\n");
    EXPECT_EQ(ram()[0], 0);
    EXPECT_FALSE(exists(dir_.file("game.srm")));
    EXPECT_EQ(slurp(dir_.file(c.kept)), foreign);
    EXPECT_EQ(run(61, 100, 61, 0), std::vector<uint32_t>{91});
    EXPECT_EQ(slurp(dir_.file("game.srm")).size(), 1024u);
  }
  EXPECT_EQ(slurp(dir_.file("game.srm.bad")), std::string(1023, static_cast<char>('\x70' + 1023 % 7)));
}

TEST_F(Sram, FailedFlushStaysDirtyAndRetries) {
  // A data folder that does not exist: every flush fails.
  use_folder(dir_.path() + "/missing");
  map_window();
  load("game.bin");
  ram()[7] = 9;
  testing::internal::CaptureStderr();
  EXPECT_EQ(sram_frame_update(1), 0);
  EXPECT_EQ(sram_frame_update(31), 0);
  EXPECT_EQ(sram_frame_update(32), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  // Told once; the retry on frame 32 is quiet.
  EXPECT_EQ(host_test::count_of(err, "[SRAM] flush failed to open " + dir_.path() + "/missing/game.srm: No such file or directory\n"), 1u);
  EXPECT_EQ(sram_dirty(), 1);
}

// A flush that fails part-way (a full disk) says why, once, and leaves no
// file; the retry after the disk has room writes it.
TEST_F(Sram, AFullDiskIsNamedInTheFailure) {
  map_window();
  load("game.bin");
  const std::string path = dir_.file("game.srm");
  ram()[7] = 9;
  atomic_file_test_fail_after(100);
  testing::internal::CaptureStderr();
  for (uint32_t f = 1; f <= 40; ++f) EXPECT_EQ(sram_frame_update(f), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[SRAM] flush failed to write " + path + ": No space left on device\n");
  EXPECT_FALSE(exists(path));
  atomic_file_test_fail_after(-1);
  EXPECT_EQ(sram_frame_update(41), 1);
  EXPECT_EQ(slurp(path).size(), 1024u);
}

size_t line_count(const std::string& text) { return host_test::count_of(text, "\n"); }

// A .srm that cannot be written (a folder stands at its path): ten seconds of
// frames log the failure once, the run's end says the save was not kept,
// once, with the path; once the path is writable the next change is saved
// and a later failure is told again.
TEST_F(Sram, UnwritableFileIsToldOnceAndTheLossAtExit) {
  map_window();
  load("game.bin");
  const std::string path = dir_.file("game.srm");
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  testing::internal::CaptureStderr();
  for (uint32_t f = 1; f <= 600; ++f) {
    if (f % 100 == 1) ram()[f / 100] = uint8_t(f);  // keeps changing, so flushes keep being due
    sram_frame_update(f);
  }
  const std::string frames = testing::internal::GetCapturedStderr();
  EXPECT_LE(line_count(frames), 2u) << frames;
  EXPECT_EQ(host_test::count_of(frames, "[SRAM] flush failed to open " + path + ": a directory, not a file\n"), 1u)
      << frames;
  EXPECT_EQ(sram_dirty(), 1);

  // The input script's exit and the shutdown both try once more.
  testing::internal::CaptureStderr();
  sram_flush_if_dirty();
  sram_flush_if_dirty();
  const std::string at_exit = testing::internal::GetCapturedStderr();
  EXPECT_EQ(at_exit, "[SRAM] battery save not kept: could not write " + path + "\n");

  ASSERT_EQ(::rmdir(path.c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(sram_flush(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[SRAM] flushed 1024 bytes to " + path + "\n");
  ASSERT_EQ(std::remove(path.c_str()), 0);
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  testing::internal::CaptureStderr();
  ram()[9] = 1;
  for (uint32_t f = 601; f <= 700; ++f) sram_frame_update(f);
  const std::string again = testing::internal::GetCapturedStderr();
  EXPECT_EQ(host_test::count_of(again, "[SRAM] flush failed to open " + path + ": a directory, not a file\n"), 1u)
      << again;
  EXPECT_EQ(sram_dirty(), 1);
}

// A .srm that is there but cannot be read may be someone's save: it is not
// "no save file yet", it is never written over (not by the settle rule, not
// at exit), and the run says so at load and once at exit.
TEST_F(Sram, FileThatCannotBeReadIsHeldAndNeverWritten) {
  struct Case {
    const char* name;
    const char* reason;
    bool needs_permission_bits;  // root reads whatever the bits say
  } cases[] = {
      {"folder", "a directory, not a file", false},
      {"mode 0000", "Permission denied", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_permission_bits && ::geteuid() == 0) {
      std::printf("[ SKIPPED  ] %s: root reads a mode-0000 file\n", c.name);
      continue;
    }
    use_folder(dir_.path());
    map_window();
    const std::string path = dir_.file("game.srm");
    const std::string bytes(1024, '\x5A');
    if (c.needs_permission_bits) {
      write_file(path, bytes);
      ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    } else {
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    }
    const std::string at_load = load("game.bin");
    EXPECT_NE(at_load.find("[SRAM] " + path + " is there but cannot be read (" + c.reason +
                           "): it is kept as it is, the game starts with fresh battery RAM and this run's battery "
                           "saves are not written while a file is there\n"),
              std::string::npos)
        << at_load;
    EXPECT_EQ(at_load.find("no save file yet"), std::string::npos) << at_load;
    EXPECT_EQ(sram_held(), 1);
    EXPECT_EQ(sram_active(), 1);

    testing::internal::CaptureStderr();
    ram()[5] = 0x77;
    for (uint32_t f = 1; f <= 200; ++f) EXPECT_EQ(sram_frame_update(f), 0);
    EXPECT_EQ(sram_flush(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    sram_flush_if_dirty();
    sram_flush_if_dirty();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[SRAM] " + path + " was left as it was (it could not be read at start); this run's battery save was "
              "not kept\n");

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    if (c.needs_permission_bits) {
      EXPECT_EQ(st.st_mode & 07777, 0u);
      ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
      EXPECT_EQ(slurp(path), bytes);
      ASSERT_EQ(std::remove(path.c_str()), 0);
    } else {
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      ASSERT_EQ(::rmdir(path.c_str()), 0);
    }
    EXPECT_FALSE(exists(path + ".bad"));
  }
}

// Held only while it is there: once the player removes the unreadable
// file, the next settled change is written to the path (said once), and so
// is a change still unsaved at exit.
TEST_F(Sram, AHeldFileRemovedDuringTheRunEndsTheHold) {
  for (const bool at_exit : {false, true}) {
    SCOPED_TRACE(at_exit ? "removed, written at exit" : "removed, written after the change settles");
    use_folder(dir_.path());
    map_window();
    const std::string path = dir_.file("game.srm");
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    load("game.bin");
    ASSERT_EQ(sram_held(), 1);
    // A change settles while the folder is there: nothing is written.
    ram()[5] = 0x77;
    testing::internal::CaptureStderr();
    for (uint32_t f = 1; f <= 60; ++f) EXPECT_EQ(sram_frame_update(f), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(::rmdir(path.c_str()), 0);
    ram()[6] = 0x66;
    testing::internal::CaptureStderr();
    std::vector<uint32_t> flushed;
    if (at_exit) {
      EXPECT_EQ(sram_frame_update(61), 0);
      sram_flush_if_dirty();
    } else {
      for (uint32_t f = 61; f <= 200; ++f)
        if (sram_frame_update(f)) flushed.push_back(f);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(host_test::count_of(err, "[SRAM] " + path +
                                           " is gone: this run's battery saves are written there from now on\n"),
              1u)
        << err;
    EXPECT_EQ(err.find("was left as it was"), std::string::npos) << err;
    if (!at_exit) {
      EXPECT_EQ(flushed, std::vector<uint32_t>{91});
    }
    EXPECT_EQ(sram_held(), 0);
    const std::string saved = slurp(path);
    ASSERT_EQ(saved.size(), 1024u);
    EXPECT_EQ(uint8_t(saved[5]), 0x77);
    EXPECT_EQ(uint8_t(saved[6]), 0x66);
    ASSERT_EQ(std::remove(path.c_str()), 0);
  }
}

// A file the player puts in the held one's place (a backup renamed there)
// was never read by this run: it is left as it is, through settled changes
// and the exit, which says the run's save was not kept. The held folder's
// descriptor is let go at the first look after it went. Once the backup is
// removed in turn, the next settled change is written there.
TEST_F(Sram, AFileReplacingAHeldOneIsLeftAsItIs) {
  map_window();
  const std::string path = dir_.file("game.srm");
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  load("game.bin");
  ASSERT_EQ(sram_held(), 1);
  EXPECT_EQ(tvx_test::descriptors_naming(::getpid(), path), 1);
  ASSERT_EQ(::rmdir(path.c_str()), 0);
  const std::string backup(1024, '\x42');
  write_file(dir_.file("backup.srm"), backup);
  ASSERT_EQ(::rename(dir_.file("backup.srm").c_str(), path.c_str()), 0);
  testing::internal::CaptureStderr();
  for (uint32_t f = 1; f <= 300; ++f) {
    if (f % 100 == 1) ram()[f / 100] = uint8_t(f);  // three changes, each settling
    EXPECT_EQ(sram_frame_update(f), 0) << f;
  }
  sram_flush_if_dirty();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[SRAM] " + path +
                     " was left as it was (it could not be read at start); this run's battery save was not kept\n");
  EXPECT_EQ(slurp(path), backup);
  EXPECT_EQ(sram_held(), 1);
  EXPECT_EQ(tvx_test::descriptors_naming(::getpid(), path), 0);  // the folder's, let go; the backup never held

  ASSERT_EQ(std::remove(path.c_str()), 0);
  ram()[7] = 0x17;
  testing::internal::CaptureStderr();
  std::vector<uint32_t> flushed;
  for (uint32_t f = 301; f <= 400; ++f)
    if (sram_frame_update(f)) flushed.push_back(f);
  const std::string later = testing::internal::GetCapturedStderr();
  EXPECT_EQ(flushed, std::vector<uint32_t>{331}) << later;
  EXPECT_EQ(uint8_t(slurp(path)[7]), 0x17);
  EXPECT_EQ(sram_held(), 0);
}

TEST_F(Sram, ShutdownFlushesOnlyWhenDirty) {
  map_window();
  load("game.bin");
  sram_flush_if_dirty();
  EXPECT_FALSE(exists(dir_.file("game.srm")));
  ram()[2] = 3;
  run(1, 5, 0, 0);
  EXPECT_EQ(sram_dirty(), 1);
  testing::internal::CaptureStderr();
  sram_flush_if_dirty();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[SRAM] flushed 1024 bytes to " + dir_.file("game.srm") + "\n");
  EXPECT_EQ(uint8_t(slurp(dir_.file("game.srm"))[2]), 3);
}

}  // namespace
