/*
 * Turns key codes and gamepad sources into label or file text, and key text from files back into
 * codes. When a code becomes text, the mouse range 513 to 517 is handled before SDL is asked,
 * because SDL's scancodes end below it. Reading goes the other way round: SDL's own names first,
 * then a small table of words. No state is kept between calls.
 */
#include "launcher/bindings/key_names.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "launcher/bindings/ini_lines.h"

namespace {

void put(char out[kBindLabelSize], const char* text) { std::snprintf(out, kBindLabelSize, "%s", text); }

struct Word {
  const char* word;
  int32_t code;
  bool extra;  // only with the extra words
};

// Codes below 513 are SDL scancodes, so "enter" and "return" both give 40. "none" gives 0, the
// same result as an unknown word.
constexpr Word kWords[] = {
    {"enter", 40, false},     {"return", 40, false}, {"tab", 43, false},    {"space", 44, false},
    {"lshift", 225, false},   {"rshift", 229, false}, {"lctrl", 224, false}, {"rctrl", 228, false},
    {"lalt", 226, true},      {"ralt", 230, true},   {"backslash", 49, false}, {"escape", 41, false},
    {"esc", 41, false},       {"backspace", 42, false}, {"none", 0, false},   {"lmb", 513, true},
    {"mmb", 514, true},       {"rmb", 515, true},
};

}  // namespace

void binds_key_label(int32_t code, char out[kBindLabelSize]) {
  if (code == 0) return put(out, "(unbound)");
  if (code >= kKeyMouseFirst && code <= kKeyMouseLast) {
    std::snprintf(out, kBindLabelSize, "Mouse%d", int(code - kKeyMouseFirst + 1));
    return;
  }
  const char* name = (code > 0 && code < SDL_NUM_SCANCODES) ? SDL_GetScancodeName(SDL_Scancode(code)) : nullptr;
  put(out, (name && *name) ? name : "(unbound)");
}

void pad_source_label(int32_t kind, int32_t index, int32_t sign, char out[kBindLabelSize]) {
  if (kind == 1) {
    const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(index));
    return put(out, (name && *name) ? name : "(unbound)");
  }
  if (kind == 2) {
    const char* name = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(index));
    std::snprintf(out, kBindLabelSize, "%s%s", (name && *name) ? name : "axis", sign >= 0 ? "+" : "-");
    return;
  }
  put(out, "(unbound)");
}

int32_t key_from_fallback_word(const char* word, bool with_extra) {
  if (!word) return 0;
  const size_t n = std::strlen(word);
  if (n == 0) return 0;
  if (n > 31) return 0;
  // "Mouse3" has six characters and ends in 3, so it gives 513 + 2 = 515.
  if (with_extra && n == 6 && str_ieq_n(word, 5, "mouse") && word[5] >= '1' && word[5] <= '5')
    return kKeyMouseFirst + (word[5] - '1');
  for (const Word& w : kWords)
    if ((with_extra || !w.extra) && str_ieq(word, w.word)) return w.code;
  return 0;
}

int32_t key_from_file_name(const char* name, bool with_extra) {
  if (!name || !*name) return 0;
  // SDL answers SDL_SCANCODE_UNKNOWN for a name it does not know, such as "enter"; only then is
  // the word table asked, which here gives 40.
  const SDL_Scancode sc = SDL_GetScancodeFromName(name);
  if (sc != SDL_SCANCODE_UNKNOWN) return int32_t(sc);
  return key_from_fallback_word(name, with_extra);
}

const char* key_file_name(int32_t code) {
  static const char* const kMouse[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};
  if (code >= kKeyMouseFirst && code <= kKeyMouseLast) return kMouse[code - kKeyMouseFirst];
  if (code <= 0 || code >= SDL_NUM_SCANCODES) return "None";
  const char* name = SDL_GetScancodeName(SDL_Scancode(code));
  return (name && *name) ? name : "None";
}

void key_lines_append_player(std::vector<std::string>* out, int player_number, const char* const* names,
                             const int32_t* keys, const int* order, int count, int width) {
  char line[160];
  std::snprintf(line, sizeof line, "[player%d]", player_number);
  out->emplace_back(line);
  for (int i = 0; i < count; ++i) {
    // One index picks both the name and the key, so both arrays stay in button order whatever
    // sequence order asks for. With width 7 the name "a" gets six blanks before " = ".
    const int b = order ? order[i] : i;
    std::snprintf(line, sizeof line, "%-*s = %s", width, names[b], key_file_name(keys[b]));
    out->emplace_back(line);
  }
  out->emplace_back();
}
