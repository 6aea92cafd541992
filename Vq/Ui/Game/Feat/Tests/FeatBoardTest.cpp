// FeatBoardTest.cpp: the feat board over a scripted mission module on the fake clock (requests when a board
// is shown, on a page switch and every 30 s; the rows of an answered list, medals, places and tooltips; the
// detail tooltip's names; boards it must ignore) and the badge list's placement, scaling and tooltips.
#include "Vq/Ui/Game/Feat/FeatBoard.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Feat/FeatLocal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

struct FeatWorld {
    std::vector<std::pair<uint32_t, uint32_t>> requests;
    std::vector<MissionCliFeatEntry> entries; // of board 4, page 0
    unsigned errors = 0;
};
FeatWorld* s_feat;

FeatCalls FeatTestCalls() {
    FeatCalls calls = {};
    calls.request = [](uint32_t board, uint32_t page) { s_feat->requests.push_back({board, page}); };
    calls.entry = [](uint32_t board, uint32_t page, unsigned index) -> const MissionCliFeatEntry* {
        if (board != 4 || page != 0 || index >= s_feat->entries.size()) return nullptr;
        return &s_feat->entries[index];
    };
    calls.agentExists = [](uint32_t agent) { return agent == 7; };
    calls.agentName = [](uint32_t) -> const wchar* { return u"Sentry"; };
    calls.boardText = [](uint32_t board) { return 5000 + board; };
    calls.missionNameText = [] { return 6000u; };
    return calls;
}

unsigned FeatTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR && text[0] == 'F' && text[1] == 'e') ++s_feat->errors;
    return 0;
}

const wchar* const s_names[] = {u"Ann", u"Bo", u"Cy", u"Di", u"Ed", u"Flo", u"Gus", u"Hal", u"Ivy", u"Jo"};

MissionCliFeatEntry FeatMakeEntry(uint32_t rank, uint32_t detail, uint32_t names = 0) {
    MissionCliFeatEntry entry = {};
    entry.id = 4, entry.kind = detail, entry.subkey = 0, entry.position = rank, entry.value = 1000 - rank;
    entry.title = nullptr;
    // The module keeps eight at most; the tooltip must hold to eight whatever count it is handed.
    entry.nameCount = names;
    for (unsigned i = 0; i < names && i < FEAT_NAMES_MAX; ++i) entry.names[i] = s_names[i];
    return entry;
}

class FeatBoardTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_feat = &m_world;
        m_calls = FeatTestCalls();
        FeatSetCallsForTest(&m_calls);
        LogAddHandler(FeatTestLog);
    }
    void TearDown() override {
        InContext([this] {
            if (m_frame) FrameDestroy(m_frame);
        });
        LogRemoveHandler(FeatTestLog);
        FeatSetCallsForTest(nullptr);
        s_feat = nullptr;
        FrameTest::TearDown();
    }
    uint32_t MakeBoard() {
        InContext([this] {
            m_frame = FrameCreate(0, 0x300, 12, FeatBoardProc, 0, nullptr);
            FrameSetRect(m_frame, {100, 100}, {500, 400});
        });
        return m_frame;
    }
    void Broadcast(uint32_t msgId, uint32_t a, uint32_t b) {
        InContext([&] {
            const uint32_t record[2] = {a, b};
            FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr);
        });
    }
    uint32_t Tabs() { return FrameGetChild(m_frame, FEAT_BOARD_CHILD_TABS); }
    uint32_t List(uint32_t page) {
        uint32_t list = 0;
        InContext([&] {
            const uint32_t feat = CtlViewGetPage(CtlPageGetPageFrame(Tabs(), (int32_t)page));
            list = FrameGetChild(feat, FEAT_PAGE_CHILD_LIST);
        });
        return list;
    }
    uint32_t Row(uint32_t page, uint32_t rank) {
        uint32_t row = 0;
        InContext([&] { row = CtlFrameListGetItemFrameId(List(page), rank); });
        return row;
    }
    std::u16string Coded(uint32_t frameId) {
        std::u16string text;
        InContext([&] {
            TArray<wchar> coded;
            CtlTextGetCodedText(frameId, &coded);
            if (coded.Count()) text = coded.Ptr();
        });
        return text;
    }

    FeatWorld m_world;
    FeatCalls m_calls;
    uint32_t m_frame = 0;
};

using Requests = std::vector<std::pair<uint32_t, uint32_t>>;

} // namespace

TEST_F(FeatBoardTest, ShowingABoardAsksOnceAndAgainEveryThirtySecondsAndAtOnceOnAPageSwitch) {
    MakeBoard();
    Broadcast(FEAT_UI_MSG_SHOW, 7, 4);
    Broadcast(FEAT_UI_MSG_SHOW, 7, 4); // the view hands the request on too: no second question
    EXPECT_EQ(m_world.requests, (Requests{{4, 0}}));
    RunPass(29000);
    EXPECT_EQ(m_world.requests.size(), 1u);
    RunPass(1500);
    EXPECT_EQ(m_world.requests, (Requests{{4, 0}, {4, 0}}));

    // The player picks page 1 ten seconds into the next period: asked at once, and the period restarts.
    RunPass(10000);
    InContext([&] {
        CtlPageSelectPage(Tabs(), 1);
        FrameNotify(Tabs(), CTL_PAGE_NOTIFY_SELECTED, 1, 0);
    });
    EXPECT_EQ(m_world.requests.back(), (std::pair<uint32_t, uint32_t>{4, 1}));
    const size_t asked = m_world.requests.size();
    RunPass(25000); // the old period would have ended here
    EXPECT_EQ(m_world.requests.size(), asked);
    RunPass(5500);
    EXPECT_EQ(m_world.requests.size(), asked + 1);
    EXPECT_EQ(m_world.requests.back(), (std::pair<uint32_t, uint32_t>{4, 1}));

    // Another board is asked for at once.
    Broadcast(FEAT_UI_MSG_SHOW, 7, 9);
    EXPECT_EQ(m_world.requests.back(), (std::pair<uint32_t, uint32_t>{9, 1}));
    EXPECT_EQ(m_world.errors, 0u);
}

TEST_F(FeatBoardTest, BoardsOutsideTheTableAndListsOfOtherBoardsAreIgnored) {
    MakeBoard();
    Broadcast(FEAT_UI_MSG_SHOW, 7, FEAT_BOARDS);
    Broadcast(FEAT_UI_MSG_SHOW, 7, 0xFFFFFFFF);
    EXPECT_TRUE(m_world.requests.empty());
    EXPECT_EQ(m_world.errors, 2u);
    RunPass(31000);
    EXPECT_TRUE(m_world.requests.empty()) << "no board, no timer";

    // A module that answers every board, so that only the window's own checks keep the rows out.
    m_calls.entry = [](uint32_t, uint32_t, unsigned index) -> const MissionCliFeatEntry* {
        return index < s_feat->entries.size() ? &s_feat->entries[index] : nullptr;
    };
    m_world.entries = {FeatMakeEntry(0, 0)};
    Broadcast(FEAT_UI_MSG_LIST, 4, 0);           // no board shown yet
    Broadcast(FEAT_UI_MSG_LIST, FEAT_BOARDS, 0); // nor the "no board" index itself
    Broadcast(FEAT_UI_MSG_SHOW, 7, 3);
    Broadcast(FEAT_UI_MSG_LIST, 4, 0); // not the board shown
    Broadcast(FEAT_UI_MSG_LIST, 3, 7); // no such page
    EXPECT_EQ(Row(0, 0), 0u);
}

TEST_F(FeatBoardTest, AnAnsweredListFillsItsPageWithMedalsPlacesAndTooltips) {
    MakeBoard();
    Broadcast(FEAT_UI_MSG_SHOW, 7, 4);
    m_world.entries = {FeatMakeEntry(0, 1, 3), FeatMakeEntry(1, 0), FeatMakeEntry(2, 1), FeatMakeEntry(3, 0),
                       FeatMakeEntry(4, 1)};
    Broadcast(FEAT_UI_MSG_LIST, 4, 0);
    RunPass(16);

    struct RowCase {
        uint32_t rank;
        bool medal;
        bool tooltip;
    };
    for (const RowCase& c : {RowCase{0, true, true}, RowCase{1, true, false}, RowCase{2, true, true},
                             RowCase{3, false, false}, RowCase{4, false, true}}) {
        SCOPED_TRACE(c.rank);
        const uint32_t row = Row(0, c.rank);
        ASSERT_NE(row, 0u);
        const uint32_t medal = FrameGetChild(row, FEAT_ENTRY_CHILD_MEDAL);
        EXPECT_EQ(medal != 0, c.medal);
        EXPECT_EQ(FrameGetChild(row, FEAT_ENTRY_CHILD_RANK) != 0, !c.medal);
        if (medal) InContext([&] { EXPECT_EQ(CtlImageListGetIndex(medal), (int32_t)c.rank); });
        EXPECT_EQ(FrameHasTooltip(row) != 0, c.tooltip);
    }
    // The fourth place reads text 27505 with 4, the score text 4 with the score.
    std::u16string place, score;
    InContext([&] {
        place = TextFormat(27505, TEXT_PARAM_NUM1, 4);
        score = TextFormat(4, TEXT_PARAM_NUM1, 997);
    });
    EXPECT_EQ(Coded(FrameGetChild(Row(0, 3), FEAT_ENTRY_CHILD_RANK)), place);
    EXPECT_EQ(Coded(FrameGetChild(Row(0, 3), FEAT_ENTRY_CHILD_SCORE)), score);
    // Even ranks lay a stripe on content layer 0, odd ranks none.
    RunPass(16);
    for (uint32_t rank = 0; rank < 5; ++rank) {
        SCOPED_TRACE(rank);
        const CFrameContent& content = FrameArg(Row(0, rank))->content;
        const unsigned stripes = content.m_layers.Count() ? content.m_layers[0].Count() : 0;
        EXPECT_EQ(stripes, rank % 2 ? 0u : 1u);
    }

    // A fresh answer replaces the rows.
    m_world.entries = {FeatMakeEntry(0, 0)};
    Broadcast(FEAT_UI_MSG_LIST, 4, 0);
    EXPECT_NE(Row(0, 0), 0u);
    EXPECT_EQ(Row(0, 1), 0u);
}

TEST_F(FeatBoardTest, TheDetailTooltipShowsAtMostEightNamesWithABulletBetweenTwo) {
    m_world.entries = {FeatMakeEntry(0, 1, 10)};
    m_world.entries[0].position = 0;
    InContext([&] {
        const FeatDetailCreate create = {4, 0, 0};
        m_frame = FrameCreate(0, 0, 0, FeatDetailProc, (uintptr_t)&create, nullptr);
        MathVec2 size = {0, 0};
        FrameMeasure(&size, m_frame, {0, 0});
        EXPECT_GE(size.x, 224.0f + 68.0f);
        EXPECT_GE(size.y, 96.0f);
    });
    ASSERT_NE(m_frame, 0u);
    // Names at codes 3 to 10, a bullet before each name but the first at 12 to 18; nothing of a ninth name.
    for (uint32_t code = FEAT_DETAIL_CHILD_NAME0; code < FEAT_DETAIL_CHILD_BULLET0 + 10; ++code) {
        SCOPED_TRACE(code);
        const bool name = code < FEAT_DETAIL_CHILD_NAME0 + 8;
        const bool bullet = code > FEAT_DETAIL_CHILD_BULLET0 && code < FEAT_DETAIL_CHILD_BULLET0 + 8;
        EXPECT_EQ(FrameGetChild(m_frame, code) != 0, name || bullet);
    }
    EXPECT_NE(FrameGetChild(m_frame, FEAT_DETAIL_CHILD_MEDAL), 0u);
    InContext([&] { FrameDestroy(m_frame); });

    // An entry that is gone leaves the tooltip empty.
    InContext([&] {
        const FeatDetailCreate create = {4, 0, 5};
        m_frame = FrameCreate(0, 0, 0, FeatDetailProc, (uintptr_t)&create, nullptr);
    });
    EXPECT_EQ(FrameGetChild(m_frame, FEAT_DETAIL_CHILD_PLACE), 0u);
}

// ---- Badge list

TEST(GmCtlBadgeListPlace, Cases) {
    struct PlaceCase {
        uint32_t bits;
        bool compact;
        MathVec2 size;
        unsigned count;
        float side, x1; // the badges' side and the second badge's left edge
    };
    const PlaceCase cases[] = {
        {0x5, false, {128, 64}, 2, 64, 48}, // bits 0 and 2, full size: 48 apart
        {0x5, true, {80, 64}, 2, 64, 16},   // compact: 16 apart
        {0x7, false, {192, 64}, 3, 64, 48},
        {0x7, false, {96, 64}, 3, 32, 24},  // half the natural width: half the size and step
        {0x1, false, {32, 32}, 1, 32, 0},   // one badge in 32 x 32 is 32 x 32
        {0x0, false, {64, 64}, 0, 0, 0},
        {0x8, false, {64, 64}, 0, 0, 0},    // no fourth badge
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.bits * 10 + c.compact);
        MathRect rects[CHAR_BADGES] = {};
        ASSERT_EQ(GmCtlBadgeListPlace(c.bits, c.compact, c.size, rects), c.count);
        if (!c.count) continue;
        EXPECT_FLOAT_EQ(rects[0].x0, 0);
        EXPECT_FLOAT_EQ(rects[0].x1 - rects[0].x0, c.side);
        EXPECT_FLOAT_EQ(rects[0].y1 - rects[0].y0, c.side);
        EXPECT_FLOAT_EQ(rects[0].y0, (c.size.y - c.side) / 2);
        if (c.count > 1) {
            EXPECT_FLOAT_EQ(rects[1].x0, c.x1);
        }
    }
}

TEST(GmCtlBadgeListMeasure, Cases) {
    struct MeasureCase {
        uint32_t bits;
        bool compact;
        MathVec2 available, expected;
    };
    const MeasureCase cases[] = {
        {0x7, false, {0, 0}, {192, 64}},    // nothing limits: the natural size
        {0x7, true, {0, 0}, {96, 64}},
        {0x7, false, {96, 0}, {96, 32}},    // the width limits
        {0x3, false, {0, 32}, {64, 32}},    // the height limits
        {0x3, false, {1000, 1000}, {128, 64}}, // never grows
        {0x0, false, {100, 100}, {0, 64}},
    };
    for (const MeasureCase& c : cases) {
        SCOPED_TRACE(c.bits * 10 + c.compact);
        const MathVec2 size = GmCtlBadgeListMeasure(c.bits, c.compact, c.available);
        EXPECT_FLOAT_EQ(size.x, c.expected.x);
        EXPECT_FLOAT_EQ(size.y, c.expected.y);
    }
}

TEST_F(FeatBoardTest, BadgeListMakesABadgePerBitWithItsOwnTooltipText) {
    InContext([&] {
        m_frame = FrameCreate(0, 0, 0, GmCtlBadgeListProc, 0x5, nullptr);
        FrameSetRect(m_frame, {10, 10}, {112, 64});
    });
    RunPass(16);
    EXPECT_NE(FrameGetChild(m_frame, 0), 0u);
    EXPECT_EQ(FrameGetChild(m_frame, 1), 0u);
    ASSERT_NE(FrameGetChild(m_frame, 2), 0u);
    EXPECT_EQ(FrameHasTooltip(FrameGetChild(m_frame, 0)), 0u) << "no value, no text";

    InContext([&] {
        const std::u16string text = TextFormat(8, TEXT_PARAM_STR1, u"Champion");
        const GmCtlBadgeText badge = {2, text.c_str()};
        FrameSendMsg(m_frame, GM_CTL_BADGE_LIST_MSG_SET_TEXT, (uintptr_t)&badge, nullptr);
        FrameSendMsg(m_frame, GM_CTL_BADGE_LIST_MSG_SET_BITS, 0x7, nullptr);
    });
    RunPass(16);
    ASSERT_NE(FrameGetChild(m_frame, 1), 0u);
    EXPECT_EQ(FrameHasTooltip(FrameGetChild(m_frame, 2)), 1u) << "the text survives a rebuild";
    EXPECT_EQ(FrameHasTooltip(FrameGetChild(m_frame, 1)), 0u);
    MathVec2 position = {0, 0}, size = {0, 0};
    FrameGetGeometry(FrameGetChild(m_frame, 1), &position, &size, nullptr, nullptr);
    // Three badges in 112 units: scaled to 112 / 192 of full size.
    EXPECT_FLOAT_EQ(size.x, std::round(112.0f / 192 * 64));
}
