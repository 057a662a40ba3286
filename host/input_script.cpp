#include "host/input_script.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chips/audio_wav.h"
#include "core/m68k_state.h"
#include "host/crash_report.h"
#include "platform/file_read.h"

namespace {

constexpr int kPlayers = 4;
constexpr int kButtons = 8;
// fgets reads a longer line in pieces of this many characters.
constexpr int kLinePiece = 255;
constexpr size_t kKeywordMax = 63;

enum PendingKind { kPendScreenshot = 0, kPendSave, kPendLoad, kPendRamDump, kPendVramDump, kPendKinds };

struct ScriptState {
  InputScriptDirective table[kInputScriptMaxDirectives];
  int count;
  int loaded;
  int pc;
  uint64_t wait_until;
  int current_player;
  uint8_t uses[kPlayers];
  uint8_t held[kPlayers];
  uint64_t deadline[kPlayers][kButtons];  // frame at which a PRESS ends, 0 = none
  char pending[kPendKinds][kInputScriptPathMax];
  uint8_t has_pending[kPendKinds];
  int exit_flag;
  int exit_code;
};
ScriptState g_script;

struct ShutdownHook {
  InputScriptShutdownHook fn;
  void* user;
};
ShutdownHook g_hooks[kInputScriptMaxShutdownHooks];
int g_hook_count;

struct ButtonName {
  const char* name;
  uint8_t bit;
};
constexpr ButtonName kButtonNames[] = {{"UP", 1}, {"DOWN", 2}, {"LEFT", 4},  {"RIGHT", 8},
                                       {"B", 16}, {"C", 32},   {"A", 64},    {"START", 128}};

struct Keyword {
  const char* name;
  uint32_t op;
};
constexpr Keyword kKeywords[] = {
    {"WAIT", kScriptWait},
    {"HOLD", kScriptHold},
    {"RELEASE", kScriptRelease},
    {"PRESS", kScriptPress},
    {"ASSERT_RAM8", kScriptAssertRam8},
    {"WAIT_RAM8", kScriptWaitRam8},
    {"ASSERT_RAM16", kScriptAssertRam16},
    {"WAIT_RAM16", kScriptWaitRam16},
    {"WRITE_RAM8", kScriptWriteRam8},
    {"WRITE_RAM16", kScriptWriteRam16},
    {"WRITE_RAM32", kScriptWriteRam32},
    {"SCREENSHOT", kScriptScreenshot},
    {"SAVE_STATE", kScriptSaveState},
    {"LOAD_STATE", kScriptLoadState},
    {"DUMP_RAM", kScriptDumpRam},
    {"DUMP_VRAM", kScriptDumpVram},
    {"EXIT", kScriptExit},
};

void reset_state() {
  // The table is large and is only read up to count; the rest is reset field by field.
  g_script.count = 0;
  g_script.loaded = 0;
  g_script.pc = 0;
  g_script.wait_until = 0;
  g_script.current_player = 0;
  std::memset(g_script.uses, 0, sizeof g_script.uses);
  std::memset(g_script.held, 0, sizeof g_script.held);
  std::memset(g_script.deadline, 0, sizeof g_script.deadline);
  std::memset(g_script.pending, 0, sizeof g_script.pending);
  std::memset(g_script.has_pending, 0, sizeof g_script.has_pending);
  g_script.exit_flag = 0;
  g_script.exit_code = 0;
}

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Frame counts: non-negative C numbers, clamped to 32 bits so a huge count
// waits "forever" rather than wrapping to a short one. False for a sign or
// anything that is not a number (strtoull would turn "-5" into a huge count).
bool c_number(const char* token, uint32_t* out) {
  if (!token || !std::isdigit(static_cast<unsigned char>(token[0]))) return false;
  char* end = nullptr;
  unsigned long long v = std::strtoull(token, &end, 0);
  if (*end != 0) return false;
  *out = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
  return true;
}

// Addresses and values: always hexadecimal; the directives use the low bits.
uint32_t hex_number(const char* token) { return static_cast<uint32_t>(std::strtoull(token, nullptr, 16)); }

int bit_index(uint8_t bit) {
  for (int i = 0; i < kButtons; ++i)
    if (bit == (1u << i)) return i;
  return 0;
}

// Splits the line into up to three tokens (further ones are ignored).
// Returns the token count, or -1 when the keyword is too long to be one.
int tokenize(char* text, char* tokens[3]) {
  int n = 0;
  char* p = text;
  while (*p && n < 3) {
    while (*p && is_blank(*p)) ++p;
    if (!*p) break;
    tokens[n++] = p;
    while (*p && !is_blank(*p)) ++p;
    if (*p) *p++ = 0;
  }
  if (n > 0 && std::strlen(tokens[0]) > kKeywordMax) return -1;
  return n;
}

// Parses one non-blank line (comment and trailing blanks already removed).
// PLAYER changes the current player and yields no directive (*emit = 0).
bool parse_line(char* text, int line, InputScriptDirective* d, bool* emit) {
  *emit = false;
  char* tokens[3] = {nullptr, nullptr, nullptr};
  const int n = tokenize(text, tokens);
  if (n < 1) return false;
  const char* keyword = tokens[0];

  if (strcasecmp(keyword, "PLAYER") == 0) {
    if (n != 2) return false;
    const char* p = tokens[1];
    if (p[0] < '1' || p[0] > '4' || p[1] != 0) return false;
    g_script.current_player = p[0] - '1';
    g_script.uses[g_script.current_player] = 1;
    return true;
  }

  const Keyword* kw = nullptr;
  for (const Keyword& k : kKeywords)
    if (strcasecmp(keyword, k.name) == 0) kw = &k;
  if (!kw) return false;

  std::memset(d, 0, sizeof *d);
  d->op = kw->op;
  d->line = static_cast<uint32_t>(line);
  const int player = g_script.current_player;

  switch (kw->op) {
    case kScriptWait:
      if (n < 2 || !c_number(tokens[1], &d->a)) return false;
      break;
    case kScriptHold:
      if (n < 2 || !input_script_parse_button(tokens[1], &d->buttons)) return false;
      d->a = static_cast<uint32_t>(player);
      g_script.uses[player] = 1;
      break;
    case kScriptRelease:
      if (n >= 2) {
        if (!input_script_parse_button(tokens[1], &d->buttons)) return false;
      } else {
        d->buttons = 255;
      }
      d->a = static_cast<uint32_t>(player);
      break;
    case kScriptPress:
      if (n < 3 || !input_script_parse_button(tokens[1], &d->buttons)) return false;
      if (!c_number(tokens[2], &d->b)) return false;
      d->a = static_cast<uint32_t>(player);
      g_script.uses[player] = 1;
      break;
    case kScriptAssertRam8:
    case kScriptWaitRam8:
    case kScriptAssertRam16:
    case kScriptWaitRam16:
    case kScriptWriteRam8:
    case kScriptWriteRam16:
    case kScriptWriteRam32:
      if (n < 3) return false;
      d->a = hex_number(tokens[1]) & 0xFFFFFFu;
      d->b = hex_number(tokens[2]);
      break;
    case kScriptScreenshot:
      std::snprintf(d->path, sizeof d->path, "%s", n >= 2 ? tokens[1] : "screenshot.png");
      break;
    case kScriptSaveState:
    case kScriptLoadState:
    case kScriptDumpRam:
    case kScriptDumpVram:
      if (n < 2) return false;
      std::snprintf(d->path, sizeof d->path, "%s", tokens[1]);
      break;
    case kScriptExit:
      if (n >= 2) {
        // A process exit code is one byte: 256 would read as success.
        unsigned long long code = std::strtoull(tokens[1], nullptr, 0);
        if (code > 255) return false;
        d->a = static_cast<uint32_t>(code);
      }
      break;
    default:
      return false;
  }
  *emit = true;
  return true;
}

void request(PendingKind kind, const char* keyword, const char* path, uint64_t frame) {
  std::snprintf(g_script.pending[kind], kInputScriptPathMax, "%s", path);
  g_script.has_pending[kind] = 1;
  std::fprintf(stderr, "[input_script] %s requested at frame %llu (path=%s)\n", keyword,
               static_cast<unsigned long long>(frame), path);
}

int take(PendingKind kind, char* buffer, size_t size) {
  if (!g_script.has_pending[kind]) return 0;
  if (buffer && size > 0) std::snprintf(buffer, size, "%s", g_script.pending[kind]);
  g_script.has_pending[kind] = 0;
  g_script.pending[kind][0] = 0;
  return 1;
}

[[noreturn]] void assert_failed(const InputScriptDirective& d, bool wide, uint32_t expected, uint32_t got,
                                uint64_t frame) {
  char reason[160];
  if (wide)
    std::snprintf(reason, sizeof reason, "input_script line %u: ASSERT_RAM16 $%06X expected $%04X got $%04X", d.line,
                  d.a, expected, got);
  else
    std::snprintf(reason, sizeof reason, "input_script line %u: ASSERT_RAM8 $%06X expected $%02X got $%02X", d.line,
                  d.a, expected, got);
  crash_report(reason, &g_cpu, d.a, 0, frame);
  input_script_end_process(3);
}

}  // namespace

int input_script_parse_button(const char* name, uint8_t* bit) {
  if (!name) return 0;
  for (const ButtonName& b : kButtonNames) {
    if (strcasecmp(name, b.name) == 0) {
      if (bit) *bit = b.bit;
      return 1;
    }
  }
  return 0;
}

int input_script_load(const char* path) {
  if (!path) return 0;
  reset_state();
  FILE* f = file_open_read(path, 64u << 20, "input script", 0);
  if (!f) return 0;
  char buffer[kLinePiece + 1];
  int line = 0;
  bool ok = true;
  while (std::fgets(buffer, sizeof buffer, f)) {
    ++line;
    if (char* hash = std::strchr(buffer, '#')) *hash = 0;
    size_t length = std::strlen(buffer);
    while (length > 0 && is_blank(buffer[length - 1])) buffer[--length] = 0;
    char* text = buffer;
    while (*text && is_blank(*text)) ++text;
    if (!*text) continue;
    if (g_script.count >= kInputScriptMaxDirectives) {
      std::fprintf(stderr, "input_script: too many directives (>%d)\n", kInputScriptMaxDirectives);
      ok = false;
      break;
    }
    char shown[kLinePiece + 1];
    std::snprintf(shown, sizeof shown, "%s", text);
    bool emit = false;
    if (!parse_line(text, line, &g_script.table[g_script.count], &emit)) {
      std::fprintf(stderr, "input_script: parse error at line %d: %s\n", line, shown);
      ok = false;
      break;
    }
    if (emit) ++g_script.count;
  }
  std::fclose(f);
  if (!ok) {
    reset_state();
    return 0;
  }
  g_script.loaded = 1;
  std::fprintf(stderr, "input_script: loaded %d directives from %s\n", g_script.count, path);
  return 1;
}

void input_script_unload() { reset_state(); }

void input_script_run_frame(uint64_t frame, InputScriptRead8 read8, InputScriptRead16 read16,
                            InputScriptWrite8 write8, InputScriptWrite16 write16, InputScriptWrite32 write32) {
  if (!g_script.loaded) return;

  for (int p = 0; p < kPlayers; ++p) {
    for (int b = 0; b < kButtons; ++b) {
      uint64_t& d = g_script.deadline[p][b];
      if (d != 0 && d <= frame) {
        d = 0;
        g_script.held[p] &= static_cast<uint8_t>(~(1u << b));
      }
    }
  }
  if (frame < g_script.wait_until) return;

  while (g_script.pc < g_script.count) {
    const InputScriptDirective& d = g_script.table[g_script.pc];
    const int player = static_cast<int>(d.a & 3);
    switch (d.op) {
      case kScriptWait:
        ++g_script.pc;
        g_script.wait_until = frame + d.a;
        if (frame < g_script.wait_until) return;
        break;
      case kScriptHold:
        g_script.held[player] |= d.buttons;
        g_script.deadline[player][bit_index(d.buttons)] = 0;
        ++g_script.pc;
        break;
      case kScriptRelease:
        g_script.held[player] &= static_cast<uint8_t>(~d.buttons);
        for (int b = 0; b < kButtons; ++b)
          if (d.buttons & (1u << b)) g_script.deadline[player][b] = 0;
        ++g_script.pc;
        break;
      case kScriptPress:
        if (d.b != 0) {
          g_script.held[player] |= d.buttons;
          g_script.deadline[player][bit_index(d.buttons)] = frame + d.b;
        } else {
          g_script.held[player] &= static_cast<uint8_t>(~d.buttons);
          g_script.deadline[player][bit_index(d.buttons)] = 0;
        }
        ++g_script.pc;
        break;
      case kScriptAssertRam8: {
        const uint32_t got = read8 ? read8(d.a) : 0;
        if (got != (d.b & 0xFF)) assert_failed(d, false, d.b & 0xFF, got, frame);
        ++g_script.pc;
        break;
      }
      case kScriptAssertRam16: {
        const uint32_t got = read16 ? read16(d.a) : 0;
        if (got != (d.b & 0xFFFF)) assert_failed(d, true, d.b & 0xFFFF, got, frame);
        ++g_script.pc;
        break;
      }
      case kScriptWaitRam8:
        if ((read8 ? read8(d.a) : 0) != (d.b & 0xFF)) return;
        ++g_script.pc;
        break;
      case kScriptWaitRam16:
        if ((read16 ? read16(d.a) : 0) != (d.b & 0xFFFF)) return;
        ++g_script.pc;
        break;
      case kScriptWriteRam8:
        if (write8) write8(d.a, static_cast<uint8_t>(d.b));
        std::fprintf(stderr, "[input_script] WRITE_RAM8 at frame %llu ($%06X=$%02X)\n",
                     static_cast<unsigned long long>(frame), d.a, d.b & 0xFF);
        ++g_script.pc;
        break;
      case kScriptWriteRam16:
        if (write16) write16(d.a, static_cast<uint16_t>(d.b));
        std::fprintf(stderr, "[input_script] WRITE_RAM16 at frame %llu ($%06X=$%04X)\n",
                     static_cast<unsigned long long>(frame), d.a, d.b & 0xFFFF);
        ++g_script.pc;
        break;
      case kScriptWriteRam32:
        if (write32) write32(d.a, d.b);
        std::fprintf(stderr, "[input_script] WRITE_RAM32 at frame %llu ($%06X=$%08X)\n",
                     static_cast<unsigned long long>(frame), d.a, d.b);
        ++g_script.pc;
        break;
      case kScriptScreenshot:
        request(kPendScreenshot, "SCREENSHOT", d.path, frame);
        ++g_script.pc;
        break;
      case kScriptSaveState:
        request(kPendSave, "SAVE_STATE", d.path, frame);
        ++g_script.pc;
        break;
      case kScriptLoadState:
        request(kPendLoad, "LOAD_STATE", d.path, frame);
        ++g_script.pc;
        break;
      case kScriptDumpRam:
        request(kPendRamDump, "DUMP_RAM", d.path, frame);
        ++g_script.pc;
        break;
      case kScriptDumpVram:
        request(kPendVramDump, "DUMP_VRAM", d.path, frame);
        ++g_script.pc;
        break;
      case kScriptExit:
        g_script.exit_flag = 1;
        g_script.exit_code = static_cast<int>(d.a);
        std::fprintf(stderr, "[input_script] EXIT %d at frame %llu\n", g_script.exit_code,
                     static_cast<unsigned long long>(frame));
        ++g_script.pc;
        return;
      default:
        ++g_script.pc;
        break;
    }
  }
}

int input_script_active() { return g_script.loaded; }

uint8_t input_script_held(int player) {
  if (!g_script.loaded || player < 0 || player >= kPlayers) return 0;
  return g_script.held[player];
}

uint8_t input_script_held_p1() { return input_script_held(0); }

int input_script_uses_player(int player) {
  if (!g_script.loaded || player < 0 || player >= kPlayers) return 0;
  return g_script.uses[player];
}

int input_script_take_save(char* buffer, size_t size) { return take(kPendSave, buffer, size); }
int input_script_take_load(char* buffer, size_t size) { return take(kPendLoad, buffer, size); }
int input_script_take_screenshot(char* buffer, size_t size) { return take(kPendScreenshot, buffer, size); }
int input_script_take_ram_dump(char* buffer, size_t size) { return take(kPendRamDump, buffer, size); }
int input_script_take_vram_dump(char* buffer, size_t size) { return take(kPendVramDump, buffer, size); }

int input_script_exit_requested() { return g_script.exit_flag; }
int input_script_exit_code() { return g_script.exit_code; }

int input_script_touches_state() {
  for (int i = 0; i < g_script.count; ++i) {
    switch (g_script.table[i].op) {
      case kScriptWriteRam8:
      case kScriptWriteRam16:
      case kScriptWriteRam32:
      case kScriptSaveState:
      case kScriptLoadState:
        return 1;
      default:
        break;
    }
  }
  return 0;
}

int input_script_directive_count() { return g_script.count; }

const InputScriptDirective* input_script_directive(int index) {
  return index >= 0 && index < g_script.count ? &g_script.table[index] : nullptr;
}

int input_script_add_shutdown_hook(InputScriptShutdownHook hook, void* user) {
  if (!hook || g_hook_count >= kInputScriptMaxShutdownHooks) return 0;
  g_hooks[g_hook_count++] = ShutdownHook{hook, user};
  return 1;
}

void input_script_clear_shutdown_hooks() { g_hook_count = 0; }

void input_script_end_process(int code) {
  // Each hook leaves the list before it runs, so a hook that ends up here
  // again cannot run twice.
  while (g_hook_count > 0) {
    const ShutdownHook h = g_hooks[--g_hook_count];
    h.fn(h.user);
  }
  audio_wav_stop();
  std::fflush(nullptr);
  // At once: static destructors would run while the game fiber and the
  // sound thread are still alive.
  std::_Exit(code);
}
