// MapEnvSkyTest.cpp: the sky's layer choice as the viewer walks over overlapping environments, the blend and
// program values, the scroll, and the dome and sun geometry.
#include "Engine/Map/MapEnvSky.h"

#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Checks the sky in two ways: the fixture tests load a packed environment and walk a viewer over
// it, while the plain tests hand values straight to the pick, geometry and material functions.
// Walk runs EnvUpdate first, which fills the environment's selection list and blended record, and
// then EnvSkyUpdate, which reads both. The changed flag is relative to the previous update of the
// same sky, so the steps inside a fixture test depend on the ones before them.
const MathRect SKY_RECT = {-8192, -8192, 8192, 8192};

// Returns just the n entries that EnvSkyPickLayers wrote, so a test compares count, order and
// weights. The count must not pass ENV_SKY_MAX_LAYERS, the size of the array copied from.
std::vector<EnvSelection> Pick(const std::vector<EnvSelection>& in) {
    EnvSelectionList list;
    for (const EnvSelection& s : in) list.Add(s);
    EnvSelection out[ENV_SKY_MAX_LAYERS];
    const unsigned n = EnvSkyPickLayers(list, out);
    return std::vector<EnvSelection>(out, out + n);
}

// Three skies placed west, centre and east along y = 0; the east one has an upper-dome texture.
class MapEnvSky : public ::testing::Test {
protected:
    void SetUp() override {
        MapDescEnvironment desc;
        // Entry 0 keeps its defaults and serves the global environment; entries 1 to 3 belong to
        // the placed rows.
        desc.sky.resize(4);
        desc.sky[1].textures[0] = 0;
        desc.sky[2].textures[0] = 1;
        desc.sky[3].textures[0] = 2;
        desc.sky[3].textures[2] = 3;
        const int32_t xs[3] = {-1000, 0, 1000};
        for (unsigned i = 0; i < 3; ++i) {
            MapDescEnvRow row;
            row.x = xs[i];
            // The centres lie 1000 apart, so an outer radius of 1500 lets all three circles
            // overlap around the middle one.
            row.inner = 500;
            row.outer = 1500;
            // Column 5 of a row's indices is its sky entry.
            row.index[5] = (uint16_t)(1 + i);
            desc.rows.push_back(row);
            // Tags 7, 8 and 9 name west, centre and east, which lets a test fade one into another.
            desc.tags.push_back({(uint16_t)(7 + i), (uint16_t)i, 0});
        }
        const MapBytes bytes = MapWriteEnvironment(desc);
        const TArray<wchar> names = MapNameList({u"west.tga", u"centre.tga", u"east.tga", u"upper.tga"});
        m_env = EnvLoad(SKY_RECT, (unsigned)bytes.size(), bytes.data(), &names, nullptr);
        ASSERT_NE(m_env, nullptr);
        EnvSkyInit(&m_sky, ENV_SKY_FAR_DIST);
    }
    void TearDown() override { EnvDestroy(m_env); }

    // The environment blended at (x, 0), then the sky's frame; whether the layer keys changed.
    bool Walk(float x, float elapsed = 0) {
        // Both updates get the same elapsed time; the default 0 moves the viewer without moving
        // the scroll.
        EnvUpdate(m_env, nullptr, elapsed, {x, 0, 0}, {0, 1, 0});
        bool changed = false;
        // This helper returns a value, so it cannot use the ASSERT_ macros, which return from void
        // functions.
        EXPECT_TRUE(EnvSkyUpdate(&m_sky, m_env, elapsed, &changed));
        return changed;
    }
    // Only the first layerCount entries count, heaviest first. A key is the row's index, or -1 for
    // the global environment.
    std::vector<int32_t> Keys() const {
        std::vector<int32_t> keys;
        for (unsigned i = 0; i < m_sky.layerCount; ++i) keys.push_back(m_sky.layers[i].key);
        return keys;
    }

    CEnvironment* m_env = nullptr;
    // The test's own sky state, apart from m_env->sky, which EnvUpdate drives by itself.
    CEnvSky m_sky;
};

} // namespace

TEST(MapEnvSkyPick, HeaviestTwoRenormalised) {
    struct Case {
        const char* name;
        std::vector<EnvSelection> in, out;
    } cases[] = {
        {"empty", {}, {}},
        {"one keeps its weight", {{-1, 1}}, {{-1, 1}}},
        {"two sorted, not renormalised", {{-1, 0.4f}, {3, 0.6f}}, {{3, 0.6f}, {-1, 0.4f}}},
        {"three: two heaviest renormalised", {{0, 0.2f}, {1, 0.5f}, {2, 0.3f}}, {{1, 0.625f}, {2, 0.375f}}},
        {"heaviest last", {{0, 0.1f}, {1, 0.2f}, {2, 0.7f}}, {{2, 0.7f / 0.9f}, {1, 0.2f / 0.9f}}},
        {"ties keep list order", {{5, 0.25f}, {6, 0.25f}, {7, 0.25f}, {-1, 0.25f}}, {{5, 0.5f}, {6, 0.5f}}},
    };
    for (const Case& c : cases) {
        const std::vector<EnvSelection> got = Pick(c.in);
        // The sizes must agree before the loop uses got's index on c.out.
        ASSERT_EQ(got.size(), c.out.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].key, c.out[i].key) << c.name << " " << i;
            EXPECT_NEAR(got[i].weight, c.out[i].weight, 1e-5f) << c.name << " " << i;
        }
    }
}

TEST_F(MapEnvSky, LayersFollowTheViewer) {
    // The nearest circle, the east one, is 4000 away. The first update after EnvSkyInit also
    // reports a change.
    EXPECT_TRUE(Walk(5000)); // no cover: the global sky alone
    EXPECT_EQ(Keys(), std::vector<int32_t>{-1});
    EXPECT_EQ(m_sky.upperDome, 0u);
    // Partly inside the west circle: its sky and the global one. Packing keys 8 bits apart gives -1 for both
    // this list and the global alone; the sky must still see the change.
    EXPECT_TRUE(Walk(-1900));
    // West is 900 away and weighs (1500^2 - 900^2) / (1500^2 - 500^2) = 0.72; the global sky takes
    // the other 0.28.
    EXPECT_EQ(Keys(), (std::vector<int32_t>{0, -1}));
    // Where all three overlap the two heaviest are drawn, renormalised.
    EXPECT_TRUE(Walk(-100));
    // Centre weighs 1, west 0.72 and east 0.52. East is dropped, and the others become 1 / 1.72 =
    // 0.58 and 0.42.
    EXPECT_EQ(Keys(), (std::vector<int32_t>{1, 0}));
    EXPECT_NEAR(m_sky.layers[0].weight + m_sky.layers[1].weight, 1.0f, 1e-5f);
    EXPECT_GT(m_sky.layers[0].weight, m_sky.layers[1].weight);
    // East is in reach here and has the upper-dome texture, but a sky that is not picked must not
    // turn the upper dome on.
    EXPECT_EQ(m_sky.upperDome, 0u);
    // Same keys, other weights: no rebuild, the weights follow.
    const float before = m_sky.layers[0].weight;
    // West falls to 0.67, so the centre's share rises from 0.58 to 0.60 while the order stays.
    EXPECT_FALSE(Walk(-50));
    EXPECT_NE(m_sky.layers[0].weight, before);
    // Towards the east: its upper-dome texture turns the upper dome on.
    EXPECT_TRUE(Walk(600));
    // East is 400 away and weighs 1, centre is 600 away and weighs 0.945, and west at 1600 is out.
    EXPECT_EQ(Keys(), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(m_sky.upperDome, 1u);
}

TEST_F(MapEnvSky, TheEnvironmentsUpdateDrivesItsSkyAndFadeRebuildsIt) {
    EnvUpdate(m_env, nullptr, 0, {-100, 0, 0}, {0, 1, 0});
    EXPECT_EQ(m_env->sky.layerCount, 2u);
    EXPECT_EQ(m_env->sky.layers[0].key, 1);
    EXPECT_EQ(m_env->sky.layersChanged, 1u);
    EnvUpdate(m_env, nullptr, 0, {-100, 0, 0}, {0, 1, 0});
    // The flag speaks for the last update alone, so a second one at the same place clears it.
    EXPECT_EQ(m_env->sky.layersChanged, 0u);
    // The east sky copied over the west one: the keys stay, the layers behind them must be selected again.
    EnvFade(m_env, 7, 9);
    // West is the second layer here, so its new record brings in east's upper-dome texture
    // although the keys are still 1 and 0.
    EnvUpdate(m_env, nullptr, 0, {-100, 0, 0}, {0, 1, 0});
    EXPECT_EQ(m_env->sky.layersChanged, 1u);
    EXPECT_EQ(m_env->sky.upperDome, 1u);
}

TEST_F(MapEnvSky, EmptyListIsRefusedAndKeepsTheState) {
    Walk(-100);
    const CEnvSky before = m_sky;
    // EnvUpdate lists the global environment when nothing covers the viewer, so the list has to be
    // emptied by hand.
    m_env->skyList.SetCount(0);
    MapLogCapture log;
    // Starts true, so that the check below shows the refused call writing false.
    bool changed = true;
    EXPECT_FALSE(EnvSkyUpdate(&m_sky, m_env, 1, &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(log.Count(LOG_ERROR, "EnvSkyUpdate"), 1u);
    // The whole state is compared, so a scroll that moved by the elapsed 1 would show as well.
    EXPECT_EQ(memcmp(&before, &m_sky, sizeof(CEnvSky)), 0);
}

TEST_F(MapEnvSky, BlendValuesOfTwoLayers) {
    m_sky.layerCount = 2;
    m_sky.layers[0] = {0, 0.6f};
    m_sky.layers[1] = {-1, 0.4f};
    float w0[4], w1[4];
    uint32_t color;
    // Each weight lands in the fourth component behind three zeros. The colour is one byte
    // repeated: 255 x 0.6 = 153, and 255 - 153 = 102 = 0x66.
    EnvSkyBlend(&m_sky, w0, w1, &color);
    EXPECT_EQ(std::vector<float>(w0, w0 + 4), (std::vector<float>{0, 0, 0, 0.6f}));
    EXPECT_EQ(std::vector<float>(w1, w1 + 4), (std::vector<float>{0, 0, 0, 0.4f}));
    EXPECT_EQ(color, 0x66666666u); // 255 - floor(153)
}

TEST_F(MapEnvSky, ScrollAndProgramValues) {
    Walk(5000);
    // Written into the blended record after EnvUpdate, as another EnvUpdate would blend over it;
    // hence the direct call of EnvSkyUpdate.
    m_env->current.sky.skyScrollU = 2;
    m_env->current.sky.skyScrollV = -4;
    bool changed;
    ASSERT_TRUE(EnvSkyUpdate(&m_sky, m_env, 8, &changed));
    EXPECT_FLOAT_EQ(m_sky.scrollU, 0.5f);                  // 8 x 2 / 32
    EXPECT_FLOAT_EQ(m_sky.scrollV, 6.2831853f / 4 - 1.0f); // from pi / 2, 8 x -4 / 32

    // The first scale is 1 / height^2: 2 gives 0.25 and 0.5 gives 4, while height 0 gives a large
    // finite number instead of a division by zero. The upper scale is 0.5 + 0.5 x layerScale for 0
    // and 0.5, but 0.975 for 1.
    struct Case {
        float hazeHeight, hazeOffset, layerScale;
        float hazeScale, upperScale;
    } cases[] = {
        {0, 0, 1, 100000000.0f, 0.975f},
        {2, 3, 0.5f, 0.25f, 0.75f},
        {0.5f, -1, 0, 4, 0.5f},
    };
    for (const Case& c : cases) {
        // A copy, so that one case's values do not stay in the environment.
        EnvSky section = m_env->current.sky;
        section.skyHazeHeight = c.hazeHeight, section.skyHazeOffset = c.hazeOffset;
        section.skyLayerScale = c.layerScale;
        EnvSkyConstants k;
        EnvSkyGetConstants(&m_sky, section, &k);
        EXPECT_FLOAT_EQ(k.hazeScale[0], c.hazeScale) << c.hazeHeight;
        EXPECT_FLOAT_EQ(k.hazeScale[1], -c.hazeOffset) << c.hazeHeight;
        // The programs measure heights in dome sizes, the unit of the haze height and offset.
        EXPECT_FLOAT_EQ(k.hazeScale[2], 1 / ENV_SKY_FAR_DIST);
        EXPECT_FLOAT_EQ(k.upperScale, c.upperScale) << c.layerScale;
        // Scroll angles are divided by 2 pi: 0.5 gives about 0.080, and pi / 2 - 1 gives about
        // 0.091.
        EXPECT_FLOAT_EQ(k.cloudScroll1[0], 0.5f / 6.2831853f);
        EXPECT_FLOAT_EQ(k.cloudScroll2[0], fmodf(m_sky.scrollV / 6.2831853f, 1));
    }
}

TEST(MapEnvSkyGeometry, Dome) {
    constexpr float D = 1000;
    std::vector<EnvSkyVertex> v(ENV_SKY_DOME_VERTICES);
    std::vector<uint16_t> idx(ENV_SKY_DOME_INDICES);
    EnvSkyBuildDome(D, v.data(), idx.data());
    // Ten bands of 23 quads, two triangles each. A ring has 24 vertices, because the last one
    // repeats the first.
    EXPECT_EQ(idx.size(), 10u * 23 * 6);
    const EnvSkyVertex& first = v[0];
    EXPECT_NEAR(first.x, D, 1e-3f);
    EXPECT_NEAR(first.y, 0, 1e-3f);
    EXPECT_EQ(first.z, 0);
    EXPECT_EQ(first.u, 1);
    EXPECT_EQ(first.v, 1);
    EXPECT_EQ(first.color, 0xFF010101u); // level (1 - 1)^2 raised to 1
    // The two share a place but not their u, so the texture runs once round without jumping back
    // across the last quad.
    const EnvSkyVertex& seam = v[23];    // repeats vertex 0 with u 0
    EXPECT_NEAR(seam.x, D, 1e-2f);
    EXPECT_NEAR(seam.y, 0, 1e-2f);
    EXPECT_EQ(seam.u, 0);
    // Ring 5 already has the full height -D (z grows downward) at the full radius D; ring 10 has
    // the same height at radius 0.
    const EnvSkyVertex& ring5 = v[5 * 24 + 6]; // angle 2 pi 6 / 23, height factor 1
    EXPECT_NEAR(ring5.x, D * cosf(6.2831853f * 6 / 23), 1e-2f);
    EXPECT_NEAR(ring5.z, -D, 1e-3f);
    EXPECT_EQ(ring5.color, 0xFF8F8F8Fu); // 255 x 0.75^2 = 143
    const EnvSkyVertex& top = v[10 * 24 + 7];
    EXPECT_NEAR(top.x, 0, 1e-3f);
    EXPECT_NEAR(top.y, 0, 1e-3f);
    EXPECT_NEAR(top.z, -D, 1e-3f);
    EXPECT_FLOAT_EQ(top.v, 0.001953f);
    // No triangle may name a vertex twice. Indices are compared, not places, so distinct vertices
    // that meet at the top pass.
    for (size_t t = 0; t < idx.size(); t += 3) {
        ASSERT_LT(idx[t], v.size());
        ASSERT_LT(idx[t + 1], v.size());
        ASSERT_LT(idx[t + 2], v.size());
        ASSERT_TRUE(idx[t] != idx[t + 1] && idx[t + 1] != idx[t + 2] && idx[t] != idx[t + 2]) << t;
    }
}

TEST(MapEnvSkyGeometry, Sun) {
    const wchar name[] = u"sun.tga";
    EnvSky section = {};
    section.sunTexture = name;
    section.sunSize = 0.1f;
    // A unit vector, so at distance 10000 the centre lies against it, at -dir x 10000 = (-6000, 0,
    // -8000).
    const MathVec3 dir = {0.6f, 0, 0.8f};
    EnvSkyVertex quad[4];
    ASSERT_TRUE(EnvSkyBuildSun(section, dir, 10000, quad));
    float cx = 0, cy = 0, cz = 0;
    for (const EnvSkyVertex& q : quad) cx += q.x / 4, cy += q.y / 4, cz += q.z / 4;
    EXPECT_NEAR(cx, -6000, 0.5f);
    EXPECT_NEAR(cy, 0, 0.5f);
    EXPECT_NEAR(cz, -8000, 0.5f);
    // Half-width sunSize x 25,000, in the plane facing the viewer.
    const float ex = quad[1].x - quad[0].x, ey = quad[1].y - quad[0].y, ez = quad[1].z - quad[0].z;
    EXPECT_NEAR(sqrtf(ex * ex + ey * ey + ez * ez), 2 * 2500, 0.5f);
    EXPECT_NEAR(ex * dir.x + ey * dir.y + ez * dir.z, 0, 0.5f);
    EXPECT_EQ(quad[0].color, 0xFFFFFFFFu);

    // Each case takes away one thing the sun needs, its size or its texture, and leaves the other.
    struct Case {
        const wchar* texture;
        float size;
    } none[] = {{name, 0}, {nullptr, 0.1f}};
    for (const Case& c : none) {
        section.sunTexture = c.texture, section.sunSize = c.size;
        EXPECT_FALSE(EnvSkyBuildSun(section, dir, 10000, quad)) << c.size;
    }
}

// Each sky owns two texture slots: the first has 0 and 1, the second 2 and 3. Two skies without
// second textures therefore use slots 0 and 2. The operation is 0 for the bottom material layer
// and 7 for those above it.
TEST(MapEnvSkyMaterial, FixedFormsFollowLayersAndSecondTextures) {
    struct Case {
        unsigned skyLayers;
        bool hasSecond;
        std::vector<unsigned> textures;
        std::vector<uint32_t> operations, layerFlags;
        bool texArray;
        std::vector<int32_t> texTransform; // empty: none given
    } cases[] = {
        {1, false, {0}, {0}, {0x300}, false, {}},
        {1, true, {0, 1}, {0, 7}, {0x300, 0xB00}, true, {}},
        {2, false, {0, 2}, {0, 7}, {0x300, 0x312}, true, {}},
        {2, true, {0, 1, 2, 3}, {0, 7, 7, 7}, {0x300, 0xB00, 0x312, 0xB12}, true, {-1, 0, -1, 0}},
    };
    for (const Case& c : cases) {
        EnvSkyFixedMaterial m;
        EnvSkyGetFixedMaterial(c.skyLayers, c.hasSecond, &m);
        const unsigned n = m.layerCount;
        EXPECT_EQ(std::vector<unsigned>(m.texture, m.texture + n), c.textures) << c.skyLayers << c.hasSecond;
        EXPECT_EQ(std::vector<uint32_t>(m.operation, m.operation + n), c.operations) << c.skyLayers;
        EXPECT_EQ(std::vector<uint32_t>(m.layerFlags, m.layerFlags + n), c.layerFlags) << c.skyLayers;
        // The array comes with the second material layer and holds zeros; the transforms come only
        // with all four.
        EXPECT_EQ(m.texArray != nullptr, c.texArray) << c.skyLayers;
        if (m.texArray)
            EXPECT_EQ(std::vector<int32_t>(m.texArray, m.texArray + n), std::vector<int32_t>(n, 0));
        if (c.texTransform.empty())
            EXPECT_EQ(m.texTransform, nullptr);
        else
            EXPECT_EQ(std::vector<int32_t>(m.texTransform, m.texTransform + n), c.texTransform);
    }
}
