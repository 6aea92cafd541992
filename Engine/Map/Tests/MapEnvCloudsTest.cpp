// MapEnvCloudsTest.cpp: the cloud layers' cut-out slots and texels, their fade with the viewer's altitude,
// their disc, and the terrain cut-outs on the recording device.
#include "Engine/Map/MapEnvClouds.h"

#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/Tests/GrTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const wchar CLOUD[] = u"cloud.tga";

EnvRecord Clouds(float height, float fadeBand, const wchar* texture = CLOUD, uint32_t flags = ENV_ALL) {
    EnvRecord record = ENV_DEFAULT_RECORD;
    record.flags = flags;
    record.clouds.cloudHeight = height;
    record.clouds.cloudFadeBand = fadeBand;
    record.clouds.cloudTexture = texture;
    return record;
}

} // namespace

TEST(MapEnvClouds, FiveHeightsGetCutOutsAndASixthIsLogged) {
    MapLogCapture log;
    EnvCloudSlots slots = {};
    bool isNew = false;
    // No cut-out without the section, the texture or a fade band.
    EXPECT_EQ(EnvCloudsClaimSlot(&slots, Clouds(1600, 0.1f, CLOUD, ENV_ALL & ~ENV_CLOUDS), &isNew), -1);
    EXPECT_EQ(EnvCloudsClaimSlot(&slots, Clouds(1600, 0.1f, nullptr), &isNew), -1);
    EXPECT_EQ(EnvCloudsClaimSlot(&slots, Clouds(1600, 0), &isNew), -1);
    // Height 0 is a height like any other: claimed once, then found.
    const float heights[5] = {0, 1600, 2000, 2400, 2800};
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(EnvCloudsClaimSlot(&slots, Clouds(heights[i], 0.1f), &isNew), (int)i);
        EXPECT_TRUE(isNew);
    }
    EXPECT_EQ(EnvCloudsClaimSlot(&slots, Clouds(0, 0.3f), &isNew), 0);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(EnvCloudsClaimSlot(&slots, Clouds(2400, 0.2f), &isNew), 3);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(log.Count(LOG_PERF), 0u);
    EXPECT_EQ(EnvCloudsClaimSlot(&slots, Clouds(3200, 0.1f), &isNew), -1);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(log.Count(LOG_PERF, "Maps can have a maximum of 5 cloud alpha textures."), 1u);
}

TEST(MapEnvClouds, TerrainCutsTheLayerAwayNearItsHeight) {
    // H = 1000, band 0.25: T = 500, L = 500.
    struct Case {
        float altitude, alpha;
    };
    const Case cases[] = {{-200, 1}, {500, 1}, {625, 0.75f}, {750, 0.5f}, {1000, 0}, {4000, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(EnvCloudAlpha(c.altitude, 1000, 0.25f), c.alpha) << c.altitude;
    // Texels: white, the alpha byte floored; each from its own altitude.
    const float altitudes[2][2] = {{500, 750}, {1000, 600}};
    uint32_t texels[4];
    EnvCloudsAlphaTexels(
        2, 2, [](unsigned i, unsigned j, void* user) { return ((const float(*)[2])user)[j][i]; },
        (void*)altitudes, 1000, 0.25f, texels);
    EXPECT_EQ(texels[0], 0xFFFFFFFFu);
    EXPECT_EQ(texels[1], 0x7FFFFFFFu);
    EXPECT_EQ(texels[2], 0x00FFFFFFu);
    EXPECT_EQ(texels[3], 0xCCFFFFFFu);
}

TEST(MapEnvClouds, LayerFadesAsTheViewerNearsItsHeight) {
    EnvClouds clouds = ENV_DEFAULT_RECORD.clouds; // height 1600, opacity 1
    clouds.cloudOpacity = 0.8f;
    struct Case {
        float z;
        float weight;
        uint32_t alpha;
    };
    // z grows downward: the layer lies at z = -1600.
    const Case cases[] = {{-1600, 1, 0}, {-1350, 1, 51}, {-1100, 1, 204},
                          {0, 1, 204},   {0, 0.5f, 102}, {-2600, 0.25f, 51}};
    for (const Case& c : cases) EXPECT_EQ(EnvCloudsFadeAlpha(c.z, clouds, c.weight), c.alpha) << c.z;
}

TEST(MapEnvClouds, DiscFadesToItsRim) {
    std::vector<EnvCloudVertex> vertices(ENV_CLOUD_DISC_VERTICES);
    std::vector<uint16_t> indices(ENV_CLOUD_DISC_INDICES);
    EnvCloudsBuildDisc(vertices.data(), indices.data());
    for (unsigned i = 0; i < ENV_CLOUD_RING_VERTICES; ++i) {
        EXPECT_EQ(vertices[i].x, 0); // ring 0 lies at the centre
        EXPECT_EQ(vertices[i].color, 0xFFFFFFFFu);
        const EnvCloudVertex& rim = vertices[6 * ENV_CLOUD_RING_VERTICES + i];
        EXPECT_NEAR(hypotf(rim.x, rim.y), ENV_CLOUD_DISC_RADIUS, 0.5f);
        EXPECT_EQ(rim.color >> 24, 0u);
        EXPECT_NEAR(hypotf(rim.u, rim.v), 0.5f, 1e-6f);
    }
    // Ring 3 (t = 0.5): alpha floor(255 x 0.75).
    EXPECT_EQ(vertices[3 * ENV_CLOUD_RING_VERTICES].color >> 24, 191u);
    for (uint16_t index : indices) EXPECT_LT(index, ENV_CLOUD_DISC_VERTICES);
}

// ---- Terrain cut-outs on the recording device ----

namespace {

// Ground at altitude 700 in the west half of a 64 x 64-cell map and at 2,000 in the east half: under the
// global layer (height 1,600, fade band 64 / 255) the west keeps the clouds and the east cuts them away.
float WestLowEastHigh(unsigned x, unsigned) {
    return x < 32 ? -700.0f : -2000.0f;
}

const MathRect SMALL_MAP = {-3072, -3072, 3072, 3072}; // 64 x 64 cells of 96 units

class MapEnvCloudsCutOut : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        MapFakeSetHeights(65, 65, WestLowEastHigh);
        MapDescEnvironment desc;
        desc.clouds.resize(2);
        desc.clouds[0].texture = 0;
        desc.clouds[0].fadeBand = 64;
        desc.clouds[1].texture = 1; // a placed layer without a fade band: drawn whole
        desc.clouds[1].height = 3000;
        MapDescEnvRow row;
        row.x = -1000;
        row.inner = 500;
        row.outer = 1500;
        row.index[0] = 1;
        desc.rows.push_back(row);
        const MapBytes bytes = MapWriteEnvironment(desc);
        const TArray<wchar> names = MapNameList({u"global.tga", u"west.tga"});
        m_env = EnvLoad(SMALL_MAP, (unsigned)bytes.size(), bytes.data(), &names, nullptr);
        ASSERT_NE(m_env, nullptr);
    }
    void TearDown() override {
        EnvDestroy(m_env);
        GrDeviceFixture::TearDown();
    }
    void Frame(float x) {
        EnvUpdate(m_env, nullptr, 0.1f, {x, 0, 0}, {0, 1, 0});
        TArray<HGrModel> list;
        EnvRender(m_env, {x, 0, 0}, &list);
    }
    static GrNullMaterialInfo Info(HGrModel model) {
        GrNullMaterialInfo info;
        GrNullModelGetMaterial(model, 0, &info);
        return info;
    }
    const TrnTerrain* Terrain() const { return (const TrnTerrain*)&m_terrainTag; }

    CEnvironment* m_env = nullptr;
    int m_terrainTag = 0; // the fake terrain reads its own heights
};

} // namespace

TEST_F(MapEnvCloudsCutOut, TheGlobalLayerIsCutWhereTheTerrainRisesThroughIt) {
    EnvSetTerrain(m_env, Terrain(), SMALL_MAP);
    const CEnvCloudLayers& clouds = m_env->clouds;
    // One cut-out, for the global record's height; the placed layer has no fade band.
    EXPECT_EQ(clouds.slots.used, 1u);
    EXPECT_EQ(clouds.slots.height[0], 1600.0f);
    ASSERT_NE(clouds.alpha[0], nullptr);
    for (unsigned i = 1; i < ENV_CLOUD_ALPHA_SLOTS; ++i) EXPECT_EQ(clouds.alpha[i], nullptr);
    // 32 x 32 texels, one per two cells: opaque white over the low west, transparent over the high east.
    EXPECT_EQ(GrNullTextureTexel(clouds.alpha[0], 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(GrNullTextureTexel(clouds.alpha[0], 15, 9), 0xFFFFFFFFu);
    EXPECT_EQ(GrNullTextureTexel(clouds.alpha[0], 16, 0), 0x00FFFFFFu);
    EXPECT_EQ(GrNullTextureTexel(clouds.alpha[0], 31, 31), 0x00FFFFFFu);

    // Far from the placed layer the global layer draws with both textures; the cut-out's transform pins it
    // to the map: 56,144 units of the layer over the map's 6,144.
    Frame(2500);
    ASSERT_EQ(clouds.layerCount, 1u);
    ASSERT_NE(clouds.models[0], nullptr);
    EXPECT_EQ(clouds.withAlpha[0], 1u);
    GrNullMaterialInfo info = Info(clouds.models[0]);
    EXPECT_EQ(info.layers, 2u);
    EXPECT_EQ(info.textureIds[1], GrTextureGetDdiId(clouds.alpha[0]));
    EXPECT_EQ(info.flags & ENV_CLOUD_MATERIAL_FLAGS, ENV_CLOUD_MATERIAL_FLAGS);
    // Both layers follow their texture transforms (a layer without the flag ignores the model's transform).
    EXPECT_TRUE(info.layerFlags[0] & GR_TEXFLAG_TRANSFORM);
    EXPECT_TRUE(info.layerFlags[1] & GR_TEXFLAG_TRANSFORM);
    const auto* model = IGrModelFromHandle(clouds.models[0]);
    ASSERT_GE(model->m_texTransform.Count(), 2u);
    EXPECT_NEAR(model->m_texTransform[1].m[0][0], ENV_CLOUD_TILE / 6144, 1e-3f);
    EXPECT_NEAR(model->m_texTransform[1].m[1][1], -ENV_CLOUD_TILE / 6144, 1e-3f);

    // Over the placed layer's edge both show; the placed one (no fade band) with its texture alone.
    Frame(-2200);
    ASSERT_EQ(clouds.layerCount, 2u);
    for (unsigned i = 0; i < 2; ++i) {
        ASSERT_NE(clouds.models[i], nullptr);
        const bool global = clouds.layers[i].key == -1;
        EXPECT_EQ(clouds.withAlpha[i], global ? 1u : 0u) << i;
        EXPECT_EQ(Info(clouds.models[i]).layers, global ? 2u : 1u) << i;
    }
}

TEST_F(MapEnvCloudsCutOut, MapsTheTextureCannotCoverDrawWholeLayers) {
    struct Case {
        const char* what;
        MathRect rect;
    };
    // 171 cells (85 texels); 6 cells (3 texels); a rectangle not a number.
    const Case cases[] = {{"odd size", {-8192, -8192, 8192, 8192}},
                          {"too small", {0, 0, 576, 576}},
                          {"not a number", {0, 0, NAN, 1536}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapLogCapture log;
        EnvSetTerrain(m_env, Terrain(), c.rect);
        EXPECT_EQ(log.Count(LOG_ERROR, "EnvSetTerrain"), 1u);
        EXPECT_EQ(m_env->clouds.alpha[0], nullptr);
        Frame(2500);
        ASSERT_NE(m_env->clouds.models[0], nullptr);
        EXPECT_EQ(m_env->clouds.withAlpha[0], 0u);
        EXPECT_EQ(Info(m_env->clouds.models[0]).layers, 1u);
    }
    // A good terrain afterwards replaces the whole layer's material at the next update.
    EnvSetTerrain(m_env, Terrain(), SMALL_MAP);
    Frame(2500);
    EXPECT_EQ(Info(m_env->clouds.models[0]).layers, 2u);
}

TEST_F(MapEnvCloudsCutOut, ADeviceRefusingTheTwoTexturesGetsTheCloudsAlone) {
    EnvSetTerrain(m_env, Terrain(), SMALL_MAP);
    DdiRecordSetStatus(DDI_CMD_VALIDATE_SHADER, DDI_STATUS_NOT_POSSIBLE);
    Frame(2500); // both forms refused: no model
    EXPECT_EQ(m_env->clouds.models[0], nullptr);
    DdiRecordSetStatus(DDI_CMD_VALIDATE_SHADER, DDI_STATUS_OK);
}

TEST(MapEnvCloudsCutOutImage, LevelsAreDxt5AllTheWayDown) {
    // 8 x 4 texels: four levels (8 x 4, 4 x 2, 2 x 1, 1 x 1), each at least one 16-byte block.
    const float altitude = 0;
    TArray<uint8_t> image;
    EnvCloudsBuildAlphaImage(
        8, 4, [](unsigned, unsigned, void* user) { return *(const float*)user; }, (void*)&altitude, 1600, 0.25f,
        &image);
    EXPECT_EQ(image.Count(), (2u + 1 + 1 + 1) * 16);
    // Ground far below the layer: every texel decodes opaque white, at the top level and the last.
    struct Level {
        unsigned offset;
        Coord2u dims;
    };
    for (const Level& l : {Level{0, {8, 4}}, Level{64, {1, 1}}}) {
        const void* blocks[1] = {image.Ptr() + l.offset};
        void** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, l.dims, 1, nullptr);
        GrImageBlt(argb, nullptr, GR_FORMAT_ARGB_8888, blocks, nullptr, GR_FORMAT_DXT5, l.dims, 1, 0);
        for (unsigned i = 0; i < l.dims.x * l.dims.y; ++i) EXPECT_EQ(((uint32_t*)argb[0])[i], 0xFFFFFFFFu) << i;
        GrImageFree(argb);
    }
}
