/*
 * Draws the dashboard's game card as one ImGui child window and passes the user's choices on to
 * other parts of the launcher. The picture takes the height left over by an estimate of the rows
 * below it, so the estimate has to follow what the page really draws. Disc platforms get a
 * checklist where the others get a centred verdict line. Patching and save rows come in through
 * two function pointers shared by the whole file, which may be null. After the child is closed,
 * the page decides whether the card should take the keyboard focus.
 */
#include "launcher/launcher_game_card.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_emoji.h"
#include "launcher/launcher_firmware.h"
#include "launcher/launcher_loop.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pages.h"
#include "launcher/launcher_password.h"
#include "launcher/launcher_patch_ops.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_system.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_texture.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "platform/imgui_compat.h"

namespace {

GameCardActionFn g_patch_action = nullptr;
// While this is null, a game with saves still gets the separator but no rows under it.
GameCardActionFn g_save_rows = nullptr;

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
ImU32 col(const LauncherColor& c) { return ImGui::ColorConvertFloat4ToU32(vec(c)); }

// A missing profile counts as not a disc, so the card falls back to the verdict line and the
// region row.
bool disc_platform(const LauncherModel* m) { return m->profile && m->profile->media_kind == 1; }
bool has_password_saves(const LauncherModel* m) { return launcher_password_offered(m); }

// Approximate pixel height of everything except the picture. A row added to the page needs its
// share here, or the picture takes too much room when the card fills the view. A disc game with
// two discs and a battery save gives 318 + 62 + 96 = 476.
float card_height_estimate(const LauncherModel* m) {
  float h = disc_platform(m) ? 318.0f : 198.0f;
  if (m->disc_count > 1) h += 62.0f;
  if (m->desc.battery_save_path && *m->desc.battery_save_path) h += 96.0f;
  if (has_password_saves(m)) h += 96.0f;
  if (m->audio_patch_shown) h += 198.0f;
  return h;
}

// A cartridge in the theme's colours: body, label panel, three stripes and
// the label's window.
void draw_cartridge(const LauncherTheme& t, float side, float card_w) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The body is narrower than it is tall, and a narrow card limits it further: side 248 gives a
  // width of about 178.6.
  const float bw = std::min(0.72f * side, card_w);
  const ImVec2 b0(at.x + (card_w - bw) * 0.5f, at.y);
  const ImVec2 b1(b0.x + bw, b0.y + side);
  dl->AddRectFilled(b0, b1, col(t.card), 6.0f);
  dl->AddRect(b0, b1, col(t.border), 6.0f, 0, 1.0f);
  const float lw = 0.52f * bw, lh = 1.04f * lw;
  const ImVec2 l0(b0.x + (bw - lw) * 0.5f, b0.y + (side - lh) * 0.5f);
  dl->AddRectFilled(l0, ImVec2(l0.x + lw, l0.y + lh), col(t.accent_deep), 0.1f * lw);
  // The stripes run slightly past the label at the top and bottom. They are painted before the
  // window, which therefore covers their middle part.
  for (float f : {0.2f, 0.44f, 0.68f}) {
    const ImVec2 s0(l0.x + f * lw, l0.y - 0.05f * lh);
    dl->AddRectFilled(s0, ImVec2(s0.x + 0.12f * lw, l0.y + lh + 0.1f * lh), col(t.accent), 0.03f * lw);
  }
  const ImVec2 w0(l0.x + 0.16f * lw, l0.y + 0.3f * lh);
  const ImVec2 w1(l0.x + lw - 0.16f * lw, l0.y + 0.84f * lh);
  dl->AddRectFilled(w0, w1, col(t.panel), 0.04f * lh);
  // Draw-list calls do not move the layout cursor, so this reserves the full area for the rows
  // that follow.
  ImGui::Dummy(ImVec2(card_w, side));
}

// Fits the picture into a square of the given side without distorting it. A 512 by 256 image at
// side 248 becomes 248 by 124, with 62 pixels free above and below. The caller has already ruled
// out a zero width or height, which the aspect division relies on.
void draw_boxart(const LauncherTexture* tex, const LauncherTheme& t, float side, float card_w) {
  const float aspect = float(tex->width) / float(tex->height);
  float w = side, h = side;
  if (aspect > 1.0f) h = side / aspect;
  else w = side * aspect;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 p0(at.x + (card_w - w) * 0.5f, at.y + (side - h) * 0.5f);
  const ImVec2 p1(p0.x + w, p0.y + h);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddImageRounded(reinterpret_cast<ImTextureID>(uintptr_t(tex->id)), p0, p1, ImVec2(0, 0), ImVec2(1, 1),
                      IM_COL32_WHITE, 4.0f);
  dl->AddRect(p0, p1, col(t.border), 4.0f, 0, 1.0f);
  ImGui::Dummy(ImVec2(card_w, side));
}

// The tests run in order of priority: a missing file first, then the size limit, then
// verification. Only the verified case sets ok, which selects both the mark and the text colour.
void status_line(LauncherModel* m, const LauncherTheme& t, float card_w) {
  const char* media = m->desc.media_label;
  char text[96];
  bool ok = false;
  if (!m->game_path_set) {
    std::snprintf(text, sizeof text, "No %s loaded", media);
  } else if (launcher_game_too_large(m)) {
    launcher_too_large_text(m, text, sizeof text);
  } else if (launcher_game_verified(m)) {
    std::snprintf(text, sizeof text, "%s verified", media);
    ok = true;
  } else {
    std::snprintf(text, sizeof text, "%s not recognized", media);
  }
  // Pictures: ok, warn, none (no file).
  const int picture = !m->game_path_set ? 3 : ok ? 0 : 1;
  const float line = ImGui::GetTextLineHeight();
  const char* shown = ui_text(text);
  // The mark, the gap and the text are measured together so the line is centred as a unit. A line
  // wider than the card starts at the left edge instead of at a negative offset.
  const float w = verdict_mark_width(picture, line) + ImGui::GetStyle().ItemSpacing.x + ImGui::CalcTextSize(shown).x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (card_w - w) * 0.5f));
  verdict_mark_draw(picture, m->game_path_set != 0, ok, t, line);
  ImGui::SameLine();
  ImGui::TextColored(vec(ok ? t.ok : t.warn), "%s", shown);
}

void meta_table(LauncherModel* m, const LauncherTheme& t, bool region) {
  // EndTable may only be called when BeginTable returned true, hence the early return.
  if (!ImGui::BeginTable("meta", 2)) return;
  ImGui::TableSetupColumn("key", ImGuiTableColumnFlags_WidthFixed, 76.0f);
  ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
  auto row = [&](const char* key, const char* value) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextColored(vec(t.text_dim), "%s", ui_text(key));
    ImGui::TableSetColumnIndex(1);
    // Values are printed unformatted, so a percent sign in a file name stays plain text.
    ImGui::TextUnformatted(value);
  };
  if (region && m->desc.region_text && *m->desc.region_text) row("Region", m->desc.region_text);
  char name[sizeof m->display_name];
  emoji_shown_text(m->display_name, name, sizeof name);  // a file name may hold emoji
  row("File", name);
  ImGui::EndTable();
}

void browse_button(LauncherModel* m) {
  const char* media = m->desc.media_label;
  const bool sbi = m->desc.side_file_resolver != nullptr;
  const bool set = m->disc_count > 1;
  char label[48];
  char title[96];
  // With several discs the button names the current one: media "Disc" and number 2 with a
  // side-file resolver give "Browse For Disc 2 / SBI", while the picker title is just "Select Disc
  // 2".
  if (set) {
    const int n = launcher_disc_number(m, launcher_disc_index(m));
    std::snprintf(label, sizeof label, "Browse For %s %d%s", media, n, sbi ? " / SBI" : "");
    std::snprintf(title, sizeof title, "Select %s %d", media, n);
  } else {
    std::snprintf(label, sizeof label, "Browse For %s%s", media, sbi ? " / SBI" : "");
    std::snprintf(title, sizeof title, "Select %s%s", media, sbi ? " / SBI" : "");
  }
  // The label varies with the disc, but the id passed stays "browse".
  if (!widget_steady_button(ui_text(label), "browse", -1.0f, 34.0f)) return;
  const PlatformProfile* p = m->profile;
  // Without a profile the picker gets no patterns and no description.
  picker_request(m, kPickerGame, title, p ? p->file_patterns : nullptr, p ? p->file_pattern_count : 0,
                 p ? p->file_description : nullptr, false);
}

void patch_offer(LauncherModel* m, const LauncherTheme& t) {
  ImGui::Dummy(ImVec2(0, 10));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, vec(t.card));
  // These two colours stay pushed until after the child ends, where they are popped together; the
  // dimmed text colour has its own pop inside.
  ImGui::PushStyleColor(ImGuiCol_Border, vec(t.warn));
  tvx_imgui::BeginChildFitY("game_patch_offer", 0.0f, true,
                            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextColored(vec(t.warn), "%s", ui_text("An audio-track enhancement patch is available for this game."));
  const char* offer = m->desc.audio_patch_text;
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t.text_dim));
  ImGui::TextWrapped("%s", (offer && *offer) ? offer
                                             : "A patch that improves the game's audio tracks exists. A copy of "
                                               "the game file is patched beside it; the file you chose is never "
                                               "modified.");
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  // The button is drawn whether or not an action is set, since the pointer is tested only after a
  // press.
  if (ImGui::Button(ui_text("Patch ROM"), ImVec2(-1.0f, 32.0f)) && g_patch_action) g_patch_action(m);
  if (ImGui::Button(ui_text("Skip (Play Unpatched)"), ImVec2(-1.0f, 32.0f))) launcher_skip_audio_patch(m);
  tvx_imgui::EndChildFitY();
  ImGui::PopStyleColor(2);
}

}  // namespace

void launcher_game_card_set_patch_action(GameCardActionFn fn) { g_patch_action = fn; }
void launcher_game_card_set_save_rows(GameCardActionFn fn) { g_save_rows = fn; }

// Must run inside an open ImGui window, which becomes the card's parent. A null model draws
// nothing.
void page_game(LauncherModel* m, const LauncherTheme& t) {
  if (!m) return;
  const bool fill = launcher_game_card_fill();
  if (fill) ImGui::BeginChild("game", ImVec2(0.0f, 0.0f), true);
  else tvx_imgui::BeginChildFitY("game", 0.0f, true);

  const float card_w = ImGui::GetContentRegionAvail().x;
  const float estimate = card_height_estimate(m);
  const float avail = fill ? ImGui::GetContentRegionAvail().y : estimate + 248.0f;
  // A filling card with 500 pixels available and an estimate of 198 gets a side of 302; with 700
  // the result is capped at 368. A card that fits its content always ends up at 248, because avail
  // was built from the estimate.
  const float side = std::clamp(avail - estimate, 248.0f, 368.0f);
  const LauncherTexture* art = launcher_boxart_picture();
  if (art && art->id && art->width > 0 && art->height > 0) draw_boxart(art, t, side, card_w);
  else draw_cartridge(t, side, card_w);

  ImGui::Dummy(ImVec2(0, 10));
  if (disc_platform(m)) {
    disc_checklist_draw(m, t, card_w);
    meta_table(m, t, false);
  } else {
    status_line(m, t, card_w);
    meta_table(m, t, true);
  }
  ImGui::Dummy(ImVec2(0, 12));
  browse_button(m);
  if (m->side_file_error[0]) {
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t.warn));
    ImGui::TextWrapped("%s", m->side_file_error);
    ImGui::PopStyleColor();
  }
  if (m->audio_patch_shown) patch_offer(m, t);
  const bool saves = (m->desc.battery_save_path && *m->desc.battery_save_path) || has_password_saves(m);
  if (saves) {
    ImGui::Separator();
    if (g_save_rows) g_save_rows(m);
  }

  // The end call has to match the begin call chosen above. From here on the current window is the
  // parent again, and the last item is the card itself.
  if (fill) ImGui::EndChild();
  else tvx_imgui::EndChildFitY();
  // At start-up, or with nothing focused (the focus was lost):
  // the card takes it, so the first keys start from the game.
  ImGuiContext& ctx = *ImGui::GetCurrentContext();
  ImGuiStorage* kept = ImGui::GetStateStorage();  // lives as long as the window
  const ImGuiID started = ImGui::GetID("##card_had_focus");
  // A pending or just answered navigation request also shows NavId as 0, so both are excluded to
  // avoid stealing focus that is about to arrive.
  const bool lost = ctx.NavId == 0 && !ctx.NavInitRequest && ctx.NavInitResultId == 0;  // not a card being entered
  // At start only until a key has moved the focus elsewhere.
  const bool start = !kept->GetBool(started) && ctx.NavDisableHighlight;
  // Once the navigation highlight has been visible, the start-up case is over for this window;
  // later the card takes focus only when it was lost.
  if (!ctx.NavDisableHighlight) kept->SetBool(started, true);
  // An open popup keeps its focus, and a zero item id would leave nothing to focus.
  if ((lost || start) && ctx.OpenPopupStack.Size == 0 && ImGui::GetItemID() != 0) {
    kept->SetBool(started, true);
    ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
    // Left in place, the pending request or its result could replace the focus just set.
    ctx.NavInitRequest = false;  // the window's own first-frame choice (a header button) gives way
    ctx.NavInitResultId = 0;
  }
}
