// ObGameSelectTest.cpp: the observer's selection window over real frames with the observe table scripted:
// the list asked for on opening and again every 15 s, the first game selected, the Observe button and a
// double click observing the same game with the button disabled until the request ends, a changed table
// rebuilding the list, and the automatic mode observing after 15 s of the fake clock a game of an expanded
// category only; the layout of the window and of its automatic mode.
#include "Vq/Ui/Game/Observe/ObGameSelect.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/Observe/ObGameCard.h"
#include "Vq/Ui/Game/Observe/ObGameList.h"
#include "Vq/Ui/Game/Observe/ObGameRotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<MissionCliObserveData> s_games;
unsigned s_requests = 0;
std::vector<uint32_t> s_observed;

MissionCliObserveData SelectGame(uint32_t key, uint32_t type, uint32_t minutes) {
    MissionCliObserveData g = {};
    g.gameKey = key;
    g.value4 = type;
    g.value5 = 3;
    g.minutes = minutes;
    g.teamCount = 1;
    g.teams[0].name = u"A";
    return g;
}

class ObGameSelectTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"ObGameSelectTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        s_games = {SelectGame(5, 0, 9), SelectGame(6, 1, 4), SelectGame(7, 1, 2)};
        s_requests = 0;
        s_observed.clear();
        ObGameRotationGet() = ObGameRotation{};
        m_calls.requestList = [] { ++s_requests; };
        m_calls.observe = [](uint32_t key) { s_observed.push_back(key); };
        m_calls.count = [] { return (uint32_t)s_games.size(); };
        m_calls.at = [](unsigned i) -> const MissionCliObserveData* { return i < s_games.size() ? &s_games[i] : nullptr; };
        ObGameSelectSetCallsForTest(&m_calls);
        m_card.game = [](uint32_t key, ObGameCardGame* out) {
            for (const MissionCliObserveData& g : s_games)
                if (g.gameKey == key) {
                    *out = {0, g.minutes, 1, {0, 0}, {u"A", nullptr}};
                    return true;
                }
            return false;
        };
        m_card.missionName = [](uint32_t) { return 0u; };
        ObGameCardSetCallsForTest(&m_card);
    }
    void TearDown() override {
        InContext([&] {
            if (m_window) FrameDestroy(m_window);
        });
        ObGameSelectSetCallsForTest(nullptr);
        ObGameCardSetCallsForTest(nullptr);
        FrameTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    void Open() {
        InContext([&] { m_window = FrameCreate(0, 0, 0, ObGameSelectProc, 0, nullptr); });
    }
    uint32_t Child(uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(m_window, code); });
        return child;
    }
    bool Enabled(uint32_t code) {
        bool enabled = false;
        InContext([&] { enabled = FrameIsEnabled(Child(code)); });
        return enabled;
    }
    void Seconds(unsigned seconds) {
        for (unsigned s = 0; s < seconds; ++s) RunPass(1000);
    }

    PrefSeams m_prefSeams = {};
    ObGameSelectCalls m_calls = {};
    ObGameCardCalls m_card = {};
    uint32_t m_window = 0;
};

TEST_F(ObGameSelectTest, ObserveByButtonOrDoubleClick) {
    Open();
    EXPECT_EQ(s_requests, 1u);
    EXPECT_EQ(ObGameSelectSelected(m_window), 5u) << "category 0 first";
    EXPECT_TRUE(Enabled(OB_SELECT_CHILD_OBSERVE));
    InContext([&] { CtlBtnClick(Child(OB_SELECT_CHILD_OBSERVE)); });
    EXPECT_EQ(s_observed, (std::vector<uint32_t>{5}));
    EXPECT_TRUE(ObGameSelectPending(m_window));
    EXPECT_FALSE(Enabled(OB_SELECT_CHILD_OBSERVE));
    InContext([&] { FrameBroadcastMsg(OB_SELECT_UI_PENDING_DONE, 0, nullptr); });
    EXPECT_TRUE(Enabled(OB_SELECT_CHILD_OBSERVE));
    // A double click in the list observes as the button does.
    InContext([&] { FrameNotify(Child(OB_SELECT_CHILD_LIST), OB_LIST_NOTIFY_DOUBLE_CLICK, 5, 0); });
    EXPECT_EQ(s_observed, (std::vector<uint32_t>{5, 5}));
    // The list is asked for again after 15 s; a changed table rebuilds it.
    Seconds(16);
    EXPECT_EQ(s_requests, 2u);
    s_games.erase(s_games.begin());
    InContext([&] { FrameBroadcastMsg(OB_SELECT_UI_TABLE, 0, nullptr); });
    InContext([&] { EXPECT_FALSE(ObGameListCategoryFrame(Child(OB_SELECT_CHILD_LIST), 0)); });
    s_games.clear();
    InContext([&] { FrameBroadcastMsg(OB_SELECT_UI_TABLE, 0, nullptr); });
    InContext([&] {
        EXPECT_FALSE(FrameIsShown(Child(OB_SELECT_CHILD_LIST)));
        EXPECT_TRUE(FrameIsShown(Child(OB_SELECT_CHILD_EMPTY)));
        // The message is a text page in a view on the panel backdrop.
        EXPECT_TRUE(FrameHasClass(Child(OB_SELECT_CHILD_EMPTY), UiCtlBackdropProc));
        const uint32_t page = CtlViewGetPage(Child(OB_SELECT_CHILD_EMPTY));
        ASSERT_TRUE(page && FrameHasClass(page, CtlTextProc));
        TArray<wchar> coded;
        CtlTextGetCodedText(page, &coded);
        ASSERT_TRUE(coded.Ptr());
        EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(TextGet(832)));
    });
}

TEST_F(ObGameSelectTest, AutomaticModeSkipsCollapsedCategories) {
    InContext([] { PrSetFlag(OB_PREF_AUTO_OBSERVE, 1); });
    // Category 7 (games 6 and 7) collapsed: only game 5 may be picked.
    InContext([] { PrSetFlag(27 + 7, 1); });
    Open();
    Seconds(14);
    EXPECT_TRUE(s_observed.empty());
    Seconds(3);
    ASSERT_EQ(s_observed.size(), 1u);
    EXPECT_EQ(s_observed[0], 5u);
    // The next turns find only the game just observed: nothing, and the countdown starts again.
    InContext([&] { FrameBroadcastMsg(OB_SELECT_UI_PENDING_DONE, 0, nullptr); });
    Seconds(40);
    EXPECT_EQ(s_observed.size(), 1u);
}

// The window's layout: the heading on top, Close at the bottom left and Observe at the bottom right, the
// automatic mode above them, the list filling what is left between (the empty-list text in its place while
// the table is empty); the automatic mode's countdown line a text line's height under its check.
TEST_F(ObGameSelectTest, LayoutOfTheWindowAndTheAutomaticMode) {
    PrSetFlag(OB_PREF_AUTO_OBSERVE, 1); // the countdown line shows
    Open();
    const auto geometry = [&](uint32_t frame) {
        MathVec2 position = {-1, -1}, size = {-1, -1};
        InContext([&] { FrameGetGeometry(frame, &position, &size, nullptr, nullptr); });
        return MathRect{position.x, position.y, position.x + size.x, position.y + size.y}; // y grows upward
    };
    InContext([&] {
        FrameSetRect(m_window, {0, 0}, {400, 500});
        FrameRectLayoutPass();
    });
    const MathRect heading = geometry(Child(OB_SELECT_CHILD_HEADING)), list = geometry(Child(OB_SELECT_CHILD_LIST));
    const MathRect close = geometry(Child(OB_SELECT_CHILD_CLOSE)), observe = geometry(Child(OB_SELECT_CHILD_OBSERVE));
    const MathRect automatic = geometry(Child(OB_SELECT_CHILD_AUTO));
    EXPECT_EQ(heading.y1, 500);
    EXPECT_EQ(close.y0, 0);
    EXPECT_EQ(close.x0, 0);
    EXPECT_EQ(observe.y0, 0);
    EXPECT_EQ(observe.x1, 400);
    EXPECT_GT(observe.x0, close.x1) << "side by side";
    EXPECT_GE(automatic.y0, std::max(close.y1, observe.y1) + 8);
    EXPECT_EQ(automatic.x0, 0);
    EXPECT_EQ(automatic.x1, 400);
    EXPECT_EQ(list.x0, 0);
    EXPECT_EQ(list.x1, 400);
    EXPECT_EQ(list.y0, automatic.y1 + 8);
    EXPECT_EQ(list.y1, heading.y0 - 8);

    const uint32_t check = Child(OB_SELECT_CHILD_AUTO);
    uint32_t box = 0, line = 0;
    float lineHeight = 0;
    InContext([&] {
        box = FrameGetChild(check, 0);
        line = FrameGetChild(check, 1);
        lineHeight = FrameGetTextHeight(check);
    });
    ASSERT_TRUE(line);
    const MathRect checkRect = geometry(box), lineRect = geometry(line);
    // Child positions are in the panel's own units: the check at its top, the line under it after the gap.
    EXPECT_EQ(checkRect.y1, automatic.y1 - automatic.y0);
    EXPECT_FLOAT_EQ(lineRect.y1, checkRect.y0 - lineHeight);
    EXPECT_FLOAT_EQ(lineRect.y0, 0);

    // While the table is empty the text stands where the list stood.
    s_games.clear();
    InContext([&] {
        FrameBroadcastMsg(OB_SELECT_UI_TABLE, 0, nullptr);
        FrameRectLayoutPass();
    });
    const MathRect empty = geometry(Child(OB_SELECT_CHILD_EMPTY));
    EXPECT_EQ(empty.y0, list.y0);
    EXPECT_EQ(empty.y1, list.y1);
}

} // namespace
