#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/hash.h"

namespace {

struct CrcCase {
  const char* text;
  uint32_t crc;
};

TEST(Crc32Bitwise, KnownVectors) {
  const CrcCase cases[] = {
      {"", 0x00000000u},
      {"123456789", 0xCBF43926u},
      {"a", 0xE8B7BE43u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(crc32_bitwise(c.text, std::strlen(c.text)), c.crc) << '"' << c.text << '"';
}

TEST(Crc32Table, KnownVectorsAndTheBitwiseValueOverRandomBuffers) {
  const CrcCase cases[] = {
      {"", 0x00000000u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const auto& c : cases) EXPECT_EQ(crc32_table(c.text, std::strlen(c.text)), c.crc) << '"' << c.text << '"';
  EXPECT_EQ(crc32_table(nullptr, 0), 0u);
  uint32_t seed = 12345;
  for (const size_t n : {1u, 7u, 64u, 1000u, 4099u}) {
    std::string buf(n, '\0');
    for (char& ch : buf) {
      seed = seed * 1103515245u + 12345u;
      ch = char(seed >> 16);
    }
    EXPECT_EQ(crc32_table(buf.data(), n), crc32_bitwise(buf.data(), n)) << n << " bytes";
    // Continued over two pieces: the value of the whole.
    const size_t half = n / 2;
    EXPECT_EQ(crc32_update(crc32_update(0, buf.data(), half), buf.data() + half, n - half),
              crc32_bitwise(buf.data(), n))
        << n << " bytes in two pieces";
  }
}

std::string sha_hex(const std::string& s) {
  uint8_t d[32];
  char hex[65];
  sha256_buffer(s.data(), s.size(), d);
  sha256_hex(d, hex);
  return hex;
}

TEST(Sha256, NistVectors) {
  struct {
    std::string msg;
    const char* hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(sha_hex(c.msg), c.hex) << "length " << c.msg.size();
  // Padding edges: 55 bytes fit one block, 56 need two, 64 is a full block.
  EXPECT_EQ(sha_hex(std::string(55, 'a')), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
  EXPECT_EQ(sha_hex(std::string(56, 'a')), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
  EXPECT_EQ(sha_hex(std::string(64, 'a')), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
}

TEST(Fnv1a64, PublishedAndStateBasis) {
  EXPECT_EQ(fnv1a64("", 0, kFnvPublishedBasis), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a64("a", 1, kFnvPublishedBasis), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a64("foobar", 6, kFnvPublishedBasis), 0x85944171f73967e8ull);
  // The state basis: empty input gives the basis itself; one byte is one
  // xor and one multiply.
  EXPECT_EQ(fnv1a64("", 0), kFnvStateBasis);
  EXPECT_EQ(fnv1a64("a", 1), (kFnvStateBasis ^ 0x61ull) * kFnvPrime);
  // Incremental updates equal one pass.
  uint64_t h = fnv1a64_update(kFnvStateBasis, "foo", 3);
  h = fnv1a64_update(h, "bar", 3);
  EXPECT_EQ(h, fnv1a64("foobar", 6));
}

TEST(Fnv1a64, FixedWidthFnvFeedsLittleEndianBytes) {
  const uint8_t four[4] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(fnv1a64_u32(kFnvStateBasis, 0x12345678u), fnv1a64(four, 4, kFnvStateBasis));
  const uint64_t v = 0x0123456789ABCDEFull;
  uint8_t eight[8];
  for (int i = 0; i < 8; ++i) eight[i] = uint8_t(v >> (8 * i));
  EXPECT_EQ(fnv1a64_u64(kFnvPublishedBasis, v), fnv1a64(eight, 8, kFnvPublishedBasis));
  const uint8_t two[2] = {0x34, 0x12};
  EXPECT_EQ(fnv1a64_u16(kFnvStateBasis, 0x1234), fnv1a64(two, 2, kFnvStateBasis));
  EXPECT_EQ(fnv1a64_u64(7, v), fnv1a64_u32(fnv1a64_u32(7, 0x89ABCDEFu), 0x01234567u));
}

}  // namespace
