#include "host/png.h"

#include <cstdlib>
#include <cstring>

#include "common/hash.h"
#include "host/host_settings_paths.h"
#include "host/host_video.h"
#include "platform/file_atomic.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kAdlerModulus = 65521;

void put_be32(uint8_t* out, uint32_t value) {
  out[0] = uint8_t(value >> 24);
  out[1] = uint8_t(value >> 16);
  out[2] = uint8_t(value >> 8);
  out[3] = uint8_t(value);
}

size_t block_count(size_t raw) { return raw == 0 ? 1 : (raw + kPngStoredBlockMax - 1) / kPngStoredBlockMax; }

// zlib header, stored blocks, Adler-32.
size_t zlib_size(size_t raw) { return 2 + block_count(raw) * 5 + raw + 4; }

}  // namespace

uint32_t png_crc32_update(uint32_t crc, const void* data, size_t length) { return crc32_update(crc, data, length); }

uint32_t png_adler32(const uint8_t* data, size_t length) {
  uint32_t s1 = 1, s2 = 0;
  // 5552 bytes is the longest run whose sums cannot overflow 32 bits.
  while (length > 0) {
    size_t n = length < 5552 ? length : 5552;
    length -= n;
    while (n--) {
      s1 += *data++;
      s2 += s1;
    }
    s1 %= kAdlerModulus;
    s2 %= kAdlerModulus;
  }
  return (s2 << 16) | s1;
}

int png_write_chunk(FILE* file, const char* type, const uint8_t* data, size_t length) {
  if (!file || !type || length > 0x7FFFFFFFu) return 0;
  uint8_t head[8];
  put_be32(head, uint32_t(length));
  std::memcpy(head + 4, type, 4);
  uint32_t crc = png_crc32_update(0, head + 4, 4);
  if (length) crc = png_crc32_update(crc, data, length);
  uint8_t tail[4];
  put_be32(tail, crc);
  if (std::fwrite(head, 1, 8, file) != 8) return 0;
  if (length && std::fwrite(data, 1, length, file) != length) return 0;
  return std::fwrite(tail, 1, 4, file) == 4;
}

size_t png_raw_size(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return size_t(height) * (1 + 3 * size_t(width));
}

size_t png_file_size(int width, int height) {
  size_t raw = png_raw_size(width, height);
  if (!raw) return 0;
  // signature, IHDR (12 + 13), IDAT (12 + stream), IEND (12)
  return 8 + 25 + 12 + zlib_size(raw) + 12;
}

int png_write_pixels(const char* path, const uint32_t* pixels, int width, int height, int stride) {
  const size_t raw = png_raw_size(width, height);
  if (!path || !pixels || !raw || stride < width) return 0;
  const size_t stream_size = zlib_size(raw);
  uint8_t* stream = static_cast<uint8_t*>(std::malloc(stream_size));
  uint8_t* image = static_cast<uint8_t*>(std::malloc(raw));
  if (!stream || !image) {
    std::free(stream);
    std::free(image);
    return 0;
  }

  // Raw rows: filter type 0, then R, G, B of every pixel.
  uint8_t* o = image;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = pixels + size_t(y) * size_t(stride);
    *o++ = 0;
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      *o++ = uint8_t(p >> 16);
      *o++ = uint8_t(p >> 8);
      *o++ = uint8_t(p);
    }
  }

  // zlib: CMF 0x78 (deflate, 32 KiB window), FLG 0x01 (no dictionary,
  // fastest; 0x7801 is a multiple of 31 as the header check wants).
  uint8_t* s = stream;
  *s++ = 0x78;
  *s++ = 0x01;
  size_t left = raw;
  const uint8_t* from = image;
  do {
    const size_t n = left < kPngStoredBlockMax ? left : kPngStoredBlockMax;
    left -= n;
    *s++ = left == 0 ? 1 : 0;
    *s++ = uint8_t(n);
    *s++ = uint8_t(n >> 8);
    *s++ = uint8_t(~n);
    *s++ = uint8_t(~n >> 8);
    std::memcpy(s, from, n);
    s += n;
    from += n;
  } while (left > 0);
  put_be32(s, png_adler32(image, raw));
  std::free(image);

  uint8_t ihdr[13];
  put_be32(ihdr, uint32_t(width));
  put_be32(ihdr + 4, uint32_t(height));
  ihdr[8] = 8;   // bit depth
  ihdr[9] = 2;   // colour type: RGB
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // adaptive filtering (every row uses filter 0)
  ihdr[12] = 0;  // no interlace

  AtomicFile f;
  int ok = atomic_file_open(&f, path);
  if (ok) {
    ok = std::fwrite(kSignature, 1, sizeof kSignature, f.fp) == sizeof kSignature &&
         png_write_chunk(f.fp, "IHDR", ihdr, sizeof ihdr) && png_write_chunk(f.fp, "IDAT", stream, stream_size) &&
         png_write_chunk(f.fp, "IEND", nullptr, 0);
    if (ok) {
      ok = atomic_file_commit(&f);
    } else {
      atomic_file_abort(&f);
    }
  }
  std::free(stream);
  return ok;
}

int png_write_screenshot(const char* path) {
  char resolved[kHostPathMax];
  const char* target = resolve_data_path(path ? path : "", resolved);
  const HostFrame frame = host_video_frame();
  if (!target || !target[0] ||
      !png_write_pixels(target, frame.pixels, frame.width, frame.height, frame.pitch)) {
    std::fprintf(stderr, "[SCREENSHOT] failed to write %s\n", target && target[0] ? target : (path ? path : ""));
    return 0;
  }
  std::fprintf(stderr, "[SCREENSHOT] wrote %s\n", target);
  return 1;
}
