// ChatEditTest.cpp: the chat edit's state: the 50-line history and its walk with the two keys, the eight
// whisper partners and their 20-character comparison, the name set broadcast only when it changed, the
// account records that rebuild it, and the two fragments.
#include "Vq/Chat/Tests/ChatLogTestContext.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ChatEditHistory = ChatLogTestContext;
using ChatEditPartners = ChatLogTestContext;
using ChatEditFragments = ChatLogTestContext;

std::u16string ChatEditTestShown(const wchar* line) {
    return line ? std::u16string(line) : u"<null>";
}

// Sends lines as the chat window does: each added, then the walk reset.
void ChatEditTestSend(std::initializer_list<const char16_t*> lines) {
    for (const char16_t* line : lines) {
        ChatEditAddHistory(line);
        ChatEditHistoryReset();
    }
}

// The names of a set, decoded from its words: each a coded text 8 with one literal.
std::vector<std::u16string> ChatEditTestNames(const std::u16string& set) {
    std::vector<std::u16string> names;
    size_t at = 0;
    while (at < set.size()) {
        const std::u16string coded(set.c_str() + at);
        at += coded.size() + 1;
        // {id 8, literal type, the name, TERM_INTERMEDIATE}
        EXPECT_GE(coded.size(), 3u);
        if (coded.size() < 3) break;
        EXPECT_EQ(coded.substr(0, 2),
                  std::u16string(TextFormat(CHAT_EDIT_NAME_TEXT_ID, 7, u"")).substr(0, 2));
        names.push_back(coded.substr(2, coded.size() - 3));
    }
    return names;
}

std::vector<std::u16string> ChatEditTestSorted(const std::u16string& set) {
    std::vector<std::u16string> names = ChatEditTestNames(set);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(ChatEditHistory, TheWalkShowsOlderLinesAndStopsAtTheEnds) {
    ChatEditTestSend({u"a", u"b", u"c"});
    struct Key {
        bool prev;
        const char16_t* shown; // null: null
    };
    struct Case {
        const char* what;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {"Prev x4, then Next x3",
         {{true, u"c"},
          {true, u"b"},
          {true, u"a"},
          {true, u"a"},
          {false, u"b"},
          {false, u"c"},
          {false, nullptr}}},
        {"Next first, then Prev", {{false, nullptr}, {true, u"b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChatEditHistoryReset();
        for (const Key& key : c.keys) {
            const wchar* shown = key.prev ? ChatEditHistoryPrev() : ChatEditHistoryNext();
            EXPECT_EQ(ChatEditTestShown(shown), key.shown ? key.shown : u"<null>");
        }
    }
    // Without lines both keys answer null.
    ChatEditClear();
    EXPECT_EQ(ChatEditHistoryPrev(), nullptr);
    EXPECT_EQ(ChatEditHistoryNext(), nullptr);
}

TEST_F(ChatEditHistory, ARecalledLineResentIsNotAddedAgainButBecomesTheAnchor) {
    ChatEditTestSend({u"a", u"b", u"c"});
    EXPECT_EQ(ChatEditTestShown(ChatEditHistoryPrev()), u"c");
    EXPECT_EQ(ChatEditTestShown(ChatEditHistoryPrev()), u"b");
    ChatEditTestSend({u"b"});
    // Nothing was added: the oldest is still a, and the walk starts again at b.
    EXPECT_EQ(ChatEditTestShown(ChatEditHistoryPrev()), u"b");
    EXPECT_EQ(ChatEditTestShown(ChatEditHistoryNext()), u"c");
    EXPECT_EQ(ChatEditHistoryNext(), nullptr);
    ChatEditHistoryReset();
    for (int i = 0; i < 4; ++i) ChatEditHistoryPrev();
    EXPECT_EQ(ChatEditTestShown(ChatEditHistoryPrev()), u"a");

    // A recalled line that was edited is added; without the keys the same line twice is kept twice.
    ChatEditHistoryReset();
    ChatEditHistoryPrev();
    ChatEditTestSend({u"c2", u"c2"});
    EXPECT_EQ(ChatEditTestShown(ChatEditHistoryPrev()), u"c2");
    EXPECT_EQ(ChatEditTestShown(ChatEditHistoryPrev()), u"c2");
    EXPECT_EQ(ChatEditTestShown(ChatEditHistoryPrev()), u"c");
}

TEST_F(ChatEditHistory, The51stLineDropsTheFirst) {
    std::vector<std::u16string> lines;
    for (unsigned i = 0; i < CHAT_EDIT_HISTORY_LINES + 1; ++i) {
        lines.push_back(u"line " + std::u16string(1, (char16_t)(u'0' + i / 10)) +
                        std::u16string(1, (char16_t)(u'0' + i % 10)));
        ChatEditAddHistory(lines.back().c_str());
        ChatEditHistoryReset();
    }
    const wchar* shown = nullptr;
    for (unsigned i = 0; i < CHAT_EDIT_HISTORY_LINES + 5; ++i) shown = ChatEditHistoryPrev();
    EXPECT_EQ(ChatEditTestShown(shown), lines[1]);
    // Walking forward from the oldest visits the 49 newer lines, then null.
    unsigned forward = 0;
    while (ChatEditHistoryNext()) ++forward;
    EXPECT_EQ(forward, CHAT_EDIT_HISTORY_LINES - 1);

    // A line added while the walk is under way with a full history keeps the walk on the same line.
    ChatEditHistoryReset();
    ChatEditHistoryPrev();
    EXPECT_EQ(ChatEditTestShown(ChatEditHistoryPrev()), lines[CHAT_EDIT_HISTORY_LINES - 1]);
    ChatEditAddHistory(u"new");
    EXPECT_EQ(ChatEditTestShown(ChatEditHistoryNext()), lines[CHAT_EDIT_HISTORY_LINES]);
    EXPECT_EQ(ChatEditTestShown(ChatEditHistoryNext()), u"new");
}

TEST_F(ChatEditPartners, EightPartnersMostRecentFirstComparedOn20Characters) {
    // Tracking off: nothing is recorded.
    ChatEditAddWhisperName(u"Early");
    EXPECT_EQ(ChatEditGetLastWhisperName(), nullptr);

    ChatEditEnable();
    const char16_t* names[] = {u"P1", u"P2", u"P3", u"P4", u"P5", u"P6", u"P7", u"P8", u"P9"};
    for (const char16_t* name : names) ChatEditAddWhisperName(name);
    ASSERT_FALSE(s_chatTest.nameSets.empty());
    EXPECT_EQ(ChatEditTestNames(s_chatTest.nameSets.back()),
              (std::vector<std::u16string>{u"P9", u"P8", u"P7", u"P6", u"P5", u"P4", u"P3", u"P2"}));

    // A known partner only moves to the front: no rebuild, no broadcast.
    const size_t sets = s_chatTest.nameSets.size();
    ChatEditAddWhisperName(u"P2");
    EXPECT_EQ(ChatEditTestShown(ChatEditGetLastWhisperName()), u"P2");
    EXPECT_EQ(s_chatTest.nameSets.size(), sets);

    // Names equal on their first 20 characters are one partner.
    ChatEditAddWhisperName(u"ABCDEFGHIJKLMNOPQRSTuvw");
    ChatEditAddWhisperName(u"ABCDEFGHIJKLMNOPQRSTxyz");
    EXPECT_EQ(ChatEditTestShown(ChatEditGetLastWhisperName()), u"ABCDEFGHIJKLMNOPQRSTuvw");
    ChatEditAddWhisperName(u"ABCDEFGHIJKLMNOPQRSx");
    EXPECT_EQ(ChatEditTestShown(ChatEditGetLastWhisperName()), u"ABCDEFGHIJKLMNOPQRSx");

    TArray<wchar> set;
    ChatEditGetNameSet(&set);
    const std::vector<std::u16string> listed = ChatEditTestNames(std::u16string(set.Ptr(), set.Count()));
    EXPECT_EQ(listed.size(), CHAT_EDIT_PARTNERS);
    EXPECT_EQ(listed.front(), u"ABCDEFGHIJKLMNOPQRSx");

    // Tracking off again: partners stay, new ones are not recorded.
    ChatEditDisable();
    ChatEditAddWhisperName(u"Late");
    EXPECT_EQ(ChatEditTestShown(ChatEditGetLastWhisperName()), u"ABCDEFGHIJKLMNOPQRSx");
}

TEST_F(ChatEditPartners, TheNameSetTakesFriendsWithAStatusAndIsBroadcastOnlyWhenItChanged) {
    ServerFriend(u"Online", FRIEND_CATEGORY_FRIEND, 1);
    ServerFriend(u"Offline", FRIEND_CATEGORY_FRIEND, 0);
    FriendAdd(u"Local", u"Local", FRIEND_CATEGORY_LOCAL); // a local entry's status is 1
    ChatEditEnable();
    ASSERT_EQ(s_chatTest.nameSets.size(), 1u);
    // The friends come in the order of their ids, which the friend list hands out.
    EXPECT_EQ(ChatEditTestSorted(s_chatTest.nameSets[0]), (std::vector<std::u16string>{u"Local", u"Online"}));

    // The same set again: not broadcast; a changed status through record 44: broadcast.
    ChatEditRefresh();
    EXPECT_EQ(s_chatTest.nameSets.size(), 1u);
    ChatTestRecord status;
    status.Zeros(16).Field(u"Offline", 20).Field(u"Offline", 20).Word(2);
    PostFriend(44, status);
    const EventPostHead head = {44, 0, (uint32_t)status.bytes.size()};
    std::string data((const char*)&head, sizeof(head));
    data += status.bytes;
    uint32_t handled = 0;
    const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)data.size(), &handled, nullptr};
    ChatEditOnAccountRecord(&hdr, data.data());
    ASSERT_EQ(s_chatTest.nameSets.size(), 2u);
    EXPECT_EQ(ChatEditTestSorted(s_chatTest.nameSets[1]),
              (std::vector<std::u16string>{u"Local", u"Offline", u"Online"}));

    // Other records leave the set alone, and so does a cut record.
    const EventPostHead other = {45, 0, 0};
    const EventHdr otherHdr = {0, EVENT_POSTED, sizeof(other), &handled, nullptr};
    ChatEditOnAccountRecord(&otherHdr, &other);
    const EventHdr cutHdr = {0, EVENT_POSTED, 3, &handled, nullptr};
    ChatEditOnAccountRecord(&cutHdr, &head);
    EXPECT_EQ(s_chatTest.nameSets.size(), 2u);

    // Emptied: one broadcast of the empty set.
    FriendClear();
    ChatEditRefresh();
    ASSERT_EQ(s_chatTest.nameSets.size(), 3u);
    EXPECT_TRUE(s_chatTest.nameSets[2].empty());
    ChatEditRefresh();
    EXPECT_EQ(s_chatTest.nameSets.size(), 3u);
}

TEST_F(ChatEditFragments, FragmentsKeepTextAndFocusUntilCleared) {
    TArray<wchar> text;
    uint32_t focus = 7;
    // ChatCreate left both empty.
    ChatEditGetMessageFragment(&text, &focus);
    EXPECT_EQ(std::u16string(text.Ptr(), text.Count()), std::u16string(1, u'\0'));
    EXPECT_EQ(focus, 0u);

    ChatEditSetMessageFragment(u"half a li", 1);
    ChatEditSetWhisperNameFragment(u"Ann", 0);
    ChatEditGetMessageFragment(&text, &focus);
    EXPECT_EQ(std::u16string(text.Ptr()), u"half a li");
    EXPECT_EQ(text.Count(), 10u);
    EXPECT_EQ(focus, 1u);
    ChatEditGetWhisperNameFragment(&text, &focus);
    EXPECT_EQ(std::u16string(text.Ptr()), u"Ann");
    EXPECT_EQ(focus, 0u);

    ChatEditClear();
    EXPECT_DEATH(ChatEditGetMessageFragment(&text, &focus), "s_fragmentMessage.Count\\(\\)");
    EXPECT_DEATH(ChatEditGetWhisperNameFragment(&text, &focus), "s_fragmentWhisperName.Count\\(\\)");
}
