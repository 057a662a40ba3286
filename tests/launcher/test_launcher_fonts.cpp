// fonts_build without a window: the font set from the files beside the test
// programs, damaged font files left out, and the theme on the style.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "launcher/launcher_fonts.h"
#include "launcher/launcher_theme.h"
#include "platform/imgui_compat.h"
#include "tests/support/text_files.h"

namespace {

// Builds the launcher's font set with fonts_build, with no window, and checks what it leaves in
// ImGui's font atlas, global scale and style. Each test runs in an ImGui context of its own, which
// must exist before the first build because the results are read back through GetIO() and
// GetStyle(). The tests vary the main font, the Japanese font and the density, while the last two
// font files stay the same. Damaged files are written to a temporary directory that goes away with
// the fixture.
const std::string kFonts = std::string(TVX_TEST_PROGS_DIR) + "/";

class Fonts : public testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    theme_ = launcher_theme_for_key("tr");
    // The order of kLauncherFontFiles matters here: entry 0 serves as the main font, 1 as the
    // Japanese one, and 2 and 3 go to the last two parameters of fonts_build.
    for (int i = 0; i < 4; ++i) paths_[i] = kFonts + kLauncherFontFiles[i];
    char tmpl[] = "/tmp/tvx_fonts_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    ImGui::DestroyContext();
    const std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
  }
  // May be called repeatedly in one context; the checks read Fonts[0] and ConfigData[0], so they
  // rely on each build replacing the previous set.
  void build(const std::string& main, const std::string& japanese, float density = 1.0f) {
    fonts_build(&theme_, density, main.c_str(), japanese.c_str(), paths_[2].c_str(), paths_[3].c_str());
  }
  // The lookup without fallback returns null for a missing glyph; plain FindGlyph would hand back
  // the substitute glyph and hide the gap.
  static bool has_glyph(unsigned c) {
    return ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(ImWchar(c)) != nullptr;
  }
  // ConfigData[0] describes the first font source added. ImGui names its embedded font
  // "ProggyClean...", and rfind with position 0 matches only at the start of the name.
  static bool built_in() { return std::string(ImGui::GetIO().Fonts->ConfigData[0].Name).rfind("ProggyClean", 0) == 0; }

  LauncherTheme theme_{};
  std::string paths_[4];
  std::string dir_;
};

TEST_F(Fonts, TheFontSetFromTheFilesBesideTheProgram) {
  build(paths_[0], paths_[1]);
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ASSERT_EQ(atlas->Fonts.Size, 1);  // the others are merged into the main font
  EXPECT_FALSE(built_in());
  EXPECT_TRUE(has_glyph('A'));
  EXPECT_TRUE(has_glyph(0xE9));    // Latin-1
  EXPECT_TRUE(has_glyph(0x2014));  // em dash
  EXPECT_TRUE(has_glyph(0x65E5));  // Japanese
  EXPECT_TRUE(has_glyph(0x2605));  // symbols
  EXPECT_FALSE(has_glyph(0x0416));  // Cyrillic is in none of the ranges
  EXPECT_TRUE(atlas->IsBuilt());
  EXPECT_FLOAT_EQ(atlas->Fonts[0]->FontSize, 18.0f);
}

TEST_F(Fonts, DensityRasterisesLargerAndDrawsSmaller) {
  // The theme's 18 pixels times density 2 give a 36 pixel raster, and the global scale of 0.5
  // brings the drawn size back to 18.
  build(paths_[0], "", 2.0f);
  EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, 36.0f);
  EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 0.5f);
  build(paths_[0], "", 0.0f);  // no density counts as 1
  EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, 18.0f);
  EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f);
}

TEST_F(Fonts, DamagedFontFilesAreLeftOut) {
  const std::string lato = slurp(paths_[0]);
  // Stops here if the font could not be read, since the next steps write to byte 20 and cut at
  // byte 400.
  ASSERT_GT(lato.size(), 1000u);
  std::string beyond = lato;
  // A table record starts after the 12 byte header and holds its offset at byte 8, high byte
  // first. Setting byte 20 to 0x7F makes the offset at least 0x7F000000, about 2.1 billion.
  beyond[12 + 8] = '\x7F';  // the first table's offset far past the end
  struct Case {
    const char* name;
    // A std::string can hold NUL bytes, but the collection header needs its explicit length of 12
    // or it would end after "ttcf".
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "not a font at all, only words"},
      {"cut after the directory", lato.substr(0, 400)},
      {"table past the end", beyond},
      {"collection without faces", std::string("ttcf\0\1\0\0\0\0\0\0", 12)},
  };
  for (const Case& c : cases) {
    const std::string path = dir_ + "/bad.ttf";
    put(path, c.bytes);
    // As the main font: the built-in one takes its place.
    build(path, "");
    EXPECT_TRUE(built_in()) << c.name;
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt()) << c.name;
    // As the Japanese font: skipped, the rest as usual.
    build(paths_[0], path);
    EXPECT_FALSE(built_in()) << c.name;
    // The missing kanji shows that the damaged file was dropped, and the star below that the other
    // fonts still merged.
    EXPECT_FALSE(has_glyph(0x65E5)) << c.name;
    EXPECT_TRUE(has_glyph(0x2605)) << c.name;
  }
  build(dir_ + "/missing.ttf", dir_ + "/missing.ttf");
  EXPECT_TRUE(built_in());
}

TEST_F(Fonts, TheThemeOnTheStyle) {
  // Neither this colour nor Alpha is taken from the theme, so their return to the defaults shows
  // that the build resets the whole style instead of only overwriting some fields.
  ImGui::GetStyle().Colors[ImGuiCol_PlotLines] = ImVec4(1, 0, 1, 1);  // gone after the build
  ImGui::GetStyle().Alpha = 0.5f;
  build(paths_[0], "");
  const ImGuiStyle& st = ImGui::GetStyle();
  auto is = [](const ImVec4& v, const LauncherColor& c) { return v.x == c.r && v.y == c.g && v.z == c.b && v.w == c.a; };
  struct Case {
    ImGuiCol col;
    const LauncherColor* want;
  } cases[] = {
      {ImGuiCol_Text, &theme_.text},           {ImGuiCol_TextDisabled, &theme_.text_dim},
      {ImGuiCol_WindowBg, &theme_.bg},         {ImGuiCol_ChildBg, &theme_.panel},
      {ImGuiCol_PopupBg, &theme_.panel},       {ImGuiCol_ScrollbarBg, &theme_.panel},
      {ImGuiCol_FrameBg, &theme_.control},     {ImGuiCol_Button, &theme_.control},
      {ImGuiCol_FrameBgHovered, &theme_.control_hover}, {ImGuiCol_FrameBgActive, &theme_.control_hover},
      {ImGuiCol_ButtonHovered, &theme_.control_hover},  {ImGuiCol_Header, &theme_.control_hover},
      {ImGuiCol_HeaderHovered, &theme_.control_hover},  {ImGuiCol_ScrollbarGrabHovered, &theme_.control_hover},
      {ImGuiCol_Border, &theme_.border},       {ImGuiCol_Separator, &theme_.border},
      {ImGuiCol_ScrollbarGrab, &theme_.border}, {ImGuiCol_CheckMark, &theme_.accent},
      {ImGuiCol_ButtonActive, &theme_.accent}, {ImGuiCol_HeaderActive, &theme_.accent},
      {ImGuiCol_NavHighlight, &theme_.nav_cursor},
  };
  for (const Case& c : cases) EXPECT_TRUE(is(st.Colors[c.col], *c.want)) << ImGui::GetStyleColorName(c.col);
  // A separate style filled with ImGui's dark preset is the reference for colours the theme does
  // not set.
  ImGuiStyle dark;
  ImGui::StyleColorsDark(&dark);
  EXPECT_EQ(st.Colors[ImGuiCol_PlotLines].x, dark.Colors[ImGuiCol_PlotLines].x);
  EXPECT_EQ(st.Colors[ImGuiCol_PlotLines].y, dark.Colors[ImGuiCol_PlotLines].y);
  EXPECT_EQ(st.Alpha, 1.0f);
  EXPECT_EQ(st.WindowRounding, theme_.radius_l);
  EXPECT_EQ(st.ChildRounding, theme_.radius_l);
  EXPECT_EQ(st.FrameRounding, theme_.radius_s);
  EXPECT_EQ(st.GrabRounding, theme_.radius_s);
  EXPECT_EQ(st.WindowPadding.x, theme_.space_l);
  EXPECT_EQ(st.FramePadding.x, theme_.space_m);
  EXPECT_EQ(st.FramePadding.y, theme_.space_s);
  EXPECT_EQ(st.ItemSpacing.x, theme_.space_m);
  EXPECT_EQ(st.ItemSpacing.y, theme_.space_s);
  EXPECT_EQ(st.ChildBorderSize, 1.0f);
  EXPECT_EQ(st.FrameBorderSize, 1.0f);
}

}  // namespace
