#include "launcher/launcher_hash.h"

#include <cstring>

#include "common/bytes.h"
#include "common/hash.h"

uint32_t crc32_buffer(const void* data, uint64_t length) {
  if (!data || length == 0) return 0;
  return crc32_table(data, size_t(length));
}

namespace {

inline uint32_t rol32(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// One 64-byte block of the SHA-1 compression function.
void sha1_block(uint32_t state[5], const uint8_t block[64]) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = be_get32(block + 4 * i);
  for (int i = 16; i < 80; ++i) w[i] = rol32(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    const uint32_t t = rol32(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rol32(b, 30);
    b = a;
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

}  // namespace

void sha1_buffer(const void* data, uint64_t length, uint8_t out[20]) {
  uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (!p) length = 0;
  uint64_t whole = length / 64;
  for (uint64_t i = 0; i < whole; ++i) sha1_block(state, p + i * 64);

  // Padding: 0x80, zeros, then the bit length big-endian in the last eight
  // bytes; more than 55 bytes left over need a second final block.
  uint8_t tail[128];
  std::memset(tail, 0, sizeof tail);
  const size_t rest = size_t(length % 64);
  if (rest) std::memcpy(tail, p + whole * 64, rest);
  tail[rest] = 0x80;
  const size_t tail_len = rest < 56 ? 64 : 128;
  const uint64_t bits = length * 8;
  for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = uint8_t(bits >> (8 * i));
  sha1_block(state, tail);
  if (tail_len == 128) sha1_block(state, tail + 64);

  for (int i = 0; i < 5; ++i) be_put32(out + 4 * i, state[i]);
}

void hex_digest20(const uint8_t digest[20], char out[41]) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 20; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  out[40] = '\0';
}
