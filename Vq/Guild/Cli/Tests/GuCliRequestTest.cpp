// GuCliRequestTest.cpp: the guild requests: the plain bytes of every client message, the rank gates with
// their local result, the invitation gate, names and texts cut to their fields, and the missing connection.
#include "Vq/Guild/Cli/Tests/GuildCliTestContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Each test sets up guild state through Receive or m_context, calls client requests, and then
// looks at two outcomes: the bytes that left the client and the UI_MSG_GUILD_RESULT messages
// posted locally. A request either sends or posts one refusal, and the tests check both sides so
// that neither happens together with the other. Kept UI messages pile up until ClearMessages, and
// sent bytes until they are taken, so a check is only exact when the test has emptied both
// beforehand.
class GuCliRequestTest : public GuildCliTestContext {
protected:
    // The refusal a request posted: {value, code}, and nothing sent.
    void ExpectRefused(uint32_t value, uint32_t code) {
        // Exactly one result is expected, so a caller that has provoked an earlier refusal must
        // call ClearMessages first.
        const auto posted = Messages(UI_MSG_GUILD_RESULT);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].words, (std::vector<uint32_t>{value, code}));
        EXPECT_EQ(TakePlain(), "");
    }
};

TEST_F(GuCliRequestTest, EverySendRowsBytes) {
    // Rank 5 meets the highest gate in RankGates, so no row of the table is refused for rank.
    JoinGuild(5);
    Receive(Record(4, 4));
    Receive(AllianceAdd(4, 4, 3)); // another guild leads: 188 goes out
    // The first invitation takes slot 1, the slot that rows 182 and 183 name; its guid and kind
    // come back in their bytes.
    Receive(InviteAdd(0xA5, GUILD_INVITE_GUEST));
    // Drops whatever the setup sent, so the first row is compared with its own bytes alone.
    TakePlain();
    const std::string guid = " A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5";
    struct Row {
        uint32_t id;
        std::function<void()> send;
        std::string hex;
    };
    // Numbers are little-endian: the id in two bytes, then the request's last argument in four.
    // Texts carry a two-byte character count before their UTF-16 units. Row 179 reads B3 00 = 179,
    // 04 03 02 01 = 0x01020304, 02 00 = two characters, then 'A' and 'b'.
    const Row rows[] = {
        {179, [] { GuildCliSend179(u"Ab", 0x01020304); }, "B3 00 04 03 02 01 02 00 41 00 62 00"},
        {180, [] { GuildCliSend180(u"C", 1); }, "B4 00 01 00 00 00 01 00 43 00"},
        {181, [] { GuildCliInviteGuild(u"G", 2); }, "B5 00 02 00 00 00 01 00 47 00 00"},
        {182, [] { GuildCliAcceptInvite(1, 3); }, "B6 00 03 00 00 00" + guid + " 01"},
        {183, [] { GuildCliDeclineInvite(1, 4); }, "B7 00 04 00 00 00" + guid + " 01"},
        {184, [] { GuildCliSend184(u"D", 5); }, "B8 00 05 00 00 00 01 00 44 00"},
        {185, [] { GuildCliSend185(0x1234, 6); }, "B9 00 06 00 00 00 34 12"},
        {186, [] { GuildCliSend186(u"E", 7); }, "BA 00 07 00 00 00 01 00 45 00"},
        {187, [] { GuildCliSend187(8); }, "BB 00 08 00 00 00"},
        {188, [] { GuildCliLeaveAlliance(9); }, "BC 00 09 00 00 00"},
        {189, [] { GuildCliSend189(u"F", 10); }, "BD 00 0A 00 00 00 01 00 46 00"},
        {190, [] { GuildCliSetMessage(u"Hi", 11); }, "BE 00 0B 00 00 00 02 00 48 00 69 00"},
        {191, [] { GuildCliSend191Kind2(u"K", 12); }, "BF 00 0C 00 00 00 02 01 00 4B 00"},
    };
    // A client message added without a row here stops the test.
    ASSERT_EQ(std::size(rows), GUILD_CLI_MSG_COUNT);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        row.send();
        EXPECT_EQ(TakePlain(), MsgTestHex(row.hex.c_str()));
    }
    // The variants differ in one byte: 191 carries its kind before the text, 181 carries guild 0,
    // guest 1 or member 2 after it.
    GuildCliSend191Kind0(u"K", 12);
    GuildCliInviteGuest(u"G", 2);
    GuildCliInviteMember(u"G", 2);
    EXPECT_EQ(TakePlain(), MsgTestHex("BF 00 0C 00 00 00 00 01 00 4B 00"
                                      "B5 00 02 00 00 00 01 00 47 00 01"
                                      "B5 00 02 00 00 00 01 00 47 00 02"));
    EXPECT_TRUE(Messages(UI_MSG_GUILD_RESULT).empty());
    EXPECT_EQ(std::u16string(GuildCliGetMessage()), u"Hi"); // set once sent

    // The same records decode at the server end.
    GuildCliAcceptInvite(1, 3);
    GuildCliSend179(u"Ab", 7);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, 182u);
    // The id is not among the words, so words[0] is the request's value, words[1] to words[4] the
    // guid and words[5] the invitation kind.
    EXPECT_EQ(sent[0].words[0], 3u);
    EXPECT_EQ(sent[0].words[1], 0xA5A5A5A5u);
    EXPECT_EQ(sent[0].words[5], GUILD_INVITE_GUEST);
    EXPECT_EQ(sent[1].id, 179u);
    // Two characters share a word, the first in the low half: 'A' 0x41 and 'b' 0x62 give
    // 0x00620041.
    EXPECT_EQ(sent[1].words[1], u'A' | (u'b' << 16));
}

TEST_F(GuCliRequestTest, RankGates) {
    struct Case {
        const char* name;
        std::function<void(uint32_t)> send;
        uint32_t lowest; // the lowest rank that sends
    };
    // Requests 182, 183 and 188 have no row; 187 has lowest rank 0 and so must send at every rank.
    const Case cases[] = {
        {"179", [](uint32_t v) { GuildCliSend179(u"n", v); }, 5},
        {"180", [](uint32_t v) { GuildCliSend180(u"n", v); }, 5},
        {"181 guild", [](uint32_t v) { GuildCliInviteGuild(u"n", v); }, 5},
        {"181 guest", [](uint32_t v) { GuildCliInviteGuest(u"n", v); }, 4},
        {"181 member", [](uint32_t v) { GuildCliInviteMember(u"n", v); }, 4},
        {"184", [](uint32_t v) { GuildCliSend184(u"n", v); }, 4},
        {"185", [](uint32_t v) { GuildCliSend185(1, v); }, 5},
        {"186", [](uint32_t v) { GuildCliSend186(u"n", v); }, 4},
        {"187", [](uint32_t v) { GuildCliSend187(v); }, 0},
        {"189", [](uint32_t v) { GuildCliSend189(u"n", v); }, 4},
        {"190", [](uint32_t v) { GuildCliSetMessage(u"n", v); }, 4},
        {"191 kind 0", [](uint32_t v) { GuildCliSend191Kind0(u"n", v); }, 4},
        {"191 kind 2", [](uint32_t v) { GuildCliSend191Kind2(u"n", v); }, 4},
    };
    for (const Case& c : cases) {
        for (uint32_t rank = 0; rank < GUILD_RANKS; ++rank) {
            SCOPED_TRACE(std::string(c.name) + " at rank " + std::to_string(rank));
            // The rank is written straight into the context with no guild joined, so the gate is
            // tested on this field alone.
            m_context->ownRank = rank;
            ClearMessages();
            c.send(0x77);
            if (rank >= c.lowest) {
                EXPECT_NE(TakePlain(), "");
                EXPECT_TRUE(Messages(UI_MSG_GUILD_RESULT).empty());
            } else {
                ExpectRefused(0x77, GUILD_RESULT_RANK);
            }
        }
    }
    // A refused message leaves the guild message as it was.
    EXPECT_EQ(std::u16string(GuildCliGetMessage()), u"n");
    // One below the gate of 4 for request 190.
    m_context->ownRank = 3;
    ClearMessages();
    GuildCliSetMessage(u"other", 1);
    EXPECT_EQ(std::u16string(GuildCliGetMessage()), u"n");
}

TEST_F(GuCliRequestTest, InvitationGate) {
    GuildCliAcceptInvite(0, 1);
    ExpectRefused(1, GUILD_RESULT_NO_INVITE);
    Receive(InviteAdd(1, GUILD_INVITE_MEMBER));
    Receive(InviteAdd(2, GUILD_INVITE_MEMBER));
    // Removing the first invitation empties slot 1 without moving the second, which is still
    // declined through slot 2 below.
    Receive(MsgTestWire(GUILD_SRV_INVITE_REMOVE).Bytes(GuildTestGuid(1)).U8(GUILD_INVITE_MEMBER));
    for (uint32_t slot : {1u, 3u, 0xFFFFFFFFu}) { // an emptied slot, past the array
        SCOPED_TRACE(slot);
        ClearMessages();
        GuildCliDeclineInvite(slot, 2);
        ExpectRefused(2, GUILD_RESULT_NO_INVITE);
    }
    ClearMessages();
    GuildCliDeclineInvite(2, 3);
    EXPECT_NE(TakePlain(), "");
    EXPECT_TRUE(Messages(UI_MSG_GUILD_RESULT).empty());
}

TEST_F(GuCliRequestTest, NamesCutToTheirFields) {
    // Rank 5 passes the gates of all three requests, so only the cutting is tested.
    JoinGuild(5);
    const std::u16string longName(40, u'x');
    GuildCliSend179(longName.c_str(), 1);
    GuildCliInviteGuild(longName.c_str(), 2);
    GuildCliSetMessage(std::u16string(300, u'm').c_str(), 3);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    // The text field starts after the value word. The whole field is read, and c_str() then ends
    // it at the first zero: 40 characters sent arrive as 19.
    const std::u16string name179((const char16_t*)&sent[0].words[1], GUILD_PLAYER_CHARS);
    EXPECT_EQ(std::u16string(name179.c_str()), std::u16string(19, u'x'));
    const std::u16string name181((const char16_t*)&sent[1].words[1], GUILD_NAME_CHARS);
    EXPECT_EQ(std::u16string(name181.c_str()), std::u16string(31, u'x'));
    EXPECT_EQ(std::u16string(GuildCliGetMessage()), std::u16string(255, u'm'));
}

TEST_F(GuCliRequestTest, WithoutAConnectionNothingIsSent) {
    JoinGuild(5);
    // The guild is joined first because Receive needs the connection that is taken away here.
    GuildCliMsgTestSetConn(nullptr);
    TakeErrors();
    GuildCliSend187(1);
    GuildCliSetMessage(u"unsent", 2);
    // Two requests failed but one line was logged; SetUp clears noConnLogged, so the count does
    // not depend on earlier tests.
    EXPECT_EQ(TakeErrors().size(), 1u); // logged once until a connection is there
    EXPECT_EQ(std::u16string(GuildCliGetMessage()), u"");
}

} // namespace
