// PathDebugTest.cpp: the debug model on the recording back end: the ground's walls as quads standing on the
// altitude query, one cylinder per obstacle circle, and the toggle.
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathData.h"
#include "Engine/Map/Path/Tests/PathTestSupport.h"

#include "Engine/Gr/GrGeosetLocal.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/Tests/GrTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

float Slope(MathVec2 point, unsigned plane, float stepHeight) {
    EXPECT_EQ(plane, 0u);
    EXPECT_EQ(stepHeight, 10.0f);
    return -point.x / 10;
}

class PathDebugTest : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        g_pathAltitude = Slope;
    }
    void TearDown() override {
        g_pathAltitude = nullptr;
        GrDeviceFixture::TearDown();
    }

    static std::vector<MathVec3> Vertices(HGrModel model, unsigned submodel) {
        const CIGrGeoset* geoset = IGrModelFromHandle(model)->m_submodel[submodel].geoset;
        const TArray<uint8_t>& bytes = geoset->m_data->m_vertices;
        const MathVec3* v = (const MathVec3*)bytes.Ptr();
        return {v, v + bytes.Count() / sizeof(MathVec3)};
    }
};

TEST_F(PathDebugTest, WallsAndCirclesStandOnTheGround) {
    PathTestMap map;
    map.zones = {{300, 300, 40}, {1024, 1024, 50}}; // the second is listed in four cells, drawn once
    const std::vector<uint8_t> bytes = PathTestBloat(map);
    PathState* path = PathCreateFromData(PATH_TEST_MAP_ID, (unsigned)bytes.size(), bytes.data(), nullptr);
    ASSERT_NE(path, nullptr);
    PathToggleDebugModel(path, 0xFF00FF00);
    TArray<HGrModel> models;
    PathGetDebugModels(path, &models);
    ASSERT_EQ(models.Count(), 1u);
    ASSERT_EQ(IGrModelFromHandle(models[0])->m_submodel.Count(), 3u);

    // The room's walls: both left sides, the upper right side, the top and the bottom edge; the lower right
    // side is the crossing and the cut at y 500 is open between the two trapezoids.
    const std::vector<MathVec3> walls = Vertices(models[0], 0);
    ASSERT_EQ(walls.size(), 5u * 4);
    std::vector<std::tuple<float, float, float, float>> segments;
    for (size_t q = 0; q < walls.size(); q += 4) {
        EXPECT_EQ(walls[q].z, -walls[q].x / 10 + 100);     // 100 below the ground
        EXPECT_EQ(walls[q + 1].z, -walls[q].x / 10 - 100); // 100 above
        segments.push_back({walls[q].x, walls[q].y, walls[q + 2].x, walls[q + 2].y});
    }
    std::sort(segments.begin(), segments.end());
    const std::vector<std::tuple<float, float, float, float>> expected = {
        {0, 0, 0, 500}, {0, 500, 0, 1000}, {0, 1000, 1000, 1000}, {0, 0, 1000, 0}, {1000, 1000, 1000, 500}};
    std::vector<std::tuple<float, float, float, float>> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(segments, sorted);

    // Circles are drawn in the grid's cell order: the one at 1,024 is met first, in row 2.
    EXPECT_NEAR(Vertices(models[0], 1)[0].x, 1074, 0.001f);
    const std::vector<MathVec3> cylinder = Vertices(models[0], 2);
    ASSERT_EQ(cylinder.size(), 16u * 2 + 2);
    EXPECT_NEAR(cylinder[0].x, 340, 0.001f);
    EXPECT_EQ(cylinder[0].z, -30 + 100);
    EXPECT_EQ(cylinder[1].z, -30);

    PathToggleDebugModel(path, 0xFF00FF00);
    EXPECT_EQ(path->debugModel, nullptr);
    models.Clear();
    PathGetDebugModels(path, &models);
    EXPECT_EQ(models.Count(), 0u);
    PathDestroy(path);
    EXPECT_EQ(IGrModelLiveCount(), 0u);
}

TEST_F(PathDebugTest, PathDataWithoutPlanesDrawsNothing) {
    PathState* path = PathCreate(PATH_TEST_MAP_ID, 0, nullptr);
    PathToggleDebugModel(path, 0xFFFFFFFF);
    EXPECT_EQ(path->debugModel, nullptr);
    PathDestroy(path);
}

TEST_F(PathDebugTest, DestroyingThePathDataFreesItsModel) {
    const std::vector<uint8_t> bytes = PathTestBloat({});
    PathState* path = PathCreateFromData(PATH_TEST_MAP_ID, (unsigned)bytes.size(), bytes.data(), nullptr);
    ASSERT_NE(path, nullptr);
    PathToggleDebugModel(path, 0xFFFFFFFF);
    ASSERT_NE(path->debugModel, nullptr);
    PathDestroy(path);
    EXPECT_EQ(IGrModelLiveCount(), 0u);
    EXPECT_EQ(IGrGeosetLiveCount(), 0u);
}

} // namespace
