// Checksums and digests shared by every subsystem.
#pragma once
#include <cstddef>
#include <cstdint>

// CRC-32 as zlib and IEEE 802.3 define it (reflected polynomial 0xEDB88320,
// initial value all ones, final complement), computed bit by bit. The ROM
// identity check and the portable save header depend on exactly this value.
uint32_t crc32_bitwise(const void* data, size_t length);
// The same CRC-32 through a 256-entry byte table, eight times fewer steps:
// for checksums over large buffers that are taken often (the FM chip's state
// in every save and rewind capture, PNG chunks, media images). Continues crc
// (0 to start) over length more bytes; a null data with length 0 is allowed.
uint32_t crc32_update(uint32_t crc, const void* data, size_t length);
inline uint32_t crc32_table(const void* data, size_t length) { return crc32_update(0, data, length); }

// SHA-256 (FIPS 180-4) of a buffer into 32 bytes.
void sha256_buffer(const void* data, size_t length, uint8_t out[32]);

// Lower-case hex form of a SHA-256 digest: 64 characters and a terminator.
void sha256_hex(const uint8_t digest[32], char out[65]);

// FNV-1a 64-bit. Save-state digests, the machine digest and the benchmark's
// hashes start from the state basis; frame hashes and change checks from the
// published one.
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr uint64_t kFnvStateBasis = 0x14650fb0739d0383ull;
constexpr uint64_t kFnvPublishedBasis = 0xcbf29ce484222325ull;

inline uint64_t fnv1a64_update(uint64_t h, const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length; ++i) {
    h ^= p[i];
    h *= kFnvPrime;
  }
  return h;
}

inline uint64_t fnv1a64(const void* data, size_t length, uint64_t basis = kFnvStateBasis) {
  return fnv1a64_update(basis, data, length);
}

// FNV-1a 64 over fixed-width values, least significant byte first: the form
// in which digests feed 8-, 16-, 32- and 64-bit fields.
constexpr uint64_t fnv1a64_u8(uint64_t h, uint8_t v) { return (h ^ v) * kFnvPrime; }
constexpr uint64_t fnv1a64_u16(uint64_t h, uint16_t v) { return fnv1a64_u8(fnv1a64_u8(h, uint8_t(v)), uint8_t(v >> 8)); }
constexpr uint64_t fnv1a64_u32(uint64_t h, uint32_t v) {
  return fnv1a64_u16(fnv1a64_u16(h, uint16_t(v)), uint16_t(v >> 16));
}
constexpr uint64_t fnv1a64_u64(uint64_t h, uint64_t v) {
  return fnv1a64_u32(fnv1a64_u32(h, uint32_t(v)), uint32_t(v >> 32));
}
