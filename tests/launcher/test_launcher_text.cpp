// UTF-8 decoding, emoji sequences and emoji clusters of launcher text.
#include <gtest/gtest.h>

// GCC 12 misreads the literal + std::string concatenations below as
// overlapping copies (a known false -Wrestrict).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <string>

#include "launcher/launcher_text.h"
#include "tests/support/utf8_text.h"

namespace {

using tvx_test::u8;

TEST(LauncherText, UiTextPassesLabelsThrough) {
  const char* label = "Settings";
  // Both sides are const char*, so this compares addresses: the label's own pointer must come
  // back, not a copy with equal text.
  EXPECT_EQ(ui_text(label), label);
  // EXPECT_STREQ tells a null pointer from an empty string, so a null label must yield a real,
  // empty string.
  EXPECT_STREQ(ui_text(nullptr), "");
  EXPECT_STREQ(ui_language(), "en");
}

// Cut or malformed input yields U+FFFD with length 1, so a caller that steps by the length still
// moves on. Overlong forms and surrogates are decoded as they stand: C0 AF gives 0x2F over 2
// bytes.
TEST(LauncherText, Utf8Decode) {
  struct Case {
    const char* name;
    std::string bytes;
    ptrdiff_t available;  // -1: the whole string
    uint32_t cp;
    int len;
  } cases[] = {
      {"ascii", "A", -1, 'A', 1},
      {"two bytes", "\xC3\xA9", -1, 0xE9, 2},
      {"three bytes", "\xE2\x9D\xA4", -1, 0x2764, 3},
      {"four bytes", "\xF0\x9F\x98\x80", -1, 0x1F600, 4},
      {"cut four-byte form", "\xF0\x9F\x98\x80", 3, 0xFFFD, 1},
      {"missing continuation", "\xE2\x41\xA4", -1, 0xFFFD, 1},
      {"lone continuation", "\x80", -1, 0xFFFD, 1},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", -1, 0xFFFD, 1},
      {"overlong slash kept", "\xC0\xAF", -1, 0x2F, 2},
      {"surrogate kept", "\xED\xA0\x80", -1, 0xD800, 3},
  };
  for (const Case& c : cases) {
    // Reset for each case, so a value left by the previous one cannot satisfy the check.
    uint32_t cp = 0;
    const ptrdiff_t n = c.available < 0 ? ptrdiff_t(c.bytes.size()) : c.available;
    EXPECT_EQ(utf8_decode(c.bytes.data(), n, &cp), c.len) << c.name;
    EXPECT_EQ(cp, c.cp) << c.name;
  }
  uint32_t cp = 0;
  // With no bytes available the length is 0, so a loop stepping by it must test for the end
  // itself.
  EXPECT_EQ(utf8_decode("A", 0, &cp), 0);
}

// Lengths are in bytes, and 0 means that no emoji starts here. '7', FE0F, 20E3 take 1 + 3 + 3 = 7,
// leaving out the 'x'. A tag run counts only with its cancel tag: 7 code points of 4 bytes make
// 28, otherwise just the flag's 4.
TEST(LauncherText, EmojiSequenceLength) {
  struct Case {
    const char* name;
    std::string text;
    int len;
  } cases[] = {
      {"keycap", u8({'#', 0x20E3}), 4},
      {"keycap with FE0F", u8({'7', 0xFE0F, 0x20E3, 'x'}), 7},
      {"hash alone", "#", 0},
      {"hash with FE0F alone", u8({'#', 0xFE0F}), 0},
      {"letter", "a", 0},
      {"heart alone", u8({0x2764}), 0},
      {"heart with FE0F", u8({0x2764, 0xFE0F}), 6},
      {"medical symbol with FE0F", u8({0x26A3, 0xFE0F}), 6},
      {"text-presentation with FE0F and tone", u8({0x261D, 0xFE0F, 0x1F3FD}), 10},
      {"face", u8({0x1F600, 'a'}), 4},
      {"face with FE0F", u8({0x1F600, 0xFE0F}), 7},
      {"face with tone", u8({0x1F600, 0x1F3FB}), 8},
      {"tone then tone", u8({0x1F3FB, 0x1F3FC}), 4},
      {"flag pair", u8({0x1F1EF, 0x1F1F5}), 8},
      {"lone indicator", u8({0x1F1EF, 'a'}), 4},
      {"tag run with cancel", u8({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F}), 28},
      {"tag run without cancel", u8({0x1F3F4, 0xE0067, 0xE0062}), 4},
      {"watch range start", u8({0x231A}), 3},
      {"outside both sets", u8({0x2605}), 0},
      {"copyright without FE0F", u8({0xA9}), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(emoji_sequence_length(c.text.data(), ptrdiff_t(c.text.size())), c.len) << c.name;
  EXPECT_EQ(emoji_sequence_length(nullptr, 4), 0);
}

TEST(LauncherText, EmojiClusters) {
  // Each person takes 4 bytes and the joiner 3, so three people span 4 + 3 + 4 + 3 + 4 = 18. A
  // joiner with no emoji after it stays outside the cluster.
  const std::string man = u8({0x1F468}), woman = u8({0x1F469}), girl = u8({0x1F467}), zwj = u8({0x200D});
  struct Found {
    ptrdiff_t start, len;
  };
  struct Case {
    const char* name;
    std::string text;
    std::vector<Found> clusters;
  } cases[] = {
      {"heart on fire", u8({0x2764, 0xFE0F, 0x200D, 0x1F525}), {{0, 13}}},
      {"three people", "x" + man + zwj + woman + zwj + girl + "y", {{1, 18}}},
      {"joiner then a letter", man + zwj + "a", {{0, 4}}},
      {"three indicators", u8({0x1F1EF, 0x1F1F5, 0x1F1FA}), {{0, 8}, {8, 4}}},
      {"text between", "a" + u8({0x1F600}) + "bc" + u8({'#', 0x20E3}), {{1, 4}, {7, 4}}},
      {"none", "plain text", {}},
  };
  for (const Case& c : cases) {
    std::vector<Found> got;
    ptrdiff_t from = 0, start = 0, len = 0;
    while (emoji_next_cluster(c.text.data(), ptrdiff_t(c.text.size()), from, &start, &len)) {
      got.push_back({start, len});
      // Resumes behind the cluster just found; starts still count from the beginning of the text,
      // so the third indicator is reported at 8.
      from = start + len;
    }
    // Must stop the test on a mismatch, since the loop below indexes both vectors by got's size.
    ASSERT_EQ(got.size(), c.clusters.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].start, c.clusters[i].start) << c.name << " " << i;
      EXPECT_EQ(got[i].len, c.clusters[i].len) << c.name << " " << i;
    }
  }
}

}  // namespace
