/*
 * Draws the lobby browser and its two join dialogs from the host's function table, and turns the
 * player's choices into join_lobby calls. page_netplay first runs netplay_browser_begin_frame,
 * which loads the settings once, connects, polls and starts a match, then takes its sizes from
 * netplay_browser_layout and draws the panels. Page, dialogs and joins share m->netplay, which
 * holds the selection, the status line, the dialog flags and the text buffers. Joining an open
 * lobby calls the host at once, while a locked one only raises the password dialog, whose Join
 * button makes the call. Drawing and joining do nothing without the table.
 */
#include "launcher/netplay/page_netplay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/imgui_compat.h"

#include "launcher/launcher_emoji.h"
#include "launcher/launcher_firmware.h"
#include "launcher/launcher_flags.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_nav.h"
#include "launcher/launcher_netplay.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/moderation_menu.h"
#include "launcher/netplay/net_probe.h"
#include "launcher/netplay/net_settings.h"
#include "launcher/netplay/netplay_ops.h"
#include "launcher/netplay/page_lobby.h"

namespace {

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Page and dialogs show the same status field, so a refusal written by a join appears in the
// dialog that is still open.
void set_status(LauncherModel* m, const char* text) {
  launcher_copy_text(m->netplay.status, sizeof m->netplay.status, text);
}

// Shown when the port probe fails; the join is then given up before the host is called.
constexpr const char* kNoGuestPort = "No free UDP port near 7778. Try again.";

// The seat count a lobby is joined with: the lobby's own when it knows it,
// else this product's player count.
int32_t joined_seats(const LauncherModel* m, int32_t max_players) {
  // A reported count of 0 or 1 means the lobby does not know it. A report of 4 stays 4 whatever
  // the product says; a report of 0 with a player_count of 1 gives 2, and with 12 gives 8. The
  // reported count itself is not clamped.
  return max_players > 1 ? max_players : clampi(m->player_count, 2, 8);
}

// The prefix length of 4 is also the offset that apply_join and netplay_join_direct_join skip to
// get the endpoint, so the three must change together.
bool is_lan_id(const char* id) { return std::strncmp(id, "lan:", 4) == 0; }

// A successful join: a LAN lobby is tracked through local_lobby and its
// endpoint (the id without "lan:"); any other lobby clears both.
void apply_join(LauncherModel* m, const LobbyInfo& info) {
  NetplayViewState& n = m->netplay;
  if (is_lan_id(info.id)) {
    n.local_lobby = 1;
    // The id "lan:HOST:7778" leaves "HOST:7778" as the endpoint.
    launcher_copy_text(n.lobby_endpoint, sizeof n.lobby_endpoint, info.id + 4);
  } else {
    // Both are reset because an earlier LAN join may have left its endpoint here.
    n.local_lobby = 0;
    n.lobby_endpoint[0] = '\0';
  }
  n.lobby_seats = joined_seats(m, info.max_players);
}

// A guest port is probed before every join, so one taken since the last try
// is never reused.
bool pick_guest_port(LauncherModel* m, char* endpoint, size_t size) {
  // Zero means a port was found. The caller's buffer then holds the endpoint text that it hands to
  // join_lobby.
  if (udp_port_pick_guest(endpoint, size) != 0) {
    set_status(m, kNoGuestPort);
    return false;
  }
  return true;
}

// Zero-filled row `index`, texts ended within their fields; false when the
// table has no such row.
bool fetch_lobby(const NetplayHostApi* api, int32_t index, LobbyInfo* out) {
  std::memset(out, 0, sizeof *out);
  // A table without get_lobby is treated like a missing row, so callers need only one failure
  // path. They must not use the row after false.
  if (!api->get_lobby || !api->get_lobby(api->user_data, index, out)) return false;
  netplay_terminate(*out);
  return true;
}

// The launcher's modal pattern: opened while the flag is set, centred when it
// opens, sized to its content, no close button.
bool begin_modal(const char* title, uint8_t open) {
  // The popup is opened and placed only on the frame it is found closed, so later frames do not
  // force it back to the centre if the player drags it.
  if (open && !ImGui::IsPopupOpen(title)) {
    ImGui::OpenPopup(title);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
  }
  // True obliges the caller to call EndPopup; after false it must not be called. Clearing the flag
  // does not close a popup that is already up, so each dialog calls CloseCurrentPopup once its
  // flag is 0.
  return ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

// For an ImGui character filter a return of 1 discards the typed character: '7' is kept, '-' is
// dropped.
int digits_only(ImGuiInputTextCallbackData* d) { return (d->EventChar >= '0' && d->EventChar <= '9') ? 0 : 1; }

bool g_first_frame_done = false;  // the settings file and addresses, once per process

// Shared by the lobby table's row height, the selectable and the text centring, which must agree
// for the cells to line up.
constexpr float kRowH = 32.0f;

// Text drawn as data (never as a format), vertically centred in a row that
// starts at row_y.
void centred_text(float row_y, const char* text, const ImVec4* colour = nullptr) {
  // row_y is a window-local cursor position. With a 16-high text line the offset is (32 - 16) / 2
  // = 8.
  ImGui::SetCursorPosY(row_y + (kRowH - ImGui::GetTextLineHeight()) * 0.5f);
  if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
  ImGui::TextUnformatted(text);
  if (colour) ImGui::PopStyleColor();
}

// Asks the host for each row again every frame and keeps only the selected row number between
// frames. Clicking a row selects it; a double click or the Join button also joins it.
void draw_lobby_table(LauncherModel* m, const LauncherTheme& t, const NetplayHostApi* api) {
  NetplayViewState& n = m->netplay;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(14.0f, 3.0f));
  const ImGuiTableFlags flags =
      ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp;
  if (!ImGui::BeginTable("netplay_lobby_table", 5, flags)) {
    // EndTable must not be called when BeginTable fails, but the padding pushed before it still
    // has to be popped.
    ImGui::PopStyleVar();
    return;
  }
  ImGui::TableSetupColumn(ui_text("Lobby"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
  ImGui::TableSetupColumn(ui_text("Players"), ImGuiTableColumnFlags_WidthFixed, 64.0f);
  ImGui::TableSetupColumn(ui_text("Spectators"), ImGuiTableColumnFlags_WidthFixed, 82.0f);
  ImGui::TableSetupColumn(ui_text("Latency"), ImGuiTableColumnFlags_WidthFixed, 64.0f);
  ImGui::TableSetupColumn(ui_text("Join"), ImGuiTableColumnFlags_WidthFixed, 80.0f);
  ImGui::TableHeadersRow();

  const int32_t count = api->lobby_count ? api->lobby_count(api->user_data) : 0;
  if (count < 1) {
    ImGui::TableNextRow(0, kRowH);
    ImGui::TableSetColumnIndex(0);
    centred_text(ImGui::GetCursorPosY(), ui_text("No lobbies yet - host one."));
    for (int c = 1; c < 5; ++c) ImGui::TableSetColumnIndex(c);
  }
  // Taken once before the loop, so the Join buttons of all rows agree within a frame.
  const bool ready = launcher_netplay_ready(m);
  for (int32_t i = 0; i < count; ++i) {
    LobbyInfo info;
    if (!fetch_lobby(api, i, &info)) continue;  // the row is missing; the others keep their numbers
    // The row number keeps "##lobby_row" and the Join button distinct from the same labels in
    // other rows.
    ImGui::PushID(int(i));
    ImGui::TableNextRow(0, kRowH);
    ImGui::TableSetColumnIndex(0);
    const float y = ImGui::GetCursorPosY();
    // The selectable covers the whole row, including the Join column. Without the overlap flag it
    // would take the clicks meant for the button.
    const ImGuiSelectableFlags sel_flags =
        ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick |
        ImGuiSelectableFlags_AllowItemOverlap;
    if (ImGui::Selectable("##lobby_row", n.selected_lobby == i, sel_flags, ImVec2(0.0f, kRowH))) {
      n.selected_lobby = i;
      // Cleared before the join, not after, so a message that the join writes stays visible.
      n.status[0] = '\0';
      if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) netplay_join_selected(m);
    }
    // The selectable has already moved the cursor past the row, so the cursor is brought back to
    // draw the flag and name on top of it.
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::SetCursorPosY(y + (kRowH - ImGui::GetTextLineHeight()) * 0.5f);
    widget_flag_label(&t, info.country);
    const char* name = info.name[0] ? info.name : ui_text("Unnamed lobby");
    const char* tag = "";
    // Kind 1 and locked are independent: a locked lobby of kind 1 shows both marks, a locked one
    // of another kind only "[locked]".
    if (info.kind == 1) tag = info.locked ? "  [2-console link] [locked]" : "  [2-console link]";
    else if (info.locked) tag = "  [locked]";
    // The longest tag has 27 characters, so the 40 extra bytes hold it even after a name that
    // fills its field. Anything longer is cut by snprintf.
    char shown[sizeof info.name + 40];
    std::snprintf(shown, sizeof shown, "%s%s", name, tag);
    char glyphs[sizeof shown];
    emoji_replace_text(shown, glyphs, sizeof glyphs);
    centred_text(y, glyphs);

    char cell[32];
    ImGui::TableSetColumnIndex(1);
    std::snprintf(cell, sizeof cell, "%d/%d", info.players, info.max_players);
    centred_text(y, cell);
    ImGui::TableSetColumnIndex(2);
    const ImVec4 dim = vec(t.text_dim);
    // Spectators switched on with no slots reads "No" as well, rather than "0/0".
    if (!info.spectators_on || info.spectator_slots < 1) {
      centred_text(y, ui_text("No"), &dim);
    } else {
      std::snprintf(cell, sizeof cell, "%d/%d", info.spectators, info.spectator_slots);
      centred_text(y, cell);
    }
    ImGui::TableSetColumnIndex(3);
    // A negative latency means there is no figure and gives a dash; 0 is a real value and shows as
    // "0 ms".
    if (info.latency_ms < 0) {
      centred_text(y, "\u2014", &dim);
    } else {
      std::snprintf(cell, sizeof cell, "%d ms", info.latency_ms);
      centred_text(y, cell);
    }
    ImGui::TableSetColumnIndex(4);
    // Centres the 64-wide button: 80 free pixels shift it by 8. The lower bound of 0 keeps it from
    // moving left out of a narrower column.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - 64.0f) * 0.5f));
    // y lies below the cell padding of 3 pushed above, so taking 3 off gives the row's top edge.
    // The 4 added is (32 - 24) / 2, the margin of a 24-high button.
    ImGui::SetCursorPosY(y - 3.0f + 4.0f);
    // Vertical padding is derived from the line height so the label fits the 24-high button: a
    // 16-high line gets 4 above and 4 below.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(ImGui::GetStyle().FramePadding.x, (24.0f - ImGui::GetTextLineHeight()) * 0.5f));
    ImGui::BeginDisabled(!ready);
    if (ImGui::Button(ui_text("Join"), ImVec2(64.0f, 24.0f))) {
      // Must be set before the call, because netplay_join_selected reads the row from the
      // selection and takes no index.
      n.selected_lobby = i;
      n.status[0] = '\0';
      netplay_join_selected(m);
    }
    ImGui::EndDisabled();
    ImGui::PopStyleVar();
    ImGui::PopID();
  }
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

// Calls both online-player slots without testing them. It may run only when netplay_browser_layout
// has set online_list, which requires both.
void draw_online_list(LauncherModel* m, const LauncherTheme& t, const NetplayHostApi* api) {
  ImGui::TextColored(vec(t.highlight), "%s", ui_text("PLAYERS ONLINE"));
  const int32_t count = api->online_player_count(api->user_data);
  ImGui::SameLine();
  // This is the host's full count. It can exceed the rows below, where blocked players and rows
  // that fail to load are skipped.
  ImGui::TextColored(vec(t.text_dim), "%d", count);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", ui_text("Players on the lobby server for this game."));
  ImGui::Spacing();
  if (count < 1) {
    ImGui::TextColored(vec(t.text_dim), "%s", ui_text("Nobody else is online for this game."));
    return;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8.0f, 3.0f));
  if (ImGui::BeginTable("netplay_online_table", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn(ui_text("Player"), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(ui_text("Where"), ImGuiTableColumnFlags_WidthFixed, 72.0f);
    for (int32_t i = 0; i < count; ++i) {
      OnlinePlayer p{};
      if (!api->get_online_player(api->user_data, i, &p)) continue;
      netplay_terminate(p);
      if (!netplay_online_player_listed(p)) continue;
      ImGui::PushID(int(i));
      ImGui::TableNextRow(0, 26.0f);
      ImGui::TableSetColumnIndex(0);
      widget_flag_label(&t, p.country);
      char name[96];
      emoji_replace_text(p.name[0] ? p.name : ui_text("Player"), name, sizeof name);
      // The player's own row is highlighted and gets no player menu; the menu and the ignored mark
      // belong to other players only.
      if (p.is_self) {
        ImGui::TextColored(vec(t.highlight), "%s", name);
        ImGui::SameLine(0.0f, 4.0f);
        ImGui::TextColored(vec(t.text_dim), "%s", ui_text("(you)"));
      } else {
        ImGui::TextUnformatted(name);
        // The menu receives the name as the host gave it, not the copy converted to glyphs for
        // drawing.
        menu_player(m, t, p.account_id, p.name, nullptr);
        if (moderation_kind(p.account_id) == kModerationIgnored) {
          ImGui::SameLine(0.0f, 4.0f);
          ImGui::TextColored(vec(t.text_dim), "%s", ui_text("(ignored)"));
        }
      }
      ImGui::TableSetColumnIndex(1);
      if (p.in_lobby) {
        if (p.hosting) ImGui::TextColored(vec(t.ok), "%s", ui_text("Hosting"));
        else ImGui::TextColored(vec(t.text), "%s", ui_text("In lobby"));
        // The hover test refers to the last item drawn, here the "Hosting" or "In lobby" text, so
        // it has to follow that text directly.
        if (p.lobby_name[0] && ImGui::IsItemHovered()) {
          char lobby[96];
          emoji_replace_text(p.lobby_name, lobby, sizeof lobby);
          ImGui::SetTooltip("%s", lobby);
        }
      } else {
        ImGui::TextColored(vec(t.text_dim), "%s", ui_text("Browsing"));
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

}  // namespace

// The player's own entry is listed whatever the moderation list says. Others vanish when blocked,
// while one who is ignored but not blocked stays and is marked in the list.
bool netplay_online_player_listed(const OnlinePlayer& p) {
  return p.is_self || !moderation_is_blocked(p.account_id);
}

// The order matters: settings come before the connection that uses them, and the poll comes before
// the error, match and connection state are read.
void netplay_browser_begin_frame(LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  NetplayViewState& n = m->netplay;
  if (!g_first_frame_done) {
    // Set before the load is tried, so a load that fails is not repeated on later frames.
    g_first_frame_done = true;
    // The fields start from the current view values and are copied back only when the load reports
    // success; otherwise the view keeps what it had.
    NetSettingsFields f{};
    launcher_copy_text(f.server_url, sizeof f.server_url, n.server_url);
    launcher_copy_text(f.host_port, sizeof f.host_port, n.host_port);
    launcher_copy_text(f.advertised_ip, sizeof f.advertised_ip, n.advertised_ip);
    launcher_copy_text(f.preferred_ip, sizeof f.preferred_ip, n.preferred_ip);
    if (netplay_settings_load_once(&f, nullptr)) {
      launcher_copy_text(n.server_url, sizeof n.server_url, f.server_url);
      launcher_copy_text(n.host_port, sizeof n.host_port, f.host_port);
      launcher_copy_text(n.advertised_ip, sizeof n.advertised_ip, f.advertised_ip);
      launcher_copy_text(n.preferred_ip, sizeof n.preferred_ip, f.preferred_ip);
      // The host gets the stored address here, ahead of the connect step further down in the same
      // frame. An empty address is not passed on.
      if (n.server_url[0] && api->set_server_url) api->set_server_url(api->user_data, n.server_url);
    }
    netplay_refresh_addresses(m);
  }
  // name_prompted makes this a single prompt: a player who dismisses it without entering a name is
  // not asked again on the next frame.
  if (!netplay_display_name(m)[0] && !n.player_name_open && !n.name_prompted) {
    n.name_prompted = 1;
    n.name_edit[0] = '\0';
    n.name_error[0] = '\0';
    n.player_name_open = 1;
  }
  if (!n.server_active) {
    netplay_connect_server(m);
    // The selection is a row number in the host's list, so it is dropped when a new connection is
    // started.
    n.selected_lobby = -1;
  }
  if (api->poll) api->poll(api->user_data);
  netplay_error_message(m, api);
  if (api->match_started && api->match_started(api->user_data)) netplay_start_match(m);
  const bool connected = api->is_connected && api->is_connected(api->user_data);
  // The status text doubles as state: a line that starts with these ten characters is a progress
  // note that may be removed or replaced. Any other text is left alone by the code below.
  const bool connecting_line = std::strncmp(n.status, "Connecting", 10) == 0;
  if (connected) {
    if (connecting_line) n.status[0] = '\0';
  } else {
    const bool connecting = api->is_connecting && api->is_connecting(api->user_data);
    // The replacement no longer begins with "Connecting", so it is written once and not again each
    // frame.
    if (!connecting && n.server_active && connecting_line) set_status(m, "Could not reach lobby server.");
  }
}

// Starts from one list that fills the area and takes space away for each panel the table supports.
// Without a table, or in browse mode 1, the list keeps everything.
NetplayBrowserLayout netplay_browser_layout(const LauncherModel* m, float avail_w, float avail_h,
                                            float item_spacing_y) {
  NetplayBrowserLayout l{false, false, avail_w, avail_h};
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api || m->netplay.browse_mode == 1) return l;
  if (api->online_player_count && api->get_online_player && avail_w >= 880.0f) {
    l.online_list = true;
    // 300 is the online panel's width and 20 the gap that page_netplay puts before it. A width of
    // 1000 leaves 680 for the lobbies; below 880 there is no panel.
    l.list_w = avail_w - (300.0f + 20.0f);
  }
  if (api->server_chat_send && api->server_chat_count && api->server_chat_get && api->is_connected &&
      api->is_connected(api->user_data)) {
    l.server_chat = true;
    const float gap = std::max(10.0f, item_spacing_y * 2.0f);
    // With a spacing of 4 the gap is 10, so a height of 600 leaves 600 - 242 = 358. At 430 or less
    // the list keeps its full height and the chat follows below it.
    if (avail_h > 430.0f) l.list_h = avail_h - (230.0f + gap + 2.0f);
  }
  return l;
}

void page_netplay(LauncherModel* m, const LauncherTheme& t) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  NetplayViewState& n = m->netplay;
  netplay_browser_begin_frame(m);
  // The frame start can start a match; once an exit code is set, nothing more is drawn.
  if (m->exit_code != 0) return;

  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const NetplayBrowserLayout l = netplay_browser_layout(m, avail.x, avail.y, ImGui::GetStyle().ItemSpacing.y);
  // Makes the panels' backgrounds transparent. The matching pop is at the very end, so a return
  // added in between would unbalance ImGui's style stack.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  const float top = ImGui::GetCursorPosY();
  launcher_layout_begin("netplay_lobbies", ImVec2(l.list_w, l.list_h));
  ImGui::TextColored(vec(t.highlight), "%s", ui_text("LOBBIES"));
  if (n.status[0]) {
    ImGui::SameLine();
    ImGui::TextColored(vec(t.warn), "%s", n.status);
  }
  ImGui::Spacing();
  // The block list and browse mode go to the host before the table is drawn, so the rows are read
  // after both have been handed over. A mode other than 1 is sent as 2.
  netplay_push_blocklist(m);
  if (api->set_browse_mode) api->set_browse_mode(api->user_data, n.browse_mode == 1 ? 1 : 2);
  draw_lobby_table(m, t, api);
  launcher_layout_end();
  // Saved because the online panel moves the cursor; the chat is placed from this value.
  const float list_bottom = ImGui::GetCursorPosY();

  if (l.online_list) {
    ImGui::SameLine(0.0f, 20.0f);
    // SameLine moves right of the list, and the saved top aligns both panels at their upper edge.
    ImGui::SetCursorPosY(top);
    launcher_layout_begin("netplay_online", ImVec2(300.0f, l.list_h));
    draw_online_list(m, t, api);
    launcher_layout_end();
  }
  if (l.server_chat) {
    ImGui::SetCursorPosY(list_bottom);
    // Same formula as in netplay_browser_layout, which reserved this space, so the two must change
    // together. With a spacing of 4 the gap is 10: 4 after the list, a dummy of 2, then 4 more.
    const float gap = std::max(10.0f, ImGui::GetStyle().ItemSpacing.y * 2.0f);
    // The spacing after the list and after the dummy make up the rest of the gap.
    ImGui::Dummy(ImVec2(0.0f, std::max(0.0f, gap - 2.0f * ImGui::GetStyle().ItemSpacing.y)));
    launcher_layout_begin("netplay_server_chat", ImVec2(l.list_w, 230.0f));
    netplay_chat_panel(m, t, netplay_server_chat_slots(api), "server_chat", "SERVER CHAT",
                       "Everyone online for this game sees this \u2014 no history, only what is said while you are "
                       "here.",
                       "Message everyone playing this game\u2026", "Server chat is not available right now.",
                       n.server_chat_input, sizeof n.server_chat_input, &n.server_chat_serial,
                       &n.server_chat_refocus);
    launcher_layout_end();
  }
  ImGui::PopStyleColor();
}

// Joins the selected row, or opens the password dialog for it. Refusals end up in the status line.
void netplay_join_selected(LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  NetplayViewState& n = m->netplay;
  if (n.selected_lobby < 0) {
    set_status(m, "Select a lobby from the server list.");
    return;
  }
  LobbyInfo info;
  // The row is fetched again at the moment of joining, since the selection is only an index and
  // the list may have become shorter since it was drawn.
  if (!fetch_lobby(api, n.selected_lobby, &info)) {
    set_status(m, "Selected lobby is no longer available.");
    return;
  }
  if (info.locked) {
    // The password field is shared with the direct-join dialog, so it is emptied before this one
    // opens. No join is attempted yet; the dialog reads the same selected row later.
    n.join_password[0] = '\0';
    n.join_lobby_open = 1;
    return;
  }
  if (!api->join_lobby) return;
  char endpoint[32];
  if (!pick_guest_port(m, endpoint, sizeof endpoint)) return;
  const int32_t rc = api->join_lobby(api->user_data, &info, "", endpoint);
  if (rc == 0) {
    apply_join(m, info);
  } else if (rc == -3) {
    set_status(m, "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
  } else {
    set_status(m, "Could not join lobby.");
  }
}

// Runs from the password dialog. On refusal the flag stays set, so the dialog remains open with
// the reason and the password can be corrected. If the row has gone, nothing happens.
void netplay_join_lobby_dialog_join(LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api || !api->get_lobby || !api->join_lobby) return;
  NetplayViewState& n = m->netplay;
  LobbyInfo info;
  if (!fetch_lobby(api, n.selected_lobby, &info)) return;
  char endpoint[32];
  if (!pick_guest_port(m, endpoint, sizeof endpoint)) return;
  n.join_password[sizeof n.join_password - 1] = '\0';
  const int32_t rc = api->join_lobby(api->user_data, &info, n.join_password, endpoint);
  if (rc == 0) {
    apply_join(m, info);
    n.join_lobby_open = 0;
    n.status[0] = '\0';
  } else if (rc == -2) {
    set_status(m, "Incorrect password.");
  } else if (rc == -3) {
    set_status(m, "No LAN/Direct IP lobby at that address.");
  } else {
    set_status(m, "Could not join lobby.");
  }
}

// Tests only that the host text is not empty and that the port parses; the host text itself is not
// checked. It both greys out the button and guards the join.
bool netplay_join_direct_enabled(const LauncherModel* m) {
  if (!m) return false;
  const NetplayViewState& n = m->netplay;
  return n.direct_ip[0] != '\0' && parse_port(n.direct_port);
}

// Joins without a list row by building a lobby record that carries nothing but an id, "lan:"
// followed by host and port.
void netplay_join_direct_join(LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api || !api->join_lobby || !netplay_join_direct_enabled(m)) return;
  NetplayViewState& n = m->netplay;
  n.direct_ip[sizeof n.direct_ip - 1] = '\0';
  n.direct_port[sizeof n.direct_port - 1] = '\0';
  n.join_password[sizeof n.join_password - 1] = '\0';
  char id[96];
  std::snprintf(id, sizeof id, "lan:%s:%s", n.direct_ip, n.direct_port);
  // Zero-filled, so the record states no seat count; after the join the seats therefore come from
  // the product's player count.
  LobbyInfo info{};
  // The host reads the id within its field; one that would not end there is
  // refused rather than handed over cut or unterminated.
  if (std::strlen(id) >= sizeof info.id) {
    set_status(m, kJoinDirectTooLong);
    return;
  }
  // The length test above leaves room for the terminator, which the added 1 copies along.
  std::memcpy(info.id, id, std::strlen(id) + 1);
  char endpoint[32];
  if (!pick_guest_port(m, endpoint, sizeof endpoint)) return;
  const int32_t rc = api->join_lobby(api->user_data, &info, n.join_password, endpoint);
  if (rc == 0) {
    n.local_lobby = 1;
    launcher_copy_text(n.lobby_endpoint, sizeof n.lobby_endpoint, id + 4);
    n.status[0] = '\0';
    n.join_direct_open = 0;
    // Same result as joined_seats for a lobby that does not know its seats: a player_count of 1
    // gives 2, and 12 gives 8.
    n.lobby_seats = clampi(m->player_count, 2, 8);
  } else if (rc == -2) {
    set_status(m, "Incorrect password.");
  } else if (rc == -3) {
    set_status(m,
               "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, and the "
               "firewall allows the game port.");
  } else {
    set_status(m, "Could not join (lobby full, already started, or game/version mismatch).");
  }
}

void modal_join_lobby(LauncherModel* m, const LauncherTheme& t) {
  if (!launcher_netplay_table(m)) return;
  NetplayViewState& n = m->netplay;
  if (!begin_modal("Join Lobby", n.join_lobby_open)) return;
  ImGui::SetNextItemWidth(320.0f);
  ImGui::InputText(ui_text("Password"), n.join_password, sizeof n.join_password, ImGuiInputTextFlags_Password);
  if (n.status[0]) ImGui::TextColored(vec(t.warn), "%s", n.status);
  ImGui::Spacing();
  // Cancel and Escape only clear the flag. The popup is closed further down, on the same path that
  // a successful join takes.
  if (ImGui::Button(ui_text("Cancel"), ImVec2(120.0f, 0.0f)) || tvx_imgui::EscapeCancels()) n.join_lobby_open = 0;
  ImGui::SameLine();
  if (ImGui::Button(ui_text("Join"), ImVec2(120.0f, 0.0f)) && m->netplay_enabled) netplay_join_lobby_dialog_join(m);
  if (!n.join_lobby_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void modal_join_direct(LauncherModel* m, const LauncherTheme& t) {
  if (!launcher_netplay_table(m)) return;
  NetplayViewState& n = m->netplay;
  if (!begin_modal("Join Direct", n.join_direct_open)) return;
  // The window sizes itself to its content, so the long text needs a fixed wrap width of 460 to
  // break into lines.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
  ImGui::TextUnformatted(ui_text(
      "Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh \u2014 hosts announce "
      "via UDP broadcast). The host must create with LAN/Direct IP Only checked and keep the waiting room open. Use "
      "their LAN IP on the same network, or their Public IP with UDP port-forwarded to the host PC. Online (Vexa) "
      "lobbies: join from the server list instead."));
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  ImGui::SetNextItemWidth(280.0f);
  ImGui::InputText(ui_text("Host IP"), n.direct_ip, sizeof n.direct_ip);
  ImGui::SetNextItemWidth(160.0f);
  // The filter admits digits only, but an empty or out-of-range number can still be typed, so the
  // button also depends on parse_port.
  ImGui::InputText(ui_text("Port"), n.direct_port, sizeof n.direct_port, ImGuiInputTextFlags_CallbackCharFilter,
                   digits_only);
  ImGui::SetNextItemWidth(280.0f);
  ImGui::InputText(ui_text("Password (optional)"), n.join_password, sizeof n.join_password,
                   ImGuiInputTextFlags_Password);
  ImGui::Spacing();
  if (n.status[0]) ImGui::TextColored(vec(t.warn), "%s", n.status);
  if (ImGui::Button(ui_text("Cancel"), ImVec2(120.0f, 0.0f)) || tvx_imgui::EscapeCancels()) n.join_direct_open = 0;
  ImGui::SameLine();
  ImGui::BeginDisabled(!netplay_join_direct_enabled(m));
  // The click is stored and acted on after EndDisabled, so the join runs outside the disabled
  // block.
  const bool join = ImGui::Button(ui_text("Join Direct"), ImVec2(140.0f, 0.0f));
  ImGui::EndDisabled();
  if (join && m->netplay_enabled) netplay_join_direct_join(m);
  if (!n.join_direct_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
