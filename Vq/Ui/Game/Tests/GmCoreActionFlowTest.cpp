// GmCoreActionFlowTest.cpp: the core actions against the game peer over loopback on the fixture map: the
// client enters as the demo character, the peer's map entry brings in the hostile creature, and the actions
// chosen on it reach the game server through the character module as the messages the server hears: the
// interaction 51, the party call 35 and world action 2's 57; of the company the peer then places, the ally
// is talked to by default and is named as its own class, and the gadget, which the agent filters find, gets
// its default action, 81; an action on a creature that has gone sends nothing. The player's inventory has not
// come yet: the player counts as unarmed. Using the lever, as the run's game server answers it, plays its
// cut-scene, in which the player's character is made to play the cut-scene animation.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Net/Peers/PeerCinematic.h"
#include "Net/Peers/PeerCompanyScript.h"
#include "Vq/AgentView/AvAgent.h"
#include "Vq/Cinematic/Cli/CiCliLocal.h"
#include "Vq/Cinematic/Cli/CinematicCli.h"
#include "Vq/Ui/Game/GmCoreAction.h"

namespace {

class GmCoreActionFlowTest : public GmFlowTest {
protected:
    // The company's views, once the peer played its company.
    void MeetCompany() {
        ASSERT_TRUE(PeerGameScriptStart(m_game, PeerCompanyScript(), GM_FLOW_START_MS + m_ms));
        ASSERT_TRUE(PumpUntil(
            [&] {
                bool ready = false;
                OnGameThread([&] {
                    ready = AvValidate(PEER_COMPANY_GADGET) && AvValidate(PEER_COMPANY_ALLY) &&
                            AvValidate(PEER_COMPANY_TRAINER) && AvValidate(PEER_COMPANY_REGISTRAR);
                });
                if (!ready) Frame();
                return ready;
            },
            0))
            << "the company's views";
    }
};

// The animations the cut-scene asked of the character views: agent, animation, loop.
std::vector<std::vector<uint32_t>> s_gmCoreAnimations;

TEST_F(GmCoreActionFlowTest, ActionsOnTheHostileCreatureAndAGadgetReachTheGameServer) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MeetFoe());

    OnGameThread([] {
        EXPECT_EQ(GmCoreActionGetDefault(PEER_CHAR_FOE), (uint32_t)WORLD_ACTION_INTERACT) << "unarmed";
        GmCoreActionRunWorld(WORLD_ACTION_INTERACT, PEER_CHAR_FOE, 0);
    });
    EXPECT_EQ(Heard(CHAR_CLI_TARGET_INTERACT), std::vector<uint32_t>{PEER_CHAR_FOE});
    OnGameThread([] { GmCoreActionRunOn(CORE_ACTION_CALL_TARGET, PEER_CHAR_FOE); });
    EXPECT_EQ(Heard(CHAR_CLI_TEAM_CALL), (std::vector<uint32_t>{10, PEER_CHAR_FOE}));
    OnGameThread([] { GmCoreActionRunWorld(2, PEER_CHAR_FOE, 1); });
    EXPECT_EQ(Heard(CHAR_CLI_TARGET_ACTION_2), (std::vector<uint32_t>{PEER_CHAR_FOE, 0}));

    // The company the peer places beside the player: an ally, whose default is to talk (51), and a gadget,
    // whose default is 5, which the server hears as 81.
    ASSERT_NO_FATAL_FAILURE(MeetCompany());
    OnGameThread([] {
        EXPECT_EQ(AvGetAllegiance(PEER_COMPANY_ALLY), (uint32_t)CHAR_ALLEGIANCE_NPC) << "a friend, not a foe";
        EXPECT_EQ(GmCoreActionGetDefault(PEER_COMPANY_ALLY), (uint32_t)WORLD_ACTION_INTERACT);
        // Its own class, not the foe's: its name over it and in the target frame is its own.
        const wchar* name = CharCliAgentGetName(PEER_COMPANY_ALLY);
        ASSERT_TRUE(name);
        EXPECT_NE(StrStr(name, PEER_COMPANY_ALLY_NAME), nullptr);
        EXPECT_EQ(StrStr(name, u"Orc"), nullptr);
        // The outpost's trainer and registrar: friends to talk to, each under the name the server gave it.
        for (const auto& [agent, own] : {std::pair{PEER_COMPANY_TRAINER, u"Skill Trainer"},
                                         std::pair{PEER_COMPANY_REGISTRAR, u"Guild Registrar"}}) {
            EXPECT_EQ(AvGetAllegiance(agent), (uint32_t)CHAR_ALLEGIANCE_NPC) << agent;
            EXPECT_EQ(GmCoreActionGetDefault(agent), (uint32_t)WORLD_ACTION_INTERACT) << agent;
            const wchar* named = CharCliAgentGetName(agent);
            EXPECT_TRUE(named && StrStr(named, own)) << agent;
        }
        // The lever's kind is one the agent filters find: targeting and the names key reach it.
        EXPECT_TRUE(AvAgentMatches(PEER_COMPANY_GADGET, AV_VIEW_GADGET));
        const uint32_t action = GmCoreActionGetDefault(PEER_COMPANY_GADGET);
        EXPECT_EQ(action, 5u);
        GmCoreActionRunWorld(action, PEER_COMPANY_GADGET, 0);
    });
    EXPECT_EQ(Heard(CHAR_CLI_TARGET_ACTION_5), (std::vector<uint32_t>{PEER_COMPANY_GADGET, 0}));

    // The creature goes: choosing an action on it sends nothing.
    OnGameThread([] {
        AvCharRemove(PEER_CHAR_FOE);
        GmCoreActionRunOn(CORE_ACTION_WORLD_FIRST + 1, PEER_CHAR_FOE);
    });
    for (unsigned i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(Count(CHAR_CLI_TARGET_INTERACT), 1u);
}

// The lever used as the player uses it, answered as the run's game server answers it: its cut-scene begins,
// and as the game camera runs its clock the player's character is asked twice to play the cut-scene animation
// once; the scene then ends by itself at its last event, the server having asked for the end at once.
TEST_F(GmCoreActionFlowTest, UsingTheLeverPlaysItsCutSceneInWhichThePlayersCharacterTakesItsAnimation) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_NO_FATAL_FAILURE(MeetCompany());
    PeerCinematicLeverInstall(m_game, PEER_CHAR_AGENT, MDL_CHAR_SEQ_CINEMATIC);
    OnGameThread([] {
        s_gmCoreAnimations.clear();
        g_cinematicCliCalls.avCharPlayAnimation = [](uint32_t agent, uint32_t animation, uint32_t loop,
                                                     uint32_t offset) {
            s_gmCoreAnimations.push_back({agent, animation, loop});
            CINEMATIC_CLI_CALLS_REAL.avCharPlayAnimation(agent, animation, loop, offset);
        };
        GmCoreActionRunWorld(GmCoreActionGetDefault(PEER_COMPANY_GADGET), PEER_COMPANY_GADGET, 0);
    });
    ASSERT_TRUE(PumpUntil([&] {
        bool ending = false;
        OnGameThread([&] {
            const CinematicCliContext* context = CinematicCliGetContext();
            ending = CinematicCliIsPlaying() && (context->script->Flags() & CINE_SCRIPT_END_REQUESTED);
        });
        return ending;
    })) << "the lever's cut-scene plays, its end asked for";

    constexpr float FRAME_SECONDS = 0.1f;
    unsigned frames = 0;
    bool finished = false;
    OnGameThread([&] {
        while (!finished && frames < 100) {
            float position[3], lookAt[3], fov = 0;
            uint32_t flags = 0;
            CinematicCliUpdateCamera(FRAME_SECONDS, position, lookAt, &fov, &flags);
            ++frames;
            finished = (flags & CINEMATIC_CAMERA_FINISHED) != 0;
        }
        g_cinematicCliCalls = CINEMATIC_CLI_CALLS_REAL;
    });
    EXPECT_TRUE(finished);
    EXPECT_NEAR(frames * FRAME_SECONDS, PEER_CINEMATIC_LEVER_END_MS / 1000.0f, 1.5f * FRAME_SECONDS);
    const std::vector<uint32_t> once = {PEER_CHAR_AGENT, MDL_CHAR_SEQ_CINEMATIC, 0};
    EXPECT_EQ(s_gmCoreAnimations, (std::vector<std::vector<uint32_t>>{once, once}));
    OnGameThread([] { EXPECT_EQ(CinematicCliIsPlaying(), 0u); });
}

} // namespace
