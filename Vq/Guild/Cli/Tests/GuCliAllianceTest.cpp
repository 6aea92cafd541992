// GuCliAllianceTest.cpp: the own guild's alliance: entries added (the leader at the head, a guild id added
// again replacing its entry, alliance invitations dropped when rank 2 comes), removed (alone, as leader, or
// all with the own guild's id), the leader and the faction the windows read, and the leave request's gate.
#include "Vq/Guild/Cli/Tests/GuildCliTestContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class GuCliAllianceTest : public GuildCliTestContext {
protected:
    // The own guild 3 at rank 5 and the records of guilds 4, 5 and 6 (guild ids 4, 5 and 6).
    void SetUpGuilds(const uint32_t factions[3] = nullptr, const uint32_t points[3] = nullptr) {
        JoinGuild(5);
        for (uint32_t i = 0; i < 3; ++i)
            Receive(Record(4 + i, 4 + i, u"G", u"T", 0, factions ? factions[i] : 4, points ? points[i] : 0));
        ClearMessages();
    }
    // The guild indexes of the alliance list, in order.
    static std::vector<uint32_t> Walk() {
        std::vector<uint32_t> indexes;
        for (const GuildAllianceEntry* entry = GuildCliNextAllianceEntry(nullptr); entry;
             entry = GuildCliNextAllianceEntry(entry))
            indexes.push_back(entry->guildIndex);
        return indexes;
    }
};

TEST_F(GuCliAllianceTest, LeaderIsTheFirstEntryOnlyAtRank3) {
    SetUpGuilds();
    EXPECT_EQ(Walk(), (std::vector<uint32_t>{3})); // no other entries: the own entry alone
    EXPECT_EQ(GuildCliGetAllianceLeader(), 3u);
    EXPECT_TRUE(GuildCliIsAllianceLeader());
    Receive(AllianceAdd(4, 4, 2, 0x44));
    EXPECT_EQ(GuildCliGetAllianceLeader(), 3u);
    Receive(AllianceAdd(5, 5, 3));
    EXPECT_EQ(Walk(), (std::vector<uint32_t>{5, 4}));
    EXPECT_EQ(GuildCliGetAllianceLeader(), 5u);
    EXPECT_FALSE(GuildCliIsAllianceLeader());
    EXPECT_EQ(GuildCliGetAllianceRank(4), 2u);
    EXPECT_EQ(GuildCliGetAllianceRank(0), GUILD_ALLIANCE_LEAD);
    EXPECT_EQ(GuildCliGetAllianceRank(6), 0u);
    ASSERT_NE(GuildCliGetAllianceGuid(5), nullptr);
    EXPECT_EQ(GuildCliGetAllianceGuid(5)[15], 5u);
    EXPECT_EQ(GuildCliGetAllianceGuid(6), nullptr);
    EXPECT_TRUE(GuildCliIsInAlliance(4));
    EXPECT_FALSE(GuildCliIsInAlliance(6));
    // The own guild at rank 4 does not lead even when its entry does.
    Receive(AllianceRemove(5));
    Receive(Rank(4));
    EXPECT_EQ(GuildCliGetAllianceLeader(), 3u);
    EXPECT_FALSE(GuildCliIsAllianceLeader());
}

TEST_F(GuCliAllianceTest, AddingPostsAndReplaces) {
    SetUpGuilds();
    Receive(AllianceAdd(4, 4, 1, 7));
    ASSERT_EQ(MessageIds(), (std::vector<unsigned>{UI_MSG_GUILD_ALLIANCE_ENTRY}));
    EXPECT_EQ(Messages(UI_MSG_GUILD_ALLIANCE_ENTRY)[0].entryIndex, 4u);
    EXPECT_EQ(GuildCliNextAllianceEntry(nullptr)->value, 7u);
    ClearMessages();
    // A leader: the own entry's index is posted as removed from the head first.
    Receive(AllianceAdd(5, 5, 3));
    ASSERT_EQ(MessageIds(),
              (std::vector<unsigned>{UI_MSG_GUILD_ALLIANCE_REMOVED, UI_MSG_GUILD_ALLIANCE_ENTRY}));
    EXPECT_EQ(Messages(UI_MSG_GUILD_ALLIANCE_REMOVED)[0].words[0], 3u);
    ClearMessages();
    // The leader's guild id again at rank 1: its old entry goes (and as it led, the own entry is posted), the
    // new one joins at the tail.
    Receive(AllianceAdd(5, 5, 1));
    const auto ids = MessageIds();
    ASSERT_EQ(ids, (std::vector<unsigned>{UI_MSG_GUILD_ALLIANCE_REMOVED, UI_MSG_GUILD_ALLIANCE_ENTRY,
                                          UI_MSG_GUILD_ALLIANCE_ENTRY}));
    EXPECT_EQ(Messages(UI_MSG_GUILD_ALLIANCE_REMOVED)[0].words[0], 5u);
    EXPECT_EQ(Messages(UI_MSG_GUILD_ALLIANCE_ENTRY)[0].entryIndex, 3u);
    EXPECT_EQ(Messages(UI_MSG_GUILD_ALLIANCE_ENTRY)[1].entryIndex, 5u);
    EXPECT_EQ(Walk(), (std::vector<uint32_t>{4, 5}));
    EXPECT_TRUE(GuildCliIsInAlliance(5));
}

TEST_F(GuCliAllianceTest, Rank2RemovesAllianceInvitationsFirst) {
    SetUpGuilds();
    Receive(InviteAdd(9, GUILD_INVITE_ALLIANCE));
    Receive(InviteAdd(9, GUILD_INVITE_GUEST));
    Receive(InviteAdd(8, GUILD_INVITE_ALLIANCE));
    ClearMessages();
    Receive(AllianceAdd(4, 4, 2));
    ASSERT_EQ(MessageIds(), (std::vector<unsigned>{UI_MSG_GUILD_INVITE_REMOVED, UI_MSG_GUILD_INVITE_REMOVED,
                                                   UI_MSG_GUILD_ALLIANCE_ENTRY}));
    EXPECT_EQ(Messages(UI_MSG_GUILD_INVITE_REMOVED)[0].words[0], 1u);
    EXPECT_EQ(Messages(UI_MSG_GUILD_INVITE_REMOVED)[1].words[0], 3u);
    EXPECT_EQ(GuildCliGetInviteCount(GUILD_INVITE_ALLIANCE), 0u);
    EXPECT_EQ(GuildCliGetInviteCount(GUILD_INVITE_GUEST), 1u);
    // Another rank keeps them.
    Receive(InviteAdd(8, GUILD_INVITE_ALLIANCE));
    Receive(AllianceAdd(5, 5, 1));
    EXPECT_EQ(GuildCliGetInviteCount(GUILD_INVITE_ALLIANCE), 1u);
}

TEST_F(GuCliAllianceTest, AddingForAMissingRecordIsLogged) {
    SetUpGuilds();
    Receive(InviteAdd(9, GUILD_INVITE_ALLIANCE));
    ClearMessages();
    TakeErrors();
    Receive(AllianceAdd(40, 40, 2));
    EXPECT_EQ(TakeErrors(), (std::vector<std::u16string>{u"Guild: 40 Rank: 2"}));
    EXPECT_TRUE(MessageIds().empty());
    EXPECT_EQ(GuildCliGetInviteCount(GUILD_INVITE_ALLIANCE), 1u);
    EXPECT_EQ(Walk(), (std::vector<uint32_t>{3}));
}

TEST_F(GuCliAllianceTest, Removing) {
    SetUpGuilds();
    Receive(AllianceAdd(4, 4, 3));
    Receive(AllianceAdd(5, 5, 2));
    Receive(AllianceAdd(6, 6, 2));
    ClearMessages();
    Receive(AllianceRemove(6)); // alone
    EXPECT_EQ(MessageIds(), (std::vector<unsigned>{UI_MSG_GUILD_ALLIANCE_REMOVED}));
    EXPECT_FALSE(GuildCliIsInAlliance(6));
    ClearMessages();
    Receive(AllianceRemove(4)); // the leader: the own entry follows
    EXPECT_EQ(MessageIds(),
              (std::vector<unsigned>{UI_MSG_GUILD_ALLIANCE_REMOVED, UI_MSG_GUILD_ALLIANCE_ENTRY}));
    EXPECT_EQ(Messages(UI_MSG_GUILD_ALLIANCE_ENTRY)[0].entryIndex, 3u);
    EXPECT_EQ(Walk(), (std::vector<uint32_t>{5}));
    ClearMessages();
    Receive(AllianceRemove(0x77)); // unknown: nothing
    EXPECT_TRUE(MessageIds().empty());
    Receive(AllianceAdd(4, 4, 2));
    ClearMessages();
    Receive(AllianceRemove(3)); // the own guild's id empties the alliance
    EXPECT_EQ(MessageIds(),
              (std::vector<unsigned>{UI_MSG_GUILD_ALLIANCE_CLEARED, UI_MSG_GUILD_ALLIANCE_ENTRY}));
    EXPECT_EQ(Walk(), (std::vector<uint32_t>{3}));
    EXPECT_FALSE(GuildCliIsInAlliance(4));
    EXPECT_FALSE(GuildCliIsInAlliance(5));
}

TEST_F(GuCliAllianceTest, Faction) {
    uint32_t faction, points;
    GuildCliGetAllianceFaction(&faction, &points);
    EXPECT_EQ(faction, GUILD_FACTION_NONE);
    EXPECT_EQ(points, 0u);
    const uint32_t factions[] = {1, 1, 2};
    const uint32_t guildPoints[] = {100, 50, 70};
    SetUpGuilds(factions, guildPoints);
    Receive(MsgTestWire(GUILD_SRV_FACTION).U16(3).U8(2).U32(999));
    GuildCliGetAllianceFaction(&faction, &points); // no other entries: the own guild's
    EXPECT_EQ(faction, 2u);
    EXPECT_EQ(points, 999u);
    Receive(AllianceAdd(4, 4, 3));
    Receive(AllianceAdd(5, 5, 2));
    Receive(AllianceAdd(6, 6, 1));
    GuildCliGetAllianceFaction(&faction, &points);
    EXPECT_EQ(faction, 1u);
    EXPECT_EQ(points, 150u); // neither the rank-1 guild nor the own guild counts
}

TEST_F(GuCliAllianceTest, LeavingOnlyUnderAnotherLeader) {
    SetUpGuilds();
    GuildCliLeaveAlliance(1); // no entries: the own guild leads
    EXPECT_EQ(TakePlain(), "");
    Receive(AllianceAdd(4, 4, 2));
    GuildCliLeaveAlliance(2);
    EXPECT_EQ(TakePlain(), "");
    Receive(AllianceAdd(5, 5, 3));
    GuildCliLeaveAlliance(3);
    EXPECT_EQ(TakePlain(), MsgTestHex("BC 00 03 00 00 00"));
    EXPECT_TRUE(Messages(UI_MSG_GUILD_RESULT).empty());
}

} // namespace
