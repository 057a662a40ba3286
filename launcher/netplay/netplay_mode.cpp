/*
 * Draws the choice between LAN and online play, the sign-in page and the player name dialog. LAN
 * leads to view 3 with browse mode 1. Online leads to the same view with mode 2, either directly
 * or by way of view 9 when sign-in is offered and the account is not signed in. Both pages poll
 * the host table before reading the account state, so a sign-in finished elsewhere shows up while
 * they are being drawn. Two static waits measure how long a sign-in has been pending and are
 * rewound when that state ends.
 */
#include "launcher/netplay/netplay_mode.h"

#include <cstdio>
#include <cstring>

#include "launcher/launcher_emoji.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_netplay.h"
#include "launcher/launcher_settings_ops.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/netplay/netplay_host_api.h"
#include "launcher/netplay/netplay_ops.h"
#include "launcher/netplay/netplay_ui.h"
#include "platform/imgui_compat.h"

namespace {

constexpr double kSavedSignInWait = 5.0;  // seconds the choice page waits for a saved sign-in
constexpr double kBrowserWait = 10.0;     // seconds before the sign-in page offers a retry

// A wait measured on the netplay clock.
struct Wait {
  bool running = false;
  double since = 0.0;
  // The first call starts the clock and returns 0; later calls return the seconds since then. It
  // is meant to be called on each frame of the wait, with stop() making the next call start
  // afresh.
  double elapsed() {
    const double now = netplay_ui_now();
    if (!running) {
      running = true;
      since = now;
    }
    return now - since;
  }
  void stop() { running = false; }
};

Wait g_mode_wait;     // choice page: a saved sign-in being checked
Wait g_sign_in_wait;  // sign-in page: the browser sign-in

constexpr const char* kGuestText =
    "Find players on the lobby server. This server does not offer sign-in, so you will play as a guest.";
constexpr const char* kSignInText =
    "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.";
constexpr const char* kCheckingText = "Checking your saved sign-in\u2026";

// Reduces a missing table, a missing slot or a value outside 0 to 3 to state 0. The callers treat
// 1 as a sign-in in progress, 2 as signed in and 3 as not signed in, possibly with a message to
// show.
int32_t account_state(const NetplayHostApi* api) {
  if (!api || !api->account_state) return 0;
  const int32_t s = api->account_state(api->user_data);
  return (s >= 0 && s <= 3) ? s : 0;
}

// Needs the start slot as well as a yes from the host, since an offer that could not be started
// would lead nowhere.
bool sign_in_offered(const NetplayHostApi* api) {
  return api && api->start_sign_in && api->sign_in_available && api->sign_in_available(api->user_data);
}

// Turns null into an empty string, so callers can test the first character without a null check.
const char* host_text(const char* t) { return t ? t : ""; }

void gap(float h) { ImGui::Dummy(ImVec2(0.0f, h)); }

}  // namespace

// A width of 1000 gives cards of 420, while 630 gives (630 - 30) / 2 = 300. The 30 covers the gap
// of 24 that page_netplay_mode leaves between the two cards.
float netplay_mode_card_width(float available) { return available > 900.0f ? 420.0f : (available - 30.0f) / 2.0f; }

// An invisible button takes the input, and the card is then painted over its rectangle through the
// draw list. Returns true on the frame of the click.
bool widget_choice_card(const LauncherTheme& t, const char* id, const char* title, const char* description,
                        float width, bool emphasised) {
  // Every card uses the same "##card" button name, so the caller's id is what tells them apart.
  ImGui::PushID(id);
  // Taken before the button is placed, because the button moves the cursor.
  const ImVec2 p0 = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, 150.0f));
  // Focus counts like hovering, so a card reached by keyboard or gamepad is highlighted too.
  const bool active = ImGui::IsItemHovered() || ImGui::IsItemFocused();
  netplay_ui_note(title);
  const ImVec2 p1(p0.x + width, p0.y + 150.0f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p0, p1, ImGui::GetColorU32(netplay_ui_vec(active ? t.card : t.panel)), 10.0f);
  if (active) {
    dl->AddRect(p0, p1, ImGui::GetColorU32(netplay_ui_vec(emphasised ? t.accent : t.nav_cursor)), 10.0f, 0, 2.0f);
  } else {
    dl->AddRect(p0, p1, ImGui::GetColorU32(netplay_ui_vec(t.border)), 10.0f, 0, 1.0f);
  }
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  dl->AddText(font, size, ImVec2(p0.x + 20.0f, p0.y + 18.0f),
              ImGui::GetColorU32(netplay_ui_vec(emphasised ? t.highlight : t.text)), title);
  // A card 300 wide leaves 300 - 20 - 28 = 252 for the text. The floor of 1 below matters because
  // ImGui takes a wrap width of 0 as no wrapping.
  const float wrap = (p1.x - 28.0f) - (p0.x + 20.0f);
  dl->AddText(font, size, ImVec2(p0.x + 20.0f, p0.y + 50.0f), ImGui::GetColorU32(netplay_ui_vec(t.text_dim)),
              description, nullptr, wrap > 1.0f ? wrap : 1.0f);
  // Moves past the card's height of 150 plus a gap of 14, since text added to the draw list does
  // not move the cursor.
  ImGui::SetCursorScreenPos(ImVec2(p0.x, p0.y + 164.0f));
  ImGui::PopID();
  return clicked;
}

// Opens no connection itself. It marks the server as inactive, selects mode 2 and leaves a status
// text for view 3 to start with.
void netplay_start_online_browser(LauncherModel* m) {
  if (!m) return;
  NetplayViewState& n = m->netplay;
  n.browse_mode = 2;
  n.server_active = 0;
  launcher_copy_text(n.status, sizeof n.status, "Connecting to lobby server\u2026");
  launcher_set_view(m, 3);
}

// Without this, a wait begun on an earlier visit would also count the time spent away from the
// page, and its limit could seem passed at once.
void netplay_mode_reset_timers() {
  g_mode_wait.stop();
  g_sign_in_wait.stop();
}

void page_netplay_mode(LauncherModel* m, const LauncherTheme& t) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  void* u = api->user_data;
  if (api->poll) api->poll(u);
  NetplayViewState& n = m->netplay;

  const float avail = ImGui::GetContentRegionAvail().x;
  const float width = netplay_mode_card_width(avail);
  netplay_ui_text(t.highlight, ui_text("NETPLAY"));
  ImGui::Spacing();
  netplay_ui_wrapped(t.text_dim, avail < 760.0f ? avail : 760.0f,
                     ui_text("How do you want to play? You can change this any time by coming back here."));
  gap(18.0f);

  // Both cards and the account line are placed from this point, because each card moves the cursor
  // below itself.
  const ImVec2 top = ImGui::GetCursorScreenPos();
  if (widget_choice_card(t, "lan", ui_text("LAN / Direct IP"),
                         ui_text("Play with someone on your network, or connect straight to an address they give "
                                 "you. No account, no lobby server."),
                         width, false)) {
    // Clears what an earlier online visit may have left, so the LAN view does not start with its
    // status text.
    n.server_active = 0;
    n.browse_mode = 1;
    n.status[0] = '\0';
    launcher_set_view(m, 3);
  }

  // The online card's text and whether it can be clicked follow the sign-in.
  const bool offered = api->account_state && sign_in_offered(api);
  const int32_t state = offered ? account_state(api) : 0;
  const char* description = kGuestText;
  bool enabled = true;
  bool checking = false;
  double waited = 0.0;
  if (!offered) {
    g_mode_wait.stop();
  } else if (state == 1) {
    checking = true;
    waited = g_mode_wait.elapsed();
    // During the first five seconds the card is disabled, which gives a saved sign-in time to
    // finish. From 5.0 seconds on it can be clicked even if the check is still running, so a slow
    // answer does not lock the player out.
    if (waited < kSavedSignInWait) {
      description = kCheckingText;
      enabled = false;
    } else {
      description = kSignInText;
    }
  } else {
    g_mode_wait.stop();
    description = kSignInText;
  }

  // With cards 420 wide, the second starts 444 to the right of the first, at the same height.
  ImGui::SetCursorScreenPos(ImVec2(top.x + width + 24.0f, top.y));
  ImGui::BeginDisabled(!enabled);
  const bool online = widget_choice_card(t, "online", ui_text("Online Netplay"), ui_text(description), width, true);
  ImGui::EndDisabled();
  if (online) {
    if (!offered) {
      g_mode_wait.stop();
      netplay_start_online_browser(m);
    } else if (account_state(api) == 2) {
      netplay_start_online_browser(m);
    } else {
      launcher_set_view(m, 9);
    }
  }

  // The cards are 150 tall, so this leaves 40 clear beneath them.
  ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + 190.0f));
  // Read separately from the state above, which is forced to 0 when sign-in is not offered. An
  // account that is already signed in is thus still named here.
  const int32_t shown = api->account_state ? account_state(api) : 0;
  if (shown == 2) {
    netplay_ui_text(t.text_dim, ui_text("Signed in as"));
    ImGui::SameLine(0.0f, 6.0f);
    char name[128];
    emoji_replace_text(host_text(api->account_name ? api->account_name(u) : nullptr), name, sizeof name);
    netplay_ui_text(t.ok, name);
  } else if (checking) {
    netplay_ui_text(t.text_dim, ui_text(waited < kSavedSignInWait
                                            ? kCheckingText
                                            : "Still checking your saved sign-in \u2014 you can continue as a guest."));
  } else if (shown == 3) {
    const char* msg = host_text(api->sign_in_message ? api->sign_in_message(u) : nullptr);
    char line[320];
    // The translated format must keep both %s. An empty message leaves out the dash as well,
    // giving just "Not signed in".
    std::snprintf(line, sizeof line, ui_text("Not signed in%s%s"), *msg ? " \u2014 " : "", msg);
    netplay_ui_wrapped(t.warn, 760.0f, line);
  }
}

void page_sign_in(LauncherModel* m, const LauncherTheme& t) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  void* u = api->user_data;
  if (api->poll) api->poll(u);
  // Moves on without a click once the sign-in has finished, and returns before anything of this
  // page is drawn.
  if (api->account_state && account_state(api) == 2) {
    netplay_start_online_browser(m);
    return;
  }
  netplay_ui_text(t.highlight, ui_text("SIGN IN"));
  ImGui::Spacing();
  netplay_ui_wrapped(t.text, 640.0f,
                     ui_text("Signing in with Discord gives you a name that is yours across sessions and devices, "
                             "on this server and any other that uses it."));
  ImGui::Spacing();
  netplay_ui_wrapped(t.text_dim, 640.0f,
                     ui_text("Online play on this server needs an account. LAN and Direct IP do not \u2014 go back "
                             "and pick those to play without signing in."));
  gap(16.0f);

  const int32_t state = account_state(api);
  if (state == 1) {
    const double waited = g_sign_in_wait.elapsed();
    netplay_ui_text(t.highlight, ui_text("Waiting for Discord\u2026"));
    netplay_ui_wrapped(t.text_dim, 640.0f,
                       ui_text("Finish signing in on the page that opened in your browser. This screen will move on "
                               "by itself."));
    // The retry appears after ten seconds of waiting, so a browser page that never opened or was
    // closed does not strand the player.
    if (waited > kBrowserWait) {
      ImGui::Spacing();
      netplay_ui_wrapped(t.text_dim, 640.0f,
                         ui_text("Still waiting. If the browser never opened, or you closed the page, start again:"));
      ImGui::Spacing();
      if (netplay_ui_button(ui_text("Retry Discord Sign In"), ImVec2(240.0f, 36.0f))) {
        // Restarting the clock hides the retry for another ten seconds while the new attempt runs.
        g_sign_in_wait.stop();
        g_sign_in_wait.elapsed();  // restarts now
        if (api->start_sign_in) api->start_sign_in(u);
      }
    }
  } else {
    // Rewinds on leaving state 1, so the next attempt gets its full ten seconds before a retry is
    // offered.
    g_sign_in_wait.stop();
    if (netplay_ui_button(ui_text("Sign in with Discord"), ImVec2(240.0f, 40.0f)) && api->start_sign_in)
      api->start_sign_in(u);
    if (state == 3) {
      const char* msg = host_text(api->sign_in_message ? api->sign_in_message(u) : nullptr);
      if (*msg) {
        ImGui::Spacing();
        netplay_ui_wrapped(t.warn, 640.0f, msg);
      }
    }
  }
  gap(20.0f);
  if (netplay_ui_button(ui_text("Back"), ImVec2(120.0f, 34.0f))) launcher_set_view(m, 8);
}

namespace {

// The sign-in block of the dialog is shown at all (and state 2 means
// signed in) only with these slots answering.
bool dialog_sign_in_block(const NetplayHostApi* api) {
  // Does not ask for start_sign_in, unlike sign_in_offered, so a signed-in player still sees the
  // account and the sign-out button without that slot.
  return api && api->account_state && api->sign_in_available && api->sign_in_available(api->user_data);
}

// Uses the same test as the dialog's sign-in block, so saving treats the name as an account name
// exactly when the dialog presents it as one.
bool dialog_signed_in(const LauncherModel* m) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  return dialog_sign_in_block(api) && account_state(api) == 2;
}

// Only lowers the flag; modal_player_name closes the popup itself when it sees the flag at zero.
void close_dialog(NetplayViewState& n) {
  n.player_name_open = 0;
  n.name_error[0] = '\0';
}

constexpr const char* kNameRefused = "That name can't be used. Please pick another one.";

}  // namespace

// Returns true once the name is stored and the dialog closed. A refused name leaves the dialog
// open with name_error set, and an empty one changes nothing.
bool netplay_player_name_save(LauncherModel* m) {
  if (!m) return false;
  NetplayViewState& n = m->netplay;
  if (!n.name_edit[0]) return false;
  if (netplay_name_rejected(m, n.name_edit)) {
    launcher_copy_text(n.name_error, sizeof n.name_error, kNameRefused);
    return false;
  }
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (dialog_signed_in(m)) {
    // The claim comes first, so a name the host turns down is not set. A missing claim slot skips
    // this step. On this path the player name in the settings is left alone.
    if (api->claim_player_name && api->claim_player_name(api->user_data, n.name_edit) != 0) {
      launcher_copy_text(n.name_error, sizeof n.name_error, kNameRefused);
      return false;
    }
    if (api->set_player_name) api->set_player_name(api->user_data, n.name_edit);
  } else {
    char old_default[sizeof n.host_lobby_name];
    // Built from the old player name, so it must come before the settings are overwritten. A lobby
    // called "P1's Lobby" follows a change from P1 to P2, as does an empty one, while a name the
    // player chose is kept.
    std::snprintf(old_default, sizeof old_default, "%s's Lobby", m->settings.player_name);
    const bool rename = !n.host_lobby_name[0] || std::strcmp(n.host_lobby_name, old_default) == 0;
    launcher_copy_text(m->settings.player_name, sizeof m->settings.player_name, n.name_edit);
    if (rename) std::snprintf(n.host_lobby_name, sizeof n.host_lobby_name, "%s's Lobby", netplay_display_name(m));
    if (api && api->set_player_name) api->set_player_name(api->user_data, m->settings.player_name);
  }
  close_dialog(n);
  return true;
}

void netplay_player_name_cancel(LauncherModel* m) {
  if (!m) return;
  NetplayViewState& n = m->netplay;
  char name[sizeof n.name_edit];
  // Goes through a temporary, so the copy holds even if the display name lies in the edit buffer
  // itself.
  launcher_copy_text(name, sizeof name, netplay_display_name(m));
  launcher_copy_text(n.name_edit, sizeof n.name_edit, name);
  // With no earlier name to fall back on, cancelling leaves netplay for view 0 and clears
  // name_prompted.
  if (!name[0]) {
    n.name_prompted = 0;
    launcher_set_view(m, 0);
  }
  close_dialog(n);
}

void modal_player_name(LauncherModel* m, const LauncherTheme& t) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  void* u = api->user_data;
  NetplayViewState& n = m->netplay;
  constexpr const char* kTitle = "Player Name";
  netplay_ui_open_centred(kTitle, n.player_name_open != 0);
  if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;

  const char* label = "Player name";
  if (dialog_sign_in_block(api)) {
    const int32_t state = account_state(api);
    if (state == 2) {
      netplay_ui_text(t.text_dim, ui_text("Signed in as"));
      ImGui::SameLine(0.0f, 6.0f);
      const char* acc = host_text(api->account_name ? api->account_name(u) : nullptr);
      char name[128];
      // An account without a name is shown as "Signed in", so the line is not left blank.
      emoji_replace_text(*acc ? acc : ui_text("Signed in"), name, sizeof name);
      netplay_ui_text(t.ok, name);
      const char* detail = host_text(api->account_detail ? api->account_detail(u) : nullptr);
      if (*detail) {
        ImGui::SameLine(0.0f, 6.0f);
        char at[192];
        std::snprintf(at, sizeof at, "@%s", detail);
        netplay_ui_text(t.text_dim, at);
      }
      if (netplay_ui_button(ui_text("Sign out"), ImVec2(120.0f, 0.0f))) {
        if (api->sign_out) api->sign_out(u);
        n.name_error[0] = '\0';
      }
      label = "Display name (other players see this)";
    } else if (state == 1) {
      netplay_ui_text(t.highlight, ui_text("Waiting for Discord\u2026"));
      netplay_ui_wrapped(t.text_dim, 360.0f,
                         ui_text("Finish signing in on the page that opened in your browser, then come back here."));
    } else {
      netplay_ui_wrapped(t.text_dim, 360.0f,
                         ui_text("Sign in with Discord so your name is yours across sessions. Optional \u2014 you "
                                 "can play as a guest."));
      if (netplay_ui_button(ui_text("Sign in with Discord"), ImVec2(200.0f, 0.0f)) && api->start_sign_in) {
        // Zero means the sign-in was started. On failure the host's message, or a general text if
        // it has none, goes to name_error and appears under the name field until the next edit.
        if (api->start_sign_in(u) == 0) {
          n.name_error[0] = '\0';
        } else {
          const char* msg = host_text(api->sign_in_message ? api->sign_in_message(u) : nullptr);
          launcher_copy_text(n.name_error, sizeof n.name_error, *msg ? msg : "Could not start the sign-in.");
        }
      }
      if (state == 3) {
        const char* msg = host_text(api->sign_in_message ? api->sign_in_message(u) : nullptr);
        if (*msg) netplay_ui_wrapped(t.warn, 360.0f, msg);
      }
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
  }

  netplay_ui_text(t.text_dim, ui_text(label));
  ImGui::SetNextItemWidth(320.0f);
  const bool submit =
      ImGui::InputText("##player_name", n.name_edit, sizeof n.name_edit, ImGuiInputTextFlags_EnterReturnsTrue);
  netplay_ui_note("##player_name");
  // Typing clears the error at once; until then it is drawn on each frame.
  if (ImGui::IsItemEdited()) n.name_error[0] = '\0';
  else if (n.name_error[0]) netplay_ui_wrapped(t.warn, 320.0f, n.name_error);

  ImGui::Spacing();
  if (netplay_ui_button(ui_text("Cancel"), ImVec2(120.0f, 0.0f)) || tvx_imgui::EscapeCancels()) netplay_player_name_cancel(m);
  ImGui::SameLine();
  ImGui::BeginDisabled(n.name_edit[0] == '\0');
  const bool save = netplay_ui_button(ui_text("Save"), ImVec2(120.0f, 0.0f));
  ImGui::EndDisabled();
  // Enter in the text field does not pass through the disabled Save button, so the empty name is
  // tested again here.
  if ((save || submit) && n.name_edit[0]) netplay_player_name_save(m);
  // Covers both Cancel and a successful save. A failed save leaves the flag set, so the dialog
  // stays open with its error.
  if (!n.player_name_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
