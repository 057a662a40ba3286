/*
 * Draws the lobby room's three dialogs (settings, seat swap and mods) over a snapshot of the
 * lobby, and passes the user's choices to the host's tables. netplay_room_dialogs runs them in
 * turn on each call; open flags in the model drive the settings and mods dialogs, while a pending
 * request from the host opens the swap question. Host and guest share the dialogs, but the match
 * settings are disabled for guests and the mods dialog has a separate body for each. The time
 * until which swap requests are declined is kept here rather than in the model, so it lasts until
 * it runs out or is reset.
 */
#include "launcher/netplay/netplay_room_dialogs.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "host/host_settings_mods.h"
#include "launcher/launcher_mods.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_netplay.h"
#include "launcher/launcher_options.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/netplay/netplay_host_api.h"
#include "launcher/netplay/netplay_ui.h"
#include "platform/imgui_compat.h"

namespace {

// On the clock of netplay_ui_now; 0 means no such period is running.
double g_decline_until = 0.0;  // swap requests are declined until this time

int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

const char* host_text(const char* t) { return t ? t : ""; }

void set_mods_status(LauncherModel* m, const char* text) {
  launcher_copy_text(m->mods_status, sizeof m->mods_status, text);
}

// A "?" square the height of a frame with a wrapped tooltip after the
// normal hover delay.
void help_button(const char* id, const char* tip) {
  const float h = ImGui::GetFrameHeight();
  ImGui::Button(id, ImVec2(h, h));
  // Placed directly after its widget, as at the other calls here, so the id it is given belongs to
  // the item just drawn.
  netplay_ui_note(id);
  if (tvx_imgui::ItemHoveredFor(tvx_imgui::kHoverDelayNormal)) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(360.0f);
    ImGui::TextUnformatted(tip);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
}

void tooltip_delayed(const char* text) {
  // The text goes through "%s", so a percent sign in it is not taken for a format.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

constexpr const char* kDelayTip =
    "Off (default): at match start the host sets input delay from the highest peer latency in the lobby.\n\n"
    "On: use the frame value to the right for every player.";
// The first four rollback bands repeat the thresholds in netplay_auto_delay; a change there has to
// be carried into this text.
constexpr const char* kDelayHelp =
    "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max peer "
    "RTT (\u00a759/\u00a760 WAN-aware):\n  0\u201350 ms \u2192 3, 50\u201380 \u2192 4, 80\u2013120 \u2192 6,\n  "
    "120\u2013160 \u2192 7, then steps up (floor 3).\nForced TURN floors at 6 (lobby RTT underestimates the relay "
    "path).\n\nWith delay-sync (Disable Rollback on), auto D covers one-way RTT at 60 Hz plus a 3-frame jitter "
    "pad:\n  D = ceil(RTT_ms / 33.3) + 3  (min 3, max 20)\n\nToo low stalls when packets arrive late. Too high adds "
    "input lag for everyone.";
constexpr const char* kPredictionTip =
    "Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the frame value to "
    "the right.\n\nLocked when Disable Rollback is on (delay-sync).";
// The 4 + D rule and its 6 to 16 range are those of netplay_auto_prediction and have to change
// together with it.
constexpr const char* kPredictionHelp =
    "How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\nTip: "
    "prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: keep the same "
    "relationship unless you are deliberately tuning.\n\nOutside this window the fast peer freezes until the buffer "
    "refills; sustained freezes raise delay.";
constexpr const char* kForwardingHelp =
    "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, forward the Port "
    "shown above (UDP) from the Public IP Address to this PC's LAN IP Address.\n2. Remote friends Join Direct with "
    "your Public IP and that Port.\n3. Players on your local network can keep using the LAN IP Address.\n\nRouter "
    "menus differ (Port Forwarding, Virtual Server, or NAT). Leave the lobby open while they connect.";

// A read-only copyable field of a given width.
void read_only_field(const char* id, const char* text, float width, const LauncherTheme& t) {
  // The input widget takes a writable buffer, so it gets a copy. Whatever happens to the copy ends
  // with this call and does not reach the caller's text.
  char buf[256];
  launcher_copy_text(buf, sizeof buf, text);
  ImGui::SetNextItemWidth(width);
  styled_input_text(id, buf, sizeof buf, t);
  netplay_ui_note(id);
}

void room_addresses(LauncherModel* m, const NetplayHostApi* api, const LauncherTheme& t) {
  NetplayViewState& n = m->netplay;
  void* u = api->user_data;
  if (!n.local_lobby) {
    netplay_ui_text(t.text_dim, ui_text("Lobby Server"));
    const char* url = host_text(api->get_server_url ? api->get_server_url(u) : nullptr);
    // The table's address comes first, then the one in the model, then a plain word, so the field
    // is not left blank.
    if (!*url) url = n.server_url[0] ? n.server_url : "lobby server";
    // A width of -FLT_MIN makes the field reach the right edge of the content area.
    read_only_field("##lobby_server", url, -FLT_MIN, t);
    return;
  }
  char address[sizeof n.lobby_endpoint];
  launcher_copy_text(address, sizeof address, n.lobby_endpoint);
  char port[16] = "7777";
  // Splits at the last colon: "host:9000" becomes "host" and "9000". Without a colon the whole
  // text is the address and the port stays at the default above.
  if (char* colon = std::strrchr(address, ':')) {
    launcher_copy_text(port, sizeof port, colon + 1);
    *colon = '\0';
  }
  if (!n.public_ip_asked) {
    // Set before the lookup, so a failed one is not repeated on every frame; "Unavailable" then
    // stays until the flag is cleared.
    n.public_ip_asked = 1;
    char pub[64] = {};
    const bool ok = api->get_public_address && api->get_public_address(u, pub, sizeof pub);
    pub[sizeof pub - 1] = '\0';
    launcher_copy_text(n.public_ip, sizeof n.public_ip, ok && pub[0] ? pub : "Unavailable");
  }
  const float right = ImGui::GetContentRegionMax().x;
  netplay_ui_text(t.text_dim, ui_text("LAN IP Address"));
  // The heading starts 96 from the right edge, the width of the port field on the next row, so the
  // two line up. The address field gives up that width and the gap of 8.
  ImGui::SameLine(right - 96.0f);
  netplay_ui_text(t.text_dim, ui_text("Port"));
  read_only_field("##lobby_ip", address, ImGui::GetContentRegionAvail().x - (96.0f + 8.0f), t);
  ImGui::SameLine(0.0f, 8.0f);
  read_only_field("##lobby_port", port, 96.0f, t);
  ImGui::Spacing();
  netplay_ui_text(t.text_dim, ui_text("Public IP Address"));
  const float h = ImGui::GetFrameHeight();
  read_only_field("##lobby_public_ip", n.public_ip, ImGui::GetContentRegionAvail().x - h - 8.0f, t);
  ImGui::SameLine(0.0f, 8.0f);
  help_button("?", ui_text(kForwardingHelp));
}

void lobby_settings(LauncherModel* m, const NetplayHostApi* api, const LauncherTheme& t, const LobbySnapshot& s) {
  NetplayViewState& n = m->netplay;
  void* u = api->user_data;
  constexpr const char* kTitle = "Lobby Settings";
  // The title doubles as the popup's identifier, so opening and beginning it have to use the same
  // text.
  netplay_ui_open_centred(kTitle, n.lobby_settings_open != 0, true);
  ImGui::SetNextWindowSizeConstraints(ImVec2(520.0f, 0.0f), ImVec2(520.0f, FLT_MAX));
  bool open = n.lobby_settings_open != 0;
  if (!ImGui::BeginPopupModal(kTitle, &open, ImGuiWindowFlags_AlwaysAutoResize)) {
    n.lobby_settings_open = open ? n.lobby_settings_open : 0;
    return;
  }
  // The title bar's close box only changes the local copy; this carries it into the flag that
  // closes the popup further down.
  if (!open) n.lobby_settings_open = 0;
  const bool host = s.is_host != 0;

  netplay_ui_text(t.highlight, ui_text("ROOM"));
  ImGui::Spacing();
  room_addresses(m, api, t);

  ImGui::Dummy(ImVec2(0.0f, 14.0f));
  netplay_ui_text(t.highlight, ui_text("MATCH SETTINGS"));
  if (!host) {
    ImGui::SameLine();
    netplay_ui_text(t.text_dim, ui_text(" (set by the host)"));
  }
  ImGui::Spacing();
  // Comes before the widgets, so they show the host table's values. For a guest it refreshes them
  // on each frame, for the host once.
  netplay_lobby_settings_fetch(m, host);

  // Covers everything down to the matching EndDisabled before the Close button, so a guest can
  // read the settings and still close the dialog. Disabled blocks nest: an inner one cannot enable
  // a widget again for a guest.
  ImGui::BeginDisabled(!host);
  netplay_ui_text(t.text, ui_text("Manual Input Delay"));
  ImGui::SameLine();
  netplay_ui_text(t.text_dim, ui_text("(frames)"));
  bool manual = n.manual_delay != 0;
  // This changes the model alone. With the box off, netplay_host_start works out the delay again
  // at the start; with it on, the value beside it is kept.
  if (ImGui::Checkbox("##manual_input_delay", &manual)) n.manual_delay = manual ? 1 : 0;
  netplay_ui_note("##manual_input_delay");
  tooltip_delayed(ui_text(kDelayTip));
  ImGui::SameLine();
  ImGui::BeginDisabled(!n.manual_delay);
  ImGui::SetNextItemWidth(140.0f);
  int delay = n.input_delay;
  const bool delay_edit = ImGui::InputInt("##lobby_input_delay", &delay, 1);
  netplay_ui_note("##lobby_input_delay");
  // Applied on each change and once more when the field is left after an edit. What is stored and
  // sent is limited to 2 to 20, so typing 25 gives 20.
  if (delay_edit || ImGui::IsItemDeactivatedAfterEdit()) {
    n.input_delay = clampi(delay, 2, 20);
    if (api->set_input_delay) api->set_input_delay(u, n.input_delay);
  }
  ImGui::SameLine();
  help_button("?##input_delay_help", ui_text(kDelayHelp));
  ImGui::EndDisabled();

  ImGui::Spacing();
  netplay_ui_text(t.text, ui_text("Manual Input Prediction"));
  ImGui::SameLine();
  netplay_ui_text(t.text_dim, ui_text("(frames)"));
  // Prediction has no use without rollback, so the checkbox is locked then. The number needs both
  // rollback and the manual choice.
  ImGui::BeginDisabled(!n.rollback);
  bool manual_p = n.manual_prediction != 0;
  if (ImGui::Checkbox("##manual_input_prediction", &manual_p)) n.manual_prediction = manual_p ? 1 : 0;
  netplay_ui_note("##manual_input_prediction");
  tooltip_delayed(ui_text(kPredictionTip));
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(!(n.rollback && n.manual_prediction));
  ImGui::SetNextItemWidth(140.0f);
  int prediction = n.prediction;
  const bool pred_edit = ImGui::InputInt("##lobby_input_prediction", &prediction, 1);
  netplay_ui_note("##lobby_input_prediction");
  if (pred_edit || ImGui::IsItemDeactivatedAfterEdit()) {
    // The upper limit of 16 is also that of netplay_auto_prediction, so manual and automatic
    // values share a ceiling.
    n.prediction = clampi(prediction, 2, 16);
    if (api->set_prediction) api->set_prediction(u, n.prediction);
  }
  ImGui::SameLine();
  help_button("?##input_prediction_help", ui_text(kPredictionHelp));
  ImGui::EndDisabled();

  ImGui::Spacing();
  if (launcher_multitap_analog_offered(m)) {
    // The table's answer wins over the launcher's own setting when it has the slot. A change is
    // written to both, so the two agree afterwards.
    bool analog = api->get_multitap_analog ? api->get_multitap_analog(u) != 0 : launcher_multitap_analog_on(m);
    if (ImGui::Checkbox(ui_text("Multitap analog (hack)"), &analog)) {
      m->settings.multitap_analog = analog ? 1 : 0;
      if (api->set_multitap_analog) api->set_multitap_analog(u, analog ? 1 : 0);
    }
    netplay_ui_note("Multitap analog (hack)");
    tooltip_delayed(ui_text("The host enforces analogue sticks on the adapter's seats for this match; every player's "
                            "launcher applies the host's choice when the match starts."));
    ImGui::Spacing();
  }
  ImGui::EndDisabled();

  ImGui::Spacing();
  if (netplay_ui_button(ui_text("Close"), ImVec2(120.0f, 0.0f)) || tvx_imgui::EscapeCancels()) n.lobby_settings_open = 0;
  // The Close button, Escape and the title bar all end in the cleared flag, so the popup is closed
  // in this one place.
  if (!n.lobby_settings_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// The request is read again on every call. A popup opened earlier can therefore notice that the
// request is gone and close itself, and during the decline period a request is answered without
// being shown.
void swap_question(LauncherModel* m, const NetplayHostApi* api, const LauncherTheme& t, const LobbySnapshot& s) {
  (void)m;
  if (!api->get_swap_request) return;
  void* u = api->user_data;
  constexpr const char* kTitle = "Swap seats?";
  char name[64] = {};
  int32_t seat = -1;
  const bool pending = api->get_swap_request(u, name, &seat) != 0;
  name[sizeof name - 1] = '\0';
  // Answers no on the user's behalf. This does not extend the period; only the button below starts
  // one.
  if (pending && netplay_swap_decline_seconds() > 0) {
    if (api->answer_swap) api->answer_swap(u, 0);
    return;
  }
  // Asked once no other room dialog is open (the question waits meanwhile).
  if (pending && !ImGui::IsPopupOpen(kTitle) && !netplay_ui_other_popup_open(kTitle)) ImGui::OpenPopup(kTitle);
  // Tried even when nothing is pending, because a question opened on an earlier frame still has to
  // be closed.
  if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  if (!pending) {  // withdrawn meanwhile
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  char line[160];
  // The translated text serves as the format here, so a translation has to keep the same
  // placeholders in the same order. This holds for the other formatted texts in these dialogs too.
  std::snprintf(line, sizeof line, ui_text("%s wants to swap seats with you."), name[0] ? name : "Another player");
  netplay_ui_text(t.text, line);
  if (seat >= 0) {
    // Seats count from 0 but are shown from 1: seat 2 reads P3. From the spectator base on, the
    // places have their own numbering, so with base 4 seat 5 reads S2.
    if (s.spectator_base < 1 || seat < s.spectator_base)
      std::snprintf(line, sizeof line, ui_text("They are in P%d; you would move there."), seat + 1);
    else
      std::snprintf(line, sizeof line,
                    ui_text("They are watching from S%d; you would move there and they would take your seat."),
                    seat + 1 - s.spectator_base);
    netplay_ui_text(t.text_dim, line);
  }
  ImGui::Spacing();
  if (netplay_ui_button(ui_text("Swap"), ImVec2(120.0f, 0.0f))) {
    if (api->answer_swap) api->answer_swap(u, 1);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (netplay_ui_button(ui_text("Keep my seat"), ImVec2(140.0f, 0.0f))) {
    if (api->answer_swap) api->answer_swap(u, 0);
    // Refusing starts the decline period, so the same player cannot bring the question straight
    // back. Accepting does not start one.
    g_decline_until = netplay_ui_now() + kSwapDeclineSeconds;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// The mods table's record texts ended within their fields before use.
template <size_t N>
void cap(char (&text)[N]) {
  text[N - 1] = '\0';
}
// Has to run before any of these texts is read, since a text that fills its field may have no
// terminator. A text field added to the record and shown here needs a line as well.
void terminate_feature(ModFeatureInfo& f) {
  cap(f.feature_id);
  cap(f.package_id);
  cap(f.version);
  cap(f.package_title);
  cap(f.title);
  cap(f.status);
}

// A small downward arrow in a square.
void draw_arrow(ImVec2 p0, float size, ImU32 colour) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float cx = p0.x + size * 0.5f;
  const float top = p0.y + size * 0.25f;
  const float bottom = p0.y + size * 0.72f;
  dl->AddLine(ImVec2(cx, top), ImVec2(cx, bottom), colour, 2.0f);
  dl->AddTriangleFilled(ImVec2(cx - size * 0.2f, bottom - size * 0.18f), ImVec2(cx + size * 0.2f, bottom - size * 0.18f),
                        ImVec2(cx, bottom + size * 0.05f), colour);
}

// Each row is read afresh from the mods table on every frame, so a checkbox the table refused
// falls back to the real state on the next one.
void host_mods(LauncherModel* m, const NetplayHostApi* api, const ModsHostApi* mods, const LauncherTheme& t) {
  netplay_ui_text(t.text_dim, ui_text("Everyone in this lobby runs the mods you pick here."));
  ImGui::Spacing();
  const int count = mods->feature_count ? mods->feature_count(mods->user) : 0;
  ImGui::BeginChild("##lobby_mod_list", ImVec2(520.0f, 300.0f), true);
  if (count == 0) {
    netplay_ui_text(t.text_dim, ui_text("No mod features installed."));
  } else if (count < 0) {
    netplay_ui_text(t.text_dim, ui_text("No mods enabled \u2014 vanilla match."));
  } else {
    int rows = 0;
    for (int i = 0; mods->get_feature && i < count; ++i) {
      ModFeatureInfo f{};
      if (!mods->get_feature(mods->user, i, &f)) continue;
      terminate_feature(f);
      // Such a feature disappears from the list once it is switched off. It is not counted as a
      // row, so a list made up of these alone shows the vanilla line below.
      if (f.listed_only_while_enabled && !f.enabled) continue;
      ++rows;
      // Both ids go on the stack because the checkbox has the same label in every row; two
      // packages may also use the same feature id.
      ImGui::PushID(f.package_id);
      ImGui::PushID(f.feature_id);
      bool on = f.enabled != 0;
      if (ImGui::Checkbox("##en", &on) && mods->set_feature_enabled) {
        if (mods->set_feature_enabled(mods->user, f.package_id, f.feature_id, on ? 1 : 0)) {
          // Told after the table accepted the change, so the lobby does not hear of a choice that
          // failed.
          if (api->lobby_mods_changed) api->lobby_mods_changed(api->user_data);
        } else {
          mods_error_message(m);
        }
      }
      netplay_ui_note(f.title);
      ImGui::SameLine();
      if (f.attention) {
        netplay_ui_text(t.warn, "!");
        if (f.status[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.status);
        ImGui::SameLine();
      }
      ImGui::TextUnformatted(f.title);
      if (f.package_title[0] || f.version[0]) {
        ImGui::SameLine();
        char from[256];
        std::snprintf(from, sizeof from, "(%s %s)", f.package_title[0] ? f.package_title : f.package_id, f.version);
        netplay_ui_text(t.text_dim, from);
      }
      // Uses the state read at the top of the row, so the options of a feature just switched on
      // appear on the next frame.
      if (f.enabled) {
        ImGui::Indent(24.0f);
        for (int o = 0; mods->get_option && o < f.option_count; ++o) {
          ModOptionInfo opt{};
          if (!mods->get_option(mods->user, f.package_id, f.feature_id, o, &opt)) continue;
          ImGui::PushID(o);
          mods_option_widget(m, &f, &opt, t);
          ImGui::PopID();
        }
        ImGui::Unindent(24.0f);
      }
      ImGui::Separator();
      ImGui::PopID();
      ImGui::PopID();
    }
    if (rows == 0) netplay_ui_text(t.text_dim, ui_text("No mods enabled \u2014 vanilla match."));
  }
  ImGui::EndChild();
}

// The square at the right has three forms: progress for 0 to 99 percent, a download button when
// the host allows it, or a dimmed arrow that explains why not. Any other percent, such as -1 for
// none or -2 for a failure, leads to one of the last two, so a failed download can be tried again.
void guest_plan_row(LauncherModel* m, const NetplayHostApi* api, const LauncherTheme& t, int32_t index,
                    const LobbyModEntry& e, bool can_download) {
  void* u = api->user_data;
  const int32_t percent = api->mod_download_percent ? api->mod_download_percent(u, index) : -1;
  ImGui::PushID(index);
  netplay_ui_text(e.installed ? t.ok : t.warn, e.installed ? "OK" : "--");
  ImGui::SameLine();
  ImGui::TextUnformatted(e.title);
  netplay_ui_note(e.title);
  ImGui::SameLine();
  char line[320];
  lobby_mod_row_text(e, percent, line, sizeof line);
  netplay_ui_text(t.text_dim, line);

  const float size = ImGui::GetFrameHeight() + 4.0f;
  ImGui::SameLine(ImGui::GetContentRegionMax().x - size);
  char tip[320];
  if (percent >= 0 && percent <= 99) {
    ImGui::ProgressBar(percent / 100.0f, ImVec2(size, size), "");
    netplay_ui_note("##progress");
    std::snprintf(tip, sizeof tip, ui_text("Downloading\u2026 %d%%"), percent);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
  } else if (can_download) {
    // The corner is taken before the button moves the cursor, because the arrow is drawn over the
    // button afterwards.
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const bool pressed = ImGui::Button("##get", ImVec2(size, size));
    netplay_ui_note("##get");
    draw_arrow(p0, size, ImGui::GetColorU32(netplay_ui_vec(t.text)));
    if (e.installed)
      std::snprintf(tip, sizeof tip,
                    ui_text("Get %s %s from the host again (replaces your copy \u2014 use this if the mod is not "
                            "working)"),
                    e.title, e.version);
    else
      std::snprintf(tip, sizeof tip, ui_text("Download %s %s from the host"), e.title, e.version);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
    if (pressed && api->download_mod) {
      const int32_t r = api->download_mod(u, index);
      char status[256];
      // -2 means another download is running, which gets its own advice. Any other non-zero result
      // is a failure to start, and 0 clears the message left by an earlier try.
      if (r == -2) {
        std::snprintf(status, sizeof status, ui_text("Already downloading \u2014 let it finish, then get %s."),
                      e.title);
        set_mods_status(m, status);
      } else if (r != 0) {
        std::snprintf(status, sizeof status, ui_text("Could not start the download for %s."), e.title);
        set_mods_status(m, status);
      } else {
        m->mods_status[0] = '\0';
      }
    }
  } else {
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));
    netplay_ui_note("##get");
    draw_arrow(p0, size, ImGui::GetColorU32(ImGuiCol_TextDisabled));
    std::snprintf(tip, sizeof tip, ui_text("%s %s cannot be downloaded from the host in this build"), e.title,
                  e.version);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
  }

  // What the host runs, one dimmed line per line of the entry's detail.
  const char* p = e.detail;
  ImGui::Indent(24.0f);
  // Walks the detail line by line without changing it. Empty lines are skipped, so "a\n\nb" gives
  // two rows, and the last line needs no line break.
  while (*p) {
    const char* end = std::strchr(p, '\n');
    const int len = end ? int(end - p) : int(std::strlen(p));
    if (len > 0) {
      char runs[256];
      std::snprintf(runs, sizeof runs, "host runs: %.*s", len, p);
      netplay_ui_wrapped(t.text_dim, 460.0f, runs);
    }
    if (!end) break;
    p = end + 1;
  }
  ImGui::Unindent(24.0f);
  ImGui::Separator();
  ImGui::PopID();
}

// The list and the summary come from separate calls: the rows from the lobby's mod entries, the
// verdict below them from missing_mod_count.
void guest_mods(LauncherModel* m, const NetplayHostApi* api, const LauncherTheme& t) {
  void* u = api->user_data;
  netplay_ui_text(t.text_dim,
                  ui_text("The host picks this lobby's mods. You will run this set when the match starts."));
  ImGui::Spacing();
  const int32_t count = api->lobby_mod_count ? api->lobby_mod_count(u) : 0;
  const int32_t missing = api->missing_mod_count ? api->missing_mod_count(u) : 0;
  // -1 stands for no download under way. Values from 0 to 99 replace the download button with a
  // bar and Cancel; 100 brings the button back if mods are still missing.
  const int32_t progress = api->mod_download_progress ? api->mod_download_progress(u) : -1;
  const bool can_download = api->can_download_mods && api->can_download_mods(u);

  bool wrong_image = false;
  ImGui::BeginChild("##lobby_plan_list", ImVec2(520.0f, 260.0f), true);
  for (int32_t i = 0; api->get_lobby_mod && i < count; ++i) {
    LobbyModEntry e{};
    if (!api->get_lobby_mod(u, i, &e)) continue;
    netplay_terminate(e);
    // Found by the word "image" in the status of a mod that is not installed, so the host's
    // wording matters here. It adds the warning that a download cannot help.
    if (!e.installed && std::strstr(e.status, "image")) wrong_image = true;
    guest_plan_row(m, api, t, i, e, can_download);
  }
  ImGui::EndChild();

  char line[320];
  if (missing <= 0) {
    if (count > 0) netplay_ui_text(t.ok, ui_text("You have every mod this lobby needs."));
    else netplay_ui_text(t.text_dim, ui_text("The host has not enabled any mods \u2014 vanilla match."));
  } else {
    std::snprintf(line, sizeof line, ui_text("%d mod(s) unavailable. The match cannot start until they are."),
                  missing);
    netplay_ui_wrapped(t.warn, 520.0f, line);
    if (wrong_image)
      netplay_ui_wrapped(t.warn, 520.0f,
                         ui_text("One or more mods target a different dump of this game than yours. Downloading "
                                 "will not help \u2014 the host and you need the same disc image."));
    if (can_download) {
      std::snprintf(line, sizeof line,
                    ui_text("Download All fetches the %d missing mod(s) one after another; the arrow beside a row "
                            "fetches just that one. Downloading runs the host's code on your machine \u2014 only "
                            "accept mods from a host you trust."),
                    missing);
      netplay_ui_wrapped(t.text_dim, 520.0f, line);
      if (progress >= 0 && progress <= 99) {
        ImGui::ProgressBar(progress / 100.0f, ImVec2(320.0f, 0.0f));
        ImGui::SameLine();
        if (netplay_ui_button(ui_text("Cancel"), ImVec2(100.0f, 0.0f)) && api->cancel_mod_download)
          api->cancel_mod_download(u);
      } else if (netplay_ui_button(ui_text(missing == 1 ? "Download" : "Download All"), ImVec2(200.0f, 0.0f))) {
        // A missing slot is treated like a refused start, so the user gets an answer to the click
        // either way.
        if (!api->download_all_mods || api->download_all_mods(u) != 0)
          set_mods_status(m, ui_text("The download did not start. Leave and re-join to be offered these mods, or "
                                     "install them yourself."));
        else m->mods_status[0] = '\0';
      }
    } else {
      netplay_ui_wrapped(t.text_dim, 520.0f,
                         ui_text("This build cannot download mods from the host yet. Install them yourself to play. "
                                 "You can stay in the lobby \u2014 the match simply will not start until every player "
                                 "has them."));
    }
  }
  char err[256] = {};
  if (api->transfer_error && api->transfer_error(u, err, sizeof err)) {
    // The text comes from the host, so it is ended within the buffer before it is read; a reported
    // error without text is not shown.
    err[sizeof err - 1] = '\0';
    if (err[0]) {
      std::snprintf(line, sizeof line, ui_text("Transfer failed: %s"), err);
      netplay_ui_wrapped(t.warn, 520.0f, line);
    }
  }
}

void lobby_mods(LauncherModel* m, const NetplayHostApi* api, const LauncherTheme& t, const LobbySnapshot& s) {
  const ModsHostApi* mods = m->desc.mods_api;
  NetplayViewState& n = m->netplay;
  if (!mods) {
    // Clears the request to open, so the dialog does not appear by itself if a mods table is there
    // later.
    n.lobby_mods_open = 0;
    return;
  }
  constexpr const char* kTitle = "Lobby Mods";
  netplay_ui_open_centred(kTitle, n.lobby_mods_open != 0, true);
  bool open = n.lobby_mods_open != 0;
  if (!ImGui::BeginPopupModal(kTitle, &open, ImGuiWindowFlags_AlwaysAutoResize)) return;
  if (!open) n.lobby_mods_open = 0;
  // Measured from the current cursor, so wrapped text keeps to the 520 width of the lists. It is
  // popped before EndPopup, since the wrap setting belongs to this window.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520.0f);
  if (s.is_host) host_mods(m, api, mods, t);
  else guest_mods(m, api, t);
  // Shared by both bodies: a refused toggle on the host's side and a failed download start on the
  // guest's side both show here.
  if (m->mods_status[0]) netplay_ui_wrapped(t.warn, 520.0f, m->mods_status);
  ImGui::Spacing();
  if (netplay_ui_button(ui_text("Close"), ImVec2(120.0f, 0.0f)) || tvx_imgui::EscapeCancels()) n.lobby_mods_open = 0;
  ImGui::PopTextWrapPos();
  if (!n.lobby_mods_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace

// A failed download (-2) hides the entry's own status, which in turn hides the installed state.
// Version 1.2, not installed and without a status, gives "1.2  — not installed"; once installed it
// gives just "1.2", without the dash.
void lobby_mod_row_text(const LobbyModEntry& e, int32_t percent, char* out, size_t size) {
  if (!out || size == 0) return;
  const char* state = percent == -2 ? "download failed" : e.status[0] ? e.status : e.installed ? "" : "not installed";
  std::snprintf(out, size, "%s%s%s%s", e.version, *state ? "  \u2014 " : "", state, e.built_in ? "  [built-in]" : "");
}

void netplay_lobby_settings_fetch(LauncherModel* m, bool is_host) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  NetplayViewState& n = m->netplay;
  // The host reads the table once, until the latch is cleared, so that later frames do not
  // overwrite the choices being made in the dialog. A guest has no latch and follows the table's
  // values.
  if (is_host && n.match_settings_latched) return;
  if (is_host) n.match_settings_latched = 1;
  void* u = api->user_data;
  if (api->get_input_delay) n.input_delay = api->get_input_delay(u);
  // Applied even without a getter, so the value already in the model is brought into the range the
  // field accepts.
  n.input_delay = clampi(n.input_delay, 2, 20);
  if (api->get_prediction) n.prediction = api->get_prediction(u);
  n.prediction = clampi(n.prediction, 2, 16);
  if (api->get_rollback) n.rollback = api->get_rollback(u) ? 1 : 0;
}

int netplay_swap_decline_seconds() {
  const double left = g_decline_until - netplay_ui_now();
  // The part of a second still running counts as a whole one: 4.3 seconds left gives 5 and 0.2
  // gives 1. The result stays above 0 until the period is over, which swap_question relies on.
  return left > 0.0 ? int(left) + 1 : 0;
}

// Draws nothing outside the decline period, so it can be called on every frame.
void netplay_swap_cooldown_note(const LauncherTheme& t) {
  const int secs = netplay_swap_decline_seconds();
  if (secs <= 0) return;
  char line[96];
  std::snprintf(line, sizeof line, ui_text("Declining seat requests for another %d s."), secs);
  netplay_ui_text(t.text_dim, line);
}

// Needed because the period outlives the dialog and the lobby it began in.
void netplay_room_dialogs_reset() { g_decline_until = 0.0; }

// Has to be called on each frame of the room even when no dialog is open, since withdrawn and
// automatically declined swap requests are handled here.
void netplay_room_dialogs(LauncherModel* m, const LauncherTheme& t, const LobbySnapshot& s) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  lobby_settings(m, api, t, s);
  swap_question(m, api, t, s);
  lobby_mods(m, api, t, s);
}
