// ScoreChartTest.cpp: the score chart: scroll ranges and time labels, the ribbon's constant width at every
// joint, and the window over a scripted score history (the view following new slices at the end of the range
// and only extending the range when scrolled back; the type list; teams switched off).
#include "Vq/Ui/Game/Score/ScoreChart.h"

#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Ui/Game/Score/ScoreLocal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(ScoreHistoryScrollRange, Cases) {
    struct RangeCase {
        uint32_t slices;
        float width;
        uint32_t range;
    };
    const RangeCase cases[] = {
        {300, 512, 88},
        {256, 512, 0},
        {257, 512, 2},
        {0, 512, 0},
        {10, 0, 20},
        {300, 512.9f, 88},
        {0xFFFFFFFF, 512, 0x7FFFFFFF}, // a count no history reaches stays a positive range
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.slices);
        EXPECT_EQ(ScoreHistoryScrollRange(c.slices, c.width), c.range);
    }
}

TEST(ScoreHistoryLabelText, Cases) {
    struct LabelCase {
        uint32_t x;
        const char16_t* text;
    };
    const LabelCase cases[] = {
        {0, u"00:00"},      {32, u"00:30"},     {64, u"01:00"},       {3808, u"59:30"},
        {3840, u"1:00:00"}, {3872, u"1:00:30"}, {38432, u"10:00:30"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.x);
        wchar text[24];
        ScoreHistoryLabelText(c.x, text, 24);
        EXPECT_EQ(std::u16string(text), c.text);
    }
    wchar small[4];
    ScoreHistoryLabelText(3840, small, 4);
    EXPECT_EQ(std::u16string(small).size(), 3u) << "cut to the buffer, terminated";
    // Position 33 views from 32: the grid and the labels start on the 30-second column.
    EXPECT_EQ(ScoreHistoryFirstLabel(33), 32u);
    EXPECT_EQ(ScoreHistoryFirstLabel(31), 0u);
    EXPECT_EQ(ScoreHistoryLabelCount(32, 512), 18u); // 32 .. 576
}

// The distance of p from the line through a and b, signed: positive on the left of a -> b.
float SignedDistance(const MathVec3& p, const MathVec3& a, const MathVec3& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return (dx * (p.y - a.y) - dy * (p.x - a.x)) / std::sqrt(dx * dx + dy * dy);
}

TEST(ScoreHistoryBuildRibbon, IsThreeUnitsWideAtEveryJoint) {
    // Flat runs, gentle slopes and sharp spikes both ways, a value past 255 and the extremes.
    const std::vector<uint32_t> values = {10, 10, 12, 15, 255, 0, 0, 128, 130, 300, 40, 41, 200, 199, 60};
    ScoreRibbon ribbon;
    ScoreHistoryBuildRibbon(values.data(), (unsigned)values.size(), 4, 512, 256, &ribbon);
    const unsigned m = (unsigned)values.size() - 2; // from slice 4 / 2 = 2 on
    ASSERT_EQ(ribbon.vertices.Count(), 3 * m);
    EXPECT_EQ(ribbon.indices.Count(), 12 * (m - 1));
    for (unsigned k = 0; k < m; ++k) {
        SCOPED_TRACE(k);
        const MathVec3 centre = ribbon.vertices[3 * k + 1];
        EXPECT_FLOAT_EQ(centre.x, 4 + k * 32.0f / 15);
        EXPECT_NEAR(centre.y, 12 + 244.0f * (float)values[k + 2] / 255, 1e-3f);
        // Each edge vertex lies on the offset edge of the segment that enters the joint (the first on the
        // first segment's): 1.5 units to either side.
        const unsigned s = k ? k - 1 : 0;
        const MathVec3 a = ribbon.vertices[3 * s + 1], b = ribbon.vertices[3 * s + 4];
        EXPECT_NEAR(SignedDistance(ribbon.vertices[3 * k], a, b), 1.5f, 1e-3f);
        EXPECT_NEAR(SignedDistance(ribbon.vertices[3 * k + 2], a, b), -1.5f, 1e-3f);
    }
    // A sharp joint is mitered: its upper vertex inside the spike lies on both segments' offset edges.
    const unsigned spike = 2; // value 255 between 15 and 0
    const MathVec3 a = ribbon.vertices[3 * spike + 1], b = ribbon.vertices[3 * spike + 4];
    EXPECT_NEAR(SignedDistance(ribbon.vertices[3 * spike + 2], a, b), -1.5f, 1e-3f);
    for (uint16_t index :
         std::vector<uint16_t>(ribbon.indices.Ptr(), ribbon.indices.Ptr() + ribbon.indices.Count()))
        EXPECT_LT(index, ribbon.vertices.Count());

    // At most floor(width) slices; nothing from a scroll past the data or for a single slice.
    std::vector<uint32_t> many(2000, 100);
    ScoreHistoryBuildRibbon(many.data(), 2000, 0, 512.5f, 256, &ribbon);
    EXPECT_EQ(ribbon.vertices.Count(), 3u * 512);
    ScoreHistoryBuildRibbon(many.data(), 2000, 4000, 512, 256, &ribbon);
    EXPECT_EQ(ribbon.vertices.Count(), 0u);
    ScoreHistoryBuildRibbon(many.data(), 2000, 3998, 512, 256, &ribbon);
    EXPECT_EQ(ribbon.vertices.Count(), 0u);
    ScoreHistoryBuildRibbon(many.data(), 2000, 0, 100000, 256, &ribbon);
    EXPECT_EQ(ribbon.vertices.Count(), 3u * 2000);
}

// ---- The window over a scripted history

struct ScoreChartWorld {
    std::vector<uint32_t> teams;
    uint32_t slices = 0;
    std::vector<uint32_t> colourAsks;
    std::vector<uint32_t> typesAsked;
};
ScoreChartWorld* s_chart;

class ScoreChartTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_chart = &m_world;
        m_calls = ScoreDefaultCalls();
        m_calls.nextTeam = [](unsigned* index) -> uint32_t {
            return *index < s_chart->teams.size() ? s_chart->teams[(*index)++] : 0;
        };
        m_calls.values = [](uint32_t team, uint32_t type, TArray<uint32_t>* out) {
            s_chart->typesAsked.push_back(type);
            for (uint32_t i = 0; i < s_chart->slices; ++i) out->Add((team * 37 + i * 11 + type) % 256);
        };
        m_calls.teamArgb = [](uint32_t team) {
            s_chart->colourAsks.push_back(team);
            return 0xFF000000u | team;
        };
        ScoreSetCallsForTest(&m_calls);
    }
    void TearDown() override {
        InContext([this] {
            if (m_window) FrameDestroy(m_window);
        });
        ScoreSetCallsForTest(nullptr);
        s_chart = nullptr;
        FrameTest::TearDown();
    }
    void Open(float chartWidth = 512) {
        InContext([&] {
            m_window = FrameCreate(0, 0, 61, ScoreChartProc, 0, nullptr);
            FrameSetRect(m_window, {100, 100}, {chartWidth, 400});
        });
        RunPass(16);
        RunPass(16);
    }
    void AddSlice() {
        ++m_world.slices;
        InContext([&] {
            const uint32_t count = m_world.slices;
            FrameBroadcastMsg(SCORE_UI_MSG_HISTORY_SLICE, (uintptr_t)&count, nullptr);
        });
    }
    uint32_t Bar() { return FrameGetChild(m_window, SCORE_CHART_CHILD_SCROLL); }
    int32_t Position() {
        int32_t position = 0;
        InContext([&] { position = CtlScrollGetPos(Bar()); });
        return position;
    }
    int32_t Max() {
        CtlScrollRange range = {0, 0};
        InContext([&] { CtlScrollGetRange(Bar(), &range); });
        return range.max;
    }
    void Notify(unsigned notifyId, uintptr_t wparam) {
        InContext([&] { FrameNotify(Bar(), notifyId, wparam, 0); });
    }

    ScoreChartWorld m_world;
    ScoreCalls m_calls;
    uint32_t m_window = 0;
};

} // namespace

TEST_F(ScoreChartTest, NewSlicesMoveAViewAtTheEndAndOnlyExtendTheRangeOfOneScrolledBack) {
    m_world.teams = {2, 5};
    m_world.slices = 300;
    Open();
    const float width = [&] {
        MathVec2 size = {0, 0};
        InContext([&] {
            FrameGetGeometry(FrameGetChild(m_window, SCORE_CHART_CHILD_HISTORY), nullptr, &size, nullptr,
                             nullptr);
        });
        return size.x;
    }();
    ASSERT_FLOAT_EQ(width, 512);
    EXPECT_EQ(Max(), 88 + 32) << "300 slices in 512 units: range 88, and the bar's 32 beyond";
    EXPECT_EQ(Position(), 89) << "a chart opened on a long history shows its end";

    // At the end (the bar's page of 32 ends on the chart's range): every new slice moves the view along.
    Notify(CTL_SCROLL_NOTIFY_POSITION, 500);
    ASSERT_EQ(Position(), 89);
    AddSlice();
    EXPECT_EQ(Max(), 90 + 32);
    EXPECT_EQ(Position(), 91);
    AddSlice();
    EXPECT_EQ(Position(), 93);

    // Scrolled back a page: the range grows, the view stays.
    Notify(CTL_SCROLL_NOTIFY_PAGE_PREV, 0);
    EXPECT_EQ(Position(), 0);
    AddSlice();
    AddSlice();
    EXPECT_EQ(Max(), 96 + 32);
    EXPECT_EQ(Position(), 0);

    // The step notifications move by 32 and 128 within the range.
    Notify(CTL_SCROLL_NOTIFY_LINE_NEXT, 0);
    EXPECT_EQ(Position(), 32);
    Notify(CTL_SCROLL_NOTIFY_LINE_PREV, 0);
    EXPECT_EQ(Position(), 0);
    Notify(CTL_SCROLL_NOTIFY_PAGE_NEXT, 0);
    EXPECT_EQ(Position(), 97) << "clamped to the end";

    // A range near the top of the position's type: the steps stay within it.
    InContext([&] {
        FrameNotify(FrameGetChild(m_window, SCORE_CHART_CHILD_HISTORY), SCORE_HISTORY_NOTIFY_RANGE, 0xFFFFFFFF, 0);
    });
    Notify(CTL_SCROLL_NOTIFY_POSITION, 0x7FFFFFFF);
    Notify(CTL_SCROLL_NOTIFY_PAGE_NEXT, 0);
    Notify(CTL_SCROLL_NOTIFY_LINE_NEXT, 0);
    EXPECT_EQ(Position(), Max() - 31);
    RunPass(16);
}

TEST_F(ScoreChartTest, AShortHistoryHasNoRangeAndTheTypeListPicksThePlottedValue) {
    m_world.teams = {3};
    m_world.slices = 256;
    Open();
    EXPECT_EQ(Max(), 32) << "256 slices: range 0";
    // The list opens on the last type picked (2 at start), in the order 2, 0, 1.
    const uint32_t list = FrameGetChild(m_window, SCORE_CHART_CHILD_TYPES);
    InContext([&] {
        ASSERT_EQ(CtlDropListGetCount(list), 3u);
        EXPECT_EQ(CtlDropListGetItemData(list, 0), 2u);
        EXPECT_EQ(CtlDropListGetItemData(list, 2), 1u);
        EXPECT_EQ(CtlDropListGetSelection(list), 0);
    });
    m_world.typesAsked.clear();
    InContext([&] { FrameNotify(list, CTL_DROPLIST_NOTIFY_SELECTED, 1, 0); }); // type 0
    EXPECT_EQ(ScoreChartLastType(), 0u);
    RunPass(16);
    ASSERT_FALSE(m_world.typesAsked.empty()) << "the series rebuilt at the next prepare";
    EXPECT_EQ(m_world.typesAsked.back(), 0u);

    // A window opened later starts on the type picked.
    InContext([&] { FrameDestroy(m_window); });
    m_window = 0;
    Open();
    InContext(
        [&] { EXPECT_EQ(CtlDropListGetSelection(FrameGetChild(m_window, SCORE_CHART_CHILD_TYPES)), 1); });
    InContext([&] {
        FrameNotify(FrameGetChild(m_window, SCORE_CHART_CHILD_TYPES), CTL_DROPLIST_NOTIFY_SELECTED, 0, 0);
    });
    EXPECT_EQ(ScoreChartLastType(), 2u);
}

TEST_F(ScoreChartTest, TeamsKeepTheColourOfTheirIndexWhenOneIsSwitchedOffAndAReplacedHistoryReloads) {
    m_world.teams = {2, 5};
    m_world.slices = 40;
    Open();
    EXPECT_EQ(m_world.colourAsks, (std::vector<uint32_t>{2, 5}));
    m_world.colourAsks.clear();
    InContext([&] {
        const uint32_t off[2] = {0, 0}, outside[2] = {7, 0};
        FrameSendMsg(m_window, SCORE_CHART_MSG_ENABLE, (uintptr_t)off, nullptr);
        FrameSendMsg(m_window, SCORE_CHART_MSG_ENABLE, (uintptr_t)outside, nullptr);
        FrameSendMsg(m_window, SCORE_CHART_MSG_ENABLE, 0, nullptr);
    });
    RunPass(16);
    EXPECT_TRUE(m_world.colourAsks.empty()) << "switching a team off rebuilds nothing";

    // The module replaces the history: the teams are read again, each in its own colour.
    m_world.teams = {5, 9};
    InContext([&] { FrameBroadcastMsg(SCORE_UI_MSG_HISTORY_SET, 0, nullptr); });
    EXPECT_EQ(m_world.colourAsks, (std::vector<uint32_t>{5, 9}));
    RunPass(16);
    // A negative scroll position and an unknown type are refused without harm.
    InContext([&] {
        const uint32_t chart = FrameGetChild(m_window, SCORE_CHART_CHILD_HISTORY);
        FrameSendMsg(chart, SCORE_HISTORY_MSG_SCROLL, (uintptr_t)(intptr_t)-4, nullptr);
        FrameSendMsg(chart, SCORE_HISTORY_MSG_TYPE, 3, nullptr);
        FrameSendMsg(chart, SCORE_HISTORY_MSG_SCROLL, 33, nullptr);
    });
    RunPass(16);
}
