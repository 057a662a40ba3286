/*
 * Loads a ROM file into memory and decides whether it is the image the build expects. The expected
 * identity comes from three configuration texts, and an empty or malformed text switches its own
 * check off instead of failing. Loading tests only that the size is in range; the identity is a
 * separate step on the loaded buffer, which may shift the data to drop a copier header.
 */
#include "host/host_rom.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/hash.h"
#include "common/rom_header.h"
#include "platform/file_read.h"
#include "tvx_build_config.h"

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whole-text unsigned parse in the given base; 0 on any stray character or
// overflow of 32 bits.
int parse_u32(const char* text, int base, uint32_t* out) {
  if (!*text) return 0;
  uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    int d = base == 16 ? hex_value(*p) : ((*p >= '0' && *p <= '9') ? *p - '0' : -1);
    if (d < 0) return 0;
    v = v * uint64_t(base) + uint64_t(d);
    // Tested after each digit, so v fits 32 bits before the next multiplication and the 64-bit sum
    // cannot wrap.
    if (v > 0xFFFFFFFFull) return 0;
  }
  *out = uint32_t(v);
  return 1;
}

bool has_hex_prefix(const char* t) { return t[0] == '0' && (t[1] == 'x' || t[1] == 'X'); }

void malformed(const char* what, const char* text) {
  std::fprintf(stderr, "[host] ignoring malformed ROM %s \"%s\" in the build configuration\n", what, text);
}

}  // namespace

int parse_hex_digest(const char* text, uint8_t out[32]) {
  if (!text || std::strlen(text) != 64) return 0;
  // Decoded into a temporary so that a bad digit halfway leaves out untouched.
  uint8_t tmp[32];
  for (int i = 0; i < 32; ++i) {
    int hi = hex_value(text[2 * i]);
    int lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return 0;
    tmp[i] = uint8_t(hi << 4 | lo);
  }
  std::memcpy(out, tmp, 32);
  return 1;
}

void rom_identity_from_texts(const char* size_text, const char* crc_text, const char* sha_text,
                             RomIdentity* out) {
  *out = RomIdentity{};
  if (size_text && *size_text) {
    uint32_t v = 0;
    bool ok = has_hex_prefix(size_text) ? parse_u32(size_text + 2, 16, &v) : parse_u32(size_text, 10, &v);
    if (ok) {
      // A configured size of 0 parses but still means no size check.
      out->size = v;
    } else {
      malformed("size", size_text);
    }
  }
  if (crc_text && *crc_text) {
    const char* digits = has_hex_prefix(crc_text) ? crc_text + 2 : crc_text;
    uint32_t v = 0;
    // The length counts digits after the prefix, so 000000001 is refused although its value fits.
    // A bare 0x fails in parse_u32, which wants at least one digit.
    if (std::strlen(digits) <= 8 && parse_u32(digits, 16, &v)) {
      out->has_crc32 = 1;
      out->crc32 = v;
    } else {
      malformed("CRC-32", crc_text);
    }
  }
  if (sha_text && *sha_text) {
    if (parse_hex_digest(sha_text, out->sha256)) {
      out->has_sha256 = 1;
      std::snprintf(out->sha256_text, sizeof out->sha256_text, "%s", sha_text);
    } else {
      malformed("SHA-256", sha_text);
    }
  }
}

void rom_identity_from_build(RomIdentity* out) {
  rom_identity_from_texts(TVX_ROM_SIZE_TEXT, TVX_ROM_CRC32_TEXT, TVX_ROM_SHA256_TEXT, out);
}

int rom_identity_configured(const RomIdentity* id) {
  return id && (id->size != 0 || id->has_crc32 || id->has_sha256);
}

int rom_identity_check(const RomIdentity* id, const uint8_t* data, size_t size, char* message) {
  // The empty message doubles as the sign that nothing differs yet, and the result is read from it
  // at the end.
  message[0] = 0;
  if (!id) return 1;
  if (id->size != 0 && size != id->size) {
    std::snprintf(message, 256, "size=%u, expected=%u", unsigned(size), unsigned(id->size));
  } else if (id->has_crc32) {
    uint32_t crc = crc32_bitwise(data, size);
    if (crc != id->crc32) std::snprintf(message, 256, "CRC32=%08X, expected=%08X", unsigned(crc), unsigned(id->crc32));
  }
  // Also runs after a matching CRC-32, so with both configured both have to agree.
  if (!message[0] && id->has_sha256) {
    uint8_t digest[32];
    sha256_buffer(data, size, digest);
    if (std::memcmp(digest, id->sha256, 32) != 0)
      std::snprintf(message, 256, "SHA-256 differs from %s", id->sha256_text);
  }
  return message[0] == 0;
}

int rom_identity_accept(const RomIdentity* id, uint8_t* data, size_t* size, char* message) {
  if (rom_identity_check(id, data, *size, message)) return 1;
  const size_t offset = rom_data_offset(data, *size);
  if (offset == 0) return 0;
  // The second attempt writes its reason here, so message keeps the whole file's reason when both
  // fail.
  char ignored[256];
  if (!rom_identity_check(id, data + offset, *size - offset, ignored)) return 0;
  // The data moves instead of the pointer, so the caller can still free the buffer it allocated.
  // The two ranges can overlap, which memcpy does not allow.
  std::memmove(data, data + offset, *size - offset);
  *size -= offset;
  message[0] = 0;
  return 1;
}

int host_rom_load(const char* path, uint8_t** data, size_t* size) {
  *data = nullptr;
  *size = 0;
  // Refusals ("cannot open ROM <path>: <reason>") are reported by the
  // reader; the size limit is checked below with its own message.
  FILE* fp = file_open_read(path ? path : "", SIZE_MAX, "ROM");
  if (!fp) return 0;
  long n = -1;
  if (std::fseek(fp, 0, SEEK_END) == 0) n = std::ftell(fp);
  // n is still -1 after a failed seek and is -1 after a failed ftell, so this test covers both
  // along with empty and oversized files.
  if (n <= 0 || static_cast<unsigned long>(n) > kRomMaxBytes) {
    std::fclose(fp);
    std::fprintf(stderr, "ROM size out of range: %ld bytes (%s)\n", n, path ? path : "");
    return 0;
  }
  std::rewind(fp);
  uint8_t* buf = static_cast<uint8_t*>(std::malloc(size_t(n)));
  if (!buf) {
    std::fclose(fp);
    return 0;
  }
  size_t got = std::fread(buf, 1, size_t(n), fp);
  std::fclose(fp);
  // A short read fails as a whole; the outputs are still null and 0 from the start of the
  // function.
  if (got != size_t(n)) {
    std::free(buf);
    std::fprintf(stderr, "ROM read error\n");
    return 0;
  }
  *data = buf;
  *size = size_t(n);
  return 1;
}
