// FrameLayoutTest.cpp: layout items placing children inside their frame and next to one another, the
// clamp into the frame, hidden children, bands, and the content size the items give when measured.
#include "Engine/Frame/Tests/FrameGeomFixture.h"

namespace {

// Without a font table the spacing unit is the default font's line height.
constexpr float SPACING = 14;

// Containers of a known size with children that answer a fixed size when measured, so each
// expected window can be worked out by hand. A test creates the frames, adds the items that place
// them, calls Layout and compares Window, which reads left, bottom, right, top with y growing
// upwards. Items name children by code, not by frame id.
class FrameLayout : public FrameGeom {
public:
    // A 200 x 100 frame at the root's origin.
    uint32_t Container(uint32_t style = 0) {
        const uint32_t frame = Create(0, style);
        FrameSetRect(frame, {0, 0}, {200, 100});
        return frame;
    }
    // The code is what FrameLayoutAdd uses to find the child, so it must be unique within its
    // container. The size is only what the child answers when measured; an item may stretch it, as
    // the filling and matching cases do.
    uint32_t Child(uint32_t container, uint32_t code, MathVec2 size, uint32_t style = 0) {
        const uint32_t child = Create(container, style, code);
        Measures(child, size);
        return child;
    }
};

} // namespace

// An axis without an alignment flag is centred: the child's 20 units in a height of 100 start at
// (100 - 20) / 2 = 40, while the right edge puts x at 200 - 40 = 160.
TEST_F(FrameLayout, AnItemInsideAlignsToItsPoint) {
    const uint32_t container = Container();
    const uint32_t child = Child(container, 1, {40, 20});
    FrameLayoutAdd(container, 1, FRAME_LAYOUT_IN_PARENT | FRAME_LAYOUT_ALIGN_RIGHT, FRAME_LAYOUT_PREVIOUS);
    Layout();
    EXPECT_EQ(Window(child), "160,40,200,60");
    // Measured children come back to their container when their size changes.
    EXPECT_EQ(FrameTestStyles(child, FRAME_STYLE_LAYOUT_PARENT | FRAME_STYLE_SIZES_PARENT),
              FRAME_STYLE_LAYOUT_PARENT | FRAME_STYLE_SIZES_PARENT);
    // The container follows: it grows, the child stays at its right edge.
    FrameSetSize(container, {300, 100});
    // Only the container was resized, so the child's move from x = 160 to 260 comes from the items
    // being applied again.
    Layout();
    EXPECT_EQ(Window(child), "260,40,300,60");
}

TEST_F(FrameLayout, ItemsPlaceTheirChildNextToASibling) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t reference;
        const char* window; // of a 30 x 10 child next to a 40 x 20 one at the bottom left
    };
    // The sibling covers 0,0,40,20. Spaced adds one unit: 40 + 14 = 54. Centred on the sibling
    // gives y = (20 - 10) / 2 = 5. Left of it would start at x = -30 and below it at y = -10; both
    // are moved to 0 with the size kept. A reference to code 9, which no child has, falls back to
    // the middle of the container: (200 - 30) / 2 = 85, (100 - 10) / 2 = 45.
    const Case cases[] = {
        {"right of", FRAME_LAYOUT_RIGHT_OF, FRAME_LAYOUT_PREVIOUS, "40,0,70,10"},
        {"right of, by code", FRAME_LAYOUT_RIGHT_OF, 1, "40,0,70,10"},
        {"spaced", FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_SPACED, 1, "54,0,84,10"},
        {"above, left edges", FRAME_LAYOUT_ABOVE | FRAME_LAYOUT_ALIGN_LEFT, 1, "0,20,30,30"},
        {"right of, centred", FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_ALIGN_CENTER, 1, "40,5,70,15"},
        {"matching height", FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_MATCH_SIBLING, 1, "40,0,70,20"},
        {"left of, clamped in", FRAME_LAYOUT_LEFT_OF, 1, "0,0,30,10"},
        {"below, right edges, clamped", FRAME_LAYOUT_BELOW | FRAME_LAYOUT_ALIGN_RIGHT, 1, "10,0,40,10"},
        {"filling the rest", FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_FILL_X, 1, "40,0,200,10"},
        {"unknown sibling: centred", 0, 9, "85,45,115,55"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t container = Container();
        Child(container, 1, {40, 20});
        const uint32_t second = Child(container, 2, {30, 10});
        // The sibling's item comes first, so for the second item FRAME_LAYOUT_PREVIOUS and code 1
        // mean the same child, as the first two cases show.
        FrameLayoutAdd(container, 1, FRAME_LAYOUT_ALIGN_LEFT | FRAME_LAYOUT_ALIGN_BOTTOM,
                       FRAME_LAYOUT_PREVIOUS);
        FrameLayoutAdd(container, 2, c.flags, c.reference);
        Layout();
        EXPECT_EQ(Window(second), c.window);
        FrameDestroy(container);
    }
}

// Centring would put the left edge at (200 - 300) / 2 = -50. The clamp moves it to 0 and does not
// shrink the child, which then reaches past the container's right edge to 300.
TEST_F(FrameLayout, AChildWiderThanItsFrameIsClampedToItsLeftEdge) {
    const uint32_t container = Container();
    const uint32_t child = Child(container, 1, {300, 20});
    FrameLayoutAdd(container, 1, 0, FRAME_LAYOUT_PREVIOUS);
    Layout();
    EXPECT_EQ(Window(child), "0,40,300,60");
}

TEST_F(FrameLayout, HiddenChildrenTakeNoRoomWhenAsked) {
    const uint32_t container = Container();
    const uint32_t hidden = Child(container, 1, {40, 20}, FRAME_STYLE_HIDDEN);
    const uint32_t next = Child(container, 2, {30, 10});
    FrameLayoutAdd(container, 1,
                   FRAME_LAYOUT_ALIGN_LEFT | FRAME_LAYOUT_ALIGN_BOTTOM | FRAME_LAYOUT_SKIP_HIDDEN,
                   FRAME_LAYOUT_PREVIOUS);
    // The reference is the skipped child. It leaves an empty place at the corner, so this one
    // starts at x = 0 instead of 40.
    FrameLayoutAdd(container, 2, FRAME_LAYOUT_RIGHT_OF, FRAME_LAYOUT_PREVIOUS);
    Layout();
    EXPECT_EQ(Window(next), "0,0,30,10");                             // where the hidden one would have been
    EXPECT_EQ(FrameTestStyles(hidden, FRAME_STYLE_SIZES_PARENT), 0u); // the layout never measured it
}

TEST_F(FrameLayout, AChildHiddenByTheSecondBitTakesNoRoomEither) {
    const uint32_t container = Container();
    const uint32_t hidden = Child(container, 1, {40, 20});
    const uint32_t next = Child(container, 2, {30, 10});
    // Hidden by a call after creation, not by the style as in the test before, and through the
    // other bit; the result must be the same.
    FrameShowAlt(hidden, 0);
    FrameLayoutAdd(container, 1,
                   FRAME_LAYOUT_ALIGN_LEFT | FRAME_LAYOUT_ALIGN_BOTTOM | FRAME_LAYOUT_SKIP_HIDDEN,
                   FRAME_LAYOUT_PREVIOUS);
    FrameLayoutAdd(container, 2, FRAME_LAYOUT_RIGHT_OF, FRAME_LAYOUT_PREVIOUS);
    Layout();
    EXPECT_EQ(Window(next), "0,0,30,10");
    // Shown again by that bit, it takes its room at the container's next layout (showing, by either bit,
    // leaves the layout to whoever shows it).
    FrameShowAlt(hidden, 1);
    // The container has to be marked by hand, or the next layout would have no reason to place its
    // children again.
    FrameInvalidateLayout(container);
    Layout();
    EXPECT_EQ(Window(next), "40,0,70,10");
}

// Child 1 lies at the top left, 40 wide, and child 2 at the bottom left, 60 wide. Placed plainly
// to the right of child 1, the third would start at x = 40; the band makes it clear the widest
// child of the column, so it starts at 60.
TEST_F(FrameLayout, ABandReachesPastTheWholeColumn) {
    const uint32_t container = Container();
    Child(container, 1, {40, 20});
    Child(container, 2, {60, 10});
    const uint32_t third = Child(container, 3, {30, 10});
    FrameLayoutAdd(container, 1, FRAME_LAYOUT_ALIGN_TOP | FRAME_LAYOUT_ALIGN_LEFT, FRAME_LAYOUT_PREVIOUS);
    FrameLayoutAdd(container, 2, FRAME_LAYOUT_IN_PARENT | FRAME_LAYOUT_ALIGN_BOTTOM | FRAME_LAYOUT_ALIGN_LEFT,
                   FRAME_LAYOUT_PREVIOUS);
    FrameLayoutAdd(container, 3, FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_BAND, 1);
    Layout();
    // Right of the left column's band (to x = 60, the wider child below), level with child 1 at the top.
    EXPECT_EQ(Window(third), "60,90,90,100");
}

// The container's own 200 x 100 plays no part in the result, and no layout pass is needed: the
// preferred size comes from the items and the sizes their children answer.
TEST_F(FrameLayout, MeasuringAddsUpTheGroups) {
    struct Item {
        uint32_t code;
        MathVec2 size;
        uint32_t flags;
        uint32_t style;
    };
    struct Case {
        const char* name;
        std::vector<Item> items;
        MathVec2 size;
    };
    constexpr uint32_t BL = FRAME_LAYOUT_ALIGN_BOTTOM | FRAME_LAYOUT_ALIGN_LEFT;
    // Used for second items, whose reference is the first child; FRAME_LAYOUT_IN_PARENT ties them
    // to the frame's edge instead.
    constexpr uint32_t BR = FRAME_LAYOUT_IN_PARENT | FRAME_LAYOUT_ALIGN_BOTTOM | FRAME_LAYOUT_ALIGN_RIGHT;
    constexpr uint32_t IN = FRAME_LAYOUT_IN_PARENT;
    // Groups side by side add their widths and one spacing, 40 + 14 + 30 = 84, and the taller sets
    // the height. A centred child has to stay in the middle, so what its right neighbour needs is
    // counted on both sides: 40 + 2 * (14 + 30) = 128. A stack takes the widest child and the sum
    // of the heights, 10 + 15 = 25. A popup adds neither its size nor a spacing.
    const Case cases[] = {
        {"bottom left and bottom right", {{1, {40, 10}, BL, 0}, {2, {30, 10}, BR, 0}}, {70 + SPACING, 10}},
        {"centred", {{1, {40, 10}, 0, 0}}, {40, 10}},
        {"centred with a right neighbour",
         {{1, {40, 10}, 0, 0}, {2, {30, 10}, IN | FRAME_LAYOUT_ALIGN_RIGHT | FRAME_LAYOUT_RIGHT_OF, 0}},
         {40 + 2 * (SPACING + 30), 10}},
        {"stacked in the top-left corner",
         {{1, {40, 10}, FRAME_LAYOUT_ALIGN_TOP | FRAME_LAYOUT_ALIGN_LEFT, 0},
          {2, {30, 15}, FRAME_LAYOUT_BELOW | FRAME_LAYOUT_ALIGN_LEFT, 0}},
         {40, 25}},
        {"width not counted", {{1, {40, 10}, FRAME_LAYOUT_MEASURE_NO_X, 0}}, {0, 10}},
        {"popups left out", {{1, {40, 10}, BL, 0}, {2, {500, 500}, BR, FRAME_STYLE_POPUP}}, {40, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t container = Container();
        for (const Item& item : c.items) {
            Child(container, item.code, item.size, item.style);
            // Every item refers to the one before it, so the order of the list in a case is part
            // of the case.
            FrameLayoutAdd(container, item.code, item.flags, FRAME_LAYOUT_PREVIOUS);
        }
        MathVec2 size;
        FrameGetPreferredSize(&size, container);
        EXPECT_FLOAT_EQ(size.x, c.size.x);
        EXPECT_FLOAT_EQ(size.y, c.size.y);
        FrameDestroy(container);
    }
}

TEST_F(FrameLayout, AFrameWithItemsSizesToItsContent) {
    const uint32_t container = Create();
    FrameMove(container, {10, 10}); // no size of its own
    // Left, bottom, right, top, as the windows below show: the width is 40 + 1 + 3 = 44 and the
    // height 25 + 2 + 4 = 31. The first child's top is then 41 - 4 = 37 and the second's bottom 10
    // + 2 = 12.
    Insets(container, {1, 2, 3, 4});
    const uint32_t first = Child(container, 1, {40, 10});
    const uint32_t second = Child(container, 2, {30, 15});
    FrameLayoutAdd(container, 1, FRAME_LAYOUT_ALIGN_TOP | FRAME_LAYOUT_ALIGN_LEFT, FRAME_LAYOUT_PREVIOUS);
    FrameLayoutAdd(container, 2, FRAME_LAYOUT_BELOW | FRAME_LAYOUT_ALIGN_LEFT, FRAME_LAYOUT_PREVIOUS);
    Layout();
    EXPECT_EQ(Window(container), "10,10,54,41"); // 40 x 25 and the insets
    EXPECT_EQ(Window(first), "11,27,51,37");
    EXPECT_EQ(Window(second), "11,12,41,27");
    // A child that grows makes its container measure again.
    Measures(second, {50, 15});
    // Only the child is marked, so its new size has to travel up to the container. The second
    // child is now the wider one, and the right edge moves to 10 + 50 + 1 + 3 = 64.
    FrameInvalidateSize(second);
    Layout();
    EXPECT_EQ(Window(container), "10,10,64,41");
    EXPECT_EQ(Window(second), "11,12,61,27");
}

TEST_F(FrameLayout, AChildThatGoesAwayWhileMeasuredIsSkipped) {
    const uint32_t container = Container();
    const uint32_t doomed = Create(container, 0, 1);
    // The measure message arrives in the middle of the container's layout, so the child vanishes
    // while the items are being worked through and before it has given a size.
    On(doomed, FRAME_MSG_MEASURE, [doomed](const FrameMsgHdr*, uintptr_t, void*) {
        FrameDestroy(doomed);
        return 0;
    });
    const uint32_t next = Child(container, 2, {30, 10});
    // There is no FRAME_LAYOUT_SKIP_HIDDEN here: the item gives up its room because its child is
    // gone, and the next child starts at x = 0.
    FrameLayoutAdd(container, 1, FRAME_LAYOUT_ALIGN_LEFT | FRAME_LAYOUT_ALIGN_BOTTOM, FRAME_LAYOUT_PREVIOUS);
    FrameLayoutAdd(container, 2, FRAME_LAYOUT_RIGHT_OF, FRAME_LAYOUT_PREVIOUS);
    Layout();
    EXPECT_FALSE(FrameIsValid(doomed));
    EXPECT_EQ(Window(next), "0,0,30,10");
}
