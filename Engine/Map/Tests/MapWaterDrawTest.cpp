// MapWaterDrawTest.cpp: the water's generated texels and its disc.
#include "Engine/Map/MapWater.h"

#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/Tests/GrTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(MapWaterTexels, FresnelFallsWithTheEighthPowerAcrossEachLevel) {
    struct Case {
        unsigned width, x;
        uint8_t texel;
    };
    // floor(255 / (1 + x / w)^8): the full level and a small one.
    const Case cases[] = {{256, 0, 255}, {256, 1, 247}, {256, 128, 9}, {256, 255, 1},
                          {4, 0, 255},   {4, 1, 42},    {4, 2, 9},     {4, 3, 2}};
    for (const Case& c : cases) {
        std::vector<uint8_t> row(c.width);
        MapWaterFresnelRow(c.width, row.data());
        EXPECT_EQ(row[c.x], c.texel) << c.width << " " << c.x;
    }
}

TEST(MapWaterTexels, PerturbationAndSpecular) {
    // At the centre every wave is at angle 0: the cosines add up to 112 e, the sines to 0.
    std::vector<int8_t> level(2 * 8 * 8);
    for (float e : {1.0f, 0.75f}) {
        MapWaterPerturbationLevel(8, 8, e, level.data());
        const unsigned centre = 2 * (4 * 8 + 4);
        EXPECT_EQ(level[centre], (int8_t)lroundf(112 * e));
        EXPECT_EQ(level[centre + 1], 0);
    }
    // The highlight: brightest at the centre, falling outwards, nothing at the corners (0.6 and beyond).
    constexpr unsigned side = MAP_WATER_MAP_SIDE, mid = side / 2;
    std::vector<uint8_t> spot(side * side);
    MapWaterSpecularLevel(side, spot.data());
    EXPECT_GT(spot[mid * side + mid], 240);
    for (unsigned x = mid; x + 1 < side; ++x) EXPECT_GE(spot[mid * side + x], spot[mid * side + x + 1]) << x;
    EXPECT_EQ(spot[mid * side + side - 1], 0); // 0.5 out, (1 - 0.5 / 0.6)^8 x 255 is below 1
    EXPECT_EQ(spot[0], 0);
}

TEST(MapWaterGeometry, DiscReachesTheExtentAndFacesUp) {
    std::vector<MapWaterVertex> vertices(MAP_WATER_DISC_VERTICES);
    std::vector<uint16_t> indices(MAP_WATER_DISC_INDICES);
    MapWaterBuildDisc(28072, vertices.data(), indices.data());
    for (const MapWaterVertex& v : vertices) {
        EXPECT_EQ(v.z, 0);
        EXPECT_EQ(v.nz, -1);
    }
    // Rings spread with the square of their number: the first at the centre, the last at the extent.
    const MapWaterVertex& last = vertices[1 + 15 * 24];
    EXPECT_NEAR(hypotf(last.x, last.y), 28072, 0.5f);
    EXPECT_NEAR(hypotf(vertices[1 + 5 * 24 + 3].x, vertices[1 + 5 * 24 + 3].y), 28072 / 9.0f, 0.5f);
    for (uint16_t index : indices) EXPECT_LT(index, MAP_WATER_DISC_VERTICES);
    // Every triangle is wound clockwise in x, y: a viewer above the water sees x and y as on a map, so that
    // is clockwise on the screen, the front face. The fan round the centre has no area (ring 0 is the
    // centre).
    auto normalZ = [&](unsigned t) {
        const MapWaterVertex &a = vertices[indices[3 * t]], &b = vertices[indices[3 * t + 1]],
                             &c = vertices[indices[3 * t + 2]];
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    for (unsigned t = 0; t < MAP_WATER_DISC_INDICES / 3; ++t) EXPECT_LE(normalZ(t), 0.0f) << t;
}

namespace {

// The water on the recording device, on a device without the techniques' capability bits (technique 0).
class MapWaterDraw : public GrDeviceFixture {
protected:
    void TearDown() override {
        MapWaterDestroy(m_water);
        GrDeviceFixture::TearDown();
    }
    std::vector<HGrModel> Frame(const MapWaterParams& params) {
        uint32_t reflection = 0;
        MapWaterUpdate(m_water, 0.5f, params, &reflection);
        TArray<HGrModel> list;
        MapWaterAddModel(m_water, &list);
        return std::vector<HGrModel>(list.Ptr(), list.Ptr() + list.Count());
    }
    MapWater* m_water = MapWaterCreate();
};

} // namespace

TEST_F(MapWaterDraw, TheSurfaceIsDrawnOnlyWhileTheWaterIsVisible) {
    MapWaterParams params = MapWaterGetDefaultParams();
    std::vector<HGrModel> models = Frame(params);
    ASSERT_EQ(m_water->technique, 0u);
    ASSERT_EQ(models.size(), 1u);
    GrNullModelInfo info;
    GrNullModelGetInfo(models[0], &info);
    EXPECT_EQ(info.category, MAP_WATER_CATEGORY);
    EXPECT_FLOAT_EQ(info.world.m[2][3], m_water->height); // rides the wave
    EXPECT_EQ(IGrModelFromHandle(models[0])->m_submodel[0].colour, params.surfaceColor);
    // The surface layer maps world units to texture repetitions: 1 / (scale x 0.00025) units per repeat.
    const GrMatrix& layer = IGrModelFromHandle(models[0])->m_texTransform[0];
    EXPECT_NEAR(layer.m[0][0], 4000, 0.5f);
    // Both colours transparent: nothing to draw.
    params.absorptionColor &= 0x00FFFFFF;
    params.surfaceColor &= 0x00FFFFFF;
    EXPECT_TRUE(Frame(params).empty());
    // A new pattern drops the disc; the next visible frame builds it again.
    MapWaterSetPattern(m_water, nullptr);
    EXPECT_EQ(m_water->model, nullptr);
    EXPECT_EQ(Frame(MapWaterGetDefaultParams()).size(), 1u);
}

TEST_F(MapWaterDraw, ReflectingTechniquesGetATargetSizedFromTheBackBuffer) {
    GrDeviceSetMode(m_device, GR_MODE_FULLSCREEN);
    GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 19, MAP_WATER_CAPS_TECHNIQUES);
    GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 10, 1280);
    GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 11, 720);
    GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 25, MAP_WATER_HIGH_QUALITY_MEMORY);
    MapWaterSetReflectQuality(m_water, 1);
    Frame(MapWaterGetDefaultParams()); // asks for 3; without the program bits technique 2 draws
    EXPECT_EQ(m_water->technique, 2u);
    ASSERT_NE(m_water->reflection, nullptr);
    EXPECT_EQ(m_water->reflectionWidth, 1024u);
    EXPECT_EQ(m_water->reflectionHeight, 512u);
    const HGrTexture target = m_water->reflection;
    Frame(MapWaterGetDefaultParams());
    EXPECT_EQ(m_water->reflection, target); // kept while its size holds
    // The reflection pass draws into it and returns to the back buffer.
    DdiRecordClearCalls();
    MapWaterRenderReflection(m_water, 0, nullptr);
    GrDeviceEndFrame(m_device);
    EXPECT_GT(RecordedCmds().size(), 0u);
    // The low quality halves it.
    MapWaterSetReflectQuality(m_water, 0);
    Frame(MapWaterGetDefaultParams());
    EXPECT_EQ(m_water->reflectionWidth, 512u);
    EXPECT_EQ(m_water->reflectionHeight, 256u);
}
