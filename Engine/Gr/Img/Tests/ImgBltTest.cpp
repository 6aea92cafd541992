// ImgBltTest.cpp: the converter registry and the conversion driver: direct and two-pass conversions,
// palettes, whole chains and the refusals.
#include "Engine/Gr/Img/ImgLocal.h"

#include "Base/Rtl/Mem.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every registration of the library, by family: copies 23, P 8 select 1, decoders 24 (with XRGB and
// ABGR 8888 and ABGR 8888 from DXTA), ABGR 8888 from ARGB 8888 1, uncompressed encoders 13 + blends 12,
// block encoders 8 + blends 7 + blends keeping alpha 7 + keep colour 3 + keep alpha 1; same-format blends 8,
// blends that copy 7, DXT3/DXT5 alpha-half copies 2; DXT block blends 11; direct converters 29 (with BGR 888
// from ARGB 8888), DXT transcoders 13 and DXT1's keep colour 1.
constexpr unsigned REGISTRATIONS =
    23 + 1 + 24 + 1 + 13 + 12 + 8 + 7 + 7 + 3 + 1 + 8 + 7 + 2 + 11 + 29 + 13 + 1;
static_assert(REGISTRATIONS == 171);

struct Image {
    void** bits;
    void* palette;
    Image(unsigned format, Coord2u dims, unsigned levels = 1) : palette(nullptr) {
        bits = ImgMemAlloc(format, dims, levels, &palette);
        for (unsigned level = 0; bits[level]; ++level)
            memset(bits[level], 0, (size_t)ImgCalcFormatLevelSize(format, dims, level));
    }
    ~Image() { MemFree(bits); }
    uint32_t* Pal() { return (uint32_t*)palette; }
};

} // namespace

TEST(ImgBltRegistry, EveryConverterRegisteredAtStartUp) {
    EXPECT_EQ(ImgBltRegistryCount(), REGISTRATIONS);
    // The other self-registering tables: mip routine sets, flips, colour adjusters, alpha unpackers.
    EXPECT_EQ(ImgMipRegistryCount(), 21u);
    EXPECT_EQ(ImgFlipperCount(), 24u);
    EXPECT_EQ(ImgAdjRegistryCount(), 17u);
    EXPECT_EQ(ImgUnpackerCount(), 4u);
    EXPECT_NE(ImgBltRegistryFind({GR_FORMAT_DXT5, GR_FORMAT_ARGB_8888, GR_BLT_PRESERVE_DEST_RGB}), nullptr);
    EXPECT_NE(ImgBltRegistryFind({GR_FORMAT_ARGB_8888, GR_FORMAT_ABGR_8888, 0}), nullptr);
    EXPECT_EQ(ImgBltRegistryFind({GR_FORMAT_RGB_888, GR_FORMAT_XRGB_8888, 0}), nullptr);
    EXPECT_EQ(ImgBltRegistryFind({GR_FORMAT_DXTN, GR_FORMAT_ARGB_8888, GR_BLT_BLEND}), nullptr);
}

TEST(ImgBlt, PassesOfPalettedAndTwoPassConversions) {
    Image source(GR_FORMAT_P_8, {4, 4}), dest(GR_FORMAT_P_8, {4, 4});
    for (unsigned i = 0; i < 256; ++i) source.Pal()[i] = dest.Pal()[i] = 0xFF000000 | i * 0x010101;
    dest.Pal()[0] = 0xFF0000FF; // a different palette for the second conversion
    unsigned passes = 0;
    // The same palette pointer: a copy.
    ImgBltConvert(dest.bits, source.Pal(), GR_FORMAT_P_8, nullptr, source.bits, source.Pal(), GR_FORMAT_P_8,
                  nullptr, {4, 4}, 1, 0, &passes);
    EXPECT_EQ(passes, 1u);
    // Two palettes: through ARGB 8888 and matched to the destination's palette.
    ((uint8_t*)source.bits[0])[5] = 0x80;
    ImgBltConvert(dest.bits, dest.Pal(), GR_FORMAT_P_8, nullptr, source.bits, source.Pal(), GR_FORMAT_P_8,
                  nullptr, {4, 4}, 1, 0, &passes);
    EXPECT_EQ(passes, 2u);
    // The grey's nearest RGB 565 colour is (132, 130, 132); its nearest grey in the palette is 131.
    EXPECT_EQ(dest.Pal()[((uint8_t*)dest.bits[0])[5]], 0xFF838383u);
    // A blend selects whatever the palettes.
    ImgBltConvert(dest.bits, dest.Pal(), GR_FORMAT_P_8, nullptr, source.bits, source.Pal(), GR_FORMAT_P_8,
                  nullptr, {4, 4}, 1, GR_BLT_BLEND, &passes);
    EXPECT_EQ(passes, 1u);

    Image xrgb(GR_FORMAT_XRGB_8888, {2, 1}), rgb(GR_FORMAT_RGB_888, {2, 1});
    ((uint32_t*)xrgb.bits[0])[1] = 0x00112233;
    ImgBltConvert(rgb.bits, nullptr, GR_FORMAT_RGB_888, nullptr, xrgb.bits, nullptr, GR_FORMAT_XRGB_8888,
                  nullptr, {2, 1}, 1, 0, &passes);
    EXPECT_EQ(passes, 2u);
    const uint8_t* out = (const uint8_t*)rgb.bits[0];
    EXPECT_EQ(out[3], 0x33);
    EXPECT_EQ(out[5], 0x11);
}

TEST(ImgBlt, WholeChainsConvertLevelByLevel) {
    // 13 levels of a 4096 x 4096 chain (a copy, to stay light), and 17 levels of a 16-bit side.
    {
        Image source(GR_FORMAT_DXT1, {4096, 4096}, 0), dest(GR_FORMAT_DXT1, {4096, 4096}, 0);
        ASSERT_EQ(ImgCalcLevelCount({4096, 4096}), 13u);
        memset(source.bits[12], 0x5A, 8);
        unsigned passes = 0;
        ImgBltConvert(dest.bits, nullptr, GR_FORMAT_DXT1, nullptr, source.bits, nullptr, GR_FORMAT_DXT1,
                      nullptr, {4096, 4096}, 13, 0, &passes);
        EXPECT_EQ(passes, 1u);
        EXPECT_EQ(memcmp(dest.bits[12], source.bits[12], 8), 0);
    }
    Image source(GR_FORMAT_ARGB_8888, {65535, 1}, 0), dest(GR_FORMAT_RGB_565, {65535, 1}, 0);
    for (unsigned level = 0; level < 17; ++level) *(uint32_t*)source.bits[level] = 0xFFFF0000 | level;
    ImgBltConvert(dest.bits, nullptr, GR_FORMAT_RGB_565, nullptr, source.bits, nullptr, GR_FORMAT_ARGB_8888,
                  nullptr, {65535, 1}, 17, 0, nullptr);
    EXPECT_EQ(*(uint16_t*)dest.bits[16], 0xF800 | Dn5(16));
}

TEST(ImgBlt, PitchesOfEachLevel) {
    unsigned pitches[4];
    ImgBltCalcPitches(GR_FORMAT_DXT5, 20, 4, pitches);
    EXPECT_EQ(pitches[0], 80u); // 5 blocks of 16 bytes
    EXPECT_EQ(pitches[1], 48u);
    EXPECT_EQ(pitches[2], 32u);
    EXPECT_EQ(pitches[3], 16u);
    ImgBltCalcPitches(GR_FORMAT_RGB_888, 5, 2, pitches);
    EXPECT_EQ(pitches[0], 15u);
    EXPECT_EQ(pitches[1], 6u);
}

TEST(ImgBlt, RowsBeyondTheWidthAreUntouched) {
    // Caller pitches wider than the rows: the bytes past each row stay as they were.
    std::vector<uint32_t> source(8 * 2, 0xFF102030);
    std::vector<uint16_t> dest(8 * 2, 0xBEEF);
    void* sourceBits[2] = {source.data(), nullptr};
    void* destBits[2] = {dest.data(), nullptr};
    const unsigned sourcePitch = 32, destPitch = 16;
    ImgBltConvert(destBits, nullptr, GR_FORMAT_RGB_565, &destPitch, sourceBits, nullptr, GR_FORMAT_ARGB_8888,
                  &sourcePitch, {3, 2}, 1, 0, nullptr);
    EXPECT_EQ(dest[2], Rgb565FromPixel(0xFF102030));
    EXPECT_EQ(dest[3], 0xBEEF);
    EXPECT_EQ(dest[8 + 2], Rgb565FromPixel(0xFF102030));
    EXPECT_EQ(dest[8 + 3], 0xBEEF);
}

TEST(ImgBltDeathTest, Refusals) {
    Image uv(GR_FORMAT_UV_88, {4, 4}), argb(GR_FORMAT_ARGB_8888, {4, 4}), r32(GR_FORMAT_R_32F, {4, 4});
    EXPECT_DEATH(ImgBltConvert(argb.bits, nullptr, GR_FORMAT_ARGB_8888, nullptr, uv.bits, nullptr,
                               GR_FORMAT_UV_88, nullptr, {4, 4}, 1, 0, nullptr),
                 "\\*passOne");
    EXPECT_DEATH(ImgBltConvert(r32.bits, nullptr, GR_FORMAT_R_32F, nullptr, argb.bits, nullptr,
                               GR_FORMAT_RGB_565, nullptr, {4, 4}, 1, 0, nullptr),
                 "\\*passTwo");
    EXPECT_DEATH(ImgBltConvert(argb.bits, nullptr, GR_FORMAT_ARGB_8888, nullptr, argb.bits, nullptr,
                               GR_FORMAT_P_8, nullptr, {4, 4}, 1, 0, nullptr),
                 "sourcePalette");
    void* many[MAX_LEVEL_COUNT + 2] = {};
    EXPECT_DEATH(ImgBltConvert(many, nullptr, GR_FORMAT_ARGB_8888, nullptr, many, nullptr,
                               GR_FORMAT_ARGB_8888, nullptr, {1u << 17, 1}, MAX_LEVEL_COUNT + 1, 0, nullptr),
                 "levels <= MAX_LEVEL_COUNT");
    const ImgBltConverter *one, *two;
    EXPECT_DEATH(
        ImgBltFindConverter(GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_PRESERVE_DEST_ALPHA, 1, &one, &two),
        "\\*passTwo");
}
