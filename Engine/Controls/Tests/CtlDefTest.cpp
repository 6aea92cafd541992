// CtlDefTest.cpp: the focus rules of the default control and dialog procedures (Tab order inside dialogs,
// hidden and disabled controls, containers, clicks, a dialog that takes the focus), enabling a dialog's
// subtree, and the tap and swipe trackers.
#include "Engine/Controls/CtlDef.h"
#include "Engine/Frame/Tests/FrameInputTest.h"

#include "Engine/Event/Event.h"

#include <string>

namespace {

class CtlFocus : public FrameInputTest {
protected:
    // Frames get a rectangle: only frames that are laid out and drawn take the key focus.
    uint32_t Control(uint32_t parent, uint32_t style = CTL_STYLE_TAB_STOP) {
        return Placed(FrameCreate(parent, style, 0, CtlDefProc, 0, nullptr));
    }
    uint32_t Dialog(uint32_t parent = 0, uint32_t style = 0) {
        return Placed(FrameCreate(parent, style, 0, CtlDefDlgProc, 0, nullptr));
    }
    uint32_t Placed(uint32_t frameId) {
        FrameSetRect(frameId, {0, 0}, {10, 10});
        return frameId;
    }
    // Presses Tab with modifiers on the frame holding the key focus.
    void Tab(uint32_t modifiers = 0) {
        Key(EVENT_KEY_DOWN, 22, 0, modifiers);
        Key(EVENT_KEY_UP, 22, 1, 0);
        Pass();
    }
};

} // namespace

TEST_F(CtlFocus, TabWalksTheDialogInTreeOrderAndWraps) {
    // dialog: a, box (a tab stop holding b and a hidden c), d (disabled), e.
    const uint32_t dialog = Dialog();
    const uint32_t a = Control(dialog);
    const uint32_t box = Control(dialog);
    const uint32_t b = Control(box);
    const uint32_t c = Control(box);
    const uint32_t d = Control(dialog);
    const uint32_t e = Control(dialog);
    FrameShow(c, 0);
    FrameEnable(d, 0);
    Pass();
    FrameSetKeyFocus(a);
    ASSERT_EQ(FrameGetKeyFocus(), a);
    struct Step {
        uint32_t modifiers;
        uint32_t focus;
        const char* what;
    };
    const Step steps[] = {
        {0, b, "the container offers its children first"},
        {0, e, "climbing out of the container skips it; hidden and disabled are skipped"},
        {0, a, "the last wraps to the first inside the dialog"},
        {EVENT_MOD_SHIFT, e, "Shift+Tab wraps backward"},
        {EVENT_MOD_SHIFT, b, "backward too, a container offers its children first"},
        {EVENT_MOD_SHIFT, a, "climbing out of the container backward skips it"},
        {EVENT_MOD_CTRL, a, "Ctrl+Tab does nothing"},
        {EVENT_MOD_ALT, a, "Alt+Tab does nothing"},
        {EVENT_MOD_CTRL | EVENT_MOD_SHIFT, a, "Ctrl+Shift+Tab does nothing"},
    };
    for (const Step& step : steps) {
        Tab(step.modifiers);
        EXPECT_EQ(FrameGetKeyFocus(), step.focus) << step.what;
    }
}

TEST_F(CtlFocus, OutsideDialogsTabDoesNothingAndTheWalkStopsAtTheRoot) {
    const uint32_t x = Control(0);
    const uint32_t y = Control(0);
    Pass();
    FrameSetKeyFocus(x);
    Tab();
    EXPECT_EQ(FrameGetKeyFocus(), x);
    FrameSetKeyFocus(y);
    CtlFocusMove(y, CTL_FOCUS_SKIP_START, CtlFocusTake, nullptr);
    EXPECT_EQ(FrameGetKeyFocus(), y); // no wrap to x
    CtlFocusMove(0, 0, CtlFocusTake, nullptr);
    EXPECT_EQ(FrameGetKeyFocus(), y);
}

TEST_F(CtlFocus, ADialogPassesTheFocusToItsFirstTabStopOrDropsIt) {
    const uint32_t dialog = Dialog();
    Control(dialog, 0); // not a tab stop
    const uint32_t first = Control(dialog);
    Control(dialog);
    const uint32_t empty = Dialog();
    Control(empty, 0);
    Pass();
    FrameSetKeyFocus(dialog);
    EXPECT_EQ(FrameGetKeyFocus(), first);
    FrameSetKeyFocus(empty);
    EXPECT_EQ(FrameGetKeyFocus(), 0u);
}

TEST_F(CtlFocus, OnlyTheFirstButtonGivesATabStopTheFocus) {
    const uint32_t plain = Control(0, 0);
    const uint32_t stop = Control(0);
    FrameSetRect(plain, {0, 0}, {100, 100});
    FrameSetRect(stop, {200, 0}, {100, 100});
    Pass();
    struct Click {
        uint32_t button;
        float x;
        uint32_t focus;
    };
    const Click clicks[] = {{2, 250, 0}, {0, 50, 0}, {0, 250, stop}};
    for (const Click& click : clicks) {
        Down(click.button, click.x, 50, 1u << click.button);
        Up(click.button, click.x, 50, 0);
        Pass();
        EXPECT_EQ(FrameGetKeyFocus(), click.focus) << click.button << " at " << click.x;
    }
}

TEST_F(CtlFocus, DisablingADialogSparesItsPopups) {
    const uint32_t dialog = Dialog();
    const uint32_t child = Control(dialog);
    const uint32_t grandchild = Control(child);
    const uint32_t popup = Control(dialog, FRAME_STYLE_POPUP);
    const uint32_t insidePopup = Control(popup);
    FrameEnable(dialog, 0);
    EXPECT_FALSE(FrameIsEnabled(child));
    EXPECT_FALSE(FrameIsEnabled(grandchild));
    EXPECT_TRUE(FrameIsEnabled(popup));
    EXPECT_TRUE(FrameIsEnabled(insidePopup));
    FrameEnable(dialog, 1);
    EXPECT_TRUE(FrameIsEnabled(child));
    EXPECT_TRUE(FrameIsEnabled(grandchild));
}

TEST(CtlTapTracker, PressedBecomesHeldAtTheThresholds) {
    CtlSetTapThresholds(0.2f, 3.0f);
    CtlTapTracker tracker;
    CtlTapTrackerBegin(&tracker, 5, {10, 10});
    EXPECT_EQ(CtlTapTrackerMove(&tracker, {12, 12}), 0); // 8 < 9
    EXPECT_EQ(CtlTapTrackerMove(&tracker, {13, 10}), 1); // exactly the distance
    EXPECT_EQ(tracker.state, CTL_GESTURE_HELD);
    EXPECT_EQ(CtlTapTrackerMove(&tracker, {30, 30}), 0); // already held
    CtlTapTrackerBegin(&tracker, 5, {0, 0});
    EXPECT_EQ(CtlTapTrackerAddTime(&tracker, 0.1f), 0);
    EXPECT_EQ(CtlTapTrackerAddTime(&tracker, 0.1f), 1); // the hold time reached
    CtlTapTrackerReset(&tracker);
    EXPECT_EQ(tracker.state, CTL_GESTURE_IDLE);
}

TEST(CtlSwipeUnit, FollowsTheScreenSize) {
    const struct {
        float inches;
        float unit;
    } cases[] = {{2.0f, 0.1f}, {3.0f, 0.1f}, {4.5f, 0.15f}, {6.0f, 0.2f}, {9.0f, 0.2f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(CtlSwipeUnit(CTL_SWIPE_CONFIG_DEFAULTS, c.inches), c.unit);
    CtlSwipeConfig flat = CTL_SWIPE_CONFIG_DEFAULTS;
    flat.largeScreen = flat.smallScreen; // 0 / 0: not a number counts as the small end
    EXPECT_FLOAT_EQ(CtlSwipeUnit(flat, 3.0f), 0.1f);
}

using CtlSwipe = FrameInputTest;

TEST_F(CtlSwipe, BecomesASwipePastTheThresholdInSwipeUnits) {
    InContext([] {
        // 1024 x 768 at 96 DPI: 8 inches on the smaller side, a 0.2-inch unit; 1024 frame units are 10.67
        // inches, so one unit is 19.2 frame units across.
        CtlSwipeTracker tracker = {};
        CtlSwipeTrackerBegin(&tracker, {100, 100});
        EXPECT_EQ(CtlSwipeTrackerMove(&tracker, CTL_SWIPE_CONFIG_DEFAULTS, {110, 100}), 0);
        EXPECT_NEAR(tracker.unitDelta.x, 10 / 19.2f, 1e-4);
        EXPECT_EQ(CtlSwipeTrackerMove(&tracker, CTL_SWIPE_CONFIG_DEFAULTS, {120, 100}), 1);
        EXPECT_EQ(tracker.state, CTL_GESTURE_HELD);
        // Swiping: only delta and last follow.
        const MathVec2 unitDelta = tracker.unitDelta;
        EXPECT_EQ(CtlSwipeTrackerMove(&tracker, CTL_SWIPE_CONFIG_DEFAULTS, {150, 90}), 0);
        EXPECT_FLOAT_EQ(tracker.delta.x, 30);
        EXPECT_FLOAT_EQ(tracker.delta.y, -10);
        EXPECT_FLOAT_EQ(tracker.unitDelta.x, unitDelta.x);

        // A zero configuration swipes on the first move, in frame units.
        const CtlSwipeConfig zero = {};
        CtlSwipeTrackerBegin(&tracker, {0, 0});
        EXPECT_EQ(CtlSwipeTrackerMove(&tracker, zero, {0, 0}), 1);
        CtlSwipeTrackerReset(&tracker);
        EXPECT_EQ(tracker.state, CTL_GESTURE_IDLE);
    });
}
