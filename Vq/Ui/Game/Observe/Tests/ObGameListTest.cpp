// ObGameListTest.cpp: the observer window's game list over real frames: games grouped by category, the keys
// of collapsed and expanded categories (the collapsed state in the preferences), the first game selected and
// shown on the card, a press selecting in one category clearing the others, a double click reported, and a
// removed selected game clearing the selection and its emptied category; the entries' icons by event; the
// layout, the card going once it needs over half the height.
#include "Vq/Ui/Game/Observe/ObGameList.h"

#include "Engine/Controls/CtlImg.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Game/Observe/ObGame.h"
#include "Vq/Ui/Game/Observe/ObGameCard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

MissionCliObserveData Game(uint32_t key, uint32_t type, uint32_t event, uint32_t minutes) {
    MissionCliObserveData g = {};
    g.gameKey = key;
    g.value4 = type;
    g.value5 = event;
    g.minutes = minutes;
    g.teamCount = 2;
    g.teams[0].name = u"A";
    g.teams[1].name = u"B";
    return g;
}

std::vector<MissionCliObserveData> s_table;

class ObGameListTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"ObGameListTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        s_table = {Game(11, 0, 3, 40), Game(12, 0, 5, 10), Game(21, 1, 0, 7), Game(31, 0, 0, 3)};
        m_card.game = [](uint32_t key, ObGameCardGame* out) {
            for (const MissionCliObserveData& g : s_table)
                if (g.gameKey == key) {
                    *out = {0, g.minutes, g.teamCount, {0, 0}, {g.teams[0].name, g.teams[1].name}};
                    return true;
                }
            return false;
        };
        m_card.missionName = [](uint32_t) { return 0u; };
        ObGameCardSetCallsForTest(&m_card);
        m_parent = Create();
        On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            if (n.notifyId >= FRAME_NOTIFY_EX) m_notes.push_back({n.notifyId, (uint32_t)n.wparam});
            return 0;
        });
        InContext([&] {
            m_list = FrameCreate(m_parent, 0, 1, ObGameListProc, 0, nullptr);
            for (const MissionCliObserveData& g : s_table)
                FrameSendMsg(m_list, OB_LIST_MSG_ADD, (uintptr_t)&g, nullptr);
        });
    }
    void TearDown() override {
        InContext([&] { FrameDestroy(m_list); });
        ObGameCardSetCallsForTest(nullptr);
        FrameTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    std::vector<uint32_t> Keys(uint32_t mode) {
        std::vector<uint32_t> keys;
        ObGameListKeys request = {mode, &keys};
        InContext([&] { FrameSendMsg(m_list, OB_LIST_MSG_KEYS, (uintptr_t)&request, nullptr); });
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    uint32_t Category(uint32_t category) {
        uint32_t frame = 0;
        InContext([&] { frame = ObGameListCategoryFrame(m_list, category); });
        return frame;
    }
    // A press on a game's entry (a double click when asked).
    void Press(uint32_t category, uint32_t key, bool twice = false) {
        InContext([&] {
            const uint32_t entries = FrameGetChild(Category(category), 1);
            uint32_t entry = 0;
            for (uint32_t e = FrameGetRelated(entries, FRAME_REL_CHILD_FIRST, 0); e;
                 e = FrameGetRelated(entries, FRAME_REL_CHILD_NEXT, e))
                if (FrameGetChildCode(e) == key) entry = e;
            ASSERT_TRUE(entry);
            FrameMsgMouse mouse = {};
            mouse.buttonState = 1;
            mouse.flags = twice ? FRAME_MOUSE_DOUBLE_CLICK : 0;
            FrameMsgSend(FrameArg(entry), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
        });
    }

    PrefSeams m_prefSeams = {};
    ObGameCardCalls m_card = {};
    uint32_t m_parent = 0, m_list = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_notes; // notify id, wparam
};

TEST_F(ObGameListTest, CategoriesKeysAndCollapse) {
    EXPECT_TRUE(Category(0) && Category(7) && Category(10));
    EXPECT_EQ(Keys(OB_LIST_KEYS_ALL), (std::vector<uint32_t>{11, 12, 21, 31}));
    EXPECT_TRUE(Keys(OB_LIST_KEYS_COLLAPSED).empty());
    // Collapsing category 7 from its header: kept for "all" and "collapsed", gone from "expanded".
    InContext([&] { FrameNotify(FrameGetChild(Category(7), 0), 7, 0, 0); });
    EXPECT_FALSE(ObGameCategoryExpanded(Category(7)));
    EXPECT_EQ(m_notes.back().first, (uint32_t)OB_LIST_NOTIFY_CATEGORY);
    EXPECT_EQ(Keys(OB_LIST_KEYS_COLLAPSED), (std::vector<uint32_t>{21}));
    EXPECT_EQ(Keys(OB_LIST_KEYS_EXPANDED), (std::vector<uint32_t>{11, 12, 31}));
    EXPECT_EQ(Keys(OB_LIST_KEYS_ALL).size(), 4u);
    InContext([&] { EXPECT_TRUE(PrGetFlag(27 + 7)); });

    // Category 9 (type 6) has no preference: its collapsed state lasts while the window does.
    const MissionCliObserveData nine = Game(41, 6, 0, 1);
    InContext([&] { FrameSendMsg(m_list, OB_LIST_MSG_ADD, (uintptr_t)&nine, nullptr); });
    ASSERT_TRUE(Category(9));
    InContext([&] { FrameNotify(FrameGetChild(Category(9), 0), 7, 0, 0); });
    EXPECT_FALSE(ObGameCategoryExpanded(Category(9)));
    InContext([&] {
        FrameDestroy(m_list);
        m_list = FrameCreate(m_parent, 0, 1, ObGameListProc, 0, nullptr);
        FrameSendMsg(m_list, OB_LIST_MSG_ADD, (uintptr_t)&nine, nullptr);
    });
    EXPECT_FALSE(ObGameCategoryExpanded(Category(9))) << "the same window's list again";
    InContext([&] {
        ObGameCategoryResetSession(); // a new selection window
        FrameDestroy(m_list);
        m_list = FrameCreate(m_parent, 0, 1, ObGameListProc, 0, nullptr);
        FrameSendMsg(m_list, OB_LIST_MSG_ADD, (uintptr_t)&nine, nullptr);
    });
    EXPECT_TRUE(ObGameCategoryExpanded(Category(9)));
}

TEST_F(ObGameListTest, SelectionAcrossCategories) {
    uint32_t first = 0;
    InContext([&] { FrameSendMsg(m_list, OB_LIST_MSG_SELECT_FIRST, 0, &first); });
    EXPECT_EQ(first, 12u) << "category 0 first, its newest game first";
    EXPECT_EQ(ObGameListSelected(m_list), 12u);
    InContext([&] { EXPECT_EQ(ObGameCategorySelected(Category(0)), 12u); });
    // A press in category 7 selects there and clears category 0.
    m_notes.clear();
    Press(7, 21);
    InContext([&] {
        EXPECT_EQ(ObGameCategorySelected(Category(7)), 21u);
        EXPECT_EQ(ObGameCategorySelected(Category(0)), 0u);
    });
    EXPECT_EQ(ObGameListSelected(m_list), 21u);
    ASSERT_FALSE(m_notes.empty());
    EXPECT_EQ(m_notes.back(), std::make_pair((uint32_t)OB_LIST_NOTIFY_SELECTED, 21u));
    // A double click is reported.
    m_notes.clear();
    Press(0, 11, true);
    EXPECT_TRUE(std::count(m_notes.begin(), m_notes.end(),
                           std::make_pair((uint32_t)OB_LIST_NOTIFY_DOUBLE_CLICK, 11u)));
    // Removing the selected game clears the selection; its emptied category goes.
    m_notes.clear();
    Press(7, 21);
    InContext([&] { FrameSendMsg(m_list, OB_LIST_MSG_REMOVE, 21, nullptr); });
    EXPECT_EQ(ObGameListSelected(m_list), 0u);
    EXPECT_EQ(m_notes.back(), std::make_pair((uint32_t)OB_LIST_NOTIFY_SELECTED, 0u));
    EXPECT_FALSE(Category(7));
    EXPECT_EQ(Keys(OB_LIST_KEYS_ALL), (std::vector<uint32_t>{11, 12, 31}));
}

TEST_F(ObGameListTest, CategoryNameAndOrderAfterTheNameDecodes) {
    // Message 90 answers the header's decoded name.
    std::u16string name, header;
    InContext([&] {
        TArray<wchar> a, b;
        FrameSendMsg(Category(7), OB_CATEGORY_MSG_NAME, 0, &a);
        FrameSendMsg(FrameGetChild(Category(7), 0), UI_CTL_GROUP_HEADER_MSG_GET_NAME, (uintptr_t)&b, nullptr);
        if (a.Ptr()) name = a.Ptr();
        if (b.Ptr()) header = b.Ptr();
    });
    EXPECT_EQ(name, header);
    // A header whose name decoded has its category placed again: the categories stay in ascending number.
    std::vector<uint32_t> order;
    InContext([&] {
        FrameNotify(FrameGetChild(Category(7), 0), 8, 0, 0);
        const uint32_t categories = ObGameListCategories(m_list);
        ASSERT_NE(categories, 0u);
        for (uint32_t c = FrameGetRelated(categories, FRAME_REL_CHILD_FIRST, 0); c;
             c = FrameGetRelated(categories, FRAME_REL_CHILD_NEXT, c))
            order.push_back(FrameGetChildCode(c));
    });
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 7, 10}));
}

// The card's rule with its form: the card measures its form's height and stays at the bottom while that
// takes at most half the list's height; once it would take more it goes and the categories take the whole
// list.
TEST_F(ObGameListTest, TheCardGoesWhenItNeedsOverHalfTheHeight) {
    uint32_t card = 0, categories = 0;
    MathVec2 measured = {0, 0};
    InContext([&] {
        card = FrameGetChild(m_list, OB_LIST_CHILD_CARD);
        categories = FrameGetChild(m_list, OB_LIST_CHILD_CATEGORIES);
        const FrameFormControl time = {OB_CARD_CHILD_TIME, 10, 10, 100, 20, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0};
        FrameRegisterForm(card, u"ObGameCard", {280, 150}, 1, &time);
        FrameGetPreferredSize(&measured, card);
    });
    ASSERT_GT(measured.y, 0) << "the form gives the card its measure";
    const auto geometry = [&](uint32_t frame) {
        MathVec2 position = {-1, -1}, size = {-1, -1};
        InContext([&] { FrameGetGeometry(frame, &position, &size, nullptr, nullptr); });
        return std::vector<float>{position.x, position.y, size.x, size.y};
    };
    const struct {
        float height;
        bool shown;
    } cases[] = {{2 * measured.y + 40, true}, {2 * measured.y, true}, {2 * measured.y - 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        bool shown = !c.shown;
        InContext([&] {
            FrameSetRect(m_list, {0, 0}, {300, c.height});
            FrameRectLayoutPass();
            shown = FrameIsShown(card) != 0;
        });
        EXPECT_EQ(shown, c.shown);
        if (c.shown) {
            EXPECT_EQ(geometry(card), (std::vector<float>{0, 0, 300, measured.y}));
            EXPECT_EQ(geometry(categories), (std::vector<float>{0, measured.y + 8, 300, c.height - measured.y - 8}));
        } else {
            EXPECT_EQ(geometry(categories), (std::vector<float>{0, 0, 300, c.height}));
        }
    }
}

} // namespace

// An entry's icon from the shared image list: by the game's event (3 -> 24, 5 -> 5); a game naming a mission
// past the table has none from its mission, and no event gives it none at all.
TEST_F(ObGameListTest, EntryIconsByEvent) {
    MissionCliObserveData outside = Game(41, 0, 0, 1);
    outside.value2 = MISSIONS;
    InContext([&] { FrameSendMsg(m_list, OB_LIST_MSG_ADD, (uintptr_t)&outside, nullptr); });
    const struct {
        uint32_t key, type, event;
        int32_t icon; // -1: no icon
    } cases[] = {{11, 0, 3, 24}, {12, 0, 5, 5}, {41, 0, 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        InContext([&] {
            const uint32_t entries = FrameGetChild(ObGameListCategoryFrame(m_list, ObGameGetCategory(c.type, c.event)), 1);
            uint32_t entry = 0;
            for (uint32_t e = FrameGetRelated(entries, FRAME_REL_CHILD_FIRST, 0); e;
                 e = FrameGetRelated(entries, FRAME_REL_CHILD_NEXT, e))
                if (FrameGetChildCode(e) == c.key) entry = e;
            ASSERT_TRUE(entry);
            const uint32_t icon = FrameGetChild(entry, 0);
            if (c.icon < 0) {
                EXPECT_EQ(icon, 0u);
                return;
            }
            ASSERT_NE(icon, 0u);
            EXPECT_EQ(CtlImageListGetIndex(icon), c.icon);
        });
    }
}

// The list's layout: the card (measuring nothing here, without its form) at the bottom across the width, the
// categories 8 units above it taking the rest of the width and height.
TEST_F(ObGameListTest, LayoutCardAtTheBottomCategoriesAboveIt) {
    uint32_t card = 0, categories = 0;
    InContext([&] {
        card = FrameGetChild(m_list, OB_LIST_CHILD_CARD);
        categories = FrameGetChild(m_list, OB_LIST_CHILD_CATEGORIES);
        FrameSetRect(m_list, {0, 0}, {300, 400});
        FrameRectLayoutPass();
    });
    const auto geometry = [&](uint32_t frame) {
        MathVec2 position = {-1, -1}, size = {-1, -1};
        InContext([&] { FrameGetGeometry(frame, &position, &size, nullptr, nullptr); });
        return std::vector<float>{position.x, position.y, size.x, size.y};
    };
    bool shown = false;
    InContext([&] { shown = FrameIsShown(card) != 0; });
    EXPECT_TRUE(shown);
    const std::vector<float> c = geometry(card);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 0); // y grows upward: the bottom
    EXPECT_EQ(c[2], 300);
    EXPECT_EQ(geometry(categories), (std::vector<float>{0, 8 + c[3], 300, 392 - c[3]}));
}
