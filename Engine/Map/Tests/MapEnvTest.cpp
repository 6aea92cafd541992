// MapEnvTest.cpp: the environment: its payload read and refused, the shared names, the blend at the viewer's
// position, what reaches the haze and the wind, the tagged copies and the queries.
#include "Engine/Map/MapEnvLocal.h"

#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Loads environments from packed descriptions, moves a viewer through them and checks the blended
// record, the selection lists and what is handed on. The fixture swaps the global tables
// g_envOutputs and g_envLightOutputs for recorders, which write to the shared logs s_out and
// s_light. A usual test calls Load, which drops the set-up lines from s_out, then Update, and then
// compares. Light calls can be named only once s_lit points at the loaded environment, so the
// light tests set it right after Load.
const MathRect ENV_RECT = {-6144, -6144, 6144, 6144};

// What the environment handed on, one line per call.
std::vector<std::string> s_out;

// The colour is written as one decimal number, so 0xFF608080 reads 4284514432, and the distances
// are cut to whole numbers.
void RecordHaze(const uint32_t* argb, float start, float end) {
    s_out.push_back("haze " + std::to_string(*argb) + " " + std::to_string((int)start) + " " +
                    std::to_string((int)end));
}
void RecordHazeHeight(float low, float high) {
    s_out.push_back("height " + std::to_string((int)low) + " " + std::to_string((int)high));
}
// The three empty recorders fill their slots in the table without adding lines to s_out, whose
// whole contents the tests compare.
void RecordBloom(float, uint32_t) {}
void RecordTint(float, const uint32_t*, float) {}
void RecordPost(float) {}
void RecordClear() {
    s_out.push_back("clear");
}
// The last wind vector is kept beside the log, because its parts are compared with a tolerance and
// would not suit an exact string.
MathVec3 s_wind;
void RecordWind(const MathVec3* wind) {
    s_wind = *wind;
    s_out.push_back("wind");
}

// The light setters' calls: "<call> <light>" with the light named sun, b (the zone-B copy) or camera.
std::vector<std::string> s_light;
// Not owned. While it is null, as during Load, LightName answers "?".
const CEnvironment* s_lit;
MathVec3 s_cameraDirection;
// Handles are compared with the lights the environment holds at the time of the call.
std::string LightName(HGrLight light) {
    if (s_lit && light == s_lit->light.sunLight) return "sun";
    if (s_lit && light == s_lit->light.zoneBLight) return "b";
    if (s_lit && light == s_lit->light.cameraLight) return "camera";
    return "?";
}
void RecordDiffuse(HGrLight light, const uint8_t*, float) {
    s_light.push_back("diffuse " + LightName(light));
}
void RecordAmbient(HGrLight light, const uint8_t*, float) {
    s_light.push_back("ambient " + LightName(light));
}
// The camera light's direction follows the view rather than the map, so it goes to
// s_cameraDirection and stays out of s_light. Its diffuse and ambient calls would still be logged.
void RecordDirection(HGrLight light, const MathVec3* direction, unsigned) {
    if (LightName(light) == "camera") {
        s_cameraDirection = *direction;
        return;
    }
    s_light.push_back("direction " + LightName(light));
}

// Holds at most one environment and puts back the global state it changes, so that later tests
// find the real output tables.
class MapEnv : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_envOutputs;
        g_envOutputs = {RecordHaze, RecordHazeHeight, RecordBloom, RecordTint,
                        RecordPost, RecordClear,      RecordWind};
        m_savedLight = g_envLightOutputs;
        g_envLightOutputs = {RecordDiffuse, RecordAmbient, RecordDirection};
        s_light.clear();
        s_out.clear();
        // The detail scale is global and stretches the haze distance, so a value left over from
        // another test would change the expected numbers.
        EnvSetDetailScale(1.0f);
    }
    void TearDown() override {
        // Destroyed while the recorders are still installed, because EnvDestroy sends calls of its
        // own: a zero haze and a clear.
        EnvDestroy(m_env);
        g_envOutputs = m_saved;
        g_envLightOutputs = m_savedLight;
        // Otherwise it would point at the destroyed environment in the next test.
        s_lit = nullptr;
        EnvSetDetailScale(1.0f);
    }
    // Returns null for a refused payload, and m_env is then null too, so TearDown has no
    // environment left to free. A second Load in the same test replaces the first environment.
    CEnvironment* Load(const MapDescEnvironment& desc, const std::vector<std::u16string>& names = {}) {
        const MapBytes bytes = MapWriteEnvironment(desc);
        const TArray<wchar> list = MapNameList(names);
        // On a test's first Load m_env is still null, so this relies on EnvDestroy accepting null.
        EnvDestroy(m_env);
        m_env = EnvLoad(ENV_RECT, (unsigned)bytes.size(), bytes.data(), &list, nullptr);
        // Drops the lines from destroying the old environment and setting up the new one. s_light
        // is not cleared here.
        s_out.clear();
        return m_env;
    }
    // Height and view direction stay fixed, so two updates differ only in place and elapsed time.
    void Update(float x, float y, float elapsed = 0.1f) {
        EnvUpdate(m_env, nullptr, elapsed, {x, y, 0}, {0, 1, 0});
    }

    CEnvironment* m_env = nullptr;
    EnvOutputs m_saved;
    EnvLightOutputs m_savedLight;
};

// Environments whose haze start tells them apart: the global 1000, row i 2000 + 1000 i; every row has
// clouds (its own cloud height) and a sky.
MapDescEnvironment Rows(const std::vector<MapDescEnvRow>& rows) {
    MapDescEnvironment desc;
    // Entry 0 of each table is the global environment's, which is why row i uses entry 1 + i.
    desc.haze[0].start = 1000;
    for (unsigned i = 0; i < rows.size(); ++i) {
        MapDescEnvHaze haze;
        haze.start = 2000 + 1000 * i;
        desc.haze.push_back(haze);
        MapDescEnvClouds clouds;
        clouds.height = 100 + i;
        desc.clouds.push_back(clouds);
        desc.rows.push_back(rows[i]);
        // Column 0 is the clouds entry, column 2 the haze and column 5 the sky.
        desc.rows.back().index[0] = (uint16_t)(1 + i);
        desc.rows.back().index[2] = (uint16_t)(1 + i);
        desc.rows.back().index[5] = 1;
    }
    // The rows share sky entry 1, so the table needs two entries; an index past the end would have
    // the payload refused.
    desc.sky.resize(2);
    return desc;
}

// Sets place and radii only. Such a row has no section of its own until a test gives it a table
// index.
MapDescEnvRow Circle(int32_t x, int32_t y, uint32_t inner, uint32_t outer) {
    MapDescEnvRow row;
    row.x = x, row.y = y, row.inner = inner, row.outer = outer;
    return row;
}

// Turns the list into key and weight pairs; key -1 is the global environment.
std::vector<std::pair<int, float>> List(const EnvSelectionList& list) {
    std::vector<std::pair<int, float>> out;
    for (unsigned i = 0; i < list.Count(); ++i) out.push_back({list[i].key, list[i].weight});
    return out;
}

// Order counts as well as content. A wrong size ends this helper before the loop can index past
// the expected list, but the calling test goes on.
void ExpectList(const EnvSelectionList& list, const std::vector<std::pair<int, float>>& expected) {
    const auto got = List(list);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, expected[i].first) << i;
        EXPECT_NEAR(got[i].second, expected[i].second, 1e-4f) << i;
    }
}

} // namespace

// ---- Payload ----

TEST_F(MapEnv, ReadsTheFixturePayload) {
    const MapDescEnvironment desc = MapDescEnvSmall();
    ASSERT_TRUE(Load(desc, MAP_ENV_SMALL_NAMES));
    ASSERT_EQ(m_env->envArray.Count(), 2u);
    const EnvRecord& west = m_env->envArray[0]->record;
    EXPECT_EQ(west.x, -1500.0f);
    // Radii are kept squared, so distances can be compared without a root: 1000 gives 1e6 and 2000
    // gives 4e6.
    EXPECT_EQ(west.innerRadiusSq, 1e6f);
    EXPECT_EQ(west.outerRadiusSq, 4e6f);
    // The flags name the sections the row sets itself; the others, such as its light, come from
    // the global record.
    EXPECT_EQ(west.flags, ENV_HAZE | ENV_SKY | ENV_WATER);
    EXPECT_EQ(std::u16string(west.sky.skyTexture[0]), u"sky_west.tga");
    EXPECT_EQ(std::u16string(west.water.waterPattern), u"sea.tga");
    EXPECT_EQ(west.haze.hazeStart, 2000.0f);
    EXPECT_EQ(west.haze.hazeHeightHigh, -700.0f);
    EXPECT_EQ(west.haze.hazeColor.r, 80);
    EXPECT_NEAR(west.light.sunAngle, 0.7853982f, 1e-6f); // the global row's angle byte 32, inherited
    EXPECT_EQ(m_env->global.record.flags, ENV_ALL);
    const EnvTag* tag = m_env->tags.FindKey32(7);
    // Tag and entry refer to each other: the tag holds the row's index, and the entry points at
    // the tag, or at null when it has none.
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->index, 1);
    EXPECT_EQ(m_env->envArray[1]->tag, tag);
    EXPECT_EQ(m_env->envArray[0]->tag, nullptr);
}

TEST_F(MapEnv, DecodesEveryTableEntry) {
    MapDescEnvironment desc;
    // Share bytes are divided by 256: 128 gives the opacity 0.5, 64 the fade band 0.25 and 32 the
    // scroll speed 0.125.
    desc.clouds[0] = {128, 64, 2500, 2, 32, 0};
    // Colours are stored blue first, so {1, 2, 3} gives blue 1 and red 3.
    desc.post[0] = {64, 128, 32, {1, 2, 3}};
    desc.haze[0] = {{4, 5, 6}, 100, 200, -300, 400};
    desc.light[0] = {{7, 8, 9}, 128, {10, 11, 12}, 64};
    desc.extraNames[0] = 1;
    // Name index 0xFFFF means no texture and gives a null pointer. The 16-bit scroll runs from -1
    // at 0 to about 1 at 65535.
    desc.sky[0] = {64, {0, 1, 0xFFFF}, 1, 128, 0, 65535, 32, 192};
    desc.water[0].kind = 3;
    // All eight bits are set here, but only the low three are kept, which gives 7.
    desc.water[0].flags = 0xFF;
    desc.water[0].values[0] = -250;
    desc.water[0].pattern = 0;
    // Angle bytes are 256ths of a full turn, so direction 64 is pi / 2. Speed is the byte x 1000 /
    // 256: 2 gives 7.8125.
    desc.wind[0] = {64, 65, 128, 2};
    ASSERT_TRUE(Load(desc, {u"a.tga", u"b.tga"}));
    const EnvRecord& g = m_env->global.record;
    EXPECT_EQ(g.clouds.cloudOpacity, 0.5f);
    EXPECT_EQ(g.clouds.cloudFadeBand, 0.25f);
    EXPECT_EQ(g.clouds.cloudHeight, 2500.0f);
    EXPECT_EQ(g.clouds.cloudTiling, 2 * 0.05859375f + 1);
    EXPECT_EQ(g.clouds.cloudScrollSpeed, 0.125f);
    EXPECT_EQ(std::u16string(g.clouds.cloudTexture), u"a.tga");
    EXPECT_EQ(g.post.bloom, 0.25f);
    EXPECT_EQ(g.post.tintColor.b, 1);
    EXPECT_EQ(g.post.tintColor.r, 3);
    EXPECT_EQ(g.haze.hazeHeightLow, -300.0f);
    EXPECT_EQ(g.light.sunColor.g, 11);
    EXPECT_EQ(g.light.ambientIntensity, 0.5f);
    EXPECT_EQ(std::u16string(g.extraName), u"b.tga");
    EXPECT_EQ(g.sky.skyLayerScale, 0.25f);
    EXPECT_EQ(g.sky.skyTexture[2], nullptr);
    EXPECT_EQ(std::u16string(g.sky.sunTexture), u"b.tga");
    EXPECT_EQ(g.sky.skyScrollU, -1.0f);
    EXPECT_NEAR(g.sky.skyScrollV, 1.0f, 1e-4f);
    EXPECT_EQ(g.sky.skyHazeOffset, 0.75f); // the 16-byte form
    EXPECT_EQ(g.water.waterKind, 3u);
    EXPECT_EQ(g.water.waterFlags, 7u);
    EXPECT_EQ(g.water.waterLevel, -250.0f);
    EXPECT_NEAR(g.wind.windDirection, 1.5707963f, 1e-6f);
    // 65 / 256 x 2 pi = 1.595 is more than pi / 2, so a full turn comes off: 1.595 - 6.283 =
    // -4.688.
    EXPECT_NEAR(g.wind.windElevation, -4.688f, 1e-3f); // byte 65 passes pi / 2 and wraps
    EXPECT_EQ(g.wind.windGust, 0.5f);
    EXPECT_EQ(g.wind.windSpeed, 7.8125f);
    // Elevation byte 64 is exactly pi / 2 and is kept.
    desc.wind[0].elevation = 64;
    ASSERT_TRUE(Load(desc, {u"a.tga", u"b.tga"}));
    EXPECT_NEAR(m_env->global.record.wind.windElevation, 1.5707963f, 1e-6f);
}

TEST_F(MapEnv, SkyEntrySizeFollowsTheVersion) {
    struct Case {
        uint32_t version;
        bool reads;
        float hazeOffset;
    };
    // The first two versions load and differ in the sky entry, whose shorter form has no haze
    // offset and leaves it at 0. The third is refused.
    const Case cases[] = {{0x00010010, true, 0.75f}, {0x00000010, true, 0.0f}, {0x00000011, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        MapDescEnvironment desc;
        desc.version = c.version;
        // 192 / 256 = 0.75 should come back only from the longer form, while the sun size reads 64
        // / 256 = 0.25 from both.
        desc.sky[0].hazeOffset = 192;
        desc.sky[0].sunSize = 64;
        MapLogCapture log;
        ASSERT_EQ(Load(desc) != nullptr, c.reads);
        if (!c.reads) {
            EXPECT_EQ(log.Count(LOG_ERROR, "EnvLoad"), 1u);
            continue;
        }
        EXPECT_EQ(m_env->global.record.sky.skyHazeOffset, c.hazeOffset);
        EXPECT_EQ(m_env->global.record.sky.sunSize, 0.25f);
    }
}

TEST_F(MapEnv, RowsPolygonsAndTags) {
    MapDescEnvironment desc;
    desc.rows = {Circle(0, 0, 0, 10), Circle(0, 0, 0, 10)};
    desc.hasPolygons = true;
    // The polygon takes over row 0's place and radius: the centre of its bounds is (50, 100), and
    // the squared outer radius is that of half the diagonal, 50^2 + 100^2 = 12500.
    desc.polygons = {{0, {{0, 0}, {100, 0}, {100, 200}, {0, 200}}}};
    // Index 0xFFFF ties tag 5 to the global environment and is kept as -1. The last number holds
    // the flags, where 2 means disabled.
    desc.tags = {{5, 0xFFFF, 0}, {6, 1, 2}};
    ASSERT_TRUE(Load(desc));
    const EnvEntry& polygon = *m_env->envArray[0];
    EXPECT_EQ(polygon.points.Count(), 4u);
    EXPECT_EQ(polygon.record.x, 50.0f);
    EXPECT_EQ(polygon.record.y, 100.0f);
    EXPECT_EQ(polygon.record.outerRadiusSq, 50.0f * 50 + 100 * 100);
    EXPECT_EQ(m_env->envArray[1]->record.flags, 0u);
    EXPECT_EQ(m_env->tags.FindKey32(5)->index, -1);
    EXPECT_EQ(m_env->global.tag, m_env->tags.FindKey32(5));
    EXPECT_EQ(m_env->envArray[1]->tag->disabled, ENV_TAG_DISABLED);
}

TEST_F(MapEnv, RefusedPayloads) {
    struct Case {
        const char* what;
        void (*change)(MapDescEnvironment*);
    };
    // Each case spoils one thing in a payload with two rows and one name. The table, tag, polygon
    // and cloud name indices are the first ones past the end: 1 where there is one entry, 2 where
    // there are two rows.
    const Case cases[] = {
        {"water kind 4", [](MapDescEnvironment* d) { d->water[0].kind = 4; }},
        {"version", [](MapDescEnvironment* d) { d->version = 0x0011; }},
        {"table index", [](MapDescEnvironment* d) { d->rows[0].index[3] = 1; }},
        {"global table index", [](MapDescEnvironment* d) { d->global[7] = 1; }},
        {"name index", [](MapDescEnvironment* d) { d->clouds[0].texture = 1; }},
        {"extra name index", [](MapDescEnvironment* d) { d->extraNames[0] = 5; }},
        {"tag index",
         [](MapDescEnvironment* d) {
             d->tags = {{1, 2, 0}};
         }},
        {"polygon index",
         [](MapDescEnvironment* d) {
             d->hasPolygons = true;
             d->polygons = {{2, {{0, 0}, {1, 0}, {0, 1}}}};
         }},
        {"polygon without points",
         [](MapDescEnvironment* d) {
             d->hasPolygons = true;
             d->polygons = {{0, {}}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapDescEnvironment desc;
        desc.rows = {Circle(0, 0, 0, 10), Circle(5, 5, 0, 10)};
        desc.tags = {{9, 0, 0}};
        c.change(&desc);
        MapLogCapture log;
        EXPECT_FALSE(Load(desc, {u"one.tga"}));
        // One error per refusal: a second line would mean that reading went on after the first
        // fault.
        EXPECT_EQ(log.Count(LOG_ERROR, "EnvLoad"), 1u);
        EXPECT_EQ(EnvNameCount(u"one.tga"), 0u);
    }
}

TEST_F(MapEnv, EveryTruncationIsRefused) {
    MapDescEnvironment desc = MapDescEnvSmall();
    // Adds a polygon, so that the cuts also fall inside the polygon data.
    desc.hasPolygons = true;
    desc.polygons = {{1, {{0, 0}, {10, 0}, {0, 10}}}};
    const MapBytes bytes = MapWriteEnvironment(desc);
    const TArray<wchar> names = MapNameList(MAP_ENV_SMALL_NAMES);
    MapLogCapture log;
    // Tries each length from 0 up to one byte short of the whole payload.
    for (size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(EnvLoad(ENV_RECT, (unsigned)size, bytes.data(), &names, nullptr));
    }
    EXPECT_FALSE(EnvLoad(ENV_RECT, 0, nullptr, &names, nullptr)); // an empty chunk
    // One error for each cut length and one for the empty chunk.
    EXPECT_EQ(log.Count(LOG_ERROR, "EnvLoad"), bytes.size() + 1);
    // Some cuts come after names have been read, so a refused load must let go of the names it had
    // taken.
    for (const std::u16string& name : MAP_ENV_SMALL_NAMES) EXPECT_EQ(EnvNameCount(name.c_str()), 0u);
}

// ---- Names ----

TEST_F(MapEnv, NamesAreSharedAcrossCaseAndReleased) {
    MapDescEnvironment desc;
    desc.clouds[0].texture = 0;
    desc.water[0].pattern = 1;
    desc.rows = {Circle(0, 0, 0, 10)};
    ASSERT_TRUE(Load(desc, {u"Cloud.tga", u"CLOUD.TGA"}));
    const wchar* a = m_env->global.record.clouds.cloudTexture;
    EXPECT_EQ(a, m_env->global.record.water.waterPattern);
    EXPECT_EQ(a, m_env->envArray[0]->record.clouds.cloudTexture);
    // Two uses in the global record, and two more in the row, which inherits clouds and water from
    // it.
    EXPECT_EQ(EnvNameCount(u"cloud.tga"), 4u);
    EnvDestroy(m_env);
    // Keeps TearDown from destroying the same environment again.
    m_env = nullptr;
    EXPECT_EQ(EnvNameCount(u"cloud.tga"), 0u);
    // Destroying resets the haze and its heights to zero before the clear.
    EXPECT_EQ(s_out, (std::vector<std::string>{"haze 0 0 0", "height 0 0", "clear"}));
}

// ---- Weights ----

TEST_F(MapEnv, Weights) {
    struct Case {
        const char* what;
        MapDescEnvRow row;
        float x, y;
        bool contributes;
        float weight;
    };
    // Between the radii the weight is (outer^2 - d^2) / (outer^2 - inner^2): with d^2 = 250 that
    // is (400 - 250) / (400 - 100) = 0.5. Equal radii would make the divisor 0, so such a circle
    // weighs 1 inside and 0 on its edge. The outer edge itself still contributes.
    const Case cases[] = {
        {"inside the inner radius", Circle(0, 0, 10, 20), 5, 0, true, 1},
        {"half way in squared distance", Circle(0, 0, 10, 20), sqrtf(250), 0, true, 0.5f},
        {"on the outer radius", Circle(0, 0, 10, 20), 20, 0, true, 0},
        {"outside", Circle(0, 0, 10, 20), 20.01f, 0, false, 0},
        {"equal radii, on the edge", Circle(0, 0, 20, 20), 20, 0, true, 0},
        {"equal radii, inside", Circle(0, 0, 20, 20), 19, 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapDescEnvironment desc;
        desc.rows = {c.row};
        ASSERT_TRUE(Load(desc));
        // -1 is no valid weight, so a contributing call that leaves it unwritten fails the check.
        float weight = -1;
        EXPECT_EQ(EnvWeight(*m_env->envArray[0], c.x, c.y, &weight), c.contributes);
        if (c.contributes) EXPECT_NEAR(weight, c.weight, 1e-5f);
    }
}

TEST_F(MapEnv, PolygonWeights) {
    MapDescEnvironment desc;
    // The second falls off over 100 units: a polygon keeps the squared inner radius as its falloff.
    desc.rows = {Circle(0, 0, 0, 0), Circle(0, 0, 10, 0)};
    desc.hasPolygons = true;
    const std::vector<MathVec2> square = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    // Both rows get the same square, so only the inner radius sets them apart.
    desc.polygons = {{0, square}, {1, square}};
    ASSERT_TRUE(Load(desc));
    struct Case {
        float x, y;
        bool contributes;
        float hard, soft;
    };
    // The soft weight is the distance to the nearest edge / 100, at most 1: 10 gives 0.1 and 25
    // gives 0.25. The hard polygon has no falloff and weighs 1 wherever the point is inside.
    const Case cases[] = {
        {100, 100, true, 1, 1}, {10, 100, true, 1, 0.1f}, {100, 25, true, 1, 0.25f}, {-1, 100, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x + c.y);
        float hard = -1, soft = -1;
        EXPECT_EQ(EnvWeight(*m_env->envArray[0], c.x, c.y, &hard), c.contributes);
        EXPECT_EQ(EnvWeight(*m_env->envArray[1], c.x, c.y, &soft), c.contributes);
        if (!c.contributes) continue;
        EXPECT_NEAR(hard, c.hard, 1e-5f);
        EXPECT_NEAR(soft, c.soft, 1e-5f);
    }
}

// ---- Blend ----

TEST_F(MapEnv, NoCoverGivesTheGlobalRecord) {
    ASSERT_TRUE(Load(Rows({Circle(3000, 3000, 0, 100)})));
    Update(0, 0);
    EXPECT_EQ(m_env->current.haze.hazeStart, 1000.0f);
    // Equal to the last byte: without cover the global record comes through whole, not as a
    // weighted sum that might round.
    EXPECT_EQ(memcmp(&m_env->current, &m_env->global.record, sizeof(EnvRecord)), 0);
    ExpectList(m_env->cloudList, {{-1, 1}});
    ExpectList(m_env->skyList, {{-1, 1}});
}

TEST_F(MapEnv, PartialWeightsTakeTheRestFromTheGlobal) {
    // Two circles around the origin; at sqrt(700000) from it each weighs 0.3.
    ASSERT_TRUE(Load(Rows({Circle(0, 0, 0, 1000), Circle(0, 0, 0, 1000)})));
    // Each weighs (1000000 - 700000) / 1000000 = 0.3. The sum 0.6 is below 1, so the global
    // environment fills up the missing 0.4 and comes last in the list.
    Update(sqrtf(700000), 0);
    ExpectList(m_env->cloudList, {{0, 0.3f}, {1, 0.3f}, {-1, 0.4f}});
    ExpectList(m_env->skyList, {{0, 0.3f}, {1, 0.3f}, {-1, 0.4f}});
    EXPECT_NEAR(m_env->current.haze.hazeStart, 0.3f * 2000 + 0.3f * 3000 + 0.4f * 1000, 0.5f);
    // Sections the rows do not set blend the global values at the rows' weights too.
    EXPECT_NEAR(m_env->current.haze.hazeEnd, 15000, 0.5f);
    // The first of equal weights keeps the clouds.
    EXPECT_EQ(m_env->current.clouds.cloudHeight, 100.0f);
}

TEST_F(MapEnv, WeightsOverOneAreDividedByTheirSum) {
    ASSERT_TRUE(Load(Rows({Circle(0, 0, 500, 1000), Circle(0, 0, 500, 1000)})));
    // At the shared centre both weigh 1. The sum 2 brings each down to 0.5 and leaves nothing for
    // the global environment, so the haze start is (2000 + 3000) / 2.
    Update(0, 0);
    ExpectList(m_env->cloudList, {{0, 0.5f}, {1, 0.5f}});
    EXPECT_NEAR(m_env->current.haze.hazeStart, 2500, 0.01f);
}

TEST_F(MapEnv, OuterEdgeCountsWithWeightZero) {
    ASSERT_TRUE(Load(Rows({Circle(0, 0, 0, 1000)})));
    // Exactly on the outer radius: the row is listed, but the haze start is 0 x 2000 + 1 x 1000.
    Update(1000, 0);
    ExpectList(m_env->cloudList, {{0, 0}, {-1, 1}});
    EXPECT_EQ(m_env->current.haze.hazeStart, 1000.0f);
    // Its weight 0 still beats the global's -1 in the contest for the clouds.
    EXPECT_EQ(m_env->current.clouds.cloudHeight, 100.0f);
}

TEST_F(MapEnv, ColoursRoundPerChannel) {
    MapDescEnvironment desc;
    desc.haze.push_back({{255, 0, 10}, 5000, 15000, -1000, -1000});
    // A black global haze makes each channel of the result the row's channel x the weight.
    desc.haze[0].bgr[0] = 0;
    desc.haze[0].bgr[1] = 0;
    desc.haze[0].bgr[2] = 0;
    desc.rows = {Circle(0, 0, 600, 1000)};
    desc.rows[0].index[2] = 1;
    ASSERT_TRUE(Load(desc));
    Update(800, 200); // weight (1000000 - 680000) / (1000000 - 360000) = 0.5 exactly
    EXPECT_EQ(m_env->current.haze.hazeColor.b, 128); // 127.5 rounds up
    EXPECT_EQ(m_env->current.haze.hazeColor.g, 0);
    EXPECT_EQ(m_env->current.haze.hazeColor.r, 5);
}

TEST_F(MapEnv, DisabledTagNeverContributesButIsASource) {
    MapDescEnvironment desc = Rows({Circle(0, 0, 500, 1000), Circle(4000, 4000, 500, 1000)});
    // Tag 1 disables row 0, whose centre is the first place visited; tag 2 leaves row 1 enabled.
    desc.tags = {{1, 0, 2}, {2, 1, 0}};
    ASSERT_TRUE(Load(desc));
    Update(0, 0);
    EXPECT_EQ(m_env->current.haze.hazeStart, 1000.0f);
    ExpectList(m_env->cloudList, {{-1, 1}});
    // The first tag names the record written and the second the one read, so row 1 takes over row
    // 0's haze start of 2000.
    EnvFade(m_env, 2, 1);
    EXPECT_EQ(m_env->envArray[1]->record.haze.hazeStart, 2000.0f);
    EXPECT_EQ(m_env->envArray[1]->record.x, 4000.0f); // the header stays
    // Row 1 kept its own place, so it is found here and now gives the copied haze.
    Update(4000, 4000);
    EXPECT_EQ(m_env->current.haze.hazeStart, 2000.0f);
}

TEST_F(MapEnv, FadeTargetsAndFailures) {
    MapDescEnvironment desc = Rows({Circle(0, 0, 500, 1000), Circle(2000, 0, 500, 1000)});
    // Clouds entry 2 is row 1's, so the name starts out in that one record.
    desc.clouds[2].texture = 0;
    desc.tags = {{1, 0, 0}, {2, 1, 0}, {3, 0xFFFF, 0}};
    ASSERT_TRUE(Load(desc, {u"fade.tga"}));
    EXPECT_EQ(EnvNameCount(u"fade.tga"), 1u);
    MapLogCapture log;
    EnvFade(m_env, 1, 99); // unknown target: logged, nothing else
    EXPECT_EQ(log.Count(LOG_ERROR, "EnvFade() could not find tagged environment 99"), 1u);
    EnvFade(m_env, 1, 1); // the same node
    EXPECT_EQ(m_env->envArray[0]->record.haze.hazeStart, 2000.0f);
    EnvFade(m_env, 1, 3); // the global environment's tag as a source
    // Tag 3 stands for the global environment, whose haze start is 1000.
    EXPECT_EQ(m_env->envArray[0]->record.haze.hazeStart, 1000.0f);
    EnvFade(m_env, 42, 2); // an unknown source writes into the global record
    EXPECT_EQ(m_env->global.record.haze.hazeStart, 3000.0f);
    // Row 1 sets only some sections, but the global record keeps all its flags, as it must supply
    // what the rows lack.
    EXPECT_EQ(m_env->global.record.flags, ENV_ALL);
    // The copy of row 1 holds the name too, so the count goes up by one.
    EXPECT_EQ(EnvNameCount(u"fade.tga"), 2u);
    // Only the missing tag 99 was logged; the unknown tag 42 fell back to the global record
    // without an error.
    EXPECT_EQ(log.Count(LOG_ERROR), 1u);
}

// ---- What leaves the blend ----

TEST_F(MapEnv, HazeReachesTheDeviceOnlyWhenItChanges) {
    MapDescEnvironment desc = Rows({Circle(0, 0, 500, 1000)});
    // Heights are stored with z pointing down and handed on with the sign turned: -200 arrives as
    // 200, and the default -1000 as 1000.
    desc.haze[1].heightLow = -200;
    const MapBytes bytes = MapWriteEnvironment(desc);
    // Calls EnvLoad itself, because Load would throw away the set-up lines checked next.
    m_env = EnvLoad(ENV_RECT, (unsigned)bytes.size(), bytes.data(), nullptr, nullptr);
    ASSERT_TRUE(m_env);
    // Set-up sends the global haze (colour red 96, green 128, blue 128 with alpha 255).
    EXPECT_EQ(s_out, (std::vector<std::string>{"haze 4284514432 1000 15000", "height 1000 1000"}));
    s_out.clear();
    // No row reaches this place, so the blend equals the haze already sent and nothing goes out.
    Update(3000, 3000);
    EXPECT_TRUE(s_out.empty());
    Update(0, 0);
    EXPECT_EQ(s_out, (std::vector<std::string>{"haze 4284514432 2000 15000", "height 200 1000"}));
    s_out.clear();
    EnvSetDetailScale(2);
    Update(0, 0);
    // The scale moves only the end distance, 15000 x 2. The heights are unchanged, so their line
    // is not sent again.
    EXPECT_EQ(s_out, (std::vector<std::string>{"haze 4284514432 2000 30000"}));
}

TEST_F(MapEnv, WindFollowsDirectionElevationAndSpeed) {
    MapDescEnvironment desc = Rows({Circle(0, 0, 500, 1000)});
    desc.wind.push_back({64, 0, 0, 8}); // north, flat, no gusts, 31.25
    // Column 7 is the wind entry.
    desc.rows[0].index[7] = 1;
    desc.rows[0].index[2] = 0; // the global haze, so that only the wind leaves the blend
    ASSERT_TRUE(Load(desc));
    Update(3000, 3000);
    EXPECT_TRUE(s_out.empty()); // calm and unchanged
    Update(0, 0);
    ASSERT_EQ(s_out, (std::vector<std::string>{"wind"}));
    EXPECT_NEAR(s_wind.x, 0, 1e-4f);
    // Direction 64 is a quarter turn, which points along y, and the speed is 8 x 1000 / 256 =
    // 31.25.
    EXPECT_NEAR(s_wind.y, 31.25f, 1e-3f);
    EXPECT_NEAR(m_env->windDirection.y, 1, 1e-6f);
    s_out.clear();
    Update(0, 0);
    EXPECT_TRUE(s_out.empty());
    // Gusts turn the wind every update, keeping its speed.
    m_env->envArray[0]->record.wind.windGust = 0.5f;
    Update(0, 0);
    Update(0, 0);
    // One call for each update, although the viewer stands still.
    EXPECT_EQ(s_out.size(), 2u);
    // Where a gust turns the wind is not fixed, so only the length is checked.
    EXPECT_NEAR(sqrtf(s_wind.x * s_wind.x + s_wind.y * s_wind.y + s_wind.z * s_wind.z), 31.25f, 1e-3f);
}

// ---- Queries ----

TEST_F(MapEnv, Queries) {
    MapDescEnvironment desc;
    desc.wind[0].speed = 160; // 625
    desc.water[0].kind = 2;
    desc.water[0].flags = 4;
    desc.water[0].values[0] = -40;
    ASSERT_TRUE(Load(desc));
    Update(0, 0);
    EXPECT_EQ(EnvGetWaterKind(m_env), 2u);
    EXPECT_EQ(EnvGetWaterFlags(m_env), 4u);
    EXPECT_EQ(EnvGetWaterLevel(m_env), -40.0f);
    // The strength is the speed / 800: 160 x 1000 / 256 = 625 gives 0.78125.
    EXPECT_EQ(EnvGetWindStrength(m_env), 625.0f / 800);
    EXPECT_EQ(EnvIsReflectionNeeded(m_env), 0u);
    EnvLight light;
    EnvGetLight(m_env, &light);
    EXPECT_EQ(light.ambientColor.b, 255);
    EnvGetDefaultLight(m_env, &light);
    EXPECT_NEAR(light.sunAngle, 0.7853982f, 1e-6f);

    struct Case {
        float scale, stored, distance;
    };
    // The scale is held at 0.1 or more. Up to 1 the distance is 15000 x scale, and above 1 it is
    // 15000 x (scale + 0.5), so 1.55 gives 15000 x 2.05 = 30750.
    const Case cases[] = {
        {0, 0.1f, 1500}, {1.0f, 1.0f, 15000}, {1.01f, 1.01f, 15000 * 1.51f}, {1.55f, 1.55f, 30750}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EnvSetDetailScale(c.scale);
        EXPECT_EQ(EnvGetDetailScale(), c.stored);
        Update(0, 0);
        EXPECT_NEAR(EnvGetVisibleDistance(m_env), c.distance, 0.01f);
    }
}

TEST_F(MapEnv, CreateStartsFromTheDefaults) {
    // Kept in m_env for TearDown to free, and made without Load so that the set-up lines stay in
    // s_out.
    m_env = EnvCreate(ENV_RECT);
    EXPECT_EQ(memcmp(&m_env->global.record, &ENV_DEFAULT_RECORD, sizeof(EnvRecord)), 0);
    EXPECT_EQ(s_out, (std::vector<std::string>{"haze 4284514432 5000 15000", "height 1000 1000"}));
    Update(0, 0);
    EXPECT_EQ(m_env->current.haze.hazeEnd, 15000.0f);
}

// ---- Light zones ----

TEST_F(MapEnv, LightsChangeOnlyWhatChanged) {
    MapDescEnvironment desc;
    MapDescEnvLight ambientOnly, sunOnly;
    ambientOnly.ambientBgr[0] = 10;
    sunOnly.sunIntensity = 20;
    // Entry 1 differs from the defaults in the ambient colour alone, entry 2 in the sun's
    // intensity alone, so each call can be traced to one change.
    desc.light = {{}, ambientOnly, sunOnly};
    desc.rows = {Circle(-2000, 0, 500, 1000), Circle(2000, 0, 500, 1000)};
    desc.rows[0].index[3] = 1;
    desc.rows[1].index[3] = 2;
    ASSERT_TRUE(Load(desc));
    s_lit = m_env;
    // Load leaves s_light alone, so whatever set-up logged is dropped here.
    s_light.clear();
    // Outside both circles the global light stays as set up, and no setter runs.
    Update(0, 4000);
    EXPECT_TRUE(s_light.empty());
    Update(-2000, 0);
    // The ambient colour goes to the sun and its zone copy, not to the camera light.
    EXPECT_EQ(s_light, (std::vector<std::string>{"ambient sun", "ambient b"}));
    s_light.clear();
    Update(2000, 0); // back to the global ambient, and another sun intensity
    // Leaving the first row changes the ambient back, so it is sent again; the new sun intensity
    // goes to all three lights.
    EXPECT_EQ(s_light, (std::vector<std::string>{"diffuse sun", "diffuse b", "diffuse camera", "ambient sun",
                                                 "ambient b"}));
}

TEST_F(MapEnv, TheSunTurnsOnlyWithTheGlobalAngle) {
    MapDescEnvironment desc;
    desc.rows = {Circle(0, 0, 500, 1000)};
    desc.sunAngle = 64; // pi / 2: straight down the z axis
    ASSERT_TRUE(Load(desc));
    s_lit = m_env;
    s_light.clear();
    MathVec3 sun;
    EnvGetSunDirection(m_env, &sun);
    EXPECT_NEAR(sun.x, 0, 1e-6f);
    // At angle 0 the direction runs along x, and a quarter turn brings it onto z.
    EXPECT_NEAR(sun.z, 1, 1e-6f);
    // A placed environment carries the global angle, and the blend never mixes it.
    m_env->envArray[0]->record.light.sunAngle = 0;
    Update(0, 0);
    EXPECT_TRUE(s_light.empty());
    // A copy into the global record turns both suns.
    m_env->global.record.light.sunAngle = 0;
    Update(0, 0);
    EXPECT_EQ(s_light, (std::vector<std::string>{"direction sun", "direction b"}));
    EnvGetSunDirection(m_env, &sun);
    EXPECT_NEAR(sun.x, 1, 1e-6f);
}

TEST_F(MapEnv, TheCameraLightFollowsTheView) {
    ASSERT_TRUE(Load(MapDescEnvironment()));
    // Must be set before the update: otherwise the camera light is not recognised and
    // s_cameraDirection is not written.
    s_lit = m_env;
    EnvUpdate(m_env, nullptr, 0, {0, 0, 0}, {0, 1, 0});
    // Behind the viewer and 60 degrees up (z points down).
    EXPECT_NEAR(s_cameraDirection.x, 0, 1e-6f);
    // With the view along y, 60 degrees up from straight behind gives y = -cos 60 = -0.5 and z =
    // -sin 60 = -0.866.
    EXPECT_NEAR(s_cameraDirection.y, -0.5f, 1e-6f);
    EXPECT_NEAR(s_cameraDirection.z, -0.8660254f, 1e-6f);
    // Looking straight down leaves no horizontal axis: the light keeps its direction.
    EnvUpdate(m_env, nullptr, 0, {0, 0, 0}, {0, 0, 1});
    EXPECT_NEAR(s_cameraDirection.y, -0.5f, 1e-6f);
    // Normalising a horizontal part of length zero would give NaN.
    EXPECT_FALSE(std::isnan(s_cameraDirection.x));
}

TEST_F(MapEnv, AMapTooLargeForThePartitionLeavesTheGlobalRecord) {
    const MapBytes bytes = MapWriteEnvironment(Rows({Circle(0, 0, 500, 1000)}));
    MapLogCapture log;
    // Calls EnvLoad directly, because Load uses the ordinary ENV_RECT. The load still succeeds,
    // with one logged error.
    m_env = EnvLoad({-1e6f, -1e6f, 1e6f, 1e6f}, (unsigned)bytes.size(), bytes.data(), nullptr, nullptr);
    ASSERT_TRUE(m_env);
    EXPECT_EQ(log.Count(LOG_ERROR, "cannot be partitioned"), 1u);
    Update(0, 0);
    // The viewer stands at the row's centre, where its 2000 would apply, but the row is not found
    // and the global 1000 stays.
    EXPECT_EQ(m_env->current.haze.hazeStart, 1000.0f);
}
