// Window shots: the whole drawable, menus and overlays included, as a PNG
// file in the host's form (8-bit RGB, stored deflate blocks), written
// atomically.
#include <cstdio>
#include <new>

#include "frontend/frontend_shell.h"
#include "host/png.h"

int frontend_window_shot_write(std::string* path, const uint8_t* rgba_bottom_up, int width, int height) {
  if (!path || path->empty()) return 0;
  int ok = 0;
  if (rgba_bottom_up && width > 0 && height > 0) {
    // GL rows run from the bottom; the file's from the top.
    uint32_t* argb = new (std::nothrow) uint32_t[size_t(width) * size_t(height)];
    if (argb) {
      for (int y = 0; y < height; ++y) {
        const uint8_t* src = rgba_bottom_up + size_t(height - 1 - y) * size_t(width) * 4;
        uint32_t* dst = argb + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x, src += 4)
          dst[x] = 0xFF000000u | uint32_t(src[0]) << 16 | uint32_t(src[1]) << 8 | src[2];
      }
      ok = png_write_pixels(path->c_str(), argb, width, height, width);
      delete[] argb;
    }
  }
  std::fprintf(stderr, "[frontend] window shot %s %s\n", ok ? "written to" : "FAILED:", path->c_str());
  path->clear();
  return ok;
}
