#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host_settings.h"
#include "host/input_pads.h"
#include "launcher/bindings/settings_binds.h"
#include "platform/file_atomic.h"
#include "tests/support/text_files.h"

namespace {


PadBinding pad_of(const std::string& path, int player, int button) {
  PadBinding b{-5, -5, -5};
  settings_input_pad_get(path.c_str(), player, button, &b.kind, &b.index, &b.sign);
  return b;
}

// The 24 lines the launcher writes for a player, from the given tables.
std::string own_lines(const int32_t keys[12], const char* const pads[12]) {
  std::string s;
  for (int b = 0; b < 12; ++b) s += std::string("key.") + pad_button_name(b) + " = " + std::to_string(keys[b]) + "\n";
  for (int b = 0; b < 12; ++b) s += std::string("pad.") + pad_button_name(b) + " = " + pads[b] + "\n";
  return s;
}

constexpr int32_t kP1Keys[12] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
constexpr int32_t kP2Keys[12] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
constexpr int32_t kPadButtons[12] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};
const char* const kPadTexts[12] = {"button:11", "button:12", "button:13", "button:14", "button:1", "button:0",
                                   "button:2",  "button:6",  "button:3",  "button:9",  "button:10", "button:4"};

class SettingsBindsTest : public testing::Test {
 protected:
  void SetUp() override {
    atomic_file_test_fail_after(-1);
    char tmpl[] = "/tmp/tvx-settingsbinds-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/settings.ini";
  }
  void TearDown() override {
    atomic_file_test_fail_after(-1);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  const char* p() const { return path_.c_str(); }
  std::string dir_, path_;
};

TEST_F(SettingsBindsTest, MissingFileGivesTheDefaultTable) {
  settings_input_load(p());
  for (int b = 0; b < 12; ++b) {
    EXPECT_EQ(settings_input_key_get(p(), 0, b), kP1Keys[b]) << b;
    EXPECT_EQ(settings_input_key_get(p(), 1, b), kP2Keys[b]) << b;
    for (int pl = 0; pl < 2; ++pl) {
      PadBinding pad = pad_of(path_, pl, b);
      EXPECT_EQ(pad.kind, kPadBindButton);
      EXPECT_EQ(pad.index, kPadButtons[b]);
      EXPECT_EQ(pad.sign, 0);
    }
  }
  // Out of range reads neutral values.
  EXPECT_EQ(settings_input_key_get(p(), 2, 0), 0);
  EXPECT_EQ(settings_input_key_get(p(), 0, 12), 0);
  EXPECT_EQ(settings_input_key_get(p(), -1, 0), 0);
  PadBinding none = pad_of(path_, 0, 12);
  EXPECT_EQ(none.kind, 0);
  EXPECT_EQ(none.index, 0);
  EXPECT_EQ(none.sign, 0);
  settings_input_pad_get(p(), 0, 0, nullptr, nullptr, nullptr);  // null outputs are skipped
  EXPECT_FALSE(exists(path_));
}

TEST_F(SettingsBindsTest, WhatTheLauncherWritesTheHostReadsBack) {
  // Start from a file the host wrote, with non-default host values.
  HostSettings hs;
  host_settings_defaults_into(&hs);
  hs.window_scale = 5;
  hs.volume = 37;
  PlayerInputConfig players[kInputPlayers];
  input_config_defaults_into(players);
  players[0].deadzone = 41;
  players[1].pad_type = 1;
  players[2].key[3] = 99;
  players[3].pad[5] = PadBinding{kPadBindAxis, 3, -1};
  ASSERT_EQ(host_settings_save_from(p(), &hs, players), 1);

  settings_input_load(p());
  settings_input_key_set(p(), 0, 0, 26);
  settings_input_key_set(p(), 0, 7, 513);  // a mouse button code survives
  settings_input_key_set(p(), 1, 11, 0);   // unbound
  settings_input_pad_set(p(), 0, 4, kPadBindAxis, 2, -1);
  settings_input_pad_set(p(), 0, 5, kPadBindAxis, 1, 0);
  settings_input_pad_set(p(), 1, 0, kPadBindNone, 7, 0);
  settings_input_pad_set(p(), 1, 1, kPadBindButton, 15, -1);
  settings_input_pad_set(p(), 1, 2, 9, 3, 1);  // unknown kind is none

  HostSettings rs;
  host_settings_defaults_into(&rs);
  PlayerInputConfig back[kInputPlayers];
  input_config_defaults_into(back);
  ASSERT_EQ(host_settings_load_into(p(), &rs, back), 1);
  EXPECT_EQ(rs.window_scale, 5);
  EXPECT_EQ(rs.volume, 37);
  EXPECT_EQ(back[0].deadzone, 41);
  EXPECT_EQ(back[1].pad_type, 1);
  EXPECT_EQ(back[0].device, players[0].device);
  EXPECT_EQ(back[2].key[3], 99);
  EXPECT_EQ(back[3].pad[5].kind, kPadBindAxis);
  EXPECT_EQ(back[3].pad[5].sign, -1);

  for (int pl = 0; pl < 2; ++pl) {
    for (int b = 0; b < 12; ++b) {
      EXPECT_EQ(back[pl].key[b], settings_input_key_get(p(), pl, b)) << pl << "/" << b;
      PadBinding mine = pad_of(path_, pl, b);
      EXPECT_EQ(back[pl].pad[b].kind, mine.kind) << pl << "/" << b;
      EXPECT_EQ(back[pl].pad[b].index, mine.index) << pl << "/" << b;
      EXPECT_EQ(back[pl].pad[b].sign, mine.sign) << pl << "/" << b;
    }
  }
  EXPECT_EQ(back[0].key[7], 513);
  EXPECT_EQ(back[0].pad[4].kind, kPadBindAxis);
  EXPECT_EQ(back[0].pad[4].index, 2);
  EXPECT_EQ(back[0].pad[4].sign, -1);
  EXPECT_EQ(back[0].pad[5].sign, 1);
  EXPECT_EQ(back[1].pad[0].kind, kPadBindNone);
  EXPECT_EQ(back[1].pad[1].sign, 0);
  EXPECT_EQ(back[1].pad[2].kind, kPadBindNone);
  EXPECT_EQ(pad_of(path_, 1, 2).index, 0);

  // A fresh launcher start reads the same tables.
  settings_input_load(p());
  EXPECT_EQ(settings_input_key_get(p(), 0, 7), 513);
  EXPECT_EQ(pad_of(path_, 0, 4).sign, -1);
  EXPECT_EQ(pad_of(path_, 1, 0).kind, kPadBindNone);
}

TEST_F(SettingsBindsTest, RewritesOnlyItsOwnLinesInPlace) {
  const std::string before =
      "# header comment\r\n"
      "[video]\r\n"
      "window_scale = 3\r\n"
      "\r\n"
      "[input.p1]\r\n"
      "device = 3\r\n"
      "; a comment\r\n"
      "  key.Up=99\r\n"
      "key.Upper = 5\r\n"
      "#key.Up = 7\r\n"
      "pad.Start = axis:1:-\r\n"
      "mystery = yes\r\n"
      "\r\n"
      "\r\n"
      "[input.p2]\r\n"
      "key.Up = 3\r\n"
      "[other]\r\n"
      "key.Up = 1\r\n";
  put(path_, before);
  settings_input_load(p());
  EXPECT_EQ(settings_input_key_get(p(), 0, 0), 99);
  EXPECT_EQ(pad_of(path_, 0, 7).sign, -1);
  EXPECT_EQ(settings_input_key_get(p(), 1, 0), 3);

  settings_input_key_set(p(), 0, 1, 100);

  int32_t keys[12];
  const char* pads[12];
  for (int b = 0; b < 12; ++b) {
    keys[b] = kP1Keys[b];
    pads[b] = kPadTexts[b];
  }
  keys[0] = 99;
  keys[1] = 100;
  pads[7] = "axis:1:-";
  // Lines already there are replaced where they stand; the missing ones follow
  // the section's last non-blank line in button order.
  std::string missing;
  std::string all = own_lines(keys, pads);
  size_t at = 0;
  while (at < all.size()) {
    size_t nl = all.find('\n', at);
    std::string l = all.substr(at, nl - at);
    if (l.rfind("key.Up =", 0) != 0 && l.rfind("pad.Start =", 0) != 0) missing += l + "\n";
    at = nl + 1;
  }
  const std::string expected =
      "# header comment\n"
      "[video]\n"
      "window_scale = 3\n"
      "\n"
      "[input.p1]\n"
      "device = 3\n"
      "; a comment\n"
      "key.Up = 99\n"
      "key.Upper = 5\n"
      "#key.Up = 7\n"
      "pad.Start = axis:1:-\n"
      "mystery = yes\n" +
      missing +
      "\n"
      "\n"
      "[input.p2]\n"
      "key.Up = 3\n"
      "[other]\n"
      "key.Up = 1\n";
  EXPECT_EQ(slurp(path_), expected);
}

TEST_F(SettingsBindsTest, MissingSectionIsAppended) {
  struct Case {
    const char* before;
    const char* separator;
  };
  const Case cases[] = {
      {"[video]\nwindow_scale = 2", "\n"},    // last line not empty, no final line feed
      {"[video]\nwindow_scale = 2\n", "\n"},  // last line not empty
      {"[video]\nwindow_scale = 2\n\n", ""},  // last line already empty
      {"", ""},                               // empty file
  };
  int32_t keys[12];
  for (int b = 0; b < 12; ++b) keys[b] = kP2Keys[b];
  keys[4] = 44;
  for (const Case& c : cases) {
    put(path_, c.before);
    settings_input_load(p());
    settings_input_key_set(p(), 1, 4, 44);
    std::string base = c.before;
    if (!base.empty() && base.back() != '\n') base += '\n';
    EXPECT_EQ(slurp(path_), base + c.separator + "[input.p2]\n" + own_lines(keys, kPadTexts)) << c.before;
  }
}

TEST_F(SettingsBindsTest, MissingFileIsCreatedWithOnlyThePlayersLines) {
  settings_input_load(p());
  settings_input_pad_set(p(), 0, 0, kPadBindAxis, 1, -1);
  const char* pads[12];
  for (int b = 0; b < 12; ++b) pads[b] = kPadTexts[b];
  pads[0] = "axis:1:-";
  EXPECT_EQ(slurp(path_), "[input.p1]\n" + own_lines(kP1Keys, pads));
  EXPECT_FALSE(exists(path_ + ".tmp"));
}

TEST_F(SettingsBindsTest, EmptySectionGetsItsLinesRightAfterTheHeader) {
  put(path_, "[input.p1]\n[input.p2]\ndevice = 1\n");
  settings_input_load(p());
  settings_input_reset_player(p(), 0);
  EXPECT_EQ(slurp(path_), "[input.p1]\n" + own_lines(kP1Keys, kPadTexts) + "[input.p2]\ndevice = 1\n");
}

TEST_F(SettingsBindsTest, ResetPlayerTwoWritesItsDefaults) {
  put(path_, "[input.p2]\nkey.Up = 5\npad.Up = none\ndeadzone = 10\n");
  settings_input_load(p());
  EXPECT_EQ(settings_input_key_get(p(), 1, 0), 5);
  EXPECT_EQ(pad_of(path_, 1, 0).kind, kPadBindNone);
  settings_input_reset_player(p(), 1);
  for (int b = 0; b < 12; ++b) EXPECT_EQ(settings_input_key_get(p(), 1, b), kP2Keys[b]);
  // key.Up and pad.Up replaced in place, the rest after "deadzone".
  std::string expected = "[input.p2]\nkey.Up = 12\npad.Up = button:11\ndeadzone = 10\n";
  for (int b = 1; b < 12; ++b) expected += std::string("key.") + pad_button_name(b) + " = " + std::to_string(kP2Keys[b]) + "\n";
  for (int b = 1; b < 12; ++b) expected += std::string("pad.") + pad_button_name(b) + " = " + kPadTexts[b] + "\n";
  EXPECT_EQ(slurp(path_), expected);
}

TEST_F(SettingsBindsTest, OutOfRangeChangesAndWritesNothing) {
  settings_input_load(p());
  settings_input_key_set(p(), 2, 0, 5);
  settings_input_key_set(p(), 0, 12, 5);
  settings_input_key_set(p(), -1, 0, 5);
  settings_input_pad_set(p(), 2, 0, kPadBindButton, 1, 0);
  settings_input_pad_set(p(), 0, -1, kPadBindButton, 1, 0);
  settings_input_reset_player(p(), 2);
  EXPECT_EQ(settings_input_save_player(p(), 2), 0);
  EXPECT_FALSE(exists(path_));
  EXPECT_EQ(settings_input_key_get(p(), 0, 0), kP1Keys[0]);
}

TEST_F(SettingsBindsTest, RepeatedSectionsAndKeysAreAllUpdated) {
  // The host reads every copy, the last one winning; a stale copy would undo
  // the change.
  put(path_,
      "[input.p1]\nkey.Up = 1\nkey.Up = 2\n\n[video]\nwindow_scale = 2\n\n[input.p1]\nkey.Up = 3\npad.A = button:9\n");
  settings_input_load(p());
  EXPECT_EQ(settings_input_key_get(p(), 0, 0), 3);
  EXPECT_EQ(pad_of(path_, 0, 4).index, 9);
  settings_input_key_set(p(), 0, 0, 60);
  settings_input_pad_set(p(), 0, 4, kPadBindButton, 5, 0);
  PlayerInputConfig back[kInputPlayers];
  input_config_defaults_into(back);
  HostSettings hs;
  host_settings_defaults_into(&hs);
  ASSERT_EQ(host_settings_load_into(p(), &hs, back), 1);
  EXPECT_EQ(back[0].key[0], 60);
  EXPECT_EQ(back[0].pad[4].index, 5);
  std::string text = slurp(path_);
  EXPECT_EQ(text.find("key.Up = 1\n"), std::string::npos);
  EXPECT_EQ(text.find("key.Up = 3\n"), std::string::npos);
  EXPECT_NE(text.find("[video]\nwindow_scale = 2\n"), std::string::npos);
}

TEST_F(SettingsBindsTest, MalformedLinesReadAsTheHostReadsThem) {
  struct Case {
    const char* name;
    std::string file;
    int player, button;
    int32_t key;  // expected key
    PadBinding pad;  // expected pad source
  };
  const PadBinding up_default{kPadBindButton, 11, 0};
  const Case cases[] = {
      {"non-numeric key keeps the default", "[input.p1]\nkey.Up = abc\n", 0, 0, 82, up_default},
      {"no equals sign", "[input.p1]\nkey.Up 5\n", 0, 0, 82, up_default},
      {"negative key", "[input.p1]\nkey.Up = -7\n", 0, 0, -7, up_default},
      {"huge key saturates", "[input.p1]\nkey.Up = 99999999999999\n", 0, 0, INT32_MAX, up_default},
      {"names are case-sensitive", "[input.p1]\nkey.up = 5\nKEY.Up = 6\n", 0, 0, 82, up_default},
      {"longer name", "[input.p1]\nkey.Upper = 5\n", 0, 0, 82, up_default},
      {"header without bracket keeps the section", "[input.p1]\n[input.p2\nkey.Up = 5\n", 0, 0, 5, up_default},
      {"other section", "[input.p3]\nkey.Up = 5\n", 0, 0, 82, up_default},
      {"outside any section", "key.Up = 5\n", 0, 0, 82, up_default},
      {"axis with minus", "[input.p2]\npad.Up = axis:1:-\n", 1, 0, 12, {kPadBindAxis, 1, -1}},
      {"axis alone is positive", "[input.p2]\npad.Up = axis:1\n", 1, 0, 12, {kPadBindAxis, 1, 1}},
      {"garbage source is none", "[input.p2]\npad.Up = trigger\n", 1, 0, 12, {kPadBindNone, 0, 0}},
      {"none", "[input.p2]\npad.Up = none\n", 1, 0, 12, {kPadBindNone, 0, 0}},
      {"button without a number keeps the source", "[input.p1]\npad.Up = button:\n", 0, 0, 82, up_default},
      {"empty value", "[input.p1]\nkey.Up =\npad.Up =\n", 0, 0, 82, {kPadBindNone, 0, 0}},
      {"later line wins", "[input.p1]\nkey.Up = 5\nkey.Up = 6\n", 0, 0, 6, up_default},
      {"long comment line then a key", "[input.p1]\n#" + std::string(3000, 'x') + "\nkey.Up = 5\n", 0, 0, 5,
       up_default},
      {"bytes and NULs", std::string("[input.p1]\n\x01\xff\0key.Up = 5\n\0\0\n", 22), 0, 0, 82, up_default},
      {"carriage returns", "[input.p1]\r\nkey.Up = 5\r\npad.Up = axis:2:-\r\n", 0, 0, 5, {kPadBindAxis, 2, -1}},
  };
  for (const Case& c : cases) {
    put(path_, c.file);
    settings_input_load(p());
    EXPECT_EQ(settings_input_key_get(p(), c.player, c.button), c.key) << c.name;
    PadBinding got = pad_of(path_, c.player, c.button);
    EXPECT_EQ(got.kind, c.pad.kind) << c.name;
    EXPECT_EQ(got.index, c.pad.index) << c.name;
    EXPECT_EQ(got.sign, c.pad.sign) << c.name;
    // Whatever the file held, a rewrite keeps it readable and keeps the value.
    ASSERT_EQ(settings_input_save_player(p(), c.player), 1) << c.name;
    settings_input_load(p());
    EXPECT_EQ(settings_input_key_get(p(), c.player, c.button), c.key) << c.name;
    EXPECT_EQ(pad_of(path_, c.player, c.button).kind, c.pad.kind) << c.name;
  }
}

TEST_F(SettingsBindsTest, LongForeignLinesSurviveWhole) {
  const std::string longline = "note = " + std::string(2000, 'y');
  put(path_, "[input.p1]\n" + longline + "\nkey.Up = 5\n");
  settings_input_load(p());
  settings_input_key_set(p(), 0, 0, 6);
  std::string text = slurp(path_);
  EXPECT_EQ(text.rfind("[input.p1]\n" + longline + "\nkey.Up = 6\n", 0), 0u);
}

TEST_F(SettingsBindsTest, UnreadableOrOversizedFileIsNeverReplaced) {
  // A directory where the file should be cannot be read: nothing is written.
  ASSERT_EQ(::mkdir(path_.c_str(), 0700), 0);
  settings_input_load(p());
  EXPECT_EQ(settings_input_save_player(p(), 0), 0);
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ASSERT_EQ(::rmdir(path_.c_str()), 0);
  EXPECT_EQ(atomic_file_is_kept(p()), 0);  // nothing there: the hold ended

  std::string big = "[input.p1]\nkey.Up = 5\n" + std::string(size_t(kSettingsInputMaxFileBytes), '#') + "\n";
  put(path_, big);
  testing::internal::CaptureStderr();
  settings_input_load(p());
  settings_input_key_set(p(), 0, 0, 9);
  const std::string err = testing::internal::GetCapturedStderr();
  // Refused at open, with the path, before a byte of it is read.
  EXPECT_NE(err.find("cannot open settings file " + path_ + ": larger than 1048576 bytes\n"), std::string::npos)
      << err;
  EXPECT_EQ(settings_input_key_get(p(), 0, 0), 9);
  EXPECT_EQ(slurp(path_), big);
}

// A settings file that cannot be read is named once a run, however often the
// bindings change: kept when the bindings are read, or at the first rewrite
// when it became unreadable later, and never read or named again.
TEST_F(SettingsBindsTest, AnUnreadableFileIsNamedOnceAcrossRebinds) {
  struct Case {
    const char* name;
    bool unreadable_at_load;
  } cases[] = {{"over the cap when the bindings are read", true}, {"a folder put in its place later", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    atomic_file_keep_reset();
    std::system(("rm -rf '" + path_ + "'").c_str());
    const std::string big = "[input.p1]\nkey.Up = 5\n" + std::string(size_t(2) << 20, '#') + "\n";
    put(path_, c.unreadable_at_load ? big : "[input.p1]\nkey.Up = 5\n");
    testing::internal::CaptureStderr();
    settings_input_load(p());
    const std::string at_load = testing::internal::GetCapturedStderr();
    if (!c.unreadable_at_load) {
      ASSERT_EQ(std::remove(p()), 0);
      ASSERT_EQ(::mkdir(p(), 0700), 0);
    }
    testing::internal::CaptureStderr();
    for (int i = 0; i < 20; ++i) settings_input_key_set(p(), i % 2, 0, 40 + i);
    const std::string at_saves = testing::internal::GetCapturedStderr();
    const std::string all = at_load + at_saves;
    size_t naming = 0;
    for (size_t at = 0; (at = all.find(path_, at)) != std::string::npos; at += path_.size()) ++naming;
    if (c.unreadable_at_load) {
      // The reader's refusal and the kept notice, at load only.
      EXPECT_EQ(naming, 2u) << all;
      EXPECT_EQ(at_saves, "");
      EXPECT_EQ(slurp(path_), big);
    } else {
      EXPECT_EQ(at_load, "");
      EXPECT_EQ(at_saves, "cannot open settings file " + path_ + ": a directory, not a file\n");
      struct stat st {};
      ASSERT_EQ(::stat(p(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
    EXPECT_EQ(settings_input_key_get(p(), 0, 0), 58);
    EXPECT_EQ(settings_input_key_get(p(), 1, 0), 59);
  }
  std::system(("rm -rf '" + path_ + "'").c_str());
}

TEST_F(SettingsBindsTest, FailedWriteKeepsTheOldFileAndTheNewValueInMemory) {
  const std::string before = "[input.p1]\nkey.Up = 5\n";
  put(path_, before);
  settings_input_load(p());
  atomic_file_test_fail_after(10);
  settings_input_key_set(p(), 0, 0, 77);
  atomic_file_test_fail_after(-1);
  EXPECT_EQ(slurp(path_), before);
  EXPECT_FALSE(exists(path_ + ".tmp"));
  EXPECT_EQ(settings_input_key_get(p(), 0, 0), 77);
}

}  // namespace
