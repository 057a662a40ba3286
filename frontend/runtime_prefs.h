// The in-game frontend's own settings (audio, speed, video, emulation, ui,
// save slot, notices, diagnostics, shader selection and the shortcut
// bindings), persisted as runtime_prefs.ini in the state folder: one
// "key=value" per line, written whole after every change.
//
// Reading is forgiving by design: every line stands on its own, and a line
// that is malformed, names an unknown key or holds a value outside the
// accepted range is skipped, leaving that setting as it was (its default
// when nothing else set it). Writing goes through a temporary file and a
// rename, so a crash or a full disk mid-save leaves the previous file whole.
//
// The settings live in one record, RuntimePrefs; the frontend keeps one
// instance (runtime_prefs()). The record is plain data: a default-constructed
// RuntimePrefs holds every default, the shortcut bindings included.
//
// Main thread only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

constexpr const char* kRuntimePrefsFileName = "runtime_prefs.ini";
// Lines longer than this are not settings this program writes; they are skipped.
constexpr size_t kRuntimePrefsMaxLine = 1023;
// A settings file is a few kilobytes: a larger one is not ours to rewrite,
// so it is not read and is kept as it is, like settings.ini.
constexpr size_t kRuntimePrefsMaxFile = size_t(1) << 20;

// "Unlimited" speed in memory; the file writes it as 0.
constexpr int32_t kSpeedUnlimited = 2147483647;
constexpr int32_t kSpeedPercentMin = 110;
constexpr int32_t kSpeedPercentMax = 1000;
// emulation.preemptive_frames while the file does not set it: the host's
// default applies.
constexpr int32_t kPreemptiveFramesUnset = -1;
constexpr int32_t kPreemptiveFramesMax = 4;

// ---------------------------------------------------------------------------
// Actions and bindings.

enum ShortcutAction : int {
  kShortcutFastForward = 0,
  kShortcutRewind = 1,
  kShortcutToggleMaxSpeed = 2,
  kShortcutSaveState = 3,
  kShortcutLoadState = 4,
  kShortcutPreviousStateSlot = 5,
  kShortcutNextStateSlot = 6,
  kShortcutToggleOverlay = 7,
  kShortcutToggleMute = 8,
  kShortcutToggleMenu = 9,
  kShortcutPause = 10,
  kShortcutFrameAdvance = 11,
};
constexpr int kShortcutActionCount = 12;
constexpr int kShortcutSlotCount = 2;

enum InputBindingKind : int32_t {
  kBindingNone = 0,
  kBindingKey = 1,           // SDL scancode 1..511
  kBindingButton = 2,        // SDL game-controller button 0..20
  kBindingAxisPositive = 3,  // SDL game-controller axis 0..5
  kBindingAxisNegative = 4,
};
constexpr int32_t kBindingKeyMax = 511;
constexpr int32_t kBindingButtonMax = 20;
constexpr int32_t kBindingAxisMax = 5;
constexpr int kBindingAxisCount = kBindingAxisMax + 1;
// An axis counts as pressed beyond this value (about half way): above it for
// the positive direction, below its negation for the negative one.
constexpr int32_t kBindingAxisThreshold = 15999;

struct InputBinding {
  int32_t kind;
  int16_t code;
};

// Binding tables: [action][slot].
using ShortcutBindingTable =
    std::array<std::array<InputBinding, kShortcutSlotCount>, kShortcutActionCount>;

constexpr ShortcutBindingTable runtime_prefs_default_keyboard() {
  ShortcutBindingTable t{};
  // SDL scancodes: Tab, R, grave, F5, F8, F6, F7, F1, F9, F10, P, O.
  constexpr int16_t keys[kShortcutActionCount] = {43, 21, 53, 62, 65, 63, 64, 58, 66, 67, 19, 18};
  for (int a = 0; a < kShortcutActionCount; ++a) t[a][0] = InputBinding{kBindingKey, keys[a]};
  return t;
}

constexpr ShortcutBindingTable runtime_prefs_default_controller() {
  ShortcutBindingTable t{};
  t[kShortcutFastForward][0] = InputBinding{kBindingAxisPositive, 5};  // right trigger
  t[kShortcutRewind][0] = InputBinding{kBindingAxisPositive, 4};       // left trigger
  t[kShortcutToggleMenu][0] = InputBinding{kBindingButton, 7};         // left stick click
  t[kShortcutToggleMenu][1] = InputBinding{kBindingButton, 8};         // right stick click
  return t;
}

// ---------------------------------------------------------------------------
// Shortcut bindings as the settings file stores them (the tables above;
// matching, display and capture are in frontend/shortcut_bindings.h).

// The settings-file id of an action ("fast_forward" ...); null when out of range.
const char* runtime_prefs_action_id(int action);
// The action whose id is the text; -1 when none.
int runtime_prefs_action_from_id(std::string_view id);
// 1 when the binding is a key 1..511, a button 0..20 or an axis 0..5.
int runtime_prefs_binding_valid(InputBinding binding);
// The file form of a binding: "key:%d", "button:%d", "axis:%d:+",
// "axis:%d:-", or "none" for any other kind. Always terminated when size > 0.
void runtime_prefs_binding_text(InputBinding binding, char* buffer, size_t size);
// Reads the file form for a device (kBindingKey for the keyboard table,
// kBindingButton for the controller table). "none" gives a none binding.
// 1 when the text is well formed and in range, 0 otherwise (out unchanged).
int runtime_prefs_binding_from_text(int32_t device, std::string_view text, InputBinding* out);

// ---------------------------------------------------------------------------
// The settings.

struct RuntimePrefs {
  bool audio_muted = false;
  int32_t audio_fast_forward = 1;  // 0 Mute, 1 Normal Pitch, 2 Sped Up
  int32_t speed_fast_forward_percent = 250;  // while the hold is held
  int32_t speed_max_percent = kSpeedUnlimited;  // the fast-forward toggle
  bool speed_fast_forward_frameskip = true;
  int32_t video_scaling_mode = 0;  // 0 Pixel Perfect, 1 Aspect Fit, 2 Aspect Fill, 3 Stretch
  bool video_vsync = false;
  int32_t emulation_preemptive_frames = kPreemptiveFramesUnset;  // or 0..4
  bool emulation_rewind = true;
  int32_t emulation_rewind_granularity = 1;  // frames between captures, 1..32
  int32_t emulation_rewind_buffer_mb = 128;  // 1..2048
  int32_t ui_theme = 0;  // 0 Dark, 1 Light, 2 Classic
  bool ui_pause_in_menu = true;
  int32_t ui_menu_dim = 60;        // percent
  int32_t ui_menu_opacity = 100;   // percent
  int32_t savestate_slot = 0;      // slot number - 1, 0..9
  bool notify_save_load = true;
  bool notify_slot = true;
  bool notify_rewind = true;
  bool notify_fast_forward = true;
  bool diag_show_fps = false;
  bool diag_show_overlay = false;
  std::string shader_slang;                 // selected preset reference; empty for none
  std::string shader_slang_dir;             // user's shader folder; empty for the default
  std::string shader_slang_builder_origin;  // preset the built preset came from
  bool shader_slang_fill_window = false;
  std::map<std::string, float> shader_param_overrides;  // saved parameter values by name
  ShortcutBindingTable keyboard = runtime_prefs_default_keyboard();
  ShortcutBindingTable controller = runtime_prefs_default_controller();
};

// The frontend's one instance.
RuntimePrefs* runtime_prefs();
// Every setting back to its default.
void runtime_prefs_reset();
// Shortcut bindings of the instance back to their defaults (the other
// settings stay).
void runtime_prefs_reset_shortcuts();

// Reads runtime_prefs.ini from the state folder over the current values.
// Nothing changes when the file is missing or cannot be read.
void runtime_prefs_load();
// Rewrites runtime_prefs.ini whole (temporary file and rename). On failure
// logs "[frontend] Could not save <path>: <reason>" (with the link's target
// when the path is a link), leaves the old file and the
// settings in memory as they were, and returns 0; 1 when written.
int runtime_prefs_save();

// The same for an explicit file and record. Load answers 1 when the file
// was read (whatever its lines held), 0 when it could not be (record unchanged).
int runtime_prefs_load_file(const char* path, RuntimePrefs* prefs);
int runtime_prefs_save_file(const char* path, const RuntimePrefs* prefs);

// Applies every line of a file's text over the record (lines end in "\n";
// a "\r" before it is white space). Returns the number of lines applied.
int runtime_prefs_parse(std::string_view text, RuntimePrefs* prefs);
// Applies one line (without its line end). 1 when it set a value; 0 when it
// was blank, a comment, malformed, unknown or out of range (record unchanged).
int runtime_prefs_apply_line(std::string_view line, RuntimePrefs* prefs);
// The whole file text for a record, in the file's fixed key order. Values
// the reader would refuse are written as the nearest value it accepts (see
// runtime_prefs_clamp); texts holding a line break or a NUL are left out
// (written empty where the line is always written); parameter names the
// reader could not give back are left out.
std::string runtime_prefs_format(const RuntimePrefs& prefs);
// Brings every numeric setting into its accepted range (speeds outside
// 110..1000 other than unlimited go to the nearer bound; 0 means unlimited;
// a negative preemptive count means unset) and turns invalid bindings into
// none bindings.
void runtime_prefs_clamp(RuntimePrefs* prefs);

// Preemptive frames in force: the setting when set, else the host's default.
int32_t runtime_prefs_preemptive_frames(const RuntimePrefs& prefs, int32_t host_default);

// Skips leading white space and cuts trailing white space in place (blank,
// tab, line feed, vertical tab, form feed, carriage return). Returns the
// first kept character; null stays null.
char* runtime_prefs_trim(char* text);
