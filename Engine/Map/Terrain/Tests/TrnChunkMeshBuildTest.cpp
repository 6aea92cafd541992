// TrnChunkMeshBuildTest.cpp: vertex buffers, normals, texture coordinates and box peaks.
#include "Engine/Map/Terrain/TrnChunkMeshBuild.h"
#include "Engine/Map/Terrain/Tests/TrnTestTerrain.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the vertex data a chunk's geometry is built from: normals, the shared vertex grid, the
// four vertices per cell of the detailed buffer, and the highest point of each box. The tests fill
// a small map from a height function, build from it and compare the result with that function.
// Grid points lie 96 units apart and world y falls as the row number grows. Slope is linear in x
// and quadratic in y, so a swapped axis or a wrong row gives a different value.
float Slope(unsigned x, unsigned y) {
    return 5.0f * (float)x + 0.5f * (float)(y * y);
}

} // namespace

TEST(TrnChunkMeshBuild, NormalsFlatSlopedAndAtTheMapEdges) {
    TrnTestTerrain flat(2, 1, [](unsigned, unsigned) { return -40.0f; });
    auto state = std::make_unique<TrnGeometryState>();
    TrnBuildVertexGrid(state.get(), flat.terrain, {1, 0});
    for (const TrnDecimatedVertex& v : state->decimated) {
        ASSERT_EQ(v.normal.x, 0.0f);
        ASSERT_EQ(v.normal.y, 0.0f);
        ASSERT_EQ(v.normal.z, -2.0f);
    }
    TrnTestTerrain map(2, 2, Slope);
    struct Case {
        unsigned x, y;
        float nx, ny;
    };
    // The normal is left unnormalised: x is the height difference over two cells divided by 96, to
    // go with z = -2. At (10, 10) that is 10 / 96 in x and (40.5 - 60.5) / 96 in y. At the map's
    // edge the point itself stands in for the missing neighbour, so (0, 10) gets 5 / 96 in x.
    const Case cases[] = {
        {10, 10, (Slope(11, 10) - Slope(9, 10)) / 96, (Slope(10, 9) - Slope(10, 11)) / 96},
        {0, 10, (Slope(1, 10) - Slope(0, 10)) / 96, (Slope(0, 9) - Slope(0, 11)) / 96},       // left edge
        {64, 64, (Slope(64, 64) - Slope(63, 64)) / 96, (Slope(64, 63) - Slope(64, 64)) / 96}, // far corner
        {32, 0, (Slope(33, 0) - Slope(31, 0)) / 96, (Slope(32, 0) - Slope(32, 1)) / 96},      // across chunks
    };
    for (const Case& c : cases) {
        MathVec3 n;
        TrnCalcVertexNormal(map.terrain, c.x, c.y, &n);
        EXPECT_FLOAT_EQ(n.x, c.nx) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(n.y, c.ny) << c.x << "," << c.y;
        EXPECT_EQ(n.z, -2.0f);
    }
}

TEST(TrnChunkMeshBuild, DecimatedBufferFollowsVertexNumbersAndIsReused) {
    TrnTestTerrain map(2, 2, Slope);
    auto state = std::make_unique<TrnGeometryState>();
    TrnBuildVertexGrid(state.get(), map.terrain, {1, 1});
    const TrnBoxTables& t = TrnTables();
    for (unsigned v = 0; v < TRN_VERTEX_COUNT; ++v) {
        const unsigned x = 32 + t.vertPos[v].x, y = 32 + t.vertPos[v].y;
        const TrnDecimatedVertex& d = state->decimated[v];
        ASSERT_EQ(d.position.x, (float)(96 * x)) << v;
        ASSERT_EQ(d.position.y, -(float)(96 * y)) << v;
        ASSERT_EQ(d.position.z, Slope(x, y)) << v;
        ASSERT_GE(d.u, 1.0f / 2048);
        ASSERT_LE(d.u, 2047.0f / 2048);
        ASSERT_GE(d.v, 1.0f / 2048);
        ASSERT_LE(d.v, 2047.0f / 2048);
    }
    EXPECT_EQ(state->decimated[1].u, 1.0f / 2048);    // grid point (0, 0)
    EXPECT_EQ(state->decimated[3].v, 2047.0f / 2048); // grid point (32, 32)
    // The same chunk back to back is not built again; another chunk in between is.
    state->decimated[0].position.z = 12345;
    // The planted height survives only if this second call does nothing.
    TrnBuildVertexGrid(state.get(), map.terrain, {1, 1});
    EXPECT_EQ(state->decimated[0].position.z, 12345);
    TrnBuildVertexGrid(state.get(), map.terrain, {0, 1});
    TrnBuildVertexGrid(state.get(), map.terrain, {1, 1});
    // Vertex 0 is grid point (0, 32) of the chunk, which is (32, 64) on the map.
    EXPECT_EQ(state->decimated[0].position.z, Slope(32, 64));
}

TEST(TrnChunkMeshBuild, DetailedBufferHasFourVerticesPerCell) {
    TrnTestTerrain map(2, 1, Slope);
    auto state = std::make_unique<TrnGeometryState>();
    TrnBuildDetailedGeometry(state.get(), map.terrain, {1, 0});
    ASSERT_TRUE(state->detailed);
    // Cells run row by row with four vertices each, so this one starts at 1023 x 4 = 4092.
    const TrnDetailedVertex* cell = state->detailed + (31 * 32 + 31) * 4; // the bottom-right cell
    const unsigned corners[4][2] = {{31, 31}, {32, 31}, {31, 32}, {32, 32}};
    for (unsigned k = 0; k < 4; ++k) {
        const unsigned x = 32 + corners[k][0], y = corners[k][1];
        EXPECT_EQ(cell[k].position.x, (float)(96 * x)) << k;
        EXPECT_EQ(cell[k].position.y, -(float)(96 * y)) << k;
        EXPECT_EQ(cell[k].position.z, Slope(x, y)) << k;
        MathVec3 n;
        TrnCalcVertexNormal(map.terrain, x, y, &n);
        EXPECT_EQ(cell[k].normal.x, n.x) << k;
        EXPECT_EQ(cell[k].normal.y, n.y) << k;
        // This set runs from 0 to 1 across the chunk, without the 1/2048 inset of the decimated
        // buffer.
        EXPECT_EQ(cell[k].tex[3][0], (float)corners[k][0] / 32) << k;
        EXPECT_EQ(cell[k].tex[3][1], (float)corners[k][1] / 32) << k;
    }
    EXPECT_EQ(cell[3].tex[3][0], 1.0f);
    EXPECT_EQ(cell[3].tex[3][1], 1.0f);
    EXPECT_EQ(state->detailed[0].tex[3][0], 0.0f);
}

TEST(TrnChunkMeshBuild, PeaksTakeTheFirstOfEqualHighestPoints) {
    // Heights grow downwards: the peak is the smallest z. Three points share it; (2, 0) comes first in
    // row order within box 85 and box 85 is the first child all the way up.
    TrnTestTerrain map(1, 1, [](unsigned x, unsigned y) {
        // (2, 0) and (0, 1) both lie in box 85, so a column-by-column search would find the wrong
        // one first.
        const bool top = (x == 2 && y == 0) || (x == 0 && y == 1) || (x == 20 && y == 20);
        return top ? -50.0f : (float)(x + y);
    });
    TrnChunkCalcPeaks(map.terrain, {0, 0});
    const TrnChunk* c = map.Chunk(0, 0);
    const TrnBoxTables& t = TrnTables();
    const uint16_t first = t.gridVertex[0 * 33 + 2];
    for (unsigned box : {85u, 21u, 5u, 1u, 0u}) EXPECT_EQ(TrnChunkGetPeak(c, box), first) << box;
    EXPECT_EQ(TrnChunkGetPeak(c, 340), t.gridVertex[30 * 33 + 30]); // the last box: its lowest sum x + y
    EXPECT_EQ(c->heightMin, -50.0f);
    // The largest x + y, at (32, 32).
    EXPECT_EQ(c->heightMax, 64.0f);
}
