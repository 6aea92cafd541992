// MapWaterTest.cpp: the water chunk, the technique the device and the parameters allow, the reflection
// target's size, the wave, and the water as the environment drives it.
#include "Engine/Map/MapWater.h"
#include "Engine/Map/MapEnvLocal.h"

#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Runs the map's water against a replaced device table, whose two functions are the fakes below,
// and checks what it chooses and computes. Parameters go through the fixture's Update to
// MapWaterUpdate; the outcome is then read from the water's own fields and from the list of
// techniques the fake was asked about. The environment test drives the same water through
// EnvUpdate instead. These variables steer the fakes and have to be set before the update that
// should see them. Tests that change them between updates also recreate the water or set its
// pattern, so that the choice runs again.
uint32_t s_caps, s_memory;
unsigned s_refused; // bit t: the device refuses technique t
std::vector<unsigned> s_validated;

// Answers 0 for a metric not listed here, so a new query in the water code needs its own case. The
// 1024 by 512 target expected further down follows from the 1280 and 720.
uint32_t FakeMetric(unsigned metric) {
    switch (metric) {
    case 10:
        return 1280;
    case 11:
        return 720;
    case 19:
        return s_caps;
    case 25:
        return s_memory;
    }
    return 0;
}
// Logs the technique before answering, so refused ones are recorded too and the tests can compare
// the exact order of attempts.
unsigned FakeValidate(MapWater*, unsigned technique) {
    s_validated.push_back(technique);
    return !(s_refused & (1u << technique));
}

constexpr uint32_t ALL_CAPS = MAP_WATER_CAPS_TECHNIQUES | MAP_WATER_CAPS_PROGRAMS | MAP_WATER_CAPS_SHADERS;

// Swaps the global device table for the length of one test and owns one water. A test may replace
// m_water, but has to destroy the old one first, because TearDown frees only the current pointer.
class MapWaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_mapWaterDevice;
        // The fakes go in before the water is created, so no call of this test can reach the table
        // that was there before.
        g_mapWaterDevice = {FakeMetric, FakeValidate};
        s_caps = ALL_CAPS;
        // Well above the 0x4000000 limit below which the reflection quality drops, so only the
        // test that lowers it sees that rule.
        s_memory = 0x10000000;
        s_refused = 0;
        s_validated.clear();
        m_water = MapWaterCreate();
    }
    void TearDown() override {
        MapWaterDestroy(m_water);
        g_mapWaterDevice = m_saved;
    }
    uint32_t Update(const MapWaterParams& params, float elapsed = 0.1f) {
        // 7 is neither of the two results the tests expect, so an update that leaves the output
        // unwritten fails the comparison with 0 or 1.
        uint32_t reflection = 7;
        MapWaterUpdate(m_water, elapsed, {0, 0, -500}, {1, 0, 0}, 0xFFFFFFFF, params, &reflection);
        return reflection;
    }
    // Sets the three parameters that MapWaterRequestTechnique chooses by. For 4 they are Fresnel
    // 0.5 with specular 1, for 3 Fresnel 0.5 alone, for 2 only the second pattern scale, and for 1
    // all three are 0.
    static MapWaterParams Asking(unsigned technique) {
        MapWaterParams p = MapWaterGetDefaultParams();
        p.fresnel = technique >= 3 ? 0.5f : 0;
        p.specular = technique == 4 ? 1.0f : 0;
        p.patternScale2 = technique == 2 ? 1.0f : 0;
        return p;
    }

    MapWater* m_water = nullptr;
    MapWaterDevice m_saved;
};

} // namespace

TEST_F(MapWaterTest, ChunkPayloadSetsTheReflectionQuality) {
    struct Case {
        const char* what;
        MapBytes payload;
        unsigned quality;
    };
    // An empty chunk is accepted and gives quality 1, whereas a version 1 chunk that ends before
    // its quality byte gives 0. A non-zero byte is stored as 1, so 200 does not come through as
    // 200.
    const Case cases[] = {
        {"empty", {}, 1},
        {"version 1, high", MapWriteWater(1, 1), 1},
        {"version 1, any non-zero byte", MapWriteWater(1, 200), 1},
        {"version 1, low", MapWriteWater(1, 0), 0},
        {"version 2", MapWriteWater(2, 1), 0},
        {"no quality byte", MapWriteWater(1, -1), 0},
    };
    const TArray<wchar> names = MapNameList(MapWaterNames());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapWater* water = MapWaterLoad((unsigned)c.payload.size(), c.payload.data(), &names);
        ASSERT_TRUE(water);
        EXPECT_EQ(water->reflectQuality, c.quality);
        EXPECT_EQ(water->technique, MAP_WATER_NO_TECHNIQUE);
        // The string built from the pointer stops at the first terminator, so this compares only
        // the first of the names.
        EXPECT_EQ(std::u16string(water->animNames.Ptr()), u"water00.tga");
        MapWaterDestroy(water);
    }
}

TEST_F(MapWaterTest, AMissingAnimationNameRefusesTheChunk) {
    std::vector<std::u16string> names31 = MapWaterNames();
    // One name short of the full set, to show that a partial list is refused and not padded.
    names31.pop_back();
    const TArray<wchar> shortList = MapNameList(names31);
    const MapBytes payload = MapWriteWater();
    for (const TArray<wchar>* names : {(const TArray<wchar>*)nullptr, &shortList}) {
        // A new capture for each pass keeps the count at one error per refused load.
        MapLogCapture log;
        EXPECT_EQ(MapWaterLoad((unsigned)payload.size(), payload.data(), names), nullptr);
        EXPECT_EQ(log.Count(LOG_ERROR, "MapWaterLoad"), 1u);
    }
}

TEST_F(MapWaterTest, RequestedTechniques) {
    struct Case {
        float fresnel, specular, patternScale2;
        unsigned technique;
    };
    // Fresnel is decided first, and specular matters only with it: {0, 1, 0} gives 1, not 4.
    // Without Fresnel a positive second pattern scale gives 2, while -1 still gives 1.
    const Case cases[] = {{0.5f, 1, 1, 4}, {0.5f, 0, 1, 3}, {0, 1, 1, 2}, {0, 1, 0, 1}, {0, 0, -1, 1}};
    for (const Case& c : cases) {
        MapWaterParams p = MapWaterGetDefaultParams();
        p.fresnel = c.fresnel, p.specular = c.specular, p.patternScale2 = c.patternScale2;
        EXPECT_EQ(MapWaterRequestTechnique(p), c.technique) << c.fresnel << " " << c.specular;
    }
    // The pregame scene's block: Fresnel 0.5 without specular.
    EXPECT_EQ(MapWaterRequestTechnique(MapWaterGetDefaultParams()), 3u);
}

TEST_F(MapWaterTest, TechniqueFollowsTheDevice) {
    struct Case {
        const char* what;
        uint32_t caps;
        unsigned refused;
        unsigned requested;
        unsigned technique;
        std::vector<unsigned> validated;
    };
    // Missing programs or shaders take the choice straight to 2, and 3 and 4 are not even
    // validated. Refusals by the device step down one at a time: 0x1E sets bits 1 to 4, so 4, 3, 2
    // and 1 are tried in turn and technique 0 remains.
    const Case cases[] = {
        {"everything", ALL_CAPS, 0, 4, 4, {4}},
        {"no techniques bit", ALL_CAPS & ~MAP_WATER_CAPS_TECHNIQUES, 0, 4, 0, {}},
        {"no programs", ALL_CAPS & ~MAP_WATER_CAPS_PROGRAMS, 0, 4, 2, {2}},
        {"no shaders", ALL_CAPS & ~MAP_WATER_CAPS_SHADERS, 0, 3, 2, {2}},
        {"4 refused", ALL_CAPS, 1u << 4, 4, 3, {4, 3}},
        {"all refused", ALL_CAPS, 0x1E, 4, 0, {4, 3, 2, 1}},
        {"request 1", ALL_CAPS, 0, 1, 1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Refusals are remembered by the water, so each case needs a new one; otherwise "request
        // 1" would still suffer from "all refused".
        MapWaterDestroy(m_water);
        m_water = MapWaterCreate();
        s_caps = c.caps;
        s_refused = c.refused;
        s_validated.clear();
        Update(Asking(c.requested));
        EXPECT_EQ(m_water->technique, c.technique);
        EXPECT_EQ(s_validated, c.validated);
    }
}

TEST_F(MapWaterTest, ARefusedTechniqueIsNeverTriedAgain) {
    s_refused = 1u << 4;
    Update(Asking(4));
    EXPECT_EQ(m_water->technique, 3u);
    // Repeating the request adds no entry to the log: the water keeps 3 and does not rebuild on
    // every frame.
    Update(Asking(4));
    MapWaterSetPattern(m_water, u"other.tga"); // back to no technique: the choice runs again
    EXPECT_EQ(m_water->technique, MAP_WATER_NO_TECHNIQUE);
    Update(Asking(4));
    EXPECT_EQ(m_water->technique, 3u);
    // The first 4 and 3 come from the first update. The last 3 comes from the update after the
    // pattern change, which skips 4 because its refusal is remembered.
    EXPECT_EQ(s_validated, (std::vector<unsigned>{4, 3, 3}));
    // A new request that is allowed rebuilds; a new extent too.
    Update(Asking(2));
    EXPECT_EQ(m_water->technique, 2u);
    MapWaterParams wider = Asking(2);
    wider.extent = 34069;
    Update(wider);
    EXPECT_EQ(s_validated, (std::vector<unsigned>{4, 3, 3, 2, 2}));
    EXPECT_EQ(m_water->builtExtent, 34069.0f);
}

TEST_F(MapWaterTest, VisibilityAndReflection) {
    struct Case {
        const char* what;
        unsigned requested;
        uint32_t caps, absorption, surface;
        uint32_t visible, reflection;
    };
    // The top byte of each colour is its alpha. The water is hidden only if both are 0; a
    // reflection also needs some absorption, a surface that is not fully opaque, and a technique
    // other than 0.
    const Case cases[] = {
        {"both alphas 0", 3, ALL_CAPS, 0x0080B0D0, 0x00808080, 0, 0},
        {"the defaults", 3, ALL_CAPS, 0xC080B0D0, 0x60808080, 1, 1},
        {"opaque surface", 3, ALL_CAPS, 0xC080B0D0, 0xFF808080, 1, 0},
        {"no absorption", 3, ALL_CAPS, 0x0080B0D0, 0x60808080, 1, 0},
        {"technique 0", 3, 0, 0xC080B0D0, 0x60808080, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapWaterDestroy(m_water);
        m_water = MapWaterCreate();
        s_caps = c.caps;
        MapWaterParams p = Asking(c.requested);
        p.absorptionColor = c.absorption;
        p.surfaceColor = c.surface;
        EXPECT_EQ(Update(p), c.reflection);
        EXPECT_EQ(m_water->visible, c.visible);
    }
}

TEST_F(MapWaterTest, ReflectionTargetSize) {
    struct Case {
        unsigned width, height, quality, targetWidth, targetHeight;
    };
    // Sizes are powers of two: 1280 by 720 gives 1024 by 512, and quality 0 halves both. The shape
    // is bounded too: 4096 by 100 gives 512 by 64, and 100 by 4096 gives 64 by 64. A width of 1
    // leaves no target.
    const Case cases[] = {
        {1280, 720, 1, 1024, 512}, {1280, 720, 0, 512, 256}, {800, 600, 1, 512, 512}, {4096, 100, 1, 512, 64},
        {100, 4096, 1, 64, 64},    {1, 720, 1, 0, 0},        {2, 2, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " q" +
                     std::to_string(c.quality));
        // Starts from a size no case expects, so an output that is not written cannot pass.
        unsigned w = 99, h = 99;
        MapWaterReflectionSize(c.width, c.height, c.quality, &w, &h);
        EXPECT_EQ(w, c.targetWidth);
        EXPECT_EQ(h, c.targetHeight);
    }
}

TEST_F(MapWaterTest, LittleVideoMemoryDropsTheQualityForGood) {
    // A created water has quality 0, so the high quality is set here before the first build.
    m_water->reflectQuality = 1;
    Update(Asking(3));
    EXPECT_EQ(m_water->targetWidth, 1024u);
    // One byte under the limit, to pin the comparison at its edge.
    s_memory = 0x4000000 - 1;
    MapWaterSetPattern(m_water, u"");
    Update(Asking(3));
    EXPECT_EQ(m_water->reflectQuality, 0u);
    EXPECT_EQ(m_water->targetWidth, 512u);
    EXPECT_EQ(m_water->targetHeight, 256u);
    // Giving the memory back does not restore the quality, because the drop overwrote
    // reflectQuality itself.
    s_memory = 0x10000000;
    MapWaterSetPattern(m_water, u"");
    Update(Asking(3));
    EXPECT_EQ(m_water->reflectQuality, 0u);
    // Technique 0 keeps no target.
    s_caps = 0;
    MapWaterSetPattern(m_water, u"");
    Update(Asking(3));
    EXPECT_EQ(m_water->targetWidth, 0u);
}

TEST_F(MapWaterTest, WaveHeight) {
    MapWaterParams p = Asking(1);
    p.level = 40;
    p.waveAmplitude = 0;
    // The phases advance even with no amplitude, which is why the next update stands at two
    // seconds and not at one.
    Update(p, 1.0f);
    EXPECT_EQ(MapWaterGetHeight(m_water), -40.0f);
    p.waveAmplitude = 3;
    Update(p, 1.0f); // two seconds in all; the fastest phase has wrapped once
    // Three sines weighted 0.25, 0.5 and 0.75, each at its rate times two seconds, give about
    // 0.6347. Twice the amplitude of 3 times that, less the level of 40, is about -36.19.
    const float s = 0.25f * sinf(2 * 2.327106f) + 0.5f * sinf(2 * 0.9336085f) + 0.75f * sinf(2 * 0.2861196f);
    EXPECT_NEAR(m_water->phases[0], 2 * 4.586267f - 6.2831853f, 1e-5f);
    EXPECT_NEAR(MapWaterGetHeight(m_water), 3 * 2 * s - 40, 1e-4f);
}

TEST_F(MapWaterTest, SettersReturnToNoTechnique) {
    Update(Asking(3));
    ASSERT_EQ(m_water->technique, 3u);
    // Setting the value already held must not cost a rebuild, so the technique stays.
    MapWaterSetReflectQuality(m_water, 0); // unchanged: nothing happens
    EXPECT_EQ(m_water->technique, 3u);
    MapWaterSetReflectQuality(m_water, 1);
    EXPECT_EQ(m_water->technique, MAP_WATER_NO_TECHNIQUE);
    Update(Asking(3));
    MapWaterSetPerturbation(m_water, u"bumps.tga");
    EXPECT_EQ(m_water->technique, MAP_WATER_NO_TECHNIQUE);
    EXPECT_EQ(std::u16string(m_water->perturbationName.Ptr()), u"bumps.tga");
    MapWaterSetPerturbation(m_water, u"");
    EXPECT_EQ(m_water->perturbationName.Count(), 0u);
}

// ---- Driven by the environment ----

TEST_F(MapWaterTest, TheEnvironmentHandsOverItsSea) {
    const EnvOutputs saved = g_envOutputs;
    // The environment's updates call these outputs; empty functions let it run with nothing behind
    // them.
    g_envOutputs = {[](const uint32_t*, float, float) {},
                    [](float, float) {},
                    [](float, uint32_t) {},
                    [](float, const uint32_t*, float) {},
                    [](float) {},
                    [] {},
                    [](const MathVec3*) {}};
    MapDescEnvironment desc = MapDescEnvSmall();
    // Levels and heights have opposite signs: -120 here is read back as a height of 120 below.
    desc.water[1].values[0] = -120; // the western sea's level
    desc.water[1].absorption = 0x00000000;
    desc.water[1].surface = 0x00000000;
    const MapBytes bytes = MapWriteEnvironment(desc);
    const TArray<wchar> names = MapNameList(MAP_ENV_SMALL_NAMES);
    CEnvironment* env =
        EnvLoad({-6144, -6144, 6144, 6144}, (unsigned)bytes.size(), bytes.data(), &names, m_water);
    ASSERT_TRUE(env);
    EXPECT_EQ(m_water->patternName.Count(), 0u); // the global record names no pattern

    // This point is about 3354 units from either environment's centre, beyond their outer radius
    // of 2000.
    EnvUpdate(env, m_water, 0, {0, 3000, 0}, {0, 1, 0}); // no environment here: the global sea
    EXPECT_EQ(m_water->height, 0.0f);
    EXPECT_EQ(EnvIsReflectionNeeded(env), 1u);
    EXPECT_EQ(m_water->visible, 1u);

    // The exact centre of the western environment and 3000 units from the eastern one, so no blend
    // with another sea enters the numbers.
    EnvUpdate(env, m_water, 0, {-1500, 0, 0}, {0, 1, 0}); // the western sea, transparent
    EXPECT_EQ(std::u16string(m_water->patternName.Ptr()), u"sea.tga");
    EXPECT_EQ(m_water->height, 120.0f);
    EXPECT_EQ(EnvIsReflectionNeeded(env), 0u);
    EXPECT_EQ(m_water->visible, 0u);

    // Going back has to clear the pattern name again, not merely leave the western one in place.
    EnvUpdate(env, m_water, 0, {0, 3000, 0}, {0, 1, 0});
    EXPECT_EQ(m_water->patternName.Count(), 0u);
    EnvDestroy(env);
    g_envOutputs = saved;
}
