// Builds the launcher's fonts in a real window with fonts_build and draws one
// line of text (Latin, Japanese, a symbol) through emoji_replace_text (a
// face, a red heart with FE0F, a flag and a family joined by ZWJ) in grey,
// then writes a screenshot and prints key=value lines: the backend, the
// glyphs, the line's logical place and size, and the rasterisations after the
// drawing, after a scale change and after a font-size change.
//   emoji_probe <shot.png>
// Environment: QEL_FORCE_SCALE as for the launcher.
#include <GLES2/gl2.h>

#include <cstdio>
#include <string>

#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl.h"
#include "launcher/launcher_emoji.h"
#include "launcher/launcher_fonts.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_script.h"
#include "launcher/launcher_theme.h"
#include "platform/imgui_compat.h"

namespace {

void read_pixels(void*, int w, int h, uint8_t* dst) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, dst);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: emoji_probe <shot.png>\n");
    return 2;
  }
  LauncherWindow w{};
  if (!platform_open(&w, "emoji probe", 480, 160)) return 1;
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  ImGui_ImplSDL2_InitForOpenGL(w.window, w.context);
  ImGui_ImplOpenGL3_Init("#version 100");

  LauncherTheme theme = launcher_theme_default();
  std::string fonts[4];
  for (int i = 0; i < 4; ++i) fonts[i] = asset_path(kLauncherFontFiles[i]);
  auto build = [&](float scale) {
    fonts_build(&theme, scale, fonts[0].c_str(), fonts[1].c_str(), fonts[2].c_str(), fonts[3].c_str());
  };
  build(w.ui_scale);

  const std::string line = "Hi \xE6\x97\xA5\xE6\x9C\xAC \xE2\x98\x85 \xF0\x9F\x98\x80 \xE2\x9D\xA4\xEF\xB8\x8F \xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 "
                           "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 ok";
  ImVec2 item_min, item_size;
  for (int frame = 0; frame < 4; ++frame) {
    // New glyphs became ready while drawing: rebuild before the next frame, as the launcher does.
    if (emoji_dirty()) build(w.ui_scale);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    io.DisplaySize = ImVec2(float(w.logical_w), float(w.logical_h));
    io.DisplayFramebufferScale = ImVec2(w.ui_scale, w.ui_scale);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##probe", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    ImGui::SetCursorPos(ImVec2(20, 60));
    char shown[256];
    emoji_replace_text(line.c_str(), shown, sizeof shown);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.5f, 0.5f, 0.5f, 1.0f));
    ImGui::TextUnformatted(shown);
    ImGui::PopStyleColor();
    item_min = ImGui::GetItemRectMin();
    item_size = ImGui::GetItemRectSize();
    ImGui::End();
    ImGui::Render();
    glViewport(0, 0, w.drawable_w, w.drawable_h);
    glClearColor(theme.bg.r, theme.bg.g, theme.bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (frame == 3 && !debug_screenshot(argv[1], w.drawable_w, w.drawable_h, read_pixels, nullptr)) return 1;
    platform_swap(&w);
  }
  const int64_t after_draw = emoji_rasterize_count();
  build(w.ui_scale * 2.0f);
  const int64_t after_scale = emoji_rasterize_count();
  theme.font_size = 24;
  build(w.ui_scale);
  const int64_t after_size = emoji_rasterize_count();

  int ready = 0;
  for (int i = 0; i < emoji_glyph_count(); ++i) ready += emoji_glyph_at(i)->ready;
  std::printf("backend=%s\n", emoji_backend_name());
  std::printf("scale=%g\n", double(w.ui_scale));
  std::printf("glyphs=%d\nready=%d\n", emoji_glyph_count(), ready);
  std::printf("line_x=%g\nline_y=%g\nline_w=%g\nline_h=%g\n", double(item_min.x), double(item_min.y),
              double(item_size.x), double(item_size.y));
  std::printf("raster_after_draw=%lld\nraster_after_scale=%lld\nraster_after_size=%lld\n", (long long)after_draw,
              (long long)after_scale, (long long)after_size);

  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  platform_close(&w);
  return 0;
}
