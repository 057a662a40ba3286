// Frontend scripts: the parser's good and bad lines, the limits on size and
// counts, shot path resolution, and the clock that forces shortcut actions
// and queues menu / preset / shot / quit effects.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <SDL.h>

#include "frontend/frontend_script.h"
#include "frontend/shortcut_bindings.h"

namespace {

namespace fs = std::filesystem;

// Outcome of one parse call: the parser's return value, the script it filled and the messages it
// gave. Keeping ok apart from diags matters, because a script with skipped lines still gives ok 1,
// while a refused script gives ok 0.
struct Parsed {
  int ok;
  FrontendScript script;
  std::vector<FrontendScriptDiagnostic> diags;
};

// Runs the parser on the text with its explicit length, so a NUL byte inside the text reaches the
// parser instead of ending the input early. base is the directory that relative shot paths are
// joined to: "out.png" becomes "/base/out.png".
Parsed parse(const std::string& text, const char* base = "/base") {
  Parsed p;
  p.ok = frontend_script_parse(text.data(), text.size(), base, &p.script, &p.diags);
  return p;
}

// ---------------------------------------------------------------------------
// Good lines: one line each, the command it gives.

struct GoodLine {
  const char* text;
  // Ticks cover the whole unsigned 64-bit range; the table uses both 0 and UINT64_MAX.
  uint64_t tick;
  int kind;
  const char* argument;
  // The count as the parser stores it, 1 when the line gives none. Values below one stay as
  // written (0, -7); it is the clock that later treats them as one tick.
  int32_t count;
  // Index of the shortcut, or -1 where the line names none. An action word that is not known, such
  // as "jump", also gives -1, and the command is kept.
  int action;
  int menu_target;
  const char* resolved;  // preset reference or shot path
  bool diagnosed;        // kept, but with a message (unknown action / command)
};

// The less obvious rows: a bare "menu" means the same as "menu close"; tabs, repeated blanks and a
// trailing carriage return separate or end fields; ".." inside a file name ("a..b.png") is not a
// step to the parent directory; command words are case-sensitive, so "PRESS" is kept as an unknown
// command.
TEST(FrontendScriptParse, GoodLines) {
  const GoodLine cases[] = {
      {"5 press pause", 5, kScriptCommandPress, "pause", 1, kShortcutPause, 0, "", false},
      {"3 hold fast_forward 60", 3, kScriptCommandHold, "fast_forward", 60, kShortcutFastForward, 0, "", false},
      {"1 hold rewind 0", 1, kScriptCommandHold, "rewind", 0, kShortcutRewind, 0, "", false},
      {"1 hold rewind -7", 1, kScriptCommandHold, "rewind", -7, kShortcutRewind, 0, "", false},
      {"\t 7\tpress   frame_advance \r", 7, kScriptCommandPress, "frame_advance", 1, kShortcutFrameAdvance, 0, "",
       false},
      {"0 press next_state_slot", 0, kScriptCommandPress, "next_state_slot", 1, kShortcutNextStateSlot, 0, "", false},
      {"18446744073709551615 quit", UINT64_MAX, kScriptCommandQuit, "", 1, -1, 0, "", false},
      {"8 menu main", 8, kScriptCommandMenu, "main", 1, -1, kScriptMenuMain, "", false},
      {"8 menu settings", 8, kScriptCommandMenu, "settings", 1, -1, kScriptMenuSettings, "", false},
      {"8 menu shaders", 8, kScriptCommandMenu, "shaders", 1, -1, kScriptMenuShaders, "", false},
      {"8 menu close", 8, kScriptCommandMenu, "close", 1, -1, kScriptMenuNone, "", false},
      {"8 menu", 8, kScriptCommandMenu, "", 1, -1, kScriptMenuNone, "", false},
      {"4 preset off", 4, kScriptCommandPreset, "off", 1, -1, 0, "", false},
      {"4 preset saved:crt.slangp", 4, kScriptCommandPreset, "saved:crt.slangp", 1, -1, 0, "saved:crt.slangp", false},
      {"9 shot out.png", 9, kScriptCommandShot, "out.png", 1, -1, 0, "/base/out.png", false},
      {"9 shot shots/a.png", 9, kScriptCommandShot, "shots/a.png", 1, -1, 0, "/base/shots/a.png", false},
      {"9 shot /tmp/x.png", 9, kScriptCommandShot, "/tmp/x.png", 1, -1, 0, "/tmp/x.png", false},
      {"9 shot a..b.png", 9, kScriptCommandShot, "a..b.png", 1, -1, 0, "/base/a..b.png", false},
      {"20 quit", 20, kScriptCommandQuit, "", 1, -1, 0, "", false},
      {"2 press jump", 2, kScriptCommandPress, "jump", 1, -1, 0, "", true},
      {"2 press", 2, kScriptCommandPress, "", 1, -1, 0, "", true},
      {"2 dance now", 2, kScriptCommandUnknown, "now", 1, -1, 0, "", true},
      {"2 PRESS pause", 2, kScriptCommandUnknown, "pause", 1, -1, 0, "", true},
  };
  for (const GoodLine& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed p = parse(c.text);
    ASSERT_EQ(p.ok, 1);
    ASSERT_EQ(p.script.commands.size(), 1u);
    const FrontendScriptCommand& cmd = p.script.commands[0];
    EXPECT_EQ(cmd.tick, c.tick);
    EXPECT_EQ(cmd.kind, c.kind);
    EXPECT_EQ(cmd.argument, c.argument);
    EXPECT_EQ(cmd.count, c.count);
    EXPECT_EQ(cmd.action, c.action);
    EXPECT_EQ(cmd.menu_target, c.menu_target);
    EXPECT_EQ(cmd.text, c.resolved);
    EXPECT_EQ(cmd.line, 1);
    // A message does not imply that the line was dropped: the last four rows give a command and a
    // message together.
    EXPECT_EQ(!p.diags.empty(), c.diagnosed);
  }
}

// ---------------------------------------------------------------------------
// Bad lines: skipped, with a message naming the line.

struct BadLine {
  // A std::string and not a C string, because one row holds a NUL in the middle. Its length is
  // given as 8 so that the byte after the NUL is part of the line too.
  std::string text;
  // A fragment that the message must contain, so the wording around it can change without breaking
  // the table.
  const char* message_part;
};

// Several rows sit one step past a limit: tick 18446744073709551616 is UINT64_MAX + 1, count
// 2147483648 is INT32_MAX + 1, a command word has 64 characters where 63 pass, and an argument has
// 1024 where 1023 pass. LimitsAtTheEdge checks the accepted side of the counts and lengths.
TEST(FrontendScriptParse, BadLinesAreSkippedWithMessage) {
  const BadLine cases[] = {
      {"press pause", "tick"},
      {"-5 press pause", "tick"},
      {"+5 press pause", "tick"},
      {"5abc press", "tick"},
      {"0x10 quit", "tick"},
      {"18446744073709551616 quit", "tick"},
      {"99999999999999999999999 quit", "tick"},
      {"12", "no command"},
      {"1 hold rewind x", "count"},
      {"1 hold rewind 2147483648", "count"},
      {"1 hold rewind 5x", "count"},
      {"1 hold rewind 5 extra", "more than four"},
      {"1 " + std::string(64, 'a'), "command word longer"},
      {"1 shot " + std::string(1024, 'a'), "argument longer"},
      {"1 " + std::string(kFrontendScriptMaxLine, 'a'), "line longer"},
      {std::string("1 quit\0x", 8), "NUL"},
      {"1 preset", "preset needs"},
      {"1 shot", "shot needs"},
      {"1 shot ../escape.png", "leaves the working directory"},
      {"1 shot shots/../../escape.png", "leaves the working directory"},
      {"1 shot a\\..\\b.png", "leaves the working directory"},
      {"1 key", "unknown key"},
      {"1 key NoSuchKey", "unknown key"},
      {"1 key No_Such_Key", "unknown key"},
      {"1 pointer", "pointer needs"},
      {"1 pointer 10", "pointer needs"},
      {"1 pointer 10,y", "pointer needs"},
      {"1 pointer 10,99999999999", "pointer needs"},
  };
  for (const BadLine& c : cases) {
    // Cut to 60 characters because some rows are very long and would flood the failure output.
    SCOPED_TRACE(c.text.substr(0, 60));
    // The bad line sits between two good ones: only it is dropped.
    Parsed p = parse("1 press pause\n" + c.text + "\n3 quit\n");
    // A bad line is not a failure of the script, so ok stays 1; the file-level limits are what
    // turn it to 0.
    ASSERT_EQ(p.ok, 1);
    ASSERT_EQ(p.script.commands.size(), 2u);
    EXPECT_EQ(p.script.commands[0].line, 1);
    EXPECT_EQ(p.script.commands[1].line, 3);
    ASSERT_EQ(p.diags.size(), 1u);
    EXPECT_EQ(p.diags[0].line, 2);
    EXPECT_NE(p.diags[0].message.find(c.message_part), std::string::npos) << p.diags[0].message;
    // Messages stay one short printable line whatever the input held.
    EXPECT_LT(p.diags[0].message.size(), 200u);
    // Plain char may be signed, and then bytes from 0x80 up would compare as negative and fail.
    // The cast makes the check reject just the control characters below 0x20, line breaks
    // included.
    for (char ch : p.diags[0].message) EXPECT_GE(static_cast<unsigned char>(ch), 0x20);
  }
}

// The 63-letter command word is no known command, yet the line is kept with its argument and
// count, so one line can test three limits. The second parse covers the lowest count, which the
// parser stores without raising it to one.
TEST(FrontendScriptParse, LimitsAtTheEdge) {
  // Longest command word and argument are accepted.
  Parsed p = parse("1 " + std::string(63, 'w') + " " + std::string(1023, 'a') + " 2147483647\n");
  ASSERT_EQ(p.script.commands.size(), 1u);
  EXPECT_EQ(p.script.commands[0].word.size(), 63u);
  EXPECT_EQ(p.script.commands[0].argument.size(), 1023u);
  EXPECT_EQ(p.script.commands[0].count, INT32_MAX);
  Parsed q = parse("1 hold rewind -2147483648");
  ASSERT_EQ(q.script.commands.size(), 1u);
  EXPECT_EQ(q.script.commands[0].count, INT32_MIN);
}

TEST(FrontendScriptParse, CommentsBlanksAndStableSort) {
  Parsed p = parse(
      "5 press pause\n"
      "# note\n"
      "   # indented note\n"
      "\n"
      "  \t \r\n"
      "3 hold fast_forward 60\n"
      "5 shot a.png\n"
      "3 menu main\n"
      "5 quit");  // last line without a line end
  ASSERT_EQ(p.ok, 1);
  EXPECT_TRUE(p.diags.empty());
  ASSERT_EQ(p.script.commands.size(), 5u);
  const int lines[] = {6, 8, 1, 7, 9};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.script.commands[i].line, lines[i]) << i;
}

// Two limits refuse the script as a whole instead of dropping lines: its size in bytes and its
// number of commands. In both cases no command survives, not even those read before the limit was
// met.
TEST(FrontendScriptParse, FileLevelLimitsRefuseWhole) {
  // Over the size bound: nothing kept.
  std::string big(kFrontendScriptMaxBytes + 1, '#');
  Parsed p = parse(big);
  EXPECT_EQ(p.ok, 0);
  EXPECT_TRUE(p.script.commands.empty());
  ASSERT_EQ(p.diags.size(), 1u);
  EXPECT_EQ(p.diags[0].line, 0);
  EXPECT_NE(p.diags[0].message.find("refused"), std::string::npos);

  // Exactly at the command bound is fine; one more refuses the script.
  std::string many;
  // "q" is an unknown command, which is kept and therefore counts toward the limit. At four bytes
  // a line, the text has to stay within the byte bound for the command bound to be the one under
  // test.
  for (size_t i = 0; i < kFrontendScriptMaxCommands; ++i) many += "1 q\n";
  Parsed at = parse(many);
  EXPECT_EQ(at.ok, 1);
  EXPECT_EQ(at.script.commands.size(), kFrontendScriptMaxCommands);
  Parsed over = parse(many + "2 quit\n");
  EXPECT_EQ(over.ok, 0);
  EXPECT_TRUE(over.script.commands.empty());
  ASSERT_FALSE(over.diags.empty());
  // The refusal names the line that went over the limit, and it has to be the last message even
  // though each "q" line before it had cause for a message of its own.
  EXPECT_EQ(over.diags.back().line, int(kFrontendScriptMaxCommands) + 1);
  EXPECT_NE(over.diags.back().message.find("refused"), std::string::npos);
}

TEST(FrontendScriptParse, DiagnosticsAreCapped) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "x\n";
  Parsed p = parse(text);
  EXPECT_EQ(p.ok, 1);
  EXPECT_TRUE(p.script.commands.empty());
  ASSERT_EQ(p.diags.size(), kFrontendScriptMaxDiagnostics);
  EXPECT_EQ(p.diags.back().line, 0);
  EXPECT_NE(p.diags.back().message.find(std::to_string(1000 - (kFrontendScriptMaxDiagnostics - 1))),
            std::string::npos);
}

TEST(FrontendScriptParse, BinaryGarbageNeverCrashes) {
  std::string junk;
  // A linear congruential generator with a fixed seed, so each run parses the same bytes and a
  // failure can be repeated. The top byte is used because the low bits of such a generator repeat
  // after short periods.
  uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245u + 12345u;
    junk += char(x >> 24);
  }
  Parsed p = parse(junk);
  // Garbage lines are skipped one by one, so the parse as a whole succeeds. This also needs the
  // 200000 bytes to stay within the script's size bound.
  EXPECT_EQ(p.ok, 1);
  EXPECT_LE(p.diags.size(), kFrontendScriptMaxDiagnostics);
  for (const auto& c : p.script.commands) {
    EXPECT_LE(c.word.size(), kFrontendScriptMaxCommandWord);
    EXPECT_LE(c.argument.size(), kFrontendScriptMaxArgument);
  }
}

// ---------------------------------------------------------------------------
// The clock.

std::vector<FrontendScriptEffect> drain(FrontendScript* s) {
  // Takes effects until the queue is empty. Taking them removes them, so a second call before the
  // next step returns nothing, and a test that drains after each step sees just what that tick
  // queued.
  std::vector<FrontendScriptEffect> out;
  FrontendScriptEffect e{};
  while (frontend_script_next_effect(s, &e)) out.push_back(e);
  return out;
}

// The file lists the press first, but the hold runs first because its tick is lower. A hold of 60
// from tick 3 forces the action on ticks 3 to 62 and lets go at 63; a press is a hold of one tick.
TEST(FrontendScriptClock, HoldThenPressInTickOrder) {
  Parsed p = parse("5 press pause\n# note\n3 hold fast_forward 60\n");
  ASSERT_EQ(p.script.commands.size(), 2u);
  FrontendScript& s = p.script;
  for (uint64_t t = 1; t <= 70; ++t) {
    const FrontendScriptStep step = frontend_script_step(&s);
    // The clock starts at 0 and a step advances it before running commands, so the first step is
    // tick 1.
    EXPECT_EQ(s.tick, t);
    EXPECT_EQ(s.forced[kShortcutFastForward], t >= 3 && t < 63) << t;
    EXPECT_EQ(s.forced[kShortcutPause], t == 5) << t;
    // Both the start and the end of a forced action count as a change: 3 and 63 for the hold, 5
    // and 6 for the press. The releases at 6 and 63 are not commands, so commands_run stays 0
    // there.
    const bool change = t == 3 || t == 5 || t == 6 || t == 63;
    EXPECT_EQ(step.shortcuts_changed, change ? 1 : 0) << t;
    EXPECT_EQ(step.commands_run, (t == 3 || t == 5) ? 1u : 0u) << t;
    EXPECT_TRUE(drain(&s).empty());
  }
  EXPECT_EQ(frontend_script_remaining(&s), 0);
}

// The script gives levels (forced or not), and shortcut_held_evaluate turns them into edges, one
// bit for each action. The evaluation has to follow each step so that it sees the level rise at
// 10, which fires the save once; the fall at 11 must not fire it again.
TEST(FrontendScriptClock, PressSavesOnceThroughShortcutEvaluation) {
  Parsed p = parse("10 press save_state\n");
  FrontendScript& s = p.script;
  ShortcutHeldState held{};
  int fired = 0;
  for (uint64_t t = 1; t <= 15; ++t) {
    const FrontendScriptStep step = frontend_script_step(&s);
    const uint32_t edges = shortcut_held_evaluate(&held, frontend_script_forced(&s));
    if (edges & (1u << kShortcutSaveState)) {
      ++fired;
      EXPECT_EQ(t, 10u);
      EXPECT_EQ(step.shortcuts_changed, 1);
    }
    if (t == 11) {
      EXPECT_EQ(step.shortcuts_changed, 1);
      EXPECT_FALSE(s.forced[kShortcutSaveState]);
    }
  }
  EXPECT_EQ(fired, 1);
}

// The three lines carry counts 0, -3 and the default 1, and all must behave alike: forced at tick
// 1 and released at tick 2. Without a lower bound of one tick, the first two would have a release
// tick at or before their start.
TEST(FrontendScriptClock, HoldCountBelowOneHoldsOneTick) {
  for (const char* line : {"1 hold rewind 0", "1 hold rewind -3", "1 hold rewind"}) {
    SCOPED_TRACE(line);
    Parsed p = parse(line);
    FrontendScript& s = p.script;
    frontend_script_step(&s);
    EXPECT_TRUE(s.forced[kShortcutRewind]);
    EXPECT_EQ(frontend_script_step(&s).shortcuts_changed, 1);
    EXPECT_FALSE(s.forced[kShortcutRewind]);
  }
}

// Commands split two ways: press and hold change the forced array, while menu, preset, shot and
// quit are queued for the caller to carry out. Effects of one tick keep their file order, so a
// shot written before a preset change is handed out before it.
TEST(FrontendScriptClock, EffectsQueuedInFileOrder) {
  Parsed p = parse(
      "8 menu settings\n"
      "9 shot out.png\n"
      "9 preset off\n"
      "9 press toggle_mute\n"
      "9 dance\n"
      "9 preset saved:a.slangp\n"
      "20 quit\n",
      "/state");
  FrontendScript& s = p.script;
  for (int t = 1; t < 8; ++t) {
    frontend_script_step(&s);
    EXPECT_TRUE(drain(&s).empty());
  }
  frontend_script_step(&s);
  auto e8 = drain(&s);
  ASSERT_EQ(e8.size(), 1u);
  EXPECT_EQ(e8[0].kind, kScriptCommandMenu);
  EXPECT_EQ(e8[0].menu_target, kScriptMenuSettings);
  EXPECT_EQ(e8[0].tick, 8u);

  const FrontendScriptStep s9 = frontend_script_step(&s);
  // All five tick 9 commands count as run, but just three give effects: the press sets a forced
  // action, and the unknown "dance" does nothing.
  EXPECT_EQ(s9.commands_run, 5u);
  EXPECT_EQ(s9.shortcuts_changed, 1);
  EXPECT_TRUE(s.forced[kShortcutToggleMute]);
  auto e9 = drain(&s);
  ASSERT_EQ(e9.size(), 3u);
  EXPECT_EQ(e9[0].kind, kScriptCommandShot);
  EXPECT_STREQ(e9[0].text, "/state/out.png");
  EXPECT_EQ(e9[1].kind, kScriptCommandPreset);
  EXPECT_STREQ(e9[1].text, "");
  EXPECT_EQ(e9[2].kind, kScriptCommandPreset);
  EXPECT_STREQ(e9[2].text, "saved:a.slangp");
  EXPECT_EQ(e9[2].line, 6);

  while (s.tick < 19) {
    frontend_script_step(&s);
    EXPECT_TRUE(drain(&s).empty());
  }
  // The quit is still waiting, since a command counts as remaining until the step of its tick has
  // run it.
  EXPECT_EQ(frontend_script_remaining(&s), 1);
  frontend_script_step(&s);
  auto e20 = drain(&s);
  ASSERT_EQ(e20.size(), 1u);
  EXPECT_EQ(e20[0].kind, kScriptCommandQuit);
  EXPECT_EQ(frontend_script_remaining(&s), 0);
  // Effects are handed out once.
  EXPECT_EQ(frontend_script_next_effect(&s, nullptr), 0);
}

// One key line becomes two effects, down at its tick and up count ticks later. F10 goes down at 5
// with count 3 and comes up at 8, after the whole of Space (down 6, up 7), so releases are ordered
// by tick and not by line.
TEST(FrontendScriptClock, KeysGoDownAtTheirTickAndUpCountTicksLater) {
  Parsed p = parse(
      "3 key Down\n"
      "3 pointer 150,-20\n"
      "5 key F10 3\n"
      "6 key Space 0\n");
  ASSERT_TRUE(p.diags.empty());
  FrontendScript& s = p.script;
  // Ten entries so that the index is the tick itself; entry 0 stays empty.
  std::vector<std::vector<FrontendScriptEffect>> by_tick(10);
  for (int t = 1; t < 10; ++t) {
    frontend_script_step(&s);
    by_tick[t] = drain(&s);
  }
  ASSERT_EQ(by_tick[3].size(), 2u);
  EXPECT_EQ(by_tick[3][0].kind, kScriptCommandKeyDown);
  EXPECT_EQ(by_tick[3][0].key, int(SDL_SCANCODE_DOWN));
  EXPECT_EQ(by_tick[3][1].kind, kScriptCommandPointer);
  EXPECT_EQ(by_tick[3][1].x, 150);
  EXPECT_EQ(by_tick[3][1].y, -20);
  ASSERT_EQ(by_tick[4].size(), 1u);
  EXPECT_EQ(by_tick[4][0].kind, kScriptCommandKeyUp);
  EXPECT_EQ(by_tick[4][0].key, int(SDL_SCANCODE_DOWN));
  ASSERT_EQ(by_tick[5].size(), 1u);
  EXPECT_EQ(by_tick[5][0].kind, kScriptCommandKeyDown);
  EXPECT_EQ(by_tick[5][0].key, int(SDL_SCANCODE_F10));
  // A count below one holds the key for one tick, like hold.
  ASSERT_EQ(by_tick[6].size(), 1u);
  EXPECT_EQ(by_tick[6][0].key, int(SDL_SCANCODE_SPACE));
  ASSERT_EQ(by_tick[7].size(), 1u);
  EXPECT_EQ(by_tick[7][0].kind, kScriptCommandKeyUp);
  EXPECT_EQ(by_tick[7][0].key, int(SDL_SCANCODE_SPACE));
  ASSERT_EQ(by_tick[8].size(), 1u);
  EXPECT_EQ(by_tick[8][0].kind, kScriptCommandKeyUp);
  EXPECT_EQ(by_tick[8][0].key, int(SDL_SCANCODE_F10));
  EXPECT_EQ(frontend_script_remaining(&s), 0);
}

// A key name is one field of its line: '_' stands for the space in SDL's
// names of two words, in any case.
TEST(FrontendScriptParse, UnderscoreStandsForTheSpaceOfAKeyName) {
  Parsed p = parse("1 key Keypad_Enter\n2 tap keypad_enter 2\n3 key Left_Shift\n");
  ASSERT_TRUE(p.diags.empty());
  ASSERT_EQ(p.script.commands.size(), 5u);  // two keys with their releases, one tap
  const int want[] = {SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_LSHIFT,
                      SDL_SCANCODE_LSHIFT};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(p.script.commands[i].key, want[i]) << i;
  EXPECT_EQ(std::count_if(p.script.commands.begin(), p.script.commands.end(),
                          [](const FrontendScriptCommand& c) { return c.kind == kScriptCommandKeyTap; }),
            1);
}

// A tap (and a repeat, the press a held key repeats) is one effect at its
// tick carrying the number of presses; a count outside 1..64 or an unknown
// key skips the line with a message.
TEST(FrontendScriptClock, TapsComeAtTheirTickWithTheirCount) {
  Parsed p = parse(
      "2 tap Down\n"
      "2 tap Space 5\n"
      "3 tap Down 0\n"
      "3 tap Down 65\n"
      "3 tap Nowhere\n"
      "2 repeat Return 3\n"
      "3 repeat Return 0\n");
  ASSERT_EQ(p.diags.size(), 4u);
  EXPECT_EQ(p.diags[0].line, 3);
  EXPECT_NE(p.diags[0].message.find("tap count 0"), std::string::npos) << p.diags[0].message;
  EXPECT_EQ(p.diags[1].line, 4);
  EXPECT_EQ(p.diags[2].line, 5);
  EXPECT_NE(p.diags[2].message.find("unknown key"), std::string::npos) << p.diags[2].message;
  EXPECT_EQ(p.diags[3].line, 7);
  EXPECT_NE(p.diags[3].message.find("repeat count 0"), std::string::npos) << p.diags[3].message;
  FrontendScript& s = p.script;
  frontend_script_step(&s);
  EXPECT_TRUE(drain(&s).empty());
  frontend_script_step(&s);
  const auto e2 = drain(&s);
  ASSERT_EQ(e2.size(), 3u);
  EXPECT_EQ(e2[0].kind, kScriptCommandKeyTap);
  EXPECT_EQ(e2[0].key, int(SDL_SCANCODE_DOWN));
  EXPECT_EQ(e2[0].count, 1);
  EXPECT_EQ(e2[1].kind, kScriptCommandKeyTap);
  EXPECT_EQ(e2[1].key, int(SDL_SCANCODE_SPACE));
  EXPECT_EQ(e2[1].count, 5);
  EXPECT_EQ(e2[2].kind, kScriptCommandKeyRepeat);
  EXPECT_EQ(e2[2].key, int(SDL_SCANCODE_RETURN));
  EXPECT_EQ(e2[2].count, 3);
  EXPECT_EQ(frontend_script_remaining(&s), 0) << "no release follows a tap or a repeat";
}

// A command is due when its tick is at or before the clock, not just when they are equal. Were
// equality required, a script loaded late would lose its early commands.
TEST(FrontendScriptClock, LateCommandsRunAtNextCall) {
  // Tick 0 and a tick the clock has already passed both run at the first step.
  Parsed p = parse("0 press pause\n0 quit\n");
  FrontendScript& s = p.script;
  s.tick = 41;  // as if the script was loaded late
  const FrontendScriptStep st = frontend_script_step(&s);
  EXPECT_EQ(st.commands_run, 2u);
  // The step moves the clock from 41 to 42, and the press lasts one tick from there, so it ends at
  // 43. Counting from the command's own tick 0 would put the release at 1, already past.
  EXPECT_EQ(s.release_tick[kShortcutPause], 43u);
  // The one effect is the quit; the press shows in the forced array.
  EXPECT_EQ(drain(&s).size(), 1u);
}

// The action here is -1, which must not be used as an index into the forced array. The command
// still counts as run, so it does not stay pending.
TEST(FrontendScriptClock, UnknownActionForcesNothing) {
  Parsed p = parse("1 press jump\n");
  FrontendScript& s = p.script;
  const FrontendScriptStep st = frontend_script_step(&s);
  EXPECT_EQ(st.commands_run, 1u);
  EXPECT_EQ(st.shortcuts_changed, 0);
  for (int a = 0; a < kShortcutActionCount; ++a) EXPECT_FALSE(s.forced[a]);
  EXPECT_TRUE(drain(&s).empty());
}

// Neither the clock nor a release tick may wrap. UINT64_MAX + 100 would wrap to 99 and put the
// release far in the past, so it stops at UINT64_MAX; the clock likewise stays there on a further
// step instead of going back to 0.
TEST(FrontendScriptClock, SaturatesAtTheEnd) {
  Parsed p = parse("18446744073709551615 hold rewind 100\n");
  FrontendScript& s = p.script;
  s.tick = UINT64_MAX - 1;
  EXPECT_EQ(frontend_script_step(&s).commands_run, 1u);
  EXPECT_EQ(s.release_tick[kShortcutRewind], UINT64_MAX);
  frontend_script_step(&s);
  EXPECT_EQ(s.tick, UINT64_MAX);
}

// The clock advances even with no commands. A null script is accepted by the step and gives a
// result with nothing run.
TEST(FrontendScriptClock, EmptyScriptSteps) {
  FrontendScript s;
  EXPECT_EQ(frontend_script_remaining(&s), 0);
  const FrontendScriptStep st = frontend_script_step(&s);
  EXPECT_EQ(st.commands_run, 0u);
  EXPECT_EQ(st.shortcuts_changed, 0);
  EXPECT_EQ(s.tick, 1u);
  EXPECT_EQ(frontend_script_next_effect(&s, nullptr), 0);
  EXPECT_EQ(frontend_script_step(nullptr).commands_run, 0u);
}

// ---------------------------------------------------------------------------
// Files and the environment.

class FrontendScriptFiles : public ::testing::Test {
 protected:
  // The process id and the test's name are both in the directory name, so tests running at the
  // same time in separate processes do not share files.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tvx_fescript_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  // The error_code form of remove_all reports a failure through ec instead of throwing, so a
  // failed cleanup does not fail the test.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Binary mode writes the bytes unchanged. The stream is a temporary, closed at the end of its
  // statement, so the file is complete before its path is returned.
  std::string write(const char* name, const std::string& text) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  fs::path dir_;
};

// The script lies in the temporary directory while the expected shot path is under the current
// one, so resolving against the script's own directory would fail here. The shot has index 2
// because the commands are sorted by tick: 3, 5, 9.
TEST_F(FrontendScriptFiles, LoadsFileAndResolvesShotsAgainstWorkingDirectory) {
  const std::string path = write("a.txt", "5 press pause\n# note\n3 hold fast_forward 60\n9 shot out.png\n");
  FrontendScript s;
  testing::internal::CaptureStderr();
  const size_t n = frontend_script_load_file(&s, path.c_str(), path.c_str());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(n, 3u);
  EXPECT_NE(err.find("[frontend] 3 script commands from " + path), std::string::npos) << err;
  ASSERT_EQ(s.commands.size(), 3u);
  EXPECT_EQ(fs::path(s.commands[2].text), fs::current_path() / "out.png");
}

TEST_F(FrontendScriptFiles, MissingFileOrDirectoryGivesEmptyScript) {
  FrontendScript s;
  s.commands.resize(3);  // a previous script is replaced, not kept
  // A directory is tried as well as a missing file. Both load as an empty script, and the summary
  // line with its count of 0 is still logged.
  for (std::string p : {(dir_ / "missing.txt").string(), dir_.string()}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(frontend_script_load_file(&s, p.c_str(), p.c_str()), 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(s.commands.empty());
    EXPECT_NE(err.find("[frontend] 0 script commands from " + p), std::string::npos) << err;
  }
}

// Whatever stands at the path that is not a regular file is refused at once
// with one line naming it; a FIFO without a writer does not block the load.
TEST_F(FrontendScriptFiles, SpecialFilesRefusedAtOnceNamingThePath) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Each path needs refusing by its file type, before any reading: opening a FIFO for reading
  // normally waits for a writer, and /dev/zero has no end of file to stop at.
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {fifo, "a FIFO, not a regular file"},
      {"/dev/zero", "a device, not a regular file"},
      {dir_.string(), "a directory, not a file"},
  };
  for (const Case& c : cases) {
    FrontendScript s;
    testing::internal::CaptureStderr();
    EXPECT_EQ(frontend_script_load_file(&s, c.path.c_str(), c.path.c_str()), 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot open frontend script " + c.path + ": " + c.reason), std::string::npos) << err;
    EXPECT_NE(err.find("[frontend] 0 script commands from " + c.path), std::string::npos) << err;
  }
}

TEST_F(FrontendScriptFiles, OversizedFileRefused) {
  // The command stands just past the size bound, after nothing but blank lines. A load that cut
  // the file at the bound would also give 0 commands, so the "larger than" message is what proves
  // the refusal.
  const std::string path = write("big.txt", std::string(kFrontendScriptMaxBytes, '\n') + "1 quit\n");
  FrontendScript s;
  testing::internal::CaptureStderr();
  EXPECT_EQ(frontend_script_load_file(&s, path.c_str(), "big"), 0u);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot open frontend script " + path + ": larger than"), std::string::npos) << err;
  // The error line uses the path, while the summary uses the name passed as third argument, here
  // "big".
  EXPECT_NE(err.find("[frontend] 0 script commands from big"), std::string::npos) << err;
}

// The third argument also prefixes the messages for single lines. The good first line is kept,
// hence the count of 1 beside two messages.
TEST_F(FrontendScriptFiles, BadLinesLoggedWithLineNumbers) {
  const std::string path = write("bad.txt", "1 quit\nnonsense here\n2 shot ../x.png\n");
  FrontendScript s;
  testing::internal::CaptureStderr();
  EXPECT_EQ(frontend_script_load_file(&s, path.c_str(), "bad"), 1u);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[frontend] script bad line 2: tick \"nonsense\""), std::string::npos) << err;
  EXPECT_NE(err.find("[frontend] script bad line 3: shot path"), std::string::npos) << err;
}

// Uses the script shared by the whole process instead of a local one: frontend_script_load fills
// it from the file named in the environment, frontend_script_run_due steps it, and frontend_script
// gives access to it. The variable has to be set before the load.
TEST_F(FrontendScriptFiles, EnvironmentNamesTheFrontendScript) {
  const std::string path = write("env.txt", "1 press toggle_overlay\n2 quit\n");
  ::setenv("TRALVEN_FRONTEND_SCRIPT", path.c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(frontend_script_load(), 2u);
  FrontendScriptStep st = frontend_script_run_due();
  EXPECT_EQ(st.shortcuts_changed, 1);
  EXPECT_TRUE(frontend_script_forced(frontend_script())[kShortcutToggleOverlay]);
  // The second call reaches tick 2, which queues the quit; the effect can be fetched just after
  // this step.
  frontend_script_run_due();
  FrontendScriptEffect e{};
  ASSERT_EQ(frontend_script_next_effect(frontend_script(), &e), 1);
  EXPECT_EQ(e.kind, kScriptCommandQuit);
  // Capture ends after both steps because each command is logged when it runs, not when the script
  // is loaded.
  const std::string err = testing::internal::GetCapturedStderr();
  ::unsetenv("TRALVEN_FRONTEND_SCRIPT");
  EXPECT_NE(err.find("[frontend] 2 script commands from " + path), std::string::npos) << err;
  EXPECT_NE(err.find("[frontend] script tick 1: press toggle_overlay"), std::string::npos) << err;
  EXPECT_NE(err.find("[frontend] script tick 2: quit "), std::string::npos) << err;
}

}  // namespace
