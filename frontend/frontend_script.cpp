// Frontend scripts: parsing, validation and the per-tick clock. See the
// header for the file format and for what the frontend must do with each
// effect.
#include "frontend/frontend_script.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <SDL.h>

#include "frontend/runtime_prefs.h"
#include "platform/file_read.h"

namespace {

// The one script behind frontend_script_load and frontend_script_run_due; the other functions work
// on whichever script they are given.
FrontendScript g_script;
// The environment is read once, so a reload opens the same path again even if the variable has
// changed since.
bool g_env_read = false;
std::string g_env_value;

// A carriage return counts as blank, so files with CRLF line ends parse the same. The newline is
// absent because the caller has already split the lines.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Decimal digits only; no sign, no overflow.
bool parse_u64(const std::string& s, uint64_t* out) {
  // UINT64_MAX has 20 digits, so a longer word is refused even if it only has leading zeros.
  if (s.empty() || s.size() > 20) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    const uint64_t d = uint64_t(c - '0');
    // Tested before multiplying, as the product itself could wrap. With v = 1844674407370955161 a
    // next digit 5 gives exactly UINT64_MAX and passes, while 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  *out = v;
  return true;
}

// Optional sign, then decimal digits, within int32.
bool parse_i32(const std::string& s, int32_t* out) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // At most ten digits stay far below the int64 limit, so the loop needs no overflow test and the
  // range is checked once at the end.
  if (i == s.size() || s.size() - i > 10) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  // The sign goes on before the range check, so -2147483648 is accepted and 2147483648 is not.
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *out = int32_t(v);
  return true;
}

// SDL's scancode of a key name; '_' stands for a space, since a name is one
// field of its line ("Keypad_Enter" for SDL's "Keypad Enter").
int scancode_named(const std::string& name) {
  if (name.empty()) return SDL_SCANCODE_UNKNOWN;
  // The name is tried as written first; the spaced form is used only when SDL does not know it and
  // it has an underscore.
  const int sc = int(SDL_GetScancodeFromName(name.c_str()));
  if (sc != SDL_SCANCODE_UNKNOWN || name.find('_') == std::string::npos) return sc;
  std::string spaced = name;
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  return int(SDL_GetScancodeFromName(spaced.c_str()));
}

bool is_absolute(const std::string& p) {
  if (!p.empty() && (p[0] == '/' || p[0] == '\\')) return true;
  // Drive-letter form, so a script written for another system isn't joined
  // onto the base folder.
  return p.size() >= 2 && p[1] == ':' &&
         ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// A component ".." anywhere would let a relative path climb out of the
// folder it is resolved against.
bool has_parent_component(const std::string& p) {
  size_t start = 0;
  // The test is <= so that an empty last component ends the loop normally. In "a/.." the second
  // round compares the two characters from index 2 and matches, while "a..b" is one component of
  // four characters and does not.
  while (start <= p.size()) {
    size_t end = p.find_first_of("/\\", start);
    if (end == std::string::npos) end = p.size();
    if (end - start == 2 && p.compare(start, 2, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string base_folder(const char* base_dir) {
  std::string base;
  if (base_dir && base_dir[0]) {
    base = base_dir;
  } else {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return std::string();  // stays relative: opened against the working directory anyway
    base = cwd.string();
  }
  // The result is either empty or ends in a separator, so callers can append a relative path
  // directly.
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
  return base;
}

// Gathers messages for a caller that may have passed no list. add stops one short of the limit,
// which leaves room for the line finish writes about the hidden ones.
struct Diagnostics {
  std::vector<FrontendScriptDiagnostic>* out;
  size_t suppressed;
  void add(int line, std::string message) {
    if (!out) return;
    if (out->size() < kFrontendScriptMaxDiagnostics - 1) {
      out->push_back({line, std::move(message)});
    } else {
      ++suppressed;
    }
  }
  // Refusals of the whole file are always kept, after the count of hidden ones.
  void refuse(int line, std::string message) {
    finish();
    suppressed = 0;
    if (out) out->push_back({line, std::move(message)});
  }
  void finish() {
    if (out && suppressed) {
      out->push_back({0, std::to_string(suppressed) + " more messages not shown"});
    }
  }
};

std::string shown(const std::string& s) {
  // Long or binary words are cut so one message stays one readable line.
  std::string q = "\"";
  const size_t n = std::min<size_t>(s.size(), 40);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
    q += (c < 0x20 || c == 0x7F) ? '?' : char(c);
  }
  if (s.size() > n) q += "...";
  return q + "\"";
}

// "x,y": two 32-bit whole numbers.
bool parse_point(const std::string& s, int32_t* x, int32_t* y) {
  // Splits at the first comma, so "10,20,30" fails on "20,30". On failure x may already be
  // written, so the caller must drop the command.
  const size_t comma = s.find(',');
  if (comma == std::string::npos) return false;
  return parse_i32(s.substr(0, comma), x) && parse_i32(s.substr(comma + 1), y);
}

// Parses one line that is neither blank nor a comment. Returns 1 and fills
// *cmd when the line gives a command; a key line also fills *release with
// the command that lets the key go (kind left 0 otherwise).
int parse_line(const char* p, size_t n, int line, const std::string& base, FrontendScriptCommand* cmd,
               FrontendScriptCommand* release, Diagnostics* diag) {
  // n counts the whole line, with its leading blanks and any carriage return.
  if (n > kFrontendScriptMaxLine) {
    diag->add(line, "line longer than " + std::to_string(kFrontendScriptMaxLine) + " characters (skipped)");
    return 0;
  }
  // Names and paths are later passed on as C strings, which would end early at a NUL.
  if (std::memchr(p, '\0', n)) {
    diag->add(line, "line holds a NUL byte (skipped)");
    return 0;
  }
  std::vector<std::string> fields;
  size_t i = 0;
  while (i < n) {
    while (i < n && is_blank(p[i])) ++i;
    if (i == n) break;
    const size_t start = i;
    while (i < n && !is_blank(p[i])) ++i;
    // Checked before adding, so a fifth word of any kind drops the line. A # opens a comment only
    // at the start of a line: in "5 quit # done" it is the argument, and "done" then fails as the
    // count.
    if (fields.size() == 4) {
      diag->add(line, "more than four fields (skipped)");
      return 0;
    }
    fields.emplace_back(p + start, i - start);
  }
  if (fields.empty()) return 0;
  uint64_t tick = 0;
  if (!parse_u64(fields[0], &tick)) {
    diag->add(line, "tick " + shown(fields[0]) + " is not a whole number 0.." + std::to_string(UINT64_MAX) +
                        " (skipped)");
    return 0;
  }
  if (fields.size() < 2) {
    diag->add(line, "no command after the tick (skipped)");
    return 0;
  }
  if (fields[1].size() > kFrontendScriptMaxCommandWord) {
    diag->add(line, "command word longer than " + std::to_string(kFrontendScriptMaxCommandWord) +
                        " characters (skipped)");
    return 0;
  }
  if (fields.size() >= 3 && fields[2].size() > kFrontendScriptMaxArgument) {
    diag->add(line, "argument longer than " + std::to_string(kFrontendScriptMaxArgument) +
                        " characters (skipped)");
    return 0;
  }
  // The count is a length in ticks for hold and key, and a number of presses for tap and repeat.
  // It must parse even for commands that do not use it.
  int32_t count = 1;
  if (fields.size() == 4 && !parse_i32(fields[3], &count)) {
    diag->add(line, "count " + shown(fields[3]) + " is not a 32-bit whole number (skipped)");
    return 0;
  }

  FrontendScriptCommand c{};
  c.tick = tick;
  c.line = line;
  c.word = fields[1];
  c.argument = fields.size() >= 3 ? fields[2] : std::string();
  c.count = count;
  c.action = -1;
  c.menu_target = kScriptMenuNone;
  const std::string& w = c.word;
  if (w == "press" || w == "hold") {
    c.kind = w == "press" ? kScriptCommandPress : kScriptCommandHold;
    c.action = runtime_prefs_action_from_id(c.argument);
    // Kept either way: an unknown action is reported again when its tick comes.
    if (c.argument.empty()) {
      diag->add(line, w + " without an action name");
    } else if (c.action < 0) {
      diag->add(line, "unknown action " + shown(c.argument));
    }
  } else if (w == "menu") {
    // Any other argument leaves kScriptMenuNone without a message here.
    c.kind = kScriptCommandMenu;
    if (c.argument == "main") c.menu_target = kScriptMenuMain;
    else if (c.argument == "settings") c.menu_target = kScriptMenuSettings;
    else if (c.argument == "shaders") c.menu_target = kScriptMenuShaders;
  } else if (w == "preset") {
    c.kind = kScriptCommandPreset;
    if (c.argument.empty()) {
      // Without this check a forgotten argument would silently switch shaders off.
      diag->add(line, "preset needs a preset reference or off (skipped)");
      return 0;
    }
    // "off" travels on as an empty text.
    c.text = c.argument == "off" ? std::string() : c.argument;
  } else if (w == "shot") {
    c.kind = kScriptCommandShot;
    if (c.argument.empty()) {
      diag->add(line, "shot needs a file path (skipped)");
      return 0;
    }
    if (is_absolute(c.argument)) {
      c.text = c.argument;
    } else {
      if (has_parent_component(c.argument)) {
        diag->add(line, "shot path " + shown(c.argument) + " leaves the working directory (skipped)");
        return 0;
      }
      // With the base "/tmp/run/" the argument "a.png" becomes "/tmp/run/a.png".
      c.text = base + c.argument;
    }
  } else if (w == "quit") {
    c.kind = kScriptCommandQuit;
  } else if (w == "key") {
    c.kind = kScriptCommandKeyDown;
    c.key = scancode_named(c.argument);
    if (c.key == SDL_SCANCODE_UNKNOWN) {
      diag->add(line, "unknown key " + shown(c.argument) + " (skipped)");
      return 0;
    }
    // A count below 1 is raised to 1, so the release normally falls on a later tick: "100 key
    // Space 5" goes down at tick 100 and up at 105.
    const uint64_t span = uint64_t(std::max<int32_t>(c.count, 1));
    *release = c;
    // The copy keeps the key, argument and source line; the new word is what the log prints when
    // the release runs.
    release->kind = kScriptCommandKeyUp;
    release->word = "key_up";
    // Clamped rather than wrapped, since a wrapped tick would sort the release ahead of its own
    // press.
    release->tick = tick > UINT64_MAX - span ? UINT64_MAX : tick + span;
  } else if (w == "tap" || w == "repeat") {
    c.kind = w == "tap" ? kScriptCommandKeyTap : kScriptCommandKeyRepeat;
    c.key = scancode_named(c.argument);
    if (c.key == SDL_SCANCODE_UNKNOWN) {
      diag->add(line, "unknown key " + shown(c.argument) + " (skipped)");
      return 0;
    }
    // Unlike the count of key, one out of range is not clamped here; the line is dropped.
    if (c.count < 1 || c.count > kFrontendScriptMaxTaps) {
      diag->add(line, w + " count " + std::to_string(c.count) + " is not 1.." +
                          std::to_string(kFrontendScriptMaxTaps) + " (skipped)");
      return 0;
    }
  } else if (w == "pointer") {
    c.kind = kScriptCommandPointer;
    if (!parse_point(c.argument, &c.x, &c.y)) {
      diag->add(line, "pointer needs x,y in whole numbers (skipped)");
      return 0;
    }
  } else {
    // The command is kept, so it is still logged and counted at its tick, but it forces no action
    // and yields no effect.
    c.kind = kScriptCommandUnknown;
    diag->add(line, "unknown command " + shown(w) + " (ignored)");
  }
  *cmd = std::move(c);
  return 1;
}

// The kinds the frontend must carry out itself. Press and hold are missing because
// frontend_script_step handles them through the forced flags. A new kind left out here would be
// passed over by frontend_script_next_effect.
bool is_effect(int kind) {
  return kind == kScriptCommandMenu || kind == kScriptCommandPreset || kind == kScriptCommandShot ||
         kind == kScriptCommandQuit || kind == kScriptCommandKeyDown || kind == kScriptCommandKeyUp ||
         kind == kScriptCommandPointer || kind == kScriptCommandKeyTap || kind == kScriptCommandKeyRepeat;
}

void log_diagnostics(const char* label, const std::vector<FrontendScriptDiagnostic>& diags) {
  for (const FrontendScriptDiagnostic& d : diags) {
    if (d.line > 0) {
      std::fprintf(stderr, "[frontend] script %s line %d: %s\n", label, d.line, d.message.c_str());
    } else {
      std::fprintf(stderr, "[frontend] script %s: %s\n", label, d.message.c_str());
    }
  }
}

}  // namespace

void frontend_script_clear(FrontendScript* script) {
  if (!script) return;
  script->commands.clear();
  script->next = 0;
  script->tick = 0;
  for (int a = 0; a < kShortcutActionCount; ++a) {
    script->forced[a] = false;
    script->release_tick[a] = 0;
  }
  script->effect_first = script->effect_end = script->effect_cursor = 0;
}

// Returns 0 only for a null script or a refusal of the whole file; skipped lines still give 1.
// Commands gather in a local list and move into the script at the end, so a refused file leaves
// the script empty rather than half filled.
int frontend_script_parse(const char* text, size_t length, const char* base_dir, FrontendScript* script,
                          std::vector<FrontendScriptDiagnostic>* diagnostics) {
  if (!script) return 0;
  frontend_script_clear(script);
  Diagnostics diag{diagnostics, 0};
  if (diagnostics) diagnostics->clear();
  if (!text && length) length = 0;
  if (length > kFrontendScriptMaxBytes) {
    diag.refuse(0, "file larger than " + std::to_string(kFrontendScriptMaxBytes) + " bytes (script refused)");
    return 0;
  }
  const std::string base = base_folder(base_dir);
  std::vector<FrontendScriptCommand> commands;
  size_t pos = 0;
  int line = 0;
  while (pos < length) {
    // Counted before blank lines and comments are skipped, so messages give the line number an
    // editor shows.
    ++line;
    const char* nl = static_cast<const char*>(std::memchr(text + pos, '\n', length - pos));
    const size_t end = nl ? size_t(nl - text) : length;
    const char* p = text + pos;
    size_t n = end - pos;
    // Steps over the newline. For a last line without one this passes length and ends the loop.
    pos = end + 1;
    size_t first = 0;
    while (first < n && is_blank(p[first])) ++first;
    if (first == n || p[first] == '#') continue;
    FrontendScriptCommand cmd{}, release{};
    if (!parse_line(p, n, line, base, &cmd, &release, &diag)) continue;
    // A key press and its release are added together or not at all, so no key can stay down
    // because the limit fell between them.
    const size_t adding = release.kind ? 2 : 1;
    if (commands.size() + adding > kFrontendScriptMaxCommands) {
      diag.refuse(line, "more than " + std::to_string(kFrontendScriptMaxCommands) + " commands (script refused)");
      return 0;
    }
    commands.push_back(std::move(cmd));
    if (release.kind) commands.push_back(std::move(release));
  }
  // Commands due on the same tick must keep their file order. With "10 key A 5" followed by "15
  // key A", the release at 15 stays ahead of the second press at 15.
  std::stable_sort(commands.begin(), commands.end(),
                   [](const FrontendScriptCommand& a, const FrontendScriptCommand& b) { return a.tick < b.tick; });
  script->commands = std::move(commands);
  diag.finish();
  return 1;
}

// Failures to open, read or accept the file all give 0 and an empty script, and the count line is
// still printed.
size_t frontend_script_load_file(FrontendScript* script, const char* path, const char* label) {
  if (!script) return 0;
  frontend_script_clear(script);
  if (!label) label = path ? path : "";
  std::vector<FrontendScriptDiagnostic> diags;
  if (path && path[0]) {
    // A FIFO, device or folder is refused at once (one line naming the
    // path), as is a file over the cap.
    std::FILE* f = file_open_read(path, kFrontendScriptMaxBytes, "frontend script");
    if (f) {
      // One byte past the limit tells an over-long file from one exactly at it.
      std::string data;
      data.resize(kFrontendScriptMaxBytes + 1);
      const size_t got = std::fread(data.data(), 1, data.size(), f);
      // Read before fclose, after which the stream may no longer be used.
      const bool failed = std::ferror(f) != 0;
      std::fclose(f);
      if (failed) {
        std::fprintf(stderr, "[frontend] script %s: read failed\n", label);
      } else {
        // Without a base folder, relative shot paths resolve against the working directory.
        frontend_script_parse(data.data(), got, nullptr, script, &diags);
        log_diagnostics(label, diags);
      }
    }
  }
  std::fprintf(stderr, "[frontend] %zu script commands from %s\n", script->commands.size(), label);
  return script->commands.size();
}

size_t frontend_script_load() {
  if (!g_env_read) {
    const char* v = std::getenv("TRALVEN_FRONTEND_SCRIPT");
    g_env_value = v ? v : "";
    g_env_read = true;
  }
  // Cleared before the test, so the clock and any forced actions start afresh even when no script
  // is named.
  frontend_script_clear(&g_script);
  if (g_env_value.empty()) return 0;
  return frontend_script_load_file(&g_script, g_env_value.c_str(), g_env_value.c_str());
}

FrontendScript* frontend_script() { return &g_script; }

// One tick of the script: the clock moves, expired actions are let go, and due commands run.
// Presses and holds take effect here; the rest are only marked as a range for
// frontend_script_next_effect. The caller must fetch those effects before the next step, which
// starts a new range.
FrontendScriptStep frontend_script_step(FrontendScript* script) {
  FrontendScriptStep step{0, 0};
  if (!script) return step;
  // The clock stops at its maximum instead of wrapping. It starts at 0 and moves first, so
  // commands for ticks 0 and 1 both run in the first step.
  if (script->tick != UINT64_MAX) ++script->tick;
  const uint64_t now = script->tick;
  for (int a = 0; a < kShortcutActionCount; ++a) {
    // Releases come before new commands, so an action forced again on its release tick stays held.
    // A press at tick 10 is released at 11, and a hold of 5 at 15.
    if (script->forced[a] && script->release_tick[a] <= now) {
      script->forced[a] = false;
      step.shortcuts_changed = 1;
    }
  }
  script->effect_first = script->effect_cursor = script->next;
  // Relies on the commands being sorted by tick: the first one not yet due ends the loop.
  while (script->next < script->commands.size() && script->commands[script->next].tick <= now) {
    const FrontendScriptCommand& c = script->commands[script->next++];
    ++step.commands_run;
    std::fprintf(stderr, "[frontend] script tick %llu: %s %s\n", static_cast<unsigned long long>(now),
                 c.word.c_str(), c.argument.c_str());
    if (c.kind != kScriptCommandPress && c.kind != kScriptCommandHold) continue;
    if (c.action < 0 || c.action >= kShortcutActionCount) {
      std::fprintf(stderr, "[frontend] script: unknown action %s\n", c.argument.c_str());
      continue;
    }
    const uint64_t span = c.kind == kScriptCommandPress ? 1 : uint64_t(std::max<int32_t>(c.count, 1));
    script->forced[c.action] = true;
    // The newest command decides the release, even if that is sooner: a hold of 10 at tick 5 would
    // end at 15, but a press at tick 8 ends it at 9.
    script->release_tick[c.action] = now > UINT64_MAX - span ? UINT64_MAX : now + span;
    step.shortcuts_changed = 1;
  }
  script->effect_end = script->next;
  return step;
}

// Call repeatedly after each step until it returns 0. A null effect still uses one up.
int frontend_script_next_effect(FrontendScript* script, FrontendScriptEffect* effect) {
  if (!script) return 0;
  while (script->effect_cursor < script->effect_end && script->effect_cursor < script->commands.size()) {
    const FrontendScriptCommand& c = script->commands[script->effect_cursor++];
    if (!is_effect(c.kind)) continue;
    if (effect) {
      effect->kind = c.kind;
      effect->menu_target = c.menu_target;
      effect->key = c.key;
      effect->count = c.count;
      effect->x = c.x;
      effect->y = c.y;
      // Borrowed from the command, so it is valid only until the script is cleared or parsed
      // again.
      effect->text = c.text.c_str();
      // The tick the script has reached, which can be later than the one written on the line.
      effect->tick = script->tick;
      effect->line = c.line;
    }
    return 1;
  }
  return 0;
}

// Says only whether commands are still waiting; after the last one has run, an action may still be
// held or an effect unfetched.
int frontend_script_remaining(const FrontendScript* script) {
  return script && script->next < script->commands.size() ? 1 : 0;
}

// Points at the live flags, one per shortcut action, so the caller sees later steps without asking
// again.
const bool* frontend_script_forced(const FrontendScript* script) { return script ? script->forced : nullptr; }

// With no script loaded this only moves the clock.
FrontendScriptStep frontend_script_run_due() { return frontend_script_step(&g_script); }
