// Reference decoder of the packed-block format, for tests only: written
// apart from the encoder (tests/game/pack_encoder.h) and from the translated
// decruncher, and checked at every step. It never reads outside the span it is
// given nor writes outside the output, and says why a block is malformed
// instead.
//
//   PackDecoded d = pack_reference_decode(block.data(), block.size());
//   if (d.ok) ... d.out holds the L bytes, d.kinds the commands in order
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PackDecoded {
  bool ok = false;
  std::string error;          // why not ok
  std::vector<uint8_t> out;   // the unpacked bytes (partial when not ok)
  uint32_t length = 0;        // L as stored
  uint32_t check = 0;         // K XOR every bit-buffer long taken (0 for a sound block)
  size_t lowest = 0;          // offset in the span of the lowest long taken
  std::vector<int> kinds;     // command forms in decoding order (the PackKind numbers)
  std::vector<size_t> refill_at;  // data bits taken before each refill of the buffer
};

// span: the bytes that end at the block's end E (anything below the block
// may be included; nothing above). max_length bounds the L accepted.
inline PackDecoded pack_reference_decode(const uint8_t* span, size_t size, size_t max_length = size_t(1) << 20) {
  PackDecoded r;
  size_t next = size;  // offset just above the next long to take
  auto take_long = [&](uint32_t* v) {
    if (next < 4) return false;
    next -= 4;
    *v = uint32_t(span[next]) << 24 | uint32_t(span[next + 1]) << 16 | uint32_t(span[next + 2]) << 8 | span[next + 3];
    r.lowest = next;
    return true;
  };
  uint32_t check = 0, buffer = 0;
  if (!take_long(&r.length) || !take_long(&check) || !take_long(&buffer)) {
    r.error = "block shorter than its three header longs";
    return r;
  }
  if (r.length == 0 || r.length > max_length) {
    r.error = "unpacked length " + std::to_string(r.length) + " out of range";
    return r;
  }
  check ^= buffer;
  r.out.assign(r.length, 0);
  std::vector<bool> written(r.length, false);
  size_t bits_taken = 0;
  bool starved = false;

  // The next data bit: the buffer's lowest bit; when only the end marker is
  // left, the next long below gives 32 fresh bits.
  auto bit = [&]() -> uint32_t {
    if (buffer > 1) {
      const uint32_t b = buffer & 1;
      buffer >>= 1;
      ++bits_taken;
      return b;
    }
    uint32_t w = 0;
    if (!take_long(&w)) {
      starved = true;
      return 0;
    }
    r.refill_at.push_back(bits_taken);
    check ^= w;
    buffer = (w >> 1) | 0x80000000u;
    ++bits_taken;
    return w & 1;
  };
  auto field = [&](int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 1 | bit();
    return v;
  };

  size_t p = r.length;  // the next byte goes to p - 1
  while (p > 0) {
    int kind;
    size_t count, offset = 0;
    if (bit() == 0) {
      if (bit() == 0) {
        kind = 0;
        count = field(3) + 1;
      } else {
        kind = 1;
        count = 2;
        offset = field(8);
      }
    } else {
      const uint32_t n = field(2);
      if (n < 2) {
        kind = 2 + int(n);
        count = 3 + n;
        offset = field(9 + int(n));
      } else if (n == 2) {
        kind = 4;
        count = field(8) + 1;
        offset = field(12);
      } else {
        kind = 5;
        count = field(8) + 9;
      }
    }
    if (starved) {
      r.error = "bit stream runs below the block";
      return r;
    }
    r.kinds.push_back(kind);
    if (count > p) {
      r.error = "command " + std::to_string(r.kinds.size() - 1) + " writes below the output start";
      return r;
    }
    for (size_t k = 0; k < count; ++k) {
      const size_t dst = p - 1;
      uint8_t v;
      if (kind == 0 || kind == 5) {
        v = uint8_t(field(8));
        if (starved) {
          r.error = "bit stream runs below the block";
          return r;
        }
      } else {
        const size_t src = dst + offset;
        if (offset == 0 || src >= r.length || !written[src]) {
          r.error = "command " + std::to_string(r.kinds.size() - 1) + " copies from bytes not yet written";
          return r;
        }
        v = r.out[src];
      }
      r.out[dst] = v;
      written[dst] = true;
      --p;
    }
  }
  r.check = check;
  if (check != 0) {
    r.error = "check value does not come out zero";
    return r;
  }
  r.ok = true;
  return r;
}
