// Index-line colour table, kept in step with CRAM.
#include "chips/palette.h"

#include <array>
#include <cstring>

// DAC output of a 3-bit component, and the same component through the
// shadow (about half) and highlight (half plus half) paths.
const uint8_t kPaletteLevelNormal[8] = {0, 49, 87, 119, 146, 174, 206, 255};
const uint8_t kPaletteLevelShadow[8] = {0, 27, 49, 71, 87, 103, 119, 130};
const uint8_t kPaletteLevelHighlight[8] = {130, 146, 157, 174, 190, 206, 228, 255};

namespace {
// Entry 192 is opaque black from the start (the machine sets it again at
// init); CRAM entries stay 0 until their first write.
constexpr std::array<uint32_t, 256> initial_table() {
    std::array<uint32_t, 256> t{};
    t[192] = 0xFF000000u;
    return t;
}
std::array<uint32_t, 256> g_table = initial_table();

inline uint32_t argb(const uint8_t* levels, uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | (uint32_t(levels[r]) << 16) | (uint32_t(levels[g]) << 8) | levels[b];
}
}  // namespace

uint32_t* palette_table() { return g_table.data(); }

void palette_set_cram(uint32_t index, uint16_t value) {
    index &= 63;
    const uint32_t r = (value >> 1) & 7;
    const uint32_t g = (value >> 5) & 7;
    const uint32_t b = (value >> 9) & 7;
    g_table[index] = argb(kPaletteLevelNormal, r, g, b);
    g_table[index + 64] = argb(kPaletteLevelShadow, r, g, b);
    g_table[index + 128] = argb(kPaletteLevelHighlight, r, g, b);
}

void palette_cram_cb(void* /*user*/, uint32_t index, uint16_t value) {
    if (index < 64) palette_set_cram(index, value);
}

void palette_rebuild(const uint16_t cram[64]) {
    for (uint32_t i = 0; i < 64; ++i) palette_set_cram(i, cram[i]);
}

void palette_set_ext(const uint32_t* colours) {
    if (colours) std::memcpy(g_table.data() + 193, colours, 63 * sizeof(uint32_t));
}

void palette_map_line(const uint8_t* index_line, int n, uint32_t* out) {
    // Restrict-qualified locals: the output cannot alias the table or the
    // index line, so the loads of several pixels can be issued ahead of the
    // stores instead of one pixel at a time.
    const uint32_t* __restrict table = g_table.data();
    const uint8_t* __restrict in = index_line;
    uint32_t* __restrict dst = out;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t idx;
        std::memcpy(&idx, in + i, 8);
        // Eight pixels of one colour (backdrop, solid tiles, pads): one
        // lookup, stored eight times.
        if (idx == (idx & 0xFF) * 0x0101010101010101ull) {
            const uint32_t c = table[idx & 0xFF];
            for (int k = 0; k < 8; ++k) dst[i + k] = c;
            continue;
        }
        const uint32_t c0 = table[idx & 0xFF], c1 = table[(idx >> 8) & 0xFF];
        const uint32_t c2 = table[(idx >> 16) & 0xFF], c3 = table[(idx >> 24) & 0xFF];
        const uint32_t c4 = table[(idx >> 32) & 0xFF], c5 = table[(idx >> 40) & 0xFF];
        const uint32_t c6 = table[(idx >> 48) & 0xFF], c7 = table[idx >> 56];
        dst[i] = c0;
        dst[i + 1] = c1;
        dst[i + 2] = c2;
        dst[i + 3] = c3;
        dst[i + 4] = c4;
        dst[i + 5] = c5;
        dst[i + 6] = c6;
        dst[i + 7] = c7;
    }
    for (; i < n; ++i) dst[i] = table[in[i]];
}
