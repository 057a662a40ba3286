// The launcher's frame loop: Dear ImGui on the SDL2 and OpenGL ES 2
// backends, the launcher's pictures, one frame per pass (events to the
// binding capture first and to Dear ImGui second, scale and fonts, gamepads,
// background, header, the current view, footer and dialogs in their fixed
// order, one debug-script step, swap) until the model's exit code is set or
// the window is asked to close.
#pragma once
#include <SDL.h>

#include <cstdint>

struct LauncherWindow;
struct LauncherModel;
struct LauncherTheme;
struct DebugCommand;

// Returns the exit code: 1 play, 2 quit, 3 restart.
int backend_run(LauncherWindow* w, LauncherModel* m, const LauncherTheme* theme);
// The background of a viewport at (x, y) of size (w, h), drawn with the
// theme backend_run was given.
void background_draw(float x, float y, float w, float h);
// The theme of the running loop, for widgets that take none (null outside).
const LauncherTheme* launcher_current_theme();
// The running loop's cartridge pictures: 0 empty, 1 red, 2 blue, 3 yellow,
// 4 green (null outside the loop or the range).
const struct LauncherTexture* launcher_cart_picture(int index);
// The running loop's box art (id 0 when none loaded; null outside the loop).
const struct LauncherTexture* launcher_boxart_picture();
// The running loop's verdict pictures: 0 ok, 1 warn, 2 bad, 3 none.
const struct LauncherTexture* launcher_verdict_picture(int index);
// The running loop's memory-card picture (id 0 when none loaded; null outside the loop).
const struct LauncherTexture* launcher_memcard_picture();
// The running loop's pad pictures: 0 the profile's pad picture, 1 its
// second, 2 its third (null outside the loop or the range).
const struct LauncherTexture* launcher_pad_picture(int index);
// The gamepad list of the last refresh and its count.
const struct GamepadInfo* launcher_gamepad_list(int* count);
// Replaces that list until the next refresh (pages' tests draw without a loop).
void launcher_gamepad_list_set(const struct GamepadInfo* pads, int count);

// Counters of the last run, for probes: frames begun and the frame the last
// screenshot was written on (0: none).
struct LauncherLoopStats {
  int32_t frames;
  int32_t shot_frame;
};
LauncherLoopStats launcher_loop_stats();

// ---- Pieces of a frame, exposed for tests ----

// Mouse motion (x, y, xrel, yrel) and button (x, y) events divided by the
// window's pixel ratio, rounded toward zero; others unchanged.
void launcher_scale_mouse_event(SDL_Event* e, float pixel_ratio);

// Applies one debug-script record to the model and the window (view,
// player, captures, resize, click, key, text, shot, quit). `frame` is the
// loop's frame number, remembered for a written shot.
void launcher_apply_script_command(LauncherWindow* w, LauncherModel* m, const DebugCommand& c, int32_t frame);
