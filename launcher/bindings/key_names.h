// Keys as the binding files and the binding pages name them: the two label
// rules every back end's labels follow, and the key names of the keyboard
// files (SDL's scancode names, a few fallback words, "Mouse1".."Mouse5").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kBindLabelSize = 32;  // 31 characters + terminator
// Mouse buttons 1..5 share the key code space as 513..517.
constexpr int32_t kKeyMouseFirst = 513;
constexpr int32_t kKeyMouseLast = 517;

// "(unbound)" for 0, "Mouse1".."Mouse5" for 513..517, else SDL's scancode
// name ("(unbound)" when it has none); at most 31 characters.
void binds_key_label(int32_t code, char out[kBindLabelSize]);
// kind 1 button (SDL's button name), 2 axis (SDL's axis name or "axis", then
// "+" for sign >= 0 and "-" below); anything else "(unbound)".
void pad_source_label(int32_t kind, int32_t index, int32_t sign, char out[kBindLabelSize]);

// The fallback words behind SDL's names, compared in lower case (at most 31
// characters, whole word). with_extra adds "lalt", "ralt" and the mouse words
// ("mouse1".."mouse5", "lmb", "mmb", "rmb"). Unknown words give 0.
int32_t key_from_fallback_word(const char* word, bool with_extra);
// A value of a keyboard file: empty gives 0; else SDL's scancode of the name,
// else the fallback word's.
int32_t key_from_file_name(const char* name, bool with_extra);
// The name a keyboard file stores: "Mouse1".."Mouse5", SDL's scancode name,
// or "None" for 0 and codes without a name.
const char* key_file_name(int32_t code);

// Appends "[player<n>]", one "<name> = <key name>" line per button (names
// padded to width; order lists button indexes, null for 0..count-1) and an
// empty line.
void key_lines_append_player(std::vector<std::string>* out, int player_number, const char* const* names,
                             const int32_t* keys, const int* order, int count, int width);
