// Test-only encoder of the game's packed-block format (the decruncher at
// $00FD60 reads it). Header-only and free of the rig, so any test can pack
// synthetic graphics or maze layouts for a synthetic cartridge:
//
//   PackBlock b = pack_encode(data.data(), data.size());
//   rom.put_bytes(end - b.bytes.size(), b.bytes.data(), b.bytes.size());
//   // ram_pack_end = end; the decruncher writes data to ram_pack_out
//
// The format. A block is read backwards from its end E, one big-endian long
// at a time: E-4 the unpacked length L, E-8 the check long K, E-12 the first
// bit-buffer long B0, then B1, B2, ... below it as the stream needs them.
// Bits are taken least significant first. B0's highest set bit is its end
// marker (only the bits below it are data; B0 = 0 or 1 carries none); every
// further long carries 32 data bits. K XOR B0 XOR every further long is zero.
// Fields are taken first bit highest. Output is produced from its end down,
// one command at a time:
//
//   0 0 m(3)           literal run of m + 1 bytes, each an 8-bit field
//   0 1 d(8)           copy 2 bytes
//   1 00 d(9)          copy 3 bytes
//   1 01 d(10)         copy 4 bytes
//   1 10 m(8) d(12)    copy m + 1 bytes
//   1 11 m(8)          literal run of m + 9 bytes
//
// A copy stores, byte by byte from the top down, the byte d above the one
// being written (so an offset below the count repeats a pattern).
//
// pack_parse chooses commands greedily (longest match, nearest offset);
// pack_encode_commands takes any command list, so a test can force the
// commands it wants, and checks that the list reproduces the data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class PackKind : uint8_t {
  kLiteral = 0,      // 1-8 bytes
  kCopy2 = 1,        // offset below 256
  kCopy3 = 2,        // offset below 512
  kCopy4 = 3,        // offset below 1024
  kCopyLong = 4,     // 1-256 bytes, offset below 4096
  kLiteralLong = 5,  // 9-264 bytes
};
constexpr int kPackKinds = 6;

// One command in decoding order (from the top of the output down).
struct PackCommand {
  PackKind kind;
  uint16_t count;   // bytes the command writes
  uint16_t offset;  // copies: distance of the source above the byte written
};

struct PackOptions {
  int b0_bits = -1;         // data bits carried by B0 (0-31); -1: the total modulo 32
  bool b0_zero = false;     // B0 = 0 instead of a lone marker (needs b0_bits 0)
  uint32_t check_flip = 0;  // XORed into K; non-zero makes a block whose check fails
};

struct PackBlock {
  std::vector<uint8_t> bytes;  // the whole block, lowest long first; it ends at E
  std::vector<PackCommand> commands;
  uint32_t length = 0;  // L
  uint32_t check = 0;   // K
  uint32_t b0 = 0;
  std::vector<uint32_t> refills;  // B1, B2, ... in the order the stream takes them
  size_t bits = 0;                // data bits in the stream
};

// ---- command choice ---------------------------------------------------------------

inline bool pack_copy_fits(PackKind kind, size_t count, size_t offset) {
  switch (kind) {
    case PackKind::kCopy2: return count == 2 && offset < 256;
    case PackKind::kCopy3: return count == 3 && offset < 512;
    case PackKind::kCopy4: return count == 4 && offset < 1024;
    case PackKind::kCopyLong: return count >= 1 && count <= 256 && offset < 4096;
    default: return false;
  }
}

// The cheapest copy form for a match.
inline PackKind pack_copy_kind(size_t count, size_t offset) {
  if (pack_copy_fits(PackKind::kCopy2, count, offset)) return PackKind::kCopy2;
  if (pack_copy_fits(PackKind::kCopy3, count, offset)) return PackKind::kCopy3;
  if (pack_copy_fits(PackKind::kCopy4, count, offset)) return PackKind::kCopy4;
  return PackKind::kCopyLong;
}

// Literal commands for `count` bytes: runs of 264 at most, of 8 at most
// below 9.
inline void pack_push_literals(std::vector<PackCommand>& out, size_t count) {
  while (count > 0) {
    const size_t c = count > 264 ? 264 : count;
    out.push_back(PackCommand{c >= 9 ? PackKind::kLiteralLong : PackKind::kLiteral, uint16_t(c), 0});
    count -= c;
  }
}

// Greedy parse: at each point (from the end of the data down) the longest
// match within 4095 bytes above, nearest first; matches of 2 or more become
// copies, the rest literal runs. Looks at up to `chain` earlier
// occurrences of the next byte.
inline std::vector<PackCommand> pack_parse(const uint8_t* data, size_t n, size_t chain = 256) {
  std::vector<PackCommand> out;
  // Positions of each byte value at or above the write point, nearest first.
  std::vector<std::vector<size_t>> seen(256);
  size_t p = n;  // bytes still to produce: the next byte written is data[p - 1]
  size_t pending = 0;
  auto add_seen = [&](size_t from, size_t to) {  // positions [to, from) became available
    for (size_t q = from; q-- > to;) seen[data[q]].push_back(q);
  };
  while (p > 0) {
    size_t best_k = 0, best_d = 0;
    const std::vector<size_t>& cand = seen[data[p - 1]];
    size_t looked = 0;
    for (size_t ci = cand.size(); ci-- > 0 && looked < chain; ++looked) {
      const size_t q = cand[ci];  // source of the first byte: q = p - 1 + d
      const size_t d = q - (p - 1);
      if (d >= 4096) break;
      size_t k = 0;
      while (k < 256 && k < p && data[p - 1 - k] == data[p - 1 - k + d]) ++k;
      if (k > best_k) {
        best_k = k;
        best_d = d;
      }
      if (k == 256) break;
    }
    if (best_k >= 2) {
      pack_push_literals(out, pending);
      pending = 0;
      out.push_back(PackCommand{pack_copy_kind(best_k, best_d), uint16_t(best_k), uint16_t(best_d)});
      add_seen(p, p - best_k);
      p -= best_k;
    } else {
      ++pending;
      add_seen(p, p - 1);
      --p;
    }
  }
  pack_push_literals(out, pending);
  return out;
}

// ---- bit stream ------------------------------------------------------------------

inline void pack_put_field(std::vector<uint8_t>& bits, uint32_t value, int width) {
  for (int i = width - 1; i >= 0; --i) bits.push_back(uint8_t((value >> i) & 1));
}

// Encodes `commands` for `data`; false with a reason when the commands do not
// reproduce the data exactly or the options cannot be met.
inline bool pack_encode_commands(const uint8_t* data, size_t n, const std::vector<PackCommand>& commands,
                                 const PackOptions& options, PackBlock* block, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (n == 0) return fail("an empty block cannot be packed");
  std::vector<uint8_t> bits;
  size_t p = n;
  for (size_t i = 0; i < commands.size(); ++i) {
    const PackCommand& c = commands[i];
    const std::string at = "command " + std::to_string(i) + ": ";
    if (c.count == 0 || c.count > p) return fail(at + "count runs below the start of the output");
    switch (c.kind) {
      case PackKind::kLiteral:
      case PackKind::kLiteralLong:
        if (c.kind == PackKind::kLiteral && c.count > 8) return fail(at + "short literal of more than 8 bytes");
        if (c.kind == PackKind::kLiteralLong && (c.count < 9 || c.count > 264))
          return fail(at + "long literal outside 9-264 bytes");
        if (c.kind == PackKind::kLiteral) {
          pack_put_field(bits, 0, 2);
          pack_put_field(bits, c.count - 1u, 3);
        } else {
          pack_put_field(bits, 1, 1);
          pack_put_field(bits, 3, 2);
          pack_put_field(bits, c.count - 9u, 8);
        }
        for (size_t k = 0; k < c.count; ++k) pack_put_field(bits, data[p - 1 - k], 8);
        break;
      default: {
        if (!pack_copy_fits(c.kind, c.count, c.offset)) return fail(at + "count or offset does not fit the form");
        if (c.offset == 0) return fail(at + "offset 0 copies a byte not yet written");
        for (size_t k = 0; k < c.count; ++k) {
          const size_t dst = p - 1 - k, src = dst + c.offset;
          if (src >= n || data[dst] != data[src]) return fail(at + "copy does not reproduce the data");
        }
        if (c.kind == PackKind::kCopy2) {
          pack_put_field(bits, 1, 2);
          pack_put_field(bits, c.offset, 8);
        } else if (c.kind == PackKind::kCopy3 || c.kind == PackKind::kCopy4) {
          pack_put_field(bits, 1, 1);
          pack_put_field(bits, c.kind == PackKind::kCopy3 ? 0 : 1, 2);
          pack_put_field(bits, c.offset, c.kind == PackKind::kCopy3 ? 9 : 10);
        } else {
          pack_put_field(bits, 1, 1);
          pack_put_field(bits, 2, 2);
          pack_put_field(bits, c.count - 1u, 8);
          pack_put_field(bits, c.offset, 12);
        }
        break;
      }
    }
    p -= c.count;
  }
  if (p != 0) return fail("commands end " + std::to_string(p) + " bytes above the start of the output");

  size_t t = options.b0_bits < 0 ? bits.size() % 32 : size_t(options.b0_bits);
  if (t > 31) return fail("B0 carries at most 31 data bits");
  if (t > bits.size()) t = bits.size();
  if (options.b0_zero && t != 0) return fail("B0 = 0 carries no data bits");
  PackBlock b;
  b.b0 = options.b0_zero ? 0 : (1u << t);
  for (size_t i = 0; i < t; ++i) b.b0 |= uint32_t(bits[i]) << i;
  for (size_t at = t; at < bits.size(); at += 32) {
    uint32_t w = 0;
    for (size_t j = 0; j < 32 && at + j < bits.size(); ++j) w |= uint32_t(bits[at + j]) << j;
    b.refills.push_back(w);
  }
  b.length = uint32_t(n);
  b.check = b.b0 ^ options.check_flip;
  for (uint32_t w : b.refills) b.check ^= w;
  b.commands = commands;
  b.bits = bits.size();
  auto put32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.bytes.push_back(uint8_t(v >> s));
  };
  for (size_t i = b.refills.size(); i-- > 0;) put32(b.refills[i]);
  put32(b.b0);
  put32(b.check);
  put32(b.length);
  *block = std::move(b);
  return true;
}

// The whole data with the greedy parse.
inline PackBlock pack_encode(const uint8_t* data, size_t n, const PackOptions& options = {}) {
  PackBlock b;
  std::string error;
  if (!pack_encode_commands(data, n, pack_parse(data, n), options, &b, &error)) b = PackBlock{};
  return b;
}
inline PackBlock pack_encode(const std::vector<uint8_t>& data, const PackOptions& options = {}) {
  return pack_encode(data.data(), data.size(), options);
}
