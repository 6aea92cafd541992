// GmCamMapTest.cpp: the camera over the fixture map as the content-pack program stores it, loaded as the
// client loads it, through the camera's real map queries: the ramp west of the middle rises, the rock blocks
// the sight line and pulls the eye in front of it, the eye never sinks into the ramp, and looking straight
// across flat open ground changes nothing.
#include "Vq/Ui/Game/GmCamState.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Model/Model.h"
#include "Tools/Pack/PackZones.h"
#include "Vq/Ui/Game/GmCamLocal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

constexpr uint32_t GM_CAM_MAP_ID = 0x6200;

class GmCamMapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char folder[] = "/tmp/GmCamMapTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        s_folder = folder;
        const std::string dat = s_folder + "/Test.dat";
        s_archive = ArchiveOpen(std::u16string(dat.begin(), dat.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                nullptr, nullptr);
        ASSERT_NE(s_archive, nullptr);
        ArchiveSetDefault(s_archive);
        s_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(s_context);
        std::string error;
        ASSERT_TRUE(PackFixtureMap(s_archive, GM_CAM_MAP_ID, &error)) << error;
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(GM_CAM_MAP_ID, path);
        ASSERT_EQ(MapLoad(path, 0, nullptr, nullptr), 1u);
    }
    static void TearDownTestSuite() {
        MapUnload();
        ModelShutdown();
        PropContextSet(nullptr);
        PropContextDestroy(s_context);
        ArchiveSetDefault(nullptr);
        HandleClose(s_archive);
        std::filesystem::remove_all(s_folder);
    }
    void SetUp() override { GmCamTestSetWorld(nullptr); }

    static std::string s_folder;
    static HArchive s_archive;
    static PropContext* s_context;
};

std::string GmCamMapTest::s_folder;
HArchive GmCamMapTest::s_archive = nullptr;
PropContext* GmCamMapTest::s_context = nullptr;

TEST_F(GmCamMapTest, TheFixtureMapHasARampAndASightBlockingRock) {
    EXPECT_EQ(MapGetTerrainAltitude({1500, 1500}, 0), 0.0f);
    EXPECT_EQ(MapGetTerrainAltitude({-1500, -1500}, 0), 0.0f);
    const float low = MapGetTerrainAltitude({-200, 1500}, 0), high = MapGetTerrainAltitude({-2900, 1500}, 0);
    EXPECT_LT(high, low); // higher towards the west edge (z grows downward)
    EXPECT_LE(high, -200.0f);
    float fraction = 1;
    const MathVec3 east = {PACK_ROCK_X + 400, PACK_ROCK_Y, -100}, west = {PACK_ROCK_X - 400, PACK_ROCK_Y, -100};
    EXPECT_EQ(MapTestLineOfSight(east, west, 4, &fraction, 0), 1u);
    EXPECT_NEAR(fraction, 300.0f / 800, 0.01);
    EXPECT_EQ(MapTestLineOfSight(east, west, 8, &fraction, 0), 1u);
    const MathVec3 over = {PACK_ROCK_X - 400, PACK_ROCK_Y, -400}, overEast = {PACK_ROCK_X + 400, PACK_ROCK_Y, -400};
    EXPECT_EQ(MapTestLineOfSight(overEast, over, 4, &fraction, 0), 0u); // over the top
}

TEST_F(GmCamMapTest, TheRockPullsTheEyeInAndTheRampLiftsIt) {
    // Looking east at a point east of the rock: the eye would stand west of it, behind the rock.
    GmCamState behind;
    behind.pitch = behind.pitchTarget = 0.05f;
    const MathVec3 target = {PACK_ROCK_X + 150, PACK_ROCK_Y, -100};
    GmCamStateOrbit(&behind, 0.1f, 6, target, {1, 0}, 1.3f);
    const float pulled = target.x - behind.eye.current.x;
    EXPECT_GT(pulled, 25.0f);
    EXPECT_LT(pulled, 150.0f + 1); // in front of the rock's east face
    // The same view on open ground keeps its distance.
    GmCamState open;
    open.pitch = open.pitchTarget = 0.05f;
    GmCamStateOrbit(&open, 0.1f, 6, {2000, -2000, -100}, {1, 0}, 1.3f);
    EXPECT_NEAR(2000 - open.eye.current.x, 400 * std::cos(0.05f), 1);

    // Looking east from the ramp's foot with the eye low: the terrain-clear pitch raises the eye over the
    // ramp, and the sphere test keeps it 50 above the ground.
    GmCamState ramp;
    ramp.pitch = ramp.pitchTarget = 0.0f;
    const MathVec3 foot = {-100, 1500, MapGetTerrainAltitude({-100, 1500}, 0) - 50};
    GmCamStateOrbit(&ramp, 0.1f, 6, foot, {1, 0}, 1.3f);
    const MathVec3 eye = ramp.eye.current;
    EXPECT_LT(eye.x, foot.x - 100); // still out west, over the ramp
    EXPECT_LE(eye.z, MapGetTerrainAltitude({eye.x, eye.y}, 0) - 49);
}

} // namespace

// Between maps the real queries see no ground and no solids, and say nothing: the camera may run a frame there.
TEST(GmCamNoMapTest, TheOrbitRunsQuietlyWithoutAMap) {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    GmCamTestSetWorld(nullptr);
    {
        CLogRecorder log;
        GmCamState state;
        GmCamStateOrbit(&state, 0.1f, 6, {100, 100, -100}, {1, 0}, 1.3f);
        EXPECT_NEAR(state.eye.current.x, 100 - 400 * std::cos(0.224f * 0.6f), 1);
        EXPECT_EQ(log.Text(LOG_ERROR), "");
    }
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
