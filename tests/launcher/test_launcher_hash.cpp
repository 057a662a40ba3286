/*
 * Checks the launcher's CRC-32, SHA-1 and SHA-256 helpers against fixed expected values, and its
 * hex printers along with them. The digest tests go through two small wrappers that hash a buffer
 * into raw bytes and then turn those into text, so a fault in either step fails the comparison.
 * CRC results are compared as plain numbers, and also with a second, bit-by-bit implementation run
 * over the same data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_hash.h"

namespace {

// Message of n bytes whose content differs from block to block, so a
// misplaced block or tail shows up in the digest.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  // The sequence repeats only after 256 bytes, so neighbouring 64-byte blocks differ: byte 0 is 3,
  // while byte 64 is 451 cut to 8 bits, which is 195.
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 3);
  return v;
}

std::string sha1_hex(const void* data, uint64_t len) {
  uint8_t d[20];
  sha1_buffer(data, len, d);
  // Two digits for each of the 20 bytes, and the terminating NUL.
  char hex[41];
  hex_digest20(d, hex);
  return hex;
}

std::string sha256_text(const void* data, size_t len) {
  uint8_t d[32];
  sha256_buffer(data, len, d);
  char hex[65];
  sha256_hex(d, hex);
  return hex;
}

}  // namespace

TEST(LauncherHash, Crc32Vectors) {
  EXPECT_EQ(crc32_buffer("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32_buffer("", 0), 0u);
  EXPECT_EQ(crc32_buffer(nullptr, 0), 0u);
  EXPECT_EQ(crc32_buffer("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
  // The launcher's byte table and the host's bit-by-bit form agree.
  std::vector<uint8_t> buf(4099);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(i * 193 + (i >> 3));
  for (size_t n : {size_t(1), size_t(63), size_t(4099)}) EXPECT_EQ(crc32_buffer(buf.data(), n), crc32_bitwise(buf.data(), n)) << n;
}

// Lengths around the padding boundary: up to 55 bytes the length fits in the
// last block, from 56 a second final block is compressed.
TEST(LauncherHash, DigestsAcrossPaddingBoundary) {
  struct Case {
    size_t len;
    const char* sha1;
    const char* sha256;
  };
  // Padding adds at least one byte and an 8-byte length: 55 + 1 + 8 fills a 64-byte block exactly,
  // while 56 spills over. 63, 64 and 65 step across the block size itself.
  const Case cases[] = {
      {0, "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {55, "ddf57317ef34bfee3b6df83d359098930eb278bc",
       "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
      {56, "a0d492bb0fc889d0eca3bc137066ab6f4f74f369",
       "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
      {63, "c55856749bef509bdfe6bfebfc7bf4e793e82132",
       "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
      {64, "bede92be29c3874e1b54ddc77988d606fc857a8e",
       "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
      {65, "b05a80522b053d6dc7e0a517d0e70212c7dad11f",
       "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> m = pattern(c.len);
    EXPECT_EQ(sha1_hex(m.data(), m.size()), c.sha1) << c.len;
    EXPECT_EQ(sha256_text(m.data(), m.size()), c.sha256) << c.len;
  }
}

TEST(LauncherHash, Sha1PublishedVectors) {
  EXPECT_EQ(sha1_hex("abc", 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha1_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 56),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  // A million bytes is exactly 15625 blocks of 64, so the padding gets a block of its own.
  const std::string million(1000000, 'a');
  EXPECT_EQ(sha1_hex(million.data(), million.size()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(LauncherHash, HexDigest20WritesFortyLowerCaseDigitsAndNul) {
  uint8_t d[20];
  // The first byte, 0x0F, shows that a leading zero digit is kept; the tenth is 15 + 9 * 29 = 276,
  // cut to 0x14.
  for (int i = 0; i < 20; ++i) d[i] = uint8_t(0x0F + i * 0x1D);
  char buf[48];
  std::memset(buf, 'X', sizeof buf);
  hex_digest20(d, buf);
  EXPECT_EQ(buf[40], '\0');
  EXPECT_EQ(buf[41], 'X');  // nothing beyond the terminator
  EXPECT_STREQ(buf, "0f2c496683a0bddaf714314e6b88a5c2dffc1936");
}
