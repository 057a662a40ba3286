/*
 * Draws a right-click menu for a player's name and two modal dialogs, and passes the user's
 * choices to the moderation functions. State is kept in m->netplay between frames: the menu sets
 * player_menu_open or hands the report form to moderation_report_begin, and the dialog functions
 * read their open flags when they are next called. A dialog's flag is the request and ImGui holds
 * the popup's real state, so closing means clearing the flag and closing the popup together. The
 * functions draw nothing when launcher_netplay_table gives null.
 */
#include "launcher/netplay/moderation_menu.h"

#include <cstdio>

#include "platform/imgui_compat.h"

#include "launcher/launcher_emoji.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_netplay.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/moderation_dialogs.h"
#include "launcher/netplay/netplay_host_api.h"

namespace {

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// The launcher's modal pattern, 520 wide when it opens, then sized to fit.
bool begin_modal(const char* title, bool open) {
  // Position and size are set only in the frame that opens the popup. Later frames skip this
  // block, so the window can be dragged and can grow with its content.
  if (open && !ImGui::IsPopupOpen(title)) {
    ImGui::OpenPopup(title);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot of 0.5 puts the window's centre, not its corner, at the middle of the viewport: at
    // 1280 wide from x 0, a 520 wide window spans 380 to 900.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(520.0f, 0.0f), ImGuiCond_Always);
  }
  // The caller must call EndPopup when this is true and must not when it is false.
  return ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

}  // namespace

void menu_player(LauncherModel* m, const LauncherTheme& t, const char* account_id, const char* display_name,
                 const char* message_ref) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api || m->netplay.browse_mode != 2) return;
  // The popup id is combined with the current ImGui id stack, so a caller that draws several names
  // in one window needs a different pushed id for each. From here on, every way out has to pass
  // EndPopup.
  if (!ImGui::BeginPopupContextItem("##player_menu")) return;
  char title[96];
  emoji_replace_text(moderation_menu_title(display_name), title, sizeof title);
  // The title goes through "%s" because a percent sign in a player's name would otherwise be read
  // as a format directive.
  ImGui::TextColored(vec(t.text_dim), "%s", title);
  ImGui::Separator();
  ModerationMenuState st;
  if (!moderation_menu_state(account_id, &st)) {
    ImGui::TextColored(vec(t.text_dim), "%s", ui_text(kModerationSignedOut1));
    ImGui::TextColored(vec(t.text_dim), "%s", ui_text(kModerationSignedOut2));
    ImGui::EndPopup();
    return;
  }
  // MenuItem takes the tick by value and does not flip it; a new choice shows once
  // moderation_menu_state is asked again.
  if (ImGui::MenuItem(ui_text("Ignore Player"), nullptr, st.ignore_ticked != 0, st.ignore_enabled != 0))
    moderation_menu_choose_ignore(account_id, display_name);
  tvx_imgui::TooltipDelayed(ui_text(st.ignore_tooltip), true);
  if (ImGui::MenuItem(ui_text("Block Player"), nullptr, st.block_ticked != 0))
    moderation_menu_choose_block(account_id, display_name);
  tvx_imgui::TooltipDelayed(ui_text(st.block_tooltip));
  if (moderation_report_offered(m->netplay_enabled, message_ref, api->report_message)) {
    // The separator belongs to the condition, so a menu without the report item does not show two
    // separators in a row.
    ImGui::Separator();
    if (ImGui::MenuItem(ui_text("Report Message...")))
      moderation_report_begin(&m->netplay.report, message_ref, display_name);
    tvx_imgui::TooltipDelayed(ui_text(kModerationReportTip));
  }
  ImGui::Separator();
  // player_menu_open is the open flag of the "Ignored & Blocked" dialog the
  // menu leads to.
  if (ImGui::MenuItem(ui_text("Moderation list..."))) m->netplay.player_menu_open = 1;
  ImGui::EndPopup();
}

void modal_moderation_list(LauncherModel* m, const LauncherTheme& t) {
  if (!launcher_netplay_table(m)) return;
  NetplayViewState& n = m->netplay;
  if (!begin_modal("Ignored & Blocked", n.player_menu_open != 0)) return;
  // The count holds for the whole loop because a removal, which would make it stale, leaves the
  // loop at once.
  const int count = moderation_count();
  if (count == 0) {
    ImGui::TextColored(vec(t.text_dim), "%s", ui_text("Nobody is ignored or blocked."));
    ImGui::TextColored(vec(t.text_dim), "%s", ui_text("Right-click a player's name to add one."));
  } else {
    ImGui::TextColored(vec(t.text_dim), "%s",
                       ui_text("Names are only labels -- the list follows the account, so renaming does not escape "
                               "it."));
    ImGui::Spacing();
    if (ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
      ImGui::TableSetupColumn(ui_text("Player"), ImGuiTableColumnFlags_WidthStretch);
      ImGui::TableSetupColumn(ui_text("State"), ImGuiTableColumnFlags_WidthFixed, 90.0f);
      // This column has no heading; its 90 pixels leave room for the 84 pixel wide Remove button.
      ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90.0f);
      ImGui::TableHeadersRow();
      for (int i = 0; i < count; ++i) {
        char id[40];
        char label[64];
        int kind = 0;
        // An entry that cannot be read is skipped before PushID, which keeps the id stack
        // balanced.
        if (!moderation_entry(i, id, sizeof id, label, sizeof label, &kind)) continue;
        // The Remove buttons share one label, so the row index is what tells their ImGui ids
        // apart.
        ImGui::PushID(i);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        char shown[96];
        // The "(unknown)" text is for display only; a removal below still passes the empty label.
        emoji_replace_text(label[0] ? label : "(unknown)", shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        ImGui::TableSetColumnIndex(1);
        if (kind == kModerationBlocked) ImGui::TextColored(vec(t.warn), "%s", ui_text("Blocked"));
        else ImGui::TextColored(vec(t.text_dim), "%s", ui_text("Ignored"));
        ImGui::TableSetColumnIndex(2);
        // The click is kept in a variable so that PopID runs before the break below can leave the
        // loop.
        const bool removed = ImGui::Button(ui_text("Remove"), ImVec2(84.0f, 0.0f));
        ImGui::PopID();
        if (removed) {
          // Both id and label are local copies, so they stay valid while the table changes. The
          // rows after this one are drawn again in the next frame.
          moderation_set(id, label, kModerationNone);
          break;  // the table changed under the loop
        }
      }
      ImGui::EndTable();
    }
  }
  ImGui::Spacing();
  if (ImGui::Button(ui_text("Close"), ImVec2(120.0f, 0.0f)) || tvx_imgui::EscapeCancels()) n.player_menu_open = 0;
  // Closing the popup while the flag stayed set would make begin_modal open it again in the next
  // frame. Testing the flag rather than the button also closes the dialog when other code cleared
  // it.
  if (!n.player_menu_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void modal_report_message(LauncherModel* m, const LauncherTheme& t) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  ModerationReportForm& f = m->netplay.report;
  if (!begin_modal("Report Message", f.open != 0)) return;
  ImGui::TextColored(vec(t.text_dim), "%s", ui_text("Reporting a message from"));
  ImGui::SameLine(0.0f, 5.0f);
  char author[96];
  emoji_replace_text(f.author, author, sizeof author);
  ImGui::TextUnformatted(author);
  ImGui::Spacing();
  // This has to come before f.reason is used to look up the combo's label.
  moderation_report_clamp_reason(&f);
  ImGui::TextColored(vec(t.text_dim), "%s", ui_text("Reason"));
  ImGui::SetNextItemWidth(260.0f);
  if (ImGui::BeginCombo("##report_reason", ui_text(moderation_report_reason_label(f.reason)))) {
    for (int i = 0; i < kModerationReasonCount; ++i)
      if (tvx_imgui::ComboEntry(ui_text(moderation_report_reason_label(i)), i == f.reason)) f.reason = i;
    ImGui::EndCombo();
  }
  ImGui::Spacing();
  ImGui::TextColored(vec(t.text_dim), "%s", ui_text("Anything to add (optional)"));
  ImGui::SetNextItemWidth(460.0f);
  // ImGui edits the form's own buffer, so the note lasts from frame to frame and is limited to the
  // size of that field.
  ImGui::InputTextWithHint("##report_note", ui_text("What happened, in a sentence"), f.note, sizeof f.note);
  ImGui::Spacing();
  // The window sizes itself to its content, so without a wrap position this long text would
  // stretch it. The position counts from the window's left edge: a cursor at 8 wraps at 468.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
  ImGui::TextColored(vec(t.text_dim), "%s",
                     ui_text("The server already has the message and records its own copy, along with a little of "
                             "the conversation around it. Nothing is sent from here except the reason and your "
                             "note."));
  ImGui::PopTextWrapPos();
  if (f.error[0]) {
    ImGui::Spacing();
    ImGui::TextColored(vec(t.warn), "%s", f.error);
  }
  ImGui::Spacing();
  if (ImGui::Button(ui_text("Cancel"), ImVec2(120.0f, 0.0f)) || tvx_imgui::EscapeCancels()) f.open = 0;
  ImGui::SameLine();
  // This is asked after the reason and note widgets, so it judges what the user entered in this
  // same frame. A disabled button never reports a click, which makes this the gate for sending.
  ImGui::BeginDisabled(!moderation_report_can_send(&f, m->netplay_enabled, api->report_message));
  const bool send = ImGui::Button(ui_text("Send Report"), ImVec2(150.0f, 0.0f));
  ImGui::EndDisabled();
  if (send)
    moderation_report_send(&f, m->netplay_enabled, api->report_message, api->user_data, m->netplay.status,
                           sizeof m->netplay.status);
  // Covers both Cancel and sending: if f.open is still set after a send, the dialog stays up, and
  // text in f.error is drawn in the next frame.
  if (!f.open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
