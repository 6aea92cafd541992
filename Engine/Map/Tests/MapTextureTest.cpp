// MapTextureTest.cpp: terrain textures turned into their local form: the texture with its mip chain, the
// terrain's container and the trailer that finds it; every other image is refused with out unchanged.
#include "Engine/Map/Map.h"

#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Map/Tests/MapLogCapture.h"

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgFile.h"

#include "Base/Services/Riff.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// An image file (DDS) of side x side pixels in format, from a gradient with a marked first and last pixel.
ImgFileData* MakeImage(unsigned side, unsigned format, ImgFileData* file) {
    const Coord2u dims = {side, side};
    void** argb = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    uint32_t* pixels = (uint32_t*)argb[0];
    for (unsigned i = 0; i < side * side; ++i) pixels[i] = 0xFF000000u | ((i % side) << 16) | (i / side);
    void** bits = ImgMemAlloc(format, dims, 1, nullptr);
    ImgBltConvert(bits, nullptr, format, nullptr, argb, nullptr, GR_FORMAT_ARGB_8888, nullptr, dims, 1, 0,
                  nullptr);
    EXPECT_EQ(GrImageEncode(file, u"dds", bits, nullptr, format, dims, 1), 1u);
    MemFree(bits);
    MemFree(argb);
    return file;
}

} // namespace

TEST(MapBloatTerrainTexture, TextureContainerAndTrailer) {
    MapFakeReset();
    ImgFileData image;
    MakeImage(256, GR_FORMAT_DXT3, &image);
    TArray<uint8_t> out;
    out.Add(0xAB); // what the array held stays in front
    ASSERT_EQ(MapBloatTerrainTexture(image.Count(), image.Ptr(), &out), 1u);
    EXPECT_EQ(MapFakeGetCalls(), (std::vector<std::string>{"TrnTexFileFill"}));

    ASSERT_GT(out.Count(), 13u);
    uint32_t trailer[3];
    memcpy(trailer, out.Term() - 12, 12);
    EXPECT_EQ(trailer[1], 0u);
    EXPECT_EQ(trailer[2], 0x41545458u);
    const uint32_t textureEnd = trailer[0];
    ASSERT_LT(textureEnd, out.Count() - 12);

    unsigned format = 0, levels = 0;
    Coord2u dims = {};
    ASSERT_EQ(ImgAtexProbe(out.Ptr() + 1, textureEnd - 1, &format, &dims, &levels), 1u);
    EXPECT_EQ(format, (unsigned)GR_FORMAT_DXT3);
    EXPECT_EQ(dims.x, 256u);
    EXPECT_EQ(levels, 9u); // the whole chain, 256 down to 1

    const uint8_t* container = out.Ptr() + textureEnd;
    const unsigned containerBytes = out.Count() - 12 - textureEnd;
    EXPECT_EQ(RiffGetType(containerBytes, container), 7u);
    HRiff riff = RiffOpen(0, containerBytes, container);
    unsigned chunkBytes = 0;
    const void* chunk = RiffChunkLock(riff, 1, &chunkBytes);
    ASSERT_EQ(chunkBytes, 8u);
    uint32_t first;
    memcpy(&first, chunk, 4);
    EXPECT_EQ(first & 0xFF000000u, 0xFF000000u); // the terrain was given the decoded top level, opaque
    RiffChunkUnlock(riff, 1);
    HandleClose(riff);
}

TEST(MapBloatTerrainTexture, OtherImagesAreRefused) {
    ImgFileData small, argb;
    MakeImage(128, GR_FORMAT_DXT3, &small);
    MakeImage(256, GR_FORMAT_ARGB_8888, &argb);
    const uint8_t junk[] = {'D', 'D', 'S', ' ', 1, 2, 3};
    const struct {
        const char* name;
        unsigned bytes;
        const void* data;
        const char* message;
    } cases[] = {
        {"128 x 128", small.Count(), small.Ptr(), "a 128 x 128 "},
        {"ARGB", argb.Count(), argb.Ptr(), "not 256 x 256 DXT3"},
        {"not an image", sizeof(junk), junk, "MapBloatTerrainTexture: not an image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapLogCapture log;
        TArray<uint8_t> out;
        out.Add(7);
        EXPECT_EQ(MapBloatTerrainTexture(c.bytes, c.data, &out), 0u);
        EXPECT_EQ(out.Count(), 1u);
        EXPECT_EQ(log.Count(LOG_ERROR, c.message), 1u);
    }
}
