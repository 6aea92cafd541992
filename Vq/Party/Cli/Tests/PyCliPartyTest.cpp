// PyCliPartyTest.cpp: the party records as the windows read them: the roster's order and its lookups, the
// own party under index 0 and its id, a rebuilt party keeping what the build does not carry, minions and the
// recent-player list, the battle guide's walk, and the reset.
#include "Vq/Party/Cli/Tests/PartyCliTestContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class PyCliPartyTest : public PartyCliTestContext {
protected:
    // Party 9: players [P1, P2]; owned A1 of P2, A2 of P1, A3 of P9; NPC member N1; minion M1.
    void BuildMixed() {
        Receive(MsgTestWire(PARTY_SRV_BUILD_BEGIN).U16(9));
        Receive(MsgTestWire(PARTY_SRV_PLAYER_ADD).U16(9).U16(P1).U8(0));
        Receive(MsgTestWire(PARTY_SRV_PLAYER_ADD).U16(9).U16(P2).U8(0));
        Receive(MsgTestWire(PARTY_SRV_OWNED_ADD).U16(9).U16(P2).U16(A1).U8(1).U8(0));
        Receive(MsgTestWire(PARTY_SRV_OWNED_ADD).U16(9).U16(P1).U16(A2).U8(2).U8(0));
        Receive(MsgTestWire(PARTY_SRV_OWNED_ADD).U16(9).U16(P9).U16(A3).U8(3).U8(0));
        Receive(MsgTestWire(PARTY_SRV_NPC_ADD).U16(9).U16(N1).Text(u"Npc").U8(1).U8(2));
        Receive(MsgTestWire(PARTY_SRV_BUILD_END).U16(9));
        PartyCliAddMinion(9, M1);
    }
    static constexpr uint32_t P1 = 300, P2 = 200, P9 = 900, A1 = 11, A2 = 12, A3 = 13, N1 = 5, M1 = 40;
};

TEST_F(PyCliPartyTest, RosterOrdersPlayersWithTheirOwnedMembersThenNpcsThenMinions) {
    BuildMixed();
    struct Row {
        uint32_t kind, id;
    };
    const Row expected[] = {{0, P1}, {1, A2}, {0, P2}, {1, A1}, {1, N1}, {1, M1}};
    ASSERT_EQ(PartyCliGetMemberCount(9), 6u);
    for (unsigned slot = 0; slot < 6; ++slot) {
        SCOPED_TRACE(slot);
        const PartyMember* member = PartyCliGetMember(9, slot);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->slot, slot);
        EXPECT_EQ(member->kind, expected[slot].kind);
        EXPECT_EQ(member->id, expected[slot].id);
        // Every row is found again by its key, through the index of its kind.
        const PartyMember* found = member->kind ? PartyCliFindMemberByAgent(9, member->id)
                                                : PartyCliFindMemberByPlayer(9, member->id);
        EXPECT_EQ(found, member);
    }
    EXPECT_EQ(PartyCliGetMember(9, 6), nullptr);
    // A3's owner is not a player of the party: counted, but not in the roster.
    EXPECT_EQ(PartyCliGetOwnedMemberCount(9), 3u);
    EXPECT_EQ(PartyCliFindMemberByAgent(9, A3), nullptr);
    uint32_t owner;
    EXPECT_TRUE(PartyCliFindOwnedMember(9, A3, &owner));
    EXPECT_EQ(owner, P9);
    // Keys that are absent, between and beyond the present ones.
    for (uint32_t absent : {0u, 6u, 39u, 41u, 0xFFFFu})
        EXPECT_EQ(PartyCliFindMemberByAgent(9, absent), nullptr);
    EXPECT_EQ(PartyCliFindMemberByPlayer(9, 250), nullptr);
    EXPECT_EQ(PartyCliFindMemberByPlayer(9, A2), nullptr); // an agent id is not a player id
}

TEST_F(PyCliPartyTest, RosterFollowsEveryListChange) {
    BuildMixed();
    ASSERT_EQ(PartyCliGetMemberCount(9), 6u);
    Receive(MsgTestWire(PARTY_SRV_PLAYER_REMOVE).U16(9).U16(P1));
    // P1 and the hero he owns leave the roster; A2 stays counted.
    ASSERT_EQ(PartyCliGetMemberCount(9), 4u);
    EXPECT_EQ(PartyCliGetMember(9, 0)->id, P2);
    EXPECT_EQ(PartyCliFindMemberByAgent(9, A2), nullptr);
    EXPECT_EQ(PartyCliFindMemberByAgent(9, M1)->slot, 3u);
    PartyCliRemoveMinion(9, M1);
    EXPECT_EQ(PartyCliGetMemberCount(9), 3u);
    EXPECT_EQ(PartyCliFindMemberByAgent(9, M1), nullptr);
    Receive(MsgTestWire(PARTY_SRV_NPCS_CLEAR).U16(9));
    EXPECT_EQ(PartyCliGetMemberCount(9), 2u);
}

TEST_F(PyCliPartyTest, OwnPartyIsIndexZeroAndItsIdAndIsReportedAsZero) {
    BuildParty(4, {P1});
    BuildParty(5, {P2});
    Receive(MsgTestWire(PARTY_SRV_OWN).U16(5).U8(0));
    EXPECT_EQ(PartyCliGetOwnPartyId(), 5u);
    EXPECT_EQ(PartyCliGetPlayer(0, 0), PartyCliGetPlayer(5, 0));
    EXPECT_EQ(PartyCliGetPlayer(0, 0)->playerId, P2);
    EXPECT_EQ(PartyCliGetPlayer(4, 0)->playerId, P1);
    ClearMessages();
    Receive(MsgTestWire(PARTY_SRV_EXTRA_COUNT).U16(5).U8(3));
    Receive(MsgTestWire(PARTY_SRV_EXTRA_COUNT).U16(4).U8(2));
    const auto counts = Messages(UI_MSG_PARTY_EXTRA_COUNT);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].words[0], 0u); // the own party
    EXPECT_EQ(counts[1].words[0], 4u);
    EXPECT_EQ(PartyCliGetExtraMemberCount(0), 3u);
    // Ids that name no party.
    for (uint32_t missing : {1u, 6u, 70000u}) {
        EXPECT_EQ(PartyCliGetPlayerCount(missing), 0u);
        EXPECT_EQ(PartyCliGetPlayer(missing, 0), nullptr);
        EXPECT_EQ(PartyCliGetMember(missing, 0), nullptr);
        EXPECT_TRUE(PartyCliTestPlayerOption(missing, P1));
    }
}

TEST_F(PyCliPartyTest, ObservedPartiesAreThePartiesBesideTheOwnOne) {
    EXPECT_FALSE(PartyCliHasObservedParties());
    BuildParty(5, {P2});
    Receive(MsgTestWire(PARTY_SRV_OWN).U16(5).U8(0));
    EXPECT_FALSE(PartyCliHasObservedParties()); // the own party alone
    BuildParty(4, {P1});
    EXPECT_TRUE(PartyCliHasObservedParties());
}

TEST_F(PyCliPartyTest, RebuiltPartyKeepsMinionsAndExtraCountAndIsReadAfresh) {
    BuildMixed();
    Receive(MsgTestWire(PARTY_SRV_EXTRA_COUNT).U16(9).U8(2));
    ASSERT_EQ(PartyCliGetMemberCount(9), 6u);
    const PartyPlayer* before = PartyCliGetPlayer(9, 0);
    ClearMessages();
    Receive(MsgTestWire(PARTY_SRV_BUILD_BEGIN).U16(9));
    Receive(MsgTestWire(PARTY_SRV_PLAYER_ADD).U16(9).U16(P9).U8(7));
    Receive(MsgTestWire(PARTY_SRV_NPC_ADD).U16(9).U16(N1 + 1).Text(u"Other").U8(0).U8(0));
    // While building, the stored record is untouched and nothing is posted.
    EXPECT_EQ(PartyCliGetPlayerCount(9), 2u);
    EXPECT_TRUE(MessageIds().empty());
    Receive(MsgTestWire(PARTY_SRV_BUILD_END).U16(9));
    EXPECT_EQ(PartyCliGetPlayer(9, 0), before); // the same record, refilled
    EXPECT_EQ(PartyCliGetPlayerCount(9), 1u);
    EXPECT_EQ(PartyCliGetPlayer(9, 0)->flags, 3u); // flags & 3
    EXPECT_EQ(PartyCliGetOwnedMemberCount(9), 0u);
    EXPECT_EQ(PartyCliGetMinionCount(9), 1u);
    EXPECT_EQ(PartyCliGetExtraMemberCount(9), 2u);
    ASSERT_EQ(PartyCliGetMemberCount(9), 3u);
    EXPECT_EQ(PartyCliGetMember(9, 0)->id, P9);
    EXPECT_EQ(PartyCliGetMember(9, 1)->id, N1 + 1);
    EXPECT_EQ(PartyCliGetMember(9, 2)->id, M1);
}

TEST_F(PyCliPartyTest, BuildingOutOfOrderIsDroppedWithTheStateKept) {
    BuildParty(3, {P1});
    const unsigned errors = ErrorCount();
    Receive(MsgTestWire(PARTY_SRV_BUILD_END).U16(3));   // nothing being built
    Receive(MsgTestWire(PARTY_SRV_BUILD_BEGIN).U16(0)); // id 0 names no party
    Receive(MsgTestWire(PARTY_SRV_BUILD_BEGIN).U16(3));
    Receive(MsgTestWire(PARTY_SRV_BUILD_BEGIN).U16(4)); // a second build
    Receive(MsgTestWire(PARTY_SRV_BUILD_END).U16(4));   // not the one being built
    EXPECT_EQ(ErrorCount(), errors + 4);
    EXPECT_EQ(PartyCliGetPlayerCount(4), 0u);
    Receive(MsgTestWire(PARTY_SRV_BUILD_END).U16(3)); // the first build still ends
    EXPECT_EQ(PartyCliGetPlayerCount(3), 0u);
    EXPECT_EQ(ErrorCount(), errors + 4);
}

TEST_F(PyCliPartyTest, MinionsMakeTheirPartyOnceAndReportTheIndex) {
    PartyCliAddMinion(12, M1);
    EXPECT_EQ(PartyCliGetMinionCount(12), 1u);
    EXPECT_EQ(PartyCliGetPlayerCount(12), 0u);
    PartyCliAddMinion(12, M1); // listed already
    PartyCliAddMinion(12, M1 + 1);
    const auto added = Messages(UI_MSG_PARTY_MINION_ADDED);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1].As<PartyUiEntry>().party, 12u);
    EXPECT_EQ(added[1].As<PartyUiEntry>().entry, PartyCliGetMinion(12, 1));
    PartyCliRemoveMinion(12, M1);
    PartyCliRemoveMinion(12, 99); // absent: no message
    PartyCliRemoveMinion(13, M1); // no party: nothing
    const auto removed = Messages(UI_MSG_PARTY_MINION_REMOVED);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].words, (std::vector<uint32_t>{12, M1}));
    EXPECT_EQ(*PartyCliGetMinion(12, 0), M1 + 1);
    // The own party's minions are reported under 0.
    BuildParty(6, {P1}, true);
    PartyCliAddMinion(6, M1);
    EXPECT_EQ(Messages(UI_MSG_PARTY_MINION_ADDED).back().As<PartyUiEntry>().party, 0u);
    // Index 0 without an own party, and an id no message could carry, make nothing.
    PartyCliReset();
    const unsigned errors = ErrorCount();
    PartyCliAddMinion(0, M1);
    PartyCliAddMinion(0x10000, M1);
    EXPECT_EQ(ErrorCount(), errors + 2);
    EXPECT_EQ(m_context->client.parties.Count(), 0u);
}

TEST_F(PyCliPartyTest, ListsStopAtTheirBound) {
    Receive(MsgTestWire(PARTY_SRV_BUILD_BEGIN).U16(2));
    for (uint32_t i = 0; i <= PARTY_LIST_MAX; ++i) {
        Receive(MsgTestWire(PARTY_SRV_PLAYER_ADD).U16(2).U16(1000 + i).U8(0));
        Receive(MsgTestWire(PARTY_SRV_NPC_ADD).U16(2).U16(2000 + i).Text(u"n").U8(0).U8(0));
        Receive(MsgTestWire(PARTY_SRV_OWNED_ADD).U16(2).U16(1000).U16(3000 + i).U8(0).U8(0));
        PartyCliAddMinion(2, 4000 + i); // the record is being built: a fresh one is made under 2
    }
    Receive(MsgTestWire(PARTY_SRV_BUILD_END).U16(2));
    EXPECT_EQ(PartyCliGetPlayerCount(2), PARTY_LIST_MAX);
    EXPECT_EQ(PartyCliGetNpcMemberCount(2), PARTY_LIST_MAX);
    EXPECT_EQ(PartyCliGetOwnedMemberCount(2), PARTY_LIST_MAX);
    EXPECT_EQ(PartyCliGetMinionCount(2), PARTY_LIST_MAX);
    ASSERT_EQ(PartyCliGetMemberCount(2), 4 * PARTY_LIST_MAX);
    // A full roster: every row is found by its key, and keys next to them are not.
    for (unsigned slot = 0; slot < 4 * PARTY_LIST_MAX; ++slot) {
        const PartyMember* row = PartyCliGetMember(2, slot);
        const bool agent = row->kind == PARTY_MEMBER_AGENT;
        EXPECT_EQ(agent ? PartyCliFindMemberByAgent(2, row->id) : PartyCliFindMemberByPlayer(2, row->id),
                  row);
    }
    EXPECT_EQ(PartyCliFindMemberByAgent(2, 3000 + PARTY_LIST_MAX), nullptr);
    EXPECT_EQ(PartyCliFindMemberByPlayer(2, 999), nullptr);
}

TEST_F(PyCliPartyTest, AgentListedTwiceIsFoundAtItsFirstRow) {
    BuildParty(2, {P1});
    Receive(MsgTestWire(PARTY_SRV_NPC_ADD).U16(2).U16(N1).Text(u"n").U8(0).U8(0));
    PartyCliAddMinion(2, N1); // the character module also lists the NPC member as a minion
    ASSERT_EQ(PartyCliGetMemberCount(2), 3u);
    EXPECT_EQ(PartyCliFindMemberByAgent(2, N1), PartyCliGetMember(2, 1));
}

TEST_F(PyCliPartyTest, RecentPlayersReportTheNewestLeft) {
    BuildParty(1, {P1, P2, P9}, true);
    struct Step {
        uint32_t player, value;
        PartyUiWords3 posted;
        std::vector<uint32_t> recent; // newest first
    };
    const Step steps[] = {
        {P1, 5, {P1, 5, 0}, {P1}},         {P2, 6, {P2, 6, 0}, {P2, P1}},
        {P9, 7, {P9, 7, 0}, {P9, P2, P1}}, {P2, 0, {0, 0, P2}, {P9, P1}}, // an older one cleared
        {P9, 0, {P1, 5, P9}, {P1}}, // the newest cleared: the one before is the newest
        {P1, 8, {P1, 8, 0}, {P1}},  // a new value moves the player to the newest place
        {P1, 0, {0, 0, P1}, {}},    // the last one cleared
        {777, 3, {0, 0, 0}, {}},    // not in the own party: nothing
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.player * 100 + step.value);
        ClearMessages();
        PartyCliSetPlayerValue(step.player, step.value);
        const auto posted = Messages(UI_MSG_PARTY_NEWEST);
        if (step.player == 777) {
            EXPECT_TRUE(posted.empty());
        } else {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].words, (std::vector<uint32_t>{step.posted.a, step.posted.b, step.posted.c}));
        }
        for (unsigned i = 0; i <= step.recent.size(); ++i) {
            const PartyPlayer* recent = PartyCliGetRecentPlayer(i);
            if (i == step.recent.size()) {
                EXPECT_EQ(recent, nullptr);
            } else {
                ASSERT_NE(recent, nullptr);
                EXPECT_EQ(recent->playerId, step.recent[i]);
            }
        }
    }
}

TEST_F(PyCliPartyTest, RecentPlayerWhoLeftIsNotReportedAsAnother) {
    BuildParty(1, {P1, P2}, true);
    PartyCliSetPlayerValue(P1, 5);
    PartyCliSetPlayerValue(P2, 6);
    Receive(MsgTestWire(PARTY_SRV_PLAYER_REMOVE).U16(1).U16(P1));
    EXPECT_EQ(PartyCliGetRecentPlayer(0)->playerId, P2);
    EXPECT_EQ(PartyCliGetRecentPlayer(1), nullptr);
}

TEST_F(PyCliPartyTest, BattleWalkSkipsWhatTheTournamentsRuleOut) {
    // Tournament 1 known and flagged, 2 known and clear, 3 unknown.
    PartyCliSetTournLookup([](uint32_t id, bool* flag) {
        *flag = id == 1;
        return id == 1 || id == 2;
    });
    struct Battle {
        uint32_t id, type, tournament;
        bool listed;
    };
    const Battle battles[] = {
        {1, 0, 0, true}, {2, 0, 3, false}, {3, 6, 2, true},  {4, 6, 1, false}, {5, 6, 0, false},
        {6, 7, 1, true}, {7, 8, 2, false}, {8, 7, 0, false}, {9, 4, 2, true},
    };
    for (const Battle& b : battles)
        Receive(
            MsgTestWire(PARTY_SRV_BATTLE_SET).U8(b.id).U8(b.type).Text(u"b").U32(0).U8(0).U32(b.tournament));
    std::vector<uint32_t> walked, expected;
    unsigned cursor = 0;
    while (const PartyBattleEntry* entry = PartyCliNextBattle(&cursor)) walked.push_back(entry->battleId);
    for (const Battle& b : battles)
        if (b.listed) expected.push_back(b.id);
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(cursor, 10u);
    EXPECT_EQ(PartyCliNextBattle(&cursor), nullptr);
    EXPECT_EQ(PartyCliGetBattle(0), nullptr); // an empty slot
    EXPECT_EQ(PartyCliGetBattle(4)->tournamentId, 1u);
    EXPECT_EQ(PartyCliGetBattle(10), nullptr);
}

TEST_F(PyCliPartyTest, ResetEmptiesEverythingAndPostsNothing) {
    BuildMixed();
    BuildParty(2, {P1}, true, true);
    Receive(MsgTestWire(PARTY_SRV_INVITE_SENT).U16(9));
    Receive(MsgTestWire(PARTY_SRV_BATTLE_ADD).U8(1).U8(0).Text(u"b").U32(0).U8(0).U32(0));
    Receive(MsgTestWire(PARTY_SRV_ENTERED));
    Receive(MsgTestWire(PARTY_SRV_BUILD_BEGIN).U16(4));
    Receive(MsgTestWire(PARTY_SRV_SEARCH_LISTING)
                .U16(3)
                .U16(0)
                .U8(0)
                .U8(0)
                .U8(0)
                .U8(0)
                .U8(0)
                .Text(u"d")
                .Text(u"n")
                .U8(0)
                .U8(0)
                .U8(0)
                .U32(0));
    Receive(MsgTestWire(PARTY_SRV_SEARCH_OWN).U16(3));
    PartyCliSetPlayerValue(P1, 1);
    ClearMessages();
    PartyCliReset();
    EXPECT_TRUE(MessageIds().empty());
    EXPECT_EQ(PartyCliGetOwnPartyId(), 0u);
    EXPECT_FALSE(PartyCliIsLeader());
    EXPECT_FALSE(PartyCliIsBusy());
    EXPECT_FALSE(PartyCliTestFlag40());
    EXPECT_EQ(PartyCliGetPlayerCount(9), 0u);
    EXPECT_EQ(PartyCliGetBattle(1), nullptr);
    EXPECT_EQ(PartyCliGetRecentPlayer(0), nullptr);
    EXPECT_EQ(PartyCliGetSearchEntry(3), nullptr);
    EXPECT_EQ(PartyCliGetSearchId(), 3u); // kept until the next 479
    TArray<uint32_t> sent;
    PartyCliGetInvitesSent(&sent);
    EXPECT_EQ(sent.Count(), 0u);
    EXPECT_EQ(m_context->client.invitesSentCount, 0u);
    // The build begun before the reset is gone: a new one may start.
    const unsigned errors = ErrorCount();
    BuildParty(4, {P2});
    EXPECT_EQ(ErrorCount(), errors);
    EXPECT_EQ(PartyCliGetPlayerCount(4), 1u);
}

} // namespace
