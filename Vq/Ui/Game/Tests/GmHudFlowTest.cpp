// GmHudFlowTest.cpp: the HUD's own bars and the target frame against the game peer over loopback on the
// fixture map: the bars show the health and energy the server sends for the player, move when the server
// changes them, and the target frame shows the hostile creature the player selected, with its name and the
// health the server gives it; the server's outpost party of two makes the start menu's party search available.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmAgentStatus.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmStartMenuBase.h"

#include <string>

namespace {

class GmHudFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        if (m_frames) OnGameThread([] { FrameSystemShutdown(); });
        GmFlowTest::TearDown();
    }
    // The player's two bars and the target frame, made as the HUD makes them, on a root of the view's size.
    void MakeHud() {
        OnGameThread([&] {
            FrameSystemInit(m_device);
            m_frames = true;
            m_root = FrameCreate(0, 0, 6, nullptr, 0, nullptr);
            FrameSetRect(m_root, {0, 0}, {1024, 768});
            const uint32_t own = AGENT_STATUS_STYLE_OWN_BARS | AGENT_STATUS_STYLE_SLIM;
            m_energy = FrameCreate(m_root, own | AGENT_STATUS_STYLE_SHOW_ENERGY, GM_HUD_STAT_ENERGY,
                                   GmAgentStatusProc, PEER_CHAR_AGENT, nullptr);
            m_health = FrameCreate(m_root, own | AGENT_STATUS_STYLE_SHOW_HEALTH, GM_HUD_STAT_HEALTH,
                                   GmAgentStatusProc, PEER_CHAR_AGENT, nullptr);
            m_target = FrameCreate(m_root, 0, GM_HUD_TARGET, GmAgentSelectionProc, 0, nullptr);
        });
    }
    // The peer sets agent's health and energy; the client runs frames, each with the toolkit's time step,
    // until its agent view holds the new values.
    void SetStats(uint32_t agent, float health, float energy) {
        ASSERT_TRUE(PeerGameScriptStart(m_game, PeerCharStatsScript(agent, health, energy), GM_FLOW_START_MS + m_ms));
        ASSERT_TRUE(PumpUntil(
            [&] {
                Frame();
                bool arrived = false;
                OnGameThread([&] {
                    FrameMsgTimeStep step = {GM_FLOW_FRAME_MS / 1000.0f, GM_FLOW_FRAME_MS / 1000.0f};
                    FrameMsgBroadcast(FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr);
                    AvStatRecord h, e;
                    AvGetHealth(agent, &h);
                    AvGetEnergy(agent, &e);
                    arrived = h.fraction == health && e.fraction == energy;
                });
                return arrived;
            },
            0))
            << "the stats of agent " << agent;
    }
    uint32_t Bar(uint32_t status, uint32_t child) {
        uint32_t value = 0;
        OnGameThread([&] { value = CtlProgressGetCurrent(FrameGetChild(status, child)); });
        return value;
    }

    bool m_frames = false;
    uint32_t m_root = 0, m_energy = 0, m_health = 0, m_target = 0;
};

TEST_F(GmHudFlowTest, BarsFollowTheServersValuesAndTheTargetFrameShowsTheSelectedFoe) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_NO_FATAL_FAILURE(MakeHud());

    // The bars show what the server sets and move with each change it sends (scale 2048).
    struct Case {
        float health, energy;
        uint32_t healthBar, energyBar;
    };
    for (const Case& c : {Case{0.75f, 0.5f, 1536, 1024}, Case{0.25f, 0.125f, 512, 256}}) {
        ASSERT_NO_FATAL_FAILURE(SetStats(PEER_CHAR_AGENT, c.health, c.energy));
        EXPECT_EQ(Bar(m_health, AGENT_STATUS_CHILD_HEALTH), c.healthBar) << c.health;
        EXPECT_EQ(Bar(m_energy, AGENT_STATUS_CHILD_ENERGY), c.energyBar) << c.energy;
    }

    // No manual target: the target frame stays hidden. Selecting the foe shows it with the foe's name plate
    // and the health the server gives the foe, which follows the server too.
    bool shown = true;
    OnGameThread([&] { shown = FrameIsShown(FrameGetChild(m_target, AGENT_SELECTION_CHILD_STATUS)); });
    EXPECT_FALSE(shown);
    OnGameThread([] { AvSelectSetManual(PEER_CHAR_FOE); });
    ASSERT_NO_FATAL_FAILURE(SetStats(PEER_CHAR_FOE, 0.5f, 0.5f));
    uint32_t status = 0;
    std::u16string plate, foeName;
    OnGameThread([&] {
        status = FrameGetChild(m_target, AGENT_SELECTION_CHILD_STATUS);
        shown = FrameIsShown(status);
        const uint32_t name = FrameGetChild(FrameGetChild(status, AGENT_STATUS_CHILD_NAME), AGENT_NAME_CHILD_NAME);
        TArray<wchar> coded;
        if (name) FrameSendMsg(name, CTLTEXTML_MSG_GET_CODED_TEXT, 0, &coded);
        if (coded.Count()) plate = (const char16_t*)coded.Ptr();
        if (const wchar* text = CharCliAgentGetName(PEER_CHAR_FOE)) foeName = (const char16_t*)text;
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(plate, foeName) << "the target's name plate names the foe";
    EXPECT_NE(foeName.find(u"Grimtooth"), std::u16string::npos) << "the name the server gave the foe";
    EXPECT_EQ(Bar(status, AGENT_STATUS_CHILD_HEALTH), 1024u);
    EXPECT_EQ(Bar(m_health, AGENT_STATUS_CHILD_HEALTH), 512u) << "the player's own bar is not the target's";
}

TEST_F(GmHudFlowTest, ThePeersOutpostPartyOfTwoMakesThePartySearchAvailable) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    uint32_t available = 1;
    OnGameThread([&] { available = GmStartMenuItemIsAvailable(14); });
    EXPECT_EQ(available, 0u) << "no party yet";
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerCharPartyScript(), GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(PumpUntil(
        [&] {
            Frame();
            uint32_t party = 0;
            OnGameThread([&] { party = PartyCliGetOwnPartyId(); });
            return party != 0;
        },
        0))
        << "the own party";
    bool player = false, partner = false;
    OnGameThread([&] {
        EXPECT_EQ(MissionCliGetMap(), (uint32_t)MISSION_MAP_OUTPOST);
        const uint32_t party = PartyCliGetOwnPartyId();
        EXPECT_EQ(party, PEER_CHAR_PARTY);
        player = PartyCliFindPlayer(party, PEER_CHAR_PLAYER, nullptr);
        partner = PartyCliFindPlayer(party, PEER_CHAR_PARTNER, nullptr);
        available = GmStartMenuItemIsAvailable(14);
    });
    EXPECT_TRUE(player);
    EXPECT_TRUE(partner);
    EXPECT_EQ(available, 1u) << "the party search, in a party";
}

} // namespace
