// FrameTouchTest.cpp: touches owned by the frames that take them, handed to an ancestor when the frame under
// the finger takes none, the first finger driving the mouse (clicks, double taps, drags), and touches that
// outlive their owner or name a slot without a bit.
#include "Engine/Frame/Tests/FrameInputTest.h"

using FrameTouch = FrameInputTest;

TEST_F(FrameTouch, ASecondFingerOnAOneTouchFrameReachesNothing) {
    const uint32_t frame = Box(0, 100, 100, 200, 200);
    FrameSetTouchMask(frame, FRAME_TOUCH_TAKES, 0);
    Pass();
    LogClear();
    Touch(EVENT_TOUCH_DOWN, 0, 150, 150);
    Pass();
    EXPECT_EQ(Events(), "2 TOUCH_DOWN 0 50 50 1 0 1, 2 MOUSE_HOVER 1, 2 MOUSE_MOVE 0 4 50 50 1 0, "
                        "2 MOUSE_DOWN 0 4 50 50 1 1");
    Touch(EVENT_TOUCH_DOWN, 1, 160, 160); // owned already, and the first finger drives the mouse
    Touch(EVENT_TOUCH_MOVE, 1, 170, 160);
    Touch(EVENT_TOUCH_UP, 1, 170, 160);
    Pass();
    EXPECT_EQ(Events(), "");
    Touch(EVENT_TOUCH_MOVE, 0, 160, 150);
    Touch(EVENT_TOUCH_UP, 0, 160, 150);
    Pass();
    EXPECT_EQ(Events(), "2 TOUCH_MOVE 0 60 50 1 0 1, 2 MOUSE_MOVE 0 4 60 50 1 1, 2 TOUCH_UP 0 60 50 0 0 0, "
                        "2 MOUSE_UP 0 4 60 50 1 0");

    // Taking further touches lets the second finger in.
    FrameSetTouchMask(frame, FRAME_TOUCH_MULTI, 0);
    Touch(EVENT_TOUCH_DOWN, 0, 150, 150);
    Touch(EVENT_TOUCH_DOWN, 1, 160, 160);
    Pass();
    const std::string events = Events();
    EXPECT_NE(events.find("2 TOUCH_DOWN 1 60 60 1 0 3"), std::string::npos) << events;
}

TEST_F(FrameTouch, AButtonInsideAScrollViewIsClickedAndTheViewGetsTheTouch) {
    const uint32_t view = Box(0, 100, 100, 400, 400);
    const uint32_t button = Box(view, 50, 50, 100, 50);
    FrameSetTouchMask(view, FRAME_TOUCH_TAKES, 0);
    // The view claims the touch, too late to keep it from the mouse: the button was clicked first.
    On(view, FRAME_MSG_TOUCH_DOWN, [](const FrameMsgHdr*, uintptr_t, void* result) {
        *(uint32_t*)result = 1;
        return 0;
    });
    Pass();
    LogClear();
    Touch(EVENT_TOUCH_DOWN, 0, 175, 175);
    Touch(EVENT_TOUCH_UP, 0, 175, 175);
    Pass();
    EXPECT_EQ(Events(), "3 MOUSE_HOVER 1, 3 MOUSE_MOVE 0 4 25 25 1 0, 3 MOUSE_DOWN 0 4 25 25 1 1, "
                        "2 TOUCH_DOWN 0 75 75 1 1 1, 2 TOUCH_UP 0 75 75 0 1 0, 3 MOUSE_UP 0 4 25 25 1 0");

    // A claim by the frame under the finger keeps the touch from the mouse.
    LogClear();
    Touch(EVENT_TOUCH_DOWN, 0, 400, 400);
    Touch(EVENT_TOUCH_UP, 0, 400, 400);
    Pass();
    EXPECT_EQ(Events(), "2 TOUCH_DOWN 0 300 300 1 0 1, 2 TOUCH_UP 0 300 300 0 0 0");
    (void)button;
}

struct DoubleTapCase {
    const char* name;
    uint32_t apartMs;
    uint32_t secondSlot;
    const char* secondPress;
};

TEST_F(FrameTouch, TwoTapsOfOneSlotCloseTogetherAreADoubleClick) {
    const uint32_t frame = Box(0, 100, 100, 200, 200);
    Pass();
    const DoubleTapCase cases[] = {
        {"400 ms apart", 400, 0, "2 MOUSE_DOWN 0 5 50 50 1 1"},
        {"600 ms apart", 600, 0, "2 MOUSE_DOWN 0 4 50 50 1 1"},
        {"another slot", 100, 1, "2 MOUSE_DOWN 0 4 50 50 1 1"},
    };
    for (const DoubleTapCase& c : cases) {
        SCOPED_TRACE(c.name);
        Pass(1000); // well apart from the case before
        Touch(EVENT_TOUCH_DOWN, 0, 150, 150);
        Touch(EVENT_TOUCH_UP, 0, 150, 150);
        Pass();
        LogClear();
        Touch(EVENT_TOUCH_DOWN, c.secondSlot, 150, 150);
        Touch(EVENT_TOUCH_UP, c.secondSlot, 150, 150);
        Pass(c.apartMs);
        const std::string events = Events();
        EXPECT_NE(events.find(c.secondPress), std::string::npos) << events;
    }
    (void)frame;
}

TEST_F(FrameTouch, AMoveOffTheOwnerSaysSoAndTheReleaseStillComesHome) {
    const uint32_t owner = Box(0, 100, 100, 100, 100);
    const uint32_t other = Box(0, 400, 100, 100, 100);
    FrameSetTouchMask(owner, FRAME_TOUCH_TAKES, 0);
    FrameSetTouchMask(other, FRAME_TOUCH_TAKES, 0);
    FrameSetMouseMask(owner, 0, 0xFFFFFFFF); // touch only: the mouse finds neither
    FrameSetMouseMask(other, 0, 0xFFFFFFFF);
    Pass();
    LogClear();
    Touch(EVENT_TOUCH_DOWN, 3, 150, 150);
    Touch(EVENT_TOUCH_MOVE, 3, 450, 150);
    Touch(EVENT_TOUCH_UP, 3, 450, 150);
    Pass();
    EXPECT_EQ(Events(), "2 TOUCH_DOWN 3 50 50 1 0 8, 2 TOUCH_MOVE 3 350 50 0 0 8, 2 TOUCH_UP 3 350 50 0 0 0");
}

TEST_F(FrameTouch, TheOwnerDestroyedMidTouchLeavesNothingBehind) {
    const uint32_t owner = Box(0, 100, 100, 100, 100);
    const uint32_t next = Box(0, 400, 100, 100, 100);
    FrameSetTouchMask(owner, FRAME_TOUCH_TAKES | FRAME_TOUCH_MULTI, 0);
    FrameSetTouchMask(next, FRAME_TOUCH_TAKES, 0);
    Pass();
    Touch(EVENT_TOUCH_DOWN, 0, 150, 150);
    Touch(EVENT_TOUCH_DOWN, 1, 160, 150);
    Pass();
    FrameDestroy(owner); // two touches and the mouse's button end with it
    LogClear();
    Touch(EVENT_TOUCH_MOVE, 0, 170, 150);
    Touch(EVENT_TOUCH_UP, 0, 170, 150);
    Touch(EVENT_TOUCH_UP, 1, 160, 150);
    Pass();
    EXPECT_EQ(Events(), "");
    Touch(EVENT_TOUCH_DOWN, 2, 450, 150);
    Pass();
    const std::string events = Events();
    EXPECT_EQ(events.rfind("3 TOUCH_DOWN 2 50 50 1 0 4", 0), 0u) << events;
}

TEST_F(FrameTouch, ACapturedPrimaryTouchDragsAndCanBeLetGo) {
    const uint32_t frame = Box(0, 100, 100, 200, 200);
    On(frame, FRAME_MSG_MOUSE_DOWN, [](const FrameMsgHdr*, uintptr_t msg, void*) {
        EXPECT_EQ(FrameCaptureMouse(((const FrameMsgMouse*)msg)->button), 0); // the primary touch's slot
        return 0;
    });
    Pass();
    FrameSetTouchDragScale(2);
    Touch(EVENT_TOUCH_DOWN, 0, 150, 150);
    Pass();
    LogClear();
    Touch(EVENT_TOUCH_MOVE, 0, 160, 140);
    Pass();
    EXPECT_EQ(Events(), "2 MOUSE_RELATIVE 0 4 20 -20 0 1");
    FrameSetTouchDragScale(0); // at least 0.01
    Touch(EVENT_TOUCH_MOVE, 0, 260, 140);
    Pass();
    const std::string events = Events();
    EXPECT_NE(events.find("2 MOUSE_RELATIVE 0 4 1 0 0 1"), std::string::npos) << events;

    FrameReleaseTouch(1); // not the primary touch: nothing
    FrameReleaseTouch(0); // the mouse's press is cancelled where the finger last was
    EXPECT_EQ(Events(), "2 MOUSE_UP 0 4 160 40 0 0");
    Touch(EVENT_TOUCH_UP, 0, 260, 140); // no primary touch any more: only the mouse
    Pass();
    EXPECT_EQ(Events(), "");
}

TEST_F(FrameTouch, SlotsWithoutABitAreDropped) {
    const uint32_t frame = Box(0, 100, 100, 200, 200);
    FrameSetTouchMask(frame, FRAME_TOUCH_TAKES | FRAME_TOUCH_MULTI, 0);
    Pass();
    LogClear();
    for (uint32_t slot : {32u, 40u, 0xFFFFFFFFu}) {
        Touch(EVENT_TOUCH_DOWN, slot, 150, 150);
        Touch(EVENT_TOUCH_MOVE, slot, 150, 150);
        Touch(EVENT_TOUCH_UP, slot, 150, 150);
        Touch(FRAME_EVENT_TOUCH_CANCEL, slot, 150, 150);
    }
    const uint32_t tooShort[2] = {0, 0};
    Inject(EVENT_TOUCH_DOWN, tooShort, sizeof(tooShort));
    Pass();
    EXPECT_EQ(Events(), "");
    // A second press of a slot that is down (which the input layer never sends) is dropped: the frame
    // that takes every touch would otherwise hold the slot twice and find it free at its second release.
    Touch(EVENT_TOUCH_DOWN, 5, 150, 150);
    Touch(EVENT_TOUCH_DOWN, 5, 160, 150);
    Pass();
    EXPECT_EQ(Events().find("TOUCH_DOWN 5 60"), std::string::npos);
    Touch(EVENT_TOUCH_UP, 5, 160, 150);
    Pass();
    LogClear();
    // Event 42 cancels the touch of a slot: the owner hears of it, and the mouse's press is cancelled.
    Touch(EVENT_TOUCH_DOWN, 31, 150, 150);
    Touch(FRAME_EVENT_TOUCH_CANCEL, 31, 150, 150);
    Pass();
    const std::string events = Events();
    EXPECT_NE(events.find("2 TOUCH_CANCEL 31 50 50 0 0 0"), std::string::npos) << events;
    EXPECT_NE(events.find("2 MOUSE_UP 0 4 50 50 0 0"), std::string::npos) << events;
}
