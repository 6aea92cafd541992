// MapEnvSkyDrawTest.cpp: the sky's graphics objects on the recording device: the forms the capability bits
// choose, rebuilds only when the layers change, the two-layer blend, the sun and what a frame appends.
#include "Engine/Map/MapEnvFireworks.h"
#include "Engine/Map/MapEnvSky.h"

#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include "Engine/Gr/GrGeosetLocal.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterialLocal.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Tests/GrTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const MathRect SKY_DRAW_RECT = {-8192, -8192, 8192, 8192};
constexpr uint32_t ALL_SKY_CAPS = ENV_SKY_CAPS_PROGRAMS | ENV_SKY_CAPS_SHADERS | ENV_SKY_CAPS_PROGRAM_PATH;

// Two skies west and east of the origin (the east one with a second and an upper-dome texture) and a
// global sky with a sun; tag 7 names the west sky, tag 8 the east one.
class MapEnvSkyDraw : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        DdiRecordSetStatus(DDI_CMD_VALIDATE_SHADER, DDI_STATUS_OK);
    }
    void TearDown() override {
        if (m_env) EnvDestroy(m_env);
        DdiRecordSetStatus(DDI_CMD_VALIDATE_SHADER, DDI_STATUS_OK);
        GrDeviceFixture::TearDown();
    }
    void Load(uint32_t caps, uint8_t globalSunSize = 10) {
        GrDeviceSetMode(m_device, GR_MODE_FULLSCREEN);
        GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 19, caps);
        MapDescEnvironment desc;
        desc.sky.resize(3);
        desc.sky[0].sunTexture = 4;
        desc.sky[0].sunSize = globalSunSize;
        desc.sky[1].textures[0] = 0;
        desc.sky[2].textures[0] = 1;
        desc.sky[2].textures[1] = 2;
        desc.sky[2].textures[2] = 3;
        const int32_t xs[2] = {-1000, 1000};
        for (unsigned i = 0; i < 2; ++i) {
            MapDescEnvRow row;
            row.x = xs[i];
            row.inner = 500;
            row.outer = 1500;
            row.index[5] = (uint16_t)(1 + i);
            desc.rows.push_back(row);
        }
        desc.tags.push_back({7, 0, 0});
        desc.tags.push_back({8, 1, 0});
        const MapBytes bytes = MapWriteEnvironment(desc);
        const TArray<wchar> names = MapNameList({u"west.tga", u"east.tga", u"east2.tga", u"upper.tga", u"sun.tga"});
        m_env = EnvLoad(SKY_DRAW_RECT, (unsigned)bytes.size(), bytes.data(), &names, nullptr);
        ASSERT_NE(m_env, nullptr);
    }
    std::vector<HGrModel> Frame(float x) {
        EnvUpdate(m_env, nullptr, 0.1f, {x, 0, 0}, {0, 1, 0});
        TArray<HGrModel> list;
        EnvRender(m_env, {x, 0, 0}, &list);
        return std::vector<HGrModel>(list.Ptr(), list.Ptr() + list.Count());
    }
    const EnvSkyObjects& Objects() const { return *m_env->sky.objects; }
    static CIGrMaterial* MaterialOf(HGrModel model) {
        return IGrModelFromHandle(model)->m_submodel[0].material;
    }
    static GrNullMaterialInfo Info(HGrModel model) {
        GrNullMaterialInfo info;
        GrNullModelGetMaterial(model, 0, &info);
        return info;
    }

    CEnvironment* m_env = nullptr;
};

} // namespace

TEST_F(MapEnvSkyDraw, WithoutADeviceTheSkyKeepsItsValuesOnly) {
    Load(0);
    HandleClose(m_device);
    m_device = nullptr;
    EnvUpdate(m_env, nullptr, 0.1f, {5000, 0, 0}, {0, 1, 0});
    TArray<HGrModel> list;
    EnvRender(m_env, {5000, 0, 0}, &list);
    EXPECT_EQ(m_env->sky.objects, nullptr);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(m_env->sky.layerCount, 1u);
}

TEST_F(MapEnvSkyDraw, FixedFunctionDomeFollowsTheLayers) {
    Load(0);
    // Only the global sky: one layer, the dome and the sun; no upper dome without programs.
    std::vector<HGrModel> models = Frame(5000);
    ASSERT_NE(m_env->sky.objects, nullptr);
    EXPECT_EQ(Objects().useShaders, 0u);
    EXPECT_EQ(Objects().upperDome, nullptr);
    ASSERT_NE(Objects().sun, nullptr);
    EXPECT_EQ(models, (std::vector<HGrModel>{Objects().dome, Objects().sun}));
    GrNullMaterialInfo info = Info(Objects().dome);
    EXPECT_EQ(info.layers, 1u);
    EXPECT_EQ(info.flags & ENV_SKY_FIXED_MATERIAL_FLAGS, ENV_SKY_FIXED_MATERIAL_FLAGS);
    EXPECT_EQ(info.sortOrder, (int32_t)ENV_SKY_SORT_ORDER);
    GrNullModelInfo model;
    GrNullModelGetInfo(Objects().dome, &model);
    EXPECT_EQ(model.category, ENV_SKY_CATEGORY);

    // Between the two skies: two layers with a second texture, four layers; the dome's grey carries the
    // heavier layer's weight.
    Frame(-200);
    ASSERT_EQ(m_env->sky.layerCount, 2u);
    EXPECT_EQ(Info(Objects().dome).layers, 4u);
    const CIGrMaterial* built = MaterialOf(Objects().dome);
    uint32_t colour = 0;
    colour = IGrModelFromHandle(Objects().dome)->m_submodel[0].colour;
    const uint32_t level = 255 - (uint32_t)floorf(255 * m_env->sky.layers[0].weight);
    EXPECT_EQ(colour, level * 0x01010101u);
    // Same keys, other weights: the material stays, the grey follows.
    Frame(-150);
    EXPECT_EQ(MaterialOf(Objects().dome), built);
    EXPECT_EQ(IGrModelFromHandle(Objects().dome)->m_submodel[0].colour,
              (255 - (uint32_t)floorf(255 * m_env->sky.layers[0].weight)) * 0x01010101u);
}

TEST_F(MapEnvSkyDraw, ProgramsDrawTheUpperDomeAndRefusedProgramsFallBack) {
    Load(ALL_SKY_CAPS);
    Frame(1000); // inside the east sky: its upper-dome texture shows
    EXPECT_EQ(Objects().useShaders, 1u);
    ASSERT_NE(Objects().upperDome, nullptr);
    std::vector<HGrModel> models = Frame(1000);
    // The east sky wins the sky section there and has no sun.
    EXPECT_EQ(models, (std::vector<HGrModel>{Objects().dome, Objects().upperDome}));
    EXPECT_EQ(Info(Objects().upperDome).sortOrder, 7);
    EXPECT_EQ(Info(Objects().dome).sortOrder, (int32_t)ENV_SKY_SORT_ORDER);
    // The upper dome is scaled by 0.5 + 0.5 x min(layer scale, 0.95).
    GrNullModelInfo upper;
    GrNullModelGetInfo(Objects().upperDome, &upper);
    EXPECT_NEAR(upper.world.m[0][0], 0.5f + 0.5f * std::min(m_env->current.sky.skyLayerScale, 0.95f), 1e-5f);

    // Away from the east sky no layer has an upper-dome texture: the upper dome is not appended.
    models = Frame(-1000);
    EXPECT_EQ(models, (std::vector<HGrModel>{Objects().dome}));

    // A device that refuses the program gets the fixed-function form.
    DdiRecordSetStatus(DDI_CMD_VALIDATE_SHADER, DDI_STATUS_NOT_POSSIBLE);
    Frame(5000);
    GrNullMaterialInfo info = Info(Objects().dome);
    EXPECT_EQ(info.flags & ENV_SKY_FIXED_MATERIAL_FLAGS, ENV_SKY_FIXED_MATERIAL_FLAGS);
    EXPECT_EQ(info.layers, 1u);
}

TEST_F(MapEnvSkyDraw, SunFollowsItsSizeAndTexture) {
    Load(0, 0);
    std::vector<HGrModel> models = Frame(5000);
    EXPECT_EQ(Objects().sun, nullptr); // sunSize 0: no sun
    EXPECT_EQ(models.size(), 1u);
}

TEST_F(MapEnvSkyDraw, CacheHoldsEachFirstTextureOnceAndFadeRebuilds) {
    Load(0);
    Frame(5000);
    // The global sky has no texture; the two placed skies' first textures are cached once each.
    EXPECT_EQ(Objects().cache.Count(), 2u);
    EnvSkyCacheTexture(&m_env->sky, m_env->envArray[0]->record.sky.skyTexture[0]);
    EXPECT_EQ(Objects().cache.Count(), 2u);
    // The west sky overwritten by the east one: the same keys select their layers again, now with the east
    // sky's second texture.
    Frame(-1000);
    EXPECT_EQ(Info(Objects().dome).layers, 1u);
    EnvFade(m_env, 7, 8);
    Frame(-1000);
    EXPECT_EQ(Info(Objects().dome).layers, 2u);
}

namespace {

// A global cloud layer at 1600 and a placed one at 3000 west of the origin, on the recording device.
class MapEnvCloudsDraw : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        MapDescEnvironment desc;
        desc.clouds.resize(2);
        desc.clouds[0].texture = 0;
        desc.clouds[0].opacity = 255;
        desc.clouds[1].texture = 1;
        desc.clouds[1].height = 3000;
        MapDescEnvRow row;
        row.x = -1000;
        row.inner = 500;
        row.outer = 1500;
        row.index[0] = 1;
        desc.rows.push_back(row);
        const MapBytes bytes = MapWriteEnvironment(desc);
        const TArray<wchar> names = MapNameList({u"global.tga", u"west.tga"});
        m_env = EnvLoad(SKY_DRAW_RECT, (unsigned)bytes.size(), bytes.data(), &names, nullptr);
        ASSERT_NE(m_env, nullptr);
    }
    void TearDown() override {
        EnvDestroy(m_env);
        GrDeviceFixture::TearDown();
    }
    std::vector<HGrModel> Frame(float x, float z) {
        EnvUpdate(m_env, nullptr, 0.1f, {x, 0, z}, {0, 1, 0});
        TArray<HGrModel> list;
        EnvRender(m_env, {x, 0, z}, &list);
        std::vector<HGrModel> out;
        for (unsigned i = 0; i < list.Count(); ++i)
            if (list[i] == m_env->clouds.models[0] || list[i] == m_env->clouds.models[1])
                out.push_back(list[i]);
        return out;
    }
    uint32_t Alpha(HGrModel model) { return IGrModelFromHandle(model)->m_submodel[0].colour >> 24; }

    CEnvironment* m_env = nullptr;
};

} // namespace

TEST_F(MapEnvCloudsDraw, LayersFadeNearTheirHeightAndRebuildOnlyWithTheirKeys) {
    // Only the global layer: a viewer on the ground, far below it, sees it at full opacity.
    std::vector<HGrModel> models = Frame(5000, 0);
    ASSERT_EQ(models.size(), 1u);
    const float opacity = m_env->global.record.clouds.cloudOpacity;
    EXPECT_EQ(Alpha(models[0]), (uint32_t)floorf(255 * opacity));
    GrNullModelInfo info;
    GrNullModelGetInfo(models[0], &info);
    EXPECT_FLOAT_EQ(info.world.m[2][3], -1600); // lifted to the layer's height (z grows downward)
    EXPECT_EQ(info.category, 4u);
    // At the layer's height nothing shows.
    EXPECT_TRUE(Frame(5000, -1600).empty());
    // Over the west circle's edge the two layers share the sky: each at its weight, the heavier first.
    models = Frame(-2200, 0);
    ASSERT_EQ(m_env->clouds.layerCount, 2u);
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(Alpha(models[0]), (uint32_t)floorf(255 * opacity * m_env->clouds.layers[0].weight));
    EXPECT_EQ(Alpha(models[1]), (uint32_t)floorf(255 * opacity * m_env->clouds.layers[1].weight));
    // The same keys with other weights keep the models.
    const HGrModel first = m_env->clouds.models[0], second = m_env->clouds.models[1];
    Frame(-2150, 0);
    EXPECT_EQ(m_env->clouds.models[0], first);
    EXPECT_EQ(m_env->clouds.models[1], second);
}

TEST_F(MapEnvSkyDraw, DevicesWithoutTheProgramPathUseTheStoredMaterials) {
    Load(ENV_SKY_CAPS_PROGRAMS | ENV_SKY_CAPS_SHADERS);
    MapLogCapture log;
    Frame(1000); // the east sky, with its second and upper-dome textures
    ASSERT_NE(Objects().upperDome, nullptr);
    // The stored images are read whole: neither material is left invalid.
    EXPECT_TRUE(GrMaterialIsValid(MaterialOf(Objects().dome)));
    EXPECT_TRUE(GrMaterialIsValid(MaterialOf(Objects().upperDome)));
    Frame(-200); // both placed skies: the two-layer images
    ASSERT_EQ(m_env->sky.layerCount, 2u);
    EXPECT_TRUE(GrMaterialIsValid(MaterialOf(Objects().dome)));
    // The fixture's texture files do not exist; nothing else may be reported.
    for (const auto& line : log.Lines())
        if (line.second.find(".tga") == std::string::npos) ADD_FAILURE() << line.second;
}

TEST_F(MapEnvSkyDraw, AFireworksShowIsDrawnWhileItRuns) {
    Load(0);
    const wchar* const textures[4] = {u"a.tga", u"b.tga", u"c.tga", nullptr};
    EnvFireworksStart(m_env, textures, nullptr, nullptr, 0);
    ASSERT_NE(m_env->fireworks, nullptr);
    const HGrModel show = m_env->fireworks->model;
    ASSERT_NE(show, nullptr);
    std::vector<HGrModel> models;
    for (unsigned i = 0; i < 60; ++i) models = Frame(5000); // rockets climb for a second, then burst
    EXPECT_EQ(models.back(), show);
    // Each particle of a list is one quad of its dynaset.
    const CEnvFireworks& fw = *m_env->fireworks;
    for (unsigned k = 0; k < ENV_FIREWORKS_LISTS; ++k)
        EXPECT_EQ(IGrDynasetFromHandle(fw.sets[k])->GetVertexCount(), 4 * fw.lists[k].Count()) << k;
    EXPECT_GT(fw.lists[2].Count(), 0u); // smoke
    EnvFireworksStop(m_env);
    EXPECT_EQ(Frame(5000).back(), Objects().sun);
}

TEST_F(MapEnvSkyDraw, WithoutProgramsCachedSkiesAre565AndUnreadableOnesThePlaceholder) {
    Load(0);
    Frame(5000);
    // An 8 x 8 picture of one colour, saved where the cache will read it.
    std::vector<uint32_t> pixels(64, 0xFF3080F0u);
    void* level0 = pixels.data();
    const std::u16string path = u"/tmp/MapEnvSkyDrawTest.tga";
    ASSERT_TRUE(GrImageSaveFile(path.c_str(), &level0, nullptr, GR_FORMAT_ARGB_8888, {8, 8}, 1));
    const wchar* name = EnvNameAcquire(path.c_str());
    EnvSkyCacheTexture(&m_env->sky, name);
    const EnvSkyObjects& objects = Objects();
    const HGrTexture cached = objects.cache[objects.cache.Count() - 1].texture;
    // 565 keeps 5, 6 and 5 bits of red, green and blue: the colour comes back quantised.
    const uint32_t quantised =
        ImgFmtConvertPixel(GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_565,
                           ImgFmtConvertPixel(GR_FORMAT_RGB_565, GR_FORMAT_ARGB_8888, 0xFF3080F0u));
    ASSERT_NE(quantised, 0xFF3080F0u);
    EXPECT_EQ(GrNullTextureTexel(cached, 3, 3), quantised);
    EnvNameRelease(name);
    std::filesystem::remove("/tmp/MapEnvSkyDrawTest.tga");
    // The placed skies' files do not exist: their nodes hold the placeholder's image (transparent black).
    EXPECT_EQ(GrNullTextureTexel(objects.cache[0].texture, 0, 0),
              GrNullTextureTexel(objects.placeholder, 0, 0));
}
