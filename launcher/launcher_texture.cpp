/*
 * Decodes picture files with stb_image and uploads them as OpenGL ES textures. texture_load does
 * the whole path: decode to RGBA, optionally key out a colour, upload, free the pixels; the plain
 * and keyed variants only choose its tolerance. Loading and deleting textures need a current GL
 * context, while the pixel functions and the TGA header probe do not.
 */
#include "launcher/launcher_texture.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

unsigned char* image_load_rgba(const char* path, int* w, int* h) {
  if (w) *w = 0;
  if (h) *h = 0;
  if (!path || !*path) return nullptr;
  int iw = 0, ih = 0, comp = 0;
  // The 4 makes stb_image deliver four channels whatever the file holds; comp receives the file's
  // own count and is not used.
  unsigned char* px = stbi_load(path, &iw, &ih, &comp, 4);
  if (!px) return nullptr;
  if (iw <= 0 || ih <= 0) {
    stbi_image_free(px);
    return nullptr;
  }
  if (w) *w = iw;
  if (h) *h = ih;
  return px;
}

void image_free(unsigned char* pixels) {
  if (pixels) stbi_image_free(pixels);
}

void image_color_key(unsigned char* rgba, int w, int h, int tolerance) {
  if (!rgba || w <= 0 || h <= 0 || tolerance < 0) return;
  const int kr = rgba[0], kg = rgba[1], kb = rgba[2];
  const size_t n = size_t(w) * size_t(h);
  for (size_t i = 0; i < n; ++i) {
    unsigned char* p = rgba + i * 4;
    // The largest channel difference decides. With key (255, 0, 255) and tolerance 10, pixel (250,
    // 8, 255) has d = 8 and turns transparent. Other pixels keep their alpha.
    int d = std::abs(p[0] - kr);
    const int dg = std::abs(p[1] - kg), db = std::abs(p[2] - kb);
    if (dg > d) d = dg;
    if (db > d) d = db;
    if (d <= tolerance) p[3] = 0;
  }
}

// Overwrites *out without deleting a texture it already names, so call texture_delete first when
// reusing a record.
void texture_load(LauncherTexture* out, const char* path, int tolerance) {
  if (!out) return;
  *out = LauncherTexture{};
  int w = 0, h = 0;
  unsigned char* px = image_load_rgba(path, &w, &h);
  if (!px) return;
  if (tolerance >= 0) image_color_key(px, w, h, tolerance);
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // No mipmaps are uploaded, and the default minifying filter would need them.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // OpenGL ES 2 requires edge clamping for sizes that are not powers of two.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glBindTexture(GL_TEXTURE_2D, 0);
  // glTexImage2D has copied the pixels by now.
  image_free(px);
  out->id = id;
  out->width = w;
  out->height = h;
}

void texture_load_plain(LauncherTexture* out, const char* path) { texture_load(out, path, -1); }

void texture_load_keyed(LauncherTexture* out, const char* path, int tolerance) {
  // A negative value would turn keying off in texture_load; 0 keys exact colour matches only.
  texture_load(out, path, tolerance < 0 ? 0 : tolerance);
}

void texture_delete(LauncherTexture* t) {
  if (!t || t->id == 0) return;
  GLuint id = t->id;
  glDeleteTextures(1, &id);
  // Makes a second delete do nothing; width and height keep their old values.
  t->id = 0;
}

int image_tga_depth(const char* path) {
  if (!path || !*path) return -1;
  FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  unsigned char header[18];
  const size_t got = std::fread(header, 1, sizeof header, f);
  std::fclose(f);
  return got == sizeof header ? header[16] : -1;
}
