// CtlViewTest.cpp: when the scrolling view makes its bars, their ranges and steps, the wheel, where a small
// page sits, positions set twice, the page-size notification, the page's own notifications and the
// class it stacks on the bars, and spans made visible.
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/Tests/FrameInputTest.h"

#include "Engine/Event/Event.h"

#include <string>
#include <vector>

namespace {

class CtlViewTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            if (record->notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE)
                changes.push_back(*(const CtlViewPageSizeChange*)record->wparam);
            else if (record->notifyId >= FRAME_NOTIFY_EX)
                notified.push_back(std::to_string(record->notifyId) + ":" + std::to_string(record->wparam));
            return 0;
        });
    }
    // A view at (100, 100) of viewSize whose page (a recording frame) measures pageSize; laid out.
    uint32_t View(uint32_t style, MathVec2 viewSize, MathVec2 pageSize) {
        m_pageSize = pageSize;
        const CtlViewPageDesc desc = {0, FrameTestProc(0), 0};
        view = FrameCreate(m_parent, style, 0, CtlViewProc, (uintptr_t)&desc, nullptr);
        FrameSetRect(view, {100, 100}, viewSize);
        page = CtlViewGetPage(view);
        On(page, FRAME_MSG_MEASURE, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            *((const FrameMsgMeasure*)msg)->result = m_pageSize;
            return 0;
        });
        Pass();
        return view;
    }
    CtlViewScrollData ScrollV() {
        CtlViewScrollData data;
        CtlViewGetScrollV(view, &data);
        return data;
    }
    // Passes until a glide of the bars is over.
    void Settle() {
        for (int i = 0; i < 40; ++i) Pass(16);
    }
    // The page's top edge in the view's coordinates.
    float PageTop() {
        MathVec2 top;
        FrameMapPoint(&top, page, {0, m_pageSize.y}, view);
        return top.y;
    }
    void Wheel(float delta) {
        Move(120, 120);
        EventMouseData data = {};
        data.wheel = delta;
        data.x = 120 / 1024.0f;
        data.y = 120 / 768.0f;
        Inject(EVENT_MOUSE_WHEEL, &data, sizeof(data));
        Pass();
    }

    uint32_t m_parent = 0;
    uint32_t view = 0, page = 0;
    MathVec2 m_pageSize = {0, 0};
    std::vector<CtlViewPageSizeChange> changes;
    std::vector<std::string> notified;
};

constexpr uint32_t VERTICAL = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;

} // namespace

TEST_F(CtlViewTest, AVerticalBarOnlyWhenThePageIsTallerThanTheView) {
    struct Case {
        float pageHeight;
        uint32_t style;
        bool bar;
    };
    const Case cases[] = {
        {50, VERTICAL, false},
        {50, VERTICAL | CTL_VIEW_STYLE_SCROLL_ALWAYS, true},
        {50.05f, VERTICAL, false}, // within a tenth of a unit
        {51, VERTICAL, true},
        {51, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM, false}, // no vertical scrolling
        {51, CTL_VIEW_STYLE_SCROLL_ON_LEFT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pageHeight << " " << std::hex << c.style);
        View(c.style, {100, 50}, {80, c.pageHeight});
        EXPECT_EQ(FrameGetChild(view, 3) != 0, c.bar);
        EXPECT_EQ(ScrollV().size, c.bar ? 50u : 0u);
        FrameDestroy(view);
    }
}

TEST_F(CtlViewTest, ATallPageScrollsByLinesAndPagesThatKeepALineInSight) {
    View(VERTICAL, {100, 50}, {80, 100});
    const uint32_t bar = FrameGetChild(view, 3);
    ASSERT_NE(bar, 0u);
    CtlViewScrollData data = ScrollV();
    EXPECT_EQ(data.size, 50u);
    EXPECT_EQ(data.min, 0);
    EXPECT_EQ(data.max, 100);
    EXPECT_EQ(data.pos, 0);
    EXPECT_FLOAT_EQ(PageTop(), 50);
    CtlViewSetScrollV(view, 1000);
    EXPECT_EQ(ScrollV().pos, 51); // the last position: 100 - 50 + 1
    CtlViewSetScrollV(view, 0);

    struct Step {
        unsigned notifyId;
        int32_t pos;
    };
    const Step steps[] = {
        {CTL_SCROLL_NOTIFY_PAGE_NEXT, 18}, {CTL_SCROLL_NOTIFY_LINE_NEXT, 50},
        {CTL_SCROLL_NOTIFY_LINE_NEXT, 51}, {CTL_SCROLL_NOTIFY_PAGE_PREV, 33},
        {CTL_SCROLL_NOTIFY_LINE_PREV, 1},  {CTL_SCROLL_NOTIFY_LINE_PREV, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.notifyId);
        FrameNotify(bar, step.notifyId, 0, 0);
        Settle();
        EXPECT_EQ(ScrollV().pos, step.pos);
        EXPECT_FLOAT_EQ(PageTop(), 50.0f + (float)step.pos); // the page moves up as the position grows
    }
}

TEST_F(CtlViewTest, TheWheelScrollsOneStepPerMessageAndDropsTheSumOnATurn) {
    struct Case {
        std::vector<float> deltas;
        int32_t pos; // from 100
    };
    const Case cases[] = {
        {{240}, 68},           {{-240}, 132},    {{60}, 100},
        {{60, 60}, 68},        {{60, -60}, 100}, // the turn drops the 60 and keeps -60
        {{60, -60, -60}, 132},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deltas.size());
        View(VERTICAL, {100, 50}, {80, 200});
        CtlViewSetScrollV(view, 100);
        for (float delta : c.deltas) Wheel(delta);
        Settle();
        EXPECT_EQ(ScrollV().pos, c.pos);
        FrameDestroy(view);
    }
}

TEST_F(CtlViewTest, ASmallPageSitsAtTheTopLeftUnlessAlignedRightOrBottom) {
    struct Case {
        uint32_t style;
        MathVec2 position;
    };
    const Case cases[] = {
        {0, {0, 30}},
        {CTL_VIEW_STYLE_ALIGN_RIGHT, {60, 30}},
        {CTL_VIEW_STYLE_ALIGN_BOTTOM, {0, 0}},
        {CTL_VIEW_STYLE_ALIGN_RIGHT | VERTICAL | CTL_VIEW_STYLE_SCROLL_ALWAYS, {44, 30}}, // a bar and its gap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        View(c.style, {100, 50}, {40, 20});
        MathVec2 position;
        FrameGetGeometry(page, &position, nullptr, nullptr, nullptr);
        EXPECT_FLOAT_EQ(position.x, c.position.x);
        EXPECT_FLOAT_EQ(position.y, c.position.y);
        FrameDestroy(view);
    }
}

TEST_F(CtlViewTest, TheBarsTakeThePagesClassAndAPositionSetTwiceChangesNothing) {
    const CtlViewPageDesc desc = {0, FrameTestProc(0), 0};
    view = FrameCreate(m_parent, VERTICAL, 0, CtlViewProc, (uintptr_t)&desc, nullptr);
    FrameSetRect(view, {100, 100}, {100, 50});
    page = CtlViewGetPage(view);
    m_pageSize = {80, 100};
    On(page, FRAME_MSG_MEASURE, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
        *((const FrameMsgMeasure*)msg)->result = m_pageSize;
        return 0;
    });
    // Messages the view does not answer itself reach the page; the class it names goes on the bars.
    On(page, CTL_VIEW_MSG_GET_SCROLL_CLASS, [](const FrameMsgHdr*, uintptr_t, void* result) {
        *(FrameProc*)result = FrameTestProc(1);
        return 0;
    });
    Pass();
    const uint32_t bar = FrameGetChild(view, 3);
    ASSERT_TRUE(FrameHasClass(bar, FrameTestProc(1)));
    LogClear();
    CtlViewSetScrollV(view, 10);
    CtlViewSetScrollV(view, 10);
    CtlViewSetScrollH(view, 10); // no horizontal bar
    const std::string sets = Log();
    EXPECT_EQ(sets.find("MSG93"), sets.rfind("MSG93"));
    EXPECT_NE(sets.find(std::to_string(bar) + "a MSG93 10"), std::string::npos);
    Pass();
    EXPECT_FLOAT_EQ(PageTop(), 60);
}

TEST_F(CtlViewTest, ThePageSizeIsReportedWhenItChangesAndThePagesNotificationsPassOn) {
    View(VERTICAL, {100, 50}, {80, 100});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FLOAT_EQ(changes[0].oldPageSize.y, 0);
    EXPECT_FLOAT_EQ(changes[0].newPageSize.y, 100);
    EXPECT_EQ(changes[0].oldV.size, 0u); // no bar before
    EXPECT_EQ(changes[0].newV.size, 50u);
    EXPECT_EQ(changes[0].newV.max, 100);

    FrameInvalidateLayout(view);
    Pass();
    EXPECT_EQ(changes.size(), 1u); // the same size again

    m_pageSize = {80, 200};
    FrameInvalidateLayout(view);
    Pass();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FLOAT_EQ(changes[1].oldPageSize.y, 100);
    EXPECT_FLOAT_EQ(changes[1].newPageSize.y, 200);
    EXPECT_EQ(changes[1].oldV.max, 100);
    EXPECT_EQ(changes[1].newV.max, 200);

    FrameNotify(page, 12, 5, 0);
    EXPECT_EQ(notified, std::vector<std::string>{"12:5"});
}

TEST_F(CtlViewTest, EnsureVisibleCountsVerticalPositionsFromThePagesTop) {
    View(VERTICAL, {100, 50}, {80, 200});
    struct Case {
        MathRect rect; // page space, y up from the page's bottom
        int32_t pos;
    };
    const Case cases[] = {
        {{0, 190, 10, 199.5f}, 0}, // at the top: already shown
        {{0, 20, 10, 40}, 130},    // low on the page: its bottom at the view's bottom
        {{0, 150, 10, 170}, 30},   // back up: its top at the view's top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        CtlViewEnsureVisible(view, c.rect);
        EXPECT_EQ(ScrollV().pos, c.pos);
    }
}

TEST_F(CtlViewTest, AShownHeaderTakesItsHeightOffTheTop) {
    View(VERTICAL, {100, 50}, {80, 100});
    EXPECT_EQ(CtlViewGetHeader(view), 0u);
    const CtlViewPageDesc desc = {0, FrameTestProc(2), 0};
    CtlViewSetHeader(view, desc);
    const uint32_t header = CtlViewGetHeader(view);
    ASSERT_NE(header, 0u);
    On(
        header, FRAME_MSG_MEASURE,
        [](const FrameMsgHdr*, uintptr_t msg, void*) {
            *((const FrameMsgMeasure*)msg)->result = {30, 10};
            return 0;
        },
        2);
    FrameInvalidateLayout(view);
    Pass();
    EXPECT_EQ(ScrollV().size, 40u);
    EXPECT_FLOAT_EQ(PageTop(), 40);
    MathVec2 position;
    FrameGetGeometry(header, &position, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(position.y, 40);
    CtlViewShowHeader(view, 0);
    Pass();
    EXPECT_EQ(ScrollV().size, 50u);
    EXPECT_FLOAT_EQ(PageTop(), 50);
}

TEST_F(CtlViewTest, ASwipeScrollsTheWayTheViewCanAndIsDroppedOtherwise) {
    struct Case {
        float dx, dy; // per move, five moves
        int32_t pos;  // from 50
    };
    // At 96 dots per inch on a 1024 x 768 window a swipe starts after about 19 units, on the second move;
    // from then on the page follows the finger: up means a larger vertical position.
    // A swipe mostly across a view that scrolls only up and down is dropped, its vertical part with it.
    const Case cases[] = {{0, 10, 90}, {0, -10, 10}, {10, 3, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy);
        View(VERTICAL, {100, 50}, {80, 200});
        CtlViewSetScrollV(view, 50);
        float x = 150, y = 125;
        Touch(EVENT_TOUCH_DOWN, 0, x, y);
        Pass();
        for (int i = 0; i < 5; ++i) {
            x += c.dx;
            y += c.dy;
            Touch(EVENT_TOUCH_MOVE, 0, x, y);
            Pass();
        }
        Touch(EVENT_TOUCH_UP, 0, x, y);
        Settle();
        EXPECT_EQ(ScrollV().pos, c.pos);
        FrameDestroy(view);
    }
}

TEST_F(CtlViewTest, ACallersMistakesAreFatal) {
    const uint32_t leftRight = CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
    const uint32_t bottomTop = CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP;
    EXPECT_DEATH(FrameCreate(m_parent, leftRight, 0, CtlViewProc, 0, nullptr), "SCROLL_ON_RIGHT");
    EXPECT_DEATH(FrameCreate(m_parent, bottomTop, 0, CtlViewProc, 0, nullptr), "SCROLL_ON_TOP");
    View(VERTICAL, {100, 50}, {80, 100});
    EXPECT_DEATH(CtlViewShowHeader(view, 1), "headerId");
    const MathRect reversed = {10, 10, 0, 20};
    EXPECT_DEATH(CtlViewEnsureVisible(view, reversed), "MathRectIsValid");
}

namespace {

// A view whose class carries the overlay flag, as a game class built on the view names it.
int32_t OverlayViewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
        FrameClassCreate* record = (FrameClassCreate*)msg;
        record->baseProc = CtlViewProc;
        record->baseFlags = CTL_VIEW_CLASS_OVERLAY;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

} // namespace

TEST_F(CtlViewTest, HiddenBarsKeepTheirRoomButTakeNoWheelAndOverlayBarsTakeNoRoom) {
    View(VERTICAL, {100, 50}, {80, 200});
    CtlViewSetScrollV(view, 100);
    CtlViewShowScrollBars(view, 0);
    Pass();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(view, 3)));
    Wheel(240);
    Settle();
    EXPECT_EQ(ScrollV().pos, 100);
    MathVec2 container;
    FrameGetGeometry(FrameGetChild(view, 0), nullptr, &container, nullptr, nullptr);
    EXPECT_FLOAT_EQ(container.x, 100 - 12 - 4); // the bar's thickness and the gap after it
    CtlViewShowScrollBars(view, 1);
    Pass();
    Wheel(240);
    Settle();
    EXPECT_EQ(ScrollV().pos, 68);
    FrameDestroy(view);

    const CtlViewPageDesc desc = {0, FrameTestProc(0), 0};
    view = FrameCreate(m_parent, VERTICAL, 0, OverlayViewProc, (uintptr_t)&desc, nullptr);
    FrameSetRect(view, {100, 100}, {100, 50});
    page = CtlViewGetPage(view);
    On(page, FRAME_MSG_MEASURE, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
        *((const FrameMsgMeasure*)msg)->result = m_pageSize;
        return 0;
    });
    Pass();
    ASSERT_NE(FrameGetChild(view, 3), 0u);
    FrameGetGeometry(FrameGetChild(view, 0), nullptr, &container, nullptr, nullptr);
    EXPECT_FLOAT_EQ(container.x, 100 - 4); // only the gap
}
