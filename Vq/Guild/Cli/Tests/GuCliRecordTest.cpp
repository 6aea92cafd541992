// GuCliRecordTest.cpp: the guild records (288, 289 and the messages that update one field), the own guild
// (280, 281, 305, 285, 302), the guild message, the guild list and the holders of places it names, the
// history, the resets, and the server data the state cannot take, which is logged and dropped with the state
// as it was.
#include "Vq/Guild/Cli/Tests/GuildCliTestContext.h"

#include "Engine/Text/Text.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/Tests/ConstMissionTestTables.h"
#include "Vq/Mission/Cli/MissionCli.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using GuCliRecordTest = GuildCliTestContext;

TEST_F(GuCliRecordTest, DefaultsWithoutRecords) {
    // The starting values differ from the expected defaults, so the getter has to write both
    // outputs even when there is no record.
    uint32_t faction = 0, points = 9;
    // Index 0 means the own guild, of which there is none yet. Index 1 has no record, and 70000 is
    // more than the 16-bit index of the messages can carry.
    for (uint32_t index : {0u, 1u, 70000u}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(GuildCliGetGuildName(index), nullptr);
        EXPECT_EQ(GuildCliGetGuildTag(index), nullptr);
        EXPECT_EQ(GuildCliGetGuildStatus(index), 0u);
        EXPECT_EQ(GuildCliGetGuildCape(index), nullptr);
        EXPECT_FALSE(GuildCliIsGuildFlagged(index));
        EXPECT_FALSE(GuildCliIsInAlliance(index));
        GuildCliGetGuildFaction(index, &faction, &points);
        EXPECT_EQ(faction, GUILD_FACTION_NONE);
        EXPECT_EQ(points, 0u);
        EXPECT_EQ(GuildCliGetGuildKind(index), GUILD_KIND_UNKNOWN);
        // Joined with OR, the three numbers give 0 only when each of them is 0.
        EXPECT_EQ(GuildCliGetGuildNumber1(index) | GuildCliGetGuildNumber2(index) |
                      GuildCliGetGuildNumber3(index),
                  0u);
    }
    // MISSIONS, one past the last mission, stands for no hall.
    EXPECT_EQ(GuildCliGetHallMission(), MISSIONS);
    EXPECT_EQ(GuildCliGetMemberName(), nullptr);
    // Without a guild message the text is empty rather than null, unlike the member name above.
    EXPECT_EQ(GuildCliGetMessage(), std::u16string());
}

TEST_F(GuCliRecordTest, RecordFillsAndCuts) {
    const std::u16string longName(31, u'n'); // the longest the field carries
    // The arguments after the tag are status, faction, points and the server byte. A byte of 3
    // makes guild 5 both flagged and the marked guild.
    Receive(Record(5, 0x55, longName, u"ABCDE", 19, 2, 300, 3));
    EXPECT_EQ(std::u16string(GuildCliGetGuildName(5)), std::u16string(31, u'n'));
    EXPECT_EQ(std::u16string(GuildCliGetGuildTag(5)), u"ABCD"); // a tag of five characters keeps four
    EXPECT_EQ(GuildCliGetGuildCape(5), nullptr);                // status 19: no cape yet
    EXPECT_TRUE(GuildCliIsGuildFlagged(5));
    EXPECT_EQ(GuildCliGetMarkedGuild(), 5u);
    uint32_t faction, points;
    GuildCliGetGuildFaction(5, &faction, &points);
    EXPECT_EQ(faction, 2u);
    EXPECT_EQ(points, 300u);
    const auto added = Messages(UI_MSG_GUILD_RECORD_ADDED);
    ASSERT_EQ(added.size(), 1u);
    const GuildUiRecord ui = added[0].As<GuildUiRecord>();
    EXPECT_EQ(ui.guildIndex, 5u);
    // The message points at the stored record, so listeners see the same data as the getters.
    EXPECT_EQ(ui.record, m_context->guilds[5]);

    // Flags of the server byte stay set by later 288s of the same guild; the cape shows from status 20.
    Receive(Record(5, 0x55, u"N", u"T", 20, 2, 300, 0));
    EXPECT_TRUE(GuildCliIsGuildFlagged(5));
    const GuildCape* cape = GuildCliGetGuildCape(5);
    ASSERT_NE(cape, nullptr);
    // 0x606 does not fit in a byte, so this also shows that the value is stored at its full width.
    EXPECT_EQ(cape->values[5], 0x606u);
    EXPECT_EQ(cape->values[6], 7u);
}

TEST_F(GuCliRecordTest, FullRecordThenRecordOfTheSameOrAnotherGuild) {
    // The arguments are index, guild id, kind and the three numbers, followed by two more values,
    // the last of which sets the server flag.
    Receive(RecordFull(6, 0x66, 2, 11, 12, 13, 0, 1));
    EXPECT_EQ(GuildCliGetGuildKind(6), 2u);
    EXPECT_EQ(GuildCliGetGuildNumber1(6), 11u);
    EXPECT_EQ(GuildCliGetGuildNumber2(6), 12u);
    EXPECT_EQ(GuildCliGetGuildNumber3(6), 13u);
    EXPECT_EQ(m_context->guilds[6]->flags, GUILD_FLAG_FULL | GUILD_FLAG_SERVER);
    ASSERT_EQ(Messages(UI_MSG_GUILD_RECORD_SET).size(), 1u);

    // The same guild: kind, numbers 1 and 2 and the flags stay; 288 sets number 3 to 0.
    Receive(Record(6, 0x66));
    EXPECT_EQ(GuildCliGetGuildKind(6), 2u);
    EXPECT_EQ(GuildCliGetGuildNumber1(6), 11u);
    EXPECT_EQ(GuildCliGetGuildNumber3(6), 0u);
    EXPECT_EQ(m_context->guilds[6]->flags, GUILD_FLAG_FULL | GUILD_FLAG_SERVER);

    // Another guild in the slot: kind back to 7, flag 2 and the numbers cleared though 288 carries none.
    Receive(RecordFull(6, 0x66, 2, 11, 12, 13, 0, 1));
    Receive(Record(6, 0x67));
    EXPECT_EQ(GuildCliGetGuildKind(6), GUILD_KIND_UNKNOWN);
    EXPECT_EQ(m_context->guilds[6]->flags, 0u);
    EXPECT_EQ(GuildCliGetGuildNumber1(6) | GuildCliGetGuildNumber2(6), 0u);
    // Finding a guild by id has to follow the slot's new owner: 0x67 leads to slot 6 and 0x66 to
    // nothing. The temporary guid lives to the end of the statement, long enough for the call to
    // read it.
    EXPECT_EQ(GuildCliFindGuid(m_context, (const uint8_t*)GuildTestGuid(0x67).data()), m_context->guilds[6]);
    EXPECT_EQ(GuildCliFindGuid(m_context, (const uint8_t*)GuildTestGuid(0x66).data()), nullptr);
}

TEST_F(GuCliRecordTest, FieldMessagesPostForTheOwnGuildOnly) {
    // JoinGuild makes index 3 the own guild, so index 4 below is the other one.
    JoinGuild(5);
    Receive(Record(4, 4));
    ClearMessages();
    // One row for each message that sets a single number, with the interface message it posts and
    // the getter that reads it back.
    struct Case {
        uint32_t id;
        unsigned uiMsg;
        uint32_t (*get)(uint32_t);
    };
    const Case cases[] = {
        {GUILD_SRV_NUMBER_3, UI_MSG_GUILD_NUMBER_3, GuildCliGetGuildNumber3},
        {GUILD_SRV_NUMBER_1, UI_MSG_GUILD_NUMBER_1, GuildCliGetGuildNumber1},
        {GUILD_SRV_NUMBER_2, UI_MSG_GUILD_NUMBER_2, GuildCliGetGuildNumber2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ClearMessages();
        // The value of another guild is stored, but nothing is posted for it.
        Receive(MsgTestWire(c.id).U16(4).U32(40));
        EXPECT_EQ(c.get(4), 40u);
        EXPECT_TRUE(Messages(c.uiMsg).empty());
        Receive(MsgTestWire(c.id).U16(3).U32(30));
        // The message named index 3, and the getter reached the same record through 0.
        EXPECT_EQ(c.get(0), 30u); // index 0 is the own guild
        const auto posted = Messages(c.uiMsg);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].words[0], 30u);
    }
    ClearMessages();
    Receive(MsgTestWire(GUILD_SRV_FACTION).U16(4).U8(1).U32(77));
    EXPECT_TRUE(Messages(UI_MSG_GUILD_FACTION).empty());
    Receive(MsgTestWire(GUILD_SRV_FACTION).U16(3).U8(2).U32(88));
    ASSERT_EQ(Messages(UI_MSG_GUILD_FACTION).size(), 1u);
    // The faction message posts the faction and the points but no index, since it can only mean
    // the own guild.
    EXPECT_EQ(Messages(UI_MSG_GUILD_FACTION)[0].words, (std::vector<uint32_t>{2, 88}));
    Receive(MsgTestWire(GUILD_SRV_STATUS).U16(4).U8(25)); // posted for any guild
    ASSERT_EQ(Messages(UI_MSG_GUILD_STATUS).size(), 1u);
    // The status message does carry the index, because listeners cannot assume which guild it is
    // about.
    EXPECT_EQ(Messages(UI_MSG_GUILD_STATUS)[0].words, (std::vector<uint32_t>{4, 25}));
    EXPECT_EQ(GuildCliGetGuildStatus(4), 25u);
}

TEST_F(GuCliRecordTest, MessagesForAMissingRecordAreDropped) {
    JoinGuild(5);
    // Gives the own guild a known number, so the checks at the end can tell that no dropped
    // message changed it.
    Receive(MsgTestWire(GUILD_SRV_NUMBER_1).U16(3).U32(8));
    ClearMessages();
    TakeErrors();
    // Index 9 has no record. The last two cases fail for another reason: guild 3 exists, but rank
    // 6 is out of range.
    const std::string cases[] = {
        Own(9, 9, 5),
        MsgTestWire(GUILD_SRV_NUMBER_3).U16(9).U32(1),
        MsgTestWire(GUILD_SRV_FACTION).U16(9).U8(1).U32(1),
        MsgTestWire(GUILD_SRV_NUMBER_1).U16(9).U32(1),
        MsgTestWire(GUILD_SRV_STATUS).U16(9).U8(1),
        MsgTestWire(GUILD_SRV_NUMBER_2).U16(9).U32(1),
        Own(3, 3, 6), // a rank of 6 or more names no rank
        Rank(6),
    };
    for (const std::string& wire : cases) {
        // The message id is the first two bytes on the wire, low byte first, and it names the
        // failing case.
        SCOPED_TRACE((uint8_t)wire[0] | (uint8_t)wire[1] << 8);
        Receive(wire);
        // Each bad message logs exactly one error and posts nothing.
        EXPECT_EQ(TakeErrors().size(), 1u);
        EXPECT_TRUE(MessageIds().empty());
    }
    EXPECT_EQ(GuildCliGetOwnGuildIndex(), 3u);
    EXPECT_EQ(GuildCliGetOwnRank(), 5u);
    EXPECT_EQ(GuildCliGetGuildNumber1(0), 8u);
    // Still indexes 0 to 3. A dropped message for index 9 must not grow the array on its way out.
    EXPECT_EQ(m_context->guilds.Count(), 4u);
}

TEST_F(GuCliRecordTest, OwnGuildTakesTheRecordAndDropsMemberInvitations) {
    // Set before the own guild arrives, because that message copies the player name into the
    // member name.
    MissionCliSetPlayerName(u"Player One");
    Receive(InviteAdd(1, GUILD_INVITE_MEMBER));
    Receive(InviteAdd(2, GUILD_INVITE_GUEST));
    Receive(InviteAdd(3, GUILD_INVITE_MEMBER));
    // The record has to come first, since the own guild message is dropped without one. Status 20
    // is the first that shows a cape, which the message below then carries.
    Receive(Record(3, 3, u"Own", u"OWN", 20));
    ClearMessages();
    Receive(Own(3, 3, 4));
    EXPECT_EQ(GuildCliGetOwnGuildIndex(), 3u);
    EXPECT_EQ(GuildCliGetOwnRank(), 4u);
    EXPECT_EQ(std::u16string(GuildCliGetMemberName()), u"Player One");
    // Joining a guild settles the invitations to become a member, so both go. The guest invitation
    // stays.
    EXPECT_EQ(GuildCliGetInviteCount(GUILD_INVITE_MEMBER), 0u);
    EXPECT_EQ(GuildCliGetInviteCount(GUILD_INVITE_GUEST), 1u);
    EXPECT_EQ(GuildCliGetAllianceLeader(), 3u); // the own entry, rank 3
    EXPECT_EQ(GuildCliGetAllianceRank(0), GUILD_ALLIANCE_LEAD);
    // No invitation message for the dropped ones; the own guild's name, tag and cape.
    EXPECT_EQ(MessageIds(), (std::vector<unsigned>{UI_MSG_GUILD_OWN}));
    const GuildTestMsg own = Messages(UI_MSG_GUILD_OWN)[0];
    EXPECT_EQ(own.texts, (std::vector<std::u16string>{u"Own", u"OWN"}));
    const GuildUiOwn ui = own.As<GuildUiOwn>();
    EXPECT_EQ(ui.cape[0], 1u);
    EXPECT_EQ(ui.cape[5], 0x606u);
}

TEST_F(GuCliRecordTest, HallMissionFromStatus40) {
    // Status 39 is one below the status at which the hall is given out.
    JoinGuild(5, 39);
    Receive(MsgTestWire(GUILD_SRV_HALL).U16(123));
    ASSERT_EQ(Messages(UI_MSG_GUILD_HALL).size(), 1u);
    // The message is posted at any status. Only the getter holds the mission back.
    EXPECT_EQ(Messages(UI_MSG_GUILD_HALL)[0].words[0], 123u);
    EXPECT_EQ(GuildCliGetHallMission(), MISSIONS);
    Receive(MsgTestWire(GUILD_SRV_STATUS).U16(3).U8(40));
    // The mission had been stored all along, so the status change alone brings it out and the
    // server need not send the hall again.
    EXPECT_EQ(GuildCliGetHallMission(), 123u);
    // A mission past the tables is dropped; the hall stays.
    TakeErrors();
    Receive(MsgTestWire(GUILD_SRV_HALL).U16(MISSIONS + 1));
    EXPECT_EQ(TakeErrors().size(), 1u);
    EXPECT_EQ(GuildCliGetHallMission(), 123u);
    // Clearing the own guild also drops the hall, and the getter is back at the value for none.
    GuildCliClearOwnGuild();
    EXPECT_EQ(GuildCliGetHallMission(), MISSIONS);
}

TEST_F(GuCliRecordTest, GuildMessageInChatUnlessEmpty) {
    Receive(MsgTestWire(GUILD_SRV_MESSAGE).Text(u"Raid at [8]").Text(u"Chief"));
    EXPECT_EQ(std::u16string(GuildCliGetMessage()), u"Raid at [8]");
    EXPECT_EQ(std::u16string(GuildCliGetMessageAuthor()), u"Chief");
    const auto chat = Messages(UI_MSG_CHAT_LINE);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].words[0], 10u);
    // The chat line is built from text 532 with the author under 7 and the message under 8. The
    // [8] inside the message must stay plain text and not be taken for a placeholder.
    EXPECT_EQ(chat[0].texts[0], std::u16string(TextFormat(532, 7u, u"Chief", 8u, u"Raid at [8]")));
    ASSERT_EQ(Messages(UI_MSG_GUILD_MESSAGE).size(), 1u);
    EXPECT_EQ(Messages(UI_MSG_GUILD_MESSAGE)[0].texts,
              (std::vector<std::u16string>{u"Raid at [8]", u"Chief"}));

    ClearMessages();
    // An empty text clears the author as well, although the server sent one.
    Receive(MsgTestWire(GUILD_SRV_MESSAGE).Text(u"").Text(u"Chief"));
    EXPECT_TRUE(Messages(UI_MSG_CHAT_LINE).empty());
    EXPECT_EQ(std::u16string(GuildCliGetMessage()), u"");
    EXPECT_EQ(std::u16string(GuildCliGetMessageAuthor()), u"");
    // Still posted, so that listeners take the old message down. Only the chat line is left out.
    ASSERT_EQ(Messages(UI_MSG_GUILD_MESSAGE).size(), 1u);
    EXPECT_EQ(Messages(UI_MSG_GUILD_MESSAGE)[0].texts, (std::vector<std::u16string>{u"", u""}));

    // Words the coded strings reserve never reach the stored text or the chat line.
    ClearMessages();
    // The literals are split because a hex escape takes every hex digit that follows it: \x02b
    // would be one character, and so would \x03C.
    Receive(MsgTestWire(GUILD_SRV_MESSAGE)
                .Text(std::u16string(u"a\x01\x02"
                                     u"b"))
                .Text(std::u16string(u"\x03"
                                     u"C")));
    EXPECT_EQ(std::u16string(GuildCliGetMessage()), u"ab");
    EXPECT_EQ(std::u16string(GuildCliGetMessageAuthor()), u"C");
    EXPECT_EQ(Messages(UI_MSG_CHAT_LINE).size(), 1u);
}

TEST_F(GuCliRecordTest, SmallMessages) {
    Receive(MsgTestWire(GUILD_SRV_CONNECT_VALUE).U32(9));
    // A lower value does not replace a higher one, so 9 stays. 12 raises it, and 0 is the
    // exception that sets it back.
    Receive(MsgTestWire(GUILD_SRV_CONNECT_VALUE).U32(5));
    EXPECT_EQ(GuildCliGetConnectValue(), 9u);
    Receive(MsgTestWire(GUILD_SRV_CONNECT_VALUE).U32(12));
    EXPECT_EQ(GuildCliGetConnectValue(), 12u);
    Receive(MsgTestWire(GUILD_SRV_CONNECT_VALUE).U32(0));
    EXPECT_EQ(GuildCliGetConnectValue(), 0u);

    Receive(MsgTestWire(GUILD_SRV_RESULT).U32(0xABCD).U8(31));
    ASSERT_EQ(Messages(UI_MSG_GUILD_RESULT).size(), 1u);
    EXPECT_EQ(Messages(UI_MSG_GUILD_RESULT)[0].words, (std::vector<uint32_t>{0xABCD, 31}));
    Receive(MsgTestWire(GUILD_SRV_CAPE_CHANGED));
    EXPECT_EQ(Messages(UI_MSG_GUILD_CAPE_CHANGED).size(), 1u);

    EXPECT_EQ(GuildCliGetHistoryFlag(), 0u);
    Receive(MsgTestWire(GUILD_SRV_HISTORY_READY));
    Receive(MsgTestWire(GUILD_SRV_HISTORY_READY));
    // This is a flag and not a count: the second message leaves it at 1 but is posted again.
    EXPECT_EQ(GuildCliGetHistoryFlag(), 1u);
    EXPECT_EQ(Messages(UI_MSG_GUILD_HISTORY_READY).size(), 2u);

    Receive(Rank(2));
    EXPECT_EQ(GuildCliGetOwnRank(), 2u);
    EXPECT_EQ(Messages(UI_MSG_GUILD_RANK)[0].words[0], 2u);
}

TEST_F(GuCliRecordTest, GuildListSortsAndStartsAnew) {
    // The keys are out of order and 10 comes twice, to check both the sorting and the order of
    // equal keys.
    const uint32_t keys[] = {30, 10, 20, 10};
    for (uint32_t i = 0; i < 4; ++i)
        Receive(MsgTestWire(GUILD_SRV_LIST_ENTRY)
                    .U16(keys[i])
                    .U8(i)
                    .U8(i & 1)
                    .U32(100 + i)
                    .Text(u"Listed")
                    .Text(u"LISTS")
                    .U8(1)
                    .U8(2)
                    .U8(3)
                    .U8(4)
                    .U8(5)
                    .U16(6)
                    .U8(7));
    // The kind is the lowest bit of i, so the four entries split into two of each kind.
    EXPECT_EQ(m_context->listKindCount[0], 2u);
    EXPECT_EQ(m_context->listKindCount[1], 2u);
    // The search cannot rely on the order here, as sorting waits for the message that ends the
    // list.
    const GuildListEntry* unsorted = GuildCliFindListEntry(20); // found while the list still arrives
    ASSERT_NE(unsorted, nullptr);
    EXPECT_EQ(unsorted->number, 102u);
    Receive(MsgTestWire(GUILD_SRV_LIST_END).U32(77).U8(5));
    EXPECT_EQ(Messages(UI_MSG_GUILD_LIST_DONE).size(), 1u);
    // The second value of the end message is the one the getter returns.
    EXPECT_EQ(GuildCliGetListValue(), 5u);
    std::vector<uint32_t> order;
    for (unsigned i = 0; i < m_context->list.Count(); ++i) order.push_back(m_context->list[i].number);
    // The numbers are 100 plus the order of arrival. Key 10 came second and fourth and gives 101
    // and 103, then key 20 gives 102 and key 30 gives 100.
    EXPECT_EQ(order, (std::vector<uint32_t>{101, 103, 102, 100})); // by key, equal keys in arrival order
    const GuildListEntry* found = GuildCliFindListEntry(30);
    ASSERT_NE(found, nullptr);
    // The tag LISTS was sent. As in the guild records, only four characters are kept.
    EXPECT_EQ(std::u16string(found->tag), u"LIST");
    EXPECT_EQ(found->cape.values[5], 6u);
    EXPECT_EQ(GuildCliFindListEntry(25), nullptr);

    // The next entry after a complete list starts a new one; a kind past 1 is dropped before that.
    TakeErrors();
    // Kind 2 has no counter. It must be refused before the finished list is cleared, or one bad
    // entry would cost all four good ones.
    Receive(MsgTestWire(GUILD_SRV_LIST_ENTRY)
                .U16(1)
                .U8(0)
                .U8(2)
                .U32(0)
                .Text(u"")
                .Text(u"")
                .U8(0)
                .U8(0)
                .U8(0)
                .U8(0)
                .U8(0)
                .U16(0)
                .U8(0));
    EXPECT_EQ(TakeErrors().size(), 1u);
    EXPECT_EQ(m_context->list.Count(), 4u);
    Receive(MsgTestWire(GUILD_SRV_LIST_ENTRY)
                .U16(1)
                .U8(0)
                .U8(1)
                .U32(0)
                .Text(u"")
                .Text(u"")
                .U8(0)
                .U8(0)
                .U8(0)
                .U8(0)
                .U8(0)
                .U16(0)
                .U8(0));
    // The first valid entry cleared the old list before it was added. The counters began again
    // too, from 2 and 2 to 0 and 1.
    EXPECT_EQ(m_context->list.Count(), 1u);
    EXPECT_EQ(m_context->listKindCount[0], 0u);
    EXPECT_EQ(m_context->listKindCount[1], 1u);
}

// A place's holder is the list entry keyed by the place's holdable-location value: a place no guild can
// hold has none even when the list has an entry of key 0, and neither has a place whose value the list
// lacks or a mission past the table.
TEST_F(GuCliRecordTest, LocationHolderIsTheEntryOfThePlacesValue) {
    const size_t field = offsetof(ConstMissionClientData, guildMap);
    // Each triple is a mission, the offset of a field and the value to put there: mission 40 gets
    // 3, 41 gets 7 and 42 gets 5. The macro ends the test if the loading itself fails, since the
    // checks below would mean nothing.
    ASSERT_NO_FATAL_FAILURE(ConstTestLoadMissionWords({{40, field, 3}, {41, field, 7}, {42, field, 5}}));
    // The keys arrive unsorted. The entry of key 0 is there to tempt a lookup for a place that has
    // no value.
    const struct {
        uint32_t key, kind;
        const char16_t* name;
    } entries[] = {{5, 0, u"Fifth"}, {0, 0, u"Zero"}, {3, 1, u"Third"}};
    for (const auto& e : entries)
        Receive(MsgTestWire(GUILD_SRV_LIST_ENTRY)
                    .U16(e.key)
                    .U8(9)
                    .U8(e.kind)
                    .U32(40 + e.key)
                    .Text(e.name)
                    .Text(u"TG")
                    .U8(1)
                    .U8(2)
                    .U8(3)
                    .U8(4)
                    .U8(5)
                    .U16(150)
                    .U8(7));
    Receive(MsgTestWire(GUILD_SRV_LIST_END).U32(0).U8(0));
    // Mission 40 holds the value 3, and the entry with key 3 is Third, although it came last.
    const GuildListEntry* holder = GuildCliGetLocationHolder(40);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(std::u16string(holder->name), u"Third");
    EXPECT_EQ(holder->kind, 1u);
    EXPECT_EQ(holder->value, 9u);
    // An emblem of 150 shows that the cape of the list entry reaches the caller with the rest.
    EXPECT_EQ(holder->cape.values[GUILD_CAPE_EMBLEM], 150u);
    ASSERT_NE(GuildCliGetLocationHolder(42), nullptr);
    EXPECT_EQ(std::u16string(GuildCliGetLocationHolder(42)->name), u"Fifth");
    // Mission 41 has the value 7, which no entry has. Mission 43 was given no value, so the entry
    // of key 0 must not match it. The last two lie outside the table.
    for (uint32_t unheld : {41u, 43u, MISSIONS, 0xFFFFFFFFu})
        EXPECT_EQ(GuildCliGetLocationHolder(unheld), nullptr) << unheld;
    // Loads the table again without these values, so that later tests do not see them.
    ASSERT_NO_FATAL_FAILURE(ConstTestLoadMissionWords({}));
}

TEST_F(GuCliRecordTest, ListAndHistoryAreBounded) {
    // Runs one entry past the limit. The extra one has to leave both the list and its counter as
    // they are and log a single error.
    for (unsigned i = 0; i <= GUILD_LIST_MAX; ++i)
        Receive(MsgTestWire(GUILD_SRV_LIST_ENTRY)
                    .U16(i)
                    .U8(0)
                    .U8(0)
                    .U32(i)
                    .Text(u"")
                    .Text(u"")
                    .U8(0)
                    .U8(0)
                    .U8(0)
                    .U8(0)
                    .U8(0)
                    .U16(0)
                    .U8(0));
    EXPECT_EQ(m_context->list.Count(), GUILD_LIST_MAX);
    EXPECT_EQ(m_context->listKindCount[0], GUILD_LIST_MAX);
    EXPECT_EQ(TakeErrors().size(), 1u);
    for (unsigned i = 0; i <= GUILD_HISTORY_MAX; ++i)
        Receive(MsgTestWire(GUILD_SRV_HISTORY_EVENT).U32(i).Text(u"event"));
    EXPECT_EQ(m_context->history.Count(), GUILD_HISTORY_MAX);
    EXPECT_EQ(TakeErrors().size(), 1u);
    // The refused event posts nothing, so there are as many messages as stored events.
    EXPECT_EQ(Messages(UI_MSG_GUILD_HISTORY_EVENT).size(), GUILD_HISTORY_MAX);
    const GuildEventEntry* last = GuildCliGetEvent(GUILD_HISTORY_MAX - 1);
    ASSERT_NE(last, nullptr);
    // An event's id is its place in the history, counted from 0. The value equals it here only
    // because the loop sent i.
    EXPECT_EQ(last->id, GUILD_HISTORY_MAX - 1);
    EXPECT_EQ(last->value, GUILD_HISTORY_MAX - 1);
    EXPECT_EQ(std::u16string(last->text), u"event");
    EXPECT_EQ(GuildCliGetEvent(GUILD_HISTORY_MAX), nullptr);
}

TEST_F(GuCliRecordTest, EndingTheOwnGuild) {
    MissionCliSetPlayerName(u"Before");
    // Sets up everything a guild can leave behind, so the checks below can separate what message
    // 281 clears from what it keeps.
    JoinGuild(5, 40);
    Receive(MsgTestWire(GUILD_SRV_HALL).U16(7));
    Receive(MsgTestWire(GUILD_SRV_MESSAGE).Text(u"m").Text(u"a"));
    Receive(MsgTestWire(GUILD_SRV_CONNECT_VALUE).U32(4));
    Receive(MsgTestWire(GUILD_SRV_HISTORY_EVENT).U32(1).Text(u"e"));
    Receive(MemberAdd(u"M", 2));
    Receive(InviteAdd(8, GUILD_INVITE_GUEST));
    // Changed after joining, to show at which message the member name is read again.
    MissionCliSetPlayerName(u"After");
    ClearMessages();
    Receive(MsgTestWire(GUILD_SRV_NONE));
    // The alliance is cleared before the reset is posted. The members and events that go with it
    // post no message of their own.
    EXPECT_EQ(MessageIds(), (std::vector<unsigned>{UI_MSG_GUILD_ALLIANCE_CLEARED, UI_MSG_GUILD_RESET}));
    EXPECT_EQ(GuildCliGetOwnGuildIndex(), 0u);
    EXPECT_EQ(GuildCliGetOwnRank(), 0u);
    EXPECT_EQ(GuildCliGetHallMission(), MISSIONS);
    // The getter would give MISSIONS for lack of an own guild anyway. The field shows that the
    // stored hall is gone too.
    EXPECT_EQ(m_context->hallMission, MISSIONS);
    EXPECT_EQ(std::u16string(GuildCliGetMessage()), u"");
    EXPECT_EQ(GuildCliGetEvent(0), nullptr);
    EXPECT_EQ(GuildCliGetMemberBySlot(1), nullptr);
    EXPECT_EQ(GuildCliNextAllianceEntry(nullptr), nullptr);
    // Message 281 takes the player name anew, so the name from the time of joining is replaced.
    EXPECT_EQ(std::u16string(GuildCliGetMemberName()), u"After");
    EXPECT_EQ(GuildCliGetConnectValue(), 4u); // 281 keeps it and the invitations
    EXPECT_EQ(GuildCliGetInviteCount(GUILD_INVITE_GUEST), 1u);
    EXPECT_EQ(std::u16string(GuildCliGetGuildName(3)), u"Own"); // the records stay

    // A third name, so that a member name read again by the next message would show.
    MissionCliSetPlayerName(u"Third");
    Receive(MsgTestWire(GUILD_SRV_MEMBERSHIP_ENDED));
    // Message 305 goes further than 281: it also clears the connect value and the invitations.
    EXPECT_EQ(GuildCliGetConnectValue(), 0u);
    EXPECT_EQ(GuildCliGetInviteCount(GUILD_INVITE_GUEST), 0u);
    EXPECT_EQ(GuildCliGetInvite(1), nullptr);
    EXPECT_EQ(std::u16string(GuildCliGetMemberName()), u"After"); // 305 keeps the member name
}

TEST_F(GuCliRecordTest, Resets) {
    MissionCliSetPlayerName(u"Me");
    JoinGuild(5, 40);
    Receive(Record(4, 4));
    // Guild 4 enters the alliance with rank 3, the rank of a leader, so it is the entry the leader
    // checks below follow.
    Receive(AllianceAdd(4, 4, 3));
    Receive(MsgTestWire(GUILD_SRV_HISTORY_READY));
    Receive(MemberAdd(u"M", 2));

    // The reset for a map drops the records and with them every index, but it keeps the alliance
    // and the members.
    GuildCliResetForMap();
    EXPECT_EQ(GuildCliGetOwnGuildIndex(), 0u);
    EXPECT_EQ(GuildCliGetGuildName(3), nullptr);
    EXPECT_EQ(m_context->guilds.Count(), 0u);
    EXPECT_EQ(GuildCliGetAllianceLeader(), 0u); // the leading entry's index is 0 until its record comes
    // The records come again under new indexes: the entry follows its guild id.
    Receive(Record(8, 4));
    EXPECT_EQ(GuildCliGetAllianceLeader(), 8u);
    EXPECT_TRUE(GuildCliIsInAlliance(8));
    EXPECT_NE(GuildCliGetMemberBySlot(1), nullptr); // members stay

    ClearMessages();
    // The full reset also drops what the map reset kept: alliance, members, history flag and
    // member name.
    GuildCliReset();
    EXPECT_EQ(MessageIds(), (std::vector<unsigned>{UI_MSG_GUILD_ALLIANCE_CLEARED, UI_MSG_GUILD_RESET}));
    // Null again, as before any guild was joined. This reset does not read the player name, unlike
    // message 281.
    EXPECT_EQ(GuildCliGetMemberName(), nullptr);
    EXPECT_EQ(GuildCliGetHistoryFlag(), 0u);
    EXPECT_EQ(GuildCliGetMemberBySlot(1), nullptr);
    EXPECT_EQ(GuildCliNextAllianceEntry(nullptr), nullptr);
    EXPECT_EQ(GuildCliGetGuildName(8), nullptr);
    EXPECT_EQ(GuildCliCountOfficers(), 0u);
}

} // namespace
