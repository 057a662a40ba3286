// Memory cards, the battery save's import and clear, and password saves, on
// models built from fixture descriptors with their files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/launcher_memcard.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pages.h"
#include "launcher/launcher_password.h"
#include "launcher/launcher_save_page.h"
#include "launcher/launcher_sram.h"
#include "platform/file_atomic.h"
#include "tests/support/launcher_models.h"
#include "tests/support/text_files.h"

namespace {

class Saves : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tvx_saves_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    d_ = tvx_test::launcher_product();
  }
  void TearDown() override {
    atomic_file_test_fail_after(-1);
    const std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
  }
  // A descriptor whose password lives in a record file.
  std::unique_ptr<LauncherModel> record_model(int32_t file_size, int32_t offset) {
    record_ = dir_ + "/progress.sav";
    d_.password_fields[2] = record_.c_str();
    d_.password_counts[0] = file_size;
    d_.password_counts[1] = offset;
    return tvx_test::launcher_build(d_);
  }
  std::string dir_, record_, save_;
  ProductDescriptor d_;
};

// ---- Password saves ----

TEST_F(Saves, PasswordTextsStoredAndShownHyphenatedAfterReload) {
  for (const char* typed : {"1234-5678-1234", "1234 5678 1234", " 1234\t5678-1234\r\n"}) {
    SCOPED_TRACE(typed);
    std::remove((dir_ + "/progress.sav").c_str());
    auto m = record_model(0, 0);
    EXPECT_STREQ(m->password_text, "");
    launcher_password_store(m.get(), typed);
    EXPECT_STREQ(m->password_text, "1234-5678-1234");
    auto again = tvx_test::launcher_build(d_);  // the model build reads it back
    EXPECT_STREQ(again->password_text, "1234-5678-1234");
  }
}

TEST_F(Saves, RejectedPasswordKeepsTheOldOne) {
  auto m = record_model(0, 0);
  launcher_password_store(m.get(), "8765-4321-8765");
  const std::string before = slurp(record_);
  ASSERT_EQ(before.size(), 2048u);
  const char* rejected[] = {"1234-5678-1230", "1234-5678-1239", "1234-5678-123a", "1234-5678-123",
                            "1234-5678-12345", "", "1234_5678_1234"};
  for (const char* typed : rejected) {
    SCOPED_TRACE(typed);
    launcher_password_store(m.get(), typed);
    EXPECT_STREQ(m->password_text, "8765-4321-8765");
    EXPECT_EQ(slurp(record_), before);
  }
  launcher_password_store(m.get(), nullptr);
  EXPECT_EQ(slurp(record_), before);
}

TEST_F(Saves, RecordAtOffset4000MakesA4022ByteFileZeroApartFromTheRecord) {
  auto m = record_model(0, 4000);
  launcher_password_store(m.get(), "1111 2222 3333");
  const std::string file = slurp(record_);
  ASSERT_EQ(file.size(), 4022u);
  for (size_t i = 0; i < 4000; ++i) ASSERT_EQ(file[i], '\0') << i;
  EXPECT_EQ(file.substr(4000, 8), std::string("ZOLPASS\0", 8));
  EXPECT_EQ(file[4008], 1);
  EXPECT_EQ(file.substr(4009, 12), std::string("\1\1\1\1\2\2\2\2\3\3\3\3", 12));
  EXPECT_STREQ(m->password_text, "1111-2222-3333");
}

TEST_F(Saves, ShortRecordFileGrowsTo2048KeepingItsBytes) {
  std::string old(100, '\0');
  for (size_t i = 0; i < old.size(); ++i) old[i] = char(0x40 + i % 50);
  auto m = record_model(0, 0);
  put(record_, old);
  launcher_password_store(m.get(), "1234-5678-1234");
  const std::string file = slurp(record_);
  ASSERT_EQ(file.size(), 2048u);
  EXPECT_EQ(file.substr(22, 78), old.substr(22));
  EXPECT_EQ(file.substr(100), std::string(1948, '\0'));
}

TEST_F(Saves, CheckByteOfTheRecord) {
  uint8_t digits[kPasswordDigits] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4};
  uint8_t rec[kPasswordRecordSize];
  password_record_encode(digits, rec);
  uint8_t c = 90;
  for (uint8_t d : digits) c = uint8_t(c * 33 ^ d);
  EXPECT_EQ(rec[21], c);

  // A bad check byte, a bad digit or a short file: "(Not set)".
  struct Case {
    const char* name;
    int at;
    uint8_t value;
    size_t keep;
  } cases[] = {{"check byte", 21, uint8_t(c ^ 1), 22}, {"digit 9", 12, 9, 22}, {"version", 8, 2, 22},
               {"short", 0, 'Z', 21}};
  auto m = record_model(0, 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::string file(reinterpret_cast<const char*>(rec), sizeof rec);
    file[size_t(k.at)] = char(k.value);
    put(record_, file.substr(0, k.keep));
    launcher_password_load(m.get());
    EXPECT_STREQ(m->password_text, "");
  }
  put(record_, std::string(reinterpret_cast<const char*>(rec), sizeof rec));
  launcher_password_load(m.get());
  EXPECT_STREQ(m->password_text, "1234-5678-1234");
}

TEST_F(Saves, RecordFileOverTheLimitIsLeftAlone) {
  auto m = record_model(0, 0);
  put(record_, "x");
  ASSERT_EQ(truncate(record_.c_str(), kPasswordFileLimit + 1), 0);
  launcher_password_store(m.get(), "1234-5678-1234");
  struct stat st;
  ASSERT_EQ(stat(record_.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kPasswordFileLimit + 1);
  EXPECT_EQ(slurp(record_).substr(0, 1), "x");
}

TEST_F(Saves, TextPasswordFileFirstLine) {
  const std::string text = dir_ + "/password.txt";
  d_.password_fields[0] = text.c_str();
  put(text, "ABCD-EFGH\r\nsecond line\n");
  auto m = tvx_test::launcher_build(d_);
  EXPECT_STREQ(m->password_text, "ABCD-EFGH");
  launcher_password_store(m.get(), "new words");
  EXPECT_EQ(slurp(text), "new words\n");
  EXPECT_STREQ(m->password_text, "new words");
  // No folder to write in: the old password stays.
  const std::string nowhere = dir_ + "/missing/password.txt";
  d_.password_fields[0] = nowhere.c_str();
  auto lost = tvx_test::launcher_build(d_);
  launcher_password_store(lost.get(), "1");
  EXPECT_FALSE(exists(nowhere));
  EXPECT_STREQ(lost->password_text, "");
}

// ---- Memory cards ----

TEST_F(Saves, BlankCardImage) {
  const std::string card = dir_ + "/card.mcd";
  ASSERT_EQ(memcard_write_blank(card.c_str()), 0);
  const std::string img = slurp(card);
  ASSERT_EQ(img.size(), 131072u);
  auto b = [&](size_t i) { return uint8_t(img[i]); };
  EXPECT_EQ(b(0), 0x4D);
  EXPECT_EQ(b(1), 0x43);
  EXPECT_EQ(b(0x7F), 0x0E);
  for (int f = 1; f <= 15; ++f) {
    const size_t at = size_t(f) * 128;
    EXPECT_EQ(b(at), 0xA0);
    EXPECT_EQ(b(at + 8), 0xFF);
    EXPECT_EQ(b(at + 9), 0xFF);
    EXPECT_EQ(b(at + 127), 0xA0) << f;
  }
  for (int f = 0; f < 20; ++f) {
    const size_t at = 0x800 + size_t(f) * 128;
    EXPECT_EQ(img.substr(at, 4), "\xFF\xFF\xFF\xFF");
    EXPECT_EQ(b(at + 127), 0x00) << f;
  }
  EXPECT_EQ(img.substr(0x1200, 0x1F80 - 0x1200), std::string(0x1F80 - 0x1200, '\0'));
  EXPECT_EQ(img.substr(0x1F80, 128), img.substr(0, 128));
  EXPECT_EQ(img.substr(0x2000), std::string(131072 - 0x2000, '\xFF'));
  EXPECT_EQ(memcard_write_blank(""), -1);
  EXPECT_EQ(memcard_write_blank(nullptr), -1);
  EXPECT_EQ(memcard_write_blank((dir_ + "/no/such/card.mcd").c_str()), -1);
}

int g_probe_calls = 0;
int probe_unreadable(const char*, int32_t*) {
  ++g_probe_calls;
  return 0;
}

TEST_F(Saves, BlocksWithoutProbeAndOfANewCard) {
  d_.platform_title = "ORBIS DISC";
  auto m = tvx_test::launcher_build(d_);
  ASSERT_EQ(m->profile->save_kind, 2);
  EXPECT_EQ(launcher_memcard_blocks(m.get(), 0), 37);
  EXPECT_EQ(launcher_memcard_used_count(m.get(), 0), 3);
  EXPECT_EQ(launcher_memcard_blocks(m.get(), 1), 9);
  EXPECT_EQ(launcher_memcard_used_count(m.get(), 1), 2);
  EXPECT_EQ(launcher_memcard_blocks(m.get(), 2), 0);
  EXPECT_EQ(launcher_memcard_blocks(nullptr, 0), 0);

  const std::string card = dir_ + "/new.mcd";
  launcher_create_memcard(m.get(), 1, card.c_str());
  EXPECT_STREQ(m->settings.memcard_path[1], card.c_str());
  EXPECT_EQ(launcher_memcard_used_count(m.get(), 1), 0);
  EXPECT_EQ(slurp(card).size(), kMemcardImageSize);
  // Choosing another file forgets that the card was made here.
  launcher_set_memcard_path(m.get(), 1, "/cards/other.mcr");
  EXPECT_EQ(launcher_memcard_used_count(m.get(), 1), 2);
  launcher_set_memcard_path(m.get(), 1, nullptr);
  EXPECT_STREQ(m->settings.memcard_path[1], "");

  // A card that cannot be written leaves the slot as it was.
  launcher_set_memcard_path(m.get(), 0, "/cards/kept.mcd");
  launcher_create_memcard(m.get(), 0, (dir_ + "/no/such/card.mcd").c_str());
  EXPECT_STREQ(m->settings.memcard_path[0], "/cards/kept.mcd");
  EXPECT_EQ(launcher_memcard_used_count(m.get(), 0), 3);

  // With a probe that cannot read the card: no blocks rather than a sample.
  d_.memcard_probe = reinterpret_cast<DescriptorFn>(probe_unreadable);
  auto probed = tvx_test::launcher_build(d_);
  launcher_set_memcard_path(probed.get(), 0, "/cards/a.mcd");
  EXPECT_GT(g_probe_calls, 0);
  EXPECT_EQ(launcher_memcard_blocks(probed.get(), 0), 0);
}

TEST_F(Saves, ToggleFlipsTheSlot) {
  auto m = tvx_test::launcher_build(d_);
  EXPECT_EQ(m->settings.memcard_flag[0], 1);  // the build turns a non-negative flag on
  launcher_toggle_memcard(m.get(), 0);
  EXPECT_EQ(m->settings.memcard_flag[0], 0);
  launcher_toggle_memcard(m.get(), 0);
  EXPECT_EQ(m->settings.memcard_flag[0], 1);
  m->settings.memcard_flag[1] = 5;
  launcher_toggle_memcard(m.get(), 1);
  EXPECT_EQ(m->settings.memcard_flag[1], 0);
  launcher_toggle_memcard(m.get(), 2);  // ignored
}

TEST(SavePage, CardColumns) {
  struct Case {
    float width;
    int columns;
    float column_width;
  } cases[] = {{500.0f, 1, 300.0f}, {700.0f, 2, 300.0f}, {608.0f, 2, 300.0f}, {607.0f, 1, 300.0f},
               {250.0f, 1, 250.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    float w = 0.0f;
    EXPECT_EQ(save_page_columns(8.0f, c.width, &w), c.columns);
    EXPECT_EQ(w, c.column_width);
  }
}

// ---- Battery save ----

class Battery : public Saves {
 protected:
  void SetUp() override {
    Saves::SetUp();
    save_ = dir_ + "/game.srm";
    d_.battery_save_path = save_.c_str();
    m_ = tvx_test::launcher_build(d_);
  }
  std::unique_ptr<LauncherModel> m_;
};

// This product's own descriptor has no battery-save path: the save page and
// the game card's save rows stay hidden.
TEST_F(Battery, SavePageOnlyWithABatterySavePath) {
  EXPECT_EQ(page_save_visible(m_.get()), 1);
  auto plain = tvx_test::launcher_build(tvx_test::launcher_product());
  EXPECT_EQ(page_save_visible(plain.get()), 0);
  EXPECT_EQ(launcher_sram_path(plain.get()), nullptr);
  EXPECT_FALSE(launcher_password_offered(plain.get()));
}

TEST_F(Battery, ImportKeepsABackupOfTheOldSave) {
  const std::string source = dir_ + "/other.sav";
  put(save_, "old save");
  put(save_ + ".bak", "older backup");
  put(source, "imported");
  launcher_import_sram(m_.get(), source.c_str());
  EXPECT_EQ(slurp(save_ + ".bak"), "old save");
  EXPECT_EQ(slurp(save_), "imported");
  EXPECT_EQ(slurp(source), "imported");

  // No save yet: the import makes one and no backup is touched.
  std::remove(save_.c_str());
  put(source, "second");
  launcher_import_sram(m_.get(), source.c_str());
  EXPECT_EQ(slurp(save_), "second");
  EXPECT_EQ(slurp(save_ + ".bak"), "old save");

  // Whatever stands at "<save>.tmp" is not in the way of the temporary file.
  ASSERT_EQ(mkdir((save_ + ".tmp").c_str(), 0755), 0);
  put(source, "third");
  launcher_import_sram(m_.get(), source.c_str());
  EXPECT_EQ(slurp(save_), "third");
  EXPECT_EQ(slurp(save_ + ".bak"), "second");
}

// What no battery RAM can be is refused at once, before anything is
// written, with one line naming the file and why: a device that never ends,
// a FIFO nobody writes, a sparse file of 6 GiB, a folder, a file one byte
// over what a cartridge maps, an empty file, no file at all. The largest
// that fits is taken.
TEST_F(Battery, ImportRefusesWhatNoBatteryRamCanBe) {
  put(save_, "old save");
  put(save_ + ".bak", "older backup");
  const std::string fifo = dir_ + "/pipe.srm", huge = dir_ + "/huge.srm", folder = dir_ + "/folder.srm",
                    over = dir_ + "/over.srm", empty = dir_ + "/empty.srm", missing = dir_ + "/missing.srm";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  put(huge, "");
  ASSERT_EQ(::truncate(huge.c_str(), off_t(6) << 30), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  put(over, std::string(kLauncherSramMaxBytes + 1, 'o'));
  put(empty, "");
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {"/dev/zero", "a device, not a regular file"},
      {fifo, "a FIFO, not a regular file"},
      {huge, "larger than 16384 bytes"},
      {folder, "a directory, not a file"},
      {over, "larger than 16384 bytes"},
      {empty, "empty, and no battery RAM is 0 bytes"},
      {missing, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    launcher_import_sram(m_.get(), c.path.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    // A hang guard with room for a loaded machine; the refusal itself is at once.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(err, "cannot open battery save to import " + c.path + ": " + c.reason + "\n");
    EXPECT_EQ(slurp(save_), "old save");
    EXPECT_EQ(slurp(save_ + ".bak"), "older backup");
    EXPECT_EQ(std::system(("test -z \"$(ls '" + dir_ + "' | grep tmp)\"").c_str()), 0);
  }
  const std::string largest = std::string(kLauncherSramMaxBytes, 'L');
  put(over, largest);
  launcher_import_sram(m_.get(), over.c_str());
  EXPECT_EQ(slurp(save_), largest);
  EXPECT_EQ(slurp(save_ + ".bak"), "old save");
}

TEST_F(Battery, FailedImportLeavesTheSave) {
  const std::string source = dir_ + "/other.sav";
  put(save_, "old save");
  put(source, std::string(12000, 'n'));
  // The backup goes through; the copy of the source fails part-way, said
  // on one line with the file and the reason.
  atomic_file_test_fail_after(long(std::string("old save").size()) + 100);
  testing::internal::CaptureStderr();
  launcher_import_sram(m_.get(), source.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "could not write battery save " + save_ + ": No space left on device\n");
  atomic_file_test_fail_after(-1);
  EXPECT_EQ(slurp(save_), "old save");
  EXPECT_EQ(slurp(save_ + ".bak"), "old save");

  // A source that is not there changes nothing at all.
  std::remove((save_ + ".bak").c_str());
  launcher_import_sram(m_.get(), (dir_ + "/missing.srm").c_str());
  EXPECT_EQ(slurp(save_), "old save");
  EXPECT_FALSE(exists(save_ + ".bak"));
  // Neither does an empty source or a model without a battery-save path.
  launcher_import_sram(m_.get(), "");
  auto none = tvx_test::launcher_build(tvx_test::launcher_product());
  launcher_import_sram(none.get(), source.c_str());
  launcher_clear_sram(none.get());
  EXPECT_EQ(slurp(save_), "old save");
  // No file is left behind by the failed copy.
  EXPECT_EQ(std::system(("test -z \"$(ls '" + dir_ + "' | grep tmp)\"").c_str()), 0);

  // A save kept behind a link into a folder that is gone: one line names
  // the link, its target and the reason.
  std::remove(save_.c_str());
  const std::string target = dir_ + "/gone/game.srm";
  ASSERT_EQ(::symlink(target.c_str(), save_.c_str()), 0);
  testing::internal::CaptureStderr();
  launcher_import_sram(m_.get(), source.c_str());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(save_ + " (-> " + target + "): No such file or directory\n"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_FALSE(exists(dir_ + "/gone"));
}

// A save left empty (by an older import) holds nothing: the backup it would
// replace may be the player's last copy, and stays.
TEST_F(Battery, AnEmptySaveNeverReplacesItsBackup) {
  const std::string source = dir_ + "/other.sav";
  put(source, "imported");
  put(save_, "");
  put(save_ + ".bak", "player's save");
  launcher_import_sram(m_.get(), source.c_str());
  EXPECT_EQ(slurp(save_), "imported");
  EXPECT_EQ(slurp(save_ + ".bak"), "player's save");
  put(save_, "");
  launcher_clear_sram(m_.get());
  EXPECT_FALSE(exists(save_));
  EXPECT_EQ(slurp(save_ + ".bak"), "player's save");
}

TEST_F(Battery, ClearingTwiceKeepsTheFirstBackup) {
  put(save_, "first");
  EXPECT_TRUE(launcher_sram_exists(m_.get()));
  launcher_clear_sram(m_.get());
  EXPECT_FALSE(exists(save_));
  EXPECT_FALSE(launcher_sram_exists(m_.get()));
  EXPECT_EQ(slurp(save_ + ".bak"), "first");
  launcher_clear_sram(m_.get());
  EXPECT_EQ(slurp(save_ + ".bak"), "first");
}

TEST_F(Battery, ClearWithoutABackupKeepsTheSave) {
  put(save_, "keep me");
  atomic_file_test_fail_after(2);
  launcher_clear_sram(m_.get());
  atomic_file_test_fail_after(-1);
  EXPECT_EQ(slurp(save_), "keep me");
  EXPECT_FALSE(exists(save_ + ".bak"));
}

}  // namespace
