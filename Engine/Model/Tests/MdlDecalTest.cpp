// A mark's surface cut from a model's collision layer: in world space with the placement and scale, cut to
// the mark's square and to the floor it stands on, the layer asked for, unchanged surfaces kept, and bad
// requests refused.
#include "Engine/Model/Tests/MdlModelFixture.h"

#include "Engine/Gr/GrGeosetLocal.h"

#include <cmath>
#include <cstring>

namespace {

using MdlDecalTest = MdlModelFixture;

// A flat upward-facing rectangle x0..x1, y0..y1 at height z (model space, z down).
MdlDescMesh FloorMesh(float x0, float y0, float x1, float y1, float z) {
    MdlDescMesh mesh;
    mesh.positions = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
    mesh.indices = {0, 2, 1, 0, 3, 2};
    return mesh;
}

MdlDesc WithLayers(std::vector<MdlDescMesh> layers) {
    MdlDesc desc = MdlFixtureModel();
    desc.collision = std::move(layers);
    return desc;
}

// What a mark's geoset covers: its vertices' box and the area of its triangles' shadow on the ground.
struct Cover {
    unsigned vertices = 0;
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    float zMin = INFINITY, zMax = -INFINITY;
    float area = 0;
};

Cover Measure(HGrGeoset geoset) {
    Cover c;
    if (!geoset) return c;
    const CIGrGeosetData& data = *IGrGeosetFromHandle(geoset)->m_data;
    EXPECT_EQ(data.m_fvf, (uint32_t)GR_FVF_POSITION);
    std::vector<MathVec3> v(data.m_vertexCount);
    for (unsigned i = 0; i < data.m_vertexCount; ++i) memcpy(&v[i], data.m_vertices.Ptr() + i * 12, 12);
    c.vertices = data.m_vertexCount;
    for (const MathVec3& p : v) {
        c.x0 = fminf(c.x0, p.x), c.x1 = fmaxf(c.x1, p.x);
        c.y0 = fminf(c.y0, p.y), c.y1 = fmaxf(c.y1, p.y);
        c.zMin = fminf(c.zMin, p.z), c.zMax = fmaxf(c.zMax, p.z);
    }
    for (unsigned i = 0; i + 3 <= data.m_index.Count(); i += 3) {
        const MathVec3 &a = v[data.m_index[i]], &b = v[data.m_index[i + 1]], &d = v[data.m_index[i + 2]];
        c.area += 0.5f * fabsf((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x));
    }
    return c;
}

} // namespace

TEST_F(MdlDecalTest, TheSquareIsCutFromTheFloorUnderIt) {
    HModel model = Create(600, WithLayers({FloorMesh(-100, -100, 100, 100, 0)}), 0, {1000, 2000, -50});
    struct Case {
        const char* name;
        MathVec2 centre;
        MathRect box; // what the mark covers
    };
    const Case cases[] = {
        {"inside", {1000, 2000}, {970, 1970, 1030, 2030}},
        {"over the edge", {1090, 1920}, {1060, 1900, 1100, 1950}},
    };
    for (const Case& c : cases) {
        HGrGeoset geoset = nullptr;
        uint32_t signature = 0;
        const MathVec3 centre = {c.centre.x, c.centre.y, -50};
        EXPECT_EQ(ModelBuildDecal(model, 1, &centre, 30, &geoset, &signature), 1u) << c.name;
        const Cover cover = Measure(geoset);
        EXPECT_EQ(cover.x0, c.box.x0) << c.name;
        EXPECT_EQ(cover.y0, c.box.y0) << c.name;
        EXPECT_EQ(cover.x1, c.box.x1) << c.name;
        EXPECT_EQ(cover.y1, c.box.y1) << c.name;
        // World positions at the floor's height, as the terrain's marks: the overlay's texture transform
        // maps the square onto the texture from them.
        EXPECT_EQ(cover.zMin, -50.0f) << c.name;
        EXPECT_EQ(cover.zMax, -50.0f) << c.name;
        EXPECT_NEAR(cover.area, (c.box.x1 - c.box.x0) * (c.box.y1 - c.box.y0), 0.01f) << c.name;
        HandleCloseIfValid(geoset);
    }
}

TEST_F(MdlDecalTest, PlacementRotationAndScaleAreThoseTheModelIsDrawnWith) {
    // Local x 0..100, y 0..50 at local height -10; turned so that local x runs along world -y, local y along
    // world x, and doubled: world x 500..600, y 600..800, height -20 under the position's 0.
    HModel model = Create(610, WithLayers({FloorMesh(0, 0, 100, 50, -10)}), 0, {500, 800, 0});
    const MathVec3 position = {500, 800, 0}, forward = {1, 0, 0}, up = {0, 0, -1};
    ModelSetPosition(model, &position, &forward, &up);
    ModelSetScale(model, 2);
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0;
    const MathVec3 centre = {550, 780, -20};
    ASSERT_EQ(ModelBuildDecal(model, 1, &centre, 30, &geoset, &signature), 1u);
    const Cover cover = Measure(geoset);
    EXPECT_NEAR(cover.x0, 520, 0.01f);
    EXPECT_NEAR(cover.x1, 580, 0.01f);
    EXPECT_NEAR(cover.y0, 750, 0.01f);
    EXPECT_NEAR(cover.y1, 800, 0.01f); // the floor's edge
    EXPECT_NEAR(cover.zMin, -20, 0.01f);
    EXPECT_NEAR(cover.zMax, -20, 0.01f);
    EXPECT_NEAR(cover.area, 60 * 50, 0.1f);
    HandleClose(geoset);
}

TEST_F(MdlDecalTest, TheLayerAskedForAndTheFloorOfTheMarkAreTaken) {
    // Layer 1: two floors stacked 200 apart; layer 2: one floor 100 up, half as wide.
    HModel model = Create(
        620, WithLayers({MdlDescMesh{{0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6},
                                     {-100, -100, 0,    100, -100, 0,    100, 100, 0,    -100, 100, 0,
                                      -100, -100, -200, 100, -100, -200, 100, 100, -200, -100, 100, -200}},
                         FloorMesh(-50, -100, 50, 100, -100)}));
    struct Case {
        unsigned layer;
        float z;
        float area;
    };
    const Case cases[] = {
        {1, 0, 40 * 40},    // the lower floor alone
        {1, -200, 40 * 40}, // the upper floor alone
        {2, -100, 40 * 40}, // the other layer's floor
        {1, -100, 0},       // between the floors: nothing within reach
    };
    for (const Case& c : cases) {
        HGrGeoset geoset = nullptr;
        uint32_t signature = 0;
        const MathVec3 centre = {0, 0, c.z};
        EXPECT_EQ(ModelBuildDecal(model, c.layer, &centre, 20, &geoset, &signature), c.area > 0 ? 1u : 0u)
            << c.layer << " " << c.z;
        const Cover cover = Measure(geoset);
        EXPECT_NEAR(cover.area, c.area, 0.01f) << c.layer << " " << c.z;
        if (c.area > 0) {
            EXPECT_EQ(cover.zMin, c.z) << c.layer << " " << c.z;
            EXPECT_EQ(cover.zMax, c.z) << c.layer << " " << c.z;
        }
        HandleCloseIfValid(geoset);
    }
}

TEST_F(MdlDecalTest, ASlopeUnderTheMarkIsKeptWhole) {
    // 45 degrees, falling towards +x; the mark's height is where a probe of its radius meets the slope.
    MdlDescMesh ramp;
    ramp.positions = {-100, -100, -100, 100, -100, 100, 100, 100, 100, -100, 100, -100};
    ramp.indices = {0, 2, 1, 0, 3, 2};
    HModel model = Create(625, WithLayers({ramp}));
    MathVec3 centre = {0, 0, 0};
    ASSERT_EQ(ModelGetCollisionHeight(model, &centre, 1, 20, &centre.z), 1u);
    EXPECT_NEAR(centre.z, -20, 0.01f);
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0;
    ASSERT_EQ(ModelBuildDecal(model, 1, &centre, 20, &geoset, &signature), 1u);
    const Cover cover = Measure(geoset);
    EXPECT_NEAR(cover.area, 40 * 40, 0.01f);
    EXPECT_NEAR(cover.zMin, -20, 0.01f);
    EXPECT_NEAR(cover.zMax, 20, 0.01f);
    HandleClose(geoset);
}

TEST_F(MdlDecalTest, AnUnchangedOrEmptySurfaceKeepsTheGeoset) {
    HModel model = Create(630, WithLayers({FloorMesh(-100, -100, 100, 100, 0)}));
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0;
    const MathVec3 here = {0, 0, 0}, there = {10, 0, 0}, away = {5000, 0, 0};
    ASSERT_EQ(ModelBuildDecal(model, 1, &here, 20, &geoset, &signature), 1u);
    const HGrGeoset first = geoset;
    const uint32_t firstSignature = signature;
    EXPECT_EQ(ModelBuildDecal(model, 1, &here, 20, &geoset, &signature), 0u);
    EXPECT_EQ(geoset, first);
    // Nothing under the mark: the caller keeps what it has.
    EXPECT_EQ(ModelBuildDecal(model, 1, &away, 20, &geoset, &signature), 0u);
    EXPECT_EQ(geoset, first);
    EXPECT_EQ(signature, firstSignature);
    EXPECT_EQ(ModelBuildDecal(model, 1, &there, 20, &geoset, &signature), 1u);
    EXPECT_NE(signature, firstSignature);
    EXPECT_EQ(Measure(geoset).x1, 30.0f);
    HandleClose(geoset);
}

TEST_F(MdlDecalTest, BadRequestsAreRefusedAndTheGeosetKept) {
    HModel model =
        Create(640, WithLayers({FloorMesh(-100, -100, 100, 100, 0), FloorMesh(-100, -100, 100, 100, 0)}));
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0;
    const MathVec3 here = {0, 0, 0};
    ASSERT_EQ(ModelBuildDecal(model, 1, &here, 20, &geoset, &signature), 1u);
    const HGrGeoset kept = geoset;
    const uint32_t keptSignature = signature;
    struct Case {
        const char* name;
        unsigned layer;
        MathVec3 centre;
        float radius;
        const char* logged;
    };
    const Case cases[] = {
        {"layer 0", 0, here, 20, "collision layer 0 refused; the model has 2"},
        {"layer past the model's", 3, here, 20, "collision layer 3 refused; the model has 2"},
        {"centre not a number", 1, {NAN, 0, 0}, 20, "refused"},
        {"infinite radius", 1, here, INFINITY, "refused"},
        {"negative radius", 1, here, -1, "refused"},
    };
    for (const Case& c : cases) {
        GrLogCapture log;
        EXPECT_EQ(ModelBuildDecal(model, c.layer, &c.centre, c.radius, &geoset, &signature), 0u) << c.name;
        EXPECT_EQ(log.Count(LOG_ERROR, c.logged), 1u) << c.name;
        EXPECT_EQ(geoset, kept) << c.name;
        EXPECT_EQ(signature, keptSignature) << c.name;
    }
    HandleClose(geoset);
}

TEST_F(MdlDecalTest, AFinelyCutFloorStopsAtWhatSixteenBitIndicesAddress) {
    // 80 x 80 cells of two triangles: 38,400 corners under the mark, more than a geoset's indices reach.
    MdlDescMesh grid;
    grid.positions.clear();
    grid.indices.clear();
    for (unsigned y = 0; y <= 80; ++y)
        for (unsigned x = 0; x <= 80; ++x)
            grid.positions.insert(grid.positions.end(), {(float)x, (float)y, 0});
    for (unsigned y = 0; y < 80; ++y)
        for (unsigned x = 0; x < 80; ++x) {
            const uint16_t a = (uint16_t)(y * 81 + x), b = (uint16_t)(a + 1), c = (uint16_t)(a + 81),
                           d = (uint16_t)(c + 1);
            grid.indices.insert(grid.indices.end(), {a, d, b, a, c, d});
        }
    HModel model = Create(650, WithLayers({grid}));
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0;
    const MathVec3 centre = {40, 40, 0};
    GrLogCapture log;
    EXPECT_EQ(ModelBuildDecal(model, 1, &centre, 100, &geoset, &signature), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "reached 16383 vertices"), 1u);
    EXPECT_EQ(Measure(geoset).vertices, 16383u);
    HandleClose(geoset);
}
