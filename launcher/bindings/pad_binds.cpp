/*
 * Keeps gamepad bindings in one in-memory store per spec, each holding a general mapping and a set
 * of pad profiles keyed by GUID. Opening a store reads its file over the spec's defaults, repairs
 * clashing sources and writes the file back if it was missing or needed changing. The operations
 * open the store, find or create a profile, and those that alter it save straight away. Saving
 * rereads the file so that sections belonging to others survive, then replaces it as a whole. A
 * file that exists but cannot be read is never overwritten.
 */
#include "launcher/bindings/pad_binds.h"

#include <SDL_gamecontroller.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/file_atomic.h"

namespace {

// A null spec marks a free entry. Stores are handed out by pointer and stay in place, so the
// pointers hold until pad_binds_release_all.
PadBindsStore g_stores[KUI_PAD_MAX_STORES];

const char* const kDefaultFile = "input.ini";

// ---------------------------------------------------------------- specs ----

const char* const kNames24[] = {"up",     "down",    "left",    "right",    "triangle", "circle",
                                "cross",  "square",  "l1",      "l2",       "r1",       "r2",
                                "l3",     "r3",      "start",   "select",   "ls_up",    "ls_down",
                                "ls_left", "ls_right", "rs_up", "rs_down", "rs_left",  "rs_right"};
// Entry i is the source of action i in the names table. A source is an SDL button or axis name; an
// axis may carry a direction, as in "lefty-" for the left stick pushed up, since SDL's Y axes grow
// downwards.
const char* const kDefaults24[] = {
    "dpup",      "dpdown",   "dpleft",    "dpright",       "y",      "b",      "a",
    "x",         "leftshoulder", "lefttrigger", "rightshoulder", "righttrigger", "leftstick",
    "rightstick", "start",   "back",      "lefty-",        "lefty+", "leftx-", "leftx+",
    "righty-",   "righty+",  "rightx-",   "rightx+"};
const char* const kMarkers24[] = {"ls_", "rs_", nullptr};
// The [controller] block is only seeded here. The parser skips its settings, and pad_binds_save
// carries the section over unchanged as one it does not own.
const char kHeader24[] =
    "; Gamepad bindings of the dual-stick pad runner.\n"
    "; An action is active when its listed source is pressed.\n"
    "; [gamepads] lists previously used pads as GUID = display name.\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";

const char* const kNames12[] = {"up",     "down",  "left", "right", "select", "start",
                                "a",      "b",     "x",    "y",     "l",      "r"};
// The face buttons are crossed: action "a" defaults to SDL's "b" and action "x" to SDL's "y".
// Pairing equal names here would change the default layout.
const char* const kDefaults12[] = {"dpup", "dpdown", "dpleft", "dpright", "back",         "start",
                                   "b",    "a",      "y",      "x",       "leftshoulder", "rightshoulder"};
const char kHeader12[] =
    "; Gamepad bindings of the twelve-button pad runner.\n"
    "; An action is active when its listed source is pressed.\n"
    "; Per-device overrides live in [mapping.<guid>], keyed by the SDL joystick GUID,\n"
    "; so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads as GUID = display name.\n";

const char* const kNames18[] = {"a",       "b",         "z",          "start",      "dpad_up",
                                "dpad_down", "dpad_left", "dpad_right", "l",          "r",
                                "c_up",    "c_down",    "c_left",     "c_right",    "stick_up",
                                "stick_down", "stick_left", "stick_right"};
const char* const kDefaults18[] = {"a",       "b",       "lefttrigger+", "start",  "dpup",   "dpdown",
                                   "dpleft",  "dpright", "leftshoulder", "rightshoulder", "righty-",
                                   "righty+", "rightx-", "rightx+",      "lefty-", "lefty+", "leftx-",
                                   "leftx+"};
const char kHeader18[] =
    "; Gamepad bindings of the eighteen-input pad runner.\n"
    "; An action is active when its listed source is pressed.\n"
    "; Per-device overrides live in [mapping.<guid>], keyed by the SDL joystick GUID,\n"
    "; so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads as GUID = display name.\n"
    "; Keyboard binds are not in this file; they live in the runner's own input.cfg.\n";

// The specs further down give these counts as plain numbers, and the loops index both tables up to
// that count. The asserts stop the build when one table gains or loses an entry.
static_assert(sizeof(kNames24) / sizeof(kNames24[0]) == 24 && sizeof(kDefaults24) / sizeof(kDefaults24[0]) == 24);
static_assert(sizeof(kNames12) / sizeof(kNames12[0]) == 12 && sizeof(kDefaults12) / sizeof(kDefaults12[0]) == 12);
static_assert(sizeof(kNames18) / sizeof(kNames18[0]) == 18 && sizeof(kDefaults18) / sizeof(kDefaults18[0]) == 18);

// -------------------------------------------------------------- helpers ----

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  return s;
}
std::string_view trim_right(std::string_view s) {
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}
std::string_view trim(std::string_view s) { return trim_right(trim_left(s)); }

// Copies at most capacity - 1 bytes of s, lower-cased, into a std::string.
std::string lower_cut(std::string_view s, size_t max_chars) {
  std::string out(s.substr(0, max_chars));
  for (char& c : out) c = lower(c);
  return out;
}

// Always terminates dst when it has room for anything, cutting src to capacity - 1 bytes. The copy
// is skipped for an empty view, whose data pointer may be null.
void copy_view(char* dst, std::string_view src, int capacity) {
  if (!dst || capacity <= 0) return;
  size_t n = src.size();
  if (n > static_cast<size_t>(capacity - 1)) n = static_cast<size_t>(capacity - 1);
  if (n) std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

int clamp_percent(long long v) { return v < 0 ? 0 : (v > 100 ? 100 : static_cast<int>(v)); }

// Leading optional sign and decimal digits; 0 when there are no digits.
// Saturates instead of overflowing.
int parse_decimal(std::string_view s, long long* out) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  long long v = 0;
  size_t digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
    // Digits stop being added once v has reached 1000000000, so the largest result is 9999999999,
    // which fits easily. Further digits are still consumed. Text after the digits is ignored:
    // "12%" gives 12.
    if (v < 1000000000LL) v = v * 10 + (s[i] - '0');
  }
  if (digits == 0) return 0;
  *out = neg ? -v : v;
  return 1;
}

// Caps the spec's count at the size of the source arrays, so loops bounded by this result stay
// inside them. A null spec gives 0, which also makes every action index invalid for the callers
// that check against it.
int action_count(const PadBindsSpec* spec) {
  if (!spec || spec->action_count <= 0) return 0;
  return spec->action_count > kPadBindsMaxActions ? kPadBindsMaxActions : spec->action_count;
}
const char* action_name(const PadBindsSpec* spec, int i) {
  const char* n = spec->action_names ? spec->action_names[i] : nullptr;
  return n ? n : "";
}
const char* default_source(const PadBindsSpec* spec, int i) {
  const char* d = spec->default_sources ? spec->default_sources[i] : nullptr;
  return d ? d : "";
}

// A GUID names a section and a key of the file, so it must be one printable
// word without the characters that delimit those. Cut to 39 characters.
int normalise_guid(const char* guid, char out[kPadBindsGuidSize]) {
  // out is emptied first and again on a bad character, so a failed call never leaves half a GUID
  // behind.
  out[0] = '\0';
  if (!guid || !*guid) return 0;
  str_copy_bounded(out, guid, kPadBindsGuidSize);
  for (const char* p = out; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c <= 0x20 || c >= 0x7f || c == '[' || c == ']' || c == '=') {
      out[0] = '\0';
      return 0;
    }
  }
  return 1;
}

// Display names go into "GUID = name" lines: control characters would split
// the line, so they become blanks.
void set_name(PadProfile* p, std::string_view name) {
  copy_view(p->name, name, kPadBindsNameSize);
  for (char* c = p->name; *c; ++c) {
    unsigned char u = static_cast<unsigned char>(*c);
    if (u < 0x20 || u == 0x7f) *c = ' ';
  }
}

// Section name as the file gives it: after "[", up to "]", at most 95
// characters, lower case. Shared by reading and saving so both agree on
// which sections are ours.
std::string section_name(std::string_view line_from_bracket) {
  std::string_view rest = line_from_bracket.substr(1);
  size_t close = rest.find(']');
  if (close != std::string_view::npos) rest = rest.substr(0, close);
  return lower_cut(rest, 95);
}

// Used on both sides of a save: sections named here are dropped from the old text and written from
// the store, which keeps them from appearing twice. Every other section is copied through.
bool is_own_section(const std::string& name) {
  return name == "mapping" || name.rfind("mapping.", 0) == 0 || name == "gamepads";
}

// Missing and refused must stay apart: a missing file may be created, while a refused one holds
// content that could not be read and must not be replaced.
enum class ReadResult { kOk, kMissing, kRefused };

// Reads the whole file. kMissing only when nothing exists at the path; a file
// that exists but cannot be read, or is too large, is kRefused.
ReadResult read_text(const char* path, std::string* text) {
  text->clear();
  struct stat st;
  // ENOTDIR means that part of the path is not a folder, so nothing can exist there either. Other
  // errors, such as a denied permission, say nothing about whether the file exists and count as
  // refused.
  if (::stat(path, &st) != 0) return (errno == ENOENT || errno == ENOTDIR) ? ReadResult::kMissing : ReadResult::kRefused;
  if (!S_ISREG(st.st_mode) || st.st_size > kPadBindsMaxFileBytes) return ReadResult::kRefused;
  unsigned char* buf = nullptr;
  size_t len = 0;
  // The size limit is passed again because the file can grow between the stat call and the read.
  // On success the buffer belongs to this function and is freed once copied.
  if (!file_read_all(path, &buf, &len, static_cast<size_t>(kPadBindsMaxFileBytes))) return ReadResult::kRefused;
  text->assign(reinterpret_cast<const char*>(buf), len);
  std::free(buf);
  return ReadResult::kOk;
}

// Passes views into text, without the newline but with any carriage return still attached. A final
// newline does not produce an extra empty line: "a\nb\n" gives two calls, as does "a\nb".
template <typename Fn>
void for_each_line(std::string_view text, Fn fn) {
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    fn(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

// Stores the value of one action line and ignores keys that are not actions of the spec. The key
// is lower-cased before the comparison, so the names in a spec must be lower case themselves.
void parse_value(const PadBindsSpec* spec, char sources[][kPadBindsSourceSize], std::string_view key,
                 std::string_view value) {
  std::string k = lower_cut(key, 31);
  int n = action_count(spec);
  int slot = -1;
  for (int i = 0; i < n; ++i) {
    if (k == action_name(spec, i)) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return;
  std::string_view v = value.substr(0, kPadBindsSourceSize - 1);
  // Only the first entry of a comma list counts: "A, B" is stored as "a".
  size_t comma = v.find(',');
  if (comma != std::string_view::npos) v = v.substr(0, comma);
  std::string src = lower_cut(trim(v), kPadBindsSourceSize - 1);
  // An empty source is the in-memory form of unbound; append_sources turns it back into "none".
  if (src == "none" || src == "disabled") src.clear();
  copy_view(sources[slot], src, kPadBindsSourceSize);
}

// Rebuilds the whole store from text, so nothing of an earlier file remains. Empty text leaves the
// spec's defaults and no pads, which is what open_store relies on for missing and refused files.
void parse_text(PadBindsStore* s, std::string_view text) {
  const PadBindsSpec* spec = s->spec;
  pad_binds_copy_defaults(spec, s->mapping);
  std::memset(s->profiles, 0, sizeof(s->profiles));
  enum { kNone, kMapping, kPad, kGamepads, kOther } section = kNone;
  PadProfile* pad = nullptr;
  for_each_line(text, [&](std::string_view raw) {
    std::string_view line = trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    if (line[0] == '[') {
      std::string name = section_name(line);
      pad = nullptr;
      if (name == "mapping") {
        section = kMapping;
      } else if (name == "gamepads") {
        section = kGamepads;
      } else if (name.size() > 8 && name.rfind("mapping.", 0) == 0) {
        section = kPad;
        // A new slot copies the general mapping as read up to this point, so for actions the pad's
        // section leaves out, the order of sections matters. Files written by pad_binds_save list
        // every action of each pad.
        pad = pad_binds_pad_slot(s, name.c_str() + 8);  // null: no room or bad GUID
      } else {
        section = kOther;
      }
      return;
    }
    // The first "=" splits the line, so a display name may contain more of them: "guid = A=B"
    // gives the name "A=B".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;  // not a setting
    std::string_view key = trim_right(line.substr(0, eq));
    std::string_view value = trim_left(line.substr(eq + 1));
    switch (section) {
      case kMapping:
        parse_value(spec, s->mapping, key, value);
        break;
      case kPad: {
        if (!pad) break;
        std::string k = lower_cut(key, 31);
        long long v = 0;
        if (k == "deadzone") {
          // Text without a number leaves the slot's default in place; numbers are clamped, so 140
          // becomes 100 and -5 becomes 0.
          if (parse_decimal(value, &v)) pad->deadzone = clamp_percent(v);
        } else if (k == "name_custom") {
          if (parse_decimal(value, &v)) pad->custom_name = v != 0 ? 1 : 0;
        } else if (k == "name") {
          // A name from [gamepads] wins in either order: read earlier, it makes this test fail;
          // read later, it overwrites the name set here.
          if (!pad->name[0]) set_name(pad, value);
        } else {
          parse_value(spec, pad->sources, key, value);
        }
        break;
      }
      case kGamepads: {
        std::string guid = lower_cut(key, kPadBindsGuidSize - 1);
        // Creates the pad when it has no section of its own yet, so a pad listed only under
        // [gamepads] still becomes a full profile.
        PadProfile* p = pad_binds_pad_slot(s, guid.c_str());
        if (p) set_name(p, value);
        break;
      }
      default:
        break;
    }
  });
}

// True when some line begins, after blanks, with one of the spec's prefixes. The 24-action spec
// uses "ls_" and "rs_", so a file without stick actions fails the test. The rewrite that follows
// adds lines such as "ls_up", so the next open passes.
bool has_marker(const PadBindsSpec* spec, std::string_view text) {
  bool found = false;
  for_each_line(text, [&](std::string_view raw) {
    if (found) return;
    std::string_view line = trim_left(raw);
    for (const char* const* m = spec->marker_prefixes; *m; ++m) {
      size_t n = std::strlen(*m);
      if (n && line.size() >= n && line.substr(0, n) == *m) {
        found = true;
        return;
      }
    }
  });
  return found;
}

void append_setting(std::string* out, const char* key, int width, std::string_view value) {
  out->append(key);
  int pad = width - static_cast<int>(std::strlen(key));
  // Longer keys are written whole and simply push the "=" to the right. With width 9, "up" gets
  // seven blanks before " = ".
  if (pad > 0) out->append(static_cast<size_t>(pad), ' ');
  out->append(" = ");
  out->append(value);
  out->push_back('\n');
}

void append_sources(std::string* out, const PadBindsSpec* spec, int width,
                    const char sources[][kPadBindsSourceSize]) {
  int n = action_count(spec);
  // An unbound action must be written as "none" and not left out: parse_text starts from the
  // defaults, so a missing line would bring the default source back.
  for (int i = 0; i < n; ++i) append_setting(out, action_name(spec, i), width, sources[i][0] ? sources[i] : "none");
}

// A path that does not fit the store's field would name another file.
int store_path_for(const char* path, char out[kPadBindsPathSize]) {
  const char* p = (path && *path) ? path : kDefaultFile;
  if (std::strlen(p) >= static_cast<size_t>(kPadBindsPathSize)) {
    std::fprintf(stderr, "[pad_binds] path too long, ignored: %.64s...\n", p);
    return 0;
  }
  str_copy_bounded(out, p, kPadBindsPathSize);
  return 1;
}

// Common path behind pad_binds_open and pad_binds_reload. Reading again clears and refills the
// profiles, so a PadProfile pointer taken earlier may then describe another pad or a free slot.
PadBindsStore* open_store(const PadBindsSpec* spec, const char* path, bool force) {
  PadBindsStore* s = pad_binds(spec);
  if (!s) return nullptr;
  char want[kPadBindsPathSize];
  if (!store_path_for(path, want)) return nullptr;
  // Memory is reused only for a named path equal to the stored one. A null or empty path means the
  // default file and is read afresh on each call.
  if (!force && s->opened && path && *path && std::strcmp(s->path, want) == 0) return s;
  std::memcpy(s->path, want, sizeof(want));
  std::string text;
  ReadResult r = read_text(s->path, &text);
  if (r == ReadResult::kRefused) {
    std::fprintf(stderr, "[pad_binds] cannot read %s (unreadable or over %ld bytes); using defaults, file left as it is\n",
                 s->path, kPadBindsMaxFileBytes);
  }
  // A refused file goes on with defaults in memory, and the conditions below keep it from being
  // saved here.
  parse_text(s, r == ReadResult::kOk ? std::string_view(text) : std::string_view());
  bool changed = pad_binds_fix_collisions(spec, s->mapping) != 0;
  for (PadProfile& p : s->profiles) {
    // The in_use test comes first because free slots hold no sources to repair. Each pad is
    // checked against its own sources, so two pads may use the same button for different actions.
    if (p.in_use && pad_binds_fix_collisions(spec, p.sources)) changed = true;
  }
  if (r == ReadResult::kMissing || (r == ReadResult::kOk && changed)) {
    pad_binds_save(s);
  } else if (r == ReadResult::kOk && spec->marker_prefixes && !has_marker(spec, text)) {
    pad_binds_save(s);  // an older file: rewrite it with every action of the spec
  }
  // Set even if a save above failed; the store then works from memory and later operations try to
  // write again.
  s->opened = 1;
  return s;
}

}  // namespace

// pad_binds finds a store by the address of its spec, so callers must pass these objects
// themselves. A copy with equal contents would take up a second store.
const PadBindsSpec kPadBindsSpec24 = {kNames24, kDefaults24, 24, 4, 10, 9, kHeader24, kMarkers24, 0};
const PadBindsSpec kPadBindsSpec12 = {kNames12, kDefaults12, 12, 4, 10, 0, kHeader12, nullptr, 0};
const PadBindsSpec kPadBindsSpec18 = {kNames18, kDefaults18, 18, 4, 15, 0, kHeader18, nullptr, 4};

// ------------------------------------------------------------- the store ----

void str_copy_bounded(char* dst, const char* src, int capacity) {
  if (!dst || capacity <= 0) return;
  copy_view(dst, src ? std::string_view(src) : std::string_view(), capacity);
}

PadBindsStore* pad_binds(const PadBindsSpec* spec) {
  if (!spec) return nullptr;
  for (PadBindsStore& s : g_stores) {
    if (s.spec == spec) return &s;
  }
  // Runs only after no store matched, so a spec never gets two. The entry is zeroed before it is
  // claimed, which leaves opened at 0 and makes the first open read the file.
  for (PadBindsStore& s : g_stores) {
    if (!s.spec) {
      std::memset(&s, 0, sizeof(s));
      s.spec = spec;
      return &s;
    }
  }
  std::fprintf(stderr, "[pad_binds] no free store for spec %p — raise KUI_PAD_MAX_STORES\n",
               static_cast<const void*>(spec));
  return nullptr;
}

// Frees every store without saving. Store and profile pointers obtained earlier must not be used
// afterwards.
void pad_binds_release_all() { std::memset(g_stores, 0, sizeof(g_stores)); }

PadBindsStore* pad_binds_open(const PadBindsSpec* spec, const char* path) {
  return open_store(spec, path, false);
}

PadBindsStore* pad_binds_reload(const PadBindsSpec* spec, const char* path) {
  PadBindsStore* s = pad_binds(spec);
  if (!s) return nullptr;
  // Cleared before the attempt, so if the path is rejected as too long, the next pad_binds_open
  // reads its file and does not trust the old contents.
  s->opened = 0;
  return open_store(spec, path, true);
}

void pad_binds_copy_defaults(const PadBindsSpec* spec, char sources[][kPadBindsSourceSize]) {
  // Clears the full array and not just the spec's actions, so no stale source remains past the
  // count.
  for (int i = 0; i < kPadBindsMaxActions; ++i) sources[i][0] = '\0';
  int n = action_count(spec);
  for (int i = 0; i < n; ++i) str_copy_bounded(sources[i], default_source(spec, i), kPadBindsSourceSize);
}

// Sends a changed action back to its own default when its source is the default of another action
// in the window that still uses it. With circle and cross in the window, cross set to "b" while
// circle keeps "b" returns cross to "a". A full swap, cross "b" and circle "a", is left alone
// because neither still has its default. Returns 1 if anything changed.
int pad_binds_fix_collisions(const PadBindsSpec* spec, char sources[][kPadBindsSourceSize]) {
  if (!spec) return 0;
  int start = spec->window_start < 0 ? 0 : spec->window_start;
  // Added as long long so that a large window length cannot overflow an int, then cut to the
  // number of actions.
  long long end = static_cast<long long>(start) + spec->window_length;
  if (end > action_count(spec)) end = action_count(spec);
  int changed = 0;
  for (int i = start; i < end; ++i) {
    const char* own = default_source(spec, i);
    if (!sources[i][0] || std::strcmp(sources[i], own) == 0) continue;
    for (int j = start; j < end; ++j) {
      if (j == i) continue;
      const char* other = default_source(spec, j);
      if (std::strcmp(other, sources[i]) == 0 && std::strcmp(sources[j], other) == 0) {
        str_copy_bounded(sources[i], own, kPadBindsSourceSize);
        changed = 1;
        break;
      }
    }
  }
  return changed;
}

// The GUID is normalised the same way as when it was stored, so an overlong one is cut alike and
// still matches. The comparison is exact, including case, and parse_text stores GUIDs in lower
// case.
PadProfile* pad_binds_find_pad(PadBindsStore* store, const char* guid) {
  char g[kPadBindsGuidSize];
  if (!store || !normalise_guid(guid, g)) return nullptr;
  for (PadProfile& p : store->profiles) {
    if (p.in_use && std::strcmp(p.guid, g) == 0) return &p;
  }
  return nullptr;
}

// Finds the pad or claims the first free slot for it. Null means no store, an unusable GUID or a
// full table, and callers must check for it; passing a null store is allowed, so they need not
// test the result of opening first.
PadProfile* pad_binds_pad_slot(PadBindsStore* store, const char* guid) {
  char g[kPadBindsGuidSize];
  if (!store || !normalise_guid(guid, g)) return nullptr;
  if (PadProfile* p = pad_binds_find_pad(store, g)) return p;
  for (PadProfile& p : store->profiles) {
    if (p.in_use) continue;
    std::memset(&p, 0, sizeof(p));
    p.in_use = 1;
    p.deadzone = clamp_percent(store->spec ? store->spec->default_deadzone : 0);
    std::memcpy(p.guid, g, sizeof(g));
    pad_binds_copy_defaults(store->spec, p.sources);
    for (int i = 0; i < kPadBindsMaxActions; ++i) {
      // Only bound entries of the general mapping replace the spec's defaults; an action unbound
      // there starts with its default source.
      if (store->mapping[i][0]) std::memcpy(p.sources[i], store->mapping[i], kPadBindsSourceSize);
    }
    return &p;
  }
  return nullptr;
}

int pad_binds_save(PadBindsStore* store) {
  if (!store || !store->spec || !store->path[0]) return 0;
  const PadBindsSpec* spec = store->spec;
  int width = spec->name_width;
  if (width <= 0) {
    // 11 is the length of "name_custom", the longest fixed key of a pad section, so the "=" signs
    // line up even when the action names are short.
    width = 11;
    for (int i = 0; i < action_count(spec); ++i) {
      int len = static_cast<int>(std::strlen(action_name(spec, i)));
      if (len > width) width = len;
    }
  }

  std::string old;
  // Read again at each save and not kept from the open, so edits made meanwhile to foreign
  // sections or leading comments are carried over.
  ReadResult r = read_text(store->path, &old);
  if (r == ReadResult::kRefused) {
    std::fprintf(stderr, "[pad_binds] not saving %s: it exists but cannot be read\n", store->path);
    return 0;
  }

  std::string out;
  bool kept_any = false;
  bool keep = true;  // lines before the first header belong to nobody's section
  for_each_line(old, [&](std::string_view raw) {
    std::string_view line = raw;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines are dropped because the sections below add their own; keeping them would make
    // the file grow with each save.
    if (trim(line).empty()) return;
    std::string_view lead = line;
    while (!lead.empty() && (lead.front() == ' ' || lead.front() == '\t')) lead.remove_prefix(1);
    // A header switches copying on or off for all lines up to the next header, so comments inside
    // our own sections go with them.
    if (!lead.empty() && lead.front() == '[') keep = !is_own_section(section_name(lead));
    if (!keep) return;
    out.append(line);
    out.push_back('\n');
    kept_any = true;
  });
  // The header text is written only when nothing was kept. After the first save its comments are
  // part of the kept lines, and adding it again would repeat them.
  if (!kept_any && spec->header_text) out.append(spec->header_text);

  bool any_named = false;
  for (const PadProfile& p : store->profiles) any_named = any_named || (p.in_use && p.name[0]);
  if (any_named) {
    out.append("[gamepads]\n");
    for (const PadProfile& p : store->profiles) {
      if (!p.in_use || !p.name[0]) continue;
      out.append(p.guid).append(" = ").append(p.name).push_back('\n');
    }
    out.push_back('\n');
  }
  out.append("[mapping]\n");
  append_sources(&out, spec, width, store->mapping);
  out.push_back('\n');
  for (const PadProfile& p : store->profiles) {
    if (!p.in_use) continue;
    // Every pad in use gets a section, named or not, while the [gamepads] list above holds only
    // the named ones.
    out.append("[mapping.").append(p.guid).append("]\n");
    append_setting(&out, "deadzone", width, std::to_string(clamp_percent(p.deadzone)));
    append_setting(&out, "name_custom", width, p.custom_name ? "1" : "0");
    append_sources(&out, spec, width, p.sources);
    out.push_back('\n');
  }

  if (!file_write_atomic(store->path, out.data(), out.size())) {
    // errno must be looked at straight after the failed write, before another call can change it.
    if (!atomic_file_error_told(errno))
      std::fprintf(stderr, "[pad_binds] cannot write %s; the change is kept in memory only\n", atomic_file_failure());
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------- operations ----

void pad_binds_remember_pad(const PadBindsSpec* spec, const char* path, const char* guid,
                            const char* name, int deadzone) {
  if (!guid || !*guid) return;
  PadBindsStore* s = pad_binds_open(spec, path);
  PadProfile* p = pad_binds_pad_slot(s, guid);
  if (!p) return;
  bool usable = name && *name && std::strcmp(name, "Gamepad") != 0;
  // The generic name "Gamepad" never replaces anything, and a name the user chose stays. A
  // reported name is still taken if the custom flag is set but the name is empty.
  if (usable && (!p->custom_name || !p->name[0])) set_name(p, name);
  // A negative deadzone means no opinion and keeps the stored value, unlike in
  // pad_binds_store_pad, where it selects the spec's default.
  if (deadzone >= 0) p->deadzone = clamp_percent(deadzone);
  pad_binds_save(s);
}

void pad_binds_store_pad(const PadBindsSpec* spec, const char* path, const char* guid,
                         const char* name, int custom, int deadzone) {
  if (!guid || !*guid) return;
  PadBindsStore* s = pad_binds_open(spec, path);
  PadProfile* p = pad_binds_pad_slot(s, guid);
  if (!p) return;
  if (name && *name) set_name(p, name);
  p->custom_name = custom ? 1 : 0;
  p->deadzone = clamp_percent(deadzone < 0 ? spec->default_deadzone : deadzone);
  pad_binds_save(s);
}

void pad_binds_rename_pad(const PadBindsSpec* spec, const char* path, const char* guid,
                          const char* name) {
  if (!guid || !*guid || !name || !*name) return;
  PadBindsStore* s = pad_binds_open(spec, path);
  PadProfile* p = pad_binds_pad_slot(s, guid);
  if (!p) return;
  set_name(p, name);
  // The flag makes pad_binds_remember_pad leave this name alone when the pad next reports its own.
  p->custom_name = 1;
  pad_binds_save(s);
}

void pad_binds_forget_pad(const PadBindsSpec* spec, const char* path, const char* guid) {
  if (!guid || !*guid) return;
  PadBindsStore* s = pad_binds_open(spec, path);
  // Looks the pad up without creating it. Zeroing the profile clears in_use, which frees the slot
  // for another pad and leaves its section out of the save.
  PadProfile* p = pad_binds_find_pad(s, guid);
  if (p) std::memset(p, 0, sizeof(*p));
  if (s) pad_binds_save(s);
}

// Binds one action of one pad, creating the pad if needed. Kind 1 with index 0 stores "a"; kind 2
// with index 0 and direction -1 stores "leftx-". Any other kind stores an empty source, which
// unbinds the action.
void pad_binds_set_source(const PadBindsSpec* spec, const char* path, const char* guid, int action,
                          int kind, int index, int direction) {
  if (!guid || !*guid || action < 0 || action >= action_count(spec)) return;
  PadBindsStore* s = pad_binds_open(spec, path);
  PadProfile* p = pad_binds_pad_slot(s, guid);
  if (!p) return;
  char src[kPadBindsSourceSize] = "";
  if (kind == 1) {
    // Range-checked before the cast: SDL's enums cover only its own values.
    const char* n = (index >= 0 && index < SDL_CONTROLLER_BUTTON_MAX)
                        ? SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(index))
                        : nullptr;
    str_copy_bounded(src, n, kPadBindsSourceSize);
  } else if (kind == 2) {
    const char* n = (index >= 0 && index < SDL_CONTROLLER_AXIS_MAX)
                        ? SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(index))
                        : nullptr;
    std::snprintf(src, sizeof(src), "%s%c", (n && *n) ? n : "axis", direction < 0 ? '-' : '+');
  }
  std::memcpy(p->sources[action], src, sizeof(src));
  pad_binds_save(s);
}

void pad_binds_reset_pad(const PadBindsSpec* spec, const char* path, const char* guid) {
  if (!guid || !*guid) return;
  PadBindsStore* s = pad_binds_open(spec, path);
  PadProfile* p = pad_binds_pad_slot(s, guid);
  if (!p) return;
  // Goes back to the spec's defaults and not to the general mapping; the pad's name, custom flag
  // and deadzone stay.
  pad_binds_copy_defaults(spec, p->sources);
  pad_binds_save(s);
}

void pad_binds_label(const PadBindsSpec* spec, const char* path, const char* guid, int action,
                     char* out, int capacity) {
  if (!out || capacity <= 0) return;
  out[0] = '\0';
  PadBindsStore* s = pad_binds_open(spec, path);
  if (!s) return;
  // The first non-empty source wins: the pad's, then the general mapping's, then the spec's
  // default. The text stays "(unbound)" when all three are empty or the action is out of range.
  const char* text = "(unbound)";
  if (action >= 0 && action < action_count(spec)) {
    const PadProfile* p = pad_binds_find_pad(s, guid);
    if (p && p->sources[action][0]) {
      text = p->sources[action];
    } else if (s->mapping[action][0]) {
      text = s->mapping[action];
    } else if (*default_source(spec, action)) {
      text = default_source(spec, action);
    }
  }
  str_copy_bounded(out, text, capacity);
}

int pad_binds_pad_count(const PadBindsSpec* spec, const char* path) {
  PadBindsStore* s = pad_binds_open(spec, path);
  if (!s) return 0;
  int n = 0;
  for (const PadProfile& p : s->profiles) n += p.in_use ? 1 : 0;
  return n;
}

int pad_binds_pad_at(const PadBindsSpec* spec, const char* path, int index, char* guid_out,
                     int guid_capacity, char* name_out, int name_capacity) {
  PadBindsStore* s = pad_binds_open(spec, path);
  if (!s || index < 0) return 0;
  int seen = 0;
  for (const PadProfile& p : s->profiles) {
    if (!p.in_use) continue;
    // The index counts only slots in use, matching pad_binds_pad_count, so valid values run from 0
    // to count - 1. Forgetting a pad shifts the index of those after it.
    if (seen++ != index) continue;
    if (guid_out && guid_capacity > 0) str_copy_bounded(guid_out, p.guid, guid_capacity);
    if (name_out && name_capacity > 0) {
      if (p.name[0] && std::strcmp(p.name, "Gamepad") != 0) {
        str_copy_bounded(name_out, p.name, name_capacity);
      } else {
        size_t len = std::strlen(p.guid);
        char text[64];
        // A pad without a usable name is shown by the last eight characters of its GUID, which
        // needs a GUID at least that long. The escaped bytes are the UTF-8 form of an ellipsis.
        if (len >= 8) {
          std::snprintf(text, sizeof(text), "Controller \xE2\x80\xA6%s", p.guid + len - 8);
        } else {
          std::snprintf(text, sizeof(text), "Controller");
        }
        str_copy_bounded(name_out, text, name_capacity);
      }
    }
    return 1;
  }
  return 0;
}

void pad_binds_pad_name(const PadBindsSpec* spec, const char* path, const char* guid, char* out,
                        int capacity) {
  if (!out || capacity <= 0) return;
  out[0] = '\0';
  // A failed open gives a null store, which the lookup passes on as null, so out stays empty just
  // as for an unknown pad.
  const PadProfile* p = pad_binds_find_pad(pad_binds_open(spec, path), guid);
  if (p) str_copy_bounded(out, p->name, capacity);
}

int pad_binds_has_custom_name(const PadBindsSpec* spec, const char* path, const char* guid) {
  const PadProfile* p = pad_binds_find_pad(pad_binds_open(spec, path), guid);
  return p && p->custom_name ? 1 : 0;
}

int pad_binds_deadzone(const PadBindsSpec* spec, const char* path, const char* guid) {
  PadBindsStore* s = pad_binds_open(spec, path);
  const PadProfile* p = pad_binds_find_pad(s, guid);
  if (p) return clamp_percent(p->deadzone);
  // An unknown pad reports the spec's default without being added to the store.
  return spec ? spec->default_deadzone : 0;
}

void path_sibling(const char* path, const char* file_name, char* out, int capacity) {
  if (!out || capacity <= 0) return;
  out[0] = '\0';
  if (!file_name || !*file_name) return;
  std::string result;
  if (path) {
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    // Both pointers lie in the same string, so the greater one is the last separator. "cfg/a.cfg"
    // with "input.ini" gives "cfg/input.ini"; a path without a separator gives the bare file name.
    const char* sep = (slash && back) ? (slash > back ? slash : back) : (slash ? slash : back);
    if (sep) result.assign(path, static_cast<size_t>(sep - path + 1));
  }
  result.append(file_name);
  str_copy_bounded(out, result.c_str(), capacity);
}
