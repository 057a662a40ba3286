#include "launcher/launcher_nav.h"

#include <SDL.h>

#include "launcher/launcher_model.h"
#include "launcher/launcher_settings_ops.h"

namespace {

struct NavState {
  // The view drawn last frame, the control that opened another view from
  // each view (to come back to), and a frame that ended with nothing
  // focused while keys were in use.
  int view_seen = -1;
  ImGuiID opener[16]{};
  ImGuiWindow* opener_window[16]{};  // windows live as long as the context
  bool refocus = false;
  bool refocused = false;   // this frame: the control chosen shows from the next
  int popups_at_start = 0;  // popups open when the frame began
};

NavState g;

constexpr int kViews = int(sizeof g.opener / sizeof g.opener[0]);

}  // namespace

bool launcher_layout_begin(const char* id, ImVec2 size, bool fit_y, ImGuiWindowFlags flags) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  flags |= ImGuiWindowFlags_NavFlattened;
  const bool visible = fit_y ? tvx_imgui::BeginChildFitY(id, size.x, false, flags)
                             : ImGui::BeginChild(id, size, false, flags);
  ImGui::PopStyleColor();
  return visible;
}

void launcher_layout_end(bool fit_y) {
  if (fit_y) tvx_imgui::EndChildFitY();
  else ImGui::EndChild();
}

void launcher_nav_before(LauncherNavMark* mark) {
  if (!mark) return;
  *mark = LauncherNavMark{};
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g) return;
  // An arrow's move is scored in two parts: the focused window's own items
  // and those of the windows flattened into it. Dear ImGui takes the second
  // only when it is closer and its window sits right inside the focused
  // one, so a card two layout children deep loses to a farther control
  // beside the focus. The closer one wins here, however deep.
  ImGuiNavItemData& local = g->NavMoveResultLocal;
  const ImGuiNavItemData& other = g->NavMoveResultOther;
  if (g->NavMoveSubmitted && other.ID != 0 && local.ID != 0 &&
      (other.DistBox < local.DistBox || (other.DistBox == local.DistBox && other.DistCenter < local.DistCenter)))
    local = other;
  mark->window = g->NavWindow;
  mark->id = g->NavId;
  mark->popups = g->OpenPopupStack.Size;

  ImGuiIO& io = g->IO;
  if (!(io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard)) return;
  auto going_down = [&](int sc) { return io.KeysDown[sc] && io.KeysDownDuration[sc] < 0.0f; };
  static const int kNav[] = {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_ESCAPE};
  static const int kActivate[] = {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_SPACE};
  for (int sc : kNav) mark->shown |= going_down(sc);
  const bool hidden = g->NavDisableHighlight || g->NavId == 0;
  int n = 0;
  for (int sc : kActivate) {
    if (!going_down(sc)) continue;
    mark->shown = true;
    // A text edit takes Return and Space as its own.
    if (hidden && g->ActiveId == 0 && !io.WantTextInput) {
      io.KeysDown[sc] = false;  // not seen by this frame; back down after it, as held
      mark->held[n++] = sc;
    }
  }
  if (n > 0) io.NavInputs[ImGuiNavInput_Activate] = 0.0f;
}

void launcher_nav_after(LauncherNavMark* mark) {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!mark || !g) return;
  ImGuiIO& io = g->IO;
  bool held = false;
  for (int sc : mark->held) {
    if (sc == 0) continue;
    // Down from now on but never pressed: the next frames see it held.
    io.KeysDown[sc] = true;
    io.KeysDownDuration[sc] = io.KeysDownDurationPrev[sc] = 1e-4f;
    held = true;
  }
  if (held) io.NavInputsDownDuration[ImGuiNavInput_Activate] = io.NavInputsDownDurationPrev[ImGuiNavInput_Activate] = 1e-4f;
  if (mark->shown && g->NavId != 0 && g->ActiveId == 0) g->NavDisableHighlight = false;
  if (!(io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard)) return;
  if (!ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Escape], false)) return;
  if (g->OpenPopupStack.Size != mark->popups || g->ActiveIdPreviousFrame != 0) return;  // a popup or an edit ended
  // Inside a dialog the Escape is the dialog's (its Cancel or Close).
  const bool free = mark->popups == 0;
  if (!mark->window || mark->id == 0) {
    mark->escape_free = free;  // nothing focused, nothing to leave
    return;
  }
  if (g->NavWindow == mark->window && g->NavId == mark->id) return;  // Escape ended something else (a held item)
  ImGuiWindow* was = static_cast<ImGuiWindow*>(mark->window);
  ImGuiWindow* card = was->RootWindowForNav;  // the nearest window with a frame of its own
  const bool in_card = card && (card->Flags & ImGuiWindowFlags_ChildWindow) && !(card->Flags & ImGuiWindowFlags_Popup) &&
                       card->ParentWindow;
  if (in_card) {
    // Back to the card itself, whose frame is drawn in its parent.
    ImGuiWindow* parent = card->ParentWindow;
    ImGui::FocusWindow(parent);
    const float x = card->Pos.x - parent->Pos.x, y = card->Pos.y - parent->Pos.y;
    ImGui::SetNavID(card->ChildId, ImGuiNavLayer_Main, 0, ImRect(x, y, x + card->Size.x, y + card->Size.y));
  } else {
    // Nothing to leave: the focus stays, and the view may take the Escape.
    g->NavWindow = was;
    g->NavId = mark->id;
    mark->escape_free = free;
  }
  g->NavDisableHighlight = false;
}

int launcher_back_view(int view) {
  if (view == 0 || view == 7) return -1;
  return (view == 3 || view == 9) ? 8 : 0;
}

bool launcher_nav_escape_back(LauncherModel* m, const LauncherNavMark& mark, bool busy) {
  if (!m || !mark.escape_free || busy) return false;
  if (ImGui::GetCurrentContext()->OpenPopupStack.Size != 0) return false;  // a dialog opened this frame
  const int back = launcher_back_view(m->view);
  if (back < 0) return false;
  launcher_set_view(m, back);
  return true;
}

void launcher_nav_reset() { g = NavState{}; }

void launcher_nav_frame_begun() { g.popups_at_start = ImGui::GetCurrentContext()->OpenPopupStack.Size; }

void launcher_nav_focus_view(int view, bool keys_in_use) {
  ImGuiContext& ctx = *ImGui::GetCurrentContext();
  if (view != g.view_seen) {
    if (g.view_seen >= 0 && g.view_seen < kViews) {
      g.opener[g.view_seen] = ctx.NavId;  // the control just pressed
      g.opener_window[g.view_seen] = ctx.NavWindow;
    }
    g.view_seen = view;
  }
  if (!g.refocus) return;
  g.refocus = false;
  g.refocused = true;
  if (!keys_in_use || ctx.OpenPopupStack.Size > 0) return;
  ImGuiWindow* here = ImGui::GetCurrentWindow();
  // The opener may sit inside a card (a child window of its own within this
  // window): any window under the same top-level window will do.
  if (view >= 0 && view < kViews && g.opener[view] != 0 && g.opener_window[view] &&
      g.opener_window[view]->RootWindow == here->RootWindow) {
    // Tried once: if that control is gone, the next frame takes the first.
    ImGui::SetFocusID(g.opener[view], g.opener_window[view]);
    g.opener[view] = 0;
  } else {
    ImGui::FocusWindow(here);
    ctx.NavLayer = ImGuiNavLayer_Main;
    ctx.NavId = 0;
    ctx.NavInitRequest = true;
    ctx.NavInitRequestFromMove = true;  // shows the frame where it lands
    ctx.NavInitResultId = 0;
    ctx.NavAnyRequest = true;
  }
  ctx.NavDisableHighlight = false;
}

// Keys in use and nothing focused (or the focused control no longer drawn)
// with no dialog open: the next frame finds a control; something focused,
// its frame shows.
void launcher_nav_check_focus(bool keys_in_use) {
  ImGuiContext& ctx = *ImGui::GetCurrentContext();
  const bool chosen_now = g.refocused;
  g.refocused = false;
  // A dialog closed this frame gives the focus back to the control under it,
  // drawn already: it shows from the next frame.
  const bool closed_now = ctx.OpenPopupStack.Size != g.popups_at_start;
  if (!keys_in_use || ctx.OpenPopupStack.Size > 0 || chosen_now || closed_now) return;
  if (ctx.NavInitRequest || ctx.NavInitResultId != 0) return;  // a window is choosing its first control
  if (ctx.NavId == 0 || !ctx.NavIdIsAlive) g.refocus = true;
  else if (ctx.ActiveId == 0) ctx.NavDisableHighlight = false;
}
