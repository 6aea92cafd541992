// TrnTexturingTest.cpp: corner codes from the tile-id grid and the tile-type table.
#include "Engine/Map/Terrain/TrnTexturing.h"
#include "Engine/Map/Terrain/Tests/TrnTestTerrain.h"

#include "Engine/Gr/GrNull.h"

#include <gtest/gtest.h>

TEST(TrnTexturing, CornerCodesSortCornersByTileType) {
    TrnTestTerrain map(2, 1, [](unsigned, unsigned) { return 0.0f; });
    TrnTerrain* t = map.terrain;
    const uint32_t types[4] = {0, 1, 5, 3};
    TrnMapSetTileTypes(t, 4, types);
    const uint8_t kinds[4] = {};
    TrnMapSetTileKinds(t, 4, kinds);
    struct Case {
        const char* name;
        uint8_t ids[4]; // tile ids of the corners (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1)
        uint8_t code;
    };
    const Case cases[] = {
        {"all equal", {2, 2, 2, 2}, 0xE4},                                // order 0, 1, 2, 3
        {"types 1, 1, 0, 1", {1, 1, 0, 1}, 2 | 1 << 2 | 0 << 4 | 3 << 6}, // order 2, 1, 0, 3
        {"descending", {2, 3, 1, 0}, 3 | 2 << 2 | 1 << 4 | 0 << 6},
        // An id beyond the tables is type 0, never a read past them.
        {"unknown id", {200, 2, 3, 1}, 0 | 3 << 2 | 2 << 4 | 1 << 6},
    };
    for (const Case& c : cases) {
        // Tile (5, 7) of chunk (1, 0): map corners (37, 7) .. (38, 8).
        t->mapMgr.tileIds.At(37, 7) = c.ids[0];
        t->mapMgr.tileIds.At(38, 7) = c.ids[1];
        t->mapMgr.tileIds.At(37, 8) = c.ids[2];
        t->mapMgr.tileIds.At(38, 8) = c.ids[3];
        uint8_t codes[1024];
        TrnTexComputeCornerCodes(t, {1, 0}, codes);
        EXPECT_EQ(codes[7 * 32 + 5], c.code) << c.name;
    }
}

TEST(TrnTexturing, ShadowColorStaysDark) {
    struct Case {
        uint8_t bgr[3];
        uint32_t half; // the 565 value
    };
    const Case cases[] = {
        // Red 255 becomes 38 before packing: (38 x 31 + 128) / 255 = 5.
        {{0, 0, 255}, 5u << 11},
        {{255, 255, 255}, 5u << 11 | 9u << 5 | 5u}, // green (38 x 63 + 128) / 255 = 9
        {{20, 30, 10}, 1u << 11 | 7u << 5 | 2u},    // dark enough already: unchanged
        {{0, 0, 0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TrnTexShadowColor(c.bgr), c.half | c.half << 16) << (int)c.bgr[2];
}

TEST(TrnTexturing, LightColors) {
    const uint8_t diffuse[3] = {255, 128, 0}, ambient[3] = {0, 51, 255}; // B, G, R
    float a[4], lit[4];
    TrnTexComputeLightColors(diffuse, 0.5f, ambient, 0.8f, {0.6f, 0, 0.8f}, a, lit);
    EXPECT_FLOAT_EQ(a[0], 0.8f);
    EXPECT_FLOAT_EQ(a[1], 0.16f);
    EXPECT_FLOAT_EQ(a[2], 0);
    EXPECT_EQ(a[3], 1);
    EXPECT_FLOAT_EQ(lit[0], 0.8f);                            // no red in the diffuse colour
    EXPECT_FLOAT_EQ(lit[1], 0.16f + 0.8f * 0.5f * 128 / 255); // z x intensity x green
    EXPECT_FLOAT_EQ(lit[2], 0.4f);
    EXPECT_EQ(lit[3], 1);
    TrnTexComputeLightColors(diffuse, 2.0f, ambient, 0.8f, {0, 0, 1}, a, lit);
    EXPECT_EQ(lit[2], 1); // capped
    // On a device: the constants are set without complaint.
    TrnTestTerrain map(1, 1, [](unsigned, unsigned) { return 0.0f; });
    HGrDevice device = GrNullDeviceCreate();
    TrnSetLightColors(map.terrain, device, diffuse, 0.5f, ambient, 0.8f, {0.6f, 0, 0.8f});
    HandleClose(device);
}
