// Opens a hidden GL ES window, draws one Dear ImGui frame with a window of a
// known colour through the shared ImGui layer, reads the pixels back and
// prints what the test checks as key=value lines.
#include <SDL.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstring>

#include "platform/imgui_compat.h"
#include "platform/process.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl.h"

int main() {
  SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::printf("error=%s\n", SDL_GetError());
    return 2;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_Window* win = SDL_CreateWindow("imgui layer", 0, 0, 160, 120, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext ctx = win ? SDL_GL_CreateContext(win) : nullptr;
  if (!ctx) {
    std::printf("error=%s\n", SDL_GetError());
    return 2;
  }
  process_keep_libraries_loaded();  // the GL driver's leftovers stay nameable at exit
  std::printf("gl_version=%s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  std::printf("check=%d\n", tvx_imgui::check_version() ? 1 : 0);
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  const bool sdl_ok = ImGui_ImplSDL2_InitForOpenGL(win, ctx);
  const bool gl_ok = ImGui_ImplOpenGL3_Init("#version 100");
  std::printf("backends=%d\n", sdl_ok && gl_ok ? 1 : 0);
  ImGui::GetStyle().Colors[ImGuiCol_WindowBg] = ImVec4(1.0f, 0.0f, 0.0f, 1.0f);
  ImGui::GetStyle().Colors[ImGuiCol_NavCursor] = ImVec4(0.0f, 0.0f, 1.0f, 1.0f);
  for (int frame = 0; frame < 2; ++frame) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(40, 30));
    ImGui::SetNextWindowSize(ImVec2(80, 60));
    ImGui::Begin("red", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::End();
    ImGui::Render();
    glViewport(0, 0, 160, 120);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  }
  unsigned char inside[4] = {}, outside[4] = {};
  // GL rows count from the bottom: (80, 60) is the window's middle, (5, 5) a corner.
  glReadPixels(80, 60, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
  glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
  std::printf("inside=%d,%d,%d\n", inside[0], inside[1], inside[2]);
  std::printf("outside=%d,%d,%d\n", outside[0], outside[1], outside[2]);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(ctx);
  SDL_DestroyWindow(win);
  SDL_Quit();
  return 0;
}
