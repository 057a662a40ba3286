// The preset picker's filter, the combined list, deletion of user presets to
// the Trash, the preset builder's state changes, its pass-control tables,
// save names, automatic apply and the preset folder scan. The probe is a
// fake (the selection's seam); files are real, under temporary folders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/frontend_shaders.h"
#include "frontend/frontend_shell.h"
#include "frontend/preset_builder.h"
#include "frontend/runtime_prefs.h"
#include "frontend/settings_shaders.h"
#include "frontend/shader_presets.h"
#include "platform/imgui_compat.h"
#include "platform/dirs.h"
#include "shaders/shader_chain.h"
#include "shaders/shader_probe.h"
#include "shaders/shader_ref.h"
#include "tests/host/host_test_util.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// Counts the calls of fake_kill, so that the deletion test can tell that a test run under way was
// stopped exactly once. As a global it outlives each test, which is why SetUp puts it back to 0.
int g_kills = 0;
// Start and poll both report a probe that is still running and never one that has ended, so no
// child process is needed. A test that wants a finished result writes it through verdict()
// instead.
ShaderProbeStatus fake_start(const char*) { return probe_running; }
ShaderProbeStatus fake_poll() { return probe_running; }
void fake_kill() { ++g_kills; }
// Loading succeeds for every path, so a refusal seen in a test cannot come from the load: the
// notice for "saved:../victim" below has to come from a check of the reference itself.
bool fake_load(const char*, bool) { return true; }
// Read again at each fake_available() call, so a test can take the runtime away between two
// frames.
bool g_available = true;
bool fake_available() { return g_available; }

// A file that cannot be opened reads as an empty string, not as an error. A check that some text
// is absent therefore also passes on a missing file, so the deletion test pairs it with a check
// that another entry is present.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string same(const std::string& entry) { return entry; }

// ---- pure tables -----------------------------------------------------------------------------

TEST(ShaderPicker, FilterWordsAndRows) {
  const std::vector<std::string> list = {"saved:Warm-CRT.slangp", "crt/zfast.slangp", "handheld/lcd.slangp",
                                         "saved:cool.slangp"};
  // The filter works on the shown text, not on the reference: "saved:Warm-CRT.slangp" is searched
  // as "Saved: Warm-CRT".
  const ShaderPickerText text = [](const std::string& ref) { return shader_ref_display_name(ref, ""); };
  struct Case {
    const char* filter;
    const char* current;
    // Indexes into list, in list order, whereas selected below is a row among the visible ones, or
    // -1 when the current preset has no row. With the filter "handheld" only index 2 is left, so
    // "crt/zfast.slangp" at index 1 gives -1.
    std::vector<int> visible;
    int selected;
  };
  const Case cases[] = {
      {"", "crt/zfast.slangp", {0, 1, 2, 3}, 1},
      {"   ", "crt/zfast.slangp", {0, 1, 2, 3}, 1},   // blanks only: every entry
      {"crt warm", "", {0}, -1},                      // both words, any case and order
      {"WARM  crt", "saved:Warm-CRT.slangp", {0}, 0},  // runs of blanks separate
      {"saved", "", {0, 3}, -1},                      // the display prefix matches
      {"handheld", "crt/zfast.slangp", {2}, -1},      // current filtered out: nothing highlighted
      {"crt\twarm", "", {}, -1},                      // a tab is part of the word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    const ShaderPickerRows rows = shader_picker_rows(list, c.current, text, c.filter);
    EXPECT_EQ(rows.visible, c.visible);
    EXPECT_EQ(rows.selected_row, c.selected);
    // texts runs parallel to visible, one text for each row; the loop stops here if the two
    // lengths differ.
    ASSERT_EQ(rows.texts.size(), rows.visible.size());
  }
  EXPECT_EQ(shader_picker_rows(list, "", text, "warm").texts, std::vector<std::string>{"Saved: Warm-CRT"});
  EXPECT_TRUE(shader_picker_rows({}, "", same, "").visible.empty());
}

TEST(ShaderPicker, DeletionMessages) {
  struct Case {
    int count;
    bool trash;
    const char* not_deleted;
    const char* text;
  };
  // The count picks the wording: 1 takes "preset", 0 and 2 take "presets". The Trash is mentioned
  // only if something went there, so a count of 0 leaves it out even with trash set. The names
  // that failed form a second sentence, left out when there are none.
  const Case cases[] = {
      {1, true, "Saved: b", "Deleted 1 preset (in the Trash). Could not delete Saved: b."},
      {0, true, "", "Deleted 0 presets."},
      {2, true, "", "Deleted 2 presets (in the Trash)."},
      {2, false, "", "Deleted 2 presets."},
      {0, true, "a, b", "Deleted 0 presets. Could not delete a, b."},
  };
  for (const Case& c : cases) EXPECT_EQ(shader_delete_message(c.count, c.trash, "Trash", c.not_deleted), c.text);
}

TEST(PresetBuilderTables, TitleAndSaveNames) {
  // Dear ImGui takes the identity of an item from the part that starts at "###", so the shown pass
  // count can change without the header becoming a new item and losing its open state.
  EXPECT_EQ(preset_builder_title(1), "Edit Preset (1 pass)###slang_builder");
  EXPECT_EQ(preset_builder_title(0), "Edit Preset (0 passes)###slang_builder");
  EXPECT_EQ(preset_builder_title(3), "Edit Preset (3 passes)###slang_builder");
  // Outer blanks and dots go before the extension does: "a .slangp" keeps the blank that only then
  // becomes the last character. One extension is removed, in any case, so "x.slangp.slangp" keeps
  // the inner one. ".slangp" has nothing in front of its suffix, so it counts as a name and loses
  // just its leading dot. Bytes above ASCII stay.
  const std::pair<const char*, const char*> names[] = {
      {"My:Preset?.SlangP", "MyPreset"}, {" .x. ", "x"},  {".slangp", "slangp"}, {"a .slangp", "a "},
      {" . .. ", ""},                     {"", ""},        {"<>|*\x01", ""},     {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"x.slangp.slangp", "x.slangp"},
  };
  for (const auto& [in, out] : names) EXPECT_EQ(preset_builder_clean_name(in), out) << in;
}

TEST(PresetBuilderTables, PassControls) {
  // Index 0 stands for a key that is not set. "TRUE" and "1" give 2, and any other text, "yes"
  // included, counts as off and gives 1, so an odd value is not mistaken for an absent one.
  const std::pair<const char*, int> filters[] = {{"", 0}, {"TRUE", 2}, {"1", 2}, {"false", 1}, {"0", 1}, {"yes", 1}};
  for (const auto& [v, i] : filters) EXPECT_EQ(builder_filter_index(v), i) << v;
  EXPECT_STREQ(kBuilderFilter[0].value, "");  // Preset default removes the key

  // The number passed with the table is its length. Matching ignores case, and a value that is not
  // in the table falls back to index 0, the same row as an empty one.
  const std::pair<const char*, int> types[] = {{"", 0}, {"foo", 0}, {"Source", 1}, {"viewport", 2}, {"ABSOLUTE", 3}};
  for (const auto& [v, i] : types) EXPECT_EQ(builder_choice_index(kBuilderScaleType, 4, v), i) << v;
  EXPECT_EQ(builder_choice_index(kBuilderWrapMode, 5, "Mirrored_Repeat"), 4);
  EXPECT_EQ(builder_choice_index(kBuilderWrapMode, 5, "clamp"), 0);

  // Absolute: 0 or nothing shows 1; 0 stores 1.
  EXPECT_EQ(builder_absolute_shown(""), 1);
  EXPECT_EQ(builder_absolute_shown("0"), 1);
  // The leading digits count and the rest is ignored.
  EXPECT_EQ(builder_absolute_shown("320px"), 320);
  EXPECT_EQ(builder_absolute_stored(0), "1");
  EXPECT_EQ(builder_absolute_stored(-5), "1");
  EXPECT_EQ(builder_absolute_stored(640), "640");
  // Float scale: empty shows 1.0, no number 0; 0 stores 0.01, 2.5 stores 2.5.
  EXPECT_EQ(builder_scale_shown(""), 1.0f);
  // Text that is no number shows 0, unlike an empty value, which stands for the default of 1.0.
  EXPECT_EQ(builder_scale_shown("x"), 0.0f);
  EXPECT_EQ(builder_scale_shown("2.5x"), 2.5f);
  EXPECT_EQ(builder_scale_stored(0.0f), "0.01");
  EXPECT_EQ(builder_scale_stored(2.5f), "2.5");
  // Every comparison with NaN is false, so a plain "below the minimum" test would let it through;
  // it has to end at the minimum too.
  EXPECT_EQ(builder_scale_stored(std::nanf("")), "0.01");
  // Frame Count Mod: -3 removes, 0 removes, 4 stores 4.
  EXPECT_EQ(builder_frame_count_mod_shown(""), 0);
  EXPECT_EQ(builder_frame_count_mod_shown("12"), 12);
  // An empty stored value means that the key is removed, as with the first entry of the filter
  // table.
  EXPECT_EQ(builder_frame_count_mod_stored(-3), "");
  EXPECT_EQ(builder_frame_count_mod_stored(0), "");
  EXPECT_EQ(builder_frame_count_mod_stored(4), "4");
  // Alias: no blanks, no double quote (the reader would cut the value there).
  for (unsigned c : {unsigned(' '), unsigned('\t'), unsigned('"')}) EXPECT_FALSE(builder_alias_char_allowed(c));
  for (unsigned c : {unsigned('a'), unsigned('_'), 0xe9u}) EXPECT_TRUE(builder_alias_char_allowed(c));
  // Boolean options.
  for (const char* v : {"true", "TRUE", "1"}) EXPECT_TRUE(builder_option_on(v));
  // An option is on for "true" in any case or for "1" and off for everything else, in line with
  // the filter indexes above.
  for (const char* v : {"", "false", "0", "yes"}) EXPECT_FALSE(builder_option_on(v));
}

TEST(PresetBuilderTables, NamesAndSuffixes) {
  // In byte order 'B' (66) would come before 'a' (97); here the letters are compared without case.
  // A name that is the start of a longer one comes first, and names that differ only in case are
  // less in neither direction, which a sort needs from its comparison.
  EXPECT_TRUE(name_less_nocase("alpha.slangp", "Bravo.slangp"));
  EXPECT_FALSE(name_less_nocase("Bravo.slangp", "alpha.slangp"));
  EXPECT_TRUE(name_less_nocase("ab", "ABC"));
  EXPECT_FALSE(name_less_nocase("ABC", "ab"));
  EXPECT_FALSE(name_less_nocase("Ab", "aB"));
  // The length is handed over separately: 8 characters in the name against 7 in the suffix.
  EXPECT_TRUE(ends_with_nocase("X.SLANGP", 8, ".slangp"));
  EXPECT_FALSE(ends_with_nocase(".slangp", 7, ".slangp"));  // the suffix must be shorter
  EXPECT_FALSE(ends_with_nocase("x.slang", 7, ".slangp"));
  // The shader folder is cut off together with its slash. A path outside the folder stays whole,
  // and so does every path when no folder is given.
  EXPECT_EQ(preset_builder_pass_name("/s/crt/a.slang", "/s"), "crt/a.slang");
  EXPECT_EQ(preset_builder_pass_name("/other/a.slang", "/s"), "/other/a.slang");
  EXPECT_EQ(preset_builder_pass_name("/s/a.slang", ""), "/s/a.slang");
}

// ---- with files --------------------------------------------------------------------------------

class ShaderPresets : public testing::Test {
 protected:
  // Points every folder at the temporary one first and resets the program's state after that, so
  // whatever is looked up from then on lies under dir_. The state objects are shared by all tests
  // in the process, so what one test leaves behind would otherwise reach the next.
  void SetUp() override {
    g_kills = 0;
    g_available = true;
    env_.set("TRALVEN_STATE_DIR", dir_.path() + "/");
    env_.set("TRALVEN_SHADER_DIR", folder());
    // The Trash lies under the XDG data folder, so deleted presets end up in trash() and not in
    // the Trash of whoever runs the tests.
    env_.set("XDG_DATA_HOME", dir_.path() + "/data");
    env_.unset("TRALVEN_SHADER_PRESET");
    dirs_reset();
    runtime_prefs_reset();
    shader_chain_reset_for_tests();
    shader_probe_reset_for_tests();
    preset_builder_reset();
    *shader_presets_state() = ShaderPresetsState{};
    FrontendState& s = *frontend_state();
    s.shader_running_ref.clear();
    s.shader_probing_ref.clear();
    s.shader_reload_pending = s.shader_reload_picked = false;
    s.shader_status_message.clear();
    const ShaderSelectOps fakes{fake_start, fake_poll, fake_kill, fake_load, fake_available};
    frontend_shaders_set_ops_for_tests(&fakes);
    fs::create_directories(folder() + "/crt");
    fs::create_directories(user());
    // The shader sources can stay empty because the load is a fake; only their names and places
    // matter.
    put(folder() + "/crt/a.slang", "");
    put(folder() + "/crt/b.slang", "");
    // The tests rely on these contents: two passes, so that one can be removed and one is left,
    // and a parameter X of 0.5 that an override can differ from.
    put(folder() + "/crt/two.slangp",
        "shaders = 2\nshader0 = a.slang\nscale_type0 = source\nshader1 = b.slang\nfilter_linear1 = true\n"
        "parameters = \"X\"\nX = 0.5\n");
  }
  // The environment is restored before the folders and preferences are reset, so that nothing
  // looked up afterwards still points into the temporary folder.
  void TearDown() override {
    frontend_shaders_set_ops_for_tests(nullptr);
    shader_probe_reset_for_tests();
    shader_chain_reset_for_tests();
    preset_builder_reset();
    *shader_presets_state() = ShaderPresetsState{};
    env_.restore();
    dirs_reset();
    runtime_prefs_reset();
  }
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // next line reads it. It creates no folders: the parent has to exist.
  static void put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  std::string folder() const { return dir_.path() + "/shaders"; }
  std::string user() const { return dir_.path() + "/shader_presets"; }
  std::string trash() const { return dir_.path() + "/data/Trash"; }
  // A reference into the preferences: assigning to it changes the selection alone, without what
  // shader_preset_select does besides, such as opening the preset in the builder.
  std::string& selected() { return runtime_prefs()->shader_slang; }
  PresetBuilderState& b() { return *preset_builder(); }
  FrontendState& st() { return *frontend_state(); }
  // Loads the stored results before adding one, so that saving writes the earlier ones back as
  // well. The verdict carries the file's modification time, so call this after the file has been
  // written. A second call for the same path replaces the first verdict.
  void verdict(const std::string& path, int32_t kind) {
    shader_probe_results_load();
    shader_verdicts()[shader_preset_ref_from_path(path)] = ShaderProbeVerdict{file_mtime(path), kind};
    shader_probe_results_save();
  }

  host_test::TempDir dir_;
  tvx_test::ScopedEnv env_;
};

// The shader folder is searched with its subfolders, the user's folder only at its top:
// "crt/two.slangp" is listed, "sub/deep.slangp" is not. Files and folders whose names start with a
// dot are left out of the scanned lists, and extensions match in any case.
TEST_F(ShaderPresets, ScanListsInCaseFreeOrderAndSkipsDotNames) {
  put(folder() + "/Bravo.slangp", "");
  put(folder() + "/alpha.slangp", "");
  put(folder() + "/.hidden.slangp", "");
  fs::create_directories(folder() + "/.git");
  put(folder() + "/.git/x.slangp", "");
  // Without regard to case this sorts after b.slang; in byte order 'Z' (90) would come before 'a'
  // (97).
  put(folder() + "/crt/Z.SLANG", "");
  put(user() + "/Mine.slangp", "");
  put(user() + "/another.SLANGP", "");
  put(user() + "/.builder.slangp", "");
  put(user() + "/notes.txt", "");
  fs::create_directories(user() + "/sub");
  put(user() + "/sub/deep.slangp", "");
  shader_folder_scan();
  EXPECT_TRUE(b().scanned);
  EXPECT_EQ(b().scanned_folder, folder());
  EXPECT_EQ(b().folder_presets, (std::vector<std::string>{"alpha.slangp", "Bravo.slangp", "crt/two.slangp"}));
  EXPECT_EQ(b().folder_shaders, (std::vector<std::string>{"crt/a.slang", "crt/b.slang", "crt/Z.SLANG"}));
  EXPECT_EQ(b().saved_presets, (std::vector<std::string>{"saved:another.SLANGP", "saved:Mine.slangp"}));
  // The built preset leads the combined list once its file exists.
  EXPECT_EQ(shader_presets_state()->preset_list,
            (std::vector<std::string>{kBuiltPresetRef, "saved:another.SLANGP", "saved:Mine.slangp", "alpha.slangp",
                                      "Bravo.slangp", "crt/two.slangp"}));
  fs::remove(user() + "/.builder.slangp");
  // Once the file is gone, this call is enough to drop the built preset from the combined list,
  // and the first saved preset leads it.
  shader_preset_list();
  EXPECT_EQ(shader_presets_state()->preset_list.front(), "saved:another.SLANGP");
}

// The mark needs both a failed verdict and a true last argument. Without any verdict, or with one
// that passed, the text is returned unchanged.
TEST_F(ShaderPresets, FailedMarkComesFromTheVerdict) {
  const std::string path = folder() + "/crt/two.slangp";
  EXPECT_EQ(shader_picker_row_label("crt/two.slangp", "crt/two.slangp", true), "crt/two.slangp");
  verdict(path, probe_failed);
  EXPECT_EQ(shader_picker_row_label("crt/two.slangp", "crt/two.slangp", true), "crt/two.slangp  (failed a test run)");
  EXPECT_EQ(shader_picker_row_label("crt/two.slangp", "crt/two.slangp", false), "crt/two.slangp");
  verdict(path, probe_passed);
  EXPECT_EQ(shader_picker_row_label("crt/two.slangp", "crt/two.slangp", true), "crt/two.slangp");
}

TEST_F(ShaderPresets, DeleteMovesToTheTrashAndCleansUp) {
  put(user() + "/mine.slangp", "shaders = 1\nshader0 = " + folder() + "/crt/a.slang\n");
  put(user() + "/keep.slangp", "shaders = 0\n");
  shader_folder_scan();
  // Selecting also opens the preset in the builder, so the deletion has a selection, a builder
  // source, a probe, an origin and a verdict to clean up, all naming one file.
  shader_preset_select("saved:mine.slangp");
  st().shader_probing_ref = "saved:mine.slangp";  // its test run is under way
  verdict(user() + "/mine.slangp", probe_passed);
  verdict(user() + "/keep.slangp", probe_passed);
  runtime_prefs()->shader_slang_builder_origin = "saved:mine.slangp";
  ASSERT_EQ(b().source_ref, "saved:mine.slangp");

  // One of each outcome: a preset that exists, one whose file is missing, and one from the shader
  // folder, which is not the user's to delete. The last two must not stop the first from being
  // deleted.
  shader_presets_state()->preset_delete_queue = {"saved:mine.slangp", "saved:gone.slangp", "crt/two.slangp"};
  shader_presets_delete();

  EXPECT_FALSE(fs::exists(user() + "/mine.slangp"));
  EXPECT_TRUE(fs::exists(trash() + "/files/mine.slangp"));
  const std::string info = slurp(trash() + "/info/mine.slangp.trashinfo");
  EXPECT_NE(info.find("Path=" + user() + "/mine.slangp"), std::string::npos) << info;
  // Three entries were queued, but only the first is the preset being probed, so there is a single
  // kill.
  EXPECT_EQ(g_kills, 1);
  EXPECT_TRUE(st().shader_probing_ref.empty());
  EXPECT_EQ(selected(), "");  // shaders off
  EXPECT_TRUE(runtime_prefs()->shader_slang_builder_origin.empty());
  // Read from the file, not from memory: the verdict of the deleted preset must be gone from disk
  // while that of keep.slangp stays.
  const std::string verdicts = slurp(dir_.path() + "/librashader_probe.txt");
  EXPECT_EQ(verdicts.find("mine.slangp"), std::string::npos) << verdicts;
  EXPECT_NE(verdicts.find("keep.slangp"), std::string::npos) << verdicts;
  EXPECT_EQ(b().saved_presets, std::vector<std::string>{"saved:keep.slangp"});
  EXPECT_EQ(shader_presets_state()->preset_list, (std::vector<std::string>{"saved:keep.slangp", "crt/two.slangp"}));
  // The unchanged builder document of the deleted preset is replaced by nothing.
  EXPECT_TRUE(b().source_ref.empty());
  EXPECT_TRUE(b().document.passes.empty());
  EXPECT_EQ(st().shader_status_message,
            "Deleted 1 preset (in the Trash). Could not delete Saved: gone, crt/two.slangp.");
  EXPECT_TRUE(shader_presets_state()->preset_delete_queue.empty());
  // The cleared selection has reached the preferences file as well, so the next start does not ask
  // for a preset that no longer exists.
  EXPECT_NE(slurp(dir_.path() + "/runtime_prefs.ini").find("shader.slang=\n"), std::string::npos);
}

TEST_F(ShaderPresets, DeleteKeepsAChangedDocumentAndRefusesNamesOutsideTheFolder) {
  put(user() + "/mine.slangp", "shaders = 1\nshader0 = " + folder() + "/crt/a.slang\n");
  put(dir_.path() + "/victim", "precious");
  shader_folder_scan();
  preset_builder_open("saved:mine.slangp");
  preset_builder_mark_changed();
  // From the user's folder "../victim" leads to the file written above in dir_, so the name would
  // reach a real file if it were followed. It is refused and reported, and the next entry is still
  // handled.
  shader_presets_state()->preset_delete_queue = {"saved:../victim", "saved:mine.slangp"};
  shader_presets_delete();
  EXPECT_EQ(slurp(dir_.path() + "/victim"), "precious");
  EXPECT_FALSE(fs::exists(trash() + "/files/victim"));
  EXPECT_EQ(b().document.passes.size(), 1u);  // changed: keeps its passes, loses its source
  EXPECT_TRUE(b().source_ref.empty());
  EXPECT_EQ(st().shader_status_message, "Deleted 1 preset (in the Trash). Could not delete Saved: ../victim.");
}

TEST_F(ShaderPresets, DeleteWithoutATrashRemovesTheFile) {
  put(user() + "/mine.slangp", "shaders = 0\n");
  // Both have to go: without XDG_DATA_HOME the data folder is derived from HOME, so there would
  // still be a Trash. With neither set the file is removed outright, and the message does not
  // mention the Trash.
  env_.unset("XDG_DATA_HOME");
  env_.unset("HOME");
  shader_presets_state()->preset_delete_queue = {"saved:mine.slangp"};
  shader_presets_delete();
  EXPECT_FALSE(fs::exists(user() + "/mine.slangp"));
  EXPECT_EQ(st().shader_status_message, "Deleted 1 preset.");
}

TEST_F(ShaderPresets, SelectingOpensTheBuilderAndOffKeepsIt) {
  shader_folder_scan();
  shader_preset_select("crt/two.slangp");
  EXPECT_EQ(b().source_ref, "crt/two.slangp");
  ASSERT_EQ(b().document.passes.size(), 2u);
  EXPECT_FALSE(b().changed);
  // The name offered for saving is the file name without its folder and extension.
  EXPECT_STREQ(b().save_name, "two");
  EXPECT_TRUE(preset_builder_is_on());
  shader_preset_select("");
  EXPECT_EQ(b().document.passes.size(), 2u);
  // The document outlives turning the shaders off, but it no longer counts as on, because nothing
  // is selected.
  EXPECT_FALSE(preset_builder_is_on());
  // An unreadable preset leaves the reader's message and an empty document.
  preset_builder_open("crt/none.slangp");
  EXPECT_TRUE(b().document.passes.empty());
  EXPECT_NE(b().status.find("could not read"), std::string::npos) << b().status;
}

TEST_F(ShaderPresets, ApplyWritesTheBuiltPresetAndSelectsIt) {
  shader_folder_scan();
  shader_preset_select("crt/two.slangp");
  // Cleared here so that the check further down sees the reload asked for by the apply, not one
  // left from the selection above.
  st().shader_reload_pending = false;
  b().document.passes.erase(b().document.passes.begin());
  preset_builder_mark_changed();
  // The selected preset still has two passes and the document has one, so what is on is not what
  // the builder shows until the apply.
  EXPECT_FALSE(preset_builder_is_on());
  preset_builder_save_and_apply();
  EXPECT_EQ(selected(), kBuiltPresetRef);
  EXPECT_TRUE(st().shader_reload_pending);
  EXPECT_TRUE(st().shader_reload_picked);
  EXPECT_FALSE(b().pending);
  // Applying is not saving: nothing is waiting any more, but the document still differs from its
  // source, so changed stays set.
  EXPECT_TRUE(b().changed);
  EXPECT_EQ(runtime_prefs()->shader_slang_builder_origin, "crt/two.slangp");
  EXPECT_EQ(shader_presets_state()->preset_list.front(), kBuiltPresetRef);
  EXPECT_TRUE(preset_builder_is_on());
  // Reads the written file back with the parser; equality with the document shows that writing and
  // reading lose nothing.
  SlangPreset back;
  ASSERT_TRUE(slang_preset_parse(user() + "/.builder.slangp", back, nullptr));
  EXPECT_EQ(back, b().document);
  // Reopening the built preset stands for its origin, edited.
  preset_builder_open(kBuiltPresetRef);
  EXPECT_EQ(b().source_ref, "crt/two.slangp");
  EXPECT_TRUE(b().changed);
  EXPECT_EQ(shader_preset_display_name(kBuiltPresetRef), "crt/two.slangp, edited (not saved)");
}

TEST_F(ShaderPresets, SaveWritesTheOverridesAndSelectsTheFile) {
  shader_folder_scan();
  shader_preset_select("crt/two.slangp");
  // X overrides a value the preset already has (0.5), and Y is not in it, so the save has to
  // replace one entry and add another.
  runtime_prefs()->shader_param_overrides = {{"X", 0.1f}, {"Y", 2.0f}};
  preset_builder_mark_changed();
  preset_builder_save(preset_builder_clean_name("mine"));
  const std::string path = user() + "/mine.slangp";
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(selected(), "saved:mine.slangp");
  // The values are now in the selected file, so keeping them as overrides would hold them twice.
  EXPECT_TRUE(runtime_prefs()->shader_param_overrides.empty());
  EXPECT_EQ(b().source_ref, "saved:mine.slangp");
  EXPECT_FALSE(b().changed);
  EXPECT_FALSE(b().pending);
  EXPECT_EQ(b().status, "Saved " + path + ".");
  EXPECT_EQ(b().saved_presets, std::vector<std::string>{"saved:mine.slangp"});
  // The file holds the overrides; reading it back gives the document with them.
  SlangPreset expected = b().document;
  // 0.1f has no exact binary form; with nine significant digits, enough to read any float back
  // unchanged, it is written as 0.100000001, while 2 needs just one digit.
  slang_preset_set_param(&expected, "X", "0.100000001");
  slang_preset_set_param(&expected, "Y", "2");
  SlangPreset back;
  ASSERT_TRUE(slang_preset_parse(path, back, nullptr));
  EXPECT_EQ(back, expected);
  EXPECT_EQ(b().document.parameters, (std::vector<SlangKeyValue>{{"X", "0.5"}}));  // own copy unchanged
  // A second save of the same name overwrites and lists it once.
  preset_builder_save("mine");
  EXPECT_EQ(b().saved_presets.size(), 1u);
}

TEST_F(ShaderPresets, SaveOrApplyFailureKeepsEverything) {
  shader_folder_scan();
  shader_preset_select("crt/two.slangp");
  preset_builder_mark_changed();
  // A plain file in the folder's place makes the write fail for whoever runs the test; permission
  // bits would not stop root.
  fs::remove_all(user());
  put(user(), "a file where the folder should be");
  preset_builder_save("mine");
  // rfind with position 0 looks only at the start of the text, so this checks the prefix and
  // leaves the path and reason open.
  EXPECT_EQ(b().status.rfind("could not write ", 0), 0u) << b().status;
  EXPECT_EQ(selected(), "crt/two.slangp");
  EXPECT_TRUE(b().changed);
  preset_builder_save_and_apply();
  EXPECT_EQ(b().status.rfind("could not write ", 0), 0u) << b().status;
  // The edit is still waiting after the failed apply, so it is not lost, and the selection stays
  // on the preset that was running.
  EXPECT_TRUE(b().pending);
  EXPECT_EQ(selected(), "crt/two.slangp");
}

TEST_F(ShaderPresets, AutomaticApplyWaitsForQuietAndIdleWidgets) {
  shader_folder_scan();
  shader_preset_select("crt/two.slangp");
  b().document.passes.pop_back();
  b().last_change_ms = 1000;
  b().changed = b().pending = true;
  int applied = 0;
  // The change is at 1000, so the quiet time is over at 1400, but a widget is active in the steps
  // from 1400 to 1550. The step at 1600 applies and clears pending, so the later steps up to 2000
  // add nothing.
  for (uint64_t t = 1000; t <= 2000; t += 50) applied += preset_builder_auto_apply_step(t, t >= 1400 && t < 1600);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(selected(), kBuiltPresetRef);
  EXPECT_FALSE(b().pending);
  // Only at 400 ms, not at 399; off, nothing.
  b().pending = true;
  b().last_change_ms = 3000;
  EXPECT_FALSE(preset_builder_auto_apply_step(3399, false));
  EXPECT_TRUE(preset_builder_auto_apply_step(3400, false));
  b().pending = true;
  b().auto_apply = false;
  EXPECT_FALSE(preset_builder_auto_apply_step(9000, false));
}

TEST_F(ShaderPresets, AutomaticApplyFiresAtTheFirstIdleFrame) {
  shader_folder_scan();
  shader_preset_select("crt/two.slangp");
  b().last_change_ms = 1000;
  b().changed = b().pending = true;
  EXPECT_FALSE(preset_builder_auto_apply_step(1500, true));  // typing in a field
  // 516 ms after the change and the first idle step: the quiet time runs from the change, not from
  // when the field is let go, so no second wait begins.
  EXPECT_TRUE(preset_builder_auto_apply_step(1516, false));
  EXPECT_FALSE(preset_builder_auto_apply_step(1532, false));  // once
}

// ---- the section, drawn in a Dear ImGui context without a renderer ------------------------------

TEST(SettingsShadersTables, SnappingFormatsAndPopupTexts) {
  struct Snap {
    float value, minimum, step, out;
  };
  // The distance from the minimum is rounded to whole steps, halves upwards: 0.6 at step 0.25 is
  // 2.4 steps, so 2, giving 0.5; 0.25 at step 0.5 is half a step and goes up to 0.5; -0.25 from -1
  // is 1.5 steps, so 2, giving 0. A step of 0 leaves the value alone.
  const Snap snaps[] = {{0.6f, 0.0f, 0.25f, 0.5f}, {0.75f, 0.0f, 0.5f, 1.0f}, {0.25f, 0.0f, 0.5f, 0.5f},
                        {-0.25f, -1.0f, 0.5f, 0.0f}, {0.3f, 0.0f, 0.0f, 0.3f}, {3.4f, 1.0f, 1.0f, 3.0f}};
  for (const Snap& c : snaps) EXPECT_FLOAT_EQ(shader_param_snap(c.value, c.minimum, c.step), c.out) << c.value;
  // The step decides the decimals: whole steps need none, 0.5 one, 0.05 two, and 0.001 three, so
  // neighbouring values do not look the same. A step of 0 takes three.
  const std::pair<float, const char*> formats[] = {{1.0f, "%.0f"}, {5.0f, "%.0f"}, {0.5f, "%.1f"}, {0.1f, "%.1f"},
                                                   {0.05f, "%.2f"}, {0.01f, "%.2f"}, {0.001f, "%.3f"}, {0.0f, "%.3f"}};
  for (const auto& [step, format] : formats) EXPECT_STREQ(shader_param_format(step), format) << step;
  char title[96], question[96];
  settings_shaders_delete_texts(1, "Saved: mine", title, sizeof title, question, sizeof question);
  EXPECT_STREQ(title, "Delete this preset?###slang_delete");
  EXPECT_STREQ(question, "Delete Saved: mine?");
  // The two titles differ but end in the same "###" part, so both name one popup. For several
  // presets the question gives the count, and the name may be empty.
  settings_shaders_delete_texts(3, "", title, sizeof title, question, sizeof question);
  EXPECT_STREQ(title, "Delete your presets?###slang_delete");
  EXPECT_STREQ(question, "Delete all 3 presets you saved?");
}

// Adds a Dear ImGui context to the preset fixture and draws the section in a window of its own.
// Nothing is rendered: the tests read the recorded layout and labels after each frame.
class SettingsShaders : public ShaderPresets {
 protected:
  static constexpr int kEscape = 27;
  void SetUp() override {
    ShaderPresets::SetUp();
    settings_shaders_reset();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keeps Dear ImGui from writing its settings file into the working directory.
    io.IniFilename = nullptr;
    io.KeyMap[ImGuiKey_Escape] = kEscape;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    // Builds the font atlas, which has to exist before the first NewFrame; the pixels themselves
    // are not used.
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    st().settings_window_shaders = false;
    st().pad_pressed = 0;
  }
  void TearDown() override {
    ImGui::DestroyContext();
    settings_shaders_reset();
    st().settings_window_shaders = false;
    ShaderPresets::TearDown();
  }
  // One frame of a window whose scrolling child holds text, the section and
  // more text, as the Settings window has its other sections around it.
  void frame(bool escape = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60;
    // Set anew in every frame, so frame(true) followed by frame() is a press and a release.
    io.KeysDown[kEscape] = escape;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
    static char field[32] = "";
    ImGui::InputText("##other_field", field, sizeof field);  // a field of another section
    // Taken right after the field, because these calls describe the last item submitted. click()
    // can then hit the field whatever the font size is.
    field_centre_ = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                           (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    ImGui::BeginChild("scroll", ImVec2(0, 0));
    // Enough lines to push the section's header below the 600 pixel view, so that bringing it to
    // the top takes real scrolling.
    for (int i = 0; i < 40; ++i) ImGui::Text("above %d", i);
    settings_shaders_section();
    // The child can scroll no further than its content reaches; without these lines a closed or
    // short section could not get its header to the top.
    for (int i = 0; i < 80; ++i) ImGui::Text("below %d", i);
    ImGui::EndChild();
    ImGui::End();
    ImGui::Render();
  }
  bool drew(const char* label) { return settings_shaders_drew(label); }
  // A click: pressed in one frame, released in the next.
  void click(ImVec2 at) {
    ImGuiIO& io = ImGui::GetIO();
    // The position stays the same for both frames and afterwards, so the release falls on the item
    // that was pressed.
    io.MousePos = at;
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  }
  // Static, because FrontendClock takes plain functions; the time therefore lives in a static
  // member that a test moves by hand, in microseconds.
  static uint64_t now_us() { return g_test_now_us; }
  static int hz() { return 60; }
  static inline uint64_t g_test_now_us = 0;
  ImVec2 field_centre_{0, 0};
};

TEST_F(SettingsShaders, MenuRequestOpensTheSectionWithItsHeaderAtTheTop) {
  frame();
  const SettingsShadersLayout& l = settings_shaders_layout();
  ASSERT_TRUE(l.drawn);
  EXPECT_FALSE(l.open);  // closed by default
  EXPECT_GT(l.header_y - l.view_top, 300.0f);
  st().settings_window_shaders = true;
  // Several frames, because Dear ImGui applies a scroll request at the start of a later frame, not
  // in the one that makes it. The request flag has to be cleared by then, or the view would be
  // pulled back each frame.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(st().settings_window_shaders);
  EXPECT_TRUE(l.open);
  EXPECT_GE(l.header_y, l.view_top);
  // The header may sit up to the gap below the top of the view, with one pixel left for rounding.
  EXPECT_LE(l.header_y - l.view_top, l.top_gap + 1.0f);
  EXPECT_GE(l.top_gap, ImGui::GetStyle().ItemSpacing.y);
  EXPECT_TRUE(drew("Rescan Folder"));
}

TEST_F(SettingsShaders, ButtonsFollowTheSelection) {
  put(user() + "/mine.slangp", "shaders = 0\n");
  st().settings_window_shaders = true;
  frame();
  // With nothing selected there is nothing to edit, reload, turn off or delete; rescanning and
  // deleting all saved presets do not depend on the selection.
  for (const char* b : {"Edit Preset", "Reload", "Turn Off", "Delete Preset"}) EXPECT_FALSE(drew(b)) << b;
  EXPECT_TRUE(drew("Rescan Folder"));
  EXPECT_TRUE(drew("Delete All My Presets"));
  // The scan saw mine.slangp on the first showing.
  EXPECT_EQ(b().saved_presets, std::vector<std::string>{"saved:mine.slangp"});

  selected() = "saved:mine.slangp";
  frame();
  for (const char* b : {"Edit Preset", "Reload", "Turn Off", "Delete Preset", "Delete All My Presets"})
    EXPECT_TRUE(drew(b)) << b;
  // The built preset can be turned off but not deleted here, and neither can a preset of the
  // shader folder below; the button is for the user's saved files.
  selected() = kBuiltPresetRef;
  frame();
  EXPECT_TRUE(drew("Turn Off"));
  EXPECT_FALSE(drew("Delete Preset"));
  selected() = "crt/two.slangp";
  frame();
  EXPECT_FALSE(drew("Delete Preset"));

  // Without a usable runtime: only the reason and the hint.
  g_available = false;
  frame();
  EXPECT_TRUE(settings_shaders_layout().open);
  EXPECT_EQ(settings_shaders_layout().button_count, 0);
}

TEST_F(SettingsShaders, UnsafeSavedReferenceIsNeitherLoadedNorOfferedForDeletion) {
  put(dir_.path() + "/victim", "precious");
  st().shader_running_ref = "";
  selected() = "saved:../victim";  // as runtime_prefs.ini may hold it
  st().shader_reload_pending = true;
  shader_preset_update();
  EXPECT_NE(std::string(shader_notice()).find("saved:../victim does not name a preset"), std::string::npos)
      << shader_notice();
  // Set again so that the drawing check starts from this reference, whatever the update above did
  // with the selection.
  selected() = "saved:../victim";
  st().settings_window_shaders = true;
  frame();
  EXPECT_TRUE(drew("Turn Off"));
  EXPECT_FALSE(drew("Delete Preset"));
  EXPECT_EQ(slurp(dir_.path() + "/victim"), "precious");
}

TEST_F(SettingsShaders, AutomaticApplyWaitsForQuietAndNoFieldBeingEdited) {
  const FrontendClock clock{now_us, hz};
  frontend_set_clock(&clock);
  // 1,000,000 microseconds are the 1000 ms at which the edit below is marked.
  g_test_now_us = 1000000;
  shader_folder_scan();
  shader_preset_select("crt/two.slangp");
  st().shader_reload_pending = false;
  st().settings_window_shaders = true;
  b().open_request = true;
  frame();
  frame();
  b().document.passes.pop_back();
  preset_builder_mark_changed();  // at 1000 ms
  click(field_centre_);           // the other field is now being edited
  ASSERT_TRUE(ImGui::IsAnyItemActive());
  // 600 ms after the edit, so only the active field can hold the apply back.
  g_test_now_us = 1600000;
  frame();
  frame();
  EXPECT_EQ(selected(), "crt/two.slangp");  // quiet long enough, but a field is active
  EXPECT_TRUE(b().pending);
  click(ImVec2(790, 590));  // elsewhere: the field lets go
  ASSERT_FALSE(ImGui::IsAnyItemActive());
  // The clock has not moved since, so the apply came within the two frames of the click, as soon
  // as no item was active.
  EXPECT_EQ(selected(), kBuiltPresetRef);
  EXPECT_FALSE(b().pending);
  EXPECT_TRUE(fs::exists(user() + "/.builder.slangp"));
  // Once: removing the file shows whether it is written again.
  fs::remove(user() + "/.builder.slangp");
  g_test_now_us = 3000000;
  frame();
  frame();
  EXPECT_FALSE(fs::exists(user() + "/.builder.slangp"));

  // A new edit is applied only 400 ms after it.
  b().document.passes.clear();
  preset_builder_mark_changed();  // at 3000 ms; no passes: nothing to apply
  // Goes in after the mark, so the quiet time still runs from 3000 ms: at 3399 it is 399 ms and
  // nothing happens, at 3400 the apply is due and has a pass to write.
  slang_preset_insert_passes(&b().document, SlangPreset{{SlangPass{folder() + "/crt/a.slang", {}}}, {}, {}}, false);
  g_test_now_us = 3399000;
  frame();
  EXPECT_TRUE(b().pending);
  g_test_now_us = 3400000;
  frame();
  EXPECT_FALSE(b().pending);
  EXPECT_TRUE(fs::exists(user() + "/.builder.slangp"));
  // The clock moved by hand must not stay in place for other tests.
  frontend_set_clock(nullptr);
}

TEST_F(SettingsShaders, EscapeInTheDeletePopupDeletesNothing) {
  put(user() + "/mine.slangp", "shaders = 0\n");
  selected() = "saved:mine.slangp";
  st().settings_window_shaders = true;
  frame();
  ASSERT_TRUE(drew("Delete Preset"));
  shader_presets_state()->preset_delete_queue = {"saved:mine.slangp"};  // what the button does
  frame();
  frame();
  EXPECT_TRUE(drew("Delete"));
  EXPECT_TRUE(drew("Cancel"));
  // Escape has to empty the queue and not just close the popup: the filled queue is what brought
  // the popup up, and it lists what would be deleted.
  frame(true);
  EXPECT_TRUE(shader_presets_state()->preset_delete_queue.empty());
  frame();
  frame();
  EXPECT_FALSE(drew("Delete"));
  EXPECT_TRUE(fs::exists(user() + "/mine.slangp"));
  EXPECT_EQ(selected(), "saved:mine.slangp");
  // Cancelling is not reported as a deletion of 0 presets; the message stays empty.
  EXPECT_TRUE(st().shader_status_message.empty());
}

}  // namespace
