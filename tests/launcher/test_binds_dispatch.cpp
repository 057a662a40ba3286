// The binding dispatch over real files: this product's settings.ini back end,
// the hotkeys of config.ini, the generic line writer and one row per other
// back end.
#include <SDL.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "launcher/bindings/hotkeys.h"
#include "launcher/bindings/ini_lines.h"
#include "launcher/bindings/key_names.h"
#include "tests/launcher/binds_fixture.h"

namespace {

using DispatchTest = BindsFixture;

// Cuts one section out of an ini text, from its header up to the line break before the next line
// that starts with "[". That line break is left out: for "[a]\nx = 1\n[b]\n" and the name "a" the
// result is "[a]\nx = 1". A missing section gives an empty string.
std::string section_text(const std::string& file, const std::string& name) {
  const std::string head = "[" + name + "]";
  const size_t at = file.find(head);
  if (at == std::string::npos) return "";
  const size_t next = file.find("\n[", at + head.size());
  return file.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

TEST_F(DispatchTest, FirstStartWithoutFilesShowsDefaultsAndWritesNothing) {
  LauncherModel* m = model();
  binds_load_all(m, desc_.keymap_config_path, desc_.binding_file_path);
  EXPECT_STREQ(m->key_labels[0][0], SDL_GetScancodeName(SDL_SCANCODE_UP));
  EXPECT_STREQ(m->pad_labels[0][0], SDL_GameControllerGetStringForButton(SDL_CONTROLLER_BUTTON_DPAD_UP));
  // Only players 1 and 2 have default binds; the other six label rows must still be filled in with
  // the unbound text.
  for (int p = 2; p < 8; ++p) {
    for (int a = 0; a < 12; ++a) {
      EXPECT_STREQ(m->key_labels[p][a], "(unbound)") << p << " " << a;
      EXPECT_STREQ(m->pad_labels[p][a], "(unbound)") << p << " " << a;
    }
  }
  for (int h = 0; h < kHotkeyCount; ++h) EXPECT_STREQ(m->hotkey_labels[h], hotkey_default_text(h)) << h;
  EXPECT_STREQ(m->hotkey_labels[kHotkeyReset], "Ctrl+R");
  EXPECT_STREQ(m->hotkey_labels[kHotkeyWindowBigger], "");

  // Both label tables are copied byte by byte, so the comparison covers each player and action and
  // also the bytes behind the end of each text.
  std::vector<char> before(sizeof m->key_labels + sizeof m->pad_labels);
  std::memcpy(before.data(), m->key_labels, sizeof m->key_labels);
  std::memcpy(before.data() + sizeof m->key_labels, m->pad_labels, sizeof m->pad_labels);
  // Refreshing rebuilds the labels from the stored binds, so doing it twice must give the same
  // bytes as the load did.
  binds_refresh_all_labels(m);
  binds_refresh_all_labels(m);
  EXPECT_EQ(std::memcmp(before.data(), m->key_labels, sizeof m->key_labels), 0);
  EXPECT_EQ(std::memcmp(before.data() + sizeof m->key_labels, m->pad_labels, sizeof m->pad_labels), 0);
  EXPECT_TRUE(files().empty());
}

// The section and key names match in any letter case, blanks and tabs around the parts are
// dropped, and a comment after the value is cut off. A line without an equals sign is skipped, and
// a longer name such as Resetx does not count as Reset.
TEST_F(DispatchTest, KeyMapReaderTakesItsSectionLoosely) {
  put("config.ini",
      "[Video]\nReset = F1\n"
      "[keymap]\n"
      "  reset \t=\tCtrl+R   # c\n"
      "Resetx = F2\n"
      "Pause =\n"
      "Turbo = F3\n"
      "turbo = F4\n"
      "no equals sign\n"
      "[Other]\nRewind = F9\n");
  LauncherModel* m = model();
  binds_load_all(m, nullptr, desc_.binding_file_path);
  EXPECT_STREQ(m->hotkey_labels[kHotkeyReset], "Ctrl+R");
  // An empty value means unbound, which differs from a missing line: Fullscreen below has no line
  // and keeps its default.
  EXPECT_STREQ(m->hotkey_labels[kHotkeyPause], "");
  EXPECT_STREQ(m->hotkey_labels[kHotkeyTurbo], "F4");  // the later line wins
  EXPECT_STREQ(m->hotkey_labels[kHotkeyRewind], "F8");  // outside the section
  EXPECT_STREQ(m->hotkey_labels[kHotkeyFullscreen], "Alt+Return");
}

TEST_F(DispatchTest, HotkeyTextsAreStoredUnderTheirNames) {
  LauncherModel* m = model();
  binds_load_all(m, nullptr, desc_.binding_file_path);
  // Left Ctrl and right Shift are given on purpose: the text names the modifier but not its side.
  binds_set_hotkey(m, kHotkeyReset, SDLK_r, KMOD_LCTRL | KMOD_RSHIFT);
  EXPECT_EQ(slurp("config.ini"), "[KeyMap]\nReset = Ctrl+Shift+R\n");
  EXPECT_STREQ(m->hotkey_labels[kHotkeyReset], "Ctrl+Shift+R");

  // A key SDL has no name for is stored unbound, modifiers and all.
  binds_set_hotkey(m, kHotkeyPause, SDL_SCANCODE_TO_KEYCODE(SDL_Scancode(511)), KMOD_LALT);
  EXPECT_EQ(slurp("config.ini"), "[KeyMap]\nReset = Ctrl+Shift+R\nPause = \n");
  EXPECT_STREQ(m->hotkey_labels[kHotkeyPause], "");

  binds_set_hotkey(m, 16, SDLK_a, 0);  // no such hotkey
  binds_set_hotkey(m, kHotkeyTurbo, SDLK_F2, KMOD_RALT);
  EXPECT_EQ(slurp("config.ini"), "[KeyMap]\nReset = Ctrl+Shift+R\nPause = \nTurbo = Alt+F2\n");

  // A failed write leaves the old file whole; the label keeps the new text.
  const std::string before = slurp("config.ini");
  // With 0 the next write fails, and -1 below turns the failure off again. Leaving it on would
  // spoil later writes in the same process.
  atomic_file_test_fail_after(0);
  binds_set_hotkey(m, kHotkeyRewind, SDLK_F5, 0);
  atomic_file_test_fail_after(-1);
  EXPECT_EQ(slurp("config.ini"), before);
  EXPECT_STREQ(m->hotkey_labels[kHotkeyRewind], "F5");

  // Reloading reads back what was written.
  LauncherModel* again = model();
  binds_load_all(again, nullptr, desc_.binding_file_path);
  EXPECT_STREQ(again->hotkey_labels[kHotkeyReset], "Ctrl+Shift+R");
  EXPECT_STREQ(again->hotkey_labels[kHotkeyPause], "");
}

// One run of ini_set_value: the file before, the arguments and the whole file expected after.
// Comparing the whole text also shows that the other lines kept their place.
struct IniCase {
  const char* name;
  const char* before;  // null: no file
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

// GoogleTest finds this function by the argument type and prints the row's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const IniCase& c, std::ostream* os) { *os << c.name; }

class IniSetValue : public BindsFixture, public testing::WithParamInterface<IniCase> {};

TEST_P(IniSetValue, Writes) {
  const IniCase& c = GetParam();
  // A null text leaves the file out and an empty one creates an empty file; the writer has to
  // handle both.
  if (c.before) put("f.ini", c.before);
  EXPECT_EQ(ini_set_value("f.ini", c.section, c.key, c.value), 1);
  EXPECT_EQ(slurp("f.ini"), c.after);
}

// A live or commented-out line of the key is replaced where it stands and takes the caller's
// spelling, so "reset=F9" becomes "Reset = F1", while the header keeps its own letter case. A new
// key goes after the section's last non-blank line. A new section goes to the end of the file,
// with one blank line before it unless the file is empty or already ends in one. Only the first
// section of the name is searched, and line ends come out as LF.
const IniCase kIniCases[] = {
    {"NoFile", nullptr, "KeyMap", "Reset", "F1", "[KeyMap]\nReset = F1\n"},
    {"EmptyFile", "", "KeyMap", "Reset", "F1", "[KeyMap]\nReset = F1\n"},
    {"MissingSectionAfterNonEmptyLastLine", "[A]\nx = 1", "KeyMap", "Reset", "F1",
     "[A]\nx = 1\n\n[KeyMap]\nReset = F1\n"},
    {"MissingSectionAfterBlankLastLine", "[A]\nx = 1\n\n", "KeyMap", "Reset", "F1", "[A]\nx = 1\n\n[KeyMap]\nReset = F1\n"},
    {"ReplacesLiveKeyInPlace", "[keymap]\n# note\nreset=F9\nPause = P\n", "KeyMap", "Reset", "F1",
     "[keymap]\n# note\nReset = F1\nPause = P\n"},
    {"UncommentsCommentedKey", "[KeyMap]\nPause = P\n#  Reset = F9\nTurbo = Tab\n", "KeyMap", "Reset", "F1",
     "[KeyMap]\nPause = P\nReset = F1\nTurbo = Tab\n"},
    {"NewKeyBeforeTrailingBlankLines", "[KeyMap]\nPause = P\n\n\n[Other]\nReset = X\n", "KeyMap", "Reset", "F1",
     "[KeyMap]\nPause = P\nReset = F1\n\n\n[Other]\nReset = X\n"},
    {"EmptySectionGetsLineAfterHeader", "[KeyMap]\n\n[Other]\n", "KeyMap", "Reset", "", "[KeyMap]\nReset = \n\n[Other]\n"},
    {"CrLfBecomesLf", "[A]\r\nx = 1\r\n[KeyMap]\r\nReset = F9\r\n", "KeyMap", "Reset", "F1",
     "[A]\nx = 1\n[KeyMap]\nReset = F1\n"},
    {"OnlyTheFirstSectionOfTheName", "[KeyMap]\nPause = P\n[KeyMap]\nReset = F9\n", "KeyMap", "Reset", "F1",
     "[KeyMap]\nPause = P\nReset = F1\n[KeyMap]\nReset = F9\n"},
    {"LongerKeyIsAnotherKey", "[KeyMap]\nResetx = F9\n", "KeyMap", "Reset", "F1", "[KeyMap]\nResetx = F9\nReset = F1\n"},
};

// The row name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Table, IniSetValue, testing::ValuesIn(kIniCases),
                         [](const testing::TestParamInfo<IniCase>& i) { return std::string(i.param.name); });

TEST_F(DispatchTest, IniSetValueLeavesAnUnreadableFileAlone) {
  // A folder where the file should be cannot be read: nothing replaces it.
  ASSERT_EQ(mkdir("config.ini", 0700), 0);
  // A missing file is created and gives 1, as the NoFile row shows. A path that exists but cannot
  // be read must give 0, since writing then would lose what is there.
  EXPECT_EQ(ini_set_value("config.ini", "KeyMap", "Reset", "F1"), 0);
  struct stat st;
  ASSERT_EQ(stat("config.ini", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(DispatchTest, ProductKeysPadsAndResetReachOnlyTheirPlayersLines) {
  put("settings.ini", "[video]\nscale = 3\n");
  LauncherModel* m = model();
  binds_load_all(m, nullptr, desc_.binding_file_path);

  // The set functions count players from 1 while the label tables count from 0, so player 1 shows
  // up in key_labels[0]. Actions count from 0 in both.
  binds_set_key(m, 1, 4, SDL_SCANCODE_Q);
  std::string text = slurp("settings.ini");
  EXPECT_NE(section_text(text, "input.p1").find("key.A = 20\n"), std::string::npos) << text;
  EXPECT_STREQ(m->key_labels[0][4], "Q");
  EXPECT_NE(text.find("[video]\nscale = 3\n"), std::string::npos);

  // The last three arguments are the source: 2 for an axis, 1 for left Y and -1 for its negative
  // direction, which gives the label with "-".
  binds_set_pad(m, 1, 5, 2, 1, -1);
  EXPECT_EQ(std::string(m->pad_labels[0][5]), std::string(SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_LEFTY)) + "-");

  // Mouse codes are stored as given and labelled as mouse buttons.
  binds_set_key(m, 1, 6, 515);
  // SDL scancodes end at 511, so 515 cannot be mistaken for a key.
  EXPECT_STREQ(m->key_labels[0][6], "Mouse3");

  // Player 1's section now differs from the defaults, so a reset of player 2 that also touched
  // player 1 would show in the comparison.
  const std::string p1 = section_text(slurp("settings.ini"), "input.p1");
  binds_reset_defaults(m, 2);
  text = slurp("settings.ini");
  EXPECT_EQ(section_text(text, "input.p1"), p1);
  EXPECT_NE(section_text(text, "input.p2").find("key.Up = "), std::string::npos);

  // Player 3 and actions beyond 11 change nothing.
  binds_set_key(m, 3, 0, SDL_SCANCODE_Q);
  binds_set_pad(m, 3, 0, 1, 0, 0);
  binds_set_key(m, 1, 12, SDL_SCANCODE_Q);
  binds_reset_defaults(m, 3);
  // The whole file is compared, so a stray line for player 3 or for action 12 would be noticed.
  EXPECT_EQ(slurp("settings.ini"), text);
  EXPECT_STREQ(m->key_labels[2][0], "(unbound)");
  EXPECT_EQ(files(), (std::set<std::string>{"settings.ini"}));
}

// One row per back end: what a set, a reset and the labels touch.
struct RowCase {
  const char* id;
  const char* file;             // the one file the row writes
  const char* written_line;     // a line the set of player 1, action 0 to Q leaves
  const char* label_after_set;  // key label of player 1, action 0
  const char* default_label;    // the same before the set and after a reset
  const char* also;             // a further file the row may write, or ""
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.id; }

class DispatchRow : public BindsFixture, public testing::WithParamInterface<RowCase> {};

// Runs load, set and reset on the back end chosen by the profile id, then checks which files
// appeared. The set must change the label and leave the row's line; the reset must undo both.
TEST_P(DispatchRow, SetResetAndLabelsReachOnlyItsFile) {
  const RowCase& c = GetParam();
  LauncherModel* m = model(c.id);
  ::testing::internal::CaptureStdout();
  // Output printed during the load and the set is captured to keep it out of the test log.
  // GoogleTest allows one capture at a time, so each has to be ended before the next begins.
  binds_load_all(m, nullptr, nullptr);
  EXPECT_STREQ(m->key_labels[0][0], c.default_label);
  binds_set_key(m, 1, 0, SDL_SCANCODE_Q);
  ::testing::internal::GetCapturedStdout();
  EXPECT_STREQ(m->key_labels[0][0], c.label_after_set);
  const std::string text = slurp(c.file);
  EXPECT_NE(text.find(c.written_line), std::string::npos) << text;

  ::testing::internal::CaptureStdout();
  binds_reset_defaults(m, 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_STREQ(m->key_labels[0][0], c.default_label);
  EXPECT_EQ(slurp(c.file).find(c.written_line), std::string::npos);

  // Only the row's own files exist: no settings.ini, no config.ini.
  for (const std::string& f : files()) {
    // For a row without a further file, "" matches no file name, so just its one file is accepted.
    EXPECT_TRUE(f == c.file || f == c.also) << c.id << " wrote " << f;
  }
}

// The lines are compared with their exact spacing. Some back ends store the key's name, Q, and
// others its SDL scancode, as in "key:20". The label is "Q" in either case.
const RowCase kRows[] = {
    {"orbis_disc", "keybinds.ini", "up        = Q", "Q", "Up", "input.ini"},
    {"quadra", "input.cfg", "kb.A.0=key:20", "Q", "X", "input.ini"},
    {"vesta", "keybinds.ini", "up = Q", "Q", "Up", ""},
    {"emberlink", "runtime_prefs.ini", "keyboard.up.0=key:20", "Q", "Up", ""},
    {"corvid", "runtime_prefs.ini", "keyboard.up.0=key:20", "Q", "Up", ""},
    {"sable", "keybinds.ini", "up      = Q", "Q", "Up", "config.ini"},
    {"lumen_hand", "keybinds.ini", "up      = Q", "Q", "Up", ""},
    {"pico_cart", "keybinds.ini", "up      = Q", "Q", "Up", ""},
};

INSTANTIATE_TEST_SUITE_P(Rows, DispatchRow, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<RowCase>& i) { return std::string(i.param.id); });

TEST_F(DispatchTest, RowSelectionAndTheGenericActionTables) {
  // A missing profile and one without an id both fall back to the generic back end.
  EXPECT_EQ(binds_backend_of(nullptr), kBindsGeneric);
  EXPECT_EQ(binds_backend_of(&launcher_profiles()[0]), kBindsSettings);
  PlatformProfile no_id{};
  EXPECT_EQ(binds_backend_of(&no_id), kBindsGeneric);

  // The 10-action row: action 6 is l, 8 is start.
  LauncherModel* m = model("lumen_hand");
  ::testing::internal::CaptureStdout();
  binds_load_all(m, nullptr, nullptr);
  binds_set_key(m, 2, 6, SDL_SCANCODE_P);
  // The valid actions of this row are 0 to 9, so 10 is the first one refused; Start keeping Return
  // shows that nothing else was hit.
  binds_set_key(m, 2, 10, SDL_SCANCODE_P);  // beyond the 10 actions
  ::testing::internal::GetCapturedStdout();
  // The key store has its own order and counts players from 0: launcher action 6 of player 2 is
  // entry 4 of player 1 there, and action 8 is entry 6.
  EXPECT_EQ(keybinds_key_get(1, 4), SDL_SCANCODE_P);
  EXPECT_EQ(keybinds_key_get(1, 6), SDL_SCANCODE_RETURN);
  EXPECT_STREQ(m->key_labels[1][8], "Return");
}

// Pad sources of this row are one ordered list on a single line, and its order differs from that
// of the launcher's actions.
TEST_F(DispatchTest, GamepadMapRowKeepsPadSourcesInConfigIni) {
  LauncherModel* m = model("sable");
  ::testing::internal::CaptureStdout();
  binds_load_all(m, nullptr, nullptr);
  ::testing::internal::GetCapturedStdout();
  EXPECT_STREQ(m->pad_labels[0][0], "D-Pad Up");
  EXPECT_STREQ(m->pad_labels[0][11], "Back");  // select uses position 4
  // Axis 5 is SDL's right trigger, which this row names R2. Action 4 sits at position 6 of the
  // list, counted from 0, so only that entry changes; the others are written out with their
  // defaults.
  binds_set_pad(m, 1, 4, 2, 5, 1);
  EXPECT_STREQ(m->pad_labels[0][4], "R2");
  EXPECT_EQ(slurp("config.ini"),
            "[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, R2, A, Y, X, Lb, Rb\n");
  ::testing::internal::CaptureStdout();
  binds_reset_defaults(m, 1);
  ::testing::internal::GetCapturedStdout();
  // The reset brings back the default source of action 4, which is B on this row.
  EXPECT_STREQ(m->pad_labels[0][4], "B");
}

}  // namespace
