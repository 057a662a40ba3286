// Index-line colour table and the present-time colour model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chips/palette.h"

namespace {

// Checks the palette code through its public calls and compares packed pixels, opaque alpha on top
// and then red, green and blue bytes, which this helper builds. The first group writes 9-bit CRAM
// words into a 256-entry table and maps lines of index bytes through it. That table outlives a
// single test, so each test writes the entries it relies on or compares against a snapshot. The
// second group builds 512-entry lookup tables for the colour models and remaps finished pixels
// through them, from one buffer into another. It also checks the matrix helpers and the choice of
// model by name.
uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// ---- Colour table ----------------------------------------------------------------------

TEST(PaletteTable, CramWordToNormalShadowHighlight) {
    // Each nibble of a CRAM word holds a 3-bit level in its upper bits, blue highest and red
    // lowest. 0x0246 gives blue 2 >> 1 = 1, green 4 >> 1 = 2 and red 6 >> 1 = 3, so its normal
    // colour is levels 3, 2, 1: 119, 87, 49.
    struct Case {
        uint16_t cram;
        uint32_t normal, shadow, highlight;
    } cases[] = {
        {0x0EEE, rgb(255, 255, 255), rgb(130, 130, 130), rgb(255, 255, 255)},
        {0x0000, rgb(0, 0, 0), rgb(0, 0, 0), rgb(130, 130, 130)},
        {0x0246, rgb(119, 87, 49), rgb(71, 49, 27), rgb(174, 157, 146)},
        {0x000E, rgb(255, 0, 0), rgb(130, 0, 0), rgb(255, 130, 130)},
        {0x0E00, rgb(0, 0, 255), rgb(0, 0, 130), rgb(130, 130, 255)},
        {0x0111, rgb(0, 0, 0), rgb(0, 0, 0), rgb(130, 130, 130)},  // bit 0 of each nibble unused
    };
    uint32_t* t = palette_table();
    for (const auto& c : cases) {
        // One CRAM write must refresh three entries: colour 9 itself, its shadow at 73 and its
        // highlight at 137.
        palette_set_cram(9, c.cram);
        EXPECT_EQ(t[9], c.normal) << std::hex << c.cram;
        EXPECT_EQ(t[9 + 64], c.shadow) << std::hex << c.cram;
        EXPECT_EQ(t[9 + 128], c.highlight) << std::hex << c.cram;
    }
}

TEST(PaletteTable, OnlyTheColoursThreeEntriesChange) {
    uint32_t* t = palette_table();
    // A copy is needed because t points at the live table, which the next write changes in place.
    std::vector<uint32_t> before(t, t + 256);
    palette_set_cram(63, 0x0ACE);
    for (int i = 0; i < 256; ++i) {
        if (i == 63 || i == 127 || i == 191) continue;
        EXPECT_EQ(t[i], before[i]) << i;
    }
    // 0x0ACE splits into red 0xE >> 1 = 7, green 0xC >> 1 = 6 and blue 0xA >> 1 = 5.
    EXPECT_EQ(t[63], rgb(kPaletteLevelNormal[7], kPaletteLevelNormal[6], kPaletteLevelNormal[5]));

    // The callback ignores indices outside CRAM.
    before.assign(t, t + 256);
    // Used directly as a table index, 64 would hit the shadow entry of colour 0 and 1000 would lie
    // past the 256 entries, so both must be dropped.
    palette_cram_cb(nullptr, 64, 0x0EEE);
    palette_cram_cb(nullptr, 1000, 0x0EEE);
    EXPECT_EQ(std::memcmp(before.data(), t, 256 * sizeof(uint32_t)), 0);
    palette_cram_cb(nullptr, 2, 0x0EEE);
    EXPECT_EQ(t[2], rgb(255, 255, 255));
}

TEST(PaletteTable, RebuildExtensionAndLineMapping) {
    uint16_t cram[64];
    // The mask clears the unused bits, leaving three level bits per channel.
    for (int i = 0; i < 64; ++i) cram[i] = uint16_t((i * 0x0246) & 0x0EEE);
    palette_rebuild(cram);
    uint32_t* t = palette_table();
    uint32_t ext[63];
    // The low byte carries the position, so a shifted copy shows: ext[0] must land in entry 193
    // and ext[62], ending in 0x3E, in entry 255.
    for (int i = 0; i < 63; ++i) ext[i] = 0xFF100000u + uint32_t(i);
    palette_set_ext(ext);
    // Entry 192 lies between the CRAM blocks and the 63 extension colours. The test sets it
    // through the table pointer, and line mapping must pick that value up.
    t[192] = 0xFF000000u;
    EXPECT_EQ(t[193], 0xFF100000u);
    EXPECT_EQ(t[255], 0xFF10003Eu);

    // One index from each part of the table: normal, shadow, highlight, entry 192, and both ends
    // of the extension block.
    const uint8_t line[] = {0, 5, 64 + 5, 128 + 5, 192, 193, 255};
    uint32_t px[7];
    palette_map_line(line, 7, px);
    const uint16_t v = cram[5];
    // cram[5] is 0x0B5E & 0x0EEE = 0x0A4E, which gives red 7, green 2 and blue 5.
    const int r = (v >> 1) & 7, g = (v >> 5) & 7, b = (v >> 9) & 7;
    EXPECT_EQ(px[1], rgb(kPaletteLevelNormal[r], kPaletteLevelNormal[g], kPaletteLevelNormal[b]));
    EXPECT_EQ(px[2], rgb(kPaletteLevelShadow[r], kPaletteLevelShadow[g], kPaletteLevelShadow[b]));
    EXPECT_EQ(px[3], rgb(kPaletteLevelHighlight[r], kPaletteLevelHighlight[g], kPaletteLevelHighlight[b]));
    EXPECT_EQ(px[4], 0xFF000000u);
    EXPECT_EQ(px[5], 0xFF100000u);
    EXPECT_EQ(px[6], 0xFF10003Eu);
}

// Lines of every length class (whole 8-pixel groups, a remainder, shorter
// than a group) map each index through the table, and nothing past n is written.
TEST(PaletteTable, LineMappingCoversEveryIndexAndStopsAtLength) {
    uint16_t cram[64];
    for (int i = 0; i < 64; ++i) cram[i] = uint16_t((i * 0x0A6E) & 0x0EEE);
    palette_rebuild(cram);
    const uint32_t* t = palette_table();
    uint8_t line[300];
    // 37 is odd, so 256 consecutive pixels take each index value exactly once. The lengths 256 and
    // 299 therefore reach the whole table.
    for (int i = 0; i < 300; ++i) line[i] = uint8_t((i * 37 + 11) & 0xFF);
    for (int n : {0, 3, 8, 13, 256, 299}) {
        SCOPED_TRACE(n);
        uint32_t px[301];
        // The filler makes px[n] a guard: it must survive the call, also at n = 0, where nothing
        // may be written.
        for (uint32_t& p : px) p = 0xDEADBEEFu;
        palette_map_line(line, n, px);
        for (int i = 0; i < n; ++i) ASSERT_EQ(px[i], t[line[i]]) << "pixel " << i;
        EXPECT_EQ(px[n], 0xDEADBEEFu);
    }
}

// Runs of one index, long and short, at every alignment, between other
// values: each pixel its own entry (the one-colour stretches take a
// shortcut).
TEST(PaletteTable, LineMappingOfOneColourRunsAtEveryAlignment) {
    uint16_t cram[64];
    for (int i = 0; i < 64; ++i) cram[i] = uint16_t((i * 0x0A6E) & 0x0EEE);
    palette_rebuild(cram);
    const uint32_t* t = palette_table();
    // Starts 0 to 7 give each offset within a group of eight; 8 is offset 0 again, with a full
    // group of other values before it.
    for (int start = 0; start < 9; ++start) {
        for (int len : {1, 7, 8, 9, 16, 23, 64}) {
            uint8_t line[128];
            // Neighbouring background values differ by 5, so the pixels around the run do not form
            // a one-colour stretch of their own.
            for (int i = 0; i < 128; ++i) line[i] = uint8_t(i * 5 + 3);
            for (int i = start; i < start + len && i < 128; ++i) line[i] = 42;
            uint32_t px[129];
            px[128] = 0xDEADBEEFu;
            palette_map_line(line, 128, px);
            for (int i = 0; i < 128; ++i) ASSERT_EQ(px[i], t[line[i]]) << "start " << start << " length " << len;
            EXPECT_EQ(px[128], 0xDEADBEEFu);
        }
    }
}

// ---- Colour model -----------------------------------------------------------------------

TEST(ColorModel, ParseIsExactAndCaseSensitive) {
    struct Case {
        const char* text;
        int ok;
        ColorModel model;
    } cases[] = {
        {"raw", 1, kColorModelRaw},           {"crt", 1, kColorModelCrt},
        {"trinitron", 1, kColorModelTrinitron}, {"composite", 1, kColorModelComposite},
        {"linear", 1, kColorModelLinear},     {"CRT", 0, kColorModelLinear},
        {"", 0, kColorModelLinear},           {"crt ", 0, kColorModelLinear},
        {" crt", 0, kColorModelLinear},       {"lin", 0, kColorModelLinear},
        {nullptr, 0, kColorModelLinear},
    };
    for (const auto& c : cases) {
        // Refused texts list kColorModelLinear as their model because m starts there: a failed
        // parse must leave the caller's value alone.
        ColorModel m = kColorModelLinear;
        EXPECT_EQ(color_model_parse(c.text, &m), c.ok) << (c.text ? c.text : "(null)");
        EXPECT_EQ(m, c.model) << (c.text ? c.text : "(null)");
        // Name and parse must be inverses for accepted texts.
        if (c.ok) {
            EXPECT_STREQ(color_model_name(c.model), c.text);
        }
    }
}

// Callers pass shift 8, taking the green byte as the measure of a grey's brightness.
uint32_t channel(uint32_t px, int shift) { return (px >> shift) & 0xFF; }

TEST(ColorModel, LinearLevels) {
    uint32_t lut[kColorModelLutSize];
    color_model_build_lut(lut, kColorModelLinear, -1.0);
    // These levels differ from the DAC's: level 1 is 31 here but 49 in the raw model. The table
    // index is red + 8 * green + 64 * blue, so c, c << 3 and c << 6 each drive one channel alone.
    const uint32_t want[8] = {0, 31, 71, 110, 147, 184, 220, 255};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(lut[c], rgb(want[c], 0, 0)) << c;
        EXPECT_EQ(lut[c << 3], rgb(0, want[c], 0)) << c;
        EXPECT_EQ(lut[c << 6], rgb(0, 0, want[c])) << c;
    }
}

TEST(ColorModel, RawIsTheDacLevels) {
    uint32_t lut[kColorModelLutSize];
    color_model_build_lut(lut, kColorModelRaw, -1.0);
    // Walks all 512 combinations, so a swapped channel or a mix between channels would show.
    for (int i = 0; i < kColorModelLutSize; ++i)
        ASSERT_EQ(lut[i], rgb(kPaletteLevelNormal[i & 7], kPaletteLevelNormal[(i >> 3) & 7],
                              kPaletteLevelNormal[i >> 6]))
            << i;
}

TEST(ColorModel, TubeBlackAndWhitePoints) {
    struct Case {
        ColorModel model;
        uint32_t black, white;
    } cases[] = {
        {kColorModelCrt, 25, 249},
        {kColorModelTrinitron, 18, 255},
        {kColorModelComposite, 39, 246},
    };
    for (const auto& c : cases) {
        uint32_t lut[kColorModelLutSize];
        color_model_build_lut(lut, c.model, -1.0);
        EXPECT_EQ(lut[0], rgb(c.black, c.black, c.black)) << color_model_name(c.model);
        EXPECT_EQ(lut[511], rgb(c.white, c.white, c.white)) << color_model_name(c.model);
        for (int i = 0; i < kColorModelLutSize; ++i) ASSERT_EQ(lut[i] >> 24, 0xFFu);
        // Every tube model lifts black and keeps levels in order along grey.
        for (int c7 = 1; c7 < 8; ++c7) {
            // Equal levels in all three channels give index 73 * c7, so greys sit 73 entries
            // apart, from 0 for black to 511 for white.
            const int i = c7 * (1 + 8 + 64);
            EXPECT_GE(channel(lut[i], 8), channel(lut[i - 73], 8));
        }
    }
}

TEST(ColorModel, GammaOffsetIsLimited) {
    uint32_t base[kColorModelLutSize], neg[kColorModelLutSize], half[kColorModelLutSize], one[kColorModelLutSize],
        big[kColorModelLutSize];
    color_model_build_lut(base, kColorModelCrt, 0.0);
    color_model_build_lut(neg, kColorModelCrt, -1.0);
    color_model_build_lut(half, kColorModelCrt, 0.5);
    color_model_build_lut(one, kColorModelCrt, 1.0);
    color_model_build_lut(big, kColorModelCrt, 7.0);
    // Offsets below 0 act as 0 and offsets above 1 act as 1, hence byte-identical tables. Between
    // those limits a larger offset darkens middle grey, which the last two checks compare at index
    // 219.
    EXPECT_EQ(std::memcmp(base, neg, sizeof base), 0);
    EXPECT_EQ(std::memcmp(one, big, sizeof one), 0);
    const int mid = 3 * 73;  // grey level 3
    EXPECT_LT(channel(half[mid], 8), channel(base[mid], 8));
    EXPECT_LT(channel(one[mid], 8), channel(half[mid], 8));
}

TEST(ColorModel, MatrixOperations) {
    // The determinant is 2 * 12 + 1 * 1 = 25, so an inverse exists.
    const double m[9] = {2, 0, 1, 1, 3, 0, 0, 1, 4};
    double inv[9], id[9];
    mat3_invert(inv, m);
    mat3_multiply(id, m, inv);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(id[i], (i % 4 == 0) ? 1.0 : 0.0, 1e-12) << i;

    const double a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const double b[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    double ab[9];
    mat3_multiply(ab, a, b);
    // Matrices are stored row by row and the first argument is the left factor: entry 0 is 1 * 9 +
    // 2 * 6 + 3 * 3 = 30. With the factors swapped it would be 90.
    const double want[9] = {30, 24, 18, 84, 69, 54, 138, 114, 90};
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(ab[i], want[i]);

    // sRGB primaries and D65: the well-known RGB-to-XYZ matrix.
    const double r[2] = {0.64, 0.33}, g[2] = {0.30, 0.60}, bl[2] = {0.15, 0.06}, w[2] = {0.3127, 0.329};
    double xyz[9];
    rgb_to_xyz_matrix(xyz, r, g, bl, w);
    const double srgb[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
    // The tolerance is wide because the reference values are rounded to four decimals; the two
    // sums below follow from the white point itself and are held to 1e-12.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(xyz[i], srgb[i], 5e-4) << i;
    // Red + green + blue is the white point with Y = 1.
    EXPECT_NEAR(xyz[3] + xyz[4] + xyz[5], 1.0, 1e-12);
    // With Y scaled to 1, the X of white is x / y.
    EXPECT_NEAR(xyz[0] + xyz[1] + xyz[2], 0.3127 / 0.329, 1e-12);
}

TEST(ColorModel, RemapSnapsChannelsToNearestLevel) {
    // An identity-like table reveals the chosen level indices.
    uint32_t lut[kColorModelLutSize];
    // Each output pixel is then the table index that the remap computed, not a colour.
    for (int i = 0; i < kColorModelLutSize; ++i) lut[i] = uint32_t(i);
    struct Case {
        uint32_t value;
        uint32_t level;
    } cases[] = {
        {0, 0}, {24, 0}, {25, 1}, {49, 1}, {68, 1},  // 68 is 19 from both 49 and 87: the lower wins
        {69, 2}, {103, 2}, {104, 3}, {130, 3}, {133, 4}, {160, 4}, {161, 5}, {190, 5}, {191, 6},
        {230, 6}, {231, 7}, {255, 7},
    };
    for (const auto& c : cases) {
        // Each source pixel carries the value in one channel and 0 in the others, so the result is
        // that channel's level times 1, 8 or 64.
        const uint32_t src[3] = {c.value << 16, c.value << 8, c.value | 0x12000000u};  // alpha ignored
        uint32_t dst[3];
        color_model_remap(lut, src, dst, 3, 1, 3);
        EXPECT_EQ(dst[0], c.level) << c.value;
        EXPECT_EQ(dst[1], c.level << 3) << c.value;
        EXPECT_EQ(dst[2], c.level << 6) << c.value;
    }
}

TEST(ColorModel, RemapTouchesOnlyThePresentedCopy) {
    uint32_t lut[kColorModelLutSize];
    color_model_build_lut(lut, kColorModelTrinitron, -1.0);
    // 2 x 2 picture in rows of 3: the third column of each row stays put.
    const uint32_t src[6] = {0xFFFFFFFFu, 0xFF000000u, 0x11111111u, 0xFF314157u, 0x00FF0000u, 0x22222222u};
    uint32_t copy[6];
    std::memcpy(copy, src, sizeof src);
    // The 7s mark pixels that were not written; the checks at positions 2 and 5 rely on them.
    uint32_t dst[6] = {7, 7, 7, 7, 7, 7};
    color_model_remap(lut, src, dst, 2, 2, 3);
    EXPECT_EQ(std::memcmp(copy, src, sizeof src), 0);
    EXPECT_EQ(dst[0], lut[511]);
    EXPECT_EQ(dst[1], lut[0]);
    EXPECT_EQ(dst[2], 7u);
    // 0x41 is 65, which is 16 from level 1 (49) and 22 from level 2 (87), so it snaps to 1. The
    // index is 1 + 8 + 128 = 137.
    EXPECT_EQ(dst[3], lut[1 + 8 * 1 + 64 * 2]);  // 0x31 -> 1, 0x41 -> 1, 0x57 -> 2
    EXPECT_EQ(dst[4], lut[7]);
    EXPECT_EQ(dst[5], 7u);

    uint32_t untouched[6] = {7, 7, 7, 7, 7, 7};
    // Zero width, negative height and a width above the row pitch must each return without writing
    // a pixel.
    color_model_remap(lut, src, untouched, 0, 2, 3);
    color_model_remap(lut, src, untouched, 2, -1, 3);
    color_model_remap(lut, src, untouched, 3, 2, 2);  // rows would overlap
    for (uint32_t v : untouched) EXPECT_EQ(v, 7u);
}

TEST(ColorModel, ScreenSelection) {
    struct Case {
        const char* text;
        int remap;
        bool notice;
        ColorModel built;
    } cases[] = {
        {nullptr, 0, false, kColorModelRaw}, {"", 0, false, kColorModelRaw},
        {"CRT", 0, false, kColorModelRaw},   {"raw", 0, false, kColorModelRaw},
        {"bogus", 0, false, kColorModelRaw}, {"crt", 1, true, kColorModelCrt},
        {"linear", 1, true, kColorModelLinear},
    };
    for (const auto& c : cases) {
        const char* label = c.text ? c.text : "(null)";
        uint32_t lut[kColorModelLutSize], want[kColorModelLutSize];
        // Selection has to fill the table even when it returns 0: missing, unknown or wrongly
        // cased names get the raw levels and print nothing.
        color_model_build_lut(want, c.built, -1.0);
        // The capture spans only the selection call, so the text compared below comes from it
        // alone.
        testing::internal::CaptureStderr();
        EXPECT_EQ(palette_screen_select(c.text, lut), c.remap) << label;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::memcmp(lut, want, sizeof lut), 0) << label;
        if (c.notice) {
            EXPECT_EQ(err, std::string("[VIDEO-SCREEN] present-time color model '") + c.text +
                               "' ENABLED (present-only; raw VDP output unchanged + still the oracle)\n");
        } else {
            EXPECT_EQ(err, "") << label;
        }
    }
}

}  // namespace
