// QuestTrackerTest.cpp: the task tracker over the real character module: the first three open objectives
// with the mission's name, nothing once all are done even with an active quest, a quest's open steps from its
// decoded markup (only its first line when every step is done, nothing broken by a text that decoded empty),
// no quest from an id that no quest can have,
// and the preferences and the gamepad feature that show the entry and the input guide.
#include "Vq/Ui/Game/Quest/QuestLocal.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Pref/Pref.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct TrackerWorld {
    bool entryVisible = true, guideVisible = true, gamepad = false;
};
// The replaced calls capture nothing, so they reach the running test's switches through this
// pointer. It is valid from SetUp to TearDown only.
TrackerWorld* s_trackerWorld;

class QuestTrackerTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1024, 768);
        s_trackerWorld = &m_world;
        // The table starts from the defaults, so calls not replaced below keep their usual
        // behaviour. It is installed last, once every replacement is in it.
        m_calls = QuestDefaultCalls();
        m_calls.mapKind = [] { return 1u; };
        // This is a text id, not a text: the expected labels build the mission's name with
        // TextGet(4000).
        m_calls.missionName = [] { return 4000u; };
        m_calls.mission = [] { return 12u; };
        m_calls.missionPictureOf = [](uint32_t) { return 0u; };
        // Any preference other than the entry's is answered with the guide's switch.
        m_calls.windowVisible = [](uint32_t pref) {
            return pref == QUEST_TRACKER_PREF_ENTRY ? s_trackerWorld->entryVisible : s_trackerWorld->guideVisible;
        };
        m_calls.gamepad = [] { return s_trackerWorld->gamepad; };
        QuestSetCallsForTest(&m_calls);
    }
    // The tracker is destroyed while the replaced calls are still installed. The pointers to
    // m_calls and m_world are then cleared, because both belong to this fixture and end with it.
    void TearDown() override {
        InContext([this] {
            if (m_tracker) FrameDestroy(m_tracker);
        });
        QuestSetCallsForTest(nullptr);
        s_trackerWorld = nullptr;
        FrameTest::TearDown();
    }
    // Open and Objective end with this, so a label can be read right after them. A test that
    // changes the character module directly must call it before it reads the tracker.
    void Settle() {
        for (int i = 0; i < 2; ++i) RunPass(16);
    }
    // Wraps a plain text into coded form, which is what the character module's calls are given
    // here. The result is copied into its own string so that a test can hold several at once,
    // whatever later text calls do.
    std::u16string Lit(const char16_t* text) {
        std::u16string coded;
        InContext([&] { coded = (const char16_t*)TextFormat(8, TEXT_PARAM_STR1, text); });
        return coded;
    }
    void Open() {
        InContext([this] {
            m_tracker = FrameCreate(0, 0, 124, QuestTrackerProc, 0, u"TaskTracker");
            FrameSetRect(m_tracker, {20, 300}, {QUEST_TRACKER_WIDTH, QUEST_TRACKER_HEIGHT});
        });
        Settle();
    }
    // The child is looked up on every call instead of being stored, so the helpers follow the
    // tracker that is open now, also after a test has opened another one.
    uint32_t Entry() {
        uint32_t entry = 0;
        InContext([&] { entry = FrameGetChild(m_tracker, QUEST_TRACKER_CHILD_ENTRY); });
        return entry;
    }
    // Reads the coded text, not the visible one, so expectations are built with the same
    // TextFormat nesting. An empty array gives "" without its pointer being read.
    std::u16string Label() {
        TArray<wchar> coded;
        InContext([&] { CtlTextMlGetCodedText(FrameGetChild(Entry(), QUEST_TRACKER_ENTRY_CHILD_LABEL), &coded); });
        return coded.Count() ? std::u16string((const char16_t*)coded.Ptr()) : u"";
    }
    bool PictureShown() {
        unsigned shown = 0;
        InContext([&] { shown = FrameIsShown(FrameGetChild(Entry(), QUEST_TRACKER_ENTRY_CHILD_PICTURE)); });
        return shown != 0;
    }
    void Objective(uint32_t id, const std::u16string& text) {
        InContext([&] { CharCliQuestLogAdd(id, 1, text.c_str()); });
        Settle();
    }
    // Takes a callable because the text has to be made inside the frame context. The returned
    // pointer is copied before the context is left.
    template <typename F> std::u16string Coded(F make) {
        std::u16string coded;
        InContext([&] { coded = (const char16_t*)make(); });
        return coded;
    }

    TrackerWorld m_world;
    QuestCalls m_calls;
    // Zero means no tracker is open, and TearDown relies on that. A test that destroys the tracker
    // itself must set this back to 0.
    uint32_t m_tracker = 0;
};

} // namespace

TEST_F(QuestTrackerTest, TheFirstThreeOpenObjectivesAndNothingOnceAllAreDone) {
    Open();
    // Text 1 is the label of a tracker with nothing to show, so a comparison with it in these
    // tests means an empty entry.
    EXPECT_EQ(Label(), Coded([] { return TextGet(1); }));
    EXPECT_FALSE(PictureShown());
    const std::u16string a = Lit(u"A"), b = Lit(u"B"), c = Lit(u"C"), d = Lit(u"D");
    Objective(1, a);
    Objective(2, b);
    Objective(3, c);
    Objective(4, d);
    // Labels nest: 79592 joins the mission's name with the first objective, and each 79593 wraps
    // everything so far and adds one line. Three lines are therefore 79593(79593(79592(name, A),
    // B), C).
    const std::u16string first = Coded([&] { return TextFormat(79592, TEXT_PARAM_SEGMENT1, TextGet(4000), TEXT_PARAM_SEGMENT1 + 1, a.c_str()); });
    const std::u16string second = Coded([&] { return TextFormat(79593, TEXT_PARAM_SEGMENT1, first.c_str(), TEXT_PARAM_SEGMENT1 + 1, b.c_str()); });
    const std::u16string third = Coded([&] { return TextFormat(79593, TEXT_PARAM_SEGMENT1, second.c_str(), TEXT_PARAM_SEGMENT1 + 1, c.c_str()); });
    EXPECT_EQ(Label(), third) << "three of four";
    // The first done: the next three open ones.
    InContext([] { CharCliQuestLogMark(1); });
    Settle();
    // With A done the label is built anew from B, so B now stands inside 79592 beside the name,
    // and D comes in as the third line.
    const std::u16string shifted = Coded([&] {
        const std::u16string one = (const char16_t*)TextFormat(79592, TEXT_PARAM_SEGMENT1, TextGet(4000), TEXT_PARAM_SEGMENT1 + 1, b.c_str());
        const std::u16string two = (const char16_t*)TextFormat(79593, TEXT_PARAM_SEGMENT1, one.c_str(), TEXT_PARAM_SEGMENT1 + 1, c.c_str());
        return TextFormat(79593, TEXT_PARAM_SEGMENT1, two.c_str(), TEXT_PARAM_SEGMENT1 + 1, d.c_str());
    });
    EXPECT_EQ(Label(), shifted);
    // An active quest does not count while the mission has objectives, even when all are done.
    const std::u16string name = Lit(u"Quest"), group = Lit(u"Group");
    InContext([&] { CharCliQuestAdd(9, {INFINITY, INFINITY, 0, 0}, 880, 0, name.c_str(), group.c_str(), nullptr, 880); });
    Settle();
    // Objective 1 was marked above, so these three finish the list. The label must then be text 1
    // and not the name of quest 9.
    for (uint32_t id : {2u, 3u, 4u}) InContext([id] { CharCliQuestLogMark(id); });
    Settle();
    EXPECT_EQ(Label(), Coded([] { return TextGet(1); }));
    EXPECT_FALSE(PictureShown());
    // Starting from zeros shows that the message was answered: all ones in both words is the reply
    // for nothing tracked.
    uint32_t tracked[2] = {0, 0};
    InContext([&] { FrameSendMsg(Entry(), QUEST_TRACKER_MSG_TRACKED, 0, tracked); });
    EXPECT_EQ(tracked[0], 0xFFFFFFFFu);
    EXPECT_EQ(tracked[1], 0xFFFFFFFFu);
}

TEST_F(QuestTrackerTest, TheActiveQuestsOpenSteps) {
    const std::u16string name = Lit(u"Quest"), group = Lit(u"Group"), markup = Lit(u"{s}a{sc}b{s}c");
    InContext([&] {
        CharCliQuestAdd(9, {INFINITY, INFINITY, 0, 0}, 880, 0, name.c_str(), group.c_str(), nullptr, 880);
        CharCliQuestSetLogTexts(9, group.c_str(), markup.c_str());
    });
    // The quest is added before the tracker exists, so this covers picking it up at creation, not
    // through a later change.
    Open();
    // Only the first line is expected here, with text 1 where a step would stand. The steps are
    // tested below by handing decoded markup straight to QuestTrackerQuestLabel.
    const std::u16string head = Coded([&] { return TextFormat(79592, TEXT_PARAM_SEGMENT1, name.c_str(), TEXT_PARAM_SEGMENT1 + 1, TextGet(1)); });
    EXPECT_EQ(Label(), head);
    EXPECT_TRUE(PictureShown());
    // The label from the decoded markup, as a decode delivers it: the open steps, three at most.
    auto expect = [&](std::initializer_list<const char16_t*> steps) {
        std::u16string label;
        for (const char16_t* step : steps)
            label = label.empty()
                        ? Coded([&] { return TextFormat(79592, TEXT_PARAM_SEGMENT1, name.c_str(), TEXT_PARAM_STR1 + 1, step); })
                        : Coded([&] { return TextFormat(79593, TEXT_PARAM_SEGMENT1, label.c_str(), TEXT_PARAM_STR1 + 1, step); });
        return label;
    };
    struct Case {
        const char16_t* decoded;
        std::u16string label;
    };
    const Case cases[] = {
        {u"{s}a{sc}b{s}c", expect({u"a", u"c"})}, // the done step left out
        {u"{s}1{s}2{s}3{s}4", expect({u"1", u"2", u"3"})},
        {u"{sc}a{sc}b", u""}, // all done: no line (the first line with the name stays)
        {u"", u""},           // a text that decoded empty (the text service's answer to a bad one)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.decoded, c.decoded + std::char_traits<char16_t>::length(c.decoded)));
        std::u16string label;
        InContext([&] {
            label = QuestTrackerQuestLabel(name.c_str(), c.decoded, (unsigned)std::char_traits<char16_t>::length(c.decoded));
        });
        EXPECT_EQ(label, c.label);
    }
}

TEST_F(QuestTrackerTest, AnActiveQuestIdFromTheNoQuestValueUpShowsNothing) {
    const std::u16string name = Lit(u"Quest");
    // 1452 is the last id that shows and 1453 the first that does not. 0xFFFFFFFE lies just below
    // the all-ones word that reports nothing tracked.
    for (uint32_t id : {1452u, 1453u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(id);
        InContext([&] { CharCliQuestAdd(id, {INFINITY, INFINITY, 0, 0}, 880, 0, name.c_str(), name.c_str(), nullptr, 880); });
        Open();
        const bool shown = Label() != Coded([] { return TextGet(1); });
        EXPECT_EQ(shown, id == 1452u);
        EXPECT_EQ(PictureShown(), id == 1452u);
        // Tracker and quest both go, so the next id starts from an empty state. Clearing m_tracker
        // afterwards keeps TearDown from destroying the same frame again.
        InContext([&] {
            FrameDestroy(m_tracker);
            CharCliQuestRemove(id);
        });
        m_tracker = 0;
    }
}

TEST_F(QuestTrackerTest, PreferencesAndTheGamepadShowEntryAndGuide) {
    // The first three values are the inputs and the last two the expected result. The entry
    // follows its own preference alone, while the guide needs its preference and the gamepad.
    struct Case {
        bool entry, guide, gamepad;
        bool entryShown, guideShown;
    };
    const Case cases[] = {
        {true, true, true, true, true},
        {false, true, true, false, true},
        {true, true, false, true, false}, // the guide needs the gamepad
        {true, false, true, true, false},
    };
    Open();
    for (const Case& c : cases) {
        m_world.entryVisible = c.entry, m_world.guideVisible = c.guide, m_world.gamepad = c.gamepad;
        // The message names the guide's preference in every case, yet the entry has to follow too:
        // the second case hides it. The tracker must therefore ask for both states instead of
        // relying on the message.
        const PrefMsg msg = {QUEST_TRACKER_PREF_GUIDE, 0};
        InContext([&] { FrameBroadcastMsg(PREF_MSG_WINDOW, (uintptr_t)&msg, nullptr); });
        Settle();
        unsigned entry = 0, guide = 0;
        InContext([&] {
            entry = FrameIsShown(FrameGetChild(m_tracker, QUEST_TRACKER_CHILD_ENTRY));
            guide = FrameIsShown(FrameGetChild(m_tracker, QUEST_TRACKER_CHILD_GUIDE));
        });
        EXPECT_EQ(entry != 0, c.entryShown);
        EXPECT_EQ(guide != 0, c.guideShown);
    }
}
