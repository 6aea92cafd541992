// GmViewCallsFlowTest.cpp: the game view's tables of outside calls reach the real modules, with the client on
// the game peer's fixture map: the hint's skill read from the controlled character's bar, the notices' mission
// type as the map windows show it, and the trade restart that ends the trade client's session.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Net/Peers/PeerSkillScript.h"
#include "Net/Peers/PeerTradeScript.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Trade/Cli/TradeCli.h"
#include "Vq/Ui/Game/GmNoticeLocal.h"
#include "Vq/Ui/Game/GmUiEntry.h"
#include "Vq/Ui/Game/GmViewUiMsgLocal.h"

namespace {

class GmViewCallsFlowTest : public GmFlowTest {};

TEST_F(GmViewCallsFlowTest, TheNoticesReadTheControlledCharactersBarAndTheMissionsShownType) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    // The server's bar for the controlled character: skills on hotkeys 0 and 2.
    ASSERT_TRUE(PeerGameScriptStart(m_game,
                                    {PeerSkillMapKindStep(MISSION_MAP_GAME, 0),
                                     PeerSkillBarStep(PEER_CHAR_AGENT, {2854, 0, 2855}, 0)},
                                    GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(StepUntilAnswered(
        [] {
            uint32_t skill = 0, copy = 0;
            CharCliSkillBarGetSkill(PEER_CHAR_AGENT, 2, &skill, &copy);
            return skill == 2855 && CharCliAgentGetControlled() == PEER_CHAR_AGENT;
        },
        [&] { Frame(); }));
    OnGameThread([] {
        const GmNoticeCalls calls = GmNoticeDefaultCalls();
        const struct {
            uint32_t slot, skill;
        } cases[] = {{0, 2854}, {1, 0}, {2, 2855}, {CHAR_SKILL_HOTKEYS - 1, 0}, {CHAR_SKILL_HOTKEYS, 0}};
        for (const auto& c : cases) EXPECT_EQ(calls.skillInSlot(c.slot), c.skill) << "slot " << c.slot;
        // The type the map windows show the mission being played under, not its type in the mission table.
        ASSERT_LT(MissionCliGetMission(), MISSIONS);
        EXPECT_EQ(calls.displayType(), GmMissionGetDisplayType(MissionCliGetMission()));
    });
}

TEST_F(GmViewCallsFlowTest, ATradeRestartEndsTheTradeClientsSession) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_TRUE(PeerTradeAnswer(m_game, PEER_TRADE_NO_REFUSAL));
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerTradeOpenScript(), GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(StepUntilAnswered([] { return (TradeCliGetFlags() & TRADE_FLAG_ACTIVE) != 0; }, [&] { Frame(); }));
    OnGameThread([] {
        GmUiMsgDefaultCalls().tradeReset();
        EXPECT_EQ(TradeCliGetFlags(), 0u);
    });
}

} // namespace
