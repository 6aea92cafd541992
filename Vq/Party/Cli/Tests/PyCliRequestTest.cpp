// PyCliRequestTest.cpp: the party's requests: the plain bytes of every client message, the gates with their
// result codes and texts, the leader's requests dropped for others, the texts cut to their fields, and no
// request flag left set when nothing could be sent.
#include "Vq/Party/Cli/Tests/PartyCliTestContext.h"

#include "Engine/Text/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Calls the party's request functions and checks what leaves the client: raw bytes through
// TakePlain, or decoded records through Sent and SentIds. A request passes its gate first; a
// refusal posts a code with a text and sends nothing, while a successful send may leave a pending
// flag that blocks further requests until a server message ends it. Tests therefore feed in server
// messages between requests, or write the client's flags and entry state directly to reach a given
// gate. SetUpLeader provides a state in which most requests can go out.
class PyCliRequestTest : public PartyCliTestContext {
protected:
    // Own party 3 led by the player (players 10 and 11); party 4 invited the own party, the own party invited
    // party 5; battle 1 listed; listing 9 posted; the own listing is 6.
    void SetUpLeader() {
        // The last two arguments make this the own party and the player its leader. The parties
        // must exist before the invitations below, because an invitation naming an unknown party
        // is dropped.
        BuildParty(3, {10, 11}, true, true);
        BuildParty(4, {12});
        BuildParty(5, {13});
        Receive(MsgTestWire(PARTY_SRV_INVITE_RECEIVED).U16(4));
        Receive(MsgTestWire(PARTY_SRV_INVITE_SENT).U16(5));
        Receive(MsgTestWire(PARTY_SRV_BATTLE_SET).U8(1).U8(0).Text(u"b").U32(0).U8(0).U32(0));
        Receive(MsgTestWire(PARTY_SRV_SEARCH_LISTING)
                    .U16(9)
                    .U16(0)
                    .U8(0)
                    .U8(0)
                    .U8(0)
                    .U8(0)
                    .U8(0)
                    .Text(u"")
                    .Text(u"")
                    .U8(0)
                    .U8(0)
                    .U8(0)
                    .U32(0));
        Receive(MsgTestWire(PARTY_SRV_SEARCH_OWN).U16(6));
        // Discards what the set-up produced, so that the first check of a test sees only its own
        // bytes and messages.
        TakePlain();
        ClearMessages();
    }
    uint32_t Flags() const { return m_context->client.flags; }
    // The refusal a gate posted: {code, kind} and the text.
    void ExpectRefused(unsigned uiMsg, uint32_t code, unsigned textId) {
        const auto posted = Messages(uiMsg);
        // Exactly one record is expected, so a caller has to clear the messages before the request
        // it wants to see refused.
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].words[0], code);
        // Only the request result has a second word for the kind; the plain code record is checked
        // by its code and text.
        if (uiMsg == UI_MSG_PARTY_REQUEST_RESULT) EXPECT_EQ(posted[0].words[1], PARTY_RESULT_KIND_CODE);
        EXPECT_EQ(posted[0].text, PartyTestCoded(TextGet(textId)));
        EXPECT_EQ(TakePlain(), "");
    }
};

// Compares the bytes of each client message with a literal. Numbers go low byte first, beginning
// with the 16-bit id: 152 is 0x98 and gives "98 00", and 0x1234 gives "34 12". A text is a 16-bit
// character count followed by UTF-16 units, so "Ab" gives 02 00 41 00 62 00.
TEST_F(PyCliRequestTest, EverySendRowsBytes) {
    SetUpLeader();
    // Sixteen different values, so a swapped or missing byte would show in the expected hex.
    const uint8_t place[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    struct Row {
        uint32_t id;
        std::function<void()> send;
        const char* hex;
        std::function<void()> after; // ends the request the row left pending
    };
    // Wraps a server message into a call to be made later. The wire is captured by value, since
    // the rows are all built before the first of them runs.
    auto receive = [this](const std::string& wire) { return [this, wire] { Receive(wire); }; };
    // The rows run in order on one shared state. Row 152 has to be confirmed by ENTERED, or the
    // leave in row 153 would be refused. Row 153 is then ended by an own-party message with id 0,
    // which clears the pending flags but does not undo the entering that the battle join in row
    // 164 still needs. Its leader byte 1 keeps the leadership.
    const Row rows[] = {
        {152, [] { PartyCliSendEnter(); }, "98 00", receive(MsgTestWire(PARTY_SRV_ENTERED))},
        {153, [] { PartyCliSendLeave(); }, "99 00", receive(MsgTestWire(PARTY_SRV_OWN).U16(0).U8(1))},
        {154, [] { PartyCliShowMissionChoices(); }, "9A 00", nullptr},
        {155, [] { PartyCliSetMode(7); }, "9B 00 01", nullptr},
        {156, [] { PartyCliAcceptInvite(4); }, "9C 00 04 00", nullptr},
        {157, [] { PartyCliCancelInvite(5); }, "9D 00 05 00", nullptr},
        {158, [] { PartyCliDeclineInvite(4); }, "9E 00 04 00", nullptr},
        {159, [] { PartyCliInviteAgent(0x1234); }, "9F 00 34 12", nullptr},
        {160, [] { PartyCliInvitePlayer(0x102); }, "A0 00 02 01", nullptr},
        {161, [] { PartyCliInviteByName(u"Ab"); }, "A1 00 02 00 41 00 62 00", nullptr},
        {162, [] { PartyCliLeave(); }, "A2 00", nullptr},
        {163, [] { PartyCliCancelEntry(); }, "A3 00", receive(MsgTestWire(PARTY_SRV_CANCEL_CODE).U8(3))},
        {164, [] { PartyCliJoinBattle(1, u"x"); }, "A4 00 01 01 00 78 00",
         receive(MsgTestWire(PARTY_SRV_REQUEST_CODE).U8(3))},
        {165, [] { PartyCliEnterMission(9); }, "A5 00 09",
         receive(MsgTestWire(PARTY_SRV_REQUEST_CODE).U8(3))},
        {166, [] { PartyCliEnterMissionChoice(0x203, 0x04050607, 8); }, "A6 00 03 02 07 06 05 04 08",
         receive(MsgTestWire(PARTY_SRV_REQUEST_CODE).U8(3))},
        {167, [this] { Receive(MsgTestWire(PARTY_SRV_REDIRECT)), PartyCliRedirect(); }, "A7 00",
         receive(MsgTestWire(PARTY_SRV_REQUEST_CODE).U8(3))},
        {168, [] { PartyCliKickAgent(0x1234); }, "A8 00 34 12", nullptr},
        {169, [] { PartyCliKickPlayer(0x102); }, "A9 00 02 01", nullptr},
        {170, [] { PartyCliPostSearch(3, u"hi", 9); }, "AA 00 03 02 00 68 00 69 00 09 00", nullptr},
        {171, [] { PartyCliSendSearch171(); }, "AB 00", nullptr},
        {172, [] { PartyCliSearchRequest(9); }, "AC 00 09 00", nullptr},
        {173, [] { PartyCliSearchAnswer(9); }, "AD 00 09 00", nullptr},
        {174, [] { PartyCliSearchSend174(5); }, "AE 00 05", nullptr},
        {175, [] { PartyCliSetPlayerOption(1); }, "AF 00 01", nullptr},
        {176, [&place] { PartyCliTravelGuildHall(place, 1); },
         "B0 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 01", nullptr},
        {177, [] { PartyCliTravel(0x102, 3, 0x405, 6, 1); }, "B1 00 02 01 03 05 04 06 01", nullptr},
        {178, [] { PartyCliTravel178(1); }, "B2 00 01", nullptr},
    };
    // Ties the table to the number of client messages: a message added without a row here fails
    // the test.
    ASSERT_EQ(std::size(rows), PARTY_CLI_MSG_COUNT);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        row.send();
        EXPECT_EQ(TakePlain(), MsgTestHex(row.hex));
        if (row.after) row.after();
        // Drops anything the server message may have caused to be sent, so it cannot run into the
        // next row's bytes.
        TakePlain();
    }
    // The same records decode at the server end: one send of each through the connection.
    PartyCliInviteByName(u"Ab");
    PartyCliTravel(0x102, 3, 0x405, 6, 1);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, 161u);
    // Two UTF-16 units share one 32-bit word with the first in the low half, so "Ab" is
    // 0x00620041.
    EXPECT_EQ(sent[0].words[0], u'A' | (u'b' << 16));
    // Each number fills a word of its own in the decoded record, whatever its width on the wire.
    EXPECT_EQ(sent[1].words, (std::vector<uint32_t>{0x102, 3, 0x405, 6, 1}));
}

// Checks the conditions for entering and leaving and which refusal wins when several apply.
TEST_F(PyCliRequestTest, EnterAndLeaveGates) {
    BuildParty(3, {10, 11}, true, false);
    ClearMessages();
    PartyCliSendEnter(); // not the leader
    ExpectRefused(UI_MSG_PARTY_CODE, PARTY_RESULT_LEADER_ONLY, 2610);
    // A refused enter is also shown in chat. The battle and mission gates further down post no
    // chat line.
    const auto chat = Messages(UI_MSG_CHAT_LINE);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].words[0], 10u);
    EXPECT_EQ(chat[0].text, PartyTestCoded(TextGet(2610)));
    struct Case {
        uint32_t flags;
        bool leaving;
        uint32_t code;
        unsigned textId;
    };
    // Entering needs a leader who has not entered, and leaving needs one who has. A pending
    // request of another kind blocks both and is reported as busy.
    const Case cases[] = {
        {PARTY_FLAG_LEADER | PARTY_FLAG_ENTERED, false, PARTY_RESULT_NOT_NOW, 2599},
        {PARTY_FLAG_LEADER, true, PARTY_RESULT_NOT_NOW, 2599},
        {PARTY_FLAG_ENTERED, false, PARTY_RESULT_NOT_NOW, 2599}, // 43 outranks 56
        {PARTY_FLAG_LEADER | PARTY_FLAG_CANCEL_PENDING, false, PARTY_RESULT_BUSY, 2599},
        {PARTY_FLAG_ENTERED | PARTY_FLAG_REQUEST_PENDING, false, PARTY_RESULT_BUSY, 2599},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Overwrites all flags at once, so nothing from the previous row remains. The own party is
        // not affected.
        m_context->client.flags = c.flags;
        ClearMessages();
        c.leaving ? PartyCliSendLeave() : PartyCliSendEnter();
        ExpectRefused(UI_MSG_PARTY_CODE, c.code, c.textId);
        // A refusal changes no flag. In particular, it neither sets the enter flag nor ends the
        // request that was already pending.
        EXPECT_EQ(Flags(), c.flags);
    }
    m_context->client.flags = PARTY_FLAG_LEADER;
    PartyCliSendEnter();
    EXPECT_EQ(Flags(), PARTY_FLAG_LEADER | PARTY_FLAG_ENTER_PENDING);
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{152}));
}

// Takes a state in which joining works and spoils one condition per row, so that each code can be
// traced to a single cause.
TEST_F(PyCliRequestTest, BattleAndMissionGates) {
    SetUpLeader();
    Receive(MsgTestWire(PARTY_SRV_ENTERED));
    // Listing battle 4 and removing it again leaves a hole inside the list, which is a different
    // case from id 5 beyond its end.
    Receive(MsgTestWire(PARTY_SRV_BATTLE_SET).U8(4).U8(0).Text(u"b").U32(0).U8(0).U32(0));
    Receive(MsgTestWire(PARTY_SRV_BATTLE_REMOVE).U8(4)); // slot 4 empty, list of 5 slots
    const uint32_t ready = m_context->client.flags;
    struct Case {
        uint32_t battleId;
        uint32_t flags; // set on top of the ready state (clear: the bits cleared)
        uint32_t clear;
        uint32_t entryState;
        uint32_t code;
    };
    const Case cases[] = {
        {0, 0, 0, 0, PARTY_RESULT_NOT_NOW}, // battle id 0 with every other condition met
        {5, 0, 0, 0, PARTY_RESULT_NOT_NOW}, // past the list
        {4, 0, 0, 0, PARTY_RESULT_NOT_NOW}, // an empty slot
        {1, PARTY_FLAG_ENTER_PENDING, 0, 0, PARTY_RESULT_BUSY},
        {1, 0, PARTY_FLAG_ENTERED, 0, PARTY_RESULT_NOT_NOW},
        {1, 0, 0, 2, PARTY_RESULT_NOT_NOW},
        {1, 0, PARTY_FLAG_LEADER, 0, PARTY_RESULT_LEADER_ONLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.battleId * 1000 + c.code);
        // The comparison yields 1 or 0, so the product adds the request flag only in the row that
        // sets flags of its own. That row then shows that a refused join clears
        // PARTY_FLAG_REQUEST_PENDING, unlike the enter gate, which leaves the flags as they were.
        m_context->client.flags =
            ((ready | c.flags) & ~c.clear) | PARTY_FLAG_REQUEST_PENDING * (c.flags != 0);
        m_context->client.entryState = c.entryState;
        ClearMessages();
        PartyCliJoinBattle(c.battleId, u"");
        ExpectRefused(UI_MSG_PARTY_REQUEST_RESULT, c.code, c.code == PARTY_RESULT_LEADER_ONLY ? 2610 : 2599);
        EXPECT_TRUE(Messages(UI_MSG_CHAT_LINE).empty());
        EXPECT_FALSE(Flags() & PARTY_FLAG_REQUEST_PENDING); // a refused gate clears it
    }
    // Brings back the state in which a join succeeds, as the last row had taken the leadership
    // away.
    m_context->client.flags = ready;
    m_context->client.entryState = 0;
    // By tournament: the first listed battle of that tournament, else battle 0 (refused).
    PartyCliSetTournLookup([](uint32_t id, bool* flag) {
        *flag = false;
        return id == 77;
    });
    // Battle 1 was listed with tournament 0, so battle 3 is the only match for 77.
    Receive(MsgTestWire(PARTY_SRV_BATTLE_SET).U8(3).U8(0).Text(u"t").U32(0).U8(0).U32(77));
    ClearMessages();
    PartyCliJoinBattleByTournament(78);
    ExpectRefused(UI_MSG_PARTY_REQUEST_RESULT, PARTY_RESULT_NOT_NOW, 2599);
    PartyCliJoinBattleByTournament(77);
    const auto sent = Sent();
    // One message in total, so the attempt for tournament 78 sent nothing.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].words[0], 3u);
    EXPECT_TRUE(Flags() & PARTY_FLAG_REQUEST_PENDING);
    // Gate M: the entry state outranks the leader, a pending request outranks both.
    struct MCase {
        uint32_t flags, entryState, code;
    };
    // The second row fails both the entry state and the leader check and must report the entry
    // state. The last row fails on a pending request and the entry state, and must report busy.
    const MCase mcases[] = {
        {PARTY_FLAG_LEADER, 1, PARTY_RESULT_NOT_NOW},
        {0, 1, PARTY_RESULT_NOT_NOW},
        {0, 0, PARTY_RESULT_LEADER_ONLY},
        {PARTY_FLAG_LEADER | PARTY_FLAG_CANCEL_PENDING, 1, PARTY_RESULT_BUSY},
    };
    for (const MCase& c : mcases) {
        SCOPED_TRACE(c.flags * 10 + c.entryState);
        m_context->client.flags = c.flags;
        m_context->client.entryState = c.entryState;
        ClearMessages();
        PartyCliEnterMissionChoice(12, 0, 0);
        ExpectRefused(UI_MSG_PARTY_REQUEST_RESULT, c.code, c.code == PARTY_RESULT_LEADER_ONLY ? 2610 : 2599);
    }
}

// Passes 100 characters to three requests whose text fields differ in size.
TEST_F(PyCliRequestTest, TextsAreCutToTheirFields) {
    SetUpLeader();
    // The battle join is refused unless the player has entered.
    Receive(MsgTestWire(PARTY_SRV_ENTERED));
    const std::u16string longText(100, u'z');
    PartyCliInviteByName(longText.c_str());
    PartyCliJoinBattle(1, longText.c_str());
    // Answers the join and so ends the request it left pending.
    Receive(MsgTestWire(PARTY_SRV_REQUEST_CODE).U8(1));
    PartyCliPostSearch(1, longText.c_str(), 8); // listing 8 does not exist: sent as 0
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    // Reads the text straight out of the record's words and counts up to the terminating zero. The
    // index is where the text starts: word 0 for the invitation, and word 1 where a number comes
    // before it.
    auto chars = [](const std::vector<uint32_t>& words, unsigned first) {
        const char16_t* text = (const char16_t*)(words.data() + first);
        return std::u16string(text).size();
    };
    // The limits are 19, 63 and 31 characters, which leaves room for the closing zero in fields of
    // 20, 64 and 32.
    EXPECT_EQ(chars(sent[0].words, 0), 19u);
    EXPECT_EQ(chars(sent[1].words, 1), 63u);
    EXPECT_EQ(chars(sent[2].words, 1), 31u);
    EXPECT_EQ(sent[2].words.back(), 0u);
}

// Separates two kinds of drop: a leader naming the wrong party gets an Error line, while a member
// without leadership is ignored silently.
TEST_F(PyCliRequestTest, LeaderRequestsAndInvitationChecks) {
    SetUpLeader();
    const unsigned errors = ErrorCount();
    PartyCliAcceptInvite(5);  // in the sent list, not the received one
    PartyCliDeclineInvite(9); // no such party
    PartyCliCancelInvite(4);  // in the received list
    PartyCliAcceptInvite(0);
    // One line for each of the four calls above, including the one with party 0.
    EXPECT_EQ(ErrorCount(), errors + 4);
    EXPECT_EQ(TakePlain(), "");
    // A non-leader's requests go nowhere, without a line.
    Receive(MsgTestWire(PARTY_SRV_LEADER).U8(0));
    TakePlain();
    PartyCliAcceptInvite(4);
    PartyCliInviteAgent(1);
    PartyCliInvitePlayer(1);
    PartyCliInviteByName(u"x");
    PartyCliKickAgent(1);
    PartyCliKickPlayer(1);
    PartyCliPostSearch(0, u"", 0);
    PartyCliSendSearch171();
    PartyCliRedirect();
    EXPECT_EQ(ErrorCount(), errors + 4);
    EXPECT_EQ(TakePlain(), "");
    // Requests that need a listing or an own listing.
    PartyCliSearchRequest(8);
    // The listing id is a 16-bit field on the wire and 70000 does not fit. Cut to 16 bits it would
    // become 4464.
    PartyCliSearchAnswer(70000);
    // Id 0 means there is no own listing any more. With listing 6 from the set-up the same request
    // did go out as message 174.
    Receive(MsgTestWire(PARTY_SRV_SEARCH_OWN).U16(0));
    TakePlain();
    PartyCliSearchSend174(1);
    EXPECT_EQ(TakePlain(), "");
}

TEST_F(PyCliRequestTest, LeaveNeedsTwoMembersAndCancelOneAtATime) {
    BuildParty(3, {10}, true, true);
    TakePlain();
    PartyCliLeave(); // alone: nothing
    EXPECT_EQ(TakePlain(), "");
    // A henchman counts as a second member, so leaving now makes sense even with a single player.
    Receive(MsgTestWire(PARTY_SRV_NPC_ADD).U16(3).U16(50).Text(u"h").U8(0).U8(0));
    PartyCliLeave();
    EXPECT_EQ(TakePlain(), MsgTestHex("A2 00"));
    PartyCliCancelEntry();
    EXPECT_TRUE(Flags() & PARTY_FLAG_CANCEL_PENDING);
    TakePlain();
    ClearMessages();
    // The first cancel has not been answered yet. The refusal is NOT_NOW, although other requests
    // report BUSY while a cancel is pending.
    PartyCliCancelEntry();
    ExpectRefused(UI_MSG_PARTY_CODE, PARTY_RESULT_NOT_NOW, 2599);
    // 473 ends the cancel.
    Receive(MsgTestWire(PARTY_SRV_ENTRY_STATE).U8(0).U8(0).Text(u""));
    PartyCliCancelEntry();
    EXPECT_EQ(TakePlain(), MsgTestHex("A3 00"));
}

// Covers two separate reasons why nothing can be sent: first no own party, then a party but no
// connection. In neither case may a pending flag remain, since no answer would come to clear it.
TEST_F(PyCliRequestTest, WithoutOwnPartyOrConnectionNothingIsSentOrLeftPending) {
    const unsigned errors = ErrorCount();
    PartyCliSendEnter();
    PartyCliSetMode(1);
    PartyCliJoinBattle(1, u"");
    PartyCliSetPlayerOption(1);
    EXPECT_EQ(ErrorCount(), errors + 4);
    EXPECT_EQ(TakePlain(), "");
    // Without a party not even the mode is stored, in contrast to the case without a connection
    // below.
    EXPECT_EQ(Flags(), 0u);
    BuildParty(3, {10}, true, true);
    PartyCliMsgTestSetConn(nullptr); // and the game connection is not up
    PartyCliSendEnter();
    PartyCliSetMode(1); // the mode is the player's choice: set at once
    PartyCliTravel178(1);
    // Four lines come from the calls without a party, and the three calls without a connection add
    // a single one between them.
    EXPECT_EQ(ErrorCount(), errors + 5); // one line until a connection is there
    EXPECT_EQ(Flags(), PARTY_FLAG_LEADER | PARTY_FLAG_MODE);
    PartyCliMsgTestSetConn(m_pair->client);
    PartyCliSendEnter();
    // The failed enter left no pending flag behind, so the request is accepted as soon as a
    // connection exists.
    EXPECT_EQ(Flags(), PARTY_FLAG_LEADER | PARTY_FLAG_MODE | PARTY_FLAG_ENTER_PENDING);
    // Only the new enter is sent. The mode chosen while there was no connection is not sent
    // afterwards.
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{152}));
}

} // namespace
