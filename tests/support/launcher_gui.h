// A headless Dear ImGui for the launcher's page tests: a context with a
// built font atlas, the launcher's theme and spacing, frames without a
// renderer, and mouse input written into io. Layout is checked on the child
// windows' rectangles.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "platform/imgui_compat.h"

namespace tvx_test {

// A current context of the launcher's 1100 x 880 layout with its font atlas
// built; the caller destroys it.
inline void launcher_imgui_context() {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1100, 880);
  io.DeltaTime = 1.0f / 60.0f;
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
}

class LauncherGui : public testing::Test {
 protected:
  void SetUp() override {
    launcher_imgui_context();
    theme_ = launcher_theme_for_key("tralven");
    ImGuiStyle& st = ImGui::GetStyle();
    st.WindowPadding = ImVec2(theme_.space_l, theme_.space_l);
    st.ItemSpacing = ImVec2(theme_.space_m, theme_.space_s);
    st.FramePadding = ImVec2(theme_.space_m, theme_.space_s);
  }
  void TearDown() override {
    widget_row_log(nullptr);
    ImGui::DestroyContext();
  }

  // One frame: a full-display window with no padding holding a child of
  // the given size, in which body draws.
  void frame(const std::function<void()>& body, ImVec2 size = ImVec2(1100, 880)) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("##root", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
    ImGui::PopStyleVar();
    ImGui::BeginChild("host", size, false);
    body();
    ImGui::EndChild();
    ImGui::End();
    ImGui::Render();
  }

  // A click: pressed on one frame, released on the next.
  void click(ImVec2 at, const std::function<void()>& body, ImVec2 size = ImVec2(1100, 880)) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    frame(body, size);  // hover
    io.MouseDown[0] = true;
    frame(body, size);
    io.MouseDown[0] = false;
    frame(body, size);
  }

  // The child window whose own name (after the parent's "/") starts with id.
  static ImGuiWindow* child(const char* id) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const std::string want = std::string("/") + id + "_";
    for (ImGuiWindow* w : g.Windows) {
      const std::string name = w->Name;
      const size_t slash = name.rfind('/');
      if (slash != std::string::npos && name.compare(slash, want.size(), want) == 0 && w->Active) return w;
    }
    return nullptr;
  }

  LauncherTheme theme_{};
};

}  // namespace tvx_test
