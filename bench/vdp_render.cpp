// Renders a busy 224-line H40 frame: both planes full of varied tiles with
// flips, priorities and palettes, per-line horizontal scroll, and 80 linked
// sprites of mixed sizes spread over the screen. Reports frames per second
// and counts heap allocations made while rendering (must be 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "bench/alloc_counter.h"
#include "chips/palette.h"
#include "chips/vdp.h"

namespace {

uint32_t g_seed = 0x12345678u;
uint32_t rnd() {
    g_seed ^= g_seed << 13;
    g_seed ^= g_seed >> 17;
    g_seed ^= g_seed << 5;
    return g_seed;
}

void put_word(VdpState* s, uint32_t a, uint16_t w) {
    s->vram[a & 0xFFFF] = uint8_t(w >> 8);
    s->vram[(a + 1) & 0xFFFF] = uint8_t(w);
}

// Scene layout: tiles 0-1023 (0x0000-0x7FFF), plane A 0xC000, plane B 0xE000,
// window 0xB000 (unused), sprites 0xD800, hscroll 0xDC00.
void build_scene(VdpState* s, bool shadow_highlight, bool column_vscroll) {
    vdp_init(s);
    s->cram_write = palette_cram_cb;
    s->reg[1] = 0x44;
    s->reg[2] = 0xC000 >> 10;
    s->reg[3] = 0xB000 >> 10;
    s->reg[4] = 0xE000 >> 13;
    s->reg[5] = 0xD800 >> 9;
    s->reg[7] = 0x10;
    s->reg[11] = uint8_t(0x03 | (column_vscroll ? 0x04 : 0));
    s->reg[12] = uint8_t(0x81 | (shadow_highlight ? 0x08 : 0));
    s->reg[13] = 0xDC00 >> 10;
    s->reg[16] = 0x01;
    // Tiles with roughly one transparent pixel in four.
    for (int a = 32; a < 1024 * 32; ++a) {
        uint8_t b = 0;
        for (int nib = 0; nib < 2; ++nib) {
            const uint32_t r = rnd();
            const uint8_t p = (r & 3) == 0 ? 0 : uint8_t(1 + (r >> 8) % 15);
            b = uint8_t((b << 4) | p);
        }
        s->vram[a] = b;
    }
    for (int plane = 0; plane < 2; ++plane) {
        const uint32_t base = plane ? 0xE000 : 0xC000;
        for (int c = 0; c < 64 * 32; ++c) {
            const uint32_t r = rnd();
            const uint16_t tile = uint16_t(1 + r % 1023);
            put_word(s, base + c * 2, uint16_t((r & 0xF800) | tile));
        }
    }
    for (int l = 0; l < 224; ++l) {
        put_word(s, 0xDC00 + l * 4, uint16_t(rnd() & 0x3FF));
        put_word(s, 0xDC00 + l * 4 + 2, uint16_t(rnd() & 0x3FF));
    }
    for (int i = 0; i < 40; ++i) s->vsram[i] = uint16_t(rnd() & 0x3FF);
    // 80 sprites, 8 to 32 pixels each way, spread over the visible area.
    for (int i = 0; i < 80; ++i) {
        const uint32_t e = 0xD800 + i * 8;
        const uint32_t r = rnd();
        const uint8_t size = uint8_t(r & 0x0F);
        put_word(s, e, uint16_t(128 + (i * 224 / 80) + (r >> 8) % 16));
        s->vram[e + 2] = size;
        s->vram[e + 3] = uint8_t(i < 79 ? i + 1 : 0);
        put_word(s, e + 4, uint16_t((rnd() & 0xF800) | (1 + rnd() % 1000)));
        put_word(s, e + 6, uint16_t(128 + rnd() % 320));
    }
    for (uint32_t i = 0; i < 64; ++i) palette_set_cram(i, uint16_t((i * 0x0246u) & 0x0EEE));
}

void render_frames(benchmark::State& state, bool shadow_highlight, bool column_vscroll) {
    auto s = std::make_unique<VdpState>();
    build_scene(s.get(), shadow_highlight, column_vscroll);
    alignas(64) static uint8_t line[kVdpMaxLineWidth];
    uint64_t sum = 0;
    const uint64_t allocs_before = g_allocs.load();
    for (auto _ : state) {
        for (int l = 0; l < 224; ++l) {
            vdp_render_line(s.get(), l, line);
            sum += line[l];
        }
        benchmark::DoNotOptimize(sum);
    }
    const uint64_t allocs = g_allocs.load() - allocs_before;
    if (allocs != 0) state.SkipWithError("the renderer allocated");
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocs"] = double(allocs);
    state.counters["overflow"] = s->sprite_overflow;
}

void BM_VdpRenderBusyFrameH40(benchmark::State& state) { render_frames(state, false, false); }
void BM_VdpRenderBusyFrameH40ShadowColumns(benchmark::State& state) { render_frames(state, true, true); }

// A frame to 32-bit pixels: the index line mapped after it is rendered, and
// mapped while it is composed (what the frame loop does).
void render_pixel_frames(benchmark::State& state, bool fused) {
    auto s = std::make_unique<VdpState>();
    build_scene(s.get(), false, false);
    alignas(64) static uint8_t line[kVdpMaxLineWidth];
    alignas(64) static uint32_t px[kVdpMaxLineWidth];
    uint64_t sum = 0;
    for (auto _ : state) {
        for (int l = 0; l < 224; ++l) {
            if (fused) {
                vdp_render_line_rgb(s.get(), l, line, px);
            } else {
                const int n = vdp_render_line(s.get(), l, line);
                palette_map_line(line, n, px);
            }
            sum += px[l];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_VdpRenderPixelsTwoPass(benchmark::State& state) { render_pixel_frames(state, false); }
void BM_VdpRenderPixelsWhileComposing(benchmark::State& state) { render_pixel_frames(state, true); }

// Index line to 32-bit pixels, the frame loop's other per-line step.
void BM_PaletteMapFrame(benchmark::State& state) {
    static uint8_t line[320];
    static uint32_t px[320];
    for (int i = 0; i < 320; ++i) line[i] = uint8_t(rnd());
    for (auto _ : state) {
        for (int l = 0; l < 224; ++l) palette_map_line(line, 320, px);
        benchmark::DoNotOptimize(px);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_VdpRenderBusyFrameH40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VdpRenderBusyFrameH40ShadowColumns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaletteMapFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VdpRenderPixelsTwoPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VdpRenderPixelsWhileComposing)->Unit(benchmark::kMicrosecond);
