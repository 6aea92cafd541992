// TrnTexturingTest.cpp: corner codes from the tile-id grid and the tile-type table.
#include "Engine/Map/Terrain/TrnTexturing.h"
#include "Engine/Map/Terrain/Tests/TrnTestTerrain.h"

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
