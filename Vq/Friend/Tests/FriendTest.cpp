// FriendTest.cpp: the friend list in a client context with the frame toolkit: the table's ids and indexes,
// the account records on event 36 with the UI messages they broadcast, the requests as the account client
// receives them (recorded), and bad records dropped whole.
#include "Vq/Friend/Friend.h"

#include "Base/Rtl/Log.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Platform/Clock/PlatClockFake.h"
#include "Vq/AgentView/Tests/AvTestContext.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// A UI message the list broadcast, with the values it carried copied.
struct FriendTestUi {
    unsigned id;
    uint32_t recordId;  // ADDED, CHANGED: the record's id; REMOVED: the id
    uint32_t category;  // ADDED, CHANGED: the record's category now
    uint32_t before[2]; // CHANGED: category and status before
    std::u16string name;
    uint32_t result; // NAME_RESULT
};
// Filled in broadcast order and shared by the whole fixture, so a test clears it just before the
// step whose messages it compares. Chat lines go to s_friendTestChat instead.
std::vector<FriendTestUi> s_friendTestUi;
std::vector<std::pair<uint32_t, std::u16string>> s_friendTestChat;

// The record behind msg is valid during the broadcast only, so the values are copied here and no
// pointer is kept. Ids below FRAME_MSG_EX belong to the frame itself and go on to the base
// procedure.
int32_t FriendTestListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
    // Starts with zeros and an empty name, so a message that fills in only some fields, or none as
    // with UI_MSG_FRIEND_FAILED, leaves the others at known values.
    FriendTestUi ui = {hdr->msgId, 0, 0, {0, 0}, u"", 0};
    switch (hdr->msgId) {
    case UI_MSG_FRIEND_ADDED: {
        const FriendRecord* record = ((const FriendUiAdded*)msg)->record;
        ui.recordId = record->id, ui.category = record->category, ui.name = record->friendName;
        break;
    }
    case UI_MSG_FRIEND_REMOVED:
        ui.recordId = ((const FriendUiRemoved*)msg)->id;
        break;
    case UI_MSG_FRIEND_NAME_RESULT:
        ui.name = ((const FriendUiNameResult*)msg)->newName;
        ui.result = ((const FriendUiNameResult*)msg)->result;
        break;
    case UI_MSG_FRIEND_CHANGED: {
        const auto* changed = (const FriendUiChanged*)msg;
        ui.recordId = changed->record->id, ui.category = changed->record->category;
        ui.before[0] = changed->categoryBefore, ui.before[1] = changed->statusBefore;
        ui.name = changed->record->friendName;
        break;
    }
    // Returns before the push below, so a chat line never shows up among the ids that UiIds gives.
    case UI_MSG_CHAT_LINE: {
        const auto* line = (const UiMsgChatLine*)msg;
        s_friendTestChat.push_back({line->commType, line->text});
        return 0;
    }
    default:
        break;
    }
    s_friendTestUi.push_back(ui);
    return 0;
}

// The account-client calls, as text: "name <character> <friend> <category>", "guid <id byte 0> <friend>
// <category>", "rename <id byte 0> <name>", "status <status>".
std::vector<std::string> s_friendTestCalls;
// Keeps the low byte of each character, which is enough for the plain ASCII names used here; other
// text would come out garbled.
std::string FriendTestNarrow(const wchar* text) {
    std::string narrow;
    for (; *text; ++text) narrow += (char)*text;
    return narrow;
}
// The entries follow the member order of FriendGcCalls. Lambdas without captures convert to plain
// function pointers, which is why they record into a global. Only byte 0 of a user id is written
// down, so ids in a test must differ in that byte.
const FriendGcCalls s_friendTestGcCalls = {
    [](const wchar* character, const wchar* name, uint32_t category) {
        s_friendTestCalls.push_back("name " + FriendTestNarrow(character) + " " + FriendTestNarrow(name) +
                                    " " + std::to_string(category));
    },
    [](const uint8_t* id, const wchar* name, uint32_t category) {
        s_friendTestCalls.push_back("guid " + std::to_string(id[0]) + " " + FriendTestNarrow(name) + " " +
                                    std::to_string(category));
    },
    [](const uint8_t* id, const wchar* name) {
        s_friendTestCalls.push_back("rename " + std::to_string(id[0]) + " " + FriendTestNarrow(name));
    },
    [](uint32_t status) { s_friendTestCalls.push_back("status " + std::to_string(status)); },
};

std::vector<std::string> s_friendTestErrors;
// Keeps Error lines only, so the counts the tests check are not disturbed by lines of other
// severities.
unsigned FriendTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) s_friendTestErrors.push_back(FriendTestNarrow(text));
    return 0;
}

// Account records as the account client posts them.
struct FriendTestRecord {
    // The payload without padding, in the order the builder calls are chained; that order is the
    // record's layout, so swapping two calls makes a different record.
    std::string bytes;
    FriendTestRecord& Word(uint32_t value) {
        bytes.append((const char*)&value, 4);
        return *this;
    }
    // The given byte comes first and the other fifteen are zero, so Id(0) is an id of zeros only.
    FriendTestRecord& Id(uint8_t first) {
        const uint8_t id[16] = {first};
        bytes.append((const char*)id, sizeof(id));
        return *this;
    }
    // A 20-character field: the text, then zeros (a text of 20 characters fills it without a terminator).
    FriendTestRecord& Name(const std::u16string& text) {
        char16_t field[20] = {};
        // Two bytes per character and at most 20 characters, so at most the 40 bytes of the field
        // are written; longer text is cut.
        memcpy(field, text.data(), 2 * std::min<size_t>(text.size(), 20));
        bytes.append((const char*)field, sizeof(field));
        return *this;
    }
};
// The layout of record 38: result, category, user id, character name, friend name, which is 4 + 4
// + 16 + 40 + 40 = 104 bytes. The character name comes before the friend name.
FriendTestRecord Update(uint32_t result, uint32_t category, uint8_t id, const std::u16string& character,
                        const std::u16string& name) {
    return FriendTestRecord().Word(result).Word(category).Id(id).Name(character).Name(name);
}
// The layout of record 44, 16 + 40 + 40 + 4 = 100 bytes. Here the friend name comes before the
// character name, the reverse of Update, and the parameters follow suit.
FriendTestRecord Status(uint8_t id, const std::u16string& name, const std::u16string& character,
                        uint32_t status) {
    return FriendTestRecord().Id(id).Name(name).Name(character).Word(status);
}

// The list is a process global, so each test starts and ends with FriendClear. Most tests never
// call FriendInit: Post hands records straight to the handler, and results can be checked on the
// next line.
class FriendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure inside Open would only leave Open; the wrapper makes SetUp stop as well
        // instead of going on without a context.
        ASSERT_NO_FATAL_FAILURE(m_event.Open(
            FriendTestListener, {UI_MSG_FRIEND_ADDED, UI_MSG_FRIEND_FAILED, UI_MSG_FRIEND_REMOVED,
                                 UI_MSG_FRIEND_NAME_RESULT, UI_MSG_FRIEND_CHANGED, UI_MSG_CHAT_LINE}));
        s_friendTestUi.clear();
        s_friendTestChat.clear();
        s_friendTestCalls.clear();
        s_friendTestErrors.clear();
        LogAddHandler(FriendTestLog);
        FriendTestSetGcCalls(&s_friendTestGcCalls);
        // Drops whatever the global list still holds, so that ids start from 1 again and the
        // player status is FRIEND_STATUSES.
        FriendClear();
    }
    // The list is cleared while the context and the recorded calls are still in place; the context
    // is closed last.
    void TearDown() override {
        FriendClear();
        FriendTestSetGcCalls(nullptr);
        LogRemoveHandler(FriendTestLog);
        m_event.Close();
    }
    // Hands a record of type to the event-36 handler as the event layer would.
    void Post(uint32_t type, const FriendTestRecord& record) {
        // The payload follows the head directly. The head carries the payload's size alone, while
        // the size in EventHdr below covers head and payload together.
        const EventPostHead head = {type, 0, (uint32_t)record.bytes.size()};
        std::string data((const char*)&head, sizeof(head));
        data += record.bytes;
        uint32_t handled = 0;
        const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)data.size(), &handled, nullptr};
        FriendOnAccountRecord(&hdr, data.data());
    }
    // Uses one text for both names. Gives 0 when FriendAdd returns null, which can't be mistaken
    // for a record because ids start at 1.
    uint32_t AddLocal(const char16_t* name, uint32_t category = FRIEND_CATEGORY_LOCAL) {
        const FriendRecord* record = FriendAdd(name, name, category);
        return record ? record->id : 0;
    }
    std::vector<unsigned> UiIds() const {
        std::vector<unsigned> ids;
        for (const FriendTestUi& ui : s_friendTestUi) ids.push_back(ui.id);
        return ids;
    }
    // One pass of the context, a millisecond later.
    void Pass() {
        // Remembered and put back after the scheduler has run, so the test goes on in the same
        // property context it had before the pass.
        PropContext* current = PropContextGet();
        PlatClockFakeAdvance(1);
        EventScheduler(ExeGetMs(), 1);
        PropContextSet(current);
    }

    CAvTestContext m_event;
};

TEST_F(FriendTest, IdsStartAtOneAndTheLastFreedIsReusedFirst) {
    for (const char16_t* name : {u"A", u"B", u"C", u"D"}) AddLocal(name);
    FriendRemove(3);
    ASSERT_EQ(s_friendTestUi.back().id, UI_MSG_FRIEND_REMOVED);
    EXPECT_EQ(s_friendTestUi.back().recordId, 3u);
    EXPECT_EQ(FriendFindByName(u"C"), nullptr);
    EXPECT_EQ(AddLocal(u"E"), 3u);
    // Freed ids are handed out last in, first out: after 2 and then 4 are freed, F gets 4 and G
    // gets 2. With none left over, H gets the next new id, 5.
    FriendRemove(2);
    FriendRemove(4);
    EXPECT_EQ(AddLocal(u"F"), 4u);
    EXPECT_EQ(AddLocal(u"G"), 2u);
    EXPECT_EQ(AddLocal(u"H"), 5u);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_LOCAL), 5u);
    EXPECT_TRUE(s_friendTestCalls.empty()); // local records never reach the server

    // The walk skips freed ids.
    FriendRemove(2);
    std::vector<uint32_t> walked;
    uint32_t id = 0;
    // FriendGetNext writes the id it found back to id, so the loop must step past it; without id++
    // below it would return the same record forever. With 2 freed, a search from 2 gives 3.
    while (const FriendRecord* record = FriendGetNext(&id)) {
        EXPECT_EQ(record->id, id);
        walked.push_back(id++);
    }
    EXPECT_EQ(walked, (std::vector<uint32_t>{1, 3, 4, 5}));
}

TEST_F(FriendTest, TheSameFriendNameIsOneRecord) {
    // A local record of a name the server then lists moves into the server's category, keeping its id.
    const uint32_t id = AddLocal(u"Pal");
    s_friendTestUi.clear();
    // Matched by friend name alone. The character name changes from "Pal" to "Pal Char" and a user
    // id arrives, so the record must be linked anew in both of those indexes, as the lookups below
    // check.
    Post(38, Update(0, 1, 7, u"Pal Char", u"Pal"));
    ASSERT_EQ(UiIds(), std::vector<unsigned>{UI_MSG_FRIEND_CHANGED});
    EXPECT_EQ(s_friendTestUi[0].recordId, id);
    EXPECT_EQ(s_friendTestUi[0].before[0], FRIEND_CATEGORY_LOCAL);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_LOCAL), 0u);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 1u);
    EXPECT_EQ(FriendFindByCharacterName(u"Pal Char"), FriendGet(id));
    EXPECT_EQ(FriendFindByCharacterName(u"Pal"), nullptr);
    const uint8_t userId[16] = {7};
    EXPECT_EQ(FriendFindByGuid(userId), FriendGet(id));

    // Category 4 for an existing name returns that record and sends nothing.
    s_friendTestUi.clear();
    // The character name given here differs from the record's, and the record is in category 1,
    // yet it comes back as it is: the friend name alone decides.
    EXPECT_EQ(FriendAdd(u"Other", u"Pal", FRIEND_CATEGORY_PARTNER), FriendGet(id));
    EXPECT_TRUE(s_friendTestUi.empty());
    EXPECT_TRUE(s_friendTestCalls.empty());

    // Moved to the server by name: the local record goes at once, and the server's entry takes the freed id.
    const uint32_t local = AddLocal(u"Buddy");
    FriendSetCategory(local, FRIEND_CATEGORY_FRIEND);
    EXPECT_EQ(s_friendTestCalls, std::vector<std::string>{"name Buddy Buddy 1"});
    EXPECT_EQ(FriendFindByName(u"Buddy"), nullptr);
    // With no character name in the record, the friend name stands in for it, and a new record
    // starts with status 4, unknown, until a status record arrives.
    Post(38, Update(0, 1, 8, u"", u"Buddy"));
    const FriendRecord* buddy = FriendFindByName(u"Buddy");
    ASSERT_NE(buddy, nullptr);
    EXPECT_EQ(buddy->id, local);
    EXPECT_EQ(buddy->status, 4u);
    EXPECT_EQ(std::u16string(buddy->characterName), u"Buddy");
}

TEST_F(FriendTest, FriendEntriesFromTheServer) {
    struct Case {
        const char* what;
        uint32_t category;
        const char16_t* name;
        std::vector<unsigned> ui;
        uint32_t friends, ignored; // counts afterwards
    };
    // The cases below run in order on one list, so each count builds on the case before. From 1
    // friend and 0 ignored, Known moves to ignored (0, 1), New is added (1, 1), and Known is
    // removed (1, 0).
    Post(38, Update(0, 1, 1, u"Known Char", u"Known"));
    const Case cases[] = {
        {"category 0, no record", 0, u"Stranger", {}, 1, 0},
        {"category 7, no record", 7, u"Stranger", {}, 1, 0},
        {"category 7, a record: nothing but the notice", 7, u"Known", {UI_MSG_FRIEND_CHANGED}, 1, 0},
        {"category 2, a record", 2, u"Known", {UI_MSG_FRIEND_CHANGED}, 0, 1},
        {"category 1, no record", 1, u"New", {UI_MSG_FRIEND_ADDED}, 1, 1},
        {"category 0, a record", 0, u"Known", {UI_MSG_FRIEND_REMOVED}, 1, 0},
    };
    // Category 7 is not below FRIEND_CATEGORIES: it neither adds a record nor moves an existing
    // one, though a listed name still gets its UI_MSG_FRIEND_CHANGED.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_friendTestUi.clear();
        Post(38, Update(0, c.category, 0, u"", c.name));
        EXPECT_EQ(UiIds(), c.ui);
        EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), c.friends);
        EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED), c.ignored);
    }
    EXPECT_EQ(FriendFindByName(u"Known"), nullptr);
    EXPECT_TRUE(s_friendTestChat.empty());
}

TEST_F(FriendTest, AFailedUpdateShowsAChatLineAndChangesNothing) {
    AddLocal(u"Pal");
    s_friendTestUi.clear();
    // The characters 1 and 2 between the letters must not reach the chat line, which is expected
    // to show "Bad".
    const char16_t name[] = {u'B', 1, u'a', 2, u'd', 0};
    Post(38, Update(31, 1, 1, u"", name));
    EXPECT_EQ(UiIds(), std::vector<unsigned>{UI_MSG_FRIEND_FAILED});
    ASSERT_EQ(s_friendTestChat.size(), 1u);
    EXPECT_EQ(s_friendTestChat[0].first, COMM_TYPE_UNLOGGED);
    // The expected text is built from the same result-to-text lookup, so the test checks which
    // text and name are used and does not depend on the wording.
    EXPECT_EQ(s_friendTestChat[0].second,
              std::u16string(TextFormat(CommCliGetResultTextId(31), TEXT_PARAM_STR1, (const wchar*)u"Bad")));
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 0u);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_LOCAL), 1u);
}

TEST_F(FriendTest, StatusMapAndRenameRecords) {
    Post(38, Update(0, 1, 5, u"", u"Pal"));
    const uint32_t id = FriendFindByName(u"Pal")->id;
    struct StatusCase {
        uint32_t sent, kept;
    };
    // A status above 4 is kept as 4, so 9 gives 4. The new record already has status 4 at that
    // point, so the first case also shows that the notice goes out even when the value stays the
    // same.
    for (const StatusCase& c : {StatusCase{9, 4}, StatusCase{3, 3}, StatusCase{0, 0}, StatusCase{4, 4}}) {
        SCOPED_TRACE(c.sent);
        s_friendTestUi.clear();
        // The id is zero here, so the record is found by its friend name.
        Post(44, Status(0, u"Pal", u"", c.sent));
        EXPECT_EQ(FriendGet(id)->status, c.kept);
        EXPECT_EQ(UiIds(), std::vector<unsigned>{UI_MSG_FRIEND_CHANGED});
    }
    // The character name and a new user id follow; an empty name and a zero id are left alone.
    Post(44, Status(6, u"Pal", u"Pal Now", 1));
    EXPECT_EQ(std::u16string(FriendGet(id)->characterName), u"Pal Now");
    EXPECT_EQ(FriendGet(id)->userId[0], 6);
    const uint8_t oldId[16] = {5};
    EXPECT_EQ(FriendFindByGuid(oldId), nullptr);
    s_friendTestUi.clear();
    Post(44, Status(0, u"Nobody", u"X", 1));
    Post(40, FriendTestRecord().Name(u"Nobody").Word(12).Word(0).Word(0).Word(0));
    EXPECT_TRUE(s_friendTestUi.empty());

    // The map is the first of the four words after the name.
    Post(40, FriendTestRecord().Name(u"Pal").Word(123).Word(1).Word(2).Word(3));
    EXPECT_EQ(FriendGet(id)->map, 123u);
    // The request carries the new user id 6. The category itself changes only when the server's
    // record arrives.
    FriendSetCategory(id, FRIEND_CATEGORY_IGNORED); // asks the server, and forgets the map at once
    EXPECT_EQ(FriendGet(id)->map, 0u);
    EXPECT_EQ(s_friendTestCalls.back(), "guid 6 Pal 2");

    // Rename: result 0 renames the record of that user id; every result is reported.
    s_friendTestUi.clear();
    // The record is found by user id, since the name carried is the new one. UI_MSG_FRIEND_CHANGED
    // comes first, so a listener that gets the result already sees the new name in the list.
    Post(39, FriendTestRecord().Word(0).Id(6).Name(u"Renamed"));
    EXPECT_EQ(UiIds(), (std::vector<unsigned>{UI_MSG_FRIEND_CHANGED, UI_MSG_FRIEND_NAME_RESULT}));
    EXPECT_EQ(FriendFindByName(u"Renamed"), FriendGet(id));
    EXPECT_EQ(FriendFindByName(u"Pal"), nullptr);
    s_friendTestUi.clear();
    // A result other than 0 is reported with the name that was asked for, and the record keeps its
    // name.
    Post(39, FriendTestRecord().Word(30).Id(6).Name(u"Other"));
    ASSERT_EQ(UiIds(), std::vector<unsigned>{UI_MSG_FRIEND_NAME_RESULT});
    EXPECT_EQ(s_friendTestUi[0].name, u"Other");
    EXPECT_EQ(s_friendTestUi[0].result, 30u);
    EXPECT_EQ(FriendFindByName(u"Renamed"), FriendGet(id));
}

TEST_F(FriendTest, NamesStopWithinTheirFieldsAndShortRecordsAreDropped) {
    const std::u16string full = u"ABCDEFGHIJKLMNOPQRST"; // 20 characters: no terminator in the field
    // The friend name fills its field, and the extra word puts two more letters "A" right behind
    // it. A read that ran on to a terminator would take them in; the stored name must stop at 19
    // characters, leaving room for the terminator.
    Post(38, Update(0, 1, 3, full, full).Word(0x00410041));
    const FriendRecord* record = FriendFindByName(full.substr(0, 19).c_str());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::u16string(record->characterName), full.substr(0, 19));
    // The full name must be cut to 19 characters in the same way before the lookup, or it would
    // not match the stored one.
    Post(40, FriendTestRecord().Name(full).Word(77).Word(0).Word(0).Word(0));
    EXPECT_EQ(record->map, 77u);
    EXPECT_TRUE(s_friendTestErrors.empty());

    s_friendTestUi.clear();
    struct Short {
        uint32_t type;
        FriendTestRecord record;
    };
    // Each record is well formed at its full length, so the missing last byte is the only reason
    // to drop it. The rename carries user id 3, which is listed, so accepting it would visibly
    // change a record.
    const Short shorts[] = {
        {38, Update(0, 1, 1, u"", u"Cut")},
        {39, FriendTestRecord().Word(0).Id(3).Name(u"Cut")},
        {40, FriendTestRecord().Name(u"Cut").Word(1).Word(0).Word(0).Word(0)},
        {44, Status(3, u"Cut", u"", 1)},
    };
    for (const Short& s : shorts) {
        SCOPED_TRACE(s.type);
        FriendTestRecord cut = s.record;
        // One byte under the size needed, such as 103 of 104 for record 38 or 59 of 60 for record
        // 39.
        cut.bytes.resize(cut.bytes.size() - 1);
        Post(s.type, cut);
    }
    EXPECT_TRUE(s_friendTestUi.empty());
    EXPECT_EQ(s_friendTestErrors.size(), 4u);
    EXPECT_EQ(FriendFindByName(u"Cut"), nullptr);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 1u);

    // A friend entry without a friend name is not stored, and no record is renamed to an empty name.
    Post(38, Update(0, 1, 9, u"Char", u""));
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 1u);
    Post(39, FriendTestRecord().Word(0).Id(3).Name(u""));
    EXPECT_EQ(std::u16string(record->friendName), full.substr(0, 19));
    EXPECT_TRUE(s_friendTestUi.empty());
    // The four short records and the two with empty names, one Error line each.
    EXPECT_EQ(s_friendTestErrors.size(), 6u);
}

TEST_F(FriendTest, RequestsGoToTheAccountClient) {
    EXPECT_EQ(FriendAdd(u"Char", u"Friend", FRIEND_CATEGORY_FRIEND), nullptr);
    EXPECT_EQ(FriendAdd(u"Char", u"Foe", FRIEND_CATEGORY_IGNORED), nullptr);
    Post(38, Update(0, 1, 4, u"Char", u"Friend"));
    Post(38, Update(0, 2, 5, u"Foe Char", u"Foe"));
    const uint32_t friendId = FriendFindByName(u"Friend")->id;
    const uint32_t foeId = FriendFindByName(u"Foe")->id;
    EXPECT_EQ(FriendIsIgnored(u"Foe Char"), 1u);
    EXPECT_EQ(FriendIsIgnored(u"Char"), 0u);
    // Only asks: the record keeps its old name until record 39 arrives, which is why the removal
    // below is still sent as "guid 4 Friend 0".
    FriendRename(friendId, u"Renamed");
    FriendRename(foeId, u"Enemy");
    FriendRemove(friendId);
    // Categories above 2 go out as 3, hence "guid 5 Foe 3" in the expected calls.
    FriendSetCategory(foeId, 4);
    const uint32_t local = AddLocal(u"Partner", FRIEND_CATEGORY_PARTNER);
    // Renaming a record of category 4 does nothing, so no call is expected for it. The category
    // change after it sends the record by name and removes it here, leaving the partner count at
    // 0.
    FriendRename(local, u"Nothing");
    FriendSetCategory(local, FRIEND_CATEGORY_IGNORED);
    EXPECT_EQ(s_friendTestCalls,
              (std::vector<std::string>{"name Char Friend 1", "name Char Foe 2", "rename 4 Renamed",
                                        "rename 5 Enemy", "guid 4 Friend 0", "guid 5 Foe 3",
                                        "name Partner Partner 2"}));
    // Server records stay until the server says otherwise.
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 1u);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_PARTNER), 0u);
}

TEST_F(FriendTest, ThePlayerStatusAndTheListsLife) {
    EXPECT_EQ(FriendGetPlayerStatus(), FRIEND_STATUSES);
    FriendSetPlayerStatus(2);
    EXPECT_EQ(FriendGetPlayerStatus(), 2u);
    AddLocal(u"Pal");
    FriendClear();
    EXPECT_EQ(FriendGetPlayerStatus(), 4u);
    EXPECT_EQ(FriendFindByName(u"Pal"), nullptr);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_LOCAL), 0u);

    // Between FriendInit and FriendShutdown the records posted on event 36 reach the list.
    AddLocal(u"Stale");
    FriendInit();
    EXPECT_EQ(FriendFindByName(u"Stale"), nullptr);
    const FriendTestRecord record = Update(0, 1, 1, u"", u"Posted");
    // Goes through the event queue, unlike Post, so this checks the registration made by
    // FriendInit. Nothing is listed until a pass delivers it; the loop below stops as soon as the
    // name appears, or after four passes.
    EventPost(EventContextGetActive(), 0, 38, record.bytes.data(), (unsigned)record.bytes.size());
    for (unsigned i = 0; i < 4 && !FriendFindByName(u"Posted"); ++i) Pass();
    EXPECT_NE(FriendFindByName(u"Posted"), nullptr);
    FriendShutdown();
    // FriendClear and FriendInit reset the status without sending it: the only calls are the
    // status set by the test and the 0 from FriendShutdown.
    EXPECT_EQ(s_friendTestCalls, (std::vector<std::string>{"status 2", "status 0"}));
    EXPECT_EQ(FriendFindByName(u"Posted"), nullptr);
    // The handler is no longer registered, so the same record must leave the list empty even after
    // the passes that would deliver it.
    EventPost(EventContextGetActive(), 0, 38, record.bytes.data(), (unsigned)record.bytes.size());
    Pass();
    Pass();
    EXPECT_EQ(FriendFindByName(u"Posted"), nullptr);
}

} // namespace
