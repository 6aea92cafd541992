// QuestLogTest.cpp: the quest log over the real character module on a test connection: groups by flags and
// group texts in their fixed order, guide quests first, a collapsed heading that stays collapsed when its
// group is built again, the requests 17 to 20 as their bytes, the abandon button's rules and the confirmation
// of a quest that goes; and the step-markup splitter the details pages and the tracker share.
#include "Vq/Ui/Game/Quest/QuestLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Ui/Game/Tests/GmCharSendCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A fixture feeds quests and objectives into the character module, opens the quest log on them and
// reads the result back from its frames and from the captured requests. The map kind and the count
// of error lines live in one small world object, which the replaced quest calls and the log
// handler reach through a global pointer. Tests change the data or press entries, let the frames
// settle and then compare groups, selection, buttons or bytes. One test needs no window and checks
// the step splitter from a table.
struct QuestWorld {
    uint32_t mapKind = 0;
    unsigned errors = 0;
};
// The replaced calls capture nothing and the log handler is a free function, so they reach the
// running fixture through this pointer. It is valid only between SetUp and TearDown.
QuestWorld* s_questWorld;

unsigned QuestTestLog(unsigned severity, const wchar* text) {
    // The rfind from position 0 is a test for the beginning: an error line that starts with Quest
    // counts, one that has the word later does not.
    if (severity == LOG_ERROR && std::u16string(text).rfind(u"Quest", 0) == 0) ++s_questWorld->errors;
    return 0;
}

class QuestLogTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1024, 768);
        // Set before the calls and the log handler are installed, because both dereference it.
        s_questWorld = &m_world;
        // Starts from the default calls, so that only the map kind and the mission name differ
        // from them.
        m_calls = QuestDefaultCalls();
        m_calls.mapKind = [] { return s_questWorld->mapKind; };
        m_calls.missionName = [] { return 4000u; };
        QuestSetCallsForTest(&m_calls);
        LogAddHandler(QuestTestLog);
        ASSERT_NO_FATAL_FAILURE(m_capture.Open());
    }
    // Undoes SetUp from the window outwards. The log is destroyed while the test calls and the
    // world are still in place, since it may still use them.
    void TearDown() override {
        InContext([this] {
            if (m_log) FrameDestroy(m_log);
        });
        m_capture.Close();
        LogRemoveHandler(QuestTestLog);
        QuestSetCallsForTest(nullptr);
        s_questWorld = nullptr;
        FrameTest::TearDown();
    }
    // Runs two passes, so that work raised in the first is done before a test looks at the frames.
    void Settle() {
        for (int i = 0; i < 2; ++i) RunPass(16);
    }
    // Turns a literal into a coded text, the form in which the module takes names and group texts.
    // The copy lets it be used after the context is left.
    std::u16string Lit(const char16_t* text) {
        std::u16string coded;
        InContext([&] { coded = (const char16_t*)TextFormat(8, TEXT_PARAM_STR1, text); });
        return coded;
    }
    // A quest without marker, as message 80 brings it.
    void Quest(uint32_t id, uint32_t flags, const char16_t* name, const char16_t* group) {
        const std::u16string n = Lit(name), g = Lit(group);
        InContext([&] { CharCliQuestAddNoMarker(id, flags, n.c_str(), g.c_str(), nullptr, 880); });
        Settle();
    }
    void Remove(uint32_t id) {
        InContext([&] { CharCliQuestRemove(id); });
        Settle();
    }
    // All objectives share one text, so tests tell them apart by id alone.
    void Objective(uint32_t id) {
        const std::u16string text = Lit(u"Objective");
        InContext([&] { CharCliQuestLogAdd(id, 1, text.c_str()); });
        Settle();
    }
    void Open() {
        InContext([this] {
            m_log = FrameCreate(0, 0x20, 59, QuestLogProc, 0, u"Quest");
            FrameSetRect(m_log, {100, 100}, {600, 500});
        });
        Settle();
        // Sent gives what was captured since the last call and empties it, so requests made while
        // opening do not show up in a test's first comparison.
        m_capture.Sent();
    }
    uint32_t Child(uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(m_log, code); });
        return child;
    }
    uint32_t List() {
        uint32_t list = 0;
        InContext([&] { list = CtlViewGetPage(FrameGetChild(m_log, QUEST_LOG_CHILD_LIST)); });
        return list;
    }
    // The groups' codes in list order, each with its entries' codes.
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> Groups() {
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> out;
        InContext([&] {
            // The page's child 0 holds the groups, and in each group child 0 is the heading and
            // child 1 the list of entries.
            const uint32_t groups = FrameGetChild(CtlViewGetPage(FrameGetChild(m_log, QUEST_LOG_CHILD_LIST)), 0);
            for (uint32_t g = FrameGetRelated(groups, FRAME_REL_CHILD_FIRST, 0); g;
                 g = FrameGetRelated(groups, FRAME_REL_CHILD_NEXT, g)) {
                std::vector<uint32_t> entries;
                const uint32_t list = FrameGetChild(g, 1);
                for (uint32_t e = FrameGetRelated(list, FRAME_REL_CHILD_FIRST, 0); e;
                     e = FrameGetRelated(list, FRAME_REL_CHILD_NEXT, e))
                    entries.push_back(FrameGetChildCode(e));
                out.push_back({FrameGetChildCode(g), entries});
            }
        });
        return out;
    }
    // Finds a group by its code: 0 for the mission, 1 for the second group, the hash of the group
    // text for ordinary ones.
    uint32_t GroupFrame(uint32_t code) {
        uint32_t frame = 0;
        InContext([&] { frame = CtlFrameListGetItemFrameId(FrameGetChild(List(), 0), code); });
        return frame;
    }
    // Goes one level deeper than GroupFrame, into the group's own list; the result is 0 when the
    // entry is not listed.
    uint32_t EntryFrame(uint32_t groupCode, uint32_t entryCode) {
        uint32_t frame = 0;
        InContext([&] { frame = CtlFrameListGetItemFrameId(FrameGetChild(GroupFrame(groupCode), 1), entryCode); });
        return frame;
    }
    // A press on an entry, as the mouse makes it.
    void Press(uint32_t groupCode, uint32_t entryCode) {
        const uint32_t entry = EntryFrame(groupCode, entryCode);
        // A failed assertion leaves only Press. The test itself goes on, already marked as failed.
        ASSERT_NE(entry, 0u);
        InContext([&] { FrameNotify(entry, 8, 0, 0); });
        Settle();
    }
    // Asks the list for its selection; the tag stays QUEST_TAG_NONE if nothing fills it in.
    QuestTag Selected() {
        QuestTag tag = QUEST_TAG_NONE;
        InContext([&] { FrameSendMsg(List(), QUEST_LIST_MSG_SELECTED, 0, &tag); });
        return tag;
    }
    struct ButtonState {
        bool shown, enabled, tip;
    };
    ButtonState Abandon() {
        ButtonState s = {};
        InContext([&] {
            const uint32_t b = FrameGetChild(m_log, QUEST_LOG_CHILD_ABANDON);
            s = {FrameIsShown(b) != 0, FrameIsEnabled(b) != 0, FrameHasTooltip(b) != 0};
        });
        return s;
    }
    // A quest's entry code is its id shifted by a fixed base, which keeps it apart from the
    // mission entry's code 0.
    uint32_t Code(uint32_t id) { return ITEM_CODE_CHALLENGE_FIRST + id; }
    // The hash is taken over the coded text, not the plain literal, because ordinary groups get
    // their code from the text in that form.
    uint32_t Hash(const char16_t* group) {
        const std::u16string coded = Lit(group);
        uint32_t hash = 0;
        InContext([&] { hash = StrHash(coded.c_str()); });
        return hash;
    }

    QuestWorld m_world;
    // Installed by address, so it is a member that lives as long as the test and is taken out in
    // TearDown.
    QuestCalls m_calls;
    GmCharSendCapture m_capture;
    uint32_t m_log = 0;
};

} // namespace

// The quests are added in nearly the reverse of the expected order, so the order cannot come from
// insertion. Quests 3 and 4 share the text Hills but land in different groups, which shows that
// the flags decide before the text does.
TEST_F(QuestLogTest, QuestsGroupByFlagsAndGroupTextsInTheirFixedOrder) {
    Quest(1, 0, u"One", u"Shore");
    Quest(2, 0, u"Two", u"Shore");
    Quest(3, QUEST_FLAG_MISSION, u"Three", u"Hills");
    Quest(4, QUEST_FLAG_SECOND_GROUP, u"Four", u"Hills");
    Quest(5, QUEST_FLAG_HEADING_ALT, u"Five", u"Cliffs");
    Open();
    const auto groups = Groups();
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].first, 0u) << "the mission's group, even without objectives";
    EXPECT_EQ(groups[0].second, std::vector<uint32_t>{Code(3)});
    EXPECT_EQ(groups[1].first, 1u);
    EXPECT_EQ(groups[1].second, std::vector<uint32_t>{Code(4)});
    EXPECT_EQ(groups[2].second, std::vector<uint32_t>{Code(5)}) << "kind 2 before kind 3";
    EXPECT_EQ(groups[3].first, Hash(u"Shore"));
    EXPECT_EQ(groups[3].second.size(), 2u) << "equal group texts share a group";
    EXPECT_EQ(Selected(), QUEST_TAG_NONE) << "no active quest, no objectives";
    EXPECT_EQ(m_capture.Sent(), "");
}

TEST_F(QuestLogTest, GuideQuestsComeFirstAndACollapsedGroupStaysCollapsed) {
    Quest(1, 0, u"Alpha", u"Shore");
    Quest(2, QUEST_FLAG_GUIDE, u"Zulu", u"Shore");
    Open();
    const uint32_t shore = Hash(u"Shore");
    ASSERT_EQ(Groups().size(), 1u);
    // Quest 2 comes later by id, by name and by insertion, so only its guide flag can put it
    // first.
    EXPECT_EQ(Groups()[0].second, (std::vector<uint32_t>{Code(2), Code(1)}));
    // The player collapses the heading; the group goes with its last quest and comes back collapsed.
    InContext([&] { FrameNotify(FrameGetChild(GroupFrame(shore), 0), 7, 0, 0); });
    Settle();
    // Removing both quests takes the group's frame away, so the collapsed state has to be kept
    // outside it to survive.
    Remove(1);
    Remove(2);
    EXPECT_TRUE(Groups().empty());
    Quest(3, 0, u"Again", u"Shore");
    // Starts at 1, so that a value that was never read cannot pass for collapsed.
    uint32_t shown = 1;
    InContext([&] { shown = FrameIsShown(FrameGetChild(GroupFrame(shore), 1)); });
    EXPECT_EQ(shown, 0u);
    Quest(4, 0, u"Other", u"Woods");
    // Checks that the state belongs to one heading and is not shared by all new groups.
    InContext([&] { shown = FrameIsShown(FrameGetChild(GroupFrame(Hash(u"Woods")), 1)); });
    EXPECT_EQ(shown, 1u) << "another heading starts expanded";
}

TEST_F(QuestLogTest, SelectionsSendTheirRequestsAsBytes) {
    Quest(5, 0, u"Five", u"Shore");
    // One objective is enough to give the log its mission entry, which is selected while no quest
    // is active.
    Objective(1);
    Open();
    EXPECT_EQ(Selected(), QUEST_TAG_MISSION) << "objectives and no active quest: the mission entry";
    // Choosing the quest: its details are asked for (18) and it becomes the active one without marker (20).
    Press(Hash(u"Shore"), Code(5));
    // Numbers are little-endian. The bytes 12 00 are 0x0012, message 18, followed by quest 5 in
    // four bytes; 14 00 is message 20 with the same quest and one more byte. The order of the two
    // messages is checked as well.
    EXPECT_EQ(m_capture.Sent(), MsgTestHex("12 00 05 00 00 00 14 00 05 00 00 00 01"));
    EXPECT_EQ(Selected(), (QuestTag{QUEST_TYPE_CHALLENGE, 5}));
    // The active quest again: nothing.
    Press(Hash(u"Shore"), Code(5));
    EXPECT_EQ(m_capture.Sent(), "");
    // The mission entry clears the active quest (19).
    Press(0, 0);
    // The bytes 13 00 are message 19, which has no body.
    EXPECT_EQ(m_capture.Sent(), MsgTestHex("13 00"));
    // Abandoning in an outpost, confirmed (17).
    Press(Hash(u"Shore"), Code(5));
    // Drops what this press sent, so that only the abandon request is compared below.
    m_capture.Sent();
    InContext([&] { CtlBtnClick(FrameGetChild(m_log, QUEST_LOG_CHILD_ABANDON)); });
    Settle();
    const uint32_t confirm = Child(QUEST_LOG_CHILD_CONFIRM);
    ASSERT_NE(confirm, 0u);
    // The click alone only opens the confirmation; the request goes out when the dialog reports
    // OK.
    InContext([&] { FrameNotify(confirm, DLG_MSG_RESULT_OK, 0, 0); });
    Settle();
    EXPECT_EQ(m_capture.Sent(), MsgTestHex("11 00 05 00 00 00"));
}

// One window serves all cases. Each case adds a quest with its own flags, makes it the active one
// and reads the button.
TEST_F(QuestLogTest, TheAbandonButtonFollowsTheQuestAndTheMap) {
    struct Case {
        uint32_t flags, mapKind;
        bool shown, enabled, tip;
    };
    const Case cases[] = {
        {0, 0, true, true, false},                    // in an outpost
        {0, 1, true, false, true},                    // elsewhere: disabled, tooltip 1119
        {QUEST_FLAG_NO_ABANDON, 0, true, false, true}, // tooltip 73947
        {QUEST_FLAG_MISSION, 0, false, false, false},  // never
    };
    uint32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Set before the quest becomes active, so that the button is worked out for the new map
        // kind.
        m_world.mapKind = c.mapKind;
        Quest(++id, c.flags, u"Quest", u"Shore");
        // Only the first case opens the log; the later ones check that an open log follows the
        // change.
        if (!m_log) Open();
        InContext([&] {
            const QuestTag tag = {QUEST_TYPE_CHALLENGE, id};
            CharCliQuestSetActive(id, {INFINITY, INFINITY, 0, 0}, 880);
            (void)tag;
        });
        Settle();
        // The button's state says something about this case only if its quest is the selected one.
        ASSERT_EQ(Selected(), (QuestTag{QUEST_TYPE_CHALLENGE, id}));
        const ButtonState s = Abandon();
        EXPECT_EQ(s.shown, c.shown);
        EXPECT_EQ(s.enabled, c.enabled);
        // Only the presence of a tooltip is compared, not its text.
        EXPECT_EQ(s.tip, c.tip);
    }
    InContext([&] { FrameSendMsg(List(), QUEST_LIST_MSG_SELECT, (uintptr_t)&QUEST_TAG_NONE, nullptr); });
    Settle();
}

TEST_F(QuestLogTest, AQuestRemovedWhileItsConfirmationIsOpenClosesIt) {
    Quest(7, 0, u"Seven", u"Shore");
    Quest(8, 0, u"Eight", u"Shore");
    // Made active before the log opens, so that quest 7 is the selection the abandon button acts
    // on.
    InContext([&] { CharCliQuestSetActive(7, {INFINITY, INFINITY, 0, 0}, 880); });
    Open();
    InContext([&] { CtlBtnClick(FrameGetChild(m_log, QUEST_LOG_CHILD_ABANDON)); });
    Settle();
    ASSERT_NE(Child(QUEST_LOG_CHILD_CONFIRM), 0u);
    // Removing a quest that the dialog does not ask about must leave it open.
    Remove(8);
    EXPECT_NE(Child(QUEST_LOG_CHILD_CONFIRM), 0u) << "another quest";
    Remove(7);
    EXPECT_EQ(Child(QUEST_LOG_CHILD_CONFIRM), 0u);
    EXPECT_EQ(Selected(), QUEST_TAG_NONE);
    // The length 2 is given because the pattern contains a zero byte, which would otherwise end it
    // after one character.
    EXPECT_EQ(m_capture.Sent().find("\x11\x00", 0, 2), std::string::npos) << "nothing abandoned";
}

// The splitter returns positions, not copies. In "{s}a{sc}b" the step a starts at 3 and b at 8,
// each with length 1, and the second is done.
TEST(QuestSplitSteps, MarkupBecomesOpenAndDoneSteps) {
    struct Case {
        const char16_t* markup;
        std::vector<std::pair<std::u16string, bool>> steps;
    };
    // An unknown group in braces stays in the text but begins a new open step, as "{sc}one{x}two"
    // shows. A lone "{s}" gives one empty step, while an empty markup gives none.
    const Case cases[] = {
        {u"{s}a{sc}b", {{u"a", false}, {u"b", true}}},
        {u"plain text", {{u"plain text", false}}},
        {u"{x}", {{u"{x}", false}}},                 // not a token
        {u"{S}Up{SC}Done", {{u"Up", false}, {u"Done", true}}}, // case ignored
        {u"{s}", {{u"", false}}},
        {u"", {}},
        {u"{sc}one{x}two", {{u"one", true}, {u"{x}two", false}}},
        {u"{s", {{u"{s", false}}}, // a token cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.markup, c.markup + std::char_traits<char16_t>::length(c.markup)));
        TArray<QuestStep> steps;
        // The length leaves out the terminator, and the splitter works by this length.
        const unsigned length = (unsigned)std::char_traits<char16_t>::length(c.markup);
        QuestSplitSteps(c.markup, length, &steps);
        std::vector<std::pair<std::u16string, bool>> got;
        for (unsigned i = 0; i < steps.Count(); ++i)
            got.push_back({std::u16string(c.markup + steps[i].start, steps[i].length), steps[i].done});
        EXPECT_EQ(got, c.steps);
    }
}

TEST_F(QuestLogTest, TheDetailsPaneShowsTheChosenEntrysPage) {
    const std::u16string place = Lit(u"Harbour"), description = Lit(u"Text"), markup = Lit(u"{s}a{sc}b");
    const std::u16string two = Lit(u"Two"), shore = Lit(u"Shore");
    Quest(1, 0, u"One", u"Shore");
    InContext([&] {
        // Added directly, because the helper Quest passes no location text. Both quests then get
        // the same log texts, so the location is what sets them apart.
        CharCliQuestAddNoMarker(2, 0, two.c_str(), shore.c_str(), place.c_str(), 880);
        CharCliQuestSetLogTexts(1, description.c_str(), markup.c_str());
        CharCliQuestSetLogTexts(2, description.c_str(), markup.c_str());
    });
    Objective(4);
    Open();
    // Looked up again at each use, since choosing another entry can put a different page into the
    // view.
    auto page = [&] {
        uint32_t p = 0;
        InContext([&] { p = CtlViewGetPage(FrameGetChild(m_log, QUEST_LOG_CHILD_DETAILS)); });
        return p;
    };
    auto tagOf = [&](uint32_t p) {
        QuestTag tag = QUEST_TAG_NONE;
        InContext([&] { FrameSendMsg(p, QUEST_DETAILS_MSG_TAG, 0, &tag); });
        return tag;
    };
    EXPECT_EQ(tagOf(page()), QUEST_TAG_MISSION);
    // The objectives page: a line per objective, marked done when the module says so.
    uint32_t line = 0, done = 0;
    // An objective's line is found by the objective's id, which is its item code in the list.
    InContext([&] { line = CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(page(), 0)), 4); });
    ASSERT_NE(line, 0u);
    InContext([&] { CharCliQuestLogMark(4); });
    Settle();
    // The frame found before the mark is asked, so the open line itself must have been updated.
    InContext([&] { FrameSendMsg(line, QUEST_TASK_MSG_IS_DONE, 0, &done); });
    EXPECT_EQ(done, 1u);
    Objective(5);
    // Added while the page is open, so the line has to appear without the entry being chosen
    // again.
    InContext([&] { line = CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(page(), 0)), 5); });
    EXPECT_NE(line, 0u) << "listed at once";
    // A quest without location text or mission has no location line; one with a location text has.
    struct Case {
        uint32_t id;
        bool location;
    };
    for (const Case& c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.id);
        Press(Hash(u"Shore"), Code(c.id));
        const uint32_t p = page();
        EXPECT_EQ(tagOf(p), (QuestTag{QUEST_TYPE_CHALLENGE, c.id}));
        uint32_t shown = 0;
        // Child 2 of a quest's page is its location line.
        InContext([&] { shown = FrameIsShown(FrameGetChild(p, 2)); });
        EXPECT_EQ(shown != 0, c.location);
    }
    EXPECT_EQ(m_world.errors, 0u);
}

// A quest's code is its id plus a base, and an id this large goes past the codes the list can use.
// It must be left out with an error line, without disturbing its neighbour in the same group.
TEST_F(QuestLogTest, AQuestIdBeyondTheListsCodesIsNotListed) {
    Quest(0x7FFFFFFF, 0, u"Far", u"Shore");
    Quest(3, 0, u"Near", u"Shore");
    Open();
    const auto groups = Groups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].second, std::vector<uint32_t>{Code(3)});
    // At least one line is asked for, so the test does not depend on how often the log reports the
    // same quest.
    EXPECT_GE(m_world.errors, 1u) << "an Error line";
}
