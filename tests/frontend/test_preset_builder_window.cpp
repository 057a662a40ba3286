// The preset builder inside the frontend on a real GL ES window under a
// private Xvfb server: the fixture CRT preset is selected and test-run,
// opened in the builder, its scanline pass removed and the chain applied
// through the built preset (test-run in its turn); the window shots before
// and after show the scanlines go. Then the chain is saved under a name with
// a parameter changed, and the saved file reads back as that document;
// deleting it moves it to the Trash and the picture is plain again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "platform/process.h"
#include "platform/slang_preset.h"
#include "tests/host/host_test_util.h"
#include "tests/support/xvfb_suite.h"

namespace {

using host_test::slurp;
using host_test::TempDir;

const std::string kProbe = std::string(TVX_TEST_PROGS_DIR) + "/builder_probe";
const std::string kRuntime = std::filesystem::path(TVX_PROGRAM_PATH).parent_path().string() + "/librashader.so";
const std::string kPresetSource = std::string(TVX_TEST_SOURCE_DIR) + "/../assets/shaders/crt";

std::string value_of(const std::string& text, const std::string& key) {
  const std::regex re("(^|\n)" + key + "=([^\n]*)");
  std::smatch m;
  return std::regex_search(text, m, re) ? m[2].str() : "";
}

struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  bool load(const std::string& path) {
    int n = 0;
    unsigned char* p = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!p) return false;
    rgb.assign(p, p + size_t(w) * h * 3);
    stbi_image_free(p);
    return true;
  }
  // Pixels of row y that are neither of the frame's two colours.
  int off_colours(int y) const {
    int n = 0;
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
      const bool dark = p[0] == 0x20 && p[1] == 0x20 && p[2] == 0x20;
      const bool light = p[0] == 0xC0 && p[1] == 0xC0 && p[2] == 0xC0;
      if (!dark && !light) ++n;
    }
    return n;
  }
  int row_sum(int y, int x0, int x1) const {
    int sum = 0;
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) sum += rgb[(size_t(y) * w + x) * 3 + c];
    return sum;
  }
};

// Picture rows 100..107 at window scale 3, in the light part of the frame:
// how many have their first window row clearly darker than their centre.
int scanlined_rows(const Shot& s) {
  int n = 0;
  for (int row = 100; row < 108; ++row) {
    const int top = s.row_sum(row * 3, 600, 660), centre = s.row_sum(row * 3 + 1, 600, 660);
    if (top * 10 < centre * 9) ++n;
  }
  return n;
}

class PresetBuilderWindow : public tvx_test::XvfbSuite {
 protected:
  void SetUp() override {
    XvfbSuite::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories(dir_.path() + "/shaders");
    std::filesystem::copy(kPresetSource, dir_.path() + "/shaders/crt", std::filesystem::copy_options::recursive);
  }
  TempDir dir_;
};

TEST_F(PresetBuilderWindow, RemoveAPassApplyThenSaveUnderAName) {
  const std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy",
                                        "TRALVEN_HIDDEN_WINDOW=1",
                                        "TRALVEN_STATE_DIR=" + dir_.path() + "/",
                                        "TRALVEN_SHADER_DIR=" + dir_.path() + "/shaders",
                                        "TVX_TEST_LIBRASHADER=" + kRuntime,
                                        "XDG_DATA_HOME=" + dir_.path() + "/data",
                                        "DISPLAY=:" + std::to_string(display_)};
  const pid_t pid = tvx_test::spawn_clean(kProbe, {"crt/crt-lines.slangp", dir_.path(), "1"}, env,
                                          dir_.file("probe.out"), dir_.file("probe.err"));
  ASSERT_GT(pid, 0);
  ASSERT_EQ(process_wait(pid, 400000), 0) << slurp(dir_.file("probe.err"));
  const std::string out = slurp(dir_.file("probe.out"));
  SCOPED_TRACE(out + slurp(dir_.file("probe.err")));
  ASSERT_EQ(value_of(out, "runtime"), "1");
  EXPECT_EQ(value_of(out, "loaded"), "1");
  EXPECT_EQ(value_of(out, "verdict"), "1");  // passed its test run
  // The Settings window opened on the section: its header at the top of the
  // scrolling view (the gap Dear ImGui leaves above an item scrolled to the
  // top: the view's padding or one item spacing) and the parameters listed.
  EXPECT_EQ(value_of(out, "section_drawn"), "1");
  EXPECT_EQ(value_of(out, "section_open"), "1");
  const double below_top = std::atof(value_of(out, "header_below_top").c_str());
  EXPECT_GE(below_top, 0.0);
  EXPECT_LE(below_top, std::atof(value_of(out, "top_gap").c_str()) + 1.0);
  EXPECT_LE(below_top, 40.0);
  EXPECT_EQ(value_of(out, "listed_params"), "6");  // "Parameters (6)"
  EXPECT_EQ(value_of(out, "builder_source"), "crt/crt-lines.slangp");
  EXPECT_EQ(value_of(out, "builder_passes"), "3");
  EXPECT_EQ(value_of(out, "selected"), "saved:.builder.slangp");
  EXPECT_EQ(value_of(out, "built_exists"), "1");
  EXPECT_EQ(value_of(out, "built_loaded"), "1");
  EXPECT_EQ(value_of(out, "built_verdict"), "1");
  EXPECT_EQ(value_of(out, "built_on"), "1");

  Shot before, after;
  ASSERT_TRUE(before.load(dir_.file("before.png")));
  ASSERT_TRUE(after.load(dir_.file("after.png")));
  ASSERT_EQ(before.w, 960);
  EXPECT_EQ(scanlined_rows(before), 8);
  EXPECT_EQ(scanlined_rows(after), 0);  // the scanline pass is gone, the rest still runs

  // The saved file: the built chain with the changed parameter.
  EXPECT_EQ(value_of(out, "saved_selected"), "saved:mine.slangp");
  EXPECT_EQ(value_of(out, "saved_loaded"), "1");
  const std::string mine = dir_.path() + "/shader_presets/mine.slangp";
  EXPECT_EQ(value_of(out, "status"), "Saved " + mine + ".");
  SlangPreset built, saved;
  std::string error;
  ASSERT_TRUE(slang_preset_parse(dir_.path() + "/shader_presets/.builder.slangp", built, &error)) << error;
  ASSERT_TRUE(slang_preset_parse(mine + ".copy", saved, &error)) << error;
  ASSERT_EQ(value_of(out, "params"), "6");
  const std::string param = value_of(out, "param");
  ASSERT_FALSE(param.empty());
  slang_preset_set_param(&built, param, value_of(out, "param_value"));
  EXPECT_EQ(saved, built);
  EXPECT_EQ(built.passes.size(), 2u);

  // Deleted: in the Trash with its record, its verdict gone, shaders off.
  const std::string verdict_key = "mine.slangp";
  EXPECT_EQ(value_of(out, "saved_verdict"), "1");
  EXPECT_EQ(value_of(out, "deleted"), "Deleted 1 preset (in the Trash).");
  EXPECT_FALSE(std::filesystem::exists(mine));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/data/Trash/files/mine.slangp"));
  const std::string info = slurp(dir_.path() + "/data/Trash/info/mine.slangp.trashinfo");
  EXPECT_NE(info.find("Path=" + mine), std::string::npos) << info;
  const std::string verdicts = slurp(dir_.path() + "/librashader_probe.txt");
  EXPECT_EQ(verdicts.find(verdict_key), std::string::npos) << verdicts;
  EXPECT_NE(verdicts.find("crt/crt-lines.slangp"), std::string::npos) << verdicts;
  EXPECT_EQ(value_of(out, "off_selected"), "");
  EXPECT_EQ(value_of(out, "off_loaded"), "1");
  EXPECT_EQ(value_of(out, "chain_active"), "0");
  Shot plain;
  ASSERT_TRUE(plain.load(dir_.file("plain.png")));
  for (int y : {0, 150, 301, 671}) EXPECT_EQ(plain.off_colours(y), 0) << "row " << y;
  EXPECT_GT(after.off_colours(301), 0);  // the chain left its mark before
}

}  // namespace
