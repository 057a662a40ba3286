/*
 * Draws the room where players wait for a match: seat tables, card and firmware notes, seat-swap
 * state, chat and dialogs. page_lobby polls the host table, rebuilds one snapshot per frame and
 * splits it into a player and a spectator group; tables, rows and drops work on those groups. A
 * drag carries a seat number, which lobby_member_drop turns into a host move, a swap request or a
 * seat request. The snapshot is not edited here: requests go to the table's slots, and refusals
 * end up in the model's status text, drawn above the seats.
 */
#include "launcher/netplay/page_lobby.h"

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
#include "launcher/launcher_options.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/moderation_menu.h"
#include "launcher/netplay/netplay_room_dialogs.h"

namespace {

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
// A scale above 1 brightens. Channels stop at 1, so 0.9 at scale 1.3 gives 1.0 and not 1.17; alpha
// is not scaled.
ImU32 col(const LauncherColor& c, float scale = 1.0f) {
  return ImGui::GetColorU32(ImVec4(std::min(1.0f, c.r * scale), std::min(1.0f, c.g * scale),
                                   std::min(1.0f, c.b * scale), c.a));
}

constexpr float kMemberRowH = 42.0f;
constexpr const char* kDash = "\u2014";

void set_status(LauncherModel* m, const char* text) {
  launcher_copy_text(m->netplay.status, sizeof m->netplay.status, text);
}

// A missing slot counts as no. Where a missing slot has to mean yes, as with
// guest_memcards_allowed, the caller tests the pointer first.
bool answers(const NetplayHostApi* api, int32_t (*slot)(void*)) { return slot && slot(api->user_data) != 0; }

// Names and texts from peers are drawn as data, their emoji clusters as
// glyphs, cut to the given byte bound.
template <size_t N>
void peer_text(const char* text, char (&out)[N]) {
  emoji_replace_text(text ? text : "", out, N);
}

void dim_text(const LauncherTheme& t, const char* text) {
  ImGui::TextColored(vec(t.text_dim), "%s", text);
}

// Callers check move_member before coming here; a non-zero result from it means the move failed.
// Seat number and label differ: with first_seat 8, row 1 of the spectators is seat 9 but reads
// "S2" in the message.
void member_move(LauncherModel* m, const NetplayHostApi* api, const LobbyMember& src, int32_t source_seat,
                 const LobbySeatGroup& target, int row) {
  const int32_t target_seat = target.first_seat + row;
  if (api->move_member(api->user_data, source_seat, target_seat) != 0) {
    std::snprintf(m->netplay.status, sizeof m->netplay.status, "Could not move %s to %c%d.", src.name,
                  target.prefix, row + 1);
  }
}

// The kick button, or a box with the glyph and why it is not offered.
void kick_cell(const NetplayHostApi* api, const LobbySeatGroup& g, int row,
               bool viewer_is_host, float row_y) {
  const LobbyMember& mb = g.members[row];
  const bool taken = g.taken[row] != 0;
  char glyph[16];
  peer_text("\U0001F97E", glyph);
  // Centres the 32-pixel square in the cell: 56 pixels of room shift it by 12. The lower bound of
  // 0 keeps a narrower cell from pushing it to the left.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - 32.0f) * 0.5f));
  ImGui::SetCursorPosY(row_y + 4.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 ts = ImGui::CalcTextSize(glyph);
  const ImVec2 glyph_at(p.x + (32.0f - ts.x) * 0.5f, p.y + (32.0f - ts.y) * 0.5f);
  // The host's own row does not get the live button, and neither does any row when the table lacks
  // kick_member.
  if (viewer_is_host && taken && !mb.is_host && api->kick_member) {
    if (ImGui::Button("##kick", ImVec2(32.0f, 32.0f))) api->kick_member(api->user_data, g.first_seat + row);
    // The glyph goes straight to the draw list and is no item, so the hover test after it still
    // asks about the button.
    ImGui::GetWindowDrawList()->AddText(glyph_at, ImGui::GetColorU32(ImGuiCol_Text), glyph);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", ui_text("Kick player"));
    return;
  }
  // Drawn as every disabled button is, and the glyph with it: a colour
  // glyph keeps its own colours, so only the disabled-text tint under the
  // disabled alpha tells it from the live button.
  ImGui::BeginDisabled();
  ImGui::Button("##kick_off", ImVec2(32.0f, 32.0f));
  ImGui::GetWindowDrawList()->AddText(glyph_at, ImGui::GetColorU32(ImGuiCol_TextDisabled), glyph);
  ImGui::EndDisabled();
  // This text remains when the viewer is the host and a guest holds the seat, which leaves a
  // missing kick_member slot as the cause.
  const char* why = "Kick unavailable";
  if (!viewer_is_host) why = "Only the host can kick";
  else if (!taken) why = g.spectator ? "Open seat" : "Open slot";
  else if (mb.is_host) why = "Cannot kick the host";
  // Dear ImGui reports a disabled item as not hovered unless this flag is given, and the reason
  // would then never show.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", ui_text(why));
}

// The status word of a taken place, and its colour.
const char* status_word(const LobbySeatGroup& g, const LobbyMember& mb, bool* dim) {
  *dim = g.spectator;
  // The group is tested before is_host, so a host in the spectator table reads "Watching" too.
  if (g.spectator) return "Watching";
  return mb.is_host ? "Host" : "Connected";
}

const char* firmware_line(const LobbyMember& mb) {
  // The open choice outranks a retail firmware the member also has. The row asks for this line
  // just when firmware_known is set, so a member whose firmware is unknown is not described as
  // lacking it.
  if (mb.open_firmware) return "Uses the open replacement firmware.";
  if (mb.has_retail_firmware) return "Has the retail console firmware.";
  return "Lacks the retail console firmware; the open replacement firmware is used.";
}

// The memory-card control beside the second seat's name (platforms with
// memory cards only).
void memcard_control(LauncherModel* m, const LauncherTheme& t, const NetplayHostApi* api, const LobbyMember& mb,
                     bool viewer_is_host) {
  // Without the slot guest cards count as allowed; with it the answer decides.
  const bool allowed = !api->guest_memcards_allowed || answers(api, api->guest_memcards_allowed);
  const bool own = mb.is_self != 0;
  bool in_use = false, clickable = false;
  // For a card that can be brought, its owner may toggle the offer, and the host may act when
  // guest cards are off or this one is offered. An allowed card that is not offered leaves the
  // host nothing to click, because the offer is the owner's to make.
  if (mb.memcard_capable && mb.has_memcard) {
    in_use = allowed && mb.memcard_offered;
    clickable = own || (viewer_is_host && (!allowed || mb.memcard_offered));
  } else {
    // With no card to bring, the one useful click is the host turning guest cards back on.
    clickable = viewer_is_host && !allowed;
  }
  ImGui::SameLine(0.0f, 10.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool pressed = ImGui::InvisibleButton("##p2_memcard", ImVec2(26.0f, 18.0f));
  const bool hovered = ImGui::IsItemHovered();
  const float bright = hovered && clickable ? 1.3f : 1.0f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 q(p.x + 26.0f, p.y + 18.0f);
  if (in_use) dl->AddRectFilled(p, q, col(t.accent, bright), 2.0f);
  else dl->AddRect(p, q, col((mb.has_memcard || !allowed) ? t.text : t.border, bright), 2.0f);
  // A click on the own card flips the offer; the host's click on another member's card flips the
  // permission for guest cards. A card in use sends 0, and with guest cards off in_use is false,
  // so 1 is sent. A host who sits in this seat takes the first path.
  if (pressed && clickable) {
    if (own) {
      if (api->set_memcard_offer)
        api->set_memcard_offer(api->user_data, launcher_memcard_offer_state(m) == 1 ? 1 : 0,
                               mb.memcard_offered ? 0 : 1);
    } else if (api->set_guest_memcards_allowed) {
      api->set_guest_memcards_allowed(api->user_data, in_use ? 0 : 1);
    }
  }
  if (!hovered) return;
  char tip[512];
  // The order of the cases matters: a card turned off by the host is tested before one that is
  // merely not offered, otherwise its owner would be told to click it on.
  if (in_use) {
    std::snprintf(tip, sizeof tip,
                  "P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone this "
                  "match. The host's slot-2 card is not used.%s",
                  mb.name, clickable ? "\nClick to turn it off." : "");
  } else if (!allowed) {
    if (!mb.memcard_capable)
      std::snprintf(tip, sizeof tip, "%s's launcher cannot bring a memory card (older build).", mb.name);
    else
      std::snprintf(tip, sizeof tip,
                    "Guest memory cards are turned off by the host \u2014 the match uses the\nhost's slot choices "
                    "only.%s",
                    viewer_is_host ? "\nClick to allow P2's card." : "");
  } else if (!mb.memcard_capable) {
    std::snprintf(tip, sizeof tip, "%s's launcher cannot bring a memory card (older build).", mb.name);
  } else if (mb.has_memcard) {
    if (own)
      std::snprintf(tip, sizeof tip, "%s",
                    "Bring your memory card: your slot-1 card becomes slot 2 for\neveryone this match (needed for "
                    "games like Drovakin! where each\nplayer duels from their own card). Click to turn it on.");
    else
      std::snprintf(tip, sizeof tip, "%s has a memory card but has not offered it. Only %s can turn\nthat on.",
                    mb.name, mb.name);
  } else if (own) {
    std::snprintf(tip, sizeof tip, "%s",
                  "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to the match.");
  } else {
    std::snprintf(tip, sizeof tip, "%s has no slot-1 memory card to bring.", mb.name);
  }
  ImGui::SetTooltip("%s", tip);
}

// The note under the seats on the disc platform, when the host is seated.
void firmware_note(const LauncherTheme& t, const LobbySnapshot& s) {
  // Just the player seats are searched, so a host in the spectator table gives no note.
  int host = -1;
  for (int i = 0; i < s.seat_count; ++i)
    if (s.seat_taken[i] && s.seats[i].is_host) host = i;
  if (host < 0) return;
  const LobbyMember& h = s.seats[host];
  const char* line;
  LauncherColor c = t.ok;
  // A host whose firmware is unknown is treated like one who chose the open firmware.
  if (h.open_firmware || !h.firmware_known) {
    line = "The host has selected the open replacement firmware for this match.";
  } else {
    // Taken seats must all be known to have the retail firmware; open seats do not count. With a
    // retail host and one guest whose firmware is unknown, this turns false and the warning line
    // is chosen.
    bool all_retail = true;
    for (int i = 0; i < s.seat_count; ++i)
      if (s.seat_taken[i] && (!s.seats[i].firmware_known || !s.seats[i].has_retail_firmware)) all_retail = false;
    if (all_retail) {
      line = "All players have the retail console firmware, so it is used for this match.";
    } else {
      line = "One or more players lack the retail console firmware, so the open replacement firmware is used.";
      c = t.warn;
    }
  }
  ImGui::PushStyleColor(ImGuiCol_Text, vec(c));
  ImGui::TextWrapped("%s\n%s", ui_text(line),
                     ui_text("Save states made with the retail firmware and with the open firmware do not mix."));
  ImGui::PopStyleColor();
}

}  // namespace

// The groups refer to the snapshot's arrays, so they last as long as it does and must be built
// again once it is refilled. The spectator group exists just when there are spectator places,
// which is why the functions below compare a group index with `count`.
LobbySeatGroups lobby_seat_groups(const LobbySnapshot& s) {
  LobbySeatGroups g{};
  g.group[0] = {s.seats, s.seat_taken, s.seat_count, 0, false, 'P'};
  g.count = 1;
  if (s.spectator_count > 0) {
    g.group[1] = {s.spectator_places, s.spectator_taken, s.spectator_count, s.spectator_base, true, 'S'};
    g.count = 2;
  }
  return g;
}

// Mirrors what lobby_member_drop can do. The own row may become a move, a seat request or a swap,
// so one of these slots is enough; another member's row needs a host viewer and move_member. Open
// places and indexes out of range give false.
bool lobby_row_draggable(const NetplayHostApi* api, const LobbySeatGroups& groups, int group, int row,
                         bool viewer_is_host) {
  if (!api || group < 0 || group >= groups.count) return false;
  const LobbySeatGroup& g = groups.group[group];
  if (row < 0 || row >= g.rows || !g.taken[row]) return false;
  if (g.members[row].is_self)
    return (viewer_is_host && api->move_member) || api->request_seat || api->request_swap;
  return viewer_is_host && api->move_member;
}

// Works in three stages: find the source row from its seat number, settle who may move and whether
// the host may watch, then ask for the place. A target out of range or a source seat in neither
// group ends the call without a message.
void lobby_member_drop(LauncherModel* m, const LobbySeatGroups& groups, int32_t source_seat, int group, int row,
                       bool viewer_is_host) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api || group < 0 || group >= groups.count) return;
  const LobbySeatGroup& tg = groups.group[group];
  if (row < 0 || row >= tg.rows) return;
  int sg = -1, sr = -1;
  // With four player seats and spectator_base 4, seat 5 gives r = 5 in the first group, past its
  // rows, and r = 1 in the second, so the source is place S2.
  for (int i = 0; i < groups.count && sg < 0; ++i) {
    const int r = source_seat - groups.group[i].first_seat;
    if (r >= 0 && r < groups.group[i].rows) {
      sg = i;
      sr = r;
    }
  }
  if (sg < 0) return;
  const LobbyMember& src = groups.group[sg].members[sr];
  const int32_t target_seat = tg.first_seat + row;
  const LobbyMember& dst = tg.members[row];
  const bool target_taken = tg.taken[row] != 0;

  if (!src.is_self) {  // another member's row: only the host drags it
    if (viewer_is_host && api->move_member && source_seat != target_seat) member_move(m, api, src, source_seat, tg, row);
    return;
  }
  // Without this test a drop on the own row would find the seat taken and ask for a swap with
  // oneself.
  if (source_seat == target_seat) return;
  const bool from_spectators = groups.group[sg].spectator;
  const char* kHostCannotSpectate = "This room cannot run the match with the host in the spectator table.";
  // Covers the host entering or leaving the spectator table. If the room permits it, the host
  // moves at once, even onto a taken place; without move_member the drop goes on to the requests
  // below. If it does not, moving in stops here with a message, while moving out to a player seat
  // goes on.
  if (viewer_is_host && (tg.spectator || from_spectators)) {
    if (answers(api, api->host_may_spectate)) {
      if (api->move_member) {
        member_move(m, api, src, source_seat, tg, row);
        return;
      }
    } else if (tg.spectator) {
      set_status(m, kHostCannotSpectate);
      return;
    }
  } else if (!viewer_is_host && from_spectators && target_taken && dst.is_host) {
    // A swap from the spectator table with the host's seat would make the host a spectator, so it
    // needs the same permission.
    if (!answers(api, api->host_may_spectate)) {
      set_status(m, kHostCannotSpectate);
      return;
    }
  }
  // A taken place is asked for as a swap, a free one as a seat. Both slots return non-zero on
  // failure, and a missing request_seat gives the same message as a refusal.
  if (target_taken) {
    if (!api->request_swap) {
      std::snprintf(m->netplay.status, sizeof m->netplay.status, "%c%d is taken.", tg.prefix, row + 1);
    } else if (api->request_swap(api->user_data, target_seat) != 0) {
      std::snprintf(m->netplay.status, sizeof m->netplay.status, "Could not ask %s to swap seats.", dst.name);
    }
  } else if (!api->request_seat || api->request_seat(api->user_data, target_seat) != 0) {
    std::snprintf(m->netplay.status, sizeof m->netplay.status, "Could not move to %c%d (seat refused by the host).",
                  tg.prefix, row + 1);
  }
}

// Group and row are used unchecked, so the caller keeps them in range as lobby_member_table does.
// `text_height` is the height of one text line: at 16 pixels the text starts (42 - 16) / 2 = 13
// pixels below the row's top.
void lobby_member_row(LauncherModel* m, const LauncherTheme& t, const LobbySeatGroups& groups, int group, int row,
                      bool viewer_is_host, float text_height) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  const LobbySeatGroup& g = groups.group[group];
  const LobbyMember& mb = g.members[row];
  const bool taken = g.taken[row] != 0;
  const int32_t seat = g.first_seat + row;
  const float text_y_off = (kMemberRowH - text_height) * 0.5f;
  // The widget ids below, such as ##kick, repeat from row to row; the seat number keeps them
  // apart.
  ImGui::PushID(int(seat));
  ImGui::TableNextRow(0, kMemberRowH);

  // Column 1: the whole row's drop target, then the drag handle.
  ImGui::TableSetColumnIndex(0);
  // The cell's cursor starts below the cell padding. Taking that off gives the row's top, from
  // which the later columns place their contents.
  const float row_y = ImGui::GetCursorPosY() - ImGui::GetStyle().CellPadding.y;
  const float x0 = ImGui::GetCursorPosX();
  // Submitted first and open to overlap, so the handle, the card control and the kick button drawn
  // over it later still get the mouse.
  ImGui::Selectable("##member_row_drop", false,
                    ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                    ImVec2(0.0f, kMemberRowH));
  if (ImGui::BeginDragDropTarget()) {
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kMemberSlotPayload)) {
      // The payload is matched by its type name, so its size is checked before the bytes are
      // copied; memcpy makes no demand on their alignment.
      if (p->DataSize == int(sizeof(int32_t))) {
        int32_t source = 0;
        std::memcpy(&source, p->Data, sizeof source);
        lobby_member_drop(m, groups, source, group, row, viewer_is_host);
      }
    }
    ImGui::EndDragDropTarget();
  }
  // The selectable moved the cursor below the row; going back lays the handle over its left end.
  ImGui::SetCursorPos(ImVec2(x0, row_y));
  const bool draggable = lobby_row_draggable(api, groups, group, row, viewer_is_host);
  const ImVec2 hp = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##member_drag_handle", ImVec2(28.0f, kMemberRowH));
  {
    // Three draw-list lines, at -4, 0 and +4 pixels from the middle. No ImGui item may come
    // between the handle and the drag source below, since hover and drag both refer to the last
    // item.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 c = col(draggable ? t.text_dim : t.border);
    const float cx = hp.x + 14.0f, cy = hp.y + kMemberRowH * 0.5f;
    for (int i = -1; i <= 1; ++i)
      dl->AddLine(ImVec2(cx - 7.0f, cy + 4.0f * float(i)), ImVec2(cx + 7.0f, cy + 4.0f * float(i)), c, 1.5f);
  }
  bool dim = false;
  const char* word = taken ? status_word(g, mb, &dim) : "Waiting";
  char label[16];
  std::snprintf(label, sizeof label, "%c%d", g.prefix, row + 1);
  char name[128];
  peer_text(mb.name, name);
  if (draggable) {
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::BeginDragDropSource()) {
      // Dear ImGui copies the payload, so the address of a local will do. It holds the seat number
      // alone; the drop looks the member up in the groups of its own frame.
      ImGui::SetDragDropPayload(kMemberSlotPayload, &seat, sizeof seat);
      ImGui::TextUnformatted(label);
      ImGui::SameLine(0.0f, 28.0f);
      ImGui::TextUnformatted(name);
      ImGui::SameLine(0.0f, 28.0f);
      ImGui::TextColored(vec(t.ok), "%s", ui_text(word));
      ImGui::EndDragDropSource();
    }
  }

  // Column 2: the row label.
  ImGui::TableSetColumnIndex(1);
  ImGui::SetCursorPosY(row_y + text_y_off);
  ImGui::TextUnformatted(label);

  // Column 3: flag and name, or the open place.
  ImGui::TableSetColumnIndex(2);
  ImGui::SetCursorPosY(row_y + text_y_off);
  if (taken) {
    widget_flag_label(&t, mb.country);
    ImGui::TextUnformatted(name);
    // The menu gets the name as received, not the converted text, and no message id, unlike the
    // authors in the chat log.
    if (!mb.is_self) menu_player(m, t, mb.account_id, mb.name, nullptr);
    // Player seats count from 0, so seat 1 is P2, the one place with this control. An offer state
    // of -1 leaves it out.
    if (!g.spectator && seat == 1 && api->set_memcard_offer && launcher_memcard_offer_state(m) != -1)
      memcard_control(m, t, api, mb, viewer_is_host);
  } else {
    dim_text(t, ui_text(g.spectator ? "Open seat" : "Open slot"));
  }

  // Column 4: status.
  ImGui::TableSetColumnIndex(3);
  ImGui::SetCursorPosY(row_y + text_y_off);
  if (taken) {
    ImGui::TextColored(vec(dim ? t.text_dim : t.ok), "%s", ui_text(word));
    if (ImGui::IsItemHovered()) {
      if (g.spectator) ImGui::SetTooltip("%s", ui_text("Runs the match in sync. Its controllers do not reach the game."));
      else if (mb.firmware_known) ImGui::SetTooltip("%s", ui_text(firmware_line(mb)));
    }
  } else {
    dim_text(t, ui_text("Waiting"));
  }

  // Column 5: latency.
  ImGui::TableSetColumnIndex(4);
  ImGui::SetCursorPosY(row_y + text_y_off);
  // The own row and a negative latency show the dash instead of a number.
  if (taken && !mb.is_self && mb.latency_ms >= 0) ImGui::Text("%d ms", mb.latency_ms);
  else dim_text(t, kDash);

  // Column 6: kick.
  ImGui::TableSetColumnIndex(5);
  kick_cell(api, g, row, viewer_is_host, row_y);
  ImGui::PopID();
}

// Draws `row_count` rows from `first_row`, which lets a link lobby split the player group over two
// tables. Rows past the group's end are left out: from row 2 with a count of 2, a group of three
// draws row 2 alone.
void lobby_member_table(LauncherModel* m, const LauncherTheme& t, const LobbySeatGroups& groups, const char* table_id,
                        const char* title, int group, int first_row, int row_count) {
  if (group < 0 || group >= groups.count) return;
  const LobbySeatGroup& g = groups.group[group];
  if (title) dim_text(t, ui_text(title));
  const ImGuiTableFlags flags =
      ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp;
  // EndTable may be called only after BeginTable returned true, so a clipped table leaves here.
  if (!ImGui::BeginTable(table_id, 6, flags)) return;
  // The columns stand in the order in which lobby_member_row fills indexes 0 to 5, so a change in
  // one needs the same change in the other. The name column takes the width the fixed ones leave.
  ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32.0f);
  ImGui::TableSetupColumn(ui_text("Slot"), ImGuiTableColumnFlags_WidthFixed, 40.0f);
  ImGui::TableSetupColumn(ui_text(g.spectator ? "Spectator" : "Player"), ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn(ui_text("Status"), ImGuiTableColumnFlags_WidthFixed, 100.0f);
  ImGui::TableSetupColumn(ui_text("Latency"), ImGuiTableColumnFlags_WidthFixed, 72.0f);
  ImGui::TableSetupColumn(ui_text("Kick"), ImGuiTableColumnFlags_WidthFixed, 56.0f);
  ImGui::TableHeadersRow();
  const NetplayHostApi* api = launcher_netplay_table(m);
  const bool host = api && answers(api, api->is_host);
  const float th = ImGui::GetTextLineHeight();
  for (int r = first_row; r < first_row + row_count && r < g.rows; ++r)
    lobby_member_row(m, t, groups, group, r, host, th);
  ImGui::EndTable();
}

// The chat functions take these entries rather than the whole table, so the same panel can serve
// the lobby and the server chat. Without a table the slots are empty, which the chat functions
// find out through present().
NetplayChatSlots netplay_lobby_chat_slots(const NetplayHostApi* api) {
  if (!api) return {};
  return {api->user_data, api->lobby_chat_send, api->lobby_chat_count, api->lobby_chat_get};
}

NetplayChatSlots netplay_server_chat_slots(const NetplayHostApi* api) {
  if (!api) return {};
  return {api->user_data, api->server_chat_send, api->server_chat_count, api->server_chat_get};
}

bool netplay_chat_line_shown(const ChatMessage& msg) {
  // System lines and the player's own pass before the moderation list is asked, so an entry for
  // the own account cannot hide them.
  if (msg.is_system) return true;
  if (msg.is_self) return true;
  return !moderation_is_listed(msg.author_account_id);
}

// Returns true when the slot took the message, which it reports with 0, and empties the input just
// then. A failed send keeps the text for another try and sets the status; blank input returns
// false without a message.
bool netplay_chat_send(LauncherModel* m, const NetplayChatSlots& slots, char* input, size_t input_size,
                       const char* failure_text) {
  if (!m || !slots.present() || !input || input_size == 0) return false;
  // Terminated first, so that strlen and the trimming stay inside the buffer.
  input[input_size - 1] = '\0';
  const char* start = input;
  while (*start == ' ' || *start == '\t') ++start;
  // Trailing blanks are cut in the buffer, leading ones skipped through `start`: "  hi " becomes "
  // hi" with `start` at offset 2, which sends "hi". With blanks alone `start` already stands on
  // the terminator, and the next test ends the call.
  size_t len = std::strlen(input);
  while (len > 0 && (input[len - 1] == ' ' || input[len - 1] == '\t')) input[--len] = '\0';
  if (!*start) return false;
  char text[kEmojiRestoreSize];
  // The field holds emoji in their drawn form, put there by chat_input_callback; the slot gets the
  // restored text.
  emoji_restore_text(start, text);
  if (slots.send(slots.user, text) == 0) {
    input[0] = '\0';
    return true;
  }
  set_status(m, failure_text);
  return false;
}

// Converts the field's emoji while the player types. The text is first restored to plain form and
// then replaced as a whole, so clusters converted by an earlier edit and those just typed take the
// same way.
int chat_input_callback(ImGuiInputTextCallbackData* d) {
  if (!d || d->EventFlag != ImGuiInputTextFlags_CallbackEdit || !d->Buf) return 0;
  char plain[kEmojiRestoreSize];
  char glyphs[kEmojiRestoreSize];
  emoji_restore_text(d->Buf, plain);
  emoji_replace_text(plain, glyphs, sizeof glyphs);
  const size_t len = std::strlen(glyphs);
  // The field stays as it is when nothing would change or the result would not fit with its
  // terminator: in a 256-byte buffer 255 bytes fit and 256 do not.
  if (std::strcmp(glyphs, d->Buf) == 0 || len + 1 > size_t(d->BufSize)) return 0;
  // Where the cursor lands: the converted length of the text before it.
  char before[kEmojiRestoreSize];
  // Conversion changes byte counts, so the old offset cannot be kept: if the 10 bytes before the
  // cursor convert to 6, it goes to 6. The bounds keep the copy inside `before`.
  const int cut = std::min(std::max(d->CursorPos, 0), int(sizeof before) - 1);
  std::memcpy(before, d->Buf, size_t(cut));
  before[cut] = '\0';
  char before_plain[kEmojiRestoreSize];
  char before_glyphs[kEmojiRestoreSize];
  emoji_restore_text(before, before_plain);
  emoji_replace_text(before_plain, before_glyphs, sizeof before_glyphs);
  // These two calls update the text length and tell Dear ImGui that the buffer changed; writing
  // into Buf directly would do neither.
  d->DeleteChars(0, d->BufTextLen);
  d->InsertChars(0, glyphs);
  // With the cursor inside a cluster the part before it is converted on its own and may come out
  // longer than in the whole text, hence the upper bound.
  const int pos = std::min(int(std::strlen(before_glyphs)), d->BufTextLen);
  d->CursorPos = d->SelectionStart = d->SelectionEnd = pos;
  return 0;
}

// `input`, `serial` and `refocus` have to outlive the frame: they hold the unsent text, the last
// message seen and the wish to focus the field again. The last two may be null, which turns off
// the scrolling and the refocus.
void netplay_chat_panel(LauncherModel* m, const LauncherTheme& t, const NetplayChatSlots& slots, const char* id,
                        const char* title, const char* empty_text, const char* hint, const char* failure_text,
                        char* input, size_t input_size, int32_t* serial, uint8_t* refocus) {
  if (!m || !slots.present() || !input || input_size == 0) return;
  ImGui::PushID(id);
  ImGui::TextColored(vec(t.highlight), "%s", ui_text(title));
  ImGui::Spacing();
  // Leaves room for the input line under the log: with 300 pixels left and a frame row of 26, the
  // log gets 300 - 36 = 264. It does not shrink below 80.
  const float log_h =
      std::max(80.0f, ImGui::GetContentRegionAvail().y - (ImGui::GetFrameHeightWithSpacing() + 10.0f));
  ImGui::BeginChild("##chat_log", ImVec2(0.0f, log_h), true);
  const int32_t count = slots.count(slots.user);
  int32_t last_serial = serial ? *serial : 0;
  if (count <= 0) {
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t.text_dim));
    ImGui::TextWrapped("%s", ui_text(empty_text));
    ImGui::PopStyleColor();
  } else {
    ImGui::PushTextWrapPos(0.0f);
    for (int32_t i = 0; i < count; ++i) {
      ChatMessage msg{};
      // A message that cannot be read is passed over before PushID, which keeps the id stack
      // balanced.
      if (!slots.get(slots.user, i, &msg)) continue;
      netplay_terminate(msg);
      // Taken before the moderation test, so a message that is then hidden also counts as seen.
      last_serial = msg.serial;
      ImGui::PushID(int(i));
      if (msg.is_system) {
        char text[640];
        peer_text(msg.text, text);
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t.text_dim));
        ImGui::TextUnformatted(text);
        ImGui::PopStyleColor();
      } else if (netplay_chat_line_shown(msg)) {
        char author[128];
        peer_text(msg.author[0] ? msg.author : "?", author);
        ImGui::PushStyleColor(ImGuiCol_Text, vec(msg.is_self ? t.ok : t.accent));
        ImGui::TextUnformatted(author);
        ImGui::PopStyleColor();
        if (!msg.is_self) menu_player(m, t, msg.author_account_id, msg.author, msg.message_id);
        ImGui::SameLine(0.0f, 6.0f);
        char text[640];
        peer_text(msg.text, text);
        ImGui::TextUnformatted(text);
      }
      ImGui::PopID();
    }
    ImGui::PopTextWrapPos();
  }
  // A changed serial sends the log to its end; otherwise the reader's scroll position stays. This
  // has to come before EndChild, while the log is still the current window.
  if (serial && last_serial != *serial) {
    ImGui::SetScrollHereY(1.0f);
    *serial = last_serial;
  }
  ImGui::EndChild();

  // Keeps 72 pixels for the Send button and 8 for the gap before it.
  ImGui::SetNextItemWidth(std::max(40.0f, ImGui::GetContentRegionAvail().x - (72.0f + 8.0f)));
  // The focus call applies to the next item, so it stands right before the field. The flag is
  // cleared to leave the focus free in later frames.
  if (refocus && *refocus) {
    ImGui::SetKeyboardFocusHere();
    *refocus = 0;
  }
  const bool enter = ImGui::InputTextWithHint(
      "##chat_edit", ui_text(hint), input, input_size,
      ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit, chat_input_callback);
  // Enter makes Dear ImGui release the field, so the next frame focuses it again and the player
  // can go on typing. The Send button does not ask for this.
  if (enter && refocus) *refocus = 1;
  ImGui::SameLine(0.0f, 8.0f);
  const bool send = ImGui::Button(ui_text("Send"), ImVec2(72.0f, 0.0f));
  if (enter || send) netplay_chat_send(m, slots, input, input_size, failure_text);
  ImGui::PopID();
}

// Runs one frame of the room. Polling comes before the questions and the snapshot so that they
// follow it, and the match start is tested before anything is drawn.
void page_lobby(LauncherModel* m, const LauncherTheme& t) {
  const NetplayHostApi* api = launcher_netplay_table(m);
  if (!api) return;
  NetplayViewState& n = m->netplay;
  if (api->poll) api->poll(api->user_data);
  netplay_error_message(m, api);
  const int card_state = launcher_memcard_offer_state(m);
  // Passes on the local card state every frame; the -1 stands where a click in memcard_control
  // passes 0 or 1.
  if (api->set_memcard_offer && card_state != -1) api->set_memcard_offer(api->user_data, card_state, -1);
  if (answers(api, api->match_started)) netplay_start_match(m);
  // Tested after the match start, so an exit code set there stops the drawing in the same frame.
  if (m->exit_code != 0) return;

  // A table without this slot is judged by the model's own flag instead.
  const bool in_lobby = api->in_lobby ? answers(api, api->in_lobby) : n.local_lobby != 0;
  if (!in_lobby) {
    dim_text(t, ui_text("Leaving lobby\u2026"));
    return;
  }
  static LobbySnapshot s;  // rebuilt every frame; kept off the stack (it is large)
  netplay_snapshot_lobby(m, api, &s);
  const LobbySeatGroups groups = lobby_seat_groups(s);

  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // From 920 pixels on the chat stands beside the seats: 1000 pixels give 600 for the seats, a gap
  // of 20 and 380 for the chat. Below that the seats take the full width and the chat follows
  // underneath, 320 high.
  const bool side_by_side = avail.x >= 920.0f;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  launcher_layout_begin("lobby_seats", ImVec2(side_by_side ? avail.x - (380.0f + 20.0f) : 0.0f, 0.0f), !side_by_side);

  ImGui::TextColored(vec(t.highlight), "%s", ui_text("PLAYERS"));
  ImGui::SameLine();
  ImGui::TextColored(vec(t.text_dim), "  %d / %d seated", s.seated, s.seat_count);
  if (n.status[0]) {
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t.warn));
    ImGui::TextWrapped("%s", n.status);
    ImGui::PopStyleColor();
  }
  ImGui::Spacing();

  if (s.linked) {
    ImGui::TextColored(vec(t.accent), "%s", ui_text("2-console link lobby"));
    ImGui::SameLine(0.0f, 0.0f);
    dim_text(t, ui_text(" \u2014 two linked consoles, 2 players each"));
    dim_text(t, ui_text("Console A \u2014 Players 1 & 2"));
    lobby_member_table(m, t, groups, "lobby_players_a", nullptr, 0, 0, 2);
    dim_text(t, ui_text("Console B \u2014 Players 3 & 4"));
    // Console B has seats 2 and 3: four seats give 2 rows, three give 1, and two give 0, a table
    // of headings alone.
    const int b_rows = std::min(s.seat_count, 4) - 2;
    lobby_member_table(m, t, groups, "lobby_players_b", nullptr, 0, 2, b_rows);
    const bool b_empty = !s.seat_taken[2] && (s.seat_count < 4 || !s.seat_taken[3]);
    if (s.seat_count <= 2 || b_empty)
      dim_text(t, ui_text("Console B is empty \u2014 the match will start as a standard 2-player race."));
  } else {
    lobby_member_table(m, t, groups, "lobby_players", s.spectator_count > 0 ? "Players" : nullptr, 0, 0,
                       s.seat_count);
  }

  if (s.seat_count >= 2 && s.seat_taken[1] && api->set_memcard_offer && card_state != -1) {
    const LobbyMember& p2 = s.seats[1];
    const bool allowed = !api->guest_memcards_allowed || answers(api, api->guest_memcards_allowed);
    // The conditions under which memcard_control shows the card as in use, so the sentence and the
    // box agree.
    if (p2.memcard_capable && p2.has_memcard && p2.memcard_offered && allowed) {
      char name[128];
      peer_text(p2.name, name);
      ImGui::TextColored(vec(t.text_dim), "P2 (%s) brings their memory card \u2014 it is slot 2 for everyone this match.",
                         name);
    }
  }

  if (s.spectator_count > 0) {
    ImGui::Spacing();
    lobby_member_table(m, t, groups, "lobby_spectators", "Spectators", 1, 0, s.spectator_count);
    bool host_spectating = false;
    for (int i = 0; i < s.spectator_count; ++i)
      if (s.spectator_taken[i] && s.spectator_places[i].is_host) host_spectating = true;
    if (host_spectating) {
      ImGui::PushStyleColor(ImGuiCol_Text, vec(t.text_dim));
      ImGui::TextWrapped("%s", ui_text(s.is_host ? "You are hosting from the spectator table: you keep save states "
                                                   "and the host controls; your controller is not in the game."
                                                 : "The host is spectating and still runs the match."));
      ImGui::PopStyleColor();
    }
  }

  if (launcher_is_disc_platform(m)) firmware_note(t, s);

  // 1 is waiting for the answer, -1 was declined and stays on screen until OK calls swap_done, and
  // 2 is acknowledged at once without a line. A missing slot gives 0, which shows nothing.
  const int32_t swap = api->swap_state ? api->swap_state(api->user_data) : 0;
  if (swap == 1) {
    dim_text(t, ui_text("Waiting for the other player to accept the seat swap\u2026"));
  } else if (swap == -1) {
    ImGui::TextColored(vec(t.warn), "%s", ui_text("That player kept their seat."));
    ImGui::SameLine();
    if (ImGui::SmallButton(ui_text("OK##swapres")) && api->swap_done) api->swap_done(api->user_data);
  } else if (swap == 2) {
    if (api->swap_done) api->swap_done(api->user_data);
  }
  netplay_swap_cooldown_note(t);

  if (s.is_host && (api->move_member || api->kick_member)) {
    ImGui::Spacing();
    dim_text(t, ui_text(s.spectator_count > 0
                            ? "Drag a row to move a player; drag between the tables to move somebody in or out of "
                              "play."
                            : "Drag a row to move a player to another seat."));
  }

  // Takes the same flag as the launcher_layout_begin it closes.
  launcher_layout_end(!side_by_side);
  if (side_by_side) {
    ImGui::SameLine(0.0f, 20.0f);
    launcher_layout_begin("lobby_side", ImVec2(380.0f, 0.0f));
  } else {
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
    launcher_layout_begin("lobby_side", ImVec2(0.0f, 320.0f));
  }
  const NetplayChatSlots chat = netplay_lobby_chat_slots(api);
  if (chat.present()) {
    netplay_chat_panel(m, t, chat, "lobby_chat", "CHAT", "Say hello \u2014 everyone in the room sees this.",
                       "Message the lobby\u2026", "Chat is not available in this room.", n.lobby_chat_input,
                       sizeof n.lobby_chat_input, &n.lobby_chat_serial, &n.lobby_chat_refocus);
  } else {
    ImGui::TextColored(vec(t.highlight), "%s", ui_text("CHAT"));
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t.text_dim));
    ImGui::TextWrapped("%s", ui_text("This build does not have lobby chat."));
    ImGui::PopStyleColor();
  }
  launcher_layout_end();
  // Ends the transparent child background before the dialogs are drawn, so it does not carry over
  // into them.
  ImGui::PopStyleColor();
  netplay_room_dialogs(m, t, s);
}
