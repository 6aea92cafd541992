// PyCliRecvTest.cpp: the party messages from their wire bytes to the state and the UI messages: the own party
// and leadership, the battle guide and its bound, entering and the membership lock, the entry state, member
// and player changes, invitations, mission choices, the result and notice texts, and the messages the state
// cannot take, which are dropped with the state kept.
#include "Vq/Party/Cli/Tests/PartyCliTestContext.h"

#include "Engine/Text/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Hands hand-built wire bytes to the party client and checks the outcome on three sides: the
// client state, the UI messages posted and the count of Error lines. A test usually builds
// parties, calls ClearMessages so that the posts of the set-up do not count, passes messages to
// Receive, and then reads MessageIds for the exact order or Messages for the records of one kind.
// State carries over between the receives of a test, so the order of the steps matters. A few
// messages are ignored without an Error line, which is why unchanged state is checked as well as
// the count.
class PyCliRecvTest : public PartyCliTestContext {
protected:
    // Builds the wire form shared by BATTLE_ADD and BATTLE_SET. The fields must be appended in
    // this order: id, type, name, value, number, tournament. The fixed name, 7 and 4 are what the
    // battle test later expects in the stored entry's name, value and number.
    static std::string Battle(uint16_t msg, uint32_t id, uint32_t type, uint32_t tournament = 0) {
        return MsgTestWire(msg).U8(id).U8(type).Text(u"Battle").U32(7).U8(4).U32(tournament);
    }
    static std::u16string Coded(const wchar* text) { return PartyTestCoded(text); }
};

TEST_F(PyCliRecvTest, OwnPartyPostsOwnThenLeader) {
    BuildParty(7, {1, 2});
    BuildParty(8, {3});
    ClearMessages();
    // The party id comes first, then the leader byte. Both return as the two words of the
    // own-party message, here {7, 1}.
    Receive(MsgTestWire(PARTY_SRV_OWN).U16(7).U8(1));
    EXPECT_EQ(MessageIds(), (std::vector<unsigned>{UI_MSG_PARTY_OWN, UI_MSG_PARTY_LEADER}));
    EXPECT_EQ(Messages(UI_MSG_PARTY_OWN)[0].words, (std::vector<uint32_t>{7, 1}));
    EXPECT_FALSE(Messages(UI_MSG_PARTY_LEADER)[0].hasRecord);
    EXPECT_TRUE(PartyCliIsLeader());
    ClearMessages();
    // Leadership goes from true to false here, yet no leader message follows. The UI learns of the
    // loss from the second word of the own-party message, which is 0.
    Receive(MsgTestWire(PARTY_SRV_OWN).U16(8).U8(0));
    EXPECT_EQ(MessageIds(), (std::vector<unsigned>{UI_MSG_PARTY_OWN}));
    EXPECT_EQ(Messages(UI_MSG_PARTY_OWN)[0].words, (std::vector<uint32_t>{8, 0}));
    EXPECT_FALSE(PartyCliIsLeader());
    EXPECT_EQ(PartyCliGetOwnPartyId(), 8u);
    // Id 0 keeps the own party; the pending flags go.
    m_context->client.flags |= PARTY_FLAGS_PENDING;
    // The leader byte still counts when the id is 0: it makes the player leader again, and the
    // check at the end of the test depends on that.
    Receive(MsgTestWire(PARTY_SRV_OWN).U16(0).U8(1));
    EXPECT_EQ(PartyCliGetOwnPartyId(), 8u);
    EXPECT_EQ(m_context->client.flags & PARTY_FLAGS_PENDING, 0u);
    // An id that names no record is dropped: flags and own party stay.
    m_context->client.flags |= PARTY_FLAG_ENTER_PENDING;
    const unsigned errors = ErrorCount();
    // Neither 9 nor 500 was built as a party, so each message costs one Error line.
    for (uint32_t bad : {9u, 500u}) Receive(MsgTestWire(PARTY_SRV_OWN).U16(bad).U8(0));
    EXPECT_EQ(ErrorCount(), errors + 2);
    EXPECT_EQ(PartyCliGetOwnPartyId(), 8u);
    // Leadership is still the 1 that came with id 0. Had the leader byte 0 of a dropped message
    // been applied before its id was checked, this would be false.
    EXPECT_TRUE(PartyCliIsLeader());
    EXPECT_TRUE(m_context->client.flags & PARTY_FLAG_ENTER_PENDING);
}

// Whether a battle is stored and whether it is announced are separate matters: the first part
// checks the announcement by message and type, the second part checks the bound of the list and
// how it is lifted.
TEST_F(PyCliRecvTest, BattlesPostUnlessTypeSixAndStopAtTwentySlots) {
    struct Case {
        uint16_t msg;
        uint32_t id, type;
        bool posts;
    };
    // The rows share one list, so the last one finds slot 1 occupied by the first and has to
    // replace its type 0 with 4.
    const Case cases[] = {
        {PARTY_SRV_BATTLE_ADD, 1, 0, true},
        {PARTY_SRV_BATTLE_ADD, 2, 6, false}, // stored silently
        {PARTY_SRV_BATTLE_SET, 3, 0, false}, // 437 never posts
        {PARTY_SRV_BATTLE_ADD, 1, 4, true},  // replaces slot 1 (the old entry is freed)
    };
    for (const Case& c : cases) {
        // Id 1 occurs twice, so the type is part of the trace: 100 for the first row and 104 for
        // the last.
        SCOPED_TRACE(c.id * 100 + c.type);
        ClearMessages();
        Receive(Battle(c.msg, c.id, c.type));
        EXPECT_EQ(Messages(UI_MSG_PARTY_BATTLES).size(), c.posts ? 1u : 0u);
        // An assertion rather than an expectation, because the next line reads through the
        // pointer.
        ASSERT_NE(PartyCliGetBattle(c.id), nullptr);
        EXPECT_EQ(PartyCliGetBattle(c.id)->type, c.type);
    }
    const PartyBattleEntry* one = PartyCliGetBattle(1);
    EXPECT_EQ(std::u16string(one->name), u"Battle");
    EXPECT_EQ(one->value, 7u);
    EXPECT_EQ(one->number, 4u);
    Receive(Battle(PARTY_SRV_BATTLE_SET, 19, 0)); // 20 slots now
    ClearMessages();
    // Once the list has 20 slots, additions are refused whatever their id. Slots 5 and 6 are empty
    // and below the end, and slot 1 is in use, but none of the three takes the new battle: 5 stays
    // null and 1 keeps type 4.
    Receive(Battle(PARTY_SRV_BATTLE_ADD, 5, 0));
    Receive(Battle(PARTY_SRV_BATTLE_SET, 6, 0));
    Receive(Battle(PARTY_SRV_BATTLE_ADD, 1, 9));
    EXPECT_TRUE(MessageIds().empty());
    EXPECT_EQ(PartyCliGetBattle(5), nullptr);
    EXPECT_EQ(PartyCliGetBattle(1)->type, 4u);
    // 439 past the list is dropped; inside it, the slot empties.
    const unsigned errors = ErrorCount();
    // Ids run from 0 to 19 in a list of 20 slots, so 20 is the first one outside it.
    Receive(MsgTestWire(PARTY_SRV_BATTLE_REMOVE).U8(20));
    EXPECT_EQ(ErrorCount(), errors + 1);
    EXPECT_TRUE(MessageIds().empty());
    Receive(MsgTestWire(PARTY_SRV_BATTLE_REMOVE).U8(1));
    EXPECT_EQ(PartyCliGetBattle(1), nullptr);
    // The messages were last cleared before the refused additions, so this single post belongs to
    // the removal of slot 1.
    EXPECT_EQ(Messages(UI_MSG_PARTY_BATTLES).size(), 1u);
    // Clearing lifts the bound along with the entries: id 5, refused above, is accepted right
    // after it.
    Receive(MsgTestWire(PARTY_SRV_BATTLES_CLEAR));
    EXPECT_EQ(PartyCliGetBattle(19), nullptr);
    Receive(Battle(PARTY_SRV_BATTLE_ADD, 5, 0)); // room again
    EXPECT_NE(PartyCliGetBattle(5), nullptr);
}

// Follows one complete round of 441 and 442, then sends a 442 with nothing left to release.
TEST_F(PyCliRecvTest, EnteringTakesTheLockAndLeavingReleasesIt) {
    m_context->client.flags |= PARTY_FLAG_ENTER_PENDING;
    // A listed battle is needed here so that leaving can be seen to clear the list.
    Receive(Battle(PARTY_SRV_BATTLE_ADD, 1, 0));
    ClearMessages();
    Receive(MsgTestWire(PARTY_SRV_ENTERED));
    // The lock is posted before the entered message. Leaving runs the other way round and posts
    // the lock last, after the battles and the entered message.
    EXPECT_EQ(MessageIds(), (std::vector<unsigned>{UI_MSG_PARTY_LOCK, UI_MSG_PARTY_ENTERED}));
    EXPECT_TRUE(PartyCliTestFlag40());
    EXPECT_TRUE(PartyCliIsBusy());
    // The server's confirmation ends the pending enter request. If the flag stayed set, a later
    // PartyCliSendEnter would be refused as busy.
    EXPECT_FALSE(m_context->client.flags & PARTY_FLAG_ENTER_PENDING);
    ClearMessages();
    Receive(MsgTestWire(PARTY_SRV_LEFT));
    EXPECT_EQ(MessageIds(),
              (std::vector<unsigned>{UI_MSG_PARTY_BATTLES, UI_MSG_PARTY_ENTERED, UI_MSG_PARTY_LOCK}));
    EXPECT_EQ(Messages(UI_MSG_PARTY_ENTERED)[0].words[0], 0u);
    EXPECT_EQ(Messages(UI_MSG_PARTY_LOCK)[0].words[0], 0u);
    EXPECT_FALSE(PartyCliTestFlag40());
    EXPECT_FALSE(PartyCliIsBusy());
    EXPECT_EQ(PartyCliGetBattle(1), nullptr);
    // A second 442 finds no lock: dropped whole.
    Receive(Battle(PARTY_SRV_BATTLE_ADD, 1, 0));
    ClearMessages();
    const unsigned errors = ErrorCount();
    Receive(MsgTestWire(PARTY_SRV_LEFT));
    EXPECT_EQ(ErrorCount(), errors + 1);
    EXPECT_TRUE(MessageIds().empty());
    // The battle added after the first 442 is still there, so the lock is checked before the list
    // is cleared. The other order would lose the list on a message that counts as dropped.
    EXPECT_NE(PartyCliGetBattle(1), nullptr);
}

// The lock is held once for having entered and once for an entry state, whatever order the server's
// messages take: a repeated 441 takes no second lock, and a 442 without a 441 cannot release the entry
// state's (an Error line, dropped).
TEST_F(PyCliRecvTest, EnteringHoldsTheLockOnceAndLeavingReleasesOnlyItsOwn) {
    // Plain strings, so that the rows below can replay the same message more than once.
    const std::string entered = MsgTestWire(PARTY_SRV_ENTERED);
    const std::string left = MsgTestWire(PARTY_SRV_LEFT);
    const std::string state1 = MsgTestWire(PARTY_SRV_ENTRY_STATE).U8(1).U8(0).Text(u"");
    const std::string state0 = MsgTestWire(PARTY_SRV_ENTRY_STATE).U8(0).U8(0).Text(u"");
    struct Case {
        const char* name;
        std::vector<std::string> wires;
        uint32_t locks; // after the messages
        unsigned errors;
    };
    // Traced for the last row: 441 raises the count to 1, 473 with state 1 raises it to 2, the
    // second 441 leaves it at 2, and 442 gives back only the hold of having entered, so 1 remains.
    // In the second row the 442 finds the entry state's hold but none from entering, so it logs
    // one error and the count stays 1.
    const Case cases[] = {
        {"441 twice, then 442", {entered, entered, left}, 0, 0},
        {"473 state 1, then 442", {state1, left}, 1, 1},
        {"473 state 1, 442, 473 state 0", {state1, left, state0}, 0, 1},
        {"441, 473 state 1, 441, 442", {entered, state1, entered, left}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some rows end with a lock still held. Without the reset it would be counted in the next
        // row.
        PartyCliReset();
        const unsigned errors = ErrorCount();
        for (const std::string& wire : c.wires) Receive(wire);
        EXPECT_EQ(m_context->client.m_membershipLockRefCount, c.locks);
        EXPECT_EQ(PartyCliIsBusy(), c.locks != 0);
        EXPECT_EQ(ErrorCount(), errors + c.errors);
    }
}

// Walks the stored entry state through 0, 2, 3 and back to 0, then combines it with having
// entered. The UI is told about crossing between zero and non-zero, not about the exact state.
TEST_F(PyCliRecvTest, EntryStateTakesOneLockAcrossStatesAndSameStateChangesOnlyFlags) {
    ClearMessages();
    // On the wire the value precedes the flag, while the posted record has the flag in word 2 and
    // the value in word 3. The flag byte is also what turns PARTY_FLAG_ENTRY_ACTIVE on.
    Receive(MsgTestWire(PARTY_SRV_ENTRY_TEXT).U16(9).U8(1).Text(u""));
    EXPECT_TRUE(m_context->client.flags & PARTY_FLAG_ENTRY_ACTIVE);
    EXPECT_EQ(Messages(UI_MSG_PARTY_ENTRY_TEXT)[0].words[2], 1u); // flag
    EXPECT_EQ(Messages(UI_MSG_PARTY_ENTRY_TEXT)[0].words[3], 9u); // value
    // 473 with the stored state (0): only the flags change.
    m_context->client.flags |=
        PARTY_FLAG_CANCEL_PENDING | PARTY_FLAG_REQUEST_PENDING | PARTY_FLAG_ENTER_PENDING;
    ClearMessages();
    // The second byte is 1, yet PARTY_FLAG_ENTRY_ACTIVE ends up clear. With state 2 further down
    // the same byte sets it, so the flag byte alone does not decide.
    Receive(MsgTestWire(PARTY_SRV_ENTRY_STATE).U8(0).U8(1).Text(u""));
    EXPECT_TRUE(MessageIds().empty());
    // A 473 ends a pending cancel and a pending request but leaves a pending enter alone, because
    // the enter has its own answers in 441 and the enter code.
    EXPECT_EQ(m_context->client.flags & PARTY_FLAGS_PENDING, PARTY_FLAG_ENTER_PENDING);
    EXPECT_FALSE(m_context->client.flags & PARTY_FLAG_ENTRY_ACTIVE);
    EXPECT_EQ(m_context->client.m_membershipLockRefCount, 0u);
    // 2, then 3: one lock, one post of 1.
    const wchar* coded = TextGet(1234);
    std::u16string codedText = Coded(coded);
    // Going from 0 to a non-zero state takes the lock and posts three messages, the lock first and
    // the text last.
    Receive(MsgTestWire(PARTY_SRV_ENTRY_STATE).U8(2).U8(1).Text(codedText));
    EXPECT_EQ(MessageIds(),
              (std::vector<unsigned>{UI_MSG_PARTY_LOCK, UI_MSG_PARTY_ENTRY_STATE, UI_MSG_PARTY_ENTRY_TEXT}));
    EXPECT_EQ(Messages(UI_MSG_PARTY_ENTRY_TEXT)[0].text, codedText);
    EXPECT_TRUE(m_context->client.flags & PARTY_FLAG_ENTRY_ACTIVE);
    EXPECT_TRUE(PartyCliHasEntryState());
    // PartyCliHasEntryState is already true in state 2, whereas PartyCliTestEntryState is not.
    // State 3 below satisfies both, so the two calls cannot stand in for each other.
    EXPECT_FALSE(PartyCliTestEntryState());
    ClearMessages();
    // A change between two non-zero states is silent and takes no second lock, but it is not
    // without effect: the active flag follows the new byte 0.
    Receive(MsgTestWire(PARTY_SRV_ENTRY_STATE).U8(3).U8(0).Text(codedText));
    EXPECT_TRUE(MessageIds().empty());
    EXPECT_EQ(m_context->client.m_membershipLockRefCount, 1u);
    EXPECT_TRUE(PartyCliTestEntryState());
    EXPECT_FALSE(m_context->client.flags & PARTY_FLAG_ENTRY_ACTIVE);
    Receive(MsgTestWire(PARTY_SRV_ENTRY_STATE).U8(0).U8(0).Text(u""));
    // No ClearMessages is needed before this step because the change to 3 posted nothing. The
    // release comes after the state message, the reverse of the order on taking the lock.
    EXPECT_EQ(MessageIds(), (std::vector<unsigned>{UI_MSG_PARTY_ENTRY_STATE, UI_MSG_PARTY_LOCK}));
    EXPECT_EQ(Messages(UI_MSG_PARTY_ENTRY_STATE)[0].words[0], 0u);
    EXPECT_EQ(Messages(UI_MSG_PARTY_LOCK)[0].words[0], 0u);
    EXPECT_FALSE(PartyCliIsBusy());
    EXPECT_FALSE(PartyCliHasEntryState());
    // Entered and in an entry state: two reasons, one lock message each way.
    ClearMessages();
    // The count runs 1, 2, 1, 0 over these four messages. The steps between 1 and 2 post no lock
    // message, which leaves the two counted below: one for taking the lock and one for releasing
    // it.
    Receive(MsgTestWire(PARTY_SRV_ENTERED));
    Receive(MsgTestWire(PARTY_SRV_ENTRY_STATE).U8(1).U8(0).Text(u""));
    Receive(MsgTestWire(PARTY_SRV_LEFT));
    EXPECT_TRUE(PartyCliIsBusy());
    Receive(MsgTestWire(PARTY_SRV_ENTRY_STATE).U8(0).U8(0).Text(u""));
    EXPECT_FALSE(PartyCliIsBusy());
    EXPECT_EQ(Messages(UI_MSG_PARTY_LOCK).size(), 2u);
    // Entry options bit 0 alone answers the entry test.
    Receive(MsgTestWire(PARTY_SRV_ENTRY_OPTIONS).U32(0x101));
    EXPECT_TRUE(PartyCliTestEntryState());
}

// Sends the whole run of member messages first and compares the posted ids once at the end. A
// message that should be silent would show up as an extra id in that list.
TEST_F(PyCliRecvTest, MemberMessagesPostWithTheOwnPartyAsZero) {
    // The third argument makes 3 the own party. Records about it carry party 0, while those about
    // party 4 keep the real id.
    BuildParty(3, {10, 11}, true);
    BuildParty(4, {12});
    ClearMessages();
    Receive(MsgTestWire(PARTY_SRV_NPC_ADD).U16(3).U16(50).Text(u"Henchman").U8(1).U8(2));
    // The name differs from the first message, so it is the id 50 that marks this member as
    // already listed.
    Receive(MsgTestWire(PARTY_SRV_NPC_ADD).U16(3).U16(50).Text(u"Again").U8(0).U8(0)); // listed: nothing
    Receive(MsgTestWire(PARTY_SRV_NPC_ADD).U16(99).U16(51).Text(u"Lost").U8(0).U8(0)); // no party: nothing
    // The wire order is party, owner, member id, hero, and one more byte. The removal record
    // orders them differently: {4, 60, 12, 3} is party, member id, owner, hero.
    Receive(MsgTestWire(PARTY_SRV_OWNED_ADD).U16(4).U16(12).U16(60).U8(3).U8(9));
    // A member with hero 0 does post when it is added, which accounts for the second hero-added id
    // below. Only its removal is silent.
    Receive(MsgTestWire(PARTY_SRV_OWNED_ADD).U16(4).U16(12).U16(61).U8(0).U8(0));
    Receive(MsgTestWire(PARTY_SRV_OWNED_REMOVE).U16(4).U16(12).U16(61)); // hero 0: no message
    Receive(MsgTestWire(PARTY_SRV_OWNED_REMOVE).U16(4).U16(12).U16(60));
    Receive(MsgTestWire(PARTY_SRV_NPC_REMOVE).U16(3).U16(77)); // absent: nothing
    Receive(MsgTestWire(PARTY_SRV_NPC_REMOVE).U16(3).U16(50));
    EXPECT_EQ(MessageIds(),
              (std::vector<unsigned>{UI_MSG_PARTY_NPC_ADDED, UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HERO_ADDED,
                                     UI_MSG_PARTY_HERO_REMOVED, UI_MSG_PARTY_NPC_REMOVED}));
    const PartyUiEntry npc = Messages(UI_MSG_PARTY_NPC_ADDED)[0].As<PartyUiEntry>();
    EXPECT_EQ(npc.party, 0u);
    EXPECT_EQ(Messages(UI_MSG_PARTY_HERO_ADDED)[0].As<PartyUiEntry>().party, 4u);
    EXPECT_EQ(Messages(UI_MSG_PARTY_HERO_REMOVED)[0].words, (std::vector<uint32_t>{4, 60, 12, 3}));
    EXPECT_EQ(Messages(UI_MSG_PARTY_NPC_REMOVED)[0].words, (std::vector<uint32_t>{0, 50}));
    EXPECT_EQ(PartyCliGetNpcMemberCount(3), 0u);
    // Counts 0 although one removal had no message, so member 61 really left the list and was not
    // merely skipped.
    EXPECT_EQ(PartyCliGetOwnedMemberCount(4), 0u);
}

// Checks the player flags one message at a time and then the messages that name an unknown party
// or player.
TEST_F(PyCliRecvTest, PlayerBitsAndTheirInvariants) {
    BuildParty(3, {10, 11});
    struct Case {
        uint16_t msg;
        uint32_t player;
        int option; // -1: no option field
        unsigned uiMsg;
        uint32_t flags; // of player 11 afterwards
    };
    // The rows build on each other and cannot be reordered. Bit 2 is worth 4, bit 0 is worth 1 and
    // the option is worth 2, so player 11 goes through 4, 5, 7, 3, 2 and 0. Each row thus also
    // shows that the other bits are kept.
    const Case cases[] = {
        {PARTY_SRV_PLAYER_BIT2_SET, 11, -1, UI_MSG_PARTY_PLAYER_BIT2_SET, 4},
        {PARTY_SRV_PLAYER_BIT0_SET, 11, -1, UI_MSG_PARTY_PLAYER_BIT0_SET, 5},
        {PARTY_SRV_PLAYER_OPTION, 11, 1, UI_MSG_PARTY_PLAYER_OPTION, 7},
        {PARTY_SRV_PLAYER_BIT2_CLEAR, 11, -1, UI_MSG_PARTY_PLAYER_BIT2_CLEARED, 3},
        {PARTY_SRV_PLAYER_BIT0_CLEAR, 11, -1, UI_MSG_PARTY_PLAYER_BIT0_CLEARED, 2},
        {PARTY_SRV_PLAYER_OPTION, 11, 0, UI_MSG_PARTY_PLAYER_OPTION, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        ClearMessages();
        MsgTestWire wire(c.msg);
        wire.U16(3).U16(c.player);
        // Only the option message has this trailing byte, so the -1 in the other rows keeps it off
        // their wire.
        if (c.option >= 0) wire.U8(c.option);
        Receive(wire);
        // Players are read by position in the party, not by id: index 1 is player 11, the second
        // one built.
        EXPECT_EQ(PartyCliGetPlayer(3, 1)->flags, c.flags);
        ASSERT_EQ(MessageIds(), (std::vector<unsigned>{c.uiMsg}));
        // The record points at the player inside the party state and not at a copy, so the
        // pointers must be equal.
        EXPECT_EQ(Messages(c.uiMsg)[0].As<PartyUiEntry>().entry, PartyCliGetPlayer(3, 1));
    }
    EXPECT_FALSE(PartyCliTestPlayerOption(3, 11));
    // Unknown party or player: dropped with an Error line, except where a missing party is ignored.
    struct Bad {
        uint16_t msg;
        uint32_t party, player;
        bool logged;
    };
    // A missing player is logged in each row that has one. A missing party is logged too, except
    // for BIT0_CLEAR and REMOVE, which ignore it quietly.
    const Bad bad[] = {
        {PARTY_SRV_PLAYER_BIT2_SET, 5, 10, true},    {PARTY_SRV_PLAYER_BIT2_SET, 3, 99, true},
        {PARTY_SRV_PLAYER_BIT2_CLEAR, 5, 10, true},  {PARTY_SRV_PLAYER_BIT0_SET, 3, 99, true},
        {PARTY_SRV_PLAYER_BIT0_CLEAR, 5, 10, false}, {PARTY_SRV_PLAYER_BIT0_CLEAR, 3, 99, true},
        {PARTY_SRV_PLAYER_REMOVE, 5, 10, false},     {PARTY_SRV_PLAYER_REMOVE, 3, 99, true},
        {PARTY_SRV_PLAYER_ADD, 5, 10, true},
    };
    for (const Bad& b : bad) {
        // Gives each row its own number: the last three digits are 510 for party 5 with player 10,
        // and 399 for party 3 with player 99.
        SCOPED_TRACE(b.msg * 1000 + b.party * 100 + b.player);
        ClearMessages();
        const unsigned errors = ErrorCount();
        MsgTestWire wire(b.msg);
        wire.U16(b.party).U16(b.player);
        // PLAYER_ADD has one byte more than the others. With it the message is complete, and the
        // unknown party is the thing being tested.
        if (b.msg == PARTY_SRV_PLAYER_ADD) wire.U8(0);
        Receive(wire);
        EXPECT_EQ(ErrorCount(), errors + (b.logged ? 1 : 0));
        EXPECT_TRUE(MessageIds().empty());
        // The existing party must come through each bad message untouched, both in its player
        // count and in the flags of player 11.
        EXPECT_EQ(PartyCliGetPlayerCount(3), 2u);
        EXPECT_EQ(PartyCliGetPlayer(3, 1)->flags, 0u);
    }
    Receive(MsgTestWire(PARTY_SRV_PLAYER_REMOVE).U16(3).U16(10));
    EXPECT_EQ(Messages(UI_MSG_PARTY_PLAYER_REMOVED)[0].words, (std::vector<uint32_t>{3, 10}));
    // Removing player 10 moves player 11 from index 1 to index 0. An index held across a removal
    // would therefore name someone else.
    EXPECT_EQ(PartyCliGetPlayer(3, 0)->playerId, 11u);
}

// Other parties can be linked to the own party in one of two lists, sent or received, and in no
// more than one at a time. The test fills both, tries to break that rule and then ends each link.
TEST_F(PyCliRecvTest, InvitationsMoveBetweenTheListsUnderTheirInvariants) {
    BuildParty(3, {10}, true);
    BuildParty(4, {11});
    BuildParty(5, {12});
    BuildParty(6, {13});
    ClearMessages();
    Receive(MsgTestWire(PARTY_SRV_INVITE_SENT).U16(4));
    Receive(MsgTestWire(PARTY_SRV_INVITE_SENT).U16(6));
    Receive(MsgTestWire(PARTY_SRV_INVITE_RECEIVED).U16(5));
    EXPECT_EQ(MessageIds(), (std::vector<unsigned>{UI_MSG_PARTY_INVITE_SENT, UI_MSG_PARTY_INVITE_SENT,
                                                   UI_MSG_PARTY_INVITE_RECEIVED}));
    TArray<uint32_t> sent, received;
    PartyCliGetInvitesSent(&sent);
    PartyCliGetInvitesReceived(&received);
    // The list keeps the order of arrival, 4 before 6.
    EXPECT_EQ(std::vector<uint32_t>(sent.Ptr(), sent.Term()), (std::vector<uint32_t>{4, 6}));
    EXPECT_EQ(std::vector<uint32_t>(received.Ptr(), received.Term()), (std::vector<uint32_t>{5}));
    // Player 13 is in party 6, which the own party invited. Player 12 is in party 5, which did the
    // inviting, and that does not count as being invited.
    EXPECT_TRUE(PartyCliIsPlayerInvited(13));
    EXPECT_FALSE(PartyCliIsPlayerInvited(12));
    // Broken invariants: dropped, lists unchanged.
    const uint16_t bad[][2] = {
        {PARTY_SRV_INVITE_RECEIVED, 4},       // linked already
        {PARTY_SRV_INVITE_SENT, 9},           // no such party
        {PARTY_SRV_INVITE_SENT_END_1, 5},     // in the other list
        {PARTY_SRV_INVITE_RECEIVED_END_0, 4}, // in the other list
        {PARTY_SRV_INVITE_SENT_END_3, 3},     // not linked
    };
    ClearMessages();
    const unsigned errors = ErrorCount();
    for (const auto& b : bad) Receive(MsgTestWire(b[0]).U16(b[1]));
    // One Error line for each of the five rows above.
    EXPECT_EQ(ErrorCount(), errors + 5);
    EXPECT_TRUE(MessageIds().empty());
    struct End {
        uint16_t msg;
        uint32_t party, reason;
    };
    // The reason is not a field on the wire. It is given by which of the END messages arrives, and
    // both lists report it through the same UI message as {party, reason}.
    const End ends[] = {{PARTY_SRV_INVITE_SENT_END_1, 4, 1},
                        {PARTY_SRV_INVITE_RECEIVED_END_2, 5, 2},
                        {PARTY_SRV_INVITE_SENT_END_3, 6, 3}};
    for (const End& e : ends) Receive(MsgTestWire(e.msg).U16(e.party));
    const auto ended = Messages(UI_MSG_PARTY_INVITE_ENDED);
    ASSERT_EQ(ended.size(), 3u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(ended[i].words, (std::vector<uint32_t>{ends[i].party, ends[i].reason}));
    EXPECT_EQ(m_context->client.invitesSentCount, 0u);
    EXPECT_EQ(m_context->client.invitesReceivedCount, 0u);
    // Party 4 was in the sent list until its end message. That it can now enter the received list
    // shows that the old link is gone; the same message was refused above while the link existed.
    Receive(MsgTestWire(PARTY_SRV_INVITE_RECEIVED).U16(4)); // free again
    Receive(MsgTestWire(PARTY_SRV_INVITE_RECEIVED_END_0).U16(4));
    // The three earlier end records are still in the list, so the newest one is taken from the
    // back.
    EXPECT_EQ(Messages(UI_MSG_PARTY_INVITE_ENDED).back().words, (std::vector<uint32_t>{4, 0}));
}

// The last choices from the server are kept in the context, so that the UI can ask for them again
// without another request.
TEST_F(PyCliRecvTest, MissionChoicesAreCachedAndPostedAgain) {
    MsgTestWire wire(PARTY_SRV_MISSION_CHOICES);
    // The missions follow a 16-bit count, the triples an 8-bit count of triples rather than of
    // values: 2 stands for the six numbers after it. They are cached as one flat list. 0xFFFF is
    // stored as it comes and does not end the mission list.
    wire.U16(3).U16(101).U16(0xFFFF).U16(7).U8(2).U32(1).U32(2).U32(3).U32(4).U32(5).U32(6);
    Receive(wire);
    EXPECT_EQ(std::vector<uint32_t>(m_context->choiceMissions.Ptr(), m_context->choiceMissions.Term()),
              (std::vector<uint32_t>{101, 0xFFFF, 7}));
    EXPECT_EQ(std::vector<uint32_t>(m_context->choiceTriples.Ptr(), m_context->choiceTriples.Term()),
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    const PartyMissionChoices posted = Messages(UI_MSG_PARTY_MISSION_CHOICES)[0].As<PartyMissionChoices>();
    // The record refers to the cached list itself. Its content therefore changes for a holder of
    // the pointer when the next message replaces the cache.
    EXPECT_EQ(posted.missions, &m_context->choiceMissions);
    ClearMessages();
    PartyCliShowMissionChoices();
    EXPECT_EQ(Messages(UI_MSG_PARTY_MISSION_CHOICES).size(), 1u);
    // With choices cached, the call is answered locally. In the request tests, where none were
    // received, the same call sends message 154.
    EXPECT_TRUE(Sent().empty());
    // Empty lists replace the cache.
    Receive(MsgTestWire(PARTY_SRV_MISSION_CHOICES).U16(0).U8(0));
    EXPECT_EQ(m_context->choiceMissions.Count(), 0u);
    EXPECT_EQ(m_context->choiceTriples.Count(), 0u);
}

// Each result code yields two posts with the same text, a chat line and the record of its own
// message.
TEST_F(PyCliRecvTest, CodesShowTheirTextsInChat) {
    struct Case {
        uint16_t msg;
        uint32_t code;
        unsigned uiMsg;
        unsigned textId; // of the line and the record
    };
    const Case cases[] = {
        {PARTY_SRV_CODE, 3, UI_MSG_PARTY_CODE, 2582},
        {PARTY_SRV_CODE, 2, UI_MSG_PARTY_CODE, 2599},              // no text of its own
        {PARTY_SRV_ENTER_CODE, 81, UI_MSG_PARTY_ENTER_CODE, 2599}, // past the table
        {PARTY_SRV_ENTER_CODE, 255, UI_MSG_PARTY_ENTER_CODE, 2599},
        {PARTY_SRV_CANCEL_CODE, 80, UI_MSG_PARTY_CANCEL_CODE, 89156},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ClearMessages();
        Receive(MsgTestWire(c.msg).U8(c.code));
        // Posted texts are in coded form, so the expected text goes through the same coding before
        // the comparison.
        const std::u16string expected = PartyTestCoded(TextGet(c.textId));
        const auto chat = Messages(UI_MSG_CHAT_LINE);
        ASSERT_EQ(chat.size(), 1u);
        EXPECT_EQ(chat[0].words[0], 10u);
        EXPECT_EQ(chat[0].text, expected);
        const auto posted = Messages(c.uiMsg);
        ASSERT_EQ(posted.size(), 1u);
        // The record keeps the number the server sent even when the text falls back to 2599, so
        // 255 is still posted as 255.
        EXPECT_EQ(posted[0].words[0], c.code);
        EXPECT_EQ(posted[0].text, expected);
    }
    // Codes with parameters: without a mission they format zeros.
    ClearMessages();
    Receive(MsgTestWire(PARTY_SRV_CODE).U8(47));
    EXPECT_EQ(Messages(UI_MSG_PARTY_CODE)[0].text, PartyTestCoded(TextFormat(2601, 1u, 0u, 2u, 0u)));
    ClearMessages();
    Receive(MsgTestWire(PARTY_SRV_CODE).U8(69));
    EXPECT_EQ(Messages(UI_MSG_PARTY_CODE)[0].text, PartyTestCoded(TextFormat(57809, 1u, 0u)));
    ClearMessages();
    // Here the parameter put into the text is itself a text, 82779, not a number.
    Receive(MsgTestWire(PARTY_SRV_CODE).U8(71));
    EXPECT_EQ(Messages(UI_MSG_PARTY_CODE)[0].text, PartyTestCoded(TextFormat(82876, 10u, TextGet(82779))));
}

// Compares the answers to a request with plain notices. Both fill a record, but only the answers
// end the pending request.
TEST_F(PyCliRecvTest, RequestResultsAndNotices) {
    struct Case {
        std::string wire;
        unsigned uiMsg;
        std::vector<uint32_t> words; // the record's integer words
        int textId;                  // -1: the wire's text; 0: none
    };
    const std::u16string serverText = PartyTestCoded(TextGet(555));
    // Where the server sends no code, the first word is 81. The second word is 8 for a code or a
    // text, and the notice's own number for a request notice, hence {81, 7} for notice 7.
    const Case cases[] = {
        {MsgTestWire(PARTY_SRV_REQUEST_CODE).U8(4), UI_MSG_PARTY_REQUEST_RESULT, {4, 8}, 2583},
        {MsgTestWire(PARTY_SRV_REQUEST_TEXT).Text(serverText), UI_MSG_PARTY_REQUEST_RESULT, {81, 8}, -1},
        {MsgTestWire(PARTY_SRV_REQUEST_NOTICE).U8(7), UI_MSG_PARTY_REQUEST_RESULT, {81, 7}, 51804},
        {MsgTestWire(PARTY_SRV_REQUEST_NOTICE).U8(8), UI_MSG_PARTY_REQUEST_RESULT, {81, 8}, 0},
        {MsgTestWire(PARTY_SRV_NOTICE).U8(0), UI_MSG_PARTY_NOTICE, {0}, 33746},
        {MsgTestWire(PARTY_SRV_NOTICE).U8(200), UI_MSG_PARTY_NOTICE, {200}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textId);
        // Set anew for each row, since an answer clears it. Otherwise the check at the end of the
        // loop would say nothing about the later rows.
        m_context->client.flags |= PARTY_FLAG_REQUEST_PENDING;
        ClearMessages();
        Receive(c.wire);
        ASSERT_EQ(MessageIds(), (std::vector<unsigned>{c.uiMsg})); // no chat line
        const PartyTestMsg posted = Messages(c.uiMsg)[0];
        // Compares just the leading words that the row lists, because the record may hold more
        // words after them.
        EXPECT_EQ(std::vector<uint32_t>(posted.words.begin(), posted.words.begin() + c.words.size()),
                  c.words);
        // A textId of 0 expects a record with no text at all, which is not the same as the
        // fallback text used for unknown codes.
        EXPECT_EQ(posted.hasText, c.textId != 0);
        if (c.textId > 0) EXPECT_EQ(posted.text, PartyTestCoded(TextGet(c.textId)));
        if (c.textId < 0) EXPECT_EQ(posted.text, serverText);
        // The flag survives only the two PARTY_SRV_NOTICE rows, as they are not answers to a
        // request.
        EXPECT_EQ(!!(m_context->client.flags & PARTY_FLAG_REQUEST_PENDING), c.uiMsg == UI_MSG_PARTY_NOTICE);
    }
}

// Each row names the bits its message must set and those it must clear; a 0 in either column makes
// that check pass without testing anything.
TEST_F(PyCliRecvTest, FlagMessages) {
    struct Case {
        std::string wire;
        uint32_t set, cleared;
        unsigned uiMsg;
    };
    const Case cases[] = {
        {MsgTestWire(PARTY_SRV_MODE).U8(2), PARTY_FLAG_MODE, 0, UI_MSG_PARTY_MODE},
        {MsgTestWire(PARTY_SRV_MODE).U8(0), 0, PARTY_FLAG_MODE, UI_MSG_PARTY_MODE},
        {MsgTestWire(PARTY_SRV_MARKED), PARTY_FLAG_MARKED, 0, UI_MSG_PARTY_MARKED},
        {MsgTestWire(PARTY_SRV_REDIRECT), PARTY_FLAG_REDIRECT, 0, UI_MSG_PARTY_REDIRECT},
        {MsgTestWire(PARTY_SRV_LEADER).U8(1), PARTY_FLAG_LEADER, 0, UI_MSG_PARTY_LEADER},
        {MsgTestWire(PARTY_SRV_LEADER).U8(0), 0, PARTY_FLAG_LEADER, UI_MSG_PARTY_LEADER},
        {MsgTestWire(PARTY_SRV_ENTER_CODE).U8(3), 0, PARTY_FLAG_ENTER_PENDING, UI_MSG_PARTY_ENTER_CODE},
        {MsgTestWire(PARTY_SRV_CANCEL_CODE).U8(3), 0, PARTY_FLAG_CANCEL_PENDING, UI_MSG_PARTY_CANCEL_CODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uiMsg);
        // Turns on the bits the message is meant to clear, so that finding them off afterwards is
        // the work of the message.
        m_context->client.flags |= c.cleared;
        ClearMessages();
        Receive(c.wire);
        EXPECT_EQ(m_context->client.flags & c.set, c.set);
        EXPECT_EQ(m_context->client.flags & c.cleared, 0u);
        EXPECT_EQ(Messages(c.uiMsg).size(), 1u);
    }
    EXPECT_TRUE(PartyCliTestFlag100());
    ClearMessages();
    // This text comes from the server already coded and is passed on unchanged.
    Receive(MsgTestWire(PARTY_SRV_NOTICE_TEXT).Text(PartyTestCoded(TextGet(42))));
    EXPECT_EQ(Messages(UI_MSG_NOTICE_TEXT)[0].text, PartyTestCoded(TextGet(42)));
    Receive(MsgTestWire(PARTY_SRV_BATTLES_CHANGED));
    EXPECT_EQ(Messages(UI_MSG_PARTY_BATTLES).size(), 1u);
}

} // namespace
