// ChCliQuestTest.cpp: the quests: adds that keep or replace flags and move or keep the active quest, the
// active quest through removal and clearing, the marker test of the selection, the sorted enumeration, the
// removal message for absent quests, the marker message of the active quest only, the completed bits, the
// UI messages and their records, the requests the commands send, the inconsistent server data the receivers
// log and drop with the state unchanged, the quest log, and the reset.
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Char/Cli/Tests/ChCliTestObject.h"

#include "Vq/Const/ConstMission.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Infinity in both coordinates means no marker. One finite coordinate is enough to make it a
// marker, as the selection test shows.
constexpr CharQuestMarker CH_QUEST_TEST_NONE = {HUGE_VALF, HUGE_VALF, 0, 0};
constexpr CharQuestMarker CH_QUEST_TEST_AT = {10.5f, -3.0f, 7, 8};

// Copies the bits with memcpy, since reading a float through an integer pointer breaks the
// aliasing rules. As words, coordinates fit into the same vectors as ids and flags and are
// compared exactly, infinity included.
uint32_t ChQuestFloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

std::vector<uint32_t> ChQuestMarkerWords(const CharQuestMarker& m) {
    return {ChQuestFloatBits(m.x), ChQuestFloatBits(m.y), m.word3, m.word4};
}

// The iterator must start at 0 and is moved on by the call. The end is (uint32_t)-1 and not 0,
// because 0 can be the id of a quest.
std::vector<uint32_t> ChQuestIds() {
    std::vector<uint32_t> ids;
    unsigned iterator = 0;
    for (uint32_t id; (id = CharCliEnumQuests(&iterator)) != (uint32_t)-1;) ids.push_back(id);
    return ids;
}

std::vector<uint32_t> ChQuestLogIds() {
    std::vector<uint32_t> ids;
    unsigned iterator = 0;
    for (uint32_t id; (id = CharCliEnumQuestEntries(&iterator)) != (uint32_t)-1;) ids.push_back(id);
    return ids;
}

// Needs a non-null text. The reads meet this by answering an empty string for a text that was not
// sent.
std::u16string ChQuestText(const wchar* text) {
    return std::u16string(text);
}

// Every quest with its texts, marker and map, the active quest and the completed bits, as text: two states of
// one digest hold the same data.
std::u16string ChQuestDigest() {
    std::u16string digest;
    // Appends a bar and then the value as two 16-bit units, high half first: 0x00010002 becomes
    // the bar, 1 and 2. The string carries its length, so units of zero are kept and compared too.
    auto word = [&digest](uint32_t value) {
        digest += std::u16string(u"|") + (char16_t)(value >> 16) + (char16_t)value;
    };
    for (uint32_t id : ChQuestIds()) {
        CharQuestInfo info;
        CharCliGetQuestInfo(id, &info);
        word(id);
        word(info.flags);
        digest += u"|" + ChQuestText(info.name) + u"|" + ChQuestText(info.description);
        CharQuestDetails details;
        // The details are added only when the quest has its log texts. Otherwise the call answers
        // 0 and the fields must not be read.
        if (CharCliGetQuestDetails(id, &details)) {
            digest += u"|" + ChQuestText(details.logText1) + u"|" + ChQuestText(details.logText2) + u"|" +
                      ChQuestText(details.text3);
            word(details.value3);
        }
    }
    uint32_t active;
    CharQuestMarker marker;
    uint32_t map;
    // The result is recorded and the three outputs are used in either case, because the call fills
    // them with 0, no marker and MISSIONS when no quest is active.
    word(CharCliGetActiveQuest(&active, &marker, &map));
    word(active);
    for (uint32_t w : ChQuestMarkerWords(marker)) word(w);
    word(map);
    const TArray<uint32_t>& completed = CharCliGetCompletedQuests();
    for (unsigned i = 0; i < completed.Count(); ++i) word(completed[i]);
    return digest;
}

// The quests' UI messages with their records as words.
class ChCliQuestTest : public ChCliTestObject {
protected:
    void SetUp() override {
        ChCliTestObject::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested here before a frame is created on a context that is not ready.
        if (HasFatalFailure()) return;
        const uint32_t frame = FrameCreate(0, 0, 0, QuestListener, 0, nullptr);
        // Only messages subscribed here reach the listener. A test for a further quest message
        // must add its id, and also a case in QuestMsgRecord if its record is not a CharUiQuest.
        for (unsigned id :
             {CHAR_UI_QUEST_ADD, CHAR_UI_QUEST_LOG_TEXTS, CHAR_UI_QUEST_ACTIVE_CLEAR, CHAR_UI_QUEST_MARKER,
              CHAR_UI_QUEST_REMOVE, CHAR_UI_QUEST_ACTIVE, CHAR_UI_QUEST_MARKER_FLAGGED, CHAR_UI_QUEST_NOTIFY,
              CHAR_UI_QUEST_LOG_ADD, CHAR_UI_QUEST_LOG_MARK, CHAR_UI_QUEST_LOG_TEXT})
            FrameSubscribeMsg(frame, id);
        // The list is static and outlives each test, so it is emptied before the test body runs.
        s_questMessages.clear();
    }

    // Static because the frame calls QuestListener as a plain function, with no fixture object to
    // store into.
    static std::vector<ChCliTestMsg> s_questMessages;

    // Gives seven words: id, x, y, word3, word4, map and flags. Both the listener and the expected
    // values are built here, so the two sides agree on the order.
    static std::vector<uint32_t> QuestRecord(uint32_t id, const CharQuestMarker& marker, uint32_t map,
                                             uint32_t flags) {
        std::vector<uint32_t> words = {id};
        for (uint32_t w : ChQuestMarkerWords(marker)) words.push_back(w);
        words.insert(words.end(), {map, flags});
        return words;
    }
    static CharQuestInfo Info(uint32_t id) {
        CharQuestInfo info;
        CharCliGetQuestInfo(id, &info);
        return info;
    }
    static uint32_t ActiveId() {
        // A start value no test uses as a quest id, so a call that failed to write the id would be
        // noticed.
        uint32_t id = 12345;
        CharCliGetActiveQuest(&id, nullptr, nullptr);
        return id;
    }

private:
    // The message id alone decides what msg points to, so each case must cast to the record type
    // of its message. A wrong cast would read unrelated memory as words.
    static ChCliTestMsg QuestMsgRecord(unsigned id, uintptr_t msg) {
        ChCliTestMsg record = {id, {}, {}};
        switch (id) {
        // This message is recorded by its id alone; msg is not read.
        case CHAR_UI_QUEST_ACTIVE_CLEAR:
            break;
        case CHAR_UI_QUEST_LOG_ADD: {
            const auto* add = (const CharUiQuestLogAdd*)msg;
            record.words = {add->id, add->flags};
            record.text = add->text;
            break;
        }
        case CHAR_UI_QUEST_REMOVE:
        case CHAR_UI_QUEST_LOG_MARK:
        case CHAR_UI_QUEST_LOG_TEXT:
            record.words = {*(const uint32_t*)msg};
            break;
        case CHAR_UI_QUEST_NOTIFY: {
            const auto* list = (const CharUiQuestNotify*)msg;
            record.words = {list->zero, list->count};
            // The entry is null when there is nothing to tell, and the record then has two words.
            // With an entry it has six, and c comes before b.
            if (list->entry)
                record.words.insert(record.words.end(),
                                    {list->entry->kind, list->entry->a, list->entry->c, list->entry->b});
            break;
        }
        // The remaining messages share the CharUiQuest record.
        default: {
            const auto* quest = (const CharUiQuest*)msg;
            record.words = QuestRecord(quest->id, quest->marker, quest->map, quest->flags);
            break;
        }
        }
        return record;
    }
    static int32_t QuestListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        // Messages below FRAME_MSG_EX are the frame system's own and go to the base procedure. The
        // others are turned into words at once, so the tests compare what the record held at the
        // moment of the broadcast.
        if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
        s_questMessages.push_back(QuestMsgRecord(hdr->msgId, msg));
        return 0;
    }
};
std::vector<ChCliTestMsg> ChCliQuestTest::s_questMessages;

// Quest 5 already has flags and log texts, and quest 9 is active. Adding 5 again replaces name,
// description, third text, value, marker and map, leaves the flags and log texts alone, and makes
// 5 active.
TEST_F(ChCliQuestTest, AddOnAnExistingQuestKeepsItsFlagsAndMakesItActive) {
    CharCliQuestAddNoMarker(5, 0x4, u"Old", u"Old text", nullptr, 1);
    CharCliQuestSetLogTexts(5, u"Log one", u"Log two");
    CharCliQuestAdd(9, CH_QUEST_TEST_NONE, 3, 0x20, u"Other", nullptr, nullptr, 0);
    ASSERT_EQ(ActiveId(), 9u);
    s_questMessages.clear();

    CharCliQuestAdd(5, CH_QUEST_TEST_AT, 42, 0x8, u"New", u"New text", u"Third", 77);

    const CharQuestInfo info = Info(5);
    // The 0x8 sent with the second add is not stored. The quest keeps 0x4 from its first add and
    // the bit that CharCliQuestSetLogTexts set.
    EXPECT_EQ(info.flags, 0x4u | CHAR_CHALLENGE_FLAG_DESC_FILLED);
    EXPECT_EQ(ChQuestText(info.name), u"New");
    EXPECT_EQ(ChQuestText(info.description), u"New text");
    CharQuestDetails details;
    ASSERT_EQ(CharCliGetQuestDetails(5, &details), 1);
    EXPECT_EQ(ChQuestText(details.logText1), u"Log one");
    EXPECT_EQ(ChQuestText(details.text3), u"Third");
    EXPECT_EQ(details.value3, 77u);
    uint32_t id, map;
    CharQuestMarker marker;
    ASSERT_TRUE(CharCliGetActiveQuest(&id, &marker, &map));
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(ChQuestMarkerWords(marker), ChQuestMarkerWords(CH_QUEST_TEST_AT));
    EXPECT_EQ(map, 42u);
    // The windows get the flags as the server sent them.
    ASSERT_EQ(s_questMessages.size(), 1u);
    EXPECT_EQ(s_questMessages[0].id, CHAR_UI_QUEST_ADD);
    EXPECT_EQ(s_questMessages[0].words, QuestRecord(5, CH_QUEST_TEST_AT, 42, 0x8));
    // A new quest takes the flags sent.
    EXPECT_EQ(Info(9).flags, 0x20u);
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

// The counterpart of the test above: this add replaces the flags even for a known quest, and the
// active id stays at 5 through both a new quest and the active one itself.
TEST_F(ChCliQuestTest, AddWithoutMarkerReplacesFlagsAndMarkerButNeverTheActiveQuest) {
    CharCliQuestAdd(5, CH_QUEST_TEST_AT, 42, CHAR_CHALLENGE_FLAG_DESC_FILLED | 0x8, u"Name", nullptr, nullptr,
                    0);
    CharCliQuestAddNoMarker(7, 0x10, u"Seven", nullptr, nullptr, 0);
    EXPECT_EQ(ActiveId(), 5u);
    s_questMessages.clear();

    CharCliQuestAddNoMarker(5, 0x20, u"Renamed", u"Text", u"Third", 3);

    EXPECT_EQ(Info(5).flags, 0x20u);
    EXPECT_EQ(ChQuestText(Info(5).name), u"Renamed");
    CharQuestDetails details;
    EXPECT_EQ(CharCliGetQuestDetails(5, &details), 0); // the log texts are no longer claimed
    uint32_t id, map;
    CharQuestMarker marker;
    ASSERT_TRUE(CharCliGetActiveQuest(&id, &marker, &map));
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(ChQuestMarkerWords(marker), ChQuestMarkerWords(CH_QUEST_TEST_NONE));
    // The active quest is read from its stored entry, so the lost marker and map show here.
    // MISSIONS stands for no map.
    EXPECT_EQ(map, MISSIONS);
    ASSERT_EQ(s_questMessages.size(), 1u);
    EXPECT_EQ(s_questMessages[0].words, QuestRecord(5, CH_QUEST_TEST_NONE, MISSIONS, 0x20));
}

// Removal and clearing leave different ids stored, 0 and CHAR_QUEST_CLEARED, but a caller asking
// for the active quest sees the same answer after both: not found, with id 0.
TEST_F(ChCliQuestTest, RemovingOrClearingTheActiveQuestLeavesNoneFound) {
    auto expectNone = []() {
        // The outputs start with values that differ from the expected ones, so the checks prove
        // that the call wrote them.
        uint32_t id = 1, map = 1;
        CharQuestMarker marker = CH_QUEST_TEST_AT;
        EXPECT_FALSE(CharCliGetActiveQuest(&id, &marker, &map));
        EXPECT_EQ(id, 0u);
        EXPECT_EQ(ChQuestMarkerWords(marker), ChQuestMarkerWords(CH_QUEST_TEST_NONE));
        EXPECT_EQ(map, MISSIONS);
        EXPECT_FALSE(CharCliGetActiveQuest(nullptr, nullptr, nullptr));
    };
    // The stored id shows through message 81, which tells the windows only of the active quest's marker.
    auto markerHeard = [](uint32_t id) {
        // Adding without a marker does not change the active id, so this probe quest counts as
        // active only if its id was already the stored one.
        CharCliQuestAddNoMarker(id, 0, nullptr, nullptr, nullptr, 0);
        s_questMessages.clear();
        CharCliQuestSetMarker(id, CH_QUEST_TEST_AT, 1);
        const bool heard = !s_questMessages.empty() && s_questMessages[0].id == CHAR_UI_QUEST_MARKER;
        // Takes the probe quest away again, so the enumeration at the end of the test finds only
        // quest 6.
        CharCliQuestRemove(id);
        return heard;
    };

    CharCliQuestAdd(5, CH_QUEST_TEST_AT, 42, 0, nullptr, nullptr, nullptr, 0);
    CharCliQuestRemove(5);
    expectNone();
    EXPECT_TRUE(markerHeard(0));

    CharCliQuestAdd(6, CH_QUEST_TEST_AT, 42, 0, nullptr, nullptr, nullptr, 0);
    s_questMessages.clear();
    CharCliClearActiveQuest();
    ASSERT_EQ(s_questMessages.size(), 1u);
    EXPECT_EQ(s_questMessages[0].id, CHAR_UI_QUEST_ACTIVE_CLEAR);
    // Clearing also tells the server, with message 19.
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{19}));
    expectNone();
    EXPECT_TRUE(markerHeard(CHAR_QUEST_CLEARED));
    EXPECT_EQ(ChQuestIds(), (std::vector<uint32_t>{6}));
}

// Selecting a quest sends message 20 whether or not it has a marker. The UI message depends on the
// marker, and so does the byte sent after the quest id.
TEST_F(ChCliQuestTest, SelectionBroadcastsTheMarkerWhenEitherCoordinateIsFinite) {
    struct Case {
        const char* name;
        CharQuestMarker marker;
        bool hasMarker;
    };
    const Case cases[] = {
        {"both finite", CH_QUEST_TEST_AT, true},
        {"x infinite, y finite", {HUGE_VALF, 4.0f, 1, 2}, true},
        {"x finite, y infinite", {4.0f, HUGE_VALF, 1, 2}, true},
        {"none", CH_QUEST_TEST_NONE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharCliReset();
        CharCliQuestAdd(3, CH_QUEST_TEST_AT, 1, 0, nullptr, nullptr, nullptr, 0);
        CharCliQuestAdd(8, c.marker, 12, 0x40, nullptr, nullptr, nullptr, 0);
        // Adding quest 3 again makes it the active one, so that selecting quest 8 is a real
        // change.
        CharCliQuestAdd(3, CH_QUEST_TEST_AT, 1, 0, nullptr, nullptr, nullptr, 0);
        s_questMessages.clear();
        // Called for its effect only: it empties the list of sent messages, so the later call
        // returns what the selection sent.
        Sent();

        CharCliSelectActiveQuest(8);

        EXPECT_EQ(ActiveId(), 8u);
        if (c.hasMarker) {
            ASSERT_EQ(s_questMessages.size(), 1u);
            EXPECT_EQ(s_questMessages[0].id, CHAR_UI_QUEST_MARKER);
            EXPECT_EQ(s_questMessages[0].words, QuestRecord(8, c.marker, 12, 0x40));
        } else {
            EXPECT_TRUE(s_questMessages.empty());
        }
        const std::vector<ChTestSent> sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, 20u);
        ASSERT_GE(sent[0].words.size(), 2u);
        EXPECT_EQ(sent[0].words[0], 8u);
        // Only the low byte is compared. It is 1 when the quest has no marker and 0 when either
        // coordinate is finite.
        EXPECT_EQ(sent[0].words[1] & 0xFF, c.hasMarker ? 0u : 1u);
    }
}

TEST_F(ChCliQuestTest, CommandAndRequestSendTheirQuest) {
    CharCliQuestAddNoMarker(4, 0, nullptr, nullptr, nullptr, 0);
    Sent();
    CharCliQuestCommand(4);
    CharCliQuestRequest(4);
    const std::vector<ChTestSent> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, 17u);
    EXPECT_EQ(sent[0].words[0], 4u);
    EXPECT_EQ(sent[1].id, 18u);
    EXPECT_EQ(sent[1].words[0], 4u);
}

TEST_F(ChCliQuestTest, EnumerationRunsInIdOrderAndEndsAtOnceWhenEmpty) {
    unsigned iterator = 0;
    EXPECT_EQ(CharCliEnumQuests(&iterator), (uint32_t)-1);
    // With no quests the iterator is not moved on, so the caller's value is still 0.
    EXPECT_EQ(iterator, 0u);

    // The ids arrive out of order and 5 is removed from the middle, so the expected 1, 2, 7, 9
    // shows that both inserting and removing keep the order.
    for (uint32_t id : {9u, 2u, 5u, 7u, 1u}) CharCliQuestAddNoMarker(id, 0, nullptr, nullptr, nullptr, 0);
    CharCliQuestRemove(5);
    EXPECT_EQ(ChQuestIds(), (std::vector<uint32_t>{1, 2, 7, 9}));
    // Texts survive the moves of the inserts and the removal.
    CharCliQuestAddNoMarker(8, 0, u"Eight", nullptr, nullptr, 0);
    CharCliQuestAddNoMarker(3, 0, u"Three", nullptr, nullptr, 0);
    CharCliQuestRemove(2);
    EXPECT_EQ(ChQuestText(Info(8).name), u"Eight");
    EXPECT_EQ(ChQuestText(Info(3).name), u"Three");
    EXPECT_EQ(ChQuestText(Info(1).name), u""); // an empty text reads as empty
}

// A removal does two things that do not depend on finding the quest: it broadcasts the id, and it
// resets the active id if that is the id removed.
TEST_F(ChCliQuestTest, RemovalOfAnAbsentQuestStillBroadcastsAndClearsAMatchingActiveId) {
    CharCliQuestAdd(5, CH_QUEST_TEST_AT, 1, 0, nullptr, nullptr, nullptr, 0);
    CharCliClearActiveQuest(); // the active id is now one no quest has
    s_questMessages.clear();

    CharCliQuestRemove(CHAR_QUEST_CLEARED);
    CharCliQuestRemove(77);

    ASSERT_EQ(s_questMessages.size(), 2u);
    EXPECT_EQ(s_questMessages[0].id, CHAR_UI_QUEST_REMOVE);
    EXPECT_EQ(s_questMessages[0].words, (std::vector<uint32_t>{CHAR_QUEST_CLEARED}));
    EXPECT_EQ(s_questMessages[1].words, (std::vector<uint32_t>{77}));
    EXPECT_EQ(ChQuestIds(), (std::vector<uint32_t>{5}));
    // The active id went from the cleared value to none: a quest of the cleared id is not the active one.
    CharCliQuestAddNoMarker(CHAR_QUEST_CLEARED, 0, nullptr, nullptr, nullptr, 0);
    // If the stored id were still CHAR_QUEST_CLEARED, the quest just added would match it and be
    // reported as active.
    EXPECT_FALSE(CharCliGetActiveQuest(nullptr, nullptr, nullptr));
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

// Quest 6 is active because it was added last, so the first marker change is for an inactive quest
// and must reach no window.
TEST_F(ChCliQuestTest, MarkerOfAnInactiveQuestChangesSilently) {
    CharCliQuestAdd(5, CH_QUEST_TEST_NONE, 1, 0x2, nullptr, nullptr, nullptr, 0);
    CharCliQuestAdd(6, CH_QUEST_TEST_NONE, 1, 0, nullptr, nullptr, nullptr, 0);
    s_questMessages.clear();

    CharCliQuestSetMarker(5, CH_QUEST_TEST_AT, 30);
    EXPECT_TRUE(s_questMessages.empty());
    CharCliQuestSetMarker(6, CH_QUEST_TEST_AT, 31);
    ASSERT_EQ(s_questMessages.size(), 1u);
    EXPECT_EQ(s_questMessages[0].id, CHAR_UI_QUEST_MARKER);
    EXPECT_EQ(s_questMessages[0].words, QuestRecord(6, CH_QUEST_TEST_AT, 31, 0));

    // The silent change was stored.
    CharCliQuestSetActive(5, CH_QUEST_TEST_AT, 30);
    uint32_t map;
    ASSERT_TRUE(CharCliGetActiveQuest(nullptr, nullptr, &map));
    EXPECT_EQ(map, 30u);
}

// Makes eight calls and expects seven messages, in call order, because the second call is ignored.
// The flags build up: 0x4, then the bit for the log texts, then the bit for the marker.
TEST_F(ChCliQuestTest, EachChangeBroadcastsItsRecord) {
    CharCliQuestAddNoMarker(5, 0x4, nullptr, nullptr, nullptr, 0);
    CharCliQuestSetLogText2(5, u"Ignored"); // no log texts yet: nothing
    CharCliQuestSetLogTexts(5, u"One", u"Two");
    CharCliQuestSetLogText2(5, u"Second");
    CharCliQuestSetMarkerFlagged(5, CH_QUEST_TEST_AT, 9);
    CharCliQuestSetActive(5, CH_QUEST_TEST_AT, 10);
    CharCliQuestNotify(1, 2, 3);
    CharCliQuestNotify(0, 0, 0);

    const uint32_t flags = 0x4 | CHAR_CHALLENGE_FLAG_DESC_FILLED;
    // The last two rows come from CharCliQuestNotify. Its arguments 1, 2, 3 give zero 0, count 1,
    // kind 4, a 1, c 3 and b 2. With all arguments 0 there is no entry, and the count is 0.
    const std::vector<std::pair<unsigned, std::vector<uint32_t>>> expected = {
        {CHAR_UI_QUEST_ADD, QuestRecord(5, CH_QUEST_TEST_NONE, MISSIONS, 0x4)},
        {CHAR_UI_QUEST_LOG_TEXTS, QuestRecord(5, CH_QUEST_TEST_NONE, MISSIONS, flags)},
        {CHAR_UI_QUEST_LOG_TEXTS, QuestRecord(5, CH_QUEST_TEST_NONE, MISSIONS, flags)},
        {CHAR_UI_QUEST_MARKER_FLAGGED,
         QuestRecord(5, CH_QUEST_TEST_AT, 9, flags | CHAR_CHALLENGE_FLAG_MARKER_SET)},
        {CHAR_UI_QUEST_ACTIVE, QuestRecord(5, CH_QUEST_TEST_AT, 10, flags | CHAR_CHALLENGE_FLAG_MARKER_SET)},
        {CHAR_UI_QUEST_NOTIFY, {0, 1, 4, 1, 3, 2}},
        {CHAR_UI_QUEST_NOTIFY, {0, 0}},
    };
    // Must be fatal: the loop below indexes the messages by the expected count.
    ASSERT_EQ(s_questMessages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s_questMessages[i].id, expected[i].first);
        EXPECT_EQ(s_questMessages[i].words, expected[i].second);
    }
    CharQuestDetails details;
    ASSERT_EQ(CharCliGetQuestDetails(5, &details), 1);
    EXPECT_EQ(ChQuestText(details.logText1), u"One");
    EXPECT_EQ(ChQuestText(details.logText2), u"Second");
    EXPECT_EQ(ActiveId(), 5u);
}

// A completed quest is one bit, at word id / 32 and bit id % 32. Quest 40 is bit 8 of word 1, and
// the highest id is bit 31 of the last word. The table grows as far as the id needs.
TEST_F(ChCliQuestTest, CompletionSetsTheBitAndRemovesTheQuest) {
    CharCliQuestAdd(40, CH_QUEST_TEST_AT, 1, 0, nullptr, nullptr, nullptr, 0);
    s_questMessages.clear();
    CharCliQuestComplete(40);
    CharCliQuestComplete(CHAR_QUEST_ID_LIMIT - 1);

    // A reference to the module's own array, so the checks after CharCliQuestSetCompleted read the
    // replaced bits without fetching it again.
    const TArray<uint32_t>& completed = CharCliGetCompletedQuests();
    ASSERT_EQ(completed.Count(), CHAR_QUEST_ID_LIMIT / 32);
    EXPECT_EQ(completed[1], 1u << 8);
    EXPECT_EQ(completed[0], 0u);
    EXPECT_EQ(completed[completed.Count() - 1], 0x80000000u);
    EXPECT_TRUE(ChQuestIds().empty());
    EXPECT_FALSE(CharCliGetActiveQuest(nullptr, nullptr, nullptr));
    // Two messages, although the second id had no quest: completing removes the quest, and a
    // removal is broadcast in any case.
    ASSERT_EQ(s_questMessages.size(), 2u);
    EXPECT_EQ(s_questMessages[0].words, (std::vector<uint32_t>{40}));

    // Message 75 replaces the bits; a partial word is padded with zeros.
    const uint8_t bytes[] = {0x01, 0x00, 0x00, 0x00, 0x80};
    // Five bytes fill one word and start a second. The lowest byte comes first, so the fifth byte,
    // 0x80, becomes the low byte of word 1.
    CharCliQuestSetCompleted(sizeof(bytes), bytes);
    ASSERT_EQ(completed.Count(), 2u);
    EXPECT_EQ(completed[0], 1u);
    EXPECT_EQ(completed[1], 0x80u);
    // A size of zero is valid with a null pointer and leaves no words at all.
    CharCliQuestSetCompleted(0, nullptr);
    EXPECT_EQ(completed.Count(), 0u);
}

// Each kind of data is filled before the reset, so an empty result means it was dropped.
// Completing quest 3 needs one word, and that word with bit 3 must still be there.
TEST_F(ChCliQuestTest, ResetDropsQuestsAndTheActiveOneButKeepsTheCompletedBits) {
    CharCliQuestComplete(3);
    CharCliQuestAdd(5, CH_QUEST_TEST_AT, 1, 0, u"Name", u"Text", u"Third", 0);
    CharCliQuestSetLogTexts(5, u"One", u"Two");
    CharCliQuestLogAdd(4, 0, u"Entry");
    CharCliReset();
    EXPECT_TRUE(ChQuestIds().empty());
    EXPECT_TRUE(ChQuestLogIds().empty());
    EXPECT_FALSE(CharCliGetActiveQuest(nullptr, nullptr, nullptr));
    ASSERT_EQ(CharCliGetCompletedQuests().Count(), 1u);
    EXPECT_EQ(CharCliGetCompletedQuests()[0], 1u << 3);
}

// The log is a list apart from the quests and is sorted by id too. Adding an id it already has, or
// marking or changing one it lacks, does nothing and is not treated as an error.
TEST_F(ChCliQuestTest, QuestLogKeepsIdOrderAndIgnoresKnownOrUnknownIds) {
    for (uint32_t id : {8u, 3u, 5u}) CharCliQuestLogAdd(id, 0x1, id == 3 ? u"Three" : nullptr);
    CharCliQuestLogAdd(3, 0x4, u"Again"); // there already: nothing
    CharCliQuestLogMark(3);
    CharCliQuestLogSetText(5, u"Five");
    CharCliQuestLogMark(9); // not there: nothing
    CharCliQuestLogSetText(9, u"Nine");

    EXPECT_EQ(ChQuestLogIds(), (std::vector<uint32_t>{3, 5, 8}));
    CharQuestLogEntryInfo entry;
    CharCliGetQuestLogEntry(3, &entry);
    EXPECT_EQ(ChQuestText(entry.text), u"Three");
    EXPECT_EQ(entry.flags, 0x1u | CHAR_QUEST_LOG_FLAG_MARKED);
    CharCliGetQuestLogEntry(5, &entry);
    EXPECT_EQ(ChQuestText(entry.text), u"Five");
    EXPECT_EQ(entry.flags, 0x1u);
    CharCliGetQuestLogEntry(8, &entry);
    EXPECT_EQ(ChQuestText(entry.text), u"");

    // Three adds, one mark and one text make five messages; the other three calls send none.
    // Messages are in call order, so index 1 is the add of entry 3.
    ASSERT_EQ(s_questMessages.size(), 5u);
    EXPECT_EQ(s_questMessages[1].id, CHAR_UI_QUEST_LOG_ADD);
    EXPECT_EQ(s_questMessages[1].words, (std::vector<uint32_t>{3, 0x1}));
    EXPECT_EQ(s_questMessages[1].text, u"Three");
    EXPECT_EQ(s_questMessages[3].id, CHAR_UI_QUEST_LOG_MARK);
    EXPECT_EQ(s_questMessages[3].words, (std::vector<uint32_t>{3}));
    EXPECT_EQ(s_questMessages[4].id, CHAR_UI_QUEST_LOG_TEXT);
    EXPECT_EQ(s_questMessages[4].words, (std::vector<uint32_t>{5}));
    EXPECT_TRUE(g_chCliTestErrors.empty());

    // A map becoming ready empties the log only.
    CharCliQuestAddNoMarker(1, 0, nullptr, nullptr, nullptr, 0);
    // Works on the quest state directly and leaves the quests alone, unlike CharCliReset, which
    // empties both.
    ChCliQuestLogClear(m_context->questState);
    EXPECT_TRUE(ChQuestLogIds().empty());
    EXPECT_EQ(ChQuestIds(), (std::vector<uint32_t>{1}));
}

// Quest 5 exists and quest 6 does not, so the calls for 6 refer to a missing quest. The first case
// is refused for its flags, since that message brings no log texts to go with the bit.
TEST_F(ChCliQuestTest, InconsistentMessagesLogOnceAndChangeNothing) {
    struct Case {
        const char* name;
        std::function<void()> receive;
        const char* text;
    };
    const Case cases[] = {
        {"80 claiming log texts",
         [] { CharCliQuestAddNoMarker(5, CHAR_CHALLENGE_FLAG_DESC_FILLED, u"X", u"Y", u"Z", 9); },
         "QuestAddNoMarker (quest 5)"},
        {"76 missing", [] { CharCliQuestSetLogTexts(6, u"A", u"B"); }, "QuestSetLogTexts (quest 6)"},
        {"77 missing", [] { CharCliQuestSetMarkerFlagged(6, CH_QUEST_TEST_NONE, 2); },
         "QuestSetMarkerFlagged (quest 6)"},
        {"81 missing", [] { CharCliQuestSetMarker(6, CH_QUEST_TEST_NONE, 2); }, "QuestSetMarker (quest 6)"},
        {"83 missing", [] { CharCliQuestSetActive(6, CH_QUEST_TEST_NONE, 2); }, "QuestSetActive (quest 6)"},
        {"84 missing", [] { CharCliQuestSetLogText2(6, u"B"); }, "QuestSetLogText2 (quest 6)"},
        {"74 id too large", [] { CharCliQuestComplete(CHAR_QUEST_ID_LIMIT); }, "QuestComplete (quest 65536)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is built again for each case, so that one failing case does not disturb the
        // next. The completed bits survive the reset, and completing quest 2 again sets the same
        // bit.
        CharCliReset();
        CharCliQuestComplete(2);
        CharCliQuestAdd(5, CH_QUEST_TEST_AT, 4, 0x8, u"Name", u"Text", u"Third", 3);
        CharCliQuestSetLogTexts(5, u"One", u"Two");
        // The digest covers the texts, flags, marker, map, active quest and completed bits, so a
        // change made before the refusal would be found.
        const std::u16string before = ChQuestDigest();
        s_questMessages.clear();
        g_chCliTestErrors.clear();

        c.receive();

        EXPECT_EQ(g_chCliTestErrors.size(), 1u);
        // The logged text must name both the function and the quest id, so that a log line leads
        // to the message that caused it. The 65536 in the last case is CHAR_QUEST_ID_LIMIT, the
        // first id without a bit.
        EXPECT_EQ(ChCliTestErrorCount(c.text), 1u);
        EXPECT_TRUE(s_questMessages.empty());
        EXPECT_EQ(ChQuestDigest(), before);
    }
}

} // namespace

// The quest windows read the module before a game starts (a start-menu item, a dialog): without state the reads
// find no quest, no log entry and no active quest.
TEST(ChCliQuestWithoutStateTest, ReadsFindNothing) {
    unsigned iterator = 0;
    EXPECT_EQ(CharCliEnumQuests(&iterator), (uint32_t)-1);
    iterator = 0;
    EXPECT_EQ(CharCliEnumQuestEntries(&iterator), (uint32_t)-1);
    uint32_t id = 7;
    // The id is written even without state, so a caller that ignores the result gets 0 and not its
    // own old value, here 7.
    EXPECT_FALSE(CharCliGetActiveQuest(&id, nullptr, nullptr));
    EXPECT_EQ(id, 0u);
}
