// GmMapGeometryTest.cpp: world points to map units and back to the marks of missions on the world map, the
// rectangle fallbacks, the trail rule, the tiles of a tiled layer and the edge mask's geometry, and the
// models built from them on the recording back end.
#include "Vq/Ui/Game/Map/GmMapGeometry.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Gr/GrNull.h"
#include "Vq/Ui/Game/Map/Tests/GmMapTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// Each row runs the pure conversion on a mission rectangle and a world rectangle passed in, so
// this test needs no scripted world and no loaded map.
TEST(GmMapGeometry, WorldToMapUnits) {
    struct Case {
        ConstMissionRect rect;
        MathRect world;
        MathVec2 p, expected;
    };
    // The scale is 96 world units to one map unit and does not depend on the size of the mission
    // rectangle. For (960, 0) in the second row, x is 100 + 960 / 96 = 110 and y is 200 + (9600 -
    // 0) / 96 = 300, although the rectangle's bottom is 400. Its right and bottom matter in the
    // last two rows, where an empty or inverted rectangle yields left and top whatever the point.
    const Case cases[] = {
        {{100, 200, 300, 400}, {0, 0, 9600, 9600}, {0, 9600}, {100, 200}}, // top-left corner: y flipped
        {{100, 200, 300, 400}, {0, 0, 9600, 9600}, {960, 0}, {110, 300}},  // bottom edge
        {{100, 200, 300, 400}, {-4800, -960, 4800, 960}, {-4800, 960}, {100, 200}}, // negative world origin
        {{100, 200, 100, 400}, {0, 0, 9600, 9600}, {960, 0}, {100, 200}},           // empty: the origin
        {{100, 400, 300, 200}, {0, 0, 9600, 9600}, {960, 0}, {100, 400}},           // inverted: the origin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.x) + ", " + std::to_string(c.p.y));
        const MathVec2 m = MapWorldToMapPointIn(c.rect, c.world, c.p);
        EXPECT_FLOAT_EQ(m.x, c.expected.x);
        EXPECT_FLOAT_EQ(m.y, c.expected.y);
    }
}

TEST(GmMapGeometry, WithoutALoadedMapNoPointIsConverted) {
    auto world = std::make_unique<GmMapTestWorld>();
    world->mapLoaded = false;
    // Starts at a real position so that the failing call has to overwrite it with the unset mark;
    // an output left alone would fail the check.
    MathVec2 out = {1, 1};
    EXPECT_FALSE(MapWorldToMapPoint(&out, {0, 0, 100, 100}, {5, 5}));
    EXPECT_TRUE(MapPointIsUnset(out));
    world->mapLoaded = true;
    world->mapRect = {0, 0, 960, 960};
    // With the map 960 units on a side, x is 96 / 96 = 1 and y is (960 - 864) / 96 = 1.
    EXPECT_TRUE(MapWorldToMapPoint(&out, {0, 0, 100, 100}, {96, 864}));
    EXPECT_FLOAT_EQ(out.x, 1);
    EXPECT_FLOAT_EQ(out.y, 1);
}

TEST(GmMapGeometry, MissionRectFallsBackToTheOther) {
    // The world is not handed to the functions under test, yet they read its fields, so it has to
    // stay alive for the whole test.
    auto world = std::make_unique<GmMapTestWorld>();
    world->missions[1].rect1 = {1, 2, 3, 4};
    world->missions[1].rect2 = {5, 6, 7, 8};
    world->missions[2].rect1 = {1, 2, 3, 4};
    world->missions[3].rect2 = {5, 6, 7, 8};
    struct Case {
        uint32_t kind, mission;
        ConstMissionRect expected;
    };
    const Case cases[] = {
        {0, 1, {1, 2, 3, 4}}, {1, 1, {5, 6, 7, 8}}, // each kind its own
        {1, 2, {1, 2, 3, 4}},                       // a game map without its second rectangle: the first
        {0, 3, {5, 6, 7, 8}},                       // an outpost without its first: the second
        {0, 4, {0, 0, 0, 0}},                       // neither
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mission);
        // The kind chooses which rectangle is tried first, rect1 for 0 and rect2 for 1, so it must
        // be set before the call. Mission 1 has both, which shows the preference; missions 2 and 3
        // have one each, which shows the fallback.
        world->mapKind = c.kind;
        ConstMissionRect r;
        MissionGetMapRect(&r, c.mission);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST(GmMapGeometry, MissionMarkerPositions) {
    auto world = std::make_unique<GmMapTestWorld>();
    // The current mission lies in world 2, and marks are given to missions of that same world.
    // Mission 12 has the same coordinates as mission 10 but lies in world 3, so it gets none.
    world->mission = 1;
    world->Place(1, 2, 0, 0);
    world->Place(10, 2, 100, 200);
    // The odd bottom shows the integer division: (20 + 41) / 2 is 30, not 30.5. A centre taken
    // from a rectangle is not raised by 35 as a position is.
    world->Place(11, 2, 0, 0).rect2 = {10, 20, 30, 41};
    world->Place(12, 3, 100, 200);
    world->Place(13, 2, 0, 0);
    world->Place(14, 2, 0, 20); // a position of y alone is a position; raised past the top edge
    const ConstMissionRect shown = {0, 0, 500, 500}, empty = {0, 0, 0, 500};
    struct Case {
        uint32_t mission;
        ConstMissionRect rect;
        bool set;
        MathVec2 expected;
    };
    // Mission 14 gives 20 - 35 = -15, so a raised mark may leave the map and is not clamped to its
    // edge.
    const Case cases[] = {
        {10, shown, true, {100, 165}}, // raised by 35
        {11, shown, true, {20, 30}},   // the integer centre of its rectangle
        {12, shown, false, {}},        // another world
        {13, shown, false, {}},        // neither position nor rectangle
        {10, empty, false, {}},        // the map shows no rectangle
        {MISSIONS, shown, false, {}},  // none
        {14, shown, true, {0, -15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mission);
        const MathVec2 p = MissionGetMapMarkerPos(c.rect, c.mission);
        ASSERT_EQ(!MapPointIsUnset(p), c.set);
        // An unset mark has no coordinates worth comparing; the empty expected value in those rows
        // is a filler.
        if (!c.set) continue;
        EXPECT_FLOAT_EQ(p.x, c.expected.x);
        EXPECT_FLOAT_EQ(p.y, c.expected.y);
    }
}

TEST(GmMapGeometry, TrailAndActiveQuest) {
    EXPECT_EQ(MapTrailAllowed(0, 0), 0u);
    EXPECT_EQ(MapTrailAllowed(1, 0), 1u);
    EXPECT_EQ(MapTrailAllowed(1, 0x40000), 0u);
    // 0x3FFFF sets all the bits below 0x40000, so that one bit alone forbids the trail.
    EXPECT_EQ(MapTrailAllowed(1, 0x40000 - 1), 1u);
    auto world = std::make_unique<GmMapTestWorld>();
    EXPECT_EQ(MapGetActiveQuestMission(), MISSIONS);
    world->activeQuestMap = 77;
    EXPECT_EQ(MapGetActiveQuestMission(), 77u);
    world->activeQuestMap = 0xFFFFFFFF; // a cleared quest reads as none
    EXPECT_EQ(MapGetActiveQuestMission(), MISSIONS);
}

TEST(GmMapGeometry, TiledLayerTiles) {
    // 4 x 8 tiles of 512 texels over 8192 x 16384 units, with overlap: 511 texels of 4 units a tile.
    const MathRect rect = {0, -16384, 8192, 0};
    // Corners come top-left, bottom-left, top-right, bottom-right, so v[2] - v[0] is the width of
    // a tile and v[0] - v[1] its height.
    MapVertexUv v[4];
    MapTiledTileVertices(rect, 4, 512, 512, true, 0, 0, v);
    EXPECT_FLOAT_EQ(v[2].x - v[0].x, 2044);
    EXPECT_FLOAT_EQ(v[0].y - v[1].y, 2044);
    EXPECT_FLOAT_EQ(v[0].y, 0); // from the top edge down
    // Texture coordinates are inset by half a texel, to the centres of the outermost texels.
    EXPECT_FLOAT_EQ(v[0].u, 0.5f / 512);
    EXPECT_FLOAT_EQ(v[3].v, 1 - 0.5f / 512);
    MapVertexUv last[4];
    MapTiledTileVertices(rect, 4, 512, 512, true, 3, 7, last);
    // Tiles step by 2044 units, so the last column ends at 4 * 2044 = 8176, 16 units short of the
    // rectangle's right edge at 8192.
    EXPECT_FLOAT_EQ(last[0].x, 3 * 2044);
    EXPECT_FLOAT_EQ(last[0].y, -7 * 2044);
    EXPECT_FLOAT_EQ(last[3].x, 4 * 2044);
    // Without overlap the tiles meet the far edges exactly.
    MapTiledTileVertices(rect, 4, 512, 512, false, 3, 7, last);
    EXPECT_FLOAT_EQ(last[3].x, 8192);
    EXPECT_FLOAT_EQ(last[3].y, -16384);
}

TEST(GmMapGeometry, EdgeMaskTable) {
    const MathRect inner = {10, 20, 110, 220}, outer = {0, 0, 200, 300};
    MapVertexUv v[MAP_EDGE_MASK_VERTICES];
    uint16_t idx[MAP_EDGE_MASK_INDICES];
    MapEdgeMaskGeometry(inner, 5, outer, v, idx);
    // The centres of the first and last of 32 texels: t0 is the full end of the fade and t1 its
    // clear end.
    const float t0 = 0.5f / 32, t1 = 31.5f / 32;
    // Vertices 0 to 11 form the border band, at t0 on the inner rectangle's edge and t1 five units
    // inside it. Vertices 12 to 15 are the outer corners, all at t0, so the area between the
    // rectangles is evenly opaque.
    const float expected[MAP_EDGE_MASK_VERTICES][3] = {
        {10, 220, t0}, {15, 220, t1},  {10, 20, t0},  {15, 20, t1},   {105, 220, t1}, {110, 220, t0},
        {105, 20, t1}, {110, 20, t0},  {10, 215, t1}, {110, 215, t1}, {10, 25, t1},   {110, 25, t1},
        {0, 300, t0},  {200, 300, t0}, {0, 0, t0},    {200, 0, t0},
    };
    for (unsigned i = 0; i < MAP_EDGE_MASK_VERTICES; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(v[i].u, expected[i][2]);
        EXPECT_FLOAT_EQ(v[i].v, expected[i][2]);
    }
    // The first eight triangles are the left, right, top and bottom bands, which overlap in the
    // corners; the last eight fill the space between the inner and outer rectangles.
    const uint16_t triangles[MAP_EDGE_MASK_INDICES] = {
        0,  1, 3, 0,  3, 2,  4,  5,  7, 4, 7,  6, 0,  5,  9, 0,  9, 8, 10, 11, 7,  10, 7, 2,
        12, 0, 2, 12, 2, 14, 13, 15, 5, 5, 15, 7, 12, 13, 5, 12, 5, 0, 14, 2,  15, 2,  7, 15};
    for (unsigned i = 0; i < MAP_EDGE_MASK_INDICES; ++i) EXPECT_EQ(idx[i], triangles[i]) << i;
    uint8_t texels[32 * 32];
    // The value falls by row and not by column: texel 31 is still in row 0 and stays 255, while
    // row 31 reaches 0.
    MapEdgeMaskTexels(texels);
    EXPECT_EQ(texels[0], 255);
    EXPECT_EQ(texels[31], 255);
    EXPECT_EQ(texels[1 * 32], 247); // 255 - floor(255 / 31)
    EXPECT_EQ(texels[31 * 32 + 5], 0);
}

class GmMapGeometryModelTest : public FrameTest {};

TEST_F(GmMapGeometryModelTest, QuadTiledAndEdgeMaskModels) {
    InContext([&] {
        const uint32_t white = 0xFFFFFFFF;
        HGrMaterial material = GrMaterialCreateColor(&white);
        HGrModel quad = MapBuildQuadModel({0, -100, 50, 0}, material, 1, 2);
        // Five floats a vertex, x, y, z, u and v, for four vertices.
        float f[20];
        uint16_t idx[6];
        ASSERT_EQ(GrNullModelGetVertices(quad, 0, f, 4), 4u);
        // Unlike a tile, the quad starts at its bottom-left corner. The repeats 1 and 2 become the
        // largest u and v, with v = 0 at the top.
        const float expected[20] = {0, -100, 0, 0, 2, 0, 0, 0, 0, 0, 50, -100, 0, 1, 2, 50, 0, 0, 1, 0};
        for (unsigned i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(f[i], expected[i]) << i;
        ASSERT_EQ(GrNullModelGetIndices(quad, 0, idx, 6), 6u);
        const uint16_t quadIdx[6] = {0, 1, 2, 2, 1, 3};
        for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(idx[i], quadIdx[i]);
        HandleClose(quad);

        // One material for each of the 2 * 3 tiles, and each tile becomes a submodel of its own.
        HGrMaterial materials[6] = {material, material, material, material, material, material};
        HGrModel tiled = MapBuildTiledModel({0, -300, 200, 0}, 2, 3, 64, 64, false, materials);
        GrNullModelInfo info;
        GrNullModelGetInfo(tiled, &info);
        EXPECT_EQ(info.submodels, 6u);
        ASSERT_EQ(GrNullModelGetVertices(tiled, 5, f, 4), 4u); // the bottom-right tile, row-major
        // A tile is 200 / 2 = 100 units wide, so column 1 starts at x = 100 and row 2 at y = -200.
        EXPECT_FLOAT_EQ(f[0], 100);
        EXPECT_FLOAT_EQ(f[1], -200);
        HandleClose(tiled);

        HGrModel mask = MapBuildEdgeMaskModel({10, 10, 90, 90}, 4, {0, 0, 100, 100});
        GrNullMaterialInfo m;
        GrNullModelGetMaterial(mask, 0, &m);
        EXPECT_EQ(m.operations[0], 15u);
        EXPECT_EQ(m.sortOrder, 15);
        float maskVertices[16 * 5];
        ASSERT_EQ(GrNullModelGetVertices(mask, 0, maskVertices, 16), 16u);
        // Vertex 12 is the outer rectangle's top-left corner, and its five floats start at index
        // 60.
        EXPECT_FLOAT_EQ(maskVertices[12 * 5 + 0], 0);
        EXPECT_FLOAT_EQ(maskVertices[12 * 5 + 1], 100);
        // Refitting rewrites the vertices of the same model. The handle and the count of 16 stay,
        // and vertex 12 moves from (0, 100) to (-50, 150).
        MapRefitEdgeMaskModel(mask, {10, 10, 90, 90}, 4, {-50, -50, 150, 150});
        ASSERT_EQ(GrNullModelGetVertices(mask, 0, maskVertices, 16), 16u);
        EXPECT_FLOAT_EQ(maskVertices[12 * 5 + 0], -50);
        EXPECT_FLOAT_EQ(maskVertices[12 * 5 + 1], 150);
        HandleClose(mask);
        HandleClose(material);
    });
}

} // namespace
