// GuCliMsgTest.cpp: the guild wire tables: every decoded record the handlers and senders use is exactly the
// layer's decoded form of its description, and the receive rows follow the descriptions one for one.
#include "Vq/Guild/Cli/GuildCliLocal.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

// Pairs a message description with the size of the record that the code reads or fills for it.
struct GuildMsgTestSize {
    const MsgSendDesc* desc;
    unsigned bytes;
};

// Gives the size in bytes that the message layer works out for a description's decoded form, which
// is what a record's sizeof has to equal.
unsigned GuildMsgTestDecoded(const MsgSendDesc& desc) {
    return MsgChannelCalcMaxBytes(desc.cmds, desc.count, MSG_MAX_BUFFER_SIZE);
}

TEST(GuCliMsg, RecordsMatchTheDescriptions) {
    const MsgSendDesc* cli = GUILD_CLI_MSGS;
    const MsgSendDesc* srv = GUILD_SRV_MSGS;
    // The rows follow the order of the two tables. Rows given as 4 have no record type: the first
    // of them, 281, is sent without fields, so its decoded form is the id alone.
    const GuildMsgTestSize sizes[] = {
        {&cli[0], sizeof(GuildMsgName)},
        {&cli[1], sizeof(GuildMsgName)},
        {&cli[2], sizeof(GuildMsgInvite)},
        {&cli[3], sizeof(GuildMsgInviteAnswer)},
        {&cli[4], sizeof(GuildMsgInviteAnswer)},
        {&cli[5], sizeof(GuildMsgName)},
        {&cli[6], sizeof(GuildMsgValueWord)},
        {&cli[7], sizeof(GuildMsgName)},
        {&cli[8], sizeof(GuildMsgValue)},
        {&cli[9], sizeof(GuildMsgValue)},
        {&cli[10], sizeof(GuildMsgName)},
        {&cli[11], sizeof(GuildMsgSetMessage)},
        {&cli[12], sizeof(GuildMsgKindName)},
        {&srv[0], sizeof(GuildMsgAllianceAdd)},
        {&srv[1], sizeof(GuildMsgGuid)},
        {&srv[2], sizeof(GuildMsgOwn)},
        {&srv[3], 4},
        {&srv[4], sizeof(GuildMsgListEntry)},
        {&srv[5], sizeof(GuildMsgWords2)},
        {&srv[6], 4},
        {&srv[7], sizeof(GuildMsgWord)},
        {&srv[8], sizeof(GuildMsgWords2)},
        {&srv[9], sizeof(GuildMsgWordText)},
        {&srv[10], sizeof(GuildMsgRecord)},
        {&srv[11], sizeof(GuildMsgRecordFull)},
        {&srv[12], sizeof(GuildMsgFaction)},
        {&srv[13], sizeof(GuildMsgInviteAdd)},
        {&srv[14], sizeof(GuildMsgInviteRemove)},
        {&srv[15], sizeof(GuildMsgWords2)},
        {&srv[16], sizeof(GuildMsgWords2)},
        {&srv[17], sizeof(GuildMsgMemberAdd)},
        {&srv[18], sizeof(GuildMsgPlayerName)},
        {&srv[19], sizeof(GuildMsgPlayerName)},
        {&srv[20], sizeof(GuildMsgPlayerName)},
        {&srv[21], sizeof(GuildMsgWordText)},
        {&srv[22], sizeof(GuildMsgWords2)},
        {&srv[23], sizeof(GuildMsgWord)},
        {&srv[24], sizeof(GuildMsgWord)},
        {&srv[25], sizeof(GuildMsgMessage)},
        {&srv[26], sizeof(GuildMsgWords2)},
        {&srv[27], 4},
        {&srv[28], sizeof(GuildMsgWords2)},
        {&srv[29], sizeof(GuildMsgWord)},
        {&srv[30], 4},
    };
    // A description added to either table without a row here fails at this point: 13 client and 31
    // server rows make 44.
    ASSERT_EQ(std::size(sizes), GUILD_CLI_MSG_COUNT + GUILD_SRV_MSG_COUNT);
    for (const GuildMsgTestSize& size : sizes) {
        // Names the message number in a failure, since the rows themselves carry no name.
        SCOPED_TRACE(size.desc->cmds[0]);
        // A field missing from a record, or padding the layer does not have, makes the sizes
        // differ. The handlers would then read fields at wrong offsets.
        EXPECT_EQ(GuildMsgTestDecoded(*size.desc), size.bytes);
    }
}

TEST(GuCliMsg, IdsAscendAndRowsFollowTheDescriptions) {
    // Client messages run without gaps from 179, so 13 of them end at 191.
    for (unsigned i = 0; i < GUILD_CLI_MSG_COUNT; ++i) EXPECT_EQ(GUILD_CLI_MSGS[i].cmds[0], 179 + i);
    // Has to stop the test on a mismatch, because the loop indexes both arrays with one count.
    ASSERT_EQ(GUILD_SRV_RECV_COUNT, GUILD_SRV_MSG_COUNT);
    for (unsigned i = 0; i < GUILD_SRV_MSG_COUNT; ++i) {
        SCOPED_TRACE(i);
        // Server messages run from 278 to 308, so a message's row is its id less 278.
        EXPECT_EQ(GUILD_SRV_MSGS[i].cmds[0], 278 + i);
        // Compares addresses: a receive row shares the description's own field list, so the two
        // cannot drift apart.
        EXPECT_EQ(GUILD_SRV_RECV[i].cmds, GUILD_SRV_MSGS[i].cmds);
        EXPECT_EQ(GUILD_SRV_RECV[i].count, GUILD_SRV_MSGS[i].count);
        EXPECT_NE(GUILD_SRV_RECV[i].dispatch, nullptr);
    }
}

} // namespace
