// Launcher text: the hook every label passes through, the UI language, and
// the UTF-8 scanning that finds emoji sequences and clusters in a text.
#pragma once
#include <cstddef>
#include <cstdint>

// Every user-visible label goes through this before it is drawn; null gives "".
const char* ui_text(const char* text);
// The UI language code.
const char* ui_language();

// One code point from at most `available` bytes: its length in bytes (1 to
// 4). A malformed or cut sequence gives U+FFFD with length 1. Overlong forms
// and surrogates are accepted as they are. `available` <= 0 gives 0.
int utf8_decode(const char* bytes, ptrdiff_t available, uint32_t* out);
// Writes c as UTF-8 into out (4 bytes of room), returns its length.
int utf8_encode(uint32_t c, char* out);

// Length in bytes of the emoji sequence starting at bytes, 0 when none does.
int emoji_sequence_length(const char* bytes, ptrdiff_t available);
// The next emoji cluster (sequences joined by U+200D) at or after byte
// `from`; false when none starts before the end.
bool emoji_next_cluster(const char* text, ptrdiff_t length, ptrdiff_t from, ptrdiff_t* start, ptrdiff_t* cluster_length);
