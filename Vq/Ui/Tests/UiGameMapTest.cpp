// UiGameMapTest.cpp: the game frame's map load on a written map whose ground is a ramp, on the recording
// device: the starting camera is the default view of the start point (80 above the ground, 400 behind at a
// pitch of 0.224), the map has taken it before the first frame, the sound engine knows the mission and the
// music of the map kind; a start point off the map is taken at the map's edge.
#include "Vq/Ui/UiGameMap.h"

#include "Vq/Ui/Game/GmCam.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Map/Tests/MapWriter.h"
#include "Engine/Sound/Snd.h"
#include "Tools/Terrain/TwTerrain.h"
#include "Vq/AgentView/AgentView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const MathRect UI_GAME_MAP_TEST_RECT = {0, -3072, 6144, 0};

uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

class UiGameMapTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(m_archive.OpenAsDefault("UiGameMapTest"));
        TimeSetRealTime(0x01D0000000000000ull, 1); // the sound engine's update reads the context's clock
        char folder[] = "/tmp/UiGameMapTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        DdiRecordInstall();
        DdiIdResetContexts();
        m_device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetCurrent(m_device);
        // A map of 64 x 32 cells whose ground rises along x.
        MapDesc desc = MapDescSmall(MAP_STAGE_BLOAT, u"ramp.map", UI_GAME_MAP_TEST_RECT);
        MapBytes payload;
        TwWriteBloated(TwMakeTerrain(64, 32, TwShape::Ramp, 400), &payload);
        MapDescFind(desc, MAP_CHUNK_TERRAIN).data = payload;
        const MapBytes bytes = MapWriteFile(desc);
        const std::string path = m_folder + "/ramp.map";
        std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
        m_path = std::u16string(path.begin(), path.end());
    }
    void TearDown() override {
        if (MapIsCreated()) UiGameMapUnload();
        AvShutdown();
        if (m_device) HandleClose(m_device);
        m_archive.Close();
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    UiMsgMapLoad Record(uint32_t mission, uint32_t mapKind, float x, float y, float facing) {
        return {m_path.c_str(), mission, mapKind, Bits(x), Bits(y), facing, 0, nullptr};
    }

    std::string m_folder;
    std::u16string m_path;
    CExeScratchArchive m_archive;
    HGrDevice m_device = nullptr;
};

void ExpectNear(const MathVec3& got, const MathVec3& want) {
    EXPECT_NEAR(got.x, want.x, 0.01f);
    EXPECT_NEAR(got.y, want.y, 0.01f);
    EXPECT_NEAR(got.z, want.z, 0.01f);
}

} // namespace

TEST_F(UiGameMapTest, TheLoadTellsTheSoundEngineAndPreparesTheMapForTheStartingCamera) {
    struct Case {
        uint32_t mission, mapKind;
        int32_t music;
        float x, y, facing;
    } cases[] = {
        {7, 0, 1, 1000, -1500, 0},          // an outpost, looking along +x up the ramp
        {12, 3, 0, 5000, -600, 3.1415927f}, // an explorable map, looking back along -x
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mission);
        const UiMsgMapLoad load = Record(c.mission, c.mapKind, c.x, c.y, c.facing);
        ASSERT_EQ(UiGameMapLoad(&load), 1u);
        EXPECT_EQ(MapGetMissionId(), c.mission);
        EXPECT_EQ(SndGetValue(SND_VALUE_MAP), (int32_t)c.mission);
        EXPECT_EQ(SndGetMusicParam1(), c.music);

        const float ground = MapGetTerrainAltitude({c.x, c.y}, 1);
        MathVec3 eye, target;
        GmCamDefaultView({c.x, c.y}, c.facing, &eye, &target);
        ExpectNear(target, {c.x, c.y, ground - 80});
        const float level = 400 * std::cos(0.224f);
        ExpectNear(eye, {c.x - level * std::cos(c.facing), c.y - level * std::sin(c.facing),
                         ground - 80 - 400 * std::sin(0.224f)});
        // The map followed that camera before the view's first frame.
        MathVec3 viewEye, viewTarget;
        MapGetViewCamera(&viewEye, &viewTarget);
        ExpectNear(viewEye, eye);
        ExpectNear(viewTarget, target);
        UiGameMapUnload();
        EXPECT_FALSE(MapIsCreated());
    }
}

TEST_F(UiGameMapTest, AStartPointOffTheMapIsTakenAtItsEdge) {
    const struct {
        float x, y;
        MathVec2 taken;
    } cases[] = {
        {-500, -1500, {0, -1500}},
        {7000, 300, {6144, 0}},
        {NAN, -1500, {0, -1500}},
        {INFINITY, -INFINITY, {6144, -3072}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        CLogRecorder log;
        const UiMsgMapLoad load = Record(5, 0, c.x, c.y, 0);
        ASSERT_EQ(UiGameMapLoad(&load), 1u);
        EXPECT_EQ(log.Count(LOG_ERROR, "GmCamDefaultView"), 1u) << log.Text(LOG_ERROR);
        MathVec3 eye, target;
        MapGetViewCamera(&eye, &target);
        EXPECT_FLOAT_EQ(target.x, c.taken.x);
        EXPECT_FLOAT_EQ(target.y, c.taken.y);
        EXPECT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z));
        UiGameMapUnload();
    }
}
