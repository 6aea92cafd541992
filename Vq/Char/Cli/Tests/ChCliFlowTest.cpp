// ChCliFlowTest.cpp: the player's character from the game server to the requests it sends back, over
// loopback on the fixture map: the client logs in and connects to the game peer, the test fills the player's
// record as message 89 does, the peer creates the player's character and hands it over (message 34, bits 0
// and 1); the client walks it by keys for 2 s and then to a clicked point, and the peer receives the key walk
// (61), the click (62) and the position reports (71) where the shown world has the character.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Engine/Agent/AgMsg.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Net/Peers/PeerAgentScript.h"
#include "Tools/Pack/PackZones.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/Cli/ChCliBase.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t CH_FLOW_MAP_ID = 0x6100;
constexpr uint32_t CH_FLOW_PLAYER = 2;
constexpr uint32_t CH_FLOW_AGENT = 1;
constexpr float CH_FLOW_START_X = 0, CH_FLOW_START_Y = 0;
constexpr uint32_t CH_FLOW_FRAME_MS = 16;
constexpr uint32_t CH_FLOW_KEYS_MS = 2000;     // walking by keys
constexpr uint32_t CH_FLOW_CLICK_MS = 3000;    // then toward the click, long enough to arrive
constexpr uint32_t CH_FLOW_SCRIPT_MS = 6000;   // the peer's time messages go on this long
constexpr uint32_t CH_FLOW_START_MS = 0x40000; // the peer's script clock at the start
constexpr float CH_FLOW_KEY_REACH = 100;       // how far ahead a key walk searches its path
const uint8_t s_chFlowCharacterId[16] = {0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2,
                                         0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2};

// A position record as the peer decoded it: id, x, y, plane.
struct ChFlowPoint {
    float x, y;
    uint32_t plane;
};
ChFlowPoint ChFlowDecode(const std::string& record) {
    ChFlowPoint point = {};
    if (record.size() < 16) return {NAN, NAN, 0};
    memcpy(&point.x, record.data() + 4, 4);
    memcpy(&point.y, record.data() + 8, 4);
    memcpy(&point.plane, record.data() + 12, 4);
    return point;
}

class ChCliFlowTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        if (HasFatalFailure()) return;
        DdiRecordInstall();
        DdiIdResetContexts();
        m_device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr); // the current device, for the agent view
        ASSERT_NE(m_device, nullptr);
    }
    void TearDown() override {
        if (m_context) {
            OnGameThread([] {
                AvShutdown();
                AgentClearAll(1);
                MapUnload();
                ModelShutdown();
            });
        } else {
            MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr); // the rows of a client that never started
        }
        GcTest::TearDown();
        if (m_device) HandleClose(m_device);
        DdiRecordUninstall();
    }

    // Logged in and connected to the game peer, the agent and character tables on the game channel before
    // the client starts (as the client's start registers them), the fixture map loaded, the agent world set
    // to it, the agent view started and the player's record filled.
    void Enter() {
        AgMsgRegister();
        CharMsgRegister();
        StartPeers();
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn());
        std::string error;
        ASSERT_TRUE(PackFixtureMap(m_archive, CH_FLOW_MAP_ID, &error)) << error;
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(CH_FLOW_MAP_ID, path);
        OnGameThread([&] {
            MapLoad(path, 0, nullptr, nullptr);
            MapGetRect(&m_rect);
            AgentSetWorldRect(m_rect);
            AvStartup();
            const uint32_t data[CHAR_DATA_WORDS] = {};
            CharCliPlayerSet(CH_FLOW_PLAYER, CH_FLOW_AGENT, data, u"Flow Walker");
        });
        g_gcRecords.clear();
        const uint8_t requestId[16] = {0x51};
        OnGameThread([&] {
            GcRequestGameServer(0x22, 1, 2, (uint32_t)-3, u"Second Hero", s_chFlowCharacterId, requestId, 9);
        });
        const std::string address = WaitRecord(29).data.substr(56, 24);
        OnGameThread([&] { GcConnectGameServer(11, 12, (const uint8_t*)address.data(), 13, 14, 15); });
        ASSERT_EQ(WaitRecord(30).Word(0), 0u);
        ASSERT_TRUE(PumpUntil([&] { return PeerGameConnected(m_game); }));
    }

    // One frame of the game: the request of the frame, the agent engine's step, the peer's steps due, and
    // the client's pass (its flush queue sends what was queued).
    void Frame(const std::function<void()>& request) {
        OnGameThread([&] {
            if (request) request();
            AgentUpdate(CH_FLOW_FRAME_MS);
        });
        m_ms += CH_FLOW_FRAME_MS;
        PeerGameScriptRun(m_game, CH_FLOW_START_MS + m_ms);
        Pump(1, CH_FLOW_FRAME_MS);
    }
    MapPoint Shown() {
        MapPoint at = {};
        OnGameThread([&] { AgentGetPosition(&at, CH_FLOW_AGENT); });
        return at;
    }
    // Waits until the peer decoded a message id more than before times; its last record.
    std::string Heard(uint32_t id, unsigned before) {
        const bool heard = PumpUntil(
            [&] {
                unsigned count = 0;
                for (uint32_t each : PeerGameReceived(m_game)) count += each == id;
                return count > before;
            },
            0);
        EXPECT_TRUE(heard) << "message " << id;
        return PeerGameLast(m_game, id);
    }
    unsigned Count(uint32_t id) {
        unsigned count = 0;
        for (uint32_t each : PeerGameReceived(m_game)) count += each == id;
        return count;
    }

    HGrDevice m_device = nullptr;
    MathRect m_rect = {};
    uint32_t m_ms = 0;
};

TEST_F(ChCliFlowTest, ThePlayersCharacterWalksByKeysAndByClickAndTheServerHearsWhereTheShownWorldHasIt) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_TRUE(
        PeerGameScriptStart(m_game,
                            PeerAgentControlScript(CH_FLOW_AGENT, CHAR_CLASS_PLAYER_BASE + CH_FLOW_PLAYER,
                                                   CH_FLOW_START_X, CH_FLOW_START_Y, CH_FLOW_SCRIPT_MS),
                            CH_FLOW_START_MS));
    PeerGameScriptRun(m_game, CH_FLOW_START_MS);
    ASSERT_TRUE(PumpUntil(
        [&] {
            bool controlled = false;
            OnGameThread([&] {
                const CharCliContext* context = CharCliGetContext();
                controlled =
                    context->playerControlledChar && context->playerControlledChar->m_agent == CH_FLOW_AGENT;
            });
            return controlled;
        },
        0))
        << "the peer's character handed to the client";
    OnGameThread([] {
        EXPECT_EQ(CharCliGetContext()->controlledPlayerId, CH_FLOW_PLAYER);
        EXPECT_EQ(AvGetFocusAgent(), CH_FLOW_AGENT);
    });

    // Keys: forward along +x, told once; the walk goes on frame after frame.
    const MapPoint start = Shown();
    for (uint32_t ms = 0; ms < CH_FLOW_KEYS_MS; ms += CH_FLOW_FRAME_MS) {
        const bool first = ms == 0;
        Frame([first] { CharCliMoveDirection({1, 0}, CH_FLOW_KEY_REACH, 1, 0, first); });
    }
    const ChFlowPoint walk = ChFlowDecode(Heard(CHAR_CLI_MOVE_DIRECTION, 0));
    EXPECT_NEAR(walk.x, start.x, 1.0f);
    EXPECT_NEAR(walk.y, start.y, 1.0f);
    const MapPoint walked = Shown();
    EXPECT_GT(walked.x - start.x, 200.0f) << "2 s at up to 200 units a second";
    EXPECT_NEAR(walked.y, start.y, 1.0f);
    OnGameThread([] { CharCliReportPosition(); });
    Pump(1, 0);
    const ChFlowPoint report = ChFlowDecode(Heard(CHAR_CLI_POSITION_REPORT, 0));
    EXPECT_NEAR(report.x, walked.x, 1.0f);
    EXPECT_NEAR(report.y, walked.y, 1.0f);
    EXPECT_EQ(report.plane, walked.plane);

    // A click halfway back and aside; the character walks there.
    const MapPoint click = {(start.x + walked.x) / 2, start.y + 60, walked.plane, 0};
    Frame([&] { CharCliMoveTo(click); });
    const ChFlowPoint clicked = ChFlowDecode(Heard(CHAR_CLI_MOVE_TO, 0));
    EXPECT_EQ(clicked.x, click.x);
    EXPECT_EQ(clicked.y, click.y);
    for (uint32_t ms = 0; ms < CH_FLOW_CLICK_MS; ms += CH_FLOW_FRAME_MS) Frame(nullptr);
    const MapPoint arrived = Shown();
    EXPECT_NEAR(arrived.x, clicked.x, 1.0f);
    EXPECT_NEAR(arrived.y, clicked.y, 1.0f);
    OnGameThread([] { CharCliReportPosition(); });
    Pump(1, 0);
    const ChFlowPoint second = ChFlowDecode(Heard(CHAR_CLI_POSITION_REPORT, 1));
    EXPECT_NEAR(second.x, arrived.x, 1.0f);
    EXPECT_NEAR(second.y, arrived.y, 1.0f);
    EXPECT_EQ(Count(CHAR_CLI_MOVE_DIRECTION), 1u);
    EXPECT_EQ(Count(CHAR_CLI_MOVE_TO), 1u);
    EXPECT_EQ(Count(CHAR_CLI_POSITION_REPORT), 2u);
}

} // namespace
