// Events and shortcut actions of the in-game frontend.
//
// Every SDL event of the game window passes through frontend_handle_event
// (the host's run calls it through HostFrontendCalls) before the host sees
// it: Dear ImGui's SDL2 backend first, then the routing below, then the menu
// state. The routing,
// in order: quit and window events (never consumed; size changes recompute
// the viewport), a running binding capture, the in-game menu and the
// Settings window (toggle_menu, Escape / B, menu keys and buttons, Guide),
// consumption of gameplay input while either is open, fullscreen (F11,
// Alt+Return; the key stays out of the pads until it is released), and last
// the held shortcut bindings. What the frontend does
// not consume goes on to the host, so gameplay input still reaches the game.
//
// From the held bindings (and the frontend script's forced actions) the
// twelve shortcut actions are evaluated; each action's effect runs once on
// its press, lowest id first, and the two hold actions act while held.
//
// Main thread only.
#pragma once
#include <cstdint>

union SDL_Event;

// The routing alone (no Dear ImGui, no menu-state update); the pause loop
// calls it directly. Nonzero when the event is consumed.
int frontend_handle_event_inner(const SDL_Event* event);

// One evaluation of the twelve actions from the held bindings and the
// script's forced actions; effects of newly active actions run now.
void frontend_run_shortcuts();

// The effect of one action's press (ShortcutAction); out of range does nothing.
void frontend_shortcut_effect(int action);

// Controller buttons pressed since the last drawn Dear ImGui frame, read
// from SDL's controller events (Dear ImGui 1.86 has no gamepad keys to ask).
// frontend_note_pad_event records a button down; the presenter clears the
// record after each frame.
void frontend_note_pad_event(const SDL_Event* event);
bool frontend_pad_pressed(int button);
void frontend_pad_pressed_clear();

// Whether an event goes on to Dear ImGui: while a binding capture runs, the
// presses and text it takes stay away from it (the same press must not also
// activate the focused widget, which would start the capture again).
// Releases always go on, so no key stays down in ImGui. The launcher's rule
// too: imgui_key_feed_capture_passes.
bool frontend_event_reaches_imgui(const SDL_Event* event);

// Events go to Dear ImGui through the frontend's key feed (every quick key
// press seen, platform/imgui_key_feed.h); the presenter ends each frame's
// count of key changes after rendering, and start-up forgets old keys.
void frontend_imgui_event(const SDL_Event* event);
void frontend_imgui_frame_done();
void frontend_imgui_keys_reset();
// Called between the SDL backend's new frame and ImGui's: while a capture
// runs, and after it until every controller input is let go, the
// controller's navigation inputs are cleared (the backend reads the pad's
// state directly, not from the events the capture consumed).
void frontend_hold_pad_nav();

// SDL's keyboard state as frontend_blocks_game_input reads it (count keys,
// nonzero for down); tests put their own in. Null: SDL_GetKeyboardState.
using FrontendKeyboardStateFn = const uint8_t* (*)(int* count);
void frontend_set_keyboard_state(FrontendKeyboardStateFn fn);
const uint8_t* frontend_keyboard_state(int* count);
