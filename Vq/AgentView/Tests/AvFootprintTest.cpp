// AvFootprintTest.cpp: footprints over a scripted ground on the recording back end (the print's box and
// atlas cell by kind, the surface rules, close steps, the region's ring and the least recently drawn region),
// the walked trail's grid and the map context.
#include "Vq/AgentView/AvFootprint.h"
#include "Base/Rtl/Log.h"
#include "Vq/AgentView/AvMap.h"
#include "Vq/AgentView/Tests/AvTestScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr float FP_TEST_HALF = 40000; // the scripted map: -40,000 .. 40,000 on both axes
constexpr float FP_TEST_GROUND = 100;

class AvFootprintTest : public AvTestScene, protected AvErrorLines {
protected:
    void SetUp() override {
        AvTestScene::SetUp();
        s_errors.clear();
        s_surface = 4;
        s_ground = FP_TEST_GROUND;
        LogAddHandler(RecordError);
        static const AvFootprintGround ground = {Rect, Surface, Normal, Altitude};
        AvFootprintSetGroundForTest(&ground);
        // The settings and the trail grid follow the scripted map.
        AvFootprintShutdown();
        AvFootprintStart();
    }
    void TearDown() override {
        AvFootprintSetGroundForTest(nullptr);
        LogRemoveHandler(RecordError);
        AvTestScene::TearDown();
    }

    static void Rect(MathRect* rect) { *rect = {-FP_TEST_HALF, -FP_TEST_HALF, FP_TEST_HALF, FP_TEST_HALF}; }
    static uint32_t Surface(const MapPoint&) { return s_surface; }
    static void Normal(const MapPoint&, MathVec3* normal) { *normal = {0, 0, -1}; }
    static float Altitude(float, float) { return s_ground; }

    // A print of kind facing +x at (x, y) on the ground.
    static void Print(float x, float y, uint32_t kind = 0, float size = 1, uint32_t plane = 0) {
        const MapPoint point = {x, y, plane, 0};
        const MathVec3 at = {x, y, s_ground};
        const float facing[2] = {1, 0};
        AvFootprintAdd(&point, &at, facing, size, kind);
    }
    static AvFootprintRegionInfo RegionAt(float x, float y) {
        return AvFootprintGetRegion((int)floorf(x / FOOTPRINT_REGION_SIZE),
                                    (int)floorf(y / FOOTPRINT_REGION_SIZE));
    }

    static inline uint32_t s_surface;
    static inline float s_ground;
};

TEST_F(AvFootprintTest, PrintBoxAndAtlasCellByKind) {
    ASSERT_FALSE(AvFootprintIsLit()); // the recording device has no lit set-up
    struct Case {
        uint32_t kind;
        float across;     // the strip's side of the centre line (y grows toward -W for even kinds)
        float columnBase; // the pair of atlas columns
    } cases[] = {{0, -1, 0.5f}, {1, 1, 0.5f}, {2, -1, 0}, {3, 1, 0}};
    float x = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        x += 500; // well away from the previous print
        const float y = 1000 + 10;
        Print(x, y, c.kind, 2);
        const AvFootprintRegionInfo info = RegionAt(x, y);
        ASSERT_TRUE(info.model);
        ASSERT_GE(info.vertexCount, 3u);
        EXPECT_EQ(info.indexCount % 3, 0u);
        std::set<float> columns;
        for (unsigned i = 0; i < info.vertexCount; ++i) {
            const float* v = info.vertices + i * info.vertexFloats;
            if (std::fabs(v[0] - x) > 14.01f) continue; // an earlier print in the region
            // Within the box: 14 x size long, 3.5 x size wide on its side, 1 unit above the ground.
            const float s = (v[0] - (x - 14)) / 28, r = (v[1] - y) * c.across / 7;
            EXPECT_GE(s, -1e-4f);
            EXPECT_LE(s, 1 + 1e-4f);
            EXPECT_GE(r, -1e-4f);
            EXPECT_LE(r, 1 + 1e-4f);
            EXPECT_FLOAT_EQ(v[2], FP_TEST_GROUND - 1);
            // v runs along the print in row 1 (surface 4 unlit); u across the strip, mirrored on odd kinds.
            EXPECT_NEAR(v[4], 0.5f + 0.5f * s, 1e-4);
            const float column = v[3] - 0.25f * ((c.kind & 1) ? 1 - r : r);
            columns.insert(std::round(column * 4) / 4);
            EXPECT_NEAR(column, std::round(column * 4) / 4, 1e-4);
        }
        for (float column : columns)
            EXPECT_TRUE(column == c.columnBase || column == c.columnBase + 0.25f) << column;
    }
}

TEST_F(AvFootprintTest, SurfaceRules) {
    struct Case {
        uint32_t surface;
        bool print;
        float v0; // the atlas row's first v
    } cases[] = {{8, false, 0},   {12, false, 0},   {28, false, 0},  {40, false, 0},
                 {24, true, 0},   {44, true, 0},    {48, true, 0},   {4, true, 0.5f},
                 {0, true, 0.5f}, {36, true, 0.5f}, {60, true, 0.5f}};
    float y = -20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        s_surface = c.surface;
        y += FOOTPRINT_REGION_SIZE; // a fresh region each
        Print(1000, y);
        const AvFootprintRegionInfo info = RegionAt(1000, y);
        EXPECT_EQ(info.model != nullptr, c.print);
        if (!info.model) continue;
        float vMin = 1, vMax = 0;
        for (unsigned i = 0; i < info.vertexCount; ++i) {
            vMin = std::min(vMin, info.vertices[i * info.vertexFloats + 4]);
            vMax = std::max(vMax, info.vertices[i * info.vertexFloats + 4]);
        }
        EXPECT_NEAR(vMin, c.v0, 1e-4);
        EXPECT_NEAR(vMax, c.v0 + 0.5f, 1e-4);
    }
    // A prop's plane takes none either.
    s_surface = 4;
    Print(-30000, -30000, 0, 1, 7);
    EXPECT_FALSE(RegionAt(-30000, -30000).model);
}

TEST_F(AvFootprintTest, RefusedPrints) {
    // Too close to the map's edge for its size, and bad values (each logged).
    Print(FP_TEST_HALF - 6, 0);
    Print(FP_TEST_HALF - 69, 0, 0, 10);
    EXPECT_EQ(AvFootprintGetRegionCount(), 0u);
    EXPECT_TRUE(s_errors.empty());
    Print(NAN, 0);
    Print(0, 0, 0, 0);
    Print(0, 0, 0, -1);
    Print(0, 0, 0, NAN);
    Print(0, 0, 4);
    EXPECT_EQ(s_errors.size(), 5u);
    const MapPoint point = {0, 0, 0, 0};
    const MathVec3 at = {0, 0, FP_TEST_GROUND};
    const float still[2] = {0, 0};
    AvFootprintAdd(&point, &at, still, 1, 0);
    EXPECT_EQ(s_errors.size(), 6u);
    // A print larger than a region holds.
    Print(0, 0, 0, 200);
    EXPECT_EQ(s_errors.size(), 7u);
    EXPECT_EQ(AvFootprintGetRegionCount(), 0u);
    // Every line names the function.
    for (const std::string& line : s_errors) EXPECT_EQ(line.rfind("AvFootprintAdd", 0), 0u) << line;
}

TEST_F(AvFootprintTest, StepsUnderThreeUnitsApartLeaveOnePrint) {
    Print(100, 100);
    Print(102, 101); // 2.2 units
    EXPECT_EQ(RegionAt(100, 100).prints, 1u);
    Print(104.9f, 100); // 3 units from the last print laid or refused
    EXPECT_EQ(RegionAt(100, 100).prints, 2u);
}

TEST_F(AvFootprintTest, FullRegionKeepsItsNewestPrintsWhole) {
    // Prints a cell apart lie alike on the terrain's cells; each has its own ground height, so the height
    // of a vertex names its print.
    std::vector<unsigned> indicesOf;
    const unsigned prints = 120;
    for (unsigned i = 0; i < prints; ++i) {
        s_ground = 100 + (float)i;
        Print(48 + 96 * (float)(i % 30), 48 + 96 * (float)(i / 30));
    }
    const AvFootprintRegionInfo info = RegionAt(48, 48);
    ASSERT_TRUE(info.model);
    EXPECT_LE(info.vertexCount, FOOTPRINT_REGION_VERTICES);
    EXPECT_LT(info.prints, prints); // the oldest went
    std::map<int, unsigned> indicesPerPrint;
    for (unsigned k = 0; k < info.indexCount; ++k) {
        ASSERT_LT(info.indices[k], info.vertexCount);
        const float z = info.vertices[info.indices[k] * info.vertexFloats + 2];
        ++indicesPerPrint[(int)std::lround(z + 1 - 100)];
    }
    // The prints held are the newest ones, each with all of its triangles.
    ASSERT_EQ(indicesPerPrint.size(), info.prints);
    EXPECT_EQ(indicesPerPrint.rbegin()->first, (int)prints - 1);
    EXPECT_EQ(indicesPerPrint.begin()->first, (int)(prints - info.prints));
    for (const auto& [print, count] : indicesPerPrint)
        EXPECT_EQ(count, indicesPerPrint.rbegin()->second) << print;
}

TEST_F(AvFootprintTest, The257thRegionDeletesTheLeastRecentlyDrawn) {
    auto at = [](unsigned n) { // region n's centre: column n % 20, row n / 20, from -10, -10
        return MathVec2{((float)(n % 20) - 10 + 0.5f) * FOOTPRINT_REGION_SIZE,
                        ((float)(n / 20) - 10 + 0.5f) * FOOTPRINT_REGION_SIZE};
    };
    for (unsigned n = 0; n < FOOTPRINT_REGIONS; ++n) Print(at(n).x, at(n).y);
    EXPECT_EQ(AvFootprintGetRegionCount(), FOOTPRINT_REGIONS);
    // The camera over region 0 draws it (and its neighbours 1, 20 and 21): region 2 is now the least recent.
    AvSetCamera({at(0).x, at(0).y, -500}, {at(0).x, at(0).y + 100, 0});
    TArray<HGrModel> drawn;
    AvFootprintDraw(&drawn);
    EXPECT_EQ(drawn.Count(), 4u);
    Print(at(FOOTPRINT_REGIONS).x, at(FOOTPRINT_REGIONS).y);
    EXPECT_EQ(AvFootprintGetRegionCount(), FOOTPRINT_REGIONS);
    EXPECT_TRUE(RegionAt(at(0).x, at(0).y).model);
    EXPECT_TRUE(RegionAt(at(1).x, at(1).y).model);
    EXPECT_FALSE(RegionAt(at(2).x, at(2).y).model);
    EXPECT_TRUE(RegionAt(at(3).x, at(3).y).model);
    EXPECT_TRUE(RegionAt(at(FOOTPRINT_REGIONS).x, at(FOOTPRINT_REGIONS).y).model);
}

TEST_F(AvFootprintTest, TrailKeepsPointsMoreThanACellApart) {
    unsigned columns = 0, rows = 0;
    const uint16_t* grid = AvGetFootprintGrid(&columns, &rows);
    ASSERT_TRUE(grid);
    EXPECT_EQ(columns, 70u); // 80,000 / 1,152 = 69.4, plus 1
    EXPECT_EQ(rows, 70u);
    auto cell = [&](float x, float y) {
        return grid[(unsigned)((y + FP_TEST_HALF) / 1152) * columns + (unsigned)((x + FP_TEST_HALF) / 1152)];
    };
    // A point at (10, 20) 63rds inside its cell.
    const float x0 = -FP_TEST_HALF + 2 * 1152 + 10 * 1152 / 63.0f + 1,
                y0 = -FP_TEST_HALF + 2 * 1152 + 20 * 1152 / 63.0f + 1;
    const MathVec3 first = {x0, y0, 0};
    AvTrailRecord(&first);
    EXPECT_EQ(cell(x0, y0), 0x8000 | (20 << 6) | 10);
    const MathVec3 near = {x0 + 1000, y0, 0}, far = {x0 + 1200, y0 + 300, 0}, off = {FP_TEST_HALF + 1, 0, 0};
    AvTrailRecord(&near);
    EXPECT_EQ(cell(near.x, near.y), 0);
    AvTrailRecord(&far); // 1,237 units away, two cells over
    EXPECT_NE(cell(far.x, far.y), 0);
    AvTrailRecord(&off);
    unsigned taken = 0;
    for (unsigned i = 0; i < columns * rows; ++i) taken += grid[i] != 0;
    EXPECT_EQ(taken, 2u);
}

TEST_F(AvFootprintTest, MapKindComesFromTheMapContext) {
    g_avTestModules.mapKind.value = MISSION_MAP_OUTPOST; // the mission module's answer alone
    EXPECT_EQ(AvMapGetKind(), MISSION_MAP_GAME);         // read when the agent view started
    AvResetViews();
    EXPECT_EQ(AvMapGetKind(), MISSION_MAP_OUTPOST);
    AvShutdown();
    EXPECT_EQ(AvMapGetKind(), MISSION_MAP_NONE);
    unsigned columns = 1, rows = 1;
    EXPECT_EQ(AvGetFootprintGrid(&columns, &rows), nullptr);
    EXPECT_EQ(columns, 0u);
    AvStartup();
}

} // namespace

namespace {

unsigned TrailPoints() {
    unsigned columns = 0, rows = 0, taken = 0;
    const uint16_t* grid = AvGetFootprintGrid(&columns, &rows);
    for (unsigned i = 0; grid && i < columns * rows; ++i) taken += grid[i] != 0;
    return taken;
}

} // namespace

TEST_F(AvFootprintTest, OnlyTheOwnCharacterWalkingLeavesTheTrail) {
    IAgentView::CChar* stranger = MakeChar(6, -600, 0);
    Walk(6, -200, 0, 500);
    Frame(0.1f);
    EXPECT_EQ(TrailPoints(), 0u);
    IAgentView::CChar* own = MakeChar(5, 200, 0);
    own->m_viewFlags |= AV_CHAR_OWN;
    Frame(0.1f); // standing: no point
    EXPECT_EQ(TrailPoints(), 0u);
    Walk(5, 800, 0, 500);
    Frame(0.1f);
    EXPECT_EQ(TrailPoints(), 1u);
    (void)stranger;
}
