/*
 * Draws the launcher's bottom bar and decides what its buttons do. The current view selects the
 * right-hand part: the lobby browser, the lobby room, or NETPLAY and PLAY. Button handlers mostly
 * set flags in the model that dialogs read, or call the netplay host table, whose entries are
 * optional and are tested before use. The automatch label, enabled state, tooltip and dialogs all
 * derive from the same numeric state, where 1 is queued, 2 is an offer to answer and 3 is waiting
 * for the other player. PLAY passes the firmware, patch and mod steps in that order before the
 * exit code is set.
 */
#include "launcher/launcher_footer.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "imgui_internal.h"
#include "launcher/launcher_emoji.h"
#include "launcher/launcher_firmware.h"
#include "launcher/launcher_flags.h"
#include "launcher/launcher_loop.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_mods.h"
#include "launcher/launcher_netplay.h"
#include "launcher/launcher_patch_ops.h"
#include "launcher/launcher_ports.h"
#include "launcher/launcher_settings_ops.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/netplay/netplay_host_api.h"
#include "launcher/netplay/netplay_ops.h"
#include "launcher/netplay/netplay_ui.h"
#include "platform/imgui_compat.h"

namespace {

constexpr float kRowH = 46.0f;
// Also subtracted from the available width to right-align PLAY and the guest's waiting text.
constexpr float kPlayW = 210.0f;

// Through the style's alpha, so a disabled block dims the drawn parts too.
ImU32 col(const LauncherColor& c, float alpha_scale = 1.0f) {
  return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a * alpha_scale));
}

// Draws only; the cursor does not move, so netplay_footer adds the 1.5 pixels of height itself.
void footer_rule(const LauncherTheme& t) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  const ImU32 left = col(t.border, 0.2f), right = col(t.highlight, 0.7f);
  // Corners go clockwise from the upper left, so this order makes a horizontal fade.
  dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 1.5f), left, right, right, left);
}

// View 0 gets the skip checkbox and view 1 the restore button when there are defaults; other views
// leave the left side empty.
void left_side(LauncherModel* m, float row_top) {
  const float x = ImGui::GetCursorPosX();
  if (m->view == 0) {
    ImGui::SetCursorPos(ImVec2(x, row_top + (kRowH - ImGui::GetFrameHeight()) * 0.5f));
    // The checkbox edits this copy; the setting itself is changed by the toggle call.
    bool skip = m->settings.skip_launcher != 0;
    if (ImGui::Checkbox(ui_text("Skip launcher on boot"), &skip)) launcher_toggle_skip_launcher(m);
  } else if (m->view == 1 && launcher_has_defaults(m)) {
    // A 34-high button in the 46-high row needs 6 above it to be centred.
    ImGui::SetCursorPos(ImVec2(x, row_top + 6.0f));
    if (ImGui::Button(ui_text("Restore Defaults"), ImVec2(150.0f, 34.0f))) launcher_ask_restore_defaults(m);
  }
}

}  // namespace

// An invisible button supplies the clicks, focus and hover, and everything visible is painted over
// its rectangle. The label is not used as the id, so it may change between frames.
bool widget_big_button(const char* id, const char* label, ImVec2 size, bool enabled, bool arrow) {
  // Used while no current theme is set.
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
  // Six stacked layers, largest first: i = 6 reaches 12 pixels out at a sixth of the glow, i = 1
  // reaches 2 pixels at the full value. Their overlap makes the glow stronger towards the edge.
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
  // The focus ring appears only while keyboard or pad navigation is showing its highlight, not
  // after a mouse click alone.
  if (g.NavId == ImGui::GetItemID() && g.NavId != 0 && !g.NavDisableHighlight) {
    dl->AddRect(ImVec2(p0.x - 2.0f, p0.y - 2.0f), ImVec2(p1.x + 2.0f, p1.y + 2.0f), col(t.nav_cursor),
                t.radius_s + 2.0f, 0, t.focus_width);
  }
  // Any "##" suffix is left out of both the measurement and the drawing.
  const char* end = ImGui::FindRenderedTextEnd(label);
  const ImVec2 ts = ImGui::CalcTextSize(label, end);
  const float arrow_w = arrow ? 11.0f + 10.0f : 0.0f;
  // Arrow and text are centred as one group: for width 210, text 40 and arrow 21, the group starts
  // 74.5 from the left.
  const float x = p0.x + (size.x - arrow_w - ts.x) * 0.5f;
  const float mid = p0.y + size.y * 0.5f;
  if (arrow) {
    dl->AddTriangleFilled(ImVec2(x, mid - 6.05f), ImVec2(x, mid + 6.05f), ImVec2(x + 11.0f, mid), col(t.on_accent));
  }
  dl->AddText(ImVec2(x + arrow_w, mid - ImGui::GetTextLineHeight() * 0.5f), col(t.on_accent), label, end);
  ImGui::EndDisabled();
  return pressed && enabled;
}

// Answers 1, with exit_code set to 1, only when every step agrees; on 0 the launcher stays open
// and the exit code is untouched.
int launcher_play_pressed(LauncherModel* m) {
  if (!m) return 0;
  // PLAY is also enabled in this case, so the press opens the firmware question instead of
  // starting.
  if (launcher_play_needs_bios_choice(m)) {
    launcher_ask_bios_not_ready(m);
    return 0;
  }
  if (!launcher_prepare_rom_patch(m)) {
    std::fprintf(stderr, "[launcher] PLAY held back: %s\n", m->patch_status);
    // View 4 is opened only if the product supports patching and the user has it switched on;
    // otherwise the reason goes to stderr alone.
    if (m->desc.rom_patching && m->settings.patch_enabled) launcher_set_view(m, 4);
    return 0;
  }
  const ModsHostApi* api = m->desc.mods_api;
  // Without a mods table or this entry there is nothing to prepare and the launch goes on.
  if (api && api->prepare_launch && !api->prepare_launch(api->user, launcher_launch_path(m))) {
    mods_error_message(m);
    std::fprintf(stderr, "[launcher] PLAY held back: %s\n", m->mods_status);
    return 0;
  }
  m->exit_code = 1;
  return 1;
}

// Names the first obstacle found, so the order of the tests sets which one the user hears about.
// The answer is out itself, or an empty string when there is no buffer to write to.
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
    // A size text of "--" counts as no game, even with a path set.
    std::snprintf(out, size_t(out_size), "Select a valid %s first", media);
  } else if (launcher_game_too_large(m)) {
    // The card's words, and the largest size the game takes.
    char text[96];
    launcher_too_large_text(m, text, sizeof text);
    const uint64_t max = m->desc.media_size_max;
    // Whole mebibytes read better: 67108864 gives "over 64 MB", while 1500000 is not a multiple
    // and is shown in bytes.
    if (max % 1048576 == 0)
      std::snprintf(out, size_t(out_size), "%s (over %llu MB): select another", text,
                    static_cast<unsigned long long>(max / 1048576));
    else
      std::snprintf(out, size_t(out_size), "%s (over %llu bytes): select another", text,
                    static_cast<unsigned long long>(max));
  } else if (launcher_is_disc_platform(m) && (launcher_disc_verdict(m) == 0 || launcher_disc_verdict(m) == 3)) {
    // Verdicts 0 and 3 stop here; 1 and 2, verified with or without warnings, fall through to the
    // later tests.
    std::snprintf(out, size_t(out_size), "Select a verified %s first", media);
  } else if (m->job_running) {
    std::snprintf(out, size_t(out_size), "Wait for the current setup job to finish");
  } else {
    // Reached when PLAY is disabled for a reason none of the tests above covers.
    std::snprintf(out, size_t(out_size), "Select a valid %s first", media);
  }
  return out;
}

// ---- Netplay footers ----

void netplay_automatch_label(const LauncherModel* m, char* out, size_t size) {
  if (!out || size == 0) return;
  const NetplayHostApi* api = launcher_netplay_table(m);
  // With no table or no such entry the state stays 0, which yields the plain "Automatch" label.
  int32_t state = 0, seconds = 0;
  if (api) {
    if (api->automatch_state) state = api->automatch_state(api->user_data);
    if (api->automatch_queue_seconds) seconds = api->automatch_queue_seconds(api->user_data);
  }
  // Keeps a negative time out of the label; 125 seconds reads as 2:05.
  if (seconds < 0) seconds = 0;
  char text[80];
  if (state == 1)
    std::snprintf(text, sizeof text, "\xE2\x9A\xA1 %s %d:%02d", ui_text("Queued"), int(seconds / 60), int(seconds % 60));
  else
    std::snprintf(text, sizeof text, "\xE2\x9A\xA1 %s", ui_text("Automatch"));
  char replaced[80];
  emoji_replace_text(text, replaced, sizeof replaced);
  launcher_copy_text(out, size, replaced);
}

// Off during states 2 and 3, when the match offer has to be answered first.
bool netplay_automatch_enabled(const LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api || !api->automatch_available || !api->automatch_available(api->user_data)) return false;
  const int32_t state = api->automatch_state ? api->automatch_state(api->user_data) : 0;
  return state != 2 && state != 3;
}

// Tests in the same order as netplay_automatch_enabled, so a disabled button's tooltip names what
// disabled it. The texts are plain keys; callers pass them through ui_text.
const char* netplay_automatch_tooltip(const LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return "This build has no automatch support yet";
  void* u = api->user_data;
  if (!api->automatch_available || !api->automatch_available(u)) return "This lobby server does not offer automatch";
  const int32_t state = api->automatch_state ? api->automatch_state(u) : 0;
  if (state == 2 || state == 3) return "Answer the match offer to continue";
  if (state == 1) {
    const int32_t waiting = api->automatch_waiting ? api->automatch_waiting(u) : 0;
    return waiting > 0 ? "Others are waiting in this queue - click to leave"
                       : "Nobody else is waiting yet - click to leave";
  }
  return "Queue for a match against anyone else waiting";
}

// Prepares and opens the host dialog; no lobby is created here. A failed precondition leaves
// either a status message or the player name dialog instead.
void netplay_footer_host(LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  NetplayViewState& n = m->netplay;
  if (!launcher_netplay_ready(m)) {
    launcher_copy_text(n.status, sizeof n.status, "Mount the supported .cue dump before hosting.");
    return;
  }
  const char* name = netplay_display_name(m);
  if (!*name) {
    // The name is empty here, so this clears whatever the edit field held before the dialog opens.
    launcher_copy_text(n.name_edit, sizeof n.name_edit, name);
    n.name_error[0] = '\0';
    n.player_name_open = 1;
    return;
  }
  // Browse mode 1 is the LAN list: the lobby is then marked LAN only and no server connection is
  // made.
  n.host_lan_only = n.browse_mode == 1 ? 1 : 0;
  if (n.browse_mode != 1) netplay_connect_server(m);
  netplay_refresh_addresses(m);
  // A lobby name already present is kept; otherwise a player called Ann gets "Ann's Lobby".
  if (!n.host_lobby_name[0]) {
    std::string lobby = std::string(netplay_display_name(m)) + "'s Lobby";
    launcher_copy_text(n.host_lobby_name, sizeof n.host_lobby_name, lobby.c_str());
  }
  // The lobby name carries over between openings, but the password starts empty each time.
  n.host_password[0] = '\0';
  n.host_lobby_open = 1;
}

void netplay_footer_network_settings(LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  const char* url = (api && api->get_server_url) ? api->get_server_url(api->user_data) : nullptr;
  // The dialog edits this copy, so it is filled before the dialog opens; no known address leaves
  // it empty.
  launcher_copy_text(m->netplay.server_url, sizeof m->netplay.server_url, url ? url : "");
  if (api) m->netplay.network_settings_open = 1;
}

void netplay_footer_refresh(LauncherModel* m) {
  if (!launcher_netplay_table(m)) return;
  netplay_connect_server(m);
  // The selection is an index into a list that is being asked for again, so it is dropped.
  m->netplay.selected_lobby = -1;
}

// One button with three outcomes: leave when queued, open the picker when there is a choice of
// queues, or join directly with an empty queue name. States 2 and 3 are not tested here; both
// callers disable their control then.
void netplay_footer_automatch(LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  void* u = api->user_data;
  const int32_t state = api->automatch_state ? api->automatch_state(u) : 0;
  if (state == 1) {
    if (api->automatch_leave) api->automatch_leave(u);
  } else if (api->automatch_queue_count && api->automatch_queue_count(u) > 1) {
    m->netplay.automatch_open = 1;
  } else {
    netplay_automatch_join(m, "");
  }
}

void netplay_footer_leave_lobby(LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  NetplayViewState& n = m->netplay;
  // The room's local state is cleared even if the host table has no leave entry, so the lobby view
  // is left in either case.
  n.local_lobby = 0;
  n.lobby_settings_open = 0;
  n.lobby_mods_open = 0;
  n.room_flags[0] = n.room_flags[1] = 0;
  n.lobby_seats = 0;
  if (api->leave_lobby) api->leave_lobby(api->user_data);
  launcher_set_view(m, 3);
  n.server_active = 0;
}

namespace {

// Below 708 pixels the buttons fold into one popup menu. At exactly 708 the right-hand button
// starts at 518, which is 18 past the end of Refresh at 380 + 120.
void lobby_browser_footer(LauncherModel* m, const LauncherTheme& t, float left_x, float row_top, float avail) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  void* u = api->user_data;
  char label[80];
  netplay_automatch_label(m, label, sizeof label);
  const bool lan = m->netplay.browse_mode == 1;
  const bool automatch_on = netplay_automatch_enabled(m);
  const int32_t state = api->automatch_state ? api->automatch_state(u) : 0;
  if (avail < 708.0f) {
    ImGui::SetCursorPos(ImVec2(left_x, row_top));
    if (ImGui::Button(ui_text("Actions##np_footer"), ImVec2(160.0f, kRowH))) ImGui::OpenPopup("##netplay_footer_menu");
    if (ImGui::BeginPopup("##netplay_footer_menu")) {
      // A fixed height with a scrollbar keeps the menu small whatever the number of entries.
      ImGui::BeginChild("##np_footer_scroll", ImVec2(220.0f, 168.0f), false, ImGuiWindowFlags_AlwaysVerticalScrollbar);
      if (ImGui::Selectable(ui_text("Host Lobby"))) netplay_footer_host(m);
      if (ImGui::Selectable(ui_text("Network Settings"))) netplay_footer_network_settings(m);
      if (ImGui::Selectable(ui_text("Refresh"))) netplay_footer_refresh(m);
      if (lan) {
        if (ImGui::Selectable(ui_text("Join Direct"))) m->netplay.join_direct_open = 1;
      } else {
        if (ImGui::Selectable(label, false, automatch_on ? 0 : ImGuiSelectableFlags_Disabled))
          netplay_footer_automatch(m);
        tvx_imgui::TooltipNow(ui_text(netplay_automatch_tooltip(m)), true);
      }
      ImGui::EndChild();
      ImGui::EndPopup();
    }
    return;
  }
  ImGui::SetCursorPos(ImVec2(left_x, row_top));
  if (widget_big_button("##np_host", ui_text("Host Lobby"), ImVec2(190.0f, kRowH), true, false))
    netplay_footer_host(m);
  ImGui::SetCursorPos(ImVec2(left_x + 200.0f, row_top));
  if (ImGui::Button(ui_text("Network Settings"), ImVec2(170.0f, kRowH))) netplay_footer_network_settings(m);
  ImGui::SetCursorPos(ImVec2(left_x + 380.0f, row_top));
  if (ImGui::Button(ui_text("Refresh"), ImVec2(120.0f, kRowH))) netplay_footer_refresh(m);
  tvx_imgui::TooltipDelayed(ui_text("Reload server lobbies and rescan LAN/Direct IP"));
  const float right_x = left_x + avail - 190.0f;
  ImGui::SetCursorPos(ImVec2(right_x, row_top));
  // On the LAN list Join Direct takes the place of automatch, and the bar ends there.
  if (lan) {
    if (ImGui::Button(ui_text("Join Direct"), ImVec2(190.0f, kRowH))) m->netplay.join_direct_open = 1;
    return;
  }
  // The fixed id keeps this the same button while the queue time in its label changes every
  // second.
  if (widget_big_button("##np_automatch", label, ImVec2(190.0f, kRowH), automatch_on, false))
    netplay_footer_automatch(m);
  tvx_imgui::TooltipNow(ui_text(netplay_automatch_tooltip(m)), true);
  // While queued, the number waiting is centred under the 190-wide button.
  if (state == 1) {
    const int32_t waiting = api->automatch_waiting ? api->automatch_waiting(u) : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%d waiting", int(waiting));
    const float w = ImGui::CalcTextSize(text).x;
    ImGui::SetCursorPos(ImVec2(right_x + (190.0f - w) * 0.5f, row_top + kRowH + 2.0f));
    ImGui::TextColored(ImVec4(t.text_dim.r, t.text_dim.g, t.text_dim.b, t.text_dim.a), "%s", text);
  }
}

// Takes a fresh snapshot of the lobby on every call, and the host flag in it selects the wording
// and whether PLAY or a waiting text is shown.
void lobby_room_footer(LauncherModel* m, const LauncherTheme& t, float left_x, float row_top, float avail) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  LobbySnapshot snap;
  netplay_snapshot_lobby(m, api, &snap);
  const bool host = snap.is_host != 0;

  ImGui::SetCursorPos(ImVec2(left_x, row_top));
  // The red colours are popped before the click is handled, so the early return after leaving
  // keeps the style stack balanced.
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
  const bool leave = ImGui::Button(ui_text("Leave Lobby"), ImVec2(150.0f, kRowH));
  ImGui::PopStyleColor(4);
  if (leave) {
    netplay_footer_leave_lobby(m);
    // Stops here because the snapshot describes the room just left.
    return;
  }
  ImGui::SetCursorPos(ImVec2(left_x + 160.0f, row_top));
  if (netplay_ui_button(ui_text(host ? "Settings" : "Room Info"), ImVec2(130.0f, kRowH))) {
    m->netplay.lobby_settings_open = 1;
    m->netplay.match_settings_latched = 0;  // the host's dialog reads the table's values again
  }
  tvx_imgui::TooltipDelayed(ui_text(host ? "Room address, match settings, and the mod plan"
                                         : "Room address and the settings the host chose"));
  // Without a mods table there is no mods button; PLAY is placed from the right edge, so nothing
  // shifts.
  if (m->desc.mods_api) {
    ImGui::SetCursorPos(ImVec2(left_x + 300.0f, row_top));
    if (ImGui::Button(ui_text(host ? "Mods" : "View Mods"), ImVec2(130.0f, kRowH))) m->netplay.lobby_mods_open = 1;
    tvx_imgui::TooltipDelayed(ui_text(host ? "Pick the mods everyone in this lobby will run"
                                           : "See the mods the host has enabled for this lobby"));
  }
  const float right_x = left_x + avail - kPlayW;
  if (!host) {
    const char* text = ui_text("Waiting for the host to start\xE2\x80\xA6");
    ImGui::SetCursorPos(ImVec2(right_x, row_top + (kRowH - ImGui::GetTextLineHeight()) * 0.5f));
    ImGui::TextColored(ImVec4(t.text_dim.r, t.text_dim.g, t.text_dim.b, t.text_dim.a), "%s", text);
    return;
  }
  // Needs at least two seated players and nobody missing a mod. With two seated and one missing
  // mod PLAY stays disabled and the tooltip speaks of mods; too few players is named first.
  const bool enabled = snap.seated >= 2 && snap.missing_mods == 0;
  ImGui::SetCursorPos(ImVec2(right_x, row_top));
  const bool pressed = widget_big_button("##lobby_play", ui_text("PLAY"), ImVec2(kPlayW, kRowH), enabled, true);
  if (!enabled) {
    tvx_imgui::TooltipNow(ui_text(snap.seated < 2 ? "Waiting for another player to join"
                                                  : "Waiting for every player to install this lobby's mods"),
                          true);
  }
  if (pressed) netplay_host_start(m);
}

}  // namespace

// Runs two popups and expects to be called every frame. The queue picker follows the
// automatch_open flag, while the match offer follows the host table's state and appears without a
// click.
void modal_automatch(LauncherModel* m, const LauncherTheme& t) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  void* u = api->user_data;
  NetplayViewState& n = m->netplay;
  const ImVec4 dim(t.text_dim.r, t.text_dim.g, t.text_dim.b, t.text_dim.a);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 centre(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f);

  // Opening is asked for once, while the popup is closed, and the position is set only then, so it
  // is centred on opening.
  if (n.automatch_open && !ImGui::IsPopupOpen("Automatch")) {
    ImGui::OpenPopup("Automatch");
    ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  }
  if (ImGui::BeginPopupModal("Automatch", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 440.0f);
    ImGui::TextWrapped("%s", ui_text("Pick a queue. The server owns these settings for the whole match -- both players "
                                     "agreed to them by queueing here, so neither side can change them once a pair "
                                     "is found."));
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    const int32_t queues = api->automatch_queue_count ? api->automatch_queue_count(u) : 0;
    // Also covers a table that cannot count its queues; Cancel is still drawn below.
    if (queues <= 0) {
      ImGui::TextColored(ImVec4(t.warn.r, t.warn.g, t.warn.b, t.warn.a), "%s",
                         ui_text("This server has no automatch queues."));
    }
    for (int32_t i = 0; i < queues && api->get_automatch_queue; ++i) {
      // Zero-filled first, so text the host leaves out reads as empty and is skipped below.
      AutomatchQueue q{};
      if (!api->get_automatch_queue(u, i, &q)) continue;
      netplay_terminate(q);
      // Keeps queues with the same label apart as separate buttons.
      ImGui::PushID(i);
      // The label is only for show, with the name as its fallback; joining uses the name.
      if (ImGui::Button(q.label[0] ? q.label : q.name, ImVec2(280.0f, 34.0f))) {
        netplay_automatch_join(m, q.name);
        n.automatch_open = 0;
        ImGui::CloseCurrentPopup();
      }
      if (q.description[0]) ImGui::TextColored(dim, "%s", q.description);
      if (q.release[0]) ImGui::TextColored(dim, "Release %s", q.release);
      ImGui::Spacing();
      ImGui::PopID();
    }
    if (ImGui::Button(ui_text("Cancel"), ImVec2(120.0f, 0.0f)) || tvx_imgui::EscapeCancels()) {
      n.automatch_open = 0;
      ImGui::CloseCurrentPopup();
    }
    // Closes the popup too when the flag was cleared somewhere other than its own buttons.
    if (!n.automatch_open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }

  const int32_t state = api->automatch_state ? api->automatch_state(u) : 0;
  if (state != 2 && state != 3) {
    // Releases the latch, so the next offer opens the popup again.
    n.match_found_open = 0;
    return;
  }
  // The latch limits OpenPopup to the first frame of an offer; states 2 and 3 share it, so
  // accepting does not open the popup a second time.
  if (!n.match_found_open) {
    n.match_found_open = 1;
    ImGui::OpenPopup("Match found");
    ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  }
  if (!ImGui::BeginPopupModal("Match found", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  MatchOffer offer{};
  // The details are optional: without them the popup shows a general text and, in state 2, can
  // still be answered.
  const bool have = api->get_match_offer && api->get_match_offer(u, &offer);
  if (have) netplay_terminate(offer);
  const char* opponent = (have && offer.opponent[0]) ? offer.opponent : nullptr;
  if (!have) {
    ImGui::TextUnformatted(ui_text("An opponent is ready."));
    ImGui::Spacing();
  } else {
    // Draws nothing for a code that is not two letters; otherwise it stays on the line so the name
    // follows the flag.
    widget_flag_label(&t, offer.country);
    ImGui::TextUnformatted(opponent ? opponent : ui_text("Opponent"));
    if (offer.opponent_detail[0]) ImGui::TextColored(dim, "@%s", offer.opponent_detail);
    ImGui::Spacing();
    if (offer.queue[0]) ImGui::TextColored(dim, "Queue: %s", offer.queue);
    // A negative latency means it is not known.
    if (offer.latency_ms < 0) ImGui::TextColored(dim, "%s", ui_text("Estimated latency: unknown"));
    else ImGui::TextColored(dim, "Estimated latency: ~%d ms", int(offer.latency_ms));
    ImGui::Spacing();
  }
  // State 3 has nothing left to answer, so the buttons appear only in state 2.
  if (state == 3) {
    ImGui::TextColored(ImVec4(t.highlight.r, t.highlight.g, t.highlight.b, t.highlight.a), "Waiting for %s to accept...",
                       opponent ? opponent : "the other player");
    ImGui::Spacing();
    ImGui::TextColored(dim, "%s", ui_text("If they decline you go back to the front of the queue, not the back."));
  } else {
    if (have) {
      // The countdown takes the warning colour from 5 seconds down; 6 is still in the normal text
      // colour.
      const LauncherColor& c = offer.seconds_left < 6 ? t.warn : t.text;
      ImGui::TextColored(ImVec4(c.r, c.g, c.b, c.a), "Auto-declines in %ds", int(offer.seconds_left));
    }
    ImGui::Spacing();
    // An answer of 1 accepts and 0 declines. The popup is not closed here; it follows the state
    // the table reports next.
    if (ImGui::Button(ui_text("Accept"), ImVec2(140.0f, 34.0f)) && api->answer_match_offer)
      api->answer_match_offer(u, 1);
    ImGui::SameLine();
    if (ImGui::Button(ui_text("Decline"), ImVec2(140.0f, 34.0f)) && api->answer_match_offer)
      api->answer_match_offer(u, 0);
    ImGui::TextColored(dim, "%s", ui_text("Declining or letting this lapse puts you on a short queue cooldown."));
  }
  ImGui::EndPopup();
}

// Lays out the bar from the cursor position: the rule, then the left part, then the part that
// belongs to the view. View 7 is the lobby room and view 3 the lobby browser, and each of them
// returns before the pad keys and PLAY are handled.
void netplay_footer(LauncherModel* m, const LauncherTheme& t) {
  if (!m) return;
  footer_rule(t);
  const float rule_bottom = ImGui::GetCursorPosY() + 1.5f;
  const float row_top = rule_bottom + 22.25f;
  const float left_x = ImGui::GetCursorPosX();
  const float avail = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosY(row_top);
  left_side(m, row_top);
  if (m->view == 7) {
    lobby_room_footer(m, t, left_x, row_top, avail);
    return;
  }
  if (m->view == 3) {
    lobby_browser_footer(m, t, left_x, row_top, avail);
    return;
  }

  const ImGuiIO& io = ImGui::GetIO();
  // The focus jump is held back while text is being typed, an item is active or any popup is open,
  // so Backspace in a text field only deletes.
  const bool idle = !io.WantTextInput && !ImGui::IsAnyItemActive() &&
                    !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  // Both pad keys are asked every frame so their edges stay current.
  const bool face_right = tvx_imgui::IsGamepadKeyPressed(tvx_imgui::GamepadKey_FaceRight);
  const bool start = tvx_imgui::IsGamepadKeyPressed(tvx_imgui::GamepadKey_Start);
  const bool jump =
      idle && (face_right || start || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace), false));

  const float play_x = left_x + avail - kPlayW;
  // NETPLAY appears in views 0 to 2, 12 pixels to the left of PLAY.
  if (m->netplay_enabled && m->view <= 2) {
    ImGui::SetCursorPos(ImVec2(play_x - 12.0f - 170.0f, row_top));
    // Focus goes to the next item submitted, so this has to come before the button.
    if (jump) ImGui::SetKeyboardFocusHere();
    if (ImGui::Button(ui_text("NETPLAY"), ImVec2(170.0f, kRowH))) launcher_set_view(m, 8);
  }
  // View 8 is the one NETPLAY leads to, and it has no PLAY button.
  if (m->view == 8) return;

  // A pending BIOS choice keeps PLAY clickable, because the press is what opens that question.
  const bool enabled = launcher_can_play(m) || launcher_play_needs_bios_choice(m);
  ImGui::SetCursorPos(ImVec2(play_x, row_top));
  // The jump lands on PLAY only when NETPLAY was not drawn to receive it.
  if (jump && !(m->netplay_enabled && m->view <= 2)) ImGui::SetKeyboardFocusHere();
  const bool pressed = widget_big_button("##play", ui_text("PLAY"), ImVec2(kPlayW, kRowH), enabled, true);
  if (enabled) {
    ImGui::SetItemDefaultFocus();
  } else {
    // A disabled item does not report hovering without this flag, and the reason is needed exactly
    // then.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) && !tvx_imgui::BehindModal()) {
      char why[160];
      ImGui::SetTooltip("%s", ui_text(launcher_play_disabled_reason(m, why, sizeof why)));
      // Clicking the disabled button opens the setup dialog if the product has setup jobs.
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && m->desc.setup_jobs) m->setup_open = 1;
    }
  }
  if (pressed) launcher_play_pressed(m);
}
