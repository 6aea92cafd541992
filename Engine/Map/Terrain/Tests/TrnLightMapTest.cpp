// TrnLightMapTest.cpp: vertex intensity over a rectangle, tile shading with shadow masks, light-map blocks
// and the mip chain, decoded by the image library's DXT code.
#include "Engine/Map/Terrain/Tests/TrnTestTerrain.h"
#include "Engine/Map/Terrain/TrnLight.h"

#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

namespace {

const MathVec3 DEFAULT_LIGHT = {cosf(TRN_DEFAULT_LIGHT_ANGLE), 0, sinf(TRN_DEFAULT_LIGHT_ANGLE)};

void SetMaskBit(uint8_t* mask, unsigned x, unsigned y) {
    mask[y * 34 + x / 8] = (uint8_t)(mask[y * 34 + x / 8] | (0x80 >> (x % 8)));
}

// The alpha of each of a block's 16 texels through the image library's decoder.
void DecodeAlpha(const uint8_t* block, uint8_t alpha[16]) {
    uint32_t pixels[16] = {};
    ImgDxtDecodeInterpAlpha(pixels, block);
    for (unsigned i = 0; i < 16; ++i) alpha[i] = (uint8_t)(pixels[i] >> 24);
}

} // namespace

TEST(TrnLightIntensity, FlatGroundUnderTheDefaultLight) {
    TrnTestTerrain map(1, 1, [](unsigned x, unsigned y) { return x > 20 && y > 20 ? 300.0f * x : 0.0f; });
    memset(map.terrain->mapMgr.intensity.storage, 7, 32 * 32);
    TrnIntensityUpdateRect(map.terrain, {0, 0, 100, 100}, DEFAULT_LIGHT);
    EXPECT_EQ(map.terrain->mapMgr.intensity.At(5, 5), 251); // round(255 x (1 - (1 - sin 40)^4))
    EXPECT_EQ(map.terrain->mapMgr.intensity.At(0, 0), 251);
    EXPECT_LT(map.terrain->mapMgr.intensity.At(25, 25), 251); // steep ground turned from the sun
    // Agrees with the whole-grid computation over the interior.
    TArray<uint8_t> whole;
    std::vector<float> heights(32 * 32);
    for (unsigned i = 0; i < heights.size(); ++i) heights[i] = map.terrain->mapMgr.heights.At(i % 32, i / 32);
    TrnComputeIntensity(32, 32, DEFAULT_LIGHT, heights.data(), &whole);
    for (unsigned y = 1; y < 31; ++y)
        for (unsigned x = 1; x < 31; ++x)
            ASSERT_EQ(map.terrain->mapMgr.intensity.At(x, y), whole[y * 32 + x]) << x << "," << y;
}

TEST(TrnLightShade, InterpolationAndShadowWeights) {
    static uint8_t mask[272 * 34];
    uint8_t out[8 * 8];
    // Equal corners and no shadow: uniform at every level.
    memset(mask, 0, sizeof(mask));
    for (unsigned level = 0; level < 4; ++level) {
        memset(out, 0xAA, sizeof(out));
        TrnTileShade(level, 180, 180, 180, 180, mask, 8, 8, out, 8);
        const unsigned n = 8 >> level;
        for (unsigned j = 0; j < n; ++j)
            for (unsigned i = 0; i < n; ++i) EXPECT_EQ(out[j * 8 + i], 180) << level << ": " << i << "," << j;
    }
    // Two planes split along the top-right to bottom-left diagonal.
    TrnTileShade(2, 0, 100, 200, 60, mask, 8, 8, out, 8);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1 * 8 + 1], (2 * 0 + 1 + 100 + 200) >> 1); // i + j = 2 = n: the first plane
    TrnTileShade(3, 10, 100, 200, 60, mask, 8, 8, out, 8);
    EXPECT_EQ(out[0], 10);
    // Level 3: the texel's own 64 bits.
    struct Case {
        unsigned bits, expect;
    };
    for (const Case& c : {Case{64, 0}, Case{32, 201 / 2}, Case{0, 201}}) {
        memset(mask, 0, sizeof(mask));
        for (unsigned b = 0; b < c.bits; ++b) SetMaskBit(mask, 16 + b % 8, 16 + b / 8);
        TrnTileShade(3, 201, 201, 201, 201, mask, 16, 16, out, 8);
        EXPECT_EQ(out[0], c.expect) << c.bits;
    }
    // Level 0 softens across tile edges: a shadowed neighbour tile darkens the texels beside it.
    memset(mask, 0, sizeof(mask));
    for (unsigned y = 8; y < 16; ++y) SetMaskBit(mask, 7, y); // the last column of the tile to the left
    TrnTileShade(0, 160, 160, 160, 160, mask, 8, 8, out, 8);
    EXPECT_EQ(out[3 * 8 + 0], (160 * (16 - 4)) >> 4); // weights 1 + 2 + 1 of the left column
    EXPECT_EQ(out[3 * 8 + 1], 160);
}

// On random masks every texel's shadow weight is the bit count of its group, or at levels 0 and 1 the 1-2-1
// filter over the groups around it, whether a group's row lies in one mask byte or straddles two.
TEST(TrnLightShade, RandomMasksWeighTheGroupsBits) {
    static uint8_t mask[272 * 34];
    std::mt19937 random(5);
    const auto bit = [](unsigned x, unsigned y) { return (mask[y * 34 + x / 8] >> (7 - x % 8)) & 1u; };
    const auto group = [&](unsigned x, unsigned y, unsigned g) {
        unsigned count = 0;
        for (unsigned j = 0; j < g; ++j)
            for (unsigned i = 0; i < g; ++i) count += bit(x + i, y + j);
        return count;
    };
    const unsigned origins[][2] = {{8, 8}, {16, 40}, {13, 21}, {101, 130}};
    for (unsigned round = 0; round < 8; ++round) {
        const unsigned density = round % 4; // of 4: empty to mostly shadowed
        for (uint8_t& byte : mask) {
            uint8_t value = 0;
            for (unsigned b = 0; b < 8; ++b) value = (uint8_t)(value << 1 | (random() % 4 < density));
            byte = value;
        }
        for (const auto& origin : origins)
            for (unsigned level = 0; level < 4; ++level) {
                SCOPED_TRACE(testing::Message() << "round " << round << " level " << level << " at " << origin[0]
                                                << "," << origin[1]);
                uint8_t out[8 * 8];
                TrnTileShade(level, 255, 255, 255, 255, mask, origin[0], origin[1], out, 8);
                const unsigned n = 8 >> level, g = 8 / n, full = level == 0 || level == 2 ? 16 : 64,
                               shift = full == 16 ? 4 : 6;
                for (unsigned j = 0; j < n; ++j)
                    for (unsigned i = 0; i < n; ++i) {
                        const unsigned x = origin[0] + i * g, y = origin[1] + j * g;
                        unsigned w = 0;
                        if (level < 2) {
                            static const unsigned s_filter[3] = {1, 2, 1};
                            for (unsigned dy = 0; dy < 3; ++dy)
                                for (unsigned dx = 0; dx < 3; ++dx)
                                    w += s_filter[dx] * s_filter[dy] * group(x + dx * g - g, y + dy * g - g, g);
                        } else {
                            w = group(x, y, g);
                        }
                        ASSERT_EQ(out[j * 8 + i], ((full - w) * 255) >> shift) << i << "," << j;
                    }
            }
    }
}

TEST(TrnLightMap, CellMaskAndShadowDecodeFailure) {
    TrnTestTerrain map(2, 1, [](unsigned, unsigned) { return 0.0f; });
    auto state = std::make_unique<TrnLightMapState>();
    ASSERT_EQ(TrnLightDecodeShadow(map.terrain, {1, 0}, state.get()), 1u);
    TrnShadowRecord& record = map.terrain->mapMgr.shadows.records[1];
    record.mask[0] = 0x40; // cell (1, 0) entirely in shadow
    for (unsigned level = 0; level < 4; ++level) {
        TrnLightFillRows(map.terrain, {1, 0}, level, 0, 32, state.get());
        const unsigned n = 8 >> level, side = 256 >> level;
        EXPECT_EQ(state->intensity[0], map.terrain->mapMgr.intensity.At(32, 0)) << level;
        for (unsigned j = 0; j < n; ++j)
            for (unsigned i = 0; i < n; ++i) EXPECT_EQ(state->intensity[j * side + n + i], 0) << level;
    }
    // A record that does not decode: the chunk is lit as if unshadowed, and the failure is logged.
    static const uint8_t broken[3] = {0xFF, 0xFF, 0xFF};
    record.data = broken;
    record.length = sizeof(broken);
    memset(state->shadowMask, 0xFF, sizeof(state->shadowMask));
    EXPECT_EQ(TrnLightDecodeShadow(map.terrain, {1, 0}, state.get()), 0u);
    for (uint8_t b : state->shadowMask) ASSERT_EQ(b, 0);
}

TEST(TrnLightMap, BlocksEncodeAlphaAsDarkness) {
    uint8_t values[16], block[16];
    memset(values, 77, sizeof(values));
    TrnLightMapEncodeBlock(values, 4, 0x12345678, block);
    EXPECT_EQ(block[0], 255 - 77);
    EXPECT_EQ(block[1], 255 - 77);
    for (unsigned b = 2; b < 8; ++b) EXPECT_EQ(block[b], 0) << b;
    EXPECT_EQ(block[8], 0x78);
    EXPECT_EQ(block[11], 0x12);
    for (unsigned b = 12; b < 16; ++b) EXPECT_EQ(block[b], 0) << b;
    // Any block decodes back within one step of its range.
    std::mt19937 random(9);
    for (unsigned round = 0; round < 200; ++round) {
        const unsigned lo = random() % 256, span = random() % (256 - lo);
        for (uint8_t& v : values) v = (uint8_t)(lo + (span ? random() % (span + 1) : 0));
        TrnLightMapEncodeBlock(values, 4, 0, block);
        uint8_t alpha[16];
        DecodeAlpha(block, alpha);
        const int step = (int)span / 7 + 1;
        for (unsigned i = 0; i < 16; ++i) ASSERT_LE(std::abs((255 - values[i]) - alpha[i]), step) << round;
    }
}

TEST(TrnLightMap, CompressionBuildsEveryLevel) {
    auto state = std::make_unique<TrnLightMapState>();
    for (unsigned level = 0; level < 4; ++level) {
        const unsigned side = 256 >> level;
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x)
                state->intensity[y * side + x] = (uint8_t)(x < side / 2 ? 40 : 240);
        TArray<uint8_t> bits;
        TrnLightCompress(state.get(), level, 0, &bits);
        unsigned expect = 0, levels = 0;
        for (unsigned s = side; s; s /= 2, ++levels) expect += (s / 4 ? s / 4 : 1) * (s / 4 ? s / 4 : 1) * 16;
        EXPECT_EQ(bits.Count(), expect) << level;
        EXPECT_EQ(levels, 9 - level);
        uint8_t alpha[16];
        DecodeAlpha(bits.Ptr(), alpha); // the top-left block: all light 40
        EXPECT_EQ(alpha[0], 255 - 40);
        // 1 x 1: the average of both halves, within one step of the values its block reads (the levels
        // below 4 x 4 share their block with what is left of the larger levels).
        DecodeAlpha(bits.Ptr() + bits.Count() - 16, alpha);
        EXPECT_NEAR(alpha[0], 255 - 140, (240 - 40) / 7 + 1) << level;
        DecodeAlpha(bits.Ptr() + bits.Count() - 16 * 3, alpha); // 4 x 4: exact halves again
        EXPECT_EQ(alpha[0], 255 - 40);
        EXPECT_EQ(alpha[3], 255 - 240);
    }
}

TEST(TrnLightMap, ChunkLightMapByVertex) {
    TrnTestTerrain map(2, 1, [](unsigned, unsigned) { return 0.0f; });
    const uint32_t grey = 0xFF808080;
    HGrTexture texture = GrTextureCreateColor(&grey);
    TrnChunk* c = map.Chunk(1, 0);
    TrnChunkSetLightMap(c, texture);
    c->textureLevel = 2;
    unsigned level = 9;
    HGrTexture got = TrnGetChunkLightMap(map.terrain, {40, 31}, &level);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(GrTextureGetDdiId(got), GrTextureGetDdiId(texture));
    EXPECT_EQ(level, 2u);
    HandleClose(got);
    EXPECT_EQ(TrnGetChunkLightMap(map.terrain, {31, 0}, &level), nullptr); // chunk (0, 0) has none yet
    EXPECT_EQ(level, 0u);
    TrnChunkDestroy(map.terrain, {1, 0});
    EXPECT_EQ(TrnGetChunkLightMap(map.terrain, {40, 0}, &level), nullptr);
    EXPECT_EQ(level, 0u);
    HandleClose(texture);
}

// Full light is an alpha of 255 exactly, read from the chunk under the point at its place within the chunk
// (x from the left edge, y down from the top edge); a chunk without a light map and points off the map
// answer 0. The shadow query reads the same texel.
TEST(TrnLightMap, FullLightReadsTheChunksAlphaAtThePoint) {
    TrnTestTerrain map(2, 1, [](unsigned, unsigned) { return 0.0f; });
    // Chunk (1, 0) at texture level 2, a 64 x 64 light map: its top-left quarter wholly dark (alpha 255), its
    // top-right quarter one step lighter (254), its lower half lit.
    auto state = std::make_unique<TrnLightMapState>();
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 64; ++x)
            state->intensity[y * 64 + x] = (uint8_t)(y >= 32 ? 180 : x < 32 ? 0 : 1);
    TArray<uint8_t> bits;
    TrnLightCompress(state.get(), 2, 0, &bits);
    const GrImageDims dims = {64, 64};
    HGrTexture texture = GrTextureCreate(bits.Ptr(), GR_FORMAT_DXT5, &dims, 7, 0);
    TrnChunk* c = map.Chunk(1, 0);
    TrnChunkSetLightMap(c, texture);
    c->textureLevel = 2;
    const float chunk = (float)(XY_DIST * CHUNK_SIZE);
    const auto in = [&](unsigned cx, float u, float v) {
        return MathVec2{chunk * ((float)cx + u), -chunk * v};
    };
    struct Case {
        MathVec2 point;
        unsigned full;
    } cases[] = {
        {in(1, 0.25f, 0.25f), 1},
        {in(1, 0.01f, 0.01f), 1},
        {in(1, 0.75f, 0.25f), 0}, // alpha 254
        {in(1, 0.25f, 0.75f), 0}, // lit
        {in(1, 0.75f, 0.75f), 0},
        {in(0, 0.25f, 0.25f), 0},         // chunk (0, 0) has no light map
        {{2 * chunk, -100}, 0},           // the right edge lies outside
        {{-1, -100}, 0},                  // off the map
        {{chunk * 1.25f, 1}, 0},          // above the top edge
        {{chunk * 1.25f, NAN}, 0},        // not a point
        {{chunk * 1.25f, -chunk - 1}, 0}, // below the bottom edge
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.point.x << ", " << k.point.y);
        EXPECT_EQ(TrnQueryFullLight(map.terrain, k.point), k.full);
        EXPECT_EQ(TrnQueryPointShadowed(map.terrain, k.point), k.full);
    }
    HandleClose(texture);
}
