// GuCliMemberTest.cpp: the invitations (slots reused, counters by kind, the first match removed, bounds) and
// the members (replaced by name, slots reused, counters by rank, the member update assembled and applied on
// the fake clock, bounds, ranks that name no rank dropped).
#include "Vq/Guild/Cli/Tests/GuildCliTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

using GuCliMemberTest = GuildCliTestContext;

// The cast works because a pointer to a struct's first field is also a pointer to the struct. A
// null name stays null through it, so the callers' null checks on the result still tell an empty
// slot.
const GuildMemberEntry* GuildMemberTestEntry(const wchar* name) {
    return (const GuildMemberEntry*)name; // the name is the entry's first field
}

TEST_F(GuCliMemberTest, InvitationsTakeFreedSlotsMostRecentFirst) {
    // The test clock moves only when it is advanced, so this reading is exactly the receive time
    // stored by the invitations below.
    const uint32_t before = TimeGetMs();
    // A name of 19 characters has to come through uncut.
    Receive(InviteAdd(1, GUILD_INVITE_ALLIANCE, std::u16string(19, u'x'), 0xA, 0xB));
    Receive(InviteAdd(2, GUILD_INVITE_GUEST));
    Receive(InviteAdd(3, GUILD_INVITE_MEMBER));
    Receive(InviteAdd(4, GUILD_INVITE_GUEST));
    const GuildInviteEntry* first = GuildCliGetInvite(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::u16string(first->name), std::u16string(19, u'x'));
    EXPECT_EQ(std::u16string(first->guildName), u"Inviting");
    EXPECT_EQ(std::u16string(first->tag), u"INV");
    EXPECT_EQ(first->valueA, 0xAu);
    EXPECT_EQ(first->valueB, 0xBu);
    EXPECT_EQ(first->receiveTime, before);
    EXPECT_EQ(first->slot, 1u);
    // The message hands out a pointer to the stored entry itself, not a copy, so it is compared by
    // address.
    EXPECT_EQ(Messages(UI_MSG_GUILD_INVITE_ADDED)[0].As<GuildUiInvite>().invite, first);
    EXPECT_EQ(GuildCliGetInviteCount(GUILD_INVITE_GUEST), 2u);
    EXPECT_EQ(GuildCliGetInviteCount(3), 0u);

    ClearMessages();
    // Frees slot 2 before slot 4. That order decides which slot the later invitations take.
    Receive(MsgTestWire(GUILD_SRV_INVITE_REMOVE).Bytes(GuildTestGuid(2)).U8(GUILD_INVITE_GUEST));
    Receive(MsgTestWire(GUILD_SRV_INVITE_REMOVE).Bytes(GuildTestGuid(4)).U8(GUILD_INVITE_GUEST));
    Receive(MsgTestWire(GUILD_SRV_INVITE_REMOVE).Bytes(GuildTestGuid(4)).U8(GUILD_INVITE_GUEST)); // gone
    // Guid 1 is stored as an alliance invitation. The removal says guest, so guid and kind do not
    // both match and the entry stays.
    Receive(
        MsgTestWire(GUILD_SRV_INVITE_REMOVE).Bytes(GuildTestGuid(1)).U8(GUILD_INVITE_GUEST)); // kind differs
    const auto removed = Messages(UI_MSG_GUILD_INVITE_REMOVED);
    // Four removals were received but only the two that found an entry post a message, each
    // carrying the slot it freed.
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].words[0], 2u);
    EXPECT_EQ(removed[1].words[0], 4u);
    EXPECT_EQ(GuildCliGetInviteCount(GUILD_INVITE_GUEST), 0u);
    EXPECT_EQ(GuildCliGetInviteGuid(2), nullptr);

    Receive(InviteAdd(5, GUILD_INVITE_GUEST));
    Receive(InviteAdd(6, GUILD_INVITE_GUEST));
    Receive(InviteAdd(7, GUILD_INVITE_GUEST));
    // Freed slots work as a stack: 2 and then 4 were freed, so guid 5 takes slot 4, guid 6 takes
    // slot 2, and guid 7 finds none free and gets the new slot 5. The first word of a test guid is
    // the number given to InviteAdd.
    EXPECT_EQ(GuildCliGetInviteGuid(4)[0], 5u); // the slot freed last
    EXPECT_EQ(GuildCliGetInviteGuid(2)[0], 6u);
    EXPECT_EQ(GuildCliGetInviteGuid(5)[0], 7u); // then the array grows
    std::vector<uint32_t> slots;
    // The walk starts from a cursor of 0 and goes by slot, not by arrival, so the reused slots 2
    // and 4 come back in their places between the older entries.
    uint32_t cursor = 0;
    while (const GuildInviteEntry* invite = GuildCliNextInvite(&cursor)) slots.push_back(invite->slot);
    EXPECT_EQ(slots, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

TEST_F(GuCliMemberTest, InvitationsDroppedWhenTheyCannotBeKept) {
    // GUILD_INVITE_KINDS is one past the last kind, so the entry has no counter to go to and is
    // refused with one logged error.
    Receive(InviteAdd(1, GUILD_INVITE_KINDS));
    EXPECT_EQ(TakeErrors().size(), 1u);
    EXPECT_EQ(GuildCliGetInvite(1), nullptr);
    // The loop runs to GUILD_INVITES_MAX inclusive, one more than fits. All of them carry guid 1,
    // which shows that a repeated guid takes a new slot each time and does not replace the earlier
    // invitation.
    for (unsigned i = 0; i <= GUILD_INVITES_MAX; ++i) Receive(InviteAdd(1, GUILD_INVITE_GUEST));
    EXPECT_EQ(TakeErrors().size(), 1u);
    EXPECT_EQ(GuildCliGetInviteCount(GUILD_INVITE_GUEST), GUILD_INVITES_MAX);
    // The array is one longer than the number of invitations because slots count from 1 and
    // element 0 holds none.
    EXPECT_EQ(m_context->invites.Count(), GUILD_INVITES_MAX + 1);
}

TEST_F(GuCliMemberTest, MembersReplacedByName) {
    // The arguments are name, rank, character name and online state. The empty character name
    // makes the handler fall back to the name.
    Receive(MemberAdd(u"Ann", 1, u"", 1));
    Receive(MemberAdd(u"Bob", 4, u"Bobby"));
    const GuildMemberEntry* ann = GuildMemberTestEntry(GuildCliGetMemberBySlot(1));
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(std::u16string(ann->charName), u"Ann"); // no character name: the name
    EXPECT_EQ(std::u16string(ann->inviter), u"Boss");
    EXPECT_EQ(std::u16string(ann->text), u"hello");
    EXPECT_EQ(ann->valueA, 11u);
    EXPECT_EQ(ann->joinDate, 12u);
    EXPECT_EQ(std::u16string(GuildMemberTestEntry(GuildCliGetMemberBySlot(2))->charName), u"Bobby");
    // Bob's rank 4 counts as an officer and Ann's rank 1 does not. Once Ann returns with rank 5,
    // the count is 2.
    EXPECT_EQ(GuildCliCountOfficers(), 1u);
    ASSERT_EQ(Messages(UI_MSG_GUILD_MEMBER_ADDED).size(), 2u);
    EXPECT_EQ(Messages(UI_MSG_GUILD_MEMBER_ADDED)[0].texts[0], u"Ann");

    ClearMessages();
    Receive(MemberAdd(u"Ann", 5)); // replaces Ann: removed (slot 1), then added in the freed slot
    // Listeners see a replacement as a removal followed by an addition, so a view that keeps
    // members by slot can drop the old row before it gets the new one.
    EXPECT_EQ(MessageIds(), (std::vector<unsigned>{UI_MSG_GUILD_MEMBER_REMOVED, UI_MSG_GUILD_MEMBER_ADDED}));
    EXPECT_EQ(Messages(UI_MSG_GUILD_MEMBER_REMOVED)[0].words[0], 1u);
    EXPECT_EQ(GuildMemberTestEntry(GuildCliGetMemberBySlot(1))->rank, 5u);
    EXPECT_EQ(m_context->memberCount, 2u);
    // The removal half of the replacement has to take Ann out of her old rank's counter, or rank 1
    // would keep counting a member who is no longer there.
    EXPECT_EQ(m_context->rankCount[1], 0u);
    EXPECT_EQ(GuildCliCountOfficers(), 2u);

    ClearMessages();
    Receive(MsgTestWire(GUILD_SRV_MEMBER_REMOVE).Text(u"ann")); // names compare exactly
    EXPECT_TRUE(MessageIds().empty());
    Receive(MsgTestWire(GUILD_SRV_MEMBER_REMOVE).Text(u"Bob"));
    EXPECT_EQ(Messages(UI_MSG_GUILD_MEMBER_REMOVED)[0].words[0], 2u);
    std::vector<std::u16string> names;
    uint32_t cursor = 0;
    while (const wchar* name = GuildCliNextMember(&cursor)) names.push_back(name);
    // The walk passes over slot 2, which Bob's removal left empty.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Ann"}));
}

TEST_F(GuCliMemberTest, MembersDroppedWhenTheyCannotBeKept) {
    // GUILD_RANKS is the first value that names no rank. Storing it would index past the counters
    // by rank, so the member is refused whole.
    Receive(MemberAdd(u"Ann", GUILD_RANKS));
    EXPECT_EQ(TakeErrors().size(), 1u);
    EXPECT_EQ(m_context->memberCount, 0u);
    // Each name must be new, since a repeated one would replace a member and the list would never
    // fill. The number is written as three letters, lowest first: 0 gives MAAA and 27 gives MBBA.
    // The last round is one member too many and logs the only error.
    for (unsigned i = 0; i <= GUILD_MEMBERS_MAX; ++i)
        Receive(MemberAdd(u"M" + std::u16string(1, u'A' + i % 26) + std::u16string(1, u'A' + i / 26 % 26) +
                              std::u16string(1, u'A' + i / 676),
                          0));
    EXPECT_EQ(m_context->memberCount, GUILD_MEMBERS_MAX);
    EXPECT_EQ(TakeErrors().size(), 1u);
    // MAAA is the member of round 0. Its old entry is removed first, which frees the slot that the
    // full list needs.
    Receive(MemberAdd(u"MAAA", 3)); // a known name still replaces its member
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(m_context->rankCount[3], 1u);
}

TEST_F(GuCliMemberTest, UpdateAppliesItsParts) {
    Receive(MemberAdd(u"Ann", 2, u"Annie", 0));
    const GuildMemberEntry* ann = GuildMemberTestEntry(GuildCliGetMemberBySlot(1));
    // Kept as the base for the time checks, because the entry is changed in place and its update
    // time is overwritten.
    const uint32_t added = ann->updateTime;
    TimeAdvance(500);
    // The three parts only build up the pending update in the context. Ann's entry changes when an
    // apply message names her.
    Receive(MsgTestWire(GUILD_SRV_UPDATE_TEXT).U32(0).Text(u"new text"));
    Receive(MsgTestWire(GUILD_SRV_UPDATE_ONLINE).U32(77).U32(1));
    Receive(MsgTestWire(GUILD_SRV_UPDATE_RANK).U8(4));
    ClearMessages();
    Receive(MsgTestWire(GUILD_SRV_UPDATE_APPLY).Text(u"Nobody")); // no such member: stays pending
    EXPECT_TRUE(MessageIds().empty());
    ASSERT_NE(m_context->memberUpdate, nullptr);
    Receive(MsgTestWire(GUILD_SRV_UPDATE_APPLY).Text(u"Ann"));
    // Applying uses the pending update up, so a second apply would find nothing.
    EXPECT_EQ(m_context->memberUpdate, nullptr);
    EXPECT_EQ(std::u16string(ann->charName), u"Annie"); // not part of the update
    EXPECT_EQ(std::u16string(ann->text), u"new text");
    EXPECT_EQ(ann->valueA, 77u);
    EXPECT_EQ(ann->online, 1u);
    // The entry takes the clock's time, 500 after it was added.
    EXPECT_EQ(ann->updateTime, added + 500);
    EXPECT_EQ(ann->rank, 4u);
    EXPECT_EQ(GuildCliCountOfficers(), 1u);
    const auto updated = Messages(UI_MSG_GUILD_MEMBER_UPDATED);
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0].texts[0], u"Ann");
    const GuildUiMemberUpdated ui = updated[0].As<GuildUiMemberUpdated>();
    // The message carries the values from before the change. The entry already holds the new ones
    // when listeners read it.
    EXPECT_EQ(ui.updateTimeBefore, added);
    EXPECT_EQ(ui.onlineBefore, 0u);

    // A character name alone leaves the time; removing the member leaves the counters as before he came.
    TimeAdvance(100);
    // The clock now stands at 600 after the addition. An update that touched the time would show
    // that and not 500.
    Receive(MsgTestWire(GUILD_SRV_UPDATE_CHAR_NAME).Text(u"Anna"));
    Receive(MsgTestWire(GUILD_SRV_UPDATE_APPLY).Text(u"Ann"));
    EXPECT_EQ(std::u16string(ann->charName), u"Anna");
    EXPECT_EQ(ann->updateTime, added + 500);
    Receive(MsgTestWire(GUILD_SRV_MEMBER_REMOVE).Text(u"Ann"));
    // The update moved Ann from rank 2 to rank 4, and the removal subtracts from the rank she
    // holds now. Had the update changed only the entry, rank 2 would still count 1 here.
    for (uint32_t rank = 0; rank < GUILD_RANKS; ++rank) EXPECT_EQ(m_context->rankCount[rank], 0u);
    EXPECT_EQ(GuildCliCountOfficers(), 0u);
}

TEST_F(GuCliMemberTest, UpdateErrors) {
    Receive(MemberAdd(u"Ann", 2));
    // Empties the error log, so each count below belongs to the one message before it.
    TakeErrors();
    ClearMessages();
    Receive(MsgTestWire(GUILD_SRV_UPDATE_APPLY).Text(u"Ann")); // nothing pending
    EXPECT_EQ(TakeErrors().size(), 1u);
    // The bad rank is refused before a pending update is created, so it cannot reach a member
    // through a later apply.
    Receive(MsgTestWire(GUILD_SRV_UPDATE_RANK).U8(GUILD_RANKS)); // names no rank: no update made
    EXPECT_EQ(TakeErrors().size(), 1u);
    EXPECT_EQ(m_context->memberUpdate, nullptr);
    EXPECT_TRUE(MessageIds().empty());
    EXPECT_EQ(m_context->rankCount[2], 1u);
}

TEST_F(GuCliMemberTest, NamesStopWithinTheirFields) {
    // A record handed to the handler without terminators: every text stops inside its own field.
    GuildMsgMemberAdd m{};
    m.id = GUILD_SRV_MEMBER_ADD;
    std::fill(std::begin(m.name), std::end(m.name), u'a');
    std::fill(std::begin(m.charName), std::end(m.charName), u'b');
    std::fill(std::begin(m.inviter), std::end(m.inviter), u'c');
    std::fill(std::begin(m.text), std::end(m.text), u'd');
    m.rank = 1;
    // Calling the handler directly skips the decoding, so the record can hold fields filled to
    // their last character. A return of 1 shows that such texts are cut and the member is still
    // accepted.
    EXPECT_EQ(GuildCliRecvMemberAdd(&m, nullptr), 1);
    const GuildMemberEntry* member = GuildMemberTestEntry(GuildCliGetMemberBySlot(1));
    ASSERT_NE(member, nullptr);
    // Each stored text keeps its last place for the terminator. Building the string reads up to
    // that terminator, so a missing one would let the characters of the next field run in and fail
    // the comparison.
    EXPECT_EQ(std::u16string(member->name), std::u16string(19, u'a'));
    EXPECT_EQ(std::u16string(member->charName), std::u16string(19, u'b'));
    EXPECT_EQ(std::u16string(member->inviter), std::u16string(19, u'c'));
    EXPECT_EQ(std::u16string(member->text), std::u16string(63, u'd'));
}

} // namespace
