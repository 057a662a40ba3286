// The launcher's keyboard rules on top of Dear ImGui's navigation: layout
// children flattened into the arrows' reach, Escape and the first Return
// around ImGui::NewFrame, Escape back a view, and the focus frame kept in
// sight across views and dialogs. The key feed (platform/imgui_key_feed)
// only hands the keys over; what they mean in this window is decided here.
#pragma once
#include "platform/imgui_compat.h"

struct LauncherModel;

// ---- Layout children ----

// A layout child places cards and controls and is no card itself: no
// background and no frame of its own, and flattened, so the arrows go
// straight to the cards in it, one Return enters a card and one Escape
// leaves it. Every child of the launcher without a border of its own is
// begun here. With `fit_y` its height follows its content (size.y unused).
bool launcher_layout_begin(const char* id, ImVec2 size, bool fit_y = false, ImGuiWindowFlags flags = 0);
void launcher_layout_end(bool fit_y = false);

// ---- Around ImGui::NewFrame ----

// Dear ImGui's Escape leaves "the child window" even when that child is a
// flattened layout child, or clears the focus at the top, and either way no
// frame shows. Around NewFrame, Escape inside an entered card goes back to
// the card itself, and Escape with nothing to leave (no card entered, no
// popup, no text edit) keeps the focus where it was and is marked free for
// the view to take (launcher_nav_escape_back). Before NewFrame, an arrow's
// move also goes to the nearest control however many layout children deep
// it is drawn.
//
// With no focus frame showing, the first Return, keypad Enter or Space
// (outside a text edit) only shows the frame: it presses nothing, so the
// control it would press is seen first. Escape or an arrow shows the frame
// as well as doing its work.
struct LauncherNavMark {
  void* window;  // the focused window before the frame's keys were read
  unsigned id;   // the focused item
  int popups;    // popups open
  int held[3];   // scancodes of activation keys held back this frame (0: none)
  bool shown;    // a navigation key went down: the frame is to show
  bool escape_free;  // after NewFrame: Escape went down and had nothing to end
};
void launcher_nav_before(LauncherNavMark* mark);  // just before ImGui::NewFrame
void launcher_nav_after(LauncherNavMark* mark);   // just after it

// ---- Views ----

// The view "< Back" and Escape go to from `view`: the netplay mode page
// from the lobby browser and the sign-in page, the dashboard from every
// other view; -1 from the dashboard and the lobby room, which have none.
int launcher_back_view(int view);

// At the end of a frame, after every page and dialog: a free Escape goes
// back a view, unless something that takes Escape first was running when
// the frame began (`busy`: a binding capture, an Auto Map run) or a dialog
// is open now. True when it went back.
bool launcher_nav_escape_back(LauncherModel* m, const LauncherNavMark& mark, bool busy);

// While keys are in use a focus frame always shows: after a change of view
// (or whatever else left nothing focused), the control that opened the view
// from here when coming back to it (however deep in its cards), otherwise
// the view's first control. launcher_nav_focus_view runs at the top of the
// body, after the header, so "first" is the page's; launcher_nav_check_focus
// at the end of the frame. launcher_nav_frame_begun right after NewFrame.
void launcher_nav_reset();
void launcher_nav_frame_begun();
void launcher_nav_focus_view(int view, bool keys_in_use);
void launcher_nav_check_focus(bool keys_in_use);
