/*
 * Draws coloured text, wrapped text and buttons through Dear ImGui and, while a trace is set,
 * records them with their rectangle and disabled state. The drawing helpers submit their item
 * first and then call netplay_ui_note, which reads the last item's data, so nothing may be drawn
 * between the two. The clock and the trace are file-wide pointers that the caller keeps alive.
 */
#include "launcher/netplay/netplay_ui.h"

#include "launcher/launcher_theme.h"

namespace {

double (*g_clock)() = nullptr;
NetplayUiTrace* g_trace = nullptr;

bool last_item_disabled() {
  return (ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
}

}  // namespace

double netplay_ui_now() { return g_clock ? g_clock() : ImGui::GetTime(); }

void netplay_ui_set_clock(double (*clock)()) { g_clock = clock; }

void netplay_ui_trace(NetplayUiTrace* trace) { g_trace = trace; }

void netplay_ui_note(const char* text) {
  if (!g_trace || !text) return;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  g_trace->items.push_back({text, g.LastItemData.Rect, last_item_disabled()});
}

ImVec4 netplay_ui_vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void netplay_ui_text(const LauncherColor& c, const char* text) {
  ImGui::TextColored(netplay_ui_vec(c), "%s", text);
  netplay_ui_note(text);
}

void netplay_ui_wrapped(const LauncherColor& c, float wrap, const char* text) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
  ImGui::PushStyleColor(ImGuiCol_Text, netplay_ui_vec(c));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  netplay_ui_note(text);
}

bool netplay_ui_button(const char* label, ImVec2 size) {
  const bool pressed = ImGui::Button(label, size);
  netplay_ui_note(label);
  return pressed;
}

bool netplay_ui_other_popup_open(const char* title) {
  // The empty id with AnyPopupId matches whatever popup is open at this level, so `title` itself
  // is ruled out first.
  return !ImGui::IsPopupOpen(title) && ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
}

void netplay_ui_open_centred(const char* title, bool open, bool wait_for_others) {
  if (!open || ImGui::IsPopupOpen(title)) return;
  if (wait_for_others && netplay_ui_other_popup_open(title)) return;
  ImGui::OpenPopup(title);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Applies to the next window begun, so the caller has to begin the popup right after this; the
  // 0.5 pivot puts its middle on the viewport's centre.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
}
