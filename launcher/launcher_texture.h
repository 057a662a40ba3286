// Image files (PNG, JPEG, TGA) into OpenGL ES textures for the launcher's
// pictures, with an optional colour key for pictures without alpha: the
// first pixel's colour, and every pixel within the tolerance of it in each
// channel, becomes transparent.
#pragma once
#include <cstdint>

struct LauncherTexture {
  uint32_t id;  // GL texture name, 0 = not loaded
  int32_t width;
  int32_t height;
};

// 8-bit RGBA pixels, or null for a null/empty path, an unreadable file or a
// zero size. Free with image_free.
unsigned char* image_load_rgba(const char* path, int* w, int* h);
void image_free(unsigned char* pixels);

// Keys out the first pixel's colour: alpha 0 where the largest per-channel
// difference to it is at most `tolerance`.
void image_color_key(unsigned char* rgba, int w, int h, int tolerance);

// tolerance < 0: no key. A file that does not load gives {0, 0, 0}.
void texture_load(LauncherTexture* out, const char* path, int tolerance);
void texture_load_plain(LauncherTexture* out, const char* path);
void texture_load_keyed(LauncherTexture* out, const char* path, int tolerance);  // negative counts as 0
void texture_delete(LauncherTexture* t);

// The pixel-depth byte of a TGA header (offset 16), or -1 when the first 18
// bytes cannot be read.
int image_tga_depth(const char* path);
