// AvProjTest.cpp: projectiles: the arc over flat ground and over a ridge, the refusals, the flight's end
// with and without its impact sound, and the streak.
#include "Base/Rtl/StandIn.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/Tests/MdlWriter.h"
#include "Vq/AgentView/AvPending.h"
#include "Vq/AgentView/AvProj.h"
#include "Vq/AgentView/Tests/AvTestScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t PROJ_TEST_FILE = 910101;

std::vector<std::string> s_projCalls; // "receiver args" of the stand-ins
constexpr uint32_t PROJ_TEST_IMPACT_FILE = 910102; // the model's impact sound (agent event 0)
std::vector<MathVec3> s_projSounds;         // where the sounds of that file played
const AvSoundObserver PROJ_TEST_SOUNDS = {
    [](const wchar* file, uint32_t flags, const MathVec3& position, float) {
        if (ExtractArchiveFileId(file, nullptr) == PROJ_TEST_IMPACT_FILE && flags == AV_SOUND_FLAGS)
            s_projSounds.push_back(position);
    },
    [](uint32_t, int32_t) {}};

class AvProjTest : public AvTestScene {
protected:
    void SetUp() override {
        AvTestScene::SetUp();
        s_projCalls.clear();
        s_projSounds.clear();
        StandInSetRecorder([](const char* receiver, const char* args) {
            s_projCalls.push_back(std::string(receiver) + " " + args);
        });
        AvSoundSetObserverForTest(&PROJ_TEST_SOUNDS);
        MdlDesc desc;
        desc.sequenceRecords.push_back({AV_PROJ_FLIGHT_ANIMATION, 0, 10000});
        desc.actionPoints = 0;
        desc.soundNames = {ExeTestIdPath(PROJ_TEST_IMPACT_FILE)};
        desc.soundRecords.resize(1);
        desc.soundRecords[0].sequence = 0;
        desc.soundRecords[0].key = 0x300F0AA8; // agent event 0
        const std::vector<uint8_t> file = MdlWriteFile(desc);
        HFile out = FileOpenId(nullptr, PROJ_TEST_FILE, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        FileWrite(out, file.data(), (unsigned)file.size());
        HandleClose(out);
        m_path = ExeTestIdPath(PROJ_TEST_FILE);
        // Why a model held by the test: the file stays cached, so the projectile finds it ready.
        const MathVec3 origin = {0, 0, 0};
        m_keeper = ModelCreate(m_path.c_str(), &origin, 0, nullptr);
        Flat(0, 1000);
    }
    void TearDown() override {
        AvProjShutdown();
        HandleClose(m_keeper);
        StandInSetRecorder(nullptr);
        AvSoundSetObserverForTest(nullptr);
        MapFakeGetScript().terrainLine.clear();
        MapFakeGetScript().terrainLineFound = true;
        AvTestScene::TearDown();
    }
    // Terrain at height 0 every 100 units from x0 to x1 along y = 0.
    static void Flat(float x0, float x1) {
        std::vector<MathVec3>& line = MapFakeGetScript().terrainLine;
        line.clear();
        for (float x = x0; x <= x1 + 0.5f; x += 100) line.push_back({x, 0, 0});
    }
    static void SetHeight(float x, float z) {
        for (MathVec3& p : MapFakeGetScript().terrainLine)
            if (p.x == x) p.z = z;
    }
    AvProjectile* Fly(MathVec3 start, MathVec3 end, float seconds, uint32_t flags = 0) {
        return AvProjCreate(m_path.c_str(), &start, &end, seconds, flags);
    }
    static void Step(float elapsed) {
        TArray<HGrModel> drawn;
        AvProjUpdateAll(elapsed, &drawn);
    }
    static unsigned Calls(const char* receiver) {
        unsigned count = 0;
        for (const std::string& call : s_projCalls) count += call.rfind(receiver, 0) == 0;
        return count;
    }

    std::u16string m_path;
    HModel m_keeper = nullptr;
};

} // namespace

TEST_F(AvProjTest, FlatGroundKeepsTheCurvatureWithTheApexHalfway) {
    for (float T : {0.2f, 1.0f, 2.0f}) {
        AvProjArc arc;
        ASSERT_TRUE(AvProjSolveArc({0, 0, 0}, {1000, 0, 0}, T, &arc)) << T;
        EXPECT_EQ(arc.g, 720.0f);
        EXPECT_FLOAT_EQ(arc.vx, 1000 / T);
        EXPECT_NEAR(arc.vy, 0, 1e-3);
        // z(t) = t (vz + g t): back at 0 at T, highest (smallest z) at T / 2, g T^2 / 4 above the line.
        const auto z = [&](float t) { return t * (arc.vz + arc.g * t); };
        EXPECT_NEAR(z(T), 0, 1e-2);
        EXPECT_NEAR(z(T / 2), -720 * T * T / 4, 1e-2);
        EXPECT_LT(z(T / 2), z(T / 2 - 0.01f));
        EXPECT_LT(z(T / 2), z(T / 2 + 0.01f));
    }
}

TEST_F(AvProjTest, RidgeRaisesTheCurvatureThroughItsPointAndClamps) {
    struct Case {
        const char* name;
        float T, ridge; // the ridge's height at x = 500 (z down: negative is up)
        float g;        // expected curvature; 0: the one that passes through the ridge
    } cases[] = {
        {"ridge below the arc", 1.0f, -100, 720},
        {"ridge raises", 1.0f, -300, 0},
        {"ridge past the limit", 0.6f, -1000, 7200},
        {"short flight not fitted", 0.25f, -1000, 720},
    };
    for (const Case& c : cases) {
        Flat(0, 1000);
        SetHeight(500, c.ridge);
        AvProjArc arc;
        ASSERT_TRUE(AvProjSolveArc({0, 0, 0}, {1000, 0, 0}, c.T, &arc)) << c.name;
        const float t = c.T / 2, z = t * (arc.vz + arc.g * t);
        if (c.g == 0) {
            EXPECT_GT(arc.g, 720.0f) << c.name;
            EXPECT_NEAR(z, c.ridge, 0.05f) << c.name; // exactly through the blocking point
        } else {
            EXPECT_FLOAT_EQ(arc.g, c.g) << c.name;
        }
        EXPECT_NEAR(c.T * (arc.vz + arc.g * c.T), 0, 0.05f) << c.name; // still ends at the target
    }
    // A ridge the clamped arc cannot clear with a launch speed in range: no arc.
    Flat(0, 1000);
    SetHeight(500, -3000);
    AvProjArc arc;
    EXPECT_FALSE(AvProjSolveArc({0, 0, 0}, {1000, 0, 0}, 1.0f, &arc));
    // A target below ground level ends on the ground above it.
    Flat(0, 1000);
    ASSERT_TRUE(AvProjSolveArc({0, 0, 0}, {1000, 0, 50}, 1.0f, &arc));
    EXPECT_NEAR(arc.vz + arc.g, 0, 0.05f);
}

TEST_F(AvProjTest, RefusalsCreateNothing) {
    struct Case {
        const char* name;
        MathVec3 end;
        float T;
    } cases[] = {
        {"10 units", {10, 0, 0}, 1},
        {"5,001 units", {5001, 0, 0}, 1},
        {"flight time 0", {1000, 0, 0}, 0},
        {"negative flight time", {1000, 0, 0}, -1},
        {"flight time not a number", {1000, 0, 0}, NAN},
        {"infinite target", {INFINITY, 0, 0}, 1},
        {"target not a number", {1000, NAN, 0}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Fly({0, 0, 0}, c.end, c.T), nullptr) << c.name;
    MapFakeGetScript().terrainLineFound = false;
    EXPECT_EQ(Fly({0, 0, 0}, {1000, 0, 0}, 1), nullptr) << "no terrain line";
    EXPECT_EQ(AvProjFlyingCount(), 0u);
    // The edges of the range fly.
    MapFakeGetScript().terrainLineFound = true;
    Flat(0, 5000);
    EXPECT_NE(Fly({0, 0, 0}, {5000, 0, 0}, 5), nullptr);
    EXPECT_EQ(AvProjFlyingCount(), 1u);
}

TEST_F(AvProjTest, ArrivalPlaysTheImpactSoundUnlessAHitchPassesItBySecond) {
    ASSERT_NE(Fly({0, 0, 0}, {1000, 0, 0}, 1), nullptr);
    ASSERT_NE(Fly({0, 0, 0}, {1000, 0, 0}, 1), nullptr);
    Step(0.5f);
    EXPECT_EQ(AvProjFlyingCount(), 2u);
    Step(1.1f); // 0.6 s past the arrival
    EXPECT_EQ(AvProjFlyingCount(), 0u);
    EXPECT_EQ(s_projSounds.size(), 2u); // both ended within a second of their arrival
    s_projSounds.clear();
    ASSERT_NE(Fly({0, 0, 0}, {1000, 0, 0}, 1), nullptr);
    Step(0.1f);
    Step(1.95f); // 1.05 s past the arrival
    EXPECT_EQ(AvProjFlyingCount(), 0u);
    EXPECT_TRUE(s_projSounds.empty());
    // A short hitch sounds at the end point.
    ASSERT_NE(Fly({0, 0, 0}, {1000, 0, 0}, 1), nullptr);
    Step(1.5f);
    ASSERT_EQ(s_projSounds.size(), 1u);
    EXPECT_EQ(s_projSounds[0].x, 1000);
    EXPECT_EQ(s_projSounds[0].y, 0);
    EXPECT_EQ(s_projSounds[0].z, 0);
}

TEST_F(AvProjTest, StreakStartsOnTheFirstUpdateForTheRestOfTheFlight) {
    AvProjectile* proj = Fly({0, 0, 0}, {1000, 0, 0}, 2);
    ASSERT_NE(proj, nullptr);
    AvProjSetStreak(proj, 3);
    // The fixture's model has no streak points: the projectile's two points are scripted.
    AvStreakSetPointSourceForTest([](HModel, unsigned, MathVec3 points[2]) {
        points[0] = {0, 0, -5};
        points[1] = {0, 0, 5};
        return 1u;
    });
    Step(0.5f);
    Step(0.5f);
    ASSERT_EQ(AvStreakGetCount(), 1u);
    // Class 3 makes 128 segments over the 1.5 s left of the flight: half of them in 0.75 s.
    TArray<HGrModel> drawn;
    AvStreakUpdateAll(0.75f, &drawn);
    EXPECT_EQ(AvStreakGetInfo(0).count, 64u);
    AvStreakSetPointSourceForTest(nullptr);
    // Records are reused: the next projectile takes the one that landed.
    Step(2);
    EXPECT_EQ(Fly({0, 0, 0}, {1000, 0, 0}, 2), proj);
}
