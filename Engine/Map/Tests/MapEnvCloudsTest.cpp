// MapEnvCloudsTest.cpp: the cloud layers' cut-out slots and texels, their fade with the viewer's altitude
// and their disc.
#include "Engine/Map/MapEnvClouds.h"

#include "Engine/Map/Tests/MapLogCapture.h"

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
