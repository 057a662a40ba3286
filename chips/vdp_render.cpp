// Scan-line renderer: sprites, window, planes A and B and the backdrop of
// one line composed into an index line (see chips/vdp.h for its values).
//
// Work per line:
//   1. geometry (base width, extra columns, centring pad),
//   2. the sprite pass walks the linked sprite table into per-position line
//      buffers, applying the per-line sprite limit, the pixel budget and
//      X = 0 masking, and raising the overflow and collision flags,
//   3. planes A/B (or the window in place of A) are expanded into layer
//      lines tile run by tile run, so every name-table word and pattern row
//      is fetched once per 8-pixel run,
//   4. each pixel picks the first opaque source in priority order and, with
//      shadow/highlight on, moves into the shadowed or highlighted range;
//      when pixels are asked for, each stretch of the index line is mapped
//      through the colour table while it is still in the first-level cache.
//
// Nothing here allocates: all buffers are static and sized for the widest
// output line.
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chips/palette.h"
#include "chips/vdp.h"
#include "chips/vdp_internal.h"

namespace {

// Sprite line, indexed by output position. The pass writes a packed byte
// per position (bit 7 priority, bits 0-5 colour; 0 = nothing placed, since
// a placed pixel is never colour 0 of its palette) and the operator marks
// (bit 0 shadow, bit 1 highlight). The separate colour/opaque/priority
// buffers are what a line hook sees and edits; they are filled only when a
// hook or the plane B diagnostic needs the general composition.
uint8_t g_spr_packed[kVdpMaxLineWidth];
uint8_t g_spr_marks[kVdpMaxLineWidth];
uint8_t g_spr_opaque[kVdpMaxLineWidth];
uint8_t g_spr_priority[kVdpMaxLineWidth];
uint8_t g_spr_colour[kVdpMaxLineWidth];

constexpr uint8_t kMarkShadow = 1;
constexpr uint8_t kMarkHighlight = 2;

// Layer lines, indexed by output position, in the same packed form:
// bit 7 priority, bits 4-5 palette, bits 0-3 pixel (0 = transparent).
// 8 bytes of slack: tile runs are stored 8 bytes at a time.
uint8_t g_layer_a[kVdpMaxLineWidth + 8];
uint8_t g_layer_b[kVdpMaxLineWidth + 8];

// Shadow/highlight offset by (high class << 2) | marks: a high pixel is
// shadowed or highlighted by a lone mark (both cancel); a low pixel is
// shadowed unless a highlight mark lifts it back to normal.
constexpr uint8_t kShOffset[8] = {64, 64, 0, 0, 0, 64, 128, 0};

inline uint16_t vram_word(const VdpState* s, uint32_t a) {
    return uint16_t((s->vram[a & 0xFFFF] << 8) | s->vram[(a + 1) & 0xFFFF]);
}

// The four bytes at an address known to be 4-aligned (so they cannot
// straddle the end of VRAM once wrapped), in memory order.
inline uint32_t vram_row_raw(const VdpState* s, uint32_t a) {
    uint32_t v;
    std::memcpy(&v, s->vram + (a & 0xFFFC), 4);
    return v;
}

struct LineSetup {
    int h;              // cell height: 16 in interlace mode 2, else 8
    int h_shift;        // log2(h)
    int tile_shift;     // log2(tile bytes): 6 or 5
    int plane_cells_w;  // plane width in cells
    uint32_t plane_wmask, plane_hmask;
    uint32_t base_a, base_b, base_w;
    int win_cells_w;
    uint32_t win_xmask;
};

inline int plane_cells(unsigned bits) { return bits == 1 ? 64 : (bits == 3 ? 128 : 32); }

// The 8 pixels of a pattern row as bytes in screen order (flipped when asked).
inline uint64_t spread_row(uint32_t row, bool hflip) {
    uint64_t v = row;
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
    v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
    v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0Full;
    // Byte k now holds nibble k from the bottom, i.e. pixel 7 - k.
    return hflip ? v : __builtin_bswap64(v);
}

// The same from the pattern row's four bytes as they lie in VRAM (the
// first byte's high nibble is the leftmost pixel): each byte splits into its
// two nibbles, which interleave straight into screen order.
inline uint64_t spread_vram_row(uint32_t raw, bool hflip) {
#if defined(__SSE2__)
    const __m128i v = _mm_cvtsi32_si128(int(raw));
    const __m128i nib = _mm_set1_epi8(0x0F);
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), nib);
    const __m128i lo = _mm_and_si128(v, nib);
    const uint64_t px = uint64_t(_mm_cvtsi128_si64(_mm_unpacklo_epi8(hi, lo)));
    return hflip ? __builtin_bswap64(px) : px;
#else
    return spread_row(__builtin_bswap32(raw), hflip);
#endif
}

// Expands one run of a plane or the window into layer[pos..pos+count) for
// screen x starting at x with a fixed plane row y'.
void layer_span(const VdpState* s, const LineSetup& g, uint8_t* __restrict layer, int pos, int count, int x,
                uint32_t base, int row_cells, uint32_t wmask, int hscroll, uint32_t yp) {
    // Locals, so stores into the layer line cannot force reloads.
    const uint8_t* const vram = s->vram;
    const uint32_t h_mask = uint32_t(g.h - 1);
    const int tile_shift = g.tile_shift;
    const uint32_t row_base = base + ((yp >> g.h_shift) * uint32_t(row_cells)) * 2;
    const uint32_t fine_y = yp & h_mask;
    uint32_t xp = uint32_t(x - hscroll) & wmask;
    // The cell last expanded on this row of the plane: runs of equal name
    // entries (walls, blank areas) reuse its pixels.
    uint32_t last_nt = 0x10000;
    uint64_t last_px = 0;
    // The 8 pixels (screen order, attributes merged) of the cell under xp.
    auto cell = [&](uint32_t x_plane) {
        uint16_t nt;
        std::memcpy(&nt, vram + ((row_base + (x_plane >> 3) * 2) & 0xFFFE), 2);
        nt = __builtin_bswap16(nt);
        if (nt != last_nt) {
            // Rows of a cell are a power of two: a vertical flip is an XOR.
            const uint32_t ty = fine_y ^ ((nt & 0x1000) ? h_mask : 0);
            uint32_t row;
            std::memcpy(&row, vram + (((uint32_t(nt & 0x7FF) << tile_shift) + ty * 4) & 0xFFFC), 4);
            const uint64_t attr = uint64_t(((nt >> 8) & 0x80) | ((nt >> 9) & 0x30)) * 0x0101010101010101ull;
            last_px = spread_vram_row(row, nt & 0x0800) | attr;
            last_nt = nt;
        }
        return last_px;
    };
    // Each store writes 8 bytes from the run's first pixel; bytes past the
    // run are rewritten by the next run or land in the slack.
    // Head: the rest of a cell entered part way (fine horizontal scroll).
    const uint32_t col = xp & 7;
    if (col && count > 0) {
        const int run = 8 - int(col) < count ? 8 - int(col) : count;
        const uint64_t px = cell(xp) >> (8 * col);
        std::memcpy(layer + pos, &px, 8);
        pos += run;
        count -= run;
        xp = (xp + uint32_t(run)) & wmask;
    }
    // Body: whole cells, xp now on a cell boundary.
    for (; count >= 8; count -= 8, pos += 8) {
        const uint64_t px = cell(xp);
        std::memcpy(layer + pos, &px, 8);
        xp = (xp + 8) & wmask;
    }
    // Tail: the first part of one more cell.
    if (count > 0) {
        const uint64_t px = cell(xp);
        std::memcpy(layer + pos, &px, 8);
    }
}

// A scroll plane over screen x in [x0, x1), honouring per-column vertical
// scroll; origin is the output position of screen x = 0.
void plane_range(const VdpState* s, const LineSetup& g, uint8_t* layer, int origin, int x0, int x1,
                 uint32_t base, int hscroll, int vs_index, bool column_vs, int line, int base_width,
                 uint32_t vmask) {
    if (x0 >= x1) return;
    if (!column_vs) {
        const uint32_t yp = (uint32_t(line) + (s->vsram[vs_index] & vmask)) & g.plane_hmask;
        layer_span(s, g, layer, origin + x0, x1 - x0, x0, base, g.plane_cells_w, g.plane_wmask, hscroll,
                   yp);
        return;
    }
    const int last_col = (base_width - 1) / 16;
    int x = x0;
    while (x < x1) {
        int col, end;
        if (x < 0) {
            col = 0;
            end = 0;
        } else if (x >= base_width) {
            col = last_col;
            end = x1;
        } else {
            col = x >> 4;
            end = (col + 1) * 16;
            if (end > base_width) end = base_width;
        }
        if (end > x1) end = x1;
        const uint32_t yp = (uint32_t(line) + (s->vsram[2 * col + vs_index] & vmask)) & g.plane_hmask;
        layer_span(s, g, layer, origin + x, end - x, x, base, g.plane_cells_w, g.plane_wmask, hscroll, yp);
        x = end;
    }
}

// Sprite pass: fills the sprite line buffers over W output positions.
void sprite_pass(VdpState* s, const LineSetup& g, int line, int width, int origin, bool h40, bool sh) {
    std::memset(g_spr_packed, 0, size_t(width));
    std::memset(g_spr_marks, 0, size_t(width));

    const bool limits = !g_vdp.no_sprite_limit;
    const int per_line = h40 ? 20 : 16;
    const int max_entries = h40 ? 80 : 64;
    const int y_offset = g.h == 16 ? 256 : 128;
    const uint32_t table = uint32_t(s->reg[5]) << 9;
    int budget = width;
    int count = 0;
    int scanned = 0;
    uint32_t index = 0;
    for (;;) {
        const uint32_t e = table + index * 8;
        ++scanned;
        const int y = vram_word(s, e) & 0x3FF;
        const uint8_t size = s->vram[(e + 2) & 0xFFFF];
        const uint32_t link = s->vram[(e + 3) & 0xFFFF] & 0x7F;
        const int top = y - y_offset;
        const int hc = (size & 3) + 1;
        const int wc = ((size >> 2) & 3) + 1;
        if (top <= line && line < top + hc * g.h) {
            ++count;
            if (count > per_line && limits) {
                s->sprite_overflow = 1;
                return;
            }
            const uint16_t attr = vram_word(s, e + 4);
            const int x = vram_word(s, e + 6) & 0x3FF;
            if (x == 0 && count > 1) return;  // masking sprite ends the line's pass

            const int pw = wc * 8;
            const int left = x - 128 + origin;
            int r = line - top;
            if (attr & 0x1000) r = hc * g.h - 1 - r;
            const uint32_t fine = uint32_t(r) & uint32_t(g.h - 1);
            const uint32_t tile_row = uint32_t(r) >> g.h_shift;
            const bool hflip = attr & 0x0800;
            const uint8_t pal = uint8_t((attr >> 13) & 3);
            const uint8_t prio = uint8_t(attr >> 15);
            const bool operators = sh && pal == 3;
            const uint8_t attr_bits = uint8_t((prio << 7) | (pal << 4));
            // One pattern row per 8-pixel tile column, in screen order.
            for (int k = 0; k < wc; ++k) {
                const int x0 = left + 8 * k;
                if (x0 + 8 <= 0 || x0 >= width) continue;
                const uint32_t tcol = uint32_t(hflip ? wc - 1 - k : k);
                const uint32_t tile = (uint32_t(attr & 0x7FF) + tcol * uint32_t(hc) + tile_row) & 0x7FF;
                const uint64_t px = spread_vram_row(vram_row_raw(s, (tile << g.tile_shift) + fine * 4), hflip);
                if (x0 >= 0 && x0 + 8 <= width && !operators) {
                    // Whole tile on the line: place 8 pixels at once. Per byte:
                    // high bit of nz_px = pixel opaque, of nz_occ = position taken.
                    constexpr uint64_t kHigh = 0x8080808080808080ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
                    uint64_t occ;
                    std::memcpy(&occ, g_spr_packed + x0, 8);
                    const uint64_t nz_px = (px + kLow7) & kHigh;
                    const uint64_t nz_occ = (((occ & kLow7) + kLow7) | occ) & kHigh;
                    if (nz_px & nz_occ) s->sprite_collision = 1;
                    const uint64_t put = ((nz_px & ~nz_occ) >> 7) * 0xFF;
                    occ = (occ & ~put) | ((px | attr_bits * 0x0101010101010101ull) & put);
                    std::memcpy(g_spr_packed + x0, &occ, 8);
                    continue;
                }
                uint8_t pix[8];
                std::memcpy(pix, &px, 8);
                const int c0 = x0 < 0 ? -x0 : 0;
                const int c1 = width - x0 < 8 ? width - x0 : 8;
                for (int c = c0; c < c1; ++c) {
                    const uint8_t p = pix[c];
                    if (!p) continue;
                    const int pos = x0 + c;
                    if (g_spr_packed[pos]) {
                        s->sprite_collision = 1;
                        continue;
                    }
                    if (operators && p >= 14) {
                        g_spr_marks[pos] |= p == 14 ? kMarkHighlight : kMarkShadow;
                        continue;
                    }
                    g_spr_packed[pos] = uint8_t(attr_bits | p);
                }
            }
            budget -= pw;
            if (budget <= 0 && limits) {
                s->sprite_overflow = 1;
                return;
            }
        }
        if (link == 0 || scanned >= max_entries) return;
        index = link;
    }
}

inline bool opaque(uint8_t layer_px) { return layer_px & 0x0F; }

// All-ones when the condition holds, else zero.
inline uint8_t mask_if(bool c) { return uint8_t(-int(c)); }

// Composition without a hook or diagnostic: branch-free byte selects,
// lowest priority first, written so the compiler runs 16 pixels at a time.
// After the selects bit 7 of v is the high class (the backdrop is low).
// marks is null when shadow/highlight is off.
// Index-line stretches composed before they are mapped: short enough to stay
// in the first-level cache, long enough for the selects to run wide.
constexpr int kMapChunk = 128;

// Maps out[p0, p1) into rgb when pixels are asked for.
inline void map_span(const uint8_t* out, uint32_t* rgb, int p0, int p1) {
    if (rgb && p1 > p0) palette_map_line(out + p0, p1 - p0, rgb + p0);
}

void compose_fast(const uint8_t* __restrict sp, const uint8_t* __restrict la, const uint8_t* __restrict lb,
                  const uint8_t* __restrict marks, uint8_t* __restrict out, int p0, int p1, uint8_t backdrop,
                  uint32_t* rgb) {
    auto select = [](uint8_t s8, uint8_t a, uint8_t b, uint8_t backdrop_v) {
        const uint8_t os = mask_if(s8 & 0x0F), oa = mask_if(a & 0x0F), ob = mask_if(b & 0x0F);
        const uint8_t hs = os & uint8_t(int8_t(s8) >> 7);
        const uint8_t ha = oa & uint8_t(int8_t(a) >> 7);
        const uint8_t hb = ob & uint8_t(int8_t(b) >> 7);
        uint8_t v = backdrop_v;
        v = uint8_t((v & ~ob) | (b & ob));
        v = uint8_t((v & ~oa) | (a & oa));
        v = uint8_t((v & ~os) | (s8 & os));
        v = uint8_t((v & ~hb) | (b & hb));
        v = uint8_t((v & ~ha) | (a & ha));
        v = uint8_t((v & ~hs) | (s8 & hs));
        return v;
    };
    for (int c0 = p0; c0 < p1; c0 += kMapChunk) {
        const int c1 = p1 - c0 > kMapChunk ? c0 + kMapChunk : p1;
        if (!marks) {
            for (int pos = c0; pos < c1; ++pos) out[pos] = select(sp[pos], la[pos], lb[pos], backdrop) & 0x3F;
        } else {
            for (int pos = c0; pos < c1; ++pos) {
                const uint8_t v = select(sp[pos], la[pos], lb[pos], backdrop);
                const uint8_t m = marks[pos];
                const uint8_t high_off =
                    uint8_t((64 & mask_if(m == kMarkShadow)) | (128 & mask_if(m == kMarkHighlight)));
                const uint8_t low_off = uint8_t(64 & ~mask_if(m & kMarkHighlight));
                const uint8_t hm = uint8_t(int8_t(v) >> 7);
                out[pos] = uint8_t((v & 0x3F) + ((high_off & hm) | (low_off & ~hm)));
            }
        }
        map_span(out, rgb, c0, c1);
    }
}

// Before the first pixel is mapped: the extension colours into the table.
inline void load_ext_colours(const uint32_t* rgb) {
    if (!rgb) return;
    if (const uint32_t* ext = vdp_ext_palette()) palette_set_ext(ext);
}

int render_line(VdpState* s, int n, uint8_t* out, uint32_t* rgb);

}  // namespace

const char* vdp_plane_impl_name() { return "SCALAR"; }

int vdp_render_line(VdpState* s, int n, uint8_t* out) { return render_line(s, n, out, nullptr); }

int vdp_render_line_rgb(VdpState* s, int n, uint8_t* out, uint32_t* pixels) { return render_line(s, n, out, pixels); }

namespace {

int render_line(VdpState* s, int n, uint8_t* out, uint32_t* rgb) {
    // 1. Geometry.
    const bool h40 = s->reg[12] & 1;
    const int B = h40 ? 320 : 256;
    const int E = vdp_extra_columns(s);
    const int K = B + 2 * E;
    const int W = g_vdp.min_width > K ? g_vdp.min_width : K;
    const int P = W - K;
    const int L = P / 2;
    const int R = P - L;
    const uint8_t backdrop = s->reg[7] & 0x3F;
    const uint8_t pad = g_vdp.pad_black ? kVdpIndexBlack : backdrop;

    // 2. Display off: backdrop only, sprites untouched.
    if (!(s->reg[1] & 0x40)) {
        if (P > 1) std::memset(out, pad, size_t(L));
        std::memset(out + L, backdrop, size_t(K));
        if (R > 0) std::memset(out + L + K, pad, size_t(R));
        load_ext_colours(rgb);
        map_span(out, rgb, 0, W);
        return W;
    }

    // 3. Set-up.
    LineSetup g;
    const bool im2 = vdp_is_interlace2(s);
    g.h = im2 ? 16 : 8;
    g.h_shift = im2 ? 4 : 3;
    g.tile_shift = im2 ? 6 : 5;
    const int t = im2 ? n / 2 : n;
    g.plane_cells_w = plane_cells(s->reg[16] & 3);
    const int plane_cells_h = plane_cells((s->reg[16] >> 4) & 3);
    g.plane_wmask = uint32_t(g.plane_cells_w * 8 - 1);
    g.plane_hmask = uint32_t(plane_cells_h * g.h - 1);
    g.base_a = uint32_t(s->reg[2] & 0x38) << 10;
    g.base_b = uint32_t(s->reg[4] & 0x07) << 13;
    g.base_w = (uint32_t(s->reg[3]) << 10) & 0xFFFF;
    if (h40) g.base_w &= ~0x400u;
    g.win_cells_w = h40 ? 64 : 32;
    g.win_xmask = h40 ? 511 : 255;

    // 4. Horizontal scroll.
    const uint32_t hs_table = (uint32_t(s->reg[13]) << 10) & 0xFFFF;
    uint32_t hs_addr = hs_table;
    switch (s->reg[11] & 3) {
    case 1:
    case 3: hs_addr += uint32_t(t) * 4; break;
    case 2: hs_addr += uint32_t(t & ~7) * 4; break;
    default: break;
    }
    const int hs_a = vram_word(s, hs_addr) & 0x3FF;
    const int hs_b = vram_word(s, g_vdp.bg_diag ? hs_table + 2 : hs_addr + 2) & 0x3FF;

    // 5. Vertical scroll.
    const uint32_t vmask = im2 ? 0x7FF : 0x3FF;
    const bool column_vs = s->reg[11] & 4;

    // 6. Window region within 0..B-1: either the whole line or one side of
    //    the horizontal boundary.
    const bool win_v = (t < 8 * (s->reg[18] & 0x1F)) != bool(s->reg[18] & 0x80);
    int win_x0 = 0, win_x1 = 0;  // window covers screen x in [win_x0, win_x1)
    if (win_v) {
        win_x1 = B;
    } else {
        int split = 16 * (s->reg[17] & 0x1F);
        if (split > B) split = B;
        if (s->reg[17] & 0x80) {
            win_x0 = split;
            win_x1 = B;
        } else {
            win_x1 = split;
        }
    }

    // 7. Sprites, then the hook.
    const int origin = L + E;
    const bool sh = s->reg[12] & 0x08;
    sprite_pass(s, g, n, W, origin, h40, sh);
    // A hook or the diagnostic takes the general composition over the
    // separate sprite buffers; otherwise the packed line is composed directly.
    const bool general = g_vdp.line_hook || g_vdp.bg_diag;
    if (general) {
        for (int pos = 0; pos < W; ++pos) {
            const uint8_t p = g_spr_packed[pos];
            g_spr_opaque[pos] = p ? 1 : 0;
            g_spr_priority[pos] = p >> 7;
            g_spr_colour[pos] = p & 0x3F;
        }
    }
    if (g_vdp.line_hook) {
        VdpLineInfo info{n, W, origin, g_spr_colour, g_spr_opaque, g_spr_priority};
        g_vdp.line_hook(g_vdp.line_hook_user, s, &info);
    }
    const int bg_diag = g_vdp.bg_diag;

    // 8. Pads.
    if (P > 1) std::memset(out, pad, size_t(L));
    if (R > 0) std::memset(out + L + K, pad, size_t(R));

    // Layers over screen x in [-E, B + E).
    plane_range(s, g, g_layer_b, origin, -E, B + E, g.base_b, hs_b, 1, column_vs, n, B, vmask);
    if (win_x0 < win_x1) {
        plane_range(s, g, g_layer_a, origin, -E, win_x0, g.base_a, hs_a, 0, column_vs, n, B, vmask);
        layer_span(s, g, g_layer_a, origin + win_x0, win_x1 - win_x0, win_x0, g.base_w, g.win_cells_w,
                   g.win_xmask, 0, uint32_t(n) & g.plane_hmask);
        plane_range(s, g, g_layer_a, origin, win_x1, B + E, g.base_a, hs_a, 0, column_vs, n, B, vmask);
    } else {
        plane_range(s, g, g_layer_a, origin, -E, B + E, g.base_a, hs_a, 0, column_vs, n, B, vmask);
    }

    // 9. Compose.
    const int p0 = L;
    const int p1 = L + K;
    load_ext_colours(rgb);
    map_span(out, rgb, 0, L);
    map_span(out, rgb, L + K, W);
    if (!general) {
        compose_fast(g_spr_packed, g_layer_a, g_layer_b, sh ? g_spr_marks : nullptr, out, p0, p1, backdrop, rgb);
        return W;
    }

    for (int pos = p0; pos < p1; ++pos) {
        const uint8_t a = g_layer_a[pos];
        const uint8_t b = g_layer_b[pos];
        uint8_t v;
        bool high;
        bool from_sprite = false;
        if (g_spr_opaque[pos] && g_spr_priority[pos]) { v = g_spr_colour[pos]; high = true; from_sprite = true; }
        else if (opaque(a) && (a & 0x80)) { v = a & 0x3F; high = true; }
        else if (opaque(b) && (b & 0x80)) { v = b & 0x3F; high = true; }
        else if (g_spr_opaque[pos]) { v = g_spr_colour[pos]; high = false; from_sprite = true; }
        else if (opaque(a)) { v = a & 0x3F; high = false; }
        else if (opaque(b)) { v = b & 0x3F; high = false; }
        else { v = backdrop; high = false; }

        // A hook-supplied sprite value outside the CRAM range is passed through.
        const bool raw = from_sprite && v > 63;
        if (sh && !raw) v = uint8_t(v + kShOffset[(high << 2) | g_spr_marks[pos]]);
        if (bg_diag && (!raw || v <= kVdpIndexBlack)) {
            const int x = pos - origin;
            if ((uint32_t(x - hs_b) & g.plane_wmask) == 0) v = uint8_t((v & 63) + kVdpIndexShadow);
        }
        out[pos] = v;
    }
    map_span(out, rgb, p0, p1);
    return W;
}

}  // namespace
