#include "host/host_settings.h"

#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text_trim.h"
#include "host/input_pads.h"
#include "host/rewind.h"
#include "platform/file_atomic.h"

namespace {

// settings.ini and the remembered ROM choice are short text files.
constexpr size_t kSettingsFileMaxBytes = 1u << 20;

HostSettings g_settings;
bool g_initialised = false;

const HostViewModOptions* g_aspects = nullptr;
constexpr const char* kBuiltinAspects[] = {"fit", "16:9", "21:9", "32:9"};
constexpr int kBuiltinAspectCount = 4;

void ensure_initialised() {
  if (g_initialised) return;
  g_initialised = true;
  host_settings_defaults_into(&g_settings);
}

// A leading decimal integer (optional sign), saturated to 32 bits. 0 when the
// text starts with no number, so the caller keeps what it had.
int read_int(const char* text, int32_t* out) {
  const char* p = text;
  int negative = 0;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (*p < '0' || *p > '9') return 0;
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (v < 10000000000LL) v = v * 10 + (*p - '0');
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  *out = int32_t(v);
  return 1;
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

enum Section { kNone, kVideo, kAudio, kLauncher, kMods, kRewind, kInput };

// "button:N", "axis:N:+" / "axis:N:-"; any other word is none. A source whose
// number is missing is unreadable and leaves the binding as it was.
void read_pad_binding(const char* value, PadBinding* b) {
  int32_t n = 0;
  if (std::strncmp(value, "button:", 7) == 0) {
    if (read_int(value + 7, &n)) *b = PadBinding{kPadBindButton, n, 0};
  } else if (std::strncmp(value, "axis:", 5) == 0) {
    if (read_int(value + 5, &n)) {
      const char* last = std::strrchr(value, ':');
      *b = PadBinding{kPadBindAxis, n, last[1] == '-' ? -1 : 1};
    }
  } else {
    *b = PadBinding{kPadBindNone, 0, 0};
  }
}

void read_input_key(PlayerInputConfig* c, const char* key, const char* value) {
  int32_t v = 0;
  if (std::strcmp(key, "device") == 0) {
    // Only the keyboard and gamepad bits mean anything.
    if (read_int(value, &v)) c->device = uint32_t(v) & (kInputDeviceKeyboard | kInputDeviceGamepad);
  } else if (std::strcmp(key, "pad_type") == 0) {
    if (read_int(value, &v)) c->pad_type = clamp(v, 0, 1);
  } else if (std::strcmp(key, "deadzone") == 0) {
    if (read_int(value, &v)) c->deadzone = clamp(v, 0, 100);
  } else if (std::strcmp(key, "pad_guid") == 0) {
    // A GUID is hex text; anything longer or stranger is not one.
    const size_t n = std::strlen(value);
    bool hex = n < sizeof c->pad_guid;
    for (size_t i = 0; i < n && hex; ++i) hex = std::isxdigit(static_cast<unsigned char>(value[i])) != 0;
    if (hex) std::memcpy(c->pad_guid, value, n + 1);
  } else if (std::strncmp(key, "key.", 4) == 0) {
    int b = pad_button_index(key + 4);
    if (b >= 0 && read_int(value, &v)) c->key[b] = v;
  } else if (std::strncmp(key, "pad.", 4) == 0) {
    int b = pad_button_index(key + 4);
    if (b >= 0) read_pad_binding(value, &c->pad[b]);
  }
}

void read_key(Section sec, HostSettings* s, const char* key, const char* value) {
  int32_t v = 0;
  auto is = [key](const char* k) { return std::strcmp(key, k) == 0; };
  switch (sec) {
    case kVideo:
      if (is("window_scale")) {
        if (read_int(value, &v)) s->window_scale = clamp(v, kWindowScaleMin, kWindowScaleMax);
      } else if (is("fullscreen")) {
        if (read_int(value, &v)) s->fullscreen = clamp(v, 0, 2);
      } else if (is("linear_filter")) {
        if (read_int(value, &v)) s->linear_filter = clamp(v, 0, 1);
      } else if (is("widescreen")) {
        if (read_int(value, &v)) s->widescreen = clamp(v, 0, 1);
      } else if (is("widescreen_cells")) {
        if (read_int(value, &v)) s->widescreen_cells = v;
      }
      break;
    case kAudio:
      if (is("volume") && read_int(value, &v)) s->volume = clamp(v, 0, 100);
      break;
    case kLauncher:
      if (is("skip_launcher") && read_int(value, &v)) s->skip_launcher = clamp(v, 0, 1);
      break;
    case kMods:
      if (is("enabled")) {
        if (read_int(value, &v)) s->ws_mod_enabled = (v == 1);
      } else if (is("aspect")) {
        int idx = aspect_index(value);
        s->ws_aspect = idx < 0 ? 0 : idx;
      }
      break;
    case kRewind:
      if (is("enabled")) {
        if (read_int(value, &v)) s->rewind_enabled = (v != 0);
      } else if (is("depth")) {
        if (read_int(value, &v)) s->rewind_depth = clamp(v, kRewindDepthMin, kRewindDepthMax);
      } else if (is("interval")) {
        if (read_int(value, &v)) s->rewind_interval = clamp(v, kRewindIntervalMin, kRewindIntervalMax);
      }
      break;
    default:
      break;
  }
}

// One formatted line into the file being written.
void put(AtomicFile* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void put(AtomicFile* f, const char* fmt, ...) {
  char line[640];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (n < 0 || size_t(n) >= sizeof line) {
    f->failed = 1;
    return;
  }
  atomic_file_write(f, line, size_t(n));
}

}  // namespace

void pad_binding_text(const PadBinding& b, char* out, size_t size) {
  if (b.kind == kPadBindButton) {
    std::snprintf(out, size, "button:%d", b.index);
  } else if (b.kind == kPadBindAxis) {
    std::snprintf(out, size, "axis:%d:%c", b.index, b.sign < 0 ? '-' : '+');
  } else {
    std::snprintf(out, size, "none");
  }
}

HostSettings* host_settings() {
  ensure_initialised();
  return &g_settings;
}

void host_settings_defaults_into(HostSettings* s) {
  *s = HostSettings{};
  s->window_scale = 2;
  s->fullscreen = 0;
  s->linear_filter = 0;
  s->widescreen = 0;
  s->widescreen_cells = 8;
  s->ws_mod_enabled = 0;
  s->ws_aspect = 0;
  s->volume = 100;
  s->skip_launcher = 0;
  s->rewind_enabled = 1;
  s->rewind_depth = 60;
  s->rewind_interval = 6;
}

void host_settings_defaults() { host_settings_defaults_into(host_settings()); }

char* ini_trim(char* text) { return cfg_line_trim(text); }

int host_settings_load_into(const char* path, HostSettings* s, PlayerInputConfig players[kInputPlayers]) {
  if (!path || !s || !players) return 0;
  // A kept file was named when it was refused: it is not read, nor named,
  // again while it is held.
  if (atomic_file_is_kept(path)) {
    errno = kAtomicFileKeptAgain;
    return 0;
  }
  FILE* fp = file_open_read(path, kSettingsFileMaxBytes, "settings file", kFileReadQuietMissing);
  if (!fp) {
    // The user's settings may be in there: this run uses what it has, and
    // nothing replaces the file. Told once, however often it is read.
    const int err = errno;
    if (atomic_file_keep_unless_missing(path, err))
      std::fprintf(stderr, "[settings] %s cannot be read: using default settings, and the file is kept as it is\n",
                   path);
    return 0;
  }
  HostSettings ns = *s;
  PlayerInputConfig np[kInputPlayers];
  std::memcpy(np, players, sizeof np);

  Section sec = kNone;
  PlayerInputConfig* player = nullptr;
  char buf[512];
  while (std::fgets(buf, sizeof buf, fp)) {
    const size_t got = std::strlen(buf);
    // The rest of an over-long line is not a line of its own.
    if (got == sizeof buf - 1 && buf[got - 1] != '\n') {
      int c;
      while ((c = std::fgetc(fp)) != EOF && c != '\n') {
      }
    }
    char* line = ini_trim(buf);
    if (!*line || *line == '#' || *line == ';') continue;
    if (*line == '[') {
      char* close = std::strchr(line, ']');
      if (!close) continue;
      *close = 0;
      const char* name = line + 1;
      sec = kNone;
      player = nullptr;
      if (std::strcmp(name, "video") == 0) sec = kVideo;
      else if (std::strcmp(name, "audio") == 0) sec = kAudio;
      else if (std::strcmp(name, "launcher") == 0) sec = kLauncher;
      else if (std::strcmp(name, "mods.widescreen") == 0) sec = kMods;
      else if (std::strcmp(name, "rewind") == 0) sec = kRewind;
      else if (std::strncmp(name, "input.p", 7) == 0 && name[7] >= '1' && name[7] <= '4' && !name[8]) {
        sec = kInput;
        player = &np[name[7] - '1'];
      }
      continue;
    }
    char* eq = std::strchr(line, '=');
    if (!eq) continue;
    *eq = 0;
    char* key = ini_trim(line);
    char* value = ini_trim(eq + 1);
    if (sec == kInput) {
      read_input_key(player, key, value);
    } else {
      read_key(sec, &ns, key, value);
    }
  }
  const bool read_error = std::ferror(fp) != 0;
  std::fclose(fp);
  if (read_error) {
    if (!atomic_file_is_kept(path))
      std::fprintf(stderr,
                   "[settings] %s could not be read to the end: using default settings, and the file is kept as it "
                   "is\n",
                   path);
    atomic_file_keep(path);
    return 0;
  }
  *s = ns;
  std::memcpy(players, np, sizeof np);
  return 1;
}

int host_settings_load(const char* path) {
  ensure_initialised();
  return host_settings_load_into(path, &g_settings, input_config(0));
}

int host_settings_save_from(const char* path, const HostSettings* s,
                            const PlayerInputConfig players[kInputPlayers]) {
  if (!path || !s || !players) return 0;
  AtomicFile f;
  if (!atomic_file_open(&f, path)) return 0;
  put(&f, "# zuvotralvenox launcher settings. Edited by the launcher;\n");
  put(&f, "# hand-editable. SDL scancodes are numeric (see SDL_scancode.h).\n");
  put(&f, "\n");
  put(&f, "[video]\n");
  put(&f, "window_scale = %d\n", s->window_scale);
  put(&f, "fullscreen = %d\n", s->fullscreen);
  put(&f, "linear_filter = %d\n", s->linear_filter);
  put(&f, "widescreen = %d\n", s->widescreen);
  put(&f, "widescreen_cells = %d\n", s->widescreen_cells);
  put(&f, "\n");
  put(&f, "[audio]\n");
  put(&f, "volume = %d\n", s->volume);
  put(&f, "\n");
  put(&f, "[launcher]\n");
  put(&f, "skip_launcher = %d\n", s->skip_launcher);
  put(&f, "\n");
  put(&f, "[rewind]\n");
  put(&f, "enabled = %d\n", s->rewind_enabled);
  put(&f, "depth = %d\n", s->rewind_depth);
  put(&f, "interval = %d\n", s->rewind_interval);
  put(&f, "\n");
  put(&f, "[mods.widescreen]\n");
  put(&f, "enabled = %d\n", s->ws_mod_enabled);
  put(&f, "aspect = %s\n", aspect_name(s->ws_aspect));
  put(&f, "\n");
  for (int p = 0; p < kInputPlayers; ++p) {
    const PlayerInputConfig& c = players[p];
    put(&f, "[input.p%d]\n", p + 1);
    put(&f, "device = %d        ; 0 none, 1 keyboard, 2 gamepad, 3 both\n", int(c.device));
    put(&f, "pad_type = %d      ; 0 = 3-button, 1 = 6-button\n", c.pad_type);
    put(&f, "deadzone = %d\n", c.deadzone);
    if (c.pad_guid[0]) put(&f, "pad_guid = %s\n", c.pad_guid);
    for (int b = 0; b < kPadButtonCount; ++b) put(&f, "key.%s = %d\n", pad_button_name(b), c.key[b]);
    for (int b = 0; b < kPadButtonCount; ++b) {
      char text[48];
      pad_binding_text(c.pad[b], text, sizeof text);
      put(&f, "pad.%s = %s\n", pad_button_name(b), text);
    }
    put(&f, "\n");
  }
  return atomic_file_commit(&f);
}

int host_settings_save(const char* path) {
  ensure_initialised();
  return host_settings_save_from(path, &g_settings, input_config(0));
}

void view_mod_register(const HostViewMod* ops) {
  const HostViewModOptions* o = ops ? ops->options : nullptr;
  if (o && o->choice_count >= 1 && o->choice_count <= 4) {
    for (int i = 0; i < o->choice_count; ++i) {
      if (!o->values[i]) {
        g_aspects = nullptr;
        return;
      }
    }
    g_aspects = o;
  } else {
    g_aspects = nullptr;
  }
}

const HostViewModOptions* view_mod_aspects() { return g_aspects; }

int aspect_count() { return g_aspects ? g_aspects->choice_count : kBuiltinAspectCount; }

const char* aspect_name(int index) {
  if (g_aspects) {
    if (index < 0 || index >= g_aspects->choice_count) index = 0;
    return g_aspects->values[index];
  }
  if (index < 0 || index >= kBuiltinAspectCount) index = 0;
  return kBuiltinAspects[index];
}

int aspect_index(const char* name) {
  if (!name) return -1;
  if (g_aspects) {
    for (int i = 0; i < g_aspects->choice_count; ++i)
      if (std::strcmp(name, g_aspects->values[i]) == 0) return i;
    return -1;
  }
  for (int i = 0; i < kBuiltinAspectCount; ++i)
    if (std::strcmp(name, kBuiltinAspects[i]) == 0) return i;
  if (std::strcmp(name, "adaptive") == 0) return 0;
  return -1;
}

void view_mod_apply_settings(const HostViewMod* ops) {
  if (!ops || !ops->set_mode) return;
  const HostSettings* s = host_settings();
  ops->set_mode(s->ws_mod_enabled ? aspect_name(s->ws_aspect) : "off");
}

int rom_cfg_read(const char* path, char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = 0;
  if (!path) return 0;
  FILE* fp = file_open_read(path, kSettingsFileMaxBytes, "ROM choice file", kFileReadQuietMissing);
  if (!fp) return 0;
  int size_int = size > size_t(INT_MAX) ? INT_MAX : int(size);
  char* got = std::fgets(buffer, size_int, fp);
  int whole = got && (std::strchr(buffer, '\n') || std::feof(fp));
  if (got && !whole) {
    // The buffer filled up: the line is whole only when it ends right here;
    // otherwise take nothing rather than a cut path.
    int c = std::fgetc(fp);
    whole = (c == EOF || c == '\n' || c == '\r');
  }
  std::fclose(fp);
  if (!got || !whole) {
    buffer[0] = 0;
    return 0;
  }
  char* t = ini_trim(buffer);
  if (t != buffer) std::memmove(buffer, t, std::strlen(t) + 1);
  return buffer[0] != 0;
}

void rom_cfg_write(const char* path, const char* text) {
  if (!path || !text || !*text) return;
  size_t n = std::strlen(text);
  AtomicFile f;
  if (!atomic_file_open(&f, path)) return;
  atomic_file_write(&f, text, n);
  atomic_file_write(&f, "\n", 1);
  atomic_file_commit(&f);
}
