// The launcher's window: SDL initialisation, the OpenGL ES 2.0 context, the
// window size that fits the logical 1100 x 880 layout onto the desktop, the
// UI scale on high-DPI displays, and asset names resolved beside the
// executable. Everything here runs on the launcher's thread.
//
// The arithmetic (window fitting, scale, environment parsing, asset paths) is
// kept in pure functions so it can be checked without a display.
#pragma once
#include <cstdint>
#include <string>

struct SDL_Window;

struct LauncherWindow {
  SDL_Window* window;     // null until created
  void* context;          // SDL_GLContext; null until created
  int32_t logical_w;      // size the UI lays out in
  int32_t logical_h;
  int32_t drawable_w;     // GL drawable, physical pixels
  int32_t drawable_h;
  float ui_scale;         // density fonts and style are built for
  float pixel_ratio;      // window size / logical size
  uint8_t quit;           // set by the frame loop on a close request
};

struct PlatformRect {
  int x, y, w, h;
};

// Opens the window and its GL context (the record is zeroed first). True when
// both are ready; every SDL failure is logged and gives false.
bool platform_open(LauncherWindow* lw, const char* title, int logical_w, int logical_h);
void platform_update_scale(LauncherWindow* lw);
void platform_swap(LauncherWindow* lw);
// Deletes context and window, resets SDL's GL attributes and quits SDL unless
// the host asked to keep it. Null is ignored.
void platform_close(LauncherWindow* lw);
// While the window is open on an X display, a thread waits for the display's
// connection to hang up (its server ended: a logout, a service stop). The X
// library ends a program whose display is lost at its next call, with status
// 1; but the GL driver's swap may instead retry its writes on the dead
// connection for ever. So when the launcher has not ended within
// kDisplayLostGraceMs of the hang-up, the thread ends it the same way (status
// 1), after any running build job has finished, as a quit waits for one.
constexpr int kDisplayLostGraceMs = 1000;
// Sets the window icon from an image file through the registered image
// loader; does nothing without a window, a loader, or with a null/empty path,
// and a file that does not load leaves the icon unchanged.
void platform_set_window_icon(LauncherWindow* lw, const char* image_path);
// From QEL_FORCE_USABLE_BOUNDS ("<w>x<h>", both positive): (0, 0, w, h).
bool platform_forced_bounds(PlatformRect* out);
void platform_set_quit_sdl(bool quit);
bool platform_quit_sdl();

// Resolves a launcher asset name beside the executable (see asset_path_in).
std::string asset_path(const char* relative_or_absolute);

// ---- Pieces below are used by the functions above and exposed for tests ----

// Image loader for the window icon: returns malloc-compatible 8-bit RGBA
// pixels freed with free_fn, or null. The texture module registers its own.
using PlatformImageLoadFn = unsigned char* (*)(const char* path, int* w, int* h);
using PlatformImageFreeFn = void (*)(unsigned char* pixels);
void platform_set_image_loader(PlatformImageLoadFn load, PlatformImageFreeFn free_fn);

// Backslashes become slashes; an absolute result ("/..." or "X:/...") comes
// back unchanged; otherwise folder + "/" (when needed) + name. A relative name
// with a ".." segment would leave the folder and gives "" instead.
std::string asset_path_in(const char* folder, const char* name);

// "<w>x<h>" with both positive.
bool platform_parse_usable_bounds(const char* text, PlatformRect* out);
// A number v with 1 < v <= 4; 0 when absent or unusable.
float platform_parse_force_scale(const char* text);
// The cached environment overrides (read once); refresh re-reads them.
float platform_forced_scale();
void platform_env_refresh();

// Initial window size for a requested logical W x H on a usable desktop area
// (has_usable false: keep the requested size); a forced scale (0: none)
// replaces the fit with W x H times that scale.
void platform_initial_size(int W, int H, bool has_usable, int usable_w, int usable_h, float forced,
                           int* out_w, int* out_h);

struct PlatformScale {
  float ui_scale;
  float pixel_ratio;
  int logical_w, logical_h;
};
// From window and drawable sizes, the display's horizontal DPI (<= 0: unknown)
// and a forced scale (0: none).
PlatformScale platform_compute_scale(int ww, int wh, int dw, int dh, float hdpi, float forced);

struct PlatformBorders {
  int top, left, bottom, right;
};
struct PlatformFit {
  bool resize;      // set the window to w x h
  int w, h;
  bool centre;      // let SDL centre the window
  bool place;       // move to x, y
  int x, y;
  bool maximise;    // the size had to be capped
};
// Physical-pixel fit after the window exists: target = logical size x ratio.
PlatformFit platform_fit_physical(int W, int H, float ratio, bool has_area, const PlatformRect& usable,
                                  const PlatformBorders& borders);
