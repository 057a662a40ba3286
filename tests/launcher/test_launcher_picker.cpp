// The launcher's pickers: the filter checks of both routes, the browser's
// start folders, list order and result dispatch, and the native route
// through a fake dialog program first on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_theme.h"
#include "platform/imgui_compat.h"
#include "tests/support/launcher_gui.h"
#include "tests/support/launcher_models.h"
#include "tests/support/text_files.h"

namespace {

namespace fs = std::filesystem;

// One recorded argument as the fake program writes it.
std::string arg(const std::string& a) { return std::to_string(a.size()) + ":" + a + "\n"; }

// Saves the variables a test changes and puts them back afterwards.
class Env : public testing::Test {
 protected:
  // Saves each variable with a flag for whether it was set, then clears the two that steer the
  // start folder, so the caller's environment cannot decide a result.
  void SetUp() override {
    for (const char* n : {"HOME", "KOVEL_APPIMAGE_PATH", "KOVEL_DISC_HINT", "PATH", "DISPLAY", "WAYLAND_DISPLAY"}) {
      const char* v = std::getenv(n);
      saved_[n] = {v != nullptr, v ? v : ""};
    }
    char tmpl[] = "/tmp/tvx_picker_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // Resolves symbolic links, so dir_ can be compared with a path obtained from the current
    // directory even where /tmp is a link.
    dir_ = fs::canonical(tmpl).string();
    cwd_ = fs::current_path();
    unsetenv("KOVEL_APPIMAGE_PATH");
    unsetenv("KOVEL_DISC_HINT");
    // The browser state is shared by the whole process, so an earlier test may have left it open.
    picker_browser()->open = false;
  }
  void TearDown() override {
    // Leaves the temporary folder before it is deleted, since StartFolders makes it the current
    // directory.
    fs::current_path(cwd_);
    for (auto& [n, v] : saved_) {
      // A variable that was unset is removed again and not set to empty text, which getenv would
      // report as present.
      if (v.first) setenv(n.c_str(), v.second.c_str(), 1);
      else unsetenv(n.c_str());
    }
    fs::remove_all(dir_);
  }
  // Creates a file below dir_ together with its parent folders and returns its absolute path.
  std::string make(const std::string& rel, const std::string& text = "x") {
    const fs::path p = fs::path(dir_) / rel;
    fs::create_directories(p.parent_path());
    put(p.string(), text);
    return p.string();
  }
  std::map<std::string, std::pair<bool, std::string>> saved_;
  std::string dir_;
  fs::path cwd_;
};

TEST(PickerFilters, BrowserAndNativeChecks) {
  // Each row gives the expected answer of both routes for the same patterns. The browser also
  // matches whole names and longer endings, so "a.bin" and "*.tar.gz" pass there, while the native
  // check accepts neither. Both ignore case, and both accept everything when there are no
  // patterns.
  struct Case {
    std::vector<const char*> patterns;
    const char* name;
    bool browser, native;
  } cases[] = {
      {{}, "/x/anything.txt", true, true},
      {{"*.ZIP"}, "/x/tools.zip", true, true},
      {{"*.tar.gz"}, "/x/a.tar.gz", true, false},
      {{"*.bin", "*.pel"}, "/x/GAME.PEL", true, true},
      {{"*.bin"}, "/x/game.pel", false, false},
      {{"*bin"}, "/x/cabin", true, false},
      {{"a.bin"}, "/x/a.bin", true, false},
      {{"a.bin"}, "/x/b.bin", false, false},
      {{"*"}, "/x/noext", true, true},
      {{"*.*"}, "C:\\roms\\game.bin", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // picker_filter_match takes no patterns of its own; it tests against those given when the
    // browser was last opened, so this call must come first.
    picker_open_builtin(nullptr, kPickerToolchain, nullptr, c.patterns.data(), int(c.patterns.size()), nullptr, false);
    EXPECT_EQ(picker_filter_match(c.name), c.browser);
    EXPECT_EQ(picker_native_accepts(c.name, c.patterns.data(), int(c.patterns.size())), c.native);
  }
  // This test does not use Env, so it has to close the shared browser itself.
  picker_browser()->open = false;
}

TEST(PickerOrder, FoldersFirstThenNamesIgnoringCase) {
  // folder_b sorts after file_a by name, so its lead can only come from being a folder. The entry
  // named prefix is a file whose whole name begins another one, and the shorter name must come
  // first.
  const BrowserEntry folder_b{"/x/b", true}, file_a{"/x/a.bin", false}, upper_a{"/x/A.bin", false},
      file_b{"/x/b.bin", false}, prefix{"/x/b", false};
  EXPECT_TRUE(picker_entry_less(folder_b, file_a));
  EXPECT_FALSE(picker_entry_less(file_a, folder_b));
  EXPECT_TRUE(picker_entry_less(upper_a, file_b));
  EXPECT_TRUE(picker_entry_less(prefix, file_b));
  // The reverse of the check above; an order that said yes both ways would be useless for sorting.
  EXPECT_FALSE(picker_entry_less(file_b, prefix));
}

TEST(PickerText, CaseInsensitiveContains) {
  EXPECT_EQ(str_icontains("ORBIS Disc", "disc"), 1);
  EXPECT_EQ(str_icontains("abc", "ABCD"), 0);
  // A null text counts as no match and is not read.
  EXPECT_EQ(str_icontains(nullptr, "a"), 0);
  EXPECT_EQ(str_icontains("abc", ""), 0);
}

TEST_F(Env, StartFolders) {
  const std::string app = make("apps/game.AppImage");
  const std::string home = (fs::path(dir_) / "home").string();
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("KOVEL_APPIMAGE_PATH", app.c_str(), 1);
  // Without a model, these kinds share one start: the folder of the file named by
  // KOVEL_APPIMAGE_PATH.
  for (PickerRequestKind kind : {kPickerFirmware, kPickerToolchain, kPickerDiscSlot}) {
    picker_open_builtin(nullptr, kind, nullptr, nullptr, 0, nullptr, false);
    EXPECT_EQ(std::string(picker_browser()->folder), dir_ + "/apps") << kind;
  }
  // The variable's folder must exist; then HOME.
  setenv("KOVEL_APPIMAGE_PATH", (dir_ + "/gone/x.AppImage").c_str(), 1);
  // No title was given, so the one checked below comes from the request kind.
  picker_open_builtin(nullptr, kPickerFirmware, nullptr, nullptr, 0, nullptr, false);
  EXPECT_EQ(std::string(picker_browser()->folder), home);
  EXPECT_STREQ(picker_browser()->title, "Select BIOS file");

  // With both variables gone, the last resort is the current directory.
  unsetenv("KOVEL_APPIMAGE_PATH");
  unsetenv("HOME");
  fs::current_path(dir_);
  picker_open_builtin(nullptr, kPickerToolchain, nullptr, nullptr, 0, nullptr, false);
  EXPECT_EQ(std::string(picker_browser()->folder), dir_);
  EXPECT_STREQ(picker_browser()->selected, "");
  EXPECT_TRUE(picker_browser()->focus_list);

  // Kind 0: the model's game first, else the hint.
  const std::string game = make("roms/game.bin");
  const std::string hint = make("hint/other.bin");
  setenv("KOVEL_DISC_HINT", hint.c_str(), 1);
  // No model is passed, so the hint supplies both the folder and the preselected file.
  picker_open_builtin(nullptr, kPickerGame, "Select ROM", nullptr, 0, nullptr, false);
  EXPECT_EQ(std::string(picker_browser()->folder), dir_ + "/hint");
  EXPECT_EQ(std::string(picker_browser()->selected), hint);
  auto m = tvx_test::launcher_build(tvx_test::launcher_product());
  // The start folder is worked out on opening, so the media must be selected before the next open
  // call. The hint is still set, which shows that the model's game wins over it.
  launcher_select_media(m.get(), game.c_str());
  picker_open_builtin(m.get(), kPickerGame, "Select ROM", nullptr, 0, nullptr, false);
  EXPECT_EQ(std::string(picker_browser()->folder), dir_ + "/roms");
  EXPECT_EQ(std::string(picker_browser()->selected), game);
  EXPECT_STREQ(picker_browser()->title, "Select ROM");
  EXPECT_TRUE(picker_browser()->open);
  picker_browser()->open = false;
}

TEST_F(Env, DispatchByKind) {
  auto m = tvx_test::launcher_build(tvx_test::launcher_product());
  const std::string game = make("game.bin");
  picker_open_builtin(m.get(), kPickerGame, nullptr, nullptr, 0, nullptr, false);
  // The dispatch call gets no kind; it acts on the kind of the latest open call, so each result
  // below follows its own opening.
  picker_dispatch_result(m.get(), game.c_str());
  EXPECT_STREQ(m->game_path, game.c_str());

  // A disc-slot result without a pending slot is dropped.
  picker_open_builtin(m.get(), kPickerDiscSlot, nullptr, nullptr, 0, nullptr, false);
  // -1 stands for no pending slot. The path sent next must not end up as the game path either.
  picker_set_pending_disc(-1);
  picker_dispatch_result(m.get(), "/elsewhere/other.bin");
  EXPECT_STREQ(m->game_path, game.c_str());
  EXPECT_EQ(picker_pending_disc(), -1);

  // Static, because a handler is a plain function pointer and its lambda cannot capture a local
  // variable.
  static std::string firmware;
  picker_set_result_handler(kPickerFirmware, [](LauncherModel*, const char* p) { firmware = p; });
  picker_open_builtin(m.get(), kPickerFirmware, nullptr, nullptr, 0, nullptr, false);
  picker_dispatch_result(m.get(), "/bios/b.rom");
  // Handlers outlive the test, so this one is removed before another test can reach it.
  picker_set_result_handler(kPickerFirmware, nullptr);
  EXPECT_EQ(firmware, "/bios/b.rom");
  EXPECT_STREQ(m->game_path, game.c_str());
  picker_browser()->open = false;
}

// A fake dialog program first on PATH that records its arguments (one per
// line, length:text, each run after a "--" line), prints the answer file and
// exits with the code file's number.
class FakeDialog : public Env {
 protected:
  void SetUp() override {
    // Must run first: it creates dir_ and saves PATH and the display variables before they are
    // changed here.
    Env::SetUp();
    bin_ = dir_ + "/bin";
    fs::create_directories(bin_);
    // PATH holds this folder alone, so no installed dialog program can be found. For the same
    // reason the script calls cat by its full path.
    setenv("PATH", bin_.c_str(), 1);
    setenv("DISPLAY", ":97", 1);
    // With this one gone, DISPLAY alone decides whether the native route is available, which a
    // later test relies on.
    unsetenv("WAYLAND_DISPLAY");
    const std::string args = bin_ + "/args";
    // The log is appended to, so it holds every run since the test began. The answer and the exit
    // code are read on each run, so they can change without writing the script again.
    put(bin_ + "/zenity", "#!/bin/sh\necho -- >> '" + args + "'\nfor a in \"$@\"; do printf '%s:%s\\n' \"${#a}\" \"$a\" >> '" +
                              args + "'; done\n/bin/cat '" + bin_ + "/answer'\nexit $(/bin/cat '" + bin_ + "/code')\n");
    chmod((bin_ + "/zenity").c_str(), 0755);
    // Starts out as a cancelled dialog: no output and exit code 1.
    answer("", 1);
  }
  void answer(const std::string& text, int code) {
    put(bin_ + "/answer", text);
    put(bin_ + "/code", std::to_string(code));
  }
  std::string args() { return slurp(bin_ + "/args"); }
  std::string bin_;
};

TEST_F(FakeDialog, OutsideTextArrivesAsSingleArguments) {
  // Quotes, an apostrophe and a command substitution, all of which a shell would interpret. They
  // must reach the program unchanged as part of one argument.
  const char* title = "Pick \"it\" $(touch /tmp/pwned) it's";
  const char* patterns[] = {"*.bin", "*.pel"};
  // This file is never created: the picker checks the type of the answer, ignoring case, but not
  // that the file exists.
  const std::string chosen = dir_ + "/my \"roms\" $(x)/game.BIN";
  answer(chosen + "\n", 0);
  char out[512];
  ASSERT_EQ(picker_open_file(title, patterns, 2, "Game (.bin .pel)", out, sizeof out), 1);
  EXPECT_EQ(std::string(out), chosen);
  // The length in front shows where an argument ends, so "--save" is logged as "6:--save" and a
  // title split at its spaces would not match. Comparing the whole log also proves that the
  // program ran just once.
  EXPECT_EQ(args(), "--\n" + arg("--file-selection") + arg(std::string("--title=") + title) +
                        arg("--file-filter=Game (.bin .pel) | *.bin *.pel"));

  EXPECT_TRUE(picker_select_folder(nullptr, out, sizeof out));
  // The log still contains the earlier run, so from here on the expected arguments are searched
  // for.
  EXPECT_NE(args().find(arg("--title=Select folder") + arg("--directory")), std::string::npos);
  EXPECT_EQ(picker_save_file(nullptr, patterns, 1, nullptr, out, sizeof out), 1);
  // Without a description the pattern itself becomes the filter's label.
  EXPECT_NE(args().find(arg("--title=Save file") + arg("--save") + arg("--confirm-overwrite") +
                        arg("--file-filter=*.bin | *.bin")),
            std::string::npos);
}

TEST_F(FakeDialog, RefusedTypeShowsTheWarningAndCancelChangesNothing) {
  const char* patterns[] = {"*.bin"};
  // The program succeeds, yet its answer does not fit the patterns. The picker must check the
  // answer itself, leave out empty and run the program again to show the warning.
  answer("/roms/notes.txt\n", 0);
  char out[512] = "";
  EXPECT_EQ(picker_open_file("Select ROM", patterns, 1, nullptr, out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_NE(args().find("--warning\n"), std::string::npos);
  EXPECT_NE(args().find("That file type is not allowed for this picker."), std::string::npos);

  auto m = tvx_test::launcher_build(tvx_test::launcher_product());
  // Exit code 1 means that the user cancelled. The request ends there: the model is unchanged and
  // the built-in browser must not open as a second question.
  answer("", 1);
  picker_request(m.get(), kPickerGame, "Select ROM", patterns, 1, nullptr, false);
  EXPECT_EQ(m->game_path_set, 0);
  EXPECT_FALSE(picker_browser()->open);

  const std::string game = make("rom/game.bin");
  answer(game + "\n", 0);
  picker_request(m.get(), kPickerGame, "Select ROM", patterns, 1, nullptr, false);
  EXPECT_STREQ(m->game_path, game.c_str());
}

TEST_F(FakeDialog, FailedProgramOrTooLongAnswerFallsBackOrCancels) {
  const char* patterns[] = {"*.bin"};
  auto m = tvx_test::launcher_build(tvx_test::launcher_product());
  answer("", 5);  // fails otherwise: the built-in browser takes the request
  picker_request(m.get(), kPickerGame, "Select ROM", patterns, 1, nullptr, false);
  EXPECT_TRUE(picker_browser()->open);
  // Closed so that the check after the next request cannot see the browser opened by this one.
  picker_browser()->open = false;

  // 605 characters with an allowed extension, so only the length can be the reason for refusal.
  // Unlike exit code 5, this does not fall back to the browser; it is reported on stderr and
  // treated as a cancel.
  answer("/" + std::string(600, 'r') + ".bin\n", 0);
  testing::internal::CaptureStderr();
  picker_request(m.get(), kPickerGame, "Select ROM", patterns, 1, nullptr, false);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("too long"), std::string::npos);
  EXPECT_FALSE(picker_browser()->open);
  EXPECT_EQ(m->game_path_set, 0);

  // The fake program is still on PATH, so the missing display alone makes the native route
  // unavailable.
  unsetenv("DISPLAY");
  EXPECT_FALSE(picker_native_available());
}

}  // namespace

namespace {

// The browser's body drawn once under a headless Dear ImGui (a font atlas,
// no renderer).
void draw_browser_once(LauncherModel* m) {
  // The context lasts for one call, so no focus or other interface state carries over between
  // draws. What does carry over is the shared state behind picker_browser().
  tvx_test::launcher_imgui_context();
  const LauncherTheme theme = launcher_theme_for_key("tralven");
  ImGui::NewFrame();
  ImGui::Begin("##host");
  modal_file_browser(m, theme, false);
  ImGui::End();
  ImGui::Render();
  ImGui::DestroyContext();
}

TEST_F(Env, UnlistableFolderLeavesOneErrorAndKeepsTheBrowserOpen) {
  auto m = tvx_test::launcher_build(tvx_test::launcher_product());
  picker_open_builtin(m.get(), kPickerGame, nullptr, nullptr, 0, nullptr, true);
  BuiltinBrowserState& b = *picker_browser();
  // Set after opening, because opening chooses a start folder itself and passes over one that does
  // not exist.
  launcher_copy_text(b.folder, sizeof b.folder, (dir_ + "/missing").c_str());
  draw_browser_once(m.get());
  EXPECT_STREQ(b.error, "Unable to open this folder.");
  EXPECT_TRUE(b.open);
  // An error already shown is kept.
  launcher_copy_text(b.error, sizeof b.error, "That folder does not exist or cannot be opened.");
  draw_browser_once(m.get());
  EXPECT_STREQ(b.error, "That folder does not exist or cannot be opened.");
  EXPECT_FALSE(b.focus_list);  // nothing listed: the focus stays where it was
  b.open = false;
}

}  // namespace

namespace {

// A file under a folder whose names hold emoji and Japanese: while the
// browser's File field is being edited the chosen path keeps its own bytes,
// and so does the folder.
TEST_F(Env, PathsPastSixteenBitCharactersKeepTheirBytes) {
  const std::string game = make("\xF0\x9F\x8E\xAE \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0/"
                                "\xE3\x82\xAB\xE3\x82\xBB \xF0\x9F\x91\xBE.bin");
  auto m = tvx_test::launcher_build(tvx_test::launcher_product());
  launcher_select_media(m.get(), game.c_str());
  picker_open_builtin(m.get(), kPickerGame, nullptr, nullptr, 0, nullptr, true);
  BuiltinBrowserState& b = *picker_browser();
  ASSERT_EQ(std::string(b.selected), game);
  // A copy, since b.folder is the live buffer that drawing may change.
  const std::string folder = b.folder;
  EXPECT_EQ(folder, fs::path(game).parent_path().string());

  // One context for all the frames, because keyboard focus and the active edit have to survive
  // from one frame to the next.
  tvx_test::launcher_imgui_context();
  const LauncherTheme theme = launcher_theme_for_key("tralven");
  // Entered as a user enters it: the browser opens on the file's entry,
  // Down reaches the File field, Return starts its edit.
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  // KeyMap tells Dear ImGui which KeysDown index stands for each key; here the indices are SDL
  // scancodes.
  io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
  io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
  io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
  // One entry per frame. An idle frame follows each key, so it is seen as pressed and released,
  // and the first two frames let the window settle.
  const SDL_Scancode keys[] = {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_UNKNOWN,
                               SDL_SCANCODE_RETURN,  SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN};
  bool field_active = false;
  int frame = 0;
  for (SDL_Scancode down : keys) {
    if (frame++ == 1) b.focus_list = true;  // again, once the window's own first choice is made
    io.KeysDown[SDL_SCANCODE_DOWN] = down == SDL_SCANCODE_DOWN;
    io.KeysDown[SDL_SCANCODE_RETURN] = down == SDL_SCANCODE_RETURN;
    ImGui::NewFrame();
    ImGui::Begin("##host");
    modal_file_browser(m.get(), theme, false);
    // Must be asked before End, because GetID depends on the current window. The result is kept
    // once true, as the field need not be active in every frame.
    field_active = field_active || ImGui::GetActiveID() == ImGui::GetID("##builtin_picker_selected");
    ImGui::End();
    ImGui::Render();
  }
  ImGui::DestroyContext();
  // Without this check the test would also pass if the keys never reached the field and its text
  // was never converted.
  EXPECT_TRUE(field_active);  // the field was live, the case that lost bytes
  EXPECT_EQ(std::string(b.selected), game);
  EXPECT_EQ(std::string(b.folder), folder);
  EXPECT_STREQ(b.error, "");
  b.open = false;
}

}  // namespace
