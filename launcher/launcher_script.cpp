// The launcher's debug script (QEL_SCRIPT): loading, parsing, per-frame
// stepping, synthetic SDL input and PNG screenshots.
#include "launcher/launcher_script.h"

#include <SDL2/SDL.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Internal linkage keeps the encoder private to this file, so another module
// may embed its own copy without clashing symbols.
#define STBIW_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// All state of the module. `commands` point into `buffer`, which the loader splits in place, so
// the two must be replaced together. All zeros is the empty, inactive state.
struct ScriptState {
  char buffer[kDebugScriptBufferSize];
  const char* commands[kDebugScriptMaxCommands];
  int count;
  int next;
  int wait;
  bool active;
  char text[kDebugTextBufferSize];
};

ScriptState g_script;

const char kEmpty[] = "";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// `rest` is written only on a match, so the chain of tests in debug_parse_command can share one
// pointer.
bool has_prefix(const char* s, const char* prefix, const char** rest) {
  size_t n = std::strlen(prefix);
  if (std::strncmp(s, prefix, n) != 0) return false;
  *rest = s + n;
  return true;
}

// Decimal integer; what does not parse reads as 0, out-of-range values are
// clamped to int.
int32_t parse_int(const char* s) {
  errno = 0;
  char* end = nullptr;
  // strtoll saturates on overflow, so the clamps below cover that too. Trailing text is ignored:
  // "12abc" gives 12.
  long long v = std::strtoll(s, &end, 10);
  if (end == s) return 0;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Strict positive integer followed by `stop` (or end of text when stop is 0).
bool parse_positive(const char* s, char stop, int32_t* out, const char** rest) {
  if (*s < '0' || *s > '9') return false;
  long long v = 0;
  while (*s >= '0' && *s <= '9') {
    v = v * 10 + (*s - '0');
    // Checked at each digit, so v stays small enough that the next multiplication by ten cannot
    // overflow a long long.
    if (v > INT32_MAX) return false;
    ++s;
  }
  // A `stop` of 0 matches the terminator. `rest` is left on the stop character, not past it, so
  // the caller adds 1 to go on.
  if (*s != stop) return false;
  if (v <= 0) return false;
  *out = static_cast<int32_t>(v);
  *rest = s;
  return true;
}

// Length of the longest prefix of `s` no longer than `max_bytes` that ends on
// a UTF-8 character boundary.
size_t utf8_cut(const char* s, size_t max_bytes) {
  size_t n = std::strlen(s);
  if (n <= max_bytes) return n;
  // s[n] is the first byte dropped; while it is a continuation byte the cut would split a
  // character. For "aé" (61 C3 A9) and a limit of 2, n goes from 2 to 1 and just "a" is kept.
  n = max_bytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

bool parse_float(const char* s, float* out, const char** rest) {
  char* end = nullptr;
  float v = std::strtof(s, &end);
  // strtof also reads "inf" and "nan", which are refused here.
  if (end == s || !std::isfinite(v)) return false;
  *out = v;
  *rest = end;
  return true;
}

}  // namespace

int debug_view_from_name(const char* name) {
  static const struct {
    const char* name;
    int view;
  } kViews[] = {
      {"dashboard", 0}, {"settings", 1}, {"controller", 2}, {"netplay", 3},
      {"assist_tools", 5}, {"credits", 6}, {"lobby", 7}, {"netplay_mode", 8},
  };
  if (!name) return -1;
  for (const auto& v : kViews)
    if (std::strcmp(name, v.name) == 0) return v.view;
  return -1;
}

int32_t debug_key_from_name(const char* name) {
  if (!name || !*name) return 0;
  if (std::strcmp(name, "escape") == 0) return SDLK_ESCAPE;
  SDL_Keycode k = SDL_GetKeyFromName(name);
  return k == SDLK_UNKNOWN ? 0 : static_cast<int32_t>(k);
}

// The colon in each prefix keeps "key:" from matching "keydown:", so those tests may stand in any
// order. A Text token overwrites the shared text buffer, even when parsed outside
// debug_script_next.
void debug_parse_command(const char* token, DebugCommand* out) {
  DebugCommand c{};
  c.kind = DebugCommandKind::Unknown;
  c.valid = true;
  c.arg = kEmpty;
  c.text = kEmpty;
  if (!token) token = kEmpty;
  const char* a = nullptr;
  if (has_prefix(token, "view:", &a)) {
    c.kind = DebugCommandKind::View;
    c.value = debug_view_from_name(a);
  } else if (has_prefix(token, "player:", &a)) {
    c.kind = DebugCommandKind::Player;
    int32_t p = parse_int(a);
    // "player:9" gives 7; "player:-1" and "player:x" both give 0.
    c.value = p < 0 ? 0 : (p > 7 ? 7 : p);
  } else if (has_prefix(token, "capbtn:", &a)) {
    c.kind = DebugCommandKind::CaptureButton;
    c.value = parse_int(a);
  } else if (has_prefix(token, "caphk:", &a)) {
    c.kind = DebugCommandKind::CaptureHotkey;
    c.value = parse_int(a);
  } else if (has_prefix(token, "size:", &a)) {
    c.kind = DebugCommandKind::Size;
    const char* r = nullptr;
    int32_t w = 0, h = 0;
    // For "1280x720" the first call leaves r on the 'x' and the second reads "720" up to the
    // terminator. The && keeps r + 1 from being used when the first call failed and left r null.
    c.valid = parse_positive(a, 'x', &w, &r) && parse_positive(r + 1, '\0', &h, &r);
    if (c.valid) {
      c.width = w;
      c.height = h;
    }
  } else if (has_prefix(token, "click:", &a)) {
    c.kind = DebugCommandKind::Click;
    const char* r = nullptr;
    float x = 0, y = 0;
    // Coordinates become ints for SDL: keep them finite and in range.
    c.valid = parse_float(a, &x, &r) && *r == ',' && parse_float(r + 1, &y, &r) &&
              std::fabs(x) < 1.0e9f && std::fabs(y) < 1.0e9f;
    // A rejected argument leaves x and y at 0. Text after the second number is ignored.
    if (c.valid) {
      c.x = x;
      c.y = y;
    }
  } else if (has_prefix(token, "key:", &a)) {
    c.kind = DebugCommandKind::Key;
    c.keycode = debug_key_from_name(a);
  } else if (has_prefix(token, "keydown:", &a)) {
    c.kind = DebugCommandKind::Key;
    c.key_edge = kDebugKeyPress;
    c.keycode = debug_key_from_name(a);
  } else if (has_prefix(token, "keyup:", &a)) {
    c.kind = DebugCommandKind::Key;
    c.key_edge = kDebugKeyRelease;
    c.keycode = debug_key_from_name(a);
  } else if (has_prefix(token, "text:", &a)) {
    c.kind = DebugCommandKind::Text;
    size_t n = utf8_cut(a, kDebugTextBufferSize - 1);
    std::memcpy(g_script.text, a, n);
    g_script.text[n] = '\0';
    c.text = g_script.text;
  } else if (has_prefix(token, "wait:", &a)) {
    c.kind = DebugCommandKind::Wait;
    int32_t n = parse_int(a);
    c.value = n < 0 ? 0 : n;
  } else if (has_prefix(token, "shot:", &a)) {
    c.kind = DebugCommandKind::Shot;
  } else if (has_prefix(token, "quit", &a)) {
    // The prefix has no colon, so any token that starts with "quit" lands here, with the remainder
    // as `arg`.
    c.kind = DebugCommandKind::Quit;
  } else {
    // No prefix matched, so `arg` becomes the whole token for the log line.
    a = token;
  }
  c.arg = a;
  *out = c;
}

void debug_script_reset() { std::memset(&g_script, 0, sizeof g_script); }

int debug_script_load_text(const char* text) {
  // Comes first, so null or empty text also drops the previous script. `text` must not point into
  // g_script, which is cleared here.
  debug_script_reset();
  if (!text || !*text) return 0;
  size_t n = std::strlen(text);
  // Longer text is cut at 2047 bytes, which can shorten its last command.
  if (n > kDebugScriptBufferSize - 1) n = kDebugScriptBufferSize - 1;
  std::memcpy(g_script.buffer, text, n);
  g_script.buffer[n] = '\0';
  char* p = g_script.buffer;
  while (*p && g_script.count < kDebugScriptMaxCommands) {
    char* end = std::strchr(p, ';');
    // Ends the token in place, so skipping blanks stops at this zero and cannot run into the next
    // command. "view:lobby; ;quit" gives two commands, as the blank one is not stored; blanks at a
    // token's end stay.
    if (end) *end = '\0';
    while (is_blank(*p)) ++p;
    if (*p) g_script.commands[g_script.count++] = p;
    if (!end) break;
    p = end + 1;
  }
  g_script.active = g_script.count > 0;
  if (g_script.active) std::fprintf(stderr, "[dbg] script: %d commands\n", g_script.count);
  return g_script.active ? 1 : 0;
}

int debug_script_load() { return debug_script_load_text(std::getenv("QEL_SCRIPT")); }

bool debug_script_active() { return g_script.active; }

int debug_script_command_count() { return g_script.count; }

const char* debug_script_command(int index) {
  if (index < 0 || index >= g_script.count) return nullptr;
  return g_script.commands[index];
}

DebugCommand debug_script_next(bool exit_requested) {
  DebugCommand c{};
  c.kind = DebugCommandKind::None;
  c.valid = true;
  c.arg = kEmpty;
  c.text = kEmpty;
  if (!g_script.active || exit_requested) return c;
  // "wait:3" returns its own Wait record, then this branch yields three None frames, and the next
  // command runs on the fourth.
  if (g_script.wait > 0) {
    --g_script.wait;
    return c;
  }
  if (g_script.next >= g_script.count) {
    // `next` does not move here, so Quit is returned again on each call until the caller passes
    // exit_requested.
    c.kind = DebugCommandKind::Quit;
    c.end_of_script = true;
    return c;
  }
  debug_parse_command(g_script.commands[g_script.next++], &c);
  switch (c.kind) {
    case DebugCommandKind::Wait:
      g_script.wait = c.value;
      break;
    case DebugCommandKind::Key:
      // The record is still returned with keycode 0, so the caller has to test it before pushing a
      // key.
      if (c.keycode == 0) std::fprintf(stderr, "[dbg] unknown key: %s\n", c.arg);
      break;
    case DebugCommandKind::Unknown:
      std::fprintf(stderr, "[dbg] unknown command: %s\n", c.arg);
      break;
    default:
      break;
  }
  return c;
}

int debug_push_key(int32_t keycode, int edge) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.key.keysym.sym = keycode;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(keycode);
  e.key.keysym.mod = KMOD_NONE;
  int ok = 1;
  if (edge != kDebugKeyRelease) {
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    // SDL_PushEvent copies the event, so `e` can be reused for the release. It returns 0 for a
    // filtered event and a negative value on failure, hence the comparison with 1.
    ok &= SDL_PushEvent(&e) == 1;
  }
  if (edge != kDebugKeyPress) {
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    ok &= SDL_PushEvent(&e) == 1;
  }
  return ok;
}

int debug_push_click(SDL_Window* window, float x, float y) {
  // Repeats the parser's limits for direct callers, since converting a float outside int's range
  // is undefined.
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) >= 1.0e9f || std::fabs(y) >= 1.0e9f)
    return 0;
  int ix = static_cast<int>(x);  // toward zero
  int iy = static_cast<int>(y);
  Uint32 id = 0;
  if (window) {
    SDL_WarpMouseInWindow(window, ix, iy);
    id = SDL_GetWindowID(window);
  }
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = id;
  e.motion.x = ix;
  e.motion.y = iy;
  int ok = SDL_PushEvent(&e) == 1;
  // The event is a union, so the motion fields must be cleared before the button fields are filled
  // in.
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = id;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.clicks = 1;
  e.button.x = ix;
  e.button.y = iy;
  ok &= SDL_PushEvent(&e) == 1;
  e.type = SDL_MOUSEBUTTONUP;
  e.button.state = SDL_RELEASED;
  ok &= SDL_PushEvent(&e) == 1;
  return ok;
}

int debug_push_text(const char* text) {
  if (!text) text = kEmpty;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_TEXTINPUT;
  // Strictly greater, so the terminator still fits after the longest cut.
  static_assert(sizeof(e.text.text) > kDebugTextEventBytes, "text event too small");
  size_t n = utf8_cut(text, kDebugTextEventBytes);
  std::memcpy(e.text.text, text, n);
  e.text.text[n] = '\0';
  return SDL_PushEvent(&e) == 1;
}

int debug_write_png_rgba(const char* path, const uint8_t* rgba, int w, int h, bool bottom_up) {
  const char* shown = path ? path : kEmpty;
  // The side limit comes before any allocation and keeps the row stride, at most 16384 * 3 =
  // 49152, well within the int that stb takes.
  if (!path || !*path || !rgba || w <= 0 || h <= 0 || w > kDebugShotMaxSide || h > kDebugShotMaxSide) {
    std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", shown);
    return 0;
  }
  const size_t stride = static_cast<size_t>(w) * 3;
  uint8_t* rgb = new (std::nothrow) uint8_t[stride * static_cast<size_t>(h)];
  if (!rgb) {
    std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", shown);
    return 0;
  }
  for (int row = 0; row < h; ++row) {
    // With h = 3 and bottom_up, output row 0 reads source row 2, and row 2 reads row 0.
    int src_row = bottom_up ? h - 1 - row : row;
    const uint8_t* s = rgba + static_cast<size_t>(src_row) * w * 4;
    uint8_t* d = rgb + static_cast<size_t>(row) * stride;
    for (int x = 0; x < w; ++x) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d += 3;
      s += 4;
    }
  }
  int ok = stbi_write_png(path, w, h, 3, rgb, static_cast<int>(stride)) != 0;
  delete[] rgb;
  if (ok)
    std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, w, h);
  else
    std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path);
  return ok;
}

int debug_write_screenshot(const char* path, int w, int h, DebugReadPixelsFn read, void* user) {
  // The size is checked here as well because the pixel buffer is allocated before
  // debug_write_png_rgba runs; an empty or null path is left for that function to refuse.
  if (!read || w <= 0 || h <= 0 || w > kDebugShotMaxSide || h > kDebugShotMaxSide) {
    std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path ? path : kEmpty);
    return 0;
  }
  size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  uint8_t* pixels = new (std::nothrow) uint8_t[bytes];
  if (!pixels) return 0;
  read(user, w, h, pixels);
  // `read` fills the buffer from the lower-left corner, so the rows need flipping.
  int ok = debug_write_png_rgba(path, pixels, w, h, true);
  delete[] pixels;
  return ok;
}

int debug_screenshot(const char* path, int w, int h, DebugReadPixelsFn read, void* user) {
  // Returns without a log line, whereas debug_write_screenshot would report the same size as
  // FAILED.
  if (w <= 0 || h <= 0) return 0;
  return debug_write_screenshot(path, w, h, read, user);
}
