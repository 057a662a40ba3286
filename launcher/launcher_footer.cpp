#include "launcher/launcher_footer.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "imgui_internal.h"
#include "launcher/launcher_firmware.h"
#include "launcher/launcher_loop.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_mods.h"
#include "launcher/launcher_patch_ops.h"
#include "launcher/launcher_ports.h"
#include "launcher/launcher_settings_ops.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "platform/imgui_compat.h"

namespace {

constexpr float kRowH = 46.0f;
constexpr float kPlayW = 210.0f;

// Through the style's alpha, so a disabled block dims the drawn parts too.
ImU32 col(const LauncherColor& c, float alpha_scale = 1.0f) {
  return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a * alpha_scale));
}

// The pad's B or Start, newly down on any open controller. This Dear ImGui
// has no gamepad keys, so SDL is asked directly.
bool pad_back_or_start_pressed() {
  static bool was_down = false;
  bool down = false;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    SDL_GameController* c = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
    if (!c) continue;
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_B) ||
        SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_START))
      down = true;
  }
  const bool pressed = down && !was_down;
  was_down = down;
  return pressed;
}

void footer_rule(const LauncherTheme& t) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  const ImU32 left = col(t.border, 0.2f), right = col(t.highlight, 0.7f);
  dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 1.5f), left, right, right, left);
}

void left_side(LauncherModel* m, float row_top) {
  const float x = ImGui::GetCursorPosX();
  if (m->view == 0) {
    ImGui::SetCursorPos(ImVec2(x, row_top + (kRowH - ImGui::GetFrameHeight()) * 0.5f));
    bool skip = m->settings.skip_launcher != 0;
    if (ImGui::Checkbox(ui_text("Skip launcher on boot"), &skip)) launcher_toggle_skip_launcher(m);
  } else if (m->view == 1 && launcher_has_defaults(m)) {
    ImGui::SetCursorPos(ImVec2(x, row_top + 6.0f));
    if (ImGui::Button(ui_text("Restore Defaults"), ImVec2(150.0f, 34.0f))) launcher_ask_restore_defaults(m);
  }
}

}  // namespace

bool widget_big_button(const char* id, const char* label, ImVec2 size, bool enabled, bool arrow) {
  static const LauncherTheme kFallback = launcher_theme_default();
  const LauncherTheme* theme = launcher_current_theme();
  const LauncherTheme& t = theme ? *theme : kFallback;
  ImGui::BeginDisabled(!enabled);
  const ImVec2 p0 = ImGui::GetCursorScreenPos();
  const bool pressed = ImGui::InvisibleButton(id, size);
  const bool hovered = enabled && ImGui::IsItemHovered();
  const ImVec2 p1(p0.x + size.x, p0.y + size.y);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float glow = hovered ? 0.16f : 0.10f;
  for (int i = 6; i >= 1; --i) {
    const float grow = 2.0f * float(i);
    dl->AddRectFilled(ImVec2(p0.x - grow, p0.y - grow), ImVec2(p1.x + grow, p1.y + grow),
                      col(t.accent, float(7 - i) * glow / 6.0f), t.radius_s + grow);
  }
  dl->AddRectFilled(p0, p1, col(t.accent_deep), t.radius_s);
  dl->PushClipRect(p0, p1, true);
  const ImU32 top = col(t.accent), bottom = col(t.accent_deep);
  dl->AddRectFilledMultiColor(p0, p1, top, top, bottom, bottom);
  dl->PopClipRect();
  dl->AddRect(p0, p1, col(t.accent, hovered ? 0.9f : 0.5f), t.radius_s, 0, 1.0f);
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.NavId == ImGui::GetItemID() && g.NavId != 0 && !g.NavDisableHighlight) {
    dl->AddRect(ImVec2(p0.x - 2.0f, p0.y - 2.0f), ImVec2(p1.x + 2.0f, p1.y + 2.0f), col(t.nav_cursor),
                t.radius_s + 2.0f, 0, t.focus_width);
  }
  const char* end = ImGui::FindRenderedTextEnd(label);
  const ImVec2 ts = ImGui::CalcTextSize(label, end);
  const float arrow_w = arrow ? 11.0f + 10.0f : 0.0f;
  const float x = p0.x + (size.x - arrow_w - ts.x) * 0.5f;
  const float mid = p0.y + size.y * 0.5f;
  if (arrow) {
    dl->AddTriangleFilled(ImVec2(x, mid - 6.05f), ImVec2(x, mid + 6.05f), ImVec2(x + 11.0f, mid), col(t.on_accent));
  }
  dl->AddText(ImVec2(x + arrow_w, mid - ImGui::GetTextLineHeight() * 0.5f), col(t.on_accent), label, end);
  ImGui::EndDisabled();
  return pressed && enabled;
}

int launcher_play_pressed(LauncherModel* m) {
  if (!m) return 0;
  if (launcher_play_needs_bios_choice(m)) {
    launcher_ask_bios_not_ready(m);
    return 0;
  }
  if (!launcher_prepare_rom_patch(m)) {
    std::fprintf(stderr, "[launcher] PLAY held back: %s\n", m->patch_status);
    if (m->desc.rom_patching && m->settings.patch_enabled) launcher_set_view(m, 4);
    return 0;
  }
  const ModsHostApi* api = m->desc.mods_api;
  if (api && api->prepare_launch && !api->prepare_launch(api->user, launcher_launch_path(m))) {
    mods_error_message(m);
    std::fprintf(stderr, "[launcher] PLAY held back: %s\n", m->mods_status);
    return 0;
  }
  m->exit_code = 1;
  return 1;
}

const char* launcher_play_disabled_reason(const LauncherModel* m, char* out, int out_size) {
  if (!out || out_size <= 0) return "";
  const char* media = (m && m->desc.media_label && *m->desc.media_label) ? m->desc.media_label : "ROM";
  if (!m) {
    std::snprintf(out, size_t(out_size), "Select a valid %s first", media);
  } else if (m->desc.firmware_required && !m->firmware_ok) {
    std::snprintf(out, size_t(out_size), "%s",
                  m->desc.firmware_probe ? "Select a valid BIOS first, or use the included open BIOS."
                                         : "Select a valid BIOS first.");
  } else if (!m->game_path_set || std::strcmp(m->size_text, "--") == 0) {
    std::snprintf(out, size_t(out_size), "Select a valid %s first", media);
  } else if (launcher_is_disc_platform(m) && (launcher_disc_verdict(m) == 0 || launcher_disc_verdict(m) == 3)) {
    std::snprintf(out, size_t(out_size), "Select a verified %s first", media);
  } else if (m->job_running) {
    std::snprintf(out, size_t(out_size), "Wait for the current setup job to finish");
  } else {
    std::snprintf(out, size_t(out_size), "Select a valid %s first", media);
  }
  return out;
}

void netplay_footer(LauncherModel* m, const LauncherTheme& t) {
  if (!m) return;
  footer_rule(t);
  const float rule_bottom = ImGui::GetCursorPosY() + 1.5f;
  const float row_top = rule_bottom + 22.25f;
  const float left_x = ImGui::GetCursorPosX();
  const float avail = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosY(row_top);
  left_side(m, row_top);
  // The lobby browser and the lobby room have footers of their own.
  if (m->view == 3 || m->view == 7) return;

  const ImGuiIO& io = ImGui::GetIO();
  const bool idle = !io.WantTextInput && !ImGui::IsAnyItemActive() &&
                    !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  const bool pad_pressed = pad_back_or_start_pressed();
  const bool jump = idle && (pad_pressed || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace), false));

  const float play_x = left_x + avail - kPlayW;
  if (m->netplay_enabled && m->view <= 2) {
    ImGui::SetCursorPos(ImVec2(play_x - 12.0f - 170.0f, row_top));
    if (jump) ImGui::SetKeyboardFocusHere();
    if (ImGui::Button(ui_text("NETPLAY"), ImVec2(170.0f, kRowH))) launcher_set_view(m, 8);
  }
  if (m->view == 8) return;

  const bool enabled = launcher_can_play(m) || launcher_play_needs_bios_choice(m);
  ImGui::SetCursorPos(ImVec2(play_x, row_top));
  if (jump && !(m->netplay_enabled && m->view <= 2)) ImGui::SetKeyboardFocusHere();
  const bool pressed = widget_big_button("##play", ui_text("PLAY"), ImVec2(kPlayW, kRowH), enabled, true);
  if (enabled) {
    ImGui::SetItemDefaultFocus();
  } else {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      char why[160];
      ImGui::SetTooltip("%s", ui_text(launcher_play_disabled_reason(m, why, sizeof why)));
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && m->desc.setup_jobs) m->setup_open = 1;
    }
  }
  if (pressed) launcher_play_pressed(m);
}
