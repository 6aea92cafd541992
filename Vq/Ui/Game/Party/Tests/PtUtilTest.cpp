// PtUtilTest.cpp: the party rules over scripted modules: party sizes, who may be invited and removed, what a
// removal sends, the hero key, the start-button rule over every mission type and the leader's name.
#include "Vq/Ui/Game/Party/Tests/PtTestWorld.h"

#include "Engine/Text/Text.h"

// Drives the party rule functions against a scripted world: each test fills m_world with parties,
// flags or mission data, calls the functions and compares answers, queued requests and logged
// errors. Tables of cases carry the rules, and SCOPED_TRACE names the failing row. Where one world
// serves several rows, the state a row may have changed is cleared first, so rows don't depend on
// each other. In the size table the second count leaves out henchmen but keeps heroes and extra
// members: 1 player, 4 henchmen and 1 extra give 6 and 2.
TEST_F(PtTest, PartySizeCountsPlayersHeroesHenchmenAndExtraMembers) {
    struct Case {
        unsigned players, heroes, henchmen, extra, size, sizeNoNpc;
    };
    const Case cases[] = {
        {2, 3, 1, 0, 6, 5}, // the table's party
        {1, 0, 0, 0, 1, 1},
        {0, 0, 0, 2, 2, 2}, // members the server counts without listing them
        {1, 0, 4, 1, 6, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " " << c.heroes << " " << c.henchmen << " " << c.extra);
        m_world.parties.clear();
        PtTestParty& party = m_world.parties[0];
        for (unsigned i = 0; i < c.players; ++i) party.players.push_back({10 + i, 0, 1});
        for (unsigned i = 0; i < c.heroes; ++i) party.owned.push_back({100 + i, 10, i + 1, {0, 0}, 0});
        for (unsigned i = 0; i < c.henchmen; ++i) party.npcs.push_back({200 + i, {}, 0, 0});
        party.extra = c.extra;
        EXPECT_EQ(PtUtilGetPartySize(0), c.size);
        EXPECT_EQ(PtUtilGetPartySizeNoNpc(0), c.sizeNoNpc);
        EXPECT_EQ(PtUtilGetPartySize(7), 0u); // a party nobody knows
    }
}

// Asking and sending are separate rules: a player who doesn't lead gets false from PtUtilCanRemove
// for player 2, yet PtUtilRemoveSelection still sends "169 2". A caller has to ask first. A
// received invitation is the reverse: it may be removed, but this call sends nothing for it and
// returns false.
TEST_F(PtTest, RemovalRulesFollowWhoLeadsAndWhoseHeroItIs) {
    struct Case {
        const char* what;
        bool leader;
        PartySelection selection;
        bool canRemove;
        const char* sent; // what the removal sends; "" nothing
    };
    // A hero's id packs the owning player above bit 16 and the agent below, so ownHero is 0x10028:
    // player 1, agent 40. The request carries the hero, not the agent, which is why agent 40 comes
    // out as "38 7".
    const uint32_t ownHero = 1 << 16 | 40, otherHero = 2 << 16 | 41;
    const Case cases[] = {
        {"own hero, not leading", false, {3, 1, ownHero}, true, "38 7"},
        {"own hero, leading", true, {3, 1, ownHero}, true, "38 7"},
        {"another player's hero", true, {3, 1, otherHero}, false, ""},
        {"another player, leading", true, {9, 1, 2}, true, "169 2"},
        {"another player, not leading", false, {9, 1, 2}, false, "169 2"},
        {"the leader himself", true, {9, 1, 1}, false, "169 1"},
        {"a henchman, leading", true, {2, 1, 300}, true, "168 300"},
        {"a henchman, not leading", false, {2, 1, 300}, false, "168 300"},
        {"a sent invitation", true, {5, 1, 77}, true, "157 77"},
        {"a received invitation", true, {4, 1, 78}, true, ""},
        {"nothing selected", true, {9, 0, 2}, false, ""},
    };
    m_world.heroOfAgent[40] = 7;
    m_world.heroOfAgent[41] = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.leader = c.leader;
        m_world.requests.clear();
        EXPECT_EQ(PtUtilCanRemove(c.selection), c.canRemove);
        EXPECT_EQ(PtUtilRemoveSelection(c.selection), c.sent[0] != 0);
        EXPECT_EQ(m_world.requests, c.sent[0] ? std::vector<std::string>{c.sent} : std::vector<std::string>{});
    }
}

TEST_F(PtTest, RemovalOfASelectionNamingNoMemberSendsNothingAndLogs) {
    // Ids of 0 name nobody. The hero keys fail one half at a time: agent 55 is unknown, 1 << 16
    // has agent 0, and a plain 40 has player 0. Each must cost exactly one log entry and no
    // request.
    const PartySelection bad[] = {{2, 1, 0}, {5, 1, 0}, {9, 1, 0}, {3, 1, 0x10000 | 55}, {3, 1, 1 << 16}, {3, 1, 40}};
    for (const PartySelection& selection : bad) {
        SCOPED_TRACE(testing::Message() << selection.memberType << " " << selection.id);
        m_world.errors.clear();
        EXPECT_FALSE(PtUtilRemoveSelection(selection)); // hero 55 has no hero record
        EXPECT_TRUE(m_world.requests.empty());
        EXPECT_EQ(m_world.errors.size(), 1u);
    }
}

TEST_F(PtTest, InvitingSkipsMembersAndPlayersOfPartiesAlreadyInvited) {
    m_world.parties[0].players.push_back({1, 0, 1});
    m_world.parties[0].players.push_back({2, 0, 1});
    m_world.parties[0].npcs.push_back({60, {}, 0, 0});
    m_world.invitedPlayers = {3};
    m_world.agentPlayers = {{10, 2}, {11, 3}, {12, 4}};
    m_world.classFlags = {{60, 1}, {61, 1}, {62, 0}};
    struct Case {
        uint32_t agent;
        bool can;
        uint32_t player;
    };
    const Case cases[] = {
        {10, false, 2}, // in the party
        {11, false, 3}, // in a party the own party invited
        {12, true, 4},
        {60, false, 0}, // a henchman already
        {61, true, 0},
        {62, false, 0}, // not invitable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent);
        uint32_t player = 0;
        EXPECT_EQ(PtUtilCanInvite(c.agent, &player), c.can);
        // The player is reported even when the invitation is refused, as for agent 10, who is
        // player 2. Henchmen leave it at 0.
        EXPECT_EQ(player, c.player);
        EXPECT_EQ(PtUtilCanInvite(c.agent, nullptr), c.can);
    }
}

TEST_F(PtTest, StartButtonFollowsTheMissionTypeMaskAndItsFlag) {
    for (uint32_t type = 0; type < 16; ++type) {
        SCOPED_TRACE(type);
        m_world.missionType = type;
        m_world.missionFlags = 0;
        // 0x9bf3 has bits 0, 1, 4 to 9, 11, 12 and 15 set, so types 2, 3, 10, 13 and 14 have no
        // button.
        EXPECT_EQ(PtUtilHasEnterButton(), ((0x9bf3 >> type) & 1) != 0);
        m_world.missionFlags = 0x1000000;
        EXPECT_FALSE(PtUtilHasEnterButton());
    }
    // The type needs a range check before the shift: a shift count that wraps at 32 would turn 40
    // into 8, whose bit is set, and show a button.
    m_world.missionType = 40; // past any mask bit
    m_world.missionFlags = 0;
    EXPECT_FALSE(PtUtilHasEnterButton());
    m_world.missionFlags = 0x80000;
    EXPECT_FALSE(PtUtilIsPartyAllowed());
    m_world.missionFlags = 0;
    EXPECT_TRUE(PtUtilIsPartyAllowed());
    for (uint32_t type : {4u, 15u}) {
        m_world.missionType = type;
        m_world.mapKind = PT_MAP_OUTPOST;
        EXPECT_TRUE(PtUtilIsSpecialOutpost());
        m_world.mapKind = 1;
        EXPECT_FALSE(PtUtilIsSpecialOutpost());
    }
}

TEST_F(PtTest, HeroKeySplitsIntoItsHalvesAndRefusesTheMissingKey) {
    uint32_t player = 0, agent = 0, key = 0;
    EXPECT_EQ(PtUtilMakeHeroKey(3, 70), 0x30046u);
    PtUtilSplitHeroKey(0x30046, &player, &agent);
    EXPECT_EQ(player, 3u);
    EXPECT_EQ(agent, 70u);
    PtUtilSplitHeroKey(0x30046, nullptr, &agent); // either half may be left out
    // 0xFFFF is refused in either half, so 0xFFFE is the highest value a half can take.
    EXPECT_FALSE(PtUtilTryMakeHeroKey(0xFFFF, 1, &key));
    EXPECT_FALSE(PtUtilTryMakeHeroKey(1, 0xFFFF, &key));
    EXPECT_TRUE(PtUtilTryMakeHeroKey(0xFFFE, 0xFFFE, &key));
    EXPECT_EQ(key, 0xFFFEFFFEu);
}

TEST_F(PtTest, LeaderNameOfAPartyWithoutPlayersIsEmpty) {
    InContext([] {
        const std::u16string name = PtUtilGetLeaderName(9);
        EXPECT_EQ(name, std::u16string(TextGet(1)));
    });
    EXPECT_TRUE(PtUtilIsPartyMessage(UI_MSG_PARTY_EXTRA_COUNT));
    EXPECT_FALSE(PtUtilIsPartyMessage(UI_MSG_PARTY_INVITE_RECEIVED));
    EXPECT_EQ(PtUtilGetSearchCategory(0), 1u);
    EXPECT_EQ(PtUtilGetSearchCategory(5), 5u);
    EXPECT_EQ(PtUtilGetSearchCategoryPosition(3), 4);
    EXPECT_EQ(PtUtilGetSearchCategoryPosition(9), -1);
}
