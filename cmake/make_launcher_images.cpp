// Build-time generator of the launcher's own pictures, written as TGA files
// into the folder given on the command line: the pad picture (24-bit on a flat
// backdrop the launcher keys out), the brand mark, the four verdict icons, the
// memory card and the five cartridges (32-bit with alpha).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

struct Image {
  int w, h;
  std::vector<Rgba> px;
  Image(int w_, int h_, Rgba fill) : w(w_), h(h_), px(size_t(w_) * size_t(h_), fill) {}
  void set(int x, int y, Rgba c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * size_t(w) + size_t(x)] = c;
  }
  void rect(int x0, int y0, int x1, int y1, Rgba c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) set(x, y, c);
  }
  void round_rect(int x0, int y0, int x1, int y1, int r, Rgba c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const int cx = x < x0 + r ? x0 + r : (x >= x1 - r ? x1 - r - 1 : x);
        const int cy = y < y0 + r ? y0 + r : (y >= y1 - r ? y1 - r - 1 : y);
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) set(x, y, c);
      }
  }
  void disc(int cx, int cy, int r, Rgba c) {
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) set(x, y, c);
  }
};

bool write_tga(const std::string& path, const Image& img, bool alpha) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  uint8_t header[18] = {};
  header[2] = 2;  // uncompressed true colour
  header[12] = uint8_t(img.w & 0xFF);
  header[13] = uint8_t(img.w >> 8);
  header[14] = uint8_t(img.h & 0xFF);
  header[15] = uint8_t(img.h >> 8);
  header[16] = alpha ? 32 : 24;
  header[17] = uint8_t((alpha ? 8 : 0) | 0x20);  // top-left origin
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  for (const Rgba& p : img.px) {
    const uint8_t bgra[4] = {p.b, p.g, p.r, p.a};
    ok = ok && std::fwrite(bgra, 1, alpha ? 4 : 3, f) == size_t(alpha ? 4 : 3);
  }
  return std::fclose(f) == 0 && ok;
}

constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kBackdrop{255, 0, 255, 255};  // keyed out by the launcher
constexpr Rgba kBody{46, 52, 64, 255};
constexpr Rgba kEdge{70, 80, 98, 255};
constexpr Rgba kButton{23, 162, 230, 255};
constexpr Rgba kDark{20, 22, 28, 255};

Image pad() {
  Image img(160, 100, kBackdrop);
  img.round_rect(6, 14, 154, 88, 30, kEdge);
  img.round_rect(9, 17, 151, 85, 27, kBody);
  img.rect(28, 44, 56, 54, kDark);  // d-pad
  img.rect(37, 35, 47, 63, kDark);
  img.disc(108, 56, 7, kButton);    // A B C
  img.disc(124, 50, 7, kButton);
  img.disc(140, 44, 7, kButton);
  img.round_rect(72, 60, 88, 66, 3, kDark);  // start
  return img;
}

// Letters of the console's name, 5 x 9 cells ('#' inked), drawn 2 x 2 each:
// a capital T, then lower case on a common baseline.
struct Letter {
  char c;
  const char* rows[9];
};
constexpr Letter kLetters[] = {
    {'T', {"#####", "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'r', {".....", ".....", ".....", "#.##.", "##..#", "#....", "#....", "#....", "#...."}},
    {'a', {".....", ".....", ".....", ".###.", "....#", ".####", "#...#", "#..##", ".##.#"}},
    {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'v', {".....", ".....", ".....", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
    {'e', {".....", ".....", ".....", ".###.", "#...#", "#####", "#....", "#...#", ".###."}},
    {'n', {".....", ".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#", "#...#"}},
};

void letter(Image& img, char c, int x0, int y0, Rgba ink) {
  for (const Letter& l : kLetters) {
    if (l.c != c) continue;
    for (int r = 0; r < 9; ++r)
      for (int col = 0; col < 5; ++col)
        if (l.rows[r][col] == '#') img.rect(x0 + col * 2, y0 + r * 2, x0 + col * 2 + 2, y0 + r * 2 + 2, ink);
  }
}

// The tile with its "T", and the console's name lettered beside it.
Image brand() {
  Image img(128, 32, kClear);
  img.round_rect(0, 0, 32, 32, 8, kButton);
  img.rect(8, 7, 24, 11, Rgba{255, 255, 255, 255});  // a "T"
  img.rect(14, 11, 18, 26, Rgba{255, 255, 255, 255});
  const char* name = "Tralven";
  for (int i = 0; name[i]; ++i) letter(img, name[i], 40 + i * 12, 7, Rgba{233, 237, 245, 255});
  return img;
}

Image verdict(Rgba c) {
  Image img(24, 24, kClear);
  img.disc(11, 11, 11, c);
  img.disc(11, 11, 4, Rgba{255, 255, 255, 255});
  return img;
}

Image memcard() {
  Image img(32, 40, kClear);
  img.round_rect(2, 2, 30, 38, 4, Rgba{140, 148, 164, 255});
  img.rect(8, 28, 24, 36, Rgba{212, 175, 55, 255});
  return img;
}

Image cart(Rgba label) {
  Image img(48, 56, kClear);
  img.round_rect(2, 2, 46, 54, 5, Rgba{60, 64, 72, 255});
  img.rect(6, 44, 42, 54, Rgba{40, 42, 48, 255});
  if (label.a) img.round_rect(8, 8, 40, 36, 3, label);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = write_tga(dir + "/pad_tralven.tga", pad(), false);
  ok = ok && write_tga(dir + "/brand_tralven.tga", brand(), true);
  ok = ok && write_tga(dir + "/verdict_ok.tga", verdict(Rgba{70, 227, 155, 255}), true);
  ok = ok && write_tga(dir + "/verdict_warn.tga", verdict(Rgba{245, 178, 60, 255}), true);
  ok = ok && write_tga(dir + "/verdict_bad.tga", verdict(Rgba{230, 70, 70, 255}), true);
  ok = ok && write_tga(dir + "/verdict_none.tga", verdict(Rgba{127, 139, 164, 255}), true);
  ok = ok && write_tga(dir + "/memcard.tga", memcard(), true);
  ok = ok && write_tga(dir + "/cart_empty.tga", cart(kClear), true);
  ok = ok && write_tga(dir + "/cart_red.tga", cart(Rgba{220, 60, 60, 255}), true);
  ok = ok && write_tga(dir + "/cart_blue.tga", cart(Rgba{60, 110, 220, 255}), true);
  ok = ok && write_tga(dir + "/cart_yellow.tga", cart(Rgba{235, 200, 60, 255}), true);
  ok = ok && write_tga(dir + "/cart_green.tga", cart(Rgba{70, 190, 90, 255}), true);
  if (!ok) std::fprintf(stderr, "could not write the launcher images into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
