// TrnChunkModelTest.cpp: installing a chunk's geoset, material and indices into its model, read back
// through the graphics core's recording device.
#include "Engine/Map/Terrain/Tests/TrnMeshDriver.h"
#include "Engine/Map/Terrain/TrnChunkMeshBuild.h"

#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrNull.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct TrnChunkModelTest : ::testing::Test {
    TrnTestTerrain map{2, 1, [](unsigned x, unsigned) { return (float)x; }};
    std::unique_ptr<TrnGeometryState> state = std::make_unique<TrnGeometryState>();
    HGrTexture texture = nullptr;

    void SetUp() override {
        const uint32_t white = 0xFFFFFFFF;
        texture = GrTextureCreateColor(&white);
    }
    void TearDown() override { HandleClose(texture); }

    HGrGeoset MakeGeoset(TrnChunk* c) {
        if (c->FlagTest(CHUNK_FLAG_DETAILED)) {
            TrnBuildDetailedGeometry(state.get(), map.terrain, c->coord);
            uint16_t quads[6144];
            TrnChunkBuildQuadIndices(quads);
            return GrGeosetCreate(TRN_DETAILED_VERTICES, TRN_DETAILED_FVF, state->detailed, 6144, quads, 0);
        }
        TrnBuildVertexGrid(state.get(), map.terrain, c->coord);
        return GrGeosetCreate(TRN_VERTEX_COUNT, TRN_DECIMATED_FVF, state->decimated, 0, nullptr, 0);
    }
    HGrMaterial MakeMaterial() {
        const uint32_t op = 0;
        return GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
    }
    // Sets a new pending geoset and/or material of the chunk's current kind.
    void Pend(TrnChunk* c, bool geoset, bool material) {
        if (geoset) {
            HGrGeoset g = MakeGeoset(c);
            TrnChunkSetGeoset(c, g);
            HandleClose(g);
        }
        if (material) {
            HGrMaterial m = MakeMaterial();
            TrnChunkSetMaterial(c, m);
            HandleClose(m);
        }
        c->flags |= CHUNK_FLAG_AWAITING_INSTALL;
    }
    void Indices(TrnChunk* c) {
        c->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
        TArray<TrnDims> list;
        list.Add(c->coord);
        TrnTestTriangulate(map, &list);
        TrnTestBuildIndices(c);
    }
};

} // namespace

TEST_F(TrnChunkModelTest, ModelWaitsForBothPartsThenTakesIndices) {
    TrnChunk* c = map.Chunk(0, 0);
    Pend(c, true, false);
    Indices(c);
    TrnChunkInstall(c, map.terrain, 0);
    EXPECT_EQ(c->model, nullptr);                 // a geoset alone waits for its material
    EXPECT_EQ(c->m_indexBuffer.indices, nullptr); // with no geoset in use the indices are dropped, not lost
    EXPECT_NE(c->pendingGeoset, nullptr);
    Pend(c, false, true);
    Indices(c); // one unsplit box: 6 indices over 4 vertices
    TrnChunkInstall(c, map.terrain, 0);
    ASSERT_NE(c->model, nullptr);
    EXPECT_EQ(c->pendingGeoset, nullptr);
    EXPECT_EQ(c->pendingMaterial, nullptr);
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_MODEL_DETAILED));
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_AWAITING_INSTALL));
    GrNullModelInfo info;
    GrNullModelGetInfo(c->model, &info);
    EXPECT_EQ(info.category, 5u);
    EXPECT_EQ(info.submodels, 1u);
    uint16_t indices[6];
    EXPECT_EQ(GrNullModelGetIndices(c->model, 0, indices, 6), 6u);
    EXPECT_EQ(indices[0], 1);
    EXPECT_EQ(indices[5], 2);
    EXPECT_EQ(c->triangleCount, 2u);
    EXPECT_EQ(c->m_indexBuffer.indices, nullptr);

    // A new geoset of the same kind goes into the same model; the outline goes with the old geoset.
    const HGrModel model = c->model;
    ASSERT_NE(TrnChunkUpdateOutline(c, map.terrain, 1), nullptr);
    Pend(c, true, false);
    c->flags |= CHUNK_FLAG_NEAR;
    TrnBoxMapSplitAll(&c->m_boxes);
    Indices(c);
    TrnChunkInstall(c, map.terrain, 0);
    EXPECT_EQ(c->model, model);
    EXPECT_EQ(c->outlineModel, nullptr);
    EXPECT_EQ(GrNullModelGetIndices(c->model, 0, nullptr, 0), 6144u);
    EXPECT_EQ(c->triangleCount, 2048u);
}

TEST_F(TrnChunkModelTest, KindChangeRebuildsOnlyWhenGeosetAndMaterialAgree) {
    TrnChunk* c = map.Chunk(1, 0);
    Pend(c, true, true);
    TrnChunkInstall(c, map.terrain, 0);
    const HGrModel decimated = c->model;
    ASSERT_NE(decimated, nullptr);
    // Detailed geoset, material still of the decimated kind: the model stays as it is.
    c->flags |= CHUNK_FLAG_DETAILED;
    Pend(c, true, false);
    c->flags &= ~CHUNK_FLAG_DETAILED;
    Pend(c, false, true);
    TrnChunkInstall(c, map.terrain, 0);
    EXPECT_EQ(c->model, decimated);
    EXPECT_NE(c->pendingGeoset, nullptr);   // waits for a detailed material
    EXPECT_EQ(c->pendingMaterial, nullptr); // same kind as the model: put in
    // The detailed material arrives: a new detailed model; a detailed chunk's count-only indices are dropped.
    c->flags |= CHUNK_FLAG_DETAILED;
    Pend(c, false, true);
    Indices(c);
    EXPECT_EQ(c->m_indexBuffer.count, 4096u);
    TrnChunkInstall(c, map.terrain, 0);
    EXPECT_NE(c->model, nullptr);
    EXPECT_TRUE(c->FlagTest(CHUNK_FLAG_MODEL_DETAILED));
    EXPECT_EQ(GrNullModelGetIndices(c->model, 0, nullptr, 0), 6144u);
}

TEST_F(TrnChunkModelTest, OverlayModeMapsTheChunkIntoTheWholeMap) {
    TrnChunk* c = map.Chunk(1, 0);
    Pend(c, true, true);
    TrnChunkInstall(c, map.terrain, 1);
    ASSERT_NE(c->model, nullptr);
    // Texture point (u, v) maps to (u / 2 + 1/2 - 1/128, v + 0 - 1/64) on a 2 x 1 chunk grid.
    float p[3] = {1, 1, 0};
    GrTransformPoints(GR_TRANSFORM_TEXTURE, 0, 1, p);
    EXPECT_NEAR(p[0], 1.0f / 2 + 1.0f / 2 - 1.0f / 128, 1e-6f);
    EXPECT_NEAR(p[1], 1.0f - 1.0f / 64, 1e-6f);
}

TEST(TrnChunkOutline, BandsFollowTheChunkAndTheSwitch) {
    TrnTestTerrain map(4, 4, [](unsigned x, unsigned y) { return (float)(x + 2 * y); });
    struct Case {
        unsigned x, y, submodels;
    };
    // Middle bands in the second and second-to-last columns and rows, away from the map's border rows and
    // columns.
    const Case cases[] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 3}, {2, 1, 3}, {1, 2, 3}, {0, 1, 1}, {3, 3, 1}};
    for (const Case& k : cases) {
        TrnChunk* c = map.Chunk(k.x, k.y);
        HGrModel outline = TrnChunkUpdateOutline(c, map.terrain, 1);
        ASSERT_NE(outline, nullptr);
        EXPECT_EQ(TrnChunkUpdateOutline(c, map.terrain, 1), outline); // kept while shown
        GrNullModelInfo info;
        GrNullModelGetInfo(outline, &info);
        EXPECT_EQ(info.submodels, k.submodels) << k.x << "," << k.y;
        // Two sides of 32 steps, six vertices and four triangles each.
        EXPECT_EQ(GrNullModelGetVertices(outline, 0, nullptr, 0), 2u * 32 * 6);
        EXPECT_EQ(GrNullModelGetIndices(outline, 0, nullptr, 0), 2u * 32 * 12);
        float v[6 * 5];
        GrNullModelGetVertices(outline, 0, v, 6);
        const float x0 = 3072.0f * k.x, y0 = -3072.0f * k.y, z0 = (float)(32 * k.x + 64 * k.y);
        EXPECT_EQ(v[0], x0); // the first step's start on the ground
        EXPECT_EQ(v[1], y0);
        EXPECT_EQ(v[2], z0);
        EXPECT_EQ(v[5 * 1 + 0], x0 + 96); // its end
        EXPECT_EQ(v[5 * 2 + 1], y0 + 12); // raised beside the start
        EXPECT_EQ(v[5 * 2 + 2], z0 - 50);
        EXPECT_EQ(TrnChunkUpdateOutline(c, map.terrain, 0), nullptr);
        EXPECT_EQ(c->outlineModel, nullptr);
    }
}
