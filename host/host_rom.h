// The ROM image: loading it whole, and the identity check that refuses any
// image other than the one the translated code was made from.
#pragma once
#include <cstddef>
#include <cstdint>

// Largest image the host loads (8 MiB).
constexpr size_t kRomMaxBytes = 8388608;

// The image the build expects. Each check is skipped when its value is absent
// (size 0, no CRC-32, no SHA-256).
struct RomIdentity {
  uint32_t size;
  int32_t has_crc32;
  uint32_t crc32;
  int32_t has_sha256;
  uint8_t sha256[32];
  char sha256_text[65];  // as configured, for the message
};

// 1 when text is exactly 64 hexadecimal digits (either case): 32 bytes out,
// first digit of each pair high. 0 for null, another length or any other
// character.
int parse_hex_digest(const char* text, uint8_t out[32]);

// The identity from configuration texts: size in decimal (or hex after "0x"),
// CRC-32 as up to 8 hex digits (an optional "0x"), SHA-256 as 64 hex digits.
// Empty texts leave a check out; a malformed one is reported once on standard
// error and left out too.
void rom_identity_from_texts(const char* size_text, const char* crc_text, const char* sha_text,
                             RomIdentity* out);
// The identity the build was configured with.
void rom_identity_from_build(RomIdentity* out);
// 1 when the build checks anything at all.
int rom_identity_configured(const RomIdentity* id);

// 1 when the image matches; otherwise 0 and the reason in message (256
// bytes): the size alone when it differs, else the CRC-32, else the SHA-256.
int rom_identity_check(const RomIdentity* id, const uint8_t* data, size_t size, char* message);

// The check the program runs before booting: the whole file, else the data
// after a copier header (common/rom_header.h), which then moves to the front
// of the buffer and *size shrinks to it. 1 when accepted; 0 with the whole
// file's reason in message.
int rom_identity_accept(const RomIdentity* id, uint8_t* data, size_t* size, char* message);

// Loads the whole file into a new buffer (free with free()). On failure
// prints the reason on standard error and returns 0.
int host_rom_load(const char* path, uint8_t** data, size_t* size);
