// ImgScaleTest.cpp: bicubic rescaling: uniform images, the taps each destination row reads (with the wrap),
// clamping of the negative lobes, alpha weighting, and the halving path against the general one.
#include "Engine/Gr/Img/ImgLocal.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<uint32_t> Scale(const std::vector<uint32_t>& source, Coord2u from, Coord2u to,
                            float sharpness = 1.0f) {
    std::vector<uint32_t> dest((size_t)to.x * to.y);
    ImgScaleBicubic(dest.data(), to, source.data(), from, sharpness);
    return dest;
}

// An opaque image whose rows are greys of the given values.
std::vector<uint32_t> Rows(const std::vector<uint32_t>& greys, uint32_t width) {
    std::vector<uint32_t> image;
    for (uint32_t g : greys)
        for (uint32_t x = 0; x < width; ++x) image.push_back(0xFF000000 | g * 0x010101);
    return image;
}

// The weights of the four taps at fraction t, in the plain polynomial form.
void Weights(double t, double s, double* w) {
    w[0] = -s * t * t * t + 2 * s * t * t - s * t;
    w[1] = (2 - s) * t * t * t + (s - 3) * t * t + 1;
    w[2] = (s - 2) * t * t * t + (3 - 2 * s) * t * t + s * t;
    w[3] = s * t * t * t - s * t * t;
}

} // namespace

TEST(ImgScale, UniformStaysUniform) {
    struct SizeCase {
        Coord2u from, to;
    };
    static const SizeCase s_cases[] = {
        {{8, 8}, {4, 4}},   {{5, 5}, {2, 2}},  {{2, 2}, {4, 4}},
        {{7, 3}, {13, 11}}, {{16, 1}, {3, 1}}, {{1, 1}, {5, 7}},
    };
    for (const SizeCase& c : s_cases)
        for (uint32_t colour : {0xFF3080C0u, 0x80FF0010u, 0x00000000u}) {
            SCOPED_TRACE(::testing::Message()
                         << c.from.x << "x" << c.from.y << " to " << c.to.x << "x" << c.to.y);
            const std::vector<uint32_t> source((size_t)c.from.x * c.from.y, colour);
            for (uint32_t p : Scale(source, c.from, c.to)) ASSERT_EQ(p, colour);
        }
}

TEST(ImgScale, DownscaleReadsRowsAroundThreeQuarters) {
    // 5 x 5 to 2 x 2: destination row 0 samples source row 0.75 from rows -1 .. 2, row -1 being row 4.
    const std::vector<uint32_t> greys = {40, 80, 120, 160, 200};
    double w[4];
    Weights(0.75, 1.0, w);
    const double expected = w[0] * 200 + w[1] * 40 + w[2] * 80 + w[3] * 120;
    const std::vector<uint32_t> dest = Scale(Rows(greys, 5), {5, 5}, {2, 2});
    EXPECT_NEAR((double)PixG(dest[0]), expected, 0.5);
    // Row 3 is not a tap of destination row 0; changing it changes only row 1 (at 3.25: rows 2 .. 5 = 0).
    const std::vector<uint32_t> changed = Scale(Rows({40, 80, 120, 10, 200}, 5), {5, 5}, {2, 2});
    EXPECT_EQ(changed[0], dest[0]);
    EXPECT_NE(changed[2], dest[2]);
    Weights(0.25, 1.0, w);
    EXPECT_NEAR((double)PixG(dest[2]), w[0] * 120 + w[1] * 160 + w[2] * 200 + w[3] * 40, 0.5);
}

TEST(ImgScale, UpscaleWrapsTheTile) {
    // 2 x 2 to 4 x 4: destination row 0 samples row -0.25, taps rows -2 .. 1, read as 0, 1, 0, 1.
    const std::vector<uint32_t> dest = Scale(Rows({0, 200}, 2), {2, 2}, {4, 4});
    double w[4];
    Weights(0.75, 1.0, w);
    EXPECT_NEAR((double)PixG(dest[0]), (w[1] + w[3]) * 200, 0.5);
    EXPECT_EQ(PixA(dest[0]), 255u);
}

TEST(ImgScale, NegativeLobesClamp) {
    // A hard edge overshoots on both sides with sharpness 1: the results clamp to 0 and 255.
    std::vector<uint32_t> source(16 * 1);
    for (unsigned x = 0; x < 16; ++x) source[x] = x < 8 ? 0xFF000000 : 0xFFFFFFFF;
    const std::vector<uint32_t> dest = Scale(source, {16, 1}, {11, 1}, 2.0f);
    bool sawBlack = false, sawWhite = false;
    for (uint32_t p : dest) {
        sawBlack |= PixG(p) == 0;
        sawWhite |= PixG(p) == 255;
        EXPECT_EQ(PixA(p), 255u);
    }
    EXPECT_TRUE(sawBlack && sawWhite);
}

TEST(ImgScale, PartialAlphaWeightsTheColour) {
    // Opaque red beside transparent black: a half-transparent result stays red, not dark red.
    std::vector<uint32_t> source(8 * 1);
    for (unsigned x = 0; x < 8; ++x) source[x] = x < 4 ? 0xFFFF0000 : 0x00000000;
    const std::vector<uint32_t> dest = Scale(source, {8, 1}, {5, 1}, 0.0f);
    unsigned checked = 0;
    for (uint32_t p : dest)
        if (PixA(p) > 0 && PixA(p) < 255) {
            EXPECT_EQ(PixR(p), 255u);
            ++checked;
        }
    EXPECT_GT(checked, 0u);
}

TEST(ImgScale, HalvingEqualsTheGeneralPathBitForBit) {
    std::mt19937 rng(3);
    for (float sharpness : {0.0f, 0.3f, 1.0f, 1.7f}) {
        std::vector<uint32_t> source(64 * 32);
        for (uint32_t& p : source) p = rng() % 3 ? rng() | 0xFF000000 : rng();
        std::vector<uint32_t> halved(32 * 16), general(32 * 16);
        ImgScaleBicubic(halved.data(), {32, 16}, source.data(), {64, 32}, sharpness);
        ImgScaleBicubicGeneral(general.data(), {32, 16}, source.data(), {64, 32}, sharpness);
        ASSERT_EQ(halved, general) << sharpness;
    }
}
