// CompassCanvasFlowTest.cpp: the compass canvas against the game peer over loopback on the fixture map: a
// click on the disc pings red and sends one knot (message 43), which the peer relays as a ping that pings
// again; a drag's knots come back as another player's stroke, replayed knot by knot; the party flag goes to
// the server only on a game map, and the position it answers plants the flag's icon.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Frame/Frame.h"
#include "Net/Peers/PeerCompassRelay.h"
#include "Net/Peers/PeerSkillScript.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Game/Compass/CompassAIControl.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Ui/Game/Compass/CompassCanvas.h"

namespace {

CompassCanvas* s_compassFlowCanvas;

// The compass frame's share for the canvas: the broadcasts it follows go to the canvas.
int32_t CompassCanvasFlowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (s_compassFlowCanvas && hdr->msgId >= FRAME_MSG_EX) s_compassFlowCanvas->OnUiMsg(hdr->msgId, (const void*)msg, nullptr);
    return FrameCallBaseProc(hdr, msg, result);
}

class CompassCanvasFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        if (m_frame) {
            OnGameThread([&] {
                delete s_compassFlowCanvas;
                s_compassFlowCanvas = nullptr;
                FrameSystemShutdown();
            });
        }
        GmFlowTest::TearDown();
    }
    void MakeCanvas() {
        OnGameThread([&] {
            FrameSystemInit(m_device);
            m_frame = FrameCreate(0, 0, 14, CompassCanvasFlowProc, 0, nullptr);
            FrameSetRect(m_frame, {0, 0}, {200, 220});
            for (uint32_t id : {(uint32_t)CHAR_UI_MAP_DRAW, (uint32_t)CHAR_UI_MAP_PING, (uint32_t)CHAR_UI_MAP_POINT})
                FrameSubscribeMsg(m_frame, id);
            s_compassFlowCanvas = new CompassCanvas(m_frame, {0, 20, 200, 220}, nullptr);
        });
    }
    // A client frame with the canvas's per-frame work, north up around (0, 0).
    void CanvasFrame() {
        Frame();
        OnGameThread([] { s_compassFlowCanvas->BuildStrokes({0, 0}, {0, 1}); });
    }
    unsigned Pings() {
        unsigned count = 0;
        OnGameThread([&] { count = s_compassFlowCanvas->PingCount(); });
        return count;
    }

    uint32_t m_frame = 0;
};

TEST_F(CompassCanvasFlowTest, AClickPingsAndTheRelayedKnotPingsAgainAndADragComesBackAsAStroke) {
    Enter();
    MeetFoe();
    PeerCompassRelayStart(m_game);
    MakeCanvas();
    OnGameThread([] {
        s_compassFlowCanvas->BeginStroke({150, 120});
        s_compassFlowCanvas->OnMouseUp({150, 120});
    });
    EXPECT_EQ(Pings(), 1u) << "the click's own ping";
    // Canvas frames enough for the knot to leave (the canvas sends its knots every 250 ms), then a wait that
    // builds nothing: each canvas frame ages the pings by the fake clock, so a slow peer would outlast the
    // ping. Its passes are a frame long, so the send queue's flush gate opens.
    for (uint32_t ms = 0; ms <= COMPASS_KNOT_FLUSH_MS + 2 * GM_FLOW_FRAME_MS; ms += GM_FLOW_FRAME_MS)
        CanvasFrame();
    ASSERT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_COMPASS_DRAW) > 0; }, GM_FLOW_FRAME_MS));
    const std::string draw = PeerGameLast(m_game, CHAR_CLI_COMPASS_DRAW);
    ASSERT_EQ(draw.size(), 76u) << "the id, the stroke id, the count and sixteen knots";
    uint32_t count = 0;
    memcpy(&count, draw.data() + 8, 4);
    EXPECT_EQ(count, 1u);
    // Why no canvas frames while waiting: they would age the pings by the fake clock's pace, not the peer's.
    ASSERT_TRUE(PumpUntil([&] { return Pings() == 2; }, 0)) << "the relayed ping";
    OnGameThread([] { EXPECT_EQ(s_compassFlowCanvas->Ping(1).colour, PEER_COMPASS_PING_RED); });

    // A drag: its knots come back as the relay sender's stroke.
    OnGameThread([] { s_compassFlowCanvas->BeginStroke({100, 120}); });
    for (float x = 100; x < 160; x += 10) {
        Pump(1, 30); // past the 25 ms between points on the client's clock
        OnGameThread([x] { s_compassFlowCanvas->OnMouseMove({x, 120 + x / 10}); });
    }
    OnGameThread([] { s_compassFlowCanvas->OnMouseUp({160, 140}); });
    ASSERT_TRUE(PumpUntil(
        [&] {
            CanvasFrame();
            return Count(CHAR_CLI_COMPASS_DRAW) > 1;
        },
        0));
    ASSERT_TRUE(PumpUntil(
        [&] {
            bool echoed = false;
            OnGameThread([&] {
                for (uint32_t id = 0; id < 16 && !echoed; ++id) echoed = s_compassFlowCanvas->FindStroke(PEER_COMPASS_RELAY_SENDER, id);
            });
            return echoed;
        },
        0))
        << "the relayed stroke";
}

TEST_F(CompassCanvasFlowTest, ThePartyFlagGoesOutOnlyOnAGameMapAndComesBackAsItsIcon) {
    Enter();
    MeetFoe();
    PeerCompassRelayStart(m_game);
    MakeCanvas();
    // In the outpost the request stays home: a click's knot sent after it arrives alone.
    OnGameThread([] {
        CompassPlantFlag(0, {500, 600, 0, 0});
        s_compassFlowCanvas->BeginStroke({150, 120});
        s_compassFlowCanvas->OnMouseUp({150, 120});
    });
    ASSERT_TRUE(PumpUntil(
        [&] {
            CanvasFrame();
            return Count(CHAR_CLI_COMPASS_DRAW) > 0;
        },
        0));
    EXPECT_EQ(Count(CHAR_CLI_AI_FLAG_ALL), 0u);

    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerSkillMapKindStep(MISSION_MAP_GAME, 0)}, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(PumpUntil(
        [&] {
            CanvasFrame();
            uint32_t kind = 0;
            OnGameThread([&] { kind = MissionCliGetMap(); });
            return kind == MISSION_MAP_GAME;
        },
        0));
    OnGameThread([] { CompassPlantFlag(0, {500, 600, 0, 0}); });
    // Why passes of a frame's length: the send queue flushes only once a frame's time went by since its last
    // flush, which can be the very pass the wait above ended on (the flag icon does not age meanwhile).
    ASSERT_TRUE(PumpUntil(
        [&] {
            bool planted = false;
            OnGameThread([&] {
                const CompassFlagIcon& icon = s_compassFlowCanvas->FlagIcon(0);
                planted = icon.planted && icon.x == 500;
            });
            return planted;
        },
        GM_FLOW_FRAME_MS))
        << "the server's answer";
    EXPECT_EQ(Count(CHAR_CLI_AI_FLAG_ALL), 1u);
    OnGameThread([] {
        EXPECT_EQ(s_compassFlowCanvas->FlagIcon(0).x, 500);
        EXPECT_EQ(s_compassFlowCanvas->FlagIcon(0).y, 600);
    });
}

} // namespace
