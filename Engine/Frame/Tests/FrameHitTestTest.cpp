// FrameHitTestTest.cpp: the searches over the render cache's draw list: the front-most frame wins and the
// list follows changes of the tree, a modal frame ends the search, the nearest-frame rule (distance, ties,
// enclosing frames), and frames' hit-test handlers that destroy frames or search again meanwhile.
#include "Engine/Frame/Tests/FrameInputTest.h"

namespace {

using FrameHitTest = FrameInputTest;

} // namespace

TEST_F(FrameHitTest, TheFrontMostFrameWinsAsTheTreeChanges) {
    const uint32_t a = Box(0, 100, 100, 200, 200);
    const uint32_t b = Box(0, 150, 150, 200, 200);
    Pass();
    uint32_t element = 0;
    EXPECT_EQ(FrameHitTestMouse({200, 200}, FRAME_MOUSE_LEFT, &element), b);
    // Each change of the drawing order is seen by the next search, without a pass in between.
    FrameSetDepthLayer(a, 1); // a draws on top
    EXPECT_EQ(FrameHitTestMouse({200, 200}, FRAME_MOUSE_LEFT, &element), a);
    FrameShow(a, 0);
    EXPECT_EQ(FrameHitTestMouse({200, 200}, FRAME_MOUSE_LEFT, &element), b);
    FrameShow(a, 1);
    EXPECT_EQ(FrameHitTestMouse({200, 200}, FRAME_MOUSE_LEFT, &element), a);
    // The second hidden bit is passed over alike, whatever the first one says.
    FrameShowAlt(a, 0);
    EXPECT_EQ(FrameHitTestMouse({200, 200}, FRAME_MOUSE_LEFT, &element), b);
    FrameShowAlt(a, 1);
    EXPECT_EQ(FrameHitTestMouse({200, 200}, FRAME_MOUSE_LEFT, &element), a);
    const uint32_t c = Box(0, 180, 180, 40, 40);
    FrameSetDepthLayer(c, 2);
    Pass();
    EXPECT_EQ(FrameHitTestMouse({200, 200}, FRAME_MOUSE_LEFT, &element), c);
    FrameDestroy(c);
    EXPECT_EQ(FrameHitTestMouse({200, 200}, FRAME_MOUSE_LEFT, &element), a);
    // While the interface is hidden its frames (every frame unless excluded from it) are passed over,
    // not their children.
    const uint32_t hud = Box(0, 500, 500, 100, 100);
    const uint32_t world = Box(hud, 10, 10, 20, 20);
    FrameSetCacheExclude(world, 0);
    Pass();
    FrameShowInterface(0);
    EXPECT_EQ(FrameHitTestMouse({550, 550}, FRAME_MOUSE_LEFT, &element), 0u);
    EXPECT_EQ(FrameHitTestMouse({515, 515}, FRAME_MOUSE_LEFT, &element), world);
    FrameShowInterface(1);
    EXPECT_EQ(FrameHitTestMouse({550, 550}, FRAME_MOUSE_LEFT, &element), hud);
}

TEST_F(FrameHitTest, AModalFrameEndsEverySearch) {
    const uint32_t under = Box(0, 100, 100, 300, 300);
    FrameSetTouchMask(under, FRAME_TOUCH_TAKES, 0);
    const uint32_t modal = Box(0, 600, 100, 100, 100, FRAME_STYLE_MODAL);
    FrameSetMouseMask(modal, 0, FRAME_MOUSE_LEFT); // it takes no clicks itself, and still shields
    Pass();
    uint32_t element = 7;
    EXPECT_EQ(FrameHitTestMouse({200, 200}, FRAME_MOUSE_LEFT, &element), 0u);
    EXPECT_EQ(element, 0u);
    EXPECT_EQ(FrameHitTestInput({200, 200}, FRAME_TOUCH_TAKES, 0, &element), 0u);
    EXPECT_EQ(FrameHitTestNearest({200, 200}, 50, FRAME_MOUSE_LEFT, &element), 0u);
    // A child of the modal frame draws in front of it and is found.
    const uint32_t button = Box(modal, 10, 10, 20, 20);
    Pass();
    EXPECT_EQ(FrameHitTestMouse({615, 115}, FRAME_MOUSE_LEFT, &element), button);
    FrameDestroy(modal);
    EXPECT_EQ(FrameHitTestMouse({200, 200}, FRAME_MOUSE_LEFT, &element), under);
}

TEST_F(FrameHitTest, TheNearestFrameRule) {
    // Two buttons in a panel; the panel encloses both and is drawn behind them.
    const uint32_t panel = Box(0, 100, 100, 400, 200);
    const uint32_t left = Box(panel, 20, 20, 50, 50);
    const uint32_t right = Box(panel, 200, 20, 50, 50);
    const uint32_t far = Box(0, 800, 600, 50, 50);
    Pass();
    struct Case {
        const char* what;
        MathVec2 point;
        float radius;
        uint32_t expected;
    };
    const Case cases[] = {
        {"inside a button", {140, 140}, 30, left},
        {"nearer the left button, inside the panel", {180, 140}, 30, left},
        {"nearer the right button", {290, 140}, 30, right},
        {"between them, out of reach: the panel", {235, 140}, 10, panel},
        {"outside everything but within reach", {790, 620}, 15, far},
        {"out of reach of all but the root", {700, 500}, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t element = 0;
        EXPECT_EQ(FrameHitTestNearest(c.point, c.radius, FRAME_MOUSE_LEFT, &element), c.expected);
        EXPECT_EQ(element != 0, c.expected != 0);
    }
    // Equally near: the frame drawn in front wins.
    const uint32_t twinA = Box(0, 600, 100, 50, 50);
    const uint32_t twinB = Box(0, 670, 100, 50, 50);
    Pass();
    uint32_t element = 0;
    EXPECT_EQ(FrameHitTestNearest({660, 125}, 20, FRAME_MOUSE_LEFT, &element), twinB);
    FrameSetDepthLayer(twinA, 1);
    EXPECT_EQ(FrameHitTestNearest({660, 125}, 20, FRAME_MOUSE_LEFT, &element), twinA);
    // A modal panel that encloses the best frame is passed over, not an end: the root behind it is not
    // reached either way, but the frame found in front of it stays.
    FrameDestroy(panel);
    const uint32_t dialog = Box(0, 100, 100, 400, 200, FRAME_STYLE_MODAL);
    const uint32_t ok = Box(dialog, 20, 20, 50, 50);
    Pass();
    EXPECT_EQ(FrameHitTestNearest({180, 140}, 30, FRAME_MOUSE_LEFT, &element), ok);
    EXPECT_EQ(FrameHitTestNearest({800, 620}, 30, FRAME_MOUSE_LEFT, &element), 0u); // far is behind it
}

TEST_F(FrameHitTest, HandlersMayDestroyFramesOrSearchAgain) {
    const uint32_t back = Box(0, 100, 100, 300, 300);
    const uint32_t middle = Box(0, 150, 150, 200, 200);
    const uint32_t front = Box(0, 200, 200, 100, 100);
    Pass();
    // The front frame's test destroys the middle one and itself declines: the search goes on to the back.
    On(front, FRAME_MSG_HIT_TEST, [middle](const FrameMsgHdr*, uintptr_t msg, void*) {
        FrameDestroy(middle);
        *((const FrameMsgHitTest*)msg)->result = 0;
        return 0;
    });
    uint32_t element = 0;
    EXPECT_EQ(FrameHitTestMouse({250, 250}, FRAME_MOUSE_LEFT, &element), back);
    EXPECT_FALSE(FrameIsValid(middle));
    // A frame that destroys itself while being asked is not the answer.
    On(front, FRAME_MSG_HIT_TEST, [front](const FrameMsgHdr*, uintptr_t, void*) {
        FrameDestroy(front);
        return 0;
    });
    EXPECT_EQ(FrameHitTestNearest({250, 250}, 10, FRAME_MOUSE_LEFT, &element), back);
    // A test that searches again from inside a search gets the same answer as from outside.
    const uint32_t probe = Box(0, 120, 120, 20, 20);
    Pass();
    uint32_t nested = 0;
    bool searching = false;
    On(probe, FRAME_MSG_HIT_TEST, [&nested, &searching](const FrameMsgHdr*, uintptr_t, void*) {
        if (searching) return 0;
        searching = true;
        uint32_t inner = 0;
        nested = FrameHitTestMouse({300, 300}, FRAME_MOUSE_LEFT, &inner);
        searching = false;
        return 0;
    });
    EXPECT_EQ(FrameHitTestMouse({130, 130}, FRAME_MOUSE_LEFT, &element), probe);
    EXPECT_EQ(nested, back);
}

TEST_F(FrameHitTest, FramesWithoutClassesAnswerAsTheirWindowsSay) {
    // Frames without a class hear no hit-test message; the searches answer for them from their windows.
    const uint32_t a = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    FrameSetRect(a, {100, 100}, {50, 50});
    const uint32_t b = FrameCreate(a, 0, 0, nullptr, 0, nullptr);
    FrameSetRect(b, {10, 10}, {10, 10});
    Pass();
    struct Case {
        MathVec2 point;
        uint32_t mouse, nearest;
    };
    const Case cases[] = {
        {{115, 115}, b, b}, {{149.5f, 149.5f}, a, a},
        {{150, 150}, 1, a}, // the right and top edges are outside; near enough
        {{121, 115}, a, b}, // beside b: a takes the click, b is nearest
        {{300, 300}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        uint32_t element = 0;
        EXPECT_EQ(FrameHitTestMouse(c.point, FRAME_MOUSE_LEFT, &element), c.mouse);
        EXPECT_EQ(element, 1u);
        EXPECT_EQ(FrameHitTestNearest(c.point, 5, FRAME_MOUSE_LEFT, &element), c.nearest);
    }
}
