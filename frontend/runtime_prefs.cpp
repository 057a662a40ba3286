// runtime_prefs.ini: reader and writer of the frontend's own settings.
//
// Both directions are driven by one field list (kFields) so the key names,
// the order of the file and the accepted ranges cannot drift apart. The
// shader parameter lines and the binding lines follow the fields, in that
// order, as they have no fixed count.
#include "frontend/runtime_prefs.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/dirs.h"
#include "platform/file_atomic.h"

namespace {

RuntimePrefs g_prefs;

constexpr const char* kActionIds[kShortcutActionCount] = {
    "fast_forward",        "rewind",          "toggle_max_speed", "save_state",
    "load_state",          "previous_state_slot", "next_state_slot", "toggle_overlay",
    "toggle_mute",         "toggle_menu",     "pause",            "frame_advance",
};

constexpr std::string_view kParamPrefix = "shader.slang_param.";
constexpr std::string_view kKeyboardPrefix = "keyboard.";
constexpr std::string_view kControllerPrefix = "controller.";

enum class FieldKind {
  kBool,        // written 0/1; read false only for exactly "0"
  kInt,         // min..max
  kSpeed,       // 0 (unlimited) or 110..1000
  kPreemptive,  // 0..4, written only when set
  kText,        // any text, always written
  kTextIfSet,   // any text, written only when not empty
};

struct Field {
  const char* key;
  FieldKind kind;
  bool RuntimePrefs::*flag;
  int32_t RuntimePrefs::*number;
  std::string RuntimePrefs::*text;
  int32_t min;
  int32_t max;
};

constexpr Field flag_field(const char* key, bool RuntimePrefs::*m) {
  return Field{key, FieldKind::kBool, m, nullptr, nullptr, 0, 1};
}
constexpr Field int_field(const char* key, int32_t RuntimePrefs::*m, int32_t lo, int32_t hi) {
  return Field{key, FieldKind::kInt, nullptr, m, nullptr, lo, hi};
}
constexpr Field speed_field(const char* key, int32_t RuntimePrefs::*m) {
  return Field{key, FieldKind::kSpeed, nullptr, m, nullptr, kSpeedPercentMin, kSpeedPercentMax};
}
constexpr Field text_field(const char* key, std::string RuntimePrefs::*m, bool only_if_set) {
  return Field{key, only_if_set ? FieldKind::kTextIfSet : FieldKind::kText, nullptr, nullptr, m, 0, 0};
}

// In the order of the file.
const Field kFields[] = {
    flag_field("audio.muted", &RuntimePrefs::audio_muted),
    int_field("audio.fast_forward", &RuntimePrefs::audio_fast_forward, 0, 2),
    speed_field("speed.fast_forward_percent", &RuntimePrefs::speed_fast_forward_percent),
    speed_field("speed.max_percent", &RuntimePrefs::speed_max_percent),
    flag_field("speed.fast_forward_frameskip", &RuntimePrefs::speed_fast_forward_frameskip),
    int_field("video.scaling_mode", &RuntimePrefs::video_scaling_mode, 0, 3),
    flag_field("video.vsync", &RuntimePrefs::video_vsync),
    Field{"emulation.preemptive_frames", FieldKind::kPreemptive, nullptr,
          &RuntimePrefs::emulation_preemptive_frames, nullptr, 0, kPreemptiveFramesMax},
    flag_field("emulation.rewind", &RuntimePrefs::emulation_rewind),
    int_field("emulation.rewind_granularity", &RuntimePrefs::emulation_rewind_granularity, 1, 32),
    int_field("emulation.rewind_buffer_mb", &RuntimePrefs::emulation_rewind_buffer_mb, 1, 2048),
    int_field("ui.theme", &RuntimePrefs::ui_theme, 0, 2),
    flag_field("ui.pause_in_menu", &RuntimePrefs::ui_pause_in_menu),
    int_field("ui.menu_dim", &RuntimePrefs::ui_menu_dim, 0, 100),
    int_field("ui.menu_opacity", &RuntimePrefs::ui_menu_opacity, 0, 100),
    int_field("savestate.slot", &RuntimePrefs::savestate_slot, 0, 9),
    flag_field("notify.save_load", &RuntimePrefs::notify_save_load),
    flag_field("notify.slot", &RuntimePrefs::notify_slot),
    flag_field("notify.rewind", &RuntimePrefs::notify_rewind),
    flag_field("notify.fast_forward", &RuntimePrefs::notify_fast_forward),
    flag_field("diag.show_fps", &RuntimePrefs::diag_show_fps),
    flag_field("diag.show_overlay", &RuntimePrefs::diag_show_overlay),
    text_field("shader.slang", &RuntimePrefs::shader_slang, false),
    text_field("shader.slang_dir", &RuntimePrefs::shader_slang_dir, true),
    text_field("shader.slang_builder_origin", &RuntimePrefs::shader_slang_builder_origin, true),
    flag_field("shader.slang_fill_window", &RuntimePrefs::shader_slang_fill_window),
};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// A leading decimal integer after optional white space and an optional
// sign; huge values saturate (they are out of every range anyway). 0 when
// no digit follows. *used gets the number of characters consumed.
int leading_int(std::string_view s, int64_t* out, size_t* used) {
  size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t first_digit = i;
  int64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (v < (int64_t(1) << 40)) v = v * 10 + (s[i] - '0');
    ++i;
  }
  if (i == first_digit) return 0;
  *out = negative ? -v : v;
  if (used) *used = i;
  return 1;
}

// A decimal floating-point number at the start of the text; trailing text is
// ignored. Infinite and not-a-number values are refused.
int leading_float(std::string_view s, float* out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  float v = 0.0f;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr == s.data() || !std::isfinite(v)) return 0;
  *out = v;
  return 1;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool text_writable(const std::string& s) {
  return s.find_first_of(std::string_view("\n\r\0", 3)) == std::string::npos;
}

// A parameter name survives the round trip when it is not empty, holds no
// "=" or line break (the reader splits there) and does not end in white
// space (the reader trims the key).
bool param_name_writable(const std::string& name) {
  if (name.empty() || is_space(name.back())) return false;
  return name.find_first_of(std::string_view("=\n\r\0", 4)) == std::string::npos;
}

int apply_field(const Field& f, std::string_view value, RuntimePrefs* prefs) {
  switch (f.kind) {
    case FieldKind::kBool:
      prefs->*f.flag = value != "0";
      return 1;
    case FieldKind::kText:
    case FieldKind::kTextIfSet:
      prefs->*f.text = std::string(value);
      return 1;
    case FieldKind::kInt:
    case FieldKind::kSpeed:
    case FieldKind::kPreemptive: {
      int64_t v = 0;
      if (!leading_int(value, &v, nullptr)) return 0;
      if (f.kind == FieldKind::kSpeed && v == 0) {
        prefs->*f.number = kSpeedUnlimited;
        return 1;
      }
      if (v < f.min || v > f.max) return 0;
      prefs->*f.number = int32_t(v);
      return 1;
    }
  }
  return 0;
}

// "<prefix>ACTION.N" bindings; device is kBindingKey or kBindingButton.
int apply_binding(std::string_view rest, std::string_view value, int32_t device,
                  RuntimePrefs* prefs) {
  size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos) return 0;
  std::string_view slot_text = rest.substr(dot + 1);
  if (slot_text != "0" && slot_text != "1") return 0;
  int action = runtime_prefs_action_from_id(rest.substr(0, dot));
  if (action < 0) return 0;
  InputBinding b{};
  if (!runtime_prefs_binding_from_text(device, value, &b)) return 0;
  ShortcutBindingTable& table = device == kBindingKey ? prefs->keyboard : prefs->controller;
  table[action][slot_text[0] - '0'] = b;
  return 1;
}

void append_line(std::string* out, std::string_view key, std::string_view value) {
  out->append(key);
  out->push_back('=');
  out->append(value);
  out->push_back('\n');
}

void append_int(std::string* out, std::string_view key, int32_t v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  append_line(out, key, std::string_view(buf, size_t(r.ptr - buf)));
}

int32_t clamp_int(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

const char* runtime_prefs_action_id(int action) {
  if (action < 0 || action >= kShortcutActionCount) return nullptr;
  return kActionIds[action];
}

int runtime_prefs_action_from_id(std::string_view id) {
  for (int a = 0; a < kShortcutActionCount; ++a) {
    if (id == kActionIds[a]) return a;
  }
  return -1;
}

int runtime_prefs_binding_valid(InputBinding b) {
  switch (b.kind) {
    case kBindingKey: return b.code >= 1 && b.code <= kBindingKeyMax;
    case kBindingButton: return b.code >= 0 && b.code <= kBindingButtonMax;
    case kBindingAxisPositive:
    case kBindingAxisNegative: return b.code >= 0 && b.code <= kBindingAxisMax;
    default: return 0;
  }
}

void runtime_prefs_binding_text(InputBinding b, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  switch (b.kind) {
    case kBindingKey: std::snprintf(buffer, size, "key:%d", int(b.code)); break;
    case kBindingButton: std::snprintf(buffer, size, "button:%d", int(b.code)); break;
    case kBindingAxisPositive: std::snprintf(buffer, size, "axis:%d:+", int(b.code)); break;
    case kBindingAxisNegative: std::snprintf(buffer, size, "axis:%d:-", int(b.code)); break;
    default: std::snprintf(buffer, size, "none"); break;
  }
}

int runtime_prefs_binding_from_text(int32_t device, std::string_view text, InputBinding* out) {
  if (!out) return 0;
  if (text == "none") {
    *out = InputBinding{kBindingNone, 0};
    return 1;
  }
  int64_t v = 0;
  size_t used = 0;
  if (device == kBindingKey) {
    if (!starts_with(text, "key:") || !leading_int(text.substr(4), &v, &used)) return 0;
    if (v < 1 || v > kBindingKeyMax) return 0;
    *out = InputBinding{kBindingKey, int16_t(v)};
    return 1;
  }
  if (device != kBindingButton) return 0;
  if (starts_with(text, "button:")) {
    if (!leading_int(text.substr(7), &v, &used) || v < 0 || v > kBindingButtonMax) return 0;
    *out = InputBinding{kBindingButton, int16_t(v)};
    return 1;
  }
  if (starts_with(text, "axis:")) {
    std::string_view rest = text.substr(5);
    if (!leading_int(rest, &v, &used) || v < 0 || v > kBindingAxisMax) return 0;
    // A colon and one more character: "+" for the positive direction,
    // anything else for the negative one.
    if (rest.size() < used + 2 || rest[used] != ':') return 0;
    int32_t kind = rest[used + 1] == '+' ? kBindingAxisPositive : kBindingAxisNegative;
    *out = InputBinding{kind, int16_t(v)};
    return 1;
  }
  return 0;
}

RuntimePrefs* runtime_prefs() { return &g_prefs; }

void runtime_prefs_reset() { g_prefs = RuntimePrefs{}; }

void runtime_prefs_reset_shortcuts() {
  g_prefs.keyboard = runtime_prefs_default_keyboard();
  g_prefs.controller = runtime_prefs_default_controller();
}

char* runtime_prefs_trim(char* text) {
  if (!text) return nullptr;
  char* s = text;
  while (*s && is_space(*s)) ++s;
  size_t n = std::strlen(s);
  while (n > 0 && is_space(s[n - 1])) s[--n] = 0;
  return s;
}

int runtime_prefs_apply_line(std::string_view line, RuntimePrefs* prefs) {
  if (!prefs) return 0;
  line = trim(line);
  if (line.empty() || line.front() == '#') return 0;
  if (line.find('\0') != std::string_view::npos) return 0;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return 0;
  std::string_view key = trim(line.substr(0, eq));
  std::string_view value = trim(line.substr(eq + 1));

  for (const Field& f : kFields) {
    if (key == f.key) return apply_field(f, value, prefs);
  }
  if (starts_with(key, kParamPrefix)) {
    std::string_view name = key.substr(kParamPrefix.size());
    float v = 0.0f;
    if (name.empty() || !leading_float(value, &v)) return 0;
    prefs->shader_param_overrides[std::string(name)] = v;
    return 1;
  }
  if (starts_with(key, kKeyboardPrefix)) {
    return apply_binding(key.substr(kKeyboardPrefix.size()), value, kBindingKey, prefs);
  }
  if (starts_with(key, kControllerPrefix)) {
    return apply_binding(key.substr(kControllerPrefix.size()), value, kBindingButton, prefs);
  }
  return 0;  // not one of ours
}

int runtime_prefs_parse(std::string_view text, RuntimePrefs* prefs) {
  if (!prefs) return 0;
  int applied = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    std::string_view body = line;
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    // A line this long was not written by us; reading a piece of it as a
    // setting of its own could set something its text merely contains.
    if (body.size() > kRuntimePrefsMaxLine) continue;
    applied += runtime_prefs_apply_line(body, prefs);
  }
  return applied;
}

void runtime_prefs_clamp(RuntimePrefs* prefs) {
  if (!prefs) return;
  for (const Field& f : kFields) {
    if (!f.number) continue;
    int32_t& v = prefs->*f.number;
    switch (f.kind) {
      case FieldKind::kSpeed:
        if (v == 0 || v == kSpeedUnlimited) {
          v = kSpeedUnlimited;
        } else {
          v = clamp_int(v, f.min, f.max);
        }
        break;
      case FieldKind::kPreemptive:
        v = v < 0 ? kPreemptiveFramesUnset : clamp_int(v, f.min, f.max);
        break;
      default:
        v = clamp_int(v, f.min, f.max);
        break;
    }
  }
  for (ShortcutBindingTable* table : {&prefs->keyboard, &prefs->controller}) {
    for (auto& slots : *table) {
      for (InputBinding& b : slots) {
        if (!runtime_prefs_binding_valid(b)) b = InputBinding{kBindingNone, 0};
      }
    }
  }
}

std::string runtime_prefs_format(const RuntimePrefs& in) {
  RuntimePrefs p = in;
  runtime_prefs_clamp(&p);
  std::string out;
  out.reserve(2048);
  for (const Field& f : kFields) {
    switch (f.kind) {
      case FieldKind::kBool:
        append_int(&out, f.key, p.*f.flag ? 1 : 0);
        break;
      case FieldKind::kInt:
        append_int(&out, f.key, p.*f.number);
        break;
      case FieldKind::kSpeed:
        append_int(&out, f.key, p.*f.number == kSpeedUnlimited ? 0 : p.*f.number);
        break;
      case FieldKind::kPreemptive:
        if (p.*f.number >= 0) append_int(&out, f.key, p.*f.number);
        break;
      case FieldKind::kText: {
        const std::string& s = p.*f.text;
        append_line(&out, f.key, text_writable(s) ? std::string_view(s) : std::string_view());
        break;
      }
      case FieldKind::kTextIfSet: {
        const std::string& s = p.*f.text;
        if (!s.empty() && text_writable(s)) append_line(&out, f.key, s);
        break;
      }
    }
  }
  for (const auto& [name, value] : p.shader_param_overrides) {
    if (!param_name_writable(name) || !std::isfinite(value)) continue;
    char buf[32];
    // Nine significant digits give a float back exactly.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 9);
    out.append(kParamPrefix);
    append_line(&out, name, std::string_view(buf, size_t(r.ptr - buf)));
  }
  struct Device {
    std::string_view prefix;
    const ShortcutBindingTable* table;
  };
  const Device devices[] = {{kKeyboardPrefix, &p.keyboard}, {kControllerPrefix, &p.controller}};
  for (const Device& d : devices) {
    for (int a = 0; a < kShortcutActionCount; ++a) {
      for (int s = 0; s < kShortcutSlotCount; ++s) {
        char key[64];
        char value[64];
        std::snprintf(key, sizeof key, "%.*s%s.%d", int(d.prefix.size()), d.prefix.data(),
                      kActionIds[a], s);
        runtime_prefs_binding_text((*d.table)[a][s], value, sizeof value);
        append_line(&out, key, value);
      }
    }
  }
  return out;
}

int runtime_prefs_load_file(const char* path, RuntimePrefs* prefs) {
  if (!path || !*path || !prefs) return 0;
  // The reader refuses FIFOs, devices, folders and files over the cap at
  // once; a file that grows past the cap while it is read is caught below.
  FILE* fp = file_open_read(path, kRuntimePrefsMaxFile, "frontend settings", kFileReadQuietMissing);
  if (!fp) {
    // No file yet: the defaults stand. A file that is there but cannot be
    // read (or is too large to be ours) may hold the user's settings: the
    // defaults stand for this run and nothing replaces the file.
    const int err = errno;
    if (atomic_file_keep_unless_missing(path, err))
      std::fprintf(stderr, "[frontend] %s cannot be read: using default settings, and the file is kept as it is\n",
                   path);
    return 0;
  }
  // One byte beyond the cap tells a file that is too long.
  std::unique_ptr<char[]> buf(new char[kRuntimePrefsMaxFile + 1]);
  size_t n = std::fread(buf.get(), 1, kRuntimePrefsMaxFile + 1, fp);
  bool read_error = std::ferror(fp) != 0 || n > kRuntimePrefsMaxFile;
  std::fclose(fp);
  if (read_error) {
    if (!atomic_file_is_kept(path))
      std::fprintf(stderr, "[frontend] Could not read %s: using default settings, and the file is kept as it is\n",
                   path);
    atomic_file_keep(path);
    return 0;
  }
  std::string_view text(buf.get(), n);
  // Lines apply over a scratch copy; the record changes in one step.
  RuntimePrefs scratch = *prefs;
  runtime_prefs_parse(text, &scratch);
  *prefs = std::move(scratch);
  return 1;
}

int runtime_prefs_save_file(const char* path, const RuntimePrefs* prefs) {
  if (!path || !*path || !prefs) return 0;
  std::string text = runtime_prefs_format(*prefs);
  int ok = file_write_atomic(path, text.data(), text.size());
  // A kept file was named by the writer, once per run.
  if (!ok && !atomic_file_error_told(errno))
    std::fprintf(stderr, "[frontend] Could not save %s\n", atomic_file_failure());
  return ok;
}

void runtime_prefs_load() {
  std::string path = state_file_path_string(kRuntimePrefsFileName);
  runtime_prefs_load_file(path.c_str(), &g_prefs);
}

int runtime_prefs_save() {
  std::string path = state_file_path_string(kRuntimePrefsFileName);
  return runtime_prefs_save_file(path.c_str(), &g_prefs);
}

int32_t runtime_prefs_preemptive_frames(const RuntimePrefs& prefs, int32_t host_default) {
  return prefs.emulation_preemptive_frames >= 0 ? prefs.emulation_preemptive_frames : host_default;
}
