// FrameRectTest.cpp: anchors as the parent changes, growth from a top anchor, resizing, popups kept on the
// screen, the 0.1-unit tolerance, the queue order of parents and children, measuring, size propagation,
// resets, scrolling, clipping, hit tests, margins placement, point mapping and the drawing transforms.
#include "Engine/Frame/Tests/FrameGeomFixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

using FrameRect = FrameGeom;

namespace {

struct AnchorCase {
    const char* name;
    uint32_t pin;
    const char* before; // window in root coordinates, parent 200 x 100 at (100, 100)
    const char* after;  // the same once the parent is 300 x 150
};
const AnchorCase ANCHOR_CASES[] = {
    {"left bottom", FRAME_PIN_LEFT | FRAME_PIN_BOTTOM, "110,120,140,160", "110,120,140,160"},
    {"left right stretches", FRAME_PIN_LEFT | FRAME_PIN_RIGHT | FRAME_PIN_BOTTOM, "110,120,140,160",
     "110,120,240,160"},
    {"right keeps its distance", FRAME_PIN_RIGHT | FRAME_PIN_BOTTOM, "110,120,140,160", "210,120,240,160"},
    {"centred keeps its offset", FRAME_PIN_BOTTOM, "110,120,140,160", "160,120,190,160"},
    {"top keeps its distance", FRAME_PIN_LEFT | FRAME_PIN_TOP, "110,120,140,160", "110,170,140,210"},
    {"bottom top stretches", FRAME_PIN_LEFT | FRAME_PIN_BOTTOM | FRAME_PIN_TOP, "110,120,140,160",
     "110,120,140,210"},
    {"vertically centred", FRAME_PIN_LEFT, "110,120,140,160", "110,145,140,185"},
};

} // namespace

TEST_F(FrameRect, AnchorsFollowTheParentsEdges) {
    for (const AnchorCase& c : ANCHOR_CASES) {
        SCOPED_TRACE(c.name);
        const uint32_t parent = Create();
        FrameSetRect(parent, {100, 100}, {200, 100});
        const uint32_t child = Create(parent);
        Layout();
        FrameSetRectAnchored(child, {10, 20}, {30, 40}, c.pin);
        Layout();
        EXPECT_EQ(Window(child), c.before);
        FramePosition position;
        FrameGetPosition(child, &position);
        EXPECT_EQ(position.pinFlags, c.pin);
        FrameSetSize(parent, {300, 150});
        Layout();
        EXPECT_EQ(Window(child), c.after);
        FrameDestroy(parent);
    }
}

TEST_F(FrameRect, CrossingEdgesCollapseAtTheLeftEdge) {
    const uint32_t parent = Create();
    FrameSetRect(parent, {100, 100}, {200, 100});
    const uint32_t child = Create(parent);
    Layout();
    FrameSetRectAnchored(child, {10, 20}, {30, 40}, FRAME_PIN_LEFT | FRAME_PIN_RIGHT | FRAME_PIN_BOTTOM);
    FrameSetSize(parent, {5, 100}); // right stays 160 from an edge now left of the frame's left edge
    Layout();
    EXPECT_EQ(Window(child), "110,120,110,160");
}

TEST_F(FrameRect, ATopAnchorWithoutHeightGrowsDownward) {
    const uint32_t frame = Create();
    Measures(frame, {0, 40});
    FrameSetRectAnchored(frame, {0, 100}, {50, 0}, FRAME_PIN_LEFT | FRAME_PIN_TOP);
    Layout();
    EXPECT_EQ(Window(frame), "0,60,50,100");
}

TEST_F(FrameRect, ResizingKeepsTheAnchoredEdges) {
    struct Case {
        const char* name;
        uint32_t pin;
        float width;
        const char* window;
    };
    const Case cases[] = {
        {"left", FRAME_PIN_LEFT | FRAME_PIN_BOTTOM, 80, "100,100,180,150"},
        {"negative becomes 1", FRAME_PIN_LEFT | FRAME_PIN_BOTTOM, -5, "100,100,101,150"},
        {"both sides: nothing", FRAME_PIN_LEFT | FRAME_PIN_RIGHT | FRAME_PIN_BOTTOM, 80, "100,100,300,150"},
        {"right", FRAME_PIN_RIGHT | FRAME_PIN_BOTTOM, 80, "220,100,300,150"},
        {"centre", FRAME_PIN_BOTTOM, 80, "160,100,240,150"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t frame = Create();
        FrameSetRectAnchored(frame, {100, 100}, {200, 50}, c.pin);
        FrameSetWidth(frame, c.width);
        Layout();
        EXPECT_EQ(Window(frame), c.window);
        FrameDestroy(frame);
    }
    const uint32_t frame = Create();
    FrameSetRect(frame, {100, 100}, {200, 50});
    FrameSetHeight(frame, -5);
    Layout();
    EXPECT_EQ(Window(frame), "100,100,300,101");
}

TEST_F(FrameRect, APopupIsPushedBackOntoTheScreen) {
    OpenWindow(1000, 800); // a root of 1000 x 800 units
    struct Case {
        MathVec2 position, size;
        const char* window;
    };
    const Case cases[] = {
        {{-30, 100}, {120, 50}, "0,100,120,150"},    // off the left edge
        {{950, 100}, {120, 50}, "880,100,1000,150"}, // off the right edge
        {{10, 780}, {120, 50}, "10,750,130,800"},    // off the top
        {{10, -20}, {120, 50}, "10,0,130,50"},       // off the bottom
        {{-100, 10}, {1200, 50}, "0,10,1000,60"},    // wider than the screen: cut to it
    };
    for (const Case& c : cases) {
        const uint32_t popup = Create(0, FRAME_STYLE_POPUP);
        FrameSetRect(popup, c.position, c.size);
        Layout();
        EXPECT_EQ(Window(popup), c.window);
        FrameDestroy(popup);
    }
    // An ordinary frame may lie off the screen.
    const uint32_t frame = Create();
    FrameSetRect(frame, {-30, 100}, {120, 50});
    Layout();
    EXPECT_EQ(Window(frame), "-30,100,90,150");
}

TEST_F(FrameRect, AMoveBelowATenthOfAUnitChangesNothing) {
    const uint32_t frame = Create();
    FrameSetRect(frame, {10, 10}, {50, 50});
    Layout();
    EXPECT_EQ(LogOf("RECT_CHANGED"), std::to_string(frame) + " RECT_CHANGED");
    FrameMove(frame, {10.05f, 9.95f});
    Layout();
    EXPECT_EQ(LogOf("RECT_CHANGED"), "");
    EXPECT_EQ(Window(frame), "10,10,60,60");
    FrameMove(frame, {10.2f, 10});
    std::vector<FrameMsgRectChanged> changes;
    On(frame, FRAME_MSG_RECT_CHANGED, [&changes](const FrameMsgHdr*, uintptr_t msg, void*) {
        changes.push_back(*(const FrameMsgRectChanged*)msg);
        return 0;
    });
    Layout();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FLOAT_EQ(changes[0].position.x, 10.2f);
    EXPECT_EQ(changes[0].size.x, 50);
    EXPECT_EQ(changes[0].parentSize.x, 1024);
    EXPECT_EQ(changes[0].parentSize.y, 768);
}

TEST_F(FrameRect, AChildQueuedBeforeItsParentIsLaidOutAfterIt) {
    const uint32_t parent = Create();
    const uint32_t child = Create(parent);
    FrameSetRect(child, {5, 5}, {10, 10});
    FrameSetRect(parent, {100, 200}, {50, 50}); // now behind the child in the queue
    Layout();
    const std::string p = std::to_string(parent), c = std::to_string(child);
    EXPECT_EQ(LogOf("RECT_CHANGED"), p + " RECT_CHANGED, " + c + " RECT_CHANGED");
    EXPECT_EQ(Window(child), "105,205,115,215");
    EXPECT_TRUE(FrameFromId(child)->state & FRAME_STATE_LAID_OUT);
}

TEST_F(FrameRect, MeasuringOffersTheAvailableSizeLessTheInsets) {
    const uint32_t frame = Create();
    Insets(frame, {5, 6, 7, 8});
    MathVec2 offered = {};
    On(frame, FRAME_MSG_MEASURE, [&offered](const FrameMsgHdr*, uintptr_t msg, void*) {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        offered = {measure->width, measure->height};
        *measure->result = {20, 10};
        return 0;
    });
    MathVec2 size;
    FrameMeasure(&size, frame, {0, 50});
    EXPECT_EQ(offered.x, 100000 - 12);
    EXPECT_EQ(offered.y, 50 - 14);
    EXPECT_EQ(size.x, 20 + 12);
    EXPECT_EQ(size.y, 10 + 14);
    // Less than the minimum is raised to it; insets larger than what is offered leave 0.
    FrameSetMinSize(frame, {0, 80});
    FrameMeasure(&size, frame, {10, 50});
    EXPECT_EQ(offered.x, 0);
    EXPECT_EQ(offered.y, 80 - 14);
    FrameGetPreferredSize(&size, frame);
    EXPECT_EQ(offered.y, 100000 - 14);
}

TEST_F(FrameRect, AFrameSizedByItsContentIsMeasuredWithTheRootSize) {
    const uint32_t frame = Create();
    MathVec2 offered = {};
    On(frame, FRAME_MSG_MEASURE, [&offered](const FrameMsgHdr*, uintptr_t msg, void*) {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        offered = {measure->width, measure->height};
        *measure->result = {30, 20};
        return 0;
    });
    FrameMove(frame, {10, 10}); // a position without a size
    Layout();
    EXPECT_EQ(offered.x, 1024);
    EXPECT_EQ(offered.y, 768);
    EXPECT_EQ(Window(frame), "10,10,40,30");
    // A minimum size wins over the measure.
    FrameSetMinSize(frame, {50, 0});
    Layout();
    EXPECT_EQ(Window(frame), "10,10,60,30");
}

TEST_F(FrameRect, AHandlerThatDestroysItsFrameEndsOnlyThatFrame) {
    const uint32_t doomed = Create();
    const uint32_t other = Create();
    FrameMove(doomed, {0, 0});
    FrameSetRect(other, {1, 2}, {3, 4});
    On(doomed, FRAME_MSG_MEASURE, [doomed](const FrameMsgHdr*, uintptr_t, void*) {
        FrameDestroy(doomed);
        return 0;
    });
    Layout();
    EXPECT_FALSE(FrameIsValid(doomed));
    EXPECT_EQ(Window(other), "1,2,4,6");

    const uint32_t gone = Create();
    On(gone, FRAME_MSG_MEASURE, [gone](const FrameMsgHdr*, uintptr_t msg, void*) {
        *((const FrameMsgMeasure*)msg)->result = {5, 5};
        FrameDestroy(gone);
        return 0;
    });
    MathVec2 size = {1, 1};
    FrameMeasure(&size, gone, {10, 10});
    EXPECT_EQ(size.x, 0);
    EXPECT_EQ(size.y, 0);
}

TEST_F(FrameRect, LayoutAndRectChangedFollowTheClientAndWindow) {
    const uint32_t frame = Create();
    Insets(frame, {1, 2, 3, 4});
    std::vector<FrameMsgLayout> layouts;
    On(frame, FRAME_MSG_LAYOUT, [&layouts](const FrameMsgHdr*, uintptr_t msg, void*) {
        layouts.push_back(*(const FrameMsgLayout*)msg);
        return 0;
    });
    FrameSetRect(frame, {10, 20}, {100, 50});
    Layout();
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(layouts[0].width, 96);
    EXPECT_EQ(layouts[0].height, 44);
    EXPECT_EQ(Str(layouts[0].window), "-1,-2,99,48");
    EXPECT_EQ(Client(frame), "11,22,107,66");
    // A move keeps the client size: no layout message, but the frame hears of the move.
    LogClear();
    FrameMove(frame, {30, 20});
    Layout();
    EXPECT_EQ(layouts.size(), 1u);
    EXPECT_EQ(LogOf("RECT_CHANGED"), std::to_string(frame) + " RECT_CHANGED");
    // An invalidated layout is sent even without a change.
    FrameInvalidateLayout(frame);
    Layout();
    EXPECT_EQ(layouts.size(), 2u);
    EXPECT_FALSE(FrameFromId(frame)->state & FRAME_STATE_LAYOUT_PENDING);
    // Insets wider than the window leave a client rectangle of no width: its left is lowered to its right.
    Insets(frame, {80, 0, 80, 0});
    FrameInvalidateLayout(frame);
    Layout();
    EXPECT_EQ(Client(frame), "50,20,50,70");
}

TEST_F(FrameRect, ChildrenTellTheirParentOfSizeChangesByTheirStyles) {
    const uint32_t parent = Create();
    FrameSetRect(parent, {0, 0}, {100, 100});
    Layout();
    LogClear();
    // A child with FRAME_STYLE_LAYOUT_PARENT makes the parent lay out again when it comes and goes.
    const uint32_t child = Create(parent, FRAME_STYLE_LAYOUT_PARENT);
    EXPECT_TRUE(FrameFromId(parent)->state & FRAME_STATE_LAYOUT_PENDING);
    Layout();
    const std::string p = std::to_string(parent);
    EXPECT_EQ(LogOf("LAYOUT"), p + " LAYOUT");
    FrameDestroy(child);
    Layout();
    EXPECT_EQ(LogOf("LAYOUT"), p + " LAYOUT");

    // One with FRAME_STYLE_SIZES_PARENT passes its size change up: the parent is told it changed size.
    const uint32_t sizer = Create(parent, FRAME_STYLE_SIZES_PARENT);
    Layout();
    LogClear();
    FrameInvalidateSize(sizer);
    const std::string s = std::to_string(sizer);
    EXPECT_EQ(LogOf("NOTIFY"), p + " NOTIFY_SELF " + p + " SIZE, " + s + " NOTIFY_SELF " + s + " SIZE, " + p +
                                   " NOTIFY " + s + " SIZE");

    // A frame that sizes to its content is measured again.
    const uint32_t content = Create();
    FrameMove(content, {0, 0});
    Measures(content, {10, 10});
    Layout();
    LogClear();
    FrameInvalidateSize(content);
    Layout();
    EXPECT_EQ(LogOf("MEASURE"), std::to_string(content) + " MEASURE");
}

TEST_F(FrameRect, AChangeOfUiScaleLaysEverythingOutAgainParentsFirst) {
    const uint32_t parent = Create();
    FrameSetRect(parent, {0, 0}, {100, 100});
    const uint32_t child = Create(parent);
    FrameSetRect(child, {0, 0}, {10, 10});
    Layout();
    LogClear();
    FrameSetUiScale(-1); // a UI scale of 0.9: the root grows to 1024 / 0.9 units
    EXPECT_FALSE(FrameFromId(child)->state & FRAME_STATE_LAID_OUT);
    EXPECT_EQ(Window(child), "0,0,0,0");
    Layout();
    const std::string p = std::to_string(parent), c = std::to_string(child);
    EXPECT_EQ(LogOf("RECT_CHANGED"), p + " RECT_CHANGED, " + c + " RECT_CHANGED");
    EXPECT_EQ(Window(child), "0,0,10,10");
    MathVec2 root;
    FrameGetRootSize(&root);
    EXPECT_FLOAT_EQ(root.x, 1024 / 0.9f);
}

TEST_F(FrameRect, AContentOffsetScrollsTheChildrenAndClipsThem) {
    const uint32_t parent = Create();
    FrameSetRect(parent, {100, 100}, {100, 100});
    const uint32_t child = Create(parent);
    FrameSetRect(child, {0, 0}, {10, 10});
    Layout();
    EXPECT_EQ(Clip(parent), "0,0,1024,768"); // not clipping its children yet
    FrameSetContentOffset(parent, {0.4f, -30.6f});
    Layout();
    EXPECT_EQ(Window(child), "100,69,110,79");
    EXPECT_EQ(Clip(parent), "100,100,200,200");
    EXPECT_TRUE(FrameFromId(child)->state & FRAME_STATE_CLIPPED);
    // Beyond 16 bits the offset stops at the last value instead of wrapping around.
    FrameSetContentOffset(parent, {0, 40000});
    Layout();
    EXPECT_EQ(Window(child), "100,32867,110,32877");
}

TEST_F(FrameRect, ClippingFollowsTheParentsClipRectangle) {
    const uint32_t parent = Create(0, FRAME_STYLE_3D); // clips its children
    FrameSetRect(parent, {100, 100}, {100, 100});
    const uint32_t child = Create(parent);
    const uint32_t overlay = Create(parent, FRAME_STYLE_OVERLAY);
    FrameSetRect(child, {150, 0}, {10, 10});
    FrameSetRect(overlay, {150, 0}, {10, 10});
    Layout();
    EXPECT_EQ(Clip(parent), "100,100,200,200");
    EXPECT_TRUE(FrameFromId(child)->state & FRAME_STATE_CLIPPED);
    EXPECT_FALSE(FrameFromId(overlay)->state & FRAME_STATE_CLIPPED); // the screen clips an overlay
    EXPECT_EQ(Clip(overlay), "0,0,1024,768");
    FrameMove(child, {50, 0});
    Layout();
    EXPECT_FALSE(FrameFromId(child)->state & FRAME_STATE_CLIPPED);
    // Touching edges do not overlap.
    FrameMove(child, {100, 0});
    Layout();
    EXPECT_TRUE(FrameFromId(child)->state & FRAME_STATE_CLIPPED);
}

TEST_F(FrameRect, StylesPlaceTheFrameWhateverItsAnchors) {
    const uint32_t parent = Create();
    FrameSetRect(parent, {100, 100}, {200, 100});
    Insets(parent, {10, 10, 10, 10});
    const uint32_t filler = Create(parent, FRAME_STYLE_FILL_PARENT);
    FrameSetRect(filler, {1, 1}, {1, 1});
    const uint32_t centred = Create(parent, FRAME_STYLE_MODAL | FRAME_STYLE_POPUP);
    FrameSetRect(centred, {1, 1}, {100, 50});
    Layout();
    EXPECT_EQ(Window(filler), "110,110,290,190");
    EXPECT_EQ(Window(centred), "462,359,562,409");
}

TEST_F(FrameRect, HitTestsStayInsideTheParentsClip) {
    const uint32_t parent = Create(0, FRAME_STYLE_3D);
    FrameSetRect(parent, {100, 100}, {100, 100});
    const uint32_t child = Create(parent);
    FrameSetRect(child, {50, 50}, {100, 100});
    Layout();
    CFrame* frame = FrameFromId(child);
    struct Case {
        MathVec2 point;
        uint32_t result;
    };
    const Case cases[] = {
        {{160, 160}, 1}, // inside both
        {{150, 150}, 1}, // left and bottom edges count
        {{200, 160}, 0}, // the clip's right edge does not
        {{210, 160}, 0}, // in the window, outside the clip
        {{140, 160}, 0}, // in the clip, outside the window
    };
    for (const Case& c : cases) EXPECT_EQ(FrameRectHitTest(frame, c.point), c.result) << c.point.x;

    // The classes see the point relative to the window and then to the client, and may change the answer.
    MathVec2 seen = {};
    On(child, FRAME_MSG_HIT_TEST_CLIENT, [&seen](const FrameMsgHdr*, uintptr_t msg, void*) {
        const FrameMsgHitTest* test = (const FrameMsgHitTest*)msg;
        seen = test->point;
        *test->result = 0;
        return 0;
    });
    EXPECT_EQ(FrameRectHitTest(frame, {160, 170}), 0u);
    EXPECT_EQ(seen.x, 10);
    EXPECT_EQ(seen.y, 20);
    On(child, FRAME_MSG_HIT_TEST, [](const FrameMsgHdr*, uintptr_t msg, void*) {
        *((const FrameMsgHitTest*)msg)->result = 7;
        return 0;
    });
    EXPECT_EQ(FrameRectHitTest(frame, {160, 170}), 7u); // not 1: the client is not asked

    // Near: the point is clamped into the clip, then into the window.
    On(child, FRAME_MSG_HIT_TEST, nullptr);
    On(child, FRAME_MSG_HIT_TEST_CLIENT, nullptr);
    float dist = -1;
    EXPECT_EQ(FrameRectHitTestNear(frame, {145, 160}, 30, &dist), 1u);
    EXPECT_EQ(dist, 25);
    EXPECT_EQ(FrameRectHitTestNear(frame, {140, 160}, 30, &dist), 0u);
    EXPECT_EQ(dist, 100);
    EXPECT_EQ(FrameRectHitTestNear(frame, {260, 160}, 200, &dist), 0u); // too far from the clip
}

TEST_F(FrameRect, MarginsPlaceMeasureAndShrink) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t mask;
        float width, height;
        const char* placed;  // x, y, right, top
        const char* margins; // after
    };
    const Case cases[] = {
        {"left bottom", FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM, 0, 0, 0, "0,0,20,10", "0,0,100,50"},
        {"right top", FRAME_MARGINS_RIGHT | FRAME_MARGINS_TOP, 0, 0, 0, "80,40,100,50", "0,0,100,50"},
        {"centre", FRAME_MARGINS_CENTER, 0, 0, 0, "40,20,60,30", "0,0,100,50"},
        {"fill top, consumed", FRAME_MARGINS_FILL_X | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_Y, 0, 0, 0,
         "0,40,100,50", "0,0,100,40"},
        {"left, consumed", FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_CONSUME_X, 0, 0, 0,
         "0,0,20,10", "20,0,100,50"},
        {"fill, consumed", FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y | FRAME_MARGINS_CONSUME_X, 0, 0, 0,
         "0,0,100,50", "50,0,50,50"},
        {"fixed width", FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM, FRAME_MARGINS_INPUT_WIDTH, 30, 0,
         "0,0,30,10", "0,0,100,50"},
        {"at most", FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM, FRAME_MARGINS_INPUT_MAX_WIDTH, 15, 0,
         "0,0,15,10", "0,0,100,50"},
        {"at least", FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM, FRAME_MARGINS_INPUT_MIN_WIDTH, 15, 0,
         "0,0,20,10", "0,0,100,50"},
        {"height at least", FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM, FRAME_MARGINS_INPUT_MIN_HEIGHT, 0, 25,
         "0,0,20,25", "0,0,100,50"},
    };
    const uint32_t frame = Create();
    Measures(frame, {20, 10});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MathRect margins = {0, 0, 100, 50};
        FrameMarginsParams params = {c.mask, c.width, c.height, {}, {}};
        FrameMarginsPlace(frame, c.flags, &margins, &params);
        const MathRect placed = {params.placedPosition.x, params.placedPosition.y,
                                 params.placedPosition.x + params.placedSize.x,
                                 params.placedPosition.y + params.placedSize.y};
        EXPECT_EQ(Str(placed), c.placed);
        EXPECT_EQ(Str(margins), c.margins);
        Layout();
        EXPECT_EQ(Window(frame), c.placed);

        // Measuring places nothing and adds up what is consumed, keeps the largest of the rest.
        MathRect again = {0, 0, 100, 50};
        MathVec2 occupied = {5, 5};
        FrameMarginsMeasure(frame, c.flags, &again, &occupied, &params);
        EXPECT_EQ(Str(again), c.margins);
        const float w = placed.x1 - placed.x0, h = placed.y1 - placed.y0;
        EXPECT_EQ(occupied.x, (c.flags & FRAME_MARGINS_CONSUME_X) ? 5 + w : std::max(5.0f, w));
        EXPECT_EQ(occupied.y, (c.flags & FRAME_MARGINS_CONSUME_Y) ? 5 + h : std::max(5.0f, h));
    }
    MathRect margins = {0, 0, 100, 50};
    FrameMarginsShrink(150, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP, &margins);
    EXPECT_EQ(Str(margins), "100,0,100,0");
    margins = {0, 0, 100, 50};
    MathVec2 occupied = {1, 1};
    FrameMarginsConsume(30, FRAME_MARGINS_RIGHT | FRAME_MARGINS_BOTTOM, &margins, &occupied);
    EXPECT_EQ(Str(margins), "0,30,70,50");
    EXPECT_EQ(occupied.x, 31);
    EXPECT_EQ(occupied.y, 31);
}

TEST_F(FrameRect, PointsMapBetweenClientRectangles) {
    const uint32_t a = Create();
    FrameSetRect(a, {100, 50}, {200, 100});
    Insets(a, {10, 0, 0, 0});
    const uint32_t b = Create();
    FrameSetRect(b, {300, 400}, {10, 10});
    Layout();
    MathVec2 out;
    FrameMapPoint(&out, a, {1, 2}, b);
    EXPECT_EQ(out.x, 1 + 110 - 300);
    EXPECT_EQ(out.y, 2 + 50 - 400);
    FrameMapPoint(&out, 0, {1, 2}, a); // from the root
    EXPECT_EQ(out.x, 1 - 110);
    FrameNormalizedToLocal(&out, a, {0, -1});
    EXPECT_EQ(out.x, 95); // half the client width of 190
    EXPECT_EQ(out.y, 0);
    FrameLocalToNormalized(&out, a, {190, 25});
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(out.y, -0.5f);

    MathVec2 position, size, parentSize;
    uint32_t pin = 0;
    FrameGetGeometry(a, &position, &size, &parentSize, &pin);
    EXPECT_EQ(position.x, 100);
    EXPECT_EQ(size.y, 100);
    EXPECT_EQ(parentSize.x, 1024);
    EXPECT_EQ(pin, FRAME_PIN_LEFT | FRAME_PIN_BOTTOM);
    FrameGetGeometry(0, &position, &size, nullptr, nullptr);
    EXPECT_EQ(position.x, 0);
    EXPECT_EQ(size.x, 1024);
}

namespace {

// The current matrix of a transform against rows of 4 floats.
void ExpectRows(unsigned transform, const float (&rows)[3][4]) {
    const GrMatrix* m = GrTransformGetMatrix(transform);
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 4; ++j)
            EXPECT_FLOAT_EQ(m->m[i][j], rows[i][j]) << transform << ": " << i << "," << j;
    }
}

} // namespace

TEST_F(FrameRect, DrawingTransformsAreOrthographicOverTheSnappedClip) {
    const uint32_t frame = Create(0, FRAME_STYLE_3D);
    FrameSetRect(frame, {100, 50}, {200, 200});
    Layout();
    FrameRectSetTransform(FrameFromId(frame));
    // Clip 100..300 x 50..250: scale 2 / 200 * k, then offset (-200 * 0.01, -150 * 0.01) * k, k being the
    // identity projection's near depth.
    const float k = 1.0f / 1024;
    ExpectRows(GR_TRANSFORM_PROJECTION,
               {{0.01f * k, 0, 0, -2 * k}, {0, 0.01f * k, 0, -1.5f * k}, {0, 0, k, 0}});
    ExpectRows(GR_TRANSFORM_VIEW, {{1, 0, 0, 100}, {0, 1, 0, 50}, {0, 0, 1, 1}});

    // Off the pixel grid: the clip is rounded outward, the origin to the nearest pixel.
    FrameSetRect(frame, {10.3f, 20.7f}, {100, 100});
    Layout();
    FrameRectSetTransform(FrameFromId(frame));
    const GrMatrix* projection = GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    EXPECT_FLOAT_EQ(projection->m[0][0], 2.0f / 101 * k);       // 10..111
    EXPECT_FLOAT_EQ(projection->m[1][3], -70.5f * 2 / 101 * k); // 20..121
    ExpectRows(GR_TRANSFORM_VIEW, {{1, 0, 0, 10}, {0, 1, 0, 21}, {0, 0, 1, 1}});

    // Content is laid out in client coordinates: with insets, the view moves to the client origin.
    On(frame, FRAME_MSG_GET_INSETS, [](const FrameMsgHdr*, uintptr_t, void* result) {
        *(MathRect*)result = {7, 9, 0, 0};
        return 0;
    });
    FrameSetRect(frame, {100, 50}, {200, 200});
    Layout();
    FrameRectSetTransform(FrameFromId(frame));
    ExpectRows(GR_TRANSFORM_VIEW, {{1, 0, 0, 107}, {0, 1, 0, 59}, {0, 0, 1, 1}});

    // An empty rectangle leaves both transforms the identity.
    FrameSetOrthoProjection({5, 5, 5, 10});
    ExpectRows(GR_TRANSFORM_PROJECTION, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}});
    ExpectRows(GR_TRANSFORM_VIEW, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}});
    EXPECT_EQ(GrTransformGetMatrix(GR_TRANSFORM_PROJECTION)->flags, 0u);
}

TEST_F(FrameRect, APerspectiveTakesTheClipsAspect) {
    const uint32_t frame = Create(0, FRAME_STYLE_3D);
    FrameSetRect(frame, {0, 0}, {400, 200});
    Layout();
    float tangents[2];
    // The diagonal at aspect 2 keeps a 16:9 screen's height and is twice as wide.
    const float t = std::tan(0.4f), diagonal169 = std::sqrt(1.777778f * 1.777778f + 1);
    FrameSetProjection(frame, 0.8f, 500, 0);
    GrTransformGetFovTangents(tangents);
    EXPECT_NEAR(tangents[1], t / diagonal169, 1e-6f);
    EXPECT_NEAR(tangents[0], 2 * t / diagonal169, 1e-6f);
    // Kind 2: the diagonal at the reference 4:3 aspect as a vertical angle (3/5 of its tangent).
    FrameSetProjection(frame, 0.8f, 500, 2);
    GrTransformGetFovTangents(tangents);
    EXPECT_NEAR(tangents[1], 0.6f * t, 1e-6f);
    EXPECT_NEAR(tangents[0], 1.2f * t, 1e-6f);
    EXPECT_FLOAT_EQ(GrTransformGetMatrix(GR_TRANSFORM_PROJECTION)->m[2][2], 1.0f / 500);
    // Nothing to project onto without a clip rectangle.
    FrameSetRect(frame, {0, 0}, {0, 0});
    Measures(frame, {0, 0});
    Layout();
    FrameSetProjection(frame, 0.8f, 500, 0);
    EXPECT_EQ(GrTransformGetMatrix(GR_TRANSFORM_PROJECTION)->flags, 0u);
}

TEST_F(FrameRect, TopLeftPlacementIsTopDown) {
    const uint32_t parent = Create();
    FrameSetRect(parent, {100, 100}, {300, 200});
    const uint32_t child = Create(parent);
    FramePosition marked = {FRAME_PIN_LEFT | FRAME_PIN_BOTTOM | FRAME_PIN_MARK, 0, 0, 50, 40};
    FrameSetPosition(child, &marked);
    Layout();
    FrameRectSetTopLeft(FrameFromId(child), {20, 30});
    Layout();
    EXPECT_EQ(Window(child), "120,230,170,270");
    const MathVec2 topLeft = FrameRectGetTopLeft(FrameFromId(child));
    EXPECT_EQ(topLeft.x, 20);
    EXPECT_EQ(topLeft.y, 30);
    FramePosition position;
    FrameGetPosition(child, &position);
    EXPECT_EQ(position.pinFlags, FRAME_PIN_LEFT | FRAME_PIN_TOP | FRAME_PIN_MARK);
    // It stays 30 from the parent's top as the parent grows.
    FrameSetSize(parent, {300, 300});
    Layout();
    EXPECT_EQ(Window(child), "120,330,170,370");
}
