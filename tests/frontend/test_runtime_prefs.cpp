// runtime_prefs.ini: defaults, the written form, the round trip of every
// key, the forgiving reader (malformed, unknown, out-of-range, truncated and
// garbage input), clamping on write, and saves that fail part-way.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "frontend/runtime_prefs.h"
#include "platform/dirs.h"
#include "platform/file_atomic.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that carriage returns and NUL bytes come back as they are on disk. A
// file that cannot be opened gives the text <missing>, which then shows up in the failed
// comparison instead of looking like an empty file.
std::string read_text(const fs::path& p) {
  FILE* fp = std::fopen(p.c_str(), "rb");
  if (!fp) return "<missing>";
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, n);
  std::fclose(fp);
  return s;
}

// Returns void because the ASSERT macros leave a function with a plain return. A failed ASSERT
// ends only this helper, not the test that called it, so the test goes on and fails again at its
// own checks.
void write_text(const fs::path& p, const std::string& s) {
  FILE* fp = std::fopen(p.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  ASSERT_EQ(std::fwrite(s.data(), 1, s.size(), fp), s.size());
  std::fclose(fp);
}

// Gives each test that uses it a fresh folder of its own, so no file or link left by one test can
// be seen by another. SetUp only picks the name in file_; nothing exists there until the test
// writes it.
class PrefsDir : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array rather than a pointer to a literal, because mkdtemp replaces the six X
    // characters in place with the name it made.
    char tmpl[] = "/tmp/tvx_prefs_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    file_ = dir_ / "runtime_prefs.ini";
  }
  void TearDown() override {
    // The failure switch is process-wide, and an ASSERT that ends a test early would leave it on.
    // Turning it off here keeps later tests from having their saves fail.
    atomic_file_test_fail_after(-1);
    // The overload taking an error code does not report a failed removal by throwing, so a cleanup
    // problem cannot hide the result of the test itself.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
  fs::path file_;
};

// InputBinding is compared by its two fields here so that the checks below can use a plain true or
// false.
bool same_binding(InputBinding a, InputBinding b) { return a.kind == b.kind && a.code == b.code; }

// Field-by-field comparison with the field named in the failure.
void expect_same(const RuntimePrefs& a, const RuntimePrefs& b) {
// The macro turns the field name into text for the message. Values are compared exactly, floats in
// the parameter map included, so a NaN would never count as equal to itself. A new setting has to
// be added to this list by hand, or the round-trip tests will not notice that it is lost.
#define SAME(f) EXPECT_EQ(a.f, b.f) << #f
  SAME(audio_muted);
  SAME(audio_fast_forward);
  SAME(speed_fast_forward_percent);
  SAME(speed_max_percent);
  SAME(speed_fast_forward_frameskip);
  SAME(video_scaling_mode);
  SAME(video_vsync);
  SAME(emulation_preemptive_frames);
  SAME(emulation_rewind);
  SAME(emulation_rewind_granularity);
  SAME(emulation_rewind_buffer_mb);
  SAME(ui_theme);
  SAME(ui_pause_in_menu);
  SAME(ui_menu_dim);
  SAME(ui_menu_opacity);
  SAME(savestate_slot);
  SAME(notify_save_load);
  SAME(notify_slot);
  SAME(notify_rewind);
  SAME(notify_fast_forward);
  SAME(diag_show_fps);
  SAME(diag_show_overlay);
  SAME(shader_slang);
  SAME(shader_slang_dir);
  SAME(shader_slang_builder_origin);
  SAME(shader_slang_fill_window);
  SAME(shader_param_overrides);
#undef SAME
  // Both binding tables have the same shape, so one pair of loops covers them. The message carries
  // the action index and the slot, for example "keyboard 3.1".
  for (int a_i = 0; a_i < kShortcutActionCount; ++a_i) {
    for (int s = 0; s < kShortcutSlotCount; ++s) {
      EXPECT_TRUE(same_binding(a.keyboard[a_i][s], b.keyboard[a_i][s])) << "keyboard " << a_i << "." << s;
      EXPECT_TRUE(same_binding(a.controller[a_i][s], b.controller[a_i][s])) << "controller " << a_i << "." << s;
    }
  }
}

// Every setting away from its default, every binding kind in use.
RuntimePrefs all_changed() {
  // Each value here must be one the reader accepts, since the record is expected to come back from
  // a file unchanged. When a setting gets a new default or range, check that its value here is
  // still legal and still differs from the default.
  RuntimePrefs p;
  p.audio_muted = true;
  p.audio_fast_forward = 2;
  p.speed_fast_forward_percent = 1000;
  // 110 is the lowest limited speed the reader takes and 1000, used just above, is the highest, so
  // the two speeds cover both ends of the range.
  p.speed_max_percent = 110;
  p.speed_fast_forward_frameskip = false;
  p.video_scaling_mode = 3;
  p.video_vsync = true;
  p.emulation_preemptive_frames = 4;
  p.emulation_rewind = false;
  p.emulation_rewind_granularity = 32;
  p.emulation_rewind_buffer_mb = 2048;
  p.ui_theme = 2;
  p.ui_pause_in_menu = false;
  p.ui_menu_dim = 0;
  p.ui_menu_opacity = 35;
  p.savestate_slot = 9;
  p.notify_save_load = false;
  p.notify_slot = false;
  p.notify_rewind = false;
  p.notify_fast_forward = false;
  p.diag_show_fps = true;
  p.diag_show_overlay = true;
  // The spaces and the # are deliberate: # starts a comment only at the front of a line, so it has
  // to survive inside a value. The = in the builder origin below does the same for the separator,
  // since only the first = on a line splits key from value.
  p.shader_slang = "saved:crt look #2.slangp";
  p.shader_slang_dir = "/home/me/shaders/";
  p.shader_slang_builder_origin = "/opt/presets/a=b.slangp";
  p.shader_slang_fill_window = true;
  // The floats are picked to be hard to print: the smallest normal value, the largest finite one,
  // and a third, which has no short decimal form. They come back bit for bit only if enough digits
  // are written; nine significant digits suffice for a float, as in 0.333333343.
  p.shader_param_overrides = {{"GAMMA", 2.2f}, {"Curv.X", -0.125f}, {"tiny", 1.17549435e-38f},
                              {"big", 3.40282347e38f}, {"third", 1.0f / 3.0f}, {"zero", 0.0f}};
  for (int a = 0; a < kShortcutActionCount; ++a) {
    // Codes run 1, 41, 81 and so on up to 441 for action 11, inside the accepted range of 1 to
    // 511. A table grown to fourteen actions would reach 521 here, which the reader refuses.
    p.keyboard[a][0] = InputBinding{kBindingKey, int16_t(1 + a * 40)};
    // Every third action leaves its second slot empty, so none is mixed in with real keys. The
    // others count down from the top of the range: action 1 gets 510, action 2 gets 509.
    p.keyboard[a][1] = a % 3 == 0 ? InputBinding{kBindingNone, 0} : InputBinding{kBindingKey, int16_t(511 - a)};
    // Buttons go down from the highest accepted number, 20, and reach 9 at action 11.
    p.controller[a][0] = InputBinding{kBindingButton, int16_t(20 - a)};
    // Odd actions take the negative direction and even ones the positive, with the axis kept
    // within 0 to 5. Action 1 becomes axis:1:- and action 4 becomes axis:4:+, which are the lines
    // the format test looks for.
    p.controller[a][1] = InputBinding{a % 2 ? kBindingAxisNegative : kBindingAxisPositive, int16_t(a % 6)};
  }
  // Empties a slot that is bound by default, to fast forward's axis:5:+. This shows that none is
  // written and read back as a real choice and does not fall back to the default.
  p.controller[0][0] = InputBinding{kBindingNone, 0};
  return p;
}

TEST(RuntimePrefs, DefaultFileText) {
  // The exact file a fresh frontend writes: key order, formats, the unset
  // preemptive count and empty folder texts left out, unlimited written as 0.
  const std::string want =
      "audio.muted=0\n"
      "audio.fast_forward=1\n"
      "speed.fast_forward_percent=250\n"
      "speed.max_percent=0\n"
      "speed.fast_forward_frameskip=1\n"
      "video.scaling_mode=0\n"
      "video.vsync=0\n"
      "emulation.rewind=1\n"
      "emulation.rewind_granularity=1\n"
      "emulation.rewind_buffer_mb=128\n"
      "ui.theme=0\n"
      "ui.pause_in_menu=1\n"
      "ui.menu_dim=60\n"
      "ui.menu_opacity=100\n"
      "savestate.slot=0\n"
      "notify.save_load=1\n"
      "notify.slot=1\n"
      "notify.rewind=1\n"
      "notify.fast_forward=1\n"
      "diag.show_fps=0\n"
      "diag.show_overlay=0\n"
      "shader.slang=\n"
      "shader.slang_fill_window=0\n"
      "keyboard.fast_forward.0=key:43\n"
      "keyboard.fast_forward.1=none\n"
      "keyboard.rewind.0=key:21\n"
      "keyboard.rewind.1=none\n"
      "keyboard.toggle_max_speed.0=key:53\n"
      "keyboard.toggle_max_speed.1=none\n"
      "keyboard.save_state.0=key:62\n"
      "keyboard.save_state.1=none\n"
      "keyboard.load_state.0=key:65\n"
      "keyboard.load_state.1=none\n"
      "keyboard.previous_state_slot.0=key:63\n"
      "keyboard.previous_state_slot.1=none\n"
      "keyboard.next_state_slot.0=key:64\n"
      "keyboard.next_state_slot.1=none\n"
      "keyboard.toggle_overlay.0=key:58\n"
      "keyboard.toggle_overlay.1=none\n"
      "keyboard.toggle_mute.0=key:66\n"
      "keyboard.toggle_mute.1=none\n"
      "keyboard.toggle_menu.0=key:67\n"
      "keyboard.toggle_menu.1=none\n"
      "keyboard.pause.0=key:19\n"
      "keyboard.pause.1=none\n"
      "keyboard.frame_advance.0=key:18\n"
      "keyboard.frame_advance.1=none\n"
      "controller.fast_forward.0=axis:5:+\n"
      "controller.fast_forward.1=none\n"
      "controller.rewind.0=axis:4:+\n"
      "controller.rewind.1=none\n"
      "controller.toggle_max_speed.0=none\n"
      "controller.toggle_max_speed.1=none\n"
      "controller.save_state.0=none\n"
      "controller.save_state.1=none\n"
      "controller.load_state.0=none\n"
      "controller.load_state.1=none\n"
      "controller.previous_state_slot.0=none\n"
      "controller.previous_state_slot.1=none\n"
      "controller.next_state_slot.0=none\n"
      "controller.next_state_slot.1=none\n"
      "controller.toggle_overlay.0=none\n"
      "controller.toggle_overlay.1=none\n"
      "controller.toggle_mute.0=none\n"
      "controller.toggle_mute.1=none\n"
      "controller.toggle_menu.0=button:7\n"
      "controller.toggle_menu.1=button:8\n"
      "controller.pause.0=none\n"
      "controller.pause.1=none\n"
      "controller.frame_advance.0=none\n"
      "controller.frame_advance.1=none\n";
  // Compared as one whole text, so a new key, a changed default or a different order fails here
  // and the expected text must be updated along with it.
  EXPECT_EQ(runtime_prefs_format(RuntimePrefs{}), want);
  // The second argument is the host's own count, which is the answer for as long as the record
  // holds no choice.
  EXPECT_EQ(runtime_prefs_preemptive_frames(RuntimePrefs{}, 1), 1);
}

// Looks for single lines rather than the full text. It covers what a default record cannot show:
// the optional keys, shader parameters, negative axes and float formatting.
TEST(RuntimePrefs, ChangedValuesAreWrittenInTheirFormats) {
  const std::string text = runtime_prefs_format(all_changed());
  const char* lines[] = {
      "speed.fast_forward_percent=1000\n", "speed.max_percent=110\n",
      "emulation.preemptive_frames=4\n",
      "shader.slang=saved:crt look #2.slangp\n", "shader.slang_dir=/home/me/shaders/\n",
      "shader.slang_builder_origin=/opt/presets/a=b.slangp\n",
      "shader.slang_param.GAMMA=2.20000005\n", "shader.slang_param.third=0.333333343\n",
      "shader.slang_param.zero=0\n",
      "keyboard.frame_advance.0=key:441\n", "controller.rewind.1=axis:1:-\n",
      "controller.save_state.1=axis:3:-\n", "controller.load_state.1=axis:4:+\n",
  };
  // The samples end in a line end, so a value with extra characters after it does not match: a
  // line ending in =40 would not pass for =4.
  for (const char* l : lines) EXPECT_NE(text.find(l), std::string::npos) << l;
  // Parameters in ascending name order, after the fill-window line and
  // before the first binding.
  const size_t curv = text.find("shader.slang_param.Curv.X=");
  // The order is by byte value, so capitals come before small letters: Curv.X, then GAMMA, then
  // big. An alphabetical order that ignores case would put big first and fail.
  const size_t gamma = text.find("shader.slang_param.GAMMA=");
  const size_t big = text.find("shader.slang_param.big=");
  EXPECT_LT(text.find("shader.slang_fill_window=1\n"), curv);
  EXPECT_LT(curv, gamma);
  EXPECT_LT(gamma, big);
  EXPECT_LT(text.find("shader.slang_param.zero="), text.find("keyboard.fast_forward.0="));
  EXPECT_LT(text.find("keyboard.frame_advance.1="), text.find("controller.fast_forward.0="));
}

// Goes through real files, and starts the first load from a default record, so a key that is not
// written or not read shows up as a difference from the source.
TEST_F(PrefsDir, EveryKeyRoundTripsThroughTheFile) {
  const RuntimePrefs src = all_changed();
  ASSERT_EQ(runtime_prefs_save_file(file_.c_str(), &src), 1);
  // The save goes through a neighbouring file with .tmp added to the name, which must be gone once
  // the save has succeeded.
  EXPECT_FALSE(fs::exists(file_.string() + ".tmp"));
  RuntimePrefs back;
  ASSERT_EQ(runtime_prefs_load_file(file_.c_str(), &back), 1);
  expect_same(back, src);
  // Writing what was read gives the same file.
  EXPECT_EQ(runtime_prefs_format(back), read_text(file_));

  // And the defaults come back as defaults over a changed record.
  RuntimePrefs defaults;
  ASSERT_EQ(runtime_prefs_save_file(file_.c_str(), &defaults), 1);
  // Starts from a changed record to show that loading applies lines on top of what is there and
  // does not reset first. A caller that wants only the file's contents has to pass in a default
  // record.
  RuntimePrefs over = all_changed();
  ASSERT_EQ(runtime_prefs_load_file(file_.c_str(), &over), 1);
  // The default file names all the other settings, so those must all have returned to their
  // defaults. A few keys have no line in it and need separate expectations.
  RuntimePrefs want = defaults;
  // Lines the file leaves out keep what the record held.
  want.emulation_preemptive_frames = 4;
  want.shader_slang_dir = over.shader_slang_dir;
  want.shader_slang_builder_origin = over.shader_slang_builder_origin;
  want.shader_param_overrides = over.shader_param_overrides;
  expect_same(over, want);
}

// A return of 0 means that no file was read. Null and empty paths are accepted and give the same
// answer, so a caller may pass a path it could not work out.
TEST_F(PrefsDir, MissingFileChangesNothing) {
  RuntimePrefs p = all_changed();
  EXPECT_EQ(runtime_prefs_load_file((dir_ / "nope.ini").c_str(), &p), 0);
  expect_same(p, all_changed());
  EXPECT_EQ(runtime_prefs_load_file(nullptr, &p), 0);
  EXPECT_EQ(runtime_prefs_load_file("", &p), 0);
}

// Unset is a state of its own, apart from 0. If a rewrite stored the host's count, a later change
// of that default would no longer reach the user.
TEST_F(PrefsDir, UnsetPreemptiveFramesStaysUnsetOnRewrite) {
  write_text(file_, "ui.menu_dim=45\n");
  RuntimePrefs p;
  ASSERT_EQ(runtime_prefs_load_file(file_.c_str(), &p), 1);
  // The record keeps the unset marker, and the fallback is worked out only when it is asked for.
  // That is why the next check gets 1 while the field itself stays unset.
  EXPECT_EQ(p.emulation_preemptive_frames, kPreemptiveFramesUnset);
  EXPECT_EQ(runtime_prefs_preemptive_frames(p, 1), 1);
  ASSERT_EQ(runtime_prefs_save_file(file_.c_str(), &p), 1);
  const std::string text = read_text(file_);
  EXPECT_EQ(text.find("emulation.preemptive_frames"), std::string::npos);
  EXPECT_NE(text.find("ui.menu_dim=45\n"), std::string::npos);
  // Set to 0 it is written and wins over the host's default.
  p.emulation_preemptive_frames = 0;
  // Zero is a real choice, so it gives 0 although the host offers 1. Code that treated 0 as
  // missing would fail here.
  EXPECT_EQ(runtime_prefs_preemptive_frames(p, 1), 0);
  EXPECT_NE(runtime_prefs_format(p).find("emulation.preemptive_frames=0\n"), std::string::npos);
}

// Lines that set something, and how the record must look afterwards.
struct AcceptedCase {
  const char* line;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  bool (*check)(const RuntimePrefs&);
};

// Shows how lenient the reader is. Blanks around key and value are dropped, and a number ends at
// the first character that does not belong to it, so "45 trailing" is 45. A switch given 00, yes
// or nothing turns on. An axis direction other than + is taken as negative, as in axis:3:x.
TEST(RuntimePrefs, AcceptedLines) {
  const AcceptedCase cases[] = {
      {"  ui.menu_dim = 45  ", [](const RuntimePrefs& p) { return p.ui_menu_dim == 45; }},
      {"\tui.menu_dim=45 trailing", [](const RuntimePrefs& p) { return p.ui_menu_dim == 45; }},
      {"ui.menu_dim=+7", [](const RuntimePrefs& p) { return p.ui_menu_dim == 7; }},
      {"ui.menu_dim=-0", [](const RuntimePrefs& p) { return p.ui_menu_dim == 0; }},
      {"ui.menu_dim=100", [](const RuntimePrefs& p) { return p.ui_menu_dim == 100; }},
      {"audio.muted=", [](const RuntimePrefs& p) { return p.audio_muted; }},
      {"audio.muted=00", [](const RuntimePrefs& p) { return p.audio_muted; }},
      {"audio.muted=yes", [](const RuntimePrefs& p) { return p.audio_muted; }},
      {"ui.pause_in_menu=0", [](const RuntimePrefs& p) { return !p.ui_pause_in_menu; }},
      {"speed.fast_forward_percent=0", [](const RuntimePrefs& p) { return p.speed_fast_forward_percent == kSpeedUnlimited; }},
      {"speed.fast_forward_percent=110", [](const RuntimePrefs& p) { return p.speed_fast_forward_percent == 110; }},
      {"speed.fast_forward_percent=1000", [](const RuntimePrefs& p) { return p.speed_fast_forward_percent == 1000; }},
      {"speed.max_percent=300", [](const RuntimePrefs& p) { return p.speed_max_percent == 300; }},
      {"savestate.slot=9", [](const RuntimePrefs& p) { return p.savestate_slot == 9; }},
      {"emulation.preemptive_frames=0", [](const RuntimePrefs& p) { return p.emulation_preemptive_frames == 0; }},
      {"emulation.rewind_buffer_mb=2048", [](const RuntimePrefs& p) { return p.emulation_rewind_buffer_mb == 2048; }},
      {"shader.slang =  my preset.slangp ", [](const RuntimePrefs& p) { return p.shader_slang == "my preset.slangp"; }},
      {"shader.slang=a=b", [](const RuntimePrefs& p) { return p.shader_slang == "a=b"; }},
      {"shader.slang_param.Gamma=2.5", [](const RuntimePrefs& p) { return p.shader_param_overrides.at("Gamma") == 2.5f; }},
      {"shader.slang_param.g=1e-3xyz", [](const RuntimePrefs& p) { return p.shader_param_overrides.at("g") == 1e-3f; }},
      {"shader.slang_param.g=+4", [](const RuntimePrefs& p) { return p.shader_param_overrides.at("g") == 4.0f; }},
      {"keyboard.pause.1=key:511", [](const RuntimePrefs& p) { return same_binding(p.keyboard[kShortcutPause][1], {kBindingKey, 511}); }},
      {"keyboard.fast_forward.0=none", [](const RuntimePrefs& p) { return same_binding(p.keyboard[kShortcutFastForward][0], {kBindingNone, 0}); }},
      {"controller.rewind.0=axis:3:-", [](const RuntimePrefs& p) { return same_binding(p.controller[kShortcutRewind][0], {kBindingAxisNegative, 3}); }},
      {"controller.rewind.0=axis:3:x", [](const RuntimePrefs& p) { return same_binding(p.controller[kShortcutRewind][0], {kBindingAxisNegative, 3}); }},
      {"controller.rewind.1=axis:0:+", [](const RuntimePrefs& p) { return same_binding(p.controller[kShortcutRewind][1], {kBindingAxisPositive, 0}); }},
      {"controller.frame_advance.1=button:20", [](const RuntimePrefs& p) { return same_binding(p.controller[kShortcutFrameAdvance][1], {kBindingButton, 20}); }},
      {"controller.pause.0=button:0", [](const RuntimePrefs& p) { return same_binding(p.controller[kShortcutPause][0], {kBindingButton, 0}); }},
  };
  for (const auto& c : cases) {
    // A new default record for each case, so no line can pass on a value set by an earlier one.
    RuntimePrefs p;
    EXPECT_EQ(runtime_prefs_apply_line(c.line, &p), 1) << c.line;
    EXPECT_TRUE(c.check(p)) << c.line;
  }
  RuntimePrefs p;
  // Mute is off by default, so it is switched on first; otherwise a line that did nothing would
  // pass too.
  p.audio_muted = true;
  EXPECT_EQ(runtime_prefs_apply_line("audio.muted=0", &p), 1);
  EXPECT_FALSE(p.audio_muted);
}

TEST(RuntimePrefs, SkippedLinesChangeNothing) {
  // The length 13 takes in all of "ui.menu_dim=4", and the NUL and the 5 follow it. Code that
  // handled the line as a C string would stop at the NUL and store 4; the whole line has to be
  // refused instead.
  const std::string nul_line = std::string("ui.menu_dim=4", 13) + '\0' + "5";
  const std::string cases[] = {
      "", "   \t", "# ui.menu_dim=5", "#ui.menu_dim=5", "ui.menu_dim 5", "=5",
      "unknown.key=1", "ui.menu_dimm=5", "UI.MENU_DIM=5", "audio=1",
      // Numbers without digits are unreadable, not zero.
      "ui.menu_dim=", "ui.menu_dim=abc", "savestate.slot=-", "speed.max_percent=fast",
      // Out of range.
      "ui.menu_dim=-5", "ui.menu_dim=101", "ui.menu_opacity=101", "audio.fast_forward=3",
      "video.scaling_mode=4", "ui.theme=3", "savestate.slot=10", "emulation.preemptive_frames=5",
      "emulation.preemptive_frames=-1", "emulation.rewind_granularity=0",
      "emulation.rewind_granularity=33", "emulation.rewind_buffer_mb=0",
      "emulation.rewind_buffer_mb=2049", "ui.menu_dim=99999999999999999999999",
      "ui.menu_dim=-99999999999999999999999", "speed.fast_forward_percent=100",
      "speed.fast_forward_percent=109", "speed.fast_forward_percent=1001",
      "speed.max_percent=-250",
      // Shader parameters.
      "shader.slang_param.=1.0", "shader.slang_param.x=", "shader.slang_param.x=abc",
      "shader.slang_param.x=nan", "shader.slang_param.x=inf", "shader.slang_param.x=1e99",
      // Bindings.
      "keyboard.rewind.2=key:5", "keyboard.rewind.00=key:5", "keyboard.rewind.=key:5",
      "keyboard.rewind=key:5", "keyboard.bogus.0=key:5", "keyboard..0=key:5",
      "keyboard.rewind.0=key:512", "keyboard.rewind.0=key:0", "keyboard.rewind.0=key:",
      "keyboard.rewind.0=key:-3", "keyboard.rewind.0=button:3", "keyboard.rewind.0=NONE",
      "keyboard.rewind.0=", "controller.rewind.0=axis:3", "controller.rewind.0=axis:3:",
      "controller.rewind.0=axis:3+", "controller.rewind.0=axis:6:+", "controller.rewind.0=axis::+",
      "controller.rewind.0=button:21", "controller.rewind.0=button:x", "controller.rewind.0=key:5",
      "controller.rewind.9=button:1",
      nul_line,
  };
  // The formatted text stands in for the whole record, so a refused line that changed some other
  // written setting is caught as well.
  const std::string before = runtime_prefs_format(RuntimePrefs{});
  for (const auto& line : cases) {
    RuntimePrefs p;
    EXPECT_EQ(runtime_prefs_apply_line(line, &p), 0) << line;
    EXPECT_EQ(runtime_prefs_format(p), before) << line;
    // Checked on the map itself because the writer leaves out parameters it cannot store, such as
    // a NaN. One that had slipped in would not show in the text.
    EXPECT_TRUE(p.shader_param_overrides.empty()) << line;
  }
}

// Each good value is followed by one just outside the range. The first must stay, so 45 survives
// the 101 and is not turned into the default 60 or the limit 100. The result 3 counts the lines
// that were applied, out of six.
TEST(RuntimePrefs, OutOfRangeKeepsTheCurrentValueNotTheDefault) {
  RuntimePrefs p;
  EXPECT_EQ(runtime_prefs_parse("ui.menu_dim=45\nui.menu_dim=101\nsavestate.slot=4\nsavestate.slot=10\n"
                                "speed.max_percent=500\nspeed.max_percent=100\n",
                                &p),
            3);
  EXPECT_EQ(p.ui_menu_dim, 45);
  EXPECT_EQ(p.savestate_slot, 4);
  EXPECT_EQ(p.speed_max_percent, 500);
}

TEST(RuntimePrefs, ParseHandlesLineEndsCommentsAndRepeats) {
  RuntimePrefs p;
  const int applied = runtime_prefs_parse(
      "# written by hand\r\n"
      "audio.muted=1\r\n"
      "not a setting\n"
      "\n"
      "shader.slang_param.a=1\n"
      "shader.slang_param.a=2\n"
      "ui.theme=1\n"
      "ui.theme=2",  // last line without a line end
      &p);
  // The five are the mute line, both lines for parameter a and both theme lines. A repeated key
  // counts each time and the last one wins, while comments, blank lines and lines without = count
  // for nothing.
  EXPECT_EQ(applied, 5);
  EXPECT_TRUE(p.audio_muted);
  EXPECT_EQ(p.shader_param_overrides.size(), 1u);
  EXPECT_EQ(p.shader_param_overrides.at("a"), 2.0f);
  EXPECT_EQ(p.ui_theme, 2);
}

TEST(RuntimePrefs, OverlongLinesAreSkippedWhole) {
  RuntimePrefs p;
  // The tail of a long line must not be read as a setting of its own.
  std::string text = "shader.slang=" + std::string(kRuntimePrefsMaxLine, 'x') + "audio.muted=1\n";
  text += "ui.menu_dim=12\n";
  // Only the menu_dim line counts. A reader with a fixed buffer that carried on after filling it
  // would see "audio.muted=1" as a line of its own and turn mute on.
  EXPECT_EQ(runtime_prefs_parse(text, &p), 1);
  EXPECT_FALSE(p.audio_muted);
  EXPECT_TRUE(p.shader_slang.empty());
  EXPECT_EQ(p.ui_menu_dim, 12);
  // A line of exactly the limit is still read.
  const std::string fits = "shader.slang=" + std::string(kRuntimePrefsMaxLine - 13, 'y');
  ASSERT_EQ(fits.size(), kRuntimePrefsMaxLine);
  EXPECT_EQ(runtime_prefs_apply_line(fits, &p), 1);
  // The line end is not counted towards the limit, so the same text followed by \r\n is still
  // accepted.
  EXPECT_EQ(runtime_prefs_parse(fits + "\r\n", &p), 1);
}

// Cuts the text at every possible byte, as an interrupted copy might. Lines that are complete
// before the cut must have their changed values, and lines that start at or after it must have
// their defaults.
TEST(RuntimePrefs, TruncatedFileKeepsDefaultsForWhatIsMissing) {
  const std::string full = runtime_prefs_format(all_changed());
  const RuntimePrefs defaults;
  // key -> whole line, for a formatted record
  auto lines_of = [](const std::string& text) {
    // Expects text in which every line is closed by a line end, as the formatter writes it.
    // Without one, find returns npos, and adding 1 to that wraps round to 0, so the loop would
    // start over without end.
    std::map<std::string, std::string> m;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t nl = text.find('\n', pos);
      std::string line = text.substr(pos, nl - pos);
      // The key stops at the first =, so values that contain one, such as the builder origin, stay
      // whole in the stored line.
      m[line.substr(0, line.find('='))] = line;
      pos = nl + 1;
    }
    return m;
  };
  const auto want_changed = lines_of(full);
  const auto want_default = lines_of(runtime_prefs_format(defaults));
  // A key without a line gives an empty text. That lets the preemptive count, which the default
  // record does not write, be compared in the same way as the rest.
  auto line_or_empty = [](const std::map<std::string, std::string>& m, const std::string& k) {
    auto it = m.find(k);
    return it == m.end() ? std::string() : it->second;
  };
  // The upper bound is included, so the last pass parses the complete text and the first parses
  // nothing.
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    RuntimePrefs p;
    runtime_prefs_parse(std::string_view(full).substr(0, cut), &p);
    const auto got = lines_of(runtime_prefs_format(p));
    size_t pos = 0;
    while (pos < full.size()) {
      size_t nl = full.find('\n', pos);
      std::string key = full.substr(pos, full.find('=', pos) - pos);
      // The line lies before the cut with its line end, so it was read in full.
      if (nl < cut) {
        ASSERT_EQ(line_or_empty(got, key), line_or_empty(want_changed, key)) << "cut " << cut;
      } else if (pos >= cut) {
        // Nothing of this line was read. A line split by the cut is in neither branch, because its
        // shortened value may be legal: a buffer size of 2048 cut to 204 is accepted, while a
        // speed of 1000 cut to 100 is refused.
        ASSERT_EQ(line_or_empty(got, key), line_or_empty(want_default, key)) << "cut " << cut;
      }
      pos = nl + 1;
    }
  }
}

TEST(RuntimePrefs, GarbageNeverLeavesAValueOutOfRange) {
  // Random bytes salted with key fragments; whatever is read must already
  // be a value the file accepts, and survive a rewrite unchanged.
  const char* fragments[] = {"ui.menu_dim=", "speed.max_percent=", "savestate.slot=", "=",
                             "\n", "keyboard.rewind.1=key:", "controller.pause.0=axis:",
                             "shader.slang_param.", "emulation.preemptive_frames=", "-", "9",
                             "\r\n", "#", "audio.muted="};
  // The fixed seed makes every run produce the same texts, so a failing round can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    while (text.size() < 2000) {
      // About one step in three adds a fragment. Bytes alone would hardly ever spell a known key,
      // and the value checks would never be reached.
      if (rng() % 3 == 0) {
        text += fragments[rng() % (sizeof fragments / sizeof fragments[0])];
      } else {
        text.push_back(char(rng() % 256));
      }
    }
    RuntimePrefs p;
    runtime_prefs_parse(text, &p);
    // Clamping a copy must change nothing. If it does, the reader let in a value that the writer
    // would alter, and the two disagree on a range.
    RuntimePrefs clamped = p;
    runtime_prefs_clamp(&clamped);
    expect_same(p, clamped);
    RuntimePrefs again;
    runtime_prefs_parse(runtime_prefs_format(p), &again);
    // Writes, reads and writes again. The second text has to match the first, so a save after a
    // load does not drift.
    EXPECT_EQ(runtime_prefs_format(again), runtime_prefs_format(p)) << "round " << round;
    // Stops at the first bad round, since the rest would only bury its message under repeats.
    if (HasFailure()) break;
  }
}

// The reader refuses a bad value, but the writer must still put something in the file. It writes a
// legal value, so the next load does not skip the line.
TEST(RuntimePrefs, WritingClampsValuesTheReaderWouldRefuse) {
  struct Case {
    void (*set)(RuntimePrefs*);
    const char* line;  // what the file must hold
  };
  // Numbers go to the nearest limit: 250 becomes 100 and a speed of 100 becomes 110. A speed of 0
  // stays, as it means unlimited and is not a low percentage. A bad binding has no sensible
  // nearest value, so it becomes none.
  const Case cases[] = {
      {[](RuntimePrefs* p) { p->ui_menu_dim = 250; }, "ui.menu_dim=100\n"},
      {[](RuntimePrefs* p) { p->ui_menu_opacity = -3; }, "ui.menu_opacity=0\n"},
      {[](RuntimePrefs* p) { p->savestate_slot = 10; }, "savestate.slot=9\n"},
      {[](RuntimePrefs* p) { p->audio_fast_forward = 7; }, "audio.fast_forward=2\n"},
      {[](RuntimePrefs* p) { p->emulation_rewind_granularity = 0; }, "emulation.rewind_granularity=1\n"},
      {[](RuntimePrefs* p) { p->emulation_rewind_buffer_mb = 4096; }, "emulation.rewind_buffer_mb=2048\n"},
      {[](RuntimePrefs* p) { p->emulation_preemptive_frames = 9; }, "emulation.preemptive_frames=4\n"},
      {[](RuntimePrefs* p) { p->speed_fast_forward_percent = 100; }, "speed.fast_forward_percent=110\n"},
      {[](RuntimePrefs* p) { p->speed_fast_forward_percent = 5000; }, "speed.fast_forward_percent=1000\n"},
      {[](RuntimePrefs* p) { p->speed_max_percent = 0; }, "speed.max_percent=0\n"},
      {[](RuntimePrefs* p) { p->keyboard[kShortcutPause][0] = {kBindingKey, 600}; }, "keyboard.pause.0=none\n"},
      {[](RuntimePrefs* p) { p->controller[kShortcutPause][1] = {kBindingAxisNegative, 6}; }, "controller.pause.1=none\n"},
      {[](RuntimePrefs* p) { p->controller[kShortcutPause][1] = {9, 1}; }, "controller.pause.1=none\n"},
      // Texts that would break the line structure are not written.
      {[](RuntimePrefs* p) { p->shader_slang = "a\naudio.muted=1"; }, "shader.slang=\n"},
  };
  for (const auto& c : cases) {
    RuntimePrefs p;
    c.set(&p);
    const std::string text = runtime_prefs_format(p);
    EXPECT_NE(text.find(c.line), std::string::npos) << c.line;
    RuntimePrefs back;
    runtime_prefs_parse(text, &back);
    // Reading the text and writing it once more gives the same text, so the corrected values are
    // ones the reader accepts.
    EXPECT_EQ(runtime_prefs_format(back), text) << c.line;
    // Matters for the last case, whose shader text holds a line end followed by "audio.muted=1".
    // Written as it is, it would come back as a second setting and switch mute on.
    EXPECT_FALSE(back.audio_muted) << c.line;
  }
  // Omitted lines: unwritable folder texts and parameter names.
  RuntimePrefs p;
  // Unlike shader.slang, which is written empty when its text cannot be stored, the folder line is
  // left out altogether.
  p.shader_slang_dir = "x\ry";
  // None of the bad entries could be read back as they are: "a=b" would be split at its =, "trail
  // " would lose its space to trimming, the line end would break the line in two, and the reader
  // refuses nan.
  p.shader_param_overrides = {{"a=b", 1.0f}, {"trail ", 1.0f}, {"nl\n", 1.0f}, {"ok", 1.5f},
                              {"nan", std::numeric_limits<float>::quiet_NaN()}};
  const std::string text = runtime_prefs_format(p);
  EXPECT_EQ(text.find("shader.slang_dir"), std::string::npos);
  EXPECT_NE(text.find("shader.slang_param.ok=1.5\n"), std::string::npos);
  RuntimePrefs back;
  runtime_prefs_parse(text, &back);
  // Only "ok" comes back, so none of the four others was written in some altered form.
  EXPECT_EQ(back.shader_param_overrides.size(), 1u);
}

// A save is built from the record alone, not from the old file, so lines the reader did not know
// are gone after the first rewrite. The load still returns 1, because the file itself was read.
TEST_F(PrefsDir, UnknownKeysAreIgnoredAndNotWrittenBack) {
  write_text(file_, "future.setting=7\nui.theme=1\nkeyboard.jump.0=key:4\n");
  RuntimePrefs p;
  ASSERT_EQ(runtime_prefs_load_file(file_.c_str(), &p), 1);
  EXPECT_EQ(p.ui_theme, 1);
  ASSERT_EQ(runtime_prefs_save_file(file_.c_str(), &p), 1);
  const std::string text = read_text(file_);
  EXPECT_EQ(text.find("future.setting"), std::string::npos);
  EXPECT_EQ(text.find("jump"), std::string::npos);
  EXPECT_NE(text.find("ui.theme=1\n"), std::string::npos);
}

TEST_F(PrefsDir, InterruptedSaveKeepsTheOldFile) {
  RuntimePrefs old_prefs;
  old_prefs.ui_menu_dim = 33;
  ASSERT_EQ(runtime_prefs_save_file(file_.c_str(), &old_prefs), 1);
  // Kept as text, not as a record, because the old file has to survive byte for byte.
  const std::string old_text = read_text(file_);

  const RuntimePrefs new_prefs = all_changed();
  // Sets the failure at the very start and at later points, so a save that breaks off with part of
  // the new text written is covered too.
  for (long after : {0L, 1L, 100L, 1000L}) {
    atomic_file_test_fail_after(after);
    // The message is compared in full further down, so a failed save must print exactly this one
    // line and nothing else.
    testing::internal::CaptureStderr();
    EXPECT_EQ(runtime_prefs_save_file(file_.c_str(), &new_prefs), 0) << after;
    const std::string err = testing::internal::GetCapturedStderr();
    // Turned off before any check, so a failing one cannot leave it on for the next save.
    atomic_file_test_fail_after(-1);
    EXPECT_EQ(err, "[frontend] Could not save " + file_.string() + ": No space left on device\n");
    EXPECT_EQ(read_text(file_), old_text) << after;
    // The partly written file has to be removed too, or failed saves would leave remains beside
    // the settings.
    EXPECT_FALSE(fs::exists(file_.string() + ".tmp")) << after;
  }
  // A folder that does not exist: the same message with its reason, nothing
  // created.
  const fs::path nowhere = dir_ / "missing" / "runtime_prefs.ini";
  testing::internal::CaptureStderr();
  EXPECT_EQ(runtime_prefs_save_file(nowhere.c_str(), &new_prefs), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[frontend] Could not save " + nowhere.string() + ": No such file or directory\n");

  // The next save goes through.
  ASSERT_EQ(runtime_prefs_save_file(file_.c_str(), &new_prefs), 1);
  RuntimePrefs back;
  ASSERT_EQ(runtime_prefs_load_file(file_.c_str(), &back), 1);
  expect_same(back, new_prefs);
}

// A file over the cap is not ours to rewrite, as settings.ini over its cap
// is not: nothing of it is used, it is kept as it is through every later
// save, and why is said once. The largest that fits is read.
TEST_F(PrefsDir, AnOversizedFileIsKeptAsItIs) {
  // This setting sits at the front and ui.theme near the end, so finding both proves that a file
  // of the largest size is read all the way through.
  std::string text = "ui.menu_dim=11\n";
  // Each filler line is a comment of 103 bytes. The loop leaves 20 bytes free, enough for the 11
  // bytes of the theme line.
  const std::string filler = "# " + std::string(100, '.') + "\n";
  while (text.size() + filler.size() <= kRuntimePrefsMaxFile - 20) text += filler;
  text += "ui.theme=2\n";
  // The padding is one last comment line that brings the size to the exact limit without adding a
  // setting.
  const std::string fits = text + std::string(kRuntimePrefsMaxFile - text.size(), '#');
  ASSERT_EQ(fits.size(), kRuntimePrefsMaxFile);
  write_text(file_, fits);
  RuntimePrefs p;
  ASSERT_EQ(runtime_prefs_load_file(file_.c_str(), &p), 1);
  EXPECT_EQ(p.ui_menu_dim, 11);
  EXPECT_EQ(p.ui_theme, 2);

  // Adds a valid setting past the limit. Reading just the first part of the file would also be
  // wrong, as the check on q further down shows.
  const std::string over = fits + "\nsavestate.slot=5\n";
  write_text(file_, over);
  RuntimePrefs q;
  testing::internal::CaptureStderr();
  EXPECT_EQ(runtime_prefs_load_file(file_.c_str(), &q), 0);
  q.ui_menu_dim = 44;
  // Repeated to show that each save is refused, while the expected output holds the "not writing"
  // line only once.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(runtime_prefs_save_file(file_.c_str(), &q), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  // Only the value set by hand after the load differs from the defaults. A menu_dim of 11, theme 2
  // or slot 5 would mean that part of the file had been used.
  expect_same(q, [] {
    RuntimePrefs d;
    d.ui_menu_dim = 44;
    return d;
  }());
  EXPECT_EQ(read_text(file_), over);
  // The first two lines come from the load and the third from the first save. 1048576 is the size
  // limit in bytes, so this text has to follow if the limit changes.
  EXPECT_EQ(err, "cannot open frontend settings " + file_.string() + ": larger than 1048576 bytes\n"
                 "[frontend] " + file_.string() + " cannot be read: using default settings, and the file is kept as it is\n"
                 "not writing " + file_.string() + ": it could not be read, so it is kept as it is\n");
}

// A settings file kept elsewhere behind a link, absolute or relative: a
// save changes the file the link leads to, and the link stays.
TEST_F(PrefsDir, ALinkedFileStaysALinkAndItsTargetTakesTheChange) {
  fs::create_directory(dir_ / "managed");
  const fs::path target = dir_ / "managed" / "prefs.ini";
  // The relative text is resolved from the folder that holds the link, not from the working
  // directory, so the save has to do the same to find the target.
  for (const fs::path& link_text : {target, fs::path("managed/prefs.ini")}) {
    SCOPED_TRACE(link_text.string());
    RuntimePrefs old_prefs;
    old_prefs.ui_menu_dim = 12;
    // Saved straight to the target, so the second round starts from 12 again and not from the 34
    // left by the first.
    ASSERT_EQ(runtime_prefs_save_file(target.c_str(), &old_prefs), 1);
    // Removes the link itself and leaves its target alone. In the first round there is nothing to
    // remove, which is not an error.
    fs::remove(file_);
    fs::create_symlink(link_text, file_);
    RuntimePrefs p;
    ASSERT_EQ(runtime_prefs_load_file(file_.c_str(), &p), 1);
    EXPECT_EQ(p.ui_menu_dim, 12);
    p.ui_menu_dim = 34;
    ASSERT_EQ(runtime_prefs_save_file(file_.c_str(), &p), 1);
    // Renaming a new file over the given path would replace the link with a plain file. The save
    // has to work on the place the link leads to.
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(fs::read_symlink(file_), link_text);
    EXPECT_NE(read_text(target).find("ui.menu_dim=34\n"), std::string::npos);
  }
}

TEST_F(PrefsDir, UnreadableFileChangesNothing) {
  // A folder in place of the file opens but cannot be read.
  fs::create_directory(file_);
  RuntimePrefs p = all_changed();
  // Captured only to keep the expected complaint out of the test output; its wording is not
  // checked here.
  testing::internal::CaptureStderr();
  EXPECT_EQ(runtime_prefs_load_file(file_.c_str(), &p), 0);
  testing::internal::GetCapturedStderr();
  expect_same(p, all_changed());
}

TEST_F(PrefsDir, ModuleInstanceUsesTheStateFolder) {
  // The third entry is the test's own folder, and the checks below expect runtime_prefs.ini
  // directly inside it.
  DirsSources src{"/opt/tvx/tralvenox", nullptr, dir_.c_str(), nullptr};
  // Has to come before the save and the load, which take no path and find the file through the
  // resolved folders.
  dirs_resolve_from(&src);
  // The module's record is shared by the whole process, so it is first cleared of anything an
  // earlier test may have left.
  runtime_prefs_reset();
  runtime_prefs()->ui_menu_dim = 21;
  runtime_prefs()->keyboard[kShortcutPause][1] = {kBindingKey, 100};
  ASSERT_EQ(runtime_prefs_save(), 1);
  EXPECT_NE(read_text(file_).find("ui.menu_dim=21\n"), std::string::npos);

  // Resets memory only and leaves the file alone. The 60 seen next is the default, which proves
  // that the 21 after the load came from disk.
  runtime_prefs_reset();
  EXPECT_EQ(runtime_prefs()->ui_menu_dim, 60);
  runtime_prefs_load();
  EXPECT_EQ(runtime_prefs()->ui_menu_dim, 21);
  EXPECT_TRUE(same_binding(runtime_prefs()->keyboard[kShortcutPause][1], {kBindingKey, 100}));

  // Puts back only the bindings: the added pause key is gone while menu_dim keeps the 21 that was
  // loaded.
  runtime_prefs_reset_shortcuts();
  EXPECT_TRUE(same_binding(runtime_prefs()->keyboard[kShortcutPause][1], {kBindingNone, 0}));
  EXPECT_EQ(runtime_prefs()->ui_menu_dim, 21);

  // Clears the shared record and the resolved folders, so later tests do not go on using a folder
  // that TearDown is about to delete.
  runtime_prefs_reset();
  dirs_reset();
}

TEST(RuntimePrefs, BindingTexts) {
  struct Case {
    InputBinding b;
    const char* text;
  };
  // The last entry has a kind that does not exist, and it is written as none rather than as a
  // broken text.
  const Case cases[] = {
      {{kBindingKey, 43}, "key:43"},         {{kBindingButton, 0}, "button:0"},
      {{kBindingAxisPositive, 5}, "axis:5:+"}, {{kBindingAxisNegative, 1}, "axis:1:-"},
      {{kBindingNone, 0}, "none"},            {{17, 3}, "none"},
  };
  for (const auto& c : cases) {
    char buf[64];
    runtime_prefs_binding_text(c.b, buf, sizeof buf);
    EXPECT_STREQ(buf, c.text);
    // None and unknown kinds are left out of the way back; kind 17 turned into none, so it could
    // not compare equal.
    if (c.b.kind == kBindingNone || c.b.kind > kBindingAxisNegative) continue;
    // The reader needs to know the device, since keyboards take only keys and controllers only
    // buttons and axes. The button kind stands for the controller as a whole, so axis texts are
    // read with it too.
    const int32_t device = c.b.kind == kBindingKey ? kBindingKey : kBindingButton;
    InputBinding back{};
    ASSERT_EQ(runtime_prefs_binding_from_text(device, c.text, &back), 1) << c.text;
    EXPECT_TRUE(same_binding(back, c.b)) << c.text;
  }
  // Four bytes hold "key" and the closing NUL. "key:500" is cut to fit and still ended properly,
  // so a short buffer is never overrun.
  char small[4];
  runtime_prefs_binding_text({kBindingKey, 500}, small, sizeof small);
  EXPECT_STREQ(small, "key");
  // Index to name and back must give the same index, so no two actions can share a name.
  for (int a = 0; a < kShortcutActionCount; ++a) {
    EXPECT_EQ(runtime_prefs_action_from_id(runtime_prefs_action_id(a)), a);
  }
  // Valid indexes are 0 to 11, so 12 is the first one past the end. A new action makes 12 valid,
  // and this number has to move with it.
  EXPECT_EQ(runtime_prefs_action_id(12), nullptr);
  EXPECT_EQ(runtime_prefs_action_id(-1), nullptr);
}

TEST(RuntimePrefs, TrimInPlace) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"", ""}, {" \t\n\v\f\r", ""}, {"  a b  ", "a b"}, {"x", "x"}, {"\r\nkey=v\r\n", "key=v"},
  };
  for (const auto& c : cases) {
    // The function works on a writable buffer, so each literal is copied first. The result is used
    // while buf is still alive, because it may point into it.
    std::string buf = c.in;
    EXPECT_STREQ(runtime_prefs_trim(buf.data()), c.out) << '"' << c.in << '"';
  }
  // Null is accepted and handed back, so callers need no check of their own before trimming.
  EXPECT_EQ(runtime_prefs_trim(nullptr), nullptr);
}

}  // namespace
