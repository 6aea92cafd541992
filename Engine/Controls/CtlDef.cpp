// CtlDef.cpp: the default control and dialog procedures, the tab order, enabling a dialog's subtree, and the
// tap and swipe trackers.
#include "Engine/Controls/CtlDef.h"

#include "Engine/Event/Event.h"

#include "Base/Rtl/Assert.h"

#include <cmath>

namespace {

constexpr uint32_t KEY_TAB = 22;
constexpr uint32_t MODIFIER_SHIFT = 4;
constexpr uint32_t DEFAULT_DPI = 96; // until the platform reports the display's

float s_holdTime = 0.2f;
// Kept squared so that a move can be compared without a square root. The initial 9 stands for a
// distance of 3 frame units: a move of (2, 2) gives 8 and is still a tap, a move of (3, 0) gives 9
// and is not.
float s_dragDistanceSquared = 9.0f;
CtlSwipeConfig s_swipeConfig = {};
bool s_swipeConfigSet = false;

bool IsDialog(uint32_t frameId) {
    return FrameHasClass(frameId, CtlDefDlgProc) != 0;
}

// The search starts at the parent, so a dialog never finds itself, and it gives 0 once the root is
// passed.
uint32_t FindDialogAbove(uint32_t frameId) {
    for (uint32_t parent = FrameGetParent(frameId); parent; parent = FrameGetParent(parent))
        if (IsDialog(parent)) return parent;
    return 0;
}

bool IsEligible(uint32_t frameId) {
    return FrameHasClass(frameId, CtlDefProc) && FrameIsEnabledInTree(frameId) && FrameIsVisible(frameId);
}

// The first child is itself the start and is not skipped, so its subtree is offered before its
// siblings. If no tab stop accepts, the focus stays where it was.
void FocusFirstChild(uint32_t dialog) {
    CtlFocusMove(FrameGetRelated(dialog, FRAME_REL_CHILD_FIRST, 0), 0, CtlFocusTake, nullptr);
}

float Dot(const MathVec2& v) {
    return v.x * v.x + v.y * v.y;
}

} // namespace

int32_t CtlDefProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_LAYER:
        // Controls draw their own background: the toolkit's flat one is not wanted.
        if (((const FrameMsgDrawLayer*)msg)->kind == 0) return 0;
        break;
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = FrameDefProc;
        break;
    case FRAME_MSG_CREATE:
        // The Tab and eligibility rules look controls up by this class, so a frame running this
        // procedure without it would be passed over.
        if (!FrameHasClass(hdr->frameId, CtlDefProc)) ASSERT_TEXT("FrameHasClass(frameId, CtlDefProc)");
        break;
    case FRAME_MSG_KEY_DOWN: {
        const FrameMsgKey* key = (const FrameMsgKey*)msg;
        if (key->key == KEY_TAB && FindDialogAbove(hdr->frameId)) {
            // The modifiers are compared as a whole, so Tab with a further modifier held moves
            // nothing. In each case the message still goes on to the base procedure.
            if (key->modifiers == 0)
                CtlFocusMove(hdr->frameId, CTL_FOCUS_SKIP_START, CtlFocusTake, nullptr);
            else if (key->modifiers == MODIFIER_SHIFT)
                CtlFocusMove(hdr->frameId, CTL_FOCUS_SKIP_START | CTL_FOCUS_BACKWARD, CtlFocusTake, nullptr);
        }
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        if (((const FrameMsgMouse*)msg)->button == 0 && (hdr->styles & CTL_STYLE_TAB_STOP))
            FrameSetKeyFocus(hdr->frameId);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t CtlDefDlgProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t dialog = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_ACTIVATE:
        // A focus already inside the dialog is left alone, so activating the dialog again does not
        // throw the user back to the first control.
        if (msg && !FrameIsAncestor(dialog, FrameGetKeyFocus())) FocusFirstChild(dialog);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (!FrameIsAncestor(dialog, FrameGetKeyFocus())) FocusFirstChild(dialog);
        break;
    case FRAME_MSG_CREATE:
        if (!FrameHasClass(dialog, CtlDefDlgProc)) ASSERT_TEXT("FrameHasClass(frameId, CtlDefDlgProc)");
        break;
    case FRAME_MSG_ENABLE:
        CtlEnableTree(dialog, (unsigned)msg);
        break;
    case FRAME_MSG_KEY_FOCUS:
        if (msg) {
            // The search comes first and the test after it: if the dialog still has the focus, no
            // descendant took it.
            FocusFirstChild(dialog);
            // A dialog without a tab stop keeps no focus of its own.
            if (FrameGetKeyFocus() == dialog) FrameSetKeyFocus(0);
        }
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// The stop test precedes the descent, so the stop frame and its subtree are not offered. The
// result does not tell an accepted candidate from a reached stop frame, because the caller ends
// its walk on either. A stopFrame of 0 matches nothing, since frameId is never 0 here.
int CtlFocusSearch(uint32_t frameId, uint32_t stopFrame, unsigned firstRelation, unsigned nextRelation,
                   FCtlFocusCandidate candidate, void* user) {
    if (!frameId) ASSERT_TEXT("frameId");
    if (frameId == stopFrame) return 1;
    for (uint32_t child = FrameGetRelated(frameId, firstRelation, 0); child;
         child = FrameGetRelated(frameId, nextRelation, child))
        if (CtlFocusSearch(child, stopFrame, firstRelation, nextRelation, candidate, user)) return 1;
    // Eligibility is tested after the children were walked, so a plain container that is no
    // control itself still lets the controls inside it be found.
    return IsEligible(frameId) ? candidate(frameId, user) : 0;
}

// From the current frame the walk takes the next sibling, climbs when there is none, and wraps
// when the parent is a dialog. With children A, B and C in a dialog and C as the skipped start, it
// wraps to A, goes on to B, then meets C and ends.
void CtlFocusMove(uint32_t startFrame, unsigned flags, FCtlFocusCandidate candidate, void* user) {
    if (!startFrame) return;
    const bool backward = flags & CTL_FOCUS_BACKWARD;
    const unsigned first = backward ? FRAME_REL_CHILD_LAST : FRAME_REL_CHILD_FIRST;
    const unsigned next = backward ? FRAME_REL_CHILD_PREV : FRAME_REL_CHILD_NEXT;
    // The stop frame is 0 here because the start frame itself is to be offered, after its
    // descendants.
    if (!(flags & CTL_FOCUS_SKIP_START) && CtlFocusSearch(startFrame, 0, first, next, candidate, user))
        return;
    uint32_t cur = startFrame;
    for (;;) {
        const uint32_t parent = FrameGetParent(cur);
        if (!parent) return; // no wrap outside dialogs
        uint32_t sibling = FrameGetRelated(parent, next, cur);
        if (!sibling) {
            if (!IsDialog(parent)) {
                cur = parent;
                continue;
            }
            sibling = FrameGetRelated(parent, first, 0);
            if (!sibling) ASSERT_TEXT("frameId");
        }
        if (sibling == startFrame) return; // full circle
        // Once the walk has climbed, a start frame nested deeper no longer turns up as a sibling.
        // Passing it as the stop frame ends the circle when the search comes back to it, which the
        // sibling test above could not do.
        for (uint32_t child = FrameGetRelated(sibling, first, 0); child;
             child = FrameGetRelated(sibling, next, child))
            if (CtlFocusSearch(child, startFrame, first, next, candidate, user)) return;
        if (IsEligible(sibling) && candidate(sibling, user)) return;
        cur = sibling;
    }
}

int CtlFocusTake(uint32_t frameId, void*) {
    if (!FrameTestStyles(frameId, CTL_STYLE_TAB_STOP)) return 0;
    FrameSetKeyFocus(frameId);
    return 1;
}

// The frame itself is not changed. The new state is set whatever each child had before, so a
// control that was disabled on its own comes back enabled with the rest.
void CtlEnableTree(uint32_t frameId, unsigned enable) {
    for (uint32_t child = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, child)) {
        if (FrameTestStyles(child, FRAME_STYLE_POPUP)) continue;
        FrameEnable(child, enable);
        CtlEnableTree(child, enable);
    }
}

// ---- Tap tracker ----

void CtlSetTapThresholds(float holdTime, float dragDistance) {
    // Written as a negated comparison so that a value that is not a number fails too.
    if (!(holdTime >= 0.0f)) ASSERT_TEXT("holdTime >= 0.0f");
    if (!(dragDistance >= 0.0f)) ASSERT_TEXT("dragDistance >= 0.0f");
    s_holdTime = holdTime;
    s_dragDistanceSquared = dragDistance * dragDistance;
}

// The record is filled by position, so the values must follow the field order of CtlTapTracker.
void CtlTapTrackerBegin(CtlTapTracker* tracker, uint32_t id, const MathVec2& point) {
    *tracker = {id, point, point, 0.0f, CTL_GESTURE_PRESSED};
}

// The last point is stored in any state, but 1 is returned once per gesture, on the step from
// pressed to held. Reaching the drag distance exactly counts.
int CtlTapTrackerMove(CtlTapTracker* tracker, const MathVec2& point) {
    tracker->last = point;
    const MathVec2 moved = {point.x - tracker->start.x, point.y - tracker->start.y};
    if (tracker->state != CTL_GESTURE_PRESSED || Dot(moved) < s_dragDistanceSquared) return 0;
    tracker->state = CTL_GESTURE_HELD;
    return 1;
}

// Time adds up across calls: with the initial 0.2 seconds, steps of 0.15 and 0.1 make the second
// call return 1. A gesture already held by dragging returns 0.
int CtlTapTrackerAddTime(CtlTapTracker* tracker, float seconds) {
    tracker->elapsed += seconds;
    if (tracker->state != CTL_GESTURE_PRESSED || tracker->elapsed < s_holdTime) return 0;
    tracker->state = CTL_GESTURE_HELD;
    return 1;
}

void CtlTapTrackerReset(CtlTapTracker* tracker) {
    tracker->state = CTL_GESTURE_IDLE;
}

// ---- Swipe tracker ----

CtlSwipeConfig* CtlSwipeConfigShared() {
    // Writing through this pointer changes the shared values but does not mark them as set;
    // CtlViewSetSwipeConfig does both.
    return &s_swipeConfig;
}

void CtlViewSetSwipeConfig(const CtlSwipeConfig& config) {
    s_swipeConfig = config;
    s_swipeConfigSet = true;
}

unsigned CtlSwipeConfigIsSet() {
    return s_swipeConfigSet ? 1 : 0;
}

void CtlSwipeTrackerReset(CtlSwipeTracker* tracker) {
    tracker->state = CTL_GESTURE_IDLE;
}

void CtlSwipeTrackerBegin(CtlSwipeTracker* tracker, const MathVec2& point) {
    tracker->state = CTL_GESTURE_PRESSED;
    tracker->start = tracker->last = point;
    tracker->delta = {0, 0};
}

// Linear between the two screen sizes and constant outside them. With the defaults, 4.5 inches is
// halfway from 3 to 6, so t is 0.5 and the unit 0.1 + 0.1 * 0.5 = 0.15 inches.
float CtlSwipeUnit(const CtlSwipeConfig& config, float inches) {
    float t = (inches - config.smallScreen) / (config.largeScreen - config.smallScreen);
    if (!(t >= 0)) t = 0; // below the range, or not a number
    if (t > 1) t = 1;
    return config.smallUnit + (config.largeUnit - config.smallUnit) * t;
}

int CtlSwipeTrackerMove(CtlSwipeTracker* tracker, const CtlSwipeConfig& config, const MathVec2& point) {
    tracker->delta = {point.x - tracker->last.x, point.y - tracker->last.y};
    tracker->last = point;
    if (tracker->state != CTL_GESTURE_PRESSED) return 0;
    MathVec2 total = {point.x - tracker->start.x, point.y - tracker->start.y};
    if (config.enabled) {
        uint32_t size[2], dpi[2];
        EventGetWindowSize(size);
        EventGetDpi(dpi);
        const float inches[2] = {(float)size[0] / (float)(dpi[0] ? dpi[0] : DEFAULT_DPI),
                                 (float)size[1] / (float)(dpi[1] ? dpi[1] : DEFAULT_DPI)};
        const float unit = CtlSwipeUnit(config, inches[0] < inches[1] ? inches[0] : inches[1]);
        // Take a window 9 by 4.5 inches, the default configuration and a root 900 wide: the unit
        // is 0.15, so 15 frame units across are 15 * 9 / 900 = 0.15 inches, or one swipe unit. A
        // root side or unit of 0 gives a scale of 0 instead of a division by zero.
        MathVec2 root;
        FrameGetRootSize(&root);
        // Frame units become fractions of the root, then inches, then swipe units.
        const float scaleX = root.x > 0 && unit > 0 ? inches[0] / root.x / unit : 0;
        const float scaleY = root.y > 0 && unit > 0 ? inches[1] / root.y / unit : 0;
        total = {total.x * scaleX, total.y * scaleY};
        tracker->unitDelta = {tracker->delta.x * scaleX, tracker->delta.y * scaleY};
    } else {
        tracker->unitDelta = tracker->delta;
    }
    // The distance is taken from the start point, not the latest step, so many small movements add
    // up to a swipe.
    if (Dot(total) < config.threshold * config.threshold) return 0;
    tracker->state = CTL_GESTURE_HELD;
    return 1;
}
