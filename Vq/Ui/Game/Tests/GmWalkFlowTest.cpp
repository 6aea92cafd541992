// GmWalkFlowTest.cpp: the walking input against the game peer over loopback on the fixture map, through the real
// character module and agent world (only the camera's view and the ground under the cursor are scripted): a
// walking key sends 61, its release 71, the game-master click 72 and a click on the ground 62, each with the
// fields the server reads, byte for byte; the peer answers each with the character's movement, which the agent
// world follows. The cancel key stops a walk where the character stands and reports that position (71).
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Base/Rtl/RtlMath.h"
#include "Vq/Ui/Game/GmWalk.h"
#include "Vq/Ui/Game/GmViewKeysLocal.h"
#include "Vq/Ui/Game/GmWalkLocal.h"

#include <cmath>

namespace {

MapPoint s_gmWalkFlowHit;
constexpr uint32_t GM_WALK_FLOW_LONG_WAIT_MS = 4000;

class GmWalkFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        if (m_walking) OnGameThread([] { GmWalkShutdown(); });
        GmWalkSetCallsForTest(nullptr);
        GmFlowTest::TearDown();
    }
    // Walking over the real modules, with the camera looking along +y and the ground hit at s_gmWalkFlowHit.
    void StartWalking() {
        GmWalkCalls calls = GmWalkRealCalls();
        calls.camViewDirection = [] { return MathVec3{0, 1, 0.5f}; };
        calls.camSetMode = [](unsigned, bool) {};
        calls.camFreeLook = [] { return false; };
        calls.camTurnStart = [] {};
        calls.groundHit = [](MathVec2, MapPoint* hit) {
            *hit = s_gmWalkFlowHit;
            return true;
        };
        GmWalkSetCallsForTest(&calls);
        m_walking = true;
        OnGameThread([] {
            GmWalkShutdown();
            GmWalkSetPlayer(PEER_CHAR_PLAYER);
        });
        PeerGameSetMovementAgent(m_game, PEER_CHAR_AGENT);
    }
    MapPoint Position() {
        MapPoint position = {};
        OnGameThread([&] { AgentGetPosition(&position, PEER_CHAR_AGENT); });
        return position;
    }
    static uint32_t Bits(float value) {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        return bits;
    }

    // The ids the peer received, in order.
    std::string Sent() {
        std::string ids = "sent:";
        for (uint32_t id : PeerGameReceived(m_game)) ids += " " + std::to_string(id);
        return ids;
    }

    // A frame of the walk, the server's clock going on beside it as a server keeps sending its time: the peer
    // sends the frame's time with the next frame. Why: the entry script's clock ends with the entry, and
    // without the server's time the agent world slows from 1.25 s of silence and stands from 3.25 s.
    void Step() {
        Frame();
        ASSERT_TRUE(PeerGameScriptStart(m_game, {{0, {AG_SRV_TIME_ELAPSED, GM_FLOW_FRAME_MS}, std::string()}},
                                        GM_FLOW_START_MS + m_ms));
    }

    bool m_walking = false;
};

TEST_F(GmWalkFlowTest, OrdersReachTheServerFieldForFieldAndTheCharacterFollowsItsAnswers) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    StartWalking();

    // Forward along the camera's view: 61 {position, plane, direction times 768, code 1 (forward)}.
    const MapPoint start = Position();
    OnGameThread([] {
        bool handled = false;
        GmWalkKeyDown(GM_WALK_KEY_FORWARD, &handled);
        GmWalkUpdate(GM_FLOW_FRAME_MS / 1000.0f);
    });
    float unit = 1;
    MathFastRecipSqrt(&unit);
    EXPECT_EQ(Heard(CHAR_CLI_MOVE_DIRECTION),
              (std::vector<uint32_t>{Bits(start.x), Bits(start.y), start.plane, Bits(0.0f), Bits(unit * 768), 1}));
    // Why pumped until it walked, not a count of frames: a loaded machine can hold the server's answer up.
    ASSERT_TRUE(PumpUntil(
        [&] {
            Step();
            return Position().y > start.y + 10;
        },
        0))
        << "the character walks along +y, as the server's answer moves it";
    const MapPoint walked = Position();
    EXPECT_NEAR(walked.x, start.x, 1);

    // Released: 71 {position, plane}, answered with a stop.
    OnGameThread([] {
        bool handled = false;
        GmWalkKeyUp(GM_WALK_KEY_FORWARD, &handled);
        GmWalkUpdate(GM_FLOW_FRAME_MS / 1000.0f);
    });
    const std::vector<uint32_t> stop = Heard(CHAR_CLI_POSITION_REPORT);
    ASSERT_EQ(stop.size(), 3u);
    float stopX, stopY;
    memcpy(&stopX, &stop[0], 4);
    memcpy(&stopY, &stop[1], 4);
    EXPECT_NEAR(stopX, start.x, 1);
    EXPECT_GT(stopY, start.y + 10);
    EXPECT_EQ(stop[2], start.plane);
    ASSERT_TRUE(PumpUntil(
        [&] {
            Step();
            float vx = 0, vy = 0;
            OnGameThread([&] { AgentGetVelocity(&vx, &vy, PEER_CHAR_AGENT); });
            return vx == 0 && vy == 0;
        },
        0))
        << "the stop's answer halts the character";
    const MapPoint stopped = Position();
    for (unsigned i = 0; i < 10; ++i) Step();
    EXPECT_NEAR(Position().y, stopped.y, 0.5) << "stopped";

    // The game-master click: 72 {point, plane}; the server places the character there. Why before the walk
    // to a point: the placement comes after the stop's answer, so once the character stands there no earlier
    // answer (which a loaded machine can hold up) can still stop the walk that follows.
    s_gmWalkFlowHit = {stopped.x - 200, stopped.y + 50, stopped.plane, 0};
    OnGameThread([] { GmWalkSendMapClickAtScreen({-0.3f, 0.1f}); });
    EXPECT_EQ(Heard(CHAR_CLI_MAP_CLICK),
              (std::vector<uint32_t>{Bits(s_gmWalkFlowHit.x), Bits(s_gmWalkFlowHit.y), s_gmWalkFlowHit.plane}));
    ASSERT_TRUE(PumpUntil(
        [&] {
            Step();
            return std::fabs(Position().x - s_gmWalkFlowHit.x) < 0.5f;
        },
        0))
        << "placed at the point";
    EXPECT_NEAR(Position().y, s_gmWalkFlowHit.y, 0.5);
    const MapPoint placed = Position();

    // Why a stretch of frames before the walk: each wait above runs as many frames as the peer's answers take,
    // which on a loaded machine came to seconds of the fake clock, past the agent world's limit of silence
    // from the server (it stands still from 3.25 s); the walk must still reach its point.
    for (unsigned i = 0; i < GM_WALK_FLOW_LONG_WAIT_MS / GM_FLOW_FRAME_MS; ++i) Step();

    // A click on the ground: 62 {point, plane}; the character walks to it.
    s_gmWalkFlowHit = {placed.x + 120, placed.y, placed.plane, 0};
    OnGameThread([] { GmWalkClick({0.2f, 0}); });
    EXPECT_EQ(Heard(CHAR_CLI_MOVE_TO),
              (std::vector<uint32_t>{Bits(s_gmWalkFlowHit.x), Bits(s_gmWalkFlowHit.y), s_gmWalkFlowHit.plane}));
    OnGameThread([] { GmWalkButtonUp(); });
    ASSERT_TRUE(PumpUntil(
        [&] {
            Step();
            return std::fabs(Position().x - s_gmWalkFlowHit.x) < 2;
        },
        0))
        << "the character reaches the point; it stands at " << Position().x << ", " << Position().y
        << " for " << s_gmWalkFlowHit.x << ", " << s_gmWalkFlowHit.y << " " << Sent();
}

TEST_F(GmWalkFlowTest, TheCancelKeyStopsAWalkToAPointAndReportsWhereItStopped) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    StartWalking();
    const MapPoint start = Position();
    s_gmWalkFlowHit = {start.x + 400, start.y, start.plane, 0};
    OnGameThread([] {
        GmWalkClick({0.2f, 0});
        GmWalkButtonUp();
    });
    Heard(CHAR_CLI_MOVE_TO);
    ASSERT_TRUE(PumpUntil(
        [&] {
            Frame();
            return Position().x > start.x + 10;
        },
        0))
        << "the character walks toward the point";
    ASSERT_EQ(Count(CHAR_CLI_POSITION_REPORT), 0u);

    OnGameThread([] { GmViewKeysCallsGet().cancelAction(); });
    const MapPoint stopped = Position();
    const std::vector<uint32_t> report = Heard(CHAR_CLI_POSITION_REPORT);
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report, (std::vector<uint32_t>{Bits(stopped.x), Bits(stopped.y), stopped.plane}));
    EXPECT_LT(stopped.x, s_gmWalkFlowHit.x - 100) << "stopped on the way";
    ASSERT_TRUE(PumpUntil(
        [&] {
            Frame();
            float vx = 0, vy = 0;
            OnGameThread([&] { AgentGetVelocity(&vx, &vy, PEER_CHAR_AGENT); });
            return vx == 0 && vy == 0;
        },
        0));
    EXPECT_NEAR(Position().x, stopped.x, 0.5) << "it stands where it stopped";
}

} // namespace
