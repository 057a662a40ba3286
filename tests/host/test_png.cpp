// PNG writer: checksums, the file layout of stored deflate blocks, and files
// read back by a reader of our own (checking every CRC, every block header
// and the Adler-32 with independent code) and by standard tools when they
// are installed (pngcheck, Python's zlib).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/hash.h"
#include "host/host_settings_paths.h"
#include "host/host_video.h"
#include "host/png.h"
#include "host_test_util.h"
#include "platform/dirs.h"

namespace {

using host_test::be32;
using host_test::slurp;
using host_test::TempDir;

struct Decoded {
  bool ok = false;
  std::string error;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> block_sizes;
  std::vector<std::string> chunk_types;
  std::vector<uint8_t> rgb;  // width x height x 3
};

// A strict reader for exactly what the writer promises: signature, IHDR,
// one IDAT of stored blocks, IEND; every CRC checked with the bit-by-bit
// CRC-32, the Adler-32 recomputed naively.
Decoded decode(const std::string& file) {
  Decoded d;
  auto fail = [&d](const std::string& why) {
    d.error = why;
    return d;
  };
  static const char kSig[] = "\x89PNG\r\n\x1a\n";
  if (file.size() < 8 || file.compare(0, 8, std::string(kSig, 8)) != 0) return fail("signature");
  size_t at = 8;
  std::string idat;
  while (at + 12 <= file.size()) {
    const uint32_t len = be32(file, at);
    if (at + 12 + len > file.size()) return fail("chunk length");
    const std::string type = file.substr(at + 4, 4);
    const std::string body = file.substr(at + 8, len);
    const uint32_t crc = be32(file, at + 8 + len);
    if (crc != crc32_bitwise(file.data() + at + 4, 4 + len)) return fail("CRC of " + type);
    d.chunk_types.push_back(type);
    if (type == "IHDR") {
      if (len != 13) return fail("IHDR length");
      d.width = be32(body, 0);
      d.height = be32(body, 4);
      if (body[8] != 8 || body[9] != 2 || body[10] || body[11] || body[12]) return fail("IHDR fields");
    } else if (type == "IDAT") {
      idat += body;
    }
    at += 12 + len;
  }
  if (at != file.size()) return fail("trailing bytes");
  if (idat.size() < 6 || uint8_t(idat[0]) != 0x78 || uint8_t(idat[1]) != 0x01) return fail("zlib header");
  std::vector<uint8_t> raw;
  size_t p = 2;
  for (bool last = false; !last;) {
    if (p + 5 > idat.size()) return fail("block header");
    const uint8_t head = uint8_t(idat[p]);
    if (head > 1) return fail("not a stored block");
    last = head == 1;
    const uint32_t n = uint8_t(idat[p + 1]) | uint32_t(uint8_t(idat[p + 2])) << 8;
    const uint32_t nn = uint8_t(idat[p + 3]) | uint32_t(uint8_t(idat[p + 4])) << 8;
    if ((n ^ 0xFFFF) != nn) return fail("NLEN");
    if (p + 5 + n > idat.size()) return fail("block data");
    raw.insert(raw.end(), idat.begin() + long(p + 5), idat.begin() + long(p + 5 + n));
    d.block_sizes.push_back(n);
    p += 5 + n;
  }
  if (p + 4 != idat.size()) return fail("adler position");
  uint64_t s1 = 1, s2 = 0;
  for (uint8_t b : raw) {
    s1 = (s1 + b) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  if (be32(idat, p) != uint32_t(s2 << 16 | s1)) return fail("adler");
  const size_t row = 1 + 3 * size_t(d.width);
  if (raw.size() != row * d.height) return fail("raw size");
  for (uint32_t y = 0; y < d.height; ++y) {
    if (raw[y * row] != 0) return fail("filter byte");
    d.rgb.insert(d.rgb.end(), raw.begin() + long(y * row + 1), raw.begin() + long((y + 1) * row));
  }
  d.ok = true;
  return d;
}

std::vector<uint32_t> pattern(int width, int height, int stride) {
  std::vector<uint32_t> px(size_t(stride) * height, 0xDEADBEEF);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      px[size_t(y) * stride + x] = 0xFF000000u | uint32_t(x * 7 + y) << 16 | uint32_t(y * 13) << 8 | uint32_t(x ^ y);
  return px;
}

void expect_pixels(const Decoded& d, const std::vector<uint32_t>& px, int stride) {
  ASSERT_TRUE(d.ok) << d.error;
  for (uint32_t y = 0; y < d.height; ++y) {
    for (uint32_t x = 0; x < d.width; ++x) {
      const uint32_t p = px[size_t(y) * stride + x];
      const uint8_t* got = &d.rgb[(size_t(y) * d.width + x) * 3];
      ASSERT_EQ(got[0], uint8_t(p >> 16)) << x << "," << y;
      ASSERT_EQ(got[1], uint8_t(p >> 8)) << x << "," << y;
      ASSERT_EQ(got[2], uint8_t(p)) << x << "," << y;
    }
  }
}

TEST(Png, ChecksumsMatchTheirDefinitions) {
  // The CRC of a bare IEND chunk is a constant every PNG file ends with.
  EXPECT_EQ(png_crc32_update(0, "IEND", 4), 0xAE426082u);
  std::vector<uint8_t> data(100000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 2654435761u >> 13);
  EXPECT_EQ(png_crc32_update(0, data.data(), data.size()), crc32_bitwise(data.data(), data.size()));
  // Fed in pieces, the same value.
  EXPECT_EQ(png_crc32_update(png_crc32_update(0, data.data(), 777), data.data() + 777, data.size() - 777),
            crc32_bitwise(data.data(), data.size()));
  EXPECT_EQ(png_adler32(reinterpret_cast<const uint8_t*>("Wikipedia"), 9), 0x11E60398u);
  EXPECT_EQ(png_adler32(nullptr, 0), 1u);
  // Long runs of 0xFF are where a missing modulo would overflow.
  std::vector<uint8_t> ff(200000, 0xFF);
  uint64_t s1 = 1, s2 = 0;
  for (uint8_t b : ff) {
    s1 = (s1 + b) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  EXPECT_EQ(png_adler32(ff.data(), ff.size()), uint32_t(s2 << 16 | s1));
}

TEST(Png, SizesOfAConsoleFrame) {
  EXPECT_EQ(png_raw_size(320, 224), 215264u);
  EXPECT_EQ(png_file_size(320, 224), 215347u);
  EXPECT_EQ(png_raw_size(0, 224), 0u);
  EXPECT_EQ(png_file_size(320, -1), 0u);
}

TEST(Png, ConsoleFrameIsFourStoredBlocks) {
  TempDir dir;
  const auto px = pattern(320, 224, 512);
  const std::string path = dir.file("frame.png");
  ASSERT_EQ(png_write_pixels(path.c_str(), px.data(), 320, 224, 512), 1);
  const std::string file = slurp(path);
  EXPECT_EQ(file.size(), 215347u);
  const Decoded d = decode(file);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.chunk_types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  EXPECT_EQ(d.block_sizes, (std::vector<uint32_t>{65535, 65535, 65535, 18659}));
  EXPECT_EQ(d.width, 320u);
  EXPECT_EQ(d.height, 224u);
  expect_pixels(d, px, 512);
  EXPECT_FALSE(host_test::exists(path + ".tmp"));
}

TEST(Png, BlockBoundaries) {
  // 15 rows of 1 + 3 x 1456 bytes are exactly one full block; one more row
  // spills into a second block.
  struct Case {
    int width, height;
    std::vector<uint32_t> blocks;
  } cases[] = {
      {1, 1, {4}},
      {1456, 15, {65535}},
      {1456, 16, {65535, 4369}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const auto px = pattern(c.width, c.height, c.width + 3);
    const std::string path = dir.file("b.png");
    ASSERT_EQ(png_write_pixels(path.c_str(), px.data(), c.width, c.height, c.width + 3), 1);
    const std::string file = slurp(path);
    EXPECT_EQ(file.size(), png_file_size(c.width, c.height));
    const Decoded d = decode(file);
    EXPECT_EQ(d.block_sizes, c.blocks) << c.width << "x" << c.height;
    expect_pixels(d, px, c.width + 3);
  }
}

TEST(Png, StandardToolsReadTheFile) {
  TempDir dir;
  const auto px = pattern(320, 224, 320);
  const std::string path = dir.file("std.png");
  ASSERT_EQ(png_write_pixels(path.c_str(), px.data(), 320, 224, 320), 1);
  bool checked = false;
  if (std::system("command -v pngcheck >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("pngcheck -q '" + path + "' >/dev/null").c_str()), 0);
    checked = true;
  }
  if (std::system("command -v python3 >/dev/null 2>&1") == 0) {
    // Python's zlib inflates the stream; the RGB bytes must be the pixels'.
    const std::string out = dir.file("rgb.bin");
    const std::string script =
        "import struct,sys,zlib\n"
        "d=open(sys.argv[1],'rb').read();p=8;idat=b''\n"
        "while p<len(d):\n"
        " n,=struct.unpack('>I',d[p:p+4]);t=d[p+4:p+8]\n"
        " assert zlib.crc32(d[p+4:p+8+n])==struct.unpack('>I',d[p+8+n:p+12+n])[0]\n"
        " if t==b'IHDR': w,h=struct.unpack('>II',d[p+8:p+16])\n"
        " if t==b'IDAT': idat+=d[p+8:p+8+n]\n"
        " p+=12+n\n"
        "r=zlib.decompress(idat);s=1+3*w\n"
        "open(sys.argv[2],'wb').write(b''.join(r[y*s+1:(y+1)*s] for y in range(h)))\n";
    const std::string script_path = dir.file("read.py");
    host_test::write_file(script_path, script);
    ASSERT_EQ(std::system(("python3 '" + script_path + "' '" + path + "' '" + out + "'").c_str()), 0);
    Decoded d;
    d.ok = true;
    d.width = 320;
    d.height = 224;
    const std::string rgb = slurp(out);
    d.rgb.assign(rgb.begin(), rgb.end());
    ASSERT_EQ(d.rgb.size(), size_t(320 * 224 * 3));
    expect_pixels(d, px, 320);
    checked = true;
  }
  if (!checked) GTEST_SKIP() << "neither pngcheck nor python3 is installed";
}

TEST(Png, RefusesBadInputAndUnwritablePaths) {
  TempDir dir;
  const auto px = pattern(8, 8, 8);
  const std::string path = dir.file("x.png");
  EXPECT_EQ(png_write_pixels(path.c_str(), px.data(), 0, 8, 8), 0);
  EXPECT_EQ(png_write_pixels(path.c_str(), px.data(), 8, 8, 7), 0);
  EXPECT_EQ(png_write_pixels(path.c_str(), nullptr, 8, 8, 8), 0);
  EXPECT_EQ(png_write_pixels(nullptr, px.data(), 8, 8, 8), 0);
  EXPECT_FALSE(host_test::exists(path));
  const std::string missing = dir.file("no/such/folder/x.png");
  EXPECT_EQ(png_write_pixels(missing.c_str(), px.data(), 8, 8, 8), 0);
  EXPECT_FALSE(host_test::exists(missing));
}

class PngScreenshot : public testing::Test {
 protected:
  void SetUp() override {
    DirsSources src{"/opt/tvx/tralvenox", nullptr, dir_.path().c_str(), nullptr};
    dirs_resolve_from(&src);
    host_data_folder_reset();
    host_video_reset();
  }
  void TearDown() override {
    host_video_reset();
    dirs_reset();
    host_data_folder_reset();
  }
  TempDir dir_;
};

TEST_F(PngScreenshot, WritesTheHostFrameIntoTheDataFolder) {
  // Two lines through the line callback; the frame is 320 x 224 from start.
  std::vector<uint32_t> line(320);
  for (int x = 0; x < 320; ++x) line[x] = 0xFF000000u | uint32_t(x) << 8 | 0x40;
  host_on_line(nullptr, 0, line.data(), 320);
  host_on_line(nullptr, 223, line.data(), 320);
  testing::internal::CaptureStderr();
  EXPECT_EQ(png_write_screenshot("shot.png"), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[SCREENSHOT] wrote " + dir_.file("shot.png") + "\n");
  const Decoded d = decode(slurp(dir_.file("shot.png")));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.width, 320u);
  EXPECT_EQ(d.height, 224u);
  for (int y : {0, 223}) {
    const uint8_t* px = &d.rgb[(size_t(y) * 320 + 200) * 3];
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 200);
    EXPECT_EQ(px[2], 0x40);
  }
}

TEST_F(PngScreenshot, FailureSaysSo) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(png_write_screenshot("missing/folder/shot.png"), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[SCREENSHOT] failed to write " + dir_.path() + "/missing/folder/shot.png\n");
}

}  // namespace
