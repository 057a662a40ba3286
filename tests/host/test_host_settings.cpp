/*
 * Exercises the launcher's settings file: loading, saving, default values, clamping of hand-edited
 * input, and behaviour on cut, garbled or unwritable files. Most tests write INI text into a
 * temporary folder, load it over a settings struct and a per-player input array that start at
 * their defaults, then look at single fields or compare whole structs. Later tests cover the
 * one-line ROM path file, the INI trimmer, the hand-over of the view mode, and the function table
 * behind the launcher's mod page. The registered view mod and the module's own settings instances
 * are global state, so tests that touch them put them back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "host/host_settings.h"
#include "host/host_settings_mods.h"
#include "host/input_pads.h"
#include "host/rewind.h"
#include "host_test_util.h"
#include "platform/file_atomic.h"

namespace {

using host_test::slurp;
using host_test::TempDir;
using host_test::write_file;

// Mode callback for tests that need a view mod but do not care which mode is handed over.
int accept_mode(const char*) { return 1; }
// Two choices in four slots, the rest null. The position of a name is the number kept in
// ws_aspect, so here 0 means "fit" and 1 means "stage"; several tests below depend on that order.
const HostViewModOptions kMazeOptions{
    "Full maze view",
    "Shows every maze in full.",
    "Canvas",
    "All mazes or per maze.",
    2,
    {"fit", "stage", nullptr, nullptr},
    {"All mazes (fixed height)", "Per maze", nullptr, nullptr}};
const HostViewMod kMazeView{accept_mode, &kMazeOptions};

// Gives each test its own folder plus a settings struct and input array at their defaults, with no
// view mod registered, so the aspect names are the built-in ones until a test registers its own.
class HostSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    view_mod_register(nullptr);
    host_settings_defaults_into(&s_);
    input_config_defaults_into(p_);
  }
  // Both calls undo process-wide state. A view mod left registered would change which aspect names
  // later tests accept, and a failure trigger left armed would break their saves; doing it here
  // also covers a test that stops early on an ASSERT.
  void TearDown() override {
    view_mod_register(nullptr);
    atomic_file_test_fail_after(-1);
  }
  // Loads over whatever s_ and p_ hold at that moment and does not reset them first, so a key
  // absent from the text keeps its earlier value. A test that calls this repeatedly must restore
  // the defaults itself when leftovers would matter.
  int load(const std::string& text) {
    write_file(dir_.file("settings.ini"), text);
    return host_settings_load_into(dir_.file("settings.ini").c_str(), &s_, p_);
  }
  TempDir dir_;
  HostSettings s_;
  PlayerInputConfig p_[kInputPlayers];
};

// Compares raw bytes, so a newly added field is covered without touching this code. Padding would
// be compared too, which is why callers must start from fully determined memory.
bool same(const HostSettings& a, const HostSettings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same(const PlayerInputConfig* a, const PlayerInputConfig* b) {
  return std::memcmp(a, b, sizeof(PlayerInputConfig) * kInputPlayers) == 0;
}

// Saves values chosen to differ between fields and players, loads them into the fixture's default
// structs, and compares everything at once. A field the writer or reader forgets would come back
// as its default and fail the comparison.
TEST_F(HostSettingsTest, RoundTripKeepsEveryField) {
  view_mod_register(&kMazeView);
  HostSettings s{5, 2, 1, 1, 12, 1, 1, 73, 1, 0, 150, 9};
  PlayerInputConfig p[kInputPlayers];
  // The loop below assigns fields one by one, so clearing the array first gives any byte it does
  // not reach a known value for the memcmp in same().
  std::memset(p, 0, sizeof p);
  for (int i = 0; i < kInputPlayers; ++i) {
    p[i].device = uint32_t(i);
    p[i].pad_type = i & 1;
    p[i].deadzone = 10 * i + 3;
    for (int b = 0; b < kPadButtonCount; ++b) {
      p[i].key[b] = 4 + i * 12 + b;
      // Cycles through the four binding forms, shifted by one for each player. Player 1 with
      // button 2 gives (1 + 2) % 4 = 3, an unbound entry, while player 0 with button 2 gives a
      // positive axis.
      switch ((i + b) % 4) {
        case 0: p[i].pad[b] = PadBinding{kPadBindButton, b, 0}; break;
        case 1: p[i].pad[b] = PadBinding{kPadBindAxis, b % 6, -1}; break;
        case 2: p[i].pad[b] = PadBinding{kPadBindAxis, b % 6, 1}; break;
        default: p[i].pad[b] = PadBinding{kPadBindNone, 0, 0}; break;
      }
    }
  }
  std::string path = dir_.file("settings.ini");
  ASSERT_EQ(host_settings_save_from(path.c_str(), &s, p), 1);
  // The file holds the aspect's name, not its number: ws_aspect 1 is written as "stage" because
  // kMazeView is registered. Loading has to happen with the same mod registered for the name to
  // map back to 1.
  EXPECT_EQ(slurp(path).find("aspect = stage\n") != std::string::npos, true);
  ASSERT_EQ(host_settings_load_into(path.c_str(), &s_, p_), 1);
  EXPECT_TRUE(same(s, s_));
  EXPECT_TRUE(same(p, p_));
}

// Pins the exact bytes written for default settings: section order, spacing and the trailing
// comments. Any change to the writer's layout or to a default value shows up here and needs the
// expected text changed with it.
TEST_F(HostSettingsTest, WrittenLayout) {
  std::string path = dir_.file("settings.ini");
  ASSERT_EQ(host_settings_save_from(path.c_str(), &s_, p_), 1);
  std::string text = slurp(path);
  const char* head =
      "# zuvotralvenox launcher settings. Edited by the launcher;\n"
      "# hand-editable. SDL scancodes are numeric (see SDL_scancode.h).\n"
      "\n"
      "[video]\nwindow_scale = 2\nfullscreen = 0\nlinear_filter = 0\nwidescreen = 0\nwidescreen_cells = 8\n\n"
      "[audio]\nvolume = 100\n\n"
      "[launcher]\nskip_launcher = 0\n\n"
      "[rewind]\nenabled = 1\ndepth = 60\ninterval = 6\n\n"
      "[mods.widescreen]\nenabled = 0\naspect = fit\n\n"
      "[input.p1]\n"
      "device = 3        ; 0 none, 1 keyboard, 2 gamepad, 3 both\n"
      "pad_type = 0      ; 0 = 3-button, 1 = 6-button\n"
      "deadzone = 25\n"
      "key.Up = 82\n";
  EXPECT_EQ(text.substr(0, std::strlen(head)), head);
  // Shows the order inside a player's section, with the key rows first and the pad rows after
  // them, and one blank line before the next section.
  EXPECT_NE(text.find("key.Mode = 42\npad.Up = button:11\n"), std::string::npos);
  EXPECT_NE(text.find("pad.Mode = button:4\n\n[input.p2]\n"), std::string::npos);
  // The expected ending is 21 characters long: 19 for the binding and two line ends. The last
  // section is therefore followed by a blank line as well.
  EXPECT_EQ(text.substr(text.size() - 21), "pad.Mode = button:4\n\n");
}

// Feeds irregular but readable text: missing or extra spaces, CRLF, trailing words and comments,
// unknown keys and unknown sections. Unknown names are skipped without failing the load.
TEST_F(HostSettingsTest, ValuesReadAsTheFileFormatSays) {
  ASSERT_EQ(load("window_scale = 4\n"  // before any section: ignored
                 "[video]\n"
                 "  fullscreen = 7  \r\n"
                 "linear_filter=1\n"
                 "[mods.widescreen]\n"
                 "enabled = 2\n"
                 "[rewind]\n"
                 "enabled = 2\n"
                 "depth = 120 snapshots\n"
                 "[input.p2]\n"
                 "device = 2        ; comment\n"
                 "key.Nothing = 5\n"
                 "key.Start = 44\n"
                 "pad.Up = axis:1:-\n"
                 "pad.Down = axis:1\n"
                 "pad.Left = hat\n"
                 "[somewhere]\n"
                 "volume = 3\n"),
            1);
  EXPECT_EQ(s_.window_scale, 2);
  // 7 is cut down to 2, the top of the range for this field, which has three states rather than
  // two.
  EXPECT_EQ(s_.fullscreen, 2);
  EXPECT_EQ(s_.linear_filter, 1);
  // The two "enabled" keys treat 2 differently: the widescreen mod is on only for the value 1,
  // while rewind takes 2 as on.
  EXPECT_EQ(s_.ws_mod_enabled, 0);
  EXPECT_EQ(s_.rewind_enabled, 1);
  // Reading a number stops at the first character that does not belong to it, so "120 snapshots"
  // gives 120.
  EXPECT_EQ(s_.rewind_depth, 120);
  EXPECT_EQ(s_.volume, 100);
  EXPECT_EQ(p_[1].device, 2u);
  EXPECT_EQ(p_[1].key[7], 44);
  EXPECT_EQ(p_[1].pad[0].kind, kPadBindAxis);
  EXPECT_EQ(p_[1].pad[0].index, 1);
  EXPECT_EQ(p_[1].pad[0].sign, -1);
  EXPECT_EQ(p_[1].pad[1].kind, kPadBindAxis);
  // An axis binding written without a sign counts as the positive direction.
  EXPECT_EQ(p_[1].pad[1].sign, 1);
  // An unrecognised binding form clears the entry to unbound; it does not keep the default button.
  EXPECT_EQ(p_[1].pad[2].kind, kPadBindNone);
  EXPECT_EQ(p_[1].pad[2].index, 0);

  // Loads over the results above, where these three fields held 2, 0 and 1, so each expectation
  // needs a real change from the new text.
  ASSERT_EQ(load("[video]\nfullscreen = -1\n[mods.widescreen]\nenabled = 1\n[rewind]\nenabled = 0\n"), 1);
  EXPECT_EQ(s_.fullscreen, 0);
  EXPECT_EQ(s_.ws_mod_enabled, 1);
  EXPECT_EQ(s_.rewind_enabled, 0);
}

TEST_F(HostSettingsTest, WindowScaleIsClamped) {
  struct Case {
    const char* value;
    int32_t want;
  } cases[] = {{"0", 1}, {"-3", 1}, {"1", 1}, {"8", 8}, {"9", 8}, {"99999999999999", 8}, {"6", 6}};
  for (const auto& c : cases) {
    // Starts from 2 because no case expects 2: a value that was ignored instead of clamped would
    // be noticed. The fourteen-digit case also shows that a number too large for 32 bits ends at
    // the upper limit and does not wrap.
    s_.window_scale = 2;
    ASSERT_EQ(load(std::string("[video]\nwindow_scale = ") + c.value + "\n"), 1);
    EXPECT_EQ(s_.window_scale, c.want) << c.value;
  }
}

// A hand-edited value outside its range loads as the nearest end of it, so
// the launcher and the menus never show "1000%".
TEST_F(HostSettingsTest, ValuesOutsideTheirRangesAreClamped) {
  struct Case {
    const char* text;
    // A pointer to member lets one table cover different fields; the loop reads the chosen one
    // with s_.*c.field.
    int32_t HostSettings::*field;
    int32_t want;
  } cases[] = {
      {"[audio]\nvolume = 1000\n", &HostSettings::volume, 100},
      {"[audio]\nvolume = -5\n", &HostSettings::volume, 0},
      {"[audio]\nvolume = 55\n", &HostSettings::volume, 55},
      {"[rewind]\ndepth = 100000\n", &HostSettings::rewind_depth, kRewindDepthMax},
      {"[rewind]\ndepth = 1\n", &HostSettings::rewind_depth, kRewindDepthMin},
      {"[rewind]\ninterval = 0\n", &HostSettings::rewind_interval, kRewindIntervalMin},
      {"[rewind]\ninterval = 999\n", &HostSettings::rewind_interval, kRewindIntervalMax},
      {"[video]\nlinear_filter = 5\n", &HostSettings::linear_filter, 1},
      {"[video]\nwidescreen = -1\n", &HostSettings::widescreen, 0},
      {"[launcher]\nskip_launcher = 9\n", &HostSettings::skip_launcher, 1},
  };
  for (const Case& c : cases) {
    // Without this reset a clamped value from the previous case would still be in the struct,
    // since load() only overwrites the keys in its text.
    host_settings_defaults_into(&s_);
    ASSERT_EQ(load(c.text), 1);
    EXPECT_EQ(s_.*c.field, c.want) << c.text;
  }
  ASSERT_EQ(load("[input.p1]\ndeadzone = 250\npad_type = 7\n[input.p2]\ndeadzone = -1\npad_type = -2\n"), 1);
  EXPECT_EQ(p_[0].deadzone, 100);
  EXPECT_EQ(p_[0].pad_type, 1);
  EXPECT_EQ(p_[1].deadzone, 0);
  EXPECT_EQ(p_[1].pad_type, 0);
}

// The same number stands for different names depending on the registered mod: 3 is "32:9" in the
// built-in list of four, while the maze mod has only 0 and 1.
TEST_F(HostSettingsTest, AspectNamesFollowTheRegisteredViewMod) {
  ASSERT_EQ(load("[mods.widescreen]\naspect = adaptive\n"), 1);
  EXPECT_EQ(s_.ws_aspect, 0);
  ASSERT_EQ(load("[mods.widescreen]\naspect = 32:9\n"), 1);
  EXPECT_EQ(s_.ws_aspect, 3);
  view_mod_register(&kMazeView);
  EXPECT_EQ(aspect_count(), 2);
  ASSERT_EQ(load("[mods.widescreen]\naspect = stage\n"), 1);
  EXPECT_EQ(s_.ws_aspect, 1);
  ASSERT_EQ(load("[mods.widescreen]\naspect = 16:9\n"), 1);
  // The previous load left 1 here, so this shows that a name the current mod does not offer resets
  // the choice to 0 and does not leave the old one in place.
  EXPECT_EQ(s_.ws_aspect, 0);
  EXPECT_EQ(aspect_index("adaptive"), -1);
  // The two lookups fail differently: an unknown name gives -1, which a caller can detect, while a
  // number out of range gives the first name.
  EXPECT_STREQ(aspect_name(5), "fit");
  // A view mod with no choices is not registered.
  HostViewModOptions none = kMazeOptions;
  none.choice_count = 0;
  HostViewMod bad{accept_mode, &none};
  // The refused registration also ends the earlier one: kMazeView was active until here, and
  // afterwards the built-in four choices are back.
  view_mod_register(&bad);
  EXPECT_EQ(view_mod_aspects(), nullptr);
  EXPECT_EQ(aspect_count(), 4);
  EXPECT_EQ(aspect_index(nullptr), -1);
}

TEST_F(HostSettingsTest, MissingFileChangesNothing) {
  HostSettings before = s_;
  // The return value 0 lets a caller tell an absent file from one that was read but held nothing,
  // which gives 1.
  EXPECT_EQ(host_settings_load_into(dir_.file("absent.ini").c_str(), &s_, p_), 0);
  EXPECT_TRUE(same(before, s_));
}

TEST_F(HostSettingsTest, TruncatedFileKeepsDefaultsForTheRest) {
  std::string path = dir_.file("settings.ini");
  HostSettings s{4, 1, 1, 1, 10, 1, 2, 50, 1, 0, 100, 3};
  PlayerInputConfig p[kInputPlayers];
  input_config_defaults_into(p);
  p[1].device = 1;
  ASSERT_EQ(host_settings_save_from(path.c_str(), &s, p), 1);
  std::string full = slurp(path);
  HostSettings defaults;
  host_settings_defaults_into(&defaults);
  // Cut inside the [audio] value, then at every point of the file: nothing
  // crashes, and what the cut removed stays at its default.
  size_t cut = full.find("volume = ") + 9;
  ASSERT_EQ(load(full.substr(0, cut)), 1);
  EXPECT_EQ(s_.window_scale, 4);
  EXPECT_EQ(s_.volume, 100) << "a value cut before its number keeps the default";
  EXPECT_EQ(s_.skip_launcher, defaults.skip_launcher);
  EXPECT_EQ(s_.rewind_depth, defaults.rewind_depth);
  // n = 0 is the empty file, which still counts as loaded. Moving in steps of 7 places the cuts at
  // varying spots within names, numbers and section headers.
  for (size_t n = 0; n <= full.size(); n += 7) {
    host_settings_defaults_into(&s_);
    input_config_defaults_into(p_);
    ASSERT_EQ(load(full.substr(0, n)), 1);
    EXPECT_GE(s_.window_scale, 1);
    EXPECT_LE(s_.window_scale, 8);
    EXPECT_LE(p_[0].device, 3u);
  }
}

TEST_F(HostSettingsTest, GarbageNeverCrashes) {
  std::string junk;
  // A fixed seed makes the junk identical on each run, so a failure can be reproduced. Line ends,
  // equals signs and brackets are mixed in so that the parser also reaches its key and section
  // handling.
  uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245u + 12345u;
    char c = char(x >> 16);
    if ((x >> 8) % 17 == 0) c = '\n';
    if ((x >> 9) % 23 == 0) c = '=';
    if ((x >> 10) % 29 == 0) c = '[';
    junk += c;
  }
  // The leading line end closes the last junk line; otherwise the section header would be
  // swallowed by it. 99 is 1100011 in binary, so its two low bits give 3. The axis index is one
  // below the 32-bit minimum and the key number is far above the maximum, and both stop at the
  // limit.
  junk += "\n[input.p4]\ndevice = 99\npad.Z = axis:-2147483649:-\nkey.A = 99999999999\n";
  junk += "[input.p1]\n" + std::string(2000, 'k') + " = 1\n";  // a line longer than the reader's buffer
  ASSERT_EQ(load(junk), 1);
  EXPECT_EQ(p_[3].device, 3u) << "only the two device bits are kept";
  EXPECT_EQ(p_[3].pad[10].kind, kPadBindAxis);
  EXPECT_EQ(p_[3].pad[10].index, INT32_MIN);
  EXPECT_EQ(p_[3].key[4], INT32_MAX);
}

TEST_F(HostSettingsTest, InterruptedSaveKeepsTheOldFile) {
  std::string path = dir_.file("settings.ini");
  ASSERT_EQ(host_settings_save_from(path.c_str(), &s_, p_), 1);
  std::string old = slurp(path);
  HostSettings changed = s_;
  changed.volume = 7;
  // Makes the next save fail part way; -1 switches this off again. The save must then return 0,
  // leave the old content byte for byte, and clean up its temporary file.
  atomic_file_test_fail_after(300);
  EXPECT_EQ(host_settings_save_from(path.c_str(), &changed, p_), 0);
  atomic_file_test_fail_after(-1);
  EXPECT_EQ(slurp(path), old);
  EXPECT_FALSE(host_test::exists(path + ".tmp"));
  // A save into a folder that does not exist fails too.
  EXPECT_EQ(host_settings_save_from(dir_.file("none/settings.ini").c_str(), &changed, p_), 0);
}

// settings.ini kept elsewhere behind a link, absolute or relative: a change
// is written to the file the link leads to, and the link stays.
TEST_F(HostSettingsTest, ALinkedFileStaysALinkAndItsTargetTakesTheChange) {
  const std::string path = dir_.file("settings.ini");
  const std::string target = dir_.file("managed/settings.ini");
  ASSERT_EQ(::mkdir(dir_.file("managed").c_str(), 0755), 0);
  for (const std::string& link_text : {target, std::string("managed/settings.ini")}) {
    SCOPED_TRACE(link_text);
    // The second round needs this save, because the first one left 66 in the target.
    s_.volume = 11;
    ASSERT_EQ(host_settings_save_from(target.c_str(), &s_, p_), 1);
    // Removes the link of the previous round, not the file it leads to. In the first round nothing
    // is there and the failure is of no interest.
    std::remove(path.c_str());
    // A relative link text is resolved from the folder holding the link, not from the working
    // directory, so both texts lead to the same target.
    ASSERT_EQ(::symlink(link_text.c_str(), path.c_str()), 0);
    HostSettings read = s_;
    // Clears the copied 11, so that the value checked below can only have come through the link.
    read.volume = 0;
    ASSERT_EQ(host_settings_load_into(path.c_str(), &read, p_), 1);
    EXPECT_EQ(read.volume, 11);
    read.volume = 66;
    ASSERT_EQ(host_settings_save_from(path.c_str(), &read, p_), 1);
    char text[4096];
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
    ASSERT_GT(n, 0) << "no longer a link";
    // readlink adds no terminating zero, so the string is built from the returned length.
    EXPECT_EQ(std::string(text, size_t(n)), link_text);
    EXPECT_NE(slurp(target).find("volume = 66\n"), std::string::npos);
  }
}

// Covers the versions that work on the module's own instances. The defaults are restored between
// saving and loading, so 42 and 77 must come from the file.
TEST_F(HostSettingsTest, ModuleInstancesLoadAndSave) {
  std::string path = dir_.file("settings.ini");
  host_settings_defaults();
  input_config_defaults();
  host_settings()->volume = 42;
  input_config(2)->deadzone = 77;
  ASSERT_EQ(host_settings_save(path.c_str()), 1);
  host_settings_defaults();
  input_config_defaults();
  ASSERT_EQ(host_settings_load(path.c_str()), 1);
  EXPECT_EQ(host_settings()->volume, 42);
  EXPECT_EQ(input_config(2)->deadzone, 77);
  // Player numbers run from 0 to 3; one past the end gives null.
  EXPECT_EQ(input_config(4), nullptr);
  input_config_defaults();
  host_settings_defaults();
}

// The file's first line is the ROM path. Blanks around it are dropped and those inside it kept,
// and a missing file, a blank line or an unusable buffer gives 0.
TEST(HostRomCfg, ReadAndWrite) {
  TempDir dir;
  std::string path = dir.file("rom-QWIMB.cfg");
  char buf[600];
  EXPECT_EQ(rom_cfg_read(path.c_str(), buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  write_file(path, " \t/games/my rom.bin \t\r\nsecond line\n");
  ASSERT_EQ(rom_cfg_read(path.c_str(), buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "/games/my rom.bin");
  write_file(path, "   \n");
  EXPECT_EQ(rom_cfg_read(path.c_str(), buf, sizeof buf), 0);
  write_file(path, "/no/newline.bin");
  ASSERT_EQ(rom_cfg_read(path.c_str(), buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "/no/newline.bin");
  EXPECT_EQ(rom_cfg_read(path.c_str(), nullptr, 10), 0);
  EXPECT_EQ(rom_cfg_read(path.c_str(), buf, 0), 0);

  // A path longer than the buffer is refused, never cut.
  write_file(path, "/a/very/long/path.bin.backup\n");
  // Room for 17 characters and the terminator. Cutting the path there would yield
  // "/a/very/long/path", which looks valid but names another file, so the reader returns 0 and an
  // empty string.
  char small[18];
  EXPECT_EQ(rom_cfg_read(path.c_str(), small, sizeof small), 0);
  EXPECT_STREQ(small, "");
  write_file(path, "/exactly/16.bin\n");  // 16 characters and the line end
  // The path has 15 characters; with its line end and the terminator that makes 17, exactly this
  // buffer.
  char fits[17];
  EXPECT_EQ(rom_cfg_read(path.c_str(), fits, sizeof fits), 1);
  EXPECT_STREQ(fits, "/exactly/16.bin");

  rom_cfg_write(path.c_str(), "/x/y.bin");
  EXPECT_EQ(slurp(path), "/x/y.bin\n");
  // An empty path is not stored, so the remembered ROM survives.
  rom_cfg_write(path.c_str(), "");
  EXPECT_EQ(slurp(path), "/x/y.bin\n");
  rom_cfg_write(dir.file("missing/dir.cfg").c_str(), "/x");  // silent
}

// Only the ends are trimmed: the spaces around the equals sign stay, and text made up of nothing
// but line ends becomes empty.
TEST(HostIniTrim, TrimsBlanksTabsAndLineEnds) {
  char a[] = " \t key = v \t\r\n";
  EXPECT_STREQ(ini_trim(a), "key = v");
  char b[] = "";
  EXPECT_STREQ(ini_trim(b), "");
  char c[] = "\r\n";
  EXPECT_STREQ(ini_trim(c), "");
}

int g_last_mode_calls = 0;
char g_last_mode[32];
// Copies the name into a global buffer, so the test can inspect it after the call without relying
// on how long the caller's string lives.
int record_mode(const char* name) {
  ++g_last_mode_calls;
  std::snprintf(g_last_mode, sizeof g_last_mode, "%s", name);
  return 1;
}

// Follows the path from the stored settings to the mod's callback: a disabled mod receives "off",
// an enabled one the name for ws_aspect, and a number past the list the first name.
TEST(HostViewMod, ApplySettingsHandsTheModeOver) {
  HostViewMod vm{record_mode, &kMazeOptions};
  view_mod_register(&vm);
  host_settings_defaults();
  host_settings()->ws_mod_enabled = 0;
  view_mod_apply_settings(&vm);
  EXPECT_STREQ(g_last_mode, "off");
  host_settings()->ws_mod_enabled = 1;
  host_settings()->ws_aspect = 1;
  view_mod_apply_settings(&vm);
  EXPECT_STREQ(g_last_mode, "stage");
  host_settings()->ws_aspect = 9;
  view_mod_apply_settings(&vm);
  EXPECT_STREQ(g_last_mode, "fit");
  // vm is a local variable, so its registration is ended before the function returns.
  view_mod_register(nullptr);
  host_settings_defaults();
}

// The launcher's mod pages through the table.
class ModsTableTest : public testing::Test {
 protected:
  void SetUp() override {
    host_settings_defaults();
    input_config_defaults();
  }
  void TearDown() override {
    view_mod_register(nullptr);
    host_settings_defaults();
  }
  TempDir dir_;
};

TEST_F(ModsTableTest, NoViewModNoTable) { EXPECT_EQ(widescreen_mod_provider(nullptr, "x"), nullptr); }

// Walks the table as a launcher page would: the package, its feature, the feature's option, then
// the option's choices. Indexes past the end, null outputs and ids that do not match are answered
// with 0.
TEST_F(ModsTableTest, SlotsAndRecordsWithTheGamesLabels) {
  view_mod_register(&kMazeView);
  const ModsHostApi* t = widescreen_mod_provider(&kMazeView, dir_.file("settings.ini").c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->user, nullptr);
  // A null slot marks an operation this provider does not offer, so a caller has to test the slot
  // before calling through it.
  EXPECT_EQ(t->install_package, nullptr);
  EXPECT_EQ(t->apply_mods, nullptr);
  EXPECT_EQ(t->get_failed_package, nullptr);
  EXPECT_STREQ(t->package_extension, ".tramod");
  EXPECT_STREQ(t->package_type_label, "Tralvenox mod package");
  EXPECT_EQ(t->package_count(nullptr), 1);
  EXPECT_EQ(t->feature_count(nullptr), 1);

  ModPackageInfo pkg;
  EXPECT_EQ(t->get_package(nullptr, 1, &pkg), 0);
  EXPECT_EQ(t->get_package(nullptr, 0, nullptr), 0);
  ASSERT_EQ(t->get_package(nullptr, 0, &pkg), 1);
  EXPECT_STREQ(pkg.id, "custom-widescreen");
  EXPECT_STREQ(pkg.title, "Full maze view");
  EXPECT_EQ(pkg.option_count, 1);
  EXPECT_EQ(pkg.removable, 0);

  ModFeatureInfo f;
  ASSERT_EQ(t->get_feature(nullptr, 0, &f), 1);
  EXPECT_STREQ(f.feature_id, "widescreen");
  EXPECT_STREQ(f.category, "Presentation");
  EXPECT_STREQ(f.status, "Disabled (native renderer)");
  // Any 5 passed in is stored as plain 1, as the check of f.enabled shows.
  EXPECT_EQ(t->set_feature_enabled(nullptr, "custom-widescreen", "widescreen", 5), 1);
  ASSERT_EQ(t->get_feature(nullptr, 0, &f), 1);
  EXPECT_STREQ(f.status, "Enabled");
  EXPECT_EQ(f.enabled, 1);
  EXPECT_EQ(t->set_feature_enabled(nullptr, "other", "widescreen", 0), 0);
  EXPECT_EQ(t->set_feature_enabled(nullptr, nullptr, "widescreen", 0), 0);

  ModOptionInfo opt;
  EXPECT_EQ(t->get_option(nullptr, "custom-widescreen", "widescreen", 1, &opt), 0);
  EXPECT_EQ(t->get_option(nullptr, "custom-widescreen", "other", 0, &opt), 0);
  ASSERT_EQ(t->get_option(nullptr, "custom-widescreen", "widescreen", 0, &opt), 1);
  EXPECT_STREQ(opt.id, "aspect");
  EXPECT_STREQ(opt.label, "Canvas");
  EXPECT_STREQ(opt.value, "fit");
  EXPECT_STREQ(opt.default_value, "fit");
  EXPECT_EQ(opt.type, kModOptionChoice);
  EXPECT_EQ(opt.step, 1);
  EXPECT_EQ(opt.choice_count, 2);

  ModOptionChoice ch;
  ASSERT_EQ(t->get_option_choice(nullptr, "custom-widescreen", "widescreen", &opt, 1, &ch), 1);
  EXPECT_STREQ(ch.value, "stage");
  EXPECT_STREQ(ch.label, "Per maze");
  EXPECT_EQ(t->get_option_choice(nullptr, "custom-widescreen", "widescreen", &opt, 2, &ch), 0);

  // Setting through the table is stricter than loading from the file: a name outside the mod's
  // list is refused here, whereas the loader falls back to choice 0.
  EXPECT_EQ(t->set_option_value(nullptr, "custom-widescreen", "widescreen", &opt, "16:9"), 0);
  EXPECT_EQ(t->set_option_value(nullptr, "custom-widescreen", "widescreen", &opt, "stage"), 1);
  EXPECT_EQ(host_settings()->ws_aspect, 1);
  ModOptionInfo other{};
  std::snprintf(other.id, sizeof other.id, "zoom");
  // "fit" is a valid value, so the refusal comes from the option id alone.
  EXPECT_EQ(t->set_option_value(nullptr, "custom-widescreen", "widescreen", &other, "fit"), 0);
}

// A view mod without an options block still gets a table, filled with generic titles and the four
// built-in aspect choices. A choice's label may differ from its stored value, as with "adaptive",
// or be the same text, as with "32:9".
TEST_F(ModsTableTest, BuiltInListWithoutLabels) {
  HostViewMod unlabelled{accept_mode, nullptr};
  const ModsHostApi* t = widescreen_mod_provider(&unlabelled, dir_.file("settings.ini").c_str());
  ASSERT_NE(t, nullptr);
  host_settings()->ws_mod_enabled = 1;
  ModFeatureInfo f;
  ASSERT_EQ(t->get_feature(nullptr, 0, &f), 1);
  EXPECT_STREQ(f.title, "Widescreen");
  EXPECT_STREQ(f.status, "Enabled (experimental)");
  ModOptionInfo opt;
  ASSERT_EQ(t->get_option(nullptr, "custom-widescreen", "widescreen", 0, &opt), 1);
  EXPECT_STREQ(opt.label, "Aspect ratio");
  EXPECT_EQ(opt.choice_count, 4);
  ModOptionChoice ch;
  ASSERT_EQ(t->get_option_choice(nullptr, "custom-widescreen", "widescreen", &opt, 0, &ch), 1);
  EXPECT_STREQ(ch.label, "Adaptive (fit window)");
  ASSERT_EQ(t->get_option_choice(nullptr, "custom-widescreen", "widescreen", &opt, 3, &ch), 1);
  EXPECT_STREQ(ch.value, "32:9");
  EXPECT_STREQ(ch.label, "32:9");
  EXPECT_EQ(t->set_option_value(nullptr, "custom-widescreen", "widescreen", &opt, "adaptive"), 1);
  EXPECT_EQ(host_settings()->ws_aspect, 0);
}

TEST_F(ModsTableTest, PrepareLaunchKeepsWhatTheLauncherWroteAndTheModChoice) {
  view_mod_register(&kMazeView);
  std::string path = dir_.file("settings.ini");
  const ModsHostApi* t = widescreen_mod_provider(&kMazeView, path.c_str());
  ASSERT_NE(t, nullptr);
  // The launcher's binding writer changed a key in the file meanwhile.
  HostSettings s;
  host_settings_defaults_into(&s);
  s.volume = 55;
  PlayerInputConfig p[kInputPlayers];
  input_config_defaults_into(p);
  p[0].key[0] = 26;
  ASSERT_EQ(host_settings_save_from(path.c_str(), &s, p), 1);
  ModOptionInfo opt{};
  std::snprintf(opt.id, sizeof opt.id, "aspect");
  ASSERT_EQ(t->set_feature_enabled(nullptr, "custom-widescreen", "widescreen", 1), 1);
  ASSERT_EQ(t->set_option_value(nullptr, "custom-widescreen", "widescreen", &opt, "stage"), 1);
  // The module's settings still hold volume 100 and the default key, while the file has 55 and 26.
  // Writing the module's copy out whole would lose both, so the save has to start from the file's
  // content and put only the mod choice on top.
  ASSERT_EQ(t->prepare_launch(nullptr, "/some/rom.bin"), 1);
  EXPECT_STREQ(t->mods_last_error(nullptr), "");
  HostSettings back;
  // Starts from defaults that differ from each value checked below, so none of them can pass
  // without being read from the file.
  host_settings_defaults_into(&back);
  PlayerInputConfig pb[kInputPlayers];
  input_config_defaults_into(pb);
  ASSERT_EQ(host_settings_load_into(path.c_str(), &back, pb), 1);
  EXPECT_EQ(back.volume, 55);
  EXPECT_EQ(back.ws_mod_enabled, 1);
  EXPECT_EQ(back.ws_aspect, 1);
  EXPECT_EQ(pb[0].key[0], 26);

  // A save that cannot be written reports through the last error.
  t = widescreen_mod_provider(&kMazeView, dir_.file("no/such/settings.ini").c_str());
  EXPECT_EQ(t->prepare_launch(nullptr, nullptr), 0);
  EXPECT_STREQ(t->mods_last_error(nullptr), "Unable to save widescreen settings.ini");
  // Asking for the table again clears the previous error text, so an old failure is not shown on a
  // fresh launcher page.
  widescreen_mod_provider(&kMazeView, path.c_str());
  EXPECT_STREQ(t->mods_last_error(nullptr), "");
}

}  // namespace

namespace {

// A line longer than the reader's buffer must not have its tail read as a
// setting of its own.
TEST(HostSettingsLongLines, TailOfAnOverLongLineIsNotASetting) {
  char tmpl[] = "/tmp/tvx_longline_XXXXXX";
  // mkdtemp replaces the X characters in place, so the name has to be a writable array.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string path = std::string(tmpl) + "/settings.ini";
  {
    // The inner block closes the stream, which flushes the text to disk before it is loaded.
    std::ofstream out(path);
    out << "[video]\n# " << std::string(600, 'x') << "\nwindow_scale=7\n";
    // Two characters plus 509 make 511. A reader that takes 511 characters at a time would start
    // its next piece exactly at "volume=3", a valid line for [audio]. The 600-character line above
    // checks the opposite: skipping must stop at the line end, so that window_scale is still read.
    out << "[audio]\n# " << std::string(509, 'x') << "volume=3\n";  // the tail starts at byte 511
  }
  HostSettings s;
  host_settings_defaults_into(&s);
  PlayerInputConfig players[kInputPlayers];
  input_config_defaults_into(players);
  const int default_volume = s.volume;
  ASSERT_EQ(host_settings_load_into(path.c_str(), &s, players), 1);
  EXPECT_EQ(s.window_scale, 7);
  EXPECT_EQ(s.volume, default_volume);
  // The file goes first because rmdir removes only empty folders.
  std::remove(path.c_str());
  rmdir(tmpl);
}

}  // namespace
