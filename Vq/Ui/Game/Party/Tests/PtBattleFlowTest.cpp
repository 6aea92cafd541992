// PtBattleFlowTest.cpp: the battle guide in the game view against the game peer over loopback: the client
// leads a party of its own, the peer offers battles of five kinds (the party entered, 436, 437, 435) and
// the guide lists them in kind order; a tournament's battle asks for confirmation and the question goes when
// the peer withdraws the tournament's battles (439); a named battle is joined by its typed name and Enter,
// which reaches the peer as 164 byte for byte and closes the guide without 153; the guide opened again has
// the named battle chosen and the name typed again, and closed sends 153, which the peer answers by ending
// the entry (442), emptying the client's battles.
#include "Vq/Ui/Game/Tests/GmFlowView.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Net/Peers/PeerBattle.h"
#include "Net/Peers/PeerTourn.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Mission/Cli/MissionCliTourn.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Party/Cli/PartyCliMsg.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/Party/PtBattleGuide.h"

#include <string>
#include <vector>

// The party module's tournament lookup seam, as PartyCliLocal.h declares it (whose party search record the
// game view's headers hide behind the window procedure of that name).
using FPartyTournLookup = bool (*)(uint32_t tournamentId, bool* flag);
void PartyCliSetTournLookup(FPartyTournLookup lookup);

namespace {

constexpr unsigned PT_BATTLE_FLOW_DIALOG = 27; // "PartyBattle"
constexpr uint32_t PT_BATTLE_FLOW_PLAYER = 2, PT_BATTLE_FLOW_PARTY = 1;
constexpr uint32_t PT_BATTLE_FLOW_TOURNAMENT = 6;
constexpr uint32_t PT_BATTLE_FLOW_MISSION = 148; // an outpost of the fixture's tables

class PtBattleFlowTest : public GmFlowViewTest {
protected:
    // The party module lists a tournament's battles by the mission module's tournament and its flag, which
    // no message of this run brings: tournament 5 is known and unflagged (type 6 lists), 6 flagged (type 7).
    void SetUp() override {
        GmFlowViewTest::SetUp();
        PartyCliSetTournLookup([](uint32_t id, bool* flag) {
            *flag = id == PT_BATTLE_FLOW_TOURNAMENT;
            return id == 5 || id == PT_BATTLE_FLOW_TOURNAMENT;
        });
    }
    void TearDown() override {
        PartyCliSetTournLookup(nullptr);
        GmFlowViewTest::TearDown();
    }
    uint32_t Guide() { return FrameGetChild(m_view, GM_DIALOG_CHILD_FIRST + PT_BATTLE_FLOW_DIALOG); }
    uint32_t GuideChild(uint32_t code) { return Guide() ? FrameGetChild(Guide(), code) : 0; }
    uint32_t List() { return CtlViewGetPage(GuideChild(PT_BATTLE_CHILD_LIST)); }
    // The listed battle ids in list order (the game thread).
    std::string Entries() {
        std::string out;
        uint32_t item = 0, code = 0;
        for (CtlFrameListGetRelatedItem(List(), CTL_FRAMELIST_REL_FIRST, 0, &item, &code); item;
             CtlFrameListGetRelatedItem(List(), CTL_FRAMELIST_REL_NEXT, code, &item, &code))
            out += (out.empty() ? "" : " ") + std::to_string(code);
        return out;
    }
    static unsigned Battles() {
        unsigned cursor = 0, count = 0;
        while (PartyCliNextBattle(&cursor)) ++count;
        return count;
    }
    void OpenGuide() {
        OnGameThread([&] { GmViewDialogShow(m_view, PT_BATTLE_FLOW_DIALOG, true, 0); });
        ASSERT_TRUE(StepUntil([&] { return Guide() != 0; })) << "the guide";
    }
};

TEST_F(PtBattleFlowTest, TheGuideListsJoinsAndLeavesThePeersBattles) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MakeView());
    // The client's player in an outpost first, as a game server tells it before any party message.
    const PeerGameStep mapInfo = PeerCharRecord(MISSION_SRV_MAP_INFO)
                                     .Word(PT_BATTLE_FLOW_PLAYER)
                                     .Word(PT_BATTLE_FLOW_MISSION)
                                     .Word(MISSION_MAP_OUTPOST)
                                     .Word(1)
                                     .Word(0)
                                     .Word(0)
                                     .Step(0);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {mapInfo}, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(StepUntilAnswered([] { return MissionCliGetPlayerId() == PT_BATTLE_FLOW_PLAYER; }))
        << "the map";
    ASSERT_TRUE(PeerGameSetPartyPlayer(m_game, u"Second Hero", PT_BATTLE_FLOW_PLAYER));
    ASSERT_TRUE(StepUntilAnswered([] { return PartyCliGetOwnPartyId() == PT_BATTLE_FLOW_PARTY; }))
        << "the own party";

    // The guide finds a tournament of the peer's table by its id, with its ticket.
    PeerTournRecord tournament = {};
    tournament.id = PT_BATTLE_FLOW_TOURNAMENT, tournament.type = 1, tournament.nameText = 59795;
    tournament.n1 = 4, tournament.periodKind = 2, tournament.n2 = 8, tournament.instances = 1;
    tournament.ticketType = 3;
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerTournTable({tournament}), GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(StepUntilAnswered([] { return MissionCliTournGetCount() == 1; })) << "the tournament table";
    OnGameThread([] {
        PtBattleTournament read = {};
        ASSERT_TRUE(PtBattleGuideDefaultCalls().tournament(PT_BATTLE_FLOW_TOURNAMENT, &read));
        EXPECT_EQ(read.nameText, 59795u);
        EXPECT_EQ(read.ticket, 3u);
    });

    // Types 4, 3, 0, 6 and 7 (battles 1 to 5): the guide lists 6, 7, 0, 3, 4.
    const std::vector<PeerBattleOffer> offer = {{1, 4, u"Ridge", 0, 3, 0},
                                                {2, 3, u"", 0, 0, 0},
                                                {3, 0, u"", 0, 0, 0},
                                                {4, 6, u"", 0, 0, 5},
                                                {5, 7, u"", 0, 0, PT_BATTLE_FLOW_TOURNAMENT}};
    ASSERT_TRUE(PeerGameOfferBattles(m_game, offer));
    ASSERT_TRUE(StepUntilAnswered([] { return Battles() == 5; })) << "the offered battles";
    ASSERT_NO_FATAL_FAILURE(OpenGuide());
    OnGameThread([&] { EXPECT_EQ(Entries(), "4 5 3 2 1"); });

    // The tournament's battle asks first; the peer withdraws the tournament's battles and the question goes.
    OnGameThread([&] {
        CtlFrameListSelectItem(List(), 5);
        CtlBtnClick(GuideChild(PT_BATTLE_CHILD_MAIN));
    });
    Step();
    OnGameThread([&] { EXPECT_NE(GuideChild(PT_BATTLE_CHILD_CONFIRM), 0u); });
    ASSERT_TRUE(PeerGameWithdrawBattles(m_game, PT_BATTLE_FLOW_TOURNAMENT));
    ASSERT_TRUE(StepUntilAnswered([&] { return GuideChild(PT_BATTLE_CHILD_CONFIRM) == 0; }))
        << "the question goes";
    OnGameThread([&] { EXPECT_EQ(Entries(), "4 3 2 1"); });
    EXPECT_EQ(Count(PARTY_CLI_JOIN_BATTLE), 0u);

    // The named battle: its button waits for a name; Enter joins with it.
    OnGameThread([&] {
        CtlFrameListSelectItem(List(), 2);
        EXPECT_FALSE(FrameIsEnabled(GuideChild(PT_BATTLE_CHILD_MAIN)));
        const uint32_t edit = GuideChild(PT_BATTLE_CHILD_NAME);
        CtlEditSetText(edit, u"Crew");
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        EXPECT_TRUE(FrameIsEnabled(GuideChild(PT_BATTLE_CHILD_MAIN)));
        FrameNotify(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    });
    ASSERT_TRUE(StepUntilAnswered([&] { return Count(PARTY_CLI_JOIN_BATTLE) > 0; })) << "164";
    // {164, battle 2, "Crew" in the text's 64 characters}
    std::string golden("\xA4\0\0\0\x02\0\0\0C\0r\0e\0w\0", 16);
    golden.resize(8 + 2 * 64, '\0');
    EXPECT_EQ(PeerGameLast(m_game, PARTY_CLI_JOIN_BATTLE), golden);
    OnGameThread([&] { EXPECT_EQ(Guide(), 0u); });
    // The peer has the party wait for its battle (473), which ends the request.
    ASSERT_TRUE(StepUntilAnswered([] { return PartyCliHasEntryState(); })) << "473";
    EXPECT_EQ(Count(PARTY_CLI_LEAVE_ENTRY), 0u);

    // Opened again: the named battle chosen and its name typed before; closed: 153, answered by the end of
    // the entry.
    ASSERT_NO_FATAL_FAILURE(OpenGuide());
    OnGameThread([&] {
        uint32_t selected = 0;
        CtlFrameListGetSelection(List(), &selected);
        EXPECT_EQ(selected, 2u);
        wchar name[40] = {};
        CtlEditGetText(GuideChild(PT_BATTLE_CHILD_NAME), 40, name);
        EXPECT_EQ(std::u16string(name), u"Crew");
    });
    OnGameThread([&] { FrameClose(Guide()); });
    ASSERT_TRUE(StepUntilAnswered([&] { return Count(PARTY_CLI_LEAVE_ENTRY) > 0; })) << "153";
    EXPECT_EQ(PeerGameLast(m_game, PARTY_CLI_LEAVE_ENTRY), std::string("\x99\0\0\0", 4));
    ASSERT_TRUE(StepUntilAnswered([] { return Battles() == 0 && !PartyCliTestFlag40(); }));
    OnGameThread([&] { EXPECT_EQ(Guide(), 0u); });
}

// A server that names the party before the map: the game view's party windows read no mission rules until
// the map information comes.
TEST_F(PtBattleFlowTest, APartyNamedBeforeTheMapWaitsForTheMapsRules) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MakeView());
    ASSERT_TRUE(PeerGameSetPartyPlayer(m_game, u"Second Hero", PT_BATTLE_FLOW_PLAYER));
    ASSERT_TRUE(StepUntilAnswered([] { return PartyCliGetOwnPartyId() == PT_BATTLE_FLOW_PARTY; }))
        << "the own party";
    ASSERT_NO_FATAL_FAILURE(TellMap(PT_BATTLE_FLOW_PLAYER, PT_BATTLE_FLOW_MISSION, MISSION_MAP_OUTPOST));
    ASSERT_TRUE(StepUntil([] { return MissionCliGetMap() == MISSION_MAP_OUTPOST; }));
}

} // namespace
