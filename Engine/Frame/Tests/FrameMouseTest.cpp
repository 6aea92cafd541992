// FrameMouseTest.cpp: the mouse focus and hover, the implicit capture of held buttons, drag and drop with
// both drop rules, Escape and the ephemeral frames, disabled and destroyed holders, the extra buttons as
// keys, relative motion, and the least hit test the mouse searches with.
#include "Engine/Frame/Tests/FrameInputTest.h"

#include <cmath>

using FrameMouse = FrameInputTest;

namespace {

constexpr uint32_t LEFT = 1, RIGHT = 4;

} // namespace

TEST_F(FrameMouse, HeldButtonsStayWithTheFrameThatGotThePress) {
    const uint32_t a = Box(0, 100, 100, 200, 200), b = Box(0, 400, 100, 200, 200);
    Pass();
    LogClear();
    Move(150, 150);
    Down(0, 150, 150, LEFT);
    Move(450, 150, LEFT);
    Down(2, 450, 150, LEFT | RIGHT);
    Up(0, 450, 150, RIGHT);
    Pass();
    EXPECT_EQ(Events(),
              "2 MOUSE_HOVER 1, 2 MOUSE_MOVE 0 0 50 50 1 0, 2 MOUSE_DOWN 0 0 50 50 1 1, "
              "2 MOUSE_MOVE 0 0 350 50 0 1, 2 MOUSE_DOWN 2 0 350 50 1 5, 2 MOUSE_UP 0 0 350 50 0 4");
    EXPECT_EQ(FrameGetMouseFocus(), a); // no change while a button is held
    Move(460, 150, RIGHT);
    Up(2, 460, 150, 0);
    Move(470, 150);
    Pass();
    EXPECT_EQ(Events(), "2 MOUSE_MOVE 0 0 360 50 0 4, 2 MOUSE_UP 2 0 360 50 0 0, 2 MOUSE_HOVER 0, "
                        "3 MOUSE_HOVER 1, 3 MOUSE_MOVE 0 0 70 50 1 0");
    EXPECT_EQ(FrameGetMouseFocus(), b);
    EXPECT_TRUE(FrameHasMouseFocus(b));
    EXPECT_FALSE(FrameHasMouseFocus(a));

    // A frame holding two buttons gets one move, not two; another frame's end changes nothing for it.
    Down(0, 470, 150, LEFT);
    Down(2, 470, 150, LEFT | RIGHT);
    Move(480, 150, LEFT | RIGHT);
    Pass();
    EXPECT_EQ(Events(), "3 MOUSE_DOWN 0 0 70 50 1 1, 3 MOUSE_DOWN 2 0 70 50 1 5, 3 MOUSE_MOVE 0 0 80 50 1 5");
    FrameDestroy(a);
    Up(0, 480, 150, RIGHT);
    Up(2, 480, 150, 0);
    Pass();
    // The right button's hit test finds no frame that takes it; the frame's end has the pointer retested.
    EXPECT_EQ(Events(),
              "2 DESTROY, 3 MOUSE_UP 0 0 80 50 1 4, 3 MOUSE_UP 2 0 80 50 0 0, 3 MOUSE_MOVE 0 0 80 50 1 0");
}

TEST_F(FrameMouse, HoverFollowsThePointerAndLeavesWithIt) {
    const uint32_t a = Box(0, 100, 100, 200, 200);
    const uint32_t child = Box(a, 50, 50, 50, 50);
    const uint32_t watcher = Create();
    FrameSubscribeMsg(watcher, FRAME_MSG_MOUSE_FOCUS);
    Pass();
    LogClear();
    Move(120, 120);
    Move(160, 160); // the child, drawn on top of its parent
    Pass();
    EXPECT_EQ(Events(), "2 MOUSE_HOVER 1, 4 MOUSE_FOCUS 2 1, 2 MOUSE_MOVE 0 0 20 20 1 0, 2 MOUSE_HOVER 0, "
                        "3 MOUSE_HOVER 1, 4 MOUSE_FOCUS 3 2, 3 MOUSE_MOVE 0 0 10 10 1 0");
    EXPECT_EQ(FrameGetMouseFocus(), child);

    // Disabling the frame under the pointer releases it at once, and as long as it is disabled it counts
    // as none; so does a pointer without a position.
    LogClear();
    FrameEnable(child, 0);
    Move(161, 160);
    Pass();
    EXPECT_EQ(Events(), "3 MOUSE_HOVER 0, 4 MOUSE_FOCUS 0 3, 3 ENABLE 0");
    EXPECT_EQ(FrameGetMouseFocus(), 0u);
    FrameEnable(child, 1);
    Move(160, 160);
    Pass();
    LogClear();
    Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, INFINITY, 160, 0);
    Pass();
    EXPECT_EQ(Events(), "3 MOUSE_HOVER 0, 4 MOUSE_FOCUS 0 3");

    Move(160, 160);
    Pass();
    LogClear();
    Inject(EVENT_MOUSE_LEAVE, nullptr, 0);
    Pass();
    EXPECT_EQ(Events(), "3 MOUSE_HOVER 0, 4 MOUSE_FOCUS 0 3");

    // A frame that stops taking moves is not found by them; a hidden one is retested away at once.
    Move(160, 160);
    Pass();
    FrameShow(child, 0);
    LogClear();
    Pass();
    EXPECT_EQ(Events(), "3 MOUSE_HOVER 0, 2 MOUSE_HOVER 1, 4 MOUSE_FOCUS 2 3, 2 MOUSE_MOVE 0 0 60 60 1 0");
    FrameSetMouseMask(a, 0, FRAME_MOUSE_MOVE);
    Move(161, 160);
    Pass();
    EXPECT_EQ(FrameGetMouseFocus(), 1u); // the root, which draws under everything
}

struct DropCase {
    const char* name;
    uint32_t flags;
    bool accept;
    const char* events;
};

TEST_F(FrameMouse, DropsAtTheReleaseOrAtTheNextPress) {
    const uint32_t source = Box(0, 100, 100, 100, 100);
    const uint32_t target = Box(0, 400, 100, 100, 100);
    FrameSetMouseMask(target, FRAME_MOUSE_DRAG, 0);
    bool accept = false;
    On(target, FRAME_MSG_DRAG_QUERY, [&accept](const FrameMsgHdr*, uintptr_t msg, void*) {
        *((const FrameMsgDrag*)msg)->acceptWord = accept ? 1 : 0;
        return 0;
    });
    Pass();
    const DropCase cases[] = {
        {"flag clear: the release drops", 0, true,
         "2 MOUSE_DOWN 0 0 50 50 1 1, 2 DRAG_MOVE 50 50 7 0, 3 DRAG_HOVER 1, 3 DRAG_QUERY 50 50 7, "
         "2 DRAG_MOVE 350 50 7 1, 3 DRAG_QUERY 50 50 7, 3 DROP 50 50 7, 2 DRAG_END 350 50 7 1, 3 DRAG_HOVER "
         "0, "
         "2 MOUSE_UP 0 0 350 50 0 0"},
        {"flag clear, a target that refuses: no drop, and the end says so", 0, false,
         "2 MOUSE_DOWN 0 0 50 50 1 1, 2 DRAG_MOVE 50 50 7 0, 3 DRAG_HOVER 1, 3 DRAG_QUERY 50 50 7, "
         "2 DRAG_MOVE 350 50 7 0, 3 DRAG_QUERY 50 50 7, 2 DRAG_END 350 50 7 0, 3 DRAG_HOVER 0, "
         "2 MOUSE_UP 0 0 350 50 0 0"},
        {"flag set: the release is a release; the next press drops and is no press", 1, true,
         "2 MOUSE_DOWN 0 0 50 50 1 1, 2 DRAG_MOVE 50 50 7 0, 3 DRAG_HOVER 1, 3 DRAG_QUERY 50 50 7, "
         "2 DRAG_MOVE 350 50 7 1, 2 MOUSE_UP 0 0 350 50 0 0, 3 DRAG_QUERY 50 50 7, 3 DROP 50 50 7, "
         "2 DRAG_END 350 50 7 1, 3 DRAG_HOVER 0"},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        accept = c.accept;
        On(source, FRAME_MSG_MOUSE_DOWN, [source, &c](const FrameMsgHdr*, uintptr_t, void*) {
            static const char DATA[] = "item";
            FrameDragBegin(source, 0, c.flags, 7, DATA, sizeof(DATA));
            return 0;
        });
        Move(150, 150);
        Pass();
        LogClear();
        Down(0, 150, 150, LEFT);
        Pass();
        On(source, FRAME_MSG_MOUSE_DOWN, nullptr);
        Move(450, 150, LEFT);
        Up(0, 450, 150, 0);
        if (c.flags & 1) {
            Down(0, 450, 150, LEFT);
            Up(0, 450, 150, 0);
        }
        Pass();
        EXPECT_EQ(Events().substr(0, std::string(c.events).size()), c.events);
        Move(10, 700);
        Pass();
    }
}

TEST_F(FrameMouse, EscapeEndsADragAndIsNotAKey) {
    const uint32_t source = Box(0, 100, 100, 100, 100);
    FrameSetKeyFocus(source);
    Pass();
    Move(150, 150);
    Down(0, 150, 150, LEFT);
    Pass();
    FrameDragBegin(source, 0, 0, 3, nullptr, 0);
    LogClear();
    Key(EVENT_KEY_DOWN, 9);
    Key(EVENT_KEY_UP, 9);
    Move(160, 150, LEFT);
    Up(0, 160, 150, 0);
    Pass();
    EXPECT_EQ(Events(), "2 DRAG_END 50 50 3 0, 2 MOUSE_MOVE 0 0 60 50 1 1, 2 MOUSE_UP 0 0 60 50 1 0");
    // Cancelling with no drag is harmless.
    FrameDragCancel();
}

TEST_F(FrameMouse, EphemeralFramesCloseOnAPressOutsideThem) {
    const uint32_t owner = Box(0, 100, 100, 300, 300);
    const uint32_t menu = Box(owner, 10, 10, 100, 100, FRAME_STYLE_EPHEMERAL);
    const uint32_t item = Box(menu, 10, 10, 20, 20);
    Pass();
    Down(0, 125, 125, LEFT); // its item
    Up(0, 125, 125, 0);
    Down(0, 350, 350, LEFT); // its parent
    Up(0, 350, 350, 0);
    Pass();
    EXPECT_TRUE(FrameIsValid(menu));
    EXPECT_TRUE(FrameIsValid(item));
    Down(0, 600, 600, LEFT); // anywhere else
    Pass();
    EXPECT_FALSE(FrameIsValid(menu));

    // A second ephemeral frame outside the first replaces it; one inside it nests.
    const uint32_t first = Box(0, 10, 10, 50, 50, FRAME_STYLE_EPHEMERAL);
    const uint32_t nested = Box(first, 0, 0, 10, 10, FRAME_STYLE_EPHEMERAL);
    EXPECT_TRUE(FrameIsValid(first));
    FrameDestroy(nested); // the outer one is the open one again
    Key(EVENT_KEY_DOWN, 9);
    Pass();
    EXPECT_FALSE(FrameIsValid(first));
    const uint32_t a = Box(0, 10, 10, 50, 50, FRAME_STYLE_EPHEMERAL);
    Box(0, 100, 10, 50, 50, FRAME_STYLE_EPHEMERAL);
    EXPECT_FALSE(FrameIsValid(a));
}

TEST_F(FrameMouse, ADisabledOrDestroyedHolderIsReleasedAtOnce) {
    const uint32_t a = Box(0, 100, 100, 200, 200);
    Pass();
    Move(150, 150);
    Down(0, 150, 150, LEFT);
    Pass();
    LogClear();
    FrameEnable(a, 0);
    EXPECT_EQ(Events(), "2 MOUSE_UP 0 0 50 50 0 0, 2 MOUSE_HOVER 0, 2 ENABLE 0");
    Up(0, 150, 150, 0); // its later real release reaches no frame
    Pass();
    EXPECT_EQ(Events(), "");

    FrameEnable(a, 1);
    Move(150, 150);
    Down(0, 150, 150, LEFT);
    Pass();
    FrameDestroy(a); // the holder goes with its button held: nothing left to assert on at its end
    Up(0, 150, 150, 0);
    Pass();
    EXPECT_EQ(FrameGetMouseFocus(), 1u);
}

TEST_F(FrameMouse, ExtraButtonsArriveAsKeys) {
    const uint32_t a = Box(0, 100, 100, 200, 200);
    FrameSetKeyFocus(a);
    Pass();
    LogClear();
    Down(3, 150, 150, 8);
    Down(4, 150, 150, 24);
    Up(3, 150, 150, 16);
    Up(4, 150, 150, 0);
    Pass();
    EXPECT_EQ(Events(), "2 KEY_DOWN 110 0 0, 2 KEY_DOWN 111 0 0, 2 KEY_UP 110 1 0, 2 KEY_UP 111 1 0");
}

TEST_F(FrameMouse, RelativeMotionGoesToTheHoldersInFrameUnits) {
    const uint32_t a = Box(0, 100, 100, 200, 200);
    Pass();
    Mouse(EVENT_MOUSE_MOVE_RELATIVE, EVENT_NO_BUTTON, 10, 20, 0); // nothing held: nowhere to go
    Move(150, 150);
    Down(0, 150, 150, LEFT);
    Mouse(EVENT_MOUSE_MOVE_RELATIVE, EVENT_NO_BUTTON, 10, -20, LEFT);
    Pass();
    const std::string events = Events();
    EXPECT_NE(events.find("2 MOUSE_RELATIVE 5 0 10 -20 0 1"), std::string::npos) << events;
    EXPECT_EQ(events.find("MOUSE_RELATIVE", events.find("MOUSE_RELATIVE") + 1), std::string::npos);
    (void)a;
}

TEST_F(FrameMouse, TheHitTestSeesTheFrontFrameAndStopsAtAModalOne) {
    const uint32_t back = Box(0, 100, 100, 300, 300);
    const uint32_t front = Box(0, 200, 200, 300, 300);
    const uint32_t popup = Box(back, 0, 0, 50, 50, FRAME_STYLE_POPUP); // drawn after every plain frame
    Pass();
    LogClear();
    uint32_t element = 0;
    EXPECT_EQ(FrameHitTestMouse({250, 250}, FRAME_MOUSE_LEFT, &element), front);
    EXPECT_EQ(element, 1u);
    EXPECT_EQ(FrameHitTestMouse({150, 150}, FRAME_MOUSE_LEFT, &element), back);
    EXPECT_EQ(FrameHitTestMouse({120, 120}, FRAME_MOUSE_LEFT, &element), popup);
    EXPECT_EQ(FrameHitTestMouse({250, 250}, FRAME_MOUSE_WHEEL, &element), 0u);
    EXPECT_EQ(element, 0u);
    EXPECT_EQ(FrameHitTestInput({250, 250}, FRAME_TOUCH_TAKES, 0, &element), 0u);
    FrameSetTouchMask(back, FRAME_TOUCH_TAKES, 0);
    EXPECT_EQ(FrameHitTestInput({250, 250}, FRAME_TOUCH_TAKES, 0, &element), back);
    EXPECT_EQ(FrameHitTestInput({250, 250}, FRAME_TOUCH_TAKES, FRAME_MOUSE_LEFT, &element), front);

    const uint32_t modal = Box(0, 600, 600, 100, 100, FRAME_STYLE_MODAL);
    Pass();
    EXPECT_EQ(FrameHitTestMouse({250, 250}, FRAME_MOUSE_LEFT, &element), 0u); // nothing behind it
    EXPECT_EQ(FrameHitTestMouse({650, 650}, FRAME_MOUSE_LEFT, &element), modal);
    EXPECT_EQ(FrameHitTestNearest({710, 650}, 20, FRAME_MOUSE_LEFT, &element), modal);
    EXPECT_EQ(FrameHitTestNearest({750, 650}, 20, FRAME_MOUSE_LEFT, &element), 0u);
    EXPECT_DEATH(FrameHitTestMouse({0, 0}, 0, nullptr), "element");
}
