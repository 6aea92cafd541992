// TrnDataTest.cpp: map dimensions, a new terrain's contents, block grid edges and chunk record reuse.
#include "Engine/Map/Terrain/TrnData.h"
#include "Engine/Map/Terrain/TrnCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Sizes are in cells of 96 units, measured right and down from a fixed corner at (1000, -500): 64
// x 32 cells reach x = 7144 and y = -3572.
MathRect Rect(float cellsX, float cellsY) {
    return {1000.0f, -500.0f - 96.0f * cellsY, 1000.0f + 96.0f * cellsX, -500.0f};
}

} // namespace

TEST(TrnData, AdjustDims) {
    struct Case {
        float cellsX, cellsY;
        unsigned ok, x, y;
    };
    // Sizes go to the nearest whole cell and then up to a multiple of 32: 100 gives 128, but 64.4
    // counts as 64 and stays there. A width of 0 still gives a grid, 64 cells wide. Sizes above
    // 4096, negative or not finite are refused.
    const Case cases[] = {
        {0, 32, 1, 64, 32},  {100, 1, 1, 128, 32}, {4096, 4096, 1, 4096, 4096}, {31.6f, 64.4f, 1, 32, 64},
        {4097, 32, 0, 0, 0}, {32, -1, 0, 0, 0},    {INFINITY, 32, 0, 0, 0},     {32, NAN, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TrnDims dims = {};
        MathRect adj = {};
        const MathRect rect = Rect(c.cellsX, c.cellsY);
        ASSERT_EQ(TrnAdjustDims(rect, &dims, &adj), c.ok) << c.cellsX << " x " << c.cellsY;
        if (!c.ok) continue;
        EXPECT_EQ(dims.x, c.x);
        EXPECT_EQ(dims.y, c.y);
        // The corner x0, y1 stays put and the other two sides move out to the rounded size: 100
        // cells become 128, so x1 is 1000 + 12288 = 13288.
        EXPECT_EQ(adj.x0, rect.x0);
        EXPECT_EQ(adj.y1, rect.y1);
        EXPECT_EQ(adj.x1, rect.x0 + 96.0f * c.x);
        EXPECT_EQ(adj.y0, rect.y1 - 96.0f * c.y);
    }
}

TEST(TrnData, CreateRefusesRectanglesNoGridCovers) {
    EXPECT_EQ(TrnCreate(Rect(5000, 32), 0), nullptr);
    EXPECT_EQ(TrnCreate(Rect(32, -64), 0), nullptr);
}

TEST(TrnData, NewTerrainContents) {
    TrnTerrain* t = TrnCreate(Rect(64, 32), 0x20);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->type, TERRAIN_TYPE_CLIENT);
    EXPECT_EQ(t->gridDims.x, 2u);
    EXPECT_EQ(t->gridDims.y, 1u);
    EXPECT_EQ(t->flags, 0x20u);
    // Heights belong to cell corners, so there is one more column and row than cells, 65 x 33
    // here; that extra edge starts at 0 and not at -100.
    for (unsigned y = 0; y <= 32; ++y) {
        for (unsigned x = 0; x <= 64; ++x) {
            const float expect = x < 64 && y < 32 ? -100.0f : 0.0f;
            ASSERT_EQ(t->mapMgr.heights.At(x, y), expect) << x << "," << y;
        }
    }
    // The default light is full: sin(40 degrees) x 0.7 + 0.55 reaches 1.
    EXPECT_EQ(t->mapMgr.intensity.At(10, 10), 255);
    EXPECT_EQ(t->mapMgr.tileIds.At(63, 31), 0);
    unsigned count = 0;
    TrnMapGetTileTypes(t, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(TrnMapGetTileType(t, {5, 5}), 0u);
    // The extra edge samples (0.0) count in the chunks' height ranges.
    float box[6];
    // The box holds the low x and y, the high x and y, then the lowest and highest height. Chunk
    // (0, 0) includes its far row y = 32, which is the map's edge row here, so its highest height
    // is 0 and not -100.
    TrnMapGetChunkBounds(t, {0, 0}, box);
    EXPECT_EQ(box[0], 1000.0f);
    EXPECT_EQ(box[2], 1000.0f + 3072.0f);
    EXPECT_EQ(box[3], -500.0f);
    EXPECT_EQ(box[1], -500.0f - 3072.0f);
    EXPECT_EQ(box[4], -100.0f);
    EXPECT_EQ(box[5], 0.0f);
    TrnDims dims;
    TArray<float> heights;
    TrnMapCopyHeights(t, &dims, &heights);
    // The copy leaves out the extra edge column and row: 2,048 heights, not 65 x 33 = 2,145.
    EXPECT_EQ(heights.Count(), 64u * 32u);
    EXPECT_EQ(heights[64 * 32 - 1], -100.0f);
    TrnFree(t);
}

TEST(TrnData, TileLookupsStayWithinBothTables) {
    TrnTerrain* t = TrnCreate(Rect(32, 32), 0);
    ASSERT_TRUE(t);
    const uint8_t kinds[3] = {0, 1, 2};
    const uint32_t types[2] = {7, 9};
    TrnMapSetTileKinds(t, 3, kinds);
    TrnMapSetTileTypes(t, 2, types);
    unsigned count = 0;
    TrnMapGetTileTypes(t, &count);
    EXPECT_EQ(count, 2u);
    struct Case {
        uint8_t tileId;
        unsigned type;
    };
    // A tile id picks a kind, and the kind picks a type: id 1 has kind 1, which is type 9. Id 2
    // has kind 2, past the two types, and id 255 is already past the three kinds.
    const Case cases[] = {{0, 7}, {1, 9}, {2, 0}, {255, 0}}; // ids past either table read as type 0
    for (const Case& c : cases) {
        t->mapMgr.tileIds.At(3, 4) = c.tileId;
        EXPECT_EQ(TrnMapGetTileType(t, {3, 4}), c.type) << (int)c.tileId;
    }
    TrnFree(t);
}

TEST(TrnData, ShadowsStartAllClear) {
    TrnTerrain* t = TrnCreate(Rect(64, 64), 0);
    ASSERT_TRUE(t);
    const TrnShadowStore& s = t->mapMgr.shadows;
    ASSERT_EQ(s.m_shadowData.Count(), 544u);
    for (unsigned i = 0; i < 272; ++i)
        ASSERT_TRUE(s.m_shadowData[2 * i] == 255 && s.m_shadowData[2 * i + 1] == 18);
    ASSERT_EQ(s.records.Count(), 4u);
    std::vector<uint8_t> image(TRN_SHADOW_SIZE * TRN_SHADOW_STRIDE, 0xFF);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(s.records[i].length, 544u);
        // The four records share one block of code, so changing those bytes in place would change
        // the shadow of every chunk.
        EXPECT_EQ(s.records[i].data, s.m_shadowData.Ptr());
        ASSERT_EQ(TrnMapDecodeChunkShadow(t, {i % 2, i / 2}, image.data()), 1u);
        for (uint8_t b : image) ASSERT_EQ(b, 0);
    }
    TrnFree(t);
}

TEST(TrnData, BlockGridEdgesAreInsideTheirStorage) {
    // 64 x 32: two interior blocks; 32 x 1,056: 33 block rows, so the edge column needs a second edge block.
    const TrnDims cases[] = {{64, 32}, {32, 1056}, {1056, 32}, {32, 32}};
    for (TrnDims d : cases) {
        TBlockGrid<float> grid;
        grid.Init(d.x, d.y);
        float sum = 0;
        for (unsigned y = 0; y < d.y; ++y) {
            sum += grid.At(d.x, y); // edge column, read under the address checker
            grid.At(d.x, y) = (float)y;
        }
        // This loop goes one further than the column loop, so the corner (d.x, d.y) belongs to the
        // row. The added 0.5 tells row values from the column's whole numbers, so an overlap
        // between the two shows up when they are read back below.
        for (unsigned x = 0; x <= d.x; ++x) {
            sum += grid.At(x, d.y);
            grid.At(x, d.y) = (float)x + 0.5f;
        }
        // A fresh grid's edges must read as zero before anything is stored in them.
        EXPECT_EQ(sum, 0.0f);
        for (unsigned y = 0; y < d.y; ++y) ASSERT_EQ(grid.At(d.x, y), (float)y);
        for (unsigned x = 0; x <= d.x; ++x) ASSERT_EQ(grid.At(x, d.y), (float)x + 0.5f);
        // Interior cells and edges never share storage.
        grid.FillInterior(-1.0f);
        EXPECT_EQ(grid.At(d.x, 0), 0.0f);
        EXPECT_EQ(grid.At(0, d.y), 0.5f);
        grid.Free();
    }
}

TEST(TrnData, LoadBlocksRepeatsTheLastColumnAndRow) {
    // 64 x 32 cells stored block by block: the left block, then the right one.
    std::vector<float> data(64 * 32);
    for (unsigned i = 0; i < data.size(); ++i) data[i] = (float)i;
    TBlockGrid<float> grid;
    grid.Init(64, 32);
    grid.LoadBlocks((const uint8_t*)data.data());
    EXPECT_EQ(grid.At(0, 0), 0.0f);
    EXPECT_EQ(grid.At(31, 31), 1023.0f);
    EXPECT_EQ(grid.At(32, 0), 1024.0f);
    // Cell (63, 5) is column 31, row 5 of the right block, which starts at 1,024: 1024 + 160 + 31
    // = 1215.
    EXPECT_EQ(grid.At(63, 5), 1024.0f + 5 * 32 + 31);
    EXPECT_EQ(grid.At(64, 5), grid.At(63, 5));
    EXPECT_EQ(grid.At(10, 32), grid.At(10, 31));
    EXPECT_EQ(grid.At(64, 32), grid.At(63, 31));
    grid.Free();
}

TEST(TrnData, DestroyedChunkRecordIsReused) {
    TrnTerrain* t = TrnCreate(Rect(96, 64), 0);
    ASSERT_TRUE(t);
    EXPECT_EQ(TrnChunkGet(t, {1, 1}), nullptr);
    TrnChunk* a = TrnChunkGetOrCreate(t, {1, 1});
    EXPECT_EQ(TrnChunkGetOrCreate(t, {1, 1}), a);
    EXPECT_EQ(a->flags, 0xA00u);
    EXPECT_EQ(a->detailLevel, -1);
    // The error field lies inside the block that starts at m_peakField, so the two are kept or
    // released together.
    EXPECT_EQ(a->m_errorField, a->m_peakField + 682);
    TrnChunkSetCoord(t, a, {1, 1});
    EXPECT_EQ(a->corner.x, 1000.0f + 3072.0f);
    EXPECT_EQ(a->corner.y, -500.0f - 3072.0f);
    // These extra flags make the reset visible: when the record is reused, its flags must be back
    // to 0xA00.
    a->flags |= CHUNK_FLAG_BUILT | CHUNK_FLAG_TEXTURE_QUEUED;
    uint8_t* peaks = a->m_peakField;
    TrnChunk* b = TrnChunkGetOrCreate(t, {0, 0});
    TrnChunkDestroy(t, {1, 1});
    EXPECT_EQ(TrnChunkGet(t, {1, 1}), nullptr);
    EXPECT_TRUE(a->FlagTest(CHUNK_FLAG_DESTROYED));
    // The most recently destroyed record comes back first, reset, with its peak block kept.
    TrnChunk* c = TrnChunkGetOrCreate(t, {2, 0});
    EXPECT_EQ(c, a);
    EXPECT_EQ(c->flags, 0xA00u);
    EXPECT_EQ(c->m_peakField, peaks);
    EXPECT_NE(b, c);
    // This puts b on the reusable list while c is still in the grid at (2, 0), so TrnFree has a
    // record of each sort to release.
    TrnChunkDestroy(t, {0, 0});
    TrnFree(t); // frees the grid's records and the reusable list's, leak-checked
}

TEST(TrnData, QuadIndices) {
    std::vector<uint16_t> indices(6144);
    TrnChunkBuildQuadIndices(indices.data());
    const uint16_t first[] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    for (unsigned i = 0; i < 12; ++i) EXPECT_EQ(indices[i], first[i]);
    // There are 6144 / 6 = 1,024 quads with four vertices of their own, so the last index is 4 x
    // 1023 + 3.
    EXPECT_EQ(indices[6143], 4095);
}
