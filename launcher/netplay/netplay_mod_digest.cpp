/*
 * Checks a mod package against the SHA-256 that ends its lobby entry's key: one function decodes
 * the digits, the other hashes the data and compares.
 */
#include <cstring>

#include "common/hash.h"
#include "launcher/netplay/netplay_host_api.h"

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool netplay_mod_digest(const LobbyModEntry& entry, uint8_t out[32]) {
  // The key comes from a peer: read it only within its field.
  const size_t len = strnlen(entry.key, sizeof entry.key);
  static constexpr char kTag[] = "#sha256=";
  constexpr size_t kTagLen = sizeof kTag - 1;
  // The tag takes 8 characters and the digits 64, so a key under 72 characters cannot match.
  if (len < kTagLen + 64) return false;
  const char* tag = entry.key + len - 64 - kTagLen;
  if (std::memcmp(tag, kTag, kTagLen) != 0) return false;
  const char* hex = tag + kTagLen;
  uint8_t digest[32];
  for (int i = 0; i < 32; ++i) {
    const int hi = hex_value(hex[2 * i]);
    const int lo = hex_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    digest[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  // Reached once all 32 bytes have decoded, so a failed call leaves the caller's buffer untouched.
  // A null out just tests the key.
  if (out) std::memcpy(out, digest, sizeof digest);
  return true;
}

bool netplay_mod_package_verified(const LobbyModEntry& entry, const void* data, size_t size) {
  uint8_t want[32];
  // Null data is accepted for an empty package.
  if (!netplay_mod_digest(entry, want) || (!data && size > 0)) return false;
  uint8_t got[32];
  sha256_buffer(data, size, got);
  return std::memcmp(want, got, sizeof got) == 0;
}
