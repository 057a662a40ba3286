// A Dear ImGui context without a renderer for the netplay mode, sign-in,
// host and room dialogs: the font atlas built, mouse and keys fed frame by
// frame, the netplay clock stepped by hand, and the dialogs' trace of what
// they drew (texts, buttons and fields with their rectangles and disabled
// state) to find and click items. The model is built with a FakeNetplay
// table and a working directory of its own, so files the dialogs write land
// in a temporary folder.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/netplay/netplay_ui.h"
#include "tests/support/fake_netplay.h"

namespace tvx_test {

inline double g_netplay_test_clock = 0.0;
inline double netplay_test_clock() { return g_netplay_test_clock; }

class NetplayDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tvx_np_dlg_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1100, 800);
    io.DeltaTime = 1.0f / 60.0f;
    io.KeyMap[ImGuiKey_Enter] = 13;
    io.KeyMap[ImGuiKey_Backspace] = 8;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    theme_ = launcher_theme_for_key("tralven");
    g_netplay_test_clock = 100.0;
    netplay_ui_set_clock(&netplay_test_clock);
    netplay_ui_trace(&trace_);
  }
  void TearDown() override {
    netplay_ui_trace(nullptr);
    netplay_ui_set_clock(nullptr);
    ImGui::DestroyContext();
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
  }

  void build(int player_count = 2, int browse_mode = 1) {
    ProductDescriptor d{};
    d.netplay_enabled = 1;
    d.netplay_api = fake_.table();
    d.player_count = player_count;
    d.mods_api = mods_api_;
    LauncherSettings s{};
    std::snprintf(s.player_name, sizeof s.player_name, "%s", stored_name_.c_str());
    m_ = std::make_unique<LauncherModel>();
    launcher_model_build(m_.get(), &s, &d, nullptr);
    m_->netplay.browse_mode = browse_mode;
  }

  // One frame: `body_` inside a full-size window (the page), then
  // `dialogs_` outside it (the modal sequence). The trace holds this frame.
  void frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse_;
    io.MouseDown[0] = down_;
    trace_.items.clear();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##root", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
    if (body_) body_();
    ImGui::End();
    if (dialogs_) dialogs_();
    ImGui::Render();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Clicks the centre of the traced item `text` (it must be on the current
  // frame); false when it is not there.
  bool click(const std::string& text) {
    const NetplayUiItem* it = trace_.find(text);
    if (!it) return false;
    mouse_ = ImVec2((it->rect.Min.x + it->rect.Max.x) * 0.5f, (it->rect.Min.y + it->rect.Max.y) * 0.5f);
    frame();
    down_ = true;
    frame();
    down_ = false;
    frame();
    return true;
  }
  // Presses and releases a key of the io key map.
  void key(int index) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[index] = true;
    frame();
    io.KeysDown[index] = false;
    frame();
  }
  void type(const char* text) {
    ImGui::GetIO().AddInputCharactersUTF8(text);
    frame();
  }
  // A popup of that title is open (checked between frames).
  static bool popup_open(const char* title) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const ImGuiPopupData& p : g.OpenPopupStack)
      if (p.Window && std::string(p.Window->Name) == title) return true;
    return false;
  }
  bool disabled(const std::string& text) const {
    const NetplayUiItem* it = trace_.find(text);
    return it && it->disabled;
  }

  std::string dir_;
  std::filesystem::path old_cwd_;
  FakeNetplay fake_;
  const ModsHostApi* mods_api_ = nullptr;
  std::string stored_name_ = "Pat";
  std::unique_ptr<LauncherModel> m_;
  LauncherTheme theme_{};
  NetplayUiTrace trace_;
  std::function<void()> body_;
  std::function<void()> dialogs_;
  ImVec2 mouse_{-100, -100};
  bool down_ = false;
};

}  // namespace tvx_test
