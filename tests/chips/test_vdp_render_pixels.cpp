// Pixels mapped while a line is composed against the index line mapped
// afterwards, over scenes drawn from a fixed seed: random VRAM, CRAM and
// VSRAM under random register settings (cell modes, interlace, scroll modes,
// plane sizes, window, shadow/highlight, display off), widened and padded
// lines, the extension colours, a line hook and the plane B diagnostic.
// The pictures themselves are pinned by a hash of every index line and
// pixel, so neither path can drift.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "chips/palette.h"
#include "chips/vdp.h"

namespace {

struct Lcg {
  uint32_t s;
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  uint32_t below(uint32_t n) { return next() % n; }
};

// A hook that puts raw values into the sprite line: an extension colour, the
// opaque black and a value above it.
void raw_hook(void* user, VdpState*, VdpLineInfo* info) {
  const uint32_t salt = *static_cast<uint32_t*>(user);
  for (int x = 0; x < info->width; x += 7) {
    info->sprite_opaque[x] = 1;
    info->sprite_priority[x] = uint8_t((x + salt) & 1);
    info->sprite_colour[x] = uint8_t(x % 3 == 0 ? 200 : (x % 3 == 1 ? 192 : 17));
  }
}

struct Scene {
  VdpState s{};
  uint32_t hook_salt = 0;
  bool hook = false;
  bool ext = false;
  uint32_t ext_colours[63];
};

void build(Scene& sc, uint32_t seed) {
  Lcg r{seed};
  VdpState& s = sc.s;
  vdp_init(&s);
  for (auto& b : s.vram) b = uint8_t(r.next());
  for (int i = 0; i < 64; ++i) {
    s.cram[i] = uint16_t(r.next() & 0x0EEE);
    palette_set_cram(uint32_t(i), s.cram[i]);
  }
  for (auto& v : s.vsram) v = uint16_t(r.next() & 0x7FF);
  s.reg[0] = 0x04;
  s.reg[1] = uint8_t(0x04 | (r.below(8) ? 0x40 : 0) | (r.below(4) == 0 ? 0x08 : 0));
  s.reg[2] = uint8_t(r.below(8) << 3);
  s.reg[3] = uint8_t(r.below(64) << 1);
  s.reg[4] = uint8_t(r.below(8));
  s.reg[5] = uint8_t(r.below(128) << 1);
  s.reg[7] = uint8_t(r.below(64));
  s.reg[11] = uint8_t(r.below(8));
  s.reg[12] = uint8_t((r.below(2) ? 0x81 : 0x00) | (r.below(3) == 0 ? 0x08 : 0) | (r.below(4) == 0 ? 0x06 : 0));
  s.reg[13] = uint8_t(r.below(64));
  static const uint8_t kSizes[] = {0x00, 0x01, 0x10, 0x11, 0x03, 0x30, 0x13};
  s.reg[16] = kSizes[r.below(7)];
  s.reg[17] = uint8_t(r.below(256));
  s.reg[18] = uint8_t(r.below(256));
  vdp_set_no_sprite_limit(int(r.below(2)));
  vdp_set_ws_columns(r.below(3) == 0 ? int(r.below(100)) : 0);
  vdp_set_min_width(r.below(3) == 0 ? int(r.below(513)) : 0);
  vdp_set_ws_pad_black(int(r.below(2)));
  vdp_set_ws_bg_diag(r.below(6) == 0 ? 1 : 0);
  sc.hook_salt = r.next();
  sc.hook = r.below(5) == 0;
  vdp_set_line_hook(sc.hook ? raw_hook : nullptr, &sc.hook_salt);
  sc.ext = r.below(3) == 0;
  for (auto& c : sc.ext_colours) c = 0xFF000000u | r.next();
  vdp_set_ext_palette(sc.ext ? sc.ext_colours : nullptr, sc.ext ? 63 : 0);
}

void reset_switches() {
  vdp_set_line_hook(nullptr, nullptr);
  vdp_set_no_sprite_limit(0);
  vdp_set_ws_columns(0);
  vdp_set_min_width(0);
  vdp_set_ws_pad_black(0);
  vdp_set_ws_bg_diag(0);
}

constexpr int kScenes = 160;
constexpr int kLinesPerScene = 24;

int scene_line(Lcg& r, const VdpState& s) { return int(r.below(uint32_t(vdp_screen_height(&s)))); }

uint64_t fnv(uint64_t h, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
  return h;
}

// The index line mapped afterwards, as the frame loop used to: the
// extension colours copied in after the render.
uint64_t two_pass_hash() {
  uint64_t h = 0xCBF29CE484222325ull;
  static uint8_t index[2048];
  static uint32_t pixels[2048];
  for (int k = 0; k < kScenes; ++k) {
    Scene sc;
    build(sc, 0x51ED270Bu + uint32_t(k) * 7919u);
    Lcg r{uint32_t(k) + 1};
    for (int i = 0; i < kLinesPerScene; ++i) {
      const int line = scene_line(r, sc.s);
      const int n = vdp_render_line(&sc.s, line, index);
      if (const uint32_t* ext = vdp_ext_palette()) palette_set_ext(ext);
      palette_map_line(index, n, pixels);
      h = fnv(h, &n, sizeof n);
      h = fnv(h, index, size_t(n));
      h = fnv(h, pixels, size_t(n) * 4);
    }
    h = fnv(h, &sc.s.sprite_overflow, 1);
    h = fnv(h, &sc.s.sprite_collision, 1);
  }
  reset_switches();
  return h;
}

TEST(VdpRenderPixels, TheTwoPassPicturesAreThePinnedOnes) {
  // Taken from the renderer and colour table before pixels were mapped
  // during composition.
  EXPECT_EQ(two_pass_hash(), 0x1EF1071453582FF5ull);
}

TEST(VdpRenderPixels, PixelsMappedWhileComposingEqualTheIndexLineMappedAfterwards) {
  static uint8_t index_a[2048], index_b[2048];
  static uint32_t pixels_a[2048], pixels_b[2048];
  int lines = 0, hooked = 0, widened = 0, with_ext = 0, display_off = 0;
  for (int k = 0; k < kScenes; ++k) {
    Scene a, b;
    build(a, 0x51ED270Bu + uint32_t(k) * 7919u);
    Lcg ra{uint32_t(k) + 1};
    // Two-pass first, on its own copy of the state (the sprite flags).
    std::vector<int> lines_of_scene;
    for (int i = 0; i < kLinesPerScene; ++i) lines_of_scene.push_back(scene_line(ra, a.s));
    std::vector<std::vector<uint8_t>> index_ref;
    std::vector<std::vector<uint32_t>> pixel_ref;
    for (const int line : lines_of_scene) {
      const int n = vdp_render_line(&a.s, line, index_a);
      if (const uint32_t* ext = vdp_ext_palette()) palette_set_ext(ext);
      palette_map_line(index_a, n, pixels_a);
      index_ref.emplace_back(index_a, index_a + n);
      pixel_ref.emplace_back(pixels_a, pixels_a + n);
    }
    build(b, 0x51ED270Bu + uint32_t(k) * 7919u);
    for (size_t i = 0; i < lines_of_scene.size(); ++i) {
      std::fill(std::begin(pixels_b), std::end(pixels_b), 0x12345678u);
      const int n = vdp_render_line_rgb(&b.s, lines_of_scene[i], index_b, pixels_b);
      ASSERT_EQ(size_t(n), index_ref[i].size()) << "scene " << k << " line " << lines_of_scene[i];
      ASSERT_TRUE(std::equal(index_b, index_b + n, index_ref[i].begin()))
          << "scene " << k << " line " << lines_of_scene[i];
      ASSERT_TRUE(std::equal(pixels_b, pixels_b + n, pixel_ref[i].begin()))
          << "scene " << k << " line " << lines_of_scene[i];
      ++lines;
    }
    EXPECT_EQ(b.s.sprite_overflow, a.s.sprite_overflow) << "scene " << k;
    EXPECT_EQ(b.s.sprite_collision, a.s.sprite_collision) << "scene " << k;
    hooked += a.hook;
    widened += vdp_output_width(&b.s) != vdp_screen_width(&b.s);
    with_ext += a.ext;
    display_off += !(b.s.reg[1] & 0x40);
  }
  reset_switches();
  // The draw reached the cases it is for.
  EXPECT_EQ(lines, kScenes * kLinesPerScene);
  EXPECT_GT(hooked, 10);
  EXPECT_GT(widened, 10);
  EXPECT_GT(with_ext, 10);
  EXPECT_GT(display_off, 5);
}

}  // namespace
