#include "launcher/launcher_platform.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "launcher/launcher_jobs.h"
#include "platform/dirs.h"
#include "platform/process.h"

// The launcher's start-up trace lives with the launcher entry; when that
// module is not linked in, the marks are simply skipped.
void boot_timing_mark(const char* label) __attribute__((weak));

namespace {

bool g_quit_sdl = true;

bool g_env_read = false;
float g_forced_scale = 0.0f;
bool g_forced_bounds_ok = false;
PlatformRect g_forced_bounds = {0, 0, 0, 0};

PlatformImageLoadFn g_image_load = nullptr;
PlatformImageFreeFn g_image_free = nullptr;

// The smallest comfortable window; below it the layout starts to clip.
constexpr int kMinWidth = 820;
constexpr int kMinHeight = 600;
// Room left around the window for task bars and decorations.
constexpr int kDesktopMargin = 64;

void mark(const char* label) {
  if (boot_timing_mark) boot_timing_mark(label);
}

// ---- The display watch ----

struct DisplayWatch {
  std::thread thread;
  int wake[2] = {-1, -1};  // written by watch_stop
};
// Never destroyed while its thread may run: a process that ends through the
// X library's exit must not meet a joinable thread's destructor.
DisplayWatch* g_watch = nullptr;

// poll() for up to ms, counting down across interrupted waits; its result.
int poll_for(pollfd* fds, nfds_t n, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    const int r = poll(fds, n, ms < 0 ? -1 : int(std::max<int64_t>(0, left.count())));
    if (r >= 0 || errno != EINTR) return r;
  }
}

void watch_display(int display_fd, int wake_fd) {
  // Only the display socket's hang-up is asked for, never its input: nothing
  // the X library would read is touched.
  pollfd fds[2] = {{display_fd, POLLRDHUP, 0}, {wake_fd, POLLIN, 0}};
  if (poll_for(fds, 2, -1) < 0 || fds[1].revents) return;
  if (!(fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
  pollfd wake{wake_fd, POLLIN, 0};
  if (poll_for(&wake, 1, kDisplayLostGraceMs) != 0) return;  // the window closed in time
  std::fprintf(stderr, "[launcher] the display's connection was lost; ending\n");
  while (launcher_job_active()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::fflush(stdout);
  _exit(1);
}

void watch_start(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return;
  auto* w = new DisplayWatch;
  if (pipe2(w->wake, O_CLOEXEC) != 0) {
    delete w;
    return;
  }
  w->thread = std::thread(watch_display, ConnectionNumber(info.info.x11.display), w->wake[0]);
  g_watch = w;
}

// Before SDL closes the display's connection.
void watch_stop() {
  DisplayWatch* w = g_watch;
  if (!w) return;
  const char one = 1;
  if (write(w->wake[1], &one, 1) != 1) std::fprintf(stderr, "[launcher] display watch: %s\n", std::strerror(errno));
  w->thread.join();
  close(w->wake[0]);
  close(w->wake[1]);
  g_watch = nullptr;
  delete w;
}

void read_env() {
  if (g_env_read) return;
  g_env_read = true;
  g_forced_scale = platform_parse_force_scale(std::getenv("QEL_FORCE_SCALE"));
  g_forced_bounds_ok = platform_parse_usable_bounds(std::getenv("QEL_FORCE_USABLE_BOUNDS"), &g_forced_bounds);
}

void quit_sdl_if_asked() {
  if (g_quit_sdl) SDL_Quit();
}

bool usable_area(SDL_Window* window, PlatformRect* out) {
  if (platform_forced_bounds(out)) return true;
  int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
  if (display < 0) return false;
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(display, &r) != 0) return false;
  *out = {r.x, r.y, r.w, r.h};
  return true;
}

}  // namespace

// ---- pure pieces ----

bool platform_parse_usable_bounds(const char* text, PlatformRect* out) {
  if (!text || !*text || !out) return false;
  int w = 0, h = 0;
  if (std::sscanf(text, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return false;
  *out = {0, 0, w, h};
  return true;
}

float platform_parse_force_scale(const char* text) {
  if (!text || !*text) return 0.0f;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text) return 0.0f;
  // NaN fails both comparisons and is ignored with the rest.
  if (!(v > 1.0 && v <= 4.0)) return 0.0f;
  return float(v);
}

float platform_forced_scale() {
  read_env();
  return g_forced_scale;
}

void platform_env_refresh() {
  g_env_read = false;
  read_env();
}

bool platform_forced_bounds(PlatformRect* out) {
  read_env();
  if (!g_forced_bounds_ok || !out) return false;
  *out = g_forced_bounds;
  return true;
}

void platform_initial_size(int W, int H, bool has_usable, int usable_w, int usable_h, float forced,
                           int* out_w, int* out_h) {
  int w = W, h = H;
  if (W > 0 && H > 0 && has_usable && usable_w > 0 && usable_h > 0) {
    const int64_t aw = int64_t(usable_w) - kDesktopMargin;
    const int64_t ah = int64_t(usable_h) - kDesktopMargin;
    if (aw > 0 && ah > 0 && (W > aw || H > ah)) {
      // s = min(aw / W, ah / H) kept as an exact fraction num / den so the
      // truncated sizes do not depend on floating-point rounding.
      int64_t num = aw, den = W;
      if (ah * W < aw * H) {
        num = ah;
        den = H;
      }
      if (num < den) {
        const int64_t sw = int64_t(W) * num / den;
        const int64_t sh = int64_t(H) * num / den;
        int64_t nw = (sw >= kMinWidth || aw < kMinWidth) ? std::min(sw, aw) : kMinWidth;
        int64_t nh = (ah >= kMinHeight && sh < kMinHeight) ? kMinHeight : std::min(sh, ah);
        w = nw > 0 ? int(nw) : W;
        h = nh > 0 ? int(nh) : H;
      }
    }
  }
  if (W > 0 && H > 0 && forced > 1.0f && forced <= 4.0f) {
    w = int(double(W) * forced);
    h = int(double(H) * forced);
  }
  *out_w = w;
  *out_h = h;
}

PlatformScale platform_compute_scale(int ww, int wh, int dw, int dh, float hdpi, float forced) {
  float ratio = (dw > 0 && ww > 0) ? float(dw) / float(ww) : 1.0f;
  float scale;
  if (ratio > 1.001f) {
    scale = ratio;  // the system scales the window itself
  } else {
    scale = ratio;
    if (hdpi > 0.0f) scale = std::max(scale, hdpi / 96.0f);
  }
  const bool is_forced = forced > 1.0f && forced <= 4.0f;
  if (is_forced) scale = forced;

  PlatformScale out{scale, 1.0f, ww, wh};
  if (ww > 0 && scale > 1.0f && (ww == dw || is_forced)) {
    int lw = int(float(dw) / scale);
    int lh = int(float(dh) / scale);
    // A drawable smaller than one scaled pixel would give a zero layout; keep
    // the window size then rather than divide by zero.
    if (lw > 0 && lh > 0) {
      out.logical_w = lw;
      out.logical_h = lh;
      out.pixel_ratio = float(ww) / float(lw);
    }
  }
  return out;
}

PlatformFit platform_fit_physical(int W, int H, float ratio, bool has_area, const PlatformRect& usable,
                                  const PlatformBorders& b) {
  PlatformFit fit{};
  const float r = ratio > 0.0f ? ratio : 1.0f;
  const int tw = int(float(W) * r);
  const int th = int(float(H) * r);
  if (!has_area) {
    if (r != 1.0f) {
      fit.resize = true;
      fit.w = tw;
      fit.h = th;
      fit.centre = true;
    }
    return fit;
  }
  const int margin = 2 * int(16.0f * r);
  const int free_w = usable.w - b.left - b.right - margin;
  const int free_h = usable.h - b.top - b.bottom - margin;
  fit.resize = true;
  if (free_w <= 0 || free_h <= 0 || (tw <= free_w && th <= free_h)) {
    fit.w = tw;
    fit.h = th;
  } else {
    fit.w = std::min(tw, free_w);
    fit.h = std::min(th, free_h);
    fit.maximise = true;
  }
  const int outer_w = fit.w + b.left + b.right;
  const int outer_h = fit.h + b.top + b.bottom;
  fit.place = true;
  fit.x = std::max(usable.x + (usable.w - outer_w) / 2 + b.left, usable.x + b.left);
  fit.y = std::max(usable.y + (usable.h - outer_h) / 2 + b.top, usable.y + b.top);
  return fit;
}

std::string asset_path_in(const char* folder, const char* name) {
  std::string in = name ? name : "";
  std::replace(in.begin(), in.end(), '\\', '/');
  const bool absolute =
      !in.empty() && (in[0] == '/' || (in.size() >= 3 && ((in[0] >= 'A' && in[0] <= 'Z') ||
                                                           (in[0] >= 'a' && in[0] <= 'z')) &&
                                       in[1] == ':' && in[2] == '/'));
  if (absolute) return in;
  // Relative names are meant to stay under the executable's folder.
  for (size_t start = 0; start <= in.size();) {
    size_t end = in.find('/', start);
    if (end == std::string::npos) end = in.size();
    if (in.compare(start, end - start, "..") == 0 && end - start == 2) return std::string();
    start = end + 1;
  }
  std::string dir = folder ? folder : "";
  std::replace(dir.begin(), dir.end(), '\\', '/');
  if (!dir.empty() && !in.empty() && dir.back() != '/') dir.push_back('/');
  return dir + in;
}

std::string asset_path(const char* relative_or_absolute) {
  return asset_path_in(exe_dir(), relative_or_absolute);
}

// ---- SDL side ----

void platform_set_quit_sdl(bool quit) { g_quit_sdl = quit; }
bool platform_quit_sdl() { return g_quit_sdl; }

void platform_set_image_loader(PlatformImageLoadFn load, PlatformImageFreeFn free_fn) {
  g_image_load = load;
  g_image_free = free_fn;
}

void platform_update_scale(LauncherWindow* lw) {
  if (!lw || !lw->window) return;
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(lw->window, &ww, &wh);
  SDL_GL_GetDrawableSize(lw->window, &dw, &dh);
  lw->drawable_w = dw;
  lw->drawable_h = dh;
  float hdpi = 0.0f;
  int display = SDL_GetWindowDisplayIndex(lw->window);
  if (display >= 0) {
    float ddpi = 0, h = 0, v = 0;
    if (SDL_GetDisplayDPI(display, &ddpi, &h, &v) == 0) hdpi = h;
  }
  PlatformScale s = platform_compute_scale(ww, wh, dw, dh, hdpi, platform_forced_scale());
  lw->ui_scale = s.ui_scale;
  lw->pixel_ratio = s.pixel_ratio;
  lw->logical_w = s.logical_w;
  lw->logical_h = s.logical_h;
}

bool platform_open(LauncherWindow* lw, const char* title, int logical_w, int logical_h) {
  if (!lw) return false;
  std::memset(lw, 0, sizeof *lw);
  mark("kui:platform_open:begin");

  SDL_SetMainReady();
  SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
  SDL_SetHint("SDL_WINDOWS_DPI_SCALING", "0");
  SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5", "1", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0", SDL_HINT_DEFAULT);
  SDL_SetHint("SDL_OPENGL_ES_DRIVER", "1");

  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
    std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
    return false;
  }
  // With no display at all SDL falls back to its offscreen driver: a window
  // there is invisible and could never be closed, so that counts as a failed
  // open unless the offscreen driver was asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && std::strcmp(driver, "offscreen") == 0 && !(asked && *asked)) {
    std::fprintf(stderr, "[launcher] no display to open a window on\n");
    quit_sdl_if_asked();
    return false;
  }
  SDL_version v;
  SDL_GetVersion(&v);
  std::fprintf(stderr, "[launcher] SDL runtime %u.%u.%u (%s)\n", unsigned(v.major), unsigned(v.minor),
               unsigned(v.patch), SDL_GetRevision());

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

  int win_w = logical_w, win_h = logical_h;
  // The layout size that fits the desktop, before any forced scale: the
  // physical fit below scales this, not the requested size, so a small
  // desktop keeps the smaller window chosen here.
  int fit_w = logical_w, fit_h = logical_h;
  {
    PlatformRect area{};
    bool has_area = false;
    if (logical_w > 0 && logical_h > 0) has_area = usable_area(nullptr, &area);
    platform_initial_size(logical_w, logical_h, has_area, area.w, area.h, platform_forced_scale(), &win_w,
                          &win_h);
    platform_initial_size(logical_w, logical_h, has_area, area.w, area.h, 0.0f, &fit_w, &fit_h);
  }

  lw->window = SDL_CreateWindow(title ? title : "Launcher", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                win_w, win_h, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!lw->window) {
    std::fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
    quit_sdl_if_asked();
    return false;
  }
  lw->context = SDL_GL_CreateContext(lw->window);
  if (!lw->context) {
    std::fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
    SDL_DestroyWindow(lw->window);
    lw->window = nullptr;
    quit_sdl_if_asked();
    return false;
  }
  SDL_GL_MakeCurrent(lw->window, lw->context);
  // Sanitizer builds: the GL driver stays mapped to exit, so the leak
  // checker can still name (and the suppressions match) what it keeps.
  process_keep_libraries_loaded();
  SDL_GL_SetSwapInterval(1);
  SDL_RaiseWindow(lw->window);
  platform_update_scale(lw);

  if (logical_w > 0 && logical_h > 0) {
    PlatformRect area{};
    const bool has_area = usable_area(lw->window, &area);
    PlatformBorders borders{};
    if (has_area) SDL_GetWindowBordersSize(lw->window, &borders.top, &borders.left, &borders.bottom, &borders.right);
    PlatformFit fit = platform_fit_physical(fit_w, fit_h, lw->pixel_ratio, has_area, area, borders);
    if (fit.resize) SDL_SetWindowSize(lw->window, fit.w, fit.h);
    if (fit.centre) SDL_SetWindowPosition(lw->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    if (fit.place) SDL_SetWindowPosition(lw->window, fit.x, fit.y);
    if (fit.maximise) SDL_MaximizeWindow(lw->window);
    if (fit.resize) platform_update_scale(lw);
  }

  watch_start(lw->window);
  mark("kui:platform_open:window+gl_ready");
  return true;
}

void platform_swap(LauncherWindow* lw) {
  if (lw && lw->window) SDL_GL_SwapWindow(lw->window);
}

void platform_close(LauncherWindow* lw) {
  if (!lw) return;
  if (lw->context) {
    SDL_GL_DeleteContext(lw->context);
    lw->context = nullptr;
  }
  if (lw->window) {
    SDL_DestroyWindow(lw->window);
    lw->window = nullptr;
  }
  SDL_GL_ResetAttributes();
  watch_stop();
  quit_sdl_if_asked();
}

void platform_set_window_icon(LauncherWindow* lw, const char* image_path) {
  if (!lw || !lw->window || !image_path || !*image_path || !g_image_load) return;
  int w = 0, h = 0;
  unsigned char* pixels = g_image_load(image_path, &w, &h);
  if (!pixels) return;
  if (w > 0 && h > 0 && w <= 16384 && h <= 16384) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (s) {
      SDL_SetWindowIcon(lw->window, s);
      SDL_FreeSurface(s);
    }
  }
  if (g_image_free) g_image_free(pixels);
}
