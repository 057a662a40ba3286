/*
 * Takes the host's netplay table from the model and turns its answers into view changes, labels
 * and a saved server URL. The tracking and dialog functions get the table through one gate and
 * stop when it yields null. The host's callback has the first say on whether a lobby is joined, so
 * the tracking function polls it and moves the view to match. The settings dialog edits the URL
 * buffer in the model directly: saving passes that buffer on, cancelling overwrites it with the
 * host's value.
 */
#include "launcher/launcher_netplay.h"

#include <cfloat>
#include <cstdio>

#include "imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_settings_ops.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/netplay/net_settings.h"
#include "launcher/netplay/netplay_host_api.h"
#include "launcher/netplay/netplay_ops.h"
#include "platform/imgui_compat.h"

const NetplayHostApi* launcher_netplay_table(const LauncherModel* m) {
  if (!m || !m->netplay_enabled) return nullptr;
  return static_cast<const NetplayHostApi*>(m->desc.netplay_api);
}

// The account name counts only in state 2 with both callbacks present; a null or empty one falls
// through to the stored name. The text is not copied here.
const char* netplay_display_name(const LauncherModel* m) {
  if (!m) return "";
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (api && api->account_state && api->account_name && api->account_state(api->user_data) == 2) {
    const char* name = api->account_name(api->user_data);
    if (name && *name) return name;
  }
  return m->settings.player_name;
}

// Acts only when the view and the lobby state disagree, so a settled frame changes nothing.
// Without an in_lobby callback, local_lobby decides instead.
void launcher_track_lobby(LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  NetplayViewState& n = m->netplay;
  const bool in_lobby = api->in_lobby ? api->in_lobby(api->user_data) != 0 : n.local_lobby != 0;
  if (in_lobby && m->view != 7) {
    launcher_set_view(m, 7);
    n.match_settings_latched = 0;  // read the match settings from the host again
  } else if (!in_lobby && m->view == 7) {
    n.local_lobby = 0;
    n.lobby_settings_open = 0;
    n.lobby_mods_open = 0;
    n.room_flags[0] = n.room_flags[1] = 0;
    n.match_settings_latched = 0;
    launcher_set_view(m, 3);
    n.server_active = 0;
    n.browser_list_requested = 0;  // ask the host for a fresh list
  }
}

void launcher_lobby_header_label(const LauncherModel* m, char* out, size_t size) {
  if (!out || size == 0) return;
  if (size > 192) size = 192;
  const ModsHostApi* mods = m ? m->desc.mods_api : nullptr;
  if (!mods) {
    std::snprintf(out, size, "LOBBY");
    return;
  }
  int enabled = 0;
  ModFeatureInfo first{};
  if (mods->feature_count && mods->get_feature) {
    const int n = mods->feature_count(mods->user);
    for (int i = 0; i < n; ++i) {
      ModFeatureInfo f{};
      if (!mods->get_feature(mods->user, i, &f) || !f.enabled) continue;
      // Keeps the first enabled feature while the count goes on: three enabled, the first titled
      // A, give "Mods: A +2 more".
      if (enabled++ == 0) first = f;
    }
  }
  if (enabled == 0) std::snprintf(out, size, "Mods: vanilla match");
  else if (enabled == 1) std::snprintf(out, size, "Mods: %s", first.title);
  else std::snprintf(out, size, "Mods: %s +%d more", first.title, enabled - 1);
}

// The three frame states share one colour, so hovering or selecting does not make the field look
// editable. The pop count has to match the four pushes.
bool styled_input_text(const char* id, char* text, size_t size, const LauncherTheme& t) {
  if (!id || !text || size == 0) return false;
  const ImVec4 frame(t.control.r * 0.65f, t.control.g * 0.65f, t.control.b * 0.65f, t.control.a);
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(t.text_dim.r, t.text_dim.g, t.text_dim.b, t.text_dim.a));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, frame);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, frame);
  const bool changed = ImGui::InputText(id, text, size, ImGuiInputTextFlags_ReadOnly);
  ImGui::PopStyleColor(4);
  return changed;
}

namespace {

NetSettingsFields settings_fields(const NetplayViewState& n) {
  NetSettingsFields f{};
  launcher_copy_text(f.server_url, sizeof f.server_url, n.server_url);
  launcher_copy_text(f.host_port, sizeof f.host_port, n.host_port);
  launcher_copy_text(f.advertised_ip, sizeof f.advertised_ip, n.advertised_ip);
  launcher_copy_text(f.preferred_ip, sizeof f.preferred_ip, n.preferred_ip);
  return f;
}

}  // namespace

// Connects only after a successful save and clears the open flag last, so a failed save keeps the
// dialog up with the typed text. The empty-URL test is needed here too, because Enter in the field
// does not go through the disabled Save button.
bool netplay_network_settings_save(LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api || !m->netplay.server_url[0]) return false;
  NetSettingsFields f = settings_fields(m->netplay);
  if (!net_settings_dialog_save(&f, api->set_server_url, api->user_data, nullptr)) return false;
  netplay_connect_server(m);
  m->netplay.network_settings_open = 0;
  return true;
}

// The dialog typed straight into this buffer, so it has to be refilled; a host that gives no URL
// leaves it empty.
void netplay_network_settings_cancel(LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  const char* url = api->get_server_url ? api->get_server_url(api->user_data) : nullptr;
  launcher_copy_text(m->netplay.server_url, sizeof m->netplay.server_url, url ? url : "");
  m->netplay.network_settings_open = 0;
}

void modal_network_settings(LauncherModel* m, const LauncherTheme& t) {
  if (!launcher_netplay_table(m)) return;
  NetplayViewState& n = m->netplay;
  constexpr const char* kTitle = "Network Settings";
  // The flag drives the popup. It is centred only on the frame it opens, which leaves the user
  // free to drag it afterwards.
  if (n.network_settings_open && !ImGui::IsPopupOpen(kTitle)) {
    ImGui::OpenPopup(kTitle);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
  }
  ImGui::SetNextWindowSizeConstraints(ImVec2(520.0f, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
  if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextColored(ImVec4(t.text_dim.r, t.text_dim.g, t.text_dim.b, t.text_dim.a), "%s", ui_text("Lobby server URL"));
  ImGui::SetNextItemWidth(440.0f);
  const bool enter = ImGui::InputText("##lobby_server_url", n.server_url, sizeof n.server_url,
                                      ImGuiInputTextFlags_EnterReturnsTrue);
  if (ImGui::Button(ui_text("Cancel"), ImVec2(120.0f, 0.0f)) || tvx_imgui::EscapeCancels()) netplay_network_settings_cancel(m);
  ImGui::SameLine();
  ImGui::BeginDisabled(n.server_url[0] == '\0');
  const bool save = ImGui::Button(ui_text("Save"), ImVec2(120.0f, 0.0f));
  ImGui::EndDisabled();
  if (save || enter) netplay_network_settings_save(m);
  // Cancel and a successful save both close the popup through the flag.
  if (!n.network_settings_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
