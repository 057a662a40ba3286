// Build-time generator of the launcher's flag sheet: every two-letter pair
// the system's colour emoji font has a flag of its own for, cropped to its ink and
// fitted into a 40 x 30 cell of a 26 x 26 grid (row = first letter, column =
// second), written as a PNG. Pairs the font has no flag for stay transparent.
// Without a colour emoji font nothing is written and the launcher draws
// flags through its emoji provider instead.
//   make_launcher_flag_sheet <output.png>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <vector>

#include "launcher/launcher_flags.h"
#include "platform/color_emoji.h"

namespace {

constexpr int kCellW = 40, kCellH = 30, kCells = 26;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_launcher_flag_sheet <output.png>\n");
    return 2;
  }
  const int sheet_w = kCellW * kCells, sheet_h = kCellH * kCells;
  std::vector<uint8_t> sheet(size_t(sheet_w) * size_t(sheet_h) * 4, 0);
  auto pair_of = [](int a, int b, unsigned char* out) {
    const unsigned char pair[8] = {0xF0, 0x9F, 0x87, uint8_t(0xA6 + a), 0xF0, 0x9F, 0x87, uint8_t(0xA6 + b)};
    std::copy_n(pair, 8, out);
  };
  // "ZZ" names no country: whatever the font draws for it (a placeholder
  // flag, or two letters) marks a pair without a flag of its own.
  unsigned char pair[8];
  pair_of(25, 25, pair);
  unsigned unknown[2] = {0, 0};
  const int unknown_count = color_emoji_shape(reinterpret_cast<const char*>(pair), 8, unknown, 2);
  int flags = 0;
  for (int a = 0; a < kCells; ++a)
    for (int b = 0; b < kCells; ++b) {
      pair_of(a, b, pair);
      unsigned glyph = 0;
      if (color_emoji_shape(reinterpret_cast<const char*>(pair), 8, &glyph, 1) != 1) continue;
      if (unknown_count == 1 && glyph == unknown[0]) continue;
      ColorEmojiImage img;
      if (!color_emoji_draw(reinterpret_cast<const char*>(pair), 8, &img)) continue;
      int x0 = img.width, x1 = -1, y0 = img.height, y1 = -1;
      for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
          if (img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4 + 3]) {
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
          }
      if (x1 < x0) continue;
      const int iw = x1 - x0 + 1, ih = y1 - y0 + 1;
      const double s = std::min(double(kCellW) / iw, double(kCellH) / ih);
      const int ow = std::max(1, std::min(kCellW, int(iw * s + 0.5))), oh = std::max(1, std::min(kCellH, int(ih * s + 0.5)));
      std::vector<uint8_t> cell(size_t(ow) * size_t(oh) * 4);
      image_box_filter(&img.rgba[(size_t(y0) * size_t(img.width) + size_t(x0)) * 4], img.width, iw, ih, cell.data(), ow,
                       oh);
      const int ox = b * kCellW + (kCellW - ow) / 2, oy = a * kCellH + (kCellH - oh) / 2;
      for (int y = 0; y < oh; ++y)
        std::copy_n(&cell[size_t(y) * size_t(ow) * 4], size_t(ow) * 4,
                    &sheet[(size_t(oy + y) * size_t(sheet_w) + size_t(ox)) * 4]);
      ++flags;
    }
  if (flags == 0) {
    std::fprintf(stderr, "make_launcher_flag_sheet: no colour emoji flags on this system; no sheet written\n");
    return 0;
  }
  if (!stbi_write_png(argv[1], sheet_w, sheet_h, 4, sheet.data(), sheet_w * 4)) {
    std::fprintf(stderr, "make_launcher_flag_sheet: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
