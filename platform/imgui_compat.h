// Dear ImGui as Debian ships it (1.86), plus the few newer calls and names the
// frontend and the launcher use. Each stand-in is the smallest equivalent that
// gives the same result on 1.86; include this header instead of <imgui.h>.
#pragma once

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

}  // namespace tvx_imgui
