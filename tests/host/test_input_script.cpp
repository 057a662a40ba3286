// Input scripts: the parser and its messages, the directives against a fake
// 68000 space, the requests the host takes, and the process exit of EXIT and
// of a failed ASSERT (death tests).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "chips/audio_wav.h"
#include "core/machine.h"
#include "host/crash_report.h"
#include "host/input_script.h"
#include "host/input_script_host.h"
#include "host_test_util.h"

namespace {

// ---- a fake 68000 space ------------------------------------------------------

uint8_t g_mem[0x10000];
int g_reads = 0;
// Only the low 16 bits of the address are used, so a script's $FF0010 lands on g_mem[0x10], the
// byte the tests set directly.
uint8_t r8(uint32_t a) {
  ++g_reads;
  return g_mem[a & 0xFFFF];
}
// Big-endian like the 68000: the byte at the lower address is the high half. Each byte's address
// wraps at 64 KB by itself.
uint16_t r16(uint32_t a) {
  ++g_reads;
  return uint16_t(g_mem[a & 0xFFFF] << 8 | g_mem[(a + 1) & 0xFFFF]);
}
void w8(uint32_t a, uint8_t v) { g_mem[a & 0xFFFF] = v; }
void w16(uint32_t a, uint16_t v) {
  w8(a, uint8_t(v >> 8));
  w8(a + 1, uint8_t(v));
}
// Built from two word writes, high word first: DEADBEEF written at 4 puts DE in byte 4 and EF in
// byte 7.
void w32(uint32_t a, uint32_t v) {
  w16(a, uint16_t(v >> 16));
  w16(a + 2, uint16_t(v));
}

// The loaded script, its held buttons and its requests live in the module and not in this object,
// so the script is unloaded before and after each test. Both load and run overwrite log_, so it
// holds the output of the latest call only.
class ScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(g_mem, 0, sizeof g_mem);
    input_script_unload();
  }
  void TearDown() override { input_script_unload(); }

  // Loads text; returns the load result and keeps what was printed.
  int load(const std::string& text) {
    // The parser takes a path and not text, so each script goes through a file; a second load in
    // the same test overwrites it.
    host_test::write_file(dir_.file("script.txt"), text);
    testing::internal::CaptureStderr();
    const int r = input_script_load(dir_.file("script.txt").c_str());
    log_ = testing::internal::GetCapturedStderr();
    return r;
  }
  void run(uint64_t frame) {
    testing::internal::CaptureStderr();
    // The frame number is an argument and the module does not count calls, so a test may skip
    // frames and waits still end at the right one.
    input_script_run_frame(frame, r8, r16, w8, w16, w32);
    log_ = testing::internal::GetCapturedStderr();
  }

  host_test::TempDir dir_;
  std::string log_;
};

// ---- parsing -------------------------------------------------------------------

TEST_F(ScriptTest, CommentsAndBlankLinesOnlyLoadAnActiveEmptyScript) {
  // Loading such a file succeeds: a script without directives is active, which is not the same as
  // having no script. The carriage return at the end counts as white space.
  ASSERT_EQ(load("# nothing here\n\n   \t\n  # indented comment\r\n"), 1);
  EXPECT_EQ(input_script_active(), 1);
  EXPECT_EQ(input_script_directive_count(), 0);
  EXPECT_NE(log_.find("input_script: loaded 0 directives from "), std::string::npos) << log_;
  for (int p = 0; p < 4; ++p) EXPECT_EQ(input_script_held(p), 0);
}

// Blank and comment lines count towards the line number. The quoted text loses its comment, outer
// white space and carriage return, but keeps its case and inner spaces, as "JUMP  high" shows.
TEST_F(ScriptTest, MalformedLinesAreRefusedWithTheirLineNumber) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"WAIT 1\n\nPLAYER 5\n", "input_script: parse error at line 3: PLAYER 5\n"},
      {"PLAYER 12\n", "input_script: parse error at line 1: PLAYER 12\n"},
      {"# c\nPLAYER\n", "input_script: parse error at line 2: PLAYER\n"},
      {"PLAYER 1 2\n", "input_script: parse error at line 1: PLAYER 1 2\n"},
      {"PLAYER 0\n", "input_script: parse error at line 1: PLAYER 0\n"},
      {"HOLD\n", "input_script: parse error at line 1: HOLD\n"},
      {"HOLD X\n", "input_script: parse error at line 1: HOLD X\n"},
      {"HOLD MODE\n", "input_script: parse error at line 1: HOLD MODE\n"},
      {"RELEASE JUMP\n", "input_script: parse error at line 1: RELEASE JUMP\n"},
      {"PRESS A\n", "input_script: parse error at line 1: PRESS A\n"},
      {"WAIT\n", "input_script: parse error at line 1: WAIT\n"},
      {"ASSERT_RAM8 FF0000\n", "input_script: parse error at line 1: ASSERT_RAM8 FF0000\n"},
      {"WAIT_RAM16 FF0000\n", "input_script: parse error at line 1: WAIT_RAM16 FF0000\n"},
      {"WRITE_RAM32\n", "input_script: parse error at line 1: WRITE_RAM32\n"},
      {"SAVE_STATE\n", "input_script: parse error at line 1: SAVE_STATE\n"},
      {"LOAD_STATE\n", "input_script: parse error at line 1: LOAD_STATE\n"},
      {"DUMP_RAM\n", "input_script: parse error at line 1: DUMP_RAM\n"},
      {"DUMP_VRAM\n", "input_script: parse error at line 1: DUMP_VRAM\n"},
      {"EXIT 256\n", "input_script: parse error at line 1: EXIT 256\n"},
      {"EXIT -1\n", "input_script: parse error at line 1: EXIT -1\n"},
      {"WAIT 2\nWAIT -5\n", "input_script: parse error at line 2: WAIT -5\n"},
      {"WAIT abc\n", "input_script: parse error at line 1: WAIT abc\n"},
      {"PRESS A -1\n", "input_script: parse error at line 1: PRESS A -1\n"},
      {"PRESS A 3x\n", "input_script: parse error at line 1: PRESS A 3x\n"},
      {"   JUMP  high   # comment\n", "input_script: parse error at line 1: JUMP  high\n"},
      {"WAIT 1\r\nFROB\r\n", "input_script: parse error at line 2: FROB\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(load(c.script), 0) << c.script;
    // The whole output is compared, so parsing must stop at the first bad line and must not also
    // print the "loaded" line.
    EXPECT_EQ(log_, c.message) << c.script;
    EXPECT_EQ(input_script_active(), 0) << c.script;
  }
}

TEST_F(ScriptTest, AFailedLoadLeavesNoScriptBehind) {
  ASSERT_EQ(load("PLAYER 2\nHOLD A\n"), 1);
  // One frame has to run before HOLD takes effect; loading alone presses nothing. PLAYER 2 is
  // index 1 here.
  input_script_run_frame(1, r8, r16, w8, w16, w32);
  ASSERT_EQ(input_script_held(1), 64);
  // The first line of this script is valid, yet nothing of it may remain, nor anything of the
  // script that was loaded before it.
  EXPECT_EQ(load("HOLD A\nBOGUS\n"), 0);
  EXPECT_EQ(input_script_active(), 0);
  EXPECT_EQ(input_script_held(1), 0);
  EXPECT_EQ(input_script_uses_player(1), 0);
  EXPECT_EQ(input_script_directive_count(), 0);
}

TEST_F(ScriptTest, MissingFileAndNullPath) {
  testing::internal::CaptureStderr();
  // A null path fails without a message, while a file that cannot be opened is named together with
  // the system's reason.
  EXPECT_EQ(input_script_load(nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::string missing = dir_.file("nope.txt");
  testing::internal::CaptureStderr();
  EXPECT_EQ(input_script_load(missing.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cannot open input script " + missing + ": No such file or directory\n");
  EXPECT_EQ(input_script_active(), 0);
}

TEST_F(ScriptTest, ArgumentsAndNumbersAsTheyParse) {
  // Counts and exit codes follow C's prefixes: 10 is ten, 0x10 is 16 and 010 is octal 8. Addresses
  // and RAM values are hexadecimal with or without 0x, so 12 means 0x12. Arguments beyond those a
  // directive needs are ignored.
  ASSERT_EQ(load("WAIT 10 extra\n"
                 "wait 0x10\n"
                 "Wait 010\n"
                 "ASSERT_RAM8 FF0000 12\n"
                 "ASSERT_RAM8 $FF0000 12\n"
                 "WRITE_RAM16 0xff1234 0xBEEF\n"
                 "WRITE_RAM32 FF0000 123456789\n"  // value keeps its low 32 bits
                 "press start 0x3\n"
                 "EXIT\n"
                 "EXIT 0x7\n"
                 "SCREENSHOT\n"
                 "SCREENSHOT shots/a.png ignored\n"
                 "RELEASE\n"),
            1)
      << log_;
  struct Want {
    uint32_t op, a, b;
  } want[] = {
      {kScriptWait, 10, 0},
      {kScriptWait, 16, 0},
      {kScriptWait, 8, 0},
      {kScriptAssertRam8, 0xFF0000, 0x12},
      {kScriptAssertRam8, 0, 0x12},  // '$' is not a hexadecimal digit
      {kScriptWriteRam16, 0xFF1234, 0xBEEF},
      {kScriptWriteRam32, 0xFF0000, 0x23456789},
      {kScriptPress, 0, 3},
      {kScriptExit, 0, 0},
      {kScriptExit, 7, 0},
      {kScriptScreenshot, 0, 0},
      {kScriptScreenshot, 0, 0},
      {kScriptRelease, 0, 0},
  };
  // The count is asserted first, because the loop below uses each returned pointer without a null
  // check.
  ASSERT_EQ(input_script_directive_count(), int(std::size(want)));
  for (int i = 0; i < int(std::size(want)); ++i) {
    const InputScriptDirective* d = input_script_directive(i);
    EXPECT_EQ(d->op, want[i].op) << i;
    EXPECT_EQ(d->a, want[i].a) << i;
    EXPECT_EQ(d->b, want[i].b) << i;
    // The script has one directive on each line and no blank ones, so entry i comes from line i +
    // 1.
    EXPECT_EQ(d->line, uint32_t(i + 1)) << i;
  }
  // The button of a PRESS is kept as a bit in buttons, Start being 128, while the number of ticks
  // is in b.
  EXPECT_EQ(input_script_directive(7)->buttons, 128);
  EXPECT_STREQ(input_script_directive(10)->path, "screenshot.png");
  EXPECT_STREQ(input_script_directive(11)->path, "shots/a.png");
  // RELEASE without a name is stored as all eight bits, 255, so running it needs no special case.
  EXPECT_EQ(input_script_directive(12)->buttons, 255);
  // There are 13 entries, 0 to 12; an index outside them gives null.
  EXPECT_EQ(input_script_directive(13), nullptr);
  EXPECT_EQ(input_script_directive(-1), nullptr);
}

TEST_F(ScriptTest, LongLinesAreReadInPiecesThatCountAsLines) {
  // 300 characters of comment: two pieces, both blank; the bad line is line 3.
  ASSERT_EQ(load(std::string(300, '#') + "\nBOGUS\n"), 0);
  // The second piece is blank only because it starts with '#' too: each piece is parsed as a line
  // of its own, and a comment does not carry over.
  EXPECT_EQ(log_, "input_script: parse error at line 3: BOGUS\n");
  // A 200-character keyword is no keyword; nothing overflows.
  ASSERT_EQ(load(std::string(200, 'W') + " 1\n"), 0);
  EXPECT_NE(log_.find("parse error at line 1: WWWW"), std::string::npos);
  // A line of one long path piece: the path keeps what the piece holds.
  const std::string path(250, 'p');
  ASSERT_EQ(load("DUMP_RAM " + path + "\n"), 0) << "the second piece ('ppp...') is not a keyword";
  EXPECT_NE(log_.find("parse error at line 2: "), std::string::npos) << log_;
}

TEST_F(ScriptTest, BinaryGarbageIsAParseErrorNotACrash) {
  std::string junk;
  // 37 is odd, so the values run through all 256 bytes before repeating, including zero bytes and
  // line ends.
  for (int i = 0; i < 4000; ++i) junk += char((i * 37 + 11) & 0xFF);
  EXPECT_EQ(load(junk), 0);
  EXPECT_NE(log_.find("input_script: parse error at line "), std::string::npos);
  EXPECT_EQ(input_script_active(), 0);
}

// PLAYER only sets whom the following lines address and takes no entry, so one PLAYER and 4096
// WAIT lines fill the table exactly. One more directive refuses the script, while comments and
// blank lines still fit.
TEST_F(ScriptTest, AtMost4096Directives) {
  std::string text = "PLAYER 2\n";
  for (int i = 0; i < kInputScriptMaxDirectives; ++i) text += "WAIT 1\n";
  ASSERT_EQ(load(text + "# a comment after the last one is fine\n\n"), 1);
  EXPECT_EQ(input_script_directive_count(), 4096);
  EXPECT_EQ(load(text + "WAIT 1\n"), 0);
  EXPECT_EQ(log_, "input_script: too many directives (>4096)\n");
  EXPECT_EQ(input_script_active(), 0);
}

// Scripts know the eight buttons of a three-button pad, with the same bits as the pad mask. Case
// does not matter here, but the whole name must match, so STARTX is refused.
TEST_F(ScriptTest, ButtonNames) {
  struct Case {
    const char* name;
    int ok;
    uint8_t bit;
  } cases[] = {{"UP", 1, 1},  {"down", 1, 2}, {"Left", 1, 4}, {"RIGHT", 1, 8}, {"b", 1, 16},  {"C", 1, 32},
               {"a", 1, 64},  {"sTaRt", 1, 128}, {"X", 0, 0}, {"Y", 0, 0},    {"Z", 0, 0},   {"MODE", 0, 0},
               {"", 0, 0},    {"STARTX", 0, 0}};
  for (const auto& c : cases) {
    uint8_t bit = 0;
    EXPECT_EQ(input_script_parse_button(c.name, &bit), c.ok) << c.name;
    // The bit is checked only for a known name; for the others just the return value matters.
    if (c.ok) {
      EXPECT_EQ(bit, c.bit) << c.name;
    }
  }
  EXPECT_EQ(input_script_parse_button(nullptr, nullptr), 0);
}

TEST_F(ScriptTest, PlayersAddressedAndStateTouched) {
  // No frame is run in this test: which players a script uses is known from loading it. PLAYER 3
  // with only a RELEASE is enough to count, and the query takes indices from 0, so player 3 is
  // index 2.
  ASSERT_EQ(load("PLAYER 3\nRELEASE\nPLAYER 2\nPRESS A 1\nPLAYER 4\nHOLD B\n"), 1);
  EXPECT_EQ(input_script_uses_player(0), 0) << "player 1 was never addressed";
  EXPECT_EQ(input_script_uses_player(1), 1);
  EXPECT_EQ(input_script_uses_player(2), 1) << "PLAYER counts";
  EXPECT_EQ(input_script_uses_player(3), 1);
  EXPECT_EQ(input_script_uses_player(4), 0);
  EXPECT_EQ(input_script_uses_player(-1), 0);
  EXPECT_EQ(input_script_touches_state(), 0);
  struct Case {
    const char* line;
    int touches;
  } cases[] = {{"WRITE_RAM8 FF0000 1", 1}, {"WRITE_RAM16 FF0000 1", 1}, {"WRITE_RAM32 FF0000 1", 1},
               {"SAVE_STATE s.bin", 1},    {"LOAD_STATE s.bin", 1},    {"DUMP_RAM r.bin", 0},
               {"ASSERT_RAM8 FF0000 0", 0}, {"SCREENSHOT", 0}};
  for (const auto& c : cases) {
    // The WAIT in front makes sure that directives after the first are looked at as well. Writing
    // RAM and saving or loading a state count as touching it; asserts, dumps and screenshots do
    // not.
    ASSERT_EQ(load(std::string("WAIT 1\n") + c.line + "\n"), 1) << c.line;
    EXPECT_EQ(input_script_touches_state(), c.touches) << c.line;
  }
}

// ---- running -------------------------------------------------------------------

TEST_F(ScriptTest, ReleaseAloneReleasesEveryButton) {
  // Directives run in one frame until something makes the script wait, so all eight HOLDs act in
  // frame 1: 1 + 2 + 4 + ... + 128 is 255. WAIT 1 puts the RELEASE in frame 2.
  ASSERT_EQ(load("HOLD UP\nHOLD DOWN\nHOLD LEFT\nHOLD RIGHT\nHOLD A\nHOLD B\nHOLD C\nHOLD START\n"
                 "WAIT 1\nRELEASE\n"),
            1);
  run(1);
  EXPECT_EQ(input_script_held(0), 0xFF);
  EXPECT_EQ(input_script_held_p1(), 0xFF);
  run(2);
  EXPECT_EQ(input_script_held(0), 0);
}

TEST_F(ScriptTest, PressHoldsForItsTicksThenExpires) {
  ASSERT_EQ(load("WAIT 100\nPRESS A 3\n"), 1);
  // The script starts at frame 0, so WAIT 100 ends at frame 100 and no button may be down before
  // that.
  for (uint64_t f = 0; f < 100; ++f) {
    run(f);
    ASSERT_EQ(input_script_held(0), 0) << f;
  }
  // The frame that runs PRESS counts as the first of its ticks: 3 ticks from frame 100 cover 100,
  // 101 and 102, and at 103 the button is up.
  struct Step {
    uint64_t frame;
    uint8_t held;
  } steps[] = {{100, 64}, {101, 64}, {102, 64}, {103, 0}, {104, 0}};
  for (const auto& s : steps) {
    run(s.frame);
    EXPECT_EQ(input_script_held(0), s.held) << s.frame;
  }
}

TEST_F(ScriptTest, PressZeroReleasesAndHoldCancelsARunningPress) {
  // Starting at frame 10, the first WAIT 5 ends at frame 15 and the second at 20. HOLD, PRESS and
  // RELEASE act on the same bit, so the latest one decides.
  ASSERT_EQ(load("HOLD START\nPRESS START 2\nWAIT 5\nPRESS START 2\nHOLD START\nWAIT 5\nHOLD B\nPRESS B 0\n"), 1);
  run(10);
  EXPECT_EQ(input_script_held(0), 128);
  run(11);
  EXPECT_EQ(input_script_held(0), 128);
  run(12);
  EXPECT_EQ(input_script_held(0), 0) << "the press released the held button when it expired";
  // Frames 13 and 14 are never run; the wait still ends here because it compares frame numbers.
  run(15);  // PRESS START 2, then HOLD START cancels its timer
  // Without the cancel, the two-tick press begun at frame 15 would drop START at 17, inside this
  // range.
  for (uint64_t f = 16; f < 20; ++f) {
    run(f);
    EXPECT_EQ(input_script_held(0), 128) << f;
  }
  run(20);
  EXPECT_EQ(input_script_held(0), 128) << "HOLD B then PRESS B 0 leaves only START";
}

// The wait counts from the frame in which it is reached, here 5, so the button goes down at 5 + n:
// WAIT 0 at once in frame 5, WAIT 0x10 at 21 and the octal WAIT 010 at 13.
TEST_F(ScriptTest, WaitCountsFrames) {
  struct Case {
    const char* wait;
    uint64_t first_held;
  } cases[] = {{"WAIT 0", 5}, {"WAIT 0x10", 21}, {"WAIT 010", 13}, {"WAIT 1", 6}};
  for (const auto& c : cases) {
    ASSERT_EQ(load(std::string(c.wait) + "\nHOLD A\n"), 1);
    for (uint64_t f = 5; f <= 30; ++f) {
      run(f);
      EXPECT_EQ(input_script_held(0) != 0, f >= c.first_held) << c.wait << " at " << f;
    }
  }
}

TEST_F(ScriptTest, WaitRamWaitsForTheValueWithoutLimit) {
  ASSERT_EQ(load("WAIT_RAM8 FF0010 5A\nHOLD A\nWAIT_RAM16 FF0020 1234\nHOLD B\n"), 1);
  // RAM is zero, so neither value matches. However many frames pass, the script stays at its first
  // line and HOLD A does not run.
  for (uint64_t f = 1; f < 50; ++f) {
    run(f);
    EXPECT_EQ(input_script_held(0), 0);
  }
  w8(0x0010, 0x5A);
  // Once the byte matches, the script goes on in the same frame, runs HOLD A and stops at the
  // second wait, because the word at $FF0020 is still 0.
  run(50);
  EXPECT_EQ(input_script_held(0), 64);
  w16(0x0020, 0x1234);
  run(51);
  EXPECT_EQ(input_script_held(0), 64 | 16);
}

TEST_F(ScriptTest, WritesThenAssertsPass) {
  // Values wider than the directive are cut to its size: 1AB becomes AB and 12345 becomes 2345.
  // The asserts run in the same frame and read back what was just written.
  ASSERT_EQ(load("WRITE_RAM8 FF0001 1AB\n"  // the low 8 bits
                 "WRITE_RAM16 FF0002 12345\n"
                 "WRITE_RAM32 FF0004 DEADBEEF\n"
                 "ASSERT_RAM8 FF0001 AB\n"
                 "ASSERT_RAM16 FF0002 2345\n"
                 "ASSERT_RAM16 FF0004 DEAD\n"
                 "ASSERT_RAM8 FF0007 EF\n"
                 "HOLD C\n"),
            1);
  run(42);
  EXPECT_EQ(g_mem[1], 0xAB);
  EXPECT_EQ(r16(2), 0x2345);
  EXPECT_EQ(g_mem[4], 0xDE);
  EXPECT_EQ(g_mem[7], 0xEF);
  // A failed assert ends the process, so reaching HOLD C shows that all four passed.
  EXPECT_EQ(input_script_held(0), 32) << "every assert passed";
  // The log gives the value after cutting, AB and not 1AB.
  EXPECT_NE(log_.find("[input_script] WRITE_RAM8 at frame 42 ($FF0001=$AB)\n"), std::string::npos) << log_;
  EXPECT_NE(log_.find("[input_script] WRITE_RAM16 at frame 42 ($FF0002=$2345)\n"), std::string::npos);
  EXPECT_NE(log_.find("[input_script] WRITE_RAM32 at frame 42 ($FF0004=$DEADBEEF)\n"), std::string::npos);
}

TEST_F(ScriptTest, MissingHooksReadZeroAndWriteNothing) {
  ASSERT_EQ(load("WRITE_RAM8 FF0000 77\nASSERT_RAM8 FF0000 0\nASSERT_RAM16 FF0000 0\nHOLD UP\n"), 1);
  testing::internal::CaptureStderr();
  // Without read hooks a read gives 0, so both asserts against 0 pass and the script gets as far
  // as HOLD UP.
  input_script_run_frame(3, nullptr, nullptr, nullptr, nullptr, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("WRITE_RAM8 at frame 3 ($FF0000=$77)"), std::string::npos) << "the line is still printed";
  EXPECT_EQ(input_script_held(0), 1);
}

TEST_F(ScriptTest, RequestsWaitForTheHostAndReplaceEarlierOnes) {
  ASSERT_EQ(load("SCREENSHOT\nSAVE_STATE a.sav\nLOAD_STATE b.sav\nDUMP_RAM r.bin\nDUMP_VRAM v.bin\n"
                 "SCREENSHOT second.png\n"),
            1);
  // All six directives run in this one frame: a request only stores its path for the host and does
  // not make the script wait.
  run(9);
  EXPECT_NE(log_.find("[input_script] SCREENSHOT requested at frame 9 (path=screenshot.png)\n"), std::string::npos);
  EXPECT_NE(log_.find("[input_script] SAVE_STATE requested at frame 9 (path=a.sav)\n"), std::string::npos);
  EXPECT_NE(log_.find("[input_script] LOAD_STATE requested at frame 9 (path=b.sav)\n"), std::string::npos);
  EXPECT_NE(log_.find("[input_script] DUMP_RAM requested at frame 9 (path=r.bin)\n"), std::string::npos);
  EXPECT_NE(log_.find("[input_script] DUMP_VRAM requested at frame 9 (path=v.bin)\n"), std::string::npos);
  char buf[64];
  // Each kind of request has its own place, so taking one leaves the others pending. The second
  // SCREENSHOT has replaced the path of the first.
  struct Take {
    int (*fn)(char*, size_t);
    const char* path;
  } takes[] = {{input_script_take_screenshot, "second.png"},
               {input_script_take_save, "a.sav"},
               {input_script_take_load, "b.sav"},
               {input_script_take_ram_dump, "r.bin"},
               {input_script_take_vram_dump, "v.bin"}};
  for (const auto& t : takes) {
    EXPECT_EQ(t.fn(buf, sizeof buf), 1) << t.path;
    EXPECT_STREQ(buf, t.path);
    EXPECT_EQ(t.fn(buf, sizeof buf), 0) << t.path << ": taking clears it";
  }
  // Truncation and a null buffer.
  ASSERT_EQ(load("DUMP_RAM abcdefgh.bin\nSAVE_STATE x\n"), 1);
  run(1);
  char small[4];
  // Four bytes hold three characters and the terminator, so the path is cut to "abc" and the
  // request still counts as taken.
  EXPECT_EQ(input_script_take_ram_dump(small, sizeof small), 1);
  EXPECT_STREQ(small, "abc");
  // Without a buffer the path is lost, but the call still reports the request and clears it, as
  // the next line checks.
  EXPECT_EQ(input_script_take_save(nullptr, 0), 1);
  EXPECT_EQ(input_script_take_save(buf, sizeof buf), 0);
}

TEST_F(ScriptTest, ExitStopsTheFramesRunAndKeepsItsCode) {
  struct Case {
    const char* exit;
    int code;
  } cases[] = {{"EXIT", 0}, {"EXIT 7", 7}, {"exit 0x2A", 42}, {"EXIT 255", 255}};
  for (const auto& c : cases) {
    ASSERT_EQ(load(std::string("WAIT 2\n") + c.exit + "\nHOLD A\n"), 1);
    // WAIT 2 reached at frame 1 ends at frame 3, so EXIT has not run yet.
    run(1);
    EXPECT_EQ(input_script_exit_requested(), 0);
    run(3);
    // EXIT only records the request and its code here. The process goes on until the host serves
    // it, which is why this can be tested without a child process.
    EXPECT_EQ(input_script_exit_requested(), 1) << c.exit;
    EXPECT_EQ(input_script_exit_code(), c.code) << c.exit;
    EXPECT_EQ(log_, "[input_script] EXIT " + std::to_string(c.code) + " at frame 3\n");
    EXPECT_EQ(input_script_held(0), 0) << "directives after EXIT wait for the next frame";
  }
}

TEST_F(ScriptTest, NothingRunsWithoutAScript) {
  g_reads = 0;
  run(5);
  EXPECT_EQ(log_, "");
  EXPECT_EQ(input_script_active(), 0);
  EXPECT_EQ(input_script_exit_requested(), 0);
  // With nothing pending the result is 0, and the null buffer makes no difference.
  EXPECT_EQ(input_script_take_save(nullptr, 0), 0);
}

TEST_F(ScriptTest, TheScriptStaysLoadedAfterItsLastDirective) {
  ASSERT_EQ(load("HOLD RIGHT\n"), 1);
  // Frames 2 to 4 have no directives left. The button stays held and the script stays active until
  // it is unloaded.
  for (uint64_t f = 1; f < 5; ++f) run(f);
  EXPECT_EQ(input_script_active(), 1);
  EXPECT_EQ(input_script_held(0), 8);
}

// ---- host side: dumps -----------------------------------------------------------

TEST_F(ScriptTest, RamAndVramDumpsWriteWholeFiles) {
  // The two memories get different patterns, so a dump that took the wrong one would not compare
  // equal.
  for (int i = 0; i < 65536; ++i) g_work_ram[i] = uint8_t(i * 7);
  for (int i = 0; i < 65536; ++i) g_machine.vdp.vram[i] = uint8_t(i ^ 0x55);
  // The VDP registers hold the table addresses without their low bits. Plane A is 0x30 << 10 =
  // $C000, the window 0x34 << 10 = $D000 and plane B 0x07 << 13 = $E000.
  g_machine.vdp.reg[2] = 0x30, g_machine.vdp.reg[3] = 0x34, g_machine.vdp.reg[4] = 0x07;
  // The sprite table is 0x7C << 9 = $F800 and the horizontal scroll table 0x3C << 10 = $F000.
  g_machine.vdp.reg[5] = 0x7C, g_machine.vdp.reg[13] = 0x3C;
  const std::string ram = dir_.file("ram.bin"), vram = dir_.file("vram.bin");
  testing::internal::CaptureStderr();
  EXPECT_EQ(input_script_dump_ram(ram.c_str()), 1);
  EXPECT_EQ(input_script_dump_vram(vram.c_str()), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  // All 65536 bytes are compared in array order, so the dump may not swap bytes or stop short.
  EXPECT_EQ(host_test::slurp(ram), std::string(reinterpret_cast<char*>(g_work_ram), 65536));
  EXPECT_EQ(host_test::slurp(vram), std::string(reinterpret_cast<char*>(g_machine.vdp.vram), 65536));
  EXPECT_NE(err.find("[RAMDUMP] wrote " + ram + "\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[VRAMDUMP] wrote " + vram +
                     " (planeA=$C000 planeB=$E000 window=$D000 sprites=$F800 hscroll=$F000)\n"),
            std::string::npos)
      << err;
  // After a successful dump no temporary file may be left beside the target.
  EXPECT_FALSE(host_test::exists(ram + ".tmp"));

  // Missing folders are not created; the dump fails with 0 and names the path it could not open.
  const std::string bad = dir_.file("no/such/folder/ram.bin");
  testing::internal::CaptureStderr();
  EXPECT_EQ(input_script_dump_ram(bad.c_str()), 0);
  EXPECT_EQ(input_script_dump_vram(bad.c_str()), 0);
  const std::string err2 = testing::internal::GetCapturedStderr();
  EXPECT_NE(err2.find("[RAMDUMP] failed to open " + bad + "\n"), std::string::npos) << err2;
  EXPECT_NE(err2.find("[VRAMDUMP] failed to open " + bad + "\n"), std::string::npos) << err2;
}

// ---- ending the process ------------------------------------------------------------

void write_marker(void* user) {
  // Opened for appending, so a hook that ran twice would leave two lines and fail the exact
  // comparison with "hook\n". The user pointer is the path and must stay valid until the hook
  // runs.
  FILE* f = std::fopen(static_cast<const char*>(user), "a");
  if (f) {
    std::fputs("hook\n", f);
    std::fclose(f);
  }
}

using ScriptDeathTest = ScriptTest;

TEST_F(ScriptDeathTest, FailedAssertWritesACrashReportAndExitsThree) {
  ASSERT_EQ(load("WAIT 1\n# the check\nASSERT_RAM8 FF0010 12\n"), 1);
  const std::string marker = dir_.file("marker.txt");
  const std::string folder = dir_.path();
  // The block runs in a child process, so the change of folder, the hook and the exit do not
  // affect this one, and the files are what the child leaves to check. Status 99 means the folder
  // change failed, and 98 means the assert did not end the process.
  EXPECT_EXIT(
      {
        // The program's own log name, in the working folder: this test's.
        if (chdir(folder.c_str()) != 0) std::_Exit(99);
        crash_report_set_log("last_error.log");
        input_script_add_shutdown_hook(write_marker, const_cast<char*>(marker.c_str()));
        input_script_run_frame(1, r8, r16, w8, w16, w32);
        input_script_run_frame(2, r8, r16, w8, w16, w32);
        std::_Exit(98);
      },
      testing::ExitedWithCode(3), "input_script line 3: ASSERT_RAM8 \\$FF0010 expected \\$12 got \\$00");
  EXPECT_EQ(host_test::slurp(marker), "hook\n") << "the shutdown step ran before the exit";
  EXPECT_NE(host_test::slurp(dir_.file("last_error.log")).find("input_script line 3: ASSERT_RAM8"),
            std::string::npos);

  ASSERT_EQ(load("ASSERT_RAM16 FF0010 BEEF\n"), 1);
  // The word differs from BEEF only in its last bit, so a compare that looked at the high byte
  // alone would pass. With no WAIT the assert runs in the first frame.
  w16(0x10, 0xBEEE);
  EXPECT_EXIT(
      {
        if (chdir(folder.c_str()) != 0) std::_Exit(99);
        crash_report_set_log("last_error.log");
        input_script_run_frame(1, r8, r16, w8, w16, w32);
        std::_Exit(98);
      },
      testing::ExitedWithCode(3), "input_script line 1: ASSERT_RAM16 \\$FF0010 expected \\$BEEF got \\$BEEE");
}

// Kept as globals because the two hooks ignore their argument. They are set before the child
// starts, which then sees the same paths.
std::string g_order_first, g_order_second;

void note_first(void*) { write_marker(const_cast<char*>(g_order_first.c_str())); }
// Registered last, so it must run first: the older hook has not written yet.
void note_second(void*) {
  // The order is recorded by looking for the older hook's file: "first" is written if it is not
  // there yet, "late" if it is.
  FILE* f = std::fopen(g_order_second.c_str(), "w");
  if (f) {
    std::fputs(host_test::exists(g_order_first) ? "late\n" : "first\n", f);
    std::fclose(f);
  }
}

// A WAV capture of 1,000 frames is running when the script's EXIT is served.
[[noreturn]] void exit_during_capture(const std::string& wav) {
  // Removes hooks registered earlier, so only these two and their order are being tested.
  input_script_clear_shutdown_hooks();
  input_script_add_shutdown_hook(note_first, nullptr);
  input_script_add_shutdown_hook(note_second, nullptr);
  if (audio_wav_start(wav.c_str()) != 0) std::_Exit(97);
  // 2000 samples of two channels are 1000 frames, or 4000 bytes.
  int16_t frames[2000];
  for (int i = 0; i < 2000; ++i) frames[i] = int16_t(i);
  audio_wav_append(frames, 1000);
  // This frame only records the EXIT; input_script_serve_requests then ends the process. Status 98
  // is reached only if it returns, and 97 means that the capture did not start.
  input_script_run_frame(1, r8, r16, w8, w16, w32);
  input_script_serve_requests();
  std::_Exit(98);
}

TEST_F(ScriptDeathTest, ExitServedByTheHostRunsShutdownStepsNewestFirstAndFinalisesTheWav) {
  ASSERT_EQ(load("EXIT 7\n"), 1);
  g_order_second = dir_.file("order.txt");
  g_order_first = g_order_second + ".first";
  const std::string wav = dir_.file("cut.wav");
  EXPECT_EXIT(exit_during_capture(wav), testing::ExitedWithCode(7), "exiting per script directive \\(code=7\\)");
  // Both files are needed for the proof: this one shows the newer hook ran before the older, the
  // next that the older one ran as well, and only once.
  EXPECT_EQ(host_test::slurp(g_order_second), "first\n");
  EXPECT_EQ(host_test::slurp(g_order_first), "hook\n");
  const std::string bytes = host_test::slurp(wav);
  // 44 bytes of header and 1000 frames of 4 bytes each.
  ASSERT_EQ(bytes.size(), 44u + 4000u);
  WavHeader h;
  std::memcpy(&h, bytes.data(), sizeof h);
  // The child never stops the capture itself, so correct lengths here show that the exit path
  // wrote them into the header.
  EXPECT_EQ(h.data_length, 4000u);
  // The RIFF length leaves out its own first 8 bytes: 44 - 8 + 4000 = 4036.
  EXPECT_EQ(h.riff_length, 4036u);
}

TEST_F(ScriptTest, ShutdownHookListIsBounded) {
  input_script_clear_shutdown_hooks();
  // The list is filled to its limit, and one more hook is refused with 0 instead of replacing an
  // older one.
  for (int i = 0; i < kInputScriptMaxShutdownHooks; ++i)
    EXPECT_EQ(input_script_add_shutdown_hook(write_marker, nullptr), 1) << i;
  EXPECT_EQ(input_script_add_shutdown_hook(write_marker, nullptr), 0);
  input_script_clear_shutdown_hooks();
  // Asked for while the list is empty, so the refusal is due to the null function and not to a
  // lack of room.
  EXPECT_EQ(input_script_add_shutdown_hook(nullptr, nullptr), 0);
  EXPECT_EQ(input_script_add_shutdown_hook(write_marker, nullptr), 1);
  // The hooks registered here carry a null path, so they must not stay in the list for a later
  // exit to run.
  input_script_clear_shutdown_hooks();
}

}  // namespace
