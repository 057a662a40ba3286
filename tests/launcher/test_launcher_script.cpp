/*
 * Checks the launcher's scripted debug commands from their text to their effects: single tokens
 * are parsed, a `;`-separated script is loaded and stepped one frame at a time, synthetic input is
 * pushed into SDL's queue, and screenshots are written as PNG. The loaded script is state shared
 * by the whole process, so the stepping tests reset it before and after each run, and a load has
 * to come before the first step. Log lines on stderr are part of the contract and are captured and
 * compared exactly in many tests. The PNG tests decode the written files with python3 and compare
 * them with hex text built from the source pixels, and one also runs pngcheck, so both tools must
 * be on the PATH.
 */
#include "launcher/launcher_script.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using K = DebugCommandKind;

// Two kinds of bad value are told apart here. A malformed size or click clears `valid`, while a
// number out of range or not a number at all still gives a valid command: player:12 is clamped to
// 7, player:-3 to 0, and player:abc reads as 0. An unrecognised view name also stays valid and
// carries -1.
TEST(LauncherScriptParse, CommandTable) {
  struct Case {
    const char* token;
    K kind;
    bool valid;
    int value;
    int width, height;
    float x, y;
    const char* arg;
  };
  const Case cases[] = {
      {"view:dashboard", K::View, true, 0, 0, 0, 0, 0, "dashboard"},
      {"view:settings", K::View, true, 1, 0, 0, 0, 0, "settings"},
      {"view:controller", K::View, true, 2, 0, 0, 0, 0, "controller"},
      {"view:netplay", K::View, true, 3, 0, 0, 0, 0, "netplay"},
      {"view:assist_tools", K::View, true, 5, 0, 0, 0, 0, "assist_tools"},
      {"view:credits", K::View, true, 6, 0, 0, 0, 0, "credits"},
      {"view:lobby", K::View, true, 7, 0, 0, 0, 0, "lobby"},
      {"view:netplay_mode", K::View, true, 8, 0, 0, 0, 0, "netplay_mode"},
      {"view:Settings", K::View, true, -1, 0, 0, 0, 0, "Settings"},  // case-sensitive
      {"view:", K::View, true, -1, 0, 0, 0, 0, ""},
      {"player:3", K::Player, true, 3, 0, 0, 0, 0, "3"},
      {"player:12", K::Player, true, 7, 0, 0, 0, 0, "12"},
      {"player:-3", K::Player, true, 0, 0, 0, 0, 0, "-3"},
      {"player:abc", K::Player, true, 0, 0, 0, 0, 0, "abc"},
      {"player:99999999999999999999", K::Player, true, 7, 0, 0, 0, 0, "99999999999999999999"},
      {"capbtn:4", K::CaptureButton, true, 4, 0, 0, 0, 0, "4"},
      {"capbtn:x", K::CaptureButton, true, 0, 0, 0, 0, 0, "x"},
      {"caphk:15", K::CaptureHotkey, true, 15, 0, 0, 0, 0, "15"},
      {"size:800x600", K::Size, true, 0, 800, 600, 0, 0, "800x600"},
      {"size:0x600", K::Size, false, 0, 0, 0, 0, 0, "0x600"},
      {"size:-5x600", K::Size, false, 0, 0, 0, 0, 0, "-5x600"},
      {"size:800", K::Size, false, 0, 0, 0, 0, 0, "800"},
      {"size:800x", K::Size, false, 0, 0, 0, 0, 0, "800x"},
      {"size:axb", K::Size, false, 0, 0, 0, 0, 0, "axb"},
      {"size:99999999999x600", K::Size, false, 0, 0, 0, 0, 0, "99999999999x600"},
      {"click:10.5,20.25", K::Click, true, 0, 0, 0, 10.5f, 20.25f, "10.5,20.25"},
      {"click:10", K::Click, false, 0, 0, 0, 0, 0, "10"},
      {"click:nan,3", K::Click, false, 0, 0, 0, 0, 0, "nan,3"},
      {"click:1e30,3", K::Click, false, 0, 0, 0, 0, 0, "1e30,3"},
      {"click:a,b", K::Click, false, 0, 0, 0, 0, 0, "a,b"},
      {"wait:5", K::Wait, true, 5, 0, 0, 0, 0, "5"},
      {"wait:-2", K::Wait, true, 0, 0, 0, 0, 0, "-2"},
      {"wait:zz", K::Wait, true, 0, 0, 0, 0, 0, "zz"},
      {"shot:out/a.png", K::Shot, true, 0, 0, 0, 0, 0, "out/a.png"},
      {"quit", K::Quit, true, 0, 0, 0, 0, 0, ""},
      {"jump:3", K::Unknown, true, 0, 0, 0, 0, 0, "jump:3"},
      {"View:settings", K::Unknown, true, 0, 0, 0, 0, 0, "View:settings"},
      {"", K::Unknown, true, 0, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    DebugCommand cmd;
    debug_parse_command(c.token, &cmd);
    EXPECT_EQ(cmd.kind, c.kind);
    EXPECT_EQ(cmd.valid, c.valid);
    // The argument is what follows the colon, kept as typed even when its value was clamped or
    // refused. An unknown command has the whole token here, colon included, which is what the log
    // line for it later prints.
    EXPECT_STREQ(cmd.arg, c.arg);
    // The parser leaves this flag off even for an explicit quit. It is set on the quit that
    // stepping yields by itself once the commands have run out.
    EXPECT_FALSE(cmd.end_of_script);
    // Just the fields that belong to the kind are compared. For a refused size the table expects 0
    // by 0, so a half-good token such as 800x must not leave its 800 behind in the width.
    switch (c.kind) {
      case K::View:
      case K::Player:
      case K::CaptureButton:
      case K::CaptureHotkey:
      case K::Wait:
        EXPECT_EQ(cmd.value, c.value);
        break;
      case K::Size:
        EXPECT_EQ(cmd.width, c.width);
        EXPECT_EQ(cmd.height, c.height);
        break;
      case K::Click:
        EXPECT_FLOAT_EQ(cmd.x, c.x);
        EXPECT_FLOAT_EQ(cmd.y, c.y);
        break;
      default:
        break;
    }
  }
}

// Key names are matched without regard to case, and key:A gives the same keycode as the unshifted
// letter. A name SDL does not know still parses as a key command with keycode 0 and its edge set,
// so the failure is reported when the command is stepped and not here.
TEST(LauncherScriptParse, KeysResolveThroughSdlNames) {
  struct Case {
    const char* token;
    int32_t keycode;
    int32_t edge;
  };
  const Case cases[] = {
      {"key:escape", SDLK_ESCAPE, kDebugKeyTap},
      {"key:Return", SDLK_RETURN, kDebugKeyTap},
      {"key:Space", SDLK_SPACE, kDebugKeyTap},
      {"key:A", SDLK_a, kDebugKeyTap},
      {"key:Left", SDLK_LEFT, kDebugKeyTap},
      {"key:nosuchkey", 0, kDebugKeyTap},
      {"key:", 0, kDebugKeyTap},
      {"keydown:Down", SDLK_DOWN, kDebugKeyPress},
      {"keyup:Down", SDLK_DOWN, kDebugKeyRelease},
      {"keydown:escape", SDLK_ESCAPE, kDebugKeyPress},
      {"keyup:nosuchkey", 0, kDebugKeyRelease},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    DebugCommand cmd;
    debug_parse_command(c.token, &cmd);
    EXPECT_EQ(cmd.kind, K::Key);
    EXPECT_EQ(cmd.keycode, c.keycode);
    EXPECT_EQ(cmd.key_edge, c.edge);
  }
}

TEST(LauncherScriptParse, TextIsBoundedAndKeepsWholeCharacters) {
  DebugCommand cmd;
  debug_parse_command("text:hello world", &cmd);
  EXPECT_EQ(cmd.kind, K::Text);
  EXPECT_STREQ(cmd.text, "hello world");

  // 254 ASCII bytes then a two-byte character: the 255-byte cap would split it.
  std::string token = "text:" + std::string(254, 'a') + "\xC3\xA9" + "tail";
  debug_parse_command(token.c_str(), &cmd);
  // The first 254 bytes fit, but the two-byte character would end at byte 256. It is dropped
  // whole, and the tail after it goes too, since copying stops at the cut.
  EXPECT_EQ(std::strlen(cmd.text), 254u);

  std::string long_token = "text:" + std::string(1000, 'b');
  debug_parse_command(long_token.c_str(), &cmd);
  // Plain ASCII has no character to split, so the text fills the buffer up to its terminator.
  EXPECT_EQ(std::strlen(cmd.text), kDebugTextBufferSize - 1);
}

class LauncherScript : public ::testing::Test {
 protected:
  // The script functions take no handle and work on one shared script. Without a reset on both
  // sides, commands or a wait left by one test would carry over into the next.
  void SetUp() override { debug_script_reset(); }
  void TearDown() override { debug_script_reset(); }
};

TEST_F(LauncherScript, LoadSplitsSkipsBlanksAndLogsCount) {
  testing::internal::CaptureStderr();
  // The text splits into six pieces: the view command, an empty one, one of blanks, wait:2, the
  // shot, and an empty one after the last separator. Three have content, and that is the number
  // logged.
  EXPECT_EQ(debug_script_load_text("  view:settings ;; \t ;wait:2;shot:out.png;"), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[dbg] script: 3 commands\n");
  EXPECT_TRUE(debug_script_active());
  ASSERT_EQ(debug_script_command_count(), 3);
  // Blanks before a command are stripped, but those between it and the separator are kept as part
  // of its argument.
  EXPECT_STREQ(debug_script_command(0), "view:settings ");
  EXPECT_STREQ(debug_script_command(1), "wait:2");
  EXPECT_STREQ(debug_script_command(2), "shot:out.png");
  // An index outside the loaded range, on either side, gives null and not a neighbouring command.
  EXPECT_EQ(debug_script_command(3), nullptr);
  EXPECT_EQ(debug_script_command(-1), nullptr);
}

// Null, empty and separator-only texts all count as no script. The load returns 0 and logs
// nothing, so a run without a script stays silent.
TEST_F(LauncherScript, NothingLoadedFromEmptyOrSeparatorOnlyText) {
  const char* texts[] = {nullptr, "", ";;;", " ; \t;  ", "   "};
  for (const char* t : texts) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(debug_script_load_text(t), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(debug_script_active());
    EXPECT_EQ(debug_script_command_count(), 0);
    // An inactive script never yields anything, not even the closing quit.
    EXPECT_EQ(debug_script_next(false).kind, K::None);
  }
}

TEST_F(LauncherScript, StopsAtSixtyFourCommands) {
  std::string text;
  for (int i = 0; i < 70; ++i) text += "wait:" + std::to_string(i) + ";";
  testing::internal::CaptureStderr();
  EXPECT_EQ(debug_script_load_text(text.c_str()), 1);
  // The count logged is what was kept, not what the text held: wait:0 to wait:63 are stored, and
  // the last six commands are dropped without a message of their own.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] script: 64 commands\n");
  ASSERT_EQ(debug_script_command_count(), kDebugScriptMaxCommands);
  EXPECT_STREQ(debug_script_command(63), "wait:63");
}

TEST_F(LauncherScript, LongValueIsTruncatedTo2047Characters) {
  // One command of 3000 characters: only the first 2047 are kept.
  std::string text = "text:" + std::string(2995, 'z');
  testing::internal::CaptureStderr();
  debug_script_load_text(text.c_str());
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(debug_script_command_count(), 1);
  EXPECT_EQ(std::strlen(debug_script_command(0)), kDebugScriptBufferSize - 1);

  // A command cut by the limit still parses; what lies beyond is gone.
  std::string two = std::string(2040, ' ') + "quit;view:settings";
  testing::internal::CaptureStderr();
  debug_script_load_text(two.c_str());
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(debug_script_command_count(), 2);
  // The 2040 blanks and "quit;" take 2045 of the 2047 characters kept, which leaves two for the
  // next command.
  EXPECT_STREQ(debug_script_command(1), "vi");
}

// Each call to the step function stands for one frame. A wait is itself returned on its own frame
// and then holds the script for its count: wait:2 comes out on frame 2, frames 3 and 4 yield
// nothing, and the shot follows on frame 5.
TEST_F(LauncherScript, StepsOneCommandPerFrameThenQuits) {
  testing::internal::CaptureStderr();
  debug_script_load_text("view:settings;wait:2;shot:out.png");
  testing::internal::GetCapturedStderr();

  DebugCommand c = debug_script_next(false);  // frame 1
  EXPECT_EQ(c.kind, K::View);
  EXPECT_EQ(c.value, 1);
  c = debug_script_next(false);  // frame 2
  EXPECT_EQ(c.kind, K::Wait);
  EXPECT_EQ(c.value, 2);
  EXPECT_EQ(debug_script_next(false).kind, K::None);  // frame 3
  EXPECT_EQ(debug_script_next(false).kind, K::None);  // frame 4
  c = debug_script_next(false);                       // frame 5
  EXPECT_EQ(c.kind, K::Shot);
  EXPECT_STREQ(c.arg, "out.png");
  c = debug_script_next(false);  // frame 6
  EXPECT_EQ(c.kind, K::Quit);
  // Running out of commands yields a quit marked as the end of the script, which lets the caller
  // tell it from a quit written in the text.
  EXPECT_TRUE(c.end_of_script);
  // Once the loop has set the exit code nothing more is yielded.
  EXPECT_EQ(debug_script_next(true).kind, K::None);
}

TEST_F(LauncherScript, ExitCodeAlreadySetHoldsTheScript) {
  testing::internal::CaptureStderr();
  debug_script_load_text("view:credits;quit;view:settings");
  testing::internal::GetCapturedStderr();
  // A held step must not move the script on. The next call still returns the view command, which
  // is the first one.
  EXPECT_EQ(debug_script_next(true).kind, K::None);  // nothing consumed
  EXPECT_EQ(debug_script_next(false).kind, K::View);
  DebugCommand q = debug_script_next(false);
  EXPECT_EQ(q.kind, K::Quit);
  // This quit was written in the script, and a command still follows it, so it is not the end
  // marker.
  EXPECT_FALSE(q.end_of_script);
  EXPECT_EQ(debug_script_next(true).kind, K::None);
}

// A bad command is logged but still returned, and so uses up its frame. Stderr is captured anew
// around each step, which ties each message to the command that caused it and shows that a good
// key logs nothing.
TEST_F(LauncherScript, UnknownCommandsAndKeysAreLoggedAndSkipped) {
  testing::internal::CaptureStderr();
  debug_script_load_text("jump:3;key:nosuchkey;key:escape");
  testing::internal::GetCapturedStderr();

  testing::internal::CaptureStderr();
  DebugCommand c = debug_script_next(false);
  EXPECT_EQ(c.kind, K::Unknown);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] unknown command: jump:3\n");

  testing::internal::CaptureStderr();
  c = debug_script_next(false);
  EXPECT_EQ(c.kind, K::Key);
  // Keycode 0 tells the caller that there is no key to push, although the kind is still Key.
  EXPECT_EQ(c.keycode, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] unknown key: nosuchkey\n");

  testing::internal::CaptureStderr();
  c = debug_script_next(false);
  EXPECT_EQ(c.kind, K::Key);
  EXPECT_EQ(c.keycode, SDLK_ESCAPE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LauncherScript, LoadsFromTheEnvironment) {
  setenv("QEL_SCRIPT", "player:2;quit", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(debug_script_load(), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(debug_script_command_count(), 2);
  unsetenv("QEL_SCRIPT");
  // With the variable gone, loading again must also deactivate the script left from the first
  // load, not just report that nothing was found.
  EXPECT_EQ(debug_script_load(), 0);
  EXPECT_FALSE(debug_script_active());
}

// A number too large for 32 bits saturates at the maximum. Had it wrapped to a negative or small
// count, the wait could end at once and the quit would come out on the next frame; the empty step
// at the end rules that out.
TEST_F(LauncherScript, HugeWaitDoesNotOverflow) {
  testing::internal::CaptureStderr();
  debug_script_load_text("wait:99999999999999999999;quit");
  testing::internal::GetCapturedStderr();
  DebugCommand c = debug_script_next(false);
  EXPECT_EQ(c.kind, K::Wait);
  EXPECT_EQ(c.value, INT32_MAX);
  EXPECT_EQ(debug_script_next(false).kind, K::None);
}

// Synthetic input reaches SDL's queue with the fields the capture hook and
// ImGui read.
class LauncherScriptEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Events left over from startup or an earlier test would upset the exact counts checked below,
    // so the queue starts empty.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }
  // Empties the queue and returns the keyboard, text and mouse events in the order they were
  // pushed. Other events, such as those SDL raises when a subsystem starts, are discarded, so the
  // tests can assert exact sizes. A second call returns only what was pushed since the first.
  std::vector<SDL_Event> drain() {
    std::vector<SDL_Event> out;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT ||
          e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP)
        out.push_back(e);
    }
    return out;
  }
};

TEST_F(LauncherScriptEvents, KeyPushesDownThenUp) {
  // SDL fills its key map when the video subsystem starts; the dummy driver
  // is enough and needs no display.
  const char* old_driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  // Copied before the hint is changed, because SDL may free the old string when a new value is
  // set. After that the old pointer serves only to tell whether there was a value at all.
  std::string saved = old_driver ? old_driver : "";
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  drain();
  // With no edge given the call is a tap, and one call queues both the press and the release.
  ASSERT_EQ(debug_push_key(SDLK_ESCAPE), 1);
  auto ev = drain();
  // A key held across frames: the press alone, then the release alone.
  ASSERT_EQ(debug_push_key(SDLK_DOWN, kDebugKeyPress), 1);
  auto press = drain();
  ASSERT_EQ(debug_push_key(SDLK_DOWN, kDebugKeyRelease), 1);
  auto release = drain();
  // The video subsystem is shut down and the hint put back before the events are examined. A
  // failing ASSERT leaves the test at once, and by now it can no longer skip this cleanup.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_SetHint(SDL_HINT_VIDEODRIVER, old_driver ? saved.c_str() : nullptr);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].type, SDL_KEYDOWN);
  EXPECT_EQ(ev[0].key.state, SDL_PRESSED);
  EXPECT_EQ(ev[0].key.keysym.sym, SDLK_ESCAPE);
  // The scancode is not passed in by the caller. It is looked up from the keycode through SDL's
  // key map, which is why the video subsystem had to be running when the key was pushed.
  EXPECT_EQ(ev[0].key.keysym.scancode, SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(ev[0].key.keysym.mod, KMOD_NONE);
  EXPECT_EQ(ev[0].key.windowID, 0u);
  EXPECT_EQ(ev[1].type, SDL_KEYUP);
  EXPECT_EQ(ev[1].key.state, SDL_RELEASED);
  EXPECT_EQ(ev[1].key.keysym.sym, SDLK_ESCAPE);
  ASSERT_EQ(press.size(), 1u);
  EXPECT_EQ(press[0].type, SDL_KEYDOWN);
  EXPECT_EQ(press[0].key.keysym.scancode, SDL_SCANCODE_DOWN);
  ASSERT_EQ(release.size(), 1u);
  EXPECT_EQ(release[0].type, SDL_KEYUP);
  EXPECT_EQ(release[0].key.state, SDL_RELEASED);
  EXPECT_EQ(release[0].key.keysym.scancode, SDL_SCANCODE_DOWN);
}

// The motion has to come first, so that the pointer is already at the target when the button goes
// down. Coordinates are cut to whole pixels, not rounded: 10.9 becomes 10. A null window is
// accepted.
TEST_F(LauncherScriptEvents, ClickPushesMotionPressRelease) {
  ASSERT_EQ(debug_push_click(nullptr, 10.9f, 20.2f), 1);
  auto ev = drain();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].type, SDL_MOUSEMOTION);
  EXPECT_EQ(ev[0].motion.x, 10);
  EXPECT_EQ(ev[0].motion.y, 20);
  EXPECT_EQ(ev[1].type, SDL_MOUSEBUTTONDOWN);
  EXPECT_EQ(ev[1].button.button, SDL_BUTTON_LEFT);
  EXPECT_EQ(ev[1].button.clicks, 1);
  EXPECT_EQ(ev[1].button.x, 10);
  EXPECT_EQ(ev[1].button.y, 20);
  EXPECT_EQ(ev[2].type, SDL_MOUSEBUTTONUP);
  EXPECT_EQ(ev[2].button.button, SDL_BUTTON_LEFT);
  EXPECT_EQ(ev[2].button.state, SDL_RELEASED);

  // A coordinate that is not a number is refused before anything is queued, so no stray motion or
  // half a click is left behind.
  EXPECT_EQ(debug_push_click(nullptr, NAN, 1.0f), 0);
  EXPECT_TRUE(drain().empty());
}

// SDL's text event holds 32 bytes with the terminator, which leaves 31 for text. Text beyond that
// is cut and not spread over further events, and an empty string still pushes one event.
TEST_F(LauncherScriptEvents, TextEventCarriesAtMost31BytesOfWholeCharacters) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {std::string(40, 'x'), std::string(31, 'x')},
      // 30 bytes then a 3-byte character: cutting at 31 would split it.
      {std::string(30, 'y') + "\xE2\x82\xAC", std::string(30, 'y')},
      {"", ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(debug_push_text(c.in.c_str()), 1);
    auto ev = drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, SDL_TEXTINPUT);
    EXPECT_EQ(std::string(ev[0].text.text), c.want);
  }
}

// --- PNG screenshots ---------------------------------------------------------

std::string temp_dir() {
  // mkdtemp fills in the name inside this local array and returns a pointer to it, so the result
  // must be copied into a string before the function returns. An empty string means failure, and
  // the callers assert against it.
  char tmpl[] = "/tmp/tvx_qelscript_XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "";
}

// Decodes the PNG with an independent reader (Python's zlib and struct):
// checks every chunk's CRC, the header (8-bit RGB, no interlace), undoes the
// row filters and prints "W H" and the pixels as hex.
std::vector<std::string> decode_pngs(const std::vector<std::string>& paths) {
  // Each unpacked row is one filter byte followed by three bytes per pixel, so a 7x5 image unpacks
  // to 5 rows of 22 bytes, 110 in all. The left neighbour a filter refers to is therefore three
  // bytes back, and it counts as 0 in the first pixel, as does the row above the first row.
  std::string script =
      "import sys,zlib,struct\n"
      "def dec(fn):\n"
      " d=open(fn,'rb').read()\n"
      " assert d[:8]==b'\\x89PNG\\r\\n\\x1a\\n'\n"
      " p=8;idat=b'';hdr=None;end=False\n"
      " while p<len(d):\n"
      "  n,=struct.unpack('>I',d[p:p+4]);t=d[p+4:p+8];b=d[p+8:p+8+n]\n"
      "  c,=struct.unpack('>I',d[p+8+n:p+12+n]);assert zlib.crc32(t+b)==c\n"
      "  if t==b'IHDR':hdr=struct.unpack('>IIBBBBB',b)\n"
      "  if t==b'IDAT':idat+=b\n"
      "  if t==b'IEND':end=True\n"
      "  p+=12+n\n"
      " assert end\n"
      " w,h,bd,ct,cm,fm,il=hdr;assert (bd,ct,il)==(8,2,0)\n"
      " raw=zlib.decompress(idat);s=w*3;out=bytearray();prev=bytearray(s);q=0\n"
      " for y in range(h):\n"
      "  f=raw[q];row=bytearray(raw[q+1:q+1+s]);q+=1+s\n"
      "  for i in range(s):\n"
      "   a=row[i-3] if i>=3 else 0;u=prev[i];c=prev[i-3] if i>=3 else 0\n"
      "   if f==1:row[i]=(row[i]+a)&255\n"
      "   elif f==2:row[i]=(row[i]+u)&255\n"
      "   elif f==3:row[i]=(row[i]+(a+u)//2)&255\n"
      "   elif f==4:\n"
      "    pp=a+u-c;pa=abs(pp-a);pb=abs(pp-u);pc=abs(pp-c)\n"
      "    row[i]=(row[i]+(a if pa<=pb and pa<=pc else (u if pb<=pc else c)))&255\n"
      "  out+=row;prev=row\n"
      " return '%d %d %s'%(w,h,out.hex())\n"
      "for fn in sys.argv[1:]:print(dec(fn))\n";
  if (paths.empty()) return {};
  std::string py = paths[0] + ".py";
  FILE* f = std::fopen(py.c_str(), "w");
  if (!f) return {};
  std::fputs(script.c_str(), f);
  std::fclose(f);
  // Isolated mode without the site module keeps the user's Python settings and installed packages
  // from affecting the result.
  std::string cmd = "python3 -I -S '" + py + "'";
  for (const std::string& path : paths) cmd += " '" + path + "'";
  // Error output joins the normal output, so a failed assertion in the decoder ends up in the
  // returned lines. The comparison then fails and shows the traceback.
  cmd += " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  // The script sits beside the first image and has to go, since the callers remove the folder with
  // rmdir, which needs it empty.
  std::remove(py.c_str());
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < out.size()) {
    size_t nl = out.find('\n', start);
    // A last line without a newline is still returned, ending where the output ends.
    if (nl == std::string::npos) nl = out.size();
    lines.push_back(out.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Builds the pixel text the decoder should print, taking the rows from the top of the finished
// picture down. With flip set, the source is bottom row first: for a height of 4, output row 0
// comes from source row 3. Alpha is left out because the file holds RGB alone.
std::string hex_rgb(const std::vector<uint8_t>& rgba, int w, int h, bool flip) {
  static const char* kHex = "0123456789abcdef";
  std::string s;
  for (int row = 0; row < h; ++row) {
    int src = flip ? h - 1 - row : row;
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        uint8_t v = rgba[(static_cast<size_t>(src) * w + x) * 4 + c];
        s += kHex[v >> 4];
        s += kHex[v & 15];
      }
  }
  return s;
}

// Gives each channel its own formula so that a swapped channel, a mirrored row or a flipped image
// changes the result. Pixel (1,0) is 37, 5, 13 and (0,1) is 1, 96, 13. Values wrap at 256.
std::vector<uint8_t> pattern(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 37 + y);
      p[1] = static_cast<uint8_t>(y * 91 + 5);
      p[2] = static_cast<uint8_t>((x ^ y) * 13);
      p[3] = static_cast<uint8_t>(x + y);  // must not reach the file
    }
  return px;
}

TEST(LauncherScriptShot, PngReadsBackAsRgbInBothOrientations) {
  std::string dir = temp_dir();
  ASSERT_FALSE(dir.empty());
  struct Case {
    int w, h;
    bool bottom_up;
  };
  // The same 7x5 pattern is written both ways, so ignoring the orientation flag fails one of the
  // two. The single pixel is the smallest image, and 64x33 has enough rows for the pattern's
  // values to wrap.
  const Case cases[] = {{1, 1, false}, {7, 5, false}, {7, 5, true}, {64, 33, true}};
  std::vector<std::string> paths, wants;
  for (const Case& c : cases) {
    std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
    SCOPED_TRACE(size + (c.bottom_up ? " up" : ""));
    auto px = pattern(c.w, c.h);
    std::string path = dir + "/shot" + std::to_string(paths.size()) + ".png";
    testing::internal::CaptureStderr();
    ASSERT_EQ(debug_write_png_rgba(path.c_str(), px.data(), c.w, c.h, c.bottom_up), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] shot -> " + path + " (" + size + ")\n");
    paths.push_back(path);
    wants.push_back(std::to_string(c.w) + " " + std::to_string(c.h) + " " +
                    hex_rgb(px, c.w, c.h, c.bottom_up));
  }
  // The decoder handles all files in one run and prints one line for each in argument order, so
  // the two lists match by position.
  EXPECT_EQ(decode_pngs(paths), wants);
  std::string check = "pngcheck -q";
  for (const std::string& path : paths) check += " '" + path + "'";
  check += " >/dev/null 2>&1";
  // A missing pngcheck also gives a non-zero status here, and so fails the test just as a
  // malformed file does.
  EXPECT_EQ(std::system(check.c_str()), 0);
  for (const std::string& path : paths) std::remove(path.c_str());
  rmdir(dir.c_str());
}

// Stands in for the GL framebuffer. The call count lets a test prove that a refused screenshot
// never reached the read.
struct FakeFramebuffer {
  std::vector<uint8_t> pixels;  // bottom row first, as GL returns them
  int calls = 0;
};

// Has the signature of the screenshot reader, with the fake passed through the user pointer. The
// caller's buffer and the fake's pixels must both hold width times height times 4 bytes, so the
// size asked for has to match the pattern stored.
void fake_read(void* user, int w, int h, uint8_t* dst) {
  auto* fb = static_cast<FakeFramebuffer*>(user);
  ++fb->calls;
  std::memcpy(dst, fb->pixels.data(), static_cast<size_t>(w) * h * 4);
}

TEST(LauncherScriptShot, ScreenshotReadsFramebufferAndFlipsToTopDown) {
  std::string dir = temp_dir();
  ASSERT_FALSE(dir.empty());
  FakeFramebuffer fb;
  fb.pixels = pattern(9, 4);
  std::string path = dir + "/fb.png";
  testing::internal::CaptureStderr();
  ASSERT_EQ(debug_screenshot(path.c_str(), 9, 4, fake_read, &fb), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(fb.calls, 1);
  // The expected text is built with flip on, because the reader delivers the bottom row first
  // while a PNG starts at the top. Using 9 by 4 also exposes a width and height passed in the
  // wrong order.
  EXPECT_EQ(decode_pngs({path}), std::vector<std::string>{"9 4 " + hex_rgb(fb.pixels, 9, 4, true)});
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

TEST(LauncherScriptShot, RefusalsWriteNothing) {
  std::string dir = temp_dir();
  ASSERT_FALSE(dir.empty());
  std::string path = dir + "/none.png";
  FakeFramebuffer fb;
  fb.pixels = pattern(2, 2);

  // Non-positive sizes: 0 at once, no read, no log.
  const int sizes[][2] = {{0, 4}, {4, 0}, {-1, 4}};
  for (const auto& s : sizes) {
    testing::internal::CaptureStderr();
    // This entry point drops a non-positive size silently, unlike the refusals below, which log a
    // failure line with the path.
    EXPECT_EQ(debug_screenshot(path.c_str(), s[0], s[1], fake_read, &fb), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  EXPECT_EQ(fb.calls, 0);

  // Oversized: refused before any allocation or read.
  testing::internal::CaptureStderr();
  // One pixel over the side limit is enough to be refused. The unchanged call count after it shows
  // that the framebuffer was not read.
  EXPECT_EQ(debug_write_screenshot(path.c_str(), kDebugShotMaxSide + 1, 2, fake_read, &fb), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] shot FAILED -> " + path + "\n");
  EXPECT_EQ(fb.calls, 0);

  // A folder that does not exist: the encoder cannot open the file.
  std::string bad = dir + "/missing/sub.png";
  testing::internal::CaptureStderr();
  EXPECT_EQ(debug_write_png_rgba(bad.c_str(), fb.pixels.data(), 2, 2, false), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] shot FAILED -> " + bad + "\n");

  // Empty path (a bare "shot:").
  testing::internal::CaptureStderr();
  EXPECT_EQ(debug_write_png_rgba("", fb.pixels.data(), 2, 2, false), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] shot FAILED -> \n");

  // None of the refused screenshots may leave even an empty file at the path.
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  rmdir(dir.c_str());
}

}  // namespace
