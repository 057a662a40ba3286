// Dear ImGui as Debian ships it (1.86), plus the few newer calls and names the
// frontend and the launcher use. Each stand-in is the smallest equivalent that
// gives the same result on 1.86; include this header instead of <imgui.h>.
#pragma once

#include <SDL.h>

#include <cfloat>
#include <cstdarg>

#include <imgui.h>
#include <imgui_internal.h>

// Newer releases renamed the keyboard-navigation highlight colour.
#ifndef TVX_IMGUI_HAS_NAV_CURSOR
#define ImGuiCol_NavCursor ImGuiCol_NavHighlight
#endif

namespace tvx_imgui {

// The version check both windows run at start-up; 1.86 has no newer string
// to compare against, so the library's own structure-size check stands in.
inline bool check_version() {
    IMGUI_CHECKVERSION();
    return true;
}

// Newer releases can keep the keyboard/gamepad navigation cursor on screen
// while the mouse moves; here the same is done by clearing the flag that hides
// it, once per frame after NewFrame.
inline void show_nav_cursor() { ImGui::GetCurrentContext()->NavDisableHighlight = false; }

// Escape pressed in the dialog being drawn (it or a child of it has the
// focus), to be taken as its Cancel or Close button. Not while a field was
// being edited: that Escape only ends the edit.
inline bool EscapeCancels() {
    return ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
           ImGui::GetCurrentContext()->ActiveIdPreviousFrame == 0 &&
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
}

// An entry of an open combo list in both windows: the current one takes the
// focus frame as the list opens, so an immediate Return keeps the setting.
inline bool ComboEntry(const char* label, bool current) {
  const bool chosen = ImGui::Selectable(label, current);
  if (current) ImGui::SetItemDefaultFocus();
  return chosen;
}

}  // namespace tvx_imgui

namespace tvx_imgui {

// Newer releases size a child to its content (auto-resize on Y); 1.86 cannot.
// BeginChildFitY gives the child the content height it had on its previous
// frame, kept in the parent's state storage; EndChildFitY records this frame's.
// The first frame uses one line; the child settles on the next.
inline bool BeginChildFitY(const char* id, float width, bool border = false, ImGuiWindowFlags flags = 0) {
    ImGuiWindow* parent = ImGui::GetCurrentWindow();
    const ImGuiID key = parent->GetID(id);
    const float fallback = ImGui::GetFrameHeightWithSpacing();
    const float h = parent->StateStorage.GetFloat(key, fallback);
    return ImGui::BeginChild(id, ImVec2(width, h > 1.0f ? h : 1.0f), border,
                             flags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
}

inline void EndChildFitY() {
    ImGuiWindow* child = ImGui::GetCurrentWindow();
    const float content = child->DC.CursorMaxPos.y - child->DC.CursorStartPos.y;
    const float pad = child->WindowPadding.y * 2.0f;  // zero for a child without border or padding
    const ImGuiID key = child->ChildId;
    const bool measured = !child->SkipItems;  // a skipped child laid nothing out
    ImGui::EndChild();
    if (measured) ImGui::GetCurrentWindow()->StateStorage.SetFloat(key, content + pad);
}

// Newer releases keep the keyboard focus in sight as a window's contents move
// under it. Called once a frame after the windows are drawn: when the focused
// control lies wholly outside the visible part of its window (a scroll the
// program asked for, a section opened above it) and no move or scroll is
// still under way, the focus goes to the nearest control in sight, as a move
// from the edge it left by would take it (on the next frame).
inline void KeepNavInView() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* w = g.NavWindow;
    if (!w || g.NavId == 0 || !g.NavIdIsAlive || g.NavLayer != ImGuiNavLayer_Main || g.NavDisableHighlight) return;
    if (g.NavAnyRequest || g.NavMoveForwardToNextFrame || g.ActiveId != 0 || g.NavWindowingTarget) return;
    for (ImGuiWindow* p = w; p; p = p->ParentWindow)
        if (p->ScrollTarget.x != FLT_MAX || p->ScrollTarget.y != FLT_MAX) return;
    ImRect& rel = w->NavRectRel[ImGuiNavLayer_Main];
    const ImRect item = ImGui::WindowRectRelToAbs(w, rel);
    const ImRect view = w->InnerClipRect;
    if (item.Max.y > view.Min.y && item.Min.y < view.Max.y) return;
    const bool above = item.Max.y <= view.Min.y;
    const float edge = above ? view.Min.y : view.Max.y;
    rel = ImGui::WindowRectAbsToRel(w, ImRect(item.Min.x, edge, item.Max.x, edge));
    const ImGuiDir dir = above ? ImGuiDir_Down : ImGuiDir_Up;
    ImGui::NavMoveRequestForward(dir, dir, ImGuiNavMoveFlags_None, ImGuiScrollFlags_None);
}

// The newer library's normal hover delay for tooltips.
constexpr float kHoverDelayNormal = 0.40f;

// True while the current window lies outside the topmost open modal. On the
// frame a modal first appears, items drawn after it behind it still report
// hover (their window was hovered when the frame began), and 1.86 aborts
// (assertion in Begin) when a tooltip first appears behind a modal that is
// not yet active. A slow frame can bring a tooltip's delay due on exactly
// that frame, so tooltips ask this first.
inline bool BehindModal() {
    ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
    return modal && !ImGui::IsWindowWithinBeginStackOf(ImGui::GetCurrentWindow(), modal);
}

// True when the last item has been hovered for at least `delay` seconds
// (0: at once). `disabled_too` also counts a disabled item. Only one item is
// hovered at a time, so one timer suffices. Nothing behind a modal counts.
inline bool ItemHoveredFor(float delay, bool disabled_too = false) {
    struct Timer {
        ImGuiID id = 0;
        double since = 0.0;
        int frame = -1;
    };
    static Timer t;
    const ImGuiHoveredFlags flags = disabled_too ? ImGuiHoveredFlags_AllowWhenDisabled : 0;
    if (!ImGui::IsItemHovered(flags) || BehindModal()) return false;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID id =
        g.LastItemData.ID ? g.LastItemData.ID : ImHashData(&g.LastItemData.Rect, sizeof g.LastItemData.Rect);
    // A frame count not just before this one (or ahead of it: a new context) starts the wait anew.
    if (id != t.id || (t.frame != g.FrameCount - 1 && t.frame != g.FrameCount)) {
        t.id = id;
        t.since = g.Time;
    }
    t.frame = g.FrameCount;
    return g.Time - t.since >= double(delay);
}

// A plain-text tooltip on the last item after the normal hover delay.
inline void TooltipDelayed(const char* text, bool disabled_too = false) {
    if (text && *text && ItemHoveredFor(kHoverDelayNormal, disabled_too)) ImGui::SetTooltip("%s", text);
}

// A plain-text tooltip on the last item at once.
inline void TooltipNow(const char* text, bool disabled_too = false) {
    if (text && *text && ItemHoveredFor(0.0f, disabled_too)) ImGui::SetTooltip("%s", text);
}

}  // namespace tvx_imgui

namespace tvx_imgui {

// Newer releases show an item's tooltip with SetItemTooltip; here the same
// from IsItemHovered and SetTooltip (at once, as the newer call does with
// the mouse).
inline void SetItemTooltip(const char* fmt, ...) IM_FMTARGS(1);
inline void SetItemTooltip(const char* fmt, ...) {
    if (!ImGui::IsItemHovered()) return;
    va_list args;
    va_start(args, fmt);
    ImGui::SetTooltipV(fmt, args);
    va_end(args);
}

// Newer releases take a child's border and navigation flattening as child
// flags; 1.86 has the border argument and the window flag.
enum ChildFlags : int {
    ChildFlags_None = 0,
    ChildFlags_Border = 1 << 0,
    ChildFlags_NavFlattened = 1 << 1,
};
inline bool BeginChild(const char* id, const ImVec2& size, int child_flags, ImGuiWindowFlags window_flags = 0) {
    if (child_flags & ChildFlags_NavFlattened) window_flags |= ImGuiWindowFlags_NavFlattened;
    return ImGui::BeginChild(id, size, (child_flags & ChildFlags_Border) != 0, window_flags);
}

// Newer releases have gamepad keys (ImGuiKey_GamepadFaceRight,
// ImGuiKey_GamepadStart, ...). Here a key is an SDL game-controller button,
// pressed when it went down on any open controller since the previous frame
// it was asked about (no key repeat); asked twice in one frame, it answers
// the same.
enum GamepadKey : int {
    GamepadKey_FaceDown = SDL_CONTROLLER_BUTTON_A,
    GamepadKey_FaceRight = SDL_CONTROLLER_BUTTON_B,
    GamepadKey_Back = SDL_CONTROLLER_BUTTON_BACK,
    GamepadKey_Start = SDL_CONTROLLER_BUTTON_START,
};

inline bool IsGamepadKeyPressed(GamepadKey key) {
    struct State {
        bool down = false;
        bool pressed = false;
        int frame = -1;
    };
    static State states[SDL_CONTROLLER_BUTTON_MAX];
    const int b = int(key);
    if (b < 0 || b >= SDL_CONTROLLER_BUTTON_MAX) return false;
    State& s = states[b];
    const int frame = ImGui::GetFrameCount();
    if (s.frame == frame) return s.pressed;
    bool down = false;
    for (int i = 0; i < SDL_NumJoysticks() && !down; ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* c = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
        if (c && SDL_GameControllerGetButton(c, SDL_GameControllerButton(b))) down = true;
    }
    s.pressed = down && !s.down;
    s.down = down;
    s.frame = frame;
    return s.pressed;
}

// Newer releases draw a hyperlink with TextLink: the label as a clickable
// item, underlined while hovered; true on the click. Here the label takes the
// current text colour (the caller pushes its link colour).
inline bool TextLink(const char* label) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiID id = window->GetID(label);
    const char* end = ImGui::FindRenderedTextEnd(label);
    const ImVec2 pos = window->DC.CursorPos;
    const ImVec2 size = ImGui::CalcTextSize(label, end, true);
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, 0.0f);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    ImGui::RenderNavHighlight(bb, id);
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    if (hovered) window->DrawList->AddLine(ImVec2(bb.Min.x, bb.Max.y), bb.Max, colour);
    ImGui::RenderText(bb.Min, label, end);
    return pressed;
}

}  // namespace tvx_imgui
