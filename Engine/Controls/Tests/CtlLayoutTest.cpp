// CtlLayoutTest.cpp: rows and columns of child frames measured and placed: hidden children, relative sizes,
// margins, overlapping children, a group that fills its room exactly, fixed sizes, and a misplaced gap.
#include "Engine/Controls/CtlLayout.h"
#include "Engine/Frame/Tests/FrameInputTest.h"

#include <map>

using Ui::CLayout;

namespace {

// Placement values as the layout takes them for either axis, so 0 means left across and top down.
// 3 is the highest value used here, and the misuse test shows that 4 is refused.
constexpr unsigned LEFT_TOP = 0, CENTER = 1, FILL = 3;

// One 400 x 300 parent and one layout over it. The layout knows a child only by the code given to
// AddFrame, so a test ties frames to nodes by using the same code in both. Heights run upwards
// from the parent's bottom edge: a child 10 high at the top lies at y 290..300.
class CtlLayoutTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        m_parent = Box(0, 0, 0, 400, 300);
        m_layout.SetFrame(m_parent);
    }
    // A child of code that measures as w x h and counts how often it is asked.
    uint32_t Child(uint32_t code, float w, float h) {
        const uint32_t child = Create(m_parent, 0, code);
        // Both maps are keyed by code, so a child created again under a used code goes on counting
        // where the old one stopped, and offered holds just the latest offer.
        On(child, FRAME_MSG_MEASURE, [this, code, w, h](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
            ++asked[code];
            offered[code] = {measure->width, measure->height};
            *measure->result = {w, h};
            return 0;
        });
        return child;
    }
    MathVec2 Measure(const MathVec2& maxDims) {
        // The size starts at -1, so a Measure that wrote nothing cannot pass for one that measured
        // 0.
        MathVec2 size = {-1, -1};
        m_layout.Measure(&size, maxDims);
        return size;
    }
    // Arranges in the parent's 400 x 300 and runs the layout pass that applies the rectangles.
    void Arrange() {
        m_layout.Arrange({0, 0, 400, 300});
        Pass();
    }
    MathRect RectOf(uint32_t frameId) {
        MathVec2 position, size;
        FrameGetGeometry(frameId, &position, &size, nullptr, nullptr);
        // Turns position and size into two corners, the form ExpectRect compares: left, bottom,
        // right, top.
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }

    uint32_t m_parent = 0;
    CLayout m_layout;
    std::map<uint32_t, unsigned> asked;
    std::map<uint32_t, MathVec2> offered;
};

void ExpectRect(const MathRect& rect, float x0, float y0, float x1, float y1) {
    EXPECT_FLOAT_EQ(rect.x0, x0);
    EXPECT_FLOAT_EQ(rect.y0, y0);
    EXPECT_FLOAT_EQ(rect.x1, x1);
    EXPECT_FLOAT_EQ(rect.y1, y1);
}

} // namespace

TEST_F(CtlLayoutTest, AnEmptyLayoutMeasuresNothingAndAZeroLimitIsUnbounded) {
    CLayout empty; // no frame either: an empty layout asks for none
    MathVec2 size = {-1, -1};
    empty.Measure(&size, {100, 100});
    EXPECT_EQ(size.x, 0);
    EXPECT_EQ(size.y, 0);
    // Has no result to check; it only has to return without a frame or nodes.
    empty.Arrange({0, 0, 10, 10});

    Child(1, 30, 20);
    m_layout.BeginRow(LEFT_TOP, LEFT_TOP, 1);
    m_layout.AddFrame(1, LEFT_TOP, LEFT_TOP, 1);
    m_layout.End();
    struct Case {
        MathVec2 maxDims, offered;
    };
    // Each axis is unbounded on its own: a limit of 0 reaches the child as 100000, while the other
    // axis passes its 200 or 50 on unchanged. The child answers 30 x 20 whatever it is offered, so
    // the measured size stays the same in all three cases.
    const Case cases[] = {
        {{0, 0}, {100000, 100000}},
        {{200, 0}, {200, 100000}},
        {{0, 50}, {100000, 50}},
    };
    for (const Case& c : cases) {
        const MathVec2 measured = Measure(c.maxDims);
        EXPECT_EQ(measured.x, 30);
        EXPECT_EQ(measured.y, 20);
        EXPECT_EQ(offered[1].x, c.offered.x);
        EXPECT_EQ(offered[1].y, c.offered.y);
    }
}

TEST_F(CtlLayoutTest, AHiddenChildTakesNoRoomUnlessItKeepsItsSpace) {
    const uint32_t a = Child(1, 30, 10), b = Child(2, 40, 10);
    m_layout.BeginRow(LEFT_TOP, LEFT_TOP, 1);
    CLayout::SizeNode* first = m_layout.AddFrame(1, LEFT_TOP, LEFT_TOP, 1);
    m_layout.AddFrame(2, LEFT_TOP, LEFT_TOP, 1);
    m_layout.AddFrame(3, LEFT_TOP, LEFT_TOP, 1); // no such child: never in the way
    m_layout.End();
    EXPECT_EQ(Measure({0, 0}).x, 70);

    FrameShow(a, 0);
    // With a hidden, only b's 40 is left of the 70, and b slides to x 0.
    EXPECT_EQ(Measure({0, 0}).x, 40);
    Arrange();
    ExpectRect(RectOf(b), 0, 290, 40, 300);

    // The node that AddFrame returned can still be changed after End, and the next Measure takes
    // the change into account.
    first->SetKeepSpace(1);
    EXPECT_EQ(Measure({0, 0}).x, 70);
    Arrange();
    ExpectRect(RectOf(b), 30, 290, 70, 300);
    ExpectRect(RectOf(a), 0, 290, 30, 300); // still placed while hidden
}

TEST_F(CtlLayoutTest, RelativeChildrenShareTheSameRoom) {
    const uint32_t a = Child(1, 10, 10), b = Child(2, 10, 10), c = Child(3, 25, 10);
    m_layout.BeginRow(FILL, LEFT_TOP, 1); // the row's box keeps the whole width
    // With dims type 3 the width is a fraction of the row's room: 0.5 of 400 is 200 and 0.25 is
    // 100, whatever the child itself measures. The 0 for the height leaves that axis to the child,
    // which is why both stay 10 high.
    m_layout.AddFrame(1, LEFT_TOP, LEFT_TOP, 1)->SetDims({0.5f, 0}, 3);
    m_layout.AddFrame(2, LEFT_TOP, LEFT_TOP, 1)->SetDims({0.25f, 0}, 3);
    m_layout.AddFrame(3, LEFT_TOP, LEFT_TOP, 1);
    m_layout.End();
    // The row is 400 wide: the relative children take 200 and 100, and the last one is still offered all 400.
    const MathVec2 size = Measure({400, 0});
    // 200 + 100 + 25, the last being the third child's own width.
    EXPECT_EQ(size.x, 325);
    EXPECT_EQ(offered[3].x, 400);
    Arrange();
    ExpectRect(RectOf(a), 0, 290, 200, 300);
    ExpectRect(RectOf(b), 200, 290, 300, 300);
    ExpectRect(RectOf(c), 300, 290, 325, 300);
}

TEST_F(CtlLayoutTest, PlacedChildrenSitSideBySideWithTheirMarginsAndUnplacedOnesOverlap) {
    struct Case {
        const char* what;
        unsigned place;
        float bX0, width;
    };
    // In SetMargins the first value is the left margin and the third the right. Placed, b starts
    // at 5 + 30 + 7 + 3 = 45 and the row measures 45 + 40 + 2 = 87. Unplaced children use up no
    // room, so the row measures 0 wide and each child starts at its own left margin.
    const Case cases[] = {
        {"placed: b starts after a's right margin", 1, 5 + 30 + 7 + 3, 5 + 30 + 7 + 3 + 40 + 2},
        {"unplaced: both start at their left margin", 0, 3, 0},
    };
    const uint32_t a = Child(1, 30, 10), b = Child(2, 40, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clear drops the nodes but not the child frames, so the same a and b serve both cases.
        m_layout.Clear();
        m_layout.BeginRow(FILL, LEFT_TOP, 1);
        m_layout.AddFrame(1, LEFT_TOP, LEFT_TOP, c.place)->SetMargins({5, 0, 7, 0});
        m_layout.AddFrame(2, LEFT_TOP, LEFT_TOP, c.place)->SetMargins({3, 0, 2, 0});
        m_layout.End();
        EXPECT_EQ(Measure({0, 0}).x, c.width);
        Arrange();
        EXPECT_EQ(RectOf(a).x0, 5);
        EXPECT_EQ(RectOf(b).x0, c.bX0);
    }
}

TEST_F(CtlLayoutTest, AColumnStacksFromTheTopAndCentresAGroup) {
    const uint32_t a = Child(1, 30, 10), b = Child(2, 40, 20), c = Child(3, 50, 5);
    m_layout.BeginColumn(CENTER, LEFT_TOP, 1);
    m_layout.AddFrame(1, LEFT_TOP, LEFT_TOP, 1);
    m_layout.AddSpace(6, LEFT_TOP, LEFT_TOP);
    m_layout.AddFrame(2, FILL, LEFT_TOP, 1);
    m_layout.AddFrame(3, CENTER, LEFT_TOP, 1);
    m_layout.End();
    const MathVec2 size = Measure({0, 0});
    // As wide as the widest child, 50, and as high as 10 + 6 + 20 + 5 = 41, the gap included.
    EXPECT_EQ(size.x, 50);
    EXPECT_EQ(size.y, 41);
    Arrange();
    // The column is 50 wide, centred in 400: 175..225.
    ExpectRect(RectOf(a), 175, 290, 205, 300);
    // Below a, which ends at y 290, the gap of 6 leaves 284 as b's top. FILL widens b from its own
    // 40 to the column's 50. The third child is 50 wide already, so centring does not move it.
    ExpectRect(RectOf(b), 175, 264, 225, 284);
    ExpectRect(RectOf(c), 175, 259, 225, 264);
}

TEST_F(CtlLayoutTest, AGroupWhoseChildrenFillItExactlyMeasuresTheWholeRoom) {
    struct Case {
        float second, width;
    };
    const Case cases[] = {
        {30, 100}, // 30 + 30 use up the row's limit of 60: the whole available 100
        {29, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        m_layout.Clear();
        Child(10, 30, 10);
        const uint32_t second = Child(11, c.second, 10);
        // Dims type 0 makes the 60 a limit on the row's width, not a fixed width: with 30 + 29 the
        // row still measures 59.
        m_layout.BeginRow(LEFT_TOP, LEFT_TOP, 1)->SetDims({60, 0}, 0);
        m_layout.AddFrame(10, LEFT_TOP, LEFT_TOP, 1);
        m_layout.AddFrame(11, LEFT_TOP, LEFT_TOP, 1);
        m_layout.End();
        EXPECT_EQ(Measure({100, 100}).x, c.width);
        // Both children go before the next case, which creates new ones under codes 10 and 11 with
        // another width.
        FrameDestroy(second);
        FrameDestroy(FrameGetChild(m_parent, 10));
    }
}

TEST_F(CtlLayoutTest, AFixedNodeNeverAsksItsChild) {
    const uint32_t a = Child(1, 30, 10);
    m_layout.BeginRow(LEFT_TOP, LEFT_TOP, 1);
    // Dims type 2 fixes the node at 25 x 15. The child would answer 30 x 10, so a layout that used
    // its answer would show in the size and in the rectangle.
    m_layout.AddFrameNode(1, CLayout::LEFT | CLayout::TOP | CLayout::PLACE_H, {25, 15}, 2);
    m_layout.End();
    const MathVec2 size = Measure({0, 0});
    EXPECT_EQ(size.x, 25);
    EXPECT_EQ(size.y, 15);
    Arrange();
    ExpectRect(RectOf(a), 0, 285, 25, 300);
    EXPECT_EQ(asked[1], 0u);
}

TEST(CtlLayoutDeathTest, AGapCentredInARowAsserts) {
    // Nothing of a centred gap's flags survives in a row, so it names no edge to take its room from.
    CLayout layout;
    // No frame is created here; nodes can be added without one, and just the Arrange call is
    // expected to die.
    layout.SetFrame(1);
    layout.BeginRow(0, 0, 1);
    layout.AddSpace(10, 1, 0);
    layout.End();
    EXPECT_DEATH(layout.Arrange({0, 0, 100, 100}), "marginsFlags & EDGE_FLAGS");
}

TEST(CtlLayoutDeathTest, MisuseAsserts) {
    CLayout layout;
    // A frame needs an open row or column to go into. The statement runs in a child process, so
    // the layout stays empty here for the checks that follow, and the parentheses are escaped
    // because the message is matched as a regular expression.
    EXPECT_DEATH(layout.AddFrame(1, 0, 0, 1), "m_nodes.Count\\(\\) != 0");
    EXPECT_DEATH(layout.BeginRow(4, 0, 1), "hPlace");
    EXPECT_DEATH(layout.BeginRow(3, 3, 1)->SetDims({1, 1}, 4), "dimsType");
}
