/*
 * Draws the modal for setting up a lobby and carries out the creation behind its Create Lobby
 * button. Each frame modal_host_lobby edits the model's view state in place; host_lobby_create
 * later reads that same state, settles a UDP port, and gives the host table the match options
 * before the lobby itself. Both share one static status line, so a failure stays on screen across
 * frames. The popup closes once host_lobby_open is zero, which Cancel and a successful creation
 * both bring about. Address and port choices reach the settings file when they are edited, and
 * again after a lobby is created.
 */
#include "launcher/netplay/netplay_host_dialog.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_firmware.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_netplay.h"
#include "launcher/launcher_options.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/netplay/net_probe.h"
#include "launcher/netplay/net_settings.h"
#include "launcher/netplay/netplay_host_api.h"
#include "launcher/netplay/netplay_ops.h"
#include "launcher/netplay/netplay_ui.h"
#include "platform/imgui_compat.h"

namespace {

// Set by host_lobby_create when it fails. It is cleared on success, on Cancel and whenever the
// popup is not being drawn, so an old message does not greet the next opening.
char g_status[160];  // the dialog's status line

int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The product's player count raised to 2 and cut to 8.
int32_t seat_ceiling(const LauncherModel* m) { return clampi(launcher_player_count(m), 2, 8); }

// The address field can also hold a progress text. The two texts are matched exactly, and other
// non-empty content passes.
bool real_address(const char* a) {
  return a[0] && std::strcmp(a, "Unavailable") != 0 && std::strcmp(a, "Detecting...") != 0;
}

// The format must hold exactly one %s, as the two port messages below do.
void port_message(const char* format, const char* port) { std::snprintf(g_status, sizeof g_status, format, port); }

constexpr const char* kNoFreePort = "No free UDP port near %s. Try again.";
constexpr const char* kPortInUse = "Port %s is already in use. Choose a different port for this LAN lobby.";
constexpr const char* kLinkLabel = "2-console link \u2014 2 consoles, 4 players";
constexpr const char* kStandardLabel = "Standard \u2014 1 console, 2 players";

// Gives "label (address)", or the bare address when the entry has no label. Text too long for the
// buffer is cut.
void address_label(const AddressEntry& e, char* out, size_t size) {
  if (e.label[0]) std::snprintf(out, size, "%s (%s)", e.label, e.address);
  else std::snprintf(out, size, "%s", e.address);
}

}  // namespace

const char* host_lobby_status() { return g_status; }

HostSeatChoice host_lobby_seat_choice(const LauncherModel* m, bool kind_offered, int32_t kind) {
  // These defaults stand for a null model or a player count below 2: two seats, locked.
  HostSeatChoice c{2, true, nullptr};
  const int32_t count = m ? launcher_player_count(m) : 0;
  if (count >= 2) {
    c.limit = count > 8 ? 8 : count;
    // A lobby type on offer decides the seats itself, so the choice is locked whatever the count.
    // Without one, a count of 4 gives limit 4 unlocked, and a count of 12 gives limit 8 unlocked.
    c.locked = count == 2 || kind_offered;
  }
  if (c.locked) {
    // The offer is tested first, so a two-player game that also offers lobby types shows the lobby
    // type note.
    if (kind_offered) c.note = kind == 1 ? "(set by lobby type)" : "(one console seats 2)";
    else c.note = "(this game is 2-player)";
  }
  return c;
}

// Looks at the port as text; whether it is free is found out in host_lobby_create, after the
// button is pressed.
bool host_lobby_can_create(const LauncherModel* m) {
  if (!m) return false;
  const NetplayViewState& n = m->netplay;
  return parse_port(n.host_port) && real_address(n.advertised_ip) && launcher_netplay_ready(m);
}

// Saves these four fields together from the current view state, so a change to one writes the
// present text of the others too. The lobby password is not among them.
void netplay_write_network_settings(const LauncherModel* m) {
  if (!m) return;
  const NetplayViewState& n = m->netplay;
  NetSettingsFields f{};
  launcher_copy_text(f.server_url, sizeof f.server_url, n.server_url);
  launcher_copy_text(f.host_port, sizeof f.host_port, n.host_port);
  launcher_copy_text(f.advertised_ip, sizeof f.advertised_ip, n.advertised_ip);
  launcher_copy_text(f.preferred_ip, sizeof f.preferred_ip, n.preferred_ip);
  netplay_settings_save(&f, nullptr);
}

void host_lobby_create(LauncherModel* m) {
  if (!m) return;
  NetplayViewState& n = m->netplay;
  // The refusal goes to the error shown under the name field, not to the status line, and the next
  // edit there clears it.
  if (netplay_name_rejected(m, n.host_lobby_name)) {
    launcher_copy_text(n.lobby_name_error, sizeof n.lobby_name_error,
                       "That lobby name can't be used. Please rename the lobby.");
    return;
  }
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api || !api->host_lobby) return;
  void* u = api->user_data;
  const bool lan = n.host_lan_only != 0;
  // Asked for before hosting. Whether a connection exists is looked at after the lobby is made,
  // where local_lobby is decided.
  if (!lan) netplay_connect_server(m);

  char endpoint[96];
  std::snprintf(endpoint, sizeof endpoint, "%s:%s", n.advertised_ip, n.host_port);
  const int port = endpoint_port(endpoint);
  if (!lan) {
    // Online: the lobby may move to the next free port nearby.
    const int free_port = udp_port_find_free(port, kNetScanWidth);
    if (free_port < 0 ||
        (free_port != port && endpoint_set_port(endpoint, sizeof endpoint, free_port) != 0)) {
      port_message(kNoFreePort, n.host_port);
      return;
    }
  } else if (!udp_port_check(port)) {
    // LAN: the address the user gave out must hold exactly.
    port_message(kPortInUse, n.host_port);
    return;
  }

  const char* name = n.host_lobby_name[0] ? n.host_lobby_name : "Netplay Lobby";
  // Cut again here because the stored value may not suit the current game: 6 seats with a player
  // count of 4 become 4. The result is written back so that the view agrees with what is hosted.
  const int32_t seats = clampi(n.host_max_players, 2, seat_ceiling(m));
  n.host_max_players = seats;
  // The option slots may be missing, and each is skipped on its own. They are called before
  // host_lobby so that the values are in place when the lobby is made.
  if (api->set_rollback) api->set_rollback(u, n.rollback ? 1 : 0);
  if (api->set_prediction) api->set_prediction(u, n.prediction);
  if (api->set_input_delay) api->set_input_delay(u, n.input_delay);

  const int32_t r = api->host_lobby(u, name, endpoint, n.host_password, &m->settings, lan ? 1 : 0, seats);
  // The port can still be refused at this point although the check above passed, so -4 gets the
  // same port messages. Other non-zero results share one general text.
  if (r == -4) {
    port_message(lan ? kPortInUse : kNoFreePort, n.host_port);
    return;
  }
  if (r != 0) {
    launcher_copy_text(g_status, sizeof g_status, "Could not create lobby.");
    return;
  }
  // The port may have moved, so the field is refilled from the endpoint that was hosted. The last
  // colon is used because the address part could contain colons itself.
  const char* colon = std::strrchr(endpoint, ':');
  launcher_copy_text(n.host_port, sizeof n.host_port, colon ? colon + 1 : "");
  launcher_copy_text(n.lobby_endpoint, sizeof n.lobby_endpoint, endpoint);
  // Copied through a temporary: both are view-state buffers.
  char advertised[sizeof n.advertised_ip];
  launcher_copy_text(advertised, sizeof advertised, n.advertised_ip);
  launcher_copy_text(n.preferred_ip, sizeof n.preferred_ip, advertised);
  // Has to follow the copies above, or the file would keep the old port and preferred address.
  netplay_write_network_settings(m);
  n.lobby_seats = seats;
  g_status[0] = '\0';
  // An online lobby counts as local too if the table reports no connection or has no slot to ask.
  if (lan) n.local_lobby = 1;
  else if (!api->is_connected || !api->is_connected(u)) n.local_lobby = 1;  // hosted without the server
  // modal_host_lobby tests this flag right after the call and closes the popup in the same frame.
  n.host_lobby_open = 0;
}

void modal_host_lobby(LauncherModel* m, const LauncherTheme& t) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) {
    g_status[0] = '\0';
    return;
  }
  void* u = api->user_data;
  NetplayViewState& n = m->netplay;
  constexpr const char* kTitle = "Host Lobby";
  netplay_ui_open_centred(kTitle, n.host_lobby_open != 0);
  ImGui::SetNextWindowSizeConstraints(ImVec2(520.0f, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
  // EndPopup may be called only when this returned true, hence the early return.
  if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    g_status[0] = '\0';
    return;
  }

  // Lobby name.
  netplay_ui_text(t.text_dim, ui_text("Lobby name"));
  ImGui::SetNextItemWidth(430.0f);
  ImGui::InputText("##host_lobby_name", n.host_lobby_name, sizeof n.host_lobby_name);
  netplay_ui_note("##host_lobby_name");
  // The refusal stays visible until the player types in the name field.
  if (ImGui::IsItemEdited()) n.lobby_name_error[0] = '\0';
  else if (n.lobby_name_error[0]) netplay_ui_wrapped(t.warn, 430.0f, n.lobby_name_error);
  ImGui::Spacing();

  // Lobby type, where the host offers the two-console link.
  const bool kind_offered = api->link_lobby_available && api->link_lobby_available(u);
  int32_t kind = 0;
  if (kind_offered) {
    netplay_ui_text(t.text_dim, ui_text("Lobby Type"));
    kind = api->get_lobby_kind ? api->get_lobby_kind(u) : 0;
    ImGui::SetNextItemWidth(220.0f);
    if (ImGui::BeginCombo("##host_lobby_kind", ui_text(kind == 1 ? kLinkLabel : kStandardLabel))) {
      if (tvx_imgui::ComboEntry(ui_text(kStandardLabel), kind != 1) && api->set_lobby_kind) api->set_lobby_kind(u, 0);
      if (tvx_imgui::ComboEntry(ui_text(kLinkLabel), kind == 1) && api->set_lobby_kind) api->set_lobby_kind(u, 1);
      ImGui::EndCombo();
    }
    netplay_ui_note("##host_lobby_kind");
    // Read again because the combo may just have changed it. The seats follow what the host
    // reports, not what was clicked.
    kind = api->get_lobby_kind ? api->get_lobby_kind(u) : 0;
    if (kind == 1) {
      ImGui::SameLine();
      netplay_ui_text(t.text_dim, ui_text("P1/P2 on console A, P3/P4 on console B"));
      // Set on every frame while the type is offered, so the seats cannot drift from the lobby
      // type. The clamp below may still lower 4 to the game's own limit.
      n.host_max_players = 4;
    } else {
      n.host_max_players = 2;
    }
    ImGui::Spacing();
  }

  // Max players.
  const HostSeatChoice seats = host_lobby_seat_choice(m, kind_offered, kind);
  // Done before the preview is built, so the combo does not show a count beyond the limit.
  n.host_max_players = clampi(n.host_max_players, 2, seats.limit);
  netplay_ui_text(t.text_dim, ui_text("Max Players"));
  ImGui::SetNextItemWidth(140.0f);
  ImGui::BeginDisabled(seats.locked);
  char preview[16];
  std::snprintf(preview, sizeof preview, "%d", n.host_max_players);
  if (ImGui::BeginCombo("##host_max_players", preview)) {
    for (int32_t v = 2; v <= seats.limit; ++v) {
      char item[16];
      std::snprintf(item, sizeof item, "%d", v);
      const bool current = v == n.host_max_players;
      if (tvx_imgui::ComboEntry(item, current)) n.host_max_players = v;
    }
    ImGui::EndCombo();
  }
  netplay_ui_note("##host_max_players");
  ImGui::EndDisabled();
  if (seats.note) {
    ImGui::SameLine();
    netplay_ui_text(t.text_dim, ui_text(seats.note));
  }

  // Spectators (online lobbies only).
  if (api->get_allow_spectators && api->set_allow_spectators && !n.host_lan_only) {
    ImGui::Spacing();
    bool allow = api->get_allow_spectators(u) != 0;
    if (ImGui::Checkbox(ui_text("Allow Spectators"), &allow)) api->set_allow_spectators(u, allow ? 1 : 0);
    netplay_ui_note("Allow Spectators");
    ImGui::SameLine();
    char note[64];
    // The translated text serves as the format, so a translation must keep its single %d.
    std::snprintf(note, sizeof note, ui_text("up to %d, on top of the players"), 4);
    netplay_ui_text(t.text_dim, note);
  }

  // Address and port.
  ImGui::Spacing();
  if (ImGui::BeginTable("##host_lan_conn", 2, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300.0f);
    ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120.0f);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    netplay_ui_text(t.text_dim, ui_text("Advertised IP Address"));
    ImGui::TableSetColumnIndex(1);
    netplay_ui_text(t.text_dim, ui_text("Port"));
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::SetNextItemWidth(-FLT_MIN);
    // With fewer than two addresses there is nothing to choose, so the current one is shown
    // read-only.
    if (n.address_count < 2) {
      ImGui::InputText("##host_ip", n.advertised_ip, sizeof n.advertised_ip, ImGuiInputTextFlags_ReadOnly);
    } else {
      const int count = n.address_count > 8 ? 8 : n.address_count;
      // Stays 0 when no entry matches the advertised address, and the combo then shows the first
      // entry.
      int current = 0;
      for (int i = 0; i < count; ++i)
        if (std::strcmp(n.addresses[i].address, n.advertised_ip) == 0) {
          current = i;
          break;
        }
      char label[140];
      address_label(n.addresses[current], label, sizeof label);
      if (ImGui::BeginCombo("##host_ip", label)) {
        for (int i = 0; i < count; ++i) {
          char item[140];
          address_label(n.addresses[i], item, sizeof item);
          // Keeps entries with equal labels apart for ImGui.
          ImGui::PushID(i);
          if (tvx_imgui::ComboEntry(item, i == current)) {
            // A pick becomes both the advertised and the preferred address and is saved at once,
            // without waiting for Create Lobby.
            launcher_copy_text(n.advertised_ip, sizeof n.advertised_ip, n.addresses[i].address);
            launcher_copy_text(n.preferred_ip, sizeof n.preferred_ip, n.addresses[i].address);
            netplay_write_network_settings(m);
          }
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
    }
    netplay_ui_note("##host_ip");
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##host_port", n.host_port, sizeof n.host_port, ImGuiInputTextFlags_CharsDecimal);
    netplay_ui_note("##host_port");
    // Saves once when the field is left after a change, rather than on each keystroke.
    if (ImGui::IsItemDeactivatedAfterEdit()) netplay_write_network_settings(m);
    ImGui::EndTable();
  }

  // Password: handed to the table only.
  ImGui::Spacing();
  netplay_ui_text(t.text_dim, ui_text("Password (optional)"));
  ImGui::SetNextItemWidth(430.0f);
  ImGui::InputText("##host_password", n.host_password, sizeof n.host_password, ImGuiInputTextFlags_Password);
  netplay_ui_note("##host_password");
  ImGui::Spacing();

  if (netplay_ui_button(ui_text("Cancel"), ImVec2(120.0f, 0.0f)) || tvx_imgui::EscapeCancels()) {
    n.host_lobby_open = 0;
    g_status[0] = '\0';
  }
  ImGui::SameLine();
  const bool ready = launcher_netplay_ready(m);
  ImGui::BeginDisabled(!host_lobby_can_create(m));
  const bool create = netplay_ui_button(ui_text("Create Lobby"), ImVec2(150.0f, 0.0f));
  ImGui::EndDisabled();
  // The tooltip explains a disabled button, and ImGui reports hovering over one only with this
  // flag.
  if (!ready && launcher_is_disc_platform(m) && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", ui_text("Mount the supported .cue dump for netplay."));
  // Runs before the status and flag tests below, so a failure is shown, or a success closes the
  // popup, in this same frame.
  if (create) host_lobby_create(m);
  if (g_status[0]) netplay_ui_text(t.warn, g_status);
  if (!n.host_lobby_open) {
    g_status[0] = '\0';
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}
